// Pasting copied model objects, one layer group at a time.

#include "core/Errors.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QHash>
#include <QVarLengthArray>

#include <cmath>

namespace {

const QChar kItem(0x001A);

// The items of a TAB-separated field.
QStringList Items(const QString &Field) { return Field.split(kItem); }

using TFields = QVarLengthArray<QStringView, 64>;

// The TAB-separated fields of a row, in place.
void SplitFields(QStringView Row, TFields &Fields) {
  Fields.clear();
  for (qsizetype from = 0;;) {
    const qsizetype tab = Row.indexOf(QLatin1Char('\t'), from);
    if (tab < 0) {
      Fields.append(Row.mid(from));
      return;
    }
    Fields.append(Row.mid(from, tab - from));
    from = tab + 1;
  }
}

// The field of a row at Index, empty past its end.
QStringView FieldAt(const TFields &Fields, qsizetype Index) {
  return Index < Fields.size() ? Fields[Index] : QStringView();
}

// The first item of a field.
QStringView FirstItem(QStringView Field) {
  const qsizetype end = Field.indexOf(kItem);
  return end < 0 ? Field : Field.left(end);
}

bool ReadHex(QStringView S, qint64 &Value) {
  bool ok = false;
  Value = qint64(S.trimmed().toULongLong(&ok, 16));
  return ok;
}

qint64 HexOrFail(QStringView S) {
  qint64 v = 0;
  if (!ReadHex(S, v))
    throw ERvError(QStringLiteral("\"%1\" не является шестнадцатеричным числом").arg(S.toString()));
  return v;
}

QStringView WithoutTrailingBreaks(QStringView Text) {
  while (Text.endsWith(QLatin1Char('\r')) || Text.endsWith(QLatin1Char('\n')))
    Text.chop(1);
  return Text;
}

// A pasted column: where it goes and, for a lookup column, the rows its
// values named so far (a paste repeats a handful of lookup values over all
// its objects; it only adds rows, so a value's first row stays its first).
struct TPastedColumn {
  int Col = 0;
  QString PKTable, PKField;
  QHash<QString, QString> Resolved;
};

// The lookup values of Lines replaced by the ids of the rows they name.
QString ResolveLookups(TAlphaRender &Model, TPastedColumn &C, QStringList &Lines) {
  for (QString &value : Lines) {
    if (value.isEmpty())
      continue;
    const auto known = C.Resolved.constFind(value);
    if (known != C.Resolved.cend()) {
      value = *known;
      continue;
    }
    QStringList one{value};
    const QString error = Model.ResolvePastedLookups(one, C.PKTable, C.PKField);
    if (!error.isEmpty())
      return error;
    C.Resolved.insert(value, one[0]);
    value = one[0];
  }
  return QString();
}

// Reads a pasted geometry text into G and its tie block, or answers what is
// wrong with it. The text comes from outside: a digit lost or added shifts
// every later byte, and the shifted bytes read as places far off or as NaN,
// so the text must be whole bytes and exactly what its own counts announce
// (the shape as the geometry writes it, then nothing or the tie block).
QString ReadPastedGeometry(QStringView Text, TGeometry &G, quint64 &FLayer, qint64 &FID, quint64 &LLayer, qint64 &LID) {
  if (Text.size() % 2 != 0)
    return QStringLiteral("нечётное число шестнадцатеричных цифр (%1)").arg(Text.size());
  for (const QChar c : Text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
      return QStringLiteral("знак \"%1\" не шестнадцатеричная цифра").arg(c);
  try {
    G.ImportFromStr(Text.toLatin1(), &FLayer, &FID, &LLayer, &LID);
  } catch (const std::exception &e) {
    return FailureText(e);
  }
  constexpr qsizetype kTieDigits = 64; // two (layer, id) pairs of 8-byte numbers
  const QByteArray written = G.ExportToStr();
  const QLatin1String shape(written);
  if (!Text.isEmpty() && G.PointCnt() == 0 && Text.size() != 16)
    return QStringLiteral("текст геометрии не прочитан");
  if (G.PointCnt() > 0 && (Text.left(shape.size()).compare(shape, Qt::CaseInsensitive) != 0 ||
                           (Text.size() != shape.size() && Text.size() != shape.size() + kTieDigits)))
    return QStringLiteral("длина текста геометрии не совпадает с числом её точек");
  for (int i = 0; i < G.PointCnt(); ++i) {
    const TFPoint p = G.GetPoint(i);
    if (!IsNoPlace(p) && !(std::abs(p.X) <= TAlphaRender::kMaxCoordinate && std::abs(p.Y) <= TAlphaRender::kMaxCoordinate))
      return QStringLiteral("точка %1 (%2; %3) за пределами карты").arg(i + 1).arg(p.X).arg(p.Y);
  }
  return QString();
}

// AddObjects' work; a failure leaves it as an exception.
QString PasteBlock(TAlphaRender &Model, const QStringList &List, TIntList &LayTranslation, TIntList &IDTranslation,
                   QStringList *Skipped, int FirstLine) {
  if (List.isEmpty())
    return QString();
  const QStringList head = List[0].split(QLatin1Char('\t'));
  const QStringList first = Items(head.value(0));
  const QString layerName = first.value(0);
  VGLayer *target = Model.GetLayer(layerName);
  // Only the model's own layers take pasted objects: a clipboard text may
  // name any layer, settings and service layers included.
  if (!target || !target->Name.startsWith(QStringLiteral("Model") + QChar(0x0008), Qt::CaseInsensitive)) {
    if (Skipped)
      Skipped->append(layerName);
    return QString();
  }
  for (const QString &item : first.mid(1))
    if (item.startsWith(QLatin1String("Addr="), Qt::CaseInsensitive))
      LayTranslation.AddObj(HexOrFail(QStringView(item).mid(5)), target);

  TMemTable *sem = target->Sem();
  std::vector<TPastedColumn> columns(size_t(std::max<qsizetype>(0, head.size() - 1)));
  for (int f = 1; f < head.size(); ++f) {
    TPastedColumn &c = columns[size_t(f - 1)];
    c.Col = std::max(0, sem->ColID(Items(head[f]).value(0).section(QLatin1Char('='), 0, 0)));
    if (c.Col > 0) {
      c.PKTable = sem->PKTableName(c.Col);
      c.PKField = sem->PKTableField(c.Col);
    }
  }

  const qsizetype geomField = qsizetype(columns.size()) + 1;
  TFields fields;
  for (int i = 1; i < List.size(); ++i) {
    SplitFields(List[i], fields);
    const qint64 source = HexOrFail(FieldAt(fields, 0));
    TGeometry g(0, nullptr, 0);
    quint64 fLayer = 0;
    quint64 lLayer = 0;
    qint64 fID = 0;
    qint64 lID = 0;
    if (const QString damage = ReadPastedGeometry(FirstItem(FieldAt(fields, geomField)), g, fLayer, fID, lLayer, lID);
        !damage.isEmpty())
      return QStringLiteral("Строка %1: объект не вставлен, его геометрия повреждена: %2").arg(FirstLine + i).arg(damage);
    const qint64 id = sem->NextID();
    target->NewGeom(g, &id);
    IDTranslation.Add(source, id);
    target->AddMask(id, TTag::kMaskSelected);

    for (size_t k = 0; k < columns.size(); ++k) {
      TPastedColumn &c = columns[k];
      if (c.Col <= 0)
        continue;
      const QStringView field = FieldAt(fields, qsizetype(k) + 1);
      // Items are the lines of a cell; a cell of one line, as most are, is
      // written as it stands.
      const bool single = field.indexOf(kItem) < 0;
      if (single && (c.PKTable.isEmpty() || field.isEmpty())) {
        sem->PutView(c.Col, id, WithoutTrailingBreaks(field), 0);
        continue;
      }
      QStringList lines = single ? QStringList{field.toString()} : Items(field.toString());
      if (!c.PKTable.isEmpty()) {
        const QString error = ResolveLookups(Model, c, lines);
        if (!error.isEmpty())
          return error;
      }
      const QString text = lines.join(QStringLiteral("\r\n"));
      sem->PutView(c.Col, id, WithoutTrailingBreaks(text), 0);
    }

    if (fLayer == 0 || lLayer == 0)
      continue; // ends tied only on one side are pasted untied
    const QString tieFailed = QStringLiteral(". Сбой установки связи объекта ") + QString::number(id);
    const int fl = LayTranslation.IndexOf(qint64(fLayer));
    const int ll = LayTranslation.IndexOf(qint64(lLayer));
    const int fi = IDTranslation.IndexOf(fID);
    const int li = IDTranslation.IndexOf(lID);
    if (fl < 0 || ll < 0 || fi < 0 || li < 0)
      return tieFailed;
    auto *fNode = dynamic_cast<VGLayer *>(LayTranslation.GetObj(fl));
    auto *lNode = dynamic_cast<VGLayer *>(LayTranslation.GetObj(ll));
    if (!fNode || !lNode)
      return tieFailed;
    try {
      target->SetMaster(id, true, fNode, IDTranslation.GetTag(fi));
      target->SetMaster(id, false, lNode, IDTranslation.GetTag(li));
    } catch (const std::exception &) {
      return tieFailed;
    }
  }
  return QString();
}

} // namespace

QString TAlphaRender::AddObjects(const QStringList &List, TIntList &LayTranslation, TIntList &IDTranslation,
                                 QStringList *Skipped, int FirstLine) {
  // A clipboard text is outside input: whatever it holds ends in a message.
  try {
    // The pasted objects are new: undoing the paste takes each away whole,
    // so their cells and ties need no undo entries of their own.
    const TFreshRowsScope fresh;
    return PasteBlock(*this, List, LayTranslation, IDTranslation, Skipped, FirstLine);
  } catch (const std::exception &e) {
    return FailureText(e);
  }
}

QString TAlphaRender::ResolvePastedLookups(QStringList &Values, const QString &PKTable, const QString &PKField) {
  VGLayer *master = GetLayer(PKTable);
  if (!master)
    return QStringLiteral("Слой не найден: ") + PKTable;
  TMemTable *sem = master->Sem();
  const int col = sem->ColID(PKField);
  if (col <= 0)
    return QStringLiteral("Не найдено поле ") + PKField + QStringLiteral(" в слое ") + master->Caption;
  for (QString &value : Values) {
    // An empty line names no row: the reference stays empty.
    if (value.isEmpty())
      continue;
    qint64 found = -1;
    for (int pos = 0; pos < sem->Count() && found < 0; ++pos)
      if (sem->Get(col, sem->GetKey(pos), -1).compare(value, Qt::CaseInsensitive) == 0)
        found = sem->GetKey(pos);
    if (found < 0)
      return QStringLiteral("В справочнике ") + master->Caption + QStringLiteral(" не найдено значение ") + value +
             QStringLiteral(" столбца ") + sem->ColCapt(col);
    value = QString::number(found);
  }
  return QString();
}
