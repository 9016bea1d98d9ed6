#pragma once
// Results files of runs that never ran: the header of the model's rows, as a
// run writes it, and records whose values a function gives per record, object
// and field; opened as the window's results.

#include "ResultsTestKit.h"

#include "app/MainContext.h"
#include "app/ResultsFiles.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QFile>

#include <functional>
#include <map>
#include <vector>

namespace RecordsTest {

// The value of Field of object ID at record Step.
using TValue = std::function<float(int Step, qint64 ID, int Field)>;

// The ids of the rows of the model layers Names, in row order.
inline std::vector<qint64> Rows(const TAlphaRender &M, std::initializer_list<const char *> Names) {
  std::vector<qint64> ids;
  for (const char *n : Names)
    if (VGLayer *l = M.GetLayer(MapTest::Full("Model", n)))
      for (int i = 0; i < l->Sem()->Count(); ++i)
        ids.push_back(l->Sem()->GetKey(i));
  return ids;
}

// Writes the header and Steps records at Path and opens them as C's results.
// Water: nodes four values, links eight, after an 8-byte lead; sewage (no
// qualities): nodes six, links five, after a 12-byte lead.
inline void WriteRun(TResultsFiles &R, TMainContext &C, const QString &Path, bool Sewage, int Steps,
                     qint32 ReportStep, const TValue &Node, const TValue &Link) {
  const TAlphaRender &m = *R.Render;
  const std::vector<qint64> nodes = Sewage ? Rows(m, {"Junction", "Outfall", "Tank"}) : Rows(m, {"Junction", "Reservoir", "Tank"});
  const std::vector<qint64> links = Sewage ? Rows(m, {"Pipe", "Pump"}) : Rows(m, {"Pipe", "Pump", "Valve"});
  R.ProgramVersion = ResultsTest::kVersion;
  C.ReportStep = ReportStep;
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
  if (Sewage) {
    const int pumps = int(Rows(m, {"Pump"}).size());
    R.WriteSewageResultsHeader(f, TSewageCounts{int(nodes.size()), int(links.size()) - pumps, pumps, 0});
  } else {
    std::map<QString, int> n, l;
    for (size_t i = 0; i < nodes.size(); ++i)
      n[QString::number(nodes[i])] = int(i);
    for (size_t i = 0; i < links.size(); ++i)
      l[QString::number(links[i])] = int(i);
    const int juncs = int(Rows(m, {"Junction"}).size()), pipes = int(Rows(m, {"Pipe"}).size());
    R.WriteWaterResultsHeader(f, ResultsTest::Names(juncs, int(nodes.size()) - juncs, pipes, int(links.size()), n, l));
  }
  ResultsTest::TBytes b;
  const int nodeFields = Sewage ? 6 : 4, linkFields = Sewage ? 5 : 8;
  for (int s = 0; s < Steps; ++s) {
    b.Put<qint32>(s * ReportStep).Put<qint32>(ReportStep);
    if (Sewage)
      b.Put<qint32>(0);
    for (qint64 id : nodes)
      for (int k = 0; k < nodeFields; ++k)
        b.Put<float>(Node(s, id, k));
    for (qint64 id : links)
      for (int k = 0; k < linkFields; ++k)
        b.Put<float>(Link(s, id, k));
  }
  f.write(b.B);
  f.close();
  C.ResFile = std::make_unique<QFile>(Path);
  ASSERT_TRUE(C.ResFile->open(QIODevice::ReadOnly));
  ASSERT_TRUE(Sewage ? R.ReadSewageResultsHeader(C.ResFile.get()) : R.ReadWaterResultsHeader(C.ResFile.get()));
  ASSERT_EQ(C.RunDataCount, Steps);
}

} // namespace RecordsTest
