#include "core/RealTime.h"

#include <atomic>
#include <cmath>

#include "core/EncodeNext.h"

RealTimeSeconds StartupTime_RealTime = 0.0;
double TicsPerSecs_RealTime = 1000000.0;

namespace {
bool initialized = false;
std::atomic<double> bootTime{0.0};

// Calendar seconds (since 1904) and time values (since 1990) differ by
// 2713996800 s, applied as a wrap and an offset.
constexpr double kWrapLimit = 2147483648.000001;
constexpr double kWrap = 4294967296.000001;
constexpr double kOffset = 1580970496.0;

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

double Wrap(double calendar) { return calendar >= kWrapLimit ? calendar - kWrap : calendar; }

double CalendarToTime(double calendar) { return Wrap(calendar) + kOffset; }

void Put(StrOut text, int32_t pos, char c) {
  if (pos >= 0 && pos <= text.high) text.s[pos] = c;
}

// Writes the value with `digits` digits and leading zeros.
void PutDigits(StrOut text, int32_t pos, int64_t value, int32_t digits) {
  if (value < 0) value = -value;
  for (int32_t k = digits - 1; k >= 0; --k) {
    Put(text, pos + k, static_cast<char>('0' + value % 10));
    value /= 10;
  }
}

void FillAsterisks(StrOut text) {
  for (int32_t i = 0; i < text.high; ++i) text.s[i] = '*';
  if (text.high >= 0) text.s[text.high] = 0;
}

// The time of day of x from the position: hh:mm:ss[.fff].
void AddTimeString_15(RealTimeSeconds x, StrOut text, int32_t start, bool milliseconds) {
  if (!std::isfinite(x)) {
    Assign_Strings(StrOut(text.s + start, text.high - start), "n.a.");
    return;
  }
  double s = SecSinceMidnight_RealTime(x);
  // Values converted from the calendar lie a microsecond below their whole
  // second (the wrap constant); such a value shows that second, not the one
  // before it.
  int64_t whole = static_cast<int64_t>(s + 1e-5);
  int64_t ms = static_cast<int64_t>((0.0005 + s - static_cast<double>(whole)) * 1000.0);
  if (ms < 0) ms = 0;
  int64_t hour = whole / 3600;
  int64_t minute = (whole / 60) % 60;
  int64_t second = whole % 60;
  if (milliseconds && ms >= 1000) {
    ms -= 1000;
    if (++second >= 60) {
      second -= 60;
      if (++minute >= 60) {
        minute -= 60;
        ++hour;
      }
    }
  }
  hour %= 24;
  PutDigits(text, start, hour, 2);
  Put(text, start + 2, ':');
  PutDigits(text, start + 3, minute, 2);
  Put(text, start + 5, ':');
  PutDigits(text, start + 6, second, 2);
  if (milliseconds) {
    Put(text, start + 8, '.');
    PutDigits(text, start + 9, ms, 3);
    Put(text, start + 12, 0);
  } else {
    Put(text, start + 8, 0);
  }
}

// Shared checks of the date forms. FALSE when the text has been written
// already ("n.a." or asterisks); else date holds the local date of x.
bool CheckDateTime_16(RealTimeSeconds x, StrOut text, bool withTime, bool milliseconds, DateTimeRecord& date) {
  if (!std::isfinite(x)) {
    Assign_Strings(text, "n.a.");
    return false;
  }
  int32_t needed = withTime ? (milliseconds ? 24 : 20) : 11;
  if (text.high < needed) {
    FillAsterisks(text);
    return false;
  }
  double calendar = x;
  if (calendar < kWrapLimit) calendar += kWrap;
  // Round like the time text does, so that 23:59:59.9996 shown as
  // 00:00:00.000 carries its date along. Without milliseconds the time is
  // cut to whole seconds and so is the date.
  if (withTime && milliseconds) calendar += 0.0004999000000000001;
  SecondsToDateTime(calendar - kOffset, date);
  return true;
}

// Reads the digits at pos (none gives 0) and steps over one character.
int32_t ExtractNumber_17(StrIn text, int32_t length, int32_t& pos) {
  int64_t value = 0;
  while (pos < length && text.s[pos] >= '0' && text.s[pos] <= '9') {
    if (value < 100000000) value = value * 10 + (text.s[pos] - '0');
    ++pos;
  }
  if (pos < length) ++pos;
  return static_cast<int32_t>(value);
}

// The fraction of a second when the seconds ended with a point.
double ExtractFraction(StrIn text, int32_t pos) {
  if (pos < 1 || text.s[pos - 1] != '.') return 0.0;
  int32_t p = pos - 1;
  double fraction = 0.0;
  if (!Real_EncodeNext(text, p, fraction)) return 0.0;
  return fraction;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int32_t MonthFromName(char a, char b, char c) {
  a = Upper(a);
  b = Upper(b);
  c = Upper(c);
  switch (a) {
    case 'A': return c == 'R' ? 4 : 8;
    case 'D': return 12;
    case 'F': return 2;
    case 'J': return b == 'A' ? 1 : (c == 'N' ? 6 : 7);
    case 'M': return c == 'R' ? 3 : 5;
    case 'N': return 11;
    case 'O': return 10;
    case 'S': return 9;
    default: return 0;
  }
}
}  // namespace

RealTimeSeconds GetTime_RealTime() { return bootTime.load() + ElapsedSeconds(); }

double GetTimeDiff_RealTime() { return CalendarToTime(DateTimeSecs()) - GetTime_RealTime(); }

void Resync_RealTime(double seconds) { bootTime.store(bootTime.load() + seconds); }

RealTimeSeconds Midnight_RealTime() {
  // Calendar seconds carry the local time correction already; adding it
  // again would put midnight hours off near the change of the day.
  return CalendarToTime(SecondsSinceMidnight());
}

double SecSinceMidnight_RealTime(RealTimeSeconds x) {
  if (!std::isfinite(x)) return x;
  // Exact remainder: a day a hair longer than 86400 s would put every whole
  // second a fraction below itself, and values before 1990 would go negative.
  double r = std::fmod(x, 86400.0);
  if (r < 0.0) r += 86400.0;
  return r;
}

void Wait_RealTime(double seconds) { WaitSeconds(seconds); }

void ToTime_RealTime(RealTimeSeconds x, StrOut text, bool milliseconds) {
  if (text.high > 11)
    AddTimeString_15(x, text, 0, milliseconds);
  else
    FillAsterisks(text);
}

void ToDate_RealTime(RealTimeSeconds x, StrOut text, bool withTime, bool milliseconds) {
  DateTimeRecord d{};
  if (!CheckDateTime_16(x, text, withTime, milliseconds, d)) return;
  PutDigits(text, 0, d.year, 4);
  Put(text, 4, '/');
  PutDigits(text, 5, d.month, 2);
  Put(text, 7, '/');
  PutDigits(text, 8, d.day, 2);
  if (withTime) {
    Put(text, 10, ' ');
    AddTimeString_15(x, text, 11, milliseconds);
  } else {
    Put(text, 10, 0);
  }
}

void ToAltDate_RealTime(RealTimeSeconds x, StrOut text, bool withTime, bool milliseconds) {
  DateTimeRecord d{};
  if (!CheckDateTime_16(x, text, withTime, milliseconds, d)) return;
  PutDigits(text, 0, d.day, 2);
  Put(text, 2, '-');
  const char* name = (d.month >= 1 && d.month <= 12) ? kMonths[d.month - 1] : "xxx";
  for (int32_t k = 0; k < 3; ++k) Put(text, 3 + k, name[k]);
  Put(text, 6, '-');
  PutDigits(text, 7, d.year, 4);
  if (withTime) {
    Put(text, 11, ' ');
    AddTimeString_15(x, text, 12, milliseconds);
  } else {
    Put(text, 11, 0);
  }
}

RealTimeSeconds FromDate_RealTime(StrIn text) {
  int32_t length = Length_Strings(text);
  if (length <= 3) return 0.0;
  DateTimeRecord r{};
  int32_t pos = 0;
  if (text.s[2] == '-') {
    if (length < 11) return 0.0;
    r.day = ExtractNumber_17(text, length, pos);
    r.month = MonthFromName(text.s[pos], text.s[pos + 1], text.s[pos + 2]);
    pos += 4;
    r.year = ExtractNumber_17(text, length, pos);
  } else {
    r.year = ExtractNumber_17(text, length, pos);
    r.month = ExtractNumber_17(text, length, pos);
    r.day = ExtractNumber_17(text, length, pos);
  }
  r.hour = ExtractNumber_17(text, length, pos);
  r.minute = ExtractNumber_17(text, length, pos);
  r.second = ExtractNumber_17(text, length, pos);
  r.fraction = ExtractFraction(text, pos);
  // The fields are local time and so are calendar seconds: no zone
  // correction is added here.
  return CalendarToTime(DateTimeToSeconds(r));
}

RealTimeSeconds FromTime_RealTime(StrIn text) {
  int32_t length = Length_Strings(text);
  int32_t pos = 0;
  int32_t hour = ExtractNumber_17(text, length, pos);
  int32_t minute = ExtractNumber_17(text, length, pos);
  int32_t second = ExtractNumber_17(text, length, pos);
  double fraction = ExtractFraction(text, pos);
  return static_cast<double>(hour) * 3600.0 + static_cast<double>(minute) * 60.0 + static_cast<double>(second) +
         fraction + Midnight_RealTime();
}

void InitModule_RealTime() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_EncodeNext();
  TicsPerSecs_RealTime = 1000000.0;
  double now = CalendarToTime(DateTimeSecs());
  bootTime.store(now - ElapsedSeconds());
  StartupTime_RealTime = GetTime_RealTime();
}
