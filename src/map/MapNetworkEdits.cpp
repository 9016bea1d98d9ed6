#include "map/MapNetworkEdits.h"

#include "core/Errors.h"
#include "map/MapContext.h"

namespace {
[[noreturn]] void NotDone() { throw ERvError(QStringLiteral("не реализовано")); }
} // namespace

bool TMapNetworkEdits::InsertNodeIntoPipe(TFPoint &, qint64 &, VGLayer *, qint64) { NotDone(); }
qint64 TMapNetworkEdits::DividePipe(const TFPoint &) { NotDone(); }
QString TMapNetworkEdits::ConnectPipes(const TFPoint &) { NotDone(); }
int TMapNetworkEdits::SelectTopology() { NotDone(); }
