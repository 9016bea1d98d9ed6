/*
 * Builds the tables a property tree reads and the callbacks through which it reads and writes
 * them. The fixture fills a junction layer and the tables its columns point to, makes node a
 * current and leaves the structure table empty. A test adds structure rows with Row, connects its
 * tree core through Main.Install and then compares the stored cells, or the writes, charts and
 * centred objects that Main recorded. The callbacks work on the layer's CurrentID, so that has to
 * name the object under test.
 */
#pragma once
// A small model for the property tree: a junction layer whose columns cover
// every kind of value (names, numbers, a calculated value, keys into a
// reference table and into a layer without geometry, an object reference,
// moments, dates, times, files), its structure table in the editor group,
// and a fake main window that answers texts from the table and records
// every write.

#include "../map/MapTestKit.h"

#include "app/PropTreeCore.h"
#include "core/DateTimeFormat.h"
#include "core/UndoTransaction.h"

#include <QStringList>

namespace PropTreeTest {

using namespace MapTest;

// Column definition lines: name=caption, then keys.
inline QString Def(const QString &NameCaption, const QStringList &Keys = {}) {
  // Joins the lines with CR LF: "Elev=Отметка" with the key "Type=F" gives
  // "Elev=Отметка\r\nType=F".
  QString d = NameCaption;
  for (const QString &k : Keys)
    d += QStringLiteral("\r\n") + k;
  return d;
}

// The main window's callbacks over the tables: texts are the stored ones,
// writes go into the current object, one undo step each, and are recorded.
struct TFakeMain {
  QStringList Writes; // "field=value"
  QStringList Charts; // fields of BuildGraph
  QList<QPair<VGLayer *, qint64>> Centred;
  VGLayer *PickLayer = nullptr;
  qint64 PickID = 0;
  bool PickOk = false;

  void Install(TPropTreeCore &Core) {
    Core.OnGetText = [](const QString &F, VGLayer *L) {
      const int c = L->Sem()->ColID(F);
      // An unknown column or a current object without a row gives an empty text instead of a read
      // from the table.
      return c > 0 && L->Sem()->IndexOf(L->CurrentID) >= 0 ? L->Sem()->Get(c, L->CurrentID, -1) : QString();
    };
    // Values come in display form and are stored as the main window stores them.
    Core.OnSetText = [this](const QString &F, const QString &V, VGLayer *L) {
      // Recorded before the column is looked up, so a write to an unknown field still shows in
      // Writes, and in display form rather than as stored.
      Writes.append(F + QLatin1Char('=') + V);
      const int c = L->Sem()->ColID(F);
      if (c <= 0)
        return;
      const QString type = L->Sem()->GetType(c);
      QString stored = V;
      // An empty value skips all conversions and is stored as it is, which clears the cell.
      if (!V.isEmpty() && type == QLatin1String("TIME"))
        stored = TimeTextToSeconds(V);
      else if (!V.isEmpty() && type == QLatin1String("DATE"))
        stored = QString::number(RoundToInt64(ParseMoment(QStringLiteral("dd.mm.yyyy"), V)));
      else if (!V.isEmpty() && type == QLatin1String("D"))
        stored = FloatToFixed(ParseMoment(QStringLiteral("dd.mm.yyyy hh:mm"), V), 9);
      // Lives until the end of the callback, so the Put below falls into a step named after the
      // column.
      const TUndoTransaction t(L->Sem()->ColCapt(c));
      L->Sem()->Put(c, L->CurrentID, stored, 0);
    };
    Core.OnGetLookupList = [](const QString &) { return QString(); };
    Core.BuildGraph = [this](VGLayer *, const QString &Fields, qint64) { Charts.append(Fields); };
    Core.PosBackground = [this](VGLayer *L, qint64 ID) {
      Centred.append({L, ID});
      return true;
    };
    // Answers a pick on the map with whatever the test set in PickLayer, PickID and PickOk.
    Core.GetMapObj = [this](VGLayer *&L, qint64 &ID) {
      L = PickLayer;
      ID = PickID;
      return PickOk;
    };
  }
};

class TPropTreeFixture : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    // The getter behind the Calc column: its value is ten times the id, so object 3 reads "30".
    // The registry is shared by all tables, hence the Unregister in TearDown.
    TMemTable::Getters().Register(QStringLiteral("GetTestCalc"),
                                  [](TMemTable *, const QString &, qint64 ID, int) { return QString::number(ID * 10); });
    patterns = AddLayer(M, Full("Table", "Pattern"), QStringLiteral("Профили"), {QStringLiteral("Name")});
    zones = AddLayer(M, Full("Model", "Zone"), QStringLiteral("Зоны"), {QStringLiteral("Name")});
    wells = AddLayer(M, Full("Model", "Well"), QStringLiteral("Колодцы"), {QStringLiteral("Name")});
    p1 = patterns->Sem()->Add(patterns->Sem()->NextID());
    p2 = patterns->Sem()->Add(patterns->Sem()->NextID());
    // Column 1 is Name, the only column of these reference tables.
    patterns->Sem()->Put(1, p1, QStringLiteral("Суточный"), 0);
    patterns->Sem()->Put(1, p2, QStringLiteral("Ночной"), 0);
    z1 = zones->Sem()->Add(zones->Sem()->NextID());
    z2 = zones->Sem()->Add(zones->Sem()->NextID());
    z3 = zones->Sem()->Add(zones->Sem()->NextID());
    // The names are neither added in alphabetical order nor all capitalised, so a sorted list can
    // be told from one in row order.
    zones->Sem()->Put(1, z1, QStringLiteral("север"), 0);
    zones->Sem()->Put(1, z2, QStringLiteral("Восток"), 0);
    zones->Sem()->Put(1, z3, QStringLiteral("Запад"), 0);
    well = AddPoint(wells, 5, 5);
    wells->Sem()->Put(1, well, QStringLiteral("Колодец 7"), 0);

    const QString pattern = Full("Table", "Pattern");
    const QString zone = Full("Model", "Zone");
    // One column for each kind of value. Lost refers to a table that SetUp does not create, which
    // gives a key that cannot be resolved.
    nodes = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"),
                     {Def(QStringLiteral("Name=Имя")), Def(QStringLiteral("Elev=Отметка"), {QStringLiteral("Type=F")}),
                      Def(QStringLiteral("Calc=Напор"), {QStringLiteral("Type=F"), QStringLiteral("Method=GetTestCalc")}),
                      Def(QStringLiteral("Pattern=Профиль"),
                          {QStringLiteral("Type=N"), QStringLiteral("PKTable=") + pattern, QStringLiteral("PKField=Name")}),
                      // Kept as text, so that a damaged key can be stored.
                      Def(QStringLiteral("Zone=Зона"), {QStringLiteral("PKTable=") + zone, QStringLiteral("PKField=Name")}),
                      Def(QStringLiteral("Well=Колодец"), {QStringLiteral("Type=N"),
                                                           QStringLiteral("PKTable=") + Full("Model", "Well"),
                                                           QStringLiteral("PKField=Name")}),
                      Def(QStringLiteral("Lost=Потерянный"), {QStringLiteral("Type=N"),
                                                              QStringLiteral("PKTable=") + Full("Table", "Lost"),
                                                              QStringLiteral("PKField=Name")}),
                      Def(QStringLiteral("X=X")), Def(QStringLiteral("Y=Y")),
                      Def(QStringLiteral("Ref=Объект"), {QStringLiteral("Type=OBJ")}),
                      Def(QStringLiteral("Start=Начало"), {QStringLiteral("Type=D")}),
                      Def(QStringLiteral("Day=День"), {QStringLiteral("Type=DATE")}),
                      Def(QStringLiteral("Dur=Длительность"), {QStringLiteral("Type=TIME")}),
                      Def(QStringLiteral("File=Файл"), {QStringLiteral("Type=FILE")}),
                      Def(QStringLiteral("Notes=Заметки")), Def(QStringLiteral("$Hidden=Скрытый"))});
    a = AddPoint(nodes, 0, 0);
    b = AddPoint(nodes, 10, 0);
    // Node a gets values in most columns, while b gets only a name and so serves as the object
    // with empty cells.
    Set(a, QStringLiteral("Name"), QStringLiteral("У-1"));
    Set(a, QStringLiteral("Elev"), QStringLiteral("12.5"));
    Set(a, QStringLiteral("Pattern"), QString::number(p2));
    Set(a, QStringLiteral("Zone"), QString::number(z3));
    // An object reference names both layer and id, so it is encoded rather than written as a plain
    // number.
    Set(a, QStringLiteral("Ref"), TAlphaRender::EncodeObj(wells, well));
    // Day 46000 at noon, the half being half a day.
    Set(a, QStringLiteral("Start"), QStringLiteral("46000.5"));
    Set(a, QStringLiteral("Day"), QStringLiteral("46001"));
    // Seconds: 5400 is one hour and thirty minutes.
    Set(a, QStringLiteral("Dur"), QStringLiteral("5400"));
    // Two lines, to cover a value with a line break.
    Set(a, QStringLiteral("Notes"), QStringLiteral("первая\r\nвторая"));
    Set(b, QStringLiteral("Name"), QStringLiteral("У-2"));
    nodes->CurrentID = a;

    // Only the columns are set up here; each test adds the rows it needs.
    edit = AddLayer(M, Full("Edit", "Junction"), QStringLiteral("Редактор узла"),
                    {QStringLiteral("Field=Поле"), QStringLiteral("Field2=Поле 2"), QStringLiteral("Lookup"),
                     QStringLiteral("Parent"), QStringLiteral("Group"), QStringLiteral("Required"),
                     QStringLiteral("Saved"), QStringLiteral("Hint"), QStringLiteral("EditMethod")});
    // Undo is switched on only after the data is in, and the history is then cleared, so the first
    // step a test finds is its own.
    for (VGLayer *l : {nodes, edit}) {
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
    History->Clear();
  }
  void TearDown() override {
    TMemTable::Getters().Unregister(QStringLiteral("GetTestCalc"));
    TModelFixture::TearDown();
  }

  // Writes by column name; the column must exist, as the result of ColID is not checked.
  void Set(qint64 ID, const QString &Col, const QString &V) {
    nodes->Sem()->Put(nodes->Sem()->ColID(Col), ID, V, 0);
  }
  QString Get(qint64 ID, const QString &Col) { return nodes->Sem()->Get(nodes->Sem()->ColID(Col), ID, -1); }

  // A structure row: id and column=value pairs.
  void Row(qint64 ID, const QStringList &Cells) {
    TMemTable *s = edit->Sem();
    s->Add(ID);
    for (const QString &c : Cells) {
      // Splits at the first equals sign only, so "Lookup=a=b" puts "a=b" into Lookup. Each pair
      // needs a sign and a column that exists.
      const int at = int(c.indexOf(QLatin1Char('=')));
      s->Put(s->ColID(c.left(at)), ID, c.mid(at + 1), 0);
    }
  }

  TAlphaRender M;
  VGLayer *nodes = nullptr, *edit = nullptr, *patterns = nullptr, *zones = nullptr, *wells = nullptr;
  qint64 a = 0, b = 0, p1 = 0, p2 = 0, z1 = 0, z2 = 0, z3 = 0, well = 0;
  TFakeMain Main;
};

} // namespace PropTreeTest
