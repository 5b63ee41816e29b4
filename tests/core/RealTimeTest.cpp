/*
 * Checks how the RealTime module turns a local time value, counted in seconds from 1 January 1990,
 * into text and back, and how it reads its clock. The helpers wrap the C-style formatters in
 * arrays of the sizes the full forms need and return the text as a std::string. The cases follow
 * rounding that carries into the next second or day, arrays that are too small, non-finite values,
 * both date spellings, and zones that must not move a date. ZoneGuard sets the zone and FakeNow or
 * AdvanceFakeClock set the clock, so the tests can check now, midnight, resync and waiting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "ClockGuards.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"

namespace {

// Seconds in one day; each day constant below is a whole day count times this.
constexpr double kDay = 86400.0;
constexpr double kMarch3_2021 = 11384 * kDay;  // days since 1 January 1990
constexpr double kApril9_2019 = 10690 * kDay;
// The same midnight, counted in seconds since 1970 UTC, which is the form FakeNow takes; the clock
// tests add hours to it to land on a chosen local time.
constexpr double kMarch3_2021Utc1970 = 1614729600.0;

// Adds a time of day to the start of a day; e.g. At(0, 13, 5, 7.25) = 46800 + 300 + 7.25 =
// 47107.25.
double At(double day, int h, int m, double s) { return day + h * 3600.0 + m * 60.0 + s; }

class RealTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { InitModule_RealTime(); }
};

std::string Time(double x, bool ms) {
  // 13 chars hold "hh:mm:ss.mmm" (12) and its terminator.
  char t[13];
  ToTime_RealTime(x, t, ms);
  return t;
}
std::string Date(double x, bool withTime, bool ms) {
  // 25 chars hold the longest form, "dd-Mon-yyyy hh:mm:ss.mmm" (24), plus the terminator; the
  // plain form needs 24.
  char t[25];
  ToDate_RealTime(x, t, withTime, ms);
  return t;
}
std::string AltDate(double x, bool withTime, bool ms) {
  char t[25];
  ToAltDate_RealTime(x, t, withTime, ms);
  return t;
}

}  // namespace

// With milliseconds the time rounds, so 7.9996 s shows as 08.000. Without them it truncates, so
// the same value shows 07 and 59.9996 never carries into the next minute.
TEST_F(RealTimeTest, TimeTextRoundsMillisecondsAndCarries) {
  struct Case {
    double x;
    const char* withMs;
    const char* without;
  } cases[] = {
      {At(kMarch3_2021, 13, 5, 7.9996), "13:05:08.000", "13:05:07"},
      {At(kMarch3_2021, 13, 5, 7.25), "13:05:07.250", "13:05:07"},
      {At(kMarch3_2021, 9, 59, 59.9999), "10:00:00.000", "09:59:59"},
      {At(kMarch3_2021, 23, 59, 59.9996), "00:00:00.000", "23:59:59"},
      {At(0, 0, 0, 0.0), "00:00:00.000", "00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Time(c.x, true), c.withMs);
    EXPECT_EQ(Time(c.x, false), c.without);
  }
  EXPECT_DOUBLE_EQ(SecSinceMidnight_RealTime(At(kMarch3_2021, 13, 5, 7.25)), At(0, 13, 5, 7.25));
  EXPECT_EQ(SecSinceMidnight_RealTime(At(kMarch3_2021, 12, 0, 0)), 43200.0);  // exact
  // Values before 1990 still give a time within the day: -3600 is 23:00 on the day before, 82800
  // s.
  EXPECT_EQ(SecSinceMidnight_RealTime(-3600.0), 82800.0);  // before 1990
}

TEST_F(RealTimeTest, DateTextsInBothForms) {
  double x = At(kMarch3_2021, 13, 5, 7.25);
  EXPECT_EQ(Date(x, false, false), "2021/03/03");
  EXPECT_EQ(Date(x, true, false), "2021/03/03 13:05:07");
  EXPECT_EQ(Date(x, true, true), "2021/03/03 13:05:07.250");
  EXPECT_EQ(AltDate(x, false, false), "03-Mar-2021");
  EXPECT_EQ(AltDate(x, true, true), "03-Mar-2021 13:05:07.250");
  EXPECT_EQ(Date(At(0, 0, 0, 0.0), false, false), "1990/01/01");
  // The date goes along with a time that rounds up to midnight, and stays
  // when the time is shown in whole seconds.
  double late = At(kMarch3_2021, 23, 59, 59.9996);
  EXPECT_EQ(Date(late, true, true), "2021/03/04 00:00:00.000");
  EXPECT_EQ(Date(late, true, false), "2021/03/03 23:59:59");
}

// Each array is one char short of the full millisecond form. The output is then all asterisks
// except the terminator, even when the shorter form asked for would fit: a 12-char array could
// hold "hh:mm:ss".
TEST_F(RealTimeTest, TextsTooSmallGetAsterisksAndNonNumbersNa) {
  char t23[24];
  ToDate_RealTime(kMarch3_2021, t23, true, true);
  EXPECT_EQ(std::string(t23), std::string(23, '*'));
  char t12[12];
  ToTime_RealTime(kMarch3_2021, t12, false);
  EXPECT_EQ(std::string(t12), std::string(11, '*'));
  char t11[11];
  ToAltDate_RealTime(kMarch3_2021, t11, false, false);
  EXPECT_EQ(std::string(t11), std::string(10, '*'));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Time(inf, true), "n.a.");
  EXPECT_EQ(Date(inf, true, true), "n.a.");
  EXPECT_EQ(AltDate(-inf, false, false), "n.a.");
  // NaN gives the same "n.a." as either infinity.
  EXPECT_EQ(Date(std::nan(""), false, false), "n.a.");
}

TEST_F(RealTimeTest, BothDateSpellingsReadTheSameValue) {
  double expected = At(kApril9_2019, 12, 30, 15.25);
  double a = FromDate_RealTime(StrIn::C("09-apr-2019 12:30:15.25"));
  double b = FromDate_RealTime(StrIn::C("2019/04/09 12:30:15.25"));
  // Calendar values carry the one-microsecond bias of the calendar wrap.
  EXPECT_NEAR(a, expected, 2e-6);
  // The two spellings must give exactly the same double, not just values close to each other.
  EXPECT_EQ(a, b);
  EXPECT_NEAR(SecSinceMidnight_RealTime(a), At(0, 12, 30, 15.25), 2e-6);
  // A numeric date with dashes is read too; with no time it gives that day's midnight.
  double midnight = FromDate_RealTime(StrIn::C("2019-04-09"));
  EXPECT_NEAR(midnight, kApril9_2019, 2e-6);
  // Read back, whole seconds show as themselves, on their own date.
  EXPECT_EQ(Date(midnight, true, false), "2019/04/09 00:00:00");
  EXPECT_EQ(Date(FromDate_RealTime(StrIn::C("2019/04/09 12:00:00")), true, false), "2019/04/09 12:00:00");
  // Text that cannot be read gives 0.0, which is 1990/01/01 00:00:00.
  EXPECT_EQ(FromDate_RealTime(StrIn::C("9-4")), 0.0);
  EXPECT_EQ(FromDate_RealTime(StrIn::C("")), 0.0);
  EXPECT_EQ(FromDate_RealTime(StrIn::C("09-Apr-201")), 0.0);  // dd-Mon-yyyy shorter than 11
  // Every month name, in any case.
  const char* names[] = {"jan", "FEB", "Mar", "apr", "May", "jun", "Jul", "aug", "Sep", "oct", "Nov", "DEC"};
  for (int m = 1; m <= 12; ++m) {
    char alt[16], plain[24];
    // Each month name, in whatever case, must give the same value as its numeric spelling.
    std::snprintf(alt, sizeof alt, "01-%s-2021", names[m - 1]);
    std::snprintf(plain, sizeof plain, "2021/%02d/01", m);
    EXPECT_EQ(FromDate_RealTime(StrIn::C(alt)), FromDate_RealTime(StrIn::C(plain))) << alt;
  }
}

TEST_F(RealTimeTest, DatesNearMidnightAreTheLocalDateInEveryZone) {
  // The time value is local already; no zone may move its date.
  for (const char* tz : {"XET-10", "XWT+10", "UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    ZoneGuard zone(tz);
    EXPECT_EQ(Date(At(kMarch3_2021, 23, 30, 0), true, false), "2021/03/03 23:30:00") << tz;
    EXPECT_EQ(Date(At(kMarch3_2021, 0, 30, 0), true, false), "2021/03/03 00:30:00") << tz;
    // A summer date read back while the clock says winter.
    double summer = At(kMarch3_2021 + 134 * kDay, 12, 0, 0);  // 15 July 2021
    EXPECT_EQ(Date(summer, true, false), "2021/07/15 12:00:00") << tz;
    char text[25];
    ToDate_RealTime(summer, text, true, true);
    // Text with milliseconds, read back, must come within the calendar bias of the value it came
    // from.
    EXPECT_NEAR(FromDate_RealTime(text), summer, 2e-6) << tz;
  }
}

TEST_F(RealTimeTest, ClockAndTimesOfTodayNearMidnight) {
  {
    // 23:30 local on 3 March, ten hours east of Greenwich.
    ZoneGuard zone("XET-10");
    // 1614729600 s is 00:00 UTC; adding 13.5 h gives 13:30 UTC, which is 23:30 local ten hours
    // east, still on 3 March.
    FakeNow now(kMarch3_2021Utc1970 + 13.5 * 3600.0);
    EXPECT_NEAR(GetTime_RealTime(), At(kMarch3_2021, 23, 30, 0), 1e-6);
    // Midnight is the start of the local day, not the UTC day.
    EXPECT_NEAR(Midnight_RealTime(), kMarch3_2021, 2e-6);
    EXPECT_NEAR(FromTime_RealTime(StrIn::C("12:00:00.5")), At(kMarch3_2021, 12, 0, 0.5), 2e-6);
    AdvanceFakeClock(5.0);
    EXPECT_NEAR(GetTime_RealTime(), At(kMarch3_2021, 23, 30, 5), 1e-6);
    // Moving the fake clock changes the time read, but not the difference, which stays zero.
    EXPECT_NEAR(GetTimeDiff_RealTime(), 0.0, 1e-6);
  }
  {
    // 00:30 local on 3 March, ten hours west of Greenwich.
    ZoneGuard zone("XWT+10");
    // 10:30 UTC, ten hours west, is 00:30 local on the same day.
    FakeNow now(kMarch3_2021Utc1970 + 10.5 * 3600.0);
    EXPECT_NEAR(GetTime_RealTime(), At(kMarch3_2021, 0, 30, 0), 1e-6);
    EXPECT_NEAR(FromTime_RealTime(StrIn::C("00:15:00")), At(kMarch3_2021, 0, 15, 0), 2e-6);
  }
}

TEST_F(RealTimeTest, ResyncMovesTheClock) {
  FakeNow now(kMarch3_2021Utc1970);
  double before = GetTime_RealTime();
  Resync_RealTime(12.5);
  EXPECT_NEAR(GetTime_RealTime() - before, 12.5, 1e-6);
  // After a resync the difference reads as the negative of the amount the clock was moved.
  EXPECT_NEAR(GetTimeDiff_RealTime(), -12.5, 1e-6);
  Wait_RealTime(2.0);  // under the fake clock: no real waiting
  EXPECT_NEAR(GetTime_RealTime() - before, 14.5, 1e-6);
}
