// The time bar, the calculation toggles, the calendar of measured days and the
// data status of the main window, and the results a loaded project reopens.

#include "MainFormTestKit.h"

#include "../../app/ResultsTestKit.h"
#include "app/ModelFile.h"
#include "app/ResultsFiles.h"
#include "core/DateTimeFormat.h"
#include "core/TempFolder.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapJournal.h"
#include "map/MapModel.h"
#include "ui/main/DataCalendar.h"
#include "ui/main/MainActions.h"
#include "ui/main/StatusPanels.h"
#include "ui/frames/TimeBar.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

namespace {

using ResultsTest::TBytes;

class MainFormTime : public MainFormTest {
protected:
  QString Project() const { return QFileInfo(TestDataDir() + "/map_water_project.darOdizo").absoluteFilePath(); }
  // A water results file of the project: one node, no links, Records records
  // of 900 seconds from StartDay.
  void WriteResults(int Records, qint32 StartDay = 0, QString ProjectFile = QString()) {
    TBytes b;
    b.Put<quint64>(Form->Results->ProgramVersion).Put<double>(46000).Put<qint32>(900).Put<qint32>(StartDay);
    for (int i = 0; i < 8; ++i)
      b.Put<qint32>(i == 0 ? 0 : 1); // StartSec, then the counts
    b.Map({{1, 0}}).Map({});
    for (int r = 0; r < Records; ++r) {
      b.Put<qint32>(r * 900).Put<qint32>(900);
      for (float v : {1.f, 2.f, 3.f, 4.f})
        b.Put<float>(v + float(r));
    }
    QFile f(ProjectTempFile(Form->Context.TempDirectory, ProjectFile.isEmpty() ? Project() : ProjectFile, ".ResWater"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b.B);
  }
  TMemTable *Option() { return Form->Render()->GetLayer(QStringLiteral("Model\bOption"))->Sem(); }
  QString OptionCell(const char *Col) {
    TMemTable *s = Option();
    return s->Get(s->ColID(Col), s->GetKey(0), -1);
  }
  QString TimeText() const { return Form->TimeBar->edTime->text(); }
  static int Day(const char *Text) { return int(ParseMoment("dd.mm.yyyy hh:nn", QString::fromLatin1(Text))); }
};

TEST_F(MainFormTime, ALoadedProjectReopensItsResultsAndTheSliderCountsTheRecords) {
  const struct {
    int Records;
    bool Enabled;
    int Max;
    const char *Text;
  } cases[] = {{3, true, 2, "0:00"}, {0, false, 0, "Расчет не произведен"}};
  for (const auto &c : cases) {
    WriteResults(c.Records);
    ASSERT_EQ(Form->LoadModelFile(Project(), true), QString());
    ASSERT_EQ(Form->Render()->ModelType, "Water");
    EXPECT_NE(Form->Context.ResFile, nullptr);
    EXPECT_EQ(Form->Context.RunDataCount, c.Records);
    EXPECT_EQ(Form->TimeBar->tbTimeBar->isEnabled(), c.Enabled) << c.Records;
    EXPECT_EQ(Form->TimeBar->tbTimeBar->maximum(), c.Max);
    EXPECT_EQ(TimeText(), QString::fromUtf8(c.Text));
  }
  // Results of another build are not interpreted.
  QFile f(ProjectTempFile(Form->Context.TempDirectory, Project(), ".ResWater"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.write(QByteArray(8, '\x7f'));
  f.close();
  ASSERT_EQ(Form->LoadModelFile(Project(), true), QString());
  EXPECT_EQ(Form->Context.ResFile, nullptr);
  EXPECT_FALSE(Form->TimeBar->tbTimeBar->isEnabled());
  EXPECT_EQ(TimeText(), "Расчет не произведен");
  // A project that fails to load leaves no results of the one before.
  WriteResults(3);
  ASSERT_EQ(Form->LoadModelFile(Project(), true), QString());
  ASSERT_TRUE(Form->TimeBar->tbTimeBar->isEnabled());
  EXPECT_NE(Form->LoadModelFile(Dir.filePath("missing.darOdizo"), true), QString());
  EXPECT_EQ(Form->Context.ResFile, nullptr);
  EXPECT_FALSE(Form->TimeBar->tbTimeBar->isEnabled());
}

// The time position is a view state: moving the slider shows another record
// and keeps the calendar's day, but makes no undo step, no journal line and
// no change of the model to save.
TEST_F(MainFormTime, MovingTheSliderShowsTheRecordAndKeepsTheCalendarDay) {
  WriteResults(12);
  ASSERT_EQ(Form->LoadModelFile(Project(), true), QString());
  ASSERT_GT(Option()->Count(), 0);
  History->Clear();
  ASSERT_FALSE(Form->Render()->Modified());
  Form->Render()->NeedAutoSave = false; // what the load left is not in question
  QSlider *s = Form->TimeBar->tbTimeBar;
  EXPECT_EQ(s->pageStep(), 10);
  s->setValue(2); // as the user's drag does
  EXPECT_EQ(TimeText(), "30:00");
  EXPECT_EQ(Form->Context.TimePosition, 2);
  EXPECT_EQ(OptionCell("Calendar"), QString::number(Form->Calendar->Date()));
  s->setValue(5);
  EXPECT_EQ(TimeText(), "1:15:00");
  for (int i = 0; i < 10; ++i)
    s->setValue((i * 7) % 12);
  EXPECT_FALSE(History->CanUndo());
  EXPECT_FALSE(Form->Render()->Modified());
  EXPECT_FALSE(Form->Render()->NeedAutoSave);
  QFile journal(History->CmndFileName());
  ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
  EXPECT_FALSE(JournalHasCommands(QString::fromLatin1(journal.readAll()).split(QStringLiteral("\r\n"))));

  // A call without a sender shows the time and leaves the model alone.
  Form->Calendar->SetDate(Form->Calendar->Date() - 1);
  Form->frmTreePropEdittbTimeBarChange(nullptr);
  EXPECT_NE(OptionCell("Calendar"), QString::number(Form->Calendar->Date()));
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(MainFormTime, DatedResultsShowTheDayFirstAndTheStoredDayIsChosenAgain) {
  const int day = Day("03.03.2026 00:00");
  ASSERT_EQ(Form->LoadModelFile(Project(), true), QString());
  Option()->Put(Option()->ColID("Calendar"), Option()->GetKey(0), QString::number(day), 0);
  const QString saved = QFileInfo(Dir.filePath("dated.darOdizo")).absoluteFilePath();
  WriteModelFile(*Form->Render(), saved);
  WriteResults(2, day + 1, saved);
  ASSERT_EQ(Form->LoadModelFile(saved, true), QString());
  EXPECT_EQ(Form->Calendar->Date(), day);
  EXPECT_EQ(TimeText(), "04.03.2026 0:00");
  Form->TimeBar->tbTimeBar->setValue(1);
  EXPECT_EQ(TimeText(), "04.03.2026 15:00");
}

TEST_F(MainFormTime, TogglesAreOptionsOfTheModelUndoneLikeEdits) {
  ASSERT_EQ(Form->LoadModelFile(Project(), true), QString());
  Option()->Put(Option()->ColID("QualCalc"), Option()->GetKey(0), QString(), 0);
  Form->SyncCalcButtons();
  History->Clear();
  QToolButton *b = Form->sbQuality;
  EXPECT_TRUE(b->isVisibleTo(Form.get()));
  EXPECT_FALSE(b->isChecked()); // an empty option is off
  EXPECT_EQ(b->toolTip(), "Расчет качества по окончании расчета гидравлики");
  b->click();
  EXPECT_EQ(OptionCell("QualCalc"), "1");
  EXPECT_TRUE(b->isChecked());
  b->click();
  EXPECT_EQ(OptionCell("QualCalc"), "0");
  EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(Form->Actions->Action("UndoAction")->text(), "Назад: Расчет качества");
  Form->Actions->Action("UndoAction")->trigger();
  EXPECT_TRUE(b->isChecked());
  Form->Actions->Action("UndoAction")->trigger();
  EXPECT_EQ(OptionCell("QualCalc"), "");
  EXPECT_FALSE(b->isChecked());
  EXPECT_FALSE(History->CanUndo());
  // Devices draw the comparison of measured and calculated pressure.
  VGLayer *devices = Form->Render()->GetLayer(QStringLiteral("Model\bDevice"));
  ASSERT_NE(devices, nullptr);
  devices->NeedToRepaint = false;
  Form->findChild<QToolButton *>("sbShowPress")->click();
  EXPECT_EQ(OptionCell("ShowPress"), "1");
  EXPECT_TRUE(devices->NeedToRepaint);
  History->Undo();
  // The temperature comparison belongs to heat models: nothing changes here.
  auto *temp = Form->findChild<QToolButton *>("sbShowTemp");
  ASSERT_NE(temp, nullptr);
  temp->click();
  EXPECT_FALSE(temp->isChecked());
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(MainFormTime, TheCalendarOffersTheMeasuredDays) {
  TDataCalendar *c = Form->Calendar;
  EXPECT_TRUE(c->isHidden());
  c->SetRange(Day("01.03.2026 00:00"), Day("31.03.2026 00:00"));
  c->SetDate(Day("10.03.2026 00:00"));
  Form->SetCalendarRange(ParseMoment("dd.mm.yyyy hh:nn", "03.03.2026 14:00"),
                         ParseMoment("dd.mm.yyyy hh:nn", "05.03.2026 09:30"));
  EXPECT_FALSE(c->isHidden());
  EXPECT_EQ(c->MinDay(), Day("03.03.2026 00:00"));
  EXPECT_EQ(c->MaxDay(), Day("05.03.2026 00:00"));
  EXPECT_EQ(c->Date(), Day("05.03.2026 00:00"));
  EXPECT_EQ(c->EndDate(), c->Date());
  Form->SetCalendarRange(std::nan(""), 0);
  EXPECT_TRUE(c->isHidden());
}

TEST(DataCalendar, TheSelectionRunsForwardAtMostAYearAndFiveDays) {
  TDataCalendar c;
  c.SetRange(46000, 47000);
  const struct {
    int Date, End, WantEnd;
  } cases[] = {{46100, 46110, 46110}, {46100, 46090, 46100}, {46100, 46469, 46469}, {46100, 46470, 46100},
               {46990, 46999, 46999}};
  for (const auto &k : cases) {
    c.SetDate(k.Date);
    c.SetEndDate(k.End);
    EXPECT_EQ(c.Date(), k.Date);
    EXPECT_EQ(c.EndDate(), k.WantEnd) << k.Date << " " << k.End;
  }
  // A chosen day after the end day takes the end day along.
  c.SetDate(46200);
  c.SetEndDate(46205);
  c.SetDate(46300);
  EXPECT_EQ(c.EndDate(), 46300);
  // A day chosen past the end day, as the keyboard does, ends the selection there.
  c.SetEndDate(46305);
  c.setSelectedDate(TDataCalendar::DayDate(46310));
  EXPECT_EQ(c.EndDate(), 46310);
  c.MultiSelect = false;
  c.SetEndDate(46315);
  EXPECT_EQ(c.EndDate(), 46310);
}

TEST(DataCalendar, NamesMonthsAndDaysInRussianWhateverTheSystemLocale) {
  const QLocale kept;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  TDataCalendar c;
  QLocale::setDefault(kept);
  c.SetRange(46000, 47000);
  c.SetDate(46082); // 1 March 2026
  auto *month = c.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->text().toLower(), QStringLiteral("март"));
  EXPECT_EQ(c.firstDayOfWeek(), Qt::Monday);
}

TEST_F(MainFormTime, TheStatusCountsSecondsSinceItsLastReport) {
  Form->DataManagerChanged("Опрос завершен");
  EXPECT_TRUE(Form->Calendar->isHidden()); // no measured data
  Form->DataTimerTimer();
  EXPECT_EQ(Form->StatusBar->Text(3), "Опрос завершен (0 сек.)");
  Form->DataTimerTimer();
  EXPECT_EQ(Form->StatusBar->Text(3), "Опрос завершен (1 сек.)");
  Form->DataManagerChanged("Опрос");
  Form->DataTimerTimer();
  EXPECT_EQ(Form->StatusBar->Text(3), "Опрос (0 сек.)");
}

} // namespace
