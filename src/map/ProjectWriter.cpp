// Map model: writing the project text file.

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"
#include "map/KeptLayerBlock.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextCodec.h"
#include "core/TextLines.h"
#include "core/HexBytes.h"
#include "core/LineBreakEscapes.h"
#include "core/ProgramFile.h"
#include "core/SaveFile.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "geo/formats/pic/PictureLayer.h"
#include "geo/formats/sheets/SheetFolderLayer.h"
#include "geo/formats/wms/WmsLayer.h"
#include "geo/formats/wmts/TileServerLayer.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace MapModelPrivate;

namespace {

// The network layers written first, in this order, so that every node layer
// precedes the layers whose objects tie their ends to it.
QStringList ModelLayerNames() {
  // The reader ties line ends while it reads a block, looking up the node's layer among the keys
  // registered so far. A node layer moved behind its lines would not be found, and their ties
  // would be lost on load.
  static const char *const names[] = {"Junction", "Reservoir", "Tank", "Shunt",    "Outfall",
                                      "Pipe",     "Pump",      "Valve", "HChanger", "Thermostat"};
  QStringList list;
  for (const char *n : names)
    list.append(QStringLiteral("Model") + GroupSep + QLatin1String(n));
  return list;
}

// Gives the bytes of a value, lowest first, as hex digits on any platform: a qint64 of 258
// (0x0102) becomes "0201000000000000".
template <class T> QString LittleEndianHex(T Value) {
  const T le = qToLittleEndian(Value);
  return QString::fromLatin1(BytesToHexStr(&le, int(sizeof(T))));
}

QString PointHex(const TFPoint &P) { return LittleEndianHex(P.X) + LittleEndianHex(P.Y); }

// A point that stands for "no place" in the per-district export: (+inf, +inf).
const QString kNowhere = PointHex({std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()});
// Goes before exactly one PointHex value; kLineHead goes before two, and a block of ties may
// follow those.
const QString kPointHead = QStringLiteral("010000000100000001000000");
const QString kLineHead = QStringLiteral("030000000100000002000000");

} // namespace

quint64 TAlphaRender::FileVersion() { return ProgramVersionNumber(); }

// Must stay hexadecimal, because the reader parses the Version value with HexToInt64: 22 is
// written as "16" and read back as 22.
QString TAlphaRender::VersionText(quint64 Version) { return QString::number(Version, 16).toUpper(); }

// The whole text is built in memory first. If the export of a layer throws, SaveStringsBuffered is
// not reached and the file on disk stays as it was.
void TAlphaRender::SaveTabBase(const QString &FileName, const TGeometry *District) {
  TStringList text;
  // Base folder for the paths in FILE columns. For a file in the root, absolutePath() already ends
  // with a slash, hence the test before one is added.
  QString folder = QFileInfo(FileName).absolutePath();
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  ExportTabBase(text, folder, District);
  SaveStringsBuffered(text, FileName);
}

// Writes the header, the group list and then the layer blocks, with empty lines as the only
// section marks. Warnings of an earlier load or save are dropped, so afterwards FWarnings
// describes this export. With a null District all shapes are written in full.
void TAlphaRender::ExportTabBase(TStringList &Text, const QString &RelPath, const TGeometry *District) {
  FWarnings.Clear();
  Text.Add(QStringLiteral("Version=") + VersionText(FileVersion()));
  Text.Add(QStringLiteral("Type=") + ModelType);
  Text.Add(QStringLiteral("Projection=") + QString::number(Projection));
  Text.Add(QStringLiteral("OfsX=") + GlobalOfsX);
  Text.Add(QStringLiteral("OfsY=") + GlobalOfsY);
  Text.Add(QStringLiteral("Edit=") + FloatToFixed(LastEditMoment, 8));
  // Ends the header: the reader takes everything up to the first empty line as header values, and
  // what follows as groups.
  Text.Add(QString());
  const int groups = FGroupList.Count();
  // The hidden groups are the last FHiddenGroups entries of the list. With 5 groups of which 2 are
  // hidden, entries 3 and 4 get the "-" prefix.
  for (int i = 0; i < groups; ++i)
    Text.Add(i < groups - FHiddenGroups ? FGroupList[i] : QStringLiteral("-") + FGroupList[i]);
  // Each block also starts with an empty line of its own, so two stand in a row here; the reader
  // skips the extra ones.
  Text.Add(QString());

  const QStringList first = ModelLayerNames();
  for (const QString &name : first)
    if (VGLayer *layer = GetLayer(name))
      WriteLayerBlock(Text, layer, RelPath, District);
  // The remaining layers follow in render list order. The special kinds are tested first, and
  // whatever is not a VGLayer after that is left out.
  for (const TListRec &rec : FRenderList) {
    if (auto *kept = dynamic_cast<VGKeptBlock *>(rec.Layer)) {
      WriteKeptBlock(Text, *kept);
      continue;
    }
    if (auto *pic = dynamic_cast<VGLayerPic *>(rec.Layer)) {
      WritePictureBlock(Text, *pic);
      continue;
    }
    if (auto *tiles = dynamic_cast<VGTileLayer *>(rec.Layer)) {
      WriteTileBlock(Text, *tiles);
      continue;
    }
    if (dynamic_cast<VGLayerWMS *>(rec.Layer) || dynamic_cast<VGLayerWMTS *>(rec.Layer)) {
      WriteWebMapBlock(Text, *rec.Layer);
      continue;
    }
    auto *v = dynamic_cast<VGLayer *>(rec.Layer);
    // Layers from the fixed list were written above; a second block would repeat the same Addr key
    // and the same objects.
    if (!v || std::any_of(first.begin(), first.end(), [&](const QString &N) { return SameLayerName(N, v->Name); }))
      continue;
    WriteLayerBlock(Text, v, RelPath, District);
  }
}

// The reader makes a kept block from the lines of a layer it could not build, such as a picture
// whose file failed to open. Writing those lines back lets the layer survive a load and save.
void TAlphaRender::WriteKeptBlock(TStringList &Text, const VGKeptBlock &Layer) {
  Text.Add(QString());
  for (const QString &line : Layer.BlockLines())
    Text.Add(line);
}

void TAlphaRender::WritePictureBlock(TStringList &Text, VGLayerPic &Layer) {
  Text.Add(QString());
  Text.Add(QStringLiteral("Raster") + GroupSep + Layer.Name + QLatin1Char('=') + Layer.Caption + ItemSep +
           QStringLiteral("Type=") + Layer.ClassName());
  Layer.ExportSettings(Text);
}

void TAlphaRender::WriteTileBlock(TStringList &Text, VGTileLayer &Layer) {
  Text.Add(QString());
  // The block is opened again from the folder it names: a caption the user
  // retitled, or a name numbered as a second copy, would lose the layer.
  const QString folder = Layer.Folder().isEmpty() ? Layer.Caption : Layer.Folder();
  // No "=caption" part here: the reader takes all text between the first GroupSep and the first
  // ItemSep as the folder to open.
  Text.Add(QStringLiteral("Raster") + GroupSep + folder + ItemSep + QStringLiteral("Type=") + Layer.ClassName());
  Layer.ExportSettings(Text);
}

void TAlphaRender::WriteWebMapBlock(TStringList &Text, VGLayerBase &Layer) {
  Text.Add(QString());
  // The caption comes back as the layer's Name, and the Type item decides whether the reader
  // builds a WMS or a WMTS layer.
  Text.Add(QStringLiteral("Satellite") + GroupSep + Layer.Caption + ItemSep + QStringLiteral("Type=") +
           Layer.ClassName());
  Layer.ExportSettings(Text);
}

// Writes one head line, with the layer's items in the first TAB field and one further field per
// column, and then one line per object. The column texts are changed for the duration of the call,
// so every exit has to go through restore.
void TAlphaRender::WriteLayerBlock(TStringList &Text, VGLayer *Layer, const QString &RelPath,
                                   const TGeometry *District) {
  TMemTable *sem = Layer->Sem();
  // The empty-cell texts are cleared while the values are read, so that an
  // empty cell is written empty; they are given back on every path.
  std::vector<std::pair<int, QString>> ifEmpty;
  auto restore = [&] {
    for (const auto &[col, text] : ifEmpty)
      sem->SetIfEmpty(col, text);
    // Emptying the list makes a second call harmless.
    ifEmpty.clear();
  };
  try {
    Text.Add(QString());
    const QString className = Layer->ClassName() == QLatin1String("VGLayerMIF") ? QStringLiteral("VGLayer")
                                                                              : Layer->ClassName();
    QString line = Layer->Name + QLatin1Char('=') + Layer->Caption;
    // The handle is only a key within this file. The reader maps it to the newly created layer,
    // and through it resolves object references and tied ends.
    line += ItemSep + QStringLiteral("Addr=") + IntToHex16(qint64(Layer->Handle()));
    line += ItemSep + QStringLiteral("Type=") + className;
    line += ItemSep + QStringLiteral("Projection=") + QString::number(Layer->Projection);
    line += ItemSep + QStringLiteral("Edit=") + Layer->Editor;
    line += ItemSep + QStringLiteral("OnErase=") + Layer->OnErase;
    // The drawing routine's name is kept even when this program lacks it.
    if (!Layer->CustomDrawMethod.isEmpty())
      line += ItemSep + QStringLiteral("Draw=") + Layer->CustomDrawMethod;
    // A bare item without "=": the reader checks for its presence, not for a value.
    if (Layer->NoGeom)
      line += ItemSep + QStringLiteral("NoGeom");
    const int cols = sem->ColCnt(false);
    // Computed columns are described as well, although object lines hold no values for them. The
    // Method item lets the reader skip the same columns, which keeps the fields aligned.
    for (int c = 1; c <= cols; ++c) {
      line += QLatin1Char('\t') + sem->ColName(c) + QLatin1Char('=') + sem->ColCapt(c);
      line += ItemSep + QStringLiteral("Type=") + sem->GetType(c);
      if (!sem->PKTableName(c).isEmpty()) {
        line += ItemSep + QStringLiteral("PKTable=") + sem->PKTableName(c);
        line += ItemSep + QStringLiteral("PKField=") + sem->PKTableField(c);
      }
      if (sem->IsVirtGet(c))
        line += ItemSep + QStringLiteral("Method=") + sem->GetMethod(c);
      if (sem->IsVirtPut(c))
        line += ItemSep + QStringLiteral("Put=") + sem->PutMethod(c);
      if (!sem->GetGroup(c).isEmpty())
        line += ItemSep + QStringLiteral("Group=") + sem->GetGroup(c);
      const QString empty = sem->GetIfEmpty(c);
      if (!empty.isEmpty()) {
        line += ItemSep + QStringLiteral("IfEmpty=") + empty;
        // Remembered before it is cleared, so that the text is given back even if clearing throws.
        ifEmpty.emplace_back(c, empty);
        sem->SetIfEmpty(c, QString());
      }
      line += ItemSep + QStringLiteral("Width=") + QString::number(sem->GetWidth(c));
    }
    Text.Add(line);
    WriteLayerObjects(Text, Layer, RelPath, District);
    restore();
  } catch (const std::exception &e) {
    restore();
    // A truncated layer must not reach the file: the save fails.
    throw ERvError(QStringLiteral("Ошибка экспорта слоя \"%1\" (%2)").arg(Layer->Caption, FailureText(e)));
  }
}

// An object line is the id, one field per stored column and, in a layer with shapes, the geometry.
// Empty cells keep their TAB, because fields are matched by position: id 7 with cells "A" and ""
// gives 7, TAB, A, TAB, then TAB and the shape.
void TAlphaRender::WriteLayerObjects(TStringList &Text, VGLayer *Layer, const QString &RelPath,
                                     const TGeometry *District) {
  TMemTable *sem = Layer->Sem();
  struct TCol {
    int Col;
    bool File;
  };
  std::vector<TCol> stored;
  for (int c = 1; c <= sem->ColCnt(false); ++c)
    if (!sem->IsVirtGet(c))
      stored.push_back({c, sem->GetType(c) == QLatin1String("FILE")});
  const bool withGeom = Layer->HaveGeom();
  static const QStringList districtLayers = [] {
    QStringList l;
    for (const char *n : {"Pipe", "Junction", "Reservoir", "Tank"})
      l.append(QStringLiteral("Model") + GroupSep + QLatin1String(n));
    return l;
  }();
  // Only these four network layers are reduced to the district; objects of other layers keep their
  // full shapes.
  const bool byDistrict = District && districtLayers.contains(Layer->Name);
  const QString tabWarning = QStringLiteral("Символ табуляции в значении заменен пробелом. Слой \"%1\"").arg(Layer->Caption);
  // One line is built in one buffer that keeps its room from object to
  // object; cells are read in place, copied only when they must change.
  QString line, held, changed;
  for (int p = 0; p < sem->Count(); ++p) {
    const qint64 id = sem->GetKey(p);
    line.resize(0);
    line += QString::number(id);
    for (const TCol &c : stored) {
      QStringView value = sem->CellView(c.Col, p, id, held);
      // Paths are stored relative to the project folder, and the reader makes them absolute again
      // from wherever the project then lies.
      if (c.File) {
        changed = RelativePath(RelPath, value.toString());
        value = changed;
      } else if (TextLines::HasBreak(value)) {
        // A raw line break would cut the object line in two, so it is stored in escaped form.
        changed = EscapeLineBreaks(value.toString());
        value = changed;
      }
      if (!FitsAnsi(value))
        FWarnings.Add(QStringLiteral("Символы вне кодировки Windows-1251 записаны знаком \"?\". Слой \"%1\", поле \"%2\"")
                          .arg(Layer->Caption, sem->ColName(c.Col)),
                      EncodeObj(Layer, id));
      line += QLatin1Char('\t');
      if (value.contains(QLatin1Char('\t'))) {
        // The format has no escape for a TAB: it would split the line.
        const qsizetype at = line.size();
        line += value;
        // Only the part from "at" onward is changed; the TABs already in the line are field
        // separators.
        std::replace(line.begin() + at, line.end(), QChar(QLatin1Char('\t')), QChar(QLatin1Char(' ')));
        FWarnings.Add(tabWarning, EncodeObj(Layer, id));
      } else {
        line += value;
      }
    }
    if (withGeom) {
      line += QLatin1Char('\t');
      if (byDistrict)
        line += DistrictGeometry(Layer, id, *District);
      else
        Layer->AppendGeom(id, line);
    }
    // Makes a real copy of the characters. A plain QString copy would share the buffer, and the
    // next object would then have to detach from it and lose the reserved room.
    Text.Add(QString(line.constData(), line.size()));
  }
}

// Objects outside the district are not dropped, since ids and ties elsewhere may refer to them;
// only their shapes are replaced by short ones.
QString TAlphaRender::DistrictGeometry(VGLayer *Layer, qint64 ID, const TGeometry &District) {
  const std::unique_ptr<TGeometry> g = Layer->GetGeom(ID, true);
  if (!g || District.IsGeomTouched(g.get()))
    return Layer->ExportGeom(ID);
  if (g->PointCnt() == 1) {
    // A node outside keeps its place when a line tied to it reaches into the district.
    TIntList slaves;
    // Collects the objects tied to this node; one of them touching the district is enough to keep
    // the real position.
    Layer->GetSlaveList(ID, &slaves, nullptr);
    for (int i = 0; i < slaves.Count(); ++i) {
      auto *slaveLayer = dynamic_cast<VGLayer *>(slaves.GetObj(i));
      const std::unique_ptr<TGeometry> s = slaveLayer ? slaveLayer->GetGeom(slaves.GetKey(i), true) : nullptr;
      if (s && District.IsGeomTouched(s.get()))
        return Layer->ExportGeom(ID);
    }
    return kPointHead + kNowhere;
  }
  // A line outside becomes a straight line between its end nodes, ties kept.
  VGLayer *fLayer = Layer->MasterFLayer(ID), *lLayer = Layer->MasterLLayer(ID);
  const qint64 fID = Layer->MasterFID(ID), lID = Layer->MasterLID(ID);
  QString text = kLineHead;
  // The end is taken from the node's current position, not from the line's own points; an untied
  // end has no node and is written as nowhere.
  text += fLayer ? PointHex(fLayer->FirstPoint(fID)) : kNowhere;
  text += lLayer ? PointHex(lLayer->FirstPoint(lID)) : kNowhere;
  if (fLayer || lLayer) {
    // Each end is a layer handle followed by an object id, first end before last. If only one end
    // is tied, the other is written as two zeros, which the reader takes as untied; with no ties
    // the whole part is omitted.
    text += LittleEndianHex(fLayer ? qint64(fLayer->Handle()) : qint64(0)) + LittleEndianHex(fLayer ? fID : qint64(0));
    text += LittleEndianHex(lLayer ? qint64(lLayer->Handle()) : qint64(0)) + LittleEndianHex(lLayer ? lID : qint64(0));
  }
  return text;
}
