// The runner's flow-control events: REPEAT loops with their timing and
// counters, IF blocks and their conditions, GOTO, BREAK, and Chain to
// another protocol as a jump or a subroutine call with its return stack.
// Jumping sets eventIndex to the index before the target, because the
// runner increments it before the next event.
#include <cmath>

#include "acquisition/StimRun.h"
#include "core/Decode.h"
#include "core/Tree.h"
#include "dialogs/Alert.h"
#include "iocontrol/IOControls.h"
#include "numerics/LongMath.h"
#include "protocols/ProtDecode.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// The default return procedure, stored in stack entries so a return has no further action.
void DoNothingReturn_ProtRun(int32_t);

namespace {

StimBaseState& S() { return State_StimBase; }

void AppendInt(StrOut s, int32_t n) { Integer_Decode(n, s, 0); }

// 0 when there is no sequence.
int32_t NumberOfSweeps(Stimulation* sequence) { return sequence ? sequence->NumberSweeps : 0; }

void UpdateRepeatIcon_32() {
  char text[81] = "";
  if (Run_5.repeatLine > 0) {
    Assign_Strings(text, "Repeat at line ");
    AppendInt(text, Run_5.repeatLine);
    Concat_Strings(text, ": ");
    switch (Run_5.repeatMode) {
      case 2:
        Concat_Strings(text, "Sweep ");
        AppendInt(text, Run_5.repeatCount);
        if (Run_5.repeatCount > 1) {
          if (Run_5.sequence) {
            Concat_Strings(text, " of ");
            AppendInt(text, NumberOfSweeps(Run_5.sequence));
          } else {
            Concat_Strings(text, " UNDEFINED");
          }
        }
        break;
      case 1:
        AppendInt(text, Run_5.repeatCount);
        Concat_Strings(text, " of indefinite");
        break;
      default:
        AppendInt(text, Run_5.repeatCount);
        Concat_Strings(text, " of ");
        AppendInt(text, Run_5.repeatTotal);
        break;
    }
  }
  Assign_Strings(RepeatStatus_ProtRun, text);
  RedrawItem_ProtHooks("Status");
}

// The pool position (1-based) of a protocol, 0 for none.
int32_t PositionOf(ProtocolRecord* protocol) {
  return protocol && ProtocolRoot_ProtBase ? GetEntry_Tree(protocol) : 0;
}
// NIL for a missing pool or a position out of range, so a stale stack position resolves to no
// protocol.
ProtocolRecord* ProtocolAtPosition(int32_t position) {
  if (!ProtocolRoot_ProtBase || position < 1 || position > Entries_Tree(ProtocolRoot_ProtBase))
    return nullptr;
  return static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, position));
}

// At END_REPEAT, the matching REPEAT is found backward from the current event; pos becomes its
// index. Per-sweep mode repeats while the series has sweeps left and alerts when the loop holds no
// Sweep event. Indefinite mode always repeats. Counted mode repeats while counter < count. For
// example, count 3 repeats at counters 1 and 2, so the body runs 3 times.
void HandleRepeatEndEvent_35(ProtocolEvent* end, double now) {
  if (end->kind != EndRepeat_EventKind) return;
  int32_t pos = Run_5.eventIndex;
  bool sweepInLoop = false;
  ProtocolEvent* repeat =
      FindPreviousEvent_ProtProcs(pos, end->level, Repeat_EventKind, false, false, false, sweepInLoop);
  bool again = false;
  if (repeat) {
    RepeatParams& p = Params_ProtBase<RepeatParams>(repeat);
    char line[96] = "          repeat: ";
    switch (p.repeatMode) {
      case 2:
        if (!sweepInLoop) {
          WriteAlertLine_TermIO("## Repeat + SweepCount: NO SWEEP FOUND ## ");
          break;
        }
        ++p.counter;
        if (Run_5.sequence && !LastSweepOfSeries_15(Run_5.sequence, Run_5.sweepNumber)) {
          again = true;
          Concat_Strings(line, "sweep ");
          AppendInt(line, p.counter);
          Concat_Strings(line, " of ");
          AppendInt(line, NumberOfSweeps(Run_5.sequence));
          WriteLog_ProtRun(line, false);
        }
        break;
      case 1:
        again = true;
        ++p.counter;
        Concat_Strings(line, "indefinite");
        WriteLog_ProtRun(line, false);
        break;
      default:
        AppendInt(line, p.counter);
        Concat_Strings(line, " of ");
        AppendInt(line, p.count);
        WriteLog_ProtRun(line, false);
        if (p.counter < p.count) {
          ++p.counter;
          again = true;
        }
        break;
    }
    if (again) {
      // eventIndex goes to the REPEAT itself, so the next event run is the first of the body and
      // the REPEAT does not reset its counter.
      Run_5.eventIndex = pos;
      CurrentEvent_ProtBase = pos;
      Event_ProtBase = repeat;
      if (Run_5.stepMode) Run_5.lastEventIndex = pos;
      // After the increment, the first repetition has counter 2 and so uses period alone. For
      // example, period 1.0, increment 0.5 and counter 3 give 1.5. nextStart accumulates from the
      // REPEAT's start and is clamped to now when late, so lost time is not caught up.
      double period = p.period + (p.counter - 2) * p.periodInc;
      // A period that is no number starts the next repetition at once.
      if (!std::isfinite(period)) period = 0.0;
      p.nextStart += period;
      if (!(p.nextStart >= now)) p.nextStart = now;
      Run_5.nextEventTime = p.nextStart;
      UpdateRepeatCounter_ProtRun(pos + 1, p);
      return;
    }
  }
  // At the loop's end, the counter display falls back to the enclosing REPEAT, if any.
  Services_ProtRun.EndRepeatEIS(repeat);
  ClearRepeatCounter_34();
  if (repeat) {
    int32_t outer = pos;
    bool dummy = false;
    ProtocolEvent* enclosing =
        FindPreviousEvent_ProtProcs(outer, repeat->level, Repeat_EventKind, false, false, false, dummy);
    if (enclosing) UpdateRepeatCounter_ProtRun(outer + 1, Params_ProtBase<RepeatParams>(enclosing));
  }
}

// ---- conditions ------------------------------------------------------------------------

bool NotWhileGapFree_43() {
  if (!Services_ProtRun.GapFreeRunning()) return true;
  Beep_Alert();
  OK_Alert("Protocol aborted: This function is not allowed during gap-free acquisition!");
  return false;
}

// One numeric operand; FALSE when it was not taken. Whole-condition
// operands are not handled here. readInputs tells whether the inputs must
// be read for this operand.
bool Operand(uint8_t operand, uint8_t index, bool readInputs, double& v, StrOut text, bool& gapFree) {
  switch (operand) {
    case 0:
    case 1:
      if (index > 15) return false;
      if (!NotWhileGapFree_43()) {
        gapFree = true;
        return false;
      }
      if (readInputs) UpdateAll_IOControls(0.0, true, false, false, true);
      if (operand == 0) {
        v = S().AdcVolts[index];
        Concat_Strings(text, "AD-");
        AppendInt(text, index);
        Concat_Strings(text, " = ");
        DecodeToEngineering_4(v, text, 8, "V");
      } else {
        v = (S().DigitalIn[0] >> index) & 1u ? 1.0 : 0.0;
        Concat_Strings(text, "Dig-");
        AppendInt(text, index);
        Concat_Strings(text, " = ");
        AppendInt(text, int32_t(v));
      }
      return true;
    case 2:
      return Services_ProtRun.GetParamValue(index, text, v);
    case 3:
      v = Services_ProtRun.AnalysisResult(index + 1);
      Concat_Strings(text, "Analysis = ");
      DecodeToEngineering_4(v, text, 8, "");
      return true;
    case 4:
      v = Services_ProtRun.ProtocolValue(index);
      AppendValueName_3(index, text, false);
      Concat_Strings(text, " = ");
      DecodeToEngineering_4(v, text, 8, "");
      return true;
    default:
      return false;
  }
}

// Evaluates an IF or ELSIF and stores the result in branchTaken. Operands 5 and 9 to 17 decide the
// result directly. Operands 0 to 4 and 6 to 8 read a value v that is compared with operand2. A
// false result skips the branch at level. FALSE means a gap-free refusal or no place to skip to.
bool ExecuteIf_45(ProtocolEvent* event, int32_t level) {
  IfParams& p = Params_ProtBase<IfParams>(event);
  char text[400] = "";
  bool r = false;
  bool valueRead = false;
  bool gapFree = false;
  double v = 0.0;
  switch (p.operand1) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      valueRead = Operand(p.operand1, p.index1, true, v, text, gapFree);
      break;
    case 5:
      r = IsLast_ProtProcs(p.key, false, true);
      Assign_Strings(text, IfResultField_ProtProcs);
      break;
    case 6:
      if (p.text[0] != 0) {
        char message[128] = "";
        bool hasValue = false;
        if (Services_ProtRun.ItemValue(StrIn(p.text), v, hasValue, StrOut(message))) {
          if (hasValue) {
            valueRead = true;
            Concat_Strings(text, p.text);
            Concat_Strings(text, " = ");
            DecodeToEngineering_4(v, text, 8, "");
          } else {
            char line[300];
            Assign_Strings(line, message);
            Concat_Strings(line, "Conversion error: \"");
            Concat_Strings(line, p.text);
            Concat_Strings(line, "\"");
            WriteLog_ProtRun(line, true);
          }
        } else {
          char line[300];
          Assign_Strings(line, message);
          Concat_Strings(line, ": \"");
          Concat_Strings(line, p.text);
          Concat_Strings(line, "\"");
          WriteLog_ProtRun(line, true);
        }
      }
      break;
    case 7:
      v = Run_5.repeatCount;
      valueRead = true;
      Concat_Strings(text, "Repeat = ");
      AppendInt(text, Run_5.repeatCount);
      break;
    case 8:
      if (Run_5.sequence) {
        v = Run_5.sweepNumber;
        valueRead = true;
        Concat_Strings(text, "Sweep = ");
        AppendInt(text, Run_5.sweepNumber);
      }
      break;
    case 9:
      r = Services_ProtRun.LastSweepSelected();
      break;
    case 10:
      r = Services_ProtRun.ContinuousAborted();
      Concat_Strings(text, "Aborted");
      break;
    case 11:
      r = !ReplayNewSelection_ProtBase;
      Concat_Strings(text, "SelectionFailed");
      break;
    case 12:
      r = Choice_Alert(p.text, p.buttonText1, "", p.buttonText2, 3) == 1;
      break;
    case 13:
      r = Services_ProtRun.IfBatch(StrIn(p.text), p.comparison);
      Concat_Strings(text, "BatchComm. ");
      break;
    case 14:
      r = Services_ProtRun.IfSerial(StrIn(p.text), p.comparison);
      Concat_Strings(text, "SerialComm. ");
      break;
    case 15:
      r = Services_ProtRun.IfSeriesName(StrIn(p.text), p.comparison);
      Concat_Strings(text, "SeriesName ");
      break;
    case 16:
      r = AqDescr_StimRun.ReadTimeout;
      break;
    case 17:
      r = true;
      break;
    default:
      break;
  }
  if (gapFree) return false;
  if (valueRead) {
    static const char* const kComparisons[8] = {" > ",  " < ",  " abs > ", " abs < ",
                                                " = ",  " <> ", " REM ",   " invalid "};
    if (p.comparison <= 7) Concat_Strings(text, StrIn::C(kComparisons[p.comparison]));
    double x = 0.0;
    double tolerance = p.tolerance;
    // Comparison 7 tests v alone, so operand2 is not read.
    if (p.comparison != 7) {
      switch (p.operand2) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
          // A digital operand2 is compared exactly.
          if (p.operand2 == 1) tolerance = 0.0;
          // The inputs are read again only when operand2 is of another kind than operand1.
          Operand(p.operand2, p.index2, p.operand2 != p.operand1, x, text, gapFree);
          if (gapFree) return false;
          break;
        case 5:
          x = p.value;
          DecodeToEngineering_4(x, text, 8, "");
          break;
        case 17:
          x = 1.0;
          Concat_Strings(text, "true");
          break;
        case 18:
          x = 0.0;
          Concat_Strings(text, "false");
          break;
        default:
          break;
      }
    }
    switch (p.comparison) {
      case 0: r = v > x; break;
      case 1: r = v < x; break;
      case 2: r = std::fabs(v) > x; break;
      case 3: r = std::fabs(v) < x; break;
      case 4:
      case 5:
        if (tolerance != 0.0) {
          r = std::fabs(tolerance) >= std::fabs(x - v);
        } else {
          // With no tolerance, equality is relative within about 1e-5. For example, v 1.000005 and
          // x 1.0 count as equal.
          r = v == x || (1.00001 * x >= 0.99999 * v && 1.00001 * v >= 0.99999 * x);
        }
        if (p.comparison == 5) r = !r;
        break;
      case 6:
        // REM rounds both values; a divisor above 0.999 rounds to at least 1. For example, 10 REM
        // 3 leaves 1, so the result is FALSE.
        if (v >= -2147483647.0 && v <= 2147483647.0 && x <= 2147483647.0 && x > 0.999) {
          const int64_t vi = std::llround(v);
          const int64_t xi = std::llround(x);
          const int64_t rem = vi % xi;
          r = rem == 0;
          Concat_Strings(text, " MOD ");
          AppendInt(text, int32_t(xi));
          Concat_Strings(text, " = ");
          AppendInt(text, int32_t(rem));
        } else {
          r = false;
          Concat_Strings(text, ": invalid ");
        }
        break;
      case 7: r = !IsValidNumber_LongMath(v); break;
      default: r = false; break;
    }
  }
  Concat_Strings(text, StrIn::C(r ? " => TRUE" : " => FALSE"));
  Assign_Strings(IfResultField_ProtProcs, text);
  char line[480] = "       IF result: ";
  Concat_Strings(line, text);
  WriteLog_ProtRun(line, false);
  RedrawItem_ProtHooks("IfResult");
  p.branchTaken = r;
  if (r) return true;
  return SkipToEndOfBranch_41(level);
}

// ---- jumps -----------------------------------------------------------------------------

bool SkipToLowerLevel_36(int32_t level) {
  for (int32_t i = Run_5.eventIndex + 2;; ++i) {
    ProtocolEvent* e = EventAt_ProtRun(i);
    if (!e) return false;
    if (!On_ProtBase(e->skip) && IsLowerLevel_ProtProcs(e, level)) {
      Run_5.eventIndex = i - 1;
      return true;
    }
  }
}

// Searches for an unskipped mark of this name, without case: first after the current event, then
// from the start up to it. eventIndex lands on the mark, so the event after it runs next.
bool SkipToLabel_37(ProtocolEvent* event, StrIn name) {
  (void)event;
  const int32_t from = Run_5.eventIndex;
  const int32_t n = EventCount_ProtRun();
  int32_t target = -1;
  auto isMark = [&](int32_t i) {
    ProtocolEvent* e = EventAt_ProtRun(i);
    return e && !On_ProtBase(e->skip) && e->kind == GotoMark_EventKind &&
           EqualCap_Strings(Params_ProtBase<GotoParams>(e).markName, name);
  };
  for (int32_t i = from + 1; i < n && target < 0; ++i) {
    if (isMark(i)) target = i;
  }
  for (int32_t i = 0; i < from && target < 0; ++i) {
    if (isMark(i)) target = i;
  }
  if (target < 0) return false;
  Run_5.eventIndex = target;
  // A per-sweep series whose Sweep event sits inside a sweep-counting REPEAT is stopped when the
  // jump lands outside that REPEAT..END_REPEAT span.
  if (Run_5.sweepEventNumber > 0 && AqDescr_StimRun.Sequence) {
    const int32_t sweepIndex = Run_5.sweepEventNumber - 1;
    ProtocolEvent* sweep = EventAt_ProtRun(sweepIndex);
    if (sweep) {
      int32_t start = sweepIndex;
      bool dummy = false;
      ProtocolEvent* repeat =
          FindPreviousEvent_ProtProcs(start, sweep->level, Repeat_EventKind, false, false, false, dummy);
      int32_t end = sweepIndex;
      ProtocolEvent* endRepeat =
          FindNextEvent_ProtProcs(end, sweep->level, EndRepeat_EventKind, false, false);
      if (repeat && endRepeat && Params_ProtBase<RepeatParams>(repeat).repeatMode == 2 &&
          (target < start || target > end)) {
        StopSeq_ProtRun();
      }
    }
  }
  return true;
}

bool HandleBreakIf_39(int32_t level) {
  int32_t pos = Run_5.eventIndex;
  if (!FindNextEvent_ProtProcs(pos, level, EndIf_EventKind, false, false)) {
    WriteAlertLine_TermIO("BREAK if Event without END_IF");
    return false;
  }
  // eventIndex lands on the END_IF, so the event after it runs next.
  Run_5.eventIndex = pos;
  return true;
}

bool HandleBreakRepeat_38(int32_t level) {
  int32_t pos = Run_5.eventIndex;
  bool dummy = false;
  ProtocolEvent* repeat =
      FindPreviousEvent_ProtProcs(pos, level, Repeat_EventKind, false, false, true, dummy);
  if (!repeat) {
    WriteAlertLine_TermIO("BREAK repeat Event without REPEAT");
    return false;
  }
  // Leaving a sweep-counting loop also stops its series.
  if (Params_ProtBase<RepeatParams>(repeat).repeatMode == 2) StopSeq_ProtRun();
  return SkipToLowerLevel_36(repeat->level + 1);
}

}  // namespace

// ---- exported ------------------------------------------------------------------------

void UpdateRepeatCounter_ProtRun(int32_t line, const RepeatParams& repeat) {
  Run_5.repeatCount = repeat.counter;
  Run_5.repeatTotal = repeat.count;
  Run_5.repeatMode = repeat.repeatMode;
  Run_5.repeatLine = line;
  UpdateRepeatIcon_32();
}

void ClearRepeatCounter_34() {
  // In step mode, a running protocol keeps its counter on display.
  if (S().ProtocolRunning && Run_5.stepMode) return;
  RepeatStatus_ProtRun[0] = 0;
  RedrawItem_ProtHooks("Status");
}

// Shows the counter of the REPEAT that encloses the Sweep event at sweepIndex.
void UpdateRepeatSweepsCounter_33(int32_t sweepIndex) {
  ProtocolEvent* sweep = EventAt_ProtRun(sweepIndex);
  if (!sweep) return;
  int32_t pos = sweepIndex;
  bool dummy = false;
  ProtocolEvent* repeat =
      FindPreviousEvent_ProtProcs(pos, sweep->level, Repeat_EventKind, false, false, false, dummy);
  if (repeat) UpdateRepeatCounter_ProtRun(pos + 1, Params_ProtBase<RepeatParams>(repeat));
}

// Walks back from the current ELSIF or ELSE. An ELSIF at the same level whose branch was taken
// gives TRUE. The first enclosing event gives its branchTaken when it is an IF, and TRUE
// otherwise. TRUE also results when nothing encloses the event. For example, after IF false and
// ELSIF true, an ELSE is skipped.
bool PrecedingIfBranchTaken_42() {
  ProtocolEvent* current = EventAt_ProtRun(Run_5.eventIndex);
  if (!current) return true;
  const int32_t level = current->level;
  for (int32_t i = Run_5.eventIndex - 1; i >= 0; --i) {
    ProtocolEvent* e = EventAt_ProtRun(i);
    if (!e || On_ProtBase(e->skip)) continue;
    if (IsLowerLevel_ProtProcs(e, level)) {
      return e->kind == If_EventKind ? Params_ProtBase<IfParams>(e).branchTaken : true;
    }
    if (e->kind == Elsif_EventKind && e->level == level && Params_ProtBase<IfParams>(e).branchTaken)
      return true;
  }
  return true;
}

// Moves past the untaken branch. It stops one before the next ELSIF or ELSE at level, or before a
// lower-level event, so that event runs next. An END_IF at level is itself passed over. It is
// FALSE at the protocol's end.
bool SkipToEndOfBranch_41(int32_t level) {
  for (int32_t i = Run_5.eventIndex + 1;; ++i) {
    ProtocolEvent* e = EventAt_ProtRun(i);
    if (!e) return false;
    if (On_ProtBase(e->skip)) continue;
    if (IsLowerLevel_ProtProcs(e, level) ||
        ((e->kind == Elsif_EventKind || e->kind == Else_EventKind) && e->level == level)) {
      Run_5.eventIndex = i - 1;
      return true;
    }
    if (e->kind == EndIf_EventKind && e->level == level) {
      Run_5.eventIndex = i;
      return true;
    }
  }
}

bool ExecuteFlowEvent_ProtRun(ProtocolEvent* event, double now, bool& goOn) {
  goOn = false;
  switch (event->kind) {
    // REPEAT starts its counter at 1 and times its repetitions from now.
    case Repeat_EventKind: {
      RepeatParams& p = Params_ProtBase<RepeatParams>(event);
      p.counter = 1;
      p.nextStart = now;
      UpdateRepeatCounter_ProtRun(Run_5.eventIndex + 1, p);
      // goOn is set only for REPEAT, IF, ELSIF and ELSE; all other kinds leave it FALSE.
      goOn = true;
      return true;
    }
    case EndRepeat_EventKind:
      HandleRepeatEndEvent_35(event, now);
      return true;
    case If_EventKind:
      goOn = true;
      return ExecuteIf_45(event, event->level + 1);
    case Elsif_EventKind:
      goOn = true;
      if (PrecedingIfBranchTaken_42()) return SkipToEndOfBranch_41(event->level);
      return ExecuteIf_45(event, event->level);
    case Else_EventKind:
      goOn = true;
      if (PrecedingIfBranchTaken_42()) return SkipToEndOfBranch_41(event->level);
      return true;
    case EndIf_EventKind:
      return true;
    case Goto_EventKind:
      return SkipToLabel_37(event, Params_ProtBase<GotoParams>(event).markName);
    case Break_EventKind:
      switch (Params_ProtBase<BreakParams>(event).breakScope) {
        case 2:
          return HandleBreakIf_39(event->level);
        case 1: {
          const bool ok = HandleBreakRepeat_38(event->level);
          ClearRepeatCounter_34();
          return ok;
        }
        // Scope 0 stops the series, returns to the starting protocol and ends the run with FALSE.
        case 0:
          StopSeq_ProtRun();
          ReturnToStartProtocol_47();
          ClearRepeatCounter_34();
          return false;
        default:
          return true;
      }
    case Chain_EventKind: {
      ChainParams& p = Params_ProtBase<ChainParams>(event);
      return ExecuteChain_ProtRun(p.protocolName, p.returns, DoNothingReturn_ProtRun);
    }
    default:
      return true;
  }
}

// The bottom stack entry holds the protocol the run started in; it is reactivated at its last
// event.
void ReturnToStartProtocol_47() {
  if (StackIndex_8 > 0) {
    ActivateProtocol_ProtProcs(ProtocolAtPosition(Stack_6[0].callerEntry));
    CurrentEvent_ProtBase = LastEvent_ProtBase;
  }
  StackIndex_8 = 0;
  UpdateEvents_ProtHooks(true);
}

// While a protocol runs, the chain happens in place. A subroutine call pushes the caller, its
// event index and its repeat display. The new protocol starts at event 0, because eventIndex is
// set to −1. Outside a run, the services start the protocol, and the return procedure waits in the
// stack's last slot.
bool ExecuteChain_ProtRun(StrIn name, bool subroutine, ReturnProc returnProc) {
  ProtocolRecord* called = nullptr;
  if (!FindProtocolByName_ProtProcs(name, called, 1) || !called) return false;
  if (S().ProtocolRunning) {
    char line[128] = "Chain to protocol:  ";
    Concat_Strings(line, called->name);
    WriteLog_ProtRun(line, false);
    if (subroutine) {
      // At most 49 entries are pushed; the last slot is kept for the return procedure of a
      // protocol started outside a run.
      if (StackIndex_8 >= kStackEntries_ProtRun - 1) {
        WriteAlertLine_TermIO(" ## Too many subroutine calls ## ");
        return false;
      }
      SubroutineEntry& e = Stack_6[StackIndex_8++];
      e.returnProc = returnProc ? returnProc : DoNothingReturn_ProtRun;
      e.callerEntry = PositionOf(Protocol_ProtBase);
      e.calledEntry = PositionOf(called);
      e.callerEventIndex = Run_5.eventIndex;
      e.savedRepeatCount = Run_5.repeatCount;
      e.savedRepeatTotal = Run_5.repeatTotal;
      e.savedRepeatLine = Run_5.repeatLine;
      e.savedRepeatMode = Run_5.repeatMode;
    }
    Run_5.repeatCount = 0;
    Run_5.eventIndex = -1;
    CurrentEvent_ProtBase = 0;
    // In step mode only the first event runs; otherwise the run goes to the called protocol's last
    // event.
    Run_5.lastEventIndex = Run_5.stepMode ? -1 : Entries_Tree(called) - 1;
    ActivateProtocol_ProtProcs(called);
    return true;
  }
  char message[256] = "";
  if (!Services_ProtRun.ExecProtocol(PositionOf(called), StrOut(message))) {
    if (message[0] != 0) OK_Alert(message);
    return false;
  }
  Stack_6[kStackEntries_ProtRun - 1].returnProc =
      subroutine && returnProc ? returnProc : DoNothingReturn_ProtRun;
  char line[128] = "Execute protocol:   ";
  Concat_Strings(line, called->name);
  WriteLog_ProtRun(line, false);
  return true;
}

// Pops the top entry and goes back to the caller. With an empty stack, the last slot's return
// procedure is called once with −1, cleared, and FALSE is returned. FALSE also results when the
// popped entry does not belong to the running protocol, and the entry stays popped.
bool ReturnFromSubroutine_46() {
  if (StackIndex_8 <= 0) {
    SubroutineEntry& last = Stack_6[kStackEntries_ProtRun - 1];
    ReturnProc proc = last.returnProc;
    last.returnProc = DoNothingReturn_ProtRun;
    if (proc) proc(-1);
    return false;
  }
  --StackIndex_8;
  SubroutineEntry& e = Stack_6[StackIndex_8];
  ProtocolRecord* caller = ProtocolAtPosition(e.callerEntry);
  if (ProtocolAtPosition(e.calledEntry) != Protocol_ProtBase || !caller) return false;
  ReturnProc proc = e.returnProc;
  e.returnProc = DoNothingReturn_ProtRun;
  if (proc) proc(StackIndex_8);
  // The next event to run is the one after the Chain event; eventIndex
  // stays one below it, as the runner increments it before each event.
  // While the calling microscope event's scan goes on, that event is
  // resumed: eventIndex stays on it, so that the next point's call returns
  // to the same place.
  const int32_t next = S().SECMScanDone ? e.callerEventIndex : e.callerEventIndex + 1;
  Run_5.eventIndex = S().SECMScanDone ? next : next - 1;
  // The caller's repeat display is restored as it was at the call.
  Run_5.repeatCount = e.savedRepeatCount;
  Run_5.repeatTotal = e.savedRepeatTotal;
  Run_5.repeatLine = e.savedRepeatLine;
  Run_5.repeatMode = e.savedRepeatMode;
  CurrentEvent_ProtBase = next;
  Run_5.lastEventIndex = Run_5.stepMode ? next - 1 : Entries_Tree(caller) - 1;
  ActivateProtocol_ProtProcs(caller);
  UpdateRepeatIcon_32();
  if (Settings_Setup.WriteEvents) {
    char line[128] = "Return to protocol: ";
    Concat_Strings(line, caller->name);
    WriteLine_TermIO(line);
  }
  return true;
}
