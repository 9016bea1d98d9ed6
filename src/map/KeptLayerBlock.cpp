#include "map/KeptLayerBlock.h"

#include "map/MapModelPrivate.h"

#include "core/Numbers.h"

using namespace MapModelPrivate;

VGKeptBlock::VGKeptBlock(const QString &BlockType, const QStringList &Lines)
    : FBlockType(BlockType), FLines(Lines) {
  const QString first = FLines.isEmpty() ? QString() : FLines.first().section(QLatin1Char('\t'), 0, 0);
  const QString item = first.section(ItemSep, 0, 0);
  // The block's name without its group: web maps and tile folders are
  // written under the group of their kind, which is no part of their names.
  const QString bare = item.mid(item.indexOf(GroupSep) + 1);
  if (BlockType == QLatin1String("VGLayerWMS") || BlockType == QLatin1String("VGLayerWMTS") ||
      BlockType == QLatin1String("VGTileLayer")) {
    // A web map is named by its caption, a tile folder by its path; a tile
    // server shows only the last part of a name that still holds a group.
    Name = bare;
    Caption = BlockType == QLatin1String("VGLayerWMTS") ? bare.mid(bare.indexOf(GroupSep) + 1) : bare;
    return;
  }
  if (BlockType == QLatin1String("VGLayerPic")) {
    // A picture is named by its file, as opening the file names it.
    for (const QString &line : FLines)
      if (line.startsWith(QLatin1String("Filename="))) {
        Name = line.mid(9);
        Caption = Name;
        return;
      }
  }
  const int eq = item.indexOf(QLatin1Char('='));
  Name = eq < 0 ? item : item.left(eq);
  Caption = eq < 0 ? bare : item.mid(eq + 1);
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
