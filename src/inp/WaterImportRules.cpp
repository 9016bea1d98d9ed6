// Water import: controls and rules become rule objects through the rule
// templates. A control or condition that no template represents, a time
// control and a rule priority are listed as not carried instead of failing
// the import.

#include "inp/LayerName.h"
#include "inp/WaterImportState.h"

#include "core/Errors.h"
#include "core/VMisc.h"
#include "core/VORNMemTable.h"
#include "geo/VornGisLayer.h"
#include "map/LoadWarnings.h"

namespace WaterImport {

namespace {

using Inp::Full;

struct TTemplate {
  qint64 ID;
  QString Layer, Property, Rel;
};

class TRuleWriter {
public:
  explicit TRuleWriter(TState &S)
      : St(S), Rule(S.Need(Full("Model", "Rule"), {"Name", "LogOp", "Template", "If", "IfVal", "Then", "ThenVal",
                                                      "Else", "ElseVal"})) {
    const TTarget t = S.Need(Full("Settings", "RuleTemplate"), {"Layer", "Property", "Rel"});
    for (int i = 0; i < t.Sem->Count(); ++i) {
      const qint64 id = t.Sem->GetKey(i);
      Templates.push_back({id, t.Sem->Get(t["Layer"], id, -1), t.Sem->Get(t["Property"], id, -1).toUpper(),
                           t.Sem->Get(t["Rel"], id, -1).toUpper()});
    }
  }

  // The first template of that kind, property and relation; -1 when none.
  qint64 Find(const QString &Layer, const QString &Property, const QString &Rel, bool LayerUpper) const {
    for (const TTemplate &t : Templates)
      if ((LayerUpper ? t.Layer.toUpper() == Layer : t.Layer == Layer) && t.Property == Property && t.Rel == Rel)
        return t.ID;
    return -1;
  }

  qint64 NewRule(const QString &Name) {
    const qint64 id = Rule.Sem->NextID();
    Rule.Sem->Add(id);
    Rule.Sem->Put(Rule["Name"], id, Name, 0);
    Made.push_back(id);
    return id;
  }

  void AddLine(qint64 Rule_, const char *Col, const QString &Value, int Line) {
    Rule.Sem->Put(Rule[Col], Rule_, Value, Line);
  }
  int Lines(qint64 Rule_, const char *Col) { return Rule.Sem->SubCnt(Rule[Col], Rule_); }

  QString LinkRef(const QString &Id) const {
    const auto it = St.Links.constFind(TState::Key(Id));
    if (it == St.Links.constEnd())
      throw ERvError(QStringLiteral("Ошибка поиска объекта при импорте правила ") + Id);
    return TAlphaRender::EncodeObj(it->Layer, it->ID);
  }

  // Rules left without a condition cannot run: they are removed and listed.
  void DropEmptyRules(const QString &Section) {
    for (qint64 id : Made)
      if (Lines(id, "Template") == 0) {
        St.Skip(QStringLiteral("Правило без условий не перенесено"), Section + QStringLiteral(": ") +
                                                                            Rule.Sem->Get(Rule["Name"], id, -1));
        Rule.Sem->DelRow(id, -1, -1, false);
      }
  }

  TState &St;
  TTarget Rule;
  std::vector<TTemplate> Templates;
  std::vector<qint64> Made;
};

// A clock time with AM or PM as a 24-hour time text.
QString ClockValue(const QString &Value, const QString &Suffix) {
  qint64 secs = StrToInt64Default(TimeTextToSeconds(Value), 0);
  if (Suffix == QLatin1String("PM") && secs < 43200)
    secs += 43200;
  else if (Suffix == QLatin1String("AM") && secs >= 43200)
    secs -= 43200;
  return SecondsToTimeTextHMS(qint32(secs));
}

} // namespace

void TState::ReadWaterControls() {
  TSection s(Set, "Controls");
  if (!s.Present())
    return;
  TRuleWriter w(*this);
  const QString tank = Full("Model", "Tank"), pump = Full("Model", "Pump"), junction = Full("Model", "Junction");
  for (int k = 0; k < s.Count(); ++k) {
    const qint64 row = s.Row(k);
    const QString where = s.Where(row);
    const QString word4 = s.Word(row, 4).toUpper(), elemId = s.Word(row, 5).toUpper();
    const QString rel = s.Word(row, 6).toUpper(), value = s.Word(row, 7).toUpper();
    QString kind = word4 == QLatin1String("NODE") || word4 == QLatin1String("TANK") ? tank
                   : word4 == QLatin1String("PUMP")                                  ? pump
                                                                                      : word4;
    TRef elem;
    const TNameMap &map = kind == pump ? Links : Nodes;
    const auto found = map.constFind(elemId);
    if (found != map.constEnd())
      elem = *found;
    // A node control on a junction tests the junction's pressure.
    QString property = kind == tank ? QStringLiteral("LEVEL") : QString();
    if (kind == tank && elem.Layer && elem.Layer->Name == junction) {
      kind = junction;
      property = QStringLiteral("PRESSURE");
    }
    const qint64 tpl = w.Find(kind, property, rel, false);
    if (tpl < 0 || (kind != tank && kind != pump && kind != junction)) {
      Skip(QStringLiteral("Управление не перенесено"), where);
      continue;
    }
    if (!elem.Layer) {
      Skip(QStringLiteral("Управление не перенесено: нет объекта условия"), where + QStringLiteral(": ") + elemId);
      continue;
    }
    try {
      const QString then = w.LinkRef(s.Word(row, 1).toUpper());
      const qint64 rule = w.NewRule(QStringLiteral("Control ") + QString::number(k));
      w.AddLine(rule, "LogOp", QStringLiteral("IF"), 0);
      w.AddLine(rule, "Template", QString::number(tpl), 0);
      w.AddLine(rule, "If", TAlphaRender::EncodeObj(elem.Layer, elem.ID), 0);
      w.AddLine(rule, "IfVal", value, 0);
      w.AddLine(rule, "Then", then, 0);
      w.AddLine(rule, "ThenVal", s.Word(row, 2).toUpper(), 0);
    } catch (const std::exception &e) {
      throw ERvError(FailureText(e) + QStringLiteral(" (") + where + QLatin1Char(')'));
    }
  }
}

void TState::ReadWaterRules() {
  TSection s(Set, "Rules");
  if (!s.Present())
    return;
  TRuleWriter w(*this);
  enum class TClause { None, Condition, Action, Else } state = TClause::None;
  qint64 rule = -1;
  for (int k = 0; k < s.Count(); ++k) {
    const qint64 row = s.Row(k);
    const QString where = s.Where(row);
    const QString first = s.Word(row, 0).toUpper();
    if (first == QLatin1String("RULE")) {
      rule = w.NewRule(s.Word(row, 1));
      state = TClause::None;
      continue;
    }
    if (first == QLatin1String("PRIORITY")) {
      Skip(QStringLiteral("Приоритет правила не перенесен"), where);
      continue;
    }
    if (first == QLatin1String("IF"))
      state = TClause::Condition;
    else if (first == QLatin1String("THEN"))
      state = TClause::Action;
    else if (first == QLatin1String("ELSE"))
      state = TClause::Else;
    if (state == TClause::None || rule < 0) {
      Skip(QStringLiteral("Строка правила пропущена"), where);
      continue;
    }
    try {
      if (state == TClause::Condition) {
        const QString kindWord = s.Word(row, 1).toUpper();
        const bool system = kindWord == QLatin1String("SYSTEM");
        QString layer = kindWord;
        if (kindWord == QLatin1String("TANK"))
          layer = Full("Model", "Tank").toUpper();
        else if (kindWord == QLatin1String("PUMP"))
          layer = Full("Model", "Pump").toUpper();
        else if (kindWord == QLatin1String("NODE") || kindWord == QLatin1String("JUNCTION"))
          layer = Full("Model", "Junction").toUpper();
        const QString id = system ? QString() : s.Word(row, 2).toUpper();
        const int at = system ? 2 : 3;
        const QString property = s.Word(row, at).toUpper(), rel = s.Word(row, at + 1).toUpper();
        QString value = s.Word(row, at + 2).toUpper();
        const QString suffix = s.Word(row, at + 3).toUpper();
        if (system && property == QLatin1String("CLOCKTIME") &&
            (suffix == QLatin1String("AM") || suffix == QLatin1String("PM")))
          value = ClockValue(value, suffix);
        const qint64 tpl = w.Find(layer, property, rel, true);
        if (tpl < 0) {
          Skip(QStringLiteral("Условие правила не перенесено"), where);
          continue;
        }
        QString ref;
        const TNameMap *map = kindWord == QLatin1String("PUMP") ? &Links
                              : (kindWord == QLatin1String("TANK") || kindWord == QLatin1String("NODE") ||
                                 kindWord == QLatin1String("JUNCTION"))
                                  ? &Nodes
                                  : nullptr;
        if (map)
          if (const auto it = map->constFind(id); it != map->constEnd())
            ref = TAlphaRender::EncodeObj(it->Layer, it->ID);
        const int n = w.Lines(rule, "Template") + 1;
        // The first condition kept opens the rule, whatever word it had.
        w.AddLine(rule, "LogOp", n == 1 ? QStringLiteral("IF") : first, n);
        w.AddLine(rule, "Template", QString::number(tpl), n);
        w.AddLine(rule, "If", ref, n);
        w.AddLine(rule, "IfVal", value, n);
      } else {
        const char *col = state == TClause::Action ? "Then" : "Else";
        const char *valCol = state == TClause::Action ? "ThenVal" : "ElseVal";
        const QString link = w.LinkRef(s.Word(row, 2).toUpper());
        const int n = w.Lines(rule, col) + 1;
        w.AddLine(rule, col, link, n);
        w.AddLine(rule, valCol, s.Word(row, 5).toUpper(), n);
      }
    } catch (const std::exception &e) {
      throw ERvError(FailureText(e) + QStringLiteral(" (") + where + QLatin1Char(')'));
    }
  }
  w.DropEmptyRules(s.Name());
}

} // namespace WaterImport
