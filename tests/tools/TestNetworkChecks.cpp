// The network self-tests.

#include "PipeNetworkFixture.h"

#include "tools/NetworkChecks.h"

using namespace MapTest;
using namespace ToolsTest;

namespace {
class NetworkChecksTest : public TPipeNetworkFixture {};
} // namespace

TEST_F(NetworkChecksTest, SelfTestsReportAndSelectWhatTheyFind) {
  // Dead ends 0.5 apart on different pipes, and the two ends of one short pipe.
  const qint64 a = Node(0, 0), b = Node(100, 0), c = Node(100.5, 0), e = Node(200, 0);
  Pipe(a, b);
  Pipe(c, e);
  const qint64 f = Node(300, 0), g = Node(300.5, 0);
  const qint64 shortPipe = Pipe(f, g);
  std::unique_ptr<TStringList> r = FindSuspiciousPoints(M);
  const QString sb = QString::number(b), sc = QString::number(c);
  EXPECT_EQ(Lines(*r), (QStringList{"Подозрительная точка=" + sb, "Близкая точка=" + sc, "Подозрительная точка=" + sc,
                                    "Близкая точка=" + sb}));
  EXPECT_EQ(r->GetObject(0), Nodes);
  EXPECT_TRUE(Nodes->Sem()->IsMask(b, TTag::kMaskSelected));
  EXPECT_FALSE(Nodes->Sem()->IsMask(f, TTag::kMaskSelected));

  EXPECT_EQ(Lines(*FindShortLinks(Pipes)), QStringList{"Короткое звено " + QString::number(shortPipe) + "=" +
                                                       QString::number(shortPipe)});

  // Twins between the same two junctions, one reversed: both reported (twice each,
  // once from either end), a pipe hanging at one of them not.
  const qint64 h = Node(0, 50), k = Node(50, 50), dangling = Node(0, 80);
  const qint64 t1 = Pipe(h, k), t2 = Pipe(k, h);
  Pipe(h, dangling);
  const QString s1 = QString::number(t1), s2 = QString::number(t2);
  EXPECT_EQ(Lines(*FindRepeatedLinks(Pipes)),
            (QStringList{"Повтор звена " + s2 + "=" + s2, "Повтор звена " + s2 + "=" + s2,
                         "Повтор звена " + s1 + "=" + s1, "Повтор звена " + s1 + "=" + s1}));

  const qint64 loop = AddLine(Pipes, {{0, 0}, {10, 10}, {10, 0}, {0, 10}});
  EXPECT_EQ(Lines(*FindLoops(Pipes)), QStringList{"Петля на объекте=" + QString::number(loop)});
  EXPECT_TRUE(FindLoops(nullptr)->Count() == 0);
}
