// The platform layer's view of time. The platform library sits below the
// core, so it cannot call the core's operating-system layer; instead it
// reads time through these two procedure variables. The core's OS layer
// installs its replaceable clock here when it initialises (and a test that
// fakes the clock there fakes it here too). Until then they read the
// monotonic system clock and really sleep.
#pragma once
#include <cstdint>

// Monotonic seconds since an arbitrary start.
using NowProc_PClock = double (*)();
// Waits the given number of seconds (or, with a fake clock, advances it).
using SleepProc_PClock = void (*)(double seconds);

extern NowProc_PClock Now_PClock;
extern SleepProc_PClock Sleep_PClock;

// Puts the system clock back.
void UseSystemClock_PClock();
// Ticks of about 1/60 s (seconds x 60.1667, as the core's tick count)
// since the clock's start: what event records carry.
uint32_t TickCount_PClock();
