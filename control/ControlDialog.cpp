/*
 * Holds the program's run state and the Control window's view of it. SetStatus_ControlDialog
 * writes ControlStatus, and loops read it back through Aborted_ControlDialog. CurrentRow picks the
 * status-line row by a fixed priority, and DoUpdateStatus_ControlDialog shows it and makes it
 * blink. A stack of task names lets nested tasks restore the outer name. Calls to other subsystems
 * go through Services_ControlDialog, which starts as the defaults and whose entries callers
 * replace. Window drawing happens only while the window is open.
 */
#include "control/ControlDialog.h"

#include "dialogs/MacrosTools.h"

#include "core/MacEnv.h"
#include "core/RealTime.h"
#include "acquisition/MemoryUsage.h"
#include "daq/Tanq.h"
#include "datafile/FileIO.h"
#include "display/Display.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Mouse.h"

DialogRecord Dialog_ControlDialog;
bool WaitingForTrigger_ControlDialog = false;
int32_t RunningAverage_ControlDialog = 1;
int32_t OldRunningAverage_ControlDialog = 1;
char StatusText_ControlDialog[33] = "";
char StatusStack_ControlDialog[kStatusStack_ControlDialog][33] = {};
int32_t StatusIndex_ControlDialog = 0;
// Starts at 1 so that it matches the "idle" text of StatusLine_ControlDialog.
uint8_t Status_ControlDialog = 1;
char StatusLine_ControlDialog[81] = "idle";

namespace {

bool initialized = false;
// Matches none of CurrentRow's codes (0 to 10), so the next refresh always rewrites the status
// line.
constexpr uint8_t kUnknown = 11;

bool No() { return false; }
void Nothing() {}
void EraseOsci() { Erase_Display(true, true); }
bool NoProtocol(StrIn) { return true; }

bool Open() { return Dialog_ControlDialog.open; }
// Returns nullptr while the window is closed, for out-of-range numbers and for missing items, so
// callers need no checks of their own before redrawing.
DialogItem* Item(int32_t n) {
  DialogRecord& d = Dialog_ControlDialog;
  if (!d.open || n < 1 || n > d.itemCount || d.items == nullptr || d.items[n] == nullptr) return nullptr;
  return d.items[n];
}
void Redraw(int32_t n) {
  if (Item(n)) UpdateItem_ModDialog(&Dialog_ControlDialog, n);
}

// The shown state of a run-state button: its boolean variable.
bool Shown(DialogItem* item) { return item->value != nullptr && *static_cast<bool*>(item->value); }

// Access needs the state's permission and, while the program is in the background, the setting
// that allows background work.
bool HardwareAccessPermitted() {
  return State_StimBase.HardwareAccessAllowed && (Settings_Setup.BackgroundEnabled || !gInBackground_MacEnv);
}

// The row of the status-line table that matches now: its code and text.
uint8_t CurrentRow(const char*& text) {
  const StimBaseState& s = State_StimBase;
  if (s.Acquiring && s.TestPulseMode == 0) {
    if (WaitingForTrigger_ControlDialog) return text = "wait for trigger", 3;
    if (s.ControlStatus == 1) return text = "aq: waiting", 8;
    text = Services_ControlDialog.isAcquiringGapFree() ? "gap-free" : "acquiring";
    return 2;
  }
  if (s.ProtocolRunning) {
    if (s.ControlStatus == 1) return text = "ex: waiting", 8;
    return text = "run protocol", 4;
  }
  if (RecordingActive_ModDialog) return text = "recording", 5;
  if (PlaybackActive_MacrosTools) return text = "run macro", 6;
  if (s.Running) return text = StatusText_ControlDialog, 7;
  if (s.TestPulseMode == 2) return text = "noise", 10;
  if (s.TestPulseMode != 0) {
    // Code 9 stays the same whether it reads "test" or "idle"; "test" needs the setting's
    // test-pulse mode and an open interface (Status_Tanq at least 1).
    text = (Settings_Setup.TestPulseMode != 0 && Status_Tanq() >= 1) ? "test" : "idle";
    return 9;
  }
  if (s.Locked) return text = "locked", 0;
  return text = "idle", 1;
}

}  // namespace

const ControlServices DefaultServices_ControlDialog = {No,      Nothing,    Nothing,   Nothing,
                                                       Nothing, EraseOsci,  NoProtocol, WriteAlloc_MemoryUsage,
                                                       Nothing};
ControlServices Services_ControlDialog = DefaultServices_ControlDialog;

// ---- control status ----------------------------------------------------------------

void SetStatus_ControlDialog(uint8_t status) {
  StimBaseState& s = State_StimBase;
  const bool wasWait = s.ControlStatus == 1;
  s.ControlStatus = status;
  if (status >= 5) s.QuitRequested = true;
  if (Open()) {
    struct Button {
      int32_t item;
      uint8_t status;
    };
    for (Button b : {Button{Break_ControlDialog, 4}, Button{Stop_ControlDialog, 3}, Button{Wait_ControlDialog, 1},
                     Button{Next_ControlDialog, 2}}) {
      DialogItem* item = Item(b.item);
      if (item && Shown(item) != (status == b.status)) Redraw(b.item);
    }
    UpdateStatus_ControlDialog();
  }
  if (wasWait != (status == 1)) Services_ControlDialog.updateMenus();
}

// The macro and any microscope scan are aborted before break (4) is set, and the cursor is reset
// because a loop may have changed it.
void SetBreak_ControlDialog() {
  AbortExecution_MacrosTools();
  Services_ControlDialog.abortSECM();
  SetStatus_ControlDialog(4);
  SetArrowCursor_Mouse();
}

void SetNext_ControlDialog(bool next) { SetStatus_ControlDialog(next ? 2 : 0); }

// The status line is evaluated first without drawing; if the idle row (code 1) results, nothing
// runs to wait on, so the status becomes 0 instead of 1.
void SetWait_ControlDialog(bool wait) {
  if (wait) {
    DoUpdateStatus_ControlDialog(false);
    const char* text = nullptr;
    if (CurrentRow(text) == 1) wait = false;
  }
  SetStatus_ControlDialog(wait ? 1 : 0);
}

void SetButton_ControlDialog(int32_t item, bool on) {
  // Only the run-state buttons from Stop (1) to Resume (6) are accepted, with Store (3) excluded.
  if (item < Stop_ControlDialog || item > Resume_ControlDialog || item == Store_ControlDialog) return;
  DialogItem* it = Item(item);
  if (it == nullptr || it->value == nullptr) return;
  *static_cast<bool*>(it->value) = on;
  // Drawn as the runner has it: the button's own update would read the
  // control status back instead.
  const DialogProc update = it->updateProc;
  it->updateProc = nullptr;
  Redraw(item);
  // The item is looked up again, so the update procedure is restored only if the item still exists
  // after the redraw.
  if (DialogItem* again = Item(item)) again->updateProc = update;
}

// Events are processed until quit is reached or polling stops. Break (4) ends only a named task:
// with status 4 and Running false the result is FALSE.
bool Aborted_ControlDialog() {
  while (State_StimBase.ControlStatus < 5 && Poll_ModDialogLoop()) {
  }
  const uint8_t status = State_StimBase.ControlStatus;
  return State_StimBase.Running ? status == 4 || status >= 5 : status >= 5;
}

void UpdateStatus_ControlDialog() { DoUpdateStatus_ControlDialog(true); }

// The text is rewritten only when the row code changes. Entering idle clears the status item's
// flag once, while every other row flips the flag on each drawing call, which makes the line
// blink. Resume is switched off unless the acquisition waits for a trigger.
void DoUpdateStatus_ControlDialog(bool redraw) {
  StimBaseState& s = State_StimBase;
  // Once the program quits, nothing can leave the quit state.
  if (s.QuitRequested) s.ControlStatus = 5;
  if (!Open()) return;
  const char* text = nullptr;
  const uint8_t code = CurrentRow(text);
  DialogItem* line = Item(StatusItem_ControlDialog);
  if (code != Status_ControlDialog) {
    Status_ControlDialog = code;
    Assign_Strings(StatusLine_ControlDialog, StrIn::C(text));
    if (line) Assign_Strings(line->text, StrIn::C(text));
    if (code == 1 && line) {
      if (line->value) *static_cast<bool*>(line->value) = false;
      if (redraw) Redraw(StatusItem_ControlDialog);
    }
  }
  if (code != 1 && redraw && line && line->value) {
    bool& on = *static_cast<bool*>(line->value);
    on = !on;
    Redraw(StatusItem_ControlDialog);
  }
  if (redraw) {
    if (DialogItem* resume = Item(Resume_ControlDialog); resume && Shown(resume) && !WaitingForTrigger_ControlDialog) {
      *static_cast<bool*>(resume->value) = false;
      Redraw(Resume_ControlDialog);
    }
    UpdateMemory_ControlDialog();
  }
}

// ---- running-task names --------------------------------------------------------------

void StartRunning_ControlDialog(StrIn name) {
  StimBaseState& s = State_StimBase;
  if (s.Running && StatusIndex_ControlDialog <= kStatusStack_ControlDialog - 1) {
    Assign_Strings(StatusStack_ControlDialog[StatusIndex_ControlDialog], StatusText_ControlDialog);
    ++StatusIndex_ControlDialog;
  }
  Assign_Strings(StatusText_ControlDialog, name);
  s.Running = true;
  Status_ControlDialog = kUnknown;
  if (!s.Acquiring && !s.ProtocolRunning) s.ControlStatus = 0;
}

// Pops back to the outer name, and clears Running only when nothing is stacked. Stack [A] with
// text B gives text A and index 0; the next call ends Running.
void StopRunning_ControlDialog() {
  StimBaseState& s = State_StimBase;
  if (s.Running && StatusIndex_ControlDialog > 0) {
    --StatusIndex_ControlDialog;
    Assign_Strings(StatusText_ControlDialog, StatusStack_ControlDialog[StatusIndex_ControlDialog]);
  } else {
    s.Running = false;
  }
  Status_ControlDialog = kUnknown;
  UpdateStatus_ControlDialog();
}

// Drops every nesting level at once, unlike StopRunning_ControlDialog.
void AbortRunning_ControlDialog() {
  State_StimBase.Running = false;
  Status_ControlDialog = kUnknown;
  StatusIndex_ControlDialog = 0;
  StatusText_ControlDialog[0] = 0;
  UpdateStatus_ControlDialog();
}

// ---- storing ------------------------------------------------------------------------------

void SetStore_ControlDialog(bool store) {
  // Asking to store opens a new data file when none is being written.
  State_StimBase.StoreData = store;
  if (store && !Storing_FileIO()) DoNew_FileIO();
}

void ActivateStore_ControlDialog() {
  // Files are opened automatically only with auto-naming on and a non-empty description.
  if (!Storing_FileIO() && Settings_Setup.AutoName && Settings_Setup.NameDescr[0] != 0)
    OpenFiles_FileIO(true, true, 2, true);
}

void UpdateStore_ControlDialog() { Redraw(Store_ControlDialog); }

// ---- hardware access -------------------------------------------------------------------

bool AllowHardwareAccess_ControlDialog() {
  if (Services_ControlDialog.isAcquiringGapFree()) return false;
  return HardwareAccessPermitted() && !State_StimBase.HardwareReleased;
}

// The interface is released only when access is not permitted (with AmplOnly_StimBase set or
// access disallowed), it is not already released, and it is open. The test pulse stops and the
// display is erased before closing. Once access is permitted again, the interface is reopened; if
// that fails, the hardware shutdown service runs and the interface stays released.
void CheckHardwareAccess_ControlDialog() {
  StimBaseState& s = State_StimBase;
  const bool permitted = HardwareAccessPermitted();
  if ((AmplOnly_StimBase || !s.HardwareAccessAllowed) && !permitted && !s.HardwareReleased && Status_Tanq() >= 1) {
    Services_ControlDialog.stopTestPulse();
    Close_Tanq();
    Services_ControlDialog.eraseDisplay();
    s.HardwareReleased = true;
  }
  if (permitted && s.HardwareReleased) {
    if (Open_Tanq(true))
      s.HardwareReleased = false;
    else
      Services_ControlDialog.shutdownHardware();
  }
}

bool RunProtocolbyName_ControlDialog(StrIn name) {
  // An empty name succeeds without calling the protocol service.
  if (Length_Strings(name) == 0) return true;
  return Services_ControlDialog.runProtocol(name);
}

// StimBase is initialized only on the first call; the status, the task stack, the averages and the
// timer times are reset to idle on every call.
void InitModule_ControlDialog() {
  if (!initialized) {
    initialized = true;
    InitModule_StimBase();
  }
  ClearWindow_ControlDialog();
  RunningAverage_ControlDialog = 1;
  OldRunningAverage_ControlDialog = 1;
  StatusText_ControlDialog[0] = 0;
  StatusIndex_ControlDialog = 0;
  Status_ControlDialog = 1;
  Assign_Strings(StatusLine_ControlDialog, "idle");
  WaitingForTrigger_ControlDialog = false;
  NextTimeCheck_ControlDialog = 0.0;
  MacroBlinkTime_ControlDialog = 0.0;
}
