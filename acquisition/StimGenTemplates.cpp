// The DA templates of a sweep: buffers, the channel templates with their
// holdings, leak and alternate leak templates, and the reuse test.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "acquisition/Digitizer.h"
#include "acquisition/MemoryUsage.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimGenPrivate.h"
#include "core/Buffer.h"
#include "core/Decode.h"
#include "core/TellTaleFile.h"
#include "core/Tree.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"
#include "platform/PClones.h"

// Per DA slot, the template each sweep part plays. All three point to the main buffer unless the
// sequence has leaks, and all are null after Reset_StimGen.
int16_t* MainPulse_StimGen[kDaSlots_StimGen];
int16_t* LeakPulse_StimGen[kDaSlots_StimGen];
int16_t* AltLPulse_StimGen[kDaSlots_StimGen];
// The holding found for the slot when its template was built.
double StimHolding_StimGen[kDaSlots_StimGen];
// The DA value the slot holds after its template; LeakHoldDacUnits_StimGen is the same for leak
// sweeps.
int16_t HoldDacUnits_StimGen[kDaSlots_StimGen];
int16_t LeakHoldDacUnits_StimGen[kDaSlots_StimGen];
// The level the slot ends on, in volts for analog slots and as a 16-bit word for the digital slot.
double LastAmplitudes_StimGen[kDaSlots_StimGen];
// Points added after the sweep template; a tell-tale file can set it from 0 to 16.
int32_t AfterStimPoints_StimGen = 8;
// Durations up to this value run in immediate mode; the default 0 lets only non-positive durations
// through.
double ImmediateLimit_StimGen = 0.0;

namespace {

constexpr int32_t kSets = 9;  // the most stimulated outputs a build may have
// All digital outputs share this slot and one buffer of each set.
constexpr int32_t kDigitalSlot = 8;
constexpr int32_t kMaxAfterPoints = 16;
// Bits of StimChannel::StimFlags tested by Has.
constexpr uint16_t kStimScale = 1u << 0;
constexpr uint16_t kRelative = 1u << 1;
constexpr uint16_t kFromFile = 1u << 2;
constexpr uint16_t kWavelength = 1u << 4;
constexpr uint16_t kDacScaling = 1u << 5;

// One set of template buffers: count buffers of size bytes each.
struct BufferSet {
  void* adrs[kSets] = {};
  int32_t count = 0;
  int32_t size = 0;
};

// One buffer per stimulated output and set. Build::next hands them out in channel order, so the
// same index ties a main, leak and alternate leak buffer together.
BufferSet mainSet, leakSet, altLeakSet;
// The real work template of an analog output, as large as a template buffer.
BufferSet workSet;
// Used by GetHardLeakBuffer_StimGen alone and zeroed whenever it is newly allocated.
void* hardLeakBuffer = nullptr;
int32_t hardLeakBufferSize = 0;
int16_t* mainBuffer[kDaSlots_StimGen];
int16_t* leakBuffer[kDaSlots_StimGen];
int16_t* altLeakBuffer[kDaSlots_StimGen];
// The sequence of the last Stimulus_StimGen that finished. ValidSeq_StimGen demands a match, and
// Reset_StimGen clears it, so a failed build is never reused.
Stimulation* lastGeneratedSeq = nullptr;
// Pool parameter values taken at sweep 1 and written back into the pool for later sweeps.
double actualParams[kParams_Stim];

bool Digital(const StimChannel* c) { return c->DacMode == 2 || c->DacMode == 3; }
bool Has(const StimChannel* c, uint16_t bit) { return (c->StimFlags & bit) != 0; }

// NaN gives 0; values at or beyond the 16-bit limits saturate; others round half away from zero,
// so -2.5 gives -3.
int16_t ToDac(double x) {
  if (!(x > -32768.0)) return x == x ? -32768 : 0;
  if (!(x < 32767.0)) return 32767;
  return static_cast<int16_t>(x >= 0.0 ? static_cast<int32_t>(x + 0.5) : -static_cast<int32_t>(0.5 - x));
}

// DA values a x value + b of count reals, rounded (halves away from zero)
// and limited to the 16-bit range; a value that is not a number gives
// fallback (the DA value of the holding). Written as selects without
// branches and optimised fully, so that the compiler converts several
// values at once: this is the hot loop of the build.
__attribute__((optimize("O3", "no-trapping-math"))) CLONES_PClones("avx2", "default") void ConvertToDac(
    const float* __restrict values, int16_t* __restrict out, int32_t count, double a, double b, double fallback) {
  // A NaN fallback becomes 0, so no NaN reaches the integer cast. Example: a = 3276.8, b = 0,
  // value 1.5 gives 4915.2, then 4915.7, which truncates to 4915.
  fallback = fallback == fallback ? fallback : 0.0;
  for (int32_t i = 0; i < count; ++i) {
    double x = a * static_cast<double>(values[i]) + b;
    x = x == x ? x : fallback;
    x = x < -32768.0 ? -32768.0 : x;
    x = x > 32767.0 ? 32767.0 : x;
    x += x >= 0.0 ? 0.5 : -0.5;
    out[i] = static_cast<int16_t>(static_cast<int32_t>(x));
  }
}

// Bytes of one template buffer: the configured maximum of stimulus points
// and 16 more, 4 bytes each; 0 when that does not fit a block.
int32_t TemplateBytes() {
  // Example: MaxStimPoints 1000 gives 1016 × 4 = 4064 bytes. A MaxStimPoints of 0 or less gives 0,
  // which makes allocation fail.
  const int64_t points = int64_t{State_StimBase.MaxStimPoints} + 16;
  const int64_t bytes = points * 4;
  return points > 16 && bytes <= 0x7FFFFFF0 ? static_cast<int32_t>(bytes) : 0;
}

// The heap the buffers were taken from: they go back there even when the
// program has named another one since.
BufferHandle buffersHeap = nullptr;

// Does nothing but null the pointer when no heap was ever taken.
void Release(void*& block, int32_t size) {
  if (block && buffersHeap) Deallocate_Buffer(buffersHeap, size, block);
  block = nullptr;
}

void ReleaseSet(BufferSet& set) {
  for (int32_t i = 0; i < set.count; ++i) Release(set.adrs[i], set.size);
  set.count = 0;
  set.size = 0;
}

void ReleaseAll() {
  ReleaseSet(mainSet);
  ReleaseSet(leakSet);
  ReleaseSet(altLeakSet);
  ReleaseSet(workSet);
  Release(hardLeakBuffer, hardLeakBufferSize);
  hardLeakBufferSize = 0;
}

// Gives the set count buffers of size bytes, renewing smaller ones.
bool AllocateSet(BufferSet& set, int32_t count, int32_t size) {
  // Buffers at least as large as asked are kept. On a failed allocation the buffers already taken
  // stay counted, and AllocateBuffers then releases everything.
  if (set.size < size) ReleaseSet(set);
  if (set.count >= count) return true;
  if (!State_StimBase.ScratchHeap || size <= 0) return false;
  while (set.count < count) {
    void* block = nullptr;
    Allocate_Buffer(State_StimBase.ScratchHeap, size, block);
    if (!block) return false;
    set.adrs[set.count++] = block;
    set.size = size;
  }
  return true;
}

// Every buffer from one heap: a change of the scratch heap returns the
// buffers taken from the former one first.
void UseHeap() {
  if (buffersHeap == State_StimBase.ScratchHeap) return;
  ReleaseAll();
  buffersHeap = State_StimBase.ScratchHeap;
}

bool AllocateBuffers() {
  UseHeap();
  const int32_t size = TemplateBytes();
  // Between 1 and kSets buffers per set, plus the single work buffer.
  const int32_t count = std::clamp(State_StimBase.MaxStimTraces, 1, kSets);
  if (AllocateSet(mainSet, count, size) && AllocateSet(leakSet, count, size) &&
      AllocateSet(altLeakSet, count, size) && AllocateSet(workSet, 1, size))
    return true;
  ReleaseAll();
  ErrorAlert_MemoryUsage("Stimulus buffers could not be allocated.");
  return false;
}

const double* PoolParams() {
  StimRoot* root = PoolRoot_StimHooks();
  return root ? root->ParamValues[0] : nullptr;
}

// True without a pool; a NaN on either side counts as a change.
bool ParamsInForce() {
  const double* p = PoolParams();
  if (!p) return true;
  for (int32_t i = 0; i < kParams_Stim; ++i)
    if (!(p[i] == actualParams[i])) return false;
  return true;
}

// Similar: a differs from b when a > 1.0001 b or a < 0.9999 b.
bool Similar(double a, double b) { return !(a > 1.0001 * b || a < 0.9999 * b); }

// The holding by priority: the digital output state, then the amplifier holding when the
// stim-scale flag and an amplifier factor are present, then the resting value for wavelength
// channels, then the digitizer holding of a valid DA channel, else 0. From sweep 2 on, the
// channel's own Holding replaces it when a hook asks for it or acquisition is gap-free.
double DoPresentHolding(Stimulation* sequence, StimChannel* c, int32_t n, bool amplifier) {
  double h = 0.0;
  if (Digital(c)) {
    h = static_cast<uint16_t>(GetDigitalOutState_Tanq());
  } else if (Has(c, kStimScale) && amplifier) {
    h = PresentHolding_ProbeSelector_StimCheckHooks(sequence, c);
  } else if (Has(c, kWavelength)) {
    h = GetResting_StimCheckHooks();
  } else if (c->DacChannel >= 0 && c->DacChannel < kDacChannels_Digitizer) {
    h = IO_Digitizer.Dac[c->DacChannel].Holding;
  }
  if (n >= 2 && (SetDASourceHolding_StimCheckHooks(sequence, c) || IsGapFree_StimCheckHooks())) h = c->Holding;
  return h;
}

// Copies the stored segments of the template at source into destination,
// leaving out the conditioning segments; count values of size bytes are
// wanted, the source holds length.
void RemoveConditioningSegments(Stimulation* sequence, StimChannel* c, int32_t n, const char* source,
                                char* destination, int32_t count, int32_t length, int32_t size) {
  // Segment lengths are converted to samples and rounded, and segments shorter than half a sample
  // are skipped. from advances over every segment, but only stored segments are copied. Example:
  // an unstored 100-point segment, then a stored 50-point one, with count 60, copies source [100,
  // 150) to [0, 50) and then 10 tail points from 150. memmove is used because source and
  // destination may be the same buffer.
  const double si = sequence->SampleInterval;
  int64_t from = 0, to = 0, left = count;
  for (int32_t i = 1; StimSegment* s = static_cast<StimSegment*>(Get_Tree(c, i)); ++i) {
    const double d = SegmentDuration_StimDecode(n, sequence, c, s) / si;
    if (!(d >= 0.5)) continue;
    const int64_t k = d < 2147483647.0 ? std::llround(d) : 2147483647;
    if (SegmentStored_StimDecode(s)) {
      const int64_t m = std::max<int64_t>(0, std::min({k, left, length - from}));
      if (m > 0) std::memmove(destination + to * size, source + from * size, static_cast<size_t>(m * size));
      to += m;
      left -= m;
    }
    from += k;
  }
  const int64_t m = std::max<int64_t>(0, std::min(left, length - from));
  if (m > 0) std::memmove(destination + to * size, source + from * size, static_cast<size_t>(m * size));
}

struct Build {
  Stimulation* sequence;
  int32_t n;
  int32_t main;  // T
  int32_t leak;  // L
  int32_t mathChannel;
  int32_t modeSwitch;
  bool gapFree;
  int32_t next = 0;  // the next free buffer of each set
  bool digitalAssigned = false;
};

// Gives the slot the next free buffer of each of the three sets, and fails once the sets run out.
bool AssignBuffers(Build& b, int32_t slot) {
  if (b.next >= mainSet.count) {
    WriteAlertLine_TermIO("StimGen.Stimulus: too many DAC channels.");
    return false;
  }
  mainBuffer[slot] = static_cast<int16_t*>(mainSet.adrs[b.next]);
  leakBuffer[slot] = static_cast<int16_t*>(leakSet.adrs[b.next]);
  altLeakBuffer[slot] = static_cast<int16_t*>(altLeakSet.adrs[b.next]);
  ++b.next;
  return true;
}

// Fills the digital words from written up to main. Wavelength, last-segment hold or continuous
// output keep the last level; otherwise the end pattern at holding h is written. A found switch
// point on a DacMode 2 channel then gets the mode-switch template.
bool DigitalRest(Build& b, StimChannel* c, uint16_t* words, int32_t written, double last, double h,
                 bool continuous, int32_t switchAt) {
  const int32_t rest = b.main - written;
  if (Has(c, kWavelength))
    MakeDigitalPulse_StimGen(c, WavelengthToVolts_StimGen(last), words + written, rest);
  else if (c->HoldLastSeg || continuous)
    MakeDigitalPulse_StimGen(c, last, words + written, rest);
  else
    MakeDigitalEnd_StimGen(c, h, words + written, rest);
  LastAmplitudes_StimGen[kDigitalSlot] = static_cast<int16_t>(words[written > 0 ? written - 1 : 0]);
  if (switchAt >= 0 && c->DacMode == 2) {
    char message[128] = "";
    if (!MakeModeSwitchTemplate_StimCheckHooks(b.modeSwitch > 0, reinterpret_cast<int16_t*>(words), 8000, switchAt,
                                               b.main, StrOut(message))) {
      OK_Alert(message);
      return false;
    }
  }
  return true;
}

// The templates of the channel at index j of the sequence.
bool Channel(Build& b, StimChannel* c, int32_t j) {
  c->TemplatePoints = 0;
  // Mode 0 builds nothing and leaves TemplatePoints at 0; ValidSeq_StimGen skips such channels.
  // Modes above 3 fail the build.
  if (c->DacMode == 0) {
    DoPresentHolding(b.sequence, c, b.n, false);
    return true;
  }
  if (c->DacMode > 3) return false;
  const bool digital = Digital(c);
  int32_t slot = kDigitalSlot;
  bool amplifier = false;
  if (digital) {
    // The first digital channel takes the shared buffer and prefills it with the present digital
    // output state.
    if (!b.digitalAssigned) {
      if (!AssignBuffers(b, slot)) return false;
      b.digitalAssigned = true;
      std::fill(mainBuffer[slot], mainBuffer[slot] + b.main, GetDigitalOutState_Tanq());
    }
  } else {
    slot = c->DacChannel;
    if (slot < 0 || slot >= kDaSlots_StimGen) {
      WriteAlertLine_TermIO("StimGen.Stimulus: illegal DAC.");
      return false;
    }
    if (!AssignBuffers(b, slot)) return false;
    double units = 0.0, offset = 0.0;
    // In gap-free acquisition the amplifier factor is only taken at sweep 1, so later sweeps keep
    // the scale they started with.
    amplifier = Has(c, kStimScale) && AmplStimFactor_StimCheckHooks(slot, units, offset);
    if (amplifier) {
      if (!b.gapFree || b.n == 1) {
        c->DacUnitsPerVolt = units;
        c->DacOffset = offset;
      }
    } else {
      c->DacUnitsPerVolt = DacUnitsPerVolt_TanqBase[slot];
      c->DacOffset = 0.0;
    }
  }
  const double h = DoPresentHolding(b.sequence, c, b.n, amplifier);
  StimHolding_StimGen[slot] = h;
  // With no template points, only the holding is recorded.
  if (b.main <= 0) return true;

  c->TemplatePoints = b.main;
  c->TemplateSweep = b.n;
  c->DependsOnHolding = Has(c, kRelative);
  c->TemplateFromFile = false;
  double running = digital ? 0.0 : h;
  double last = h;
  auto* words = reinterpret_cast<uint16_t*>(mainBuffer[slot]);
  // Analog segments are built as floats in the work buffer and converted into the main buffer at
  // the end; digital segments are written as words straight into the main buffer.
  auto* reals = static_cast<float*>(workSet.adrs[0]);
  void* tmpl = digital ? static_cast<void*>(words) : static_cast<void*>(reals);
  const int32_t size = digital ? 2 : 4;

  if (Has(c, kFromFile)) {
    int32_t loaded = 0;
    bool perChannel = false;
    // File points that are missing get the digital state, 0 when the channel is relative, or
    // otherwise the holding. The file supplies the template without the after-stimulus points.
    const double fill = digital ? static_cast<uint16_t>(GetDigitalOutState_Tanq()) : Has(c, kRelative) ? 0.0 : h;
    if (!LoadFile_StimGen(b.sequence->EntryName, b.n, j, b.main - AfterStimPoints_StimGen, size, tmpl, fill, loaded,
                          perChannel))
      return false;
    c->TemplateFromFile = perChannel;
  }

  int32_t position = 0, switchAt = -1;
  bool continuous = false;
  const int32_t switchSegment = b.modeSwitch < 0 ? -b.modeSwitch : b.modeSwitch;
  for (int32_t i = 1; StimSegment* s = static_cast<StimSegment*>(Get_Tree(c, i)); ++i) {
    if (!digital && (s->VoltageSource == 1 || (i == 1 && s->SegmentClass == 1))) c->DependsOnHolding = true;
    // switchAt is the sample where segment |modeSwitch| starts; the sign of modeSwitch only
    // chooses the direction of the switch.
    if (b.modeSwitch != 0 && i == switchSegment && switchAt < 0) switchAt = position;
    if (!Segment_StimGen(b.sequence, c, s, b.n, size, tmpl, b.main, h, running, position, continuous, b.gapFree))
      return false;
    // last follows the running level only through segments that are in the template.
    if (SegmentInTemplate_StimDecode(b.n, b.sequence, s)) last = running;
  }
  const int32_t written = std::clamp(position, 0, b.main);

  if (digital) {
    if (!DigitalRest(b, c, words, written, last, h, continuous, switchAt)) return false;
    HoldDacUnits_StimGen[slot] = ToDac(LastAmplitudes_StimGen[slot] + c->DacOffset);
  } else {
    // Only the math channel is rescaled after the switch point: by 1 / m or by m. A non-finite
    // factor leaves the values as they are.
    if (switchAt >= 0 && j == b.mathChannel) {
      const double m = GetCCMultiplier_StimCheckHooks(slot);
      const double factor = b.modeSwitch > 0 ? 1.0 / m : m;
      if (std::isfinite(factor))
        for (int32_t i = switchAt; i < written; ++i) reals[i] = static_cast<float>(reals[i] * factor);
    }
    // The rest level after the segments: the wavelength's volts, the last level when held, the
    // last level without updating lastAmplitude when continuous, or else the holding.
    double rest = h, lastAmplitude = h;
    if (Has(c, kWavelength)) {
      rest = lastAmplitude = WavelengthToVolts_StimGen(last);
    } else if (c->HoldLastSeg) {
      rest = lastAmplitude = last;
    } else if (continuous) {
      rest = last;
    }
    LastAmplitudes_StimGen[slot] = lastAmplitude;
    if (Has(c, kDacScaling)) rest = DoScaledDacValue_StimGen(c, rest);
    std::fill(reals + written, reals + b.main, static_cast<float>(rest));
    // DA value = units per volt × volts + offset; a NaN point gets the DA value of the holding.
    ConvertToDac(reals, mainBuffer[slot], b.main, c->DacUnitsPerVolt, c->DacOffset,
                 c->DacUnitsPerVolt * h + c->DacOffset);
    double s = c->DacUnitsPerVolt;
    // The held DA value uses the DacTheo scale only for scaled outputs within the setup's channel
    // count.
    if (Has(c, kDacScaling) && slot < kDacChannels_Setup) s *= Settings_Setup.DacTheo[slot].Scale;
    HoldDacUnits_StimGen[slot] = ToDac(s * lastAmplitude + c->DacOffset);
  }
  LeakHoldDacUnits_StimGen[slot] = HoldDacUnits_StimGen[slot];
  MainPulse_StimGen[slot] = LeakPulse_StimGen[slot] = AltLPulse_StimGen[slot] = mainBuffer[slot];

  if (b.sequence->NumberOfLeaks <= 0) return true;
  const int32_t leak = std::clamp(b.leak, 0, b.main);
  LeakPulse_StimGen[slot] = AltLPulse_StimGen[slot] = leakBuffer[slot];
  if (!c->LeakOn) {
    // A channel without leak pulses holds its post-template DA value through every leak point.
    std::fill(leakBuffer[slot], leakBuffer[slot] + leak, HoldDacUnits_StimGen[slot]);
  } else if (digital) {
    if (b.main > leak)
      RemoveConditioningSegments(b.sequence, c, b.n, reinterpret_cast<const char*>(mainBuffer[slot]),
                                 reinterpret_cast<char*>(leakBuffer[slot]), leak, b.main, 2);
    else
      std::memcpy(leakBuffer[slot], mainBuffer[slot], static_cast<size_t>(leak) * 2);
  } else {
    if (b.main > leak)
      RemoveConditioningSegments(b.sequence, c, b.n, reinterpret_cast<const char*>(reals),
                                 reinterpret_cast<char*>(reals), leak, b.main, 4);
    // Every value v becomes leak holding + LeakSize x (v - h), its mirror
    // 2 x leak holding minus that: both straight lines of v, converted in
    // one pass each.
    const double leakHolding = c->LeakHoldMode == 1 ? c->Holding + c->LeakHold : c->LeakHold;
    const double units = c->DacUnitsPerVolt, offset = c->DacOffset, size = c->LeakSize;
    const double held = units * leakHolding + offset;
    ConvertToDac(reals, leakBuffer[slot], leak, units * size, units * (leakHolding - size * h) + offset, held);
    LeakHoldDacUnits_StimGen[slot] = ToDac(held);
    if (c->LeakAlternate) {
      AltLPulse_StimGen[slot] = altLeakBuffer[slot];
      ConvertToDac(reals, altLeakBuffer[slot], leak, -units * size, units * (leakHolding + size * h) + offset, held);
    }
  }
  return true;
}

void AppendThousands(StrOut text, int64_t points) {
  // Rounds up, so 1001 points show as 2 ksamples; the allocated figure below rounds down.
  const int64_t k = (points + 999) / 1000;
  Integer_Decode(static_cast<int32_t>(std::min<int64_t>(k, INT32_MAX)), text, 0);
}

void TooLongAlert(int32_t templatePoints, int32_t leak, int32_t conditioning) {
  char text[256] = "Stim. template too long:";
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "   required:  ");
  AppendThousands(text, leak);
  if (conditioning > 0) {
    Concat_Strings(text, " + ");
    AppendThousands(text, conditioning);
    Concat_Strings(text, " = ");
    AppendThousands(text, templatePoints);
  }
  Concat_Strings(text, "ksamples");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "   allocated: ");
  Integer_Decode(State_StimBase.MaxStimPoints / 1000, text, 0);
  Concat_Strings(text, "ksamples");
  OK_Alert(text);
}

}  // namespace

// Releases every buffer and restores the defaults. In GLP state the tell-tale files are ignored.
// An AfterStimPoints value of 16 or more gives 16, a positive one is rounded, and anything else,
// NaN included, gives 0.
void InitTemplates_StimGen() {
  ReleaseAll();
  ImmediateLimit_StimGen = 0.0;
  AfterStimPoints_StimGen = 8;
  for (double& p : actualParams) p = 0.0;
  Reset_StimGen();
  if (State_StimBase.GLP) return;
  if (Exists_TellTaleFile("ADWait.On")) ImmediateLimit_StimGen = Number_TellTaleFile("ADWait.On");
  if (Exists_TellTaleFile("AfterStimPoints.On")) {
    const double v = Number_TellTaleFile("AfterStimPoints.On");
    AfterStimPoints_StimGen = v >= kMaxAfterPoints ? kMaxAfterPoints : v > 0.0 ? static_cast<int32_t>(std::lround(v)) : 0;
  }
}

// Buffers stay allocated; only the slot pointers and the validity mark are dropped.
void Reset_StimGen() {
  for (int32_t i = 0; i < kDaSlots_StimGen; ++i) {
    mainBuffer[i] = leakBuffer[i] = altLeakBuffer[i] = nullptr;
    MainPulse_StimGen[i] = LeakPulse_StimGen[i] = AltLPulse_StimGen[i] = nullptr;
  }
  InvalidateSeq_StimGen();
}

void InvalidateSeq_StimGen() { lastGeneratedSeq = nullptr; }

void Shutdown_StimGen() {
  Reset_StimGen();
  ReleaseAll();
}

// Keeps the buffer while it is large enough. Release runs before UseHeap, so an old block goes
// back to the heap it came from before buffersHeap changes.
int16_t* GetHardLeakBuffer_StimGen() {
  const int32_t size = TemplateBytes();
  if (hardLeakBuffer && hardLeakBufferSize >= size) return static_cast<int16_t*>(hardLeakBuffer);
  Release(hardLeakBuffer, hardLeakBufferSize);
  hardLeakBufferSize = 0;
  if (!State_StimBase.ScratchHeap || size <= 0) return nullptr;
  UseHeap();
  Allocate_Buffer(State_StimBase.ScratchHeap, size, hardLeakBuffer);
  // The scratch heap hands back what an earlier block held: a leak
  // template starts empty, never with bytes no leak sweep wrote.
  if (hardLeakBuffer) {
    hardLeakBufferSize = size;
    std::memset(hardLeakBuffer, 0, static_cast<size_t>(size));
  }
  return static_cast<int16_t*>(hardLeakBuffer);
}

// Anything over 0.2 is never immediate; otherwise dragging in selection mode 1 or a duration
// within ImmediateLimit_StimGen qualifies.
bool ImmediateMode_StimGen(double duration, bool allowDrag) {
  if (duration > 0.2) return false;
  if (allowDrag && GetSelectionMode_ModDialog() == 1) return true;
  return duration <= ImmediateLimit_StimGen;
}

// Unlike DoPresentHolding, also stores the amplifier's factor and offset on an analog stim-scale
// channel.
double PresentHolding_StimGen(Stimulation* sequence, StimChannel* channel, int32_t n) {
  if (!channel) return 0.0;
  bool amplifier = false;
  if (channel->DacMode == 1 && Has(channel, kStimScale)) {
    double units = 0.0, offset = 0.0;
    amplifier = AmplStimFactor_StimCheckHooks(channel->DacChannel, units, offset);
    if (amplifier) {
      channel->DacUnitsPerVolt = units;
      channel->DacOffset = offset;
    }
  }
  return DoPresentHolding(sequence, channel, n, amplifier);
}

bool Stimulus_StimGen(Stimulation* sequence, int32_t n, int32_t& mainPoints, int32_t& leakPoints,
                      int32_t mathChannel, int32_t modeSwitch, bool gapFree) {
  if (!sequence || n < 1 || n > sequence->NumberSweeps) {
    WriteAlertLine_TermIO("StimGen.Stimulus: illegal parameters.");
    return false;
  }
  Reset_StimGen();
  const int32_t templatePoints = SweepTemplatePoints_StimDecode(n, sequence);
  const int32_t conditioning = MaxCondPoints_StimDecode(n, sequence);
  // Example: 10000 template points, 8 after-stimulus points and 2000 conditioning points give
  // mainPoints 10008 and leakPoints 8008.
  const int64_t mainLong = int64_t{templatePoints} + AfterStimPoints_StimGen;
  mainPoints = static_cast<int32_t>(std::min<int64_t>(mainLong, INT32_MAX));
  leakPoints = static_cast<int32_t>(std::clamp<int64_t>(mainLong - conditioning, INT32_MIN, INT32_MAX));
  if (State_StimBase.MaxStimPoints < templatePoints) {
    TooLongAlert(templatePoints, leakPoints, conditioning);
    return false;
  }
  if (!DacChannelNumber_CheckStim(sequence, true)) return false;
  if (!AllocateBuffers()) return false;

  double* pool = PoolRoot_StimHooks() ? PoolRoot_StimHooks()->ParamValues[0] : nullptr;
  // Sweep 1 restarts the file alerts and scheme choice and snapshots the pool. Later sweeps write
  // that snapshot back over any changed pool field, so every sweep is built with the sweep-1
  // parameters.
  if (n <= 1) {
    FileAlert_StimGen = true;
    AllowGlobal_StimGen = 0;
    for (int32_t i = 0; i < kParams_Stim; ++i) actualParams[i] = pool ? pool[i] : 0.0;
  }
  for (int32_t i = 0; pool && i < kParams_Stim; ++i) {
    if (pool[i] == actualParams[i]) continue;
    pool[i] = actualParams[i];
    UpdateParamField_StimCheckHooks(i);
  }

  Build b{sequence, n, mainPoints, leakPoints, mathChannel, modeSwitch, gapFree};
  // j is the channel index used in template file names and compared with mathChannel. Any failing
  // channel aborts the build with lastGeneratedSeq still null.
  for (int32_t j = 1; StimChannel* c = static_cast<StimChannel*>(Get_Tree(sequence, j)); ++j)
    if (!Channel(b, c, j)) return false;
  lastGeneratedSeq = sequence;
  return true;
}

// True only when the last build of this sequence can be replayed for sweep n; each false below
// demands a rebuild.
bool ValidSeq_StimGen(Stimulation* sequence, int32_t n) {
  if (!sequence || sequence != lastGeneratedSeq || n < 1 || n > sequence->NumberSweeps) return false;
  if (!ParamsInForce()) return false;
  for (int32_t j = 1; StimChannel* c = static_cast<StimChannel*>(Get_Tree(sequence, j)); ++j) {
    if (c->DacMode == 0) continue;
    if (c->HoldLastSeg) return false;
    if (!c->IsFixed && n != c->TemplateSweep) return false;
    // Non-fixed channels need a template built for this very sweep; fixed ones reuse any template
    // from sweep 2 on.
    if (c->TemplatePoints <= 0 && (n <= 1 || !c->IsFixed)) return false;
    if (Digital(c)) {
      // A digital channel's Holding must still match the present output state after rounding.
      if (!(std::round(c->Holding) == static_cast<uint16_t>(GetDigitalOutState_Tanq()))) return false;
    } else if (Has(c, kStimScale) && c->DacChannel >= 0 && c->DacChannel < kDacChannels_Digitizer) {
      const DigitizerChannel& d = IO_Digitizer.Dac[c->DacChannel];
      const double board = DacUnitsPerVolt_TanqBase[c->DacChannel];
      // A board scale of 0 makes the compared ratio 0.
      if (!Similar(c->DacOffset, d.Offset) || !Similar(board != 0.0 ? c->DacUnitsPerVolt / board : 0.0, d.Scale))
        return false;
      if (c->DependsOnHolding && (!ValidHolding_StimCheckHooks(sequence) || !Similar(c->Holding, d.AmplHolding)))
        return false;
    }
    // A file template that is not per channel is reloaded for each new sweep.
    if (Has(c, kFromFile) && n != c->TemplateSweep && !c->TemplateFromFile) return false;
  }
  return true;
}
