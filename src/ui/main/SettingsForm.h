#pragma once
// TfmSettings: the program settings dialog. Its controls are made from the
// one key table (app/SettingsKeys.h), each named after its key, on the
// table's pages. The keys of the address service live in the secret store
// and echo as passwords; everything else lives in the settings store.
//
// The load step runs at the first activation, the write step on
// "Подтвердить"; "Отменить" and closing the window write nothing.
// User-interface thread only.

#include <QDialog>

#include <functional>

class QPushButton;
class QTabWidget;
class QUrl;
class TSecretStore;
class TSettings;

class TfmSettings : public QDialog {
  Q_OBJECT
public:
  // Store and Secrets are not owned and outlive the dialog.
  TfmSettings(TSettings &Store, TSecretStore &Secrets, QWidget *Parent = nullptr);

  // Store -> controls, first call only: a present value replaces the design
  // value (a spin value brought into its range; a value that does not
  // convert keeps the design value).
  void FormActivate();
  // Controls -> store: spin values in decimal, check boxes as "-1" or "0",
  // edits as typed (an empty edit removes its key); the secret edits go to
  // the secret store instead.
  void btnOKClick();
  // Opens the address service's registration page.
  void Button1Click();

  QTabWidget *PageControl = nullptr;
  QPushButton *btnOK = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *Button1 = nullptr;

  // The page address "Получить API-Key" opens.
  static const char *const RegistrationPage;
  // Opens a page in the default browser (QDesktopServices); tests replace it.
  static std::function<bool(const QUrl &)> &OpenUrl();

protected:
  void showEvent(QShowEvent *Event) override;

private:
  TSettings &FStore;
  TSecretStore &FSecrets;
  bool FActivated = false;
};

// Shows the dialog over the program's settings store; true when confirmed
// (the values are then written). The caller applies what it caches.
bool EditSettings(TSecretStore &Secrets, QWidget *Parent = nullptr);
