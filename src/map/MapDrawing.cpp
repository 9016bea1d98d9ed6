#include "map/MapDrawing.h"

#include "core/Errors.h"
#include "map/MapContext.h"

namespace {
[[noreturn]] void NotDone() { throw ERvError(QStringLiteral("не реализовано")); }
} // namespace

TMapDrawing::~TMapDrawing() = default;
bool TMapDrawing::PipeInProgress() const { NotDone(); }
bool TMapDrawing::BeginPipe(const TFPoint &, VGLayer *, qint64) { NotDone(); }
qint64 TMapDrawing::ClickPipe(const TFPoint &, VGLayer *, qint64) { NotDone(); }
qint64 TMapDrawing::FinishPipe(const TFPoint &, VGLayer *, qint64) { NotDone(); }
bool TMapDrawing::AreaInProgress() const { NotDone(); }
bool TMapDrawing::ClickArea(const TFPoint &, bool) { NotDone(); }
bool TMapDrawing::FinishArea() { NotDone(); }
bool TMapDrawing::BackObjInProgress() const { NotDone(); }
QString TMapDrawing::ClickBackObj(const TFPoint &) { NotDone(); }
qint64 TMapDrawing::FinishBackObj() { NotDone(); }
qint64 TMapDrawing::PlacePoint(VGLayer *, const QString &, const TFPoint &) { NotDone(); }
void TMapDrawing::MoveTo(const TFPoint &) { NotDone(); }
void TMapDrawing::Abandon() {}
qint64 TMapDrawing::CompletePipe(TGeometry &, VGLayer *, qint64) { NotDone(); }
VGLayer *TMapDrawing::NodeAt(TFPoint &, VGLayer *, qint64, qint64 &) { NotDone(); }
void TMapDrawing::DeleteScratch(qint64) { NotDone(); }
