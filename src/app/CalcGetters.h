#pragma once
// TCalcGetters: the value getters that model data name by method name. The
// results getters turn the values of the current time position of the
// results file into the texts of calculated columns (heads, pressures, flows,
// velocities, temperatures, fills); the reference getters give names of
// referenced objects, label texts and a referenced object's field. Every
// getter has the calculated-column signature (table, column, id, decimals):
// a negative decimals count asks for the column's own, and a missing value
// or an unknown column gives an empty text. The results come in the model's
// flow and length units, and what is worked out from them (velocities,
// energy losses) stays in those units (FlowUnits.h). PatternValueAt gives a
// pattern's multiplier at a time.

#include "core/AttributeTable.h"

#include <QString>

class TAlphaRender;
class TResultsFiles;
class TSettings;
struct TFlowUnits;
class VGLayer;
struct TPublishedMethods;

class TCalcGetters {
public:
  // Both not owned; the results' Render is the model asked.
  TCalcGetters(TResultsFiles &Results, TSettings &Settings);

  QString GetWJuncCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetWPipeCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetHJuncCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetHPipeCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetSJuncCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetSPipeCalcData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetWJuncName(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetWPipeName(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetLabelData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetCalcValue(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);

  // The multiplier of pattern row ID at Time (seconds) with the model's
  // "Pattern Start" and "Pattern Timestep"; NaN for a pattern without lines,
  // a step that is not positive or a text that is not a number.
  float PatternValueAt(TMemTable *Sem, qint64 ID, qint32 Time);

  // Fills the ten getter fields of Methods with this object's getters.
  void Publish(TPublishedMethods &Methods);

private:
  TResultsFiles &FRes;
  TSettings &FSettings;

  TAlphaRender *Render() const;
  // The model's flow units; the engine's results come in them.
  TFlowUnits Units() const;
  // The signed velocity of a flow through a pipe of a diameter, both in the
  // model's units, in its own velocity units (ft/s or m/s).
  double Velocity(double Flow, double Diameter) const;
  VGLayer *Model(const char *Name) const;
  TMemTable *ModelSem(const char *Name) const;
  bool IsOf(TMemTable *Sem, std::initializer_list<const char *> Layers) const;
  int Prec(int DecDig, const char *Setting) const;
  int Setting(const char *Name) const;
  QString Coord(TMemTable *Sem, const QString &ColName, qint64 ID) const;
  QString MasterRef(const QString &ColName, TMemTable *Sem, qint64 ID) const;
  // A node's cell of a link's start (First) or end node tied in Links; false
  // when the end is not tied or its table lacks the column.
  bool EndCell(VGLayer *Links, qint64 ID, bool First, const char *Col, QString &Text) const;
};
