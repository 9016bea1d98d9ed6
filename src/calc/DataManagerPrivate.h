#pragma once
// Reading a device's cache file: records of (moment, raw value), 16 bytes
// each, little-endian doubles, in ascending order of moment.
//
// Searches halve over the records. Far probes read one record each; once the
// records left fit, the rest of the search goes through one 32768-byte
// window, which the device keeps (under its lock) for the next query: the
// records of a cache never change once written, so a later query whose
// moment the window brackets starts its halving there and reads nothing.
// The device keeps its first and last record the same way; the last one
// holds while the record count is the one it was read at.
// The file is opened only when a read is needed and closed with the reader.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>
#include <vector>

struct TDevState;

class TCacheReader {
public:
  static constexpr qint64 RecSize = 16;
  static constexpr qint64 BufSize = 32768;

  // Window: the device's kept window, or null for a reader of its own.
  explicit TCacheReader(TDevState *Device = nullptr) : FDev(Device) {}
  // False when the file does not exist.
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
  const char *ReadRecord(qint64 I);
  // Loads the window starting at record From when the records From..To fit.
  void Window(qint64 From, qint64 To);
  // Narrows lo..hi (moment(lo) < X <= moment(hi)) to the window when it
  // brackets X the same way; the halving then ends on the same record.
  void Bracket(double X, qint64 &Lo, qint64 &Hi);
  QFile &File();

  TDevState *FDev;
  QFile FFile;
  qint64 FCount = 0;
  QByteArray FOwnBuf;
  qint64 FOwnStart = -1;
  char FOne[RecSize];
};
