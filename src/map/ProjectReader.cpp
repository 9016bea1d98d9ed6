// Map model: reading a project text file (header, groups, layer blocks) and
// the finishing steps (schema completion, link resolution).

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"
#include "map/KeptLayerBlock.h"

#include "geo/formats/pic/PictureLayer.h"
#include "geo/formats/sheets/SheetFolderLayer.h"
#include "geo/formats/wms/WmsLayer.h"
#include "geo/formats/wmts/TileServerLayer.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/MappedLines.h"
#include "core/AnsiDecode.h"
#include "core/TextCodec.h"
#include "core/TextLines.h"
#include "core/LineBreakEscapes.h"
#include "core/StringList.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/LayerKinds.h"
#include "geo/VectorLayer.h"

#include <cstring>
#include <utility>
#include <vector>
#include <exception>

using namespace MapModelPrivate;

namespace {

const QString kReadError = QStringLiteral("Ошибка загрузки слоя ");

// The value of an item of line 1, or Default when the item is absent.
QString ItemValue(const TStringList &Items, const QString &Name, const QString &Default) {
  const int i = Items.IndexOfName(Name);
  return i < 0 ? Default : Items.ValueFromIndex(i);
}

// A field of an object line as the cell text to store: items separated by
// U+001A become lines each followed by CR LF; a field of one item is stored as
// it stands (a U+001A at its very end adds no empty item). The field is
// decoded into Buffer, and the answer is Buffer itself unless items were
// joined.
QString CellText(const char *Data, qsizetype Len, QString &Buffer) {
  AnsiToString(Data, Len, Buffer);
  if (!Buffer.contains(ItemSep))
    return Buffer;
  const QString &v = Buffer;
  QStringList items = v.split(ItemSep);
  if (v.endsWith(ItemSep))
    items.removeLast();
  if (items.size() == 1)
    return items.first();
  QString joined;
  for (const QString &i : items)
    joined += i + QStringLiteral("\r\n");
  return joined;
}

const char *FieldEnd(const char *From, const char *End) {
  const void *tab = std::memchr(From, '\t', size_t(End - From));
  return tab ? static_cast<const char *>(tab) : End;
}

// What a field's bytes hold besides plain text. The separators and breaks
// are ASCII, so the Windows-1251 bytes tell as much as the decoded text.
struct TFieldMarks {
  bool Items = false;  // an item separator
  bool Breaks = false; // a CR or LF
};

TFieldMarks MarksOf(const char *From, const char *End) {
  TFieldMarks m;
  for (const char *p = From; p < End; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b > 0x1A)
      continue;
    m.Items = m.Items || b == 0x1A;
    m.Breaks = m.Breaks || b == '\r' || b == '\n';
  }
  return m;
}

// The id field of an object line: plain decimal digits are read in place;
// anything else is decoded and read (and refused) as the number reader does.
qint64 ObjectId(const char *From, const char *End) {
  const qsizetype len = End - From;
  if (len > 0 && len <= 18) {
    qint64 v = 0;
    const char *p = From;
    for (; p < End && *p >= '0' && *p <= '9'; ++p)
      v = v * 10 + (*p - '0');
    if (p == End)
      return v;
  }
  return StrToInt64(AnsiToString(From, len));
}

} // namespace

// ---------------------------------------------------------------------------
// Whole file

QString TAlphaRender::ImportTabBase(TAnsiList &Text, const QString &RelPath) {
  QString result;
  Clear();
  FWarnings.Clear();
  TIntList addrMap;
  Projection = 0;
  ModelType.clear();
  qint64 fileVersion = 0;
  std::exception_ptr failure;
  try {
    Text.ClearRange();
    const int count = Text.Count();
    int row = 0;
    while (row < count && Text.GetLength(row) > 0)
      ++row;
    const int headerEnd = row;
    if (headerEnd < count && headerEnd > 0) {
      Text.SetRange(0, headerEnd);
      const QByteArray version = Text.GetValue("Version");
      const QByteArray projection = Text.GetValue("Projection");
      const QByteArray ofsX = Text.GetValue("OfsX"), ofsY = Text.GetValue("OfsY");
      const QByteArray edit = Text.GetValue("Edit"), type = Text.GetValue("Type");
      Text.ClearRange();
      if (version.isEmpty()) {
        result = QStringLiteral("Устаревшая версия файла, больше не поддерживается.");
      } else {
        fileVersion = HexToInt64(QString::fromLatin1(version));
        if (!projection.isEmpty())
          Projection = StrToInt(AnsiToString(projection));
        if (qint64(FileVersion()) < fileVersion)
          FWarnings.Add(QStringLiteral("Открываемая модель создана в новой версии программы.\rВозможны ошибки в работе."));
        GlobalOfsX = AnsiToString(ofsX);
        GlobalOfsY = AnsiToString(ofsY);
        LastEditMoment = StrToFloatDefault(AnsiToString(edit), 0);
        ModelType = AnsiToString(type);
        if (ModelType == QLatin1String("Water") || ModelType == QLatin1String("Heat") ||
            ModelType == QLatin1String("Sewage")) {
          QStringList groups;
          for (row = headerEnd + 1; row < count && Text.GetLength(row) > 0; ++row)
            groups.append(AnsiToString(Text.GetLine(row)));
          LoadGroups(groups);
          while (row < count) {
            if (Text.GetLength(row) == 0) {
              ++row;
              continue;
            }
            const int start = row;
            while (row < count && Text.GetLength(row) > 0)
              ++row;
            Text.SetRange(start, row < count ? row : start); // the last block runs to the end
            result += ReadLayerBlock(Text, RelPath, addrMap);
            Text.ClearRange();
          }
        }
      }
    } else if (headerEnd == 0 && count > 0) {
      result = QStringLiteral("Устаревшая версия файла, больше не поддерживается.");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  Text.ClearRange();
  FinishTabBaseImport(RelPath, addrMap, fileVersion);
  if (failure)
    std::rethrow_exception(failure);
  return result;
}

void TAlphaRender::FinishTabBaseImport(const QString &RelPath, TIntList &AddrMap, qint64 FileVersion) {
  TranslatePendingRefs(AddrMap);
  // The completion writes some settings again on every load; the file counts
  // as unchanged, so it keeps the moment of its last edit too.
  const double editMoment = LastEditMoment;
  struct TKeepMoment {
    TAlphaRender *M;
    double Moment;
    ~TKeepMoment() { M->LastEditMoment = Moment; }
  } keep{this, editMoment};
  CompleteSchema(RelPath, AddrMap, FileVersion);
  FModified = false; // NeedAutoSave keeps its value
  if (FRole == TRole::Edited)
    History->Clear();
  AddrMap.Clear();
  ResolveModelLinks();
}

// ---------------------------------------------------------------------------
// One block

QString TAlphaRender::ReadLayerBlock(TAnsiList &Lines, const QString &RelPath, TIntList &AddrMap) {
  QString error = kReadError;
  const THistoryOff undoOff;
  const QString line0 = AnsiToString(Lines.GetLine(0));
  TStringList items;
  SplitFileField(line0, items, 1);
  const QString type = ItemValue(items, QStringLiteral("Type"), QStringLiteral("VGLayer"));
  if (LayerKinds().BlockOf(type) == TLayerBlock::Vector)
    return ReadVectorBlock(Lines, items, RelPath, AddrMap, error);
  try {
    QStringList lines;
    for (int r = 0; r < Lines.Count() && Lines.GetLength(r) > 0; ++r)
      lines.append(AnsiToString(Lines.GetLine(r)));
    std::unique_ptr<VGLayerBase> layer;
    if (type == QLatin1String("VGLayerPic"))
      layer = ReadPictureBlock(lines);
    else if (type == QLatin1String("VGTileLayer"))
      layer = ReadTileBlock(lines);
    else if (type == QLatin1String("VGLayerWMS") || type == QLatin1String("VGLayerWMTS"))
      layer = ReadWebMapBlock(type, lines);
    if (!layer)
      layer = std::make_unique<VGKeptBlock>(type, lines);
    if (Add(layer.get()))
      (void)layer.release();
    else
      WarnNoGroup(*layer);
  } catch (const std::exception &e) {
    return error + QStringLiteral(" (") + FailureText(e) + QLatin1Char(')');
  }
  return QString();
}

std::unique_ptr<VGLayerBase> TAlphaRender::ReadPictureBlock(const QStringList &Lines) {
  QString file;
  for (const QString &line : Lines)
    if (line.startsWith(QLatin1String("Filename="))) {
      file = line.mid(9);
      break;
    }
  auto pic = std::make_unique<VGLayerPic>();
  try {
    (void)pic->Open(file);
    TStringList settings;
    for (const QString &line : Lines)
      settings.Add(line);
    pic->ImportSettings(settings);
  } catch (const std::exception &e) {
    FWarnings.Add(FailureText(e));
    return nullptr;
  }
  return pic;
}

std::unique_ptr<VGLayerBase> TAlphaRender::ReadTileBlock(const QStringList &Lines) {
  const QString item = Lines.first().section(QLatin1Char('\t'), 0, 0).section(ItemSep, 0, 0);
  const QString folder = item.mid(item.indexOf(GroupSep) + 1);
  auto tiles = std::make_unique<VGTileLayer>();
  try {
    if (const QString error = tiles->Open(folder); !error.isEmpty()) {
      FWarnings.Add(error, folder);
      return nullptr;
    }
    TStringList settings;
    for (qsizetype i = 1; i < Lines.size(); ++i)
      settings.Add(Lines[i].section(QLatin1Char('\t'), 0, 0).section(ItemSep, 0, 0));
    tiles->ImportSettings(settings);
  } catch (const std::exception &e) {
    FWarnings.Add(FailureText(e), folder);
    return nullptr;
  }
  return tiles;
}

std::unique_ptr<VGLayerBase> TAlphaRender::ReadWebMapBlock(const QString &Type, const QStringList &Lines) {
  auto firstItem = [](const QString &Line) { return Line.section(QLatin1Char('\t'), 0, 0).section(ItemSep, 0, 0); };
  const QString item = firstItem(Lines.first());
  const QString bare = item.mid(item.indexOf(GroupSep) + 1);
  TStringList settings;
  if (Type == QLatin1String("VGLayerWMS")) {
    auto wms = std::make_unique<VGLayerWMS>();
    for (qsizetype i = 1; i < Lines.size(); ++i)
      settings.Add(firstItem(Lines[i]));
    wms->Name = bare;
    wms->ImportSettings(settings);
    return wms;
  }
  auto wmts = std::make_unique<VGLayerWMTS>();
  for (const QString &line : Lines)
    settings.Add(firstItem(line));
  wmts->Name = bare;
  wmts->Caption = bare;
  wmts->OfsX = StrToFloatDefault(GlobalOfsX, 0);
  wmts->OfsY = StrToFloatDefault(GlobalOfsY, 0);
  wmts->ImportSettings(settings);
  // A name that still holds a group shows only its last part.
  wmts->Caption = bare.mid(bare.indexOf(GroupSep) + 1);
  return wmts;
}

QString TAlphaRender::ReadVectorBlock(TAnsiList &Lines, const TStringList &Items, const QString &RelPath,
                                      TIntList &AddrMap, QString &Error) {
  const QString line0 = AnsiToString(Lines.GetLine(0));
  std::unique_ptr<VGLayer> layer;
  qint64 key = 0;
  int linkErrors = 0;
  try {
    const int projection = StrToInt(ItemValue(Items, QStringLiteral("Projection"), QStringLiteral("-1")));
    layer = LayerKinds().CreateForBlock(ItemValue(Items, QStringLiteral("Type"), QString()), Items[0]);
    // Recording is switched on once the layer is filled: reading records nothing.
    layer->Visible = false;
    layer->Projection = projection == -1 ? Projection : projection;
    Error += layer->Caption;
    const QString where = QStringLiteral("слой \"%1\"").arg(layer->Caption);
    auto checkName = [&](const QString &Name, bool Known) {
      if (!Name.isEmpty() && !Known)
        FWarnings.Add(QStringLiteral("Неизвестное имя метода \"%1\"").arg(Name), where);
    };
    layer->Editor = ItemValue(Items, QStringLiteral("Edit"), QString());
    layer->NoGeom = Items.IndexOf(QStringLiteral("NoGeom")) >= 0;
    if (Items.IndexOfName(QStringLiteral("Draw")) >= 0) {
      layer->CustomDrawMethod = ItemValue(Items, QStringLiteral("Draw"), QString());
      layer->CustomDraw = DrawMethods().Find(layer->CustomDrawMethod);
      checkName(layer->CustomDrawMethod, bool(layer->CustomDraw));
    }
    layer->FastMode();
    TMemTable *sem = layer->Sem();
    sem->SetNextIDPtr(&FNextID);
    const QString addr = ItemValue(Items, QStringLiteral("Addr"), QStringLiteral("0"));
    // A key of 0 (or none) means that nothing in the file can point to the layer.
    if (addr != QLatin1String("0"))
      key = HexToInt64(addr);
    if (key != 0)
      AddrMap.AddObj(key, layer.get());

    // Columns: one field of line 1 each, its items joined as lines.
    std::vector<TStringList> columns;
    const qsizetype firstTab = line0.indexOf(QLatin1Char('\t'));
    for (int pos = firstTab < 0 ? 0 : int(firstTab) + 2; pos > 0;) {
      TStringList def;
      pos = SplitFileField(line0, def, pos);
      if (pos == 0)
        break;
      const int col = sem->AddCol(def.Text());
      if (col > 0) {
        checkName(sem->GetMethod(col), TMemTable::Getters().Contains(sem->GetMethod(col)));
        checkName(sem->PutMethod(col), TMemTable::Putters().Contains(sem->PutMethod(col)));
      }
      columns.push_back(std::move(def));
    }
    ReadObjects(Lines, *layer, AddrMap, Error, linkErrors);

    // Object references may name objects of blocks further down the file:
    // they are translated once the whole file is read (TranslatePendingRefs).
    TPendingRefs refs{layer->Handle(), {}};
    for (const TStringList &def : columns) {
      const int col = sem->ColID(NamePart(def.Count() ? def[0] : QString()));
      if (col > 0 && ItemValue(def, QStringLiteral("Type"), QString()).toUpper() == QLatin1String("OBJ") &&
          !sem->IsVirtGet(col))
        refs.Cols.push_back(col);
    }
    // Until then the stored keys are the file's, which no live layer answers.
    sem->Translated = refs.Cols.empty();
    for (int n = 1; n <= int(columns.size()) && n <= sem->ColCnt(false); ++n) {
      const TStringList &def = columns[size_t(n - 1)];
      if (ItemValue(def, QStringLiteral("Type"), QString()).toUpper() == QLatin1String("FILE"))
        for (int i = 0; i < sem->Count(); ++i) {
          const qint64 id = sem->GetKey(i);
          sem->Put(n, id, AbsolutePath(RelPath, sem->Get(n, id, -1)), 0);
        }
      const QString pkTable = ItemValue(def, QStringLiteral("PKTable"), QString());
      if (!pkTable.isEmpty()) {
        QString pkField = ItemValue(def, QStringLiteral("PKField"), QString());
        if (pkField.isEmpty())
          pkField = QStringLiteral("Name");
        const QString answer = sem->SetPK(n, pkTable, pkField);
        if (!answer.isEmpty())
          FWarnings.Add(QStringLiteral("Слой %1, ошибка  установки мастер-таблицы для поля %2\r\n%3")
                            .arg(layer->Caption, sem->ColName(n), answer));
      }
    }
    layer->OnErase = ItemValue(Items, QStringLiteral("OnErase"), QString());
    checkName(layer->OnErase, EraseMethods().Contains(layer->OnErase));

    const QString name = layer->Name;
    const QString overlay = QStringLiteral("Overlay") + GroupSep;
    const bool noUndo = name == overlay + QStringLiteral("New object") || name == overlay + QStringLiteral("Selection") ||
                        name == overlay + QStringLiteral("Current object");
    layer->SetCanUndo(!noUndo);
    sem->SetCanUndo(!noUndo);
    if (name == overlay + QStringLiteral("Current object"))
      layer->Animation = QStringLiteral("Blink");
    if (!Add(layer.get())) {
      // A layer of no known group is left out; the rest of the file loads.
      WarnNoGroup(*layer);
      ForgetKey(AddrMap, key, layer.get());
      return QString();
    }
    if (!refs.Cols.empty())
      FPendingRefs.push_back(std::move(refs));
    (void)layer.release();
  } catch (const std::exception &e) {
    if (layer)
      ForgetKey(AddrMap, key, layer.get());
    return Error + QStringLiteral(" (") + FailureText(e) + QLatin1Char(')');
  }
  return linkErrors == 0 ? QString() : Error;
}

void TAlphaRender::ForgetKey(TIntList &AddrMap, qint64 Key, const VGLayer *Layer) {
  if (Key == 0)
    return;
  for (int i = AddrMap.Count() - 1; i >= 0; --i)
    if (AddrMap.GetKey(i) == Key && AddrMap.GetObj(i) == static_cast<const TObject *>(Layer))
      AddrMap.Del(i);
}

void TAlphaRender::WarnNoGroup(const VGLayerBase &Layer) {
  FWarnings.Add(QStringLiteral("Слой не загружен: в модели нет ни его группы, ни группы \"Background\""),
                QString(Layer.Name).replace(GroupSep, QLatin1Char('#')));
}

void TAlphaRender::ReadObjects(TAnsiList &Lines, VGLayer &Layer, TIntList &AddrMap, QString &Error,
                               int &LinkErrors) {
  TMemTable *sem = Layer.Sem();
  std::vector<int> stored; // columns with values in the object lines
  for (int c = 1; c <= sem->ColCnt(false); ++c)
    if (!sem->IsVirtGet(c))
      stored.push_back(c);
  std::vector<qint64> withoutGeom;
  const int rows = Lines.Count();
  // Every field is decoded into these, used again from field to field: the
  // string for fields of several items, the characters for all others.
  QString cell;
  std::vector<char16_t> chars;
  for (int r = 1; r < rows; ++r) {
    // Read in place: the list keeps the file mapped while the model reads it.
    const QByteArrayView line = Lines.LineView(r);
    if (line.isEmpty())
      break;
    const char *const end = line.data() + line.size();
    // Most lines hold neither item separators nor CRs: then no field of
    // theirs need be looked through for them.
    const bool plainLine = !std::memchr(line.data(), 0x1A, size_t(line.size())) &&
                           !std::memchr(line.data(), '\r', size_t(line.size()));
    const char *field = line.data();
    const char *fieldEnd = FieldEnd(field, end);
    const qint64 id = ObjectId(field, fieldEnd);
    const int pos = sem->OldAdd(id);
    // The start of the next field, null when the line has none left.
    const char *next = fieldEnd < end ? fieldEnd + 1 : nullptr;
    for (int c : stored) {
      if (!next)
        break;
      fieldEnd = FieldEnd(next, end);
      if (fieldEnd > next) {
        // A fresh row's cell goes the short way where nothing but the text
        // and the column's range follow from it.
        const TFieldMarks marks = plainLine ? TFieldMarks{} : MarksOf(next, fieldEnd);
        if (marks.Items) {
          const QString text = CellText(next, fieldEnd - next, cell);
          if (!sem->PutNewAt(c, id, pos, text))
            sem->PutView(c, id, text, 0);
        } else {
          const qsizetype len = fieldEnd - next;
          if (chars.size() < size_t(len))
            chars.resize(size_t(len));
          AnsiToChars(next, len, chars.data());
          const QStringView text(chars.data(), len);
          if (!sem->PutNewAt(c, id, pos, text, !marks.Breaks))
            sem->PutView(c, id, text, 0);
        }
      }
      next = fieldEnd < end ? fieldEnd + 1 : nullptr;
    }
    if (!next || next >= end) {
      withoutGeom.push_back(id);
      continue;
    }
    TGeometry geom(0, nullptr, 0);
    quint64 fLayer = 0, lLayer = 0;
    qint64 fID = 0, lID = 0;
    QString damage;
    try {
      geom.ImportFromStr(QByteArray::fromRawData(next, end - next), &fLayer, &fID, &lLayer, &lID);
    } catch (const ERvError &e) {
      damage = QStringLiteral(": ") + e.Message();
    }
    // The writer writes no text for a shape without points: a text that gives
    // none is damaged, and the object goes on with an empty shape.
    if (geom.PointCnt() == 0)
      FWarnings.Add(QStringLiteral("Не прочитана геометрия объекта. Слой \"%1\"").arg(Layer.Caption),
                    QStringLiteral("объект %1").arg(id) + damage);
    if (fLayer == 0 && lLayer == 0) {
      Layer.TakeGeom(id, std::move(geom));
      continue;
    }
    if (!TieObject(Layer, id, geom, AddrMap, fLayer, fID, lLayer, lID)) {
      Error += QStringLiteral(". Сбой установки связи объекта ") + QString::number(id) + QStringLiteral("\r\n");
      ++LinkErrors;
    }
  }
  // In a layer with shapes every object has one, if only an empty one.
  if (Layer.HaveGeom() && !withoutGeom.empty()) {
    const int shapeType = Layer.DefaultShapeType;
    const TGeometry empty(0, nullptr, 0);
    for (qint64 id : withoutGeom)
      Layer.SetGeom(id, empty);
    Layer.DefaultShapeType = shapeType;
  }
}

bool TAlphaRender::TieObject(VGLayer &Layer, qint64 ID, TGeometry &Geom, const TIntList &AddrMap,
                             quint64 FLayer, qint64 FID, quint64 LLayer, qint64 LID) {
  // Each tied end: the layer of its node in this load and the node's place.
  struct TEnd {
    bool Start;
    quint64 Key;
    qint64 ID;
    VGLayer *Master = nullptr;
    TFPoint At;
  } ends[2] = {{true, FLayer, FID, nullptr, {}}, {false, LLayer, LID, nullptr, {}}};
  bool ok = Geom.PointCnt() > 0;
  for (TEnd &e : ends) {
    if (e.Key == 0 || !ok)
      continue;
    const int i = AddrMap.IndexOf(qint64(e.Key));
    e.Master = i < 0 ? nullptr : dynamic_cast<VGLayer *>(AddrMap.GetObj(i));
    ok = e.Master && e.Master->Sem()->IndexOf(e.ID) >= 0;
    if (ok) {
      try {
        e.At = e.Master->FirstPoint(e.ID);
      } catch (const std::exception &) {
        ok = false;
      }
    }
  }
  if (!ok) {
    Layer.TakeGeom(ID, std::move(Geom)); // the shape as read, untied
    return false;
  }
  for (const TEnd &e : ends)
    if (e.Master)
      Geom.SetPoint(e.Start ? 0 : Geom.PointCnt() - 1, e.At);
  Layer.TakeGeom(ID, std::move(Geom)); // the stored shape measures its own extent
  try {
    for (const TEnd &e : ends)
      if (e.Master)
        Layer.SetMaster(ID, e.Start, e.Master, e.ID);
  } catch (const std::exception &) {
    if (Layer.MasterFLayer(ID))
      Layer.RemoveMaster(ID, true);
    if (Layer.MasterLLayer(ID))
      Layer.RemoveMaster(ID, false);
    return false;
  }
  return true;
}

void TAlphaRender::TranslatePendingRefs(const TIntList &AddrMap) {
  std::vector<TPendingRefs> pending;
  pending.swap(FPendingRefs);
  const THistoryOff undoOff;
  for (const TPendingRefs &p : pending) {
    VGLayer *layer = LayerByKey(qint64(p.Layer));
    if (!layer)
      continue; // gone since its block was read
    TMemTable *sem = layer->Sem();
    // Putting the translated keys back is part of reading, not an edit.
    TMemTable::TChangeEvent onChange = std::exchange(sem->OnChange, nullptr);
    try {
      for (int col : p.Cols)
        TranslateObjectRefs(layer, col, AddrMap);
    } catch (...) {
      sem->OnChange = std::move(onChange);
      throw;
    }
    sem->OnChange = std::move(onChange);
    sem->Translated = true;
  }
}

void TAlphaRender::TranslateObjectRefs(VGLayer *Layer, int Col, const TIntList &AddrMap) {
  TMemTable *sem = Layer->Sem();
  const QString bad = QStringLiteral("Некорректная ссылка. Слой \"%1\"").arg(Layer->Caption);
  const QString emptied = QStringLiteral("Ссылка на отсутствующий объект удалена. Слой \"%1\"").arg(Layer->Caption);
  for (int p = 0; p < sem->Count(); ++p) {
    const qint64 id = sem->GetKey(p);
    const QString cell = sem->Get(Col, id, -1);
    if (cell.isEmpty())
      continue;
    const QString text = UnescapeLineBreaks(cell);
    QStringList lines;
    for (QStringView l : TextLines::Split(text))
      lines.append(l.toString());
    bool changed = false;
    for (QString &line : lines) {
      // A line of another length is no reference at all (the rules editor
      // writes "0" for an action whose link is not picked yet): it stays.
      if (line.size() != 32)
        continue;
      qint64 key = 0;
      const int i = TryHexToInt64(line.left(16), key) ? AddrMap.IndexOf(key) : -1;
      if (i < 0) {
        FWarnings.Add(bad, QStringLiteral("запись %1").arg(p));
        continue;
      }
      auto *target = dynamic_cast<VGLayer *>(AddrMap.GetObj(i));
      qint64 ref = 0;
      if (target && TryHexToInt64(line.mid(16), ref) && target->Sem()->IndexOf(ref) >= 0) {
        const QString now = IntToHex16(qint64(target->Handle())) + line.mid(16);
        changed = changed || now != line;
        line = now;
      } else {
        FWarnings.Add(emptied, QStringLiteral("запись %1").arg(p));
        line.clear();
        changed = true;
      }
    }
    if (!changed)
      continue;
    if (lines.size() == 1) {
      sem->Put(Col, id, lines.first(), 0);
    } else {
      QString joined;
      for (const QString &l : lines)
        joined += l + QStringLiteral("\r\n");
      sem->Put(Col, id, joined, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Links between the tables of the loaded model

void TAlphaRender::ResolveModelLinks() {
  const QString model = QStringLiteral("Model") + GroupSep;
  auto shown = [](QString Name) { return Name.replace(GroupSep, QLatin1Char('#')); };
  for (int r = 0; r < LayerCount(); ++r) {
    auto *v = dynamic_cast<VGLayer *>(FRenderList[size_t(r)].Layer);
    if (!v || !v->Name.startsWith(model))
      continue;
    TMemTable *sem = v->Sem();
    for (int j = 1; j <= sem->ColCnt(false); ++j) {
      const QString master = sem->PKTableName(j);
      if (!master.isEmpty()) {
        VGLayerBase *found = nullptr;
        if (!GetLayer(master, found))
          throw ERvError(QStringLiteral("Не найдена мастер-таблица ") + shown(master) +
                         QStringLiteral(" для подчиненной ") + shown(v->Name));
        auto *masterLayer = dynamic_cast<VGLayer *>(found);
        try {
          if (!masterLayer)
            throw ERvError(QStringLiteral("Слой не является таблицей"));
          sem->AddPK(j, masterLayer->Sem());
        } catch (const std::exception &e) {
          FWarnings.Add(QStringLiteral("Ошибка установки мастер-таблицы ") + shown(master) +
                            QStringLiteral(" для подчиненной ") + shown(v->Name),
                        FailureText(e));
        }
        continue;
      }
      if (sem->GetType(j) != QLatin1String("OBJ") || !sem->GetMethod(j).isEmpty())
        continue;
      std::vector<const VGLayer *> registered;
      for (int i = 0; i < sem->Count(); ++i) {
        VGLayer *target = nullptr;
        qint64 id = 0;
        if (!DecodeObj(sem->Get(j, sem->GetKey(i), -1), target, id) ||
            std::find(registered.begin(), registered.end(), target) != registered.end())
          continue;
        sem->AddRef(j, target->Sem());
        registered.push_back(target);
      }
    }
  }
}
