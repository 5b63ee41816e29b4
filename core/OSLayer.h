// The thin layer between the program and the operating system: byte order,
// the beep, free disk space, the clock and calendar, sleeping, threads and
// mutexes, launching another application, reals to and from text, CRC-16.
// Every other module reaches these services only through this header. The
// procedures carry no module suffix.
//
// THE PROGRAM'S ONE CLOCK
// -----------------------
// Every timed wait, poll, timeout and animation of the program reads the
// clock of this module and nothing else: ElapsedSeconds (monotonic),
// Tick_Count, DateTimeSecs (calendar) and the sleeping procedures
// (Mach_Sleep, SleepSeconds, WaitSeconds, SleepUntilElapsed) all go through
// one replaceable ClockSource. Do not call clock_gettime, std::chrono clocks
// or sleep functions for program timing elsewhere.
//
// Tests replace the system clock with a fake one:
//
//   InstallFakeClock(100.0, 1.0e9);  // elapsed 100 s, calendar 1e9 s UTC
//   AdvanceFakeClock(2.5);           // both move on by 2.5 s
//   ...
//   RemoveFakeClock();               // back to the system clock
//
// Under the fake clock nothing sleeps for real. A sleep until a deadline
// returns as soon as the fake time has reached the deadline:
//   - auto-advance on (the default): the sleeping call itself moves the
//     fake time forward to the deadline and returns at once, so a
//     single-threaded test runs through any wait instantly;
//   - auto-advance off (SetFakeClockAutoAdvance(false)): the sleeping
//     thread blocks until another thread advances the fake clock to the
//     deadline (or removes the fake clock); this lets a test step a worker
//     thread through its waits.
// The calendar moves together with the elapsed time under the fake clock.
//
// THREADS
// -------
// Threads stop cooperatively. A thread procedure that runs for a while
// polls ThreadStopRequested() and returns when it is set. ThreadKill sets
// the stop request and joins with a time limit; a thread is never cancelled
// asynchronously (it could be holding a mutex or be inside the allocator).
// A thread that does not stop in time is detached and reported (ThreadKill
// returns FALSE and writes a Notebook line); it goes on until its procedure
// returns.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// ---- Host byte order -------------------------------------------------------

// 1 little-endian, 2 big-endian, 0 unknown.
int32_t OSHostByteOrder();
bool IsLittleEndian();

// ---- Beep --------------------------------------------------------------------

// The machine has no sound output of its own: Sys_Beep counts the beep and
// calls SysBeepProc when one is installed (the window layer installs its
// audible or visible beep there).
using BeepProc = void (*)(int16_t duration);
extern BeepProc SysBeepProc;
void Sys_Beep(int16_t duration);
// Number of Sys_Beep calls since the program started.
uint32_t SysBeepCount();

// ---- Free disk space ---------------------------------------------------------

// Free bytes (including those reserved for the super-user) of the volume
// that holds the path; 0.0 for a path of more than 1024 characters or a file
// system that cannot be queried.
double FreeDiskBytes(StrIn path);

// ---- The clock ---------------------------------------------------------------

struct ClockSource {
  double (*elapsed)();                   // monotonic seconds
  double (*calendarUtc)();               // seconds since 1970-01-01 00:00 UTC
  void (*sleepUntil)(double deadline);   // returns once elapsed() >= deadline
};

// The system clock (CLOCK_MONOTONIC, CLOCK_REALTIME, absolute sleeps).
ClockSource SystemClockSource();
// Replaces the clock source; all three procedures must be set.
void SetClockSource(const ClockSource& source);
ClockSource CurrentClockSource();

// The fake clock for tests (see the header comment).
void InstallFakeClock(double elapsedSeconds, double calendarUtcSeconds);
void AdvanceFakeClock(double seconds);
void SetFakeClockAutoAdvance(bool on);
void RemoveFakeClock();
bool FakeClockInstalled();

// Seconds of the monotonic clock.
double ElapsedSeconds();
// ElapsedSeconds × 60.1667, truncated, low 32 bits.
uint32_t Tick_Count();
// Returns once ElapsedSeconds() has reached the deadline.
void SleepUntilElapsed(double deadline);
// Sleeps until the clock has advanced by the seconds; <= 0 returns at once.
void Mach_Sleep(double seconds);
void SleepSeconds(double seconds);
// Waits precisely: sleeps all but the last millisecond, then polls the clock.
void WaitSeconds(double seconds);

// ---- Calendar ----------------------------------------------------------------
// Calendar seconds are local wall-clock seconds since 1 January 1904, 00:00:
// UTC seconds plus the local time correction. SecondsToDateTime and
// DateTimeToSeconds only break such a value into its fields and back; the
// time zone is applied once, when DateTimeSecs reads the clock, and never a
// second time.

// The time-zone information of the system: minutes west of Greenwich and the
// daylight-saving field.
struct TimeZoneInfo {
  int32_t minutesWest;
  int32_t dstTime;
};

struct DateTimeRecord {
  int32_t year;     // such as 2019
  int32_t month;    // 1 to 12
  int32_t day;      // 1 to 31
  int32_t hour;
  int32_t minute;
  int32_t second;
  double fraction;  // of a second
};

constexpr double kSeconds1904To1970 = 2082844800.0;

// -60 × minutesWest, plus 3600 when dstTime is not 0.
double UTC_to_LocalTime(const TimeZoneInfo& zone);
// The time-zone information of the local zone at the clock's present.
TimeZoneInfo CurrentTimeZone();
// The local time correction at the clock's present, in whole seconds.
double LocalTimeCorrection();
// The present in calendar seconds.
double DateTimeSecs();
// Breaks calendar seconds into date and time (fraction 0.0).
void SecondsToDateTime(double seconds, DateTimeRecord& r);
// Calendar seconds of a date and time; fields out of range are carried
// (month 13 is January of the next year, day 0 the last day of the month
// before, and so on).
double DateTimeToSeconds(const DateTimeRecord& r);
// Calendar seconds of 0:00 of the present day.
double SecondsSinceMidnight();

// ---- Launching ---------------------------------------------------------------

// Starts the program at the path as a process of its own (no arguments; the
// argument text and the in-front flag have no effect on this system). A path
// "<name>.app" names the executable "<name>.app/<name>" when that is a
// folder, "<name>.app" itself when that is a file, else the executable
// "<name>" in the same folder. TRUE when the
// system accepted the launch; FALSE when the path names no executable file.
bool ApplicationStart(StrIn path, StrIn arguments, bool inFront);

// ---- Threads and mutexes -----------------------------------------------------

struct ThreadRecord;
using ThreadHandle = ThreadRecord*;
using ThreadProc = void (*)();

// How long ThreadKill waits for a thread to honour its stop request. The
// thread runs in real time whatever clock the program reads, so this limit
// is real time too.
constexpr double kThreadKillGraceSeconds = 1.0;

// Starts a thread that calls the procedure once; NIL when it cannot be
// created. The second argument is not used.
ThreadHandle ThreadStart(ThreadProc proc, int32_t unused);
// The same for a procedure that takes an argument.
ThreadHandle ThreadStartWith(void (*proc)(void* argument), void* argument);
// Waits until the thread has ended; nothing for NIL.
void ThreadEnd(ThreadHandle thread);
// Asks the thread to stop (its sleeps return at once) without waiting; a
// ThreadEnd after it joins the thread however long its procedure takes.
void ThreadRequestStop(ThreadHandle thread);
// Asks the thread to stop and waits (kThreadKillGraceSeconds) for it to
// end. TRUE when it ended (and NIL); FALSE when it was left running.
bool ThreadKill(ThreadHandle thread);
// Inside a thread started by ThreadStart: TRUE once ThreadKill asked it to
// stop. FALSE on any other thread.
bool ThreadStopRequested();

struct MutexRecord;
using MutexHandle = MutexRecord*;

// A new unlocked mutex (not recursive: a thread must not lock it twice);
// NIL when memory is short.
MutexHandle Mutex_Create();
void Mutex_Destroy(MutexHandle mutex);
void Mutex_Lock(MutexHandle mutex);
// Releases the mutex; the system's result, 0 for success (and for NIL).
int32_t Mutex_Release(MutexHandle mutex);

// ---- Reals and text (always the C locale) -------------------------------------

// Result codes of StrToReal.
constexpr uint8_t kStrToRealOK = 0;
constexpr uint8_t kStrToRealRange = 1;
constexpr uint8_t kStrToRealFormat = 2;
constexpr uint8_t kStrToRealEmpty = 3;

// Parses the longest prefix that forms a real. Code 3 (x unchanged) for an
// empty text; 2 when characters follow the number; 1 on overflow or
// underflow; else 0.
void StrToReal(StrIn text, double& x, uint8_t& code);
// "%.*E" with digits - 1 decimals; "%.*f" with the decimals. At most
// min(capacity, 40) characters are copied (no NUL when the text fills the
// array). A result longer than 39 characters is written as asterisks.
void RealToFloat(double x, int32_t digits, StrOut text);
void RealToFixed(double x, int32_t decimals, StrOut text);

// ---- CRC-16 (reflected, polynomial 8005, the table step) -----------------------

int32_t CRC16_Compute(int32_t crc, uint8_t byte);
