/*
 * Shows the table of setting keys as a tabbed dialog and moves values between its controls and two
 * stores. The constructor makes one control per key and names it after the key; FormActivate and
 * btnOKClick later walk the same table and find the controls by that name. Secret keys go through
 * TSecretStore, the others through TSettings. EditSettings runs the dialog modally over the
 * program's own store.
 */
#include "ui/main/SettingsForm.h"

#include "app/SettingsKeys.h"
#include "calc/SecretStore.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "core/Prompt.h"
#include "ui/FormTranslation.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

const char *const TfmSettings::RegistrationPage = "https://dadata.ru/api/";

// Hands out a reference to one static function object, so an assignment through it changes the
// opener for each dialog in the process.
std::function<bool(const QUrl &)> &TfmSettings::OpenUrl() {
  static std::function<bool(const QUrl &)> open = [](const QUrl &U) { return QDesktopServices::openUrl(U); };
  return open;
}

namespace {

QString KeyName(const TSettingKey &K) { return QLatin1String(K.Name); }

// The page of that caption, made on first use in table order.
QFormLayout *PageLayout(QTabWidget *Pages, const QString &Caption) {
  // The cast holds because pages are added to this control only below, where they get a
  // QFormLayout.
  for (int i = 0; i < Pages->count(); ++i)
    if (Pages->tabText(i) == Caption)
      return static_cast<QFormLayout *>(Pages->widget(i)->layout());
  auto *page = new QWidget(Pages);
  auto *form = new QFormLayout(page);
  // Lets the edits stretch with the dialog whatever growth policy the platform style would choose.
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  Pages->addTab(page, Caption);
  return form;
}

} // namespace

// Fills the controls with the table's defaults only; stored values arrive at the first show. Pages
// and rows appear in table order.
TfmSettings::TfmSettings(TSettings &Store, TSecretStore &Secrets, QWidget *Parent)
    : QDialog(Parent), FStore(Store), FSecrets(Secrets) {
  setObjectName(QStringLiteral("fmSettings"));
  setWindowTitle(QStringLiteral("Настройки программы"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto *lay = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl1"));
  lay->addWidget(PageControl);
  for (const TSettingKey &k : SettingKeys()) {
    QFormLayout *page = PageLayout(PageControl, QString::fromUtf8(k.Page));
    QWidget *pageWidget = page->parentWidget();
    const QString label = QString::fromUtf8(k.Label);
    QWidget *control = nullptr;
    // A new kind needs its own case here, since control is used after the switch without a null
    // test.
    switch (k.Kind) {
    case TSettingKind::Spin: {
      auto *spin = new QSpinBox(pageWidget);
      // The range must come before the value: a new QSpinBox allows 0 to 99, so a default of 500
      // set first would be cut to 99.
      spin->setRange(k.Min, k.Max);
      spin->setValue(k.Default);
      control = spin;
      break;
    }
    case TSettingKind::Check: {
      auto *check = new QCheckBox(label, pageWidget);
      check->setChecked(k.Default != 0);
      control = check;
      break;
    }
    case TSettingKind::Edit: {
      auto *edit = new QLineEdit(QString::fromUtf8(k.DefaultText), pageWidget);
      if (k.Secret)
        edit->setEchoMode(QLineEdit::Password);
      control = edit;
      break;
    }
    }
    // This name is the only link between a control and its key; loading and writing both look it
    // up with findChild.
    control->setObjectName(KeyName(k));
    if (KeyName(k) == QLatin1String("PrivateRelease")) {
      // Kept and written like every key, but never offered to the user.
      control->setVisible(false);
      // The control gets no row, but as a child of the page it is still found by name.
      continue;
    }
    if (KeyName(k) == QLatin1String("TempDirEdit"))
      control->setToolTip(QStringLiteral("Пустое значение - использовать системный TEMP."));
    // A check box carries its own text, so its row needs no separate caption.
    if (k.Kind == TSettingKind::Check) {
      page->addRow(control);
      continue;
    }
    auto *caption = new QLabel(label, pageWidget);
    caption->setBuddy(control);
    if (KeyName(k) == QLatin1String("edDaDataKey")) {
      Button1 = new QPushButton(QStringLiteral("Получить API-Key"), pageWidget);
      Button1->setObjectName(QStringLiteral("Button1"));
      auto *row = new QHBoxLayout;
      row->addWidget(control, 1);
      row->addWidget(Button1);
      page->addRow(caption, row);
    } else {
      page->addRow(caption, control);
    }
  }
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("Подтвердить"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  lay->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    // A secret the store could not keep leaves the dialog open, so nothing typed is lost unseen.
    try {
      btnOKClick();
    } catch (const std::exception &e) {
      Prompt().Message(TPromptKind::Error, FailureText(e));
      return;
    }
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Button1 stays null if the table holds no edDaDataKey entry.
  if (Button1)
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  PageControl->setCurrentIndex(0);
  // Wide enough for all six tabs side by side.
  resize(std::max(680, sizeHint().width()), sizeHint().height());
  Form(this);
}

// Loads the values before the dialog appears. Showing it again loads nothing, because FActivated
// is already set, so edits made earlier are kept.
void TfmSettings::showEvent(QShowEvent *Event) {
  FormActivate();
  QDialog::showEvent(Event);
}

void TfmSettings::FormActivate() {
  if (FActivated)
    return;
  FActivated = true;
  for (const TSettingKey &k : SettingKeys()) {
    const QString name = KeyName(k);
    if (k.Secret) {
      if (const auto v = FSecrets.Password(name))
        findChild<QLineEdit *>(name)->setText(*v);
      continue;
    }
    // An empty stored value counts as absent and leaves the default in the control.
    if (FStore.Values(name).isEmpty())
      continue;
    // The control's class picks the conversion, and its current value, still the default, is the
    // fallback. With a range of 0 to 100 and a default of 10, a stored "abc" leaves 10, while a
    // stored 500 is cut to 100 by setValue.
    if (auto *spin = findChild<QSpinBox *>(name))
      spin->setValue(FStore.GetInt(name, spin->value()));
    else if (auto *check = findChild<QCheckBox *>(name))
      check->setChecked(FStore.GetBool(name, check->isChecked()));
    else if (auto *edit = findChild<QLineEdit *>(name))
      edit->setText(FStore.Values(name));
  }
}

// Writes key by key in table order. If a secret raises partway, the keys before it are already
// written; the click handler keeps the dialog open, and the next press goes through the whole
// table again.
void TfmSettings::btnOKClick() {
  for (const TSettingKey &k : SettingKeys()) {
    const QString name = KeyName(k);
    if (auto *spin = findChild<QSpinBox *>(name)) {
      FStore.SetInt(name, spin->value());
    } else if (auto *check = findChild<QCheckBox *>(name)) {
      FStore.SetBool(name, check->isChecked());
    } else if (auto *edit = findChild<QLineEdit *>(name)) {
      // A secret is written only when it differs from the stored one, and a missing secret
      // compares as empty. An untouched empty field therefore makes no SetPassword call.
      if (!k.Secret)
        FStore.SetValue(name, edit->text());
      else if (FSecrets.Password(name).value_or(QString()) != edit->text())
        FSecrets.SetPassword(name, edit->text());
    }
  }
}

void TfmSettings::Button1Click() { OpenUrl()(QUrl(QString::fromLatin1(RegistrationPage))); }

bool EditSettings(TSecretStore &Secrets, QWidget *Parent) {
  // ProgramSettings is dereferenced here, so it must be set up before the first call. The title
  // set next replaces the constructor's and adds the path of the settings file in brackets.
  TfmSettings form(*ProgramSettings, Secrets, Parent);
  form.setWindowTitle(QStringLiteral("Настройки программы") + QStringLiteral(" (") + SettingsIniPath() +
                      QLatin1Char(')'));
  return form.exec() == QDialog::Accepted;
}
