/*
 * Keeps selections of model objects as text: an object's string holds one character per scheme, at
 * the position of the scheme's row in the list layer. The three commands turn the row ID into that
 * position, stop if there is none, then open an undo transaction and read or rewrite the character
 * across the model layers. Row order is thus shared state: moving or removing a list row without
 * changing the strings would attach schemes to the wrong characters.
 */
#include "tools/SelectionSchemes.h"

#include "core/ProjectSeparators.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <functional>

namespace {

// Save, apply and delete share this list; a layer left out of a delete would keep the old
// character, and its later schemes would read one place off.
const char *const SchemeLayers[] = {"Junction", "Reservoir", "Tank",   "Pipe",  "Pump",     "Valve",     "Label",
                                    "District", "Device",    "Calibr", "Shunt", "HChanger", "Thermostat"};

// The scheme's character in "Selected", counted from 0: the row's position
// (the first row "-" owns character 0); -1 when the row is not listed.
int SchemeIndex(VGLayer *List, qint64 ID) { return List ? List->Sem()->IndexOf(ID) : -1; }

VGLayer *SelList(TAlphaRender &Render) {
  return Render.GetLayer(QStringLiteral("Settings") + GroupSep + QStringLiteral("SelList"));
}

// Calls Fn for every object of the thirteen layers that have the column.
void ForEachObject(TAlphaRender &Render, const std::function<void(VGLayer *L, int Col, qint64 ID)> &Fn) {
  for (const char *name : SchemeLayers) {
    VGLayer *l = Render.GetLayer(QStringLiteral("Model") + GroupSep + QLatin1String(name));
    const int col = l ? l->Sem()->ColID(QStringLiteral("Selected")) : 0;
    if (col <= 0)
      continue;
    for (int i = 0; i < l->Sem()->Count(); ++i)
      Fn(l, col, l->Sem()->GetKey(i));
  }
}

// Makes index Length - 1 valid for the callers and leaves longer text alone: "X" padded to 3 gives
// "X00".
QString Padded(QString Text, int Length) {
  if (Text.size() < Length)
    Text += QString(Length - Text.size(), QLatin1Char('0'));
  return Text;
}

} // namespace

void SaveSelectionScheme(TAlphaRender &Render, VGLayer *, qint64 ID) {
  const int p = SchemeIndex(SelList(Render), ID);
  if (p < 0)
    return;
  TUndoTransaction t(QStringLiteral("Сохранение выделения"));
  ForEachObject(Render, [p](VGLayer *L, int Col, qint64 Obj) {
    QString text = Padded(L->Sem()->Get(Col, Obj, -1), p + 1);
    text[p] = L->Sem()->IsMask(Obj, TTag::kMaskSelected) ? QLatin1Char('X') : QLatin1Char('0');
    L->Sem()->Put(Col, Obj, text, 0);
  });
}

void ApplySelectionScheme(TAlphaRender &Render, VGLayer *, qint64 ID) {
  const int p = SchemeIndex(SelList(Render), ID);
  if (p < 0)
    return;
  TUndoTransaction t(QStringLiteral("Применение выделения"));
  ForEachObject(Render, [p](VGLayer *L, int Col, qint64 Obj) {
    // Both branches are needed: objects outside the scheme lose a selection they had before.
    if (Padded(L->Sem()->Get(Col, Obj, -1), p + 1)[p] == QLatin1Char('0'))
      L->Sem()->RemMask(Obj, TTag::kMaskSelected);
    else
      L->Sem()->SetMask(Obj, TTag::kMaskSelected);
    L->NeedToRepaint = true;
  });
}

void DeleteSelectionScheme(TAlphaRender &Render, VGLayer *Layer, qint64 ID) {
  const int p = SchemeIndex(Layer, ID);
  if (p < 0)
    return;
  TUndoTransaction t(QStringLiteral("Удаление схемы выделения"));
  ForEachObject(Render, [p](VGLayer *L, int Col, qint64 Obj) {
    QString text = L->Sem()->Get(Col, Obj, -1);
    // A text this short has no character for the scheme and none after it to move.
    if (text.size() <= p)
      return;
    // Later characters move down one place: with p = 1, "X0X" becomes "XX".
    text.remove(p, 1);
    L->Sem()->Put(Col, Obj, text, 0);
  });
}
