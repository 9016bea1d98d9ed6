// The main window's named lists: stored map views on "Виды", themes on
// "Темы" and selection schemes on "Выделение", each over its settings layer
// of the open project.
#include "ui/main/MainForm.h"

#include "app/ObjectCallbacks.h"
#include "app/ProjectFiles.h"
#include "tools/SelectionSchemes.h"
#include "map/MapModel.h"
#include "ui/frames/NamedRecordsFrame.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Puts its own layout on Page, so the page must come without one: a widget keeps its first layout
// and refuses a second.
TfrmSem *NamedList(QWidget *Page, const char *Name) {
  auto *f = new TfrmSem(Page);
  f->setObjectName(QLatin1String(Name));
  f->sbAdd->setToolTip(QStringLiteral("Добавить запись"));
  f->sbRemove->setToolTip(QStringLiteral("Удалить запись"));
  f->sbReplace->setToolTip(QStringLiteral("Заменить запись"));
  auto *lay = new QVBoxLayout(Page);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(f);
  return f;
}

} // namespace

void TMainForm::BuildNamedLists(QWidget *Views, QWidget *Themes, QWidget *Select) {
  frmSemView = NamedList(Views, "frmSemView");
  frmSemTheme = NamedList(Themes, "frmSemTheme");
  frmSemSelect = NamedList(Select, "frmSemSelect");
}

// Runs after BuildNamedLists and once FProject exists, since both are used at once. The frames
// hold only the callbacks; what a record stores is decided by the methods behind them.
void TMainForm::InitNamedLists() {
  TNamedRecords &views = frmSemView->Records;
  views.SaveState = [this](VGLayer *L, qint64 ID) { SaveMapViews(L, ID); };
  views.RestState = [this](VGLayer *L, qint64 ID) { RestoreMapViews(L, ID); };
  TNamedRecords &themes = frmSemTheme->Records;
  themes.SaveState = [this](VGLayer *L, qint64 ID) { SaveThemes(L, ID); };
  themes.RestState = [this](VGLayer *L, qint64 ID) { RestoreThemes(L, ID); };
  TNamedRecords &schemes = frmSemSelect->Records;
  schemes.SaveState = [this](VGLayer *L, qint64 ID) { SaveSelectionScheme(*Render(), L, ID); };
  schemes.RestState = [this](VGLayer *L, qint64 ID) {
    ApplySelectionScheme(*Render(), L, ID);
    // The repaint follows the applied scheme, so the map is drawn with the new selection.
    ObjectCallbacks->RepaintProject();
  };
  // Only the schemes get a delete callback here; views and themes are given just save and restore.
  schemes.DelState = [this](VGLayer *L, qint64 ID) { DeleteSelectionScheme(*Render(), L, ID); };
  // The set-up may bind more frames than these; they all get their layers.
  std::function<void()> &bind = FProject->Hooks.BindFrames;
  // The reference names the hook itself, so the earlier handler is copied into the lambda before
  // being replaced. Captured by reference instead, the new handler would call itself without end.
  // A second call of InitNamedLists would wrap the first and bind the lists twice.
  bind = [this, before = bind] {
    if (before)
      before();
    BindNamedLists(true);
  };
}

// With false the frames get null layers and FProject is not touched. One test is enough for all
// three frames because BuildNamedLists makes them together.
void TMainForm::BindNamedLists(bool Bound) {
  if (!frmSemView)
    return;
  frmSemView->SetLayer(Bound ? FProject->ViewLayer : nullptr);
  frmSemTheme->SetLayer(Bound ? FProject->ThemeLayer : nullptr);
  frmSemSelect->SetLayer(Bound ? FProject->SelLayer : nullptr);
}

void TMainForm::UpdateNamedLists() {
  // SyncLayerList comes here whether or not the layer list exists, so each frame is tested before
  // use.
  for (TfrmSem *f : {frmSemView, frmSemTheme, frmSemSelect})
    if (f)
      f->UpdateList();
}

void TMainForm::SaveMapViews(VGLayer *Layer, qint64 ID) { FProject->Views.SaveMapViews(Layer, ID); }

void TMainForm::RestoreMapViews(VGLayer *Layer, qint64 ID) {
  // The map is generated anew only when the restore reports true; otherwise the drawing stays as
  // it is.
  if (FProject->Views.RestoreMapViews(Layer, ID))
    Render()->Generate();
}

void TMainForm::SaveThemes(VGLayer *Layer, qint64 ID) { FProject->Views.SaveThemes(Layer, ID); }

void TMainForm::RestoreThemes(VGLayer *Layer, qint64 ID) { FProject->Views.RestoreThemes(Layer, ID); }
