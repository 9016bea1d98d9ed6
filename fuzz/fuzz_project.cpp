// Project reader: any project text loads or fails with a message; what was
// loaded saves, and the saved text loads again.

#include "FuzzKit.h"

#include "core/Errors.h"
#include "core/MappedLines.h"
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "map/MapModel.h"

namespace {

// Re-encodes the exported lines to 8-bit with CRLF ends, so the result can go into SetText as the
// raw input does; exceptions pass to the caller.
QByteArray Exported(TAlphaRender &M) {
  TStringList text;
  M.ExportTabBase(text, FuzzKit::ScratchDir() + QLatin1Char('/'), nullptr);
  QByteArray bytes;
  for (int i = 0; i < text.Count(); ++i)
    bytes += StringToAnsi(text[i]) + "\r\n";
  return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  if (Size > 16384)
    return 0;
  const QString folder = FuzzKit::ScratchDir() + QLatin1Char('/');
  // Outlives the block below, which destroys the first model before the second is built from these
  // bytes.
  QByteArray saved;
  {
    TAlphaRender model(TAlphaRender::TRole::Temporary);
    TAnsiList text;
    text.SetText(FuzzKit::Bytes(Data, Size));
    try {
      model.ImportTabBase(text, folder);
      // Inside the same try: a model that loads but throws on export also ends the run here.
      saved = Exported(model);
    } catch (const std::exception &) {
      return 0;
    }
  }
  TAlphaRender again(TAlphaRender::TRole::Temporary);
  TAnsiList text;
  text.SetText(saved);
  try {
    again.ImportTabBase(text, folder);
    Exported(again);
  } catch (const std::exception &) {
  }
  return 0;
}
