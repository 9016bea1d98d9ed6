/*
 * Steps a water network's hydraulics, feeds device readings to the engine before each step and
 * writes a record when a step starts on a report time. If a quality type is set, the finished
 * records are then gone over again and rewritten in place, once per quality item. Init has to come
 * before the thread starts, because the steps read the bindings it fills without a lock. The
 * hydraulics are closed before the quality is opened, and the end is reported before the model is
 * closed.
 */
#include "calc/WaterCalc.h"

#include "calc/DataManager.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QBuffer>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
const QChar Sep(0x08);
QString ModelLayer(const char *Name) { return QStringLiteral("Model") + Sep + QLatin1String(Name); }

// A device row's field, cut before its first "=".
QString FieldOf(TMemTable &Devices, int Col, qint64 ID) {
  // Column number 0 means there is no such column, and the field is then empty.
  return Col ? NamePart(Devices.Get(Col, ID, -1)) : QString();
}

// Hours run on past a day and seconds are dropped: 90061 seconds give 25:01.
QString StepTimeText(int T) {
  return QString::number(T / 3600) + QLatin1Char(':') + QStringLiteral("%1").arg((T % 3600) / 60, 2, 10, QLatin1Char('0'));
}

// Fresh, with the qualities of a pass, over Old, the record as it was read:
// the time and step, the demand factors, the measured values and the control
// pressures stay Old's, because the reader restores none of them.
QByteArray KeepRecordFields(QByteArray Fresh, const QByteArray &Old, int Nodes, int Links) {
  // The offsets below hold only for two records of one layout, so a short or missing Old leaves
  // Fresh as it is.
  if (Old.size() != Fresh.size())
    return Fresh;
  char *d = Fresh.data();
  const char *s = Old.constData();
  std::memcpy(d, s, 8);
  const auto keep = [&](qint64 At) { std::memcpy(d + At, s + At, 4); };
  for (qint64 i = 0; i < Nodes; ++i)
    keep(8 + 16 * i + 4 * int(TEnumWNodeFld::WN_DemFact));
  for (qint64 k = 0; k < Links; ++k) {
    // After the 8 bytes of time and step come 16 bytes per node, then 32 per link. With 10 nodes,
    // link 2 starts at 8 + 160 + 64 = 232.
    const qint64 at = 8 + 16 * qint64(Nodes) + 32 * k;
    keep(at + 4 * int(TEnumWLinkFld::WL_SCADA_));
    keep(at + 4 * int(TEnumWLinkFld::WL_Stab));
  }
  return Fresh;
}
} // namespace

TWaterCalc::TWaterCalc(double Moment, const QString &LibPath)
    : Engine(std::make_unique<TEpaEngine16>(true, LibPath)), StartMoment(Moment) {}

TWaterCalc::~TWaterCalc() {
  // The thread must be over before the binding goes.
  if (isRunning()) {
    // The run looks at the request at the end of a step, so the wait lasts until the current step
    // is over.
    StopReq = true;
    wait();
  }
}

QString TWaterCalc::EncodeObj(const TObject *Layer, qint64 ID) { return TAlphaRender::EncodeObj(Layer, ID); }

void TWaterCalc::Init(TDataManager *DM, TAlphaRender *Render) {
  // Old bindings go first, so an early return below leaves no pump, valve or junction bound.
  LinkDev.clear();
  ANode.clear();
  if (!Render || !Render->GetLayer(ModelLayer("Device")) || !Render->GetLayer(ModelLayer("Junction")))
    return;
  DataManager = DM;
  // Must come before BindJunctions, which fills only empty slots: a text kept from an earlier
  // model would carry that model's link numbers.
  if (DM)
    DM->ClearAdoptation();
  BindJunctions(*Render);
  if (DM)
    BindLinks(*Render);
}

// Gives each junction with an "AutoDemand" cell its device number and base demands, and each such
// device a slot text saying which engine element its reading is compared with. AdaptDemands works
// from both.
void TWaterCalc::BindJunctions(TAlphaRender &Render) {
  TMemTable &junctions = *Render.GetLayer(ModelLayer("Junction"))->Sem();
  TMemTable &devices = *Render.GetLayer(ModelLayer("Device"))->Sem();
  const int autoCol = junctions.ColID(QStringLiteral("AutoDemand"));
  const int refCol = devices.ColID(QStringLiteral("Ref"));
  const int fieldCol = devices.ColID(QStringLiteral("Field"));
  ANode.resize(std::size_t(junctions.Count()));
  for (int r = 0; r < junctions.Count(); ++r) {
    TNodeRec &node = ANode[std::size_t(r)];
    const QString cell = autoCol ? junctions.Get(autoCol, junctions.GetKey(r), -1).trimmed() : QString();
    if (cell.isEmpty())
      continue;
    const qint64 id = StrToInt64(cell); // raises the Russian message for a bad cell
    node.AdoptDemand = DataManager ? DataManager->DevID(id) : -1;
    // The engine lists the junctions first and in table order.
    const int cats = std::max(0, Engine->DemandCnt(r));
    // The base demands are kept because every later factor is applied to them, not to the demand
    // last set.
    node.Demands.resize(std::size_t(cats));
    for (int c = 0; c < cats; ++c)
      Engine->GetNodeDemand(r, c, node.Demands[std::size_t(c)].BaseDDM, node.Demands[std::size_t(c)].BaseHDM);
    const int dev = node.AdoptDemand;
    // Without a data manager dev is -1, so the range test also guards the pointer used after it.
    // When several junctions share a device, the first one to fill the slot settles it.
    if (dev < 0 || dev >= devices.Count() || !DataManager->GetDemAdopt(dev).isEmpty())
      continue;
    // A device number is also the device's row in the table.
    const qint64 devID = devices.GetKey(dev);
    VGLayer *layer = nullptr;
    qint64 objID = 0;
    if (!refCol || !Render.DecodeObj(devices.Get(refCol, devID, -1), layer, objID))
      continue;
    const QString field = FieldOf(devices, fieldCol, devID);
    const QString name = QString::number(objID);
    // A flow on link 7 becomes "L7=ResFlow"; any other field is stored with N and a node number.
    DataManager->SetDemAdopt(dev, field == QLatin1String("ResFlow")
                                      ? QStringLiteral("L") + QString::number(Engine->LinkIndex(name)) + '=' + field
                                      : QStringLiteral("N") + QString::number(Engine->NodeIndex(name)) + '=' + field);
  }
}

// Matches devices to pumps and valves by object reference and stores them under texts such as
// "12=Setting", the form ApplyMeasured looks up.
void TWaterCalc::BindLinks(TAlphaRender &Render) {
  TMemTable &devices = *Render.GetLayer(ModelLayer("Device"))->Sem();
  const int refCol = devices.ColID(QStringLiteral("Ref"));
  const int fieldCol = devices.ColID(QStringLiteral("Field"));
  // The duration is in seconds and moments are in days: a start of 100.25 and 43200 seconds finish
  // at 100.75.
  const double finish = StartMoment + Engine->GetIntVar(WE_VAR_DURATION) / 86400.0;
  const std::unique_ptr<TIntList> listed = DataManager->GetActualDevIDList(StartMoment, finish, true);
  // (reference, field, device number) of the devices with values in the
  // period, from the last listed to the first.
  struct TLine {
    QString Ref, Field;
    int Dev;
  };
  std::vector<TLine> lines;
  // Going backwards makes the last listed device the first to be matched, so it wins when two
  // devices share a link and field.
  for (int i = listed->Count() - 1; i >= 0; --i) {
    const int dev = int(listed->GetTag(i));
    if (dev < 0 || dev >= devices.Count())
      continue;
    const qint64 devID = devices.GetKey(dev);
    lines.push_back({refCol ? devices.Get(refCol, devID, -1) : QString(), FieldOf(devices, fieldCol, devID), dev});
  }
  for (const char *kind : {"Pump", "Valve"}) {
    VGLayer *layer = Render.GetLayer(ModelLayer(kind));
    if (!layer)
      continue;
    TMemTable &rows = *layer->Sem();
    for (int r = 0; r < rows.Count() && !lines.empty(); ++r) {
      const qint64 id = rows.GetKey(r);
      const QString key = EncodeObj(layer, id);
      for (auto it = lines.begin(); it != lines.end();) {
        if (it->Ref.compare(key, Qt::CaseInsensitive) != 0) {
          ++it;
          continue;
        }
        const QString line = QString::number(Engine->LinkIndex(QString::number(id))) + '=' + it->Field;
        if (!LinkDev.contains(line))
          LinkDev.insert(line, it->Dev);
        // A matched device is dropped even if its text was already taken; once the list is empty
        // the row loop stops early.
        it = lines.erase(it);
      }
    }
  }
}

// H already contains the time of day, so the start's own fraction is cut off: start 100.25 and H
// 25200 ask for the value at about 100.2917. NaN stands for no value.
float TWaterCalc::DeviceValue(int DevNo, int H) const {
  if (!DataManager)
    return std::numeric_limits<float>::quiet_NaN();
  return float(DataManager->GetBefore(DevNo, std::floor(StartMoment) + H / 86400.0));
}

void TWaterCalc::ApplyMeasured(int H) {
  TEpaEngine16 &e = *Engine;
  e.ClearSCADA();
  for (int i = 0; i < e.PumpCnt(); ++i) {
    // Link numbers run through the pipes, then the pumps, then the valves, from 0: with 100 pipes
    // and 5 pumps, valve 2 is link 107.
    const int l = e.PipeCnt() + i;
    const auto it = LinkDev.constFind(QString::number(l) + QStringLiteral("=StabPress"));
    if (it == LinkDev.constEnd())
      continue;
    const float v = DeviceValue(it.value(), H);
    if (!std::isnan(v))
      e.SetPumpPress(l, v);
  }
  for (int i = 0; i < e.ValvCnt(); ++i) {
    const int l = e.PipeCnt() + e.PumpCnt() + i;
    const auto it = LinkDev.constFind(QString::number(l) + QStringLiteral("=Setting"));
    if (it == LinkDev.constEnd())
      continue;
    const float v = DeviceValue(it.value(), H);
    // With no reading the valve is left alone, since NaN must not reach the engine as a setting.
    if (std::isnan(v))
      continue;
    Log(QStringLiteral("Set valve setting: ") + FloatToFixed(v, 2));
    e.SetLinkValue(l, 12, v);
  }
  // The first step has no computed flow of a previous step to compare with.
  if (DataManager && H != FFirstHtime)
    AdaptDemands(H);
}

// Works in two passes: first each device's factor is corrected and flagged, then the junctions of
// flagged devices get new demands. A device shared by several junctions is thus corrected once per
// step.
void TWaterCalc::AdaptDemands(int H) {
  TDataManager &dm = *DataManager;
  std::vector<bool> flagged(std::size_t(dm.Count()), false);
  bool any = false;
  for (int d = 0; d < dm.Count(); ++d) {
    const QString slot = dm.GetDemAdopt(d);
    const int eq = slot.indexOf(QLatin1Char('='));
    if (eq < 0)
      continue;
    const QString head = slot.left(eq), field = slot.mid(eq + 1);
    double c = std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const int k = head.mid(1).toInt(&ok);
    // Slots that begin with N leave c as NaN, so those devices never adapt.
    if (!head.startsWith(QLatin1Char('N')) && ok && k >= 0 && field == QLatin1String("ResFlow"))
      c = Engine->GetF(k); // the flow of the previous step
    const double m = DeviceValue(d, H);
    // A measured 0 gives no relative difference to judge by, and a negative
    // one never passes the test: neither adapts.
    if (std::isnan(c) || std::isnan(m) || m == 0 || std::fabs(m - c) / m < 0.01)
      continue;
    flagged[std::size_t(d)] = true;
    any = true;
    // The factor moves by a hundredth of the difference: measured 50 against computed 40 is 20
    // percent off and adds 0.1. Below 1 percent it stays.
    dm.SetDemFactor(d, float(dm.GetDemFactor(d) + (m - c) * 0.01));
  }
  if (!any)
    return;
  for (int j = 0; j < int(ANode.size()); ++j) {
    const TNodeRec &node = ANode[std::size_t(j)];
    if (node.AdoptDemand < 0 || !flagged[std::size_t(node.AdoptDemand)])
      continue;
    const float f = dm.GetDemFactor(node.AdoptDemand);
    // A NaN factor would turn every demand of the junction into NaN.
    if (std::isnan(f))
      continue;
    // Base 2 with factor 1.1 and later 1.2 gives 2.4, not 2.64, because the factors do not pile
    // up.
    for (int c = 0; c < int(node.Demands.size()); ++c)
      Engine->SetNodeDemand(j, c, node.Demands[std::size_t(c)].BaseDDM * f, node.Demands[std::size_t(c)].BaseHDM * f);
    if (j < int(Engine->NodeDemAdopt.size()))
      Engine->NodeDemAdopt[std::size_t(j)] = f;
  }
}

// For exits while the hydraulics are still open; the quality passes, which run after CloseH, end
// the run themselves.
void TWaterCalc::Finish() {
  Engine->CloseH();
  ReportEnd();
  Engine->Close();
}

void TWaterCalc::Execute() {
  TEpaEngine16 &e = *Engine;
  RunDataCount = 0;
  Code = 0;
  int code = 0;
  try {
    if (e.InitH(0) != 0) {
      Failed = true;
      return Finish();
    }
    const int R = e.Rstep(), H = e.Hstep();
    // R divides the clock time below, so a zero must be stopped here.
    if (R <= 0) {
      Failed = true;
      Log(QStringLiteral("Шаг отчета равен нулю: расчет остановлен"));
      return Finish();
    }
    if (!FileStream)
      throw ERvError(QStringLiteral("Нет файла расчета"));
    FFirstHtime = e.Htime();
    int t = 0, tstep = 0;
    do {
      Minutes = StepTimeText(t);
      // Steps are cut at report times, so the step that starts on one is
      // the state to record.
      const int own = e.Htime();
      // The readings have to be in the engine before demands() and RunH, or this step would be
      // solved without them.
      ApplyMeasured(own);
      e.demands();
      e.controls();
      code = e.RunH(true);
      // Cleared because NextH is skipped after a code above 100; the zero then ends the loop.
      tstep = 0;
      if (code <= 100)
        code = e.NextH(tstep);
      // With a report step of 3600, a step starting at 7200 is recorded and one starting at 5400
      // is not.
      if (own % R == 0) {
        // The last step answers 0, so its record gets the hydraulic step as its length.
        e.HydraulToStream(*FileStream, nullptr, t, tstep != 0 ? tstep : H, false);
        ReportRecord(*FileStream);
      }
      t += tstep;
      // Tested after the write, so a stop never leaves half a record; Completed stays false.
      if (StopReq)
        return Finish();
    } while (tstep != 0 && code <= 100);
  } catch (const std::exception &ex) {
    // The text goes to the log before the end is reported.
    Failed = true;
    Log(FailureText(ex));
    return Finish();
  }
  e.CloseH();
  // An engine error ends the steps early.
  Failed = code > 100;
  // On false the end has already been reported and the model closed, and neither may happen twice.
  if (QualID.isEmpty() || QualityPasses()) {
    // Codes from 1 to 100 do not stop the run and still count as completed.
    Completed = code <= 100;
    ReportEnd();
    e.Close();
  }
}

bool TWaterCalc::QualityPasses() {
  TEpaEngine16 &e = *Engine;
  bool ok = false;
  const int qtype = QualID.trimmed().toInt(&ok);
  // A type that is not a number means no passes, and the run ends normally.
  if (!ok)
    return true;
  QualList.Sort();
  for (int i = 0; i < QualList.Count(); ++i) {
    const qint64 key = QualList.GetKey(i);
    if (key < 0)
      continue;
    const qint64 node = QualList.GetTag(i);
    // A type the library refuses (a trace source that is no node) would
    // leave the previous type in force and fill the records with the wrong
    // quantity: it ends the run as a failed opening does.
    if (e.SetQualType(qtype, node >= 0 && node <= std::numeric_limits<int>::max() ? int(node) : -1) != 0 ||
        e.OpenQ() != 0) {
      Failed = true;
      ReportEnd();
      e.Close();
      return false;
    }
    // Stays false when the pass raises, so a failure and a stop share the exit below.
    bool go = false;
    try {
      go = QualityPass(key, qtype);
    } catch (const std::exception &ex) {
      Failed = true;
      Log(FailureText(ex));
    }
    // Closes what OpenQ opened on every outcome, before the next item opens it again.
    e.CloseQ();
    if (!go) {
      ReportEnd();
      e.Close();
      return false;
    }
  }
  return true;
}

// Goes over the records from the first one: look at the old bytes, load the hydraulics, step the
// quality, write back to the same place. The write leaves the stream at the next record.
bool TWaterCalc::QualityPass(qint64 Key, int QType) {
  TEpaEngine16 &e = *Engine;
  QIODevice &f = *FileStream;
  e.InitQ(0);
  Code = 1;
  if (!f.seek(RunDataStartPos))
    throw ERvError(QStringLiteral("Ошибка чтения файла расчета: ") + f.errorString());
  const qint64 size = e.RecordSize();
  const QString head = QString::number(Key) + QStringLiteral(": ");
  int t = 0, tstep = 0, code = 0;
  do {
    const qint64 p = f.pos();
    // The record as written: it keeps its own times, demand factors,
    // measured values and control pressures; only the qualities change.
    const QByteArray old = f.peek(size);
    // Peeking does not move the stream. If fewer bytes are left than a record, t keeps the time
    // summed up so far.
    if (old.size() == size)
      t = qFromLittleEndian<qint32>(old.constData());
    Minutes = head + StepTimeText(t);
    ReportProgress();
    if (!e.ReadHydraul(f, QType == 1))
      break;
    if (QType == 1 && e.ENratecoeffs)
      e.ENratecoeffs();
    // Loading the hydraulics moved the stream, and the new record must cover the old one exactly.
    if (!f.seek(p))
      throw ERvError(QStringLiteral("Ошибка чтения файла расчета: ") + f.errorString());
    int runT = 0;
    code = e.RunQ(runT, QType, double(Key));
    tstep = 0;
    if (code <= 100)
      code = e.NextQ(tstep);
    // Built in memory first, because the old record's fields have to be merged in before anything
    // in the file is overwritten.
    QBuffer fresh;
    fresh.open(QIODevice::WriteOnly);
    e.HydraulToStream(fresh, nullptr, t, tstep, true);
    if (f.write(KeepRecordFields(fresh.data(), old, e.NodeCnt(), e.LinkCnt())) != size)
      throw ERvError(QStringLiteral("Ошибка записи файла расчета: ") + f.errorString());
    t += tstep;
    // The record is already rewritten here, so a stopped pass leaves new qualities up to this
    // record and earlier ones after it.
    if (StopReq)
      return false;
  } while (tstep != 0 && code <= 100);
  return true;
}
