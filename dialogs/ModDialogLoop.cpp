#include "dialogs/ModDialogLoop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "dialogs/Alert.h"
#include "dialogs/DialogUtils.h"
#include "dialogs/FileSelect.h"
#include "dialogs/FontPicker.h"
#include "dialogs/HelpDialog.h"
#include "dialogs/IODialog.h"
#include "dialogs/InputDialog.h"
#include "dialogs/LoopDialog.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModColorPicker.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogConfig.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogPopup.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModMenus.h"
#include "dialogs/ModSound.h"
#include "dialogs/ScrollBars.h"
#include "platform/PDraw.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "window/TermIO.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/ModWindow.h"
#include "window/Mouse.h"

Terminal* ActiveTerminal_5 = nullptr;
DialogRecord* ActiveDialogPtr_6 = &RootDialog_ModDialogTools;
double PollIncrement_4 = 0.1;
double PollTime_3 = 0.0;
bool DoProtocol_2 = false;
bool AllowAsyncUpdates_ModDialogLoop = true;

namespace {

bool initialized = false;

void NoNotebookEvent(uint8_t, uint8_t, uint8_t) {}
void NoService() {}
bool NoTextWindow(PWindow*) { return false; }

// ---- terminals ---------------------------------------------------------------------------

bool LiveTerminal(Terminal* t) { return IsOpen_ANSITerm(t); }

Terminal* NotebookTerminal() { return LiveTerminal(ListConsole_EditState) ? ListConsole_EditState : nullptr; }

PWindow* NotebookWindow() {
  Terminal* t = NotebookTerminal();
  return t ? t->Window : nullptr;
}

// The terminal the loop reads through. A terminal that was closed with its
// dialog is never read again; until an activate event names the next
// window, the events are read through the Notebook's or another open
// dialog's terminal (any live terminal reads the one queue), so that the
// program goes on taking events. NIL before the loop has a terminal.
Terminal* Reader() {
  if (!ActiveTerminal_5) return nullptr;
  if (LiveTerminal(ActiveTerminal_5)) return ActiveTerminal_5;
  if (Terminal* t = NotebookTerminal()) return t;
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d; d = d->next) {
    if (d->open && LiveTerminal(d->terminal)) return d->terminal;
  }
  return nullptr;
}

// The active terminal as handed to procedures that may use it.
Terminal* ActiveForCalls() { return LiveTerminal(ActiveTerminal_5) ? ActiveTerminal_5 : nullptr; }

// ---- dialogs ------------------------------------------------------------------------------

// Runs f with the dialog current and its window the drawing port (plainly
// when the dialog is not open).
template <typename F>
void WithDialog(DialogRecord* d, F f) {
  DialogState s;
  bool saved = GetState_ModDialogTools(s, d);
  f();
  if (saved) ResetState_ModDialogTools(s);
}

void CallProc(DialogRecord* d, DialogProc proc) {
  if (proc) WithDialog(d, proc);
}

void CallKeyProc(DialogRecord* d, KeyProc proc, uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  if (proc) WithDialog(d, [&] { proc(kind, character, modifiers); });
}

void FlushDialogs() {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d; d = d->next) {
    if (d->open) ConditionalUpdate_ModDialogTools(d);
  }
}

// The target of a window event: the window of the last event.
void EventTarget(Terminal*& terminal, DialogRecord*& dialog) {
  dialog = nullptr;
  PWindow* w = ActiveWindow_ANSITerm();
  if (!w) return;
  if (DialogRecord* d = MacWindowToDialogPtr_ModDialogTools(w)) {
    dialog = d;
    terminal = d->terminal;
  } else if (w == NotebookWindow()) {
    terminal = NotebookTerminal();
  }
}

void Deactivate(Terminal* terminal, DialogRecord* dialog) {
  if (terminal && terminal == NotebookTerminal()) Services_ModDialogLoop.notebookDeactivate();
  if (!dialog) return;
  // In the background the window system keeps the dialog's activation.
  if (dialog->active && !gInBackground_MacEnv) {
    CallProc(dialog, dialog->deactivateProc);
    dialog->active = false;
    dialog->inFront = false;
  }
  if (dialog->showing) ResizeIcon_ModDialogTools(dialog, 0, false);
}

void MakeActive(Terminal* terminal, DialogRecord* dialog) {
  ActiveTerminal_5 = terminal;
  ActiveDialogPtr_6 = dialog;
}

void UpdateBackgroundProc() { UpdateBackground_ModDialogLoop(); }

void Log(const char* text) { WriteLine_Hooks(text); }

// The loop's state as at program start: no active terminal, the list head
// as the active dialog, polling every tenth of a second.
void ResetLoopState() {
  ActiveTerminal_5 = nullptr;
  ActiveDialogPtr_6 = &RootDialog_ModDialogTools;
  PollIncrement_4 = 0.1;
  PollTime_3 = 0.0;
  DoProtocol_2 = false;
  AllowAsyncUpdates_ModDialogLoop = true;
}

}  // namespace

LoopServiceProcs Services_ModDialogLoop = {NoNotebookEvent, NoService, NoService, NoService,
                                           NoTextWindow,    NoService, NoService};

// ---- the loop ----------------------------------------------------------------------------------

bool DoPoll_ModDialogLoop(bool wait) {
  Terminal* targetTerminal = ActiveTerminal_5;
  DialogRecord* targetDialog = ActiveDialogPtr_6;
  PollTime_3 = GetTime_RealTime() + PollIncrement_4;

  uint8_t kind = 0, character = 0, modifiers = 0;
  bool got = NextEvent_ANSITerm(Reader(), kind, character, modifiers);
  uint8_t readKind = got ? kind : uint8_t(Idle_KeyKind);
  if (got) {
    if (DoProtocol_2) WriteKey_ModDialogTools(kind, character, modifiers);
    switch (kind) {
      case Deactivate_KeyKind:
      case WindowClose_KeyKind:
        EventTarget(targetTerminal, targetDialog);
        Deactivate(targetTerminal, targetDialog);
        break;
      case Activate_KeyKind: {
        EventTarget(targetTerminal, targetDialog);
        if (targetTerminal != ActiveTerminal_5) Deactivate(ActiveTerminal_5, ActiveDialogPtr_6);
        MakeActive(targetTerminal, targetDialog);
        DialogRecord* d = ActiveDialogPtr_6;
        if (d && d->open && d->packed) {
          UpdateWindowPosition_ModDialogUt(*d);
          Unpack_ModDialog(d);
        }
        break;
      }
      case Update_KeyKind:
      case Moved_KeyKind:
      case Iconize_KeyKind:
      case Resized_KeyKind: EventTarget(targetTerminal, targetDialog); break;
      case Window_KeyKind: {
        DialogRecord* d = ActiveDialogPtr_6;
        if (d && d->visible && d->frontOnly && d->inFront) {
          // A front-only dialog keeps the front: the click is used up.
          kind = Consumed_KeyKind;
        } else {
          EventTarget(targetTerminal, targetDialog);
          Deactivate(ActiveTerminal_5, ActiveDialogPtr_6);
          MakeActive(targetTerminal, targetDialog);
        }
        break;
      }
      default: break;
    }
  }

  if (Terminated_MacEnv) return false;

  GlobalEventFilter_ModDialog(ActiveForCalls(), ActiveDialogPtr_6, kind, character, modifiers, wait);

  if (targetTerminal && targetTerminal == NotebookTerminal()) {
    Services_ModDialogLoop.notebookEvent(kind, character, modifiers);
  } else if (targetDialog) {
    CallKeyProc(targetDialog, targetDialog->keyBeforeProc, kind, character, modifiers);
    if (kind >= Character_KeyKind) {
      if (!Process_ModDialog(targetDialog, kind, character, modifiers, UpdateBackgroundProc)) {
        CallKeyProc(targetDialog, targetDialog->keyUnprocessedProc, kind, character, modifiers);
      }
    }
    CallKeyProc(targetDialog, targetDialog->keyAfterProc, kind, character, modifiers);
  }

  // A dialog closed for good by its close box is no longer the active one.
  if (got && readKind == WindowClose_KeyKind && targetDialog && targetDialog == ActiveDialogPtr_6 &&
      !targetDialog->open) {
    ActiveDialogPtr_6 = nullptr;
  }

  FlushDialogs();
  return got;
}

void Execute_ModDialogLoop(Terminal* terminal, DialogRecord* dialog, EventFilterProc filter, bool& stop) {
  InitModule_ModDialogLoop();
  UserEventFilter_ModDialogTools = filter ? filter : NoFilterProc_ModDialogUt;
  MakeActive(terminal, dialog);
  DoProtocol_2 = Exists_TellTaleFile("WriteKey.On");
  Services_ModDialogLoop.hideLogo();
  if (dialog) BringToFront_ModDialog(dialog);
  // The program's display too, in front of the desktop's other windows
  // with the keyboard: the user started the program to work in it, and
  // its first dialog may be waiting for an answer.
  AllToFront_ModWindow();
  do {
    DoPoll_ModDialogLoop(true);
  } while (!stop && !Terminated_MacEnv);
}

bool Poll_ModDialogLoop() {
  if (!Due_ClockGuard(GetTime_RealTime(), PollTime_3, PollIncrement_4)) return false;
  if (Poll_ANSITerm(Reader())) return DoPoll_ModDialogLoop(false);
  CallGlobalFilter_ModDialogLoop(0);
  return false;
}

void CallGlobalFilter_ModDialogLoop(int32_t) {
  uint8_t kind = Idle_KeyKind, character = 0, modifiers = 0;
  GlobalEventFilter_ModDialog(ActiveForCalls(), ActiveDialogPtr_6, kind, character, modifiers, false);
}

void SetPollIncrement_ModDialogLoop(double seconds) {
  PollIncrement_4 = seconds;
  PollTime_3 = GetTime_RealTime() + seconds;
}

void ModalDialog_ModDialogLoop(DialogRecord* dialog, bool& stop) {
  if (!dialog || !dialog->open) return;
  Terminal* savedTerminal = ActiveTerminal_5;
  DialogRecord* savedDialog = ActiveDialogPtr_6;
  MakeActive(dialog->terminal, dialog);
  do {
    DoPoll_ModDialogLoop(true);
  } while (!dialog->done && !stop && !Terminated_MacEnv);
  MakeActive(savedTerminal, savedDialog);
}

void ModalPoll_ModDialogLoop(DialogRecord* dialog, DialogProc proc, bool filter) {
  if (!dialog || !dialog->open) return;
  dialog->done = false;
  dialog->shutDown = false;
  Update_ModDialog(dialog);
  for (;;) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    Terminal* terminal = LiveTerminal(dialog->terminal) ? dialog->terminal : nullptr;
    if (NextEvent_ANSITerm(terminal, kind, character, modifiers)) {
      Process_ModDialog(dialog, kind, character, modifiers, UpdateBackgroundProc);
    }
    // A termination signal is taken up here too: without the global filter
    // nothing else in this loop would see it.
    if (Ending_PModal) PollQuitRequest_MacEnv();
    if (Terminated_MacEnv) break;
    if (proc) proc();
    if (dialog->done) break;
    if (filter) {
      terminal = LiveTerminal(dialog->terminal) ? dialog->terminal : nullptr;
      GlobalEventFilter_ModDialog(terminal, dialog, kind, character, modifiers, true);
    }
  }
}

bool ForceActive_ModDialogLoop(DialogRecord* dialog) {
  if (!dialog || !BringToFront_ModDialog(dialog)) return false;
  if (ActiveDialogPtr_6) Deactivate(ActiveTerminal_5, ActiveDialogPtr_6);
  MakeActive(dialog->terminal, dialog);
  if (dialog->packed) Unpack_ModDialog(dialog);
  ResizeIcon_ModDialogTools(dialog, 0, true);
  if (!dialog->active) {
    CallProc(dialog, dialog->activateProc);
    dialog->active = true;
  }
  dialog->inFront = true;
  return true;
}

// ---- windows --------------------------------------------------------------------------------------

bool UpdateKnownWindow_ModDialogLoop(PWindow* window) {
  if (!AllowAsyncUpdates_ModDialogLoop || !window || !IsWindow_PScreen(window)) return false;
  if (DialogRecord* d = MacWindowToDialogPtr_ModDialogTools(window)) {
    BeginUpdate_PScreen(window);
    Update_ModDialog(d);
    EndUpdate_PScreen(window);
    if (DoProtocol_2) {
      char line[120] = "ProcUpdate: ";
      Concat_Strings(line, d->name);
      Log(line);
    }
    return true;
  }
  if (WindowTerminal_ANSITerm(window)) {
    bool notebook = window == NotebookWindow();
    bool result = false;
    BeginUpdate_PScreen(window);
    if (notebook) {
      Services_ModDialogLoop.notebookUpdate();
    } else {
      result = Services_ModDialogLoop.updateTextWindow(window);
    }
    EndUpdate_PScreen(window);
    if (DoProtocol_2) {
      if (notebook) {
        Log("ProcUpdate: Notebook");
      } else {
        // The window is named by its number on the screen.
        char line[80];
        std::snprintf(line, sizeof line, "ProcUpdate (ANSI)    wind:%d", int(WindowId_PScreen(window)));
        Log(line);
      }
    }
    return result;
  }
  if (LogoWindowPtr_MacEnv && static_cast<void*>(window) == LogoWindowPtr_MacEnv) {
    BeginUpdate_PScreen(window);
    Services_ModDialogLoop.updateLogo();
    EndUpdate_PScreen(window);
    if (DoProtocol_2) Log("ProcUpdate: Logo");
    return true;
  }
  return false;
}

bool UpdateBackground_ModDialogLoop() { return UpdateKnownWindow_ModDialogLoop(ActiveWindow_ANSITerm()); }

void UpdateAll_ModDialogLoop() {
  ForAllDo_ModDialogTools(Update_ModDialog);
  WithDialog(DialogPtr_ModDialog, [] { Services_ModDialogLoop.notebookUpdate(); });
}

void InvalidateVisible_ModDialogLoop() {
  for (PWindow* w = FirstWindow_PScreen(); w; w = NextWindow_PScreen(w)) {
    if (IsVisible_PScreen(w)) InvalRect_PScreen(w, GetPortBounds_PDraw(GetWindowPort_PScreen(w)));
  }
}

void ForAllDo_ModDialogLoop(void (*proc)(DialogRecord* dialog)) { ForAllDo_ModDialogTools(proc); }

bool WindowNameToDialogPtr_ModDialogLoop(StrIn name, DialogRecord*& dialog) {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d; d = d->next) {
    if (d->open && EqualCap_Strings(d->name, name)) {
      dialog = d;
      return true;
    }
  }
  dialog = nullptr;
  return false;
}

void CloseFrontWindow_ModDialogLoop() {
  PWindow* w = FrontWindow_PScreen();
  if (!w) return;
  if (DialogRecord* d = MacWindowToDialogPtr_ModDialogTools(w)) {
    if (d->open) Close_ModDialog(d);
  } else if (w == NotebookWindow()) {
    Services_ModDialogLoop.notebookClose();
  }
}

void Terminate_ModDialogLoop() {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d; d = d->next) {
    if (!d->open) continue;
    d->done = true;
    d->shutDown = true;
  }
  Terminate_MacEnv();
}

// ---- set-up -------------------------------------------------------------------------------------

void InitModule_ModDialogLoop() {
  if (initialized) return;
  initialized = true;
  InitModule_Hooks();
  InitModule_MacEnv();
  InitModule_RealTime();
  InitModule_TellTaleFile();
  InitModule_ModDialogTools();
  InitModule_ANSITerm();
  ResetLoopState();
}

void InitAllModules_ModDialogLoop() {
  InitModule_ModDialogLoop();
  ResetLoopState();

  InitModule_Bytes();
  // The dialog core with the modules below it.
  InitModule_ModWindow();
  InitModule_ModDialogUt();
  InitModule_ModDialogTools();
  InitModule_ModDialogIcons();
  InitModule_ModDialog();
  InitModule_ModDialogPopup();
  InitModule_ModDialogConfig();
  InitModule_MacrosTools();
  InitModule_InputDialog();
  InitModule_LoopDialog();
  InitModule_HelpDialog();
  // The rest of the framework that the program's dialogs rely on.
  InitModule_ModMenus();
  InitModule_Mouse();
  InitModule_Alert();
  InitModule_IODialog();
  InitModule_ScrollBars();
  InitModule_DialogUtils();
  InitModule_FileSelect();
  InitModule_ModSound();
  InitModule_FontPicker();
  InitModule_ModColorPicker();
}

void ShutAllModules_ModDialogLoop() {
  if (RecordingActive_ModDialog) SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, "", -1);
  // Newest first, each dialog once: one that stays in the list (not open,
  // or kept by its own procedures) is passed over, and a shutdown that takes
  // other dialogs with it or opens new ones is followed by a fresh look at
  // the list.
  std::vector<DialogRecord*> tried;
  for (;;) {
    DialogRecord* d = RootDialog_ModDialogTools.next;
    while (d && std::find(tried.begin(), tried.end(), d) != tried.end()) d = d->next;
    if (!d) break;
    tried.push_back(d);
    Shutdown_ModDialog(d);
  }
  Shutdown_HelpDialog();
  Shutdown_LoopDialog();
  Shutdown_ModDialogConfig();
  // The alerts and the Notebook writer give the core's hooks back: a next
  // start in the same process installs them afresh instead of keeping
  // writers whose windows and buffers went with this run.
  Shutdown_Alert();
  Shutdown_TermIO();
}
