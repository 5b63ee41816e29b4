// Acquisition without the board's clock: simulated sweeps that feed the DA
// templates back as if the outputs were wired to the inputs, and slow
// sweeps sampled once per interval from the main loop.
#include <cmath>
#include <cstring>

#include "acquisition/GapFree.h"
#include "acquisition/StimRunSweep.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

AqDescr& D() { return AqDescr_StimRun; }

// One stimulus step of slow acquisition: every output's template sample
// at SlowPointsDone, one sample of every input.
bool StimulateSlow() {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  const int32_t dacs = copy->ActualDacChannels;
  int16_t step[kListEntries_StimRun] = {};
  int16_t* daBuffers[kListEntries_StimRun] = {};
  for (int32_t k = 0; k < dacs && k < kListEntries_StimRun; ++k) {
    auto* t = static_cast<int16_t*>(d.DacTemplates[k]);
    step[k] = t ? t[d.SlowPointsDone] : 0;
    daBuffers[k] = &step[k];
  }
  double interval = MinSamplingTime;
  return PolyStimAndSample_Tanq(dacs, copy->ActualAdcChannels, 1, 1, 1, d.DacList, d.AdcList,
                                interval, daBuffers,
                                reinterpret_cast<int16_t* const*>(d.AdcBufferAdrs));
}

}  // namespace

int32_t SimulatedAvailable_StimRun(double now) {
  AqDescr& d = D();
  const double interval = d.StimCopy ? d.StimCopy->SampleInterval : 0.0;
  if (d.WaitForTrigger) {
    if (!SweepServices_StimRun.ResumePressed()) return 0;
    Beep_Alert();
    // The poll that sees samples ends the wait; the first delivers one.
    d.SimStartTime = now - 1.5 * interval;
  }
  if (!(interval > 0.0)) return 0;
  const double elapsed = (now - d.SimStartTime) / interval;
  if (!(elapsed > 0.0)) return 0;
  const double total = std::floor(elapsed + 1e-9);
  const double left = total - d.SimPointsRead;
  if (left > 1e9) return 1000000000;
  return left > 0.0 ? static_cast<int32_t>(left) : 0;
}

void ReadDemoData_StimRun(int32_t count, double now, int16_t* const* buffers) {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  if (!copy || count <= 0) return;
  const int32_t available = SimulatedAvailable_StimRun(now);
  if (count > available) count = available;
  // The buffers end at ActualPoints samples; a late read delivers no more.
  if (count > d.ActualPoints - d.SimPointsRead) count = d.ActualPoints - d.SimPointsRead;
  if (count <= 0) return;
  const int32_t from = d.SimPointsRead;
  int32_t range = std::abs(SweepServices_StimRun.CurrentRangeIndex());
  if (range < 1) range = 1;
  const int32_t outputs = copy->ActualDacChannels;
  for (int32_t k = 0; k < copy->ActualAdcChannels && k < kListEntries_StimRun; ++k) {
    int16_t* out = buffers[k];
    if (!out) continue;
    const auto* t = k < outputs ? static_cast<const int16_t*>(d.DacTemplates[k]) : nullptr;
    // An input without a template at its output position reads zeros.
    if (!t) {
      std::memset(out + from, 0, static_cast<size_t>(count) * 2);
      continue;
    }
    if (d.AdcList[k] == Settings_Setup.CurrentIn && range != 1) {
      for (int32_t i = 0; i < count; ++i) {
        int32_t v = t[from + i] * range;
        if (v > 32767) v = 32767;
        if (v < -32768) v = -32768;
        out[from + i] = static_cast<int16_t>(v);
      }
    } else {
      std::memcpy(out + from, t + from, static_cast<size_t>(count) * 2);
    }
  }
  d.SimPointsRead += count;
}

int32_t SlowAvailable_StimRun(double now, bool& running, bool& timeout) {
  AqDescr& d = D();
  running = true;
  timeout = false;
  int32_t count = 0;
  bool due = false;
  if (d.WaitForTrigger) {
    int32_t points = 0;
    bool boardRunning = false, boardTimeout = false;
    if (AvailableStimAndSample_Tanq(points, boardRunning, boardTimeout) && points > 0) {
      Halt_Tanq();
      count = 1;
      d.SlowPointsDone = 1;
      d.NextSlowSampleTime = now;
    }
  } else if (now >= d.NextSlowSampleTime) {
    count = 1;
    due = true;
  }
  if (count != 1) return 0;
  Stimulation* copy = d.StimCopy;
  d.NextSlowSampleTime += copy->SampleInterval;
  if (due && copy->ActualDacChannels > 0 && d.SlowPointsDone < d.ActualPoints) {
    running = StimulateSlow();
    ++d.SlowPointsDone;
  }
  if (running) running = SweepServices_StimRun.AutoCurrentRange();
  for (int32_t k = 0; k < copy->ActualAdcChannels && k < 16; ++k) {
    const int32_t ch = d.AdcList[k];
    if (ch == 16) {
      d.SlowSamples[k] = State_StimBase.DigitalIn[0];
    } else if (ch >= 0 && ch < 16) {
      // The input's volts: the read turns them into the channel's unit
      // with the scale and offset in effect now, as it turns the board's
      // samples, so a range changed during the series scales each sample
      // by its own gain. Dividing by the scale here as well would store
      // the monitor's volts in place of the current.
      d.SlowSamples[k] = static_cast<float>(State_StimBase.AdcVolts[ch]);
    }
  }
  return count;
}

bool ReadStimAndSample_StimRun(int32_t count, bool halt, int16_t* const* buffers) {
  AqDescr& d = D();
  bool ok = true;
  // A gap-free stream keeps running over all pulses of the series: its
  // samples come from the stream file and the board is never halted here.
  const bool gapFree = IsAcquiring_GapFree();
  if (count > 0) {
    if (d.SlowAcquisition) {
      for (int32_t k = 0; k < d.StimCopy->ActualAdcChannels && k < 16; ++k)
        if (buffers[k]) std::memcpy(buffers[k], &d.SlowSamples[k], 4);
    } else if (gapFree) {
      ok = ReadSamples_GapFree(count, reinterpret_cast<void* const*>(buffers));
    } else if (!d.ImmediateMode) {
      ok = ReadStimAndSample_Tanq(d.StimCopy->ActualAdcChannels, count, halt, buffers);
    }
  } else if (halt && !gapFree) {
    Halt_StimRun();
  }
  if (halt) BoardRunning_StimRun = false;
  d.ImmediateMode = false;
  return ok;
}
