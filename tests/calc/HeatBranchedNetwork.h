/*
 * Construction does all the work: the constructor creates the layers, then Build fills the tables,
 * draws a random tree and writes it out. One loop puts each junction and pipe into the model
 * layers and into text streams at the same time, with the same IDs and sizes, so Model and Text
 * stay in step. In the text an element appears twice, with F before its ID on the supply side and
 * R on the return side. A change to a value in one form has to be made in the other as well.
 */
#pragma once
// A generated branched heat network for the heat run's benchmark and its
// energy-balance test: one station pumping into a tree of 2,000 consumer
// junctions (every junction a consumer, half of them regulated by a curve, a
// fifth with hot water on a pattern, a third with a power regulator), a day
// in hour steps; the model in memory beside the doubled engine text.

#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

namespace HeatBranched {

constexpr int Consumers = 2000;
// With the root as k = 0, junctions take IDs 10 to 2010 and pipes 100001 to 102000, so the two
// ranges stay apart.
constexpr qint64 StationID = 1, PumpID = 2, FirstJunction = 10, FirstPipe = 100000;
constexpr double ConsumerFlow = 5; // m3/h each, for sizing the pipes

inline QString Full(const char *Group, const char *Name) { return QLatin1String(Group) + QChar(0x08) + QLatin1String(Name); }

// Model and Text are both complete when the constructor returns; the pointers give access to the
// layers that Build fills.
struct THeatBranchedNetwork {
  TAlphaRender Model;
  QByteArray Text;
  VGLayer *Junc = nullptr, *Resr = nullptr, *Pipe = nullptr, *Pump = nullptr, *Opt = nullptr, *TPat = nullptr,
          *DPat = nullptr, *Curve = nullptr;

  // Columns is split at spaces, so an underscore stands for a space inside a name: "Pattern_Start"
  // becomes the column "Pattern Start", which is how Put must ask for it.
  VGLayer *Layer(const char *Group, const char *Name, const char *Columns) {
    auto *l = new VGLayer(Full(Group, Name) + QStringLiteral("=") + QLatin1String(Name), -1);
    l->Sem()->SetNextIDPtr(Model.NextIDPtr());
    for (const QString &c : QString::fromLatin1(Columns).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      l->Sem()->AddCol(QString(c).replace(QLatin1Char('_'), QLatin1Char(' ')));
    Model.Add(l);
    return l;
  }
  // The row has to exist already: table rows come from Sem()->Add, drawn objects from NewGeom.
  static void Put(VGLayer *L, qint64 ID, const char *Col, const QString &V) {
    L->Sem()->Put(L->Sem()->ColID(QLatin1String(Col)), ID, V, -1);
  }
  static void Point(VGLayer *L, qint64 ID, TFPoint P) { L->NewGeom(TGeometry(P), &ID); }
  // Draws a two-point line and ties its start (true) to From and its end (false) to To. Build
  // creates both end objects before it calls this.
  static void Line(VGLayer *L, qint64 ID, VGLayer *From, qint64 FromID, TFPoint A, VGLayer *To, qint64 ToID, TFPoint B) {
    const TFPoint pts[2] = {A, B};
    TGeometry g(3, nullptr, 0);
    g.SetPointCnt(0);
    g.SetPartCnt(0);
    g.AddPart(pts, 2);
    L->NewGeom(g, &ID);
    L->SetMaster(ID, true, From, FromID);
    L->SetMaster(ID, false, To, ToID);
  }

  THeatBranchedNetwork() {
    Model.LoadGroups({QStringLiteral("Model=Модель"), QStringLiteral("Table=Таблицы"),
                      QStringLiteral("Settings=Настройки")});
    Junc = Layer("Model", "Junction",
                 "Elevation HeatReq IndoorTemp NomAVG HotWater HalfHeat Regulator StartSet TempCurv IntDiam Pattern "
                 "AutoDemand AutoFlow");
    Resr = Layer("Model", "Reservoir", "Elevation OutputTemp MaxPower TempCurv TempPatt RevPress");
    Layer("Model", "Tank", "Elevation");
    Layer("Model", "Shunt", "Elevation OutputTemp StartSet FixMix");
    Pipe = Layer("Model", "Pipe", "Length Diameter Roughness StartTemp RStartTemp");
    Pump = Layer("Model", "Pump", "IsOnRev StartTemp RStartTemp");
    Layer("Model", "Valve", "StartTemp RStartTemp");
    Layer("Model", "HChanger", "OutputTemp RevPress TempCurv");
    Layer("Model", "Thermostat", "Diameter TempCurv Type Setting");
    Opt = Layer("Model", "Option",
                "EnergyUnit NominalTemp StartTemp TempPatt IndoorTemp NomAVG HalfHeat Pattern_Start Pattern_Timestep");
    TPat = Layer("Table", "TPattern", "Data");
    DPat = Layer("Table", "DPattern", "Data");
    Curve = Layer("Table", "TCurve", "X Y");
    Layer("Settings", "ThType", "Code");
    Layer("Model", "Device", "Ref Field");
    Build();
  }

  void Build() {
    Opt->Sem()->Add(1);
    for (auto [c, v] : {std::pair{"EnergyUnit", "2"}, {"NominalTemp", "-30"}, {"StartTemp", "5"}, {"TempPatt", "700"},
                        {"IndoorTemp", "20"}, {"NomAVG", "80"}, {"HalfHeat", "24"}, {"Pattern Start", "0"},
                        {"Pattern Timestep", "3600"}})
      Put(Opt, 1, c, QLatin1String(v));
    QString outdoor, hotWater;
    // One value per hour, matching the 3600 step. The outdoor series starts at -15, peaks at -10
    // for h = 6 and drops to -20 for h = 18; the hot-water series stays between 0 and 1.
    for (int h = 0; h < 24; ++h) {
      outdoor += QString::number(-15 + 5 * std::sin(h * M_PI / 12)) + QStringLiteral("\r\n");
      hotWater += QString::number(0.5 + 0.5 * std::sin(h * M_PI / 12 - 1)) + QStringLiteral("\r\n");
    }
    TPat->Sem()->Add(700);
    Put(TPat, 700, "Data", outdoor);
    DPat->Sem()->Add(800);
    Put(DPat, 800, "Data", hotWater);
    Curve->Sem()->Add(500);
    // The X span contains both the outdoor series (-20 to -10) and NominalTemp (-30).
    Put(Curve, 500, "X", QStringLiteral("-40\r\n10"));
    Put(Curve, 500, "Y", QStringLiteral("30\r\n10"));

    // A fixed seed and plain remainders give the same network on every run and platform, which the
    // library's distributions would not promise. Adding, removing or moving a gen() call changes
    // everything drawn after it.
    std::mt19937 gen(20261213);
    // Junction k > 0 hangs on an earlier one, mostly one of the latest, so
    // the tree has long branches with side branches.
    std::vector<int> parent(Consumers + 1, -1), below(Consumers + 1, 1);
    std::vector<TFPoint> at(Consumers + 1);
    at[0] = {10, 0};
    for (int k = 1; k <= Consumers; ++k) {
      const int back = int(gen() % 8);
      // The parent index is always below k, which later steps depend on. For k = 100 and back = 3
      // it is 96; for k = 3 and back = 5 the result -3 is raised to 0, the root.
      parent[size_t(k)] = gen() % 10 == 0 ? int(gen() % unsigned(k)) : std::max(0, k - 1 - back);
      const TFPoint p = at[size_t(parent[size_t(k)])];
      // Each junction lies 20 to 99 to the right of its parent and up to 60 above or below it. The
      // cast to int comes before the subtraction because the generator's values are unsigned and
      // would wrap.
      at[size_t(k)] = {p.X + 20 + double(gen() % 80), p.Y + double(int(gen() % 121) - 60)};
    }
    // Counts the junctions in each subtree, itself included. Going from the last index down means
    // a junction's own count is final before it is added to its parent; a chain 0-1-2 gives 3, 2,
    // 1.
    for (int k = Consumers; k > 0; --k)
      below[size_t(parent[size_t(k)])] += below[size_t(k)];

    // Separate streams, because one pass over the junctions produces entries that belong in
    // different places of the text.
    std::ostringstream jun, pip, ret, mix;
    Point(Resr, StationID, {0, 0});
    for (auto [c, v] : {std::pair{"Elevation", "0"}, {"OutputTemp", "95"}, {"MaxPower", "100000"}})
      Put(Resr, StationID, c, QLatin1String(v));
    for (int k = 0; k <= Consumers; ++k) {
      const qint64 id = FirstJunction + k;
      Point(Junc, id, at[size_t(k)]);
      const int elev = int(gen() % 20);
      Put(Junc, id, "Elevation", QString::number(elev));
      jun << " F" << id << " " << elev << " 0\n R" << id << " " << elev << " 0\n";
      // The root only passes water on: it has no heat demand, no link from supply to return and no
      // parent pipe.
      if (k == 0)
        continue;
      Put(Junc, id, "HeatReq", QString::number(0.05 + double(gen() % 100) / 1000.0));
      Put(Junc, id, "IntDiam", QStringLiteral("15"));
      if (k % 2)
        Put(Junc, id, "TempCurv", QStringLiteral("500"));
      // The conditions overlap on purpose of coverage: k = 15 has curve, hot water and regulator,
      // while k = 30 has no curve.
      if (k % 5 == 0) {
        Put(Junc, id, "HotWater", QStringLiteral("0.02"));
        Put(Junc, id, "Pattern", QStringLiteral("800"));
      }
      if (k % 3 == 0)
        Put(Junc, id, "Regulator", QStringLiteral("1"));
      // The link from F to R through the consumer closes the loop; without it supply water would
      // have no way into the return tree.
      mix << " M" << id << " F" << id << " R" << id << " 1.0 15 0.5 3\n";
      // The pipe from the parent, sized for the consumers below it.
      const qint64 pid = FirstPipe + k, from = FirstJunction + parent[size_t(k)];
      const int len = 50 + int(gen() % 100);
      const double q = ConsumerFlow * below[size_t(k)];
      // Rounded to 10 mm and at least 50. One consumer below gives q = 5 and 34 mm, raised to 50;
      // 100 consumers give q = 500 and 343 mm, rounded to 340.
      const int d = std::max(50, int(std::lround(1000 * std::sqrt(q / 4241.0) / 10) * 10));
      Line(Pipe, pid, Junc, from, at[size_t(parent[size_t(k)])], Junc, id, at[size_t(k)]);
      Put(Pipe, pid, "Length", QString::number(len));
      Put(Pipe, pid, "Diameter", QString::number(d));
      Put(Pipe, pid, "Roughness", QStringLiteral("0.5"));
      pip << " F" << pid << " F" << from << " F" << id << " " << len << " " << d << " 0.5 0 Open\n";
      // Same length and diameter as the supply pipe but with its ends swapped, so return water
      // runs from child to parent.
      ret << " R" << pid << " R" << id << " R" << from << " " << len << " " << d << " 0.5 0 Open\n";
    }
    // The station's pump into the root junction; its other side brings the
    // return water back into the station.
    Line(Pump, PumpID, Resr, StationID, {0, 0}, Junc, FirstJunction, at[0]);
    // Agrees with the text, where the pump is the F element and the R element is a plain pipe.
    Put(Pump, PumpID, "IsOnRev", QStringLiteral("0"));
    std::ostringstream t;
    // Both sides meet at the single reservoir F1: the pump draws from it, and a short, wide pipe
    // brings the return back. The head curve's one point is the total flow, 5 * 2000 = 10000, at a
    // head of 40.
    t << "[TITLE]\n\n[JUNCTIONS]\n"
      << jun.str() << "\n[RESERVOIRS]\n F" << StationID << " 20\n\n[PIPES]\n"
      << pip.str() << ret.str() << " R" << PumpID << " R" << FirstJunction << " F" << StationID
      << " 1 1000 0.5 0 Open\n"
      << mix.str() << "\n[PUMPS]\n F" << PumpID << " F" << StationID << " F" << FirstJunction
      << " HEAD 1\n\n[VALVES]\n\n[TAGS]\n\n[STATUS]\n\n[PATTERNS]\n\n[CURVES]\n 1 " << ConsumerFlow * Consumers
      << " 40\n\n[CONTROLS]\n\n[RULES]\n\n[ENERGY]\n\n[QUALITY]\n\n[SOURCES]\n\n[REACTIONS]\n\n[MIXING]\n\n"
         "[TIMES]\n Duration 24:00:00\n Hydraulic Timestep 1:00:00\n Pattern Timestep 1:00:00\n"
         " Report Timestep 1:00:00\n Start ClockTime 0:00:00\n\n[REPORT]\n\n[OPTIONS]\n Units CMH\n"
         " Headloss D-W\n Trials 100\n Unbalanced Continue 10\n\n[COORDINATES]\n\n[VERTICES]\n\n[LABELS]\n\n"
         "[BACKDROP]\n\n[PRESS]\n\n[END]\n HDSM= 0\n";
    Text = QByteArray::fromStdString(t.str());
  }
};

} // namespace HeatBranched
