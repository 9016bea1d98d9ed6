// Table text loader: any file either loads or is refused; a loaded table
// saved and loaded again has the same columns, rows and text.

#include "FuzzKit.h"

#include "core/Errors.h"
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "core/AttributeTable.h"


namespace {

QString Saved(TMemTable &T) {
  TStringList list;
  T.SaveToList(list);
  return list.Text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  if (Size > 8192)
    return 0;
  const QString path = FuzzKit::WriteScratch(QStringLiteral("fuzz.txt"), FuzzKit::Bytes(Data, Size));
  TMemTable first;
  // A table without columns has no header to write.
  if (!first.LoadTable(path) || first.ColCnt(false) == 0)
    return 0;
  const QString again = FuzzKit::ScratchDir() + QStringLiteral("/again.txt");
  try {
    first.SaveToFile(again);
  } catch (const ERvError &) {
    return 0;
  }
  TMemTable second;
  FuzzKit::Check(second.LoadTable(again), "saved table loads");
  // The file is 8-bit: a text the code page cannot hold comes back with "?"
  // (and names may then coincide); such a table is only checked to settle.
  const QString text = DecodeText(FuzzKit::Bytes(Data, Size));
  if (AnsiToString(StringToAnsi(text)) == text) {
    FuzzKit::Check(second.ColCnt(false) == first.ColCnt(false), "same columns after a save");
    FuzzKit::Check(second.Count() == first.Count(), "same rows after a save");
    for (int c = 1; c <= first.ColCnt(false); ++c)
      FuzzKit::Check(second.ColName(c) == first.ColName(c), "same column names after a save");
  }
  // The header's own rules change a first text once or twice ("=" in a
  // caption becomes a blank, a caption read from "name=caption" is trimmed, a
  // blank caption gives way to the name); after that the text is settled.
  QString last = Saved(second);
  bool settled = false;
  for (int round = 0; round < 3 && !settled; ++round) {
    TMemTable next;
    second.SaveToFile(again);
    FuzzKit::Check(next.LoadTable(again), "saved table loads again");
    const QString now = Saved(next);
    settled = now == last;
    last = now;
    second.Close();
    second.LoadTable(again);
  }
  FuzzKit::Check(settled, "table text settles after a few saves");
  return 0;
}
