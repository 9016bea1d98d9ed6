/*
 * Stores log lines and resolves each one, on request, to shown text and to a map object. Shown
 * calls Target every time, so a line follows a renamed or deleted object without being rewritten.
 * Both split the raw text in the same way, and the handle kept by Add decides how the value part
 * is read.
 */
#include "app/LogLines.h"

#include "core/Object.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

const QString TLogLines::NoName = QStringLiteral("(Без названия или удален)");

namespace {

// The text and value parts of a line; a line without "=" or starting with one
// has no value part.
bool SplitLine(const QString &S, QString &Text, QString &Value) {
  // The first "=" splits: "a=b=7" gives "a" and "b=7", which is then no decimal id.
  const int eq = S.indexOf(QLatin1Char('='));
  if (eq <= 0)
    return false;
  Text = S.left(eq);
  Value = S.mid(eq + 1);
  return true;
}

} // namespace

void TLogLines::Add(const QString &Msg, const TObject *Obj) { FLines.push_back({Msg, Obj ? Obj->Handle() : 0}); }

QString TLogLines::AsText() const {
  QString s;
  for (const TLine &l : FLines)
    s += l.Text + QStringLiteral("\r\n");
  return s;
}

bool TLogLines::Target(int Row, const TAlphaRender *Model, VGLayer *&Layer, qint64 &ID) const {
  Layer = nullptr;
  ID = 0;
  if (Row < 0 || Row >= Count())
    return false;
  const TLine &line = FLines[size_t(Row)];
  QString text, value;
  if (!SplitLine(line.Text, text, value))
    return false;
  // A line with a handle never falls through to the reference form, even when its layer is gone.
  if (line.Handle != 0) {
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    VGLayer *layer = ObjectByHandleAs<VGLayer>(line.Handle);
    if (!ok || !layer)
      return false;
    Layer = layer;
    ID = id;
    return true;
  }
  return Model && value.size() == 32 && Model->DecodeObj(value, Layer, ID);
}

QString TLogLines::Shown(int Row, const TAlphaRender *Model) const {
  if (Row < 0 || Row >= Count())
    return QString();
  const QString &raw = FLines[size_t(Row)].Text;
  QString text, value;
  if (!SplitLine(raw, text, value))
    return raw;
  VGLayer *layer = nullptr;
  qint64 id = 0;
  if (!Target(Row, Model, layer, id))
    return text;
  TMemTable *sem = layer->Sem();
  const int col = sem->ColID(QStringLiteral("Name"));
  if (col <= 0)
    return text;
  // An attached layer's id is not checked for a row by Target, so a deleted object gets here and
  // takes NoName.
  QString name = sem->IndexOf(id) >= 0 ? sem->Get(col, id, -1) : QString();
  if (name.isEmpty())
    name = NoName;
  return name + QStringLiteral(": ") + text;
}
