#include "app/ProjectionChoice.h"

#include <algorithm>

TProjChoice TProjChoice::FromCode(int Code) {
  TProjChoice c;
  const int kind = Code / 256;  // truncates toward zero
  // An index above the list selects its last item; a negative one none.
  c.Kind = kind < 0 ? -1 : std::min(kind, ProjKindCount - 1);
  if (c.Kind == ProjKindGaussKruger) {
    const int zone = Code % 256;
    c.AutoZone = zone >= 60;
    if (!c.AutoZone) c.Zone = std::clamp(zone, 0, ProjZoneMax);
  }
  return c;
}

int TProjChoice::Code(int Opened) const {
  if (Kind < 0) return Opened;
  if (Kind != ProjKindGaussKruger) return Kind * 256;
  return Kind * 256 + (AutoZone ? ProjAutoZoneCode : Zone);
}
