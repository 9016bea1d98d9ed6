#include "ui/MainForm.h"
#include "ui/OXU_Status.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  // The progress window lives before and after every other window.
  TOXU_StatusForm status;
  TMainForm form;
  form.show();
  return app.exec();
}
