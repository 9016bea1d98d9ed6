// THeatCalc: the layers, the run's tables and the lookups all heat steps share.

#include "calc/HeatCalc.h"

#include "calc/HeatCalcPrivate.h"

#include "calc/DataManager.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace HeatPrivate;

namespace {

// Marks a value that is missing. StationTemperature and StationOutput test for it with std::isnan
// to move on to their next source, so a 0 here would be taken for a real temperature.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Answers a layer that is there or throws, so the constructor can use the result at once. A text
// in Missing replaces the standard message.
VGLayer *NeedLayer(TAlphaRender &Render, const QString &Name, const QString &Missing = QString()) {
  VGLayer *l = Render.GetLayer(Name);
  if (!l)
    throw ERvError(Missing.isEmpty() ? QStringLiteral("Слой не найден: ") + Name : Missing);
  return l;
}

} // namespace

// The first missing layer ends the construction with an exception. The row counts are read once
// here and fix the blocks of positions that GetNode and GetLink hand out. Curve lookups go through
// the clone in CurveSem, not through the layer's own table.
THeatCalc::THeatCalc(TAlphaRender &Render, double Moment, const QString &LibPath)
    : StartMoment(Moment), FRender(Render) {
  ThType = NeedLayer(Render, Full("Settings", "ThType"));
  ShntLayer = NeedLayer(Render, Full("Model", "Shunt"));
  SettLayer = NeedLayer(Render, Full("Model", "Option"));
  // Told here, on the user's thread, so the run never has to.
  TPatLayer = NeedLayer(Render, Full("Table", "TPattern"), QStringLiteral("Не найден список температурных графиков."));
  JuncLayer = NeedLayer(Render, Full("Model", "Junction"));
  ThstLayer = NeedLayer(Render, Full("Model", "Thermostat"));
  PumpLayer = NeedLayer(Render, Full("Model", "Pump"));
  HChgLayer = NeedLayer(Render, Full("Model", "HChanger"));
  ResrLayer = NeedLayer(Render, Full("Model", "Reservoir"));
  DPatLayer = NeedLayer(Render, Full("Table", "DPattern"));
  PipeLayer = NeedLayer(Render, Full("Model", "Pipe"));
  ValvLayer = NeedLayer(Render, Full("Model", "Valve"));
  TankLayer = NeedLayer(Render, Full("Model", "Tank"));
  DevLayer = NeedLayer(Render, Full("Model", "Device"));
  CurveSem = NeedLayer(Render, Full("Table", "TCurve"))->Sem()->Clone();
  ShntLayerCnt = ShntLayer->Sem()->Count();
  JuncLayerCnt = JuncLayer->Sem()->Count();
  ResrLayerCnt = ResrLayer->Sem()->Count();
  PipeLayerCnt = PipeLayer->Sem()->Count();
  PumpLayerCnt = PumpLayer->Sem()->Count();
  ValvLayerCnt = ValvLayer->Sem()->Count();
  TankLayerCnt = TankLayer->Sem()->Count();
  ThstLayerCnt = ThstLayer->Sem()->Count();
  HChgLayerCnt = HChgLayer->Sem()->Count();
  Engine = std::make_unique<TEpaEngine16>(true, LibPath);
}

THeatCalc::~THeatCalc() {
  // The thread must be over before the tables and the binding go.
  if (isRunning()) {
    // The request must be set before wait(), which blocks until the thread has ended.
    StopReq = true;
    wait();
  }
}

// ---- table positions ----

int THeatCalc::GetNode(const VGLayer *Layer, int Row) const {
  // Nodes count from 1 in blocks: junctions, reservoirs, tanks, shunts. 0 stays free for "no
  // node", and the sign is free to tell supply from return. With 10 junctions, 2 reservoirs and 1
  // tank, the first shunt (row 0) is node 14.
  if (Layer == JuncLayer)
    return Row + 1;
  if (Layer == ResrLayer)
    return JuncLayerCnt + 1 + Row;
  if (Layer == TankLayer)
    return JuncLayerCnt + ResrLayerCnt + 1 + Row;
  if (Layer == ShntLayer)
    return JuncLayerCnt + ResrLayerCnt + TankLayerCnt + 1 + Row;
  throw ERvError(QStringLiteral("Invalid layer in GetNode"));
}

// Links count from 1 too: pipes, pumps, valves, exchangers, thermostats. Pipes must stay first, as
// the thermal step takes every position above PipeLayerCnt for a link that is no pipe. With 100
// pipes and 3 pumps, the first valve is link 104.
int THeatCalc::GetLink(const VGLayer *Layer, int Row) const {
  if (Layer == PipeLayer)
    return Row + 1;
  if (Layer == PumpLayer)
    return PipeLayerCnt + 1 + Row;
  if (Layer == ValvLayer)
    return PipeLayerCnt + PumpLayerCnt + 1 + Row;
  if (Layer == HChgLayer)
    return PipeLayerCnt + PumpLayerCnt + ValvLayerCnt + 1 + Row;
  if (Layer == ThstLayer)
    return PipeLayerCnt + PumpLayerCnt + ValvLayerCnt + HChgLayerCnt + 1 + Row;
  throw ERvError(QStringLiteral("Invalid layer in GetLink"));
}

// Finds the row by ID and adds the offset of its block. The block order must stay that of GetNode,
// or the two would name different nodes.
int THeatCalc::GetAltNode(const VGLayer *Layer, qint64 ID) const {
  // The counts of the tables as they are now, not as they were at creation.
  const int j = JuncLayer->Sem()->Count(), r = ResrLayer->Sem()->Count(), t = TankLayer->Sem()->Count();
  // An empty junction table answers 0, "no node", without a search.
  if (Layer == JuncLayer)
    return j ? JuncLayer->Sem()->IndexOf(ID) + 1 : 0;
  if (Layer == ResrLayer)
    return j + 1 + ResrLayer->Sem()->IndexOf(ID);
  if (Layer == TankLayer)
    return j + r + 1 + TankLayer->Sem()->IndexOf(ID);
  if (Layer == ShntLayer)
    return j + r + t + 1 + ShntLayer->Sem()->IndexOf(ID);
  throw ERvError(QStringLiteral("Invalid layer in GetAltNode"));
}

// The counterpart of GetAltNode for links; its block order must match GetLink.
int THeatCalc::GetAltLink(const VGLayer *Layer, qint64 ID) const {
  const int p = PipeLayer->Sem()->Count(), u = PumpLayer->Sem()->Count(), v = ValvLayer->Sem()->Count(),
            h = HChgLayer->Sem()->Count();
  if (Layer == PipeLayer)
    return 1 + PipeLayer->Sem()->IndexOf(ID);
  if (Layer == PumpLayer)
    return p + 1 + PumpLayer->Sem()->IndexOf(ID);
  if (Layer == ValvLayer)
    return p + u + 1 + ValvLayer->Sem()->IndexOf(ID);
  if (Layer == HChgLayer)
    return p + u + v + 1 + HChgLayer->Sem()->IndexOf(ID);
  if (Layer == ThstLayer)
    return p + u + v + h + 1 + ThstLayer->Sem()->IndexOf(ID);
  throw ERvError(QStringLiteral("Invalid layer in GetAltLink"));
}

// ---- lookups ----

const std::vector<float> &THeatCalc::PatternNumbers(const QString &Pattern) const {
  // The pattern's whole text is the key, so nodes with equal text share one parsed list.
  if (const auto it = FPatterns.constFind(Pattern); it != FPatterns.constEnd())
    return *it;
  std::vector<float> v;
  for (const QString &line : Lines(Pattern))
    v.push_back(float(StrToFloat(line))); // raises on a line that is no number
  // Stored only after every line was read: a text that raises leaves no half-filled entry behind.
  return *FPatterns.insert(Pattern, std::move(v));
}

float THeatCalc::PatternValue(const QString &Pattern, int Time, bool Interpolate) const {
  const std::vector<float> &lines = PatternNumbers(Pattern);
  // This check and the next one guard the divisions below, by the number of values and by the
  // step.
  if (lines.empty())
    throw ERvError(QStringLiteral("График не содержит значений"));
  if (PatStep == 0)
    throw ERvError(QStringLiteral("Шаг графика равен нулю"));
  const qint64 n = qint64(lines.size());
  // Summed in 64 bits, so a late time plus the pattern start cannot overflow an int.
  const qint64 slot = (qint64(Time) + PatStart) / PatStep;
  // Wraps the slot round the pattern, also when it is negative: with 24 values, slot 25 gives 1,
  // and slot -1 gives -1 + 24 = 23.
  const size_t i = size_t(((slot % n) + n) % n);
  float v = lines[i];
  // The last value runs towards the first one. With PatStart 0, a step of 3600 and Time 5400, the
  // slot is 1 and the value lies halfway between items 1 and 2.
  if (Interpolate)
    v += (lines[(i + 1) % size_t(n)] - v) / float(PatStep) * float(Time % PatStep);
  return v;
}

const THeatCalc::TCurvePoints *THeatCalc::CurvePoints(const QString &CurveID) const {
  if (const auto it = FCurves.constFind(CurveID); it != FCurves.constEnd())
    return &*it;
  const qint64 id = StrToInt64(CurveID); // raises on an id that is no number
  // An unknown curve is not stored, so it is looked up again at the next call.
  if (!CurveSem || CurveSem->IndexOf(id) < 0)
    return nullptr;
  const QStringList xs = Lines(Cell(*CurveSem, "X", id)), ys = Lines(Cell(*CurveSem, "Y", id));
  TCurvePoints pts;
  // Columns of unequal length give an empty list, which is stored and makes CurveValue answer NaN.
  if (xs.size() == ys.size())
    for (qsizetype k = 0; k < xs.size(); ++k)
      pts.emplace_back(float(StrToFloat(xs[k])), float(StrToFloat(ys[k])));
  // CurveValue's search needs rising X. Points with the same X keep their table order, and the
  // first of them counts at exactly that X.
  std::stable_sort(pts.begin(), pts.end(), [](const auto &A, const auto &B) { return A.first < B.first; });
  return &*FCurves.insert(CurveID, std::move(pts));
}

// Linear between points, held below the first one, NaN above the last one. With (-20, 95) and (0,
// 60), X = -10 gives 60 - 1.75 * (-10) = 77.5, X = -30 gives 95 and X = 5 gives NaN.
float THeatCalc::CurveValue(const QString &CurveID, float X) const {
  if (CurveID.isEmpty())
    return NaN;
  const TCurvePoints *pts = CurvePoints(CurveID);
  if (!pts)
    return NaN;
  // Written as "not less", so an X that is itself NaN stops at the first point and gets its value.
  const auto it = std::find_if(pts->begin(), pts->end(), [X](const auto &P) { return !(P.first < X); });
  if (it == pts->end())
    return NaN;
  const size_t p = size_t(it - pts->begin());
  const auto &at = (*pts)[p];
  // The point before lies below X and this one above it, so the divisor cannot be 0, even with
  // repeated X values.
  if (at.first > X && p > 0) {
    const auto &before = (*pts)[p - 1];
    return at.second + (at.second - before.second) / (at.first - before.first) * (X - at.first);
  }
  return at.second;
}

// Differs from CurveValue only above the last point, where it answers that point's value.
// StationOutput calls it last, so a fixed station temperature goes before the held one.
float THeatCalc::CurveValueHeld(const QString &CurveID, float X) const {
  const float v = CurveValue(CurveID, X);
  if (!std::isnan(v) || CurveID.isEmpty())
    return v;
  const TCurvePoints *pts = CurvePoints(CurveID);
  // NaN also stands for an unknown or empty curve; those cases keep it.
  return pts && !pts->empty() && X > pts->back().first ? pts->back().second : v;
}

// Time is in seconds and StartMoment in days: 43200 adds half a day.
float THeatCalc::DeviceValue(int DevNo, int Time) const {
  if (!DataManager)
    return NaN;
  return float(DataManager->Interpolate(DevNo, StartMoment + Time / 86400.0));
}

QString THeatCalc::ObjectKey(const VGLayer *Layer, qint64 ID) { return TAlphaRender::EncodeObj(Layer, ID); }
