#include "shell/WiringAcquisition.h"

#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "amplifier_front/Amplifier.h"
#include "control/ControlDialog.h"
#include "datafile/FileIO.h"
#include "datafile/TraceBuffer.h"
#include "display/Display.h"
#include "iocontrol/IOControlHooks.h"
#include "protocols/ProtMacros.h"

namespace {

// The Resume button stays pressed while a trigger is awaited (the status
// refresh releases it otherwise): on a simulated interface it is the
// trigger.
bool ResumePressed() {
  const DialogRecord& d = Dialog_ControlDialog;
  if (!d.open || d.items == nullptr || d.itemCount < Resume_ControlDialog) return false;
  const DialogItem* item = d.items[Resume_ControlDialog];
  return item != nullptr && item->value != nullptr && *static_cast<const bool*>(item->value);
}

// The status line reads "wait for trigger" from the start of a triggered
// sub-sweep until its first samples.
void SetTriggerMark(bool waiting) {
  const bool changed = WaitingForTrigger_ControlDialog != waiting;
  WaitingForTrigger_ControlDialog = waiting;
  if (waiting || changed) UpdateStatus_ControlDialog();
}

}  // namespace

void Install_WiringAcquisition() {
  StimRunSweepServices& w = SweepServices_StimRun;
  w.SetBreak = SetBreak_ControlDialog;
  w.SetTriggerMark = SetTriggerMark;
  w.ResumePressed = ResumePressed;
  // A series set-up averages over the Control window's running average,
  // switches storing on there for sequential templates, redraws its comment
  // after clearing it, expands the comment's item references, lets the
  // potentiostat choose the stimulus range for the sequence, and puts the
  // oscilloscope's page back to the first one.
  StimRunServices& r = Services_StimRun;
  r.RunningAverage = [] { return RunningAverage_ControlDialog; };
  r.ActivateStore = ActivateStore_ControlDialog;
  r.UpdateComment = UpdateComment_ControlDialog;
  r.InterpretComment = InterpretAndAssignComment_ProtMacros;
  r.StimRanging = StimRanging_Amplifier;
  r.AbsolutePage = AbsolutePageNumber_Display;
  r.UpdatePage = UpdatePageNumber_Display;
  // A trace buffer written over a stored trace rewrites its record in the
  // data file's tree when the tree is written after every sweep.
  Hooks_TraceBuffer.ReplaceTraceRecord = ReplaceTrace_FileIO;
  Services_IOControlHooks.outputDigital = OutputDigital_Amplifier;
  Services_ControlDialog.shutdownHardware = ShutdownHardware_Amplifier;
}
