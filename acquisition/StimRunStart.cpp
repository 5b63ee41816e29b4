// Sub-sweeps of a sweep: choosing templates and channel lists, starting the
// board, polling it and deciding what comes next.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRunSweep.h"
#include "acquisition/TraceMath.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/DisplayHooks.h"
#include "datafile/StimDecode.h"
#include "datafile/TraceBuffer.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// The hook table through which acquisition reaches the amplifier, display, imaging, lock-in and
// other services; ResetSweepServices_StimRun fills every entry with a default, and installDefaults
// does so when this file's statics are initialized.
StimRunSweepServices SweepServices_StimRun;

namespace {

AqDescr& D() { return AqDescr_StimRun; }
StimRunSweepServices& S() { return SweepServices_StimRun; }

StimChannel* ChannelAt(Stimulation* s, int32_t i) { return static_cast<StimChannel*>(Get_Tree(s, i)); }

void DefNothing() {}
void DefPhotometryTrace(Stimulation*, StimChannel*, SeriesRecord*, SweepRecord*, TraceRecord*, int32_t) {}
void DefMark(bool) {}
bool DefFalse() { return false; }
bool DefTrue() { return true; }
// Status 4 is what IsBreak and StopSweep_StimRun treat as a break, so the default break just sets
// it.
void DefBreak() { State_StimBase.ControlStatus = 4; }
// Only the factor is set, from the trace's DataFactor; the offset is left as the caller passed it.
void DefFixup(TraceRecord* trace, bool, double& factor, double&) { factor = trace->DataFactor; }
bool DefProcess(TraceRecord*, float*, int32_t, int32_t) { return true; }
void DefOutput(int32_t, double) {}
// With no amplifier hook, the last segment's amplitude is sent through whatever OutputVoltage hook
// is installed.
void DefLastSegAmpl(StimChannel*, double value, int32_t dac) { SweepServices_StimRun.OutputVoltage(dac, value); }
// Range 1 means unscaled: ReadDemoData_StimRun multiplies current-input samples only when the
// range index is not 1.
int32_t DefRange() { return 1; }
// The traces of the sweep being acquired by their count: those shown in a
// display slot as the display knows them, the others (not shown yet) by
// the count they were appended with.
bool AcquiredTraceAdr(int32_t count, SweepRecord* sweep, TraceRecord*& trace, float*& data,
                      int32_t& points, StrOut errorText) {
  // The display's lookup is tried first; the search below covers traces not yet shown.
  if (OnlinePulsed_TraceCountToDataAdr_ParserProcs(count, sweep, trace, data, points, errorText))
    return true;
  // A null sweep or a count outside 1..kMaxTraces_StimRun leaves entries at 0, so the loop is
  // skipped and the lookup fails.
  const int32_t entries = sweep && count >= 1 && count <= kMaxTraces_StimRun ? Entries_Tree(sweep) : 0;
  for (int32_t i = 1; i <= entries; ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    if (!t || t->TraceCount != count) continue;
    trace = t;
    data = t->TraceData;
    // A request of 0 points, or more than the trace holds, is cut to DataPoints; e.g. a request of
    // 0 with 1000 points gives 1000.
    if (points == 0 || points > t->DataPoints) points = t->DataPoints;
    Clear_Strings(errorText);
    return true;
  }
  return false;
}

bool MathCompute(StimChannel* channel, TraceRecord* trace, SweepRecord* sweep, StrOut message) {
  // The channel's build instruction is evaluated into the trace with this count, and
  // AcquiredTraceAdr resolves the traces it refers to.
  return Compute_TraceMath(StrIn(channel->BuildInstruction), AcquiredTraceAdr, trace->TraceCount,
                           sweep, true, message);
}
// The sweep is shown from memory by whatever display is installed.
void DefDisplay(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool) {
  // The last-sweep flag is not passed on; the display always gets false.
  Sweep_DisplayHooks(group, series, sweep, false);
}

// Installed by StartStimulus while the board runs; ResetState_StimRun passes it again with false.
void GuardAcquisition() { WriteLine_TermIO("\"GuardAcquisition\" called during acquisition"); }

void IllegalChannel(const char* what, int32_t number) {
  char line[80];
  // snprintf cuts the message to the 80-byte buffer, keeping the terminating zero.
  std::snprintf(line, sizeof line, " ## StimRun: illegal %s-channel: %d ## ", what, number);
  WriteLine_TermIO(StrIn::C(line));
}

bool IsBreak() { return State_StimBase.ControlStatus == 4; }

// The pulse's place in the running gap-free stream; the stream itself is
// started with the series' first pulse. now becomes the time of stream
// sample 0 when that is known (not while a trigger is awaited).
bool StartGapFree(double& now) {
  RealTimeSeconds start = now;
  if (!StartStimulus_GapFree(start)) return false;
  if (start != 0.0) now = start;
  return true;
}

// The start of the stimulus: board, simulation or slow acquisition.
bool StartStimulus(double& now, double startTime) {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  // Bit 0 of the start flags is set when there is at least one DA output; bit 3 is added when a
  // trigger is awaited.
  d.StartFlags = copy->ActualDacChannels > 0 ? 1 : 0;
  const bool gapFree = IsGapFree_StimCheckHooks();
  // A gap-free stream is running: flushing would disturb its outputs.
  if (!gapFree) S().FlushAmplifier();
  // The clock is read after the flush, so any wait below and the sweep's times start from this
  // moment.
  now = GetTime_RealTime();
  if (d.WaitForTrigger) {
    d.StartFlags |= 1u << 3;
  } else if (!WaitBeforeSweep_GapFree(now) && startTime > now) {
    Wait_RealTime(startTime - now);
    now = GetTime_RealTime();
  }
  const int32_t toAcquire = d.ActualPoints;
  // A simulated sweep starts nothing: SimulatedAvailable_StimRun derives its sample count from the
  // time since SimStartTime divided by the sample interval.
  if (d.Simulated) {
    d.SimStartTime = now;
    d.SimPointsRead = 0;
    if (IsAcquiring_GapFree()) StartGapFree(now);
    BoardRunning_StimRun = true;
    return true;
  }
  // The first slow sample is due one interval from now; SlowAvailable_StimRun compares the clock
  // against NextSlowSampleTime and advances it by one interval per sample.
  if (d.SlowAcquisition) {
    d.SlowPointsDone = 0;
    d.NextSlowSampleTime = now + copy->SampleInterval;
  }
  // The board is started unless this is slow acquisition without a trigger; a slow sweep that
  // awaits a trigger starts a one-point run so that the first board sample marks the trigger.
  if (!d.SlowAcquisition || d.WaitForTrigger) {
    // Immediate mode is asked for only when no trigger, slow sampling, gap-free stream or
    // continuous run rules it out.
    d.ImmediateMode = (d.WaitForTrigger || d.SlowAcquisition || gapFree || Running_Continuous)
                          ? false
                          : ImmediateMode_StimGen(d.SweepDuration, false);
    if (IsAcquiring_GapFree()) {
      if (!StartGapFree(now)) return false;
      BoardRunning_StimRun = true;
      return true;
    }
    bool immediate = d.ImmediateMode;
    double interval = copy->SampleInterval;
    const int32_t points = d.SlowAcquisition ? 1 : toAcquire;
    if (!StartStimAndSample_Tanq(copy->ActualDacChannels, copy->ActualAdcChannels, points, points,
                                 d.StartFlags, d.DacList, d.AdcList, interval,
                                 reinterpret_cast<int16_t* const*>(d.DacTemplates),
                                 reinterpret_cast<int16_t* const*>(d.AdcBufferAdrs), immediate,
                                 true, false))
      return false;
    // The flag is taken from the variable handed to the start call, so AvailableSamples_StimRun
    // reports all ActualPoints at once whenever it is set.
    d.ImmediateMode = immediate;
    SetGuard_Tanq(GuardAcquisition, true);
  }
  BoardRunning_StimRun = true;
  return true;
}

bool DoStartSweep(int32_t leakIndex, uint8_t kind, bool firstSweep, double& now,
                  double startTime) {
  AqDescr& d = D();
  // Acquiring is set before the stimulus is prepared; on a failed preparation Sequence is cleared,
  // so StartSweep_StimRun and StopSweep_StimRun return false until a new sequence is set.
  State_StimBase.Acquiring = true;
  d.LeakIndex = leakIndex;
  d.SweepKind = kind;
  d.AqState = 0;
  d.SweepPending = false;
  d.ReadTimeout = false;
  d.SweepStopped = false;
  if (!PrepareStimulus_StimRun(firstSweep, kind) || !FillAmplFields_StimRun(d.SweepNumber) ||
      !FillSweepFields_StimRun(firstSweep) || !AddSolutions_StimRun()) {
    d.Sequence = nullptr;
    return false;
  }
  const Stimulation* copy = d.StimCopy;
  // Sweeps follow one another automatically only in a series with sweeps left and either a trigger
  // or a sweep interval of at least one sample; e.g. sweep 3 of 5 with a 0.1 s interval at 0.1 ms
  // sampling qualifies.
  d.AutoNextSweep = d.ExecuteSeries && d.Sweep->SweepCount < copy->NumberSweeps &&
                    (d.WaitForTrigger || copy->SweepInterval >= copy->SampleInterval);
  if (!StartStimulus(now, startTime)) return false;
  S().SetTriggerMark(d.WaitForTrigger);
  d.SweepStartTime = now;
  SweepServices_StimRun.ImagingSweepStart();
  // ResumeMainOrLeak_StimRun measures the leak delay from this end time; StillAcquiring_StimRun
  // moves it forward while a trigger is awaited.
  d.SweepEndTime = now + d.SweepDuration;
  d.NextSweepTime = now + copy->SweepInterval;
  d.PendingStart = 0.0;
  // A zero sweep time tells StillAcquiring_StimRun that no samples have arrived yet.
  d.Sweep->SweepTime = 0.0;  // taken when the first samples arrive
  Services_StimRun.NewSelection(d.Sweep);
  return true;
}

}  // namespace

void ResetSweepServices_StimRun() {
  StimRunSweepServices& s = SweepServices_StimRun;
  s.SetBreak = DefBreak;
  s.SetTriggerMark = DefMark;
  s.ResumePressed = DefFalse;
  s.FlushAmplifier = DefNothing;
  s.FixupAdcFactor = DefFixup;
  s.ProcessData = DefProcess;
  s.UpdateAmplifierSettings = DefNothing;
  s.OutputVoltage = DefOutput;
  s.SetLastSegAmpl = DefLastSegAmpl;
  s.CurrentRangeIndex = DefRange;
  s.UpdateAfterAq = DefNothing;
  s.AutoCurrentRange = DefTrue;
  s.ComputeTrace = MathCompute;
  s.PhotometryTrace = DefPhotometryTrace;
  s.DisplayOnlineSweep = DefDisplay;
  s.AfterSweep = DefNothing;
  s.AfterSeries = DefNothing;
  s.EndOfSeriesProbe = DefTrue;
  s.ResumeProbe = DefTrue;
  s.ComputeLockIn = [](SeriesRecord*, SweepRecord*, Stimulation*) { return true; };
  s.CheckLockInCalibration = DefNothing;
  s.ComputeChirp = [](SeriesRecord*, SweepRecord*, Stimulation*) { return true; };
  s.ReadExternalTraces = [](SeriesRecord*, SweepRecord*, Stimulation*, bool) { return true; };
  s.CloseExternalTraces = DefNothing;
  // True as soon as any channel's build instruction contains "SLAVE"; a null sequence or one with
  // no channels gives false.
  s.HasExternalTraces = [](Stimulation* sequence) {
    for (int32_t i = 1; sequence != nullptr && i <= Entries_Tree(sequence); ++i)
      if (std::strstr(static_cast<StimChannel*>(Get_Tree(sequence, i))->BuildInstruction, "SLAVE")) return true;
    return false;
  };
  s.ImagingSweepStart = DefNothing;
  s.ImagingProcessData = [](bool) { return true; };
  s.ImagingSeriesEnd = DefNothing;
}

namespace {
// A file-scope object whose constructor installs the default hooks during static initialization.
struct InstallDefaults {
  InstallDefaults() { ResetSweepServices_StimRun(); }
} installDefaults;
}  // namespace

// The source of samples is chosen in a fixed order: gap-free stream, simulation, slow sampling,
// immediate mode, then the board's own count.
bool AvailableSamples_StimRun(int32_t& samples, double now, bool& running, bool& timeout) {
  AqDescr& d = D();
  running = true;
  timeout = false;
  if (IsAcquiring_GapFree()) return AvailableSamples_GapFree(samples, running, timeout);
  if (d.Simulated) {
    samples = SimulatedAvailable_StimRun(now);
    return true;
  }
  if (d.SlowAcquisition) {
    samples = SlowAvailable_StimRun(now, running, timeout);
    return true;
  }
  if (d.ImmediateMode) {
    // In immediate mode all ActualPoints samples are counted as available, so the first poll
    // completes the sub-sweep.
    samples = d.ActualPoints;
    return true;
  }
  return AvailableStimAndSample_Tanq(samples, running, timeout);
}

bool InvertedLeak_StimRun(StimChannel* channel) {
  if (!channel || !channel->LeakAlternate) return false;
  // Even leak indices are inverted; with alternating leak averaging an odd average count on the
  // first trace flips that, e.g. LeakIndex 2 with AverageCount 1 gives false.
  bool inverted = D().LeakIndex % 2 == 0;
  if (channel->AltLeakAverage) {
    SweepRecord* sweep = D().Sweep;
    auto* first = sweep ? static_cast<TraceRecord*>(Get_Tree(sweep, 1)) : nullptr;
    if (first && first->AverageCount % 2 == 1) inverted = !inverted;
  }
  return inverted;
}

bool PrepareStimulus_StimRun(bool firstSweep, uint8_t kind) {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  if (!copy) return false;
  // Kind 2 is the main sub-sweep with MainPoints; leak sub-sweeps use LeakPoints.
  d.ActualPoints = kind == 2 ? d.MainPoints : d.LeakPoints;
  // Every input entry starts as 16, the code that SlowAvailable_StimRun reads as the digital
  // input.
  for (int16_t& a : d.AdcList) a = 16;
  std::memset(d.DacList, 0, sizeof d.DacList);
  std::memset(d.DacTemplates, 0, sizeof d.DacTemplates);
  std::memset(d.EndHolding, 0, sizeof d.EndHolding);
  // The duration covers one sample more than the points; e.g. 1000 points at 0.1 ms give 0.1001 s.
  d.SweepDuration = (d.ActualPoints + 1) * copy->SampleInterval;

  const bool leaksBefore = copy->NumberOfLeaks > 0 && copy->LeakDelay < 0.0;
  // Mode 3 waits before each sub-sweep with leak index 0 (the main one), mode 2 before every
  // sub-sweep, mode 1 only before the first sub-sweep of the first sweep: the main one, or the
  // first leak when leaks come first.
  switch (copy->ExtTrigger) {
    case 3: d.WaitForTrigger = d.LeakIndex == 0; break;
    case 2: d.WaitForTrigger = true; break;
    case 1:
      d.WaitForTrigger = firstSweep && ((d.LeakIndex == 0 && !leaksBefore) ||
                                        (kind == 1 && d.LeakIndex == 1));
      break;
    default: d.WaitForTrigger = false; break;
  }
  for (int32_t i = 0; i < kListEntries_StimRun; ++i) d.AdcBufferAdrs[i] = AdcBufferAdr_ContAlloc(i);

  int32_t adcs = 0, dacs = 0;
  bool digIn = false, digOut = false;
  // The seen arrays drop a channel named twice, so it gets one list entry; their sizes bound the
  // channel numbers accepted below.
  bool seenAdc[22] = {}, seenDac[14] = {};
  int32_t dacSlot[kListEntries_StimRun] = {};
  int32_t dacChannelOf[kListEntries_StimRun] = {};
  const int32_t channels = Entries_Tree(copy);
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannel* c = ChannelAt(copy, i);
    if (c->AdcMode == 1) {
      if (c->AdcChannel < 0 || c->AdcChannel >= NumberAdcChannels_TanqBase) {
        IllegalChannel("AD", c->AdcChannel);
        return false;
      }
      if (!seenAdc[c->AdcChannel] && adcs < kListEntries_StimRun) {
        seenAdc[c->AdcChannel] = true;
        d.AdcList[adcs++] = c->AdcChannel;
      }
    } else if ((c->AdcMode == 2 || c->AdcMode == 3) && !digIn && adcs < kListEntries_StimRun) {
      digIn = true;
      d.AdcList[adcs++] = 16;
    }
    if (c->DacMode == 1) {
      const int32_t ch = c->DacChannel;
      // A DA channel is accepted if the board has it or it is 10 or 13, and in every case only
      // below 14, the size of seenDac.
      if (!((ch >= 0 && ch < NumberDacChannels_TanqBase) || ch == 10 || ch == 13) || ch >= 14) {
        IllegalChannel("DA", ch);
        return false;
      }
      if (seenDac[ch] || dacs >= kListEntries_StimRun) continue;
      seenDac[ch] = true;
      int16_t* t = MainPulse_StimGen[ch];
      // Leak sub-sweeps take the leak template, or its alternate when InvertedLeak_StimRun says
      // so.
      if (kind != 2) t = InvertedLeak_StimRun(c) ? AltLPulse_StimGen[ch] : LeakPulse_StimGen[ch];
      dacSlot[dacs] = ch;
      dacChannelOf[dacs] = i;
      d.DacList[dacs] = static_cast<int16_t>(ch);
      d.DacTemplates[dacs++] = t;
    } else if ((c->DacMode == 2 || c->DacMode == 3) && !digOut && dacs < kListEntries_StimRun) {
      digOut = true;
      dacSlot[dacs] = 8;
      dacChannelOf[dacs] = i;
      d.DacList[dacs] = d.AmplModeSwitch != 0 ? 9 : 8;
      d.DacTemplates[dacs++] = kind == 2 ? MainPulse_StimGen[8] : LeakPulse_StimGen[8];
    }
  }

  // The value each output holds after the stimulus.
  const int32_t leaks = copy->NumberOfLeaks;
  for (int32_t k = 0; k < dacs; ++k) {
    StimChannel* c = ChannelAt(copy, dacChannelOf[k]);
    const int32_t slot = dacSlot[k];
    bool leakHold = false;
    if (c->LeakOn && leaks > 0) {
      switch (kind) {
        // Leaks after the main pulse hold until the last one; before the main pulse, the holding
        // mode 2 also holds after the last leak; the main sub-sweep holds only with mode 2 and
        // leaks after it.
        case 3: leakHold = d.LeakIndex < leaks; break;
        case 2: leakHold = copy->LeakDelay >= 0.0 && c->LeakHoldMode == 2; break;
        case 1: leakHold = d.LeakIndex < leaks || c->LeakHoldMode == 2; break;
        default: break;
      }
    }
    int16_t value = HoldDacUnits_StimGen[slot];
    if (leakHold) {
      value = LeakHoldDacUnits_StimGen[slot];
      auto* t = static_cast<int16_t*>(d.DacTemplates[k]);
      const int32_t after = AfterStimPoints_StimGen;
      // The last AfterStimPoints samples of the template are overwritten with the hold value; e.g.
      // 1000 points with 50 after set samples 950 to 999.
      if (t && d.ActualPoints >= after)
        for (int32_t j = d.ActualPoints - after; j < d.ActualPoints; ++j) t[j] = value;
    }
    d.EndHolding[k] = value;
  }

  double minInterval = 0.0;
  // On boards with ADBoard 1 or below, entries up to the slot count repeat the first channel; e.g.
  // 2 inputs and 4 slots copy AdcList[0] into entries 2 and 3.
  const int32_t slots = GetChannelInfo_StimGen(copy, true, minInterval);
  if (Settings_Setup.ADBoard <= 1) {
    for (int32_t k = adcs; k < slots && k < kListEntries_StimRun && adcs > 0; ++k)
      d.AdcList[k] = d.AdcList[0];
    if (dacs > 0)
      for (int32_t k = dacs; k < slots && k < kListEntries_StimRun; ++k) {
        d.DacList[k] = d.DacList[0];
        d.DacTemplates[k] = d.DacTemplates[0];
      }
  }
  // The sequence receives the channel counts and interval computed into the copy.
  if (d.Sequence) {
    d.Sequence->ActualDacChannels = copy->ActualDacChannels;
    d.Sequence->ActualAdcChannels = copy->ActualAdcChannels;
    d.Sequence->SampleInterval = copy->SampleInterval;
  }
  return true;
}

bool StartSweep_StimRun(bool firstSweep, double& now, double startTime) {
  AqDescr& d = D();
  if (!d.Sequence || !d.Sweep || !d.StimCopy) return false;
  const Stimulation* copy = d.StimCopy;
  // With leaks before the pulse a sweep opens with leak 1 (kind 1); otherwise with the main
  // sub-sweep (kind 2, index 0).
  if (copy->NumberOfLeaks > 0 && copy->LeakDelay < 0.0)
    return DoStartSweep(1, 1, firstSweep, now, startTime);
  return DoStartSweep(0, 2, firstSweep, now, startTime);
}

void ResetState_StimRun() {
  SetGuard_Tanq(GuardAcquisition, false);
  BoardRunning_StimRun = false;
}

void Halt_StimRun() {
  if (!D().Simulated) Halt_Tanq();
  ResetState_StimRun();
}

bool TanqIsBusy_StimRun() {
  // Slow and simulated runs have no board run to ask, so the flag set by StartStimulus answers.
  if (D().SlowAcquisition || D().Simulated) return BoardRunning_StimRun;
  return Status_Tanq() > 1;
}

bool StillAcquiring_StimRun(double& lastTime, double& now, bool& running) {
  AqDescr& d = D();
  now = GetTime_RealTime();
  if (!d.Sweep || !d.StimCopy) {
    running = false;
    return false;
  }
  // A nonzero PendingStart means the next sweep of an average is waiting; it starts once the clock
  // is MinWaitTime past NextSweepTime.
  if (d.PendingStart != 0.0) {
    running = true;
    if (d.NextSweepTime <= now - Settings_Setup.MinWaitTime) {
      if (!StartSweep_StimRun(false, now, d.NextSweepTime)) {
        running = false;
        return false;
      }
    }
    return true;
  }
  int32_t samples = 0;
  bool timeout = false;
  // A failed poll shows the board's error text, or a generic one if it is empty, and raises a
  // break.
  if (!AvailableSamples_StimRun(samples, now, running, timeout)) {
    running = false;
    char text[300];
    Assign_Strings(text, StrIn::C(ErrorText_TanqBase));
    Beep_Alert();
    OK_Alert(StrIn::C(text[0] ? text : "Board error"));
    S().SetBreak();
    return false;
  }
  const Stimulation* copy = d.StimCopy;
  if (samples > 0 && d.Sweep->SweepTime == 0.0) {
    // The sweep time is dated back by the samples already in; e.g. 500 samples at 0.1 ms seen at
    // 10.0 s give 9.95 s.
    RealTimeSeconds sweepTime = now - samples * copy->SampleInterval;
    SweepStartTime_GapFree(sweepTime);
    d.Sweep->SweepTime = sweepTime;
    if (d.Sweep->SweepCount <= 1 && d.Series) d.Series->SeriesTime = sweepTime;
    d.Sweep->SweepTimer = sweepTime - State_StimBase.TimerStart;
    d.NextSweepTime = sweepTime + copy->SweepInterval;
  }
  if (d.WaitForTrigger) {
    if (samples > 0) {
      d.WaitForTrigger = false;
      S().SetTriggerMark(false);
    }
    // While the trigger is awaited the end moves with the clock, and the caller's lastTime is
    // pushed out to match.
    d.SweepEndTime = now + d.SweepDuration;
    if (lastTime < d.SweepEndTime) lastTime = d.SweepEndTime;
  }
  // A continuous run reads, stores and draws what has arrived on every pass.
  if (Running_Continuous) {
    const bool done = ReadNow_Continuous(samples);
    if (!done && (timeout || !running)) {
      d.ReadTimeout = true;
      WriteLine_TermIO(" ## Read Timeout! ## ");
      return false;
    }
    return !done;
  }
  // The sub-sweep is complete once more than ActualPoints minus AfterStimPoints samples are in,
  // the same count StopSweep_StimRun reads; e.g. 1000 and 50 need 951.
  bool complete = d.ImmediateMode || samples > d.ActualPoints - AfterStimPoints_StimGen;
  // A board that stopped by itself (its FIFO overflowed) delivers nothing
  // more: the sub-sweep ends as on a time-out.
  if (!complete && (timeout || !running)) {
    complete = true;
    d.ReadTimeout = true;
    WriteLine_TermIO(" ## Read Timeout! ## ");
  }
  if (!complete && IsBreak()) complete = true;
  // Stop ends the wait for a trigger that does not come: the sub-sweep
  // has no samples and is broken off as by Break.
  if (!complete && d.WaitForTrigger && State_StimBase.ControlStatus == 3) {
    complete = true;
    S().SetTriggerMark(false);
  }
  return !complete;
}

bool ResumeMainOrLeak_StimRun(double& now, bool& waiting, bool stop, bool lastSweep) {
  (void)lastSweep;
  AqDescr& d = D();
  now = GetTime_RealTime();
  waiting = false;
  if (!d.StimCopy || !d.Sweep) return false;
  const Stimulation* copy = d.StimCopy;
  const int32_t leaks = copy->NumberOfLeaks > 0 ? copy->NumberOfLeaks : 0;
  uint8_t nextKind = d.SweepKind;
  int32_t nextLeak = d.LeakIndex;
  if (!d.SweepPending) {
    bool finished = true;
    // Kind 1 is a leak before the main pulse, 2 the main pulse, 3 a leak after it and 0 none; each
    // case picks the next kind and leak, or waits for the leak delay.
    switch (d.SweepKind) {
      case 3:
        if (d.LeakIndex < leaks)
          nextLeak = d.LeakIndex + 1;
        else
          nextKind = 0;
        break;
      case 2:
        // The main sub-sweep ends the sweep when there are no leaks or they came before it.
        if (leaks == 0 || copy->LeakDelay < 0.0) {
          nextKind = 0;
        } else if (now < d.SweepEndTime + copy->LeakDelay) {
          waiting = true;
          finished = false;
        } else {
          nextKind = 3;
          nextLeak = 1;
        }
        break;
      case 1:
        if (d.LeakIndex < leaks) {
          nextLeak = d.LeakIndex + 1;
        } else if (now < d.SweepEndTime + std::fabs(copy->LeakDelay)) {
          waiting = true;
          finished = false;
        } else {
          nextKind = 2;
          nextLeak = 0;
        }
        break;
      default: nextKind = 0; break;
    }
    // A finished sub-sweep is read once; a wait for the pause keeps it.
    if (finished && !d.SweepStopped && d.SweepKind != 0 && d.AqState == 0) {
      d.AqState = 1;
      if (!StopSweep_StimRun(nextKind == 0, now)) return false;
    }
  }
  // A stop, a pending sweep or an unfinished pause starts nothing.
  if (!d.SweepPending && !stop && !waiting) {
    if (nextKind >= 1 && nextKind <= 3) {
      if (!DoStartSweep(nextLeak, nextKind, d.Sweep->SweepCount <= 1, now, now)) return false;
      waiting = true;
    } else if (StillAveraging_TraceBuffer()) {
      if (copy->SweepInterval > 0.0) {
        d.PendingStart = d.SweepStartTime;
      } else if (!StartSweep_StimRun(false, now, now)) {
        return false;
      }
      waiting = true;
    } else {
      // Kind 0 marks the sweep as done before the resume hook decides whether acquisition goes on.
      d.SweepKind = 0;
      if (!S().ResumeProbe()) return false;
    }
  }
  return true;
}
