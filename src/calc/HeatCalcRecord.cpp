// THeatCalc::WriteResultRecords: one record of the heat results file per
// report step. Little-endian, 32-bit floats, no gaps: Time and Step as 32-bit
// integers, then 12 floats per node and 10 floats per link in table order.

#include "calc/HeatCalc.h"

#include "calc/HeatCalcSegments.h"
#include "calc/DataManager.h"
#include "core/Errors.h"

#include <QIODevice>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float CaloriesPerJoule = 0.2388458966275f;
constexpr int StatusItem = 1;  // engine link character: status code
constexpr int SettingItem = 0; // engine link value: setting

template <typename T> char *Put(char *At, T V) {
  qToLittleEndian(V, At);
  return At + sizeof(T);
}

void Write(QIODevice &Stream, const char *Data, qint64 Size) {
  if (Stream.write(Data, Size) != Size)
    throw ERvError(QStringLiteral("Ошибка записи результатов расчета"));
}

// The mean temperature of a pipe side's segments (NaN without them), and
// into PerMetre its heat loss per metre in watts over Dt, by which the
// segments cool; one pass over them.
float SideMeanAndLoss(THeatSegmentList *Part, float DiamMm, float Loss, float Wall, float Len, int Dt, float Tout,
                      float &PerMetre) {
  PerMetre = 0;
  if (!Part)
    return NaN;
  const bool cool = DiamMm != 0 && Len != 0 && Dt != 0;
  float q = 0;
  const float mean = HeatSegments::MeanTemperatureAndHeatLoss(*Part, cool, DiamMm * 0.001f,
                                                              Loss * CaloriesPerJoule * float(Dt), Wall, Tout, q);
  if (cool)
    PerMetre = q / float(Dt) / Len / CaloriesPerJoule;
  return mean;
}

} // namespace

qint64 THeatCalc::RecordSize() const {
  return 8 + qint64(sizeof(THeatNodeRec)) * qint64(AltNode.size() - 1) +
         qint64(sizeof(THeatLinkRec)) * qint64(AltLink.size() - 1);
}

THeatNodeRec THeatCalc::NodeRecord(THeatNode &N, int Time) {
  using F = TEnumHNodeFld;
  THeatNodeRec r;
  r[F::HN_Demand] = float(Engine->GetD(N.FEng));
  r[F::HN_Head] = float(Engine->GetH(N.FEng));
  r[F::HN_RHead] = float(Engine->GetH(N.REng));
  r[F::HN_Temp] = Time != 0 && N.FReady != N.FReq ? NaN : N.FTemp;
  r[F::HN_RTemp] = Time != 0 && N.RReady != N.RReq ? NaN : N.RTemp;
  r[F::HN_Power] = N.FPower;
  r[F::HN_Indoor] = N.FCurIndoor;
  r[F::HN_RDemand] = float(Engine->GetD(N.REng));
  r[F::HN_RSett] = N.Sett;
  r[F::HN_Flow] = N.MEng < 0 ? NaN : float(Engine->GetF(N.MEng));
  r[F::HN_DemFact] = DataManager && N.AdoptDemand >= 0 ? DataManager->GetDemFactor(N.AdoptDemand) : NaN;
  r[F::HN_FlowFact] = DataManager && N.AdoptFlow >= 0 ? DataManager->GetFlowFactor(N.AdoptFlow) : NaN;
  // The next regulation step sees the shunt's direct, unmixed temperature.
  if (N.L == ShntLayer)
    N.FTemp = N.FHeatReq;
  return r;
}

THeatLinkRec THeatCalc::LinkRecord(THeatLink &K, int Dt, float Tout) {
  using F = TEnumHLinkFld;
  THeatLinkRec r;
  const bool pump = K.L == PumpLayer, thermostat = K.L == ThstLayer;
  // Status and setting are the element's own, also on the return line,
  // where the supply link is a plain pipe that is always open.
  const int own = K.OwnEng();
  r[F::HL_Flow] = float(Engine->GetF(K.FEng));
  r[F::HL_RFlow] = -float(Engine->GetF(K.REng));
  r[F::HL_Stat] = own < 0 ? NaN : float(Engine->GetLinkChar(own, StatusItem));
  r[F::HL_Sett] = thermostat ? K.Sett : float(Engine->GetLinkFlt(own, SettingItem));
  const int pumpNo = own - Engine->PipeCnt();
  r[F::HL_Power] = pump ? float(Engine->GetPumpPower(pumpNo)) : 0;
  r[F::HL_Effic] = pump ? float(Engine->GetPumpEffic(pumpNo)) : 0;
  THeatSegmentList supply = Part(K.FPart), ret = Part(K.RPart);
  r[F::HL_Temp] = SideMeanAndLoss(K.FPart ? &supply : nullptr, K.FDiam, K.FHeatloss, K.FWall, K.FLen, Dt, Tout,
                                  r[F::HL_HeatLoss]);
  r[F::HL_RTemp] = SideMeanAndLoss(K.RPart ? &ret : nullptr, K.RDiam, K.RHeatloss, K.RWall, K.RLen, Dt, Tout,
                                   r[F::HL_RHeatLoss]);
  return r;
}

void THeatCalc::WriteResultRecords(QIODevice &Stream, int Time, int Dt, float Tout) {
  // The record goes out in pieces through a small buffer kept for the whole
  // run: the values stay in the cache until the write copies them.
  constexpr qsizetype Piece = 32 * 1024;
  FRecord.resize(Piece);
  char *const begin = FRecord.data();
  char *at = Put<qint32>(Put<qint32>(begin, Time), Dt);
  auto room = [&](size_t Bytes) {
    if (at + Bytes > begin + Piece) {
      Write(Stream, begin, at - begin);
      at = begin;
    }
  };
  for (size_t i = 1; i < AltNode.size(); ++i) {
    room(sizeof(THeatNodeRec));
    for (float v : NodeRecord(AltNode[i], Time).V)
      at = Put<float>(at, v);
  }
  // The links' segments lie in one array in link order, so this walk reads
  // them one after another.
  for (size_t i = 1; i < AltLink.size(); ++i) {
    room(sizeof(THeatLinkRec));
    for (float v : LinkRecord(AltLink[i], Dt, Tout).V)
      at = Put<float>(at, v);
  }
  Write(Stream, begin, at - begin);
}

void THeatCalc::CoolWithoutRecord(int Dt, float Tout) {
  // What writing a record does beside the values: the shunts show their
  // direct temperature to the next regulation step, and every pipe side
  // cools over the coming interval.
  for (size_t i = 1; i < AltNode.size(); ++i)
    if (THeatNode &N = AltNode[i]; N.L == ShntLayer)
      N.FTemp = N.FHeatReq;
  float perMetre = 0;
  for (size_t i = 1; i < AltLink.size(); ++i) {
    THeatLink &K = AltLink[i];
    if (K.FPart) {
      THeatSegmentList supply = Part(K.FPart);
      SideMeanAndLoss(&supply, K.FDiam, K.FHeatloss, K.FWall, K.FLen, Dt, Tout, perMetre);
    }
    if (K.RPart) {
      THeatSegmentList ret = Part(K.RPart);
      SideMeanAndLoss(&ret, K.RDiam, K.RHeatloss, K.RWall, K.RLen, Dt, Tout, perMetre);
    }
  }
}
