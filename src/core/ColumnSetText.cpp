/*
 * Works on a grid held as parallel text columns: evens out their lengths, turns them into
 * tab-separated text and back, checks values, builds time masks and extracts chart points. The
 * functions keep no state, so they can be called in any order. Pasted text is the one input that
 * goes through an attribute table, whose column count decides whether the paste is taken. The
 * chart functions skip values that do not parse, while the cell check answers with a code that
 * another function turns into a message.
 */
#include "core/ColumnSetText.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"

#include <cmath>

// The greatest length has to be known before any list grows, hence two passes. Lists of 3 and 1
// lines both end with 3; an empty set answers 0.
int PadColumns(const std::vector<TStringList *> &Columns) {
  int M = 0;
  for (const TStringList *C : Columns)
    M = std::max(M, C->Count());
  for (TStringList *C : Columns)
    while (C->Count() < M)
      C->Add(QString());
  return M;
}

QString ColumnsText(const std::vector<const TStringList *> &Columns) {
  int M = 0;
  for (const TStringList *C : Columns)
    M = std::max(M, C->Count());
  QString Text;
  for (int r = 0; r < M; ++r) {
    QStringList Cells;
    for (const TStringList *C : Columns)
      Cells << (r < C->Count() ? C->Get(r) : QString());
    Text += Cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
  }
  return Text;
}

bool ReadPastedColumns(const QString &Text, int ColCount, std::vector<QStringList> &Out) {
  TStringList Lines;
  Lines.SetText(Text);
  Lines.Insert(0, QStringLiteral("Clipboard text"));
  TMemTable Table;
  Table.LoadFromList(Lines, 0, 0);
  const int Cols = Table.ColCnt(false);
  if (Cols != ColCount)
    return false;
  Out.assign(size_t(Cols), QStringList());
  // Table columns count from 1 and Out from 0. Rows are reached through their key, not their
  // position.
  for (int c = 1; c <= Cols; ++c)
    for (int r = 0; r < Table.RowCnt(c); ++r)
      Out[size_t(c - 1)] << Table.Get(c, Table.GetKey(r), -1);
  return true;
}

TCellCheck CheckCell(const QString &DataType, bool Required, bool HasLayer, const QString &Value) {
  if (Value.isEmpty())
    return Required ? TCellCheck::Refused : TCellCheck::Ok;
  // Only this check ignores letter case; EditMaskFor and IsNumType compare the type exactly as
  // given.
  const QString T = DataType.toUpper();
  double F = 0;
  qint32 N = 0;
  if (T == QLatin1String("F") && !TryStrToFloat(Value, F))
    return TCellCheck::NeedFloat;
  if (T == QLatin1String("N") && !HasLayer && !TryStrToInt(Value, N))
    return TCellCheck::NeedInt;
  return TCellCheck::Ok;
}

QString CheckMessage(TCellCheck Check) {
  switch (Check) {
  case TCellCheck::NeedFloat:
    return QStringLiteral("Требуется числовое значение");
  case TCellCheck::NeedInt:
    return QStringLiteral("Требуется целочисленное значение");
  default:
    return QString();
  }
}

QString EditMaskFor(const QString &DataType, bool UseSeconds) {
  if (DataType != QLatin1String("TIME"))
    return QString();
  return UseSeconds ? QStringLiteral("!90:00:00;1;_") : QStringLiteral("!90:00;1;_");
}

QString QtInputMask(const QString &EditMask) {
  if (EditMask.isEmpty())
    return QString();
  // "!90:00;1;_" splits into the mask, the flag and the blank character, and comes out as
  // "09:99;_".
  const QStringList Parts = EditMask.split(QLatin1Char(';'));
  QString Mask;
  for (QChar C : Parts[0]) {
    if (C == QLatin1Char('!'))
      continue;
    // Qt gives the two digits the opposite meaning: its "9" demands a digit and its "0" allows a
    // gap.
    if (C == QLatin1Char('9'))
      Mask += QLatin1Char('0');
    else if (C == QLatin1Char('0'))
      Mask += QLatin1Char('9');
    else if (C == QLatin1Char('/'))
      Mask += QLatin1Char('.'); // the date separator
    else
      Mask += C;
  }
  const QString Blank = Parts.size() > 2 ? Parts[2] : QStringLiteral("_");
  return Mask + QLatin1Char(';') + Blank;
}

namespace {
bool IsNumType(const QString &T) { return T == QLatin1String("F") || T == QLatin1String("N"); }
} // namespace

QList<QPointF> ColumnChartPoints(const std::vector<TChartColumn> &Columns) {
  QList<QPointF> Points;
  if (Columns.size() == 1 && IsNumType(Columns[0].DataType)) {
    const TStringList &D = *Columns[0].Data;
    double V = 0;
    // The x value is the row number, so a skipped row leaves a gap: "5", "x", "7" give (0, 5) and
    // (2, 7).
    for (int i = 0; i < D.Count(); ++i)
      if (TryStrToFloat(D[i], V))
        Points.append(QPointF(i, V));
  } else if (Columns.size() >= 2 && !Columns[1].HasLayer && IsNumType(Columns[0].DataType) &&
             IsNumType(Columns[1].DataType)) {
    const TStringList &X = *Columns[0].Data;
    const TStringList &Y = *Columns[1].Data;
    double VX = 0;
    double VY = 0;
    // Rows beyond the shorter column have no partner and are dropped.
    for (int i = 0; i < std::min(X.Count(), Y.Count()); ++i)
      if (TryStrToFloat(X[i], VX) && TryStrToFloat(Y[i], VY))
        Points.append(QPointF(VX, VY));
  }
  return Points;
}

QList<QPointF> ObjectDataPoints(const QString &Text) {
  TStringList Lines;
  Lines.SetText(Text);
  if (Lines.Count() == 1)
    Lines.Add(Lines[0]);
  QList<QPointF> Points;
  for (int i = 0; i < Lines.Count(); ++i) {
    double V = 0;
    // A text that parses to NaN is rejected separately, because parsing alone would let it through
    // as a point.
    if (!Lines[i].isEmpty() && TryStrToFloat(Lines[i], V) && !std::isnan(V))
      Points.append(QPointF(i, V));
  }
  return Points;
}
