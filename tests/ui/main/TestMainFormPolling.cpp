// The main window's side of the measured data (warnings and polling lines
// in the main log) and the device placement commands.
#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "calc/DataManager.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "map/MapModel.h"
#include "ui/frames/LogFrame.h"
#include "ui/main/MainActions.h"
#include "ui/frames/ReportTableFrame.h"

#include <QAction>
#include <QTabWidget>

namespace {

// Drives the placement commands and the measured-data log through a real main form, with prompts
// answered by the fixture's stub. The placement test first builds a three-node path, then runs
// each command and checks both the resulting tab's text and the selection masks left on the nodes.
// The path must be loaded before any placement, because the helpers work on the layer and node ids
// it stores. The log test needs no model: it feeds a hand-made device table to the form's data
// manager and reads the main log.
class MainFormPolling : public MainFormTest {
protected:
  // The sewage template with the junctions a - b - c joined by two pipes.
  void LoadPath() {
    ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/../../res/templates/Empty.vavIruzoz", false), QString());
    // Loading may leave messages of its own, and the placement test later compares the whole
    // message list with a single entry.
    Prompts.Messages.clear();
    TAlphaRender &m = *Form->Render();
    Junc = m.GetLayer(MapTest::Full("Model", "Junction"));
    VGLayer *pipe = m.GetLayer(MapTest::Full("Model", "Pipe"));
    ASSERT_TRUE(Junc && pipe);
    for (int i = 0; i < 3; ++i)
      Node[i] = MapTest::AddPoint(Junc, 50 * i, 0);
    // Pipe 0 runs from x = 0 to 50 between nodes 0 and 1, pipe 1 from 50 to 100 between nodes 1
    // and 2, so both share the middle node.
    for (int i = 0; i < 2; ++i) {
      const qint64 p = MapTest::AddLine(pipe, {{50.0 * i, 0}, {50.0 * i + 50, 0}});
      pipe->SetMaster(p, true, Junc, Node[i]);
      pipe->SetMaster(p, false, Junc, Node[i + 1]);
    }
    Form->Actions->UpdateAll();
  }
  QString Place(const char *Action, const QString &Count) {
    // Selection left by an earlier call would blur the next result: after "101", a run choosing
    // only the centre could not be told apart by its mask.
    for (const qint64 id : Node)
      Junc->RemMask(id, TTag::kMaskSelected);
    Prompts.TextReply = Count;
    QAction *a = Form->Actions->Action(QLatin1String(Action));
    EXPECT_TRUE(a->isEnabled());
    a->trigger();
    auto *tab = Form->pcCenter->widget(Form->pcCenter->currentIndex())->findChild<TfrmTab *>();
    EXPECT_TRUE(Form->pcCenter->tabText(Form->pcCenter->currentIndex()).startsWith("Расстановка датчиков "));
    return tab ? tab->AsText() : QString();
  }
  // One digit per node in path order, so "101" means both ends are selected and the middle is not.
  QString Selected() {
    QString s;
    for (const qint64 id : Node)
      s += Junc->Sem()->IsMask(id, TTag::kMaskSelected) ? '1' : '0';
    return s;
  }
  VGLayer *Junc = nullptr;
  qint64 Node[3] = {};
};

} // namespace

TEST_F(MainFormPolling, PlacementCommandsSelectTheChosenNodesAndListThem) {
  LoadPath();
  // The fast method: the two ends, selected but not listed.
  QString text = Place("FastPressDevAction", "2");
  EXPECT_EQ(text.trimmed().split('\n').size(), 1) << text.toStdString();
  EXPECT_EQ(Selected(), "101");
  // The exhaustive method: the centre first.
  text = Place("PressDevAction", "1");
  const QStringList lines = text.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2) << text.toStdString();
  // The tab after the id makes the match exact: id 5 would not pass for 57.
  EXPECT_TRUE(lines[1].startsWith(QString::number(Node[1]) + '\t'));
  EXPECT_EQ(Selected(), "010");
  // A count that is no number asks nothing more.
  const int tabs = Form->pcCenter->count();
  Prompts.TextReply = "много";
  Form->Actions->Action("PressDevAction")->trigger();
  EXPECT_EQ(Form->pcCenter->count(), tabs);
  EXPECT_EQ(Prompts.Messages, QStringList{"Неверное количество: много"});
}

TEST_F(MainFormPolling, DataWarningsAndPollingLinesGoToTheMainLog) {
  TDataManager &dm = *Form->Context.DataManager;
  TMemTable devices;
  for (const char *c : {"TableName", "TimeFld", "ValFld", "Filter", "DTFormat", "UDL", "Mult", "Delta", "LimitMin",
                        "LimitMax", "DeltaDev", "Time", "DevValue"})
    devices.AddCol(QString::fromLatin1(c));
  devices.Add(7);
  const std::pair<const char *, const char *> cells[] = {
      {"TableName", "meas"}, {"TimeFld", "ts"}, {"ValFld", "val"}, {"Filter", "1=1; DROP TABLE x"},
      {"DTFormat", "yyyy-mm-dd"}, {"UDL", "db.udl"}};
  for (const auto &[col, text] : cells)
    devices.Put(devices.ColID(QLatin1String(col)), 7, QString::fromUtf8(text), -1);
  QFile db(Dir.filePath("db.sqlite"));
  ASSERT_TRUE(db.open(QIODevice::WriteOnly));
  db.close();
  QFile udl(Dir.filePath("db.udl"));
  ASSERT_TRUE(udl.open(QIODevice::WriteOnly));
  const QString init = QStringLiteral("Provider=SQLite3;Data Source=db.sqlite\r\n");
  // The byte order mark FF FE announces little-endian UTF-16; the text follows at two bytes per
  // code unit.
  udl.write("\xFF\xFE", 2);
  udl.write(reinterpret_cast<const char *>(init.utf16()), init.size() * 2);
  udl.close();
  dm.ProjectDir = Dir.path();
  dm.PauseMs = 3600000;
  // The same table is initialised and reported twice, yet the log must hold the Filter warning of
  // row 7 once.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(dm.Init(&devices, Dir.filePath("proj")), QString());
    Form->ShowDataWarnings();
  }
  const QString log = Form->frmLog->AsText();
  EXPECT_EQ(log.count("Измеренные данные: 7, Filter, "), 1) << log.toStdString();
  ASSERT_TRUE(dm.LogCallback);
  dm.LogCallback("Опрос данных остановлен: проба");
  EXPECT_TRUE(Form->frmLog->AsText().contains("Опрос данных остановлен: проба"));
  dm.Close();
}
