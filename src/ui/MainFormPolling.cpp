// The main window's side of the measured data and of the pressure-device
// placement: polling errors and the end of polling go to the main log, the
// devices refused at a set-up are told there once, and the commands
// "Расчет контрольных точек" and "Быстрый расчет контрольных точек" place the
// devices on the model's network and list them in a table tab.
#include "ui/MainForm.h"

#include "calc/CalcPressDevPosUnit.h"
#include "calc/OXU_DataManager.h"
#include "core/Numbers.h"
#include "core/OXU_Graph.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "tools/GraphUtils.h"
#include "ui/MainActions.h"

#include <QElapsedTimer>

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
  QString text = QStringLiteral("30");
  if (!Prompt().AskText(QStringLiteral("Окно ввода"), QStringLiteral("Количество"), text))
    return;
  qint32 count = 0;
  if (!TryStrToInt(text.trimmed(), count) || count < 1) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Неверное количество: ") + text);
    return;
  }
  THideProgress hide;
  Progress().Show(QString(), QStringLiteral("Подготовка"), true);
  if (Fast)
    Progress().Show(QStringLiteral("построение графа"), QStringLiteral(":"));
  // Length weights, every link both ways, states ignored.
  const std::unique_ptr<TOXU_Graph> graph =
      BuildNetworkGraph(*Render(), GraphFlags::LineWeights | GraphFlags::PipesBothWays | GraphFlags::IgnoreStates);
  if (Fast)
    Progress().Show(QStringLiteral("ожидайте..."), QStringLiteral("Расчет"));
  // The caption tells how long the placement itself took.
  QElapsedTimer clock;
  clock.start();
  const QStringList lines = Fast ? CalcPressDevFast(*graph, count) : CalcPressDevPositions(*graph, count);
  const double seconds = clock.elapsed() / 1000.0;
  TStringList table;
  for (const QString &l : lines)
    table.Add(l);
  ShowTableTab(table, QStringLiteral("Расстановка датчиков ") + QString::number(seconds, 'f', 2));
}
