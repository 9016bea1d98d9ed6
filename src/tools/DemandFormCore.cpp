/*
 * Keeps a flat list of the demand lines of all junctions and runs the demand window's commands on
 * it. Bind finds the layers and columns and has to succeed first, since the other methods use them
 * unchecked; Fill then builds List, and Index maps display rows to it. A row holds only a junction
 * id, a line number and a selected flag, so volumes and pattern names are read from the cells anew
 * when they are shown, summed or sorted. Commands that change how many lines exist refill the list
 * when they run to the end; those that only rewrite lines keep the rows.
 */
#include "tools/DemandFormCore.h"

#include "core/Numbers.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/TextLines.h"
#include "core/UndoTransaction.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/CopyData.h"
#include "tools/DemandLines.h"
#include "tools/FieldChoice.h"
#include "tools/ParamDialog.h"
#include "tools/ToolDialogs.h"
#include "tools/UndoStep.h"
#include "tools/WalkProgress.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

constexpr quint8 kSelected = 0x20;
const QChar kSep(0x08);

// A volume line read strictly; an empty line is none.
double LineVolume(QStringView Line) {
  // NaN keeps an empty line apart from a real zero: the sums count it as 0, while sorting puts it
  // last.
  if (Line.isEmpty())
    return std::numeric_limits<double>::quiet_NaN();
  double v = 0;
  if (!TryStrToFloat(Line, v))
    return StrToFloat(Line.toString()); // raises the conversion error
  return v;
}

// Adds Value under Pattern to a junction's lines: to the pattern's line when
// it has one with a volume (Decimals), else as a new first line of both.
void MergeLine(QStringList &P, QStringList &V, const QString &Pattern, const QString &Value, int Decimals) {
  // A pattern can stand beyond the last volume, and then it counts as not found. With P = [3, 5],
  // V = [1.00] and Pattern 5, k is 1 but V has one line, so both lists get a new first line: P =
  // [5, 3, 5], V = [Value, 1.00].
  const qsizetype k = P.indexOf(Pattern);
  if (k >= 0 && k < V.size()) {
    // Only a sum is rounded: with Decimals 2, 1.25 plus 0.5 becomes 1.75, while a first value
    // keeps the text it came in.
    V[k] = FloatToFixed(StrToFloat(V[k]) + StrToFloat(Value), Decimals);
  } else {
    // Inserting at the front keeps the new pair on the same line even when the lists differ in
    // length; appending could put the value beside another pattern.
    V.insert(0, Value);
    P.insert(0, Pattern);
  }
}

QString ErrNoSemantic() { return QStringLiteral("Выбранный в списке слой не содержит семантики"); }

} // namespace

bool TDemandFormCore::Bind(TAlphaRender &Render) {
  FRender = &Render;
  Layer = Render.GetLayer(QStringLiteral("Model") + kSep + QStringLiteral("Junction"));
  DPat = Render.GetLayer(QStringLiteral("Table") + kSep + QStringLiteral("DPattern"));
  if (!Layer || !DPat)
    return false;
  TMemTable &j = *Layer->Sem();
  colJName = j.ColID(QStringLiteral("Name"));
  colJPat = j.ColID(QStringLiteral("Pattern"));
  colJVol = j.ColID(QStringLiteral("Demand"));
  colPName = DPat->Sem()->ColID(QStringLiteral("Name"));
  // A column that was found has a positive number, so a single missing one is enough to refuse.
  // The pointers set above stay set even then, so the caller must go by the result.
  return colJName > 0 && colJPat > 0 && colJVol > 0 && colPName > 0;
}

void TDemandFormCore::Fill() {
  List.clear();
  TMemTable &sem = *Layer->Sem();
  for (int pos = 0; pos < sem.Count(); ++pos) {
    const qint64 id = sem.GetKey(pos);
    const bool selected = sem.IsMask(id, kSelected);
    // The Demand cell alone decides the rows: a junction with two volumes and three patterns gets
    // two rows, and its third pattern is not listed.
    int line = 0;
    // The leading :: is needed, because the member CellText(R, Col) hides the free function that
    // reads a whole cell.
    TextLines::EachLine(::CellText(sem, colJVol, id), [&](QStringView) {
      List.push_back({id, ++line, selected});
      return true;
    });
  }
  // Index must be rebuilt together with List, as its old positions could lie past the new end.
  // This also drops an earlier sort.
  Index.resize(List.size());
  for (size_t i = 0; i < Index.size(); ++i)
    Index[i] = int(i);
  UpdateStatus();
}

std::vector<double> TDemandFormCore::Volumes() const {
  // The rows of one junction lie together in List: its cell is split once.
  std::vector<double> v(List.size());
  TMemTable &sem = *Layer->Sem();
  // The views in lines point into text, so text has to outlive the loop body and the two are
  // replaced together.
  QString text;
  QList<QStringView> lines;
  qint64 current = 0;
  for (size_t i = 0; i < List.size(); ++i) {
    const TRow &r = List[i];
    // The test for i == 0 makes the first row load its cell even if its id equals the starting
    // value of current.
    if (i == 0 || r.ID != current) {
      current = r.ID;
      text = ::CellText(sem, colJVol, r.ID);
      lines = TextLines::Split(text);
    }
    // A line number past the end of the cell reads as an empty line instead of running out of
    // range.
    v[i] = r.Line <= lines.size() ? LineVolume(lines[r.Line - 1]) : std::numeric_limits<double>::quiet_NaN();
  }
  return v;
}

void TDemandFormCore::UpdateStatus() {
  const std::vector<double> v = Volumes();
  SelCnt = 0;
  SelVol = TotVol = 0;
  for (size_t i = 0; i < List.size(); ++i) {
    // An empty line adds nothing, but its row still counts. Rows of 2.5, empty and 4 with the
    // first two selected give SelCnt 2, SelVol 2.5 and TotVol 6.5.
    const double x = std::isnan(v[i]) ? 0 : v[i];
    TotVol += x;
    if (List[i].Selected) {
      ++SelCnt;
      SelVol += x;
    }
  }
}

QString TDemandFormCore::StatusText() const {
  const QString rows = QString::number(List.size());
  // The sums are those of the last UpdateStatus, so code that changes flags or volumes has to call
  // that before the text is shown.
  if (SelCnt == 0)
    return QStringLiteral("Записей: ") + rows + QStringLiteral(", объём: ") + FloatToFixed(TotVol, 2);
  return QStringLiteral("Выделено: ") + QString::number(SelCnt) + QLatin1Char('/') + rows +
         QStringLiteral(", объём: ") + FloatToFixed(SelVol, 2) + QLatin1Char('/') + FloatToFixed(TotVol, 2);
}

// ---------------------------------------------------------------------------
// The grid

QString TDemandFormCore::LineOf(int Col, const TRow &Row) const {
  const QString text = ::CellText(*Layer->Sem(), Col, Row.ID);
  const QList<QStringView> lines = TextLines::Split(text);
  // Pattern may hold fewer lines than Demand; a row without a pattern line then gives an empty
  // text.
  return Row.Line <= lines.size() ? lines[Row.Line - 1].toString() : QString();
}

QString TDemandFormCore::PatternName(const QString &Line) const {
  qint64 id = 0;
  // A line that is empty, no integer or the id of no pattern row is returned as it stands, so a
  // reference to a missing pattern stays visible in the grid.
  if (Line.isEmpty() || !TryStrToInt64(Line, id) || DPat->Sem()->IndexOf(id) < 0)
    return Line;
  return DPat->Sem()->Get(colPName, id, -1);
}

QString TDemandFormCore::HeaderText(int Col) {
  switch (Col) {
  case 0:
    return QStringLiteral("№ п/п");
  case 1:
    return QStringLiteral("Узел");
  case 2:
    return QStringLiteral("Неравномерность");
  case 3:
    return QStringLiteral("Объем");
  default:
    return QString();
  }
}

QString TDemandFormCore::CellText(int R, int Col) const {
  if (R < 0 || R >= RowCount())
    return QString();
  const TRow &row = RowAt(R);
  switch (Col) {
  case 0:
    return QString::number(R + 1);
  case 1:
    return Layer->Sem()->Get(colJName, row.ID, -1);
  case 2:
    return PatternName(LineOf(colJPat, row));
  case 3:
    return LineOf(colJVol, row);
  default:
    return QString();
  }
}

void TDemandFormCore::SortBy(int Col) {
  if (Col == 3) {
    // NaN compares false with every number and would break the ordering std::sort requires, so it
    // is replaced before the sort.
    std::vector<double> v = Volumes();
    for (double &x : v)
      if (std::isnan(x))
        x = std::numeric_limits<double>::max(); // empty lines last
    // Only Index is reordered. List has to stay grouped by junction, because Volumes and ApplyHits
    // load a cell just when the id changes from one row to the next. Rows with equal volumes may
    // land in any order, since std::sort is not stable.
    std::sort(Index.begin(), Index.end(), [&v](int A, int B) { return v[size_t(A)] < v[size_t(B)]; });
    return;
  }
  if (Col != 1 && Col != 2)
    return;
  // Keys by List position, each junction's name read once.
  std::vector<QString> keys(List.size());
  std::map<qint64, QString> names;
  for (size_t i = 0; i < List.size(); ++i) {
    const TRow &r = List[i];
    if (Col == 1) {
      auto it = names.find(r.ID);
      if (it == names.end())
        it = names.emplace(r.ID, Layer->Sem()->Get(colJName, r.ID, -1)).first;
      keys[i] = it->second;
    } else {
      // The key is the text the grid shows, so patterns sort by name where the id is known and by
      // the raw line otherwise.
      keys[i] = PatternName(LineOf(colJPat, r));
    }
  }
  std::sort(Index.begin(), Index.end(),
            [&keys](int A, int B) { return QStringView(keys[size_t(A)]).compare(keys[size_t(B)]) < 0; });
}

void TDemandFormCore::DoubleClick(int R) const {
  // PosMap may be unset, and calling an empty std::function throws.
  if (PosMap && R >= 0 && R < RowCount())
    PosMap(Layer, RowAt(R).ID);
}

// ---------------------------------------------------------------------------
// Selection

void TDemandFormCore::SetMode(TSelMode M) {
  if (M == FMode)
    return;
  // Stored before the listener is told, so that Mode() already answers the new value inside
  // OnModeChanged. A listener that sets the mode it was just told returns at the test above and
  // does not loop.
  FMode = M;
  if (OnModeChanged)
    OnModeChanged(M);
}

TDemandFormCore::TSelMode TDemandFormCore::TakeMode() {
  const TSelMode m = FMode;
  // Going through SetMode lets the listener hear of the return to New; when the mode was New
  // already, it hears nothing.
  SetMode(TSelMode::New);
  return m;
}

void TDemandFormCore::ApplyHits(const std::function<bool(const TRow &Row, const QStringList &Patterns)> &Hit) {
  const TSelMode mode = TakeMode();
  QStringList patterns;
  qint64 current = 0;
  for (size_t i = 0; i < List.size(); ++i) {
    TRow &r = List[i];
    if (i == 0 || r.ID != current) {
      current = r.ID;
      // The Pattern cell is split once per junction and handed over whole for each of its rows;
      // Hit picks the line by the row's Line.
      patterns = CellLines(*Layer->Sem(), colJPat, r.ID);
    }
    const bool hit = Hit(r, patterns);
    // With old flags 1, 1, 0 and hits 1, 0, 1, New gives 1, 0, 1, Or gives 1, 1, 1 and And gives
    // 1, 0, 0.
    switch (mode) {
    case TSelMode::New:
      r.Selected = hit;
      break;
    case TSelMode::Or:
      r.Selected = r.Selected || hit;
      break;
    case TSelMode::And:
      r.Selected = r.Selected && hit;
      break;
    }
  }
  UpdateStatus();
}

void TDemandFormCore::Invert() {
  // The flags are turned directly, without TakeMode, so a pending Or or And stays in force for the
  // next command.
  for (TRow &r : List)
    r.Selected = !r.Selected;
  UpdateStatus();
}

bool TDemandFormCore::GetPatID(QString &Val) {
  return ChoosePattern(*DPat, colPName, QStringLiteral("Значение поля"), Val);
}

void TDemandFormCore::SelectPattern() {
  QString id;
  // Leaving here on Cancel keeps the pending mode, since only ApplyHits takes it.
  if (!GetPatID(id))
    return;
  ApplyHits([&id](const TRow &R, const QStringList &P) { return R.Line <= P.size() && P[R.Line - 1] == id; });
}

void TDemandFormCore::SelectFromNodes() {
  TMemTable &sem = *Layer->Sem();
  // The map selects whole junctions, so all rows of one junction hit or miss together.
  ApplyHits([&sem](const TRow &R, const QStringList &) { return sem.IsMask(R.ID, kSelected); });
}

void TDemandFormCore::PassToNodes() {
  // Bits are only set here: a junction selected on the map before stays selected even if none of
  // its rows is.
  for (const TRow &r : List)
    if (r.Selected)
      Layer->Sem()->SetMask(r.ID, kSelected);
  Layer->NeedToRepaint = true;
}

// ---------------------------------------------------------------------------
// Data commands

void TDemandFormCore::Multiply() {
  QString text = QStringLiteral("1");
  if (!Prompt().AskText(QStringLiteral("Окно ввода"), QStringLiteral("Домножение"), text))
    return;
  {
    TUndoStep step(QStringLiteral("Домножение потребления"));
    const double factor = StrToFloat(text);
    for (const TRow &r : List) {
      if (!r.Selected)
        continue;
      const QString line = LineOf(colJVol, r);
      if (!line.isEmpty())
        Layer->Sem()->Put(colJVol, r.ID, FloatToFixed(StrToFloat(line) * factor, 4), r.Line);
    }
  }
  Layer->NeedToRepaint = true;
  // No line was added or removed, so the rows still fit and only the sums need renewing; a refill
  // would replace the window's selection by the map's.
  UpdateStatus();
}

void TDemandFormCore::DeleteSelected() {
  {
    TUndoStep step(QStringLiteral("Удалить потребление"));
    // Each junction's lines from the highest down, so that removing one
    // does not renumber another still to be removed.
    std::map<qint64, std::vector<int>> lines;
    for (const TRow &r : List)
      if (r.Selected)
        lines[r.ID].push_back(r.Line);
    TMemTable &sem = *Layer->Sem();
    for (auto &[id, numbers] : lines) {
      std::sort(numbers.rbegin(), numbers.rend());
      // unique drops only equal neighbours, so it relies on the sort. A line number left in twice
      // would make the second DelSub remove the line that had moved up.
      numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
      for (int line : numbers) {
        sem.DelSub(colJVol, id, line);
        sem.DelSub(colJPat, id, line);
      }
    }
  }
  Layer->NeedToRepaint = true;
  // The remaining rows hold line numbers from before the deletion, so the list is rebuilt, with
  // flags taken from the map again.
  Fill();
}

void TDemandFormCore::ChangePattern() {
  TUndoStep step(QStringLiteral("Шаблон потребления/сброса"));
  TStringList values;
  if (!AskParams(ParamRequest(QStringLiteral("Настройка копирования"),
                              {ParamRow(QStringLiteral("Pat"), QStringLiteral("Шаблон потребления"), "L", "",
                                        ListCell(PatternChoices(*DPat, colPName)))}),
                 values))
    return;
  // The list offers id=name pairs, and the id is what a Pattern line stores.
  const QString id = values.Values(QStringLiteral("Pat"));
  for (const TRow &r : List)
    if (r.Selected)
      Layer->Sem()->Put(colJPat, r.ID, id, r.Line);
  Layer->NeedToRepaint = true;
}

void TDemandFormCore::ImportLayerDemand11() {
  auto *src = dynamic_cast<VGLayer *>(FRender->CurrentLayer);
  if (!src) {
    Prompt().Message(TPromptKind::Error, ErrNoSemantic());
    return;
  }
  TMemTable &ssem = *src->Sem();
  const QStringList columns = ChooseFields(ssem, {});
  const QString patterns = QStringLiteral("\r\n") + PatternChoices(*DPat, colPName);
  QStringList rows = {ParamRow(QStringLiteral("LimRad"), QStringLiteral("Радиус поиска"), "F", "", QString())};
  // Each chosen field gives a row named after the field, so that ImportPairs can look up its
  // pattern by the field name.
  for (const QString &c : columns)
    rows.append(ParamRow(NamePart(c), c.section(QLatin1Char('='), 1), "L", "", ListCell(patterns)));
  TStringList values;
  if (!AskParams(ParamRequest(QStringLiteral("Сопоставление шаблонов"), rows), values))
    return;
  TMemTable &jsem = *Layer->Sem();
  if (jsem.ColID(QStringLiteral("SrcID")) > 0) {
    // The pairs are kept in that column for the time of the import only;
    // a column of the user's own of that name is not written over.
    Prompt().Message(TPromptKind::Error,
                     QStringLiteral("В слое узлов уже есть поле SrcID: потребление с выбранного слоя не добавлено"));
    Fill();
    return;
  }
  ImportPairs(*src, columns, values);
  Layer->NeedToRepaint = true;
  Fill();
}

void TDemandFormCore::ImportPairs(VGLayer &Src, const QStringList &Columns, const TStringList &Values) {
  TMemTable &ssem = *Src.Sem();
  TMemTable &jsem = *Layer->Sem();
  TUndoTransaction step(QStringLiteral("Добавить потребление"));
  // Added and removed inside the step: one Undo takes the whole import back
  // and leaves no SrcID behind.
  const int srcIdCol = jsem.AddColRecorded(QStringLiteral("SrcID"));
  // Declared after step and therefore destroyed first: the column goes while the transaction is
  // still open, also when an exception leaves the function.
  const auto dropColumn = qScopeGuard([&] { jsem.DelCol(srcIdCol); });
  TStringList params;
  params.Add(QStringLiteral("LimRad=") + Values.Values(QStringLiteral("LimRad")));
  params.Add(QStringLiteral("SrcLayer=") + Src.Name);
  params.Add(QStringLiteral("DstLayer=") + Layer->Name);
  params.Add(QStringLiteral("SrcField="));
  params.Add(QStringLiteral("DstField=SrcID"));
  // The loop below relies on this call to fill SrcID with ids of source objects; a junction whose
  // cell is empty got no partner and is skipped.
  BestTransferIn(*FRender, params);
  for (int pos = 0; pos < jsem.Count(); ++pos) {
    const qint64 id = jsem.GetKey(pos);
    const QString source = jsem.Get(srcIdCol, id, -1);
    if (source.isEmpty())
      continue;
    const qint64 srcId = StrToInt64(source);
    QStringList p = CellLines(jsem, colJPat, id), v = CellLines(jsem, colJVol, id);
    // Columns under the same pattern add up in one line: 1.5 and then 2 under a pattern new to the
    // junction give 3.50. The cells are written once, after all columns.
    for (const QString &c : Columns) {
      const QString name = NamePart(c);
      const QString value = ssem.Get(ssem.ColID(name), srcId, -1);
      if (!value.isEmpty())
        MergeLine(p, v, Values.Values(name), value, 2);
    }
    jsem.Put(colJVol, id, JoinLines(v), 0);
    jsem.Put(colJPat, id, JoinLines(p), 0);
  }
}

void TDemandFormCore::ImportLayerDemandNearest() {
  auto *src = dynamic_cast<VGLayer *>(FRender->CurrentLayer);
  if (!src) {
    Prompt().Message(TPromptKind::Error, ErrNoSemantic());
    return;
  }
  TMemTable &ssem = *src->Sem();
  TStringList values;
  if (!AskParams(ParamRequest(QStringLiteral("Настройка копирования"),
                              {ParamRow(QStringLiteral("LimRad"), QStringLiteral("Радиус поиска"), "F", "", QString()),
                               ParamRow(QStringLiteral("SrcCol"), QStringLiteral("Поле данных"), "L", "",
                                        ListCell(ssem.ColList())),
                               ParamRow(QStringLiteral("Pat"), QStringLiteral("Шаблон потребления"), "L", "",
                                        ListCell(PatternChoices(*DPat, colPName)))}),
                 values))
    return;
  const double radius = StrToFloat(values.Values(QStringLiteral("LimRad")));
  const QString colName = values.Values(QStringLiteral("SrcCol"));
  const int srcCol = colName.isEmpty() ? 0 : ssem.ColID(colName);
  if (srcCol <= 0)
    return;
  const QString pattern = values.Values(QStringLiteral("Pat"));
  {
    TUndoStep step(QStringLiteral("Добавить потребление"));
    THideProgress hide;
    TWalkProgress progress;
    TMemTable &jsem = *Layer->Sem();
    const int count = ssem.Count();
    for (int pos = 0; pos < count; ++pos) {
      if (progress.Show(QString::number(pos) + QLatin1Char('/') + QString::number(count),
                        QStringLiteral("Копирование")))
        return; // what was added stays, and the list is not filled again
      const qint64 id = ssem.GetKey(pos);
      std::unique_ptr<TGeometry> g = src->GetGeom(id, true);
      if (!g || g->PointCnt() == 0)
        continue;
      double dist = 0;
      const qint64 junction = Layer->FindNearest(*g, radius, dist, TExclusion());
      if (junction < 0)
        continue;
      // Selected as soon as a junction is in reach, so an object with an empty value is marked
      // too, although it adds nothing.
      ssem.SetMask(id, kSelected);
      const QString value = ssem.Get(srcCol, id, -1).trimmed();
      if (value.isEmpty())
        continue;
      // The cells are read again for each object, since an earlier one may have written to the
      // same junction: 1.5 and then 2.25 under a new pattern leave first 1.5, then 3.7500.
      QStringList p = CellLines(jsem, colJPat, junction), v = CellLines(jsem, colJVol, junction);
      MergeLine(p, v, pattern, value, 4);
      jsem.Put(colJVol, junction, JoinLines(v), 0);
      jsem.Put(colJPat, junction, JoinLines(p), 0);
    }
  }
  Layer->NeedToRepaint = true;
  src->NeedToRepaint = true;
  Fill();
}
