/*
 * Applies the configured colours and font to a dialog's items and answers the program-wide
 * broadcasts 1–3 with a redraw. SetColors runs three steps in order: colours by kind, the dialog's
 * own corrections, then invert flags. The flags come last because they depend on the final
 * background colours. SetFont scales every item by the configured size over item 0's size, then
 * stores that size in item 0, so the next call scales relative to it. Also blocks and restores
 * timer-driven updates, hides items by mirroring them, draws arrow items and handles the
 * front-window commands.
 */
#include "control/DialogUt.h"

#include <cmath>

#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"
#include "window/Graphics.h"

namespace {

// Valid indices run from 0 (the window itself) to itemCount inclusive; anything else, or a missing
// array, gives null, which callers skip.
DialogItem* ItemAt(DialogRecord& d, int32_t i) {
  return d.items != nullptr && i >= 0 && i <= d.itemCount ? d.items[i] : nullptr;
}

void Arrow(int32_t item, void (*draw)(int32_t)) {
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
  draw(item);
}

}  // namespace

void SetDialogColors_DialogUt(DialogRecord& d) {
  const ProgramSettings& s = Settings_Setup;
  // Starts at 1; item 0 gets the window background after the loop.
  for (int32_t i = 1; i <= d.itemCount; ++i) {
    DialogItem* it = ItemAt(d, i);
    if (it == nullptr) continue;
    switch (it->kind) {
      case Button_ItemKind:
        it->backColour = s.ButtonRGB;
        break;
      // Off colour as background, on colour as highlight, stored in different union members per
      // kind.
      case Switch_ItemKind:
        it->backColour = s.SwitchOffRGB;
        it->part.switchItem.high = s.SwitchOnRGB;
        break;
      case FramedBool_ItemKind:
        it->backColour = s.SwitchOffRGB;
        it->part.high.high = s.SwitchOnRGB;
        break;
      case FramedText_ItemKind:
      case FramedNumber_ItemKind:
      case Drag_ItemKind:
      case Drag2_ItemKind:
      case EditText_ItemKind:
      case List_ItemKind:
      case FramedList_ItemKind:
        it->backColour = s.TextRGB;
        break;
      // The colour is also pushed into the attached graphics window, and for Offscreen items into
      // the offscreen buffer too.
      case Offscreen_ItemKind:
      case GWindow_ItemKind:
        it->backColour = s.OsciBackRGB;
        if (it->part.window.graphics) it->part.window.graphics->backColour = s.OsciBackRGB;
        if (it->kind == Offscreen_ItemKind && it->part.window.offscreen)
          it->part.window.offscreen->backColour = s.OsciBackRGB;
        break;
      case User_ItemKind:
        break;
      // Any kind not listed gets HardRGB.
      default:
        it->backColour = s.HardRGB;
        break;
    }
  }
  if (DialogItem* zero = ItemAt(d, 0)) zero->backColour = s.WBackRGB;
}

void SetInvertFlag_DialogUt(DialogItem& item) {
  // User items keep whatever invert flag they have.
  if (item.kind != User_ItemKind) item.inverted = ColorLessThanThreshold_Graphics(item.backColour);
}

void SetInvertFlags_DialogUt(DialogRecord& d) {
  for (int32_t i = 0; i <= d.itemCount; ++i)
    if (DialogItem* it = ItemAt(d, i)) SetInvertFlag_DialogUt(*it);
}

void SetColors_DialogUt(DialogRecord& d, DialogProc customColors) {
  SetDialogColors_DialogUt(d);
  // The corrections run before the flags so that their colours decide inversion.
  if (customColors) customColors();
  SetInvertFlags_DialogUt(d);
}

void SetFont_DialogUt(DialogRecord& d, DialogProc after) {
  DialogItem* zero = ItemAt(d, 0);
  // A closed dialog or a non-positive item 0 size leaves everything unchanged, avoiding a zero
  // divisor.
  if (!d.open || zero == nullptr || zero->size <= 0) return;
  // Example: configured size 12 and item 0 size 10 give 1.2; an item of size 9 becomes
  // lround(10.8) = 11 and its baseline moves down (11 − 9) / 2 = 1.
  const double ratio = double(Settings_Setup.DialogFontSize) / double(zero->size);
  for (int32_t i = 0; i <= d.itemCount; ++i) {
    DialogItem* it = ItemAt(d, i);
    if (it == nullptr) continue;
    const int16_t old = it->size;
    it->font = Settings_Setup.DialogFont;
    it->size = int16_t(std::lround(ratio * old));
    it->lineSpacing = DefaultLineSpacing_ModDialogUt(it->size);
    it->textBaseline = int16_t(it->textBaseline + (it->size - old) / 2);
  }
  if (after) after();
  // Item 0 gets the exact configured size rather than its rounded product, so rounding does not
  // drift between calls.
  zero->size = Settings_Setup.DialogFontSize;
}

void AnswerBroadcast_DialogUt(DialogRecord& d, int32_t message, DialogProc customColors) {
  // Closed dialogs ignore everything; unknown messages return without a redraw.
  if (!d.open) return;
  switch (message) {
    case 1: break;
    case 2: SetColors_DialogUt(d, customColors); break;
    case 3: SetFont_DialogUt(d, nullptr); break;
    default: return;
  }
  Update_ModDialog(&d);
}

void BlockAsyncUpdates_DialogUt(bool& saved) {
  // The previous value is handed back, so nested blocks restore correctly.
  saved = AllowAsyncUpdates_ModDialogLoop;
  AllowAsyncUpdates_ModDialogLoop = false;
}

void RestoreAsyncUpdates_DialogUt(bool saved) { AllowAsyncUpdates_ModDialogLoop = saved; }

void UpdateAll_DialogUt() { UpdateAll_ModDialogLoop(); }

bool UseOffscreen_DialogUt(DialogRecord& d, int32_t item) {
  DialogItem* it = d.open ? ItemAt(d, item) : nullptr;
  // Only for an item of Offscreen kind in an open dialog, with both windows attached, whose
  // offscreen output device is still 0 (the code CopyToClipboard passes for the screen).
  return it != nullptr && it->kind == Offscreen_ItemKind && it->part.window.graphics != nullptr &&
         it->part.window.offscreen != nullptr && GetOutputDevice_Graphics(it->part.window.offscreen) == 0;
}

void MoveHideIcon_DialogUt(DialogItem& item, bool show) {
  // Example: hiding left 10, right 50 gives left −50, right −10; showing reverses it. An item
  // already in the requested state, or with left 0, is unchanged.
  if (show ? item.rect.left >= 0 : item.rect.left <= 0) return;
  const int16_t left = item.rect.left;
  item.rect.left = int16_t(-item.rect.right);
  item.rect.right = int16_t(-left);
}

void LeftArrow_DialogUt(int32_t item) { Arrow(item, ArrowLeft_ModDialogIcons); }
void RightArrow_DialogUt(int32_t item) { Arrow(item, ArrowRight_ModDialogIcons); }
void UpArrow_DialogUt(int32_t item) { Arrow(item, ArrowUp_ModDialogIcons); }
void DownArrow_DialogUt(int32_t item) { Arrow(item, ArrowDown_ModDialogIcons); }

void ShowInFront_DialogUt(DialogRecord& dialog, bool ready, const char* failure) {
  // A dialog that failed set-up is never shown; a failed BringToFront skips the redraw.
  if (!ready) {
    OK_Alert(StrIn::C(failure));
    return;
  }
  Show_ModDialog(&dialog);
  if (!BringToFront_ModDialog(&dialog)) {
    OK_Alert("BringToFront failed");
    return;
  }
  Update_ModDialog(&dialog);
}

void CloseFront_DialogUt() {
  // While a macro is recorded the front window stays open.
  if (!RecordingActive_ModDialog) CloseFrontWindow_ModDialogLoop();
}

void StoreFront_DialogUt() {
  DialogRecord* front = nullptr;
  if (FrontDialog_ModDialog(front) && front != nullptr) {
    char path[256] = "";
    Store_IODialog(*front, path);
  } else {
    OK_Alert("Cannot store:  Front Window is not a Dialog!");
  }
}

void InitModule_DialogUt() {}
