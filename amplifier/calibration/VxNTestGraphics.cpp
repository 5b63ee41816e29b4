/*
 * Shows the self test's progress window and reads its control switches. One dialog holds six
 * switches (abort, stop, continue, repeat, generator, write state) bound to the TestBase flags,
 * plus up to three stacked plot items whose graphics windows are published in the globals below.
 * Initialize_VxNTestGraphics lays out and opens it, and each plot function draws nothing until
 * then, because the windows stay nullptr. Input is polled rather than pushed: each Do*, wait and
 * abort call first drains pending events, which set the flags. SetAbortDialog can point the
 * polling at another dialog; with no dialog open, Abort_VxNTestGraphics reads keys from the
 * notebook terminal instead.
 */
#include "amplifier/calibration/VxNTestGraphics.h"

#include <cmath>
#include <cstring>

#include "core/Decode.h"
#include "core/MacEnv.h"
#include "daq/Tanq.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "measure/ChirpReal.h"
#include "measure/TestIO.h"
#include "platform/PScreen.h"
#include "text/GraphPoly.h"
#include "window/ANSIBase.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/Mouse.h"

// ItemOf reads only items[1..itemCount] of this record, so slot 0 of the item vector is never
// used.
DialogRecord GraphDialog_VxNTestGraphics;
DialogItem* GraphItemVector_VxNTestGraphics[11];
// The graphics windows of the shown plot items, or nullptr while an item is hidden or the dialog
// is hidden; every plot function then returns without drawing.
GraphicsWindow* DataWindow_VxNTestGraphics = nullptr;
GraphicsWindow* TopWindow_VxNTestGraphics = nullptr;
GraphicsWindow* BottomWindow_VxNTestGraphics = nullptr;
int32_t DataWindowHeight_VxNTestGraphics = 0;
int32_t TopWindowHeight_VxNTestGraphics = 0;
int32_t BottomWindowHeight_VxNTestGraphics = 0;
// Item numbers of the data, top and bottom plot items.
int32_t DataWindowControl_VxNTestGraphics = 7;
int32_t TopWindowControl_VxNTestGraphics = 8;
int32_t BottomWindowControl_VxNTestGraphics = 9;

namespace {

DialogRecord& Dialog() { return GraphDialog_VxNTestGraphics; }

// Switches are items 1..6, plots 7..9 and kUpdateWindow is 10, which is also the item count
// kItems.
enum : int32_t {
  kAbort = 1,
  kStop = 2,
  kContinue = 3,
  kRepeat = 4,
  kGenerator = 5,
  kWriteState = 6,
  kUpdateWindow = 10,
  kItems = 10,
};

// The dialog and item numbers whose flags the polling functions read: normally this module's
// dialog, but SetAbortDialog_VxNTestGraphics can point them at another.
DialogRecord* AbortDialogPtr = &GraphDialog_VxNTestGraphics;
int32_t AbortItem = kAbort, StopItem = kStop, ContinueItem = kContinue, RepeatItem = kRepeat,
        GeneratorItem = kGenerator;
// The layout asked for by the last Initialize_VxNTestGraphics call; ControlIcons shortens the plot
// area from 256 to 232 units to leave room for the switch row.
bool InitDataWindow = false, InitTopWindow = false, InitBottomWindow = false, ControlIcons = false;
bool CursorChanged = false;
int32_t dataBottom = 0, topBottom = 0, bottomBottom = 0;

// ---- the window ------------------------------------------------------------------------

// The plot items stacked from the top, each 2 units clear of the next;
// the data window's place is computed even when it is not shown.
void GetWindowHeights() {
  const int32_t t = ControlIcons ? 232 : 256;
  const bool top = InitTopWindow, bottom = InitBottomWindow, data = InitDataWindow;
  // Example with t = 256 and all three plots: data spans 2..126, top 130..190 and bottom 194..254.
  const int32_t h = top && bottom ? t / 2 : top || bottom ? 2 * t / 3 : t;
  dataBottom = h - 2;
  DataWindowHeight_VxNTestGraphics = h - 4;
  int32_t topHeight, topEdge;
  if (data) {
    topHeight = bottom ? t / 4 : t / 3;
    topEdge = bottom ? t - t / 4 : t;
  } else {
    topHeight = bottom ? t / 2 : t;
    topEdge = bottom ? t - t / 2 : t;
  }
  TopWindowHeight_VxNTestGraphics = topHeight - 4;
  topBottom = topEdge - 2;
  const int32_t bottomHeight = data && top ? t / 4 : data ? t / 3 : top ? t / 2 : t;
  BottomWindowHeight_VxNTestGraphics = bottomHeight - 4;
  bottomBottom = t - 2;
}

void FillDialog() {
  DialogRecord& d = Dialog();
  // Nothing can be filled before InitializeRecord has set up the items.
  if (!d.items) return;
  GetWindowHeights();
  struct Switch {
    int32_t item;
    const char* name;
    const char* text;
    int32_t left, bottom;
  };
  // Left to right the row reads Abort, Stop, Repeat, Continue, Generator, 90 units apart; Write
  // State sits under Generator.
  const Switch switches[] = {{kAbort, "Abort", "Abort", 10, 252},
                             {kStop, "Stop", "Stop", 100, 252},
                             {kContinue, "Continue", "Continue", 280, 252},
                             {kRepeat, "Repeat", "Repeat", 190, 252},
                             {kGenerator, "Generator", "Generator", 370, 252},
                             {kWriteState, "WriteState", "Write State", 370, 276}};
  for (const Switch& s : switches)
    FillTextField_ModDialogUt(d, s.item, Switch_ItemKind, StrIn::C(s.name), false, StrIn::C(s.text), s.left,
                              s.bottom, 80, 16);
  FillTextField_ModDialogUt(d, DataWindowControl_VxNTestGraphics, GWindow_ItemKind, "DataWindow", false, "", 2,
                            dataBottom, 503, DataWindowHeight_VxNTestGraphics);
  FillTextField_ModDialogUt(d, TopWindowControl_VxNTestGraphics, GWindow_ItemKind, "TopWindow", false, "", 2,
                            topBottom, 503, TopWindowHeight_VxNTestGraphics);
  FillTextField_ModDialogUt(d, BottomWindowControl_VxNTestGraphics, GWindow_ItemKind, "BottomWindow", false, "", 2,
                            bottomBottom, 503, BottomWindowHeight_VxNTestGraphics);
  // A 1 by 1 user item with its bottom at -1, above the drawing area.
  FillTextField_ModDialogUt(d, kUpdateWindow, User_ItemKind, "UpdateWindow", false, "", 1, -1, 1, 1);
}

DialogItem* ItemOf(DialogRecord* d, int32_t i) {
  // Out-of-range numbers give nullptr, so item numbers of a redirected dialog need no check by the
  // callers.
  if (d == nullptr || !d->items || i < 1 || i > d->itemCount) return nullptr;
  return d->items[i];
}

bool* Flag(DialogRecord* d, int32_t i) {
  DialogItem* it = ItemOf(d, i);
  // A switch keeps its state as the bool its value points to; Setup binds these to the TestBase
  // flags.
  return it != nullptr && it->value != nullptr ? static_cast<bool*>(it->value) : nullptr;
}

bool Visible(DialogRecord* d, int32_t i) { return ItemOf(d, i) != nullptr && IsVisible_ModDialog(d, i); }

void SetItemVisible(DialogRecord* d, int32_t i, bool visible) {
  DialogItem* it = ItemOf(d, i);
  if (it == nullptr) return;
  // The hidden field changes only on a real transition, so repeated calls neither hide nor redraw
  // again.
  if (!visible && !it->hidden) {
    HideItem_ModDialog(d, i);
    it->hidden = true;
  } else if (visible && it->hidden) {
    it->hidden = false;
    UpdateItem_ModDialog(d, i);
  }
}

void Redraw(DialogRecord* d, int32_t i) {
  if (Visible(d, i)) UpdateItem_ModDialog(d, i);
}

// A key the window has no use for continues a pause.
void EventNotProcessed(uint8_t& kind, uint8_t&, uint8_t&) {
  // Only event kinds 2..47 count; this also sets Continue when no pause is waiting for it.
  if (kind < 2 || kind > 47) return;
  Continue_TestBase = true;
  Redraw(AbortDialogPtr, ContinueItem);
}

void UpdateOthers() { UpdateBackground_ModDialogLoop(); }

// The pending input of the open control dialog.
void NextInput() {
  DialogRecord* d = AbortDialogPtr;
  if (!DialogOpen_VxNTestGraphics()) return;
  for (;;) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    // Drains every pending event in one call, stopping when the terminal has none left.
    if (!NextEvent_ANSITerm(d->terminal, kind, character, modifiers)) break;
    if (!Process_ModDialog(d, kind, character, modifiers, UpdateOthers))
      EventNotProcessed(kind, character, modifiers);
    // Processing an event can close the dialog; its terminal is not read after that.
    if (!d->open) break;
  }
}

bool Setup() {
  DialogRecord& d = Dialog();
  // Cleared first so a record left by an earlier shutdown brings no stale items.
  ClearRecord_ModDialogUt(d);
  if (!InitializeRecord_ModDialogUt(d, GraphItemVector_VxNTestGraphics, kItems, true, false, "Test Plot", "TestPlot",
                                    Helvetica_Graphics, 12, kItems, 16, 336, 507, 256, 0))
    return false;
  // A dialog that failed to open is shut down again, so the next Initialize_VxNTestGraphics
  // retries Setup from scratch.
  if (!Initialize_ModDialog(&d, 1, FillDialog, nullptr, false, true, true, true, false, "TestPlot") || !d.open) {
    Shutdown_ModDialog(&d);
    return false;
  }
  // Indexed by item number, slot 0 unused: Q aborts, S stops, C continues, space repeats, G
  // toggles the generator and ? writes the state.
  bool* flags[] = {nullptr,           &Aborted_TestBase,     &Stopped_TestBase,   &Continue_TestBase,
                   &Repeat_TestBase, &GeneratorOn_TestBase, &WriteState_TestBase};
  const uint8_t keys[] = {0, 'Q', 'S', 'C', ' ', 'G', '?'};
  for (int32_t i = kAbort; i <= kWriteState; ++i) {
    FillProcField_ModDialogUt(d, i, flags[i], NoProc_ModDialogUt, NoProc_ModDialogUt);
    d.items[i]->executable = true;
    // The framework compares the key without its case only when it
    // ignores the modifiers too.
    SetCommandKey_ModDialogUt(d, i, Character_KeyKind, keys[i], 0, true, false);
  }
  // Keys no switch claims reach EventNotProcessed and continue a pause.
  d.keyUnprocessedProc = EventNotProcessed;
  // The close query is ReturnFALSE_ModDialogUt; the module ends the dialog through
  // Shutdown_VxNTestGraphics.
  d.closeQueryProc = ReturnFALSE_ModDialogUt;
  return true;
}

// The visibility and value of a control; redrawn or hidden when either
// changed.
void DoActivate(int32_t item, bool visible, bool value) {
  DialogRecord* d = AbortDialogPtr;
  DialogItem* it = ItemOf(d, item);
  if (it == nullptr) return;
  bool* flag = Flag(d, item);
  // hidden == visible means the shown state must change: hidden but wanted, or shown but not
  // wanted.
  const bool changed = it->hidden == visible || (flag != nullptr && *flag != value);
  // The flag is written even when nothing redraws, so a stale press of a hidden switch is cleared
  // too.
  if (flag != nullptr) *flag = value;
  if (!changed) return;
  SetItemVisible(d, item, visible);
  if (visible) UpdateItem_ModDialog(d, item);
}

// ---- plots ---------------------------------------------------------------------------------

void BringIntoRange(double& phase, double bottom, double top) {
  // Infinities would loop forever, since inf plus or minus 360 stays inf. Example for 0..360: -200
  // becomes 160, 400 becomes 40.
  if (!std::isfinite(phase)) return;
  while (phase < bottom) phase += 360.0;
  while (phase > top) phase -= 360.0;
}

void PlotAndLabelAxes(GraphicsWindow* w, double step) {
  double left, bottom, right, top;
  GetScaling_Graphics(w, left, bottom, right, top);
  ClearWindow_Graphics(w);
  char label[16];
  if (std::isfinite(bottom) && std::isfinite(top) && step > 0) {
    // Grid lines start at trunc(bottom) and climb by step; the line at value 0 gets line type 3,
    // the others 2.
    for (double y = std::trunc(bottom); y <= top; y += step) {
      const int32_t value = static_cast<int32_t>(std::trunc(y));
      SetLineType_Graphics(w, value == 0 ? 3 : 2);
      Line_Graphics(w, left, y, right, y);
      std::snprintf(label, sizeof label, "%d", static_cast<int>(value));
      Text_Graphics(w, left, y, StrIn::C(label));
    }
  }
  SetLineType_Graphics(w, 2);
  if (std::isfinite(left) && std::isfinite(right)) {
    // Vertical lines at whole units, which are decades on the log axes; with left 0.49 the first
    // is at 1.
    for (double x = std::trunc(left + 0.999); x <= right; x += 1.0) {
      Line_Graphics(w, x, bottom, x, top);
      std::snprintf(label, sizeof label, "%d", static_cast<int>(x));
      const double width = TextWidth_Graphics(w, StrIn::C(label));
      // A label that would run past the right edge is set to the left of its line.
      Text_Graphics(w, x + width > right ? x - width : x, bottom, StrIn::C(label));
    }
  }
  SetLineType_Graphics(w, 0);
}

void DrawZeroAxes(GraphicsWindow* w) {
  SetRGBForeColor_Graphics(w, Blue_Graphics);
  Line_Graphics(w, 0, 0, 1, 0);
  Line_Graphics(w, 0, 1, 1, 1);
  SetLineType_Graphics(w, 0);
  SetRGBForeColor_Graphics(w, Black_Graphics);
}

void SetRawDataCoords(GraphicsWindow* w, double bottomUnits, double topUnits, double dt, int32_t channel,
                      int32_t n) {
  // The sweep's length; dt 1e-4 and n 1001 give t 0.1 s, so the axis starts at -0.014 s, leaving a
  // margin for the volt labels.
  const double t = dt * (n - 1);
  // The integer scaling in ADC units serves the int16 traces, the real one in seconds and volts
  // serves the grid; both share the -0.14 margin so they overlay.
  SetScalingInt_Graphics(w, -0.14, bottomUnits, 1.0, topUnits);
  SetScaling_Graphics(w, -0.14 * t, AdcRealUnitsToVolts_Tanq(channel, bottomUnits), t,
                      AdcRealUnitsToVolts_Tanq(channel, topUnits));
}

void LabelY(GraphicsWindow* w, double left, double right, double h, double y) {
  // The line starts at x 0 so it stays out of the label margin at the left.
  Line_Graphics(w, 0, y, right, y);
  char text[32] = "";  // the number text is appended
  // Engineering_Decode appends to the text, so it starts empty.
  Engineering_Decode(1.00006 * y, text, 7);
  std::strncat(text, "V", sizeof text - std::strlen(text) - 1);
  Text_Graphics(w, left, y - 0.4 * h, StrIn::C(text));
}

void LabelX(GraphicsWindow* w, double bottom, double top, double h, double wText, double x, bool label) {
  Line_Graphics(w, x, bottom, x, top);
  if (!label) return;
  char text[32] = "";  // the number text is appended
  Engineering_Decode(1.0006 * x, text, 6);
  std::strncat(text, "s", sizeof text - std::strlen(text) - 1);
  // The label sits roughly centred under its line, just above the bottom.
  Text_Graphics(w, x - 0.4 * wText, bottom + 0.4 * h, StrIn::C(text));
}

// A grid of about ten to twenty volt lines, time lines at every tenth of
// the sweep (every other one labelled), and the zero line.
void LabelAxes(GraphicsWindow* w) {
  double left, bottom, right, top;
  GetScaling_Graphics(w, left, bottom, right, top);
  SetLineType_Graphics(w, 2);
  SetRGBForeColor_Graphics(w, Green_Graphics);
  // A degenerate or non-finite scale draws no grid; the pens are only reset.
  if (!std::isfinite(bottom) || !std::isfinite(top) || bottom == top) {
    SetLineType_Graphics(w, 0);
    SetRGBForeColor_Graphics(w, Black_Graphics);
    return;
  }
  if (bottom > top) std::swap(bottom, top);
  const double wText = TextWidth_Graphics(w, "50.0ms");
  const double h = TextHeight_Graphics(w);
  const double span = top - bottom;
  // A power of ten at or below the span: span 20 gives 10, span 0.5 gives 0.1 (trunc alone would
  // give 1 there).
  const double base = std::pow(10.0, std::trunc(std::log10(span)) - (span >= 1.0 ? 0 : 1));
  double step = base;
  // Finer steps are tried until at least ten lines fit: span 3 ends at step 0.25 (12 lines), span
  // 20 at step 2 (10 lines).
  for (double factor : {0.5, 0.25, 0.2, 0.1}) {
    if (std::round(span / step) >= 10) break;
    step = factor * base;
  }
  // Lines are laid outward from zero, so zero is always a grid value; both loops skip it, and it
  // is drawn solid last.
  for (double y = -step; y >= bottom; y -= step) LabelY(w, left, right, h, y);
  for (double y = step; y <= top; y += step) LabelY(w, left, right, h, y);
  if (std::isfinite(right) && right > 0) {
    const double dx = right / 10;
    double x = 0;
    // Eleven lines at tenths of the sweep; the relative tolerance keeps the last line at right
    // despite rounding, and i caps the count at 101.
    for (int32_t i = 0; x <= right * (1 + 1e-12) && i <= 100; ++i, x += dx)
      LabelX(w, bottom, top, h, wText, x, i % 2 == 0);
  }
  SetLineType_Graphics(w, 0);
  LabelY(w, left, right, h, 0);
  SetRGBForeColor_Graphics(w, Black_Graphics);
}

}  // namespace

// ---- window and control ------------------------------------------------------------------

void InitModule_VxNTestGraphics() {
  DataWindow_VxNTestGraphics = TopWindow_VxNTestGraphics = BottomWindow_VxNTestGraphics = nullptr;
  AbortDialogPtr = &GraphDialog_VxNTestGraphics;
  AbortItem = kAbort;
  StopItem = kStop;
  ContinueItem = kContinue;
  RepeatItem = kRepeat;
  GeneratorItem = kGenerator;
  CursorChanged = false;
  DataWindowHeight_VxNTestGraphics = TopWindowHeight_VxNTestGraphics = BottomWindowHeight_VxNTestGraphics = 0;
  DataWindowControl_VxNTestGraphics = 7;
  TopWindowControl_VxNTestGraphics = 8;
  BottomWindowControl_VxNTestGraphics = 9;
  ClearRecord_ModDialogUt(GraphDialog_VxNTestGraphics);
}

void Initialize_VxNTestGraphics(bool dataWindow, bool topWindow, bool bottomWindow, bool controlIcons) {
  // These flags are cleared even when no window is asked for.
  Aborted_TestBase = Stopped_TestBase = Continue_TestBase = false;
  // Nothing requested: the dialog is neither opened nor changed.
  if (!dataWindow && !topWindow && !bottomWindow && !controlIcons) return;
  InitDataWindow = dataWindow;
  InitTopWindow = topWindow;
  InitBottomWindow = bottomWindow;
  ControlIcons = controlIcons;
  GetWindowHeights();
  DialogRecord& d = Dialog();
  // Setup runs only for a closed dialog; an open one is reused and laid out again below.
  if (!d.open && !Setup()) return;
  SetItemVisible(&d, kAbort, controlIcons);
  SetItemVisible(&d, kWriteState, controlIcons);
  // These switches stay hidden until Activate_VxNTestGraphics shows them.
  for (int32_t i : {kStop, kContinue, kRepeat, kGenerator}) SetItemVisible(&d, i, false);
  DataWindow_VxNTestGraphics = TopWindow_VxNTestGraphics = BottomWindow_VxNTestGraphics = nullptr;
  struct Plot {
    int32_t item;
    bool wanted;
    int32_t bottom, height;
    // A reference to the global, so the loop stores each window straight into it.
    GraphicsWindow*& window;
  };
  Plot plots[] = {{DataWindowControl_VxNTestGraphics, dataWindow, dataBottom, DataWindowHeight_VxNTestGraphics,
                   DataWindow_VxNTestGraphics},
                  {TopWindowControl_VxNTestGraphics, topWindow, topBottom, TopWindowHeight_VxNTestGraphics,
                   TopWindow_VxNTestGraphics},
                  {BottomWindowControl_VxNTestGraphics, bottomWindow, bottomBottom,
                   BottomWindowHeight_VxNTestGraphics, BottomWindow_VxNTestGraphics}};
  for (Plot& p : plots) {
    DialogItem* it = ItemOf(&d, p.item);
    if (it == nullptr) continue;
    SetItemVisible(&d, p.item, p.wanted);
    if (!p.wanted) continue;
    // FillDialog placed the items only when the dialog opened, so a reused dialog gets the new
    // layout here.
    it->rect.top = static_cast<int16_t>(p.bottom - p.height);
    it->rect.bottom = static_cast<int16_t>(p.bottom);
    CreateItemWindow_ModDialogUt(d, p.item);
    // Only a shown plot item draws: a hidden one keeps no reference.
    p.window = it->part.window.graphics;
    if (p.window != nullptr) SetFont_ModDialogUt(p.window, 16, 9, 0);
  }
  // Takes the polling back from any dialog set by SetAbortDialog_VxNTestGraphics.
  AbortDialogPtr = &d;
  AbortItem = kAbort;
  StopItem = kStop;
  ContinueItem = kContinue;
  RepeatItem = kRepeat;
  GeneratorItem = kGenerator;
  BringToFront_ModDialog(&d);
  Update_ModDialog(&d);
}

void Hide_VxNTestGraphics() {
  DialogRecord& d = Dialog();
  if (d.open) Hide_ModDialog(&d);
  // With the windows nullptr the plot functions draw nothing while the dialog is hidden.
  DataWindow_VxNTestGraphics = TopWindow_VxNTestGraphics = BottomWindow_VxNTestGraphics = nullptr;
  AbortDialogPtr = &d;
}

void Shutdown_VxNTestGraphics() {
  Hide_VxNTestGraphics();
  if (Dialog().open) Shutdown_ModDialog(&Dialog());
}

void SetAbortDialog_VxNTestGraphics(DialogRecord* dialog, int32_t abortItem, int32_t stopItem, int32_t continueItem,
                                    int32_t repeatItem, int32_t generatorItem) {
  // This dialog is shut before another takes over, so only one set of switches answers.
  Shutdown_VxNTestGraphics();
  // With nullptr the target is this dialog, which is now shut, so DialogOpen is false and Abort
  // reads the notebook.
  AbortDialogPtr = dialog != nullptr ? dialog : &Dialog();
  AbortItem = abortItem;
  StopItem = stopItem;
  ContinueItem = continueItem;
  RepeatItem = repeatItem;
  GeneratorItem = generatorItem;
  // Hides the new dialog's repeat, stop, continue and generator switches and clears their flags.
  Activate_VxNTestGraphics(false, false, false, false, false);
}

bool DialogOpen_VxNTestGraphics() { return AbortDialogPtr != nullptr && AbortDialogPtr->open; }

void MarkForUpdate_VxNTestGraphics() {
  DialogRecord& d = Dialog();
  if (!d.open) return;
  // Only this module's dialog is marked, and only plot items that have a window and are shown.
  d.needsUpdate = true;
  const GraphicsWindow* windows[] = {DataWindow_VxNTestGraphics, TopWindow_VxNTestGraphics,
                                     BottomWindow_VxNTestGraphics};
  const int32_t items[] = {DataWindowControl_VxNTestGraphics, TopWindowControl_VxNTestGraphics,
                           BottomWindowControl_VxNTestGraphics};
  for (int32_t i = 0; i < 3; ++i)
    if (windows[i] != nullptr && Visible(&d, items[i])) d.items[items[i]]->needsRedraw = true;
}

bool DoAbort_VxNTestGraphics() {
  // Each poll drains input first, so a press since the last call counts; the flag stays set until
  // Activate or Initialize clears it.
  NextInput();
  return Aborted_TestBase;
}

bool DoStop_VxNTestGraphics() {
  NextInput();
  return Stopped_TestBase;
}

bool DoContinue_VxNTestGraphics() {
  NextInput();
  return Continue_TestBase;
}

bool GeneratorOn_VxNTestGraphics() {
  NextInput();
  return GeneratorOn_TestBase;
}

bool DoRepeat_VxNTestGraphics() {
  NextInput();
  // Repeat is consumed: cleared and its switch redrawn, so one press repeats once.
  if (!Repeat_TestBase) return false;
  Repeat_TestBase = false;
  Redraw(AbortDialogPtr, RepeatItem);
  return true;
}

void Activate_VxNTestGraphics(bool repeat, bool stop, bool cont, bool generator, bool generatorValue) {
  if (!DialogOpen_VxNTestGraphics()) return;
  DialogRecord* d = AbortDialogPtr;
  if (cont) {
    // Showing Continue while the cursor has the Wait shape switches it to the watch and remembers
    // doing so.
    if (!Visible(d, ContinueItem) && GetCursorShape_Mouse() == Wait_CursorShape) {
      CursorChanged = true;
      SetWatchCursor_Mouse();
    }
  } else {
    // Continue is still visible here because DoActivate below hides it; the Wait cursor returns
    // only if this function changed it.
    if (CursorChanged && Visible(d, ContinueItem)) SetWaitCursor_Mouse();
    CursorChanged = false;
  }
  // Every flag but the generator's is forced false, so an earlier press cannot end the next wait
  // at once.
  DoActivate(RepeatItem, repeat, false);
  DoActivate(StopItem, stop, false);
  DoActivate(ContinueItem, cont, false);
  DoActivate(GeneratorItem, generator, generatorValue);
}

void WaitForInput_VxNTestGraphics() {
  if (!DialogOpen_VxNTestGraphics()) return;
  DialogRecord* d = AbortDialogPtr;
  BringToFront_ModDialog(d);
  // The generator's value at the start; a toggle in either direction ends the wait.
  const bool* generator = Flag(d, GeneratorItem);
  const bool generatorWas = generator != nullptr && *generator;
  const CursorShape cursor = GetCursorShape_Mouse();
  auto set = [d](int32_t item) {
    const bool* flag = Flag(d, item);
    return Visible(d, item) && flag != nullptr && *flag;
  };
  // Each round waits for input a tick of the program's clock; the program's
  // end or the window's closing ends the wait too.
  while (DialogOpen_VxNTestGraphics() && !Terminated_MacEnv) {
    SetWatchCursor_Mouse();
    NextInput();
    if (Visible(d, GeneratorItem) && generator != nullptr && *generator != generatorWas) break;
    // A set flag counts only on a visible switch, so a leftover flag of a hidden one cannot end
    // the wait.
    if (set(AbortItem) || set(RepeatItem) || set(StopItem) || set(ContinueItem)) break;
  }
  SetCursorShape_Mouse(cursor);
}

bool Abort_VxNTestGraphics(bool wait) {
  if (DialogOpen_VxNTestGraphics()) {
    DialogRecord* front = nullptr;
    // Brought forward only when another dialog, or none, is in front.
    if (!FrontDialog_ModDialog(front) || front != AbortDialogPtr) BringToFront_ModDialog(AbortDialogPtr);
    if (wait) {
      // The pause: Continue is shown with its flag cleared, awaited, then hidden again.
      Activate_VxNTestGraphics(false, false, true, false, false);
      WaitForInput_VxNTestGraphics();
      Activate_VxNTestGraphics(false, false, false, false, false);
    } else {
      const CursorShape shape = GetCursorShape_Mouse();
      if (shape == Wait_CursorShape || shape == Watch_CursorShape) SetWaitOrWatchCursor_Mouse();
      NextInput();
    }
    // DoAbort polls once more, so an abort pressed during the wait is still reported.
    return DoAbort_VxNTestGraphics();
  }
  // Without a dialog an abort is sticky: no key is read once it is set.
  if (Aborted_TestBase) return true;
  Stopped_TestBase = Continue_TestBase = Repeat_TestBase = false;
  Terminal* notebook = ListConsole_EditState;
  uint8_t kind = 0, character = 0, modifiers = 0;
  // At most one event per call; no notebook or no pending event gives FALSE.
  if (notebook == nullptr || !NextEvent_ANSITerm(notebook, kind, character, modifiers)) return false;
  if (kind != Character_KeyKind) return false;
  // Character code 2, Q or q aborts, S or s stops and any other character continues; only the
  // abort returns TRUE.
  if (character == 2 || character == 'Q' || character == 'q') {
    Aborted_TestBase = true;
    return true;
  }
  if (character == 'S' || character == 's')
    Stopped_TestBase = true;
  else
    Continue_TestBase = true;
  return false;
}

void Wait_VxNTestGraphics() {
  if (!Pausing_TestBase) return;
  Activate_VxNTestGraphics(false, false, true, false, false);
  WaitForInput_VxNTestGraphics();
  Activate_VxNTestGraphics(false, false, false, false, false);
}

// ---- plots ---------------------------------------------------------------------------------

void AxesForGainAndPhase_VxNTestGraphics(int32_t n, double dt, double gainTop, double gainBottom, double phaseBottom,
                                         GraphicsWindow* gainWindow, GraphicsWindow* phaseWindow) {
  if (gainWindow == nullptr || phaseWindow == nullptr || n <= 0 || !(dt > 0)) return;
  // Half a decade of margin on each side; n 1024 and dt 1e-4 give left 0.49 and right 4.20,
  // framing 9.77 Hz to 5 kHz.
  const double left = -0.5 - std::log10(n * dt);
  const double right = 0.5 - std::log10(2 * dt);
  SetScaling_Graphics(gainWindow, left, gainBottom, right, gainTop);
  SetScaling_Graphics(phaseWindow, left, phaseBottom, right, phaseBottom + 360);
  // Gain lines every decade, phase lines every 90 over the 360-wide phase window.
  PlotAndLabelAxes(gainWindow, 1);
  PlotAndLabelAxes(phaseWindow, 90);
}

void PlotGainAndPhase_VxNTestGraphics(int32_t n, const float* data, double dt, GraphicsWindow* gainWindow,
                                      GraphicsWindow* phaseWindow) {
  if (gainWindow == nullptr || phaseWindow == nullptr || data == nullptr || n < 4 || !(dt > 0)) return;
  double x1, p0, x2, y2;
  GetScaling_Graphics(phaseWindow, x1, p0, x2, y2);
  // Bin i lies at frequency i / span, so bin 1 of the example above is 9.77 Hz.
  const double span = n * dt;
  double lastX = std::log10(1 / span);
  double lastGain = std::log10(data[1]);
  // Gains are read from data[i], phases from data[n + i].
  double lastPhase = data[n + 1];
  BringIntoRange(lastPhase, p0, p0 + 360);
  for (int32_t i = 2; i <= n / 2 - 1; ++i) {
    // A bin with no positive gain has no logarithm; it is skipped and the line bridges the gap.
    if (!(data[i] > 0)) continue;
    double phase = data[n + i];
    BringIntoRange(phase, p0, p0 + 360);
    const double x = std::log10(i / span);
    const double gain = std::log10(data[i]);
    Line_Graphics(gainWindow, lastX, lastGain, x, gain);
    // Phase steps of 180 or more are not drawn, so wraps leave no vertical stroke.
    if (std::fabs(phase - lastPhase) < 180) Line_Graphics(phaseWindow, lastX, lastPhase, x, phase);
    lastX = x;
    lastGain = gain;
    lastPhase = phase;
  }
  MarkForUpdate_VxNTestGraphics();
}

void PlotReferenceGainAndPhase_VxNTestGraphics(double k, double f0, double q, GraphicsWindow* gainWindow,
                                               GraphicsWindow* phaseWindow) {
  if (gainWindow == nullptr || phaseWindow == nullptr) return;
  double left, bottom, right, top;
  GetScaling_Graphics(phaseWindow, left, bottom, right, top);
  // Half a decade inside the edges; with AxesForGainAndPhase's scaling these are log10 of the
  // lowest bin and of the Nyquist frequency.
  const double x1 = left + 0.5, x2 = right - 0.5;
  if (!std::isfinite(x1) || !std::isfinite(x2)) return;
  const double f1 = std::pow(10.0, x1);
  auto response = [&](double f, double& magnitude, double& phase) {
    // Real and imaginary parts of k f0² / (f0² − f² + j f f0 / q): magnitude k at f = 0, and k q a
    // quarter turn behind at f = f0.
    const double w = f0 * f0;
    const double d = (w - f * f) * (w - f * f) + w * f * f / (q * q);
    ConvertToPolar_ChirpReal(k * w * (w - f * f) / d, -k * w * f0 * f / (q * d), magnitude, phase);
    BringIntoRange(phase, bottom, top);
  };
  SetRGBForeColor_Graphics(gainWindow, Red_Graphics);
  SetRGBForeColor_Graphics(phaseWindow, Red_Graphics);
  double lastF = f1, lastMagnitude, lastPhase;
  response(f1, lastMagnitude, lastPhase);
  // Tenth-decade steps: x1 0.99 and x2 3.70 give 27 segments.
  const int32_t steps = static_cast<int32_t>(std::trunc(10 * (x2 - x1)));
  for (int32_t i = 1; i <= steps && i <= 10000; ++i) {
    const double f = std::pow(10.0, std::log10(f1) + 0.1 * i);
    double magnitude, phase;
    response(f, magnitude, phase);
    Line_Graphics(gainWindow, std::log10(lastF), std::log10(lastMagnitude), std::log10(f), std::log10(magnitude));
    Line_Graphics(phaseWindow, std::log10(lastF), lastPhase, std::log10(f), phase);
    lastF = f;
    lastMagnitude = magnitude;
    lastPhase = phase;
  }
  SetRGBForeColor_Graphics(gainWindow, Black_Graphics);
  SetRGBForeColor_Graphics(phaseWindow, Black_Graphics);
  MarkForUpdate_VxNTestGraphics();
}

void PlotData_VxNTestGraphics(double bottom, double top, int32_t n, const int16_t* data, bool clear) {
  GraphicsWindow* w = DataWindow_VxNTestGraphics;
  if (w == nullptr) return;
  // Both scalings match, so the stored integer trace and the real-unit drawing overlay.
  SetScalingInt_Graphics(w, 0, bottom, 1, top);
  SetScaling_Graphics(w, 0, bottom, 1, top);
  if (clear) {
    ClearWindow_Graphics(w);
    DrawZeroAxes(w);
  } else {
    // The previous sweep stays in yellow.
    SetRGBForeColor_Graphics(w, Yellow_Graphics);
    // Polyline slot 0 is redrawn, the slot each new black trace below is drawn through.
    Draw_GraphPoly(w, 0);
  }
  SetRGBForeColor_Graphics(w, Black_Graphics);
  PolylineInt16_GraphPoly(w, 0, 0, 1, data, n, true, false, false);
  MarkForUpdate_VxNTestGraphics();
}

void PlotRealData_VxNTestGraphics(double bottom, double top, int32_t n, const float* data) {
  GraphicsWindow* w = DataWindow_VxNTestGraphics;
  if (w == nullptr) return;
  SetScaling_Graphics(w, 0, bottom, 1, top);
  ClearWindow_Graphics(w);
  DrawZeroAxes(w);
  SetRGBForeColor_Graphics(w, Black_Graphics);
  // The trace is always drawn on a cleared window.
  PolylineReal_GraphPoly(w, 0, 0, 1, data, n, true, false, false);
  MarkForUpdate_VxNTestGraphics();
}

void PlotChirpData_VxNTestGraphics(double a, double b, int32_t offset, int32_t n, const float* data, bool clear) {
  GraphicsWindow* w = DataWindow_VxNTestGraphics;
  if (w == nullptr || data == nullptr || offset < 0) return;
  if (clear) ClearWindow_Graphics(w);
  SetRGBForeColor_Graphics(w, Yellow_Graphics);
  // The yellow trace is scaled a..-a, upside down relative to the black one's -b..b when a and b
  // share a sign.
  SetScaling_Graphics(w, 0, a, 1, -a);
  // Starts 2 * offset floats into data and draws n of them.
  PolylineReal_GraphPoly(w, 0, 0, 1, data + 2 * offset, n, true, false, false);
  SetRGBForeColor_Graphics(w, Black_Graphics);
  SetScaling_Graphics(w, 0, -b, 1, b);
  PolylineReal_GraphPoly(w, 0, 0, 1, data, n, true, false, false);
  MarkForUpdate_VxNTestGraphics();
}

void PlotRawDataAxis_VxNTestGraphics(double bottomUnits, double topUnits, double dt, int32_t channel, int32_t n) {
  GraphicsWindow* w = DataWindow_VxNTestGraphics;
  if (w == nullptr) return;
  SetRawDataCoords(w, bottomUnits, topUnits, dt, channel, n);
  ClearWindow_Graphics(w);
  LabelAxes(w);
}

void PlotRawData_VxNTestGraphics(double bottomUnits, double topUnits, double dt, int32_t channel, int32_t n,
                                 const int16_t* data, bool newAxes, const RGBColour& previousColour) {
  GraphicsWindow* w = DataWindow_VxNTestGraphics;
  if (w == nullptr) return;
  // New axes clear the window; otherwise the previous trace is redrawn in previousColour over the
  // existing grid.
  if (newAxes) {
    PlotRawDataAxis_VxNTestGraphics(bottomUnits, topUnits, dt, channel, n);
  } else {
    SetRawDataCoords(w, bottomUnits, topUnits, dt, channel, n);
    SetRGBForeColor_Graphics(w, previousColour);
    Draw_GraphPoly(w, 0);
  }
  SetRGBForeColor_Graphics(w, Black_Graphics);
  PolylineInt16_GraphPoly(w, 0, 0, 1, data, n, true, false, false);
  MarkForUpdate_VxNTestGraphics();
}
