/*
 * Finds the ids of four link states by layer and row name and hands them to the main window's
 * context. The single getters each look up one name, while Fill takes all four from one
 * TLinkStates.
 */
#include "app/StatusCodes.h"

#include "app/MainContext.h"
#include "map/LinkStates.h"

QString TStatusCodes::GetCodeOpenPipeValve(TAlphaRender &Model) { return TLinkStates::Code(Model, "WrValve", "Open"); }
QString TStatusCodes::GetCodeClosedPipeValve(TAlphaRender &Model) {
  return TLinkStates::Code(Model, "WrValve", "Close");
}
QString TStatusCodes::GetCodeLinkClosed(TAlphaRender &Model) { return TLinkStates::Code(Model, "Status", "Closed"); }
QString TStatusCodes::GetCodePipeCV(TAlphaRender &Model) { return TLinkStates::Code(Model, "Status", "CV"); }

void TStatusCodes::Fill(TAlphaRender &Model, TMainContext &Context) {
  // The context keeps copies, so Fill has to run again once another model is loaded.
  const TLinkStates s = TLinkStates::Of(Model);
  Context.Code_OpenPipeValve = s.OpenPipeValve;
  Context.Code_ClosedPipeValve = s.ClosedPipeValve;
  Context.Code_LinkClosed = s.LinkClosed;
  Context.Code_PipeCV = s.PipeCV;
}
