// Sample interval, compression, Tanq-H slots, Tanq-A/B sequence words,
// pipeline length and channel offsets.
#include <cmath>

#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"
#include "daq/TanqDrivers.h"
#include "daq/TanqPrivate.h"

// -1 until SetSequence first runs.
int32_t SequenceLength = -1;
// The words last handed to the board; Tanq-B compares new words with them to skip an unchanged
// upload.
int32_t SequenceRAM[64];
// The DA and AD codes per sequence position, filled by SetSequence with short lists padded by
// their first entry.
int16_t DacSequence[64];
int16_t AdcSequence[64];
// Set by SetSequence and cleared by the first ReadFromAdcFIFO_Tanq after it, once the pipeline
// samples are dropped; while set, GetReadAvailable_Tanq subtracts PipelineLength + 1 from the
// board count.
bool FIFOReset = false;
int32_t PipelineLength = 0;
// Raw samples taken per user point; intervals longer than kLongestStep per step are reached by
// raising it.
int32_t Compression = 1;

namespace tanq_layer {

namespace {

// Longest step, in seconds, per channel or slot cycle.
constexpr double kLongestStep = 0.05;

// std::lround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
int32_t RoundHalfAway(double x) { return static_cast<int32_t>(std::lround(x)); }

// Clamps interval to MinSamplingTime..MaxSamplingTime, rounds it to whole ticks and writes the
// realised interval back. Example: an interval of 10.4 ticks becomes 10 ticks and 10 * SecPerTick.
int32_t SecondsToTicks(double& interval) {
  if (interval < MinSamplingTime) interval = MinSamplingTime;
  if (interval > MaxSamplingTime) interval = MaxSamplingTime;
  int32_t ticks = RoundHalfAway(interval / SecPerTick);
  interval = ticks * SecPerTick;
  return ticks;
}

// Places each Tanq-H channel in a time slot numbered from 1; 0 means no slot, as for the fast
// ports. DA channels of each rack fill slots two at a time: the first two rack-1 channels take
// slot 1, the next two slot 2. AD channels take the first of 22 slots where their converter is
// free. It fails on an unknown AD code or when 22 slots do not suffice, and slots ends as the
// highest slot used.
bool GetTanqHChannelSlots(int32_t daCount, int32_t adCount, const int16_t* daCodes, const int16_t* adCodes,
                          int16_t* daSlots, int16_t* adSlots, int32_t& slots) {
  for (int32_t i = 0; i < kBufferList; ++i) daSlots[i] = adSlots[i] = 0;
  int32_t rack1 = 0, rack2 = 0;
  for (int32_t i = 0; i < daCount; ++i) {
    int32_t v = ConvertToTanqHDacValue(daCodes[i]);
    if (v == LoxarH_DigOutFastPort) continue;
    if (v < 4 || v == LoxarH_DigOutUserPort || v == LoxarH_DigOutVexaPort)
      daSlots[i] = static_cast<int16_t>(rack1++ / 2 + 1);
    else
      daSlots[i] = static_cast<int16_t>(rack2++ / 2 + 1);
  }
  int32_t k = rack1 > rack2 ? rack1 : rack2;
  // Example: three rack-1 DA channels and one rack-2 one give k 3 and 2 slots.
  slots = (k + 1) / 2;
  bool used[22][4] = {};
  for (int32_t i = 0; i < adCount; ++i) {
    int32_t v = ConvertToTanqHAdcValue(adCodes[i]);
    if (v == LoxarH_DigInFastPort) continue;
    int32_t p = 0, c = -1;
    // The digital inputs of a rack take whichever converter of its pair is free.
    bool digital1 = v == LoxarH_DigInUserPort || v == LoxarH_DigInVexaPort;
    bool digital2 = v == LoxarH_DigInUserPort + 3 || v == LoxarH_DigInVexaPort + 3 || v == LoxarH_DigInFastPort + 3;
    for (p = 0; p < 22 && c < 0; ++p) {
      if (digital1 || digital2) {
        int32_t first = digital1 ? 0 : 2;
        if (!used[p][first])
          c = first;
        else if (!used[p][first + 1])
          c = first + 1;
      } else if (v >= 0 && v < 16) {
        // Analog inputs 0 to 15 are bound to converter v / 4, four inputs to each.
        if (!used[p][v / 4]) c = v / 4;
      } else {
        return false;
      }
      if (c >= 0) break;
    }
    if (c < 0) return false;
    adSlots[i] = static_cast<int16_t>(p + 1);
    used[p][c] = true;
    // A channel placed in a later slot blocks both converters of its pair in the slot before it.
    // Example: inputs 0 and 1 share converter 0, so they take slots 1 and 2, and converters 0 and
    // 1 of slot 1 are then marked used.
    if (p > 0) used[p - 1][(c / 2) * 2] = used[p - 1][(c / 2) * 2 + 1] = true;
    if (p + 1 > slots) slots = p + 1;
  }
  return true;
}

// Tanq-A sequence word: bits 0-2 hold 7 minus the AD mapping, or 0x20 without an AD code 0..15.
// Bits 3-4 hold 3 minus the DA mapping, or 0x40 without a DA code 0..7.
int32_t TanqASeqWord(int32_t daCode, int32_t adCode) {
  int32_t w = adCode >= 0 && adCode < 16 ? (7 - AdcMappings[adCode]) & 7 : 0x20;
  if (daCode >= 8 || daCode < 0)
    w |= 0x40;
  else
    w |= ((3 - DacMappings[daCode]) << 3) & 0x18;
  return w;
}

// Tanq-B sequence word: bits 7-10 hold the AD mapping, or 0x400 without an AD code 0..15. Bits
// 11-13 hold the DA mapping; DA code 9 gives 0x2000 and any other code outside 0..7 gives 0x2800.
// Without a stimulus all three bits are set and update is ignored. last adds 0x4000 and update
// adds 0x8000.
int32_t TanqBSeqWord(int32_t daCode, int32_t adCode, bool update, bool last, bool stimulate) {
  int32_t w = adCode >= 0 && adCode < 16 ? (AdcMappings[adCode] << 7) & 0x780 : 0x400;
  if (last) w |= 0x4000;
  if (!stimulate) return w | 0x3800;
  if (daCode == 9)
    w |= 0x2000;
  else if (daCode >= 8 || daCode < 0)
    w |= 0x2800;
  else
    w |= (DacMappings[daCode] << 11) & 0x3800;
  if (update) w |= 0x8000;
  return w;
}

}  // namespace

// Fits the requested interval to the board and writes back the realised interval, the step, its
// ticks and the compression. A seqLength below 1 is replaced through the reference by
// PhysicalChannels_Tanq.
bool DoGetIntervalAndCompression(int32_t& seqLength, int32_t daCount, int32_t adCount, const int16_t* daCodes,
                                 const int16_t* adCodes, int16_t* daSlots, int16_t* adSlots, double& interval,
                                 double& realised, double& step, int32_t& ticks, int32_t& compression) {
  compression = 1;
  if (seqLength < 1) seqLength = PhysicalChannels_Tanq(daCount, adCount);
  if (!IsSlotBoard()) {
    step = interval / seqLength;
    // The negated test also sends a NaN step to MinSamplingTime.
    if (!(step >= MinSamplingTime)) {
      step = MinSamplingTime;
    } else if (step > kLongestStep) {
      // Example: interval 0.4 over 2 channels gives step 0.2, Compression 4 and step 0.05.
      // realised is then 0.1 and interval comes back as 0.4.
      compression = RoundHalfAway(step / kLongestStep);
      step = kLongestStep;
    }
    ticks = SecondsToTicks(step);
    realised = step * seqLength;
    interval = realised * compression;
    return true;
  }
  int32_t slots = 0;
  bool ok = ActiveBoard == LoxarH_BoardKind
                ? GetTanqHChannelSlots(daCount, adCount, daCodes, adCodes, daSlots, adSlots, slots)
                : GetSlots_LoxarDInterface(daCount, adCount, daCodes, adCodes, daSlots, adSlots, slots);
  if (!ok) return false;
  // Slot counts 3, 6, 7 and 9 are rounded up to 4, 8 and 10; 5 stays.
  if (slots == 3) slots = 4;
  if (slots == 6 || slots == 7) slots = 8;
  if (slots == 9) slots = 10;
  if (slots < 1) slots = 1;
  step = SecPerTick * slots;
  realised = interval;
  // One cycle through the slots is the shortest interval. Above kLongestStep, the cycle repeats
  // over 0.05 s and compression makes up the rest. This path applies no MaxSamplingTime clamp.
  if (!(step <= interval)) {
    realised = step;
  } else if (interval > kLongestStep) {
    realised = kLongestStep;
    compression = RoundHalfAway(interval / kLongestStep);
  }
  ticks = RoundHalfAway(realised / step);
  realised = ticks * step;
  interval = realised * compression;
  return true;
}

// Loads a new Tanq-A/B sequence of 1..kMaxSequence positions. Acquisition is initialized first,
// and FIFOReset makes the next AD read drop the pipeline samples. daSeq and adSeq need at least
// one entry even with a count of 0, since short lists repeat entry 0.
void SetSequence(int32_t seqLength, int32_t daCount, int32_t adCount, const int16_t* daSeq, const int16_t* adSeq,
                 bool stimulate) {
  if (TanqState == 0) return;
  if (!IsTanqAB()) {
    Fail("\"SetSequence\" not allowed.");
    return;
  }
  if (seqLength < 1 || seqLength > kMaxSequence) {
    Fail("\"SetSequence\" sequence too long.");
    return;
  }
  bool tanqB = ActiveBoard == TanqB_BoardKind;
  Result = tanqB ? LoxarB_InitializeAcquisition(TanqData) : LoxarA_InitializeAcquisition(TanqData);
  if (Result != 0) {
    ReportError();
    return;
  }
  bool sameLength = seqLength == SequenceLength;
  SequenceLength = seqLength;
  FIFOReset = true;
  int32_t daUsed = daCount > 1 ? daCount : 1, adUsed = adCount > 1 ? adCount : 1;
  for (int32_t i = 0; i < seqLength; ++i) {
    DacSequence[i] = i < daUsed ? daSeq[i] : daSeq[0];
    AdcSequence[i] = i < adUsed ? adSeq[i] : adSeq[0];
  }
  if (tanqB) {
    bool same = sameLength;
    for (int32_t i = 0; i < seqLength; ++i) {
      bool last = i == seqLength - 1;
      // The last position carries both the update and the last flag.
      int32_t w = TanqBSeqWord(DacSequence[i], AdcSequence[i], last, last, stimulate);
      if (w != SequenceRAM[i]) same = false;
      SequenceRAM[i] = w;
    }
    // Tanq-B is reloaded only when the length or a word changed; Tanq-A is always reloaded.
    if (!same) Result = LoxarB_SetSequence(TanqData, seqLength, SequenceRAM);
  } else {
    for (int32_t i = 0; i < seqLength; ++i) SequenceRAM[i] = TanqASeqWord(DacSequence[i], AdcSequence[i]);
    Result = LoxarA_SetSequence(TanqData, seqLength, SequenceRAM);
  }
  if (Result != 0) ReportError();
}

// Sets how many AD samples precede real data in a new sequence. For Tanq-B it grows with channels:
// 4 channels give 3 + 2 * 4 = 11.
void SetPipelineLength(int32_t daChannels, int32_t adChannels) {
  int32_t m = daChannels > adChannels ? daChannels : adChannels;
  if (ActiveBoard == TanqA_BoardKind)
    PipelineLength = 5;
  else if (ActiveBoard == TanqB_BoardKind)
    PipelineLength = m <= 1 ? 5 : 3 + 2 * m;
  else
    PipelineLength = 0;
}

}  // namespace tanq_layer

using namespace tanq_layer;

// Rounds the larger channel count up to a sequence length the boards run: 3 gives 4, 6 or 7 give
// 8, 9 gives 10, 11 to 16 give 16, 17 to 20 give 20. Counts of 0 or 1 give 1, and counts above 20
// stay as they are.
int32_t PhysicalChannels_Tanq(int32_t daCount, int32_t adCount) {
  int32_t n = daCount > adCount ? daCount : adCount;
  if (n <= 1) return 1;
  if (n == 2) return 2;
  if (n <= 4) return 4;
  if (n == 5) return 5;
  if (n <= 8) return 8;
  if (n <= 10) return 10;
  if (n <= 16) return 16;
  if (n <= 20) return 20;
  return n;
}

// Returns the interval clamped and rounded to whole ticks.
double CheckSampleInterval_Tanq(double interval) {
  SecondsToTicks(interval);
  return interval;
}

bool GetIntervalAndCompression_Tanq(int32_t seqLength, int32_t daCount, int32_t adCount, const int16_t* daCodes,
                                    const int16_t* adCodes, double& interval, double& step, int32_t& compression) {
  int16_t daSlots[kBufferList], adSlots[kBufferList];
  double realised = 0.0;
  int32_t ticks = 0;
  return DoGetIntervalAndCompression(seqLength, daCount, adCount, daCodes, adCodes, daSlots, adSlots, interval,
                                     realised, step, ticks, compression);
}

// Fills each channel's time offset within a sample and returns whether the fitted interval is
// positive. Slot boards use (slot - 1) ticks, and 0 for a channel without a slot. Tanq-B DA
// channels start at 0, while its AD channels get step minus the compressed interval. Otherwise
// channel i gets its share of realised: 0.1 over 4 positions gives 0, 0.025, 0.05 and so on.
// seqLength has already been replaced when it was below 1, so the division uses the fitted length.
bool GetOffsets_Tanq(int32_t seqLength, int32_t daCount, int32_t adCount, const int16_t* daCodes,
                     const int16_t* adCodes, double& interval, double* daOffsets, double* adOffsets) {
  int16_t daSlots[kBufferList], adSlots[kBufferList];
  double realised = 0.0, step = 0.0;
  int32_t ticks = 0, compression = 1;
  if (!DoGetIntervalAndCompression(seqLength, daCount, adCount, daCodes, adCodes, daSlots, adSlots, interval,
                                   realised, step, ticks, compression))
    return false;
  for (int32_t i = 0; i < daCount; ++i) {
    if (IsSlotBoard())
      daOffsets[i] = daSlots[i] > 0 ? SecPerTick * (daSlots[i] - 1) : 0.0;
    else if (ActiveBoard == TanqB_BoardKind)
      daOffsets[i] = 0.0;
    else
      daOffsets[i] = realised * i / seqLength;
  }
  for (int32_t i = 0; i < adCount; ++i) {
    if (IsSlotBoard())
      adOffsets[i] = adSlots[i] > 0 ? SecPerTick * (adSlots[i] - 1) : 0.0;
    else if (ActiveBoard == TanqB_BoardKind)
      adOffsets[i] = step - interval;
    else
      adOffsets[i] = realised * i / seqLength;
  }
  return interval > 0.0;
}
