// The main window's side of the measured data and of the pressure-device
// placement: polling errors and the end of polling go to the main log, the
// devices refused at a set-up are told there once, and the commands
// "Расчет контрольных точек" and "Быстрый расчет контрольных точек" run the
// placement of the graph commands.
#include "ui/main/MainForm.h"

#include "app/GraphCommands.h"
#include "calc/DataManager.h"
#include "ui/main/MainActions.h"

void TMainForm::AttachPolling() {
  if (Context.DataManager)
    Context.DataManager->LogCallback = [this](const QString &Line) { LogMessage(Line, nullptr); };
  Actions->SetHandler(QStringLiteral("PressDevAction"), [this] { PlacePressDevices(false); });
  Actions->SetHandler(QStringLiteral("FastPressDevAction"), [this] { PlacePressDevices(true); });
}

void TMainForm::ShowDataWarnings() {
  const QStringList now = Context.DataManager ? Context.DataManager->Warnings() : QStringList();
  // A project's set-up runs more than once while it opens: each line once.
  for (const QString &w : now)
    if (!FShownDataWarnings.contains(w))
      LogMessage(QStringLiteral("Измеренные данные: ") + w, nullptr);
  FShownDataWarnings = now;
}

void TMainForm::PlacePressDevices(bool Fast) {
  RunCommand(QString(), [this, Fast] { GraphCommands->PlacePressDevices(Fast); });
}
