/*
 * Sets up the main window: the caption is stored first, then shown, and the layer setup is
 * installed last.
 */
#include "ui/MainForm.h"

#include "ui/OXU_LayerSetup.h"

QString BuildSuffix() {
  return sizeof(void *) == 8 ? QStringLiteral(" (x64)") : QStringLiteral(" (x32)");
}

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent) {
  OrigCaption = QStringLiteral("Ривело") + BuildSuffix();
  setWindowTitle(OrigCaption);
  resize(1024, 768);
  InstallLayerSetup();
}
