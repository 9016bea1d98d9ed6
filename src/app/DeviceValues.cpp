/*
 * Produces the texts that set measured values beside calculated ones, and passes device
 * corrections on to the data manager. Publish wraps the getters and hands them to the model's
 * method table, from where they are called with a table, a column and a row id. The label getters
 * read the row's cells, pick a tolerance and choose sign and colour; the value getters look up a
 * measurement for the current record, using the time position and report step of the shared
 * context. Parsing helpers may throw, and the wrappers turn that into an empty text and one log
 * line.
 */
#include "app/DeviceValues.h"

#include "app/CalcOptions.h"
#include "app/MainContext.h"
#include "app/PublishedMethods.h"
#include "calc/DataManager.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextLines.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/CalibrationBoards.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSecondsPerDay = 86400;

// Column numbers start above zero, so zero or less means that the column is absent. A null table
// has no columns.
bool Has(TMemTable *Sem, const char *Col) { return Sem && Sem->ColID(QLatin1String(Col)) > 0; }

// The cell of a row; empty without the column or the row.
QString Cell(TMemTable *Sem, const char *Col, qint64 ID) {
  const int c = Sem ? Sem->ColID(QLatin1String(Col)) : 0;
  return c > 0 && Sem->IndexOf(ID) >= 0 ? Sem->Get(c, ID, -1) : QString();
}

// A value of a cell, a comma read as the point; a text that is none fails.
double Number(const QString &Text) {
  // "12,5" and " 12.5 " both give 12.5. The exception for other text ends the label being built
  // and is caught by the wrapper made in Publish.
  return StrToFloat(QString(Text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
}

bool OneOf(const QString &F, std::initializer_list<const char *> Names) {
  for (const char *n : Names)
    if (F == QLatin1String(n))
      return true;
  return false;
}

// The comparison of calculated C with measured M as a label line.
QString Compared(const QString &C, const char *Sign, const QString &M, const char *Color) {
  return C + QString::fromUtf8(Sign) + M + LabelColors(QLatin1String(Color), QStringLiteral("FFFFFF"));
}

// The tolerance texts of a row, or the field's default when neither is set.
struct TTolerance {
  QString Abs, Rel;
};

// The default applies only when both cells are empty: a row with RelDelta alone gets no absolute
// tolerance beside it. A field without a default of its own gets 0, so only equal values agree.
// Devices know more field names than calibration points do.
TTolerance ToleranceOf(TMemTable *Sem, qint64 Row, const QString &Field, bool Device) {
  TTolerance t{Cell(Sem, "AbsDelta", Row), Cell(Sem, "RelDelta", Row)};
  if (!t.Abs.isEmpty() || !t.Rel.isEmpty())
    return t;
  if (Device ? OneOf(Field, {"ResPress", "RResPress", "ResStab"}) : Field == QLatin1String("ResPress"))
    t.Abs = QStringLiteral("5");
  else if (Device ? OneOf(Field, {"ResFlow", "RResFlow"}) : Field == QLatin1String("ResFlow"))
    t.Rel = QStringLiteral("10");
  else if (Device && OneOf(Field, {"ResTemp", "RResTemp"}))
    t.Abs = QStringLiteral("2");
  else
    t.Abs = QStringLiteral("0");
  return t;
}

// The lines of a multi-line cell.
QStringList LinesOf(const QString &Cell) {
  QStringList out;
  for (QStringView l : TextLines::Split(Cell))
    out << l.toString();
  return out;
}

} // namespace

QString LabelColors(const QString &Brush, const QString &Font) {
  // The character 0x1A opens each directive, which lets the result be appended directly to the
  // visible text of a line.
  const QChar d(0x1A);
  return d + QStringLiteral("BrushColor=") + Brush + d + QStringLiteral("FontColor=") + Font + d +
         QStringLiteral("Opaque");
}

TDeviceValues::TDeviceValues(TMapContext &Map, TMainContext &Ctx) : FMap(Map), FCtx(Ctx) {}

// Fields outside the three groups are shown whatever the options say. ResStab is among them, so a
// caller has to ask with StabPress, before it swaps the name.
bool TDeviceValues::Shown(const QString &Field) const {
  TAlphaRender *r = &FMap.Render;
  if (OneOf(Field, {"ResPress", "RResPress", "StabPress"}))
    return CalcOptionOn(r, QStringLiteral("ShowPress"));
  if (OneOf(Field, {"ResFlow", "RResFlow"}))
    return CalcOptionOn(r, QStringLiteral("ShowFlow"));
  if (OneOf(Field, {"ResTemp", "RResTemp"}))
    return CalcOptionOn(r, QStringLiteral("ShowTemp"));
  return true;
}

bool TDeviceValues::RefValue(TMemTable *Sem, qint64 ID, const QString &Field, QString &Value) const {
  VGLayer *layer = nullptr;
  qint64 obj = 0;
  if (!Has(Sem, "Ref") || !Has(Sem, "Field") || !FMap.Render.DecodeObj(Cell(Sem, "Ref", ID), layer, obj) || !layer)
    return false;
  const int c = layer->Sem()->ColID(Field);
  if (c <= 0 || layer->Sem()->IndexOf(obj) < 0)
    return false;
  Value = layer->Sem()->Get(c, obj, -1);
  return true;
}

QString TDeviceValues::GetDeviceData(TMemTable *Sem, const QString &, qint64 ID, int) {
  if (!Has(Sem, "Name"))
    return QString();
  QString f = NamePart(Cell(Sem, "Field", ID));
  if (!Shown(f))
    return QString();
  QString result = Cell(Sem, "Name", ID);
  const QString m = Cell(Sem, "NearVal", ID);
  // Set points show what they keep, without a calculated value.
  const QString setPoint = QStringLiteral(" уст: ") + m + LabelColors(QStringLiteral("E0E0E0"), QStringLiteral("000000"));
  // These two fields are pure set points: the label ends here and nothing is compared.
  if (OneOf(f, {"OutputTemp", "RevPress"}))
    return result + setPoint;
  // StabPress gives both, the set point line and then a comparison with the calculated ResStab.
  // The name is changed only after Shown was asked, because Shown ties StabPress, and not ResStab,
  // to the pressure option.
  if (f == QLatin1String("StabPress")) {
    result += setPoint + QLatin1Char('\r');
    f = QStringLiteral("ResStab");
  }
  QString c;
  if (!RefValue(Sem, ID, f, c))
    return result;
  qint64 tolRow = ID;
  // With a partner the difference takes the place of the own value. Own 45.3 and partner 40.1 give
  // "5.20", which is then compared with this row's NearVal under the partner's tolerance. The
  // partner's value comes from its own Ref and Field, so the two devices may refer to different
  // columns. If the partner's row or value is missing, the label stays without a comparison.
  if (const QString partner = Cell(Sem, "DeltaDev", ID).trimmed(); !partner.isEmpty()) {
    const qint64 p = StrToInt64(partner);
    QString pc;
    if (Sem->IndexOf(p) < 0 || !RefValue(Sem, p, NamePart(Cell(Sem, "Field", p)), pc) || pc.isEmpty())
      return result;
    // "Разница с устройством": what this device shows beyond its partner.
    if (!c.isEmpty())
      c = FloatToFixed(Number(c) - Number(pc), 2);
    tolRow = p;
  }
  QString line;
  if (m.isEmpty() || c.isEmpty()) {
    line = (c.isEmpty() ? QStringLiteral("???") : c) + QStringLiteral(" & ") + m +
           LabelColors(QStringLiteral("000000"), QStringLiteral("FFFFFF"));
  } else {
    const TTolerance tol = ToleranceOf(Sem, tolRow, f, true);
    double t = 0;
    // The absolute tolerance is read second and so replaces the relative one when a row has both.
    if (!tol.Rel.isEmpty())
      t = Number(tol.Rel) / 100;
    if (!tol.Abs.isEmpty())
      t = Number(tol.Abs);
    // For ResFlow a measured 100 with 10 per cent agrees from 90 to 110. The tests for RResFlow
    // are turned round to suit negative flows: with -100 measured, a calculated -120 lies below
    // -110 and is reported as the greater flow. A field outside these groups shows its calculated
    // value alone.
    const double mv = Number(m), cv = Number(c);
    // t is a difference for pressures and temperatures, a share of M for flows.
    if (OneOf(f, {"ResPress", "RResPress", "ResStab", "ResTemp", "RResTemp"}))
      line = mv < cv - t   ? Compared(c, "р > ", m, "800000")
             : mv > cv + t ? Compared(c, "р < ", m, "000080")
                           : Compared(c, "р ~ ", m, "008000");
    else if (f == QLatin1String("ResFlow"))
      line = cv > mv * (1 + t)   ? Compared(c, "р > ", m, "800000")
             : cv < mv * (1 - t) ? Compared(c, "р < ", m, "000080")
                                 : Compared(c, "р ~ ", m, "008000");
    else if (f == QLatin1String("RResFlow"))
      line = cv < mv * (1 + t)   ? Compared(c, "р > ", m, "800000")
             : cv > mv * (1 - t) ? Compared(c, "р < ", m, "000080")
                                 : Compared(c, "р ~ ", m, "008000");
    else
      line = c + LabelColors(QStringLiteral("000000"), QStringLiteral("FFFFFF"));
  }
  return result + QStringLiteral("\r\n") + line;
}

QString TDeviceValues::GetCalibrMsg(TMemTable *Sem, const QString &, qint64 ID, int) {
  if (!Has(Sem, "Name"))
    return QString();
  const QString f = NamePart(Cell(Sem, "Field", ID));
  // Only these two fields depend on the map's options; a point measuring something else is always
  // labelled.
  if ((f == QLatin1String("ResPress") || f == QLatin1String("ResFlow")) && !Shown(f))
    return QString();
  const QString name = Cell(Sem, "Name", ID), c = Cell(Sem, "CalcRes", ID), m = Cell(Sem, "NearVal", ID);
  if (c.isEmpty() || m.isEmpty())
    return name;
  const TTolerance tol = ToleranceOf(Sem, ID, f, false);
  const double mv = Number(m), cv = Number(c);
  double t = 0;
  // Here the percentage becomes a difference at once, so one pair of tests serves every field: 10
  // per cent of a measured 50 is 5, and 45 to 55 agrees. An absolute tolerance again takes
  // precedence.
  if (!tol.Rel.isEmpty())
    t = Number(tol.Rel) * StrToFloatDefault(m, 0) / 100;
  if (!tol.Abs.isEmpty())
    t = Number(tol.Abs);
  return name + QStringLiteral("\r\n") +
         (mv < cv - t   ? Compared(c, "р > ", m, "000080")
          : mv > cv + t ? Compared(c, "р < ", m, "800000")
                        : Compared(c, "р ~ ", m, "008000"));
}

QString TDeviceValues::GetCalibrValue(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig) {
  if (!FMap.CalLayer || !Has(Sem, "Time"))
    return QString();
  const QStringList times = LinesOf(Cell(Sem, "Time", ID));
  if (times.isEmpty())
    return QString();
  // The times count from the run's start, the records from the first one.
  const qint64 target = FCtx.FirstRecordSec + qint64(FCtx.TimePosition) * FCtx.ReportStep;
  int best = 0;
  qint64 bestDist = std::numeric_limits<qint64>::max();
  for (int i = 0; i < times.size(); ++i) {
    // A line that is no number counts as the start, as the time cells show it.
    const qint64 d = std::abs(StrToInt64Default(times[i].trimmed(), 0) - target);
    // The strict comparison keeps the earlier line on a tie: for the times 3600 and 7200 and the
    // target 5400 both are 1800 away, and the first one is taken.
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  const QStringList values = LinesOf(Cell(Sem, "Value", ID));
  // Time and Value are matched by line number, so a Value cell with fewer lines has no answer for
  // the later times.
  if (!Has(Sem, "Value") || best >= values.size())
    return QString();
  // A DecDig of -2 makes NearVal strict: the value is given only when a time line equals the
  // target to the second.
  if (ColName == QLatin1String("NearVal"))
    return DecDig == -2 && bestDist != 0 ? QString() : values[best];
  // A line exactly one report step away is already too far.
  if (ColName == QLatin1String("ExactVal"))
    return bestDist < FCtx.ReportStep ? values[best] : QString();
  return QString();
}

// The moment is counted in days, with the time as the fraction. A StartDay of 0 means none is set,
// and the calendar's day stands in, floored to drop its time of day. StartSec 21600 adds 0.25, and
// two steps of 3600 add about 0.083.
double TDeviceValues::Moment() const {
  const double day = FCtx.StartDay != 0 ? FCtx.StartDay
                                        : (Hooks.CalendarDay ? std::floor(Hooks.CalendarDay()) : 0.0);
  return day + FCtx.StartSec / kSecondsPerDay + double(FCtx.TimePosition) * FCtx.ReportStep / kSecondsPerDay;
}

QString TDeviceValues::GetDeviceValue(TMemTable *, const QString &ColName, qint64 ID, int) {
  VGLayer *dev = FMap.DevLayer;
  TDataManager *data = FCtx.DataManager.get();
  if (!dev || dev->Sem()->IndexOf(ID) < 0 || !data)
    return QString();
  // A negative number means that the data manager does not know this device, which can happen even
  // though the layer has the row.
  const int no = data->DevID(ID);
  if (no < 0)
    return QString();
  // The search window is the report step, converted to days to match Moment. NaN stands for no
  // measurement and becomes an empty text.
  const double v = ColName == QLatin1String("ExactVal")
                       ? data->GetNearest(no, Moment(), FCtx.ReportStep / kSecondsPerDay)
                       : data->GetBefore(no, Moment());
  return std::isnan(v) ? QString() : FloatToFixed(v, 2);
}

// Changes in tables other than the device layer's are ignored. Text that is no number does not
// fail but resets the correction: Mult to 1, Delta to 0 and either limit to NaN.
void TDeviceValues::SetDev(TMemTable *Sem, const QString &ColName, qint64 ID, const QString &Val) {
  VGLayer *dev = FMap.DevLayer;
  TDataManager *data = FCtx.DataManager.get();
  if (!dev || Sem != dev->Sem() || !data)
    return;
  const int no = data->DevID(ID);
  if (no < 0)
    return;
  if (ColName == QLatin1String("Mult"))
    data->SetMult(no, float(StrToFloatDefault(Val, 1)));
  else if (ColName == QLatin1String("Delta"))
    data->SetOfs(no, float(StrToFloatDefault(Val, 0)));
  else if (ColName == QLatin1String("LimitMin"))
    data->SetDevMin(no, float(StrToFloatDefault(Val, kNaN)));
  else if (ColName == QLatin1String("LimitMax"))
    data->SetDevMax(no, float(StrToFloatDefault(Val, kNaN)));
}

void TDeviceValues::ReinitDevs(const QString &) {
  // The data manager forgets erased devices by itself at its next set-up;
  // the device layer names this handler, so it has to exist.
}

int TDeviceValues::CustomDrawGrid(VGLayer *Layer, const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *) {
  return DrawCalibrationCallouts(Layer, ViewPort, Canvas, FMap.Render);
}

// Drawing asks for the same labels again and again, so a text already told is dropped for the life
// of this object. The place is part of the text, so the same failure in another getter is still
// told.
void TDeviceValues::Report(const QString &Where, const std::exception &E) {
  const QString text = Where + QStringLiteral(": ") + FailureText(E);
  if (FReported.contains(text))
    return;
  FReported.insert(text);
  if (Hooks.Log)
    Hooks.Log(text);
}

void TDeviceValues::Publish(TPublishedMethods &M) {
  using TGetter = QString (TDeviceValues::*)(TMemTable *, const QString &, qint64, int);
  // The wrapper holds this object's address, so the published methods must not be called after it
  // is destroyed.
  const auto guarded = [this](TGetter Method, const char *Name) {
    return TMemTable::TGetVirtData([this, Method, Name](TMemTable *Sem, const QString &Col, qint64 ID, int Dec) {
      try {
        return (this->*Method)(Sem, Col, ID, Dec);
      } catch (const std::exception &e) {
        Report(QLatin1String(Name), e);
        return QString();
      }
    });
  };
  M.GetDeviceData = guarded(&TDeviceValues::GetDeviceData, "GetDeviceData");
  M.GetCalibrMsg = guarded(&TDeviceValues::GetCalibrMsg, "GetCalibrMsg");
  M.GetCalibrValue = guarded(&TDeviceValues::GetCalibrValue, "GetCalibrValue");
  M.GetDeviceValue = guarded(&TDeviceValues::GetDeviceValue, "GetDeviceValue");
  // These two are published without the wrapper, so an exception from the data manager would reach
  // the caller.
  M.SetDev = [this](TMemTable *Sem, const QString &Col, qint64 ID, const QString &Val) { SetDev(Sem, Col, ID, Val); };
  M.ReinitDevs = [this](const QString &IDs) { ReinitDevs(IDs); };
  M.CustomDrawGrid = [this](VGLayer *Layer, const TFExtent &View, TLgCanvas *Canvas, TObject *Render) {
    try {
      return CustomDrawGrid(Layer, View, Canvas, Render);
    } catch (const std::exception &e) {
      // The layer's caption tells which drawing failed. The caller gets -1 in place of the
      // drawing's result.
      Report(Layer ? Layer->Caption : QStringLiteral("CustomDrawGrid"), e);
      return -1;
    }
  };
}
