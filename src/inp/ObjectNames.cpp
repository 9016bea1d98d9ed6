// Objects named in messages as the user knows them.

#include "inp/ObjectNames.h"

#include "core/AttributeTable.h"
#include "core/MessageText.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QSet>

namespace Inp {

namespace {

// «Name», with the object id after it when Repeated; the id alone for an
// empty name.
QString WithId(const QString &Name, qint64 ID, bool Repeated) {
  // A name of blanks alone counts as empty, and Repeated then plays no part, since the id is shown
  // anyway.
  if (Name.trimmed().isEmpty())
    return QStringLiteral("(объект %1)").arg(ID);
  const QString shown = QChar(0x00AB) + MessageText::Shown(Name) + QChar(0x00BB);
  return Repeated ? QStringLiteral("%1 (объект %2)").arg(shown).arg(ID) : shown;
}

// Returns 0 when there is no column to read names from, also when IsVirtGet holds for it. A
// missing column is a normal case here, so LastErr is cleared after the lookup.
int NameColumn(TMemTable *Sem) {
  const int c = Sem->ColID(QStringLiteral("Name"));
  Sem->LastErr.clear();
  return c > 0 && !Sem->IsVirtGet(c) ? c : 0;
}

// The words after which the engines quote an element (their messages in
// both engines' texts).
bool NamesElement(QStringView Before) {
  static const QSet<QString> kinds = {
      QStringLiteral("узел"),      QStringLiteral("узле"),       QStringLiteral("узла"),
      QStringLiteral("звено"),     QStringLiteral("звена"),      QStringLiteral("участок"),
      QStringLiteral("насос"),     QStringLiteral("насоса"),     QStringLiteral("клапан"),
      QStringLiteral("бак"),       QStringLiteral("кривая"),     QStringLiteral("кривой"),
      QStringLiteral("график"),    QStringLiteral("графика"),    QStringLiteral("выпуск"),
      QStringLiteral("накопитель"), QStringLiteral("трубопровод"), QStringLiteral("связь"),
      QStringLiteral("связи"),     QStringLiteral("шаблон"),     QStringLiteral("трассировки"),
      QStringLiteral("умолчанию"), QStringLiteral("идентификатор"), QStringLiteral("имя")};
  // Only the last word before the quote decides, cut at a space or an opening bracket: "ошибка
  // (узел " gives "узел", which is in the set. With nothing before the quote the word is empty and
  // the answer is false.
  const QStringView t = Before.trimmed();
  qsizetype start = t.size();
  while (start > 0 && !t[start - 1].isSpace() && t[start - 1] != QLatin1Char('('))
    --start;
  return kinds.contains(t.mid(start).toString().toLower());
}

} // namespace

QString ShownObject(const VGLayer *Layer, qint64 ID) {
  TMemTable *sem = Layer ? Layer->Sem() : nullptr;
  const int c = sem ? NameColumn(sem) : 0;
  if (c <= 0 || sem->IndexOf(ID) < 0)
    return QStringLiteral("(объект %1)").arg(ID);
  const QString name = sem->Get(c, ID, -1);
  // The count includes the object itself, so only a result above 1 means that another one bears
  // the name.
  return WithId(name, ID, !name.isEmpty() && sem->FindAll(c, name, nullptr) > 1);
}

TRunTextNames::TRunTextNames(const TAlphaRender &Render) {
  const QString model = QStringLiteral("Model") + QChar(0x08), table = QStringLiteral("Table") + QChar(0x08);
  for (int i = 0; i < Render.LayerCount(); ++i) {
    auto *layer = dynamic_cast<VGLayer *>(Render.Record(i).Layer);
    const bool isTable = layer && layer->Name.startsWith(table, Qt::CaseInsensitive);
    // Both prefixes end in U+0008, so the whole group name must match, not just its beginning.
    if (!layer || (!isTable && !layer->Name.startsWith(model, Qt::CaseInsensitive)))
      continue;
    TMemTable *sem = layer->Sem();
    const int c = NameColumn(sem);
    if (c <= 0)
      continue;
    // Counted anew for each layer and before any name is built: the same name in two layers is not
    // a repeat, while names differing only in case are.
    QHash<QString, int> uses;
    for (int r = 0; r < sem->Count(); ++r)
      ++uses[sem->StoredView(c, r).toString().toUpper()];
    for (int r = 0; r < sem->Count(); ++r) {
      const qint64 id = sem->GetKey(r);
      const QString name = sem->StoredView(c, r).toString();
      const QString shown = WithId(name, id, uses.value(name.toUpper()) > 1);
      FNames.insert(QString::number(id), shown);
      // A table object with id 12 is found both as "12" and as "P12".
      if (isTable)
        FNames.insert(QLatin1Char('P') + QString::number(id), shown);
    }
  }
}

// Copies Line piece by piece, replacing a quoted id only when it is known and follows a kind word;
// other quotes stay as they are.
QString TRunTextNames::Translate(const QString &Line) const {
  if (FNames.isEmpty() || !Line.contains(QChar(0x00AB)))
    return Line;
  QString out;
  qsizetype at = 0;
  for (;;) {
    const qsizetype open = Line.indexOf(QChar(0x00AB), at);
    const qsizetype close = open < 0 ? -1 : Line.indexOf(QChar(0x00BB), open + 1);
    // An opening mark without a closing one also ends the search; the rest of the line is appended
    // after the loop.
    if (close < 0)
      break;
    const QString id = Line.mid(open + 1, close - open - 1);
    const auto it = FNames.constFind(id);
    if (it != FNames.constEnd() && NamesElement(QStringView(Line).left(open))) {
      // Copies up to the opening mark only, because the stored name brings its own marks or
      // brackets: «12» becomes «Name» or (объект 12).
      out += QStringView(Line).mid(at, open - at);
      out += *it;
    } else {
      out += QStringView(Line).mid(at, close + 1 - at);
    }
    at = close + 1;
  }
  out += QStringView(Line).mid(at);
  return out;
}

} // namespace Inp
