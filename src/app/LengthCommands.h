#pragma once
// TLengthCommands: geometry-derived values of the model kept right.
//  - "Пересчет длины 3D": Length (and RLength where the layer has it) of the
//    pipes, pumps and valves, or of the selected ones, from the line and the
//    elevations of its end nodes (undo step "Пересчет длины");
//  - LayerChanged, the map model's change handler: with the toggle "Длин"
//    down, a pipe whose geometry changed gets its Length again (and RLength
//    where it held a value), inside the change's own undo step;
//  - "Выбор проекции": the model's projection, with the conversion of every
//    vector layer when the user asks for it; a pair of projections that
//    cannot be converted is refused before any layer changes;
//  - "Изменить смещение ВСЕХ векторных слоев": the model's global offset,
//    which shifts the tile layers against the model.
// Failures are raised (ERvError) with the user's message. User-interface
// thread only.

#include <QString>
#include <QtGlobal>

#include <functional>

class TMapContext;
class VGLayer;

class TLengthCommands {
public:
  // The window's; outlives this object.
  explicit TLengthCommands(TMapContext &Map);

  struct THooks {
    // The toggle "Длин" (automatic lengths) is down.
    std::function<bool()> AutoLen;
    // The projection chooser: the code chosen, the given one on Cancel.
    std::function<int(int Code)> ChooseProjection;
    // The status bar is drawn again.
    std::function<void()> InvalidateStatus;
  } Hooks;

  // The link's line length as the map model measures it (plain, when the
  // projection gives none), in 3D when both ends are tied to objects with a
  // non-empty Elevation. An Elevation that is no number fails ("NAN" counts
  // as none).
  double PipeLength3D(VGLayer *Layer, qint64 ID) const;
  // The map model's OnChgLayer: Layer and the object's id as text (empty
  // when the change is about no single object).
  void LayerChanged(VGLayer *Layer, const QString &ID);

  void RecalcLenActionExecute();
  void ChooseProjectionActionExecute();
  void ChgGlobalOfsActionExecute();

private:
  TMapContext &FMap;
};
