/*
 * Runs the current protocol as a polled state machine over Run_5. StartProtocol_ProtRun sets the
 * event range and leaves eventIndex one below the first event; each NextProtocol_ProtRun call
 * passes the time to ExecuteNextEvent_59, which first waits on running acquisition, wait keys or
 * the next event time and then processes a burst of events through ProcessEvent_58 until one asks
 * for a delay, blocks or fails. Non-blocking kinds run in Process_NonBlocking_Event_ProtRun,
 * blocking ones (by kBlocking) in ExecuteWait or Process_Blocking_Event_57. A FALSE result makes
 * NextProtocol_ProtRun call StopProtocol_ProtRun, which clears the run range, the stack index and
 * the RunBack flag.
 */
#include "protocols/ProtRun.h"

#include <cstring>

#include "acquisition/StimGen.h"
#include "acquisition/StimRun.h"
#include "core/Decode.h"
#include "core/Tree.h"
#include "dialogs/Alert.h"
#include "display/Display.h"
#include "iocontrol/IOControls.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRunHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {
// Makes InitModule_ProtRun do its work only on the first call.
bool initialized = false;

// Blocking by kind, 0..49.
constexpr bool kBlocking[50] = {
    false, false, true,  true,  false, false, false, true,  false, false,  // 0-9
    false, true,  true,  false, true,  true,  true,  false, false, false,  // 10-19
    false, false, false, true,  false, false, false, false, false, false,  // 20-29
    false, false, true,  true,  false, true,  true,  false, true,  true,   // 30-39
    true,  true,  true,  true,  true,  true,  true,  true,  true,  false}; // 40-49

// Button states last shown in the Control window: Stop, Break, Wait, Next.
bool shownStop = false, shownBreak = false, shownWait = false, shownNext = false;

StimBaseState& S() { return State_StimBase; }

double MinWaitTime() {
  return Settings_Setup.MinWaitTime > 0.0 ? Settings_Setup.MinWaitTime : 0.1;
}

void RefreshMonitor() { UpdateAll_IOControls(0.0, true, false, false, true); }

void InvalidateWaitKey() { InvalidateKey_ProtProcs(Run_5.waitKey); }

// The first event, when it is not switched off and is one that only ends
// a block (or no event at all), is passed over.
void SkipEndEvents_60() {
  // Only the event at the start index is looked at, so at most one event is passed over; a skipped
  // event is never passed over.
  ProtocolEvent* e = EventAt_ProtRun(Run_5.eventIndex);
  if (!e || On_ProtBase(e->skip)) return;
  switch (e->kind) {
    case Empty_EventKind:
    case Else_EventKind:
    case EndIf_EventKind:
    case EndRepeat_EventKind:
    case NoKind_EventKind:
      ++Run_5.eventIndex;
      break;
    default:
      break;
  }
}

// The Wait event, by its mode; FALSE ends the run.
bool ExecuteWait(ProtocolEvent* event, double now, double& delay) {
  WaitParams& p = Params_ProtBase<WaitParams>(event);
  // Mode 0 restarts timing from now, mode 1 adds to the existing schedule, modes 2 and 3 set the
  // wait state, mode 4 edits the comment; an unknown mode ends the run. With mode 0, time 2 and
  // event delay 1, delay becomes 3 and ProcessEvent_58 sets nextEventTime to now + 3.
  switch (p.waitMode) {
    case 0:
      Run_5.nextEventTime = now;
      delay += p.time;
      return true;
    case 1:
      delay += p.time;
      return true;
    case 2:
      Services_ProtRun.SetWait(true);
      return true;
    case 3:
      // A key wait with neither any key nor a valid key goes on at once without waiting.
      if (p.anyKey || ValidateKey_ProtProcs(p.key)) {
        Run_5.waitKey = p.key;
        Run_5.waitAnyKey = p.anyKey;
        InvalidateLast_ProtProcs();
        Services_ProtRun.SetWait(true);
      }
      return true;
    case 4: {
      Beep_Alert();
      char text[256];
      // An empty alert text offers the current next-series comment for editing; Cancel leaves the
      // comment as it was.
      Assign_Strings(text, StrIn(p.alertText[0] ? p.alertText : S().NextSeriesComment));
      if (EditBigString_Alert("New Comment:", text, false)) {
        Assign_Strings(S().NextSeriesComment, text);
        Services_ProtRun.UpdateComment();
      }
      return true;
    }
    default:
      WriteAlertLine_TermIO(" ## wait type unknown ## ");
      return false;
  }
}

// One event of a burst; goOn TRUE lets the burst go on with the next.
bool ProcessEvent_58(ProtocolEvent* event, double now, bool& goOn) {
  goOn = false;
  // Status 3 or above ends the run before the event; a skipped event lets the burst go on and
  // applies no delay.
  if (S().ControlStatus >= 3) return false;
  if (On_ProtBase(event->skip)) {
    goOn = true;
    return true;
  }
  double delay = event->delay;
  if (!AllowedWhileGapFree_44(event)) return false;
  bool result;
  if (IsBlockingEventIgnoringDelay_49(event)) {
    double time = now;
    // Wait is logged here because only the non-blocking path writes its own log line.
    if (event->kind == Wait_EventKind) {
      WriteEvent_40(event, Run_5.eventIndex + 1, now);
      result = ExecuteWait(event, now, delay);
    } else {
      result = Process_Blocking_Event_57(event, true, time, delay, goOn);
    }
  } else {
    char errorText[256] = "";
    result = Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, event, "", true, errorText);
    if (errorText[0] != 0) WriteAlertLine_TermIO(errorText);
    // Non-blocking events continue the burst, except Amplifier and a WriteValue to batch or alert,
    // which leave the next event for a later call.
    goOn = true;
    if (event->kind == Amplifier_EventKind) goOn = false;
    if (event->kind == WriteValue_EventKind) {
      WriteValueParams& w = Params_ProtBase<WriteValueParams>(event);
      if (On_ProtBase(w.toBatch) || On_ProtBase(w.toAlert)) goOn = false;
    }
  }
  if (result && delay > 0.0) {
    Run_5.nextEventTime += delay;
    goOn = false;
    const double current = GetTime_RealTime();
    // A late schedule is pulled up to the present rather than caught up: nextEventTime 10, delay 1
    // and current time 12 give 12.
    if (Run_5.nextEventTime < current) Run_5.nextEventTime = current;
  }
  return result;
}

bool ExecuteNextEvent_59(double now) {
  // The last key is recorded on every call, before any early return.
  RecordLast_ProtProcs();
  if (S().MacroExecuting) return true;
  RunnerAcq& a = RunAcq_ProtRun;
  if (a.imagingState != 0) {
    if (S().ControlStatus > 3) a.imagingState = 0;
    if (a.imagingState != 3) return true;
    S().Acquiring = false;
  }
  // While acquiring a sequence without a wait, this call only acquires, unless the break key stops
  // it; acquiring with no sequence is stopped.
  if (S().Acquiring && !IsWaiting_18()) {
    if (AqDescr_StimRun.Sequence) {
      if (BreakKeyEncountered_48(Event_ProtBase, false)) {
        StopAcquiring_27(true);
      } else {
        return AcquireSeq_31(now);
      }
    } else {
      StopAcquiring_27(false);
    }
  }
  if (S().ControlStatus > 2) return false;
  // A wait holds until the last key matches; nextEventTime is kept at now so the time spent
  // waiting is not added as delay.
  if (IsWaiting_18() || S().SECMScanDone) {
    if (!S().Acquiring) RefreshMonitor();
    if (Run_5.nextEventTime < now) Run_5.nextEventTime = now;
    if (!IsLast_ProtProcs(Run_5.waitKey, Run_5.waitAnyKey, false)) return true;
    Run_5.waitAnyKey = false;
    InvalidateWaitKey();
    Services_ProtRun.SetWait(false);
  }
  if (Run_5.nextEventTime > now) {
    if (DoUpdateRmemb_11 && Run_5.nextEventTime > now + 2.0 * MinWaitTime()) RefreshMonitor();
    return true;
  }
  // Blocks re-entry while a burst is still being processed.
  if (ExecutingEvent_9) return true;
  ExecutingEvent_9 = true;
  // The index is stepped back because the loop increments before reading, so the same event runs
  // again.
  if (a.imagingState == 3 ||
      (AqDescr_StimRun.Sequence && Run_5.sweepEventNumber > 0 && !EndOfRepeat_16())) {
    --Run_5.eventIndex;
  }
  bool result = true;
  bool goOn = true;
  while (result && goOn) {
    ++Run_5.eventIndex;
    CurrentEvent_ProtBase = Run_5.eventIndex;
    // Past the range, step mode ends the burst, returning from a subroutine only past the
    // protocol's last event; otherwise a failed return ends with the acquiring state, and a
    // successful one continues with the caller's next event unless the SECM scan is done.
    if (Run_5.eventIndex > Run_5.lastEventIndex) {
      goOn = false;
      if (Run_5.stepMode) {
        if (Run_5.eventIndex > LastEvent_ProtBase) ReturnFromSubroutine_46();
        result = S().Acquiring;
        if (!result) DoScroll_ProtProcs(Run_5.eventIndex);
      } else if (!ReturnFromSubroutine_46()) {
        result = S().Acquiring;
      } else if (S().SECMScanDone) {
        result = true;
      } else {
        goOn = true;
        continue;
      }
      break;
    }
    ProtocolEvent* event = EventAt_ProtRun(Run_5.eventIndex);
    if (!event) {
      // "Protocol Empty" is written only when the very first index has no event.
      if (Run_5.eventIndex == 0) WriteAlertLine_TermIO("Protocol Empty");
      result = false;
      break;
    }
    Event_ProtBase = event;
    result = ProcessEvent_58(event, now, goOn);
  }
  ExecutingEvent_9 = false;
  return result;
}

}  // namespace

RunnerState Run_5{};
SubroutineEntry Stack_6[kStackEntries_ProtRun]{};
int32_t StackIndex_8 = 0;
bool ExecutingEvent_9 = false;
bool AcquiringAD_10 = false;
bool DoUpdateRmemb_11 = true;
bool ShowDenoAlert_12 = true;
bool InAcquireSeq_13 = false;
RunnerAcq RunAcq_ProtRun{};
char RepeatStatus_ProtRun[81] = "";
bool RunBack_ProtRun = false;

void DoNothingReturn_ProtRun(int32_t) {}

void InitModule_ProtRun() {
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
  InitModule_ProtProcs();
  InitModule_TermIO();
  InitModule_StimRun();
  ExecutingEvent_9 = false;
  DoUpdateRmemb_11 = true;
  StackIndex_8 = 0;
  Run_5 = RunnerState{};
  // A last index of -1 means no range; StartProtocol_ProtRun sets ProtocolRunning only for a last
  // index of 0 or more.
  Run_5.lastEventIndex = -1;
  Run_5.userStarted = true;
  ShowDenoAlert_12 = true;
  InitVariables_22();
  InitAqDescr_StimRun();
  // Every stack entry gets a no-op return procedure, so calling one before it is filled does
  // nothing.
  for (SubroutineEntry& e : Stack_6) e.returnProc = DoNothingReturn_ProtRun;
  InAcquireSeq_13 = false;
}

void InitVariables_22() {
  InitAqVariables_21();
  Run_5.waitAnyKey = false;
  Run_5.repeatCount = 0;
  Run_5.repeatTotal = 0;
  Run_5.repeatLine = 0;
  Run_5.repeatMode = 0;
  ReplayNewSelection_ProtBase = false;
  InvalidateWaitKey();
}

bool IsBlockingEventIgnoringDelay_49(const ProtocolEvent* event) {
  if (!event) return false;
  return event->kind > LastKind_EventKind || kBlocking[event->kind];
}

bool IsBlockingEvent_ProtRun(const ProtocolEvent* event) {
  if (!event) return false;
  // A positive delay makes any event blocking.
  return IsBlockingEventIgnoringDelay_49(event) || event->delay > 0.0;
}

ProtocolEvent* EventAt_ProtRun(int32_t index) {
  if (!Protocol_ProtBase || index < 0) return nullptr;
  // Tree entries are 1-based: event index i is entry i + 1.
  return static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, index + 1));
}

int32_t EventCount_ProtRun() { return Protocol_ProtBase ? Entries_Tree(Protocol_ProtBase) : 0; }

void WriteLog_ProtRun(StrIn text, bool force) {
  if (force || Settings_Setup.WriteEvents) WriteLine_TermIO(text);
}

void WriteEvent_40(ProtocolEvent* event, int32_t number, double now) {
  if (!Settings_Setup.WriteEvents || !event) return;
  // Elsif, Else and EndIf are never logged.
  if (event->kind == Elsif_EventKind || event->kind == Else_EventKind ||
      event->kind == EndIf_EventKind)
    return;
  char line[400] = "         execute (";
  char time[32] = "";
  ToTime_RealTime(now, time, true);
  Concat_Strings(line, time);
  Concat_Strings(line, "): ");
  char text[360] = "";
  DecodeEvent_ProtASCII(event, number, event->level, text, false);
  Concat_Strings(line, text);
  WriteLine_TermIO(line);
}

bool IsWaiting_18() {
  const uint8_t c = S().ControlStatus;
  // Waiting means either a running protocol with SECM acquisition and status neither 3 nor 4, or
  // status 1 at the end of a repeat.
  if (S().ProtocolRunning && c != 4 && c != 3 && S().SECMAqRunning) return true;
  return c == 1 && EndOfRepeat_16();
}

bool IsNext_17() { return S().ControlStatus == 2 && EndOfRepeat_16(); }

void StartProtocol_ProtRun(int32_t first, int32_t last, bool stepMode, bool interactive) {
  if (AmplOnly_StimBase) return;
  // Step mode may start inside a running protocol; other starts are refused with an alert line.
  if (S().ProtocolRunning && !stepMode) {
    WriteAlertLine_TermIO("Cannot start a Protocol while executing one!");
    return;
  }
  if (S().Acquiring) {
    WriteAlertLine_TermIO("Cannot start a Protocol while acquiring a Series!");
    return;
  }
  if (!Protocol_ProtBase) {
    WriteAlertLine_TermIO("There is no Protocol to execute!");
    return;
  }
  StopMacroRecordMode_ProtHooks();
  Services_ProtRun.StopTestPulse();
  Services_ProtRun.ProtocolStart();
  if (S().ControlStatus > 2) StackIndex_8 = 0;
  // A step from event 1 onward keeps the last key and the IfResult text.
  if (!(stepMode && first >= 1)) {
    InvalidateLast_ProtProcs();
    Clear_Strings(IfResultField_ProtProcs);
    RedrawItem_ProtHooks("IfResult");
  }
  ClearRepeatCounter_34();
  Reset_StimGen();
  Services_ProtRun.SetStatus(0);
  InitAqDescr_StimRun();
  if (Settings_Setup.WipeAtStart && interactive) Wipe_Display();
  // Logged only when first is below last: first 2 and last 5 give "Execute protocol:   <name>,
  // events 2 to 5", first 0 only the name.
  if (first < last) {
    char line[128] = "Execute protocol:   ";
    Concat_Strings(line, Protocol_ProtBase->name);
    if (first > 0) {
      Concat_Strings(line, ", events ");
      Integer_Decode(first, line, 0);
      Concat_Strings(line, " to ");
      Integer_Decode(last, line, 0);
    }
    WriteLog_ProtRun(line, true);
  }
  if (!stepMode) StackIndex_8 = 0;
  Run_5.userStarted = interactive;
  Run_5.stepMode = stepMode;
  Run_5.eventIndex = first;
  Run_5.lastEventIndex = last;
  Run_5.nextEventTime = GetTime_RealTime();
  Run_5.waitAnyKey = false;
  ExecutingEvent_9 = false;
  DoUpdateRmemb_11 = true;
  OldRunningAverage_ProtRunHooks = 0;
  S().ProtocolRunning = Run_5.lastEventIndex >= 0;
  InvalidateWaitKey();
  if (S().ProtocolRunning) {
    Services_ProtRun.UpdateStatusLine();
    RunBack_ProtRun = true;
    RedrawItem_ProtHooks("RunBack");
  }
  // A start from the top forgets the sequence and sweep number and may pass over a leading block
  // end.
  if (first < 1) {
    Run_5.sequence = nullptr;
    Run_5.sweepNumber = 0;
    SkipEndEvents_60();
  }
  // eventIndex is left one below first because ExecuteNextEvent_59 increments before reading an
  // event.
  --Run_5.eventIndex;
}

void StopProtocol_ProtRun() {
  ClearRepeatCounter_34();
  if (S().ProtocolRunning) Services_ProtRun.ProtocolStop();
  S().ProtocolRunning = false;
  if (S().ControlStatus > 2) StackIndex_8 = 0;
  StopSeq_ProtRun();
  // Keeps the editor's current event within the protocol after the run.
  if (CurrentEvent_ProtBase > LastEvent_ProtBase) CurrentEvent_ProtBase = LastEvent_ProtBase;
  Run_5.lastEventIndex = -1;
  ExecutingEvent_9 = false;
  RunBack_ProtRun = false;
  RedrawItem_ProtHooks("RunBack");
  if (!Run_5.stepMode) {
    StackIndex_8 = 0;
    RedrawItem_ProtHooks("Relative");
  }
  UpdateEvents_ProtHooks(true);
  Services_ProtRun.UpdateStatusLine();
  InitAqDescr_StimRun();
}

void NextProtocol_ProtRun() {
  RunnerAcq& a = RunAcq_ProtRun;
  if (a.imagingState != 0 && S().ControlStatus > 3) {
    a.imagingState = 0;
    S().Acquiring = false;
  }
  if (!S().ProtocolRunning && !S().Acquiring) return;
  const double now = GetTime_RealTime();
  // A running protocol takes precedence; acquisition alone goes on only while AcquiringAD_10 is
  // set.
  if (S().ProtocolRunning) {
    if (!ExecuteNextEvent_59(now)) StopProtocol_ProtRun();
  } else if (S().Acquiring && AcquiringAD_10) {
    if (!AcquireSeq_31(now)) StopSeq_ProtRun();
  }
}

bool Process_NonBlocking_Event_ProtRun(ProtocolRecord* protocol, ProtocolEvent* event,
                                       StrIn prefix, bool log, StrOut errorText) {
  Clear_Strings(errorText);
  if (!event) return false;
  if (log) WriteEvent_40(event, Run_5.eventIndex + 1, GetTime_RealTime());
  // A blocking event is logged but never run here, and FALSE is returned.
  if (IsBlockingEventIgnoringDelay_49(event)) return false;
  switch (event->kind) {
    case Empty_EventKind:
    case Comment_EventKind:
    case GotoMark_EventKind:
      return true;
    case Beep_EventKind:
      Beep_Alert();
      return true;
    case ClearKey_EventKind:
      InvalidateLast_ProtProcs();
      return true;
    case Acquire_EventKind: {
      AcquireParams& p = Params_ProtBase<AcquireParams>(event);
      if (p.minWaitGiven) Settings_Setup.MinWaitTime = p.minWait;
      if (p.ioUpdateGiven) {
        DoUpdateRmemb_11 = p.ioUpdate;
        if (p.ioUpdate) RefreshMonitor();
      }
      if (p.writeGiven) {
        Settings_Setup.WriteEvents = p.write;
        RedrawItem_ProtHooks("EventsWrite");
      }
      if (p.wipeGiven) {
        Settings_Setup.WipeAtStart = p.wipe;
        RedrawItem_ProtHooks("WipeAtStart");
      }
      return true;
    }
    case Command_EventKind: {
      // When the hook refuses the command, its error text is replaced by the prefix and a message
      // quoting the first 80 characters of the command text.
      if (Services_ProtRun.NonBlockingAction(event, errorText)) return true;
      char text[81];
      std::memcpy(text, Params_ProtBase<CommandParams>(event).commandText, 80);
      text[80] = 0;
      Assign_Strings(errorText, prefix);
      Concat_Strings(errorText, "Error in protocol \"");
      if (protocol) Concat_Strings(errorText, protocol->name);
      Concat_Strings(errorText, "\" - macro: \"");
      Concat_Strings(errorText, StrIn::C(text));
      Concat_Strings(errorText, "\".");
      return false;
    }
    default:
      return Services_ProtRun.NonBlockingAction(event, errorText);
  }
}

int32_t GetCurrentSweep_ProtRun() { return Run_5.sweepNumber; }

void UpdateEvent_ProtRun(StrOut text) {
  Clear_Strings(text);
  ProtocolEvent* first = EventAt_ProtRun(0);
  // "none" for no protocol, no events, or the first event current and Empty; otherwise current
  // event 2 of last event 6 reads "3 of 7".
  if (!Protocol_ProtBase || EventCount_ProtRun() == 0 ||
      (CurrentEvent_ProtBase == 0 && first && first->kind == Empty_EventKind)) {
    Assign_Strings(text, "none");
    return;
  }
  Integer_Decode(CurrentEvent_ProtBase + 1, text, 0);
  Concat_Strings(text, " of ");
  Integer_Decode(LastEvent_ProtBase + 1, text, 0);
}

void UpdateStatus_ProtRun() {
  const uint8_t c = S().ControlStatus;
  // A button is sent to SetButton only when its state changed since it was last shown.
  auto show = [](bool& shown, bool on, int32_t item) {
    if (shown == on) return;
    shown = on;
    Services_ProtRun.SetButton(item, on);
  };
  show(shownBreak, c == 4, 2);
  show(shownStop, c == 3, 1);
  show(shownWait, IsWaiting_18(), 5);
  show(shownNext, IsNext_17(), 4);
}

void UpdateStore_ProtRun() { Services_ProtRun.UpdateStore(); }
