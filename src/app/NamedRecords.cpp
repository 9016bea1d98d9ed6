/*
 * The row commands turn a list row into a record id through RowID, ask the user where a question
 * is due, and then change the table or hand the record to one of the owner's events. A missing
 * record or a refused question ends the command before anything is changed. The layer is looked up
 * from its handle at each use, so no pointer to it is kept between calls.
 */
#include "app/NamedRecords.h"

#include "core/Errors.h"
#include "core/Object.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

VGLayer *TNamedRecords::Layer() const { return ObjectByHandleAs<VGLayer>(FLayer); }

void TNamedRecords::SetLayer(VGLayer *L) { FLayer = L ? L->Handle() : 0; }

int TNamedRecords::RowCount() const {
  VGLayer *l = Layer();
  const int rows = l ? l->Sem()->Count() : 0;
  // Three table rows list two records; one row or none lists nothing.
  return rows >= 2 ? rows - 1 : 0;
}

qint64 TNamedRecords::RowID(int Row) const {
  if (Row < 0 || Row >= RowCount())
    return -1;
  // Layer() cannot be null here, since RowCount is 0 without a layer. Callers rely on this: an id
  // of 0 or more means the layer exists.
  return Layer()->Sem()->GetKey(Row + 1);
}

int TNamedRecords::NameCol() const {
  VGLayer *l = Layer();
  return l ? l->Sem()->ColID(QStringLiteral("NAME")) : 0;
}

QString TNamedRecords::RowName(int Row) const {
  const qint64 id = RowID(Row);
  const int col = NameCol();
  return id >= 0 && col > 0 ? Layer()->Sem()->Get(col, id, -1) : QString();
}

qint64 TNamedRecords::Add() {
  VGLayer *l = Layer();
  if (!l || !SaveState)
    return -1;
  QString name;
  if (!Prompt().AskText(QStringLiteral("Добавление записи"), QStringLiteral("Название"), name))
    return -1;
  // Checked before the row is added, so that a failure leaves no nameless record behind.
  const int col = NameCol();
  if (col <= 0)
    throw ERvError(QStringLiteral("Нет колонки NAME в слое ") + l->Caption);
  TMemTable *sem = l->Sem();
  const qint64 id = sem->Add(sem->NextID());
  // The name is stored before SaveState, so the event finds the record already named.
  sem->Put(col, id, name, 0);
  SaveState(l, id);
  return id;
}

bool TNamedRecords::Remove(int Row) {
  const qint64 id = RowID(Row);
  if (id < 0 || Prompt().Ask(QStringLiteral("Удалить текущую запись?"), TButtons::YesNo) != TAnswer::Yes)
    return false;
  VGLayer *l = Layer();
  // DelState runs while the row still stands, so the owner can read the record it is to forget.
  if (DelState)
    DelState(l, id);
  l->Sem()->DelRow(id, -1, -1, true);
  return true;
}

bool TNamedRecords::Replace(int Row) {
  const qint64 id = RowID(Row);
  if (id < 0 || !SaveState ||
      Prompt().Ask(QStringLiteral("Заменить текущую запись?"), TButtons::YesNo) != TAnswer::Yes)
    return false;
  SaveState(Layer(), id);
  return true;
}

bool TNamedRecords::Restore(int Row) {
  const qint64 id = RowID(Row);
  if (id < 0 || !RestState)
    return false;
  RestState(Layer(), id);
  return true;
}

bool TNamedRecords::Rename(int Row) {
  const qint64 id = RowID(Row);
  const int col = NameCol();
  if (id < 0 || col <= 0)
    return false;
  VGLayer *l = Layer();
  QString name = l->Sem()->Get(col, id, -1);
  if (!Prompt().AskText(QStringLiteral("Окно ввода"), QStringLiteral("Название"), name))
    return false;
  // Opened only once the new name is accepted, so a cancelled dialog never reaches the undo list.
  TUndoTransaction t(QStringLiteral("Переименование в списке ") + l->Caption);
  l->Sem()->Put(col, id, name, 0);
  return true;
}
