/*
 * Writes, reopens and samples the binary result files of water, heat and sewage runs. A file is a
 * header (program version, calculation moment, report step, counts, id maps) followed by time
 * records of equal size, each a short lead, the node slots and the link slots. Reading a header
 * fills the shared context with the maps and the start of the records; the value readers then find
 * an object's slot from its place in those maps. So a header must be read before any value, and
 * each reader must take the fields in the order its writer put them.
 */
#include "app/ResultsFiles.h"

#include "app/CalcMoments.h"
#include "app/CalcOptions.h"
#include "app/MainContext.h"
#include "core/DateTimeFormat.h"
#include "core/TempFolder.h"
#include "core/Errors.h"
#include "core/ProgramFile.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
// Bytes per slot, made of 4-byte floats: 4 values for a water node, 8 for a water link, 12 for a
// heat node, 10 for a heat link.
constexpr qint64 kWaterNode = 16, kWaterLink = 32, kHeatNode = 48, kHeatLink = 40;
// Bytes of a record before its first node slot.
constexpr qint64 kLead = 8, kSewageLead = 12;
// Larger records are read value by value.
constexpr qint64 kMaxCachedRecord = 64 * 1024 * 1024;

// A header is refused unless these layers exist. Heat runs use the same list; their Shunt,
// HChanger and Thermostat layers may be absent, since AddRows skips a missing layer.
const QStringList kWaterLayers = {"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve"};
const QStringList kSewageLayers = {"Junction", "Pipe", "Tank", "Outfall"};

QString Model(const QString &Name) { return QStringLiteral("Model") + QChar(0x08) + Name; }

// Stores V little-endian whatever the host. Callers name T explicitly because it fixes the width
// in the file; a short write throws.
template <class T> void Put(QIODevice &S, T V) {
  char b[sizeof(T)];
  qToLittleEndian(V, b);
  if (S.write(b, sizeof(T)) != qint64(sizeof(T)))
    throw ERvError(QStringLiteral("Ошибка записи файла расчета"));
}

// Counterpart of Put: T must be the type the field was written with. A file that ends early
// throws, which the header readers turn into false.
template <class T> T Take(QIODevice &S) {
  char b[sizeof(T)];
  if (S.read(b, sizeof(T)) != qint64(sizeof(T)))
    throw ERvError(QStringLiteral("Ошибка чтения файла расчета"));
  return qFromLittleEndian<T>(b);
}

TMemTable *SemOf(TAlphaRender *R, const QString &Name) {
  VGLayer *l = R ? R->GetLayer(Model(Name)) : nullptr;
  return l ? l->Sem() : nullptr;
}

int Rows(TAlphaRender *R, const char *Name) {
  TMemTable *s = SemOf(R, QString::fromLatin1(Name));
  return s ? s->Count() : 0;
}

// The rows of each layer in order, each with the engine index of Prefix + id.
void AddRows(TIntList &Map, TAlphaRender *R, const QStringList &Layers, const QString &Prefix,
             const std::function<int(const QString &)> &Index) {
  // The order of layers and rows decides the slots: with 3 junctions listed first, the first
  // reservoir gets place 3. The engine index is only the entry's tag, -1 without a lookup.
  for (const QString &name : Layers) {
    TMemTable *s = SemOf(R, name);
    if (!s)
      continue;
    for (int i = 0; i < s->Count(); ++i) {
      const qint64 id = s->GetKey(i);
      Map.Add(id, Index ? Index(Prefix + QString::number(id)) : -1);
    }
  }
}

// Fills up with id 0 and tag -1 for engine elements that have no table row, so the record size
// counts them too: 10 rows against 12 engine nodes add two fillers. A map already long enough
// stays as it is.
void Pad(TIntList &Map, int Count) {
  while (Map.Count() < Count)
    Map.Add(0, -1);
}

// Writes the maps one after another through one scratch list.
template <class F> void WriteMaps(QIODevice &S, int Maps, F &&Build) {
  TIntList map;
  map.SetKeyHashed(true);
  for (int m = 0; m < Maps; ++m) {
    Build(m, map);
    map.SaveToStream(S);
    // Without this the next map would begin with the entries of the last one and its places would
    // shift.
    map.Clear();
  }
}
} // namespace

// The counts are copied now, but the two lookups keep a reference, so Engine must outlive the
// result and must already hold its network.
TEngineNames TEngineNames::Of(TEpaEngine16 &Engine) {
  TEngineNames n;
  n.JuncCnt = Engine.JuncCnt();
  n.TankCnt = Engine.TankCnt();
  n.NodeCnt = Engine.NodeCnt();
  n.PipeCnt = Engine.PipeCnt();
  n.LinkCnt = Engine.LinkCnt();
  n.NodeIndex = [&Engine](const QString &Name) { return Engine.NodeIndex(Name); };
  n.LinkIndex = [&Engine](const QString &Name) { return Engine.LinkIndex(Name); };
  return n;
}

// The version goes into each header written, and BeginRead refuses a file with another one.
TResultsFiles::TResultsFiles(TMainContext &Ctx) : ProgramVersion(FileVersionNumber(ProgramFilePath())), FCtx(Ctx) {}

// Moment changes go through here so that the listener hears of them, the reset to 0 included.
void TResultsFiles::SetLastCalcMoment(double Moment) {
  FCtx.FLastCalcMoment = Moment;
  if (OnLastCalcMoment)
    OnLastCalcMoment(Moment);
}

// Checks the layers before touching the stream, so a missing one leaves an existing file
// unchanged. It then writes the common start of 20 bytes: version 8, moment 8, report step 4.
void TResultsFiles::StartHeader(QIODevice &Stream, const QStringList &Layers) {
  for (const QString &name : Layers)
    if (!Render || !Render->GetLayer(Model(name)))
      throw ERvError(QStringLiteral("Не найдены требуемые слои"));
  if (!Stream.seek(0))
    throw ERvError(QStringLiteral("Ошибка записи файла расчета"));
  SetLastCalcMoment(MomentFromVariant(QDateTime::currentDateTime(), QString()));
  Put<qint64>(Stream, qint64(ProgramVersion));
  Put<double>(Stream, FCtx.FLastCalcMoment);
  Put<qint32>(Stream, FCtx.ReportStep);
}

// Overwrites the first 28 bytes of a water file in place: the common 20, then StartDay and
// StartSec. Counts, maps and records stay, so this must follow any change to the header's
// beginning. The moment is written to the file only; the context keeps its own.
bool TResultsFiles::RewriteWaterLead(QIODevice &Stream, double Moment, qint32 StartDay, qint32 StartSec) const {
  if (!Stream.seek(0))
    return false;
  try {
    // As StartHeader and WriteWaterResultsHeader begin.
    Put<qint64>(Stream, qint64(ProgramVersion));
    Put<double>(Stream, Moment);
    Put<qint32>(Stream, FCtx.ReportStep);
    Put<qint32>(Stream, StartDay);
    Put<qint32>(Stream, StartSec);
  } catch (const ERvError &) {
    return false;
  }
  // Back to the end, so that records written next are appended and do not overwrite the header.
  return Stream.seek(Stream.size());
}

// The virtual counts are what the engine has beyond the table rows. TankCnt covers reservoirs and
// tanks together, so both are taken off: 5 in the engine with 2 reservoirs and 2 tanks leave 1
// virtual.
void TResultsFiles::CountEngineRows(const TEngineNames &E) {
  TMainContext &c = FCtx;
  c.RunJunc = Rows(Render, "Junction");
  c.RunJuncVirt = E.JuncCnt - c.RunJunc;
  c.RunResr = Rows(Render, "Reservoir");
  c.RunResrVirt = E.TankCnt - c.RunResr - Rows(Render, "Tank");
  c.RunPipe = Rows(Render, "Pipe");
  c.RunPipeVirt = E.PipeCnt - c.RunPipe;
  c.RunPump = Rows(Render, "Pump");
}

void TResultsFiles::WriteWaterResultsHeader(QIODevice &Stream, TEpaEngine16 &Engine) {
  WriteWaterResultsHeader(Stream, TEngineNames::Of(Engine));
}

void TResultsFiles::WriteWaterResultsHeader(QIODevice &Stream, const TEngineNames &E) {
  StartHeader(Stream, kWaterLayers);
  // Has to precede the loop below, which writes the counts it stores in the context.
  CountEngineRows(E);
  const TMainContext &c = FCtx;
  for (qint32 v : {c.StartDay, c.StartSec, c.RunJunc, c.RunJuncVirt, c.RunResr, c.RunResrVirt, c.RunPipe,
                   c.RunPipeVirt, c.RunPump})
    Put<qint32>(Stream, v);
  WriteMaps(Stream, 2, [&](int M, TIntList &Map) {
    if (M == 0) {
      AddRows(Map, Render, {"Junction", "Reservoir", "Tank"}, QString(), E.NodeIndex);
      Pad(Map, E.NodeCnt);
    } else {
      AddRows(Map, Render, {"Pipe", "Pump", "Valve"}, QString(), E.LinkIndex);
      Pad(Map, E.LinkCnt);
    }
  });
}

void TResultsFiles::WriteHeatResultsHeader(QIODevice &Stream, TEpaEngine16 &Engine) {
  WriteHeatResultsHeader(Stream, TEngineNames::Of(Engine));
}

// Unlike the water header it has no StartDay and StartSec. Four maps follow the counts: supply
// nodes, return nodes, supply links, return links, in the order ReadHeatResultsHeader loads them.
// Engine names carry the side, so junction 7 is looked up as "F7" and as "R7". The maps are not
// padded and hold table rows alone.
void TResultsFiles::WriteHeatResultsHeader(QIODevice &Stream, const TEngineNames &E) {
  StartHeader(Stream, kWaterLayers);
  CountEngineRows(E);
  const TMainContext &c = FCtx;
  for (qint32 v : {c.RunJunc, c.RunJuncVirt, c.RunResr, c.RunResrVirt, c.RunPipe, c.RunPipeVirt, c.RunPump})
    Put<qint32>(Stream, v);
  const QString f = QStringLiteral("F"), r = QStringLiteral("R");
  const QStringList links = {"Pipe", "Pump", "Valve", "HChanger", "Thermostat"};
  WriteMaps(Stream, 4, [&](int M, TIntList &Map) {
    switch (M) {
    case 0:
      AddRows(Map, Render, {"Junction", "Reservoir", "Tank", "Shunt"}, f, E.NodeIndex);
      break;
    case 1:
      // A reservoir is one node of the heat text, named on the supply side, serving both.
      AddRows(Map, Render, {"Junction"}, r, E.NodeIndex);
      // Kept between junctions and tanks, as in the supply map, so that an object has the same
      // place in both node maps.
      AddRows(Map, Render, {"Reservoir"}, f, E.NodeIndex);
      AddRows(Map, Render, {"Tank", "Shunt"}, r, E.NodeIndex);
      break;
    case 2:
      AddRows(Map, Render, links, f, E.LinkIndex);
      break;
    default:
      AddRows(Map, Render, links, r, E.LinkIndex);
    }
  });
}

void TResultsFiles::WriteSewageResultsHeader(QIODevice &Stream, const TSewageCounts &E) {
  StartHeader(Stream, kSewageLayers);
  // The counts come from the engine here and not from the layer tables, and the virtual ones are
  // set to zero.
  TMainContext &c = FCtx;
  c.RunQualCnt = E.QualCnt;
  c.RunJunc = E.NodeCnt;
  c.RunPipe = E.ConduitCnt;
  c.RunPump = E.PumpCnt;
  c.RunJuncVirt = 0;
  c.RunPipeVirt = 0;
  for (qint32 v : {c.RunQualCnt, c.RunJunc, c.RunPipe, c.RunPump})
    Put<qint32>(Stream, v);
  // Running positions as tags; a model without pumps simply has none.
  int next = 0;
  const std::function<int(const QString &)> running = [&next](const QString &) { return next++; };
  WriteMaps(Stream, 2, [&](int M, TIntList &Map) {
    // Each map numbers from 0, and the count runs on across its layers: after 3 junctions the
    // first outfall gets 3.
    next = 0;
    AddRows(Map, Render, M == 0 ? QStringList{"Junction", "Outfall", "Tank"} : QStringList{"Pipe", "Pump"}, QString(),
            running);
  });
}

// Reads the common start and leaves the stream at the fields of the model kind. The start position
// is set to -1 first and becomes valid only in FinishRead, so after a refused header the value
// readers answer NaN.
bool TResultsFiles::BeginRead(QIODevice *Stream) {
  FCtx.RunDataStartPos = -1;
  ForgetCachedRecord();
  if (!Stream || !Stream->isOpen() || Stream->size() == 0 || !Stream->seek(0))
    return false;
  try {
    // Compared before anything is stored, so a file of another version changes neither the moment
    // nor the report step.
    if (Take<qint64>(*Stream) != qint64(ProgramVersion))
      return false;
    SetLastCalcMoment(Take<double>(*Stream));
    FCtx.ReportStep = Take<qint32>(*Stream);
  } catch (const ERvError &) {
    return false;
  }
  return true;
}

// Called with the stream just behind the maps, which is where the records begin. Only whole
// records count: 1000 bytes of data at 300 a record give 3. A file with a header and no records is
// still accepted.
bool TResultsFiles::FinishRead(QIODevice &Stream, qint64 RecordSize) {
  const qint64 start = Stream.pos();
  FCtx.RunDataStartPos = start;
  const qint64 whole = RecordSize > 0 ? (Stream.size() - start) / RecordSize : 0;
  FCtx.RunDataCount = qint32(std::min<qint64>(whole, std::numeric_limits<qint32>::max()));
  // The slider gets whether there is anything to show and the last index: 3 records give true and
  // 2, none gives false and 0.
  if (OnSliderRange)
    OnSliderRange(FCtx.RunDataCount > 0, std::max(FCtx.RunDataCount - 1, 0));
  return true;
}

// Fields land in the context as they are read, so a file that breaks off leaves part of them
// changed; OpenProjectResults clears them in that case.
bool TResultsFiles::ReadWaterResultsHeader(QIODevice *Stream) {
  if (!BeginRead(Stream))
    return false;
  TMainContext &c = FCtx;
  try {
    for (qint32 *f : {&c.StartDay, &c.StartSec, &c.RunJunc, &c.RunJuncVirt, &c.RunResr, &c.RunResrVirt, &c.RunPipe,
                      &c.RunPipeVirt, &c.RunPump})
      *f = Take<qint32>(*Stream);
    c.NodeList.LoadFromStream(*Stream);
    c.LinkList.LoadFromStream(*Stream);
  } catch (const ERvError &) {
    return false;
  }
  // The size depends on the maps, so it can be worked out only now that they are loaded.
  return FinishRead(*Stream, WaterResultRecordSize());
}

// StartDay and StartSec are not in the file and keep what they held; OpenProjectResults sets them
// afterwards.
bool TResultsFiles::ReadHeatResultsHeader(QIODevice *Stream) {
  if (!BeginRead(Stream))
    return false;
  TMainContext &c = FCtx;
  try {
    for (qint32 *f : {&c.RunJunc, &c.RunJuncVirt, &c.RunResr, &c.RunResrVirt, &c.RunPipe, &c.RunPipeVirt, &c.RunPump})
      *f = Take<qint32>(*Stream);
    for (TIntList *m : {&c.NodeList, &c.RevNodeList, &c.LinkList, &c.RevLinkList})
      m->LoadFromStream(*Stream);
  } catch (const ERvError &) {
    return false;
  }
  return FinishRead(*Stream, HeatResultRecordSize());
}

bool TResultsFiles::ReadSewageResultsHeader(QIODevice *Stream) {
  if (!BeginRead(Stream))
    return false;
  TMainContext &c = FCtx;
  try {
    for (qint32 *f : {&c.RunQualCnt, &c.RunJunc, &c.RunPipe, &c.RunPump})
      *f = Take<qint32>(*Stream);
    c.NodeList.LoadFromStream(*Stream);
    c.LinkList.LoadFromStream(*Stream);
  } catch (const ERvError &) {
    return false;
  }
  // A negative quality count would make slots smaller than their fixed fields.
  if (c.RunQualCnt < 0)
    return false;
  return FinishRead(*Stream, SewageResultRecordSize());
}

// For 10 nodes and 12 links: 10 * 16 + 12 * 32 + 8 = 552 bytes.
qint64 TResultsFiles::WaterResultRecordSize() const {
  return FCtx.NodeList.Count() * kWaterNode + FCtx.LinkList.Count() * kWaterLink + kLead;
}

// The return maps add nothing: a record has one slot per entry of the supply maps.
qint64 TResultsFiles::HeatResultRecordSize() const {
  return FCtx.NodeList.Count() * kHeatNode + FCtx.LinkList.Count() * kHeatLink + kLead;
}

// A node has 6 fixed values and a link 5, plus one per quality: with 2 qualities that is 32 and 28
// bytes. The sewage value readers repeat these sizes and must change with them.
qint64 TResultsFiles::SewageResultRecordSize() const {
  const qint64 q = FCtx.RunQualCnt;
  return FCtx.NodeList.Count() * 4 * (q + 6) + FCtx.LinkList.Count() * 4 * (q + 5) + kSewageLead;
}

// Reads one float of object ID at the current time position, NaN when there is no open file,
// header, step or entry for the id. Field is not checked against the slot, so callers keep it in
// range (0 to 3 for a water node); a larger one lands in the next slot.
float TResultsFiles::ValueAt(const TIntList &Map, qint64 ID, qint64 RecordSize, qint64 SlotStart, qint64 SlotSize,
                             quint8 Field) const {
  QFile *f = FCtx.ResFile.get();
  if (!f || !f->isOpen() || FCtx.RunDataStartPos < 0)
    return kNaNf;
  const int p = Map.IndexOf(ID);
  if (p < 0 || FCtx.TimePosition < 0)
    return kNaNf;
  const qint64 record = FCtx.RunDataStartPos + RecordSize * FCtx.TimePosition;
  // The run appends through its own handle: a record it has not reported may
  // be only partly written, and its first values would show as the step's.
  if (FCtx.TimePosition >= FCtx.RunDataCount && f->size() < record + RecordSize)
    return kNaNf;
  // Offset within the record. A water node at place 2, field 1: 8 + 16 * 2 + 4 = 44.
  const qint64 in = SlotStart + SlotSize * p + qint64(Field) * 4;
  char b[4];
  // Without a cached copy the four bytes are read straight from the file.
  if (const char *cached = CachedRecord(*f, record, RecordSize); cached && in + 4 <= RecordSize)
    std::memcpy(b, cached + in, 4);
  else if (!f->seek(record + in) || f->read(b, 4) != 4)
    return kNaNf;
  return qFromLittleEndian<float>(b);
}

// Gives the whole record at file offset At, or null when it can't be held, which sends ValueAt to
// the file. The pointer lasts until the copy is next replaced or forgotten.
const char *TResultsFiles::CachedRecord(QFile &File, qint64 At, qint64 Size) const {
  // A slider step asks every object of the record: it is read once. A run
  // only appends, and reports each record (also each rewrite of the quality
  // passes) with a new count, which makes the copy stale.
  if (FCached.File == &File && FCached.At == At && FCached.Count == FCtx.RunDataCount &&
      FCached.Bytes.size() == Size)
    return FCached.Bytes.constData();
  // Dropped before the read, so a failed one leaves no copy that a later call could match.
  FCached = TCachedRecord();
  if (Size <= 0 || Size > kMaxCachedRecord || !File.seek(At))
    return nullptr;
  QByteArray bytes(Size, Qt::Uninitialized);
  if (File.read(bytes.data(), Size) != Size)
    return nullptr; // not all there yet: values are read one by one
  FCached = {&File, At, FCtx.RunDataCount, std::move(bytes)};
  return FCached.Bytes.constData();
}

// Needed whenever the file is replaced: a new QFile may get the address of the old one, and the
// pointer compared in CachedRecord would not tell them apart.
void TResultsFiles::ForgetCachedRecord() { FCached = TCachedRecord(); }

float TResultsFiles::ReadWaterNodeValue(qint64 ID, quint8 Field) const {
  return ValueAt(FCtx.NodeList, ID, WaterResultRecordSize(), kLead, kWaterNode, Field);
}

// Link slots begin behind all the node slots: with 10 nodes at 8 + 160 = 168.
float TResultsFiles::ReadWaterLinkValue(qint64 ID, quint8 Field) const {
  return ValueAt(FCtx.LinkList, ID, WaterResultRecordSize(), kLead + FCtx.NodeList.Count() * kWaterNode, kWaterLink,
                 Field);
}

float TResultsFiles::ReadHeatNodeValue(qint64 ID, quint8 Field) const {
  return ValueAt(FCtx.NodeList, ID, HeatResultRecordSize(), kLead, kHeatNode, Field);
}

float TResultsFiles::ReadHeatLinkValue(qint64 ID, quint8 Field) const {
  return ValueAt(FCtx.LinkList, ID, HeatResultRecordSize(), kLead + FCtx.NodeList.Count() * kHeatNode, kHeatLink,
                 Field);
}

float TResultsFiles::ReadSewageNodeValue(qint64 ID, quint8 Field) const {
  const qint64 q = FCtx.RunQualCnt;
  return ValueAt(FCtx.NodeList, ID, SewageResultRecordSize(), kSewageLead, 4 * q + 24, Field);
}

// Node slots of 4 * q + 24 bytes come first, then link slots of 4 * q + 20.
float TResultsFiles::ReadSewageLinkValue(qint64 ID, quint8 Field) const {
  const qint64 q = FCtx.RunQualCnt;
  return ValueAt(FCtx.LinkList, ID, SewageResultRecordSize(), kSewageLead + FCtx.NodeList.Count() * (4 * q + 24),
                 4 * q + 20, Field);
}

namespace {
// Fills Recs with consecutive slots in one read and gives the bytes got: 0 on failure, fewer than
// asked where the file ends. The caller sizes Recs beforehand, to no more entries than the map
// has. TRec must be as large as the slot, since its size is the stride.
template <class TRec>
qint64 ReadBlock(const TMainContext &C, std::vector<TRec> &Recs, qint64 At, int MapCount) {
  QFile *f = C.ResFile.get();
  if (!f || !f->isOpen() || C.RunDataStartPos < 0 || Recs.size() > std::size_t(MapCount) || !f->seek(At))
    return 0;
  const qint64 n = f->read(reinterpret_cast<char *>(Recs.data()), qint64(sizeof(TRec) * Recs.size()));
  // On a little-endian host the bytes in the file already are the floats in memory.
  if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
    for (TRec &r : Recs)
      for (float &v : r.V)
        v = qFromLittleEndian(v);
  return std::max<qint64>(n, 0);
}
} // namespace

// Takes the step from the caller and not from TimePosition, and doesn't compare it with
// RunDataCount; a step not fully there shows in the byte count returned.
qint64 TResultsFiles::ReadWaterNodeRecords(std::vector<THydNodeRec> &Nodes, qint32 Step) const {
  const qint64 at = FCtx.RunDataStartPos + WaterResultRecordSize() * Step + kLead;
  return ReadBlock(FCtx, Nodes, at, FCtx.NodeList.Count());
}

qint64 TResultsFiles::ReadWaterLinkRecords(std::vector<THydLinkRec> &Links, qint32 Step) const {
  const qint64 at = FCtx.RunDataStartPos + WaterResultRecordSize() * Step + kLead + FCtx.NodeList.Count() * kWaterNode;
  return ReadBlock(FCtx, Links, at, FCtx.LinkList.Count());
}

// An empty answer means this kind of model has no results file, and OpenProjectResults stops on
// it.
QString ResultsExtension(const QString &ModelType) {
  if (ModelType == QLatin1String("Water"))
    return QStringLiteral(".ResWater");
  if (ModelType == QLatin1String("Heat"))
    return QStringLiteral(".ResHeat");
  if (ModelType == QLatin1String("Sewage"))
    return QStringLiteral(".ResSewage");
  return QString();
}

// Returns the context to having no results. The start position becomes 0, not -1, but with no file
// the value readers still answer NaN. The moment goes last, so its listener finds everything else
// already cleared.
void TResultsFiles::ForgetOpenResults() {
  TMainContext &c = FCtx;
  c.ResFile.reset();
  ForgetCachedRecord();
  c.RunDataStartPos = 0;
  c.RunDataCount = 0;
  c.ReportStep = c.StartDay = c.StartSec = c.FirstRecordSec = c.HydStep = 0;
  for (qint32 *f : {&c.RunQualCnt, &c.RunJunc, &c.RunJuncVirt, &c.RunResr, &c.RunResrVirt, &c.RunPipe, &c.RunPipeVirt,
                    &c.RunPump})
    *f = 0;
  for (TIntList *m : {&c.NodeList, &c.RevNodeList, &c.LinkList, &c.RevLinkList})
    m->Clear();
  SetLastCalcMoment(0);
}

bool TResultsFiles::OpenProjectResults(const QString &ProjectFile) {
  // Nothing of the results open before may name the records, the calendar
  // day or the up-to-date mark of this project: without results of its own
  // it holds what a fresh window holds.
  ForgetOpenResults();
  const QString ext = Render ? ResultsExtension(Render->ModelType) : QString();
  if (ProjectFile.isEmpty() || ext.isEmpty())
    return false;
  auto file = std::make_unique<QFile>(ProjectTempFile(FCtx.TempDirectory, ProjectFile, ext));
  if (!file->exists() || !file->open(QIODevice::ReadOnly))
    return false;
  // Handed to the context only once it is open, so a missing or locked file leaves the cleared
  // state as it is.
  FCtx.ResFile = std::move(file);
  QFile *f = FCtx.ResFile.get();
  // The last branch can only be sewage, as an empty extension was turned away above.
  const bool usable = ext == QLatin1String(".ResWater")  ? ReadWaterResultsHeader(f)
                      : ext == QLatin1String(".ResHeat") ? ReadHeatResultsHeader(f)
                                                         : ReadSewageResultsHeader(f);
  if (!usable) {
    // A header refused half-way has been read into the context in part.
    ForgetOpenResults();
    return false;
  }
  // Water needs nothing here, since its header carries StartDay and StartSec.
  if (ext == QLatin1String(".ResHeat")) {
    // A heat header keeps no start either. The records are named as right
    // after a run without measured data: from day 0 at the start clock time
    // of the model's options, which the run's engine started at.
    FCtx.StartDay = 0;
    FCtx.StartSec = HeatStartSec(CalcOptionText(Render, QStringLiteral("Start ClockTime")));
  } else if (ext == QLatin1String(".ResSewage")) {
    // A sewage header keeps no start. The records are named as right after
    // a run without measured data: from the run's start at day 0, 0:00, to
    // the first report time that the model's options give, the ones the run
    // was exported with unless they were changed without a new run since.
    FCtx.FirstRecordSec = SewageFirstRecordSec(CalcOptionText(Render, QStringLiteral("StartDT")),
                                               CalcOptionText(Render, QStringLiteral("ReportDT")), FCtx.ReportStep);
    // This has to come after the header was read, as FirstRecordSec is worked out with the
    // ReportStep found there.
    FCtx.StartDay = 0;
    FCtx.StartSec = FCtx.FirstRecordSec;
  }
  return true;
}
