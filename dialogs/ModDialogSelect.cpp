// Selecting and executing dialog items: by the mouse (tracking a pressed
// button, double clicks, moving and configuring in configuration mode) and
// by command keys, and the queries of the item being acted on.
#include <algorithm>
#include <cstring>

#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogMouse.h"
#include "dialogs/ModDialogParts.h"
#include "dialogs/ModDialogPopup.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/ANSITerm.h"

using namespace moddialog;

namespace moddialog {

// A button held this long keeps the periodic tasks running.
constexpr double kTrackFilterDelay = 0.1;

// Asks the macro module, under the dialog's idName, whether item i may execute.
bool DoExecute(DialogRecord* d, int32_t i) { return DoExecute_MacrosTools(d->idName, i); }

// Runs the item's execute procedure when the macro module allows it.
void ExecuteIfAllowed(DialogRecord* d, int32_t i) {
  // ItemOf gives no item outside 1..itemCount, so an invalid number runs nothing.
  DialogItem* it = ItemOf(d, i);
  if (it && DoExecute(d, i)) SafeExecution_ModDialogTools(i, it->executeProc);
}

// With anyModifier, a non-character key matches on its kind alone, which the callers compare, and
// a character matches when its uppercase equals keyChar. Otherwise the low five modifier bits must
// be equal and the character must be identical. For example, key modifiers 0x01 match modifiers
// 0x21, because 0x21 & 0x1F is 0x01.
bool CommandCharMatches_52(const DialogItem& it, uint8_t kind, uint8_t character, uint8_t modifiers,
                           uint8_t keyChar) {
  if (it.anyModifier) {
    if (kind != Character_KeyKind) return true;
    return Upper(character) == keyChar;
  }
  if ((modifiers & 0x1F) != (it.keyModifiers & 0x1F)) return false;
  return kind != Character_KeyKind || character == keyChar;
}

bool FirstKeyMatches(const DialogItem& it, uint8_t kind, uint8_t character, uint8_t modifiers) {
  return kind == it.keyKind && CommandCharMatches_52(it, kind, character, modifiers, it.keyChar);
}

// When change is set, the variable is altered before execution. A radio button gets 1 when
// offValue is 0 and 0 otherwise, and other kinds except multi-checks flip between 0 and 1.
// Execution and recording follow only in mode 3. The item is then fetched again, unhighlighted and
// redrawn.
void DoExecuteItem_72(bool change, PPoint point, int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it) return;
  ActiveSelectionMode_ModDialogTools = 3;
  if (change && it->value) {
    auto* byte = static_cast<uint8_t*>(it->value);
    if (it->kind == RadioButton_ItemKind) {
      *byte = it->part.radio.offValue == 0 ? 1 : 0;
    } else if (it->kind == MultiCheck_ItemKind) {
      uint16_t set;
      std::memcpy(&set, it->value, sizeof set);
      CheckPart& c = it->part.check;
      // A single-box multi-check flips bit 0. Otherwise each box is the mark grown by 1 on every
      // side and shifted pitch pixels per box, for at most 16 boxes. For example, with the mark
      // spanning 100..110 and pitch 20, x 125 falls in box 1 (119..131) and flips bit 1. A click
      // on no box sets mode 0, which skips execution.
      if (it->digits == 1) {
        set ^= 1u;
        c.lastToggled = 0;
      } else {
        c.lastToggled = -1;
        PRect box = InsetRect_PTypes(ToRect(c.mark), -1, -1);
        int32_t boxes = std::clamp<int32_t>(it->digits, 0, 16);
        for (int32_t b = 0; b < boxes; ++b) {
          if (PtInRect_PTypes(point, box)) {
            set = uint16_t(set ^ (1u << b));
            c.lastToggled = int16_t(b);
            break;
          }
          box = OffsetRect_PTypes(box, c.pitch, 0);
        }
        if (c.lastToggled < 0) ActiveSelectionMode_ModDialogTools = 0;
      }
      std::memcpy(it->value, &set, sizeof set);
    } else {
      *byte = *byte ? 0 : 1;
    }
  }
  if (ActiveSelectionMode_ModDialogTools == 3) {
    ExecuteIfAllowed(d, i);
    RecordProc_ModDialogTools(DialogPtr_ModDialog, i);
  }
  it = CurrentItem(i);
  if (!it) return;
  it->highlighted = false;
  DoUpdateItemValue_54(i, true);
}

// Waits for a second click within the double-click time; any other event
// is left to be read again.
bool DoubleClick_73() {
  // Reads events until the tick count passes MouseDoubleTime_2. A mouse press gives TRUE, and
  // still-down events are skipped. Any other event is pushed back for the next reader and gives
  // FALSE, as does a missing terminal.
  DialogRecord* d = DialogPtr_ModDialog;
  Terminal* t = d->terminal;
  if (!t) return false;
  while (Tick_Count() <= MouseDoubleTime_2) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    if (!NextEvent_ANSITerm(t, kind, character, modifiers)) continue;
    if (kind == Mouse_KeyKind || kind == DoubleMouse_KeyKind) return true;
    if (kind == MouseStillDown_KeyKind) continue;
    ReadAgain_ANSITerm(t);
    return false;
  }
  return false;
}

// Sets the active globals and the last selected item. Before any change, it stores the item's
// value in d->lastValue, which RestoreLastValue_ModDialog plays back. An item that cannot execute,
// or a refused audit when audit is set, gives FALSE with nothing done.
bool ExecuteItem_71(int32_t i, uint8_t kind, uint8_t character, uint8_t modifiers, bool editInstead, bool audit,
                    PPoint point) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it || !Executable(*it)) return false;
  if (audit && !AuditBeforeProc_ModDialogTools(d, i)) return false;
  ActiveItem_ModDialogTools = i;
  ActiveKey_ModDialogTools = kind;
  ActiveChar_ModDialogTools = character;
  ActiveModifiers_ModDialogTools = modifiers;
  LastSelectedItem_ModDialog = i;
  StoreItemValue_ModDialog(d, i, d->lastValue, false);
  bool result = true;
  switch (it->kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
    case FramedBool_ItemKind:
    case Pane_ItemKind: {
      // Among these kinds, only those not above MultiCheck_ItemKind in the kind order are shown
      // inverted.
      if (it->kind <= MultiCheck_ItemKind) SetInverted_56(i, true);
      bool configuring = ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3;
      // While a macro is recorded outside configuration modes 1 and 3, Control keeps the value
      // unchanged, but the item still executes.
      bool change = !(RecordingActive_ModDialog && !configuring && (modifiers & Control_Modifier));
      DoExecuteItem_72(change, point, i);
      break;
    }
    case Text_ItemKind:
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
    case User_ItemKind:
      DoExecuteItem_72(false, point, i);
      break;
    case Drag_ItemKind:
      // An immediate drag field only executes. Recording, a field without a drag menu, an edit
      // request or a second click edits its text, and otherwise the drag menu opens.
      if (it->immediate) {
        SafeExecution_ModDialogTools(i, it->executeProc);
      } else if (RecordingActive_ModDialog || it->noDragMenu || editInstead || DoubleClick_73()) {
        EditText_ModDialog(i);
      } else {
        DragMenu_62(i, 0, i);
      }
      break;
    case Drag2_ItemKind:
      if (!RecordingActive_ModDialog) DragMenu_62(i, it->part.drag2.partner1, it->part.drag2.partner2);
      break;
    case EditText_ItemKind:
      EditText_ModDialog(i);
      break;
    case List_ItemKind:
      PopupMenu_ModDialogPopup(i);
      break;
    // Unknown kinds return FALSE, but the after-audit and the reset of the globals still run.
    default:
      result = false;
      break;
  }
  if (audit) AuditAfterProc_ModDialogTools(d, i);
  // The mode is kept in LastSelectionMode_ModDialog before the active state is cleared.
  LastSelectionMode_ModDialog = ActiveSelectionMode_ModDialogTools;
  ActiveSelectionMode_ModDialogTools = 0;
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  return result;
}

// Follows the mouse while a pressed item is held; TRUE when it was released
// inside (or the item needs no tracking).
bool TrackControl_74(int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it || !IsVisible_ModDialog(d, i)) return false;
  if (!Executable(*it)) return true;
  switch (it->kind) {
    case Drag_ItemKind:
    case Drag2_ItemKind:
      return it->noTracking || (StillDown_PEvents() && !AbortAction_ModDialog);
    case Button_ItemKind:
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
      break;
    default:
      return true;
  }
  SetInverted_56(i, false);
  double start = ElapsedSeconds();
  for (;;) {
    int32_t x = 0, y = 0;
    GetMouseLocation_ModDialogMouse(x, y);
    it = CurrentItem(i);
    if (!it) return false;
    SetInverted_56(i, PtInRect_PTypes(PPoint{x, y}, ToRect(it->rect)));
    ForceUpdate_ModDialog(d);
    if (it->noTracking || !StillDown_PEvents()) break;
    if (ElapsedSeconds() - start >= kTrackFilterDelay) {
      IdleFilter(d);
      FlushDialogs();
      // The periodic work must leave the tracked dialog alone; if it did
      // not, the click ends here.
      if (!d->open || DialogPtr_ModDialog != d) return false;
    }
    MousePass();
  }
  it = CurrentItem(i);
  // The result is the item's highlighted flag as the loop left it, and FALSE when the item has
  // gone.
  return it && it->highlighted;
}

// In configuration, Option moves an item, Command configures one, both move it with its contents,
// and Command with Shift also finds invisible items. A dialog that is not configurable refuses
// these clicks. The click must lie inside the window frame in global coordinates.
bool MouseSelection_75(uint8_t modifiers, bool configuration, bool doubleClick, DialogProc otherUpdate) {
  DialogRecord* d = DialogPtr_ModDialog;
  if (AbortAction_ModDialog) return false;
  bool option = (modifiers & Option_Modifier) != 0;
  bool command = (modifiers & Command_Modifier) != 0;
  bool shift = (modifiers & Shift_Modifier) != 0;
  bool move = configuration && option;
  bool configure = configuration && command;
  bool withContents = move && configure;
  bool any = configuration && (option || command);
  bool searchAll = configuration && command && shift;
  if (!d->configurable && any) return false;

  PPoint global{theEvent_MacEnv.whereH, theEvent_MacEnv.whereV};
  const WindowParameters& f = d->frame;
  if (!PtInRect_PTypes(global, MakeRect_PTypes(f.left, f.top, f.right, f.bottom))) return false;
  PPoint point = GlobalToLocal_PScreen(GetWindowPort_PScreen(d->systemWindow), global);

  // Moving with contents and searching all scan from the last item down, and other clicks scan
  // from item 1 up. For example, with 5 items the downward order is 5, 4, 3, 2, 1. Disabled items
  // are found only with a configuration modifier.
  bool downwards = withContents || searchAll;
  int32_t found = 0;
  for (int32_t k = 0; k < d->itemCount; ++k) {
    int32_t i = downwards ? d->itemCount - k : k + 1;
    DialogItem* it = CurrentItem(i);
    if (!it) continue;
    if ((IsVisible_ModDialog(d, i) || searchAll) && (ItemEnabled_ModDialogIcons(*it) || any) &&
        PtInRect_PTypes(point, ToRect(it->rect))) {
      found = i;
      break;
    }
  }
  if (found == 0) return false;
  int32_t i = found;
  if (move) {
    DragItem_70(i, point, withContents);
    return true;
  }
  const PPoint pressed = point;
  int32_t x = 0, y = 0;
  // The point is replaced by the mouse position read now, in local coordinates, and this position
  // must lie inside the item for anything to happen.
  GetMouseLocation_ModDialogMouse(x, y);
  point = PPoint{x, y};
  DialogItem* it = CurrentItem(i);
  // A drag field follows the held button; double-clicked, or clicked with
  // the edit modifiers, it is edited instead, which needs no held button: a
  // click whose release came in before the press was handled still counts.
  const bool editClick = doubleClick || (modifiers & (Control_Modifier | Shift_Modifier)) != 0;
  const bool editsField = it->kind == Drag_ItemKind && !it->immediate && editClick && !configure;
  // An item without a variable is never executed and only loses its highlight.
  bool inside = it->value && (editsField || TrackControl_74(i));
  it = CurrentItem(i);
  if (!it || !d->open) return true;
  bool ended = false;
  if (editsField) point = pressed;
  // From here on, TRUE is returned whenever an item was hit, whether or not it executed.
  if (inside && PtInRect_PTypes(point, ToRect(it->rect))) {
    if (configure) {
      SetInverted_56(i, false);
      if (ConfigureItem_ModDialog) ConfigureItem_ModDialog(d, i, otherUpdate);
      ended = true;
    } else if (SafeHelpProc_ModDialogTools(d->helpProc, i)) {
      // When a help procedure takes the item, the click ends only if the item is no longer
      // highlighted.
      ended = !it->highlighted;
    } else if (!Executable(*it)) {
      ended = true;
    } else {
      bool editInstead = doubleClick || (modifiers & (Control_Modifier | Shift_Modifier)) != 0;
      bool executed = ExecuteItem_71(i, doubleClick ? DoubleMouse_KeyKind : Mouse_KeyKind, 0, modifiers,
                                     editInstead, true, point);
      it = CurrentItem(i);
      // The click ends when the item executed, is gone or lost its highlight. Otherwise the
      // highlight is cleared and the visible item redrawn below.
      ended = executed || !it || !it->highlighted;
    }
  }
  it = CurrentItem(i);
  if (!ended && it && d->open) {
    it->highlighted = false;
    if (IsVisible_ModDialog(d, i)) DoUpdateItemValue_54(i, true);
  }
  return true;
}

// Steps a list with two keys by one entry (a disabled entry is skipped
// once); FALSE when the selection cannot move.
bool StepList(DialogRecord* d, int32_t i, int32_t direction) {
  DialogItem* it = CurrentItem(i);
  // For example, with value 2, direction -1 and entry 2 disabled, n goes from 1 to 0, and entry 1
  // is checked.
  if (!it->value) return false;
  int32_t count = it->part.list.count;
  int32_t n = *static_cast<uint8_t*>(it->value) + direction;
  if (n >= 0 && n < count && !ItemEnabled_ModDialogUt(*d, i, n + 1)) n += direction;
  if (n < 0 || n >= count || !ItemEnabled_ModDialogUt(*d, i, n + 1)) return false;
  *static_cast<uint8_t*>(it->value) = uint8_t(n);
  return true;
}

// Scans from min(lastKeyItem, itemCount) down to 1, so the highest matching item wins and the
// first match decides. A front-only key outside the front, or a help procedure taking the item,
// gives FALSE. A refused audit consumes the key without an after-audit.
bool ScanForCommandChar_76(uint8_t kind, uint8_t character, uint8_t modifiers) {
  DialogRecord* d = DialogPtr_ModDialog;
  if (!d || !d->open) return false;
  for (int32_t i = std::min<int32_t>(d->lastKeyItem, d->itemCount); i >= 1; --i) {
    if (!CommandKeyMatches_ModDialog(d, i, kind, character, modifiers)) continue;
    DialogItem* it = CurrentItem(i);
    if ((it->keyFrontOnly && !d->inFront) || SafeHelpProc_ModDialogTools(d->helpProc, i)) return false;
    if (!AuditBeforeProc_ModDialogTools(d, i)) return true;
    bool result = true;
    // Key executions pass a point no item lies at, and the audit flag is FALSE because this
    // function audits the item itself.
    PPoint none{-32768, -32768};
    switch (it->kind) {
      case Button_ItemKind:
      case Switch_ItemKind:
        SetInverted_56(i, true);
        result = ExecuteItem_71(i, kind, character, modifiers, false, false, none);
        break;
      // A multi-check key is consumed without action and without an after-audit.
      case MultiCheck_ItemKind:
        return true;
      case Drag_ItemKind:
      case EditText_ItemKind:
        ActiveItem_ModDialogTools = i;
        ActiveKey_ModDialogTools = kind;
        ActiveChar_ModDialogTools = character;
        ActiveModifiers_ModDialogTools = modifiers;
        EditText_ModDialog(i);
        ActiveItem_ModDialogTools = 0;
        ActiveKey_ModDialogTools = 0;
        ActiveSelectionMode_ModDialogTools = 0;
        break;
      case List_ItemKind:
        // A list with a second key steps +1 for its first key and -1 for the second. When it
        // cannot step, nothing executes, but the key is still consumed and audited.
        if (it->part.list.key2Kind > Consumed_KeyKind) {
          int32_t direction = FirstKeyMatches(*it, kind, character, modifiers) ? 1 : -1;
          if (!StepList(d, i, direction)) break;
        }
        result = ExecuteItem_71(i, kind, character, modifiers, false, false, none);
        break;
      default:
        result = ExecuteItem_71(i, kind, character, modifiers, false, false, none);
        break;
    }
    AuditAfterProc_ModDialogTools(d, i);
    return result;
  }
  return false;
}

// Searches cyclically from the item after editItem through the indices modulo itemCount+1. For
// example, with 4 items and editItem 3, the order is 4, 0, 1, 2, 3. Index 0 has no item, so the
// current edit item is tried last. The first executable text or drag field is edited with a tab
// character, unless a help procedure takes it.
void ScanForNextEditItem_77() {
  DialogRecord* d = DialogPtr_ModDialog;
  int32_t n = d->itemCount;
  for (int32_t k = 1; k <= n + 1; ++k) {
    int32_t i = (d->editItem + k) % (n + 1);
    DialogItem* it = CurrentItem(i);
    if (!it || (it->kind != Drag_ItemKind && it->kind != EditText_ItemKind) || !Executable(*it)) continue;
    if (!SafeHelpProc_ModDialogTools(d->helpProc, i)) {
      ExecuteItem_71(i, Character_KeyKind, 9, 0, true, true, PPoint{-32768, -32768});
    }
    return;
  }
}

}  // namespace moddialog

// Runs item i's execute procedure as if d were the current dialog, with mode 3 and no key, then
// restores the previous active state. The previous dialog becomes current again only while it is
// open or is the root, and otherwise the root does. Neither executability nor macro permission is
// checked.
void Execute_ModDialog(DialogRecord* d, int32_t i) {
  if (!d || !d->open || !ItemOf(d, i)) return;
  DialogRecord* dialog = DialogPtr_ModDialog;
  int32_t item = ActiveItem_ModDialogTools;
  uint8_t key = ActiveKey_ModDialogTools, character = ActiveChar_ModDialogTools;
  uint8_t modifiers = ActiveModifiers_ModDialogTools, mode = ActiveSelectionMode_ModDialogTools;
  DialogPtr_ModDialog = d;
  ActiveItem_ModDialogTools = i;
  ActiveKey_ModDialogTools = 0;
  ActiveChar_ModDialogTools = 0;
  ActiveModifiers_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = 3;
  SafeExecution_ModDialogTools(i, d->items[i]->executeProc);
  DialogPtr_ModDialog = dialog && (dialog->open || dialog == &RootDialog_ModDialogTools) ? dialog
                                                                                          : &RootDialog_ModDialogTools;
  ActiveItem_ModDialogTools = item;
  ActiveKey_ModDialogTools = key;
  ActiveChar_ModDialogTools = character;
  ActiveModifiers_ModDialogTools = modifiers;
  ActiveSelectionMode_ModDialogTools = mode;
}
// Dialogs other than the current one always report 0.
int32_t GetActiveItem_ModDialog(DialogRecord* d) { return d == DialogPtr_ModDialog ? ActiveItem_ModDialogTools : 0; }

void GetActiveKey_ModDialog(uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  kind = ActiveKey_ModDialogTools;
  character = ActiveChar_ModDialogTools;
  modifiers = ActiveModifiers_ModDialogTools;
}

uint8_t GetSelectionMode_ModDialog() { return ActiveSelectionMode_ModDialogTools; }

// TRUE only in mode 1, which PopupMenu_ModDialogPopup sets, while the active item of the open
// current dialog is a list.
bool SelectingFromList_ModDialog() {
  DialogRecord* d = DialogPtr_ModDialog;
  if (ActiveSelectionMode_ModDialogTools != 1 || !d || !d->open) return false;
  DialogItem* it = ItemOf(d, ActiveItem_ModDialogTools);
  return it && it->kind == List_ItemKind;
}

uint8_t KeyDown_ModDialog() { return KeyDown_ANSITerm(); }

// A key kind not above Consumed_KeyKind means the item has no key. A list's second key is compared
// against key2Kind and key2Char, and any match counts only for an item that can execute.
bool CommandKeyMatches_ModDialog(DialogRecord* d, int32_t i, uint8_t kind, uint8_t character, uint8_t modifiers) {
  if (!d || !d->open) return false;
  DialogItem* it = ItemOf(d, i);
  if (!it || it->keyKind <= Consumed_KeyKind) return false;
  bool match = FirstKeyMatches(*it, kind, character, modifiers) ||
               (it->kind == List_ItemKind && kind == it->part.list.key2Kind &&
                CommandCharMatches_52(*it, kind, character, modifiers, it->part.list.key2Char));
  return match && Executable(*it);
}
