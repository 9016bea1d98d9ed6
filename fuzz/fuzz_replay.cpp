// Command replay: journal and undo lines handed to the layers and their
// tables, mixed with undo and redo. Whatever the lines, a failure comes as a
// message and each layer's rows and geometries stay in step.
// Input: lines; the first character picks the receiver ("P" points layer,
// "p" its table, "L" lines layer, "l" its table, "U" undo, "R" redo), the
// rest is the command (Windows-1251).

#include "FuzzKit.h"

#include "core/Errors.h"
#include "core/Prompt.h"
#include "core/TextCodec.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"

#include <memory>

namespace {

class TProbeLayer : public VGLayer {
public:
  using VGLayer::VGLayer;
  // Rows and geometries in step: every stored geometry sits at its own row,
  // knows it, and has a sound extent.
  void CheckInStep() const {
    FuzzKit::Check(Geom.size() <= size_t(Sem()->Count()), "no geometry past the last row");
    for (size_t pos = 0; pos < Geom.size(); ++pos) {
      const TGeometry *g = Geom[pos].get();
      if (!g)
        continue;
      FuzzKit::Check(g->ID() == Sem()->GetKey(int(pos)), "geometry at its object's row");
      FuzzKit::Check(g->Layer() == this, "geometry knows its layer");
      FuzzKit::Check(g->CheckExtent(), "stored extent sound");
    }
  }
};

std::unique_ptr<TProbeLayer> MakeLayer(const QString &Name, int Shape) {
  auto l = std::make_unique<TProbeLayer>(Name, Shape);
  l->SetCanUndo(true);
  l->Sem()->SetCanUndo(true);
  l->Sem()->AddCol(QStringLiteral("Name=Имя"));
  return l;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  if (Size > 4096)
    return 0;
  TNullPrompt prompt;
  SetPrompt(&prompt);
  History->Clear();
  History->SetEnabled(true);
  qint64 counter = 1;
  auto points = MakeLayer(QStringLiteral("P"), 1);
  auto lines = MakeLayer(QStringLiteral("L"), 3);
  points->Sem()->SetNextIDPtr(&counter);
  lines->Sem()->SetNextIDPtr(&counter);
  const qint64 a = points->NewGeom(TGeometry(TFPoint{0, 0}));
  const qint64 b = points->NewGeom(TGeometry(TFPoint{10, 0}));
  points->NewGeom(TGeometry(TFPoint{5, 5}));
  TGeometry line(0, nullptr, 0);
  line.ShapeType = 3;
  const TFPoint ends[] = {{0, 0}, {10, 0}};
  line.AddPart(ends, 2);
  const qint64 l1 = lines->NewGeom(line);
  lines->NewGeom(line);
  lines->SetMaster(l1, true, points.get(), a);
  lines->SetMaster(l1, false, points.get(), b);
  points->Sem()->Put(1, a, QStringLiteral("первый"), 0);

  TIntList translation;
  translation.AddObj(qint64(points->Handle()), points.get());
  translation.AddObj(qint64(lines->Handle()), lines.get());

  const QStringList commands = AnsiToString(FuzzKit::Bytes(Data, Size)).split(QLatin1Char('\n'));
  for (const QString &c : commands) {
    if (c.isEmpty())
      continue;
    const QString rest = c.mid(1);
    try {
      switch (c[0].unicode()) {
      case 'P': points->Perform(rest, &translation); break;
      case 'p': points->Sem()->Perform(rest, &translation); break;
      case 'L': lines->Perform(rest, &translation); break;
      case 'l': lines->Sem()->Perform(rest, &translation); break;
      case 'U': History->Undo(); break;
      case 'R': History->Redo(); break;
      default: break;
      }
    } catch (const std::exception &) {
    }
    points->CheckInStep();
    lines->CheckInStep();
  }
  History->Clear();
  lines.reset();
  points.reset();
  SetPrompt(nullptr);
  return 0;
}
