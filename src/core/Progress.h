#pragma once
// Progress of long operations, reached by code below the widgets. The program's
// progress window implements TProgress and installs itself with SetProgress;
// until then (and in tests) a null implementation answers: never cancelled.
//
// Typical use: Show("", name) at the start; in the loop Percent(i * 100 / n)
// or Show(message, ":"), stopping when a call answers true or IsCanceled() is
// set; Hide() at the end (a THideProgress guard does it on every path).

#include <QString>

class TProgress {
public:
  virtual ~TProgress() = default;
  // Shows message S and operation Oper ("" = none, ":" = keep the shown one);
  // answers true when the user pressed Cancel during this call.
  virtual bool Show(const QString &S, const QString &Oper, bool ForceRepaint = false) = 0;
  // Shows I + "%" when I differs from the last value and is not negative;
  // answers as Show, false when nothing was shown.
  virtual bool Percent(int I) = 0;
  // Cancellation was asked since the window was last shown afresh.
  virtual bool IsCanceled() const = 0;
  virtual bool IsHided() const = 0;
  virtual void Hide() = 0;
  // Shows S and Oper and waits until the user confirms with OK.
  virtual void WaitOK(const QString &S, const QString &Oper) = 0;
  // The title above the texts; the program's name until set.
  virtual void SetTitle(const QString &Title) { (void)Title; }
};

// Shows nothing and is never cancelled.
class TNullProgress : public TProgress {
public:
  bool Show(const QString &, const QString &, bool = false) override { return false; }
  bool Percent(int) override { return false; }
  bool IsCanceled() const override { return false; }
  bool IsHided() const override { return true; }
  void Hide() override {}
  void WaitOK(const QString &, const QString &) override {}
};

// The installed progress; a TNullProgress when none is installed.
TProgress &Progress();
// Installs the progress (not owned; nullptr restores the null one).
void SetProgress(TProgress *Value);

// Hides the progress when leaving a scope.
class THideProgress {
public:
  THideProgress() = default;
  THideProgress(const THideProgress &) = delete;
  THideProgress &operator=(const THideProgress &) = delete;
  ~THideProgress() { Progress().Hide(); }
};
