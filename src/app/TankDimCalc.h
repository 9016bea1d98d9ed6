#pragma once
// The tank dimension calculator's arithmetic: of diameter, height and volume
// of a cylindrical tank, the field the user leaves is worked out from the
// other two. Diameter and height share one length unit, the volume is that
// unit cubed.

#include <QString>

#include <array>
#include <functional>
#include <optional>

class VGLayer;

enum class TTankField { Diam = 0, MaxLev = 1, Vol = 2 };

// A field's number: commas read as decimal points; none for other text.
std::optional<double> TankNumber(const QString &Text);
// The field to recompute once the user enters Entered: of the others (in
// the order diameter, height, volume) the last one without a number; when
// both hold numbers, the diameter after entering the volume, else the volume.
TTankField TankTarget(TTankField Entered, const std::array<QString, 3> &Texts);
// The new text of Dest from the other two, with 2 decimals and "."; none
// when they give no result (no number, a height or radius of 0 or less
// for a diameter or height result, or a result that is no finite number).
std::optional<QString> TankResult(TTankField Dest, const std::array<QString, 3> &Texts);

// The dialog over diameter and height texts; it returns them edited.
using TEditTankDim = std::function<void(QString &Diameter, QString &Height)>;
// The editor method of a tank's maximum volume: the current object's
// "Diameter" and "MaxLevel" through the dialog and back into their columns,
// as one undo step. False when the layer lacks either column.
bool EditTankVol(VGLayer *Layer, const TEditTankDim &Dialog);
