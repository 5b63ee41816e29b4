// The table of windows the user can switch to: up to 32 entries, each with
// a name, the dialog it shows (NIL for windows that are not dialogs) and
// the procedure that shows it. The table feeds the switch items of the main
// menu, the "Switch to" lists of the windows, the function keys F5 to F15
// and the window-switch event of protocols. The initialisation chain fills
// it; the keys file assigns the function keys (FunctionKeys of
// State_StimBase, 1..15 for F1..F15, 0 none).
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct DialogRecord;

constexpr int32_t kSwitchEntries_WindowSwitch = 32;

struct SwitchTarget {
  char name[33];  // empty: the entry is undefined
  void (*proc)();
  DialogRecord* dialog;
};

extern SwitchTarget SwitchList_WindowSwitch[kSwitchEntries_WindowSwitch];
// The main-menu item that shows entry 0 (0 until the menu is built).
extern int32_t FirstSwitchItem_WindowSwitch;
// The main menu the switch items are appended to (0: none yet).
extern int32_t SwitchMenu_WindowSwitch;

// What switching needs of windows and subsystems above this one. Each
// default does what the program does while the owner is absent.
struct WindowSwitchServices {
  DialogRecord* (*setupDialog)();    // the configuration window (default NIL)
  DialogRecord* (*osciDialog)();     // the oscilloscope (default NIL)
  DialogRecord* (*protocolDialog)(); // the protocol editor (default NIL)
  DialogRecord* (*controlDialog)();  // the Control window (default Dialog_ControlDialog)
  DialogRecord* (*pgfDialog)();      // the pulse generator editor (default NIL)
  bool (*pgfAllowsLeaving)();        // the edited sequence lets the user leave (default TRUE)
  bool (*pgfAllowToActivate)();      // the editor may be activated (default TRUE)
  bool (*pgfActivated)();            // the editor window is activated (default FALSE)
  void (*pgfDeactivate)();           // default nothing
  void (*pgfActivate)();             // default nothing
  void (*pgfShowReplaySequence)();   // the shown sequence becomes the replayed one (default nothing)
  void (*pgfViewState)(int32_t values[4], bool save);  // the pool view's scrolls and indices (default nothing)
  void (*stopTestPulse)();           // default nothing
};
extern WindowSwitchServices Services_WindowSwitch;
extern const WindowSwitchServices DefaultServices_WindowSwitch;

// Marker procedure: as proc of SetSwitchProc_WindowSwitch it stands for the
// entry's default procedure (bring its dialog to the front). Does nothing.
void ToTarget_WindowSwitch();

// Entry n has no dialog and its default procedure, which can only say that
// the window is not available (FALSE for n outside 0..31).
bool HoldsDefault_WindowSwitch(int32_t n);

// n outside 0..31 is ignored. The name is cut at 32 characters.
void SetSwitchProc_WindowSwitch(int32_t n, StrIn name, DialogRecord* dialog, void (*proc)());
// Runs entry n's procedure (n in 0..31) unless the dialog framework is in
// an item-selection mode other than 0 and 3.
void ListSwitch_WindowSwitch(int32_t n);
// Event kinds 25..39 (F1..F15): the first entry with that function key
// runs, kind := 1, TRUE. Otherwise FALSE and kind unchanged.
bool ExecFunctionKey_WindowSwitch(uint8_t& kind);
// Fills the pop-up list item with "Switch to " + name for the entries up
// to the first undefined one; list entry i + 1 is switch entry i.
void CreateMenuList_WindowSwitch(DialogRecord& dialog, int32_t item);
// Appends the switch items to the main menu (menu).
void AppendSwitchMenu_WindowSwitch(int32_t menu);
// Menu item texts with "  (F" k ")" after the keys file is loaded.
void AssignFunctionKeys_WindowSwitch();
void ChangeItemText_WindowSwitch(int32_t n, StrIn text);
// Index of the first entry whose name equals text (case ignored); 0 if none.
uint8_t StringToTarget_WindowSwitch(StrIn text);
void AppendTarget_WindowSwitch(int32_t n, StrOut text);
bool AllowToSwitch_WindowSwitch();
// Number of defined entries (from 0 up to the first undefined one).
int32_t Count_WindowSwitch();

void ToOsci_WindowSwitch();
void ToProtocol_WindowSwitch();
void ToControl_WindowSwitch();
void ToNotebook_WindowSwitch();
void ToSetup_WindowSwitch();
void ToPGF_WindowSwitch();
void ToReplayPGF_WindowSwitch();
void DeactivateNotebook_WindowSwitch();

void InitModule_WindowSwitch();
