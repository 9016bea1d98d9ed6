#include "tools/ParamDialog.h"

TParamDialogFn &ParamDialog() {
  static TParamDialogFn dialog;
  return dialog;
}

bool AskParams(const TParamRequest &Request, TStringList &Result) {
  const TParamDialogFn &dialog = ParamDialog();
  return dialog && dialog(Request, Result);
}
