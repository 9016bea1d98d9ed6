#pragma once
// Helpers for the vector layer tests: shapes, layers of junctions and pipes
// recording undo and journal, and a journal replay the way the map model does
// it after a restart (layers found by name, recorded handles translated).

#include "../core/HistoryFixture.h"
#include "FailureText.h"

#include "core/Numbers.h"
#include "core/TextCodec.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"

#include <QFile>
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &S, std::ostream *Os) { *Os << '"' << S.toStdString() << '"'; }

inline std::unique_ptr<TGeometry> PointShape(double X, double Y) { return std::make_unique<TGeometry>(TFPoint{X, Y}); }

// A polyline of one part per point list.
inline std::unique_ptr<TGeometry> LineShape(std::initializer_list<std::initializer_list<TFPoint>> Parts) {
  auto g = std::make_unique<TGeometry>(0, nullptr, 0);
  g->ShapeType = 3;
  for (const auto &part : Parts)
    g->AddPart(part.begin(), int(part.size()));
  g->FillExtent();
  return g;
}

inline std::unique_ptr<TGeometry> PolygonShape(std::initializer_list<TFPoint> Ring) {
  auto g = LineShape({Ring});
  g->ShapeType = 5;
  return g;
}

// A layer that records its changes (layer and table).
inline std::unique_ptr<VGLayer> UndoLayer(const QString &Name, int ShapeType) {
  auto l = std::make_unique<VGLayer>(Name, ShapeType);
  l->SetCanUndo(true);
  l->Sem()->SetCanUndo(true);
  l->Visible = true;
  return l;
}

// Points of an object through its ties.
inline std::vector<TFPoint> PointsOf(const VGLayer &L, qint64 ID) {
  std::vector<TFPoint> r;
  std::unique_ptr<TGeometry> g = L.GetGeom(ID, true);
  for (int i = 0; g && i < g->PointCnt(); ++i)
    r.push_back(g->GetPoint(i));
  return r;
}

// Replays a command journal into the given layers: the header names every
// recorded layer and its table by handle, and a layer of the same name takes
// its place; commands then go to the layer (with the handle translation) or
// to its table.
inline void ReplayJournal(const QString &Path, const std::vector<VGLayer *> &Layers) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = AnsiToString(f.readAll()).split(QStringLiteral("\r\n"));
  TIntList translation;
  std::map<qint64, TObject *> objects;
  int i = 0;
  for (; i < lines.size() && !lines[i].isEmpty(); ++i) {
    const QStringList cells = lines[i].split(QLatin1Char('\t'));
    ASSERT_EQ(cells.size(), 3);
    VGLayer *layer = nullptr;
    for (VGLayer *l : Layers)
      if (l->Name == cells[2])
        layer = l;
    ASSERT_NE(layer, nullptr) << cells[2].toStdString();
    translation.AddObj(HexToInt64(cells[0]), layer);
    objects[HexToInt64(cells[0])] = layer;
    objects[HexToInt64(cells[1])] = layer->Sem();
  }
  for (++i; i < lines.size(); ++i) {
    if (lines[i].isEmpty())
      continue;
    const qsizetype tab = lines[i].indexOf(QLatin1Char('\t'));
    TObject *target = objects.at(HexToInt64(lines[i].left(tab)));
    const QString command = lines[i].mid(tab + 1);
    if (auto *layer = dynamic_cast<VGLayer *>(target))
      layer->Perform(command, &translation);
    else
      static_cast<TMemTable *>(target)->Perform(command);
  }
}
