/*
 * Supplies the default procedures behind Services_ProtRun. The local stubs sit in the constexpr
 * table kDefaults, which is copied into Services_ProtRun at start and again by
 * ResetServices_ProtRun; the reset also restores both Average counts. Each stub does one of three
 * things: it acts on State_StimBase.ControlStatus or RunningAverage_ProtRunHooks, it appends a
 * call name to Calls_ProtHooks, or it returns a fixed answer. The condition and event-action
 * entries point straight at the event procedures of ProtRunProcs.
 */
#include "protocols/ProtRunHooks.h"

#include <cmath>
#include <string>

#include "protocols/ProtHooks.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Every noted call becomes one string entry; for example, SetButton(2, true) records
// "ControlButton(2,1)".
void Note(std::string call) { Calls_ProtHooks.push_back(std::move(call)); }

void SetStatus(uint8_t status) { State_StimBase.ControlStatus = status; }
// Turning the wait off clears only a wait: status 1 becomes 0, while any other status, such as 3,
// stays as it is.
void SetWait(bool on) {
  if (on) {
    State_StimBase.ControlStatus = 1;
  } else if (State_StimBase.ControlStatus == 1) {
    State_StimBase.ControlStatus = 0;
  }
}
void UpdateStatusLine() {}
void SetButton(int32_t item, bool on) {
  Note("ControlButton(" + std::to_string(item) + "," + (on ? "1" : "0") + ")");
}
void UpdateStore() { Note("UpdateStore"); }
bool WaitsForTrigger() { return false; }
void SetTriggerMark(bool) {}
int32_t RunningAverage() { return RunningAverage_ProtRunHooks; }
void SetRunningAverage(int32_t count) { RunningAverage_ProtRunHooks = count; }
void EnableAverage(bool) {}
void UpdateComment() { Note("UpdateComment"); }
void UpdateSeqPool(Stimulation*) {}
// The least Control window button: the protocol at that position becomes
// current and runs from its first event.
bool ExecProtocol(int32_t position, StrOut message) {
  Clear_Strings(message);
  // Without a protocol root, Get_Tree is never called, and the missing protocol is reported
  // through the message.
  auto* p = ProtocolRoot_ProtBase
                ? static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, position))
                : nullptr;
  if (!p) {
    Assign_Strings(message, "There is no Protocol to execute!");
    return false;
  }
  ActivateProtocol_ProtProcs(p);
  // The result is whatever ProtocolRunning holds once StartProtocol_ProtRun returns, not a
  // separate success flag.
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  return State_StimBase.ProtocolRunning;
}
void StopTestPulse() {}
bool SetAutoSample(Stimulation*, StrOut message) {
  Clear_Strings(message);
  return true;
}
// Every index reads as unavailable: value is 0 and the result is FALSE. Only indices 0..23 append
// their name with " = n.a.", and any other index leaves text unchanged.
bool GetParamValue(int32_t index, StrOut text, double& value) {
  value = 0.0;
  if (index >= 0 && index < 24) {
    Concat_Strings(text, StrIn::C(AmplParamNames_ProtBase[index]));
    Concat_Strings(text, " = n.a.");
  }
  return false;
}
void ProtocolStart() { Note("SECMProtocolStart"); }
void ProtocolStop() { Note("SECMProtocolStop"); }
bool SECMEvent(ProtocolEvent*) { return true; }
Stimulation* StartMethodSequence(ProtocolEvent*, double& methodValue) {
  methodValue = 0.0;
  return nullptr;
}
void AfterBreak() { Note("AfterBreak"); }
void EndRepeatEIS(ProtocolEvent*) {}
bool No() { return false; }
bool NoEvent(ProtocolEvent*) { return false; }
bool ImagingStart(Stimulation*) { return false; }
bool ImagingSweepAcquired(bool) { return true; }
double AnalysisResult(int32_t) { return std::nan(""); }
// An index outside 0..kValues_Setup-1 yields 0.0 rather than reading outside Value.
double ProtocolValue(int32_t n) { return n >= 0 && n < kValues_Setup ? Settings_Setup.Value[n] : 0.0; }
bool ItemValue(StrIn name, double& value, bool& hasValue, StrOut message) {
  // The item's text lands in this local buffer and is dropped; only value, hasValue and message
  // reach the caller.
  char text[256] = "";
  return GetItemValue_ProtMacros(name, false, false, value, hasValue, StrOut(text), message);
}

// C++ designated initializers must follow the declaration order of ProtRunServices, so a new
// member needs its entry at the matching place here.
constexpr ProtRunServices kDefaults = {
    .SetStatus = SetStatus,
    .SetWait = SetWait,
    .UpdateStatusLine = UpdateStatusLine,
    .SetButton = SetButton,
    .UpdateStore = UpdateStore,
    .WaitsForTrigger = WaitsForTrigger,
    .SetTriggerMark = SetTriggerMark,
    .RunningAverage = RunningAverage,
    .SetRunningAverage = SetRunningAverage,
    .EnableAverage = EnableAverage,
    .UpdateComment = UpdateComment,
    .UpdateSeqPool = UpdateSeqPool,
    .ExecProtocol = ExecProtocol,
    .StopTestPulse = StopTestPulse,
    .SetAutoSample = SetAutoSample,
    .GetParamValue = GetParamValue,
    .ProtocolStart = ProtocolStart,
    .ProtocolStop = ProtocolStop,
    .SECMEvent = SECMEvent,
    .StartMethodSequence = StartMethodSequence,
    .AfterBreak = AfterBreak,
    .EndRepeatEIS = EndRepeatEIS,
    .IsUsingThales = No,
    .ThalesEvent = NoEvent,
    .GapFreeRunning = No,
    .ContinuousRunning = No,
    .ContinuousAborted = No,
    .ImagingStart = ImagingStart,
    .ImagingSweepAcquired = ImagingSweepAcquired,
    .AnalysisResult = AnalysisResult,
    .LastSweepSelected = No,
    .ProtocolValue = ProtocolValue,
    .ItemValue = ItemValue,
    .IfBatch = IfBatchEvent_ProtRunProcs,
    .IfSerial = IfSerialEvent_ProtRunProcs,
    .IfSeriesName = IfSeriesNameEvent_ProtRunProcs,
    .BlockingAction = BlockingEvent_ProtRunProcs,
    .NonBlockingAction = NonBlockingEvent_ProtRunProcs,
};

}  // namespace

// The services start as a copy of the defaults; an owning layer overwrites single entries when it
// initialises.
ProtRunServices Services_ProtRun = kDefaults;
int32_t RunningAverage_ProtRunHooks = 1;
int32_t OldRunningAverage_ProtRunHooks = 0;

// Every entry is restored, so any procedure a layer installed is dropped and must be installed
// again.
void ResetServices_ProtRun() {
  Services_ProtRun = kDefaults;
  RunningAverage_ProtRunHooks = 1;
  OldRunningAverage_ProtRunHooks = 0;
}
