// Text files: any bytes decode; a string list and an ini file written by us
// read back as they were written.

#include "FuzzKit.h"

#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/StringList.h"
#include "core/TextCodec.h"

#include <QBuffer>

namespace {

QByteArray WrittenList(const QString &Text) {
  TStringList list;
  list.SetText(Text);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  list.SaveToStream(buffer);
  return buffer.data();
}

// Every section, key and value of an ini, in order.
QStringList Content(const TIniFile &Ini) {
  QStringList out;
  TStringList sections, values;
  Ini.ReadSections(sections);
  for (int i = 0; i < sections.Count(); ++i) {
    out.append(QLatin1Char('[') + sections[i] + QLatin1Char(']'));
    Ini.ReadSectionValues(sections[i], values);
    for (int j = 0; j < values.Count(); ++j)
      out.append(values[j]);
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  if (Size > 8192)
    return 0;
  const QByteArray bytes = FuzzKit::Bytes(Data, Size);
  const QString text = DecodeText(bytes);

  // A list written and read again is the list that was written.
  // What an 8-bit file can hold of each line.
  TStringList expected;
  expected.SetText(text);
  for (int i = 0; i < expected.Count(); ++i)
    expected.Put(i, AnsiToString(StringToAnsi(expected[i])));
  const QByteArray written = WrittenList(text);
  TStringList back;
  back.SetText(DecodeText(written));
  FuzzKit::Check(back.Text() == expected.Text(), "list read back as written");
  FuzzKit::Check(WrittenList(back.Text()) == written, "list written twice the same");

  // An ini read, saved and read again keeps its content when the content is
  // all Windows-1251 (else after the first save, which keeps what the code
  // page holds); a second save writes the same bytes.
  const bool exact = AnsiToString(StringToAnsi(text)) == text;
  const QString path = FuzzKit::WriteScratch(QStringLiteral("fuzz.ini"), bytes);
  try {
    const TIniFile first(path);
    first.UpdateFile();
    const TIniFile second(path);
    if (exact)
      FuzzKit::Check(Content(second) == Content(first), "ini read back after a save");
    const QByteArray once = FuzzKit::FileBytes(path);
    second.UpdateFile();
    FuzzKit::Check(FuzzKit::FileBytes(path) == once || !exact, "ini saved twice the same");
    const TIniFile third(path);
    FuzzKit::Check(Content(third) == Content(second), "ini read back after a second save");
  } catch (const ERvError &) {
  }
  return 0;
}
