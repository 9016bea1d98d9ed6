#pragma once
// The small pipe network of the tests of the whole-layer tools: junctions,
// pipes between them, and the dialog and prompt those tools ask.

#include "../map/MapTestKit.h"
#include "ParamDialogKit.h"
#include "ToolsTestKit.h"

#include <QStringList>

namespace ToolsTest {

// A water model with a junction layer and a pipe layer (one column,
// Diameter), both recording undo; a scripted parameter dialog and a recording
// prompt are installed.
class TPipeNetworkFixture : public MapTest::TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(MapTest::StandardGroups());
    M.ModelType = QStringLiteral("Water");
    Nodes = MapTest::AddLayer(M, MapTest::Full("Model", "Junction"), QStringLiteral("Узлы"));
    Pipes = MapTest::AddLayer(M, MapTest::Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("Diameter")});
    for (VGLayer *l : {Nodes, Pipes}) {
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
  }
  qint64 Node(double X, double Y) { return MapTest::AddPoint(Nodes, X, Y); }
  qint64 Pipe(qint64 From, qint64 To, const QString &Diameter = QString()) {
    const qint64 id = MapTest::AddLine(Pipes, {Nodes->FirstPoint(From), Nodes->FirstPoint(To)});
    Pipes->SetMaster(id, true, Nodes, From);
    Pipes->SetMaster(id, false, Nodes, To);
    Pipes->Sem()->Put(1, id, Diameter, 0);
    return id;
  }
  QString D(qint64 ID) { return Pipes->Sem()->Get(1, ID, -1); }
  QStringList Lines(const TStringList &L) {
    QStringList r;
    for (int i = 0; i < L.Count(); ++i)
      r.append(L[i]);
    return r;
  }

  TAlphaRender M;
  VGLayer *Nodes = nullptr, *Pipes = nullptr;
  TScriptedParamDialog Dialog;
  TPromptGuard Ask;
};

} // namespace ToolsTest
