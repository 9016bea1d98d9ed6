#pragma once
// Heat models for the heat-run tests: a small one in memory, a station
// feeding a consumer through a supply pipe and back through its return, with
// every layer and table the run reads, beside a doubled engine text naming
// its elements; and the run network as a project file, whose engine text the
// heat export writes.

#include "CalcTestKit.h"

#include "calc/HeatCalc.h"
#include "core/MappedLines.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "inp/HeatExport.h"
#include "inp/SectionTables.h"
#include "map/MapModel.h"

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

// The run network as a project made from the heat template: station 1
// ("ТЭЦ", 90 degrees, RevPress 20), its pump 20 (IsOnRev 0, head curve 510) to
// junction 3, valve 60 (TCV, setting 0) to junction 4 and pipe 10 (100 m,
// 200 mm) to the consumer junction 2 (HeatReq 1), whose water returns the
// same way into the station; temperature pattern 700 and curve 500 as in
// THeatModel, the option row 1 with a day in hour steps.
// Table positions: nodes 2, 3, 4, station 1; links 10, 20, 60.
class THeatProject {
public:
  TAlphaRender Model;
  VGLayer *Junc, *Resr, *Pipe, *Pump, *Valv, *Opt, *TPat, *Dev;

  THeatProject() {
    TAnsiList text;
    text.LoadFromFile(TestDataDir() + QStringLiteral("/heat/HeatRun.zidIrez"));
    EXPECT_EQ(Model.ImportTabBase(text, QString()), QString());
    auto layer = [&](const char *Group, const char *Name) {
      VGLayer *l = Model.GetLayer(Full(Group, Name));
      EXPECT_NE(l, nullptr) << Name;
      return l;
    };
    Junc = layer("Model", "Junction");
    Resr = layer("Model", "Reservoir");
    Pipe = layer("Model", "Pipe");
    Pump = layer("Model", "Pump");
    Valv = layer("Model", "Valve");
    Opt = layer("Model", "Option");
    TPat = layer("Table", "TPattern");
    Dev = layer("Model", "Device");
  }
};

// The engine text the heat export writes for a model, as the run opens it.
inline QByteArray ExportedText(TAlphaRender &Model) {
  TMultyTable set;
  ExportHeatModel(Model, set, false, QStringLiteral("0.5"));
  QStringList lines;
  set.ExportToINP(lines);
  return TMultyTable::LinesToAnsi(lines);
}

} // namespace HeatTest
