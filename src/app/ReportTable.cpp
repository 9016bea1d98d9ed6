/*
 * Loads a report's table text into an attribute table and answers questions about it by displayed
 * row and shown column. A displayed row becomes a table position through the sort index, and that
 * position becomes the entry id the cell getters take; grid columns count from 0, table columns
 * from 1. Init comes first: the cell, sort and chart calls go through the table it creates.
 */
#include "app/ReportTable.h"

#include "core/Errors.h"
#include "core/Numbers.h"

#include <cmath>

namespace {

const QChar ItemSep(0x1A);

// A header cell's lines after the first that are a single letter are the
// column's type.
QString TypedHeader(const QString &Header) {
  QStringList cells = Header.split(QLatin1Char('\t'));
  for (QString &cell : cells) {
    QStringList lines = cell.split(ItemSep);
    // Starts at 1 so that a column named by one letter keeps its name: the lines "X", "N" become
    // "X", "Type=N".
    for (int i = 1; i < lines.size(); ++i)
      if (lines[i].size() == 1 && lines[i][0].isLetter())
        lines[i] = QStringLiteral("Type=") + lines[i];
    cell = lines.join(ItemSep);
  }
  return cells.join(QLatin1Char('\t'));
}

// A number as the program reads numeric text: a comma is a decimal point,
// "NAN" is none.
bool ReadNumber(const QString &S, double &V) {
  QString t = S.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  return !t.isEmpty() && TryStrToFloat(t, V) && !std::isnan(V);
}

} // namespace

void TTabTable::Init(const TStringList &Table) {
  try {
    FSem = std::make_unique<TMemTable>(nullptr, false);
    TStringList text = Table;
    if (text.Count() > 0)
      text.Put(0, TypedHeader(text[0]));
    FSem->LoadFromList(text, 0, 0);
  } catch (const std::exception &e) {
    RV_ASSERT_FAIL(QString::fromUtf8(e.what()));
  }
  // One direction flag per shown column, all false, so the first click on a heading sorts
  // ascending.
  FShown = FSem->ColCnt(true);
  FColRev.assign(size_t(FShown), false);
}

QString TTabTable::Heading(int GridCol) const { return FSem->ColCapt(GridCol + 1); }

int TTabTable::RowPosition(int Row) const { return FSem->Index.Count() > Row ? int(FSem->Index.GetKey(Row)) : Row; }

QString TTabTable::Cell(int Row, int GridCol) const {
  return FSem->Get(GridCol + 1, FSem->GetKey(RowPosition(Row)), -1);
}

void TTabTable::SortBy(int GridCol) {
  // Built before a flag changes, so an exception here leaves the directions as they were.
  FSem->CreateIndex(GridCol + 1, FColRev.at(size_t(GridCol)));
  const bool next = !FColRev[size_t(GridCol)];
  // Clearing the others makes a heading start ascending again after a click elsewhere: clicks A,
  // A, B, A sort up, down, up, up.
  FColRev.assign(FColRev.size(), false);
  FColRev[size_t(GridCol)] = next;
}

QString TTabTable::AsText() const {
  TStringList list;
  FSem->SaveToList(list);
  QString s;
  for (int i = 0; i < list.Count(); ++i)
    s += list[i] + QStringLiteral("\r\n");
  return s;
}

bool TTabTable::RowReference(int Row, qint64 &LayerKey, qint64 &ID) const {
  LayerKey = 0;
  ID = 0;
  int col = 0;
  for (int c = 1; c <= FSem->ColCnt(false) && col == 0; ++c)
    if (FSem->ColName(c).compare(QStringLiteral("$RefObj"), Qt::CaseInsensitive) == 0)
      col = c;
  if (col <= 0 || Row < 0 || Row >= RowCount())
    return false;
  const QString ref = FSem->Get(col, FSem->GetKey(RowPosition(Row)), -1);
  // Sixteen hex digits of layer key, then sixteen of id. A zero id passes, a zero layer key does
  // not.
  return ref.size() == 32 && TryHexToInt64(ref.left(16).trimmed(), LayerKey) &&
         TryHexToInt64(ref.mid(16).trimmed(), ID) && LayerKey != 0;
}

bool TTabTable::ChartTable(int GridCol, bool NoZero, TStringList &Chart, QString &Caption,
                           TStringList &Options) const {
  const int col = GridCol + 1;
  Chart.Clear();
  Options.Clear();
  Chart.Add(QStringLiteral("Name=Название\tValue=Значение"));
  Options.Add(QStringLiteral("Type Value=TBarSeries"));
  for (int r = 0; r < RowCount(); ++r) {
    const qint64 id = FSem->GetKey(RowPosition(r));
    const QString value = FSem->Get(col, id, -1);
    double v = 0;
    const bool number = ReadNumber(value, v);
    if (NoZero && (!number || v == 0))
      continue;
    // Chart then holds the rows before this one and Caption is untouched, so neither is usable
    // after false.
    if (!number)
      return false;
    Chart.Add(FSem->Get(1, id, -1) + QLatin1Char('\t') + value);
  }
  Caption = QStringLiteral("График ") + FSem->ColCapt(col);
  return true;
}
