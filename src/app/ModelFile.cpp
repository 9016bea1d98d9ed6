#include "app/ModelFile.h"

#include "core/OXU_AnsiList.h"
#include "map/AlphaRenderer.h"

#include <QFileInfo>

TModelLoad ReadModelFile(TAlphaRender &Model, const QString &FileName) {
  TModelLoad r;
  try {
    TAnsiList text;
    text.LoadFromFile(FileName);
    r.Error = Model.ImportTabBase(text, QFileInfo(FileName).absolutePath() + QLatin1Char('/'));
  } catch (const std::exception &e) {
    r.Error = QString::fromUtf8(e.what());
  }
  r.Warnings = Model.Warnings().Lines();
  return r;
}

void WriteModelFile(TAlphaRender &Model, const QString &FileName) {
  Model.SaveTabBase(FileName, nullptr);
  Model.SetModified(false);
}
