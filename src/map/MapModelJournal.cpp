// Replaying the command journal of the open project on its reloaded layers,
// and the model's own journalled edit: its projection and global offsets.

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/ProjectSeparators.h"
#include "core/Progress.h"
#include "core/TextLines.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "geo/formats/wmts/TileServerLayer.h"
#include "map/MapModel.h"
#include "map/MapJournal.h"

#include <limits>

namespace {

// The first line of a TAB-separated field (U+001A starts a new line).
QString Field(const QStringList &Fields, int Index) {
  // A missing field reads as an empty string, which ReadKey then refuses, so a short row ends in a
  // message instead of an index past the list.
  if (Index >= Fields.size())
    return QString();
  return Fields[Index].section(QChar(0x001A), 0, 0);
}

// Keys are unsigned 64-bit hex numbers kept in a signed variable: FFFFFFFFFFFFFFFF becomes -1.
// Header keys and command keys both pass through here, so they still compare equal.
bool ReadKey(const QString &S, qint64 &Key) {
  bool ok = false;
  Key = qint64(S.toULongLong(&ok, 16));
  return ok && !S.isEmpty();
}

// The journal wrote every line break of a command as U+001A (the line feed
// of a CR LF dropped); the command goes back to its object with CR LF, the
// break every multi-line cell of the program is written with, so that a
// value of several lines is stored again as it was.
QString JournalCommand(const QString &Line, qsizetype Tab) {
  // A line without a TAB holds a key alone; its object is then given an empty command.
  if (Tab < 0)
    return QString();
  // Only the first TAB is a separator here; the later ones belong to the command's own cells.
  QString command = Line.mid(Tab + 1);
  if (command.contains(ItemSep))
    command.replace(ItemSep, QStringLiteral("\r\n"));
  return command;
}

const QString kSetProjection = QStringLiteral("SetProjection");

using TLayerCodes = std::vector<std::pair<QString, qint32>>;

// The cells are the command word, the model's code, two offsets, then a name and a code per layer.
// The count is therefore even and at least 4, which Perform checks; one layer gives 6 cells.
QString ProjectionCommand(qint32 Code, const QString &OfsX, const QString &OfsY, const TLayerCodes &Layers) {
  // Going through quint32 keeps a negative code at eight digits: -1 is written as FFFFFFFF, and
  // ProjectionCode turns it back into -1.
  QString s = kSetProjection + QLatin1Char('\t') + IntToHex(qint64(quint32(Code)), 8) + QLatin1Char('\t') +
              TextLines::EscapeCell(OfsX) + QLatin1Char('\t') + TextLines::EscapeCell(OfsY);
  for (const auto &[name, code] : Layers)
    s += QLatin1Char('\t') + TextLines::EscapeCell(name) + QLatin1Char('\t') + IntToHex(qint64(quint32(code)), 8);
  return s;
}

qint32 ProjectionCode(const QString &Cell) {
  const qint64 code = HexToInt64(Cell);
  if (code < 0 || code > std::numeric_limits<quint32>::max())
    throw ERvError(QStringLiteral("Недопустимый код проекции: ") + Cell);
  return qint32(quint32(code));
}

} // namespace

bool TAlphaRender::ApplyScript(const QStringList &Script, const QString &ProjectFile, QString *StopReason) {
  QString reason;
  // Takes a zero-based index and reports it counted from one; it returns false so that a caller
  // can return its result directly.
  const auto stop = [&](int Line, const QString &Why) {
    reason = QStringLiteral("Строка %1: ").arg(Line + 1) + Why;
    return false;
  };
  const bool result = [&]() -> bool {
    const QString refusal = JournalRefusal(Script, ProjectFile);
    if (!refusal.isEmpty())
      return stop(0, refusal);

    THideProgress hide;
    Progress().Show(QString(), QStringLiteral("Применение"));
    TIntList translation;
    int i = 1;
    for (; i < Script.size(); ++i) {
      const QString line = TextLines::TrimControls(Script[i]);
      if (line.isEmpty())
        break;
      const QStringList fields = line.split(QLatin1Char('\t'));
      qint64 layerKey = 0;
      qint64 tableKey = 0;
      if (fields.size() < 3)
        return stop(i, QStringLiteral("строка заголовка короче трех полей"));
      if (!ReadKey(Field(fields, 0), layerKey) || !ReadKey(Field(fields, 1), tableKey))
        return stop(i, QStringLiteral("ключ не является шестнадцатеричным числом"));
      // The model is registered under its first key only. Its second key must still be valid hex,
      // but it is not entered in the table.
      if (Field(fields, 2) == JournalModelName()) {
        translation.AddObj(layerKey, this);
        continue;
      }
      VGLayer *layer = GetLayer(Field(fields, 2));
      if (!layer)
        return stop(i, QStringLiteral("слой не найден: ") + Field(fields, 2));
      // A layer and its attribute table have separate keys, since a command may be addressed to
      // either. The whole header is resolved before the first command runs, so an unknown layer
      // stops the replay with nothing applied.
      translation.AddObj(layerKey, layer);
      translation.AddObj(tableKey, layer->Sem());
    }
    if (i >= Script.size())
      return true; // the header never ended: nothing to replay
    for (++i; i < Script.size(); ++i) {
      // Cancelling is noticed between commands, so it does not cut one short.
      if (Progress().Show(QString::number(i) + QLatin1Char('/') + QString::number(Script.size()), QStringLiteral(":")) ||
          Progress().IsCanceled())
        return stop(i, QStringLiteral("прервано пользователем"));
      const QString line = TextLines::TrimControls(Script[i]);
      if (line.isEmpty())
        return true;
      const QString command = JournalCommand(line, line.indexOf(QLatin1Char('\t')));
      qint64 key = 0;
      if (!ReadKey(Field(line.split(QLatin1Char('\t')), 0), key))
        return stop(i, QStringLiteral("ключ не является шестнадцатеричным числом"));
      const int at = translation.IndexOf(key);
      if (at < 0)
        return stop(i, QStringLiteral("неизвестный ключ ") + Field(line.split(QLatin1Char('\t')), 0));
      try {
        TObject *target = translation.GetObj(at);
        if (auto *l = dynamic_cast<VGLayer *>(target))
          l->Perform(command, &translation);
        else if (auto *t = dynamic_cast<TMemTable *>(target))
          t->Perform(command, &translation);
        else if (target == this)
          Perform(command, &translation);
      } catch (const std::exception &e) {
        return stop(i, FailureText(e));
      }
    }
    return true;
  }();
  if (StopReason)
    *StopReason = reason;
  return result;
}

// With Layers false both lists stay empty, and the layers keep their own codes.
void TAlphaRender::SetProjectionAndOffsets(qint32 Code, const QString &OfsX, const QString &OfsY, bool Layers) {
  TLayerCodes now, before;
  if (Layers)
    for (const TListRec &r : FRenderList)
      if (auto *l = dynamic_cast<VGLayer *>(r.Layer)) {
        now.emplace_back(l->Name, Code);
        before.emplace_back(l->Name, l->Projection);
      }
  if (FRole == TRole::Edited) {
    // Both entries must be built before ApplyProjection runs, because the undo entry is made from
    // the values it overwrites.
    History->AddCmnd(this, ProjectionCommand(Code, OfsX, OfsY, now));
    History->AddUndo(this, ProjectionCommand(Projection, GlobalOfsX, GlobalOfsY, before));
  }
  ApplyProjection(Code, OfsX, OfsY, now);
}

// Shared by the direct edit and by Perform, which record history themselves beforehand. A name
// that finds no layer is skipped.
void TAlphaRender::ApplyProjection(qint32 Code, const QString &OfsX, const QString &OfsY, const TLayerCodes &Layers) {
  Projection = Code;
  GlobalOfsX = OfsX;
  GlobalOfsY = OfsY;
  // The model's entry records the layers' codes: set here unrecorded.
  for (const auto &[name, code] : Layers)
    if (VGLayer *l = GetLayer(name))
      l->Projection = code;
  // Tiles are chosen in the model's unshifted coordinates.
  for (TListRec &r : FRenderList) {
    if (auto *tiles = dynamic_cast<VGLayerWMTS *>(r.Layer)) {
      tiles->OfsX = StrToFloatDefault(OfsX, 0);
      tiles->OfsY = StrToFloatDefault(OfsY, 0);
    }
    r.Layer->NeedToRepaint = true;
  }
  SetModified(true);
}

// A command of another shape is ignored, and the result is an empty string either way.
QString TAlphaRender::Perform(const QString &Command, TIntList *) {
  const QStringList cells = Command.split(QLatin1Char('\t'));
  if (cells.size() < 4 || cells.size() % 2 != 0 || cells[0] != kSetProjection)
    return QString();
  TLayerCodes layers;
  for (qsizetype i = 4; i + 1 < cells.size(); i += 2)
    layers.emplace_back(TextLines::UnescapeCell(cells[i]), ProjectionCode(cells[i + 1]));
  // All codes are parsed before anything changes, so a bad one throws with the model and its
  // history untouched; during a replay ApplyScript reports it with its line number.
  const qint32 code = ProjectionCode(cells[1]);
  const QString x = TextLines::UnescapeCell(cells[2]), y = TextLines::UnescapeCell(cells[3]);
  // Undone or replayed as an edit of its own, so that a redo finds its inverse.
  if (FRole == TRole::Edited) {
    // Only layers that are named in the command and still present get an old code here, matching
    // those ApplyProjection will change.
    TLayerCodes before;
    for (const auto &[name, c] : layers)
      if (VGLayer *l = GetLayer(name))
        before.emplace_back(name, l->Projection);
    History->AddCmnd(this, Command);
    History->AddUndo(this, ProjectionCommand(Projection, GlobalOfsX, GlobalOfsY, before));
  }
  ApplyProjection(code, x, y, layers);
  return QString();
}
