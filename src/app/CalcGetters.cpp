/*
 * Computes the text of cells that tables do not store: the results of a water, heat or sewage run,
 * and figures derived from them and from the model's own columns. A getter picks its branch by the
 * column name, reads the row's result through the shared TResultsFiles, or other cells of the
 * model, and formats the number; an empty text mostly stands for no value. Link getters ask the
 * node tables at their ends for cells, and those may be calculated in turn, so one cell can pass
 * through several getters. Publish hands the getters out as callbacks bound to this object, which
 * must therefore outlive their use.
 */
#include "app/CalcGetters.h"

#include "app/FlowUnits.h"
#include "app/PublishedMethods.h"
#include "app/ResultsFiles.h"
#include "calc/HeatCalc.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <numbers>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN and infinity become an empty text, so callers let a missing input run through the arithmetic
// and need no test of their own. The clamp takes a count of -1 as 0 and one of 25 as 18.
QString Fmt(double V, int Dec) { return std::isfinite(V) ? FloatToFixed(V, std::clamp(Dec, 0, 18)) : QString(); }

// A missing table or column reads the same as an empty cell; where the difference matters, callers
// ask HasCol first. Column numbers count from 1 here, since 0 means not found.
QString CellOf(TMemTable *Sem, const char *Col, qint64 ID, int Dec = -1) {
  const int c = Sem ? Sem->ColID(QString::fromLatin1(Col)) : 0;
  return c > 0 ? Sem->Get(c, ID, Dec) : QString();
}

bool HasCol(TMemTable *Sem, const char *Col) { return Sem && Sem->ColID(QString::fromLatin1(Col)) > 0; }

// Text that is not a number counts as 0 here, where Strict gives NaN and so a blank cell. Swapping
// the two changes what a user sees for a missing input.
double Lenient(const QString &S) { return StrToFloatDefault(S, 0); }

// NaN when the text is not a number.
double Strict(const QString &S) {
  double v = 0;
  return TryStrToFloat(S, v) ? v : kNaN;
}

// Cross section in square metres of a diameter in metres.
double Area(double DiameterM) { return std::numbers::pi * DiameterM * DiameterM / 4; }
} // namespace

TCalcGetters::TCalcGetters(TResultsFiles &Results, TSettings &Settings) : FRes(Results), FSettings(Settings) {}

// Read from the results at each call, so the getters follow the model now set there. It may be
// null, which the callers test.
TAlphaRender *TCalcGetters::Render() const { return FRes.Render; }

TFlowUnits TCalcGetters::Units() const { return Render() ? ModelFlowUnits(*Render()) : TFlowUnits(); }

// Flow and diameter are brought to metres and seconds, divided, and the speed is turned back into
// the model's unit. For example, 0.1 cubic metres per second through 0.5 m gives 0.1 / 0.19635,
// about 0.51 m/s. The sign of the flow is kept. A diameter of 0 makes the quotient infinite, or
// NaN without flow.
double TCalcGetters::Velocity(double Flow, double Diameter) const {
  const TFlowUnits u = Units();
  return u.OwnVelocity(Flow * u.CubicMetresPerSecond / Area(u.DiameterMetres(Diameter)));
}

// The layer's full name joins "Model" and the short name with the character 0x08, so the short
// name alone would not find it.
VGLayer *TCalcGetters::Model(const char *Name) const {
  return Render() ? Render()->GetLayer(QStringLiteral("Model") + QChar(0x08) + QString::fromLatin1(Name)) : nullptr;
}

TMemTable *TCalcGetters::ModelSem(const char *Name) const {
  VGLayer *l = Model(Name);
  return l ? l->Sem() : nullptr;
}

// Compares table pointers, not names, so a table of the same name elsewhere does not match. Layers
// the model lacks are passed over, and a null Sem matches none.
bool TCalcGetters::IsOf(TMemTable *Sem, std::initializer_list<const char *> Layers) const {
  for (const char *n : Layers)
    if (TMemTable *s = ModelSem(n); s && s == Sem)
      return true;
  return false;
}

int TCalcGetters::Setting(const char *Name) const { return FSettings.GetInt(QString::fromLatin1(Name), 2); }

// A count of 0 is a real request for no decimals; a negative one hands the choice to the user's
// setting, which is 2 when not set.
int TCalcGetters::Prec(int DecDig, const char *Name) const { return DecDig >= 0 ? DecDig : Setting(Name); }

// The table alone does not know its geometry, so the layer owning it is searched first. The
// model's global offset is taken off the stored point: 1500 with an offset of 1000 shows 500. Any
// column name but "X" gives the Y value.
QString TCalcGetters::Coord(TMemTable *Sem, const QString &ColName, qint64 ID) const {
  VGLayer *layer = nullptr;
  for (const char *n : {"Junction", "Reservoir", "Tank", "Outfall", "Shunt"})
    if (VGLayer *l = Model(n); l && l->Sem() == Sem)
      layer = l;
  if (!layer)
    return QString();
  std::unique_ptr<TGeometry> g = layer->GetGeom(ID, true);
  if (!g || g->PointCnt() == 0)
    return QString();
  const TFPoint p = g->GetPoint(0);
  const double v = ColName == QLatin1String("X") ? p.X - Lenient(Render()->GlobalOfsX) : p.Y - Lenient(Render()->GlobalOfsY);
  return Fmt(v, Setting("seCoordPrec"));
}

// The encoded reference to the node at one end of a link. Any column name but "MasterF" means the
// last end, so callers check the name beforehand.
QString TCalcGetters::MasterRef(const QString &ColName, TMemTable *Sem, qint64 ID) const {
  VGLayer *own = nullptr;
  for (const char *n : {"Pipe", "Pump", "Valve", "HChanger", "Thermostat"})
    if (VGLayer *l = Model(n); l && l->Sem() == Sem)
      own = l;
  if (!own)
    return QString();
  // The same flag must choose both the node's layer and its row ID, because an ID means nothing in
  // another layer.
  const bool first = ColName == QLatin1String("MasterF");
  VGLayer *node = first ? own->MasterFLayer(ID) : own->MasterLLayer(ID);
  if (!node)
    return QString();
  return TAlphaRender::EncodeObj(node, first ? own->MasterFID(ID) : own->MasterLID(ID));
}

// True means that the end has a node whose table has the column; Text may still be empty, so
// callers test that too. On false Text stays as it was.
bool TCalcGetters::EndCell(VGLayer *Links, qint64 ID, bool First, const char *Col, QString &Text) const {
  VGLayer *node = Links ? (First ? Links->MasterFLayer(ID) : Links->MasterLLayer(ID)) : nullptr;
  if (!node || !HasCol(node->Sem(), Col))
    return false;
  // Asked with 8 decimals, so that a calculated cell is computed by its own getter.
  Text = CellOf(node->Sem(), Col, First ? Links->MasterFID(ID) : Links->MasterLID(ID), 8);
  return true;
}

// ---- water ----

QString TCalcGetters::GetWJuncCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig) {
  using F = TEnumWNodeFld;
  // Reads when called, so a branch fetches just the fields it uses.
  const auto val = [&](F f) { return double(FRes.ReadWaterNodeValue(ID, quint8(f))); };
  const QString &c = ColName;
  if (c == QLatin1String("ResInflow"))
    return Fmt(val(F::WN_Demand), Prec(DecDig, "seDemandPrec"));
  if (c == QLatin1String("ResHead"))
    return Fmt(val(F::WN_Head), Prec(DecDig, "sePressPrec"));
  if (c == QLatin1String("ResPress") || c == QLatin1String("ResOverP")) {
    // Without an elevation the pressure is unknown and the cell stays blank; counting it as 0
    // would show the whole head as pressure.
    const QString elev = CellOf(Sem, "Elevation", ID);
    if (elev.isEmpty())
      return QString();
    double v = Units().OwnPressure(val(F::WN_Head) - Strict(elev));
    if (c == QLatin1String("ResOverP")) {
      const QString req = CellOf(Sem, "ReqPress", ID);
      if (req.isEmpty())
        return QString();
      // The required pressure comes off after the conversion, so it is taken in the model's
      // pressure unit and not in metres of head. In metres, a head of 60, an elevation of 20 and a
      // requirement of 10 leave 30.
      v -= Strict(req);
    }
    return Fmt(v, Prec(DecDig, "sePressPrec"));
  }
  if (c == QLatin1String("ResQual"))
    return Fmt(val(F::WN_Qual), DecDig >= 0 ? DecDig : 2);
  // The volume of a cylinder from the typed sizes, without a unit conversion: a diameter of 10 and
  // a level of 4 give 314. A missing size gives 0, not a blank.
  if (c == QLatin1String("MaxVol"))
    return Fmt(std::numbers::pi * std::pow(Lenient(CellOf(Sem, "Diameter", ID)) / 2, 2) *
                   Lenient(CellOf(Sem, "MaxLevel", ID)),
               0);
  if (c == QLatin1String("DemFact"))
    return Fmt(val(F::WN_DemFact), 2);
  if (c == QLatin1String("ResFill")) {
    // The filling in percent of the range between the lowest and highest level. With levels 1 and
    // 5, elevation 100 and head 103, cap is 4 and level is 2, so 50 shows. An empty range stays
    // blank, as it would divide by 0.
    const double minL = Lenient(CellOf(Sem, "MinLevel", ID));
    const double cap = Lenient(CellOf(Sem, "MaxLevel", ID)) - minL;
    if (!(cap > 0))
      return QString();
    const double level = val(F::WN_Head) - Lenient(CellOf(Sem, "Elevation", ID)) - minL;
    // Overfilling is held at 100, while a level below the minimum shows as negative. The order of
    // the arguments matters: std::min returns its first one when the comparison with NaN fails, so
    // an unknown head stays blank instead of reading 100.
    return Fmt(std::min(level, cap) / cap * 100, 0);
  }
  if (c == QLatin1String("X") || c == QLatin1String("Y")) {
    if (!Model("Junction") || !Model("Tank") || !Model("Reservoir"))
      return QString();
    return Coord(Sem, c, ID);
  }
  return QString();
}

QString TCalcGetters::GetWPipeCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig) {
  using F = TEnumWLinkFld;
  const auto val = [&](F f) { return double(FRes.ReadWaterLinkValue(ID, quint8(f))); };
  // A link held shut loses no head, whatever the heads at its ends.
  const bool shut = LinkHeldShut(val(F::WL_Stat));
  const QString &c = ColName;
  // The decimals come from the setting even when the caller gives a count.
  if (c == QLatin1String("ResFlow"))
    return Fmt(val(F::WL_Flow), Setting("seFlowPrec"));
  if (c == QLatin1String("ResSpeed")) {
    const QString d = CellOf(Sem, "Diameter", ID);
    // Shown without a sign, so a flow against the pipe's direction reads as a plain speed.
    return d.isEmpty() ? QString() : Fmt(std::abs(Velocity(val(F::WL_Flow), Strict(d))), 2);
  }
  VGLayer *pipes = Model("Pipe");
  if (c == QLatin1String("ResHLoss")) {
    if (!pipes)
      return QString();
    // Tested before the heads are fetched, so a shut pipe shows 0 even when an end has no head.
    if (shut)
      return Fmt(0, 2);
    QString h1, h2;
    // The heads arrive as text from the node getters. The tests for empty are needed because
    // Lenient below would turn a missing head into 0 and show a huge loss.
    if (!EndCell(pipes, ID, true, "ResHead", h1) || !EndCell(pipes, ID, false, "ResHead", h2) || h1.isEmpty() ||
        h2.isEmpty() || !std::isfinite(val(F::WL_Stat)))
      return QString();
    // Loss per kilometre: heads of 52 and 50 over 500 m give 2 / 0.5, shown as 4.00. A length of 0
    // or one that is no number makes the result not finite, hence blank.
    return Fmt(std::abs(Lenient(h1) - Lenient(h2)) / (Strict(CellOf(Sem, "Length", ID)) * 0.001), 2);
  }
  if (c == QLatin1String("MasterF") || c == QLatin1String("MasterL"))
    return IsOf(Sem, {"Pipe", "Pump", "Valve"}) ? MasterRef(c, Sem, ID) : QString();
  if (c == QLatin1String("ResSett"))
    return Fmt(val(F::WL_Sett), DecDig >= 0 ? DecDig : 2);
  // The setting is a share of 50, so 0.8 shows as 40.00.
  if (c == QLatin1String("ResFreq"))
    return Fmt(val(F::WL_Sett) * 50, 2);
  if (c == QLatin1String("ResSCADA"))
    return Fmt(val(F::WL_SCADA_), DecDig >= 0 ? DecDig : 2);
  if (c == QLatin1String("ResPower") || c == QLatin1String("ResEffic")) {
    const double v = val(c == QLatin1String("ResPower") ? F::WL_Power : F::WL_Effic);
    // For a link held shut the recorded figure is passed over and 0 shown.
    return Fmt(shut ? 0 : v, 2);
  }
  if (c == QLatin1String("ResQual"))
    return Fmt(val(F::WL_Qual), 2);
  if (c == QLatin1String("ResStat"))
    return Fmt(val(F::WL_Stat), 0);
  if (c == QLatin1String("ResStab"))
    return Fmt(val(F::WL_Stab), 2);
  if (c == QLatin1String("Slope")) {
    // A plain ratio without a sign: elevations of 112 and 100 over a length of 400 give 0.03. A
    // missing length counts as 0 and leaves the cell blank before the division.
    QString e1, e2;
    const double len = Lenient(CellOf(Sem, "Length", ID));
    if (!pipes || len == 0 || !EndCell(pipes, ID, true, "Elevation", e1) ||
        !EndCell(pipes, ID, false, "Elevation", e2) || e1.isEmpty() || e2.isEmpty())
      return QString();
    return Fmt(std::abs(Lenient(e1) - Lenient(e2)) / len, 2);
  }
  if (c == QLatin1String("ResELoss")) {
    if (!pipes)
      return QString();
    // Builds on the head loss as shown, already rounded to two decimals, and inherits its blanks
    // and its 0 for a shut pipe. A loss of 4.00 at 90 cubic metres per hour gives 4 * 90 / 360,
    // that is 1.00.
    const QString h = GetWPipeCalcData(Sem, QStringLiteral("ResHLoss"), ID, -1);
    // Metres per kilometre times cubic metres per hour over 360: kilowatts per kilometre.
    return h.isEmpty() ? QString() : Fmt(std::abs(Strict(h) * Units().CubicMetresPerHour(val(F::WL_Flow)) / 360), 2);
  }
  return QString();
}

// ---- heat ----

QString TCalcGetters::GetHJuncCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig) {
  using F = TEnumHNodeFld;
  const auto val = [&](F f) { return double(FRes.ReadHeatNodeValue(ID, quint8(f))); };
  const QString &c = ColName;
  // Head less elevation for the supply or the return side, by the field passed in. Unlike the
  // water getter it converts no units.
  const auto press = [&](F f) {
    const QString elev = CellOf(Sem, "Elevation", ID);
    return elev.isEmpty() ? QString() : Fmt(val(f) - Strict(elev), Prec(DecDig, "sePressPrec"));
  };
  if (c == QLatin1String("ResInflow"))
    return Fmt(val(F::HN_Demand), Prec(DecDig, "seDemandPrec"));
  if (c == QLatin1String("ResHead"))
    return Fmt(val(F::HN_Head), Prec(DecDig, "sePressPrec"));
  if (c == QLatin1String("RResHead"))
    return Fmt(val(F::HN_RHead), Prec(DecDig, "sePressPrec"));
  if (c == QLatin1String("ResPress"))
    return press(F::HN_Head);
  if (c == QLatin1String("RResPress"))
    return press(F::HN_RHead);
  if (c == QLatin1String("ResTemp"))
    return Fmt(val(F::HN_Temp), Prec(DecDig, "seTempPrec"));
  if (c == QLatin1String("RResTemp"))
    return Fmt(val(F::HN_RTemp), Prec(DecDig, "seTempPrec"));
  if (c == QLatin1String("ResdT"))
    return Fmt(val(F::HN_Temp) - val(F::HN_RTemp), Prec(DecDig, "seTempPrec"));
  if (c == QLatin1String("ResPower")) {
    // In the unit the loads are typed in (the option EnergyUnit). The run
    // reports a consumer's heat in its own unit, but a station's power in
    // the model's unit already: converting that again would scale it by the
    // unit's factor.
    if (IsOf(Sem, {"Reservoir"}))
      return Fmt(val(F::HN_Power), Prec(DecDig, "seDemandPrec"));
    // The unit stands in the first row of the options. Without the table or a row, an empty unit
    // goes to HeatEnergyFactor.
    TMemTable *opt = ModelSem("Option");
    const QString unit = opt && opt->Count() > 0 ? CellOf(opt, "EnergyUnit", opt->GetKey(0)) : QString();
    return Fmt(val(F::HN_Power) / HeatEnergyFactor(unit), Prec(DecDig, "seDemandPrec"));
  }
  if (c == QLatin1String("ResIndoor")) {
    // The heat demand is looked up in the Junction table whichever table asks. Where it is missing
    // or 0, the indoor temperature stays blank.
    TMemTable *j = ModelSem("Junction");
    return j && Lenient(CellOf(j, "HeatReq", ID)) != 0 ? Fmt(val(F::HN_Indoor), 2) : QString();
  }
  // The return demand is shown with its sign turned: a recorded -5 reads as 5. The Recharge column
  // of the links takes its value from here too.
  if (c == QLatin1String("RResInflow"))
    return Fmt(-val(F::HN_RDemand), Prec(DecDig, "seDemandPrec"));
  // The record holds a fraction and the cell shows percent: 0.753 gives 75.3.
  if (c == QLatin1String("ResSett"))
    return Fmt(val(F::HN_RSett) * 100, 1);
  if (c == QLatin1String("ResHLoss"))
    return Fmt(val(F::HN_Head) - val(F::HN_RHead), 2);
  if (c == QLatin1String("ResFlow"))
    return Fmt(val(F::HN_Flow), 2);
  if (c == QLatin1String("DemFact"))
    return Fmt(val(F::HN_DemFact), 2);
  if (c == QLatin1String("FlowFact"))
    return Fmt(val(F::HN_FlowFact), 2);
  if (c == QLatin1String("X") || c == QLatin1String("Y"))
    return Model("Junction") && Model("Tank") && Model("Reservoir") ? Coord(Sem, c, ID) : QString();
  return QString();
}

QString TCalcGetters::GetHPipeCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig) {
  using F = TEnumHLinkFld;
  const auto val = [&](F f) { return double(FRes.ReadHeatLinkValue(ID, quint8(f))); };
  const QString &c = ColName;
  const int flowDec = Setting("seFlowPrec");
  // Without a decimals count the heat losses keep two decimals.
  const int lossDec = DecDig >= 0 ? DecDig : 2;
  if (c == QLatin1String("MasterF") || c == QLatin1String("MasterL")) {
    // All five link layers must exist, although the row belongs to one of them; otherwise the
    // reference stays blank.
    for (const char *n : {"Pipe", "Pump", "Valve", "Thermostat", "HChanger"})
      if (!Model(n))
        return QString();
    return MasterRef(c, Sem, ID);
  }
  if (c == QLatin1String("ResFlow"))
    return Fmt(val(F::HL_Flow), flowDec);
  if (c == QLatin1String("RResFlow"))
    return Fmt(val(F::HL_RFlow), flowDec);
  if (c == QLatin1String("ResSpeed") || c == QLatin1String("RResSpeed")) {
    const bool ret = c == QLatin1String("RResSpeed");
    QString d = CellOf(Sem, "Diameter", ID);
    // The return pipe may have its own diameter; when that cell is empty, the supply diameter
    // serves for both.
    if (ret && !CellOf(Sem, "RDiameter", ID).isEmpty())
      d = CellOf(Sem, "RDiameter", ID);
    return d.isEmpty() ? QString() : Fmt(Velocity(val(ret ? F::HL_RFlow : F::HL_Flow), Strict(d)), 2);
  }
  if (c == QLatin1String("ResHLoss") || c == QLatin1String("RResHLoss")) {
    VGLayer *pipes = Model("Pipe");
    // A flow that is not finite ends the work here, before the end nodes are asked for their
    // heads.
    if (!pipes || !std::isfinite(val(F::HL_Flow)) || !IsOf(Sem, {"Pipe", "Thermostat"}))
      return QString();
    const bool ret = c == QLatin1String("RResHLoss");
    const char *col = ret ? "RResHead" : "ResHead";
    QString h1, h2;
    if (!EndCell(pipes, ID, true, col, h1) || !EndCell(pipes, ID, false, col, h2) || h1.isEmpty() || h2.isEmpty())
      return QString();
    // Without a Length column the supply side gets 0 and stays blank, while the return side
    // reckons with a length of 1. A return length that is no number becomes NaN, passes the test
    // for 0 and ends as a blank in Fmt.
    const double len = !ret ? Lenient(CellOf(Sem, "Length", ID))
                            : (HasCol(Sem, "Length") ? Strict(CellOf(Sem, "Length", ID)) : 1.0);
    if (len == 0)
      return QString();
    // Return water runs from the last end to the first, so the difference is turned round to come
    // out positive in normal flow. Return heads of 48 and 50 over 400 m give 2 * 1000 / 400, shown
    // as 5.00. The sign is kept, unlike in the water getter.
    const double d = ret ? Strict(h2) - Strict(h1) : Lenient(h1) - Lenient(h2);
    return Fmt(d * 1000 / len, 2);
  }
  if (c == QLatin1String("ResTemp"))
    return Fmt(val(F::HL_Temp), Setting("seTempPrec"));
  if (c == QLatin1String("RResTemp"))
    return Fmt(val(F::HL_RTemp), Setting("seTempPrec"));
  if (c == QLatin1String("ResHeatLoss"))
    return Fmt(val(F::HL_HeatLoss), lossDec);
  if (c == QLatin1String("RResHeatLoss"))
    return Fmt(val(F::HL_RHeatLoss), lossDec);
  if (c == QLatin1String("ResPower"))
    return Fmt(val(F::HL_Power), 2);
  if (c == QLatin1String("ResEffic"))
    return Fmt(val(F::HL_Effic), 2);
  if (c == QLatin1String("Recharge")) {
    // The figure belongs to the node at the exchanger's last end, so the node getter is asked with
    // that node's table and ID, not the link's.
    VGLayer *hx = Model("HChanger");
    VGLayer *node = hx ? hx->MasterLLayer(ID) : nullptr;
    return node ? GetHJuncCalcData(node->Sem(), QStringLiteral("RResInflow"), hx->MasterLID(ID), -1) : QString();
  }
  if (c == QLatin1String("ResSett"))
    return Fmt(val(F::HL_Sett) * 100, DecDig >= 0 ? DecDig : 8);
  // A column that no branch knows shows this text, where the other result getters return a blank.
  return QStringLiteral("Code!");
}

// ---- sewage ----

QString TCalcGetters::GetSJuncCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig) {
  // Sewage fields are addressed by their bare position in the record, without an enum, so the
  // numbers below must stay in step with what ReadSewageNodeValue expects. Position 2 has no
  // column here.
  const auto val = [&](quint8 f) { return double(FRes.ReadSewageNodeValue(ID, f)); };
  const QString &c = ColName;
  if (c == QLatin1String("ResDepth"))
    return Fmt(val(0), Prec(DecDig, "sePressPrec"));
  if (c == QLatin1String("ResHead"))
    return Fmt(val(1), 2);
  if (c == QLatin1String("ResInflow"))
    return Fmt(val(3), 2);
  if (c == QLatin1String("ResFlow"))
    return Fmt(val(4), 2);
  if (c == QLatin1String("ResFlood"))
    return Fmt(val(5), 2);
  if (c == QLatin1String("X") || c == QLatin1String("Y"))
    return IsOf(Sem, {"Junction", "Tank", "Outfall"}) ? Coord(Sem, c, ID) : QString();
  return QString();
}

QString TCalcGetters::GetSPipeCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig) {
  // Rows of other tables get a blank for every column, the references to their ends included.
  if (!IsOf(Sem, {"Pipe", "Pump"}))
    return QString();
  const int d = DecDig < 0 ? 2 : DecDig;
  const auto val = [&](quint8 f) { return double(FRes.ReadSewageLinkValue(ID, f)); };
  const QString &c = ColName;
  if (c == QLatin1String("MasterF") || c == QLatin1String("MasterL"))
    return MasterRef(c, Sem, ID);
  if (c == QLatin1String("ResFlow"))
    return Fmt(val(0), Setting("seFlowPrec"));
  // The index in this table is the field's position in the record. Slot 0 is the flow, handled
  // above with its own precision, so the loop starts at 1 and does not touch the null. A new name
  // needs the loop's bound raised as well.
  static const char *const kFields[] = {nullptr, "ResDepth", "ResVelocity", "ResVolume", "ResCapacity"};
  for (quint8 f = 1; f < 5; ++f)
    if (c == QLatin1String(kFields[f]))
      return Fmt(val(f), d);
  if (c == QLatin1String("Slope")) {
    VGLayer *pipes = Model("Pipe");
    const double len = Lenient(CellOf(Sem, "Length", ID));
    QString e1, e2;
    if (!pipes || !(len > 0) || !EndCell(pipes, ID, true, "Elevation", e1) ||
        !EndCell(pipes, ID, false, "Elevation", e2) || e1.isEmpty() || e2.isEmpty())
      return QString();
    // The fall per thousand, with its sign: from 102 down to 100 over a length of 400 gives 5, and
    // a pipe rising towards its last end gives a negative figure.
    return Fmt((Lenient(e1) - Lenient(e2)) / len * 1000, d);
  }
  return QString();
}

// ---- names, labels and references ----

QString TCalcGetters::GetWJuncName(TMemTable *Sem, const QString &, qint64 ID, int) {
  const QString junction = CellOf(Sem, "Junction", ID);
  TMemTable *j = ModelSem("Junction");
  // The conditions below run from left to right: TryStrToInt64 fills id before IndexOf looks it
  // up.
  qint64 id = 0;
  // A junction deleted since the row named it has no name, where asking for
  // one would fail inside the repaint of the table or the map.
  if (junction.isEmpty() || !j || !HasCol(j, "Name") || !TryStrToInt64(junction, id) || j->IndexOf(id) < 0)
    return QString();
  return CellOf(j, "Name", id);
}

QString TCalcGetters::GetWPipeName(TMemTable *Sem, const QString &, qint64 ID, int) {
  // The number in the placeholder is the asking row's ID, not the pipe's.
  QString result = QStringLiteral("??? ") + QString::number(ID);
  const QString pipe = CellOf(Sem, "Pipe", ID);
  TMemTable *p = ModelSem("Pipe");
  qint64 id = 0;
  // A cell that is not a whole number names no pipe: the placeholder stays.
  // A pipe deleted since has no name (an empty one, as a pipe never named).
  if (!pipe.isEmpty() && p && HasCol(p, "Name") && TryStrToInt64(pipe, id))
    result = p->IndexOf(id) >= 0 ? CellOf(p, "Name", id) : QString();
  return result;
}

// A label of several lines: the row's name, then a line for each column listed in Field as
// "column=caption". An entry "ResHead=Head" adds "Head = " and the value. When the reference leads
// to no existing row, the name stands alone.
QString TCalcGetters::GetLabelData(TMemTable *Sem, const QString &, qint64 ID, int) {
  QString result = QStringLiteral("XXX");
  if (HasCol(Sem, "Name"))
    result = CellOf(Sem, "Name", ID);
  VGLayer *layer = nullptr;
  qint64 ref = 0;
  // DecodeObj fills layer and ref, so the tests that use them must follow it.
  if (!Render() || !HasCol(Sem, "Ref") || !HasCol(Sem, "Field") ||
      !Render()->DecodeObj(CellOf(Sem, "Ref", ID), layer, ref) || !layer || layer->Sem()->IndexOf(ref) < 0)
    return result;
  TMemTable *target = layer->Sem();
  for (const QString &line : CellOf(Sem, "Field", ID).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
    if (line.isEmpty())
      continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // An entry without an equals sign is all column name and gets an empty caption.
    const QString col = eq < 0 ? line : line.left(eq), caption = eq < 0 ? QString() : line.mid(eq + 1);
    const int c = target->ColID(col);
    QString value;
    if (c <= 0)
      value = QStringLiteral("поле не найдено");
    else if (value = target->Get(c, ref, -1); value.isEmpty())
      value = QStringLiteral("нет данных");
    result += QStringLiteral("\r\n") + caption + QStringLiteral(" = ") + value;
  }
  return result;
}

QString TCalcGetters::GetCalcValue(TMemTable *Sem, const QString &, qint64 ID, int DecDig) {
  VGLayer *layer = nullptr;
  qint64 ref = 0;
  if (!Render() || !HasCol(Sem, "Ref") || !HasCol(Sem, "Field") ||
      !Render()->DecodeObj(CellOf(Sem, "Ref", ID), layer, ref) || !layer)
    return QString();
  // The row's own cells name the table, row and column to read, and the caller's count of decimals
  // is passed on, so a calculated target is formatted as asked.
  const int c = layer->Sem()->ColID(CellOf(Sem, "Field", ID));
  if (c <= 0 || layer->Sem()->IndexOf(ref) < 0)
    return QString();
  return layer->Sem()->Get(c, ref, DecDig);
}

float TCalcGetters::PatternValueAt(TMemTable *Sem, qint64 ID, qint32 Time) {
  constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
  // The pair "\r\n" is tried first so that it counts as one break; taken as two, it would put an
  // empty step after every number.
  QStringList lines = CellOf(Sem, "Data", ID).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  // Empty lines at the end would lengthen the cycle, so they go. One in the middle keeps its place
  // and reads as NaN.
  while (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  TMemTable *opt = ModelSem("Option");
  if (lines.isEmpty() || !opt || opt->Count() == 0)
    return kNaNf;
  const qint64 row = opt->GetKey(0);
  qint32 start = 0, step = 0;
  // Both options must be whole numbers, and the step above 0, since it divides below.
  if (!TryStrToInt(CellOf(opt, "Pattern Start", row), start) || !TryStrToInt(CellOf(opt, "Pattern Timestep", row), step) ||
      step <= 0)
    return kNaNf;
  // The sum is made in 64 bits because two large 32-bit values could overflow.
  const qint64 i = ((qint64(Time) + start) / step) % lines.size();
  // In C++ a remainder takes the sign of the dividend, so a moment before the pattern's start
  // gives a negative index: -1 of 24 lines becomes 23, the last line.
  return float(Strict(lines[i < 0 ? i + lines.size() : i]));
}

void TCalcGetters::Publish(TPublishedMethods &M) {
  using namespace std::placeholders;
  // The callbacks keep a bare pointer to this object and do not prolong its life. Methods passed
  // here must share the getters' four parameters, which PatternValueAt does not.
  const auto bind = [this](auto Method) {
    return TMemTable::TGetVirtData(std::bind(Method, this, _1, _2, _3, _4));
  };
  M.GetWJuncCalcData = bind(&TCalcGetters::GetWJuncCalcData);
  M.GetWPipeCalcData = bind(&TCalcGetters::GetWPipeCalcData);
  M.GetHJuncCalcData = bind(&TCalcGetters::GetHJuncCalcData);
  M.GetHPipeCalcData = bind(&TCalcGetters::GetHPipeCalcData);
  M.GetSJuncCalcData = bind(&TCalcGetters::GetSJuncCalcData);
  M.GetSPipeCalcData = bind(&TCalcGetters::GetSPipeCalcData);
  M.GetWJuncName = bind(&TCalcGetters::GetWJuncName);
  M.GetWPipeName = bind(&TCalcGetters::GetWPipeName);
  M.GetLabelData = bind(&TCalcGetters::GetLabelData);
  M.GetCalcValue = bind(&TCalcGetters::GetCalcValue);
}
