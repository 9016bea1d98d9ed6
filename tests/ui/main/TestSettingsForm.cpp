// The settings dialog: its controls are the key table, it loads at its first
// showing, writes only when confirmed, and keeps the address service's keys
// in the secret store.

#include "../UiTestKit.h"

#include "app/ProgramSecrets.h"
#include "app/SettingsKeys.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "ui/main/SettingsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Fixture for tests that work on the program-wide settings store. It is emptied before and after
// each test, so a test starts from the defaults and leaves no values to others in the same
// process.
class SettingsForm : public testing::Test {
protected:
  void SetUp() override { Store.Clear(); }
  void TearDown() override { Store.Clear(); }

  // The caption of a control: a check box's own text, else its label's.
  static QString LabelOf(TfmSettings &F, QWidget *Control) {
    // A check box carries its own caption. Any other control is matched to the label whose buddy
    // it is, so a control without one gives "<no label>" and fails the caption comparison with a
    // readable text.
    if (auto *c = qobject_cast<QCheckBox *>(Control))
      return c->text();
    for (QLabel *l : F.findChildren<QLabel *>())
      if (l->buddy() == Control)
        return l->text();
    return "<no label>";
  }

  // A reference to the global store, not a copy: EditSettings is given only the secrets, so its
  // effects on the settings can be seen only here.
  TSettings &Store = *ProgramSettings;
  QTemporaryDir Dir;
  // Declared after Dir because its path is built from Dir, and members are initialized in the
  // order of declaration.
  TProgramSecrets Secrets{Dir.filePath("Rivelo.secrets"), false};
};

TEST_F(SettingsForm, EveryKeyIsAControlOfItsKindOnItsPage) {
  TfmSettings f(Store, Secrets);
  f.show();
  QStringList pages;
  for (int i = 0; i < f.PageControl->count(); ++i)
    pages << f.PageControl->tabText(i);
  EXPECT_EQ(pages, QStringList({"Основное", "Карта", "SCADA", "Обновление", "Отладка", "Геокодирование"}));
  EXPECT_EQ(f.PageControl->currentIndex(), 0);
  for (const TSettingKey &k : SettingKeys()) {
    SCOPED_TRACE(k.Name);
    QWidget *w = f.findChild<QWidget *>(k.Name);
    ASSERT_NE(w, nullptr);
    // The page is found through the control's direct parent. A control nested in a further
    // container would give index -1 and fail the page comparison.
    const int page = f.PageControl->indexOf(w->parentWidget());
    // This key has a control too, but a hidden one, so the checks of page, caption and value are
    // skipped.
    if (QLatin1String(k.Name) == QLatin1String("PrivateRelease")) {
      EXPECT_FALSE(w->isVisibleTo(&f));
      continue;
    }
    EXPECT_EQ(f.PageControl->tabText(page), QString::fromUtf8(k.Page));
    EXPECT_EQ(LabelOf(f, w), QString::fromUtf8(k.Label));
    switch (k.Kind) {
    case TSettingKind::Spin: {
      auto *s = qobject_cast<QSpinBox *>(w);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->minimum(), k.Min);
      EXPECT_EQ(s->maximum(), k.Max);
      // The store is empty here, so each control must show the default from its key's table entry.
      EXPECT_EQ(s->value(), k.Default);
      break;
    }
    case TSettingKind::Check:
      ASSERT_NE(qobject_cast<QCheckBox *>(w), nullptr);
      EXPECT_EQ(qobject_cast<QCheckBox *>(w)->isChecked(), k.Default != 0);
      break;
    case TSettingKind::Edit: {
      auto *e = qobject_cast<QLineEdit *>(w);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->text(), QString::fromUtf8(k.DefaultText));
      EXPECT_EQ(e->echoMode(), k.Secret ? QLineEdit::Password : QLineEdit::Normal);
      break;
    }
    }
  }
  EXPECT_EQ(f.findChild<QLineEdit *>("TempDirEdit")->toolTip(), "Пустое значение - использовать системный TEMP.");
  for (int i = 0; i < f.PageControl->count(); ++i) {
    f.PageControl->setCurrentIndex(i);
    SaveGrab(f, QStringLiteral("page%1").arg(i));
  }
}

// Values must be in the store before show(), which loads them. Out-of-range numbers are pulled to
// the nearest limit, 400 to 370 and 1 to 5, and confirming stores the limited values.
TEST_F(SettingsForm, StoredValuesLoadClampedAndConfirmingWritesThemBack) {
  Store.SetValue("seNightInflow", "400");
  Store.SetValue("seAVGInterval", "1");
  Store.SetValue("cbShowGreet", "False");
  Store.SetValue("seCoordPrec", "много"); // does not convert: the default stays
  Store.SetValue("TempDirEdit", "/fast/tmp");
  TfmSettings f(Store, Secrets);
  f.show();
  EXPECT_EQ(f.findChild<QSpinBox *>("seNightInflow")->value(), 370);
  EXPECT_EQ(f.findChild<QSpinBox *>("seAVGInterval")->value(), 5);
  EXPECT_FALSE(f.findChild<QCheckBox *>("cbShowGreet")->isChecked());
  EXPECT_EQ(f.findChild<QSpinBox *>("seCoordPrec")->value(), 2);
  EXPECT_EQ(f.findChild<QLineEdit *>("TempDirEdit")->text(), "/fast/tmp");
  // An emptied text field removes its key from the store instead of leaving a blank value, hence
  // the index of -1 below.
  f.findChild<QLineEdit *>("TempDirEdit")->clear();
  QTest::mouseClick(f.btnOK, Qt::LeftButton);
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(Store.Values("seNightInflow"), "370");
  EXPECT_EQ(Store.Values("seAVGInterval"), "5");
  // "False" was read as text but is written back as 0; a ticked box is written as -1, as
  // cbUseSeconds shows, which was never stored and gets its default.
  EXPECT_EQ(Store.Values("cbShowGreet"), "0");
  EXPECT_EQ(Store.Values("seCoordPrec"), "2");
  EXPECT_EQ(Store.Values("cbUseSeconds"), "-1");
  EXPECT_EQ(Store.IndexOfName("TempDirEdit"), -1);
  EXPECT_EQ(Store.IndexOfName("edRegion"), -1);
}

TEST_F(SettingsForm, EditSettingsIsCaptionedWithTheIniAndCancelWritesNothing) {
  Store.SetValue("seZoomSpeed", "40");
  Store.SetValue("edRegion", "Москва");
  const QString before = Store.Text();
  QString caption;
  // EditSettings blocks in the dialog's own event loop, so the clicks are queued beforehand and
  // run inside that loop, where the dialog is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto *d = qobject_cast<TfmSettings *>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    caption = d->windowTitle();
    // Changes a number, empties a text and enters a secret, so that Cancel is tried against both
    // the settings and the secret store.
    d->findChild<QSpinBox *>("seZoomSpeed")->setValue(90);
    d->findChild<QLineEdit *>("edRegion")->clear();
    d->findChild<QLineEdit *>("edDaDataKey")->setText("k-1");
    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(EditSettings(Secrets));
  EXPECT_EQ(caption, "Настройки программы (" + SettingsIniPath() + ")");
  EXPECT_EQ(Store.Text(), before);
  EXPECT_FALSE(Secrets.Password("edDaDataKey"));
}

TEST_F(SettingsForm, TheServiceKeysGoToTheSecretStoreNeverToTheIni) {
  QTimer::singleShot(0, [&] {
    auto *d = qobject_cast<TfmSettings *>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->findChild<QLineEdit *>("edDaDataKey"), "key-4711");
    QTest::keyClicks(d->findChild<QLineEdit *>("edDaDataSecret"), "secret-0815");
    QTest::mouseClick(d->btnOK, Qt::LeftButton);
  });
  EXPECT_TRUE(EditSettings(Secrets));
  EXPECT_EQ(Secrets.Password("edDaDataKey"), "key-4711");
  EXPECT_EQ(Secrets.Password("edDaDataSecret"), "secret-0815");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(Dir.filePath("Rivelo.secrets")).constData(), &st), 0);
  // Only the permission bits are compared: the owner may read and write, group and others have no
  // access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QString ini = Dir.filePath("Rivelo.ini");
  Store.SaveToFile(ini, "Rivelo");
  const QByteArray bytes = FileBytes(ini);
  // An ordinary setting must be in the file, which shows that the dialog's values were written and
  // gives the absence checks below their meaning.
  EXPECT_TRUE(bytes.contains("seZoomSpeed=20"));
  EXPECT_FALSE(bytes.contains("key-4711"));
  EXPECT_FALSE(bytes.contains("secret-0815"));
  // Not even the names of the two secret keys may appear; both begin with this prefix.
  EXPECT_FALSE(bytes.contains("edDaData"));
  // Shown again, they come back from the store, hidden.
  TfmSettings again(Store, Secrets);
  again.show();
  EXPECT_EQ(again.findChild<QLineEdit *>("edDaDataKey")->text(), "key-4711");
}

TEST_F(SettingsForm, ASecretTheStoreCannotKeepLeavesTheDialogOpen) {
  // A store that holds nothing and throws on every write, to drive the confirm path into its
  // error.
  struct TFailing : TSecretStore {
    std::optional<QString> Password(const QString &) const override { return std::nullopt; }
    void SetPassword(const QString &, const QString &) override { throw ERvError("Файл ключей не записан"); }
    std::optional<QString> AskPassword(const QString &, const QString &) override { return std::nullopt; }
  } failing;
  TPromptRecorder prompts;
  TfmSettings f(Store, failing);
  f.show();
  f.findChild<QLineEdit *>("edDaDataKey")->setText("k-1");
  QTest::mouseClick(f.btnOK, Qt::LeftButton);
  // The error ends up as one message and the dialog stays open, so the entered values are not
  // lost.
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(prompts.Messages, QStringList{"Файл ключей не записан"});
}

TEST_F(SettingsForm, GetApiKeyOpensTheRegistrationPage) {
  QList<QUrl> opened;
  auto saved = TfmSettings::OpenUrl();
  // The opener is shared by all dialogs, so it is replaced by one that records the address and
  // starts no browser.
  TfmSettings::OpenUrl() = [&](const QUrl &U) {
    opened << U;
    return true;
  };
  TfmSettings f(Store, Secrets);
  f.show();
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  // Restored before the assertions: a failing ASSERT leaves the test at once, and the replacement
  // refers to the local list.
  TfmSettings::OpenUrl() = saved;
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].scheme(), "https");
  EXPECT_EQ(f.Button1->text(), "Получить API-Key");
}

} // namespace
