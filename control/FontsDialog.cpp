/*
 * Runs the font selection dialog, whose four font buttons each stand for one of Settings_Setup's
 * font and size pairs. The buttons carry the fonts themselves, loaded from the settings when the
 * dialog is filled or activated. A click on one opens the font picker on that button's font. Try
 * It and Done copy the fonts back to the settings and call DoBroadcast_ModDialog(3), and Undo puts
 * back the copy taken at the last load. InitDialog_FontsDialog builds the record once and attaches
 * the procedures and keys; Select_FontsDialog shows it.
 */
#include "control/FontsDialog.h"

#include "control/DialogUt.h"
#include "dialogs/Alert.h"
#include "dialogs/FontPicker.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"
#include "window/ANSIBase.h"

// The dialog's record; D() and every procedure here work on it.
DialogRecord Dialog_FontsDialog;

namespace {

constexpr int32_t kItems = 7;
// The buttons are items 1-3; items 4 .. 7 each stand for one font setting.
constexpr int32_t kDone = 1, kUndo = 2, kTryIt = 3, kFirst = 4;

DialogItem* Items[kItems + 1];
// Undo copies indexed by item number; only 4 .. 7 are used.
int16_t undoFont[kItems + 1], undoSize[kItems + 1];

DialogRecord& D() { return Dialog_FontsDialog; }
bool Built() { return D().open && D().items != nullptr; }

// Item 4 is the dialog font, 5 the tree font, 6 the online font, and any other item the protocol
// list font.
void Setting(int32_t item, int16_t*& font, int16_t*& size) {
  ProgramSettings& s = Settings_Setup;
  switch (item) {
    case 4: font = &s.DialogFont, size = &s.DialogFontSize; break;
    case 5: font = &s.TreeFont, size = &s.TreeFontSize; break;
    case 6: font = &s.OnlineFont, size = &s.OnlineFontSize; break;
    default: font = &s.ProtListFont, size = &s.ProtListFontSize; break;
  }
}

// Loads each font item from the settings and takes the undo copy at the same moment, so Undo
// returns to the values of the last fill or activation.
void GetFonts() {
  for (int32_t i = kFirst; i <= kItems; ++i) {
    int16_t *font, *size;
    Setting(i, font, size);
    undoFont[i] = *font;
    undoSize[i] = *size;
    D().items[i]->font = *font;
    D().items[i]->size = *size;
  }
}

void SetFonts() {
  for (int32_t i = kFirst; i <= kItems; ++i) {
    int16_t *font, *size;
    Setting(i, font, size);
    *font = D().items[i]->font;
    *size = D().items[i]->size;
  }
  DoBroadcast_ModDialog(3);
}

// Restores the settings from the undo copy, not from the items' fields, then broadcasts and
// redraws.
void ResetFonts() {
  for (int32_t i = kFirst; i <= kItems; ++i) {
    int16_t *font, *size;
    Setting(i, font, size);
    *font = undoFont[i];
    *size = undoSize[i];
  }
  DoBroadcast_ModDialog(3);
  Update_ModDialog(&D());
}

void CallFontPicker() {
  const int32_t item = GetActiveItem_ModDialog(&D());
  // Only the four font items open the picker.
  if (item < kFirst || item > kItems) return;
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D(), top, left, height, width);
  DialogItem& it = *D().items[item];
  // The picker is placed at the window's left and top, or at 80 where those are not positive, and
  // is given the item's own font and size fields.
  GetFont_FontPicker(it.font, it.size, false, left > 0 ? left : 80, top > 0 ? top : 80);
  it.textBaseline = 0;
  UpdateItemFont_ModDialogTools(item);
  UpdateItem_ModDialog(&D(), item);
}

void Done() {
  SetFonts();
  D().done = true;
  Hide_ModDialog(&D());
}

void Fill() {
  const ProgramSettings& s = Settings_Setup;
  // When the record can't be initialized, no item is filled.
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems, true, false, "Font Selection", "FontSelection",
                                    s.DialogFont, s.DialogFontSize, kItems, 60, 237, 302, 177, 1))
    return;
  FillTextField_ModDialogUt(D(), kUndo, Button_ItemKind, "Undo", false, "Undo", 35, 165, 70, 18);
  FillTextField_ModDialogUt(D(), kTryIt, Button_ItemKind, "TryIt", false, "Try It", 115, 165, 70, 18);
  FillTextField_ModDialogUt(D(), kDone, Button_ItemKind, "Done", false, "Done", 195, 165, 70, 18);
  FillTextField_ModDialogUt(D(), 4, Button_ItemKind, "General", false, "General Dialog Font", 30, 40, 242, 18);
  FillTextField_ModDialogUt(D(), 5, Button_ItemKind, "Replay", false, "Replay Tree Font", 30, 70, 242, 18);
  FillTextField_ModDialogUt(D(), 6, Button_ItemKind, "Analysis", false, "Analysis Font", 30, 100, 242, 18);
  FillTextField_ModDialogUt(D(), 7, Button_ItemKind, "Protocol", false, "Protocol Editor List Font", 30, 130, 242,
                            18);
  GetFonts();
  SetColors_DialogUt(D(), nullptr);
}

void Activate() {
  // Reloads only when the dialog is not already active, so picks made while it stays in front
  // survive.
  if (!D().active) GetFonts();
}

// Closing always stores the fonts and hides the dialog, the same as Done.
bool CloseQuery(int32_t) {
  Done();
  return true;
}

}  // namespace

bool InitDialog_FontsDialog() {
  // An already built dialog is reused as it is.
  if (Built()) return true;
  if (!Initialize_ModDialog(&D(), 2, Fill, nullptr, false, true, false, false, false, "FontSelection") || !Built())
    return false;
  for (int32_t i = kFirst; i <= kItems; ++i) FillProcField_ModDialogUt(D(), i, nullptr, CallFontPicker, nullptr);
  FillProcField_ModDialogUt(D(), kDone, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(D(), kUndo, nullptr, ResetFonts, nullptr);
  FillProcField_ModDialogUt(D(), kTryIt, nullptr, SetFonts, nullptr);
  // Return (13) acts as Done and Escape (27) as Undo.
  SetCommandKey_ModDialogUt(D(), kDone, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D(), kUndo, Character_KeyKind, 27, 0, true, true);
  D().activateProc = Activate;
  D().closeQueryProc = CloseQuery;
  StoreAndAlert_ModDialog(&D(), "FontSelection");
  return true;
}

void Select_FontsDialog() {
  const bool ready = InitDialog_FontsDialog();
  ShowInFront_DialogUt(D(), ready, "Could not initialize Font Selection Dialog");
}

void Shutdown_FontsDialog() {
  if (D().open) Shutdown_ModDialog(&D());
}

void InitModule_FontsDialog() {
  static bool done = false;
  // The other modules are initialized only on the first call; the record is cleared on every call
  // made while the dialog is closed.
  if (!done) {
    done = true;
    InitModule_ModDialogUt();
    InitModule_ModDialog();
    InitModule_FontPicker();
    InitModule_DialogUt();
  }
  if (!D().open) ClearRecord_ModDialogUt(D());
}
