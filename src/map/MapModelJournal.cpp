// Replaying the command journal of the open project on its reloaded layers.

#include "core/Errors.h"
#include "core/Progress.h"
#include "core/TextLines.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapJournal.h"

namespace {

// The first line of a TAB-separated field (U+001A starts a new line).
QString Field(const QStringList &Fields, int Index) {
  if (Index >= Fields.size())
    return QString();
  return Fields[Index].section(QChar(0x001A), 0, 0);
}

bool ReadKey(const QString &S, qint64 &Key) {
  bool ok = false;
  Key = qint64(S.toULongLong(&ok, 16));
  return ok && !S.isEmpty();
}

} // namespace

bool TAlphaRender::ApplyScript(const QStringList &Script, const QString &ProjectFile, QString *StopReason) {
  QString reason;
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
      VGLayer *layer = GetLayer(Field(fields, 2));
      if (!layer)
        return stop(i, QStringLiteral("слой не найден: ") + Field(fields, 2));
      translation.AddObj(layerKey, layer);
      translation.AddObj(tableKey, layer->Sem());
    }
    if (i >= Script.size())
      return true; // the header never ended: nothing to replay
    for (++i; i < Script.size(); ++i) {
      if (Progress().Show(QString::number(i) + QLatin1Char('/') + QString::number(Script.size()), QStringLiteral(":")) ||
          Progress().IsCanceled())
        return stop(i, QStringLiteral("прервано пользователем"));
      const QString line = TextLines::TrimControls(Script[i]);
      if (line.isEmpty())
        return true;
      const qsizetype tab = line.indexOf(QLatin1Char('\t'));
      const QString command = tab < 0 ? QString() : line.mid(tab + 1);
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
