// The program's time value and its texts. RealTimeSeconds counts seconds
// since 1 January 1990, 00:00 local time: UTC seconds plus the local time
// correction, so that the value modulo 86400 is the local time of day. The
// clock runs on the monotonic clock of core/OSLayer.h (so it follows a fake
// clock that a test installs) and moves against the calendar only through
// Resync_RealTime.
#pragma once
#include <cstdint>

#include "core/OSLayer.h"
#include "core/Strings.h"

using RealTimeSeconds = double;

extern RealTimeSeconds StartupTime_RealTime;  // the time at module set-up
extern double TicsPerSecs_RealTime;           // 1000000.0

// Now: boot time + ElapsedSeconds.
RealTimeSeconds GetTime_RealTime();
// Calendar now minus GetTime_RealTime: the clock's drift. After a test
// installs a fake clock, Resync_RealTime(GetTimeDiff_RealTime()) puts the
// program's clock onto it.
double GetTimeDiff_RealTime();
// Moves the clock by the seconds.
void Resync_RealTime(double seconds);
// The time value of 0:00 local time of the present day.
RealTimeSeconds Midnight_RealTime();
// Time of day (seconds since local midnight) of a time value.
double SecSinceMidnight_RealTime(RealTimeSeconds x);
// Waits precisely (WaitSeconds).
void Wait_RealTime(double seconds);

// hh:mm:ss or hh:mm:ss.fff; "n.a." for a value that is not finite; the
// text needs a high bound above 11, else it is filled with asterisks.
void ToTime_RealTime(RealTimeSeconds x, StrOut text, bool milliseconds);
// yyyy/mm/dd, optionally followed by a blank and the time; needs a high
// bound of 11 (date), 20 (with time) or 24 (with milliseconds).
void ToDate_RealTime(RealTimeSeconds x, StrOut text, bool withTime, bool milliseconds);
// dd-Mon-yyyy, optionally followed by a blank and the time.
void ToAltDate_RealTime(RealTimeSeconds x, StrOut text, bool withTime, bool milliseconds);
// Reads either date form, with an optional time; 0 for texts too short to
// hold a date. Unreadable fields read as 0.
RealTimeSeconds FromDate_RealTime(StrIn text);
// Reads hh:mm:ss[.fff] as a time of the present day.
RealTimeSeconds FromTime_RealTime(StrIn text);

void InitModule_RealTime();
