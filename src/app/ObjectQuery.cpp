/*
 * Lists the layers a query can run on, then tests one column of a layer row by row and updates the
 * selection mask as it goes. The mode decides which rows are touched: matches, non-matches or
 * both. The result pairs the match count with the selection size afterwards, which the last
 * function turns into a status text.
 */
#include "app/ObjectQuery.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

namespace {

template <class T> bool Compare(const T &A, const T &B, TQuerySign Sign) {
  switch (Sign) {
  case TQuerySign::Greater:
    return A > B;
  case TQuerySign::GreaterEq:
    return A >= B;
  case TQuerySign::Equal:
    return A == B;
  case TQuerySign::LessEq:
    return A <= B;
  case TQuerySign::Less:
    return A < B;
  }
  return false;
}

double ReadNumber(const QString &S, const char *What) {
  double v = 0;
  if (!TryStrToFloat(S, v))
    throw ERvError(QString::fromUtf8(What) + QStringLiteral(" не является числом: \"") + S + QLatin1Char('"'));
  return v;
}

} // namespace

QList<VGLayer *> QueryLayers(TAlphaRender &Render) {
  QList<VGLayer *> list;
  const QString overlay = QStringLiteral("Overlay") + QChar(0x08);
  for (int i = 0; i < Render.LayerCount(); ++i) {
    auto *l = dynamic_cast<VGLayer *>(Render.Record(i).Layer);
    if (l && l->HaveGeom() && !l->Name.startsWith(overlay, Qt::CaseInsensitive))
      list.append(l);
  }
  return list;
}

TQueryResult RunQuery(VGLayer &L, int Col, TQuerySign Sign, const QString &Value, TQueryMode Mode) {
  TMemTable *t = L.Sem();
  const bool text = t->GetType(Col) == QLatin1String("C");
  // With an empty value on a numeric column no line is compared, so only "=" can match, and only
  // empty cells.
  const bool hasNumber = !text && !Value.isEmpty();
  const double v = hasNumber ? ReadNumber(Value, "Значение запроса") : 0;
  TQueryResult r;
  for (int row = 0; row < t->Count(); ++row) {
    const qint64 id = t->GetKey(row);
    const QString s = t->Get(Col, id, -1);
    // Whole-cell equality comes first, so a cell equal to the typed text matches without being
    // parsed as a number.
    bool match = Sign == TQuerySign::Equal && s == Value;
    // A stored cell ends every line with a line break: that break starts no
    // further, empty line (which would pass "=" with an empty value and "<").
    if (!match)
      TextLines::EachLine(s, [&](QStringView Line) {
        if (text)
          match = Compare(Line, QStringView(Value), Sign);
        else if (hasNumber && !Line.isEmpty())
          match = Compare(ReadNumber(Line.toString(), "Значение ячейки"), v, Sign);
        return !match;
      });
    if (match) {
      ++r.Found;
      // When narrowing, a match keeps its state instead of being selected: five matches of which
      // two were selected before give Found 5 and Selected 2.
      if (Mode != TQueryMode::SelectAnd)
        t->SetMask(id, TTag::kMaskSelected);
    } else if (Mode != TQueryMode::SelectOr) {
      t->RemMask(id, TTag::kMaskSelected);
    }
  }
  L.NeedToRepaint = true;
  r.Selected = t->SelCount();
  return r;
}

QString QueryResultText(const TQueryResult &R) {
  return QStringLiteral("Найдено: ") + QString::number(R.Found) + QStringLiteral(", выделено: ") +
         QString::number(R.Selected);
}
