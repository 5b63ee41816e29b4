/*
 * Sends the Edit menu's Copy and Paste to the line editor while a field is being edited, and
 * otherwise to the procedures the active window registered. It also draws the front dialog as a
 * picture. SetCopyPasteProcs stores those procedures, points Edit items 4 and 5 at the two
 * handlers and enables only the requested ones. Picture output needs a fixed order: SetOutput
 * blocks async updates and redirects drawing, the caller draws, then ResetOutput returns drawing
 * to the screen and restores updates.
 */
#include "control/CopyToClipboard.h"

#include "control/DialogUt.h"
#include "core/IOBase.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "platform/PEvents.h"
#include "text/EditUndo.h"
#include "text/LineEditor.h"
#include "text/TermWindow.h"
#include "window/Graphics.h"

DialogProc TheCopyProc_CopyToClipboard = NoProc_ModDialogUt;
DialogProc ThePasteProc_CopyToClipboard = NoProc_ModDialogUt;
char Path_CopyToClipboard[256] = "";

namespace {

// Edit menu item positions and the output-device codes passed to SetOutputDevice_Graphics.
constexpr int32_t kCopyItem = 4;
constexpr int32_t kPasteItem = 5;
constexpr int32_t kScreen = 0, kPictureFile = 2, kClipboard = 3;

bool Held(uint16_t key) { return (Modifiers_PEvents() & key) != 0; }

}  // namespace

void HandleCopy_CopyToClipboard() {
  if (Editting_LineEditor)
    DoCopy_LineEditor();
  else
    TheCopyProc_CopyToClipboard();
}

void HandlePaste_CopyToClipboard() {
  if (Editting_LineEditor)
    DoPaste_LineEditor();
  else
    ThePasteProc_CopyToClipboard();
}

void SetCopyPasteProcs_CopyToClipboard(bool copyOn, DialogProc copyProc, bool pasteOn, DialogProc pasteProc) {
  // With neither enabled, the stored procedures are left unchanged and the whole Edit menu is
  // disabled.
  if (!copyOn && !pasteOn) {
    EnableEditMenus_TermWindow(false);
    return;
  }
  // A null procedure becomes NoProc, so the handlers can call without checking.
  TheCopyProc_CopyToClipboard = copyProc ? copyProc : NoProc_ModDialogUt;
  ThePasteProc_CopyToClipboard = pasteProc ? pasteProc : NoProc_ModDialogUt;
  const int32_t edit = EditMenu_ModMenus;
  // With no Edit menu the procedures are still stored, but no item is touched.
  if (edit == 0) return;
  // Handlers are installed only when item 5 exists.
  if (CountItems_ModMenus(edit) >= kPasteItem) {
    SetItemProc_ModMenus(edit, kCopyItem, HandleCopy_CopyToClipboard);
    SetItemProc_ModMenus(edit, kPasteItem, HandlePaste_CopyToClipboard);
  }
  // Every item is disabled first, so only Copy and Paste can end up enabled.
  for (int32_t i = 1; i <= CountItems_ModMenus(edit); ++i) EnableItem_ModMenus(edit, i, false);
  if (copyOn) EnableItem_ModMenus(edit, kCopyItem, true);
  if (pasteOn) EnableItem_ModMenus(edit, kPasteItem, true);
  AdjustMenus_ModMenus(true);
}

void DisableEditMenu_CopyToClipboard() {
  // Copy stays enabled and draws the front dialog; only Paste is disabled.
  SetCopyPasteProcs_CopyToClipboard(true, CopyDialog_CopyToClipboard, false, NoProc_ModDialogUt);
}

// The undo history is cleared even when Option is not held.
bool OptionCopyDialog_CopyToClipboard() {
  ClearUndo_EditUndo();
  if (!Held(OptionKey_PEvents)) return false;
  CopyDialog_CopyToClipboard();
  return true;
}

void DefaultName_CopyToClipboard(StrOut name) {
  const FileTrees& t = CurrTree_TreeTools;
  const bool open = t.FileName[0] != 0;
  // The data file's folder is taken only while nothing is remembered yet; once set, the remembered
  // folder wins.
  if (Path_CopyToClipboard[0] == 0 && open && !IsHidden_FileIO(t.FilePath, false))
    ExtractPath_IOBase(t.FilePath, Path_CopyToClipboard);
  Assign_Strings(name, Path_CopyToClipboard);
  // With no data file and nothing remembered, the name is just "NoName".
  Concat_Strings(name, open ? StrIn::C(t.FileName) : StrIn::C("NoName"));
  StripExtension_IOBase(name);
}

bool SetOutput_CopyToClipboard(GraphicsWindow* window, bool& savedAsync, StrOut name) {
  BlockAsyncUpdates_DialogUt(savedAsync);
  if (Held(ShiftKey_PEvents)) {
    // Pictures are PNG files on this platform.
    Concat_Strings(name, ".png");
    // A cancelled selector restores updates here, because callers skip ResetOutput when FALSE is
    // returned.
    if (!SelectFile_FileIO(name, "PNG file", ".png", 2, false)) {
      RestoreAsyncUpdates_DialogUt(savedAsync);
      return false;
    }
    DialogRecord* front = nullptr;
    if (FrontDialog_ModDialog(front) && front != nullptr) Update_ModDialog(front);
    // Remembers the chosen folder for the next default name.
    ExtractPath_IOBase(name, Path_CopyToClipboard);
    SetOutputDevice_Graphics(window, kPictureFile, name);
    // Updates stay blocked until ResetOutput_CopyToClipboard.
    return true;
  }
  SetOutputDevice_Graphics(window, kClipboard, "");
  return true;
}

void ResetOutput_CopyToClipboard(GraphicsWindow* window, bool savedAsync) {
  SetOutputDevice_Graphics(window, kScreen, "");
  RestoreAsyncUpdates_DialogUt(savedAsync);
}

void CopyDialog_CopyToClipboard() {
  ClearUndo_EditUndo();
  DialogRecord* front = nullptr;
  // Without a front dialog and window nothing is drawn, although undo was already cleared.
  if (!FrontDialog_ModDialog(front) || front == nullptr || front->window == nullptr) return;
  char name[256] = "";
  DefaultName_CopyToClipboard(name);
  char folder[256] = "";
  // Only the folder of the default name is kept; the file part becomes "Dialog_" plus the dialog's
  // idName.
  ExtractPath_IOBase(name, folder);
  Assign_Strings(name, folder);
  Concat_Strings(name, "Dialog_");
  Concat_Strings(name, front->idName);
  bool saved = false;
  if (!SetOutput_CopyToClipboard(front->window, saved, name)) return;
  // Redraws the dialog into the redirected output, then adds a rectangle at the scaling corners.
  Update_ModDialog(front);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GetScaling_Graphics(front->window, x1, y1, x2, y2);
  Rectangle_Graphics(front->window, x1, y1, x2, y2);
  ResetOutput_CopyToClipboard(front->window, saved);
  // Redraws on screen once output is back there.
  Update_ModDialog(front);
}

void InitModule_CopyToClipboard() {
  Path_CopyToClipboard[0] = 0;
  TheCopyProc_CopyToClipboard = NoProc_ModDialogUt;
  ThePasteProc_CopyToClipboard = NoProc_ModDialogUt;
}
