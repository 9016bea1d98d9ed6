// Object search by id and text, and the query that selects by a condition.
#include "app/ObjectQuery.h"
#include "app/ObjectSearch.h"

#include "../map/MapTestKit.h"

#include "FailureText.h"
#include "core/IdSet.h"

using namespace MapTest;

namespace {

class ObjectSearchTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    nodes = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"),
                     {QStringLiteral("Name"), QStringLiteral("Note"), QStringLiteral("Elev=Отметка\rType=F")});
    pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("Name")});
    hidden = AddLayer(M, Full("Model", "Valve"), QStringLiteral("Задвижки"), {QStringLiteral("Name")});
    hidden->Visible = false;
  }
  qint64 Row(VGLayer *L, const QStringList &Values, double X = 0) {
    const qint64 id = AddPoint(L, X, 0);
    for (int c = 0; c < Values.size(); ++c)
      L->Sem()->Put(c + 1, id, Values[c], 0);
    return id;
  }
  QStringList Found(const QString &Text) {
    QStringList out;
    for (const TSearchRow &r : SearchRows(SearchObjects(M, Text), Text))
      out.append(r.Caption + QLatin1Char(':') + r.Value);
    return out;
  }
  TAlphaRender M;
  VGLayer *nodes = nullptr, *pipes = nullptr, *hidden = nullptr;
};

} // namespace

TEST_F(ObjectSearchTest, IdsWordsAndBlanks) {
  // Ids come from the model's shared counter; make 12 a pipe's id.
  while (*M.NextIDPtr() < 12)
    Row(nodes, {QStringLiteral("Узел")});
  const qint64 pipe12 = Row(pipes, {QStringLiteral("Труба Северная")});
  ASSERT_EQ(pipe12, 12);
  Row(nodes, {QStringLiteral("Колодец 112"), QStringLiteral("северная ТРУБА")});
  Row(hidden, {QStringLiteral("З-12")});
  // A hidden layer's objects are found too, after the visible ones, and say so.
  EXPECT_EQ(Found(QStringLiteral("12")),
            (QStringList{QStringLiteral("Узлы:Колодец 112"), QStringLiteral("Трубы:Труба Северная"),
                         QStringLiteral("Задвижки (слой скрыт):З-12")}));
  // Hidden layers without shapes (tables, settings) are no place to look.
  VGLayer *table = AddLayer(M, Full("Table", "Curve"), QStringLiteral("Кривые"), {QStringLiteral("Name")});
  table->Visible = false;
  table->Sem()->Put(1, table->Sem()->Add(table->Sem()->NextID()), QStringLiteral("К-12"), 0);
  EXPECT_EQ(Found(QStringLiteral("К-12")), QStringList{QStringLiteral(":")});
  const struct {
    const char *text;
    int hits;
  } cases[] = {
      {"северная труба", 2}, {"ТРУБА северная", 2}, {"труба 112", 0}, // the words lie in different values
      {" труба", 0},         {"труба  северная", 0}, {"труба ", 2},
  };
  for (const auto &c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(int(SearchObjects(M, text).size()), c.hits) << c.text;
  }
  // The id hit shows the typed text and resolves to the object.
  const std::vector<TSearchRow> rows = SearchRows(SearchObjects(M, QStringLiteral("12")), QStringLiteral("12"));
  VGLayer *l = nullptr;
  qint64 id = 0;
  ASSERT_TRUE(SearchRowObject(rows[1], l, id));
  EXPECT_EQ(l, pipes);
  EXPECT_EQ(id, 12);
  SelectSearchRows(rows);
  EXPECT_TRUE(pipes->Sem()->IsMask(12, TTag::kMaskSelected));
  EXPECT_TRUE(pipes->NeedToRepaint);
}

TEST_F(ObjectSearchTest, NoHitsAndTheLimit) {
  const std::vector<TSearchRow> none = SearchRows(SearchObjects(M, QStringLiteral("нет")), QStringLiteral("нет"));
  ASSERT_EQ(none.size(), 1u);
  VGLayer *l = nullptr;
  qint64 id = 0;
  EXPECT_FALSE(SearchRowObject(none[0], l, id));
  for (int i = 0; i < 1100; ++i)
    Row(pipes, {QStringLiteral("ул. Мира")});
  const auto hits = SearchObjects(M, QStringLiteral("мира"));
  EXPECT_EQ(hits.size(), 1000u);
  EXPECT_EQ(SearchStatus(int(hits.size())), QStringLiteral("Записей: 1000"));
}

TEST_F(ObjectSearchTest, QuerySelectsByCondition) {
  const qint64 a = Row(nodes, {QStringLiteral("a"), QString(), QStringLiteral("10")});
  // Multi-line cells as the table stores them: every line ends with CR LF.
  const qint64 b = Row(nodes, {QString(), QStringLiteral("x\r\ny\r\n"), QStringLiteral("5\r\n20\r\n")});
  const qint64 c = Row(nodes, {QStringLiteral("c"), QString(), QString()});
  const auto selected = [&] {
    QList<qint64> s;
    for (qint64 id : {a, b, c})
      if (nodes->Sem()->IsMask(id, TTag::kMaskSelected))
        s.append(id);
    return s;
  };
  // "=" with an empty value finds empty cells, in text and numeric columns.
  EXPECT_EQ(RunQuery(*nodes, 1, TQuerySign::Equal, QString(), TQueryMode::Select).Found, 1);
  EXPECT_EQ(selected(), QList<qint64>{b});
  EXPECT_EQ(RunQuery(*nodes, 3, TQuerySign::Equal, QString(), TQueryMode::Select).Found, 1);
  EXPECT_EQ(selected(), QList<qint64>{c});
  // One line of a multi-line cell is enough.
  TQueryResult r = RunQuery(*nodes, 3, TQuerySign::Greater, QStringLiteral("15"), TQueryMode::Select);
  EXPECT_EQ(selected(), QList<qint64>{b});
  EXPECT_EQ(QueryResultText(r), QStringLiteral("Найдено: 1, выделено: 1"));
  // "Выделить еще" never clears; "Выделить из выделенного" keeps the intersection.
  r = RunQuery(*nodes, 3, TQuerySign::GreaterEq, QStringLiteral("10"), TQueryMode::SelectOr);
  EXPECT_EQ(selected(), (QList<qint64>{a, b}));
  r = RunQuery(*nodes, 3, TQuerySign::Less, QStringLiteral("7.5"), TQueryMode::SelectAnd);
  EXPECT_EQ(selected(), QList<qint64>{b});
  EXPECT_EQ(QueryResultText(r), QStringLiteral("Найдено: 1, выделено: 1"));
  // Text columns compare by character codes.
  RunQuery(*nodes, 1, TQuerySign::Greater, QStringLiteral("b"), TQueryMode::Select);
  EXPECT_EQ(selected(), QList<qint64>{c});
  // A value that is no number is named, and nothing changes.
  EXPECT_EQ(FailureOf([&] { RunQuery(*nodes, 3, TQuerySign::Less, QStringLiteral("abc"), TQueryMode::Select); }),
            QStringLiteral("Значение запроса не является числом: \"abc\""));
  EXPECT_EQ(selected(), QList<qint64>{c});  // The break ending a stored cell starts no empty line of its own.
  EXPECT_EQ(RunQuery(*nodes, 2, TQuerySign::Equal, QString(), TQueryMode::Select).Found, 2);
  EXPECT_EQ(selected(), (QList<qint64>{a, c}));
  RunQuery(*nodes, 2, TQuerySign::Less, QStringLiteral("x"), TQueryMode::Select);
  EXPECT_EQ(selected(), QList<qint64>{});
  RunQuery(*nodes, 2, TQuerySign::GreaterEq, QStringLiteral("y"), TQueryMode::Select);
  EXPECT_EQ(selected(), QList<qint64>{b});
}

TEST_F(ObjectSearchTest, QueryListsShapedLayersOutsideTheOverlay) {
  VGLayer *overlay = AddLayer(M, Full("Overlay", "Current object"), QStringLiteral("Текущий"));
  AddPoint(overlay, 0, 0);
  Row(pipes, {QStringLiteral("x")});
  AddLayer(M, Full("Table", "Plain"), QStringLiteral("Таблица"));
  EXPECT_EQ(QueryLayers(M), QList<VGLayer *>{pipes});
}

TEST_F(ObjectSearchTest, AnIdHitIsLabelledByTheObjectsName) {
  // A layer whose first column is not the name, as sewage manholes after completion.
  VGLayer *wells = AddLayer(M, Full("Model", "Well"), QStringLiteral("Колодцы"),
                            {QStringLiteral("Depth=Глубина\rType=F"), QStringLiteral("Name")});
  while (*M.NextIDPtr() < 40)
    Row(nodes, {QStringLiteral("Узел")});
  const qint64 id = Row(wells, {QStringLiteral("1.98"), QStringLiteral("К-7")});
  const QString text = QString::number(id);
  EXPECT_EQ(Found(text), QStringList{QStringLiteral("Колодцы:К-7")});
}
