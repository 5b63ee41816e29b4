// The drawing procedures that give dialog items their look: frames, drop
// shadows, round buttons and the default button, check boxes, rows of
// check boxes with their digit labels, radio buttons, pane riders (tabs)
// and pane frames, arrow glyphs, the error mark and the small labels that
// show an item's command key.
//
// Every procedure draws item i of the current dialog (DialogPtr_ModDialog)
// into the current port, which the dialog core has made the dialog's
// window; only ErrorIcon_ModDialogIcons sets and ends the port itself.
// Colours and pen are left as they were found.
//
// Coordinates are pixels of the dialog's window; a framed rectangle covers
// left..right-1 and top..bottom-1; a line includes both end points.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "platform/PDraw.h"

// Runs the initialisers of the modules used here and installs the drawing
// procedure of each item kind in DrawProcs_ModDialogTools (once).
void InitModule_ModDialogIcons();

// ---- frames and shadows -------------------------------------------------------
// A 1-pixel frame around the item (its rectangle widened by 1).
void SimpleFrame_ModDialogIcons(int32_t i);
// The frame of SimpleFrame plus a shadow one pixel below and right of it;
// red while the item is being selected (a drag or an open pop-up).
void DrawDropShadow_ModDialogIcons(int32_t i);
// The item's text, then DrawDropShadow.
void DropShadow_ModDialogIcons(int32_t i);
// The item's text and a rounded frame (corner ovals 10 x 10).
void FrameButton_ModDialogIcons(int32_t i);
// FrameButton, then a rounded ring 3 pixels thick whose outer edge lies 4
// pixels outside the button (corner ovals 16 x 16).
void FrameDefaultButton_ModDialogIcons(int32_t i);

// ---- texts and values -----------------------------------------------------------
void TextOnly_ModDialogIcons(int32_t i);
void FrameText_ModDialogIcons(int32_t i);
// The value as text (behind the prefix of a framed number), framed.
void FrameNumber_ModDialogIcons(int32_t i);
// The value as text with frame and shadow.
void DrawDragItem_ModDialogIcons(int32_t i);
// The text of the selected list entry with frame and shadow, or framed.
void DrawListItem_ModDialogIcons(int32_t i);
void DrawFramedListItem_ModDialogIcons(int32_t i);
// Draw nothing: set the item's text from its variable, or to the text of
// the selected list entry (the variable is the 0-based entry index).
void GetDragText_ModDialogIcons(int32_t i);
void GetPopupText_ModDialogIcons(int32_t i);
// A frame around the item's own graphics window.
void DrawWindowItem_ModDialogIcons(int32_t i);

// ---- marks ---------------------------------------------------------------------------
void CheckBox_ModDialogIcons(int32_t i);
// A row of boxes over the 16-bit set at the variable, as many as fit.
void MultiCheck_ModDialogIcons(int32_t i);
// One digit per box of a multi-check row (for a separate item placed above
// or below the row).
void MultiCheckLabel_ModDialogIcons(int32_t i);
void RadioButton_ModDialogIcons(int32_t i);

// ---- panes -------------------------------------------------------------------------------
// The label and the outline of a tab; the active tab's bottom stays open.
void DrawPaneRider_ModDialogIcons(int32_t i);
// The frame of the pane area below a rider.
void DrawPaneRect_ModDialogIcons(int32_t i);

// ---- glyphs ------------------------------------------------------------------------------
// One outline glyph each, centred in the item; the large glyph when the
// item is more than 17 pixels wide and high.
void ArrowLeft_ModDialogIcons(int32_t i);
void ArrowRight_ModDialogIcons(int32_t i);
void ArrowUp_ModDialogIcons(int32_t i);
void ArrowDown_ModDialogIcons(int32_t i);
void ArrowLeftRight_ModDialogIcons(int32_t i);
void ArrowUpDown_ModDialogIcons(int32_t i);
void ArrowHCenter_ModDialogIcons(int32_t i);
void ArrowVCenter_ModDialogIcons(int32_t i);
void ShowIcon_ModDialogIcons(int32_t i);  // triangle pointing down
void HideIcon_ModDialogIcons(int32_t i);  // triangle pointing right
// The letter E drawn with lines in a framed box, light on the high colour
// while the boolean variable is TRUE; greyed when disabled.
void ErrorIcon_ModDialogIcons(int32_t i);

// ---- key labels ----------------------------------------------------------------------------
// With show TRUE: a small label with the item's command key on top of the
// item (two for a list with a second key); the item itself is unchanged
// afterwards. With show FALSE: the item is redrawn, which removes the
// label.
void ShowCommandKey_ModDialogIcons(int32_t i, bool show);

// ---- helpers shared with the dialog display ------------------------------------------------
// An item is enabled when its flag is set and the current access level
// allows it.
bool ItemEnabled_ModDialogIcons(const DialogItem& item);
// A font size times the font factor, rounded and limited to 0 .. 32767.
int16_t ScaledSize_ModDialogIcons(int32_t size);
// The colour kept in the kind-specific part (switches, framed booleans,
// drawing items, user items); red for the kinds that keep none, so that a
// highlighted range of a text still stands out.
RGBColour HighColour_ModDialogIcons(const DialogItem& item);
// The pen line pattern of the current dialog's window (what the port's
// pattern is outside a greying); black without a window.
const PPattern& LinePattern_ModDialogIcons();
// The pen as a drawing procedure found it.
struct PenState_ModDialogIcons {
  PPoint position;
  int32_t width = 1;
  int32_t height = 1;
  int16_t mode = PatCopy_PDraw;
};
PenState_ModDialogIcons SavePen_ModDialogIcons();
// Puts position, size and mode back; the pattern becomes the line pattern.
void RestorePen_ModDialogIcons(const PenState_ModDialogIcons& pen);
