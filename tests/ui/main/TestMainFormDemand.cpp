// Demand from addresses through the window, as an engineer works: a layer of
// consumer addresses geocoded against the stand-in address service, the
// junctions' demand replaced from it, the lines seen in the demand window,
// and each command taken back by one Undo.
#include "MainFormTestKit.h"
#include "WaterProjectKit.h"

#include "../../map/MapTestKit.h"
#include "../../tools/AddressStubKit.h"
#include "../../tools/ParamDialogKit.h"

#include "app/DemandCommands.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/FieldChoice.h"
#include "ui/frames/DemandForm.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/frames/FrameLayerList.h"

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTimer>

using namespace MapTest;
using namespace InpTest;

namespace {

// Runs geocoding, demand replacement and the demand window through the main window's own actions,
// then undoes the two edits. SetUp opens a saved Net1 project and swaps the address service for
// the stub, so the project must be loaded before the junction layer can be taken from its map. The
// steps build on one another: the junctions are given the same cleaned addresses that geocoding
// writes to the consumers, and the replacement then carries the volumes across. Demands and Placed
// capture state around each command, which is how the undo checks tell one edit from the other.
class MainFormDemandTest : public MainFormTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(AddressStub::TCerts::Get().Ok);
    MainFormTest::SetUp();
    Form->resize(1200, 800);
    Form->show();
    // A fatal assertion inside the helper leaves only the helper; this wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(SaveImportedWaterProject(QStringLiteral("small"), QStringLiteral("Net1"),
                                                     Dir.filePath(QStringLiteral("Net1.darOdizo"))));
    ASSERT_EQ(Form->LoadModelFile(Dir.filePath(QStringLiteral("Net1.darOdizo")), true), QString());
    Junctions = Form->Map->Map->JuncLayer;
    ASSERT_TRUE(Junctions);
    Form->Demand->Service = Stub.Service; // never the real service
  }
  void TearDown() override {
    // The hook outlives the fixture, so it is reset here to keep one test's answer from reaching
    // the next.
    FieldChooser() = nullptr;
    MainFormTest::TearDown();
  }
  // UpdateAll comes first because the enabled state checked below must reflect the current layer
  // and history. A command that opens a modal window does not return from trigger until that
  // window closes.
  void Run(const char *Name) {
    Form->Actions->UpdateAll();
    QAction *a = Form->Actions->Action(QLatin1String(Name));
    ASSERT_TRUE(a && a->isEnabled()) << Name;
    a->trigger();
    QApplication::processEvents();
  }
  QString Cell(VGLayer *L, qint64 ID, const char *Col) const {
    return L->Sem()->Get(L->Sem()->ColID(QLatin1String(Col)), ID, -1);
  }
  // Every junction's Pattern and Demand cells, to compare before and after.
  QStringList Demands() const {
    QStringList cells;
    TMemTable &s = *Junctions->Sem();
    for (int i = 0; i < s.Count(); ++i)
      cells << Cell(Junctions, s.GetKey(i), "Pattern") + '|' + Cell(Junctions, s.GetKey(i), "Demand");
    return cells;
  }
  // Counts rows that have geometry, not points: the comparison yields 0 or 1, so a row with five
  // points still adds one.
  int Placed(VGLayer *L) const {
    int n = 0;
    for (int i = 0; i < L->Sem()->Count(); ++i)
      n += L->GeomPointCnt(L->Sem()->GetKey(i), true) > 0;
    return n;
  }

  AddressStub::TStub Stub;
  VGLayer *Junctions = nullptr;
};

} // namespace

TEST_F(MainFormDemandTest, AddressesBecomeJunctionDemandAndEachCommandUndoes) {
  // Three consumers from billing, with no place yet.
  VGLayer *consumers = AddLayer(*Form->Render(), Full("Background", "Billing"), QStringLiteral("Абоненты"),
                                {QStringLiteral("Addr=Адрес"), QStringLiteral("Vol=Объем")});
  // Geocoding changes both the geometry and the table, so undo is switched on for each.
  consumers->SetCanUndo(true);
  consumers->Sem()->SetCanUndo(true);
  const struct {
    const char *Addr, *Clean, *Vol, *Junction;
    double Lat, Lon;
  } rows[] = {
      {"ул. Ленина, 1", "г Самара, ул Ленина, д 1", "12", "11", 53.2001, 50.1001},
      {"ул. Мира, 2", "г Самара, ул Мира, д 2", "7.5", "12", 53.2012, 50.1023},
      {"пр. Победы, 3", "г Самара, пр-кт Победы, д 3", "3", "21", 53.1990, 50.0987},
  };
  std::vector<qint64> junctionIds;
  for (const auto &r : rows) {
    const qint64 id = consumers->Sem()->NextID();
    consumers->Sem()->Add(id);
    consumers->Sem()->Put(1, id, QString::fromUtf8(r.Addr), 0);
    consumers->Sem()->Put(2, id, QLatin1String(r.Vol), 0);
    // The stub's key has a leading space and a space for each comma: "ул. Ленина, 1" becomes " ул.
    // Ленина  1", with two spaces before the number.
    Stub.Places[QStringLiteral(" ") + QString::fromUtf8(r.Addr).replace(',', ' ')] = {
        QString::fromUtf8(r.Clean), QString::number(r.Lat, 'f', 4), QString::number(r.Lon, 'f', 4)};
    const qint64 j = RowOf(Junctions->Sem(), "Name", QLatin1String(r.Junction));
    ASSERT_GE(j, 0) << r.Junction;
    junctionIds.push_back(j);
  }
  // The junctions that serve those addresses, as the cleaned addresses read.
  for (size_t i = 0; i < std::size(rows); ++i)
    Junctions->Sem()->Put(Junctions->Sem()->ColID(QStringLiteral("Addr")), junctionIds[i],
                          QString::fromUtf8(rows[i].Clean), 0);
  Form->SyncLayerList();
  // Drops the steps left by the preparation above, so the empty history expected at the end counts
  // the commands alone.
  History->Clear();
  const QStringList demandsBefore = Demands();

  // 1. Geocoding: three points on the map.
  ASSERT_TRUE(Form->frmLayerList->SelectLayer(consumers, consumers->Sem()->GetKey(0)));
  // Answers the field choice in code, naming the address column in the same "Addr=Адрес" form used
  // to create it.
  FieldChooser() = [](TMemTable &, const QStringList &) { return QStringList{QStringLiteral("Addr=Адрес")}; };
  Run("GEOCodeTableAction");
  EXPECT_EQ(Stub.Sent().size(), 3);
  EXPECT_EQ(Placed(consumers), 3);
  EXPECT_EQ(Cell(consumers, consumers->Sem()->GetKey(1), "DaData"), QString::fromUtf8(rows[1].Clean));
  TFExtent around = consumers->Extent();
  // Widens the extent by 300 map units on each side so that the outer points do not sit on the
  // edge of the picture.
  around.MinX -= 300, around.MinY -= 300, around.MaxX += 300, around.MaxY += 300;
  Form->Render()->FitBounds(around, false);
  Form->Render()->Rebuild();
  WaitFor([] { return false; }, 300); // the map paints
  SaveGrab(*Form, QStringLiteral("geocoded"));

  // 2. Those junctions take the volumes under the chosen pattern.
  VGLayer *patterns = Form->Render()->GetLayer(Full("Table", "DPattern"));
  ASSERT_TRUE(patterns && patterns->Sem()->Count() > 0);
  const QString pattern = QString::number(patterns->Sem()->GetKey(0));
  Form->Render()->CurrentLayer = consumers;
  TScriptedParamDialog dialog;
  dialog.Ok({QStringLiteral("LUValue=") + pattern});
  Prompts.Messages.clear(); // what opening the project said
  Run("ReplaceDemandAction");
  EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join('\n').toStdString();
  for (size_t i = 0; i < std::size(rows); ++i) {
    // A cell holds one entry per line, and the first is compared. Volumes are compared as numbers,
    // so "7.5" and "7.50" would match.
    const QStringList p = Cell(Junctions, junctionIds[i], "Pattern").split(QStringLiteral("\r\n"));
    const QStringList v = Cell(Junctions, junctionIds[i], "Demand").split(QStringLiteral("\r\n"));
    ASSERT_FALSE(p.isEmpty());
    EXPECT_EQ(p.first(), pattern) << rows[i].Junction;
    EXPECT_DOUBLE_EQ(v.first().toDouble(), QString::fromLatin1(rows[i].Vol).toDouble()) << rows[i].Junction;
  }

  // 3. The demand window lists the new lines.
  QStringList shown;
  // Scheduled before Run because the modal window blocks it; the timer fires in that window's
  // event loop, and reject lets Run return. If another window or none is active, the list stays
  // empty and the checks below fail.
  QTimer::singleShot(0, [&] {
    auto *w = qobject_cast<TDemandForm *>(QApplication::activeModalWidget());
    if (!w)
      return;
    QAbstractItemModel *m = w->StringGrid->model();
    for (int r = 0; r < m->rowCount(); ++r)
      shown << m->index(r, 1).data().toString() + '|' + m->index(r, 3).data().toString();
    SaveGrab(*w, QStringLiteral("demand-window"));
    w->reject();
  });
  Run("DemandCenterAction");
  for (const auto &r : rows)
    EXPECT_TRUE(shown.contains(QLatin1String(r.Junction) + '|' + FloatToFixed(QString::fromLatin1(r.Vol).toDouble(), 8)))
        << r.Junction << ": " << shown.join(' ').toStdString();

  // 4. One Undo per command.
  EXPECT_NE(Demands(), demandsBefore);
  // Undo goes backwards: the first takes back the demand and leaves the three points, the second
  // removes the points.
  Run("UndoAction");
  EXPECT_EQ(Demands(), demandsBefore);
  EXPECT_EQ(Placed(consumers), 3);
  Run("UndoAction");
  EXPECT_EQ(Placed(consumers), 0);
  // Column 0 means the name is not found, so geocoding's added column went with its points.
  EXPECT_EQ(consumers->Sem()->ColID(QStringLiteral("DaData")), 0);
  // Two undos empty the history, so opening and rejecting the demand window recorded no step.
  EXPECT_FALSE(History->CanUndo());
}
