/*
 * Gathers repeated messages into one entry per distinct text and renders the entries as display
 * lines. Add looks the text up in a hash that gives a position in a vector, creating the entry on
 * first sight; Lines walks the vector, so output follows first occurrence. Hash and vector must
 * change together, since a stored position is right only while entries keep their places.
 */
#include "map/LoadWarnings.h"

#include "core/MessageText.h"

void TLoadWarnings::Add(const QString &Text, const QString &Example) {
  int pos = FIndex.value(Text, -1);
  if (pos < 0) {
    pos = int(FItems.size());
    // The key is the uncut text, so two messages that differ only in the part Cut drops remain
    // separate entries.
    FIndex.insert(Text, pos);
    FItems.push_back(TItem{MessageText::Cut(Text, MaxTextChars), {}, 0});
  }
  TItem &item = FItems[size_t(pos)];
  ++item.Count;
  if (!Example.isEmpty() && item.Examples.size() < MaxExamples)
    item.Examples.append(MessageText::Cut(Example, MaxExampleChars));
}

int TLoadWarnings::Occurrences(const QString &Text) const {
  const int pos = FIndex.value(Text, -1);
  return pos < 0 ? 0 : FItems[size_t(pos)].Count;
}

namespace {

// "[Section], " when two or more examples all start with that same place,
// else empty: the section is then said once instead of before every row.
QString SharedSection(const QStringList &Examples) {
  if (Examples.size() < 2)
    return QString();
  QString head;
  for (const QString &e : Examples) {
    const qsizetype end = e.startsWith(QLatin1Char('[')) ? e.indexOf(QLatin1String("], ")) : -1;
    if (end < 0)
      return QString();
    // The 3 takes in "], ": "[Tanks], строка 1" gives the head "[Tanks], ", and Lines chops two
    // characters to print "[Tanks]".
    const QString h = e.left(end + 3);
    if (!head.isEmpty() && h != head)
      return QString();
    head = h;
  }
  return head;
}

} // namespace

QStringList TLoadWarnings::Lines() const {
  QStringList lines;
  for (const TItem &I : FItems) {
    QString line = I.Text;
    if (!I.Examples.isEmpty()) {
      const QString head = SharedSection(I.Examples);
      QStringList shown;
      for (const QString &e : I.Examples)
        shown << e.mid(head.size());
      line += QStringLiteral(": ");
      if (!head.isEmpty())
        line += head.chopped(2) + QLatin1Char(' ');
      line += shown.join(QStringLiteral(", "));
      if (I.Count > I.Examples.size())
        line += QStringLiteral(", …");
    }
    if (I.Count > 1)
      line += QStringLiteral(" (всего: %1)").arg(I.Count);
    lines.append(line);
  }
  return lines;
}
