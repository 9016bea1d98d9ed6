#pragma once
// The unit each value of a model's tables is given in, so that the property
// tree, the attribute table and the charts can say it beside the caption
// ("Отметка, фут"). The units are the model's own: those its engine reads and
// reports for the model's flow units (feet, inches, psi with the US ones;
// metres, millimetres with the SI ones), the chosen head-loss formula, the
// quality kind and, for heat, the power unit. Nothing is converted and no
// stored value or caption changes: the unit is only shown.

#include "app/ActionList.h"
#include "app/FlowUnits.h"

#include <QString>

class TAlphaRender;
class VGLayer;

struct TModelUnits {
  TModelKind Kind = TModelKind::Water;
  TFlowUnits Flow;
  QString Headloss; // "H-W", "D-W" or "C-M"; empty when not chosen
  QString Quality;  // "Chemical", "Age" or "Trace"; empty when not chosen
  QString Power;    // heat loads and heat: the caption of the model's power unit
};

// The units of the open model: its kind (ModelType) and its options.
TModelUnits ModelUnits(TAlphaRender &Model);

// The unit of column Col of the model layer Layer (its short name: "Junction",
// "Pipe", ...): empty for a value without one, a column not known here, or a
// column whose unit changes from row to row (a valve's setting).
QString ColumnUnit(const TModelUnits &Units, const QString &Layer, const QString &Col);

// Caption followed by ", " and Unit. The caption stays as it is when Unit is
// empty or the caption already says its unit (it ends in Unit, or names one
// after a comma, as in "Полупериод остывания, ч").
QString CaptionWithUnit(const QString &Caption, const QString &Unit);

// The unit of column Col (a column number of Layer's table) for the object
// ID of the open model; ID -1 asks for the column as a whole. Per object, a
// valve's setting takes the unit of its type, and a device's or a
// calibration point's values the unit of the field it refers to. Empty for a
// layer outside the model group.
QString LayerColumnUnit(TAlphaRender &Model, const VGLayer *Layer, int Col, qint64 ID = -1);
// The caption of that column with its unit.
QString LayerColumnCaption(TAlphaRender &Model, const VGLayer *Layer, int Col, qint64 ID = -1);
