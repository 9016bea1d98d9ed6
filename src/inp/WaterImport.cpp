// Water import: the driver and the network sections (patterns, curves,
// nodes, links, labels). Controls, rules and options are read in their own
// files with the same state.

#include "inp/WaterImport.h"
#include "inp/WaterImportState.h"

#include "core/Errors.h"
#include "core/MessageText.h"
#include "core/Numbers.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "inp/ImportAudit.h"
#include "inp/LayerName.h"
#include "inp/SectionTables.h"
#include "map/LoadWarnings.h"

#include <algorithm>
#include <cmath>

namespace WaterImport {

namespace {

using Inp::Full;

const QString kUndoCaption = QStringLiteral("импорт модели");

} // namespace

// ---------------------------------------------------------------------------
// Shared steps

TState::TState(TAlphaRender &Render, TMultyTable &Table, TLoadWarnings &W) : TImportState(Render, Table, W) {}

// Turns a pattern id from the text into the decimal object id that model cells store. An empty id
// means no pattern and gives an empty text; an id absent from Map stops the import. Message has to
// end with an open bracket, since the shown id and the closing bracket are appended here. Which
// map the caller passes decides which pattern table the reference points into.
QString TState::PatternRef(const TNameMap &Map, const QString &Id, const char *Message) const {
  if (Id.isEmpty())
    return QString();
  const auto it = Map.constFind(Key(Id));
  if (it == Map.constEnd())
    throw ERvError(QString::fromUtf8(Message) + MessageText::Shown(Id) + QLatin1Char(')'));
  return QString::number(it->ID);
}

QString TState::StatusWord(const QString &Word) const {
  double d = 0;
  return TryStrToFloat(Word, d) ? QString() : IdByName(FStatusNames, Word);
}

// Collects the [Status] rows that name this one element. Range rows are left out because their
// first word is a bound of the range, so a range starting at this id would otherwise be read as
// the element's own state. Pipes, pumps and valves all go through here, so they treat ranges
// alike.
std::vector<qint64> TState::StatusRows(const QString &Id) {
  std::vector<qint64> rows;
  for (const qint64 row : FStatus.RowsBy(0, Id))
    if (!RangeRow(FStatus, row))
      rows.push_back(row);
  return rows;
}

// Gives one warning for each range row of [Quality] and [Status]. ReadQuality and StatusRows pass
// over these rows silently, so this is where the user learns of them.
void TState::ListRanges() {
  for (TSection *s : {&FQuality, &FStatus})
    for (int i = 0; i < s->Count(); ++i)
      if (RangeRow(*s, s->Row(i)))
        Skip(QStringLiteral("Диапазон элементов не перенесен"),
             s->Where(s->Row(i)) + QStringLiteral(": ") + s->Word(s->Row(i), 0) + QStringLiteral(" ") +
                 s->Word(s->Row(i), 1));
}

// ---------------------------------------------------------------------------
// Driver

void TState::Run(bool WithOptions) {
  // Both guards last until Run returns or throws, so every change made below falls within one undo
  // step. They must be set up before the first reader adds a row.
  const TUndoTransaction step(kUndoCaption);
  // The objects made here go as a whole when the step is undone.
  const TFreshRowsScope fresh;
  // The two arrays are parallel: name i fills section i, 21 of each. A new section needs an entry
  // at the same position in both, since the loop is bounded by the names alone and a shifted entry
  // would feed one section's rows to another's reader.
  const char *names[] = {"Junctions", "Reservoirs", "Tanks",   "Pipes",  "Pumps",  "Valves",    "Labels",
                         "Coordinates", "Vertices", "Demands", "Emitters", "Patterns", "Curves", "Status",
                         "Reactions", "Tags",       "DMIZONE", "Energy", "Quality", "Sources", "Press"};
  TSection *sections[] = {&FJunctions, &FReservoirs, &FTanks,    &FPipes,    &FPumps,    &FValves,   &FLabels,
                          &FCoords,    &FVertices,   &FDemands,  &FEmitters, &FPatterns, &FCurves,   &FStatus,
                          &FReactions, &FTags,       &FZones,    &FEnergy,   &FQuality,  &FSources,  &FPress};
  for (size_t i = 0; i < std::size(names); ++i)
    *sections[i] = TSection(Set, names[i]);
  // The whole text is checked before the model changes.
  Inp::CheckWords(Set, {"Title"});
  // Nodes of all three kinds share one set of ids, and so do links, because later lookups go
  // through the single maps Nodes and Links. The two sets are checked apart, so a node and a link
  // may both be called 1.
  Inp::CheckUniqueIds({&FJunctions, &FReservoirs, &FTanks}, QStringLiteral("узла"));
  Inp::CheckUniqueIds({&FPipes, &FPumps, &FValves}, QStringLiteral("звена"));
  // The last argument is the column where the x, y pair begins: 1 after the id in [Coordinates]
  // and [Vertices], 0 in [Labels], whose rows start with the position.
  Inp::CheckCoordinates(FCoords, 1);
  Inp::CheckCoordinates(FVertices, 1);
  Inp::CheckCoordinates(FLabels, 0);
  CheckTanks();
  // Fills the layer and column targets that the readers below index by name, so it has to come
  // before any of them.
  CheckLayers(WithOptions);
  ReadPressureUnit(WithOptions);
  Nodes.reserve(FJunctions.Count() + FReservoirs.Count() + FTanks.Count());
  Links.reserve(FPipes.Count() + FPumps.Count() + FValves.Count());
  // Patterns and curves come before the elements, because a node or link row stores the object id
  // of the pattern it names, and PatternRef stops the import when the id is not yet in its map.
  ReadPatterns();
  ReadCurves();
  {
    // The hold covers the six element layers and ends with this block, before the labels are read.
    // Inside it the nodes precede the links: links are tied to nodes by id, and ReadPumps also
    // looks up the junction whose pressure a pump holds.
    const Inp::THeldEvents held{FJunc.Layer, FRes.Layer, FTank.Layer, FPipe.Layer, FPump.Layer, FValve.Layer};
    ReadJunctions();
    ReadNodes(FReservoirs, FRes, false);
    ReadNodes(FTanks, FTank, true);
    ReadPipes();
    ReadPumps();
    ReadValves();
  }
  ListForeignEmitters();
  // Can only run once all nodes are known, since a coordinate row is left over when its id is not
  // in Nodes. Repeated rows are reported for nodes, which have one position; the vertices below
  // pass an empty text instead, as a link may have many break points.
  ListUnused(FCoords, Nodes, QStringLiteral("Координаты без узла не перенесены"),
             QStringLiteral("Повторные координаты узла не перенесены"));
  ListUnused(FVertices, Links, QStringLiteral("Точки излома без звена не перенесены"), QString());
  ReadLabels();
  // Needs the nodes in place: each quality and source row is resolved through Nodes to the layer
  // and object it belongs to.
  ReadQuality();
  ListRanges();
  // Controls and rules follow the elements, which have their object ids by now.
  ReadWaterControls();
  ReadWaterRules();
  if (WithOptions)
    ReadWaterOptions();
  ListUncarried(WithOptions);
}

void TState::CheckLayers(bool WithOptions) {
  // The column lists name what the readers write without asking first. A reader that starts to use
  // another column through T["..."] needs it added here; a column that a model may lack is looked
  // up separately, as PressPattern is below.
  FJunc = Need(Full("Model", "Junction"), {"Name", "Elevation", "Demand", "Pattern", "ReqPress", "Comment", "DemZone"});
  FRes = Need(Full("Model", "Reservoir"), {"Name", "Elevation", "Pattern", "Comment"});
  FTank = Need(Full("Model", "Tank"),
               {"Name", "Elevation", "InitLevel", "MinLevel", "MaxLevel", "Diameter", "MinVol", "Curve", "Comment"});
  FPipe = Need(Full("Model", "Pipe"),
               {"Name", "Length", "Diameter", "Roughness", "MinorLoss", "Status", "WallCoef", "BulkCoef", "Comment"});
  FPump = Need(Full("Model", "Pump"), {"Name", "Head", "Status", "Pattern", "Speed", "Curve", "Effic", "Junction",
                                       "StabPress", "Power", "Comment"});
  FValve = Need(Full("Model", "Valve"), {"Name", "Diameter", "Type", "Setting", "MinorLoss", "Status", "Comment"});
  // Labels and demand zones are asked for only when the text has such a section, so a model
  // without these layers still takes a text that does not use them. ReadLabels and the zone step
  // of ReadJunctions touch the targets only under the same condition.
  if (FLabels.Present())
    FLabel = Need(Full("Model", "Label"), {"Name"});
  if (FZones.Present())
    FZone = Need(Full("Model", "DemZone"), {"Name"});
  // The order is tied to the maps in ReadPatterns: index 0 goes with DPat, 1 with PPat, 2 with
  // SPat and 3 with CPat. Changing one list alone would store object ids of one table as
  // references into another.
  const char *patterns[] = {"DPattern", "PPattern", "SPattern", "CPattern"};
  for (int i = 0; i < 4; ++i)
    FPatTables[i] = Need(Full("Table", patterns[i]), {"Name", "Data"});
  // The order has to match both the maps and the inTable flags in ReadCurves: head, efficiency,
  // tank volume.
  const char *curves[] = {"QHCurve", "ECurve", "SCurve"};
  for (int i = 0; i < 3; ++i)
    FCurveTables[i] = Need(Full("Table", curves[i]), {"Name", "X", "Y"});
  // The quality pattern table is optional. Without it FQPat.Layer stays null, ReadPatterns leaves
  // out its fifth table, and ReadQuality reports the sources instead of writing them.
  if (R.GetLayer(Full("Table", "QPattern")))
    FQPat = Need(Full("Table", "QPattern"), {"Name", "Data"});
  // An optional column: a failed lookup becomes 0, which ReadPumps tests before writing. The error
  // text the lookup may leave is cleared, since a missing column is no failure here.
  FPressPattern = std::max(0, FPump.Sem->ColID(QStringLiteral("PressPattern")));
  FPump.Sem->LastErr.clear();
  FStatusNames = Need(Full("Settings", "Status"), {"Name"});
  FVType = Need(Full("Settings", "VType"), {"Name"});
  // The results of Need are dropped on purpose: this only makes sure that the layers and columns
  // for rules exist, and only when the text has controls or rules to put there.
  if (TSection(Set, "Controls").Present() || TSection(Set, "Rules").Present()) {
    Need(Full("Model", "Rule"), {"Name", "LogOp", "Template", "If", "IfVal", "Then", "ThenVal", "Else", "ElseVal"});
    Need(Full("Settings", "RuleTemplate"), {"Layer", "Property", "Rel"});
  }
  // The option layers matter only if the user takes the options; otherwise their absence does not
  // stop the import.
  if (WithOptions) {
    Need(Full("Model", "Option"), {});
    for (const char *l : {"Bool", "Headloss", "VolUnit"})
      Need(Full("Settings", l), {"Name"});
  }
}

// ---------------------------------------------------------------------------
// Patterns and curves

void TState::ReadPatterns() {
  if (!FPatterns.Present())
    return;
  // Index t of the loop below picks both the map and the table. The first four pair with
  // FPatTables; index 4 is the quality table FQPat.
  TNameMap *maps[] = {&DPat, &PPat, &SPat, &CPat, &QPat};
  // The patterns of the quality sources go to the source patterns as well.
  QSet<QString> sourcePatterns;
  // Word 3 of a [Sources] row is its pattern. Ids are stored through Key, the same form used for
  // the lookup below, so that both sides match.
  for (int i = 0; i < FSources.Count(); ++i)
    if (const QString p = FSources.Word(FSources.Row(i), 3); !p.isEmpty())
      sourcePatterns.insert(Key(p));
  // The multipliers of a line, read once for the tables.
  QStringList values;
  // Gathers the cell lines of the whole section, which Flush hands over after the loop. Leaving
  // out the Flush would leave the pattern rows without their multipliers.
  Inp::TCellLines data;
  for (int i = 0; i < FPatterns.Count(); ++i) {
    const qint64 row = FPatterns.Row(i);
    const QString id = FPatterns.Word(row, 0);
    values.clear();
    // Word 0 is the pattern's id, so the multipliers start at word 1.
    for (int w = 1; w < FPatterns.WordCount(row); ++w) {
      const QStringView v = FPatterns.WordView(row, w);
      double d = 0;
      if (v.isEmpty())
        continue;
      // A word that is no number is reported and dropped rather than stopping the import. The
      // values after it move up one step: "P1 1.0 x 0.8" keeps 1.0 and 0.8 as neighbours.
      if (!TryStrToFloat(v, d)) {
        Skip(QStringLiteral("Не число, значение не импортировано"), FPatterns.Where(row) + QStringLiteral(": ") + v.toString());
        continue;
      }
      // The text is stored as written, not the parsed number, so no digits change through
      // conversion.
      values.append(v.toString());
    }
    // The text does not say what a pattern is for, so each goes into all four use tables, with a
    // separate object id in each; PatternRef later picks the right one by its map. The fifth table
    // gets a pattern only if it exists and a source names the pattern.
    for (int t = 0; t < 5; ++t) {
      const bool source = t == 4;
      if (source && (!FQPat.Layer || !sourcePatterns.contains(Key(id))))
        continue;
      const TTarget &table = source ? FQPat : FPatTables[t];
      const qint64 obj = NamedRow(*maps[t], table, id);
      for (const QString &v : std::as_const(values))
        data.Add(table.Sem, table["Data"], obj, v);
    }
  }
  data.Flush();
}

void TState::ReadCurves() {
  if (!FCurves.Present())
    return;
  // Each curve goes to the table of its use: tank volumes, pump
  // efficiencies, and every other (pump heads, valve losses) to the head curves.
  QSet<QString> tankCurves, efficCurves, headCurves;
  // Word 7 of a tank row is its volume curve. A "*" there only holds the place and must not count
  // as a curve id.
  for (int i = 0; i < FTanks.Count(); ++i)
    if (const QString c = FTanks.Word(FTanks.Row(i), 7); !c.isEmpty() && c != QLatin1String("*"))
      tankCurves.insert(Key(c));
  // Matches rows such as "PUMP P1 EFFIC E1", where word 3 is the curve. ReadPumps applies the same
  // test before looking the curve up in ECurves, so the two conditions have to stay alike.
  for (int i = 0; i < FEnergy.Count(); ++i) {
    const qint64 row = FEnergy.Row(i);
    if (FEnergy.Word(row, 0).toUpper() == QLatin1String("PUMP") &&
        FEnergy.Word(row, 2).toUpper().startsWith(QLatin1String("EFFIC")))
      efficCurves.insert(Key(FEnergy.Word(row, 3)));
  }
  // Looks for HEAD from word 3 on, after the id and the two end nodes. The bound w + 1 makes sure
  // that a curve name follows the key word.
  for (int i = 0; i < FPumps.Count(); ++i) {
    const qint64 row = FPumps.Row(i);
    for (int w = 3; w + 1 < FPumps.WordCount(row); ++w)
      if (FPumps.Word(row, w).toUpper() == QLatin1String("HEAD"))
        headCurves.insert(Key(FPumps.Word(row, w + 1)));
  }
  TNameMap *maps[] = {&QHCurves, &ECurves, &SCurves};
  Inp::TCellLines points;
  for (int i = 0; i < FCurves.Count(); ++i) {
    const qint64 row = FCurves.Row(i);
    const QString id = FCurves.Word(row, 0);
    const QString key = Key(id);
    // The flags stand for head, efficiency and tank. A curve named only by a tank gives false,
    // false, true; one named by both a pump's HEAD and a tank gives true, false, true and is
    // stored twice; one that none of the three sets holds falls to the head table.
    const bool inTable[] = {headCurves.contains(key) || (!tankCurves.contains(key) && !efficCurves.contains(key)),
                            efficCurves.contains(key), tankCurves.contains(key)};
    // Both coordinates are tested before either is added, with the row and curve id at hand for
    // the error. An empty word passes this test; unlike a bad multiplier in a pattern, a bad point
    // stops the import.
    AtLine(TWhere{&FCurves, row}, id, [&] {
      for (int w = 1; w <= 2; ++w) {
        double d = 0;
        if (const QStringView v = FCurves.WordView(row, w); !v.isEmpty() && !TryStrToFloat(v, d))
          throw ERvError(QStringLiteral("Не число: ") + MessageText::Shown(v));
      }
    });
    for (int t = 0; t < 3; ++t) {
      if (!inTable[t])
        continue;
      const TTarget &table = FCurveTables[t];
      const qint64 obj = NamedRow(*maps[t], table, id);
      // X and Y are added in pairs, also when one is empty, so that line k of one cell belongs to
      // line k of the other.
      points.Add(table.Sem, table["X"], obj, FCurves.WordView(row, 1));
      points.Add(table.Sem, table["Y"], obj, FCurves.WordView(row, 2));
    }
  }
  points.Flush();
}

// ---------------------------------------------------------------------------
// Nodes

qint64 TState::AddNode(const TTarget &T, const QString &Id, TSection &S, qint64 Row) {
  // The base step makes the node and takes the id and row; the class name in front is needed
  // because this method hides the base one. Here only the row's comment is added, and an empty one
  // leaves the cell alone.
  const qint64 obj = TImportState::AddNode(T, Id, TWhere{&S, Row});
  if (const QString c = S.Comment(Row); !c.isEmpty())
    T.Sem->Put(T["Comment"], obj, c, 0);
  return obj;
}

void TState::ReadJunctions() {
  if (!FJunctions.Present())
    return;
  FJunc.Layer->FastMode();
  EachRow(FJunctions, [&](qint64 row, const QString &id, const TWhere &where) {
    const qint64 obj = AddNode(FJunc, id, FJunctions, row);
    Put(FJunc, FJunc["Elevation"], obj, FJunctions.WordView(row, 1), where);
    Put(FJunc, FJunc["Demand"], obj, FJunctions.WordView(row, 2), where);
    if (FJunctions.Width() >= 4)
      Put(FJunc, FJunc["Pattern"], obj,
          PatternRef(DPat, FJunctions.Word(row, 3), "Не найдена неравномерность потребления ("), where);
    // A junction row has four known words: id, elevation, demand and pattern. Anything beyond them
    // is reported, and the junction is still imported.
    if (FJunctions.WordCount(row) > 4)
      Skip(QStringLiteral("Лишние слова строки не импортированы"), where.Text());
    // Only the first [Emitters] row of the junction is used; its word 1 goes to the required
    // pressure.
    if (const Inp::TRows e = FEmitters.RowsBy(0, id); !e.isEmpty())
      Put(FJunc, FJunc["ReqPress"], obj, FEmitters.WordView(e.first(), 1), TWhere{&FEmitters, e.first()});
    int n = 0;
    for (qint64 d : FDemands.RowsBy(0, id)) {
      ++n;
      const QString demand = FDemands.Word(d, 1);
      double v = 0;
      // The number is tested here because the value goes straight to the table, without the Put
      // helper that is given the row for its messages.
      if (!TryStrToFloat(demand, v))
        throw ERvError(QStringLiteral("Не число: ") + MessageText::Shown(demand) + QStringLiteral(" (") + FDemands.Where(d) + QLatin1Char(')'));
      FJunc.Sem->Put(FJunc["Demand"], obj, demand, n);
      FJunc.Sem->Put(FJunc["Pattern"], obj,
                     PatternRef(DPat, FDemands.Word(d, 2), "Не найдена неравномерность потребления ("), n);
    }
    if (const Inp::TRows z = FZones.RowsBy(0, id); !z.isEmpty()) {
      const QString zone = FZones.Word(z.first(), 1);
      qint64 zoneId = 0;
      // Zones are made on first use. For two junctions in zone "North" the first adds the row and
      // the second finds it by name, so both hold the same zone id. The new row must be added
      // before its name can be put.
      if (!FZone.Sem->Find(FZone["Name"], zone, zoneId)) {
        zoneId = FZone.Sem->NextID();
        FZone.Sem->Add(zoneId);
        FZone.Sem->Put(FZone["Name"], zoneId, zone, 0);
      }
      FJunc.Sem->Put(FJunc["DemZone"], obj, QString::number(zoneId), 0);
    }
  });
  FJunc.Layer->Visible = true;
}

void TState::ListForeignEmitters() {
  // The "HDSM=" row of [End] marks this program's own text, whose [Emitters]
  // rows hold the junctions' required pressures. In any other text a row is
  // an emitter that lets water out by its coefficient: the model has no such
  // outflow, so the run would lose it unseen. A zero coefficient is no emitter.
  const TSection end(Set, "End");
  // One marker row is enough, and its position in the section does not matter. Only the start of
  // the first word is compared, without regard to case.
  for (int i = 0; i < end.Count(); ++i)
    if (end.Word(end.Row(i), 0).startsWith(QLatin1String("HDSM="), Qt::CaseInsensitive))
      return;
  for (int i = 0; i < FEmitters.Count(); ++i) {
    const qint64 row = FEmitters.Row(i);
    double v = 0;
    // The comparison is by value, so "0" and "0.0" both pass silently. A coefficient that is not a
    // number does not count as zero and is listed.
    if (TryStrToFloat(FEmitters.Word(row, 1), v) && v == 0)
      continue;
    Skip(QStringLiteral("Не перенесено: [EMITTERS]"),
         FEmitters.Where(row) + QStringLiteral(": ") + FEmitters.Word(row, 0) + QLatin1Char(' ') + FEmitters.Word(row, 1));
  }
}

void TState::CheckTanks() {
  // EPANET reads a row of an id, an elevation and perhaps a head pattern as
  // a reservoir; a row with some but not all of the levels and the diameter
  // it refuses.
  for (int i = 0; i < FTanks.Count(); ++i)
    if (const int n = FTanks.WordCount(i); n > 3 && n < 6)
      throw ERvError(QStringLiteral("Неполная строка бака (%1, %2): нужны отметка, начальный, минимальный и "
                                    "максимальный уровни и диаметр")
                         .arg(FTanks.Where(i), MessageText::Shown(FTanks.Word(i, 0))));
}

void TState::ReadNodes(TSection &S, const TTarget &T, bool IsTank) {
  if (!S.Present())
    return;
  // Both layers are prepared because tank rows without levels are added to the reservoirs, so one
  // call may fill either layer.
  T.Layer->FastMode();
  FRes.Layer->FastMode();
  const char *tankCols[] = {"Elevation", "InitLevel", "MinLevel", "MaxLevel", "Diameter", "MinVol"};
  for (int i = 0; i < S.Count(); ++i) {
    const qint64 row = S.Row(i);
    const QString id = S.Word(row, 0);
    const TWhere where{&S, row};
    AtLine(where, MessageText::Shown(id), [&] {
      // A tank row without levels is a reservoir, as EPANET reads it.
      const bool reservoir = !IsTank || S.WordCount(row) <= 3;
      // The warning is for rows of [Tanks] only: a row of [Reservoirs] is always taken as a
      // reservoir and needs no notice.
      if (IsTank && reservoir)
        Skip(QStringLiteral("Бак без уровней и диаметра импортирован как резервуар (так его читает EPANET)"),
             where.Text() + QStringLiteral(": ") + MessageText::Shown(id));
      const qint64 obj = AddNode(reservoir ? FRes : T, id, S, row);
      if (!reservoir) {
        // Column w takes word w + 1, since word 0 is the id: word 2 is the initial level and word
        // 5 the diameter. The order of tankCols is therefore the word order of a tank row.
        for (int w = 0; w < 6; ++w)
          Put(T, T[tankCols[w]], obj, S.WordView(row, w + 1), where);
        // "*" stands for no volume curve when an overflow word follows.
        if (const QString curve = S.Word(row, 7); S.Width() >= 8 && curve != QLatin1String("*"))
          Put(T, T["Curve"], obj, CurveRef(SCurves, curve), where);
        // NO, the engine's own choice, loses nothing; the model has no overflow.
        const QString overflow = S.Word(row, 8);
        if (!overflow.isEmpty() && overflow.compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0)
          Skip(QStringLiteral("Перелив бака не импортирован"), where.Text() + QStringLiteral(": ") +
                                                                  MessageText::Shown(overflow));
        // Nine words are known: the id, the six columns above, the volume curve and the overflow.
        if (S.WordCount(row) > 9)
          Skip(QStringLiteral("Лишние слова строки не импортированы"), where.Text());
      } else {
        // This branch serves short tank rows as well as real reservoir rows. In both, word 1 is
        // the elevation and word 2 the head pattern, looked up among the pressure patterns.
        Put(FRes, FRes["Elevation"], obj, S.WordView(row, 1), where);
        if (S.Width() >= 3)
          Put(FRes, FRes["Pattern"], obj, PatternRef(PPat, S.Word(row, 2), "Не найдена неравномерность давления ("),
              where);
      }
    });
  }
}

// ---------------------------------------------------------------------------
// Links

void TState::ReadPipes() {
  QSet<QString> pipes; // upper case: ids match without regard to case
  // Fills the set of pipe ids first, because the loop below reports each coefficient row whose id
  // is not in it. If the text has no [Pipes], the set stays empty and all WALL and BULK rows are
  // reported.
  ReadPipeRows(pipes);
  // A pipe is the only element with a place for its own coefficients: a
  // tank's bulk coefficient (or a row naming no pipe) would be lost unseen.
  for (int i = 0; i < FReactions.Count(); ++i) {
    const qint64 r = FReactions.Row(i);
    const QString kind = FReactions.Word(r, 0).toUpper();
    // Rows of other kinds, such as the global coefficients, are not judged here; ListUncarried has
    // its own entries for them.
    if ((kind == QLatin1String("WALL") || kind == QLatin1String("BULK")) &&
        !pipes.contains(FReactions.Word(r, 1).toUpper()))
      Skip(QStringLiteral("Не перенесено: [REACTIONS]"),
           FReactions.Where(r) + QStringLiteral(": ") + FReactions.Word(r, 0) + QLatin1Char(' ') + FReactions.Word(r, 1));
  }
}

void TState::ReadPipeRows(QSet<QString> &Pipes) {
  if (!FPipes.Present())
    return;
  FPipe.Layer->FastMode();
  EachRow(FPipes, [&](qint64 row, const QString &id, const TWhere &where) {
    Pipes.insert(id.toUpper());
    const qint64 obj = AddLink(FPipe, id, FPipes.Word(row, 1), FPipes.Word(row, 2));
    if (const QString c = FPipes.Comment(row); !c.isEmpty())
      FPipe.Sem->Put(FPipe["Comment"], obj, c, 0);
    // Words 3 to 5, right after the id and the two end nodes.
    const char *cols[] = {"Length", "Diameter", "Roughness"};
    for (int w = 0; w < 3; ++w)
      Put(FPipe, FPipe[cols[w]], obj, FPipes.WordView(row, w + 3), where);
    // A status may follow the roughness directly when the minor loss is left out.
    const int n = FPipes.WordCount(row);
    QString status, minor;
    // With "P1 A B 100 200 0.1 Open" n is 7 and the last word is a state, so the minor loss stays
    // empty. With "P1 A B 100 200 0.1 0.5 Open" n is 8 and word 6 gives the minor loss 0.5. If the
    // row ends in 0.5, StatusWord is empty and the other branch takes word 6 as the minor loss.
    if (n >= 7 && !StatusWord(FPipes.Word(row, n - 1)).isEmpty()) {
      status = StatusWord(FPipes.Word(row, n - 1));
      minor = n >= 8 ? FPipes.Word(row, 6) : QString();
    } else {
      minor = FPipes.Word(row, 6);
      if (n >= 8) {
        status = StatusWord(FPipes.Word(row, 7));
        if (status.isEmpty())
          Skip(QStringLiteral("Неизвестное состояние звена"), where.Text() + QStringLiteral(": ") + FPipes.Word(row, 7));
      }
    }
    if (n > 8)
      Skip(QStringLiteral("Лишние слова строки не импортированы"), where.Text());
    Put(FPipe, FPipe["MinorLoss"], obj, minor, where);
    // The [Status] rows count in turn, the last one last, as EPANET reads
    // them; a number is no state of a pipe and leaves it as it stands.
    for (const qint64 r : StatusRows(id)) {
      double d = 0;
      if (!TryStrToFloat(FStatus.WordView(r, 1), d))
        status = StatusWord(FStatus.Word(r, 1));
    }
    Put(FPipe, FPipe["Status"], obj, status, where);
    // The pipe id is word 1 here, behind the kind. If a kind is repeated for one pipe, each row
    // overwrites the one before it.
    for (qint64 r : FReactions.RowsBy(1, id)) {
      const QString kind = FReactions.Word(r, 0).toUpper();
      if (kind == QLatin1String("WALL"))
        Put(FPipe, FPipe["WallCoef"], obj, FReactions.WordView(r, 2), TWhere{&FReactions, r});
      else if (kind == QLatin1String("BULK"))
        Put(FPipe, FPipe["BulkCoef"], obj, FReactions.WordView(r, 2), TWhere{&FReactions, r});
    }
  });
  FPipe.Layer->Visible = true;
}

void TState::ReadPumps() {
  if (!FPumps.Present())
    return;
  FPump.Layer->FastMode();
  EachRow(FPumps, [&](qint64 row, const QString &id, const TWhere &where) {
    const qint64 obj = AddLink(FPump, id, FPumps.Word(row, 1), FPumps.Word(row, 2));
    if (const QString c = FPumps.Comment(row); !c.isEmpty())
      FPump.Sem->Put(FPump["Comment"], obj, c, 0);
    // Key words may stand anywhere after the end nodes; a number right
    // after the ends is the pump's head value.
    const int n = FPumps.WordCount(row);
    // Words 0 to 2 are the id and the end nodes, so the key words can start at word 3.
    int w = 3;
    double d = 0;
    if (w < n && TryStrToFloat(FPumps.Word(row, w), d)) {
      Put(FPump, FPump["Head"], obj, FPumps.WordView(row, w), where);
      ++w;
    }
    // A known key word uses up two words. In "PU1 A B HEAD C1 SPEED 1.2" w is 3 at HEAD, moves to
    // 5 at SPEED and then to 7, the word count, which ends the loop.
    for (; w < n; ++w) {
      const QString key = FPumps.Word(row, w).toUpper();
      const QString value = FPumps.Word(row, w + 1);
      if (key == QLatin1String("HEAD")) {
        Put(FPump, FPump["Curve"], obj, CurveRef(QHCurves, value), where);
      } else if (key == QLatin1String("PATTERN")) {
        Put(FPump, FPump["Pattern"], obj, PatternRef(SPat, value, "Не найдена неравномерность давления ("), where);
      } else if (key == QLatin1String("SPEED")) {
        Put(FPump, FPump["Speed"], obj, value, where);
      } else if (key == QLatin1String("POWER")) {
        // With a head curve too, the curve counts, as EPANET reads it; the
        // power is kept all the same.
        Put(FPump, FPump["Power"], obj, value, where);
      } else {
        Skip(QStringLiteral("Неизвестное слово строки насоса"), where.Text() + QStringLiteral(": ") +
                                                                   MessageText::Shown(FPumps.Word(row, w)));
        // Skips the extra step below, so after an unknown word the very next one is tried as a key
        // word. Otherwise a known key word right behind it would be swallowed as its value.
        continue;
      }
      ++w;
    }
    // A number is a speed that runs the pump, as EPANET reads it; a speed
    // of 0 closes it, and an opening later runs it at full speed again,
    // where a pump left open at no speed would stay still.
    for (qint64 s : StatusRows(id)) {
      const QString v = FStatus.Word(s, 1);
      // NaN marks a text that is not a number, so that 0 remains a real speed and can be told
      // apart from a word.
      const double speed = StrToFloatDefault(v, std::nan(""));
      if (std::isnan(speed)) {
        Put(FPump, FPump["Status"], obj, StatusWord(v), TWhere{&FStatus, s});
      } else if (speed == 0) {
        // The speed cell is left alone, so that after the rows "PU1 0" and "PU1 Open" the pump
        // still has the speed its own row gave.
        FPump.Sem->Put(FPump["Status"], obj, IdByName(FStatusNames, QStringLiteral("Closed")), 0);
      } else {
        Put(FPump, FPump["Speed"], obj, v, TWhere{&FStatus, s});
        // Clears a state set by the pump's row or an earlier status row: after "PU1 Closed" and
        // "PU1 0.8" the pump has speed 0.8 and no closed state.
        FPump.Sem->Put(FPump["Status"], obj, QString(), 0);
      }
    }
    for (qint64 e : FEnergy.RowsBy(1, id))
      if (FEnergy.Word(e, 0).toUpper() == QLatin1String("PUMP")) {
        // The efficiency curve is the only per-pump energy value with a column here. Others, such
        // as a price, are reported at once, because ListUncarried treats PUMP rows as dealt with.
        if (FEnergy.Word(e, 2).toUpper().startsWith(QLatin1String("EFFIC")))
          Put(FPump, FPump["Effic"], obj, CurveRef(ECurves, FEnergy.Word(e, 3)), TWhere{&FEnergy, e});
        else
          Skip(QStringLiteral("Энергетические данные насоса не перенесены"),
               FEnergy.Where(e) + QStringLiteral(": ") + MessageText::Shown(FEnergy.Word(e, 1)));
      }
    // The pressure the pump holds at a junction, as this program's text writes it.
    if (const Inp::TRows p = FPress.RowsBy(0, id); !p.isEmpty()) {
      // The words are pump, node, pressure and an optional pattern, and only the first row of a
      // pump counts.
      const TWhere at{&FPress, p.first()};
      const TRef node = NodeRef(FPress.Word(p.first(), 1));
      // The Junction cell keeps a bare object id with no layer, so an id of a tank or reservoir
      // there would be read as some junction. Any other node is therefore reported and not stored.
      if (node.Layer == FJunc.Layer) {
        FPump.Sem->Put(FPump["Junction"], obj, QString::number(node.ID), 0);
        Put(FPump, FPump["StabPress"], obj, FPress.WordView(p.first(), 2), at);
        // A pattern is taken only if the model has the optional PressPattern column; CheckLayers
        // left the index at 0 if it does not.
        if (const QString pat = FPress.Word(p.first(), 3); !pat.isEmpty() && FPressPattern > 0)
          FPump.Sem->Put(FPressPattern, obj, PatternRef(PPat, pat, "Не найдена неравномерность давления ("), 0);
      } else {
        Skip(QStringLiteral("Стабилизация давления не перенесена: узел не является потребителем"), at.Text());
      }
    }
    // A second way to give the held pressure, through two tags: "LINK PU1 J5" names the junction
    // and "NODE J5 30" its pressure 30. It runs after [Press], so where both are present the tags
    // overwrite the junction and, if the node has its own tag, the pressure. Only the first tag
    // row found for each id is looked at.
    if (FTags.Present() && FTags.Width() >= 2) {
      const Inp::TRows t = FTags.RowsBy(1, id);
      if (!t.isEmpty() && FTags.Word(t.first(), 0).toUpper() == QLatin1String("LINK")) {
        const QString nodeId = FTags.Word(t.first(), 2);
        const TRef node = NodeRef(nodeId);
        if (node.Layer == FJunc.Layer) {
          FPump.Sem->Put(FPump["Junction"], obj, QString::number(node.ID), 0);
          const Inp::TRows p = FTags.RowsBy(1, nodeId);
          if (!p.isEmpty() && FTags.Word(p.first(), 0).toUpper() == QLatin1String("NODE"))
            Put(FPump, FPump["StabPress"], obj, FTags.WordView(p.first(), 2), TWhere{&FTags, p.first()});
        }
      }
    }
  });
}

void TState::ReadValves() {
  if (!FValves.Present())
    return;
  FValve.Layer->FastMode();
  EachRow(FValves, [&](qint64 row, const QString &id, const TWhere &where) {
    const qint64 obj = AddLink(FValve, id, FValves.Word(row, 1), FValves.Word(row, 2));
    if (const QString c = FValves.Comment(row); !c.isEmpty())
      FValve.Sem->Put(FValve["Comment"], obj, c, 0);
    Put(FValve, FValve["Diameter"], obj, FValves.WordView(row, 3), where);
    const QString type = IdByName(FVType, FValves.Word(row, 4));
    // An unknown type is reported and the valve is still imported with an empty type; the setting
    // below is then read as a plain value unless the word is one of the four tested kinds.
    if (type.isEmpty())
      Skip(QStringLiteral("Неизвестный тип клапана"), where.Text() + QStringLiteral(": ") + FValves.Word(row, 4));
    Put(FValve, FValve["Type"], obj, type, where);
    // A general-purpose valve is set by its head-loss curve: the setting
    // keeps the curve's object id.
    const QString kind = FValves.Word(row, 4).toUpper();
    // The setting of these three types is a pressure and goes through InModelPressure. For the
    // others it is a different quantity, such as a flow or a loss coefficient, and must not be
    // converted.
    const bool byPressure =
        kind == QLatin1String("PRV") || kind == QLatin1String("PSV") || kind == QLatin1String("PBV");
    // Keeps the object id in the shared state, since the stored setting alone does not show that
    // it is a pressure.
    if (byPressure)
      FPressureValves.insert(obj);
    if (kind == QLatin1String("GPV"))
      Put(FValve, FValve["Setting"], obj, CurveRef(QHCurves, FValves.Word(row, 5)), where);
    else if (byPressure)
      Put(FValve, FValve["Setting"], obj, InModelPressure(FValves.Word(row, 5)), where);
    else
      Put(FValve, FValve["Setting"], obj, FValves.WordView(row, 5), where);
    const int n = FValves.WordCount(row);
    QString status, minor;
    // The same reading as for pipes: six words up to the setting, then minor loss and state. "V1 A
    // B 100 PRV 40 Open" has 7 words and gives the state with no minor loss; a row ending in "40
    // 0.5" has none of the known states last, so word 6 is the minor loss.
    if (n >= 7 && !StatusWord(FValves.Word(row, n - 1)).isEmpty()) {
      status = StatusWord(FValves.Word(row, n - 1));
      minor = n >= 8 ? FValves.Word(row, 6) : QString();
    } else {
      minor = FValves.Word(row, 6);
      if (n >= 8)
        status = StatusWord(FValves.Word(row, 7));
    }
    Put(FValve, FValve["MinorLoss"], obj, minor, where);
    // A [Status] line gives an open or closed state, or a number: a setting.
    // The lines count in turn, the last one last, as EPANET reads them.
    for (const qint64 r : StatusRows(id)) {
      const QString v = FStatus.Word(r, 1);
      double d = 0;
      // A number replaces the setting and takes back any state given before. "V1 Closed" then "V1
      // 30" leaves setting 30 and no state; in the opposite order the valve has setting 30 and is
      // closed. Pressure types need the same conversion as the valve's own row.
      if (TryStrToFloat(v, d)) {
        FValve.Sem->Put(FValve["Setting"], obj, byPressure ? InModelPressure(v) : v, 0);
        status.clear();
      } else {
        status = StatusWord(v);
      }
    }
    Put(FValve, FValve["Status"], obj, status, where);
  });
}

void TState::ReadLabels() {
  if (!FLabels.Present())
    return;
  FLabel.Layer->FastMode();
  for (int i = 0; i < FLabels.Count(); ++i) {
    const qint64 row = FLabels.Row(i);
    // Both conversions run inside AtLine, so a failure is tied to the label's row and text. The
    // point is built before the object is made, so a bad number leaves no object without a
    // position.
    AtLine(TWhere{&FLabels, row}, FLabels.Word(row, 2), [&] {
      const TFPoint p{StrToFloat(FLabels.Word(row, 0)), StrToFloat(FLabels.Word(row, 1))};
      const qint64 obj = FLabel.Layer->NewGeom(TGeometry(p));
      FLabel.Sem->Put(FLabel["Name"], obj, FLabels.Word(row, 2), 0);
    });
  }
}

// ---------------------------------------------------------------------------
// Quality

void TState::ReadQuality() {
  if (!FQuality.Present() && !FSources.Present())
    return;
  const TTarget *nodes[] = {&FJunc, &FRes, &FTank};
  // The callers dereference the result without a test, so each node in Nodes has to lie in one of
  // these three layers. A new kind of node would need its target added to the list above.
  const auto targetOf = [&](const TRef &Node) -> const TTarget * {
    for (const TTarget *t : nodes)
      if (t->Layer == Node.Layer)
        return t;
    return nullptr;
  };
  // Quality columns are optional, unlike those CheckLayers demands: a missing one gives 0 and
  // leaves no error text behind, and the caller then reports the row.
  const auto colOf = [](const TTarget &T, const char *Name) {
    const int c = T.Sem->ColID(QString::fromLatin1(Name));
    T.Sem->LastErr.clear();
    return std::max(c, 0);
  };
  // Resolves word 0 of a row to its node. An unknown node is reported here and gives false, so the
  // caller only has to go on to the next row.
  const auto nodeOf = [&](TSection &S, qint64 Row, TRef &Node) {
    const auto it = Nodes.constFind(Key(S.Word(Row, 0)));
    if (it == Nodes.constEnd()) {
      Skip(QStringLiteral("Качество узла не перенесено: узел не найден"), S.Where(Row) + QStringLiteral(": ") +
                                                                              S.Word(Row, 0));
      return false;
    }
    Node = *it;
    return true;
  };
  for (int i = 0; i < FQuality.Count(); ++i) {
    const qint64 row = FQuality.Row(i);
    TRef node;
    // The range test has to come first: a range row looked up as a node could set the value of the
    // node at its start, or be reported here and again by ListRanges.
    if (RangeRow(FQuality, row) || !nodeOf(FQuality, row, node))
      continue;
    const TTarget &t = *targetOf(node);
    if (const int c = colOf(t, "InitQual"); c > 0)
      Put(t, c, node.ID, FQuality.WordView(row, 1), TWhere{&FQuality, row});
    else
      Skip(QStringLiteral("Не перенесено: [QUALITY]"), FQuality.Where(row));
  }
  TTarget types;
  if (R.GetLayer(Full("Settings", "SrcQType")))
    types = Need(Full("Settings", "SrcQType"), {"Name"});
  for (int i = 0; i < FSources.Count(); ++i) {
    const qint64 row = FSources.Row(i);
    const TWhere where{&FSources, row};
    TRef node;
    if (!nodeOf(FSources, row, node))
      continue;
    const TTarget &t = *targetOf(node);
    const int type = colOf(t, "QualType"), strength = colOf(t, "SrcQual"), pattern = colOf(t, "QualPat");
    const QString typeId = types.Layer ? IdByName(types, FSources.Word(row, 1)) : QString();
    // A source is carried whole or not at all. If a column, the source type or the quality pattern
    // table is missing, the row is reported before anything is written, so no node is left with a
    // strength but no type.
    if (type <= 0 || strength <= 0 || pattern <= 0 || typeId.isEmpty() || !FQPat.Layer) {
      Skip(QStringLiteral("Не перенесено: [SOURCES]"), where.Text() + QStringLiteral(": ") + FSources.Word(row, 0));
      continue;
    }
    AtLine(where, FSources.Word(row, 0), [&] {
      Put(t, type, node.ID, typeId, where);
      Put(t, strength, node.ID, FSources.WordView(row, 2), where);
      // QPat holds just the patterns that ReadPatterns found named by a source. An empty word 3
      // means a constant source; a name that [Patterns] does not define stops the import.
      Put(t, pattern, node.ID, PatternRef(QPat, FSources.Word(row, 3), "Не найдена неравномерность качества ("), where);
    });
  }
}

// ---------------------------------------------------------------------------
// What is not carried

void TState::ListUncarried(bool WithOptions) {
  using Inp::TSectionRule;
  // With the options not taken, their rows stay the model's by the user's choice.
  const auto opt = [WithOptions](const char *Default) { return WithOptions ? Default : nullptr; };
  // A rule step the engine would take anyway loses nothing.
  const QByteArray ruleStep = WithOptions ? DefaultRuleStep() : QByteArrayLiteral("*");
  // This table has to agree with the readers above: a section or key that a reader starts or stops
  // taking needs its entry changed too, or the user is told the wrong thing about losses. The
  // entries are bare pointers, so ruleStep must live until the call returns. Without the options,
  // [Options] and [Times] are passed by name in the last argument.
  Inp::ListUncarried(
      Set,
      {{"Junctions", TSectionRule::Carried}, {"Reservoirs", TSectionRule::Carried}, {"Tanks", TSectionRule::Carried},
       {"Pipes", TSectionRule::Carried},     {"Pumps", TSectionRule::Carried},      {"Valves", TSectionRule::Carried},
       {"Labels", TSectionRule::Carried},    {"Coordinates", TSectionRule::Carried}, {"Vertices", TSectionRule::Carried},
       {"Demands", TSectionRule::Carried},   {"Emitters", TSectionRule::Carried},   {"Patterns", TSectionRule::Carried},
       {"Curves", TSectionRule::Carried},    {"Status", TSectionRule::Carried},     {"Controls", TSectionRule::Carried},
       {"Rules", TSectionRule::Carried},     {"DMIZONE", TSectionRule::Carried},    {"Quality", TSectionRule::Carried},
       {"Sources", TSectionRule::Carried},   {"Press", TSectionRule::Carried},      {"Backdrop", TSectionRule::Ignored},
       {"End", TSectionRule::Ignored},       {"Title", TSectionRule::Ignored},
       // What the engine writes into its own report file: the run is the same without it.
       {"Report", TSectionRule::Ignored},
       {"Options",
        TSectionRule::KeyRows,
        {{"Units", nullptr},           {"Pressure", nullptr},          {"Headloss", nullptr},
         {"Specific Gravity", nullptr},
         {"Viscosity", nullptr},       {"Trials", nullptr},            {"Accuracy", nullptr},
         {"CheckFreq", nullptr},       {"MaxCheck", nullptr},          {"DampLimit", nullptr},
         {"Unbalanced", nullptr},      {"Pattern", nullptr},           {"Demand Multiplier", nullptr},
         {"Emitter Exponent", nullptr}, {"Quality", nullptr},          {"Diffusivity", nullptr},
         {"Tolerance", nullptr},       {"ExtraIter", nullptr},         {"SmoothPattern", nullptr},
         {"AllowPumpRev", nullptr},    {"Overdemand", nullptr},        {"MinStepFreq", nullptr},
         {"PrecPress", nullptr},       {"PumpMinInp", nullptr},        {"Demand Model", nullptr},
         {"Minimum Pressure", nullptr}, {"Required Pressure", nullptr}, {"Pressure Exponent", nullptr},
         {"HeadError", "0"},           {"FlowChange", "0"},            {"Backflow Allowed", "YES"},
         {"Segments", "*"},            {"Hydraulics", "*"},            {"Map", "*"},
         {"Verify", "*"}}},
       {"Times",
        TSectionRule::KeyRows,
        {{"Duration", nullptr},
         {"Hydraulic Timestep", nullptr},
         {"Quality Timestep", nullptr},
         {"Pattern Timestep", nullptr},
         {"Pattern Start", nullptr},
         {"Report Timestep", nullptr},
         {"Report Start", nullptr},
         {"Start ClockTime", nullptr},
         {"Statistic", "NONE"},
         {"Rule Timestep", ruleStep.constData()}}},
       {"Energy",
        TSectionRule::KeyRows,
        {{"Global Efficiency", nullptr},
         {"Global Effic", nullptr},
         {"Global Price", nullptr},
         {"Demand Charge", nullptr},
         {"Global Pattern", opt("*")},
         {"Pump", nullptr}}},
       {"Reactions",
        TSectionRule::KeyRows,
        {{"Order Bulk", nullptr},
         {"Order Tank", nullptr},
         {"Order Wall", nullptr},
         {"Global Bulk", nullptr},
         {"Global Wall", nullptr},
         {"Limiting Potential", nullptr},
         {"Roughness Correlation", nullptr},
         {"Wall", nullptr},
         {"Bulk", nullptr},
         {"Tank", "*"}}},
       // EPANET saves every tank's row with its fraction, which only a
       // two-compartment tank reads.
       {"Mixing", TSectionRule::KeyRows, {{"*", "MIXED *"}}},
       {"Leakage", TSectionRule::KeyRows, {{"*", "0 0"}}},
       {"Tags", TSectionRule::KeyRows, {{"*", "*"}}}},
      Warnings, WithOptions ? std::initializer_list<const char *>{} : std::initializer_list<const char *>{"Options", "Times"});
}

} // namespace WaterImport

void ImportWaterModel(TAlphaRender &Render, TMultyTable &Table, bool WithOptions, TLoadWarnings &Warnings) {
  // The state lives for this one call, so sections, id maps and targets are never carried over
  // from one import to the next. Nothing is caught here: an error that stops the import reaches
  // the caller, while lesser losses are collected in Warnings.
  WaterImport::TState(Render, Table, Warnings).Run(WithOptions);
}
