#pragma once
// Ini file kept in memory with its order: sections and keys are found without
// regard to letter case and stay where they were; new ones are appended.
// Values are stored as written (no escaping). Reading trims blanks around keys
// and values and drops one pair of quotes around a value. Comment lines (";")
// are kept. The file is 8-bit Windows-1251 with CR LF, or UTF-8 with its mark
// when some text has no Windows-1251 byte (a byte-order mark is honoured on
// reading); changes reach the disk only through UpdateFile, which replaces the
// file whole.

#include <QList>
#include <QString>

class TStringList;

class TIniFile {
public:
  // Reads FileName when it exists; a missing file gives an empty ini.
  explicit TIniFile(const QString &FileName);

  const QString &FileName() const { return FFileName; }

  QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
  void WriteString(const QString &Section, const QString &Key, const QString &Value);
  qint32 ReadInteger(const QString &Section, const QString &Key, qint32 Default) const;
  void WriteInteger(const QString &Section, const QString &Key, qint32 Value);
  // True and false are written "1" and "0"; any integer other than 0 reads as true.
  bool ReadBool(const QString &Section, const QString &Key, bool Default) const;
  void WriteBool(const QString &Section, const QString &Key, bool Value);
  // "." as decimal separator; an unreadable value gives Default.
  double ReadFloat(const QString &Section, const QString &Key, double Default) const;
  void WriteFloat(const QString &Section, const QString &Key, double Value);

  bool SectionExists(const QString &Section) const;
  bool ValueExists(const QString &Section, const QString &Key) const;
  // Fills List (emptied first) with the section names or a section's keys, in file order.
  void ReadSections(TStringList &List) const;
  void ReadSection(const QString &Section, TStringList &List) const;
  // Fills List (emptied first) with key=value lines of a section, in file order.
  void ReadSectionValues(const QString &Section, TStringList &List) const;
  void EraseSection(const QString &Section);
  void DeleteKey(const QString &Section, const QString &Key);

  // Writes the whole file through a temporary file; raises ERvError on failure,
  // leaving the previous file unchanged.
  void UpdateFile() const;

private:
  struct TEntry {
    QString Key; // empty for a comment line
    QString Value;
    QString Raw; // the comment line as read
  };
  struct TSection {
    QString Name;
    QList<TEntry> Entries;
  };
  int SectionIndex(const QString &Section) const;
  const TEntry *FindEntry(const QString &Section, const QString &Key) const;

  QString FFileName;
  int FLeadingBlanks = 0; // blank lines at the very start of the file
  QList<TEntry> FLeading; // comment lines before the first section
  QList<TSection> FSections;
};
