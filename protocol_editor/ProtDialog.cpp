/*
 * Sets up and runs the protocol editor window on the ModDialog framework. InitModules_ProtDialog
 * installs this file's procedures into the protocol and method hook variables.
 * Initialize_ProtDialog opens the window with FillDialog as its layout procedure, then fills its
 * lists and fields. The event list is drawn from ProtocolSheet_2, which UpdateEventList_ProtDialog
 * rebuilds from the page that ClipAndScroll_16 picks. The helpers act on Editor(): the record in
 * EditorDialog_ProtFill when one is set, otherwise this window's own.
 */
#include "protocol_editor/ProtDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogMouse.h"
#include "dialogs/ModDialogTools.h"
#include "core/MacEnv.h"
#include "core/Strings.h"
#include "control/DialogUt.h"
#include "core/Tree.h"
#include "dialogs/ModDialog.h"
#include "methods/MethodHooks.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtTree.h"
#include "state/Setup.h"
#include "state/StimBase.h"

DialogRecord Dialog_ProtDialog;
DialogItem* Items_ProtDialog[EditorItems_ProtFill + 1];
// Text of the visible event lines, each ended by a carriage return, with the whole sheet
// null-terminated; AppendLine never writes past index SheetHigh_ProtDialog + 1.
char ProtocolSheet_2[SheetHigh_ProtDialog + 2];
bool (*TwoChannels_ProtDialog)() = [] { return false; };

namespace {
// The editor's record: the window's own unless another stands in for it.
DialogRecord& Editor() { return EditorDialog_ProtFill ? *EditorDialog_ProtFill : Dialog_ProtDialog; }

// Items count from 1; index 0, out-of-range indexes and a record without items all give nullptr.
DialogItem* Item(int32_t i) {
  DialogRecord& d = Editor();
  if (!d.items || i < 1 || i > d.itemCount) return nullptr;
  return d.items[i];
}

bool Shown() { return Editor().open && Editor().showing; }

// Items that never change a protocol.
bool Harmless(int32_t item) {
  return item == 1 || (item >= 3 && item <= 24) || item == 26 || item == 34 || item == 40 || item == 41 ||
         item == 54 || item == 176 || item == 201 || (item >= 447 && item <= 453) || item == 458;
}

// Expects a terminated sheet. At most the remaining room is copied, and the carriage return is
// added only if it still fits, so a line that fills the sheet ends with the terminator alone.
void AppendLine(StrIn line) {
  const size_t used = std::strlen(ProtocolSheet_2);
  const size_t room = SheetHigh_ProtDialog + 1 - used;
  const size_t n = std::min(std::strlen(line.s), room);
  std::memcpy(ProtocolSheet_2 + used, line.s, n);
  ProtocolSheet_2[used + n] = 0;
  if (used + n < SheetHigh_ProtDialog + 1) {
    ProtocolSheet_2[used + n] = '\r';
    ProtocolSheet_2[used + n + 1] = 0;
  }
}

EventKind InsertKind(int32_t entry) {
  // Clamped before narrowing, so 300 gives selection 255 and -1 gives 0.
  return EventKind(SelectionToEvent_ProtFill(uint8_t(std::clamp<int32_t>(entry, 0, 255))));
}
void ProtocolList() { UpdateProtocolList_ProtFill(); }

// What the method checks reach of the editor: its dialog while it is open,
// the event pane and single items redrawn.
DialogRecord* OpenEditor() { return Dialog_ProtDialog.open && Dialog_ProtDialog.items ? &Dialog_ProtDialog : nullptr; }
void RedrawEventPane() {
  if (OpenEditor()) UpdateEvents_ProtDialog(true);
}
void RedrawEditorItem(int32_t n) {
  DialogRecord* d = OpenEditor();
  if (d && n >= 1 && n <= d->itemCount && d->items[n] && d->items[n]->defined) UpdateItem_ModDialog(d, n);
}

// The pool names the editor's items by their keys.
int32_t ItemByKey(const char* key) {
  DialogRecord& d = Editor();
  for (int32_t i = 1; d.items && i <= d.itemCount; ++i)
    if (d.items[i] && d.items[i]->defined && std::strcmp(d.items[i]->itemName, key) == 0) return i;
  return 0;
}
// Shows and enables, or hides and disables, an item named key.
void ShowItem(const char* key, bool show) {
  if (!key) return;
  if (const int32_t i = ItemByKey(key)) {
    DialogItem* it = Editor().items[i];
    // Hidden and enabled move together; the item is only marked for redrawing here.
    it->hidden = !show;
    it->enabled = show;
    it->needsRedraw = true;
  }
}
void RedrawItem(const char* key) {
  DialogRecord& d = Editor();
  if (!d.open) return;
  if (!key || !*key) {
    Update_ModDialog(&d);
  } else if (std::strcmp(key, "Pr") == 0) {
    for (int32_t i = 4; i <= 14; i += 2) UpdateItem_ModDialog(&d, i);
  } else if (const int32_t i = ItemByKey(key)) {
    // An item's update procedure may ask to redraw its own item: it is
    // marked for drawing instead of being updated again without end.
    static int32_t updating = 0;
    if (i == updating) {
      d.items[i]->needsRedraw = true;
      d.needsUpdate = true;
      return;
    }
    // The outer item is saved and restored, so nested updates of different items still run; only
    // the item already being updated is deferred.
    const int32_t outer = updating;
    updating = i;
    UpdateItem_ModDialog(&d, i);
    updating = outer;
  }
}
void InvertItem(const char* key) {
  if (const int32_t i = Editor().open ? ItemByKey(key) : 0) InvertItem_ModDialog(&Editor(), i);
}
void RestoreLastValue() {
  if (Editor().open) RestoreLastValue_ModDialog(&Editor());
}
int32_t ActiveItem() { return GetActiveItem_ModDialog(&Editor()); }
// A click or double click in the list: its height in the window.
bool ListMouseDown(double& y) {
  uint8_t kind = 0, character = 0, modifiers = 0;
  GetActiveKey_ModDialog(kind, character, modifiers);
  if (kind != Mouse_KeyKind && kind != DoubleMouse_KeyKind) return false;
  int32_t x = 0, v = 0;
  // Only the vertical position is kept; y is left untouched when the key was not a click.
  GetMouseLocation_ModDialogMouse(x, v);
  y = v;
  return true;
}

bool setupFailed = false;

// The layout procedure handed to the framework: the record is prepared
// here, since the framework builds it afresh when a stored layout fails.
void FillDialog() {
  const ProgramSettings& s = Settings_Setup;
  EditorDialog_ProtFill = &Dialog_ProtDialog;
  // The value given after ProtLeft is ProtTop plus ProtHeight, so 100 and 400 give 500.
  // FillDialog_ProtFill runs only when the record was prepared.
  setupFailed = !InitializeRecord_ModDialogUt(
      Dialog_ProtDialog, Items_ProtDialog, EditorItems_ProtFill, true, true, "Protocol Editor", "Protocol",
      s.DialogFont, s.DialogFontSize, EditorItems_ProtFill, s.ProtLeft, int32_t(s.ProtTop) + s.ProtHeight,
      s.ProtWidth, s.ProtHeight, 900);
  if (!setupFailed) FillDialog_ProtFill();
}
}  // namespace

void InitModules_ProtDialog() {
  // Read-only is cleared here; Initialize_ProtDialog later adds the setup's read-only state back.
  State_StimBase.ProtReadOnly = false;
  ClearRecord_ModDialogUt(Dialog_ProtDialog);
  ItemVector_ProtBase = Items_ProtDialog;
  InitModule_ProtTree();
  InitModule_ProtFile();
  InitModule_ProtRun();
  InitEvents_ProtProcs();
  InvalidateLast_ProtProcs();
  UpdateEvents_ProtHooks = UpdateEvents_ProtDialog;
  SetTitle_ProtHooks = SetTitle_ProtFill;
  UpdateProtocolList_ProtHooks = ProtocolList;
  SelectionToEvent_ProtHooks = InsertKind;
  RedrawItem_ProtHooks = RedrawItem;
  StopMacroRecordMode_ProtHooks = StopMacroRecordMode_ProtDialog;
  InvertItem_ProtHooks = InvertItem;
  RestoreLastValue_ProtHooks = RestoreLastValue;
  ActiveItem_ProtHooks = ActiveItem;
  ListMouseDown_ProtProcs = ListMouseDown;
  ShowItem_ProtProcs = ShowItem;
  RefillList_ProtFill = UpdateEventList_ProtDialog;
  // A key captured into a key field shows the event again with its list.
  ShowEvent_ProtFill = [] { UpdateEvents_ProtDialog(true); };
  EditorDialog_MethodHooks = OpenEditor;
  RedrawEventPane_MethodHooks = RedrawEventPane;
  RedrawEditorItem_MethodHooks = RedrawEditorItem;
}

bool Initialize_ProtDialog() {
  ProgramSettings& s = Settings_Setup;
  State_StimBase.ProtReadOnly = State_StimBase.ProtReadOnly || State_StimBase.SetupReadOnly;
  // Cleared before opening, since the framework may call FillDialog while opening, and FillDialog
  // sets it.
  setupFailed = false;
  const bool opened = Initialize_ModDialog(&Dialog_ProtDialog, 0, FillDialog, CreateMenuLists_ProtFill, true, true,
                                           false, s.ProtShow, false, "B");
  if (setupFailed) {
    OK_Alert("Cannot setup Protocol Dialog");
    return false;
  }
  if (!opened || !Dialog_ProtDialog.open) {
    OK_Alert("Cannot initialize Protocol Dialog");
    return false;
  }
  EditorDialog_ProtFill = &Dialog_ProtDialog;
  DialogRecord& d = Dialog_ProtDialog;
  SetMaxZoom_ModDialogUt(d, 53, 50, 620, 460, true, true);
  FillProcs_40();
  FillDragFields_ProtFill();
  UpdateEventLists_ProtFill();
  SetProtocolPool_ProtProcs(false);
  UpdateEvents_ProtDialog(false);
  UpdateMacroRecordMode_32();
  CheckAllValues_ModDialogUt(d);
  EnableVexaNItems_ProtDialog();
  Update_ModDialog(&d);
  if (d.items[0]) {
    // The window's size, taken from item 0's rectangle, goes back into the settings.
    s.ProtWidth = int16_t(d.items[0]->rect.right - d.items[0]->rect.left);
    s.ProtHeight = int16_t(d.items[0]->rect.bottom - d.items[0]->rect.top);
  }
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(&d, "Protocol");
  return true;
}

void Shutdown_ProtDialog() {
  if (ProtocolTree_ProtBase) Shutdown_Tree(ProtocolTree_ProtBase);
  if (Dialog_ProtDialog.open) Shutdown_ModDialog(&Dialog_ProtDialog);
  if (EditorDialog_ProtFill == &Dialog_ProtDialog) EditorDialog_ProtFill = nullptr;
  InitEvents_ProtProcs();
}

bool Save_ProtDialog() { return Save_ProtProcs(); }

bool Load_ProtDialog(bool askUser, bool useDefault) { return Load_ProtProcs(askUser, useDefault); }

void ClipAndScroll_16(int32_t index) {
  // Clamped into 0 to LastEvent (0 when there are none), then fetched from the tree at index + 1,
  // since tree entries count from 1. When no event is found the current index becomes 0.
  CurrentEvent_ProtBase = std::clamp(index, int32_t(0), std::max(LastEvent_ProtBase, int32_t(0)));
  Event_ProtBase = nullptr;
  if (Protocol_ProtBase && CurrentEvent_ProtBase + 1 <= Entries_Tree(Protocol_ProtBase))
    Event_ProtBase = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, CurrentEvent_ProtBase + 1));
  if (!Event_ProtBase) CurrentEvent_ProtBase = 0;
  const int32_t c = CurrentEvent_ProtBase, n = EventsInList_ProtBase;
  int32_t& f = FirstEvent_ProtBase;
  // Puts the current event on the second row where it can. With 10 rows, first 0 and current 12,
  // first becomes 11 unless MaxEvents_ProtBase + 2 - 10 is smaller; current 3 above first 5 makes
  // first 2.
  if (c < f) {
    f = std::max(c - 1, int32_t(0));
  } else if (c >= f + n - 1) {
    f = std::min(c - 1, MaxEvents_ProtBase + 2 - n);
  }
  if (f < 0) f = 0;
}

void UpdateEventList_ProtDialog() {
  GetMaxEvents_ProtProcs();
  DialogItem* list = Item(List_ProtFill);
  // With the list hidden or missing, the whole protocol counts as one page and nothing is drawn.
  if (!Shown() || !list) {
    FirstEvent_ProtBase = 0;
    EventsInList_ProtBase = MaxEvents_ProtBase + 1;
    ClipAndScroll_16(CurrentEvent_ProtBase);
    return;
  }
  // Rows fit the list's height, with spacing kept at least 1 to avoid dividing by zero; 200 pixels
  // at 15 give 13 rows. There are at least 2 rows, and a count above MaxEvents_ProtBase becomes
  // MaxEvents_ProtBase + 1.
  const int32_t spacing = std::max<int32_t>(list->lineSpacing, 1);
  int32_t n = (list->rect.bottom - list->rect.top) / spacing;
  if (n < 2) n = 2;
  if (n > MaxEvents_ProtBase) n = MaxEvents_ProtBase + 1;
  EventsInList_ProtBase = n;
  ClipAndScroll_16(CurrentEvent_ProtBase);

  ProtocolSheet_2[0] = 0;
  const int32_t events = Protocol_ProtBase ? Entries_Tree(Protocol_ProtBase) : 0;
  for (int32_t i = 0; i < n && FirstEvent_ProtBase + i <= LastEvent_ProtBase; ++i) {
    const int32_t index = FirstEvent_ProtBase + i;
    char line[257] = "";
    // When the index lies within the tree, a failed event text becomes Empty for event 0 and Event
    // not available for the others; beyond the tree the line stays blank.
    if (!EventToString_ProtProcs(index, false, StrOut(line, 256)) && index + 1 <= events)
      Assign_Strings(StrOut(line, 256), StrIn::C(index == 0 ? "Empty" : "Event not available"));
    AppendLine(line);
  }
  // Cuts the sheet to at most SheetHigh_ProtDialog - 1 characters, whatever AppendLine left.
  ProtocolSheet_2[SheetHigh_ProtDialog - 1] = 0;

  // The selection frame on the current event's line, in the rows the
  // pool's mouse procedure hits.
  ListFrame_ProtProcs = {list->rect.top, list->textBaseline, double(list->lineSpacing)};
  if (DialogItem* frame = Item(ListFrame_ProtFill)) {
    int32_t top = 0, bottom = 0;
    // The row is the current event's place within the page, and the coordinates are clamped into
    // 16 bits.
    GetRectCoords_ProtProcs(CurrentEvent_ProtBase - FirstEvent_ProtBase, top, bottom);
    frame->rect.bottom = int16_t(std::clamp<int32_t>(bottom, -32768, 32767));
    frame->rect.top = int16_t(std::clamp<int32_t>(top, -32768, 32767));
  }
}

void EnableVexaNItems_ProtDialog() {
  DialogRecord& d = Editor();
  if (!d.open) return;
  constexpr int32_t kAmplBoard = 80, kAmplPPos = 78;
  auto enableFirst = [&d](int32_t i, int32_t n) {
    DialogItem* it = Item(i);
    if (!it || !it->defined || (it->kind != List_ItemKind && it->kind != FramedList_ItemKind)) return;
    // Only list items are touched, entries beyond the list's count are skipped, and entries past n
    // are not disabled here.
    const int32_t last = std::min<int32_t>(n, it->part.list.count);
    for (int32_t j = 1; j <= last; ++j) EnableItemInList_ModDialogUt(d, i, j, true);
  };
  if (DialogItem* it = Item(kAmplBoard)) it->hidden = !TwoChannels_ProtDialog();
  enableFirst(kAmplBoard, Settings_Setup.AmplBoards);
  enableFirst(kAmplPPos, Settings_Setup.Probes);
  CheckMaxDigBits_ProtProcs();
  for (int32_t i : {InsertAfter_ProtFill, InsertBefore_ProtFill, kAmplBoard})
    if (Item(i) && Item(i)->defined) UpdateItem_ModDialog(&d, i);
}

bool CheckModification_28(int32_t item) {
  DialogItem* it = Item(item);
  // true goes with every refusal and with items that cannot act; false lets the item through.
  if (!it || !it->executable || it->hidden || !it->enabled) return true;
  // The running check comes before Harmless, so during a run only items 21, 22, 41 and the window
  // switch pass. Any other item, even item 3, is refused with the alert.
  if (State_StimBase.ProtocolRunning) {
    if (item == 21 || item == 22 || item == 41 || item == WindowSwitch_ProtFill) return false;
    WriteAlertLine_Hooks("Cannot run: protocol is already executing. ");
    return true;
  }
  if (Harmless(item)) return false;
  if (State_StimBase.ProtReadOnly) {
    WriteAlertLine_Hooks("Cannot modify read-only protocol.");
    return true;
  }
  // Any item that passes and is not harmless marks the protocol modified.
  if (ProtocolRoot_ProtBase) ProtocolRoot_ProtBase->modified = true;
  return false;
}

bool HideDialog_23(int32_t) {
  Hide_ModDialog(&Dialog_ProtDialog);
  return true;
}

bool BroadcastCall_27(int32_t message) {
  DialogRecord& d = Dialog_ProtDialog;
  if (!d.open) return true;
  // Messages other than 1, 2, 3, 5 and 6 are ignored, and a closed window ignores them all.
  switch (message) {
    case 1: Update_ModDialog(&d); break;
    case 2: ResetColors_ProtFill(); break;
    case 3:
      SetFont_DialogUt(d, SetListFont_26);
      Update_ModDialog(&d);
      break;
    case 5:
      if (DialogItem* it = Item(WindowSwitch_ProtFill)) {
        MoveHideIcon_DialogUt(*it, true);
        UpdateItem_ModDialog(&d, WindowSwitch_ProtFill);
      }
      break;
    case 6:
      if (DialogItem* it = Item(WindowSwitch_ProtFill)) MoveHideIcon_DialogUt(*it, false);
      Update_ModDialog(&d);
      break;
    default: break;
  }
  return true;
}

void DrawEventList_29(int32_t item) {
  FrameText_ModDialogIcons(item);
  InvertItem_ModDialog(&Editor(), ListFrame_ProtFill);
}

void SetListFont_26() {
  if (DialogItem* list = Item(List_ProtFill)) {
    list->font = Settings_Setup.ProtListFont;
    list->size = Settings_Setup.ProtListFontSize;
    // Line spacing is 130 percent of the font size in integer arithmetic: size 12 gives 15 and
    // size 9 gives 11.
    list->lineSpacing = int16_t(Settings_Setup.ProtListFontSize * 13 / 10);
  }
  ResizeProc_ProtFill(1);
}

