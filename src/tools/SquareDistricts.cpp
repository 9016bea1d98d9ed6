/*
 * Covers the extent of the junctions with equal squares and stores each as a new district. The
 * steps run in a fixed order: consent, deletion of the old districts, the parameter dialog, the
 * checks on size and count, and only then the grid. Because deletion comes before the dialog,
 * cancelling it or giving a refused size leaves the layer already emptied, and getting the old
 * districts back is a matter of undo.
 */
#include "tools/SquareDistricts.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/LayerName.h"
#include "map/MapModel.h"
#include "tools/ParamDialog.h"
#include "tools/WalkProgress.h"

#include <cmath>

void BuildSquareDistricts(TAlphaRender &Render) {
  VGLayer *districts = Render.GetLayer(Inp::Full("Model", "District"));
  VGLayer *junctions = Render.GetLayer(Inp::Full("Model", "Junction"));
  if (!districts || !junctions)
    return;
  if (Prompt().Ask(QStringLiteral("Очистить слой районов?"), TButtons::YesNo) != TAnswer::Yes)
    return;
  // Deleted one by one, so that one undo gives the old districts back.
  while (districts->Sem()->Count() > 0) {
    // Taking the last row each time means no index has to be kept while the table shrinks.
    const qint64 id = districts->Sem()->GetKey(districts->Sem()->Count() - 1);
    QString refused;
    if (districts->HaveGeom())
      refused = districts->DelGeom(id);
    else
      districts->Sem()->DelRow(id, -1, -1, true);
    // A row that survived its deletion would be picked again on the next pass, so without this
    // throw the loop would never end.
    if (districts->Sem()->IndexOf(id) >= 0)
      throw ERvError(QStringLiteral("Район ") + QString::number(id) + QStringLiteral(" не удален: ") + refused);
  }
  TParamRequest request;
  request.Caption = QStringLiteral("Параметры");
  request.Struct.Add(QStringLiteral("Name\tCaption\tType"));
  request.Struct.Add(QStringLiteral("StartX\tНачало X\tF"));
  request.Struct.Add(QStringLiteral("StartY\tНачало Y\tF"));
  request.Struct.Add(QStringLiteral("Size\tРазмер в метрах\tN"));
  TStringList values;
  if (!AskParams(request, values))
    return;
  const double startX = StrToFloat(values.Values(QStringLiteral("StartX")));
  const double startY = StrToFloat(values.Values(QStringLiteral("StartY")));
  const double size = StrToFloat(values.Values(QStringLiteral("Size")));
  // Written as a negated comparison so that NaN is refused too; the size is a divisor and the loop
  // step below.
  if (!(size > 0) || !std::isfinite(size))
    throw ERvError(QStringLiteral("Размер района должен быть больше нуля"));
  const TFExtent e = junctions->Extent();
  if (e.IsEmpty())
    return;
  // The grid's size is known before a square is made: a mistyped size over a
  // city would otherwise make billions of districts in one step.
  const double count = std::ceil((e.MaxX + size - e.MinX) / size) * std::ceil((e.MaxY + size - e.MinY) / size);
  // A double beyond the qint64 range cannot be converted validly, so huge counts get a fixed text
  // instead.
  const QString countText = count < 1e18 ? QString::number(qint64(count)) : QStringLiteral("больше 10^18");
  if (!(count <= kMaxSquareDistricts))
    throw ERvError(QStringLiteral("Слишком много районов: ") + countText +
                   QStringLiteral(". Столько не поместится в памяти; увеличьте размер района."));
  if (count > kAskSquareDistricts &&
      Prompt().Ask(QStringLiteral("Будет создано районов: ") + countText + QStringLiteral(". Продолжить?"),
                   TButtons::YesCancel) != TAnswer::Yes)
    return;
  const int nameCol = districts->Sem()->ColID(QStringLiteral("Name"));
  // The grid line at or below the extent's minimum, counted from the start point: with startX 0,
  // size 100 and MinX 250 it is floor(2.5) * 100 = 200.
  const double x0 = FloorToInt64((e.MinX - startX) / size) * size + startX;
  const double y0 = FloorToInt64((e.MinY - startY) / size) * size + startY;
  THideProgress hide;
  TWalkProgress walk;
  const double rows = std::ceil((e.MaxY + size - e.MinY) / size);
  for (qint64 j = 0; e.MinY + double(j) * size < e.MaxY + size; ++j) {
    if (walk.Percent(j, qint64(rows), QStringLiteral("Районы")))
      return;
    // The extra size in the bound makes up for x0 lying up to one square left of MinX. With MinX
    // 250, MaxX 900 and size 100, i runs from 0 to 7 and the squares span 200 to 1000; without it
    // they would end at 900 and could fall short for other values.
    for (qint64 i = 0; e.MinX + double(i) * size < e.MaxX + size; ++i) {
      const double x = x0 + double(i) * size, y = y0 + double(j) * size;
      const TFPoint ring[4] = {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}};
      const qint64 id = districts->NewGeom(TGeometry(5, nullptr, 0, ring, 4));
      // The name numbers columns and rows from 0 at the corner of this grid, not from the start
      // point.
      if (nameCol > 0)
        districts->Sem()->Put(nameCol, id,
                              QLatin1Char('X') + QString::number(i) + QStringLiteral(" Y") + QString::number(j), 0);
    }
  }
  districts->NeedToRepaint = true;
}
