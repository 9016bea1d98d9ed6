// Water export: the driver and the element sections. The global rows and
// the rules are written in their own files with the same state.

#include "inp/WaterExport.h"
#include "inp/WaterExportState.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/LayerName.h"
#include "inp/ObjectNames.h"
#include "inp/RowGaps.h"
#include "inp/SectionTables.h"
#include "map/MapModel.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace WaterExport {

namespace {

using Inp::Full;

// Run adds one table per name, in this order, before it writes any row. Section then finds the
// tables by these names, so a section written by a new step must be listed here first.
const char *const kSections[] = {"Title",    "Junctions", "Reservoirs", "Tanks",     "Pipes",     "Pumps",
                                 "Valves",   "Tags",      "Demands",    "Status",    "Patterns",  "Curves",
                                 "Controls", "Rules",     "Energy",     "Emitters",  "Quality",   "Sources",
                                 "Reactions", "Mixing",   "Times",      "Report",    "Options",   "Coordinates",
                                 "Vertices", "Press",     "Labels",     "Backdrop",  "End"};

QString Coordinate(double V) { return FloatToFixed(V, 8); }

// The lines of a cell (its IfEmpty text for an empty cell).
QStringList CellLines(TMemTable *S, int Col, qint64 ID) {
  const QString text = S->Get(Col, ID, -1);
  // An empty cell yields an empty list, so it asks for no row in CopyLayerLines; a cell without a
  // break yields its whole text as the single line.
  if (!TextLines::HasBreak(text))
    return text.isEmpty() ? QStringList() : QStringList{text};
  QStringList lines;
  for (QStringView l : TextLines::Split(text))
    lines.append(l.toString());
  return lines;
}

// A cell can hold several lines, but a row copied by CopyLayerRows takes one value, so just the
// text before the first break counts: a demand cell with 10 and 20 on two lines gives 10. The full
// list of lines goes out through CopyLayerLines.
QString FirstLine(TMemTable *S, int Col, qint64 ID) {
  const QString text = S->Get(Col, ID, -1);
  return TextLines::HasBreak(text) ? TextLines::BeforeCR(text).toString() : text;
}

// Looks up a column that a layer may lack. Absence becomes 0, which callers test with > 0, and
// LastErr is cleared so that an optional column leaves no error behind.
int ColOrZero(TMemTable *S, const char *Name) {
  const int c = S->ColID(QString::fromLatin1(Name));
  if (c <= 0)
    S->LastErr.clear();
  return qMax(c, 0);
}

// Each row of T copied from L, its cells in Pairs, through Inp::RefuseGaps.
// MayBeEmpty is the column whose gap the engine tells apart (a status word
// read in the minor loss's place).
void RefuseGaps(VGLayer *L, TMemTable *T, const QList<QPair<QString, int>> &Pairs, const QString &MayBeEmpty = QString()) {
  TMemTable *s = L->Sem();
  std::vector<int> cols;
  for (const auto &p : Pairs)
    cols.push_back(Inp::Col(T, p.second));
  std::vector<std::pair<QString, QString>> words;
  // Row i of T is taken to be object i of the layer. That holds right after CopyLayerRows has
  // filled an empty table without skipping; call this before rows are dropped or another layer's
  // rows are added.
  for (int i = 0; i < s->Count() && i < T->Count(); ++i) {
    const qint64 row = T->GetKey(i);
    words.clear();
    for (size_t k = 0; k < cols.size(); ++k) {
      const QString &column = Pairs[qsizetype(k)].first;
      QString text = T->Get(cols[k], row, -1);
      // Empty words are passed on too, since they are what the gap check looks for. Only an empty
      // MayBeEmpty column is left out: a pipe with a status and no minor loss is checked as if the
      // minor loss were not among its words. With the default argument no column is exempt.
      if (!text.isEmpty() || column != MayBeEmpty)
        words.emplace_back(column, std::move(text));
    }
    Inp::RefuseGaps(L, s->GetKey(i), words);
  }
}

} // namespace

TState::TState(TAlphaRender &Render, TMultyTable &Table, bool Names, bool Emitters, qint32 Start)
    : R(Render), Set(Table), UseNames(Names), WithEmitters(Emitters), StartSec(Start) {}

// For layers the export cannot do without: the result is never null. Optional layers, such as the
// source quality patterns, go through R.GetLayer and a null test instead.
VGLayer *TState::Need(const QString &Name) const {
  VGLayer *l = R.GetLayer(Name);
  if (!l)
    throw ERvError(QStringLiteral("Ошибка поиска слоя: ") + Name);
  return l;
}

TMemTable *TState::Section(const char *Name) const { return Set.GetTable(QString::fromLatin1(Name)); }

// ---------------------------------------------------------------------------
// Copy steps

void TState::CopyLayerRows(VGLayer *L, TMemTable *T, TPairs Pairs, const QString &Prefix, const QSet<QString> *Skip) {
  // Adds one row per object, in layer order, with Prefix and the object id as word 0 and the
  // attributes of Pairs at their word numbers. Names come later, through ResolveNames. LinkEnds,
  // PumpPower, GpvCurves and RefuseGaps pair rows with objects by position and so depend on this
  // order.
  TMemTable *s = L->Sem();
  const int c0 = Col(T, 0);
  const int comment = std::abs(T->AddCol(QStringLiteral("C")));
  std::vector<std::pair<int, int>> cols; // source, target
  // An empty layer gets source column 0, which is never read because the row loop does not run.
  // Its target columns are still made, so the section has them even without rows.
  for (const auto &[name, n] : Pairs)
    cols.emplace_back(s->Count() > 0 ? s->ColID(name) : 0, Col(T, n));
  const int commentSrc = s->Count() > 0 ? s->ColID(QStringLiteral("Comment")) : 0;
  // Columns are checked before the first row is added, so a missing one stops the export without a
  // half-copied layer. A layer without objects is let through, whatever columns it has.
  if (s->Count() > 0) {
    for (size_t i = 0; i < cols.size(); ++i)
      if (cols[i].first <= 0)
        throw ERvError(QStringLiteral("Столбец не сопоставлен при экспорте: ") + Pairs[qsizetype(i)].first +
                       QStringLiteral(" (") + L->Caption + QLatin1Char(')'));
    if (commentSrc <= 0)
      throw ERvError(QStringLiteral("Столбец не сопоставлен при экспорте: Comment (") + L->Caption + QLatin1Char(')'));
  }
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    const QString name = Prefix + QString::number(id);
    // Skip holds names with their prefix, as they would stand in word 0. A skipped object gets no
    // row, after which row i no longer belongs to object i.
    if (Skip && Skip->contains(name))
      continue;
    const qint64 row = AddRow(T);
    Inp::PutCell(T, row, c0, name);
    // Empty values are not put, so their cells stay empty; RefuseGaps, PumpKeywords and
    // DropEmptyRows all work from that.
    for (size_t k = 0; k < cols.size(); ++k)
      if (const QString v = FirstLine(s, cols[k].first, id); !v.isEmpty())
        Inp::PutCell(T, row, cols[k].second, Checked(v, L, id, Pairs[qsizetype(k)].first));
    if (const QString c = FirstLine(s, commentSrc, id); !c.isEmpty())
      Inp::PutCell(T, row, comment, c);
  }
}

void TState::CopyLayerLines(VGLayer *L, TMemTable *T, const TPairs &Pairs) {
  TMemTable *s = L->Sem();
  const int c0 = Col(T, 0);
  std::vector<std::pair<int, int>> cols;
  for (const auto &[name, n] : Pairs) {
    const int src = s->ColID(name);
    if (src <= 0 && s->Count() > 0)
      throw ERvError(QStringLiteral("Индекс столбца за пределами границ (SubCnt)"));
    cols.emplace_back(src, Col(T, n));
  }
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    std::vector<QStringList> lines;
    qsizetype n = 0;
    // The longest cell sets the number of rows; shorter cells leave their word empty in the rows
    // beyond their end. An object whose cells are all empty gets no row.
    for (const auto &c : cols) {
      lines.push_back(CellLines(s, c.first, id));
      n = std::max(n, lines.back().size());
    }
    for (qsizetype k = 0; k < n; ++k) {
      const qint64 row = AddRow(T);
      T->Put(c0, row, QString::number(id), 0);
      for (size_t j = 0; j < cols.size(); ++j)
        if (k < lines[j].size() && !lines[j][k].isEmpty())
          T->Put(cols[j].second, row, Checked(lines[j][k], L, id, Pairs[qsizetype(j)].first), 0);
    }
  }
}

// The id under which an object stands in the text, for use wherever one section refers to another.
// Even in names mode a layer without a Name column falls back on the object id.
QString TState::IdOf(VGLayer *L, qint64 ID) const {
  return UseNames && ColOrZero(L->Sem(), "Name") > 0 ? NameOf(L, ID) : QString::number(ID);
}

// Takes an object id as text and tries the node layers in the order junctions, reservoirs, tanks;
// the first that holds the id names it. Text that is no number or matches no node comes back
// unchanged.
QString TState::NodeName(const QString &ObjectId) const {
  qint64 id = 0;
  if (!TryStrToInt64(ObjectId, id))
    return ObjectId;
  for (const char *kind : {"Junction", "Reservoir", "Tank"})
    if (VGLayer *l = R.GetLayer(Full("Model", kind)); l && l->Sem()->IndexOf(id) >= 0)
      return IdOf(l, id);
  return ObjectId;
}

namespace {

// A name the engines read back as the same one id: one word of at most 31
// characters, none of which starts a comment, a quoted word or a section.
bool ValidEngineId(const QString &Name) {
  constexpr qsizetype kMaxId = 31;
  if (Name.isEmpty() || Name.size() > kMaxId || !Inp::Clean(Name))
    return false;
  // A space inside a name would make two words of it and move the rest of the row by one, so "Pump
  // 1" is refused. The control category covers characters that isSpace does not count.
  return std::none_of(Name.begin(), Name.end(), [](QChar C) { return C.isSpace() || C.category() == QChar::Other_Control; });
}

} // namespace

// Gives each object of Group an id unique within the group and outside Reserved. Valid names are
// handed out first, over all layers, and only then the object ids, so that a fallback id cannot
// take a name that a later object owns. If object 5 is named 7 and object 7 has no name, object 5
// becomes 7 and object 7 becomes 7_1.
void TState::ChooseIds(const QList<VGLayer *> &Group, const QSet<QString> &Reserved) {
  // Ids compare without case: a reader that folds case then still finds
  // every element once.
  QSet<QString> taken;
  for (const QString &r : Reserved)
    taken.insert(r.toUpper());
  std::vector<std::pair<VGLayer *, qint64>> later; // the elements that go under their object id
  for (VGLayer *l : Group) {
    TMemTable *s = l->Sem();
    const int name = ColOrZero(s, "Name");
    // The reference is used only until the next layer's entry is inserted, since a growing QHash
    // may move its values. The second pass looks the entry up again.
    QHash<qint64, QString> &ids = FIds[l];
    for (int i = 0; i < s->Count(); ++i) {
      const qint64 id = s->GetKey(i);
      const QString n = name > 0 ? s->Get(name, id, -1) : QString();
      // The first object to bring a name keeps it. With J1 and then j1, the second counts as a
      // duplicate and goes under its object id.
      if (ValidEngineId(n) && !taken.contains(n.toUpper())) {
        taken.insert(n.toUpper());
        ids.insert(id, n);
      } else {
        later.emplace_back(l, id);
      }
    }
  }
  QHash<VGLayer *, QStringList> listed;
  for (const auto &[l, id] : later) {
    QString text = QString::number(id);
    // Tries 12, then 12_1, 12_2 and so on until one is free. The loop ends because taken is
    // finite.
    for (int k = 1; taken.contains(text.toUpper()); ++k)
      text = QStringLiteral("%1_%2").arg(id).arg(k);
    taken.insert(text.toUpper());
    FIds[l].insert(id, text);
    listed[l].append(text);
  }
  // Walks Group rather than the hash, so the report follows the order of the layers and not the
  // arbitrary order of hash keys. Objects without a usable name are listed as well as duplicates.
  for (VGLayer *l : Group)
    if (listed.contains(l))
      Renamed.append(QStringLiteral("%1: %2").arg(l->Caption, listed[l].join(QStringLiteral(", "))));
}

// In names mode an id picked by ChooseIds wins. Layers that were not given to ChooseIds, such as
// the statuses and valve types, are read from their Name cell, as is everything when names are
// off.
QString TState::NameOf(VGLayer *L, qint64 ID) const {
  if (UseNames)
    if (const auto layer = FIds.constFind(L); layer != FIds.constEnd())
      if (const auto id = layer->constFind(ID); id != layer->constEnd())
        return *id;
  const QString text = Checked(L->Sem()->Get(ColOrZero(L->Sem(), "Name"), ID, -1), L, ID, QStringLiteral("Name"));
  // An empty id would shift the words of its row.
  if (UseNames && text.trimmed().isEmpty())
    throw ERvError(QStringLiteral("Объект без имени: слой %1, объект %2").arg(L->Caption).arg(ID));
  return text;
}

// Replaces the object ids in word N by names. Empty text, text that is no number, unknown ids and
// layers without a Name column are left as they are. Run it once per column: an element may itself
// be named 7, and a second pass would take that name for object 7.
void TState::ResolveNames(TMemTable *T, int N, VGLayer *L) {
  const int c = Col(T, N);
  TMemTable *s = L->Sem();
  const int name = ColOrZero(s, "Name");
  for (int i = 0; i < T->Count(); ++i) {
    const qint64 row = T->GetKey(i);
    const QString v = T->Get(c, row, -1);
    qint64 id = 0;
    if (v.isEmpty() || !TryStrToInt64(v, id) || s->IndexOf(id) < 0 || name <= 0)
      continue;
    T->Put(c, row, NameOf(L, id), 0);
  }
}

// Turns pattern id 3 into P3 from row FromRow on. An empty word stays empty, so a missing pattern
// does not become a bare P. A second pass over the same rows would give PP3.
void TState::PrefixPatternIds(TMemTable *T, int N, int FromRow) {
  const int c = Col(T, N);
  for (int i = FromRow; i < T->Count(); ++i) {
    const qint64 row = T->GetKey(i);
    if (const QString v = T->Get(c, row, -1); !v.isEmpty())
      T->Put(c, row, QLatin1Char('P') + v, 0);
  }
}

void TState::DropEmptyRows(TMemTable *T, int N) {
  const int c = Col(T, N);
  // Goes backwards, so that a deletion does not shift the rows still to be visited. Afterwards
  // rows and layer objects no longer match by position.
  for (int i = T->Count() - 1; i >= 0; --i) {
    const qint64 row = T->GetKey(i);
    if (T->Get(c, row, -1).isEmpty())
      T->DelRow(row, -1, -1, false);
  }
}

// ---------------------------------------------------------------------------
// Geometry

void TState::NodeCoordinates(VGLayer *L, const QString &Prefix, double Offset) {
  TMemTable *t = Section("Coordinates");
  const int c0 = Col(t, 0), c1 = Col(t, 1), c2 = Col(t, 2);
  TMemTable *s = L->Sem();
  const bool named = UseNames && ColOrZero(s, "Name") > 0;
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    // A negative count means the object has no geometry and ends the export. Infinite coordinates
    // are milder: the node merely gets no row here.
    if (L->GeomPointCnt(id, false) < 0)
      throw ERvError(QStringLiteral("Попытка получения несуществующей геометрии"));
    const TFPoint p = L->GeomPoint(id, 0);
    if (std::isinf(p.X) || std::isinf(p.Y))
      continue;
    const qint64 row = AddRow(t);
    // Once the name is used, Prefix plays no part; it is put only before plain object ids.
    Inp::PutCell(t, row, c0, named ? NameOf(L, id) : Prefix + QString::number(id));
    Inp::PutCell(t, row, c1, Coordinate(p.X - Offset));
    Inp::PutCell(t, row, c2, Coordinate(p.Y - Offset));
  }
}

// Both end layers are non-null in the result, so callers may use them without a test. A link with
// either end unattached stops the export and is named in the message.
TState::TEnds TState::EndsOf(VGLayer *L, qint64 ID) {
  TEnds e{L->MasterFLayer(ID), L->MasterFID(ID), L->MasterLLayer(ID), L->MasterLID(ID)};
  if (!e.From || !e.To)
    throw ERvError(QStringLiteral("Звено %1 не привязано к узлам (%2)").arg(Inp::ShownObject(L, ID), L->Caption));
  return e;
}

void TState::Vertices(VGLayer *L, qint64 ID, const QString &Name, double Offset, bool Reverse) {
  // Most links are straight: their vertex section is not even looked up.
  const int n = L->GeomPointCnt(ID, false);
  if (n < 3)
    return;
  TMemTable *v = Section("Vertices");
  const int v0 = Col(v, 0), v1 = Col(v, 1), v2 = Col(v, 2);
  // The first and last points are left out, as they belong to the end nodes. With n = 4, k runs
  // over 1 and 2, and Reverse reads points 2 and 1 instead, giving the same line from the other
  // end.
  for (int k = 1; k + 1 < n; ++k) {
    const TFPoint pt = L->GeomPoint(ID, Reverse ? n - 1 - k : k);
    const qint64 vr = AddRow(v);
    v->Put(v0, vr, Name, 0);
    v->Put(v1, vr, Coordinate(pt.X - Offset), 0);
    v->Put(v2, vr, Coordinate(pt.Y - Offset), 0);
  }
}

// Fills words 1 and 2 with the end nodes and writes the bends of each link. Rows are matched to
// objects by position, so T must still hold just this layer's rows, in its order. The vertices use
// IdOf, the same id that word 0 receives when Run resolves it.
void TState::LinkEnds(VGLayer *L, TMemTable *T) {
  TMemTable *s = L->Sem();
  const int c1 = Col(T, 1), c2 = Col(T, 2);
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    const qint64 row = T->GetKey(i);
    const TEnds e = EndsOf(L, id);
    T->Put(c1, row, IdOf(e.From, e.FromID), 0);
    T->Put(c2, row, IdOf(e.To, e.ToID), 0);
    Vertices(L, id, IdOf(L, id));
  }
}

// Puts each keyword in front of its value, and only where there is one: a curve in word 5 brings
// Head into word 4, while a pump without a pattern keeps words 6 and 7 both empty. The values must
// therefore be copied before.
void TState::PumpKeywords(TMemTable *T) {
  const std::pair<int, const char *> keys[] = {{4, "Head"}, {6, "Pattern"}, {8, "Speed"}};
  for (int i = 0; i < T->Count(); ++i) {
    const qint64 row = T->GetKey(i);
    for (const auto &[n, word] : keys)
      if (!T->Get(Col(T, n + 1), row, -1).isEmpty())
        T->Put(Col(T, n), row, QString::fromLatin1(word), 0);
  }
}

void TState::PumpPower(VGLayer *Pumps, TMemTable *T) {
  // A pump without a head curve runs at its constant power; with a curve
  // the curve counts, as EPANET reads a row with both.
  TMemTable *s = Pumps->Sem();
  const int power = ColOrZero(s, "Power");
  if (power <= 0)
    return;
  // Word 5 is the curve copied by CopyLayerRows, so an empty cell here means a pump without a
  // curve. The power goes to words 10 and 11, behind the three keyword pairs in words 4 to 9.
  const int curve = Col(T, 5);
  int key = 0, value = 0; // made for the first such pump: other texts keep their rows
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i), row = T->GetKey(i);
    const QString p = FirstLine(s, power, id);
    if (p.isEmpty() || !T->Get(curve, row, -1).isEmpty())
      continue;
    if (key == 0) {
      key = Col(T, 10);
      value = Col(T, 11);
    }
    T->Put(key, row, QStringLiteral("Power"), 0);
    T->Put(value, row, Checked(p, Pumps, id, QStringLiteral("Power")), 0);
  }
}

// Stricter than ResolveNames: an unknown object or a layer without a Name column is an error and
// not a reason to keep the number. It reads the Name cell directly and does not consult the ids of
// ChooseIds.
QString TState::SettingName(VGLayer *L, const QString &IdText) {
  const qint64 id = StrToInt64(IdText);
  TMemTable *s = L->Sem();
  if (s->IndexOf(id) < 0)
    throw ERvError(QStringLiteral("Запись %1 не найдена: %2").arg(IdText, L->Caption));
  const int name = ColOrZero(s, "Name");
  if (name <= 0)
    throw ERvError(QStringLiteral("Ошибка поиска столбца: Name (") + L->Caption + QLatin1Char(')'));
  return Checked(s->Get(name, id, -1), L, id, QStringLiteral("Name"));
}

// ---------------------------------------------------------------------------
// Pumps, walls and quality

void TState::PumpExtras(VGLayer *Pumps) {
  // Writes what a pump row has no place for: its efficiency curve to Energy, and the junction
  // whose pressure it keeps to Press. In names mode the junction, pressure and pump are repeated
  // as Tags rows.
  TMemTable *s = Pumps->Sem();
  TMemTable *energy = Section("Energy"), *press = Section("Press"), *tags = Section("Tags");
  for (int n = 0; n < 4; ++n) {
    Col(energy, n);
    Col(press, n);
  }
  const int effic = ColOrZero(s, "Effic"), junction = ColOrZero(s, "Junction"), stab = ColOrZero(s, "StabPress"),
            pattern = ColOrZero(s, "PressPattern");
  VGLayer *ecurves = R.GetLayer(Full("Table", "ECurve"));
  VGLayer *juncs = R.GetLayer(Full("Model", "Junction"));
  // Falls back on the given text when the layer is absent, the text is no number or the object
  // does not exist, so an unresolved reference is still written as it was entered.
  auto nameOf = [&](VGLayer *L, const QString &Id) {
    qint64 id = 0;
    return L && TryStrToInt64(Id, id) && L->Sem()->IndexOf(id) >= 0 ? IdOf(L, id) : Id;
  };
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    const QString pumpId = IdOf(Pumps, id);
    if (const QString e = effic > 0 ? s->Get(effic, id, -1) : QString(); !e.isEmpty()) {
      const qint64 row = AddRow(energy);
      energy->Put(Col(energy, 0), row, QStringLiteral("Pump"), 0);
      energy->Put(Col(energy, 1), row, pumpId, 0);
      energy->Put(Col(energy, 2), row, QStringLiteral("Efficiency"), 0);
      energy->Put(Col(energy, 3), row, Checked(UseNames ? nameOf(ecurves, e) : e, Pumps, id, QStringLiteral("Effic")), 0);
    }
    const QString j = junction > 0 ? s->Get(junction, id, -1) : QString();
    const QString p = stab > 0 ? s->Get(stab, id, -1) : QString();
    const QString pat = pattern > 0 ? s->Get(pattern, id, -1) : QString();
    // A pressure row needs a junction and at least one of pressure and pattern; a junction alone
    // says nothing to hold.
    if (j.isEmpty() || (p.isEmpty() && pat.isEmpty()))
      continue;
    const qint64 row = AddRow(press);
    // The pressure fills word 2 even when only a pattern is given, since the pattern must stay in
    // word 3. Junction 4 with pattern 2 and no pressure gives, with names off, the pump id
    // followed by 4 0 P2.
    const QString pressure = p.isEmpty() ? QStringLiteral("0") : p;
    // The pump and its junction by the ids the text gives them elsewhere.
    press->Put(Col(press, 0), row, pumpId, 0);
    press->Put(Col(press, 1), row, UseNames ? nameOf(juncs, j) : j, 0);
    press->Put(Col(press, 2), row, pressure, 0);
    if (!pat.isEmpty())
      press->Put(Col(press, 3), row, QLatin1Char('P') + pat, 0);
    if (UseNames) {
      const QString jName = nameOf(juncs, j);
      // Two rows per pump: Node, junction, pressure and then Link, pump, junction. The pattern is
      // not carried into the tags.
      for (const QStringList &words : {QStringList{QStringLiteral("Node"), jName, pressure},
                                       QStringList{QStringLiteral("Link"), pumpId, jName}}) {
        const qint64 t = AddRow(tags);
        for (int n = 0; n < 3; ++n)
          tags->Put(Col(tags, n), t, words[n], 0);
      }
    }
  }
}

void TState::GpvCurves(VGLayer *Valves, TMemTable *T, VGLayer *Curves) {
  // A general-purpose valve's setting is its head-loss curve: the object id
  // of a head curve, written as that curve's id in the text. Without one the
  // engines refuse the valve, so the export stops here, naming it.
  const int type = Col(T, 4), setting = Col(T, 5);
  TMemTable *s = Valves->Sem();
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 row = T->GetKey(i);
    // Compares with the type's word and not its object id, so ResolveNames must have put the valve
    // type names into word 4 before this runs. Rows are matched to valves by position.
    if (T->Get(type, row, -1).compare(QLatin1String("GPV"), Qt::CaseInsensitive) != 0)
      continue;
    const qint64 id = s->GetKey(i);
    qint64 curve = 0;
    if (!TryStrToInt64(T->Get(setting, row, -1), curve) || Curves->Sem()->IndexOf(curve) < 0)
      throw ERvError(QStringLiteral("Клапану общего вида %1 не задана кривая потерь напора (%2)")
                         .arg(Inp::ShownObject(Valves, id), Valves->Caption));
    T->Put(setting, row, IdOf(Curves, curve), 0);
  }
}

void TState::PipeReactions(VGLayer *Pipes) {
  TMemTable *s = Pipes->Sem();
  TMemTable *t = Section("Reactions");
  const int c0 = Col(t, 0), c1 = Col(t, 1), c2 = Col(t, 2);
  // The bulk coefficient too: the pipe table shows it and the import fills
  // it, so a run must not fall back on the global value behind the user's.
  // A pipe without a row takes the global coefficient, a wall also the one
  // the roughness correlation gives: a pipe's own zero is written where one
  // of those is not zero, and left out elsewhere, where it changes nothing.
  const auto option = [this](const char *Col) {
    // True when the named option of the first option row reads as a number other than zero. A
    // missing column, an empty cell or unreadable text counts as zero.
    double d = 0;
    const int c = FOptionSem && FOptionSem->Count() > 0 ? ColOrZero(FOptionSem, Col) : 0;
    return c > 0 && TryStrToFloat(FOptionSem->Get(c, FOptionSem->GetKey(0), -1), d) && d != 0;
  };
  const struct {
    const char *Word, *Column;
    bool ZeroCounts;
  } kinds[] = {{"Wall", "WallCoef", option("Global Wall") || option("Roughness Correlation")},
               {"Bulk", "BulkCoef", option("Global Bulk")}};
  // With a global bulk coefficient of -0.5, a pipe whose own value is 0 gets a Bulk row with 0;
  // with a global value of 0 that row is left out. Cells that do not read as numbers give no row
  // in either case.
  for (const auto &[word, column, zeroCounts] : kinds) {
    const int c = ColOrZero(s, column);
    if (c <= 0)
      continue;
    for (int i = 0; i < s->Count(); ++i) {
      const qint64 id = s->GetKey(i);
      const QString v = s->Get(c, id, -1);
      double d = 0;
      // Fractional coefficients count as well: the import reads them.
      if (!TryStrToFloat(v, d) || (d == 0 && !zeroCounts))
        continue;
      const qint64 row = AddRow(t);
      t->Put(c0, row, QString::fromLatin1(word), 0);
      t->Put(c1, row, IdOf(Pipes, id), 0);
      t->Put(c2, row, v, 0);
    }
  }
}

// Adds the initial quality and the sources of one node layer. It does nothing unless the option's
// QType cell is exactly the text 1, so Run may call it for every node layer without a test of its
// own.
void TState::Quality(VGLayer *L) {
  if (!FOptionSem || FOptionSem->Count() == 0)
    return;
  const int qtype = ColOrZero(FOptionSem, "QType");
  if (qtype <= 0 || FOptionSem->Get(qtype, FOptionSem->GetKey(0), -1) != QLatin1String("1"))
    return;
  TMemTable *s = L->Sem();
  if (const int init = ColOrZero(s, "InitQual"); init > 0) {
    TMemTable *t = Section("Quality");
    const int c0 = Col(t, 0), c1 = Col(t, 1);
    for (int i = 0; i < s->Count(); ++i) {
      const qint64 id = s->GetKey(i);
      if (const QString v = s->Get(init, id, -1); !v.isEmpty()) {
        const qint64 row = AddRow(t);
        t->Put(c0, row, IdOf(L, id), 0);
        t->Put(c1, row, Checked(v, L, id, QStringLiteral("InitQual")), 0);
      }
    }
  }
  VGLayer *types = R.GetLayer(Full("Settings", "SrcQType"));
  const int type = ColOrZero(s, "QualType"), src = ColOrZero(s, "SrcQual"), pat = ColOrZero(s, "QualPat");
  // Sources need the type layer and all three columns together. Initial quality has been written
  // by then and does not depend on them.
  if (!types || type <= 0 || src <= 0 || pat <= 0)
    return;
  TMemTable *t = Section("Sources");
  const int c0 = Col(t, 0), c1 = Col(t, 1), c2 = Col(t, 2), c3 = Col(t, 3);
  const int typeName = ColOrZero(types->Sem(), "Name");
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    const QString v = s->Get(src, id, -1);
    if (v.isEmpty())
      continue;
    qint64 typeId = 0;
    if (!TryStrToInt64(s->Get(type, id, -1), typeId))
      typeId = 0;
    const qint64 row = AddRow(t);
    t->Put(c0, row, IdOf(L, id), 0);
    t->Put(c1, row, typeName > 0 && types->Sem()->IndexOf(typeId) >= 0 ? types->Sem()->Get(typeName, typeId, -1) : QString(), 0);
    t->Put(c2, row, Checked(v, L, id, QStringLiteral("SrcQual")), 0);
    // The pattern keeps P and its object id in both modes, which is how Run writes the quality
    // patterns in the Patterns section.
    if (const QString p = s->Get(pat, id, -1); !p.isEmpty())
      t->Put(c3, row, QLatin1Char('P') + p, 0);
  }
}

// ---------------------------------------------------------------------------
// Driver

void TState::Run() {
  // All required layers are looked up before the table set is touched, so a missing one throws
  // while the caller's tables are still as they were. The two calls whose result is dropped only
  // check that the layer is there.
  VGLayer *junc = Need(Full("Model", "Junction")), *res = Need(Full("Model", "Reservoir")),
          *tank = Need(Full("Model", "Tank")), *pipe = Need(Full("Model", "Pipe")), *pump = Need(Full("Model", "Pump")),
          *valve = Need(Full("Model", "Valve"));
  VGLayer *option = Need(Full("Model", "Option"));
  Need(Full("Model", "Rule"));
  VGLayer *dpat = Need(Full("Table", "DPattern")), *ppat = Need(Full("Table", "PPattern")),
          *spat = Need(Full("Table", "SPattern"));
  VGLayer *qh = Need(Full("Table", "QHCurve")), *ec = Need(Full("Table", "ECurve")), *sc = Need(Full("Table", "SCurve"));
  VGLayer *status = Need(Full("Settings", "Status")), *vtype = Need(Full("Settings", "VType"));
  Need(Full("Settings", "RuleTemplate"));
  // Must be set before PipeReactions and Quality, which read the global options through it.
  FOptionSem = option->Sem();
  if (UseNames) {
    // Ids are chosen before any row is written, because links, demands and tags refer to elements
    // of other sections. Nodes form one group and links another: two nodes may not share an id,
    // but a node and a pipe may.
    ChooseIds({junc, res, tank});
    ChooseIds({pipe, pump, valve});
    // Pressure, speed and quality patterns are written as "P" and their id
    // beside the named demand patterns.
    QSet<QString> patternIds;
    // Reserving these keeps a demand pattern that is itself named P3 apart from pressure pattern
    // 3; the demand pattern then goes under its object id. The quality pattern layer may be
    // absent, hence the null test in the inner loop.
    for (VGLayer *l : {ppat, spat, R.GetLayer(Full("Table", "QPattern"))})
      for (int i = 0; l && i < l->Sem()->Count(); ++i)
        patternIds.insert(QLatin1Char('P') + QString::number(l->Sem()->GetKey(i)));
    ChooseIds({dpat}, patternIds);
    // Head, efficiency and volume curves end up in the one Curves section, so they have to be
    // unique together.
    ChooseIds({qh, ec, sc});
  }

  Set.Close();
  for (const char *s : kSections)
    Set.AddTable(QString::fromLatin1(s), -1);
  // Makes the leading word columns of these sections even if no step adds a row. Vertices, for
  // one, is otherwise touched only by a link with a bend.
  const std::pair<const char *, int> made[] = {{"Tags", 3},  {"Options", 3}, {"End", 2},      {"Times", 3},
                                               {"Report", 2}, {"Rules", 7},  {"Vertices", 3}, {"Coordinates", 3}};
  for (const auto &[s, n] : made)
    for (int i = 0; i < n; ++i)
      Col(Section(s), i);

  // Junctions, emitters, reservoirs, tanks.
  TMemTable *t = Section("Junctions");
  CopyLayerRows(junc, t, {{"Elevation", 1}, {"Demand", 2}, {"Pattern", 3}});
  RefuseGaps(junc, t, {{"Elevation", 1}, {"Demand", 2}, {"Pattern", 3}});
  NodeCoordinates(junc);
  if (UseNames) {
    ResolveNames(t, 0, junc);
    ResolveNames(t, 3, dpat);
  } else {
    PrefixPatternIds(t, 3);
  }
  if (WithEmitters) {
    t = Section("Emitters");
    // Every junction is copied first and those without a required pressure are dropped after. Only
    // ResolveNames follows, which works by the id in the cell and does not need rows and objects
    // to match by position.
    CopyLayerRows(junc, t, {{"ReqPress", 1}});
    DropEmptyRows(t, 1);
    if (UseNames)
      ResolveNames(t, 0, junc);
  }
  t = Section("Reservoirs");
  CopyLayerRows(res, t, {{"Elevation", 1}, {"Pattern", 2}});
  RefuseGaps(res, t, {{"Elevation", 1}, {"Pattern", 2}});
  NodeCoordinates(res);
  // Pressure and speed patterns keep "P" and their id in names mode too,
  // as [Patterns] writes them.
  if (UseNames)
    ResolveNames(t, 0, res);
  PrefixPatternIds(t, 2);
  t = Section("Tanks");
  const TPairs tankWords = {{"Elevation", 1}, {"InitLevel", 2}, {"MinLevel", 3}, {"MaxLevel", 4},
                            {"Diameter", 5},  {"MinVol", 6},    {"Curve", 7}};
  CopyLayerRows(tank, t, tankWords);
  RefuseGaps(tank, t, tankWords);
  NodeCoordinates(tank);
  if (UseNames) {
    ResolveNames(t, 0, tank);
    ResolveNames(t, 7, sc);
  }

  // Links.
  t = Section("Pipes");
  Col(t, 1);
  Col(t, 2);
  const TPairs pipeWords = {{"Length", 3}, {"Diameter", 4}, {"Roughness", 5}, {"MinorLoss", 6}, {"Status", 7}};
  CopyLayerRows(pipe, t, pipeWords);
  RefuseGaps(pipe, t, pipeWords, QStringLiteral("MinorLoss"));
  // The end nodes come from the link's attachment and not from its attributes, so they are outside
  // pipeWords and its gap check; EndsOf refuses a missing end itself.
  LinkEnds(pipe, t);
  // Done in both modes: the text needs the status word, while the cell holds the object id of a
  // status.
  ResolveNames(t, 7, status);
  if (UseNames)
    ResolveNames(t, 0, pipe);
  PipeReactions(pipe);

  t = Section("Pumps");
  for (int n = 1; n <= 9; ++n)
    Col(t, n);
  CopyLayerRows(pump, t, {{"Head", 3}, {"Curve", 5}, {"Pattern", 7}, {"Speed", 9}});
  LinkEnds(pump, t);
  PumpKeywords(t);
  PumpPower(pump, t);
  if (UseNames) {
    ResolveNames(t, 0, pump);
    ResolveNames(t, 5, qh);
  }
  PrefixPatternIds(t, 7);
  PumpExtras(pump);

  t = Section("Valves");
  Col(t, 1);
  Col(t, 2);
  const TPairs valveWords = {{"Diameter", 3}, {"Type", 4}, {"Setting", 5}, {"MinorLoss", 6}, {"Status", 7}};
  CopyLayerRows(valve, t, valveWords);
  LinkEnds(valve, t);
  // Also done in both modes, and ahead of GpvCurves, which recognises its valves by the resolved
  // type word.
  ResolveNames(t, 4, vtype);
  GpvCurves(valve, t, qh); // names a general-purpose valve's missing curve as such
  RefuseGaps(valve, t, valveWords, QStringLiteral("MinorLoss"));
  ResolveNames(t, 7, status);
  if (UseNames)
    ResolveNames(t, 0, valve);

  Quality(junc);
  t = Section("Demands");
  // Here each line of a junction's demand cells becomes a row, whereas the Junctions section took
  // just the first line.
  CopyLayerLines(junc, t, {{"Demand", 1}, {"Pattern", 2}});
  if (UseNames) {
    ResolveNames(t, 0, junc);
    ResolveNames(t, 2, dpat);
  } else {
    PrefixPatternIds(t, 2);
  }
  Quality(res);
  Quality(tank);

  // Status: pumps, then valves; the rows without a status go.
  t = Section("Status");
  CopyLayerRows(pump, t, {{"Status", 1}});
  if (UseNames)
    ResolveNames(t, 0, pump);
  // The pump rows already carry names at this point. A pump named 12 would be mistaken for valve
  // 12 if the valves were resolved over the whole table, so only rows from pumpRows on are
  // converted, from the object id that CopyLayerRows wrote.
  const int pumpRows = t->Count();
  CopyLayerRows(valve, t, {{"Status", 1}});
  if (UseNames) {
    const int c0 = Col(t, 0);
    for (int i = pumpRows; i < t->Count(); ++i) {
      const qint64 row = t->GetKey(i);
      t->Put(c0, row, IdOf(valve, t->Get(c0, row, -1).toLongLong()), 0);
    }
  }
  ResolveNames(t, 1, status);
  DropEmptyRows(t, 1);

  // Patterns: demand, pressure, speed and the source quality patterns that
  // [Sources] names; curves: pump heads, efficiencies, tank volumes.
  t = Section("Patterns");
  CopyLayerLines(dpat, t, {{"Data", 1}});
  if (UseNames)
    ResolveNames(t, 0, dpat);
  // Marks where the demand patterns end, as they alone go by name. With 24 such rows, rows 0 to 23
  // keep their names and the P is put from row 24 on.
  const int named = UseNames ? t->Count() : 0;
  CopyLayerLines(ppat, t, {{"Data", 1}});
  CopyLayerLines(spat, t, {{"Data", 1}});
  // Quality patterns are written only when Sources has rows to use them, so all Quality calls must
  // come before this step.
  if (VGLayer *qpat = R.GetLayer(Full("Table", "QPattern")); qpat && Section("Sources")->Count() > 0)
    CopyLayerLines(qpat, t, {{"Data", 1}});
  if (!UseNames)
    PrefixPatternIds(t, 0);
  else
    PrefixPatternIds(t, 0, named);
  t = Section("Curves");
  for (VGLayer *c : {qh, ec, sc}) {
    // Each layer's rows are converted right after they are added and never again, since a curve
    // named 5 would otherwise be read as the object id 5 of the next layer.
    const int from = t->Count();
    CopyLayerLines(c, t, {{"X", 1}, {"Y", 2}});
    if (UseNames)
      for (int i = from; i < t->Count(); ++i) {
        const qint64 row = t->GetKey(i);
        const int c0 = Col(t, 0);
        t->Put(c0, row, IdOf(c, t->Get(c0, row, -1).toLongLong()), 0);
      }
  }

  WriteWaterRules();
  WriteWaterOptions();
}

} // namespace WaterExport

// Runs one export with a state of its own. Renamed may be null; it is assigned only after Run has
// returned, so an export that throws leaves the caller's list unchanged.
void ExportWaterModel(TAlphaRender &Render, TMultyTable &Table, bool UseNames, bool WithEmitters, qint32 StartSec,
                      QStringList *Renamed) {
  WaterExport::TState state(Render, Table, UseNames, WithEmitters, StartSec);
  state.Run();
  if (Renamed)
    *Renamed = state.Renamed;
}
