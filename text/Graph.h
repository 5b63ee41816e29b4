// Labelled x-y graphs in a graphics window, tidy numbers for axis ranges,
// and scale bars.
//
// A Graph occupies a frame window and owns two sub-windows of it: the axes
// window over the whole frame (axes, tick labels, axis titles and grids),
// scaled so that data coordinates fall on the same pixels as in the plot
// window, and the plot window at the plot rectangle, scaled to the data
// ranges, into which the owner draws its curves.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "window/GraphBase.h"

// A text placed in world coordinates. Horizontal: (along, across) is the
// start of its baseline. The title of a vertical axis: along is the
// baseline of its top letter, across the x of the letter column.
struct GraphText {
  double along;
  double across;
  char text[160];
  RGBColour colour;
};

struct GraphAxis {
  double start;        // world value at the first tick
  double end;          // world value at the last tick
  double position;     // where the axis line lies in the other direction
  double tickLength;   // world units of the other direction
  int32_t tickCount;   // tick marks including both ends (at least 2)
  // 0 ticks above a horizontal / left of a vertical axis, 1 below / right,
  // 2 both sides.
  uint8_t tickStyle;
  char unit[16];       // appended to the labels
  RGBColour axisColour;
  double ownerValue1;  // kept for the owner (0.0005 after layout)
  double gridStep;     // tick intervals between grid lines (0.5: two per interval)
  double ownerValue2;  // kept for the owner (0.0002 x, 0.0001 y after layout)
  RGBColour gridColour;
  bool grid;
  bool vertical;       // FALSE for the x axis, TRUE for the y axis
  // The labels show the tick value transformed: 0 itself, 1 ten to its
  // power, 2 its reciprocal, 3 its square, 4 its square root.
  uint8_t transform;
  GraphText title;
  // 0 truncated integer, 1 rounded integer, 2 fixed with `digits` decimals,
  // 3 exponent notation in `digits` characters, 4 engineering notation in
  // `digits` characters, 5 no labels, 6 time of day (milliseconds when
  // digits > 0).
  uint8_t labelFormat;
  int16_t digits;
  RGBColour labelColour;
  // Horizontal axis: TRUE labels below; vertical axis: TRUE labels right.
  bool labelSide;
};

struct Graph {
  GraphicsWindow* frame;  // the window the graph occupies
  GraphicsWindow* axes;   // sub-window over the whole frame
  GraphicsWindow* plot;   // sub-window at the plot rectangle
  GraphText title1;       // centred at the top of the frame by rescaling
  GraphText title2;       // placed by the owner
  GraphAxis xAxis;
  GraphAxis yAxis;
  // 0 closed frame, 1 axes at given positions (they may cross), other:
  // axes at the lower and left edges without the upper and right lines.
  uint8_t mode;
  int16_t titleFont;
  int16_t titleSize;  // points, before the program's font factor
  int16_t axisFont;
  int16_t axisSize;
};

void InitModule_Graph();

// --- axis graphs ---------------------------------------------------------------------
// Creates the plot window at px1..px2, py1..py2 (the frame's world
// coordinates) and the axes window over the frame's world range, stores
// the fonts and lays the graph out. FALSE (and no sub-window left) when
// the frame is NIL or a window cannot be made.
bool Create_Graph(Graph& g, GraphicsWindow* frame, double px1, double py1, double px2, double py2, double xmin,
                  double ymin, double xmax, double ymax, uint8_t xTransform, uint8_t yTransform, int16_t titleFont,
                  int16_t titleSize, int16_t axisFont, int16_t axisSize);
// Create_Graph, then InitTotal_Graph.
bool Total_Graph(Graph& g, GraphicsWindow* frame, double px1, double py1, double px2, double py2, double xmin,
                 double ymin, double xmax, double ymax, uint8_t xTransform, uint8_t yTransform, int16_t titleFont,
                 int16_t titleSize, int16_t axisFont, int16_t axisSize, uint8_t mode, int32_t xTicks,
                 int32_t yTicks, StrIn xTitle, StrIn yTitle, StrIn xUnit, StrIn yUnit);
// Sets the mode, tick counts, axis titles and units, and lays the titles
// out again for the graph's present ranges.
void InitTotal_Graph(Graph& g, uint8_t mode, int32_t xTicks, int32_t yTicks, StrIn xTitle, StrIn yTitle,
                     StrIn xUnit, StrIn yUnit);
// The default layout (mode 1, 5 ticks, engineering labels in 6
// characters, ...), then rescaling with the axes crossing at (xmin, ymin).
void InitLayout_Graph(Graph& g, double xmin, double ymin, double xmax, double ymax, uint8_t xTransform,
                      uint8_t yTransform);
// New data ranges; in mode 1 the y axis stands at x = yAxisX and the x axis
// at y = xAxisY.
void RescaleGraphWindow_Graph(Graph& g, double xmin, double ymin, double xmax, double ymax, double yAxisX,
                              double xAxisY);
// Grids, titles, both axes with labels and titles, and in mode 0 the
// closed frame.
void DrawGraph_Graph(Graph& g);
// One more axis in the axes window: a copy of the y axis (vertical) or the
// x axis with these fields replaced; the graph is not changed.
void DrawAxis_Graph(Graph& g, bool vertical, double start, double end, double position, uint8_t format,
                    int16_t digits, bool labelSide, StrIn title);
// Only the tick labels of an axis.
void DrawTicLabels_Graph(GraphicsWindow* w, const GraphAxis& axis);
// Removes the axes and plot windows; the frame stays.
void Delete_Graph(Graph& g);

// --- nice values -------------------------------------------------------------------------
// Rounds x to 1, 2 or 5 times a power of ten or to tenths of its decade:
// kind 0 nearest, 1 at or above, 2 at or below, 4 down in tenths, 3 (and
// any other) up in tenths. Negative x keeps its direction on the number
// line for the tenths kinds. 0 for 0 and for values that are not finite.
double NiceValue_Graph(double x, int32_t kind);
// Widens low..high to tidy limits and returns the number of tick marks in
// tickCount (with zero on a mark when the range holds it). low = high, a
// reversed range or a value that is not finite: only tickCount := ticks.
void NiceValues_Graph(double& low, double& high, int32_t ticks, int32_t& tickCount);

// --- scale bars ------------------------------------------------------------------------
// A bar of a tidy length (nearest 1, 2 or 5 to lengthFraction of the
// window's range) with its value in engineering notation in `width`
// characters and the unit; its anchor at the fractions of the window's
// world range. Kinds 0..5 (0: right of the anchor / up, label below /
// left; 1: mirrored; 2, 3: apart from the anchor by a gap; 4, 5: as 2, 3
// with end marks). Nothing for NIL.
void DrawXScaleBar_Graph(GraphicsWindow* w, int32_t kind, double xFraction, double yFraction,
                         double lengthFraction, StrIn unit, int32_t width);
void DrawYScaleBar_Graph(GraphicsWindow* w, int32_t kind, double xFraction, double yFraction,
                         double lengthFraction, StrIn unit, int32_t width);
// Both bars from the same anchor with the same kind.
void DrawScaleBar_Graph(GraphicsWindow* w, int32_t kind, double xFraction, double yFraction,
                        double xLengthFraction, double yLengthFraction, StrIn xUnit, StrIn yUnit, int32_t xWidth,
                        int32_t yWidth);
