#pragma once
// The state of one water export, shared by the element writer, the rules
// and the global rows. Not for use outside the export.

#include "inp/ExportSteps.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TAlphaRender;
class TMemTable;
class TMultyTable;
class VGLayer;

namespace WaterExport {

using Inp::AddRow;
using Inp::Checked;
using Inp::Col;

class TState {
public:
  TState(TAlphaRender &Render, TMultyTable &Set, bool UseNames, bool WithEmitters, qint32 StartSec);
  void Run();

  // ---- shared by the writers ----
  TAlphaRender &R;
  TMultyTable &Set;
  bool UseNames;
  bool WithEmitters;
  qint32 StartSec;

  // The layer of that full name; "Ошибка поиска слоя: " and the name when missing.
  VGLayer *Need(const QString &Name) const;
  TMemTable *Section(const char *Name) const;

  void WriteWaterRules();
  void WriteWaterOptions();

private:
  using TPairs = QList<QPair<QString, int>>; // source column -> word column
  void CopyLayerRows(VGLayer *L, TMemTable *T, TPairs Pairs);
  void CopyLayerLines(VGLayer *L, TMemTable *T, const TPairs &Pairs);
  void ResolveNames(TMemTable *T, int N, VGLayer *L);
  static void PrefixPatternIds(TMemTable *T, int N, int FromRow = 0);
  static void DropEmptyRows(TMemTable *T, int N);
  void NodeCoordinates(VGLayer *L);
  void LinkEnds(VGLayer *L, TMemTable *T);
  void PumpExtras(VGLayer *Pumps);
  void WallReactions(VGLayer *Pipes);
  void Quality(VGLayer *L);

  TMemTable *FOptionSem = nullptr;
};

} // namespace WaterExport
