// Pasting copied model objects, one layer group at a time.

#include "core/Errors.h"
#include "core/VORNIntList64.h"
#include "core/VORNMemTable.h"
#include "geo/VornGisLayer.h"
#include "map/AlphaRenderer.h"

namespace {

const QChar kItem(0x001A);

// The items of a TAB-separated field.
QStringList Items(const QString &Field) { return Field.split(kItem); }

bool ReadHex(const QString &S, qint64 &Value) {
  bool ok = false;
  Value = qint64(S.trimmed().toULongLong(&ok, 16));
  return ok;
}

qint64 HexOrFail(const QString &S) {
  qint64 v = 0;
  if (!ReadHex(S, v))
    throw ERvError(QStringLiteral("\"%1\" не является шестнадцатеричным числом").arg(S));
  return v;
}

// AddObjects' work; a failure leaves it as an exception.
QString PasteBlock(TAlphaRender &Model, const QStringList &List, TIntList &LayTranslation, TIntList &IDTranslation,
                   QStringList *Skipped) {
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
      LayTranslation.AddObj(HexOrFail(item.mid(5)), target);

  TMemTable *sem = target->Sem();
  std::vector<int> columns;
  for (int f = 1; f < head.size(); ++f)
    columns.push_back(std::max(0, sem->ColID(Items(head[f]).value(0).section(QLatin1Char('='), 0, 0))));

  for (int i = 1; i < List.size(); ++i) {
    const QStringList fields = List[i].split(QLatin1Char('\t'));
    const qint64 source = HexOrFail(fields.value(0));
    TGeometry g(0, nullptr, 0);
    quint64 fLayer = 0;
    quint64 lLayer = 0;
    qint64 fID = 0;
    qint64 lID = 0;
    const QString geom = Items(fields.value(int(columns.size()) + 1)).value(0);
    g.ImportFromStr(geom.toLatin1(), &fLayer, &fID, &lLayer, &lID);
    const qint64 id = sem->NextID();
    target->NewGeom(g, &id);
    IDTranslation.Add(source, id);
    target->AddMask(id, TTag::kMaskSelected);

    for (size_t k = 0; k < columns.size(); ++k) {
      const int col = columns[k];
      if (col <= 0)
        continue;
      QStringList lines = Items(fields.value(int(k) + 1));
      if (!sem->PKTableName(col).isEmpty()) {
        const QString error = Model.ResolvePastedLookups(lines, sem->PKTableName(col), sem->PKTableField(col));
        if (!error.isEmpty())
          return error;
      }
      QString text = lines.join(QStringLiteral("\r\n"));
      while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
      sem->Put(col, id, text, 0);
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
                                 QStringList *Skipped) {
  // A clipboard text is outside input: whatever it holds ends in a message.
  try {
    return PasteBlock(*this, List, LayTranslation, IDTranslation, Skipped);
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
