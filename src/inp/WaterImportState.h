#pragma once
// The state of one water import, shared by its network, rule and option
// readers. Not for use outside the import.

#include "inp/ImportState.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

class TLoadWarnings;
class TMemTable;
class TMultyTable;
class VGLayer;

namespace WaterImport {

using Inp::TNameMap;
using Inp::TRef;
using Inp::TSection;
using Inp::TTarget;
using Inp::TWhere;

class TState : public Inp::TImportState {
public:
  TState(TAlphaRender &Render, TMultyTable &Set, TLoadWarnings &Warnings);
  void Run(bool WithOptions);

  // ---- shared by the readers ----
  TNameMap DPat, PPat, SPat, CPat, QPat;
  TNameMap QHCurves, ECurves, SCurves;

  void ReadWaterControls();
  void ReadWaterRules();
  void ReadWaterOptions();
  // "Quality" of [Options] into the option row's quality type and trace node.
  void ReadQualityOption(const TTarget &Option, qint64 Row);
  // The start clock of the file's run, seconds of the day.
  qint64 StartClock() const;
  // Whether a level control of Tank holds at its initial level.
  bool HoldsAtStart(const TRef &Tank, const QString &Rel, const QString &Value) const;
  // The state a control that acts at the start gives its link, as the
  // link's own initial status, speed or setting.
  void ActAtStart(const TRef &Link, const QString &Setting);
  // The rule step the engine takes where the text gives none, as a [TIMES]
  // value, from the steps in the option row; "*" when it cannot tell.
  QByteArray DefaultRuleStep();
  // A report step of 0 in the option row as EPANET reads it.
  void ZeroReportStep(const TTarget &Option, qint64 Row);
  // The factor from the pressure unit that [OPTIONS] PRESSURE names to the
  // model's own (psi in US flow units, metres otherwise); 1 without options
  // or without that row.
  void ReadPressureUnit(bool WithOptions);
  // A pressure of the text in the model's unit; any other word unchanged.
  QString InModelPressure(const QString &Value) const;
  // Whether the link is a valve set by a pressure (PRV, PSV, PBV).
  bool PressureValve(const TRef &Link) const { return Link.Layer == FValve.Layer && FPressureValves.contains(Link.ID); }

private:
  void CheckLayers(bool WithOptions);
  // Tank rows EPANET refuses.
  void CheckTanks();
  void ReadPatterns();
  void ReadCurves();
  void ReadJunctions();
  // Emitter outflows of a text of another program, which the model cannot keep.
  void ListForeignEmitters();
  void ReadNodes(TSection &S, const TTarget &T, bool IsTank);
  void ReadPipes();
  void ReadPipeRows(QSet<QString> &Pipes);
  void ReadPumps();
  void ReadValves();
  void ReadLabels();
  // Initial quality and sources of the nodes, where the model keeps them.
  void ReadQuality();
  // What the model has no place for, listed in the warnings.
  void ListUncarried(bool WithOptions);
  qint64 AddNode(const TTarget &T, const QString &Id, TSection &S, qint64 Row);
  QString PatternRef(const TNameMap &Map, const QString &Id, const char *Message) const;
  // A trailing word that names a status: its id, "" when it names none.
  QString StatusWord(const QString &Word) const;
  // The [STATUS] rows of link Id, without the rows of a range of links.
  std::vector<qint64> StatusRows(const QString &Id);
  // The rows of [QUALITY] and [STATUS] that give a range of ids ("10 23
  // 0.5"): the model keeps values element by element, so they are listed.
  static bool RangeRow(const TSection &S, qint64 Row) { return S.WordCount(Row) >= 3; }
  void ListRanges();

  TSection FJunctions, FReservoirs, FTanks, FPipes, FPumps, FValves, FLabels, FDemands,
      FEmitters, FPatterns, FCurves, FStatus, FReactions, FTags, FZones, FEnergy, FQuality, FSources, FPress;
  TTarget FJunc, FRes, FTank, FPipe, FPump, FValve, FLabel, FZone, FStatusNames, FVType;
  TTarget FPatTables[4];
  TTarget FCurveTables[3]; // QHCurve, ECurve, SCurve
  TTarget FQPat;           // source patterns; no layer in older models
  int FPressPattern = 0;   // the pumps' pressure pattern column, 0 when none
  double FPressure = 1.0;  // ReadPressureUnit
  QSet<qint64> FPressureValves;
};

} // namespace WaterImport
