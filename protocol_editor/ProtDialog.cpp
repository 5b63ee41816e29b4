#include "protocol_editor/ProtDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "dialogs/ModDialog.h"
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
char ProtocolSheet_2[SheetHigh_ProtDialog + 2];

namespace {
// The editor's record: the window's own unless another stands in for it.
DialogRecord& Editor() { return EditorDialog_ProtFill ? *EditorDialog_ProtFill : Dialog_ProtDialog; }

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
  return EventKind(SelectionToEvent_ProtFill(uint8_t(std::clamp<int32_t>(entry, 0, 255))));
}
void ProtocolList() { UpdateProtocolList_ProtFill(); }
}  // namespace

void InitModules_ProtDialog() {
  State_StimBase.ProtReadOnly = false;
  ClearRecord_ModDialogUt(Dialog_ProtDialog);
  InitModule_ProtTree();
  InitModule_ProtFile();
  InitModule_ProtRun();
  InitEvents_ProtProcs();
  InvalidateLast_ProtProcs();
  UpdateEvents_ProtHooks = UpdateEvents_ProtDialog;
  SetTitle_ProtHooks = SetTitle_ProtFill;
  UpdateProtocolList_ProtHooks = ProtocolList;
  SelectionToEvent_ProtHooks = InsertKind;
  RefillList_ProtFill = UpdateEventList_ProtDialog;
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
  CurrentEvent_ProtBase = std::clamp(index, int32_t(0), std::max(LastEvent_ProtBase, int32_t(0)));
  Event_ProtBase = nullptr;
  if (Protocol_ProtBase && CurrentEvent_ProtBase + 1 <= Entries_Tree(Protocol_ProtBase))
    Event_ProtBase = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, CurrentEvent_ProtBase + 1));
  if (!Event_ProtBase) CurrentEvent_ProtBase = 0;
  const int32_t c = CurrentEvent_ProtBase, n = EventsInList_ProtBase;
  int32_t& f = FirstEvent_ProtBase;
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
  if (!Shown() || !list) {
    FirstEvent_ProtBase = 0;
    EventsInList_ProtBase = MaxEvents_ProtBase + 1;
    ClipAndScroll_16(CurrentEvent_ProtBase);
    return;
  }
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
    if (index + 1 > events) {
      Assign_Strings(StrOut(line, 256), "Undefined");
    } else {
      auto* event = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, index + 1));
      if (!event || !DecodeEvent_ProtASCII(event, index, event->level, StrOut(line, 256), false))
        Assign_Strings(StrOut(line, 256), StrIn::C(index == 0 ? "Empty" : "Event not available"));
    }
    AppendLine(line);
  }
  ProtocolSheet_2[SheetHigh_ProtDialog - 1] = 0;

  // The selection frame on the current event's line.
  if (DialogItem* frame = Item(ListFrame_ProtFill)) {
    const int32_t row = CurrentEvent_ProtBase - FirstEvent_ProtBase;
    const int32_t h = int32_t(std::lround(list->lineSpacing * ScreenFactor_MacEnv));
    const int32_t bottom = list->rect.top + list->textBaseline + row * h + 3;
    frame->rect.bottom = int16_t(std::clamp<int32_t>(bottom, -32768, 32767));
    frame->rect.top = int16_t(std::clamp<int32_t>(bottom - h + 1, -32768, 32767));
  }
}

bool CheckModification_28(int32_t item) {
  DialogItem* it = Item(item);
  if (!it || !it->executable || it->hidden || !it->enabled) return true;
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
  if (ProtocolRoot_ProtBase) ProtocolRoot_ProtBase->modified = true;
  return false;
}

bool HideDialog_23() {
  Hide_ModDialog(&Dialog_ProtDialog);
  return true;
}

bool BroadcastCall_27(int32_t message) {
  switch (message) {
    case 1: Update_ModDialog(&Dialog_ProtDialog); break;
    case 2: ResetColors_ProtFill(); break;
    case 3:
      SetListFont_26();
      Update_ModDialog(&Dialog_ProtDialog);
      break;
    default: break;
  }
  return true;
}

void SetListFont_26() {
  if (DialogItem* list = Item(List_ProtFill)) {
    list->font = Settings_Setup.ProtListFont;
    list->size = Settings_Setup.ProtListFontSize;
    list->lineSpacing = int16_t(Settings_Setup.ProtListFontSize * 13 / 10);
  }
  ResizeProc_ProtFill(1);
}

void UpdateEvents_ProtDialog(bool redraw) {
  UpdateEventList_ProtDialog();
  PaneLabel_ProtFill();
  if (redraw && Editor().open) Update_ModDialog(&Editor());
}
