/*
 * Shared machinery behind colour windows, driven entirely by a ColorWindow record.
 * Build_ColorWindow initializes the dialog once with the record's fill procedure, gives every item
 * that has a setting the pick procedure, wires Done to Return and Undo to Escape, and stores the
 * layout. Pick_ColorWindow changes only the button's colour; Store_ColorWindow is the one place
 * that copies buttons into settings and broadcasts. Activate_ColorWindow reloads the buttons from
 * the settings.
 */
#include "control/ColorWindow.h"

#include "control/DialogUt.h"
#include "core/Strings.h"
#include "dialogs/ModColorPicker.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "window/ANSIBase.h"

namespace {

// Both checks are needed: an open record without its item vector cannot be wired.
bool Built(const ColorWindow& w) { return w.dialog->open && w.dialog->items != nullptr; }

}  // namespace

bool Build_ColorWindow(const ColorWindow& w) {
  DialogRecord& d = *w.dialog;
  if (Built(w)) return true;
  // Built is checked again after a successful Initialize_ModDialog, so a call that reports success
  // without leaving the window open still counts as a failure.
  if (!Initialize_ModDialog(&d, 2, w.fill, nullptr, false, true, false, false, false, StrIn::C(w.name)) || !Built(w))
    return false;
  for (int32_t i = 1; i <= w.items; ++i)
    if (w.setting(i) != nullptr) FillProcField_ModDialogUt(d, i, nullptr, w.pickProc, nullptr);
  FillProcField_ModDialogUt(d, w.done, nullptr, w.doneProc, nullptr);
  FillProcField_ModDialogUt(d, w.undo, nullptr, w.undoProc, nullptr);
  if (w.wire != nullptr) w.wire();
  // 13 and 27 are the ASCII codes of Return and Escape.
  SetCommandKey_ModDialogUt(d, w.done, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(d, w.undo, Character_KeyKind, 27, 0, true, true);
  d.activateProc = w.activateProc;
  d.closeQueryProc = w.closeQuery;
  StoreAndAlert_ModDialog(&d, StrIn::C(w.name));
  return true;
}

void Select_ColorWindow(const ColorWindow& w) {
  const bool ready = Build_ColorWindow(w);
  ShowInFront_DialogUt(*w.dialog, ready, w.failure);
}

void Pick_ColorWindow(const ColorWindow& w) {
  DialogRecord& d = *w.dialog;
  const int32_t item = GetActiveItem_ModDialog(&d);
  // Clicks on Done, Undo, other buttons or items without a setting are ignored.
  if (item < 1 || item > w.items || w.setting(item) == nullptr) return;
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&d, top, left, height, width);
  DialogItem& it = *d.items[item];
  // The picker opens at the window's top-left corner and edits the button's backColour in place;
  // the settings stay unchanged until Store_ColorWindow.
  GetColor_ModColorPicker(it.backColour, left, top);
  SetInvertFlag_DialogUt(it);
  UpdateItem_ModDialog(&d, item);
  if (w.picked != nullptr) w.picked(item);
}

void Store_ColorWindow(const ColorWindow& w, int32_t broadcast) {
  for (int32_t i = 1; i <= w.items; ++i)
    if (RGBColour* c = w.setting(i)) *c = w.dialog->items[i]->backColour;
  DoBroadcast_ModDialog(broadcast);
}

void Activate_ColorWindow(const ColorWindow& w) {
  // Reloads only while the record is not marked active, so colours picked but not yet stored are
  // replaced by the settings at that point.
  if (!w.dialog->active) SetColors_DialogUt(*w.dialog, w.load);
}

void Shutdown_ColorWindow(const ColorWindow& w) {
  if (w.dialog->open) Shutdown_ModDialog(w.dialog);
}

void InitModule_ColorWindow(const ColorWindow& w) {
  // One flag is shared by every ColorWindow record: the dialog modules are initialized once for
  // all windows, while each window's record is cleared on every call while it is closed.
  static bool done = false;
  if (!done) {
    done = true;
    InitModule_ModDialogUt();
    InitModule_ModDialog();
    InitModule_ModColorPicker();
    InitModule_DialogUt();
  }
  if (!w.dialog->open) ClearRecord_ModDialogUt(*w.dialog);
}
