#include "platform/PDrawPort.h"
#include "platform/PDrawVector.h"
#include "platform/PFonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pdraw {

namespace {
uint32_t Opaque(const RGBColour& c) { return 0xFF000000u | Pixel(c); }
}  // namespace

// --- vector ports ------------------------------------------------------------
// A vector port's drawing becomes paths, text and images of its page in
// the order drawn; its local coordinates are the page's user space.

// The port's page, NIL for a pixel port (and while it records a picture,
// which takes pixels).
PPdfPage* Vector(PPort* p) { return p && p->vector && !p->recording ? p->vector : nullptr; }

// Clips the page to the rectangles within the port; FALSE when nothing is
// left to draw into (and nothing was written).
bool ClipVector(PPdfPage& pg, const PPort* p, const std::vector<PRect>& rects) {
  bool any = false;
  for (const PRect& c : rects) {
    PRect s;
    if (!SectRect_PTypes(c, p->bounds, s)) continue;
    pg.Int(s.left);
    pg.Int(s.top);
    pg.Int(int64_t(s.right) - s.left);
    pg.Int(int64_t(s.bottom) - s.top);
    pg.Op("re");
    any = true;
  }
  if (any) pg.Op("W n");
  return any;
}


// Sets what painting (filling, or stroking) in the mode with the pattern
// puts down, as the pixel modes do on each pixel: copy sets the pattern's
// set bits to the fore and its clear bits to the back colour, or sets only
// the set bits, bit-clear sets them to the back colour, and XOR inverts
// where they are set (the difference from white). FALSE when the paint
// would change nothing.
bool SetPaint(PPdfPage& pg, int16_t mode, const PPattern& pat, const RGBColour& fg, const RGBColour& bg,
              bool stroke) {
  int m = mode & 7;
  const uint8_t flip = m >= 4 ? 0xFF : 0;
  if (m >= 4) m -= 4;
  uint8_t rows[8];
  bool all = true, none = true;
  for (int i = 0; i < 8; ++i) {
    rows[i] = uint8_t(pat.rows[i] ^ flip);
    all = all && rows[i] == 0xFF;
    none = none && rows[i] == 0;
  }
  const RGBColour white{0xFFFF, 0xFFFF, 0xFFFF};
  const RGBColour set = m == 0 || m == 1 ? fg : m == 3 ? bg : white;
  if (none && m != 0) return false;
  if (m == 2) pg.Difference();
  if (all || none) {
    const RGBColour& c = all ? set : bg;
    pg.Colour(c.red, c.green, c.blue, stroke);
    return true;
  }
  // A pattern of mixed bits is a tile repeated from the origin, as the
  // pixel modes take a pixel's bit from its coordinates modulo 8; the
  // document holds each tile once however often it is used.
  uint64_t bits = 0;
  std::memcpy(&bits, rows, 8);
  pg.Tile(bits, Opaque(set), m == 0 ? Opaque(bg) : 0u, stroke);
  return true;
}

// Strokes the port's waiting lines. The pen hangs right and below each
// point, so its centre follows the line, and a stroke of a 1 x 1 square
// scaled to the pen covers what the pixels would.
void FlushLines(PPort* p) {
  PendingLines& l = p->pending;
  if (l.points.empty()) return;
  PPdfPage& pg = *p->vector;
  const size_t mark = pg.Mark();
  pg.Save();
  if (ClipVector(pg, p, l.clip) && SetPaint(pg, l.mode, l.pat, l.fg, l.bg, true)) {
    const bool round = l.penW == l.penH;
    if (round) {
      pg.Transform(1, 0, 0, 1, l.penW / 2.0, l.penH / 2.0);
      pg.Int(l.penW);
      pg.Op("w 2 J 1 j");
    } else {
      pg.Transform(l.penW, 0, 0, l.penH, l.penW / 2.0, l.penH / 2.0);
      pg.Op("1 w 2 J 1 j");
    }
    const double sx = 1.0 / l.penW, sy = 1.0 / l.penH;
    for (size_t k = 0; k < l.starts.size(); ++k) {
      const size_t end = k + 1 < l.starts.size() ? l.starts[k + 1] : l.points.size();
      const PPoint* q = l.points.data();
      if (round) {
        pg.MoveI(q[l.starts[k]].h, q[l.starts[k]].v);
        for (size_t i = l.starts[k] + 1; i < end; ++i) pg.LineI(q[i].h, q[i].v);
      } else {
        pg.Move(q[l.starts[k]].h * sx, q[l.starts[k]].v * sy);
        for (size_t i = l.starts[k] + 1; i < end; ++i) pg.Line(q[i].h * sx, q[i].v * sy);
      }
    }
    pg.Op("S");
    pg.Restore();
  } else {
    pg.Rollback(mark);
  }
  l.points.clear();
  l.starts.clear();
}


// The arc of the ellipse about (cx, cy) with radii rx, ry from angle a0 to
// a1 (radians, y downwards; backwards when a1 < a0), as curves of at most a
// quarter turn, joined to the path by a line or begun by a move.
void VectorArc(PPdfPage& pg, double cx, double cy, double rx, double ry, double a0, double a1, bool move) {
  const int n = std::max(1, int(std::ceil(std::fabs(a1 - a0) / (M_PI / 2) - 1e-9)));
  const double step = (a1 - a0) / n, k = 4.0 / 3.0 * std::tan(step / 4);
  if (move)
    pg.Move(cx + rx * std::cos(a0), cy + ry * std::sin(a0));
  else
    pg.Line(cx + rx * std::cos(a0), cy + ry * std::sin(a0));
  for (int i = 0; i < n; ++i) {
    const double t0 = a0 + i * step, t1 = t0 + step;
    const double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
    pg.Curve(cx + rx * (c0 - k * s0), cy + ry * (s0 + k * c0), cx + rx * (c1 + k * s1), cy + ry * (s1 - k * c1),
             cx + rx * c1, cy + ry * s1);
  }
}

void VectorEllipse(PPdfPage& pg, const PRect& r) {
  const double w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  VectorArc(pg, r.left + w / 2.0, r.top + h / 2.0, w / 2.0, h / 2.0, 0, 2 * M_PI, true);
  pg.Op("h");
}

void VectorRoundRect(PPdfPage& pg, const PRect& r, double ow, double oh) {
  const double w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  const double rx = std::min(std::max(ow, 0.0) / 2.0, w / 2.0), ry = std::min(std::max(oh, 0.0) / 2.0, h / 2.0);
  if (rx <= 0 || ry <= 0) {
    pg.Rect(r.left, r.top, w, h);
    return;
  }
  VectorArc(pg, r.right - rx, r.top + ry, rx, ry, -M_PI / 2, 0, true);
  VectorArc(pg, r.right - rx, r.bottom - ry, rx, ry, 0, M_PI / 2, false);
  VectorArc(pg, r.left + rx, r.bottom - ry, rx, ry, M_PI / 2, M_PI, false);
  VectorArc(pg, r.left + rx, r.top + ry, rx, ry, M_PI, 1.5 * M_PI, false);
  pg.Op("h");
}

// The wedge from the centre of r between two angles (0 = twelve o'clock,
// clockwise), reaching well beyond the oval.
void VectorWedge(PPdfPage& pg, const PRect& r, int32_t start, int32_t arc) {
  const double w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  if (arc >= 360 || arc <= -360) {
    pg.Rect(r.left - 1, r.top - 1, w + 2, h + 2);
    return;
  }
  const double cx = r.left + w / 2.0, cy = r.top + h / 2.0;
  const double a0 = (start - 90) * M_PI / 180.0, a1 = (start + arc - 90) * M_PI / 180.0;
  pg.Move(cx, cy);
  VectorArc(pg, cx, cy, 2 * w, 2 * h, a0, a1, false);
  pg.Op("h");
}

// A line of a vector port joins the waiting lines when it has their state
// (XOR lines are stroked one by one, as their pixels are inverted line by
// line).
void VectorLine(PPort* p, int32_t h0, int32_t v0, int32_t h1, int32_t v1) {
  const int32_t pw = std::max(p->penW, 0), ph = std::max(p->penH, 0);
  if (pw == 0 || ph == 0) return;
  // Far ends are cut to the port, which keeps the context's numbers small.
  const PRect& b = p->bounds;
  const int64_t far = int64_t(1) << 20;
  if (std::llabs(int64_t(h0) - b.left) > far || std::llabs(int64_t(h1) - b.left) > far ||
      std::llabs(int64_t(v0) - b.top) > far || std::llabs(int64_t(v1) - b.top) > far) {
    double x0 = h0, y0 = v0, x1 = h1, y1 = v1;
    if (!ClipSegment(x0, y0, x1, y1, b.left - pw - 2.0, b.top - ph - 2.0, b.right + 2.0, b.bottom + 2.0)) return;
    h0 = int32_t(std::lround(x0));
    v0 = int32_t(std::lround(y0));
    h1 = int32_t(std::lround(x1));
    v1 = int32_t(std::lround(y1));
  }
  PendingLines& l = p->pending;
  const bool inverts = ((p->penMode & 7) % 4) == 2;
  if (!l.points.empty() &&
      (inverts || l.fg != p->fg || l.bg != p->bg || l.penW != pw || l.penH != ph || l.mode != p->penMode ||
       std::memcmp(l.pat.rows, p->penPat.rows, 8) != 0 || l.clip != p->clip.rects))
    FlushLines(p);
  if (l.points.empty()) {
    l.fg = p->fg;
    l.bg = p->bg;
    l.penW = pw;
    l.penH = ph;
    l.mode = p->penMode;
    l.pat = p->penPat;
    l.clip = p->clip.rects;
  }
  if (l.points.empty() || !(l.points.back() == PPoint{h0, v0})) {
    l.starts.push_back(l.points.size());
    l.points.push_back(PPoint{h0, v0});
  }
  l.points.push_back(PPoint{h1, v1});
}

// Text of a vector port: text of the page at the pen's place, in the
// standard font of the drawing font's family, so the document's text can be
// searched and extracted.
void VectorText(PPort* p, const char* text, int32_t n, PPoint start, const RGBColour& ink, bool inverts,
                const std::vector<PRect>& rects) {
  FlushLines(p);
  PPdfPage& pg = *p->vector;
  const int16_t size = p->size > 0 ? p->size : 12;
  const PPdfFont* font = PageFont_PFonts(p->font, size, p->face);
  const uint8_t* table = PageCodes_PFonts();
  static thread_local std::vector<uint8_t> codes;
  codes.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) codes[size_t(i)] = table[uint8_t(text[i])];
  const size_t mark = pg.Mark();
  pg.Save();
  if (ClipVector(pg, p, rects)) {
    if (inverts) pg.Difference();
    const RGBColour c = inverts ? RGBColour{0xFFFF, 0xFFFF, 0xFFFF} : ink;
    pg.Colour(c.red, c.green, c.blue, false);
    pg.Text(font, size, start.h, start.v, codes.data(), codes.size());
    pg.Restore();
  } else {
    pg.Rollback(mark);
  }
}

// Pixels copied into a vector port: an image of the source over dr, each
// pixel as the copy modes treat it (source-or and bit-clear leave white
// source pixels out, XOR inverts where the source is dark).
void VectorImage(cairo_surface_t* srcSurface, const PRect& srcBounds, const PRect& sr, PPort* dst, const PRect& dr,
                 int16_t mode, const PRegion* mask) {
  FlushLines(dst);
  std::vector<PRect> rects;
  MaskedClipRects(dst, dr, mask, rects);
  if (rects.empty()) return;
  const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  const int m = mode & 7;
  const uint32_t bg = Pixel(dst->bg);
  const bool masked = m == 1 || m == 3;
  std::vector<uint8_t> rgb(size_t(sw) * sh * 3), alpha(masked ? size_t(sw) * sh : 0);
  cairo_surface_flush(srcSurface);
  const uint32_t* from = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(srcSurface));
  const int32_t fromStride = cairo_image_surface_get_stride(srcSurface) / 4;
  for (int32_t y = 0; y < sh; ++y) {
    const int32_t v = sr.top + y;
    for (int32_t x = 0; x < sw; ++x) {
      const int32_t h = sr.left + x;
      const bool inside = from && h >= srcBounds.left && h < srcBounds.right && v >= srcBounds.top && v < srcBounds.bottom;
      const uint32_t s = inside ? from[size_t(v - srcBounds.top) * fromStride + (h - srcBounds.left)] & 0x00FFFFFFu
                                : 0x00FFFFFFu;
      const bool ink = s != 0x00FFFFFFu;
      uint32_t out = s;
      switch (m) {
        case 2:
        case 4: out = ~s & 0x00FFFFFFu; break;
        case 3: out = bg; break;
        default: break;
      }
      const size_t at = size_t(y) * sw + x;
      rgb[at * 3] = uint8_t(out >> 16);
      rgb[at * 3 + 1] = uint8_t(out >> 8);
      rgb[at * 3 + 2] = uint8_t(out);
      if (masked) alpha[at] = ink ? 0xFF : 0;
    }
  }
  PPdfPage& pg = *dst->vector;
  const size_t mark = pg.Mark();
  pg.Save();
  if (ClipVector(pg, dst, rects)) {
    if (m == 2) pg.Difference();
    pg.Image(rgb.data(), masked ? alpha.data() : nullptr, sw, sh, dr.left, dr.top, dr.right - dr.left,
             dr.bottom - dr.top);
    pg.Restore();
  } else {
    pg.Rollback(mark);
  }
}

}  // namespace pdraw
