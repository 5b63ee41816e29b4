// Axes information of a display slot: dotted grid with values or step
// labels, scale bars, zero line, channel separators and event markers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "core/Decode.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/MarkerProcs.h"
#include "datafile/Pulsed.h"
#include "display/Display.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/Graph.h"
#include "window/Graphics.h"

// Grid spacing last computed by DrawGrid_60; later calls that draw only Y values or labels reuse
// it.
GridState Grid_3 = {};
// Spacing of label places as a fraction of the window width, measured by ComputeXincr_62.
double XLabelIncr_4 = 0.1;

namespace {

constexpr int32_t kDivisions = 10;
// Ratios that land a hair below a whole number (0.3 / 0.1) count as whole.
constexpr double kWhole = 1e-9;

// A ratio such as 0.3/0.1 = 2.9999999999999996 becomes 3, not 2.
double Trunc(double v) { return std::trunc(v + (v >= 0 ? kWhole : -kWhole)); }

bool Multi() { return Settings_Setup.MultiChannels > 1; }

void ComputeXincr_62(GraphicsWindow* w) {
  // The measured caption has the digit width of the X values, between 5 and 27 digits, plus room
  // for " X:" and a unit.
  const int32_t d = std::min<int32_t>(std::max<int32_t>(Settings_Setup.GridXdigits, 5), 27);
  char text[64] = {};
  std::memset(text, '8', size_t(d));
  Concat_Strings(text, " X:  WW");
  double x1, y1, x2, y2;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  const double width = x2 - x1;
  if (width != 0 && std::isfinite(width)) XLabelIncr_4 = TextWidth_Graphics(w, text) / width;
}

// Returns the label place of a slot as a window fraction: 0.05 plus n spacings. n is the number of
// visible traces of the sweep with a lower slot, starting from base; with a spacing of 0.12 and n
// = 2 the place is 0.29. Slot 0 is always place 0, and with several channels, or a slot not found,
// n is 1.
double IndexToPos_54(SweepRecord* sweep, int32_t slot, int32_t base) {
  int32_t n;
  if (slot <= 0) {
    n = 0;
  } else if (!sweep) {
    n = base + slot - 1;
  } else {
    TraceRecord* own = nullptr;
    if (!Multi() && TraceCountToTrace_Display(sweep, slot, own)) {
      n = base;
      const int32_t count = Entries_Tree(sweep);
      for (int32_t i = 1; i <= count; ++i) {
        auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
        if (t && t->TraceID < slot && IsVisible_Display(t)) ++n;
      }
    } else {
      n = 1;
    }
  }
  return 0.05 + n * XLabelIncr_4;
}

void DoPlotLabel_57(GraphicsWindow* w, double value, double offset, bool isX, StrIn caption, StrIn unit,
                    double position, double x1, double y1, double x2, double y2) {
  const double x = x1 + position * (x2 - x1);
  const double y = y1 + 0.03 * (y2 - y1) + offset;
  // A label that would start beyond the window is not drawn.
  if (x >= x2 || y >= y2) return;
  char text[40] = {};
  Assign_Strings(text, caption);
  AppendLabel_55(value, isX, text);
  AppendUnit_56(text, unit);
  Concat_Strings(text, "  ");
  Text_Graphics(w, x, y, text);
}

// Writes the values of the grid lines along one axis, thinning them so that at most maxLabels
// appear and, for Y, so that they do not overlap. The step, count and first value come from
// DrawGridLines_58.
void DrawGridLabels_59(GraphicsWindow* w, double offset, StrIn unit, bool isX, double step, int32_t count,
                       double first, int32_t maxLabels, double limit, bool rightAxis, double x1, double y1,
                       double x2, double y2) {
  if (!(step != 0) || !std::isfinite(step) || count < 0 || maxLabels < 1) return;
  const double nearZero = std::fabs(0.1 * step);
  int32_t stride = 1;
  while (count / stride > maxLabels) ++stride;
  // Values stacked closer than a line of text would run into each other.
  const double line = 1.3 * TextHeight_Graphics(w);
  if (!isX && std::isfinite(line))
    while (stride < count && stride * std::fabs(step) < line) ++stride;
  // The count and step are both changed by the stride, so the values written still fall on grid
  // lines.
  count /= stride;
  step *= stride;
  const double halfText = 0.5 * TextHeight_Graphics(w);
  double x = x1;
  // On the right axis the values are moved in from the right edge by the width of a typical value,
  // so they stay inside the window.
  if (rightAxis) x = x2 - TextWidth_Graphics(w, "-0.00 mW  ");
  // The X values include the last line, the Y values do not.
  const int32_t labels = isX ? count + 1 : count;
  // The top limit is raised a hair so that the last line is kept despite rounding of the repeated
  // additions.
  const double top = limit + std::fabs(step) * kWhole;
  // The X values run along the bottom of the window, one line high; a Y
  // value that would be written into that line is left out.
  double wx1, wy1, wx2, wy2;
  GetScaling_Graphics(w, wx1, wy1, wx2, wy2);
  const double rowLow = wy1 + 0.03 * (wy2 - wy1), rowHigh = rowLow + 2 * halfText;
  double value = first;
  for (int32_t i = 1; i <= labels && value <= top; ++i, value += step) {
    if (!isX && std::isfinite(rowHigh)) {
      const double lo = value + offset - halfText, hi = value + offset + halfText;
      if (std::min(hi, std::max(rowLow, rowHigh)) > std::max(lo, std::min(rowLow, rowHigh))) continue;
    }
    char text[40] = {};
    // A value within a tenth of a step of zero is written as 0.0 rather than as a rounding
    // remainder of the additions.
    if (std::fabs(value) < nearZero) {
      Assign_Strings(text, "   0.0 ");
    } else {
      Assign_Strings(text, " ");
      AppendLabel_55(value, isX, text);
    }
    AppendUnit_56(text, unit);
    if (isX) Text_Graphics(w, value - TextWidth_Graphics(w, "1.23"), y1 + 0.03 * (y2 - y1) + offset, text);
    else Text_Graphics(w, x, value - halfText + offset, text);
  }
}

// Draws the grid of the window's scaling for one slot (all of it, or only
// this slot's Y values at the lines drawn before).
void DrawGrid_60(SweepRecord* sweep, GraphicsWindow* w, StrIn xUnit, StrIn yUnit, int32_t slot, bool yValuesOnly,
                 int32_t gridMode, const RGBColour& xLabelColour, const RGBColour& labelColour,
                 const RGBColour& gridColour) {
  const ProgramSettings& p = Settings_Setup;
  SetRGBForeColor_Graphics(w, gridColour);
  // When slots are overlaid in one window, the Y values of every slot after the first shown go to
  // the right side so that they do not cover the first slot's values.
  const bool rightAxis =
      (p.OverlayTraces || p.OverlaySweeps || p.OverlayAll) && slot > State_Display.firstShownSlot && !Multi();
  double x1, y1, x2, y2;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  GridState& g = Grid_3;
  if (yValuesOnly) {
    // With no grid computed yet there is no spacing to scale from.
    if (!(g.ySpan != 0)) return;
    // Converts the stored grid to this slot's scaling: both cover the same window, so a value is
    // rescaled by the ratio of the two heights.
    const double k = (y2 - y1) / g.ySpan;
    SetRGBForeColor_Graphics(w, labelColour);
    DrawGridLabels_59(w, 0, yUnit, false, k * g.yStep, g.yCount, y1 + k * (g.yFirst - g.gridY1), 10, k * g.gridY2,
                      rightAxis, x1, y1, x2, y2);
    return;
  }
  g.gridX1 = x1;
  g.gridX2 = x2;
  g.gridY1 = y1;
  g.gridY2 = y2;
  int32_t yDivisions = kDivisions;
  const int32_t channels = Multi() ? p.MultiChannels : 1;
  if (Multi()) {
    // With several channels the grid covers only this slot's band and uses four divisions instead
    // of ten.
    GetViewportRange_63(slot, g.gridY1, g.gridY2);
    yDivisions = 4;
  }
  const double h = g.gridY2 - g.gridY1;
  for (int32_t i = 1; i <= channels; ++i) {
    // Shifts this slot's band onto each channel band in turn so that all bands get the same lines:
    // with 4 channels and slot 2, i = 1 shifts by −2 band heights and i = 3 by none.
    const double offset = Multi() ? (i - (channels - slot + 1)) * h : 0;
    SetRGBForeColor_Graphics(w, gridColour);
    SetLineType_Graphics(w, 2);
    DrawGridLines_58(w, offset, g.yFirst, g.ySpan, g.yStep, g.yCount, yDivisions, false, g.gridX1, g.gridY1,
                     g.gridX2, g.gridY2);
    DrawGridLines_58(w, offset, g.xFirst, g.xSpan, g.xStep, g.xCount, kDivisions, true, g.gridX1, g.gridY1,
                     g.gridX2, g.gridY2);
    g.yLabelRatio = g.ySpan != 0 ? g.yStep / g.ySpan : 0;
    SetLineType_Graphics(w, 0);
    SetRGBForeColor_Graphics(w, Multi() ? gridColour : labelColour);
    // Mode 1 writes one step caption per axis instead of a value at each line.
    if (gridMode == 1 && i == 1) {
      // A slot whose label place is the X label's (slot 0 of the stimulus
      // cartoon) puts its " Y: " label one place to the right of it.
      double yPos = IndexToPos_54(sweep, slot, 1);
      if (yPos == IndexToPos_54(sweep, 0, 1)) yPos += XLabelIncr_4;
      DoPlotLabel_57(w, std::fabs(g.yStep), 0, false, " Y: ", yUnit, yPos, x1, y1, x2, y2);
      SetRGBForeColor_Graphics(w, xLabelColour);
      DoPlotLabel_57(w, std::fabs(g.xStep), 0, true, " X: ", xUnit, IndexToPos_54(sweep, 0, 1), x1, y1, x2, y2);
    } else if (gridMode == 2) {
      // Mode 2 writes the values at each line, the X values only once, not per channel.
      DrawGridLabels_59(w, offset, yUnit, false, g.yStep, g.yCount, g.yFirst, 10, g.gridY2, rightAxis, g.gridX1,
                        g.gridY1, g.gridX2, g.gridY2);
      if (i == 1) {
        SetRGBForeColor_Graphics(w, gridColour);
        DrawGridLabels_59(w, 0, xUnit, true, g.xStep, g.xCount, g.xFirst, 7, g.gridX2, false, x1, y1, x2, y2);
      }
    }
  }
}

void DrawScaleBar_61(GraphicsWindow* w, double position, StrIn xUnit, StrIn yUnit, bool withX) {
  double x1, y1, x2, y2;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  if (!(y2 - y1 != 0)) return;
  // The bars are scaled to 1.8 text heights, as a fraction of the window height.
  const double f = 1.8 * TextHeight_Graphics(w) / std::fabs(y2 - y1);
  if (withX) DrawXScaleBar_Graph(w, 0, 0.1 + position, f, 0.1, xUnit, Settings_Setup.GridXdigits);
  DrawYScaleBar_Graph(w, 0, 0.1 + position, f, 0.1, yUnit, Settings_Setup.GridYdigits);
}

void DrawSeparators_64(GraphicsWindow* w) {
  // Separators are drawn for slots 2 up to the channel count, at most 32.
  const int32_t n = std::min<int32_t>(Settings_Setup.MultiChannels, 32);
  double x1, y1, x2, y2;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  SetRGBForeColor_Graphics(w, Black_Graphics);
  for (int32_t s = 2; s <= n; ++s) {
    const DisplaySlot& d = State_StimBase.DisplaySlots[s];
    if (!(d.yMax != d.yMin) || !(d.xMax != d.xMin)) continue;
    double lo, hi;
    GetViewportRange_63(s, lo, hi);
    // In the slot's own scaling: its band's top as a fraction of the window.
    const double frac = (hi - d.yMin) / (d.yMax - d.yMin);
    const double y = y1 + frac * (y2 - y1);
    Line_Graphics(w, x1, y, x2, y);
  }
}

}  // namespace

// Splits the slot's Y range into one band per channel and returns the band of this slot, counting
// from the top: with yMin −10, yMax 10 and 4 channels, slot 1 gets 5..10 and slot 4 gets −10..−5.
// With a single channel slot 1 gets the whole range. An index outside the slot table gives 0..0.
void GetViewportRange_63(int32_t slot, double& low, double& high) {
  low = high = 0;
  if (slot < 0 || slot >= kSlots_Display) return;
  const DisplaySlot& s = State_StimBase.DisplaySlots[slot];
  const int32_t channels = Settings_Setup.MultiChannels > 1 ? Settings_Setup.MultiChannels : 1;
  const double band = (s.yMax - s.yMin) / channels;
  low = s.yMin + (channels - slot) * band;
  high = low + band;
}

void AppendLabel_55(double value, bool isX, StrOut text) {
  const int32_t digits = isX ? Settings_Setup.GridXdigits : Settings_Setup.GridYdigits;
  // Fewer than five digits are widened to five, more than 27 cut to 27.
  const int32_t width = digits > 4 ? std::min<int32_t>(digits, 27) : 5;
  char number[40] = {};
  Engineering_Decode(value, number, width);
  Concat_Strings(text, number);
}

// Inserts a space before the text's last character and then appends the unit, e.g. "12k" becomes
// "12 k" before the unit. A text already ending in a space, or with no room for the extra
// character, gets the unit only.
void AppendUnit_56(StrOut text, StrIn unit) {
  const int32_t n = Length_Strings(text);
  if (n > 0 && text.s[n - 1] != ' ' && n < text.high) {
    text.s[n] = text.s[n - 1];
    text.s[n - 1] = ' ';
    text.s[n + 1] = 0;
  }
  Concat_Strings(text, unit);
}

// Computes a rounded grid step for the window's span along one axis and, when a window is given,
// draws the lines; step, count, span and first are written back for the labels. With a null window
// it only computes them.
void DrawGridLines_58(GraphicsWindow* w, double offset, double& first, double& span, double& step, int32_t& count,
                      int32_t divisions, bool vertical, double x1, double y1, double x2, double y2) {
  const double low = vertical ? x1 : y1;
  span = (vertical ? x2 : y2) - low;
  // A span of 10 with 10 divisions gives a step of 1, if NiceValue_Graph returns 1 for it.
  step = NiceValue_Graph(divisions > 0 ? span / divisions : 0, 0);
  // A zero or infinite step leaves no lines: count 0 and first equal to the window's low edge.
  if (!(step != 0) || !std::isfinite(step) || !std::isfinite(low)) {
    count = 0;
    first = low;
    step = 0;
    return;
  }
  const double ratio = Trunc(span / step);
  count = ratio > 1e6 ? 1000000 : int32_t(ratio);
  // More lines than divisions means the step was rounded down; halving the count and doubling the
  // step restores a spacing of at most about the division count.
  if (count > divisions) {
    count /= 2;
    step *= 2;
  }
  // The lines are set on whole multiples of the step: with low −4.3 and step 1 the first line is
  // at −4 and first is −3.
  const double v0 = step * Trunc(low / step);
  first = v0 + step;
  if (!w) return;
  for (int32_t i = 0; i <= count; ++i) {
    const double v = v0 + i * step;
    if (vertical) Line_Graphics(w, v, y1 + offset, v, y2 + offset);
    else Line_Graphics(w, x1, v + offset, x2, v + offset);
  }
}

// Draws the axis information of one slot in the given grid mode: 0 draws scale bars, 1 step
// captions, 2 values at the grid lines, and 3 no labels at all. redrawAll draws the full grid,
// separators and event markers; otherwise only this slot's own caption or values are added to the
// grid drawn before.
void DrawLabels_Display(SweepRecord* sweep, GraphicsWindow* window, StrIn xUnit, StrIn yUnit, int32_t slot,
                        bool redrawAll, int32_t gridMode, const RGBColour& xLabelColour,
                        const RGBColour& labelColour, const RGBColour& gridColour, bool zeroLine, bool multi) {
  if (!window) return;
  double x1, y1, x2, y2;
  GetScaling_Graphics(window, x1, y1, x2, y2);
  if (gridMode != 3) {
    // The spacing is measured in the window drawn into, every time: a
    // printed page measures its own, and the screen's next step captions
    // must not be placed by the page's measure.
    ComputeXincr_62(window);
    SetRGBForeColor_Graphics(window, labelColour);
    if (gridMode == 0) {
      // Without several channels each slot gets its own scale bar at its label place, with the X
      // bar only on a full redraw; with several channels a single shared bar is drawn on a full
      // redraw.
      if (!multi) DrawScaleBar_61(window, IndexToPos_54(sweep, slot, 0), xUnit, yUnit, redrawAll);
      else if (redrawAll) DrawScaleBar_61(window, 0.05, xUnit, yUnit, true);
    } else if (redrawAll) {
      DrawGrid_60(sweep, window, xUnit, yUnit, slot, false, gridMode, xLabelColour, labelColour, gridColour);
    } else if (!multi && gridMode == 1) {
      // Only the Y caption is added: its step comes from the stored step-to-span ratio times this
      // window's height.
      DoPlotLabel_57(window, Grid_3.yLabelRatio * (y2 - y1), 0, false, " Y: ", yUnit, IndexToPos_54(sweep, slot, 1),
                     x1, y1, x2, y2);
    } else if (!multi && gridMode == 2) {
      DrawGrid_60(sweep, window, xUnit, yUnit, slot, true, gridMode, xLabelColour, labelColour, gridColour);
    }
  }
  if (zeroLine) {
    SetRGBForeColor_Graphics(window, gridColour);
    // The zero line uses the grid colour and is drawn at Y value 0.
    Line_Graphics(window, x1, 0, x2, 0);
  }
  if (redrawAll && multi) DrawSeparators_64(window);
  if (redrawAll) DrawEventMarkers_Display(sweep, window, Blue_Graphics);
}

// Sets the X correction for the trace, then draws its slot's labels in the trace's colours from
// the configured grid settings. In mode 2 the captions use the dimmed colours; with several
// channels all labels take the grid colour.
void SetScaleAndDrawLabels_75(SweepRecord* sweep, TraceRecord* trace, int32_t slot, bool redrawAll,
                              GraphicsWindow* window) {
  if (!trace || !window || slot < 0 || slot >= kSlots_Display) return;
  const ProgramSettings& p = Settings_Setup;
  const bool multi = p.MultiChannels > 1;
  const RGBColour* table = p.GridMode == 2 ? p.DimmedTraceRGB : p.TraceRGB;
  const RGBColour label = multi ? p.GridRGB : table[slot];
  // The X caption takes the colour of slot 1.
  const RGBColour xLabel = multi ? p.GridRGB : table[1];
  State_StimBase.XCoordCorrection = GetXcoordCorrection_Display(trace);
  DrawLabels_Display(sweep, window, trace->XUnit, trace->YUnit, slot, redrawAll, p.GridMode, xLabel, label, p.GridRGB,
                     p.ZeroLine, multi);
}

// Draws each marker whose time falls within slot 1's X range of this sweep: a vertical line at its
// time and its text, numbered from 1, stacked downward from the top one row per marker.
void DrawEventMarkers_Display(SweepRecord* sweep, GraphicsWindow* window, const RGBColour& colour) {
  if (!sweep || !window) return;
  const DisplaySlot& s1 = State_StimBase.DisplaySlots[1];
  const double t0 = sweep->SweepTime;
  const double from = t0 + s1.xMin, to = t0 + s1.xMax;
  if (!std::isfinite(from) || !std::isfinite(to)) return;
  double pixelX = 0, pixelY = 0, rowHeight = 0;
  int32_t row = 1;
  int32_t index = 0;
  // Marker lists are finite; the bound only guards against a search that
  // would keep answering.
  for (int32_t guard = 0; guard < 100000; ++guard) {
    // The first search starts fresh; later ones continue from the index found before.
    if (!GetMarkerByTime_MarkerProcs(from, to, guard > 0, false, index)) break;
    State_StimBase.LastMarkerIndex = index;
    RealTimeSeconds time = 0;
    int32_t number = 0;
    uint8_t kind = 0;
    char markerText[81] = {};
    if (!GetMarkerInfo_MarkerProcs(index, time, number, kind, markerText)) break;
    // Colour, pixel size and row height are set up at the first marker only.
    if (row == 1) {
      SetRGBForeColor_Graphics(window, colour);
      GetResolution_Graphics(window, pixelX, pixelY);
      rowHeight = 1.6 * TextHeight_Graphics(window);
    }
    char text[128] = {};
    char digits[16];
    std::snprintf(digits, sizeof digits, "[%d] ", index + 1);
    Assign_Strings(text, digits);
    if (number > 0) {
      std::snprintf(digits, sizeof digits, "%d: ", number);
      Concat_Strings(text, digits);
    }
    Concat_Strings(text, markerText);
    const double x = time - t0;
    if (x >= s1.xMin && x <= s1.xMax) Line_Graphics(window, x, s1.yMax, x, s1.yMin);
    const double width = TextWidth_Graphics(window, text);
    double tx = x + pixelX;
    // A text that would run past the right edge is placed to the left of its line, and then kept
    // from starting left of the window.
    if (tx + width > s1.xMax) tx = x - pixelX - width;
    if (tx < s1.xMin + pixelX) tx = s1.xMin + pixelX;
    Text_Graphics(window, tx, s1.yMax - row * rowHeight, text);
    ++row;
  }
}
