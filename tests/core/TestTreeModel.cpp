/*
 * Runs a table of small scenarios on a tree whose nodes hold positions, each with a data word,
 * flags and perhaps a child node. Most of them build a few levels and then check that totals and
 * selected counts in the ancestors follow each change below. Others cover range errors, the text
 * of the expand state, searching, and a sort index laid over the stored order. Each scenario gets
 * its own root, so their order does not matter.
 */
#include "core/TreeModel.h"

#include "core/IdList.h"

#include "FailureText.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Compared letter for letter with the raised message, so the two have to change together.
const QString kOutOfRange = QStringLiteral("Выход за перделы TSubTree");

// One step of a scenario on a fresh root: what it does and what must hold after it.
struct TTreeCase {
  const char *Name;
  std::function<void(TSubTree &Root)> Check;
};

void CheckCase(const TTreeCase &C) {
  SCOPED_TRACE(C.Name);
  TSubTree Root;
  C.Check(Root);
}

} // namespace

TEST(TreeModel, Cases) {
  const TTreeCase Cases[] = {
      {"new root and SetCount",
       [](TSubTree &R) {
         EXPECT_EQ(R.Count(), 0);
         EXPECT_EQ(R.Total(), 0);
         EXPECT_EQ(R.Level(), 0);
         R.SetCount(5);
         EXPECT_EQ(R.Count(), 5);
         EXPECT_EQ(R.Total(), 5);
         for (int i = 0; i < 5; ++i) {
           EXPECT_TRUE(R.GetVisible(i));
           EXPECT_FALSE(R.GetChecked(i));
           EXPECT_EQ(R.GetData(i), 0);
           EXPECT_EQ(R.GeTSubTree(i), nullptr);
         }
         // A negative count is ignored: the five positions stay and nothing is raised.
         R.SetCount(-1);
         EXPECT_EQ(R.Count(), 5);
       }},
      {"child counts into the root and keeps the data word",
       [](TSubTree &R) {
         R.SetCount(5);
         R.SetData(2, 77);
         TSubTree *C = R.CreateSubTree(2);
         // Asking again for a position that has a child returns that child, so its contents are
         // not lost.
         EXPECT_EQ(R.CreateSubTree(2), C);
         C->SetCount(3);
         // Five positions of the root plus three of the child; growing the child reaches the
         // root's total at once.
         EXPECT_EQ(R.Total(), 8);
         EXPECT_EQ(C->Level(), 1);
         EXPECT_EQ(C->Parent(), &R);
         EXPECT_EQ(C->ParentIndex(), 2);
         EXPECT_EQ(R.GetData(2), 77);
         R.SetData(2, 78);
         EXPECT_EQ(R.GetData(2), 78);
       }},
      {"RemoveSubTree takes the child's totals off and tells OnChange",
       [](TSubTree &R) {
         int Calls = 0;
         R.OnChange = [&] { ++Calls; };
         R.SetCount(5);
         R.SetData(2, 9);
         TSubTree *C = R.CreateSubTree(2);
         C->SetCount(3);
         C->SetChecked(0, true);
         EXPECT_EQ(R.Selected(), 1);
         EXPECT_TRUE(R.RemoveSubTree(2));
         // One call in all, so the counting, checking and child creation above did not trigger
         // OnChange on the root.
         EXPECT_EQ(Calls, 1);
         EXPECT_EQ(R.Total(), 5);
         EXPECT_EQ(R.Selected(), 0);
         EXPECT_EQ(R.GetData(2), 9);
         // A valid position without a child gives false and no further call; a position outside
         // the node raises instead, as a later case shows.
         EXPECT_FALSE(R.RemoveSubTree(2));
         EXPECT_EQ(Calls, 1);
       }},
      {"checked flags count once",
       [](TSubTree &R) {
         R.SetCount(3);
         R.SetChecked(1, true);
         R.SetChecked(1, true);
         EXPECT_EQ(R.Selected(), 1);
         R.SetChecked(1, false);
         EXPECT_EQ(R.Selected(), 0);
       }},
      {"shrinking takes cut positions, their checks and children off every ancestor",
       [](TSubTree &R) {
         R.SetCount(3);
         TSubTree *C = R.CreateSubTree(0);
         C->SetCount(4);
         TSubTree *G = C->CreateSubTree(3);
         G->SetCount(2);
         G->SetChecked(1, true);
         C->SetChecked(3, true);
         // 3 + 4 + 2 positions over three levels; the two checks sit in G and in C.
         EXPECT_EQ(R.Total(), 9);
         EXPECT_EQ(R.Selected(), 2);
         // Cutting position 3 of C takes away that position and the two of G below it, 9 - 3 = 6,
         // and both checks with them.
         C->SetCount(3);
         EXPECT_EQ(C->Total(), 3);
         EXPECT_EQ(R.Total(), 6);
         EXPECT_EQ(R.Selected(), 0);
       }},
      {"positions outside the node raise",
       [](TSubTree &R) {
         R.SetCount(5);
         // With five positions the last is 4, so 5 is the first one outside.
         EXPECT_EQ(FailureOf([&] { R.GetData(5); }), kOutOfRange);
         EXPECT_EQ(FailureOf([&] { R.SetChecked(-1, true); }), kOutOfRange);
         EXPECT_EQ(FailureOf([&] { R.CreateSubTree(5); }), kOutOfRange);
         EXPECT_EQ(FailureOf([&] { R.RemoveSubTree(7); }), kOutOfRange);
       }},
      {"expand state text",
       [](TSubTree &R) {
         R.SetCount(2);
         TSubTree *C = R.CreateSubTree(0);
         C->Expanded = true;
         C->SetCount(1);
         C->CreateSubTree(0);
         // One sign for each child node, the parent before what lies below it: C is expanded, its
         // own child is not. Position 1 has no child and adds nothing.
         EXPECT_EQ(R.GetExpState(), QStringLiteral("+-"));
         R.SetVisible(0, false);
         // A hidden position leaves out its child and everything below it, expanded or not.
         EXPECT_EQ(R.GetExpState(), QString());
         R.SetVisible(0, true);
         R.ExpandAll();
         EXPECT_EQ(R.GetExpState(), QStringLiteral("++"));
         R.CollapseAll();
         EXPECT_EQ(R.GetExpState(), QStringLiteral("--"));
       }},
      {"Find looks into collapsed children",
       [](TSubTree &R) {
         R.SetCount(3);
         R.SetData(0, 7);
         TSubTree *A = R.CreateSubTree(1);
         A->SetCount(2);
         TSubTree *B = R.CreateSubTree(2);
         B->SetCount(4);
         B->SetData(3, 7);
         TSubTree *Res = nullptr;
         EXPECT_EQ(R.Find(7, 0, Res), 0);
         EXPECT_EQ(Res, &R);
         // With 1 as the second argument the match at the root's position 0 is passed over, and
         // the one in B is found. The result is a position within the node returned in Res, not
         // within the root.
         EXPECT_EQ(R.Find(7, 1, Res), 3);
         EXPECT_EQ(Res, B);
         Res = nullptr;
         EXPECT_EQ(R.Find(8, 1, Res), -1);
         EXPECT_EQ(Res, nullptr);
       }},
      {"a sort index maps display positions to stored ones",
       [](TSubTree &R) {
         R.SetCount(3);
         R.SetData(0, 10);
         R.SetData(2, 30);
         TIntList Order;
         // Display position 0 now reads stored position 2 and display position 1 reads stored 0.
         // Stored 1 is not listed, so only two positions can be reached and reading the third
         // raises.
         Order.Add(2, 0);
         Order.Add(0, 0);
         EXPECT_EQ(R.SetSortIndex(&Order), nullptr);
         EXPECT_EQ(R.GetData(0), 30);
         EXPECT_EQ(R.GetData(1), 10);
         EXPECT_EQ(FailureOf([&] { R.GetData(2); }), kOutOfRange);
         // The call hands back the index set before, so the caller can put it back or dispose of
         // it; without an index the stored order applies again.
         EXPECT_EQ(R.SetSortIndex(nullptr), &Order);
         EXPECT_EQ(R.GetData(2), 30);
       }},
  };
  for (const TTreeCase &C : Cases)
    CheckCase(C);
}
