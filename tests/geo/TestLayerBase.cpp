/*
 * Exercises the layer base class without a map: the defaults of a new layer, the calls it refuses,
 * its display settings on disk, the cutting of segments to a surface and the hook that can stop a
 * long drawing. The settings tests first delete what an earlier run left, then save through one
 * path and compare what comes back.
 */
#include "TestData.h"

#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/SettingsStore.h"
#include "core/TimeStamp.h"
#include "geo/LayerBase.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(VGLayerBase, NewLayerAndTheOperationsOnlyDescendantsAnswer) {
  VGLayerBase L;
  EXPECT_FALSE(L.Visible);
  EXPECT_EQ(L.Opacity, 255);
  EXPECT_TRUE(L.Selectable);
  EXPECT_TRUE(L.MinScale.isEmpty());
  EXPECT_TRUE(L.MaxScale.isEmpty());
  EXPECT_EQ(L.Repaint(TFExtent{0, 0, 1, 1}, nullptr, nullptr), -1);
  const struct {
    const char *Text;
    std::function<void()> Call;
  } cases[] = {
      {"VGLayerBase.Open not implemented.", [&] { L.Open(QStringLiteral("x")); }},
      {"VGLayerBase.Extent not implemented.", [&] { L.Extent(); }},
      {"VGLayerBase.Setup not implemented.", [&] { L.Setup(); }},
  };
  // A call that returns normally reaches ADD_FAILURE; one that throws must carry the exact text,
  // class and operation included.
  for (const auto &c : cases) {
    try {
      c.Call();
      ADD_FAILURE() << c.Text;
    } catch (const ERvError &e) {
      EXPECT_EQ(e.Message(), QString::fromLatin1(c.Text));
    }
  }
}

TEST(VGLayerBase, DisplaySettingsThroughAnIniSection) {
  const QString path = TestOutDir() + QStringLiteral("/layerbase.ini");
  QFile::remove(path);
  TIniFile ini(path);
  VGLayerBase L;
  // The file has no such section, so both scales change from the empty text of a new layer to "0".
  // L keeps that "0" in MaxScale, which M reads back below.
  L.LoadInfo(QStringLiteral("Empty"), ini);
  EXPECT_EQ(L.MinScale, QStringLiteral("0"));
  EXPECT_EQ(L.MaxScale, QStringLiteral("0"));
  EXPECT_FALSE(L.Visible);

  L.MinScale = QStringLiteral("2000");
  L.Visible = true;
  L.Opacity = 128;
  L.SaveInfo(QStringLiteral("Model\x08Junction"), &ini);
  ini.WriteString(QStringLiteral("Wide"), QStringLiteral("Opacity"), QStringLiteral("511"));

  VGLayerBase M;
  M.LoadInfo(QStringLiteral("Model\x08Junction"), ini);
  EXPECT_EQ(M.MinScale, QStringLiteral("2000"));
  EXPECT_EQ(M.MaxScale, QStringLiteral("0"));
  EXPECT_TRUE(M.Visible);
  EXPECT_EQ(M.Opacity, 128);
  M.LoadInfo(QStringLiteral("Wide"), ini);
  EXPECT_EQ(M.Opacity, 255); // low 8 bits of 511
}

TEST(VGLayerBase, SaveInfoWithoutAnIniWritesTheSettingsFile) {
  const QByteArray old = qgetenv("APPDATA");
  const QString base = TestOutDir() + QStringLiteral("/appdata");
  QDir(base).removeRecursively();
  QDir().mkpath(base);
  qputenv("APPDATA", base.toUtf8());
  VGLayerBase L;
  L.MaxScale = QStringLiteral("500");
  L.SaveInfo(QStringLiteral("Pictures"), nullptr);
  // The path must be taken while APPDATA still points at the test folder.
  const QString path = SettingsIniPath();
  // APPDATA belongs to the whole process, so it is put back before the first ASSERT, which would
  // leave the test on failure.
  qputenv("APPDATA", old);
  ASSERT_TRUE(path.startsWith(base));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("[Pictures]\r\nMinScale=\r\nMaxScale=500\r\nVisible=0\r\nOpacity=255\r\n"));
}

// The ends are passed by reference and cut in place, keeping their direction: (-10, 25)-(50, 25)
// becomes (0, 25)-(50, 25). A segment wholly outside gives false and keeps its ends.
TEST(VGLayerBase, LineInRectCutsToTheSurface) {
  const TFPoint area{100, 50};
  const struct {
    TFPoint S, F;
    bool Result;
    TFPoint ResS, ResF;
  } cases[] = {
      {{-10, 25}, {50, 25}, true, {0, 25}, {50, 25}},
      {{50, 25}, {-10, 25}, true, {50, 25}, {0, 25}},
      {{-10, -10}, {-5, -20}, false, {-10, -10}, {-5, -20}},
      {{10, 10}, {20, 20}, true, {10, 10}, {20, 20}},
      {{50, -50}, {50, 100}, true, {50, 0}, {50, 50}},
      {{-100, 25}, {200, 25}, true, {0, 25}, {100, 25}},
  };
  for (const auto &c : cases) {
    TFPoint s = c.S, f = c.F;
    EXPECT_EQ(VGLayerBase::LineInRect(s, f, area), c.Result) << c.S.X << "," << c.S.Y;
    EXPECT_EQ(s, c.ResS) << c.S.X << "," << c.S.Y;
    EXPECT_EQ(f, c.ResF) << c.S.X << "," << c.S.Y;
  }
  // The edges belong to the surface: both (0, 0) and the far corner (100, 50) count as inside.
  EXPECT_FALSE(VGLayerBase::PtInRect({-0.5, 10}, area));
  EXPECT_TRUE(VGLayerBase::PtInRect(area, area));
  EXPECT_TRUE(VGLayerBase::PtInRect({0, 0}, area));
}

namespace {
// The using declaration makes TimeToStop callable from the test.
class TProbeLayer : public VGLayerBase {
public:
  using VGLayerBase::TimeToStop;
};
} // namespace

TEST(VGLayerBase, LongDrawingHookStopsOnlyWhenAsked) {
  TProbeLayer L;
  qint64 start = ReadTimeStamp() - 1000;
  EXPECT_FALSE(L.TimeToStop(start)); // no hook, no period
  int calls = 0;
  L.OnLongTimeOp = [&](VGLayerBase *Sender) {
    ++calls;
    Sender->StopDraw = calls > 1;
  };
  L.LongTime = 1;
  EXPECT_FALSE(L.TimeToStop(start));
  // Moves the start back again so that the elapsed time exceeds LongTime of 1. This second call of
  // the hook sets StopDraw, and the answer turns true.
  start -= 1000;
  EXPECT_TRUE(L.TimeToStop(start));
  EXPECT_EQ(calls, 2);
  L.LongTime = qint64(1) << 60; // far in the future: no call
  EXPECT_FALSE(L.TimeToStop(start));
  EXPECT_EQ(calls, 2);
}
