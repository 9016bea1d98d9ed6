#pragma once
// Helpers of the widget tests: a prompt that records what the dialogs say,
// and the picture of a widget left under the build folder for a person.

#include "core/Prompt.h"

#include "TestData.h"

#include <QWidget>

#include <ostream>

// Readable texts in failure messages.
// Both test kits may be included together: one definition.
#ifndef RIVELO_TEST_PRINT_QSTRING
#define RIVELO_TEST_PRINT_QSTRING
inline void PrintTo(const QString &S, std::ostream *Os) { *Os << '"' << S.toStdString() << '"'; }
#endif

// Installs a recording prompt for the test's life and restores the null one after.
class TPromptRecorder : public TNullPrompt {
public:
  TPromptRecorder() { SetPrompt(this); }
  ~TPromptRecorder() override { SetPrompt(nullptr); }
  TPromptRecorder(const TPromptRecorder &) = delete;
  TPromptRecorder &operator=(const TPromptRecorder &) = delete;
};

// Saves what W shows as Name.png in the test's output folder; answers the path.
inline QString SaveGrab(QWidget &W, const QString &Name) {
  const QString Path = TestOutDir() + QLatin1Char('/') + Name + QStringLiteral(".png");
  W.grab().save(Path);
  return Path;
}
