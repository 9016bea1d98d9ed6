// The water balance of a real run: Anytown's records through the balance sums,
// against the reference demands of every reported step.
#include "app/BalanceSums.h"

#include "../calc/RunTestKit.h"
#include "TestData.h"
#include "calc/EpaEngine16.h"

#include <QFile>
#include <QSet>
#include <QtEndian>

#include <cmath>
#include <map>

using namespace CalcTest;

TEST(BalanceAnytown, EveryStepBalancesTheReferenceDemands) {
  const QString dir = OracleDataDir() + "/epanet/";
  QFile inp(dir + "small/Anytown.inp");
  ASSERT_TRUE(inp.open(QIODevice::ReadOnly));
  TWaterCalc run(0);
  TEpaEngine16 &e = *run.Engine;
  ASSERT_EQ(e.OpenM(inp.readAll()), 0);
  ASSERT_EQ(e.OpenH(), 0);
  const int junc = e.JuncCnt(), resr = e.TankCnt(), size = int(e.RecordSize());
  ASSERT_EQ(resr, 3);  // three reservoirs, no tanks
  TRunLog log;
  RunToEnd(run, log);
  const QByteArray recs = Records(run);
  const int count = int(recs.size() / size);
  ASSERT_EQ(count, 9);
  const std::vector<TBalanceStep> steps = BalanceSeries(
      count, junc, resr,
      [&](int Step, std::vector<float> &D) {
        D.resize(size_t(junc + resr));
        for (int i = 0; i < junc + resr; ++i)
          D[size_t(i)] = qFromLittleEndian<float>(recs.constData() + qint64(Step) * size + 8 + 16 * i);
      },
      {});
  ASSERT_EQ(steps.size(), 9u);

  // The reference: per time the junction demands and minus the reservoirs'.
  struct TRef { double Consumed = 0, Produced = 0, Max = 0, Tol = 0; };
  std::map<int, TRef> ref;
  const QSet<QByteArray> reservoirs{"10", "65", "165"};
  QFile csv(dir + "ref/Anytown.nodes.csv");
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  csv.readLine();
  while (!csv.atEnd()) {
    const QList<QByteArray> f = csv.readLine().trimmed().split(',');
    if (f.size() < 5) continue;
    TRef &r = ref[f[0].toInt()];
    const double q = f[4].toDouble();
    (reservoirs.contains(f[1]) ? r.Produced : r.Consumed) += reservoirs.contains(f[1]) ? -q : q;
    r.Max = std::max(r.Max, std::fabs(q));
    r.Tol += 0.005 * std::fabs(q);
  }
  ASSERT_EQ(ref.size(), 9u);
  int k = 0;
  for (const auto &[t, r] : ref) {
    EXPECT_EQ(qFromLittleEndian<qint32>(recs.constData() + qint64(k) * size), t);
    // Each demand within the flow tolerance of the reference, the sum within their sum.
    const double tol = r.Tol + 0.001 * r.Max * (junc + resr);
    EXPECT_NEAR(steps[size_t(k)].Consumed, r.Consumed, tol) << "at " << t;
    EXPECT_NEAR(steps[size_t(k)].Produced, r.Produced, tol) << "at " << t;
    EXPECT_GT(steps[size_t(k)].Produced, 0);
    ++k;
  }
}
