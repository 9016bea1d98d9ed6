/*
 * Gives the harnesses one Qt application and one temporary folder per process, both held in
 * function statics, so a scratch file written for one input is still there for the next.
 */
#include "FuzzKit.h"

#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace FuzzKit {

void Start() {
  // Made once and never freed: the process ends without tearing Qt down.
  static QGuiApplication *app = nullptr;
  if (app)
    return;
  // Read by the constructor below, so it must be set first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication keeps referring to argc and argv, so they are static.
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

QString WriteScratch(const QString &Name, const QByteArray &Bytes) {
  const QString path = ScratchDir() + QLatin1Char('/') + Name;
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(Bytes);
  return path;
}

QByteArray FileBytes(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Check(bool Ok, const char *What) {
  if (Ok)
    return;
  std::fprintf(stderr, "broken: %s\n", What);
  std::abort();
}

} // namespace FuzzKit
