#pragma once
// The column chooser through which the tools ask for columns of a table. The
// user interface installs the real dialog (SelectFields); tests install a
// scripted answer. While none is installed nothing is chosen, as on Cancel.
//
// Params lines: "OnlyOne" (one column at most), "AllowChar" (text columns
// offered as well as numeric ones). User-interface thread only.

#include <QStringList>

#include <functional>

class TMemTable;

// The chosen columns as "name=caption" lines in column order; none on Cancel.
using TFieldChooserFn = std::function<QStringList(TMemTable &Table, const QStringList &Params)>;

// The installed chooser (empty: nothing is ever chosen).
TFieldChooserFn &FieldChooser();

// Asks through the installed chooser.
QStringList ChooseFields(TMemTable &Table, const QStringList &Params);
