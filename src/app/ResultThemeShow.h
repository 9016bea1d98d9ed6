#pragma once
// Showing the result theme of a model kind (map/ResultThemes) once a run has
// written results, and the scale conversion that every restore of a theme
// line written in metric units goes through.

#include <QList>

class TAlphaRender;
class TStringList;
class VGLayer;
struct TFlowUnits;

// A settings text marked "ScaleUnits=SI" whose colour column is a pressure or
// a velocity gets its scale in the model's units (psi, ft/s) when the model
// counts in US units; every other text stays as it is.
void ScaleToModelUnits(TStringList &Lines, const TFlowUnits &Units);

// Colours every layer of the kind's result theme row (found in
// Settings:LayerSettings by its NAME) that no colour rule of the user's
// colours: the theme's keys over the layer's own settings, so labels and the
// rest stay, and shows its colour legend, the legends one below the other
// (layers coloured alike share one). Stops converted into US units keep two
// significant digits.
// Answers the layers coloured; none without the row.
QList<VGLayer *> ShowResultTheme(TAlphaRender &Model);
