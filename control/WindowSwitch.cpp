/*
 * Keeps the table of switch targets and runs its entries from menus, lists and function keys.
 * SetSwitchProc_WindowSwitch fills an entry; an entry given no procedure of its own gets
 * kDefaults[n], which brings its dialog forward through SwitchToTarget.
 * AppendSwitchMenu_WindowSwitch builds the menu items once the table is filled, and SetMenuText
 * later rewrites their texts with function-key suffixes. Each To... procedure asks
 * AllowToSwitch_WindowSwitch first. The pulse generator editor's normal and replay views are
 * swapped through Services_WindowSwitch, with the pool view kept in savedPoolView in between.
 */
#include "control/WindowSwitch.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "control/ControlDialog.h"
#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "dialogs/Unavailable.h"
#include "platform/PScreen.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"
#include "window/TermIO.h"

SwitchTarget SwitchList_WindowSwitch[kSwitchEntries_WindowSwitch];
int32_t FirstSwitchItem_WindowSwitch = 0;
int32_t SwitchMenu_WindowSwitch = 0;

namespace {

// Makes InitModule_WindowSwitch act on its first call only.
bool initialized = false;

DialogRecord* NoDialog() { return nullptr; }
DialogRecord* ControlWindow() { return &Dialog_ControlDialog; }
bool Yes() { return true; }
bool No() { return false; }
void Nothing() {}
void NoViewState(int32_t*, bool) {}

// Brings an entry's dialog to the front, or says that it was never opened,
// or, for a window that is not part of the program, that it is not
// available.
void SwitchToTarget(int32_t n) {
  const SwitchTarget& t = SwitchList_WindowSwitch[n];
  if (t.dialog == nullptr) {
    // While a protocol runs or data are being acquired, messages go to the alert line instead of a
    // modal window.
    if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
      WriteAlertLine_Hooks(kText_Unavailable);
    } else {
      Show_Unavailable();
    }
    return;
  }
  if (!t.dialog->open) {
    char text[80] = "The Window \"";
    Concat_Strings(text, t.name);
    Concat_Strings(text, "\" is not yet activated!");
    if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
      WriteAlertLine_Hooks(text);
    } else {
      Beep_Alert();
      OK_Alert(text);
    }
    return;
  }
  // Even an open dialog comes forward only when switching is allowed.
  if (AllowToSwitch_WindowSwitch()) BringToFront_ModDialog(t.dialog);
}

// One parameterless default procedure per index: menu items and function
// keys call the procedure without arguments.
template <int32_t N>
void DefaultSwitch() {
  SwitchToTarget(N);
}
template <int32_t... N>
constexpr std::array<void (*)(), sizeof...(N)> MakeDefaults(std::integer_sequence<int32_t, N...>) {
  // kDefaults[n] is DefaultSwitch<n>, a separate function for each entry, so
  // HoldsDefault_WindowSwitch can recognise a default procedure by its address.
  return {&DefaultSwitch<N>...};
}
constexpr auto kDefaults = MakeDefaults(std::make_integer_sequence<int32_t, kSwitchEntries_WindowSwitch>());

bool Defined(int32_t n) { return SwitchList_WindowSwitch[n].name[0] != 0; }

// The name with "  (F" k ")" when the entry has function key k.
void NameWithKey(int32_t n, StrIn name, StrOut text) {
  Assign_Strings(text, name);
  const int32_t k = State_StimBase.FunctionKeys[n];
  if (k >= 1 && k <= 15) {
    char suffix[12];
    // k = 7 gives the suffix "  (F7)". The 48-byte text holds a 32-character name plus the longest
    // suffix, "  (F15)".
    std::snprintf(suffix, sizeof suffix, "  (F%d)", int(k));
    Concat_Strings(text, suffix);
  }
}

void SetMenuText(int32_t n, StrIn name) {
  // There is nothing to rewrite before AppendSwitchMenu_WindowSwitch has run, and nothing for an
  // item past the menu's end.
  if (SwitchMenu_WindowSwitch == 0 || FirstSwitchItem_WindowSwitch == 0) return;
  const int32_t item = FirstSwitchItem_WindowSwitch + n;
  if (item > CountItems_ModMenus(SwitchMenu_WindowSwitch)) return;
  // An item with a command key keeps its plain name, without the function-key suffix.
  if (GetCommandKey_ModMenus(SwitchMenu_WindowSwitch, item) != 0) {
    SetItemText_ModMenus(SwitchMenu_WindowSwitch, item, name);
    return;
  }
  char text[48];
  NameWithKey(n, name, text);
  SetItemText_ModMenus(SwitchMenu_WindowSwitch, item, text);
}

bool PgfMayBeShown() { return Services_WindowSwitch.pgfAllowToActivate() && AllowToSwitch_WindowSwitch(); }

void BringPgfToFront() {
  if (DialogRecord* d = Services_WindowSwitch.pgfDialog()) BringToFront_ModDialog(d);
}

// The pool view's scroll offsets and active indices while the replay view
// is shown.
int32_t savedPoolView[4] = {0, 0, 1, 1};

}  // namespace

const WindowSwitchServices DefaultServices_WindowSwitch = {
    NoDialog, NoDialog, NoDialog, ControlWindow, NoDialog, Yes, Yes, No, Nothing, Nothing, Nothing, NoViewState,
    Nothing};
WindowSwitchServices Services_WindowSwitch = DefaultServices_WindowSwitch;

void ToTarget_WindowSwitch() {}

bool HoldsDefault_WindowSwitch(int32_t n) {
  if (n < 0 || n >= kSwitchEntries_WindowSwitch) return false;
  const SwitchTarget& t = SwitchList_WindowSwitch[n];
  return t.dialog == nullptr && t.proc == kDefaults[size_t(n)];
}

void SetSwitchProc_WindowSwitch(int32_t n, StrIn name, DialogRecord* dialog, void (*proc)()) {
  if (n < 0 || n >= kSwitchEntries_WindowSwitch) return;
  SwitchTarget& t = SwitchList_WindowSwitch[n];
  Assign_Strings(t.name, name);
  t.dialog = dialog;
  // Both NIL and the marker select the entry's own default, kDefaults[n]; any other proc is stored
  // as given.
  t.proc = (proc == nullptr || proc == ToTarget_WindowSwitch) ? kDefaults[size_t(n)] : proc;
}

void ListSwitch_WindowSwitch(int32_t n) {
  if (n < 0 || n >= kSwitchEntries_WindowSwitch) return;
  const uint8_t mode = GetSelectionMode_ModDialog();
  if (mode != 0 && mode != 3) return;
  SwitchList_WindowSwitch[n].proc();
}

bool ExecFunctionKey_WindowSwitch(uint8_t& kind) {
  if (kind < 25 || kind > 39) return false;
  // Kind 25 is F1, so kind 29 gives k = 5. Entries are searched in index order, and the first one
  // holding F5 runs.
  const int32_t k = kind - 24;
  for (int32_t i = 0; i < kSwitchEntries_WindowSwitch; ++i) {
    if (State_StimBase.FunctionKeys[i] != k) continue;
    kind = 1;
    SwitchList_WindowSwitch[i].proc();
    return true;
  }
  return false;
}

int32_t Count_WindowSwitch() {
  // Counting stops at the first undefined entry, so defined entries after a gap are not counted.
  int32_t n = 0;
  while (n < kSwitchEntries_WindowSwitch && Defined(n)) ++n;
  return n;
}

void CreateMenuList_WindowSwitch(DialogRecord& dialog, int32_t item) {
  for (int32_t i = 0; i < Count_WindowSwitch(); ++i) {
    char text[48] = "Switch to ";
    Concat_Strings(text, SwitchList_WindowSwitch[i].name);
    AddListItem_ModDialogUt(dialog, item, text);
  }
}

void AppendSwitchMenu_WindowSwitch(int32_t menu) {
  SwitchMenu_WindowSwitch = menu;
  // The number the first appended item will get.
  FirstSwitchItem_WindowSwitch = CountItems_ModMenus(menu) + 1;
  int32_t longest = 0;
  for (int32_t n = 0; n < kSwitchEntries_WindowSwitch; ++n)
    if (Defined(n)) longest = std::max(longest, Length_Strings(SwitchList_WindowSwitch[n].name) + 7);
  // Blank-padded to the longest name plus 5, so that a suffix added later
  // for a function key does not widen the menu.
  for (int32_t n = 0; n < kSwitchEntries_WindowSwitch; ++n) {
    if (!Defined(n)) continue;
    char text[48];
    Assign_Strings(text, SwitchList_WindowSwitch[n].name);
    // For example, a longest name of 10 gives longest = 17, and each text is padded to 15
    // characters; the limit of 47 keeps the text within its 48 bytes.
    for (int32_t l = Length_Strings(text); l < longest - 2 && l < 47; ++l) Concat_Strings(text, " ");
    AppendItem_ModMenus(menu, text);
    // CountItems_ModMenus now gives the number of the item just appended, so the entry's procedure
    // is attached to that item.
    SetItemProc_ModMenus(menu, CountItems_ModMenus(menu), SwitchList_WindowSwitch[n].proc);
  }
}

void AssignFunctionKeys_WindowSwitch() {
  for (int32_t n = 0; n < kSwitchEntries_WindowSwitch; ++n)
    if (Defined(n)) SetMenuText(n, SwitchList_WindowSwitch[n].name);
}

void ChangeItemText_WindowSwitch(int32_t n, StrIn text) {
  if (n < 0 || n >= kSwitchEntries_WindowSwitch) return;
  Assign_Strings(SwitchList_WindowSwitch[n].name, text);
  SetMenuText(n, SwitchList_WindowSwitch[n].name);
}

uint8_t StringToTarget_WindowSwitch(StrIn text) {
  for (int32_t n = 0; n < kSwitchEntries_WindowSwitch; ++n)
    if (EqualCap_Strings(SwitchList_WindowSwitch[n].name, text)) return uint8_t(n);
  return 0;
}

void AppendTarget_WindowSwitch(int32_t n, StrOut text) {
  if (n >= 0 && n < kSwitchEntries_WindowSwitch) Concat_Strings(text, SwitchList_WindowSwitch[n].name);
}

bool AllowToSwitch_WindowSwitch() {
  // Inside the notebook's poll loop, switching is always allowed, before any other check is made.
  if (InPollLoop_TermWindow) return true;
  // While IsFrontOnly_ModDialog holds, no switch is allowed.
  if (IsFrontOnly_ModDialog()) return false;
  // The pulse generator editor keeps the user while its sequence has
  // errors, unless it shows a replayed template or the program quits.
  if (State_StimBase.ShowingReplaySeq || State_StimBase.QuitRequested) return true;
  return Services_WindowSwitch.pgfAllowsLeaving();
}

void ToOsci_WindowSwitch() {
  if (!AllowToSwitch_WindowSwitch()) return;
  if (DialogRecord* d = Services_WindowSwitch.osciDialog()) BringToFront_ModDialog(d);
}

void ToProtocol_WindowSwitch() {
  if (!AllowToSwitch_WindowSwitch()) return;
  if (DialogRecord* d = Services_WindowSwitch.protocolDialog()) BringToFront_ModDialog(d);
}

void ToControl_WindowSwitch() {
  if (!AllowToSwitch_WindowSwitch()) return;
  // This is the only target that also requires its dialog to be open.
  if (DialogRecord* d = Services_WindowSwitch.controlDialog(); d && d->open) BringToFront_ModDialog(d);
}

void ToNotebook_WindowSwitch() {
  if (AllowToSwitch_WindowSwitch() && Window_TermWindow != nullptr) DoOpen_TermWindow();
}

void ToSetup_WindowSwitch() {
  if (!AllowToSwitch_WindowSwitch()) return;
  StimBaseState& s = State_StimBase;
  if (s.SetupReadOnly) {
    WriteAlertLine_Hooks("Cannot open Configuration Window: Configuration is locked.");
    return;
  }
  // stopTestPulse is called first and the state is checked again, so the window still opens if
  // stopping ends the run.
  if (s.ProtocolRunning || s.Acquiring) Services_WindowSwitch.stopTestPulse();
  if (s.ProtocolRunning || s.Acquiring) {
    WriteAlertLine_Hooks("Cannot open Configuration Window: still executing or acquiring... ");
    return;
  }
  if (DialogRecord* d = Services_WindowSwitch.setupDialog()) BringToFront_ModDialog(d);
}

void ToPGF_WindowSwitch() {
  if (!PgfMayBeShown()) return;
  WindowSwitchServices& w = Services_WindowSwitch;
  // Leaving the replay view: the editor is deactivated, the flag cleared and the pool view
  // restored from savedPoolView. If pgfActivated then reports TRUE, pgfActivate is called and the
  // window is not brought to the front.
  if (State_StimBase.ShowingReplaySeq) {
    w.pgfDeactivate();
    State_StimBase.ShowingReplaySeq = false;
    w.pgfViewState(savedPoolView, false);
    if (w.pgfActivated()) {
      w.pgfActivate();
      return;
    }
  }
  BringPgfToFront();
}

void ToReplayPGF_WindowSwitch() {
  if (!PgfMayBeShown()) return;
  WindowSwitchServices& w = Services_WindowSwitch;
  // Entering the replay view mirrors ToPGF_WindowSwitch: the replayed sequence is shown and the
  // pool view is saved into savedPoolView. When the replay view is already shown, the editor is
  // only brought to the front.
  if (!State_StimBase.ShowingReplaySeq) {
    w.pgfDeactivate();
    State_StimBase.ShowingReplaySeq = true;
    w.pgfShowReplaySequence();
    w.pgfViewState(savedPoolView, true);
    if (w.pgfActivated()) {
      w.pgfActivate();
      return;
    }
  }
  BringPgfToFront();
}

void DeactivateNotebook_WindowSwitch() {
  // Returns early while there is no notebook or it has no system window.
  if (Window_TermWindow == nullptr || Window_TermWindow->systemWindow == nullptr) return;
  SendBehind_PScreen(static_cast<PWindow*>(Window_TermWindow->systemWindow), nullptr);
}

void InitModule_WindowSwitch() {
  if (initialized) return;
  initialized = true;
  FirstSwitchItem_WindowSwitch = 0;
  SwitchMenu_WindowSwitch = 0;
  // Every entry becomes undefined with its default procedure, so switching to it reports the
  // window as unavailable.
  for (int32_t n = 0; n < kSwitchEntries_WindowSwitch; ++n) {
    SwitchList_WindowSwitch[n].name[0] = 0;
    SwitchList_WindowSwitch[n].dialog = nullptr;
    SwitchList_WindowSwitch[n].proc = kDefaults[size_t(n)];
  }
}
