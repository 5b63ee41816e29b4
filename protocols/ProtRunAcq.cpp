// The runner's series: started by a Series or Sweep event, by a method
// event or from outside a protocol (Control window, batch control), and
// advanced sweep by sweep from the main loop while the Control window's
// Stop, Break, Next and Wait act on it; the gap-free restrictions and the
// blocking events other than flow control. The sweeps themselves are the
// sweep runner's: this decides when each of its steps is called.
#include <cstring>

#include "acquisition/CheckStim.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRunSweep.h"
#include "core/RealTime.h"
#include "daq/Tanq.h"
#include "dialogs/Alert.h"
#include "display/Display.h"
#include "iocontrol/IOControls.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfProcs.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

// Short accessors for the shared stimulation state, the sweep runner's acquisition descriptor and
// the runner's own series state, used throughout this file.
StimBaseState& S() { return State_StimBase; }
AqDescr& D() { return AqDescr_StimRun; }
RunnerAcq& A() { return RunAcq_ProtRun; }

// The setup's minimum wait time, or 0.1 when that setting is zero or negative. Due times are
// brought forward by it, so a timed sweep is started slightly before its nominal time.
double MinWaitTime() {
  return Settings_Setup.MinWaitTime > 0.0 ? Settings_Setup.MinWaitTime : 0.1;
}

void RefreshMonitor() { UpdateAll_IOControls(0.0, true, false, false, true); }

// TRUE once HTSweep has reached HTSweeps, so the current HT cycle has no sweep left. For example,
// HTSweep 3 of HTSweeps 3 is done and 2 of 3 is not.
bool ProbesDone() { return D().HTSweep >= D().HTSweeps; }

// Restores the running average that a Series event's average count replaced (see
// Process_Pgf_Event_50). The value 0 means nothing was saved, so a second call changes nothing.
void ResetRunningAverage_23() {
  if (OldRunningAverage_ProtRunHooks > 0) {
    Services_ProtRun.SetRunningAverage(OldRunningAverage_ProtRunHooks);
    OldRunningAverage_ProtRunHooks = 0;
  }
}

void EnableAverage_19() { Services_ProtRun.EnableAverage(true); }
// Averaging is switched off only while continuous acquisition runs; EnableAverage_19 switches it
// back on once the sweep is displayed or the series stops.
void DisableAverage_20() {
  if (Services_ProtRun.ContinuousRunning()) Services_ProtRun.EnableAverage(false);
}

// TRUE only when the first button ("Yes") is chosen.
bool HWDemoAlert_24() {
  char message[200] = "Cannot start acquiring: AD-board is not initialized.";
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "Acquire demo data?");
  return Choice_Alert(message, "Yes", "Cancel", "", 2) == 1;
}

// Starts sweep n of sequence through the sweep runner: SetupSweep_StimRun, then
// StartSweep_StimRun. A new HT cycle begins when n is below 1, when there is no cycle of two or
// more sweeps, or when the last cycle is done. Then the sweep counts as first for n 0 or 1, takes
// nextSweepDue as its due time, and refreshes the monitor when asked. Inside a running cycle with
// n above 1, the sweep number is taken from the descriptor instead. Any failure resets the runner
// through InitVariables_22 and returns FALSE.
bool StartAcquiring_25(Stimulation* sequence, int32_t n, double& time) {
  AqDescr& d = D();
  const bool newCycle = n < 1 || d.HTSweeps < 2 || ProbesDone();
  bool firstSweep = false;
  double due = 0.0;
  bool refresh = false;
  if (newCycle) {
    firstSweep = n < 2;
    due = A().nextSweepDue;
    refresh = DoUpdateRmemb_11;
  } else if (n > 1) {
    n = d.SweepNumber;
    Run_5.sweepNumber = n;
  }
  bool simulated;
  if (S().NoHardware || Status_Tanq() != 0) {
    ShowDenoAlert_12 = true;
    simulated = S().NoHardware;
  } else {
    if (ShowDenoAlert_12 && !HWDemoAlert_24()) {
      InitVariables_22();
      return false;
    }
    ShowDenoAlert_12 = false;
    simulated = true;
  }
  // Only at the first sweep of a series, and only while IsNext_17 holds.
  if (n <= 1 && IsNext_17()) Services_ProtRun.SetStatus(0);
  if (refresh) RefreshMonitor();
  // A method event's series refers to the event's text in the method store.
  d.MethodIndex = int32_t(A().methodValue);
  // The label is passed with its capacity less the terminator; the sweep runner may fill it.
  if (SetupSweep_StimRun(Run_5.seriesLabel, sizeof Run_5.seriesLabel - 1, sequence, firstSweep, n,
                         true, false, simulated) &&
      StartSweep_StimRun(firstSweep, time, due)) {
    // The next protocol event is never due before the time the sweep actually started.
    if (Run_5.nextEventTime < time) Run_5.nextEventTime = time;
    // The sweep is now due for display; timedSweeps copies AutoNextSweep so that DoAcquire_26 arms
    // the wait for the next sweep.
    A().awaitsDisplay = true;
    A().timedSweeps = d.AutoNextSweep;
    DisableAverage_20();
    return true;
  }
  InitVariables_22();
  return false;
}

// The common start of a series or of the next sweep of a Sweep event. It returns TRUE without
// acquiring when acquisition is off. A FALSE result means the series was refused: by the
// auto-sample setup, by Check_CheckStim, or by StartAcquiring_25. A start from outside a protocol
// first clears the generator and the runner's series.
bool DoStartSeq_29(Stimulation* sequence, StrIn label, double methodValue, double& time,
                   bool fromProtocol, bool sweepMode, bool waitImaging, bool adjust,
                   bool interactive) {
  if (S().NoAcquisition) return true;
  if (!sequence) return false;
  if (interactive) Services_ProtRun.StopTestPulse();
  // For this program kind, an adjusting event checks the sequence only before its first sweep. It
  // sets the sample interval automatically, then validates the sequence against the pool.
  if (adjust && ProgramKind_StimBase == Galvora_ProgramKind && Run_5.sweepNumber <= 1) {
    char message[256] = "";
    if (!Services_ProtRun.SetAutoSample(sequence, StrOut(message))) {
      OK_Alert(message);
      return false;
    }
    bool warn = true;
    if (!Check_CheckStim(PgfPoolTree_PgfBase, sequence, warn, interactive, false)) return false;
  }
  Run_5.sweepMode = sweepMode;
  Run_5.fromProtocol = fromProtocol;
  Run_5.userStarted = interactive;
  if (!fromProtocol) {
    Reset_StimGen();
    Run_5.sequence = nullptr;
    Run_5.sweepNumber = 0;
    Run_5.nextEventTime = 0.0;
  }
  RunnerAcq& a = A();
  bool deferred = false;
  int32_t passOn;
  // A Sweep event continues the running series only when it names the same sequence, the
  // descriptor still holds it, and no imaging handshake is under way. Anything else starts the
  // series anew.
  const bool newSeries = !(sweepMode && sequence == Run_5.sequence && a.imagingState == 0 &&
                           D().Sequence != nullptr);
  if (newSeries) {
    // The handshake: state 2 (armed by a protocol) is confirmed as 3 by the waiting call. State 0
    // hands the start to the imaging side when that side accepts it, and the sweeps start only
    // after the handshake.
    if (a.imagingState == 2 && waitImaging) {
      a.imagingState = 3;
      return true;
    }
    if (a.imagingState == 0 && !waitImaging && Services_ProtRun.ImagingStart(sequence)) {
      S().Acquiring = true;
      if (fromProtocol) {
        a.imagingState = 2;
        Run_5.sequence = sequence;
      } else {
        a.imagingState = 1;
      }
      return true;
    }
    a.imagingState = 0;
    Run_5.sweepNumber = 1;
    passOn = 0;
    // With a start wait, a positive sweep interval at least the sample interval, and a user start,
    // the first sweep is deferred by one sweep interval. For example, a start at 50.0 with an
    // interval of 2.0 gives nextSweepDue 52.0. The sweep number 0 tells DoAcquire_26 that this is
    // the first sweep.
    if (!sequence->NoStartWait && sequence->SweepInterval >= sequence->SampleInterval &&
        sequence->SweepInterval > 0.0 && Run_5.userStarted) {
      time = GetTime_RealTime();
      S().Acquiring = true;
      D().Sequence = sequence;
      a.waitingForStart = true;
      D().SweepStartTime = time;
      a.nextSweepDue = time + sequence->SweepInterval;
      Run_5.sweepNumber = 0;
    }
    // Deferred also when an earlier timed sweep left waitingForStart armed.
    deferred = a.waitingForStart;
  } else if (!LastSweepOfSeries_15(sequence, Run_5.sweepNumber)) {
    passOn = ++Run_5.sweepNumber;
  } else {
    // After the last sweep, a Sweep event starts the series over at sweep 1.
    Run_5.sweepNumber = 1;
    passOn = 1;
    deferred = a.waitingForStart;
  }
  Run_5.sequence = sequence;
  AcquiringAD_10 = true;
  a.methodValue = methodValue;
  Assign_Strings(a.label, label);
  if (passOn <= 1 && Run_5.userStarted) Services_ProtRun.SetStatus(0);
  Services_ProtRun.UpdateSeqPool(sequence);
  // A deferred sweep is started later by DoAcquire_26 when it falls due.
  if (deferred) return true;
  return StartAcquiring_25(sequence, passOn, time);
}

// One poll of the running series. pending is TRUE while something is still awaited: the imaging
// handshake, a deferred start, a sweep in progress or the imaging side's data. FALSE means the
// series cannot go on. finish is used by StopAcquiring_27 to close the current sweep instead of
// waiting.
bool DoAcquire_26(double now, bool& pending, bool finish) {
  AqDescr& d = D();
  RunnerAcq& a = A();
  pending = false;
  if (!d.Sequence) return false;
  if (a.imagingState == 1 || a.imagingState == 2) {
    pending = true;
    return true;
  }
  if (a.waitingForStart && !finish && !IsWaiting_18()) {
    pending = true;
    // The deferred sweep starts MinWaitTime early: with nextSweepDue 10.0 and 0.1, at now 9.9 or
    // later. A sweep number of 0 or below marks the first sweep of a start-waited series, passed
    // on as 0.
    if (now >= a.nextSweepDue - MinWaitTime()) {
      int32_t passOn;
      if (Run_5.sweepNumber <= 0) {
        Run_5.sweepNumber = 1;
        passOn = 0;
      } else {
        passOn = ++Run_5.sweepNumber;
      }
      a.waitingForStart = false;
      double time = now;
      if (!StartAcquiring_25(d.Sequence, passOn, time)) return false;
    }
    return true;
  }
  bool process = true;
  if (!d.Sweep) return false;
  bool running = true;
  double lastTime = Run_5.nextEventTime;
  // StillAcquiring_StimRun may move the next event time, so it works on a copy that is written
  // back.
  const bool still = StillAcquiring_StimRun(lastTime, now, running);
  Run_5.nextEventTime = lastTime;
  if (still) {
    if (!finish) {
      pending = true;
      return true;
    }
    const Stimulation* copy = d.StimCopy;
    // A sweep cut short is still processed only when BreakStore is set and neither a start nor a
    // trigger is awaited. It must also have no leak sweeps, unless the sweep kind is 0 or 2.
    process = Settings_Setup.BreakStore && !a.waitingForStart && !d.WaitForTrigger &&
              (!copy || copy->NumberOfLeaks <= 0 || d.SweepKind == 0 || d.SweepKind == 2);
  } else {
    // A board that failed has said so; the series cannot go on.
    if (!running && !finish) return false;
    if (!finish && !Services_ProtRun.ImagingSweepAcquired(false)) {
      pending = true;
      return true;
    }
    // Continuous acquisition with ControlStatus 4 closes the series as if finishing.
    if (Services_ProtRun.ContinuousRunning() && S().ControlStatus == 4) finish = true;
  }
  // Re-evaluated after ResumeMainOrLeak_StimRun, because the descriptor's sweep number may have
  // moved.
  auto lastOfSeries = [&]() {
    return finish || S().ControlStatus == 3 || IsNext_17() ||
           LastSweepOfSeries_15(d.Sequence, d.SweepNumber);
  };
  bool isLast = lastOfSeries();
  bool midCycle = false;
  if (process) {
    bool waiting = false;
    if (!ResumeMainOrLeak_StimRun(now, waiting, finish, isLast)) return false;
    if (waiting && !finish) {
      pending = true;
      return true;
    }
    // Display happens only at the end of an HT cycle, or when there is no cycle; a sweep in
    // mid-cycle stays marked as awaiting display.
    const bool cycleEnd = d.HTSweeps < 2 || ProbesDone() || d.HTSweep <= 1;
    if (a.awaitsDisplay && cycleEnd) {
      isLast = lastOfSeries();
      a.awaitsDisplay = false;
      if (d.HTSeriesCount < 2) DisplaySweep_StimRun(isLast);
      EnableAverage_19();
      if (a.timedSweeps && !isLast && d.StimCopy) {
        // Timed sweeps: the next one is due at SweepStartTime + RunningAverage × SweepInterval −
        // MinWaitTime. For example, 100 + 3 × 2 − 0.1 = 105.9, with nextSweepDue 106.0. The time
        // is only ever pushed later.
        const double due = d.SweepStartTime +
                           Services_ProtRun.RunningAverage() * d.StimCopy->SweepInterval -
                           MinWaitTime();
        if (Run_5.nextEventTime <= due) {
          Run_5.nextEventTime = due;
          a.nextSweepDue = due + MinWaitTime();
        }
      }
    } else if (a.awaitsDisplay) {
      midCycle = true;
    }
  }
  // The series ends here. The running average is restored and the HT series count is cleared.
  if (isLast) {
    bool reselect = false;
    if (!EndOfSeries_StimRun(reselect, finish)) finish = true;
    ResetRunningAverage_23();
    d.HTSeriesCount = 0;
  }
  // The next sweep waits for its due time only when sweeps are timed, more follow, and no display
  // is pending in mid-cycle.
  a.waitingForStart = a.timedSweeps && !midCycle && !isLast;
  return true;
}

// Used in sweep mode: the acquiring flag drops but the descriptor keeps the sequence, so the next
// Sweep event continues the series (see DoStartSeq_29).
void PauseAcquisition_28() {
  S().Acquiring = false;
  Services_ProtRun.SetTriggerMark(false);
  if (Run_5.userStarted) Services_ProtRun.UpdateStatusLine();
}

// The main-loop step of a running series, called through AcquireSeq_31. ControlStatus 4 or above
// refuses it. The exception is continuous running with no handshake and no deferred start.
bool DoAcquireSeq_30(double now) {
  AqDescr& d = D();
  RunnerAcq& a = A();
  if (!d.Sequence) return false;
  if (!(S().ControlStatus < 4 ||
        (Services_ProtRun.ContinuousRunning() && a.imagingState == 0 && !a.waitingForStart)))
    return false;
  bool pending = false;
  if (!DoAcquire_26(now, pending, false)) return false;
  if (pending) return true;
  if (DoUpdateRmemb_11) RefreshMonitor();
  switch (S().ControlStatus) {
    case 2:
      // Status 2 with IsNext_17 jumps to the series' last sweep and makes the next event due now.
      if (IsNext_17() && Run_5.sequence) {
        Run_5.sweepNumber = Run_5.sequence->NumberSweeps;
        if (Run_5.nextEventTime > now) Run_5.nextEventTime = now;
      }
      break;
    case 3:
    case 4:
      StopAcquiring_27(false);
      return true;
    case 1:
      // Status 1 with IsWaiting_18 holds the series; the next event is kept no earlier than now.
      if (IsWaiting_18()) {
        if (Run_5.nextEventTime < now) Run_5.nextEventTime = now;
        return true;
      }
      break;
    default:
      break;
  }
  if (Run_5.sweepMode) {
    PauseAcquisition_28();
    return true;
  }
  const bool pastEnd = !Run_5.sequence || Run_5.sweepNumber >= Run_5.sequence->NumberSweeps;
  // Outside a protocol, the series moves on as soon as it is past its sweep count, even before the
  // next event time.
  if (Run_5.nextEventTime <= now || (!Run_5.fromProtocol && pastEnd)) {
    if (!Run_5.sequence || LastSweepOfSeries_15(Run_5.sequence, Run_5.sweepNumber)) {
      StopAcquiring_27(false);
    } else if (!a.waitingForStart) {
      double time = now;
      ++Run_5.sweepNumber;
      if (!StartAcquiring_25(Run_5.sequence, Run_5.sweepNumber, time)) return false;
    }
  }
  return true;
}

// Method events: the method builds its sequence from the event.
bool ProcessMethodEvent(ProtocolEvent* event, double& time) {
  // The method fills methodValue. It travels through DoStartSeq_29 into the runner state and
  // becomes the descriptor's MethodIndex in StartAcquiring_25.
  double methodValue = 0.0;
  Stimulation* sequence = Services_ProtRun.StartMethodSequence(event, methodValue);
  if (!sequence) return false;
  // Only OCP and CV events ask for the auto-sample adjustment and the sequence check.
  const bool adjust = event->kind == OCP_EventKind || event->kind == CV_EventKind;
  return DoStartSeq_29(sequence, sequence->EntryName, methodValue, time, true, false, false, adjust,
                       true);
}

// Series and Sweep events: look up the named sequence, apply the event's break keys, comment,
// label and average count, and start or continue the series. The fixed-width name, comment and
// label fields are copied with an added terminator, as they may fill their width.
bool Process_Pgf_Event_50(ProtocolEvent* event, double& time) {
  SeriesParams& p = Params_ProtBase<SeriesParams>(event);
  char name[33];
  std::memcpy(name, p.sequence, 32);
  name[32] = 0;
  Stimulation* sequence = FindSequence_PgfProcs(name);
  if (!sequence) {
    char line[96] = " ## PGF-sequence not found: ";
    Concat_Strings(line, name);
    Concat_Strings(line, " ## ");
    WriteAlertLine_TermIO(line);
    return false;
  }
  const bool sweepMode = event->kind == Sweep_EventKind;
  const bool newSeries = !sweepMode || Run_5.sequence != sequence || !D().Sequence ||
                         LastSweepOfSeries_15(sequence, Run_5.sweepNumber);
  // At a new series, the last-key record is cleared for the first of the event's break keys that
  // IsLast_ProtProcs reports.
  if (newSeries) {
    for (const ProtKey& key : p.breakKeys) {
      if (ValidateKey_ProtProcs(key) && IsLast_ProtProcs(key, false, false)) {
        InvalidateLast_ProtProcs();
        break;
      }
    }
    if (p.comment[0] != 0) {
      char comment[81];
      std::memcpy(comment, p.comment, 80);
      comment[80] = 0;
      Assign_Strings(S().NextSeriesComment, comment);
      Services_ProtRun.UpdateComment();
    }
  }
  if (p.seriesLabel[0] != 0) {
    char label[33];
    std::memcpy(label, p.seriesLabel, 32);
    label[32] = 0;
    Assign_Strings(Run_5.seriesLabel, label);
  }
  // The running average in force is saved only once, so repeated Series events keep the first
  // value for ResetRunningAverage_23 to restore.
  if (p.avgGiven && p.avgCount > 0) {
    if (OldRunningAverage_ProtRunHooks == 0)
      OldRunningAverage_ProtRunHooks = Services_ProtRun.RunningAverage();
    Services_ProtRun.SetRunningAverage(p.avgCount);
  }
  const bool ok = DoStartSeq_29(sequence, "", 0.0, time, true, sweepMode, false, p.adjust,
                                Run_5.userStarted);
  if (sweepMode) {
    // The 1-based position of this Sweep event, used by SkipToLabel_37 to see whether a jump
    // leaves its loop.
    if (ok) Run_5.sweepEventNumber = Run_5.eventIndex + 1;
    UpdateRepeatSweepsCounter_33(Run_5.eventIndex);
  }
  return ok;
}

}  // namespace

// Clears the acquisition state of the runner and the descriptor. It leaves the sweep number,
// timedSweeps and methodValue as they are.
void InitAqVariables_21() {
  S().Acquiring = false;
  AcquiringAD_10 = false;
  Services_ProtRun.SetTriggerMark(false);
  Run_5.sequence = nullptr;
  Run_5.sweepEventNumber = 0;
  Run_5.seriesLabel[0] = 0;
  AqDescr& d = D();
  d.Sequence = nullptr;
  d.Sweep = nullptr;
  d.SweepStartTime = 0.0;
  d.HTSeries = 0;
  d.HTSeriesCount = 0;
  RunnerAcq& a = A();
  a.imagingState = 0;
  a.waitingForStart = false;
  a.nextSweepDue = 0.0;
  a.awaitsDisplay = false;
}

// A missing sequence counts as finished. For example, n 5 of 5 sweeps is last with HTSweeps 1, but
// not with HTSweeps 3 while HTSweep is 2.
bool LastSweepOfSeries_15(Stimulation* sequence, int32_t n) {
  if (!sequence) return true;
  return n >= sequence->NumberSweeps && (D().HTSweeps < 2 || ProbesDone());
}

// Multi-sweep cycles end when their probes are done. With an HT series count of 2 or more, the
// repeat ends at the series' last sweep. Otherwise every call ends it.
bool EndOfRepeat_16() {
  const AqDescr& d = D();
  if (d.HTSweeps >= 2) return ProbesDone();
  if (d.HTSeriesCount >= 2) {
    return Run_5.sequence && d.SweepNumber >= Run_5.sequence->NumberSweeps;
  }
  return true;
}

bool StartSeq_ProtRun(Stimulation* sequence, bool waitImaging, bool interactive) {
  if (S().NoAcquisition || AmplOnly_StimBase) return true;
  if (!sequence) return false;
  // During a handshake, only the awaited sequence may confirm it; another sequence is refused with
  // an alert.
  if (waitImaging && A().imagingState != 0) {
    if (Run_5.sequence && Run_5.sequence != sequence) {
      char message[200] = "Cannot start sequence \"";
      Concat_Strings(message, sequence->EntryName);
      Concat_Strings(message, "\": waiting for sequence \"");
      Concat_Strings(message, Run_5.sequence->EntryName);
      Concat_Strings(message, "\".");
      Choice_Alert(message, "Ok", "", "", 1);
      return false;
    }
  } else {
    if (S().Acquiring) {
      WriteAlertLine_TermIO("Cannot start a Series while acquiring one!");
      return false;
    }
    if (interactive) {
      if (Settings_Setup.WipeAtStart) Wipe_Display();
      Services_ProtRun.SetStatus(0);
    }
  }
  double time = GetTime_RealTime();
  const bool ok = DoStartSeq_29(sequence, "", 0.0, time, false, false, waitImaging, false, interactive);
  // A start from outside a protocol drops any saved running average.
  if (ok) OldRunningAverage_ProtRunHooks = 0;
  return ok;
}

void StopSeq_ProtRun() {
  if (S().Acquiring && Settings_Setup.WriteEvents && Run_5.userStarted) {
    char line[64] = "   sequence stop: ";
    char time[32] = "";
    ToTime_RealTime(GetTime_RealTime(), time, true);
    Concat_Strings(line, time);
    WriteLine_TermIO(line);
  }
  // The current sweep is finished only while acquiring. Then the runner forgets the sequence and
  // the descriptor is reset.
  StopAcquiring_27(S().Acquiring);
  Run_5.sequence = nullptr;
  InitAqDescr_StimRun();
}

// Order: finish the sweep, end the series, restore the running average, clear the runner's
// acquisition state, re-enable averaging, then tell the services.
void StopAcquiring_27(bool finishSweep) {
  if (finishSweep) {
    bool pending = false;
    DoAcquire_26(GetTime_RealTime(), pending, true);
  }
  bool reselect = false;
  EndOfSeries_StimRun(reselect, true);
  ResetRunningAverage_23();
  InitAqVariables_21();
  EnableAverage_19();
  Services_ProtRun.AfterBreak();
  if (Run_5.userStarted) Services_ProtRun.UpdateStatusLine();
}

bool AcquireSeq_31(double now) {
  // A nested call while one is running returns TRUE at once without polling.
  if (InAcquireSeq_13) return true;
  InAcquireSeq_13 = true;
  const bool ok = DoAcquireSeq_30(now);
  InAcquireSeq_13 = false;
  return ok;
}

bool AllowedWhileGapFree_44(ProtocolEvent* event) {
  // During gap-free acquisition, the listed kinds abort the protocol with an alert; all others
  // pass.
  if (!Services_ProtRun.GapFreeRunning()) return true;
  switch (event->kind) {
    case Acquire_EventKind:
    case Amplifier_EventKind:
    case Photometry_EventKind:
    case SetDAC_EventKind:
    case SetOneDig_EventKind:
    case SetAllDig_EventKind:
    case TestPulse_EventKind:
    case Tipmira_EventKind:
    case SqrVoltamm_EventKind:
    case OCP_EventKind:
    case CV_EventKind:
    case EIS_EventKind:
    case ThalesEIS_EventKind:
    case Thales_EventKind:
      Beep_Alert();
      OK_Alert("Protocol aborted: This event is not allowed during gap-free acquisition!");
      return false;
    default:
      return true;
  }
}

bool BreakKeyEncountered_48(ProtocolEvent* event, bool show) {
  if (!Event_ProtBase || !event) return false;
  // Only when the current event and event are both Series or Sweep events.
  if (Event_ProtBase->kind != Series_EventKind && Event_ProtBase->kind != Sweep_EventKind) return false;
  if (event->kind != Series_EventKind && event->kind != Sweep_EventKind) return false;
  for (const ProtKey& key : Params_ProtBase<SeriesParams>(event).breakKeys) {
    if (ValidateKey_ProtProcs(key) && IsLast_ProtProcs(key, false, show)) return true;
  }
  return false;
}

bool Process_Blocking_Event_57(ProtocolEvent* event, bool log, double& time, double& delay,
                               bool& goOn) {
  (void)delay;
  // goOn stays FALSE unless a flow event sets it. Kinds not listed return TRUE without action.
  goOn = false;
  // Logged with the 1-based event number.
  if (log) WriteEvent_40(event, Run_5.eventIndex + 1, time);
  switch (event->kind) {
    case Series_EventKind:
    case Sweep_EventKind:
      return Process_Pgf_Event_50(event, time);
    case Break_EventKind:
    case Goto_EventKind:
    case If_EventKind:
    case Elsif_EventKind:
    case Else_EventKind:
    case Repeat_EventKind:
    case EndIf_EventKind:
    case EndRepeat_EventKind:
    case Chain_EventKind:
      return ExecuteFlowEvent_ProtRun(event, time, goOn);
    case File_EventKind:
      // File events are told whether the descriptor holds a series.
      return Services_ProtRun.BlockingAction(event, D().Series != nullptr);
    case TestPulse_EventKind:
    case Replay_EventKind:
    case Launch_EventKind:
    case Export_EventKind:
      return Services_ProtRun.BlockingAction(event, false);
    case Tipmira_EventKind:
      return Services_ProtRun.SECMEvent(event);
    case SqrVoltamm_EventKind:
    case OCP_EventKind:
    case CV_EventKind:
    case EIS_EventKind:
      return ProcessMethodEvent(event, time);
    case ThalesEIS_EventKind:
    case Thales_EventKind:
      return Services_ProtRun.ThalesEvent(event);
    default:
      return true;
  }
}
