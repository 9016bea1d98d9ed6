#pragma once
// The result themes that every model kind ships with: how the network looks
// once a run has written its results (water: junctions by pressure, pipes by
// velocity; sewage: manholes by depth, conduits by fill; heat: consumers and
// sources by supply temperature, pipes by heat loss).
//
// A theme is a row of Settings:LayerSettings like the ones the user saves,
// but its settings lines name only the keys that colour a layer (visibility,
// colour column, colour scale, line width), so that restoring it leaves the
// rest of a layer's look as the user had it. The scales are written in metric
// units; a line that says so carries "ScaleUnits=SI", and the program turns
// such a scale into the units of a model that counts in US units when it
// applies it.

#include <QString>
#include <QStringList>

#include <vector>

class TAlphaRender;

struct TResultThemeStop {
  double Value;
  qint32 Color; // 0x00BBGGRR
};

struct TResultThemeLayer {
  const char *Layer;  // name in the group "Model"
  const char *Column; // the calculated column that colours it
  const char *PenWidth;
  std::vector<TResultThemeStop> Stops;
};

struct TResultTheme {
  QString Name; // the row's NAME, shown in "Темы"
  std::vector<TResultThemeLayer> Layers;
};

// The result theme of a model kind ("Water", "Sewage", "Heat"); null else.
const TResultTheme *ResultThemeOf(const QString &ModelType);

// The settings lines of one layer of a theme.
QStringList ResultThemeLines(const TResultThemeLayer &Layer);

// The two cells of the theme row: full layer names one per line, and as many
// settings texts with their line breaks turned into U+0008 (the form the
// theme rows keep), each list ending in CR LF.
void ResultThemeCells(const TResultTheme &Theme, QString &LayerNames, QString &SettingsText);

// Adds the kind's result theme to Settings:LayerSettings unless a row of that
// NAME is there already (a theme the user keeps under that name stays as it
// is). False when nothing was added.
bool AddResultTheme(TAlphaRender &Model);
