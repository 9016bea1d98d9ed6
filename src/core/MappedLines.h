#pragma once
// TAnsiList: line-by-line access to an 8-bit (Windows-1251) text without
// splitting it into strings. A file is mapped read-only into memory and only
// the offsets of line starts are indexed; a line is copied out when asked for.
// A line range makes one block of lines (a header, one layer's block) look
// like the whole list. The list can also hold an owned buffer (Text, Add).
//
// Lines end with CR LF or LF alone (a CR is stripped only where there is one).
// Texts are QByteArray in Windows-1251; convert with AnsiToString.

#include "core/IdList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QFile;

class TAnsiList {
public:
  TAnsiList();
  ~TAnsiList();
  TAnsiList(const TAnsiList &) = delete;
  TAnsiList &operator=(const TAnsiList &) = delete;

  // Maps the whole file read-only and indexes it. Raises ERvError
  // "Файл не найден: <name>" or the opening/mapping messages.
  void LoadFromFile(const QString &FName);
  // Line RangeOfs + Row without its line end. A row outside the whole index
  // raises the id list's bound assertion; rows are not checked against the range.
  QByteArray GetLine(int Row) const;
  // The same line read in place: valid while the list keeps its text (until
  // LoadFromFile, SetText, Add or Clear). For readers of many lines.
  QByteArrayView LineView(int Row) const;
  // Length in bytes of line RangeOfs + Row without its line end (no copy);
  // rows are checked like GetLine's.
  int GetLength(int Row) const;
  // Rest of the first line of the range that begins with Name + "=" (bytes
  // compared exactly); empty when Name is empty or no line matches.
  QByteArray GetValue(const QByteArray &Name) const;
  // Lines in the range (all from RangeOfs when no length is set).
  int Count() const;
  // Range of lines SPos..FPos-1 (FPos = SPos: up to the last line); both are
  // checked against the current Count: "Выход за границы списка строк",
  // "Ошибка параметров".
  void SetRange(int SPos, int FPos);
  void ClearRange();
  int RangeOfs() const { return FRangeOfs; }
  // The bytes of the range's lines, line ends included.
  QByteArray Text() const;
  void SetText(const QByteArray &Value);
  // Appends S and CR LF to the owned buffer; refused for a mapped file
  // ("Недопустимо в режиме отображения файла").
  void Add(const QByteArray &S);
  void Clear();

private:
  void BuildIndex();
  qint64 LineStart(int Line) const { return Lines.GetKey(Line); }
  qint64 LineEnd(int Line) const; // offset just past the line's last byte (before CR LF / LF)
  int LineCount() const { return Lines.Count() > 0 ? Lines.Count() - 1 : 0; }

  std::unique_ptr<QFile> FFile;  // open while a file is mapped
  const char *Memory = nullptr;  // mapped view or FBuffer's data
  qint64 FSize = 0;
  QByteArray FBuffer;            // owned data when no file is mapped
  TIntList Lines;                // start offsets, then one closing key
  int FRangeOfs = 0;
  int FRangeLen = 0;
};
