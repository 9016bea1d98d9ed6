#pragma once
// Helpers of the network tools' tests: a progress that records what it was
// shown and presses Cancel on request, a prompt installed for one test, and
// small layers written and read back as text.

#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

namespace ToolsTest {

// Installed for its lifetime. Show answers Cancel once CancelWhen says so
// (given the operation and message), and IsCanceled stays set from then on.
class TFakeProgress : public TProgress {
public:
  TFakeProgress() { SetProgress(this); }
  ~TFakeProgress() override { SetProgress(nullptr); }
  TFakeProgress(const TFakeProgress &) = delete;
  TFakeProgress &operator=(const TFakeProgress &) = delete;

  bool Show(const QString &S, const QString &Oper, bool = false) override {
    if (Oper != QLatin1String(":"))
      FOper = Oper;
    Shown.append(FOper + QLatin1Char('|') + S);
    Hidden = false;
    if (!Canceled && CancelWhen && CancelWhen(FOper, S))
      Canceled = true;
    return Canceled;
  }
  bool Percent(int I) override { return Show(QString::number(I) + QLatin1Char('%'), QStringLiteral(":")); }
  bool IsCanceled() const override { return Canceled; }
  bool IsHided() const override { return Hidden; }
  void Hide() override {
    Hidden = true;
    ++Hides;
  }
  void WaitOK(const QString &, const QString &) override {}

  std::function<bool(const QString &Oper, const QString &Msg)> CancelWhen;
  QStringList Shown; // "operation|message" per show
  bool Canceled = false;
  bool Hidden = true;
  int Hides = 0;

private:
  QString FOper;
};

// A recording prompt installed for its lifetime.
class TPromptGuard : public TNullPrompt {
public:
  TPromptGuard() { SetPrompt(this); }
  ~TPromptGuard() override { SetPrompt(nullptr); }
  TPromptGuard(const TPromptGuard &) = delete;
  TPromptGuard &operator=(const TPromptGuard &) = delete;
};

inline TGeometry Line(const std::vector<TFPoint> &Points, int ShapeType = 3) {
  return TGeometry(ShapeType, nullptr, 0, Points.data(), int(Points.size()));
}

// "x y, x y" of an object's points, or "-" without a geometry.
inline QString PointText(const VGLayer &L, qint64 ID) {
  std::unique_ptr<TGeometry> g = L.GetGeom(ID, true);
  if (!g)
    return QStringLiteral("-");
  QStringList pts;
  for (int i = 0; i < g->PointCnt(); ++i)
    pts.append(QString::number(g->GetPoint(i).X) + QLatin1Char(' ') + QString::number(g->GetPoint(i).Y));
  return pts.join(QStringLiteral(", "));
}

// Every object as "Col1|points|*" (the star for a selected one), sorted, so
// that layers compare whatever order their rows took.
inline QStringList LayerText(VGLayer &L, int Col = 1) {
  QStringList rows;
  for (int i = 0; i < L.Sem()->Count(); ++i) {
    const qint64 id = L.Sem()->GetKey(i);
    rows.append((Col > 0 && Col <= L.Sem()->ColCnt(false) ? L.Sem()->Get(Col, id, -1) : QString()) +
                QLatin1Char('|') + PointText(L, id) +
                (L.Sem()->IsMask(id, TTag::kMaskSelected) ? QStringLiteral("|*") : QString()));
  }
  rows.sort();
  return rows;
}

} // namespace ToolsTest
