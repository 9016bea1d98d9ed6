#include "TestApp.h"

#include "core/LooseThreads.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

int main(int argc, char **argv) {
  // Test discovery runs the binary without the test environment; with no
  // display Qt would abort, so default to the offscreen platform here.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QCoreApplication> app(CreateTestApplication(argc, argv));
  // A polling thread a test let go while its connect waits must not see the
  // static destructors.
  return EndProcess(RUN_ALL_TESTS());
}
