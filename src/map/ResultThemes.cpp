#include "map/ResultThemes.h"

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"

#include "core/AttributeTable.h"
#include "core/Gradient.h"
#include "geo/VectorLayer.h"

using namespace MapModelPrivate;

namespace {

// Colours 0x00BBGGRR, from the colour of a low value to that of a high one.
constexpr qint32 Blue = 0xFF0000, Cyan = 0xFFFF00, Green = 0x00C000, Yellow = 0x00FFFF, Orange = 0x0080FF,
                 Red = 0x0000FF;

// Pressure in metres: red where the supply is short, blue where it is ample.
// Velocity in m/s: blue where water stands, red where it rushes.
const TResultTheme kWater{
    QStringLiteral("Давление и скорость"),
    {{"Junction", "ResPress", "-5", {{0, Red}, {10, Orange}, {20, Yellow}, {30, Green}, {45, Cyan}, {60, Blue}}},
     {"Pipe", "ResSpeed", "-3", {{0, Blue}, {0.3, Cyan}, {0.6, Green}, {1, Yellow}, {1.5, Orange}, {2, Red}}}}};
// Depth of water in a manhole in metres; fill of a conduit as a fraction.
const TResultTheme kSewage{
    QStringLiteral("Глубина и наполнение"),
    {{"Junction", "ResDepth", "-5", {{0, Blue}, {0.1, Cyan}, {0.25, Green}, {0.5, Yellow}, {1, Orange}, {2, Red}}},
     {"Pipe", "ResCapacity", "-3", {{0, Blue}, {0.25, Cyan}, {0.5, Green}, {0.75, Yellow}, {0.9, Orange}, {1, Red}}}}};
// Supply temperature in °C; heat loss of a pipe in W/m.
const TResultTheme kHeat{
    QStringLiteral("Температура и теплопотери"),
    {{"Junction", "ResTemp", "-5", {{40, Blue}, {60, Cyan}, {70, Green}, {90, Yellow}, {110, Orange}, {130, Red}}},
     {"Reservoir", "ResTemp", "-5", {{40, Blue}, {60, Cyan}, {70, Green}, {90, Yellow}, {110, Orange}, {130, Red}}},
     {"Pipe", "ResHeatLoss", "-3", {{0, Blue}, {20, Cyan}, {40, Green}, {60, Yellow}, {100, Orange}, {150, Red}}}}};

const QString CrLf = QStringLiteral("\r\n");

} // namespace

const TResultTheme *ResultThemeOf(const QString &ModelType) {
  if (ModelType == QLatin1String("Water"))
    return &kWater;
  if (ModelType == QLatin1String("Sewage"))
    return &kSewage;
  if (ModelType == QLatin1String("Heat"))
    return &kHeat;
  return nullptr;
}

QStringList ResultThemeLines(const TResultThemeLayer &Layer) {
  TGradient scale;
  for (const TResultThemeStop &s : Layer.Stops)
    scale.Add(s.Value, TBGR24::Create(s.Color));
  return {QStringLiteral("Visible=-1"), QStringLiteral("ColorField=") + QLatin1String(Layer.Column),
          QStringLiteral("Gradient=") + QString::fromLatin1(scale.ExportHex()),
          QStringLiteral("PenWidth=") + QLatin1String(Layer.PenWidth), QStringLiteral("ScaleUnits=SI")};
}

void ResultThemeCells(const TResultTheme &Theme, QString &LayerNames, QString &SettingsText) {
  QStringList names, settings;
  for (const TResultThemeLayer &l : Theme.Layers) {
    names << Full("Model", l.Layer);
    settings << ResultThemeLines(l).join(GroupSep) + GroupSep;
  }
  LayerNames = names.join(CrLf) + CrLf;
  SettingsText = settings.join(CrLf) + CrLf;
}

bool AddResultTheme(TAlphaRender &Model) {
  const TResultTheme *theme = ResultThemeOf(Model.ModelType);
  VGLayer *themes = Model.GetLayer(Full("Settings", "LayerSettings"));
  if (!theme || !themes)
    return false;
  TMemTable *sem = themes->Sem();
  const int nameCol = ColOf(sem, "Name"), layersCol = ColOf(sem, "LayerName"), textCol = ColOf(sem, "SettingsText");
  qint64 id = 0;
  if (nameCol <= 0 || layersCol <= 0 || textCol <= 0 || sem->Find(nameCol, theme->Name, id))
    return false;
  // Row 0 is the theme kept with the project; an empty table gets it first,
  // so that the result theme is listed and never taken for that one.
  if (sem->Count() == 0) {
    sem->Add(0);
    sem->Put(nameCol, 0, QStringLiteral("Проект"), 0);
  }
  QString names, text;
  ResultThemeCells(*theme, names, text);
  id = std::max<qint64>(sem->NextID(), 1);
  sem->Add(id);
  sem->Put(nameCol, id, theme->Name, 0);
  sem->Put(layersCol, id, names, 0);
  sem->Put(textCol, id, text, 0);
  return true;
}
