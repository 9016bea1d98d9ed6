#pragma once
// A stand-in for the result tabs of the main window: every tab a report asks
// for is recorded with its kind, caption, lines, line objects and chart
// settings; a tab of a caption already shown replaces it, as the window does.
// Also a progress that counts what it was shown and cancels on demand, and
// the message of a report's failure.

#include "app/ReportTabs.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/StringList.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace ReportTest {

struct TShownTab {
  QString Kind; // "log", "table", "chart", "pie"
  QString Caption;
  QStringList Lines;
  QList<TObject *> Objects; // one per line
  QStringList Params;       // chart settings
};

class TRecordedTabs {
public:
  TRecordedTabs() {
    Tabs.LogTab = [this](const TStringList &L, const QString &Caption, bool) { Record("log", L, Caption, nullptr); };
    Tabs.TableTab = [this](const TStringList &T, const QString &Caption) { Record("table", T, Caption, nullptr); };
    Tabs.ChartTab = [this](const TStringList &T, const QString &Caption, const TStringList *P) {
      Record("chart", T, Caption, P);
    };
    Tabs.PieTab = [this](const TStringList &T, const QString &Caption) { Record("pie", T, Caption, nullptr); };
  }
  TRecordedTabs(const TRecordedTabs &) = delete;
  TRecordedTabs &operator=(const TRecordedTabs &) = delete;

  // The tab of that caption; null when none was shown.
  const TShownTab *Find(const QString &Caption) const {
    for (const TShownTab &t : Shown)
      if (t.Caption == Caption)
        return &t;
    return nullptr;
  }
  QStringList Captions() const {
    QStringList c;
    for (const TShownTab &t : Shown)
      c << t.Caption;
    return c;
  }

  TReportTabs Tabs;
  std::vector<TShownTab> Shown; // in the order first shown

private:
  void Record(const char *Kind, const TStringList &L, const QString &Caption, const TStringList *P) {
    TShownTab t{QString::fromLatin1(Kind), Caption, {}, {}, {}};
    for (int i = 0; i < L.Count(); ++i) {
      t.Lines << L[i];
      t.Objects << L.GetObject(i);
    }
    if (P)
      for (int i = 0; i < P->Count(); ++i)
        t.Params << (*P)[i];
    for (TShownTab &old : Shown)
      if (old.Caption.trimmed() == Caption.trimmed()) {
        old = t;
        return;
      }
    Shown.push_back(t);
  }
};

// Records the operations and messages shown; answers Cancel once Cancel
// says so (asked with the operation shown last and the call's percent, -1
// for a message).
class TRecordedProgress : public TProgress {
public:
  bool Show(const QString &S, const QString &Oper, bool = false) override {
    if (Oper != QLatin1String(":"))
      Operation = Oper;
    Messages << S;
    Operations << Operation;
    Hidden = false;
    return Ask(-1);
  }
  bool Percent(int I) override { return Ask(I); }
  bool IsCanceled() const override { return FCanceled; }
  bool IsHided() const override { return Hidden; }
  void Hide() override {
    Hidden = true;
    ++Hides;
    FCanceled = false;
  }
  void WaitOK(const QString &, const QString &) override {}

  std::function<bool(const QString &Operation, int Percent)> Cancel;
  QString Operation;
  QStringList Messages, Operations;
  bool Hidden = true;
  int Hides = 0;

private:
  bool Ask(int I) {
    if (!FCanceled && Cancel && Cancel(Operation, I))
      FCanceled = true;
    return FCanceled;
  }
  bool FCanceled = false;
};

// The message of the failure Body raised; empty when it ran through.
template <class F> QString Failure(F &&Body) {
  try {
    Body();
  } catch (const ERvError &e) {
    return e.Message();
  }
  return QString();
}

} // namespace ReportTest
