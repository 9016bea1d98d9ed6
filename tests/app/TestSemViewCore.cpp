/*
 * Checks how the grid view lays out, sorts, searches and prints the table behind a layer. The
 * tests edit that table directly, and where the layout has changed they call Init again so that
 * the view reads it afresh. Table column ids start at 1, because grid column 0 holds the row
 * numbers; grid rows count from 1 too, while Index holds table positions from 0. Failures inside
 * Run are turned into messages, gathered in Errors when the view stays usable and in Closed when
 * it must shut; a direct call has no such net.
 */
#include "SemFixture.h"

using TSemView = TSemFixture;

TEST_F(TSemView, ColumnsFollowWidthsAndObjectColumnsAreNeverOffered) {
  T().AddCol(QStringLiteral("Ref=Ссылка\rType=OBJ"));
  Make({}, {});
  // The one column counted is the row number column; the OBJ column is left out, and ShowAll does
  // not bring it in either.
  EXPECT_EQ(V.GridColCount(), 1);
  V.ShowAll();
  EXPECT_EQ(V.GridColCount(), 1);
  EXPECT_EQ(V.HeaderText(0), QStringLiteral("№ п/п"));
  EXPECT_EQ(V.Caption(), QStringLiteral("Семантика (Деревья)"));
  // A repeated Init must give the same caption, not add the table's name a second time.
  V.Init(Layer.get(), true, nullptr);
  EXPECT_EQ(V.Caption(), QStringLiteral("Семантика (Деревья)"));
}

TEST_F(TSemView, HiddenColumnShowsAt80AndKeepsItsWidthAcrossHiding) {
  Make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {QStringLiteral("1\t2\t3")});
  // Width 0 hides column 2 only because the other columns have widths; in a table with nothing but
  // zeros all columns except references would be shown.
  T().SetWidth(2, 0);
  V.Init(Layer.get(), true, nullptr);
  EXPECT_EQ(V.ColList(), (QList<int>{1, 3}));
  V.ToggleColumn(2);
  EXPECT_EQ(T().GetWidth(2), 80);
  EXPECT_EQ(V.ColList(), (QList<int>{1, 2, 3}));
  // Widths belong to grid positions: the grid still shows 50, 50 in the
  // first two positions and 50 in the third until it is told otherwise.
  V.WriteWidths({50, 50, 50});
  EXPECT_EQ(T().GetWidth(2), 50);
  V.ToggleColumn(2);
  // Hiding negates the width instead of clearing it, so the size survives: 50 becomes -50, and the
  // next toggle gives 50 again.
  EXPECT_EQ(T().GetWidth(2), -50);
  V.ToggleColumn(2);
  EXPECT_EQ(T().GetWidth(2), 50);
  V.HideAll();
  EXPECT_EQ(V.GridColCount(), 1);
  EXPECT_EQ(T().GetWidth(1), -50);
}

TEST_F(TSemView, ATableNeverLaidOutShowsEveryColumnFittedToItsTexts) {
  // As the templates keep them: every width 0.
  for (const char *d : {"Name=Название", "Ref=Ссылка\rType=OBJ", "Elevation=Отметка\rType=F"})
    T().AddCol(QString::fromUtf8(d));
  // The stub answers 100 plus the column id, so each width tells which column asked for it.
  // Position 0 is column 1 with 101, and position 1 is column 3 with 103, since the reference
  // column 2 is skipped.
  V.FitWidth = [](int Col) { return 100 + Col; };
  V.Init(Layer.get(), true, nullptr);
  EXPECT_EQ(V.ColList(), (QList<int>{1, 3}));
  EXPECT_EQ(V.GridWidth(0), 101);
  EXPECT_EQ(V.GridWidth(1), 103);
  EXPECT_EQ(T().GetWidth(2), 0); // the reference column is never shown

  // Once any column has a width, a never-set one stays hidden until shown,
  // and then takes what it needs rather than a fixed width.
  const int later = T().AddCol(QStringLiteral("Note=Примечание"));
  V.Init(Layer.get(), true, nullptr);
  EXPECT_EQ(V.ColList(), (QList<int>{1, 3}));
  V.ToggleColumn(later);
  EXPECT_EQ(T().GetWidth(later), 100 + later);
  EXPECT_EQ(V.ColList(), (QList<int>{1, 3, later}));
}

TEST_F(TSemView, NumericSortPutsEmptyFirstAndRowNumbersStayInOrder) {
  Make({QStringLiteral("L\rType=F")}, {QStringLiteral("3"), QString(), QStringLiteral("1.5")});
  // The order becomes empty, 1.5, 3. The value 3 came from the first table row, yet column 0
  // beside it reads 3, because row numbers follow the grid position.
  V.Run([&] { V.SortBy(1); });
  EXPECT_EQ(V.CellText(1, 1), QString());
  EXPECT_EQ(V.CellText(2, 1), QStringLiteral("1.5"));
  EXPECT_EQ(V.CellText(3, 1), QStringLiteral("3"));
  EXPECT_EQ(V.CellText(3, 0), QStringLiteral("3"));
}

TEST_F(TSemView, SortStopsOnMultiLineValuesAndFailsOnCommas) {
  Make({QStringLiteral("T")}, {QStringLiteral("3"), QStringLiteral("1")});
  T().Put(1, T().GetKey(1), QStringLiteral("1\r\n2"), 0);
  T().SetType(1, QStringLiteral("C"));
  // Multi-line text sorts as text only in a text column; make it numeric by hand.
  TMemTable &t = T();
  const int num = t.AddCol(QStringLiteral("N\rType=F"));
  t.SetWidth(num, 50);
  t.Put(num, t.GetKey(0), QStringLiteral("2"), 0);
  V.Init(Layer.get(), true, nullptr);
  EXPECT_EQ(V.CellText(2, 1), QStringLiteral("1..."));
  EXPECT_EQ(V.CellText(0, 2), QStringLiteral("N"));
  // The two-line value goes in while the column is text, and the type is then switched back, so
  // the numeric sort meets a value it must refuse.
  t.SetType(num, QStringLiteral("C"));
  t.Put(num, t.GetKey(1), QStringLiteral("1\r\n2"), 0);
  t.SetType(num, QStringLiteral("F"));
  V.Run([&] { V.SortBy(2); });
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Попытка сортировка мультистроковых данных")});
  // A refused sort leaves the previous row order untouched.
  EXPECT_EQ(V.Index(), (std::vector<qint32>{0, 1}));
  // A decimal comma makes SemNumber fail in a way Run treats as fatal: the closing message is
  // issued and the view lets go of its layer.
  V.Run([&] { SemNumber(QStringLiteral("1,5")); });
  EXPECT_TRUE(Closed.startsWith(QStringLiteral("Ошибка при работе с семантикой.\r\n("))) << Closed.toStdString();
  EXPECT_TRUE(Closed.endsWith(QStringLiteral(")\r\nОкно будет закрыто")));
  EXPECT_EQ(V.Layer(), nullptr);
}

TEST_F(TSemView, RowNumberHeaderPutsSelectedRowsFirstAndStatusCountsThem) {
  Make({QStringLiteral("A")}, QStringList(8, QStringLiteral("x")));
  EXPECT_EQ(V.StatusText(), QStringLiteral("Записей: 8"));
  Select({3, 7});
  // Sorting by column 0 lifts the selected rows to the top. Table positions 3 and 7 land in grid
  // rows 1 and 2, so grid row 3 is no longer a selected one.
  V.SortBy(0);
  EXPECT_EQ(V.Index()[0], 3);
  EXPECT_EQ(V.Index()[1], 7);
  EXPECT_TRUE(V.RowSelected(1));
  EXPECT_FALSE(V.RowSelected(3));
  EXPECT_EQ(V.StatusText(), QStringLiteral("Выделено: 2 / 8"));
}

TEST_F(TSemView, RowOrderFollowsRowsAddedOrDeletedElsewhere) {
  Make({QStringLiteral("A")}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  V.SortBy(0);
  const qint64 added = T().Add(T().NextID());
  // The row order still has three entries after the direct Add, so grid row 4 answers -1 until the
  // order is brought up to date.
  EXPECT_EQ(V.RowID(4), -1);
  // The search finds nothing, but on its way it renews the row order, which then has four entries.
  V.Run([&] { V.Find(1, QStringLiteral("zz")); });
  EXPECT_EQ(V.Index().size(), 4u);
  EXPECT_EQ(V.RowID(4), added);
  EXPECT_TRUE(Closed.isEmpty());
}

TEST_F(TSemView, FindMatchesWholeValuesOnly) {
  Make({QStringLiteral("A")}, {QStringLiteral("abc"), QStringLiteral("b")});
  EXPECT_FALSE(V.Find(1, QStringLiteral("ab")));
  EXPECT_EQ(Infos, QStringList{QStringLiteral("EntryNF ab")});
  EXPECT_TRUE(V.Find(1, QStringLiteral("b")));
  EXPECT_EQ(V.CurRow, 2);
}

TEST_F(TSemView, DisplayTextSeesTheRowAsCurrentObjectAndRestoresIt) {
  Make({QStringLiteral("A")}, {QStringLiteral("a"), QStringLiteral("b")});
  // 99 is a marker that matches neither row, so the last check can tell a restored id from one
  // left behind by the handler.
  Layer->CurrentID = 99;
  QList<qint64> seen;
  V.HandlerOnGetText = [&](QString &Text, const QString &Col, VGLayer *L) {
    seen.append(L->CurrentID);
    Text = Col + QStringLiteral("!");
    return true;
  };
  EXPECT_EQ(V.CellText(2, 1), QStringLiteral("A!"));
  EXPECT_EQ(seen, QList<qint64>{T().GetKey(1)});
  EXPECT_EQ(Layer->CurrentID, 99);
}

TEST_F(TSemView, ReferenceToMissingLayerOffersOnlyTheEmptyEntry) {
  const int c = T().AddCol(QStringLiteral("Kind\rType=N"));
  // An empty string means success: a reference may be set even when its layer does not exist, and
  // the gap shows only when the choices are asked for.
  ASSERT_EQ(T().SetPK(c, QStringLiteral("Nowhere"), QStringLiteral("Name")), QString());
  Make({}, {QString()});
  EXPECT_EQ(V.ReferenceChoices(c), (QList<QPair<QString, QString>>{{QString(), QString()}}));
}

TEST_F(TSemView, FindAfterRowsDeletedElsewhereWalksTheRowsLeft) {
  Make({QStringLiteral("A")}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  V.SortBy(1);
  // The order made by the sort still lists three rows while the table now has two; Find has to
  // cope with that itself.
  ASSERT_EQ(Layer->DelGeom(T().GetKey(0)), QString());
  // The window calls the find directly, not through the error path.
  bool found = true;
  EXPECT_NO_THROW(found = V.Find(1, QStringLiteral("zz")));
  EXPECT_FALSE(found);
  EXPECT_EQ(Infos, QStringList{QStringLiteral("EntryNF zz")});
  EXPECT_TRUE(V.Find(1, QStringLiteral("b")));
  // Reading through CurID proves that the search stopped on the right record, not merely on some
  // row number.
  EXPECT_EQ(T().Get(1, V.CurID(), -1), QStringLiteral("b"));
}
