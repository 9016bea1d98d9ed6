#include "core/TextReplace.h"

#include <algorithm>

QString ReplaceAll(const QString &S, const QString &Old, const QString &New) {
  if (Old.isEmpty())
    return S;
  QString s = S;
  // A replacement that holds the searched text would be found again forever:
  // then the search goes on after the inserted text.
  const bool selfFeeding = New.contains(Old);
  qsizetype from = 0;
  while (true) {
    const qsizetype at = s.indexOf(Old, from);
    if (at < 0)
      break;
    s.replace(at, Old.size(), New);
    // Text before the replaced place held no occurrence; a new one can only
    // reach into the inserted text, so searching from just before it finds the
    // same first occurrence as a search from the start.
    from = selfFeeding ? at + New.size() : std::max<qsizetype>(0, at - Old.size() + 1);
  }
  return s;
}
