/*
 * Repeats the last water run on a timer and swaps its results in when the run completes.
 * RecalcTimerTimer prepares the new results file and the engine, then puts the run in FCtx.WC; the
 * callbacks it installs lead to RecalcProgress and RecalcFinished, and the latter arms the timer
 * for the next round. FCtx.WC is the shared sign that a run is under way, while FRun tells whether
 * that run was started here. Until the run takes over the writer, each failure after the file is
 * opened ends in Abandon.
 */
#include "app/PeriodicRecalc.h"

#include "app/CalcControl.h"
#include "app/CalcMoments.h"
#include "app/MainContext.h"
#include "app/ResultsFiles.h"
#include "calc/WaterCalc.h"
#include "core/Errors.h"
#include "core/Prompt.h"
#include "core/TempFolder.h"
#include "map/MapModel.h"

#include <QFile>

#include <cstdio>
#include <utility>

TPeriodicRecalc::TPeriodicRecalc(TMainContext &Ctx, TResultsFiles &Results, TCalcControl &Calc)
    : FCtx(Ctx), FRes(Results), FCalc(Calc) {
  FTimer.setInterval(FInterval);
  // The connection ends with FTimer, a member, so the captured this stays valid for as long as the
  // timer can fire.
  QObject::connect(&FTimer, &QTimer::timeout, [this] { RecalcTimerTimer(); });
  FCalc.View.SetRecalcInterval = [this](int Ms) { SetInterval(Ms); };
  FCalc.View.ArmRecalc = [this](int Ms) {
    SetInterval(Ms);
    Arm();
  };
}

TPeriodicRecalc::~TPeriodicRecalc() {
  // Both hooks capture this and the view outlives the object, so they are cleared here.
  FCalc.View.SetRecalcInterval = nullptr;
  FCalc.View.ArmRecalc = nullptr;
}

void TPeriodicRecalc::SetInterval(qint32 Ms) {
  FInterval = Ms;
  // Qt fires a timer of interval 0 on each pass of the event loop, so 0 has to stop it. A new
  // interval alone does not start a stopped timer; that takes Arm.
  if (Ms == 0)
    FTimer.stop();
  else
    FTimer.setInterval(Ms);
}

void TPeriodicRecalc::Arm() {
  // Starting a running timer restarts its countdown. With the default of 30 * 60000 = 1800000 ms,
  // the next firing comes half an hour after this call.
  if (FInterval != 0)
    FTimer.start(FInterval);
}

void TPeriodicRecalc::Disarm() { FTimer.stop(); }

bool TPeriodicRecalc::Armed() const { return FTimer.isActive(); }

qint32 TPeriodicRecalc::Interval() const { return FInterval; }

// FRun is only compared, never dereferenced. The test for null keeps "no run" from matching an
// empty FCtx.WC.
bool TPeriodicRecalc::Recalculating() const { return FRun && FRun == FCtx.WC; }

QString TPeriodicRecalc::TempFile(const char *Extension) const {
  // The name is worked out on each call, so TempDirectory and PrevCalcName must stay the same from
  // the opening of a file to its rename or removal.
  return ProjectTempFile(FCtx.TempDirectory, FCtx.PrevCalcName, QLatin1String(Extension));
}

void TPeriodicRecalc::Log(const QString &Text) {
  if (FCalc.View.LogMessage)
    FCalc.View.LogMessage(Text);
}

void TPeriodicRecalc::Abandon(std::unique_ptr<QFile> &Writer) {
  Writer.reset();
  QFile::remove(TempFile(".NextResWater"));
}

void TPeriodicRecalc::RecalcTimerTimer() {
  FTimer.stop();
  // A run under way is left alone; its end arms the timer again.
  if (FCtx.WC || !FRes.Render)
    return;
  // The names of the temporary files are built from PrevCalcName, so it has to be filled before
  // the first TempFile call.
  if (FCtx.PrevCalcName.isEmpty())
    FCtx.PrevCalcName = FCtx.LastFileName;

  QByteArray text;
  if (!ReadPrivateFile(TempFile(".TempINP"), text)) {
    Log(QStringLiteral("Ошибка запуска автопересчета модели"));
    return;
  }
  // A header that is missing or shorter than the lead leaves the writer null, which ends in the
  // same message as a file that cannot be opened.
  QByteArray header;
  QFile headerFile(TempFile(".TempResWater"));
  if (headerFile.open(QIODevice::ReadOnly))
    header = headerFile.readAll();
  std::unique_ptr<QFile> writer;
  if (header.size() >= TResultsFiles::WaterLeadSize)
    writer = OpenResultsWriter(TempFile(".NextResWater"));
  if (!writer || writer->write(header) != header.size()) {
    // Nothing of ours is left under the name, unless another copy holds it.
    if (writer)
      Abandon(writer);
    Prompt().Message(TPromptKind::Error, QStringLiteral("Файл расчета занят"));
    return;
  }

  const auto fail = [&](const QString &Text) {
    Abandon(writer);
    Prompt().Message(TPromptKind::Error, Text);
  };
  if (FCtx.CalcMode < 0)
    FCtx.CalcMode = FCalc.OptionInt(QStringLiteral("DateRepl"), 2);
  // A duration of 0 or less is read from the options again; 0 then still passes, and only a
  // negative one stops the start.
  if (FCtx.CalcDuration < 1)
    FCtx.CalcDuration = FCalc.OptionInt(QStringLiteral("Duration"), -1);
  if (FCtx.CalcDuration < 0)
    return fail(QStringLiteral("Проверьте настройку длительности расчета"));
  if (FCtx.CalcMode == 2)
    return fail(QStringLiteral("Настройка замены времени не предусматривает пересчета"));

  // The start moment as the run command works it out, always with data.
  TCalcStartInput in;
  in.CalcMode = FCtx.CalcMode;
  in.CalcDuration = FCtx.CalcDuration;
  in.ReportStep = FCtx.ReportStep;
  // Days to minutes: an offset of 2 gives 2880.
  in.AvgMinutes = FCtx.CalcOfs * 1440;
  in.HasMeasured = true;
  // Read once, so that the start moment and the rewritten lead rest on the same instant.
  const double now = FCalc.NowMoment();
  in.Now = now;
  if (in.CalcMode == 1)
    in.MaxMeasured = FCalc.LatestMeasuredMoment();
  const TCalcStart start = CalcStartMoment(in);
  FCtx.NextStartDay = start.StartDay;
  FCtx.NextStartSec = start.StartSec;

  if (!FRes.RewriteWaterLead(*writer, now, FCtx.NextStartDay, FCtx.NextStartSec))
    return fail(QStringLiteral("Файл расчета занят"));

  // Taken before the button text changes, and stored in the context only once the run is sure to
  // start.
  const QString caption = FCalc.View.Caption ? FCalc.View.Caption() : QString();
  std::unique_ptr<TWaterCalc> run;
  int code = -1;
  try {
    // The second becomes a fraction of the day: day 45000 and second 21600 give 45000.25.
    run = std::make_unique<TWaterCalc>(FCtx.NextStartDay + FCtx.NextStartSec / 86400.0, FCalc.WaterLib);
    TEpaEngine16 &e = *run->Engine;
    code = e.OpenM(text);
    if (code == 0)
      code = e.OpenH();
    if (code == 0) {
      for (const auto &[slot, layer] : TCalcControl::LayerSlots(*FRes.Render, TCalcKind::Water))
        e.SetLayerObj(slot, quint64(reinterpret_cast<quintptr>(layer)));
      // The repeated text starts at the new second; its end moves with it,
      // so the run keeps its length.
      const int shift = FCtx.NextStartSec - e.Tstart();
      // The shift is taken before the old start is overwritten. With start 3600, end 90000 and new
      // start 7200 it is 3600, the end becomes 93600 and the length stays 86400; an earlier start
      // gives a negative shift.
      e.SetTstart(FCtx.NextStartSec);
      e.SetIntVar(WE_VAR_DURATION, e.GetIntVar(WE_VAR_DURATION) + shift);
      FCtx.ReportStep = e.Rstep();
      // The records follow the copied header, so the file's size at this point is their offset.
      run->RunDataStartPos = writer->size();
      run->Init(FCtx.DataManager.get(), FRes.Render);
    }
  } catch (const std::exception &ex) {
    Abandon(writer);
    Log(QStringLiteral("Пересчет не запущен: ") + FailureText(ex));
    return;
  }
  if (code != 0) {
    Abandon(writer);
    Log(QStringLiteral("Пересчет не запущен: расчет не принял исходные данные (код %1)").arg(code));
    return;
  }

  FCtx.CalcCaption = caption;
  // From here the run owns the file, and closing, renaming or removing it falls to RecalcFinished.
  run->FileStream = std::move(writer);
  run->ExtUpdate = [this](int, const QString &Minutes, int Count) { RecalcProgress(Minutes, Count); };
  run->ExtFinish = [this](const QString &Text) { RecalcFinished(Text); };
  FCalc.Adopt(*run);
  FCtx.WC = run.release();
  FRun = FCtx.WC;
  if (FCalc.View.SetCaption)
    FCalc.View.SetCaption(QStringLiteral("STOP!"));
  if (FCalc.View.Running)
    FCalc.View.Running(true);
  // Started last, when the callbacks, FCtx.WC and FRun that its end relies on are all in place.
  FCtx.WC->start();
}

void TPeriodicRecalc::RecalcProgress(const QString &Text, qint32) {
  // The slider and the record count stay with the results shown.
  if (FCalc.View.Status)
    FCalc.View.Status(QStringLiteral("Пересчет: ") + Text);
}

void TPeriodicRecalc::RecalcFinished(const QString &) {
  // Cleared first, so that the view's hooks called below no longer find a run under way.
  auto *run = std::exchange(FCtx.WC, nullptr);
  FRun = nullptr;
  const bool whole = run && run->Completed;
  if (run)
    run->FileStream.reset();
  const QString next = TempFile(".NextResWater"), results = TempFile(".ResWater");
  bool replaced = false;
  if (whole) {
    // The old file is closed and its cached record dropped before the rename; an open handle could
    // go on reading the replaced file or block the rename.
    FCtx.ResFile.reset();
    FRes.ForgetCachedRecord();
    replaced = std::rename(QFile::encodeName(next).constData(), QFile::encodeName(results).constData()) == 0;
    if (!replaced)
      Log(QStringLiteral("Не удалось заменить файл расчета ") + results);
    // Opened even when the rename failed, since ResFile was closed above and the previous results
    // are still under this name. If opening fails, ResFile stays null.
    auto reader = std::make_unique<QFile>(results);
    if (reader->open(QIODevice::ReadOnly))
      FCtx.ResFile = std::move(reader);
  }
  if (!replaced)
    QFile::remove(next);
  if (FCalc.View.SetCaption)
    FCalc.View.SetCaption(FCtx.CalcCaption);
  // The header read again sets the start moment, the record count and the
  // slider of the results shown, new or kept.
  FRes.ReadWaterResultsHeader(FCtx.ResFile.get());
  // The new results start elsewhere: the time shown and the calculated
  // layers follow them at once.
  if (replaced) {
    if (FCalc.View.SetTimeBarTag)
      FCalc.View.SetTimeBarTag(-1);
    if (FCalc.View.TimeBarChange)
      FCalc.View.TimeBarChange();
  }
  if (FCalc.View.Status)
    FCalc.View.Status(replaced ? QStringLiteral("Пересчет закончен") : QStringLiteral("Пересчет остановлен"));
  if (FCalc.View.Running)
    FCalc.View.Running(false);
  // Reached after stopped runs too, and the full interval counts from here; if the interval was
  // set to 0 meanwhile, nothing starts.
  Arm();
  FCalc.RepaintModelLayers();
}
