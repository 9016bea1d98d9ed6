#pragma once
// Reading a device's cache file: records of (moment, raw value), 16 bytes
// each, little-endian doubles, through one 32768-byte window, so that a
// search by halving reads only the blocks it touches.

#include <QFile>
#include <QString>

#include <vector>

class TCacheReader {
public:
  static constexpr qint64 RecSize = 16;
  static constexpr qint64 BufSize = 32768;

  // Opens the file for reading (others may keep writing it); false when it
  // does not exist or cannot be opened.
  bool Open(const QString &FileName);
  // Number of whole records.
  qint64 Count() const { return FCount; }
  double ReadMoment(qint64 I);
  double ReadValue(qint64 I);
  // The records From..To (both included) read in one block, appended as
  // (moment, raw value) pairs.
  void ReadBlock(qint64 From, qint64 To, std::vector<std::pair<double, double>> &Out);
  // -1 when empty or X is after the last moment; 0 when X is at or before
  // the first; otherwise the first record at or after X.
  qint64 SeekFirst(double X);
  // -1 when empty; 0 when X is at or before the first moment; the last
  // record when X is at or after the last; otherwise the last record before X.
  qint64 SeekLast(double X);

private:
  const char *Record(qint64 I);

  QFile FFile;
  qint64 FCount = 0;
  QByteArray FBuf;
  qint64 FBufStart = -1; // first byte offset held in FBuf
};
