// Section-table set: the lines of an engine input file and back.

#include "inp/SectionTables.h"

#include "core/Errors.h"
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

// A section's rows as table rows: column "C" the comments, "0", "1", ...
// the words, as the table form of a section holds them.
std::unique_ptr<TMemTable> TableOf(const TTextSection &Text) {
  auto t = std::make_unique<TMemTable>(nullptr, false);
  const int comment = std::abs(t->AddCol(QStringLiteral("C")));
  const int rows = Text.Count();
  qint64 id = t->NextID();
  t->SetCapacity(rows);
  for (int r = 0; r < rows; ++r)
    t->Add(id++);
  std::vector<QStringView> cells;
  cells.reserve(size_t(rows));
  for (int r = 0; r < rows; ++r)
    cells.push_back(Text.Comment(r));
  t->FillColumn(comment, 0, cells);
  for (int n = 0; n < Text.Width(); ++n) {
    cells.clear();
    for (int r = 0; r < rows; ++r)
      cells.push_back(Text.Word(r, n));
    t->FillColumn(std::abs(t->AddCol(QString::number(n))), 0, cells);
  }
  return t;
}

// A table's rows as word lists: its word columns up to the first number it
// lacks, a row's words up to its last one that is not empty.
std::unique_ptr<TTextSection> TextOf(TMemTable &Table) {
  auto text = std::make_unique<TTextSection>();
  const std::vector<int> cols = WordColumns(Table);
  const int comment = Table.ColID(QStringLiteral("C"));
  Table.LastErr.clear();
  std::vector<QStringView> words;
  for (int r = 0; r < Table.Count(); ++r) {
    words.clear();
    for (int c : cols)
      words.push_back(Table.StoredView(c, r));
    while (!words.empty() && words.back().isEmpty())
      words.pop_back();
    text->AddRow(0, words, comment > 0 ? Table.StoredView(comment, r) : QStringView());
  }
  return text;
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
  if (IndexOf(Name) >= 0)
    return GetTable(Name);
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
  if (i < 0)
    return nullptr;
  const TEntry &e = FList[size_t(i)];
  if (e.Text) {
    e.Table = TableOf(*e.Text);
    e.Text.reset();
  }
  return e.Table.get();
}

const TTextSection *TMultyTable::GetText(const QString &Name) const {
  const int i = IndexOf(Name);
  if (i < 0)
    return nullptr;
  const TEntry &e = FList[size_t(i)];
  if (e.Table)
    e.Text = TextOf(*e.Table);
  return e.Text.get();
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
    if (e.Text && !e.Table) {
      // More than two columns: the comment and at least two words.
      if (e.Text->Width() >= 2)
        for (int r = 0; r < e.Text->Count(); ++r)
          if (e.Text->Word(r, 0).compare(Name, Qt::CaseInsensitive) == 0)
            return true;
      continue;
    }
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
  for (const TEntry &e : FList)
    if (e.Text)
      GetTable(e.Name);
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
  const QString spaces = QStringLiteral(" \t"); // a table's word separators
  std::vector<QStringView> words;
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
    // A section met again goes on in its rows.
    int at = IndexOf(name);
    if (at < 0) {
      TEntry e;
      e.Name = StoredName(name);
      e.Text = std::make_unique<TTextSection>();
      FList.push_back(std::move(e));
      at = int(FList.size()) - 1;
    }
    TTextSection &section = *FList[size_t(at)].Text;
    QStringView pending;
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
      // The engines read no longer line; a longer one would also cost every
      // reader of the section its width.
      if (line.size() > kMaxRowChars)
        throw ERvError(QStringLiteral("Строка %1 длиннее %2 символов (раздел [%3]): расчетные модули не читают "
                                      "таких строк")
                           .arg(i + 1)
                           .arg(kMaxRowChars)
                           .arg(name.left(40)));
      words.clear();
      qsizetype pos = 0;
      for (;;) {
        const QStringView word = TextLines::NextWord(line, pos, spaces);
        if (word.isEmpty() && line.mid(pos).trimmed().isEmpty())
          break;
        words.push_back(word);
      }
      section.AddRow(int(i + 1), words, pending);
      pending = QStringView();
    }
    // A section without a data row counts as absent.
    if (section.Count() == 0)
      FList.erase(FList.begin() + at);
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
