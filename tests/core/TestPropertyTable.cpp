/*
 * Checks how TPropTable turns tabular text into a tree of rows, keeps their values by name and
 * works out what a cell shows. Init reads the first line as column names and fills a TSubTree
 * whose entries hold row numbers, not the rows themselves. The helpers at the top build such
 * tables and flatten the tree into short strings, so a nesting can be compared as a list. The
 * later tests leave the tree aside and address rows by name or position.
 */
#include "core/PropertyTable.h"

#include "core/TreeModel.h"

#include "FailureText.h"

#include <gtest/gtest.h>

namespace {

// Table text as callers write it: lines separated by CR, cells by TAB.
TStringList Struct(const QString &Text) {
  TStringList L;
  L.SetText(Text);
  return L;
}

// (level, table position) of every position, depth first.
void Shape(const TSubTree &N, QStringList &Out) {
  // A row is written before its children, so "1:2" straight after "0:1" means that row 2 hangs
  // under row 1.
  for (int i = 0; i < N.Count(); ++i) {
    Out << QStringLiteral("%1:%2").arg(N.Level()).arg(N.GetData(i));
    if (const TSubTree *C = N.GeTSubTree(i))
      Shape(*C, Out);
  }
}

QStringList ShapeOfLevels(const QStringList &Levels) {
  QString Text = QStringLiteral("Name\tCaption\tLevel");
  for (int i = 0; i < Levels.size(); ++i)
    Text += QStringLiteral("\rn%1\tc%1\t%2").arg(i).arg(Levels[i]);
  TPropTable P;
  TSubTree Root;
  P.Init(Struct(Text), Root);
  QStringList Out;
  Shape(Root, Out);
  return Out;
}

} // namespace

// A row that asks for a deeper level still joins the current list; the step down applies to the
// row after it. With 0,1,1,0 row 1 stays at the top, row 2 goes under it and row 3 returns. A
// level that is blank or no number counts as the top here.
TEST(PropTable, LevelsNest) {
  struct {
    QStringList Levels;
    QStringList Shape;
  } const Cases[] = {
      {{"0", "1", "1", "0"}, {"0:0", "0:1", "1:2", "0:3"}},
      {{"0", "2", "0"}, {"0:0", "0:1", "0:2"}},
      {{"0", "3", "3", "3"}, {"0:0", "0:1", "1:2", "2:3"}}, // one level down per row
      {{"x", "", "1", "1"}, {"0:0", "0:1", "0:2", "1:3"}},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(ShapeOfLevels(C.Levels), C.Shape) << C.Levels.join(QLatin1Char(',')).toStdString();
  // Without a Level column every row sits at the top, in table order.
  TPropTable P;
  TSubTree Root;
  P.Init(Struct(QStringLiteral("Name\tCaption\tType\rA\tПервый\tF\rB\tВторой\tC")), Root);
  QStringList Out;
  Shape(Root, Out);
  EXPECT_EQ(Out, (QStringList{"0:0", "0:1"}));
}

TEST(PropTable, ValuesByName) {
  TPropTable P;
  TSubTree Root;
  P.Init(Struct(QStringLiteral("Name\tCaption\tType\tReq\tValue\rRotate\tГрадусов против ч/с\tF\t1\t90\rMode\tРежим\tC\t\tа")),
         Root);
  EXPECT_EQ(P.GetValue(QStringLiteral("rotate")), QStringLiteral("90"));
  P.SetValue(QStringLiteral("ROTATE"), QStringLiteral("abc"));
  EXPECT_EQ(P.GetValue(QStringLiteral("Rotate")), QStringLiteral("abc"));
  // Setting an unknown name adds no row, as the result text two lines below confirms.
  P.SetValue(QStringLiteral("nothing"), QStringLiteral("1"));
  EXPECT_EQ(P.GetValue(QStringLiteral("nothing")), QString());
  // The result keeps the spelling of the Name column, not that of the SetValue call.
  EXPECT_EQ(P.GetResult(), QStringLiteral("Rotate=abc\r\nMode=а\r\n"));
  EXPECT_EQ(P.KeyName(1), QStringLiteral("Mode"));
  EXPECT_EQ(P.KeyName(-1), QString());
  EXPECT_EQ(P.KeyName(2), QString());
  EXPECT_EQ(P.CellText(0, 0, true, nullptr), QStringLiteral("> Градусов против ч/с"));
  EXPECT_EQ(FailureOf([&] { P.Init(Struct(QStringLiteral("Caption\tType\rx\tF")), Root); }),
            QStringLiteral("Не найдены обязательные столбцы"));
}

TEST(PropTable, ListRowsShowCaptionsAndStoreKeys) {
  const QChar Sub(0x1A);
  TPropTable P;
  TSubTree Root;
  // List items are key=caption pairs joined by character 0x1A, because TAB and CR already separate
  // cells and rows.
  P.Init(Struct(QStringLiteral("Name\tCaption\tType\tList\tValue\rYes\tДа или нет\tL\t0=нет") + Sub +
                QStringLiteral("1=да\t1\rOdd\tНечто\tLCB\t0=нет\t7\rColor\tЦвет\tRGB\t\t$0000FF")),
         Root);
  EXPECT_EQ(P.CellText(0, 1, false, nullptr), QStringLiteral("да"));
  // The value 7 has no key in the list, so the cell is empty rather than showing the raw value.
  EXPECT_EQ(P.CellText(1, 1, false, nullptr), QString());
  EXPECT_EQ(P.CellText(2, 1, false, nullptr), QString());
  // L takes the caller's list first when there is one; LCB never does.
  const TPropTable::TListSource Source = [](int) { return QStringLiteral("1=источник"); };
  EXPECT_EQ(P.CellText(0, 1, false, Source), QStringLiteral("источник"));
  EXPECT_EQ(P.ShownChoices(1, Source).Count(), 1);
  EXPECT_EQ(P.ShownChoices(1, Source).Names(0), QStringLiteral("0"));
  // Two choices are the row's own list: the source's single item affects what is shown, not what
  // is stored.
  EXPECT_EQ(P.StoreChoices(0, Source).Count(), 2);
}
