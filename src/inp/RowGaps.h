#pragma once
// The engines read an element row by the place of its words, and an empty
// value leaves no word behind: a gap before a filled value hands that value
// to the gap's place, so a minor loss would be read as the roughness or a
// status as a pump's curve, most often without a complaint. An export stops
// at such a row instead; gaps at the row's end move nothing.

#include <QString>

#include <utility>
#include <vector>

class VGLayer;

namespace Inp {

// Words: the columns of object ID of Layer in the row's order, each with the
// text written for it. Raises ERvError "Не заполнено значение: слой …,
// объект …, столбец …" naming the first empty column a filled one follows.
void RefuseGaps(const VGLayer *Layer, qint64 ID, const std::vector<std::pair<QString, QString>> &Words);

} // namespace Inp
