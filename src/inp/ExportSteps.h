#pragma once
// Steps every engine-text export shares: word columns and rows of section
// tables, and the check that keeps a model value from changing the rows an
// engine reads.

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <vector>

class TMemTable;
class VGLayer;

namespace Inp {

// The number of word column N of a section table, made when missing.
int Col(TMemTable *T, int N);
// Prefix followed by the decimal digits of ID, as QString::number writes them.
QString IdText(QStringView Prefix, qint64 ID);
// Adds a row and answers its id.
qint64 AddRow(TMemTable *T);
// A value for the text; ";", a double quote, "[" and TAB are refused, naming
// the layer, the object and the column.
QString Checked(const QString &Value, const VGLayer *Layer, qint64 ID, const QString &Column);
// The text holds none of the characters Checked refuses.
bool Clean(QStringView Value);

// Cells of the rows an export adds to section tables, written a column at a
// time instead of cell by cell. Put takes the cells of each table's last row
// and Flush writes what is held; until then a held cell is not in its table,
// so whatever reads a table or writes its cells otherwise comes after Flush.
// Rows are held in batches, so the texts held stay few.
class TRowCells {
public:
  // Empty texts are not held: the cell stays empty.
  void Put(TMemTable *T, qint64 Row, int Col, const QString &Text);
  void Flush();

private:
  struct TColumn {
    int Col = 0;
    std::vector<QString> Texts; // rows From, From + 1, ...
  };
  struct TTable {
    TMemTable *T = nullptr;
    int From = 0;
    int Rows = 0;
    std::vector<TColumn> Cols;
  };
  void Flush(TTable &Table);
  std::vector<TTable> FTables;
  size_t FLast = 0; // the table of the last Put
};

} // namespace Inp
