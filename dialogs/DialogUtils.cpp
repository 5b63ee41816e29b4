/*
 * Supplies the pieces shared by the modal dialogs. Key filters turn Enter, Return, Escape and
 * command keys into OK, Cancel and edit commands, and two drawing routines outline the default
 * button and frame items. It also gives text access clamped to 255 characters and moves text
 * between the program's paste buffer and the dialogs' text-edit scrap. The filters and drawing
 * routines are reached through the four UPP pointers, which stay null until InitModule_DialogUtils
 * sets them. Text moves into the scrap before a dialog and back after it, either through the two
 * scrap functions or through a ScrapExchange_DialogUtils object on the stack.
 */
#include "dialogs/DialogUtils.h"

#include <string>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "platform/PDraw.h"
#include "window/ScrapUtil.h"

FilterProc_PModal FilterUPP_DialogUtils = nullptr;
FilterProc_PModal FilterNoCRUPP_DialogUtils = nullptr;
UserItemProc_PModal OutlineButtonUPP_DialogUtils = nullptr;
UserItemProc_PModal FrameItemUPP_DialogUtils = nullptr;

namespace {

bool initialized = false;
constexpr int32_t kScrapLine = 256;

// Key-down events only. With the command key: "." is Cancel, C, V and X
// copy, paste and cut in the focused field, A selects all of its text, and
// the key is always taken.
// Without: Enter is OK, Escape is Cancel when a field has the focus,
// Return is OK when returnMeansOK; everything else goes to the dialog.
bool Filter(PDialog* dialog, PEvent& event, int16_t& itemHit, bool returnMeansOK) {
  // Returning FALSE hands the event to the dialog's own handling.
  if (event.what != KeyDown_PEvents) return false;
  uint8_t c = uint8_t(event.message & 0xFF);
  if (event.modifiers & CmdKey_PEvents) {
    // Every command key is taken, with itemHit 0 so that the dialog goes on; only "." turns it
    // into Cancel.
    itemHit = 0;
    // Folds lower-case letters to upper case so that, for example, Cmd-c and Cmd-C act alike.
    uint8_t up = (c >= 'a' && c <= 'z') ? uint8_t(c - 'a' + 'A') : c;
    bool focus = FocusItem_PModal(dialog) > 0;
    if (up == '.') {
      itemHit = 2;
    } else if (up == 'C' && focus) {
      DialogCopy_PModal(dialog);
    } else if (up == 'V' && focus) {
      DialogPaste_PModal(dialog);
    } else if (up == 'X' && focus) {
      DialogCut_PModal(dialog);
    } else if (up == 'A' && focus) {
      SelectItemText_PModal(dialog, FocusItem_PModal(dialog), 0, 32767);
    }
    return true;
  }
  switch (c) {
    // Character 3 is Enter and always means OK.
    case 3:
      itemHit = 1;
      return true;
    case 27:
      // Escape with no focused field is left to the dialog.
      if (FocusItem_PModal(dialog) <= 0) return false;
      event.message &= ~uint32_t(0xFF);
      itemHit = 2;
      return true;
    case 13:
      // Without returnMeansOK the Return key goes on to the dialog, for example as a new line in a
      // multi-line field.
      if (!returnMeansOK) return false;
      itemHit = 1;
      return true;
    default:
      return false;
  }
}

bool FilterCR(PDialog* dialog, PEvent& event, int16_t& itemHit) { return Filter(dialog, event, itemHit, true); }
bool FilterNoCR(PDialog* dialog, PEvent& event, int16_t& itemHit) { return Filter(dialog, event, itemHit, false); }

void OutlineButton(PDialog* dialog, int16_t item) {
  int32_t w, h;
  GetPenSize_PDraw(w, h);
  // A 3-pixel pen draws a rounded frame 4 pixels outside the item; the caller's pen size is
  // restored afterwards.
  PenSize_PDraw(3, 3);
  FrameRoundRect_PDraw(InsetRect_PTypes(ItemRect_PModal(dialog, item), -4, -4), 16, 16);
  PenSize_PDraw(w, h);
}

void FrameItem(PDialog* dialog, int16_t item) { FrameRect_PDraw(ItemRect_PModal(dialog, item)); }

}  // namespace

void GetItemText_DialogUtils(PDialog* dialog, int16_t item, StrOut text) {
  std::string t = GetItemText_PModal(dialog, item);
  Assign_Strings(text, StrIn(t.c_str(), int32_t(t.size())));
}

void SetItemText_DialogUtils(PDialog* dialog, int16_t item, StrIn text) {
  int32_t n = Length_Strings(text);
  // Text beyond 255 characters is dropped.
  if (n > 255) n = 255;
  SetItemText_PModal(dialog, item, std::string(text.s, size_t(n)));
}

void SetRadioButton_DialogUtils(PDialog* dialog, int16_t item, uint8_t value) {
  SetControlValue_PModal(dialog, item, value);
}

void ShowControl_DialogUtils(PDialog* dialog, int16_t item, bool show) { ShowItem_PModal(dialog, item, show); }

void Highlight_DialogUtils(PDialog* dialog, int16_t item, bool active) {
  SetControlHilite_PModal(dialog, item, active ? 0 : 255);
}

// The procedure argument is not used: the item becomes the default, and item 2, the Cancel button
// of the string layouts, becomes the cancel item.
void SetItemProc_DialogUtils(PDialog* dialog, int16_t item, UserItemProc_PModal) {
  SetDefaultItem_PModal(dialog, item);
  SetCancelItem_PModal(dialog, 2);
}

void ToTextEditScrap_DialogUtils() {
  BufferHandle paste = GetPasteBuffer_ScrapUtil();
  if (!paste) return;
  char line[kScrapLine + 1];
  // Offers only the first line of the paste buffer, up to 256 characters. Without a paste buffer,
  // or when that line is empty, the scrap is left as it was.
  Get_BufferText(paste, 1, line);
  int32_t n = Length_Strings(line);
  if (n == 0) return;
  SetTextScrap_PModal(std::string(line, size_t(n)));
}

void FromTextEditScrap_DialogUtils() {
  std::string scrap = GetTextScrap_PModal();
  if (scrap.empty()) return;
  // The scrap goes back cut to 256 characters, as the single line of a new buffer named Edit.Paste
  // handed on through PutPasteBuffer_ScrapUtil.
  if (scrap.size() > size_t(kScrapLine)) scrap.resize(size_t(kScrapLine));
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (!paste) return;
  Append_BufferText(paste, StrIn(scrap.c_str(), int32_t(scrap.size())));
  PutPasteBuffer_ScrapUtil();
}

ScrapExchange_DialogUtils::ScrapExchange_DialogUtils() {
  ToTextEditScrap_DialogUtils();
  // Remembers what was offered, so the destructor copies back only a scrap that changed during the
  // dialog.
  offered_ = GetTextScrap_PModal();
}

ScrapExchange_DialogUtils::~ScrapExchange_DialogUtils() {
  if (GetTextScrap_PModal() != offered_) FromTextEditScrap_DialogUtils();
}

void InitModule_DialogUtils() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Buffer();
  InitModule_BufferText();
  InitModule_ScrapUtil();
  FilterUPP_DialogUtils = FilterCR;
  FilterNoCRUPP_DialogUtils = FilterNoCR;
  OutlineButtonUPP_DialogUtils = OutlineButton;
  FrameItemUPP_DialogUtils = FrameItem;
}
