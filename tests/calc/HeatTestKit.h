#pragma once
// A small heat model in memory for the heat-run tests: a station feeding a
// consumer through a supply pipe and back through its return, with every layer
// and table a heat model has, and a doubled engine text naming its elements.

#include "CalcTestKit.h"

#include "calc/HeatCalc.h"
#include "core/VORNMemTable.h"
#include "geo/OXU_Geom.h"
#include "geo/VornGisLayer.h"
#include "map/AlphaRenderer.h"

#include "TestData.h"

#include <QFile>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace HeatTest {

inline QString Full(const char *Group, const char *Name) {
  return QLatin1String(Group) + QChar(0x08) + QLatin1String(Name);
}

// Station 1, consumer junction 2, supply-and-return pipe 10 from 1 to 2,
// pump 20 on the return line (1 to 2 by its drawing), curve 500, option row 1;
// the engine also knows shunt 30 and thermostat 50 from junction 2 to it, which
// a test adds to the model when it needs them.
inline const char *EngineText = R"([JUNCTIONS]
 F2 10 0
 R2 10 0
 F30 10 0
 R30 10 0
[RESERVOIRS]
 F1 60
 R1 0
[PIPES]
 F10 F1 F2 100 200 100
 R10 R2 R1 100 200 100
 M2 F2 R2 10 35 100
 F50 F2 F30 10 50 100
 R50 R30 R2 10 50 100
[PUMPS]
 F20 R2 R1 HEAD C1
 R20 F1 F2 HEAD C1
[CURVES]
 C1 10 20
[TIMES]
 Duration 24:00
 Hydraulic Timestep 1:00
 Report Timestep 1:00
[OPTIONS]
 Units CMH
[END]
)";

class THeatModel {
public:
  TAlphaRender Model;
  VGLayer *Junc, *Resr, *Tank, *Shnt, *Pipe, *Pump, *Valv, *HChg, *Thst, *Opt, *TPat, *DPat, *Curve, *ThType, *Dev;

  explicit THeatModel(const char *Skip = nullptr) {
    Model.LoadGroups({QStringLiteral("Model=Модель"), QStringLiteral("Table=Таблицы"),
                      QStringLiteral("Settings=Настройки")});
    auto layer = [&](const char *Group, const char *Name, const char *Columns) -> VGLayer * {
      if (Skip && QLatin1String(Skip) == QLatin1String(Name))
        return nullptr;
      auto *l = new VGLayer(Full(Group, Name) + QStringLiteral("=") + QLatin1String(Name), -1);
      l->Sem()->SetNextIDPtr(Model.NextIDPtr());
      for (const QString &c : QString::fromLatin1(Columns).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        l->Sem()->AddCol(QString(c).replace(QLatin1Char('_'), QLatin1Char(' ')));
      EXPECT_TRUE(Model.Add(l));
      return l;
    };
    Junc = layer("Model", "Junction",
                 "Name Elevation HeatReq HeatMult IndoorTemp NomAVG HotWater HalfHeat Regulator StartSet TempCurv "
                 "IntDiam Pattern AutoDemand AutoFlow");
    Resr = layer("Model", "Reservoir", "Name Elevation OutputTemp MaxPower TempCurv TempPatt RevPress");
    Tank = layer("Model", "Tank", "Name Elevation");
    Shnt = layer("Model", "Shunt", "Name Elevation OutputTemp StartSet FixMix");
    Pipe = layer("Model", "Pipe",
                 "Name Length Diameter Roughness RLength RDiameter RRoughness HeatWall HeatLoss StartTemp RStartTemp "
                 "FAct FActTime RAct RActTime");
    Pump = layer("Model", "Pump", "Name IsOnRev Junction StabPress Pattern StartTemp RStartTemp");
    Valv = layer("Model", "Valve", "Name IsOnRev StartTemp RStartTemp");
    HChg = layer("Model", "HChanger", "Name OutputTemp RevPress TempCurv RDiameter");
    Thst = layer("Model", "Thermostat", "Name Diameter TempCurv Type Setting");
    Opt = layer("Model", "Option",
                "EnergyUnit NominalTemp StartTemp TempPatt IndoorTemp NomAVG HalfHeat Roughness DefOrificeWidth "
                "HeatMult HeatWall HeatLoss IntDiam Weather Pattern_Start Pattern_Timestep");
    TPat = layer("Table", "TPattern", "Data");
    DPat = layer("Table", "DPattern", "Data");
    Curve = layer("Table", "TCurve", "X Y");
    ThType = layer("Settings", "ThType", "Code");
    Dev = layer("Model", "Device", "Ref Field");
    if (Opt) {
      Opt->Sem()->Add(1);
      SetAll(Opt, 1,
             {{"EnergyUnit", "2"}, {"NominalTemp", "-30"}, {"StartTemp", "5"}, {"TempPatt", "700"},
              {"IndoorTemp", "20"}, {"NomAVG", "80"}, {"HalfHeat", "24"}, {"Roughness", "0.5"},
              {"DefOrificeWidth", "3"}, {"Pattern Start", "0"}, {"Pattern Timestep", "3600"}});
    }
    if (TPat)
      Row(TPat, 700, {{"Data", "-10\r\n-20"}});
    if (Curve)
      Row(Curve, 500, {{"X", "10\r\n20"}, {"Y", "1\r\n2"}});
    Point(Resr, 1, 0, {{"Name", "ТЭЦ"}, {"Elevation", "0"}, {"OutputTemp", "90"}, {"MaxPower", "100"}});
    Point(Junc, 2, 100, {{"Elevation", "10"}, {"HeatReq", "1"}});
    Line(Pipe, 10, Resr, 1, Junc, 2, {{"Length", "100"}, {"Diameter", "200"}, {"Roughness", "0.1"}});
    Line(Pump, 20, Resr, 1, Junc, 2, {{"IsOnRev", "1"}});
  }

  static void SetAll(VGLayer *L, qint64 ID, std::initializer_list<std::pair<const char *, const char *>> Cells) {
    for (const auto &[col, val] : Cells) {
      const int c = L->Sem()->ColID(QLatin1String(col));
      ASSERT_NE(c, 0) << col;
      L->Sem()->Put(c, ID, QString::fromUtf8(val), -1);
    }
  }
  static void Row(VGLayer *L, qint64 ID, std::initializer_list<std::pair<const char *, const char *>> Cells) {
    if (!L)
      return;
    L->Sem()->Add(ID);
    SetAll(L, ID, Cells);
  }
  using TCells = std::initializer_list<std::pair<const char *, const char *>>;
  static void Point(VGLayer *L, qint64 ID, double X, TCells Cells) {
    L->NewGeom(TGeometry(TFPoint{X, 0}), &ID);
    SetAll(L, ID, Cells);
  }
  // A line object from (From, FromID) to (To, ToID), tied at both ends.
  // Points lie on the x axis at X; the line runs from X0 to X1.
  static void Line(VGLayer *L, qint64 ID, VGLayer *From, qint64 FromID, VGLayer *To, qint64 ToID, TCells Cells,
                   double X0 = 0, double X1 = 100) {
    const TFPoint pts[2] = {{X0, 0}, {X1, 0}};
    TGeometry g(3, nullptr, 0);
    g.SetPointCnt(0);
    g.SetPartCnt(0);
    g.AddPart(pts, 2);
    L->NewGeom(g, &ID);
    L->SetMaster(ID, true, From, FromID);
    L->SetMaster(ID, false, To, ToID);
    SetAll(L, ID, Cells);
  }
};

// The engine text of the run network (MakeRunNetwork), as the heat export
// writes it: [PRESS] after [BACKDROP], [END] with its "HDSM=" row.
inline QByteArray RunText() { return FileBytes(TestDataDir() + QStringLiteral("/heat/HeatRun.inp")); }

// Re-ties the model to the network of RunText(): station 1, pump 20 to
// junction 3, valve 60 to junction 4, supply-and-return pipe 10 to the
// consumer junction 2, whose water returns the same way into the station.
// Table positions: nodes 2, 3, 4, station 1; links 10, 20, 60.
// The new junctions lie where the re-tied line ends already are, since a tie
// must not move a line.
inline void MakeRunNetwork(THeatModel &M) {
  THeatModel::Point(M.Junc, 3, 100, {{"Elevation", "0"}});
  THeatModel::Point(M.Junc, 4, 0, {{"Elevation", "0"}});
  M.Pump->RemoveMaster(20, false);
  M.Pump->SetMaster(20, false, M.Junc, 3);
  THeatModel::SetAll(M.Pump, 20, {{"IsOnRev", "0"}});
  THeatModel::Line(M.Valv, 60, M.Junc, 3, M.Junc, 4, {}, 100, 0);
  M.Pipe->RemoveMaster(10, true);
  M.Pipe->SetMaster(10, true, M.Junc, 4);
  THeatModel::SetAll(M.Resr, 1, {{"RevPress", "20"}});
}

} // namespace HeatTest
