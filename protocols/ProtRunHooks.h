// Procedure variables through which the protocol runner reaches the parts
// of the program above it or not built yet: the Control window, the
// amplifier, the microscope, the methods and the impedance program,
// continuous and gap-free acquisition, imaging, the online analysis, the
// replay selection, the protocol values and dialog items, and the event
// actions. The owning layer installs its procedure when it initialises.
// The defaults do the least: the Control window's status, wait and
// "Average" act on ControlStatus and a count kept here; every other call
// that has an effect elsewhere is noted in Calls_ProtHooks, which tests
// read; searches answer "none".
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "protocols/ProtBase.h"

struct Stimulation;

struct ProtRunServices {
  // ---- Control window --------------------------------------------------------------
  // ControlStatus := status (0 running .. 5 quit) and the status line.
  void (*SetStatus)(uint8_t status);
  // The wait state: on sets ControlStatus 1, off puts a wait back to 0.
  void (*SetWait)(bool on);
  // The status line redrawn.
  void (*UpdateStatusLine)();
  // Button states: item 1 Stop, 2 Break, 4 Next, 5 Wait, 6 Resume.
  void (*SetButton)(int32_t item, bool on);
  // The "Store" item redrawn.
  void (*UpdateStore)();
  // TRUE while the Control window waits for a trigger.
  bool (*WaitsForTrigger)();
  // The waiting-for-trigger mark.
  void (*SetTriggerMark)(bool on);
  // The "Average" count, its redraw and its enabling.
  int32_t (*RunningAverage)();
  void (*SetRunningAverage)(int32_t count);
  void (*EnableAverage)(bool on);
  // The comment (80 characters) redrawn after it changed.
  void (*UpdateComment)();
  // The sequence buttons show the sequence.
  void (*UpdateSeqPool)(Stimulation* sequence);
  // Starts the protocol at a 1-based pool position as its button does;
  // FALSE with a message when it cannot.
  bool (*ExecProtocol)(int32_t position, StrOut message);

  // ---- amplifier -------------------------------------------------------------------
  void (*StopTestPulse)();
  // The potentiostat's sampling adjusted to the sequence; FALSE with a
  // message when it fails.
  bool (*SetAutoSample)(Stimulation* sequence, StrOut message);
  // Parameter index (0..23): its value, and its name, value and unit
  // appended to text; FALSE when it could not be read.
  bool (*GetParamValue)(int32_t index, StrOut text, double& value);

  // ---- microscope ------------------------------------------------------------------
  void (*ProtocolStart)();
  void (*ProtocolStop)();
  bool (*SECMEvent)(ProtocolEvent* event);

  // ---- methods and the impedance program -----------------------------------------
  // The sequence a method event builds (NIL: none) and its method value.
  Stimulation* (*StartMethodSequence)(ProtocolEvent* event, double& methodValue);
  // The methods are told that a series was broken.
  void (*AfterBreak)();
  // The impedance method is told that a loop ended (its REPEAT or NIL).
  void (*EndRepeatEIS)(ProtocolEvent* repeat);
  bool (*IsUsingThales)();
  // An event of kind 47 or 48 handed to the impedance link; FALSE when the
  // link is off.
  bool (*ThalesEvent)(ProtocolEvent* event);

  // ---- acquisition modes ------------------------------------------------------------
  bool (*GapFreeRunning)();
  bool (*ContinuousRunning)();
  bool (*ContinuousAborted)();
  // The imaging application is to be started for the sequence.
  bool (*ImagingStart)(Stimulation* sequence);
  // The imaging frames of the sweep being acquired are all in (or their
  // time is up); the runner waits for the sweep's end until then.
  bool (*ImagingSweepAcquired)(bool final);

  // ---- values of other parts ------------------------------------------------------
  // Latest result of analysis function n (1-based); NaN when none.
  double (*AnalysisResult)(int32_t n);
  // The sweep selected in the data tree is the last of its series.
  bool (*LastSweepSelected)();
  // Protocol value register n (0..31) and its name.
  double (*ProtocolValue)(int32_t n);
  // The numeric value of the dialog item named; FALSE with a message when
  // the item is not found; hasValue FALSE when it holds no number.
  bool (*ItemValue)(StrIn name, double& value, bool& hasValue, StrOut message);
  // The condition operands that other parts answer.
  bool (*IfBatch)(StrIn text, uint8_t comparison);
  bool (*IfSerial)(StrIn text, uint8_t comparison);
  bool (*IfSeriesName)(StrIn text, uint8_t comparison);

  // ---- event actions ----------------------------------------------------------------
  // Blocking actions (File, TestPulse, Replay, Launch, Export) and the
  // non-blocking kinds handed on to their owners; both default to the
  // event actions of ProtRunProcs.
  bool (*BlockingAction)(ProtocolEvent* event, bool seriesOpen);
  bool (*NonBlockingAction)(ProtocolEvent* event, StrOut errorText);
};

extern ProtRunServices Services_ProtRun;
// The "Average" count the default Control window keeps.
extern int32_t RunningAverage_ProtRunHooks;
// The count a Series or Sweep event saved before it set its own; 0 none.
extern int32_t OldRunningAverage_ProtRunHooks;
void ResetServices_ProtRun();
