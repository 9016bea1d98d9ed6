#pragma once
// The parameter dialog through which the network tools and the commands that
// run them ask for a set of typed values. The structure is the table text of
// the property dialog (core/PropertyTable.h): a TAB-separated first line
// naming the columns (Name, Caption, Type, Level, List, ...), then one line
// per row. The user interface installs the real dialog (TfmPropertyEditor);
// tests install a scripted answer. While none is installed every ask is
// cancelled, so a tool never runs on parameters nobody chose.
//
// User-interface thread only.

#include "core/StringList.h"

#include <QString>

#include <functional>

// What a list callback may read of the dialog while it is open.
class TParamValues {
public:
  virtual ~TParamValues() = default;
  // The value of the row named Name (for a list row the chosen name); empty
  // when there is no such row.
  virtual QString GetValue(const QString &Name) const = 0;
  // The name of the row at table position Row.
  virtual QString KeyName(int Row) const = 0;
};

// The choices (name=caption lines, separated by line breaks) of the row at
// table position Row, asked when the row's list opens, so that a choice made
// in one row can change what another row offers.
using TParamListCallback = std::function<QString(int Row, const TParamValues &Dialog)>;

struct TParamRequest {
  QString Caption;             // the dialog's caption
  TStringList Struct;          // the structure text, a line per list item
  TStringList Presets;         // name=value lines shown before the user edits
  TParamListCallback Callback; // may be empty
};

// Shows the dialog; on OK fills Result with one name=value line per row and
// answers true, on Cancel answers false and leaves Result alone.
using TParamDialogFn = std::function<bool(const TParamRequest &Request, TStringList &Result)>;

// The installed dialog (empty: every ask is cancelled).
TParamDialogFn &ParamDialog();

// Asks through the installed dialog.
bool AskParams(const TParamRequest &Request, TStringList &Result);

// A dialog of the given rows under the usual "Name\tCaption\tType\tReq\tList"
// head.
TParamRequest ParamRequest(const QString &Caption, const QStringList &Rows);
// One row of such a dialog.
QString ParamRow(const QString &Name, const QString &Caption, const char *Type, const char *Req, const QString &List);
