#include "LayerTestKit.h"

#include "TestData.h"

#include "core/UndoTransaction.h"
#include "core/FloatList.h"

namespace {

using JournalTest = THistoryFixture;

class TProbeLayer : public VGLayer {
public:
  using VGLayer::IndexG;
  using VGLayer::VGLayer;
};

QStringList UndoLines() {
  const QString path = TestOutDir() + QStringLiteral("/undo.txt");
  History->UndoToFile(path);
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

TEST_F(JournalTest, IdsAsSixteenDigitsBothWays) {
  auto l = UndoLayer(QStringLiteral("L"), 1);
  const qint64 one = 1, minusOne = -1;
  l->NewGeom(*PointShape(1, 2), &one);
  l->NewGeom(*PointShape(3, 4), &minusOne);
  EXPECT_EQ(UndoLines(), (QStringList{QStringLiteral("DelGeom\t0000000000000001"),
                                      QStringLiteral("DelGeom\tFFFFFFFFFFFFFFFF")}));
  VGLayer again(QStringLiteral("L"), 1);
  again.Perform(QStringLiteral("NewGeom\tFFFFFFFFFFFFFFFF\t") + l->ExportGeom(-1));
  EXPECT_EQ(again.FirstPoint(-1), (TFPoint{3, 4}));
}

TEST_F(JournalTest, ADeletionUndoneByItsOwnLineComesBackWhole) {
  auto l = UndoLayer(QStringLiteral("L"), 3);
  const qint64 id = l->NewGeom(*LineShape({{{0, 0}, {1, 1}}, {{5, 5}, {6, 5}}}));
  const QString text = l->ExportGeom(id);
  History->Clear();
  l->Perform(QStringLiteral("DelGeom\t") + IntToHex16(id));
  EXPECT_EQ(l->Sem()->IndexOf(id), -1);
  const QString undo = UndoLines().last(); // the layer's own line, after the table's
  ASSERT_TRUE(undo.startsWith(QStringLiteral("NewGeom\t")));
  l->Perform(undo);
  EXPECT_EQ(l->ExportGeom(id), text);
  EXPECT_EQ(l->DefaultShapeType, 3);
}

TEST_F(JournalTest, SetGeomOfARowWithoutGeometryIsUndoneToAnEmptyShape) {
  auto l = UndoLayer(QStringLiteral("L"), 1);
  l->Sem()->Add(5);
  l->NewGeom(*PointShape(0, 0)); // the geometry array now covers row 5
  History->Clear();
  l->SetGeom(5, *PointShape(7, 7));
  const QStringList lines = UndoLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], QStringLiteral("SetGeom\t0000000000000005\t"));
  EXPECT_EQ(VWTabStr::StrCellCnt(lines[0]), 3);
  History->Undo();
  std::unique_ptr<TGeometry> g = l->GetGeom(5, false);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->PointCnt(), 0);
  EXPECT_EQ(l->ExportGeom(5), QString());
}

TEST_F(JournalTest, LinesThatNameNothingChangeNothing) {
  TProbeLayer l(QStringLiteral("L"), 1);
  const qint64 id = l.NewGeom(*PointShape(0, 0));
  std::unique_ptr<TSearch> s;
  ASSERT_TRUE(l.FindFirst(TFExtent{-1, -1, 1, 1}, s, nullptr)); // builds the index
  for (const QString &line : {QStringLiteral("AddMask\t") + IntToHex16(id), QStringLiteral("Jump\t") + IntToHex16(id),
                              QStringLiteral("FastMode\t"), QStringLiteral("SetGeom"), QString()}) {
    EXPECT_EQ(l.Perform(line), QString()) << line.toStdString();
    EXPECT_EQ(l.Sem()->GetTag(0), 0);
    EXPECT_EQ(l.FirstPoint(id), (TFPoint{0, 0}));
    EXPECT_TRUE(l.IndexG) << line.toStdString();
  }
  l.Perform(QStringLiteral("FastMode"));
  EXPECT_FALSE(l.IndexG);
  l.Perform(QStringLiteral("AddMask\t") + IntToHex16(id) + QStringLiteral("\t32"));
  EXPECT_EQ(l.Sem()->SelCount(), 1);
  EXPECT_FALSE(FailureOf([&] { l.Perform(QStringLiteral("DelGeom\tXYZ")); }).isEmpty());
  EXPECT_FALSE(FailureOf([&] { l.Perform(QStringLiteral("RemMask\t") + IntToHex16(id) + QStringLiteral("\tx")); })
                   .isEmpty());
}

TEST_F(JournalTest, SetGeomIsJournalledEvenWithoutUndo) {
  const QString path = TestOutDir() + QStringLiteral("/setgeom.journal");
  ASSERT_TRUE(History->SetCmndFile(path));
  VGLayer l(QStringLiteral("L"), 1); // CanUndo off
  History->AddCmndObj(&l);
  History->EndOfHeader();
  const qint64 id = l.NewGeom(*PointShape(0, 0));
  l.AddMask(id, 0x20);
  l.SetGeom(id, *PointShape(2, 2));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2); // the header and the one "SetGeom"
  EXPECT_EQ(lines[1], IntToHex16(qint64(l.Handle())) + QStringLiteral("\tSetGeom\t") + IntToHex16(id) +
                          QLatin1Char('\t') + l.ExportGeom(id));
  EXPECT_FALSE(History->CanUndo());
}

// Deleting selected objects in one step and taking the step back: the
// layer's own undo makes each row again before the table's entry for it
// runs, and the objects come back selected as they were, with their values;
// redo and a second undo give the same. With FastRemove off and on.
TEST_F(JournalTest, UndoingADeletionOfSelectedObjectsBringsThemBackSelected) {
  for (const bool fast : {false, true}) {
    History->Clear();
    auto l = UndoLayer(QStringLiteral("L"), 1);
    const int name = l->Sem()->AddCol(QStringLiteral("Name"));
    std::vector<qint64> ids;
    for (int i = 0; i < 4; ++i) {
      ids.push_back(l->NewGeom(*PointShape(i, i)));
      l->Sem()->Put(name, ids.back(), QStringLiteral("n%1").arg(i), 0);
    }
    l->Sem()->SetFastRemove(fast);
    l->Sem()->SetMask(ids[1], TTag::kMaskSelected);        // the selection commands' way
    l->AddMask(ids[2], TTag::kMaskSelected | 0x01);         // the layer's own, with undo
    History->Clear();
    {
      TUndoTransaction step(QStringLiteral("Удаление выделенных объектов"));
      l->DelGeom(ids[2]);
      l->DelGeom(ids[1]);
    }
    ASSERT_EQ(l->Sem()->Count(), 2) << fast;
    EXPECT_EQ(l->Sem()->SelCount(), 0) << fast;
    for (int round = 0; round < 2; ++round) {
      History->Undo();
      ASSERT_EQ(l->Sem()->Count(), 4) << fast;
      EXPECT_EQ(l->Sem()->SelCount(), 2) << fast << " round " << round;
      EXPECT_TRUE(l->Sem()->IsMask(ids[1], TTag::kMaskSelected)) << fast;
      EXPECT_TRUE(l->Sem()->IsMask(ids[2], TTag::kMaskSelected | 0x01)) << fast;
      EXPECT_FALSE(l->Sem()->IsMask(ids[3], TTag::kMaskSelected)) << fast;
      EXPECT_EQ(l->Sem()->Get(name, ids[2], -1), QStringLiteral("n2")) << fast;
      EXPECT_EQ(l->FirstPoint(ids[1]), (TFPoint{1, 1})) << fast;
      History->Redo();
      EXPECT_EQ(l->Sem()->Count(), 2) << fast;
      EXPECT_EQ(l->Sem()->SelCount(), 0) << fast;
    }
  }
}

// A removal line of the journal says the mode the row was removed in and is
// replayed in it, whatever the table's own; a line without it (an undo
// entry, a journal of an older build) takes the table's own. A mode that is
// neither is refused before anything changes. The layer's "DelGeom" and the
// table's "Del" alike; each mode leaves the table's own as it was.
TEST_F(JournalTest, ARemovalLineIsCarriedOutInTheModeItSays) {
  const struct {
    const char *Mode; // the cell after the id, none when null
    bool TableFast;
    const char *Result; // the ids left in row order, or the refusal
  } cases[] = {
      {nullptr, true, "1 4 3"},  {nullptr, false, "1 3 4"}, {"00", true, "1 3 4"},
      {"01", false, "1 4 3"},    {"02", true, "Недопустимый режим удаления: 02"},
  };
  for (const bool layerWord : {true, false}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(layerWord ? "DelGeom " : "Del ") + (c.Mode ? c.Mode : "none") +
                   (c.TableFast ? ", table fast" : ", table ordered"));
      auto l = UndoLayer(QStringLiteral("L"), 1);
      TMemTable &t = *l->Sem();
      const int name = t.AddCol(QStringLiteral("Name"));
      for (qint64 id = 1; id <= 4; ++id) {
        if (layerWord)
          l->NewGeom(*PointShape(double(id), 0), &id);
        else
          t.Add(id);
        t.Put(name, id, QStringLiteral("n%1").arg(id), 0);
      }
      t.SetFastRemove(c.TableFast);
      QString line = QString::fromLatin1(layerWord ? "DelGeom\t" : "Del\t") + IntToHex16(2);
      if (c.Mode)
        line += QLatin1Char('\t') + QLatin1String(c.Mode);
      const QString failure = FailureOf([&] { layerWord ? l->Perform(line) : t.Perform(line); });
      QStringList ids;
      for (int i = 0; i < t.Count(); ++i) {
        const qint64 id = t.GetKey(i);
        ids << QString::number(id);
        EXPECT_EQ(t.Get(name, id, -1), QStringLiteral("n%1").arg(id));
        if (layerWord) {
          EXPECT_EQ(l->FirstPoint(id), (TFPoint{double(id), 0}));
        }
      }
      EXPECT_EQ(failure.isEmpty() ? ids.join(QLatin1Char(' ')) : failure, QString::fromUtf8(c.Result));
      if (!failure.isEmpty()) {
        EXPECT_EQ(t.Count(), 4);
      }
      EXPECT_EQ(t.FastRemove(), c.TableFast);
    }
  }
}
