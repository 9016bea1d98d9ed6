#include "ui/main/MainActions.h"

#include "core/UndoHistory.h"
#include "ui/frames/MenuSearchForm.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QLayout>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>

namespace {

// The window's image list, in the order of the image indexes (6 is empty).
const char *const kImages[] = {"New", "Open", "Save", "SaveAs", "Import", "Export", "", "Calc", "Pump", "Search", "Chart"};

} // namespace

QIcon ImageListIcon(int Index) {
  if (Index < 0 || Index >= int(std::size(kImages)) || !*kImages[Index])
    return QIcon();
  return QIcon(QStringLiteral(":/images/") + QLatin1String(kImages[Index]) + QStringLiteral(".png"));
}

QString CaptionLines(const QString &Text) {
  // One word, or a short caption, stays on one line; a longer one breaks at
  // the blank nearest its middle, so that the button is not as wide as all of it.
  const QString t = Text.simplified();
  if (t.size() <= 10 || !t.contains(QLatin1Char(' ')))
    return t;
  qsizetype best = -1;
  for (qsizetype i = 0; i < t.size(); ++i)
    if (t[i] == QLatin1Char(' ') && (best < 0 || std::abs(i - t.size() / 2) < std::abs(best - t.size() / 2)))
      best = i;
  return t.left(best) + QLatin1Char('\n') + t.mid(best + 1);
}

QToolButton *BigButton(QWidget *Parent, const QString &Name, QAction *Action) {
  auto *b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setDefaultAction(Action);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setIconSize(QSize(32, 32));
  // As wide as its caption needs: a fixed width cut "Сохранить" to "Сох...ить".
  b->setMinimumSize(68, 68);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const auto fit = [b, Action] { b->setText(CaptionLines(Action->iconText())); };
  fit();
  // The button takes the command's caption again whenever it changes.
  QObject::connect(Action, &QAction::changed, b, fit);
  b->setAutoRaise(true);
  Parent->layout()->addWidget(b);
  return b;
}

QAction *ProxyItem(QAction *Source, const QString &Caption, const QString &Hint, QObject *Parent) {
  auto *item = new QAction(Parent);
  // Context help over the item looks for the command's topic.
  item->setProperty("SourceAction", Source->objectName());
  auto follow = [Source, item, Caption, Hint] {
    item->setText(Caption.isEmpty() ? Source->text() : Caption);
    item->setToolTip(Hint.isEmpty() ? Source->toolTip() : Hint);
    item->setStatusTip(item->toolTip());
    item->setIcon(Source->icon());
    item->setEnabled(Source->isEnabled());
  };
  follow();
  QObject::connect(Source, &QAction::changed, item, follow);
  QObject::connect(item, &QAction::triggered, Source, [Source] { Source->trigger(); });
  return item;
}

TMainActions::TMainActions(QWidget *Window, TStateFn State)
    : QObject(Window), FWindow(Window), FState(std::move(State)) {
  for (int i = 0; i < List.Count(); ++i) {
    const TActionRow &r = List.Row(i);
    auto *a = new QAction(QString::fromUtf8(r.Caption), Window);
    a->setObjectName(QLatin1String(r.Name));
    a->setToolTip(QString::fromUtf8(*r.Hint ? r.Hint : r.Caption));
    a->setStatusTip(QString::fromUtf8(r.Hint));
    a->setIcon(ImageListIcon(r.ImageIndex));
    a->setProperty("Category", QString::fromLatin1(r.Category));
    a->setProperty("HelpContext", r.HelpContext);
    if (*r.ShortCut)
      a->setShortcut(QKeySequence(QString::fromLatin1(r.ShortCut), QKeySequence::PortableText));
    Window->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] { Run(i); });
    ShareUpdate(a, i);
    FActions.append(a);
  }
  // The rules follow the model whenever the program has nothing else to do.
  if (auto *d = QAbstractEventDispatcher::instance(thread()))
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TMainActions::UpdateAll);
  UpdateAll();
}

QAction *TMainActions::Action(const QString &Name) const {
  const int i = List.IndexOf(Name);
  return i < 0 ? nullptr : FActions[i];
}

void TMainActions::SetHandler(const QString &Name, TActionList::THandler Handler) {
  List.SetHandler(Name, std::move(Handler));
  UpdateAll();
}

void TMainActions::Run(int Index) {
  // A rule may have turned off since the last pass: it is asked again first.
  if (FState) {
    UpdateOne(Index, FState());
    if (!FActions[Index]->isEnabled())
      return;
  }
  List.Execute(Index);
  UpdateAll();
}

void TMainActions::ShareUpdate(QAction *Item, int Index) {
  TfmMenuSearch::SetActionUpdate(Item, [this, Index](QAction *) {
    if (FState)
      UpdateOne(Index, FState());
  });
}

void TMainActions::UpdateAll() {
  if (FUpdating || !FState)
    return;
  FUpdating = true;
  const TActionState s = FState();
  for (int i = 0; i < List.Count(); ++i)
    UpdateOne(i, s);
  FUpdating = false;
}

void TMainActions::UpdateOne(int Index, const TActionState &S) {
  QAction *a = FActions[Index];
  a->setEnabled(List.Enabled(Index, S));
  // The undo and redo commands name the step they would take.
  const TActionRule rule = List.Row(Index).Rule;
  if (rule == TActionRule::UndoActionUpdate)
    a->setText(S.CanUndo ? QStringLiteral("Назад: ") + History->UndoComment() : QString::fromUtf8(List.Row(Index).Caption));
  else if (rule == TActionRule::RedoActionUpdate)
    a->setText(S.CanRedo ? QStringLiteral("Вперед: ") + History->RedoComment() : QString::fromUtf8(List.Row(Index).Caption));
}
