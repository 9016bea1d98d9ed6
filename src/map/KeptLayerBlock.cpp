#include "map/KeptLayerBlock.h"

#include "map/AlphaRendererPrivate.h"

#include "core/Numbers.h"

using namespace MapModel;

VGKeptBlock::VGKeptBlock(const QString &BlockType, const QStringList &Lines)
    : FBlockType(BlockType), FLines(Lines) {
  const QString first = FLines.isEmpty() ? QString() : FLines.first().section(QLatin1Char('\t'), 0, 0);
  const QString item = first.section(ItemSep, 0, 0);
  const int eq = item.indexOf(QLatin1Char('='));
  Name = eq < 0 ? item : item.left(eq);
  Caption = eq < 0 ? item.mid(item.indexOf(GroupSep) + 1) : item.mid(eq + 1);
}

QStringList VGKeptBlock::BlockLines() const {
  QStringList lines = FLines;
  if (lines.isEmpty())
    return lines;
  QString &line = lines.first();
  const int tab = line.indexOf(QLatin1Char('\t'));
  QStringList items = (tab < 0 ? line : line.left(tab)).split(ItemSep);
  bool changed = false;
  for (QString &item : items)
    if (item.section(QLatin1Char('='), 0, 0).compare(QLatin1String("Addr"), Qt::CaseInsensitive) == 0) {
      item = QStringLiteral("Addr=") + IntToHex16(qint64(Handle()));
      changed = true;
    }
  if (changed)
    line = items.join(ItemSep) + (tab < 0 ? QString() : line.mid(tab));
  return lines;
}
