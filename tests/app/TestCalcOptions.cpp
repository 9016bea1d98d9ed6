// Option toggles of the model: undo steps, texts other than "1", no option row.

#include "app/CalcOptions.h"

#include "../map/MapTestKit.h"
#include "core/UndoHistory.h"

namespace {

using namespace MapTest;

class CalcOptions : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    Option = AddLayer(M, Full("Model", "Option"), "Параметры", {"QualCalc", "HDSM"});
    Option->SetCanUndo(true);
    Option->Sem()->SetCanUndo(true);
  }
  QString Cell(const char *Col) { return Option->Sem()->Get(Option->Sem()->ColID(Col), Row, -1); }
  TAlphaRender M;
  VGLayer *Option = nullptr;
  qint64 Row = 0;
};

TEST_F(CalcOptions, TwoClicksAreTwoUndoStepsAndRestoreTheOption) {
  EXPECT_FALSE(ToggleCalcOption(&M, kCalcToggles[0])); // no option row yet
  Row = AddPoint(Option, 0, 0);
  History->Clear();
  EXPECT_FALSE(CalcOptionOn(&M, "QualCalc")); // empty is off
  ASSERT_TRUE(ToggleCalcOption(&M, kCalcToggles[0]));
  EXPECT_EQ(Cell("QualCalc"), "1");
  EXPECT_TRUE(CalcOptionOn(&M, "QualCalc"));
  ASSERT_TRUE(ToggleCalcOption(&M, kCalcToggles[0]));
  EXPECT_EQ(Cell("QualCalc"), "0");
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Расчет качества"));
  History->Undo();
  EXPECT_EQ(Cell("QualCalc"), "1");
  History->Undo();
  EXPECT_EQ(Cell("QualCalc"), "");
  EXPECT_FALSE(History->CanUndo());
}

// An option the model's options lack gets its column inside the toggle's step:
// one Undo takes the column away too.
TEST_F(CalcOptions, AMissingOptionColumnGoesWithItsUndoStep) {
  Row = AddPoint(Option, 0, 0);
  History->Clear();
  const QString columns = Option->Sem()->ColList();
  ASSERT_TRUE(ToggleCalcOption(&M, kCalcToggles[2])); // AutoLen
  EXPECT_EQ(Cell("AutoLen"), "1");
  History->Undo();
  EXPECT_EQ(Option->Sem()->ColList(), columns);
  EXPECT_FALSE(History->CanUndo());
}

TEST(CalcOptionsStatus, SecondsSinceTheLastReport) {
  EXPECT_EQ(DataStatusText(QStringLiteral("Опрос"), 0), QStringLiteral("Опрос (0 сек.)"));
  EXPECT_EQ(DataStatusText(QString(), 5), QString());
}

} // namespace
