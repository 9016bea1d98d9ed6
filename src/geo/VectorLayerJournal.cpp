// Vector layer: carrying out its journal and undo words.
//
// A line is a word and its fields separated by TABs: ids and layer handles as
// 16 hexadecimal digits, masks in decimal, geometries as geometry text.
//   NewGeom id text    DelGeom id [mode]    SetGeom id text
//   AddMask id mask    RemMask id mask    RemMasks id mask count (a run, undo only)
//   SetMasterF / SetMasterL id layer masterid    RemMasterF / RemMasterL id
//   TrMaster id layer id    TrSlave id layer id    FastMode
//   SetProjection code (hexadecimal)
// The mode of a journalled DelGeom is the table's row removal, "01" with
// FastRemove and "00" without (TTag::RemoveModeCell).

#include "geo/VectorLayer.h"
#include "geo/VectorLayerPrivate.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextCodec.h"
#include "core/IdList.h"
#include "core/IdSet.h"

#include <optional>

namespace {

// The layer a recorded handle names: through the replay's translation list
// when there is one, else among the live objects.
VGLayer *LayerOf(qint64 Handle, TIntList *AddrTranslation) {
  VGLayer *layer = nullptr;
  if (AddrTranslation)
    layer = dynamic_cast<VGLayer *>(AddrTranslation->ObjByKey(Handle));
  else
    layer = ObjectByHandleAs<VGLayer>(quint64(Handle));
  if (!layer)
    throw ERvError(QStringLiteral("Слой не найден: ") + IntToHex16(Handle));
  return layer;
}


} // namespace

QString VGLayer::Perform(const QString &Command, TIntList *AddrTranslation) {
  const int n = VWTabStr::StrCellCnt(Command);
  const QString word = VWTabStr::StrCell(Command, 0);
  auto is = [&](const char *Word, int Cells) { return n == Cells && word == QLatin1String(Word); };
  // Only a known word with its number of cells is read further.
  auto id = [&] { return HexToInt64(VWTabStr::StrCell(Command, 1)); };
  if (is("FastMode", 1)) {
    FastMode();
  } else if (is("DelGeom", 2) || is("DelGeom", 3)) {
    // A journal line says the mode the row was removed in; an undo entry,
    // or a line of a build that wrote none, takes the table's own.
    std::optional<TRemoveModeScope> mode;
    if (n == 3)
      mode.emplace(*SemObj, TTag::RemoveModeOf(VWTabStr::StrCell(Command, 2)));
    DelGeom(id());
  } else if (is("DelGeoms", 3)) {
    // A run of objects made one after another: the last goes first.
    const qint64 first = id(), count = HexToInt64(VWTabStr::StrCell(Command, 2));
    for (qint64 k = count - 1; k >= 0; --k)
      DelGeom(first + k);
  } else if (is("RemMasks", 4)) {
    // A run of objects marked one after another: id, bits, count.
    const qint64 first = id(), count = HexToInt64(VWTabStr::StrCell(Command, 3));
    const auto mask = quint8(StrToInt(VWTabStr::StrCell(Command, 2)));
    for (qint64 k = count - 1; k >= 0; --k)
      RemMask(first + k, mask);
  } else if (is("RemMasterF", 2) || is("RemMasterL", 2)) {
    RemoveMaster(id(), word.endsWith(QLatin1Char('F')));
  } else if (is("SetProjection", 2)) {
    SetProjection(qint32(id()));
  } else if (is("NewGeom", 3) || is("SetGeom", 3) || is("NewGeom", 2) || is("SetGeom", 2)) {
    // An object without points is written with an empty last field; the
    // journal replay trims the line, TAB included, so it arrives as two cells.
    const qint64 target = id();
    TGeometry g(0, nullptr, 0);
    if (n == 3)
      g.ImportFromStr(StringToAnsi(VWTabStr::StrCell(Command, 2)));
    if (word == QLatin1String("NewGeom")) {
      NewGeom(g, &target);
    } else {
      TExtentCheckOff off(*this);
      SetGeom(target, g);
    }
  } else if (is("AddMask", 3) || is("RemMask", 3)) {
    const qint64 target = id();
    const auto mask = quint8(StrToInt(VWTabStr::StrCell(Command, 2)));
    if (word == QLatin1String("AddMask"))
      AddMask(target, mask);
    else
      RemMask(target, mask);
  } else if (is("SetMasterF", 4) || is("SetMasterL", 4) || is("TrMaster", 4) || is("TrSlave", 4)) {
    const qint64 first = id();
    VGLayer *layer = LayerOf(HexToInt64(VWTabStr::StrCell(Command, 2)), AddrTranslation);
    const qint64 second = HexToInt64(VWTabStr::StrCell(Command, 3));
    if (word == QLatin1String("TrMaster"))
      TransferMaster(first, layer, second);
    else if (word == QLatin1String("TrSlave"))
      TransferSlave(first, layer, second);
    else
      SetMaster(first, word.endsWith(QLatin1Char('F')), layer, second);
  }
  return QString();
}
