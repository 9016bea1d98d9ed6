// Water engine binding: the snapshot record of the water results file.
//
// A record is little-endian: the step's Time and Step (32-bit signed), one
// THydNodeRec per node and one THydLinkRec per link, in engine order.

#include "calc/WaterEngineBinding.h"
#include "calc/WaterEngineBindingPrivate.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/StringList.h"

#include <QIODevice>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr qint64 kHeaderSize = 8;

// Takes the pointer by reference and moves it on, so successive calls lay the fields end to end;
// TakeFloat reads them back the same way.
void PutFloat(char *&P, float V) {
  qToLittleEndian(V, P);
  P += 4;
}

float TakeFloat(const char *&P) {
  const float v = qFromLittleEndian<float>(P);
  P += 4;
  return v;
}
} // namespace

// With 2 nodes and 3 links a record takes 8 + 32 + 96 = 136 bytes. Files depend on this layout,
// and the reader must have the same element counts as the writer.
qint64 TEpaEngine16::RecordSize() const {
  return kHeaderSize + qint64(sizeof(THydNodeRec)) * NodeCnt() + qint64(sizeof(THydLinkRec)) * LinkCnt();
}

// Builds the whole record in memory and writes it in one call. Pass Preserv to reuse the Powr and
// Effic that ReadHydraul loaded; after RunH those hold NaN, so a fresh step needs it false to ask
// the library.
void TEpaEngine16::HydraulToStream(QIODevice &Stream, const TStringList *FlowOverride, qint32 Time, qint32 Step,
                                   bool Preserv) {
  const int nodes = NodeCnt(), links = LinkCnt();
  std::vector<THydNodeRec> n(static_cast<std::size_t>(nodes));
  std::vector<THydLinkRec> l(static_cast<std::size_t>(links));
  using N = TEnumWNodeFld;
  using L = TEnumWLinkFld;
  for (int i = 0; i < nodes; ++i) {
    THydNodeRec &r = n[std::size_t(i)];
    r[N::WN_Demand] = float(GetD(i));
    r[N::WN_Head] = float(GetH(i));
    r[N::WN_Qual] = float(GetNQ(i));
    r[N::WN_DemFact] = i < int(NodeDemAdopt.size()) ? NodeDemAdopt[std::size_t(i)] : 1.0f;
  }
  for (int i = 0; i < links; ++i) {
    THydLinkRec &r = l[std::size_t(i)];
    r[L::WL_Flow] = float(GetF(i));
    r[L::WL_Stat] = float(GetSt(i));
    r[L::WL_Sett] = float(GetS(i));
    r[L::WL_Qual] = float(i < int(LinkQual.size()) ? LinkQual[std::size_t(i)] : std::nan(""));
    r[L::WL_SCADA_] = i < int(LinkSCADA.size()) ? LinkSCADA[std::size_t(i)] : kNaNf;
    r[L::WL_Stab] = kNaNf;
    r[L::WL_Power] = 0;
    r[L::WL_Effic] = 0;
    // Pumps follow the pipes in link order: with 10 pipes and 2 pumps, links 10 and 11 are pumps 0
    // and 1.
    const int p = i - PipeCnt();
    if (p >= 0 && p < PumpCnt()) {
      if (Preserv) {
        r[L::WL_Power] = float(Powr[std::size_t(i)]);
        r[L::WL_Effic] = float(Effic[std::size_t(i)]);
      } else {
        r[L::WL_Power] = float(GetPumpPower(p));
        r[L::WL_Effic] = float(GetPumpEffic(p));
      }
      // A positive item 6 is a 1-based node number, so 5 reads Press[4]; otherwise WL_Stab stays
      // NaN.
      const int v = GetPumpInt(p, 6);
      if (v > 0)
        r[L::WL_Stab] = float(GetP(v - 1));
    }
  }
  // Lines have the form name=flow: "P1=12.5" stores 12.5 for link P1. Lines without "=", with an
  // unknown name or with an unreadable number leave the computed flow, and the last of several
  // lines for one link wins. The Flow array is untouched, but ReadHydraul later gives the library
  // the overridden value.
  if (FlowOverride) {
    for (int k = 0; k < FlowOverride->Count(); ++k) {
      const QString line = FlowOverride->Get(k);
      const int eq = line.indexOf(QLatin1Char('='));
      if (eq < 0)
        continue;
      const int link = LinkIndex(line.left(eq));
      double v = 0;
      if (link >= 0 && link < links && TryStrToFloat(line.mid(eq + 1), v))
        l[std::size_t(link)][L::WL_Flow] = float(v);
    }
  }

  // Leaving the buffer uninitialized is fine because the header and the two loops fill exactly
  // RecordSize bytes.
  QByteArray buf(RecordSize(), Qt::Uninitialized);
  char *p = buf.data();
  qToLittleEndian<qint32>(Time, p);
  qToLittleEndian<qint32>(Step, p + 4);
  p += kHeaderSize;
  for (const THydNodeRec &r : n)
    for (float v : r.V)
      PutFloat(p, v);
  for (const THydLinkRec &r : l)
    for (float v : r.V)
      PutFloat(p, v);
  if (Stream.write(buf) != buf.size())
    throw ERvError(QStringLiteral("Ошибка записи файла расчета: ") + Stream.errorString());

  // The qualities now belong to the written record. Clearing them keeps the next record's first
  // quality pass from competing with this one's shares.
  NodeQual.assign(NodeQual.size(), std::nan(""));
  LinkQual.assign(LinkQual.size(), std::nan(""));
}

// Loads the arrays first and then pushes them into the library, so a quality pass can follow
// without a hydraulic run. Press is not part of the record and keeps its earlier contents.
bool TEpaEngine16::ReadHydraul(QIODevice &Stream, bool PreservQual) {
  const qint64 size = RecordSize();
  if (Stream.size() - Stream.pos() < size)
    return false;
  const QByteArray buf = Stream.read(size);
  if (buf.size() != size)
    return false;
  const char *p = buf.constData();
  const qint32 time = qFromLittleEndian<qint32>(p);
  const qint32 step = qFromLittleEndian<qint32>(p + 4);
  // This check comes before any array changes, so a zero-step record leaves the binding and the
  // library as they were.
  if (step == 0)
    return false;
  p += kHeaderSize;
  const int nodes = NodeCnt(), links = LinkCnt();
  Demand.resize(std::size_t(nodes)); Head.resize(std::size_t(nodes)); NodeQual.resize(std::size_t(nodes));
  for (int i = 0; i < nodes; ++i) {
    THydNodeRec r;
    for (float &v : r.V)
      v = TakeFloat(p);
    Demand[std::size_t(i)] = r[TEnumWNodeFld::WN_Demand];
    Head[std::size_t(i)] = r[TEnumWNodeFld::WN_Head];
    // With PreservQual the node qualities from the running pass survive the load.
    if (!PreservQual)
      NodeQual[std::size_t(i)] = r[TEnumWNodeFld::WN_Qual];
  }
  Flow.resize(std::size_t(links)); Sett.resize(std::size_t(links)); Powr.resize(std::size_t(links));
  Effic.resize(std::size_t(links)); LinkQual.resize(std::size_t(links)); Stat.resize(std::size_t(links));
  for (int i = 0; i < links; ++i) {
    THydLinkRec r;
    for (float &v : r.V)
      v = TakeFloat(p);
    const std::size_t k = std::size_t(i);
    Flow[k] = r[TEnumWLinkFld::WL_Flow];
    Sett[k] = r[TEnumWLinkFld::WL_Sett];
    Powr[k] = r[TEnumWLinkFld::WL_Power];
    Effic[k] = r[TEnumWLinkFld::WL_Effic];
    LinkQual[k] = r[TEnumWLinkFld::WL_Qual];
    // A state byte: anything outside 0..255 (NaN included) reads as closed.
    const qint32 st = RoundToInt32(r[TEnumWLinkFld::WL_Stat]);
    Stat[k] = st >= 0 && st <= 255 ? quint8(st) : 0;
  }
  // The flows are always pushed: a chemical pass needs this step's flows
  // even while it keeps its own qualities.
  Call(&TEntries::ENsethtime, time + step);
  // The hydraulic clock is set to the end of the step and the quality clock to its start: Time
  // 3600 and Step 1800 give 5400 and 3600, the span a quality pass has to cover.
  Call(&TEntries::ENsetqtime, time);
  Call(&TEntries::ENSetH, Head.data(), nodes);
  Call(&TEntries::ENSetD, Demand.data(), nodes);
  Call(&TEntries::ENSetQ, Flow.data(), links);
  Call(&TEntries::ENSetS, Stat.data(), links);
  Call(&TEntries::ENSetK, Sett.data(), links);
  // Runs after the flows are pushed. The record at time 0 sets the segments up; later ones call
  // reorientsegs instead, since starting over would lose what earlier steps built.
  if (time == 0)
    Call(&TEntries::initsegs);
  else
    Call(&TEntries::reorientsegs);
  return true;
}
