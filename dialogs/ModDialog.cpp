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

namespace {

bool initialized = false;

constexpr RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColour kBlack{0, 0, 0};
// An edit item on a colour this dark gets a white background.
constexpr int32_t kDarkEditColour = 39000;
// Item 0's colour below this sum is not nearly white: the window is
// cleared before every full redraw.
constexpr int32_t kNearlyWhite = 196600;
constexpr int32_t kButtonCorner = 10;

DialogItem* ItemOf(DialogRecord* d, int32_t i) {
  if (!d || !d->items || i < 1 || i > d->itemCount) return nullptr;
  return d->items[i];
}

DialogItem* CurrentItem(int32_t i) { return ItemOf(DialogPtr_ModDialog, i); }

DialogItem* ItemZero(DialogRecord* d) { return d && d->items ? d->items[0] : nullptr; }

PRect ToRect(const DialogRect& r) { return MakeRect_PTypes(r.left, r.top, r.right, r.bottom); }

int32_t ColourSum(const RGBColour& c) { return int32_t(c.red) + c.green + c.blue; }

bool VariableTrue(const DialogItem& it) {
  return it.value && *static_cast<const uint8_t*>(it.value) != 0;
}

// Greys a rectangle: every other pixel becomes the back colour.
void GreyRect(const PRect& r) {
  int16_t mode = GetPenMode_PDraw();
  PenMode_PDraw(PatBic_PDraw);
  PenPat_PDraw(Gray_PTypes);
  PaintRect_PDraw(r);
  PenMode_PDraw(mode);
  PenPat_PDraw(LinePattern_ModDialogIcons());
}

// ---- inverted look and erasing -------------------------------------------------

void DoInvertItem_55(int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it || !IsVisible_ModDialog(d, i)) return;
  d->needsUpdate = true;
  it->needsRedraw = true;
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
      if (it->kind <= Pane_ItemKind) InvertRect_PDraw(r);
      break;
  }
}

// Sets the pressed look of a button or mark (kinds 1 to 5).
void SetInverted_56(int32_t i, bool on) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it || it->kind < Button_ItemKind || it->kind > MultiCheck_ItemKind) return;
  if (!IsVisible_ModDialog(d, i)) {
    it->highlighted = false;
    return;
  }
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
      EraseRect_PDraw(InsetRect_PTypes(r, -1, -1));
      break;
    case Pane_ItemKind: {
      const DialogRect& in = it->part.pane.inner;
      if (in.top != in.bottom) EraseRect_PDraw(ToRect(in));
      EraseRect_PDraw(r);
      break;
    }
    default:
      EraseRect_PDraw(MakeRect_PTypes(r.left - 1, r.top - 1, r.right + 2, r.bottom + 2));
      break;
  }
}

// Shows the item's variable: its update procedure may refresh the variable
// first, then a visible item is drawn. Only the value-bearing kinds are
// drawn unless always is set.
void DoUpdateItemValue_54(int32_t i, bool always) {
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
      always = true;
      break;
    default:
      break;
  }
  if (!always) return;
  if (it->updateProc) it->updateProc();
  // The update procedure may have changed the item list.
  it = CurrentItem(i);
  if (!it || !IsVisible_ModDialog(d, i)) return;
  d->needsUpdate = true;
  it->needsRedraw = true;
  if (it->drawProc) it->drawProc(i);
}

void EraseProc(int32_t i, bool) { DoEraseItem_58(i); }
void InvertProc(int32_t i, bool) { DoInvertItem_55(i); }

void ClearProc(int32_t i, bool) {
  DialogItem* it = CurrentItem(i);
  if (!it || !IsVisible_ModDialog(DialogPtr_ModDialog, i)) return;
  RGBColour back = GetBackColor_PDraw();
  RGBBackColor_PDraw(it->backColour);
  DoEraseItem_58(i);
  RGBBackColor_PDraw(back);
}

void HideProc(int32_t i, bool) {
  DialogItem* zero = ItemZero(DialogPtr_ModDialog);
  if (zero) RGBBackColor_PDraw(zero->backColour);
  DoEraseItem_58(i);
}

// The full redraw, with erasing forced or not.
void DoUpdate_66(DialogRecord* d, bool erase) {
  if (!d || !d->visible) return;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return;
  if (!state.portSet || !d->items || !d->items[0]) {
    ResetState_ModDialogTools(state);
    return;
  }
  DialogItem& zero = *d->items[0];
  MenuHookItem_ModDialogTools = 0;
  UpdateWindowPosition_ModDialogUt(*d);
  if (!gInBackground_MacEnv) d->inFront = IsInFront_ModWindow(d->window);
  d->showing = d->visible && !d->packed;
  d->needsUpdate = true;
  zero.needsRedraw = true;
  RGBBackColor_PDraw(zero.backColour);
  if (erase || ColourSum(zero.backColour) < kNearlyWhite) {
    GraphicsWindow* w = d->window;
    EraseRect_PDraw(MakeRect_PTypes(w->left, w->top, w->right, w->bottom));
  }
  if (d->updateProc) d->updateProc();

  bool activePane = false;
  for (int32_t k = d->itemCount; k >= 1; --k) {
    DialogItem* it = CurrentItem(k);
    if (!it) continue;
    if (it->kind != Pane_ItemKind) {
      DoUpdateItemValue_54(k, true);
    } else if (IsVisible_ModDialog(d, k)) {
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
    for (int32_t k = d->itemCount; k >= 1; --k) {
      DialogItem* it = CurrentItem(k);
      if (it && it->kind == Pane_ItemKind && IsVisible_ModDialog(d, k) && VariableTrue(*it)) {
        DoUpdateItemValue_54(k, true);
      }
    }
  }
  if (d->inFront && !d->packed) ResizeIcon_ModDialogTools(d, 0, true);
  Validate_ModWindow(d->window);
  ForceUpdate_ModDialog(d);
  ResetState_ModDialogTools(state);
}

// One run of a line of text: from pen position, or at the line's start
// placed by the alignment.
struct TextRun {
  int32_t start;
  int32_t end;  // exclusive
};

// Draws the lines of text (characters 0..lastIndex at most) into the item.
void DrawLines(DialogItem& it, const char* text, int32_t lastIndex, int32_t xShift, const RGBColour& normal,
               const RGBColour& high) {
  const PRect r = ToRect(it.rect);
  const int32_t width = r.right - r.left;
  const int32_t first = it.highlightFirst;
  const int32_t last = it.highlightLast;
  const bool split = first >= 0;
  const int32_t spacing = int32_t(std::lround(it.lineSpacing * FontFactor_MacEnv));
  int32_t y = it.textBaseline;
  int32_t pos = 0;
  bool lineStart = true;
  bool inHigh = false;
  while (pos <= lastIndex) {
    TextRun run{pos, pos};
    while (run.end <= lastIndex && text[run.end] != 0 && text[run.end] != '\r') {
      ++run.end;
      if (split && (run.end == first || run.end == last)) break;
    }
    int32_t n = run.end - run.start;
    if (lineStart) {
      int32_t x = it.textX;
      if (it.alignment >= Centre_Alignment && it.alignment <= CentreInTextX_Alignment) {
        int32_t runWidth = n > 0 ? TextWidth_PDraw(text + run.start, n) : 0;
        int32_t D = width - xShift - runWidth;
        if (it.alignment == CentreInTextX_Alignment) {
          x = (D - it.textX) / 2;
          if (x < 1) x = D - it.textX;
        } else {
          if (it.alignment == Right_Alignment) {
            x = D - it.textX;
          } else {
            x = D / 2;
            it.textX = int16_t(std::clamp<int32_t>(x, -32768, 32767));
          }
          if (x < 1) x = 1;
        }
      }
      MoveTo_PDraw(Saturate32_PTypes(int64_t(r.left) + x + xShift), Saturate32_PTypes(int64_t(r.top) + y));
      lineStart = false;
    }
    if (n > 0) {
      bool high_ = split && run.end > first && run.end <= last;
      if (high_ != inHigh) {
        RGBForeColor_PDraw(high_ ? high : normal);
        inHigh = high_;
      }
      DrawText_PDraw(text + run.start, n);
    }
    pos = run.end;
    if (pos > lastIndex || text[pos] == 0) break;
    if (text[pos] == '\r') {
      ++pos;
      if (pos <= lastIndex && text[pos] == '\n') ++pos;
      if (r.top + y > r.bottom) break;
      y += spacing;
      lineStart = true;
    }
  }
  if (inHigh) RGBForeColor_PDraw(normal);
}

}  // namespace

void InitModule_ModDialog() {
  if (initialized) return;
  initialized = true;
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
  ConfigMode_ModDialogTools = 2;
  RelativeChange_ModDialogTools = false;
  WasRelativeChange_ModDialogTools = false;
  UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
  RecordProc_ModDialogTools = NoRecordProc_ModDialogUt;
  AuditBeforeProc_ModDialogTools = NoAuditBefore_ModDialogUt;
  AuditAfterProc_ModDialogTools = NoAuditAfter_ModDialogUt;
  DefaultLoopProc_ModDialogTools = NoItem_ModDialogUt;
  MinAccessLevel_ModDialogTools = 0;
  ClearRecord_ModDialogUt(RootDialog_ModDialogTools);
  DialogPtr_ModDialog = &RootDialog_ModDialogTools;
  InitModule_ModDialogPopup();
  if (Exists_TellTaleFile("CombinedNames.On")) CombinedNames_MacEnv = true;
  if (Exists_TellTaleFile("WriteAllDialogs.On")) WriteAllDialogs_ModDialog = true;
}

// ---- text --------------------------------------------------------------------------

void DrawNewText_ModDialog(int32_t i, int32_t xShift) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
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
  if (it->kind == Switch_ItemKind || it->kind == FramedBool_ItemKind) {
    pressed = false;
    if (VariableTrue(*it)) {
      colour = HighColour_ModDialogIcons(*it);
      light = !light;
    }
  }
  RGBColour textColour = light ? kWhite : kBlack;
  RGBColour backColour = colour;
  if (!light && d->editItem == i && ColourSum(colour) <= kDarkEditColour) backColour = kWhite;
  RGBForeColor_PDraw(textColour);
  RGBBackColor_PDraw(backColour);

  // The text and the erasing by kind.
  const char* text = it->text;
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
      lastIndex = std::min<int32_t>(it->length - 1, lastIndex);
      EraseRoundRect_PDraw(r, kButtonCorner, kButtonCorner);
      break;
    }
    case Text_ItemKind:
    case FramedText_ItemKind:
      text = it->value ? static_cast<const char*>(it->value) : it->text;
      lastIndex = it->length - 1;
      EraseRect_PDraw(r);
      break;
    case EditText_ItemKind:
      text = it->value ? static_cast<const char*>(it->value) : it->text;
      lastIndex = it->length;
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

  if (lastIndex >= 0 && text && text[0] != 0) {
    PRegion ownSave;
    PRegion& saved = d->clipRegion ? *d->clipRegion : ownSave;
    GetClip_PDraw(saved);
    PRegion clip;
    SectRect_PRegion(saved, r, clip);
    SetClip_PDraw(clip);
    int16_t textMode = GetTextMode_PDraw();
    TextFont_PDraw(it->font);
    TextSize_PDraw(ScaledSize_ModDialogIcons(it->size));
    TextFace_PDraw(it->style);
    TextMode_PDraw(SrcOr_PDraw);
    DrawLines(*it, text, lastIndex, xShift, textColour, HighColour_ModDialogIcons(*it));
    SetClip_PDraw(saved);
    TextMode_PDraw(textMode);
  }

  if (!ItemEnabled_ModDialogIcons(*it)) GreyRect(r);
  if (MenuHookItem_ModDialogTools == i && d->inFront) InvertRect_PDraw(r);

  RGBForeColor_PDraw(fore);
  RGBBackColor_PDraw(back);
  RestorePen_ModDialogIcons(pen);
  if (pressed) DoInvertItem_55(i);
}

// ---- values and redraw ------------------------------------------------------------------

void UpdateItem_ModDialog(DialogRecord* d, int32_t i) { ForOneDo_ModDialog(d, i, DoUpdateItemValue_54, true); }

void UpdateValues_ModDialog(DialogRecord* d) { ForAllDo_ModDialog(d, DoUpdateItemValue_54, false); }

void Update_ModDialog(DialogRecord* d) { DoUpdate_66(d, false); }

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
  if (!d || !d->items || i < 0 || i > d->itemCount || !d->items[i]) return false;
  const DialogItem& it = *d->items[i];
  if (!it.defined || it.hidden || it.rect.right <= 0) return false;
  if (d->activePane != 0 && it.paneOwner != 0) return it.paneOwner == d->activePane;
  return true;
}

bool ItemFullyVisible_ModDialog(DialogRecord* d, int32_t i) {
  if (!d || !d->visible || !d->window || !d->systemWindow) return false;
  PRect r;
  if (i == 0) {
    UpdateWindowPosition_ModDialogUt(*d);
    PRect content = GetContentRect_PScreen(d->systemWindow);
    r = OffsetRect_PTypes(content, -content.left, -content.top);
  } else {
    if (!IsVisible_ModDialog(d, i)) return false;
    r = ToRect(d->items[i]->rect);
  }
  int32_t device = GetOutputDevice_Graphics(d->window);
  if (device != 0 && device != 1) return false;
  PRegion visible;
  GetVisibleRgn_PScreen(d->systemWindow, visible);
  return RectInRgn_PRegion(r, visible);
}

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
  d->activePane = chosen->paneNumber;
  for (int32_t k = 1; k <= d->itemCount; ++k) {
    DialogItem* it = ItemOf(d, k);
    if (it && it->kind == Pane_ItemKind && it->value && IsVisible_ModDialog(d, k) && VariableTrue(*it)) {
      *static_cast<uint8_t*>(it->value) = 0;
    }
  }
  if (chosen->kind == Pane_ItemKind && chosen->value) *static_cast<uint8_t*>(chosen->value) = 1;
  DoUpdate_66(d, true);
}

// ---- for one, for all --------------------------------------------------------------------------------

void ForOneDo_ModDialog(DialogRecord* d, int32_t i, ItemFlagProc proc, bool flag) {
  if (!proc || !d || !d->open || !ItemOf(d, i)) return;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return;
  if (state.portSet) proc(i, flag);
  ResetState_ModDialogTools(state);
}

void ForAllDo_ModDialog(DialogRecord* d, ItemFlagProc proc, bool flag) {
  if (!proc || !d || !d->open) return;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return;
  for (int32_t k = d->itemCount; k >= 1 && state.portSet; --k) {
    if (ItemOf(d, k)) proc(k, flag);
  }
  ResetState_ModDialogTools(state);
}

// =====================================================================================
// Dialog windows
// =====================================================================================

bool AbortAction_ModDialog = false;
uint32_t MouseDoubleTime_2 = 0;
int32_t LastSelectedItem_ModDialog = 0;
uint8_t LastSelectionMode_ModDialog = 0;

namespace {

void NoConfiguration(DialogRecord*, int32_t, DialogProc) {}

}  // namespace

ConfigureItemProc ConfigureItem_ModDialog = NoConfiguration;

namespace {

// The width of a packed window's title bar.
constexpr int32_t kPackedWidth = 136;
// A packed window keeps clear of the menu bar and its own title bar.
constexpr int16_t kPackedTop = 38;
constexpr int32_t kNameHigh = 79;
// Each pass of a loop that follows the mouse waits at most one tick.
constexpr double kPassSeconds = 1.0 / 60.0;
// A button held this long keeps the periodic tasks running.
constexpr double kTrackFilterDelay = 0.1;

int32_t Len(StrIn t) { return t.s ? Length_Strings(t) : 0; }

std::string Str(StrIn t) { return std::string(t.s ? t.s : "", size_t(Len(t))); }

void Line(const std::string& text) { WriteLine_Hooks(text.c_str()); }

uint8_t Upper(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return uint8_t(c - 32);
  return c;
}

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

DialogRect ToDialogRect(const WindowParameters& p) { return DialogRect{p.top, p.left, p.bottom, p.right}; }

int16_t Clamp16(double v) {
  if (std::isnan(v)) return 0;
  return int16_t(std::clamp<double>(std::round(v), -32768, 32767));
}

void Link(DialogRecord* d) {
  DialogRecord* root = &RootDialog_ModDialogTools;
  d->previous = root;
  d->next = root->next;
  if (root->next) root->next->previous = d;
  root->next = d;
}

// Takes the dialog out of the list when it is in it.
void Unlink(DialogRecord* d) {
  for (DialogRecord* o = RootDialog_ModDialogTools.next; o; o = o->next) {
    if (o != d) continue;
    if (d->previous) d->previous->next = d->next;
    if (d->next) d->next->previous = d->previous;
    break;
  }
  d->previous = nullptr;
  d->next = nullptr;
}

void CurrentIsNewest() {
  DialogRecord* first = RootDialog_ModDialogTools.next;
  DialogPtr_ModDialog = first ? first : &RootDialog_ModDialogTools;
}

// Releases everything a dialog holds and clears its record.
void Dispose(DialogRecord* d) {
  Unlink(d);
  if (d->items) {
    for (int32_t k = d->itemCount; k >= 1; --k) {
      DialogItem* it = d->items[k];
      if (!it) continue;
      if (it->kind == Offscreen_ItemKind || it->kind == GWindow_ItemKind) {
        if (it->part.window.offscreen) RemoveWindow_Graphics(it->part.window.offscreen);
        if (it->part.window.graphics) RemoveWindow_Graphics(it->part.window.graphics);
      } else if ((it->kind == List_ItemKind || it->kind == FramedList_ItemKind) && it->part.list.menu) {
        DisposeListMenu_ModDialogUt(it->part.list.menu);
        it->part.list.count = 0;
      }
    }
  }
  if (d->systemWindow && IsWindow_PScreen(d->systemWindow)) SetRefCon_PScreen(d->systemWindow, nullptr);
  if (d->terminal) Close_ANSITerm(d->terminal);
  d->terminal = nullptr;
  if (d->window) Remove_ModWindow(d->window);
  if (d->items) {
    for (int32_t k = 0; k <= d->itemCount; ++k) d->items[k] = nullptr;
  }
  if (d->buffer) Delete_Buffer(d->buffer);
  d->items = nullptr;
  DisposeRgn_PRegion(d->clipRegion);
  ClearRecord_ModDialogUt(*d);
  CurrentIsNewest();
}

// Reports a name that is already taken by an open dialog or a menu.
void CheckUnique(DialogRecord* d, const std::string& name) {
  if (name.empty()) return;
  for (DialogRecord* o = RootDialog_ModDialogTools.next; o; o = o->next) {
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
    if (!MakeDialogName_ModDialog(d->name, d->name, true)) {
      Line("Empty dialog name!");
      OKAlert_Hooks("Empty dialog name!");
    }
    CheckUnique(d, Str(d->name));
  } else {
    char unused[2];
    if (!MakeDialogName_ModDialog(unused, StrIn::C(idName), false)) {
      Line(Str(d->name) + " -> ID-name \"" + idName + "\" should not contain quotes or spaces!");
      OKAlert_Hooks("Illegal dialog name!");
    }
    CheckUnique(d, idName);
  }
}

void ScaleItem(DialogItem& it, double f) {
  ScaleRect_ModDialogTools(it.rect, f);
  it.lineSpacing = DefaultLineSpacing_ModDialogUt(it.size);
  it.textBaseline = Clamp16(it.textBaseline * f);
  it.textX = Clamp16(it.textX * f);
  if (it.kind == CheckBox_ItemKind || it.kind == MultiCheck_ItemKind) {
    CheckPart& c = it.part.check;
    ScaleRect_ModDialogTools(c.mark, f);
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
  bool saved = GetState_ModDialogTools(s, d);
  proc();
  if (saved) ResetState_ModDialogTools(s);
}

void UpdateTitle_67(DialogRecord* d) {
  if (!d->open || !d->items || !d->items[0]) return;
  const DialogItem& zero = *d->items[0];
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
  return true;
}

void SizeBoxMark(DialogRecord* d, bool draw) { ResizeIcon_ModDialogTools(d, 0, draw); }

}  // namespace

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
  d->closeQueryProc = closeQuery ? closeQuery : ReturnTRUE_ModDialogUt;
  d->broadcastProc = broadcast ? broadcast : ReturnTRUE_ModDialogUt;
  d->executeQueryProc = executeQuery ? executeQuery : ReturnTRUE_ModDialogUt;
}

bool Initialize_ModDialog(DialogRecord* d, uint8_t windowKind, DialogProc fillProc, DialogProc secondProc,
                          bool loadDia, bool closeBox, bool inFront, bool visible, bool frontOnly, StrIn idNameIn) {
  InitModule_ModDialog();
  if (!d) return false;
  char idName[80];
  Assign_Strings(idName, idNameIn);
  int16_t definition = (windowKind == 1 || windowKind == 2) ? int16_t(Document_ModWindow)
                       : windowKind == 3                      ? int16_t(ModalDialog_ModWindow)
                                                              : int16_t(DocumentZoom_ModWindow);
  visible = visible || inFront;

  // The client builds the record first (which clears it), so the names are
  // checked and the ID-name kept on the record as built.
  if (fillProc) fillProc();
  CheckNames(d, idName);
  Assign_Strings(d->idName, idName);
  if (loadDia) {
    char defaultName[256] = "";
    if (!Load_IODialog(*d, defaultName, false) && fillProc) fillProc();
  }
  if (secondProc) secondProc();
  if (d->open) return true;

  CursorShape cursor = GetCursorShape_Mouse();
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
  if (!d->items || !d->items[0]) return fail();
  DialogItem& zero = *d->items[0];

  WindowParameters& f = d->frame;
  if (f.top > f.bottom) std::swap(f.top, f.bottom);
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
  if (w->descriptor) w->descriptor->zoomable = d->growable;

  if (zero.backColour == kWhite) zero.backColour = w->backColour;
  SetRGBBackColor_Graphics(w, zero.backColour);
  ClearWindow_Graphics(w);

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
    if (it->keyKind != 0 && k > d->lastKeyItem) d->lastKeyItem = int16_t(k);
  }

  SetRefCon_PScreen(d->systemWindow, d);
  EndPort_Graphics(w, port);
  SetCursorShape_Mouse(cursor);
  Link(d);
  return true;
}

void Shutdown_ModDialog(DialogRecord* d) {
  if (!d || !d->open) return;
  Hide_ModDialog(d);
  if (d->active) {
    WithDialog(d, [d] { d->deactivateProc(); });
    d->active = false;
  }
  Dispose(d);
}

bool Close_ModDialog(DialogRecord* d) {
  if (!d) return false;
  bool agreed = true;
  WithDialog(d, [d, &agreed] {
    agreed = d->closeQueryProc(0);
    if (!agreed) return;
    d->deactivateProc();
  });
  if (!agreed) return false;
  d->inFront = false;
  d->active = false;
  RecordProc_ModDialogTools(d, 0);
  return true;
}

bool MakeDialogName_ModDialog(StrOut dst, StrIn src, bool compact) {
  int32_t n = Len(src);
  if (!compact) {
    for (int32_t k = 0; k < n; ++k) {
      char c = src.s[k];
      if (c == ' ' || c == '"' || c == '\'') return false;
    }
    return true;
  }
  std::string name;
  for (int32_t k = 0; k < n && int32_t(name.size()) < kNameHigh; ++k) {
    char c = src.s[k];
    if (c != ' ' && c != ':' && c != ';' && c != '_') name += c;
  }
  Assign_Strings(dst, StrIn(name.c_str(), int32_t(name.size())));
  return n > 0;
}

void StoreAndAlert_ModDialog(DialogRecord* d, StrIn name) {
  if (!WriteAllDialogs_ModDialog || !d) return;
  char path[256];
  Assign_Strings(path, DiaFilesPath_IODialog);
  Concat_Strings(path, name);
  Concat_Strings(path, ".dia");
  bool storable = d->storable;
  d->storable = true;
  bool stored = Store_IODialog(*d, path);
  d->storable = storable;
  if (!stored) OKAlert_Hooks(("Error storing: " + Str(path)).c_str());
}

// ---- window state ---------------------------------------------------------------------------

void Show_ModDialog(DialogRecord* d) {
  if (!d) return;
  if (!d->open) {
    d->visible = false;
    d->showing = false;
    return;
  }
  d->visible = true;
  d->showing = !d->packed;
  Show_ModWindow(d->window);
}

void Hide_ModDialog(DialogRecord* d) {
  if (!d) return;
  d->visible = false;
  d->showing = false;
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
  if (p.left >= p.right) p = d->frame;
  if (p.left < 0) p.left = 0;
  if (p.top < kPackedTop) p.top = kPackedTop;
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
  d->showing = d->visible;
  d->needsUpdate = true;
  UpdateTitle_67(d);
}

void SetPackState_ModDialog(DialogRecord* d) {
  if (!d || !d->open) return;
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
  zero.needsRedraw = true;
  SetTitle_ModWindow(d->window, zero.text);
}

void GetWindowPos_ModDialog(DialogRecord* d, int32_t& top, int32_t& left, int32_t& height, int32_t& width) {
  top = left = height = width = 0;
  if (!d || !d->open) return;
  UpdateWindowPosition_ModDialogUt(*d);
  WindowParameters p{};
  GetWindowParameters_ModWindow(d->window, p);
  top = p.top;
  left = p.left;
  height = int32_t(p.bottom) - p.top;
  width = int32_t(p.right) - p.left;
}

void SetWindowPos_ModDialog(DialogRecord* d, int32_t top, int32_t left, int32_t height, int32_t width) {
  if (!d || !d->open) return;
  UpdateWindowPosition_ModDialogUt(*d);
  WindowParameters p{};
  GetWindowParameters_ModWindow(d->window, p);
  double f = ScreenFactor_MacEnv;
  int32_t t = int32_t(Clamp16(top * f)), l = int32_t(Clamp16(left * f));
  int32_t h = int32_t(Clamp16(height * f)), wd = int32_t(Clamp16(width * f));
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
  if (height > 0) p.bottom = Clamp16(double(p.top) + h);
  if (width > 0) p.right = Clamp16(double(p.left) + wd);
  SetWindowParameters_ModWindow(d->window, p);
  UpdateWindowPosition_ModDialogUt(*d);
}

bool FrontDialog_ModDialog(DialogRecord*& d) {
  d = MacWindowToDialogPtr_ModDialogTools(FrontWindow_PScreen());
  return d && d->open;
}

bool IsFrontOnly_ModDialog() {
  DialogRecord* d = nullptr;
  return FrontDialog_ModDialog(d) && d->frontOnly;
}

// ---- events and messages ------------------------------------------------------------------------

namespace {

bool MouseSelection_75(uint8_t modifiers, bool configuration, bool doubleClick, DialogProc otherUpdate);
bool ScanForCommandChar_76(uint8_t kind, uint8_t character, uint8_t modifiers);
void ScanForNextEditItem_77();

void FlushDialogs() {
  for (DialogRecord* o = RootDialog_ModDialogTools.next; o; o = o->next) ConditionalUpdate_ModDialogTools(o);
}

// A null event through the global filter, with the dialog current.
void IdleFilter(DialogRecord* d) {
  uint8_t kind = Idle_KeyKind, character = 0, modifiers = 0;
  GlobalEventFilter_ModDialog(d ? d->terminal : nullptr, d, kind, character, modifiers, false);
}

// One pass of a loop that follows the mouse: the screen is shown and, with
// a display, the user's input read, so that the release reaches the queue.
void MousePass() {
  Present_PBackend();
  Pump_PBackend(kPassSeconds);
}

bool IsDialogsWindow(DialogRecord* d) {
  PWindow* w = ActiveWindow_ANSITerm();
  return w && w == d->systemWindow;
}

// The command keys of the items: this dialog's first, then the other open
// dialogs' in list order. An untaken key is recorded.
bool OfferCommandKey(DialogRecord* d, uint8_t kind, uint8_t character, uint8_t modifiers) {
  bool taken = false;
  WithDialog(d, [&] { taken = ScanForCommandChar_76(kind, character, modifiers); });
  for (DialogRecord* o = RootDialog_ModDialogTools.next; o && !taken;) {
    DialogRecord* next = o->next;
    if (o != d) WithDialog(o, [&] { taken = ScanForCommandChar_76(kind, character, modifiers); });
    o = next;
  }
  DialogPtr_ModDialog = d->open ? d : DialogPtr_ModDialog;
  if (taken) return true;
  ActiveKey_ModDialogTools = kind;
  ActiveChar_ModDialogTools = character;
  ActiveModifiers_ModDialogTools = modifiers;
  RecordProc_ModDialogTools(d, -1);
  ActiveKey_ModDialogTools = 0;
  return false;
}

}  // namespace

bool Process_ModDialog(DialogRecord* d, uint8_t kind, uint8_t character, uint8_t modifiers,
                       DialogProc otherUpdate) {
  if (!d || !d->open || !d->window) return false;
  GraphPortSave port;
  if (!SetPort_Graphics(d->window, port)) return false;
  DialogPtr_ModDialog = d;
  bool processed = false;
  bool commandKey = false;
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveModifiers_ModDialogTools = modifiers;
  ActiveSelectionMode_ModDialogTools = 0;
  LastSelectionMode_ModDialog = 0;
  ConversionOK_ModDialogTools = true;
  if (Terminated_MacEnv) {
    d->done = true;
    d->shutDown = true;
    EndPort_Graphics(d->window, port);
    return false;
  }
  if (ConfigMode_ModDialogTools >= 2) ConfigMode_ModDialogTools = (modifiers & CapsLock_Modifier) ? 3 : 2;
  bool configuration = ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3;

  switch (kind) {
    case Idle_KeyKind:
    case Consumed_KeyKind:
    case TripleMouse_KeyKind:
    case MouseStillDown_KeyKind:
      break;
    case Character_KeyKind:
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
        bool doubleClick = when <= MouseDoubleTime_2;
        MouseDoubleTime_2 = when + DoubleClickTicks_PEvents();
        processed = MouseSelection_75(modifiers, configuration, doubleClick, otherUpdate);
      }
      break;
    case DoubleMouse_KeyKind:
      processed = MouseSelection_75(modifiers, false, true, otherUpdate);
      break;
    case Deactivate_KeyKind:
      if (IsDialogsWindow(d)) {
        processed = true;
        if (d->showing) SizeBoxMark(d, false);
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
        d->itemProc(0);
      }
      break;
    case ShowWindow_KeyKind:
      Show_ModDialog(d);
      processed = true;
      break;
    case WindowClose_KeyKind:
      if (IsDialogsWindow(DialogPtr_ModDialog)) processed = Close_ModDialog(DialogPtr_ModDialog);
      break;
    case MenuBar_KeyKind:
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
    EndPort_Graphics(d->window, port);
  } else {
    EndPort_Graphics(nullptr, port);
  }
  if (commandKey && d->open && d->keysToOthers) {
    if (OfferCommandKey(d, kind, character, modifiers)) processed = true;
  }
  FlushDialogs();
  return processed;
}

bool DoBroadcast_ModDialog(int32_t message) {
  for (DialogRecord* o = RootDialog_ModDialogTools.next; o;) {
    DialogRecord* next = o->next;
    bool goOn = true;
    WithDialog(o, [&] { goOn = o->broadcastProc(message); });
    if (!goOn) return true;
    o = next;
  }
  return false;
}

void GlobalEventFilter_ModDialog(Terminal* terminal, DialogRecord* d, uint8_t& kind, uint8_t& character,
                                 uint8_t& modifiers, bool fromMainLoop) {
  DialogState s;
  bool saved = GetState_ModDialogTools(s, d);
  EventFilterProc filter = UserEventFilter_ModDialogTools ? UserEventFilter_ModDialogTools : NoFilterProc_ModDialogUt;
  filter(terminal, d, kind, character, modifiers, fromMainLoop);
  if (saved) ResetState_ModDialogTools(s);
}

// =====================================================================================
// Item selection and execution
// =====================================================================================

namespace {

bool DoExecute(DialogRecord* d, int32_t i) { return DoExecute_MacrosTools(d->idName, i); }

// Runs the item's execute procedure when the macro module allows it.
void ExecuteIfAllowed(DialogRecord* d, int32_t i) {
  DialogItem* it = ItemOf(d, i);
  if (it && DoExecute(d, i)) SafeExecution_ModDialogTools(i, it->executeProc);
}

bool CommandCharMatches_52(const DialogItem& it, uint8_t kind, uint8_t character, uint8_t modifiers,
                           uint8_t keyChar) {
  if (it.anyModifier) {
    if (kind != Character_KeyKind) return true;
    return Upper(character) == keyChar;
  }
  if ((modifiers & 0x1F) != (it.keyModifiers & 0x1F)) return false;
  return kind != Character_KeyKind || character == keyChar;
}

bool FirstKeyMatches(const DialogItem& it, uint8_t kind, uint8_t character, uint8_t modifiers) {
  return kind == it.keyKind && CommandCharMatches_52(it, kind, character, modifiers, it.keyChar);
}

void DoExecuteItem_72(bool change, PPoint point, int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it) return;
  ActiveSelectionMode_ModDialogTools = 3;
  if (change && it->value) {
    auto* byte = static_cast<uint8_t*>(it->value);
    if (it->kind == RadioButton_ItemKind) {
      *byte = it->part.radio.offValue == 0 ? 1 : 0;
    } else if (it->kind == MultiCheck_ItemKind) {
      uint16_t set;
      std::memcpy(&set, it->value, sizeof set);
      CheckPart& c = it->part.check;
      if (it->digits == 1) {
        set ^= 1u;
        c.lastToggled = 0;
      } else {
        c.lastToggled = -1;
        PRect box = InsetRect_PTypes(ToRect(c.mark), -1, -1);
        int32_t boxes = std::clamp<int32_t>(it->digits, 0, 16);
        for (int32_t b = 0; b < boxes; ++b) {
          if (PtInRect_PTypes(point, box)) {
            set = uint16_t(set ^ (1u << b));
            c.lastToggled = int16_t(b);
            break;
          }
          box = OffsetRect_PTypes(box, c.pitch, 0);
        }
        if (c.lastToggled < 0) ActiveSelectionMode_ModDialogTools = 0;
      }
      std::memcpy(it->value, &set, sizeof set);
    } else {
      *byte = *byte ? 0 : 1;
    }
  }
  if (ActiveSelectionMode_ModDialogTools == 3) {
    ExecuteIfAllowed(d, i);
    RecordProc_ModDialogTools(DialogPtr_ModDialog, i);
  }
  it = CurrentItem(i);
  if (!it) return;
  it->highlighted = false;
  DoUpdateItemValue_54(i, true);
}

// Waits for a second click within the double-click time; any other event
// is left to be read again.
bool DoubleClick_73() {
  DialogRecord* d = DialogPtr_ModDialog;
  Terminal* t = d->terminal;
  if (!t) return false;
  while (Tick_Count() <= MouseDoubleTime_2) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    if (!NextEvent_ANSITerm(t, kind, character, modifiers)) continue;
    if (kind == Mouse_KeyKind || kind == DoubleMouse_KeyKind) return true;
    if (kind == MouseStillDown_KeyKind) continue;
    ReadAgain_ANSITerm(t);
    return false;
  }
  return false;
}

bool ExecuteItem_71(int32_t i, uint8_t kind, uint8_t character, uint8_t modifiers, bool editInstead, bool audit,
                    PPoint point) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it || !Executable(*it)) return false;
  if (audit && !AuditBeforeProc_ModDialogTools(d, i)) return false;
  ActiveItem_ModDialogTools = i;
  ActiveKey_ModDialogTools = kind;
  ActiveChar_ModDialogTools = character;
  ActiveModifiers_ModDialogTools = modifiers;
  LastSelectedItem_ModDialog = i;
  StoreItemValue_ModDialog(d, i, d->lastValue, false);
  bool result = true;
  switch (it->kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
    case FramedBool_ItemKind:
    case Pane_ItemKind: {
      if (it->kind <= MultiCheck_ItemKind) SetInverted_56(i, true);
      bool configuring = ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3;
      bool change = !(RecordingActive_ModDialog && !configuring && (modifiers & Control_Modifier));
      DoExecuteItem_72(change, point, i);
      break;
    }
    case Text_ItemKind:
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
    case User_ItemKind:
      DoExecuteItem_72(false, point, i);
      break;
    case Drag_ItemKind:
      if (it->immediate) {
        SafeExecution_ModDialogTools(i, it->executeProc);
      } else if (RecordingActive_ModDialog || it->noDragMenu || editInstead || DoubleClick_73()) {
        EditText_ModDialog(i);
      } else {
        DragMenu_62(i, 0, i);
      }
      break;
    case Drag2_ItemKind:
      if (!RecordingActive_ModDialog) DragMenu_62(i, it->part.drag2.partner1, it->part.drag2.partner2);
      break;
    case EditText_ItemKind:
      EditText_ModDialog(i);
      break;
    case List_ItemKind:
      PopupMenu_ModDialogPopup(i);
      break;
    default:
      result = false;
      break;
  }
  if (audit) AuditAfterProc_ModDialogTools(d, i);
  LastSelectionMode_ModDialog = ActiveSelectionMode_ModDialogTools;
  ActiveSelectionMode_ModDialogTools = 0;
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  return result;
}

// Follows the mouse while a pressed item is held; TRUE when it was released
// inside (or the item needs no tracking).
bool TrackControl_74(int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it || !IsVisible_ModDialog(d, i)) return false;
  if (!Executable(*it)) return true;
  switch (it->kind) {
    case Drag_ItemKind:
    case Drag2_ItemKind:
      return it->noTracking || (StillDown_PEvents() && !AbortAction_ModDialog);
    case Button_ItemKind:
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
      break;
    default:
      return true;
  }
  SetInverted_56(i, false);
  double start = ElapsedSeconds();
  for (;;) {
    int32_t x = 0, y = 0;
    GetMouseLocation_ModDialogMouse(x, y);
    it = CurrentItem(i);
    if (!it) return false;
    SetInverted_56(i, PtInRect_PTypes(PPoint{x, y}, ToRect(it->rect)));
    ForceUpdate_ModDialog(d);
    if (it->noTracking || !StillDown_PEvents()) break;
    if (ElapsedSeconds() - start >= kTrackFilterDelay) {
      IdleFilter(d);
      FlushDialogs();
      // The periodic work must leave the tracked dialog alone; if it did
      // not, the click ends here.
      if (!d->open || DialogPtr_ModDialog != d) return false;
    }
    MousePass();
  }
  it = CurrentItem(i);
  return it && it->highlighted;
}

bool MouseSelection_75(uint8_t modifiers, bool configuration, bool doubleClick, DialogProc otherUpdate) {
  DialogRecord* d = DialogPtr_ModDialog;
  if (AbortAction_ModDialog) return false;
  bool option = (modifiers & Option_Modifier) != 0;
  bool command = (modifiers & Command_Modifier) != 0;
  bool shift = (modifiers & Shift_Modifier) != 0;
  bool move = configuration && option;
  bool configure = configuration && command;
  bool withContents = move && configure;
  bool any = configuration && (option || command);
  bool searchAll = configuration && command && shift;
  if (!d->configurable && any) return false;

  PPoint global{theEvent_MacEnv.whereH, theEvent_MacEnv.whereV};
  const WindowParameters& f = d->frame;
  if (!PtInRect_PTypes(global, MakeRect_PTypes(f.left, f.top, f.right, f.bottom))) return false;
  PPoint point = GlobalToLocal_PScreen(GetWindowPort_PScreen(d->systemWindow), global);

  bool downwards = withContents || searchAll;
  int32_t found = 0;
  for (int32_t k = 0; k < d->itemCount; ++k) {
    int32_t i = downwards ? d->itemCount - k : k + 1;
    DialogItem* it = CurrentItem(i);
    if (!it) continue;
    if ((IsVisible_ModDialog(d, i) || searchAll) && (ItemEnabled_ModDialogIcons(*it) || any) &&
        PtInRect_PTypes(point, ToRect(it->rect))) {
      found = i;
      break;
    }
  }
  if (found == 0) return false;
  int32_t i = found;
  if (move) {
    DragItem_70(i, point, withContents);
    return true;
  }
  int32_t x = 0, y = 0;
  GetMouseLocation_ModDialogMouse(x, y);
  point = PPoint{x, y};
  DialogItem* it = CurrentItem(i);
  bool inside = it->value && TrackControl_74(i);
  it = CurrentItem(i);
  if (!it || !d->open) return true;
  bool ended = false;
  if (inside && PtInRect_PTypes(point, ToRect(it->rect))) {
    if (configure) {
      SetInverted_56(i, false);
      if (ConfigureItem_ModDialog) ConfigureItem_ModDialog(d, i, otherUpdate);
      ended = true;
    } else if (SafeHelpProc_ModDialogTools(d->helpProc, i)) {
      ended = !it->highlighted;
    } else if (!Executable(*it)) {
      ended = true;
    } else {
      bool editInstead = doubleClick || (modifiers & (Control_Modifier | Shift_Modifier)) != 0;
      bool executed = ExecuteItem_71(i, doubleClick ? DoubleMouse_KeyKind : Mouse_KeyKind, 0, modifiers,
                                     editInstead, true, point);
      it = CurrentItem(i);
      ended = executed || !it || !it->highlighted;
    }
  }
  it = CurrentItem(i);
  if (!ended && it && d->open) {
    it->highlighted = false;
    if (IsVisible_ModDialog(d, i)) DoUpdateItemValue_54(i, true);
  }
  return true;
}

// Steps a list with two keys by one entry (a disabled entry is skipped
// once); FALSE when the selection cannot move.
bool StepList(DialogRecord* d, int32_t i, int32_t direction) {
  DialogItem* it = CurrentItem(i);
  if (!it->value) return false;
  int32_t count = it->part.list.count;
  int32_t n = *static_cast<uint8_t*>(it->value) + direction;
  if (n >= 0 && n < count && !ItemEnabled_ModDialogUt(*d, i, n + 1)) n += direction;
  if (n < 0 || n >= count || !ItemEnabled_ModDialogUt(*d, i, n + 1)) return false;
  *static_cast<uint8_t*>(it->value) = uint8_t(n);
  return true;
}

bool ScanForCommandChar_76(uint8_t kind, uint8_t character, uint8_t modifiers) {
  DialogRecord* d = DialogPtr_ModDialog;
  if (!d || !d->open) return false;
  for (int32_t i = std::min<int32_t>(d->lastKeyItem, d->itemCount); i >= 1; --i) {
    if (!CommandKeyMatches_ModDialog(d, i, kind, character, modifiers)) continue;
    DialogItem* it = CurrentItem(i);
    if ((it->keyFrontOnly && !d->inFront) || SafeHelpProc_ModDialogTools(d->helpProc, i)) return false;
    if (!AuditBeforeProc_ModDialogTools(d, i)) return true;
    bool result = true;
    PPoint none{-32768, -32768};
    switch (it->kind) {
      case Button_ItemKind:
      case Switch_ItemKind:
        SetInverted_56(i, true);
        result = ExecuteItem_71(i, kind, character, modifiers, false, false, none);
        break;
      case MultiCheck_ItemKind:
        return true;
      case Drag_ItemKind:
      case EditText_ItemKind:
        ActiveItem_ModDialogTools = i;
        ActiveKey_ModDialogTools = kind;
        ActiveChar_ModDialogTools = character;
        ActiveModifiers_ModDialogTools = modifiers;
        EditText_ModDialog(i);
        ActiveItem_ModDialogTools = 0;
        ActiveKey_ModDialogTools = 0;
        ActiveSelectionMode_ModDialogTools = 0;
        break;
      case List_ItemKind:
        if (it->part.list.key2Kind > Consumed_KeyKind) {
          int32_t direction = FirstKeyMatches(*it, kind, character, modifiers) ? 1 : -1;
          if (!StepList(d, i, direction)) break;
        }
        result = ExecuteItem_71(i, kind, character, modifiers, false, false, none);
        break;
      default:
        result = ExecuteItem_71(i, kind, character, modifiers, false, false, none);
        break;
    }
    AuditAfterProc_ModDialogTools(d, i);
    return result;
  }
  return false;
}

void ScanForNextEditItem_77() {
  DialogRecord* d = DialogPtr_ModDialog;
  int32_t n = d->itemCount;
  for (int32_t k = 1; k <= n + 1; ++k) {
    int32_t i = (d->editItem + k) % (n + 1);
    DialogItem* it = CurrentItem(i);
    if (!it || (it->kind != Drag_ItemKind && it->kind != EditText_ItemKind) || !Executable(*it)) continue;
    if (!SafeHelpProc_ModDialogTools(d->helpProc, i)) {
      ExecuteItem_71(i, Character_KeyKind, 9, 0, true, true, PPoint{-32768, -32768});
    }
    return;
  }
}

}  // namespace

void Execute_ModDialog(DialogRecord* d, int32_t i) {
  if (!d || !d->open || !ItemOf(d, i)) return;
  DialogRecord* dialog = DialogPtr_ModDialog;
  int32_t item = ActiveItem_ModDialogTools;
  uint8_t key = ActiveKey_ModDialogTools, character = ActiveChar_ModDialogTools;
  uint8_t modifiers = ActiveModifiers_ModDialogTools, mode = ActiveSelectionMode_ModDialogTools;
  DialogPtr_ModDialog = d;
  ActiveItem_ModDialogTools = i;
  ActiveKey_ModDialogTools = 0;
  ActiveChar_ModDialogTools = 0;
  ActiveModifiers_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = 3;
  SafeExecution_ModDialogTools(i, d->items[i]->executeProc);
  DialogPtr_ModDialog = dialog && (dialog->open || dialog == &RootDialog_ModDialogTools) ? dialog
                                                                                          : &RootDialog_ModDialogTools;
  ActiveItem_ModDialogTools = item;
  ActiveKey_ModDialogTools = key;
  ActiveChar_ModDialogTools = character;
  ActiveModifiers_ModDialogTools = modifiers;
  ActiveSelectionMode_ModDialogTools = mode;
}

void EditText_ModDialog(int32_t i) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!d || !d->open || !it) return;
  StoreItemValue_ModDialog(d, i, d->lastValue, false);
  d->editItem = int16_t(i);
  LastSelectedItem_ModDialog = i;
  bool accepted = false;
  WithDialog(d, [&] { accepted = DoEditText_ModDialogTools(i, it->rect, it->kind == EditText_ItemKind, true); });
  if (!d->open || !(it = CurrentItem(i))) return;
  if (accepted) {
    if (DoExecute(d, i)) {
      ActiveSelectionMode_ModDialogTools = 3;
      SafeExecution_ModDialogTools(i, it->executeProc);
    }
    RecordProc_ModDialogTools(DialogPtr_ModDialog, d->editItem);
  }
  if (!d->open || !(it = CurrentItem(i))) return;
  WithDialog(d, [&] {
    it->updateProc();
    if (IsVisible_ModDialog(d, i)) it->drawProc(i);
  });
}

int32_t GetActiveItem_ModDialog(DialogRecord* d) { return d == DialogPtr_ModDialog ? ActiveItem_ModDialogTools : 0; }

void GetActiveKey_ModDialog(uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  kind = ActiveKey_ModDialogTools;
  character = ActiveChar_ModDialogTools;
  modifiers = ActiveModifiers_ModDialogTools;
}

uint8_t GetSelectionMode_ModDialog() { return ActiveSelectionMode_ModDialogTools; }

bool SelectingFromList_ModDialog() {
  DialogRecord* d = DialogPtr_ModDialog;
  if (ActiveSelectionMode_ModDialogTools != 1 || !d || !d->open) return false;
  DialogItem* it = ItemOf(d, ActiveItem_ModDialogTools);
  return it && it->kind == List_ItemKind;
}

uint8_t KeyDown_ModDialog() { return KeyDown_ANSITerm(); }

bool CommandKeyMatches_ModDialog(DialogRecord* d, int32_t i, uint8_t kind, uint8_t character, uint8_t modifiers) {
  if (!d || !d->open) return false;
  DialogItem* it = ItemOf(d, i);
  if (!it || it->keyKind <= Consumed_KeyKind) return false;
  bool match = FirstKeyMatches(*it, kind, character, modifiers) ||
               (it->kind == List_ItemKind && kind == it->part.list.key2Kind &&
                CommandCharMatches_52(*it, kind, character, modifiers, it->part.list.key2Char));
  return match && Executable(*it);
}

// =====================================================================================
// Value dragging and item moving
// =====================================================================================

namespace {

bool Stepped(ValueType t) {
  return t == LongReal_ValueType || t == Real_ValueType || t == LongInt_ValueType || t == ShortInt_ValueType ||
         t == Byte_ValueType || t == Boolean_ValueType;
}

// One step of a drag: the value changes, the client sees it at once.
void Drag_64(int32_t i, int32_t delta, int16_t& accumulated) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (i < 1 || delta == 0 || !it) return;
  it->text[0] = 0;
  IncrementItemValue_57(i, accumulated, delta);
  ExecuteIfAllowed(d, i);
  if (!(it = CurrentItem(i))) return;
  it->updateProc();
  it->drawProc(i);
}

struct Partner {
  int32_t item;
  RGBColour backColour;
  bool inverted;
};

}  // namespace

void IncrementItemValue_57(int32_t i, int16_t& accumulated, int32_t delta) {
  DialogItem* it = CurrentItem(i);
  if (!it || !it->value || it->kind != Drag_ItemKind || !Stepped(it->valueType)) return;
  DragPart& g = it->part.drag;
  double v = ItemValueAsReal_ModDialogUt(*it);
  int32_t perStep = g.pixelsPerStep >= 1 ? g.pixelsPerStep : 1;
  int32_t old = accumulated / perStep;
  int32_t sum = std::clamp<int32_t>(int32_t(accumulated) + delta, INT16_MIN, INT16_MAX);
  accumulated = int16_t(sum);
  int32_t n = sum / perStep - old;
  if (n == 0) return;
  bool down = n < 0;
  if (g.state == 0 || g.state > 3) {
    g.state = 1;
    g.currentStep = g.fineStep;
    if (g.resetDistance < 20) g.resetDistance = 20;
  }
  if (g.state == 1) {
    g.state = down ? 3 : 2;
    g.accumulated = 0;
  } else if ((g.state == 3) == down) {
    if (std::abs(int32_t(g.accumulated)) >= g.resetDistance) {
      g.currentStep = g.fineStep;
    } else {
      g.accumulated = int16_t(std::clamp<int32_t>(g.accumulated + n, INT16_MIN, INT16_MAX));
    }
  } else {
    g.currentStep *= g.stepFactor;
    g.accumulated = int16_t(std::clamp<int32_t>(n, INT16_MIN, INT16_MAX));
    g.state = down ? 3 : 2;
  }
  if (it->valueType == Boolean_ValueType) {
    if (std::abs(n) > 1) *static_cast<uint8_t*>(it->value) = down ? 0 : 1;
    return;
  }
  double h = std::max(std::fabs(v * g.currentStep), g.step) * n;
  if (g.currentStep < 0) h = -h;
  v = g.reversed ? v - h : v + h;
  if (v < it->minimum) {
    v = it->minimum;
  } else if (v > it->maximum) {
    v = it->maximum;
  } else if (g.step != 0) {
    double q = v / g.step;
    if (std::fabs(q) <= 2147483647.0) v = std::round(q) * g.step;
  }
  SetItemValueFromReal_ModDialogUt(*it, v, false);  // booleans were stepped above
}

void DragMenu_62(int32_t item, int32_t horizontalItem, int32_t verticalItem) {
  DialogRecord* d = DialogPtr_ModDialog;
  if (!d || !d->open || !CurrentItem(item)) return;
  GraphPortSave port;
  if (!SetPort_Graphics(d->window, port)) return;
  OpenMouseDevice_ModDialogMouse();
  bool dark = ColorLessThanThreshold_Graphics(HiliteColor_Graphics);
  BackPat_PDraw(White_PTypes);
  SetDragCursor_ModDialogMouse(horizontalItem >= 1, dark);
  int32_t startX = 0, startY = 0;
  GetMouseLocation_ModDialogMouse(startX, startY);
  int16_t accumulatedH = 0, accumulatedV = 0;
  ActiveSelectionMode_ModDialogTools = 1;

  Partner partners[2] = {{horizontalItem, {}, false}, {verticalItem, {}, false}};
  for (Partner& p : partners) {
    DialogItem* it = p.item >= 1 ? CurrentItem(p.item) : nullptr;
    if (!it) {
      p.item = 0;
      continue;
    }
    p.backColour = it->backColour;
    p.inverted = it->inverted;
    it->backColour = HiliteColor_Graphics;
    it->inverted = dark;
    it->updateProc();
    if ((it = CurrentItem(p.item))) it->drawProc(p.item);
  }
  d->editItem = int16_t(verticalItem);

  const DialogRect r = CurrentItem(item)->rect;
  int32_t anchorY = (int32_t(r.top) + r.bottom) / 2;
  int32_t middle = (int32_t(r.left) + r.right) / 2;
  int32_t anchorX = horizontalItem >= 1 ? middle : (startX < middle ? r.left : r.right);
  SetMouseLocation_ModDialogMouse(anchorX, anchorY);

  while (!AbortAction_ModDialog && StillDown_PEvents()) {
    int32_t x = 0, y = 0;
    GetMouseLocation_ModDialogMouse(x, y);
    int32_t dx = x - anchorX, dy = anchorY - y;
    if (dy != 0 || (dx != 0 && horizontalItem >= 1)) {
      SetMouseLocation_ModDialogMouse(anchorX, anchorY);
      Drag_64(horizontalItem, dx, accumulatedH);
      Drag_64(verticalItem, dy, accumulatedV);
      ForceUpdate_ModDialog(d);
    }
    if (DialogItem* it = CurrentItem(item)) it->loopProc(item);
    IdleFilter(d);
    FlushDialogs();
    // The periodic work must leave the dragged dialog alone; if it did
    // not, the drag ends here.
    if (!d->open) {
      EndPort_Graphics(nullptr, port);
      return;
    }
    MousePass();
  }

  ActiveSelectionMode_ModDialogTools = 3;
  for (const Partner& p : partners) {
    DialogItem* it = p.item >= 1 ? CurrentItem(p.item) : nullptr;
    if (!it) continue;
    it->inverted = p.inverted;
    it->backColour = p.backColour;
    ExecuteIfAllowed(d, p.item);
    RecordProc_ModDialogTools(DialogPtr_ModDialog, p.item);
    if (!d->open || !(it = CurrentItem(p.item))) break;
    it->updateProc();
    if (!(it = CurrentItem(p.item))) continue;
    if (IsVisible_ModDialog(d, p.item)) {
      it->drawProc(p.item);
    } else {
      DoEraseItem_58(p.item);
    }
    if (it->kind == Drag_ItemKind && it->part.drag.state != 0) it->part.drag.state = 1;
  }
  if (d->open) {
    if (DialogItem* it = CurrentItem(item)) it->drawProc(item);
    SetMouseLocation_ModDialogMouse(startX, startY);
  }
  SetArrowCursor_Mouse();
  EndPort_Graphics(d->open ? d->window : nullptr, port);
}

void SetNewItemSize_69(int32_t i, int32_t dx, int32_t dy) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it) return;
  auto shift = [dx, dy](DialogRect& r) {
    r.left = Clamp16(double(r.left) + dx);
    r.right = Clamp16(double(r.right) + dx);
    r.top = Clamp16(double(r.top) + dy);
    r.bottom = Clamp16(double(r.bottom) + dy);
  };
  if (it->kind == Pane_ItemKind && it->part.pane.inner.top != it->part.pane.inner.bottom) {
    shift(it->part.pane.inner);
  } else if (it->kind == CheckBox_ItemKind || it->kind == MultiCheck_ItemKind) {
    shift(it->part.check.mark);
  }
  d->itemProc(i);
  if ((it = CurrentItem(i)) && (it->kind == Offscreen_ItemKind || it->kind == GWindow_ItemKind)) {
    CreateItemWindow_ModDialogUt(*d, i);
  }
}

void DragItem_70(int32_t i, PPoint& point, bool withContents) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!d || !d->open || !it || !d->items[0]) return;
  GraphPortSave port;
  if (!SetPort_Graphics(d->window, port)) return;
  UpdateWindowPosition_ModDialogUt(*d);
  const DialogRect area = d->items[0]->rect;
  const PRect old = ToRect(it->rect);
  const int32_t width = old.right - old.left, height = old.bottom - old.top;
  int32_t gripH = width < 24 ? 4 : 8, gripV = height < 24 ? 4 : 8;
  bool resize = PtInRect_PTypes(point, MakeRect_PTypes(old.right - gripH, old.bottom - gripV, old.right, old.bottom));

  PenState_ModDialogIcons pen = SavePen_ModDialogIcons();
  PenMode_PDraw(PatXor_PDraw);
  PenPat_PDraw(Gray_PTypes);
  PenSize_PDraw(1, 1);
  PRect r = old;
  FrameRect_PDraw(r);
  PPoint last = point;
  // The position is read before the button, so that the last movement
  // before the release counts.
  for (;;) {
    int32_t x = 0, y = 0;
    GetMouseLocation_ModDialogMouse(x, y);
    if (x != last.h || y != last.v) {
      last = PPoint{x, y};
      FrameRect_PDraw(r);
      int32_t dx = x - point.h, dy = y - point.v;
      if (resize) {
        r = MakeRect_PTypes(old.left, old.top, old.right + dx, old.bottom + dy);
      } else {
        int32_t left = std::clamp<int32_t>(old.left + dx, 0, std::max<int32_t>(0, area.right - width));
        int32_t top = std::clamp<int32_t>(old.top + dy, 0, std::max<int32_t>(0, area.bottom - height));
        r = MakeRect_PTypes(left, top, left + width, top + height);
      }
      FrameRect_PDraw(r);
      ForceUpdate_Graphics(d->window);
    }
    if (AbortAction_ModDialog || !StillDown_PEvents()) break;
    MousePass();
  }
  FrameRect_PDraw(r);
  RestorePen_ModDialogIcons(pen);
  ForceUpdate_Graphics(d->window);
  bool option = (KeyDown_ModDialog() & Option_Modifier) != 0;
  if (r == old || !option) {
    EndPort_Graphics(d->window, port);
    return;
  }
  int32_t dx = r.left - old.left, dy = r.top - old.top;
  DoEraseItem_58(i);
  it->rect = DialogRect{Clamp16(r.top), Clamp16(r.left), Clamp16(r.bottom), Clamp16(r.right)};
  SetNewItemSize_69(i, dx, dy);
  if (withContents) {
    PRect group = InsetRect_PTypes(old, -2, -2);
    for (int32_t k = 1; k <= d->itemCount; ++k) {
      DialogItem* other = CurrentItem(k);
      if (k == i || !other) continue;
      PRect o = ToRect(other->rect);
      bool inside = PtInRect_PTypes(PPoint{o.left, o.top}, group) && PtInRect_PTypes(PPoint{o.right, o.bottom}, group);
      if (!inside) continue;
      DoEraseItem_58(k);
      DialogRect& m = other->rect;
      m = DialogRect{Clamp16(double(m.top) + dy), Clamp16(double(m.left) + dx), Clamp16(double(m.bottom) + dy),
                     Clamp16(double(m.right) + dx)};
      SetNewItemSize_69(k, dx, dy);
    }
  }
  EndPort_Graphics(d->window, port);
  DoUpdate_66(d, true);
}

// =====================================================================================
// Macro playback and recording hooks
// =====================================================================================

namespace {

void HandOnRelative() {
  WasRelativeChange_ModDialogTools = RelativeChange_ModDialogTools;
  RelativeChange_ModDialogTools = false;
}

void PlayMenu(const MacroItem& r, bool execute) {
  if (r.text[0] == 0) return;
  std::string wanted = Str(StrIn(r.text));
  for (int32_t m = 2; m <= kMenus_ModMenus; ++m) {
    char name[82];
    GetMenuName_ModMenus(m, name);
    if (name[0] == 0 || !EqualNoCase(wanted, name)) continue;
    if (r.keySet) {
      SetCommandKey_ModMenus(m, r.value.longInt, char(r.keyChar));
    } else if (execute) {
      ExecuteMenuProc_ModMenus(m, r.value.longInt);
    }
    return;
  }
}

// Sets the variable of item i from the record's value (absolute, or added
// while the change is relative). FALSE when the record cannot apply.
bool ApplyValue(DialogRecord* d, int32_t i, const MacroItem& r) {
  DialogItem& it = *d->items[i];
  const bool relative = WasRelativeChange_ModDialogTools;
  const MacroValue& v = r.value;
  void* x = it.value;
  switch (it.valueType) {
    case LongReal_ValueType: {
      double a;
      std::memcpy(&a, x, sizeof a);
      a = relative ? a + v.longReal : v.longReal;
      std::memcpy(x, &a, sizeof a);
      break;
    }
    case Real_ValueType: {
      float a;
      std::memcpy(&a, x, sizeof a);
      a = relative ? a + v.real : v.real;
      std::memcpy(x, &a, sizeof a);
      break;
    }
    case LongInt_ValueType: {
      int32_t a;
      std::memcpy(&a, x, sizeof a);
      a = relative ? int32_t(uint32_t(a) + uint32_t(v.longInt)) : v.longInt;
      std::memcpy(x, &a, sizeof a);
      break;
    }
    case ShortInt_ValueType: {
      int16_t a;
      std::memcpy(&a, x, sizeof a);
      a = relative ? int16_t(uint16_t(a) + uint16_t(v.words[0])) : v.words[0];
      std::memcpy(x, &a, sizeof a);
      break;
    }
    case Set16_ValueType: {
      uint16_t set;
      std::memcpy(&set, x, sizeof set);
      int32_t bit = v.words[0];
      int32_t box = v.words[2];
      if (relative) {
        // A step whose box lies outside the 16 bits (a recording of "no
        // change") names no bit: it must not touch bit 0.
        if (box < 0 || box > 15 || bit < -15 || bit > 15) return false;
        if (bit >= 0) {
          set = uint16_t(set | (1u << bit));
        } else {
          set = uint16_t(set & ~(1u << -bit));
        }
      } else {
        set = uint16_t(v.words[0]);
      }
      std::memcpy(x, &set, sizeof set);
      if (it.kind == MultiCheck_ItemKind) it.part.check.lastToggled = int16_t(box);
      break;
    }
    case Boolean_ValueType:
      *static_cast<uint8_t*>(x) = (v.boolean != RelativeChange_ModDialogTools) ? 1 : 0;
      break;
    case Byte_ValueType: {
      auto* byte = static_cast<uint8_t*>(x);
      int32_t step = v.words[0];
      if (it.kind == List_ItemKind) {
        int32_t count = it.part.list.count;
        uint16_t* checks = it.part.list.checkSet;
        if (relative) {
          int32_t n = *byte + step;
          if (n <= 0) n = 0;
          if (n >= count) n = count - 1;
          if (step > 0 && n + 1 < count && !ItemEnabled_ModDialogUt(*d, i, n + 1)) ++n;
          if (step < 0 && n > 0 && !ItemEnabled_ModDialogUt(*d, i, n + 1)) --n;
          if (n < 0 || !ItemEnabled_ModDialogUt(*d, i, n + 1)) break;
          *byte = uint8_t(n);
          if (checks) *checks = uint16_t(*checks | uint16_t(v.words[1]));
        } else if (ItemEnabled_ModDialogUt(*d, i, step + 1)) {
          *byte = uint8_t(step);
          if (checks) *checks = uint16_t(v.words[1]);
        }
      } else if (relative) {
        int32_t sum = *byte + step;
        *byte = uint8_t(std::clamp<int32_t>(sum, 0, 255));
      } else {
        *byte = uint8_t(step & 0xFF);
      }
      break;
    }
    case String_ValueType: {
      int32_t capacity = std::max<int32_t>(it.length, 0);
      auto* text = static_cast<char*>(x);
      int32_t n = 0;
      while (n < capacity && n < int32_t(sizeof r.text) && r.text[n] != 0) {
        text[n] = r.text[n];
        ++n;
      }
      text[n] = 0;
      break;
    }
    default:
      return false;
  }
  return true;
}

void PlayItem(DialogRecord* d, int32_t i, const MacroItem& r, bool execute) {
  DialogItem* it = d->items[i];
  if (r.keySet) {
    if (!r.secondKey) {
      SetCommandKey_ModDialogUt(*d, i, r.keyKind, r.keyChar, r.modifiers, r.anyModifiers, r.forward);
    } else if (it->kind == List_ItemKind) {
      bool upper = it->anyModifier && r.keyKind == Character_KeyKind;
      it->part.list.key2Kind = r.keyKind;
      it->part.list.key2Char = upper ? Upper(r.keyChar) : r.keyChar;
    }
    return;
  }
  if (!Executable(*it) || SafeHelpProc_ModDialogTools(d->helpProc, i) || !AuditBeforeProc_ModDialogTools(d, i)) {
    return;
  }
  if (!(it = CurrentItem(i)) || !it->value || !ApplyValue(d, i, r)) {
    AuditAfterProc_ModDialogTools(d, i);
    return;
  }
  CheckOneValue_ModDialogUt(*d, i);
  if (!execute) HandOnRelative();
  ActiveItem_ModDialogTools = i;
  ActiveKey_ModDialogTools = r.keyKind;
  ActiveChar_ModDialogTools = r.keyChar;
  ActiveModifiers_ModDialogTools = r.modifiers;
  ActiveSelectionMode_ModDialogTools = 3;
  if (execute && DoExecute(d, i)) {
    if ((it->kind == Button_ItemKind || it->kind == Switch_ItemKind) && IsVisible_ModDialog(d, i)) {
      SetInverted_56(i, true);
    }
    SafeExecution_ModDialogTools(i, it->executeProc);
  }
  if (d->open && (it = CurrentItem(i))) {
    it->highlighted = false;
    DoUpdateItemValue_54(i, true);
  }
  AuditAfterProc_ModDialogTools(d, i);
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = 0;
}

}  // namespace

void StoreItemValue_ModDialog(DialogRecord* d, int32_t i, MacroItem& record, bool relative) {
  StoreItemValue_ModDialogTools(d, i, record, relative);
}

void PlaybackItem_ModDialog(DialogRecord* d, const MacroItem& recordIn, bool execute) {
  DialogState state;
  if (!d || !d->open || !GetState_ModDialogTools(state, d)) return;
  if (!state.portSet) {
    ResetState_ModDialogTools(state);
    return;
  }
  // The record may be the dialog's own last value, which execution rewrites.
  const MacroItem record = recordIn;
  if (record.item == -2) {
    PlayMenu(record, execute);
  } else if (record.item == -1) {
    if (execute) {
      uint8_t kind = record.keyKind, character = record.keyChar, modifiers = record.modifiers;
      d->keyUnprocessedProc(kind, character, modifiers);
    }
  } else if (record.item >= 1 && record.item <= d->itemCount && d->items && d->items[record.item]) {
    PlayItem(d, record.item, record, execute);
  }
  HandOnRelative();
  ResetState_ModDialogTools(state);
}

void Playback_ModDialog(DialogRecord* d, const MacroItem* records, int32_t high) {
  if (!records) return;
  for (int32_t k = 0; k <= high; ++k) {
    if (records[k].item == 0) break;
    PlaybackItem_ModDialog(d, records[k], true);
  }
}

void RestoreLastValue_ModDialog(DialogRecord* d) {
  ConversionOK_ModDialogTools = true;
  if (!d) return;
  MacroItem last = d->lastValue;
  PlaybackItem_ModDialog(d, last, false);
}
