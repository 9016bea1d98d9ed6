#pragma once
// TLinkStates: the link states a model stores, by their codes.
//
// A link's Status and a pipe's end valves (SValve, FValve) hold ids of rows of
// two lookup layers, not fixed numbers: Settings:Status (a link's state, the
// rows named "Closed" and "CV") and Settings:WrValve (the shut-off valve at a
// pipe's end, the rows named "Open" and "Close"). Each code is the decimal id
// of the first row, in table order, whose whole Name is the state's name, case
// ignored; it is empty when the layer, its Name column or the row is missing.
// An empty code stands for a state the model lacks and matches no cell, not
// even an empty one. Every tool that walks the network reads link states
// through these codes. User-interface thread only.

#include <QString>
#include <QStringView>

class TAlphaRender;

struct TLinkStates {
  QString OpenPipeValve;   // Settings:WrValve "Open"
  QString ClosedPipeValve; // Settings:WrValve "Close"
  QString LinkClosed;      // Settings:Status "Closed"
  QString PipeCV;          // Settings:Status "CV"

  // The four codes of the model as it stands.
  static TLinkStates Of(TAlphaRender &Model);
  // The code of the row named Row in the layer Settings:<Layer>.
  static QString Code(TAlphaRender &Model, const char *Layer, const char *Row);

  static bool Is(QStringView Cell, const QString &Code) { return !Code.isEmpty() && Cell == Code; }
  // A link whose Status is the closed state carries no water.
  bool Closed(QStringView Status) const { return Is(Status, LinkClosed); }
  // A pipe whose Status is the check-valve state carries water from its start to its end only.
  bool CheckValve(QStringView Status) const { return Is(Status, PipeCV); }
  // A pipe whose SValve or FValve is the shut state carries no water.
  bool ValveShut(QStringView Valve) const { return Is(Valve, ClosedPipeValve); }
  bool ValveOpen(QStringView Valve) const { return Is(Valve, OpenPipeValve); }
};
