/*
 * Checks the column chooser over a four-column table in memory: which columns it lists, how
 * options passed as strings preselect or limit the ticks, and what the caller gets back. The first
 * two tests build the dialog themselves and call FormActivate before reading its list. The last
 * goes through SelectFields, so the answer is handed to OnModal before the call that opens the
 * dialog.
 */
#include "ui/frames/FieldSelectDialog.h"

#include "core/AttributeTable.h"

#include "../UiTestKit.h"
#include "FramesTestKit.h"

#include <QListWidget>

#include <gtest/gtest.h>

namespace {

struct TTable {
  TMemTable T;
  TTable() {
    T.AddCol(QStringLiteral("Name=Имя"));
    T.AddCol(QStringLiteral("Length=Длина\rType=F"));
    T.AddCol(QStringLiteral("Date=Дата\rType=DATE"));
    T.AddCol(QStringLiteral("$Hid=Скрытый\rType=N"));
  }
};

QStringList Captions(const TfmFieldSelect &D) {
  QStringList r;
  for (int i = 0; i < D.CheckListBox->count(); ++i)
    r.append(D.CheckListBox->item(i)->text());
  return r;
}

} // namespace

TEST(FieldSelect, NumericColumnsOnlyWithoutAllowCharHiddenOnesIncluded) {
  TTable t;
  TfmFieldSelect d(t.T, {});
  d.FormActivate();
  EXPECT_EQ(Captions(d), (QStringList{QStringLiteral("Длина"), QStringLiteral("Дата"), QStringLiteral("Скрытый")}));
  TfmFieldSelect all(t.T, {QStringLiteral("allowchar")});
  all.FormActivate();
  EXPECT_EQ(Captions(all).size(), 4);
  SaveGrab(all, QStringLiteral("FieldSelect"));
}

TEST(FieldSelect, SelectedPrechecksAndOnlyOneGreysTheOthers) {
  TTable t;
  TfmFieldSelect d(t.T, {QStringLiteral("OnlyOne"), QStringLiteral("Selected=Date=Дата\r\nName=Имя")});
  d.FormActivate();
  EXPECT_EQ(d.Checked().Lines, QStringList{QStringLiteral("Date=Дата")});
  // Cols holds table column numbers counted from 1, not list rows: Date is column 3 but sits at
  // row 1 here.
  EXPECT_EQ(d.Checked().Cols, QList<int>{3});
  // The rows are Length, Date and $Hid. Name is not listed without AllowChar, so its entry in
  // Selected gave no tick.
  d.CheckListBox->item(1)->setCheckState(Qt::Unchecked);
  d.CheckListBox->item(0)->setCheckState(Qt::Checked);
  EXPECT_FALSE(d.CheckListBox->item(2)->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(d.CheckListBox->item(0)->flags() & Qt::ItemIsEnabled);
  d.CheckListBox->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(d.CheckListBox->item(2)->flags() & Qt::ItemIsEnabled);
}

TEST(FieldSelect, CancelAnswersNothingAndOkTheTicks) {
  TTable t;
  OnModal<TfmFieldSelect>([](TfmFieldSelect &D) {
    D.CheckListBox->item(0)->setCheckState(Qt::Checked);
    D.reject();
  });
  EXPECT_TRUE(SelectFields(t.T, {}).Cols.isEmpty());
  OnModal<TfmFieldSelect>([](TfmFieldSelect &D) {
    D.CheckListBox->item(0)->setCheckState(Qt::Checked);
    D.accept();
  });
  EXPECT_EQ(SelectFields(t.T, {}).Lines, QStringList{QStringLiteral("Length=Длина")});
}
