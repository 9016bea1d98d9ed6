/*
 * Checks the table of commands and the rules that switch them on and off. The static Rows give
 * names, texts and picture numbers, and RuleAllows judges one row against a TActionState with no
 * handler involved. A TActionList object adds the handlers, so Enabled and Execute also depend on
 * what was set on that object. The last test goes one step back and checks how the state itself is
 * derived from a loaded model and the layer of new objects.
 */
#include "app/ActionList.h"
#include "app/ModelFile.h"
#include "core/UndoHistory.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include "TestData.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// The list is built once and shared by the calls, so the returned reference stays valid after the
// call. An unknown name fails the test without ending it, and row 0 is returned instead of
// indexing with -1.
const TActionRow &RowOf(const char *Name) {
  static const TActionList list;
  const int i = list.IndexOf(QLatin1String(Name));
  EXPECT_GE(i, 0) << Name;
  return list.Row(std::max(i, 0));
}

TEST(ActionList, HoldsEveryCommandOnceByName) {
  TActionList list;
  QSet<QString> names;
  for (const TActionRow &r : TActionList::Rows())
    names.insert(QLatin1String(r.Name));
  // The two counts together rule out duplicates: a name used twice would leave 121 rows but only
  // 120 entries in the set.
  EXPECT_EQ(list.Count(), 121);
  EXPECT_EQ(names.size(), 121);
  EXPECT_EQ(list.IndexOf("NoSuchAction"), -1);
  // The window's image list holds pictures for nine commands only.
  QStringList pictured;
  // A negative ImageIndex means no picture. The pairs are joined in table order, so moving a
  // pictured row fails the comparison below just as a changed number does.
  for (const TActionRow &r : TActionList::Rows())
    if (r.ImageIndex >= 0)
      pictured << QStringLiteral("%1=%2").arg(QLatin1String(r.Name)).arg(r.ImageIndex);
  EXPECT_EQ(pictured.join(' '), "NewWaterAction=0 SaveProjectAction=3 LoadProjectAction=1 FastSaveAction=2 "
                                "ImportWaterAction=4 ExportWaterAction=5 RunOfflineAction=7 SearchAction=9 "
                                "GraphAction=10");
}

TEST(ActionList, TextsThatAreEasyToGetWrong) {
  struct Case {
    const char *Name, *Caption, *Hint, *ShortCut;
  };
  const Case cases[] = {
      {"ImportSewageAction", "Импорт модели водоотведения  SWMM ...", "Импорт модели водоотведения SWMM", ""},
      {"ExportSewageAction", "Экспорт\nмодели\nстоков", "Экспорт модели стоков", ""},
      {"FlowDevCorrelation", "Корреляция\nдатчиков\nпотока", "", ""},
      {"GEOCodeTableAction", "Геокод.\nтаблиц", "", ""},
      {"DiffCalReportAction", "Средневкадратичное отклонение калибровок", "", ""},
      {"HoleMap2BMPAction", "Экпорт всей карты в BMP...", "", ""},
      {"SaveProjectAction", "Сохр как", "Сохранить проект ...", ""},
      {"UndoAction", "Шаг назад", "", "Ctrl+Z"},
      {"RedoAction", "Шаг вперед", "", "Ctrl+Y"},
  };
  for (const Case &c : cases) {
    const TActionRow &r = RowOf(c.Name);
    EXPECT_EQ(QString::fromUtf8(r.Caption), QString::fromUtf8(c.Caption)) << c.Name;
    EXPECT_EQ(QString::fromUtf8(r.Hint), QString::fromUtf8(c.Hint)) << c.Name;
    // Compares the characters, not the pointers. A null ShortCut would not equal "", so a command
    // without a shortcut has to hold an empty string.
    EXPECT_STREQ(r.ShortCut, c.ShortCut) << c.Name;
  }
}

// One command per rule, in the columns of the table below.
const char *const kColumns[] = {"PipesReportAction",    // IsModelLoaded
                                "LoadProjectAction",    // DisableWhileDrawing, no run
                                "ImportWaterAction",    // IsWaterLoaded
                                "ImportSewageAction",   // IsSewageLoaded
                                "ExportMIFLayerAction", // IsLayerSelected
                                "UndoAction",           // UndoActionUpdate
                                "ClearUndoAction",      // ClearUndoActionUpdate
                                "EscAction",            // EscActionUpdate
                                "AboutAction"};         // always

TEST(ActionList, EachRuleFollowsTheState) {
  auto model = [](TModelKind K) {
    TActionState s;
    s.Kind = K;
    s.HasJunctionLayer = true;
    s.CanUndo = true;
    return s;
  };
  // Each variant departs from the plain water state only in what its name says, so a digit that
  // differs from the "water" line shows the effect of that one change.
  TActionState noJunction = model(TModelKind::Water);
  noJunction.HasJunctionLayer = false;
  TActionState drawing = model(TModelKind::Water);
  drawing.DrawingNewObject = drawing.NewObjHasObject = true;
  TActionState vector = model(TModelKind::Water);
  vector.CurrentLayerIsVector = true;
  TActionState running = model(TModelKind::Water);
  running.RunGoing = true;
  struct Case {
    const char *State;
    TActionState S;
    const char *Expected; // one digit per column
  };
  // Read a line against kColumns from the left. For "water", 111001101 allows the pipes report,
  // loading a project, water import, undo, clearing undo and About, and refuses sewage import,
  // layer export and Esc. With a run going only the second digit drops to 0.
  const Case cases[] = {
      {"no model", TActionState(), "010000001"},
      {"water", model(TModelKind::Water), "111001101"},
      {"heat", model(TModelKind::Heat), "110001101"},
      {"sewage", model(TModelKind::Sewage), "110101101"},
      {"water without Model:Junction", noJunction, "011001101"},
      {"pipe being drawn", drawing, "000000111"},
      {"vector layer current", vector, "111011101"},
      {"run going", running, "101001101"},
  };
  for (const Case &c : cases) {
    QString got;
    for (const char *name : kColumns)
      got += TActionList::RuleAllows(RowOf(name), c.S) ? '1' : '0';
    EXPECT_EQ(got, QString::fromLatin1(c.Expected)) << c.State;
  }
}

TEST(ActionList, WithNoModelOnlyTheModelFreeCommandsAreAllowed) {
  const QSet<QString> on = {"AboutAction",        "SettingsAction",        "MenuItemSearchAction", "GraphAction",
                            "TestNetworkAction",  "GEOCodeTableAction",    "RevGEOCodeAction",     "LoadProjectAction",
                            "NewWaterAction",     "NewHeatAction",         "NewSWMMAction",        "ClosePageAction",
                            "CloseAllReportsAction", "FindDoublePipesAction"};
  // Checked in both directions: a command missing from the set must be refused, so a new row with
  // a looser rule fails here until it is listed.
  for (const TActionRow &r : TActionList::Rows())
    EXPECT_EQ(TActionList::RuleAllows(r, TActionState()), on.contains(QLatin1String(r.Name))) << r.Name;
}

TEST(ActionList, APlaceholderIsOffWhateverItsRuleSays) {
  TActionState all;
  // Everything that opens a rule is set, while RunGoing and DrawingNewObject keep their defaults
  // because they close some rules. A refusal in the loop therefore comes from the missing handler
  // rather than from the state.
  all.Kind = TModelKind::Water;
  all.HasJunctionLayer = all.NewObjHasObject = all.CurrentLayerIsVector = all.CanUndo = all.CanRedo =
      all.CopySourceActive = true;
  TActionList list;
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_FALSE(list.Enabled(i, all)) << list.Row(i).Name;
    EXPECT_FALSE(list.Execute(i));
  }
  int runs = 0;
  // Once it has a handler the same command is enabled, even with no model, since its rule asks for
  // nothing. Execute then returns true and calls the handler exactly once.
  list.SetHandler("AboutAction", [&runs] { ++runs; });
  const int about = list.IndexOf("AboutAction");
  EXPECT_TRUE(list.Enabled(about, TActionState()));
  EXPECT_TRUE(list.Execute(about));
  EXPECT_EQ(runs, 1);
  // The name is misspelled on purpose: a handler for an unknown command must throw, or the command
  // would silently stay off.
  EXPECT_THROW(list.SetHandler("AbuotAction", [] {}), std::exception);
}

TEST(ActionList, TheModelStateComesFromTheModelAndTheNewObjectLayer) {
  // Model type names match exactly, so a different case or a trailing space makes them unknown.
  EXPECT_TRUE(IsWaterModel("Water"));
  EXPECT_FALSE(IsWaterModel("water"));
  EXPECT_TRUE(IsHeatModel("Heat"));
  EXPECT_FALSE(IsSewageModel("Sewage "));

  TAlphaRender m;
  EXPECT_EQ(ModelActionState(m, nullptr).Kind, TModelKind::None);
  EXPECT_FALSE(ModelActionState(m, nullptr).HasJunctionLayer);
  const QString templates = TestDataDir() + "/../../res/templates/";
  struct Case {
    const char *File;
    TModelKind Kind;
  };
  // The same render is loaded three times, so each pass also shows that the kind follows the
  // newest file. The sewage model stays loaded for the check of the current layer below.
  for (Case c : {Case{"Empty.darOdizo", TModelKind::Water}, Case{"Empty.zidIrez", TModelKind::Heat},
                 Case{"Empty.vavIruzoz", TModelKind::Sewage}}) {
    ASSERT_EQ(ReadModelFile(m, templates + c.File).Error, QString()) << c.File;
    const TActionState s = ModelActionState(m, nullptr);
    EXPECT_EQ(s.Kind, c.Kind) << c.File;
    EXPECT_TRUE(s.HasJunctionLayer) << c.File;
  }
  // Group and layer name are joined by the character with code 8, not by a visible separator.
  m.CurrentLayer = m.GetLayer(QStringLiteral("Model") + QChar(8) + "Pipe");
  ASSERT_NE(m.CurrentLayer, nullptr);
  EXPECT_TRUE(ModelActionState(m, nullptr).CurrentLayerIsVector);

  // Objects 0 and 1 are drawings in progress; 2 alone only lets "Прервать" act.
  VGLayer newObj(QStringLiteral("NewObj=Новый"), 3);
  EXPECT_FALSE(IsDrawingNewObject(&newObj));
  // The order matters because objects pile up in the layer. Object 2 must be checked while it is
  // alone: it sets NewObjHasObject but not DrawingNewObject. Once 1 is added both are true, and
  // they stay so after 0.
  for (qint64 id : {2, 1, 0}) {
    newObj.NewGeom(TGeometry(TFPoint{1, 2}), &id);
    const TActionState s = ModelActionState(m, &newObj);
    EXPECT_EQ(s.DrawingNewObject, id != 2) << id;
    EXPECT_TRUE(s.NewObjHasObject) << id;
  }
}

} // namespace
