// THeatCalc::WriteResultRecords: one record of the heat results file per
// report step. Little-endian, 32-bit floats, no gaps: Time and Step as 32-bit
// integers, then 12 floats per node and 10 floats per link in table order.

#include "calc/HeatCalc.h"

#include "calc/HeatCalcSegments.h"
#include "calc/OXU_DataManager.h"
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

// A block of N records of Fields 32-bit values each, filled in place.
QByteArray Block(size_t N, size_t Fields) { return QByteArray(qsizetype(N * Fields * 4), Qt::Uninitialized); }
template <typename T> char *Put(char *At, T V) {
  qToLittleEndian(V, At);
  return At + sizeof(T);
}

void Write(QIODevice &Stream, const QByteArray &B) {
  if (Stream.write(B) != B.size())
    throw ERvError(QStringLiteral("Ошибка записи результатов расчета"));
}

// Heat loss per metre in watts over Dt; cools the segments by it.
float LossPerMetre(TFloatList *Part, float DiamMm, float Loss, float Wall, float Len, int Dt, float Tout) {
  if (!Part || DiamMm == 0 || Len == 0 || Dt == 0)
    return 0;
  const float q = HeatSegments::SegmentHeatLoss(*Part, DiamMm * 0.001f, Loss * CaloriesPerJoule * float(Dt), Wall, Tout);
  return q / float(Dt) / Len / CaloriesPerJoule;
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
  r[F::HL_Flow] = float(Engine->GetF(K.FEng));
  r[F::HL_RFlow] = -float(Engine->GetF(K.REng));
  r[F::HL_Stat] = K.FEng < 0 ? NaN : float(Engine->GetLinkChar(K.FEng, StatusItem));
  r[F::HL_Sett] = thermostat ? K.Sett : float(Engine->GetLinkFlt(pump && K.IsOnRev ? K.REng : K.FEng, SettingItem));
  // A pump's own engine link is always "F"+id.
  const int pumpNo = (K.IsOnRev ? K.REng : K.FEng) - Engine->PipeCnt();
  r[F::HL_Power] = pump ? float(Engine->GetPumpPower(pumpNo)) : 0;
  r[F::HL_Effic] = pump ? float(Engine->GetPumpEffic(pumpNo)) : 0;
  r[F::HL_Temp] = K.FPart ? HeatSegments::MeanSegmentTemperature(K.FPart.get()) : NaN;
  r[F::HL_RTemp] = K.RPart ? HeatSegments::MeanSegmentTemperature(K.RPart.get()) : NaN;
  r[F::HL_HeatLoss] = LossPerMetre(K.FPart.get(), K.FDiam, K.FHeatloss, K.FWall, K.FLen, Dt, Tout);
  r[F::HL_RHeatLoss] = LossPerMetre(K.RPart.get(), K.RDiam, K.RHeatloss, K.RWall, K.RLen, Dt, Tout);
  return r;
}

void THeatCalc::WriteResultRecords(QIODevice &Stream, int Time, int Dt, float Tout) {
  QByteArray head = Block(1, 2), nodes = Block(AltNode.size() - 1, 12), links = Block(AltLink.size() - 1, 10);
  Put<qint32>(Put<qint32>(head.data(), Time), Dt);
  char *at = nodes.data();
  for (size_t i = 1; i < AltNode.size(); ++i)
    for (float v : NodeRecord(AltNode[i], Time).V)
      at = Put<float>(at, v);
  at = links.data();
  for (size_t i = 1; i < AltLink.size(); ++i)
    for (float v : LinkRecord(AltLink[i], Dt, Tout).V)
      at = Put<float>(at, v);
  Write(Stream, head);
  Write(Stream, nodes);
  Write(Stream, links);
}
