// THeatCalc::Execute: the heat run's thread body. Before every hydraulic step
// the measured values, the regulation and the scheduled actions go into the
// engine; after it the thermal step computes the temperatures of the next
// interval, and at a report time records the state first.

#include "calc/HeatCalc.h"

#include "calc/DataManager.h"
#include "core/Errors.h"
#include "core/DateTimeFormat.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr int LastUsableCode = 100; // engine codes above it end the run
constexpr int ValveSettingCode = 12; // engine link value: valve setting
constexpr float FactorStep = 0.1f;   // adaptation: factor change per step
constexpr double CloseEnough = 0.01; // adaptation: relative difference left alone

// A demand- or flow-adaptation text "L<link>=<field>": the link table
// position when the text names a link and the field Field, else 0.
int AdoptedLink(const QString &Text, const char *Field, int Links) {
  const int eq = int(Text.indexOf(QLatin1Char('=')));
  if (eq < 1 || Text.startsWith(QLatin1Char('N')) || Text.mid(eq + 1) != QLatin1String(Field))
    return 0;
  bool ok = false;
  const int i = Text.mid(1, eq - 1).toInt(&ok);
  return ok && i > 0 && i < Links ? i : 0;
}

} // namespace

void THeatCalc::Execute() {
  // The data manager belongs to the main window again once the run ends,
  // on every path.
  struct TRelease {
    THeatCalc &Run;
    ~TRelease() { Run.DataManager = nullptr; }
  } release{*this};
  if (!FileStream)
    throw ERvError(QStringLiteral("Нет файла расчета"));
  TEpaEngine16 &e = *Engine;
  HydStep = e.Hstep();
  ReportStep = e.Rstep();
  if (ReportStep <= 0)
    throw ERvError(QStringLiteral("Шаг отчета равен нулю: расчет остановлен"));
  Code = 0;
  int time = 0, tstep = 0, code = 0;
  // The shunts regulate by the volume the last thermal step carried, over
  // that step's length.
  int lastStep = HydStep;
  do {
    UpdateActiveDev(time);
    Minutes = SecondsToTimeText(time, false);
    RegulationStep(lastStep, time);
    ApplyScheduledActions(time);
    e.demands();
    e.controls();
    code = e.RunH(false);
    tstep = 0;
    if (code <= LastUsableCode)
      code = e.NextH(tstep);
    if (time % ReportStep == 0) {
      ThermalStep(*FileStream, time, tstep != 0 ? tstep : 1);
      ReportRecord(*FileStream);
      if (StopReq)
        return;
    } else if (tstep != 0) {
      // A report step may hold several hydraulic steps: the water moves
      // through each of them with its flows, not only through the first.
      CarryStep(time, tstep);
    }
    lastStep = tstep;
    time += tstep;
  } while (tstep != 0 && code <= LastUsableCode);
  Failed = code > LastUsableCode;
}

void THeatCalc::ApplyScheduledActions(int Time) {
  auto due = ActList.begin();
  for (; due != ActList.end(); ++due) {
    bool ok = false;
    const qint64 at = due->Name.toLongLong(&ok, 16);
    if (ok && at > Time)
      break;
    if (due->Link < 0)
      continue;
    if (due->Code == QLatin1String("3"))
      Engine->CloseLink(due->Link);
    else if (due->Code == QLatin1String("2"))
      Engine->OpenLink(due->Link);
  }
  ActList.erase(ActList.begin(), due);
}

int THeatCalc::BoundDevice(const std::vector<TDevLine> &Lines, int Pos, const char *Field) {
  const QString name = QString::number(Pos) + QLatin1Char('=') + QLatin1String(Field);
  const auto it = std::lower_bound(Lines.begin(), Lines.end(), name,
                                   [](const TDevLine &L, const QString &N) { return L.Name < N; });
  return it != Lines.end() && it->Name == name ? it->DevNo : -1;
}

float THeatCalc::BoundValue(const std::vector<TDevLine> &Lines, int Pos, const char *Field, int Time) const {
  const int dev = BoundDevice(Lines, Pos, Field);
  return dev < 0 ? NaN : DeviceValue(dev, Time);
}

void THeatCalc::UpdateActiveDev(int Htime) {
  TEpaEngine16 &e = *Engine;
  e.ClearSCADA();
  // A missing measurement (NaN) never reaches the engine.
  auto apply = [&](const std::vector<TDevLine> &Lines, int Pos, const char *Field, auto &&Use) {
    const float v = BoundValue(Lines, Pos, Field, Htime);
    if (!std::isnan(v))
      Use(v);
  };
  for (int r = 0; r < PumpLayerCnt; ++r) {
    const int k = GetLink(PumpLayer, r);
    const THeatLink &K = AltLink[size_t(k)];
    apply(LinkDev, k, "StabPress", [&](float V) { e.SetPumpPress(K.OwnEng(), V); });
  }
  for (int r = 0; r < ResrLayerCnt; ++r) {
    const int n = GetNode(ResrLayer, r);
    THeatNode &N = AltNode[size_t(n)];
    apply(NodeDev, n, "RevPress", [&](float V) { e.SetTank(N.FEng, V - N.ResrRevPress); });
  }
  for (int r = 0; r < ShntLayerCnt; ++r) {
    const int n = GetNode(ShntLayer, r);
    apply(NodeDev, n, "OutputTemp", [&](float V) { AltNode[size_t(n)].ShntTemp = V; });
  }
  for (int r = 0; r < HChgLayerCnt; ++r) {
    const int k = GetLink(HChgLayer, r);
    THeatLink &K = AltLink[size_t(k)];
    apply(LinkDev, k, "OutputTemp", [&](float V) { K.HChgOutTemp = V; });
    apply(LinkDev, k, "RevPress", [&](float V) {
      if (K.DNode)
        e.SetTank(AltNode[size_t(K.DNode)].REng, V - K.HChgRevPress);
    });
  }
  for (int r = 0; r < ValvLayerCnt; ++r) {
    const int k = GetLink(ValvLayer, r);
    apply(LinkDev, k, "Setting", [&](float V) { e.SetLinkValue(AltLink[size_t(k)].OwnEng(), ValveSettingCode, V); });
  }
  if (Htime != 0 && DataManager)
    AdaptToMeasurements(Htime);
}

void THeatCalc::AdaptToMeasurements(int Time) {
  TDataManager &dm = *DataManager;
  const int links = int(AltLink.size());
  std::vector<char> demFlag(size_t(dm.Count()), 0), flowFlag(size_t(dm.Count()), 0);
  bool any = false;
  // Moves a factor by one step towards the measurement; false when the
  // computed value is close enough or there is nothing to compare. A
  // measured 0 gives no relative difference to judge by.
  auto adapt = [&](double Measured, double Computed, float Factor, auto &&Set) {
    if (std::isnan(Measured) || std::isnan(Computed) || Measured == 0 ||
        std::fabs(Measured - Computed) / Measured < CloseEnough)
      return false;
    Set(Measured > Computed ? Factor + FactorStep : Factor - FactorStep);
    return true;
  };
  for (int p = 0; p < dm.Count(); ++p) {
    const QString dem = dm.GetDemAdopt(p);
    if (!dem.isEmpty()) {
      if (!dem.contains(QLatin1Char('=')))
        continue;
      const int i = AdoptedLink(dem, "ResFlow", links);
      if (!i)
        continue;
      const double computed = Engine->GetF(AltLink[size_t(i)].FEng) - Engine->GetF(AltLink[size_t(i)].REng);
      if (std::isnan(computed))
        continue;
      const double v = DeviceValue(p, Time);
      if (!adapt(v, computed, dm.GetDemFactor(p), [&](float F) { dm.SetDemFactor(p, F); }))
        continue;
      demFlag[size_t(p)] = 1;
      any = true;
    }
    const int i = AdoptedLink(dm.GetFlowAdopt(p), "RResFlow", links);
    if (!i)
      continue;
    const double computed = Engine->GetF(AltLink[size_t(i)].REng);
    if (adapt(-double(DeviceValue(p, Time)), computed, dm.GetFlowFactor(p), [&](float F) { dm.SetFlowFactor(p, F); })) {
      flowFlag[size_t(p)] = 1;
      any = true;
    }
  }
  if (!any)
    return;
  auto flagged = [](const std::vector<char> &Flags, int Dev) {
    return Dev >= 0 && Dev < int(Flags.size()) && Flags[size_t(Dev)];
  };
  for (size_t n = 1; n < AltNode.size(); ++n) {
    const THeatNode &N = AltNode[n];
    if (flagged(demFlag, N.AdoptDemand)) {
      const float f = dm.GetDemFactor(N.AdoptDemand);
      for (size_t c = 0; c < N.Demands.size(); ++c)
        Engine->SetNodeDemand(N.FEng, int(c), N.Demands[c].BaseDDM * f, N.Demands[c].BaseHDM * f);
    }
    if (flagged(flowFlag, N.AdoptFlow) && N.MEng >= 0)
      Engine->SetLinkDiam(N.MEng, N.JncIntDiam * dm.GetFlowFactor(N.AdoptFlow));
  }
}
