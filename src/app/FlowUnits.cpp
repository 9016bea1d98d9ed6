#include "app/FlowUnits.h"

#include "core/Numbers.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

namespace {

// US gallon 3.785411784 l, imperial gallon 4.54609 l, foot 0.3048 m, acre-foot 1233.48183754752 m3.
struct TUnitRow {
  const char *Name;
  bool US;
  double CubicMetresPerSecond;
};
constexpr TUnitRow kUnits[] = {
    {"CFS", true, 0.028316846592},           {"GPM", true, 3.785411784e-3 / 60},
    {"MGD", true, 3785.411784 / 86400},      {"IMGD", true, 4546.09 / 86400},
    {"AFD", true, 1233.48183754752 / 86400}, {"LPS", false, 1e-3},
    {"LPM", false, 1e-3 / 60},               {"MLD", false, 1000.0 / 86400},
    {"CMH", false, 1.0 / 3600},              {"CMD", false, 1.0 / 86400},
};

QString Cell(TMemTable *Sem, const char *Col, qint64 ID) {
  const int c = Sem->ColID(QString::fromLatin1(Col));
  return c > 0 ? Sem->Get(c, ID, -1) : QString();
}

} // namespace

TFlowUnits FlowUnitsOf(const QString &Name) {
  const QString word = Name.trimmed().toUpper();
  for (const TUnitRow &r : kUnits)
    if (word == QLatin1String(r.Name))
      return {QString::fromLatin1(r.Name), r.US, r.CubicMetresPerSecond};
  return {};
}

TFlowUnits ModelFlowUnits(TAlphaRender &Model) {
  const QChar sep(0x08);
  VGLayer *options = Model.GetLayer(QStringLiteral("Model") + sep + QStringLiteral("Option"));
  VGLayer *units = Model.GetLayer(QStringLiteral("Settings") + sep + QStringLiteral("VolUnit"));
  if (!options || !units || options->Sem()->Count() == 0)
    return {};
  TMemTable *o = options->Sem();
  qint64 row = 0;
  if (!TryStrToInt64(Cell(o, "VolUnit", o->GetKey(0)).trimmed(), row) || units->Sem()->IndexOf(row) < 0)
    return {};
  return FlowUnitsOf(Cell(units->Sem(), "Name", row));
}
