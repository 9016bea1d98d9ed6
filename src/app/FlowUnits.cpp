/*
 * Turns a unit word into conversion factors and finds that word in a model. ModelFlowUnits has
 * OptionChoice follow the option to a settings row, then hands the text found there to
 * FlowUnitsOf. A link that cannot be followed gives an empty word, which matches no table row, so
 * the defaults of TFlowUnits apply.
 */
#include "app/FlowUnits.h"

#include "core/Numbers.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

namespace {

// US gallon 3.785411784 l, imperial gallon 4.54609 l, foot 0.3048 m, acre-foot 1233.48183754752 m3.
struct TUnitRow {
  const char *Name;
  const char *Text; // UTF-8, the words of the templates' list of flow units
  bool US;
  double CubicMetresPerSecond;
};
// Each factor is one unit's volume in cubic metres divided by its seconds: a GPM is 3.785411784e-3
// m3 over 60 s, about 6.309e-5 m3/s.
constexpr TUnitRow kUnits[] = {
    {"CFS", "куб.фут/с", true, 0.028316846592},
    {"GPM", "галлон/мин", true, 3.785411784e-3 / 60},
    {"MGD", "млн.галлон/сут", true, 3785.411784 / 86400},
    {"IMGD", "млн.англ.галлон/сут", true, 4546.09 / 86400},
    {"AFD", "акр-фут/сут", true, 1233.48183754752 / 86400},
    {"LPS", "л/с", false, 1e-3},
    {"LPM", "л/мин", false, 1e-3 / 60},
    {"MLD", "млн.л/сут", false, 1000.0 / 86400},
    {"CMH", "м3/ч", false, 1.0 / 3600},
    {"CMD", "м3/сут", false, 1.0 / 86400},
    {"CMS", "м3/с", false, 1.0},
};

// A missing column reads as empty text, so callers need no separate test for it.
QString Cell(TMemTable *Sem, const char *Col, qint64 ID) {
  const int c = Sem->ColID(QString::fromLatin1(Col));
  return c > 0 ? Sem->Get(c, ID, -1) : QString();
}

} // namespace

TFlowUnits FlowUnitsOf(const QString &Name) {
  const QString word = Name.trimmed().toUpper();
  for (const TUnitRow &r : kUnits)
    if (word == QLatin1String(r.Name))
      return {QString::fromLatin1(r.Name), QString::fromUtf8(r.Text), r.US, r.CubicMetresPerSecond};
  return {};
}

QString OptionChoice(TAlphaRender &Model, const char *Option, const char *Settings, const char *Field) {
  const QChar sep(0x08);
  VGLayer *options = Model.GetLayer(QStringLiteral("Model") + sep + QStringLiteral("Option"));
  VGLayer *list = Model.GetLayer(QStringLiteral("Settings") + sep + QString::fromLatin1(Settings));
  if (!options || !list || options->Sem()->Count() == 0)
    return QString();
  TMemTable *o = options->Sem();
  qint64 row = 0;
  // The option cell holds the key of a list row, not its position: "3" means the row whose key is
  // 3. Text that is no number, or a key without a row, ends the search.
  if (!TryStrToInt64(Cell(o, Option, o->GetKey(0)).trimmed(), row) || list->Sem()->IndexOf(row) < 0)
    return QString();
  return Cell(list->Sem(), Field, row);
}

TFlowUnits ModelFlowUnits(TAlphaRender &Model) { return FlowUnitsOf(OptionChoice(Model, "VolUnit", "VolUnit", "Name")); }
