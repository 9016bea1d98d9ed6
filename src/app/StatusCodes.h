#pragma once
// TStatusCodes: the ids of the link states the main window's own logic needs.
// The state columns of links hold ids of rows of two lookup layers: the
// shut-off valves of a pipe's ends (Settings:WrValve, columns SValve and
// FValve) and the states of links (Settings:Status, column Status). The ids
// are looked up once per loaded model, by the rows' names.

#include <QString>

class TAlphaRender;
struct TMainContext;

class TStatusCodes {
public:
  // Each answers the decimal id of the first row (in table order) whose whole
  // Name equals the state's name, case ignored; empty when the layer, its
  // Name column or the row is missing.
  static QString GetCodeOpenPipeValve(TAlphaRender &Model);   // WrValve "Open"
  static QString GetCodeClosedPipeValve(TAlphaRender &Model); // WrValve "Close"
  static QString GetCodeLinkClosed(TAlphaRender &Model);      // Status "Closed"
  static QString GetCodePipeCV(TAlphaRender &Model);          // Status "CV"

  // All four of Model into the window's fields Code_OpenPipeValve,
  // Code_ClosedPipeValve, Code_LinkClosed and Code_PipeCV.
  static void Fill(TAlphaRender &Model, TMainContext &Context);
};
