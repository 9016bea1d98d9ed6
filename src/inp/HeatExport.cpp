// Heat export: the driver, the node sections and the link sections of the
// doubled network. The copy steps, coordinates, vertices and global rows are
// the water export's own, since the heat text shares its sections and forms.

#include "inp/HeatExport.h"

#include "core/MessageText.h"
#include "inp/ObjectNames.h"
#include "inp/RowGaps.h"
#include "inp/WaterExportState.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/LayerName.h"
#include "inp/SectionTables.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using Inp::Full;
using WaterExport::AddRow;
using WaterExport::Checked;
using WaterExport::Col;

const char *const kSections[] = {"Title",    "Junctions", "Reservoirs", "Pipes",   "Pumps",     "Valves",
                                 "Tags",     "Status",    "Patterns",   "Curves",  "Controls",  "Rules",
                                 "Energy",   "Quality",   "Sources",    "Reactions", "Mixing",  "Times",
                                 "Report",   "Options",   "Coordinates", "Vertices", "Labels",  "Backdrop"};

// A number written with a comma as decimal separator reads as well.
bool ReadsAsNumber(const QString &Text, QString &Dotted) {
  Dotted = Text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
  double v = 0;
  return TryStrToFloat(Dotted, v);
}

// The text with commas read as points when it is a number, else Default.
QString NumberOr(const QString &Text, const QString &Default) {
  QString dotted;
  return ReadsAsNumber(Text, dotted) ? dotted : Default;
}

// The number of a text with commas read as points, 0 when it is none.
double NumberOrZero(const QString &Text) {
  QString dotted;
  return ReadsAsNumber(Text, dotted) ? StrToFloat(dotted) : 0;
}

class THeatState : public WaterExport::TState {
public:
  THeatState(TAlphaRender &Render, TMultyTable &Set, const QString &DefRoughness, TLoadWarnings *Warnings)
      : TState(Render, Set, false, false, -1), FDefRoughness(DefRoughness), FWarnings(Warnings) {}
  void RunHeat();

private:
  const QString FDefRoughness;
  TLoadWarnings *const FWarnings;
  VGLayer *FJunc = nullptr, *FShunt = nullptr, *FOption = nullptr, *FStatus = nullptr;
  VGLayer *FDPattern = nullptr, *FPPattern = nullptr;
  double FOffset = 0.5;          // of the return side's coordinates
  QSet<QString> FExchangerNodes; // return copies that an exchanger's reservoir replaces
  QSet<qint64> FKeptStatusRows;  // [Pipes] rows whose status word stays as written
  // Sections written row by row, with their word columns: looking a column
  // up by its name for every word would cost more than the rest of the export.
  struct TOut {
    const char *Name;
    TMemTable *T;
    std::vector<int> Cols;
  };
  std::vector<TOut> FOut;
  // Column numbers by layer and column name (the name's text, not compared:
  // one name read in two places just takes two entries).
  QHash<QPair<const void *, const void *>, int> FCols;

  // The first line of a cell, "" when the layer lacks the column.
  QString Val(VGLayer *L, const char *Column, qint64 ID);
  QString ValOr(VGLayer *L, const char *Column, const char *Fallback, qint64 ID) {
    const QString v = Val(L, Column, ID);
    return v.isEmpty() ? Val(L, Fallback, ID) : v;
  }
  QString Option(const char *Column) { return Val(FOption, Column, FOption->Sem()->GetKey(0)); }
  // The return copy of a link end: "R" for a junction (or, with Shunts, a
  // shunt), the supply node "F" for anything without a return copy.
  QString Ret(VGLayer *End, qint64 ID, bool Shunts) const {
    const bool doubled = End == FJunc || (Shunts && End == FShunt);
    return Inp::IdText(doubled ? u"R" : u"F", ID);
  }
  static QString F(qint64 ID) { return Inp::IdText(u"F", ID); }
  // A row of Section with Words from word column First on; empty words stay empty.
  qint64 Row(const char *Section, int First, std::initializer_list<QString> Words);
  void Point(const QString &Name, const TFPoint &P, double Offset);
  void FillEmpty(TMemTable *T, int N, const QString &Text);
  void Listed(const QString &Text, VGLayer *L, qint64 ID) const {
    if (FWarnings)
      FWarnings->Add(Text, L->Caption + QStringLiteral(", объект ") + QString::number(ID));
  }

  void Nodes();
  void SupplyPipes(VGLayer *Pipes, const QString &Width);
  void ReturnPipes(VGLayer *Pipes, const QString &Width);
  void Pumps(VGLayer *Pumps);
  // A pump's stabilised pressure as the [Press] row must say it.
  QString HeldPressure(const QString &Stab) const;
  void Valves(VGLayer *Valves, VGLayer *Types);
  void Exchangers(VGLayer *Exchangers);
  void Thermostats(VGLayer *Thermostats);
  void StatusRows(VGLayer *Pumps, VGLayer *Valves);
  void Consumers();
  void WriteHeatOptions() { WriteOptions(true); }
  // Text read as a number; the failure names the object and the column.
  static double Number(const QString &Text, VGLayer *L, const char *Column, qint64 ID);
};

double THeatState::Number(const QString &Text, VGLayer *L, const char *Column, qint64 ID) {
  double v = 0;
  if (!TryStrToFloat(Text, v))
    throw ERvError(QStringLiteral("Значение «%1» не является числом: слой %2, объект %3, столбец %4")
                       .arg(MessageText::Shown(Text), L->Caption, Inp::ShownObject(L, ID), QLatin1String(Column)));
  return v;
}

QString THeatState::Val(VGLayer *L, const char *Column, qint64 ID) {
  TMemTable *s = L->Sem();
  auto col = FCols.constFind({L, Column});
  if (col == FCols.constEnd()) {
    int c = s->ColID(QString::fromLatin1(Column));
    if (c <= 0) {
      s->LastErr.clear();
      c = 0;
    }
    col = FCols.insert({L, Column}, c);
  }
  const int c = *col;
  if (c == 0)
    return QString();
  // Read in place where the table keeps the text: most cells need no copy
  // before their first line is checked and trimmed.
  QString held;
  QStringView text = s->CellView(c, s->IndexOf(ID), ID, held);
  if (TextLines::HasBreak(text))
    text = TextLines::BeforeCR(text);
  if (!Inp::Clean(text))
    Checked(text.toString(), L, ID, QString::fromLatin1(Column));
  return text.trimmed().toString();
}

qint64 THeatState::Row(const char *Section, int First, std::initializer_list<QString> Words) {
  auto out = std::find_if(FOut.begin(), FOut.end(), [&](const TOut &o) { return std::strcmp(o.Name, Section) == 0; });
  if (out == FOut.end()) {
    FOut.push_back({Section, this->Section(Section), {}});
    out = FOut.end() - 1;
  }
  TMemTable *t = out->T;
  while (out->Cols.size() < size_t(First + Words.size()))
    out->Cols.push_back(Col(t, int(out->Cols.size())));
  const qint64 row = AddRow(t);
  size_t n = size_t(First);
  for (const QString &w : Words) {
    if (!w.isEmpty())
      Inp::PutCell(t, row, out->Cols[n], w);
    ++n;
  }
  return row;
}

void THeatState::Point(const QString &Name, const TFPoint &P, double Offset) {
  // The engine cannot place a node at an infinite coordinate.
  if (std::isfinite(P.X) && std::isfinite(P.Y))
    Row("Coordinates", 0, {Name, FloatToStr(P.X - Offset), FloatToStr(P.Y - Offset)});
}

void THeatState::FillEmpty(TMemTable *T, int N, const QString &Text) {
  const int c = Col(T, N);
  for (int i = 0; i < T->Count(); ++i)
    if (const qint64 row = T->GetKey(i); T->Get(c, row, -1).isEmpty())
      T->Put(c, row, Text, 0);
}

// ---------------------------------------------------------------------------
// Nodes

void THeatState::Nodes() {
  const QString f = QStringLiteral("F"), r = QStringLiteral("R");
  TMemTable *t = Section("Junctions");
  CopyLayerRows(FJunc, t, {{QStringLiteral("Elevation"), 1}, {QStringLiteral("Demand"), 2}, {QStringLiteral("Pattern"), 3}},
                f, &FExchangerNodes);
  PrefixPatternIds(t, 3);
  CopyLayerRows(FJunc, t, {{QStringLiteral("Elevation"), 1}}, r, &FExchangerNodes);
  FillEmpty(t, 2, QStringLiteral("0"));
  NodeCoordinates(FJunc, f);
  NodeCoordinates(FJunc, r, FOffset);

  CopyLayerRows(FShunt, t, {{QStringLiteral("Elevation"), 1}}, f, &FExchangerNodes);
  CopyLayerRows(FShunt, t, {{QStringLiteral("Elevation"), 1}}, r, &FExchangerNodes);
  FillEmpty(t, 2, QStringLiteral("0"));
  NodeCoordinates(FShunt, f);
  NodeCoordinates(FShunt, r, FOffset);

  // A source's head is its elevation plus the pressure it keeps on the
  // return; its Head column names the pattern of that head.
  VGLayer *res = Need(Full("Model", "Reservoir"));
  t = Section("Reservoirs");
  CopyLayerRows(res, t, {{QStringLiteral("Elevation"), 1}, {QStringLiteral("Head"), 2}}, f);
  NodeCoordinates(res, f);
  TMemTable *s = res->Sem();
  const int c1 = Col(t, 1);
  for (int i = 0; i < t->Count() && i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i), row = t->GetKey(i);
    if (const QString rev = Val(res, "RevPress", id); !rev.isEmpty())
      t->Put(c1, row, FloatToStr(Number(t->Get(c1, row, -1), res, "Elevation", id) + Number(rev, res, "RevPress", id)), 0);
  }
  PrefixPatternIds(t, 2);
}

// ---------------------------------------------------------------------------
// Pipes

void THeatState::SupplyPipes(VGLayer *Pipes, const QString &Width) {
  TMemTable *s = Pipes->Sem();
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    const TEnds e = EndsOf(Pipes, id);
    const QString orifice = Val(Pipes, "Orifice", id);
    const QString fm = Inp::IdText(orifice.isEmpty() ? u"F" : u"FM", e.ToID);
    Row("Pipes", 0, {F(id), F(e.FromID), fm,
                     Val(Pipes, "Length", id), Val(Pipes, "Diameter", id), Val(Pipes, "Roughness", id),
                     Val(Pipes, "MinorLoss", id), Val(Pipes, "Status", id)});
    Vertices(Pipes, id, F(id));
    if (orifice.isEmpty())
      continue;
    // The plate sits where the supply water arrives: a short link of the
    // plate's thickness and bore before the second end.
    const QString width = Val(Pipes, "OrificeWidth", id);
    Row("Pipes", 0, {Inp::IdText(u"M", id), fm, F(e.ToID),
                     FloatToFixed(Number(width.isEmpty() ? Width : width, Pipes, "OrificeWidth", id) / 1000, 3), orifice, FDefRoughness,
                     QStringLiteral("0"), QStringLiteral("3")});
    Row("Junctions", 0, {fm, QStringLiteral("0")});
    Point(fm, e.To->FirstPoint(e.ToID), 0);
  }
}

void THeatState::ReturnPipes(VGLayer *Pipes, const QString &Width) {
  TMemTable *s = Pipes->Sem();
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    const TEnds e = EndsOf(Pipes, id);
    const QString orifice = Val(Pipes, "ROrifice", id);
    const QString rm = Inp::IdText(u"RM", e.FromID), name = Inp::IdText(u"R", id);
    // The return water runs from the second end back to the first.
    Row("Pipes", 0, {name, Ret(e.To, e.ToID, true),
                     orifice.isEmpty() ? Ret(e.From, e.FromID, true) : rm,
                     ValOr(Pipes, "RLength", "Length", id), ValOr(Pipes, "RDiameter", "Diameter", id),
                     ValOr(Pipes, "RRoughness", "Roughness", id), ValOr(Pipes, "RMinorLoss", "MinorLoss", id),
                     ValOr(Pipes, "RStatus", "Status", id)});
    Vertices(Pipes, id, name, FOffset, true);
    if (orifice.isEmpty())
      continue;
    const QString width = Val(Pipes, "ROrificeWidth", id);
    FKeptStatusRows.insert(Row("Pipes", 0, {Inp::IdText(u"RM", id), rm,
                                            Ret(e.From, e.FromID, true),
                                            FloatToFixed(Number(width.isEmpty() ? Width : width, Pipes, "ROrificeWidth", id) / 1000, 3),
                                            orifice, FDefRoughness, QStringLiteral("0"), QStringLiteral("Open")}));
    Row("Junctions", 0, {rm, QStringLiteral("0")});
    Point(rm, e.From->FirstPoint(e.FromID), FOffset);
  }
  // Status ids become their names, strictly: an id the model lacks is a fault here.
  TMemTable *t = Section("Pipes");
  const int c7 = Col(t, 7);
  QHash<QString, QString> names; // a few states for many pipes
  for (int i = 0; i < t->Count(); ++i)
    if (const qint64 row = t->GetKey(i); !FKeptStatusRows.contains(row))
      if (const QString v = t->Get(c7, row, -1); !v.isEmpty()) {
        auto name = names.constFind(v);
        if (name == names.constEnd())
          name = names.insert(v, SettingName(FStatus, v));
        t->Put(c7, row, *name, 0);
      }
}

// ---------------------------------------------------------------------------
// Pumps, valves, exchangers, thermostats

void THeatState::Pumps(VGLayer *Pumps) {
  TMemTable *t = Section("Pumps");
  for (int n = 1; n <= 9; ++n)
    Col(t, n);
  CopyLayerRows(Pumps, t,
                {{QStringLiteral("Head"), 3}, {QStringLiteral("Curve"), 5}, {QStringLiteral("Pattern"), 7}, {QStringLiteral("Speed"), 9}},
                QStringLiteral("F"));
  TMemTable *s = Pumps->Sem();
  const int c1 = Col(t, 1), c2 = Col(t, 2);
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i), row = t->GetKey(i);
    const TEnds e = EndsOf(Pumps, id);
    // A pump on the return line pumps from the second end's return node to the first's.
    const bool rev = Val(Pumps, "IsOnRev", id) == QLatin1String("1");
    t->Put(c1, row, rev ? Ret(e.To, e.ToID, false) : F(e.FromID), 0);
    t->Put(c2, row, rev ? Ret(e.From, e.FromID, false) : F(e.ToID), 0);
    Vertices(Pumps, id, F(id));
  }
  PumpKeywords(t);
  PrefixPatternIds(t, 7);
  // The plain pipe on the pump's other line.
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    const TEnds e = EndsOf(Pumps, id);
    const bool rev = Val(Pumps, "IsOnRev", id) == QLatin1String("1");
    Row("Pipes", 1, {QLatin1Char('R') + QString::number(id), rev ? F(e.FromID) : Ret(e.To, e.ToID, false),
                     rev ? F(e.ToID) : Ret(e.From, e.FromID, false), QStringLiteral("1"),
                     NumberOr(Val(Pumps, "RDiameter", id), QStringLiteral("1000")), FDefRoughness, QStringLiteral("0"),
                     QStringLiteral("Open")});
  }
  for (int i = 0; i < s->Count(); ++i)
    if (const qint64 id = s->GetKey(i); !Val(Pumps, "Effic", id).isEmpty())
      Row("Energy", 0, {QStringLiteral("Pump"), F(id), QStringLiteral("Efficiency"), Val(Pumps, "Effic", id)});
  // Stabilised pressure at the junction's node on the line the pump works
  // on; the engine knows the pump itself as "F" and its id on either line.
  TMemTable *press = Set.AddTable(QStringLiteral("Press"), -1);
  for (int n = 0; n < 4; ++n)
    Col(press, n);
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    const QString junction = Val(Pumps, "Junction", id), stab = Val(Pumps, "StabPress", id),
                  pattern = Val(Pumps, "PressPattern", id);
    if (junction.isEmpty() || (stab.isEmpty() && pattern.isEmpty()))
      continue;
    const QChar side = Val(Pumps, "IsOnRev", id) == QLatin1String("1") ? QLatin1Char('R') : QLatin1Char('F');
    Row("Press", 0, {F(id), side + junction, pattern.isEmpty() ? HeldPressure(stab) : pattern});
  }
}

QString THeatState::HeldPressure(const QString &Stab) const {
  // The engine reads a lone whole number here as the pattern of that id when
  // the text has one, so such a pressure is written with its decimal point.
  const bool whole = !Stab.isEmpty() && std::all_of(Stab.begin(), Stab.end(), [](QChar C) {
    return C >= QLatin1Char('0') && C <= QLatin1Char('9');
  });
  if (!whole)
    return Stab;
  const qint64 id = Stab.toLongLong();
  for (VGLayer *l : {FDPattern, FPPattern})
    if (l->Sem()->IndexOf(id) >= 0)
      return Stab + QStringLiteral(".0");
  return Stab;
}

void THeatState::Valves(VGLayer *Valves, VGLayer *Types) {
  TMemTable *t = Section("Valves");
  Col(t, 1);
  Col(t, 2);
  CopyLayerRows(Valves, t,
                {{QStringLiteral("Diameter"), 3}, {QStringLiteral("Type"), 4}, {QStringLiteral("Setting"), 5}, {QStringLiteral("MinorLoss"), 6}},
                QStringLiteral("F"));
  TMemTable *s = Valves->Sem();
  const int c1 = Col(t, 1), c2 = Col(t, 2), c4 = Col(t, 4);
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i), row = t->GetKey(i);
    const TEnds e = EndsOf(Valves, id);
    // the other line's pipe writes the diameter before its minor loss "0"
    Inp::RefuseGaps(Valves, id, {{"Diameter", Val(Valves, "Diameter", id)}, {"Type", Val(Valves, "Type", id)},
                            {"Setting", Val(Valves, "Setting", id)}, {"MinorLoss", Val(Valves, "MinorLoss", id)}});
    Inp::RefuseGaps(Valves, id, {{"Diameter", Val(Valves, "Diameter", id)}, {"MinorLoss", QStringLiteral("0")}});
    const bool rev = Val(Valves, "IsOnRev", id) == QLatin1String("1");
    t->Put(c1, row, rev ? Ret(e.To, e.ToID, false) : F(e.FromID), 0);
    t->Put(c2, row, rev ? Ret(e.From, e.FromID, false) : F(e.ToID), 0);
    Vertices(Valves, id, F(id));
    // The plain pipe on the valve's other line: the return line, or, for a
    // valve on the return line, the supply line, as for pumps, so that
    // neither line is left open-ended.
    Row("Pipes", 1, {QLatin1Char('R') + QString::number(id), rev ? F(e.FromID) : Ret(e.To, e.ToID, false),
                     rev ? F(e.ToID) : Ret(e.From, e.FromID, false), QStringLiteral("1"), Val(Valves, "Diameter", id),
                     FDefRoughness, QStringLiteral("0"), QStringLiteral("Open")});
    if (const QString type = t->Get(c4, row, -1); !type.isEmpty())
      t->Put(c4, row, SettingName(Types, type), 0);
  }
}

void THeatState::Exchangers(VGLayer *Exchangers) {
  TMemTable *s = Exchangers->Sem();
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    const TEnds e = EndsOf(Exchangers, id);
    if (e.From != FJunc || e.To != FJunc) {
      Listed(QStringLiteral("Теплообменник не между двумя узлами не передан в расчет"), Exchangers, id);
      continue;
    }
    const QString first = QString::number(e.FromID), second = QString::number(e.ToID);
    // the return row falls back on these two, and a minor loss "0" follows
    Inp::RefuseGaps(Exchangers, id, {{"Length", Val(Exchangers, "Length", id)}, {"Diameter", Val(Exchangers, "Diameter", id)},
                                {"MinorLoss", QStringLiteral("0")}});
    // The primary side takes heat from the first end's supply to its return;
    // the secondary side feeds the second end, whose return is a source.
    Row("Pipes", 0, {F(id), F(e.FromID), QLatin1Char('R') + first, Val(Exchangers, "Length", id),
                     Val(Exchangers, "Diameter", id), FDefRoughness, QStringLiteral("0")});
    Row("Pipes", 0, {QLatin1Char('R') + QString::number(id), F(e.ToID), QLatin1Char('R') + second,
                     ValOr(Exchangers, "RLength", "Length", id), ValOr(Exchangers, "RDiameter", "Diameter", id),
                     FDefRoughness, QStringLiteral("0")});
    Row("Reservoirs", 0, {QLatin1Char('R') + second, FloatToStr(NumberOrZero(Val(FJunc, "Elevation", e.ToID)) +
                                                                NumberOrZero(Val(Exchangers, "RevPress", id)))});
  }
}

void THeatState::Thermostats(VGLayer *Thermostats) {
  TMemTable *s = Thermostats->Sem();
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    const TEnds e = EndsOf(Thermostats, id);
    if (e.From != FJunc || e.To != FJunc) {
      Listed(QStringLiteral("Термостат не между двумя узлами не передан в расчет"), Thermostats, id);
      continue;
    }
    Inp::RefuseGaps(Thermostats, id, {{"Diameter", Val(Thermostats, "Diameter", id)}, {"MinorLoss", QStringLiteral("0")}});
    Row("Pipes", 0, {F(id), F(e.FromID), F(e.ToID), QStringLiteral("1"), Val(Thermostats, "Diameter", id),
                     FDefRoughness, QStringLiteral("0")});
    Row("Pipes", 0, {QLatin1Char('R') + QString::number(id), QLatin1Char('R') + QString::number(e.ToID),
                     QLatin1Char('R') + QString::number(e.FromID), QStringLiteral("1"),
                     ValOr(Thermostats, "RDiameter", "Diameter", id), FDefRoughness, QStringLiteral("0")});
  }
}

void THeatState::StatusRows(VGLayer *Pumps, VGLayer *Valves) {
  for (VGLayer *l : {Pumps, Valves}) {
    TMemTable *s = l->Sem();
    for (int i = 0; i < s->Count(); ++i)
      if (const qint64 id = s->GetKey(i); !Val(l, "Status", id).isEmpty())
        Row("Status", 0, {F(id), SettingName(FStatus, Val(l, "Status", id))});
  }
}

void THeatState::Consumers() {
  const QString diameter = NumberOr(Option("IntDiam"), QStringLiteral("35")),
                length = NumberOr(Option("IntLength"), QStringLiteral("1.0"));
  TMemTable *s = FJunc->Sem();
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    bool load = false;
    for (const char *col : {"HeatReq", "Demand", "HotWater"})
      if (const QString v = Val(FJunc, col, id); !v.isEmpty())
        load = load || Number(v, FJunc, col, id) != 0;
    const QString intDiam = Val(FJunc, "IntDiam", id);
    QString dotted;
    // A closed insert, or a junction that draws nothing and has no insert, is no consumer.
    if ((ReadsAsNumber(intDiam, dotted) && NumberOrZero(dotted) == 0) || (!load && intDiam.isEmpty()))
      continue;
    Row("Pipes", 1, {Inp::IdText(u"M", id), Inp::IdText(u"F", id), Inp::IdText(u"R", id),
                     NumberOr(Val(FJunc, "IntLength", id), length), NumberOr(intDiam, diameter), FDefRoughness,
                     QStringLiteral("3")});
  }
}

// ---------------------------------------------------------------------------
// Driver

void THeatState::RunHeat() {
  VGLayer *dpat = FDPattern = Need(Full("Table", "DPattern")), *ppat = FPPattern = Need(Full("Table", "PPattern")),
          *scurve = Need(Full("Table", "SCurve")), *qhcurve = Need(Full("Table", "QHCurve")),
          *ecurve = Need(Full("Table", "ECurve"));
  FStatus = Need(Full("Settings", "Status"));
  VGLayer *vtype = Need(Full("Settings", "VType"));
  FJunc = Need(Full("Model", "Junction"));
  VGLayer *pump = Need(Full("Model", "Pump")), *valve = Need(Full("Model", "Valve")), *pipe = Need(Full("Model", "Pipe")),
          *hchanger = Need(Full("Model", "HChanger")), *thermostat = Need(Full("Model", "Thermostat"));
  FShunt = Need(Full("Model", "Shunt"));
  FOption = Need(Full("Model", "Option"));
  // Projections in degrees move the return side by a fraction of a metre's worth.
  FOffset = (R.Projection & 256) != 0 ? 0.5 / 10000 : 0.5;

  Set.Close();
  for (const char *s : kSections)
    Set.AddTable(QString::fromLatin1(s), -1);
  const std::pair<const char *, int> made[] = {{"Tags", 3},     {"Options", 3},     {"Times", 3},
                                               {"Report", 2},   {"Rules", 7},       {"Vertices", 3},
                                               {"Coordinates", 3}, {"Energy", 4},   {"Reactions", 3}};
  for (const auto &[s, n] : made)
    for (int i = 0; i < n; ++i)
      Col(Section(s), i);

  TMemTable *hs = hchanger->Sem();
  for (int i = 0; i < hs->Count(); ++i)
    FExchangerNodes.insert(QLatin1Char('R') + QString::number(hchanger->MasterLID(hs->GetKey(i))));
  Nodes();

  if (FOption->Sem()->Count() == 0)
    throw ERvError(QStringLiteral("Нет строки параметров расчета: ") + FOption->Caption);
  const QString width = Option("DefOrificeWidth").isEmpty() ? QStringLiteral("5") : Option("DefOrificeWidth");
  TMemTable *t = Section("Pipes");
  Col(t, 8);
  for (int n = 0; n < 8; ++n)
    Col(t, n);
  SupplyPipes(pipe, width);
  ReturnPipes(pipe, width);

  t = Section("Patterns");
  CopyLayerLines(dpat, t, {{QStringLiteral("Data"), 1}});
  CopyLayerLines(ppat, t, {{QStringLiteral("Data"), 1}});
  PrefixPatternIds(t, 0);

  Pumps(pump);
  Valves(valve, vtype);
  Exchangers(hchanger);
  Thermostats(thermostat);

  t = Section("Curves");
  for (VGLayer *c : {scurve, qhcurve, ecurve})
    CopyLayerLines(c, t, {{QStringLiteral("X"), 1}, {QStringLiteral("Y"), 2}});

  StatusRows(pump, valve);
  Consumers();

  TMemTable *end = Set.AddTable(QStringLiteral("End"), -1);
  Col(end, 0);
  Col(end, 1);
  WriteHeatOptions();
}

} // namespace

void ExportHeatModel(TAlphaRender &Render, TMultyTable &Table, bool, const QString &DefRoughness,
                     TLoadWarnings *Warnings) {
  THeatState(Render, Table, DefRoughness, Warnings).RunHeat();
}
