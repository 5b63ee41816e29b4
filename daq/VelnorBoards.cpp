/*
 * Sends command words to external devices through the Tanq digital output. Each word goes out as a
 * short frame of output samples: the strobe bit is set, dropped and set again, and on Tanq-A the
 * kVexaN and chip-select bits are toggled around it. Frames go out at once through Stim_Tanq, or
 * while DoCache is set they are kept in TheCache. There frames for the same output code are joined
 * until FlushCache_VelnorBoards sends the whole run as one stimulus. A change of code, a full
 * cache, Wait_VelnorBoards or turning caching off forces that flush. A device is detected by
 * toggling kVexaN on the output and reading the strobe bit back.
 */
#include "daq/VelnorBoards.h"

#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/RealTime.h"
#include "core/Strings.h"
#include "core/TellTaleFile.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"

int16_t TheCache[2048];
// Samples held, and frames sent since the last flush; both also grow when DoCache is off, until a
// flush clears them.
int32_t CachedSamples = 0;
int32_t CachedCommands = 0;
// Peak of CachedSamples, reset by StartTracking_VelnorBoards.
int32_t MaxSamples = 0;
// Output code of the cached run; -1 before any frame.
int32_t CachedDigOut = -1;
double CacheInterval = 0.0;
bool DoCache = false;
bool DoProtocol = false;

namespace {

constexpr int32_t kCacheLimit = 2047;
constexpr uint16_t kStrobe = 0x4000;
constexpr uint16_t kVexaN = 0x8000;
constexpr uint16_t kChipSelect = 0x0400;

bool initialized = false;

// Queues or sends one frame. When the cache already holds a frame, the first head samples of the
// new frame and the last tail samples of the cached one are dropped. Example with Tanq-A: 6 cached
// samples become 4, then 5 are added, giving 9. A frame over kCacheLimit is refused with an alert.
void SendCached(int32_t code, double interval, int16_t* frame, int32_t count, int32_t head, int32_t tail) {
  // With DoCache off, CachedDigOut stays -1, so each frame first calls the flush. That flush only
  // logs and clears the counters.
  if (count > 0 && CachedDigOut != code) FlushCache_VelnorBoards();
  if (CachedSamples + count > kCacheLimit) {
    FlushCache_VelnorBoards();
    if (count > kCacheLimit) {
      OKAlert_Hooks("Tanq-Cache overflow!");
      return;
    }
  }
  if (DoCache) {
    CachedDigOut = code;
    CacheInterval = interval;
    if (CachedSamples >= count) {
      // Joined to the frame before: the select or idle state between the
      // two commands is kept, one trailer ends the run.
      frame += head;
      count -= head;
      CachedSamples -= tail;
    }
    for (int32_t i = 0; i < count; ++i) TheCache[CachedSamples + i] = frame[i];
  } else {
    InhibitFlush_Tanq();
    // A copy, because Stim_Tanq writes back the interval it realised.
    double copy = interval;
    Stim_Tanq(code, copy, frame, count);
  }
  ++CachedCommands;
  CachedSamples += count;
  if (MaxSamples < CachedSamples) MaxSamples = CachedSamples;
}

// Nothing is sent in board state 0. On Tanq-A the idle level is DigitalOutState with kVexaN
// cleared, strobe set and, when asked, chip select cleared. It is stored back, and the frame runs
// from kVexaN set through the strobed word to idle. Other boards send the word, strobe low, the
// word, then strobe alone.
void SendToCommandPort(int32_t code, uint16_t word, bool maskChipSelect) {
  if (Status_Tanq() == 0) return;
  uint16_t w = word | kStrobe;
  int16_t frame[6];
  if (GetBoardType_Tanq() == TanqA_BoardKind) {
    uint16_t s = static_cast<uint16_t>((static_cast<uint16_t>(DigitalOutState) & ~kVexaN) | kStrobe);
    if (maskChipSelect) s &= static_cast<uint16_t>(~kChipSelect);
    DigitalOutState = static_cast<int16_t>(s);
    uint16_t e = s | kVexaN;
    const uint16_t f[6] = {e, w, static_cast<uint16_t>(w & ~kStrobe), w, static_cast<uint16_t>(e & ~kChipSelect), s};
    for (int32_t i = 0; i < 6; ++i) frame[i] = static_cast<int16_t>(f[i]);
    SendCached(code, MinSamplingTime, frame, 6, 1, 2);
  } else {
    const uint16_t f[4] = {w, static_cast<uint16_t>(w & ~kStrobe), w, kStrobe};
    for (int32_t i = 0; i < 4; ++i) frame[i] = static_cast<int16_t>(f[i]);
    SendCached(code, MinSamplingTime, frame, 4, 0, 1);
  }
}

}  // namespace

void InitModule_VelnorBoards() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
    InitModule_Decode();
    InitModule_Hooks();
    InitModule_RealTime();
    InitModule_TellTaleFile();
  }
  CacheInterval = 0.0;
  CachedDigOut = -1;
  CachedSamples = CachedCommands = MaxSamples = 0;
  DoCache = DoProtocol = false;
}

void SendToVexaNPort_VelnorBoards(int32_t code, int32_t word, bool maskChipSelect) {
  SendToCommandPort(code, static_cast<uint16_t>(word | kVexaN), maskChipSelect);
}

// On Tanq-A the word carries kVexaN set; other boards get the word as given.
void SendToStatoKPort_VelnorBoards(int32_t code, int32_t word) {
  uint16_t w = static_cast<uint16_t>(word);
  if (GetBoardType_Tanq() == TanqA_BoardKind) w |= kVexaN;
  SendToCommandPort(code, w, false);
}

// Sent at once and never cached, as four samples: the word with strobe set and kVexaN cleared, its
// lower 14 bits, the strobed word again, then idle. DigitalOutState is updated even when the board
// state is 0.
void SendToVexaEPort_VelnorBoards(int32_t code, int32_t word) {
  uint16_t f = static_cast<uint16_t>((static_cast<uint16_t>(word) & ~kVexaN) | kStrobe);
  uint16_t s = static_cast<uint16_t>((static_cast<uint16_t>(DigitalOutState) & ~kVexaN) | kStrobe);
  DigitalOutState = static_cast<int16_t>(s);
  int16_t frame[4] = {static_cast<int16_t>(f), static_cast<int16_t>(word & 0x3FFF), static_cast<int16_t>(f),
                      static_cast<int16_t>(s)};
  if (Status_Tanq() == 0) return;
  double interval = MinSamplingTime;
  Stim_Tanq(code, interval, frame, 4);
}

// Logs the counts when DoProtocol is set, sends the cached run when caching, and always clears the
// counters.
void FlushCache_VelnorBoards() {
  if (CachedCommands <= 0) return;
  if (DoProtocol) {
    char line[128];
    Assign_Strings(line, DoCache ? "CACHE: " : "cache: ");
    char time[32];
    ToTime_RealTime(GetTime_RealTime(), time, false);
    Concat_Strings(line, time);
    Integer_Decode(CachedCommands, line, 9);
    Integer_Decode(CachedSamples, line, 9);
    Integer_Decode(MaxSamples, line, 9);
    WriteLine_Hooks(line);
  }
  if (DoCache) {
    CachedCommands = 0;
    InhibitFlush_Tanq();
    double interval = CacheInterval;
    Stim_Tanq(CachedDigOut, interval, TheCache, CachedSamples);
  }
  ClearCache_VelnorBoards();
}

void ClearCache_VelnorBoards() {
  CachedCommands = 0;
  CachedSamples = 0;
}

void Wait_VelnorBoards(double seconds) {
  FlushCache_VelnorBoards();
  Wait_RealTime(seconds);
}

// Hands out the cache and the idle output level that follows a run. On Tanq-A this is
// DigitalOutState with chip select cleared and strobe and kVexaN set; elsewhere it is strobe
// alone.
void GetCache_VelnorBoards(int32_t& samples, int16_t*& address, int16_t& idle) {
  samples = CachedSamples;
  address = TheCache;
  if (GetBoardType_Tanq() == TanqA_BoardKind)
    idle = static_cast<int16_t>((static_cast<uint16_t>(DigitalOutState) & ~kChipSelect) | kStrobe | kVexaN);
  else
    idle = static_cast<int16_t>(kStrobe);
}

void SetProperties_VelnorBoards(bool cache, bool protocol) {
  // Turning caching off sends what is pending first.
  if (DoCache && !cache) FlushCache_VelnorBoards();
  DoCache = cache;
  bool start = protocol && !DoProtocol;
  DoProtocol = protocol;
  if (start) StartTracking_VelnorBoards();
}

void StartTracking_VelnorBoards() {
  MaxSamples = 0;
  if (!DoProtocol) return;
  WriteLn_Hooks();
  WriteLn_Hooks();
  WriteLine_Hooks("StartTracking ");
}

// The "Trivo.On" tell-tale file reports a device without probing. Otherwise a device counts as
// present when input strobe bit reads high with kVexaN set and low with it cleared. The output is
// left with kVexaN cleared.
bool TrivoPresent_VelnorBoards() {
  if (Exists_TellTaleFile("Trivo.On")) return true;
  if (Status_Tanq() == 0) return false;
  uint16_t a = static_cast<uint16_t>(DigitalOutState);
  SetDigValue_Tanq(a | kVexaN);
  uint16_t first = ReadDigitalIO_Tanq();
  SetDigValue_Tanq(a & ~kVexaN);
  uint16_t second = ReadDigitalIO_Tanq();
  return (first & kStrobe) != 0 && (second & kStrobe) == 0;
}

bool TrivoInitialize_VelnorBoards() {
  if (Status_Tanq() == 0) return Exists_TellTaleFile("Trivo.On");
  uint16_t a = static_cast<uint16_t>(DigitalOutState) & ~kVexaN;
  // v keeps only the strobe bit of the present output and adds 0xC0. It is written with kVexaN,
  // then without it, before the old value with kVexaN cleared returns.
  uint16_t v = (a & kStrobe) ? 0x40C0 : 0x00C0;
  SetDigValue_Tanq(v | kVexaN);
  SetDigValue_Tanq(v);
  SetDigValue_Tanq(a);
  return TrivoPresent_VelnorBoards();
}

void InitLoxarExtBoard_VelnorBoards(int32_t code) {
  // Four words go to the kVexaN port in this order, each through the cache when it is on.
  for (int32_t word : {0x2D10, 0x2D20, 0x2D40, 0x2D80}) SendToVexaNPort_VelnorBoards(code, word, false);
}
