// Table text loader: any file either loads or is refused; a loaded table
// saved and loaded again has the same columns, rows and text.

#include "FuzzKit.h"

#include "core/Errors.h"
#include "core/StringList.h"
#include "core/VORNMemTable.h"

#include <QFile>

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
  const QString path = FuzzKit::ScratchDir() + QStringLiteral("/fuzz.txt");
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(reinterpret_cast<const char *>(Data), qint64(Size));
  }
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
  FuzzKit::Check(second.ColCnt(false) == first.ColCnt(false), "same columns after a save");
  FuzzKit::Check(second.Count() == first.Count(), "same rows after a save");
  FuzzKit::Check(Saved(second) == Saved(first), "same text after a save");
  return 0;
}
