/*
 * Maps fractions to and from a window's REAL world range by linear interpolation, and moves a
 * text's start point by its measured width and height for a chosen anchor. Repeated init calls
 * return at once.
 */
#include "text/GraphicsUt.h"

#include "window/Graphics.h"

namespace {
bool initialized = false;
}

void InitModule_GraphicsUt() {
  if (initialized) return;
  initialized = true;
  InitModule_Graphics();
}

double XValue_GraphicsUt(GraphicsWindow* w, double f) {
  if (!w) return 0;
  return w->real.x1 + f * (w->real.x2 - w->real.x1);
}

double YValue_GraphicsUt(GraphicsWindow* w, double f) {
  if (!w) return 0;
  return w->real.y1 + f * (w->real.y2 - w->real.y1);
}

double XFraction_GraphicsUt(GraphicsWindow* w, double x) {
  // A zero-width range returns 0 rather than dividing by zero.
  if (!w || w->real.x2 == w->real.x1) return 0;
  return (x - w->real.x1) / (w->real.x2 - w->real.x1);
}

double YFraction_GraphicsUt(GraphicsWindow* w, double y) {
  if (!w || w->real.y2 == w->real.y1) return 0;
  return (y - w->real.y1) / (w->real.y2 - w->real.y1);
}

void GetTextPos_GraphicsUt(GraphicsWindow* w, double x, double y, StrIn text, int32_t anchor, double& px,
                           double& py) {
  const double width = TextWidth_Graphics(w, text);
  const double height = TextHeight_Graphics(w);
  // Example: anchor 4 with width 10 and height 2 at (50, 20) gives (45, 19).
  switch (anchor) {
    case 0: px = x; py = y - height; break;
    case 1: px = x - width / 2; py = y - height; break;
    case 2: px = x - width; py = y - height; break;
    case 3: px = x; py = y - height / 2; break;
    case 4: px = x - width / 2; py = y - height / 2; break;
    case 5: px = x - width; py = y - height / 2; break;
    case 6: px = x; py = y; break;
    case 7: px = x - width / 2; py = y; break;
    case 8: px = x - width; py = y; break;
    default: px = width; py = height; break;
  }
}
