#pragma once
// Line drawings turned into model pipes.
//  - ImportPipesFromLayer: the lines of the current layer become pipes of
//    Model:Pipe with a junction of Model:Junction at every end; ends that
//    coincide share one junction, a junction already standing at an end is
//    taken, and the user maps source columns onto the pipe's in the dialog
//    "Сопоставление семантики".
//  - RepairPipesExtLayer: lines of a layer that end at one object of another
//    layer (a building, a chamber) are drawn on to one common point.
// User-interface thread only.

#include "core/StringList.h"

#include <memory>

class TAlphaRender;
class VGLayer;

// Imports the selected lines of the current layer (all of them when none is
// selected), in ascending id order, inside the undo step "Импорт труб".
// Answers the report lines, empty when all went well: "Требуется указать
// векторный слой", "Импорт труб отменен пользователем" (the dialog was
// cancelled), "Не найден слой труб" / "Не найден слой узлов", and one
// "Составной объект=" + id per multi-part line (the source layer as the
// line's object; the line is imported whole). A model layer as the source
// imports nothing. Cancel during the loop keeps what was made.
std::unique_ptr<TStringList> ImportPipesFromLayer(TAlphaRender &Render);

// Asks the layer of objects and the radius R ("Cлой камер (домов)") and, for
// every object, joins the lines of Lines whose chosen ends lie within R of
// its outline or alone inside it (when at least two do) at the mean of those
// ends: each line is replaced by a new selected line with the same values
// and the mean point added at that end. Answers the report lines: a line
// whose deletion was refused ("Не удалена линия=" + id, the line layer as
// object) stays as it was and its replacement goes again. A radius that is
// no number fails before anything changes. The caller holds the undo step.
std::unique_ptr<TStringList> RepairPipesExtLayer(TAlphaRender &Render, VGLayer *Lines);
