// Gap-free recording while the series runs: starting the stream at the
// first pulse, the transfer step that keeps the DA FIFO one block ahead of
// the AD samples and writes them into the stream file, the samples of each
// pulse read back at its stream position, the sweep timing and the end of
// the series.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "acquisition/ContAlloc.h"
#include "acquisition/GapFree.h"
#include "acquisition/GapFreePrivate.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRun.h"
#include "core/RealTime.h"
#include "datafile/TraceBuffer.h"
#include "daq/Tanq.h"
#include "window/TermIO.h"

using namespace gapfree;

namespace {

// G() is the gap-free state that holds the stream cursors' companions, block sequence, timing and
// transfer buffer; D() is the run's acquisition descriptor, read for the sweep, leak, average and
// channel setup.
GapFreeState& G() { return State_GapFree; }
AqDescr& D() { return AqDescr_StimRun; }

// The longest single sleep of a wait before a sweep: the transfer step
// runs between slices, so the FIFOs are served during long sweep
// intervals.
constexpr double kWaitSlice = 0.02;

// Each step branches on this: without an interface the transfer step counts samples from elapsed
// time, and WriteAdcBlock stores the stimulus or zeros in place of sampled data.
bool InterfaceOpen() { return Status_Tanq() != 0; }

void AlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }

// The transfer step: newly sampled AD data into the file, as many further
// DA samples from the file to the FIFO.
bool ReadAndWrite() {
  GapFreeState& g = G();
  DebugEntry("GapFree.ReadAndWrite");
  // total is the DA cursor, the length of the stream so far; once that many samples are acquired
  // the step returns TRUE without touching the interface.
  const int32_t total = DacWritten();
  if (g.AquiredSeriesSamples >= total) {
    if (DebugLevel() >= 3) DebugNote("   All samples acquired");
    return true;
  }
  const RealTimeSeconds now = GetTime_RealTime();
  int32_t n = 0;
  if (InterfaceOpen()) {
    bool running = true, timeout = false;
    if (!AvailableStimAndSample_Tanq(n, running, timeout)) {
      AlertLine("GapFree - Error in Tanq.Available");
      return false;
    }
  } else if (g.AqStartTime > g.AqInterval && g.AqInterval > 0.0) {
    // Simulated sampling counts whole intervals since AqStartTime, minus those already taken: with
    // an interval of 1e-4 s, 0.05 s elapsed and 300 acquired, trunc(500) - 300 = 200. A start time
    // of 0 (trigger pending) fails the first test, so nothing is simulated before the start.
    const double owed = std::trunc((now - g.AqStartTime) / g.AqInterval) - g.AquiredSeriesSamples;
    n = owed > 0.0 ? static_cast<int32_t>(std::min<double>(owed, INT32_MAX)) : 0;
    if (DebugLevel() >= 3) {
      char line[200] = "   available: now= ";
      AppendTime(line, sizeof line, now);
      std::strncat(line, ", start= ", sizeof line - std::strlen(line) - 1);
      AppendTime(line, sizeof line, g.AqStartTime);
      std::strncat(line, ", elapsed= ", sizeof line - std::strlen(line) - 1);
      AppendTime(line, sizeof line, now - g.AqStartTime);
      std::strncat(line, ", samples= ", sizeof line - std::strlen(line) - 1);
      AppendInt(line, sizeof line, n, 8);
      DebugNote(line);
    }
  } else if (DebugLevel() >= 3) {
    DebugNote("   available: no acquisition");
  }
  // The first samples after a trigger wait fix the start: n = 50 at 1e-4 s puts AqStartTime 0.005
  // s before now, so the sweep times are measured from the first sample.
  if (n < 0) n = 0;
  if (g.TriggerPending && n > 0) {
    g.TriggerPending = false;
    g.AqStartTime = now - n * g.AqInterval;
  }
  if (n > g.ChannelBlockSize && DebugLevel() >= 3)
    DebugNote("   should never happen: available > ChannelBlockSize");
  // n is limited by the AD samples still missing from the stream and by one block, the capacity of
  // the transfer buffers; for example, 900 available, 400 missing and a block of 512 gives 400.
  n = std::min({n, total - AdcWritten(), g.ChannelBlockSize});
  int32_t m = 0;
  // The same number of DA samples is read from the stream as AD samples are taken, so the FIFO
  // stays as far ahead as the first block put it; m can be smaller than n near the end of the
  // stream, and only m samples are appended.
  if (!LoadDacBlock(n, m)) return false;
  if (InterfaceOpen()) {
    const Stimulation* copy = D().StimCopy;
    if (g.ActiveDacEnabled && m > 0 &&
        !AppendToFIFO_Tanq(copy->ActualDacChannels, m, false, g.TransferBuffer)) {
      AlertLine("GapFree - Error in Tanq.AppendToFIFO");
      return false;
    }
    // The AD samples reuse TransferBuffer after its DA content has been appended, and at least one
    // channel is always read.
    if (n > 0 && !ReadStimAndSample_Tanq(std::max(1, copy->ActualAdcChannels), n, false, g.TransferBuffer))
      return false;
  }
  if (!WriteAdcBlock(n, InterfaceOpen())) return false;
  const int32_t before = g.AquiredSeriesSamples;
  g.AquiredSeriesSamples += n;
  // complete leaves out the DA excess samples past the series end, so the debug line marks only
  // the step that crosses the real end.
  const int32_t complete = total - g.DacExcessSamples;
  if (DebugLevel() >= 3 && before < complete && g.AquiredSeriesSamples >= complete) {
    char line[160] = "   All samples acquired: ";
    AppendInt(line, sizeof line, complete, 8);
    std::strncat(line, ", ", sizeof line - std::strlen(line) - 1);
    AppendInt(line, sizeof line, total, 8);
    std::strncat(line, ", ", sizeof line - std::strlen(line) - 1);
    AppendInt(line, sizeof line, AdcWritten(), 8);
    DebugNote(line);
  }
  return true;
}

// Names the sweep kinds in the debug line, in the same numbering as the switch of
// StartStimulus_GapFree.
const char* KindName(uint8_t kind) {
  switch (kind) {
    case 1: return ", LeakBefore";
    case 2: return ", MainPulse";
    case 3: return ", LeakAfter";
    default: return ", PulseNone";
  }
}

}  // namespace

bool IsAcquiring_GapFree() { return State_GapFree.GapFreeAcquisition; }

bool StartStimulus_GapFree(RealTimeSeconds& startTime) {
  // Chooses the AqBlockSequence entry for the coming sweep and its stream position. Only entry 0
  // starts the interface and the clock, and every later entry only moves the read position.
  GapFreeState& g = G();
  DebugEntry("GapFree.StartStimulus");
  if (!g.GapFreeAcquisition) return false;
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  const int32_t s = d.Sweep ? d.Sweep->SweepCount : d.SweepNumber;
  const int32_t a = std::max(1, d.Averages);
  const int32_t l = std::max(0, d.Sequence ? d.Sequence->NumberOfLeaks : copy->NumberOfLeaks);
  const double leakDelay = d.Sequence ? d.Sequence->LeakDelay : copy->LeakDelay;
  // Entries run sweep by sweep, each holding a averages of l leaks plus the main pulse. With s =
  // 3, a = 2, l = 4 the base is 2·2·5 = 20, and average 1 adds 5 to give 25. A main pulse with a
  // negative leak delay adds 4 (its leaks come first), giving 29.
  int32_t entry = (std::max(1, s) - 1) * a * (l + 1);
  if (a > 1) entry += AverageCount_TraceBuffer() * (l + 1);
  switch (d.SweepKind) {
    case 3: entry += d.LeakIndex; break;
    case 2: entry += (l >= 1 && leakDelay < 0.0) ? l : 0; break;
    case 1: entry += d.LeakIndex - 1; break;
    default: entry += l; break;
  }
  const int32_t old = g.AqInputBlock;
  // The entry is clamped to the blocks written so far. SamplesBeforeSweep is where the previous
  // block ends, including its wait: the stream position of this sweep's first sample.
  g.AqInputBlock = std::clamp(entry, 0, std::max(0, g.AqOutputBlock - 1));
  g.TransferedSamples = 0;
  g.SamplesBeforeSweep = 0;
  if (g.AqInputBlock > 0) {
    const AqBlock& prev = g.AqBlockSequence[g.AqInputBlock - 1];
    g.SamplesBeforeSweep = prev.Start + prev.Samples + prev.Wait;
  }
  if (DebugLevel() >= 3) {
    char line[200] = "   Next_Stimulus: prev. aqblock = ";
    AppendInt(line, sizeof line, old, 0);
    std::strncat(line, ", next aqblock = ", sizeof line - std::strlen(line) - 1);
    AppendInt(line, sizeof line, g.AqInputBlock, 0);
    std::strncat(line, ", before =", sizeof line - std::strlen(line) - 1);
    AppendInt(line, sizeof line, g.SamplesBeforeSweep, 8);
    std::strncat(line, KindName(d.SweepKind), sizeof line - std::strlen(line) - 1);
    std::strncat(line, ", leak count = ", sizeof line - std::strlen(line) - 1);
    AppendInt(line, sizeof line, d.LeakIndex, 0);
    if (a > 1) {
      std::strncat(line, ", average = ", sizeof line - std::strlen(line) - 1);
      AppendInt(line, sizeof line, AverageCount_TraceBuffer(), 0);
    }
    DebugNote(line);
  }
  if (g.AqInputBlock > 0) return true;

  const int32_t total = DacWritten();
  const int32_t first = std::min(total, g.ChannelBlockSize);
  // With DA disabled no points are given, and only sampling starts.
  const int32_t daPoints = g.ActiveDacEnabled ? first : 0;
  bool started = true;
  int32_t available = 0;
  if (InterfaceOpen()) {
    g.TriggerPending = d.WaitForTrigger;
    const int32_t adCount = copy->ActualAdcChannels;
    const int16_t firstAdc = d.AdcList[0];
    double interval = copy->SampleInterval;
    bool immediate = d.ImmediateMode;
    started = StartStimAndSample_Tanq(copy->ActualDacChannels, std::max(1, adCount), daPoints, first,
                                      d.StartFlags, d.DacList, d.AdcList, interval, g.TransferBuffer,
                                      reinterpret_cast<int16_t* const*>(AdcBufArray_ContAlloc()),
                                      immediate, false, false);
    // The channel count and the first AD entry are restored to their values from before the start
    // call.
    copy->ActualAdcChannels = adCount;
    d.AdcList[0] = firstAdc;
    if (started) {
      bool running = true, timeout = false;
      if (!AvailableStimAndSample_Tanq(available, running, timeout)) {
        AlertLine("GapFree - Error in Tanq.Available");
        return false;
      }
      if (available < 0) available = 0;
    }
  }
  g.AqInterval = copy->SampleInterval;
  if (g.TriggerPending && available > 0) g.TriggerPending = false;
  // With a trigger still pending AqStartTime stays 0 until ReadAndWrite sees the first samples.
  // Otherwise it is back-dated by the samples already available.
  g.AqStartTime = g.TriggerPending ? 0.0 : GetTime_RealTime() - available * copy->SampleInterval;
  startTime = g.AqStartTime;
  if (DebugLevel() >= 3) {
    char line[100] = "   StartStimulus = ";
    AppendTime(line, sizeof line, g.AqStartTime);
    DebugNote(line);
  }
  return started;
}

bool AvailableSamples_GapFree(int32_t& count, bool& running, bool& timeout) {
  GapFreeState& g = G();
  DebugEntry("GapFree.AvailableSamples");
  if (!g.GapFreeAcquisition) return false;
  if (!ReadAndWrite()) return false;
  running = true;
  timeout = false;
  // The count is the samples of this sweep in the stream not yet handed out: 1200 acquired, 1000
  // before the sweep and 150 transferred gives 50. It runs a transfer step first, so the count is
  // current.
  count = std::max(0, g.AquiredSeriesSamples - g.SamplesBeforeSweep - g.TransferedSamples);
  if (DebugLevel() >= 3) {
    char line[160] = "   Available =";
    AppendInt(line, sizeof line, count, 8);
    for (int32_t v : {g.AquiredSeriesSamples, g.SamplesBeforeSweep, g.TransferedSamples}) {
      std::strncat(line, ", ", sizeof line - std::strlen(line) - 1);
      AppendInt(line, sizeof line, v, 8);
    }
    DebugNote(line);
  }
  return true;
}

bool ReadSamples_GapFree(int32_t count, void* const* adBuffers) {
  GapFreeState& g = G();
  DebugEntry("GapFree.ReadSamples");
  if (!g.GapFreeAcquisition) return false;
  // Never past what the interface has delivered: the file there still
  // holds the DA stream.
  count = std::min(count, std::max(0, g.AquiredSeriesSamples - g.SamplesBeforeSweep - g.TransferedSamples));
  // Reads start where the last read ended, so AvailableSamples and ReadSamples walk through the
  // sweep's block together.
  if (!LoadAdcBlock(count, adBuffers, g.SamplesBeforeSweep + g.TransferedSamples)) return false;
  g.TransferedSamples += count;
  return true;
}

bool WaitBeforeSweep_GapFree(RealTimeSeconds& now) {
  GapFreeState& g = G();
  DebugEntry("GapFree.WaitBeforeSweep");
  const AqDescr& d = D();
  // FALSE for the first sweep, without a sequence, or outside gap-free recording.
  if (!g.GapFreeAcquisition || d.SweepNumber <= 1 || !d.Sequence) return false;
  // The sweeps follow the stream's start at fixed intervals: a start of 10.0 s, sweep 3 and an
  // interval of 2 s give 14.0 s.
  const RealTimeSeconds target = g.AqStartTime + (d.SweepNumber - 1) * d.Sequence->SweepInterval;
  if (DebugLevel() >= 3) {
    char line[100] = "   wait_until = ";
    AppendTime(line, sizeof line, target);
    DebugNote(line);
  }
  if (target > now) {
    // Sleeping in slices with a transfer step between them keeps the DA
    // FIFO fed and the AD FIFO emptied however long the interval is.
    for (RealTimeSeconds t = GetTime_RealTime(); t < target; t = GetTime_RealTime()) {
      // A slice lasts at most 20 ms, or the time left. A failed transfer ends the wait early, but
      // now is still set to the target.
      Wait_RealTime(std::min(kWaitSlice, target - t));
      if (!ReadAndWrite()) break;
    }
    now = target;
  }
  return true;
}

bool SweepStartTime_GapFree(RealTimeSeconds& time) {
  GapFreeState& g = G();
  DebugEntry("GapFree.SweepStartTime");
  if (!g.GapFreeAcquisition) return false;
  // The sweep's time comes from its stream position: 20000 samples before it at 1e-4 s puts it 2 s
  // after the start.
  time = g.AqStartTime + g.SamplesBeforeSweep * g.AqInterval;
  if (DebugLevel() >= 3) {
    char line[120] = "   Sweep: StartTime = ";
    AppendTime(line, sizeof line, time);
    std::strncat(line, ", before =", sizeof line - std::strlen(line) - 1);
    AppendInt(line, sizeof line, g.SamplesBeforeSweep, 8);
    DebugNote(line);
  }
  return true;
}

void EndOfSeries_GapFree() {
  // The stimulus generator's after-stimulus points get back the value kept in OldAfterStimPoints.
  // The start time is cleared even when no gap-free series was running.
  GapFreeState& g = G();
  DebugEntry("GapFree.EndOfSeries");
  if (g.GapFreeAcquisition) {
    AfterStimPoints_StimGen = g.OldAfterStimPoints;
    g.GapFreeAcquisition = false;
  }
  g.AqStartTime = 0.0;
}

void PeriodicTask_GapFree() {
  // The transfer step's result is dropped here; it reports its errors in an alert line.
  if (State_GapFree.GapFreeAcquisition) ReadAndWrite();
}
