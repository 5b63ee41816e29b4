/*
 * Runs a list item's pop-up menu and the menu timer. InitModule_ModDialogPopup hooks MenuEvent
 * into the window system's menu events and RunMenuTimer into its tracking wait. Opening any menu
 * installs the timer, closing it removes the timer, and each target-item event previews an entry.
 * ShowMenu builds the window system's menu from the item's ListMenu and publishes the item in
 * MenuHookItem_ModDialogTools and the menu in popupMenu for the previews. It then clears both and
 * applies the choice or takes back the previews. The three exported globals hold the timer state,
 * which RemoveTimer and InitModule_ModDialogPopup clear.
 */
#include "dialogs/ModDialogPopup.h"

#include <string>

#include "core/OSLayer.h"
#include "core/Strings.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "platform/PDraw.h"
#include "platform/PMenu.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

MenuTimer* gEventLoopTimer_3 = nullptr;
IdleProc_PEvents gTimerUPP_4 = nullptr;
bool InTimerProc_5 = false;

namespace {

// Makes InitModule_ModDialogPopup run its work once.
bool initialized = false;

constexpr double kFirstDelay = 0.1;
constexpr double kInterval = 0.05;
// Fake and real clocks reach a deadline only up to rounding.
constexpr double kClockSlack = 1e-9;

// The only timer storage. gEventLoopTimer_3 points here while a timer is installed, and
// InstallTimer restarts its count.
MenuTimer timerRecord;
PMenu* popupMenu = nullptr;  // the window system's menu of the open pop-up

// The macro module's question for the pop-up, asked with the dialog name "@".
bool MayExecute(int32_t number) { return DoExecute_MacrosTools("@", number); }

void FlushDialogs() {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d; d = d->next) {
    if (d->open) ConditionalUpdate_ModDialogTools(d);
  }
}

void IdleFilter(DialogRecord* d) {
  uint8_t kind = Idle_KeyKind, character = 0, modifiers = 0;
  GlobalEventFilter_ModDialog(d->terminal, d, kind, character, modifiers, false);
}

// ---- the menu timer -------------------------------------------------------------------------

double FireTime(const MenuTimer& t, int32_t n) { return t.start + kFirstDelay + n * kInterval; }

// Returns at once when already inside the timer, while a menu procedure runs, or with no current
// dialog. Otherwise it runs the global filter with the dialog's window as port. InTimerProc_5
// stays raised meanwhile so that a firing from inside the filter returns. The caller's port is
// restored afterwards, and nothing runs when the port cannot be set.
void MyEventTimerProc_8() {
  if (InTimerProc_5 || ExecutingMenuProc_ModMenus()) return;
  DialogRecord* d = DialogPtr_ModDialog;
  if (!d) return;
  PPort* savedPort = GetPort_PDraw();
  GraphicsWindow* w = d->window;
  GraphPortSave save;
  if (w && SetPort_Graphics(w, save)) {
    InTimerProc_5 = true;
    IdleFilter(d);
    // A filter that closed the dialog took its window along.
    if (d->window == w) EndPort_Graphics(w, save);
    InTimerProc_5 = false;
  }
  SetPort_PDraw(savedPort);
}

// The window system's tracking wait calls this on every pass.
void RunMenuTimer() {
  MenuTimer* t = gEventLoopTimer_3;
  if (!t || !gTimerUPP_4) return;
  double now = ElapsedSeconds();
  // Firings are counted from start. For example, with start 10.0 and a pass at 10.27, the first
  // firing is due at 10.1. The count then climbs past 10.15, 10.2 and 10.25 to 4, so the procedure
  // runs once and the next firing falls at 10.3.
  if (now + kClockSlack < FireTime(*t, t->firings)) return;
  // One firing per pass; firings missed by a late pass are dropped.
  ++t->firings;
  while (FireTime(*t, t->firings) <= now + kClockSlack) ++t->firings;
  gTimerUPP_4();
}

// Already installed means no change, so the schedule set when the first menu opened is kept.
void InstallTimer() {
  if (gTimerUPP_4) return;
  timerRecord.start = ElapsedSeconds();
  timerRecord.firings = 0;
  gEventLoopTimer_3 = &timerRecord;
  gTimerUPP_4 = MyEventTimerProc_8;
}

// Also clears InTimerProc_5, so a later timer never finds the nesting guard left raised.
void RemoveTimer() {
  if (!gTimerUPP_4) return;
  gEventLoopTimer_3 = nullptr;
  gTimerUPP_4 = nullptr;
  InTimerProc_5 = false;
}

// ---- previews -----------------------------------------------------------------------------

DialogItem* ListItem(DialogRecord* d, int32_t i) {
  // Returns the item only while the dialog is open and the item is a list or framed list with a
  // menu. It is checked again after every menu wait, because periodic work may have closed the
  // dialog meanwhile.
  if (!d || !d->open || !d->items || i < 1 || i > d->itemCount) return nullptr;
  DialogItem* it = d->items[i];
  if (!it || (it->kind != List_ItemKind && it->kind != FramedList_ItemKind) || !it->part.list.menu) return nullptr;
  return it;
}

// index is the 1-based menu entry under the pointer. It is previewed only when it lies within the
// list's count, is enabled, has text not starting with '-', and the item has a variable. The
// variable then becomes index-1, and the text becomes the entry followed by the unit. MayExecute
// receives the entry index here, not the item number. The loop procedure runs for every event,
// previewed or not.
void CallPopupLoopProc_3(DialogRecord* d, int32_t item, int16_t index) {
  DialogItem& it = *d->items[item];
  GraphicsWindow* w = d->window;
  GraphPortSave save;
  bool portSet = w && SetPort_Graphics(w, save);
  std::string text = index >= 1 ? ItemText_PMenu(popupMenu, index) : std::string();
  if (index >= 1 && index <= it.part.list.count && IsItemEnabled_PMenu(popupMenu, index) && !text.empty() &&
      text[0] != '-' && it.value) {
    *static_cast<uint8_t*>(it.value) = uint8_t(index - 1);
    Assign_Strings(it.text, StrIn::C(text.c_str()));
    Concat_Strings(it.text, it.unit);
    if (MayExecute(index)) SafeExecution_ModDialogTools(item, it.executeProc);
  }
  if (it.loopProc) it.loopProc(item);
  if (portSet && d->window == w) EndPort_Graphics(w, save);
}

// Previews only events from the open pop-up for a valid list item. The periodic filter and the
// redraw of other dialogs run for every target event that has a current dialog and a hooked item.
// The caller's port is then restored.
void PopupMenuEventHandler_4(PMenu* menu, int16_t index) {
  if (ExecutingMenuProc_ModMenus()) return;
  DialogRecord* d = DialogPtr_ModDialog;
  int32_t item = MenuHookItem_ModDialogTools;
  if (!d || item <= 0) return;
  PPort* savedPort = GetPort_PDraw();
  if (ListItem(d, item) && popupMenu && menu == popupMenu) CallPopupLoopProc_3(d, item, index);
  IdleFilter(d);
  FlushDialogs();
  SetPort_PDraw(savedPort);
}

void MenuEvent(int32_t kind, PMenu* menu, int16_t item) {
  switch (kind) {
    case MenuOpening_PMenu: InstallTimer(); break;
    case MenuClosed_PMenu: RemoveTimer(); break;
    case MenuTargetItem_PMenu: PopupMenuEventHandler_4(menu, item); break;
    default: break;
  }
}

// ---- the pop-up ----------------------------------------------------------------------------

bool HasCheckPart(const ListPart& l) { return l.firstChecked > 0; }
uint16_t CheckSet(const ListPart& l) { return l.checkSet ? *l.checkSet : 0; }

// index is the zero-based selection, marked as entry index+1. In a list with a check part, it is
// marked only when index is at least spare and the entry comes before the check entries. Check
// entry firstChecked+k is then marked by bit k, for at most 16 entries not beyond count. For
// example, with firstChecked 6 and set 0b101, entries 6 and 8 are marked.
void MarkMenuItems_9(const ListPart& l, PMenu* m, int32_t index, bool on) {
  int32_t selected = index + 1;
  if (!HasCheckPart(l) || (index >= l.spare && selected < l.firstChecked)) CheckItem_PMenu(m, int16_t(selected), on);
  if (!HasCheckPart(l)) return;
  uint16_t set = CheckSet(l);
  for (int32_t k = 0; k <= 15 && l.firstChecked + k <= l.count; ++k) {
    CheckItem_PMenu(m, int16_t(l.firstChecked + k), on && ((set >> k) & 1) != 0);
  }
}

// The window system's menu showing the list's entries.
PMenu* BuildMenu(const ListMenu& list) {
  // k counts separators too, so the enable calls use each entry's position in the menu.
  PMenu* m = NewMenu_PMenu(list.number, list.title.c_str());
  int16_t k = 0;
  for (const ListMenuEntry& e : list.entries) {
    ++k;
    if (e.separator) {
      AppendSeparator_PMenu(m);
    } else {
      AppendItem_PMenu(m, e.text.c_str());
      EnableItem_PMenu(m, k, e.enabled);
    }
  }
  return m;
}

void EraseItem(DialogRecord* d, const DialogItem& it) {
  GraphPortSave save;
  if (!d->window || !SetPort_Graphics(d->window, save)) return;
  EraseRect_PDraw(MakeRect_PTypes(it.rect.left, it.rect.top, it.rect.right, it.rect.bottom));
  EndPort_Graphics(d->window, save);
}

// Shows the menu and applies the choice.
void ShowMenu(DialogRecord* d, int32_t item) {
  DialogItem& it = *d->items[item];
  ListPart& l = it.part.list;
  auto* variable = static_cast<uint8_t*>(it.value);
  EraseItem(d, it);
  PMenu* m = BuildMenu(*l.menu);
  // l.count is reset from the built menu and capped at l.capacity when the list has a table.
  int32_t count = CountItems_PMenu(m);
  if (l.table && count > l.capacity) count = l.capacity;
  l.count = int16_t(count);
  MenuHookItem_ModDialogTools = item;

  uint8_t oldIndex = variable ? *variable : 0;
  uint16_t oldSet = CheckSet(l);
  MarkMenuItems_9(l, m, oldIndex, true);
  int32_t h = 0, v = 0;
  // The menu is placed at the item's left edge, 12 pixels above its text baseline, converted to
  // global coordinates.
  LocalToGlobal_ModDialogTools(d, it.rect.left, it.rect.top + it.textBaseline - 12, h, v);
  popupMenu = m;
  int32_t choice = PopUpMenuSelect_PMenu(m, v, h, int16_t(oldIndex + 1));
  // Only the remainder by 256 is used as the entry number, so 259 gives 3.
  int32_t entry = choice % 256;

  // RemoveTimer does nothing when the closing menu event has already removed the timer.
  RemoveTimer();
  popupMenu = nullptr;
  DisposeMenu_PMenu(m);
  MenuHookItem_ModDialogTools = 0;
  // Periodic work ran meanwhile; it must not have closed the dialog.
  if (!ListItem(d, item)) return;

  bool changed = false;
  if (entry < 1 || entry > l.count) {
    // Nothing chosen: whatever the previews did is taken back.
    ActiveSelectionMode_ModDialogTools = 2;
    if (variable) *variable = oldIndex;
    if (HasCheckPart(l) && l.checkSet) *l.checkSet = oldSet;
  } else {
    ActiveSelectionMode_ModDialogTools = 3;
    if (variable) *variable = uint8_t(entry - 1);
    changed = uint8_t(entry - 1) != oldIndex;
    // A chosen check entry flips its bit instead of moving the selection, and the index goes back
    // to oldIndex. For example, with firstChecked 6, entry 8 gives k 2 and flips 0x0004. changed
    // then follows the set alone.
    if (HasCheckPart(l)) {
      int32_t k = entry - l.firstChecked;
      if (k >= 0 && k <= 15 && l.checkSet) {
        *l.checkSet = uint16_t(*l.checkSet ^ (1u << k));
        if (variable) *variable = oldIndex;
        changed = *l.checkSet != oldSet;
      }
    }
  }
  GetPopupText_ModDialogIcons(item);
  bool cancelled = ActiveSelectionMode_ModDialogTools == 2;
  // The item executes when its value changed, when it is immediate, or when the menu was cancelled
  // so that the client can take back the previews. Here MayExecute receives the item number.
  if (MayExecute(item) && (changed || it.immediate || cancelled)) SafeExecution_ModDialogTools(item, it.executeProc);
}

}  // namespace

// Initialises the modules it calls before installing its own hooks.
void InitModule_ModDialogPopup() {
  if (initialized) return;
  initialized = true;
  InitModule_ModDialogTools();
  InitModule_ModMenus();
  InitModule_MacrosTools();
  gEventLoopTimer_3 = nullptr;
  gTimerUPP_4 = nullptr;
  InTimerProc_5 = false;
  popupMenu = nullptr;
  MenuEvent_PMenu = MenuEvent;
  TrackingIdle_PEvents = RunMenuTimer;
}

// Mode 1 marks a pop-up in progress, which SelectingFromList_ModDialog reports. Only a click in a
// front dialog shows the menu. Any other way of reaching here sets mode 3 and executes the item
// once.
void PopupMenu_ModDialogPopup(int32_t item) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = ListItem(d, item);
  if (!it) return;

  ActiveSelectionMode_ModDialogTools = 1;
  d->inFront = IsInFront_ModWindow(d->window);
  uint8_t key = ActiveKey_ModDialogTools;
  if (!d->inFront || (key != Mouse_KeyKind && key != DoubleMouse_KeyKind)) {
    ActiveSelectionMode_ModDialogTools = 3;
    if (MayExecute(item)) SafeExecution_ModDialogTools(item, it->executeProc);
  } else {
    ShowMenu(d, item);
    if (!ListItem(d, item)) return;
  }

  // After either path, the selection is recorded and the item erased and redrawn through its
  // update and draw procedures. When ShowMenu left the dialog closed, the function has already
  // returned.
  if (RecordProc_ModDialogTools) RecordProc_ModDialogTools(d, item);
  GraphicsWindow* w = d->window;
  GraphPortSave save;
  bool portSet = w && SetPort_Graphics(w, save);
  if (portSet) EraseRect_PDraw(MakeRect_PTypes(it->rect.left, it->rect.top, it->rect.right, it->rect.bottom));
  if (it->updateProc) it->updateProc();
  if (it->drawProc) it->drawProc(item);
  if (portSet && d->window == w) EndPort_Graphics(w, save);
}
