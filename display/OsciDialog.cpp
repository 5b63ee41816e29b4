/*
 * Runs the "Oscilloscope" dialog window. It binds the window's items to program settings and to
 * the drawing and cursor procedures, keeps the Y-scale, Y-offset, X range and trace choice in step
 * with those settings, and switches between the cursor, measure and scan modes.
 * Services_OsciDialog is a table of hooks into other modules; it is filled with local defaults at
 * static construction and again in InitModule_OsciDialog. The order of calls is
 * InitModule_OsciDialog, then Initialize_OsciDialog, which opens the dialog and binds its items,
 * then Shutdown_OsciDialog. The mode flags, the freeze flag and the statistics text are shared
 * with the items bound to them.
 */
#include "display/OsciDialog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TraceProperty.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "display/CursorUt.h"
#include "display/Display.h"
#include "display/OsciBase.h"
#include "display/OsciFill.h"
#include "display/OsciProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"

// The one dialog record that D(), Open(), Defined() and It() read. Every item access in this file
// goes through it.
DialogRecord Dialog_OsciDialog;
// Trace count whose Y items are being edited. It starts at 1 and is set back to 1 by
// InitModule_OsciDialog and Shutdown_OsciDialog. Counts 33 to 36 index TBufScale in YItemsEnabled.
int32_t SelectedTrace_OsciDialog = 1;
// The three mode flags are bound to their check items. DoCursors_28 clears one other set mode, so
// that normally only one mode is on. BoundsFixed_OsciDialog only matters in cursor mode, where it
// hides the four bound buttons.
bool CursorsOn_OsciDialog = false, MeasureOn_OsciDialog = false, ScanOn_OsciDialog = false,
     BoundsFixed_OsciDialog = false;
// Optional hook. SetCursorsOff_27 calls it only while CursorsOn_OsciDialog is still set, and a
// null value skips the copy.
void (*CopyCursors_OsciDialog)() = nullptr;
bool GlpMode_OsciDialog = false;
// Cleared just before Initialize_ModDialog and checked right after it, so code run during opening
// can set it to make Initialize_OsciDialog fail with its own alert.
bool SetupFailed_OsciDialog = false;
// The calls in this file use these hooks without null checks and rely on ResetServices_OsciDialog
// having filled each one they call.
OsciDialogServices Services_OsciDialog;

namespace {

// Serves as the open upper and lower limit of the drag fields.
constexpr double kMaxReal = 3.402823466385288e38;

// Drawing area installed by SetDrawingArea_OsciDialog. While gOnScreen is set, it takes precedence
// over the scope item's own windows.
GraphicsWindow* gOnScreen = nullptr;
GraphicsWindow* gOffScreen = nullptr;
bool gFreeze = false;  // the "Freeze" switch's own storage
// Bound to the Statistics item with a limit of 79 characters, so 80 bytes hold the text and its
// terminator.
char gStatistics[80] = "";

DialogRecord& D() { return Dialog_OsciDialog; }
bool Open() { return D().open; }
// The items array may be null before the dialog is filled, and an index may be out of range or
// undefined. Every item access here tests this first.
bool Defined(int32_t i) {
  const DialogRecord& d = D();
  return d.items && i >= 1 && i <= d.itemCount && d.items[i] && d.items[i]->defined;
}
DialogItem& It(int32_t i) { return *D().items[i]; }
void Redraw(int32_t i) {
  if (Open() && Defined(i)) UpdateItem_ModDialog(&D(), i);
}
// In selection mode 1, SetStartEndTime_52 corrects a crossed range instead of alerting, and
// SetSelectedTrace_59 stores the choice but skips reconfiguring.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }
bool Shift() {
  uint8_t kind = 0, character = 0, modifiers = 0;
  GetActiveKey_ModDialog(kind, character, modifiers);
  // Modifier bit 2 counts as shift. HandleWipe_62 uses it to also return to page 1.
  return (modifiers & 2) != 0;
}
// Gives 0 for an undefined item, so any caller that divides by the result has to test for zero
// first.
double ItemReal(int32_t i) { return Defined(i) ? ItemValueAsReal_ModDialogUt(It(i)) : 0; }
void SetItemReal(int32_t i, double v) {
  if (Defined(i)) SetItemValueFromReal_ModDialogUt(It(i), v, false);
}
void SetText(int32_t i, const char* text) {
  // snprintf cuts off text that is longer than the item's buffer.
  if (Defined(i)) std::snprintf(It(i).text, sizeof It(i).text, "%s", text);
}

// ---- least services ---------------------------------------------------------------------
void NoList(DialogRecord&, int32_t) {}
void NoSwitch(uint8_t) {}
void NoDialog(DialogRecord&) {}
bool No() { return false; }
void Nothing() {}
void NoName(StrOut name) { Clear_Strings(name); }
// Builds one entry per shown trace, then a separator, then four buffer entries. With 3 traces the
// list reads Trace 1, Trace 2, Trace 3, "-", Buffer 1 to Buffer 4. SetSelectedTrace_59 turns a
// list position into a trace count through TraceSelectionToTraceCount_TraceBuffer.
void DefaultTraceList(DialogRecord& d, int32_t item) {
  const int32_t n = ShownTraces_TraceProperty();
  char text[32];
  for (int32_t k = 1; k <= n; ++k) {
    std::snprintf(text, sizeof text, "Trace %d", k);
    AddListItem_ModDialogUt(d, item, StrIn::C(text));
  }
  AddListItem_ModDialogUt(d, item, "-");
  for (int32_t k = 1; k <= 4; ++k) {
    std::snprintf(text, sizeof text, "Buffer %d", k);
    AddListItem_ModDialogUt(d, item, StrIn::C(text));
  }
}
void DefaultRepaint() { LastSweep_Display(); }
// Switching the fixed X width on takes the automatic range of slot 1.
void DefaultToggleFixedXWidth() {
  ProgramSettings& p = Settings_Setup;
  p.FixedXWidth = !p.FixedXWidth;
  if (p.FixedXWidth) {
    // The range is copied only when switching on. Switching off leaves FixedXmin and FixedXmax as
    // they were.
    const DisplaySlot& s = State_StimBase.DisplaySlots[1];
    p.FixedXmin = s.xMin + State_StimBase.XCoordCorrection;
    p.FixedXmax = s.xMax + State_StimBase.XCoordCorrection;
  }
  ConfigureXWidth_OsciDialog();
}
// Each toggle also turns automatic scaling off, so that YScaleSetting and YOffsetSetting then
// point the items at the Fixed or Disp arrays rather than the Auto ones.
void DefaultToggleFixedYScale() {
  ProgramSettings& p = Settings_Setup;
  p.AutoYScaling = false;
  p.FixedYScale = !p.FixedYScale;
  ConfigureFixedYScale_OsciDialog();
}
void NoRunning(const char*) {}

// ---- cursor modes ---------------------------------------------------------------------------
void ShowCursorItems_24();

// The copy has to come before the flags are cleared, because it runs only while
// CursorsOn_OsciDialog is set. After that, the cursor properties are reset, all four flags are
// cleared, the buttons are hidden again and the window is refreshed.
void SetCursorsOff_27() {
  if (CopyCursors_OsciDialog && CursorsOn_OsciDialog) CopyCursors_OsciDialog();
  ResetCursorPropertiesProc_CursorUt();
  CursorsOn_OsciDialog = MeasureOn_OsciDialog = ScanOn_OsciDialog = BoundsFixed_OsciDialog = false;
  ShowCursorItems_24();
  UpdateWindow_OsciDialog();
}

// While cursors are off the item is hidden. It is briefly unhidden, painted over with the window
// background colour to erase its last image, and then hidden again.
void ShowHideCursorItem_26() {
  if (!Defined(kCursors_OsciBase)) return;
  if (CursorsOn_OsciDialog) {
    Redraw(kCursors_OsciBase);
  } else if (Open()) {
    It(kCursors_OsciBase).hidden = false;
    PaintItem_ModDialog(&D(), kCursors_OsciBase, Settings_Setup.WBackRGB);
    It(kCursors_OsciBase).hidden = true;
  }
}

// Each change of mode first unfreezes the display and redraws the last data. The active mode then
// decides what is visible and how the buttons are labelled. Cursor mode shows the cursor item,
// plus the four bound buttons unless bounds are fixed. Measure and scan mode show the buttons and
// the notebook button. With no mode on, all of them are hidden.
void ShowCursorItems_24() {
  Unfreeze_OsciDialog(true);
  const bool any = CursorsOn_OsciDialog || MeasureOn_OsciDialog || ScanOn_OsciDialog;
  // Every mode needs an analysis function. The default service answers false, so without a
  // replacement hook any attempt to switch a mode on is refused here.
  if (!Services_OsciDialog.analysisFunctionSelected() && any) {
    WriteAlertLine_Hooks("An analysis function must be selected beforehand!");
    CursorsOn_OsciDialog = MeasureOn_OsciDialog = ScanOn_OsciDialog = false;
  }
  bool buttons = false, notebook = false, cursors = false;
  if (CursorsOn_OsciDialog) {
    buttons = !BoundsFixed_OsciDialog;
    cursors = true;
    SetText(kMoveRLeft_OsciBase, "<-");
    SetText(kMoveRRight_OsciBase, "->");
  } else if (MeasureOn_OsciDialog) {
    buttons = notebook = true;
    SetText(kMoveRLeft_OsciBase, "v");
    SetText(kMoveRRight_OsciBase, "^");
  } else if (ScanOn_OsciDialog) {
    buttons = notebook = true;
    SetText(kMoveRLeft_OsciBase, "<<-");
    SetText(kMoveRRight_OsciBase, "->>");
  }
  for (int32_t i : {kMoveLLeft_OsciBase, kMoveLRight_OsciBase, kMoveRLeft_OsciBase, kMoveRRight_OsciBase})
    if (Defined(i)) It(i).hidden = !buttons;
  if (Defined(kToNotebook_OsciBase)) It(kToNotebook_OsciBase).hidden = !notebook;
  if (Defined(kCursors_OsciBase)) It(kCursors_OsciBase).hidden = !cursors;
}

bool GetTrace() { return GetTrace_CursorUt(); }

// Reads the flag of the mode named by item as it stands on entry. Example: with Measure on, the
// cursors check item sets CursorsOn_OsciDialog. MeasureOn_OsciDialog is then cleared and its item
// redrawn, and on is true. If the requested mode is off, or no trace can be got, every mode is
// switched off.
void DoCursors_28(int32_t item, bool fromAnalysis) {
  if (CursorsOn_OsciDialog && item != kCursors_OsciBase) {
    CursorsOn_OsciDialog = false;
    Redraw(kCursors_OsciBase);
  } else if (MeasureOn_OsciDialog && item != kMeasure_OsciBase) {
    MeasureOn_OsciDialog = false;
    Redraw(kMeasure_OsciBase);
  } else if (ScanOn_OsciDialog && item != kScan_OsciBase) {
    ScanOn_OsciDialog = false;
    Redraw(kScan_OsciBase);
  }
  const bool on = item == kCursors_OsciBase ? CursorsOn_OsciDialog
                  : item == kMeasure_OsciBase ? MeasureOn_OsciDialog
                                              : ScanOn_OsciDialog;
  if (!on || !GetTrace()) {
    SetCursorsOff_27();
    return;
  }
  // During continuous acquisition, cursor dragging and scanning return here with an alert. Measure
  // mode goes on.
  if (Services_OsciDialog.continuousRunning()) {
    if (CursorsOn_OsciDialog) WriteAlertLine_Hooks("Cannot drag cursors during continuous acquisition!");
    if (ScanOn_OsciDialog) WriteAlertLine_Hooks("Cannot scan during continuous acquisition!");
    if (CursorsOn_OsciDialog || ScanOn_OsciDialog) return;
  }
  // Measurement is reset and item visibility set before the window update. The cursors are shown
  // last.
  ResetMeasure_CursorUt();
  ShowCursorItems_24();
  ShowHideCursorItem_26();
  UpdateWindow_OsciDialog();
  ShowCursors_CursorUt(fromAnalysis);
}

void OsciCursors_29() { DoCursors_28(kCursors_OsciBase, false); }
// Refused before BoundsFixed_OsciDialog or any mode is touched.
void SetScan_30() {
  if (Services_OsciDialog.continuousRunning()) {
    WriteAlertLine_Hooks("Cannot scan during continuous acquisition!");
    return;
  }
  BoundsFixed_OsciDialog = false;
  DoCursors_28(kScan_OsciBase, false);
}
// Update procedure of the three mode check items. It drops every mode when no analysis function is
// selected, so the items draw unchecked.
void UpdateCursors_25() {
  if (!Services_OsciDialog.analysisFunctionSelected())
    CursorsOn_OsciDialog = MeasureOn_OsciDialog = ScanOn_OsciDialog = false;
}

// ---- freeze, overlays, wipe, page ---------------------------------------------------------------
void DoUnfreeze_22(bool redraw) {
  gFreeze = false;
  Redraw(kFreeze_OsciBase);
  Erase_Display(true, true);
  if (redraw) DrawLast_OsciProcs();
}

// Takes gFreeze, the check item's bound variable, as the requested state. Set means freeze and
// redraw the item. Clear means unfreeze and redraw the last data.
void ToggleFreeze_23() {
  if (!Open()) return;
  if (gFreeze) Freeze_OsciDialog();
  else DoUnfreeze_22(true);
}

void SetOverlaySweeps_46() {
  // Switching overlay sweeps off also switches overlay-all off.
  if (!Settings_Setup.OverlaySweeps) Settings_Setup.OverlayAll = false;
  UpdateOverlays_OsciDialog();
}

void HandleWipe_62() {
  // Shift-wipe also returns to page 1. The threshold sits just above 1, so a page number of 1 does
  // not trigger it.
  if (Shift() && State_StimBase.PageNumber > 1.0000001) {
    AbsolutePageNumber_Display();
    State_StimBase.PageNumber = 1;
    UpdatePageNumber_Display();
  }
  Unfreeze_OsciDialog(false);
  Wipe_Display();
}

void ResetPage_53() {
  AbsolutePageNumber_Display();
  State_StimBase.PageNumber = 1;
  UpdatePageNumber_Display();
  ReloadLast_OsciProcs();
}


// ---- trace and scale controls -----------------------------------------------------------------
bool YItemsEnabled() {
  const int32_t t = SelectedTrace_OsciDialog;
  return !(t >= 33 && t <= 36 && Settings_Setup.TBufScale[t - 33]);
}

// The Y-scale item edits one of three arrays. Fixed scale takes FixedYmax, otherwise automatic
// scaling takes AutoGain, and otherwise DispGain is used. YOffsetSetting makes the same choice
// among FixedYmin, AutoOffset and DispOffset.
double* YScaleSetting(int32_t i) {
  ProgramSettings& p = Settings_Setup;
  if (p.FixedYScale) return &p.FixedYmax[i];
  return p.AutoYScaling ? &p.AutoGain[i] : &p.DispGain[i];
}
double* YOffsetSetting(int32_t i) {
  ProgramSettings& p = Settings_Setup;
  if (p.FixedYScale) return &p.FixedYmin[i];
  return p.AutoYScaling ? &p.AutoOffset[i] : &p.DispOffset[i];
}
// In multi-channel mode this is always slot 0, from which HandleMultiChannels_OsciDialog derives
// the other slots. An out-of-range trace also falls back to slot 0.
int32_t Edited() {
  const int32_t i = SelectedIndex_OsciDialog();
  return i >= 0 && i < kSlots_Setup ? i : 0;
}

// After the fill call, stepFactor and reversed are overwritten on the item. The digital filter is
// the only field that gets 1 as the last fill argument.
void SetDrag(int32_t i, const char* unit, uint8_t mode, int16_t length, int16_t digits, double step, double lo,
             double hi, double scale, double rate, bool reversed) {
  if (!Defined(i)) return;
  FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, LongReal_ValueType, length, digits, step, lo, hi, scale,
                            true, i == kDFilter_OsciBase ? 1 : 0);
  It(i).part.drag.stepFactor = rate;
  It(i).part.drag.reversed = reversed;
}

// In fixed mode the offset item is Y-min and drags the same way as Y-max.
void SetYOffsetDrag_36() {
  const ProgramSettings& p = Settings_Setup;
  if (p.FixedYScale) {
    SetDrag(kYOffset_OsciBase, "", Engineering_NumberMode, 7, 6, 0, -kMaxReal, kMaxReal, 1, 0.1, true);
    return;
  }
  // When the offset is in data units (zero line not frozen and not automatic), the step scales
  // with the Y-scale item. Example: a scale of 5 gives a step of 0.002. A zero or non-finite scale
  // keeps 0.01.
  double step = 0.01;
  if (!p.FreezeZeroLine && !p.AutoYScaling) {
    const double s = ItemReal(kYScale_OsciBase);
    step = s != 0 && std::isfinite(s) ? 0.01 / s : 0.01;
  }
  SetDrag(kYOffset_OsciBase, "", Engineering_NumberMode, 7, 6, step, -kMaxReal, kMaxReal, 2, 0, false);
}

void UpdateYScale_42() { SetItemReal(kYScale_OsciBase, *YScaleSetting(Edited())); }
void UpdateYOffset_39() { SetItemReal(kYOffset_OsciBase, *YOffsetSetting(Edited())); }

// Stores the item value into the array chosen by YScaleSetting, then copies the change out to the
// other channels.
void SetYScale_43() {
  *YScaleSetting(Edited()) = ItemReal(kYScale_OsciBase);
  HandleMultiChannels_OsciDialog();
}
void SetYOffset_40() {
  *YOffsetSetting(Edited()) = ItemReal(kYOffset_OsciBase);
  HandleMultiChannels_OsciDialog();
}

void DoYScale_44() {
  SetYScale_43();
  // The offset step depends on the new scale, so the offset drag is rebuilt before the redraw.
  SetYOffsetDrag_36();
  DrawLast_OsciProcs();
}
void DoYOffset_41() {
  SetYOffset_40();
  DrawLast_OsciProcs();
}

// Sets labels, drag limits and values for the current scale mode. Outside fixed mode the Y-scale
// has 1e-32 as its lower limit, so dragging keeps it above zero.
void DoConfigureTrace_51() {
  const ProgramSettings& p = Settings_Setup;
  const bool enabled = YItemsEnabled();
  SetText(kYScaleT_OsciBase, p.FixedYScale ? "Y-max" : "Y-scale");
  SetText(kYOffsetT_OsciBase, p.FixedYScale ? "Y-min" : "Y-offs.");
  if (p.FixedYScale)
    SetDrag(kYScale_OsciBase, "", Engineering_NumberMode, 7, 6, 0, -kMaxReal, kMaxReal, 1, 0.1, true);
  else
    SetDrag(kYScale_OsciBase, "", Engineering_NumberMode, 7, 6, 0.01, 1e-32, kMaxReal, 1, 0, false);
  // The scale value has to be loaded before SetYOffsetDrag_36, which reads the Y-scale item to
  // work out its step.
  UpdateYScale_42();
  SetYOffsetDrag_36();
  UpdateYOffset_39();
  // These four items follow YItemsEnabled.
  for (int32_t i : {kResetY_OsciBase, kYScale_OsciBase, kYCenter_OsciBase, kYOffset_OsciBase})
    if (Defined(i)) It(i).enabled = enabled;
}

void DoConfigureXWidth_55();

// Command items: a step of the Y scale or offset.
void Step(int32_t item, bool scale, bool up) {
  // Disabled items, as set by YItemsEnabled, ignore steps.
  if (!Defined(item) || !It(item).enabled) return;
  const ProgramSettings& p = Settings_Setup;
  double s = ItemReal(kYScale_OsciBase), o = ItemReal(kYOffset_OsciBase);
  if (p.FixedYScale) {
    const double m = (s + o) / 2, r = s - o;
    if (scale) {
      const double half = up ? r / 4 : r;
      s = m + half;
      o = m - half;
    } else {
      const double d = 0.1 * r * (up ? -1 : 1);
      s += d;
      o += d;
    }
  } else if (scale) {
    s = up ? 2 * s : s / 2;
  } else {
    const double d = (p.FreezeZeroLine || p.AutoYScaling) ? 0.1 : 0.1 / s;
    o += up ? d : -d;
  }
  // Both items are written first. The setters then store them, copying to other channels, and the
  // items are redrawn.
  SetItemReal(kYScale_OsciBase, s);
  SetItemReal(kYOffset_OsciBase, o);
  SetYScale_43();
  SetYOffset_40();
  RedrawYItems_OsciDialog();
  DrawLast_OsciProcs();
}
void YScaleInc_32() { Step(kYScale_OsciBase, true, true); }
void YScaleDec_33() { Step(kYScale_OsciBase, true, false); }
void YOffsetInc_34() { Step(kYOffset_OsciBase, false, true); }
void YOffsetDec_35() { Step(kYOffset_OsciBase, false, false); }

// Reloads the last data with ReloadLast_OsciProcs, where the Y items only call DrawLast_OsciProcs.
void SetDigFilter_38() {
  Settings_Setup.DigBandwidth[Edited()] = ItemReal(kDFilter_OsciBase);
  HandleMultiChannels_OsciDialog();
  ReloadLast_OsciProcs();
}
void UpdateDigFilter_37() { SetItemReal(kDFilter_OsciBase, Settings_Setup.DigBandwidth[Edited()]); }

// Outside fixed width, start and end are fractions shown as percent (drag scale 100).
void SetStartEndTime_52() {
  ProgramSettings& p = Settings_Setup;
  const int32_t active = GetActiveItem_ModDialog(&D());
  if (p.FixedXWidth) {
    p.FixedXmax = ItemReal(kXmax_OsciBase);
    p.FixedXmin = ItemReal(kXmin_OsciBase);
  } else {
    double start = ItemReal(kXmin_OsciBase), end = ItemReal(kXmax_OsciBase);
    // The negated comparison also catches NaN. While dragging, the other end is pushed 0.01 away.
    // Example: with start 0.5, dragging end to 0.3 gives end 0.51. A typed value that crosses the
    // other end alerts and restores the item instead.
    if (!(end > start)) {
      if (Tracking()) {
        if (active == kXmax_OsciBase) end = start + 0.01;
        else start = end - 0.01;
      } else {
        WriteAlertLine_Hooks("StartTime cannot be after EndTime!");
        RestoreLastValue_ModDialog(&D());
        return;
      }
    }
    // Start is clamped to zero, which can leave end at or below it. Example: start -0.2 and end
    // -0.1 become 0 and 0.01.
    if (start < 0) start = 0;
    if (!(end > start)) end = start + 0.01;
    p.StartTime = start;
    p.EndTime = end;
    // The range is also saved in the display state.
    State_Display.savedStartTime = start;
    State_Display.savedEndTime = end;
    SetItemReal(kXmin_OsciBase, start);
    SetItemReal(kXmax_OsciBase, end);
  }
  DrawLast_OsciProcs();
}

void GetStartEndTime_54() {
  const int32_t active = GetActiveItem_ModDialog(&D());
  // Leaves the X items alone while either is the active item, so that a value being edited is not
  // overwritten.
  if (active == kXmin_OsciBase || active == kXmax_OsciBase) return;
  const ProgramSettings& p = Settings_Setup;
  SetItemReal(kXmin_OsciBase, p.FixedXWidth ? p.FixedXmin : p.StartTime);
  SetItemReal(kXmax_OsciBase, p.FixedXWidth ? p.FixedXmax : p.EndTime);
}

// With fixed width the items take absolute X values in engineering notation. Otherwise they take
// percent with one decimal.
void DoConfigureXWidth_55() {
  const bool fixed = Settings_Setup.FixedXWidth;
  SetText(kXmaxT_OsciBase, fixed ? "X-max" : "End");
  SetText(kXminT_OsciBase, fixed ? "X-min" : "Start Time");
  for (int32_t i : {kXmin_OsciBase, kXmax_OsciBase}) {
    if (fixed) SetDrag(i, "", Engineering_NumberMode, 7, 6, 1e-6, -kMaxReal, kMaxReal, 1, 0.1, false);
    else SetDrag(i, " %", Fixed_NumberMode, 10, 1, 0.001, -kMaxReal, kMaxReal, 100, 0, false);
  }
  GetStartEndTime_54();
}

// The item's value byte is the list position, converted to a trace count.
void SetSelectedTrace_59() {
  if (!Defined(kDispTrace_OsciBase)) return;
  const int32_t entry = *static_cast<uint8_t*>(It(kDispTrace_OsciBase).value);
  SelectedTrace_OsciDialog = TraceSelectionToTraceCount_TraceBuffer(entry);
  if (Tracking()) return;
  ConfigureTrace_OsciDialog();
  Redraw(kOsciWindow_OsciBase);
  Redraw(kDispTraceCol_OsciBase);
}
void UpdateSelectedTrace_58() {
  if (!Defined(kDispTrace_OsciBase)) return;
  *static_cast<uint8_t*>(It(kDispTrace_OsciBase).value) =
      static_cast<uint8_t>(TraceCountToTraceSelection_TraceBuffer(SelectedTrace_OsciDialog));
}
void SetTraceItemColor_57() {
  if (!Defined(kDispTraceCol_OsciBase)) return;
  const int32_t t = SelectedTrace_OsciDialog;
  // Trace counts outside the slot range take slot 1's colour.
  const RGBColour c = Settings_Setup.TraceRGB[t >= 0 && t < kSlots_Setup ? t : 1];
  It(kDispTraceCol_OsciBase).backColour = c;
}

// Update procedure of the scope window item. It also refreshes the cursors while a mode is on.
void DoUpdateWindow_45() {
  UpdateWindow_OsciDialog();
  if (CursorsOn_OsciDialog || MeasureOn_OsciDialog || ScanOn_OsciDialog) UpdateCursors_CursorUt();
}

// ---- window slots ------------------------------------------------------------------------------
bool HelpProc_60(int32_t item) {
  if ((item >= 1 && item <= 6) || (item >= 8 && item <= 10)) return false;
  if (CursorsOn_OsciDialog || MeasureOn_OsciDialog || ScanOn_OsciDialog) CursorsOff_OsciDialog();
  return false;
}

// Reacts only to item 0, the whole dialog, and not while it is packed or has no items.
// ResizeItems_OsciFill gets the previous size from OsciWidth and OsciHeight, so those are updated
// last. The scope item's window is rebuilt to the new rectangle.
void ResizeProc_50(int32_t item) {
  if (item != 0 || D().packed || !D().items) return;
  ProgramSettings& p = Settings_Setup;
  const DialogRect& r = It(0).rect;
  const int16_t w = static_cast<int16_t>(r.right - r.left), h = static_cast<int16_t>(r.bottom - r.top);
  ResizeItems_OsciFill(w, h, p.OsciWidth, p.OsciHeight);
  CreateItemWindow_ModDialogUt(D(), kOsciWindow_OsciBase);
  Erase_Display(false, true);
  p.OsciWidth = w;
  p.OsciHeight = h;
}

void Activate_48() {
  SetCopyToClipboard_OsciProcs();
  UpdateCursors_25();
}
void Deactivate_47() { CursorsOff_OsciDialog(); }
// Hides the dialog and reports the request as handled.
bool HideDialog_61(int32_t) {
  Hide_ModDialog(&D());
  return true;
}
void ResetColors_31() {
  if (!Open()) return;
  CustomColors_OsciFill();
  Update_ModDialog(&D());
}
// Messages 1 and 3 update the whole dialog, message 2 recolours it, and messages 5 and 6 hide and
// show the window switch. Any other message is ignored, and true is returned for all.
bool BroadcastCall_49(int32_t message) {
  switch (message) {
    case 1: Update_ModDialog(&D()); break;
    case 2: ResetColors_31(); break;
    case 3: Update_ModDialog(&D()); break;
    case 5:
      if (Defined(kWindowSwitch_OsciBase)) It(kWindowSwitch_OsciBase).hidden = true;
      Redraw(kWindowSwitch_OsciBase);
      break;
    case 6:
      if (Defined(kWindowSwitch_OsciBase)) It(kWindowSwitch_OsciBase).hidden = false;
      Update_ModDialog(&D());
      break;
    default: break;
  }
  return true;
}

void Bind(int32_t i, void* variable, DialogProc execute, DialogProc update) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, update);
}

// Binds each item to its variable and procedures. Then, with all items filled, it sets cursor item
// visibility, trace limits and values, and X labels and limits, and installs the window
// procedures.
void FillProcs_64() {
  ProgramSettings& p = Settings_Setup;
  StimBaseState& st = State_StimBase;
  Bind(kMoveLLeft_OsciBase, nullptr, MoveLeftBoundLeft_CursorUt, nullptr);
  Bind(kMoveLRight_OsciBase, nullptr, MoveLeftBoundRight_CursorUt, nullptr);
  Bind(kMoveRLeft_OsciBase, nullptr, MoveRightBoundLeft_CursorUt, nullptr);
  Bind(kMoveRRight_OsciBase, nullptr, MoveRightBoundRight_CursorUt, nullptr);
  Bind(kToNotebook_OsciBase, nullptr, ToNotebook_CursorUt, nullptr);
  Bind(kOsciWindow_OsciBase, nullptr, HandleMouseClick_CursorUt, DoUpdateWindow_45);
  // The scope window item is made executable so that mouse clicks reach HandleMouseClick_CursorUt.
  if (Defined(kOsciWindow_OsciBase)) It(kOsciWindow_OsciBase).executable = true;
  if (Defined(kUsername_OsciBase)) FillEdittextField_ModDialogUt(D(), kUsername_OsciBase, p.Username, 79);
  // The three mode check items are bound to their flags, with UpdateCursors_25 as their common
  // update procedure.
  FillProcField_ModDialogUt(D(), kMeasure_OsciBase, &MeasureOn_OsciDialog, SetMeasure_OsciDialog, UpdateCursors_25);
  FillProcField_ModDialogUt(D(), kScan_OsciBase, &ScanOn_OsciDialog, SetScan_30, UpdateCursors_25);
  FillProcField_ModDialogUt(D(), kCursors_OsciBase, &CursorsOn_OsciDialog, OsciCursors_29, UpdateCursors_25);
  FillEdittextField_ModDialogUt(D(), kStatistics_OsciBase, gStatistics, 79);
  FillProcField_ModDialogUt(D(), kFreeze_OsciBase, &gFreeze, ToggleFreeze_23, nullptr);
  Bind(kRepaint_OsciBase, nullptr, Repaint_OsciProcs, nullptr);
  Bind(kWipe_OsciBase, nullptr, HandleWipe_62, nullptr);
  FillProcField_ModDialogUt(D(), kOverlSer_OsciBase, &p.OverlayAll, UpdateOverlays_OsciDialog, nullptr);
  FillProcField_ModDialogUt(D(), kOverlSwp_OsciBase, &p.OverlaySweeps, SetOverlaySweeps_46, nullptr);
  Bind(kDispTraceCol_OsciBase, nullptr, nullptr, SetTraceItemColor_57);
  Bind(kDispTrace_OsciBase, nullptr, SetSelectedTrace_59, UpdateSelectedTrace_58);
  // The digital filter drags from 0 to 200000 Hz.
  SetDrag(kDFilter_OsciBase, " Hz", Engineering_NumberMode, 6, 6, 1, 0, 200000, 1, 0.1, false);
  Bind(kDFilter_OsciBase, nullptr, SetDigFilter_38, UpdateDigFilter_37);
  Bind(kResetY_OsciBase, nullptr, ResetY_OsciProcs, nullptr);
  Bind(kYScale_OsciBase, nullptr, DoYScale_44, UpdateYScale_42);
  Bind(kYCenter_OsciBase, nullptr, AutoCenter_OsciProcs, nullptr);
  Bind(kYOffset_OsciBase, nullptr, DoYOffset_41, UpdateYOffset_39);
  Bind(kResetX_OsciBase, nullptr, ResetX_OsciProcs, nullptr);
  Bind(kAutoSweep_OsciBase, nullptr, AutoYScaleSweep_OsciProcs, nullptr);
  Bind(kAutoSeries_OsciBase, nullptr, AutoYScaleSeries_OsciProcs, nullptr);
  Bind(kXmin_OsciBase, nullptr, SetStartEndTime_52, GetStartEndTime_54);
  Bind(kXmax_OsciBase, nullptr, SetStartEndTime_52, GetStartEndTime_54);
  Bind(kResetP_OsciBase, nullptr, ResetPage_53, nullptr);
  Bind(kPageLeft_OsciBase, nullptr, MoveLeft_OsciProcs, nullptr);
  Bind(kPageRight_OsciBase, nullptr, MoveRight_OsciProcs, nullptr);
  if (Defined(kPage_OsciBase)) {
    // The page number drags from 1 to 10000 in steps of 0.1.
    FillDragField_ModDialogUt(D(), kPage_OsciBase, "", Fixed_NumberMode, LongReal_ValueType, 7, 1, 0.1, 1, 10000, 1,
                              true, 0);
    FillProcField_ModDialogUt(D(), kPage_OsciBase, &st.PageNumber, SetPage_OsciProcs, nullptr);
  }
  if (Defined(kPageLeft_OsciBase)) It(kPageLeft_OsciBase).drawProc = ArrowLeft_ModDialogIcons;
  if (Defined(kPageRight_OsciBase)) It(kPageRight_OsciBase).drawProc = ArrowRight_ModDialogIcons;
  Bind(kYScaleInc_OsciBase, nullptr, YScaleInc_32, nullptr);
  Bind(kYScaleDec_OsciBase, nullptr, YScaleDec_33, nullptr);
  Bind(kYOffsetInc_OsciBase, nullptr, YOffsetInc_34, nullptr);
  Bind(kYOffsetDec_OsciBase, nullptr, YOffsetDec_35, nullptr);
  Bind(kWindowSwitch_OsciBase, &p.WindowSwitch[79], SwitchToWindow_OsciProcs, nullptr);
  ShowCursorItems_24();
  DoConfigureTrace_51();
  DoConfigureXWidth_55();
  SetProcs_ModDialog(&D(), HelpProc_60, ResizeProc_50, Activate_48, Deactivate_47, nullptr, nullptr, nullptr,
                     nullptr, HideDialog_61, BroadcastCall_49, nullptr);
}

}  // namespace

// Puts a default into every slot this file calls: no-ops, false answers and empty names, plus
// local fallbacks for the trace list, repaint and the two fixed-range toggles.
void ResetServices_OsciDialog() {
  OsciDialogServices& s = Services_OsciDialog;
  s.windowSwitchList = NoList;
  s.listSwitch = NoSwitch;
  s.traceList = DefaultTraceList;
  s.setColors = NoDialog;
  s.analysisFunctionSelected = No;
  s.continuousRunning = No;
  s.repaint = DefaultRepaint;
  s.clearGraphs = Nothing;
  s.dataFileName = NoName;
  s.amplifierTitle = NoName;
  s.setCopyToClipboard = Nothing;
  s.updateMenus = Nothing;
  s.toggleFixedXWidth = DefaultToggleFixedXWidth;
  s.toggleFixedYScale = DefaultToggleFixedYScale;
  s.startRunning = NoRunning;
  s.stopRunning = Nothing;
}

// The table holds its defaults from the program's first line on, so that
// what a start installs over them can be told from them.
namespace {
struct InstallDefaults {
  InstallDefaults() { ResetServices_OsciDialog(); }
} installDefaults;
}  // namespace

// Initializes the modules it depends on first. Because it resets the services, hooks installed
// before the first call are lost, and anything installed has to come after it.
void InitModule_OsciDialog() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_OsciBase();
  InitModule_OsciFill();
  InitModule_ModDialogUt();
  ResetServices_OsciDialog();
  InitModule_CursorUt();
  SelectedTrace_OsciDialog = 1;
  ClearRecord_ModDialogUt(Dialog_OsciDialog);
}

// Returns true at once if the dialog is already open. Otherwise it clears the freeze and
// statistics state before opening.
bool Initialize_OsciDialog() {
  InitModule_OsciDialog();
  if (Open()) return true;
  SetupFailed_OsciDialog = false;
  gFreeze = false;
  gStatistics[0] = 0;
  const bool opened = Initialize_ModDialog(&D(), 8, FillDialog_OsciFill, CreateMenuLists_OsciFill, true, true,
                                           false, Settings_Setup.OsciShow, false, "O");
  // Tested before the open result so that a setup failure gets its own message.
  if (SetupFailed_OsciDialog) {
    OK_Alert("Cannot setup OsciDialog");
    return false;
  }
  if (!opened || !Open()) {
    OK_Alert("Cannot initialize OsciDialog");
    return false;
  }
  FillProcs_64();
  CheckAllValues_ModDialogUt(D());
  Update_ModDialog(&D());
  UpdateWindowPosition_ModDialogUt(D());
  Erase_Display(false, true);
  // The opening size is recorded so that the first ResizeProc_50 call has a previous size to scale
  // from.
  const DialogRect& r = It(0).rect;
  Settings_Setup.OsciWidth = static_cast<int16_t>(r.right - r.left);
  Settings_Setup.OsciHeight = static_cast<int16_t>(r.bottom - r.top);
  // The grow box gives no size at which the controls would cover each other.
  if (D().window && D().window->descriptor) {
    int16_t width = 0, height = 0;
    LeastSize_OsciFill(width, height);
    // The least size is scaled by the screen factor and rounded up.
    D().window->descriptor->leastWidth = static_cast<int16_t>(std::ceil(width * ScreenFactor_MacEnv));
    D().window->descriptor->leastHeight = static_cast<int16_t>(std::ceil(height * ScreenFactor_MacEnv));
  }
  StoreAndAlert_ModDialog(&D(), "Oscilloscope");
  return true;
}

void Shutdown_OsciDialog() {
  Shutdown_ModDialog(&D());
  // The window's cursors and its trace choice go with it: a next start in
  // the same process begins as the first did.
  Shutdown_CursorUt();
  SelectedTrace_OsciDialog = 1;
  // The data trees were deleted before the oscilloscope's end.
  ForgetRecords_Display();
}

// An offscreen window is kept only together with an onscreen one. Passing a null onscreen window
// returns both getters to the scope item's own windows.
void SetDrawingArea_OsciDialog(GraphicsWindow* onScreen, GraphicsWindow* offScreen) {
  gOnScreen = onScreen;
  gOffScreen = onScreen ? offScreen : nullptr;
}

// With no override, gives the scope item's window, or null while the dialog is closed.
GraphicsWindow* DrawingWindow_OsciDialog() {
  if (gOnScreen) return gOnScreen;
  return Open() && Defined(kOsciWindow_OsciBase) ? It(kOsciWindow_OsciBase).part.window.graphics : nullptr;
}
GraphicsWindow* OffscreenWindow_OsciDialog() {
  if (gOnScreen) return gOffScreen;
  return Open() && Defined(kOsciWindow_OsciBase) ? It(kOsciWindow_OsciBase).part.window.offscreen : nullptr;
}

// Reports false while the dialog is closed, even if gFreeze is still set.
bool Frozen_OsciDialog() { return Open() && gFreeze; }

void Freeze_OsciDialog() {
  if (!Open()) return;
  gFreeze = true;
  Redraw(kFreeze_OsciBase);
}

void Unfreeze_OsciDialog(bool redraw) {
  if (Open() && gFreeze) DoUnfreeze_22(redraw);
}

// Example: group 2, series 3, sweep 5, trace ID 1 and count 4 give "2_3_5 (1) of 4". The text is
// cut at 79 characters.
void UpdateStatistics_OsciDialog(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                                 int32_t count) {
  if (!Open()) return;
  char text[80] = "";
  auto add = [&](const char* format, int32_t v) {
    const size_t n = std::strlen(text);
    std::snprintf(text + n, sizeof text - n, format, v);
  };
  if (group) {
    add("%d", group->GroupCount);
    if (series) {
      add("_%d", series->SeriesCount);
      if (sweep) add("_%d", sweep->SweepCount);
    }
  }
  if (sweep && count > 0) {
    if (trace) add(" (%d)", trace->TraceID);
    add(" of %d", count);
  }
  std::snprintf(gStatistics, sizeof gStatistics, "%s", text);
  Redraw(kStatistics_OsciBase);
}

const char* Statistics_OsciDialog() { return gStatistics; }

void SetStatistics_OsciDialog(const char* text) {
  // An unchanged text returns early and causes no redraw.
  if (!Open() || !text || std::strcmp(text, gStatistics) == 0) return;
  std::snprintf(gStatistics, sizeof gStatistics, "%s", text);
  Redraw(kStatistics_OsciBase);
}

// Without a data file name the title starts with "no file". A series label, up to 32 characters,
// is appended after " / ". Without a series, the amplifier title can be appended instead. The
// result goes both into item 0's text and into the window title.
void SetTitle_OsciDialog(SeriesRecord* series, bool amplifier) {
  if (AmplOnly_StimBase || !Open()) return;
  char title[129] = "";
  Services_OsciDialog.dataFileName(StrOut(title, 128));
  if (title[0] == 0) std::snprintf(title, sizeof title, "no file");
  if (series) {
    const size_t n = std::strlen(title);
    std::snprintf(title + n, sizeof title - n, " / %.32s", series->SeriesLabel);
  } else if (amplifier) {
    char part[129] = "";
    Services_OsciDialog.amplifierTitle(StrOut(part, 128));
    Concat_Strings(title, StrIn::C(part));
  }
  std::snprintf(It(0).text, sizeof It(0).text, "%s", title);
  SetTitle_ModDialog(&D(), StrIn::C(title));
}

void ConcatTime_OsciDialog(StrOut text, RealTimeSeconds time) {
  char t[40] = "";
  ToTime_RealTime(time, StrOut(t, 39), true);
  Concat_Strings(text, StrIn::C(t));
}

void UpdateUser_OsciDialog() { Redraw(kUsername_OsciBase); }

void EnableAutoSeries_OsciDialog(bool enable) {
  // Redraws only when the state actually changes.
  if (!Defined(kAutoSeries_OsciBase) || It(kAutoSeries_OsciBase).enabled == enable) return;
  It(kAutoSeries_OsciBase).enabled = enable;
  Redraw(kAutoSeries_OsciBase);
}

// Does nothing when no mode is on. Otherwise it also redraws the measure and scan check items,
// which SetCursorsOff_27 does not redraw.
void CursorsOff_OsciDialog() {
  if (!(CursorsOn_OsciDialog || MeasureOn_OsciDialog || ScanOn_OsciDialog)) return;
  SetCursorsOff_27();
  Redraw(kMeasure_OsciBase);
  Redraw(kScan_OsciBase);
}

void SetCursors_OsciDialog() { DoCursors_28(kCursors_OsciBase, true); }

void SetMeasure_OsciDialog() {
  BoundsFixed_OsciDialog = false;
  DoCursors_28(kMeasure_OsciBase, false);
}

void UpdateWindow_OsciDialog() {
  if (!Open()) return;
  // With nothing drawn yet, or no offscreen window, the display is erased. Otherwise the offscreen
  // copy is shown and marked for update.
  if (!State_Display.lastDrawn || !OffscreenWindow_OsciDialog()) {
    Erase_Display(true, false);
  } else {
    Update_FastGraph(OffscreenWindow_OsciDialog());
    MarkForUpdate_Display();
  }
  // The bound buttons, items 1 to 5, are redrawn only while they are visible.
  if (Defined(kMoveLLeft_OsciBase) && !It(kMoveLLeft_OsciBase).hidden)
    for (int32_t i = kMoveLLeft_OsciBase; i <= kMoveRRight_OsciBase; ++i) Redraw(i);
}

void UpdateOverlays_OsciDialog() { UpdateOverlays_OsciProcs(); }

// With two or more channels, slot 0 holds the edited values, so the selected trace does not
// matter.
int32_t SelectedIndex_OsciDialog() { return Settings_Setup.MultiChannels < 2 ? SelectedTrace_OsciDialog : 0; }

// Derives slots 1 to n from slot 0 so the channels stack. Example with n=2: slot 1 has k=1 and
// d=0.25, and slot 2 has k=0 and d=-0.25. Both get half of slot 0's gain. FixedYmin[1] is Ymin0
// minus r, and FixedYmax[1] equals Ymax0. Slot 2 spans Ymin0 to Ymin0 plus 2r.
void HandleMultiChannels_OsciDialog() {
  ProgramSettings& p = Settings_Setup;
  const int32_t n = p.MultiChannels;
  if (n < 2) return;
  for (int32_t i = 1; i <= n && i < kSlots_Setup; ++i) {
    const int32_t k = n - i;
    const double d = (k + 0.5) / n - 0.5;
    p.DispGain[i] = p.DispGain[0] / n;
    p.DispOffset[i] = p.FreezeZeroLine ? p.DispOffset[0] + d : p.DispOffset[0] + d / p.DispGain[i];
    p.AutoGain[i] = p.AutoGain[0] / n;
    p.AutoOffset[i] = p.AutoOffset[0] + d;
    const double r = p.FixedYmax[0] - p.FixedYmin[0];
    p.FixedYmin[i] = p.FixedYmin[0] - k * r;
    p.FixedYmax[i] = p.FixedYmin[i] + n * r;
    p.DigBandwidth[i] = p.DigBandwidth[0];
  }
}

void ConfigureTrace_OsciDialog() {
  DoConfigureTrace_51();
  if (Open()) Update_ModDialog(&D());
}

// Takes the Y ranges of the last drawn sweep's traces. Example: YRange 10, yMin 0 and yMax 4 give
// gain 20/4=5 and offset -0.5, or -0.1 in data units. In multi-channel mode only the first usable
// trace counts. Slot 0 is set so that HandleMultiChannels_OsciDialog gives slot 1 back that
// trace's values.
void ConfigureFixedYScale_OsciDialog() {
  ProgramSettings& p = Settings_Setup;
  const DisplayState& ds = State_Display;
  if (ds.lastDrawn && ds.lastSeries && ds.lastSweep) {
    const int32_t n = p.MultiChannels;
    for (int32_t i = 1; i <= Entries_Tree(ds.lastSweep); ++i) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(ds.lastSweep, i));
      const int32_t k = GetScaleIndex_Display(t);
      if (k < 0 || k >= kSlots_Setup) continue;
      const DisplaySlot& s = State_StimBase.DisplaySlots[k];
      const double ymin = s.yMin, ymax = s.yMax, r = ymax - ymin;
      // Traces whose range is zero or not finite are skipped.
      if (!(r != 0) || !std::isfinite(r)) continue;
      double g = 0;
      if (p.FixedYScale) {
        p.FixedYmin[k] = ymin;
        p.FixedYmax[k] = ymax;
      } else {
        g = 2 * t->YRange / r;
        double o = -((ymax + ymin) / 2) / r;
        if (!p.FreezeZeroLine) o /= g;
        p.DispGain[k] = g;
        p.DispOffset[k] = o;
      }
      if (n >= 2) {
        if (p.FixedYScale) {
          p.FixedYmin[0] = ymax - r / n;
          p.FixedYmax[0] = ymax;
        } else {
          const double d = (2.0 * n - 1) / (2.0 * n) - 0.5;
          p.DispGain[0] = g * n;
          p.DispOffset[0] = p.DispOffset[k] - (p.FreezeZeroLine ? d : d / g);
        }
        break;
      }
    }
  }
  HandleMultiChannels_OsciDialog();
  ConfigureTrace_OsciDialog();
}

// Converts offsets between relative and data units. Example: gain 5 and offset 0.2 become 1.0 when
// freezing the zero line. A zero gain leaves the offset as it is when unfreezing.
void ConfigureFreezeZero_OsciDialog() {
  ProgramSettings& p = Settings_Setup;
  for (int32_t i = 0; i < kSlots_Setup; ++i) {
    if (p.FreezeZeroLine) p.DispOffset[i] *= p.DispGain[i];
    else if (p.DispGain[i] != 0) p.DispOffset[i] /= p.DispGain[i];
  }
  HandleMultiChannels_OsciDialog();
  SetYOffsetDrag_36();
  UpdateYOffset_39();
  Redraw(kYOffset_OsciBase);
}

void ConfigureXWidth_OsciDialog() {
  DoConfigureXWidth_55();
  Redraw(kXmaxT_OsciBase);
  Redraw(kXminT_OsciBase);
  Redraw(kResetX_OsciBase);
  UpdatePageNumber_Display();
}

void RedrawYItems_OsciDialog() {
  if (!Open()) return;
  UpdateYScale_42();
  UpdateYOffset_39();
  Redraw(kYScale_OsciBase);
  Redraw(kYOffset_OsciBase);
}

void UpdatePageItems_OsciDialog() {
  if (!Open()) return;
  Redraw(kPage_OsciBase);
  const int32_t active = GetActiveItem_ModDialog(&D());
  // The X items are refreshed only if neither is being edited.
  if (active != kXmin_OsciBase && active != kXmax_OsciBase) {
    GetStartEndTime_54();
    Redraw(kXmin_OsciBase);
    Redraw(kXmax_OsciBase);
  }
}

void StartRunning_OsciDialog() { Services_OsciDialog.startRunning("lasso-ing"); }
void StopRunning_OsciDialog() { Services_OsciDialog.stopRunning(); }
