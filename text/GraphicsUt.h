// Fractional positions in a graphics window and text anchoring: places
// given as fractions of the window's world range, and the baseline start at
// which a text must be written so that a chosen point of its box lies on a
// given point.
#pragma once

#include "core/Strings.h"
#include "window/GraphBase.h"

void InitModule_GraphicsUt();

// x1 + f * (x2 - x1) and y1 + f * (y2 - y1) of w's REAL world range.
double XValue_GraphicsUt(GraphicsWindow* w, double f);
double YValue_GraphicsUt(GraphicsWindow* w, double f);
// (x - x1) / (x2 - x1) and (y - y1) / (y2 - y1); 0 for NIL.
double XFraction_GraphicsUt(GraphicsWindow* w, double x);
double YFraction_GraphicsUt(GraphicsWindow* w, double y);

// Anchors of a text's box (world y grows upwards):
// 0 top-left, 1 top-centre, 2 top-right, 3 middle-left, 4 centre,
// 5 middle-right, 6 baseline-left, 7 baseline-centre, 8 baseline-right.
// Any other anchor gives the text's width and height in (px, py).
void GetTextPos_GraphicsUt(GraphicsWindow* w, double x, double y, StrIn text, int32_t anchor, double& px,
                           double& py);
