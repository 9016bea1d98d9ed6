/*
 * Presents the clauses of one control rule as display text and view structs, and writes each edit
 * back to the same table row. The constructor looks up the layers, column ids and the rule's id
 * once; after that, readers go through Line and HasLine and most writers through Put. Clause
 * indexes are 0-based in the public methods, while table lines start at 1, so the step of one is
 * made where a cell is addressed. ShowRule is the reader that checks the columns, and it may
 * itself write, because it gives a rule without conditions its opening "IF". The window therefore
 * asks for it first and again after a write that changes the rows.
 */
#include "app/RuleEditor.h"

#include "core/Errors.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <vector>

namespace {

// Full and ShortName must agree on this character. A name without it passes through ShortName
// whole, since indexOf gives -1 and mid then starts at 0.
const QChar Sep(0x08); // group and name of a full layer name

QString Full(const char *Group, const char *Name) { return QLatin1String(Group) + Sep + QLatin1String(Name); }

// The part of a full layer name behind the separator.
QString ShortName(const QString &FullName) { return FullName.mid(FullName.indexOf(Sep) + 1); }

// Case is ignored, so a stored "open" or "Open" counts as "OPEN".
bool Same(const QString &A, const char *B) { return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0; }

// The order must match TRCol, whose values index this array and FRCol. ThenVal and ElseVal must
// also stand directly after Then and Else, because the action code finds the value column as
// ActionCol(Page) + 1.
const char *const RuleCols[9] = {"Name", "LogOp", "Template", "If", "IfVal", "Then", "ThenVal", "Else", "ElseVal"};
// The order must match TTCol in the same way.
const char *const TemplCols[5] = {"Name", "AddName", "Property", "Rel", "Layer"};

} // namespace

QString RuleLayerName() { return Full("Model", "Rule"); }
QString RuleTemplateLayerName() { return Full("Settings", "RuleTemplate"); }
QString LinkStateLayerName() { return Full("Settings", "Status"); }

// The rule's id is taken here once, so an editor stays with its rule even if the layer's current
// object changes later.
TRuleEditor::TRuleEditor(TAlphaRender &Render) : FRender(Render) {
  FL = Render.GetLayer(RuleLayerName());
  FTempl = Render.GetLayer(RuleTemplateLayerName());
  FStatus = Render.GetLayer(LinkStateLayerName());
  if (!FL || !FTempl || !FStatus)
    RV_ASSERT_FAIL(QStringLiteral("Ошибка поиска слоев"));
  // An unknown column leaves 0 here without failing; CheckColumns reports it when the rule is
  // shown.
  for (int i = 0; i < 9; ++i)
    FRCol[i] = FL->Sem()->ColID(QLatin1String(RuleCols[i]));
  for (int i = 0; i < 5; ++i)
    FTCol[i] = FTempl->Sem()->ColID(QLatin1String(TemplCols[i]));
  // Kept apart from FRCol because CheckColumns does not demand it: Rows shows a rule as enabled
  // when the column is missing.
  FDisabledCol = FL->Sem()->ColID(QStringLiteral("Disabled"));
  FID = FL->CurrentID;
}

TMemTable &TRuleEditor::Sem() const { return *FL->Sem(); }
TMemTable &TRuleEditor::TemplSem() const { return *FTempl->Sem(); }

void TRuleEditor::CheckColumns() const {
  for (int c : FRCol)
    if (c == 0)
      RV_ASSERT_FAIL(QStringLiteral("Ошибка поиска столбцов"));
  for (int c : FTCol)
    if (c == 0)
      RV_ASSERT_FAIL(QStringLiteral("Ошибка поиска столбцов"));
}

QString TRuleEditor::Line(int Col, int R) const { return Sem().GetSub(FRCol[Col], FID, R + 1); }

// Tells a line that exists but is empty from one that is not there, which Line alone cannot do.
bool TRuleEditor::HasLine(int Col, int R) const { return R >= 0 && R < Sem().SubCnt(FRCol[Col], FID); }

// Line is the table's own number here, 1 for the first clause, unlike the 0-based R of the
// readers; 0 is used for a column with a single value, such as Name. A refused write becomes an
// assertion failure with the table's first message, or the fixed text when it left none.
void TRuleEditor::Put(int Col, const QString &Val, int Line) {
  if (!Sem().Put(FRCol[Col], FID, Val, Line))
    RV_ASSERT_FAIL(Sem().LastErr.value(0, QStringLiteral("Значение не записано")));
}

// The cell holds the template's key in decimal, not its position. With template keys 10, 12 and
// 15, a cell "12" gives position 1. An empty or non-numeric cell gives -1.
int TRuleEditor::TemplatePos(int R) const {
  const QString line = Line(cTemplate, R).trimmed();
  if (line.isEmpty())
    return -1;
  bool ok = false;
  const qint64 id = line.toLongLong(&ok);
  return ok ? TemplSem().IndexOf(id) : -1;
}

// A negative position yields an empty text, so callers can pass the result of TemplatePos on
// without testing it.
QString TRuleEditor::TemplField(int Pos, int Col) const {
  return Pos < 0 ? QString() : TemplSem().Get(FTCol[Col], TemplSem().GetKey(Pos), -1);
}

// Looks for the row whose Name equals Value and answers its text in the column called LayerName. A
// value matching no row, such as a number, comes back unchanged. A matched state without a text
// column also comes back unchanged, unless LayerName is empty, when the answer is empty.
QString TRuleEditor::StateText(const QString &Value, const QString &LayerName) const {
  TMemTable &s = *FStatus->Sem();
  const int nameCol = s.ColID(QStringLiteral("Name"));
  const int textCol = s.ColID(LayerName);
  if (nameCol == 0 || Value.isEmpty())
    return Value;
  for (int i = 0; i < s.Count(); ++i) {
    const qint64 key = s.GetKey(i);
    if (s.Get(nameCol, key, -1).compare(Value, Qt::CaseInsensitive) == 0)
      return textCol > 0 ? s.Get(textCol, key, -1) : (LayerName.isEmpty() ? QString() : Value);
  }
  return Value;
}

// LogOp decides how many conditions there are, so each condition needs a line in it, even an empty
// one; the other condition columns may have fewer.
int TRuleEditor::Count(TRulePage Page) {
  return RV_GUARD(const int col = Page == TRulePage::Cond ? cLogOp : ActionCol(Page);
                  return Sem().SubCnt(FRCol[col], FID););
}

// Every page but Then answers the Else column, so callers must deal with Cond beforehand.
int TRuleEditor::ActionCol(TRulePage Page) { return Page == TRulePage::Then ? cThen : cElse; }

// Joins operator, template name, object name, relation and value. With "AND", a template "Pump" /
// "is", an object named P1 and a value translated as "open", the row reads "и Pump P1 is open".
QString TRuleEditor::CondRow(int K) const {
  const QString op = Line(cLogOp, K);
  QString row = Same(op, "IF")    ? QStringLiteral("Ежели ")
                : Same(op, "AND") ? QStringLiteral("и ")
                : Same(op, "OR")  ? QStringLiteral("или ")
                                  : QString();
  const int t = TemplatePos(K);
  QString relation;
  if (t >= 0) {
    row += TemplField(t, tName) + QLatin1Char(' ');
    // Held back until the object's name is in the row, since the relation reads after it.
    relation = TemplField(t, tAddName) + QLatin1Char(' ');
  }
  VGLayer *layer = nullptr;
  qint64 id = 0;
  if (FRender.DecodeObj(Line(cIf, K), layer, id))
    row += FRender.DecodeObjName(Line(cIf, K)) + QLatin1Char(' ');
  row += relation;
  if (HasLine(cIfVal, K))
    row += StateText(Line(cIfVal, K), t >= 0 ? ShortName(TemplField(t, tLayer)) : QString());
  return row;
}

// Only the first action carries the leading word; later rows start with the object's caption. A
// Then action whose object cannot be decoded shows no value.
QString TRuleEditor::ActionRow(TRulePage Page, int K) const {
  const int col = ActionCol(Page);
  QString row = K > 0 ? QString() : Page == TRulePage::Then ? QStringLiteral("тогда ") : QStringLiteral("иначе ");
  VGLayer *layer = nullptr;
  qint64 id = 0;
  if (FRender.DecodeObj(Line(col, K), layer, id)) {
    row += layer->Caption + QLatin1Char(' ') + FRender.DecodeObjName(Line(col, K)) + QLatin1Char(' ');
    row += StateText(Line(col + 1, K), ShortName(layer->Name));
  } else if (Page == TRulePage::Else) {
    // An Else value shows even before its object is picked.
    row += Line(col + 1, K);
  }
  return row;
}

TRuleRows TRuleEditor::ShowRule() {
  return RV_GUARD(return Rows(););
}

// The columns are checked before any cell is touched, and the opening "IF" is written before the
// conditions are counted, so Cond gets at least one row.
TRuleRows TRuleEditor::Rows() {
  CheckColumns();
  TRuleRows rows;
  rows.Disabled = FDisabledCol > 0 && Sem().Get(FDisabledCol, FID, -1) == QLatin1String("1");
  // A rule always has at least one condition.
  if (Count(TRulePage::Cond) == 0)
    Put(cLogOp, QStringLiteral("IF"), 1);
  rows.Name = Sem().Get(FRCol[cName], FID, -1);
  for (int k = 0; k < Count(TRulePage::Cond); ++k)
    rows.Cond << CondRow(k);
  for (int k = 0; k < Count(TRulePage::Then); ++k)
    rows.Then << ActionRow(TRulePage::Then, k);
  for (int k = 0; k < Count(TRulePage::Else); ++k)
    rows.Else << ActionRow(TRulePage::Else, k);
  // The blank row exists only in the answer: Count still gives 0 for such a list, and
  // CanPickAction stays false.
  for (QStringList *list : {&rows.Then, &rows.Else})
    if (list->isEmpty())
      *list << QString();
  return rows;
}

TCondView TRuleEditor::Condition(int R) {
  return RV_GUARD(return ConditionOf(R););
}

TCondView TRuleEditor::ConditionOf(int R) const {
  TCondView v;
  v.OpVisible = R > 0;
  if (v.OpVisible) {
    const QString op = Line(cLogOp, R);
    // A newly added condition has an empty operator line and so shows neither choice.
    v.OpIndex = Same(op, "AND") ? 0 : Same(op, "OR") ? 1 : -1;
  }
  // Listed in table order, so an index in this list is also the table position that TemplateIndex
  // holds and SetTemplate takes back.
  for (int i = 0; i < TemplSem().Count(); ++i)
    v.Templates << TemplField(i, tName) + QLatin1Char(' ') + TemplField(i, tAddName);
  v.TemplateIndex = TemplatePos(R);
  const QString layer = TemplField(v.TemplateIndex, tLayer);
  const QString rel = TemplField(v.TemplateIndex, tRel);
  const QString property = TemplField(v.TemplateIndex, tProperty).toUpper();
  // A template on "System" concerns no single object, so there is nothing to show or pick.
  v.ObjVisible = v.TemplateIndex >= 0 && !layer.isEmpty() && !Same(layer, "System");
  v.ObjName = FRender.DecodeObjName(Line(cIf, R));
  const bool hasValue = HasLine(cIfVal, R);
  // A stored value line stays visible even when the template is missing or has no relation.
  v.ValVisible = (v.TemplateIndex >= 0 && !rel.isEmpty()) || hasValue;
  v.StateValue = property == QLatin1String("STATUS") || Same(rel, "Is");
  v.Value = Line(cIfVal, R);
  if (hasValue)
    v.StateIndex = Same(v.Value, "OPEN") ? 0 : 1;
  return v;
}

TActionView TRuleEditor::Action(TRulePage Page, int R) {
  return RV_GUARD(return ActionOf(Page, R););
}

// Early returns leave the defaults of TActionView: without actions the caption stays the general
// one, and without a value line Kind stays None.
TActionView TRuleEditor::ActionOf(TRulePage Page, int R) const {
  TActionView v;
  const int col = ActionCol(Page);
  v.HasLines = Sem().SubCnt(FRCol[col], FID) > 0;
  if (!v.HasLines)
    return v;
  VGLayer *layer = nullptr;
  qint64 id = 0;
  if (FRender.DecodeObj(Line(col, R), layer, id)) {
    v.ObjCaption = layer->Caption;
    v.ObjName = FRender.DecodeObjName(Line(col, R));
  }
  if (!HasLine(col + 1, R))
    return v;
  const QString value = Line(col + 1, R);
  // Any other text, an empty one included, is treated as a setting.
  if (Same(value, "OPEN") || Same(value, "CLOSED")) {
    v.Kind = TActionView::TValue::State;
    v.StateIndex = Same(value, "OPEN") ? 0 : 1;
  } else {
    v.Kind = TActionView::TValue::Setting;
    v.Setting = value;
  }
  return v;
}

void TRuleEditor::SetName(const QString &Text) {
  RV_GUARD(Put(cName, Text, 0););
}

// The first condition is left alone because it must stay "IF".
void TRuleEditor::SetOp(int R, int OpIndex) {
  RV_GUARD(if (R > 0) Put(cLogOp, OpIndex == 0 ? QStringLiteral("AND") : QStringLiteral("OR"), R + 1););
}

// Stores the template's key, so the reference does not depend on row order. An index outside the
// table writes an empty cell, which reads back as no template.
void TRuleEditor::SetTemplate(int R, int TemplateIndex) {
  RV_GUARD(
      const bool chosen = TemplateIndex >= 0 && TemplateIndex < TemplSem().Count();
      Put(cTemplate, chosen ? QString::number(TemplSem().GetKey(TemplateIndex)) : QString(), R + 1);
      // The object and the value belonged to the former template.
      Put(cIf, QString(), R + 1);
      Put(cIfVal, QString(), R + 1););
}

void TRuleEditor::SetIfValue(int R, const QString &Text) {
  RV_GUARD(Put(cIfVal, Text, R + 1););
}

void TRuleEditor::SetIfState(int R, int StateIndex) {
  RV_GUARD(Put(cIfVal,
               StateIndex == 0   ? QStringLiteral("OPEN")
               : StateIndex == 1 ? QStringLiteral("CLOSED")
                                 : QString(),
               R + 1););
}

void TRuleEditor::SetActionSetting(TRulePage Page, int R, const QString &Text) {
  RV_GUARD(Put(ActionCol(Page) + 1, Text, R + 1););
}

void TRuleEditor::SetActionState(TRulePage Page, int R, int StateIndex) {
  RV_GUARD(Put(ActionCol(Page) + 1, StateIndex == 0 ? QStringLiteral("OPEN") : QStringLiteral("CLOSED"), R + 1););
}

void TRuleEditor::Add(TRulePage Page) {
  RV_GUARD(
      const int line = Count(Page) + 1;
      if (Page == TRulePage::Cond) Put(cLogOp, QString(), line);
      else Put(ActionCol(Page), QStringLiteral("0"), line););
}

void TRuleEditor::Delete(TRulePage Page, int R) {
  static const std::vector<int> cond = {cLogOp, cTemplate, cIf, cIfVal}, then = {cThen, cThenVal},
                                els = {cElse, cElseVal};
  RV_GUARD(for (int c : Page == TRulePage::Cond ? cond : Page == TRulePage::Then ? then : els)
               Sem().DelSub(FRCol[c], FID, R + 1);
           // The condition that now comes first opens the rule: the engine
           // refuses a rule that begins with "AND" or "OR".
           if (Page == TRulePage::Cond && R == 0 && Count(TRulePage::Cond) > 0)
               Put(cLogOp, QStringLiteral("IF"), 1););
}

// The rule's mask on the layer and the Disabled cell are changed together. Unlike the writers that
// use Put, a refused write throws ERvError directly.
void TRuleEditor::SetDisabled(bool Disabled) {
  if (Disabled)
    FL->AddMask(FID, TTag::kMaskSelected);
  else
    FL->RemMask(FID, TTag::kMaskSelected);
  if (!Sem().Put(FDisabledCol, FID, Disabled ? QStringLiteral("1") : QStringLiteral("0"), 0))
    throw ERvError(Sem().LastErr.value(0, QStringLiteral("Значение не записано")));
}

VGLayer *TRuleEditor::IfPickLayer(int R, qint64 &ID) {
  return RV_GUARD(return IfPickLayerOf(R, ID););
}

// ID is reset before the first return, so a caller never sees an old value when null is answered.
VGLayer *TRuleEditor::IfPickLayerOf(int R, qint64 &ID) const {
  ID = 0;
  // Only pump and tank conditions name an object picked on the map.
  const QString name = TemplField(TemplatePos(R), tLayer);
  if (name != Full("Model", "Pump") && name != Full("Model", "Tank"))
    return nullptr;
  const QString ref = Line(cIf, R);
  bool ok = false;
  // The last 16 of the 32 digits are the object id; an ending of 000000000000001F gives 31. They
  // are parsed unsigned and then cast, because a negative id has its top bit set and would
  // overflow a signed parse.
  const quint64 id = ref.right(16).toULongLong(&ok, 16);
  if (ref.size() == 32 && ok)
    ID = qint64(id);
  return FRender.GetLayer(name);
}

void TRuleEditor::SetIfObject(int R, VGLayer *Layer, qint64 ObjID) {
  RV_GUARD(Put(cIf, TAlphaRender::EncodeObj(Layer, ObjID), R + 1););
}

bool TRuleEditor::CanPickAction(TRulePage Page) { return Count(Page) > 0; }

void TRuleEditor::SetActionObject(TRulePage Page, int R, VGLayer *Layer, qint64 ObjID) {
  RV_GUARD(Put(ActionCol(Page), TAlphaRender::EncodeObj(Layer, ObjID), R + 1););
}
