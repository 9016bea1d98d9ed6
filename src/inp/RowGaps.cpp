/*
 * Scans a row's words once, remembering the first empty column, and throws at the first filled one
 * after it; a row with only trailing gaps passes.
 */
#include "inp/RowGaps.h"

#include "core/Errors.h"
#include "geo/VectorLayer.h"
#include "inp/ObjectNames.h"

namespace Inp {

void RefuseGaps(const VGLayer *Layer, qint64 ID, const std::vector<std::pair<QString, QString>> &Words) {
  const QString *gap = nullptr;
  for (const auto &[column, text] : Words)
    if (text.isEmpty()) {
      if (!gap)
        gap = &column;
    } else if (gap) {
      throw ERvError(QStringLiteral("Не заполнено значение: слой %1, объект %2, столбец %3")
                         .arg(Layer->Caption, ShownObject(Layer, ID), *gap));
    }
}

} // namespace Inp
