// Guards for tests that set the process time zone or the program's clock;
// each gives back what it changed however the test ends.
#pragma once
#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "core/OSLayer.h"
#include "core/RealTime.h"

// Sets the process time zone and restores it afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// The fake clock, removed again at the end.
struct FakeClock {
  FakeClock(double elapsed, double utc) { InstallFakeClock(elapsed, utc); }
  ~FakeClock() { RemoveFakeClock(); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
};

// A fake clock with the program's clock set onto it; afterwards the program
// clock goes back onto the system clock.
struct FakeNow {
  explicit FakeNow(double utc1970) {
    InstallFakeClock(1000.0, utc1970);
    Resync_RealTime(GetTimeDiff_RealTime());
  }
  ~FakeNow() {
    RemoveFakeClock();
    Resync_RealTime(GetTimeDiff_RealTime());
  }
  FakeNow(const FakeNow&) = delete;
  FakeNow& operator=(const FakeNow&) = delete;
};
