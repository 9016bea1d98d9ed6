/*
 * Checks how the lists of recent commands and recent projects are ordered and stored in the
 * program settings. Both go through one TRecentLists working on the shared settings object, which
 * is why the fixture clears it before and after each test.
 */
#include "app/RecentLists.h"
#include "core/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

class RecentLists : public testing::Test {
protected:
  void SetUp() override { S.Clear(); }
  void TearDown() override { S.Clear(); }
  TSettings &S = *ProgramSettings;
  TRecentLists R{S};
};

TEST_F(RecentLists, ACommandPastTheHighlightedOnesMovesToTheLastHighlightedPlace) {
  // With 3, the last highlighted place is index 3. E at index 4 moves there and pushes D to 4; an
  // unknown command such as F goes to the end.
  S.SetValue("seRecentCnt", "3");
  struct Case {
    const char *Use;
    bool FromRecentPage;
    const char *Stored;
  };
  const Case cases[] = {
      {"E", false, "A|B|C|E|D|"}, // from A, B, C, D, E
      {"D", false, "A|B|C|D|E|"}, // past the highlighted ones again
      {"D", false, "A|B|C|D|E|"}, // at the last highlighted place: stays
      {"B", false, "A|B|C|D|E|"},
      {"F", false, "A|B|C|D|E|F|"},
      {"G", true, "A|B|C|D|E|F|"}, // started from the strip: nothing changes
  };
  S.SetValue("RecentList", "A|B|C|D|E|");
  // The stored list carries over from case to case, so their order matters.
  for (const Case &c : cases) {
    R.RecentAdd(QString::fromUtf8(c.Use), c.FromRecentPage);
    EXPECT_EQ(S.Values("RecentList"), QString::fromUtf8(c.Stored)) << c.Use;
  }
  EXPECT_EQ(R.Commands(), QStringList({"A", "B", "C", "D", "E", "F"}));
}

TEST_F(RecentLists, TheFirstCommandStartsTheList) {
  EXPECT_TRUE(R.RecentAdd("LoadProjectAction", false));
  EXPECT_EQ(S.Values("RecentList"), "LoadProjectAction|");
}

TEST_F(RecentLists, AProjectOpenedAgainBecomesTheNewestAndTenAreKept) {
  for (const char *f : {"/p/c", "/p/b", "/p/a"})
    R.AddRecentFile(QString::fromUtf8(f));
  EXPECT_EQ(R.Files(), QStringList({"/p/a", "/p/b", "/p/c"}));
  R.AddRecentFile("/p/c");
  EXPECT_EQ(S.Values("RecentFile0"), "/p/c");
  EXPECT_EQ(R.Files(), QStringList({"/p/c", "/p/a", "/p/b"}));

  for (int i = 0; i < 7; ++i)
    R.AddRecentFile(QStringLiteral("/q/%1").arg(i));
  EXPECT_EQ(R.Files().size(), 10);
  // Three files and seven new ones fill the ten places; /p/b, the oldest, is last and drops out
  // next.
  EXPECT_EQ(S.Values("RecentFile9"), "/p/b");
  R.AddRecentFile("/q/eleventh");
  EXPECT_EQ(S.Values("RecentFile0"), "/q/eleventh");
  EXPECT_FALSE(R.Files().contains("/p/b"));
  EXPECT_EQ(R.Files().size(), 10);
}

} // namespace
