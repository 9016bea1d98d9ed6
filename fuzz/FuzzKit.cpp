#include "FuzzKit.h"

#include <QGuiApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace FuzzKit {

void Start() {
  static std::unique_ptr<QGuiApplication> app;
  if (app)
    return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char *argv[] = {name, nullptr};
  app = std::make_unique<QGuiApplication>(argc, argv);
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
