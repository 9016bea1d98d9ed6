// A part of a real network copied to the clipboard, erased and pasted back
// through the window's command: the same objects with the same values,
// geometries and ties come back in one undo step.

#include "../inp/InpTestKit.h"
#include "ReportTabsKit.h"

#include "app/Clipboard.h"
#include "app/EditCommands.h"
#include "app/MainContext.h"
#include "app/ModelClipboard.h"
#include "app/ObjectCallbacks.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/IdList.h"
#include "core/IdSet.h"
#include "map/MapContext.h"

#include <set>

using namespace InpTest;

namespace {

class PasteGeometry : public TWaterModelFixture {
protected:
  void SetUp() override {
    TWaterModelFixture::SetUp();
    SetPrompt(&Said);
    ImportOracleNet(M, "large", "L-TOWN");
    History->Clear();
  }
  void TearDown() override {
    SetPrompt(nullptr);
    TWaterModelFixture::TearDown();
  }
  VGLayer *L(const char *Name) { return M.GetLayer(Full("Model", Name)); }

  // The selected objects of a layer in row order: every stored value, every
  // vertex, and the names of the nodes a link is tied to.
  QStringList Selected(VGLayer *Layer) {
    QStringList rows;
    TMemTable *s = Layer->Sem();
    for (int i = 0; i < s->Count(); ++i) {
      const qint64 id = s->GetKey(i);
      if (!s->IsMask(id, TTag::kMaskSelected))
        continue;
      QStringList row;
      for (int c = 1; c <= s->ColCnt(false); ++c)
        if (!s->IsVirtGet(c) && s->ColName(c) != QLatin1String("Selected")) {
          // The paste ends a list of lines without a line break after the last.
          QString value = s->Get(c, id, -1);
          while (value.endsWith(QLatin1Char('\n')) || value.endsWith(QLatin1Char('\r')))
            value.chop(1);
          row << value;
        }
      const std::unique_ptr<TGeometry> g = Layer->GetGeom(id, true);
      for (int k = 0; g && k < g->PointCnt(); ++k)
        row << QString::number(g->GetPoint(k).X, 'g', 15) + QLatin1Char(' ') +
                   QString::number(g->GetPoint(k).Y, 'g', 15);
      if (VGLayer *f = Layer->MasterFLayer(id))
        row << Cell(f->Sem(), "Name", Layer->MasterFID(id));
      if (VGLayer *l = Layer->MasterLLayer(id))
        row << Cell(l->Sem(), "Name", Layer->MasterLID(id));
      rows << row.join(QLatin1Char('|'));
    }
    return rows;
  }

  TNullPrompt Said;
  TAlphaRender M;
  TMapContext Map{M};
  TMainContext C;
  TObjectCallbacks O{Map, C};
  ReportTest::TRecordedTabs Tabs;
  TEditCommands Cmd{Map, Tabs.Tabs};
};

} // namespace

TEST_F(PasteGeometry, ACopiedPartOfTheNetworkErasedAndPastedComesBackAsItWas) {
  VGLayer *junc = L("Junction"), *pipe = L("Pipe");
  TMemTable &js = *junc->Sem(), &ps = *pipe->Sem();
  // The junctions of the west of the network and the pipes between them,
  // cut off from the rest beforehand, so that they can be erased and pasted
  // back with nothing outside tied to them.
  double west = 0;
  for (int i = 0; i < js.Count(); ++i)
    west += junc->FirstPoint(js.GetKey(i)).X / js.Count();
  std::set<qint64> chosen;
  for (int i = 0; i < js.Count(); ++i)
    if (junc->FirstPoint(js.GetKey(i)).X < west)
      chosen.insert(js.GetKey(i));
  const auto inside = [&](VGLayer *Link, qint64 ID) {
    return Link == pipe && pipe->MasterFLayer(ID) == junc && pipe->MasterLLayer(ID) == junc &&
           chosen.count(pipe->MasterFID(ID)) && chosen.count(pipe->MasterLID(ID));
  };
  for (const char *name : {"Pipe", "Pump", "Valve"})
    if (VGLayer *link = L(name))
      for (int i = link->Sem()->Count() - 1; i >= 0; --i) {
        const qint64 id = link->Sem()->GetKey(i);
        const bool touches = (link->MasterFLayer(id) == junc && chosen.count(link->MasterFID(id))) ||
                             (link->MasterLLayer(id) == junc && chosen.count(link->MasterLID(id)));
        if (touches && !inside(link, id)) {
          ASSERT_EQ(link->DelGeom(id), QString());
        }
      }
  History->Clear();
  std::vector<qint64> pipes;
  for (int i = 0; i < ps.Count(); ++i)
    if (inside(pipe, ps.GetKey(i)))
      pipes.push_back(ps.GetKey(i));
  ASSERT_GT(chosen.size(), 50u);
  ASSERT_GT(pipes.size(), 50u);
  for (const qint64 j : chosen)
    js.SetMask(j, TTag::kMaskSelected);
  for (const qint64 p : pipes)
    ps.SetMask(p, TTag::kMaskSelected);
  const QStringList junctions = Selected(junc), pipeRows = Selected(pipe);
  const int juncCount = js.Count(), pipeCount = ps.Count();
  CopyModelToBuffer(M, [this](const QString &Col, VGLayer *Layer) { return O.GetPropertyText(Col, Layer); });
  ASSERT_TRUE(Clipboard().Text().startsWith(QStringLiteral("Rivelo layers\r\n")));

  {
    TUndoTransaction erase(QStringLiteral("Удалить"));
    for (const qint64 p : pipes)
      ASSERT_EQ(pipe->DelGeom(p), QString());
    for (const qint64 j : chosen)
      ASSERT_EQ(junc->DelGeom(j), QString());
  }
  // The layers without a selection were copied whole and would come twice:
  // only the blocks of the junctions and pipes are pasted back.
  QStringList kept;
  for (const QString &b : Clipboard().Text().section(QStringLiteral("\r\n"), 1).split(QStringLiteral("\r\n\r\n")))
    if (b.startsWith(Full("Model", "Junction") + QChar(0x1A)) || b.startsWith(Full("Model", "Pipe") + QChar(0x1A)))
      kept << b;
  ASSERT_EQ(kept.size(), 2);
  js.RemAll(TTag::kMaskSelected);
  ps.RemAll(TTag::kMaskSelected);
  Cmd.PasteGeometryText(QStringLiteral("Rivelo layers\r\n") + kept.join(QStringLiteral("\r\n\r\n")) +
                        QStringLiteral("\r\n\r\n"));
  EXPECT_EQ(Said.Messages, QStringList());
  EXPECT_EQ(js.Count(), juncCount);
  EXPECT_EQ(ps.Count(), pipeCount);
  for (const auto &[layer, rows] : {std::pair{junc, junctions}, {pipe, pipeRows}}) {
    const QStringList pasted = Selected(layer);
    ASSERT_EQ(pasted.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
      ASSERT_EQ(pasted[i].toStdString(), rows[i].toStdString());
  }

  EXPECT_EQ(History->UndoComment(), QStringLiteral("Вставить геометрию"));
  const QStringList pastedJunctions = Selected(junc), pastedPipes = Selected(pipe);
  History->Undo();
  EXPECT_EQ(js.Count(), juncCount - int(chosen.size()));
  EXPECT_EQ(ps.Count(), pipeCount - int(pipes.size()));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Удалить"));

  // Redo brings the pasted objects back whole: values, vertices, ties and
  // the selection; Undo then takes them away again.
  History->Redo();
  EXPECT_EQ(js.Count(), juncCount);
  EXPECT_EQ(ps.Count(), pipeCount);
  EXPECT_EQ(Selected(junc), pastedJunctions);
  EXPECT_EQ(Selected(pipe), pastedPipes);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Вставить геометрию"));
  History->Undo();
  EXPECT_EQ(js.Count(), juncCount - int(chosen.size()));
  EXPECT_EQ(ps.Count(), pipeCount - int(pipes.size()));
}
