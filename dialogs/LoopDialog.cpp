/*
 * Runs a caller's long operation under a modal dialog with a Start/Stop switch, an Abort button
 * and two text lines. Show_LoopDialog stores the callbacks and texts in file-level variables and
 * builds the shared record Dialog_4 through FillDialog. It then binds the items to those variables
 * and buffers and polls the modal loop, which calls Pass on every pass. A Start click calls
 * StartStop, which reads WaitingForEvent_17, calls the start or stop callback and swaps the two
 * lines. Pass blinks the select line while running and the message line while idle, asks the done
 * callback and calls the loop callback; a refused start or Abort sets shutDown, reported as
 * aborted.
 */
#include "dialogs/LoopDialog.h"

#include "core/MacEnv.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "window/Mouse.h"

namespace {

bool initialized = false;

constexpr int32_t kItems = 4;
constexpr int16_t kHelvetica = 21;
constexpr int32_t kTextHigh = 128;  // a line holds up to 128 characters

enum : int32_t { kStartItem = 1, kAbortItem = 2, kSelectItem = 3, kMessageItem = 4 };

DialogRecord Dialog_4;
// One slot per item index 0..kItems, of which FillDialog defines only 1..4.
DialogItem* ItemVector_5[kItems + 1];
// One byte more than kTextHigh for the terminating zero.
char Text1Buffer_10[kTextHigh + 1];  // the first line
char Text2Buffer[kTextHigh + 1];     // the second line
bool WaitingForEvent_17 = false;     // the operation runs
// Set by NewMessages_LoopDialog for whichever item is blinking, so Pass redraws it only just
// before its next inversion.
bool UpdatePending_18 = false;       // a changed line waits for its next blink
constexpr double kSelectBlink = 0.333;  // the select item's blinking while an event is awaited
constexpr double kMessageBlink = 2.0;   // the message's blinking otherwise (the longer one)
// Reset to 0.0 by each Show_LoopDialog call and whenever the operation starts.
double InvertTime_3 = 0.0;           // time of the next blink
bool DoBeep_19 = false;
bool NormalEnd = false;              // done reported the operation finished

LoopDialogQuery StartProc_6 = nullptr;
LoopDialogProc StopProc_8 = nullptr;
LoopDialogQuery AbortProc_7 = nullptr;
LoopDialogQuery DoneProc_9 = nullptr;
LoopDialogProc LoopProc_2 = nullptr;

StrIn Waiting_for_event_11("", 0);
StrIn Select_start_12("", 0);
StrIn StartText_13("", 0);
StrIn AbortText_14("", 0);
StrIn MessageText1_15("", 0);
StrIn MessageText2_16("", 0);
StrIn Title("", 0);

// Returns nullptr when the record has no items or i is outside 0..itemCount, so it works before
// the dialog is built and after.
DialogItem* Item(int32_t i) {
  if (!Dialog_4.items || i < 0 || i > Dialog_4.itemCount) return nullptr;
  return Dialog_4.items[i];
}

void SetButtonTitle(const char* title) {
  if (DialogItem* it = Item(kStartItem)) Assign_Strings(it->text, StrIn::C(title));
}

// Called with WaitingForEvent_17 already holding the wanted state: true starts the operation,
// false stops it. Running shows message2 over the waiting text with the switch titled Stop; idle
// shows message1 over the select-start text with Start.
void StartStop() {
  if (WaitingForEvent_17) {
    SetWatchCursor_Mouse();
    InvertTime_3 = 0.0;
    bool started = StartProc_6 ? StartProc_6() : true;
    // A start the callback refuses ends the dialog the same way as Abort, through shutDown.
    if (!started) {
      Dialog_4.done = true;
      Dialog_4.shutDown = true;
      WaitingForEvent_17 = false;
    }
    Assign_Strings(Text1Buffer_10, MessageText2_16);
    Assign_Strings(Text2Buffer, Waiting_for_event_11);
    SetButtonTitle("Stop");
  } else {
    if (StopProc_8) StopProc_8();
    Assign_Strings(Text1Buffer_10, MessageText1_15);
    Assign_Strings(Text2Buffer, Select_start_12);
    SetButtonTitle("Start");
    SetArrowCursor_Mouse();
  }
  // The switch and both lines are redrawn at once after their texts changed.
  UpdateItem_ModDialog(&Dialog_4, kStartItem);
  UpdateItem_ModDialog(&Dialog_4, kMessageItem);
  UpdateItem_ModDialog(&Dialog_4, kSelectItem);
}

void Abort() {
  // Without an abort callback the abort is accepted; a callback returning false keeps the dialog
  // open.
  bool accepted = AbortProc_7 ? AbortProc_7() : true;
  if (!accepted) return;
  Dialog_4.done = true;
  Dialog_4.shutDown = true;
  WaitingForEvent_17 = false;
}

// Every pass of the modal loop.
void Pass() {
  double t = GetTime_RealTime();
  if (WaitingForEvent_17) {
    SetWatchCursor_Mouse();
    // Running: the select line blinks, next due 0.333 s later; a text changed since the last blink
    // is redrawn just before the inversion.
    if (Due_ClockGuard(t, InvertTime_3, kMessageBlink)) {
      if (UpdatePending_18) UpdateItem_ModDialog(&Dialog_4, kSelectItem);
      InvertItem_ModDialog(&Dialog_4, kSelectItem);
      InvertTime_3 = t + kSelectBlink;
      UpdatePending_18 = false;
    }
    // Done ends the loop without setting shutDown, so Show_LoopDialog does not report an abort.
    if (DoneProc_9 && DoneProc_9()) {
      Dialog_4.done = true;
      NormalEnd = true;
    }
  } else if (Due_ClockGuard(t, InvertTime_3, kMessageBlink)) {
    // Idle: the message line blinks every 2 s, with a beep at each blink when beep was asked for.
    if (UpdatePending_18) UpdateItem_ModDialog(&Dialog_4, kMessageItem);
    InvertItem_ModDialog(&Dialog_4, kMessageItem);
    InvertTime_3 = t + kMessageBlink;
    UpdatePending_18 = false;
    if (DoBeep_19) Beep_Alert();
  }
  // The loop callback runs on every pass, whether the operation runs or not.
  if (LoopProc_2) LoopProc_2();
}

// All four items share the same style, alignment and colour settings; only kind, name, text and
// rectangle differ.
void DefineItem(int32_t i, ItemKind kind, const char* name, StrIn text, int32_t left, int32_t bottom, int32_t width,
                int32_t height) {
  FillItemField_ModDialogUt(Dialog_4, i, kind, StrIn::C(name), kind != Text_ItemKind, text, left, bottom, width,
                            height, 3, 13, 12, 1, Centre_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

void FillDialog() {
  // Cleared first so that a failed initialisation leaves no items from an earlier show.
  ClearRecord_ModDialogUt(Dialog_4);
  if (!InitializeRecord_ModDialogUt(Dialog_4, ItemVector_5, kItems, true, false, Title, "LoopDialog", kHelvetica, 12,
                                    kItems, 100, 278, 536, 118, 1)) {
    return;
  }
  // An item whose text is empty stays undefined.
  if (Length_Strings(StartText_13) > 0) DefineItem(kStartItem, Switch_ItemKind, "Start", StartText_13, 173, 100, 80, 18);
  if (Length_Strings(AbortText_14) > 0) DefineItem(kAbortItem, Button_ItemKind, "Abort", AbortText_14, 283, 100, 80, 18);
  if (Length_Strings(Select_start_12) > 0) DefineItem(kSelectItem, Text_ItemKind, "Select", Select_start_12, 14, 54, 508, 18);
  if (Length_Strings(MessageText1_15) > 0) DefineItem(kMessageItem, Text_ItemKind, "Message", MessageText1_15, 14, 34, 508, 18);
  // The keys are set even for an item left undefined because its text was empty.
  SetCommandKey_ModDialogUt(Dialog_4, kStartItem, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(Dialog_4, kAbortItem, Character_KeyKind, 27, 0, true, true);
}

// The items' variables and procedures, bound once the dialog is open.
void BindItems() {
  // The Start switch's variable is WaitingForEvent_17, the flag StartStop reads to choose between
  // starting and stopping.
  FillProcField_ModDialogUt(Dialog_4, kStartItem, &WaitingForEvent_17, StartStop, nullptr);
  FillProcField_ModDialogUt(Dialog_4, kAbortItem, nullptr, Abort, nullptr);
  FillProcField_ModDialogUt(Dialog_4, kSelectItem, Text2Buffer, nullptr, nullptr);
  // Both lines display the buffers, up to kTextHigh characters, so assigning a buffer and updating
  // the item changes what is shown.
  FillEdittextField_ModDialogUt(Dialog_4, kSelectItem, Text2Buffer, kTextHigh);
  FillProcField_ModDialogUt(Dialog_4, kMessageItem, Text1Buffer_10, nullptr, nullptr);
  FillEdittextField_ModDialogUt(Dialog_4, kMessageItem, Text1Buffer_10, kTextHigh);
}

}  // namespace

void InitModule_LoopDialog() {
  if (initialized) return;
  initialized = true;
  InitModule_RealTime();
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_ModDialogLoop();
  InitModule_Mouse();
  InitModule_Alert();
  // Done once; Show_LoopDialog resets the running state itself on every call.
  ClearRecord_ModDialogUt(Dialog_4);
  WaitingForEvent_17 = false;
  UpdatePending_18 = false;
  InvertTime_3 = 0.0;
  Text1Buffer_10[0] = 0;
  Text2Buffer[0] = 0;
}

bool Show_LoopDialog(StrIn title, LoopDialogQuery start, LoopDialogProc stop, LoopDialogQuery abort,
                     LoopDialogQuery done, LoopDialogProc loop, StrIn waiting, StrIn selectStart, StrIn startText,
                     StrIn abortText, StrIn message1, StrIn message2, bool& aborted, bool beep) {
  // Does nothing after the first call, so Show_LoopDialog works without prior initialisation.
  InitModule_LoopDialog();
  StartProc_6 = start;
  StopProc_8 = stop;
  AbortProc_7 = abort;
  DoneProc_9 = done;
  LoopProc_2 = loop;
  Title = title;
  Waiting_for_event_11 = waiting;
  Select_start_12 = selectStart;
  StartText_13 = startText;
  AbortText_14 = abortText;
  MessageText1_15 = message1;
  MessageText2_16 = message2;
  DoBeep_19 = beep;
  aborted = false;
  WaitingForEvent_17 = false;
  UpdatePending_18 = false;
  InvertTime_3 = 0.0;
  NormalEnd = false;
  // Restored at the end because running switches the cursor to the watch.
  CursorShape cursor = GetCursorShape_Mouse();
  // Filled before the dialog is built, so the lines open with message1 and the select-start text.
  Assign_Strings(Text1Buffer_10, message1);
  Assign_Strings(Text2Buffer, selectStart);

  // Fails with an alert and false, with aborted left false, when the dialog cannot be built or did
  // not open.
  if (!Initialize_ModDialog(&Dialog_4, 2, FillDialog, nullptr, false, false, true, true, true, "LoopDialog") ||
      !Dialog_4.open) {
    OK_Alert("Cannot setup Loop Dialog");
    return false;
  }
  BindItems();
  // The dialog is shut down again before false is returned.
  if (!BringToFront_ModDialog(&Dialog_4)) {
    OK_Alert("BringToFront failed.");
    Shutdown_ModDialog(&Dialog_4);
    return false;
  }
  Show_ModDialog(&Dialog_4);

  Assign_Strings(Text1Buffer_10, message1);
  bool failedStart = false;
  if (Length_Strings(startText) == 0) {
    // No Start button: the operation starts at once.
    WaitingForEvent_17 = true;
    // With the flag already true, StartStop calls the start callback and shows the running texts.
    StartStop();
    // A refused start has set shutDown; the poll is skipped since it would clear that flag.
    failedStart = Dialog_4.shutDown;
  }
  // The modal poll clears done and shutDown as it begins; a start that
  // failed already has ended the dialog.
  if (!failedStart) ModalPoll_ModDialogLoop(&Dialog_4, Pass, true);

  // Aborted by a refused start, by Abort, or when the environment terminated before the done
  // callback reported the end.
  aborted = failedStart || Dialog_4.shutDown || (Terminated_MacEnv && !NormalEnd);
  Shutdown_ModDialog(&Dialog_4);
  WaitingForEvent_17 = false;
  SetCursorShape_Mouse(cursor);
  // True only says that the dialog ran; how it ended is in aborted.
  return true;
}

void NewMessages_LoopDialog(StrIn line1, StrIn line2) {
  // Ignored while no dialog is open; an empty line leaves its text unchanged.
  if (!Dialog_4.open) return;
  if (Length_Strings(line1) > 0) {
    Assign_Strings(Text1Buffer_10, line1);
    if (WaitingForEvent_17) {
      UpdateItem_ModDialog(&Dialog_4, kMessageItem);
    } else {
      UpdatePending_18 = true;
    }
  }
  if (Length_Strings(line2) > 0) {
    Assign_Strings(Text2Buffer, line2);
    if (WaitingForEvent_17) {
      UpdatePending_18 = true;
    } else {
      UpdateItem_ModDialog(&Dialog_4, kSelectItem);
    }
  }
}

// Hides the Start switch while the dialog is open; marking it undefined makes any later call
// return at once.
void HideStartItem_LoopDialog() {
  DialogItem* it = Item(kStartItem);
  if (!Dialog_4.open || !it || !it->defined) return;
  HideItem_ModDialog(&Dialog_4, kStartItem);
  it->defined = false;
}

// Shuts down the same record that Show_LoopDialog polls.
void Shutdown_LoopDialog() { Shutdown_ModDialog(&Dialog_4); }
