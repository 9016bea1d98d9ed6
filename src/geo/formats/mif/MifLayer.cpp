// The MIF/MID reader.

#include "geo/formats/mif/MifLayer.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Progress.h"
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "core/AttributeTable.h"
#include "geo/LayerKinds.h"
#include "geo/formats/CurvePoints.h"
#include "geo/formats/FormatFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// The first word of a trimmed line, upper-cased.
QString FirstWord(const QString &Line) {
  const qsizetype blank = Line.indexOf(QRegularExpression(QStringLiteral("\\s")));
  return (blank < 0 ? Line : Line.left(blank)).toUpper();
}

// The rest of a trimmed line after its first word, trimmed.
QString AfterFirstWord(const QString &Line) {
  const qsizetype blank = Line.indexOf(QRegularExpression(QStringLiteral("\\s")));
  return blank < 0 ? QString() : Line.mid(blank).trimmed();
}

// S without the white space at both ends, except the delimiter D: a TAB
// that separates a leading empty field is part of the data.
QString TrimBlanksBut(const QString &S, const QString &D) {
  qsizetype b = 0, e = S.size();
  const auto trimmable = [&](QChar c) { return c.isSpace() && !D.contains(c); };
  while (b < e && trimmable(S[b]))
    ++b;
  while (e > b && trimmable(S[e - 1]))
    --e;
  return S.mid(b, e - b);
}

// Reads the objects of the MIF lines from a position on, each failure naming
// the file and the line.
class TMifCursor {
public:
  TMifCursor(const TStringList &Lines, const QString &File) : FLines(Lines), FFile(File) {}

  int Pos = 0;
  int Count() const { return FLines.Count(); }
  bool AtEnd() const { return Pos >= FLines.Count(); }
  QString Next() { return FLines[Pos++].trimmed(); }
  QString Peek(int Ahead) const { return Pos + Ahead < Count() ? FLines[Pos + Ahead].trimmed() : QString(); }

  [[noreturn]] void Fail(int Line, const QString &What) const {
    throw ERvError(QStringLiteral("Файл %1, строка %2: %3").arg(FFile).arg(Line + 1).arg(What));
  }

  // A count on line Line (the text Text): a whole number, not more than the lines left.
  int CountOf(const QString &Text, int Line, int PerLine = 1) const {
    qint32 n = 0;
    if (!TryStrToInt(Text.trimmed(), n) || n < 0)
      Fail(Line, QStringLiteral("число \"%1\" не целое").arg(Text.trimmed()));
    if (qint64(n) > qint64(Count() - Pos) * PerLine)
      Fail(Line, QStringLiteral("число %1 больше оставшихся строк (%2)").arg(n).arg(Count() - Pos));
    return n;
  }

  // The next coordinate pair from the front of Text (consumed).
  TFPoint Pair(QString &Text, int Line) const {
    TFPoint p;
    p.X = Number(Text, Line, QStringLiteral("X"));
    p.Y = Number(Text, Line, QStringLiteral("Y"));
    return p;
  }

  // A line of one pair.
  TFPoint PairLine() {
    const int line = Pos;
    QString t = Next();
    return Pair(t, line);
  }

  // m points, one pair per line.
  std::vector<TFPoint> Points(int M) {
    std::vector<TFPoint> pts;
    pts.reserve(size_t(M));
    for (int k = 0; k < M; ++k)
      pts.push_back(PairLine());
    return pts;
  }

  // Sections of "count line, then its pairs", as parts of G.
  void Sections(TGeometry &G, int K) {
    for (int s = 0; s < K; ++s) {
      const int line = Pos;
      const int m = CountOf(Next(), line);
      const std::vector<TFPoint> pts = Points(m);
      G.AddPart(pts.data(), m);
    }
  }

private:
  double Number(QString &Text, int Line, const QString &Which) const {
    Text = Text.trimmed();
    const qsizetype blank = Text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    const QString word = blank < 0 ? Text : Text.left(blank);
    Text = blank < 0 ? QString() : Text.mid(blank);
    double v = 0;
    if (!TryStrToFloat(word, v))
      Fail(Line, QStringLiteral("координата %1 \"%2\" не число").arg(Which, word));
    return v;
  }

  const TStringList &FLines;
  QString FFile;
};

std::unique_ptr<TGeometry> EmptyShape(int Type) {
  auto g = std::make_unique<TGeometry>(0, nullptr, 0);
  g->ShapeType = Type;
  return g;
}

// Reads the statement of a POINT, LINE, PLINE or REGION whose keyword line
// (Line, its text Text) was just taken; null for another statement.
std::unique_ptr<TGeometry> ReadLinework(TMifCursor &C, const QString &Word, const QString &Text, int Line) {
  QString rest = AfterFirstWord(Text);
  if (Word == QLatin1String("POINT")) {
    auto g = std::make_unique<TGeometry>(C.Pair(rest, Line));
    return g;
  }
  if (Word == QLatin1String("LINE")) {
    const TFPoint pts[2] = {C.Pair(rest, Line), C.Pair(rest, Line)};
    auto g = EmptyShape(3);
    g->AddPart(pts, 2);
    return g;
  }
  if (Word == QLatin1String("PLINE")) {
    auto g = EmptyShape(3);
    if (FirstWord(rest) == QLatin1String("MULTIPLE")) {
      C.Sections(*g, C.CountOf(AfterFirstWord(rest), Line));
      return g;
    }
    int countLine = Line;
    if (rest.isEmpty()) { // the count on a line of its own
      countLine = C.Pos;
      rest = C.Next();
    }
    const int n = C.CountOf(rest, countLine);
    const std::vector<TFPoint> pts = C.Points(n);
    g->AddPart(pts.data(), n);
    return g;
  }
  if (Word == QLatin1String("REGION")) {
    auto g = EmptyShape(5);
    C.Sections(*g, C.CountOf(rest, Line));
    return g;
  }
  if (Word == QLatin1String("MULTIPOINT")) { // a point object of several points, each a part
    const std::vector<TFPoint> pts = C.Points(C.CountOf(rest, Line));
    auto g = EmptyShape(1);
    for (const TFPoint &p : pts)
      g->AddPart(&p, 1);
    return g;
  }
  return nullptr;
}

// The numbers that follow a box on its line, or else on the next line (the
// angles of an arc, the rounding of a rectangle).
double TrailingNumber(TMifCursor &C, QString &Rest, int Line) {
  if (Rest.trimmed().isEmpty()) {
    Line = C.Pos;
    Rest = C.Next();
  }
  const QString text = Rest.trimmed();
  const qsizetype blank = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
  const QString word = blank < 0 ? text : text.left(blank);
  Rest = blank < 0 ? QString() : text.mid(blank);
  double v = 0;
  if (!TryStrToFloat(word, v))
    C.Fail(Line, QStringLiteral("число \"%1\" не число").arg(word));
  return v;
}

// An arc of the ellipse in the box A-B, counter-clockwise from the angle S to
// E (degrees), as a polyline.
std::unique_ptr<TGeometry> ArcShape(const TFPoint &A, const TFPoint &B, double S, double E) {
  double sweep = std::fmod(E - S, 360.0);
  if (sweep <= 0)
    sweep += 360;
  const std::vector<TFPoint> pts = ArcVertices({(A.X + B.X) / 2, (A.Y + B.Y) / 2}, std::abs(B.X - A.X) / 2,
                                               std::abs(B.Y - A.Y) / 2, S * std::numbers::pi / 180,
                                               sweep * std::numbers::pi / 180);
  auto g = EmptyShape(3);
  g->AddPart(pts.data(), int(pts.size()));
  return g;
}

// A rectangle whose corners are quarter ellipses of the radii R (the half of
// the rounding, at most half the side), as a polygon.
std::unique_ptr<TGeometry> RoundRectShape(const TFPoint &A, const TFPoint &B, double Rounding) {
  const double x0 = std::min(A.X, B.X), x1 = std::max(A.X, B.X), y0 = std::min(A.Y, B.Y), y1 = std::max(A.Y, B.Y);
  const double rx = std::clamp(std::abs(Rounding) / 2, 0.0, (x1 - x0) / 2);
  const double ry = std::clamp(std::abs(Rounding) / 2, 0.0, (y1 - y0) / 2);
  const double q = std::numbers::pi / 2;
  const TFPoint centres[4] = {{x1 - rx, y0 + ry}, {x1 - rx, y1 - ry}, {x0 + rx, y1 - ry}, {x0 + rx, y0 + ry}};
  std::vector<TFPoint> ring;
  for (int k = 0; k < 4; ++k) {
    const std::vector<TFPoint> corner = ArcVertices(centres[k], rx, ry, -q + k * q, q);
    ring.insert(ring.end(), corner.begin(), corner.end());
  }
  auto g = EmptyShape(5);
  g->AddPart(ring.data(), int(ring.size()));
  return g;
}

// Passes over the K parts of a collection and the style lines among them.
void SkipCollection(TMifCursor &C, int K) {
  while (K > 0 && !C.AtEnd()) {
    const int line = C.Pos;
    const QString text = C.Next();
    if (ReadLinework(C, FirstWord(text), text, line))
      --K;
  }
}

// The next object of the data section; null for a line that starts none.
std::unique_ptr<TGeometry> ReadObject(TMifCursor &C) {
  const int line = C.Pos;
  const QString text = C.Next();
  const QString word = FirstWord(text);
  if (word.isEmpty())
    return nullptr;
  if (std::unique_ptr<TGeometry> g = ReadLinework(C, word, text, line))
    return g;
  QString rest = AfterFirstWord(text);
  if (word == QLatin1String("ARC")) {
    const TFPoint a = C.Pair(rest, line), b = C.Pair(rest, line);
    const double s = TrailingNumber(C, rest, line);
    return ArcShape(a, b, s, TrailingNumber(C, rest, line));
  }
  if (word == QLatin1String("ROUNDRECT")) {
    const TFPoint a = C.Pair(rest, line), b = C.Pair(rest, line);
    return RoundRectShape(a, b, TrailingNumber(C, rest, line));
  }
  if (word == QLatin1String("ELLIPSE")) {
    const TFPoint pts[2] = {C.Pair(rest, line), C.Pair(rest, line)};
    auto g = EmptyShape(6);
    g->AddPart(pts, 2);
    return g;
  }
  if (word == QLatin1String("RECT")) {
    const TFPoint a = C.Pair(rest, line), b = C.Pair(rest, line);
    const TFPoint pts[4] = {{a.X, a.Y}, {a.X, b.Y}, {b.X, b.Y}, {b.X, a.Y}};
    auto g = EmptyShape(5);
    g->AddPart(pts, 4);
    return g;
  }
  if (word == QLatin1String("NONE"))
    return EmptyShape(0);
  if (word == QLatin1String("COLLECTION")) {
    SkipCollection(C, C.CountOf(rest, line));
    return EmptyShape(0);
  }
  if (word == QLatin1String("TEXT")) {
    // The string stands on the TEXT line or on a line of its own; the box
    // corners follow it. The lines after the box pass as other lines.
    const int boxAhead = rest.isEmpty() ? 1 : 0;
    if (C.Pos + boxAhead >= C.Count())
      return EmptyShape(0);
    QString box = C.Peek(boxAhead);
    auto g = std::make_unique<TGeometry>(C.Pair(box, C.Pos + boxAhead));
    return g;
  }
  return nullptr; // styles, skipped objects and their continuation lines
}

const std::pair<const char *, const char *> kTypeWords[] = {
    {"INTEGER", "N"}, {"SMALLINT", "N"}, {"DECIMAL", "F"}, {"FLOAT", "F"}, {"DATE", "D"}, {"CHAR", "C"}};

// The charset named by the "Charset" line of a MIF header (its bytes are ASCII).
QByteArray DeclaredCharset(const QByteArray &Mif) {
  static const QRegularExpression charset(QStringLiteral("^\\s*charset\\s+\"([^\"]*)\""),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  const qsizetype data = Mif.indexOf("\nData");
  const QRegularExpressionMatch m = charset.match(QString::fromLatin1(data < 0 ? Mif : Mif.left(data)));
  return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

TStringList LoadMifText(const QString &Path, const QByteArray &Charset) {
  QFile f(Path);
  OpenOrFail(f, QIODevice::ReadOnly);
  TStringList lines;
  lines.SetText(MifText(f.readAll(), Charset));
  return lines;
}

} // namespace

QString MifText(const QByteArray &Data, const QByteArray &Charset) {
  if (DetectBom(Data) != TTextEncoding::Ansi)
    return DecodeText(Data);
  const QByteArray name = Charset.toLower();
  if (name == "utf-8" || name == "utf8")
    return QString::fromUtf8(Data);
  // MapInfo's names of the code pages other than Windows-1251 (the default).
  static const std::pair<const char *, const char *> pages[] = {
      {"windowslatin1", "windows-1252"}, {"windowslatin2", "windows-1250"}, {"windowsgreek", "windows-1253"},
      {"windowsturkish", "windows-1254"}, {"windowshebrew", "windows-1255"}, {"windowsarabic", "windows-1256"},
      {"windowsbaltic", "windows-1257"},  {"iso8859_1", "ISO-8859-1"},       {"iso8859_5", "ISO-8859-5"},
      {"codepage437", "IBM437"},          {"codepage866", "IBM866"}};
  for (const auto &[mif, codec] : pages)
    if (name == mif) {
      QStringDecoder decode(codec);
      if (decode.isValid())
        return decode(Data);
    }
  return AnsiToString(Data);
}

QString VGLayerMIF::Open(const QString &FName) {
  const QString mifPath = SiblingFile(FName, QStringLiteral(".mif"));
  const QString midPath = SiblingFile(FName, QStringLiteral(".mid"));
  QFile raw(mifPath);
  OpenOrFail(raw, QIODevice::ReadOnly);
  const QByteArray bytes = raw.readAll();
  const QByteArray charset = DeclaredCharset(bytes);
  TStringList mifLines;
  mifLines.SetText(MifText(bytes, charset));
  // The objects of a MIF whose MID was lost are still a drawing; a MID that
  // is there but cannot be opened is an error.
  const bool withMid = QFile::exists(midPath);
  const TStringList midLines = withMid ? LoadMifText(midPath, charset) : TStringList();
  Progress().Show(QString(), QFileInfo(FName).fileName());
  const QString result = ReadTexts(mifLines, withMid ? &midLines : nullptr, mifPath);
  Name = FName;
  Caption = FName;
  return result;
}

QString VGLayerMIF::OpenMem(const TStringList &MIF, const TStringList &MID, const QString &FileName) {
  return ReadTexts(MIF, &MID, FileName);
}

QString VGLayerMIF::ReadTexts(const TStringList &MIF, const TStringList *MID, const QString &FileName) {
  const THideProgress hide;
  TMemTable &sem = *Sem();
  if (sem.Count() != 0)
    return QStringLiteral("Layer must be empty");
  const QString file = FileName.isEmpty() ? QStringLiteral("MIF") : FileName;
  const QString midFile = FileName.isEmpty() ? QStringLiteral("MID") : SiblingFile(FileName, QStringLiteral(".mid"));
  // TAB unless the header names another: the format's own default.
  FDelimiter = QStringLiteral("\t");
  TMifCursor c(MIF, file);

  // Header, up to the column count.
  int columns = -1;
  while (!c.AtEnd() && columns < 0) {
    const int line = c.Pos;
    const QString raw = MIF[c.Pos++];
    const QString text = raw.trimmed();
    const QString word = FirstWord(text);
    if (word == QLatin1String("DELIMITER")) {
      // The character between the quotes as it stands, so that a TAB works.
      const qsizetype q = raw.indexOf(QLatin1Char('"'));
      if (q >= 0 && q + 1 < raw.size())
        FDelimiter = raw.mid(q + 1, 1);
    } else if (word == QLatin1String("COLUMNS")) {
      // Only a bound of the declarations read: fewer lines end the reading.
      if (!TryStrToInt(AfterFirstWord(text), columns) || columns < 0)
        c.Fail(line, QStringLiteral("число столбцов \"%1\" не целое").arg(AfterFirstWord(text)));
    }
  }
  QString result = QStringLiteral("EOF before data");

  // Column declarations.
  std::vector<int> numeric;
  int declared = 0;
  // Names taken, as columns compare them (letter case ignored), and how many
  // underscores the next repetition of a declared name starts from: a count
  // that runs on past the declarations into the objects ("Pen" after "Pen")
  // must not try every shorter name again for each repetition.
  QSet<QString> taken;
  for (int col = 1; col <= sem.ColCnt(false); ++col)
    taken.insert(sem.ColName(col).toCaseFolded());
  QHash<QString, int> repeats;
  for (; columns > 0 && declared < columns && !c.AtEnd(); ++declared) {
    // "Data" alone declares nothing: a count past the declarations ends
    // there rather than taking every object's line for a column.
    if (c.Peek(0).compare(QLatin1String("DATA"), Qt::CaseInsensitive) == 0)
      break;
    const QString text = c.Next();
    const qsizetype blank = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    QString name = blank < 0 ? text : text.left(blank);
    const QString type = blank < 0 ? QString() : text.mid(blank).trimmed().toUpper();
    // A declared "name=caption" is made unique on its name part, so that the loop ends.
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    QString caption = eq < 0 ? QString() : name.mid(eq);
    if (eq >= 0)
      name = name.left(eq);
    QString letter = QStringLiteral("?");
    for (const auto &[w, l] : kTypeWords)
      if (type.startsWith(QLatin1String(w))) {
        letter = QLatin1String(l);
        break;
      }
    int maxLen = 0, maxDec = 0;
    if (const qsizetype open = type.indexOf(QLatin1Char('(')); open >= 0) {
      const qsizetype close = type.indexOf(QLatin1Char(')'), open);
      const QStringList nums = type.mid(open + 1, close < 0 ? -1 : close - open - 1).split(QLatin1Char(','));
      maxLen = StrToIntDefault(nums.value(0).trimmed(), 0);
      maxDec = StrToIntDefault(nums.value(1).trimmed(), 0);
    }
    if (!MID)
      continue; // no values to hold
    int &underscores = repeats[name.toCaseFolded()];
    name += QString(underscores, QLatin1Char('_'));
    while (taken.contains(name.toCaseFolded())) {
      name += QLatin1Char('_');
      ++underscores;
    }
    taken.insert(name.toCaseFolded());
    const int col = sem.AddCol(QStringLiteral("%1%2\r\nType=%3\r\nMaxLen=%4\r\nMaxDec=%5")
                                   .arg(name, caption, letter)
                                   .arg(maxLen)
                                   .arg(maxDec));
    for (const char *w : {"INTEGER", "FLOAT", "DECIMAL", "DATE", "SMALLINT"})
      if (type.contains(QLatin1String(w))) {
        numeric.push_back(col);
        break;
      }
  }

  // Objects.
  if (declared >= columns && columns >= 0) {
    while (!c.AtEnd() && FirstWord(c.Peek(0)) != QLatin1String("DATA"))
      ++c.Pos;
    if (!c.AtEnd()) {
      ++c.Pos;
      while (!c.AtEnd()) {
        if (Progress().Percent(int(qint64(c.Pos) * 50 / c.Count())))
          return QStringLiteral("Canceled by user");
        if (const std::unique_ptr<TGeometry> g = ReadObject(c))
          NewGeom(*g);
      }
      result.clear();
    }
  }

  if (!MID && declared > 0)
    LastErr.Add(QStringLiteral("Файл %1: нет файла значений %2, объекты прочитаны без атрибутов")
                    .arg(file, QFileInfo(midFile).fileName()));

  // Values: MID line k fills object k.
  if (MID && sem.ColCnt(false) > 0) {
    const TStringList &mid = *MID;
    int j = 0;
    while (j < mid.Count()) {
      if (Progress().Percent(50 + int(qint64(j) * 50 / mid.Count())))
        return QStringLiteral("Canceled by user");
      const int first = j;
      QString line = TrimBlanksBut(mid[j++], FDelimiter);
      for (int col = 1; col <= sem.ColCnt(false); ++col) {
        QString value;
        const bool num = sem.IsNum(col);
        if (num || !line.startsWith(QLatin1Char('"'))) {
          const qsizetype d = line.indexOf(FDelimiter);
          value = d < 0 ? line : line.left(d);
          line = d < 0 ? QString() : line.mid(d + FDelimiter.size());
          if (num) {
            value = value.trimmed();
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
              value = value.mid(1, value.size() - 2);
          }
        } else {
          // A quoted text ends at a quote that is not doubled, on this line or a later one.
          qsizetype at = 1;
          for (;;) {
            const qsizetype q = line.indexOf(QLatin1Char('"'), at);
            if (q < 0) {
              if (j < mid.Count()) {
                value += line.mid(at) + QStringLiteral("\r\n");
                line = mid[j++];
                at = 0;
                continue;
              }
              value += line.mid(at);
              line.clear();
              break;
            }
            if (q + 1 < line.size() && line[q + 1] == QLatin1Char('"')) {
              value += line.mid(at, q + 1 - at);
              at = q + 2;
              continue;
            }
            value += line.mid(at, q - at);
            line = line.mid(q + 1);
            if (line.startsWith(FDelimiter))
              line = line.mid(FDelimiter.size());
            break;
          }
        }
        try {
          sem.AddStr(col, value);
        } catch (const std::exception &e) {
          throw ERvError(QStringLiteral("Файл %1, строка %2, поле %3: %4")
                             .arg(midFile)
                             .arg(first + 1)
                             .arg(sem.ColName(col), FailureText(e)));
        }
      }
    }
  }
  for (int col : numeric)
    sem.SetType(col, QStringLiteral("Float"));
  return result;
}

void RegisterMifLayerKind(TLayerKinds &Kinds) {
  // A project writes the layer as "VGLayer"; the name serves the open command.
  Kinds.Register(
      QStringLiteral("VGLayerMIF"), TLayerBlock::Vector, [](const QString &Name) { return std::make_unique<VGLayerMIF>(Name); },
      [](const QString &Name) { return std::make_unique<VGLayer>(Name, -1); });
}
