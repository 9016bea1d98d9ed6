/*
 * Turns a device's table, column and filter settings into a select statement with placeholders.
 * BuildPollQuery checks the names, has the filter split into tokens and parsed, and keeps the
 * statement's head together with the filter's literals. The parser appends a literal to the bind
 * list at the moment it writes the placeholder, so text and values must stay in the same
 * left-to-right order. Sql and Binds have to be called with the same Last, as both add the time
 * condition or both leave it out. Input outside the grammar ends the build with ERvError.
 */
#include "calc/DataPollQuery.h"

#include "core/DateTimeFormat.h"
#include "core/Errors.h"

#include <cmath>
#include <vector>

namespace {
// Being noreturn, it lets Literal and Predicate end in a refusal without returning a value.
[[noreturn]] void Refuse(const QString &Why) { throw ERvError(Why); }

bool NameChar(QChar C) { return C.isLetterOrNumber() || C == QLatin1Char('_'); }

// A Filter longer than this, or nested deeper, is refused before it is
// parsed: the parser descends once per parenthesis or NOT, and a project file
// may carry anything.
constexpr int kMaxFilterLength = 4000; // characters
constexpr int kMaxFilterDepth = 64;    // parentheses and NOTs inside one another

// Control characters (NUL among them) and halves of a surrogate pair that
// stand alone reach a driver as bytes it may cut or misread. Between the
// words of a Filter, tabs and line breaks are only blanks (Spaces).
bool HasUnsafeChars(const QString &S, bool Spaces = false) {
  for (int i = 0; i < S.size(); ++i) {
    const QChar c = S[i];
    if (c.category() == QChar::Other_Control &&
        !(Spaces && (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))))
      return true;
    if (c.isHighSurrogate()) {
      if (i + 1 >= S.size() || !S[i + 1].isLowSurrogate())
        return true;
      // Steps over the low half too, or the next turn would take it for one standing alone.
      ++i;
    } else if (c.isLowSurrogate()) {
      return true;
    }
  }
  return false;
}

// Compares whole words in any case. A quoted name still carries its quotes here, so "select" in
// quotes does not match.
bool Reserved(const QString &Word) {
  static const QStringList words = {"and", "or", "not", "like", "is", "null", "in", "between", "select",
                                    "union", "exists", "from", "where", "escape"};
  return words.contains(Word.toLower());
}

// Filter tokens.
enum class TKind { Name, Number, String, Op, LParen, RParen, Comma, End };
// For a quoted Name the Text keeps its quotes; for a String it is the content, with the outer
// quotes gone and doubled ones made single.
struct TTok {
  TKind Kind;
  QString Text;
};

// Recursive descent over a token list that the constructor fills completely. One object serves one
// Parse, since FPos is not set back, and the Binds list must outlive it.
class TFilterParser {
public:
  TFilterParser(const QString &Text, const QString &Driver, QVariantList &Binds)
      : FDriver(Driver), FBinds(Binds) {
    if (Text.size() > kMaxFilterLength)
      Refuse(QStringLiteral("условие отбора длиннее %1 знаков").arg(kMaxFilterLength));
    if (HasUnsafeChars(Text, true))
      Refuse(QStringLiteral("управляющий или неполный знак в условии отбора"));
    Scan(Text);
  }

  // A list of one token holds just End, so an empty or blank filter is refused instead of
  // selecting every row. The filter a = 5 or b like 'x' comes out as a = ? OR b LIKE ?, with 5 and
  // x bound.
  QString Parse() {
    if (FToks.size() == 1)
      Refuse(QStringLiteral("пустое условие отбора"));
    QString sql = Expr();
    // Expr stops at the first token it cannot use, as in "a = 1 b"; without this check the rest
    // would be dropped silently.
    if (Peek().Kind != TKind::End)
      Refuse(QStringLiteral("лишний текст в условии отбора: ") + Peek().Text);
    return sql;
  }

private:
  void Scan(const QString &S) {
    int i = 0;
    while (i < S.size()) {
      const QChar c = S[i];
      if (c.isSpace()) {
        ++i;
      } else if (c == QLatin1Char('\'')) {
        QString v;
        ++i;
        for (;;) {
          if (i >= S.size())
            Refuse(QStringLiteral("незакрытая строка в условии отбора"));
          if (S[i] == QLatin1Char('\'')) {
            // A doubled quote stands for one quote inside the string: 'a''b' yields a'b.
            if (i + 1 < S.size() && S[i + 1] == QLatin1Char('\'')) {
              v += QLatin1Char('\'');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          v += S[i++];
        }
        // The check in the constructor let tabs and line breaks through as blanks; inside a string
        // they are refused.
        if (HasUnsafeChars(v))
          Refuse(QStringLiteral("управляющий или неполный знак в условии отбора"));
        FToks.push_back({TKind::String, v});
      } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < S.size() && S[i + 1].isDigit())) {
        int j = i;
        // Takes digits and dots loosely: 1.2.3 passes here and fails in Literal when it is
        // converted, while 12ab is refused at once.
        while (j < S.size() && (S[j].isDigit() || S[j] == QLatin1Char('.')))
          ++j;
        if (j < S.size() && NameChar(S[j]))
          Refuse(QStringLiteral("неверное число в условии отбора: ") + S.mid(i, j - i + 1));
        FToks.push_back({TKind::Number, S.mid(i, j - i)});
        i = j;
      } else if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        const int end = S.indexOf(close, i + 1);
        if (end < 0)
          Refuse(QStringLiteral("незакрытое имя в условии отбора"));
        // Square brackets get past this check for QODBC alone; for another driver the bracket is
        // no name character.
        FToks.push_back({TKind::Name, CheckedSqlName(S.mid(i, end - i + 1), FDriver)});
        i = end + 1;
      } else if (NameChar(c)) {
        int j = i;
        while (j < S.size() && (NameChar(S[j]) || S[j] == QLatin1Char('.')))
          ++j;
        // Keywords become Name tokens as well and are told apart by IsWord, so the name check has
        // to wait until Operand.
        FToks.push_back({TKind::Name, S.mid(i, j - i)});
        i = j;
      } else if (c == QLatin1Char('(')) {
        FToks.push_back({TKind::LParen, QStringLiteral("(")}), ++i;
      } else if (c == QLatin1Char(')')) {
        FToks.push_back({TKind::RParen, QStringLiteral(")")}), ++i;
      } else if (c == QLatin1Char(',')) {
        FToks.push_back({TKind::Comma, QStringLiteral(",")}), ++i;
      } else {
        // Two-character operators come before their one-character beginnings, or <= would be read
        // as < and =. There is no minus sign, so -5 is refused.
        static const char *const ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
        bool found = false;
        for (const char *op : ops)
          if (S.mid(i).startsWith(QLatin1String(op))) {
            FToks.push_back({TKind::Op, QLatin1String(op)});
            i += int(qstrlen(op));
            found = true;
            break;
          }
        if (!found)
          Refuse(QStringLiteral("недопустимый знак в условии отбора: ") + c);
      }
    }
    FToks.push_back({TKind::End, QString()});
  }

  // Looking past the end gives the End token again, which Scan puts last in every list.
  const TTok &Peek(int Ahead = 0) const { return FToks[std::min(FPos + Ahead, int(FToks.size()) - 1)]; }
  bool IsWord(const char *W, int Ahead = 0) const {
    return Peek(Ahead).Kind == TKind::Name && Peek(Ahead).Text.compare(QLatin1String(W), Qt::CaseInsensitive) == 0;
  }
  void Expect(const char *W) {
    if (!IsWord(W))
      Refuse(QStringLiteral("в условии отбора ожидается ") + QString::fromLatin1(W).toUpper());
    ++FPos;
  }
  void ExpectKind(TKind K, const char *What) {
    if (Peek().Kind != K)
      Refuse(QStringLiteral("в условии отбора ожидается ") + QLatin1String(What));
    ++FPos;
  }

  // OR binds loosest, then AND, then NOT, as in SQL itself, so a = 1 or b = 2 and c = 3 needs no
  // added parentheses to keep its meaning.
  QString Expr() {
    QString s = Term();
    while (IsWord("or")) {
      ++FPos;
      s += QStringLiteral(" OR ") + Term();
    }
    return s;
  }
  QString Term() {
    QString s = Factor();
    while (IsWord("and")) {
      ++FPos;
      s += QStringLiteral(" AND ") + Factor();
    }
    return s;
  }
  QString Factor() {
    if (IsWord("not")) {
      ++FPos;
      TDeeper deeper(*this);
      return QStringLiteral("NOT ") + Factor();
    }
    if (Peek().Kind == TKind::LParen) {
      ++FPos;
      TDeeper deeper(*this);
      QString s = Expr();
      ExpectKind(TKind::RParen, ")");
      return QLatin1Char('(') + s + QLatin1Char(')');
    }
    return Predicate();
  }

  // One level of nesting while it lives.
  struct TDeeper {
    explicit TDeeper(TFilterParser &P) : FP(P) {
      // Level 64 is still accepted and level 65 refused, which bounds the recursion of Factor and
      // Expr.
      if (++FP.FDepth > kMaxFilterDepth)
        Refuse(QStringLiteral("условие отбора вложено глубже %1 уровней").arg(kMaxFilterDepth));
    }
    ~TDeeper() { --FP.FDepth; }
    TDeeper(const TDeeper &) = delete;
    TDeeper &operator=(const TDeeper &) = delete;
    TFilterParser &FP;
  };
  QString Literal() {
    const TTok t = Peek();
    if (t.Kind == TKind::String) {
      ++FPos;
      FBinds.push_back(t.Text);
      return QStringLiteral("?");
    }
    if (t.Kind == TKind::Number) {
      ++FPos;
      bool ok = false;
      // Whole numbers are bound as integers and others as doubles: 5 stays 5, 1.5 becomes a
      // double. A whole number too large for 64 bits also falls through to double.
      const qint64 i = t.Text.toLongLong(&ok);
      if (ok) {
        FBinds.push_back(i);
      } else {
        const double d = t.Text.toDouble(&ok);
        if (!ok)
          Refuse(QStringLiteral("неверное число в условии отбора: ") + t.Text);
        FBinds.push_back(d);
      }
      return QStringLiteral("?");
    }
    Refuse(QStringLiteral("в условии отбора ожидается число или строка"));
  }
  QString Operand() {
    const TTok t = Peek();
    if (t.Kind != TKind::Name)
      return Literal();
    // Bars keywords from standing as columns, so x = null is refused and IS NULL has to be used.
    if (Reserved(t.Text))
      Refuse(QStringLiteral("недопустимое слово в условии отбора: ") + t.Text);
    // A name directly before a parenthesis would be a function call. The keyword IN does not get
    // here, because Predicate consumes it itself.
    if (Peek(1).Kind == TKind::LParen)
      Refuse(QStringLiteral("вызов функции в условии отбора: ") + t.Text);
    ++FPos;
    return t.Text.startsWith(QLatin1Char('"')) || t.Text.startsWith(QLatin1Char('['))
               ? t.Text
               : CheckedSqlName(t.Text, FDriver);
  }
  QString Predicate() {
    QString s = Operand();
    if (Peek().Kind == TKind::Op) {
      const QString op = Peek().Text == QLatin1String("!=") ? QStringLiteral("<>") : Peek().Text;
      ++FPos;
      return s + QLatin1Char(' ') + op + QLatin1Char(' ') + Operand();
    }
    if (IsWord("is")) {
      ++FPos;
      QString r = s + QStringLiteral(" IS ");
      if (IsWord("not")) {
        ++FPos;
        r += QStringLiteral("NOT ");
      }
      Expect("null");
      return r + QStringLiteral("NULL");
    }
    QString neg;
    if (IsWord("not")) {
      ++FPos;
      // After NOT one of LIKE, BETWEEN or IN must follow; otherwise the refusal at the end is
      // reached.
      neg = QStringLiteral("NOT ");
    }
    if (IsWord("like")) {
      ++FPos;
      return s + QLatin1Char(' ') + neg + QStringLiteral("LIKE ") + Operand();
    }
    if (IsWord("between")) {
      ++FPos;
      // The lower bound is parsed in a statement of its own: inside one expression C++ may
      // evaluate either Operand first, and the two bound values could change places.
      const QString lo = Operand();
      Expect("and");
      return s + QLatin1Char(' ') + neg + QStringLiteral("BETWEEN ") + lo + QStringLiteral(" AND ") + Operand();
    }
    if (IsWord("in")) {
      ++FPos;
      ExpectKind(TKind::LParen, "(");
      // The list takes literals but no columns, and an empty one is refused because the first
      // Literal is required.
      QStringList items{Literal()};
      while (Peek().Kind == TKind::Comma) {
        ++FPos;
        items << Literal();
      }
      ExpectKind(TKind::RParen, ")");
      return s + QLatin1Char(' ') + neg + QStringLiteral("IN (") + items.join(QStringLiteral(", ")) +
             QLatin1Char(')');
    }
    Refuse(QStringLiteral("в условии отбора ожидается сравнение"));
  }

  QString FDriver;
  // The caller's list, which is appended to and not cleared; a refusal may leave part of the
  // literals in it.
  QVariantList &FBinds;
  std::vector<TTok> FToks;
  int FPos = 0;
  int FDepth = 0;
};
} // namespace

// Returns the name trimmed but otherwise unchanged, quotes included. A quoted name is taken as a
// whole, so a dot inside it separates nothing, and "a"."b" is refused for its inner quotes.
QString CheckedSqlName(const QString &Name, const QString &Driver) {
  const QString n = Name.trimmed();
  if (n.isEmpty())
    Refuse(QStringLiteral("пустое имя"));
  if (HasUnsafeChars(n))
    Refuse(QStringLiteral("управляющий или неполный знак в имени"));
  const bool bracket = Driver == QLatin1String("QODBC") && n.startsWith(QLatin1Char('['));
  if (n.startsWith(QLatin1Char('"')) || bracket) {
    const QChar close = bracket ? QLatin1Char(']') : QLatin1Char('"');
    const QString inner = n.mid(1, n.size() - 2);
    if (n.size() < 3 || !n.endsWith(close) || inner.contains(QLatin1Char('"')) || inner.contains(QLatin1Char('[')) ||
        inner.contains(QLatin1Char(']')) || inner.contains(QLatin1Char('`')) ||
        inner.contains(QLatin1Char(';')))
      Refuse(QStringLiteral("недопустимое имя: ") + n);
    return n;
  }
  // dbo.t gives two parts and passes; a.b.c gives three, and .t has an empty part, so both are
  // refused.
  const QStringList parts = n.split(QLatin1Char('.'));
  if (parts.size() > 2)
    Refuse(QStringLiteral("недопустимое имя: ") + n);
  for (const QString &p : parts) {
    if (p.isEmpty() || p[0].isDigit() || Reserved(p))
      Refuse(QStringLiteral("недопустимое имя: ") + n);
    for (QChar c : p)
      if (!NameChar(c))
        Refuse(QStringLiteral("недопустимое имя: ") + n);
  }
  return n;
}

QString FilterToSql(const QString &Filter, const QString &Driver, QVariantList &Binds) {
  return TFilterParser(Filter, Driver, Binds).Parse();
}

TPollQuery BuildPollQuery(const QString &TableName, const QString &TimeFld, const QString &ValFld,
                          const QString &Filter, const QString &DTFormat, const QString &Driver, QString &Column) {
  TPollQuery q;
  // Column is set ahead of each check, so when one throws the caller still holds the name of the
  // setting at fault; success clears it.
  Column = QStringLiteral("TableName");
  const QString table = CheckedSqlName(TableName, Driver);
  Column = QStringLiteral("TimeFld");
  q.TimeFld = CheckedSqlName(TimeFld, Driver);
  Column = QStringLiteral("ValFld");
  const QString val = CheckedSqlName(ValFld, Driver);
  Column = QStringLiteral("Filter");
  const QString filter = FilterToSql(Filter, Driver, q.FilterBinds);
  Column = QStringLiteral("DTFormat");
  FormatMoment(DTFormat, 0); // a format that cannot write a moment is refused here
  Column.clear();
  q.DTFormat = DTFormat.trimmed().isEmpty() ? QStringLiteral("yyyy-mm-dd hh:nn:ss") : DTFormat;
  // The parentheses around the filter matter once Sql appends its time condition: without them a =
  // 1 or b = 2 would have that condition applied to b = 2 alone.
  q.Head = QStringLiteral("select ") + q.TimeFld + QStringLiteral(" as Moment, ") + val +
           QStringLiteral(" as Value from ") + table + QStringLiteral(" where (") + filter + QLatin1Char(')');
  return q;
}

// Ordered by time, so the newest row comes last.
QString TPollQuery::Sql(double Last) const {
  return Head + (std::isnan(Last) ? QString() : QStringLiteral(" and (") + TimeFld + QStringLiteral(" > ?)")) +
         QStringLiteral(" order by ") + TimeFld;
}

QVariantList TPollQuery::Binds(double Last) const {
  QVariantList b = FilterBinds;
  // The moment goes behind the filter's literals because its placeholder follows theirs.
  if (!std::isnan(Last))
    b.push_back(FormatMoment(DTFormat, Last));
  return b;
}
