// Starting and halting runs of stimulation and sampling, the DA cache.
#include <climits>
#include <cstring>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/RealTime.h"
#include "daq/ADTimerTask.h"
#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"
#include "daq/TanqDrivers.h"
#include "daq/TanqPrivate.h"

// The DA and AD channel counts of the last start, after trimming and padding; SetStartConditions
// sets them.
int32_t ActiveDacChannels = 1;
int32_t ActiveAdcChannels = 1;
// The counts as the caller passed them, recorded before validation.
int32_t ActiveDacWriteChan = 0;
int32_t ActiveAdcReadChan = 0;
// FifoSamples samples, plus NumberDacChannels_TanqBase samples of slack, in the buffer named
// "FifoCache".
int16_t* FifoCache = nullptr;
int32_t FifoSamples = 0;
bool UseTimerThread = false;
bool Overflowed = false;
// Time of the last start. Overflowed is cleared at each start, and WaitingForTrigger follows mode
// bit 8.
double LastAvailableTime = 0.0;
bool WaitingForTrigger = false;

namespace tanq_layer {

namespace {

// Codes not listed here are on rack 2; code 9 on DA and code 17 on AD move to rack 2 when
// UseSecondVexaPorts is set.
bool OnRack1Dac(int32_t code) {
  return (code >= 0 && code <= 3) || code == 8 || code == 10 || (code == 9 && !UseSecondVexaPorts);
}
bool OnRack1Adc(int32_t code) {
  return (code >= 0 && code <= 7) || code == 16 || code == 18 || (code == 17 && !UseSecondVexaPorts);
}

void SetStartConditions(int32_t da, int32_t ad) {
  ActiveDacChannels = da;
  ActiveAdcChannels = ad;
  SetPipelineLength(da, ad);
  // TanqState becomes 2 after a successful start and 3 after an error, and stays 0 when it was 0.
  if (TanqState != 0) TanqState = Result != 0 ? 3 : 2;
  Overflowed = false;
}

void Start_TanqAandB_Acquisition(int32_t ticks, uint16_t mode) {
  // Runs only after SetStartConditions has set state 2.
  if (TanqState != 2) return;
  if (ActiveBoard == TanqB_BoardKind)
    Result = LoxarB_SetSamplingInterval(TanqData, ticks, false);
  else if (ActiveBoard == TanqA_BoardKind)
    Result = LoxarA_SetSamplingInterval(TanqData, ticks);
  else {
    Fail("\"Start_TanqAandB_Acquisition\" not allowed.");
    return;
  }
  if (Result == 0) {
    // Bit 8 selects the external trigger and bit 1 stimulation; bits 4 and 2 are inverted. For
    // example, mode 9 sets all four flags.
    bool trigger = (mode & 8) != 0, stimulate = (mode & 1) != 0, f3 = (mode & 4) == 0, f4 = (mode & 2) == 0;
    Result = ActiveBoard == TanqB_BoardKind ? LoxarB_Start(TanqData, trigger, stimulate, f3, f4)
                                            : LoxarA_Start(TanqData, trigger, stimulate, f3, f4);
  }
  if (Result != 0) ReportError();
}

}  // namespace

// Writes each of count source samples n times, stride samples apart. With n 3 and stride 1, a and
// b become a a a b b b.
void ExpandToCache(const int16_t* source, int16_t* destination, int32_t count, int32_t n, int32_t stride) {
  if (source == nullptr || destination == nullptr) return;
  for (int32_t k = 0; k < count; ++k)
    for (int32_t r = 0; r < n; ++r) {
      *destination = source[k];
      destination += stride;
    }
}

bool CreateFifoBuffer(int64_t samples) {
  // At least 16384 samples. A large enough existing cache is reused; a smaller one is freed and
  // reallocated.
  if (samples < 16384) samples = 16384;
  if (FifoSamples < samples) DeleteFifoBuffer();
  if (FifoCache != nullptr) return true;
  void* block = nullptr;
  // The byte count (samples plus slack) × 2 must fit in an int32. On failure FifoCache stays null
  // and false is returned.
  if (samples + NumberDacChannels_TanqBase <= INT32_MAX / 2) {
    BufferHandle buffer = Lookup_Buffer("FifoCache");
    if (buffer == nullptr) buffer = Create_Buffer("FifoCache", OneBlock_Buffer);
    if (buffer != nullptr)
      AllocateBlock_Buffer(buffer, static_cast<int32_t>((samples + NumberDacChannels_TanqBase) * 2), block);
  }
  if (block == nullptr) {
    WriteAlertLine_Hooks("  ## CreateFifoBuffer failed. ##  ");
    return false;
  }
  FifoCache = static_cast<int16_t*>(block);
  FifoSamples = static_cast<int32_t>(samples);
  return true;
}

void DeleteFifoBuffer() {
  BufferHandle buffer = Lookup_Buffer("FifoCache");
  if (buffer != nullptr) Delete_Buffer(buffer);
  // The pointers are reset even when no buffer is found.
  FifoCache = nullptr;
  FifoSamples = 0;
}

}  // namespace tanq_layer

using namespace tanq_layer;

bool StartStimAndSample_Tanq(int32_t daCount, int32_t adCount, int32_t daPoints, int32_t adPoints, uint16_t mode,
                             const int16_t* daCodes, const int16_t* adCodes, double& interval,
                             int16_t* const* daBuffers, int16_t* const* adBuffers, bool& immediateRead,
                             bool lastBlock, bool continuous) {
  if (TanqState == 0) return false;
  // Any run is halted before the guard procedure and FlushCache are called.
  ForceHalt_Tanq();
  if (GuardProc != nullptr) GuardProc();
  FlushCache();
  // Single-scan reading needs both the caller's request and AllowImmediateRead. immediateRead
  // becomes true again only when the board finishes the run in a single scan.
  bool immediate = immediateRead && AllowImmediateRead;
  immediateRead = false;
  ActiveAdcReadChan = adCount;
  ActiveDacWriteChan = daCount;
  if (daCount < 0 || adCount < 0 || daCount > 14 || adCount > 22 || daPoints < 0 || adPoints < 0) {
    Fail("Invalid channel or point count.");
    return false;
  }
  // Local arrays of 64 entries, so Tanq-A/B can pad to seqLength. Missing codes become 0 and
  // missing buffers null.
  int16_t da[kMaxSequence] = {}, ad[kMaxSequence] = {};
  int16_t* daBufs[kMaxSequence] = {};
  int16_t* adBufs[kMaxSequence] = {};
  for (int32_t i = 0; i < daCount; ++i) {
    da[i] = daCodes != nullptr ? daCodes[i] : 0;
    daBufs[i] = daBuffers != nullptr ? daBuffers[i] : nullptr;
  }
  for (int32_t i = 0; i < adCount; ++i) {
    ad[i] = adCodes != nullptr ? adCodes[i] : 0;
    adBufs[i] = adBuffers != nullptr ? adBuffers[i] : nullptr;
  }
  bool tanqH = ActiveBoard == LoxarH_BoardKind, loxarD = ActiveBoard == LoxarD_BoardKind;
  if (tanqH || loxarD) {
    // Without DA output, daCount is 0 and da[0] is 0, or 4 on Tanq-H when every AD code is on rack
    // 2.
    if (int64_t(daCount) * daPoints < 1) {
      daCount = 0;
      da[0] = 0;
      bool allRack2 = adCount > 0;
      for (int32_t i = 0; i < adCount; ++i)
        if (OnRack1Adc(ad[i])) allRack2 = false;
      if (tanqH && allRack2) da[0] = 4;
    }
    while (daCount > 1 && da[daCount - 1] == da[0]) --daCount;
    while (adCount > 1 && ad[adCount - 1] == ad[0]) --adCount;
    // Without sampling, one AD entry with no buffer runs for daPoints points. Its code is 0; on
    // Loxar D it is the first channel of the first unit with an active DA code (unit 1 of 2 with
    // 16 channels gives 8); on Tanq-H it is 8 when all DA codes are on rack 2.
    if (int64_t(adCount) * adPoints < 1) {
      adCount = 1;
      adPoints = daPoints;
      ad[0] = 0;
      adBufs[0] = nullptr;
      if (loxarD) {
        for (int32_t u = 0; u < ActiveUnits; ++u)
          if (UnitHasActiveDac_LoxarDInterface(u, daCount, da)) {
            ad[0] = static_cast<int16_t>(u * (NumberAdcChannels_TanqBase / ActiveUnits));
            break;
          }
      } else {
        bool allRack2 = daCount > 0;
        for (int32_t i = 0; i < daCount; ++i)
          if (OnRack1Dac(da[i])) allRack2 = false;
        if (allRack2) ad[0] = 8;
      }
    }
  }
  int32_t seqLength = 0, ticks = 0;
  int16_t daSlots[kBufferList], adSlots[kBufferList];
  double realised = 0.0, step = 0.0;
  // Fills seqLength, the slots, ticks, step and Compression, and may change interval.
  if (!DoGetIntervalAndCompression(seqLength, daCount, adCount, da, ad, daSlots, adSlots, interval, realised, step,
                                   ticks, Compression)) {
    Fail("Channels cannot be scheduled.");
    return false;
  }
  if (IsTanqAB()) {
    if (seqLength > kMaxSequence) {
      Fail("Invalid channel or point count.");
      return false;
    }
    // The first DA code and buffer and the first AD code repeat up to seqLength, e.g. DA {2} with
    // seqLength 3 becomes {2, 2, 2}.
    for (int32_t i = daCount; i < seqLength; ++i) {
      da[i] = da[0];
      daBufs[i] = daBufs[0];
    }
    for (int32_t i = adCount; i < seqLength; ++i) ad[i] = ad[0];
    daCount = adCount = seqLength;
  }
  // For example, Compression 4, daPoints 100 and daCount 2 give daTotal 800.
  int64_t daPointsC = int64_t(Compression) * daPoints, adPointsC = int64_t(Compression) * adPoints;
  int64_t daTotal = daCount * daPointsC, adTotal = adCount * adPointsC;
  // With no DA samples the stimulate bit is cleared. Without that bit, DA is dropped and lastBlock
  // is cleared.
  if (daTotal < 1) mode &= static_cast<uint16_t>(~1u);
  if (!(mode & 1)) {
    daCount = 0;
    daTotal = 0;
    lastBlock = false;
  }
  int64_t maxTotal = adTotal > daTotal ? adTotal : daTotal;
  if (maxTotal > INT32_MAX / 4) {
    Fail("Too many samples.");
    return false;
  }
  int32_t prefill = static_cast<int32_t>(daTotal);
  bool useTask = false;
  if (maxTotal > FIFOLength_TanqBase) {
    if (IsTanqAB()) useTask = AllowTimerTask;
    if (daTotal > FIFOLength_TanqBase) {
      lastBlock = false;
      // Only the first FIFO's worth of whole DA frames is written before the start. For example, a
      // FIFO of 1000 with daCount 3 gives 999.
      prefill = (FIFOLength_TanqBase / daCount) * daCount;
    }
  }
  // Slot boards with compression below 2 take the caller's buffers directly and need no cache.
  if (!(IsSlotBoard() && Compression < 2) && !CreateFifoBuffer(maxTotal)) return false;
  int16_t* list[kBufferList] = {};
  if (IsSlotBoard()) {
    for (int32_t i = 0; i < daCount; ++i) {
      if (Compression < 2) {
        list[i] = daBufs[i];
      } else {
        // Each compressed channel gets its own block of daPointsC samples in FifoCache.
        list[i] = FifoCache + i * daPointsC;
        ExpandToCache(daBufs[i], list[i], daPoints, Compression, 1);
      }
    }
  }
  if (loxarD) {
    // The codes are remapped after scheduling, so the remap affects only this call.
    if (UseSecondVexaPorts) {
      for (int32_t i = 0; i < daCount; ++i)
        if (da[i] == 9) da[i] = 12;
      for (int32_t i = 0; i < adCount; ++i)
        if (ad[i] == 17) ad[i] = 20;
    }
    immediateRead = immediate;
    UseTimerThread = false;
    Result = StartStimAndSample_LoxarDInterface(daCount, adCount, static_cast<int32_t>(daPointsC),
                                                static_cast<int32_t>(adPointsC), da, ad, step * ticks, list, adBufs,
                                                immediateRead, (mode & 8) != 0, (mode & 1) != 0);
    if (Result != 0) {
      ReportError();
      return false;
    }
    SetStartConditions(daCount, adCount);
    // The immediate read has already completed the run, so the state returns to 1.
    if (immediateRead) TanqState = 1;
  } else if (tanqH) {
    bool rack1 = false, rack2 = false;
    for (int32_t i = 0; i < daCount; ++i) {
      DacSequence[i] = static_cast<int16_t>(ConvertToTanqHDacValue(da[i]));
      (OnRack1Dac(da[i]) ? rack1 : rack2) = true;
    }
    // Single-scan reading is refused when the DA codes use both racks.
    if (immediate && rack1 && rack2) immediate = false;
    if (adPointsC < daPointsC) adPointsC = daPointsC;
    for (int32_t i = 0; i < adCount; ++i) {
      AdcSequence[i] = static_cast<int16_t>(ConvertToTanqHAdcValue(ad[i]));
      // In single-scan mode the AD buffers follow the DA buffers in list.
      if (immediate) list[daCount + i] = adBufs[i];
    }
    int32_t single = immediate ? 1 : 0;
    Result = LoxarH_StartStimAndSample(TanqData, daCount, adCount, static_cast<int32_t>(daPointsC),
                                       static_cast<int32_t>(adPointsC), (mode & 8) != 0, LoxarH_ExtTriggerMode,
                                       (mode & 1) != 0, lastBlock, DacSequence, AdcSequence, daSlots, adSlots, step,
                                       ticks, ticks, list, single);
    if (Result != 0) {
      ReportError();
      return false;
    }
    if (single != 0) {
      immediateRead = true;
      UseTimerThread = false;
    } else {
      // The timer thread is skipped only for a last block shorter than 1 s; for example, 10 µs ×
      // 50000 = 0.5 s.
      UseTimerThread = !lastBlock || interval * maxTotal >= 1.0;
    }
    SetStartConditions(daCount, adCount);
  } else {
    SetSequence(seqLength, daCount, adCount, da, ad, (mode & 1) != 0);
    if (prefill > 0) {
      FillDacCache_Tanq(daCount, daPoints, Compression, daBufs, 0, FifoCache);
      if (ActiveBoard == TanqB_BoardKind && lastBlock && prefill < 3) {
        // The board needs three samples to output one: the last repeated.
        if (daCount == 1) {
          // For example, daCount 1 and prefill 1 copy sample 0 into samples 1 and 2, and prefill
          // becomes 3.
          FifoCache[prefill] = FifoCache[prefill + 1] = FifoCache[prefill - 1];
        } else {
          FifoCache[prefill] = FifoCache[prefill - 2];
          FifoCache[prefill + 1] = FifoCache[prefill - 1];
        }
        prefill += 2;
      }
      WriteToDacFIFO_Tanq(FifoCache, prefill, !lastBlock, lastBlock);
    }
    SetStartConditions(daCount, adCount);
    // With the timer task, acquisition starts only after the task is running.
    if (!useTask) Start_TanqAandB_Acquisition(ticks, mode);
  }
  if (useTask) {
    int32_t r = Start_ADTimerTask(FifoCache, static_cast<int32_t>(adTotal), static_cast<int32_t>(daTotal), prefill,
                                  FifoSamples, Compression * adCount, step, continuous);
    if (r != 0) {
      Fail(StrIn::C(r == -1   ? "Timer thread: mutex error."
                    : r == -2 ? "Timer thread failed to start."
                    : r == -3 ? "Timer thread: allocation error."
                              : "Timer thread error."));
      // A task failure halts the board and leaves Result at -1.
      ForceHalt_Tanq();
      Result = -1;
      return false;
    }
    Start_TanqAandB_Acquisition(ticks, mode);
  }
  LastAvailableTime = GetTime_RealTime();
  WaitingForTrigger = (mode & 8) != 0;
  // True when an immediate read was done or the start left state 2.
  return immediateRead || TanqState == 2;
}

// The state becomes 1 whatever the stop returns; Result keeps the stop status without reporting
// it.
void ForceHalt_Tanq() {
  if (TanqState == 0) return;
  Stop_ADTimerTask();
  switch (ActiveBoard) {
    case TanqA_BoardKind: Result = LoxarA_Stop(TanqData); break;
    case TanqB_BoardKind: Result = LoxarB_Stop(TanqData); break;
    case LoxarH_BoardKind: Result = LoxarH_Stop(TanqData); break;
    case LoxarD_BoardKind: Result = Stop_LoxarDInterface(); break;
    default: break;
  }
  TanqState = 1;
}

void Halt_Tanq() {
  // Halts only when the state is above 1, which includes the error state 3.
  if (TanqState > 1) ForceHalt_Tanq();
}

void SetGuard_Tanq(GuardProc_Tanq proc, bool on) { GuardProc = on ? proc : nullptr; }

void FillDacCache_Tanq(int32_t channels, int32_t points, int32_t compression, int16_t* const* buffers,
                       int32_t offset, int16_t* cache) {
  // The layout is interleaved: channel i, point k goes to cache[k × channels + i]. With
  // compression, each point repeats compression times; for example, 2 channels with compression 2
  // put a0 at 0 and 2 and b0 at 1 and 3. Null buffers leave their slots untouched.
  if (cache == nullptr || buffers == nullptr || channels < 1 || points < 1) return;
  if (compression >= 2) {
    for (int32_t i = 0; i < channels; ++i)
      if (buffers[i] != nullptr) ExpandToCache(buffers[i] + offset, cache + i, points, compression, channels);
  } else if (channels == 1) {
    if (buffers[0] != nullptr) std::memcpy(cache, buffers[0] + offset, static_cast<size_t>(points) * 2);
  } else {
    for (int32_t i = 0; i < channels; ++i)
      if (buffers[i] != nullptr)
        for (int32_t k = 0; k < points; ++k) cache[int64_t(k) * channels + i] = buffers[i][offset + k];
  }
}

void CompressData_Tanq(const int16_t* source, int16_t* destination, int32_t count, int32_t compression,
                       int32_t average, int32_t step) {
  if (destination == nullptr || source == nullptr) return;
  // Output k averages the first min(average, compression) samples of group k. Groups are
  // compression × step apart and samples within a group are step apart, so compression 4, average
  // 2 and step 3 average source[12k] and source[12k+3]. The integer division truncates toward
  // zero.
  int32_t n = average < compression ? average : compression;
  if (n < 1) n = 1;
  for (int32_t k = 0; k < count; ++k) {
    const int16_t* group = source + int64_t(k) * compression * step;
    int32_t sum = 0;
    for (int32_t m = 0; m < n; ++m) sum += group[int64_t(m) * step];
    destination[k] = static_cast<int16_t>(sum / n);
  }
}
