#pragma once
// THeatCalc: the district-heating calculation run.
//
// The water engine solves the hydraulics of the doubled network the heat
// export writes: every node and link exists twice, "F"+id on the supply side
// and "R"+id on the return side, and a consumer junction adds the link
// "M"+id between its two nodes. Temperatures, heat losses and consumer heat
// are carried by the run itself on its two tables AltNode and AltLink.
//
// Table layout: position 0 of both tables is empty. AltNode holds the
// junctions, stations, tanks and shunts; AltLink the pipes, pumps, valves,
// heat exchangers and thermostats, each in its layer's row order.
//
// The main window creates the run, asks HeatCheckPrereq, opens the model in
// Engine, writes the results header into FileStream, calls HotInit, InitH and
// SetHtime on its own thread and starts the run. Afterwards the run reads only
// its own tables and its copy of the curve table; the layers serve only as
// identities and for object keys, so the model stays editable.
//
// Time is the elapsed run time (its "h:mm" text is the thread's Minutes);
// the engine's Htime runs ahead of it by the start second of the day. The regulation step and the weather device read
// the outdoor temperature at Htime, everything else at Time.

#include "calc/CalcThread.h"
#include "calc/WaterEngineBinding.h"
#include "calc/HeatCalcSegments.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TAlphaRender;
class TCalcLog;
class TDataManager;
class TMemTable;
class TStringList;
class VGLayer;

// One outflow of a node in a thermal step: the receiving signed node (n the
// supply node, -n the return node) and the link (l a supply link, -l the
// return link of l, 0 the node's own consumer link).
struct THeatOutflow {
  int Node = 0;
  int Link = 0;
};

struct THeatDemand {
  double BaseDDM = 0, BaseHDM = 0;
};

struct THeatNode {
  VGLayer *L = nullptr;
  qint64 ID = 0;
  int FEng = -1, REng = -1;
  float FTemp = 0, RTemp = 0;
  float FVol = 0, RVol = 0; // m3 mixed in this step (at time 0: m3/h of inflow)
  float FPower = 0;
  int FReq = 0, RReq = 0, FReady = 0, RReady = 0;
  // Order in which the node was first reached in the thermal step (0: not
  // yet); beside the other fields every mixing reads.
  int Step = 0;
  std::vector<THeatOutflow> FOut, ROut;
  float FHeatReq = 0; // consumer: heating load (internal unit); shunt: unmixed supply temperature
  float HotWaterGVS = 0;
  float PatMult = 1;
  float FIndoor = 0, FCurIndoor = 0, FNomAVG = 0;
  int FHalfHeat = 0; // seconds
  bool Regulator = false;
  bool ShortfallLogged = false; // the log already names this consumer as short of flow
  bool Served = false;          // water passed the consumer link in this thermal step
  float Sett = 0; // consumer opening 0..1, shunt mixing flow m3/h
  float DirTemp = 0;
  int MEng = -1;
  float JncIntDiam = 0; // mm
  QString JncTempCurv;
  float ShntStartSett = 0;
  QString ShntFixMix;
  float ShntTemp = 0;
  int SlaveLink = 0;
  float JuncGVS = 0;
  QString JuncDemPat;
  float ResrRevPress = 0;
  QString ResrTempCurv;
  float ResrOutTemp = 0;
  float ResrMaxPower = 0;
  QString ResrTempPat;
  int AdoptDemand = -1, AdoptFlow = -1;
  std::vector<THeatDemand> Demands;
};

struct THeatLink {
  VGLayer *L = nullptr;
  qint64 ID = 0;
  bool IsOnRev = false; // a pump or valve on the return line: FEng and REng swap names
  int FEng = -1, REng = -1;
  float FDiam = 0, RDiam = 0; // mm
  float FLen = 0, RLen = 0;   // m
  float FWall = 0, RWall = 0;
  float FHeatloss = 0, RHeatloss = 0; // W/(m2*K)
  // Water segments in the run's store (no room: none on that side).
  THeatSegmentSlot FPart, RPart;
  // The flow a side's segments last ran with went against the engine
  // link's sign: their item 0 lies at the other end of the link.
  bool FBack = false, RBack = false;
  float Sett = 0;
  int SNode = 0, DNode = 0;
  QString ThstType, ThstTCurve, HChgTempCurv;
  float HChgOutTemp = 0, HChgRevPress = 0;
  // The engine link of the element itself: the export names a pump or valve
  // "F"+id on either line, so for one on the return line it is REng.
  int OwnEng() const { return IsOnRev ? REng : FEng; }
};

// The run's internal power per one unit of the model's option EnergyUnit
// (its stored code): the loads typed in that unit are multiplied by it, and
// the heat the run reports is divided by it to be read in the same unit.
double HeatEnergyFactor(const QString &Code);

class THeatCalc : public TCalcThread {
public:
  // Finds the model's fourteen layers and the curve table (a missing one
  // raises "Слой не найден: " and its name; the temperature patterns "Не
  // найден список температурных графиков."), copies the curve table and
  // loads the run's own engine (LibPath as TEpaEngine16 takes it).
  THeatCalc(TAlphaRender &Render, double Moment, const QString &LibPath = QString());
  ~THeatCalc() override;
  THeatCalc(const THeatCalc &) = delete;
  THeatCalc &operator=(const THeatCalc &) = delete;

  // Problems that make the run meaningless, one line each; lines about an
  // object end with "=" and its id and carry its layer. Empty: the run may go.
  std::unique_ptr<TStringList> HeatCheckPrereq();

  // Builds the tables from the model and the opened engine; DM may be null.
  // Raises on text where a number is required.
  void HotInit(TDataManager *DM, double StartMoment);

  int GetNode(const VGLayer *Layer, int Row) const;
  int GetLink(const VGLayer *Layer, int Row) const;
  int GetAltNode(const VGLayer *Layer, qint64 ID) const;
  int GetAltLink(const VGLayer *Layer, qint64 ID) const;
  bool IsJunction(int Node) const { return Node > 0 && Node <= JuncLayerCnt; }
  bool IsReserv(int Node) const { return Node > JuncLayerCnt && Node <= JuncLayerCnt + ResrLayerCnt; }

  // A value of a pattern (one number per line) at Time seconds; raises on a
  // pattern without lines, a step of 0 or a line that is no number.
  float PatternValue(const QString &Pattern, int Time, bool Interpolate) const;
  // The curve CurveID of the run's curve table at X; NaN when not found.
  float CurveValue(const QString &CurveID, float X) const;
  float DeviceValue(int DevNo, int Time) const;
  static QString ObjectKey(const VGLayer *Layer, qint64 ID);

  // Before a hydraulic step: shunt mixing flows, consumer regulators and
  // thermostats into the engine, from the temperatures of the last thermal
  // step. HydStep: the length of the last hydraulic step, over which the
  // thermal step carried the water; Time: elapsed run seconds.
  void RegulationStep(int HydStep, int Time);
  // The outdoor temperature: the weather device's value at DeviceAt seconds,
  // else (no device, or no value from it) the outdoor-temperature pattern's
  // at PatternAt. A missing value would spread through every indoor and
  // pipe temperature for the rest of the run.
  float OutdoorTemperature(int DeviceAt, int PatternAt);

  // At a report time: records the current state into Stream and computes
  // the temperatures of the coming interval Dt (seconds, 1 after the last
  // step) from the engine's flows.
  void ThermalStep(QIODevice &Stream, int Time, int Dt);
  // At a hydraulic step between report times: the same without a record,
  // so the water moves and cools through every hydraulic step with its own
  // flows, however many of them a report step holds.
  void CarryStep(int Time, int Dt);
  // Measured values into the engine before a hydraulic step, and from the
  // second step on the demand and flow factors adapted to measured flows.
  // Htime: the elapsed run time the thread passes.
  void UpdateActiveDev(int Htime);
  // Applies every scheduled link action due by Time, once, in due order.
  void ApplyScheduledActions(int Time);

  // Appends the result record of the current state (head, node records, link
  // records) and cools every pipe segment by the heat loss of the coming
  // interval Dt at outdoor temperature Tout. A failed write raises.
  void WriteResultRecords(QIODevice &Stream, int Time, int Dt, float Tout);
  // Bytes of one result record.
  qint64 RecordSize() const;

  std::unique_ptr<TEpaEngine16> Engine;
  // The results writer, positioned after the results header; the end
  // handler takes it away.
  std::unique_ptr<QIODevice> FileStream;
  // The engine's hydraulic and report steps, seconds (taken at the start).
  int HydStep = 0, ReportStep = 0;
  std::vector<THeatNode> AltNode;
  std::vector<THeatLink> AltLink;
  THeatSegmentStore Segments; // the water segments of every link side
  THeatSegmentList Part(THeatSegmentSlot &Slot) { return {Segments, Slot}; }
  // The mean temperature of a side's segments; 0 when it has none.
  float MeanOf(const THeatSegmentSlot &Slot) {
    if (!Slot)
      return 0;
    // The mean only reads the items.
    const THeatSegmentList l = Part(const_cast<THeatSegmentSlot &>(Slot));
    return HeatSegments::MeanSegmentTemperature(&l);
  }
  // Scheduled link actions: "due time as 8 hexadecimal digits=code", each
  // with its engine link index, in due order.
  struct TAction {
    QString Name, Code;
    int Link = -1;
  };
  std::vector<TAction> ActList;
  // Measured values: "table position=field" with the device number.
  struct TDevLine {
    QString Name;
    int DevNo = -1;
  };
  std::vector<TDevLine> NodeDev, LinkDev;

  TDataManager *DataManager = nullptr;
  double StartMoment = 0;
  VGLayer *ShntLayer = nullptr, *ResrLayer = nullptr, *SettLayer = nullptr, *TPatLayer = nullptr,
          *JuncLayer = nullptr, *ThstLayer = nullptr, *PumpLayer = nullptr, *HChgLayer = nullptr,
          *DPatLayer = nullptr, *PipeLayer = nullptr, *ValvLayer = nullptr, *TankLayer = nullptr,
          *ThType = nullptr, *DevLayer = nullptr;
  std::unique_ptr<TMemTable> CurveSem;
  int ShntLayerCnt = 0, JuncLayerCnt = 0, ResrLayerCnt = 0, PipeLayerCnt = 0, PumpLayerCnt = 0,
      ValvLayerCnt = 0, TankLayerCnt = 0, ThstLayerCnt = 0, HChgLayerCnt = 0;
  float DefIntDiam = 35;
  int PatStart = 0, PatStep = 0;
  float StartTemp = 0, NominalTemp = 0;
  double EUnit = 1;
  QString Weather, WeatherDevNo;

private:
  struct TNodeDefaults {
    float Indoor, NomAVG, HalfHeat, HeatMult;
  };
  // A model option (first row of the option layer); empty when not filled.
  QString Setting(const char *Name) const;
  TNodeDefaults NodeDefaults() const;
  void BindNodes(std::vector<TDevLine> &Devices, const TNodeDefaults &Def);
  void BindAdoption(THeatNode &N, qint64 ID);
  // The node table position of an object of a node layer; 0 for any other.
  int NodeOf(const VGLayer *Layer, qint64 ID) const;
  std::vector<TDevLine> ListDevices();
  QString AdoptText(const QString &Ref, const QString &Field) const;
  // Moves the device lines of object (Layer, ID) into Target as "Pos=field".
  static void MoveDevices(std::vector<TDevLine> &Devices, const VGLayer *Layer, qint64 ID, int Pos,
                          std::vector<TDevLine> &Target);

  THeatNodeRec NodeRecord(THeatNode &N, int Time);
  THeatLinkRec LinkRecord(THeatLink &K, int Dt, float Tout);
  void RegulateShunts(int HydStep, int Time);
  void RegulateConsumers(int Time, float Tout);
  void RegulateThermostats(int Time, float Tout);

  // Thermal step: the record (when Stream is given) or the cooling of the
  // pipes, the flow graph of the engine's flows, its sources, and the
  // propagation from them in flow order.
  void AdvanceStep(QIODevice *Stream, int Time, int Dt);
  // What a record does beside writing: the shunts' direct temperatures back
  // for the regulation, and the pipes cooled over the interval Dt.
  void CoolWithoutRecord(int Dt, float Tout);
  void ResetNodes(int Time);
  void BuildFlowGraph(int Time);
  void StartSources(int Time, float Tout, std::vector<int> &Front, int &Counter);
  void Propagate(std::vector<int> &Front, int Dt, float Tout, int &Counter);
  void Outflow(int From, const THeatOutflow &Out, int Dt, float Tout, std::vector<int> &Next, int &Counter);
  void MixInto(int To, float T, float Vol, int Dt, std::vector<int> &Next, int &Counter);
  void MixShunt(THeatNode &N, int Dt);
  void InitStartTemperatures(float Tout);
  // Side: n the supply side of node n, -n its return side. Standing: no
  // water reached the side yet, so the loop has only its own water.
  void ReleaseLoopNode(int Side, int Dt, bool Standing);
  // The side to release when the flow order stops at From, which waits for
  // an inflow: the first side found on a loop upstream of it, 0 when there
  // is none; Fed: some of From's inflows are still to be carried. With From
  // 0, a side on a loop upstream of a waiting side that no water reached.
  int LoopSide(int From, bool &Fed);
  // The curve CurveID at X, and beyond its last point the last point's
  // value; NaN when not found.
  float CurveValueHeld(const QString &CurveID, float X) const;
  float StationTemperature(int Node, float Tout, float &P);
  // Inlet: the water at the station's inlet (see StationInlet).
  float StationOutput(int Node, float Tout, int Time, float &P, float &Inlet);
  // The water at a station's inlet when it draws Drawn m3/s from there, Gm
  // of them make-up water: what came back to it mixed by volume with the
  // make-up water at the make-up temperature.
  float StationInlet(const THeatNode &N, float Gm, float Drawn) const;
  // Supply temperature of a station for the set temperature Ts, the water
  // at its inlet at Tm and its outflow into the supply line G (m3/s); P in
  // the model's energy unit.
  float StationDelivery(const THeatNode &N, float Ts, float Tm, float G, float &P) const;
  void HeatExchangerStep(std::vector<int> &Next, int X, int Dt, float Tout, int &Counter);
  // The water exchanger X gives its secondary side (O2) and its primary
  // node's return (O1), from its primary node's supply water and its
  // secondary node's return water as they are now; Fs: its secondary flow
  // (m3/h), W: the heat passed. False when no heat passes.
  bool ExchangerOutlets(int X, float Tout, float &Fs, float &O2, float &O1, float &W) const;
  // The device of a "position=field" line of Lines; -1 when none.
  static int BoundDevice(const std::vector<TDevLine> &Lines, int Pos, const char *Field);
  // A measured value of a "position=field" line at Time; NaN when none.
  float BoundValue(const std::vector<TDevLine> &Lines, int Pos, const char *Field, int Time) const;
  void AdaptToMeasurements(int Time);

protected:
  void Execute() override;

private:

  // A pattern's numbers and a curve's points by their text and id, parsed on
  // first use: the run's pattern texts and curve table never change, and
  // the lookups run for many objects in every step.
  const std::vector<float> &PatternNumbers(const QString &Pattern) const;
  using TCurvePoints = std::vector<std::pair<float, float>>;
  const TCurvePoints *CurvePoints(const QString &CurveID) const;
  mutable QHash<QString, std::vector<float>> FPatterns;
  mutable QHash<QString, TCurvePoints> FCurves;
  QByteArray FRecord; // the result record being written

  TAlphaRender &FRender;
};
