#pragma once
// TfmFieldSelect: the small modal dialog in which the user ticks columns of an
// attribute table. SelectFields shows it and answers the ticked columns.
//
// Params lines: "OnlyOne" (one tick at a time), "AllowChar" (text columns
// offered too; otherwise only numeric ones), "Selected=" followed by lines
// name=caption as an earlier call answered (those columns start ticked).

#include <QDialog>
#include <QList>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class TMemTable;

// Lines name=caption of the chosen columns in column order, with their numbers.
struct TFieldChoice {
  QStringList Lines;
  QList<int> Cols;
};

class TfmFieldSelect : public QDialog {
  Q_OBJECT
public:
  TfmFieldSelect(TMemTable &Table, const QStringList &Params, QWidget *Parent = nullptr);

  // Fills the list on the first activation only.
  void FormActivate();
  TFieldChoice Checked() const;

  QListWidget *CheckListBox = nullptr;
  QPushButton *OKButton = nullptr;
  QPushButton *CancelButton = nullptr;

protected:
  void showEvent(QShowEvent *Event) override;

private:
  void CheckListBoxClickCheck(QListWidgetItem *Item);
  bool FActivated = false;
  TMemTable &FTable;
  QStringList FParams;
};

TFieldChoice SelectFields(TMemTable &Table, const QStringList &Params);
