// Fast and faithful drawing of sampled traces of any length.
//
// A trace of n equidistant samples is turned into at most one point per
// sample (point form, when samples lie a pixel or more apart) or into the
// lowest and highest pixel row per pixel column (column form), kept in one
// of the window's 40 polyline slots and drawn from there. The slot can be
// drawn again later without the samples, e.g. in the background colour to
// erase the previous sweep. Work is linear in the samples, and nothing is
// allocated per sample: the slot buffer is sized by the window's width and
// reused.
//
// Pairs of x and y arrays (polyvectors) and point clouds (marker lists) are
// drawn directly, without a slot.
#pragma once
#include <cstdint>

#include "window/GraphBase.h"

// Pixel value of a gap (an invalid sample); valid values are clamped to
// -32766..32766.
constexpr int16_t kGap_GraphPoly = -32768;

void InitModule_GraphPoly();

// --- traces into slots ---------------------------------------------------------------
// Sample i lies at world x = xStart + i * xWidth / n. The real forms use
// the window's REAL scaling, the 16-bit form its INTEGER scaling (x and
// y). Nothing for a NIL window or samples, n <= 0 or a slot outside
// 0..39; the trace replaces what the slot held. update: copy an offscreen
// window to its parent afterwards.
void PolylineReal_GraphPoly(GraphicsWindow* w, int32_t slot, double xStart, double xWidth, const float* samples,
                            int32_t n, bool lines, bool markers, bool update);
void PolylineLongReal_GraphPoly(GraphicsWindow* w, int32_t slot, double xStart, double xWidth,
                                const double* samples, int32_t n, bool lines, bool markers, bool update);
void PolylineInt16_GraphPoly(GraphicsWindow* w, int32_t slot, double xStart, double xWidth,
                             const int16_t* samples, int32_t n, bool lines, bool markers, bool update);
// Draws the slot's entries again with the window's current pen, colour
// and marker (nothing on the printer).
void Draw_GraphPoly(GraphicsWindow* w, int32_t slot);
// Forgets the slot's entries; the buffer stays.
void Clear_GraphPoly(GraphicsWindow* w, int32_t slot);
// World y-limits of a slot's values (REAL scaling at the time of the
// call); NaN takes the window's edge; low = high = 0 removes the limits.
void SetPolylineYLimits_GraphPoly(GraphicsWindow* w, int32_t slot, double low, double high);
// Columns between markers of column-form slots; <= 0: no such markers.
void SetMarkerSpacing_GraphPoly(GraphicsWindow* w, int32_t n);
// Kept for callers; traces are not persistent.
void SetPersistency_GraphPoly(GraphicsWindow* w, bool on);

// --- direct drawing ---------------------------------------------------------------------
// A line through (xs[i], ys[i]); an invalid x or y lifts the pen.
void PolyvectorReal_GraphPoly(GraphicsWindow* w, const float* xs, const float* ys, int32_t n, bool update);
void PolyvectorLongReal_GraphPoly(GraphicsWindow* w, const double* xs, const double* ys, int32_t n,
                                  bool update);
void PolyvectorInt16_GraphPoly(GraphicsWindow* w, const int16_t* xs, const int16_t* ys, int32_t n,
                               bool update);
// The current marker at every point with valid coordinates.
void MarkerListReal_GraphPoly(GraphicsWindow* w, const float* xs, const float* ys, int32_t n, bool update);
void MarkerListLongReal_GraphPoly(GraphicsWindow* w, const double* xs, const double* ys, int32_t n,
                                  bool update);
void MarkerListInt16_GraphPoly(GraphicsWindow* w, const int16_t* xs, const int16_t* ys, int32_t n,
                               bool update);
