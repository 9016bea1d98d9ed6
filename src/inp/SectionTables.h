#pragma once
// TMultyTable: an engine input file in memory, as a named, ordered set of
// attribute tables, one per bracketed section of the text. A section table's
// columns "0", "1", "2", ... hold the words of each line and its column "C"
// the line's comment; the set knows nothing of any particular engine.
//
// Text lines: a section begins with "[" name "]", its rows follow, one line
// each, and an empty line ends it. Malformed lines are skipped; the one line
// reading refuses is a row longer than the engines read (kMaxRowChars).
//
// A section read from text keeps its rows as word lists (TTextSection), in
// memory and time linear in the text; readers take it with GetText. Asked
// for as a table (GetTable), it becomes one, with a column per word position.
//
// Ownership: the set owns its tables (made without parent and without undo
// recording) and frees them when they are removed or the set is closed. A
// layer entry is shared: the set holds one count of the layer's ReferCount
// and frees it when the count drops to zero or below. Tables taken from the
// set stay the set's. User-interface thread only.

#include "core/Object.h"
#include "inp/TextSection.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TMemTable;
class VGLayer;

class TMultyTable : public TObject {
public:
  TMultyTable();
  ~TMultyTable() override;
  TMultyTable(const TMultyTable &) = delete;
  TMultyTable &operator=(const TMultyTable &) = delete;

  // Frees every table, releases every layer and empties the set.
  void Close();
  // The table of that name (the text before the first "="); a new name adds
  // an empty table at the end (Ins < 0) or at position Ins. Null when the
  // name belongs to a layer.
  TMemTable *AddTable(const QString &Name, int Ins = -1);
  // The layer of that name; a new name adds an empty vector layer. Null when
  // the name belongs to a table.
  VGLayer *AddLayer(const QString &Name);
  // Null when absent or of the other kind; case is ignored. A section read
  // from text becomes a table here (its word lists go).
  TMemTable *GetTable(const QString &Name) const;
  // The rows of a section as word lists: a table's are made anew from it at
  // each call. Null when absent or a layer. Valid until the set changes.
  const TTextSection *GetText(const QString &Name) const;
  VGLayer *GetLayer(const QString &Name) const;
  // Frees the table and removes its entry; nothing when it is not the set's.
  void DelTable(TMemTable *Table);
  // Some table of more than two columns holds Name as the whole value of
  // column "0" (case ignored).
  bool CheckName(const QString &Name) const;
  // Mask followed by the first of 0, 1, 2, ... that CheckName refuses.
  QString NewName(const QString &Mask) const;

  int Count() const { return int(FList.size()); }
  // The entry's name as stored (with its "=").
  QString EntryName(int Index) const { return FList.at(size_t(Index)).Name; }

  // Replaces Text by the lines of all tables in entry order.
  void ExportToINP(QStringList &Text) const;
  // Empties the set, then reads the lines of Text into one section each.
  // A row whose words (the line before its comment) run longer than
  // kMaxRowChars fails with its line number and section, before any
  // section is kept.
  void ImportFromINP(const QStringList &Text);

  // The longest line both engines read (EPANET's and SWMM's MAXLINE).
  static constexpr int kMaxRowChars = 1024;

  // Engine texts are 8-bit Windows-1251 with CR LF line ends.
  static QByteArray LinesToAnsi(const QStringList &Lines);
  static QStringList AnsiToLines(const QByteArray &Data);

private:
  struct TEntry {
    QString Name; // stored with its "="
    // A section read from text until it is asked for as a table.
    mutable std::unique_ptr<TMemTable> Table;
    mutable std::unique_ptr<TTextSection> Text;
    VGLayer *Layer = nullptr;
  };
  int IndexOf(const QString &Name) const;
  static QString StoredName(const QString &Name);
  static void ReleaseLayer(VGLayer *Layer);

  std::vector<TEntry> FList;
};
