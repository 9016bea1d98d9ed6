/*
 * Parses an ini file into ordered lists of entries, answers lookups from them and writes the lists
 * back as text. The constructor fills the leading lines and the sections; reads and edits then
 * work in memory, and UpdateFile rebuilds the lines from the same lists. An entry with an empty
 * Key is a line kept as raw text, which is why the key searches skip such entries. The typed
 * readers and writers all pass through ReadString and WriteString, so quotes and letter case are
 * treated alike for numbers, flags and text.
 */
#include "core/IniFile.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/SaveFile.h"
#include "core/StringList.h"
#include "core/TextCodec.h"

#include <QFile>

namespace {

bool SameText(const QString &A, const QString &B) { return QString::compare(A, B, Qt::CaseInsensitive) == 0; }

QString Unquote(const QString &V) {
  // Both ends must carry the same quote sign, and the size test keeps a lone quote from counting
  // as both ends. "a b" in double quotes loses them; 'x" stays as it is.
  if (V.size() >= 2 && (V.front() == QLatin1Char('"') || V.front() == QLatin1Char('\'')) && V.back() == V.front())
    return V.mid(1, V.size() - 2);
  return V;
}

} // namespace

TIniFile::TIniFile(const QString &FileName) : FFileName(FileName) {
  QFile f(FileName);
  // A file that cannot be opened leaves the ini empty, without an error.
  if (!f.open(QIODevice::ReadOnly))
    return;
  TStringList lines;
  lines.SetText(DecodeText(f.readAll()));
  TSection *current = nullptr;
  for (int i = 0; i < lines.Count(); ++i) {
    const QString line = lines[i].trimmed();
    // Blank lines before the first section stay where they were; the others
    // are the writer's own spacing.
    if (line.isEmpty() && (current || !FLeading.isEmpty()))
      continue;
    // Reached only before the first section and before any leading line, so this counts just the
    // blanks at the very top.
    if (line.isEmpty()) {
      ++FLeadingBlanks;
      continue;
    }
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      const QString name = line.mid(1, line.size() - 2).trimmed();
      // A section name met again continues the first section of that name, so its entries are
      // merged there and written back under one heading.
      const int at = SectionIndex(name);
      if (at >= 0) {
        current = &FSections[at];
      } else {
        // Appending may move the sections in memory, so current is taken afresh right after it;
        // nothing else grows the list while current is in use.
        FSections.append(TSection{name, {}});
        current = &FSections.back();
      }
      continue;
    }
    TEntry entry;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line without "=" or starting with it is kept raw, like a comment. Otherwise the trimmed
    // line has a visible character before "=", so Key cannot come out empty and be mistaken for a
    // raw line.
    if (line.startsWith(QLatin1Char(';')) || eq <= 0) {
      entry.Raw = line;
    } else {
      // The first "=" splits the line: a=b=c gives key a and value b=c.
      entry.Key = line.left(eq).trimmed();
      entry.Value = line.mid(eq + 1).trimmed();
    }
    (current ? current->Entries : FLeading).append(entry);
  }
}

int TIniFile::SectionIndex(const QString &Section) const {
  for (int i = 0; i < FSections.size(); ++i)
    if (SameText(FSections[i].Name, Section))
      return i;
  return -1;
}

// The first match wins when a key is repeated. The pointer leads into FSections and holds only
// until the lists are next changed.
const TIniFile::TEntry *TIniFile::FindEntry(const QString &Section, const QString &Key) const {
  const int s = SectionIndex(Section);
  if (s < 0)
    return nullptr;
  for (const TEntry &e : FSections[s].Entries)
    if (!e.Key.isEmpty() && SameText(e.Key, Key))
      return &e;
  return nullptr;
}

QString TIniFile::ReadString(const QString &Section, const QString &Key, const QString &Default) const {
  const TEntry *e = FindEntry(Section, Key);
  // Quotes are dropped here and not at parsing, so Value keeps them and UpdateFile writes them
  // back.
  return e ? Unquote(e->Value) : Default;
}

// A key already there keeps its place and spelling and only its value changes; otherwise the key
// goes to the end of its section, which is made first if needed.
void TIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value) {
  int s = SectionIndex(Section);
  if (s < 0) {
    FSections.append(TSection{Section, {}});
    s = FSections.size() - 1;
  }
  for (TEntry &e : FSections[s].Entries)
    if (!e.Key.isEmpty() && SameText(e.Key, Key)) {
      e.Value = Value;
      return;
    }
  FSections[s].Entries.append(TEntry{Key, Value, {}});
}

qint32 TIniFile::ReadInteger(const QString &Section, const QString &Key, qint32 Default) const {
  qint32 v = 0;
  return TryStrToInt(ReadString(Section, Key, QString()), v) ? v : Default;
}

void TIniFile::WriteInteger(const QString &Section, const QString &Key, qint32 Value) {
  WriteString(Section, Key, QString::number(Value));
}

bool TIniFile::ReadBool(const QString &Section, const QString &Key, bool Default) const {
  // Default travels as 1 or 0, so a value that does not parse as an integer comes back as the
  // caller's own default.
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString &Section, const QString &Key, bool Value) {
  WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TIniFile::ReadFloat(const QString &Section, const QString &Key, double Default) const {
  double v = 0;
  return TryStrToFloat(ReadString(Section, Key, QString()), v) ? v : Default;
}

void TIniFile::WriteFloat(const QString &Section, const QString &Key, double Value) {
  WriteString(Section, Key, FloatToStr(Value));
}

bool TIniFile::SectionExists(const QString &Section) const { return SectionIndex(Section) >= 0; }

bool TIniFile::ValueExists(const QString &Section, const QString &Key) const {
  return FindEntry(Section, Key) != nullptr;
}

void TIniFile::ReadSections(TStringList &List) const {
  List.Clear();
  for (const TSection &s : FSections)
    List.Add(s.Name);
}

void TIniFile::ReadSection(const QString &Section, TStringList &List) const {
  // Emptied before the lookup, so an unknown section gives an empty list and not the caller's old
  // lines.
  List.Clear();
  const int s = SectionIndex(Section);
  if (s >= 0)
    for (const TEntry &e : FSections[s].Entries)
      if (!e.Key.isEmpty())
        List.Add(e.Key);
}

// Values come as stored, with any quotes that ReadString would drop.
void TIniFile::ReadSectionValues(const QString &Section, TStringList &List) const {
  List.Clear();
  const int s = SectionIndex(Section);
  if (s >= 0)
    for (const TEntry &e : FSections[s].Entries)
      if (!e.Key.isEmpty())
        List.Add(e.Key + QLatin1Char('=') + e.Value);
}

void TIniFile::EraseSection(const QString &Section) {
  const int s = SectionIndex(Section);
  // The comment lines kept among the section's entries go with it.
  if (s >= 0)
    FSections.removeAt(s);
}

void TIniFile::DeleteKey(const QString &Section, const QString &Key) {
  const int s = SectionIndex(Section);
  if (s < 0)
    return;
  QList<TEntry> &entries = FSections[s].Entries;
  for (int i = 0; i < entries.size(); ++i)
    if (!entries[i].Key.isEmpty() && SameText(entries[i].Key, Key)) {
      // Removes the first match only and leaves at once, as the later entries have just shifted
      // down.
      entries.removeAt(i);
      return;
    }
}

void TIniFile::UpdateFile() const {
  TStringList lines;
  auto addEntries = [&](const QList<TEntry> &entries) {
    for (const TEntry &e : entries)
      lines.Add(e.Key.isEmpty() ? e.Raw : e.Key + QLatin1Char('=') + e.Value);
  };
  for (int i = 0; i < FLeadingBlanks; ++i)
    lines.Add(QString());
  addEntries(FLeading);
  for (int i = 0; i < FSections.size(); ++i) {
    // One blank line parts a section from what precedes it. None is added at the start of the file
    // or after leading blanks, so two blanks before the first heading stay two on each save.
    if (lines.Count() > 0 && !lines[lines.Count() - 1].isEmpty())
      lines.Add(QString());
    lines.Add(QLatin1Char('[') + FSections[i].Name + QLatin1Char(']'));
    addEntries(FSections[i].Entries);
  }
  // Windows-1251 has no byte for a Latin accent, a Kazakh letter or a Chinese
  // sign in a path or a name: written 8-bit they would come back as "?". Such
  // a file goes out as UTF-8 with its mark, which the reader honours; a file
  // that fits stays 8-bit as ever.
  for (int i = 0; i < lines.Count(); ++i)
    if (!FitsAnsi(lines[i])) {
      // One line that does not fit decides for the whole file, and the return below keeps the
      // 8-bit save from running after it.
      const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + lines.Text().toUtf8();
      SaveFileWhole(FFileName, [&](QIODevice &Stream) { Stream.write(bytes); });
      return;
    }
  lines.SaveToFile(FFileName);
}
