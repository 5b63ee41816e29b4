/*
 * Draws axis graphs and scale bars in graphics windows. A Graph owns a plot window placed inside a
 * frame window and an axes window over the frame's whole world range. RescaleGraphWindow_Graph
 * scales the axes window so its coordinates line up with the plot's data coordinates, and it
 * places the titles. Create_Graph makes the windows and sets default axes through
 * InitLayout_Graph; DrawGraph_Graph then draws the grids, titles, axis lines, tick labels and axis
 * titles from that shared state. Nice rounds numbers to 1-2-5 steps or to tenths: NiceValues_Graph
 * uses it to widen a range and pick its tick count, and the scale bars use it to pick their
 * length.
 */
#include "text/Graph.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <initializer_list>

#include "core/Decode.h"
#include "core/MacEnv.h"
#include "core/RealTime.h"
#include "numerics/LongMath.h"
#include "text/GraphicsUt.h"
#include "window/Graphics.h"

namespace {

// Set by the first InitModule_Graph call, so later calls return before importing again.
bool initialized = false;

constexpr RGBColour kBlack{0, 0, 0};

// Half away from zero (std::round), truncation toward zero (std::trunc).
double Round(double x) { return std::round(x); }

// Rounds half away from zero and clamps to ±2147483647. A NaN fails the first test and then r !=
// r, so it gives 0.
int32_t RoundInt(double x) {
  const double r = std::round(x);
  if (!(r >= -2147483647.0)) return r != r ? 0 : -2147483647;
  if (r > 2147483647.0) return 2147483647;
  return int32_t(r);
}

// --- nice values ---------------------------------------------------------------------

// The nice value of x by kind; the tenths kinds also give the tenths
// count m (negated for negative x) and the step it was rounded to.
double Nice(double x, int32_t kind, int32_t& m, int32_t& step) {
  // A zero or invalid x returns 0, with m 0 and step 1.
  m = 0;
  step = 1;
  if (x == 0 || !IsValidNumber_LongMath(x)) return 0;
  const bool negative = x < 0;
  const double ax = std::fabs(x);
  // For a negative x, rounding the magnitude down rounds the value up, so the two tenths kinds
  // swap. For example, -340 with kind 3 runs as kind 4 and gives -300.
  if (negative) {
    if (kind == 3) kind = 4;
    else if (kind == 4) kind = 3;
  }
  const double e = std::trunc(std::log10(ax));
  double p = std::pow(10.0, e);
  // Below 1, the extra division keeps f at 1 or more. For 0.034: trunc(log10) is -1, p becomes
  // 0.01 and f is 3.4.
  if (ax < 1) p /= 10;
  const double f = ax / p;
  if (!std::isfinite(f) || p == 0) return 0;
  double result;
  switch (kind) {
    // Kind 0 rounds to the nearest of 1, 2, 5 or 10; 340 has f 3.4 and gives 200. Kind 1 takes the
    // smallest of these not below f (500), and kind 2 the largest not above f (200).
    case 0: result = (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * p; break;
    case 1: result = (f <= 1.0000001 ? 1 : f <= 2 ? 2 : f <= 5.0000001 ? 5 : 10) * p; break;
    case 2: result = (f < 2 ? 1 : f < 5 ? 2 : f < 9.999999 ? 5 : 10) * p; break;
    case 4:
      // Kind 4 rounds the tenths down to a multiple of the step. For 340, m is 34, the step is 5,
      // m becomes 30 and the result is 300.
      m = int32_t(std::trunc(10 * f));
      step = m > 50 ? 10 : m > 20 ? 5 : m > 10 ? 2 : 1;
      m = (m / step) * step;
      result = m * p / 10;
      break;
    default:
      // Other kinds, 3 among them, round the tenths up. For 340, m is 34, the step is 5, m becomes
      // 35 and the result is 350.
      m = int32_t(std::trunc(10 * f + 0.999));
      if (m > 10) {
        step = m > 50 ? 10 : m > 20 ? 5 : 2;
        m = ((m + step - 1) / step) * step;
      } else {
        step = 1;
      }
      result = m * p / 10;
      break;
  }
  if (negative) {
    m = -m;
    result = -result;
  }
  return result;
}

// Merges intervals above and below zero together (so zero stays on a mark)
// until at most `target` remain, then doubles up to at least `target`.
int32_t TickCount(int64_t a, int64_t b, int32_t target) {
  // The interval counts are halved while both are even, then divided by 5 while both are multiples
  // of 5. Once it has moved to 5 it never goes back to 2, and it stops at the first count that
  // fails.
  int64_t divisor = 2;
  // The zero test stops the loop from dividing 0 by itself forever. Example with a=30, b=0, target
  // 5: 30 becomes 15, then 3, which is at most 5.
  while (a + b > target && (a != 0 || b != 0)) {
    if (a % divisor == 0 && b % divisor == 0) {
      a /= divisor;
      b /= divisor;
    } else if (divisor == 2) {
      divisor = 5;
    } else {
      break;
    }
  }
  int64_t n = a + b;
  // After the loop in that example n is 3; it is doubled to 6 intervals, and the function returns
  // 7 marks.
  if (n <= 0) n = 4;
  while (n < target) n *= 2;
  return n + 1 > INT32_MAX ? INT32_MAX : int32_t(n + 1);
}

// --- texts -----------------------------------------------------------------------------

bool IsMagnitudePrefix(char c) {
  // The c != 0 test is needed because strchr also finds a zero char at the string's end.
  return c != 0 && std::strchr("yzafpn\xB5mkMGTPEZY", c) != nullptr;
}

// Appends the unit u to the number text t so that a magnitude prefix ends
// up next to the unit letters:
//   u without leading blank: t's trailing blank goes, u follows
//     ("1.00 " + "V" = "1.00V", "1.00k" + "V" = "1.00kV");
//   u with a leading blank after a trailing blank: one blank stays
//     ("1.00 " + " V" = "1.00 V");
//   u with a leading blank after a prefix letter: the letter moves behind
//     the blank ("1.00k" + " V" = "1.00 kV").
// A text ending in anything else (a digit of an exponent, asterisks of an
// overflow field) simply gets u.
void AppendUnit(StrOut t, StrIn u, bool trim) {
  const int32_t ulen = Length_Strings(u);
  int32_t len = Length_Strings(t);
  if (ulen == 0 || u.s[0] != ' ') {
    if (len > 0 && t.s[len - 1] == ' ') t.s[--len] = 0;
    Concat_Strings(t, u);
  } else if (len == 0) {
    Concat_Strings(t, u);
  } else if (t.s[len - 1] == ' ') {
    t.s[--len] = 0;
    Concat_Strings(t, u);
  } else if (IsMagnitudePrefix(t.s[len - 1])) {
    const char prefix = t.s[len - 1];
    t.s[len - 1] = ' ';
    const char letter[2] = {prefix, 0};
    Concat_Strings(t, letter);
    // Appends u without its first character, the blank that now stands before the prefix letter.
    Concat_Strings(t, StrIn(u.s + 1, u.high - 1));
  } else {
    Concat_Strings(t, u);
  }
  // Scale bar labels trim, so a label has no blank at either end.
  if (trim) {
    TrimLeading_Strings(t, ' ');
    TrimTrailing_Strings(t, ' ');
  }
}

// An integer right-justified in `width`; values outside the 32-bit range
// get the overflow field of the number text layer.
void IntegerField(double r, StrOut text, int32_t width) {
  if (r >= -2147483648.0 && r <= 2147483647.0) {
    Integer_Decode(int32_t(r), text, width);
    return;
  }
  // A value out of range shows as a blank followed by width-1 asterisks, capped at 78 by the
  // buffer. The field is appended to what text already holds.
  char field[80] = " ";
  for (int32_t i = 1; i < width && i < 79; ++i) field[i] = '*';
  Concat_Strings(text, field);
}

double Transformed(const GraphAxis& axis, double v) {
  // Turns an axis coordinate into the value its label shows, by the axis's transform kind. Kind 0
  // and any unknown kind show v itself.
  switch (axis.transform) {
    case 1: return std::pow(10.0, v);
    case 2: return 1 / v;
    case 3: return v * v;
    case 4: return std::sqrt(v);
    default: return v;
  }
}

// The text of a tick label of value v (up to 80 characters).
void LabelText(const GraphAxis& axis, double v, char (&text)[81]) {
  v = Transformed(axis, v);
  // A horizontal label gets a leading blank here and a trailing blank at the end, so it is padded
  // evenly and centres on its tick.
  Assign_Strings(text, StrIn::C(axis.vertical ? "" : " "));
  switch (axis.labelFormat) {
    // Formats: 0 is a truncated integer, 1 a rounded integer, 2 fixed with the given digits, 3
    // scientific, 4 engineering with the unit joined to the prefix, and 6 a time text. Format 5
    // and any unknown format keep only the blank.
    case 0: IntegerField(std::trunc(v), text, 78); break;
    case 1: IntegerField(Round(v), text, 78); break;
    case 2: Fixed_Decode(v, text, 78, axis.digits); break;
    case 3: Scientific_Decode(v, text, axis.digits); break;
    case 4: {
      // A tick computed as start+i*step can come out as a tiny residue instead of zero. Values
      // within 1e-4 of the axis span print as 0 rather than as a small engineering number.
      if (axis.transform == 0 && std::fabs(v) < 1e-4 * std::fabs(axis.start - axis.end)) v = 0;
      Engineering_Decode(v, text, axis.digits);
      AppendUnit(text, axis.unit, false);
      break;
    }
    case 6:
      Clear_Strings(text);
      ToTime_RealTime(v, text, axis.digits > 0);
      break;
    default: break;
  }
  if (axis.vertical) TrimLeading_Strings(text, ' ');
  TrimTrailing_Strings(text, ' ');
  // Format 4 already attached the unit through AppendUnit.
  if (axis.labelFormat != 4) Concat_Strings(text, axis.unit);
  if (!axis.vertical) Concat_Strings(text, " ");
}

// The start of a text of length w centred in the larger of the two parts
// into which s divides lo..hi.
double IdealStart(double w, double lo, double hi, double s) {
  // Example with lo 0, hi 10, s 2 and w 2: the part 2..10 is larger, so the text starts at 5 and
  // spans 5..7 around that part's centre, 6.
  if (hi - s >= s - lo) return (hi + s - w) / 2;
  return (s + lo - w) / 2;
}

// --- drawing -------------------------------------------------------------------------------

void DrawAxisLine(GraphicsWindow* w, const GraphAxis& a) {
  SetRGBForeColor_Graphics(w, a.axisColour);
  const double p = a.position, t = a.tickLength;
  if (!a.vertical) Line_Graphics(w, a.start, p, a.end, p);
  else Line_Graphics(w, p, a.start, p, a.end);
  // Styles above 2 draw the line only. tickCount marks fall evenly from start to end, both ends
  // included.
  if (a.tickCount < 2 || a.tickStyle > 2) return;
  const double step = (a.end - a.start) / (a.tickCount - 1);
  for (int32_t i = 0; i < a.tickCount; ++i) {
    const double v = a.start + i * step;
    if (!a.vertical) {
      switch (a.tickStyle) {
        // Style 0 puts horizontal ticks on the larger-y side and vertical ticks on the smaller-x
        // side; style 1 uses the other side; style 2 crosses the line.
        case 0: Line_Graphics(w, v, p + t, v, p); break;
        case 1: Line_Graphics(w, v, p, v, p - t); break;
        default: Line_Graphics(w, v, p + t, v, p - t); break;
      }
    } else {
      switch (a.tickStyle) {
        case 0: Line_Graphics(w, p - t, v, p, v); break;
        case 1: Line_Graphics(w, p, v, p + t, v); break;
        default: Line_Graphics(w, p - t, v, p + t, v); break;
      }
    }
  }
}

// Grid lines of an axis across the other axis's range from..to.
void DrawGrid(GraphicsWindow* w, const GraphAxis& a, double from, double to) {
  const double g = a.gridStep;
  if (a.tickCount < 2 || !(g > 0) || !std::isfinite(g)) return;
  const int64_t intervals = a.tickCount - 1;
  int64_t count;
  double spacing;
  // A grid step below 1 means k lines per tick interval. With g 0.5 and 5 ticks, k is 2 and 9
  // lines are drawn, 8 spacings apart.
  if (g < 1) {
    const int64_t k = RoundInt(1 / g);
    if (k <= 0) return;
    count = k * intervals + 1;
    spacing = (a.end - a.start) / double(intervals * k);
  } else {
    // A grid step of 1 or more means a line on every r-th tick. With g 2 and 5 ticks, 3 lines are
    // drawn 2 intervals apart.
    const int64_t r = RoundInt(g);
    count = intervals / r + 1;
    spacing = (a.end - a.start) * double(r) / double(intervals);
  }
  // More lines than a 16-bit coordinate space has pixels show nothing more.
  if (count > 32768) count = 32768;
  // Grid lines are drawn with line type 2. The type goes back to 0 afterwards so later lines are
  // drawn with type 0.
  SetLineType_Graphics(w, 2);
  SetRGBForeColor_Graphics(w, a.gridColour);
  for (int64_t i = 0; i < count; ++i) {
    const double v = a.start + double(i) * spacing;
    if (!a.vertical) Line_Graphics(w, v, from, v, to);
    else Line_Graphics(w, from, v, to, v);
  }
  SetLineType_Graphics(w, 0);
}

void DrawAxisTitle(GraphicsWindow* w, const GraphAxis& a) {
  const GraphText& t = a.title;
  const int32_t n = Length_Strings(t.text);
  if (n == 0) return;
  SetRGBForeColor_Graphics(w, t.colour);
  if (!a.vertical) {
    Text_Graphics(w, t.along, t.across, t.text);
    return;
  }
  const double th = TextHeight_Graphics(w);
  const double xWidth = TextWidth_Graphics(w, "X");
  // A vertical title is stacked one letter per text height, going down from along. Each letter is
  // centred within the width of "X".
  for (int32_t i = 0; i < n; ++i) {
    const char letter[2] = {t.text[i], 0};
    const double x = t.across + (xWidth - TextWidth_Graphics(w, letter)) / 2;
    Text_Graphics(w, x, t.along - i * th, letter);
  }
}

void DrawTitle(GraphicsWindow* w, const GraphText& t) {
  if (Length_Strings(t.text) == 0) return;
  SetRGBForeColor_Graphics(w, t.colour);
  Text_Graphics(w, t.along, t.across, t.text);
}

void DefaultAxis(GraphAxis& a, bool vertical, uint8_t transform) {
  // Default axis: 5 ticks crossing the line, no grid, a grid step of 1 tick, engineering labels
  // with 6 digits and no unit, all in black. Labels of the horizontal axis are on labelSide.
  a.tickCount = 5;
  a.tickStyle = 2;
  a.axisColour = kBlack;
  a.grid = false;
  a.gridStep = 1.0;
  a.gridColour = kBlack;
  a.unit[0] = 0;
  a.labelFormat = 4;
  a.digits = 6;
  a.labelColour = kBlack;
  a.ownerValue1 = 0.0005;
  a.ownerValue2 = vertical ? 0.0001 : 0.0002;
  a.vertical = vertical;
  a.labelSide = !vertical;
  a.transform = transform;
  a.title.text[0] = 0;
  a.title.colour = kBlack;
  a.title.along = a.title.across = 0;
}

int16_t FontSize(int16_t size) {
  // Scales the point size by FontFactor_MacEnv and rounds it.
  return int16_t(RoundInt(size * FontFactor_MacEnv));
}

// --- scale bars ---------------------------------------------------------------------------

struct BarGeometry {
  double x1, y1, x2, y2;  // the window's world range
  double bx, by;          // anchor
  double g, t;            // gap and tick
  double g2, t2;          // widened for kinds 2..5
};

BarGeometry Geometry(GraphicsWindow* w, double xFraction, double yFraction) {
  BarGeometry b;
  GetScaling_Graphics(w, b.x1, b.y1, b.x2, b.y2);
  b.bx = XValue_GraphicsUt(w, xFraction);
  b.by = YValue_GraphicsUt(w, yFraction);
  // The gap is 0.6% of the window's world width and the tick is 0.3 text heights. Each is measured
  // in its own direction, x for the gap and y for the tick.
  b.g = 0.006 * (b.x2 - b.x1);
  b.t = 0.3 * TextHeight_Graphics(w);
  b.g2 = 1.6 * b.g;
  b.t2 = 1.6 * b.t;
  return b;
}

void BarLabel(double length, StrIn unit, int32_t width, char (&label)[41]) {
  label[0] = 0;
  // The label shows the bar's length without its sign, in engineering form, with the unit joined
  // and the blanks trimmed.
  Engineering_Decode(std::fabs(length), label, width);
  AppendUnit(label, unit, true);
}

void PlaceText(GraphicsWindow* w, double x, double y, const char (&text)[41], int32_t anchor) {
  double px, py;
  // GetTextPos_GraphicsUt turns the point and the anchor code into the place where the text is
  // drawn.
  GetTextPos_GraphicsUt(w, x, y, text, anchor, px, py);
  Text_Graphics(w, px, py, text);
}

// One scale bar, along x or along y. Kinds 0 and 1 start at the anchor,
// 2 to 5 a gap away from it; even kinds run towards larger values; 4 and 5
// have end ticks. The label sits beside the bar's middle.
void DrawBar(GraphicsWindow* w, bool alongY, int32_t kind, double xFraction, double yFraction,
             double lengthFraction, StrIn unit, int32_t width) {
  if (!w || kind < 0 || kind > 5) return;
  const BarGeometry b = Geometry(w, xFraction, yFraction);
  // The length is a fraction of the window's span, rounded to the nearest 1, 2, 5 or 10. For a
  // span of 37 and fraction 0.2, 7.4 becomes 5.
  const double L = NiceValue_Graph(lengthFraction * (alongY ? b.y2 - b.y1 : b.x2 - b.x1), 0);
  char label[41];
  BarLabel(L, unit, width, label);
  // The anchor along the bar and across it, the gap before a bar of kinds
  // 2 to 5, and the label's distance (half the end ticks' length).
  const double start = alongY ? b.by : b.bx;
  const double across = alongY ? b.bx : b.by;
  // Lengths along y come from the text height and lengths along x from the gap, so each stays in
  // its own direction's units.
  const double shift = alongY ? b.t2 : b.g2;
  const double tick = alongY ? b.g : b.t;
  const double wideTick = alongY ? b.g2 : b.t2;
  const bool forward = kind % 2 == 0;
  const double sign = forward ? 1 : -1;
  const double from = kind >= 2 ? start + sign * shift : start;
  const double to = from + sign * L;
  // The label goes on the side of the bar's line opposite to sign.
  const double labelAt = across - sign * (kind >= 2 ? wideTick : tick);
  const int32_t anchor = alongY ? (forward ? 5 : 3) : (forward ? 1 : 7);
  // A line from (along, across) to (along, across).
  auto line = [&](double a1, double c1, double a2, double c2) {
    if (alongY) {
      Line_Graphics(w, c1, a1, c2, a2);
    } else {
      Line_Graphics(w, a1, c1, a2, c2);
    }
  };
  if (alongY) {
    line(to, across, from, across);
  } else {
    line(from, across, to, across);
  }
  // Kinds 4 and 5 draw a cross tick of length 2*tick at each end.
  if (kind >= 4) {
    line(from, across - tick, from, across + tick);
    line(to, across - tick, to, across + tick);
  }
  if (alongY) {
    PlaceText(w, labelAt, (from + to) / 2, label, anchor);
  } else {
    PlaceText(w, (from + to) / 2, labelAt, label, anchor);
  }
}

}  // namespace

void InitModule_Graph() {
  // Imports happen only on the first call.
  if (initialized) return;
  initialized = true;
  InitModule_Graphics();
  InitModule_GraphicsUt();
  InitModule_Decode();
  InitModule_LongMath();
}

// --- axis graphs ---------------------------------------------------------------------

bool Create_Graph(Graph& g, GraphicsWindow* frame, double px1, double py1, double px2, double py2, double xmin,
                  double ymin, double xmax, double ymax, uint8_t xTransform, uint8_t yTransform, int16_t titleFont,
                  int16_t titleSize, int16_t axisFont, int16_t axisSize) {
  g.frame = frame;
  // Both windows start null, so a null frame returns false with nothing created.
  g.plot = g.axes = nullptr;
  if (!frame) return false;
  // The plot window covers px1..py2 in the frame's coordinates, and the axes window covers the
  // frame's whole world range.
  g.plot = CreateWindow_Graphics(frame, px1, py1, px2, py2);
  if (!g.plot) return false;
  double fx1, fy1, fx2, fy2;
  GetScaling_Graphics(frame, fx1, fy1, fx2, fy2);
  g.axes = CreateWindow_Graphics(frame, fx1, fy1, fx2, fy2);
  if (!g.axes) {
    RemoveWindow_Graphics(g.plot);
    return false;
  }
  // The fonts must be stored first, because RescaleGraphWindow_Graph, called from
  // InitLayout_Graph, sets them and measures text with them.
  g.titleFont = titleFont;
  g.titleSize = titleSize;
  g.axisFont = axisFont;
  g.axisSize = axisSize;
  InitLayout_Graph(g, xmin, ymin, xmax, ymax, xTransform, yTransform);
  return true;
}

bool Total_Graph(Graph& g, GraphicsWindow* frame, double px1, double py1, double px2, double py2, double xmin,
                 double ymin, double xmax, double ymax, uint8_t xTransform, uint8_t yTransform, int16_t titleFont,
                 int16_t titleSize, int16_t axisFont, int16_t axisSize, uint8_t mode, int32_t xTicks,
                 int32_t yTicks, StrIn xTitle, StrIn yTitle, StrIn xUnit, StrIn yUnit) {
  if (!Create_Graph(g, frame, px1, py1, px2, py2, xmin, ymin, xmax, ymax, xTransform, yTransform, titleFont,
                    titleSize, axisFont, axisSize))
    return false;
  // Only runs when the windows were created; a failed Create_Graph returns false at once.
  InitTotal_Graph(g, mode, xTicks, yTicks, xTitle, yTitle, xUnit, yUnit);
  return true;
}

void InitTotal_Graph(Graph& g, uint8_t mode, int32_t xTicks, int32_t yTicks, StrIn xTitle, StrIn yTitle,
                     StrIn xUnit, StrIn yUnit) {
  g.mode = mode;
  g.xAxis.tickCount = xTicks;
  g.yAxis.tickCount = yTicks;
  Assign_Strings(g.xAxis.title.text, xTitle);
  Assign_Strings(g.yAxis.title.text, yTitle);
  Assign_Strings(g.xAxis.unit, xUnit);
  Assign_Strings(g.yAxis.unit, yUnit);
  // The titles' places depend on the mode and the texts just set.
  RescaleGraphWindow_Graph(g, g.xAxis.start, g.yAxis.start, g.xAxis.end, g.yAxis.end, g.xAxis.start,
                           g.yAxis.start);
}

void InitLayout_Graph(Graph& g, double xmin, double ymin, double xmax, double ymax, uint8_t xTransform,
                      uint8_t yTransform) {
  // Mode 1 lets the axes cross at a chosen point; the layout here has them meet at (xmin, ymin).
  g.mode = 1;
  g.title1.text[0] = g.title2.text[0] = 0;
  g.title1.colour = g.title2.colour = kBlack;
  g.title1.along = g.title1.across = g.title2.along = g.title2.across = 0;
  DefaultAxis(g.xAxis, false, xTransform);
  DefaultAxis(g.yAxis, true, yTransform);
  RescaleGraphWindow_Graph(g, xmin, ymin, xmax, ymax, xmin, ymin);
}

void RescaleGraphWindow_Graph(Graph& g, double xmin, double ymin, double xmax, double ymax, double yAxisX,
                              double xAxisY) {
  // Returns at once once Delete_Graph has nulled the windows.
  if (!g.frame || !g.axes || !g.plot) return;
  double fx1, fy1, fx2, fy2, px1, py1, px2, py2;
  GetScaling_Graphics(g.frame, fx1, fy1, fx2, fy2);
  GetWindow_Graphics(g.plot, g.frame, px1, py1, px2, py2);
  SetScaling_Graphics(g.plot, xmin, ymin, xmax, ymax);
  // mx and my are data units per frame unit. Example: frame 0..1, plot 0.2..0.9, data 0..7 gives
  // mx 10, so the axes window spans -2..8 and its data coordinates match the plot's.
  const double mx = (xmax - xmin) / (px2 - px1);
  const double my = (ymax - ymin) / (py2 - py1);
  // A plot of zero width or height gives a non-finite factor, and the axes window then keeps its
  // old scaling.
  if (std::isfinite(mx) && std::isfinite(my))
    SetScaling_Graphics(g.axes, xmin - mx * (px1 - fx1), ymin - my * (py1 - fy1), xmax + mx * (fx2 - px2),
                        ymax + my * (fy2 - py2));

  SetFont_Graphics(g.plot, g.titleFont, FontSize(g.titleSize), 0);
  SetFont_Graphics(g.frame, g.titleFont, FontSize(g.titleSize), 0);
  SetFont_Graphics(g.axes, g.axisFont, FontSize(g.axisSize), 0);
  const double th = TextHeight_Graphics(g.axes);

  // Only mode 1 uses the given crossing point. Other modes put the axes at the range's low edges,
  // with the ticks turned inside the plot.
  const double xPosition = g.mode == 1 ? xAxisY : ymin;
  const double yPosition = g.mode == 1 ? yAxisX : xmin;

  GraphAxis& x = g.xAxis;
  x.start = xmin;
  x.end = xmax;
  x.position = xPosition;
  if (g.mode != 1) x.tickStyle = 0;
  // Ticks of the horizontal axis are 0.3 text heights long. Those of the vertical axis run in x,
  // so they are 1% of the x span.
  x.tickLength = 0.3 * th;
  x.title.along = IdealStart(TextWidth_Graphics(g.axes, x.title.text), xmin, xmax, yPosition);
  // The title sits 2.88 text heights to the smaller-y side of the axis line.
  x.title.across = xPosition - 2.88 * th;

  GraphAxis& y = g.yAxis;
  y.start = ymin;
  y.end = ymax;
  y.position = yPosition;
  if (g.mode != 1) y.tickStyle = 1;
  y.tickLength = 0.01 * (x.end - x.start);
  const int32_t letters = Length_Strings(y.title.text);
  // Adding (letters-1) text heights makes along the top letter, so the stack DrawAxisTitle draws
  // downward is centred like a text of letters*th.
  y.title.along = IdealStart(letters * th, ymin, ymax, xPosition) + (letters - 1) * th;
  char topLabel[81];
  // The top label's width stands for the width of the tick labels, so the title clears them with
  // one "H" width to spare.
  LabelText(y, ymax, topLabel);
  y.title.across = yPosition - (3 * y.tickLength + TextWidth_Graphics(g.axes, topLabel) +
                                TextWidth_Graphics(g.axes, "H"));

  // title1 is centred about 0.5 and placed 1.1 text heights below 1, in frame coordinates; title2
  // keeps whatever place it was given.
  g.title1.along = 0.5 - 0.5 * TextWidth_Graphics(g.frame, g.title1.text);
  g.title1.across = 1 - 1.1 * TextHeight_Graphics(g.frame);
}

void DrawGraph_Graph(Graph& g) {
  if (!g.frame || !g.axes) return;
  // Grids are drawn first, so the axis lines, labels and titles are drawn over them.
  if (g.xAxis.grid) DrawGrid(g.axes, g.xAxis, g.yAxis.start, g.yAxis.end);
  if (g.yAxis.grid) DrawGrid(g.axes, g.yAxis, g.xAxis.start, g.xAxis.end);
  DrawTitle(g.frame, g.title1);
  DrawTitle(g.frame, g.title2);
  for (const GraphAxis* a : {&g.xAxis, &g.yAxis}) {
    DrawAxisLine(g.axes, *a);
    DrawTicLabels_Graph(g.axes, *a);
    DrawAxisTitle(g.axes, *a);
  }
  // Mode 0 closes the box. It draws copies of the axes at the top and right edges, with ticks
  // turned inward and no labels.
  if (g.mode == 0) {
    GraphAxis top = g.xAxis;
    top.position = g.yAxis.end;
    top.tickStyle = 1;
    DrawAxisLine(g.axes, top);
    GraphAxis right = g.yAxis;
    right.position = g.xAxis.end;
    right.tickStyle = 0;
    DrawAxisLine(g.axes, right);
  }
}

void DrawAxis_Graph(Graph& g, bool vertical, double start, double end, double position, uint8_t format,
                    int16_t digits, bool labelSide, StrIn title) {
  if (!g.axes) return;
  // Draws from a copy, so the graph's own axes keep their settings.
  GraphAxis a = vertical ? g.yAxis : g.xAxis;
  a.start = start;
  a.end = end;
  a.position = position;
  a.labelFormat = format;
  a.digits = digits;
  a.labelSide = labelSide;
  Assign_Strings(a.title.text, title);
  DrawAxisLine(g.axes, a);
  DrawTicLabels_Graph(g.axes, a);
  DrawAxisTitle(g.axes, a);
}

void DrawTicLabels_Graph(GraphicsWindow* w, const GraphAxis& axis) {
  if (!w) return;
  SetRGBForeColor_Graphics(w, axis.labelColour);
  const double th = TextHeight_Graphics(w);
  double line;
  // Horizontal labels go 1.55 text heights below the axis on labelSide, else 0.55 above it.
  // Vertical labels start 1.5 tick lengths right of the axis, or end 0.5 tick lengths left of it.
  if (!axis.vertical) line = axis.labelSide ? axis.position - 1.55 * th : axis.position + 0.55 * th;
  else line = axis.labelSide ? axis.position + 1.5 * axis.tickLength : axis.position - 0.5 * axis.tickLength;
  // Format 5 draws no labels.
  if (axis.labelFormat == 5 || axis.tickCount < 2) return;
  const double step = (axis.end - axis.start) / (axis.tickCount - 1);
  char label[81];
  // Labels wider (or, on a vertical axis, taller) than the room between
  // two ticks would run into each other: only every n-th tick is labelled
  // then, the first always.
  int32_t h0 = 0, v0 = 0, h1 = 0, v1 = 0;
  WindowToLocal_Graphics(w, axis.vertical ? axis.position : axis.start, axis.vertical ? axis.start : axis.position,
                         h0, v0);
  WindowToLocal_Graphics(w, axis.vertical ? axis.position : axis.start + step,
                         axis.vertical ? axis.start + step : axis.position, h1, v1);
  // room is the pixel distance between the first two ticks.
  const double room = std::fabs(axis.vertical ? double(v1 - v0) : double(h1 - h0));
  double need = 0;
  if (axis.vertical) {
    int32_t a = 0, b = 0, c = 0, e = 0;
    WindowToLocal_Graphics(w, 0, 0, a, b);
    WindowToLocal_Graphics(w, 0, th, c, e);
    // A vertical label needs its text height plus one pixel.
    need = std::fabs(double(e - b)) + 1;
  } else {
    for (int32_t i = 0; i < axis.tickCount; ++i) {
      LabelText(axis, axis.start + i * step, label);
      TrimLeading_Strings(label, ' ');
      TrimTrailing_Strings(label, ' ');
      double x0 = 0, y0 = 0;
      int32_t a = 0, b = 0, c = 0, e = 0;
      WindowToLocal_Graphics(w, x0, y0, a, b);
      WindowToLocal_Graphics(w, x0 + TextWidth_Graphics(w, label), y0, c, e);
      // A horizontal label needs the widest trimmed label plus 4 pixels.
      need = std::max(need, std::fabs(double(c - a)) + 4);
    }
  }
  int32_t every = 1;
  if (room > 0 && std::isfinite(room))
    while (every < axis.tickCount - 1 && every * room < need) ++every;
  for (int32_t i = 0; i < axis.tickCount; ++i) {
    if (i % every != 0) continue;
    const double v = axis.start + i * step;
    LabelText(axis, v, label);
    const double width = TextWidth_Graphics(w, label);
    if (!axis.vertical) Text_Graphics(w, v - width / 2, line, label);
    else Text_Graphics(w, axis.labelSide ? line : line - width, v - th / 2, label);
  }
}

void Delete_Graph(Graph& g) {
  // The frame is left in place. Nulling both pointers makes later rescales and draws return at
  // once.
  RemoveWindow_Graphics(g.axes);
  RemoveWindow_Graphics(g.plot);
  g.axes = g.plot = nullptr;
}

// --- nice values -------------------------------------------------------------------------

double NiceValue_Graph(double x, int32_t kind) {
  int32_t m, step;
  // The kinds are those of Nice: 0 nearest, 1 up, 2 down among 1-2-5-10, 3 up and 4 down in
  // tenths.
  return Nice(x, kind, m, step);
}

void NiceValues_Graph(double& low, double& high, int32_t ticks, int32_t& tickCount) {
  tickCount = ticks;
  // An empty, reversed or non-finite range returns low and high unchanged, with tickCount equal to
  // ticks.
  if (!(low < high) || !std::isfinite(low) || !std::isfinite(high)) return;
  int32_t mLo, sLo, mHi, sHi;
  // low is rounded down and high up, in tenths. Example: 2 and 7.4 become 2 and 8.
  double lo = Nice(low, 4, mLo, sLo);
  double hi = Nice(high, 3, mHi, sHi);
  double d;
  int64_t nUp, nDown;
  if (mHi >= 0 && mLo >= 0) {
    // When both ends are at least 0, the interval is the step of high's tenths: 8/(80/10) = 1. lo
    // is then made a multiple of it, giving 6 intervals from 2 to 8.
    d = hi / (mHi / sHi);
    lo = std::trunc(lo / d) * d;
    nUp = RoundInt((hi - lo) / d);
    nDown = 0;
  } else if (mHi >= 0) {
    // With zero inside the range, the interval comes from the larger end. The other end is rounded
    // outward to a multiple of it, so zero falls on a tick, and the intervals above and below zero
    // are counted apart.
    if (hi >= -lo) {
      d = hi / (mHi / sHi);
      lo = std::floor(lo / d) * d;
    } else {
      d = lo / (mLo / sLo);
      hi = std::ceil(hi / d) * d;
    }
    nUp = RoundInt(hi / d);
    nDown = std::llabs(RoundInt(lo / d));
  } else {
    // When both ends are below 0, the interval comes from low's tenths. The negated m makes d
    // positive.
    d = lo / (mLo / sLo);
    hi = std::trunc(hi / d) * d;
    nUp = std::llabs(RoundInt((hi - lo) / d));
    nDown = 0;
  }
  if (!std::isfinite(d) || d == 0) return;
  if (nUp + nDown > 0) {
    low = lo;
    high = hi;
    // In the example, TickCount(6, 0, 5) gives 7, so the range becomes 2..8 with 7 marks.
    tickCount = TickCount(nUp, nDown, ticks);
  }
}

// --- scale bars ---------------------------------------------------------------------------

void DrawXScaleBar_Graph(GraphicsWindow* w, int32_t kind, double xFraction, double yFraction,
                         double lengthFraction, StrIn unit, int32_t width) {
  DrawBar(w, false, kind, xFraction, yFraction, lengthFraction, unit, width);
}

void DrawYScaleBar_Graph(GraphicsWindow* w, int32_t kind, double xFraction, double yFraction,
                         double lengthFraction, StrIn unit, int32_t width) {
  DrawBar(w, true, kind, xFraction, yFraction, lengthFraction, unit, width);
}

void DrawScaleBar_Graph(GraphicsWindow* w, int32_t kind, double xFraction, double yFraction,
                        double xLengthFraction, double yLengthFraction, StrIn xUnit, StrIn yUnit, int32_t xWidth,
                        int32_t yWidth) {
  // Both bars share the anchor and the kind.
  DrawXScaleBar_Graph(w, kind, xFraction, yFraction, xLengthFraction, xUnit, xWidth);
  DrawYScaleBar_Graph(w, kind, xFraction, yFraction, yLengthFraction, yUnit, yWidth);
}
