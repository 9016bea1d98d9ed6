#pragma once
// Starting the built program under a virtual X server, as a user would.

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace StartTest {

struct TRun {
  int Code = -1;
  QString Out, Err;
};

// Runs the program under xvfb-run with Args and the variables Env
// ("NAME=value"); it saves Picture once drawn and quits, printing its caption
// and its main log.
inline TRun Start(const QTemporaryDir &Home, const QStringList &Args, const QString &Picture,
                  const QStringList &Env = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", Home.filePath("config"));
  env.insert("XDG_CACHE_HOME", Home.filePath("cache"));
  env.insert("TEMP", Home.filePath("tmp"));
  env.insert("RIVELO_SCREENSHOT", Picture);
  env.remove("QT_QPA_PLATFORM"); // a real X server this time
  for (const QString &e : Env)
    env.insert(e.section('=', 0, 0), e.section('=', 1));
  p.setProcessEnvironment(env);
  QDir().mkpath(Home.filePath("config"));
  p.start(QStringLiteral("xvfb-run"), QStringList{"-a", RIVELO_PROGRAM} + Args);
  TRun r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    r.Err = "the program did not quit";
    return r;
  }
  r.Code = p.exitCode();
  r.Out = QString::fromUtf8(p.readAllStandardOutput());
  r.Err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

} // namespace StartTest
