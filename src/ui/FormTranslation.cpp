/*
 * Replaces the texts of a form's objects by their translations, looked up by section and by the
 * text shown at that moment. Form chooses the section and handles titles, then a walker goes down
 * the object tree: Own translates one object and says whether to go deeper, Walk does the
 * recursion. On meeting a frame or file dialog Walk calls Form again, so the nested part gets its
 * own section while the outer walker keeps its own. Since the shown text is the key, a second run
 * looks up texts already translated.
 */
#include "ui/FormTranslation.h"

#include "core/Vocabulary.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// The class name comes from Qt's meta-object, so a subclass declared without Q_OBJECT reports its
// Qt base class and is not taken for the program's own.
bool IsOwnClass(const QObject *O) { return !QString::fromLatin1(O->metaObject()->className()).startsWith(QLatin1Char('Q')); }

// A widget of the program's own class inside a window: a frame, walked in a section of its own.
bool IsFrame(const QObject *O) {
  const auto *W = qobject_cast<const QWidget *>(O);
  return W && !W->isWindow() && IsOwnClass(O);
}

// Holds the section for one walk, so that all lookups below a form use the same one until a nested
// form starts another walker.
class TWalker {
public:
  explicit TWalker(const QString &Section) : S(Section) {}

  // Empty texts are returned at once and never reach the translator.
  QString T(const QString &Text) const { return Text.isEmpty() ? Text : Translator().Str(S, Text); }

  void TranslateHeader(QAbstractItemView *View) {
    // Qt returns null for a header cell that was never given an item; such cells show a default
    // number and are left alone.
    auto Fix = [this](QTableWidgetItem *I) {
      if (I)
        I->setText(T(I->text()));
    };
    if (auto *Tbl = qobject_cast<QTableWidget *>(View)) {
      for (int c = 0; c < Tbl->columnCount(); ++c)
        Fix(Tbl->horizontalHeaderItem(c));
      for (int r = 0; r < Tbl->rowCount(); ++r)
        Fix(Tbl->verticalHeaderItem(r));
    }
  }

  // Covers all columns of the item, then its children at any depth.
  void TranslateTree(QTreeWidgetItem *Item) {
    for (int c = 0; c < Item->columnCount(); ++c)
      Item->setText(c, T(Item->text(c)));
    for (int i = 0; i < Item->childCount(); ++i)
      TranslateTree(Item->child(i));
  }

  // Translates one object's own texts; answers whether its children are walked too.
  bool Own(QObject *O) {
    // The order of the type tests matters: derived classes must come before their bases. A list or
    // tree widget is also an item view, and nearly all the kinds here are widgets, so an earlier
    // general test would take them and leave their item texts untranslated.
    if (auto *A = qobject_cast<QAction *>(O)) {
      A->setText(T(A->text()));
      A->setToolTip(T(A->toolTip()));
      return false;
    }
    if (auto *M = qobject_cast<QMenu *>(O)) {
      M->setTitle(T(M->title()));
      return true;
    }
    if (auto *Bar = qobject_cast<QStatusBar *>(O)) {
      if (!Bar->currentMessage().isEmpty())
        Bar->showMessage(T(Bar->currentMessage()));
      return true;
    }
    if (auto *L = qobject_cast<QLabel *>(O)) {
      L->setText(T(L->text()));
      return false;
    }
    if (auto *B = qobject_cast<QAbstractButton *>(O)) {
      B->setText(T(B->text()));
      B->setToolTip(T(B->toolTip()));
      return false;
    }
    if (auto *G = qobject_cast<QGroupBox *>(O)) {
      G->setTitle(T(G->title()));
      return true;
    }
    if (auto *Tabs = qobject_cast<QTabWidget *>(O)) {
      for (int i = 0; i < Tabs->count(); ++i)
        Tabs->setTabText(i, T(Tabs->tabText(i)));
      return true;
    }
    if (auto *Bar = qobject_cast<QTabBar *>(O)) {
      // The bar inside a tab widget shows the same texts that the tab widget's branch handles;
      // doing them here as well would look up translated text again.
      if (!qobject_cast<QTabWidget *>(Bar->parent()))
        for (int i = 0; i < Bar->count(); ++i)
          Bar->setTabText(i, T(Bar->tabText(i)));
      return false;
    }
    if (auto *C = qobject_cast<QComboBox *>(O)) {
      for (int i = 0; i < C->count(); ++i)
        C->setItemText(i, T(C->itemText(i)));
      // The text in the edit field need not be one of the items, so it is handled apart from them.
      if (C->isEditable())
        C->setEditText(T(C->currentText()));
      return false;
    }
    if (auto *L = qobject_cast<QListWidget *>(O)) {
      for (int i = 0; i < L->count(); ++i)
        L->item(i)->setText(T(L->item(i)->text()));
      return false;
    }
    if (auto *Tree = qobject_cast<QTreeWidget *>(O)) {
      if (QTreeWidgetItem *H = Tree->headerItem())
        for (int c = 0; c < H->columnCount(); ++c)
          H->setText(c, T(H->text(c)));
      for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        TranslateTree(Tree->topLevelItem(i));
      return false;
    }
    // Reached only by views that are neither list nor tree widgets. Table cells are not
    // translated, only the headers and the tooltip.
    if (auto *View = qobject_cast<QAbstractItemView *>(O)) {
      TranslateHeader(View);
      View->setToolTip(T(View->toolTip()));
      return false;
    }
    if (auto *W = qobject_cast<QWidget *>(O)) {
      W->setToolTip(T(W->toolTip()));
      // The inner parts of editing widgets are Qt's own, not the form's.
      return !(qobject_cast<QLineEdit *>(W) || qobject_cast<QTextEdit *>(W) ||
               qobject_cast<QAbstractSpinBox *>(W) || qobject_cast<QAbstractSlider *>(W));
    }
    return false;
  }

  void Walk(QObject *Parent) {
    // A copy of the list, so children added while texts are being set do not shift the indexes of
    // this loop.
    const QObjectList Kids = Parent->children();
    for (qsizetype i = Kids.size() - 1; i >= 0; --i) {
      QObject *O = Kids[i];
      // Tested before the window check below, because a file dialog is itself a window and would
      // be passed over there.
      if (qobject_cast<QFileDialog *>(O) || IsFrame(O)) {
        Form(O);
        continue;
      }
      // Other windows below this one (open dialogs, message boxes) translate themselves.
      if (auto *W = qobject_cast<QWidget *>(O); W && W->isWindow() && !qobject_cast<QMenu *>(W))
        continue;
      // This also spares Qt's own inner widgets named "qt_...", while their children are still
      // walked.
      const bool Skip = O->objectName().contains(QLatin1Char('_'));
      bool Descend = true;
      if (!Skip)
        Descend = Own(O);
      else if (qobject_cast<QAction *>(O))
        Descend = false;
      if (Descend)
        Walk(O);
    }
  }

private:
  QString S;
};

} // namespace

void Form(QObject *Comp) {
  if (!Comp)
    return;
  QString Section;
  // The section is the object name, so one dialog class can have different titles and filters. Its
  // children are not walked.
  if (auto *D = qobject_cast<QFileDialog *>(Comp)) {
    Section = D->objectName();
    TWalker W(Section);
    D->setWindowTitle(W.T(D->windowTitle()));
    QStringList Filters = D->nameFilters();
    for (QString &F : Filters)
      F = W.T(F);
    D->setNameFilters(Filters);
    return;
  }
  auto *Widget = qobject_cast<QWidget *>(Comp);
  // A window is tested before a frame, which by definition lies inside a window; only the window
  // has a title to translate.
  if (Widget && Widget->isWindow()) {
    Section = QString::fromLatin1(Comp->metaObject()->className());
    Widget->setWindowTitle(TWalker(Section).T(Widget->windowTitle()));
  } else if (IsFrame(Comp)) {
    Section = QString::fromLatin1(Comp->metaObject()->className());
  }
  TWalker(Section).Walk(Comp);
}
