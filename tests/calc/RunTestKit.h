#pragma once
// Running a water calculation in a test: the run's thread hands its progress
// and its end to this thread, which keeps handling events until the run is over.

#include "calc/WaterCalc.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace CalcTest {

// The header a test writes before the records, as the main window would.
inline const QByteArray TestHeader("RIVELO-TEST-HEADER");

struct TRunLog {
  int Ends = 0;
  QString EndText;
  std::vector<int> Counts; // RunDataCount of each progress call
  QStringList Minutes;     // the time text of each progress call
};

// A results file holding the test header, removed with the run.
inline std::unique_ptr<QIODevice> ResultsFile() {
  auto file = std::make_unique<QTemporaryFile>();
  EXPECT_TRUE(file->open());
  file->write(TestHeader);
  return file;
}

// Attaches a results file, the two handlers, and starts the run (a water or a
// heat run); answers when its thread has ended.
template <class TRun> void RunToEnd(TRun &Run, TRunLog &Log) {
  std::unique_ptr<QIODevice> stream = ResultsFile();
  if constexpr (requires { Run.RunDataStartPos; })
    Run.RunDataStartPos = stream->pos();
  Run.FileStream = std::move(stream);
  Run.ExtUpdate = [&Log](int, const QString &Minutes, int Count) {
    Log.Counts.push_back(Count);
    Log.Minutes.push_back(Minutes);
  };
  Run.ExtFinish = [&Log](const QString &Text) {
    ++Log.Ends;
    Log.EndText = Text;
  };
  Run.start();
  while (!Run.isFinished())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  Run.wait();
}

// Runs Run to its end on a results file that a second handle reads at every
// progress call, as the window does while a run goes on. Answers the file's
// size that handle saw at each call, and the size the records reported so
// far need (the header and Count + 1 records of RecordSize bytes).
template <class TRun> std::pair<std::vector<qint64>, std::vector<qint64>> SizesSeenAtProgress(TRun &Run, qint64 RecordSize) {
  std::unique_ptr<QIODevice> stream = ResultsFile();
  QFile reader(dynamic_cast<QFile &>(*stream).fileName());
  EXPECT_TRUE(reader.open(QIODevice::ReadOnly));
  if constexpr (requires { Run.RunDataStartPos; })
    Run.RunDataStartPos = stream->pos();
  Run.FileStream = std::move(stream);
  std::vector<qint64> seen, wanted;
  Run.ExtUpdate = [&](int, const QString &, int Count) {
    seen.push_back(reader.size());
    wanted.push_back(TestHeader.size() + RecordSize * (Count + 1));
  };
  Run.start();
  while (!Run.isFinished())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  Run.wait();
  return {seen, wanted};
}

// The records the run wrote, after the test header.
inline QByteArray Records(TWaterCalc &Run) {
  QIODevice &f = *Run.FileStream;
  f.seek(Run.RunDataStartPos);
  return f.readAll();
}

} // namespace CalcTest
