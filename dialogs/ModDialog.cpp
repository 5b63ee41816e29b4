// The dialog core: opening, showing and closing dialogs, drawing their
// items, and the events and messages they receive. Selecting and executing
// items is in ModDialogSelect.cpp, value dragging and item moving in
// ModDialogDrag.cpp, macro playback in ModDialogMacro.cpp; the helpers they
// share are declared in ModDialogParts.h.
#include "dialogs/ModDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <string>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Strings.h"
#include "core/TellTaleFile.h"
#include "dialogs/IODialog.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogMouse.h"
#include "dialogs/ModDialogParts.h"
#include "dialogs/ModDialogPopup.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PRegion.h"
#include "platform/PScreen.h"
#include "window/ANSITerm.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"
#include "window/Mouse.h"

using namespace moddialog;

namespace moddialog {

bool initialized = false;

// White and black are the only text colours items are drawn in. A white back colour on item 0 at
// opening is also the mark that it takes the window's own back colour instead.
constexpr RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColour kBlack{0, 0, 0};
// An edit item on a colour this dark gets a white background.
constexpr int32_t kDarkEditColour = 39000;
// Item 0's colour below this sum is not nearly white: the window is
// cleared before every full redraw.
constexpr int32_t kNearlyWhite = 196600;
// Width and height of the rounded corners of buttons, switches and Drag2 items. Inverting and
// erasing use the same value, so the pressed look covers exactly the drawn shape.
constexpr int32_t kButtonCorner = 10;

// Returns null for a null dialog, a record without items, or an index below 1 or above itemCount,
// so item 0 (the window itself) is never returned here. The slot itself may still hold null.
DialogItem* ItemOf(DialogRecord* d, int32_t i) {
  if (!d || !d->items || i < 1 || i > d->itemCount) return nullptr;
  return d->items[i];
}

// Works on DialogPtr_ModDialog, so callers must have made the intended dialog current, as
// ForOneDo_ModDialog and ForAllDo_ModDialog do through GetState_ModDialogTools.
DialogItem* CurrentItem(int32_t i) { return ItemOf(DialogPtr_ModDialog, i); }

// Item 0 carries the window-wide settings: back colour, title text and the frame rectangle.
DialogItem* ItemZero(DialogRecord* d) { return d && d->items ? d->items[0] : nullptr; }

// DialogRect stores top, left, bottom, right, while MakeRect_PTypes takes left, top, right,
// bottom, so the fields are reordered here.
PRect ToRect(const DialogRect& r) { return MakeRect_PTypes(r.left, r.top, r.right, r.bottom); }

// Sums the three 16-bit channels in 32 bits, giving a range of 0 to 196605; white gives 196605,
// which is at or above kNearlyWhite (196600).
int32_t ColourSum(const RGBColour& c) { return int32_t(c.red) + c.green + c.blue; }

// A boolean variable is the first byte behind value; an item without a value counts as false.
bool VariableTrue(const DialogItem& it) {
  return it.value && *static_cast<const uint8_t*>(it.value) != 0;
}

// Greys a rectangle: every other pixel becomes the back colour.
void GreyRect(const PRect& r) {
  // The pen mode is saved and put back, but the pen pattern is afterwards set to the dialogs' line
  // pattern rather than to the one in use before.
  int16_t mode = GetPenMode_PDraw();
  PenMode_PDraw(PatBic_PDraw);
  PenPat_PDraw(Gray_PTypes);
  PaintRect_PDraw(r);
  PenMode_PDraw(mode);
  PenPat_PDraw(LinePattern_ModDialogIcons());
}

// ---- inverted look and erasing -------------------------------------------------

void DoInvertItem_55(int32_t i) {
  // Inversion is a toggle, so calling this twice restores the look; the redraw flags mark the
  // dialog and item as changed on screen.
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  // An invisible item is left entirely unchanged, including its invertPhase.
  if (!it || !IsVisible_ModDialog(d, i)) return;
  d->needsUpdate = true;
  it->needsRedraw = true;
  // Phase 0 or 2 becomes 1, and phase 1 becomes 2.
  it->invertPhase = it->invertPhase == 1 ? 2 : 1;
  PRect r = ToRect(it->rect);
  switch (it->kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case Drag2_ItemKind:
      InvertRoundRect_PDraw(r, kButtonCorner, kButtonCorner);
      break;
    case NotKnown_ItemKind:
    case List_ItemKind:
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
      break;
    default:
      // Relies on the kind order: only kinds up to Pane_ItemKind get a rectangular inversion, and
      // higher kinds are not inverted at all.
      if (it->kind <= Pane_ItemKind) InvertRect_PDraw(r);
      break;
  }
}

// Sets the pressed look of a button or mark (kinds 1 to 5).
void SetInverted_56(int32_t i, bool on) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  // Only the kinds from Button_ItemKind to MultiCheck_ItemKind, in enum order, have a pressed
  // look.
  if (!it || it->kind < Button_ItemKind || it->kind > MultiCheck_ItemKind) return;
  // A hidden item only forgets its highlight, so a later call with on set will invert it once it
  // is drawn.
  if (!IsVisible_ModDialog(d, i)) {
    it->highlighted = false;
    return;
  }
  // Inverts only on a real change; inverting on a repeated "on" would undo the pressed look.
  if (on != it->highlighted) DoInvertItem_55(i);
  it->highlighted = on;
}

// Erases the area an item draws on with the current back colour.
void DoEraseItem_58(int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it || !IsVisible_ModDialog(d, i)) return;
  d->needsUpdate = true;
  it->needsRedraw = true;
  PRect r = ToRect(it->rect);
  switch (it->kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case Drag2_ItemKind: {
      // A default button draws a thicker frame outside its rectangle, so more must be erased. For
      // example, a rectangle with left 10 and right 90 is erased from 6 to 94, while a plain
      // button is erased from 9 to 91.
      bool asDefault = it->drawProc == DrawProcs_ModDialogTools.frameDefaultButton;
      int32_t grow = asDefault ? 4 : 1;
      EraseRect_PDraw(InsetRect_PTypes(r, -grow, -grow));
      break;
    }
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
    case Text_ItemKind:
    case User_ItemKind:
      EraseRect_PDraw(r);
      break;
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case FramedBool_ItemKind:
      // Framed kinds draw a one-pixel frame just outside their rectangle.
      EraseRect_PDraw(InsetRect_PTypes(r, -1, -1));
      break;
    case Pane_ItemKind: {
      const DialogRect& in = it->part.pane.inner;
      // The inner rectangle is erased only when it has height, that is when top differs from
      // bottom.
      if (in.top != in.bottom) EraseRect_PDraw(ToRect(in));
      EraseRect_PDraw(r);
      break;
    }
    default:
      // Other kinds are erased one pixel beyond their left and top and two pixels beyond their
      // right and bottom.
      EraseRect_PDraw(MakeRect_PTypes(r.left - 1, r.top - 1, r.right + 2, r.bottom + 2));
      break;
  }
}

// Shows the item's variable: its update procedure may refresh the variable
// first, then a visible item is drawn. Only the value-bearing kinds are
// drawn unless always is set.
void DoUpdateItemValue_54(int32_t i, bool always) {
  // Returns early for items without a value, whatever always says.
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it || !it->value) return;
  switch (it->kind) {
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case FramedBool_ItemKind:
    case Drag_ItemKind:
    case EditText_ItemKind:
    case List_ItemKind:
    case FramedList_ItemKind:
      // Value-bearing kinds are always redrawn, so UpdateValues_ModDialog (always false) still
      // refreshes exactly these.
      always = true;
      break;
    default:
      break;
  }
  if (!always) return;
  // The update procedure can copy the client's state into the variable before it is drawn.
  if (it->updateProc) it->updateProc();
  // The update procedure may have changed the item list.
  it = CurrentItem(i);
  if (!it || !IsVisible_ModDialog(d, i)) return;
  d->needsUpdate = true;
  it->needsRedraw = true;
  // The drawing itself is left to the item's draw procedure, for example DrawNewText_ModDialog for
  // text kinds.
  if (it->drawProc) it->drawProc(i);
}

// These adapters fit the ItemFlagProc signature and ignore the flag.
void EraseProc(int32_t i, bool) { DoEraseItem_58(i); }
void InvertProc(int32_t i, bool) { DoInvertItem_55(i); }

// Erases in the item's own back colour, then puts back the previous back colour.
void ClearProc(int32_t i, bool) {
  DialogItem* it = CurrentItem(i);
  if (!it || !IsVisible_ModDialog(DialogPtr_ModDialog, i)) return;
  RGBColour back = GetBackColor_PDraw();
  RGBBackColor_PDraw(it->backColour);
  DoEraseItem_58(i);
  RGBBackColor_PDraw(back);
}

// Erases with item 0's back colour, so the item merges into the window background. The back colour
// is not restored afterwards, and the item's hidden flag is not set.
void HideProc(int32_t i, bool) {
  DialogItem* zero = ItemZero(DialogPtr_ModDialog);
  if (zero) RGBBackColor_PDraw(zero->backColour);
  DoEraseItem_58(i);
}

// The full redraw, with erasing forced or not.
void DoUpdate_66(DialogRecord* d, bool erase) {
  // GetState_ModDialogTools makes d current and its window the port. When that fails nothing is to
  // be reset; when the port was not set, the state is reset at once.
  if (!d || !d->visible) return;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return;
  if (!state.portSet || !d->items || !d->items[0]) {
    ResetState_ModDialogTools(state);
    return;
  }
  DialogItem& zero = *d->items[0];
  // Clearing the menu hook item keeps DrawNewText_ModDialog from inverting a hooked item during
  // this redraw.
  MenuHookItem_ModDialogTools = 0;
  UpdateWindowPosition_ModDialogUt(*d);
  // In the background the last known front state is kept.
  if (!gInBackground_MacEnv) d->inFront = IsInFront_ModWindow(d->window);
  d->showing = d->visible && !d->packed;
  d->needsUpdate = true;
  zero.needsRedraw = true;
  RGBBackColor_PDraw(zero.backColour);
  // The whole window is erased when forced, or when item 0's back is darker than nearly white.
  // White (sum 196605) is erased only when forced.
  if (erase || ColourSum(zero.backColour) < kNearlyWhite) {
    GraphicsWindow* w = d->window;
    EraseRect_PDraw(MakeRect_PTypes(w->left, w->top, w->right, w->bottom));
  }
  // The dialog's own update procedure runs before any item is drawn, so items are drawn over what
  // it paints.
  if (d->updateProc) d->updateProc();

  bool activePane = false;
  // Items are drawn from the highest index down, so lower-numbered items end up on top where they
  // overlap.
  for (int32_t k = d->itemCount; k >= 1; --k) {
    DialogItem* it = CurrentItem(k);
    if (!it) continue;
    if (it->kind != Pane_ItemKind) {
      DoUpdateItemValue_54(k, true);
    } else if (IsVisible_ModDialog(d, k)) {
      // For a pane whose variable is true (the active rider), only its pane rectangle is drawn in
      // this pass; its item follows in the second pass.
      if (VariableTrue(*it)) {
        DrawPaneRect_ModDialogIcons(k);
        activePane = true;
      } else {
        DoUpdateItemValue_54(k, true);
      }
    }
  }
  // The active riders go on top of the other items.
  if (activePane) {
    // The second pass draws each visible active pane after all other items, so it covers them.
    for (int32_t k = d->itemCount; k >= 1; --k) {
      DialogItem* it = CurrentItem(k);
      if (it && it->kind == Pane_ItemKind && IsVisible_ModDialog(d, k) && VariableTrue(*it)) {
        DoUpdateItemValue_54(k, true);
      }
    }
  }
  if (d->inFront && !d->packed) ResizeIcon_ModDialogTools(d, 0, true);
  // Validating clears the window's pending update, so this redraw does not trigger another.
  Validate_ModWindow(d->window);
  // Flushes the drawing for an open, showing window and clears needsUpdate.
  ForceUpdate_ModDialog(d);
  ResetState_ModDialogTools(state);
}

// One run of a line of text: from pen position, or at the line's start
// placed by the alignment.
struct TextRun {
  // Index of the run's first character in the text.
  int32_t start;
  // A run stops at the end of its line or at a highlight boundary.
  int32_t end;  // exclusive
};

// Draws the lines of text (characters 0..lastIndex at most) into the item.
void DrawLines(DialogItem& it, const char* text, int32_t lastIndex, int32_t xShift, const RGBColour& normal,
               const RGBColour& high) {
  const PRect r = ToRect(it.rect);
  const int32_t width = r.right - r.left;
  // A negative highlightFirst means no highlight. Otherwise runs are cut at highlightFirst and
  // highlightLast, and the characters after index first up to index last are drawn in the high
  // colour.
  const int32_t first = it.highlightFirst;
  const int32_t last = it.highlightLast;
  const bool split = first >= 0;
  // The spacing is scaled by the font factor and rounded; for example, 12 with a factor of 1.25
  // gives 15.
  const int32_t spacing = int32_t(std::lround(it.lineSpacing * FontFactor_MacEnv));
  int32_t y = it.textBaseline;
  int32_t pos = 0;
  bool lineStart = true;
  bool inHigh = false;
  while (pos <= lastIndex) {
    TextRun run{pos, pos};
    // A run grows until NUL, a carriage return, lastIndex, or a highlight boundary.
    while (run.end <= lastIndex && text[run.end] != 0 && text[run.end] != '\r') {
      ++run.end;
      // With first 3 and last 7 in "abcdefghij", the runs are [0,3) normal, [3,7) high and [7,10)
      // normal.
      if (split && (run.end == first || run.end == last)) break;
    }
    int32_t n = run.end - run.start;
    if (lineStart) {
      int32_t x = it.textX;
      // Alignments from Centre_Alignment to CentreInTextX_Alignment, in enum order, are placed by
      // the first run's width; others start at textX.
      if (it.alignment >= Centre_Alignment && it.alignment <= CentreInTextX_Alignment) {
        int32_t runWidth = n > 0 ? TextWidth_PDraw(text + run.start, n) : 0;
        // For example, with width 100, no shift and a run 40 wide, D is 60. Centre gives x 30;
        // Right with textX 5 gives 55; CentreInTextX with textX 6 gives 27.
        int32_t D = width - xShift - runWidth;
        if (it.alignment == CentreInTextX_Alignment) {
          x = (D - it.textX) / 2;
          // When the halved space would start before 1, the run is pushed right against textX
          // instead.
          if (x < 1) x = D - it.textX;
        } else {
          if (it.alignment == Right_Alignment) {
            x = D - it.textX;
          } else {
            x = D / 2;
            // Centring writes the computed x back into textX, so the item keeps the last centred
            // offset.
            it.textX = int16_t(std::clamp<int32_t>(x, -32768, 32767));
          }
          if (x < 1) x = 1;
        }
      }
      // Coordinates are summed in 64 bits and saturated, so a large shift cannot overflow.
      MoveTo_PDraw(Saturate32_PTypes(int64_t(r.left) + x + xShift), Saturate32_PTypes(int64_t(r.top) + y));
      lineStart = false;
    }
    if (n > 0) {
      // A run is high when its end lies after first and no later than last.
      bool high_ = split && run.end > first && run.end <= last;
      if (high_ != inHigh) {
        // The fore colour is switched only when the highlight state changes between runs.
        RGBForeColor_PDraw(high_ ? high : normal);
        inHigh = high_;
      }
      DrawText_PDraw(text + run.start, n);
    }
    pos = run.end;
    // The text ends at lastIndex or at NUL.
    if (pos > lastIndex || text[pos] == 0) break;
    if (text[pos] == '\r') {
      ++pos;
      // A CR LF pair counts as one line break.
      if (pos <= lastIndex && text[pos] == '\n') ++pos;
      // No further lines are drawn once the current baseline lies below the item's bottom.
      if (r.top + y > r.bottom) break;
      y += spacing;
      lineStart = true;
    }
  }
  // Leaves the normal colour set if the text ended inside a highlight.
  if (inHigh) RGBForeColor_PDraw(normal);
}

}  // namespace moddialog

void InitModule_ModDialog() {
  // Later calls return at once, so every entry point may call this first.
  if (initialized) return;
  initialized = true;
  // The modules this one calls are initialised before any of its state is set.
  InitModule_Hooks();
  InitModule_Strings();
  InitModule_TellTaleFile();
  InitModule_Graphics();
  InitModule_ModWindow();
  InitModule_ModDialogUt();
  InitModule_ModDialogTools();
  InitModule_ModDialogIcons();
  InitModule_MacrosTools();
  InitModule_Mouse();
  InitModule_ModMenus();
  InitModule_ANSITerm();
  // Lets ModDialogTools flush dialogs through this module without depending on it.
  ForceUpdate_ModDialogTools = ForceUpdate_ModDialog;

  WriteAllDialogs_ModDialog = false;
  AbortAction_ModDialog = false;
  MouseDoubleTime_2 = 0;
  LastSelectedItem_ModDialog = 0;
  LastSelectionMode_ModDialog = 0;
  RecordingActive_ModDialog = false;
  MenuHookItem_ModDialogTools = 0;
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveChar_ModDialogTools = 0;
  ActiveModifiers_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = 0;
  InputString_ModDialogTools[0] = 0;
  ConversionOK_ModDialogTools = true;
  DiaFilesPath_IODialog[0] = 0;
  // Mode 2 or 3 is switched by Caps Lock in Process_ModDialog; modes 1 and 3 mean configuration.
  ConfigMode_ModDialogTools = 2;
  RelativeChange_ModDialogTools = false;
  WasRelativeChange_ModDialogTools = false;
  // Every hook gets a do-nothing procedure, so callers call them without testing for null.
  UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
  RecordProc_ModDialogTools = NoRecordProc_ModDialogUt;
  AuditBeforeProc_ModDialogTools = NoAuditBefore_ModDialogUt;
  AuditAfterProc_ModDialogTools = NoAuditAfter_ModDialogUt;
  DefaultLoopProc_ModDialogTools = NoItem_ModDialogUt;
  MinAccessLevel_ModDialogTools = 0;
  // The root record heads the list of open dialogs. Making it current means DialogPtr_ModDialog
  // starts out pointing to a record rather than null.
  ClearRecord_ModDialogUt(RootDialog_ModDialogTools);
  DialogPtr_ModDialog = &RootDialog_ModDialogTools;
  InitModule_ModDialogPopup();
  // The presence of the tell-tale file switches to combined names; this must happen before
  // SetNamingForm_MacrosTools reads the setting.
  if (Exists_TellTaleFile("CombinedNames.On")) CombinedNames_MacEnv = true;
  SetNamingForm_MacrosTools();
  if (Exists_TellTaleFile("WriteAllDialogs.On")) WriteAllDialogs_ModDialog = true;
}

// ---- text --------------------------------------------------------------------------

void DrawNewText_ModDialog(int32_t i, int32_t xShift) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  // Nothing is drawn for a dialog without a window; pen and colours are saved below and restored
  // at the end.
  if (!it || !d->window) return;
  const PRect r = ToRect(it->rect);
  PenState_ModDialogIcons pen = SavePen_ModDialogIcons();
  RGBColour fore = GetForeColor_PDraw();
  RGBColour back = GetBackColor_PDraw();
  BackPat_PDraw(White_PTypes);

  // Colours.
  RGBColour colour = it->backColour;
  bool light = it->inverted;
  bool pressed = it->highlighted;
  // A switch or framed boolean shows its state by colour: when true, it is drawn in the high
  // colour with light and dark swapped, and it never gets the pressed inversion.
  if (it->kind == Switch_ItemKind || it->kind == FramedBool_ItemKind) {
    pressed = false;
    if (VariableTrue(*it)) {
      colour = HighColour_ModDialogIcons(*it);
      light = !light;
    }
  }
  RGBColour textColour = light ? kWhite : kBlack;
  RGBColour backColour = colour;
  // The edit item on a dark colour gets a white back so its black text stays readable; for
  // example, a colour sum of 30000 is at or below 39000 and gets white.
  if (!light && d->editItem == i && ColourSum(colour) <= kDarkEditColour) backColour = kWhite;
  RGBForeColor_PDraw(textColour);
  RGBBackColor_PDraw(backColour);

  // The text and the erasing by kind.
  const char* text = it->text;
  // By default up to the whole text array may be drawn.
  int32_t lastIndex = int32_t(sizeof it->text) - 1;
  char stars[80];
  switch (it->kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case Drag2_ItemKind: {
      char* own = it->kind == Button_ItemKind   ? it->part.button.drawText
                  : it->kind == Switch_ItemKind ? it->part.switchItem.drawText
                                                : it->part.drag2.drawText;
      text = own ? own : it->text;
      // A button's text is limited both by its length and by the array's size.
      lastIndex = std::min<int32_t>(it->length - 1, lastIndex);
      EraseRoundRect_PDraw(r, kButtonCorner, kButtonCorner);
      break;
    }
    case Text_ItemKind:
    case FramedText_ItemKind:
      // A client variable, when present, is shown in place of the item's own text.
      text = it->value ? static_cast<const char*>(it->value) : it->text;
      lastIndex = it->length - 1;
      EraseRect_PDraw(r);
      break;
    case EditText_ItemKind:
      text = it->value ? static_cast<const char*>(it->value) : it->text;
      // Edit items use length itself, not length - 1, as the last index.
      lastIndex = it->length;
      // Secret text is replaced by one star per character, up to 79. For example, "abc" gives
      // "***" with lastIndex 3, where the NUL ends drawing.
      if (it->secret) {
        int32_t n = 0;
        while (n <= lastIndex && n < 79 && text[n] != 0) ++n;
        std::memset(stars, '*', size_t(n));
        stars[n] = 0;
        text = stars;
        lastIndex = n;
      }
      EraseRect_PDraw(r);
      break;
    case Pane_ItemKind:
      text = it->part.pane.drawText ? it->part.pane.drawText : it->text;
      lastIndex = std::min<int32_t>(it->length - 1, lastIndex);
      // A pane is erased one pixel inside on the left, top and right, but one pixel below its
      // bottom.
      EraseRect_PDraw(MakeRect_PTypes(r.left + 1, r.top + 1, r.right - 1, r.bottom + 1));
      break;
    default:
      if (it->valueType == String_ValueType && it->value) {
        text = static_cast<const char*>(it->value);
        // A client string holds length + 1 characters.
        if (it->value != it->text && it->length >= 0) lastIndex = std::min<int32_t>(lastIndex, it->length);
      }
      EraseRect_PDraw(r);
      break;
  }

  // Empty text draws nothing, but the grey and inversion steps below still run.
  if (lastIndex >= 0 && text && text[0] != 0) {
    PRegion ownSave;
    // The dialog's region serves as the save area when it exists; otherwise a local region is
    // used.
    PRegion& saved = d->clipRegion ? *d->clipRegion : ownSave;
    GetClip_PDraw(saved);
    PRegion clip;
    // Clipping to the item keeps text inside the item's rectangle.
    SectRect_PRegion(saved, r, clip);
    SetClip_PDraw(clip);
    int16_t textMode = GetTextMode_PDraw();
    TextFont_PDraw(it->font);
    TextSize_PDraw(ScaledSize_ModDialogIcons(it->size));
    TextFace_PDraw(it->style);
    // SrcOr draws only the glyphs over the freshly erased background.
    TextMode_PDraw(SrcOr_PDraw);
    // A one-line name on a button, switch or list (a protocol's, a
    // trace's, a list entry) that is wider than its item shows the
    // characters that fit instead of running past the item's edge.
    const bool named = it->kind == Button_ItemKind || it->kind == Switch_ItemKind || it->kind == List_ItemKind ||
                       it->kind == FramedList_ItemKind;
    if (named && it->highlightFirst < 0) {
      int32_t n = 0;
      while (n <= lastIndex && text[n] != 0 && text[n] != '\r') ++n;
      if (n > lastIndex || text[n] == 0) {
        const int32_t start = it->alignment == Left_Alignment ? std::max<int32_t>(it->textX, 1) : 1;
        // For example, a 79-pixel-wide item with no shift and left text at textX 4 leaves room 76.
        // Characters are dropped from the end until the text fits, keeping at least one.
        const int32_t room = (r.right - r.left) + 1 - xShift - start;
        while (n > 1 && TextWidth_PDraw(text, n) > room) --n;
        lastIndex = std::min(lastIndex, n - 1);
      }
    }
    DrawLines(*it, text, lastIndex, xShift, textColour, HighColour_ModDialogIcons(*it));
    SetClip_PDraw(saved);
    TextMode_PDraw(textMode);
  }

  // Disabled items are greyed after the text is drawn, so the text is greyed too.
  if (!ItemEnabled_ModDialogIcons(*it)) GreyRect(r);
  // The item under a menu hook is shown inverted only while the dialog is in front.
  if (MenuHookItem_ModDialogTools == i && d->inFront) InvertRect_PDraw(r);

  RGBForeColor_PDraw(fore);
  RGBBackColor_PDraw(back);
  RestorePen_ModDialogIcons(pen);
  // The pressed look is inverted last, over the finished drawing and after colours are restored.
  if (pressed) DoInvertItem_55(i);
}

// ---- values and redraw ------------------------------------------------------------------

void UpdateItem_ModDialog(DialogRecord* d, int32_t i) { ForOneDo_ModDialog(d, i, DoUpdateItemValue_54, true); }

// With always false, only the value-bearing kinds are redrawn.
void UpdateValues_ModDialog(DialogRecord* d) { ForAllDo_ModDialog(d, DoUpdateItemValue_54, false); }

// Unlike SetActivePane_ModDialog, this redraw erases only when item 0's back is not nearly white.
void Update_ModDialog(DialogRecord* d) { DoUpdate_66(d, false); }

// Only an open, showing window is flushed, but needsUpdate is cleared in every case.
void ForceUpdate_ModDialog(DialogRecord* d) {
  if (!d) return;
  if (d->open && d->showing) ForceUpdate_Graphics(d->window);
  d->needsUpdate = false;
}

// ---- single items ------------------------------------------------------------------------------

void InvertItem_ModDialog(DialogRecord* d, int32_t i) { ForOneDo_ModDialog(d, i, InvertProc, false); }

void ClearItem_ModDialog(DialogRecord* d, int32_t i) { ForOneDo_ModDialog(d, i, ClearProc, false); }

void HideItem_ModDialog(DialogRecord* d, int32_t i) { ForOneDo_ModDialog(d, i, HideProc, false); }

void PaintItem_ModDialog(DialogRecord* d, int32_t i, const RGBColour& colour) {
  // Requires a showing dialog and an item index from 1 to itemCount.
  if (!d || !d->showing || !ItemOf(d, i)) return;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return;
  if (state.portSet) {
    RGBColour back = GetBackColor_PDraw();
    RGBBackColor_PDraw(colour);
    EraseProc(i, false);
    RGBBackColor_PDraw(back);
  }
  ResetState_ModDialogTools(state);
}

// ---- visibility --------------------------------------------------------------------------------

bool IsVisible_ModDialog(DialogRecord* d, int32_t i) {
  // Unlike ItemOf, this accepts item 0.
  if (!d || !d->items || i < 0 || i > d->itemCount || !d->items[i]) return false;
  const DialogItem& it = *d->items[i];
  // Undefined and hidden items, and those whose right edge is at or left of 0, count as not
  // visible.
  if (!it.defined || it.hidden || it.rect.right <= 0) return false;
  // While a pane is active, items that belong to a pane are visible only when they belong to that
  // one; items without an owner are always visible.
  if (d->activePane != 0 && it.paneOwner != 0) return it.paneOwner == d->activePane;
  return true;
}

bool ItemFullyVisible_ModDialog(DialogRecord* d, int32_t i) {
  if (!d || !d->visible || !d->window || !d->systemWindow) return false;
  PRect r;
  // For item 0, the window's content rectangle is moved so that its top left is at 0,0.
  if (i == 0) {
    UpdateWindowPosition_ModDialogUt(*d);
    PRect content = GetContentRect_PScreen(d->systemWindow);
    r = OffsetRect_PTypes(content, -content.left, -content.top);
  } else {
    if (!IsVisible_ModDialog(d, i)) return false;
    r = ToRect(d->items[i]->rect);
  }
  int32_t device = GetOutputDevice_Graphics(d->window);
  // Only output devices 0 and 1 are checked; others answer false.
  if (device != 0 && device != 1) return false;
  PRegion visible;
  GetVisibleRgn_PScreen(d->systemWindow, visible);
  return RectInRgn_PRegion(r, visible);
}

// local is written only after the dialog passes the checks.
bool PointVisible_ModDialog(DialogRecord* d, PPoint global, PPoint& local) {
  if (!d || !d->visible || !d->systemWindow) return false;
  local = GlobalToLocal_PScreen(GetWindowPort_PScreen(d->systemWindow), global);
  PRegion visible;
  GetVisibleRgn_PScreen(d->systemWindow, visible);
  return PtInRgn_PRegion(local, visible);
}

// ---- panes ------------------------------------------------------------------------------------------

void SetActivePane_ModDialog(DialogRecord* d, int32_t i) {
  if (!d || !d->open) return;
  DialogItem* chosen = ItemOf(d, i);
  if (!chosen) return;
  // IsVisible_ModDialog compares paneOwner with this number, so the loop below already sees the
  // new pane's items.
  d->activePane = chosen->paneNumber;
  for (int32_t k = 1; k <= d->itemCount; ++k) {
    DialogItem* it = ItemOf(d, k);
    // Every visible pane that is true is cleared, so at most the chosen one stays true.
    if (it && it->kind == Pane_ItemKind && it->value && IsVisible_ModDialog(d, k) && VariableTrue(*it)) {
      *static_cast<uint8_t*>(it->value) = 0;
    }
  }
  if (chosen->kind == Pane_ItemKind && chosen->value) *static_cast<uint8_t*>(chosen->value) = 1;
  // A forced, erasing redraw, since the items shown change with the pane.
  DoUpdate_66(d, true);
}

// ---- for one, for all --------------------------------------------------------------------------------

void ForOneDo_ModDialog(DialogRecord* d, int32_t i, ItemFlagProc proc, bool flag) {
  // Nothing runs for a closed dialog, a null proc, or an index outside 1 to itemCount.
  if (!proc || !d || !d->open || !ItemOf(d, i)) return;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return;
  // The state is reset whenever it was obtained, even if the port was not set.
  if (state.portSet) proc(i, flag);
  ResetState_ModDialogTools(state);
}

void ForAllDo_ModDialog(DialogRecord* d, ItemFlagProc proc, bool flag) {
  if (!proc || !d || !d->open) return;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return;
  // Items are visited from the highest index down, like the redraw; the port test lets nothing run
  // when the port was not set.
  for (int32_t k = d->itemCount; k >= 1 && state.portSet; --k) {
    if (ItemOf(d, k)) proc(k, flag);
  }
  ResetState_ModDialogTools(state);
}

// =====================================================================================
// Dialog windows
// =====================================================================================

bool AbortAction_ModDialog = false;
// Tick up to which the next mouse event counts as a double click.
uint32_t MouseDoubleTime_2 = 0;
int32_t LastSelectedItem_ModDialog = 0;
uint8_t LastSelectionMode_ModDialog = 0;

namespace {

// The default does nothing, so ConfigureItem_ModDialog can be called without a test.
void NoConfiguration(DialogRecord*, int32_t, DialogProc) {}

}  // namespace

ConfigureItemProc ConfigureItem_ModDialog = NoConfiguration;

namespace moddialog {

// The width of a packed window's title bar.
constexpr int32_t kPackedWidth = 136;
// A packed window keeps clear of the menu bar and its own title bar.
constexpr int16_t kPackedTop = 38;
// The compact form of a dialog name keeps at most this many characters.
constexpr int32_t kNameHigh = 79;
// Each pass of a loop that follows the mouse waits at most one tick.
constexpr double kPassSeconds = 1.0 / 60.0;

// A null string counts as empty.
int32_t Len(StrIn t) { return t.s ? Length_Strings(t) : 0; }

std::string Str(StrIn t) { return std::string(t.s ? t.s : "", size_t(Len(t))); }

void Line(const std::string& text) { WriteLine_Hooks(text.c_str()); }

// Upper-cases ASCII letters and the Latin-1 lower-case letters 0xE0 to 0xFE, leaving out 0xF7, by
// subtracting 32.
uint8_t Upper(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return uint8_t(c - 32);
  return c;
}

// Strings of different lengths never match.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (Upper(uint8_t(a[k])) != Upper(uint8_t(b[k]))) return false;
  }
  return true;
}

// The name under which macros and layout files know a dialog.
std::string IdentifyingName(const DialogRecord& d) { return CombinedNames_MacEnv ? Str(d.name) : Str(d.idName); }

bool Executable(const DialogItem& it) { return it.executable && ItemEnabled_ModDialogIcons(it) && it.defined && !it.hidden; }

// Reorders the frame into DialogRect's top, left, bottom, right layout.
DialogRect ToDialogRect(const WindowParameters& p) { return DialogRect{p.top, p.left, p.bottom, p.right}; }

// NaN gives 0; other values are rounded and saturated, so 40000.4 becomes 32767.
int16_t Clamp16(double v) {
  if (std::isnan(v)) return 0;
  return int16_t(std::clamp<double>(std::round(v), -32768, 32767));
}

// Dialogs enter and leave the list through its own procedures.
constexpr auto Link = LinkDialog_ModDialogTools;
// Dialogs are linked in and out only through these, since several loops walk the list from
// RootDialog_ModDialogTools.
constexpr auto Unlink = UnlinkDialog_ModDialogTools;

// After a removal, the first dialog in the list becomes current, or the root when the list is
// empty.
void CurrentIsNewest() {
  DialogRecord* first = RootDialog_ModDialogTools.next;
  DialogPtr_ModDialog = first ? first : &RootDialog_ModDialogTools;
}

// Releases everything a dialog holds and clears its record.
void Dispose(DialogRecord* d) {
  // Unlinked first, so list walks no longer meet the record while it is torn down.
  Unlink(d);
  if (d->items) {
    for (int32_t k = d->itemCount; k >= 1; --k) {
      DialogItem* it = d->items[k];
      if (!it) continue;
      // Offscreen and graphics-window items own their windows, which are removed here.
      if (it->kind == Offscreen_ItemKind || it->kind == GWindow_ItemKind) {
        if (it->part.window.offscreen) RemoveWindow_Graphics(it->part.window.offscreen);
        if (it->part.window.graphics) RemoveWindow_Graphics(it->part.window.graphics);
      } else if ((it->kind == List_ItemKind || it->kind == FramedList_ItemKind) && it->part.list.menu) {
        DisposeListMenu_ModDialogUt(it->part.list.menu);
        it->part.list.count = 0;
      }
    }
  }
  // The system window's reference is cleared so it no longer leads back to this record.
  if (d->systemWindow && IsWindow_PScreen(d->systemWindow)) SetRefCon_PScreen(d->systemWindow, nullptr);
  if (d->terminal) Close_ANSITerm(d->terminal);
  d->terminal = nullptr;
  if (d->window) Remove_ModWindow(d->window);
  if (d->items) {
    // Slots are nulled from 0 to itemCount before the array pointer is dropped.
    for (int32_t k = 0; k <= d->itemCount; ++k) d->items[k] = nullptr;
  }
  if (d->buffer) Delete_Buffer(d->buffer);
  d->items = nullptr;
  DisposeRgn_PRegion(d->clipRegion);
  // ClearRecord_ModDialogUt leaves the record empty, which lets the builders fill it again.
  ClearRecord_ModDialogUt(*d);
  CurrentIsNewest();
}

// Reports a name that is already taken by an open dialog or a menu.
void CheckUnique(DialogRecord* d, const std::string& name) {
  // An empty name is never reported.
  if (name.empty()) return;
  for (DialogRecord* o = RootDialog_ModDialogTools.next; o; o = o->next) {
    // Only the first clash is reported, followed by a list of every open dialog's names.
    if (!EqualNoCase(name, IdentifyingName(*o))) continue;
    if (CombinedNames_MacEnv) {
      Line(Str(d->name) + " is already taken: ");
    } else {
      Line("ID-name \"" + name + "\" (" + Str(d->name) + ")");
      Line(" is already taken: ");
    }
    for (DialogRecord* e = RootDialog_ModDialogTools.next; e; e = e->next) {
      std::string text = "   ";
      if (!CombinedNames_MacEnv && e->idName[0] != 0) text += Str(e->idName) + " -> ";
      Line(text + Str(e->name));
    }
    break;
  }
  if (!CombinedNames_MacEnv) return;
  // Menu names compete only in combined-name mode.
  for (int32_t m = 1; m <= kMenus_ModMenus; ++m) {
    char menuName[82];
    GetMenuName_ModMenus(m, menuName);
    if (menuName[0] != 0 && EqualNoCase(name, menuName)) {
      Line(name + " is already used as menu[" + std::to_string(m) + "].");
      break;
    }
  }
}

// The name checks of an opening; they report and never stop it.
void CheckNames(DialogRecord* d, const char* idName) {
  if (CombinedNames_MacEnv) {
    // In combined mode the name is compacted in place, and an empty name is reported.
    if (!MakeDialogName_ModDialog(d->name, d->name, true)) {
      Line("Empty dialog name!");
      OKAlert_Hooks("Empty dialog name!");
    }
    CheckUnique(d, Str(d->name));
  } else {
    char unused[2];
    // Non-compact mode only checks the ID-name and does not write unused.
    if (!MakeDialogName_ModDialog(unused, StrIn::C(idName), false)) {
      Line(Str(d->name) + " -> ID-name \"" + idName + "\" should not contain quotes or spaces!");
      OKAlert_Hooks("Illegal dialog name!");
    }
    CheckUnique(d, idName);
  }
}

void ScaleItem(DialogItem& it, double f) {
  ScaleRect_ModDialogTools(it.rect, f);
  // The line spacing is recomputed from the font size rather than scaled.
  it.lineSpacing = DefaultLineSpacing_ModDialogUt(it.size);
  it.textBaseline = Clamp16(it.textBaseline * f);
  it.textX = Clamp16(it.textX * f);
  if (it.kind == CheckBox_ItemKind || it.kind == MultiCheck_ItemKind) {
    CheckPart& c = it.part.check;
    ScaleRect_ModDialogTools(c.mark, f);
    // The pitch is truncated, not rounded, before saturating; NaN gives 0.
    double pitch = std::trunc(c.pitch * f);
    c.pitch = int16_t(std::clamp<double>(std::isnan(pitch) ? 0 : pitch, -32768, 32767));
    c.gap = Clamp16(c.gap * f);
  } else if (it.kind == Pane_ItemKind && it.part.pane.inner.top != it.part.pane.inner.bottom) {
    ScaleRect_ModDialogTools(it.part.pane.inner, f);
  }
}

// Client procedures run with the dialog current and its window the port.
template <typename Proc>
void WithDialog(DialogRecord* d, Proc proc) {
  DialogState s;
  // The procedure runs even when the state could not be obtained; the state is reset only when it
  // was.
  bool saved = GetState_ModDialogTools(s, d);
  proc();
  if (saved) ResetState_ModDialogTools(s);
}

void UpdateTitle_67(DialogRecord* d) {
  if (!d->open || !d->items || !d->items[0]) return;
  const DialogItem& zero = *d->items[0];
  // The window title is changed only when the title text differs from the dialog's name; a packed
  // window shows the name.
  if (Equal_Strings(zero.text, d->name)) return;
  SetTitle_ModWindow(d->window, d->packed ? StrIn(d->name) : StrIn(zero.text));
}

void SendBehind_80(DialogRecord* d, DialogRecord* behind) {
  if (!d || !behind || !d->open || !behind->open) return;
  SendBehind_PScreen(d->systemWindow, behind->systemWindow);
}

bool ToFront_79(DialogRecord* d, bool unpack) {
  if (!d || !d->open) return true;
  if (unpack) Unpack_ModDialog(d);
  DialogRecord* front = MacWindowToDialogPtr_ModDialogTools(FrontWindow_PScreen());
  // When another open, visible front-only dialog is in front and this one is not front-only, this
  // one is shown just behind it.
  if (front && front != d && front->open && front->visible && front->frontOnly && !d->frontOnly) {
    Show_ModWindow(d->window);
    SendBehind_80(d, front);
  } else {
    BringToFront_ModWindow(d->window);
  }
  if (!d->packed) UpdateWindowPosition_ModDialogUt(*d);
  d->inFront = IsInFront_ModWindow(d->window);
  d->visible = true;
  d->showing = !d->packed;
  d->done = false;
  LastSelectedItem_ModDialog = 0;
  // Always answers true, also for a null or closed dialog.
  return true;
}

// Draws or removes the dialog's resize icon.
void SizeBoxMark(DialogRecord* d, bool draw) { ResizeIcon_ModDialogTools(d, 0, draw); }

}  // namespace moddialog

// ---- opening and closing ------------------------------------------------------------------

void SetProcs_ModDialog(DialogRecord* d, ItemQueryProc help, ItemProc item, DialogProc activate,
                        DialogProc deactivate, KeyProc keyBefore, KeyProc keyUnprocessed, KeyProc keyAfter,
                        DialogProc update, ItemQueryProc closeQuery, ItemQueryProc broadcast,
                        ItemQueryProc executeQuery) {
  if (!d) return;
  // A NIL slot gets the do-nothing default, so that no caller has to test.
  d->helpProc = help ? help : ReturnFALSE_ModDialogUt;
  d->itemProc = item ? item : NoItem_ModDialogUt;
  d->activateProc = activate ? activate : NoProc_ModDialogUt;
  d->deactivateProc = deactivate ? deactivate : NoProc_ModDialogUt;
  d->keyBeforeProc = keyBefore ? keyBefore : NoKey_ModDialogUt;
  d->keyUnprocessedProc = keyUnprocessed ? keyUnprocessed : NoKey_ModDialogUt;
  d->keyAfterProc = keyAfter ? keyAfter : NoKey_ModDialogUt;
  d->updateProc = update ? update : NoProc_ModDialogUt;
  // A true close query allows closing, and a true broadcast answer lets DoBroadcast_ModDialog go
  // on to the next dialog.
  d->closeQueryProc = closeQuery ? closeQuery : ReturnTRUE_ModDialogUt;
  d->broadcastProc = broadcast ? broadcast : ReturnTRUE_ModDialogUt;
  d->executeQueryProc = executeQuery ? executeQuery : ReturnTRUE_ModDialogUt;
}

bool Initialize_ModDialog(DialogRecord* d, uint8_t windowKind, DialogProc fillProc, DialogProc secondProc,
                          bool loadDia, bool closeBox, bool inFront, bool visible, bool frontOnly, StrIn idNameIn) {
  // Module setup happens first, so a client can open a dialog as its first call.
  InitModule_ModDialog();
  if (!d) return false;
  char idName[80];
  Assign_Strings(idName, idNameIn);
  // Kinds 1 and 2 get a document window, 3 a modal one, and any other a zoomable document.
  int16_t definition = (windowKind == 1 || windowKind == 2) ? int16_t(Document_ModWindow)
                       : windowKind == 3                      ? int16_t(ModalDialog_ModWindow)
                                                              : int16_t(DocumentZoom_ModWindow);
  // A dialog opened in front is always visible.
  visible = visible || inFront;

  // The client builds the record first (which clears it), so the names are
  // checked and the ID-name kept on the record as built.
  if (fillProc) fillProc();
  CheckNames(d, idName);
  // The ID-name is stored after the build, since building clears the record.
  Assign_Strings(d->idName, idName);
  if (loadDia) {
    char defaultName[256] = "";
    if (!Load_IODialog(*d, defaultName, false) && fillProc) {
      // The client builds its defaults afresh: what the first build holds
      // (its buffer, the menus of its lists) is released first, as the
      // builders refuse a record that still has its buffer.
      if (!d->open) Dispose(d);
      fillProc();
      Assign_Strings(d->idName, idName);
    }
  }
  // The second procedure runs after any loading, on the final contents.
  if (secondProc) secondProc();
  // An already open dialog is only rebuilt above, not opened again.
  if (d->open) return true;

  // The cursor is restored on success and on failure.
  CursorShape cursor = GetCursorShape_Mouse();
  // Every failure below disposes the half-built record and answers false.
  auto fail = [&]() {
    Dispose(d);
    SetCursorShape_Mouse(cursor);
    return false;
  };
  d->packed = false;
  d->windowKind = windowKind;
  d->editItem = 0;
  d->activePane = 0;
  d->frontOnly = frontOnly;
  d->growable = definition == DocumentZoom_ModWindow;
  d->lastValue.item = 0;
  SetWaitCursor_Mouse();
  // Item 0 is required: it holds the window's title, colour and frame.
  if (!d->items || !d->items[0]) return fail();
  DialogItem& zero = *d->items[0];

  WindowParameters& f = d->frame;
  // Top and bottom are swapped when given the wrong way round.
  if (f.top > f.bottom) std::swap(f.top, f.bottom);
  // Item 0 keeps the unscaled frame; the window uses the scaled one.
  zero.rect = ToDialogRect(f);
  zero.font = f.font;
  zero.size = Clamp16(f.size * FontFactor_MacEnv);
  DialogRect scaled = ToDialogRect(f);
  int32_t origin = 0;
  ScaleCoords_ModDialogTools(scaled, ScreenFactor_MacEnv, origin);
  f.top = scaled.top;
  f.left = scaled.left;
  f.bottom = scaled.bottom;
  f.right = scaled.right;
  d->packedFrame = f;
  // The packed frame is 136 scaled pixels wide and 1 high. For example, at a factor of 1.5 and
  // left 20, right becomes 224.
  d->packedFrame.right = Clamp16(f.left + std::round(kPackedWidth * ScreenFactor_MacEnv));
  d->packedFrame.bottom = Clamp16(f.top + 1.0);

  GraphicsWindow* w = Create_ModWindow(0, f, definition, zero.text, inFront, closeBox, visible);
  if (!w) return fail();
  d->window = w;
  d->systemWindow = w->systemWindow;
  if (!d->systemWindow) return fail();
  GraphPortSave port;
  if (!SetPort_Graphics(w, port)) return fail();
  PRect content = GetContentRect_PScreen(d->systemWindow);
  // Item 0's rectangle is made relative to the window content, with values computed in double and
  // saturated.
  zero.rect.top = Clamp16(double(zero.rect.top) - content.top);
  zero.rect.bottom = Clamp16(double(zero.rect.bottom) - content.top);
  zero.rect.left = Clamp16(double(zero.rect.left) - content.left);
  zero.rect.right = Clamp16(double(zero.rect.right) - content.left);
  d->terminal = Create_ANSITerm(true, w);
  if (!d->terminal) {
    EndPort_Graphics(w, port);
    return fail();
  }
  CursorOff_ANSITerm(d->terminal);
  // DrawNewText_ModDialog saves the clip in this region.
  d->clipRegion = NewRgn_PRegion();
  d->open = true;
  d->visible = visible;
  d->showing = false;
  d->done = false;
  d->shutDown = false;
  d->active = false;
  LastSelectedItem_ModDialog = 0;
  d->needsUpdate = visible;
  std::memcpy(d->tag, "DIAL\0\0\0\0", 8);
  DialogPtr_ModDialog = d;
  d->inFront = IsInFront_ModWindow(w);
  // Only growable dialogs are zoomable.
  if (w->descriptor) w->descriptor->zoomable = d->growable;

  // A white back colour on item 0 means "use the window's own back colour".
  if (zero.backColour == kWhite) zero.backColour = w->backColour;
  SetRGBBackColor_Graphics(w, zero.backColour);
  ClearWindow_Graphics(w);

  // Scaling is skipped when the factor is within 1 percent of 1.
  if (std::fabs(ScreenFactor_MacEnv - 1.0) > 0.01) {
    for (int32_t k = 0; k <= d->itemCount; ++k) {
      if (d->items[k]) ScaleItem(*d->items[k], ScreenFactor_MacEnv);
    }
  }
  for (int32_t k = d->itemCount; k >= 1; --k) {
    DialogItem* it = d->items[k];
    if (!it) continue;
    InitializeItemProcs_ModDialogTools(k);
    UpdateItemFont_ModDialogTools(k);
    if (it->kind == Offscreen_ItemKind || it->kind == GWindow_ItemKind) CreateItemWindow_ModDialogUt(*d, k);
    // lastKeyItem becomes the highest index of an item with a key kind.
    if (it->keyKind != 0 && k > d->lastKeyItem) d->lastKeyItem = int16_t(k);
  }

  // The window's reference value is set to the record only once opening has succeeded.
  SetRefCon_PScreen(d->systemWindow, d);
  EndPort_Graphics(w, port);
  SetCursorShape_Mouse(cursor);
  // Linked last, so a failed opening never appears in the list.
  Link(d);
  return true;
}

void Shutdown_ModDialog(DialogRecord* d) {
  if (!d || !d->open) return;
  // Hidden before deactivation, then fully released.
  Hide_ModDialog(d);
  if (d->active) {
    // The deactivate procedure runs only for an active dialog.
    WithDialog(d, [d] { d->deactivateProc(); });
    d->active = false;
  }
  Dispose(d);
}

bool Close_ModDialog(DialogRecord* d) {
  if (!d) return false;
  bool agreed = true;
  WithDialog(d, [d, &agreed] {
    // The close query gets item 0; if it refuses, nothing changes and false is answered.
    agreed = d->closeQueryProc(0);
    if (!agreed) return;
    d->deactivateProc();
  });
  if (!agreed) return false;
  d->inFront = false;
  d->active = false;
  // Closing only deactivates and records the close as item 0; the record stays open.
  RecordProc_ModDialogTools(d, 0);
  return true;
}

bool MakeDialogName_ModDialog(StrOut dst, StrIn src, bool compact) {
  int32_t n = Len(src);
  if (!compact) {
    // The check rejects a space, a double quote or a single quote.
    for (int32_t k = 0; k < n; ++k) {
      char c = src.s[k];
      if (c == ' ' || c == '"' || c == '\'') return false;
    }
    return true;
  }
  std::string name;
  // Spaces, colons, semicolons and underscores are dropped, so "My Dialog_1" becomes "MyDialog1".
  for (int32_t k = 0; k < n && int32_t(name.size()) < kNameHigh; ++k) {
    char c = src.s[k];
    if (c != ' ' && c != ':' && c != ';' && c != '_') name += c;
  }
  Assign_Strings(dst, StrIn(name.c_str(), int32_t(name.size())));
  // Answers true for any non-empty source, even when every character was dropped.
  return n > 0;
}

void StoreAndAlert_ModDialog(DialogRecord* d, StrIn name) {
  // Only when the WriteAllDialogs tell-tale file was present at setup.
  if (!WriteAllDialogs_ModDialog || !d) return;
  char path[256];
  Assign_Strings(path, DiaFilesPath_IODialog);
  Concat_Strings(path, name);
  Concat_Strings(path, ".dia");
  bool storable = d->storable;
  // Storing is forced for this call, and the dialog's own setting is put back afterwards.
  d->storable = true;
  bool stored = Store_IODialog(*d, path);
  d->storable = storable;
  if (!stored) OKAlert_Hooks(("Error storing: " + Str(path)).c_str());
}

// ---- window state ---------------------------------------------------------------------------

void Show_ModDialog(DialogRecord* d) {
  if (!d) return;
  // A closed dialog is only marked as not visible.
  if (!d->open) {
    d->visible = false;
    d->showing = false;
    return;
  }
  d->visible = true;
  // A packed dialog is visible but not showing.
  d->showing = !d->packed;
  Show_ModWindow(d->window);
}

void Hide_ModDialog(DialogRecord* d) {
  if (!d) return;
  d->visible = false;
  d->showing = false;
  // A hidden dialog has nothing pending to flush.
  d->needsUpdate = false;
  if (d->open) Hide_ModWindow(d->window);
}

bool BringToFront_ModDialog(DialogRecord* d) { return ToFront_79(d, true); }

void Clear_ModDialog(DialogRecord* d) {
  if (d && d->open) Clear_ModWindow(d->window);
}

void Iconize_ModDialog(DialogRecord* d) {
  if (!d || !d->open || d->packed) return;
  UpdateWindowPosition_ModDialogUt(*d);
  WindowParameters& p = d->packedFrame;
  // An empty packed frame falls back to the full frame.
  if (p.left >= p.right) p = d->frame;
  if (p.left < 0) p.left = 0;
  if (p.top < kPackedTop) p.top = kPackedTop;
  // For example, left -5 and top 20 become left 0, top 38, right 136 and bottom 39.
  p.right = Clamp16(double(p.left) + kPackedWidth);
  p.bottom = Clamp16(double(p.top) + 1);
  WindowParameters target = p;
  SetWindowParameters_ModWindow(d->window, target);
  d->packed = true;
  d->showing = false;
  UpdateTitle_67(d);
}

void Unpack_ModDialog(DialogRecord* d) {
  if (!d || !d->open || !d->packed) return;
  UpdateWindowPosition_ModDialogUt(*d);
  WindowParameters target = d->frame;
  SetWindowParameters_ModWindow(d->window, target);
  d->packed = false;
  // Unpacking shows contents only if the dialog is visible, and marks it for redraw.
  d->showing = d->visible;
  d->needsUpdate = true;
  UpdateTitle_67(d);
}

void SetPackState_ModDialog(DialogRecord* d) {
  if (!d || !d->open) return;
  // Reapplies the frame that matches the packed flag, then reads back the resulting position.
  WindowParameters target = d->packed ? d->packedFrame : d->frame;
  SetWindowParameters_ModWindow(d->window, target);
  UpdateTitle_67(d);
  UpdateWindowPosition_ModDialogUt(*d);
}

void SetTitle_ModDialog(DialogRecord* d, StrIn text) {
  if (!d || !d->open || !d->items || !d->items[0]) return;
  DialogItem& zero = *d->items[0];
  Assign_Strings(zero.text, text);
  d->needsUpdate = true;
  // The window title changes at once; item 0 is also marked for redraw.
  zero.needsRedraw = true;
  SetTitle_ModWindow(d->window, zero.text);
}

void GetWindowPos_ModDialog(DialogRecord* d, int32_t& top, int32_t& left, int32_t& height, int32_t& width) {
  // A null or closed dialog gives all zeros.
  top = left = height = width = 0;
  if (!d || !d->open) return;
  UpdateWindowPosition_ModDialogUt(*d);
  WindowParameters p{};
  GetWindowParameters_ModWindow(d->window, p);
  top = p.top;
  left = p.left;
  // Height and width are computed in 32 bits from the 16-bit frame.
  height = int32_t(p.bottom) - p.top;
  width = int32_t(p.right) - p.left;
}

void SetWindowPos_ModDialog(DialogRecord* d, int32_t top, int32_t left, int32_t height, int32_t width) {
  if (!d || !d->open) return;
  UpdateWindowPosition_ModDialogUt(*d);
  WindowParameters p{};
  GetWindowParameters_ModWindow(d->window, p);
  double f = ScreenFactor_MacEnv;
  // Arguments are scaled by the screen factor and saturated.
  int32_t t = int32_t(Clamp16(top * f)), l = int32_t(Clamp16(left * f));
  int32_t h = int32_t(Clamp16(height * f)), wd = int32_t(Clamp16(width * f));
  // Moving keeps the size. For example, top 100 at a factor of 1.5 on a window 50 rows high gives
  // top 150 and bottom 200.
  if (top > 0) {
    int32_t rows = int32_t(p.bottom) - p.top;
    p.top = Clamp16(t);
    p.bottom = Clamp16(double(t) + rows);
  }
  if (left > 0) {
    int32_t columns = int32_t(p.right) - p.left;
    p.left = Clamp16(l);
    p.right = Clamp16(double(l) + columns);
  }
  // A size that is zero or negative, like a position that is zero or negative, leaves that part
  // unchanged.
  if (height > 0) p.bottom = Clamp16(double(p.top) + h);
  if (width > 0) p.right = Clamp16(double(p.left) + wd);
  SetWindowParameters_ModWindow(d->window, p);
  UpdateWindowPosition_ModDialogUt(*d);
}

bool FrontDialog_ModDialog(DialogRecord*& d) {
  // d is set even when the answer is false.
  d = MacWindowToDialogPtr_ModDialogTools(FrontWindow_PScreen());
  return d && d->open;
}

bool IsFrontOnly_ModDialog() {
  DialogRecord* d = nullptr;
  return FrontDialog_ModDialog(d) && d->frontOnly;
}

// ---- events and messages ------------------------------------------------------------------------

namespace moddialog {

void FlushDialogs() {
  // Pending updates of every open dialog are flushed in list order.
  for (DialogRecord* o = RootDialog_ModDialogTools.next; o; o = o->next) ConditionalUpdate_ModDialogTools(o);
}

// A null event through the global filter, with the dialog current.
void IdleFilter(DialogRecord* d) {
  uint8_t kind = Idle_KeyKind, character = 0, modifiers = 0;
  // The filter may change kind, character and modifiers, but here the changes are discarded.
  GlobalEventFilter_ModDialog(d ? d->terminal : nullptr, d, kind, character, modifiers, false);
}

// One pass of a loop that follows the mouse: the screen is shown and, with
// a display, the user's input read, so that the release reaches the queue.
void MousePass() {
  // Waits at most one tick per pass.
  Present_PBackend();
  Pump_PBackend(kPassSeconds);
}

bool IsDialogsWindow(DialogRecord* d) {
  // Events belong to d only when the terminal's active window is d's system window.
  PWindow* w = ActiveWindow_ANSITerm();
  return w && w == d->systemWindow;
}

// The command keys of the items: this dialog's first, then the other open
// dialogs' in list order. An untaken key is recorded.
bool OfferCommandKey(DialogRecord* d, uint8_t kind, uint8_t character, uint8_t modifiers) {
  bool taken = false;
  // This dialog's items see the key first; the other dialogs are tried only while it stays
  // untaken.
  WithDialog(d, [&] { taken = ScanForCommandChar_76(kind, character, modifiers); });
  for (DialogRecord* o = RootDialog_ModDialogTools.next; o && !taken;) {
    // The next link is saved first, since a command may unlink o.
    DialogRecord* next = o->next;
    if (o != d) WithDialog(o, [&] { taken = ScanForCommandChar_76(kind, character, modifiers); });
    o = next;
  }
  // d becomes current again if it is still open.
  DialogPtr_ModDialog = d->open ? d : DialogPtr_ModDialog;
  if (taken) return true;
  ActiveKey_ModDialogTools = kind;
  ActiveChar_ModDialogTools = character;
  ActiveModifiers_ModDialogTools = modifiers;
  // An untaken key is recorded as item -1 with the key set as active, then the active key is
  // cleared.
  RecordProc_ModDialogTools(d, -1);
  ActiveKey_ModDialogTools = 0;
  return false;
}

}  // namespace moddialog

bool Process_ModDialog(DialogRecord* d, uint8_t kind, uint8_t character, uint8_t modifiers,
                       DialogProc otherUpdate) {
  // Answers false without a port for a closed or windowless dialog.
  if (!d || !d->open || !d->window) return false;
  GraphPortSave port;
  if (!SetPort_Graphics(d->window, port)) return false;
  DialogPtr_ModDialog = d;
  bool processed = false;
  bool commandKey = false;
  // Per-event state is reset before dispatch.
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveModifiers_ModDialogTools = modifiers;
  ActiveSelectionMode_ModDialogTools = 0;
  LastSelectionMode_ModDialog = 0;
  ConversionOK_ModDialogTools = true;
  // After termination the dialog is marked done and shut down, and no event is handled.
  if (Terminated_MacEnv) {
    d->done = true;
    d->shutDown = true;
    EndPort_Graphics(d->window, port);
    return false;
  }
  // Modes 0 and 1 are kept. Otherwise Caps Lock chooses mode 3 (configuration) and its absence
  // mode 2.
  if (ConfigMode_ModDialogTools >= 2) ConfigMode_ModDialogTools = (modifiers & CapsLock_Modifier) ? 3 : 2;
  bool configuration = ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3;

  switch (kind) {
    case Idle_KeyKind:
    case Consumed_KeyKind:
    case TripleMouse_KeyKind:
    case MouseStillDown_KeyKind:
      break;
    case Character_KeyKind:
      // A tab with none of the low five modifier bits moves to the next edit item; any other
      // character is offered as a command key.
      if (character == 9 && (modifiers & 0x1F) == 0) {
        ScanForNextEditItem_77();
        processed = true;
      } else {
        commandKey = true;
      }
      break;
    case Enter_KeyKind: {
      int32_t e = d->editItem;
      DialogItem* it = ItemOf(d, e);
      // Enter runs the edit item only if it is executable and the audit allows it.
      if (it && Executable(*it) && AuditBeforeProc_ModDialogTools(d, e)) {
        ActiveItem_ModDialogTools = e;
        EditText_ModDialog(e);
        AuditAfterProc_ModDialogTools(d, e);
        ActiveItem_ModDialogTools = 0;
        processed = true;
      }
      break;
    }
    case Help_KeyKind:
      processed = SafeHelpProc_ModDialogTools(d->helpProc, 0);
      break;
    case Mouse_KeyKind:
      if (IsDialogsWindow(d)) {
        uint32_t when = theEvent_MacEnv.when;
        // A click counts as double when it comes no later than the previous click's time plus the
        // double-click interval. For example, with 30 ticks, a click at 1020 after one at 1000 is
        // double.
        bool doubleClick = when <= MouseDoubleTime_2;
        MouseDoubleTime_2 = when + DoubleClickTicks_PEvents();
        processed = MouseSelection_75(modifiers, configuration, doubleClick, otherUpdate);
      }
      break;
    case DoubleMouse_KeyKind:
      // A double click is never taken as configuration.
      processed = MouseSelection_75(modifiers, false, true, otherUpdate);
      break;
    case Deactivate_KeyKind:
      if (IsDialogsWindow(d)) {
        processed = true;
        if (d->showing) SizeBoxMark(d, false);
        // In the background, deactivation only removes the size box mark; the dialog stays active.
        if (!gInBackground_MacEnv) {
          if (d->active) {
            d->deactivateProc();
            d->active = false;
          }
          d->inFront = false;
        }
      }
      break;
    case Activate_KeyKind:
      if (IsDialogsWindow(d)) {
        processed = true;
        // Activation unpacks the window and runs the activate procedure once.
        if (d->packed) Unpack_ModDialog(d);
        if (d->showing) SizeBoxMark(d, false);
        if (!d->active) {
          d->activateProc();
          d->active = true;
        }
        d->inFront = true;
      }
      break;
    case Update_KeyKind:
      processed = true;
      if (IsDialogsWindow(d)) {
        Update_ModDialog(d);
      } else if (otherUpdate) {
        otherUpdate();
      }
      break;
    case Window_KeyKind:
      if (IsDialogsWindow(d)) {
        // The window is brought forward without unpacking; unpacking follows separately.
        ToFront_79(d, false);
        processed = true;
        if (d->packed) Unpack_ModDialog(d);
        SizeBoxMark(d, true);
        d->activateProc();
        d->inFront = true;
        d->active = true;
      }
      break;
    case Moved_KeyKind:
      if (IsDialogsWindow(d)) {
        processed = true;
        UpdateWindowPosition_ModDialogUt(*d);
      }
      break;
    case Resized_KeyKind:
      if (IsDialogsWindow(d)) {
        processed = true;
        UpdateWindowPosition_ModDialogUt(*d);
        // A resize is passed to the item procedure as item 0.
        d->itemProc(0);
      }
      break;
    case ShowWindow_KeyKind:
      Show_ModDialog(d);
      processed = true;
      break;
    case WindowClose_KeyKind:
      // Closing goes to the current dialog, which a client procedure may have changed from d.
      if (IsDialogsWindow(DialogPtr_ModDialog)) processed = Close_ModDialog(DialogPtr_ModDialog);
      break;
    case MenuBar_KeyKind:
      // Menu bar use is recorded as item -2.
      RecordProc_ModDialogTools(DialogPtr_ModDialog, -2);
      break;
    case OSEvent_KeyKind:
      if (!d->packed) SizeBoxMark(d, character != 0);
      processed = true;
      break;
    default:
      // Cursor, keypad, function and editing keys, the pack key and
      // anything above the window events.
      commandKey = true;
      break;
  }
  // The client's procedures may have shut the dialog down.
  if (d->window) {
    // The port is ended without a window when a client procedure removed it.
    EndPort_Graphics(d->window, port);
  } else {
    EndPort_Graphics(nullptr, port);
  }
  // Command keys go to other dialogs only after the port is ended, and only when the dialog allows
  // it.
  if (commandKey && d->open && d->keysToOthers) {
    if (OfferCommandKey(d, kind, character, modifiers)) processed = true;
  }
  // Every open dialog's pending update is flushed after each event.
  FlushDialogs();
  return processed;
}

bool DoBroadcast_ModDialog(int32_t message) {
  for (DialogRecord* o = RootDialog_ModDialogTools.next; o;) {
    // The next link is saved first, since a broadcast may unlink o.
    DialogRecord* next = o->next;
    bool goOn = true;
    WithDialog(o, [&] { goOn = o->broadcastProc(message); });
    // Answers true as soon as a dialog stops the broadcast, and false when all went on.
    if (!goOn) return true;
    o = next;
  }
  return false;
}

void GlobalEventFilter_ModDialog(Terminal* terminal, DialogRecord* d, uint8_t& kind, uint8_t& character,
                                 uint8_t& modifiers, bool fromMainLoop) {
  DialogState s;
  bool saved = GetState_ModDialogTools(s, d);
  // A null filter is replaced by the do-nothing one.
  EventFilterProc filter = UserEventFilter_ModDialogTools ? UserEventFilter_ModDialogTools : NoFilterProc_ModDialogUt;
  filter(terminal, d, kind, character, modifiers, fromMainLoop);
  if (saved) ResetState_ModDialogTools(s);
}

void EditText_ModDialog(int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!d || !d->open || !it) return;
  // The value is stored in lastValue before editing starts.
  StoreItemValue_ModDialog(d, i, d->lastValue, false);
  d->editItem = int16_t(i);
  LastSelectedItem_ModDialog = i;
  bool accepted = false;
  // Editing runs with the dialog current; the flag tells whether the item is a true edit-text
  // item.
  WithDialog(d, [&] { accepted = DoEditText_ModDialogTools(i, it->rect, it->kind == EditText_ItemKind, true); });
  // The editing may have closed the dialog or changed its items, so the item is fetched again.
  if (!d->open || !(it = CurrentItem(i))) return;
  if (accepted) {
    // Only when the edit was accepted and DoExecute allows it; selection mode 3 marks execution
    // after text entry.
    if (DoExecute(d, i)) {
      ActiveSelectionMode_ModDialogTools = 3;
      SafeExecution_ModDialogTools(i, it->executeProc);
    }
    // The accepted edit is recorded as the current edit item.
    RecordProc_ModDialogTools(DialogPtr_ModDialog, d->editItem);
  }
  // The execute procedure may also have closed the dialog or changed its items.
  if (!d->open || !(it = CurrentItem(i))) return;
  WithDialog(d, [&] {
    // The variable is refreshed, then drawn only if the item is visible.
    it->updateProc();
    if (IsVisible_ModDialog(d, i)) it->drawProc(i);
  });
}
