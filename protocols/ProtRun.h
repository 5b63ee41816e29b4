// The protocol runner: a state machine that the main event filter advances
// by one pass of NextProtocol_ProtRun on every turn of the event loop; it
// never blocks. Each pass either waits (for a time, a key, the Control
// window, an acquisition) or executes a burst of events: non-blocking ones
// at once, up to and including the first blocking one. ProtRun.cpp holds
// the state, starting, stopping, the pass and single events; ProtRunFlow.cpp
// the loops, conditions, jumps and subroutine calls; ProtRunAcq.cpp the
// series and sweeps, the blocking actions and the method events.
#pragma once
#include <cstdint>

#include "core/RealTime.h"
#include "core/Strings.h"
#include "protocols/ProtBase.h"

struct Stimulation;

struct RunnerState {
  int32_t repeatCount;  // of the innermost running REPEAT, as shown
  int32_t repeatTotal;
  int32_t repeatLine;   // 1-based number of its REPEAT
  int16_t repeatMode;   // 0 counted, 1 indefinite, 2 per sweep
  RealTimeSeconds nextEventTime;
  char seriesLabel[32];
  Stimulation* sequence;  // of the running or awaited series
  int32_t sweepNumber;
  int32_t lastEventIndex;  // -1 when no protocol runs
  int32_t eventIndex;      // incremented before each event
  int32_t sweepEventNumber;  // 1-based Sweep event of a per-sweep series
  bool sweepMode;
  bool fromProtocol;
  bool userStarted;
  bool stepMode;
  ProtKey waitKey;
  bool waitAnyKey;
};

using ReturnProc = void (*)(int32_t entry);
struct SubroutineEntry {
  ReturnProc returnProc;
  int32_t callerEntry;   // 1-based pool positions
  int32_t calledEntry;
  int32_t callerEventIndex;
  int32_t savedRepeatCount;
  int32_t savedRepeatTotal;
  int32_t savedRepeatLine;
  int16_t savedRepeatMode;
};
constexpr int32_t kStackEntries_ProtRun = 50;

extern RunnerState Run_5;
extern SubroutineEntry Stack_6[kStackEntries_ProtRun];
extern int32_t StackIndex_8;
extern bool ExecutingEvent_9;
extern bool AcquiringAD_10;
extern bool DoUpdateRmemb_11;
extern bool ShowDenoAlert_12;
extern bool InAcquireSeq_13;

// The runner's side of the series being acquired: the imaging handshake
// (0 none, 1 started from outside, 2 for a protocol, 3 confirmed), a next
// sweep that waits for its due time, the sweep that still awaits display.
struct RunnerAcq {
  uint8_t imagingState;
  bool waitingForStart;
  bool timedSweeps;
  bool awaitsDisplay;
  double nextSweepDue;
  double methodValue;
  char label[32];
};
extern RunnerAcq RunAcq_ProtRun;

// The editor's "Status" text (the repeat display) and "RunBack" flag.
extern char RepeatStatus_ProtRun[81];
extern bool RunBack_ProtRun;

void InitModule_ProtRun();

// TRUE when the kind is blocking (kinds above 49 count as blocking) or the
// event's delay is above 0.
bool IsBlockingEvent_ProtRun(const ProtocolEvent* event);
// The same test on the kind alone.
bool IsBlockingEventIgnoringDelay_49(const ProtocolEvent* event);

// ---- running protocols (ProtRun.cpp) ------------------------------------------------
// Starts the current protocol at 0-based event first, stops after event
// last. interactive: started by the user.
void StartProtocol_ProtRun(int32_t first, int32_t last, bool stepMode, bool interactive);
void StopProtocol_ProtRun();
// One pass from the main event filter.
void NextProtocol_ProtRun();
// Executes one non-blocking event at once; FALSE (with errorText) when it
// failed or the kind is blocking.
bool Process_NonBlocking_Event_ProtRun(ProtocolRecord* protocol, ProtocolEvent* event,
                                       StrIn prefix, bool log, StrOut errorText);
int32_t GetCurrentSweep_ProtRun();
// The protocol editor's "Event" text: "n of m" or "none".
void UpdateEvent_ProtRun(StrOut text);
// The Control window's buttons in line with the runner.
void UpdateStatus_ProtRun();
void UpdateStore_ProtRun();

// Internals shared by the runner's sources.
void InitVariables_22();
bool IsWaiting_18();
bool IsNext_17();
// The event's log line, when "WriteEvents" is on.
void WriteEvent_40(ProtocolEvent* event, int32_t number, double now);
// A log line, when "WriteEvents" is on (always with force).
void WriteLog_ProtRun(StrIn text, bool force);
// The event at 0-based index of the current protocol; NIL past its end.
ProtocolEvent* EventAt_ProtRun(int32_t index);
int32_t EventCount_ProtRun();

// ---- control flow (ProtRunFlow.cpp) -------------------------------------------------
// Chains to protocol name, as a subroutine call or a jump.
bool ExecuteChain_ProtRun(StrIn name, bool subroutine, ReturnProc returnProc);
void UpdateRepeatCounter_ProtRun(int32_t line, const RepeatParams& repeat);
void ClearRepeatCounter_34();
void UpdateRepeatSweepsCounter_33(int32_t sweepIndex);
// Executes a flow-control kind (REPEAT .. Chain); goOn as the kind says.
bool ExecuteFlowEvent_ProtRun(ProtocolEvent* event, double now, bool& goOn);
bool ReturnFromSubroutine_46();
void ReturnToStartProtocol_47();
bool SkipToEndOfBranch_41(int32_t level);
bool PrecedingIfBranchTaken_42();

// ---- acquisition (ProtRunAcq.cpp) ----------------------------------------------------
// Starts a series outside a protocol (Control window, batch control).
bool StartSeq_ProtRun(Stimulation* sequence, bool waitImaging, bool interactive);
void StopSeq_ProtRun();
bool AcquireSeq_31(double now);
void StopAcquiring_27(bool finishSweep);
void InitAqVariables_21();
bool EndOfRepeat_16();
bool LastSweepOfSeries_15(Stimulation* sequence, int32_t n);
bool AllowedWhileGapFree_44(ProtocolEvent* event);
bool Process_Blocking_Event_57(ProtocolEvent* event, bool log, double& time, double& delay,
                               bool& goOn);
bool BreakKeyEncountered_48(ProtocolEvent* event, bool show);
