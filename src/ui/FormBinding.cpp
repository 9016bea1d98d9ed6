/*
 * Copies values between a form's controls and the settings store, using the object name as the
 * key. Both directions visit all descendants of the form and pick the value's format by testing
 * the widget's type, so a kind added to one chain needs its counterpart in the other. Loading
 * changes controls one after another: if a stored value is refused, the controls visited before it
 * keep their new state.
 */
#include "ui/FormBinding.h"

#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "ui/geo/ColorBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Gives item 2 of a list its own key, apart from the key of the list itself.
QString ItemName(const QString &Name, int Index) { return Name + QChar(0x08) + QString::number(Index); }

// The radio buttons that make a group box a radio group; empty for any other box.
QList<QRadioButton *> Radios(QGroupBox *Box) {
  // Only direct children count, so radio buttons of a nested box stay with that box. Their order
  // gives the stored index; inserting a button in the middle changes what saved indexes select.
  return Box->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly);
}

// Qt names the inner parts of its widgets "qt_..."; they are no controls of the form.
bool IsBindable(const QString &Name) { return !Name.isEmpty() && !Name.startsWith(QLatin1String("qt_")); }

// One checkable item is enough to have all items of the list stored; an empty list is not a check
// list.
bool IsCheckList(const QListWidget *L) {
  for (int i = 0; i < L->count(); ++i)
    if (L->item(i)->flags() & Qt::ItemIsUserCheckable)
      return true;
  return false;
}

// A strict read whose failure names the key, so a damaged settings file says where.
template <class F> auto Named(const QString &Name, F &&Read) {
  // Read runs to its end before the caller touches the control, so a failed read leaves that
  // control as it was.
  try {
    return Read();
  } catch (const std::exception &E) {
    throw ERvError(QStringLiteral("Ошибка настройки \"%1\": %2").arg(Name, FailureText(E)));
  }
}

} // namespace

void GetFormControls(TSettings &S, QWidget *Form) {
  if (!Form)
    return;
  for (QWidget *W : Form->findChildren<QWidget *>()) {
    const QString Name = W->objectName();
    if (!IsBindable(Name))
      continue;
    if (auto *Spin = qobject_cast<QSpinBox *>(W))
      S.SetInt(Name, Spin->value());
    else if (auto *Check = qobject_cast<QCheckBox *>(W))
      S.SetBool(Name, Check->isChecked());
    else if (auto *List = qobject_cast<QListWidget *>(W); List && IsCheckList(List)) {
      for (int i = 0; i < List->count(); ++i)
        S.SetBool(ItemName(Name, i), List->item(i)->checkState() == Qt::Checked);
    } else if (auto *Edit = qobject_cast<QLineEdit *>(W))
      S.SetValue(Name, Edit->text());
    else if (auto *Box = qobject_cast<TColorBox *>(W))
      S.SetInt(Name, Box->Color());
    else if (auto *Group = qobject_cast<QGroupBox *>(W)) {
      // With no button checked, or no radio buttons in the box, nothing is written and an earlier
      // stored value stays.
      const QList<QRadioButton *> R = Radios(Group);
      for (int i = 0; i < R.size(); ++i)
        if (R[i]->isChecked()) {
          S.SetInt(Name, i);
          break;
        }
    } else if (auto *Combo = qobject_cast<QComboBox *>(W))
      S.SetInt(Name, Combo->currentIndex());
  }
}

void SetFormControls(TSettings &S, QWidget *Form) {
  if (!Form)
    return;
  for (QWidget *W : Form->findChildren<QWidget *>()) {
    const QString Name = W->objectName();
    if (!IsBindable(Name))
      continue;
    // A check list keeps its values under the item keys, so this is normally false for one. That
    // is why check lists, and colour boxes with their default, are handled before the test that
    // skips absent values.
    const bool Have = !S.Values(Name).isEmpty();
    if (auto *Box = qobject_cast<TColorBox *>(W)) {
      Box->SetColor(S.GetInt(Name, Box->Tag));
    } else if (auto *List = qobject_cast<QListWidget *>(W); List && IsCheckList(List)) {
      for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState(S.GetBool(ItemName(Name, i), false) ? Qt::Checked : Qt::Unchecked);
    } else if (!Have) {
      continue;
    } else if (auto *Spin = qobject_cast<QSpinBox *>(W)) {
      Spin->setValue(Named(Name, [&] { return S.GetInt(Name); }));
    } else if (auto *Check = qobject_cast<QCheckBox *>(W)) {
      Check->setChecked(Named(Name, [&] { return S.GetBool(Name); }));
    } else if (auto *Edit = qobject_cast<QLineEdit *>(W)) {
      Edit->setText(S.Values(Name));
    } else if (auto *Group = qobject_cast<QGroupBox *>(W); Group && !Radios(Group).isEmpty()) {
      const QList<QRadioButton *> R = Radios(Group);
      const int I = Named(Name, [&] { return S.GetInt(Name); });
      // An index outside the present buttons, such as 3 for a box of three, leaves the current
      // choice unchanged.
      if (I >= 0 && I < R.size())
        R[I]->setChecked(true);
    } else if (auto *Combo = qobject_cast<QComboBox *>(W)) {
      Combo->setCurrentIndex(Named(Name, [&] { return S.GetInt(Name); }));
    }
  }
}
