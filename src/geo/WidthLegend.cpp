/*
 * Draws a width-table entry as a black sample to the left of its row, a dot for default shape type
 * 1 and a horizontal line otherwise, and passes the table to the width editor if one is set.
 */
#include "geo/WidthLegend.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/LargeCanvas.h"

void TVGDrawLegend::DrawSample(TLgCanvas &Canvas, const VGLayer &Source, int I, const QRect &Row) const {
  const QString Text = Source.FWidthSize.ValueFromIndex(I);
  double W = 0;
  if (!TryStrToFloat(Text, W))
    throw ERvError(QStringLiteral("Толщина \"%1\" в строке %2 таблицы толщин слоя \"%3\" не является числом")
                       .arg(Text)
                       .arg(I + 1)
                       .arg(Source.Caption));
  const qint32 Px = RoundToInt32(W);
  QPen Pen(Qt::black);
  // The sign is dropped, so -3 draws as 3. The smallest qint32 has no positive counterpart for
  // std::abs, so it becomes 0.
  Pen.setWidth(Px == std::numeric_limits<qint32>::min() ? 0 : std::abs(Px));
  Canvas.Pen() = Pen;
  Canvas.Brush() = QBrush(Qt::black);
  const QRect Sample(Row.left() - 23, Row.top(), 20, Row.height());
  const int MidY = Sample.top() + Sample.height() / 2;
  if (Source.DefaultShapeType == 1) {
    Canvas.FillCirc(Sample.left() + Sample.width() / 2, MidY);
  } else {
    Canvas.MoveTo(Sample.left(), MidY);
    Canvas.LineTo(Sample.left() + Sample.width(), MidY);
  }
  Canvas.Brush() = QBrush();
}

void TVGDrawLegend::EditRule(VGLayer &Source, int Col) {
  if (WidthListEditor())
    WidthListEditor()(Source.FWidthSize);
}
