#include "FuzzKit.h"

#include <QGuiApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace FuzzKit {

void Start() {
  // Made once and never freed: the process ends without tearing Qt down.
  static QGuiApplication *app = nullptr;
  if (app)
    return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char *argv[] = {name, nullptr};
  app = new QGuiApplication(argc, argv);
}

const QString &ScratchDir() {
  static QTemporaryDir dir;
  static const QString path = dir.path();
  return path;
}

void Check(bool Ok, const char *What) {
  if (Ok)
    return;
  std::fprintf(stderr, "broken: %s\n", What);
  std::abort();
}

} // namespace FuzzKit
