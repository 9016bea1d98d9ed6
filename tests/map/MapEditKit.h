/*
 * Each test starts from a freshly loaded model, draws a small network through the builders, runs
 * the edits under test and reads back cells, points and new ids. The edit objects share one map
 * context over that model. Callbacks on the context log their calls as strings, so a test can
 * check which objects were given defaults or shown.
 */
#pragma once
// A water model from the empty template with the map's layer references bound
// and a pick tolerance of 5 map units, plus builders of small networks.

#include "MapTestKit.h"

#include "core/Prompt.h"
#include "core/UndoHistory.h"
#include "map/MapContext.h"
#include "map/MapDrawing.h"
#include "map/MapEdits.h"
#include "map/MapNetworkEdits.h"

namespace MapTest {

class MapEditFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(Load(M, TemplateLines("Empty.darOdizo")), QString());
    C.FillRefs();
    ASSERT_NE(C.JuncLayer, nullptr);
    ASSERT_NE(C.PipeLayer, nullptr);
    M.SetScale(1.0); // 5 pixels of tolerance are 5 map units
    // Logs the layer name and id, as in "name#12", and fills nothing in, so new rows keep their
    // cells.
    C.FillDefaults = [this](VGLayer *L, qint64 ID) { Defaulted.append(L->Name + QLatin1Char('#') + QString::number(ID)); };
    C.ShowPropHandler = [this](VGLayer *L, qint64 ID) {
      Shown.append((L ? L->Name : QStringLiteral("nil")) + QLatin1Char('#') + QString::number(ID));
      return false;
    };
    SetPrompt(&Answers);
    // The history is shared by the whole program, so undo in a test must start from an empty one.
    History->Clear();
  }
  void TearDown() override {
    // The prompt pointer outlives the fixture, so it is reset before Answers is destroyed.
    SetPrompt(nullptr);
    History->Clear();
  }

  qint64 Node(VGLayer *L, double X, double Y, const QString &Elevation = QString()) {
    const qint64 id = AddPoint(L, X, Y);
    if (!Elevation.isEmpty())
      Put(L, id, "Elevation", Elevation);
    return id;
  }
  // A line from node (FL, F) to node (TL, T) through the inner points.
  qint64 Link(VGLayer *L, VGLayer *FL, qint64 F, VGLayer *TL, qint64 T, const std::vector<TFPoint> &Inner = {}) {
    // End points are copied from the nodes, so they coincide exactly: nodes at (0, 0) and (10, 0)
    // with inner point (5, 3) give three points.
    std::vector<TFPoint> pts{FL->FirstPoint(F)};
    pts.insert(pts.end(), Inner.begin(), Inner.end());
    pts.push_back(TL->FirstPoint(T));
    const qint64 id = AddLine(L, pts);
    L->SetMaster(id, true, FL, F);
    L->SetMaster(id, false, TL, T);
    return id;
  }
  qint64 Pipe(qint64 F, qint64 T, const std::vector<TFPoint> &Inner = {}) {
    return Link(C.PipeLayer, C.JuncLayer, F, C.JuncLayer, T, Inner);
  }
  static QString Cell(VGLayer *L, qint64 ID, const char *Col) {
    return L->Sem()->Get(L->Sem()->ColID(QLatin1String(Col)), ID, -1);
  }
  static void Put(VGLayer *L, qint64 ID, const char *Col, const QString &V) {
    // A failed assertion leaves only this function; the calling test goes on.
    ASSERT_TRUE(L->Sem()->Put(L->Sem()->ColID(QLatin1String(Col)), ID, V, 0)) << Col;
  }
  static int Rows(VGLayer *L) { return L->Sem()->Count(); }
  static std::vector<TFPoint> Points(VGLayer *L, qint64 ID) {
    const auto g = L->GetGeom(ID, false);
    std::vector<TFPoint> p;
    for (int i = 0; i < g->PointCnt(); ++i)
      p.push_back(g->GetPoint(i));
    return p;
  }
  // The ids of L other than those in Before.
  static std::vector<qint64> NewIDs(VGLayer *L, const std::vector<qint64> &Before) {
    // In row order: Before {4, 5} and rows 4, 5, 9 give {9}; deleted ids are not reported.
    std::vector<qint64> out;
    for (int i = 0; i < L->Sem()->Count(); ++i)
      if (std::find(Before.begin(), Before.end(), L->Sem()->GetKey(i)) == Before.end())
        out.push_back(L->Sem()->GetKey(i));
    return out;
  }

  // Declaration order matters: C is built from M, then Net and Edits from C.
  TAlphaRender M;
  TMapContext C{M};
  TMapNetworkEdits Net{C};
  TMapEdits Edits{C};
  TNullPrompt Answers;
  QStringList Defaulted;
  QStringList Shown;
};

} // namespace MapTest

inline void PrintTo(const TFPoint &P, std::ostream *Os) { *Os << '(' << P.X << ", " << P.Y << ')'; }
