/*
 * Splits the width table into two temporary columns, edits them in the modal grid and rebuilds the
 * table when the grid closes.
 */
#include "ui/geo/WidthSetup.h"

#include "core/StringList.h"
#include "core/WidthList.h"
#include "ui/geo/TableEditor.h"

void EditWidthList(TStringList &Strings) {
  TStringList Values;
  TStringList Widths;
  WidthListToColumns(Strings, Values, Widths);
  TEditSemForm::TColumn V;
  V.Data = &Values;
  V.DataType = QStringLiteral("F");
  V.Caption = QStringLiteral("Значение");
  TEditSemForm::TColumn W;
  W.Data = &Widths;
  W.DataType = QStringLiteral("N");
  W.Caption = QStringLiteral("Толщина");
  // Neither column has PrevData, so the answer would be true regardless and is ignored.
  EditTableColumns({V, W}, nullptr, nullptr);
  WidthListFromColumns(Strings, Values, Widths);
}
