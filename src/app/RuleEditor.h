#pragma once
// TRuleEditor: one control rule of a water model, edited clause by clause in
// its row of the rule layer. The rule editor window shows what this class
// answers and calls one of its writes per user action; every write goes at
// once into the row through the attribute table (so each is undoable), and
// nothing of the row is kept here.
//
// The row: Name; LogOp, Template, If, IfVal one line per condition; Then and
// ThenVal one line per Then action; Else and ElseVal one line per Else
// action; Disabled. Line k of a column (1-based) belongs to clause k.
// Object references are the shared 32-digit form (layer key, object id).
//
// Failures are assertion failures naming this unit, carrying the table's or
// the lookup's message. User-interface thread only.

#include <QString>
#include <QStringList>

#include <array>

class TAlphaRender;
class TMemTable;
class VGLayer;

enum class TRulePage { Cond = 0, Then = 1, Else = 2 };

// The three lists of the rule as rows of text, at least one row each.
struct TRuleRows {
  QString Name;
  bool Disabled = false;
  QStringList Cond, Then, Else;
};

// The condition page for one condition.
struct TCondView {
  bool OpVisible = false;    // not the first condition
  int OpIndex = -1;          // 0 "И" (AND), 1 "Или" (OR), -1 neither
  QStringList Templates;     // Name + " " + AddName, template rows in order
  int TemplateIndex = -1;    // the chosen template; -1 none
  bool ObjVisible = false;   // the template is about an object
  QString ObjName;           // the condition's object, by its Name
  bool ValVisible = false;   // the template compares a value
  bool StateValue = false;   // the value is a link state (a combo, not an edit)
  int StateIndex = -1;       // 0 open, 1 closed, -1 no value line
  QString Value;             // the stored value text
};

// The Then or Else page for one action.
struct TActionView {
  bool HasLines = false;     // the list has at least one action
  QString ObjCaption = QStringLiteral("Объект"); // the object's layer caption
  QString ObjName;
  enum class TValue { None, State, Setting } Kind = TValue::None;
  int StateIndex = 0;        // 0 open, 1 closed (Kind State)
  QString Setting;           // the stored setting (Kind Setting)
};

class TRuleEditor {
public:
  // Finds the rule, template and link-state layers of Render and the rule
  // being edited (the rule layer's current object). Missing layers fail with
  // "Ошибка поиска слоев". Render is not owned.
  explicit TRuleEditor(TAlphaRender &Render);

  qint64 ID() const { return FID; }
  VGLayer *RuleLayer() const { return FL; }

  // The refresh: writes "IF" as the first LogOp line when there is none,
  // then answers the rows. Missing columns fail with "Ошибка поиска столбцов".
  TRuleRows ShowRule();
  // Number of clauses of a list (lines of LogOp, Then or Else).
  int Count(TRulePage Page);
  TCondView Condition(int R);
  TActionView Action(TRulePage Page, int R);

  // ---- writes; R is the 0-based clause ----
  void SetName(const QString &Text);
  // OpIndex 0 "AND", 1 "OR"; nothing for the first condition.
  void SetOp(int R, int OpIndex);
  // The template at TemplateIndex (-1 none); clears the object and value lines.
  void SetTemplate(int R, int TemplateIndex);
  void SetIfValue(int R, const QString &Text);
  // 0 "OPEN", 1 "CLOSED", -1 empty.
  void SetIfState(int R, int StateIndex);
  void SetActionSetting(TRulePage Page, int R, const QString &Text);
  // 0 "OPEN", anything else "CLOSED".
  void SetActionState(TRulePage Page, int R, int StateIndex);
  // Appends a clause: an empty LogOp line, or an action "0".
  void Add(TRulePage Page);
  // Removes clause R from the page's columns (a column with fewer lines keeps its lines).
  void Delete(TRulePage Page, int R);
  // Sets or clears the rule's selection bit and writes Disabled "1" or "0".
  void SetDisabled(bool Disabled);

  // ---- objects picked on the map ----
  // The layer a condition's object is picked on: its template's pump or tank
  // layer when the model has it; null otherwise (nothing to pick). ID: the
  // object of the current reference, 0 without one.
  VGLayer *IfPickLayer(int R, qint64 &ID);
  void SetIfObject(int R, VGLayer *Layer, qint64 ObjID);
  // Whether an action's object can be picked: the list has a line.
  bool CanPickAction(TRulePage Page);
  void SetActionObject(TRulePage Page, int R, VGLayer *Layer, qint64 ObjID);

private:
  enum TRCol { cName, cLogOp, cTemplate, cIf, cIfVal, cThen, cThenVal, cElse, cElseVal };
  enum TTCol { tName, tAddName, tProperty, tRel, tLayer };

  TRuleRows Rows();
  QString CondRow(int K) const;
  QString ActionRow(TRulePage Page, int K) const;
  TCondView ConditionOf(int R) const;
  TActionView ActionOf(TRulePage Page, int R) const;
  VGLayer *IfPickLayerOf(int R, qint64 &ID) const;
  TMemTable &Sem() const;
  TMemTable &TemplSem() const;
  QString Line(int Col, int R) const;  // RCol column, 0-based clause; empty beyond
  bool HasLine(int Col, int R) const;
  void Put(int Col, const QString &Val, int Line);
  // Row position of the template a condition names; -1 none.
  int TemplatePos(int R) const;
  QString TemplField(int Pos, int Col) const;
  // Value translated through the link-state layer by the short layer name;
  // the value itself when it names no state or no such column exists.
  QString StateText(const QString &Value, const QString &LayerName) const;
  void CheckColumns() const;
  static int ActionCol(TRulePage Page);

  TAlphaRender &FRender;
  VGLayer *FL = nullptr, *FTempl = nullptr, *FStatus = nullptr;
  qint64 FID = -1;
  std::array<int, 9> FRCol{};
  std::array<int, 5> FTCol{};
  int FDisabledCol = 0;
};

// The rule layer, template layer and link-state layer by full name.
QString RuleLayerName();
QString RuleTemplateLayerName();
QString LinkStateLayerName();
