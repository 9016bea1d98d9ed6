// The data-transfer and layer-tool commands: their dialogs, undo steps and
// reports, over a model built in memory.
#include "app/UtilityCommands.h"

#include "../map/MapTestKit.h"
#include "../tools/ParamDialogKit.h"
#include "../tools/ToolsTestKit.h"

#include "app/ActionList.h"
#include "app/MainContext.h"
#include "app/ResultsFiles.h"
#include "tools/ToolDialogs.h"

#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <tuple>

using namespace MapTest;
using namespace ToolsTest;

namespace {

// The values of an open dialog, as a list callback reads them.
class TValues : public TParamValues {
public:
  TValues(const TParamRequest &Request, std::map<QString, QString> Values) : FValues(std::move(Values)) {
    for (int i = 1; i < Request.Struct.Count(); ++i)
      FNames.append(Request.Struct[i].section(QLatin1Char('\t'), 0, 0));
  }
  // A field that was not given reads as empty text, which is how the tests stand for a layer not
  // yet chosen.
  QString GetValue(const QString &Name) const override {
    const auto it = FValues.find(Name);
    return it == FValues.end() ? QString() : it->second;
  }
  QString KeyName(int Row) const override { return FNames.value(Row); }
  // Gives -1 for a name the dialog does not list.
  int RowOf(const QString &Name) const { return int(FNames.indexOf(Name)); }

private:
  std::map<QString, QString> FValues;
  QStringList FNames;
};

// A Water model with a one-column source layer and a junction layer whose column 1 is Elevation
// and column 2 is Key. The hooks of the commands write into Tabs, Log and Dropped, and the dialog
// and prompt are scripted, so a test sets the answers, runs a command and reads what was recorded.
class UtilityCommandsTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    M.ModelType = QStringLiteral("Water");
    Src = AddLayer(M, Full("Background", "Src"), QStringLiteral("Источник"), {QStringLiteral("Value")});
    Dst = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"),
                   {QStringLiteral("Elevation=Отметка"), QStringLiteral("Key")});
    // Undo is switched on separately for the layer and for its table. The undo tests look at table
    // values, so the table's switch matters as much as the layer's.
    for (VGLayer *l : {Src, Dst}) {
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
    C.ShowTableTab = [this](const TStringList &Table, const QString &Caption) {
      // Keeps the caption and the table's first row, joined by a bar, which is enough to recognise
      // a report.
      Tabs.append(Caption + QLatin1Char('|') + Table[0]);
    };
    C.LogMessage = [this](const QString &Line) { Log.append(Line); };
    C.ResultsDropped = [this] { ++Dropped; };
  }
  qint64 Put(VGLayer *L, double X, double Y, const QString &Value, int Col = 1) {
    const qint64 id = AddPoint(L, X, Y);
    L->Sem()->Put(Col, id, Value, 0);
    return id;
  }

  TAlphaRender M;
  VGLayer *Src = nullptr, *Dst = nullptr;
  TMainContext Context;
  TResultsFiles Results{Context};
  // Members are built in the order of declaration, so M, Context and Results must stay above the
  // commands that take them.
  TUtilityCommands C{M, Context, Results};
  TScriptedParamDialog Dialog;
  TPromptGuard Ask;
  QStringList Tabs, Log;
  int Dropped = 0;
};

// Undo steps carry the caption of their action, so tests compare with the action list instead of
// repeating the text.
QString Caption(const char *Action) {
  const TActionList list;
  return QString::fromUtf8(list.Row(list.IndexOf(QLatin1String(Action))).Caption);
}

} // namespace

// Both dialogs are cancelled, which still leaves their requests in Asked. The test then calls the
// list callbacks itself, with and without chosen layers, to see what each row would offer.
TEST_F(UtilityCommandsTest, TransferDialogsListTheColumnsOfTheChosenLayers) {
  Dialog.Cancel();
  C.TransferByKey();
  Dialog.Cancel();
  C.TransferByDist();
  ASSERT_EQ(Dialog.Asked.size(), 2u);
  for (const TParamRequest &r : Dialog.Asked) {
    EXPECT_EQ(r.Caption, QStringLiteral("Получение данных"));
    ASSERT_TRUE(r.Callback);
    const TValues none(r, {});
    const TValues chosen(r, {{"SrcLayer", Src->Name}, {"DstLayer", Dst->Name}});
    EXPECT_EQ(r.Callback(chosen.RowOf("SrcLayer"), chosen), LayerChoices(M));
    // The layer lists do not depend on what is already chosen, so they are full even with no
    // values.
    EXPECT_EQ(r.Callback(chosen.RowOf("DstLayer"), none), LayerChoices(M));
    EXPECT_EQ(r.Callback(chosen.RowOf("SrcField"), chosen), Src->Sem()->ColList());
    EXPECT_EQ(r.Callback(chosen.RowOf("DstField"), chosen), Dst->Sem()->ColList());
    // Without a source layer there are no columns to offer: the list is empty, not an error.
    EXPECT_EQ(r.Callback(chosen.RowOf("SrcField"), none), QString());
  }
  const TParamRequest &byKey = Dialog.Asked[0];
  const TValues chosen(byKey, {{"SrcLayer", Src->Name}, {"DstLayer", Dst->Name}});
  EXPECT_EQ(byKey.Callback(chosen.RowOf("SrcKey"), chosen), Src->Sem()->ColList());
  EXPECT_EQ(byKey.Callback(chosen.RowOf("DstKey"), chosen), Dst->Sem()->ColList());
  EXPECT_TRUE(Ask.Messages.isEmpty());
}

// The targets lie 0.5 from their sources, so a radius of 0.1 finds nothing and a radius of 1 finds
// both. The other source is at least 9.5 away, so the pairing is unambiguous.
TEST_F(UtilityCommandsTest, TransferByPlaceIsOneUndoStep) {
  auto run = [&](const char *LimRad) {
    Dialog.Ok({"SrcLayer=" + Src->Name, "DstLayer=" + Dst->Name, QStringLiteral("SrcField=Value"),
               QStringLiteral("DstField=Elevation=Отметка"), "LimRad=" + QString::fromLatin1(LimRad)});
    C.TransferByDist();
  };
  run("1");
  EXPECT_EQ(Ask.Messages.last(), QStringLiteral("Ошибка копирования.")); // no target object
  Put(Src, 0, 0, "12.5");
  Put(Src, 10, 0, "7");
  const qint64 a = Put(Dst, 0.5, 0, ""), b = Put(Dst, 10.5, 0, "");
  run("0.1");
  EXPECT_EQ(Ask.Messages.last(), QStringLiteral("Скопировано данных объектов: 0"));
  // Drops the steps recorded so far, so that whatever can be undone below comes from the next run
  // alone.
  History->Clear();
  run("1");
  EXPECT_EQ(Ask.Messages.last(), QStringLiteral("Скопировано данных объектов: 2"));
  EXPECT_EQ(Dst->Sem()->Get(1, a, -1), QStringLiteral("12.5"));
  EXPECT_EQ(History->UndoComment(), Caption("TransferByDistAction"));
  History->Undo();
  EXPECT_EQ(Dst->Sem()->Get(1, a, -1), QString());
  EXPECT_EQ(Dst->Sem()->Get(1, b, -1), QString());
  EXPECT_EQ(Dst->Sem()->SelCount(), 0);
  // One Undo emptied both targets and nothing is left to undo, so the two written cells shared a
  // single step.
  EXPECT_FALSE(History->CanUndo());
}

// The keys differ in letter case only. The target's key goes into column 2, because column 1 is
// the field to be filled.
TEST_F(UtilityCommandsTest, TransferByKeyShowsItsReport) {
  Put(Src, 0, 0, "Ленина 5");
  Put(Dst, 0, 0, "ленина 5", 2);
  Dialog.Ok({"SrcLayer=" + Src->Name, "DstLayer=" + Dst->Name, QStringLiteral("SrcKey=Value"),
             QStringLiteral("DstKey=Key"), QStringLiteral("SrcField=Value"), QStringLiteral("DstField=Elevation")});
  C.TransferByKey();
  ASSERT_EQ(Tabs.size(), 1);
  EXPECT_TRUE(Tabs[0].startsWith(QStringLiteral("Копирование данных|Pos=Номер п/п")));
  EXPECT_EQ(History->UndoComment(), Caption("TransferByKeyAction"));
}

// The three runs depend on each other: the first fills the one blank target, the second finds no
// blank left, and the third names the same layer as source and target, which is refused.
TEST_F(UtilityCommandsTest, InterpolationBetweenLayersReports) {
  Put(Src, 0, 0, "10");
  const qint64 a = Put(Dst, 1, 0, "");
  auto run = [&](const char *SrcLayer, const char *SrcField) {
    Dialog.Ok({"SrcLayer=" + (QString::fromLatin1(SrcLayer) == "Src" ? Src->Name : Dst->Name),
               "DstLayer=" + Dst->Name, "SrcField=" + QString::fromLatin1(SrcField),
               QStringLiteral("DstField=Elevation"), QStringLiteral("LimRad=5")});
    C.InterpolateBtwLayers();
  };
  run("Src", "Value");
  run("Src", "Value");
  run("Dst", "Elevation");
  EXPECT_EQ(Ask.Messages, (QStringList{"Заполнено пустых объектов: 1", "Все объекты были заполнены ранее.",
                                       "Ошибка копирования."}));
  // With a single source inside the radius the result is that source's value, written with eight
  // decimals.
  EXPECT_EQ(Dst->Sem()->Get(1, a, -1), QStringLiteral("10.00000000"));
  Dialog.Cancel();
  C.InterpolateBtwLayers(); // an empty step
  EXPECT_EQ(History->UndoComment(), Caption("InterpolateBtwLayersAction"));
}

// Both distances are left blank. The default NearDist must still close the gap of 0.05 between
// 10.05 and 10, and the default ExactDist must still treat ends 0.005 apart as equal, so three
// lines become two.
TEST_F(UtilityCommandsTest, ClearedCorrectionFieldsRunWithTheDefaults) {
  VGLayer *lines = AddLayer(M, Full("Background", "Lines"), QStringLiteral("Линии"));
  const qint64 a = AddLine(lines, {{0, 0}, {10, 0}});
  const qint64 b = AddLine(lines, {{10.05, 0}, {20, 0}});
  AddLine(lines, {{0, 0}, {10, 0.005}}); // a's twin within ExactDist
  C.SelectedLayer = [&] { return lines; };
  Dialog.Ok({QStringLiteral("NearDist="), QStringLiteral("ExactDist=")});
  C.CorrectPipes();
  EXPECT_EQ(PointText(*lines, b), QStringLiteral("10 0, 20 0"));
  EXPECT_EQ(lines->Sem()->Count(), 2);
  EXPECT_EQ(History->UndoComment(), Caption("CorrectPipesAction"));
  EXPECT_EQ(Dialog.Asked[0].Caption, QStringLiteral("Параметры импорта"));
  (void)a;
  // The undo comment below stays that of the first run, since a command without a layer opens no
  // step of its own.
  C.SelectedLayer = [] { return nullptr; };
  Dialog.Ok({});
  C.CorrectPipes(); // no layer chosen: nothing
  EXPECT_EQ(History->UndoComment(), Caption("CorrectPipesAction"));
  EXPECT_TRUE(Ask.Messages.isEmpty());
}

// Four lines form two chains, one at Y 0 and one at Y 50, whose lines share an end point at X 10.
// Connected lines count as one island, hence 2.
TEST_F(UtilityCommandsTest, IslandsGoToTheMainLog) {
  VGLayer *lines = AddLayer(M, Full("Background", "Lines"), QStringLiteral("Линии"));
  AddLine(lines, {{0, 0}, {10, 0}});
  AddLine(lines, {{10, 0}, {20, 0}});
  AddLine(lines, {{0, 50}, {10, 50}});
  AddLine(lines, {{10, 50}, {20, 50}});
  M.CurrentLayer = lines;
  C.CountIslands();
  EXPECT_EQ(Log, QStringList{"Количество островов в слое: 2"});
}

// The sign of ResFlow decides. A flow of 3 leaves the pipe and the results alone. A flow of -3
// turns the pipe round, and results computed for the old direction no longer fit, so the open file
// is released and deleted, the record count goes to 0 and the hook fires once.
TEST_F(UtilityCommandsTest, ReversedPipesTakeTheResultsFileAlong) {
  VGLayer *pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("ResFlow")});
  const qint64 p = AddLine(pipes, {{0, 0}, {1, 0}});
  pipes->Sem()->Put(1, p, QStringLiteral("3"), 0);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.ResWater"));
  // Writes a results file and leaves it open for reading in the context, as after a calculation.
  // An ASSERT that fails in here leaves the lambda, not the test.
  auto open = [&] {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("results");
    f.close();
    Context.ResFile = std::make_unique<QFile>(path);
    ASSERT_TRUE(Context.ResFile->open(QIODevice::ReadOnly));
    Context.RunDataCount = 5;
  };
  open();
  C.ChgPipesDir(); // no reversal keeps the results
  EXPECT_TRUE(Context.ResFile);
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(Dropped, 0);

  pipes->Sem()->Put(1, p, QStringLiteral("-3"), 0);
  C.ChgPipesDir();
  EXPECT_FALSE(Context.ResFile);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(Context.RunDataCount, 0);
  EXPECT_EQ(Dropped, 1);
  EXPECT_EQ(Ask.Messages.last(), QStringLiteral("Изменено направлений труб: 1\r\nРезультаты расчета анулированы."));
}

// Each of the twelve commands runs once from the action list on a small
// model, and changes what it is there to change.
TEST_F(UtilityCommandsTest, TheTwelveCommandsRunOnceEach) {
  TActionList list;
  C.AttachTo(list);
  // A water model with a junction layer enables all the commands in the table; a default state
  // enables none of them.
  TActionState state;
  state.Kind = TModelKind::Water;
  state.HasJunctionLayer = true;
  VGLayer *lines = AddLayer(M, Full("Background", "Lines"), QStringLiteral("Линии"),
                            {QStringLiteral("Start"), QStringLiteral("Finish")});
  VGLayer *points = AddLayer(M, Full("Background", "Points"), QStringLiteral("Точки"));
  VGLayer *offsets = AddLayer(M, Full("Background", "Offsets"), QStringLiteral("Смещения"));
  VGLayer *lookup = AddLayer(M, Full("Settings", "Kinds"), QStringLiteral("Виды"), {QStringLiteral("Name")});
  VGLayer *kinds = AddLayer(M, Full("Background", "Kinds"), QStringLiteral("Виды из файла"), {QStringLiteral("Name")});
  VGLayer *pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("ResFlow")});
  for (VGLayer *l : {lines, points, offsets, lookup, kinds, pipes}) {
    l->SetCanUndo(true);
    l->Sem()->SetCanUndo(true);
  }
  Put(Src, 0, 0, "12.5");
  // The three targets are placed so that each suits one command. The first is 0.5 from the source,
  // within the transfer radius of 1. The second is far off and can be reached by its key alone.
  // The third is 3 away, outside 1 but inside the interpolation radius of 5.
  const qint64 byPlace = Put(Dst, 0.5, 0, ""), byKey = Put(Dst, 50, 50, ""), between = Put(Dst, 3, 0, "");
  qint64 noHeight = 0;
  Dst->Sem()->Put(2, byKey, QStringLiteral("12.5"), 0);
  // The ends are 0.02 apart, but both lines name the node N there, which is what the topology
  // command joins them by.
  const qint64 a = AddLine(lines, {{0, 0}, {10, 0}}), b = AddLine(lines, {{10.02, 0}, {20, 0}});
  for (const auto &[id, start, finish] : {std::tuple{a, "A", "N"}, {b, "N", "B"}}) {
    lines->Sem()->Put(1, id, QLatin1String(start), 0);
    lines->Sem()->Put(2, id, QLatin1String(finish), 0);
  }
  const qint64 magnet = AddPoint(points, 20.5, 0);
  // The offset line runs from (20, 1) to (21, 2), a shift of (1, 1). The point at (20.5, 0) is
  // about 1.12 from its start, inside the radius of 2, and so ends at (21.5, 1).
  AddLine(offsets, {{20, 1}, {21, 2}});
  kinds->Sem()->Add(1);
  kinds->Sem()->Put(1, 1, QStringLiteral("Чугун"), 0);
  const qint64 reversed = AddLine(pipes, {{0, 0}, {1, 0}});
  pipes->Sem()->Put(1, reversed, QStringLiteral("-3"), 0);
  C.JuncLayer = [this] { return Dst; };
  C.SelectedLayer = [&] { return lines; };
  QImage view(8, 8, QImage::Format_ARGB32);
  M.SetTarget(&view);
  Src->ColorField = QStringLiteral("Value");
  // The two stops, 0 and 20, enclose the source value 12.5.
  ASSERT_TRUE(Src->Gradient.Add(0, TBGR24{}));
  ASSERT_TRUE(Src->Gradient.Add(20, TBGR24{}));

  const auto layers = [](VGLayer *From, VGLayer *To, const char *Rest) {
    return QStringList{"SrcLayer=" + From->Name, "DstLayer=" + To->Name} +
           QString::fromLatin1(Rest).split(QLatin1Char(';'));
  };
  // Before sets up the answers and the current layer just ahead of the command, and Done tells
  // whether the model changed as intended.
  const struct {
    const char *Action;
    std::function<void()> Before;
    std::function<bool()> Done;
  } commands[] = {
      {"TransferByDistAction",
       [&] { Dialog.Ok(layers(Src, Dst, "SrcField=Value;DstField=Elevation;LimRad=1")); },
       [&] { return Dst->Sem()->Get(1, byPlace, -1) == QStringLiteral("12.5"); }},
      {"TransferByKeyAction",
       [&] { Dialog.Ok(layers(Src, Dst, "SrcKey=Value;DstKey=Key;SrcField=Value;DstField=Elevation")); },
       [&] { return Dst->Sem()->Get(1, byKey, -1) == QStringLiteral("12.5"); }},
      {"InterpolateBtwLayersAction",
       [&] { Dialog.Ok(layers(Src, Dst, "SrcField=Value;DstField=Elevation;LimRad=5")); },
       [&] { return !Dst->Sem()->Get(1, between, -1).isEmpty(); }},
      {"InterpolHeightAction",
       [&] {
         // Added only now, because the interpolation between layers above would already have
         // filled a blank target so near the source.
         noHeight = Put(Dst, 0.2, 0, "");
         Ask.TextReply = QStringLiteral("5");
       },
       [&] { return !Dst->Sem()->Get(1, noHeight, -1).isEmpty(); }},
      {"BGInterpolAction",
       [&] {
         M.CurrentLayer = Src;
         Ask.TextReply = QStringLiteral("100");
       },
       [&] {
         VGLayerBase *picture = nullptr;
         return M.GetLayer(Full("Result", "BG"), picture) && picture;
       }},
      {"TopoFromSemanticAction",
       [&] {
         M.CurrentLayer = lines;
         Dialog.Ok({QStringLiteral("Start=Start"), QStringLiteral("Finish=Finish"), QStringLiteral("LimRad=1")});
       },
       [&] { return lines->LastPoint(a) == lines->FirstPoint(b); }},
      {"CountIslandsAction", [] {}, [&] { return Log.last() == QStringLiteral("Количество островов в слое: 1"); }},
      {"MagnetAction",
       [&] { Dialog.Ok({"Magnet=" + points->Name, QStringLiteral("Delta=1")}); },
       [&] { return lines->LastPoint(b) == points->FirstPoint(magnet); }},
      {"ImportLUListAction",
       [&] {
         M.CurrentLayer = lookup;
         Dialog.Ok({"Layer=" + kinds->Name, QStringLiteral("Replace=")});
       },
       [&] { return lookup->Sem()->Count() == 1 && lookup->Sem()->Get(1, lookup->Sem()->GetKey(0), -1) == "Чугун"; }},
      {"MoveByOfsLayerAction",
       [&] {
         M.CurrentLayer = points;
         Dialog.Ok({"OfsLayer=" + offsets->Name, QStringLiteral("LimRad=2")});
       },
       [&] { return points->FirstPoint(magnet) == TFPoint{21.5, 1}; }},
      {"CorrectPipesAction",
       [&] {
         // Copies a's present end points, as the topology row may have moved them. The layer then
         // holds three lines, and removing the twin brings it back to two.
         AddLine(lines, {lines->FirstPoint(a), lines->LastPoint(a)}); // a's twin
         Dialog.Ok({QStringLiteral("NearDist=0.1"), QStringLiteral("ExactDist=0.01")});
       },
       [&] { return lines->Sem()->Count() == 2; }},
      {"ChgPipesDirAction", [] {}, [&] { return pipes->FirstPoint(reversed) == TFPoint{1, 0}; }},
  };
  for (const auto &c : commands) {
    SCOPED_TRACE(c.Action);
    const int at = list.IndexOf(QLatin1String(c.Action));
    // Stops at an action name the list does not know, before its index is used.
    ASSERT_GE(at, 0);
    EXPECT_TRUE(list.Enabled(at, state));
    EXPECT_FALSE(list.Enabled(at, TActionState{}));
    c.Before();
    EXPECT_TRUE(list.Execute(at));
    EXPECT_TRUE(c.Done());
  }
  // The model belongs to the fixture and outlives the local image, so it must let go of it here.
  M.SetTarget(nullptr);
}

// A failure inside a tool closes the command's undo step and shows its text.
TEST_F(UtilityCommandsTest, AFailureIsShownAfterTheStepCloses) {
  Put(Src, 0, 0, "1");
  Put(Dst, 0, 0, "");
  Dialog.Ok({"SrcLayer=" + Src->Name, "DstLayer=" + Dst->Name, QStringLiteral("SrcField=Value"),
             QStringLiteral("DstField=Elevation"), QStringLiteral("LimRad=abc")});
  C.InterpolateBtwLayers();
  ASSERT_EQ(Ask.Messages.size(), 1);
  EXPECT_TRUE(Ask.Messages[0].contains(QStringLiteral("abc")));
  EXPECT_EQ(History->UndoComment(), Caption("InterpolateBtwLayersAction"));
}
