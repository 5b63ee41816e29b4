// How many times slower this build runs than a plain one (a sanitized
// build sets GALVORA_SLOWDOWN): a timing test multiplies its limit by it,
// so that it still catches a slow path (a walk per sweep, a quadratic
// insert) without failing on the sanitizer's own cost.
//
// A limit on the real clock has the machine's load to allow for as well:
// on a machine loaded to twice its cores, with other test binaries running
// beside the test, a job of one second of processor time can take three
// seconds and more of wall clock. RealClockBound_Tests gives such a limit
// (a patience, or the time a prompt step may take) with room for both.
// Where a limit is on what a computation costs, the test measures the
// processor time of its own thread instead (ThreadProcessorSeconds_Tests),
// which the wait for a core does not count; shared caches and a busy
// sibling core still stretch it somewhat (ProcessorBound_Tests).
//
// A limit that tells a fast path from a slow one (a stop that wakes a
// worker from one that waits out its period) keeps the slow path's time
// above the scaled limit, or runs on the fake clock.
#pragma once

#include <time.h>

#ifndef GALVORA_SLOWDOWN
#define GALVORA_SLOWDOWN 1
#endif

constexpr int Slowdown_Tests = GALVORA_SLOWDOWN;

// How many times longer than on an idle machine a step may take on the wall
// clock of a machine loaded to twice its cores.
constexpr double Load_Tests = 4.0;
// How many times more processor time a computation may take there.
constexpr double ProcessorLoad_Tests = 2.0;

// A limit on the real clock for what takes `seconds` at most on an idle
// machine in a plain build.
constexpr double RealClockBound_Tests(double seconds) { return seconds * Slowdown_Tests * Load_Tests; }

// A limit on processor time for what costs `seconds` at most on an idle
// machine in a plain build.
constexpr double ProcessorBound_Tests(double seconds) { return seconds * Slowdown_Tests * ProcessorLoad_Tests; }

// The processor seconds the calling thread has used so far.
inline double ThreadProcessorSeconds_Tests() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
