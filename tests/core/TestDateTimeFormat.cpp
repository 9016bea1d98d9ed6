// Moments written and read through date-time format texts.

#include "core/DateTimeFormat.h"
#include "core/Errors.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 46027 is 5 January 2026; 0.75 is 18:00.
TEST(DateTimeFormat, WritesAndReadsBack) {
  struct TCase {
    const char *Format, *Text;
    double Moment;
  };
  // A slash in the format comes out as a dot, mm after hh means minutes, and quoted text is copied
  // as it stands. 46023 is 1 January 2026, so 46023 + 1.5 / 86400 is one and a half seconds into
  // that day.
  const TCase cases[] = {
    {"yyyy-mm-dd hh:nn:ss", "2026-01-05 18:00:00", 46027.75},
    {"dd/mm/yyyy hh:mm", "05.01.2026 18:00", 46027.75},
    {"'на' d.m.yy h:n", "на 5.1.26 18:0", 46027.75},
    {"yyyy\"T\"hh:nn:ss.zzz", "2026T00:00:01.500", 46023 + 1.5 / 86400},
    {"yyyy-mm-dd", "1899-12-30", 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Format);
    EXPECT_EQ(FormatMoment(QString::fromUtf8(c.Format), c.Moment), QString::fromUtf8(c.Text));
    // A format without a day cannot give its date back, so the "T" case is only written.
    if (QString::fromUtf8(c.Format).contains(QLatin1Char('d'))) {
      // 1e-9 of a day is under 0.1 ms: rounding passes, a lost millisecond does not.
      EXPECT_NEAR(ParseMoment(QString::fromUtf8(c.Format), QString::fromUtf8(c.Text)), c.Moment, 1e-9);
    }
  }
  EXPECT_TRUE(std::isnan(ParseMoment("yyyy-mm-dd", "2026-13-01")));
  EXPECT_TRUE(std::isnan(ParseMoment("yyyy-mm-dd", "2026-01-01x")));
  // Reading answers NaN for a bad text, but writing raises, for NaN as for a number far beyond the
  // calendar.
  EXPECT_THROW(FormatMoment("yyyy", std::nan("")), ERvError);
  EXPECT_THROW(FormatMoment("yyyy", 1e300), ERvError);
}

TEST(DateTimeFormat, DatabaseValuesKeepTheirWallClock) {
  const QDateTime utc(QDate(2026, 1, 5), QTime(18, 0), QTimeZone::utc());
  // Converted to UTC this moment would be 15:00, or 46027.625; the expected .75 shows that the
  // offset is ignored.
  const QDateTime east(QDate(2026, 1, 5), QTime(18, 0), QTimeZone(3 * 3600));
  EXPECT_DOUBLE_EQ(MomentFromVariant(utc, QString()), 46027.75);
  EXPECT_DOUBLE_EQ(MomentFromVariant(east, QString()), 46027.75);
  // The ISO form is understood even when the given format is another one.
  EXPECT_DOUBLE_EQ(MomentFromVariant(QStringLiteral("2026-01-05 18:00:00"), QStringLiteral("dd.mm.yyyy")), 46027.75);
  EXPECT_DOUBLE_EQ(MomentFromVariant(QStringLiteral("05.01.2026"), QStringLiteral("dd.mm.yyyy")), 46027);
  EXPECT_DOUBLE_EQ(MomentFromVariant(46027.25, QString()), 46027.25);
  EXPECT_TRUE(std::isnan(MomentFromVariant(QStringLiteral("abc"), QString())));
}

TEST(DateTimeFormat, TimeTexts) {
  // A lone part is hours (0.25 gives 900), and four parts start with days: 86400 + 7200 + 180 + 4
  // = 93784. Minutes lose their fraction, so 1:2.9 is 3600 + 120. An empty last part counts as
  // zero, while an empty part before it makes the whole result empty.
  const struct {
    const char *text, *secs;
  } cases[] = {{"1:30", "5400"},  {"1:2:3:4", "93784"}, {"0.25", "900"}, {"1.5", "5400"},
               {"1:", "3600"},    {" 2 :15", "8100"},    {"1:2.9", "3720"}, {"x:1:5", "65"},
               {":30", ""},       {"1::2", ""}};
  for (const auto &c : cases)
    EXPECT_EQ(TimeTextToSeconds(QString::fromLatin1(c.text)), QString::fromLatin1(c.secs)) << c.text;
  for (const char *bad : {"", "1:2:3:4:5"}) {
    try {
      TimeTextToSeconds(QString::fromLatin1(bad));
      ADD_FAILURE() << bad;
    } catch (const ERvError &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Неверный формат времени"));
    }
  }
  EXPECT_THROW(TimeTextToSeconds(QStringLiteral("1:x")), ERvError);
  // A part too large for any count of seconds still gives a whole number
  // (the sanitizer build watches the arithmetic behind it).
  for (const char *huge : {"1e300", "1:1e300", "1:2:-1e300", "1:2:3:1e19"}) {
    bool ok = false;
    // The flag is set only for a whole number within 64 bits, so "inf" or an exponent in the
    // result would fail here.
    TimeTextToSeconds(QString::fromLatin1(huge)).toLongLong(&ok);
    EXPECT_TRUE(ok) << huge;
  }

  EXPECT_EQ(SecondsToTimeText(3725, true), QStringLiteral("1:02:05"));
  EXPECT_EQ(SecondsToTimeText(3725, false), QStringLiteral("1:02"));
  // Hours run on past 24: 108000 / 3600 = 30, with no part for days.
  EXPECT_EQ(SecondsToTimeText(108000, false), QStringLiteral("30:00"));
  EXPECT_EQ(SecondsToTimeTextHMS(59), QStringLiteral("0:00:59"));
}

} // namespace
