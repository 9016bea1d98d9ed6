/*
 * Starts a water, heat or sewage run for the bound model, follows its progress and brings its
 * results back. RunOfflineActionExecute reads the options, fixes the start moment in the shared
 * context and calls the starter of the model's kind. The starter writes the model as input text,
 * opens it in the engine, writes the results header and hands the run to Started, which launches
 * the thread. CalcProgress then follows the record count, and the kind's end handler empties the
 * run's field before Finished closes the writer and reads the header. A filled WC, HC or SC field
 * means a run under way.
 */
#include "app/CalcControl.h"

#include "app/MainContext.h"
#include "app/ResultThemeShow.h"
#include "app/ResultsFiles.h"
#include "calc/CalcLog.h"
#include "calc/HeatCalc.h"
#include "calc/DataManager.h"
#include "calc/SewageCalc.h"
#include "calc/WaterCalc.h"
#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/FileLock.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/TempFolder.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/HeatExport.h"
#include "inp/ObjectNames.h"
#include "inp/SectionTables.h"
#include "inp/SewageExport.h"
#include "inp/WaterExport.h"
#include "map/MapModel.h"

#include <QDateTime>
#include <QFile>

namespace {

const QString Stop = QStringLiteral("STOP!");
const QString LogCaption = QStringLiteral("Журнал расчета");
// Lines of the calculation log repeated in the main log and the message box.
constexpr int kToldLines = 12;

// Layer names join their parts with the control character 0x08, so a lookup with an ordinary colon
// would find nothing.
QString Model(const char *Name) { return QStringLiteral("Model") + QChar(0x08) + QLatin1String(Name); }

// The writer holds the file's advisory lock for as long as it is open.
class TResultsWriter : public QFile {
public:
  using QFile::QFile;
  // As a member of the derived class the lock object is destroyed before the QFile base closes the
  // file, so it never outlives the handle it was taken on.
  TFileLock Lock;
};

// A short write counts as a failure like a refused open, so a truncated text is reported too.
void WriteLines(const QString &FileName, const QByteArray &Text) {
  QFile f(FileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Text) != Text.size())
    throw ERvError(QStringLiteral("Не удалось записать файл ") + FileName);
}

} // namespace

// ReadWrite is essential: in Qt a plain WriteOnly open truncates at once, before the lock could be
// tried. Null covers all three failures, and the caller owns the writer together with its lock.
std::unique_ptr<QFile> OpenResultsWriter(const QString &Path) {
  auto writer = std::make_unique<TResultsWriter>(Path);
  // The file is emptied only once its lock is held: a file that another copy
  // is writing stays as it is.
  if (!writer->open(QIODevice::ReadWrite) || !writer->Lock.TryLock(*writer) || !writer->resize(0))
    return nullptr;
  return writer;
}

// Each kind uses only its own part of the request: StartSec matters for water, Roughness for heat,
// and sewage needs nothing but the kind. None leaves the table empty.
QStringList ExportCalcText(TAlphaRender &Render, const TCalcTextRequest &Request) {
  TMultyTable table;
  switch (Request.Kind) {
  case TCalcKind::Water:
    ExportWaterModel(Render, table, false, Request.HDSM, Request.StartSec);
    break;
  case TCalcKind::Heat:
    ExportHeatModel(Render, table, Request.HDSM, Request.Roughness);
    break;
  case TCalcKind::Sewage:
    ExportSewageModel(Render, table, 0);
    break;
  case TCalcKind::None:
    break;
  }
  QStringList lines;
  table.ExportToINP(lines);
  return lines;
}

TCalcControl::TCalcControl(TMainContext &Ctx, TResultsFiles &Results, TSettings &Settings)
    : FCtx(Ctx), FRes(Results), FSettings(Settings) {}

// The three run fields of the context are read here, so the context has to outlive this object.
TCalcControl::~TCalcControl() {
  // A run frees itself after its thread has ended, on a later pass of the
  // event loop; the window may go before that pass (closed during a run or
  // right after one) and the run would never be freed, nor the private
  // copy of its engine library removed. A run whose end was handled is
  // freed here (its thread waited for); one still under way is left alone.
  for (const QPointer<TCalcThread> &run : FRuns)
    if (run && run.data() != FCtx.WC && run.data() != FCtx.HC && run.data() != FCtx.SC)
      delete run.data();
}

// From here the run deletes itself; the list holds QPointers, which turn null when that happens,
// so it watches the runs without owning them.
void TCalcControl::Adopt(TCalcThread &Run) {
  Run.SetFreeOnTerminate(true);
  // Entries of runs already deleted are dropped on each start, which keeps the list from growing
  // over a long session.
  std::erase_if(FRuns, [](const QPointer<TCalcThread> &P) { return P.isNull(); });
  FRuns.emplace_back(&Run);
}

TAlphaRender *TCalcControl::Render() const { return FRes.Render; }

// The type text is compared exactly. No model and an unknown type both give None, for which the
// run command does nothing.
TCalcKind TCalcControl::Kind() const {
  const TAlphaRender *r = Render();
  if (!r)
    return TCalcKind::None;
  if (r->ModelType == QLatin1String("Water"))
    return TCalcKind::Water;
  if (r->ModelType == QLatin1String("Heat"))
    return TCalcKind::Heat;
  if (r->ModelType == QLatin1String("Sewage"))
    return TCalcKind::Sewage;
  return TCalcKind::None;
}

// The end handlers empty the fields first, so this already answers false while Finished is reading
// the results.
bool TCalcControl::Running() const { return FCtx.WC || FCtx.HC || FCtx.SC; }

// Options are columns of the layer's first row. A missing model, layer, row or column gives an
// empty string, so callers cannot tell an absent option from an empty one.
QString TCalcControl::Option(const QString &Name) const {
  VGLayer *l = Render() ? Render()->GetLayer(Model("Option")) : nullptr;
  if (!l || l->Sem()->Count() == 0)
    return QString();
  TMemTable *s = l->Sem();
  const int c = s->ColID(Name);
  return c > 0 ? s->Get(c, s->GetKey(0), -1) : QString();
}

// The whole trimmed text must be an integer: " 3600 " gives 3600, while "1:00", "2.5" or an empty
// option gives Default.
qint32 TCalcControl::OptionInt(const QString &Name, qint32 Default) const {
  bool ok = false;
  const qint32 v = Option(Name).trimmed().toInt(&ok);
  return ok ? v : Default;
}

// The Now hook, when set, replaces the system clock, so a start moment can be made repeatable.
double TCalcControl::NowMoment() const {
  return Now ? Now() : MomentFromVariant(QDateTime::currentDateTime(), QString());
}

// The hook comes first, then the data manager; with neither the answer is 0.
double TCalcControl::LatestMeasuredMoment() const {
  return LatestMeasured ? LatestMeasured() : FCtx.DataManager ? FCtx.DataManager->GetMaxMoment(-1) : 0;
}

QString TCalcControl::TempFile(const QString &Extension) const {
  return ProjectTempFile(FCtx.TempDirectory, FCtx.LastFileName, Extension);
}

// Guards the starter itself: with a run in its field the call only asks that run to stop.
// Otherwise the project needs a name, because the names of the results files are derived from it.
bool TCalcControl::MayStart(TCalcThread *Running) {
  if (Running) {
    Running->StopReq = true;
    return false;
  }
  return EnsureNamed();
}

void TCalcControl::StartFailed(const std::exception &Failure) {
  Progress().Hide();
  Prompt().Message(TPromptKind::Error, FailureText(Failure));
}

// The save dialog may be left without saving, so the name is tested again afterwards; still empty
// means no start.
bool TCalcControl::EnsureNamed() {
  if (FCtx.LastFileName.isEmpty() && View.SaveAs)
    View.SaveAs();
  return !FCtx.LastFileName.isEmpty();
}

// The order matters: the old reader and its cached record go first, then the file is locked and
// emptied, and only then is a new reader opened. When the file is busy, the context is therefore
// left without a reader.
std::unique_ptr<QFile> TCalcControl::OpenResults(const QString &Extension) {
  FCtx.ResFile.reset();
  FRes.ForgetCachedRecord();
  const QString path = TempFile(Extension);
  std::unique_ptr<QFile> writer = OpenResultsWriter(path);
  if (!writer) {
    Progress().Hide();
    Prompt().Message(TPromptKind::Error, QStringLiteral("Файл расчета занят"));
    return nullptr;
  }
  // The reader is a second handle on the same file, so records can be shown while the run is
  // writing. If it cannot be opened the run still goes on, with ResFile left null.
  auto reader = std::make_unique<QFile>(path);
  if (reader->open(QIODevice::ReadOnly))
    FCtx.ResFile = std::move(reader);
  return writer;
}

// The returned bytes are exactly those the engine gets; the user's copy is written from the same
// array.
QByteArray TCalcControl::InputText(const TCalcTextRequest &Request) {
  const QByteArray text = TMultyTable::LinesToAnsi(TextSource(*Render(), Request));
  // The engines name elements by the text's ids: the log names them as the
  // user sees them.
  auto names = std::make_shared<const Inp::TRunTextNames>(*Render());
  // The log keeps this function after the call has returned, so the name table is shared by the
  // lambda and not referenced from the stack.
  FCtx.EngineLog->SetTranslation([names](const QString &Line) { return names->Translate(Line); });
  const QString debug = FSettings.Values(QStringLiteral("edDebugFile")).trimmed();
  if (!debug.isEmpty()) {
    // A copy for the user's own inspection; failing to write it stops nothing.
    try {
      WriteLines(debug, text);
    } catch (const ERvError &e) {
      FCtx.EngineLog->Add(FailureText(e));
    }
  }
  return text;
}

void TCalcControl::ShowEngineLog(const QString &Caption, bool KeepActive) {
  if (!View.ShowLog)
    return;
  TStringList list;
  for (const QString &line : FCtx.EngineLog->Lines())
    list.Add(line);
  View.ShowLog(list, Caption, KeepActive);
}

// Tells the same lines twice, in the main log and in one box, leaving out blank ones. The engine
// log itself is not shortened.
void TCalcControl::TellFailure(const QString &Headline) {
  QStringList lines;
  for (const QString &line : FCtx.EngineLog->Lines())
    if (!line.trimmed().isEmpty())
      lines << line.trimmed();
  // The count is taken before the cut: 30 lines become the first 12 and a closing line that names
  // 30, while exactly 12 are shown whole.
  const qsizetype all = lines.size();
  if (all > kToldLines) {
    lines = lines.mid(0, kToldLines);
    lines << QStringLiteral("… (всего строк: %1)").arg(all);
  }
  if (View.LogMessage) {
    View.LogMessage(Headline);
    for (const QString &line : lines)
      View.LogMessage(line);
  }
  QString box = Headline;
  if (!lines.isEmpty())
    box += QStringLiteral(":\n") + lines.join(QLatin1Char('\n'));
  Prompt().Message(TPromptKind::Error, box + QStringLiteral("\n\nПолный текст: вкладка «") + LogCaption +
                                           QStringLiteral("»."));
}

// Used when the engine returned an error code. The starter returns right after it, and its local
// pointers then free the unstarted run and close the writer.
void TCalcControl::EngineRefused(const QString &Caption, bool KeepActive) {
  ShowEngineLog(Caption, KeepActive);
  TellFailure(QStringLiteral("Расчет не начат: модель не принята расчетным модулем"));
}

void TCalcControl::LogSummary(const QString &Text) {
  TCalcLog &log = *FCtx.EngineLog;
  // A run without measured data starts on no day of the calendar: its clock time alone.
  const qint32 sec = FCtx.StartSec - FCtx.FirstRecordSec;
  QString start = SecondsToTimeText(sec, true);
  if (FCtx.StartDay > 0)
    try {
      // Moments count in days, so seconds are divided by 86400.0: 21600 seconds add 0.25, six in
      // the morning. An integer division would lose the time of day.
      start = FormatMoment(QStringLiteral("dd.mm.yyyy hh:nn:ss"), FCtx.StartDay + sec / 86400.0);
    } catch (const ERvError &) {
      // beyond the calendar: the clock time stays
    }
  log.Add(QStringLiteral("Начало расчета: ") + start);
  // Only a sewage run can come here with a negative duration, as the run command refuses the other
  // kinds without one.
  if (FCtx.CalcDuration >= 0)
    log.Add(QStringLiteral("Продолжительность: ") + SecondsToTimeText(FCtx.CalcDuration, true));
  log.Add(QStringLiteral("Шаг отчета: ") + SecondsToTimeText(FCtx.ReportStep, true));
  log.Add(QStringLiteral("Записей расчета: ") + QString::number(FCtx.RunDataCount));
  log.Add(Text);
}

// The caller has put the run into its context field already. All callbacks must be in place before
// start(), since the thread may report at once.
void TCalcControl::Started(TCalcThread &Run, void (TCalcControl::*Finished)(const QString &)) {
  Run.EngineLog = FCtx.EngineLog.get();
  Run.ExtUpdate = [this](int, const QString &Minutes, int Count) { CalcProgress(Minutes, Count); };
  Run.ExtFinish = [this, Finished](const QString &Text) { (this->*Finished)(Text); };
  // The run is registered before it starts, so the destructor can find it if it ends but has not
  // yet been freed.
  Adopt(Run);
  if (View.SetCaption)
    View.SetCaption(Stop);
  if (View.Running)
    View.Running(true);
  Run.start();
}

// ---------------- the run command ----------------

void TCalcControl::RunOfflineActionExecute() {
  if (View.BeforeRun)
    View.BeforeRun();
  const TCalcKind kind = Kind();
  if (kind == TCalcKind::None)
    return;
  // A click during the run is "STOP!" and nothing else: the start moment,
  // the options read and the recalculation's interval belong to the results
  // being written, and the run stops whatever the options say by now.
  TCalcThread *going = kind == TCalcKind::Water ? FCtx.WC : kind == TCalcKind::Heat ? FCtx.HC : FCtx.SC;
  if (going) {
    going->StopReq = true;
    return;
  }
  // The defaults mark what is absent: -1 for the duration and 0 for the report step. A duration of
  // 0 is accepted, a report step of 0 is not.
  FCtx.CalcMode = OptionInt(QStringLiteral("DateRepl"), 2);
  FCtx.CalcDuration = OptionInt(QStringLiteral("Duration"), -1);
  const qint32 rs = OptionInt(QStringLiteral("Report Timestep"), 0);
  // A run that could not start is told, never left at nothing.
  if (kind != TCalcKind::Sewage && (FCtx.CalcDuration < 0 || rs <= 0)) {
    Prompt().Message(TPromptKind::Error, FCtx.CalcDuration < 0
                                             ? QStringLiteral("Расчет не начат: в параметрах расчета не задана длительность")
                                             : QStringLiteral("Расчет не начат: в параметрах расчета не задан шаг отчета"));
    return;
  }
  TCalcStartInput in;
  in.CalcMode = FCtx.CalcMode;
  in.CalcDuration = FCtx.CalcDuration;
  in.ReportStep = rs;
  in.AvgMinutes = FSettings.GetFloat(QStringLiteral("seAVGInterval"), 15);
  in.WaitRecalcMinutes = OptionInt(QStringLiteral("WaitRecalc"), 15);
  in.HasMeasured = View.CalendarVisible && View.CalendarVisible();
  // Without a visible calendar the moments and the day keep their defaults, and the input is
  // marked as having no measured data.
  if (in.HasMeasured) {
    in.Now = NowMoment();
    // The latest measurement is looked up only in mode 1, the one mode for which it is passed on.
    if (in.CalcMode == 1)
      in.MaxMeasured = LatestMeasuredMoment();
    if (View.CalendarDay)
      in.CalendarDay = View.CalendarDay();
  }
  // Minutes to days: an interval of 15 minutes becomes 15 / 1440, about 0.0104.
  FCtx.CalcOfs = in.AvgMinutes / 1440;
  const TCalcStart start = CalcStartMoment(in);
  FCtx.StartDay = start.StartDay;
  FCtx.StartSec = start.StartSec;
  // Cleared for each run, because the sewage starter shifts StartSec by the difference from the
  // old value; a leftover would falsify that shift.
  FCtx.FirstRecordSec = 0;
  // Without measured data the run is the model's own: it starts at the
  // model's start clock time, its patterns from their own start.
  FOwnClock = !in.HasMeasured && kind == TCalcKind::Water;
  // Reduced to a time within one day: 90000 seconds, 25 hours, becomes 3600.
  if (FOwnClock)
    FCtx.StartSec = OptionInt(QStringLiteral("Start ClockTime"), 0) % 86400;
  // Kept beyond this call, because WaterCalcFinished needs it to arm the next run.
  RecalcInterval = start.RecalcInterval;
  if (View.SetRecalcInterval)
    View.SetRecalcInterval(RecalcInterval);
  switch (kind) {
  case TCalcKind::Water:
    return StartWaterCalc();
  case TCalcKind::Heat:
    return StartHeatCalc();
  default:
    return StartSewageCalc();
  }
}

// ---------------- the starters ----------------

void TCalcControl::StartWaterCalc() {
  if (!MayStart(FCtx.WC))
    return;
  // The caption is saved now, as Started replaces it with the stop text and Finished puts this one
  // back.
  FCtx.CalcCaption = View.Caption ? View.Caption() : QString();
  THideProgress hide;
  Progress().Show(QStringLiteral("подготовка"), QStringLiteral("Расчет"));
  FCtx.PrevCalcName = FCtx.LastFileName;
  std::unique_ptr<QFile> writer = OpenResults(QStringLiteral(".ResWater"));
  if (!writer)
    return;
  // Cleared only after the results file was obtained, so a busy file leaves the previous run's log
  // readable.
  FCtx.EngineLog->Clear();
  try {
    // -1: the text keeps the model's own start clock and duration.
    const QByteArray text = InputText(
        {TCalcKind::Water, Option(QStringLiteral("HDSM")) != QLatin1String("0"), FOwnClock ? -1 : FCtx.StartSec, {}});
    WriteLines(TempFile(QStringLiteral(".TempINP")), text);
    // This second file receives the header alone and is closed when the starter returns; the run
    // itself writes to the main writer.
    QFile tempRes(TempFile(QStringLiteral(".TempResWater")));
    if (!tempRes.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw ERvError(QStringLiteral("Не удалось записать файл ") + tempRes.fileName());
    Progress().Hide();
    auto run = std::make_unique<TWaterCalc>(FCtx.StartDay + FCtx.StartSec / 86400.0, WaterLib);
    TEpaEngine16 &e = *run->Engine;
    e.SetWriteCallback(FCtx.EngineLog.get());
    // The hydraulics are opened only if the text was accepted, so code holds the first error.
    int code = e.OpenM(text);
    if (code == 0)
      code = e.OpenH();
    if (code != 0)
      return EngineRefused(LogCaption, true);
    // The engine takes a plain number per slot, so the layer's address is passed as 64 bits; a
    // layer the model lacks is passed as 0.
    for (const auto &[slot, layer] : LayerSlots(*Render(), TCalcKind::Water))
      e.SetLayerObj(slot, quint64(reinterpret_cast<quintptr>(layer)));
    if (View.QualityDown && View.QualityDown()) {
      run->QualID = Option(QStringLiteral("QType"));
      QualityItems(*Render(), run->QualID, run->QualList);
      // The run ends as finished either way: the reason must not go unsaid.
      if (const QString note = QualityNote(run->QualID, run->QualList); !note.isEmpty()) {
        FCtx.EngineLog->Add(note);
        if (View.LogMessage)
          View.LogMessage(note);
      }
    }
    // From here the engine's own report step counts, not the one read from the options.
    FCtx.ReportStep = e.Rstep();
    FRes.WriteWaterResultsHeader(*writer, e);
    FRes.WriteWaterResultsHeader(tempRes, e);
    // The header just written is read back before RunDataStartPos is handed to the run, so that
    // the records start where the file's readers expect them.
    FRes.ReadWaterResultsHeader(writer.get());
    FCtx.StartSec = e.Tstart();
    // The engine's clock runs from 0 for the model's own run (its clock time
    // is the start clock plus that), from the start second otherwise.
    e.SetHtime(FOwnClock ? 0 : FCtx.StartSec);
    run->RunDataStartPos = FCtx.RunDataStartPos;
    run->Init(FCtx.DataManager.get(), Render());
    run->FileStream = std::move(writer);
    // Ownership is given up only after Init, the last step here that may throw; until then an
    // exception frees the run and its writer.
    FCtx.WC = run.release();
    Started(*FCtx.WC, &TCalcControl::WaterCalcFinished);
  } catch (const std::exception &ex) {
    // A model the road cannot take (a missing layer, a refused value) leaves
    // no run and no writer behind.
    StartFailed(ex);
  }
}

void TCalcControl::StartHeatCalc() {
  if (!MayStart(FCtx.HC))
    return;
  THideProgress hide;
  FCtx.EngineLog->Clear();
  try {
    auto run = std::make_unique<THeatCalc>(*Render(), FCtx.StartDay + FCtx.StartSec / 86400.0, WaterLib);
    run->EngineLog = FCtx.EngineLog.get();
    // The model is checked before the results file is touched, so a model with problems leaves the
    // previous results open and intact.
    const std::unique_ptr<TStringList> problems = run->HeatCheckPrereq();
    if (problems->Count() > 0) {
      if (View.ShowLog)
        View.ShowLog(*problems, QStringLiteral("Ошибки проверки"), false);
      return;
    }
    Progress().Show(QStringLiteral("Подготовка"), QStringLiteral(":"));
    std::unique_ptr<QFile> writer = OpenResults(QStringLiteral(".ResHeat"));
    if (!writer)
      return;
    const QByteArray text = InputText(
        {TCalcKind::Heat, Option(QStringLiteral("HDSM")) != QLatin1String("0"), 0, Option(QStringLiteral("Roughness"))});
    TEpaEngine16 &e = *run->Engine;
    e.SetWriteCallback(FCtx.EngineLog.get());
    int code = e.OpenM(text);
    if (code == 0)
      code = e.OpenH();
    if (code != 0)
      return EngineRefused(QStringLiteral("Ошибка запуска"), false);
    FCtx.HydStep = e.Hstep();
    FCtx.ReportStep = e.Rstep();
    FRes.WriteHeatResultsHeader(*writer, e);
    FRes.ReadHeatResultsHeader(writer.get());
    run->FileStream = std::move(writer);
    // This has to come before StartSec is replaced by the engine's value two statements below: the
    // run must be prepared with the same moment it was constructed with.
    run->HotInit(FCtx.DataManager.get(), FCtx.StartDay + FCtx.StartSec / 86400.0);
    e.InitH(0);
    FCtx.StartSec = e.Tstart();
    e.SetHtime(FCtx.StartSec);
    FCtx.CalcCaption = View.Caption ? View.Caption() : QString();
    FCtx.HC = run.release();
    Started(*FCtx.HC, &TCalcControl::HeatCalcFinished);
  } catch (const std::exception &ex) {
    StartFailed(ex);
  }
}

void TCalcControl::StartSewageCalc() {
  if (!MayStart(FCtx.SC))
    return;
  FCtx.CalcCaption = View.Caption ? View.Caption() : QString();
  THideProgress hide;
  Progress().Show(QStringLiteral("подготовка"), QStringLiteral("Расчет"));
  std::unique_ptr<QFile> writer = OpenResults(QStringLiteral(".ResSewage"));
  if (!writer)
    return;
  FCtx.EngineLog->Clear();
  try {
    const QByteArray text = InputText({TCalcKind::Sewage, false, 0, {}});
    auto run = std::make_unique<TSewageCalc>(SewageLib);
    TSWMMEngine &e = *run->Engine;
    e.SetWriteCallback(FCtx.EngineLog.get());
    int code = e.OpenM(text);
    if (code == 0)
      code = e.Start();
    if (code != 0)
      return EngineRefused(LogCaption, true);
    for (const auto &[slot, layer] : LayerSlots(*Render(), TCalcKind::Sewage))
      e.SetLayerObj(slot, quint64(reinterpret_cast<quintptr>(layer)));
    FCtx.ReportStep = e.GetReportStep();
    // Record 0 holds the state at the first report time, so the time slider
    // names record k by that time plus k steps.
    const qint32 lead = SewageFirstRecordSec(Option(QStringLiteral("StartDT")), Option(QStringLiteral("ReportDT")),
                                             FCtx.ReportStep);
    // Moves StartSec by the change of the lead and stores the new lead. From StartSec 0 and an old
    // lead of 0, a lead of 900 gives 900; a repeat with the same lead adds nothing.
    FCtx.StartSec += lead - std::exchange(FCtx.FirstRecordSec, lead);
    FRes.WriteSewageResultsHeader(*writer, TSewageCounts{e.NodeCnt(), e.PipeCnt(), e.PumpCnt(), e.QualCnt()});
    FRes.ReadSewageResultsHeader(writer.get());
    run->FileStream = std::move(writer);
    FCtx.SC = run.release();
    Started(*FCtx.SC, &TCalcControl::SewageCalcFinished);
  } catch (const std::exception &ex) {
    StartFailed(ex);
  }
}

// ---------------- progress and end ----------------

void TCalcControl::CalcProgress(const QString &Text, qint32 Count) {
  if (View.Status)
    View.Status(Text);
  FCtx.RunDataCount = Count;
  // A count of 0 announces a new run without records: the slider loses its position, and values
  // calculated earlier are marked invalid so they are not shown as new ones.
  if (Count == 0) {
    if (View.SetTimeBarTag)
      View.SetTimeBarTag(-1);
    if (Render())
      Render()->InvalidateCalculated();
  }
  if (View.TimeBarRange)
    View.TimeBarRange(Count, Count > 0);
  // The first record is shown by itself, because the slider still has the tag -1. Once the tag is
  // 0 or more, further records only widen the range and leave the chosen position alone.
  if (Count > 0 && View.TimeBarTag && View.TimeBarTag() < 0 && View.TimeBarChange)
    View.TimeBarChange();
}

// The common end of all three kinds. The casts pick out the class that owns the writer, and a null
// Run passes through them unharmed. The header is read through ResFile, the reader opened at the
// start.
void TCalcControl::Finished(TCalcThread *Run, const QString &Text, bool (TResultsFiles::*ReadHeader)(QIODevice *)) {
  // The run's field is empty already; the writer goes before the file is read.
  if (auto *w = dynamic_cast<TWaterCalc *>(Run))
    w->FileStream.reset();
  else if (auto *h = dynamic_cast<THeatCalc *>(Run))
    h->FileStream.reset();
  else if (auto *s = dynamic_cast<TSewageCalc *>(Run))
    s->FileStream.reset();
  if (View.SetCaption)
    View.SetCaption(FCtx.CalcCaption);
  RepaintModelLayers();
  (FRes.*ReadHeader)(FCtx.ResFile.get());
  if (View.LogMessage)
    View.LogMessage(Text);
  // A run the user stopped is not a failure, even if it ended with an error, so it gets the
  // summary and no error box.
  const bool failed = Run && Run->Failed && !Run->StopReq;
  if (!failed)
    LogSummary(Text);
  // The first results of an opened project show on the map without any
  // setting by hand; the layers the user coloured keep their colours.
  if (!failed && FCtx.RunDataCount > 0 && !FCtx.ResultThemeShown && Render()) {
    FCtx.ResultThemeShown = true;
    if (!ShowResultTheme(*Render()).isEmpty() && View.LayersChanged)
      View.LayersChanged();
  }
  // Shown after LogSummary, so that the log page includes the summary lines.
  ShowEngineLog(LogCaption, true);
  if (failed)
    TellFailure(QStringLiteral("Расчет прерван ошибкой"));
  if (View.Status)
    View.Status(failed ? QStringLiteral("Расчет прерван ошибкой") : QStringLiteral("Расчет закончен"));
  // Comes last, when the results are already bound and the messages have been given.
  if (View.Running)
    View.Running(false);
}

void TCalcControl::WaterCalcFinished(const QString &Text) {
  // The field is emptied before anything else, so that Running() is false and the destructor may
  // free this run.
  TCalcThread *run = std::exchange(FCtx.WC, nullptr);
  Finished(run, Text, &TResultsFiles::ReadWaterResultsHeader);
  // Only water runs are repeated; the interval was fixed when the run started, and 0 means no
  // repetition.
  if (RecalcInterval != 0 && View.ArmRecalc)
    View.ArmRecalc(RecalcInterval);
}

void TCalcControl::HeatCalcFinished(const QString &Text) {
  Finished(std::exchange(FCtx.HC, nullptr), Text, &TResultsFiles::ReadHeatResultsHeader);
}

void TCalcControl::SewageCalcFinished(const QString &Text) {
  Finished(std::exchange(FCtx.SC, nullptr), Text, &TResultsFiles::ReadSewageResultsHeader);
}

// Only sets flags and draws nothing itself. Layers that the kind of model does not have are
// skipped.
void TCalcControl::RepaintModelLayers() {
  TAlphaRender *r = Render();
  if (!r)
    return;
  for (const char *name : {"Junction", "Pipe", "Reservoir", "Tank", "Valve", "Pump", "Device"})
    if (VGLayer *l = r->GetLayer(Model(name)))
      l->NeedToRepaint = true;
}

// ---------------- bindings ----------------

std::vector<std::pair<int, VGLayer *>> TCalcControl::LayerSlots(TAlphaRender &Render, TCalcKind Kind) {
  using TSlot = std::pair<int, const char *>;
  // The slot numbers belong to the engines. Water binds the pipe layer twice, in slots 3 and 4,
  // while sewage uses slot 4 alone and has an outfall in slot 1.
  static const std::vector<TSlot> water = {{0, "Junction"}, {1, "Reservoir"}, {2, "Tank"}, {3, "Pipe"},
                                           {4, "Pipe"},     {5, "Pump"},      {6, "Valve"}};
  static const std::vector<TSlot> sewage = {{0, "Junction"}, {1, "Outfall"}, {2, "Tank"}, {4, "Pipe"}, {5, "Pump"}};
  // Missing layers stay in the list as null pointers, so each slot is still bound explicitly.
  std::vector<std::pair<int, VGLayer *>> bound;
  for (const auto &[slot, name] : Kind == TCalcKind::Sewage ? sewage : water)
    bound.emplace_back(slot, Render.GetLayer(Model(name)));
  return bound;
}

// Returns the reason why no quality will be calculated, or an empty string. Type "1" needs no
// sources and gives none; type "3" needs at least one item with a key of 0 or more.
QString TCalcControl::QualityNote(const QString &QType, const TIntList &Items) {
  bool typed = false;
  QType.trimmed().toInt(&typed);
  if (!typed)
    return QStringLiteral("Расчет качества не выполнен: в параметрах расчета не выбран тип качества");
  if (QType != QLatin1String("3"))
    return {};
  for (int i = 0; i < Items.Count(); ++i)
    if (Items.GetKey(i) >= 0)
      return {};
  return QStringLiteral("Расчет качества не выполнен: для отслеживания не задан ни один источник "
                        "(номер источника — целое число в поле «Начальное качество» узла)");
}

// Fills the list that QualityNote judges, with a source number as the key and the junction's row
// beside it. Types other than "3" get the single pair 0, 0.
void TCalcControl::QualityItems(TAlphaRender &Render, const QString &QType, TIntList &Items) {
  Items.Clear();
  if (QType != QLatin1String("3")) {
    Items.Add(0, 0);
    return;
  }
  VGLayer *l = Render.GetLayer(Model("Junction"));
  const int c = l ? l->Sem()->ColID(QStringLiteral("InitQual")) : 0;
  if (c <= 0)
    return;
  TMemTable *s = l->Sem();
  for (int row = 0; row < s->Count(); ++row) {
    const QString text = s->Get(c, s->GetKey(row), -1);
    // A junction with an empty field is simply no source and gets no item.
    if (text.isEmpty())
      continue;
    bool ok = false;
    const qint64 key = text.trimmed().toLongLong(&ok);
    // The text "5" in row 2 adds key 5 with row 2, while "abc" adds -1 with its row, which
    // QualityNote does not count as a source.
    Items.Add(ok ? key : -1, row);
  }
}
