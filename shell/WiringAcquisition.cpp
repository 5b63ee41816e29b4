#include "shell/WiringAcquisition.h"

#include "acquisition/StimRunSweep.h"
#include "amplifier_front/Amplifier.h"
#include "control/ControlDialog.h"
#include "iocontrol/IOControlHooks.h"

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
  Services_IOControlHooks.outputDigital = OutputDigital_Amplifier;
  Services_ControlDialog.shutdownHardware = ShutdownHardware_Amplifier;
}
