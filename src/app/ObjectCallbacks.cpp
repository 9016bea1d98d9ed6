/*
 * Turns stored cells into readable text and edited text back into cells, and keeps the property
 * tree, the layer tree and the highlight on one object. The text and edit methods work on the
 * layer's CurrentID, so it must be set before they are called. ShowObjectProperties remembers its
 * object in FShown, and RefreshShownObject later compares that with the live tables, which lets an
 * object come back after its erasure is undone. The highlight is a copy of the object in the layer
 * CurObj, tied to the original by its "Ref" cell. The window is reached through hooks that may be
 * unset.
 */
#include "app/ObjectCallbacks.h"

#include "app/ColumnUnits.h"
#include "app/KeepCurrent.h"
#include "app/MainContext.h"
#include "app/PublishedMethods.h"
#include "app/TimePositionGuard.h"
#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Object.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/TextLines.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"

#include <cmath>
#include <limits>

namespace {

// Divides a layer's name into a group and the rest, as in the "Edit" and "Settings" names built
// below.
const QChar kSep(0x08);
const QString kBreak = QStringLiteral("\r\n");

// A missing column or row gives an empty text, so captions can be built without checking first.
QString NameOf(TMemTable *T, qint64 ID) {
  const int col = T->ColID(QStringLiteral("Name"));
  return col > 0 && T->IndexOf(ID) >= 0 ? T->Get(col, ID, -1) : QString();
}

bool Finite(const TFPoint &P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

// One line gives that line, several give the lines joined with line breaks.
QString JoinLines(const QStringList &Lines) { return Lines.join(kBreak); }

QString DateCellText(const QString &Text) {
  QStringList out;
  for (QStringView l : TextLines::Split(Text)) {
    QString line = l.toString();
    // Only whole day numbers within the bounds are converted; any other line, an empty one
    // included, passes through unchanged.
    qint64 day = 0;
    // A day number the calendar cannot show keeps its stored text.
    if (!line.isEmpty() && TryStrToInt64(line.trimmed(), day) && day > -4000000 && day < 4000000) {
      try {
        line = FormatMoment(QStringLiteral("dd.mm.yyyy"), double(day));
      } catch (const ERvError &) {
      }
    }
    out << line;
  }
  return JoinLines(out);
}

} // namespace

QString TimeCellText(const QString &Text, bool WithSeconds) {
  QStringList out;
  for (QStringView l : TextLines::Split(Text)) {
    // A line that is no number counts as 0 seconds.
    qint32 secs = StrToIntDefault(l.toString().trimmed(), 0);
    QString sign;
    if (secs < 0) {
      sign = QStringLiteral("-");
      // The smallest 32-bit number has no positive counterpart, so it is shown one second short
      // instead of overflowing. An ordinary -90 becomes a minus before the text for 90.
      secs = secs == std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::max() : -secs;
    }
    out << sign + SecondsToTimeText(secs, WithSeconds);
  }
  return JoinLines(out);
}

double ParseDateTimeText(const QString &Text) {
  // The first format that yields a moment wins, so the fuller forms stand before the shorter ones,
  // and four-digit years before two-digit ones.
  static const char *const formats[] = {"d.m.yyyy h:n:s", "d.m.yyyy h:n", "d.m.yyyy", "d.m.yy h:n:s",
                                        "d.m.yy h:n",     "d.m.yy",       "h:n:s",    "h:n"};
  // Runs of blanks shrink to one, so extra spaces between date and time do not matter.
  const QString text = Text.simplified();
  for (const char *f : formats) {
    const double m = ParseMoment(QLatin1String(f), text);
    if (std::isfinite(m))
      return m;
  }
  throw ERvError(QStringLiteral("'%1' не является датой и временем").arg(Text));
}

TObjectCallbacks::TObjectCallbacks(TMapContext &Map, TMainContext &Ctx) : FMap(Map), FCtx(Ctx) {}

TAlphaRender &TObjectCallbacks::Render() const { return FMap.Render; }

// ---------------------------------------------------------------- texts

QString TObjectCallbacks::GetPropertyText(const QString &FieldName, VGLayer *Layer) {
  if (!Layer)
    return {};
  TMemTable *t = Layer->Sem();
  const qint64 id = Layer->CurrentID;
  const int col = t->ColID(FieldName.trimmed().toUpper());
  // An unknown column or an erased current object reads as an empty text, not as an error.
  if (col == 0 || t->IndexOf(id) < 0)
    return {};
  QString text = t->Get(col, id, -1);
  if (text.isEmpty())
    return text;
  // The reference is followed first, so the formatting below works on the value found in the other
  // table, though by the type of this column.
  text = ForeignKeyText(Layer, col, id, text);
  const QString type = t->GetType(col).toUpper();
  if (type == QLatin1String("TIME"))
    return TimeCellText(text, ProgramSettings->GetBool(QStringLiteral("cbUseSeconds"), false));
  if (type == QLatin1String("DATE"))
    return DateCellText(text);
  return text;
}

QString TObjectCallbacks::ForeignKeyText(VGLayer *Layer, int Col, qint64 ID, const QString &Text) {
  TMemTable *t = Layer->Sem();
  const QString master = t->PKTableName(Col);
  if (master.isEmpty())
    return Text;
  VGLayer *ref = Render().GetLayer(master);
  TMemTable *rt = ref ? ref->Sem() : nullptr;
  // If the master layer or its column cannot be found, the stored keys are returned as they are.
  const int refCol = rt ? rt->ColID(t->PKTableField(Col)) : 0;
  if (refCol == 0)
    return Text;
  QStringList out;
  // A cell may hold several keys, one to a line: "3" and "5" become the texts of rows 3 and 5, in
  // that order and with empty lines kept.
  for (QStringView l : TextLines::Split(Text)) {
    QString line = l.toString();
    if (!line.isEmpty()) {
      try {
        line = rt->Get(refCol, StrToInt64(line), -1);
      } catch (const std::exception &e) {
        // The trees ask while painting: the line stays as stored, told once.
        LogOnce(Layer, ID, Col, FailureText(e));
      }
    }
    out << line;
  }
  return JoinLines(out);
}

void TObjectCallbacks::LogOnce(VGLayer *Layer, qint64 ID, int Col, const QString &Message) {
  TMemTable *t = Layer->Sem();
  // The key names the cell and not its value, so a cell is reported once even if it later holds
  // another wrong reference. The column goes in by name, which stays the same when columns move.
  const QString key = QStringLiteral("%1/%2/%3").arg(t->Handle()).arg(ID).arg(t->ColName(Col).toUpper());
  if (FReported.contains(key))
    return;
  FReported.insert(key);
  if (Log)
    Log(QStringLiteral("Неверная ссылка в поле \"%1\": %2=%3").arg(t->ColCapt(Col), Message).arg(ID), Layer);
}

QString TObjectCallbacks::GetLookupList(const QString &Key) {
  // The layer's name stands before the first underscore and the column's after the last one:
  // "Mat_x_Caption" reads the column Caption of the layer Mat, and the middle part is ignored.
  const qsizetype first = Key.indexOf(QLatin1Char('_'));
  if (first < 0)
    return {};
  VGLayer *l = Render().GetLayer(Key.left(first));
  TMemTable *t = l ? l->Sem() : nullptr;
  const int col = t ? t->ColID(Key.mid(Key.lastIndexOf(QLatin1Char('_')) + 1)) : 0;
  if (col == 0)
    return {};
  QStringList lines;
  for (int pos = 0; pos < t->Count(); ++pos) {
    const qint64 id = t->GetKey(pos);
    const QString v = t->Get(col, id, -1);
    // Rows with an empty value are left out; the others give lines such as "12=Steel", in table
    // order.
    if (!v.isEmpty())
      lines << QString::number(id) + QLatin1Char('=') + v;
  }
  return lines.join(kBreak);
}

// ---------------------------------------------------------------- edits

void TObjectCallbacks::SetPropertyText(const QString &FieldName, const QString &Text, VGLayer *Layer) {
  if (!Layer)
    return;
  TMemTable *t = Layer->Sem();
  const int col = t->ColID(FieldName);
  if (col == 0 || t->IndexOf(Layer->CurrentID) < 0)
    return;
  const QString type = t->GetType(col).toUpper();
  // An end of a link is more than a cell: changing it also moves the line's end point and the tie
  // to the node, so it goes through Relink and not through the plain store.
  if (type == QLatin1String("OBJ") && (FieldName == QLatin1String("MasterF") || FieldName == QLatin1String("MasterL"))) {
    Relink(Layer, Text, FieldName == QLatin1String("MasterF"));
    return;
  }
  // Converted before anything is written: a bad text leaves no undo step.
  StoreEdited(Layer, col, ConvertEdited(type, Text), FieldName);
}

QString TObjectCallbacks::ConvertEdited(const QString &Type, const QString &Text) const {
  // A "D" value is stored as days with nine decimals, steps of roughly a tenth of a millisecond. A
  // "DATE" value is rounded down to the whole day, which drops a typed time. Other types are
  // stored as typed.
  const bool moment = Type == QLatin1String("D"), time = Type == QLatin1String("TIME"),
             date = Type == QLatin1String("DATE");
  if (!moment && !time && !date)
    return Text;
  QStringList out;
  // An empty line stays an empty line, so the values keep their places in a cell of several lines.
  for (QStringView l : TextLines::Split(Text)) {
    const QString line = l.toString().trimmed();
    if (line.isEmpty())
      out << QString();
    else if (moment)
      out << FloatToFixed(ParseDateTimeText(line), 9);
    else if (time)
      out << TimeTextToSeconds(line);
    else
      out << QString::number(FloorToInt64(ParseDateTimeText(line)));
  }
  return JoinLines(out);
}

void TObjectCallbacks::StoreEdited(VGLayer *Layer, int Col, const QString &Value, const QString &FieldName) {
  TMemTable *t = Layer->Sem();
  const qint64 cur = Layer->CurrentID;
  const QString caption = t->ColCapt(Col) + QLatin1Char(' '), opening = caption + NameOf(t, cur);
  TOpenTransaction step;
  // Opened before the first write and held open across the question, so that the current object
  // and all the selected ones are undone together.
  step.Open(opening);
  t->Put(Col, cur, Value, 0);
  if (t->SelCount() > 0 && Prompt().Ask(QStringLiteral("Заполнить все выделенные?"), TButtons::YesNo) == TAnswer::Yes) {
    // The loop makes each row current in turn before writing it; keep brings the former current
    // object back when the block ends.
    const TKeepCurrent keep(*Layer);
    for (int pos = 0; pos < t->Count(); ++pos) {
      const qint64 id = t->GetKey(pos);
      if (!t->IsMask(id, TTag::kMaskSelected))
        continue;
      Layer->CurrentID = id;
      t->Put(Col, id, Value, 0);
    }
  }
  // These columns decide how an object is drawn, so an edit of another column needs no repaint
  // from here.
  if (FieldName == Layer->WidthField || FieldName == Layer->DrawField || FieldName == Layer->ColorField)
    Layer->NeedToRepaint = true;
  // After an edit of the name the step carries the new one; a write that
  // recorded nothing (a calculated column) leaves no step.
  const QString closing = caption + NameOf(t, cur);
  // Renaming P1 to P2 makes the two captions differ, which already proves that something was
  // written. With equal captions that is unknown, so the step is left to drop itself if it is
  // empty.
  if (closing == opening) {
    step.CloseOrDrop();
  } else {
    step.SetCaption(closing);
    step.Close();
  }
}

void TObjectCallbacks::Relink(VGLayer *Layer, const QString &Text, bool Start) {
  VGLayer *node = nullptr;
  qint64 nodeID = 0;
  // A text that names no object leaves the link as it was, without a message.
  if (!Render().DecodeObj(Text.trimmed(), node, nodeID))
    return;
  const std::unique_ptr<TGeometry> point = node->Sem()->IndexOf(nodeID) >= 0 ? node->GetGeom(nodeID, true) : nullptr;
  const qint64 id = Layer->CurrentID;
  // A link can end only at an object of exactly one point. A node that was erased or has no
  // geometry ends in the same message as a line or an area.
  if (point && point->PointCnt() == 1) {
    // One step covers the removal of the old tie, the moved point and the new tie, so an undo
    // never leaves the line at one node and the tie at another.
    TUndoTransaction step(Start ? QStringLiteral("Изменение начала звена") : QStringLiteral("Изменение конца звена"));
    if (Start ? Layer->MasterFLayer(id) : Layer->MasterLLayer(id))
      Layer->RemoveMaster(id, Start);
    const std::unique_ptr<TGeometry> g = Layer->GetGeom(id, false);
    if (g->PointCnt() > 0) {
      // Only the first or the last point moves to the node; the points between keep their places.
      g->SetPoint(Start ? 0 : g->PointCnt() - 1, point->GetPoint(0));
      Layer->SetGeom(id, *g);
      Layer->SetMaster(id, Start, node, nodeID);
    }
  } else {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Требуется точечный объект"));
  }
  // The highlight is a copy of the geometry and would go on showing the old end.
  if (FMap.CurObj)
    FMap.CurObj->Clear(1);
}

// ---------------------------------------------------------------- showing

namespace {

bool Alive(const VGLayer *Layer, qint64 ID) { return Layer && Layer->Sem()->IndexOf(ID) >= 0; }

} // namespace

void TObjectCallbacks::ShowObjectProperties(VGLayer *Layer, qint64 ID) {
  if (!Layer) {
    // An object erased stays remembered, so that undoing the erase shows it again.
    if (Alive(ObjectByHandleAs<VGLayer>(FShown.Layer), FShown.ID))
      FShown = {};
    else
      FShown.Gone = true;
    if (PropTree.Clear)
      PropTree.Clear();
    return;
  }
  FShown = {Layer->Handle(), ID, false};
  ShowInTree(Layer, ID);
  // Objects of the selection layer are shown in the property tree only: the layer tree and the
  // highlight stay where they were.
  if (Layer == FMap.SelLayer)
    return;
  if (LayerTree.SelectLayer)
    LayerTree.SelectLayer(Layer, ID);
  ShowHighlight(Layer, ID);
}

void TObjectCallbacks::ShowInTree(VGLayer *Layer, qint64 ID) {
  if (PropTree.BeforeInit)
    PropTree.BeforeInit();
  // Set before InitStruct, because the texts the tree asks for are read from the current object.
  Layer->CurrentID = ID;
  TAlphaRender &r = Render();
  if (Layer->Editor.isEmpty()) {
    if (PropTree.InitStruct)
      PropTree.InitStruct(Layer, nullptr);
  } else if (VGLayer *editor = r.GetLayer(Layer->Editor)) {
    // An editor name that leads to no layer gets here with nothing done: the tree is not rebuilt
    // and the current layer does not change.
    if (r.CurrentLayer != Layer) {
      if (auto *prev = dynamic_cast<VGLayer *>(r.CurrentLayer))
        prev->NeedToRepaint = true;
      r.CurrentLayer = Layer;
    }
    if (PropTree.InitStruct)
      PropTree.InitStruct(Layer, editor->Sem());
  }
}

bool TObjectCallbacks::Highlighted(VGLayer *&Layer, qint64 &ID) const {
  VGLayer *cur = FMap.CurObj;
  TMemTable *t = cur ? cur->Sem() : nullptr;
  const int col = t && t->Count() > 0 ? t->ColID(QStringLiteral("Ref")) : 0;
  // The object named in "Ref" may have been erased since, so callers still test it with Alive.
  // Layer and ID mean something only when the answer is true.
  return col > 0 && Render().DecodeObj(t->Get(col, t->GetKey(0), -1), Layer, ID);
}

void TObjectCallbacks::RefreshShownObject() {
  // The tree and the highlight are asked before anything is changed, since the calls below rewrite
  // both.
  VGLayer *treeLayer = PropTree.ShownLayer ? PropTree.ShownLayer() : nullptr;
  const qint64 treeID = PropTree.ShownID ? PropTree.ShownID() : -1;
  VGLayer *litLayer = nullptr;
  qint64 litID = 0;
  const bool lit = Highlighted(litLayer, litID);
  auto *remembered = ObjectByHandleAs<VGLayer>(FShown.Layer);
  // Nothing is on screen, yet the object remembered as gone is in its table again, as after an
  // undone erase, so it is shown in full.
  if (!treeLayer && !lit && FShown.Gone && Alive(remembered, FShown.ID)) {
    ShowObjectProperties(remembered, FShown.ID);
    return;
  }
  if (treeLayer) {
    if (Alive(treeLayer, treeID))
      ShowInTree(treeLayer, treeID);
    else if (PropTree.Clear)
      PropTree.Clear();
  }
  if (VGLayer *cur = FMap.CurObj) {
    if (lit && Alive(litLayer, litID)) {
      // Building the highlight again takes over the object's present geometry and cells.
      ShowHighlight(litLayer, litID);
    } else if (cur->Sem()->Count() > 0) {
      // The highlighted object is gone, or "Ref" cannot be read, so the leftover copy is removed.
      cur->Clear(0);
      cur->NeedToRepaint = true;
    }
  }
  // An object that vanished is marked here, which lets a later refresh show it again once it is
  // back.
  if (FShown.Layer != 0 && !Alive(remembered, FShown.ID))
    FShown.Gone = true;
}

void TObjectCallbacks::ShowHighlight(VGLayer *Layer, qint64 ID) {
  VGLayer *cur = FMap.CurObj;
  // An object of the highlight layer itself is refused, because clearing that layer below would
  // destroy it.
  if (!cur || cur == Layer)
    return;
  Render().CurrentLayer = Layer;
  // The highlight takes the whole look and structure of the object's layer.
  cur->Clear(0);
  // The old highlight is gone by now, so an object without geometry leaves the layer empty and not
  // marked with the object before it.
  cur->NeedToRepaint = true;
  TMemTable *t = Layer->Sem();
  const std::unique_ptr<TGeometry> g = t->IndexOf(ID) >= 0 ? Layer->GetGeom(ID, true) : nullptr;
  if (!g)
    return;
  TMemTable *ct = cur->Sem();
  // The columns must match before the cells are copied, and the write hooks must be off before the
  // first cell of the copy is written.
  ct->CopyStruct(*t);
  // The copy is no model object: writing it must not reach the model's write hooks.
  for (int col = 1; col <= ct->ColCnt(false); ++col)
    ct->SetPutMethod(col, QString());
  // The copy may get an id of its own, so every later step on this layer uses copy and not ID.
  const qint64 copy = cur->NewGeom(*g, &ID);
  ct->CopySemantic(*t, ID, copy);
  TStringList look;
  Layer->ExportSettings(look);
  // The imported settings include the source layer's own choice, while whether the highlight can
  // be picked must not depend on what it shows.
  const bool selectable = cur->Selectable;
  cur->ImportSettings(look);
  cur->Selectable = selectable;
  // The copy names the object it stands for in "Ref"; a layer of its own
  // with that column (devices, labels refer to other objects) lends it, and
  // the copy's cell then names the highlighted object instead.
  int ref = ct->ColID(QStringLiteral("Ref"));
  if (ref == 0)
    ref = ct->AddCol(QStringLiteral("Ref"));
  ct->Put(ref, copy, TAlphaRender::EncodeObj(Layer, ID), 0);
  // Set after the import, which could otherwise replace it with the source layer's setting.
  cur->SimpleDraw = false;
  cur->CurrentID = copy;
  cur->NeedToRepaint = true;
}

bool TObjectCallbacks::CenterOnObject(VGLayer *Layer, qint64 ID) {
  if (!Layer || Layer->Sem()->IndexOf(ID) < 0)
    return false;
  std::unique_ptr<TGeometry> g;
  TMemTable *t = Layer->Sem();
  if (Layer->HaveGeom()) {
    g = Layer->GetGeom(ID, true);
  } else {
    // A table without geometry is placed by what it refers to: the first filled column whose
    // master layer has geometry supplies the shape.
    for (int col = 1; col <= t->ColCnt(false); ++col) {
      const QString master = t->PKTableName(col);
      VGLayer *ref = master.isEmpty() ? nullptr : Render().GetLayer(master);
      if (!ref || !ref->HaveGeom())
        continue;
      const QString value = t->Get(col, ID, -1);
      if (value.isEmpty())
        continue;
      qint64 key = 0;
      // That first filled reference decides alone. If it is unreadable or leads to no row, the
      // search ends and later columns are not tried.
      if (!TryStrToInt64(value, key) || ref->Sem()->IndexOf(key) < 0)
        return false;
      g = ref->GetGeom(key, true);
      break;
    }
  }
  // Coordinates that are not finite would put the view where nothing can be drawn, so the ends are
  // tested here and the centre again below.
  if (!g || g->PointCnt() == 0 || !Finite(g->GetPoint(0)) || !Finite(g->GetPoint(g->PointCnt() - 1)))
    return false;
  const TFPoint centre = g->MassCenter();
  if (!Finite(centre))
    return false;
  Render().SetViewPoint(centre);
  if (ShowMapTab)
    ShowMapTab();
  ShowObjectProperties(Layer, ID);
  return true;
}

// ---------------------------------------------------------------- new objects

void TObjectCallbacks::FillDefaults(VGLayer *Layer, qint64 ID) {
  if (!Layer)
    return;
  // A layer name without the separator has no table of defaults, and its new objects stay as they
  // are.
  const qsizetype sep = Layer->Name.indexOf(kSep);
  if (sep < 0)
    return;
  // The defaults stand in a layer with the same second part: for a name made of "Water" and "Pipe"
  // it is the one made of "Edit" and "Pipe".
  VGLayer *defaults = Render().GetLayer(QStringLiteral("Edit") + kSep + Layer->Name.mid(sep + 1));
  TMemTable *d = defaults ? defaults->Sem() : nullptr;
  const int colField = d ? d->ColID(QStringLiteral("Field")) : 0, colDefault = d ? d->ColID(QStringLiteral("Default")) : 0;
  if (colField == 0 || colDefault == 0)
    return;
  TMemTable *t = Layer->Sem();
  for (int pos = 0; pos < d->Count(); ++pos) {
    const qint64 row = d->GetKey(pos);
    const QString def = d->Get(colDefault, row, -1), field = d->Get(colField, row, -1).trimmed();
    // Length is measured from the drawn line whatever its default says, so its row counts even
    // with an empty default.
    const bool length = field == QLatin1String("Length");
    if (def.isEmpty() && !length)
      continue;
    const int col = t->ColID(field);
    if (col == 0)
      return; // the rows before stay filled
    // The sign # stands for the new object's id: "P#" becomes "P17" for object 17.
    QString value = QString(def).replace(QLatin1Char('#'), QString::number(ID));
    if (length) {
      const std::unique_ptr<TGeometry> g = Layer->GetGeom(ID, true);
      const double perim = g ? g->Perim() : std::numeric_limits<double>::quiet_NaN();
      // Without a usable length the cell is left alone, and the remaining rows are still filled.
      if (!std::isfinite(perim))
        continue;
      value = FloatToFixed(perim, 2);
    }
    t->Put(col, ID, value, 0);
  }
  Layer->NeedToRepaint = true;
  if (LayerTree.SyncToRender)
    LayerTree.SyncToRender();
}

// ---------------------------------------------------------------- chart

void TObjectCallbacks::BuildObjectChart(VGLayer *Layer, const QString &Fields, qint64 ID) {
  if (!Layer)
    return;
  // The calculated columns read the record of TimePosition, which the chart
  // walks through; the slider's record comes back however the chart ends.
  const TTimePositionGuard back(FCtx, PropTree.TimeBarPosition);
  // Hides the progress on every return below, a cancel included.
  const THideProgress hide;
  TMemTable *t = Layer->Sem();
  if (t->IndexOf(ID) < 0)
    return;
  QString header = QStringLiteral("Time=Время"), title;
  std::vector<int> cols;
  QStringList units; // of the values, for the value axis
  for (QStringView f : TextLines::Split(Fields)) {
    if (f.trimmed().isEmpty())
      continue;
    const int col = t->ColID(f.toString().trimmed());
    // One unknown field gives up the whole chart, so that no series is silently missing.
    if (col == 0)
      return;
    if (cols.empty())
      title = Layer->Caption + QLatin1Char(' ') + NameOf(t, ID);
    cols.push_back(col);
    // Each series is named with the unit of its values.
    header += QLatin1Char('\t') + t->ColName(col) + QLatin1Char('=') + LayerColumnCaption(Render(), Layer, col, ID);
    // Series that share a unit name it once on the axis.
    if (const QString unit = LayerColumnUnit(Render(), Layer, col, ID); !unit.isEmpty() && !units.contains(unit))
      units << unit;
  }
  TStringList table;
  table.Add(header);
  Progress().Show(QString(), QStringLiteral("Получение данных"));
  const qint32 count = FCtx.RunDataCount;
  // Without a calculation count is 0: the loop and its division are passed over, and the chart
  // gets a table of headings only.
  for (qint32 j = 0; j < count; ++j) {
    // A cancel drops the rows gathered so far; no partial chart is shown.
    if (Progress().Percent(int(qint64(j) * 100 / count)) || Progress().IsCanceled())
      return;
    // Must come before the cells are read, or every row would repeat the values of one record.
    FCtx.TimePosition = j;
    QString row = QString::number(j);
    for (int col : cols)
      row += QLatin1Char('\t') + t->Get(col, ID, 8);
    table.Add(row);
  }
  TStringList params;
  // The rows carry only record numbers, so the chart needs the start and the step to place them in
  // time.
  params.Add(QStringLiteral("StartDay=") + QString::number(FCtx.StartDay));
  params.Add(QStringLiteral("StartSec=") + QString::number(FCtx.StartSec));
  params.Add(QStringLiteral("TimeStep=") + QString::number(FCtx.ReportStep));
  params.Add(QStringLiteral("Type ExactVal=TPointSeries"));
  if (!units.isEmpty())
    params.Add(QStringLiteral("AxisYTitle=") + units.join(QStringLiteral("; ")));
  if (ShowChart)
    ShowChart(table, title, params, Layer, Fields, ID);
}

// ---------------------------------------------------------------- layers

bool TObjectCallbacks::SpecialEdit(VGLayer *Layer) {
  VGLayer *restrict = Layer ? Render().GetLayer(QStringLiteral("Settings") + kSep + QStringLiteral("LayerRestrict")) : nullptr;
  TMemTable *t = restrict ? restrict->Sem() : nullptr;
  const int colLayer = t ? t->ColID(QStringLiteral("Layer")) : 0, colMethod = t ? t->ColID(QStringLiteral("EditMethod")) : 0;
  if (colLayer == 0 || colMethod == 0)
    return false;
  for (int pos = 0; pos < t->Count(); ++pos) {
    const qint64 row = t->GetKey(pos);
    // Layer names are compared without regard to case, and the first row that matches decides: if
    // its method is no registered editor, the answer is false without a look at later rows.
    if (t->Get(colLayer, row, -1).compare(Layer->Name, Qt::CaseInsensitive) != 0)
      continue;
    // Project text reaches only the registered editors, never a getter or a command.
    const TEditorMethod editor = EditorMethods().Find(t->Get(colMethod, row, -1).trimmed());
    if (!editor)
      return false;
    editor(Layer);
    return true;
  }
  return false;
}

void TObjectCallbacks::RepaintProject() {
  VGLayer *cur = FMap.CurObj;
  TMemTable *t = cur ? cur->Sem() : nullptr;
  const int col = t && t->Count() > 0 ? t->ColID(QStringLiteral("Ref")) : 0;
  if (col == 0)
    return;
  VGLayer *l = nullptr;
  qint64 id = 0;
  // The highlight is hidden and shown together with the layer of the object it copies.
  if (Render().DecodeObj(t->Get(col, t->GetKey(0), -1), l, id))
    cur->Visible = l->Visible;
}

void TObjectCallbacks::LayerSettingsChanged(VGLayerBase *Layer) {
  if (Layer)
    Layer->NeedToRepaint = true;
}

void TObjectCallbacks::BeforeDeleteLayer(VGLayerBase *Layer) {
  if (!Layer || !PropTree.Clear)
    return;
  // The tree reads the layer it shows and the editor layer's table its lines
  // come from; either going would leave it reading freed memory.
  auto *vector = dynamic_cast<VGLayer *>(Layer);
  const bool shown = PropTree.ShownLayer && PropTree.ShownLayer() == Layer;
  // ShowInTree hands the editor layer's table to InitStruct, so deleting that layer matters even
  // while the tree shows an object of another one.
  const bool structure = vector && PropTree.ShownStruct && PropTree.ShownStruct() == vector->Sem();
  if (shown || structure)
    PropTree.Clear();
}
