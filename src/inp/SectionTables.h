#pragma once
// TMultyTable: an engine input file in memory, as a named, ordered set of
// attribute tables, one per bracketed section of the text. A section table's
// columns "0", "1", "2", ... hold the words of each line and its column "C"
// the line's comment; the set knows nothing of any particular engine.
//
// Text lines: a section begins with "[" name "]", its rows follow, one line
// each, and an empty line ends it. Reading and writing never report anything:
// malformed lines are skipped and words beyond the existing columns get new
// columns.
//
// Ownership: the set owns its tables (made without parent and without undo
// recording) and frees them when they are removed or the set is closed. A
// layer entry is shared: the set holds one count of the layer's ReferCount
// and frees it when the count drops to zero or below. Tables taken from the
// set stay the set's. User-interface thread only.

#include "core/Object.h"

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
  // Null when absent or of the other kind; case is ignored.
  TMemTable *GetTable(const QString &Name) const;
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
  // Empties the set, then reads the lines of Text into one table per section.
  void ImportFromINP(const QStringList &Text);

  // Engine texts are 8-bit Windows-1251 with CR LF line ends.
  static QByteArray LinesToAnsi(const QStringList &Lines);
  static QStringList AnsiToLines(const QByteArray &Data);

private:
  struct TEntry {
    QString Name; // stored with its "="
    std::unique_ptr<TMemTable> Table;
    VGLayer *Layer = nullptr;
  };
  int IndexOf(const QString &Name) const;
  static QString StoredName(const QString &Name);
  static void ReleaseLayer(VGLayer *Layer);

  std::vector<TEntry> FList;
};
