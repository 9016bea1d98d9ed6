/*
 * Keeps two lists as text in the settings store, command names in one joined value and project
 * files in numbered keys. Nothing is cached: each call reads the store, and changes are written
 * back at once.
 */
#include "app/RecentLists.h"

#include "core/SettingsStore.h"

namespace {

QString FileKey(int I) { return QStringLiteral("RecentFile") + QString::number(I); }

} // namespace

QStringList TRecentLists::Commands() const {
  QStringList l = FStore.Values(QStringLiteral("RecentList")).split(QLatin1Char('|'));
  // Stored text ends with a separator, so "A|B|" splits into A, B and an empty piece, which is
  // dropped here.
  l.removeAll(QString());
  return l;
}

bool TRecentLists::RecentAdd(const QString &Name, bool FromRecentPage) {
  if (FromRecentPage || Name.isEmpty())
    return false;
  QStringList l = Commands();
  const int pos = int(l.indexOf(Name));
  const int cnt = FStore.GetInt(QStringLiteral("seRecentCnt"), 3);
  if (pos > cnt)
    l.move(pos, cnt);
  else if (pos < 0)
    l.append(Name);
  QString stored;
  for (const QString &n : l)
    stored += n + QLatin1Char('|');
  FStore.SetValue(QStringLiteral("RecentList"), stored);
  return true;
}

QStringList TRecentLists::Files() const {
  QStringList l;
  for (int i = 0; i < MaxFiles; ++i) {
    const QString v = FStore.Values(FileKey(i));
    if (!v.isEmpty())
      l << v;
  }
  return l;
}

void TRecentLists::AddRecentFile(const QString &FileName) {
  QStringList l = Files();
  // Removing the name first prevents a duplicate. A new name added to ten makes eleven, and the
  // loop below drops the oldest.
  l.removeAll(FileName);
  l.prepend(FileName);
  for (int i = 0; i < MaxFiles; ++i)
    FStore.SetValue(FileKey(i), i < l.size() ? l[i] : QString());
}

void TRecentLists::ClearFiles() {
  // The index is looked up again after each deletion, and the loop also removes repeated entries
  // of a key.
  for (int i = 0; i < MaxFiles; ++i)
    while (FStore.IndexOfName(FileKey(i)) >= 0)
      FStore.Delete(FStore.IndexOfName(FileKey(i)));
}
