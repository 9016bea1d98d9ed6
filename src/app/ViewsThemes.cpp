/*
 * Stores the map's extent and the layers' settings as text cells of a table row, and puts them
 * back. Saving runs inside an undo transaction tied to a scope; restoring reads the cells,
 * converts them and hands them to the model. The two theme cells are parallel lists, one of names
 * and one of settings, matched only by line position, so the way SaveThemes joins them and
 * RestoreThemes splits them must change together.
 */
#include "app/ViewsThemes.h"

#include "app/FlowUnits.h"
#include "app/ResultThemeShow.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <cmath>

namespace {

const QChar Sep(0x08);
const QString CrLf = QStringLiteral("\r\n");
constexpr double Limit = 1e10;

// The columns of the four bounds, or none when the table lacks one of them
// or has no row 0 (views are only kept where the project keeps its own).
bool ViewColumns(VGLayer *Layer, int (&Cols)[4]) {
  if (!Layer)
    return false;
  TMemTable *sem = Layer->Sem();
  const char *names[4] = {"MinX", "MinY", "MaxX", "MaxY"};
  for (int i = 0; i < 4; ++i) {
    Cols[i] = sem->ColID(QLatin1String(names[i]));
    if (Cols[i] <= 0)
      return false;
  }
  return sem->IndexOf(0) >= 0;
}

bool ThemeColumns(VGLayer *Layer, int &NameCol, int &TextCol) {
  if (!Layer)
    return false;
  NameCol = Layer->Sem()->ColID(QStringLiteral("LayerName"));
  TextCol = Layer->Sem()->ColID(QStringLiteral("SettingsText"));
  return NameCol > 0 && TextCol > 0;
}

// Ends every entry with CR LF, the last one too, so an empty settings text still takes up a line
// and the entries after it keep their index.
QString Joined(const QStringList &Lines) {
  QString s;
  for (const QString &l : Lines)
    s += l + CrLf;
  return s;
}

// Closes the undo transaction when the scope ends, so an early return or an exception cannot leave
// it open. The name is kept because StopTransaction is given the same one.
class TTransaction {
public:
  explicit TTransaction(QString Name) : FName(std::move(Name)) { History->StartTransaction(FName); }
  ~TTransaction() { History->StopTransaction(FName); }

private:
  QString FName;
};

} // namespace

void TViewsThemes::SaveMapViews(VGLayer *Layer, qint64 ID) {
  if (!Layer)
    return;
  TTransaction t(QStringLiteral("Сохранение просмотра"));
  int cols[4];
  if (!ViewColumns(Layer, cols))
    return;
  const TFExtent e = FModel.GetViewPort();
  const double v[4] = {e.MinX, e.MinY, e.MaxX, e.MaxY};
  // A map never shown has no extent; "INF" would make the project unreadable.
  for (double b : v)
    if (!std::isfinite(b))
      return;
  for (int i = 0; i < 4; ++i)
    Layer->Sem()->Put(cols[i], ID, FloatToStr(v[i]), 0);
}

bool TViewsThemes::RestoreMapViews(VGLayer *Layer, qint64 ID) {
  int cols[4];
  if (!ViewColumns(Layer, cols))
    return false;
  QString texts[4];
  for (int i = 0; i < 4; ++i) {
    texts[i] = Layer->Sem()->Get(cols[i], ID, -1);
    if (texts[i].isEmpty())
      return false;
  }
  TFExtent e;
  // Lower bounds are only raised and upper bounds only lowered: a stored MinX of -3e12 becomes
  // -1e10.
  e.MinX = std::max(StrToFloat(texts[0]), -Limit);
  e.MinY = std::max(StrToFloat(texts[1]), -Limit);
  e.MaxX = std::min(StrToFloat(texts[2]), Limit);
  e.MaxY = std::min(StrToFloat(texts[3]), Limit);
  FModel.FitBounds(e, true);
  return true;
}

void TViewsThemes::SaveThemes(VGLayer *Layer, qint64 ID) {
  int nameCol = 0, textCol = 0;
  if (!ThemeColumns(Layer, nameCol, textCol))
    return;
  TTransaction t(QStringLiteral("Сохранение темы"));
  QStringList names, settings;
  for (int g = 0; g < FModel.GroupCount(-1); ++g)
    for (int i = 0; i < FModel.GroupCount(g); ++i) {
      VGLayerBase *l = FModel.GetHierarhyLayer(g, i);
      if (!l)
        continue;
      TStringList lines;
      l->ExportSettings(lines);
      QString text = lines.Text();
      names.append(l->Name);
      // A settings text can span several lines but must fill exactly one line of the cell, hence
      // the separator in place of its line breaks.
      settings.append(text.replace(CrLf, QString(Sep)));
    }
  if (Layer->Sem()->IndexOf(ID) < 0)
    return;
  Layer->Sem()->Put(nameCol, ID, Joined(names), 0);
  Layer->Sem()->Put(textCol, ID, Joined(settings), 0);
}

void TViewsThemes::RestoreThemes(VGLayer *Layer, qint64 ID) {
  const QString overlay = QStringLiteral("Overlay") + Sep;
  const QString current = overlay + QStringLiteral("Current object");
  int nameCol = 0, textCol = 0;
  if (ThemeColumns(Layer, nameCol, textCol) && Layer->Sem()->IndexOf(ID) >= 0) {
    TStringList names, settings;
    names.SetText(Layer->Sem()->Get(nameCol, ID, -1));
    settings.SetText(Layer->Sem()->Get(textCol, ID, -1));
    const TFlowUnits units = ModelFlowUnits(FModel);
    for (int i = 0; i < names.Count(); ++i) {
      VGLayerBase *l = nullptr;
      // Skipping a name leaves the lists in step, since names and settings are read with the same
      // index.
      if (names[i].compare(current, Qt::CaseInsensitive) == 0 || !FModel.GetLayer(names[i], l) || !l)
        continue;
      if (i >= settings.Count())
        throw ERvError(QStringLiteral("Нет настроек слоя ") + names[i]);
      TStringList lines;
      lines.SetText(settings[i].replace(Sep, CrLf));
      ScaleToModelUnits(lines, units);
      l->ImportSettings(lines);
      l->NeedToRepaint = true;
    }
    if (SyncLayerTree)
      SyncLayerTree();
    FModel.Rebuild();
  }
  // Comes after the import, so these layers end visible even if the restored theme had hidden
  // them; it also runs when the columns or the row are missing.
  for (const char *name : {"New object", "Selection", "Current object"}) {
    VGLayerBase *l = nullptr;
    if (FModel.GetLayer(overlay + QLatin1String(name), l) && l)
      l->Visible = true;
  }
}
