#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ClockGuards.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "tests/Slowdown.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// 2021-03-03 00:00:00 UTC in seconds since 1970.
constexpr double kMarch3_2021 = 1614729600.0;

}  // namespace

TEST(OSLayerTest, HostIsLittleEndian) {
  EXPECT_EQ(OSHostByteOrder(), 1);
  EXPECT_TRUE(IsLittleEndian());
}

TEST(OSLayerTest, BeepIsCountedAndReachesTheInstalledProcedure) {
  static int16_t heard = 0;
  uint32_t before = SysBeepCount();
  Sys_Beep(1);
  EXPECT_EQ(SysBeepCount(), before + 1);
  SysBeepProc = [](int16_t d) { heard = d; };
  Sys_Beep(7);
  SysBeepProc = nullptr;
  EXPECT_EQ(heard, 7);
  EXPECT_EQ(SysBeepCount(), before + 2);
}

TEST(OSLayerTest, FreeDiskBytesOfExistingMissingAndOverlongPaths) {
  EXPECT_GT(FreeDiskBytes(StrIn::C("/")), 0.0);
  EXPECT_EQ(FreeDiskBytes(StrIn::C("/no/such/place/at/all")), 0.0);
  std::string longPath = "/" + std::string(1100, 'a');
  EXPECT_EQ(FreeDiskBytes(StrIn::C(longPath.c_str())), 0.0);
}

TEST(OSLayerTest, TicksFollowTheClockAtSixtyPointOneSixSixSeven) {
  FakeClock clock(10.0, kMarch3_2021);
  EXPECT_EQ(ElapsedSeconds(), 10.0);
  EXPECT_EQ(Tick_Count(), 601u);  // 601.667 truncated
  AdvanceFakeClock(50.0);
  EXPECT_EQ(Tick_Count(), 3610u);  // 3610.002
}

// Each of the long sleeps would take longer than the limit on the real
// clock, in every build, had it slept for real.
TEST(OSLayerTest, SleepsUnderTheFakeClockAdvanceItWithoutRealWaiting) {
  static_assert(RealClockBound_Tests(0.2) < 25.0, "the limit must stay below the shortest long sleep");
  FakeClock clock(100.0, kMarch3_2021);
  ClockSource system = SystemClockSource();
  double realStart = system.elapsed();
  Mach_Sleep(30.0);
  EXPECT_DOUBLE_EQ(ElapsedSeconds(), 130.0);
  SleepSeconds(25.0);
  EXPECT_DOUBLE_EQ(ElapsedSeconds(), 155.0);
  WaitSeconds(50.0);  // sleeps 49.999, then the last millisecond
  EXPECT_DOUBLE_EQ(ElapsedSeconds(), 205.0);
  WaitSeconds(0.01);
  EXPECT_DOUBLE_EQ(ElapsedSeconds(), 205.01);
  Mach_Sleep(-1.0);
  WaitSeconds(-1.0);
  SleepUntilElapsed(50.0);  // a deadline in the past
  EXPECT_DOUBLE_EQ(ElapsedSeconds(), 205.01);
  // The calendar moves with the elapsed time.
  EXPECT_NEAR(CurrentClockSource().calendarUtc(), kMarch3_2021 + 105.01, 1e-6);
  EXPECT_LT(system.elapsed() - realStart, RealClockBound_Tests(0.2));
}

TEST(OSLayerTest, WithoutAutoAdvanceASleeperWaitsUntilTheTestAdvances) {
  FakeClock clock(0.0, kMarch3_2021);
  SetFakeClockAutoAdvance(false);
  static std::atomic<bool> woke{false};
  woke = false;
  ThreadHandle t = ThreadStart([] {
    SleepUntilElapsed(5.0);
    woke = true;
  }, 1);
  ASSERT_NE(t, nullptr);
  AdvanceFakeClock(4.0);
  // Give the sleeper real time to (wrongly) wake up.
  SystemClockSource().sleepUntil(SystemClockSource().elapsed() + 0.05);
  EXPECT_FALSE(woke.load());
  AdvanceFakeClock(1.0);
  ThreadEnd(t);
  EXPECT_TRUE(woke.load());
}

TEST(OSLayerTest, RealWaitsEndAtTheirDeadline) {
  ASSERT_FALSE(FakeClockInstalled());
  for (double s : {0.01, 0.05}) {
    double start = ElapsedSeconds();
    WaitSeconds(s);
    double took = ElapsedSeconds() - start;
    EXPECT_GE(took, s);
    EXPECT_LT(took, s + RealClockBound_Tests(0.1));
  }
  // A wait of no time returns at once: well within the 5 s it would take
  // if it waited for the size of the time it was given.
  static_assert(RealClockBound_Tests(0.05) < 5.0, "the limit must stay below the wrong wait");
  double start = ElapsedSeconds();
  WaitSeconds(-5.0);
  Mach_Sleep(0.0);
  EXPECT_LT(ElapsedSeconds() - start, RealClockBound_Tests(0.05));
}

TEST(OSLayerTest, LocalTimeCorrectionFollowsZoneAndDaylightSaving) {
  EXPECT_EQ(UTC_to_LocalTime(TimeZoneInfo{-60, 1}), 7200.0);
  EXPECT_EQ(UTC_to_LocalTime(TimeZoneInfo{300, 0}), -18000.0);
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  {
    FakeClock january(0.0, kMarch3_2021 - 40 * 86400.0);
    EXPECT_EQ(LocalTimeCorrection(), 3600.0);
  }
  {
    FakeClock july(0.0, kMarch3_2021 + 130 * 86400.0);
    TimeZoneInfo z = CurrentTimeZone();
    EXPECT_EQ(z.minutesWest, -60);
    EXPECT_EQ(z.dstTime, 1);
    EXPECT_EQ(LocalTimeCorrection(), 7200.0);
  }
}

TEST(OSLayerTest, CalendarSecondsAreLocalAndBrokenDownOnce) {
  // 23:30 local on 3 March in a zone ten hours east of Greenwich is 13:30
  // UTC; applying the zone twice would show 4 March.
  ZoneGuard zone("XET-10");
  FakeClock clock(0.0, kMarch3_2021 + 13.5 * 3600.0);
  double now = DateTimeSecs();
  EXPECT_DOUBLE_EQ(now, kSeconds1904To1970 + kMarch3_2021 + 23.5 * 3600.0);
  DateTimeRecord r{};
  SecondsToDateTime(now, r);
  EXPECT_EQ(r.year, 2021);
  EXPECT_EQ(r.month, 3);
  EXPECT_EQ(r.day, 3);
  EXPECT_EQ(r.hour, 23);
  EXPECT_EQ(r.minute, 30);
  EXPECT_EQ(r.second, 0);
  EXPECT_EQ(SecondsSinceMidnight(), kSeconds1904To1970 + kMarch3_2021);
}

TEST(OSLayerTest, DateTimeFieldsRoundTripAndCarry) {
  struct Case {
    DateTimeRecord in;
    double utc1970;  // expected, as if the fields were UTC
  } cases[] = {
      {{1970, 1, 1, 0, 0, 0, 0.0}, 0.0},
      {{2021, 3, 3, 0, 0, 0, 0.0}, kMarch3_2021},
      {{2021, 3, 3, 12, 30, 15, 0.25}, kMarch3_2021 + 45015.25},
      {{2021, 15, 1, 0, 0, 0, 0.0}, 1646092800.0},  // month 15 = March 2022
      {{2021, 3, 0, 0, 0, 0, 0.0}, kMarch3_2021 - 3 * 86400.0},  // 28 Feb
      {{2040, 2, 29, 6, 0, 0, 0.0}, 2214108000.0},  // beyond 2038
      {{1950, 6, 1, 0, 0, 0, 0.0}, -618105600.0},
  };
  for (const Case& c : cases) {
    double secs = DateTimeToSeconds(c.in);
    EXPECT_DOUBLE_EQ(secs, c.utc1970 + kSeconds1904To1970) << c.in.year << "-" << c.in.month;
    DateTimeRecord back{};
    SecondsToDateTime(secs, back);
    EXPECT_DOUBLE_EQ(DateTimeToSeconds(back), std::floor(secs));
    EXPECT_EQ(back.fraction, 0.0);
  }
}

TEST(OSLayerTest, ThreadRunsItsProcedureAndEnds) {
  static std::atomic<int> runs{0};
  runs = 0;
  ThreadHandle t = ThreadStart([] { runs++; }, 1);
  ASSERT_NE(t, nullptr);
  ThreadEnd(t);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(ThreadStart(nullptr, 1), nullptr);
  ThreadEnd(nullptr);
  EXPECT_TRUE(ThreadKill(nullptr));
  EXPECT_FALSE(ThreadStopRequested());  // not a started thread
}

TEST(OSLayerTest, ThreadKillStopsBusyAndSleepingThreadsCooperatively) {
  static std::atomic<long> spins{0};
  spins = 0;
  ThreadHandle busy = ThreadStart([] {
    while (!ThreadStopRequested()) spins++;
  }, 1);
  ThreadHandle sleeper = ThreadStart([] { SleepSeconds(600.0); }, 1);
  ASSERT_NE(busy, nullptr);
  ASSERT_NE(sleeper, nullptr);
  while (spins.load() == 0) {
  }
  // Both end promptly: the stop wakes the sleeper from its 600 s. One that
  // ignored the stop would hold its kill for the whole grace of a second.
  double start = ElapsedSeconds();
  EXPECT_TRUE(ThreadKill(busy));
  EXPECT_TRUE(ThreadKill(sleeper));
  EXPECT_LT(ElapsedSeconds() - start, RealClockBound_Tests(0.1));
}

TEST(OSLayerTest, ThreadThatIgnoresTheStopRequestIsLeftRunningAndReported) {
  static std::atomic<bool> release{false};
  static std::atomic<bool> finished{false};
  static MutexHandle held = nullptr;
  release = false;
  finished = false;
  held = Mutex_Create();
  ASSERT_NE(held, nullptr);
  ResetDefaults_Hooks();
  ThreadHandle stubborn = ThreadStart([] {
    Mutex_Lock(held);  // would stay locked forever if the thread were cancelled
    while (!release.load()) {
    }
    Mutex_Release(held);
    finished = true;
  }, 1);
  ASSERT_NE(stubborn, nullptr);
  EXPECT_FALSE(ThreadKill(stubborn));
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_NE(DefaultLines_Hooks[0].find("left running"), std::string::npos);
  release = true;
  Mutex_Lock(held);  // the thread released its mutex normally
  EXPECT_EQ(Mutex_Release(held), 0);
  while (!finished.load()) {
  }
  Mutex_Destroy(held);
  ResetDefaults_Hooks();
}

TEST(OSLayerTest, MutexSerialisesTwoThreads) {
  static MutexHandle m = nullptr;
  static long counter = 0;
  m = Mutex_Create();
  ASSERT_NE(m, nullptr);
  counter = 0;
  auto work = [] {
    for (int i = 0; i < 100000; ++i) {
      Mutex_Lock(m);
      counter = counter + 1;
      Mutex_Release(m);
    }
  };
  ThreadHandle a = ThreadStart(work, 1);
  ThreadHandle b = ThreadStart(work, 1);
  ThreadEnd(a);
  ThreadEnd(b);
  EXPECT_EQ(counter, 200000);
  Mutex_Destroy(m);
  // Operations on NIL do nothing.
  Mutex_Lock(nullptr);
  EXPECT_EQ(Mutex_Release(nullptr), 0);
  Mutex_Destroy(nullptr);
}

TEST(OSLayerTest, StrToRealCodes) {
  struct Case {
    const char* text;
    double value;
    uint8_t code;
  } cases[] = {
      {"1.5", 1.5, kStrToRealOK},      {"1.5x", 1.5, kStrToRealFormat}, {"1e999", HUGE_VAL, kStrToRealRange},
      {"-2.5E-3", -0.0025, kStrToRealOK}, {" 42", 42.0, kStrToRealOK},  {"abc", 0.0, kStrToRealFormat},
  };
  for (const Case& c : cases) {
    double x = -7.0;
    uint8_t code = 99;
    StrToReal(StrIn::C(c.text), x, code);
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(x, c.value) << c.text;
  }
  double x = -7.0;
  uint8_t code = 99;
  StrToReal(StrIn::C(""), x, code);
  EXPECT_EQ(code, kStrToRealEmpty);
  EXPECT_EQ(x, -7.0);
  // A text that fills its array has no NUL.
  char full[3] = {'2', '.', '5'};
  StrToReal(full, x, code);
  EXPECT_EQ(code, kStrToRealOK);
  EXPECT_EQ(x, 2.5);
}

TEST(OSLayerTest, RealToTextFormatsAndBounds) {
  char t[40];
  RealToFloat(1234.5, 3, t);
  EXPECT_STREQ(t, "1.23E+03");
  RealToFixed(2.5, 2, t);
  EXPECT_STREQ(t, "2.50");
  RealToFloat(-0.000127, 2, t);
  EXPECT_STREQ(t, "-1.3E-04");
  // Four characters fit a capacity of 4 without a NUL; nothing beyond.
  char small[6] = {'#', '#', '#', '#', '#', '#'};
  RealToFloat(1234.5, 3, StrOut(small, 3));
  EXPECT_EQ(std::string(small, 6), "1.23##");
  // Too long for the 40-character temporary: asterisks, never a cut number.
  char wide[64];
  std::memset(wide, '#', sizeof wide);
  RealToFixed(1e300, 2, wide);
  EXPECT_EQ(std::string(wide), std::string(39, '*'));
}

TEST(OSLayerTest, RealTextIgnoresTheProcessLocale) {
  // A locale with a decimal comma, built for this test when the system has
  // none installed.
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("galvora-locale-" + std::to_string(getpid()));
  locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  if (german == static_cast<locale_t>(nullptr)) {
    fs::create_directories(dir);
    std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
#if defined(__SANITIZE_ADDRESS__)
      // The C library keeps the search path it builds from LOCPATH.
      __lsan::ScopedDisabler keptByTheCLibrary;
#endif
      setenv("LOCPATH", dir.c_str(), 1);
      german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
      unsetenv("LOCPATH");
    }
  }
  if (german == static_cast<locale_t>(nullptr)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no locale with a decimal comma can be had";
  }
  locale_t old = uselocale(german);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.2f", 2.5);
  char t[40];
  RealToFixed(2.5, 2, t);
  char e[40];
  RealToFloat(1234.5, 3, e);
  double x = 0.0;
  uint8_t code = 99;
  StrToReal(StrIn::C("3.25"), x, code);
  uselocale(old);
  freelocale(german);
  fs::remove_all(dir);
  EXPECT_STREQ(probe, "2,50");  // the locale is in force
  EXPECT_STREQ(t, "2.50");
  EXPECT_STREQ(e, "1.23E+03");
  EXPECT_EQ(x, 3.25);
  EXPECT_EQ(code, kStrToRealOK);
}

TEST(OSLayerTest, Crc16OfTheNineDigits) {
  int32_t crc = 0;
  for (const char* p = "123456789"; *p; ++p) crc = CRC16_Compute(crc, static_cast<uint8_t>(*p));
  EXPECT_EQ(crc, 0xBB3D);
}

TEST(OSLayerTest, ApplicationStartLaunchesExecutablesOnly) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("galvora-launch-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path marker = dir / "ran";
  fs::path script = dir / "app.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  }
  fs::path plain = dir / "plain.txt";
  std::ofstream(plain) << "text\n";
  EXPECT_FALSE(ApplicationStart(StrIn::C(script.c_str()), StrIn::C(""), true));  // not executable yet
  chmod(script.c_str(), 0755);
  EXPECT_TRUE(ApplicationStart(StrIn::C(script.c_str()), StrIn::C("ignored"), false));
  double deadline = ElapsedSeconds() + RealClockBound_Tests(10.0);
  while (!fs::exists(marker) && ElapsedSeconds() < deadline) Mach_Sleep(0.01);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_FALSE(ApplicationStart(StrIn::C((dir / "missing").c_str()), StrIn::C(""), true));
  EXPECT_FALSE(ApplicationStart(StrIn::C(plain.c_str()), StrIn::C(""), true));
  EXPECT_FALSE(ApplicationStart(StrIn::C(""), StrIn::C(""), true));
  fs::remove_all(dir);
}
