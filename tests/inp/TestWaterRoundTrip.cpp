// Real networks imported into a model made from the template, exported as
// the model export writes them, and run through the water engine: the
// results match the reference engine's under the oracle README's
// tolerances. Networks whose controls become rules (acting at the rule step,
// not at a tank's crossing time) match until the first status change of a
// controlled link and run to the end.

#include "InpTestKit.h"

#include "EngineLib.h"
#include "OracleReference.h"
#include "inp/WaterExport.h"
#include "inp/WaterImport.h"

#include <QHash>
#include <QSet>

#include <cmath>

using namespace InpTest;
using namespace Oracle;

namespace {

// How far CheckRoundTrip goes: AllTimes compares at all times the reference lists, UntilControlled
// stops before the first change of a controlled link, ImportOnly ends after the warnings are
// counted.
enum class TMatch { AllTimes, UntilControlled, ImportOnly };

struct TNet {
  const char *Folder;
  const char *Name;
  TMatch Match;
};

// GoogleTest finds this by argument lookup, so it must stay in TNet's namespace; failures then
// show a parameter as small/Net1 instead of raw bytes.
void PrintTo(const TNet &c, std::ostream *os) { *os << c.Folder << "/" << c.Name; }

class TRoundTrip : public TWaterModelFixture, public ::testing::WithParamInterface<TNet> {};

// Object id (decimal) -> the file's id, over the layers of one kind.
QHash<QString, std::string> FileIds(TAlphaRender &M, std::initializer_list<const char *> Layers) {
  // One hash serves several layers, so it relies on their keys being distinct: a repeated key
  // would replace the earlier name.
  QHash<QString, std::string> ids;
  for (const char *l : Layers) {
    TMemTable *s = SemOf(M, "Model", l);
    for (int i = 0; i < s->Count(); ++i)
      ids.insert(QString::number(s->GetKey(i)), Cell(s, "Name", s->GetKey(i)).toStdString());
  }
  return ids;
}

// The file ids of the links that the file's controls and rules act upon.
std::set<std::string> ControlledLinks(TMultyTable &File) {
  std::set<std::string> links;
  // A file without the section has no table and adds nothing; the same holds for the rules below.
  if (TMemTable *c = File.GetTable(QStringLiteral("Controls")))
    for (int i = 0; i < c->Count(); ++i)
      links.insert(Cell(c, "1", c->GetKey(i)).toStdString());
  if (TMemTable *r = File.GetTable(QStringLiteral("Rules")))
    for (int i = 0; i < r->Count(); ++i) {
      const qint64 row = r->GetKey(i);
      // Keywords are compared in upper case, while the id in column 2 keeps its case because it is
      // looked up in the reference as written. For THEN PUMP 335 STATUS IS OPEN, the columns give
      // THEN, PUMP and 335.
      const QString first = Cell(r, "0", row).toUpper(), kind = Cell(r, "1", row).toUpper();
      // AND continues a premise as well as an action, and the two are not told apart. A link named
      // only in a premise may therefore be included, which can move the end of the comparison
      // earlier but never later.
      if ((first == "THEN" || first == "ELSE" || first == "AND") &&
          (kind == "LINK" || kind == "PUMP" || kind == "PIPE" || kind == "VALVE"))
        links.insert(Cell(r, "2", row).toStdString());
    }
  return links;
}

// The first listed time at which a controlled link's state differs from its
// state before (at the listed time before it, or as [Status] sets it at the
// start); after the last time when none does.
long FirstControlledChange(const TReference &Ref, const std::set<std::string> &Links, TMultyTable &File) {
  // Holds 1 for open and 0 for closed, to be compared with the reference's Status. Numeric
  // settings are passed over, so such a link has no initial state here.
  std::map<std::string, int> initial;
  if (TMemTable *s = File.GetTable(QStringLiteral("Status")))
    for (int i = 0; i < s->Count(); ++i) {
      const QString v = Cell(s, "1", s->GetKey(i)).toUpper();
      if (v == "OPEN" || v == "CLOSED")
        initial[Cell(s, "0", s->GetKey(i)).toStdString()] = v == "OPEN";
    }
  // Null only at the first listed time, where [Status] stands in for the earlier state.
  const TRefTime *prev = nullptr;
  for (const auto &[t, r] : Ref.Times) {
    for (const std::string &l : Links) {
      const auto b = r.Links.find(l);
      if (b == r.Links.end())
        continue;
      // A link open at 0 and 3600 and closed at 7200 gives 7200; the caller compares while t is
      // below that, so 0 and 3600 are still checked.
      if (prev) {
        const auto a = prev->Links.find(l);
        if (a != prev->Links.end() && a->second.Status != b->second.Status)
          return t;
      } else if (initial.count(l) && initial[l] != b->second.Status) {
        return t;
      }
    }
    prev = &r;
  }
  // One past the last time, so that the caller's strict t < until still takes in the last one.
  return Ref.Times.empty() ? 0 : Ref.Times.rbegin()->first + 1;
}

// Names: the text names the elements by their file ids (the names mode), so
// the engine's ids are the reference's own.
void CheckRoundTrip(const TNet &c, bool Names) {
  // "inp": the networks of this project's own, beside their references.
  const bool own = QLatin1String(c.Folder) == QLatin1String("inp");
  const QString ownDir = TestDataDir() + QStringLiteral("/inp");
  const QByteArray bytes = FileBytes(own ? ownDir + QLatin1Char('/') + QLatin1String(c.Name) + QStringLiteral(".inp")
                                         : OracleNet(QString::fromLatin1(c.Folder), QString::fromLatin1(c.Name)));
  // A file that can't be read yields this marker instead of network text. The ASSERT macros return
  // from the function they stand in, which is why this one is void and does its own checking.
  ASSERT_FALSE(bytes.startsWith("<missing>"));
  TAlphaRender m;
  NewWaterModel(m);
  TMultyTable in;
  ReadText(in, bytes);
  TLoadWarnings warnings;
  ImportWaterModel(m, in, true, warnings);
  ASSERT_GT(SemOf(m, "Model", "Junction")->Count(), 0);
  // What the model cannot carry is listed.
  const QString controls = QStringLiteral(
      "Управления преобразованы в правила: правила действуют на шаге правил, результаты расчета могут отличаться");
  const QString atStart = QStringLiteral("Управления, действующие в начале расчета, заданы начальным состоянием звеньев");
  // A count of 0 states that the warning must not appear. Networks with no entry here have their
  // warnings left unchecked.
  const std::map<std::string, std::vector<std::pair<QString, int>>> listed = {
      {"Net3", {{controls, 6}, {QStringLiteral("Управление не перенесено"), 0}}},
      // Its one control closes a valve at time 0: the valve's initial state, no rule.
      {"BWSN_Network_1",
       {{controls, 0}, {atStart, 1}, {QStringLiteral("Управление не перенесено"), 0},
        {QStringLiteral("Приоритет правила не перенесен"), 4}}},
      {"StartControls", {{controls, 3}, {atStart, 2}}},
      {"SevenAmStart", {{controls, 3}, {atStart, 1}}}};
  if (const auto l = listed.find(c.Name); l != listed.end()) {
    for (const auto &[text, count] : l->second) {
      EXPECT_EQ(warnings.Occurrences(text), count) << text.toStdString();
    }
  }
  if (c.Match == TMatch::ImportOnly)
    return;

  TMultyTable out;
  ExportWaterModel(m, out, Names, true, -1);
  QStringList lines;
  out.ExportToINP(lines);
  const QByteArray text = TMultyTable::LinesToAnsi(lines);
  // The suffix keeps the two modes from overwriting each other's file for the same network.
  WriteTestFile(QString::fromLatin1(c.Name) + (Names ? QStringLiteral(".names") : QString()) + QStringLiteral(".epanet"),
                text);

  const TReference ref = LoadReference(own ? ownDir + QStringLiteral("/ref") : TestDataDir() + QStringLiteral("/oracle/epanet/ref"),
                                       QString::fromLatin1(c.Name));
  ASSERT_FALSE(ref.Times.empty());
  // An exclusive bound in both modes: one second past the last listed time, or the time of the
  // first controlled change itself.
  const long until =
      c.Match == TMatch::AllTimes ? ref.Times.rbegin()->first + 1 : FirstControlledChange(ref, ControlledLinks(in), in);
  const QHash<QString, std::string> nodeNames = FileIds(m, {"Junction", "Reservoir", "Tank"});
  const QHash<QString, std::string> linkNames = FileIds(m, {"Pipe", "Pump", "Valve"});

  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded()) << lib.ErrorString().toStdString();
  ASSERT_EQ(lib.Open(text.toStdString()), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0);
  int njuncs = 0, ntanks = 0, npipes = 0, npumps = 0, nvalves = 0;
  lib.ENnodes(&njuncs, &ntanks);
  lib.ENlinks(&npipes, &npumps, &nvalves);
  const int nnodes = njuncs + ntanks, nlinks = npipes + npumps + nvalves;
  // Filled in the engine's order, so position i names the element whose result stands at position
  // i of the arrays read below. The engine counts from 1, hence i + 1 in the calls.
  std::vector<std::string> nodeIds(static_cast<size_t>(nnodes)), linkIds(static_cast<size_t>(nlinks));
  char id[256];
  for (int i = 0; i < nnodes; i++) {
    lib.ENgetnodeid(i + 1, id);
    // Without names the exported text carries the model's decimal keys, which are turned back into
    // the file's ids, the ones the reference is keyed by.
    nodeIds[size_t(i)] = Names ? std::string(id) : nodeNames.value(QString::fromLatin1(id));
  }
  for (int k = 0; k < nlinks; k++) {
    lib.ENgetlinkid(k + 1, id);
    linkIds[size_t(k)] = Names ? std::string(id) : linkNames.value(QString::fromLatin1(id));
  }
  // Either unit word anywhere in the file selects metric; any other file is taken as US units. The
  // choice sets both the tolerances and the pressure scale.
  const bool si = bytes.contains("LPS") || bytes.contains("CMH");
  // Turns the head tolerance into one for pressure: 0.1 ft of head allows 0.04333 psi, while
  // metric pressure is itself in metres of head.
  const double pressPerHead = si ? 1.0 : 0.4333; // psi per ft of water

  ASSERT_EQ(lib.ENinitH(0), 0);
  std::vector<double> head(static_cast<size_t>(nnodes)), press(static_cast<size_t>(nnodes)), demand(static_cast<size_t>(nnodes)), flow(static_cast<size_t>(nlinks));
  std::vector<unsigned char> stat(static_cast<size_t>(nlinks));
  std::vector<long> times;
  long compared = 0;
  int tstep = 0;
  // Each pass solves time t, reads the results, then steps on. The reading has to come before
  // ENnextH, which advances the state to the next time; a step of 0 ends the run.
  do {
    int t = 0;
    // Codes up to 100 pass because EPANET uses the low ones for warnings, such as negative
    // pressures, and the higher ones for errors.
    ASSERT_LE(lib.ENrunH(&t), 100) << "t=" << t << " " << JoinedMessages(lib);
    times.push_back(t);
    const auto it = ref.Times.find(t);
    // Steps the reference does not list are solved but not compared. After a first failure the
    // comparisons stop, so one deviation does not bring thousands of messages, yet the run goes on
    // to its end.
    if (it != ref.Times.end() && t < until && !::testing::Test::HasFailure()) {
      lib.ENhead(head.data(), nnodes, nullptr);
      lib.ENpress(press.data(), nnodes, nullptr);
      lib.ENdemand(demand.data(), nnodes, nullptr);
      lib.ENflow(flow.data(), nlinks, nullptr);
      lib.ENstat(stat.data(), nlinks, nullptr);
      const TRefTime &r = it->second;
      // Taken anew at each time, since it depends on that time's reference values.
      const TTolerance tol = ToleranceAt(r, si);
      for (int i = 0; i < nnodes; i++) {
        const auto n = r.Nodes.find(nodeIds[size_t(i)]);
        ASSERT_NE(n, r.Nodes.end()) << nodeIds[size_t(i)];
        EXPECT_NEAR(head[size_t(i)], n->second.Head, tol.Head) << "head of " << n->first << " at " << t;
        EXPECT_NEAR(press[size_t(i)], n->second.Pressure, tol.Head * pressPerHead) << "pressure of " << n->first << " at " << t;
        EXPECT_NEAR(demand[size_t(i)], n->second.Demand, tol.Demand(n->second.Demand)) << "demand of " << n->first << " at " << t;
      }
      for (int k = 0; k < nlinks; k++) {
        const auto l = r.Links.find(linkIds[size_t(k)]);
        ASSERT_NE(l, r.Links.end()) << linkIds[size_t(k)];
        const double qtol = tol.Flow(l->second.Flow);
        EXPECT_NEAR(flow[size_t(k)], l->second.Flow, qtol) << "flow of " << l->first << " at " << t;
        // Near zero flow the state is not compared, as a tiny difference can flip it: with a
        // tolerance of 0.1, a reference flow of 0.05 is checked for its value but not its status.
        if (std::fabs(l->second.Flow) > qtol) {
          EXPECT_EQ(ReferenceState(stat[size_t(k)]), l->second.Status) << "status of " << l->first << " at " << t;
        }
      }
      ++compared;
    }
    ASSERT_EQ(lib.ENnextH(&tstep), 0);
  } while (tstep > 0);
  lib.ENcloseH();
  // Not asked of UntilControlled, where the first change may fall on the first listed time and
  // leave nothing to compare.
  if (c.Match == TMatch::AllTimes) {
    EXPECT_GT(compared, 0);
  }
  // Holds for networks with rules too: their steps may differ on the way, but the duration must
  // survive the import and export.
  EXPECT_EQ(times.back(), ref.StepTimes.back()) << "the run ends where the reference ends";
  if (c.Match == TMatch::AllTimes) {
    // Catches listed times the engine never stopped at, which the loop passes over silently: if
    // the reference lists 25 times and the run hits 24, the counts differ.
    long listed = 0;
    for (const auto &[t, r] : ref.Times)
      listed += t < until;
    EXPECT_EQ(compared, listed);
    // For these networks the whole sequence of steps must agree, including the ones between listed
    // times.
    if (std::string(c.Folder) == "small") {
      EXPECT_EQ(times, ref.StepTimes);
    }
  }
}

TEST_P(TRoundTrip, ImportedAndExportedNetworkGivesTheReferenceResults) { CheckRoundTrip(GetParam(), false); }

// A suite of its own, so that the names mode can run over a shorter list than the decimal ids.
class TNamedRoundTrip : public TRoundTrip {};

TEST_P(TNamedRoundTrip, ExportedWithNamesGivesTheReferenceResults) { CheckRoundTrip(GetParam(), true); }

// The folder inp switches both the network and its reference to the project's own directories.
// AllTimes fits a network with controls only if its rules act at the same times as the controls
// did.
const TNet Nets[] = {
    {"small", "2PRVs", TMatch::AllTimes},          {"small", "2Tanks", TMatch::AllTimes},
    {"small", "Anytown", TMatch::AllTimes},        {"small", "Elhay-ZeroFlow", TMatch::AllTimes},
    {"small", "NET1cv", TMatch::AllTimes},         {"small", "Net2", TMatch::AllTimes},
    {"small", "fcv", TMatch::AllTimes},            {"small", "simplenet", TMatch::AllTimes},
    {"small", "modena", TMatch::AllTimes},         {"large", "exnet-3", TMatch::AllTimes},
    {"small", "Net1", TMatch::UntilControlled},    {"small", "Net3", TMatch::UntilControlled},
    {"small", "BWSN_Network_1", TMatch::UntilControlled}, {"large", "CTOWN", TMatch::UntilControlled},
    {"large", "L-TOWN", TMatch::UntilControlled},  {"small", "cheung", TMatch::AllTimes},
    {"small", "5fcvs", TMatch::AllTimes},          {"inp", "GpvValve", TMatch::AllTimes},
    {"inp", "TimedControls", TMatch::AllTimes},    {"inp", "StartControls", TMatch::AllTimes},
    {"inp", "MidnightClock", TMatch::AllTimes},    {"inp", "SevenAmStart", TMatch::AllTimes},
    {"inp", "PowerPump", TMatch::AllTimes},        {"inp", "PressureDemand", TMatch::AllTimes}};

// GoogleTest accepts only letters, digits and underscores here, so Elhay-ZeroFlow becomes
// Elhay_ZeroFlow. The folder is left out, so names must differ across folders within one list.
std::string NetName(const ::testing::TestParamInfo<TNet> &Info) {
  std::string n = Info.param.Name;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Networks, TRoundTrip, ::testing::ValuesIn(Nets), NetName);

// Pumps, tanks, valves, demand patterns, vertices and rules by name.
const TNet NamedNets[] = {{"small", "2PRVs", TMatch::AllTimes},
                          {"small", "Anytown", TMatch::AllTimes},
                          {"small", "Net2", TMatch::AllTimes},
                          {"small", "fcv", TMatch::AllTimes},
                          {"small", "Net1", TMatch::UntilControlled},
                          {"small", "Net3", TMatch::UntilControlled}};

INSTANTIATE_TEST_SUITE_P(Networks, TNamedRoundTrip, ::testing::ValuesIn(NamedNets), NetName);

} // namespace
