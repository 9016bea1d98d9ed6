// The list of what an engine-text import does not carry.

#include "inp/ImportAudit.h"

#include "core/Numbers.h"
#include "inp/SectionTables.h"
#include "map/LoadWarnings.h"

#include <QSet>
#include <QStringList>

namespace Inp {

namespace {

// The words of every row of a section, in row order.
std::vector<QStringList> RowWords(const TTextSection &T) {
  std::vector<QStringList> rows;
  rows.reserve(size_t(T.Count()));
  for (int i = 0; i < T.Count(); ++i) {
    QStringList words;
    for (int n = 0; n < T.WordCount(i); ++n)
      // Empty words inside a row are blanks between its words, no values.
      if (const QStringView w = T.Word(i, n); !w.isEmpty())
        words << w.toString();
    rows.push_back(words);
  }
  return rows;
}

// A number, or a time or date of numbers parted by ":" or "/" ("00:05:00",
// "01/01"), as its numbers: times as seconds, so that "00:00:00" is 0.
bool Numbers(const QString &W, QList<double> &Out) {
  const bool time = W.contains(QLatin1Char(':'));
  const QStringList parts = W.split(time ? QLatin1Char(':') : QLatin1Char('/'));
  double seconds = 0;
  for (const QString &p : parts) {
    double v = 0;
    if (!TryStrToFloat(p, v))
      return false;
    if (time)
      seconds = seconds * 60 + v;
    else
      Out << v;
  }
  if (time)
    Out << seconds * (parts.size() == 2 ? 60 : 1);
  return true;
}

bool SameWord(const QString &A, const QString &B) {
  QList<double> a, b;
  if (Numbers(A, a) && Numbers(B, b))
    return a == b;
  return A.compare(B, Qt::CaseInsensitive) == 0;
}

bool IsDefault(const QStringList &Values, const char *Default) {
  const QString d = QString::fromLatin1(Default);
  if (d == QLatin1String("*"))
    return false;
  QStringList words = d.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const bool anyRest = words.size() > 1 && words.last() == QLatin1String("*");
  if (anyRest)
    words.removeLast();
  if (anyRest ? Values.size() < words.size() : words.size() != Values.size())
    return false;
  for (qsizetype i = 0; i < words.size(); ++i)
    if (!SameWord(Values[i], words[i]))
      return false;
  return true;
}

// The rule of a row's key, null when none; Used receives the number of key words.
const TKeyRule *RuleOf(const TSectionRule &S, const QStringList &Words, int &Used) {
  const TKeyRule *one = nullptr;
  for (const TKeyRule &k : S.Keys) {
    const QStringList key = QString::fromLatin1(k.Key).split(QLatin1Char(' '));
    if (key.size() == 1 && key[0] == QLatin1String("*")) {
      Used = 1;
      return &k;
    }
    if (key.size() > Words.size())
      continue;
    bool match = true;
    for (qsizetype i = 0; i < key.size() && match; ++i)
      match = Words[i].compare(key[i], Qt::CaseInsensitive) == 0;
    if (!match)
      continue;
    if (key.size() == 2) {
      Used = 2;
      return &k; // two words say more than one
    }
    if (!one)
      one = &k;
  }
  Used = 1;
  return one;
}

// The element a row of a section without a place in the model speaks of:
// its first word, but the word after the keyword in sections whose rows start
// with one (a transect's "X1", a rule's "RULE", a tag's "Node"); empty for
// the continuation rows of those.
QString RowName(const QString &Section, const QStringList &Words) {
  if (Words.isEmpty())
    return QString();
  const auto keyed = [&](const char *Key) {
    return Words[0].compare(QLatin1String(Key), Qt::CaseInsensitive) == 0 ? Words.value(1) : QString();
  };
  if (Section.compare(QLatin1String("TRANSECTS"), Qt::CaseInsensitive) == 0)
    return keyed("X1");
  if (Section.compare(QLatin1String("CONTROLS"), Qt::CaseInsensitive) == 0 ||
      Section.compare(QLatin1String("RULES"), Qt::CaseInsensitive) == 0)
    return keyed("RULE");
  if (Section.compare(QLatin1String("TAGS"), Qt::CaseInsensitive) == 0)
    return Words.value(1);
  return Words[0];
}

// One line for the whole section, counting its elements (a time series of
// a thousand rows is one element) and naming the first few; by its rows
// when none of them names an element.
void ListLostSection(const QString &Section, const QString &Shown, const std::vector<QStringList> &Rows,
                     TLoadWarnings &Warnings) {
  const QString text = QStringLiteral("Раздел %1 не перенесен").arg(Shown);
  QSet<QString> seen;
  for (const QStringList &words : Rows) {
    const QString name = RowName(Section, words);
    if (name.isEmpty() || seen.contains(name.toUpper()))
      continue;
    seen.insert(name.toUpper());
    Warnings.Add(text, name);
  }
  if (seen.isEmpty())
    for (size_t i = 0; i < Rows.size(); ++i)
      Warnings.Add(text, QStringLiteral("строка ") + QString::number(i + 1));
}

} // namespace

void ListUncarried(const TMultyTable &Set, std::initializer_list<TSectionRule> Rules, TLoadWarnings &Warnings,
                   std::initializer_list<const char *> Unlisted) {
  for (int e = 0; e < Set.Count(); ++e) {
    QString name = Set.EntryName(e);
    name.truncate(name.indexOf(QLatin1Char('=')));
    const TTextSection *table = Set.GetText(name);
    if (!table || table->Count() == 0)
      continue;
    const QString shown = QLatin1Char('[') + name.toUpper() + QLatin1Char(']');
    bool skip = false;
    for (const char *u : Unlisted)
      skip = skip || name.compare(QLatin1String(u), Qt::CaseInsensitive) == 0;
    if (skip)
      continue;
    const TSectionRule *rule = nullptr;
    for (const TSectionRule &r : Rules)
      if (name.compare(QLatin1String(r.Section), Qt::CaseInsensitive) == 0)
        rule = &r;
    if (rule && rule->Kind != TSectionRule::KeyRows)
      continue;
    const std::vector<QStringList> rows = RowWords(*table);
    if (!rule) {
      ListLostSection(name, shown, rows, Warnings);
      continue;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      const QString where = shown + QStringLiteral(", строка ") + QString::number(i + 1);
      const QStringList &words = rows[i];
      if (words.isEmpty())
        continue;
      int used = 1;
      const TKeyRule *k = RuleOf(*rule, words, used);
      if (k && !k->Default)
        continue;
      if (k && IsDefault(words.mid(used), k->Default))
        continue;
      const QString key = QString::fromLatin1(k ? k->Key : "") == QLatin1String("*")
                              ? QString()
                              : QLatin1Char(' ') + words.mid(0, used).join(QLatin1Char(' ')).toUpper();
      Warnings.Add(QStringLiteral("Не перенесено: %1%2").arg(shown, key),
                   where + QStringLiteral(": ") + words.join(QLatin1Char(' ')));
    }
  }
}

} // namespace Inp
