// Value forms of the sewer engine's text: one table of cases per direction.

#include "InpTestKit.h"

#include "inp/SwmmText.h"

using namespace InpTest;

// Two behaviours are pinned here: steps, lengths and plain numbers replace unusable text with a
// default, while dates and SecondsToClock fail on it.
TEST(SwmmText, WritingForms) {
  // Got is computed while the table is built, so every conversion has run before the first
  // comparison.
  struct TCase {
    QString Got, Want;
  };
  // StepText gives one minute for zero, empty and fractional text, and hours run past 24: 90000 s
  // is 25:00:00. Lengths take a decimal comma and keep three decimals, so 250,5 mm is 0.2505 m,
  // written 0.251. Day 45801.999999 is 86399.9 s into its day and rounds to midnight, so DateText
  // must move to 5/25 when TimeText shows 0:00:00; otherwise the moment would land a day early.
  const TCase cases[] = {
      {Swmm::NumberOr(QStringLiteral("12,5"), QStringLiteral("0")), QStringLiteral("12.5")},
      {Swmm::NumberOr(QStringLiteral("abc"), QStringLiteral("0")), QStringLiteral("0")},
      {Swmm::NumberOr(QString(), QStringLiteral("1")), QStringLiteral("1")},
      {Swmm::StepText(QStringLiteral("0")), QStringLiteral("0:01:00")},
      {Swmm::StepText(QString()), QStringLiteral("0:01:00")},
      {Swmm::StepText(QStringLiteral("1.5")), QStringLiteral("0:01:00")},
      {Swmm::StepText(QStringLiteral("900")), QStringLiteral("0:15:00")},
      {Swmm::StepText(QStringLiteral("90000")), QStringLiteral("25:00:00")},
      {Swmm::SecondsToClock(QStringLiteral("3600")), QStringLiteral("1:00:00")},
      {Swmm::MetresFromMm(QStringLiteral("300")), QStringLiteral("0.300")},
      {Swmm::MetresFromMm(QStringLiteral("0")), QStringLiteral("0")},
      {Swmm::MetresFromMm(QStringLiteral("250,5")), QStringLiteral("0.251")},
      {Swmm::MetresFromMm(QStringLiteral("x")), QStringLiteral("0")},
      {Swmm::CoordinateText(7487964.94), QStringLiteral("7487964.94")},
      {Swmm::CoordinateText(0.1), QStringLiteral("0.1")},
      // 24 May 2025, 7:00 and one second's rounding either way.
      {Swmm::DateText(QStringLiteral("45801.291667")), QStringLiteral("5/24/2025")},
      {Swmm::TimeText(QStringLiteral("45801.291667")), QStringLiteral("7:00:00")},
      {Swmm::TimeText(QStringLiteral("45801.999999")), QStringLiteral("0:00:00")},
      {Swmm::DateText(QStringLiteral("45801.999999")), QStringLiteral("5/25/2025")},
      {Swmm::TimeText(QStringLiteral("45801.75")), QStringLiteral("18:00:00")},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(c.Got, c.Want);
  // 1e9 reads as a number, yet as a day count it must fail like unreadable text.
  for (const char *bad : {"", "x", "1e9"})
    EXPECT_FALSE(FailureOf([&] { Swmm::DateText(QString::fromLatin1(bad)); }).isEmpty()) << bad;
  // The same "1.5" that StepText turns into a minute is refused here.
  EXPECT_FALSE(FailureOf([] { Swmm::SecondsToClock(QStringLiteral("1.5")); }).isEmpty());
}

TEST(SwmmText, ReadingForms) {
  // The number of parts sets the meaning: one is decimal hours (30 gives 108000 s), two are hours
  // and minutes, four begin with days (86400 + 5). An unreadable leading part counts as zero, and
  // a fraction of a second is dropped.
  const std::pair<const char *, qint64> steps[] = {
      {"30", 108000}, {"0:00:30", 30}, {"0.5", 1800}, {"1:30", 5400}, {"1:0:0:5", 86405}, {"x:0:7.9", 7}};
  for (const auto &[text, want] : steps)
    EXPECT_EQ(Swmm::ClockToSeconds(QString::fromLatin1(text)), want) << text;
  // Hours too many for any clock fail as a long last part does, not as a wrapped number.
  for (const char *bad : {"", "1:2:3:4:5", "1e20", "-1e300"})
    EXPECT_EQ(FailureOf([&] { Swmm::ClockToSeconds(QString::fromLatin1(bad)); }), QStringLiteral("Неверный формат времени"))
        << bad;
  // Unlike a leading part, an unreadable last part is an error.
  EXPECT_FALSE(FailureOf([] { Swmm::ClockToSeconds(QStringLiteral("0:0:x")); }).isEmpty());
  // The fraction is the share of the day: 6:30 PM is 18.5 / 24 = 0.770833, and one second is
  // 0.000012. A bare number means hours, an empty time means midnight, and year 30 is 2030.
  const std::tuple<const char *, const char *, const char *> moments[] = {
      {"5/24/2025", "7:00:00", "45801.291667"},
      {"05/24/2025", "", "45801.000000"},
      {"5/24/2025", "6:30 PM", "45801.770833"},
      {"5/24/2025", "12:00:00 AM", "45801.000000"},
      {"1/2/30", "0:00:01", "47485.000012"},
      {"5/24/2025", "0", "45801.000000"},
      {"5/24/2025", "6.5", "45801.270833"},
      {"5/24/2025", "6 PM", "45801.750000"},
      {"5/24/2025", "12 AM", "45801.000000"}};
  for (const auto &[date, time, want] : moments)
    EXPECT_EQ(Swmm::ReadMoment(QString::fromLatin1(date), QString::fromLatin1(time)), QString::fromLatin1(want)) << date;
  // A wrong time is reported as a wrong date too. With PM the hour must lie in 1 to 12, and a bare
  // 24 is already out of range.
  for (const auto &[date, time] : {std::pair{"24.05.2025", ""}, std::pair{"2/30/2025", ""}, std::pair{"5/24/2025", "25:00"},
                                   std::pair{"5/24/2025", "13:00 PM"}, std::pair{"5/24/2025", "24"},
                                   std::pair{"5/24/2025", "0 PM"}, std::pair{"5/24/2025", "-1"}})
    EXPECT_TRUE(FailureOf([date = date, time = time] { Swmm::ReadMoment(QString::fromLatin1(date), QString::fromLatin1(time)); })
                    .startsWith(QStringLiteral("Неверная дата")))
        << date << " " << time;
  // Results are whole millimetres with halves going to the even neighbour: 0.5 gives 0, 1.5 gives
  // 2.
  const std::pair<const char *, const char *> mm[] = {{"0.3", "300"}, {"0,25", "250"}, {"0.0005", "0"}, {"0.0015", "2"}, {"x", "0"}};
  for (const auto &[m, want] : mm)
    EXPECT_EQ(Swmm::MmFromMetres(QString::fromLatin1(m)), QString::fromLatin1(want)) << m;
}
