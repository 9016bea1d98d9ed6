#include "map/MapEdits.h"

#include "core/Errors.h"
#include "map/MapContext.h"

namespace {
[[noreturn]] void NotDone() { throw ERvError(QStringLiteral("не реализовано")); }
} // namespace

bool TMapMenuItems::Any() const { NotDone(); }
TMapMenuItems TMapEdits::MenuItems(const VGLayerBase *, qint64) const { NotDone(); }
std::vector<TLinkedObject> TMapEdits::LinkedObjects(VGLayer *, qint64) const { NotDone(); }
VGLayer *TMapEdits::ChangeType(TMapConversion) { NotDone(); }
VGLayer *TMapEdits::ChgNodeType(VGLayer *, VGLayer *) { NotDone(); }
VGLayer *TMapEdits::ChgLinkType(VGLayer *, VGLayer *) { NotDone(); }
void TMapEdits::CopySameSemantic(TMemTable *, qint64, TMemTable *, qint64) { NotDone(); }
QString TMapEdits::EraseLayerObject(VGLayer *, qint64) { NotDone(); }
QString TMapEdits::EraseCurrent() { NotDone(); }
void TMapEdits::ReverseCurrent() { NotDone(); }
bool TMapEdits::InsertVertex(const TFPoint &) { NotDone(); }
bool TMapEdits::RemoveVertex(VGLayer *, qint64, const TFPoint &) { NotDone(); }
TCoordList TMapEdits::CoordList(const TGeometry &) const { NotDone(); }
VGLayer *TMapEdits::ConvertSelected(VGLayer *, VGLayer *, bool) { NotDone(); }
void TMapEdits::ConvertOne(VGLayer *, qint64, VGLayer *, bool) { NotDone(); }
int NearestSegment(const TGeometry &, const TFPoint &) { NotDone(); }
