#pragma once
// Helpers shared by the map model's source files.

#include "core/ProjectSeparators.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <QtGlobal>

class TMemTable;

namespace MapModelPrivate {

using ::GroupSep;
using ::ItemSep;

// Version 2.21.3.10: files up to it did not mark their table layers.
inline constexpr qint64 kLastUnmarkedVersion = 0x000200150003000A;

// Group, U+0008 and name: the full name of a layer.
inline QString Full(const char *Group, const char *Name) {
  return QString::fromUtf8(Group) + GroupSep + QString::fromUtf8(Name);
}

// A column definition text for TMemTable::AddCol: "Name=Caption" and the
// keys that are given, in the order Type, PKTable, PKField, Method, Put.
QString ColumnDef(const QString &Name, const QString &Caption, const QString &Type = QString(),
                  const QString &PKTable = QString(), const QString &PKField = QString(),
                  const QString &Method = QString(), const QString &Put = QString());

// Layer names compare with only the Latin letters a..z folded to capitals.
bool SameLayerName(QStringView A, QStringView B);
// The moment as a day number (days since 30 December 1899) with the time of day as fraction.
double NowDateTime();
// The group part of a full layer name ("" without U+0008).
QString GroupOf(const QString &LayerName);

// Paths of FILE columns. Project files hold them relative to the project's
// folder with backslashes; either separator is read, so that files written
// on either system open. A path in one of the Windows absolute forms (a drive
// letter, a network share, a path rooted on the current drive) names no file
// of this system and is kept verbatim both ways, so that a project passed
// between systems keeps it whatever folder it is saved into.
// The cell's path made absolute against RelPath (the project's folder).
QString AbsolutePath(const QString &RelPath, const QString &Path);
// The path relative to RelPath (".." steps upward, backslashes); unchanged
// when it lies on another drive.
QString RelativePath(const QString &RelPath, const QString &Path);

// Whether the table holds row ID.
bool HasRow(const TMemTable *Sem, qint64 ID);
// Writes Value into row ID of column Col when both exist.
void PutIfRow(TMemTable *Sem, int Col, qint64 ID, const QString &Value);
// The column number of Name, 0 when missing (or Sem null), leaving no error behind.
int ColOf(TMemTable *Sem, const char *Name);

// The link-state enumeration of water and heat models: row 0 made when
// missing, and the column ResPump with the captions of the pump results
// ("Передавлен", "Вр.закрыт", "Закрыт", "Открыт"), the pump captions of
// rows 0 and 1 emptied. True when the column was added now.
bool AddPumpResultStates(TMemTable *Sem);

// Switches the undo history off for a scope and gives it back its previous
// state (the user may have switched it off himself).
class THistoryOff {
public:
  THistoryOff();
  ~THistoryOff();
  THistoryOff(const THistoryOff &) = delete;
  THistoryOff &operator=(const THistoryOff &) = delete;

private:
  bool FWas;
};

} // namespace MapModelPrivate
