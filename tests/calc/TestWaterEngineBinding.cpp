// The water engine binding: private copies, failures of loading, indices and
// the arrays of a step.

#include "CalcTestKit.h"
#include "calc/CalcLog.h"
#include "FailureText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

using namespace CalcTest;

namespace {

// Entries of the folder where a binding puts its private copies.
QStringList CopyFolders(const QString &Base) {
  // Files and hidden entries count too, so a leftover of either kind shows up as a copy.
  return QDir(Base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Check gets the path of a temporary folder made for that case alone. An ASSERT inside it leaves
// only the lambda, which is enough because the test does nothing afterwards.
struct TCase {
  const char *Name;
  std::function<void(const QString &Base)> Check;
};

const TCase Cases[] = {
  {"NodeIndexAndOutsideReads",
   [](const QString &) {
     auto e = OpenBinding(TankNet);
     EXPECT_EQ(e->NodeIndex(QStringLiteral("Nothing")), -1);
     EXPECT_EQ(e->NodeIndex(QStringLiteral("J1")), 0);
     // Indices are 0-based and the tank follows the two junctions, hence 2.
     EXPECT_EQ(e->NodeIndex(QStringLiteral("T1")), 2);
     EXPECT_EQ(e->LinkIndex(QStringLiteral("P2")), 1);
     EXPECT_EQ(e->JuncCnt(), 2);
     EXPECT_EQ(e->NodeCnt(), 3);
     EXPECT_EQ(e->LinkCnt(), 2);
     EXPECT_TRUE(std::isnan(e->GetF(-1)));
     EXPECT_TRUE(std::isnan(e->GetF(e->LinkCnt())));
     EXPECT_EQ(e->GetSt(-1), 0);
   }},
  {"MissingLibraryLeavesNoCopy",
   [](const QString &Base) {
     const QString path = QDir(Base).filePath(QStringLiteral("absent/libEngine64.so"));
     // The constructor itself fails, so no destructor runs: whatever it put into Base by then it
     // must remove on its own.
     EXPECT_EQ(FailureOf([&] { TEpaEngine16 e(true, path, Base); }), QStringLiteral("DLL not found: ") + path);
     EXPECT_TRUE(CopyFolders(Base).isEmpty()) << CopyFolders(Base).join(' ').toStdString();
   }},
  {"MissingEntryPointLeavesNoCopy",
   [](const QString &Base) {
     // Here the library file exists but lacks a procedure, so the failure comes later than for a
     // missing file, and the folder must still end up empty.
     EXPECT_EQ(FailureOf([&] { TEpaEngine16 e(true, QStringLiteral(RIVELO_STUB_ENGINE_PATH), Base); }),
               QStringLiteral("Не найдена процедура DLL (ratecoeffs)"));
     EXPECT_TRUE(CopyFolders(Base).isEmpty()) << CopyFolders(Base).join(' ').toStdString();
   }},
  {"LoadingInPlaceMakesNoCopy",
   [](const QString &Base) {
     TEpaEngine16 e(false, QString(), Base);
     EXPECT_TRUE(e.TmpFName.isEmpty());
     EXPECT_TRUE(CopyFolders(Base).isEmpty());
   }},
  {"TwoBindingsTwoCopies",
   [](const QString &Base) {
     // Held by pointer so that it can be destroyed while the second binding lives on.
     auto first = std::make_unique<TEpaEngine16>(true, QString(), Base);
     TEpaEngine16 second(true, QString(), Base);
     // The path is kept apart because TmpFName goes away with its binding, and the file is looked
     // for after that.
     const QString firstCopy = first->TmpFName;
     EXPECT_NE(firstCopy, second.TmpFName);
     EXPECT_TRUE(QFileInfo(firstCopy).isAbsolute());
     // The private folder is the user's alone.
     EXPECT_EQ(QFileInfo(QFileInfo(firstCopy).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup |
                                                                        QFile::WriteOther | QFile::WriteGroup),
               QFile::Permissions());
     ASSERT_EQ(first->OpenM(QByteArray(TankNet)), 0);
     // Destroyed with a network still open: its copy must go, the second binding's must stay, and
     // the second must still load and solve a network of its own.
     first.reset();
     EXPECT_FALSE(QFile::exists(firstCopy));
     EXPECT_EQ(CopyFolders(Base).size(), 1);
     ASSERT_EQ(second.OpenM(QByteArray(PumpNet)), 0);
     ASSERT_EQ(second.OpenH(), 0);
     ASSERT_EQ(second.InitH(0), 0);
     // Codes up to 100 are accepted because the engine reports warnings there; errors lie above.
     EXPECT_LE(second.RunH(true), 100);
     EXPECT_GT(second.GetF(second.LinkIndex(QStringLiteral("PU1"))), 0);
   }},
  {"PumpItems",
   [](const QString &) {
     auto e = OpenBinding(PumpNet);
     const int pump = e->LinkIndex(QStringLiteral("PU1"));
     // Links are numbered pipes first, so the first pump's index equals the number of pipes.
     EXPECT_EQ(pump, e->PipeCnt());
     // Item 0 names the pump's link, which comes back 0-based.
     EXPECT_EQ(e->GetPumpInt(0, 0), pump);
     // Item 6 (the node whose pressure it holds, 1-based) passes unchanged: 0 for none.
     EXPECT_EQ(e->GetPumpInt(0, 6), 0);
     EXPECT_EQ(e->GetPumpInt(0, 2), 1); // its head curve, the first one
   }},
  {"StepArrays",
   [](const QString &) {
     auto e = OpenBinding(PumpNet);
     ASSERT_EQ(e->InitH(0), 0);
     EXPECT_LE(e->RunH(true), 100);
     for (int i = 0; i < e->LinkCnt(); ++i) {
       // After a hydraulic step alone these arrays hold NaN for every link, the pump included, so
       // a value not computed cannot be taken for a zero.
       EXPECT_TRUE(std::isnan(e->Powr[i]));
       EXPECT_TRUE(std::isnan(e->Effic[i]));
       EXPECT_TRUE(std::isnan(e->LinkQual[i]));
     }
     for (int i = 0; i < e->NodeCnt(); ++i)
       EXPECT_TRUE(std::isnan(e->NodeQual[i]));
     EXPECT_GT(e->GetH(0), 50); // the pump lifts J1 above its elevation
     // A node quality can be set without a quality run, replacing the NaN checked above.
     e->SetNQ(1, 7);
     EXPECT_EQ(e->GetNQ(1), 7);
   }},
  {"MessagesReachTheLogOfTheCallingBinding",
   [](const QString &) {
     // Declared before the engine, which is given its address: locals are destroyed in reverse
     // order, so the log outlives the engine.
     TCalcLog log;
     TEpaEngine16 e(true);
     e.SetWriteCallback(&log);
     // Pipe P1 joins nodes X and Y, which the text never defines, so opening has to fail and leave
     // a message.
     EXPECT_NE(e.OpenM(QByteArray("[PIPES]\n P1 X Y 1 1 1\n[END]\n")), 0);
     EXPECT_GT(log.Count(), 0);
   }},
};

class TBindingCase : public ::testing::TestWithParam<TCase> {};

TEST_P(TBindingCase, Holds) {
  // Outlives the bindings made inside Check, so they are gone before the folder is removed.
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  GetParam().Check(base.path());
}

INSTANTIATE_TEST_SUITE_P(Binding, TBindingCase, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase> &I) { return std::string(I.param.Name); });

} // namespace
