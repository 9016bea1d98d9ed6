// Water export: the model's rule objects as [Rules] blocks, the conditions
// written through their templates.

#include "inp/WaterExportState.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/LayerName.h"
#include "inp/ObjectNames.h"
#include "inp/SectionTables.h"
#include "map/MapModel.h"

#include <algorithm>

namespace WaterExport {

namespace {

using Inp::Full;

QStringList Lines(TMemTable *S, const char *Col, qint64 ID) {
  const int c = S->ColID(QString::fromLatin1(Col));
  if (c <= 0) {
    S->LastErr.clear();
    return {};
  }
  const QString text = S->Get(c, ID, -1);
  QStringList lines;
  for (QStringView l : TextLines::Split(text))
    lines.append(l.toString());
  return lines;
}

// A rule that cannot be written; carries the id of its rule.
struct TRuleFault {
  qint64 Rule;
};

} // namespace

QString TState::RuleId(VGLayer *Rules, qint64 ID) const {
  if (!UseNames)
    return QString::number(ID);
  // A rule head is one word: a name that is not one (a blank, an empty name,
  // a character the text cannot carry) would make the engines refuse the
  // text, so such a rule goes under its id.
  const int c = Rules->Sem()->ColID(QStringLiteral("Name"));
  if (c <= 0) {
    Rules->Sem()->LastErr.clear();
    return QString::number(ID);
  }
  const QString name = Rules->Sem()->Get(c, ID, -1);
  const bool oneWord = !name.isEmpty() && Inp::Clean(name) &&
                       std::none_of(name.begin(), name.end(), [](QChar C) { return C.isSpace(); });
  return oneWord ? name : QString::number(ID);
}

void TState::WriteWaterRules() {
  VGLayer *rules = Need(Full("Model", "Rule"));
  TMemTable *templates = Need(Full("Settings", "RuleTemplate"))->Sem();
  TMemTable *s = rules->Sem();
  TMemTable *t = Section("Rules");
  int cols[7];
  for (int n = 0; n < 7; ++n)
    cols[n] = Col(t, n);
  const int disabled = s->ColID(QStringLiteral("Disabled"));
  s->LastErr.clear();
  const int tLayer = templates->ColID(QStringLiteral("Layer")), tProp = templates->ColID(QStringLiteral("Property")),
            tRel = templates->ColID(QStringLiteral("Rel"));
  auto addLine = [&](const QStringList &Words) {
    const qint64 row = AddRow(t);
    for (int n = 0; n < Words.size() && n < 7; ++n)
      if (!Words[n].isEmpty())
        t->Put(cols[n], row, Words[n], 0);
  };
  qint64 current = 0; // the rule being written
  // The object id of a reference: its last 16 hexadecimal digits, or with
  // names the "Name" of the object in the layer the reference names. With
  // names, an object deleted since is a faulty rule: its bare id could be
  // the name of another element, which the rule would then work.
  auto objectOf = [&](const QString &Ref) -> QString {
    if (Ref.isEmpty())
      return QString();
    const qint64 id = HexToInt64(Ref.right(16));
    if (!UseNames)
      return QString::number(id);
    VGLayer *l = nullptr;
    qint64 oid = 0;
    if (!R.DecodeObj(Ref, l, oid) || l->Sem()->IndexOf(oid) < 0)
      throw TRuleFault{current};
    return IdOf(l, oid);
  };
  for (int i = 0; i < s->Count(); ++i) {
    const qint64 id = s->GetKey(i);
    current = id;
    if (disabled > 0 && s->Get(disabled, id, -1) == QLatin1String("1"))
      continue;
    const int firstLine = t->Count();
    try {
      addLine({QStringLiteral("RULE"), RuleId(rules, id)});
      const QStringList logOp = Lines(s, "LogOp", id), tpl = Lines(s, "Template", id), ifRef = Lines(s, "If", id),
                        ifVal = Lines(s, "IfVal", id);
      for (int j = 0; j < logOp.size(); ++j) {
        qint64 tplId = 0;
        if (j >= tpl.size() || !TryStrToInt64(tpl[j], tplId))
          throw TRuleFault{id};
        QString kind = templates->Get(tLayer, tplId, -1);
        if (kind == Full("Model", "Tank"))
          kind = QStringLiteral("Tank");
        else if (kind == Full("Model", "Pump"))
          kind = QStringLiteral("Pump");
        else if (kind == Full("Model", "Junction"))
          kind = QStringLiteral("Node");
        addLine({logOp[j], kind, objectOf(ifRef.value(j)), templates->Get(tProp, tplId, -1),
                 templates->Get(tRel, tplId, -1), ifVal.value(j)});
      }
      for (const auto &[refCol, valCol, opener] : {std::tuple{"Then", "ThenVal", "THEN"}, std::tuple{"Else", "ElseVal", "ELSE"}}) {
        const QStringList refs = Lines(s, refCol, id), vals = Lines(s, valCol, id);
        for (int j = 0; j < refs.size(); ++j) {
          const QString v = vals.value(j);
          const bool status = v == QLatin1String("OPEN") || v == QLatin1String("CLOSED");
          addLine({j == 0 ? QString::fromLatin1(opener) : QStringLiteral("AND"), QStringLiteral("LINK"),
                   objectOf(refs[j]), QString(), status ? QStringLiteral("STATUS") : QStringLiteral("SETTING"),
                   QStringLiteral("IS"), v});
        }
      }
    } catch (const TRuleFault &f) {
      // A half-written rule would change the rules after it: its lines go.
      while (t->Count() > firstLine)
        t->DelRow(t->GetKey(t->Count() - 1), -1, -1, false);
      Prompt().Message(TPromptKind::Error, QStringLiteral("Ошибка в правиле ") + Inp::ShownObject(rules, f.Rule));
      return;
    }
  }
}

} // namespace WaterExport
