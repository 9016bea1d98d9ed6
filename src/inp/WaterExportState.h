#pragma once
// The state of one water export, shared by the element writer, the rules
// and the global rows; the heat export builds on it, since its text has the
// same sections and row forms. Not for use outside the exports.

#include "inp/ExportSteps.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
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
  virtual ~TState() = default;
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

  // The element's id as the text writes it: its object id, or with names its
  // "Name" (NameOf). A layer without "Name" keeps the object id.
  QString IdOf(VGLayer *L, qint64 ID) const;
  // The object's "Name", checked; with names an element (node, link, pattern,
  // curve) gets the id chosen for it by ChooseIds, and any other layer's
  // empty name stops the export, naming the layer and the object, since an
  // empty id shifts its row.
  QString NameOf(VGLayer *L, qint64 ID) const;
  // A node's id as the text writes it, from its object id given as text: the
  // junction, reservoir or tank that holds it; any other text unchanged.
  QString NodeName(const QString &ObjectId) const;
  // With names: the ids of the elements of each group of layers that share
  // one set of ids in the text. An element keeps its "Name" where that is a
  // valid engine id not yet taken in its group; otherwise it goes under its
  // object id (made unique if a name took it), and Renamed lists it, one
  // line per layer. Reserved: ids the group's other rows already write.
  void ChooseIds(const QList<VGLayer *> &Group, const QSet<QString> &Reserved = {});
  QStringList Renamed;

  void WriteWaterRules();
  // The id a rule head carries: the object id, or with names the rule's name
  // when that is one word the text can carry.
  QString RuleId(VGLayer *Rules, qint64 ID) const;
  void WriteWaterOptions();

protected:
  using TPairs = QList<QPair<QString, int>>; // source column -> word column
  // One row per object: column "0" the object's id after Prefix, the first
  // line of each mapped cell and the comment; an object whose name stands in
  // Skip gets no row.
  void CopyLayerRows(VGLayer *L, TMemTable *T, TPairs Pairs, const QString &Prefix = QString(),
                     const QSet<QString> *Skip = nullptr);
  void CopyLayerLines(VGLayer *L, TMemTable *T, const TPairs &Pairs);
  static void PrefixPatternIds(TMemTable *T, int N, int FromRow = 0);
  // [Coordinates] rows of the nodes of L: the object's id after Prefix (or
  // its name), the first vertex less Offset.
  void NodeCoordinates(VGLayer *L, const QString &Prefix = QString(), double Offset = 0);
  // Both ends of link ID; a link not tied at both ends stops the export, naming it.
  struct TEnds {
    VGLayer *From;
    qint64 FromID;
    VGLayer *To;
    qint64 ToID;
  };
  static TEnds EndsOf(VGLayer *L, qint64 ID);
  // [Vertices] rows of the interior vertices of link ID, less Offset, in
  // reverse order when Reverse.
  void Vertices(VGLayer *L, qint64 ID, const QString &Name, double Offset = 0, bool Reverse = false);
  // The words "Head", "Pattern" and "Speed" before the set values of [Pumps].
  static void PumpKeywords(TMemTable *T);
  // The words "Power" and the power of the pumps that have no head curve.
  static void PumpPower(VGLayer *Pumps, TMemTable *T);
  // The Name of row IdText of a settings layer; a text that is not a whole
  // number or a row the layer lacks stops the export.
  static QString SettingName(VGLayer *L, const QString &IdText);
  // The global rows; Heat takes the heat text's form of them.
  void WriteOptions(bool Heat);

private:
  void LinkEnds(VGLayer *L, TMemTable *T);
  void ResolveNames(TMemTable *T, int N, VGLayer *L);
  static void DropEmptyRows(TMemTable *T, int N);
  void PumpExtras(VGLayer *Pumps);
  // Per-pipe wall and bulk coefficients into [Reactions].
  void PipeReactions(VGLayer *Pipes);
  void GpvCurves(VGLayer *Valves, TMemTable *T, VGLayer *Curves);
  void Quality(VGLayer *L);

  TMemTable *FOptionSem = nullptr;
  QHash<const VGLayer *, QHash<qint64, QString>> FIds; // ChooseIds's choice
};

} // namespace WaterExport
