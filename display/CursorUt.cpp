/*
 * Runs the oscilloscope picture's pointer tools: bound cursors, a measuring cross-hair, a scan
 * marker that reads single samples, and a rubber-band zoom of the X range and Y scales.
 * GetTrace_CursorUt asks the installed properties procedure for bound pointers, hooks and a trace
 * number, then resolves the trace and the slot (ScaleIndex_24) that every tool draws in; most
 * entries call it first and stop when it fails. HandleMouseClick_CursorUt sends a click either to
 * Track, which follows a tool's drag, or to the zoom, which saves the settings and restores them
 * when cancelled.
 */
#include "display/CursorUt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "datafile/Pulsed.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "display/Display.h"
#include "display/OsciBase.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "platform/PEvents.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Graphics.h"
#include "window/Mouse.h"

// Current cross-hair or scan position, in the slot's world coordinates.
double MeasureXpos_CursorUt = 0, MeasureYpos_CursorUt = 0;
// Called with the trace and X of each scan marker drawn; it does nothing until replaced.
void (*ImagingTargetSelected_CursorUt)(TraceRecord* trace, double time) = [](TraceRecord*, double) {};
// Distance from the drag's start to the current point during a measuring drag.
double MeasuredX_CursorUt = 0, MeasuredY_CursorUt = 0;
// The measuring text: drawn beside the cross-hair and written to the Notebook by
// DefaultToNotebook_CursorUt.
char NotebookText_CursorUt[80] = "";

namespace {

// The window's own cursor bounds, as fractions of the trace's loaded points; 0 and 1 span the
// whole trace.
double LeftBound_3 = 0, RightBound_4 = 1;
int32_t SegOffset_12 = 0;
// Where the bounds are read and written; they point at the window's own bounds until
// GetTrace_CursorUt installs those of an analysis function.
double* LeftBoundPtr_13 = &LeftBound_3;
double* RightBoundPtr_14 = &RightBound_4;
int32_t* SegOffsetPtr_15 = &SegOffset_12;
// X offset added to both cursor positions, as given by the properties procedure.
double CursorOffset_11 = 0;
TraceRecord* TracePtr_20 = nullptr;
// The trace of the last click; ShowCursors_CursorUt restarts measure and scan when the current
// trace differs from it.
TraceRecord* LastTrace_2 = nullptr;
// The slot whose coordinates and trace colour the tools use.
int32_t ScaleIndex_24 = 0;
// The channel band, counted from the top (1), in which the last multichannel click started.
int32_t StartViewport_25 = 1;
int32_t ScanIndex_23 = 0;
// While set, the next measuring cross-hair starts at the picture's centre.
bool ResetMeasurePos_27 = true;
bool CalledFromOnline_26 = false;
CursorPropertiesProc_CursorUt SetCursorProperties_19 = SetOnlineCursorProperties_CursorUt;
void NoUpdateBounds() {}
// Replaced on each GetTrace_CursorUt by whatever the properties procedure returns.
CursorHooks_CursorUt Hooks = {NoUpdateBounds, DefaultUpdateMeasure_CursorUt, DefaultNotification_CursorUt,
                              DefaultToNotebook_CursorUt};

// Y settings of all slots and the X range, saved at the start of a zoom.
double OldFixedYmin_6[kSlots_Setup], OldFixedYmax_7[kSlots_Setup], OldDispGain_8[kSlots_Setup],
    OldDispOffset_9[kSlots_Setup];
// The zoom's saved X settings and page number.
double OldStart, OldEnd, OldXmin, OldXmax, OldPage;

bool AnyMode() { return CursorsOn_OsciDialog || MeasureOn_OsciDialog || ScanOn_OsciDialog; }

GraphicsWindow* Picture() { return DrawingWindow_OsciDialog(); }

// Samples of the trace in the last drawn series and sweep, indexed from the trace's first loaded
// point (LoaderInt1).
const float* Samples(TraceRecord* t) {
  return GetTraceData_Display(State_Display.lastSeries, State_Display.lastSweep, t, false);
}

// Appends v in engineering notation of the given width.
void Eng(double v, char* out, int32_t width) {
  char t[40] = "";
  Engineering_Decode(v, StrOut(t, 39), width);
  std::strcat(out, t);
}

// Appends at most 8 characters of the unit.
void Unit(char* out, const char* unit) { std::strncat(out, unit, 8); }

// The stimulus sequence of a sweep of the data file.
Stimulation* SequenceOf(const SweepRecord* w) {
  // StimCount is a position in the stimulation tree from 1 to its entry count; a missing sweep or
  // tree, or an index out of range, gives null.
  StimRoot* root = CurrTree_TreeTools.StimRoot;
  return w && root && w->StimCount >= 1 && w->StimCount <= Entries_Tree(root)
             ? static_cast<Stimulation*>(Get_Tree(root, w->StimCount))
             : nullptr;
}

// The world coordinates of the slot worked on.
void ResetCoords_38() {
  // Puts the picture back into the slot's world coordinates after a tool used others. A slot out
  // of range, or one whose X or Y range is zero wide, leaves the scaling as it is.
  GraphicsWindow* w = Picture();
  if (!w || ScaleIndex_24 < 0 || ScaleIndex_24 >= kSlots_Display) return;
  const DisplaySlot& s = State_StimBase.DisplaySlots[ScaleIndex_24];
  if (!(s.xMax != s.xMin) || !(s.yMax != s.yMin)) return;
  SetScaling_Graphics(w, s.xMin, s.yMin, s.xMax, s.yMax);
  Set3DCoords_Display(State_Display.lastSeries, State_Display.lastSweep, TracePtr_20, w);
}

void Repaint_19(bool erase) {
  // With erase set, the picture is cleared before the last sweep is drawn again.
  if (erase) Erase_Display(false, true);
  LastSweep_Display();
}

// Places a label beside (x, y) inside the picture. It goes right by ox if it fits, else left, but
// never left of X0 + ox. It goes below the point when less than 3.2 text heights remain above it,
// and is pulled back inside when it would still pass Y1 or the point lies below Y0. The text
// height is taken as 10 pixels.
void DrawText_30(GraphicsWindow* w, double x, double y, double ox, double oy, const char* text) {
  double X0, Y0, X1, Y1;
  GetScaling_Graphics(w, X0, Y0, X1, Y1);
  double px = 0, py = 0;
  GetResolution_Graphics(w, px, py);
  const double tw = TextWidth_Graphics(w, StrIn::C(text)) * px, th = 10 * py;
  double tx = x - ox < X0 ? X0 + ox : (x + ox + tw <= X1 ? x + ox : std::fmax(x - ox - tw, X0 + ox));
  double ty = y + oy + 3.2 * th > Y1 ? y - oy - th : y + oy;
  if (ty + th > Y1) ty = Y1 - oy - th;
  else if (y - oy < Y0) ty = Y0 + oy;
  Text_Graphics(w, tx, ty, StrIn::C(text));
}

// The scan marker at ScanIndex_23, clipped to the visible and loaded samples.
void DrawScanMarker_37(GraphicsWindow* w, double x0, double x1, double ox, double oy, double px, double py,
                       bool dragging) {
  // ScanIndex_23 is clamped first to the visible samples (x0 / dx truncated to x1 / dx rounded),
  // then to 0..LoadedPoints - 1, so steps cannot carry the marker past the loaded data.
  TraceRecord* t = TracePtr_20;
  const double dx = t->XInterval;
  if (!(dx > 0)) return;
  const int32_t first = static_cast<int32_t>(std::trunc(x0 / dx)), last = static_cast<int32_t>(std::lround(x1 / dx));
  if (ScanIndex_23 < first) ScanIndex_23 = first;
  if (ScanIndex_23 > last) ScanIndex_23 = last;
  if (ScanIndex_23 > t->LoadedPoints - 1) ScanIndex_23 = t->LoadedPoints - 1;
  if (ScanIndex_23 < 0) ScanIndex_23 = 0;
  const int32_t relative = ScanIndex_23 - t->LoaderInt1;
  const float* data = Samples(t);
  // The sample must lie in the loaded block; otherwise only an alert line is written and no marker
  // is drawn.
  if (relative < 0 || !data || relative >= t->LoadedPoints) {
    WriteAlertLine_Hooks("  ## error: data point not loaded! ## ");
    return;
  }
  const double x = t->XStart + ScanIndex_23 * dx;
  double y = data[relative];
  char text[160] = "";
  // While dragging, the text gets a three-space indent.
  if (dragging) std::strcpy(text, "   ");
  std::snprintf(text + std::strlen(text), 20, "%d:  ", ScanIndex_23);
  Eng(x, text, 7);
  Unit(text, t->XUnit);
  std::strcat(text, ",  ");
  Eng(y, text, 7);
  // A non-finite sample is printed without its unit and then drawn at Y 0.
  if (std::isfinite(y)) Unit(text, t->YUnit);
  std::strcat(text, "  ");
  if (IsImagingTrace_DataHooks(t)) {
    SweepRecord* w = State_Display.lastSweep;
    std::strcat(text, "(");
    Eng(ImagingTraceWavelength_DataHooks(t, w ? w->SweepCount : 1, SequenceOf(w)), text, 7);
    std::strcat(text, ")");
  }
  if (!std::isfinite(y)) y = 0;
  // The marker's position becomes the public measure position.
  MeasureXpos_CursorUt = x;
  MeasureYpos_CursorUt = y;
  ImagingTargetSelected_CursorUt(t, x);
  // The cross uses slot 2's colour for slots 0 and 1 and slot 1's colour otherwise; the label goes
  // back to the slot's own colour.
  SetRGBForeColor_Graphics(w, Settings_Setup.TraceRGB[ScaleIndex_24 < 2 ? 2 : 1]);
  // A cross reaching 4 pixels each way from the sample.
  Line_Graphics(w, x - 4 * px, y, x + 4 * px, y);
  Line_Graphics(w, x, y - 4 * py, x, y + 4 * py);
  SetRGBForeColor_Graphics(w, Settings_Setup.TraceRGB[ScaleIndex_24]);
  DrawText_30(w, x, y, ox, oy, text);
}

void DrawCrossHair(GraphicsWindow* w, double x, double y, double x0, double x1, double y0, double y1) {
  Line_Graphics(w, x, y0, x, y1);
  Line_Graphics(w, x0, y, x1, y);
}

// Bound cursors relative to the trace: s = 0, n = its loaded points.
void DrawCursors_28(GraphicsWindow* w, double y0, double y1, double n) {
  // The bounds are kept in order, then converted to X as dx × n × bound + offset. For example,
  // 1000 points at 0.1 ms with bounds 0.25 and 0.75 put the cursors at 25 ms and 75 ms.
  if (LeftBound_3 > RightBound_4) std::swap(LeftBound_3, RightBound_4);
  const double dx = TracePtr_20->XInterval;
  const double xl = dx * (n * LeftBound_3) + CursorOffset_11, xr = dx * (n * RightBound_4) + CursorOffset_11;
  *LeftBoundPtr_13 = LeftBound_3;
  *RightBoundPtr_14 = RightBound_4;
  *SegOffsetPtr_15 = SegOffset_12;
  // The owner of the bound pointers is told after the new values have been written back.
  Hooks.updateBounds();
  Line_Graphics(w, xl, y0, xl, y1);
  Line_Graphics(w, xr, y0, xr, y1);
}

// Channel bands with several channels: slot n's Y range covers all bands.
int32_t Channels() { return Settings_Setup.MultiChannels; }
// Height of one channel band in slot n's coordinates, where n is the channel count; 0 for one
// channel or for an n outside the slots.
double GetYspan_20() {
  const int32_t n = Channels();
  if (n < 2 || n >= kSlots_Display) return 0;
  const DisplaySlot& s = State_StimBase.DisplaySlots[n];
  return (s.yMax - s.yMin) / n;
}
// The band of a Y position of slot n's coordinates, counted from the top
// (1); 0 above all bands.
int32_t YposToViewport_21(double y) {
  const int32_t n = Channels();
  const double h = GetYspan_20();
  if (n < 2 || !(h > 0)) return 1;
  const double bottom = State_StimBase.DisplaySlots[n].yMin;
  // Walks from the bottom band (k = n) upward and returns the first band whose top is at or above
  // y. With 3 bands over 0..3, y = 1.5 lies in band 2 and y above 3 gives 0.
  for (int32_t k = n; k >= 1; --k)
    if (bottom + (n - k + 1) * h >= y) return k;
  return 0;
}
// The band under the mouse, at least 1. The picture is left in the multichannel slot's scaling
// until ResetCoords_38 restores the working slot's.
int32_t GetNearestViewport_41() {
  const int32_t n = Channels();
  GraphicsWindow* w = Picture();
  if (!w || n < 2 || n >= kSlots_Display) return 1;
  const DisplaySlot& s = State_StimBase.DisplaySlots[n];
  SetScaling_Graphics(w, s.xMin, s.yMin, s.xMax, s.yMax);
  const PPoint p = GetMouse_PEvents();
  double x = 0, y = 0;
  GlobalToWindow_Graphics(w, p.h, p.v, x, y);
  return std::max(1, YposToViewport_21(y));
}
// A Y value clipped into the band of the start channel, in that channel's
// slot coordinates, while measuring or dragging cursors over channels.
double YposToYCoord_22(double y) {
  const int32_t n = Channels();
  if (n < 2 || !(CursorsOn_OsciDialog || MeasureOn_OsciDialog)) return y;
  const int32_t c = StartViewport_25;
  if (c < 1 || c >= kSlots_Display) return y;
  const DisplaySlot& s = State_StimBase.DisplaySlots[c];
  const double band = (s.yMax - s.yMin) / n;
  // Band c counted from the top: with 3 channels over 0..3, channel 1 spans 2..3 and channel 3
  // spans 0..1.
  const double lo = s.yMin + band * (n - c), hi = lo + band;
  return std::fmin(std::fmax(y, lo), hi);
}

// X carries the display's X correction, and Y is clamped into the start channel's band first.
void MeasureText(char* text, double x, double y) {
  y = YposToYCoord_22(y);
  std::strcpy(text, "   ");
  Eng(x + State_StimBase.XCoordCorrection, text, 7);
  Unit(text, TracePtr_20->XUnit);
  std::strcat(text, ",  ");
  Eng(y, text, 7);
  Unit(text, TracePtr_20->YUnit);
}

// The measuring text while dragging: values in the Notebook's notation and
// width, the export separator between them, and the distances to the
// point where the drag started.
void MeasureText2(char* out, size_t size, double x, double y, double xd, double yd) {
  const ProgramSettings& p = Settings_Setup;
  // The separator is the first four characters of ASCIISeparator, with a terminating zero added
  // here.
  char sep[5] = {};
  std::memcpy(sep, p.ASCIISeparator, 4);
  // Notebook digits of 0 or less fall back to width 7.
  const int32_t width = p.NotebookDigits > 0 ? p.NotebookDigits : 7;
  std::string text = "   ";
  auto number = [&](double v) {
    char t[40] = "";
    if (p.ScientUnits) Scientific_Decode(v, StrOut(t, 39), width);
    else Engineering_Decode(v, StrOut(t, 39), width);
    text += t;
  };
  auto unit = [&](const char* u) { text += std::string(u, strnlen(u, 8)); };
  number(x + State_StimBase.XCoordCorrection);
  unit(TracePtr_20->XUnit);
  text += sep;
  y = YposToYCoord_22(y);
  // Both ends are clamped into the same band, so the Y difference stays within one channel.
  yd = YposToYCoord_22(yd);
  number(y);
  unit(TracePtr_20->YUnit);
  text += sep;
  text += " diff: ";
  if (std::strcmp(sep, "\t") == 0) text += sep;
  number(x - xd);
  unit(TracePtr_20->XUnit);
  text += sep;
  number(y - yd);
  unit(TracePtr_20->YUnit);
  // The result is cut to the given size, 80 bytes for NotebookText_CursorUt.
  std::snprintf(out, size, "%s", text.c_str());
}

// Moves the active tool by the given steps in picture pixels, then redraws it. For cursors, each
// step moves one bound; for the measure, the steps move the cross-hair in X and in Y; for the
// scan, their sum moves the sample index. keepText reuses the last measuring text instead of
// rebuilding it.
void HandleCursors_39(int32_t leftStep, int32_t rightStep, bool keepText) {
  if (!GetTrace_CursorUt()) return;
  GraphicsWindow* w = Picture();
  TraceRecord* t = TracePtr_20;
  if (!w || !(t->XInterval > 0)) return;
  const double n = t->LoadedPoints;
  // Cursors need loaded points, because the bounds are fractions of them.
  if (CursorsOn_OsciDialog && !(n > 0)) return;
  ResetCoords_38();
  double x0, y0, x1, y1, px, py;
  GetScaling_Graphics(w, x0, y0, x1, y1);
  GetResolution_Graphics(w, px, py);
  // Label offsets: 1 % of the X range and 3 % of the Y range.
  const double ox = 0.01 * (x1 - x0), oy = 0.03 * (y1 - y0);
  UpdateWindow_OsciDialog();
  SetRGBForeColor_Graphics(w, Settings_Setup.TraceRGB[ScaleIndex_24]);
  if (CursorsOn_OsciDialog) {
    // The bounds are read back from their owner, which may have changed them.
    LeftBound_3 = *LeftBoundPtr_13;
    RightBound_4 = *RightBoundPtr_14;
    const double dx = t->XInterval;
    auto step = [&](double b, int32_t s) {
      // A step is 1.0001 pixels in X. With 1000 points, dx 0.1 and px 0.5, bound 0.25 stepped
      // right becomes (25 + 0.50005) / 100 = 0.2550005.
      const double x = dx * (n * b) + CursorOffset_11 + s * 1.0001 * px;
      return ((x - CursorOffset_11) / dx) / n;
    };
    if (leftStep != 0) LeftBound_3 = step(LeftBound_3, leftStep);
    if (rightStep != 0) RightBound_4 = step(RightBound_4, rightStep);
    DrawCursors_28(w, y0, y1, n);
  } else if (MeasureOn_OsciDialog) {
    if (ResetMeasurePos_27) {
      MeasureXpos_CursorUt = (x0 + x1) / 2;
      MeasureYpos_CursorUt = (y0 + y1) / 2;
      ResetMeasurePos_27 = false;
    }
    MeasureXpos_CursorUt += leftStep * px;
    // The second step moves the cross-hair vertically.
    MeasureYpos_CursorUt += rightStep * py;
    if (!keepText) MeasureText(NotebookText_CursorUt, MeasureXpos_CursorUt, MeasureYpos_CursorUt);
    DrawCrossHair(w, MeasureXpos_CursorUt, MeasureYpos_CursorUt, x0, x1, y0, y1);
    char text[84];
    std::snprintf(text, sizeof text, "%s  ", NotebookText_CursorUt);
    // The label is drawn at the cross-hair's height, from the picture's left edge.
    DrawText_30(w, 0, MeasureYpos_CursorUt, ox, oy, text);
    Hooks.updateMeasure();
  } else if (ScanOn_OsciDialog) {
    // In scan mode the right-bound keys step 10 samples, the left-bound keys 1.
    ScanIndex_23 += leftStep + rightStep;
    DrawScanMarker_37(w, x0, x1, ox, oy, px, py, false);
  }
  ResetCoords_38();
}

// ---- the zoom -------------------------------------------------------------------------------
void Save() {
  // Save and Restore cover the X range, the fixed X range, the page number and every slot's Y
  // settings.
  const ProgramSettings& p = Settings_Setup;
  OldStart = p.StartTime;
  OldEnd = p.EndTime;
  OldXmin = p.FixedXmin;
  OldXmax = p.FixedXmax;
  OldPage = State_StimBase.PageNumber;
  for (int32_t i = 0; i < kSlots_Setup; ++i) {
    OldFixedYmin_6[i] = p.FixedYmin[i];
    OldFixedYmax_7[i] = p.FixedYmax[i];
    OldDispGain_8[i] = p.DispGain[i];
    OldDispOffset_9[i] = p.DispOffset[i];
  }
}

void Restore() {
  ProgramSettings& p = Settings_Setup;
  p.StartTime = OldStart;
  p.EndTime = OldEnd;
  p.FixedXmin = OldXmin;
  p.FixedXmax = OldXmax;
  State_StimBase.PageNumber = OldPage;
  for (int32_t i = 0; i < kSlots_Setup; ++i) {
    p.FixedYmin[i] = OldFixedYmin_6[i];
    p.FixedYmax[i] = OldFixedYmax_7[i];
    p.DispGain[i] = OldDispGain_8[i];
    p.DispOffset[i] = OldDispOffset_9[i];
  }
}

// Offered when the band moves under auto Y-scale; "Yes" (answer 1) switches to fixed Y-scale, and
// the zoom ends either way.
void AutoYScalingAlert_23() {
  const int16_t answer = Choice_Alert(
      "You cannot change the Y-scale while \"Auto Y-scale\" is active. Would you like to switch to \"Fixed "
      "Y-scale\" and try again?",
      "Yes", "No", "", 1);
  if (answer == 1) Services_OsciDialog.toggleFixedYScale();
}

// Normalized mouse position in the picture.
void Mouse(GraphicsWindow* w, double& x, double& y) {
  const PPoint p = GetMouse_PEvents();
  GlobalToWindow_Graphics(w, p.h, p.v, x, y);
}

// Under fixed scale, each edge widens by 10 % of the range, so -1..1 becomes -1.2..1.2; otherwise
// the gain drops to 90 %. With allSlots, slots 1 to 36 change; otherwise only the zoomed slot
// changes.
void ScrollY(bool allSlots) {
  ProgramSettings& p = Settings_Setup;
  auto one = [&](int32_t i) {
    if (p.FixedYScale) {
      const double m = 0.1 * (p.FixedYmax[i] - p.FixedYmin[i]);
      p.FixedYmin[i] -= m;
      p.FixedYmax[i] += m;
    } else {
      p.DispGain[i] *= 0.9;
    }
  };
  if (allSlots) {
    for (int32_t i = 1; i <= 36; ++i) one(i);
  } else {
    one(ScaleIndex_24);
    HandleMultiChannels_OsciDialog();
  }
}

// A pointer right of the picture extends the end, and one left of it extends the start, by 10 % of
// the width; the band's anchor xa is shifted in normalized X. An anchor that reaches an edge
// extends the other side as well and is pinned at 0 or 1.
void ScrollX(double x, double& xa) {
  ProgramSettings& p = Settings_Setup;
  const bool right = x > 1.005;
  if (!p.FixedXWidth) {
    const double m = 0.1 * (p.EndTime - p.StartTime);
    if (right) {
      xa /= 1.1;
      if (xa < 0.05) {
        p.StartTime -= m;
        xa = 0;
      }
      p.EndTime += m;
    } else {
      xa += 0.1 * (1 - xa);
      if (xa > 0.95) {
        p.EndTime += m;
        xa = 1;
      }
      if (xa > 1) xa = 1;
      p.StartTime -= m;
    }
    if (p.StartTime < 0) {
      // An earlier page in place of a negative start.
      const double page = State_StimBase.PageNumber;
      // The start cannot go back past page 1. For example, page 3 and start -5 become start -2, so
      // the page turns to 1, the end moves up by 2 and the start becomes 0.
      if (p.StartTime < 1 - page) p.StartTime = 1 - page;
      State_StimBase.PageNumber += p.StartTime;
      p.EndTime -= p.StartTime;
      p.StartTime = 0;
    }
  } else {
    const double w = p.FixedXmax - p.FixedXmin, m = 0.1 * w;
    if (right) p.FixedXmax += m;
    else p.FixedXmin -= m;
    // The same for the fixed X range, counted in widths of that range.
    if (p.FixedXmin < 0) {
      const double page = State_StimBase.PageNumber, width = p.FixedXmax - p.FixedXmin;
      if (p.FixedXmin < width * (1 - page)) p.FixedXmin = width * (1 - page);
      State_StimBase.PageNumber += p.FixedXmin / width;
      p.FixedXmax -= p.FixedXmin;
      p.FixedXmin = 0;
    }
  }
}

// A red rectangle from the anchor to the pointer, offset by one pixel, drawn with line type 2;
// afterwards line type 0 and the slot's colour are set back.
void RubberBand(GraphicsWindow* w, double xa, double ya, double x, double y, double px, double py) {
  SetRGBForeColor_Graphics(w, Red_Graphics);
  SetLineType_Graphics(w, 2);
  const double xb = x + px, yb = y - py;
  Line_Graphics(w, xa, ya, xb, ya);
  Line_Graphics(w, xb, ya, xb, yb);
  Line_Graphics(w, xb, yb, xa, yb);
  Line_Graphics(w, xa, yb, xa, ya);
  SetLineType_Graphics(w, 0);
  SetRGBForeColor_Graphics(w, Settings_Setup.TraceRGB[ScaleIndex_24]);
}

// Zoom by dragging a band. The picture switches to 0..1 coordinates, the drag is followed until
// release, and the band's corners become the new X range and the slot's Y scale. Holding the
// pointer outside the picture scrolls the scales outward. Option or command cancels; caps lock or
// continuous running keeps X; shift with one channel scales all slots.
void ChangeCoords_25() {
  if (!GetTrace_CursorUt()) return;
  if (BoundsFixed_OsciDialog) SetArrowCursor_Mouse();
  else SetCrossCursor_Mouse();
  Repaint_19(false);
  Save();
  double t0 = GetTime_RealTime();
  GraphicsWindow* w = Picture();
  if (!w) return;
  // Normalized coordinates while the zoom runs.
  SetScaling_Graphics(w, 0, 0, 1, 1);
  Set3DCoords_Display(State_Display.lastSeries, State_Display.lastSweep, TracePtr_20, w);
  double px = 0, py = 0;
  GetResolution_Graphics(w, px, py);
  px = std::fabs(px);
  py = std::fabs(py);
  // Fixed bounds, or a button already released, end here after the settings were saved and the
  // coordinates switched.
  if (BoundsFixed_OsciDialog || !Button_PEvents()) return;
  double xa = 0, ya = 0;
  Mouse(w, xa, ya);
  double x = xa, y = ya, lastX = xa, lastY = ya;
  // The first outward scroll may come after a third of a second, and the cross-cursor reselection
  // at most once per half second.
  double nextScroll = t0 + 0.333, nextCursor = t0 + 0.5;
  bool cancel = false, keepX = false, allSlots = false, changed = false, scrolled = false;
  const ProgramSettings& p = Settings_Setup;
  const bool oneChannel = p.MultiChannels < 2;
  for (;;) {
    ForceUpdate_ModDialog(&Dialog_OsciDialog);
    Poll_ModDialogLoop();
    // A control status of 5 ends the zoom at once, without restoring the saved settings.
    if (State_StimBase.ControlStatus == 5) return;
    const bool down = StillDown_PEvents();
    Mouse(w, x, y);
    const uint16_t m = Modifiers_PEvents();
    cancel = (m & (OptionKey_PEvents | CmdKey_PEvents)) != 0 || AbortAction_ModDialog;
    keepX = (m & AlphaLock_PEvents) != 0 || Services_OsciDialog.continuousRunning();
    allSlots = (m & ShiftKey_PEvents) != 0 && oneChannel;
    const double now = GetTime_RealTime();
    // Control reselects the cross-cursor and restarts t0, the clock that tells a short click from
    // a drag.
    if ((m & ControlKey_PEvents) && Due_ClockGuard(now, nextCursor, 0.5)) {
      SelectCrossCursor_Mouse(0, true);
      nextCursor = now + 0.5;
      t0 = now;
    }
    if (cancel) break;
    // Any movement under auto Y-scale ends with the alert and changes nothing further.
    if (x != lastX || y != lastY) {
      if (p.AutoYScaling) {
        AutoYScalingAlert_23();
        return;
      }
      lastX = x;
      lastY = y;
      UpdateWindow_OsciDialog();
      SetScaling_Graphics(w, 0, 0, 1, 1);
      RubberBand(w, xa, ya, x, y, px, py);
    }
    // Outside means more than half a percent past an edge; scrolling then repeats every 0.2 s.
    const bool outside = x < 0.005 || x > 1.005 || y < 0.005 || y > 1.005;
    if (outside && Due_ClockGuard(now, nextScroll, 0.333) && !p.AutoYScaling) {
      if (y < 0.005 || y > 1.005) ScrollY(allSlots);
      if (!keepX && (x < 0.005 || x > 1.005)) ScrollX(x, xa);
      nextScroll = now + 0.2;
      scrolled = changed = true;
      Repaint_19(true);
      SetScaling_Graphics(w, 0, 0, 1, 1);
      RubberBand(w, xa, ya, x, y, px, py);
      UpdatePageNumber_Display();
      RedrawYItems_OsciDialog();
    }
    if (!down) break;
    SleepSeconds(0.02);
  }
  if (p.AutoYScaling) return;
  if (xa > x) std::swap(xa, x);
  if (ya > y) std::swap(ya, y);
  // A cancelled drag, or one shorter than half a second, restores the saved settings, and the
  // picture is redrawn only if it had scrolled. A band of 3 pixels or less in either direction
  // changes nothing more.
  if (cancel || GetTime_RealTime() - t0 < 0.5) {
    Restore();
    changed = scrolled;
  } else if (x - xa > 3 * px && y - ya > 3 * py) {
    ProgramSettings& q = Settings_Setup;
    // X is zoomed only when the band lies inside the picture horizontally.
    if (!keepX && xa >= 0 && x <= 1) {
      if (!q.FixedXWidth) {
        // The new width is the band's share of the old one, and the start moves by the band's left
        // fraction: 0..100 with band 0.2..0.5 gives 20..50.
        const double wd = q.EndTime - q.StartTime, width = wd * (x - xa);
        q.StartTime += wd * xa;
        const double page = State_StimBase.PageNumber;
        // On a later page, the start is counted from the first page and, once it reaches a full
        // new width, turned into a page number of that width. Page 3 of width 100 with band
        // 0.2..0.5 gives start 20 + 200 = 220, page 220 / 30 + 1 ≈ 8.33 and start 0.
        if (page > 1) {
          q.StartTime += wd * (page - 1);
          if (q.StartTime >= width) {
            State_StimBase.PageNumber = q.StartTime / width + 1;
            q.StartTime = 0;
          }
        }
        if (q.StartTime < 0) q.StartTime = 0;
        q.EndTime = q.StartTime + width;
      } else {
        const double wd = q.FixedXmax - q.FixedXmin;
        q.FixedXmax = q.FixedXmin + wd * x;
        q.FixedXmin = q.FixedXmin + wd * xa;
        if (q.FixedXmin < 0) q.FixedXmin = 0;
      }
    }
    if (allSlots) {
      // The band's Y corners apply to slots 1 to 36, or only to the zoomed slot.
      for (int32_t i = 1; i <= 36; ++i) ComputeDispGainAndOffset_24(i, y, ya);
    } else {
      ComputeDispGainAndOffset_24(ScaleIndex_24, y, ya);
    }
    changed = true;
  }
  if (changed) {
    UpdatePageNumber_Display();
    RedrawYItems_OsciDialog();
    Repaint_19(true);
  }
}

// Follows a drag in the slot's coordinates until release, an abort, a control status of 5, or
// fixed bounds. Each move of a pixel or more inside the picture sets the scan index to the nearest
// sample and updates the measure position, then draws the active tool.
void Track() {
  GraphicsWindow* w = Picture();
  if (!w || !GetTrace_CursorUt()) return;
  SetCrossCursor_Mouse();
  ResetCoords_38();
  double xd = 0, yd = 0;
  // The drag's start, kept for the measuring distances.
  Mouse(w, xd, yd);
  // NaN makes the first position count as a move.
  double lastX = NAN, lastY = NAN;
  double x0, y0, x1, y1, px, py;
  GetScaling_Graphics(w, x0, y0, x1, y1);
  GetResolution_Graphics(w, px, py);
  const double ox = 0.01 * (x1 - x0), oy = 0.03 * (y1 - y0);
  TraceRecord* t = TracePtr_20;
  for (;;) {
    if (AbortAction_ModDialog) break;
    ForceUpdate_ModDialog(&Dialog_OsciDialog);
    Poll_ModDialogLoop();
    const bool down = StillDown_PEvents();
    double x = 0, y = 0;
    ResetCoords_38();
    Mouse(w, x, y);
    if (BoundsFixed_OsciDialog) {
      WriteAlertLine_Hooks("Bounds of this analysis function cannot be changed.");
      break;
    }
    const bool inside = x >= x0 && x <= x1 && y >= std::fmin(y0, y1) && y <= std::fmax(y0, y1);
    const bool moved = !(std::fabs(x - lastX) < std::fabs(px) && std::fabs(y - lastY) < std::fabs(py));
    if (inside && moved && t->XInterval > 0) {
      lastX = x;
      lastY = y;
      UpdateWindow_OsciDialog();
      ResetCoords_38();
      ScanIndex_23 = static_cast<int32_t>(std::lround((x - t->XStart) / t->XInterval));
      MeasureXpos_CursorUt = x;
      MeasureYpos_CursorUt = y;
      SetRGBForeColor_Graphics(w, Settings_Setup.TraceRGB[ScaleIndex_24]);
      char text[160] = "   ";
      if (CursorsOn_OsciDialog && t->LoadedPoints > 0) {
        const double n = t->LoadedPoints;
        const double b = ((x - CursorOffset_11) / t->XInterval) / n;
        LeftBound_3 = *LeftBoundPtr_13;
        RightBound_4 = *RightBoundPtr_14;
        // The bound on the click's side of the two bounds' midpoint moves to the click: bounds 0.2
        // and 0.6 and a click at 0.5 move the right bound.
        if (2 * b > LeftBound_3 + RightBound_4) RightBound_4 = b;
        else LeftBound_3 = b;
        // The label shows the time from the trace's start and the bound as a percentage.
        Eng(x - t->XStart, text, 7);
        Unit(text, t->XUnit);
        std::strcat(text, "  =  ");
        Eng(100 * b, text, 6);
        std::strcat(text, "%  ");
        DrawCursors_28(w, y0, y1, n);
        DrawText_30(w, x, y, ox, oy, text);
      } else if (MeasureOn_OsciDialog) {
        MeasureText2(NotebookText_CursorUt, sizeof NotebookText_CursorUt, x, y, xd, yd);
        // The start cross-hair is drawn in the dimmed colour and the current one in the slot's
        // colour.
        SetRGBForeColor_Graphics(w, Settings_Setup.DimmedTraceRGB[ScaleIndex_24]);
        DrawCrossHair(w, xd, yd, x0, x1, y0, y1);
        SetRGBForeColor_Graphics(w, Settings_Setup.TraceRGB[ScaleIndex_24]);
        DrawCrossHair(w, x, y, x0, x1, y0, y1);
        DrawText_30(w, 0, y, ox, oy, NotebookText_CursorUt);
        MeasuredX_CursorUt = x - xd;
        MeasuredY_CursorUt = y - yd;
        Hooks.updateMeasure();
      } else if (ScanOn_OsciDialog) {
        DrawScanMarker_37(w, x0, x1, ox, oy, px, py, true);
      }
    }
    if (!down || State_StimBase.ControlStatus == 5) break;
    SleepSeconds(0.02);
  }
  ResetCoords_38();
}

}  // namespace

namespace {
bool initialized = false;
}  // namespace

// Runs once until Shutdown_CursorUt. The dialog module is initialized first; then positions,
// bounds and trace pointers are reset and the online properties procedure is restored, which also
// calls the current notification hook.
void InitModule_CursorUt() {
  if (initialized) return;
  initialized = true;
  InitModule_OsciDialog();
  MeasureXpos_CursorUt = MeasureYpos_CursorUt = MeasuredX_CursorUt = MeasuredY_CursorUt = 0;
  LeftBound_3 = 0;
  RightBound_4 = 1;
  CursorOffset_11 = 0;
  SegOffset_12 = 0;
  TracePtr_20 = LastTrace_2 = nullptr;
  ScanIndex_23 = ScaleIndex_24 = 0;
  StartViewport_25 = 1;
  ResetMeasurePos_27 = true;
  NotebookText_CursorUt[0] = 0;
  ResetCursorPropertiesProc_CursorUt();
}

void Shutdown_CursorUt() {
  // The cursors point into the traces of the run that ends: the next start
  // begins at the first sample with no trace, not at a trace freed with the
  // trees.
  initialized = false;
  TracePtr_20 = LastTrace_2 = nullptr;
  ScanIndex_23 = 0;
}

// A null procedure falls back to the online one.
void SetCursorPropertiesProc_CursorUt(CursorPropertiesProc_CursorUt proc) {
  SetCursorProperties_19 = proc ? proc : SetOnlineCursorProperties_CursorUt;
}

// The current notification hook is called before the properties procedure returns to the online
// one and fixed bounds are released.
void ResetCursorPropertiesProc_CursorUt() {
  Hooks.notification();
  SetCursorProperties_19 = SetOnlineCursorProperties_CursorUt;
  BoundsFixed_OsciDialog = false;
}

// Set by an analysis window to lend its bounds; while null, the window's own bounds are used.
bool (*ActiveFunctionBounds_CursorUt)(AnalysisBounds_CursorUt& bounds) = nullptr;

// Hooks are reset to the defaults first. A selected analysis function with complete bounds lends
// its pointers, trace and optional bounds hook. A selected function without them uses the window's
// own bounds, unchanged, and the selected trace. With no selection, the own bounds are reset to
// 0..1 and trace 0, and FALSE makes GetTrace_CursorUt report that no function is selected.
bool SetOnlineCursorProperties_CursorUt(double*& left, double*& right, int32_t*& segmentOffset,
                                        CursorHooks_CursorUt& hooks, StrOut buttonText, int32_t& traceNumber,
                                        double& cursorOffset) {
  Assign_Strings(buttonText, "To Notebook");
  hooks = CursorHooks_CursorUt{NoUpdateBounds, DefaultUpdateMeasure_CursorUt, DefaultNotification_CursorUt,
                               DefaultToNotebook_CursorUt};
  AnalysisBounds_CursorUt bounds{};
  if (Services_OsciDialog.analysisFunctionSelected() && ActiveFunctionBounds_CursorUt &&
      ActiveFunctionBounds_CursorUt(bounds) && bounds.left && bounds.right && bounds.segmentOffset) {
    left = bounds.left;
    right = bounds.right;
    segmentOffset = bounds.segmentOffset;
    traceNumber = bounds.traceNumber;
    cursorOffset = 0;
    if (bounds.updateBounds) hooks.updateBounds = bounds.updateBounds;
    return true;
  }
  if (Services_OsciDialog.analysisFunctionSelected()) {
    // Without the analysis window's function the window's own bounds
    // stand for the analysis function's.
    left = &LeftBound_3;
    right = &RightBound_4;
    segmentOffset = &SegOffset_12;
    traceNumber = SelectedTrace_OsciDialog;
    cursorOffset = 0;
    return true;
  }
  LeftBound_3 = 0;
  RightBound_4 = 1;
  SegOffset_12 = 0;
  left = &LeftBound_3;
  right = &RightBound_4;
  segmentOffset = &SegOffset_12;
  traceNumber = 0;
  cursorOffset = 0;
  return false;
}

// The current trace is cleared first. The properties procedure supplies pointers, hooks and a
// trace number, and its button text goes into the "to notebook" item of an open dialog.
bool GetTrace_CursorUt() {
  TracePtr_20 = nullptr;
  double* left = nullptr;
  double* right = nullptr;
  int32_t* segment = nullptr;
  char text[80] = "";
  int32_t number = 0;
  double offset = 0;
  CursorHooks_CursorUt hooks = Hooks;
  const bool ok = SetCursorProperties_19(left, right, segment, hooks, StrOut(text, 79), number, offset);
  Hooks = hooks;
  if (Dialog_OsciDialog.open && Dialog_OsciDialog.items && Dialog_OsciDialog.items[kToNotebook_OsciBase])
    std::snprintf(Dialog_OsciDialog.items[kToNotebook_OsciBase]->text, 80, "%s", text);
  if (!ok) {
    WriteAlertLine_Hooks("  ## Cannot select: no analysis function selected. ## ");
    return false;
  }
  const DisplayState& d = State_Display;
  // With several channels, scan and measure take the start band as trace number, and other modes
  // but cursors take 1. If the last sweep has no trace of that number, its first trace and that
  // trace's ID are used.
  if (Settings_Setup.MultiChannels >= 2) {
    if (ScanOn_OsciDialog || MeasureOn_OsciDialog) number = StartViewport_25;
    else if (!CursorsOn_OsciDialog) number = 1;
    TraceRecord* t = nullptr;
    if (d.lastSweep && !TraceCountToTrace_Display(d.lastSweep, number, t) && Entries_Tree(d.lastSweep) > 0) {
      t = static_cast<TraceRecord*>(Get_Tree(d.lastSweep, 1));
      number = t->TraceID;
    }
  }
  ScaleIndex_24 = number;
  TraceRecord* trace = nullptr;
  if (d.lastDrawn && d.lastSweep) {
    // Numbers up to 32 are traces of the sweep and take their own display slot; higher numbers are
    // looked up in the trace buffer and keep the number as their slot.
    if (number <= 32) {
      if (!TraceCountToTrace_Display(d.lastSweep, number, trace)) return false;
      ScaleIndex_24 = GetScaleIndex_Display(trace);
    } else {
      trace = Trace_TraceBuffer(Target_TraceBuffer(number));
      if (!trace) return false;
    }
  }
  // Without a drawn sweep no trace is found and the call fails; the bound pointers change only on
  // success.
  if (!trace || !CanBeVisible_Display(trace)) return false;
  // In multichannel view with no tool on, slot 0 is used.
  if (Settings_Setup.MultiChannels >= 2 && !AnyMode()) ScaleIndex_24 = 0;
  TracePtr_20 = trace;
  LeftBoundPtr_13 = left;
  RightBoundPtr_14 = right;
  SegOffsetPtr_15 = segment;
  CursorOffset_11 = offset;
  return true;
}

TraceRecord* Trace_CursorUt() { return TracePtr_20; }

void ShowCursors_CursorUt(bool fromAnalysis) {
  CalledFromOnline_26 = fromAnalysis;
  if (!GetTrace_CursorUt()) return;
  // A trace other than the last clicked one restarts measure and scan at 0.
  if (TracePtr_20 != LastTrace_2) {
    MeasureXpos_CursorUt = MeasureYpos_CursorUt = 0;
    ScanIndex_23 = 0;
  }
  HandleCursors_39(0, 0, false);
}

void UpdateCursors_CursorUt() {
  if (!GetTrace_CursorUt()) return;
  // Redraws without rebuilding the measuring text, so a text with drag distances stays.
  HandleCursors_39(0, 0, true);
}

void ResetMeasure_CursorUt() { ResetMeasurePos_27 = true; }

void MoveLeftBoundLeft_CursorUt() { HandleCursors_39(-1, 0, false); }
void MoveLeftBoundRight_CursorUt() { HandleCursors_39(1, 0, false); }
// In scan mode these keys move the marker ten samples.
void MoveRightBoundLeft_CursorUt() { HandleCursors_39(0, ScanOn_OsciDialog ? -10 : -1, false); }
void MoveRightBoundRight_CursorUt() { HandleCursors_39(0, ScanOn_OsciDialog ? 10 : 1, false); }

void ToNotebook_CursorUt() { Hooks.toNotebook(); }

void DefaultUpdateMeasure_CursorUt() {}
void DefaultNotification_CursorUt() {}

// Writes the measuring text, or a line with the trace, sample index, corrected X and sample value;
// a sample outside the loaded block is passed as NaN.
void DefaultToNotebook_CursorUt() {
  if (!GetTrace_CursorUt()) return;
  if (MeasureOn_OsciDialog) {
    WriteLine_Hooks(NotebookText_CursorUt);
  } else if (ScanOn_OsciDialog) {
    TraceRecord* t = TracePtr_20;
    const float* data = Samples(t);
    const int32_t relative = ScanIndex_23 - t->LoaderInt1;
    const double y = data && relative >= 0 && relative < t->LoadedPoints ? data[relative] : NAN;
    char line[256];
    std::snprintf(line, sizeof line, "Trace %d[%d]:  ", t->TraceID, ScanIndex_23);
    Eng(t->XStart + ScanIndex_23 * t->XInterval + State_StimBase.XCoordCorrection, line, 7);
    Unit(line, t->XUnit);
    std::strcat(line, ",  ");
    Eng(y, line, 7);
    Unit(line, t->YUnit);
    WriteLine_Hooks(line);
  }
}

void HandleMouseClick_CursorUt() {
  // Nothing happens while AmplOnly_StimBase is set.
  if (AmplOnly_StimBase) return;
  if (State_StimBase.Acquiring || State_StimBase.ProtocolRunning) {
    WriteAlertLine_Hooks("Dragging not allowed while acquiring. ");
    return;
  }
  // With a tool on, the drag starts in the band under the pointer and Track follows it. Otherwise
  // the click zooms, in the selected trace's slot with one channel or in slot 1 with several.
  if (AnyMode()) {
    StartViewport_25 = 1;
    if (Settings_Setup.MultiChannels >= 2 && Picture()) StartViewport_25 = GetNearestViewport_41();
    ScaleIndex_24 = StartViewport_25;
    Track();
  } else {
    int32_t slot = 1;
    if (Settings_Setup.MultiChannels < 2) {
      slot = SelectedTrace_OsciDialog;
      // Slots 33 to 36 with their TBufScale entry set are not zoomed.
      if (slot >= 33 && slot <= 36 && Settings_Setup.TBufScale[slot - 33]) return;
    }
    StartViewport_25 = slot;
    ScaleIndex_24 = slot;
    // The zoom runs between StartRunning and StopRunning, with the slot's coordinates set before
    // and after it.
    StartRunning_OsciDialog();
    ResetCoords_38();
    ChangeCoords_25();
    ResetCoords_38();
    StopRunning_OsciDialog();
  }
  LastTrace_2 = TracePtr_20;
  UpdateWindow_OsciDialog();
}

// Maps the normalized band top and bottom onto the slot's Y scale. Under fixed scale the range is
// cut to the band: -1..1 with band 0.25..0.75 becomes -0.5..0.5. Otherwise the gain is divided by
// the band height and the offset moves by the band centre's distance from 0.5, both scaled by the
// channel count. Gain and offset stay as they are under auto Y-scale, and an empty or inverted
// band returns at once.
void ComputeDispGainAndOffset_24(int32_t slot, double top, double bottom) {
  if (slot < 0 || slot >= kSlots_Setup) return;
  ProgramSettings& p = Settings_Setup;
  if (p.FixedYScale) {
    const double r = p.FixedYmax[slot] - p.FixedYmin[slot];
    p.FixedYmax[slot] = p.FixedYmin[slot] + r * top;
    p.FixedYmin[slot] = p.FixedYmin[slot] + r * bottom;
  } else if (!p.AutoYScaling) {
    double f = (top + bottom) / 2 - 0.5, h = top - bottom;
    const int32_t n = p.MultiChannels;
    if (n > 1) {
      f /= n;
      h *= n;
    }
    if (!(h > 0)) return;
    const double g = p.DispGain[slot], o = p.DispOffset[slot];
    p.DispGain[slot] = g / h;
    // With the zero line frozen, the offset is divided by the band height as well; otherwise it
    // moves by f in units of the old gain.
    p.DispOffset[slot] = p.FreezeZeroLine ? (o - f) / h : o - f / g;
  }
  HandleMultiChannels_OsciDialog();
}

double LeftBound_CursorUt() { return LeftBound_3; }
double RightBound_CursorUt() { return RightBound_4; }
