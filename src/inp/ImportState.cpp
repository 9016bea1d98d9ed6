// What every engine-text import shares: sections, checked layers, name maps
// and the creation of nodes and links.

#include "inp/ImportState.h"

#include "core/MessageText.h"
#include "core/Numbers.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/SectionTables.h"
#include "map/LoadWarnings.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <utility>


namespace Inp {

namespace {

// A coordinate word; one that is no number fails as StrToFloat fails.
double ReadCoordinate(QStringView Word) {
  // The string is built just on the failing path: StrToFloat is called for the error it raises,
  // not for its result.
  double v = 0;
  return TryStrToFloat(Word, v) ? v : StrToFloat(Word.toString());
}

} // namespace

// ---------------------------------------------------------------------------
// Sections

TSection::TSection(const TMultyTable &Set, const char *Name)
    : FText(Set.GetText(QString::fromLatin1(Name))),
      FName(QLatin1Char('[') + QString::fromLatin1(Name) + QLatin1Char(']')) {}

// The index for word N is built on the first request and kept, so many look-ups by id cost one
// pass over the section. The result is a view into FRows[N], not a copy, with the rows of one key
// in file order. A missing section or an unknown key gives an empty range.
TRows TSection::RowsBy(int N, const QString &Key) {
  if (!FText)
    return {};
  if (!FIndexed[N]) {
    // Rows grouped by their word: a group number per row, then the rows of
    // each group together in file order.
    FIndexed[N] = true;
    const int count = Count();
    std::vector<int> groupOf(size_t(count), 0);
    int groups = 0;
    FBy[N].reserve(count);
    for (int i = 0; i < count; ++i) {
      // A grown hash means the key is new. Until the places are known, From holds the group's
      // number in order of first appearance.
      const qsizetype before = FBy[N].size();
      TGroup &g = FBy[N][UpperKey(WordView(Row(i), N).toString())];
      if (FBy[N].size() != before)
        g.From = groups++;
      groupOf[size_t(i)] = g.From;
      ++g.Count;
    }
    // Group numbers become the groups' first places in FRows.
    std::vector<int> place(size_t(FBy[N].size()) + 1, 0);
    // A counting sort. For rows with the words A, B, A the groups are A = 0 with 2 rows and B = 1
    // with 1 row, so place starts as 0, 2, 1 and the running sum makes it 0, 2, 3: A begins at 0,
    // B at 2.
    for (const TGroup &g : std::as_const(FBy[N]))
      place[size_t(g.From) + 1] = g.Count;
    for (size_t k = 1; k < place.size(); ++k)
      place[k] += place[k - 1];
    // From has to be taken before the rows are filled in, since filling moves each place forward.
    // In the example FRows becomes 0, 2, 1.
    for (TGroup &g : FBy[N])
      g.From = place[size_t(g.From)];
    FRows[N].resize(size_t(count));
    for (int i = 0; i < count; ++i)
      FRows[N][size_t(place[size_t(groupOf[size_t(i)])]++)] = Row(i);
  }
  const auto it = FBy[N].constFind(UpperKey(Key));
  if (it == FBy[N].constEnd())
    return {};
  const qint64 *first = FRows[N].data() + it->From;
  return TRows(first, first + it->Count);
}

// Turns each control character, line breaks and TABs included, into one blank, so the comment
// stays a single line of the same length. FText is used unchecked, so Row must come from a section
// that is present.
QString TSection::Comment(qint64 Row) const {
  QString c = FText->Comment(int(Row)).toString();
  for (QChar &ch : c)
    if (ch.category() == QChar::Other_Control)
      ch = QLatin1Char(' ');
  return c;
}

// Rows count from 0 in the code and from 1 in messages: row 0 is shown as "строка 1".
QString TSection::Where(qint64 Row) const { return FName + QStringLiteral(", строка ") + QString::number(Row + 1); }

// ---------------------------------------------------------------------------
// Checks before an import

void CheckWords(const TMultyTable &Set, std::initializer_list<const char *> Except) {
  // Goes through all words of each section not named in Except and throws at the first control
  // character, giving the word, section and row. The section's name is the part of the entry
  // before "=".
  for (int e = 0; e < Set.Count(); ++e) {
    QString name = Set.EntryName(e);
    name.truncate(name.indexOf(QLatin1Char('=')));
    if (std::any_of(Except.begin(), Except.end(),
                    [&](const char *X) { return name.compare(QLatin1String(X), Qt::CaseInsensitive) == 0; }))
      continue;
    const TTextSection *text = Set.GetText(name);
    // The test of text in the loop condition passes over entries that have no text section.
    for (int i = 0; text && i < text->Count(); ++i)
      for (int n = 0; n < text->WordCount(i); ++n)
        if (const QStringView w = text->Word(i, n); MessageText::HasControl(w))
          throw ERvError(QStringLiteral("Недопустимый управляющий символ в слове «%1» ([%2], строка %3): "
                                        "идентификаторы и значения не могут содержать управляющих символов")
                             .arg(MessageText::Shown(w), MessageText::Shown(name.toUpper()))
                             .arg(i + 1));
  }
}

// The sections given share one set of ids, so an id in one of them also clashes with the same id
// in another. Ids are compared by UpperKey, and the first repeat throws with both places named.
void CheckUniqueIds(std::initializer_list<const TSection *> Sections, const QString &What) {
  // Where an id was first met, kept for the message about its repeat.
  struct TFirst {
    const TSection *S;
    qint64 Row;
  };
  qsizetype rows = 0;
  for (const TSection *s : Sections)
    rows += s->Count();
  QHash<QString, TFirst> seen;
  seen.reserve(rows);
  for (const TSection *s : Sections)
    for (int i = 0; i < s->Count(); ++i) {
      const QString id = s->Word(i, 0);
      const QString key = UpperKey(id);
      const auto it = seen.constFind(key);
      if (it != seen.constEnd())
        throw ERvError(QStringLiteral("Идентификатор %1 «%2» повторяется: %3 и %4")
                           .arg(What, MessageText::Shown(id), it->S->Where(it->Row), s->Where(i)));
      seen.insert(key, TFirst{s, i});
    }
}

// First is the word holding X; Y is the word after it. The later reading in AddNode and AddLink
// refuses words that are no numbers but tests no range, so the limits are kept here. A value of
// exactly kMaxCoordinate still passes.
void CheckCoordinates(const TSection &S, int First) {
  for (int i = 0; i < S.Count(); ++i)
    for (int n = First; n <= First + 1; ++n) {
      const QStringView w = S.WordView(i, n);
      double v = 0;
      if (!TryStrToFloat(w, v) || !std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
        throw ERvError(QStringLiteral("Недопустимая координата «%1» (%2): нужно конечное число, не больше %3 по модулю")
                           .arg(MessageText::Shown(w), S.Where(i), QStringLiteral("1e15")));
    }
}

// ---------------------------------------------------------------------------
// Cell lines

void TCellLines::Add(TMemTable *Sem, int Col, qint64 ID, QStringView Line) {
  // Each line ends with CR LF, as a cell written line by line holds them.
  const auto [it, added] = FIndex.try_emplace({Sem, Col, ID}, FCells.size());
  // The index entry was given the size of FCells before the push, which is the place the new cell
  // now takes. Both steps must stay together, or later lines would go to another cell.
  if (added)
    FCells.push_back(TCell{Sem, Col, ID, QString()});
  QString &text = FCells[it->second].Text;
  text += Line;
  text += QLatin1String("\r\n");
}

// Writes each gathered cell once, however many lines were added to it, with the text already
// stored placed before the new lines. A stored "x" and an added "y" give "x", CR LF, "y", CR LF.
// The lists are emptied first, so the object can gather anew, and a failing write leaves nothing
// behind to be written twice.
void TCellLines::Flush() {
  std::vector<TCell> cells;
  cells.swap(FCells);
  FIndex.clear();
  for (TCell &c : cells) {
    // The stored text only: an empty cell's display text is no line of it.
    const QStringView held = c.Sem->StoredView(c.Col, c.Sem->IndexOf(c.ID));
    if (!held.isEmpty())
      c.Text.prepend(held.endsWith(QLatin1String("\r\n")) ? held.toString() : held.toString() + QLatin1String("\r\n"));
    c.Sem->Put(c.Col, c.ID, c.Text, 0);
  }
}

// ---------------------------------------------------------------------------
// Shared steps

TImportState::TImportState(TAlphaRender &Render, TMultyTable &Table, TLoadWarnings &W)
    : R(Render), Set(Table), Warnings(W) {}

// Finds the layer and the columns an import writes to, and throws when one is missing, so the
// caller learns of it before writing through the target. Column numbers and kinds are kept to
// spare a look-up per value.
TTarget NeedTarget(TAlphaRender &R, const QString &Layer, std::initializer_list<const char *> Columns) {
  TTarget t;
  t.Layer = R.GetLayer(Layer);
  if (!t.Layer)
    throw ERvError(QStringLiteral("Ошибка поиска слоя: ") + Layer);
  t.Sem = t.Layer->Sem();
  for (const char *c : Columns) {
    const int col = t.Sem->ColID(QString::fromLatin1(c));
    if (col <= 0) {
      // The failure is reported by the exception, so the table's own error text is cleared and
      // does not linger.
      t.Sem->LastErr.clear();
      throw ERvError(QStringLiteral("Ошибка поиска столбца: ") + QString::fromLatin1(c) + QStringLiteral(" (") +
                     QString(Layer).replace(QChar(0x08), QLatin1Char('#')) + QLatin1Char(')'));
    }
    t.Cols.push_back(TTarget::TCol{c, col, TTarget::KindOfType(t.Sem->GetType(col))});
  }
  return t;
}

// Takes the listeners off the layers and their tables for the lifetime of this object, so that
// they are not called for each imported row. A layer named twice is held once: a second entry
// would hold the emptied handlers, and the destructor would put those over the real ones.
THeldEvents::THeldEvents(std::initializer_list<VGLayer *> Layers) {
  for (VGLayer *l : Layers) {
    if (!l || std::any_of(FHeld.begin(), FHeld.end(), [&](const THeld &h) { return h.Layer == l; }))
      continue;
    THeld h;
    h.Layer = l;
    h.Rows = l->Sem()->Count();
    h.AfterAdd = std::exchange(l->OnAfterAdd, nullptr);
    h.Change = std::exchange(l->Sem()->OnChange, nullptr);
    FHeld.push_back(std::move(h));
  }
}

// Gives the listeners back, also when the import ends by an exception. A table that has grown gets
// one call of each listener, with the key of its last row standing for all new rows; one with no
// more rows than before is not announced.
THeldEvents::~THeldEvents() {
  for (THeld &h : FHeld) {
    TMemTable *sem = h.Layer->Sem();
    h.Layer->OnAfterAdd = std::move(h.AfterAdd);
    sem->OnChange = std::move(h.Change);
    if (sem->Count() <= h.Rows)
      continue;
    // An exception leaving a destructor would end the program, and the layers after this one would
    // not get their listeners back.
    try {
      if (h.Layer->OnAfterAdd)
        h.Layer->OnAfterAdd(h.Layer);
      if (sem->OnChange)
        sem->OnChange(sem, QString::number(sem->GetKey(sem->Count() - 1)));
    } catch (...) {
      // A listener's failure must not hide the import's own outcome.
    }
  }
}

TTarget::TKind TTarget::KindOf(int Col) const {
  for (const TCol &c : Cols)
    if (c.Col == Col)
      return c.Kind;
  // A column that was not asked for in NeedTarget has no kept kind and is looked up in the table.
  return KindOfType(Sem->GetType(Col));
}

TTarget TImportState::Need(const QString &Layer, std::initializer_list<const char *> Columns) {
  return NeedTarget(R, Layer, Columns);
}

void TImportState::Skip(const QString &What, const QString &Where) { Warnings.Add(What, Where); }

// Lists rows whose id has no object in Map and, if Repeated is given, each further row of an id
// already met. With A in Map and the rows A, A, B, the second A is listed as Repeated and B as
// Orphan. An empty Repeated suits sections where an id may have several rows.
void TImportState::ListUnused(const TSection &S, const TNameMap &Map, const QString &Orphan, const QString &Repeated) {
  QSet<QString> used;
  for (int i = 0; i < S.Count(); ++i) {
    const QString id = S.Word(i, 0), key = Key(id);
    if (!Map.contains(key))
      Skip(Orphan, S.Where(i) + QStringLiteral(": ") + MessageText::Shown(id));
    else if (!Repeated.isEmpty() && used.contains(key))
      Skip(Repeated, S.Where(i) + QStringLiteral(": ") + MessageText::Shown(id));
    used.insert(key);
  }
}

// An empty value leaves the cell as it is. A value that does not suit a number column is listed in
// Warnings and left out, and the import goes on.
void TImportState::Put(const TTarget &T, int Col, qint64 ID, QStringView Value, const TWhere &Where) {
  if (Value.isEmpty())
    return;
  const TTarget::TKind kind = T.KindOf(Col);
  // The engines read a count as a real number and truncate it, so "2.0" or
  // "2.000000e+00" is 2 to them: a whole value in such a form comes in as
  // that integer, rather than being dropped for not being one.
  QString asWhole;
  if (kind == TTarget::Whole && !TextLines::HasBreak(Value)) {
    qint64 i = 0;
    double f = 0;
    // Below 1e15 a double holds whole numbers exactly and fits qint64. "2.5" is not changed here,
    // so it fails the integer test further down.
    if (!TryStrToInt64(Value, i) && TryStrToFloat(Value, f) && std::fabs(f) < 1e15 && f == std::trunc(f)) {
      // Value is a view, so the string it now points to is declared outside this block and lives
      // to the end of the method.
      asWhole = QString::number(qint64(f));
      Value = asWhole;
    }
  }
  // A new cell the table takes at once passed the same reading of its number.
  if (T.Sem->PutNew(Col, ID, Value))
    return;
  const bool real = kind == TTarget::Real, whole = kind == TTarget::Whole;
  // A line of Value (the whole of it when it has no break) suits the column.
  const auto fits = [&](QStringView Line) {
    double f = 0;
    qint64 i = 0;
    return real ? TryStrToFloat(Line, f) : TryStrToInt64(Line, i);
  };
  bool ok = true;
  if (real || whole) {
    if (!TextLines::HasBreak(Value))
      ok = fits(Value);
    else
      ok = TextLines::EachLine(Value, fits);
  }
  if (!ok) {
    Skip(QStringLiteral("Не число, значение не импортировано"), Where.Text() + QStringLiteral(": ") + Value.toString());
    return;
  }
  T.Sem->PutView(Col, ID, Value, 0);
}

void TImportState::PutLine(const TTarget &T, int Col, qint64 ID, QStringView Value) {
  T.Sem->PutView(Col, ID, Value, T.Sem->SubCnt(Col, ID) + 1);
}

// The row id as text, ready for a reference cell. An empty or unknown name gives an empty string,
// whereas CurveRef throws for an unknown one.
QString TImportState::IdByName(const TTarget &T, const QString &Text) {
  qint64 id = 0;
  return !Text.isEmpty() && T.Sem->Find(T["Name"], Text, id) ? QString::number(id) : QString();
}

void TImportState::AddRef(TNameMap &Map, const QString &Id, qint64 ObjID, VGLayer *Layer) {
  // The first of two equal ids wins; one look-up either way.
  const qsizetype before = Map.size();
  // The look-up itself inserts an empty entry for a new key, and the grown size tells that it has
  // to be filled.
  TRef &ref = Map[Key(Id)];
  if (Map.size() != before)
    ref = TRef{ObjID, Layer};
}

void TImportState::PutName(const TTarget &T, qint64 ID, const QString &Id) {
  const int col = T["Name"];
  if (!T.Sem->PutNew(col, ID, Id))
    T.Sem->Put(col, ID, Id, 0);
}

// Finds the row of this name or creates it, so repeated mentions of one id share a row. The new
// row is entered in Map at once, which is what the next call relies on. Added, when given, is set
// in both cases.
qint64 TImportState::NamedRow(TNameMap &Map, const TTarget &T, const QString &Id, bool *Added) {
  const auto it = Map.constFind(Key(Id));
  if (Added)
    *Added = it == Map.constEnd();
  if (it != Map.constEnd())
    return it->ID;
  const qint64 obj = T.Sem->NextID();
  T.Sem->Add(obj);
  AddRef(Map, Id, obj, T.Layer);
  PutName(T, obj, Id);
  return obj;
}

// Nodes is filled by AddNode, so the nodes must be imported before the links that name them; an
// unknown id throws.
TRef TImportState::NodeRef(const QString &Id) const {
  const auto it = Nodes.constFind(Key(Id));
  if (it == Nodes.constEnd())
    throw ERvError(QStringLiteral("Точка не найдена: ") + MessageText::Shown(Id));
  return *it;
}

// No id means no curve and gives an empty string, but an id that is missing from Map throws. The
// curves must therefore be in Map before the elements that refer to them.
QString TImportState::CurveRef(const TNameMap &Map, const QString &Id) const {
  if (Id.isEmpty())
    return QString();
  const auto it = Map.constFind(Key(Id));
  if (it == Map.constEnd())
    throw ERvError(QStringLiteral("Не найдена кривая (") + MessageText::Shown(Id) + QLatin1Char(')'));
  return QString::number(it->ID);
}

// A node without coordinates is still created, at NoPlace, and listed, so that links can be tied
// to it. If an id has several coordinate rows, the first one counts.
qint64 TImportState::AddNode(const TTarget &T, const QString &Id, const TWhere &Where) {
  TFPoint point = NoPlace();
  const TRows at = FCoords.RowsBy(0, Id);
  if (!at.isEmpty()) {
    point.X = ReadCoordinate(FCoords.WordView(at.first(), 1));
    point.Y = ReadCoordinate(FCoords.WordView(at.first(), 2));
  } else {
    Skip(QStringLiteral("Узел без координат не показан на карте"), Where.Text() + QStringLiteral(": ") + Id);
  }
  const qint64 obj = T.Layer->NewShape(1, &point, 1);
  AddRef(Nodes, Id, obj, T.Layer);
  PutName(T, obj, Id);
  return obj;
}

// Both ends are looked up before the shape is made, so a missing node leaves no half-made link
// behind. The points run from the start node over the bends in file order to the end node: two
// vertex rows give four points.
qint64 TImportState::AddLink(const TTarget &T, const QString &Id, const QString &From, const QString &To) {
  const TRef start = NodeRef(From), end = NodeRef(To);
  if (!start.Layer || !end.Layer)
    throw ERvError(QStringLiteral("Не найдены точки для звена ") + MessageText::Shown(Id));
  QVarLengthArray<TFPoint, 8> points{start.Layer->FirstPoint(start.ID)};
  const TFPoint last = end.Layer->FirstPoint(end.ID);
  // A link to a node without a place is its two ends: its bends would be
  // drawn towards nowhere.
  const auto placed = [](const TFPoint &P) { return std::isfinite(P.X) && std::isfinite(P.Y); };
  if (placed(points[0]) && placed(last))
    for (qint64 v : FVertices.RowsBy(0, Id))
      points.push_back(TFPoint{ReadCoordinate(FVertices.WordView(v, 1)), ReadCoordinate(FVertices.WordView(v, 2))});
  points.push_back(last);
  const qint64 obj = T.Layer->NewShape(3, points.data(), int(points.size()));
  AddRef(Links, Id, obj, T.Layer);
  // Ties the ends to their nodes, true for the start and false for the end. Swapping the two would
  // turn the link's direction against its points.
  T.Layer->SetMaster(obj, true, start.Layer, start.ID);
  T.Layer->SetMaster(obj, false, end.Layer, end.ID);
  PutName(T, obj, Id);
  return obj;
}

} // namespace Inp
