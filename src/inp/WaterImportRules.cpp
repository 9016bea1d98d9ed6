// Water import: controls and rules become rule objects through the rule
// templates. A control acts when its condition turns true, a rule at the
// rule step, so the results may differ; the import says so once. A control
// that acts at the start (its time 0, the start's clock time, a tank level
// its initial level satisfies) acts before the first solution, where no rule
// does: it gives its link the initial state instead, and keeps its rule only
// when the rule can act later. What no
// rule can say is listed instead of failing the import: a control of an
// unknown form, and a whole rule one of whose conditions no template
// represents (a rule kept without one of its conditions would act when the
// file's rule would not).

#include "inp/EngineTimes.h"
#include "inp/LayerName.h"
#include "inp/WaterImportState.h"

#include "core/Errors.h"
#include "core/MessageText.h"
#include "core/Numbers.h"
#include "core/DateTimeFormat.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/LoadWarnings.h"

#include <limits>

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
                                                      "Else", "ElseVal"})),
        FTemplates(S.Need(Full("Settings", "RuleTemplate"), {"Layer", "Property", "Rel"})) {
    for (int i = 0; i < FTemplates.Sem->Count(); ++i) {
      const qint64 id = FTemplates.Sem->GetKey(i);
      Templates.push_back({id, FTemplates.Sem->Get(FTemplates["Layer"], id, -1),
                           FTemplates.Sem->Get(FTemplates["Property"], id, -1).toUpper(),
                           FTemplates.Sem->Get(FTemplates["Rel"], id, -1).toUpper()});
    }
  }

  // The first template of that kind, property and relation; -1 when none.
  qint64 Find(const QString &Layer, const QString &Property, const QString &Rel, bool LayerUpper) const {
    for (const TTemplate &t : Templates)
      if ((LayerUpper ? t.Layer.toUpper() == Layer : t.Layer == Layer) && t.Property == Property && t.Rel == Rel)
        return t.ID;
    return -1;
  }

  // The template "SYSTEM", Property, "=" of the time conditions, added to the
  // model's templates when it has none, so that timed controls can be said.
  qint64 SystemTime(const char *Property, const char *Caption) {
    const QString property = QString::fromLatin1(Property);
    if (const qint64 t = Find(QStringLiteral("SYSTEM"), property, QStringLiteral("="), true); t >= 0)
      return t;
    const qint64 id = FTemplates.Sem->NextID();
    FTemplates.Sem->Add(id);
    FTemplates.Sem->Put(FTemplates["Layer"], id, QStringLiteral("SYSTEM"), 0);
    FTemplates.Sem->Put(FTemplates["Property"], id, property, 0);
    FTemplates.Sem->Put(FTemplates["Rel"], id, QStringLiteral("="), 0);
    // The rule editor shows a template by its caption and relation words.
    for (const auto &[col, text] : {std::pair{"Name", Caption}, std::pair{"AddName", "равно"}})
      if (const int c = FTemplates.Sem->ColID(QString::fromLatin1(col)); c > 0)
        FTemplates.Sem->Put(c, id, QString::fromUtf8(text), 0);
      else
        FTemplates.Sem->LastErr.clear();
    Templates.push_back({id, QStringLiteral("SYSTEM"), property, QStringLiteral("=")});
    return id;
  }

  qint64 NewRule(const QString &Name) {
    const qint64 id = Rule.Sem->NextID();
    Rule.Sem->Add(id);
    Rule.Sem->Put(Rule["Name"], id, Name, 0);
    return id;
  }
  void DropRule(qint64 ID) { Rule.Sem->DelRow(ID, -1, -1, false); }

  void AddLine(qint64 Rule_, const char *Col, const QString &Value, int Line) {
    Rule.Sem->Put(Rule[Col], Rule_, Value, Line);
  }
  int Lines(qint64 Rule_, const char *Col) { return Rule.Sem->SubCnt(Rule[Col], Rule_); }

  QString LinkRef(const QString &Id) const {
    const auto it = St.Links.constFind(TState::Key(Id));
    if (it == St.Links.constEnd())
      throw ERvError(QStringLiteral("Ошибка поиска объекта при импорте правила ") + MessageText::Shown(Id));
    return TAlphaRender::EncodeObj(it->Layer, it->ID);
  }

  TState &St;
  TTarget Rule;
  std::vector<TTemplate> Templates;

private:
  TTarget FTemplates;
};

// A clock time with its AM or PM word as a 24-hour time text.
QString ClockValue(const QString &Value, const QString &Suffix) {
  const qint64 secs = Inp::ClockSeconds(Value, Suffix);
  if (secs < 0)
    throw ERvError(QStringLiteral("Неверный формат времени: ") + MessageText::Shown(Value + QLatin1Char(' ') + Suffix));
  return SecondsToTimeTextHMS(qint32(secs % 86400));
}

// An elapsed time with its unit word as an hours:minutes:seconds text.
QString SpanValue(const QString &Value, const QString &Unit) {
  const qint64 secs = Inp::SpanSeconds(Value, Unit);
  if (secs < 0 || secs > std::numeric_limits<qint32>::max())
    throw ERvError(QStringLiteral("Неверный формат времени: ") + MessageText::Shown(Value + QLatin1Char(' ') + Unit));
  return SecondsToTimeTextHMS(qint32(secs));
}

// The full layer names, in upper case, whose templates may say a condition
// on an element of the kind word: a node's own layer, then the junctions'
// (their templates are written "Node", which any node satisfies); a link's
// own layer; without the element, the layer the word names. Any other word
// (SYSTEM) stands for itself.
QStringList KindLayers(const QString &KindWord, const TRef &Elem, bool Node, bool Link) {
  const QString junction = Full("Model", "Junction").toUpper();
  if (Node) {
    QStringList layers;
    if (Elem.Layer)
      layers << Elem.Layer->Name.toUpper();
    else if (KindWord == QLatin1String("TANK"))
      layers << Full("Model", "Tank").toUpper();
    if (!layers.contains(junction))
      layers << junction;
    return layers;
  }
  if (Link && Elem.Layer)
    return {Elem.Layer->Name.toUpper()};
  if (KindWord == QLatin1String("PUMP"))
    return {Full("Model", "Pump").toUpper()};
  return {KindWord};
}

const QString &ControlsNote() {
  static const QString s = QStringLiteral(
      "Управления преобразованы в правила: правила действуют на шаге правил, результаты расчета могут отличаться");
  return s;
}

} // namespace

qint64 TState::StartClock() const {
  // The clock time at which the file's run starts, as its [TIMES] gives it.
  TSection times(Set, "Times");
  for (int i = 0; i < times.Count(); ++i)
    if (times.Word(i, 0).compare(QLatin1String("START"), Qt::CaseInsensitive) == 0 &&
        times.Word(i, 1).compare(QLatin1String("CLOCKTIME"), Qt::CaseInsensitive) == 0)
      return std::max<qint64>(0, Inp::ClockSeconds(times.Word(i, 2), times.Word(i, 3))) % 86400;
  return 0;
}

bool TState::HoldsAtStart(const TRef &Tank, const QString &Rel, const QString &Value) const {
  // The tank starts at its initial level; its level controls compare with
  // that, as EPANET's first solution does (the volume of a level rises with
  // it, so the levels compare as the volumes do).
  if (Tank.Layer != FTank.Layer)
    return false;
  const int c = FTank.Sem->ColID(QStringLiteral("InitLevel"));
  FTank.Sem->LastErr.clear();
  double level = 0, limit = 0;
  if (c <= 0 || !TryStrToFloat(FTank.Sem->Get(c, Tank.ID, -1), level) || !TryStrToFloat(Value, limit))
    return false;
  return Rel == QLatin1String("ABOVE") ? level >= limit : Rel == QLatin1String("BELOW") && level <= limit;
}

void TState::ActAtStart(const TRef &Link, const QString &Setting) {
  const QString word = Setting.toUpper();
  const bool open = word == QLatin1String("OPEN"), closed = word == QLatin1String("CLOSED");
  double v = 0;
  const bool number = !open && !closed && TryStrToFloat(Setting, v);
  const TTarget *t = Link.Layer == FPump.Layer ? &FPump : Link.Layer == FValve.Layer ? &FValve : &FPipe;
  const auto put = [&](const char *Col, const QString &Value) { t->Sem->Put((*t)[Col], Link.ID, Value, 0); };
  const QString openId = IdByName(FStatusNames, QStringLiteral("Open")),
                closedId = IdByName(FStatusNames, QStringLiteral("Closed"));
  if (t == &FValve && number) {
    // A valve given a setting is active at it.
    put("Setting", Setting);
    put("Status", QString());
  } else if (t == &FPump) {
    // An opened pump runs at full speed, a pump given a speed at that speed.
    const bool runs = open || (number && v > 0);
    put("Status", runs ? openId : closedId);
    const QString speed = t->Sem->Get((*t)["Speed"], Link.ID, -1);
    if (runs && (number || !speed.isEmpty()))
      put("Speed", number ? Setting : QStringLiteral("1"));
  } else if (open || closed || number) {
    put("Status", open || (number && v != 0) ? openId : closedId);
  }
}

void TState::ReadWaterControls() {
  TSection s(Set, "Controls");
  if (!s.Present())
    return;
  TRuleWriter w(*this);
  const QString tank = Full("Model", "Tank"), pump = Full("Model", "Pump"), junction = Full("Model", "Junction");
  const qint64 startClock = StartClock();
  const int disabledCol = std::max(0, w.Rule.Sem->ColID(QStringLiteral("Disabled")));
  w.Rule.Sem->LastErr.clear();
  for (int k = 0; k < s.Count(); ++k) {
    const qint64 row = s.Row(k);
    const QString where = s.Where(row);
    // A control switched off is kept switched off.
    const bool disabled = s.Word(row, s.WordCount(row) - 1).compare(QLatin1String("DISABLED"), Qt::CaseInsensitive) == 0;
    const QString word4 = s.Word(row, 4).toUpper(), elemId = s.Word(row, 5).toUpper();
    const QString rel = s.Word(row, 6).toUpper(), value = s.Word(row, 7).toUpper();
    const QString unit = disabled && s.WordCount(row) == 7 ? QString() : s.Word(row, 6);
    const bool timed = word4 == QLatin1String("TIME") || word4 == QLatin1String("CLOCKTIME");
    qint64 tpl = -1;
    TRef elem;
    QString ifValue = value;
    bool atStart = false, onlyAtStart = false;
    if (timed) {
      // A time control acts once at its time, a clock control every day at
      // its clock time: the rules "SYSTEM TIME =" and "SYSTEM CLOCKTIME =" do.
      try {
        if (word4 == QLatin1String("TIME")) {
          const qint64 at = Inp::SpanSeconds(s.Word(row, 5), unit);
          // The engine refuses a time before the start; a rule of such a
          // time would stop every run of the model.
          if (at < 0 || at > std::numeric_limits<qint32>::max())
            throw ERvError(QStringLiteral("Неверный формат времени"));
          ifValue = SecondsToTimeTextHMS(qint32(at));
          atStart = onlyAtStart = at == 0;
        } else {
          const qint64 at = Inp::ClockSeconds(s.Word(row, 5), unit);
          if (at < 0)
            throw ERvError(QStringLiteral("Неверный формат времени"));
          ifValue = SecondsToTimeTextHMS(qint32(at % 86400));
          atStart = at % 86400 == startClock;
        }
      } catch (const std::exception &) {
        Skip(QStringLiteral("Управление не перенесено"), where);
        continue;
      }
      tpl = word4 == QLatin1String("TIME") ? w.SystemTime("TIME", "Время от начала расчета")
                                           : w.SystemTime("CLOCKTIME", "Время суток");
    } else {
      QString kind = word4 == QLatin1String("NODE") || word4 == QLatin1String("TANK") ? tank
                     : word4 == QLatin1String("PUMP")                                  ? pump
                                                                                        : word4;
      const TNameMap &map = kind == pump ? Links : Nodes;
      if (const auto found = map.constFind(elemId); found != map.constEnd())
        elem = *found;
      // A node control on a junction tests the junction's pressure.
      QString property = kind == tank ? QStringLiteral("LEVEL") : QString();
      if (kind == tank && elem.Layer && elem.Layer->Name == junction) {
        kind = junction;
        property = QStringLiteral("PRESSURE");
      }
      if (kind == tank || kind == pump || kind == junction)
        tpl = w.Find(kind, property, rel, false);
      if (tpl >= 0 && !elem.Layer) {
        Skip(QStringLiteral("Управление не перенесено: нет объекта условия"),
             where + QStringLiteral(": ") + MessageText::Shown(elemId));
        continue;
      }
      atStart = kind == tank && HoldsAtStart(elem, rel, value);
      if (property == QLatin1String("PRESSURE"))
        ifValue = InModelPressure(value);
    }
    if (tpl < 0) {
      Skip(QStringLiteral("Управление не перенесено"), where);
      continue;
    }
    try {
      const QString then = w.LinkRef(s.Word(row, 1).toUpper());
      const auto link = Links.constFind(Key(s.Word(row, 1)));
      const QString setting = PressureValve(*link) ? InModelPressure(s.Word(row, 2)) : s.Word(row, 2);
      // What acts at the start becomes the link's initial state: no rule acts
      // before the first rule step.
      if (atStart && !disabled) {
        ActAtStart(*link, setting);
        Skip(QStringLiteral("Управления, действующие в начале расчета, заданы начальным состоянием звеньев"), where);
        if (onlyAtStart)
          continue; // a rule of time 0 would never act
      }
      const qint64 rule = w.NewRule(QStringLiteral("Control ") + QString::number(k));
      w.AddLine(rule, "LogOp", QStringLiteral("IF"), 0);
      w.AddLine(rule, "Template", QString::number(tpl), 0);
      w.AddLine(rule, "If", elem.Layer ? TAlphaRender::EncodeObj(elem.Layer, elem.ID) : QString(), 0);
      w.AddLine(rule, "IfVal", ifValue, 0);
      w.AddLine(rule, "Then", then, 0);
      w.AddLine(rule, "ThenVal", setting.toUpper(), 0);
      if (disabled && disabledCol > 0)
        w.Rule.Sem->Put(disabledCol, rule, QStringLiteral("1"), 0);
      Skip(ControlsNote(), where);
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
  bool dropped = false; // the current rule has a condition no template says
  QString ruleName, ruleWhere;
  const auto finish = [&] {
    if (rule >= 0 && dropped) {
      w.DropRule(rule);
      Skip(QStringLiteral("Правило не перенесено: условие не выражается шаблоном правил"),
           ruleWhere + QStringLiteral(": ") + ruleName);
    } else if (rule >= 0 && w.Lines(rule, "Template") == 0) {
      // A rule without a condition cannot run.
      w.DropRule(rule);
      Skip(QStringLiteral("Правило без условий не перенесено"), ruleWhere + QStringLiteral(": ") + ruleName);
    }
    rule = -1;
    dropped = false;
  };
  for (int k = 0; k < s.Count(); ++k) {
    const qint64 row = s.Row(k);
    const QString where = s.Where(row);
    const QString first = s.Word(row, 0).toUpper();
    if (first == QLatin1String("RULE")) {
      finish();
      ruleName = s.Word(row, 1);
      ruleWhere = where;
      rule = w.NewRule(ruleName);
      state = TClause::None;
      continue;
    }
    if (first == QLatin1String("PRIORITY")) {
      if (!dropped)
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
    if (dropped)
      continue; // the rest of a rule that is not carried
    try {
      if (state == TClause::Condition) {
        const QString kindWord = s.Word(row, 1).toUpper();
        const bool system = kindWord == QLatin1String("SYSTEM");
        const QString id = system ? QString() : s.Word(row, 2).toUpper();
        const int at = system ? 2 : 3;
        const QString property = s.Word(row, at).toUpper(), rel = s.Word(row, at + 1).toUpper();
        QString value = s.Word(row, at + 2).toUpper();
        const QString suffix = s.Word(row, at + 3).toUpper();
        TRef elem;
        const bool link = kindWord == QLatin1String("PUMP") || kindWord == QLatin1String("LINK") ||
                          kindWord == QLatin1String("PIPE") || kindWord == QLatin1String("VALVE");
        const bool node = kindWord == QLatin1String("TANK") || kindWord == QLatin1String("NODE") ||
                          kindWord == QLatin1String("JUNCTION") || kindWord == QLatin1String("RESERVOIR");
        if (link || node) {
          const TNameMap &map = link ? Links : Nodes;
          if (const auto it = map.constFind(id); it != map.constEnd())
            elem = *it;
        }
        qint64 tpl = -1;
        if (system && rel == QLatin1String("=") &&
            (property == QLatin1String("TIME") || property == QLatin1String("CLOCKTIME"))) {
          tpl = property == QLatin1String("TIME") ? w.SystemTime("TIME", "Время от начала расчета")
                                                  : w.SystemTime("CLOCKTIME", "Время суток");
        } else {
          for (const QString &layer : KindLayers(kindWord, elem, node, link))
            if (tpl < 0)
              tpl = w.Find(layer, property, rel, true);
        }
        if (tpl < 0) {
          dropped = true;
          continue;
        }
        if (system && property == QLatin1String("CLOCKTIME") &&
            (suffix == QLatin1String("AM") || suffix == QLatin1String("PM")))
          value = ClockValue(value, suffix);
        // An elapsed time with its unit word ("30 MIN", "2 DAYS"): the rule's
        // value carries no unit, so the time is written out in full.
        if (system && property == QLatin1String("TIME") && !suffix.isEmpty())
          value = SpanValue(value, suffix);
        if (property == QLatin1String("PRESSURE"))
          value = InModelPressure(value);
        const int n = w.Lines(rule, "Template") + 1;
        w.AddLine(rule, "LogOp", n == 1 ? QStringLiteral("IF") : first, n);
        w.AddLine(rule, "Template", QString::number(tpl), n);
        w.AddLine(rule, "If", elem.Layer ? TAlphaRender::EncodeObj(elem.Layer, elem.ID) : QString(), n);
        w.AddLine(rule, "IfVal", value, n);
      } else {
        const char *col = state == TClause::Action ? "Then" : "Else";
        const char *valCol = state == TClause::Action ? "ThenVal" : "ElseVal";
        const QString link = w.LinkRef(s.Word(row, 2).toUpper());
        QString value = s.Word(row, 5);
        if (s.Word(row, 3).compare(QLatin1String("SETTING"), Qt::CaseInsensitive) == 0 &&
            PressureValve(*Links.constFind(Key(s.Word(row, 2)))))
          value = InModelPressure(value);
        const int n = w.Lines(rule, col) + 1;
        w.AddLine(rule, col, link, n);
        w.AddLine(rule, valCol, value.toUpper(), n);
      }
    } catch (const std::exception &e) {
      throw ERvError(FailureText(e) + QStringLiteral(" (") + where + QLatin1Char(')'));
    }
  }
  finish();
}

} // namespace WaterImport
