#pragma once
// Steps every engine-text export shares: word columns and rows of section
// tables, and the check that keeps a model value from changing the rows an
// engine reads.

#include <QString>
#include <QStringView>
#include <QtGlobal>

class TMemTable;
class VGLayer;

namespace Inp {

// The number of word column N of a section table, made when missing.
int Col(TMemTable *T, int N);
// Prefix followed by the decimal digits of ID, as QString::number writes them.
QString IdText(QStringView Prefix, qint64 ID);
// Adds a row and answers its id.
qint64 AddRow(TMemTable *T);
// Put of a cell of the row just added, the plain way when the table allows.
void PutCell(TMemTable *T, qint64 Row, int Col, const QString &Text);
// A value for the text; ";", a double quote, "[" and TAB are refused, naming
// the layer, the object and the column.
QString Checked(const QString &Value, const VGLayer *Layer, qint64 ID, const QString &Column);
// The text holds none of the characters Checked refuses.
bool Clean(QStringView Value);

} // namespace Inp
