/*
 * Supplies the platform's replaceable clock, which by default reads steady_clock and really
 * sleeps, and turns its seconds into ticks.
 */
#include "platform/PClock.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {
double SystemNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
void SystemSleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
}  // namespace

NowProc_PClock Now_PClock = SystemNow;
SleepProc_PClock Sleep_PClock = SystemSleep;

void UseSystemClock_PClock() {
  Now_PClock = SystemNow;
  Sleep_PClock = SystemSleep;
}

uint32_t TickCount_PClock() {
  double t = Now_PClock ? Now_PClock() : SystemNow();
  // A non-positive or NaN time gives 0; otherwise 1.0 s floors to 60 ticks, and the cast to 32
  // bits wraps very large counts.
  if (!(t > 0)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(std::floor(t * 60.1667)));
}
