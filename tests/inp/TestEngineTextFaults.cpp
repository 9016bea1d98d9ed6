// What engine texts lost or broke on the way in and out, one small network
// per fault: a constant-power pump keeps its power, a valve keeps its curve,
// data goes where the model keeps it and the rest is listed, a pipe's zero
// reaction coefficient holds against the global one, this program's own
// text keeps its pressure-driven demands, a run that the model would stop
// where the text goes on is told, a pump's speed in [Status] opens or closes
// it as EPANET reads it and the [Status] rows of a link count in turn, long
// patterns come in at once, controls and rules become rules that act as the
// file's, nodes without coordinates lie nowhere, names stay single words,
// and the sewer text's older words, fixed outfalls and unkeepable ones are
// told.

#include "InpTestKit.h"

#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "inp/SewageExport.h"
#include "inp/SewageImport.h"
#include "inp/WaterExport.h"
#include "inp/WaterImport.h"

#include <cmath>
#include <functional>

using namespace InpTest;

namespace {

class EngineTextFaults : public TWaterModelFixture {};

struct TImported {
  QStringList Warnings;
  QString Failure;
};

TImported ImportWater(TAlphaRender &M, const QStringList &Lines, bool WithOptions = true) {
  TMultyTable set;
  set.ImportFromINP(Lines);
  TLoadWarnings w;
  TImported r;
  r.Failure = FailureOf([&] { ImportWaterModel(M, set, WithOptions, w); });
  r.Warnings = w.Lines();
  return r;
}

QStringList ExportWater(TAlphaRender &M, bool Names = false) { return ExportWaterText(M, Names); }

QStringList Rows(const QStringList &Text, const QString &Section) { return SectionLines(Text, Section); }

QString Joined(const QStringList &L) { return L.join(QLatin1Char('\n')); }

const QStringList kNet = {"[Junctions]", "J1 10 1", "J2 12 2", "[Reservoirs]", "R1 50", "[Pipes]",
                          "P1 R1 J1 100 200 120", "P2 J1 J2 100 150 120", "[Coordinates]", "J1 1 1", "J2 2 2",
                          "R1 0 0"};

struct TCase {
  const char *Fault;
  QStringList Text;
  std::function<void(TAlphaRender &M, const TImported &R)> Check;
};

} // namespace

TEST_F(EngineTextFaults, EachFaultOnItsOwnNetwork) {
  const TCase cases[] = {
      {"a constant-power pump keeps its power and the texts write it; with a head curve the curve counts",
       kNet + QStringList{"[Pumps]", "U1 R1 J2 POWER 5", "U2 R1 J1 POWER 3 SPEED 1.1", "U3 R1 J1 HEAD C1 POWER 4",
                          "[Curves]", "C1 10 50"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         EXPECT_TRUE(R.Warnings.isEmpty()) << Joined(R.Warnings).toStdString();
         TMemTable *pumps = SemOf(M, "Model", "Pump");
         const char *powers[][2] = {{"U1", "5"}, {"U2", "3"}, {"U3", "4"}};
         for (const auto &[pump, power] : powers)
           EXPECT_EQ(Cell(pumps, "Power", RowOf(pumps, "Name", QString::fromLatin1(pump))), QString::fromLatin1(power));
         const QStringList rows = Rows(ExportWater(M, true), QStringLiteral("Pumps"));
         ASSERT_EQ(rows.size(), 3);
         EXPECT_TRUE(rows[0].startsWith(QStringLiteral("U1 R1 J2")) && rows[0].endsWith(QStringLiteral(" Power 5")))
             << rows[0].toStdString();
         EXPECT_TRUE(rows[1].contains(QStringLiteral("Speed 1.1 Power 3"))) << rows[1].toStdString();
         EXPECT_TRUE(rows[2].contains(QStringLiteral("Head C1")) && !rows[2].contains(QStringLiteral("Power")))
             << rows[2].toStdString();
       }},
      {"a general-purpose valve keeps its head-loss curve",
       kNet + QStringList{"[Valves]", "V1 J1 J2 100 GPV HL 0", "[Curves]", "HL 0 0", "HL 10 2"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         TMemTable *valve = SemOf(M, "Model", "Valve");
         const qint64 curve = RowOf(SemOf(M, "Table", "QHCurve"), "Name", QStringLiteral("HL"));
         ASSERT_GE(curve, 0);
         EXPECT_EQ(Cell(valve, "Setting", valve->GetKey(0)), QString::number(curve));
         const QString row = Rows(ExportWater(M), QStringLiteral("Valves")).first();
         EXPECT_EQ(row.split(QLatin1Char(' '))[5], QString::number(curve)) << row.toStdString();
         EXPECT_TRUE(Rows(ExportWater(M), QStringLiteral("Curves")).first().startsWith(QString::number(curve) + ' '));
         // Without its curve the export stops, naming the valve.
         valve->Put(valve->ColID("Setting"), valve->GetKey(0), QString(), 0);
         EXPECT_TRUE(FailureOf([&] { ExportWater(M); }).startsWith(QStringLiteral("Клапану общего вида «V1» не задана кривая")));
       }},
      {"data goes where the model keeps it, the rest is listed unless it is the default",
       kNet + QStringList{"[Patterns]", "Q1 1 2", "[Quality]", "J1 0.5", "R1 1.2", "[Sources]", "R1 SETPOINT 2 Q1",
                          "[Options]", "Quality Trace J2", "Demand Model PDA", "Minimum Pressure 0", "Required Pressure 20",
                          "Pressure Exponent 0.5", "[Times]", "Statistic NONE", "Rule Timestep 0:05", "[Energy]",
                          "Global Pattern Q1", "[Mixing]", "R1 MIXED", "[Report]", "Status Yes", "Summary No", "Page 0",
                          "[Leakage]", "P1 0.1 0", "[Title]", "A network"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         TMemTable *junc = SemOf(M, "Model", "Junction"), *res = SemOf(M, "Model", "Reservoir");
         EXPECT_EQ(Cell(junc, "InitQual", RowOf(junc, "Name", QStringLiteral("J1"))), "0.5");
         const qint64 r1 = res->GetKey(0);
         EXPECT_EQ(Cell(res, "InitQual", r1), "1.2");
         EXPECT_EQ(Cell(res, "SrcQual", r1), "2");
         EXPECT_EQ(Cell(res, "QualType", r1), QString::number(RowOf(SemOf(M, "Settings", "SrcQType"), "Name", "SETPOINT")));
         TMemTable *qpat = SemOf(M, "Table", "QPattern");
         EXPECT_EQ(Cell(res, "QualPat", r1), QString::number(RowOf(qpat, "Name", QStringLiteral("Q1"))));
         TMemTable *opt = SemOf(M, "Model", "Option");
         EXPECT_EQ(Cell(opt, "QType", opt->GetKey(0)), QString::number(RowOf(SemOf(M, "Settings", "QType"), "Name", "Trace")));
         EXPECT_EQ(Cell(opt, "Junction", opt->GetKey(0)), QString::number(RowOf(junc, "Name", QStringLiteral("J2"))));
         EXPECT_EQ(Cell(opt, "ReportType", opt->GetKey(0)),
                   QString::number(RowOf(SemOf(M, "Settings", "ReportType"), "Name", "Yes")));
         // Pressure-driven demand is carried, and written back.
         EXPECT_EQ(Cell(opt, "Demand Model", opt->GetKey(0)), "PDA");
         EXPECT_EQ(Cell(opt, "Required Pressure", opt->GetKey(0)), "20");
         const QStringList options = Rows(ExportWater(M), QStringLiteral("Options"));
         for (const char *row : {"Demand Model PDA", "Minimum Pressure 0", "Required Pressure 20", "Pressure Exponent 0.5"})
           EXPECT_TRUE(options.contains(QString::fromLatin1(row))) << row << "\n" << Joined(options).toStdString();
         const QString all = Joined(R.Warnings);
         for (const char *listed : {"Не перенесено: [TIMES] RULE TIMESTEP", "Не перенесено: [ENERGY] GLOBAL PATTERN",
                                    "Не перенесено: [LEAKAGE]"})
           EXPECT_TRUE(all.contains(QString::fromUtf8(listed))) << listed << "\n" << all.toStdString();
         // The title and the settings of the engine's own report hold nothing of the model.
         for (const char *unlisted : {"DEMAND MODEL", "MINIMUM PRESSURE", "REQUIRED PRESSURE", "PRESSURE EXPONENT",
                                      "STATISTIC", "MIXING", "PAGE", "QUALITY", "[REPORT]", "[TITLE]"})
           EXPECT_FALSE(all.contains(QString::fromUtf8(unlisted))) << unlisted << "\n" << all.toStdString();
       }},
      {"a long pattern, one multiplier a line",
       [] {
         QStringList t = kNet;
         t << "[Patterns]";
         for (int i = 0; i < 8760; ++i)
           t << QStringLiteral("P8760 %1").arg(1 + (i % 7) / 10.0);
         return t;
       }(),
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         TMemTable *dpat = SemOf(M, "Table", "DPattern");
         const qint64 p = RowOf(dpat, "Name", QStringLiteral("P8760"));
         ASSERT_GE(p, 0);
         EXPECT_EQ(dpat->SubCnt(dpat->ColID("Data"), p), 8760);
         EXPECT_EQ(dpat->GetSub(dpat->ColID("Data"), p, 8760), "1.2"); // 8759 % 7 is 2
       }},
      {"controls become rules, told once with the count; a rule no template can say is left out whole",
       kNet + QStringList{"[Controls]", "LINK P2 CLOSED IF NODE J1 BELOW 20", "LINK P2 OPEN IF NODE J1 ABOVE 30",
                          "LINK P2 CLOSED AT TIME 2:30", "LINK P2 OPEN AT CLOCKTIME 12 AM",
                          "LINK P2 OPEN AT CLOCKTIME 1:15 PM", "LINK P2 OPEN IF PRESSURE 4",
                          "[Rules]", "RULE A", "IF NODE J1 HEAD > 3", "THEN LINK P2 STATUS IS OPEN",
                          "RULE B", "IF NODE J1 PRESSURE > 3", "AND LINK P1 FLOW < 1", "THEN LINK P9 STATUS IS OPEN",
                          "RULE C", "IF SYSTEM CLOCKTIME = 7:30 PM", "THEN LINK P2 STATUS IS CLOSED"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString()); // B is not read, so its unknown link fails nothing
         TMemTable *rules = SemOf(M, "Model", "Rule");
         EXPECT_EQ(rules->Count(), 5 + 2);
         EXPECT_LT(RowOf(rules, "Name", QStringLiteral("B")), 0);
         const auto value = [&](const char *Name) { return Cell(rules, "IfVal", RowOf(rules, "Name", QString::fromUtf8(Name))); };
         EXPECT_EQ(value("Control 2"), "2:30:00");
         EXPECT_EQ(value("Control 3"), "0:00:00");
         EXPECT_EQ(value("Control 4"), "13:15:00");
         EXPECT_EQ(value("C"), "19:30:00");
         const QString all = Joined(R.Warnings);
         EXPECT_TRUE(all.contains(QStringLiteral("отличаться: [Controls] строка 1, строка 2, "
                                                 "строка 3, … (всего: 5)")))
             << all.toStdString();
         EXPECT_TRUE(all.contains(QStringLiteral("Управление не перенесено: [Controls], строка 6"))) << all.toStdString();
         EXPECT_TRUE(all.contains(QStringLiteral("[Rules], строка 4: B"))) << all.toStdString();
         // The time conditions are written as the engines read them.
         const QStringList rows = Rows(ExportWater(M), QStringLiteral("Rules"));
         EXPECT_TRUE(rows.contains(QStringLiteral("IF SYSTEM  TIME = 2:30:00 "))) << Joined(rows).toStdString();
         EXPECT_TRUE(rows.contains(QStringLiteral("IF SYSTEM  CLOCKTIME = 13:15:00 "))) << Joined(rows).toStdString();
       }},
      {"nodes without coordinates lie nowhere, their links are two points, no row of them",
       {"[Junctions]", "J1 10 1", "J2 12 2", "J3 1", "[Pipes]", "P1 J1 J2 100 200 120", "P2 J2 J3 1 1 1", "[Coordinates]",
        "J1 1 1", "J3 3 3", "[Vertices]", "P1 5 5", "P2 4 4"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         VGLayer *junc = M.GetLayer(Full("Model", "Junction"));
         const qint64 j2 = RowOf(junc->Sem(), "Name", QStringLiteral("J2"));
         EXPECT_TRUE(IsNoPlace(junc->FirstPoint(j2)));
         const TFExtent e = junc->Extent();
         EXPECT_EQ(e.MaxX, 3);
         EXPECT_EQ(e.MaxY, 3);
         VGLayer *pipes = M.GetLayer(Full("Model", "Pipe"));
         for (int i = 0; i < 2; ++i)
           EXPECT_EQ(pipes->GetGeom(pipes->Sem()->GetKey(i), false)->PointCnt(), 2);
         EXPECT_TRUE(Joined(R.Warnings).contains(QStringLiteral("Узел без координат не показан на карте: [Junctions], строка 2: J2")));
         const QStringList coords = Rows(ExportWater(M), QStringLiteral("Coordinates"));
         EXPECT_EQ(coords.size(), 2);
         EXPECT_FALSE(Joined(coords).contains(QString::number(j2) + ' ')) << Joined(coords).toStdString();
         // The project file keeps the node nowhere and reads it back.
         TAlphaRender back(TAlphaRender::TRole::Temporary);
         ASSERT_EQ(MapTest::Load(back, MapTest::Save(M)), QString());
         EXPECT_TRUE(IsNoPlace(back.GetLayer(Full("Model", "Junction"))->FirstPoint(j2)));
         // Nothing is reported of the geometry (the methods this test binds none of aside).
         for (const QString &l : back.Warnings().Lines())
           EXPECT_TRUE(l.startsWith(QStringLiteral("Неизвестное имя метода"))) << l.toStdString();
       }},
      {"a pipe's own reaction coefficient of zero stands where the pipe would take the global one",
       kNet + QStringList{"[Reactions]", "Global Wall -0.2", "Global Bulk -0.3", "Wall P1 0", "Bulk P1 0.0",
                          "Wall P2 -0.5", "[Options]", "Quality Chlorine mg/L"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         TMemTable *opt = SemOf(M, "Model", "Option");
         const qint64 o = opt->GetKey(0);
         // A pipe without a row takes the global coefficient, a wall also the
         // one the roughness correlation gives it.
         const struct {
           const char *Wall, *Correlation, *Bulk;
           bool WallZero, BulkZero;
         } globals[] = {{"-0.2", "0", "-0.3", true, true},
                        {"0", "0.5", "0", true, false},
                        {"0", "0", "-0.3", false, true},
                        {"0.0", "", "0", false, false}};
         for (const auto &g : globals) {
           opt->Put(opt->ColID("Global Wall"), o, QString::fromLatin1(g.Wall), 0);
           opt->Put(opt->ColID("Roughness Correlation"), o, QString::fromLatin1(g.Correlation), 0);
           opt->Put(opt->ColID("Global Bulk"), o, QString::fromLatin1(g.Bulk), 0);
           const QStringList rows = Rows(ExportWater(M, true), QStringLiteral("Reactions"));
           EXPECT_EQ(rows.contains(QStringLiteral("Wall P1 0")), g.WallZero) << g.Wall << " " << g.Correlation << "\n"
                                                                             << Joined(rows).toStdString();
           EXPECT_EQ(rows.contains(QStringLiteral("Bulk P1 0.0")), g.BulkZero) << g.Bulk << "\n" << Joined(rows).toStdString();
           EXPECT_TRUE(rows.contains(QStringLiteral("Wall P2 -0.5"))) << Joined(rows).toStdString();
         }
       }},
      {"this program's own text keeps whether demands follow the pressure (HDSM= in [End])",
       kNet + QStringList{"[Emitters]", "J1 20", "J2 15", "[End]", "HDSM= 1"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         TMemTable *opt = SemOf(M, "Model", "Option");
         EXPECT_EQ(Cell(opt, "HDSM", opt->GetKey(0)), "1");
         // The text the model runs by switches them on as the file did, with
         // the same required pressures.
         const QStringList text = ExportWater(M, true);
         EXPECT_EQ(Rows(text, QStringLiteral("End")), QStringList{QStringLiteral("HDSM= 1")});
         EXPECT_EQ(Rows(text, QStringLiteral("Emitters")), QStringList({QStringLiteral("J1 20"), QStringLiteral("J2 15")}));
         // Without the file's settings the model keeps its own.
         TAlphaRender own;
         NewWaterModel(own);
         TMemTable *ownOpt = SemOf(own, "Model", "Option");
         const QString before = Cell(ownOpt, "HDSM", ownOpt->GetKey(0));
         EXPECT_NE(before, "1");
         EXPECT_EQ(ImportWater(own, kNet + QStringList{"[End]", "HDSM= 1"}, false).Failure, QString());
         EXPECT_EQ(Cell(ownOpt, "HDSM", ownOpt->GetKey(0)), before);
       }},
      {"a text that goes on past an unbalanced step without extra trials is listed: the model stops there",
       kNet + QStringList{"[Options]", "Unbalanced Continue"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         const QString listed = QStringLiteral("Не перенесено: [OPTIONS] UNBALANCED CONTINUE");
         EXPECT_TRUE(Joined(R.Warnings).contains(listed)) << Joined(R.Warnings).toStdString();
         EXPECT_TRUE(Rows(ExportWater(M), QStringLiteral("Options")).contains(QStringLiteral("Unbalanced Stop ")));
         // The forms the model keeps are not listed; a fraction EPANET reads
         // as its whole part, the model as none.
         const struct {
           const char *Row;
           bool Listed;
           const char *Written;
         } forms[] = {{"Unbalanced Continue 0", true, "Unbalanced Stop "},
                      {"Unbalanced Continue 2.5", true, "Unbalanced Stop "},
                      {"Unbalanced Continue 10", false, "Unbalanced Continue 10"},
                      {"Unbalanced Stop", false, "Unbalanced Stop "},
                      {"ExtraIter 0", false, "Unbalanced Stop "}};
         for (const auto &f : forms) {
           TAlphaRender n;
           NewWaterModel(n);
           const TImported r = ImportWater(n, kNet + QStringList{"[Options]", QString::fromLatin1(f.Row)});
           EXPECT_EQ(Joined(r.Warnings).contains(listed), f.Listed) << f.Row << "\n" << Joined(r.Warnings).toStdString();
           EXPECT_TRUE(Rows(ExportWater(n), QStringLiteral("Options")).contains(QString::fromLatin1(f.Written))) << f.Row;
         }
       }},
      {"a pump's speed in [Status] runs it as EPANET reads it: 0 closes it, any other opens it",
       kNet + QStringList{"[Pumps]", "U1 R1 J2 HEAD C1", "U2 R1 J1 HEAD C1 SPEED 0.9", "U3 J1 J2 HEAD C1",
                          "[Curves]", "C1 10 50", "[Status]", "U1 0", "U2 Closed", "U2 1.2", "U3 Open"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         const QStringList text = ExportWater(M, true);
         // U1 closed (an opening then runs it at full speed, not at 0), U2
         // open at the last row's speed, U3 open as it was.
         EXPECT_EQ(Rows(text, QStringLiteral("Status")), QStringList({QStringLiteral("U1 Closed"), QStringLiteral("U3 Open")}));
         const QStringList pumps = Rows(text, QStringLiteral("Pumps"));
         ASSERT_EQ(pumps.size(), 3);
         EXPECT_FALSE(pumps[0].contains(QStringLiteral("Speed"))) << pumps[0].toStdString();
         EXPECT_TRUE(pumps[1].contains(QStringLiteral("Speed 1.2"))) << pumps[1].toStdString();
       }},
      {"[Status] rows of pipes and valves count in turn, and a number leaves a pipe as it stands",
       {"[Junctions]", "J1 10 1", "J2 12 2", "[Reservoirs]", "R1 50", "[Pipes]", "P1 R1 J1 100 200 120",
        "P2 J1 J2 100 150 120", "P3 R1 J2 100 100 120 0 Closed", "[Valves]", "V1 J1 J2 100 PRV 30",
        "V2 R1 J2 100 TCV 5", "[Status]", "P3 1", "P1 Closed", "P1 Open", "P2 Open", "P2 Closed", "V1 Open",
        "V1 Closed", "V2 Closed", "V2 2.5"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         const QStringList text = ExportWater(M, true);
         const QStringList pipes = Rows(text, QStringLiteral("Pipes"));
         ASSERT_EQ(pipes.size(), 3);
         const char *ends[] = {" Open", " Closed", " Closed"};
         for (int i = 0; i < 3; ++i)
           EXPECT_TRUE(pipes[i].endsWith(QLatin1String(ends[i]))) << pipes[i].toStdString();
         EXPECT_EQ(Rows(text, QStringLiteral("Status")), QStringList{QStringLiteral("V1 Closed")});
         EXPECT_TRUE(Rows(text, QStringLiteral("Valves"))[1].contains(QStringLiteral(" TCV 2.5"))) << Joined(text).toStdString();
       }},
      {"names mode: a rule whose name is not one word goes under its id",
       kNet + QStringList{"[Controls]", "LINK P2 CLOSED IF NODE J1 BELOW 20", "[Rules]", "RULE Keep", "IF NODE J1 HEAD > 3",
                          "THEN LINK P2 STATUS IS OPEN"},
       [](TAlphaRender &M, const TImported &R) {
         EXPECT_EQ(R.Failure, QString());
         TMemTable *rules = SemOf(M, "Model", "Rule");
         QStringList rows = Rows(ExportWater(M, true), QStringLiteral("Rules"));
         for (QString &r : rows)
           r = r.trimmed();
         EXPECT_TRUE(rows.contains(QStringLiteral("RULE ") + QString::number(RowOf(rules, "Name", QStringLiteral("Control 0")))))
             << Joined(rows).toStdString();
         EXPECT_TRUE(rows.contains(QStringLiteral("RULE Keep"))) << Joined(rows).toStdString();
         EXPECT_FALSE(Joined(rows).contains(QLatin1Char('"'))) << Joined(rows).toStdString();
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Fault);
    TAlphaRender m;
    NewWaterModel(m);
    c.Check(m, ImportWater(m, c.Text));
    History->Clear();
  }
}

TEST_F(EngineTextFaults, NoPlaceStaysRefusedForNanAndOtherInfinities) {
  VGLayer l(QStringLiteral("L"), 1);
  const double inf = std::numeric_limits<double>::infinity();
  for (const TFPoint p : {TFPoint{NAN, 1}, TFPoint{-inf, -inf}, TFPoint{inf, 1}})
    EXPECT_FALSE(FailureOf([&] { l.NewShape(1, &p, 1); }).isEmpty()) << p.X << " " << p.Y;
  const TFPoint nowhere = NoPlace();
  const qint64 id = l.NewShape(1, &nowhere, 1);
  EXPECT_TRUE(l.Extent().IsEmpty()); // a layer of objects that lie nowhere has no extent
  TGeometry g(0, nullptr, 0);
  g.ImportFromStr(l.ExportGeom(id).toLatin1());
  EXPECT_TRUE(IsNoPlace(g.GetPoint(0)));
}

// The sewer text: the older routing words read as the engine reads them; a
// fixed outfall keeps its stage, a tidal one is named and the export names it
// as the user named it.
TEST_F(EngineTextFaults, SewerRoutingWordsAndOutfallStages) {
  const struct {
    const char *Word, *Routing;
  } words[] = {{"KW", "KINWAVE"}, {"EKW", "KINWAVE"}, {"NF", "STEADY"}, {"DW", "DYNWAVE"}, {"dynwave", "DYNWAVE"}};
  for (const auto &w : words) {
    TAlphaRender m;
    NewSewageModel(m);
    TMultyTable set;
    set.ImportFromINP({"[JUNCTIONS]", "J1 5 3", "[OUTFALLS]", "O1 1 FIXED 2 NO", "O2 1 FREE NO", "O3 1 TIDAL TC1 NO",
                       "[CONDUITS]", "C1 J1 O1 100 0.013 0 0", "[OPTIONS]",
                       QStringLiteral("FLOW_ROUTING ") + QLatin1String(w.Word), "ROUTING_STEP 60",
                       "START_DATE 01/01/2004", "START_TIME 6:00", "END_DATE 12/31/2006"});
    TLoadWarnings warnings;
    ImportSewageModel(m, set, warnings);
    TMemTable *opt = SemOf(m, "Model", "Option");
    // The routing step in seconds, as the engine reads a plain number; the
    // report starts with the run when the file names no report start.
    EXPECT_EQ(Cell(opt, "RoutStep", opt->GetKey(0)), "60");
    EXPECT_EQ(Cell(opt, "ReportDT", opt->GetKey(0)), Cell(opt, "StartDT", opt->GetKey(0)));
    EXPECT_EQ(Cell(opt, "FlowRout", opt->GetKey(0)),
              QString::number(RowOf(SemOf(m, "Settings", "FlowRout"), "Name", QString::fromLatin1(w.Routing))))
        << w.Word;
    const QString all = Joined(warnings.Lines());
    EXPECT_TRUE(all.contains(QStringLiteral("Выпуск O3 типа TIDAL: уровень не перенесен; модель не может быть "
                                            "экспортирована или рассчитана, пока выпуску не задан другой тип")))
        << all.toStdString();
    EXPECT_EQ(warnings.Count(), 2) << all.toStdString(); // the tidal outfall, and the nodes without coordinates
    TMemTable *outfalls = SemOf(m, "Model", "Outfall");
    const qint64 o1 = RowOf(outfalls, "Name", QStringLiteral("O1"));
    EXPECT_EQ(Cell(outfalls, "Stage", o1), "2");
    const QString failure = FailureOf([&] { ExportSewageText(m, 0); });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Не задан тип выпуска: выпуск «O3»;"))) << failure.toStdString();
    EXPECT_EQ(m.GetLayer(Full("Model", "Outfall"))->DelGeom(RowOf(outfalls, "Name", QStringLiteral("O3"))), QString());
    const QStringList rows = SectionLines(ExportSewageText(m, 0), QStringLiteral("Outfalls"));
    EXPECT_EQ(rows.first(), QString::number(o1) + QStringLiteral(" 1 FIXED 2 NO")) << Joined(rows).toStdString();
    History->Clear();
  }
}
