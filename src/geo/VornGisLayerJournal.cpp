// Vector layer: carrying out its journal and undo words.
//
// A line is a word and its fields separated by TABs: ids and layer handles as
// 16 hexadecimal digits, masks in decimal, geometries as geometry text.
//   NewGeom id text    DelGeom id    SetGeom id text
//   AddMask id mask    RemMask id mask
//   SetMasterF / SetMasterL id layer masterid    RemMasterF / RemMasterL id
//   TrMaster id layer id    TrSlave id layer id    FastMode
//   SetProjection code (hexadecimal)

#include "geo/VornGisLayer.h"
#include "geo/VornGisLayerPrivate.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextCodec.h"
#include "core/VORNIntList64.h"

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
  if (n == 1) {
    if (Command == QLatin1String("FastMode"))
      FastMode();
    return QString();
  }
  const QString word = VWTabStr::StrCell(Command, 0);
  const qint64 id = HexToInt64(VWTabStr::StrCell(Command, 1));
  if (n == 2) {
    if (word == QLatin1String("DelGeom"))
      DelGeom(id);
    else if (word == QLatin1String("RemMasterF"))
      RemoveMaster(id, true);
    else if (word == QLatin1String("RemMasterL"))
      RemoveMaster(id, false);
    else if (word == QLatin1String("SetProjection"))
      SetProjection(qint32(id));
  } else if (n == 3) {
    const QString cell = VWTabStr::StrCell(Command, 2);
    if (word == QLatin1String("SetGeom") || word == QLatin1String("NewGeom")) {
      TGeometry g(0, nullptr, 0);
      g.ImportFromStr(StringToAnsi(cell));
      if (word == QLatin1String("NewGeom")) {
        NewGeom(g, &id);
      } else {
        TExtentCheckOff off(*this);
        SetGeom(id, g);
      }
    } else if (word == QLatin1String("AddMask")) {
      AddMask(id, quint8(StrToInt(cell)));
    } else if (word == QLatin1String("RemMask")) {
      RemMask(id, quint8(StrToInt(cell)));
    }
  } else if (n == 4) {
    const bool known = word == QLatin1String("SetMasterF") || word == QLatin1String("SetMasterL") ||
                       word == QLatin1String("TrMaster") || word == QLatin1String("TrSlave");
    if (!known)
      return QString();
    VGLayer *layer = LayerOf(HexToInt64(VWTabStr::StrCell(Command, 2)), AddrTranslation);
    const qint64 second = HexToInt64(VWTabStr::StrCell(Command, 3));
    if (word == QLatin1String("SetMasterF"))
      SetMaster(id, true, layer, second);
    else if (word == QLatin1String("SetMasterL"))
      SetMaster(id, false, layer, second);
    else if (word == QLatin1String("TrMaster"))
      TransferMaster(id, layer, second);
    else
      TransferSlave(id, layer, second);
  }
  return QString();
}
