// Layer editing tools: offsets by vectors, reference tables, magnets, common
// ends from node names, pipe directions by flow and islands.

#include "../map/MapTestKit.h"
#include "FailureText.h"
#include "ParamDialogKit.h"
#include "ToolsTestKit.h"

#include "tools/LayerTools.h"
#include "tools/ToolDialogs.h"

using namespace MapTest;
using namespace ToolsTest;

namespace {

// Runs the layer editing tools on a small map and compares the resulting points, cells, selection
// and messages. Most tools work on M.CurrentLayer, which SetUp points at the line layer; the pipe
// direction tool finds its layer in the model instead. Settings come from the scripted dialog,
// queued before each call, and refusals are collected by the prompt guard in the order they occur.
// Several tests also check the undo comment.
class RenderUtilsTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    Lines = AddLayer(M, Full("Background", "Lines"), QStringLiteral("Линии"),
                     {QStringLiteral("Start"), QStringLiteral("Finish")});
    Points = AddLayer(M, Full("Background", "Points"), QStringLiteral("Точки"));
    for (VGLayer *l : {Lines, Points}) {
      // Geometry and table have separate undo switches, and both are turned on here since the
      // tools change points as well as selection marks.
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
    M.CurrentLayer = Lines;
  }
  // Start and Finish are columns 1 and 2. The node names matter only to the topology test;
  // elsewhere they stay empty.
  qint64 Line(const std::vector<TFPoint> &P, const QString &Start = QString(), const QString &Finish = QString()) {
    const qint64 id = AddLine(Lines, P);
    Lines->Sem()->Put(1, id, Start, 0);
    Lines->Sem()->Put(2, id, Finish, 0);
    return id;
  }
  bool Selected(VGLayer *L, qint64 ID) { return L->Sem()->IsMask(ID, TTag::kMaskSelected); }

  TAlphaRender M;
  VGLayer *Lines = nullptr, *Points = nullptr;
  TScriptedParamDialog Dialog;
  TPromptGuard Ask;
};

} // namespace

TEST_F(RenderUtilsTest, OffsetsWithinTheRadiusOnly) {
  VGLayer *vectors = AddLayer(M, Full("Background", "Vectors"), QStringLiteral("Векторы"));
  AddLine(vectors, {{0, 0}, {10, 5}});
  // The vector shifts by (10, 5). The first end is 50 from the vector's start and moves to (60,
  // 5); the second is 200 away, beyond the radius of 100, and stays.
  const qint64 l = Line({{50, 0}, {200, 0}});
  Dialog.Ok({"OfsLayer=" + vectors->Name, QStringLiteral("LimRad=100")});
  MoveByOffsetLayer(M);
  EXPECT_EQ(PointText(*Lines, l), QStringLiteral("60 5, 200 0"));
  EXPECT_EQ(Dialog.Asked[0].Caption, QStringLiteral("Смещение выбранного слоя"));
  EXPECT_TRUE(Dialog.Asked[0].Struct[1].endsWith(ListCell(LayerChoices(M))));

  Dialog.Ok({QStringLiteral("OfsLayer=none"), QStringLiteral("LimRad=100")});
  MoveByOffsetLayer(M);
  M.CurrentLayer = nullptr;
  MoveByOffsetLayer(M);
  // An unknown offset layer and a missing current layer are reported by different messages, and
  // neither raises an error.
  EXPECT_EQ(Ask.Messages, (QStringList{"Ошибка получения слоев", "Выберите векторный слоя для изменения"}));
}

TEST_F(RenderUtilsTest, LookupListsAreAppendedToTablesOnly) {
  VGLayer *table = AddLayer(M, Full("Table", "Kinds"), QStringLiteral("Виды"),
                            {QStringLiteral("Name"), QStringLiteral("$Hidden"), QStringLiteral("Own")});
  // Columns are matched by name without regard to case, so NAME fills Name although their
  // positions differ. Other has no target and is dropped; Own has no source and stays empty.
  VGLayer *source = AddLayer(M, Full("Table", "Import"), QStringLiteral("Импорт"),
                             {QStringLiteral("Other"), QStringLiteral("NAME"), QStringLiteral("$Hidden")});
  for (const char *name : {"Сталь|марка 1", "Чугун"}) {
    const qint64 id = source->Sem()->NextID();
    source->Sem()->Add(id);
    source->Sem()->Put(2, id, QString::fromUtf8(name), 0);
    source->Sem()->Put(3, id, QStringLiteral("h"), 0);
    source->Sem()->Put(1, id, QStringLiteral("x"), 0);
  }
  M.CurrentLayer = table;
  // The second run adds the same two rows again, which shows that rows are appended without
  // looking for duplicates.
  for (int run = 1; run <= 2; ++run) {
    // The character given as Replace becomes a line break in the imported text, so "Сталь|марка 1"
    // is stored on two lines.
    Dialog.Ok({"Layer=" + source->Name, QStringLiteral("Replace=|")});
    ImportLookupList(M);
    ASSERT_EQ(table->Sem()->Count(), 2 * run);
  }
  const qint64 first = table->Sem()->GetKey(0);
  EXPECT_EQ(table->Sem()->Get(1, first, -1), QStringLiteral("Сталь\r\nмарка 1"));
  EXPECT_EQ(table->Sem()->Get(2, first, -1), QStringLiteral("h"));
  EXPECT_EQ(table->Sem()->Get(3, first, -1), QString());

  M.CurrentLayer = Lines;
  Line({{0, 0}, {1, 1}});
  ImportLookupList(M);
  EXPECT_EQ(Ask.Messages, QStringList{"Текущий слой не является справочником"});
  // The refusal comes before the dialog: there are still only the two requests from the loop.
  EXPECT_EQ(Dialog.Asked.size(), 2u);
}

TEST_F(RenderUtilsTest, MagnetMovesEndsCloserThanDelta) {
  AddPoint(Points, 0, 0);
  AddPoint(Points, 10, 0);
  AddPoint(Points, 20, 0);
  // The ends are 0.5 and 0.3 from their points, below the limit of 1, and snap. The middle vertex
  // is not an end and stays.
  const qint64 both = Line({{0.5, 0}, {5, 5}, {10, 0.3}});
  const qint64 away = Line({{20, 1}, {30, 0}});  // exactly Delta away
  const qint64 on = Line({{0, 0}, {0, 30}});     // already on the point
  int writes = 0;
  Lines->OnModify = [&](VGLayer *, const QString &) { ++writes; };
  Dialog.Ok({"Magnet=" + Points->Name, QStringLiteral("Delta=1")});
  MagnetToPoints(M);
  Lines->OnModify = nullptr;
  EXPECT_EQ(PointText(*Lines, both), QStringLiteral("0 0, 5 5, 10 0"));
  EXPECT_EQ(PointText(*Lines, away), QStringLiteral("20 1, 30 0"));
  EXPECT_EQ(PointText(*Lines, on), QStringLiteral("0 0, 0 30"));
  // The line already on its point is not rewritten, and neither is the one exactly at the limit,
  // so the single write belongs to the first line.
  EXPECT_EQ(writes, 1); // both ends of one line, one write
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Примагнитить"));
  M.CurrentLayer = nullptr;
  MagnetToPoints(M);
  EXPECT_EQ(Ask.Messages, QStringList{"Требуется указать векторный слой для обработки"});
}

TEST_F(RenderUtilsTest, CommonEndsFromNodeNames) {
  // N1: three starts around (10, 10) within 5 of their mean, one already on it;
  // N2: ends spread 40 apart; "X": more than 20 ends share it.
  const qint64 a = Line({{9, 10}, {0, 50}}, "N1", "N2"), b = Line({{11, 10}, {50, 50}}, "n1", "X");
  const qint64 c = Line({{10, 10}, {30, -20}}, "N1", "N2");
  // These 21 starts and the finish of b make 22 ends named X, too many to be treated as one node.
  for (int i = 0; i < 21; ++i)
    Line({{100, double(i)}, {200, double(i)}}, "X", "");
  Dialog.Ok({QStringLiteral("Start=Start"), QStringLiteral("Finish=Finish"), QStringLiteral("LimRad=5")});
  TopologyFromSemantic(M);
  // The common point is added in front of the old start, which stays as a vertex, so the drawn
  // shape is kept.
  EXPECT_EQ(PointText(*Lines, a), QStringLiteral("10 10, 9 10, 0 50"));
  EXPECT_EQ(PointText(*Lines, b), QStringLiteral("10 10, 11 10, 50 50"));
  EXPECT_EQ(PointText(*Lines, c), QStringLiteral("10 10, 10 10, 30 -20")); // a doubled vertex
  EXPECT_TRUE(Selected(Lines, a));
  // c also gets the extra vertex, but its end was already on the mean, so it is not marked as
  // selected.
  EXPECT_FALSE(Selected(Lines, c));
  EXPECT_EQ(PointText(*Lines, Lines->Sem()->GetKey(3)), QStringLiteral("100 0, 200 0"));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Коррекция топологии"));
  History->Undo();
  EXPECT_EQ(PointText(*Lines, a), QStringLiteral("9 10, 0 50"));
}

TEST_F(RenderUtilsTest, PipesTurnToTheirFlow) {
  // There is no pipe layer yet. The return value 0 covers three cases below as well as this one,
  // and only the message tells them apart.
  EXPECT_EQ(FixPipeDirections(M), 0);
  VGLayer *pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("ResFlow")});
  const qint64 p = AddLine(pipes, {{0, 0}, {1, 0}});
  const qint64 q = AddLine(pipes, {{5, 0}, {6, 0}});
  pipes->Sem()->Put(1, p, QStringLiteral("-0.5"), 0);
  pipes->Sem()->Put(1, q, QStringLiteral("2"), 0);
  // Only the pipe with negative flow is turned, by reversing the order of its points; the one with
  // flow 2 keeps its direction.
  EXPECT_EQ(FixPipeDirections(M), 1);
  EXPECT_EQ(PointText(*pipes, p), QStringLiteral("1 0, 0 0"));
  pipes->Sem()->Put(1, p, QStringLiteral("0"), 0);
  EXPECT_EQ(FixPipeDirections(M), 0);
  // An empty flow cell beside a zero one is reported as missing results, not as nothing to change.
  pipes->Sem()->Put(1, q, QString(), 0);
  EXPECT_EQ(FixPipeDirections(M), 0);
  EXPECT_EQ(Ask.Messages,
            (QStringList{"Не найден слой труб", "Изменено направлений труб: 1\r\nРезультаты расчета анулированы.",
                         "Изменений нет", "Нет результатов расчета"}));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Исправить направление труб по потоку"));
}

TEST_F(RenderUtilsTest, IslandsNumberedBySize) {
  // A chain of three with a branch from the middle vertex of its first line,
  // a chain of two, and a line touching nothing.
  const qint64 a = Line({{0, 0}, {5, 0}, {10, 0}}), b = Line({{10, 0}, {20, 0}}), c = Line({{20, 0}, {30, 0}});
  const qint64 branch = Line({{5, 0}, {5, 10}});
  const qint64 d = Line({{0, 50}, {10, 50}}), e = Line({{10, 50}, {20, 50}});
  const qint64 alone = Line({{100, 100}, {110, 100}});
  // Island becomes column 3, after Start and Finish. The 9 is put there beforehand to show whether
  // a line outside every island gets overwritten.
  Lines->Sem()->AddCol(QStringLiteral("Island"));
  Lines->Sem()->Put(3, alone, QStringLiteral("9"), 0);
  // The branch meets its neighbour at a middle vertex and still belongs to it, giving islands of
  // four and two lines. The larger is number 1, and a single line is not counted.
  EXPECT_EQ(CountIslands(M), 2);
  auto island = [&](qint64 ID) { return Lines->Sem()->Get(3, ID, -1); };
  for (qint64 id : {a, b, c, branch})
    EXPECT_EQ(island(id), QStringLiteral("1"));
  EXPECT_EQ(island(d), QStringLiteral("2"));
  EXPECT_EQ(island(e), QStringLiteral("2"));
  EXPECT_EQ(island(alone), QStringLiteral("9"));
  // The smaller island is selected while the largest one and the lone line are not.
  EXPECT_TRUE(Selected(Lines, d));
  EXPECT_FALSE(Selected(Lines, a));
  EXPECT_FALSE(Selected(Lines, alone));
  M.CurrentLayer = nullptr;
  EXPECT_EQ(CountIslands(M), 0);
}
