// Section-table set: the lines of an engine input file and back.

#include "inp/SectionTables.h"

#include "core/TextCodec.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <algorithm>

namespace {

QString NameOf(const QString &Name) {
  const qsizetype eq = Name.indexOf(QLatin1Char('='));
  return eq < 0 ? Name : Name.left(eq);
}

// The word columns "0", "1", ... of a table, up to the first number it lacks.
std::vector<int> WordColumns(TMemTable &Table) {
  std::vector<int> cols;
  for (int n = 0;; ++n) {
    const int c = Table.ColID(QString::number(n));
    if (c <= 0)
      break;
    cols.push_back(c);
  }
  Table.LastErr.clear(); // the probe for the missing number is no error
  return cols;
}

} // namespace

TMultyTable::TMultyTable() = default;

TMultyTable::~TMultyTable() { Close(); }

void TMultyTable::ReleaseLayer(VGLayer *Layer) {
  if (Layer && --Layer->ReferCount <= 0)
    delete Layer;
}

void TMultyTable::Close() {
  for (TEntry &e : FList)
    ReleaseLayer(e.Layer);
  FList.clear();
}

QString TMultyTable::StoredName(const QString &Name) {
  return Name.contains(QLatin1Char('=')) ? Name : Name + QLatin1Char('=');
}

int TMultyTable::IndexOf(const QString &Name) const {
  // Compared in place: writers look their sections up for many rows.
  auto nameOf = [](const QString &N) {
    const qsizetype eq = N.indexOf(QLatin1Char('='));
    return eq < 0 ? QStringView(N) : QStringView(N).left(eq);
  };
  const QStringView key = nameOf(Name);
  for (size_t i = 0; i < FList.size(); ++i)
    if (nameOf(FList[i].Name).compare(key, Qt::CaseInsensitive) == 0)
      return int(i);
  return -1;
}

TMemTable *TMultyTable::AddTable(const QString &Name, int Ins) {
  const int i = IndexOf(Name);
  if (i >= 0)
    return FList[size_t(i)].Table.get();
  TEntry e;
  e.Name = StoredName(Name);
  e.Table = std::make_unique<TMemTable>(nullptr, false);
  TMemTable *table = e.Table.get();
  const size_t at = Ins < 0 ? FList.size() : std::min(size_t(Ins), FList.size());
  FList.insert(FList.begin() + qsizetype(at), std::move(e));
  return table;
}

VGLayer *TMultyTable::AddLayer(const QString &Name) {
  const int i = IndexOf(Name);
  if (i >= 0)
    return FList[size_t(i)].Layer;
  TEntry e;
  e.Name = StoredName(Name);
  e.Layer = new VGLayer(NameOf(Name), -1);
  ++e.Layer->ReferCount;
  VGLayer *layer = e.Layer;
  FList.push_back(std::move(e));
  return layer;
}

TMemTable *TMultyTable::GetTable(const QString &Name) const {
  const int i = IndexOf(Name);
  return i < 0 ? nullptr : FList[size_t(i)].Table.get();
}

VGLayer *TMultyTable::GetLayer(const QString &Name) const {
  const int i = IndexOf(Name);
  return i < 0 ? nullptr : FList[size_t(i)].Layer;
}

void TMultyTable::DelTable(TMemTable *Table) {
  if (!Table)
    return;
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].Table.get() == Table) {
      FList.erase(FList.begin() + qsizetype(i));
      return;
    }
}

bool TMultyTable::CheckName(const QString &Name) const {
  for (const TEntry &e : FList) {
    if (!e.Table || e.Table->ColCnt(false) <= 2)
      continue;
    const int c = e.Table->ColID(QStringLiteral("0"));
    qint64 id = 0;
    if (c > 0 && e.Table->Find(c, Name, id))
      return true;
  }
  return false;
}

QString TMultyTable::NewName(const QString &Mask) const {
  for (qint64 n = 0;; ++n)
    if (!CheckName(Mask + QString::number(n)))
      return Mask + QString::number(n);
}

void TMultyTable::ExportToINP(QStringList &Text) const {
  Text.clear();
  qsizetype lines = 0;
  for (const TEntry &e : FList)
    if (e.Table)
      lines += e.Table->Count() + 2;
  Text.reserve(lines);
  // One line is built in one buffer that keeps its room from row to row;
  // each row's text is then copied out at its own size. Hundreds of
  // thousands of rows pass here, so the words are scanned by hand.
  std::vector<char16_t> line;
  QString held; // a cell that only Get gives
  auto cell = [&](TMemTable &T, int Col, int Row) {
    QStringView v;
    if (!T.StoredView(Col, Row, v)) { // the id is looked up only for Get
      held = T.Get(Col, T.GetKey(Row), -1);
      v = held;
    }
    return v;
  };
  auto put = [&](QStringView V) { line.insert(line.end(), V.utf16(), V.utf16() + V.size()); };
  // Most words need no trimming: a word that begins and ends with a visible
  // ASCII character is taken as it is (the general trim and search are calls
  // into the library, for hundreds of thousands of words).
  auto trimmed = [](QStringView V) {
    const auto plain = [](QChar C) { return C.unicode() > u' ' && C.unicode() < 0x7F; };
    return V.isEmpty() || (plain(V.front()) && plain(V.back())) ? V : V.trimmed();
  };
  for (const TEntry &e : FList) {
    if (!e.Table)
      continue;
    TMemTable &t = *e.Table;
    Text.append(QLatin1Char('[') + NameOf(e.Name) + QLatin1Char(']'));
    const std::vector<int> words = WordColumns(t);
    const int comment = t.ColID(QStringLiteral("C"));
    t.LastErr.clear();
    for (int r = 0; r < t.Count(); ++r) {
      line.clear();
      for (int c : words) {
        const QStringView v = trimmed(cell(t, c, r));
        if (!line.empty())
          line.push_back(u' ');
        const bool blank = std::find(v.begin(), v.end(), QLatin1Char(' ')) != v.end();
        const bool quoted = blank && v.front() != QLatin1Char('"');
        if (quoted)
          line.push_back(u'"');
        put(v);
        if (quoted)
          line.push_back(u'"');
      }
      if (comment > 0) {
        const QStringView c = cell(t, comment, r);
        if (!c.isEmpty()) {
          line.push_back(u';');
          put(c);
        }
      }
      Text.append(QString(reinterpret_cast<const QChar *>(line.data()), qsizetype(line.size())));
    }
    Text.append(QString());
  }
}

void TMultyTable::ImportFromINP(const QStringList &Text) {
  Close();
  const qsizetype count = Text.size();
  qsizetype i = 0;
  while (i < count) {
    const QString head = Text[i].trimmed();
    ++i;
    if (!head.startsWith(QLatin1Char('[')))
      continue;
    QString name = head.mid(1);
    name = name.left(name.indexOf(QLatin1Char(';')) < 0 ? name.size() : name.indexOf(QLatin1Char(';')));
    if (const qsizetype br = name.indexOf(QLatin1Char(']')); br >= 0)
      name = name.left(br);
    TMemTable *t = AddTable(name, -1);
    const int commentCol = std::abs(t->AddCol(QStringLiteral("C")));
    // The words and comments of the rows, as views into Text, go into their
    // columns at once when the section is read.
    std::vector<std::vector<QStringView>> words; // word n -> its text in each row
    std::vector<QStringView> comments;
    bool commented = false;
    QStringView pending;
    size_t rows = 0;
    // Only a line whose text begins with "[" starts the next section: comments
    // such as "; ID [ft]" keep their section.
    for (; i < count; ++i) {
      QStringView line = QStringView(Text[i]).trimmed();
      if (line.startsWith(QLatin1Char('[')))
        break;
      if (line.isEmpty())
        continue;
      if (const qsizetype sc = line.indexOf(QLatin1Char(';')); sc >= 0) {
        pending = line.mid(sc + 1);
        line.truncate(sc);
      }
      if (line.trimmed().isEmpty())
        continue;
      const size_t row = rows++;
      if (!pending.isEmpty()) {
        comments.resize(row);
        comments.push_back(pending);
        commented = true;
      }
      qsizetype at = 0;
      for (size_t n = 0;; ++n) {
        const QStringView word = TextLines::NextWord(line, at, t->SpaceChar);
        if (word.isEmpty() && line.mid(at).trimmed().isEmpty())
          break;
        if (n == words.size())
          words.emplace_back();
        words[n].resize(row);
        words[n].push_back(word);
      }
      pending = QStringView();
    }
    // A section met again goes on in its table.
    const int first = t->Count();
    qint64 id = t->NextID();
    t->SetCapacity(first + int(rows));
    for (size_t r = 0; r < rows; ++r)
      t->Add(id++);
    if (commented)
      t->FillColumn(commentCol, first, comments);
    for (size_t n = 0; n < words.size(); ++n)
      t->FillColumn(std::abs(t->AddCol(QString::number(n))), first, words[n]);
    if (t->ColCnt(false) < 2)
      DelTable(t);
  }
}

QByteArray TMultyTable::LinesToAnsi(const QStringList &Lines) {
  // Encoded line by line into bytes reserved once: an engine text runs to
  // hundreds of thousands of lines.
  qsizetype size = 0;
  for (const QString &line : Lines)
    size += line.size() + 2;
  QByteArray out;
  out.reserve(size);
  for (const QString &line : Lines) {
    AppendAnsi(out, line);
    out.append("\r\n", 2);
  }
  return out;
}

QStringList TMultyTable::AnsiToLines(const QByteArray &Data) {
  QStringList lines;
  const QString text = AnsiToString(Data);
  for (QStringView l : TextLines::Split(text))
    lines.append(l.toString());
  return lines;
}
