// What the drawing layer's modules share inside the platform: the drawing
// port, a recorded picture, and the procedures with which the pixel ports
// and the vector ports (drawing into a document page) share their work.
// Not for use outside platform/.
#pragma once
#include "platform/PDraw.h"
#include "platform/PPdf.h"

#include <cairo.h>

#include <string>
#include <vector>

// Lines of one drawing state, kept to be stroked as one path: a trace's
// thousands of lines become one path of the document instead of as many.
struct PendingLines {
  std::vector<PPoint> points;
  std::vector<size_t> starts;  // where each run of joined lines begins
  RGBColour fg, bg;
  int32_t penW = 0, penH = 0;
  int16_t mode = 0;
  PPattern pat{};
  std::vector<PRect> clip;
};

struct PPort {
  cairo_surface_t* surface = nullptr;  // RGB24
  PRect bounds;                        // local coordinates of the surface's pixels
  PWindow* window = nullptr;
  bool offscreen = false;
  std::string name;
  RGBColour fg{0, 0, 0};
  RGBColour bg{0xFFFF, 0xFFFF, 0xFFFF};
  PPoint pen;
  int32_t penW = 1, penH = 1;
  int16_t penMode = PatCopy_PDraw;
  PPattern penPat = Black_PTypes;
  PPattern backPat = White_PTypes;
  int32_t penHidden = 0;
  int16_t font = 0, size = 12;
  uint8_t face = 0;
  int16_t txMode = SrcOr_PDraw;
  PRegion clip;
  bool dirty = true;
  // While a picture is recorded, surface and bounds are the picture's.
  bool recording = false;
  // The picture's pixels are still an earlier picture's: they are made
  // white before anything draws into or reads them, unless a copy that
  // covers every one of them comes first (see Whiten).
  bool stale = false;
  cairo_surface_t* savedSurface = nullptr;
  PRect savedBounds;
  // A vector port draws into this page's content instead of pixels; its
  // lines wait in pending until something else is drawn.
  PPdfPage* vector = nullptr;
  PendingLines pending;
};

struct PPicture {
  cairo_surface_t* surface = nullptr;
  PRect frame;
};

namespace pdraw {

// The pixel of a colour in the surfaces' 0x00RRGGBB form.
uint32_t Pixel(const RGBColour& c);
// The port's clip within limit, as rectangles that do not overlap.
void ClipRects(PPort* p, const PRect& limit, std::vector<PRect>& out);
// The same, within a mask region too (none when mask is NIL).
void MaskedClipRects(PPort* p, const PRect& limit, const PRegion* mask, std::vector<PRect>& out);
// Clips the segment to the rectangle; FALSE when it misses.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double xmin, double ymin, double xmax,
                 double ymax);

// --- vector ports (PDrawVector.cpp) ---
// The port's page, NIL for a pixel port (and while it records a picture,
// which takes pixels).
PPdfPage* Vector(PPort* p);
// Clips the page to the rectangles within the port; FALSE when nothing is
// left to draw into (and nothing was written).
bool ClipVector(PPdfPage& pg, const PPort* p, const std::vector<PRect>& rects);
// Sets what painting in the mode with the pattern puts down; FALSE when it
// would change nothing.
bool SetPaint(PPdfPage& pg, int16_t mode, const PPattern& pat, const RGBColour& fg, const RGBColour& bg,
              bool stroke);
// Strokes the port's waiting lines.
void FlushLines(PPort* p);
// Outlines of the page's path: an arc, an ellipse, a rounded rectangle, a wedge.
void VectorArc(PPdfPage& pg, double cx, double cy, double rx, double ry, double a0, double a1, bool move);
void VectorEllipse(PPdfPage& pg, const PRect& r);
void VectorRoundRect(PPdfPage& pg, const PRect& r, double ow, double oh);
void VectorWedge(PPdfPage& pg, const PRect& r, int32_t start, int32_t arc);
// A line, text and copied pixels of a vector port.
void VectorLine(PPort* p, int32_t h0, int32_t v0, int32_t h1, int32_t v1);
void VectorText(PPort* p, const char* text, int32_t n, PPoint start, const RGBColour& ink, bool inverts,
                const std::vector<PRect>& rects);
void VectorImage(cairo_surface_t* srcSurface, const PRect& srcBounds, const PRect& sr, PPort* dst, const PRect& dr,
                 int16_t mode, const PRegion* mask);

}  // namespace pdraw
