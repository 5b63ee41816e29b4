/*
 * Runs a worker thread that, during a run, moves whole groups of samples from the board's AD FIFO
 * into a named AD ring and, for each sample taken, sends one pending stimulus sample from the
 * caller's DA ring to the board's DA FIFO. Start_ADTimerTask sizes both rings, sets the counters
 * in the shared ADTask record and starts the thread. The main thread then calls
 * GetAvailableData_ADTimerTask, ReadData_ADTimerTask and, in continuous runs,
 * AppendData_ADTimerTask. Transfers and ring reads run inside a Locked scope on the record's
 * mutex, while State, read without the lock, tells the thread when to pass and when to end.
 */
#include "daq/ADTimerTask.h"

#include <climits>
#include <cstring>

#include "core/Buffer.h"
#include "core/Decode.h"
#include "core/Strings.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/TanqDebug.h"

// The one record shared by the worker thread and the main thread.
ADTaskRecord ADTask;

namespace {

// The AD ring is allocated with at least this many samples. The length used by a run still comes
// from the caller's cache size, so the spare capacity lets later, larger runs reuse the block.
constexpr int32_t kMinRingSamples = 1048576;
// Cap on the polling period in seconds, so the thread visits the board at least twenty times a
// second.
constexpr double kLongestPeriod = 0.05;

// TRUE from the thread's start until its body has returned; a thread that
// did not stop within the join limit keeps it set, and no new thread
// starts while it runs.
std::atomic<bool> threadAlive{false};

// Scoped holder of ADTask.Mutex. LockCount rises after the lock is taken and falls before it is
// released, so it is nonzero only while someone holds it. Copying is deleted so one lock can never
// be released twice.
struct Locked {
  Locked() {
    Mutex_Lock(ADTask.Mutex);
    ++ADTask.LockCount;
  }
  ~Locked() {
    --ADTask.LockCount;
    Mutex_Release(ADTask.Mutex);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// These helpers build a debug line in a 256-byte array, never writing past 255 characters.
void Title(const char* title, char* line) { DebugTitleAndTime_TanqDebug(StrIn::C(title), StrOut(line, 255)); }

void Number(int32_t n, char* line) { Integer_Decode(n, StrOut(line, 255), 7); }

void Text(const char* text, char* line) { Concat_Strings(StrOut(line, 255), StrIn::C(text)); }

// Zeroing the pointer and capacity makes the next CreateAdcFifo allocate afresh.
void DeleteAdcFifo() {
  BufferHandle buffer = Lookup_Buffer("TimerTaskAdcFifo");
  if (buffer != nullptr) Delete_Buffer(buffer);
  ADTask.AdBuffer = nullptr;
  ADTask.AdCapacity = 0;
}

// Keeps an existing ring that is large enough and reallocates otherwise. Bytes are rounded up to a
// multiple of 1024: 1,048,577 samples need 2,097,154 bytes, which becomes 2,098,176, a capacity of
// 1,049,088 samples. Returns false, with AdBuffer left null, when the size exceeds INT32_MAX or
// allocation yields no block.
bool CreateAdcFifo(int32_t samples) {
  if (samples < kMinRingSamples) samples = kMinRingSamples;
  if (ADTask.AdBuffer != nullptr && ADTask.AdCapacity < samples) DeleteAdcFifo();
  if (ADTask.AdBuffer != nullptr) return true;
  int64_t bytes = (int64_t(samples) * 2 + 1023) / 1024 * 1024;
  if (bytes > INT32_MAX) return false;
  BufferHandle buffer = Lookup_Buffer("TimerTaskAdcFifo");
  if (buffer == nullptr) buffer = Create_Buffer("TimerTaskAdcFifo", OneBlock_Buffer);
  if (buffer == nullptr) return false;
  void* block = nullptr;
  AllocateBlock_Buffer(buffer, static_cast<int32_t>(bytes), block);
  if (block == nullptr) return false;
  ADTask.AdBuffer = static_cast<int16_t*>(block);
  ADTask.AdCapacity = static_cast<int32_t>(bytes / 2);
  return true;
}

// One transfer pass, under the lock.
void ReadAndWriteFIFO(bool fromThread) {
  // The caller must hold the lock. The pass reads only whole groups, limits them by the run total
  // and by free ring space, and writes as many DA samples as AD samples read, so the board's fill
  // level stays as the prefill set it.
  ADTaskRecord& t = ADTask;
  int32_t n = GetReadAvailable_Tanq();
  if (fromThread) {
    ++t.Passes;
    // MostWaiting is taken before rounding to groups, and only thread passes count.
    if (n > t.MostWaiting) t.MostWaiting = n;
  }
  // With 1000 samples waiting and a group of 6, 996 are read and 4 stay for the next pass.
  n = n > 0 && t.AdGroup > 0 ? n / t.AdGroup * t.AdGroup : 0;
  int32_t m = 0;
  bool last = false;
  if (Status_Tanq() == 3) {
    // The board layer has ended the acquisition (an error, or a second
    // overflow with the FIFO taken as full): what it would count now is
    // not data, or comes after a gap.
    t.State = 4;
    n = 0;
  }
  if (n > 0) {
    // In a bounded run with AdTotal 10000 and AdRead 9990, at most 10 samples are taken.
    if (!t.Continuous && n > t.AdTotal - t.AdRead) n = t.AdTotal - t.AdRead;
    int32_t free = t.AdRingLength - t.AdAvailable;
    if (n > free) {
      n = free;  // the surplus stays in the board FIFO
      // State 4 ends all further passes, because later data would follow the samples left behind.
      t.State = 4;
    }
    // m starts equal to n and is then capped by the stimulus still due and by DaPending.
    if (t.DaTotal > 0 && n > 0) {
      m = n;
      if (!t.Continuous && m > t.DaTotal - t.DaWritten) m = t.DaTotal - t.DaWritten;
      // Reaching DaPending sends the rest of the ring, and only the final write of that pass
      // carries last.
      if (m >= t.DaPending) {
        m = t.DaPending;
        last = true;
      }
    }
  }
  // Copies for the debug line, since n and m are used up below.
  int32_t read = n, written = m;
  if (n > 0) {
    int32_t room = t.AdRingLength - t.AdWritePos;
    // The read is split at the ring end. With a ring of 1000, position 900 and n 250, 100 samples
    // go to 900..999 and 150 to 0..149. When n equals room, the position returns to 0 rather than
    // 1000.
    if (n >= room) {
      ReadFromAdcFIFO_Tanq(t.AdBuffer + t.AdWritePos, room);
      t.AdWritePos = 0;
      t.AdAvailable += room;
      t.AdRead += room;
      n -= room;
    }
    if (n > 0) {
      ReadFromAdcFIFO_Tanq(t.AdBuffer + t.AdWritePos, n);
      t.AdWritePos += n;
      t.AdAvailable += n;
      t.AdRead += n;
    }
    if (m > 0) {
      room = t.DaRingLength - t.DaReadPos;
      if (m > room) {
        WriteToDacFIFO_Tanq(t.DaBuffer + t.DaReadPos, room, true, false);
        t.DaReadPos = 0;
        t.DaPending -= room;
        t.DaWritten += room;
        m -= room;
      }
      if (m > 0) {
        WriteToDacFIFO_Tanq(t.DaBuffer + t.DaReadPos, m, true, last);
        // The modulo wraps DaReadPos to 0 when a write ends exactly at the ring end.
        t.DaReadPos = (t.DaReadPos + m) % t.DaRingLength;
        t.DaPending -= m;
        t.DaWritten += m;
      }
    }
  }
  // The line reads: read - available - taken, written - pending - written in all.
  if (t.Debug) {
    char line[256];
    Title(fromThread ? "ReadWrite TASK   " : "ReadWrite        ", line);
    Number(read, line);
    Text(" - ", line);
    Number(t.AdAvailable, line);
    Text(" - ", line);
    Number(t.AdRead, line);
    Text(", ", line);
    Number(written, line);
    Text(" - ", line);
    Number(t.DaPending, line);
    Text(" - ", line);
    Number(t.DaWritten, line);
    if (last) Text(" => end", line);
    if (t.State == 4) Text(" => overflow", line);
    DebugWrite_TanqDebug(line);
  }
}

// Each sleep is planned one Period after the last wake, so the time a pass takes delays the next
// one. State is checked again under the lock because the main thread may have ended the run in
// between. threadAlive is cleared last, so a new start waits for the body to finish.
void Polling_Routine() {
  EnterPollingThread_Tanq();
  while (ADTask.State != 2 && !ThreadStopRequested()) {
    double planned = ElapsedSeconds() + ADTask.Period;
    SleepUntilElapsed(planned);  // wakes at once on the stop request
    double late = ElapsedSeconds() - planned;
    if (late > ADTask.WorstLateness) ADTask.WorstLateness = late;
    if (ADTask.State == 3) {
      Locked l;
      if (ADTask.State == 3) ReadAndWriteFIFO(true);
    }
  }
  ADTask.State = 0;
  threadAlive = false;
}

bool StartPollingThread() {
  // State 1 marks the start in progress. The start is refused while an earlier thread is still
  // alive.
  ADTask.State = 1;
  if (!threadAlive) {
    threadAlive = true;
    // State becomes 3 before the thread exists, so its loop finds the run active from its first
    // check.
    ADTask.State = 3;
    ADTask.Thread = ThreadStart(Polling_Routine, 0);
    if (ADTask.Thread != nullptr) return true;
    threadAlive = false;
  }
  ADTask.State = 0;
  return false;
}

void StopPollingThread() {
  if (ADTask.State == 0 || ADTask.Thread == nullptr) return;
  ADTask.State = 2;
  // Asks the thread to stop, wakes its sleep and waits at most a second;
  // a thread inside a pass finishes it and lets the mutex go first. One
  // that does not end in time is left to end by itself, never cancelled.
  ThreadKill(ADTask.Thread);
  // The handle is dropped even when the thread outlived the join. threadAlive still records that
  // thread.
  ADTask.Thread = nullptr;
  ADTask.State = 0;
}

// Copies groups groups from the oldest unread data to point offset of the
// destinations.
void ReadDataChunk(int32_t groups, int32_t compression, int32_t average, int32_t channels, int32_t readChannels,
                   int16_t* const* buffers, int32_t offset) {
  // The caller holds the lock, and the chunk must not cross the ring end. The oldest unread sample
  // is at the write position minus AdAvailable, wrapped: with position 100, 300 available and a
  // ring of 1000, r is 800.
  ADTaskRecord& t = ADTask;
  if (groups < 1) return;
  int32_t r = static_cast<int32_t>((int64_t(t.AdWritePos) - t.AdAvailable + t.AdRingLength) % t.AdRingLength);
  int32_t samples = groups * t.AdGroup;
  if (t.Debug) {
    char line[256];
    Title("ReadData         ", line);
    Number(samples, line);
    Text(" - ", line);
    Number(r, line);
    DebugWrite_TanqDebug(line);
  }
  const int16_t* source = t.AdBuffer + r;
  if (t.AdGroup == 1) {
    if (buffers[0] != nullptr) std::memcpy(buffers[0] + offset, source, static_cast<size_t>(samples) * 2);
  } else {
    // Channel i takes the sample at offset i of each group, or CompressData_Tanq's result when
    // compression and average are both at least 2. A null destination skips its channel, but the
    // samples are still consumed.
    for (int32_t i = 0; i < readChannels; ++i) {
      int16_t* d = buffers[i];
      if (d == nullptr) continue;
      d += offset;
      if (compression < 2 || average < 2) {
        const int16_t* s = source + i;
        for (int32_t k = 0; k < groups; ++k) d[k] = s[int64_t(k) * t.AdGroup];
      } else {
        CompressData_Tanq(source + i, d, groups, compression, average, channels);
      }
    }
  }
  t.AdAvailable -= samples;
}

}  // namespace

// A thread still alive reads this record, so it is left as it is.
void InitModule_ADTimerTask() {
  InitModule_Strings();
  InitModule_Decode();
  InitModule_Buffer();
  if (threadAlive) return;  // a thread left running still uses the record
  ADTaskRecord& t = ADTask;
  t.Period = 0.0;
  t.Thread = nullptr;
  t.Mutex = nullptr;
  t.LockCount = 0;
  t.DaBuffer = nullptr;
  t.DaRingLength = t.DaReadPos = t.DaPending = t.DaTotal = t.DaWritten = t.DaGroup = 0;
  t.AdBuffer = nullptr;
  t.AdCapacity = t.AdRingLength = t.AdWritePos = t.AdAvailable = t.AdTotal = t.AdRead = t.AdGroup = 0;
  t.State = 0;
  t.Continuous = false;
  t.Debug = false;
}

void Shutdown_ADTimerTask() {
  Stop_ADTimerTask();
  // When the join gave up on the thread, the mutex and ring stay for it to use.
  if (threadAlive) return;  // the mutex and the ring stay for the thread left running
  Mutex_Destroy(ADTask.Mutex);
  ADTask.Mutex = nullptr;
  ADTask.LockCount = 0;
  DeleteAdcFifo();
}

void SetDebug_ADTimerTask(bool on) { ADTask.Debug = on; }

// State 4 counts as running so that Stop_ADTimerTask still ends the thread after an overflow or a
// board end.
bool IsRunning_ADTimerTask() {
  uint8_t s = ADTask.State;
  return s == 3 || s == 4;
}

// Validation fails with -3 before any resource is made. The mutex is made once and kept. Ring
// lengths are trimmed to whole groups: cacheSamples 1000 with group 6 gives 996. The prefill
// samples are already on the board, so DA reading starts at index prefill.
int32_t Start_ADTimerTask(int16_t* cache, int32_t adTotal, int32_t daTotal, int32_t prefill, int32_t cacheSamples,
                          int32_t group, double step, bool continuous) {
  Stop_ADTimerTask();
  ADTaskRecord& t = ADTask;
  if (t.Debug && DebugStatus_TanqDebug == 4) SetWriting_TanqDebug(true);
  if (cache == nullptr || group < 1 || cacheSamples < group) return -3;
  if (t.Mutex == nullptr) {
    t.Mutex = Mutex_Create();
    t.LockCount = 0;
    if (t.Mutex == nullptr) return -1;
  }
  if (!CreateAdcFifo(cacheSamples)) return -3;
  t.Continuous = continuous;
  t.DaBuffer = cache;
  t.DaRingLength = t.AdRingLength = cacheSamples / group * group;
  t.DaReadPos = prefill;
  t.DaPending = daTotal - prefill;
  t.DaTotal = daTotal;
  t.DaWritten = prefill;
  t.DaGroup = t.AdGroup = group;
  t.AdWritePos = t.AdAvailable = t.AdRead = 0;
  t.AdTotal = adTotal;
  t.Passes = t.MostWaiting = 0;
  t.WorstLateness = 0.0;
  // With a FIFO length of 65535 and a step of 1e-5 s, the period is 65536 × 1e-5 / 8 = 0.08192 s,
  // which is capped to 0.05.
  t.Period = (FIFOLength_TanqBase + 1.0) * step / 8.0;
  if (t.Period > kLongestPeriod) t.Period = kLongestPeriod;
  if (t.Debug) {
    char line[256];
    Title("Start            ", line);
    Engineering_Decode(t.Period, StrOut(line, 255), 8);
    Text("s", line);
    DebugWrite_TanqDebug(line);
  }
  return StartPollingThread() ? 0 : -2;
}

void Stop_ADTimerTask() {
  if (IsRunning_ADTimerTask()) {
    // State 2 is set first so that the thread's loop ends before the join. Afterwards the thread's
    // queued reports are handed on in the main thread.
    ADTask.State = 2;
    if (ADTask.Debug) DebugWrite_TanqDebug("Stop");
    StopPollingThread();
    HandOnThreadReports_Tanq();
  }
  ADTask.State = 0;
  if (ADTask.Debug) SetWriting_TanqDebug(false);
}

// A pass is also run from the main thread, so data moves even when the thread wakes late. Reports
// are handed on after the lock is released.
int32_t GetAvailableData_ADTimerTask(bool& ended) {
  int32_t available;
  {
    Locked l;
    // An ended task moves nothing more: what follows an overflow would
    // come after a gap.
    if (ADTask.State == 3) ReadAndWriteFIFO(false);
    available = ADTask.AdAvailable;
    ended = ADTask.State == 4;
  }
  HandOnThreadReports_Tanq();
  return available;
}

// points is clipped to the whole groups available, and false marks the clip. Unread data that
// wraps is read in two chunks: with a ring of 1000, position 100, 300 available and group 1, 200
// points come from 800..999 and 100 from 0..99 at offset 200. Null buffers give 0 points and copy
// nothing.
bool ReadData_ADTimerTask(int32_t& points, int32_t compression, int32_t average, int32_t channels,
                          int32_t readChannels, int16_t* const* buffers) {
  ADTaskRecord& t = ADTask;
  if (buffers == nullptr || points < 0) points = 0;
  bool all = true;
  {
    Locked l;
    if (t.AdGroup < 1 || t.AdBuffer == nullptr) {
      points = 0;
      return false;
    }
    if (int64_t(points) * t.AdGroup > t.AdAvailable) {
      points = t.AdAvailable / t.AdGroup;
      all = false;
    }
    int32_t first = points;
    if (t.AdAvailable > t.AdWritePos) {
      int32_t before = (t.AdAvailable - t.AdWritePos) / t.AdGroup;
      if (first > before) first = before;
    }
    ReadDataChunk(first, compression, average, channels, readChannels, buffers, 0);
    ReadDataChunk(points - first, compression, average, channels, readChannels, buffers, first);
  }
  HandOnThreadReports_Tanq();
  return all;
}

// Appends only when compression × channels equals DaGroup and the new samples fit in the space not
// holding pending stimulus. The write starts at DaReadPos + DaPending, wrapped. With a ring of
// 1200, group 4, read position 400 and 600 pending, it starts at 1000, with room f for 50 groups.
// Appending 80 points writes 50 there and 30 at 0, taken from point 50 of the caller's buffers.
bool AppendData_ADTimerTask(int32_t points, int32_t compression, int32_t channels, int16_t* const* buffers) {
  ADTaskRecord& t = ADTask;
  if (buffers == nullptr || points < 0 || compression < 1 || channels < 1) return false;
  bool done = false;
  {
    Locked l;
    if (t.Continuous && t.DaTotal > 0 && t.DaGroup > 0 && t.DaRingLength > 0 &&
        int64_t(compression) * channels == t.DaGroup &&
        int64_t(points) * t.DaGroup <= int64_t(t.DaRingLength) - t.DaPending) {
      int32_t d = static_cast<int32_t>((int64_t(t.DaReadPos) + t.DaPending) % t.DaRingLength);
      int32_t f = (t.DaRingLength - d) / t.DaGroup;
      if (points < f) {
        FillDacCache_Tanq(channels, points, compression, buffers, 0, t.DaBuffer + d);
        t.DaPending += points * t.DaGroup;
      } else {
        if (t.Debug) {
          char line[256];
          Title("AppendData       ", line);
          Number(f, line);
          Text(" - ", line);
          Number(d, line);
          DebugWrite_TanqDebug(line);
        }
        FillDacCache_Tanq(channels, f, compression, buffers, 0, t.DaBuffer + d);
        t.DaPending += f * t.DaGroup;
        int32_t rest = points - f;
        int32_t at = static_cast<int32_t>((int64_t(t.DaReadPos) + t.DaPending) % t.DaRingLength);
        if (t.Debug) {
          char line[256];
          Title("AppendData       ", line);
          Number(rest, line);
          Text(" - ", line);
          Number(at, line);
          DebugWrite_TanqDebug(line);
        }
        FillDacCache_Tanq(channels, rest, compression, buffers, f, t.DaBuffer + at);
        t.DaPending += rest * t.DaGroup;
      }
      done = true;
    }
  }
  return done;
}
