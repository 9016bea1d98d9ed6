// THeatCalc::HotInit: the run's node and link tables from the model and the
// opened engine, the measured-value bindings and the scheduled actions.

#include "calc/HeatCalc.h"

#include "calc/HeatCalcPrivate.h"
#include "calc/DataManager.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/IdList.h"
#include "map/MapModel.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace HeatPrivate;

namespace {

// Stands for a station's blank OutputTemp cell. A zero could not do so, because 0 is a temperature
// a station may really be set to.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Zero padding to eight digits and upper case make text order equal time order, which the sort of
// ActList relies on: 3600 becomes "00000E10" and sorts after 900, "00000384". A negative time
// wraps to a large unsigned value and sorts last.
QString DueName(int Seconds) {
  return QStringLiteral("%1").arg(quint32(Seconds), 8, 16, QLatin1Char('0')).toUpper();
}

// For cells that must hold a number: text that is none raises and ends HotInit, while NumDef falls
// back to its default.
float Num(const VGLayer *L, const char *Col, qint64 ID) { return float(StrToFloat(Cell(L, Col, ID))); }
float NumDef(const VGLayer *L, const char *Col, qint64 ID, double Def) {
  return float(StrToFloatDefault(Cell(L, Col, ID), Def));
}

// The field part of a device's "Field" cell: the text before its first "=".
QString FieldName(const QString &S) { return S.section(QLatin1Char('='), 0, 0); }

} // namespace

QString THeatCalc::Setting(const char *Name) const {
  TMemTable &sem = *SettLayer->Sem();
  return sem.Count() ? Cell(sem, Name, sem.GetKey(0)) : QString();
}

// HalfHeat is in hours here, like the consumer's own cell; BindNodes turns it into seconds.
THeatCalc::TNodeDefaults THeatCalc::NodeDefaults() const {
  auto def = [this](const char *Name, double Def) { return float(StrToFloatDefault(Setting(Name), Def)); };
  return {def("IndoorTemp", 23), def("NomAVG", 60), def("HalfHeat", 24), def("HeatMult", 1)};
}

// Builds one "object reference=field" line per device that is active in the run's time span, for
// MoveDevices to hand out. It reads DataManager, StartMoment and Engine, so HotInit sets the first
// two before the call. Without a data manager the list is empty and the run has no measured
// values.
std::vector<THeatCalc::TDevLine> THeatCalc::ListDevices() {
  std::vector<TDevLine> lines;
  if (!DataManager)
    return lines;
  // The engine gives seconds while moments count in days: a run of 43200 s ends at StartMoment +
  // 0.5.
  const double duration = Engine->GetIntVar(WE_VAR_DURATION) / 86400.0;
  const std::unique_ptr<TIntList> actual = DataManager->GetActualDevIDList(StartMoment, StartMoment + duration, true);
  TMemTable &devices = *DevLayer->Sem();
  for (int i = actual->Count() - 1; i >= 0; --i) {
    const int dev = int(actual->GetTag(i));
    // The tag is a row of the device table and is also kept as the device number; a tag outside
    // the table has no row to read.
    if (dev < 0 || dev >= devices.Count())
      continue;
    const qint64 id = devices.GetKey(dev);
    lines.push_back({Cell(devices, "Ref", id) + QLatin1Char('=') + FieldName(Cell(devices, "Field", id)), dev});
  }
  return lines;
}

// A line "key=field" of the object at position 7 becomes "7=field" in Target. Matched lines leave
// Devices, so each is bound once and later searches get shorter. HotInit calls this for pumps,
// valves, exchangers, thermostats, stations and shunts; lines on other objects stay in its local
// list and end with it.
void THeatCalc::MoveDevices(std::vector<TDevLine> &Devices, const VGLayer *Layer, qint64 ID, int Pos,
                            std::vector<TDevLine> &Target) {
  // The "=" belongs to the search key, so an object whose key is only the beginning of a longer
  // one does not take the other's lines.
  const QString key = ObjectKey(Layer, ID) + QLatin1Char('=');
  // Erasing already yields the next line, so the iterator advances only when nothing was removed.
  for (auto it = Devices.begin(); it != Devices.end();) {
    if (it->Name.startsWith(key)) {
      Target.push_back({QString::number(Pos) + QLatin1Char('=') + it->Name.mid(key.size()), it->DevNo});
      it = Devices.erase(it);
    } else {
      ++it;
    }
  }
}

// Fills the tables in a fixed order: options first, since they are the defaults of the rows, then
// links, link ends and nodes, and last the sorting of the collected lines. It may be called again,
// as every list it fills is emptied first. An exception from a cell leaves the tables partly
// filled, so the run must not start after one.
void THeatCalc::HotInit(TDataManager *DM, double AStartMoment) {
  // The run counts its report times by this step.
  if (Engine->Rstep() <= 0)
    throw ERvError(QStringLiteral("Шаг отчета равен нулю: расчет не может быть запущен"));
  StartMoment = AStartMoment;
  NodeDev.clear();
  LinkDev.clear();
  ActList.clear();
  DataManager = DM;
  // BindAdoption keeps a text that a device already has, so texts left from an earlier run would
  // survive with table positions that no longer fit.
  if (DataManager)
    DataManager->ClearAdoptation();
  std::vector<TDevLine> devices = ListDevices();

  auto setting = [this](const char *Name) { return Setting(Name); };
  auto settingDef = [&](const char *Name, double Def) { return float(StrToFloatDefault(setting(Name), Def)); };
  const float startTempDef = settingDef("StartTemp", 5);
  const float wallDef = settingDef("HeatWall", 1.1), lossDef = settingDef("HeatLoss", 2.2);
  DefIntDiam = settingDef("IntDiam", 35);
  PatStart = StrToInt(setting("Pattern Start"));
  PatStep = StrToInt(setting("Pattern Timestep"));
  StartTemp = float(StrToFloat(setting("StartTemp")));
  NominalTemp = float(StrToFloat(setting("NominalTemp")));
  const QString unit = setting("EnergyUnit");
  EUnit = HeatEnergyFactor(unit);
  const QString tempPatt = setting("TempPatt");
  // Weather holds the pattern's text itself, not its id, so later lookups need no layer.
  Weather = tempPatt.isEmpty() ? QString() : Cell(TPatLayer, "Data", StrToInt64(tempPatt));

  // Clearing before resizing gives every entry its field defaults again. The one extra entry is
  // position 0, which stays empty so that 0 can mean "no node" or "no link". Both tables get their
  // full size here, because the code below holds references into them that a later growth would
  // break.
  AltLink.clear();
  AltNode.clear();
  Segments.Clear();
  AltLink.resize(size_t(PipeLayerCnt + PumpLayerCnt + ValvLayerCnt + HChgLayerCnt + ThstLayerCnt + 1));
  AltNode.resize(size_t(JuncLayerCnt + ResrLayerCnt + TankLayerCnt + ShntLayerCnt + 1));

  auto bindLink = [&](THeatLink &K, VGLayer *L, qint64 ID, bool Rev) {
    K.L = L;
    K.ID = ID;
    K.IsOnRev = Rev;
    const QString id = QString::number(ID);
    // FEng is thus the supply side for every element: pump 12 on the return line gets FEng from
    // "R12" and REng from "F12".
    K.FEng = Engine->LinkIndex((Rev ? QStringLiteral("R") : QStringLiteral("F")) + id);
    K.REng = Engine->LinkIndex((Rev ? QStringLiteral("F") : QStringLiteral("R")) + id);
  };
  auto addActions = [&](qint64 ID, const char *Act, const char *ActTime, int Link) {
    const QStringList acts = Lines(Cell(PipeLayer, Act, ID)), times = Lines(Cell(PipeLayer, ActTime, ID));
    // Codes and times pair up line by line. With different line counts the pairing is unknown, so
    // none of this side's actions is scheduled.
    if (acts.size() != times.size() || acts.isEmpty())
      return;
    for (qsizetype k = 0; k < acts.size(); ++k)
      ActList.push_back({DueName(StrToInt(times[k])), acts[k], Link});
  };

  // Pipes.
  for (int r = 0; r < PipeLayerCnt; ++r) {
    const qint64 id = PipeLayer->Sem()->GetKey(r);
    THeatLink &k = AltLink[size_t(GetLink(PipeLayer, r))];
    bindLink(k, PipeLayer, id, false);
    k.FDiam = Num(PipeLayer, "Diameter", id);
    k.FLen = Num(PipeLayer, "Length", id);
    // Blank cells fall back in two stages, the supply side to the model option and the return side
    // to the supply value just read, so the F fields must be set before the R fields. With a blank
    // HeatWall and RHeatWall both sides get wallDef; with only RHeatWall blank the return side
    // takes the pipe's own HeatWall.
    k.FWall = NumDef(PipeLayer, "HeatWall", id, wallDef);
    k.FHeatloss = NumDef(PipeLayer, "HeatLoss", id, lossDef);
    k.RDiam = NumDef(PipeLayer, "RDiameter", id, k.FDiam);
    k.RLen = NumDef(PipeLayer, "RLength", id, k.FLen);
    k.RWall = NumDef(PipeLayer, "RHeatWall", id, k.FWall);
    k.RHeatloss = NumDef(PipeLayer, "RHeatLoss", id, k.FHeatloss);
    // The segments need the final lengths, so they come after them. A blank RStartTemp takes the
    // model's start temperature, not the supply side's StartTemp.
    k.FPart = Segments.Add(k.FLen, NumDef(PipeLayer, "StartTemp", id, startTempDef));
    k.RPart = Segments.Add(k.RLen, NumDef(PipeLayer, "RStartTemp", id, startTempDef));
    addActions(id, "FAct", "FActTime", k.FEng);
    addActions(id, "RAct", "RActTime", k.REng);
  }
  // Pumps, valves, heat exchangers and thermostats: one metre long.
  auto bindShort = [&](VGLayer *L, int Cnt, bool WithSegments, auto &&More) {
    for (int r = 0; r < Cnt; ++r) {
      const qint64 id = L->Sem()->GetKey(r);
      const int pos = GetLink(L, r);
      THeatLink &k = AltLink[size_t(pos)];
      // A pump or valve on the return line is "F"+id there, and "R"+id is
      // its plain pipe on the supply line.
      const bool rev = (L == PumpLayer || L == ValvLayer) && Cell(L, "IsOnRev", id) == QLatin1String("1");
      bindLink(k, L, id, rev);
      k.FLen = k.RLen = 1;
      // Exchangers and thermostats keep empty slots: they hold no water of their own, and MeanOf
      // gives 0 for them.
      if (WithSegments) {
        k.FPart = Segments.Add(1, NumDef(L, "StartTemp", id, startTempDef));
        k.RPart = Segments.Add(1, NumDef(L, "RStartTemp", id, startTempDef));
      }
      // Runs after the shared fields are set, so an element type can add to them or replace them.
      More(k, id);
      MoveDevices(devices, L, id, pos, LinkDev);
    }
  };
  auto none = [](THeatLink &, qint64) {};
  bindShort(PumpLayer, PumpLayerCnt, true, none);
  bindShort(ValvLayer, ValvLayerCnt, true, none);
  bindShort(HChgLayer, HChgLayerCnt, false, [&](THeatLink &K, qint64 ID) {
    K.HChgTempCurv = Cell(HChgLayer, "TempCurv", ID);
    K.HChgOutTemp = Num(HChgLayer, "OutputTemp", ID);
    K.HChgRevPress = Num(HChgLayer, "RevPress", ID);
  });
  bindShort(ThstLayer, ThstLayerCnt, false, [&](THeatLink &K, qint64 ID) {
    K.ThstTCurve = Cell(ThstLayer, "TempCurv", ID);
    K.FDiam = Num(ThstLayer, "Diameter", ID);
    K.ThstType = Cell(ThstLayer, "Type", ID);
    // The cell holds the key of a row in the type table; from here on ThstType is that row's code.
    if (!K.ThstType.isEmpty())
      K.ThstType = Cell(ThType, "Code", StrToInt64(K.ThstType));
  });
  // Link ends.
  for (size_t i = 1; i < AltLink.size(); ++i) {
    THeatLink &k = AltLink[i];
    VGLayer *s = k.L->MasterFLayer(k.ID), *d = k.L->MasterLLayer(k.ID);
    // An end stays 0 when the link has no object there or when that object is not in a node layer.
    k.SNode = s ? NodeOf(s, k.L->MasterFID(k.ID)) : 0;
    k.DNode = d ? NodeOf(d, k.L->MasterLID(k.ID)) : 0;
  }

  BindNodes(devices, NodeDefaults());

  auto byName = [](const TDevLine &A, const TDevLine &B) { return A.Name < B.Name; };
  // Names sort as text, so position 10 comes before position 2, and a search in these lists has to
  // compare text as well. The stable sort keeps lines with equal names in the order ListDevices
  // gave them.
  std::stable_sort(NodeDev.begin(), NodeDev.end(), byName);
  std::stable_sort(LinkDev.begin(), LinkDev.end(), byName);
  const QString weather = setting("Weather");
  WeatherDevNo = weather.isEmpty() || !DataManager ? QString()
                                                   : QString::number(DataManager->DevID(StrToInt64(weather)));
  // Actions due in the same second keep the order in which they were added: by pipe row, the
  // supply side before the return side, then by line in the cell.
  std::stable_sort(ActList.begin(), ActList.end(), [](const TAction &A, const TAction &B) { return A.Name < B.Name; });
}

// Callers pass whatever layer a link or device refers to; the check keeps link layers away from
// the node lookup and gives them the empty position 0.
int THeatCalc::NodeOf(const VGLayer *Layer, qint64 ID) const {
  if (Layer != JuncLayer && Layer != ResrLayer && Layer != TankLayer && Layer != ShntLayer)
    return 0;
  return GetAltNode(Layer, ID);
}

// Names the measured object by table position, with "L" for links and "N" for nodes, as both
// tables count from 1: a pipe at position 5 gives "L5=field". A reference that cannot be decoded
// gives an empty text.
QString THeatCalc::AdoptText(const QString &Ref, const QString &Field) const {
  VGLayer *layer = nullptr;
  qint64 id = 0;
  if (!FRender.DecodeObj(Ref, layer, id) || !layer)
    return QString();
  if (layer == PipeLayer || layer == PumpLayer || layer == ValvLayer || layer == HChgLayer)
    return QLatin1Char('L') + QString::number(GetAltLink(layer, id)) + QLatin1Char('=') + Field;
  return QLatin1Char('N') + QString::number(NodeOf(layer, id)) + QLatin1Char('=') + Field;
}

// Ties a consumer to the devices its demand and flow factors are adapted to. N.FEng must be bound
// before, as the demands are read through it. A blank cell or a missing data manager leaves the
// device at -1.
void THeatCalc::BindAdoption(THeatNode &N, qint64 ID) {
  auto bind = [&](const char *Col, int &Dev, bool Demand) {
    const QString cell = Cell(JuncLayer, Col, ID).trimmed();
    if (cell.isEmpty() || !DataManager)
      return;
    Dev = DataManager->DevID(StrToInt64(cell));
    if (Dev < 0)
      return;
    // Keeps the demands as they stand before any adaptation, so a factor can be applied to the
    // original values. The lower bound of 0 matters because a negative count would turn into a
    // huge size.
    if (Demand) {
      N.Demands.resize(size_t(std::max(0, Engine->DemandCnt(N.FEng))));
      for (size_t c = 0; c < N.Demands.size(); ++c)
        Engine->GetNodeDemand(N.FEng, int(c), N.Demands[c].BaseDDM, N.Demands[c].BaseHDM);
    }
    // Several consumers may name the same device; the first one sets its text and the others share
    // it.
    if (!(Demand ? DataManager->GetDemAdopt(Dev) : DataManager->GetFlowAdopt(Dev)).isEmpty())
      return;
    TMemTable &devices = *DevLayer->Sem();
    const qint64 devID = devices.GetKey(Dev);
    const QString text = AdoptText(Cell(devices, "Ref", devID), FieldName(Cell(devices, "Field", devID)));
    if (Demand)
      DataManager->SetDemAdopt(Dev, text);
    else
      DataManager->SetFlowAdopt(Dev, text);
  };
  bind("AutoDemand", N.AdoptDemand, true);
  bind("AutoFlow", N.AdoptFlow, false);
}

// Fills the node table layer by layer, then makes one pass over all nodes for the links found
// through their ids, and finally sets the thermostat openings in AltLink, which HotInit has
// already sized.
void THeatCalc::BindNodes(std::vector<TDevLine> &Devices, const TNodeDefaults &Def) {
  auto bindNode = [&](THeatNode &N, VGLayer *L, qint64 ID) {
    N.L = L;
    N.ID = ID;
    N.FEng = Engine->NodeIndex(QLatin1Char('F') + QString::number(ID));
    N.REng = Engine->NodeIndex(QLatin1Char('R') + QString::number(ID));
  };
  QHash<qint64, QString> demandPatterns;
  for (int r = 0; r < JuncLayerCnt; ++r) {
    const qint64 id = JuncLayer->Sem()->GetKey(r);
    THeatNode &n = AltNode[size_t(GetNode(JuncLayer, r))];
    bindNode(n, JuncLayer, id);
    // Both multipliers act on the typed load before the unit conversion: 1 * 2 * 100 with a unit
    // factor of 1 / 3.6 gives about 55.6.
    n.FHeatReq = float(Def.HeatMult * NumDef(JuncLayer, "HeatMult", id, 1) * NumDef(JuncLayer, "HeatReq", id, 0) * EUnit);
    n.FIndoor = NumDef(JuncLayer, "IndoorTemp", id, Def.Indoor);
    // The building starts at its target temperature, so its inertia has a defined value to move
    // from in the first step.
    n.FCurIndoor = n.FIndoor;
    n.FNomAVG = NumDef(JuncLayer, "NomAVG", id, Def.NomAVG);
    n.JuncGVS = NumDef(JuncLayer, "HotWater", id, 0);
    n.HotWaterGVS = float(n.JuncGVS * EUnit);
    n.FHalfHeat = RoundToInt32(double(NumDef(JuncLayer, "HalfHeat", id, Def.HalfHeat)) * 3600);
    double reg = 0;
    QString regText = Cell(JuncLayer, "Regulator", id);
    // A decimal comma is accepted, so "0,5" counts as regulated; blank or other text that is no
    // number leaves the consumer unregulated.
    n.Regulator = TryStrToFloat(regText.replace(QLatin1Char(','), QLatin1Char('.')), reg) && reg != 0;
    // Typed in percent, kept as a share: a blank cell gives 50 / 100 = 0.5, half open.
    n.Sett = NumDef(JuncLayer, "StartSet", id, 50) / 100;
    n.JncTempCurv = Cell(JuncLayer, "TempCurv", id);
    n.JncIntDiam = NumDef(JuncLayer, "IntDiam", id, DefIntDiam);
    const QString pat = Cell(JuncLayer, "Pattern", id);
    if (!pat.isEmpty()) {
      // Consumers of one pattern share one copy of its text, so every step
      // tells them apart by the data pointer instead of comparing the texts.
      const qint64 patID = StrToInt64(pat);
      auto known = demandPatterns.constFind(patID);
      if (known == demandPatterns.cend())
        known = demandPatterns.insert(patID, Cell(DPatLayer, "Data", patID));
      n.JuncDemPat = *known;
    } else {
      n.JuncDemPat.clear();
    }
    BindAdoption(n, id);
  }
  for (int r = 0; r < ResrLayerCnt; ++r) {
    const qint64 id = ResrLayer->Sem()->GetKey(r);
    const int pos = GetNode(ResrLayer, r);
    THeatNode &n = AltNode[size_t(pos)];
    bindNode(n, ResrLayer, id);
    n.ResrTempCurv = Cell(ResrLayer, "TempCurv", id);
    const QString out = Cell(ResrLayer, "OutputTemp", id);
    n.ResrOutTemp = out.isEmpty() ? NaN : float(StrToFloat(out));
    n.ResrMaxPower = Num(ResrLayer, "MaxPower", id);
    n.ResrRevPress = NumDef(ResrLayer, "RevPress", id, 0);
    const QString pat = Cell(ResrLayer, "TempPatt", id);
    n.ResrTempPat = pat.isEmpty() ? QString() : Cell(TPatLayer, "Data", StrToInt64(pat));
    MoveDevices(Devices, ResrLayer, id, pos, NodeDev);
  }
  for (int r = 0; r < TankLayerCnt; ++r)
    bindNode(AltNode[size_t(GetNode(TankLayer, r))], TankLayer, TankLayer->Sem()->GetKey(r));
  for (int r = 0; r < ShntLayerCnt; ++r) {
    const qint64 id = ShntLayer->Sem()->GetKey(r);
    const int pos = GetNode(ShntLayer, r);
    THeatNode &n = AltNode[size_t(pos)];
    bindNode(n, ShntLayer, id);
    n.ShntStartSett = NumDef(ShntLayer, "StartSet", id, 0);
    n.ShntFixMix = Cell(ShntLayer, "FixMix", id);
    n.ShntTemp = Num(ShntLayer, "OutputTemp", id);
    MoveDevices(Devices, ShntLayer, id, pos, NodeDev);
  }
  for (size_t i = 1; i < AltNode.size(); ++i) {
    THeatNode &n = AltNode[i];
    n.MEng = Engine->LinkIndex(QLatin1Char('M') + QString::number(n.ID));
    n.SlaveLink = 0;
    TIntList slaves;
    // Only a node with exactly one dependent object gets a SlaveLink; with several the choice
    // would be arbitrary, so it stays 0.
    if (n.L->GetSlaveList(n.ID, &slaves, nullptr) == 1) {
      auto *layer = dynamic_cast<VGLayer *>(slaves.GetObj(0));
      const qint64 sid = slaves.GetKey(0);
      const bool isLink = layer == PipeLayer || layer == PumpLayer || layer == ValvLayer || layer == HChgLayer ||
                          layer == ThstLayer;
      // GetLink takes a row, not an id, and a negative index means that the id has no row in its
      // layer.
      if (isLink && layer->Sem()->IndexOf(sid) >= 0)
        n.SlaveLink = GetLink(layer, layer->Sem()->IndexOf(sid));
    }
  }
  // The column may be absent from a model; the openings then keep their initial 0.
  if (HasCol(ThstLayer, "Setting"))
    for (int r = 0; r < ThstLayerCnt; ++r) {
      const qint64 id = ThstLayer->Sem()->GetKey(r);
      // Percent to a share, held within 0..1: 150 gives 1.
      AltLink[size_t(GetLink(ThstLayer, r))].Sett = std::clamp(NumDef(ThstLayer, "Setting", id, 1) / 100, 0.0f, 1.0f);
    }
}

// A load of 36 typed under code "0" becomes 10 internally, and reporting divides by the same
// factor to get 36 back. An empty or unknown code gives 1, so values pass unchanged and the factor
// is never 0.
double HeatEnergyFactor(const QString &Code) {
  const QString c = Code.trimmed();
  return c == QLatin1String("0") ? 1 / 3.6 : c == QLatin1String("1") ? 1 / 4.1868 : 1.0;
}
