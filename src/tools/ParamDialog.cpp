/*
 * Keeps a single dialog function in a static that starts empty, and sends asks through it; the row
 * helpers build its tab-separated text.
 */
#include "tools/ParamDialog.h"

TParamDialogFn &ParamDialog() {
  static TParamDialogFn dialog;
  return dialog;
}

bool AskParams(const TParamRequest &Request, TStringList &Result) {
  const TParamDialogFn &dialog = ParamDialog();
  // An empty function ends the test here: calling it would throw, and Result stays as it was.
  return dialog && dialog(Request, Result);
}

TParamRequest ParamRequest(const QString &Caption, const QStringList &Rows) {
  TParamRequest r;
  r.Caption = Caption;
  r.Struct.Add(QStringLiteral("Name\tCaption\tType\tReq\tList"));
  for (const QString &row : Rows)
    r.Struct.Add(row);
  return r;
}

QString ParamRow(const QString &Name, const QString &Caption, const char *Type, const char *Req, const QString &List) {
  return Name + QLatin1Char('\t') + Caption + QLatin1Char('\t') + QLatin1String(Type) + QLatin1Char('\t') +
         QLatin1String(Req) + QLatin1Char('\t') + List;
}
