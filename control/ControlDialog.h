// The Control window and the run-state services every long-running part of
// the program is steered by: the control status that acquisition, protocol,
// replay, export and print loops poll (ControlStatus of State_StimBase:
// 0 running, 1 wait, 2 next, 3 stop, 4 break, 5 quit), the status line, the
// names of running tasks, the store request, the running average and the
// waiting-for-trigger flag shared with the acquisition, and the release of
// the AD/DA interface to another program.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_ControlDialog;

extern bool WaitingForTrigger_ControlDialog;
extern int32_t RunningAverage_ControlDialog;
extern int32_t OldRunningAverage_ControlDialog;

// The task shown now, the interrupted ones (oldest first) and their count.
constexpr int32_t kStatusStack_ControlDialog = 11;
extern char StatusText_ControlDialog[33];
extern char StatusStack_ControlDialog[kStatusStack_ControlDialog][33];
extern int32_t StatusIndex_ControlDialog;
// The code of what the status line shows (11: unknown, rewritten at the
// next refresh) and its text.
extern uint8_t Status_ControlDialog;
extern char StatusLine_ControlDialog[81];

// Item numbers the run-state services redraw.
enum : int32_t {
  Stop_ControlDialog = 1,
  Break_ControlDialog = 2,
  Store_ControlDialog = 3,
  Next_ControlDialog = 4,
  Wait_ControlDialog = 5,
  Resume_ControlDialog = 6,
  StatusItem_ControlDialog = 11,
};

// What the run-state services need of subsystems above or beside this one.
// Each default does what the program does while the owner is absent.
struct ControlServices {
  bool (*isAcquiringGapFree)();   // a gap-free recording runs (default FALSE)
  void (*stopTestPulse)();        // the amplifier stops a test pulse (default nothing)
  void (*shutdownHardware)();     // the potentiostat hardware shuts down (default nothing)
  void (*abortSECM)();            // a microscope scan is aborted (default nothing)
  void (*updateMenus)();          // the menus follow a change into or out of wait (default nothing)
  void (*eraseDisplay)();         // the oscilloscope is erased (default Erase_Display(TRUE, TRUE))
  // Runs the protocol of that name; an empty name counts as success
  // (default: TRUE, nothing run).
  bool (*runProtocol)(StrIn name);
  void (*memoryListing)();        // the memory listing into the Notebook (default WriteAlloc_MemoryUsage)
  void (*updateParameters)();     // the Parameters window shows the series anew (default nothing)
};
extern ControlServices Services_ControlDialog;
extern const ControlServices DefaultServices_ControlDialog;

// ---- control status ----------------------------------------------------------------
void SetStatus_ControlDialog(uint8_t status);
void SetBreak_ControlDialog();
void SetNext_ControlDialog(bool next);
void SetWait_ControlDialog(bool wait);
// Runs waiting events, then: with a named task running, TRUE for status 4
// or 5; otherwise TRUE for status 5 only.
bool Aborted_ControlDialog();
// A run-state button (Stop, Break, Next, Wait, Resume) shown on or off as
// the protocol runner sees it, and redrawn; nothing when the window is not
// open or the item is not such a button.
void SetButton_ControlDialog(int32_t item, bool on);
void UpdateStatus_ControlDialog();
// The status line evaluated; redraw: blinking rows toggle and are drawn.
void DoUpdateStatus_ControlDialog(bool redraw);

// ---- running-task names --------------------------------------------------------------
void StartRunning_ControlDialog(StrIn name);
void StopRunning_ControlDialog();
void AbortRunning_ControlDialog();

// ---- storing ------------------------------------------------------------------------------
void SetStore_ControlDialog(bool store);
void ActivateStore_ControlDialog();
void UpdateStore_ControlDialog();

// ---- hardware access -------------------------------------------------------------------
bool AllowHardwareAccess_ControlDialog();
void CheckHardwareAccess_ControlDialog();

// ---- the window (ControlWindow.cpp) --------------------------------------------------------
// The items of the window: entry i is item i (1..94), entry 0 the defaults.
constexpr int32_t kItems_ControlDialog = 94;
extern DialogItem* ItemVector_ControlDialog[kItems_ControlDialog + 1];
enum : int32_t {
  Timer_ControlDialog = 9,
  Time_ControlDialog = 10,
  TimerSet_ControlDialog = 8,
  HideAll_ControlDialog = 7,
  Comment_ControlDialog = 12,
  Average_ControlDialog = 14,
  FixedFirst_ControlDialog = 52,
  FixedAssign_ControlDialog = 91,
  FixedTitle_ControlDialog = 92,
  Memory_ControlDialog = 93,
  WindowSwitch_ControlDialog = 94,
};
// Builds and opens the window; FALSE (with its alert) when it cannot.
bool Initialize_ControlDialog();
// Closes and reopens the window in place, keeping command keys, position
// and front state ("ControlDialog failed to recreate." when it fails).
void Recreate_ControlDialog();
void Shutdown_ControlDialog();
void UpdateComment_ControlDialog();
void SetNewComment_ControlDialog();
void UpdateMemory_ControlDialog();
bool RunProtocolbyName_ControlDialog(StrIn name);
// Macro recording switched on or off: every window shows (5) or hides (6)
// its window-switch list; hidden only outside the configuration mode. The
// macro recorder calls it before it records.
void DoBeforeRecord_ControlDialog();
// Clears the window record (module set-up).
void ClearWindow_ControlDialog();

// ---- the clock and timer (ControlTimer.cpp) ---------------------------------------------------
// Every pass of the main event filter: the clock against the wall clock,
// the time and timer texts, the status line's blinking.
void TimerTick_ControlDialog();
// The timer restarts at zero and is shown at once.
void ResetTimer_ControlDialog();
// The time of the next comparison with the wall clock (0: next tick).
extern double NextTimeCheck_ControlDialog;
extern double MacroBlinkTime_ControlDialog;
// What the timer needs of windows above: the protocol editor's record
// button and the impedance method's remaining time (default nothing).
struct ControlTimerServices {
  void (*flashRecordButton)();  // inverts the record button while it is on
  bool (*recordButtonOn)();
  void (*updateTimeTic)();
};
extern ControlTimerServices TimerServices_ControlDialog;

void InitModule_ControlDialog();
