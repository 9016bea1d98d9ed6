/*
 * Checks ties between line ends and the points they sit on: a tied end follows its master, and
 * operations that untie, delete, reverse or transfer must keep both sides in agreement. The
 * fixture builds a small tied model, and the tests change it inside undo transactions, then
 * compare coordinates, masters and slave lists. Refused calls are checked twice, by their message
 * and by an undo history that stays empty. The two transfer tests also replay a copy of the
 * command journal into freshly made layers and expect the same ties there.
 */
#include "LayerTestKit.h"

#include "TestData.h"

#include "core/UndoTransaction.h"

namespace {

const QString kNoGeom = QStringLiteral("Попытка получения несуществующей геометрии");

// Junctions at (0, 0) and (10, 0) and a pipe between them, tied at both ends.
class LinksTest : public THistoryFixture {
protected:
  void SetUp() override {
    THistoryFixture::SetUp();
    J1 = Junctions->NewGeom(*PointShape(0, 0));
    J2 = Junctions->NewGeom(*PointShape(10, 0));
    // The ends lie exactly on the junctions because SetMaster refuses an end that is elsewhere.
    // The middle vertex lets a test tell a changed shape from one that merely has the same ends.
    P = Pipes->NewGeom(*LineShape({{{0, 0}, {5, 5}, {10, 0}}}));
    Pipes->SetMaster(P, true, Junctions.get(), J1);
    Pipes->SetMaster(P, false, Junctions.get(), J2);
    // Drops the steps recorded while building the model, so CanUndo() and Undo() in a test see
    // that test's own work.
    History->Clear();
  }

  // Starts a journal naming the given layers; the copy to replay is taken by Journal().
  void StartJournal(std::initializer_list<VGLayer *> Layers) {
    // A fatal assertion leaves just this helper; the calling test goes on running after it.
    ASSERT_TRUE(History->SetCmndFile(TestOutDir() + QStringLiteral("/links.journal")));
    for (VGLayer *l : Layers)
      History->AddCmndObj(l);
    History->EndOfHeader();
  }
  QString Journal() {
    const QString copy = TestOutDir() + QStringLiteral("/links.copy");
    // QFile::copy does not overwrite, so a copy left by an earlier call or run would make the next
    // line fail.
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(History->CmndFileName(), copy));
    return copy;
  }

  // The model as a reloaded project holds it before the journal replays.
  void Reload(VGLayer &J, VGLayer &Pi) const {
    // Passing the ids gives the new objects the fixture's J1, J2 and P, the same ids the tests
    // look up after the replay.
    J.NewGeom(*PointShape(0, 0), &J1);
    J.NewGeom(*PointShape(10, 0), &J2);
    Pi.NewGeom(*LineShape({{{0, 0}, {5, 5}, {10, 0}}}), &P);
    Pi.SetMaster(P, true, &J, J1);
    Pi.SetMaster(P, false, &J, J2);
  }

  // Declared before the layers, which are given its address: it is initialised ahead of them and
  // destroyed after them.
  qint64 Counter = 1;
  std::unique_ptr<VGLayer> Junctions = Shared(UndoLayer(QStringLiteral("Junction"), 1));
  std::unique_ptr<VGLayer> Pipes = Shared(UndoLayer(QStringLiteral("Pipe"), 3));
  qint64 J1 = 0, J2 = 0, P = 0;

  // Layers of one model draw their ids from one counter.
  std::unique_ptr<VGLayer> Shared(std::unique_ptr<VGLayer> L) {
    L->Sem()->SetNextIDPtr(&Counter);
    return L;
  }
};

} // namespace

TEST_F(LinksTest, TiesAnswerTheirMastersAndRefuseWhatTheGeometryRefuses) {
  EXPECT_EQ(Pipes->MasterFLayer(P), Junctions.get());
  EXPECT_EQ(Pipes->MasterFID(P), J1);
  // Starts on J1 and ends away from J2. The start therefore passes the position check in the cases
  // about a wrong or missing master, while tying the end to J2 fails on position.
  const qint64 loose = Pipes->NewGeom(*LineShape({{{0, 0}, {0, 7}}}));
  EXPECT_EQ(Pipes->MasterLLayer(loose), nullptr);
  EXPECT_EQ(Pipes->MasterLID(loose), 0);
  // Creating the loose line must not count as an undoable step when the loop checks that refusals
  // recorded nothing.
  History->Clear();

  const struct {
    const char *Case;
    std::function<void()> Call;
    QString Failure;
  } refusals[] = {
      {"end not on the point", [&] { Pipes->SetMaster(loose, false, Junctions.get(), J2); },
       QStringLiteral("Изменение топологии приводит к изменению геометрии. Сначала измените геометрию!")},
      {"end tied already", [&] { Pipes->SetMaster(P, true, Junctions.get(), J1); },
       QStringLiteral("Объект уже имеет топологию")},
      {"master of two points", [&] { Pipes->SetMaster(loose, true, Pipes.get(), P); },
       QStringLiteral("Ошибка обращения с геометрией")},
      {"untied end", [&] { Pipes->RemoveMaster(loose, false); },
       QStringLiteral("Объект не имеет запрашиваемой топологии")},
      {"missing line", [&] { Pipes->SetMaster(999, true, Junctions.get(), J1); }, kNoGeom},
      {"missing master", [&] { Pipes->SetMaster(loose, true, Junctions.get(), 999); }, kNoGeom},
      {"missing in transfer", [&] { Junctions->TransferMaster(J1, Junctions.get(), 999); }, kNoGeom},
  };
  for (const auto &r : refusals) {
    EXPECT_EQ(FailureOf(r.Call), r.Failure) << r.Case;
    EXPECT_FALSE(History->CanUndo()) << r.Case;
  }
}

TEST_F(LinksTest, UntiedEndStaysWhereItsMasterWas) {
  // Moves the junction first, so the pipe's end goes from (10, 0) to (12, 3); untying must leave
  // it there and not return it to its drawn place.
  Junctions->SetGeom(J2, *PointShape(12, 3));
  {
    TUndoTransaction t(QStringLiteral("Разрыв"));
    Pipes->RemoveMaster(P, false);
  }
  EXPECT_EQ(Pipes->LastPoint(P), (TFPoint{12, 3}));
  Junctions->SetGeom(J2, *PointShape(20, 20)); // no longer followed
  EXPECT_EQ(Pipes->LastPoint(P), (TFPoint{12, 3}));
  TIntList slaves;
  EXPECT_EQ(Junctions->GetSlaveList(J2, &slaves, nullptr), 0);
}

TEST_F(LinksTest, ADeletedPipeComesBackTied) {
  {
    TUndoTransaction t(QStringLiteral("Удаление"));
    // DelGeom answers with an error text; an empty string means the object was deleted.
    EXPECT_EQ(Pipes->DelGeom(P), QString());
  }
  TIntList slaves;
  EXPECT_EQ(Junctions->GetSlaveList(J1, &slaves, nullptr), 0);
  History->Undo();
  EXPECT_EQ(Pipes->MasterFID(P), J1);
  EXPECT_EQ(Pipes->MasterLID(P), J2);
  // Matching ids alone would not show that the tie works again, so the junction is moved and the
  // pipe's start has to follow.
  Junctions->SetGeom(J1, *PointShape(-3, 0));
  EXPECT_EQ(Pipes->FirstPoint(P), (TFPoint{-3, 0}));
}

TEST_F(LinksTest, SlaveListsCountALoopOnce) {
  const qint64 loop = Pipes->NewGeom(*LineShape({{{0, 0}, {3, 3}, {0, 0}}}));
  Pipes->SetMaster(loop, true, Junctions.get(), J1);
  Pipes->SetMaster(loop, false, Junctions.get(), J1);
  TIntList all, byFirst, byLast;
  const bool first = true, last = false;
  EXPECT_EQ(Junctions->GetSlaveList(J1, &all, nullptr), 2); // the pipe and the loop
  // The third argument chooses the end, and null means both. By their start J1 holds the pipe and
  // the loop, by their end the loop alone.
  EXPECT_EQ(Junctions->GetSlaveList(J1, &byFirst, &first), 2);
  EXPECT_EQ(Junctions->GetSlaveList(J1, &byLast, &last), 1);
  EXPECT_EQ(byLast.GetKey(0), loop);
  EXPECT_EQ(byLast.GetObj(0), Pipes.get());
  // Without a list the tied ends are only counted, as the geometry counts
  // them: the loop by both its ends.
  EXPECT_EQ(Junctions->GetSlaveList(J1, nullptr, nullptr), 3);
  EXPECT_EQ(Junctions->GetSlaveList(J2, nullptr, nullptr), 1);
  EXPECT_EQ(all.Count(), 2); // the lists were left alone
}

// A junction moved into another layer: copy, transfer of the ties, deletion.
TEST_F(LinksTest, JunctionMovedIntoAnotherLayer) {
  auto wells = Shared(UndoLayer(QStringLiteral("Well"), 1));
  // Started before the edits so that they reach the file; the replay below gets its layers in this
  // same order.
  StartJournal({Junctions.get(), Pipes.get(), wells.get()});
  // A refused transfer leaves nothing behind.
  const qint64 elsewhere = wells->NewGeom(*PointShape(50, 50));
  History->Clear();
  // J2 lies at (10, 0) and the new master at (50, 50), so the transfer would drag the pipe's end
  // along and is refused.
  EXPECT_EQ(FailureOf([&] { Junctions->TransferMaster(J2, wells.get(), elsewhere); }),
            QStringLiteral("Изменение топологии приводит к изменению геометрии. Сначала измените геометрию!"));
  EXPECT_FALSE(History->CanUndo());

  qint64 w = 0;
  {
    TUndoTransaction t(QStringLiteral("Перенос"));
    // The well is made on J2's own spot, so the transfer moves nothing, and J2 is deleted after
    // its tie has passed to the well.
    w = wells->NewGeom(*PointShape(10, 0));
    Junctions->TransferMaster(J2, wells.get(), w);
    EXPECT_EQ(Junctions->DelGeom(J2), QString());
  }
  EXPECT_EQ(Pipes->MasterLLayer(P), wells.get());
  EXPECT_EQ(Pipes->MasterLID(P), w);
  // Copied before the undo, so the replay sees the move whatever is written to the live file
  // later.
  const QString journal = Journal();

  // Creation, transfer and deletion share one transaction, so a single undo reverses all three.
  History->Undo();
  EXPECT_EQ(wells->Sem()->IndexOf(w), -1);
  EXPECT_EQ(Pipes->MasterLLayer(P), Junctions.get());
  EXPECT_EQ(Pipes->MasterLID(P), J2);
  EXPECT_EQ(Junctions->FirstPoint(J2), (TFPoint{10, 0}));

  // The journal repeats the move in a reloaded model.
  VGLayer j2(QStringLiteral("Junction"), 1), p2(QStringLiteral("Pipe"), 3), w2(QStringLiteral("Well"), 1);
  Reload(j2, p2);
  ASSERT_NO_FATAL_FAILURE(ReplayJournal(journal, {&j2, &p2, &w2}));
  // The well layer started empty here, so the well and its tie can come from the journal alone,
  // while the pipe's first end stays on the reloaded junction.
  EXPECT_EQ(j2.Sem()->IndexOf(J2), -1);
  EXPECT_EQ(p2.MasterFLayer(P), &j2);
  EXPECT_EQ(p2.MasterLLayer(P), &w2);
  EXPECT_EQ(p2.MasterLID(P), w);
}

// A pipe moved into another layer keeps its ends on the junctions, in the
// model, after undo and redo, and in a replayed journal.
TEST_F(LinksTest, PipeMovedIntoAnotherLayer) {
  auto mains = Shared(UndoLayer(QStringLiteral("Main"), 3));
  StartJournal({Junctions.get(), Pipes.get(), mains.get()});
  // Its ends match the pipe's and only the middle vertex differs, (5, 6) against (5, 5): a
  // transfer needs the whole shape to agree.
  const qint64 bent = mains->NewGeom(*LineShape({{{0, 0}, {5, 6}, {10, 0}}}));
  History->Clear();
  EXPECT_EQ(FailureOf([&] { Pipes->TransferSlave(P, mains.get(), bent); }),
            QStringLiteral("Изменение топологии приводит к изменению геометрии. Сначала измените геометрию!"));
  EXPECT_FALSE(History->CanUndo());

  qint64 m = 0;
  {
    TUndoTransaction t(QStringLiteral("Перенос"));
    // The shape is taken from the pipe itself, so it passes the comparison that refused the bent
    // line.
    m = mains->NewGeom(*Pipes->GetGeom(P, false));
    Pipes->TransferSlave(P, mains.get(), m);
    EXPECT_EQ(Pipes->DelGeom(P), QString());
  }
  // The layers are parameters, so the same check serves the live model, the undone one and the
  // replayed one; the junction ids are the same in each.
  auto tiedToJunctions = [&](VGLayer &L, qint64 ID, VGLayer &J) {
    EXPECT_EQ(L.MasterFLayer(ID), &J);
    EXPECT_EQ(L.MasterLLayer(ID), &J);
    EXPECT_EQ(L.MasterFID(ID), J1);
    EXPECT_EQ(L.MasterLID(ID), J2);
  };
  tiedToJunctions(*mains, m, *Junctions);
  const QString journal = Journal();

  History->Undo();
  tiedToJunctions(*Pipes, P, *Junctions);
  EXPECT_EQ(mains->Sem()->IndexOf(m), -1);
  // The redone line must come back under its old id m, since the check looks it up by that id.
  History->Redo();
  tiedToJunctions(*mains, m, *Junctions);
  Junctions->SetGeom(J2, *PointShape(10, 4));
  EXPECT_EQ(mains->LastPoint(m), (TFPoint{10, 4}));

  VGLayer j2(QStringLiteral("Junction"), 1), p2(QStringLiteral("Pipe"), 3), m2(QStringLiteral("Main"), 3);
  Reload(j2, p2);
  ASSERT_NO_FATAL_FAILURE(ReplayJournal(journal, {&j2, &p2, &m2}));
  EXPECT_EQ(p2.Sem()->IndexOf(P), -1);
  tiedToJunctions(m2, m, j2);
}

TEST_F(LinksTest, ReverseKeepsTheEndsOnTheirJunctions) {
  {
    TUndoTransaction t(QStringLiteral("Разворот"));
    Pipes->ReverseGeom(P);
  }
  EXPECT_EQ(PointsOf(*Pipes, P), (std::vector<TFPoint>{{10, 0}, {5, 5}, {0, 0}}));
  // The ties change ends together with the points: the first point is now (10, 0), which is J2's
  // place, so each junction still holds the same spot.
  EXPECT_EQ(Pipes->MasterFID(P), J2);
  EXPECT_EQ(Pipes->MasterLID(P), J1);
  {
    TUndoTransaction t(QStringLiteral("Перемещение"));
    Junctions->SetGeom(J1, *PointShape(-1, 0));
  }
  EXPECT_EQ(Pipes->LastPoint(P), (TFPoint{-1, 0}));
  History->Undo(); // the move
  History->Undo(); // the reversal
  EXPECT_EQ(PointsOf(*Pipes, P), (std::vector<TFPoint>{{0, 0}, {5, 5}, {10, 0}}));
  EXPECT_EQ(Pipes->MasterFID(P), J1);
  EXPECT_EQ(Pipes->MasterLID(P), J2);

  // A line of two parts comes out of the reversal unchanged, with its points in the order they
  // were given.
  const qint64 twoParts = Pipes->NewGeom(*LineShape({{{0, 0}, {1, 0}}, {{5, 5}, {6, 6}}}));
  Pipes->ReverseGeom(twoParts);
  EXPECT_EQ(PointsOf(*Pipes, twoParts), (std::vector<TFPoint>{{0, 0}, {1, 0}, {5, 5}, {6, 6}}));
}

// A point object may follow another point, but a circle of such ties would
// have each point move the next for ever: the tie that closes it is refused.
TEST_F(LinksTest, ATieClosingACircleOfPointsIsRefused) {
  // All three points coincide, so no tie below can be refused for its position, only for closing a
  // circle.
  const qint64 a = Junctions->NewGeom(*PointShape(3, 3));
  const qint64 b = Junctions->NewGeom(*PointShape(3, 3));
  const qint64 c = Junctions->NewGeom(*PointShape(3, 3));
  Junctions->SetMaster(b, true, Junctions.get(), a);
  Junctions->SetMaster(c, false, Junctions.get(), b);
  History->Clear();
  // With b following a and c following b, these close a circle of two directly, one of three
  // through the chain, and one between b and c.
  const struct {
    qint64 ID;
    bool Start;
    qint64 Master;
  } closing[] = {{a, true, b}, {a, false, c}, {b, false, c}};
  for (const auto &t : closing) {
    EXPECT_EQ(FailureOf([&] { Junctions->SetMaster(t.ID, t.Start, Junctions.get(), t.Master); }),
              QStringLiteral("Ошибка обращения с геометрией"))
        << t.ID << " to " << t.Master;
    EXPECT_FALSE(History->CanUndo());
  }
  // The move passes along the chain from a through b to c, and the refused ties have left no
  // masters behind.
  Junctions->SetGeom(a, *PointShape(4, 4));
  EXPECT_EQ(Junctions->FirstPoint(c), (TFPoint{4, 4}));
  EXPECT_EQ(Junctions->MasterFID(a), 0);
  EXPECT_EQ(Junctions->MasterLID(b), 0);
}
