#pragma once
// TfmEditRule: the rules editor. It edits one control rule of a water model,
// the rule layer's current object: its name, its conditions joined by "И" or
// "Или", and its Then and Else actions. Every change is written at once into
// the rule's row (app/RuleEditor.h); there is no OK button. The caller opens
// the undo transaction "Изменение правила" around EditRules, so that all the
// writes of one visit form one undo step.
// User-interface thread only.

#include "app/RuleEditor.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

// Asks the user to pick an object on the map, starting from Layer and ID;
// true with the chosen layer and id, false when the user gave up.
using TGetMapObj = std::function<bool(VGLayer *&Layer, qint64 &ID)>;

class TfmEditRule : public QDialog {
  Q_OBJECT
public:
  // Missing layers fail with "Ошибка поиска слоев". Render is not owned.
  TfmEditRule(TAlphaRender &Render, TGetMapObj GetMapObj, QWidget *Parent = nullptr);
  ~TfmEditRule() override;

  // The widgets of a Then or Else page.
  struct TActionPage {
    QWidget *Page = nullptr;
    QLabel *lblObj = nullptr;
    QLineEdit *edObj = nullptr;
    QToolButton *sbGetObj = nullptr;
    QRadioButton *rbSet = nullptr;
    QLineEdit *edSet = nullptr;
    QRadioButton *rbState = nullptr;
    QComboBox *cbState = nullptr;
  };

  void ShowRule();
  void sgCondClick();
  void sgActionClick(TRulePage Page);
  void edNameChange();
  void cbOpChange();
  void cbTemplateChange();
  void edValChange();
  void cbValChange();
  void sbGetIfObjClick();
  void sbGetActionObjClick(TRulePage Page);
  // The setting (Set) or the state (not Set) radio button of a page chosen.
  void rbClick(TRulePage Page, bool Set);
  void edSetChange(TRulePage Page);
  void cbStateChange(TRulePage Page);
  void actAddExecute();
  void actDelExecute();
  void cbDisabledClick();

  TRuleEditor &Rule() { return *FRule; }
  QTableWidget *Grid(TRulePage Page) const;
  TActionPage &ActionPage(TRulePage Page) { return Page == TRulePage::Then ? Then : Else; }
  // The selected clause of a list (0 when none is selected).
  int Selected(TRulePage Page) const;

  QLineEdit *edName = nullptr;
  QTableWidget *sgCond = nullptr, *sgThen = nullptr, *sgElse = nullptr;
  QTabWidget *PageControl = nullptr;
  QWidget *tsCond = nullptr;
  QLabel *lblOp = nullptr, *lblObj = nullptr, *lblVal = nullptr;
  QComboBox *cbOp = nullptr, *cbTemplate = nullptr, *cbVal = nullptr;
  QLineEdit *edObj = nullptr, *edVal = nullptr;
  QToolButton *sbGetIfObj = nullptr;
  TActionPage Then, Else;
  QAction *actAdd = nullptr, *actDel = nullptr;
  QToolButton *sbAdd = nullptr, *sbDel = nullptr;
  QCheckBox *cbDisabled = nullptr;

protected:
  void showEvent(QShowEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QTableWidget *MakeGrid(int Tag);
  TActionPage MakeActionPage(const QString &Prefix);
  // Shows the page of a grid (the grid's Tag); the only way the page changes.
  void SyncPage(int Page);
  void FillGrid(QTableWidget *Grid, const QStringList &Rows);
  // Runs Body, showing any failure to the user.
  template <class F> void Guarded(F &&Body);
  // Runs a write, then shows the rule again; a failure is shown to the user.
  template <class F> void Written(F &&Write);

  std::unique_ptr<TRuleEditor> FRule;
  TGetMapObj FGetMapObj;
  bool FActivated = false;
  bool FPaging = false;
  int FPage = 0;
};

// Shows the editor modally over the rule layer's current object; every
// change is stored when the window closes.
void EditRules(TAlphaRender &Render, const TGetMapObj &GetMapObj, QWidget *Parent = nullptr);
// A GetMapObj that opens the map-object picker at the top left of MapView.
TGetMapObj MapObjectPicker(TAlphaRender &Render, QWidget *MapView);
