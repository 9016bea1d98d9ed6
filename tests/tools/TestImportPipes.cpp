// Pipes imported from a line layer, and lines drawn on to a common point at
// the objects of another layer.

#include "../map/MapEditKit.h"
#include "ParamDialogKit.h"
#include "ToolsTestKit.h"

#include "FailureText.h"
#include "tools/ImportPipes.h"

using namespace MapTest;
using namespace ToolsTest;

namespace {

// Exercises two tools on a line layer: an import that turns its lines into pipes with junctions at
// their ends, and a repair that draws line ends on to a common point inside the objects of another
// layer. SetUp makes the line layer current because the import takes its source from
// M.CurrentLayer, while the repair gets its lines as an argument. Both read their settings from
// the scripted dialog, so a test queues an answer before the call that asks for it. Results are
// then read back from the pipe, junction and line tables, and often checked again after an undo.
class ImportPipes : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    Lines = AddLayer(M, Full("Background", "Lines"), QStringLiteral("Линии"),
                     {QStringLiteral("Title=Название"), QStringLiteral("Len=Длина"), QStringLiteral("Diam=Диаметр")});
    M.CurrentLayer = Lines;
  }
  // Columns are written by position: Title is 1 and stays unset, Len is 2 and Diam is 3.
  // Reordering the columns in SetUp would put these values into the wrong fields.
  qint64 Line(const std::vector<TFPoint> &Pts, const char *Diam = "", const char *Len = "") {
    const qint64 id = AddLine(Lines, Pts);
    Lines->Sem()->Put(2, id, QLatin1String(Len), 0);
    Lines->Sem()->Put(3, id, QString::fromUtf8(Diam), 0);
    return id;
  }
  // The pipe imported from the line whose first point is P.
  qint64 PipeFrom(const TFPoint &P) {
    // Imported pipes have ids of their own, so they are found by geometry. The comparison is exact
    // and the first match wins, so lines within one test need distinct first points.
    for (int i = 0; i < Rows(C.PipeLayer); ++i)
      if (Points(C.PipeLayer, C.PipeLayer->Sem()->GetKey(i)).front() == P)
        return C.PipeLayer->Sem()->GetKey(i);
    return -1;
  }
  // Queues one dialog answer mapping length, diameter and name to the source fields. It imports
  // nothing itself and has to come before Report.
  void MapAll() {
    Dialog.Ok({QStringLiteral("LenFld=Len"), QStringLiteral("DiamFld=Diam"), QStringLiteral("NameFld=Title")});
  }
  // Each call runs a whole import, so it cannot be used to read the same report twice. The lines
  // are copied into a QStringList to be compared in one expectation.
  QStringList Report() {
    const std::unique_ptr<TStringList> r = ImportPipesFromLayer(M);
    QStringList l;
    for (int i = 0; i < r->Count(); ++i)
      l << (*r)[i];
    return l;
  }

  VGLayer *Lines = nullptr;
  TScriptedParamDialog Dialog;
};

} // namespace

TEST_F(ImportPipes, EndsThatMeetShareAJunction) {
  // Stands where the third line will end, so the import has to attach to it instead of making a
  // second junction there.
  const qint64 standing = Node(C.JuncLayer, 30, 0);
  Line({{0, 0}, {5, 0}, {10, 0}}, "150,5", "11");
  Line({{10, 0}, {20, 0}}, "DN150");
  Line({{20.001, 0}, {30, 0}}, "200");
  Line({{5, 0}, {5, 10}}); // starts on the first line's middle vertex
  int fired = 0;
  // Pipes add 1 and junctions add 100, so a total of 101 proves one event from each layer; a
  // repeated event on either side would give 102 or 201.
  C.PipeLayer->OnAfterAdd = [&](VGLayer *) { ++fired; };
  C.JuncLayer->OnAfterAdd = [&](VGLayer *) { fired += 100; };

  MapAll();
  EXPECT_EQ(Report(), QStringList());
  EXPECT_EQ(fired, 101); // each layer's event once, at the end
  ASSERT_EQ(Dialog.Asked.size(), 1u);
  const TParamRequest &r = Dialog.Asked[0];
  EXPECT_EQ(r.Caption, QStringLiteral("Сопоставление семантики"));
  EXPECT_EQ(r.Struct[0], QStringLiteral("Name\tCaption\tType\tReq\tList"));
  ASSERT_EQ(r.Struct.Count(), 12); // the return rows are offered to a water model too
  EXPECT_EQ(r.Struct[2].section(QLatin1Char('\t'), 0, 3), QStringLiteral("LenFld\tПоле длины\tL\t"));
  EXPECT_EQ(r.Struct[2].section(QLatin1Char('\t'), 4),
            QStringLiteral("Title=Название") + QChar(0x1A) + QStringLiteral("Len=Длина") + QChar(0x1A) +
                QStringLiteral("Diam=Диаметр"));

  ASSERT_EQ(Rows(C.PipeLayer), 4);
  EXPECT_EQ(Rows(C.JuncLayer), 7); // 0, 5, 10, 20, 20.001, the standing one at 30, 5 10
  // The first line stays one pipe although the fourth starts on its middle vertex. That start gets
  // a junction at (5, 0) which p1 does not use as an end, and it is the one marked in Comment.
  const qint64 p1 = PipeFrom({0, 0}), p2 = PipeFrom({10, 0}), p3 = PipeFrom({20.001, 0}), p4 = PipeFrom({5, 0});
  EXPECT_EQ(C.PipeLayer->MasterLID(p1), C.PipeLayer->MasterFID(p2));
  // The ends at 20 and 20.001 are 0.001 apart and still get separate junctions.
  EXPECT_NE(C.PipeLayer->MasterLID(p2), C.PipeLayer->MasterFID(p3));
  EXPECT_EQ(C.PipeLayer->MasterLID(p3), standing);
  EXPECT_EQ(Cell(C.JuncLayer, standing, "Name"), QStringLiteral("J") + QString::number(standing));
  EXPECT_TRUE(C.JuncLayer->Sem()->IsMask(standing, TTag::kMaskSelected));
  EXPECT_EQ(Cell(C.JuncLayer, C.PipeLayer->MasterFID(p4), "Comment"), QStringLiteral("Нестыковка"));
  EXPECT_EQ(Cell(C.JuncLayer, C.PipeLayer->MasterFID(p1), "Comment"), QString());

  // Only p1 has a length in its field, and it is kept as "11"; the others are measured, p3 giving
  // 9.999, written as 10.00. A decimal comma in the diameter becomes a point, while "DN150" and an
  // empty cell both end up as 1.
  struct Want {
    qint64 Pipe;
    const char *Name, *Length, *Diameter;
  } want[] = {{p1, "", "11", "150.5"}, {p2, "", "10.00", "1"}, {p3, "", "10.00", "200"}, {p4, "", "10.00", "1"}};
  for (const Want &w : want) {
    EXPECT_EQ(Cell(C.PipeLayer, w.Pipe, "Name"), QStringLiteral("P") + QString::number(w.Pipe));
    EXPECT_EQ(Cell(C.PipeLayer, w.Pipe, "Length"), QLatin1String(w.Length));
    EXPECT_EQ(Cell(C.PipeLayer, w.Pipe, "Diameter"), QLatin1String(w.Diameter));
    EXPECT_EQ(Cell(C.PipeLayer, w.Pipe, "Roughness"), QStringLiteral("80"));
    EXPECT_EQ(Cell(C.PipeLayer, w.Pipe, "MinorLoss"), QStringLiteral("3"));
    EXPECT_TRUE(C.PipeLayer->Sem()->IsMask(w.Pipe, TTag::kMaskSelected));
  }
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Импорт труб"));
  // One step takes back the four pipes, the six new junctions and also the name given to the
  // standing junction, which was there before the import.
  History->Undo();
  EXPECT_EQ(Rows(C.PipeLayer), 0);
  EXPECT_EQ(Rows(C.JuncLayer), 1);
  EXPECT_EQ(Cell(C.JuncLayer, standing, "Name"), QString());
}

TEST_F(ImportPipes, OnlyTheSelectedLinesAndEveryPartOfAMultiPartOne) {
  std::vector<qint64> ids;
  for (int i = 0; i < 10; ++i)
    ids.push_back(Line({{i * 100.0, 0}, {i * 100.0 + 50, 0}}));
  // Both counts are set to zero before the parts are added, so the geometry consists of exactly
  // the two parts below.
  TGeometry two(3, nullptr, 0);
  two.SetPointCnt(0);
  two.SetPartCnt(0);
  const TFPoint a[] = {{0, 500}, {10, 500}}, b[] = {{20, 500}, {30, 500}};
  two.AddPart(a, 2);
  two.AddPart(b, 2);
  const qint64 multi = Lines->NewGeom(two);
  // Three of the eleven lines are selected, and only these become pipes.
  for (const qint64 id : {ids[2], ids[5], multi})
    Lines->AddMask(id, TTag::kMaskSelected);
  MapAll();
  // The report names the source line, not the pipe. It is a notice only, since the object is still
  // imported with both parts.
  EXPECT_EQ(Report(), QStringList{QStringLiteral("Составной объект=") + QString::number(multi)});
  ASSERT_EQ(Rows(C.PipeLayer), 3);
  const qint64 p = PipeFrom({0, 500});
  ASSERT_GE(p, 0);
  EXPECT_EQ(C.PipeLayer->GetGeom(p, false)->PartCnt(), 2);
  // The end junction belongs to the last point of the last part, (30, 500), and not to the end of
  // the first part at (10, 500).
  EXPECT_EQ(Points(C.JuncLayer, C.PipeLayer->MasterLID(p)), (std::vector<TFPoint>{{30, 500}}));
}

TEST_F(ImportPipes, ReportsAndWhatEndsTheImport) {
  Line({{0, 0}, {10, 0}});
  Dialog.Cancel();
  EXPECT_EQ(Report(), QStringList{QStringLiteral("Импорт труб отменен пользователем")});
  EXPECT_EQ(Rows(C.PipeLayer), 0);

  M.CurrentLayer = C.PipeLayer; // a model layer imports nothing, quietly
  EXPECT_EQ(Report(), QStringList());
  M.CurrentLayer = nullptr;
  EXPECT_EQ(Report(), QStringList{QStringLiteral("Требуется указать векторный слой")});
  // Still one request, the cancelled one: a model layer or a missing layer ends the import before
  // the dialog is shown.
  EXPECT_EQ(Dialog.Asked.size(), 1u);

  // A model without pipes says so instead of reporting success.
  TAlphaRender bare;
  // This model has a junction layer and a line to import but no pipe layer.
  bare.LoadGroups(StandardGroups());
  AddLayer(bare, Full("Model", "Junction"), QStringLiteral("Узлы"));
  VGLayer *drawn = AddLayer(bare, Full("Background", "Lines"), QStringLiteral("Линии"));
  AddLine(drawn, {{0, 0}, {1, 1}});
  bare.CurrentLayer = drawn;
  Dialog.Ok({});
  const std::unique_ptr<TStringList> r = ImportPipesFromLayer(bare);
  ASSERT_EQ(r->Count(), 1);
  EXPECT_EQ((*r)[0], QStringLiteral("Не найден слой труб"));
}

TEST_F(ImportPipes, CancelKeepsWhatWasMadeForOneUndo) {
  for (int i = 0; i < 5; ++i)
    Line({{i * 10.0, 0}, {i * 10.0 + 10, 0}});
  // Cancel is pressed while the third pipe is written.
  TFakeProgress bar;
  // The handler runs on changes to the pipe table, so the flag goes up once the third row exists.
  // That pipe is kept and the remaining two lines are not imported.
  C.PipeLayer->Sem()->OnChange = [&](TMemTable *, const QString &) {
    if (Rows(C.PipeLayer) == 3)
      bar.Canceled = true;
  };
  int fired = 0;
  C.PipeLayer->OnAfterAdd = [&](VGLayer *) { ++fired; };
  MapAll();
  EXPECT_EQ(Report(), QStringList());
  EXPECT_EQ(Rows(C.PipeLayer), 3);
  // A cancelled import leaves out the closing event that a complete one sends.
  EXPECT_EQ(fired, 0);
  ASSERT_TRUE(C.PipeLayer->OnAfterAdd); // put back
  History->Undo();
  // The sum is zero only if both layers are empty, so one undo step covers the pipes and their
  // junctions.
  EXPECT_EQ(Rows(C.PipeLayer) + Rows(C.JuncLayer), 0);
}

TEST_F(ImportPipes, LinesEndingAtAHouseMeetAtTheMeanOfTheirEnds) {
  VGLayer *houses = AddLayer(M, Full("Background", "Houses"), QStringLiteral("Дома"));
  const std::vector<TFPoint> big = {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0}};
  const std::vector<TFPoint> small = {{100, 0}, {120, 0}, {120, 20}, {100, 20}, {100, 0}};
  houses->NewGeom(TGeometry(5, nullptr, 0, big.data(), 5));
  houses->NewGeom(TGeometry(5, nullptr, 0, small.data(), 5));
  // Three ends inside the big house, far from its walls and from each
  // other; one line ending inside the small one alone.
  const qint64 l1 = Line({{-20, 5}, {5, 5}}, "1"), l2 = Line({{25, 10}, {50, 10}}, "2"),
               l3 = Line({{15, 60}, {15, 25}}, "3"), alone = Line({{110, 50}, {110, 10}}, "4");
  // Being inside the house is enough: the end at (5, 5) is 5 from the nearest wall, more than the
  // radius of 2, and is still drawn in.
  Dialog.Ok({QStringLiteral("Layer=") + Full("Background", "Houses"), QStringLiteral("LimRad=2")});
  const std::unique_ptr<TStringList> r = RepairPipesExtLayer(M, Lines);
  EXPECT_EQ(r->Count(), 0);
  EXPECT_EQ(Dialog.Asked[0].Caption, QStringLiteral("Cлой камер (домов)"));
  EXPECT_EQ(Dialog.Asked[0].Caption[0], QLatin1Char('C')); // the Latin letter
  // The mean of (5, 5), (25, 10) and (15, 25): X is 45 / 3 = 15 and Y is 40 / 3.
  const TFPoint meet{15, 40.0 / 3};
  const QStringList want = {
      QStringLiteral("1|-20 5, 5 5, %1 %2|*").arg(meet.X).arg(meet.Y),
      QStringLiteral("2|%1 %2, 25 10, 50 10|*").arg(meet.X).arg(meet.Y),
      QStringLiteral("3|15 60, 15 25, %1 %2|*").arg(meet.X).arg(meet.Y),
      QStringLiteral("4|110 50, 110 10"),
  };
  EXPECT_EQ(LayerText(*Lines, 3), want);
  // A changed line is replaced by a copy under a new id, so the old ids are gone. The line that is
  // alone in its house keeps its id and shape.
  for (const qint64 id : {l1, l2, l3})
    EXPECT_EQ(Lines->Sem()->IndexOf(id), -1);
  EXPECT_GE(Lines->Sem()->IndexOf(alone), 0);

  // The radius does not accept a decimal comma and the call fails, unlike the imported diameter
  // "150,5".
  Dialog.Ok({QStringLiteral("Layer=") + Full("Background", "Houses"), QStringLiteral("LimRad=2,5")});
  EXPECT_NE(FailureOf([&] { RepairPipesExtLayer(M, Lines); }), QString());
}

TEST_F(ImportPipes, ALineThatMayNotGoStaysAndItsCopyGoesAgain) {
  VGLayer *houses = AddLayer(M, Full("Background", "Houses"), QStringLiteral("Дома"));
  const std::vector<TFPoint> big = {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0}};
  houses->NewGeom(TGeometry(5, nullptr, 0, big.data(), 5));
  const qint64 kept = Line({{-20, 5}, {5, 5}}, "1");
  Line({{25, 10}, {50, 10}}, "2");
  // A calibration pointing at the first line forbids its deletion.
  const qint64 cal = Node(C.CalLayer, 500, 500);
  Put(C.CalLayer, cal, "Ref", TAlphaRender::EncodeObj(Lines, kept));
  // Ties the Ref column to the table of the lines, so that the object code stored above counts as
  // a reference to the first line.
  C.CalLayer->Sem()->AddRef(C.CalLayer->Sem()->ColID(QStringLiteral("Ref")), Lines->Sem());
  Dialog.Ok({QStringLiteral("Layer=") + Full("Background", "Houses"), QStringLiteral("LimRad=2")});
  const std::unique_ptr<TStringList> r = RepairPipesExtLayer(M, Lines);
  ASSERT_EQ(r->Count(), 1);
  EXPECT_EQ((*r)[0], QStringLiteral("Не удалена линия=") + QString::number(kept));
  EXPECT_EQ(r->GetObject(0), Lines);
  // The rows are the untouched first line and the replacement of the second. The copy made for the
  // first line is removed again when its original cannot be deleted.
  EXPECT_EQ(Rows(Lines), 2); // no line twice
  EXPECT_EQ(PointText(*Lines, kept), QStringLiteral("-20 5, 5 5"));
}
