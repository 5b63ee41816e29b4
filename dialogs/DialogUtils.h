// Common pieces of the window system's own modal dialogs (the alerts, the
// string and number dialogs, the editor's find and print dialogs): item
// texts, controls, the default and cancel items, the two keyboard filters,
// the two drawing procedures of user items, and the exchange between the
// program's clipboard (the text-line buffer "Edit.Paste") and the
// clipboard of edit fields.
//
// Items are addressed by the dialog and the item number. Static texts and
// edit fields are text items; every other item counts as a control, whose
// text is its title.
#pragma once
#include <cstdint>
#include <string>

#include "core/Strings.h"
#include "platform/PModal.h"

// Modal keyboard filter in which Return means OK.
extern FilterProc_PModal FilterUPP_DialogUtils;
// The same without Return: Return enters a line break in the edit field.
extern FilterProc_PModal FilterNoCRUPP_DialogUtils;
// Draws the thick rounded outline of a default button around a user item.
extern UserItemProc_PModal OutlineButtonUPP_DialogUtils;
// Draws a one-pixel frame along a user item.
extern UserItemProc_PModal FrameItemUPP_DialogUtils;

// text := the item's text (text items) or title (controls), cut at the
// capacity of text.
void GetItemText_DialogUtils(PDialog* dialog, int16_t item, StrOut text);
// Sets the item's text or title; at most 255 characters.
void SetItemText_DialogUtils(PDialog* dialog, int16_t item, StrIn text);
// Sets the control's value (1 on, 0 off).
void SetRadioButton_DialogUtils(PDialog* dialog, int16_t item, uint8_t value);
void ShowControl_DialogUtils(PDialog* dialog, int16_t item, bool show);
// Active (highlight 0) or inactive and dimmed (highlight 255).
void Highlight_DialogUtils(PDialog* dialog, int16_t item, bool active);
// Makes the item the dialog's default item (outlined by the window system)
// and item 2 its cancel item; the drawing procedure is not used.
void SetItemProc_DialogUtils(PDialog* dialog, int16_t item, UserItemProc_PModal proc);
// The first line of the program's clipboard (at most 256 characters) into
// the clipboard of edit fields; an empty line changes nothing.
void ToTextEditScrap_DialogUtils();
// The clipboard of edit fields (at most 256 characters) back into the
// program's clipboard and the system clipboard; an empty one changes nothing.
void FromTextEditScrap_DialogUtils();
// The two around one dialog with edit fields, for the time the object
// lives: the program's clipboard is offered when it is made, and the
// clipboard of edit fields goes back when it ends only when a copy or cut
// in the dialog changed it, so that a copied text of several lines is not
// cut to its first line by a dialog that copied nothing.
class ScrapExchange_DialogUtils {
 public:
  ScrapExchange_DialogUtils();
  ~ScrapExchange_DialogUtils();
  ScrapExchange_DialogUtils(const ScrapExchange_DialogUtils&) = delete;
  ScrapExchange_DialogUtils& operator=(const ScrapExchange_DialogUtils&) = delete;

 private:
  std::string offered_;
};
// Makes the four procedure references (once).
void InitModule_DialogUtils();
