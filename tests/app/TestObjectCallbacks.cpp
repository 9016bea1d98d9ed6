// The object callbacks on a small water model with fake trees: display texts,
// typed entries under undo, filling all selected objects, relinking a pipe's
// end, defaults of new objects, centring, the highlight and special editors.

#include "app/CalcGetters.h"
#include "app/MainContext.h"
#include "app/ObjectCallbacks.h"
#include "app/PublishedMethods.h"

#include "ResultsTestKit.h"
#include "core/Progress.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "core/Prompt.h"
#include "map/MapContext.h"

#include <QBuffer>
#include <QTemporaryDir>

namespace {

using MapTest::AddLayer;
using MapTest::AddLine;
using MapTest::AddPoint;
using MapTest::Full;

// Drives TObjectCallbacks over a render and map context built in memory, with lambdas in place of
// the trees, the chart and the log. The base fixture makes a junction layer with columns of
// several types and one node; the derived fixtures add selected neighbours, a pipe tied at both
// ends, or a results file. Property reads and writes act on the layer's CurrentID, so a test sets
// that first and then checks the stored cells, the undo history and the calls the lambdas
// received. The prompt, the progress, the settings and the published methods are shared by the
// whole process, so whatever a test installs there it also takes back.
const QString kBreak = QStringLiteral("\r\n");

// Members are initialised in the order they are declared: Map takes M, and O takes Map and C, so M
// and C have to stay above O.
class ObjectCallbacks : public MapTest::TModelFixture {
protected:
  TAlphaRender M;
  TMapContext Map{M};
  TMainContext C;
  TObjectCallbacks O{Map, C};
  TNullPrompt P;
  QStringList Logged;
  VGLayer *Junc = nullptr;
  qint64 J1 = 0;

  void SetUp() override {
    MapTest::TModelFixture::SetUp();
    SetPrompt(&P);
    M.LoadGroups(MapTest::StandardGroups());
    O.Log = [this](const QString &Text, TObject *) { Logged << Text; };
    // Pattern names DPattern as its key table, but that layer is not made here. A test that wants
    // names instead of keys adds it itself.
    Junc = Undoable(AddLayer(M, Full("Model", "Junction"), "Узлы",
                             {"Name=Название", "Elevation=Отметка\rType=F", "Start=Начало\rType=TIME",
                              "Day=День\rType=DATE", "Moment=Момент\rType=D", "Pattern=Профиль\rType=N\rPKTable=" +
                                                                                  Full("Table", "DPattern") +
                                                                                  "\rPKField=Name"}));
    J1 = Node(Junc, 0, 0, "Узел 1");
  }
  // P is a member and dies with the fixture, so the global prompt lets go of it first.
  void TearDown() override {
    SetPrompt(nullptr);
    MapTest::TModelFixture::TearDown();
  }

  // Undo is switched on separately for the layer and for its table; a relinked pipe changes both
  // its shape and its cells. The same pointer comes back so the call can wrap AddLayer.
  static VGLayer *Undoable(VGLayer *L) {
    L->SetCanUndo(true);
    L->Sem()->SetCanUndo(true);
    return L;
  }
  // Writes straight to the table, past TObjectCallbacks: the value is the stored form, with no
  // conversion and no question asked. A failed ASSERT leaves this helper but not the test that
  // called it.
  static void Set(VGLayer *L, qint64 ID, const char *Col, const QString &Value) {
    ASSERT_TRUE(L->Sem()->Put(L->Sem()->ColID(QLatin1String(Col)), ID, Value, 0));
  }
  // Reads the whole cell with all its lines, because the line argument is -1.
  static QString Cell(VGLayer *L, qint64 ID, const char *Col) {
    return L->Sem()->Get(L->Sem()->ColID(QLatin1String(Col)), ID, -1);
  }
  static qint64 Node(VGLayer *L, double X, double Y, const QString &Name) {
    const qint64 id = AddPoint(L, X, Y);
    Set(L, id, "Name", Name);
    return id;
  }
  // Leaves J1 as the current row, and later direct calls of GetPropertyText in the same test rely
  // on that.
  QString Shown(const char *Col, const QString &Stored) {
    Set(Junc, J1, Col, Stored);
    Junc->CurrentID = J1;
    return O.GetPropertyText(QLatin1String(Col), Junc);
  }
};

// Times are stored as seconds: 93784 = 26 * 3600 + 3 * 60 + 4 shows as 26:03:04, so hours run on
// past 24 and do not turn into days. Days are stored as day numbers, 45366 being 15.03.2024. Each
// line of a cell is converted on its own.
TEST_F(ObjectCallbacks, DisplayTextsByColumnType) {
  const struct {
    const char *Col;
    bool Seconds;
    const char *Stored;
    const char *Want;
  } cases[] = {
      {"Start", false, "3725", "1:02"},
      {"Start", true, "3725", "1:02:05"},
      {"Start", false, "93784", "26:03"},
      {"Start", true, "93784", "26:03:04"},
      {"Start", false, "3725\r\n60", "1:02\r\n0:01"},
      {"Day", false, "45366", "15.03.2024"},
      {"Day", false, "45366\r\n45367", "15.03.2024\r\n16.03.2024"},
      {"Day", false, "99999999", "99999999"}, // past the calendar: as stored
      {"Elevation", false, "12.5", "12.5"},
  };
  TSettings &s = TSettings::Instance();
  // The setting lives in the shared instance, so its old text is kept and put back after the loop.
  // A failed EXPECT does not leave the test, so the restore is still reached.
  const QString kept = s.Values(QStringLiteral("cbUseSeconds"));
  for (const auto &c : cases) {
    s.SetBool(QStringLiteral("cbUseSeconds"), c.Seconds);
    EXPECT_EQ(Shown(c.Col, QString::fromUtf8(c.Stored)), QString::fromUtf8(c.Want)) << c.Stored;
  }
  s.SetValue(QStringLiteral("cbUseSeconds"), kept);
  // The table refuses such text in a time column; were it there, it reads as no seconds.
  EXPECT_EQ(TimeCellText(QStringLiteral("x\r\n-60"), false), QStringLiteral("0:00\r\n-0:01"));
  // Not a row, or no such column: nothing to show.
  Junc->CurrentID = -5;
  EXPECT_EQ(O.GetPropertyText(QStringLiteral("Elevation"), Junc), QString());
  Junc->CurrentID = J1;
  EXPECT_EQ(O.GetPropertyText(QStringLiteral("Nothing"), Junc), QString());
}

TEST_F(ObjectCallbacks, ForeignKeyLinesShowTheReferencedNamesAndABadLineOnce) {
  VGLayer *pat = AddLayer(M, Full("Table", "DPattern"), "Профили", {"Name"});
  // The ids are fixed here, not taken from the counter, because the cells below refer to them as
  // keys. Row 8 has an empty name for the lookup list to leave out.
  for (auto [id, name] : {std::pair{5, "Насос A"}, {7, "Насос B"}, {8, ""}}) {
    pat->Sem()->Add(id);
    Set(pat, id, "Name", QString::fromUtf8(name));
  }
  EXPECT_EQ(Shown("Pattern", "5\r\n7"), QStringLiteral("Насос A\r\nНасос B"));
  EXPECT_EQ(Shown("Pattern", "7"), QStringLiteral("Насос B"));
  EXPECT_TRUE(Logged.isEmpty());

  // A dangling key keeps its stored text; the trees repaint, the log hears it once.
  EXPECT_EQ(Shown("Pattern", "5\r\n9\r\n7"), QStringLiteral("Насос A\r\n9\r\nНасос B"));
  EXPECT_EQ(O.GetPropertyText(QStringLiteral("Pattern"), Junc), QStringLiteral("Насос A\r\n9\r\nНасос B"));
  ASSERT_EQ(Logged.size(), 1);
  // The log line names the column by its caption, not by its field name, and ends with the id of
  // the row that holds the dangling key.
  EXPECT_TRUE(Logged[0].contains(QStringLiteral("Профиль"))) << Logged[0].toStdString();
  EXPECT_TRUE(Logged[0].endsWith(QStringLiteral("=") + QString::number(J1))) << Logged[0].toStdString();
  EXPECT_TRUE(P.Messages.isEmpty());

  // The lookup list leaves out empty values.
  EXPECT_EQ(O.GetLookupList(Full("Table", "DPattern") + QStringLiteral("_Name")),
            QStringLiteral("5=Насос A\r\n7=Насос B"));
  // The argument is the layer's full name, an underscore and the column name. An unknown column or
  // layer gives an empty list and no exception.
  EXPECT_EQ(O.GetLookupList(Full("Table", "DPattern") + QStringLiteral("_Nothing")), QString());
  EXPECT_EQ(O.GetLookupList(QStringLiteral("NoSuchLayer_Name")), QString());
}

// The way back from display to storage. 1:02:05 is 3600 + 120 + 5 = 3725, and a fourth part in
// front counts days: 1:02:03:04 is 86400 + 7200 + 180 + 4 = 93784. A moment keeps the time as a
// fraction of the day with nine decimals, so 12:00 adds .5 and 06:00 adds .25. The Name column
// takes as plain text what a time column would refuse.
TEST_F(ObjectCallbacks, EntriesAreStoredByColumnType) {
  const struct {
    const char *Col;
    const char *Typed;
    const char *Want;
  } cases[] = {
      {"Start", "1:02:05", "3725"},
      {"Start", "1:02:03:04", "93784"},
      {"Start", "1:00\r\n0:30", "3600\r\n1800"},
      {"Day", "15.03.2024", "45366"},
      {"Moment", "15.03.2024 12:00", "45366.500000000"},
      {"Moment", "15.03.2024 06:00:00", "45366.250000000"},
      {"Name", "1:2:3:4:5", "1:2:3:4:5"},
  };
  Junc->CurrentID = J1;
  for (const auto &c : cases) {
    O.SetPropertyText(QLatin1String(c.Col), QString::fromUtf8(c.Typed), Junc);
    EXPECT_EQ(Cell(Junc, J1, c.Col), QString::fromUtf8(c.Want)) << c.Typed;
  }
}

// The text is converted before the undo step and the write, so a bad entry leaves both the cell
// and the history alone. 1:2:3:4:5 has one part more than days, hours, minutes and seconds.
TEST_F(ObjectCallbacks, ABadEntryFailsBeforeAnythingIsWritten) {
  Junc->CurrentID = J1;
  Set(Junc, J1, "Start", QStringLiteral("60"));
  // Drops the step recorded by Set above; otherwise CanUndo at the end would be true whatever the
  // failed entries did.
  History->Clear();
  const struct {
    const char *Col;
    const char *Typed;
    const char *Message;
  } cases[] = {
      {"Start", "1:2:3:4:5", "Неверный формат времени"},
      {"Day", "32.13.2024", "'32.13.2024' не является датой и временем"},
      {"Moment", "завтра", "'завтра' не является датой и временем"},
  };
  for (const auto &c : cases) {
    try {
      O.SetPropertyText(QLatin1String(c.Col), QString::fromUtf8(c.Typed), Junc);
      ADD_FAILURE() << c.Typed;
    } catch (const ERvError &e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
    }
  }
  EXPECT_FALSE(History->CanUndo());
  EXPECT_EQ(Cell(Junc, J1, "Start"), QStringLiteral("60"));
}

// J1 is the current object but is not marked as selected, the three S nodes are selected, and one
// more node is neither. This tells apart what is written because it is current and what is written
// because it is selected.
class FillSelected : public ObjectCallbacks {
protected:
  qint64 S[3] = {};
  void SetUp() override {
    ObjectCallbacks::SetUp();
    for (int i = 0; i < 3; ++i) {
      S[i] = Node(Junc, i + 1, 0, QStringLiteral("Сосед %1").arg(i));
      Junc->Sem()->SetMask(S[i], TTag::kMaskSelected);
    }
    Node(Junc, 9, 9, QStringLiteral("Прочий"));
    for (qint64 id : {J1, S[0], S[1], S[2]})
      Set(Junc, id, "Elevation", QStringLiteral("1"));
    // Makes Elevation the field the layer is drawn by, so an edit of it has to ask for a repaint
    // while an edit of Start does not.
    Junc->ColorField = QStringLiteral("Elevation");
    // Comes after all the preparing writes, so the first step in the history is the one the tested
    // edit makes.
    History->Clear();
    Junc->CurrentID = J1;
  }
  // J1 comes first and then the selected nodes, so 7, 1, 1, 1 means that the current object alone
  // was changed.
  QStringList Elevations() {
    QStringList l;
    for (qint64 id : {J1, S[0], S[1], S[2]})
      l << Cell(Junc, id, "Elevation");
    return l;
  }
};

// Yes writes four cells, J1 and the three selected, inside one step: a single Undo brings back all
// four and leaves the history empty. The step is named by the column caption and the name of the
// current object. CurrentID must point at J1 again afterwards.
TEST_F(FillSelected, YesWritesEverySelectedObjectInOneUndoStep) {
  P.Reply = TAnswer::Yes;
  O.SetPropertyText(QStringLiteral("Elevation"), QStringLiteral("7"), Junc);
  EXPECT_EQ(P.Questions, QStringList{QStringLiteral("Заполнить все выделенные?")});
  EXPECT_EQ(Elevations(), QStringList(4, QStringLiteral("7")));
  EXPECT_EQ(Junc->CurrentID, J1);
  EXPECT_TRUE(Junc->NeedToRepaint);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Отметка Узел 1"));
  History->Undo();
  EXPECT_EQ(Elevations(), QStringList(4, QStringLiteral("1")));
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(FillSelected, NoWritesOnlyTheCurrentObject) {
  P.Reply = TAnswer::No;
  O.SetPropertyText(QStringLiteral("Elevation"), QStringLiteral("7"), Junc);
  EXPECT_EQ(Elevations(), (QStringList{"7", "1", "1", "1"}));
  EXPECT_TRUE(Junc->NeedToRepaint);
  // A field the layer does not draw by leaves the picture alone.
  Junc->NeedToRepaint = false;
  O.SetPropertyText(QStringLiteral("Start"), QStringLiteral("1:00"), Junc);
  EXPECT_FALSE(Junc->NeedToRepaint);
}

// The step's name is put together after the write, so it carries the new object name and not the
// one it had when editing began.
TEST_F(FillSelected, ANameEditClosesTheStepWithTheNewName) {
  P.Reply = TAnswer::No;
  O.SetPropertyText(QStringLiteral("Name"), QStringLiteral("Узел 9"), Junc);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Название Узел 9"));
}

// A calculated column takes no stored value, so even with Yes for all objects there is nothing to
// undo. The step opened for the edit must then vanish instead of staying as an empty one.
TEST_F(FillSelected, AWriteThatRecordsNothingLeavesNoStep) {
  TMemTable::Getters().Register(QStringLiteral("Fixed"), [](TMemTable *, const QString &, qint64, int) {
    return QStringLiteral("1");
  });
  Junc->Sem()->AddCol(QStringLiteral("Calc=Расчет\rMethod=Fixed"));
  // The column took its getter when it was added, so the name can be withdrawn at once and does
  // not leak into other tests.
  TMemTable::Getters().Unregister(QStringLiteral("Fixed"));
  P.Reply = TAnswer::Yes;
  O.SetPropertyText(QStringLiteral("Calc"), QStringLiteral("5"), Junc);
  EXPECT_FALSE(History->CanUndo());
}

// An exception in the middle of the filling still reaches the caller, but the open step is closed
// and named first and CurrentID goes back to J1. What was written before the failure can therefore
// be undone as one step.
TEST_F(FillSelected, AFailingWriteClosesTheStepAndKeepsTheCurrentObject) {
  // The write hook refuses the second selected object once; undo passes.
  auto refuse = std::make_shared<qint64>(S[1]);
  TMemTable::Putters().Register(QStringLiteral("RefuseOne"), [refuse](TMemTable *, const QString &, qint64 ID,
                                                                      const QString &) {
    if (ID == *refuse) {
      *refuse = -1;
      throw ERvError(QStringLiteral("отказ"));
    }
  });
  Junc->Sem()->AddCol(QStringLiteral("Note=Заметка\rPut=RefuseOne"));
  P.Reply = TAnswer::Yes;
  EXPECT_THROW(O.SetPropertyText(QStringLiteral("Note"), QStringLiteral("x"), Junc), ERvError);
  TMemTable::Putters().Unregister(QStringLiteral("RefuseOne"));
  EXPECT_EQ(Junc->CurrentID, J1);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Заметка Узел 1"));
  History->Undo();
  EXPECT_EQ(Cell(Junc, J1, "Note"), QString());
  EXPECT_FALSE(History->CanUndo());
}

// The pipe runs from J1 at (0, 0) over (5, 5) to J2 at (10, 0) and is tied to both. The valve at
// (-3, 4) is a valid new end, and the closed line in Area is an object that is no point.
class Relink : public ObjectCallbacks {
protected:
  VGLayer *Pipe = nullptr, *Valve = nullptr, *Area = nullptr;
  qint64 Pi = 0, V = 0, A = 0, J2 = 0;
  void SetUp() override {
    ObjectCallbacks::SetUp();
    Pipe = Undoable(AddLayer(M, Full("Model", "Pipe"), "Трубы", {"Name", "MasterF\rType=OBJ", "MasterL\rType=OBJ"}));
    Valve = Undoable(AddLayer(M, Full("Model", "Valve"), "Задвижки", {"Name"}));
    Area = Undoable(AddLayer(M, Full("Model", "District"), "Районы", {"Name"}));
    Map.CurObj = AddLayer(M, Full("Overlay", "Current object"), "Текущий");
    J2 = Node(Junc, 10, 0, QStringLiteral("Узел 2"));
    Pi = AddLine(Pipe, {{0, 0}, {5, 5}, {10, 0}});
    Pipe->SetMaster(Pi, true, Junc, J1);
    Pipe->SetMaster(Pi, false, Junc, J2);
    V = AddPoint(Valve, -3, 4);
    A = AddLine(Area, {{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    // Stands for a highlight already on the map, so that a count of zero later shows that the
    // relinking removed it.
    AddPoint(Map.CurObj, 1, 1);
    History->Clear();
    Pipe->CurrentID = Pi;
  }
  // Gives the text form of a layer and id that the OBJ columns accept as an entry.
  QString Ref(VGLayer *L, qint64 ID) { return TAlphaRender::EncodeObj(L, ID); }
};

// The refusal comes before any change to the pipe: tie, vertex and history stay as they were. The
// highlight is emptied all the same.
TEST_F(Relink, ANonPointObjectIsRefused) {
  O.SetPropertyText(QStringLiteral("MasterF"), Ref(Area, A), Pipe);
  EXPECT_EQ(P.Messages, QStringList{QStringLiteral("Требуется точечный объект")});
  EXPECT_EQ(Pipe->MasterFLayer(Pi), Junc);
  EXPECT_EQ(Pipe->GetGeom(Pi, false)->GetPoint(0).X, 0);
  EXPECT_FALSE(History->CanUndo());
  EXPECT_EQ(Map.CurObj->Sem()->Count(), 0);
  // A text that is no reference changes nothing at all.
  P.Messages.clear();
  O.SetPropertyText(QStringLiteral("MasterF"), QStringLiteral("nonsense"), Pipe);
  EXPECT_TRUE(P.Messages.isEmpty());
}

// Setting a reference does two things in one step: it moves the end vertex onto the point and
// stores the new tie. Each end makes a step of its own with its own caption, hence the two Undo
// calls at the end.
TEST_F(Relink, EitherEndMovesOntoAPointAndIsTiedThere) {
  const struct {
    const char *Field;
    bool Start;
    const char *Caption;
  } cases[] = {{"MasterF", true, "Изменение начала звена"}, {"MasterL", false, "Изменение конца звена"}};
  for (const auto &c : cases) {
    O.SetPropertyText(QLatin1String(c.Field), Ref(Valve, V), Pipe);
    // The geometry belongs to the caller and is fetched again after each edit. The start is vertex
    // 0 and the end is the last one, index 2 of the three.
    const std::unique_ptr<TGeometry> g = Pipe->GetGeom(Pi, false);
    const TFPoint end = g->GetPoint(c.Start ? 0 : g->PointCnt() - 1);
    EXPECT_EQ(end.X, -3) << c.Field;
    EXPECT_EQ(end.Y, 4) << c.Field;
    EXPECT_EQ(c.Start ? Pipe->MasterFLayer(Pi) : Pipe->MasterLLayer(Pi), Valve) << c.Field;
    EXPECT_EQ(c.Start ? Pipe->MasterFID(Pi) : Pipe->MasterLID(Pi), V) << c.Field;
    EXPECT_EQ(History->UndoComment(), QString::fromUtf8(c.Caption));
  }
  EXPECT_EQ(Map.CurObj->Sem()->Count(), 0);
  // Undo ties both ends to their junctions again.
  History->Undo();
  History->Undo();
  EXPECT_EQ(Pipe->MasterFLayer(Pi), Junc);
  EXPECT_EQ(Pipe->MasterLID(Pi), J2);
}

// The defaults come from the Edit layer that shares the short name Pipe. A # in the text becomes
// the object's id, and blanks around a field name are ignored. An empty default for Length gives
// the length of the line, here the square root of 2 as 1.41, while an empty one for Roughness
// leaves the cell empty.
TEST_F(ObjectCallbacks, FillDefaultsWritesTheEditorDefaults) {
  VGLayer *pipe = AddLayer(M, Full("Model", "Pipe"), "Трубы", {"Name", "Length\rType=F", "Diameter", "Roughness"});
  VGLayer *edit = AddLayer(M, Full("Edit", "Pipe"), "Редактор", {"Field", "Default"});
  const std::pair<const char *, const char *> rows[] = {
      {"Name", "Труба #"}, {"Length", ""}, {" Diameter ", "100"}, {"Roughness", ""}};
  for (auto [field, def] : rows) {
    const qint64 r = edit->Sem()->Add(edit->Sem()->NextID());
    Set(edit, r, "Field", QString::fromUtf8(field));
    Set(edit, r, "Default", QString::fromUtf8(def));
  }
  int synced = 0;
  O.LayerTree.SyncToRender = [&] { ++synced; };
  TGeometry g(3, nullptr, 0);
  g.SetPointCnt(0);
  g.SetPartCnt(0);
  const TFPoint pts[] = {{0, 0}, {1, 1}};
  g.AddPart(pts, 2);
  // The id is passed in instead of drawn from the counter, so the expected name can be written out
  // as Труба 57.
  const qint64 id = 57;
  pipe->NewGeom(g, &id);
  O.FillDefaults(pipe, id);
  EXPECT_EQ(Cell(pipe, id, "Name"), QStringLiteral("Труба 57"));
  EXPECT_EQ(Cell(pipe, id, "Length"), QStringLiteral("1.41"));
  EXPECT_EQ(Cell(pipe, id, "Diameter"), QStringLiteral("100"));
  EXPECT_EQ(Cell(pipe, id, "Roughness"), QString());
  EXPECT_TRUE(pipe->NeedToRepaint);
  EXPECT_EQ(synced, 1);

  // A row naming a missing column stops the filling there.
  const qint64 missing = edit->Sem()->Add(edit->Sem()->NextID());
  Set(edit, missing, "Field", QStringLiteral("Material"));
  Set(edit, missing, "Default", QStringLiteral("сталь"));
  const qint64 later = edit->Sem()->Add(edit->Sem()->NextID());
  Set(edit, later, "Field", QStringLiteral("Roughness"));
  Set(edit, later, "Default", QStringLiteral("140"));
  const qint64 other = AddPoint(pipe, 3, 3);
  // Reset after AddPoint, so the check below sees this call alone. A filling that stops early
  // keeps the values already written but asks for no repaint and does not sync the tree, so synced
  // stays at 1.
  pipe->NeedToRepaint = false;
  O.FillDefaults(pipe, other);
  EXPECT_EQ(Cell(pipe, other, "Name"), QStringLiteral("Труба ") + QString::number(other));
  EXPECT_EQ(Cell(pipe, other, "Diameter"), QStringLiteral("100"));
  EXPECT_EQ(Cell(pipe, other, "Roughness"), QString());
  EXPECT_FALSE(pipe->NeedToRepaint);
  EXPECT_EQ(synced, 1);
}

// A damage row has no shape of its own, so the view goes to the pipe its key names. The property
// tree and CurrentID still take the row itself.
TEST_F(ObjectCallbacks, CenterOnObjectFollowsATableRowsForeignKey) {
  VGLayer *pipe = AddLayer(M, Full("Model", "Pipe"), "Трубы", {"Name"});
  // The vertices average to (0 + 6 + 6) / 3 = 4 and (0 + 0 + 6) / 3 = 2; the middle of the extent
  // would be (3, 3), so the two cannot be mixed up.
  const qint64 p = AddLine(pipe, {{0, 0}, {6, 0}, {6, 6}});
  VGLayer *damage = AddLayer(M, Full("Table", "Damage"), "Повреждения",
                             {"Info", "Pipe=Труба\rType=N\rPKTable=" + Full("Model", "Pipe") + "\rPKField=Name"});
  const qint64 row = damage->Sem()->Add(damage->Sem()->NextID());
  Set(damage, row, "Pipe", QString::number(p));
  int mapShown = 0;
  VGLayer *shown = nullptr;
  O.ShowMapTab = [&] { ++mapShown; };
  O.PropTree.InitStruct = [&](VGLayer *L, TMemTable *) { shown = L; };
  ASSERT_TRUE(O.CenterOnObject(damage, row));
  // The mass centre of the vertices, not the middle of the extent.
  EXPECT_EQ(M.ViewPoint().X, 4);
  EXPECT_EQ(M.ViewPoint().Y, 2);
  EXPECT_EQ(mapShown, 1);
  EXPECT_EQ(shown, damage);
  EXPECT_EQ(damage->CurrentID, row);

  // A key that is no single id, or no row: nothing to centre on.
  Set(damage, row, "Pipe", QString::number(p) + kBreak + QString::number(p));
  EXPECT_FALSE(O.CenterOnObject(damage, row));
  EXPECT_FALSE(O.CenterOnObject(damage, row + 100));
  EXPECT_FALSE(O.CenterOnObject(nullptr, row));
  // The refused calls return before the map tab is brought up, so the count is still the one from
  // the successful call.
  EXPECT_EQ(mapShown, 1);
  // An object of its own is centred on directly.
  EXPECT_TRUE(O.CenterOnObject(Junc, J1));
  EXPECT_EQ(M.ViewPoint().X, 0);
}

// Showing an object fills the property tree from the layer's editor table, selects the layer, and
// replaces the content of the overlay with one copy of the object. The copy takes the cells and
// the pen of its source plus a Ref back to it, while the overlay's own Selectable stays false.
TEST_F(ObjectCallbacks, ShowObjectPropertiesCopiesTheObjectIntoTheHighlight) {
  Map.CurObj = AddLayer(M, Full("Overlay", "Current object"), "Текущий");
  Map.CurObj->Selectable = false;
  VGLayer *editor = AddLayer(M, Full("Edit", "Junction"), "Редактор", {"Field"});
  Junc->Editor = editor->Name;
  Junc->PenColor = 4242;
  Set(Junc, J1, "Elevation", QStringLiteral("12.5"));
  TMemTable *structure = nullptr;
  VGLayer *selected = nullptr;
  int cleared = 0;
  O.PropTree.InitStruct = [&](VGLayer *, TMemTable *S) { structure = S; };
  O.PropTree.Clear = [&] { ++cleared; };
  O.LayerTree.SelectLayer = [&](VGLayer *L, qint64) { selected = L; };

  // Counts the runs of a write hook on the source layer. The copy must not set off such hooks, as
  // they may do more than store a value, so zero is expected.
  int putCalls = 0;
  TMemTable::Putters().Register(QStringLiteral("CountPuts"),
                                [&](TMemTable *, const QString &, qint64, const QString &) { ++putCalls; });
  Junc->Sem()->AddCol(QStringLiteral("Hooked\rPut=CountPuts"));
  O.ShowObjectProperties(Junc, J1);
  TMemTable::Putters().Unregister(QStringLiteral("CountPuts"));
  EXPECT_EQ(structure, editor->Sem());
  EXPECT_EQ(selected, Junc);
  EXPECT_EQ(M.CurrentLayer, Junc);
  VGLayer *cur = Map.CurObj;
  ASSERT_EQ(cur->Sem()->Count(), 1);
  const qint64 copy = cur->Sem()->GetKey(0);
  EXPECT_EQ(Cell(cur, copy, "Ref"), TAlphaRender::EncodeObj(Junc, J1));
  EXPECT_EQ(Cell(cur, copy, "Elevation"), QStringLiteral("12.5"));
  EXPECT_EQ(cur->PenColor, 4242);
  EXPECT_FALSE(cur->Selectable);
  EXPECT_EQ(cur->CurrentID, copy);
  EXPECT_EQ(putCalls, 0);

  // Hiding the object's layer hides its highlight at the next repaint.
  Junc->Visible = false;
  O.RepaintProject();
  EXPECT_FALSE(cur->Visible);

  // An editor layer that is gone leaves the tree as it was.
  structure = nullptr;
  Junc->Editor = Full("Edit", "Gone");
  O.ShowObjectProperties(Junc, J1);
  EXPECT_EQ(structure, nullptr);
  EXPECT_EQ(cleared, 0);
  O.ShowObjectProperties(nullptr, 0);
  EXPECT_EQ(cleared, 1);
}

// The tree refers both to the layer it shows and to the table that lays out its lines, so deleting
// either one must empty it first, or it would keep a dangling pointer. Each of the two is enough
// alone, as the last part shows with no layer shown.
TEST_F(ObjectCallbacks, BeforeDeleteLayerEmptiesATreeShowingIt) {
  VGLayer *shown = Junc;
  int cleared = 0;
  // The lambda reads the local by reference, so assigning shown later changes what the tree claims
  // to display.
  O.PropTree.ShownLayer = [&] { return shown; };
  O.PropTree.Clear = [&] { ++cleared; };
  VGLayer *other = AddLayer(M, Full("Background", "Other"), "Другой");
  O.BeforeDeleteLayer(other);
  EXPECT_EQ(cleared, 0);
  O.BeforeDeleteLayer(Junc);
  EXPECT_EQ(cleared, 1);
  // The editor layer whose table lays out the lines goes too.
  VGLayer *editor = AddLayer(M, Full("Settings", "Junction"), "Редактор", {"Field"});
  TMemTable *structure = editor->Sem();
  O.PropTree.ShownStruct = [&] { return structure; };
  O.BeforeDeleteLayer(other);
  EXPECT_EQ(cleared, 1);
  O.BeforeDeleteLayer(editor);
  EXPECT_EQ(cleared, 2);
  // The lines stay after the shown object was deleted with the button.
  shown = nullptr;
  O.BeforeDeleteLayer(editor);
  EXPECT_EQ(cleared, 3);
  O.LayerSettingsChanged(other);
  EXPECT_TRUE(other->NeedToRepaint);
}

// The LayerRestrict table names an edit method per layer, and the layer name is matched without
// regard to case. False comes back when the method is a published getter and not an editor, when
// nobody published it, or when the layer has no row. The getter must not be run by mistake.
TEST_F(ObjectCallbacks, SpecialEditAnswersOnlyFromTheEditorTable) {
  VGLayer *restrict = AddLayer(M, Full("Settings", "LayerRestrict"), "Ограничения", {"Layer", "EditMethod"});
  VGLayer *tank = AddLayer(M, Full("Model", "Tank"), "Резервуары");
  VGLayer *pump = AddLayer(M, Full("Model", "Pump"), "Насосы");
  const std::pair<QString, const char *> rows[] = {{Junc->Name.toUpper(), "EditTankVol"},
                                                   {tank->Name, "GetWJuncCalcData"},
                                                   {pump->Name, "NoSuchMethod"}};
  for (const auto &[layer, method] : rows) {
    const qint64 r = restrict->Sem()->Add(restrict->Sem()->NextID());
    Set(restrict, r, "Layer", layer);
    Set(restrict, r, "EditMethod", QLatin1String(method));
  }
  VGLayer *edited = nullptr;
  int getterCalls = 0;
  TPublishedMethods methods;
  methods.EditTankVol = [&](VGLayer *L) {
    edited = L;
    return true;
  };
  methods.GetWJuncCalcData = [&](TMemTable *, const QString &, qint64, int) {
    ++getterCalls;
    return QString();
  };
  InstallPublishedMethods(methods);
  EXPECT_TRUE(O.SpecialEdit(Junc));
  EXPECT_EQ(edited, Junc);
  EXPECT_FALSE(O.SpecialEdit(tank));
  EXPECT_FALSE(O.SpecialEdit(pump));
  EXPECT_FALSE(O.SpecialEdit(restrict));
  EXPECT_EQ(getterCalls, 0);
  // The installed lambdas refer to locals of this test, so they are withdrawn before it returns.
  InstallPublishedMethods({});
}

// The chart of an object's calculated pressure over a results file of three
// records written the way a water run writes it.
class ObjectChart : public ObjectCallbacks {
protected:
  // G reads its values through R, and R works on the fixture's C, so the order of these members
  // matters.
  TResultsFiles R{C};
  TCalcGetters G{R, TSettings::Instance()};
  QTemporaryDir Dir;
  // Holds copies of the arguments of one ShowChart call, to be checked after the callback has
  // returned.
  struct TChart {
    QStringList Table, Params;
    QString Title, Fields;
    VGLayer *Layer = nullptr;
    qint64 ID = 0;
  };
  std::vector<TChart> Charts;

  void SetUp() override {
    ObjectCallbacks::SetUp();
    TPublishedMethods methods;
    G.Publish(methods);
    InstallPublishedMethods(methods);
    R.Render = &M;
    R.ProgramVersion = ResultsTest::kVersion;
    // Bound to its getter when the column is made.
    Junc->Sem()->AddCol(QStringLiteral("ResPress=Давление\rMethod=GetWJuncCalcData"));
    for (const char *name : {"Tank", "Reservoir"})
      AddLayer(M, Full("Model", name), "Узлы", {"Name", "Elevation"});
    for (const char *name : {"Pipe", "Pump", "Valve"})
      AddLayer(M, Full("Model", name), "Звенья", {"Name"});
    Set(Junc, J1, "Elevation", QStringLiteral("15"));
    C.ReportStep = 3600;
    C.StartDay = 45366;
    C.StartSec = 7200;
    // With the junction at elevation 15, the heads 50, 45.5 and 40 give the pressures 35, 30.5 and
    // 25 that the chart test expects.
    WriteResults({50, 45.5f, 40});
    O.ShowChart = [this](const TStringList &Table, const QString &Title, const TStringList &Params, VGLayer *L,
                         const QString &Fields, qint64 ID) {
      TChart c;
      for (int i = 0; i < Table.Count(); ++i)
        c.Table << Table[i];
      for (int i = 0; i < Params.Count(); ++i)
        c.Params << Params[i];
      c.Title = Title;
      c.Fields = Fields;
      c.Layer = L;
      c.ID = ID;
      Charts.push_back(c);
    };
    O.PropTree.TimeBarPosition = [] { return 1; };
  }
  // The published getters reach into G and R, so they are taken down while those members still
  // exist.
  void TearDown() override {
    InstallPublishedMethods({});
    ObjectCallbacks::TearDown();
  }
  // Builds the header in memory, adds one record per head at 0, 3600, 7200 seconds and so on, and
  // opens the result as a file in Dir. The single node is named by J1's id, which is how the
  // results find the object; the head is the second of the four floats.
  void WriteResults(const std::vector<float> &Heads) {
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    R.WriteWaterResultsHeader(b, ResultsTest::Names(1, 0, 0, 0, {{QString::number(J1), 0}}, {}));
    ResultsTest::TBytes rec;
    for (size_t r = 0; r < Heads.size(); ++r)
      rec.Put<qint32>(qint32(3600 * r)).Put<qint32>(3600).Put<float>(0).Put<float>(Heads[r]).Put<float>(0).Put<float>(0);
    ASSERT_TRUE(ResultsTest::OpenWaterResults(R, C, Dir.filePath(QStringLiteral("m.ResWater")), b.data() + rec.B));
    ASSERT_EQ(C.RunDataCount, int(Heads.size()));
  }
};

TEST_F(ObjectChart, OneRowPerRecordWithEightDecimals) {
  // Differs from the slider's 1 on purpose: the final check then proves that the builder goes to
  // the slider's record and does not just restore the old position.
  C.TimePosition = 2;
  O.BuildObjectChart(Junc, QStringLiteral("ResPress"), J1);
  ASSERT_EQ(Charts.size(), 1u);
  const TChart &c = Charts[0];
  // The series and the value axis say the unit: metres of a model in the program's CMH.
  EXPECT_EQ(c.Table, (QStringList{"Time=Время\tResPress=Давление, м", "0\t35.00000000", "1\t30.50000000",
                                  "2\t25.00000000"}));
  EXPECT_EQ(c.Params, (QStringList{"StartDay=45366", "StartSec=7200", "TimeStep=3600", "Type ExactVal=TPointSeries",
                                   "AxisYTitle=м"}));
  EXPECT_EQ(c.Title, QStringLiteral("Узлы Узел 1"));
  EXPECT_EQ(c.Layer, Junc);
  EXPECT_EQ(c.ID, J1);
  EXPECT_EQ(c.Fields, QStringLiteral("ResPress"));
  EXPECT_EQ(C.TimePosition, 1); // the slider's record
}

// Returning true from Percent asks the running job to stop; here this happens on the second call.
class CancelAt : public TNullProgress {
public:
  int Calls = 0;
  bool Percent(int) override { return ++Calls == 2; }
};

// Either way nothing is handed to ShowChart, not even the rows or columns that were good, and the
// position goes back to the slider's record. Calls staying at 2 shows that the builder stops at
// once after the cancel.
TEST_F(ObjectChart, CancelOrAMissingColumnLeavesNoTab) {
  CancelAt cancel;
  SetProgress(&cancel);
  O.BuildObjectChart(Junc, QStringLiteral("ResPress"), J1);
  // The progress object is a local, so the global pointer to it is reset before the test goes on.
  SetProgress(nullptr);
  EXPECT_EQ(cancel.Calls, 2);
  EXPECT_TRUE(Charts.empty());
  EXPECT_EQ(C.TimePosition, 1);

  C.TimePosition = 0;
  O.BuildObjectChart(Junc, QStringLiteral("ResPress\r\nNoSuchColumn"), J1);
  EXPECT_TRUE(Charts.empty());
  EXPECT_EQ(C.TimePosition, 1);
}

} // namespace
