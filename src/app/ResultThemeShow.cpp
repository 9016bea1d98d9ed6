#include "app/ResultThemeShow.h"

#include "app/FlowUnits.h"
#include "app/LayerLegends.h"
#include "core/AttributeTable.h"
#include "core/Gradient.h"
#include "core/StringList.h"
#include "geo/LegendLayer.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/ResultThemes.h"

#include <algorithm>
#include <cmath>

namespace {

const QChar Sep(0x08);

// Metres of water to psi, metres to feet.
constexpr double kPsiPerMetre = TFlowUnits::kPsiPerFoot / 0.3048;
constexpr double kFeetPerMetre = 1 / 0.3048;

// Legends shown after a run are set in a smaller type than the default, so
// that two of them leave most of the map free, and start right of the map's
// zoom buttons.
constexpr int kLegendFontSize = 9;
constexpr int kLegendLeft = 30;
constexpr int kLegendGap = 8;

// The height a colour legend of N stops takes on the map.
int LegendHeight(int N) { return (N + 2) * kLegendFontSize * 2 + 2; }

// A converted stop kept to two significant digits: 28 psi, not 28.43.
double Rounded(double V) {
  if (V == 0 || !std::isfinite(V))
    return V;
  const double unit = std::pow(10.0, std::floor(std::log10(std::abs(V))) - 1);
  return std::round(V / unit) * unit;
}

} // namespace

void ScaleToModelUnits(TStringList &Lines, const TFlowUnits &Units) {
  if (!Units.US || Lines.Values(QStringLiteral("ScaleUnits")) != QLatin1String("SI"))
    return;
  const QString column = Lines.Values(QStringLiteral("ColorField"));
  double factor = 1;
  if (column == QLatin1String("ResPress"))
    factor = kPsiPerMetre;
  else if (column == QLatin1String("ResSpeed"))
    factor = kFeetPerMetre;
  else
    return;
  TGradient metric, own;
  metric.ImportHex(Lines.Values(QStringLiteral("Gradient")).toLatin1());
  own.SetDiscrete(metric.Discrete() * factor);
  own.SetAbsValues(metric.AbsValues());
  double value = 0;
  TBGR24 color;
  for (int i = 0; metric.GetTable(i, value, color); ++i)
    own.Add(Rounded(value * factor), color);
  Lines.SetValue(QStringLiteral("Gradient"), QString::fromLatin1(own.ExportHex()));
  Lines.SetValue(QStringLiteral("ScaleUnits"), Units.Name);
}

QList<VGLayer *> ShowResultTheme(TAlphaRender &Model) {
  QList<VGLayer *> coloured;
  const TResultTheme *theme = ResultThemeOf(Model.ModelType);
  VGLayer *themes = Model.GetLayer(QStringLiteral("Settings") + Sep + QStringLiteral("LayerSettings"));
  if (!theme || !themes)
    return coloured;
  TMemTable *sem = themes->Sem();
  const int nameCol = sem->ColID(QStringLiteral("Name")), layersCol = sem->ColID(QStringLiteral("LayerName")),
            textCol = sem->ColID(QStringLiteral("SettingsText"));
  sem->LastErr.clear();
  qint64 id = 0;
  if (nameCol <= 0 || layersCol <= 0 || textCol <= 0 || !sem->Find(nameCol, theme->Name, id))
    return coloured;
  TStringList names, settings;
  names.SetText(sem->Get(layersCol, id, -1));
  settings.SetText(sem->Get(textCol, id, -1));
  const TFlowUnits units = ModelFlowUnits(Model);
  int legendTop = 0;
  QStringList rules;
  for (int i = 0; i < names.Count() && i < settings.Count(); ++i) {
    VGLayer *layer = Model.GetLayer(names[i]);
    // A layer the user colours keeps the colours the user gave it.
    if (!layer || !layer->ColorField.isEmpty() || dynamic_cast<TVGLegend *>(layer))
      continue;
    TStringList theirs, ours;
    ours.SetText(QString(settings[i]).replace(Sep, QStringLiteral("\r\n")));
    ScaleToModelUnits(ours, units);
    layer->ExportSettings(theirs);
    for (int k = 0; k < ours.Count(); ++k)
      theirs.SetValue(ours.Names(k), ours.ValueFromIndex(k));
    layer->ImportSettings(theirs);
    layer->NeedToRepaint = true;
    coloured.append(layer);
    // Layers coloured alike (consumers and sources) share one legend.
    const QString rule = layer->ColorField + QLatin1Char('=') + QString::fromLatin1(layer->Gradient.ExportHex());
    if (rules.contains(rule))
      continue;
    rules.append(rule);
    const TLegendsShown shown = ShowLayerLegends(Model, *layer);
    if (auto *legend = dynamic_cast<TVGLegend *>(shown.Color)) {
      // A new legend goes below those shown; one the user placed stays put.
      if (shown.Added > 0) {
        legend->FontSize = QString::number(kLegendFontSize);
        legend->Move(kLegendLeft - legend->GetRect().left(), legendTop - legend->GetRect().top());
      }
      legendTop = std::max(legendTop, legend->GetRect().top() + LegendHeight(layer->Gradient.TableSize()) + kLegendGap);
    }
  }
  return coloured;
}
