#include "map/LoadWarnings.h"

#include "core/MessageText.h"

void TLoadWarnings::Add(const QString &Text, const QString &Example) {
  int pos = FIndex.value(Text, -1);
  if (pos < 0) {
    pos = int(FItems.size());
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

QStringList TLoadWarnings::Lines() const {
  QStringList lines;
  for (const TItem &I : FItems) {
    QString line = I.Text;
    if (!I.Examples.isEmpty()) {
      line += QStringLiteral(": ") + I.Examples.join(QStringLiteral(", "));
      if (I.Count > I.Examples.size())
        line += QStringLiteral(", …");
    }
    if (I.Count > 1)
      line += QStringLiteral(" (всего: %1)").arg(I.Count);
    lines.append(line);
  }
  return lines;
}
