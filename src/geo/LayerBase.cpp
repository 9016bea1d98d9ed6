/*
 * Supplies the behaviour that layer classes inherit: failing or do-nothing defaults for the
 * virtual operations, storage of display settings, line clipping, the long-drawing check and a
 * warning list. Clipping is layered: LineInRect asks LinesCross whether an edge is hit, then lets
 * Intersect compute the cut, so Intersect's division is reached there only after a crossing was
 * found. Drawing loops keep the time stamp that TimeToStop compares and renews. The warning list
 * is the only state guarded by a mutex.
 */
#include "geo/LayerBase.h"

#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/SettingsStore.h"
#include "core/TimeStamp.h"

#include <memory>
#include <utility>

namespace {

// Throws and never returns, which is why the value-returning defaults below need no return
// statement.
[[noreturn]] void NotImplemented(const char *Op) {
  throw ERvError(QStringLiteral("VGLayerBase.%1 not implemented.").arg(QLatin1String(Op)));
}

double Cross(const TFPoint &U, const TFPoint &V) { return U.X * V.Y - U.Y * V.X; }

// Value1 and Value2 lie on different sides of Ref: one strictly above, the other not.
bool OnDifferentSides(double Value1, double Value2, double Ref) { return (Value1 > Ref) != (Value2 > Ref); }

} // namespace

TFExtent VGLayerBase::Extent() { NotImplemented("Extent"); }

bool VGLayerBase::Setup() { NotImplemented("Setup"); }

void VGLayerBase::ImportSettings(const TStringList &) { NotImplemented("ImportSettings"); }

void VGLayerBase::ExportSettings(TStringList &) { NotImplemented("ExportSettings"); }

QString VGLayerBase::Open(const QString &) { NotImplemented("Open"); }

// Unlike the defaults above this does not throw, and it leaves the redraw flags as they were.
int VGLayerBase::Repaint(const TFExtent &, TLgCanvas *, TObject *) { return -1; }

void VGLayerBase::LoadInfo(const QString &Sect, const TIniFile &Ini) {
  MinScale.clear();
  MaxScale.clear();
  MinScale = Ini.ReadString(Sect, QStringLiteral("MinScale"), QString());
  MaxScale = Ini.ReadString(Sect, QStringLiteral("MaxScale"), QString());
  Visible = Ini.ReadBool(Sect, QStringLiteral("Visible"), Visible);
  // The mask wraps out-of-range numbers instead of clamping them: 300 becomes 44, and -1 becomes
  // 255.
  Opacity = static_cast<quint8>(Ini.ReadInteger(Sect, QStringLiteral("Opacity"), Opacity) & 0xFF);
  if (MinScale.isEmpty())
    MinScale = QStringLiteral("0");
  if (MaxScale.isEmpty())
    MaxScale = QStringLiteral("0");
}

void VGLayerBase::SaveInfo(const QString &Sect, TIniFile *Ini) {
  std::unique_ptr<TIniFile> own;
  if (!Ini) {
    own = std::make_unique<TIniFile>(SettingsIniPath());
    Ini = own.get();
  }
  Ini->WriteString(Sect, QStringLiteral("MinScale"), MinScale);
  Ini->WriteString(Sect, QStringLiteral("MaxScale"), MaxScale);
  Ini->WriteBool(Sect, QStringLiteral("Visible"), Visible);
  Ini->WriteInteger(Sect, QStringLiteral("Opacity"), Opacity);
  // Only the ini opened here is written back; a caller who passes Ini decides when to update its
  // file.
  if (own)
    own->UpdateFile();
}

bool VGLayerBase::PtInRect(const TFPoint &P, const TFPoint &Area) {
  return P.X >= 0 && P.X <= Area.X && P.Y >= 0 && P.Y <= Area.Y;
}

bool VGLayerBase::LinesCross(const TFPoint &LineAP1, const TFPoint &LineAP2, const TFPoint &LineBP1,
                             const TFPoint &LineBP2) {
  const TFPoint dA = LineAP2 & LineAP1;
  const TFPoint dB = LineBP2 & LineBP1;
  // Each end is compared with the other line's own cross product, which saves subtracting an
  // origin. Parallel segments give false, since both ends then fall on the same side.
  return OnDifferentSides(Cross(dA, LineBP1), Cross(dA, LineBP2), Cross(dA, LineAP1)) &&
         OnDifferentSides(Cross(dB, LineAP1), Cross(dB, LineAP2), Cross(dB, LineBP1));
}

TFPoint VGLayerBase::Intersect(const TFPoint &LineAP1, const TFPoint &LineAP2, const TFPoint &LineBP1,
                               const TFPoint &LineBP2) {
  const TFPoint p = LineAP1 & LineAP2;
  const TFPoint q = LineBP1 & LineBP2;
  const double a = Cross(LineAP1, LineAP2);
  const double b = Cross(LineBP1, LineBP2);
  const double d = Cross(p, q);
  // Determinant form of the line crossing. For (0,0)-(2,2) and (0,2)-(2,0): a = 0, b = -4, d = -8,
  // giving (1, 1).
  return {(a * q.X - p.X * b) / d, (a * q.Y - p.Y * b) / d};
}

bool VGLayerBase::LineInRect(TFPoint &S, TFPoint &F, const TFPoint &Area) {
  if (PtInRect(S, Area) && PtInRect(F, Area))
    return true;
  const TFPoint o{0, 0}, ox{Area.X, 0}, oy{0, Area.Y};
  const TFPoint edges[4][2] = {{o, ox}, {o, oy}, {oy, Area}, {ox, Area}}; // bottom, left, top, right
  // Each pass sees the ends already cut by earlier ones. With Area (10, 10), (-5,5)-(15,5) becomes
  // (0,5)-(15,5) at the left edge, then (0,5)-(10,5) at the right.
  for (int i = 0; i < 4; ++i) {
    const TFPoint &e1 = edges[i][0], &e2 = edges[i][1];
    if (!LinesCross(S, F, e1, e2))
      continue;
    // Which end lies outside this edge, judged with the ends as they stand now.
    bool sOutside = false;
    // As the segment is known to cross this edge, comparing its two ends is enough to tell which
    // one lies beyond it.
    switch (i) {
    case 0: sOutside = F.Y > S.Y; break;
    case 1: sOutside = F.X > S.X; break;
    case 2: sOutside = S.Y > F.Y; break;
    default: sOutside = S.X > F.X; break;
    }
    (sOutside ? S : F) = Intersect(S, F, e1, e2);
  }
  return PtInRect(S, Area) || PtInRect(F, Area);
}

bool VGLayerBase::TimeToStop(qint64 &Start) {
  if (LongTime <= 0 || !OnLongTimeOp)
    return false;
  const qint64 now = ReadTimeStamp();
  if (now - Start <= LongTime)
    return false;
  OnLongTimeOp(this);
  // Read afresh, so time spent in the handler does not count towards the next period.
  Start = ReadTimeStamp();
  return StopDraw;
}

QStringList VGLayerBase::TakeWarnings() {
  std::lock_guard<std::mutex> lock(FWarnLock);
  // Taking and emptying under one lock keeps a line added by another thread from being lost in
  // between.
  return std::exchange(FWarnings, {});
}

void VGLayerBase::Warn(const QString &Line) {
  std::lock_guard<std::mutex> lock(FWarnLock);
  FWarnings << Line;
}
