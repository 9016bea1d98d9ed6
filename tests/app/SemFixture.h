/*
 * Builds the setting for attribute editor tests and turns the editor's dialogs into plain lists.
 * SetUp switches undo on for layer and table and replaces the hooks of V. A test then calls Make,
 * which fills the table and binds V to it, acts on V, and looks at the table, the recorded texts
 * or the history.
 */
#pragma once
// A point layer with a small attribute table, recording undo, and the editor's
// state bound to it with dialogs answered from queues the test fills.

#include "../core/HistoryFixture.h"

#include "app/SemViewCore.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &S, std::ostream *Os) { *Os << '"' << S.toStdString() << '"'; }

class TSemFixture : public THistoryFixture {
protected:
  // Declared before V, so it is destroyed after the editor state that Make binds to it.
  std::unique_ptr<VGLayer> Layer = std::make_unique<VGLayer>(QStringLiteral("Trees=Деревья"), 1);
  TSemViewCore V;
  QStringList Answers; // InputQuery answers; none left = Cancel
  QStringList Prompts, Infos, Errors, Shown, Clip;
  QString Closed;
  QString Pasted;

  TMemTable &T() { return *Layer->Sem(); }

  void SetUp() override {
    THistoryFixture::SetUp();
    Layer->SetCanUndo(true);
    T().SetCanUndo(true);
    V.Hooks.InputQuery = [this](const QString &, const QString &Prompt, QString &Value) {
      Prompts.append(Prompt);
      // The prompt is recorded even when the query is cancelled, and Value is then left untouched.
      if (Answers.isEmpty())
        return false;
      Value = Answers.takeFirst();
      return true;
    };
    V.Hooks.InfoBox = [this](const QString &S) { Infos.append(S); };
    V.Hooks.ErrorBox = [this](const QString &S) { Errors.append(S); };
    V.Hooks.ShowInfoText = [this](const QString &S) { Shown.append(S); };
    V.Hooks.SetClipboard = [this](const QString &S) { Clip.append(S); };
    V.Hooks.GetClipboard = [this] { return Pasted; };
    V.Hooks.CloseWindow = [this](const QString &S) { Closed = S; };
  }

  // Columns from definitions (shown at width 50), then one point object per
  // row with the row's TAB-separated values.
  void Make(const QStringList &Defs, const QStringList &Rows) {
    for (const QString &d : Defs)
      T().SetWidth(T().AddCol(d), 50);
    double x = 0;
    for (const QString &r : Rows) {
      const qint64 id = Layer->NewGeom(TGeometry(TFPoint{x, x + 1}));
      x += 1;
      const QStringList cells = r.split(QLatin1Char('\t'));
      // Cells go to columns from 1 up, so "a\tb" fills columns 1 and 2. This relies on Defs being
      // the table's first columns.
      for (int c = 0; c < cells.size(); ++c)
        T().Put(c + 1, id, cells[c], 0);
    }
    // Building the table must not count as undoable steps, so a test's first undo meets its own
    // change.
    History->Clear();
    V.Init(Layer.get(), true, nullptr);
    V.CurCol = 1;
    V.CurRow = 1;
  }

  QStringList Column(int Col) {
    QStringList r;
    for (int i = 0; i < T().Count(); ++i)
      r.append(T().Get(Col, T().GetKey(i), -1));
    return r;
  }
  void Select(std::initializer_list<int> Positions) {
    // Adds to the selection; rows marked earlier stay marked.
    for (int p : Positions)
      T().SetMask(T().GetKey(p), TTag::kMaskSelected);
  }
  QList<int> SelectedPositions() {
    QList<int> r;
    for (int i = 0; i < T().Count(); ++i)
      if (T().IsMask(T().GetKey(i), TTag::kMaskSelected))
        r.append(i);
    return r;
  }
};
