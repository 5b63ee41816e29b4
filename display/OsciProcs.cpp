/*
 * Carries out the Oscilloscope window's button actions: page moves, automatic Y scaling and
 * centring, Y and X resets, redraws, overlays, window switching and drawing to the clipboard. Most
 * actions start from the picture last drawn in State_Display, write per-slot scale entries of
 * Settings_Setup, then call HandleMultiChannels_OsciDialog and RedrawYItems_OsciDialog before
 * redrawing with DoDrawLast_25. Services_OsciProcs holds hooks for later program parts, given
 * defaults during static initialization. The page number in State_StimBase is shared by the page
 * moves, SetPage and the X reset, and every page action refuses to run while acquiring.
 */
#include "display/OsciProcs.h"

#include <cmath>

#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "display/OsciBase.h"
#include "display/OsciDialog.h"
#include "platform/PEvents.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Filled with the defaults below by installDefaults during static initialization, and refilled by
// ResetServices_OsciProcs.
OsciProcsServices Services_OsciProcs;

namespace {

// Defaults: nothing aborts, the X range input counts as cancelled, continuous runs handle nothing,
// and the target lies above the trace.
bool Never() { return false; }
bool Cancelled(double&, double&) { return false; }
bool NotHandled(bool) { return false; }
bool NotHandledSweep() { return false; }
bool Yes() { return true; }

// The settings index an action writes: the shared entry 0 with several
// channels, else the slot.
int32_t IndexFor(int32_t slot) {
  // With two or more channels every action writes entry 0; a slot outside 0..kSlots_Setup-1 gives
  // -1, and callers then return unchanged. Slot 5 gives 5 with one channel and 0 with two.
  if (Settings_Setup.MultiChannels > 1) return 0;
  return slot >= 0 && slot < kSlots_Setup ? slot : -1;
}

bool Drawn() {
  const DisplayState& d = State_Display;
  return d.lastDrawn && d.lastSeries && d.lastSweep;
}

TraceRecord* SlotTrace(int32_t slot) {
  TraceRecord* t = nullptr;
  // Maps the slot number to a trace of the last drawn sweep; nullptr when nothing is drawn or the
  // lookup fails.
  if (!Drawn() || !TraceCountToTrace_Display(State_Display.lastSweep, slot, t)) return nullptr;
  return t;
}

// Every trace's store flag set (TRUE for a sweep without traces).
bool SweepStored_24(SweepRecord* sweep) {
  // A null sweep gives n = 0 and so TRUE.
  const int32_t n = sweep ? Entries_Tree(sweep) : 0;
  for (int32_t i = 1; i <= n; ++i)
    if (!GetStore_Tree(Get_Tree(sweep, i))) return false;
  return true;
}

void DoDrawLast_25(bool erase, bool flush) {
  // Unfreezes first, without its own redraw, so that the redraw below reaches the window.
  Unfreeze_OsciDialog(false);
  // While acquiring, at most an erase happens; nothing is redrawn.
  if (State_StimBase.Acquiring) {
    if (erase) Erase_Display(true, true);
    return;
  }
  if (flush) FlushTraces_Display();
  if (erase) Erase_Display(true, true);
  const DisplayState& d = State_Display;
  const bool colour = (Settings_Setup.Graph3D & 2) != 0;
  // The whole sweep is redrawn only when every one of its traces is stored; with the colour bit,
  // overlaid sweeps and selection mode 1, the whole series is redrawn.
  if (d.lastWasSweep && (Services_OsciProcs.targetAboveTrace() || colour)) {
    if (SweepStored_24(d.lastSweep)) {
      if (colour && Settings_Setup.OverlaySweeps && GetSelectionMode_ModDialog() == 1) LastSeries_Display();
      else LastSweep_Display();
    }
  } else if (d.lastDrawn && d.lastTrace && GetStore_Tree(d.lastTrace)) {
    LastTrace_Display();
  }
  // Refreshes the page field on every path that does not return early.
  UpdatePageNumber_Display();
}

// TRUE when nothing is drawn, or the page had to be held at the last one.
bool EndOfPage_26() {
  if (!Drawn()) return true;
  // Example: last page 3.0 and page 3.1 set the page to 3.0 and return TRUE.
  const double last = GetLastPage_Display(State_Display.lastSeries, State_Display.lastSweep);
  if (State_StimBase.PageNumber < last) return false;
  State_StimBase.PageNumber = last;
  return true;
}

void DoMove_27(bool right) {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot move page while acquiring!");
    return;
  }
  // Auto-repeat happens only when the mouse button was already down as the move began.
  const bool held = Button_PEvents();
  // Overlaid pages move a whole page per step, otherwise a tenth of one.
  const double step = Settings_Setup.OverlayPages ? 1.0 : 0.1;
  AbsolutePageNumber_Display();
  UpdatePageNumber_Display();
  double t = GetTime_RealTime();
  for (;;) {
    if (right) {
      if (EndOfPage_26()) {
        Sys_Beep(1);
        break;
      }
      State_StimBase.PageNumber += step;
    } else {
      State_StimBase.PageNumber -= step;
    }
    // The page never goes below 1.
    if (State_StimBase.PageNumber < 1) State_StimBase.PageNumber = 1;
    // Erases unless pages overlay, and flushes so the traces are loaded again for the new page.
    DoDrawLast_25(!Settings_Setup.OverlayPages, true);
    // Stops after one step unless the button is held, pages do not overlay, and a left move has
    // not reached page 1.
    if (!held || Settings_Setup.OverlayPages || (!right && State_StimBase.PageNumber <= 1)) break;
    if (right && EndOfPage_26()) break;
    // Auto-repeat every 0.2 s while the button is held.
    bool released = false;
    // Waits until 0.2 s after t, polling every 10 ms; a release or an abort ends the move.
    while (!Passed_ClockGuard(GetTime_RealTime(), t, 0.2)) {
      if (!StillDown_PEvents() || Services_OsciProcs.aborted()) {
        released = true;
        break;
      }
      SleepSeconds(0.01);
    }
    if (released || !StillDown_PEvents()) break;
    // Advancing t by a fixed 0.2 keeps the repeat times on a 0.2 s grid; a slow redraw makes the
    // next wait return at once.
    t += 0.2;
  }
  UpdatePageNumber_Display();
}

void AutoCenterTrace_22(int32_t slot) {
  TraceRecord* t = SlotTrace(slot);
  if (t && IsVisible_Display(t)) SetTraceCenter_OsciProcs(t, CenterOffset_Display(t, 1), slot);
}

// Extremes of count samples from first.
bool PageExtremes(const float* data, int32_t first, int32_t count, double& lo, double& hi) {
  lo = INFINITY;
  hi = -INFINITY;
  for (int32_t i = first; data && i < first + count; ++i) {
    // Non-finite samples are skipped: {1, NaN, -2} gives lo -2 and hi 1; no finite sample or null
    // data returns FALSE.
    if (!std::isfinite(data[i])) continue;
    lo = std::fmin(lo, data[i]);
    hi = std::fmax(hi, data[i]);
  }
  return std::isfinite(lo) && std::isfinite(hi);
}

void AutoYScale_23(bool wholeSeries) {
  // A continuous run scales its own traces; TRUE means handled.
  if (Services_OsciProcs.autoYScaleContinuous()) return;
  if (!Drawn()) return;
  // While acquiring, the series request falls back to the current sweep.
  if (State_StimBase.Acquiring) wholeSeries = false;
  const int32_t slot = SelectedTrace_OsciDialog;
  TraceRecord* t = SlotTrace(slot);
  if (!t) return;
  int32_t first = 0, count = 0;
  GetDataRange_Display(t, first, count);
  const float* data = GetTraceData_Display(State_Display.lastSeries, State_Display.lastSweep, t, false);
  if (count < 2 || !data) return;
  const int32_t i = IndexFor(slot);
  if (i < 0) return;
  // Gain and offset of the automatic scale are reset before the new range is measured.
  Settings_Setup.AutoGain[i] = 1;
  Settings_Setup.AutoOffset[i] = 0;
  double lo = 0, hi = 0;
  if (!PageExtremes(data, first, count, lo, hi)) return;
  const ProgramSettings& p = Settings_Setup;
  if (wholeSeries || p.AutoYScaling) {
    SeriesRecord* series = State_Display.lastSeries;
    int32_t position = 0;
    // Finds t's position in the last sweep by pointer; the trace at that position in each sweep of
    // the series is used.
    for (int32_t k = 1; k <= Entries_Tree(State_Display.lastSweep) && position == 0; ++k)
      if (Get_Tree(State_Display.lastSweep, k) == t) position = k;
    for (int32_t k = 1; k <= Entries_Tree(series); ++k) {
      auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, k));
      auto* u = position >= 1 && position <= Entries_Tree(sweep) ? static_cast<TraceRecord*>(Get_Tree(sweep, position))
                                                                   : nullptr;
      // Stops at the first sweep with no trace at that position.
      if (!u) break;
      bool loaded = false;
      // Each loaded trace either keeps its own range (automatic scaling) or widens lo and hi.
      if (wholeSeries && LoadTrace_Display(series, sweep, u, true)) {
        int32_t f = 0, c = 0;
        GetDataRange_Display(u, f, c);
        double a = 0, b = 0;
        const float* d = GetTraceData_Display(series, sweep, u, false);
        if (c > 0 && PageExtremes(d, f, c, a, b)) {
          loaded = true;
          if (p.AutoYScaling) {
            u->YMin = a;
            u->YMax = b;
            u->YMinMaxValid = true;
          } else {
            lo = std::fmin(lo, a);
            hi = std::fmax(hi, b);
          }
        }
      }
      // A trace that could not be loaded gets the range of the current page.
      if (!loaded && p.AutoYScaling) {
        u->YMin = lo;
        u->YMax = hi;
        u->YMinMaxValid = true;
      }
    }
    if (p.AutoYScaling) {
      // The series range is then read from t's LoaderReal1 and LoaderReal2.
      FindSeriesYrange_Display(series, t);
      lo = t->LoaderReal1;
      hi = t->LoaderReal2;
    }
  }
  // Arguments go as max, min, so hi comes before lo.
  SetTraceMinMax_OsciProcs(t, hi, lo, slot);
  if (wholeSeries && p.OverlaySweeps) {
    Erase_Display(true, true);
    LastSeries_Display();
  } else {
    DrawLast_OsciProcs();
  }
}

void SetDefaultFixedYScale_21(int32_t slot) {
  TraceRecord* t = SlotTrace(slot);
  if (!t || slot < 0 || slot >= kSlots_Setup) return;
  // Example: YRange 10 and YOffset 2 give the fixed range -12..8.
  Settings_Setup.FixedYmax[slot] = t->YRange - t->YOffset;
  Settings_Setup.FixedYmin[slot] = -t->YRange - t->YOffset;
}

void ResetYOf(int32_t i) {
  ProgramSettings& p = Settings_Setup;
  // The fixed scale is checked before the automatic one, so with both on only the fixed range is
  // reset.
  if (p.FixedYScale) {
    SetDefaultFixedYScale_21(i);
  } else if (p.AutoYScaling) {
    p.AutoGain[i] = 1;
    p.AutoOffset[i] = 0;
  } else {
    p.DispGain[i] = 1;
    p.DispOffset[i] = 0;
  }
}

}  // namespace

void ResetServices_OsciProcs() {
  OsciProcsServices& s = Services_OsciProcs;
  s.aborted = Never;
  s.inputXRange = Cancelled;
  s.autoCenterContinuous = NotHandled;
  s.autoYScaleContinuous = NotHandledSweep;
  s.targetAboveTrace = Yes;
}

namespace {
// Installs the defaults before any caller can use the hooks.
struct InstallDefaults {
  InstallDefaults() { ResetServices_OsciProcs(); }
} installDefaults;
}  // namespace

bool ShiftKey_OsciProcs() {
  uint8_t kind = 0, character = 0, modifiers = 0;
  GetActiveKey_ModDialog(kind, character, modifiers);
  // Bit 2 of the active key's modifiers is read as the shift key.
  return (modifiers & 2) != 0;
}

void AutoYScaleSweep_OsciProcs() { AutoYScale_23(false); }
void AutoYScaleSeries_OsciProcs() { AutoYScale_23(true); }

void AutoCenter_OsciProcs() {
  // With one channel and Shift held, every trace of the last sweep is centred by its TraceID;
  // otherwise only the selected trace.
  const bool all = Settings_Setup.MultiChannels <= 1 && ShiftKey_OsciProcs();
  if (Services_OsciProcs.autoCenterContinuous(all)) return;
  if (!Drawn()) return;
  if (all) {
    for (int32_t i = 1; i <= Entries_Tree(State_Display.lastSweep); ++i) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(State_Display.lastSweep, i));
      if (t) AutoCenterTrace_22(t->TraceID);
    }
  } else {
    AutoCenterTrace_22(SelectedTrace_OsciDialog);
  }
  RedrawYItems_OsciDialog();
  DrawLast_OsciProcs();
}

void ResetY_OsciProcs() {
  if (ShiftKey_OsciProcs()) {
    // Shift resets every slot; otherwise only the selected index.
    for (int32_t i = 0; i < kSlots_Setup; ++i) ResetYOf(i);
  } else {
    ResetYOf(SelectedIndex_OsciDialog());
  }
  HandleMultiChannels_OsciDialog();
  DrawLast_OsciProcs();
  RedrawYItems_OsciDialog();
}

void ResetX_OsciProcs() {
  ProgramSettings& p = Settings_Setup;
  // With a fixed width the user is asked for the range; cancelling switches the fixed width off
  // until after the redraw.
  const bool wasFixed = p.FixedXWidth;
  bool cancelled = false;
  if (wasFixed) {
    double lo = p.FixedXmin, hi = p.FixedXmax;
    if (Services_OsciProcs.inputXRange(lo, hi)) {
      p.FixedXmin = lo;
      p.FixedXmax = hi;
    } else {
      p.FixedXWidth = false;
      cancelled = true;
    }
  } else {
    // Without a fixed width the full range 0..1 is set, in the settings and in the saved copies.
    p.StartTime = 0;
    p.EndTime = 1;
    State_Display.savedStartTime = 0;
    State_Display.savedEndTime = 1;
  }
  // Both cases return to page 1 before the redraw.
  State_StimBase.PageNumber = 1;
  DrawLast_OsciProcs();
  // Cancel takes the automatic range just drawn as the fixed one.
  if (cancelled) Services_OsciDialog.toggleFixedXWidth();
  else UpdatePageNumber_Display();
}

void SetPage_OsciProcs() {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot set page while acquiring!");
    return;
  }
  AbsolutePageNumber_Display();
  UpdatePageNumber_Display();
  if (!Drawn()) return;
  // Holds the page at the last one before drawing.
  EndOfPage_26();
  DrawLast_OsciProcs();
}

void MoveLeft_OsciProcs() { DoMove_27(false); }
void MoveRight_OsciProcs() { DoMove_27(true); }
void Repaint_OsciProcs() { Services_OsciDialog.repaint(); }
void DrawLast_OsciProcs() { DoDrawLast_25(true, false); }
void ReloadLast_OsciProcs() { DoDrawLast_25(true, true); }

void UpdateOverlays_OsciProcs() {
  ProgramSettings& p = Settings_Setup;
  // Overlaying everything implies overlaying sweeps, which implies overlaying traces.
  if (p.OverlayAll) p.OverlaySweeps = true;
  if (p.OverlaySweeps) p.OverlayTraces = true;
  // A continuous run that neither overlays sweeps nor is frozen gets its picture erased.
  if (Services_OsciDialog.continuousRunning() && !p.OverlaySweeps && !Frozen_OsciDialog()) Erase_Display(false, true);
  UpdateMenus_OsciProcs();
  if (Dialog_OsciDialog.open) {
    UpdateItem_ModDialog(&Dialog_OsciDialog, kOverlSer_OsciBase);
    UpdateItem_ModDialog(&Dialog_OsciDialog, kOverlSwp_OsciBase);
  }
}

void UpdateMenus_OsciProcs() { Services_OsciDialog.updateMenus(); }

void SwitchToWindow_OsciProcs() {
  // Nothing happens in selection mode 1; otherwise entry 79 of the WindowSwitch settings is passed
  // on.
  if (GetSelectionMode_ModDialog() == 1) return;
  Services_OsciDialog.listSwitch(Settings_Setup.WindowSwitch[79]);
}

void SetCopyToClipboard_OsciProcs() { Services_OsciDialog.setCopyToClipboard(); }

void DrawToClipboard_OsciProcs() {
  DisplayState& d = State_Display;
  // Needs a full set of last records and no pending new grid.
  if (d.newGrid || !d.lastGroup || !d.lastSeries || !d.lastSweep || !d.lastTrace) return;
  GroupRecord* group = d.lastGroup;
  SeriesRecord* series = d.lastSeries;
  SweepRecord* sweep = d.lastSweep;
  TraceRecord* trace = d.lastTrace;
  const ProgramSettings& p = Settings_Setup;
  // lastDrawn is cleared and DrawingToClipboard stays set for the whole drawing.
  d.lastDrawn = false;
  State_StimBase.DrawingToClipboard = true;
  // displayStartLevel picks the extent: below 3 with overlaid sweeps, every sweep until
  // DoSweep_Display fails; below 4 with overlaid traces, the sweep; otherwise the single trace.
  if (p.OverlaySweeps && d.displayStartLevel < 3) {
    for (int32_t k = 1; k <= Entries_Tree(series); ++k) {
      auto* w = static_cast<SweepRecord*>(Get_Tree(series, k));
      if (!DoSweep_Display(group, series, w, true, false, false, true)) break;
    }
  } else if (p.OverlayTraces && d.displayStartLevel < 4) {
    Sweep_Display(group, series, sweep, true, false, true);
  } else {
    Trace_Display(group, series, sweep, trace, true);
  }
  State_StimBase.DrawingToClipboard = false;
}

void SetTraceCenter_OsciProcs(const TraceRecord* trace, double value, int32_t slot) {
  const int32_t i = IndexFor(slot);
  if (i < 0 || !trace || !std::isfinite(value)) return;
  ProgramSettings& p = Settings_Setup;
  if (p.AutoYScaling) {
    const double lo = trace->LoaderReal1, hi = trace->LoaderReal2;
    // Example: range 0..10 and value 7 give 0.5 * (5 - 7) / 10 = -0.1.
    const double o = 0.5 * ((hi + lo) * 0.5 - value) / (hi - lo);
    if (std::isfinite(o)) p.AutoOffset[i] = o;
  } else if (p.FixedYScale) {
    // Shifts the fixed range so its middle is value: -2..6 with value 5 becomes 1..9.
    const double d = value - (p.FixedYmax[i] + p.FixedYmin[i]) * 0.5;
    p.FixedYmin[i] += d;
    p.FixedYmax[i] += d;
  } else {
    // Example: value 4 and YRange 10 give -0.2, multiplied by the gain when the zero line is
    // frozen.
    const double o = -(value * 0.5 / trace->YRange);
    if (std::isfinite(o)) p.DispOffset[i] = p.FreezeZeroLine ? o * p.DispGain[i] : o;
  }
  HandleMultiChannels_OsciDialog();
  RedrawYItems_OsciDialog();
}

void SetTraceMinMax_OsciProcs(const TraceRecord* trace, double max, double min, int32_t slot) {
  ProgramSettings& p = Settings_Setup;
  const int32_t n = p.MultiChannels;
  const int32_t i = IndexFor(slot);
  if (i < 0 || !trace || !std::isfinite(max) || !std::isfinite(min)) return;
  // With several channels the offset is divided by their count.
  const double f = n > 1 ? 1.0 / n : 1.0;
  const double r = trace->YRange;
  p.AutoGain[i] = 1;
  p.AutoOffset[i] = 0;
  // Adds a 5 % margin on each side: max 9 and min -1 give top 9.5, bottom -1.5 and h 11; with
  // YRange 10 the gain becomes 20/11.
  const double m = (max - min) * 0.05;
  const double top = max + m, bottom = min - m, h = top - bottom;
  // Gain and offset are written only for a positive height and a finite, non-zero YRange; the
  // fixed range is written in every case.
  if (h > 0 && std::isfinite(r) && r != 0) {
    p.DispGain[i] = 2 * r / h;
    const double l = -((top + bottom) * 0.5 / h);
    // l is minus the centre over the height, -4/11 in the example; without a frozen zero line it
    // is divided by the gain.
    p.DispOffset[i] = p.FreezeZeroLine ? l * f : (l / (2 * r / h)) * f;
  }
  p.FixedYmax[i] = top;
  p.FixedYmin[i] = bottom;
  HandleMultiChannels_OsciDialog();
  RedrawYItems_OsciDialog();
}
