#pragma once
// The flow units of a water or heat model (the engine's "Units" option, kept
// in the model's options as a row of Settings:VolUnit) and the length units
// that go with them: feet and inches with the US units (CFS, GPM, MGD, IMGD,
// AFD), metres and millimetres with the SI ones (LPS, LPM, MLD, CMH, CMD, and
// the sewage engine's CMS).
// The engine hands back flows in those units and heads in those lengths; the
// values the program works out from them go through here.

#include <QString>

class TAlphaRender;

struct TFlowUnits {
  QString Name = QStringLiteral("CMH");
  QString Text = QStringLiteral("м3/ч"); // as the user reads it beside a value
  bool US = false;
  double CubicMetresPerSecond = 1.0 / 3600; // one flow unit, m3/s

  // A pipe diameter in the model's units (in or mm), in metres.
  double DiameterMetres(double Diameter) const { return Diameter * (US ? 0.0254 : 0.001); }
  // A velocity in m/s in the model's own units (ft/s or m/s).
  double OwnVelocity(double MetresPerSecond) const { return US ? MetresPerSecond / 0.3048 : MetresPerSecond; }
  // A pressure from the head above the ground (ft or m), as the engine
  // reports it for these units: psi with the US ones, metres of water else.
  double OwnPressure(double HeadAboveGround) const { return US ? HeadAboveGround * kPsiPerFoot : HeadAboveGround; }
  static constexpr double kPsiPerFoot = 0.4333;
  // A flow in the model's units, in cubic metres per hour.
  double CubicMetresPerHour(double Flow) const { return Flow * CubicMetresPerSecond * 3600; }
};

// The units of an engine's unit word (any letter case); a word it does not
// know gives the program's own CMH.
TFlowUnits FlowUnitsOf(const QString &Name);
// The units of the model's options: the first row of Model:Option, its
// column VolUnit naming a row of Settings:VolUnit whose Name is the word.
// A model without them counts in CMH.
TFlowUnits ModelFlowUnits(TAlphaRender &Model);
// The text of column Field of the row of Settings:<Settings> that the model's
// option Option (first row of Model:Option) names by its id; empty when the
// model has no such option or row.
QString OptionChoice(TAlphaRender &Model, const char *Option, const char *Settings, const char *Field);
