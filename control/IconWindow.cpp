/*
 * Hides every showing dialog and the notebook behind one small window, then puts them back.
 * HideAll_IconWindow records whether the notebook or some dialog was in front, shows the small
 * window, closes the notebook and hides the other showing dialogs, keeping a list of them.
 * RestoreAll_IconWindow reopens the notebook, shows each listed dialog that is still open, hides
 * the small window and brings the recorded window to the front. WindowsHidden_IconWindow pairs the
 * two calls: a restore acts only after a hide, and a second hide does nothing. The small window's
 * event filter and close query both call the restore.
 */
#include "control/IconWindow.h"

#include <algorithm>
#include <vector>

#include "control/CopyToClipboard.h"
#include "core/MacEnv.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"

DialogRecord Dialog_IconWindow;
bool WindowsHidden_IconWindow = false;

namespace {

void Nothing() {}
bool Never() { return false; }

DialogItem* items[1];
bool notebookWasVisible = false;
bool notebookWasFront = false;
DialogRecord* frontDialog = nullptr;
// The dialogs this module hid.
std::vector<DialogRecord*> hidden;

// The framework's list holds every open dialog.
bool StillOpen(DialogRecord* d) {
  bool found = false;
  // Walking the whole list means d->open is read only once d is found there, so a dialog that has
  // left the list is never read.
  for (DialogRecord* p = RootDialog_ModDialogTools.next; p != nullptr; p = p->next) found |= p == d;
  return found && d->open;
}

void Fill() {
  ProgramSettings& s = Settings_Setup;
  ClearRecord_ModDialogUt(Dialog_IconWindow);
  InitializeRecord_ModDialogUt(Dialog_IconWindow, items, 0, false, false, StrIn::C(ProgramName_StimBase),
                               "IconWindow", s.DialogFont, s.DialogFontSize, 0, s.IconLeft, s.IconTop + s.IconHeight,
                               s.IconWidth, s.IconHeight, 1);
}

void Activate() { SetCopyPasteProcs_CopyToClipboard(false, nullptr, false, nullptr); }

// Clicks, moves, resizes, closing and system events on the small window
// bring everything back, unless batch control holds the user's actions.
void RestoreFilter(uint8_t& kind, uint8_t&, uint8_t&) {
  switch (kind) {
    case 48:
    case 55:
    case 56:
    case 57:
    case 58:
    case 60:
    case 62:
      if (State_StimBase.UserActionsDisabled || Services_IconWindow.isLocked() || gInBackground_MacEnv) return;
      // The event kind is set to 1 before the restore, the same value ExecFunctionKey_WindowSwitch
      // leaves for an event it has taken.
      kind = 1;
      RestoreAll_IconWindow();
      break;
    default:
      break;
  }
}

bool CloseQuery(int32_t) {
  RestoreAll_IconWindow();
  return true;
}

}  // namespace

IconWindowServices Services_IconWindow = {Nothing, Never};

bool Initialize_IconWindow() {
  // A record that is built but not open counts as a failure, so the procedures are only set on an
  // open window.
  if (!Initialize_ModDialog(&Dialog_IconWindow, 2, Fill, nullptr, false, true, false, false, false, "IconWindow") ||
      !Dialog_IconWindow.open)
    return false;
  SetProcs_ModDialog(&Dialog_IconWindow, nullptr, nullptr, Activate, nullptr, RestoreFilter, nullptr, nullptr,
                     nullptr, CloseQuery, nullptr, nullptr);
  StoreAndAlert_ModDialog(&Dialog_IconWindow, "IconWindow");
  return true;
}

void HideAll_IconWindow() {
  // A second hiding would forget which windows the first one hid, and the
  // restore would then bring none of them back.
  if (WindowsHidden_IconWindow) return;
  DialogRecord* front = nullptr;
  // The front window is read before anything is shown or hidden, because afterwards the small
  // window would be in front. A front dialog is remembered only when the notebook was not in
  // front.
  notebookWasFront = Window_TermWindow != nullptr && Visible_TermWindow && IsInFront_TermWindow();
  frontDialog = nullptr;
  if (!notebookWasFront && FrontDialog_ModDialog(front) && front != nullptr && front->open) frontDialog = front;
  WindowsHidden_IconWindow = true;
  notebookWasVisible = Window_TermWindow != nullptr && Visible_TermWindow;
  if (Dialog_IconWindow.open) {
    Show_ModDialog(&Dialog_IconWindow);
    BringToFront_ModDialog(&Dialog_IconWindow);
  }
  if (notebookWasVisible) Close_TermWindow();
  hidden.clear();
  // The list is collected in full before any dialog is hidden, so no hiding happens during the
  // walk. The small window and any dialog already closed or hidden are left out, so a restore
  // shows only what this call hid.
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    if (d == &Dialog_IconWindow || !d->open || !d->showing) continue;
    hidden.push_back(d);
  }
  for (DialogRecord* d : hidden) Hide_ModDialog(d);
  Services_IconWindow.updateMenus();
}

void RestoreAll_IconWindow() {
  if (!WindowsHidden_IconWindow) return;
  WindowsHidden_IconWindow = false;
  if (notebookWasVisible) {
    DoOpen_TermWindow();
    notebookWasVisible = false;
  }
  // A listed dialog that was shut down while hidden is skipped.
  for (DialogRecord* d : hidden)
    if (StillOpen(d)) Show_ModDialog(d);
  hidden.clear();
  if (Dialog_IconWindow.open) Hide_ModDialog(&Dialog_IconWindow);
  Services_IconWindow.updateMenus();
  // Only one window goes back to the front, either the notebook or the remembered dialog, as
  // HideAll_IconWindow recorded.
  if (notebookWasFront) {
    ToFront_TermWindow();
  } else if (frontDialog != nullptr && StillOpen(frontDialog)) {
    BringToFront_ModDialog(frontDialog);
  }
  frontDialog = nullptr;
}

void Shutdown_IconWindow() {
  // Windows that are still hidden are not shown again; only the list and the flag are cleared.
  if (Dialog_IconWindow.open) Shutdown_ModDialog(&Dialog_IconWindow);
  hidden.clear();
  WindowsHidden_IconWindow = false;
}

void InitModule_IconWindow() {
  if (!Dialog_IconWindow.open) ClearRecord_ModDialogUt(Dialog_IconWindow);
  frontDialog = nullptr;
  notebookWasVisible = notebookWasFront = false;
  WindowsHidden_IconWindow = false;
  hidden.clear();
}
