#include "app/ModelFile.h"

#include "core/MappedLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QFileInfo>

namespace {

// The stored display settings of the layers read before the settings layer:
// a layer takes its row of Settings:LayerSettings when it is registered, so
// the layers ahead of that block in the file would otherwise go without.
void ApplyLayerSettings(TAlphaRender &Model) {
  VGLayer *stored = Model.GetLayer(QStringLiteral("Settings") + QChar(0x08) + QStringLiteral("LayerSettings"));
  if (!stored)
    return;
  TMemTable *sem = stored->Sem();
  const int nameCol = sem->ColID(QStringLiteral("LayerName"));
  const int textCol = sem->ColID(QStringLiteral("SettingsText"));
  if (nameCol <= 0 || textCol <= 0)
    return;
  for (int i = 0; i < Model.LayerCount(); ++i) {
    VGLayerBase *layer = Model.Record(i).Layer;
    qint64 id = 0;
    if (!sem->Find(nameCol, layer->Name, id))
      continue;
    TStringList lines;
    lines.SetText(sem->Get(textCol, id, -1).replace(QLatin1Char('\t'), QStringLiteral("\r\n")));
    layer->ImportSettings(lines);
    layer->NeedToRepaint = true;
  }
}

} // namespace

TModelLoad ReadModelText(TAlphaRender &Model, TAnsiList &Text, const QString &ProjectFile) {
  TModelLoad r;
  try {
    r.Error = Model.ImportTabBase(Text, QFileInfo(ProjectFile).absolutePath() + QLatin1Char('/'));
    if (r.Error.isEmpty())
      ApplyLayerSettings(Model);
  } catch (const std::exception &e) {
    r.Error = QString::fromUtf8(e.what());
  }
  r.Warnings = Model.Warnings().Lines();
  return r;
}

TModelLoad ReadModelFile(TAlphaRender &Model, const QString &FileName) {
  TAnsiList text;
  try {
    text.LoadFromFile(FileName);
  } catch (const std::exception &e) {
    TModelLoad r;
    r.Error = QString::fromUtf8(e.what());
    return r;
  }
  return ReadModelText(Model, text, FileName);
}

void WriteModelFile(TAlphaRender &Model, const QString &FileName) {
  Model.SaveTabBase(FileName, nullptr);
  Model.SetModified(false);
}
