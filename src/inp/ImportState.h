#pragma once
// What every engine-text import shares: the sections of the text with their
// word lookups, the layers checked for their columns, the name maps of one
// import, and the steps that create nodes and links from section rows.

#include "inp/TextSection.h"
#include "map/MapModel.h"

#include "core/Errors.h"
#include "core/MessageText.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <string>
#include <vector>

class TLoadWarnings;
class TMemTable;
class TMultyTable;
class VGLayer;

namespace Inp {

// Text upper-cased, for look-ups that ignore letter case. A text without
// lower-case letters, as ids mostly are, is its own key: no copy is made.
inline QString UpperKey(const QString &Text) {
  for (const QChar c : Text)
    if (c.unicode() >= 0x80 || (c.unicode() >= u'a' && c.unicode() <= u'z'))
      return Text.toUpper();
  return Text;
}

// Rows of a section that share a word, in file order.
class TRows {
public:
  TRows() = default;
  TRows(const qint64 *Begin, const qint64 *End) : FBegin(Begin), FEnd(End) {}
  bool isEmpty() const { return FBegin == FEnd; }
  qint64 first() const { return *FBegin; }
  const qint64 *begin() const { return FBegin; }
  const qint64 *end() const { return FEnd; }

private:
  const qint64 *FBegin = nullptr;
  const qint64 *FEnd = nullptr;
};

// A section of the text: its rows as word lists and hashed lookups by a
// word. Rows are numbered from 0 in file order. The set must not change
// while the section is read.
class TSection {
public:
  TSection() = default;
  TSection(const TMultyTable &Set, const char *Name);
  bool Present() const { return FText != nullptr && Count() > 0; }
  int Count() const { return FText ? FText->Count() : 0; }
  qint64 Row(int Index) const { return Index; }
  // The section's name in brackets, for messages.
  const QString &Name() const { return FName; }
  // Width: the largest number of words of a line.
  int Width() const { return FText ? FText->Width() : 0; }
  QString Word(qint64 Row, int N) const { return WordView(Row, N).toString(); }
  // The same as a view into the section's text.
  QStringView WordView(qint64 Row, int N) const { return FText->Word(int(Row), N); }
  // The number of words of one line.
  int WordCount(qint64 Row) const { return FText->WordCount(int(Row)); }
  // The row's comment; a control character in it becomes a blank, since the
  // project file would change it.
  QString Comment(qint64 Row) const;
  // The rows whose word N (0 or 1) equals Key without regard to case, in file order.
  TRows RowsBy(int N, const QString &Key);
  // "[Name], строка k" for a message; k counts the section's data lines from 1.
  QString Where(qint64 Row) const;
  // The number of the row's line in the file (0 when it came from no text).
  int FileLine(qint64 Row) const { return FText->Line(int(Row)); }

private:
  // Rows sharing an upper-cased word: a run of FRows.
  struct TGroup {
    int From = 0;
    int Count = 0;
  };
  const TTextSection *FText = nullptr;
  QString FName;
  bool FIndexed[2] = {false, false};
  QHash<QString, TGroup> FBy[2];
  std::vector<qint64> FRows[2];
};

// A line of a section, named in a message only when one is made.
struct TWhere {
  const TSection *S;
  qint64 Row;
  QString Text() const { return S->Where(Row); }
};

// A layer with the column numbers it was checked for, and their kinds of
// value. A short list: a scan by name costs less than hashing a text.
struct TTarget {
  enum TKind : char { Text, Real, Whole };
  struct TCol {
    std::string Name;
    int Col = 0;
    TKind Kind = Text;
  };
  VGLayer *Layer = nullptr;
  TMemTable *Sem = nullptr;
  std::vector<TCol> Cols;
  int operator[](const char *Name) const {
    // Names mostly differ in their first letter: that is tested in place.
    for (const TCol &c : Cols)
      if (c.Name[0] == Name[0] && std::strcmp(c.Name.c_str(), Name) == 0)
        return c.Col;
    return 0;
  }
  // The kind of value of a checked column; other columns are asked of the table.
  TKind KindOf(int Col) const;
  // "F" is real, "N" whole, any other type text.
  static TKind KindOfType(const QString &Type) {
    return Type == QLatin1String("F") ? Real : Type == QLatin1String("N") ? Whole : Text;
  }
};

// A file id resolved to an object: keyed by the whole id text, upper-cased.
struct TRef {
  qint64 ID = 0;
  VGLayer *Layer = nullptr;
};
using TNameMap = QHash<QString, TRef>;

// Lines appended to cells, written once per cell by Flush: a cell read and
// written whole for every line it gains would make long patterns and curves
// cost the square of their length. Cells are written in the order they were
// first touched, each after the text it already held.
class TCellLines {
public:
  void Add(TMemTable *Sem, int Col, qint64 ID, QStringView Line);
  void Flush();

private:
  struct TCell {
    TMemTable *Sem;
    int Col;
    qint64 ID;
    QString Text;
  };
  std::vector<TCell> FCells;
  std::map<std::tuple<const TMemTable *, int, qint64>, size_t> FIndex;
};

// Runs Body; a failure leaving it carries where it happened.
template <class F> void AtLine(const TWhere &Where, const QString &Id, F &&Body) {
  try {
    Body();
  } catch (const std::exception &e) {
    throw ERvError(FailureText(e) + QStringLiteral(" (") + Where.Text() + QStringLiteral(", ") + MessageText::Shown(Id) +
                   QLatin1Char(')'));
  }
}

// Runs Body(Row, Name, Where) for each row of S; a failure names the line and the row's name.
template <class F> void EachRow(const TSection &S, F &&Body) {
  for (int i = 0; i < S.Count(); ++i) {
    const qint64 row = S.Row(i);
    const QString name = S.Word(row, 0);
    const TWhere where{&S, row};
    AtLine(where, name, [&] { Body(row, name, where); });
  }
}

// Checks of a text before an import changes anything. Each fails with an
// ERvError naming the section and line.
// A word holding a control character (the project file's own separators
// among them, which a save and a load would change), in every section of
// Set but those named in Except.
void CheckWords(const TMultyTable &Set, std::initializer_list<const char *> Except);
// An id (word 0) that two rows of Sections give, compared as the import's
// name maps compare them (letter case ignored); both lines are named.
void CheckUniqueIds(std::initializer_list<const TSection *> Sections, const QString &What);
// The coordinates of the rows of S, words First and First + 1: each a
// number, finite and within ±kMaxCoordinate.
void CheckCoordinates(const TSection &S, int First);
inline constexpr double kMaxCoordinate = 1e15;

// The layer of that name with the given columns, or the failure
// "Ошибка поиска слоя: " / "Ошибка поиска столбца: ".
TTarget NeedTarget(TAlphaRender &R, const QString &Layer, std::initializer_list<const char *> Columns);

// Holds the change events of the layers an import fills with new objects:
// while it lives no event goes out per object or cell; at its end each layer
// whose rows grew hears once that objects were added and that its table
// changed (its last row), which leaves the model as the single events would.
class THeldEvents {
public:
  // Null layers are passed over.
  explicit THeldEvents(std::initializer_list<VGLayer *> Layers);
  ~THeldEvents();
  THeldEvents(const THeldEvents &) = delete;
  THeldEvents &operator=(const THeldEvents &) = delete;

private:
  struct THeld {
    VGLayer *Layer = nullptr;
    int Rows = 0;
    std::function<void(VGLayer *)> AfterAdd;
    std::function<void(TMemTable *, const QString &)> Change;
  };
  std::vector<THeld> FHeld;
};

class TImportState {
public:
  TImportState(TAlphaRender &Render, TMultyTable &Set, TLoadWarnings &Warnings);

  TAlphaRender &R;
  TMultyTable &Set;
  TLoadWarnings &Warnings;
  TNameMap Nodes, Links;

  // The layer of that name with the given columns, or the failure
  // "Ошибка поиска слоя: " / "Ошибка поиска столбца: ".
  TTarget Need(const QString &Layer, std::initializer_list<const char *> Columns);
  // Writes a cell; a value that does not suit a number column is listed and
  // left out. Empty values on new rows are left out too.
  void Put(const TTarget &T, int Col, qint64 ID, QStringView Value, const TWhere &Where);
  // Adds a line to an existing cell.
  void PutLine(const TTarget &T, int Col, qint64 ID, QStringView Value);
  void Skip(const QString &What, const QString &Where);
  // Lists once, with their count, the rows of S whose word 0 names nothing
  // in Map, and those that name again what an earlier row named.
  void ListUnused(const TSection &S, const TNameMap &Map, const QString &Orphan, const QString &Repeated);
  // The id of the first row whose "Name" equals Text (case ignored), "" when none.
  static QString IdByName(const TTarget &T, const QString &Text);
  static QString Key(const QString &Id) { return UpperKey(Id); }
  static void AddRef(TNameMap &Map, const QString &Id, qint64 ObjID, VGLayer *Layer);
  // The row of T that Map knows by Id; else a new row named Id, entered in Map.
  // Added tells which of the two it was.
  // Writes Id into the "Name" cell of the new row ID.
  static void PutName(const TTarget &T, qint64 ID, const QString &Id);
  static qint64 NamedRow(TNameMap &Map, const TTarget &T, const QString &Id, bool *Added = nullptr);

protected:
  // A node at the first coordinate row of its name, entered in the node map
  // and named; a node without a row lies nowhere (NoPlace), listed at Where.
  qint64 AddNode(const TTarget &T, const QString &Id, const TWhere &Where);
  // A link between two nodes of the node map through the vertex rows of its
  // name, tied at both ends; a link to a node that lies nowhere keeps only
  // its two ends.
  qint64 AddLink(const TTarget &T, const QString &Id, const QString &From, const QString &To);
  TRef NodeRef(const QString &Id) const;
  QString CurveRef(const TNameMap &Map, const QString &Id) const;

  TSection FCoords, FVertices;
};

} // namespace Inp
