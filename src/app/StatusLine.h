#pragma once
// The main window's status bar: five panels of set widths (the measured
// data's growing into spare room), what each says and the hint of the panel
// under the pointer.

#include <QString>

#include <array>

struct TStatusLine {
  static constexpr int PanelCount = 5;
  static constexpr std::array<int, PanelCount> Widths = {100, 25, 150, 300, 50};
  // The last panel's text is right-aligned.
  static constexpr int RightAligned = 4;

  // The panel under pointer position X (from the bar's left edge) of panels
  // W wide: the first whose right edge lies beyond X; past the last one, the
  // last one.
  static int PanelAt(int X, const std::array<int, PanelCount> &W = Widths);
  // The panels' widths in a bar Width wide whose measured-data text needs
  // DataNeed pixels and coordinate text CoordNeed: the measured data's panel
  // grows to its text (a device's name, a driver's message) as far as the
  // bar has room beyond the others' widths and the coordinates' need; the
  // last panel takes the rest.
  static std::array<int, PanelCount> LaidOut(int Width, int DataNeed, int CoordNeed);
  // The hint of Panel; panel 1 tells whether the results are up to date.
  static QString Hint(int Panel, bool CalcUpToDate);
  // Panel 0: "M=" and the scale text.
  static QString ScaleText(const QString &Scale);
  // Panel 4: "Lon: X; Lat: Y" for a projection in degrees (code div 256 is
  // 1), else "X: X; Y: Y"; with Decimals decimals (degrees at least 6), the
  // shortest general form with "." for a negative Decimals.
  static QString CoordText(qint32 Projection, double X, double Y, int Decimals = -1);
};
