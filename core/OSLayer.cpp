#include "core/OSLayer.h"

#include <fcntl.h>
#include <locale.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "core/Hooks.h"
#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PFileNames.h"

extern char** environ;

struct ThreadRecord {
  pthread_t tid{};
  ThreadProc proc = nullptr;
  void (*procWith)(void*) = nullptr;
  void* argument = nullptr;
  std::mutex lock;
  std::condition_variable changed;  // stop requested or thread done
  std::atomic<bool> stop{false};  // written under lock, read anywhere
  bool done = false;
  std::atomic<int> refs{2};  // the handle and the running thread
};

struct MutexRecord {
  pthread_mutex_t m;
};

namespace {

// ---- Threads (needed by the sleeping procedures) ----------------------------

thread_local ThreadRecord* currentThread = nullptr;

void ReleaseRecord(ThreadRecord* rec) {
  if (rec->refs.fetch_sub(1) == 1) delete rec;
}

// ---- System clock -------------------------------------------------------------

double SystemElapsed() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double SystemCalendarUtc() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void SystemSleepUntil(double deadline) {
  if (!(deadline > SystemElapsed())) return;
  double whole = std::floor(deadline);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(whole);
  ts.tv_nsec = static_cast<long>((deadline - whole) * 1e9);
  if (ts.tv_nsec > 999999999) ts.tv_nsec = 999999999;
  ThreadRecord* rec = currentThread;
  if (rec != nullptr) {
    // A worker thread sleeps on its own record so that a stop request
    // wakes it. steady_clock is CLOCK_MONOTONIC, the clock read above.
    auto until = std::chrono::steady_clock::time_point(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
    std::unique_lock<std::mutex> l(rec->lock);
    rec->changed.wait_until(l, until, [rec] { return rec->stop.load(); });
    return;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// ---- The current clock source ---------------------------------------------------

std::atomic<double (*)()> elapsedProc{SystemElapsed};
std::atomic<double (*)()> calendarProc{SystemCalendarUtc};
std::atomic<void (*)(double)> sleepProc{SystemSleepUntil};

// ---- Fake clock -------------------------------------------------------------------

std::mutex fakeLock;
std::condition_variable fakeChanged;
bool fakeInstalled = false;
bool fakeAutoAdvance = true;
double fakeElapsed = 0.0;
double fakeCalendarOffset = 0.0;  // calendar UTC - elapsed
// The thread that installed the fake clock drives it: with auto-advance
// its sleeps move the clock on. Any other thread's sleep waits until the
// clock has got there, so that a background thread sleeping in a loop (a
// device's poller) cannot run the clock away from the program it serves.
std::thread::id fakeDriver;

double FakeElapsed() {
  std::lock_guard<std::mutex> l(fakeLock);
  return fakeElapsed;
}

double FakeCalendarUtc() {
  std::lock_guard<std::mutex> l(fakeLock);
  return fakeElapsed + fakeCalendarOffset;
}

void FakeSleepUntil(double deadline) {
  std::unique_lock<std::mutex> l(fakeLock);
  while (fakeInstalled && fakeElapsed < deadline && !ThreadStopRequested()) {
    if (fakeAutoAdvance && std::this_thread::get_id() == fakeDriver) {
      fakeElapsed = deadline;
      fakeChanged.notify_all();
      return;
    }
    fakeChanged.wait(l);
  }
}

void WakeFakeSleepers() {
  std::lock_guard<std::mutex> l(fakeLock);
  fakeChanged.notify_all();
}

// ---- Locale-independent number text ---------------------------------------------

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Formats into the 40-character temporary and copies it into the result.
void FormatReal(const char* format, int32_t precision, double x, StrOut text) {
  char tmp[40];
  std::memset(tmp, 0, sizeof tmp);
  if (precision < 0) precision = 0;
  int n = -1;
  locale_t c = CLocale();
  if (std::isfinite(x)) {
    // The digits printf gives, without its locale switches: both round the
    // exact binary value to the precision.
    const bool scientific = format[3] == 'E';
    auto r = std::to_chars(tmp, tmp + 39, x,
                           scientific ? std::chars_format::scientific : std::chars_format::fixed,
                           static_cast<int>(precision));
    if (r.ec == std::errc{}) {
      n = static_cast<int>(r.ptr - tmp);
      if (scientific)
        for (char* p = r.ptr - 1; p > tmp; --p)
          if (*p == 'e') {
            *p = 'E';
            break;
          }
    } else {
      n = 40;  // longer than the temporary
    }
  } else if (c != static_cast<locale_t>(nullptr)) {
    locale_t old = uselocale(c);
    n = std::snprintf(tmp, sizeof tmp, format, static_cast<int>(precision), x);
    uselocale(old);
  }
  if (n < 0 || n > 39) {
    // Does not fit the temporary: a cut number would read as another value.
    std::memset(tmp, '*', 39);
    tmp[39] = 0;
  }
  if (text.s == nullptr || text.high < 0) return;
  int32_t count = text.high + 1 < 40 ? text.high + 1 : 40;
  std::memcpy(text.s, tmp, static_cast<std::size_t>(count));
}

// ---- Calendar arithmetic (proleptic Gregorian) -------------------------------------

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// ---- CRC table ------------------------------------------------------------------------

struct CrcTable {
  uint16_t entry[256];
  CrcTable() {  // CRC16_Initialize_Table
    for (int i = 0; i < 256; ++i) {
      unsigned acc = 0;
      unsigned v = static_cast<unsigned>(i);
      for (int k = 0; k < 8; ++k) {
        if (((acc ^ v) & 1u) != 0)
          acc = (acc >> 1) ^ 0xA001u;
        else
          acc >>= 1;
        v >>= 1;
      }
      entry[i] = static_cast<uint16_t>(acc);
    }
  }
};

// ---- Beep -------------------------------------------------------------------------------

std::atomic<uint32_t> beepCount{0};

// ---- Thread body --------------------------------------------------------------------------

void* ThreadBody(void* arg) {
  ThreadRecord* rec = static_cast<ThreadRecord*>(arg);
  currentThread = rec;
  try {
    if (rec->procWith != nullptr)
      rec->procWith(rec->argument);
    else
      rec->proc();
  } catch (...) {
    // A thread procedure must not throw; the thread ends all the same.
  }
  {
    std::lock_guard<std::mutex> l(rec->lock);
    rec->done = true;
  }
  rec->changed.notify_all();
  currentThread = nullptr;
  ReleaseRecord(rec);
  return nullptr;
}

void* ReapChild(void* arg) {
  pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

// A NUL-terminated copy of a bounded text.
std::string ToStdString(StrIn text) {
  if (text.s == nullptr || text.high < 0) return std::string();
  return std::string(text.s, strnlen(text.s, static_cast<std::size_t>(text.high) + 1));
}

}  // namespace

// ==== Host byte order =========================================================

int32_t OSHostByteOrder() {
  const uint32_t probe = 0x01020304u;
  unsigned char b[4];
  std::memcpy(b, &probe, 4);
  if (b[0] == 0x04 && b[3] == 0x01) return 1;
  if (b[0] == 0x01 && b[3] == 0x04) return 2;
  return 0;
}

bool IsLittleEndian() { return OSHostByteOrder() == 1; }

// ==== Beep =====================================================================

namespace {
void PlatformBeep(int16_t) { Beep_PBackend(); }
}  // namespace

BeepProc SysBeepProc = PlatformBeep;

void Sys_Beep(int16_t duration) {
  beepCount.fetch_add(1);
  BeepProc p = SysBeepProc;
  if (p != nullptr) p(duration);
}

uint32_t SysBeepCount() { return beepCount.load(); }

// ==== Free disk space ============================================================

double FreeDiskBytes(StrIn path) {
  if (path.s == nullptr || path.high < 0) return 0.0;
  std::size_t len = strnlen(path.s, static_cast<std::size_t>(path.high) + 1);
  if (len > 1024) return 0.0;
  std::string os;
  if (!ToOS_PFileNames(std::string(path.s, len), os)) return 0.0;
  struct statvfs st {};
  if (statvfs(os.c_str(), &st) != 0) return 0.0;
  return static_cast<double>(st.f_frsize) * static_cast<double>(st.f_bfree);
}

// ==== The clock ====================================================================

ClockSource SystemClockSource() { return ClockSource{SystemElapsed, SystemCalendarUtc, SystemSleepUntil}; }

void SetClockSource(const ClockSource& source) {
  if (source.elapsed == nullptr || source.calendarUtc == nullptr || source.sleepUntil == nullptr) return;
  elapsedProc.store(source.elapsed);
  calendarProc.store(source.calendarUtc);
  sleepProc.store(source.sleepUntil);
}

ClockSource CurrentClockSource() { return ClockSource{elapsedProc.load(), calendarProc.load(), sleepProc.load()}; }

void InstallFakeClock(double elapsedSeconds, double calendarUtcSeconds) {
  {
    std::lock_guard<std::mutex> l(fakeLock);
    fakeInstalled = true;
    fakeAutoAdvance = true;
    fakeDriver = std::this_thread::get_id();
    fakeElapsed = elapsedSeconds;
    fakeCalendarOffset = calendarUtcSeconds - elapsedSeconds;
    fakeChanged.notify_all();
  }
  SetClockSource(ClockSource{FakeElapsed, FakeCalendarUtc, FakeSleepUntil});
}

void AdvanceFakeClock(double seconds) {
  std::lock_guard<std::mutex> l(fakeLock);
  if (!fakeInstalled || !(seconds > 0.0)) return;
  fakeElapsed += seconds;
  fakeChanged.notify_all();
}

void SetFakeClockAutoAdvance(bool on) {
  std::lock_guard<std::mutex> l(fakeLock);
  fakeAutoAdvance = on;
  fakeChanged.notify_all();
}

void RemoveFakeClock() {
  {
    std::lock_guard<std::mutex> l(fakeLock);
    if (!fakeInstalled) return;
    fakeInstalled = false;
    fakeChanged.notify_all();
  }
  SetClockSource(SystemClockSource());
}

bool FakeClockInstalled() {
  std::lock_guard<std::mutex> l(fakeLock);
  return fakeInstalled;
}

double ElapsedSeconds() { return elapsedProc.load()(); }

uint32_t Tick_Count() {
  double t = ElapsedSeconds() * 60.1667;
  if (!(t > 0.0)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(t));
}

void SleepUntilElapsed(double deadline) { sleepProc.load()(deadline); }

void Mach_Sleep(double seconds) {
  if (!(seconds > 0.0)) return;
  SleepUntilElapsed(ElapsedSeconds() + seconds);
}

void SleepSeconds(double seconds) { Mach_Sleep(seconds); }

void WaitSeconds(double seconds) {
  // Asleep until the last millisecond, which is run out on the clock: the
  // wait ends at its deadline without holding a core for all of it.
  constexpr double kSpin = 0.001;
  double target = ElapsedSeconds() + seconds;
  if (seconds > kSpin) SleepUntilElapsed(target - kSpin);
  bool system = elapsedProc.load() == SystemElapsed;
  while (ElapsedSeconds() < target && !ThreadStopRequested()) {
    // Another clock only moves when it is told to: let it reach the target.
    if (!system) SleepUntilElapsed(target);
  }
}

// ==== Calendar ====================================================================

double UTC_to_LocalTime(const TimeZoneInfo& zone) {
  return -60.0 * static_cast<double>(zone.minutesWest) + (zone.dstTime != 0 ? 3600.0 : 0.0);
}

TimeZoneInfo CurrentTimeZone() {
  tzset();
  time_t now = static_cast<time_t>(std::floor(calendarProc.load()()));
  tm local{};
  TimeZoneInfo zone{0, 0};
  if (localtime_r(&now, &local) == nullptr) return zone;
  long offset = local.tm_gmtoff;
  if (local.tm_isdst > 0) {
    zone.dstTime = 1;
    offset -= 3600;
  }
  zone.minutesWest = static_cast<int32_t>(-offset / 60);
  return zone;
}

double LocalTimeCorrection() { return UTC_to_LocalTime(CurrentTimeZone()); }

double DateTimeSecs() {
  double utc = calendarProc.load()();
  double correction = std::trunc(LocalTimeCorrection());
  return correction + kSeconds1904To1970 + utc;
}

void SecondsToDateTime(double seconds, DateTimeRecord& r) {
  double t = seconds - kSeconds1904To1970;
  if (!std::isfinite(t)) t = 0.0;
  // Beyond a million years either way the fields mean nothing anyway.
  if (t > 3.0e13) t = 3.0e13;
  if (t < -3.0e13) t = -3.0e13;
  int64_t s = static_cast<int64_t>(std::floor(t));
  int64_t days = FloorDiv(s, 86400);
  int64_t rest = s - days * 86400;
  int64_t y = 0, m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  r.year = static_cast<int32_t>(y);
  r.month = static_cast<int32_t>(m);
  r.day = static_cast<int32_t>(d);
  r.hour = static_cast<int32_t>(rest / 3600);
  r.minute = static_cast<int32_t>((rest % 3600) / 60);
  r.second = static_cast<int32_t>(rest % 60);
  r.fraction = 0.0;
}

double DateTimeToSeconds(const DateTimeRecord& r) {
  int64_t m0 = static_cast<int64_t>(r.month) - 1;
  int64_t y = static_cast<int64_t>(r.year) + FloorDiv(m0, 12);
  int64_t m = m0 - FloorDiv(m0, 12) * 12 + 1;
  int64_t days = DaysFromCivil(y, m, 1) + (static_cast<int64_t>(r.day) - 1);
  int64_t s = days * 86400 + static_cast<int64_t>(r.hour) * 3600 + static_cast<int64_t>(r.minute) * 60 +
              static_cast<int64_t>(r.second);
  return static_cast<double>(s) + r.fraction + kSeconds1904To1970;
}

double SecondsSinceMidnight() {
  DateTimeRecord r{};
  SecondsToDateTime(DateTimeSecs(), r);
  r.hour = 0;
  r.minute = 0;
  r.second = 0;
  r.fraction = 0.0;
  return DateTimeToSeconds(r);
}

// ==== Launching ======================================================================

// An application named "<name>.app" is the executable "<name>.app/<name>"
// when that is a folder, else the executable "<name>" beside it.
static std::string ApplicationPath(std::string p) {
  const std::string suffix = ".app";
  while (!p.empty() && p.back() == '/') p.pop_back();
  if (p.size() <= suffix.size() || p.compare(p.size() - suffix.size(), suffix.size(), suffix) != 0) return p;
  struct stat st;
  if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    const size_t slash = p.find_last_of('/');
    const std::string name = p.substr(slash == std::string::npos ? 0 : slash + 1);
    return p + "/" + name.substr(0, name.size() - suffix.size());
  }
  if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
  return p.substr(0, p.size() - suffix.size());
}

bool ApplicationStart(StrIn path, StrIn /*arguments*/, bool /*inFront*/) {
  std::string p;
  if (!ToOS_PFileNames(ToStdString(path), p) || p.empty()) return false;
  p = ApplicationPath(p);
  // Only an executable regular file is started.
  struct stat st;
  if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(p.c_str(), X_OK) != 0) return false;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return false;
#ifdef POSIX_SPAWN_SETSID
  // The launched program lives on its own, outside our process group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
#endif
  char* argv[] = {p.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, p.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  // Collect the child's exit status when it ends, so it leaves no zombie.
  pthread_t reaper;
  pthread_attr_t ta;
  if (pthread_attr_init(&ta) == 0) {
    pthread_attr_setdetachstate(&ta, PTHREAD_CREATE_DETACHED);
    pthread_create(&reaper, &ta, ReapChild, reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
    pthread_attr_destroy(&ta);
  }
  return true;
}

// ==== Threads ==========================================================================

ThreadHandle ThreadStart(ThreadProc proc, int32_t /*unused*/) {
  if (proc == nullptr) return nullptr;
  ThreadRecord* rec = new (std::nothrow) ThreadRecord;
  if (rec == nullptr) return nullptr;
  rec->proc = proc;
  if (pthread_create(&rec->tid, nullptr, ThreadBody, rec) != 0) {
    delete rec;
    return nullptr;
  }
  return rec;
}

ThreadHandle ThreadStartWith(void (*proc)(void*), void* argument) {
  if (proc == nullptr) return nullptr;
  ThreadRecord* rec = new (std::nothrow) ThreadRecord;
  if (rec == nullptr) return nullptr;
  rec->procWith = proc;
  rec->argument = argument;
  if (pthread_create(&rec->tid, nullptr, ThreadBody, rec) != 0) {
    delete rec;
    return nullptr;
  }
  return rec;
}

void ThreadRequestStop(ThreadHandle thread) {
  if (thread == nullptr) return;
  {
    std::lock_guard<std::mutex> l(thread->lock);
    thread->stop = true;
  }
  thread->changed.notify_all();
  WakeFakeSleepers();
}

void ThreadEnd(ThreadHandle thread) {
  if (thread == nullptr) return;
  pthread_join(thread->tid, nullptr);
  ReleaseRecord(thread);
}

bool ThreadKill(ThreadHandle thread) {
  if (thread == nullptr) return true;
  bool ended = false;
  {
    std::lock_guard<std::mutex> l(thread->lock);
    thread->stop = true;
  }
  thread->changed.notify_all();
  WakeFakeSleepers();
  {
    std::unique_lock<std::mutex> l(thread->lock);
    auto grace = std::chrono::duration<double>(kThreadKillGraceSeconds);
    ended = thread->changed.wait_for(l, grace, [thread] { return thread->done; });
  }
  if (ended) {
    pthread_join(thread->tid, nullptr);
    ReleaseRecord(thread);
    return true;
  }
  // Cancelling it now could leave a mutex locked or the heap half-updated;
  // let it run to its end instead.
  pthread_detach(thread->tid);
  ReleaseRecord(thread);
  WriteLine_Hooks("A thread did not stop in time; it was left running.");
  return false;
}

bool ThreadStopRequested() {
  ThreadRecord* rec = currentThread;
  return rec != nullptr && rec->stop.load();
}

MutexHandle Mutex_Create() {
  MutexRecord* m = new (std::nothrow) MutexRecord;
  if (m == nullptr) return nullptr;
  if (pthread_mutex_init(&m->m, nullptr) != 0) {
    delete m;
    return nullptr;
  }
  return m;
}

void Mutex_Destroy(MutexHandle mutex) {
  if (mutex == nullptr) return;
  pthread_mutex_destroy(&mutex->m);
  delete mutex;
}

void Mutex_Lock(MutexHandle mutex) {
  if (mutex == nullptr) return;
  pthread_mutex_lock(&mutex->m);
}

int32_t Mutex_Release(MutexHandle mutex) {
  if (mutex == nullptr) return 0;
  return pthread_mutex_unlock(&mutex->m);
}

// ==== Reals and text ======================================================================

namespace {
// No digit other than 0 before the exponent: the text is an exact zero.
bool ZeroMantissa(const char* first, const char* last) {
  for (; first != last && *first != 'e' && *first != 'E'; ++first)
    if (*first >= '1' && *first <= '9') return false;
  return true;
}
}  // namespace

void StrToReal(StrIn text, double& x, uint8_t& code) {
  if (text.s == nullptr || text.high < 0 || text.s[0] == 0) {
    code = kStrToRealEmpty;
    return;
  }
  std::size_t len = strnlen(text.s, static_cast<std::size_t>(text.high) + 1);
  // The common case without a copy or a locale: a plain decimal number that
  // makes up the whole text and gives a normal real (or an exact zero). Any
  // other text, and results at the edges of the range, go to strtod.
  {
    const char* first = text.s;
    const char* last = text.s + len;
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    const char lead = first != last ? *first : '\0';
    const char second = last - first > 1 ? first[1] : '\0';
    if ((lead >= '0' && lead <= '9') || lead == '.' ||
        (lead == '-' && ((second >= '0' && second <= '9') || second == '.'))) {
      double v = 0.0;
      auto r = std::from_chars(first, last, v, std::chars_format::general);
      if (r.ec == std::errc{} && r.ptr == last && std::isfinite(v) &&
          (std::fabs(v) >= 2.2250738585072014e-308 || (v == 0.0 && ZeroMantissa(first, last)))) {
        x = v;
        code = kStrToRealOK;
        return;
      }
    }
  }
  std::string copy;
  const char* s = text.s;
  if (len > static_cast<std::size_t>(text.high)) {  // fills the array: no NUL
    copy.assign(text.s, len);
    s = copy.c_str();
  }
  char* end = nullptr;
  errno = 0;
  double v = strtod_l(s, &end, CLocale());
  bool range = errno == ERANGE;
  x = v;
  if (end != nullptr && *end != 0)
    code = kStrToRealFormat;
  else if (range)
    code = kStrToRealRange;
  else
    code = kStrToRealOK;
}

void RealToFloat(double x, int32_t digits, StrOut text) { FormatReal("%.*E", digits - 1, x, text); }

void RealToFixed(double x, int32_t decimals, StrOut text) { FormatReal("%.*f", decimals, x, text); }

// ==== CRC-16 ===============================================================================

int32_t CRC16_Compute(int32_t crc, uint8_t byte) {
  static const CrcTable table;
  unsigned c = static_cast<unsigned>(crc) & 0xFFFFu;
  return static_cast<int32_t>(((c >> 8) & 0xFFu) ^ table.entry[(c ^ byte) & 0xFFu]);
}

// The window layer below the core keeps its own clock variables; hand it
// this module's clock so that a fake clock drives event waits there too.
namespace {
const bool platformClockInstalled = [] {
  Now_PClock = ElapsedSeconds;
  Sleep_PClock = Mach_Sleep;
  return true;
}();
}  // namespace
