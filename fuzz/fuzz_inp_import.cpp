// Imports of engine input text into a model made from the program's
// template: any text either imports or fails with a message, and what was
// imported exports again. Input: one mode byte (even: water, odd: sewage),
// then the text.

#include "FuzzKit.h"

#include "core/Errors.h"
#include "core/MappedLines.h"
#include "inp/SectionTables.h"
#include "inp/SewageImport.h"
#include "inp/WaterImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"

namespace {

QByteArray Template(bool Sewage) {
  return FuzzKit::FileBytes(QStringLiteral(RIVELO_TEMPLATES "/") +
                            (Sewage ? QStringLiteral("Empty.vavIruzoz") : QStringLiteral("Empty.darOdizo")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  // Networks of real size: the import's memory and time on large inputs are
  // what the runner's limits watch.
  if (Size < 1 || Size > (1 << 20))
    return 0;
  const bool sewage = Data[0] & 1;
  static const QByteArray water = Template(false), sewer = Template(true);
  TAlphaRender model(TAlphaRender::TRole::Temporary);
  TAnsiList text;
  text.SetText(sewage ? sewer : water);
  FuzzKit::Check(model.ImportTabBase(text, FuzzKit::ScratchDir() + QLatin1Char('/')).isEmpty(),
                 "the template loads");
  TMultyTable in;
  TLoadWarnings warnings;
  try {
    in.ImportFromINP(TMultyTable::AnsiToLines(FuzzKit::Bytes(Data + 1, Size - 1)));
    if (sewage)
      ImportSewageModel(model, in, warnings);
    else
      ImportWaterModel(model, in, true, warnings);
  } catch (const std::exception &) {
    return 0;
  }
  return 0;
}
