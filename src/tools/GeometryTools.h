#pragma once
// Tools that edit or move geometry: house outlines drawn as loose strokes
// closed into polygons, dead-end junctions pulled onto the nearest objects of
// another layer, the map centred on typed coordinates, and model objects
// pasted from the model clipboard text. User-interface thread only.

#include <QString>
#include <QStringList>

class TAlphaRender;
class VGLayer;

// Joins the strokes of the layer whose ends lie closer than 0.1 to each
// other into one line (each stroke absorbed by the first that reaches it,
// walking the rows from the last), deletes the absorbed strokes, then closes
// every line of more than two vertices into a polygon and deletes the rest.
// Multi-part objects are split into their parts first. Null does nothing;
// Cancel stops between objects, what was done stays. The caller holds the
// undo step.
void HousesFromLines(VGLayer *Layer);

// Asks the distance D ("Расстояние", default 2.5) and moves every junction
// with exactly one link onto the nearest point of the nearest object of
// Target closer than D (a junction inside a polygon stays), selecting it;
// the tied link end follows. Cancel of the question does nothing; a
// distance that is no number fails. The caller holds the undo step.
void MagnetFinalJunctions(VGLayer *Target, VGLayer *Junctions);

// Asks the coordinates of the view's centre ("Долгота"/"Широта" in a model
// in degrees or Mercator, else "X"/"Y"; 5 decimals) and moves the view
// there. A value that is no number fails.
void GoToCoordinates(TAlphaRender &Render);

// The model clipboard text: the first line "Rivelo layers", then blocks of
// lines (a header naming the layer, one line per object), each closed by an
// empty line; lines end with CR LF or LF alone. Every block is pasted into
// the model (TAlphaRender::AddObjects) with one layer and one id translation
// for the whole paste, so links tie to nodes pasted before them; a block not
// closed by an empty line is left out. Another first line pastes nothing.
// The paste is one undo step "Вставить геометрию". Answers the first error
// text (blocks before it stay pasted), empty otherwise; Skipped, when given,
// receives each layer that takes no paste (outside the group Model) once.
QString PasteGeometry(TAlphaRender &Render, const QString &Text, QStringList *Skipped = nullptr);
