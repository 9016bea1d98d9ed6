// Filling and erasing the stored starting state of a heat run.

#include "HeatTestKit.h"

#include "calc/HeatStartState.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/UndoHistory.h"

using namespace HeatTest;

namespace {

// Runs the fill and erase operations on a small model where each checked cell has a known result
// value to copy from. The prompt and the undo history are reached globally, so every test starts
// and ends by resetting both.
class THeatStart : public ::testing::Test {
public:
  THeatModel M;
  // A test that leaves Reply alone gets a refusal; those that expect changes set it to Ok first.
  TNullPrompt Answers;

  void SetUp() override {
    SetPrompt(&Answers);
    History->Clear();
    for (VGLayer *l : {M.Pipe, M.Pump, M.Valv})
      for (const char *c : {"ResTemp", "RResTemp"})
        l->Sem()->AddCol(QLatin1String(c));
    M.Shnt->Sem()->AddCol(QStringLiteral("ResInflow"));
    M.Junc->Sem()->AddCol(QStringLiteral("ResSett"));
    M.Thst->Sem()->AddCol(QStringLiteral("ResSett"));
    THeatModel::Point(M.Shnt, 30, 50, {{"ResInflow", "4.5"}, {"StartSet", "1"}});
    THeatModel::Line(M.Valv, 60, M.Resr, 1, M.Junc, 2, {{"ResTemp", "71"}, {"RResTemp", "41"}});
    // The old StartTemp of 9 differs from the result 70, so a fill that skipped the cell would
    // show up.
    THeatModel::SetAll(M.Pipe, 10, {{"ResTemp", "70"}, {"RResTemp", "40"}, {"StartTemp", "9"}});
    THeatModel::SetAll(M.Pump, 20, {{"ResTemp", "69"}, {"RResTemp", "39"}});
    THeatModel::SetAll(M.Junc, 2, {{"ResSett", "37"}, {"StartSet", "50"}});
    // Undo is switched on for layers and their tables only after the rows are written.
    for (VGLayer *l : {M.Pipe, M.Pump, M.Valv, M.Shnt, M.Junc, M.Thst}) {
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
  }
  void TearDown() override {
    // Answers dies with the fixture, so the global prompt must not keep pointing at it.
    SetPrompt(nullptr);
    History->Clear();
  }
  QString Get(VGLayer *L, const char *Col, qint64 ID) { return L->Sem()->Get(L->Sem()->ColID(QLatin1String(Col)), ID, -1); }
  // The cells both operations touch.
  QStringList State() {
    // The order matters: the expected lists in the tests are matched to these cells by position.
    return {Get(M.Pipe, "StartTemp", 10), Get(M.Pipe, "RStartTemp", 10), Get(M.Pump, "StartTemp", 20),
            Get(M.Valv, "RStartTemp", 60), Get(M.Shnt, "StartSet", 30),  Get(M.Junc, "StartSet", 2)};
  }
};

} // namespace

TEST_F(THeatStart, CancelChangesNothing) {
  const QStringList before = State();
  EXPECT_EQ(FillStartTemperatures(M.Model), QString());
  EXPECT_EQ(EraseStartTemperatures(M.Model), QString());
  EXPECT_EQ(State(), before);
  // Each operation asks exactly once, in call order, even when refused.
  EXPECT_EQ(Answers.Questions,
            (QStringList{QStringLiteral("Заполнить начальную температуру?"), QStringLiteral("Удалить начальную температуру?")}));
}

TEST_F(THeatStart, FillThenUndoInOneStep) {
  Answers.Reply = TAnswer::Ok;
  const QStringList before = State();
  {
    // The inner block closes the transaction before Undo is called.
    TUndoTransaction t(QStringLiteral("Заполнить начальную температуру труб"));
    EXPECT_EQ(FillStartTemperatures(M.Model), QString());
  }
  // Supply and return results go to their own start columns (70 and 40 for the pipe), while
  // StartSet takes ResInflow 4.5 at the shunt and ResSett 37 at the junction, replacing 1 and 50.
  EXPECT_EQ(State(), (QStringList{"70", "40", "69", "41", "4.5", "37"}));
  History->Undo();
  EXPECT_EQ(State(), before);
  // Nothing is left to undo, so the single Undo took back the changes in all layers.
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(THeatStart, EraseClearsEverything) {
  Answers.Reply = TAnswer::Ok;
  EXPECT_EQ(EraseStartTemperatures(M.Model), QString());
  // A null QString equals an empty one, so this accepts either as erased.
  EXPECT_EQ(State(), QStringList(6, QString()));
}

TEST_F(THeatStart, MissingLayerOrColumn) {
  Answers.Reply = TAnswer::Ok;
  {
    // The valve layer is gone: the rest is filled first.
    THeatModel m("Valve");
    for (VGLayer *l : {m.Pipe, m.Pump})
      for (const char *c : {"ResTemp", "RResTemp"})
        l->Sem()->AddCol(QLatin1String(c));
    THeatModel::SetAll(m.Pump, 20, {{"ResTemp", "69"}});
    EXPECT_EQ(FillStartTemperatures(m.Model), QStringLiteral("Не найден требуемый слой"));
    // An error does not mean an untouched model: the pump keeps its filled value.
    EXPECT_EQ(m.Pump->Sem()->Get(m.Pump->Sem()->ColID(QStringLiteral("StartTemp")), 20, -1), QStringLiteral("69"));
  }
  {
    // A pipe layer without RResTemp stops before any pipe changes; the shunt
    // layer is missing, which only skips it, for both operations.
    THeatModel m("Shunt");
    m.Pipe->Sem()->AddCol(QStringLiteral("ResTemp"));
    THeatModel::SetAll(m.Pipe, 10, {{"ResTemp", "70"}, {"StartTemp", "9"}});
    // Both operations can share one model because the first must leave the 9 in place for the
    // second.
    for (auto *op : {&FillStartTemperatures, &EraseStartTemperatures}) {
      EXPECT_EQ(op(m.Model), QStringLiteral("Не найден требуемый столбец данных в слое"));
      EXPECT_EQ(m.Pipe->Sem()->Get(m.Pipe->Sem()->ColID(QStringLiteral("StartTemp")), 10, -1), QStringLiteral("9"));
    }
  }
}
