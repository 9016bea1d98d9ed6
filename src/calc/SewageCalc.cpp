#include "calc/SewageCalc.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/DateTimeFormat.h"

TSewageCalc::TSewageCalc(const QString &LibPath) : Engine(std::make_unique<TSWMMEngine>(LibPath)) {}

TSewageCalc::~TSewageCalc() {
  // The thread must be gone before the engine it steps is released.
  if (isRunning()) {
    StopReq = true;
    wait();
  }
}

void TSewageCalc::Execute() {
  if (!FileStream)
    throw ERvError(QStringLiteral("Нет файла расчета"));
  Code = 0;
  // The simulation is ended on every path, also when a step or a write raises.
  struct TEnd {
    TSewageCalc &Run;
    bool Done = false;
    void End() {
      Done = true;
      Run.ExtUpdate = nullptr;
      Run.Engine->Stop_();
    }
    ~TEnd() {
      if (!Done) {
        try {
          End();
        } catch (...) {
          // The failure that brought us here is the one the log gets.
        }
      }
    }
  } end{*this};
  double elapsed = 0;
  // The step that ends the simulation answers 0 days, yet may still bring
  // the last report: its time is the record before it and one report step.
  const qint32 reportStep = Engine->GetReportStep();
  qint32 lastSecs = 0;
  do {
    const int code = Engine->Step(elapsed);
    if (code > 0) {
      Failed = true;
      Log(QStringLiteral("Ошибка расчета канализации, код ") + QString::number(code));
      break;
    }
    if (Engine->HydraulToStream(*FileStream, 0, 0)) {
      // Days as a double miss many whole seconds by a rounding error (1:55:00
      // comes back as 6899.999... seconds); the tolerance keeps such a report
      // on its second instead of the one before.
      lastSecs = elapsed != 0 ? TruncToInt32(elapsed * 86400 + 1e-6) : lastSecs + reportStep;
      Minutes = SecondsToTimeText(lastSecs, true);
      ReportRecord(*FileStream);
      if (StopReq)
        break;
    }
  } while (elapsed != 0);
  end.End();
}
