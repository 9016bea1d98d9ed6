// Sewage export: the model becomes the sections of the sewer engine's text.
// The steps run from the last section to the first, each putting its table
// in front, so that the sections come out in the engine's usual order with
// the coordinates and vertices at the end.

#include "inp/SewageExport.h"

#include "core/Errors.h"
#include "core/MessageText.h"
#include "core/Numbers.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/ExportSteps.h"
#include "inp/ImportState.h"
#include "inp/LayerName.h"
#include "inp/ObjectNames.h"
#include "inp/RowGaps.h"
#include "inp/SectionTables.h"
#include "inp/SwmmText.h"
#include "map/MapModel.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using Inp::AddRow;
using Inp::Checked;
using Inp::Col;
using Inp::Full;
using Inp::TTarget;

namespace SewageExport {

// Looks the row up before reading it, so a missing row fails with the layer's caption instead of
// passing for a nameless one. Only a stored Name goes through Checked; the fallback is built from
// the layer's own name and the id.
QString RefName(const VGLayer *Layer, const QString &IdText) {
  if (IdText.isEmpty())
    return QString();
  const qint64 id = StrToInt64(IdText);
  TMemTable *s = Layer->Sem();
  if (s->IndexOf(id) < 0)
    throw ERvError(QStringLiteral("Запись %1 не найдена: %2").arg(IdText, Layer->Caption));
  // A table without a Name column counts as one whose rows are nameless. LastErr is cleared
  // afterwards, so the lookup leaves no error text behind for a later reader of the table.
  const int name = s->ColID(QStringLiteral("Name"));
  const QString n = name > 0 ? s->Get(name, id, -1) : QString();
  s->LastErr.clear();
  if (!n.isEmpty())
    return Checked(n, Layer, id, QStringLiteral("Name"));
  // Cuts the group off at the 0x08 separator: a layer whose name after it is "Pipe" gives "Pipe12"
  // for row 12. With no separator indexOf gives -1, and mid(0) keeps the whole name.
  return Layer->Name.mid(Layer->Name.indexOf(QChar(0x08)) + 1) + IdText;
}

namespace {

// Lines of a multi-line cell.
QStringList Lines(const QString &Text) {
  // Empty text gives no lines rather than one empty line; Curves relies on this to recognise an
  // unfilled curve.
  if (Text.isEmpty())
    return {};
  // A single line, the common cell, is returned as the same shared string without being split.
  if (!TextLines::HasBreak(Text))
    return {Text};
  QStringList out;
  for (QStringView l : TextLines::Split(Text))
    out.append(l.toString());
  return out;
}

// The entry of table T in a list of entries by table, made when missing.
// Rows are written one table at a time, so the entry used last is kept at
// the end and found first.
template <class V> V &EntryOf(std::vector<std::pair<const TMemTable *, V>> &List, const TMemTable *T) {
  // The reference returned points into the vector and holds only until the next call on the same
  // list, which may swap entries or grow the vector. The order of entries carries no meaning.
  if (List.empty() || List.back().first != T) {
    auto it = std::find_if(List.begin(), List.end(), [&](const auto &E) { return E.first == T; });
    if (it == List.end())
      List.push_back({T, V()});
    else
      std::iter_swap(it, List.end() - 1);
  }
  return List.back().second;
}

// Writes one model into one set of section tables, once per instance. Run makes the coordinate and
// vertex tables first, because the node and link steps add points to them while writing their own
// rows. Each step makes its section before testing whether the model has the layers for it, so a
// section without data still stands, empty, in its place. Objects are registered in a name space
// by the step that defines them (Named) and only referred to elsewhere (NameOf, RefName); words
// reach the tables through Put, which leaves empty ones out.
class TExport {
public:
  TExport(TAlphaRender &Render, TMultyTable &Set, bool UseNames) : R(Render), Set(Set), UseNames(UseNames) {}
  void Run();

private:
  TAlphaRender &R;
  TMultyTable &Set;
  const bool UseNames;
  // Names given so far within each of the engine's name spaces, by upper
  // case, with the object that bears each.
  using TObjectRef = std::pair<const VGLayer *, qint64>;
  using TNames = QHash<QString, TObjectRef>;
  // Storage, Outfalls and Junctions share FNodes, Pumps and Conduits share FLinks, and the three
  // curve tables share FCurves, so a clash between two layers is found as well as one within a
  // layer.
  TNames FNodes, FLinks, FCurves, FPatterns;
  // Owned by Set and made by Run before the first step; Point also compares its table with
  // FVertices to decide whether a row has a fourth word.
  TMemTable *FCoords = nullptr, *FVertices = nullptr;

  // The steps test this for null to see whether the model has a layer at all, before Need asks for
  // its columns.
  VGLayer *Layer(const char *Group, const char *Name) const { return R.GetLayer(Full(Group, Name)); }
  TTarget Need(const char *Group, const char *Name, std::initializer_list<const char *> Columns) const {
    return Inp::NeedTarget(R, Full(Group, Name), Columns);
  }
  // Position 0 puts the section before all those made so far. The first Words columns are made at
  // once, in order, so they exist even when no row follows; columns beyond them come with the
  // first word written there.
  TMemTable *Section(const char *Name, int Words) {
    TMemTable *t = Set.AddTable(QString::fromLatin1(Name), 0);
    for (int n = 0; n < Words; ++n)
      Col(t, n);
    return t;
  }
  // The cell of object ID at row position Pos, checked; read in place where
  // the table keeps the text.
  QString Cell(const TTarget &T, const char *Col, int Pos, qint64 ID) {
    const int c = T[Col];
    QString held;
    // held stays null when the view lies in the table's own text; otherwise it carries the text
    // and must live as long as the view is used.
    const QStringView v = T.Sem->CellView(c, Pos, ID, held);
    // The text is turned into a string for Checked only when Clean objects, so an ordinary cell
    // costs no copy here.
    if (!Inp::Clean(v))
      Checked(v.toString(), T.Layer, ID, QString::fromLatin1(Col));
    return held.isNull() ? Shared(T.Sem, c, v) : held;
  }
  // The last text read from each column: neighbouring objects often share a
  // value (offsets, roughness, sizes), which is then shared, not copied.
  std::vector<std::pair<const TMemTable *, std::vector<QString>>> FLastTexts;
  // Keeps one string per table and column and hands it out again while the value repeats: a run of
  // pipes with roughness 0.013 shares one buffer. Strings handed out earlier keep their own data
  // when the slot takes a new value, since QString copies on write.
  QString Shared(const TMemTable *T, int Col, QStringView V) {
    if (V.isEmpty() || Col <= 0)
      return V.toString();
    std::vector<QString> &texts = EntryOf(FLastTexts, T);
    // Slots are indexed by the column number itself, so column 7 needs eight of them; slot 0 stays
    // unused.
    if (texts.size() <= size_t(Col))
      texts.resize(size_t(Col) + 1);
    QString &last = texts[size_t(Col)];
    if (last != V)
      last = V.toString();
    return last;
  }
  // The object's word 0: its id, or its name; a second object of one name in
  // one name space stops the export.
  QString Named(TNames &Space, const VGLayer *L, qint64 ID);
  // Names of the rows of settings tables by table and id text: a few rows
  // named for many objects.
  QHash<QPair<const VGLayer *, QString>, QString> FSettingNames;
  // Settings words are taken by name whatever UseNames says, since the engine knows keywords and
  // not the model's ids. A lookup that fails throws before the insert, so only found names, and ""
  // for an empty id, are kept.
  QString SettingName(const VGLayer *L, const QString &IdText) {
    const QPair<const VGLayer *, QString> key(L, IdText);
    auto it = FSettingNames.constFind(key);
    if (it == FSettingNames.constEnd())
      it = FSettingNames.insert(key, SewageExport::RefName(L, IdText));
    return *it;
  }
  // For references to objects defined in another section or row. Without UseNames the id text goes
  // out as it stands and no table is read.
  QString NameOf(const VGLayer *L, const QString &IdText) const {
    return UseNames ? SewageExport::RefName(L, IdText) : IdText;
  }
  // Word columns by section table, looked up once: a name lookup for every
  // word would cost more than the rest of the row.
  std::vector<std::pair<const TMemTable *, std::vector<int>>> FWordCols;
  int WordCol(TMemTable *T, int N);
  // An empty value writes nothing, and in the text the words after it would then move one place to
  // the left. A caller must therefore give a default, call RefuseGaps, or know that nothing
  // follows or that the shift is wanted, as in Curves.
  void Put(TMemTable *T, qint64 Row, int N, const QString &V) {
    if (!V.isEmpty())
      Inp::PutCell(T, Row, WordCol(T, N), V);
  }
  void Point(TMemTable *T, const QString &Name, const TFPoint &P, const QString &Last = QString());
  void NodeCoordinates(const TTarget &T, qint64 ID, const QString &Name);
  // Words 1 and 2 of a link, and its interior vertices.
  void LinkEnds(const TTarget &T, qint64 ID, TMemTable *Out, qint64 Row, const QString &Name, bool NumberVertices);

  void Patterns();
  void Curves();
  void DryWeather();
  void CrossSections();
  void Losses();
  void Pumps();
  void Conduits();
  void Storage();
  void Outfalls();
  void Junctions();
  void WriteSewageOptions();
};

// The column of word N in T, made by Col when the table has none yet. This is how a row can grow
// past the columns its section was made with.
int TExport::WordCol(TMemTable *T, int N) {
  std::vector<int> &cols = EntryOf(FWordCols, T);
  if (int(cols.size()) <= N)
    cols.resize(size_t(N) + 1, 0);
  // 0 marks a word not looked up yet, which is also what resize fills in.
  if (cols[size_t(N)] == 0)
    cols[size_t(N)] = Col(T, N);
  return cols[size_t(N)];
}

// Call it once per object, in the step that writes the object's defining row; a second call for
// the same object would report it as clashing with itself. Sections that add data to an object,
// such as XSections, Losses and DWF, use NameOf instead.
QString TExport::Named(TNames &Space, const VGLayer *L, qint64 ID) {
  const QString name = NameOf(L, QString::number(ID));
  // Compared in upper case, so "p1" and "P1" clash, while the row keeps the name as written. With
  // ids for names, equal ids in two layers of one name space clash too.
  const QString key = name.toUpper();
  auto who = [](const TObjectRef &O) { return QStringLiteral("%1, объект %2").arg(O.first->Caption).arg(O.second); };
  const auto it = Space.constFind(key);
  if (it != Space.constEnd())
    throw ERvError(QStringLiteral("Имя «%1» носят два объекта: %2 и %3")
                       .arg(MessageText::Shown(name), who(*it), who({L, ID})));
  Space.insert(key, {L, ID});
  return name;
}

// Adds one row of name, X and Y. Last matters only for the vertex table, where it is a prefix to
// the row's key: "; " in row 12 gives "; 12", which the engine takes for a comment.
void TExport::Point(TMemTable *T, const QString &Name, const TFPoint &P, const QString &Last) {
  const qint64 row = AddRow(T);
  Put(T, row, 0, Name);
  Put(T, row, 1, Swmm::CoordinateText(P.X));
  Put(T, row, 2, Swmm::CoordinateText(P.Y));
  if (T == FVertices)
    Put(T, row, 3, Last.isEmpty() ? QString() : Last + QString::number(row));
}

// A node without finite coordinates keeps its own row and is merely left out of the coordinates;
// the export goes on.
void TExport::NodeCoordinates(const TTarget &T, qint64 ID, const QString &Name) {
  // The engine cannot read a coordinate that is not a finite number.
  if (const TFPoint p = T.Layer->FirstPoint(ID); std::isfinite(p.X) && std::isfinite(p.Y))
    Point(FCoords, Name, p);
}

// The caller has already added Row and fills word 0 and the words from 3 on. Both end nodes must
// be there, since words 1 and 2 cannot be left out without shifting the rest.
void TExport::LinkEnds(const TTarget &T, qint64 ID, TMemTable *Out, qint64 Row, const QString &Name,
                       bool NumberVertices) {
  VGLayer *from = T.Layer->MasterFLayer(ID), *to = T.Layer->MasterLLayer(ID);
  if (!from || !to)
    throw ERvError(QStringLiteral("Звено %1 не привязано к узлам (%2)").arg(Inp::ShownObject(T.Layer, ID), T.Layer->Caption));
  Put(Out, Row, 1, NameOf(from, QString::number(T.Layer->MasterFID(ID))));
  Put(Out, Row, 2, NameOf(to, QString::number(T.Layer->MasterLID(ID))));
  // The first and last points are the end nodes, so only those between are written: of 4 points, 1
  // and 2; of 2 points, none.
  const int n = T.Layer->GeomPointCnt(ID, false);
  for (int p = 1; p + 1 < n; ++p)
    Point(FVertices, Name, T.Layer->GeomPoint(ID, p), NumberVertices ? QStringLiteral("; ") : QString());
}

// ---------------------------------------------------------------------------
// Steps

void TExport::Patterns() {
  TMemTable *out = Section("Patterns", 3);
  if (!Layer("Table", "DPattern") || !Layer("Settings", "PatType"))
    return;
  const TTarget t = Need("Table", "DPattern", {"Type", "Data"});
  const VGLayer *types = Layer("Settings", "PatType");
  for (int i = 0; i < t.Sem->Count(); ++i) {
    const qint64 id = t.Sem->GetKey(i);
    const qint64 row = AddRow(out);
    Put(out, row, 0, Named(FPatterns, t.Layer, id));
    // Type holds the id of a settings row, so it is resolved to that row's name. The id needs no
    // check of its own, as a text that is no whole number fails in RefName.
    Put(out, row, 1, SettingName(types, t.Sem->Get(t["Type"], id, -1)));
    const QStringList data = Lines(Cell(t, "Data", i, id));
    Col(out, int(data.size()) + 2);
    // The whole pattern goes on one row, one word for each line of the cell: 24 factors fill words
    // 2 to 25.
    for (qsizetype k = 0; k < data.size(); ++k)
      Put(out, row, int(k) + 2, data[k]);
  }
}

// Three tables go into one section and one name space, since the engine tells curves apart by name
// alone and their kind is only a word in the row.
void TExport::Curves() {
  TMemTable *out = Section("Curves", 4);
  if (!Layer("Table", "QHCurve") || !Layer("Settings", "QHCurveType"))
    return;
  const VGLayer *types = Layer("Settings", "QHCurveType");
  // A null second member means that the kind comes from the row's own Type column; otherwise all
  // curves of the table are of the kind named here.
  const std::pair<const char *, const char *> tables[] = {{"QHCurve", nullptr}, {"SCurve", "Shape"}, {"TankCurve", "Storage"}};
  for (const auto &[table, word] : tables) {
    const TTarget t = word ? Need("Table", table, {"X", "Y"}) : Need("Table", table, {"Type", "X", "Y"});
    for (int i = 0; i < t.Sem->Count(); ++i) {
      const qint64 id = t.Sem->GetKey(i);
      const QStringList x = Lines(Cell(t, "X", i, id)), y = Lines(Cell(t, "Y", i, id));
      // Tested before the curve is named or any row is added. X and Y are paired by line number,
      // so lists of different length have no meaning as points.
      if (x.isEmpty() || y.isEmpty() || x.size() != y.size())
        throw ERvError(QStringLiteral("Кривая %1 не заполнена").arg(Inp::ShownObject(t.Layer, id)));
      const QString name = Named(FCurves, t.Layer, id);
      const QString type =
          word ? QString::fromLatin1(word) : SettingName(types, t.Sem->Get(t["Type"], id, -1));
      // One row per point, with the kind only on the first. On later rows the empty word 1 drops
      // out, so a curve C of two points reads "C Shape 0 0" and then "C 1 1", as the engine
      // expects a continued curve.
      for (qsizetype k = 0; k < x.size(); ++k) {
        const qint64 row = AddRow(out);
        Put(out, row, 0, name);
        Put(out, row, 1, k == 0 ? type : QString());
        Put(out, row, 2, x[k]);
        Put(out, row, 3, y[k]);
      }
    }
  }
}

void TExport::DryWeather() {
  TMemTable *out = Section("DWF", 7);
  if (!Layer("Model", "Junction") || !Layer("Model", "Outfall"))
    return;
  // Null when ids are written; the pattern cell already holds ids, which then go out unchanged
  // below.
  VGLayer *patterns = UseNames ? Need("Table", "DPattern", {}).Layer : nullptr;
  for (const char *layer : {"Junction", "Outfall", "Tank"}) {
    const TTarget t = Need("Model", layer, {"DWFlow", "DWPattern"});
    for (int i = 0; i < t.Sem->Count(); ++i) {
      const qint64 id = t.Sem->GetKey(i);
      const QString flow = Cell(t, "DWFlow", i, id);
      // A node without a flow has no row, even when patterns are set for it.
      if (flow.isEmpty())
        continue;
      const qint64 row = AddRow(out);
      Put(out, row, 0, NameOf(t.Layer, QString::number(id)));
      Put(out, row, 1, QStringLiteral("FLOW"));
      Put(out, row, 2, flow);
      const QStringList pats = Lines(Cell(t, "DWPattern", i, id));
      // The engine takes at most four patterns for an inflow, and words 3 to 6 are the room for
      // them; further lines are not written.
      for (qsizetype k = 0; k < pats.size() && k < 4; ++k)
        Put(out, row, int(k) + 3, patterns ? SewageExport::RefName(patterns, pats[k]) : pats[k]);
    }
  }
}

void TExport::CrossSections() {
  TMemTable *out = Section("XSections", 7);
  if (!Layer("Model", "Pipe") || !Layer("Settings", "ShapeType"))
    return;
  const TTarget t = Need("Model", "Pipe", {"Shape", "Size", "Roughness", "Barrels"});
  const VGLayer *shapes = Layer("Settings", "ShapeType");
  for (int i = 0; i < t.Sem->Count(); ++i) {
    const qint64 id = t.Sem->GetKey(i);
    const qint64 row = AddRow(out);
    // A conduit whose shape the model could not keep (a street, an irregular
    // channel) goes out as the engine's shapeless conduit, a row it reads.
    const QString shapeId = t.Sem->Get(t["Shape"], id, -1);
    const QString shape = shapeId.isEmpty() ? QStringLiteral("DUMMY") : SettingName(shapes, shapeId);
    Put(out, row, 0, NameOf(t.Layer, QString::number(id)));
    Put(out, row, 1, shape);
    const QString size = Cell(t, "Size", i, id);
    // The pieces are views into size, which must stay alive and unchanged while they are used.
    const QList<QStringView> dims = TextLines::Split(size);
    QString words[4];
    for (int k = 0; k < 4; ++k) {
      // a missing size is 0 mm, and 0 mm is "0" m; most of the four are, so
      // they skip the reading
      const bool zero = k >= dims.size() || dims[k] == QLatin1String("0");
      words[k] = zero ? QStringLiteral("0") : Swmm::MetresFromMm(dims[k]);
    }
    // A force main carries one diameter and its roughness coefficient.
    if (shape == QLatin1String("FORCE_MAIN")) {
      // Replaces the first two of the words made above. The cell is converted as a whole here,
      // because a force main's size is a single diameter; words 2 and 3 stay as the loop left
      // them.
      words[0] = Swmm::MetresFromMm(size);
      words[1] = Cell(t, "Roughness", i, id);
    }
    for (int k = 0; k < 4; ++k)
      Put(out, row, k + 2, words[k]);
    Put(out, row, 6, Swmm::NumberOr(Cell(t, "Barrels", i, id), QStringLiteral("1")));
  }
}

void TExport::Losses() {
  TMemTable *out = Section("Losses", 6);
  VGLayer *pipes = Layer("Model", "Pipe");
  VGLayer *flags = Layer("Settings", "Bool");
  if (!pipes || !flags)
    return;
  TMemTable *s = pipes->Sem();
  // The loss columns are optional: a model that lacks one of them gets an empty section instead of
  // a failure. That is why they are looked for here, before Need asks for them.
  for (const char *c : {"StartLoss", "FinalLoss", "MiddlLoss", "FlapGate", "LossSpeed"})
    if (s->ColID(QString::fromLatin1(c)) <= 0) {
      s->LastErr.clear();
      return;
    }
  const TTarget t = Need("Model", "Pipe", {"StartLoss", "FinalLoss", "MiddlLoss", "FlapGate", "LossSpeed"});
  // The order matters: the first three are written below as words 1 to 3 by their index in this
  // list.
  const char *const cols[] = {"StartLoss", "FinalLoss", "MiddlLoss", "FlapGate", "LossSpeed"};
  for (int i = 0; i < t.Sem->Count(); ++i) {
    const qint64 id = t.Sem->GetKey(i);
    bool any = false;
    // A pipe gets a row only when some value is a number other than 0, or NAN; a flap gate counts
    // through its id, such as 1. Cell is called for each column even after one has counted, so a
    // forbidden character is found in any of them.
    for (const char *c : cols) {
      const QString v = Cell(t, c, i, id);
      double d = 0;
      // A decimal comma is read as a point for this test only, so "0,5" counts as a loss.
      any = any || v.trimmed().compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0 ||
            (TryStrToFloat(QString(v).replace(QLatin1Char(','), QLatin1Char('.')), d) && d != 0);
    }
    if (!any)
      continue;
    const qint64 row = AddRow(out);
    Put(out, row, 0, NameOf(t.Layer, QString::number(id)));
    for (int k = 0; k < 3; ++k)
      Put(out, row, k + 1, Swmm::NumberOr(Cell(t, cols[k], i, id), QStringLiteral("0")));
    // An empty flag would move the seepage rate into its place.
    const QString gate = Cell(t, "FlapGate", i, id);
    // The default is the id of a row, not a word: the Bool table must hold row 0, or RefName
    // fails.
    Put(out, row, 4, SettingName(flags, gate.isEmpty() ? QStringLiteral("0") : gate));
    Put(out, row, 5, Swmm::NumberOr(Cell(t, "LossSpeed", i, id), QStringLiteral("0")));
  }
}

void TExport::Pumps() {
  TMemTable *out = Section("Pumps", 7);
  if (!Layer("Model", "Pump") || !Layer("Table", "QHCurve") || !Layer("Settings", "Status"))
    return;
  const TTarget t = Need("Model", "Pump", {"Curve", "Status", "Startup", "Shutoff"});
  const VGLayer *curves = Layer("Table", "QHCurve"), *status = Layer("Settings", "Status");
  for (int i = 0; i < t.Sem->Count(); ++i) {
    const qint64 id = t.Sem->GetKey(i);
    const qint64 row = AddRow(out);
    const QString name = Named(FLinks, t.Layer, id);
    Put(out, row, 0, name);
    // Pumps leave their vertices unnumbered, unlike conduits.
    LinkEnds(t, id, out, row, name, false);
    const QString curve = NameOf(curves, Cell(t, "Curve", i, id)),
                  state = SettingName(status, t.Sem->Get(t["Status"], id, -1)), startup = Cell(t, "Startup", i, id),
                  shutoff = Cell(t, "Shutoff", i, id);
    // The words are listed in the order of the row. Put would leave an empty one out, and a filled
    // word behind it would be read in its place.
    Inp::RefuseGaps(t.Layer, id, {{"Curve", curve}, {"Status", state}, {"Startup", startup}, {"Shutoff", shutoff}});
    Put(out, row, 3, curve);
    Put(out, row, 4, state);
    Put(out, row, 5, startup);
    Put(out, row, 6, shutoff);
  }
}

void TExport::Conduits() {
  TMemTable *out = Section("Conduits", 10);
  if (!Layer("Model", "Pipe"))
    return;
  const TTarget t =
      Need("Model", "Pipe", {"Length", "Roughness", "InOffset", "OutOffset", "InitFlow", "MaxFlow", "Comment"});
  for (int i = 0; i < t.Sem->Count(); ++i) {
    const qint64 id = t.Sem->GetKey(i);
    const qint64 row = AddRow(out);
    const QString name = Named(FLinks, t.Layer, id);
    Put(out, row, 0, name);
    LinkEnds(t, id, out, row, name, true);
    // Length and Roughness have no default, so a conduit without either is refused rather than
    // written with a made-up value.
    const QString length = Cell(t, "Length", i, id), roughness = Cell(t, "Roughness", i, id);
    // the offsets always follow, with their defaults
    Inp::RefuseGaps(t.Layer, id, {{"Length", length}, {"Roughness", roughness}, {"InOffset", QStringLiteral("0")}});
    Put(out, row, 3, length);
    Put(out, row, 4, roughness);
    // Words 5 to 8, each "0" when the model has no value, so the comment always comes out as word
    // 9.
    int n = 5;
    for (const char *c : {"InOffset", "OutOffset", "InitFlow", "MaxFlow"})
      Put(out, row, n++, Swmm::NumberOr(Cell(t, c, i, id), QStringLiteral("0")));
    // The comment follows its ";" to the end of the line: only a line break
    // or a double quote could change the row.
    const QString comment = t.Sem->Get(t["Comment"], id, -1);
    // The text was read with Get because Cell would also refuse ";" and "[", which do no harm
    // inside a comment. A TAB is refused because it keeps the words of a line apart.
    for (QChar c : comment)
      if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
        throw ERvError(QStringLiteral("Недопустимый символ в комментарии: слой %1, объект %2")
                           .arg(t.Layer->Caption, Inp::ShownObject(t.Layer, id)));
    Put(out, row, 9, comment.isEmpty() ? QStringLiteral(";") : QLatin1Char(';') + comment);
  }
}

void TExport::Storage() {
  TMemTable *out = Section("Storage", 10);
  if (!Layer("Model", "Tank") || !Layer("Table", "TankCurve"))
    return;
  const TTarget t = Need("Model", "Tank", {"Elevation", "MaxDepth", "InitDepth", "Curve", "Size", "Exp", "Const",
                                           "Aponded", "Evapor"});
  const VGLayer *curves = Layer("Table", "TankCurve");
  for (int i = 0; i < t.Sem->Count(); ++i) {
    const qint64 id = t.Sem->GetKey(i);
    const qint64 row = AddRow(out);
    const QString name = Named(FNodes, t.Layer, id);
    Put(out, row, 0, name);
    const QString elevation = Cell(t, "Elevation", i, id), maxDepth = Cell(t, "MaxDepth", i, id),
                  initDepth = Cell(t, "InitDepth", i, id), curve = Cell(t, "Curve", i, id);
    // The choice rests on the curve alone and decides the rest of the row: a tabular node has
    // curve, Aponded and Evapor in words 5 to 7, a functional one Size, Exp, Const, Aponded and
    // Evapor in words 5 to 9.
    const QString shape = curve.isEmpty() ? QStringLiteral("FUNCTIONAL") : QStringLiteral("TABULAR");
    // shape is never empty, so the elevation and both depths before it must be filled.
    Inp::RefuseGaps(t.Layer, id, {{"Elevation", elevation}, {"MaxDepth", maxDepth}, {"InitDepth", initDepth}, {"Curve", shape}});
    Put(out, row, 1, elevation);
    Put(out, row, 2, maxDepth);
    Put(out, row, 3, initDepth);
    Put(out, row, 4, shape);
    if (!curve.isEmpty()) {
      const QString ponded = Cell(t, "Aponded", i, id), evaporation = Cell(t, "Evapor", i, id);
      // Without a default, an empty Aponded would let Evapor slip into its place.
      Inp::RefuseGaps(t.Layer, id, {{"Aponded", ponded}, {"Evapor", evaporation}});
      Put(out, row, 5, NameOf(curves, curve));
      Put(out, row, 6, ponded);
      Put(out, row, 7, evaporation);
    } else {
      Put(out, row, 5, Swmm::NumberOr(Cell(t, "Size", i, id), QStringLiteral("1000")));
      int n = 6;
      for (const char *c : {"Exp", "Const", "Aponded", "Evapor"})
        Put(out, row, n++, Swmm::NumberOr(Cell(t, c, i, id), QStringLiteral("0")));
    }
    NodeCoordinates(t, id, name);
  }
}

void TExport::Outfalls() {
  // Four columns do for most types; the fifth word of a fixed outfall gets its column when it is
  // first written.
  TMemTable *out = Section("Outfalls", 4);
  if (!Layer("Model", "Outfall") || !Layer("Settings", "OutfallType"))
    return;
  const TTarget t = Need("Model", "Outfall", {"Elevation", "Type", "Gate"});
  // Stage is looked up apart from the others because a model may lack it; that stops the export
  // only when an outfall is FIXED.
  const int stage = t.Sem->ColID(QStringLiteral("Stage"));
  t.Sem->LastErr.clear();
  const VGLayer *types = Layer("Settings", "OutfallType");
  for (int i = 0; i < t.Sem->Count(); ++i) {
    const qint64 id = t.Sem->GetKey(i);
    const qint64 row = AddRow(out);
    const QString name = Named(FNodes, t.Layer, id);
    const QString type = SettingName(types, t.Sem->Get(t["Type"], id, -1));
    const QString upper = type.toUpper();
    // An import leaves the type empty for tidal and series outfalls, so such a model stops here
    // until the user chooses another type.
    if (type.isEmpty())
      throw ERvError(QStringLiteral("Не задан тип выпуска: выпуск %1; задайте ему тип, который модель хранит")
                         .arg(Inp::ShownObject(t.Layer, id)));
    // A fixed outfall writes its stage before the gate; a tidal or series
    // outfall would need a curve or a series the model does not keep.
    const bool fixed = upper == QLatin1String("FIXED");
    if (upper == QLatin1String("TIDAL") || upper == QLatin1String("TIMESERIES") || (fixed && stage <= 0))
      throw ERvError(QStringLiteral("Тип выпуска «%1» не может быть записан: выпуск %2")
                         .arg(MessageText::Shown(type), Inp::ShownObject(t.Layer, id)));
    const QString elevation = Cell(t, "Elevation", i, id);
    Inp::RefuseGaps(t.Layer, id, {{"Elevation", elevation}, {"Type", type}});
    Put(out, row, 0, name);
    Put(out, row, 1, elevation);
    Put(out, row, 2, type);
    // The stage moves the gate one word on: "O1 12.5 FREE NO", but "O1 12.5 FIXED 13 NO".
    int gate = 3;
    if (fixed) {
      Put(out, row, 3, Swmm::NumberOr(t.Sem->Get(stage, id, -1), QStringLiteral("0")));
      gate = 4;
    }
    Put(out, row, gate, t.Sem->Get(t["Gate"], id, -1) == QLatin1String("0") ? QStringLiteral("NO") : QStringLiteral("YES"));
    NodeCoordinates(t, id, name);
  }
}

// Each number has the default "0", so the row always has all six words and needs no check for
// gaps.
void TExport::Junctions() {
  TMemTable *out = Section("Junctions", 6);
  if (!Layer("Model", "Junction"))
    return;
  const TTarget t = Need("Model", "Junction", {"Elevation", "MaxDepth", "InitDepth", "SurDepth", "Aponded"});
  for (int i = 0; i < t.Sem->Count(); ++i) {
    const qint64 id = t.Sem->GetKey(i);
    const qint64 row = AddRow(out);
    const QString name = Named(FNodes, t.Layer, id);
    Put(out, row, 0, name);
    int n = 1;
    for (const char *c : {"Elevation", "MaxDepth", "InitDepth", "SurDepth", "Aponded"})
      Put(out, row, n++, Swmm::NumberOr(Cell(t, c, i, id), QStringLiteral("0")));
    NodeCoordinates(t, id, name);
  }
}

// Unlike the other steps it tests for no layer first, as the run cannot do without options. It is
// called last, which puts the section at the top of the text.
void TExport::WriteSewageOptions() {
  TMemTable *out = Section("Options", 3);
  const TTarget t = Need("Model", "Option",
                         {"VolUnit", "FlowRout", "AllowPond", "InertDamp", "SurfArea", "Trials", "Accuracy", "StartDT",
                          "EndDT", "ReportDT", "ReportStep", "WetStep", "DryStep", "RoutStep", "VarStep"});
  if (t.Sem->Count() == 0)
    throw ERvError(QStringLiteral("Нет строки параметров расчета: ") + t.Layer->Caption);
  // The options are one row of the table; only the first is read.
  const qint64 id = t.Sem->GetKey(0);
  auto add = [&](const char *Key, const QString &Value) {
    const qint64 row = AddRow(out);
    Put(out, row, 0, QString::fromLatin1(Key));
    Put(out, row, 1, Value);
  };
  // The cell holds a settings row's id and the engine wants its word, so the name is written
  // whether or not UseNames is set.
  for (const Swmm::TKeywordOption &o : Swmm::kKeywordOptions)
    add(o.Key, SewageExport::RefName(Need("Settings", o.Settings, {}).Layer, t.Sem->Get(t[o.Column], id, -1)));
  add("MIN_SURFAREA", Cell(t, "SurfArea", 0, id));
  add("MAX_TRIALS", Cell(t, "Trials", 0, id));
  add("HEAD_TOLERANCE", Cell(t, "Accuracy", 0, id));
  // One cell with date and time becomes two rows: the key REPORT_START gives REPORT_START_DATE and
  // REPORT_START_TIME. The joined key is a temporary that lives until add returns, and add copies
  // it.
  for (const Swmm::TOption &o : Swmm::kMomentOptions) {
    const QString day = Cell(t, o.Column, 0, id);
    add((QByteArray(o.Key) + "_DATE").constData(), Swmm::DateText(day));
    add((QByteArray(o.Key) + "_TIME").constData(), Swmm::TimeText(day));
  }
  for (const Swmm::TOption &o : Swmm::kStepOptions)
    add(o.Key, Swmm::StepText(Cell(t, o.Column, 0, id)));
  add("VARIABLE_STEP", Cell(t, "VarStep", 0, id));
}

// Expects an empty set: AddTable returns a table that already bears the name, so rows left from
// before would stay in the text.
void TExport::Run() {
  FCoords = Set.AddTable(QStringLiteral("Coordinates"));
  FVertices = Set.AddTable(QStringLiteral("Vertices"));
  for (int n = 0; n < 3; ++n)
    Col(FCoords, n);
  for (int n = 0; n < 4; ++n)
    Col(FVertices, n);
  // The order of these calls is the order of the text reversed: moving one moves its section. The
  // steps do not need each other's rows, since references are made from the model.
  Patterns();
  Curves();
  DryWeather();
  CrossSections();
  Losses();
  Pumps();
  Conduits();
  Storage();
  Outfalls();
  Junctions();
  WriteSewageOptions();
}

} // namespace

} // namespace SewageExport

// A Flags of 1 writes names, while 0 or 0x100 writes ids. The exporter lives for this one call, so
// its names and cached texts never carry over to another model.
void ExportSewageModel(TAlphaRender &Render, TMultyTable &Table, int Flags) {
  SewageExport::TExport(Render, Table, (Flags & 0xFF) != 0).Run();
}
