#include "display/OsciFill.h"

#include <algorithm>
#include <cstdio>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "display/OsciBase.h"
#include "display/OsciDialog.h"
#include "platform/PScreen.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

constexpr double kMaxReal = 3.402823466385288e38;

DialogRecord& D() { return Dialog_OsciDialog; }

bool Defined(int32_t i) {
  const DialogRecord& d = D();
  return d.items && i >= 1 && i <= d.itemCount && d.items[i] && d.items[i]->defined;
}

void Define(int32_t i, ItemKind kind, const char* name, bool macro, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height, bool centred) {
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(text), left, bottom, width, height, 3, 11,
                            Settings_Setup.DialogFontSize, 0, centred ? Centre_Alignment : Left_Alignment, false,
                            0xFFFF, 0xFFFF, 0xFFFF);
}

bool OneChannel() { return Settings_Setup.MultiChannels < 2; }

// The items are laid out for this size and moved from it to the window's.
constexpr int16_t kDesignWidth = 400, kDesignHeight = 289;

// The least window size, in design units, at which no control covers
// another, measured on the items as laid out: the controls that move with
// the right edge (12 on) keep clear of those that stay (1 to 11), the
// controls that lie on the picture stay on it, every control lies inside
// the window, and none of the right column lies under the grow box in the
// bottom right corner. The window-switch list lies right of the window on
// purpose and counts for nothing.
struct Size {
  int16_t width, height;
};
Size gLeast = {kDesignWidth, kDesignHeight};

Size MeasureLeastSize() {
  const DialogRecord& d = D();
  auto shown = [&](int32_t i) { return i != kWindowSwitch_OsciBase && Defined(i) && !d.items[i]->hidden; };
  auto moves = [](int32_t i) { return i >= kFreeze_OsciBase; };
  auto rowsMeet = [](const DialogRect& a, const DialogRect& b) { return a.top < b.bottom && b.top < a.bottom; };
  // The least shift of the moving controls (and of the picture's right edge).
  int32_t dx = -kDesignWidth;
  int32_t width = 0, height = 0;
  for (int32_t f = 1; f <= kItems_OsciBase; ++f) {
    if (!shown(f) || moves(f) || f == kOsciWindow_OsciBase) continue;
    const DialogRect& a = d.items[f]->rect;
    width = std::max<int32_t>(width, a.right);
    height = std::max<int32_t>(height, a.bottom);
    for (int32_t m = kOsciWindow_OsciBase; m <= kItems_OsciBase; ++m) {
      if (!shown(m) || (!moves(m) && m != kOsciWindow_OsciBase)) continue;
      const DialogRect& c = d.items[m]->rect;
      if (!rowsMeet(a, c)) continue;
      if (m == kOsciWindow_OsciBase) dx = std::max<int32_t>(dx, a.right - c.right);  // on the picture
      else if (c.left >= a.left) dx = std::max<int32_t>(dx, a.right - c.left);       // right of it
    }
  }
  width = std::max<int32_t>(width, kDesignWidth + dx);
  for (int32_t m = kFreeze_OsciBase; m <= kItems_OsciBase; ++m) {
    if (!shown(m)) continue;
    const DialogRect& c = d.items[m]->rect;
    height = std::max<int32_t>(height, c.bottom);
    if (c.right > kDesignWidth - kGrowBoxSize_PScreen) height = std::max<int32_t>(height, c.bottom + kGrowBoxSize_PScreen);
  }
  return {static_cast<int16_t>(width), static_cast<int16_t>(height)};
}

// The stored size held to what the controls need and the screen shows: a
// size from a damaged or foreign configuration (0, 1, 100000 or negative)
// must neither let the controls cover each other nor lose the picture; a
// size the controls fit in comes back as stored.
void HoldStoredSize(ProgramSettings& s) {
  const PRect screen = ScreenRect_PScreen();
  const int32_t maxWidth = std::max<int32_t>(gLeast.width, screen.right - screen.left);
  const int32_t maxHeight = std::max<int32_t>(
      gLeast.height, screen.bottom - screen.top - MenuBarHeight_PScreen() - kTitleBarHeight_PScreen);
  s.OsciWidth = static_cast<int16_t>(std::clamp<int32_t>(s.OsciWidth, gLeast.width, maxWidth));
  s.OsciHeight = static_cast<int16_t>(std::clamp<int32_t>(s.OsciHeight, gLeast.height, maxHeight));
}

}  // namespace

void InitModule_OsciFill() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_OsciBase();
  InitModule_ModDialogUt();
}

int32_t TopBand_OsciFill() { return GlpMode_OsciDialog ? 38 : 20; }
int32_t RowBase_OsciFill() { return TopBand_OsciFill() + (OneChannel() ? 52 : 29); }

void FillDialog_OsciFill() {
  ProgramSettings& s = Settings_Setup;
  ClearRecord_ModDialogUt(D());
  SetupFailed_OsciDialog = !InitializeRecord_ModDialogUt(
      D(), ItemVector_OsciBase, kItems_OsciBase, true, true, "Oscilloscope", "Oscilloscope", s.DialogFont,
      s.DialogFontSize, kItems_OsciBase, s.OsciLeft, s.OsciTop + s.OsciHeight, s.OsciWidth, s.OsciHeight, 900);
  if (SetupFailed_OsciDialog) return;
  const int32_t b = TopBand_OsciFill(), e = RowBase_OsciFill();
  if (GlpMode_OsciDialog) Define(kUsername_OsciBase, Text_ItemKind, "Username", false, s.Username, 4, 17, 322, 14, false);
  Define(kOsciWindow_OsciBase, Offscreen_ItemKind, "OsciWindow", false, "", 4, 286, 338, 266 - b + 20, false);
  Define(kStatistics_OsciBase, FramedText_ItemKind, "Statistics", false, "", 4, b - 3, 91, 14, false);
  Define(kCursors_OsciBase, Switch_ItemKind, "Cursors", true, "Cursors", 98, b - 3, 53, 14, true);
  Define(kMeasure_OsciBase, Switch_ItemKind, "Measure", true, "Measure", 154, b - 3, 53, 14, true);
  Define(kScan_OsciBase, Switch_ItemKind, "Scan", true, "Scan", 210, b - 3, 40, 14, true);
  Define(kMoveLLeft_OsciBase, Button_ItemKind, "MoveLLeft", true, "<-", 64, b + 18, 24, 14, true);
  Define(kMoveLRight_OsciBase, Button_ItemKind, "MoveLRight", true, "->", 92, b + 18, 24, 14, true);
  Define(kMoveRLeft_OsciBase, Button_ItemKind, "MoveRLeft", true, "<<-", 130, b + 18, 24, 14, true);
  Define(kMoveRRight_OsciBase, Button_ItemKind, "MoveRRight", true, "->>", 158, b + 18, 24, 14, true);
  Define(kToNotebook_OsciBase, Button_ItemKind, "ToNotebook", true, "To Notebook", 196, b + 18, 80, 14, true);
  Define(kFreeze_OsciBase, Switch_ItemKind, "Freeze", true, "Freeze", 255, b - 3, 44, 14, true);
  Define(kWipe_OsciBase, Button_ItemKind, "Wipe", true, "Wipe", 302, b - 3, 40, 14, true);
  Define(kRepaint_OsciBase, Button_ItemKind, "Repaint", true, "Repaint", 345, b - 3, 53, 14, true);
  Define(kOverlSwp_OsciBase, Switch_ItemKind, "OverlSwp", true, "Overl.Swp", 345, b + 13, 53, 14, true);
  Define(kOverlSer_OsciBase, Switch_ItemKind, "OverlSer", true, "Overl.Ser", 345, b + 29, 53, 14, true);
  if (OneChannel()) {
    Define(kDispTraceCol_OsciBase, Text_ItemKind, "DispTraceCol", false, "", 345, b + 35, 52, 4, false);
    Define(kDispTrace_OsciBase, List_ItemKind, "DispTrace", true, "", 346, b + 52, 50, 14, false);
  }
  Define(kDFilterT_OsciBase, Text_ItemKind, "DFilterT", false, "Dig. Filter", 345, e + 16, 53, 14, true);
  Define(kDFilter_OsciBase, Drag_ItemKind, "DFilter", true, "", 346, e + 31, 50, 14, true);
  Define(kYScaleT_OsciBase, Text_ItemKind, "YScaleT", false, "Y-scale", 345, e + 47, 53, 14, false);
  // The caption starts at the item's edge, so that it ends before the "R"
  // button in the same row.
  D().items[kYScaleT_OsciBase]->textX = 1;
  Define(kResetY_OsciBase, Button_ItemKind, "ResetY", true, "R", 382, e + 46, 16, 12, true);
  Define(kYScale_OsciBase, Drag_ItemKind, "YScale", true, "", 346, e + 62, 50, 14, true);
  Define(kYOffsetT_OsciBase, Text_ItemKind, "YOffsetT", false, "Y-offs.", 345, e + 77, 53, 14, false);
  Define(kYCenter_OsciBase, Button_ItemKind, "YCenter", true, "><", 382, e + 76, 16, 12, true);
  Define(kYOffset_OsciBase, Drag_ItemKind, "YOffset", true, "", 346, e + 92, 50, 14, true);
  Define(kAutoSweep_OsciBase, Button_ItemKind, "AutoSweep", true, "Auto Swp", 345, e + 109, 53, 14, true);
  Define(kAutoSeries_OsciBase, Button_ItemKind, "AutoYScaleSeries", true, "Auto Ser", 345, e + 124, 53, 14, true);
  // "Start Time" with its margin needs two points more than the column.
  Define(kXminT_OsciBase, Text_ItemKind, "XminT", false, "X-min", 345, e + 140, 55, 14, false);
  Define(kXmin_OsciBase, Drag_ItemKind, "Xmin", true, "", 346, e + 156, 50, 14, true);
  Define(kXmaxT_OsciBase, Text_ItemKind, "XmaxT", false, "X-max", 345, e + 172, 53, 14, false);
  Define(kResetX_OsciBase, Button_ItemKind, "ResetX", true, "R", 382, e + 171, 16, 12, true);
  Define(kXmax_OsciBase, Drag_ItemKind, "Xmax", true, "", 346, e + 187, 50, 14, true);
  Define(kPageH_OsciBase, Text_ItemKind, "PageH", true, "Page", 345, e + 203, 53, 14, false);
  Define(kResetP_OsciBase, Button_ItemKind, "ResetP", true, "R", 382, e + 202, 16, 12, true);
  Define(kPage_OsciBase, Drag_ItemKind, "Page", true, "", 357, e + 218, 28, 14, true);
  Define(kPageLeft_OsciBase, Button_ItemKind, "PageLeft", true, "", 346, e + 218, 10, 14, true);
  Define(kPageRight_OsciBase, Button_ItemKind, "PageRight", true, "", 387, e + 218, 10, 14, true);
  // "Switch to Control Window", the longest entry, needs 132 points. Keys
  // and macros reach the list; it lies wholly right of the window's edge,
  // so that no sliver of it shows at the edge at any size.
  Define(kWindowSwitch_OsciBase, List_ItemKind, "WindowSwitch", true, "", kDesignWidth + 2, e + 235, 132, 12, false);
  if (AmplOnly_StimBase) {
    for (int32_t i = kUsername_OsciBase; i <= kPageH_OsciBase; ++i)
      if (Defined(i)) D().items[i]->hidden = true;
    DialogRect& r = D().items[kOsciWindow_OsciBase]->rect;
    r.top = static_cast<int16_t>(r.top - 17);
    r.right = static_cast<int16_t>(r.right + 55);
  }
  gLeast = MeasureLeastSize();
  HoldStoredSize(s);
  WindowParameters& frame = D().frame;
  frame.left = s.OsciLeft;
  frame.top = s.OsciTop;
  frame.right = static_cast<int16_t>(std::clamp<int32_t>(s.OsciLeft + s.OsciWidth, -32768, 32767));
  frame.bottom = static_cast<int16_t>(std::clamp<int32_t>(s.OsciTop + s.OsciHeight, -32768, 32767));
  ResizeItems_OsciFill(s.OsciWidth, s.OsciHeight, kDesignWidth, kDesignHeight);
  CustomColors_OsciFill();
}

void CreateMenuLists_OsciFill() {
  if (SetupFailed_OsciDialog) return;
  CreateMenuList_ModDialogUt(D(), kWindowSwitch_OsciBase, "");
  Services_OsciDialog.windowSwitchList(D(), kWindowSwitch_OsciBase);
  if (Defined(kDispTrace_OsciBase)) {
    CreateMenuList_ModDialogUt(D(), kDispTrace_OsciBase, "");
    Services_OsciDialog.traceList(D(), kDispTrace_OsciBase);
  }
  if (AmplOnly_StimBase) return;
  // The command items: no text, reached by keys and macros.
  const struct {
    int32_t item, over;
    const char* name;
    int32_t dy;
  } commands[] = {{kYScaleInc_OsciBase, kYScale_OsciBase, "YScaleInc", 24},
                  {kYScaleDec_OsciBase, kYScale_OsciBase, "YScaleDec", 12},
                  {kYOffsetInc_OsciBase, kYOffset_OsciBase, "YOffsetInc", 24},
                  {kYOffsetDec_OsciBase, kYOffset_OsciBase, "YOffsetDec", 12}};
  for (const auto& c : commands) {
    const DialogRect& r = D().items[c.over]->rect;
    FillItemField_ModDialogUt(D(), c.item, User_ItemKind, StrIn::C(c.name), true, StrIn::C(""), r.left,
                              r.top + c.dy, 20, 13, 3, 11, 9, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  }
}

void ResizeItems_OsciFill(int16_t w, int16_t h, int16_t w0, int16_t h0) {
  DialogRecord& d = D();
  if (!d.items) return;
  const int32_t dx = w - w0, dy = h - h0;
  const bool hide = ConfigMode_ModDialogTools != 1 && Defined(kWindowSwitch_OsciBase);
  if (hide) d.items[kWindowSwitch_OsciBase]->hidden = true;
  if (Defined(kOsciWindow_OsciBase)) {
    DialogRect& r = d.items[kOsciWindow_OsciBase]->rect;
    r.right = static_cast<int16_t>(r.right + dx);
    r.bottom = static_cast<int16_t>(r.bottom + dy);
  }
  for (int32_t i = kFreeze_OsciBase; i <= kItems_OsciBase; ++i)
    if (Defined(i)) RepositionItem_ModDialogUt(d, i, dx, 0);
  if (hide) d.items[kWindowSwitch_OsciBase]->hidden = false;
}

void CustomColors_OsciFill() { Services_OsciDialog.setColors(D()); }

void LeastSize_OsciFill(int16_t& width, int16_t& height) {
  width = gLeast.width;
  height = gLeast.height;
}
