// The data of a run: FIFO primitives, availability, reading, appending and
// the blocking runs.
#include <algorithm>
#include <cstring>

#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "daq/ADTimerTask.h"
#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"
#include "daq/TanqDebug.h"
#include "daq/TanqDrivers.h"
#include "daq/TanqPrivate.h"

namespace tanq_layer {

namespace {

// Seconds of GetTime_RealTime that a running acquisition may go without new points, when it is not
// waiting for a trigger, before AvailableStimAndSample_Tanq reports a timeout.
constexpr double kNoDataTimeout = 5.0;
// A blocking run that waits for its trigger gives up after this long.
constexpr double kTriggerWaitLimit = 60.0;
// Pause between polls in the wait loop of PolyStimAndSample_Tanq.
constexpr double kPollPause = 0.0002;

// Runs one DA and one AD channel through PolyStimAndSample_Tanq, passing the single code and
// buffer as one-element arrays; mode is 1 when stimulating, and the AD count is 1 only when
// sampling.
void DoStimAndSample(int32_t daCode, int32_t adCode, bool stimulate, bool sample, double& interval,
                     int16_t* daBuffer, int16_t* adBuffer, int32_t adLength, int32_t daPoints, int32_t adPoints) {
  // The AD count is clamped to the caller's buffer length and becomes 0 without a buffer, so
  // neither path writes past adBuffer.
  if (adPoints > adLength) adPoints = adLength;
  if (adBuffer == nullptr) adPoints = 0;
  // State 0 touches no driver and loops the stimulus back: with adPoints 10 and daPoints 4, the
  // first 4 AD samples are the DA samples and the other 6 are zero.
  if (TanqState == 0) {
    int32_t copied = 0;
    if (stimulate && daBuffer != nullptr) {
      copied = std::min(adPoints, daPoints);
      // memcpy counts bytes, two per int16_t sample.
      if (copied > 0) std::memcpy(adBuffer, daBuffer, static_cast<size_t>(copied) * 2);
    }
    for (int32_t k = copied; k < adPoints; ++k) adBuffer[k] = 0;
    return;
  }
  int16_t da[1] = {static_cast<int16_t>(daCode)}, ad[1] = {static_cast<int16_t>(adCode)};
  int16_t* daBuffers[1] = {daBuffer};
  int16_t* adBuffers[1] = {adBuffer};
  PolyStimAndSample_Tanq(1, sample ? 1 : 0, daPoints, adPoints, stimulate ? 1 : 0, da, ad, interval, daBuffers,
                         adBuffers);
}

}  // namespace

// Builds the debug line used by the FIFO routines at debug status 3: the title and time, then
// count and TanqState separated by a comma.
void DebugLine(const char* title, int32_t count, StrOut line) {
  DebugTitleAndTime_TanqDebug(StrIn::C(title), line);
  Integer_Decode(count, line, 7);
  Concat_Strings(line, ", ");
  Integer_Decode(TanqState, line, 2);
}

}  // namespace tanq_layer

using namespace tanq_layer;

// Returns how many raw samples the AD FIFO holds, or FIFOLength_TanqBase in state 0 or on any
// error; every error path also sets TanqState to 3. On Tanq-A/B the first overflow only sets
// Overflowed and is still counted, a second one ends the run. A LoxarD overflow ends it at once,
// and its count comes from the interface call.
int32_t GetReadAvailable_Tanq() {
  if (TanqState == 0) return FIFOLength_TanqBase;
  // A Result failure left by an earlier call ends the run here without querying the board again.
  if (Result != 0) {
    TanqState = 3;
    return FIFOLength_TanqBase;
  }
  bool overflow = false;
  int32_t count = 0;
  switch (ActiveBoard) {
    case TanqA_BoardKind: Result = LoxarA_GetFIFOOverflow(TanqData, overflow); break;
    case TanqB_BoardKind: Result = LoxarB_GetFIFOOverflow(TanqData, overflow); break;
    case LoxarH_BoardKind: {
      int32_t bits = 0;
      Result = LoxarH_GetFIFOOverflow(TanqData, bits);
      overflow = bits != 0;
      // Without the timer thread, this poll is also what moves Tanq-H data into the FIFO.
      if (Result == 0 && !UseTimerThread) Result = LoxarH_TransferToFIFO(TanqData);
      break;
    }
    default: Result = GetReadAvailable_LoxarDInterface(count, overflow); break;
  }
  if (Result != 0) {
    ReportError();
    TanqState = 3;
    return FIFOLength_TanqBase;
  }
  bool counted = true;
  // For non-LoxarD boards the count stays valid on the first overflow; only a repeated one
  // replaces it with the full FIFO length and skips the board query.
  if (overflow) {
    if (ActiveBoard == LoxarD_BoardKind) {
      TanqState = 3;
    } else if (Overflowed) {
      count = FIFOLength_TanqBase;
      TanqState = 3;
      counted = false;
    }
    Overflowed = true;
  }
  if (counted) {
    if (IsTanqAB()) {
      int32_t raw = 0;
      Result = ActiveBoard == TanqA_BoardKind ? LoxarA_GetFIFOReadAvailable(TanqData, raw)
                                              : LoxarB_GetFIFOReadAvailable(TanqData, raw);
      // The board's count includes samples that are not data: one always, plus the pipeline
      // samples still to be discarded after a new sequence. Example: raw 100 with FIFOReset and
      // PipelineLength 5 gives 94; without FIFOReset it gives 99.
      count = raw - (FIFOReset ? PipelineLength + 1 : 1);
    } else if (ActiveBoard == LoxarH_BoardKind) {
      Result = LoxarH_GetFIFOReadAvailable(TanqData, count);
    }
  }
  if (DebugStatus_TanqDebug == 3) {
    char line[256];
    DebugLine("GetReadAvailable ", count, line);
    if (overflow) Concat_Strings(line, ", overflow");
    if (Overflowed) Concat_Strings(line, ", overflowed");
    DebugWrite_TanqDebug(line);
    // Echoed to the Hooks output only when not called from the polling thread.
    if (!OnPollingThread()) WriteLine_Hooks(line);
  }
  // Catches a failure of the read-available query itself.
  if (Result != 0) {
    ReportError();
    TanqState = 3;
    return FIFOLength_TanqBase;
  }
  return count;
}

// Reads count raw samples from the Tanq-A/B AD FIFO, clamped to FIFOLength_TanqBase. The first
// read after SetSequence first drops PipelineLength samples in chunks of up to 64. On a failure
// mid-discard, FIFOReset stays set and PipelineLength holds what is still to drop.
void ReadFromAdcFIFO_Tanq(int16_t* buffer, int32_t count) {
  if (TanqState == 0 || count <= 0) return;
  if (count > FIFOLength_TanqBase) count = FIFOLength_TanqBase;
  if (DebugStatus_TanqDebug == 3) {
    char line[256];
    DebugLine("ReadFromAdcFIFO  ", count, line);
    if (FIFOReset) Concat_Strings(line, ", FIFOReset");
    DebugWrite_TanqDebug(line);
  }
  if (!IsTanqAB()) {
    Fail("\"ReadFromAdcFIFO\" not allowed.");
    return;
  }
  bool tanqB = ActiveBoard == TanqB_BoardKind;
  if (FIFOReset) {
    // The converter's pipeline samples of a new sequence are discarded.
    int16_t scratch[64];
    while (PipelineLength > 0) {
      int32_t n = std::min<int32_t>(PipelineLength, 64);
      Result = tanqB ? LoxarB_ReadFIFO(TanqData, n, scratch) : LoxarA_ReadFIFO(TanqData, n, scratch);
      if (Result != 0) {
        ReportError();
        return;
      }
      // PipelineLength is used up here, so SetPipelineLength must run again before the next
      // sequence.
      PipelineLength -= n;
    }
    FIFOReset = false;
  }
  Result = tanqB ? LoxarB_ReadFIFO(TanqData, count, buffer) : LoxarA_ReadFIFO(TanqData, count, buffer);
  if (Result != 0) ReportError();
}

// Writes DA samples to the FIFO, clamped to FIFOLength_TanqBase; the third argument is ignored.
// Only Tanq-A and Tanq-B are accepted.
void WriteToDacFIFO_Tanq(int16_t* buffer, int32_t count, bool, bool last) {
  if (TanqState == 0 || count <= 0) return;
  if (DebugStatus_TanqDebug == 3) {
    char line[256];
    DebugLine("WriteToDacFIFO   ", count, line);
    if (count > FIFOLength_TanqBase) Concat_Strings(line, ", Count > FIFOLength");
    DebugWrite_TanqDebug(line);
  }
  if (count > FIFOLength_TanqBase) count = FIFOLength_TanqBase;
  if (ActiveBoard == TanqB_BoardKind) {
    Result = LoxarB_WriteFIFO(TanqData, count, buffer);
  } else if (ActiveBoard == TanqA_BoardKind) {
    int32_t n = count;
    // Tanq-A ends a stimulus with one sample more: the closing sample repeats
    // the last value of the channel whose turn it is. Only the DA cache has
    // room behind its blocks for it.
    bool inCache = FifoCache != nullptr && buffer >= FifoCache && buffer + count <= FifoCache + FifoSamples;
    if (last && inCache) {
      // SequenceLength is -1 until SetSequence runs, so the frame then counts as one sample.
      int32_t frame = SequenceLength > 0 ? SequenceLength : 1;
      // Example: SequenceLength 2 and count 10 gives buffer[10] = buffer[8]; a block shorter than
      // one frame repeats its last sample.
      buffer[count] = count >= frame ? buffer[count - frame] : buffer[count - 1];
      n = count + 1;
    }
    Result = LoxarA_WriteFIFO(TanqData, n, buffer);
  } else {
    Fail("\"WriteToDacFIFO\" not allowed.");
    return;
  }
  if (Result != 0) ReportError();
}

// Reports the points per user channel that are ready, running state and a no-data timeout, and
// returns false when Result holds an error. The raw count comes from the AD timer task when it
// runs, else from the FIFO. Non-slot FIFOs hold interleaved samples of all channels, so 600 raw
// samples with 2 channels and Compression 3 give 100 points. Slot boards count per channel and
// divide by Compression only.
bool AvailableStimAndSample_Tanq(int32_t& points, bool& running, bool& timeout) {
  points = 0;
  if (IsRunning_ADTimerTask()) {
    bool ended = false;
    points = GetAvailableData_ADTimerTask(ended);
    // An ended timer task moves the run to state 3, so running comes back false.
    if (ended) TanqState = 3;
  } else {
    points = GetReadAvailable_Tanq();
  }
  int32_t divisor;
  if (IsSlotBoard()) {
    if (points < 0) points = 0;
    divisor = Compression;
  } else {
    divisor = Compression * ActiveAdcChannels;
  }
  if (divisor < 1) divisor = 1;
  points /= divisor;
  running = TanqState == 2;
  timeout = false;
  if (!running) return Result == 0;
  double now = GetTime_RealTime();
  // Arriving data restarts the no-data clock and ends any trigger wait; no clock runs while
  // WaitingForTrigger is set.
  if (points > 0) {
    LastAvailableTime = now;
    WaitingForTrigger = false;
  } else if (!WaitingForTrigger) {
    // A clock that went backwards restarts the reference time instead of giving a negative gap.
    if (now < LastAvailableTime)
      LastAvailableTime = now;
    else if (now - LastAvailableTime > kNoDataTimeout)
      timeout = true;
  }
  return Result == 0;
}

// True once at least points are ready and no error is pending; running and timeout are passed
// through from AvailableStimAndSample_Tanq.
bool DoneStimAndSample_Tanq(int32_t points, bool& running, bool& timeout) {
  int32_t available = 0;
  return AvailableStimAndSample_Tanq(available, running, timeout) && available >= points;
}

// Moves points per channel of AD data into adBuffers, one per read channel, with null entries
// skipped. adCount must be 0 or ActiveAdcReadChan. Channels beyond the read channels are added by
// the layer and are read but thrown away.
bool ReadStimAndSample_Tanq(int32_t adCount, int32_t points, bool halt, int16_t* const* adBuffers) {
  if (TanqState == 0 || points < 1) return true;
  if (adCount != 0 && adCount != ActiveAdcReadChan) {
    Fail("ReadStimAndSample: conflicting numbers of ADC.");
    return false;
  }
  int32_t readChannels = std::min(ActiveAdcReadChan, ActiveAdcChannels);
  if (IsSlotBoard()) {
    if (halt) Halt_Tanq();
    int64_t need = int64_t(Compression) * points;
    // Compressed channels land in the cache one after the other; the inputs
    // the layer added land in a scratch area behind them.
    int64_t scratchAt = Compression >= 2 ? readChannels * need : 0;
    bool scratch = ActiveAdcChannels > readChannels;
    int64_t cacheNeed = scratch ? scratchAt + need : scratchAt;
    // The cache only grows, and a failed growth ends the read with false.
    if (cacheNeed > 0 && cacheNeed > FifoSamples && !CreateFifoBuffer(cacheNeed)) return false;
    int16_t* dest[kBufferList] = {};
    for (int32_t i = 0; i < ActiveAdcChannels && i < kBufferList; ++i) {
      if (i < readChannels)
        dest[i] = Compression < 2 ? adBuffers[i] : FifoCache + i * need;
      else
        dest[i] = FifoCache + scratchAt;
    }
    if (ActiveBoard == LoxarH_BoardKind)
      Result = LoxarH_ReadStimAndSample(TanqData, ActiveAdcChannels, static_cast<int32_t>(need), dest);
    else
      Result = ReadFromFifo_LoxarDInterface(static_cast<int32_t>(need), dest);
    if (Result != 0) {
      ReportError();
      return false;
    }
    // Every Compression-th raw sample is kept, or CompressData_Tanq averages when CompressAverage
    // is 2 or more.
    if (Compression > 1)
      for (int32_t i = 0; i < readChannels; ++i) {
        if (adBuffers[i] == nullptr) continue;
        if (CompressAverage < 2)
          for (int32_t k = 0; k < points; ++k) adBuffers[i][k] = dest[i][int64_t(k) * Compression];
        else
          CompressData_Tanq(dest[i], adBuffers[i], points, Compression, CompressAverage, 1);
      }
    return true;
  }
  bool task = IsRunning_ADTimerTask();
  if (halt) Halt_Tanq();
  if (task)
    return ReadData_ADTimerTask(points, Compression, CompressAverage, ActiveAdcChannels, readChannels, adBuffers);
  // One channel without compression reads straight into the caller's buffer and needs no cache.
  if (ActiveAdcChannels == 1 && Compression == 1 && readChannels == 1 && adBuffers[0] != nullptr) {
    ReadFromAdcFIFO_Tanq(adBuffers[0], points);
    return Result == 0;
  }
  int64_t total = int64_t(Compression) * ActiveAdcChannels * points;
  if (total > FifoSamples && !CreateFifoBuffer(total)) return false;
  ReadFromAdcFIFO_Tanq(FifoCache, static_cast<int32_t>(total));
  if (Result != 0) return false;
  // Sample k of channel i sits at i + k * stride. Example: 2 channels and Compression 2 give
  // stride 4, so channel 1 reads 1, 5, 9 and on.
  int32_t stride = Compression * ActiveAdcChannels;
  for (int32_t i = 0; i < readChannels; ++i) {
    if (adBuffers[i] == nullptr) continue;
    if (Compression < 2 || CompressAverage < 2)
      for (int32_t k = 0; k < points; ++k) adBuffers[i][k] = FifoCache[i + int64_t(k) * stride];
    else
      CompressData_Tanq(FifoCache + i, adBuffers[i], points, Compression, CompressAverage, ActiveAdcChannels);
  }
  return true;
}

// Appends points of DA data per channel for a running stimulus; daCount must be 0 or
// ActiveDacWriteChan. total counts raw samples: 2 channels, Compression 4 and 50 points give 400.
bool AppendToFIFO_Tanq(int32_t daCount, int32_t points, bool last, int16_t* const* daBuffers) {
  if (TanqState == 0) return false;
  if (ActiveDacChannels == 0) {
    Fail("No active DAC.");
    return false;
  }
  if (daCount != 0 && daCount != ActiveDacWriteChan) {
    Fail("AppendToFIFO: conflicting numbers of DAC.");
    return false;
  }
  int64_t total = int64_t(Compression) * ActiveDacChannels * points;
  if (IsSlotBoard()) {
    int16_t* list[kBufferList] = {};
    int64_t perChannel = int64_t(Compression) * points;
    // With Compression 1 the caller's buffers are passed on and the cache is not used, so only
    // expanded data is checked against it.
    if (Compression >= 2 && total > FifoSamples) {
      Fail("AppendToFIFO: more DAC data than the cache holds.");
      return false;
    }
    for (int32_t i = 0; i < ActiveDacChannels && i < kBufferList; ++i) {
      if (Compression < 2) {
        list[i] = daBuffers[i];
      } else {
        // Each channel gets its own block of Compression * points samples, filled by
        // ExpandToCache.
        list[i] = FifoCache + i * perChannel;
        ExpandToCache(daBuffers[i], list[i], points, Compression, 1);
      }
    }
    if (ActiveBoard == LoxarH_BoardKind)
      Result = LoxarH_AppendToFIFO(TanqData, ActiveDacChannels, static_cast<int32_t>(perChannel), last, list);
    else
      Result = AppendToFifo_LoxarDInterface(static_cast<int32_t>(perChannel), list);
    if (Result != 0) {
      ReportError();
      return false;
    }
    return true;
  }
  // Also catches points of zero or less, which the slot-board path above lets through.
  if (total < 1) {
    Fail("No DAC data to append.");
    return false;
  }
  int16_t* list[kMaxSequence] = {};
  for (int32_t i = 0; i < ActiveDacChannels && i < kMaxSequence; ++i)
    list[i] = i < ActiveDacWriteChan ? daBuffers[i] : daBuffers[0];
  if (IsRunning_ADTimerTask()) {
    if (!AppendData_ADTimerTask(points, Compression, ActiveDacChannels, list)) {
      Fail("AD-timer task error.");
      return false;
    }
    return true;
  }
  if (total > FifoSamples) {
    Fail("AppendToFIFO: more DAC data than the cache holds.");
    return false;
  }
  // FillDacCache_Tanq builds the raw stream in the cache from the per-channel lists. The write
  // passes last on, so Tanq-A can add its closing sample behind it.
  FillDacCache_Tanq(ActiveDacChannels, points, Compression, list, 0, FifoCache);
  WriteToDacFIFO_Tanq(FifoCache, static_cast<int32_t>(total), true, last);
  return Result == 0;
}

// Starts a run with StartStimAndSample_Tanq and, when that does not report it finished, polls
// until the needed points are ready, then reads the AD data with a halt. Every failure path halts
// the run.
bool PolyStimAndSample_Tanq(int32_t daCount, int32_t adCount, int32_t daPoints, int32_t adPoints, uint16_t mode,
                            const int16_t* daCodes, const int16_t* adCodes, double& interval,
                            int16_t* const* daBuffers, int16_t* const* adBuffers) {
  bool immediate = true;
  if (!StartStimAndSample_Tanq(daCount, adCount, daPoints, adPoints, mode, daCodes, adCodes, interval, daBuffers,
                               adBuffers, immediate, true, false))
    return false;
  // Without AD data (adCount or adPoints below 1) the wait counts DA points instead.
  bool noAd = int64_t(adCount) * adPoints < 1;
  int32_t needed = noAd ? daPoints : adPoints;
  if (!immediate) {
    double triggerDeadline = ElapsedSeconds() + kTriggerWaitLimit;
    int32_t arrived = 0;
    for (;;) {
      int32_t points = 0;
      bool running = false, timeout = false;
      if (!AvailableStimAndSample_Tanq(points, running, timeout)) {
        Halt_Tanq();
        return false;
      }
      if (points >= needed) break;
      // The limit is on the wait for data: a run longer than it goes on
      // while its data arrives.
      if (points > arrived) {
        arrived = points;
        triggerDeadline = ElapsedSeconds() + kTriggerWaitLimit;
      }
      if (!running) {
        Fail("Acquisition Failed.");
        Halt_Tanq();
        return false;
      }
      if (timeout || ElapsedSeconds() > triggerDeadline) {
        Fail("Acquisition Timeout.");
        Halt_Tanq();
        return false;
      }
      Pause(kPollPause);
    }
  }
  // A run that finished on start, or one with nothing to read, only needs halting.
  if (immediate || noAd) {
    Halt_Tanq();
    return true;
  }
  return ReadStimAndSample_Tanq(adCount, adPoints, true, adBuffers);
}

void StimAndSample_Tanq(int32_t daCode, int32_t adCode, double& interval, int16_t* daBuffer, int16_t* adBuffer,
                        int32_t bufferLength, int32_t points) {
  // One DA and one AD channel, with the same point count for both.
  DoStimAndSample(daCode, adCode, true, true, interval, daBuffer, adBuffer, bufferLength, points, points);
}

void Stim_Tanq(int32_t daCode, double& interval, int16_t* daBuffer, int32_t points) {
  // Stimulus only: no AD buffer, so no samples come back.
  DoStimAndSample(daCode, 0, true, false, interval, daBuffer, nullptr, 0, points, 0);
}

void Sample_Tanq(int32_t adCode, double& interval, int16_t* adBuffer, int32_t bufferLength, int32_t points) {
  // Sampling only, with no DA buffer.
  DoStimAndSample(0, adCode, false, true, interval, nullptr, adBuffer, bufferLength, 0, points);
}
