/*
 * Draws the standard looks of dialog items: button and default-button frames, plain frames and
 * drop shadows, text and number fields, check boxes, multi-check rows and their digit labels,
 * radio buttons, pane tabs and pane outlines, arrow and show/hide glyphs, an error mark and
 * command-key labels. Most procedures take an item number of the current dialog
 * DialogPtr_ModDialog, look it up with ItemOf and draw nothing when it is out of range. They draw
 * the item's text through DrawNewText_ModDialog, with an offset past any mark, and then add the
 * decoration in the current port. InitModule_ModDialogIcons starts the modules it depends on and
 * installs these procedures in the shared DrawProcs_ModDialogTools table.
 */
#include "dialogs/ModDialogIcons.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/MacEnv.h"
#include "core/Strings.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PDraw.h"
#include "window/Graphics.h"

namespace {

// Makes InitModule_ModDialogIcons do its work once.
bool initialized = false;

constexpr RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColour kBlack{0, 0, 0};
// Corner sizes for FrameRoundRect_PDraw: one for ordinary buttons, one for the thicker ring around
// a default button.
constexpr int32_t kButtonCorner = 10;
constexpr int32_t kDefaultCorner = 16;
// Key labels: a small sans-serif face.
constexpr int16_t kKeyLabelFont = 3;
constexpr int16_t kKeyLabelSize = 9;

// Only items 1 to itemCount are returned. Item 0, the window, and any number out of range give
// null, so callers draw nothing.
DialogItem* ItemOf(int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  if (!d || !d->items || i < 1 || i > d->itemCount) return nullptr;
  return d->items[i];
}

PRect ToRect(const DialogRect& r) { return MakeRect_PTypes(r.left, r.top, r.right, r.bottom); }

// True when the item has a variable whose first byte is nonzero.
bool VariableTrue(const DialogItem& it) { return it.value && *static_cast<const uint8_t*>(it.value) != 0; }

// The two diagonals of a box.
void Cross(const DialogRect& b) {
  // The line ends stop one pixel short of right and bottom, so the cross stays inside the box's
  // frame.
  MoveTo_PDraw(b.left, b.top);
  LineTo_PDraw(b.right - 1, b.bottom - 1);
  MoveTo_PDraw(b.left, b.bottom - 1);
  LineTo_PDraw(b.right - 1, b.top);
}

// The 16-bit value after the text gap of the check-box part; radio buttons
// leave the same bytes 0.
int16_t TextGap(const DialogItem& it) {
  int16_t gap = 0;
  // The value is read byte by byte at the field's offset, so any item in the radio-button to
  // multi-check range can be asked, whichever part it holds.
  std::memcpy(&gap, it.part.bytes + offsetof(CheckPart, gap), sizeof gap);
  return gap;
}

// Paints the boxes of a multi-check row, or its digits, red inside the
// item's highlight range.
struct RangeColour {
  // saved must be set before the first Set. The colour changes only when a box crosses into or out
  // of the range, and Restore puts saved back only while red is on. With highlightFirst 2 and
  // highlightLast 4, boxes 2 to 4 are red.
  RGBColour saved;
  bool red = false;
  void Set(const DialogItem& it, int32_t n) {
    bool want = it.highlightFirst <= n && n <= it.highlightLast;
    if (want == red) return;
    RGBForeColor_PDraw(want ? Red_Graphics : saved);
    red = want;
  }
  void Restore() {
    if (red) RGBForeColor_PDraw(saved);
    red = false;
  }
};

// ---- glyphs -----------------------------------------------------------------------

struct Glyph {
  // Only the first count points are used; each outline repeats its first point at the end to close
  // it.
  int32_t count;
  int8_t points[14][2];
};

// Outlines relative to the item's centre, small and large, by shape.
constexpr Glyph kSmall[10] = {
    {8, {{-4, 0}, {1, 5}, {1, 3}, {3, 3}, {3, -3}, {1, -3}, {1, -5}, {-4, 0}}},
    {8, {{4, 0}, {-1, -5}, {-1, -3}, {-3, -3}, {-3, 3}, {-1, 3}, {-1, 5}, {4, 0}}},
    {8, {{0, -4}, {-5, 1}, {-3, 1}, {-3, 3}, {3, 3}, {3, 1}, {5, 1}, {0, -4}}},
    {8, {{0, 4}, {5, -1}, {3, -1}, {3, -3}, {-3, -3}, {-3, -1}, {-5, -1}, {0, 4}}},
    {11, {{-8, 0}, {-3, 5}, {-3, 2}, {0, 2}, {0, 5}, {5, 0}, {0, -5}, {0, -2}, {-3, -2}, {-3, -5}, {-8, 0}}},
    {11, {{0, -7}, {-5, -2}, {-2, -2}, {-2, 1}, {-5, 1}, {0, 6}, {5, 1}, {2, 1}, {2, -2}, {5, -2}, {0, -7}}},
    // Horizontal centring mark: the vertical one turned on its side, two
    // heads pointing at the centre from the right and the left.
    {14,
     {{0, 0}, {5, -5}, {5, -3}, {7, -3}, {7, 3}, {5, 3}, {5, 5}, {-5, -5}, {-5, -3}, {-7, -3}, {-7, 3}, {-5, 3},
      {-5, 5}, {0, 0}}},
    {14,
     {{0, 0}, {-5, 5}, {-3, 5}, {-3, 7}, {3, 7}, {3, 5}, {5, 5}, {-5, -5}, {-3, -5}, {-3, -7}, {3, -7}, {3, -5},
      {5, -5}, {0, 0}}},
    {4, {{0, 2}, {5, -3}, {-5, -3}, {0, 2}}},
    {4, {{2, 0}, {-3, -5}, {-3, 5}, {2, 0}}},
};
// Used instead of kSmall when both the half width and the half height of the item exceed 8.
constexpr Glyph kLarge[10] = {
    {8, {{-5, 0}, {2, 7}, {2, 4}, {5, 4}, {5, -4}, {2, -4}, {2, -7}, {-5, 0}}},
    {8, {{5, 0}, {-2, -7}, {-2, -4}, {-5, -4}, {-5, 4}, {-2, 4}, {-2, 7}, {5, 0}}},
    {8, {{0, -5}, {-7, 2}, {-4, 2}, {-4, 5}, {4, 5}, {4, 2}, {7, 2}, {0, -5}}},
    {8, {{0, 5}, {7, -2}, {4, -2}, {4, -5}, {-4, -5}, {-4, -2}, {-7, -2}, {0, 5}}},
    {11, {{-10, 0}, {-3, 7}, {-3, 3}, {1, 3}, {1, 7}, {8, 0}, {1, -7}, {1, -3}, {-3, -3}, {-3, -7}, {-10, 0}}},
    {11, {{0, -9}, {-7, -2}, {-3, -2}, {-3, 2}, {-7, 2}, {0, 9}, {7, 2}, {3, 2}, {3, -2}, {7, -2}, {0, -9}}},
    {14,
     {{0, 0}, {7, -7}, {7, -4}, {10, -4}, {10, 4}, {7, 4}, {7, 7}, {-7, -7}, {-7, -4}, {-10, -4}, {-10, 4}, {-7, 4},
      {-7, 7}, {0, 0}}},
    {14,
     {{0, 0}, {-7, 7}, {-4, 7}, {-4, 10}, {4, 10}, {4, 7}, {7, 7}, {-7, -7}, {-4, -7}, {-4, -10}, {4, -10}, {4, -7},
      {7, -7}, {0, 0}}},
    {4, {{0, 3}, {7, -4}, {-7, -4}, {0, 3}}},
    {4, {{3, 0}, {-4, -7}, {-4, 7}, {3, 0}}},
};

// Draws shape 0 to 9, in the order of the wrappers below, as an outline around the item's centre.
// A 20 by 20 item gets the large set and a 16 by 30 item the small one. A framed boolean that is
// on is drawn in white, and the previous colour is restored afterwards.
void DrawArrow_33(int32_t i, int32_t shape) {
  DialogItem* it = ItemOf(i);
  if (!it || shape < 0 || shape > 9) return;
  RGBColour fore = GetForeColor_PDraw();
  bool white = it->kind == FramedBool_ItemKind && VariableTrue(*it);
  if (white) RGBForeColor_PDraw(kWhite);
  const DialogRect& r = it->rect;
  int32_t halfWidth = (int32_t(r.right) - r.left) / 2;
  int32_t halfHeight = (int32_t(r.bottom) - r.top) / 2;
  const Glyph& g = (halfWidth > 8 && halfHeight > 8) ? kLarge[shape] : kSmall[shape];
  int32_t h = (int32_t(r.left) + r.right) / 2;
  int32_t v = (int32_t(r.top) + r.bottom) / 2;
  MoveTo_PDraw(h + g.points[0][0], v + g.points[0][1]);
  for (int32_t k = 1; k < g.count; ++k) LineTo_PDraw(h + g.points[k][0], v + g.points[k][1]);
  if (white) RGBForeColor_PDraw(fore);
}

// ---- key labels ---------------------------------------------------------------------

int32_t LabelWidth(const char* name) {
  // Labels are at least 19 pixels wide; a wider name gets 5 pixels of margin, so a 30-pixel name
  // gives 35.
  int32_t w = MeasureText_PDraw(kKeyLabelFont, ScaledSize_ModDialogIcons(kKeyLabelSize), 0, name, Length_Strings(StrIn::C(name)));
  return w <= 15 ? 19 : w + 5;
}

}  // namespace

// An item counts as disabled either by its flag or by an access level above
// MinAccessLevel_ModDialogTools.
bool ItemEnabled_ModDialogIcons(const DialogItem& it) {
  return it.enabled && it.accessLevel <= MinAccessLevel_ModDialogTools;
}

int16_t ScaledSize_ModDialogIcons(int32_t size) {
  // The font factor scales the size, rounded half away from zero: 9 at a factor of 1.5 gives 14.
  // NaN becomes 0, and results are kept within 0 to 32767.
  double s = std::round(size * FontFactor_MacEnv);
  return int16_t(std::clamp<double>(std::isnan(s) ? 0 : s, 0, 32767));
}

// Kinds that carry a highlight colour in their part return it; every other kind uses red.
RGBColour HighColour_ModDialogIcons(const DialogItem& it) {
  switch (it.kind) {
    case Switch_ItemKind:
      return it.part.switchItem.high;
    case FramedBool_ItemKind:
    case User_ItemKind:
      return it.part.high.high;
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
      return it.part.window.high;
    default:
      return Red_Graphics;
  }
}

const PPattern& LinePattern_ModDialogIcons() {
  DialogRecord* d = DialogPtr_ModDialog;
  // The low two bits of the window's line type pick one of four patterns. Without a dialog or
  // window the pattern is solid black.
  if (d && d->window) return LinePatterns_Graphics[d->window->lineType & 3];
  return Black_PTypes;
}

PenState_ModDialogIcons SavePen_ModDialogIcons() {
  PenState_ModDialogIcons p;
  p.position = GetPen_PDraw();
  GetPenSize_PDraw(p.width, p.height);
  p.mode = GetPenMode_PDraw();
  return p;
}

// The pattern is not part of the saved state; restoring sets the dialog's line pattern instead.
void RestorePen_ModDialogIcons(const PenState_ModDialogIcons& p) {
  MoveTo_PDraw(p.position.h, p.position.v);
  PenSize_PDraw(p.width, p.height);
  PenMode_PDraw(p.mode);
  PenPat_PDraw(LinePattern_ModDialogIcons());
}

void InitModule_ModDialogIcons() {
  if (initialized) return;
  // The flag is set before the other modules start, so a call back into this function from them
  // returns at once.
  initialized = true;
  InitModule_Strings();
  InitModule_Graphics();
  InitModule_ModDialogUt();
  InitModule_ModDialogTools();
  InitModule_ModDialog();
  ItemDrawProcs& p = DrawProcs_ModDialogTools;
  p.frameButton = FrameButton_ModDialogIcons;
  p.frameDefaultButton = FrameDefaultButton_ModDialogIcons;
  p.radioButton = RadioButton_ModDialogIcons;
  p.checkBox = CheckBox_ModDialogIcons;
  p.multiCheck = MultiCheck_ModDialogIcons;
  p.textOnly = TextOnly_ModDialogIcons;
  p.frameText = FrameText_ModDialogIcons;
  p.frameNumber = FrameNumber_ModDialogIcons;
  p.dragItem = DrawDragItem_ModDialogIcons;
  p.dropShadow = DropShadow_ModDialogIcons;
  p.drawDropShadow = DrawDropShadow_ModDialogIcons;
  p.listItem = DrawListItem_ModDialogIcons;
  p.framedListItem = DrawFramedListItem_ModDialogIcons;
  p.windowItem = DrawWindowItem_ModDialogIcons;
  p.paneRider = DrawPaneRider_ModDialogIcons;
}

// ---- frames and shadows ----------------------------------------------------------------

void SimpleFrame_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  // The frame lies one pixel outside the item's rect.
  FrameRect_PDraw(InsetRect_PTypes(ToRect(it->rect), -1, -1));
}

void DrawDropShadow_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  RGBColour fore = GetForeColor_PDraw();
  // The item being dragged or whose pop-up is open.
  bool selecting = i == ActiveItem_ModDialogTools && ActiveSelectionMode_ModDialogTools == 1;
  if (selecting) RGBForeColor_PDraw(Red_Graphics);
  PRect r = InsetRect_PTypes(ToRect(it->rect), -1, -1);
  FrameRect_PDraw(r);
  // The shadow is a line under the frame starting 2 pixels in from the left, then up the right
  // side to 3 pixels below the top.
  MoveTo_PDraw(r.left + 2, r.bottom);
  LineTo_PDraw(r.right, r.bottom);
  LineTo_PDraw(r.right, r.top + 3);
  if (selecting) RGBForeColor_PDraw(fore);
}

void DropShadow_ModDialogIcons(int32_t i) {
  DrawNewText_ModDialog(i, 0);
  DrawDropShadow_ModDialogIcons(i);
}

void FrameButton_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  DrawNewText_ModDialog(i, 0);
  FrameRoundRect_PDraw(ToRect(it->rect), kButtonCorner, kButtonCorner);
}

void FrameDefaultButton_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  FrameButton_ModDialogIcons(i);
  PenState_ModDialogIcons pen = SavePen_ModDialogIcons();
  PenSize_PDraw(3, 3);
  // A 3-pixel ring, 4 pixels outside the button, marks the default button.
  FrameRoundRect_PDraw(InsetRect_PTypes(ToRect(it->rect), -4, -4), kDefaultCorner, kDefaultCorner);
  RestorePen_ModDialogIcons(pen);
}

// ---- texts and values ------------------------------------------------------------------------

void TextOnly_ModDialogIcons(int32_t i) { DrawNewText_ModDialog(i, 0); }

void FrameText_ModDialogIcons(int32_t i) {
  DrawNewText_ModDialog(i, 0);
  SimpleFrame_ModDialogIcons(i);
}

void FrameNumber_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  // The value is turned into text first. A framed number then gets its prefix put in front, taking
  // at most one character less than the field's size.
  ConvertToString_ModDialogTools(i);
  if (it->kind == FramedNumber_ItemKind) {
    Insert_Strings(it->text, StrIn(it->part.number.prefix, int32_t(sizeof it->part.number.prefix) - 1), 0);
  }
  DrawNewText_ModDialog(i, 0);
  SimpleFrame_ModDialogIcons(i);
}

void GetDragText_ModDialogIcons(int32_t i) { ConvertToString_ModDialogTools(i); }

void DrawDragItem_ModDialogIcons(int32_t i) {
  ConvertToString_ModDialogTools(i);
  DropShadow_ModDialogIcons(i);
}

void GetPopupText_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it || !it->value) return;
  // The variable's first byte is a zero-based index, while list entries are numbered from 1, so
  // value 0 shows entry 1.
  int32_t index = *static_cast<const uint8_t*>(it->value);
  GetListText_ModDialogUt(*DialogPtr_ModDialog, i, index + 1, it->text);
}

void DrawListItem_ModDialogIcons(int32_t i) {
  GetPopupText_ModDialogIcons(i);
  DropShadow_ModDialogIcons(i);
}

void DrawFramedListItem_ModDialogIcons(int32_t i) {
  GetPopupText_ModDialogIcons(i);
  FrameText_ModDialogIcons(i);
}

void DrawWindowItem_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  FrameWindow_Graphics(it->part.window.graphics, DialogPtr_ModDialog->window, 1, 1);
}

// ---- marks ---------------------------------------------------------------------------------------

void CheckBox_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  const CheckPart& c = it->part.check;
  // The text starts past the mark by the part's gap plus textX. The mark is crossed when the
  // variable's byte differs from offValue, not merely when it is nonzero.
  DrawNewText_ModDialog(i, c.gap + it->textX);
  RGBColour fore = GetForeColor_PDraw();
  if (it->inverted) RGBForeColor_PDraw(kWhite);
  FrameRect_PDraw(ToRect(c.mark));
  if (it->value && *static_cast<const uint8_t*>(it->value) != c.offValue) Cross(c.mark);
  if (it->inverted) RGBForeColor_PDraw(fore);
}

void MultiCheck_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  const CheckPart& c = it->part.check;
  // The text follows the last box. The variable is read as a 16-bit set, bit n crossing box n, so
  // boxes from 16 on are never crossed. Boxes stop when one would pass the item's right edge. With
  // a mark from 10 to 20 and pitch 12, boxes start at 10, 22 and 34.
  DrawNewText_ModDialog(i, c.gap + (it->digits - 1) * c.pitch + it->textX);
  uint16_t set = 0;
  if (it->value) std::memcpy(&set, it->value, sizeof set);
  RangeColour colour;
  colour.saved = GetForeColor_PDraw();
  DialogRect b = c.mark;
  for (int32_t n = 0; n < it->digits && b.right <= it->rect.right; ++n) {
    colour.Set(*it, n);
    FrameRect_PDraw(ToRect(b));
    if (n < 16 && (set & (1u << n))) Cross(b);
    b.left = int16_t(b.left + c.pitch);
    b.right = int16_t(b.right + c.pitch);
  }
  colour.Restore();
}

void MultiCheckLabel_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  const CheckPart& c = it->part.check;
  DrawNewText_ModDialog(i, c.gap + (it->digits - 1) * c.pitch + it->textX);
  RangeColour colour;
  colour.saved = GetForeColor_PDraw();
  TextFont_PDraw(it->font);
  TextSize_PDraw(ScaledSize_ModDialogIcons(it->size));
  TextMode_PDraw(SrcOr_PDraw);
  TextFace_PDraw(it->style);
  // Each digit goes 1 pixel inside its box's left edge at the item's baseline, as long as the
  // box's inner width still fits in the item.
  int32_t x = c.mark.left + 1;
  int32_t w = int32_t(c.mark.right) - c.mark.left - 2;
  int32_t y = int32_t(it->rect.top) + it->textBaseline;
  for (int32_t n = 0; n < it->digits && it->rect.right >= x + w; ++n) {
    colour.Set(*it, n);
    // Labels count from firstLabel modulo 10, made non-negative: with firstLabel -1, box 0 is
    // labelled 9 and box 1 is labelled 0.
    int32_t digit = ((n + c.firstLabel) % 10 + 10) % 10;
    char text = char('0' + digit);
    MoveTo_PDraw(x, y);
    DrawText_PDraw(&text, 1);
    x += c.pitch;
  }
  colour.Restore();
}

void RadioButton_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  // The text starts 16 pixels in, past a 12-pixel circle placed 2 pixels from the left and centred
  // vertically. The circle is filled, 3 pixels inset, when the byte differs from offValue.
  DrawNewText_ModDialog(i, 16);
  int32_t left = it->rect.left;
  int32_t m = (int32_t(it->rect.top) + it->rect.bottom) / 2;
  PRect circle = MakeRect_PTypes(left + 2, m - 6, left + 14, m + 6);
  FrameOval_PDraw(circle);
  if (it->value && *static_cast<const uint8_t*>(it->value) != it->part.radio.offValue) {
    PaintOval_PDraw(InsetRect_PTypes(circle, 3, 3));
  }
}

// ---- panes ------------------------------------------------------------------------------------------

void DrawPaneRider_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  DrawNewText_ModDialog(i, 0);
  const DialogRect& r = it->rect;
  // The item is drawn as a tab. When its variable is on, the bottom edge is left open, joining the
  // tab to the pane below; otherwise the bottom is drawn. The top corners are cut by 5 pixels.
  if (VariableTrue(*it)) {
    MoveTo_PDraw(r.left, r.bottom);
  } else {
    MoveTo_PDraw(r.right, r.bottom);
    LineTo_PDraw(r.left, r.bottom);
  }
  LineTo_PDraw(r.left, r.top + 5);
  LineTo_PDraw(r.left + 5, r.top);
  LineTo_PDraw(r.right - 5, r.top);
  LineTo_PDraw(r.right, r.top + 5);
  LineTo_PDraw(r.right, r.bottom);
}

void DrawPaneRect_ModDialogIcons(int32_t i) {
  DialogItem* it = ItemOf(i);
  if (!it) return;
  const DialogRect& r = it->rect;
  const DialogRect& in = it->part.pane.inner;
  // An empty inner rect (top equal to bottom) gives only a line along the item's bottom, from x 0
  // to its left and from its right to the window's right edge, leaving the part under the item
  // open.
  if (in.top == in.bottom) {
    DialogItem* zero = DialogPtr_ModDialog->items[0];
    int32_t right = zero ? zero->rect.right : r.right;
    MoveTo_PDraw(0, r.bottom);
    LineTo_PDraw(r.left, r.bottom);
    MoveTo_PDraw(r.right, r.bottom);
    LineTo_PDraw(right, r.bottom);
    return;
  }
  // Otherwise the inner rect is erased in the item's background colour. The outline runs from the
  // item's right along its bottom to the inner rect, around the inner rect's right, bottom and
  // left sides, and back to the item's left.
  RGBBackColor_PDraw(it->backColour);
  EraseRect_PDraw(ToRect(in));
  MoveTo_PDraw(r.right, r.bottom);
  LineTo_PDraw(in.right, r.bottom);
  LineTo_PDraw(in.right, in.bottom);
  LineTo_PDraw(in.left, in.bottom);
  LineTo_PDraw(in.left, r.bottom);
  LineTo_PDraw(r.left, r.bottom);
}

// ---- glyphs -------------------------------------------------------------------------------------------

void ArrowLeft_ModDialogIcons(int32_t i) { DrawArrow_33(i, 0); }
void ArrowRight_ModDialogIcons(int32_t i) { DrawArrow_33(i, 1); }
void ArrowUp_ModDialogIcons(int32_t i) { DrawArrow_33(i, 2); }
void ArrowDown_ModDialogIcons(int32_t i) { DrawArrow_33(i, 3); }
void ArrowLeftRight_ModDialogIcons(int32_t i) { DrawArrow_33(i, 4); }
void ArrowUpDown_ModDialogIcons(int32_t i) { DrawArrow_33(i, 5); }
void ArrowHCenter_ModDialogIcons(int32_t i) { DrawArrow_33(i, 6); }
void ArrowVCenter_ModDialogIcons(int32_t i) { DrawArrow_33(i, 7); }
// Shapes 8 and 9 are triangles; shapes 0 to 7 are arrows and centring marks.
void ShowIcon_ModDialogIcons(int32_t i) { DrawArrow_33(i, 8); }
void HideIcon_ModDialogIcons(int32_t i) { DrawArrow_33(i, 9); }

void ErrorIcon_ModDialogIcons(int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = ItemOf(i);
  // Unlike the other procedures this one sets the port itself, so it needs the dialog's window.
  if (!it || !d->window) return;
  GraphPortSave save;
  if (!SetPort_Graphics(d->window, save)) return;
  PenState_ModDialogIcons pen = SavePen_ModDialogIcons();
  RGBColour back = GetBackColor_PDraw();
  RGBColour fore = GetForeColor_PDraw();

  SimpleFrame_ModDialogIcons(i);
  bool on = VariableTrue(*it);
  // When on, the background is the highlight colour and the letter is white, or black when
  // inverted. When off, the background is the item's own and the letter is black, or white when
  // inverted.
  if (on) {
    RGBBackColor_PDraw(HighColour_ModDialogIcons(*it));
    RGBForeColor_PDraw(it->inverted ? kBlack : kWhite);
  } else {
    RGBBackColor_PDraw(it->backColour);
    RGBForeColor_PDraw(it->inverted ? kWhite : kBlack);
  }
  const DialogRect& r = it->rect;
  EraseRect_PDraw(ToRect(r));

  int32_t h, w, m, x, y;
  // Centred, the letter fills the item: height minus 5 tall, width minus 6 wide, with a middle bar
  // three quarters of that width. Otherwise it is sized by the font size and stands on the text
  // baseline at textX; size 12 gives height 11, width 8 and middle bar 5. x is the right end of
  // the top bar.
  if (it->alignment == Centre_Alignment) {
    h = int32_t(r.bottom) - r.top - 5;
    w = int32_t(r.right) - r.left - 6;
    m = w * 3 / 4;
    x = r.left + w + 2;
    y = r.top + 2;
  } else {
    h = it->size - 1;
    w = h * 3 / 4;
    m = h / 2;
    x = r.left + it->textX + w;
    y = r.top + it->textBaseline - h;
  }
  // The letter E: top bar, stem, bottom bar, then the shorter middle bar.
  MoveTo_PDraw(x, y);
  Line_PDraw(-w, 0);
  Line_PDraw(0, h);
  Line_PDraw(w, 0);
  Move_PDraw(-w, -(h / 2));
  Line_PDraw(m, 0);

  // A disabled item is greyed by clearing a gray pattern over it.
  if (!ItemEnabled_ModDialogIcons(*it)) {
    PenMode_PDraw(PatBic_PDraw);
    PenPat_PDraw(Gray_PTypes);
    PaintRect_PDraw(ToRect(r));
  }
  RGBForeColor_PDraw(fore);
  RGBBackColor_PDraw(back);
  RestorePen_ModDialogIcons(pen);
  EndPort_Graphics(d->window, save);
}

// ---- key labels -------------------------------------------------------------------------------------------

void ShowCommandKey_ModDialogIcons(int32_t i, bool show) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = ItemOf(i);
  // Only defined items with a variable and a known kind get a label.
  if (!it || !it->defined || !it->value || it->kind == NotKnown_ItemKind) return;
  int32_t offset = 0;
  // For radio buttons, check boxes and multi-checks the label starts past the mark.
  if (it->kind >= RadioButton_ItemKind && it->kind <= MultiCheck_ItemKind) offset = TextGap(*it);

  // Hiding draws the item anew through UpdateItem_ModDialog, but only when it has a key name.
  if (!show) {
    char name[16];
    KeyToString_ModDialogUt(it->keyKind, it->keyChar, it->keyModifiers, StrOut(name, 14));
    if (name[0] != 0) UpdateItem_ModDialog(d, i);
    return;
  }

  // The item becomes a label for the drawing and is given back unchanged.
  const DialogItem saved = *it;
  // Key kinds up to Consumed_KeyKind have no key to show.
  if (it->keyKind > Consumed_KeyKind) {
    KeyToString_ModDialogUt(it->keyKind, it->keyChar, it->keyModifiers, StrOut(it->text, 78));
  }
  if (it->keyKind > Consumed_KeyKind && it->text[0] != 0) {
    DialogItem* zero = d->items[0];
    int32_t windowWidth = zero ? int32_t(zero->rect.right) - zero->rect.left : 32767;
    it->kind = Text_ItemKind;
    it->valueType = String_ValueType;
    it->value = it->text;
    it->length = 79;
    it->backColour = kWhite;
    it->enabled = true;
    it->font = kKeyLabelFont;
    it->size = kKeyLabelSize;
    it->style = 0;
    it->inverted = false;
    it->alignment = Centre_Alignment;
    it->textX = 0;
    it->textBaseline = 0;
    // The label sits 3 pixels past any mark and 1 pixel below the item's top, and is 11 pixels
    // high from there. Its width comes from LabelWidth, and it is moved left to end at the
    // window's width when it would go past it.
    it->rect.left = int16_t(std::clamp<int32_t>(it->rect.left + offset + 3, -32768, 32767));
    it->rect.top = int16_t(std::clamp<int32_t>(it->rect.top + 1, -32768, 32767));
    it->rect.bottom = int16_t(std::clamp<int32_t>(it->rect.top + 11, -32768, 32767));
    UpdateItemFont_ModDialogTools(i);
    int32_t width = LabelWidth(it->text);
    int32_t right = it->rect.left + width;
    int32_t left = it->rect.left;
    if (right > windowWidth) {
      right = windowWidth;
      left = right - width;
    }
    it->rect.left = int16_t(std::clamp<int32_t>(left, -32768, 32767));
    it->rect.right = int16_t(std::clamp<int32_t>(right, -32768, 32767));
    // Key characters 255 and 254 are shown as up-down and left-right arrows instead of text.
    if (saved.keyChar == 255) {
      ClearItem_ModDialog(d, i);
      ArrowUpDown_ModDialogIcons(i);
    } else if (saved.keyChar == 254) {
      ClearItem_ModDialog(d, i);
      ArrowLeftRight_ModDialogIcons(i);
    } else {
      DrawNewText_ModDialog(i, 0);
    }
    SimpleFrame_ModDialogIcons(i);

    // A list's second key is labelled right after the first, using the first key's modifiers.
    if (saved.kind == List_ItemKind) {
      KeyToString_ModDialogUt(saved.part.list.key2Kind, saved.part.list.key2Char, saved.keyModifiers,
                              StrOut(it->text, 78));
      if (it->text[0] != 0) {
        int32_t second = it->rect.right;
        it->rect.left = int16_t(second);
        it->rect.right = int16_t(std::clamp<int32_t>(second + LabelWidth(it->text), -32768, 32767));
        DrawNewText_ModDialog(i, 0);
        SimpleFrame_ModDialogIcons(i);
      }
    }
  }
  *it = saved;
}
