// Sweep and trace drawing: overlay and erase rules, grid set-up per slot,
// polylines, the 3D graph and colour map, trace buffers, last targets.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "core/Decode.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TempBuffer.h"
#include "datafile/TraceBuffer.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/GraphPoly.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"

// Set elsewhere to stop the I-scale warning from being drawn; TestPulseWarning_Display returns
// early while it is true.
bool StatusBlinkOff_Display = false;
// Counts the times CopyToScreen pushed a finished off-screen picture to the screen.
int64_t ScreenCopies_Display = 0;

namespace {

bool NeverAborted() { return false; }
bool TargetNotTrace() { return false; }

// Returns null for a null parent or an index outside 1..Entries_Tree, so callers can loop over the
// tree without checking the count themselves.
TraceRecord* Child(void* parent, int32_t i) {
  if (!parent || i < 1 || i > Entries_Tree(parent)) return nullptr;
  return static_cast<TraceRecord*>(Get_Tree(parent, i));
}

bool Marked(void* record) { return record && GetMark_Tree(record); }

bool SlotIn(int32_t s, int32_t lo, int32_t hi) { return s >= lo && s <= hi; }

// Rejects NaN or infinite limits and a zero-width range, which would give a division by zero in
// the window scaling.
bool Usable(double a, double b) { return std::isfinite(a) && std::isfinite(b) && a != b; }

// Gives the window the slot's world scaling (real and integer); FALSE, and
// nothing changed, when the slot's window is empty or not finite.
bool ApplyScaling(GraphicsWindow* w, const DisplaySlot& s) {
  if (!w || !Usable(s.xMin, s.xMax) || !Usable(s.yMin, s.yMax)) return false;
  SetScaling_Graphics(w, s.xMin, s.yMin, s.xMax, s.yMax);
  SetScalingInt_Graphics(w, s.xMin, s.yMin, s.xMax, s.yMax);
  return true;
}

// Copies the finished off-screen picture to the screen once.
void CopyToScreen() {
  // With no off-screen buffer the drawing went straight to the window, so only the update request
  // below is needed.
  GraphicsWindow* off = GetOffScreenWindow_Display();
  if (off && off->offscreen) {
    Update_FastGraph(off);
    ++ScreenCopies_Display;
  }
  MarkForUpdate_Display();
}

// The slot's trace drawn in the drawing style of the slot.
void DrawTraceData_74(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, int32_t slot,
                      GraphicsWindow* w, bool dimmed);

// Prepares one trace's slot for drawing: decides whether the picture is erased first, sets the
// slot's X and Y range and the 3D shift, and redraws grid and labels only when the range changed
// or was invalidated. gridDrawn reports whether the grid had to be redrawn, so the caller knows to
// redraw the trace buffers too.
void SetupGrid_76(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, GraphicsWindow* w,
                  const DrawingConditions& c, bool forceLabels, bool draw, bool mayErase, bool& gridDrawn) {
  gridDrawn = false;
  if (!trace || IsParametricXTrace_Display(trace)) return;
  const ProgramSettings& p = Settings_Setup;
  // A grid set-up starts a new picture; the last-drawn flag is set again by DrawTrace_Display once
  // a trace is actually drawn.
  State_Display.lastDrawn = false;
  State_StimBase.Shift3DX = 0;
  State_StimBase.Shift3DY = 0;
  const int32_t s = trace->TraceID;
  // Slots 33..36 belong to the trace buffers and are set up here too, so the bound is 36 while
  // sweep traces use 0..32.
  if (!SlotIn(s, 0, 36)) return;
  // After Erase_Display(.., true) newGrid is already set and the picture is blank, so no second
  // erase happens. mayErase is false for trace buffers so that they are drawn over the sweep.
  if (!State_Display.newGrid && mayErase) {
    bool erase;
    // The first drawing always clears. In test-pulse mode only TestOverlay counts; otherwise
    // OverlayAll keeps everything, OverlaySweeps clears per series, and a trace target without
    // trace overlay clears every time. The fallback clears per sweep.
    if (!c.hadDrawing) erase = true;
    else if (State_StimBase.TestPulseMode != 0) erase = p.TestOverlay ? false : c.newSeries;
    else if (p.OverlayAll) erase = false;
    else if (p.OverlaySweeps) erase = c.newSeries;
    else if (!p.OverlayTraces && TargetIsTrace_Display()) erase = true;
    else erase = c.newSweep;
    if (erase && draw) Erase_Display(false, true);
  }
  DisplaySlot& slot = State_StimBase.DisplaySlots[s];
  // The old widths are kept to detect a change of range, which invalidates the grid below.
  const double oldX = slot.xMax - slot.xMin, oldY = slot.yMax - slot.yMin;
  PageBounds_Display(series, slot.xMin, slot.xMax);
  // In the stacked 3D graph the X range is widened by one GraphdX step per sweep after the first:
  // GraphdX 0.05 and a last sweep with SweepCount 5 give Shift3DX 0.2.
  if ((p.Graph3D & 1) && (p.OverlayAll || p.OverlaySweeps) && series) {
    const int32_t n = Entries_Tree(series);
    auto* last = n > 0 ? static_cast<SweepRecord*>(Get_Tree(series, n)) : nullptr;
    const int32_t count = last ? last->SweepCount : 1;
    State_StimBase.Shift3DX = p.GraphdX * (count - 1);
    State_StimBase.Shift3DY = p.GraphdY * (count - 1);
  }
  SetYScaling_Display(series, trace, c.newSeries, false);
  // Widens the slot by that fraction, e.g. 0..1 s with Shift3DX 0.2 becomes 0..1.2 s, leaving room
  // for the shifted rows.
  if (State_StimBase.Shift3DX > 0) slot.xMax += State_StimBase.Shift3DX * (slot.xMax - slot.xMin);
  const bool scaled = ApplyScaling(w, slot);
  // Printing and clipboard output always draw a full grid, since their target holds no earlier
  // picture.
  if (State_StimBase.Printing || State_StimBase.DrawingToClipboard || slot.xMax - slot.xMin != oldX ||
      slot.yMax - slot.yMin != oldY)
    slot.gridValid = false;
  else if (trace->DataKind & LeakBit_Pulsed)
    slot.gridValid = !State_Display.newGrid;
  gridDrawn = !slot.gridValid;
  // The grid is skipped in the colour-map mode (Graph3D bit 1 set, bit 0 clear), where the
  // coloured cells cover the slot.
  if (!slot.gridValid && !((p.Graph3D & 2) && !(p.Graph3D & 1)) && draw && scaled) {
    SetScaleAndDrawLabels_75(sweep, trace, s, State_Display.newGrid || c.newSeries || forceLabels, w);
    slot.gridValid = true;
  }
  // Before overlaying a new trace, the previous polyline of the slot is redrawn in the dimmed
  // colour so that only the newest trace stays in full colour.
  if (draw && scaled && c.overlay && p.GrayBackTrace && c.grayAllowed && !State_Display.newGrid &&
      !State_StimBase.Printing && !State_StimBase.DrawingToClipboard) {
    SetRGBForeColor_Graphics(w, p.DimmedTraceRGB[s]);
    Draw_GraphPoly(w, s);
  }
  // Cleared here so that later slots of the same picture are set up as additions, not as a fresh
  // screen.
  State_Display.newGrid = false;
}

// Draws one trace as a row of the colour-coded 3D graph: each sample's value picks a colour
// through CurrentToColor_53. With Graph3D bit 0 clear each sample is a filled cell in the trace's
// own horizontal band; with it set the coloured points are joined by lines or markers in the
// shifted 3D coordinates.
void Draw3dColor_71(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, int32_t slot, GraphicsWindow* w,
                    bool lines, bool markers) {
  const float* data = GetTraceData_Display(series, sweep, trace, false);
  const int32_t n = trace->LoadedPoints;
  const double dx = trace->XInterval;
  if (!data || n <= 0 || !(dx > 0) || !std::isfinite(dx)) return;
  const DisplaySlot& s = State_StimBase.DisplaySlots[slot];
  const bool filled = !(Settings_Setup.Graph3D & 1);
  if (filled) markers = false;
  // One band per sweep of the series plus one per visible trace buffer; PositionOffset_52 picks
  // which band this trace uses.
  const int32_t rows = (series ? series->NumberSweeps : 1) + VisibleTBuffers_TraceBuffer();
  const double rowHeight = (s.yMax - s.yMin) / (rows > 0 ? rows : 1);
  const double bandLow = s.yMin + PositionOffset_52(series, sweep, trace) * rowHeight;
  const double bandHigh = bandLow + rowHeight;
  // Maps the slot's full Y range onto 0..327675, the five colour ramps of 65535 each that
  // CurrentToColor_53 expects.
  const double scale = 327675.0 / std::fabs(s.yMax - s.yMin);
  double pixelX = 0, pixelY = 0;
  GetResolution_Graphics(w, pixelX, pixelY);
  // LoaderInt1 is counted in samples, so the first point lies that many intervals after XStart.
  double x = trace->XStart + trace->LoaderInt1 * dx;
  // The loop stops one interval past the right edge, so the last partly visible sample is still
  // drawn.
  for (int32_t i = 0; i < n && x <= s.xMax + dx; ++i, x += dx) {
    const double v = data[i];
    const double next = x + dx;
    // A sample is skipped only when its whole interval lies left of the window, so a cell cut by
    // the left edge is kept.
    if (next < s.xMin || !std::isfinite(v)) continue;
    RGBColour c;
    CurrentToColor_53(v, s.yMin, scale, c);
    SetRGBForeColor_Graphics(w, c);
    if (filled) {
      // Each cell is one pixel wider than its interval so that neighbouring cells leave no gap
      // after rounding.
      FilledRectangle_Graphics(w, x, bandLow, next + pixelX, bandHigh);
      continue;
    }
    if (lines && i + 1 < n && std::isfinite(data[i + 1])) {
      double to = data[i + 1];
      // With several channels the line end is held inside this slot's band, so a steep step does
      // not run into the neighbouring channel.
      if (Settings_Setup.MultiChannels > 1) {
        double lo, hi;
        GetViewportRange_63(slot, lo, hi);
        to = std::min(std::max(to, lo), hi);
      }
      Line_Graphics(w, x, v, next, to);
    }
    if (markers) Marker_Graphics(w, x, v);
  }
}

// Draws the loaded data of one trace into its slot with the slot's colour, line and marker style,
// choosing the colour-map path when Graph3D bit 1 is set. The slot's scaling must be usable,
// otherwise nothing is drawn.
void DrawTraceData_74(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, int32_t slot,
                      GraphicsWindow* w, bool dimmed) {
  if (!w || !trace || !SlotIn(slot, 0, 36)) return;
  const ProgramSettings& p = Settings_Setup;
  const DisplaySlot& s = State_StimBase.DisplaySlots[slot];
  if (!ApplyScaling(w, s)) return;
  // Shifts the window's scaling for this trace's row when the stacked 3D view is on; without it
  // the call leaves the scaling unchanged.
  Set3DCoords_Display(series, sweep, trace, w);
  SetRGBForeColor_Graphics(w, dimmed ? p.DimmedTraceRGB[slot] : p.TraceRGB[slot]);
  bool lines = false, markers = false;
  int32_t style = 0;
  DrawProperties_Display(slot, lines, markers, style);
  if (markers) SetMarker_Graphics(w, style);
  if (p.Graph3D & 2) {
    Draw3dColor_71(series, sweep, trace, slot, w, lines, markers);
  } else if (IsParametricTrace_Display(trace)) {
    // x-y pairs need a time-axis flag that the trace record does not carry.
  } else {
    const float* data = GetTraceData_Display(series, sweep, trace, false);
    // For trace-buffer slots (above 32) the data may live only in the slot's own buffer.
    if (!data && slot > 32) data = s.data;
    int32_t n = trace->LoadedPoints;
    // A slot's buffer holds at most its own points: a page of a trace
    // recorded continuously can be longer (a long sweep), and only the part
    // that was copied into the slot may be read.
    const int32_t held = data == s.data ? SlotPoints_Display(slot) : -1;
    if (held >= 0) n = std::min(n, held);
    const double dx = trace->XInterval;
    if (data && n > 0 && dx > 0 && std::isfinite(dx)) {
      double lo = s.yMin, hi = s.yMax;
      // With several channels the polyline is cut to this channel's band instead of the slot's
      // full range.
      if (p.MultiChannels > 1) GetViewportRange_63(slot, lo, hi);
      SetPolylineYLimits_GraphPoly(w, slot, lo, hi);
      // The X extent passed is n intervals long, starting at the first loaded sample.
      PolylineReal_GraphPoly(w, slot, trace->XStart + trace->LoaderInt1 * dx, n * dx, data, n, lines, markers,
                             false);
    }
  }
  // Each channel band from slot 2 on gets a black line along its top edge to separate it from the
  // band above.
  if (p.MultiChannels > 1 && slot > 1) {
    double lo, hi;
    GetViewportRange_63(slot, lo, hi);
    SetRGBForeColor_Graphics(w, Black_Graphics);
    Line_Graphics(w, s.xMin, hi, s.xMax, hi);
  }
}

// Redraws each of the four trace buffers that is shown and ready to draw, over the current
// picture. Erasing is disabled so the sweep already drawn stays.
void DrawAllTBuffers_77(SeriesRecord* series, SweepRecord* sweep, GraphicsWindow* w) {
  for (int32_t index = 0; index < 4; ++index) {
    const int32_t slot = Index_TraceBuffer(index);
    TraceRecord* t = Trace_TraceBuffer(index);
    if (!(Settings_Setup.DrawKind[slot] & ShowBit_Display) || !t || !SetupDrawing_TraceBuffer(index)) continue;
    DrawingConditions c{false, false, false, false, true};
    bool drawn = false;
    SetupGrid_76(series, sweep, t, w, c, false, w != nullptr, false, drawn);
    DrawTraceData_74(series, sweep, t, slot, w, false);
  }
}

// Draws one sweep of the series kept from the last display, from file, and records it as the last
// sweep. ok is false when loading or grid set-up failed, which ends the caller's loop.
void DisplayLastSweep_81(SeriesRecord* series, SweepRecord* sweep, bool& ok) {
  ok = LoadTracesAndDrawGrids_Display(series, sweep, true, true);
  if (!ok) return;
  State_Display.lastDrawn = true;
  State_Display.lastSeries = series;
  State_Display.lastSweep = sweep;
  GraphicsWindow* w = GetOffScreenWindow_Display();
  // Traces are drawn from the last to the first, so the first trace ends up on top.
  for (int32_t i = Entries_Tree(sweep); i >= 1; --i) {
    TraceRecord* t = Child(sweep, i);
    if (IsVisible_Display(t)) DrawTrace_Display(State_Display.lastGroup, series, sweep, t, w, false, false);
  }
  CopyToScreen();
  State_Display.lastWasSweep = true;
}

}  // namespace

AbortedProc_Display Aborted_Display = NeverAborted;
TargetIsTraceProc_Display TargetIsTrace_Display = TargetNotTrace;

// Compares the requested series and sweep with the last drawn ones to decide what SetupGrid_76 may
// erase and whether overlays apply. With nothing drawn yet every case counts as new.
DrawingConditions GetDrawingConditions_79(SeriesRecord* series, SweepRecord* sweep) {
  const DisplayState& d = State_Display;
  DrawingConditions c;
  c.hadDrawing = d.lastDrawn;
  // Dimming an earlier trace makes no sense in the colour-map mode, which is why it is excluded
  // there.
  c.grayAllowed = d.lastDrawn && !(Settings_Setup.Graph3D & 2);
  c.newSeries = series != d.lastSeries || !d.lastDrawn;
  c.newSweep = sweep != d.lastSweep || !d.lastDrawn;
  const ProgramSettings& p = Settings_Setup;
  c.overlay = State_StimBase.TestPulseMode != 0 ? p.TestOverlay : (p.OverlayAll || p.OverlaySweeps || p.OverlayTraces);
  return c;
}

// Loads every trace of a sweep and sets up the grid of each visible one, erasing first where the
// overlay rules ask for it; the traces themselves are drawn by the caller. Returns false only when
// loading a trace fails; a sweep skipped for being unmarked still counts as success.
bool LoadTracesAndDrawGrids_Display(SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool checkPage) {
  if (!sweep) return false;
  if (State_StimBase.MarkedOnly && !Marked(sweep) && !State_Display.markedSweepOverride) return true;
  State_Display.lastWasSweep = false;
  DrawingConditions c = GetDrawingConditions_79(series, sweep);
  // A new series starts again at page 1; the small tolerance keeps a stored 1.0 from counting as a
  // later page.
  if (checkPage && c.newSeries && State_StimBase.PageNumber > 1.0000001) {
    AbsolutePageNumber_Display();
    State_StimBase.PageNumber = 1;
    // Resetting the page means the picture must be cleared and redrawn from scratch.
    c.hadDrawing = false;
    c.newSweep = true;
    UpdatePageNumber_Display();
  }
  GraphicsWindow* w = GetOffScreenWindow_Display();
  bool anyGrid = false, setUp = false;
  const int32_t n = Entries_Tree(sweep);
  for (int32_t i = 1; i <= n; ++i) {
    TraceRecord* t = Child(sweep, i);
    // A trace without a usable display number cannot be shown; it does not
    // hold up the sweep's other traces.
    if (!t || !SlotIn(t->TraceID, 0, 32)) continue;
    if (!LoadSweepTrace_Display(series, sweep, t, fromFile, true)) return false;
    if (!IsVisible_Display(t)) continue;
    // A freshly acquired trace of a centred slot is centred on the mean of
    // the first tenth of its page; traces read back keep the set centre.
    if (!fromFile && (Settings_Setup.DrawKind[t->TraceID] & CenterBit_Display))
      SetTraceCenter_OsciProcs(t, CenterOffset_Display(t, 0.1), t->TraceID);
    bool drawn = false;
    SetupGrid_76(series, sweep, t, w, c, false, w != nullptr, true, drawn);
    anyGrid = anyGrid || drawn;
    // After the first visible trace the remaining traces of this sweep are set up as additions, so
    // the picture is erased at most once per sweep.
    c.newSeries = false;
    c.newSweep = false;
    c.hadDrawing = true;
    setUp = true;
  }
  // Trace buffers are redrawn only when some grid was redrawn, since that grid set-up may have
  // erased them.
  if (anyGrid) DrawAllTBuffers_77(series, sweep, w);
  // Lets a following DoTrace_Display for this sweep skip the erase; DrawTrace_Display clears it
  // again.
  State_Display.gridsDrawnFor = setUp ? sweep : nullptr;
  return true;
}

// Draws a whole sweep: grids first through LoadTracesAndDrawGrids_Display, then the traces of
// slots 0..32, then one copy to the screen. Returns false only when checkAbort is set and the
// abort test fires; a failed load returns true without drawing.
bool DoSweep_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool checkAbort,
                     bool dimmed, bool checkPage) {
  if (!sweep) return false;
  if (State_StimBase.MarkedOnly && !Marked(sweep) && !State_Display.markedSweepOverride) return true;
  if (!LoadTracesAndDrawGrids_Display(series, sweep, fromFile, checkPage)) return true;
  GraphicsWindow* w = GetOffScreenWindow_Display();
  for (int32_t i = Entries_Tree(sweep); i >= 1; --i) {
    TraceRecord* t = Child(sweep, i);
    if (t && SlotIn(t->TraceID, 0, 32) && IsVisible_Display(t))
      DrawTrace_Display(group, series, sweep, t, w, false, dimmed);
  }
  CopyToScreen();
  // Marks the picture as a sweep so LastSweep_Display redraws the whole sweep.
  State_Display.lastWasSweep = true;
  if (checkAbort && (Aborted_Display() || !State_Display.lastWasSweep)) return false;
  return true;
}

bool Sweep_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool checkAbort,
                   bool checkPage) {
  return DoSweep_Display(group, series, sweep, fromFile, checkAbort, false, checkPage);
}

// Loads and draws one trace on its own, setting up its slot's grid and erasing by the overlay
// rules first. Returns false when the trace is null or fails to load.
bool DoTrace_Display(GraphicsWindow* window, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                     TraceRecord* trace, bool forceLabels, bool fromFile, bool dimmed) {
  if (!trace) return false;
  if (State_StimBase.MarkedOnly && !Marked(trace)) return true;
  DrawingConditions c = GetDrawingConditions_79(series, sweep);
  if (sweep != nullptr && State_Display.gridsDrawnFor == sweep) {
    // The screen was just cleared for this sweep and its grids drawn:
    // clearing it again would only repeat that work.
    c.hadDrawing = true;
    c.newSeries = false;
    c.newSweep = false;
  }
  // lastWasSweep is cleared during loading and restored afterwards in both exits, so drawing a
  // single trace does not change what LastSweep_Display repeats.
  const bool wasSweep = State_Display.lastWasSweep;
  State_Display.lastWasSweep = false;
  if (!LoadTrace_Display(series, sweep, trace, fromFile)) {
    State_Display.lastWasSweep = wasSweep;
    return false;
  }
  bool drawn = false;
  SetupGrid_76(series, sweep, trace, window, c, forceLabels, window != nullptr, true, drawn);
  if (drawn) DrawAllTBuffers_77(series, sweep, window);
  // update is true here, so each single trace is copied to the screen at once.
  DrawTrace_Display(group, series, sweep, trace, window, true, dimmed);
  State_Display.lastWasSweep = wasSweep;
  return true;
}

bool Trace_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool fromFile) {
  return DoTrace_Display(GetOffScreenWindow_Display(), group, series, sweep, trace, false, fromFile, false);
}

// Draws a trace of slot 0..32 and records it as the last group, series, sweep and trace drawn.
// Only callers drawing a single trace pass update, so a sweep is copied to the screen once at its
// end.
void DrawTrace_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                       GraphicsWindow* window, bool update, bool dimmed) {
  if (!trace || !SlotIn(trace->TraceID, 0, 32)) return;
  State_Display.gridsDrawnFor = nullptr;
  DrawTraceData_74(series, sweep, trace, trace->TraceID, window, dimmed);
  if (update && window) CopyToScreen();
  State_Display.lastGroup = group;
  State_Display.lastSeries = series;
  State_Display.lastSweep = sweep;
  State_Display.lastTrace = trace;
  State_Display.lastDrawn = true;
}

void LastTrace_Display() {
  // Reads a snapshot of the state, since the redraw writes the last-drawn fields while it runs.
  const DisplayState d = State_Display;
  if (!d.lastDrawn) return;
  DoTrace_Display(GetOffScreenWindow_Display(), d.lastGroup, d.lastSeries, d.lastSweep, d.lastTrace, false, true,
                  false);
}

void LastSweep_Display() {
  if (!State_Display.lastDrawn) return;
  // The repeat is done from file, without abort checks; if it fails, later repeats fall back to
  // the last single trace.
  if (State_Display.lastWasSweep) {
    if (!DoSweep_Display(State_Display.lastGroup, State_Display.lastSeries, State_Display.lastSweep, true, false,
                         false, true))
      State_Display.lastWasSweep = false;
  } else {
    LastTrace_Display();
  }
}

// Redraws each sweep of the last series in order, stopping with false at the first sweep that
// fails. With no last series there is nothing to do, which counts as success.
bool LastSeries_Display() {
  SeriesRecord* series = State_Display.lastSeries;
  if (!series) return true;
  const int32_t n = Entries_Tree(series);
  for (int32_t i = 1; i <= n; ++i) {
    bool ok = false;
    DisplayLastSweep_81(series, static_cast<SweepRecord*>(Get_Tree(series, i)), ok);
    if (!ok) return false;
  }
  return true;
}

// Draws or erases one of the four trace buffers on its own, copying the result to the screen at
// once.
void DrawTBuffer_Display(SeriesRecord* series, SweepRecord* sweep, int32_t bufferIndex, bool erase) {
  if (bufferIndex < 0 || bufferIndex > 3) return;
  const int32_t slot = Index_TraceBuffer(bufferIndex);
  TraceRecord* t = Trace_TraceBuffer(bufferIndex);
  GraphicsWindow* w = GetOffScreenWindow_Display();
  if (!(Settings_Setup.DrawKind[slot] & ShowBit_Display) || !t || !SetupDrawing_TraceBuffer(bufferIndex)) return;
  uint16_t saved[4];
  // Hides all four buffer slots except this one for the grid set-up, so PositionOffset_52 and the
  // band count see only this buffer; the saved flags are restored at the end.
  for (int32_t i = 0; i < 4; ++i) {
    saved[i] = Settings_Setup.DrawKind[33 + i];
    Settings_Setup.DrawKind[33 + i] &= uint16_t(~ShowBit_Display);
  }
  Settings_Setup.DrawKind[slot] |= ShowBit_Display;
  // SetupGrid_76 clears lastDrawn, yet drawing a buffer must not change what LastSweep_Display
  // will repeat.
  const bool lastDrawn = State_Display.lastDrawn;
  DrawingConditions c{true, false, false, false, true};
  bool drawn = false;
  SetupGrid_76(series, sweep, t, w, c, false, w != nullptr, false, drawn);
  if (w) {
    if (erase) {
      // Erasing draws the stored polyline again in the background colour, then forgets it so it is
      // not redrawn dimmed later.
      SetRGBForeColor_Graphics(w, Settings_Setup.OsciBackRGB);
      Draw_GraphPoly(w, slot);
      Clear_GraphPoly(w, slot);
    } else {
      DrawTraceData_74(series, sweep, t, slot, w, false);
    }
    CopyToScreen();
  }
  for (int32_t i = 0; i < 4; ++i) Settings_Setup.DrawKind[33 + i] = saved[i];
  State_Display.lastDrawn = lastDrawn;
}

// Clears the picture. resetAll blanks the off-screen buffer and invalidates every slot's grid so
// that the next set-up redraws all of them; clearScreen blanks the visible window. Without an
// off-screen buffer a reset also clears the window, the only place the picture is held.
void Erase_Display(bool clearScreen, bool resetAll) {
  if (resetAll) {
    GraphicsWindow* off = GetOffScreenWindow_Display();
    if (off && off->offscreen) {
      SetRGBBackColor_Graphics(off, Settings_Setup.OsciBackRGB);
      ClearWindow_Graphics(off);
    } else {
      clearScreen = true;
    }
    State_Display.newGrid = true;
    State_Display.gridsDrawnFor = nullptr;
    for (DisplaySlot& s : State_StimBase.DisplaySlots) s.gridValid = false;
    Clear_TempBuffer();
  }
  if (clearScreen) {
    GraphicsWindow* on = GetOnScreenWindow_Display();
    if (on) {
      SetRGBBackColor_Graphics(on, Settings_Setup.OsciBackRGB);
      // When copying to the clipboard the window is left as it is; only its background colour is
      // set.
      if (!State_StimBase.DrawingToClipboard) {
        ClearWindow_Graphics(on);
        MarkForUpdate_Display();
      }
    }
  }
}

// Clears the statistics and the dialog's graphs as well as the picture.
void Wipe_Display() {
  UpdateStatistics_OsciDialog(nullptr, nullptr, nullptr, nullptr, 0);
  Services_OsciDialog.clearGraphs();
  Erase_Display(true, true);
}

namespace {
PPort* gKeptPicture = nullptr;
char gKeptStatistics[80] = "";

}  // namespace

// Keeps a copy of the off-screen picture and the statistics text so that RestorePicture_Display
// can bring them back. Any earlier copy is released first; with no off-screen world only the text
// is kept.
void KeepPicture_Display() {
  DisposePort_PDraw(gKeptPicture);
  std::snprintf(gKeptStatistics, sizeof gKeptStatistics, "%s", Statistics_OsciDialog());
  GraphicsWindow* off = GetOffScreenWindow_Display();
  if (!off || !off->offscreen || !off->offscreenWorld) return;
  const PRect r = GetPortBounds_PDraw(off->offscreenWorld);
  // The current port is saved and set back, so creating the copy leaves later drawing aimed where
  // it was.
  PPort* keep = GetPort_PDraw();
  gKeptPicture = NewOffscreen_PDraw(r);
  SetPort_PDraw(keep);
  if (gKeptPicture) CopyPixels_Graphics(off->offscreenWorld, r, gKeptPicture, r);
}

// Puts back the kept picture when the user declined, or when nothing was drawn since the wipe; in
// both cases the kept copy and text are released afterwards.
void RestorePicture_Display(bool declined) {
  GraphicsWindow* off = GetOffScreenWindow_Display();
  // Nothing drawn since the wipe: no grid was set up after it. The sweep
  // field names the sweep of the picture again.
  const bool back = declined || State_Display.newGrid;
  if (back) SetStatistics_OsciDialog(gKeptStatistics);
  // The copy is used only if the off-screen buffer still has the same bounds, since the pixels are
  // copied rectangle to rectangle.
  if (gKeptPicture && back && off && off->offscreen && off->offscreenWorld &&
      GetPortBounds_PDraw(off->offscreenWorld) == GetPortBounds_PDraw(gKeptPicture)) {
    const PRect r = GetPortBounds_PDraw(gKeptPicture);
    CopyPixels_Graphics(gKeptPicture, r, off->offscreenWorld, r);
    Update_FastGraph(off);
    MarkForUpdate_Display();
  }
  DisposePort_PDraw(gKeptPicture);
  gKeptStatistics[0] = '\0';
}

void MarkForUpdate_Display() {
  // Printing and clipboard output draw into other targets, so the window needs no redraw request
  // for them.
  if (State_StimBase.Printing || State_StimBase.DrawingToClipboard) return;
  GraphicsWindow* on = GetOnScreenWindow_Display();
  if (on) ForceUpdate_Graphics(on);
}

GraphicsWindow* GetOnScreenWindow_Display() {
  // A frozen dialog gives no window, and every drawing routine then returns without drawing.
  return Frozen_OsciDialog() ? nullptr : DrawingWindow_OsciDialog();
}

GraphicsWindow* GetOffScreenWindow_Display() {
  // Falls back to the visible window when there is no off-screen buffer, so drawing then goes
  // straight to the screen.
  if (Frozen_OsciDialog()) return nullptr;
  GraphicsWindow* off = OffscreenWindow_OsciDialog();
  return off ? off : DrawingWindow_OsciDialog();
}

void UpdatePageNumber_Display() { UpdatePageItems_OsciDialog(); }

// Writes a red "I-scale <factor> x" note on the window in test-pulse mode 1 when the current scale
// differs from 1 by more than 0.1, e.g. 2.0 gives "I-scale 2.0 x".
void TestPulseWarning_Display() {
  const double f = State_StimBase.IScale;
  if (State_StimBase.TestPulseMode != 1 || !(std::fabs(f - 1) > 0.1) || StatusBlinkOff_Display) return;
  GraphicsWindow* w = GetOnScreenWindow_Display();
  if (!w) return;
  char number[32] = {};
  // Factors of 1 and above get one decimal, smaller ones three, so 0.25 shows as 0.250.
  Fixed_Decode(f, number, 7, f >= 1 ? 1 : 3);
  char text[48] = "I-scale ";
  Concat_Strings(text, number);
  Concat_Strings(text, " x");
  double x1, y1, x2, y2;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  SetRGBForeColor_Graphics(w, Red_Graphics);
  // Placed at 76 % of the window's width and 3 % of its height from the origin corner.
  Text_Graphics(w, x1 + 0.76 * (x2 - x1), y1 + 0.03 * (y2 - y1), text);
}

// Returns the 3D row of a trace: its sweep's SweepCount minus 1 for sweep slots, and for buffer
// slots 33..36 the rows after all sweeps. With 10 sweeps and buffers 33 and 34 shown, slot 34 gets
// row 9 + 2 = 11.
int32_t PositionOffset_52(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  if (!series || !sweep || !trace) return 0;
  const int32_t s = trace->TraceID;
  if (s <= 32) return sweep->SweepCount - 1;
  int32_t shown = 0;
  for (int32_t k = 33; k <= s && k <= 36; ++k)
    if (Settings_Setup.DrawKind[k] & ShowBit_Display) ++shown;
  return series->NumberSweeps - 1 + shown;
}

// Moves the window's scaling so that the trace's row appears shifted right and up by one
// GraphdX/GraphdY step per row.
void Set3DCoords_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, GraphicsWindow* w) {
  const ProgramSettings& p = Settings_Setup;
  if (!w || !(p.Graph3D & 1) || !(p.OverlayAll || p.OverlaySweeps)) return;
  double x1, y1, x2, y2;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  const int32_t row = PositionOffset_52(series, sweep, trace);
  const double dy = row * p.GraphdY * (y2 - y1);
  // Divided by 1 + Shift3DX because SetupGrid_76 widened the X range by that factor: the shift
  // stays a fraction of the unwidened width, e.g. row 4 with GraphdX 0.05 moves by 0.2 of the
  // original width.
  const double dx = row * p.GraphdX * (x2 - x1) / (1 + State_StimBase.Shift3DX);
  if (!Usable(x1 - dx, x2 - dx) || !Usable(y1 - dy, y2 - dy)) return;
  SetScaling_Graphics(w, x1 - dx, y1 - dy, x2 - dx, y2 - dy);
  SetScalingInt_Graphics(w, x1 - dx, y1 - dy, x2 - dx, y2 - dy);
}

// Maps a value to a colour ramp: scale*(v-base) below 65536 gives black, then blue rises, green
// rises, blue falls, red rises and green falls, each over 65536 steps; above that it is pure red.
// With the scale of Draw3dColor_71 a value midway gives k 163837, zone 2, green 32766 and blue
// 65535.
void CurrentToColor_53(double v, double base, double scale, RGBColour& colour) {
  colour = RGBColour{0, 0, 0};
  double kd = scale * (v - base);
  // NaN fails the self-comparison and stays black.
  if (!(kd == kd)) return;
  // Clamped so that the conversion to int64_t stays in range.
  if (kd > 1e12) kd = 1e12;
  if (kd < -1e12) kd = -1e12;
  const int64_t k = static_cast<int64_t>(kd);
  // Integer division truncates toward zero, so small negative k falls into zone 0 and larger
  // negative k into negative zones; both stay black.
  const int64_t zone = k / 65536;
  auto c16 = [](int64_t x) { return static_cast<uint16_t>(x & 0xFFFF); };
  switch (zone) {
    case 1: colour.blue = c16(k); break;
    case 2: colour.green = c16(k - 65535); colour.blue = 65535; break;
    case 3: colour.green = 65535; colour.blue = c16(196605 - k); break;
    case 4: colour.red = c16(k - 196605); colour.green = 65535; break;
    case 5: colour.red = 65535; colour.green = c16(327675 - k); break;
    default:
      if (zone > 5) colour.red = 65535;
      break;
  }
}
