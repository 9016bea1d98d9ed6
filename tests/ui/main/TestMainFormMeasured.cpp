// Measured data set up and used through the window alone: a device placed on
// the map and linked to a SQLite file in the property tree, its polling, a
// run from the latest measured moment, and a lock of the file as the status
// bar and the main log tell it.

#include "MainFormTestKit.h"
#include "WaterProjectKit.h"

#include "../../map/MapTestKit.h"
#include "calc/DataManager.h"
#include "core/AttributeTable.h"
#include "core/SettingsStore.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/frames/FrameLayerList.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/SemTableModel.h"
#include "ui/frames/SemView.h"
#include "ui/frames/LogFrame.h"
#include "ui/frames/MeasuredChartFrame.h"
#include "ui/frames/ReportTableFrame.h"
#include "ui/main/DataCalendar.h"
#include "ui/main/MainActions.h"
#include "ui/main/ResultTabs.h"
#include "ui/main/StatusPanels.h"
#include "ui/map/MapFrame.h"
#include "ui/TreeGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

const QString kWriter = QStringLiteral("measured-writer");

class MainFormMeasured : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    const QString project = Dir.filePath("Net1.darOdizo");
    ASSERT_NO_FATAL_FAILURE(SaveImportedWaterProject("small", "Net1", project));
    ASSERT_EQ(Form->LoadModelFile(project, true), QString());
    Prompts.Messages.clear();
  }
  void TearDown() override {
    QSqlDatabase::removeDatabase(kWriter);
    MainFormTest::TearDown();
  }
  VGLayer *Layer(const char *Name) { return Form->Render()->GetLayer(MapTest::Full("Model", Name)); }
  // A SQLite file of pressures, its last value at 10:17 on 5 January 2026.
  QString MakeDatabase() {
    const QString path = Dir.filePath("meas.sqlite");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kWriter);
    db.setDatabaseName(path);
    EXPECT_TRUE(db.open());
    for (const char *sql : {"create table meas(dev integer, ts text, val real)",
                            "insert into meas values (1, '2026-01-05 08:00:00', 31.5)",
                            "insert into meas values (1, '2026-01-05 09:00:00', 32.0)",
                            "insert into meas values (1, '2026-01-05 10:17:00', 30.75)",
                            "insert into meas values (2, '2026-01-05 11:00:00', 99)"})
      Exec(sql);
    return path;
  }
  void Exec(const char *Sql) {
    QSqlQuery q(QSqlDatabase::database(kWriter));
    EXPECT_TRUE(q.exec(QString::fromUtf8(Sql))) << Sql << ": " << q.lastError().text().toStdString();
  }
  // Opens the property tree's editor of Field for the shown object.
  QWidget *OpenEditor(const char *Field) {
    TfrmVTreeView *view = Form->frmTreePropEdit->TreeView;
    const int line = PropertyTreeLine(*Form->frmTreePropEdit, QString::fromUtf8(Field));
    EXPECT_GE(line, 0) << Field;
    if (line < 0 || !view->SetActiveCell(line, 1))
      return nullptr;
    return view->EditControl;
  }
  // Types Text into the property tree's cell of Field and presses Enter.
  void Type(const char *Field, const QString &Text) {
    auto *ed = qobject_cast<QLineEdit *>(OpenEditor(Field));
    ASSERT_NE(ed, nullptr) << Field;
    ed->setText(Text);
    QTest::keyClick(ed, Qt::Key_Return);
  }
  // Serves events until Done holds or Ms pass; answers whether it held.
  bool WaitUntil(const std::function<bool()> &Done, int Ms) {
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
  }
  QString Status() const { return Form->StatusBar->Text(3); }
  // Shows the window, with a clear history over an unchanged model, and
  // places a device on its map with the tool; Dev: the device layer, ID:
  // the new device.
  void PlaceDevice(VGLayer *&Dev, qint64 &ID) {
    Form->resize(1400, 900);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Dev = Layer("Device");
    ASSERT_NE(Dev, nullptr);
    ASSERT_EQ(Dev->Sem()->Count(), 0);
    History->Clear();
    Form->Render()->SetModified(false);
    Form->ToolGroup->button(int(TMapTool::AddDev))->click();
    QTest::mouseClick(Form->Map->Image, Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_EQ(Dev->Sem()->Count(), 1);
    ID = Dev->Sem()->GetKey(0);
  }
};

} // namespace

TEST_F(MainFormMeasured, ADeviceLinkedInTheWindowIsPolledRunsFromItsLatestMomentAndTellsALock) {
  const QString db = MakeDatabase();
  // Every query may wait a second for the database; circles follow each other in two.
  ProgramSettings->SetInt(QStringLiteral("CommandTimeout"), 1);
  TDataManager &dm = *Form->Context.DataManager;
  dm.PauseMs = 2000;
  // A device placed on the map shows in the property tree.
  VGLayer *dev = nullptr;
  qint64 id = 0;
  ASSERT_NO_FATAL_FAILURE(PlaceDevice(dev, id));
  ASSERT_EQ(Form->frmTreePropEdit->UserObj(), dev);

  // Its link typed and chosen in the tree: the file through the cell's "...".
  Type("Name", QStringLiteral("Давление у насоса"));
  QStringList offered;
  Form->frmTreePropEdit->ChooseFile = [&](const QStringList &Filters) {
    offered = Filters;
    return db;
  };
  QWidget *udl = OpenEditor("UDL");
  ASSERT_NE(udl, nullptr);
  auto *dots = udl->findChild<QToolButton *>();
  ASSERT_NE(dots, nullptr);
  dots->click();
  ASSERT_TRUE(qobject_cast<QLineEdit *>(Form->frmTreePropEdit->TreeView->EditControl));
  QTest::keyClick(Form->frmTreePropEdit->TreeView->EditControl, Qt::Key_Return);
  EXPECT_EQ(offered.value(0), QStringLiteral("Связь с данными и базы SQLite (*.udl *.sqlite *.sqlite3 *.db *.db3)"));
  const std::pair<const char *, const char *> cells[] = {{"TableName", "meas"}, {"TimeFld", "ts"}, {"ValFld", "val"},
                                                         {"Filter", "dev = 1"}, {"DTFormat", "yyyy-mm-dd hh:nn:ss"}};
  for (const auto &[field, text] : cells)
    ASSERT_NO_FATAL_FAILURE(Type(field, QString::fromUtf8(text)));
  TMemTable *sem = dev->Sem();
  EXPECT_EQ(sem->Get(sem->ColID("UDL"), id, -1), db);
  EXPECT_EQ(sem->Get(sem->ColID("Filter"), id, -1), "dev = 1");

  // Polled without opening the project again: the calendar offers its day.
  const double last = 46027 + (10 * 60 + 17) / 1440.0;
  ASSERT_TRUE(WaitUntil([&] { return dm.Count() == 1 && dm.GetMaxMoment(-1) == last; }, 10000))
      << dm.Count() << ' ' << Status().toStdString() << '\n' << Form->frmLog->AsText().toStdString();
  // The circle that read it has ended.
  ASSERT_TRUE(WaitUntil([&] { return Status().startsWith("Пауза в запросах"); }, 3000)) << Status().toStdString();
  EXPECT_FALSE(Form->Calendar->isHidden());
  EXPECT_EQ(Form->Calendar->Date(), 46027);
  EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join('\n').toStdString();
  SaveGrab(*Form, "LinkedDevicePolled"); // the device on the map, its link in the tree, the calendar on 5 January

  // The run starts from the latest measured moment, chosen in the options.
  VGLayer *option = Layer("Option");
  Form->ShowObjectProperties(option, option->Sem()->GetKey(0));
  auto *start = qobject_cast<QComboBox *>(OpenEditor("DateRepl"));
  ASSERT_NE(start, nullptr);
  const int latest = start->findText(QStringLiteral("Последний замер"));
  ASSERT_GE(latest, 0);
  start->setCurrentIndex(latest);
  QTest::keyClick(start, Qt::Key_Return);
  EXPECT_EQ(option->Sem()->Get(option->Sem()->ColID("DateRepl"), option->Sem()->GetKey(0), -1), "1");
  Form->Actions->UpdateAll();
  Form->Actions->Action("RunOfflineAction")->trigger();
  ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
  WaitForRun();
  // 10:17 less the 15 minutes averaged and the day the run lasts, cut to its hour step.
  EXPECT_EQ(Form->Context.StartDay, 46026);
  EXPECT_EQ(Form->Context.StartSec, 10 * 3600);

  // A lock on the file: the status tells the wait within a polling period.
  Exec("begin exclusive");
  Exec("insert into meas values (1, '2026-01-05 10:30:00', 29.5)");
  QElapsedTimer locked;
  locked.start();
  const QString waiting = QStringLiteral("Ожидание ответа базы данных: Датчик «Давление у насоса»");
  ASSERT_TRUE(WaitUntil([&] { return Status().startsWith(waiting); }, dm.PauseMs + 4000)) << Status().toStdString();
  // The pause, the status bar's one-second refresh and the wait itself.
  EXPECT_LT(locked.elapsed(), dm.PauseMs + 3000);
  SaveGrab(*Form, "LockedDatabaseWaiting"); // status bar: "Ожидание ответа базы данных: Датчик «Давление у насоса» (N сек.)"
  ASSERT_TRUE(WaitUntil([&] { return Form->frmLog->AsText().contains("база данных не выполнила запрос"); }, 10000));

  // Unlocked: polling says it is back, and brings the row written meanwhile.
  Exec("commit");
  const QString back = QStringLiteral("Датчик «Давление у насоса»: опрос возобновлен");
  ASSERT_TRUE(WaitUntil([&] { return Form->frmLog->AsText().contains(back) && Status().startsWith("Пауза в запросах"); },
                        dm.PauseMs + 6000))
      << Status().toStdString() << '\n' << Form->frmLog->AsText().toStdString();
  EXPECT_EQ(dm.GetMaxMoment(-1), 46027 + 10.5 / 24);
  SaveGrab(*Form, "PollingBack"); // the log: the failure in Russian, then "опрос возобновлен"
}

// Placing a device is one step of the history that marks the model changed,
// and a double-click on any cell of the device table opens it (the number
// cell centres the map) without a failure or a name of code in a message.
TEST_F(MainFormMeasured, APlacedDeviceIsOneUndoStepAndItsTableOpensEveryCell) {
  VGLayer *dev = nullptr;
  qint64 id = 0;
  ASSERT_NO_FATAL_FAILURE(PlaceDevice(dev, id));
  EXPECT_TRUE(Form->Render()->Modified());
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Добавление устройства"));
  History->Undo();
  EXPECT_EQ(dev->Sem()->Count(), 0);
  EXPECT_FALSE(History->CanUndo());
  History->Redo();
  ASSERT_EQ(dev->Sem()->Count(), 1);
  ASSERT_EQ(dev->Sem()->GetKey(0), id);
  dev->Sem()->Put(dev->Sem()->ColID("Name"), id, QStringLiteral("Датчик 1"), 0);

  ASSERT_TRUE(Form->frmLayerList->SelectLayer(dev, -1));
  QPointer<TfmSemView> table = Form->frmLayerList->miLayerSemanticClick();
  ASSERT_FALSE(table.isNull());
  table->show();
  QCoreApplication::processEvents();
  QTableView *grid = table->StringGrid;
  for (int c = 0; c < table->Model->columnCount(); ++c) {
    SCOPED_TRACE(table->Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    grid->scrollTo(table->Model->index(0, c));
    const QRect cell = grid->visualRect(table->Model->index(0, c));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_FALSE(table.isNull());
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join('\n').toStdString();
    Prompts.Messages.clear();
    if (c == 1)
      SaveGrab(*table, "DeviceTableEditing"); // the name cell of the one device open in its editor
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Escape);
  }
  EXPECT_EQ(dev->Sem()->Get(dev->Sem()->ColID("Name"), id, -1), QStringLiteral("Датчик 1"));
  delete table.data();
}

// The calendar marks the days that hold measured data, and a day picked in
// it draws an open device chart anew for that day.
TEST_F(MainFormMeasured, TheCalendarMarksDaysWithDataAndAPickedDayRedrawsTheDeviceChart) {
  VGLayer *dev = nullptr;
  qint64 id = 0;
  ASSERT_NO_FATAL_FAILURE(PlaceDevice(dev, id));
  // Values typed into the device: two on 29 December 2025, three on 5 January 2026.
  TMemTable *sem = dev->Sem();
  sem->Put(sem->ColID("Name"), id, QStringLiteral("Расход в узле"), 0);
  sem->Put(sem->ColID("Time"), id, QStringLiteral("46020.25\r\n46020.5\r\n46027.25\r\n46027.5\r\n46027.75"), 0);
  sem->Put(sem->ColID("DevValue"), id, QStringLiteral("1\r\n2\r\n3\r\n4\r\n5"), 0);
  TDataManager &dm = *Form->Context.DataManager;
  ASSERT_TRUE(WaitUntil([&] { return dm.Count() == 1 && !Form->Calendar->isHidden(); }, 5000));
  for (const auto &[day, marked] : {std::pair{46019, false}, {46020, true}, {46023, false}, {46027, true}})
    EXPECT_EQ(Form->Calendar->HasData(day), marked) << day;
  EXPECT_EQ(Form->Calendar->Date(), 46027);
  SaveGrab(*Form->Calendar, "CalendarMarksDataDays"); // January: dots on 29 December (grey) and on the chosen 5th

  // The chart of the device shows the calendar's day.
  dev->CurrentID = id;
  Form->Render()->CurrentLayer = dev;
  Form->Actions->Action("GraphAction")->trigger();
  ASSERT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join('\n').toStdString();
  auto *chart = Form->pcCenter->findChild<TfrmSCADA *>();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Points().X, (std::vector<double>{46027.25, 46027.5, 46027.75}));
  // Another day picked: the open chart follows.
  const QDate picked = TDataCalendar::DayDate(46020);
  Form->Calendar->setSelectedDate(picked);
  emit Form->Calendar->clicked(picked);
  EXPECT_EQ(chart->Points().X, (std::vector<double>{46020.25, 46020.5}));
  EXPECT_EQ(chart->MinMoment, 46020.25);
  SaveGrab(*Form->Calendar, "CalendarPickedDay"); // December: 29th chosen with its dot, 30th and 31st without
  QTest::qWait(50);
  SaveGrab(*Form, "DeviceChartOfPickedDay"); // the tab "Датчик Расход в узле": the two values of 29 December
}

// The flow calibration report of a run without flow calibration points says
// why its total is 0, under the total, in the table the user reads.
TEST_F(MainFormMeasured, TheFlowCalibrationReportSaysWhyItsTotalIsZero) {
  Form->resize(1400, 900);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  Form->Actions->UpdateAll();
  Form->Actions->Action("RunOfflineAction")->trigger();
  ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
  WaitForRun();
  Form->Actions->UpdateAll();
  Form->Actions->Action("FlowCalReportAction")->trigger();
  ASSERT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join('\n').toStdString();
  auto *tab = Form->pcCenter->currentWidget()->findChild<TfrmTab *>();
  ASSERT_NE(tab, nullptr);
  const QStringList lines = tab->AsText().trimmed().split('\n');
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[lines.size() - 2].startsWith(QStringLiteral("Итог:\t0.000"))) << tab->AsText().toStdString();
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Итог равен 0: в слое «") + Layer("Calibr")->Caption +
                                      QStringLiteral("» нет точек калибровки расхода (ResFlow)")))
      << tab->AsText().toStdString();
  // The note runs across the table, so it can be read whole.
  const int rows = tab->Table().RowCount();
  EXPECT_EQ(tab->StringGrid->columnSpan(rows - 1, 0), tab->Table().ColumnCount());
  EXPECT_EQ(tab->StringGrid->columnSpan(rows - 2, 0), 1);
  QTest::qWait(50);
  SaveGrab(*Form, "FlowCalibrationZeroTotal"); // the report tab: header, "Итог: 0.000" and the line saying why
}
