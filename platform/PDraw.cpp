#include "platform/PDraw.h"
#include "platform/PDrawVector.h"
#include "platform/PPdf.h"

#include <cairo.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>
#include <sys/mman.h>
#include <tuple>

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

namespace {

PPort* current = nullptr;
bool logging = false;
int32_t logSuppressed = 0;
std::vector<PDrawOp> drawLog;
const std::string emptyName;

constexpr int32_t kMaxSide = 16384;
constexpr int64_t kMaxArea = int64_t(1) << 26;

uint32_t Pixel(const RGBColour& c) {
  return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

RGBColour Colour(uint32_t p) {
  RGBColour c;
  c.red = uint16_t(((p >> 16) & 0xFF) * 257);
  c.green = uint16_t(((p >> 8) & 0xFF) * 257);
  c.blue = uint16_t((p & 0xFF) * 257);
  return c;
}

// The pixels of a large surface come from a mapping whose pages are all
// put in place by the one call that maps them: filling fresh pages one
// fault at a time cost more than the rest of a window's creation (the
// screen alone took some 20 ms at start-up on a virtual machine).
constexpr size_t kMappedSurfaceBytes = 256 * 1024;
const cairo_user_data_key_t kMappedPixels{};

struct MappedPixels {
  void* address;
  size_t bytes;
};

void UnmapPixels(void* data) {
  auto* m = static_cast<MappedPixels*>(data);
  munmap(m->address, m->bytes);
  delete m;
}

cairo_surface_t* MappedSurface(int32_t w, int32_t h) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
  if (stride <= 0) return nullptr;
  const size_t bytes = size_t(stride) * size_t(h);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(p), CAIRO_FORMAT_RGB24, w, h, stride);
  auto* m = new MappedPixels{p, bytes};
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kMappedPixels, m, UnmapPixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    UnmapPixels(m);
    return nullptr;
  }
  return s;
}

void ClearWhite(cairo_surface_t* s) {
  cairo_surface_flush(s);
  unsigned char* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const int32_t w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int32_t y = 0; y < h && d; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(d + size_t(y) * stride);
    std::fill(row, row + w, 0x00FFFFFFu);
  }
  cairo_surface_mark_dirty(s);
}

cairo_surface_t* NewSurface(int32_t w, int32_t h) {
  cairo_surface_t* s = nullptr;
  if (w > 0 && h > 0 && size_t(w) * size_t(h) * 4 >= kMappedSurfaceBytes) s = MappedSurface(w, h);
  if (!s) s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(w, 0), std::max(h, 0));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  ClearWhite(s);
  return s;
}

// The pixels of the last picture killed, kept for the next picture of the
// same size: a picture export records a picture per sweep, and fresh
// pixels of that size cost more (in page faults) than drawing the sweep.
cairo_surface_t* sparePicture = nullptr;
constexpr size_t kSparePictureBytes = size_t(16) << 20;

// The spare comes back with its old pixels (stale); clearing them is left
// to Whiten, since a picture of a window is mostly one copy of the whole
// window, which replaces them all.
cairo_surface_t* PictureSurface(int32_t w, int32_t h, bool& stale) {
  cairo_surface_t* s = sparePicture;
  stale = false;
  if (s && cairo_image_surface_get_width(s) == w && cairo_image_surface_get_height(s) == h) {
    sparePicture = nullptr;
    stale = true;
    return s;
  }
  return NewSurface(w, h);
}

// Clears a picture's stale pixels to white: due before anything touches them.
void Whiten(PPort* p) {
  if (!p || !p->stale) return;
  p->stale = false;
  ClearWhite(p->surface);
}

void KeepSparePicture(cairo_surface_t* s) {
  if (cairo_surface_get_reference_count(s) != 1 ||
      size_t(cairo_image_surface_get_stride(s)) * size_t(cairo_image_surface_get_height(s)) > kSparePictureBytes) {
    cairo_surface_destroy(s);
    return;
  }
  if (sparePicture) cairo_surface_destroy(sparePicture);
  sparePicture = s;
}

bool SizeOK(const PRect& r) {
  int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  return w >= 0 && h >= 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxArea;
}

// Direct access to a port's pixels for the duration of one operation.
struct Pixels {
  cairo_surface_t* s;
  uint32_t* data;
  int32_t stride;  // in pixels
  PRect b;
  explicit Pixels(PPort* p) : Pixels(Settled(p), p->bounds) {}
  Pixels(cairo_surface_t* surface, const PRect& bounds) : s(surface), b(bounds) {
    cairo_surface_flush(s);
    data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    stride = cairo_image_surface_get_stride(s) / 4;
  }
  ~Pixels() { cairo_surface_mark_dirty(s); }
  uint32_t* Row(int32_t v) { return data + size_t(v - b.top) * stride - b.left; }
  static cairo_surface_t* Settled(PPort* p) {
    Whiten(p);
    return p->surface;
  }
};

// Fills n pixels; two pixels per store, which the compiler vectorises.
inline void FillPixels(uint32_t* p, int32_t n, uint32_t value) {
  if (n <= 0) return;
  if ((reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    *p++ = value;
    --n;
  }
  uint64_t two = (uint64_t(value) << 32) | value;
  uint64_t* q = reinterpret_cast<uint64_t*>(p);
  int32_t pairs = n / 2;
  for (int32_t i = 0; i < pairs; ++i) q[i] = two;
  if (n & 1) p[n - 1] = value;
}

bool PatBit(const PPattern& pat, int32_t h, int32_t v) {
  return (pat.rows[v & 7] >> (7 - (h & 7))) & 1;
}

inline uint32_t ModeOp(int16_t mode, bool bit, uint32_t dst, uint32_t fg, uint32_t bg) {
  int m = mode & 7;
  if (m >= 4) {
    bit = !bit;
    m -= 4;
  }
  switch (m) {
    case 0: return bit ? fg : bg;
    case 1: return bit ? fg : dst;
    case 2: return bit ? (dst ^ 0x00FFFFFFu) : dst;
    default: return bit ? bg : dst;
  }
}

// The rectangles into which drawing may go: clip region within the port.
void ClipRects(PPort* p, const PRect& limit, std::vector<PRect>& out) {
  out.clear();
  PRect l;
  if (!SectRect_PTypes(limit, p->bounds, l)) return;
  for (const PRect& c : p->clip.rects) {
    PRect s;
    if (SectRect_PTypes(c, l, s)) out.push_back(s);
  }
}

// The clip rectangles within limit, further cut to the mask when there is
// one.
void MaskedClipRects(PPort* p, const PRect& limit, const PRegion* mask, std::vector<PRect>& out) {
  ClipRects(p, limit, out);
  if (!mask) return;
  PRegion a, m;
  a.rects = out;
  SectRgn_PRegion(a, *mask, m);
  out = m.rects;
}

bool Solid(const PPattern& pat, uint8_t value) {
  for (uint8_t r : pat.rows)
    if (r != value) return false;
  return true;
}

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

uint32_t Opaque(const RGBColour& c) { return 0xFF000000u | Pixel(c); }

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

// Fills a path (even-odd) in the mode with the pattern within the port's
// clip. The path may clip further before it adds its outline.
template <typename F>
void VectorFill(PPort* p, int16_t mode, const PPattern& pat, F path) {
  FlushLines(p);
  PPdfPage& pg = *p->vector;
  static thread_local std::vector<PRect> rects;
  ClipRects(p, p->bounds, rects);
  const size_t mark = pg.Mark();
  pg.Save();
  if (ClipVector(pg, p, rects) && SetPaint(pg, mode, pat, p->fg, p->bg, false)) {
    path(pg);
    pg.Op("f*");
    pg.Restore();
  } else {
    pg.Rollback(mark);
  }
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

void ApplyRect(PPort* p, const PRect& r, int16_t mode, const PPattern& pat) {
  if (Vector(p)) {
    if (!EmptyRect_PTypes(r))
      VectorFill(p, mode, pat, [&](PPdfPage& pg) {
        pg.Int(r.left);
        pg.Int(r.top);
        pg.Int(int64_t(r.right) - r.left);
        pg.Int(int64_t(r.bottom) - r.top);
        pg.Op("re");
      });
    return;
  }
  std::vector<PRect> rects;
  ClipRects(p, r, rects);
  if (rects.empty()) return;
  uint32_t fg = Pixel(p->fg), bg = Pixel(p->bg);
  Pixels px(p);
  bool fast = false;
  uint32_t fill = 0;
  int m = mode & 7;
  bool black = Solid(pat, 0xFF), white = Solid(pat, 0);
  if (m == 0 && (black || white)) {
    fast = true;
    fill = black ? fg : bg;
  } else if (m == 4 && (black || white)) {
    fast = true;
    fill = black ? bg : fg;
  }
  for (const PRect& c : rects) {
    for (int32_t v = c.top; v < c.bottom; ++v) {
      uint32_t* row = px.Row(v);
      if (fast) {
        FillPixels(row + c.left, c.right - c.left, fill);
      } else {
        for (int32_t h = c.left; h < c.right; ++h) row[h] = ModeOp(mode, PatBit(pat, h, v), row[h], fg, bg);
      }
    }
  }
  p->dirty = true;
}

// A coverage mask over a box of local coordinates.
struct Mask {
  PRect box;
  int32_t w = 0, h = 0;
  std::vector<uint8_t> m;
  explicit Mask(const PRect& b) { Reset(b); }
  // Clears the mask to cover b; keeps the storage it already has.
  void Reset(const PRect& b) {
    box = b;
    w = h = 0;
    if (EmptyRect_PTypes(b)) {
      box = PRect{};
      m.clear();
      return;
    }
    w = b.right - b.left;
    h = b.bottom - b.top;
    m.assign(size_t(w) * h, 0);
  }
  bool Empty() const { return w == 0 || h == 0; }
  void Set(int32_t x, int32_t y) {
    if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) m[size_t(y - box.top) * w + (x - box.left)] = 1;
  }
  void SetRect(const PRect& r) {
    PRect s;
    if (!SectRect_PTypes(r, box, s)) return;
    for (int32_t y = s.top; y < s.bottom; ++y) {
      uint8_t* row = &m[size_t(y - box.top) * w];
      std::fill(row + (s.left - box.left), row + (s.right - box.left), 1);
    }
  }
  bool Get(int32_t x, int32_t y) const { return m[size_t(y - box.top) * w + (x - box.left)] != 0; }
};

void ApplyMask(PPort* p, const Mask& mk, int16_t mode, const PPattern& pat) {
  if (mk.Empty()) return;
  // Lines come in thousands per trace: the rectangles' storage is kept.
  static thread_local std::vector<PRect> rects;
  ClipRects(p, mk.box, rects);
  if (rects.empty()) return;
  uint32_t fg = Pixel(p->fg), bg = Pixel(p->bg);
  Pixels px(p);
  for (const PRect& c : rects)
    for (int32_t v = c.top; v < c.bottom; ++v) {
      uint32_t* row = px.Row(v);
      for (int32_t h = c.left; h < c.right; ++h)
        if (mk.Get(h, v)) row[h] = ModeOp(mode, PatBit(pat, h, v), row[h], fg, bg);
    }
  p->dirty = true;
}

// The drawable area of the port: its clip's bounds within the port.
PRect DrawArea(PPort* p) {
  PRect r;
  SectRect_PTypes(Bounds_PRegion(p->clip), p->bounds, r);
  return r;
}

// Fills the mask from a cairo path (no anti-aliasing, even-odd).
template <typename F>
void Coverage(Mask& mk, F path) {
  if (mk.Empty()) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, mk.w, mk.h);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_translate(cr, -mk.box.left, -mk.box.top);
  path(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int32_t y = 0; y < mk.h; ++y)
    for (int32_t x = 0; x < mk.w; ++x)
      if (d[size_t(y) * stride + x] >= 128) mk.m[size_t(y) * mk.w + x] = 1;
  cairo_surface_destroy(s);
}

void EllipsePath(cairo_t* cr, const PRect& r) {
  double w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, r.left + w / 2.0, r.top + h / 2.0);
  cairo_scale(cr, w / 2.0, h / 2.0);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, const PRect& r, double ow, double oh) {
  double w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  double rx = std::min(std::max(ow, 0.0) / 2.0, w / 2.0), ry = std::min(std::max(oh, 0.0) / 2.0, h / 2.0);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, r.left, r.top, w, h);
    return;
  }
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
    cairo_restore(cr);
  };
  cairo_new_sub_path(cr);
  corner(r.right - rx, r.top + ry, -M_PI / 2);
  corner(r.right - rx, r.bottom - ry, 0);
  corner(r.left + rx, r.bottom - ry, M_PI / 2);
  corner(r.left + rx, r.top + ry, M_PI);
  cairo_close_path(cr);
}

// The wedge from the centre of r between two angles (0 = twelve o'clock,
// clockwise), reaching well beyond the oval.
void WedgePath(cairo_t* cr, const PRect& r, int32_t start, int32_t arc) {
  double w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  if (arc >= 360 || arc <= -360) {
    cairo_rectangle(cr, r.left - 1, r.top - 1, w + 2, h + 2);
    return;
  }
  cairo_save(cr);
  cairo_translate(cr, r.left + w / 2.0, r.top + h / 2.0);
  cairo_scale(cr, w, h);
  double a0 = (start - 90) * M_PI / 180.0, a1 = (start + arc - 90) * M_PI / 180.0;
  cairo_move_to(cr, 0, 0);
  if (arc >= 0)
    cairo_arc(cr, 0, 0, 2, a0, a1);
  else
    cairo_arc_negative(cr, 0, 0, 2, a0, a1);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void Log(PDrawOp op) {
  if (!logging || logSuppressed > 0) return;
  drawLog.push_back(std::move(op));
}

void LogShape(const char* kind, PPort* p, const PRect& r) {
  if (!logging || logSuppressed > 0 || !p) return;
  PDrawOp op;
  op.kind = kind;
  op.port = p->name;
  op.rect = r;
  op.fore = p->fg;
  op.back = p->bg;
  op.mode = p->penMode;
  Log(std::move(op));
}

bool CanDraw() { return current && (current->surface || current->vector) && current->penHidden <= 0; }

// --- lines -------------------------------------------------------------------

// Clips the segment to the rectangle (Liang-Barsky); FALSE when it misses.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double xmin, double ymin, double xmax,
                 double ymax) {
  double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
  double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
    } else {
      double t = q[i] / p[i];
      if (p[i] < 0) {
        if (t > t1) return false;
        if (t > t0) t0 = t;
      } else {
        if (t < t0) return false;
        if (t < t1) t1 = t;
      }
    }
  }
  double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy, nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
  x0 = nx0;
  y0 = ny0;
  x1 = nx1;
  y1 = ny1;
  return true;
}

// Stamps the pen along the line into the mask.
void LineMask(Mask& mk, int32_t h0, int32_t v0, int32_t h1, int32_t v1, int32_t pw, int32_t ph) {
  int64_t x0 = h0, y0 = v0, x1 = h1, y1 = v1;
  const int64_t far = int64_t(1) << 16;
  const PRect& b = mk.box;
  bool big = std::llabs(x1 - x0) > far || std::llabs(y1 - y0) > far || x0 < b.left - far || x0 > b.right + far ||
             y0 < b.top - far || y0 > b.bottom + far;
  if (big) {
    double fx0 = double(x0), fy0 = double(y0), fx1 = double(x1), fy1 = double(y1);
    if (!ClipSegment(fx0, fy0, fx1, fy1, b.left - pw - 2.0, b.top - ph - 2.0, b.right + 2.0, b.bottom + 2.0))
      return;
    x0 = std::llround(fx0);
    y0 = std::llround(fy0);
    x1 = std::llround(fx1);
    y1 = std::llround(fy1);
  }
  int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t err = dx + dy;
  for (;;) {
    if (pw == 1 && ph == 1)
      mk.Set(int32_t(x0), int32_t(y0));
    else
      mk.SetRect(MakeRect_PTypes(int32_t(x0), int32_t(y0), Saturate32_PTypes(x0 + pw), Saturate32_PTypes(y0 + ph)));
    if (x0 == x1 && y0 == y1) break;
    int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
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

// The page font for a drawing font: a standard font of its family and
// style with the advances the drawing font has at its size, so text takes
// the place it was measured to take. Kept for the program's life.
const PPdfFont* PageFont(int16_t font, int16_t size, uint8_t face);

// The page encoding's code for each byte of the program's character set.
const uint8_t* PageCodes();

// Text of a vector port: text of the page at the pen's place, in the
// standard font of the drawing font's family, so the document's text can be
// searched and extracted.
void VectorText(PPort* p, const char* text, int32_t n, PPoint start, const RGBColour& ink, bool inverts,
                const std::vector<PRect>& rects) {
  FlushLines(p);
  PPdfPage& pg = *p->vector;
  const int16_t size = p->size > 0 ? p->size : 12;
  const PPdfFont* font = PageFont(p->font, size, p->face);
  const uint8_t* table = PageCodes();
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

void DrawLineSegment(PPort* p, int32_t h0, int32_t v0, int32_t h1, int32_t v1) {
  if (Vector(p)) {
    VectorLine(p, h0, v0, h1, v1);
    return;
  }
  int32_t pw = std::max(p->penW, 0), ph = std::max(p->penH, 0);
  if (pw == 0 || ph == 0) return;
  PRect box = MakeRect_PTypes(std::min(h0, h1), std::min(v0, v1), Saturate32_PTypes(int64_t(std::max(h0, h1)) + pw),
                              Saturate32_PTypes(int64_t(std::max(v0, v1)) + ph));
  PRect area = DrawArea(p);
  if (!SectRect_PTypes(box, area, box)) return;
  // A trace draws a line per pixel column: the mask's storage is kept.
  static thread_local Mask mk(PRect{});
  mk.Reset(box);
  LineMask(mk, h0, v0, h1, v1, pw, ph);
  ApplyMask(p, mk, p->penMode, p->penPat);
}

// --- fonts -------------------------------------------------------------------

struct FontName {
  int16_t number;
  const char* name;
  int family;  // 0 sans, 1 serif, 2 mono
};
const FontName kFonts[] = {
    {0, "System", 0},   {1, "Application", 0}, {2, "New York", 1}, {3, "Geneva", 0},    {4, "Monaco", 2},
    {16, "Paladino", 1}, {20, "Times", 1},      {21, "Helvetica", 0}, {22, "Courier", 2},
};
const char* const kFamilies[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};

int FamilyOf(int16_t font) {
  for (const FontName& f : kFonts)
    if (f.number == font) return f.family;
  return 0;
}

cairo_scaled_font_t* ScaledFont(int16_t font, int16_t size, uint8_t face) {
  static std::map<std::tuple<int, bool, bool, int>, cairo_scaled_font_t*> cache;
  if (size <= 0) size = 12;
  int fam = FamilyOf(font);
  bool bold = face & Bold_PDraw, italic = face & Italic_PDraw;
  auto key = std::make_tuple(fam, bold, italic, int(size));
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  cairo_font_face_t* ff = cairo_toy_font_face_create(
      kFamilies[fam], italic ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_matrix_t fm, ctm;
  cairo_matrix_init_scale(&fm, size, size);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* opt = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
  cairo_scaled_font_t* sf = cairo_scaled_font_create(ff, &fm, &ctm, opt);
  cairo_font_options_destroy(opt);
  cairo_font_face_destroy(ff);
  cache[key] = sf;
  return sf;
}

int32_t Advance(cairo_scaled_font_t* sf, const std::string& utf8) {
  if (utf8.empty()) return 0;
  cairo_text_extents_t te;
  cairo_scaled_font_text_extents(sf, utf8.c_str(), &te);
  return RoundSaturate32_PTypes(te.x_advance);
}

// --- PNG ---------------------------------------------------------------------

uint32_t Crc32(const uint8_t* d, size_t n) { return uint32_t(crc32(0, d, uInt(n))); }

void PutBE32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}

// A chunk: its length, then its type and body, then their CRC.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  PutBE32(out, uint32_t(body.size()));
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutBE32(out, Crc32(out.data() + at, out.size() - at));
}

// --- packing a picture's rows -------------------------------------------------
// The rows of a PNG picture (8-bit RGB, no filter) as one zlib stream. A
// picture is mostly runs of one colour (background, grid lines, trace
// strokes), so each run of equal pixels becomes copies of the pixel before
// it (deflate matches at a distance of 3 bytes), a line dotted every other
// pixel copies of the pixel two before it (6 bytes), and every other pixel
// its three bytes, in one block of the fixed codes. That takes one look at
// each pixel: a general compressor searching its window took most of a
// picture export's time.

// Bits into storage that holds the most a picture can take (codes of at
// most 32 bits at a time), four bytes at a time.
struct BitSink {
  uint8_t* at;
  uint64_t bits = 0;
  int count = 0;
  void Put(uint32_t value, int n) {
    bits |= uint64_t(value) << count;
    count += n;
    if (count >= 32) {
      const uint32_t word = uint32_t(bits);
      std::memcpy(at, &word, 4);  // little-endian, as the stream is read
      at += 4;
      bits >>= 32;
      count -= 32;
    }
  }
  void Finish() {
    for (; count > 0; count -= 8) {
      *at++ = uint8_t(bits);
      bits >>= 8;
    }
    count = 0;
  }
};

uint32_t Reversed(uint32_t code, int n) {
  uint32_t r = 0;
  for (int i = 0; i < n; ++i) r |= ((code >> i) & 1u) << (n - 1 - i);
  return r;
}

struct Coded {
  uint32_t bits = 0;
  int count = 0;
};

// The fixed literal/length code of a symbol, bits in the order written.
Coded SymbolCode(uint32_t symbol) {
  if (symbol < 144) return {Reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {Reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {Reversed(symbol - 256, 7), 7};
  return {Reversed(0xC0 + symbol - 280, 8), 8};
}

// The codes of the bytes and the end of block (256), and of a length (3
// to 258) with its extra bits followed by the distance: copy[0] 3 bytes
// back (the pixel before), copy[1] 6 bytes back (the pixel two before).
struct FixedCodes {
  std::array<Coded, 257> literal;
  std::array<std::array<Coded, 259>, 2> copy;
  FixedCodes() {
    for (uint32_t c = 0; c <= 256; ++c) literal[c] = SymbolCode(c);
    static const uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    // Distance code 2 is 3 exactly; code 4 with its extra bit 1 is 6.
    const Coded distance[2] = {{Reversed(2, 5), 5}, {Reversed(4, 5) | (1u << 5), 6}};
    for (int length = 3; length <= 258; ++length) {
      int k = 28;
      while (base[k] > length) --k;
      const Coded symbol = SymbolCode(uint32_t(257 + k));
      for (int d = 0; d < 2; ++d) {
        Coded& c = copy[size_t(d)][size_t(length)];
        c.bits = symbol.bits | (uint32_t(length - base[k]) << symbol.count) |
                 (distance[d].bits << (symbol.count + extra[k]));
        c.count = symbol.count + extra[k] + distance[d].count;
      }
    }
  }
};

// The stream's checksum, taken a pixel (three bytes) or a run of equal
// pixels at a time. Both sums stay far from overflowing within a row, so
// they are reduced once a row.
struct Adler {
  uint64_t a = 1, b = 0;
  void Byte(uint32_t x) {
    a += x;
    b += a;
  }
  // The bytes r, g, b, m times over.
  void Pixels(uint64_t r, uint64_t g, uint64_t bl, uint64_t m) {
    const uint64_t sum = r + g + bl;
    b += 3 * m * a + 3 * sum * (m * (m - 1) / 2) + m * (3 * r + 2 * g + bl);
    a += m * sum;
  }
  void Reduce() {
    a %= 65521;
    b %= 65521;
  }
};

// Where the stretch from x of pixels equal (in their colour bits) to the
// pixel back places before each ends, at most w: back 1 follows a run of
// one colour, back 2 a line dotted every other pixel.
inline int32_t MatchEnd(const uint32_t* row, int32_t x, int32_t w, int32_t back) {
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
  auto same4 = [&](int32_t at) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at - back));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, mask), _mm_and_si128(q, mask))));
  };
  while (x + 8 <= w) {
    const uint32_t same = same4(x) | (same4(x + 4) << 16);
    if (same != 0xFFFFFFFFu) return x + __builtin_ctz(~same) / 4;
    x += 8;
  }
#endif
  while (x < w && ((row[x] ^ row[x - back]) & 0x00FFFFFFu) == 0) ++x;
  return x;
}

void PackRows(const unsigned char* data, int32_t w, int32_t h, int32_t stride, std::vector<uint8_t>& out) {
  static const FixedCodes codes;
  // At most 9 bits a byte, and the pixels' bytes and row filters of a
  // picture of up to 2^26 pixels.
  const size_t most = (size_t(h) * (size_t(w) * 3 + 1) * 9) / 8 + 64;
  static thread_local std::unique_ptr<uint8_t[]> storage;
  static thread_local size_t capacity = 0;
  if (capacity < most) {
    storage.reset(new uint8_t[most]);
    capacity = most;
  }
  uint8_t* const begin = storage.get();
  begin[0] = 0x78;  // deflate, 32 KB window
  begin[1] = 0x01;
  BitSink sink{begin + 2};
  sink.Put(1, 1);  // the last block
  sink.Put(1, 2);  // of the fixed codes
  // The three literals of the last pixel coded, in one code of at most
  // 27 bits: neighbouring runs mostly share a few colours.
  uint32_t lastColour = 0xFFFFFFFFu, pixelBits = 0;
  int pixelCount = 0;
  // bytes copied from distance kind d (see FixedCodes), 258 at most a code.
  auto copies = [&](int d, uint64_t bytes) {
    while (bytes > 0) {
      const uint64_t take = std::min<uint64_t>(bytes, 258);
      const Coded& code = codes.copy[size_t(d)][size_t(take)];
      sink.Put(code.bits, code.count);
      bytes -= take;
    }
  };
  Adler adler;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    sink.Put(codes.literal[0].bits, codes.literal[0].count);  // no filter
    adler.Byte(0);
    int32_t x = 0;
    while (x < w) {
      const uint32_t c = row[x] & 0x00FFFFFFu;
      const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (c != lastColour) {
        const Coded& cr = codes.literal[r];
        const Coded& cg = codes.literal[g];
        const Coded& cb = codes.literal[b];
        pixelBits = cr.bits | (cg.bits << cr.count) | (cb.bits << (cr.count + cg.count));
        pixelCount = cr.count + cg.count + cb.count;
        lastColour = c;
      }
      sink.Put(pixelBits, pixelCount);
      // The run of pixels like it: those after the first copy the pixel
      // before them.
      const int32_t n = MatchEnd(row, x + 1, w, 1) - x;
      adler.Pixels(r, g, b, uint64_t(n));
      copies(0, uint64_t(n - 1) * 3);
      x += n;
      // A single pixel between two of another colour may start a dotted
      // stretch, whose pixels copy the pixel two before them.
      if (n == 1 && x >= 2 && x < w) {
        const int32_t end = MatchEnd(row, x, w, 2);
        if (end > x) {
          copies(1, uint64_t(end - x) * 3);
          for (; x < end; ++x) {
            const uint32_t d = row[x];
            adler.Pixels((d >> 16) & 0xFF, (d >> 8) & 0xFF, d & 0xFF, 1);
          }
        }
      }
    }
    adler.Reduce();
  }
  sink.Put(codes.literal[256].bits, codes.literal[256].count);  // end of block
  sink.Finish();
  out.assign(begin, sink.at);
  PutBE32(out, uint32_t((adler.b << 16) | adler.a));
}

// Copies pixels of a surface (whose top-left pixel is at srcBounds'
// top-left) from srcRect to dstRect of the port.
void CopyPixels(cairo_surface_t* srcSurface, const PRect& srcBounds, const PRect& srcRect, PPort* dst,
                const PRect& dstRect, int16_t mode, const PRegion* mask) {
  if (!srcSurface || !dst || !(dst->surface || Vector(dst))) return;
  PRect sr = srcRect, dr = dstRect;
  int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  if (int64_t(sw) * sh > kMaxArea) return;
  if (Vector(dst)) {
    VectorImage(srcSurface, srcBounds, sr, dst, dr, mode, mask);
    return;
  }
  // A plain copy between two images of the same size goes row by row.
  if (srcSurface != dst->surface && sw == dw && sh == dh && (mode & 7) == 0) {
    PRect inside;
    if (SectRect_PTypes(sr, srcBounds, inside) && inside == sr) {
      std::vector<PRect> rects;
      MaskedClipRects(dst, dr, mask, rects);
      if (rects.empty()) return;
      if (dst->stale) {
        // The clip's rectangles do not overlap: as many pixels as the port
        // has means every one of them is replaced, stale or not.
        int64_t covered = 0;
        for (const PRect& c : rects) covered += int64_t(c.right - c.left) * (c.bottom - c.top);
        const PRect& b = dst->bounds;
        if (covered == int64_t(b.right - b.left) * (b.bottom - b.top)) dst->stale = false;
      }
      Pixels from(srcSurface, srcBounds);
      Pixels px(dst);
      int32_t dh0 = sr.left - dr.left, dv0 = sr.top - dr.top;
      for (const PRect& c : rects)
        for (int32_t v = c.top; v < c.bottom; ++v) {
          const uint32_t* srow = from.Row(v + dv0);
          std::memcpy(px.Row(v) + c.left, srow + c.left + dh0, size_t(c.right - c.left) * 4);
        }
      dst->dirty = true;
      return;
    }
  }
  // Take the source first, so that copies within one port may overlap.
  std::vector<uint32_t> src(size_t(sw) * sh, 0x00FFFFFFu);
  {
    cairo_surface_flush(srcSurface);
    const uint32_t* d = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(srcSurface));
    int32_t stride = cairo_image_surface_get_stride(srcSurface) / 4;
    PRect s;
    if (d && SectRect_PTypes(sr, srcBounds, s))
      for (int32_t v = s.top; v < s.bottom; ++v) {
        const uint32_t* row = d + size_t(v - srcBounds.top) * stride - srcBounds.left;
        std::copy(row + s.left, row + s.right, &src[size_t(v - sr.top) * sw + (s.left - sr.left)]);
      }
  }
  std::vector<PRect> rects;
  MaskedClipRects(dst, dr, mask, rects);
  if (rects.empty()) return;
  uint32_t bg = Pixel(dst->bg);
  Pixels px(dst);
  int m = mode & 7;
  for (const PRect& c : rects)
    for (int32_t v = c.top; v < c.bottom; ++v) {
      uint32_t* row = px.Row(v);
      int32_t sy = (sh == dh) ? v - dr.top : int32_t(int64_t(v - dr.top) * sh / dh);
      const uint32_t* srow = &src[size_t(sy) * sw];
      if (sw == dw && m == 0) {
        std::copy(srow + (c.left - dr.left), srow + (c.right - dr.left), row + c.left);
        continue;
      }
      for (int32_t h = c.left; h < c.right; ++h) {
        int32_t sx = (sw == dw) ? h - dr.left : int32_t(int64_t(h - dr.left) * sw / dw);
        uint32_t s = srow[sx] & 0x00FFFFFFu;
        bool ink = s != 0x00FFFFFFu;
        switch (m) {
          case 0: row[h] = s; break;
          case 1: if (ink) row[h] = s; break;
          case 2: row[h] ^= (~s) & 0x00FFFFFFu; break;
          case 3: if (ink) row[h] = bg; break;
          case 4: row[h] = (~s) & 0x00FFFFFFu; break;
          default: row[h] = s; break;
        }
      }
    }
  dst->dirty = true;
}

// --- shapes through masks ----------------------------------------------------

enum Verb { kFrame, kPaint, kErase, kInvert };

void ApplyVerb(PPort* p, Mask& mk, Verb verb) {
  switch (verb) {
    case kFrame:
    case kPaint: ApplyMask(p, mk, p->penMode, p->penPat); break;
    case kErase: ApplyMask(p, mk, PatCopy_PDraw, p->backPat); break;
    case kInvert: ApplyMask(p, mk, PatXor_PDraw, Black_PTypes); break;
  }
}

// A shape of a vector port: its path filled as the verb paints.
template <typename F>
void VectorShape(PPort* p, Verb verb, F path) {
  switch (verb) {
    case kFrame:
    case kPaint: VectorFill(p, p->penMode, p->penPat, path); break;
    case kErase: VectorFill(p, PatCopy_PDraw, p->backPat, path); break;
    case kInvert: VectorFill(p, PatXor_PDraw, Black_PTypes, path); break;
  }
}

template <typename F, typename V>
void PathShape(const char* kind, const PRect& r, Verb verb, F path, V vectorPath) {
  if (!CanDraw()) return;
  PRect n = r;
  LogShape(kind, current, n);
  if (EmptyRect_PTypes(n)) return;
  if (Vector(current)) {
    VectorShape(current, verb, vectorPath);
    return;
  }
  PRect box;
  if (!SectRect_PTypes(n, DrawArea(current), box)) return;
  Mask mk(box);
  Coverage(mk, path);
  ApplyVerb(current, mk, verb);
}

void OvalShape(const char* kind, const PRect& r, Verb verb) {
  const PRect in = verb == kFrame ? InsetRect_PTypes(r, current ? current->penW : 0, current ? current->penH : 0) : PRect{};
  PathShape(
      kind, r, verb,
      [&](cairo_t* cr) {
        EllipsePath(cr, r);
        if (!EmptyRect_PTypes(in)) EllipsePath(cr, in);
      },
      [&](PPdfPage& pg) {
        VectorEllipse(pg, r);
        if (!EmptyRect_PTypes(in)) VectorEllipse(pg, in);
      });
}

void RoundShape(const char* kind, const PRect& r, int32_t ow, int32_t oh, Verb verb) {
  const int32_t pw = current ? current->penW : 0, ph = current ? current->penH : 0;
  const PRect in = verb == kFrame ? InsetRect_PTypes(r, pw, ph) : PRect{};
  PathShape(
      kind, r, verb,
      [&](cairo_t* cr) {
        RoundRectPath(cr, r, ow, oh);
        if (!EmptyRect_PTypes(in)) RoundRectPath(cr, in, ow - 2.0 * pw, oh - 2.0 * ph);
      },
      [&](PPdfPage& pg) {
        VectorRoundRect(pg, r, ow, oh);
        if (!EmptyRect_PTypes(in)) VectorRoundRect(pg, in, ow - 2.0 * pw, oh - 2.0 * ph);
      });
}

void ArcShape(const char* kind, const PRect& r, int32_t start, int32_t arc, Verb verb) {
  if (!CanDraw()) return;
  LogShape(kind, current, r);
  if (EmptyRect_PTypes(r) || arc == 0) return;
  if (Vector(current)) {
    VectorShape(current, verb, [&](PPdfPage& pg) {
      VectorWedge(pg, r, start, arc);
      pg.Op("W n");
      VectorEllipse(pg, r);
      if (verb == kFrame) {
        PRect in = InsetRect_PTypes(r, current->penW, current->penH);
        if (!EmptyRect_PTypes(in)) VectorEllipse(pg, in);
      }
    });
    return;
  }
  PRect box;
  if (!SectRect_PTypes(r, DrawArea(current), box)) return;
  Mask oval(box), wedge(box);
  Coverage(oval, [&](cairo_t* cr) {
    EllipsePath(cr, r);
    if (verb == kFrame) {
      PRect in = InsetRect_PTypes(r, current->penW, current->penH);
      if (!EmptyRect_PTypes(in)) EllipsePath(cr, in);
    }
  });
  Coverage(wedge, [&](cairo_t* cr) { WedgePath(cr, r, start, arc); });
  for (size_t i = 0; i < oval.m.size(); ++i) oval.m[i] &= wedge.m[i];
  ApplyVerb(current, oval, verb);
}

void PolyShape(const char* kind, const std::vector<PPoint>& pts, Verb verb) {
  if (!CanDraw() || pts.size() < 2) return;
  PRect b = MakeRect_PTypes(pts[0].h, pts[0].v, pts[0].h, pts[0].v);
  for (const PPoint& q : pts)
    b = MakeRect_PTypes(std::min(b.left, q.h), std::min(b.top, q.v), std::max(b.right, q.h), std::max(b.bottom, q.v));
  LogShape(kind, current, b);
  auto outline = [&](cairo_t* cr) {
    cairo_move_to(cr, pts[0].h, pts[0].v);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].h, pts[i].v);
    cairo_close_path(cr);
  };
  if (Vector(current)) {
    VectorShape(current, verb, [&](PPdfPage& pg) {
      pg.MoveI(pts[0].h, pts[0].v);
      for (size_t i = 1; i < pts.size(); ++i) pg.LineI(pts[i].h, pts[i].v);
      pg.Op("h");
    });
    return;
  }
  PRect box;
  if (!SectRect_PTypes(b, DrawArea(current), box)) return;
  Mask mk(box);
  Coverage(mk, outline);
  ApplyVerb(current, mk, verb);
}

void RgnShape(const char* kind, const PRegion& rgn, int16_t mode, const PPattern& pat) {
  if (!CanDraw()) return;
  LogShape(kind, current, Bounds_PRegion(rgn));
  for (const PRect& r : rgn.rects) ApplyRect(current, r, mode, pat);
}

}  // namespace

// --- fonts -------------------------------------------------------------------

int16_t GetFNum_PDraw(const char* name) {
  if (!name || !*name) return 0;
  for (const FontName& f : kFonts)
    if (strcasecmp(f.name, name) == 0) return f.number;
  return 0;
}

void GetFontName_PDraw(int16_t font, std::string& name) {
  name.clear();
  for (const FontName& f : kFonts)
    if (f.number == font) name = f.name;
}

// The program's 8-bit character set: ASCII below 0x80 and the Roman set
// above it (the micro sign is 0xB5, the degree sign 0xA1, omega 0xBD).
namespace {
const uint16_t kRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xFFFD, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

const uint8_t* PageCodes() {
  static const std::array<uint8_t, 256> codes = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const uint32_t u = b < 0x80 ? uint32_t(b) : kRoman[b - 0x80];
      t[size_t(b)] = b < 0x20 || b == 0x7F || u == 0xFFFD ? uint8_t('?') : CodeOf_PPdf(u);
    }
    return t;
  }();
  return codes.data();
}

const PPdfFont* PageFont(int16_t font, int16_t size, uint8_t face) {
  static std::map<std::tuple<int, bool, bool, int>, std::unique_ptr<PPdfFont>> fonts;
  if (size <= 0) size = 12;
  const int fam = FamilyOf(font);
  const bool bold = face & Bold_PDraw, italic = face & Italic_PDraw;
  std::unique_ptr<PPdfFont>& f = fonts[std::make_tuple(fam, bold, italic, int(size))];
  if (f) return f.get();
  static const char* const kBases[3][4] = {
      {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
      {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
      {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
  };
  f = std::make_unique<PPdfFont>();
  f->base = kBases[fam][(bold ? 1 : 0) + (italic ? 2 : 0)];
  f->fixed = fam == 2;
  f->serif = fam == 1;
  f->bold = bold;
  f->italic = italic;
  cairo_scaled_font_t* sf = ScaledFont(font, size, face);
  for (int c = 1; c < 256; ++c) {
    const uint32_t u = UnicodeOf_PPdf(uint8_t(c));
    if (!u) continue;
    char utf8[4] = {};
    if (u < 0x80) {
      utf8[0] = char(u);
    } else if (u < 0x800) {
      utf8[0] = char(0xC0 | (u >> 6));
      utf8[1] = char(0x80 | (u & 0x3F));
    } else {
      utf8[0] = char(0xE0 | (u >> 12));
      utf8[1] = char(0x80 | ((u >> 6) & 0x3F));
      utf8[2] = char(0x80 | (u & 0x3F));
    }
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(sf, utf8, &te);
    f->widths[c] = te.x_advance * 1000.0 / size;
  }
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(sf, &fe);
  f->ascent = fe.ascent * 1000.0 / size;
  f->descent = fe.descent * 1000.0 / size;
  return f.get();
}
}  // namespace

std::string ToUTF8_PDraw(const char* text, int32_t length) {
  std::string out;
  if (!text) return out;
  out.reserve(size_t(std::max(length, 0)) + 8);
  for (int32_t i = 0; i < length; ++i) {
    uint8_t c = uint8_t(text[i]);
    if (c == 0) break;
    uint32_t u = c < 0x80 ? c : kRoman[c - 0x80];
    if (u < 0x80) {
      out.push_back(char(u));
    } else if (u < 0x800) {
      out.push_back(char(0xC0 | (u >> 6)));
      out.push_back(char(0x80 | (u & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (u >> 12)));
      out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(char(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

int32_t FromUnicode_PDraw(uint32_t u) {
  if (u < 0x80) return int32_t(u);
  for (int32_t i = 0; i < 128; ++i)
    if (kRoman[i] == u && u != 0xFFFD) return 0x80 + i;
  return -1;
}

uint32_t NextUTF8_PDraw(const char*& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  uint32_t u = *p;
  int n = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
  if (n == 2) u &= 0x1F;
  else if (n == 3) u &= 0x0F;
  else if (n == 4) u &= 0x07;
  int k = 1;
  for (; k < n && p[k]; ++k) u = (u << 6) | (p[k] & 0x3F);
  text += k;
  return k == n ? u : 0xFFFD;
}

std::string FromUTF8_PDraw(const char* text) {
  std::string out;
  while (text && *text) {
    int32_t c = FromUnicode_PDraw(NextUTF8_PDraw(text));
    out.push_back(c >= 0 ? char(c) : '?');
  }
  return out;
}

int32_t MeasureText_PDraw(int16_t font, int16_t size, uint8_t face, const char* text, int32_t length) {
  if (!text || length <= 0) return 0;
  return Advance(ScaledFont(font, size, face), ToUTF8_PDraw(text, length));
}

void FontMetrics_PDraw(int16_t font, int16_t size, uint8_t face, PFontInfo& info) {
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(ScaledFont(font, size, face), &fe);
  info.ascent = int16_t(std::ceil(fe.ascent));
  info.descent = int16_t(std::ceil(fe.descent));
  info.widMax = int16_t(std::ceil(fe.max_x_advance));
  info.leading = int16_t(std::max(0.0, std::round(fe.height) - info.ascent - info.descent));
}

// --- ports -------------------------------------------------------------------

PPort* NewOffscreen_PDraw(const PRect& bounds) {
  if (EmptyRect_PTypes(bounds) || !SizeOK(bounds)) return nullptr;
  cairo_surface_t* s = NewSurface(bounds.right - bounds.left, bounds.bottom - bounds.top);
  if (!s) return nullptr;
  PPort* p = new PPort();
  p->surface = s;
  p->bounds = bounds;
  p->offscreen = true;
  p->name = "offscreen";
  InitPortState_PDraw(p);
  return p;
}

PPort* NewVectorPort_PDraw(const PRect& bounds, PPdfPage* page) {
  if (!page || EmptyRect_PTypes(bounds)) return nullptr;
  PPort* p = new PPort();
  p->vector = page;
  p->bounds = bounds;
  p->offscreen = true;
  p->name = "vector";
  InitPortState_PDraw(p);
  return p;
}

void FlushVector_PDraw(PPort* port) {
  if (port && port->vector) FlushLines(port);
}

bool UpdateOffscreen_PDraw(PPort* port, const PRect& bounds) {
  if (!port || !port->offscreen || port->vector || EmptyRect_PTypes(bounds) || !SizeOK(bounds)) return false;
  cairo_surface_t* s = NewSurface(bounds.right - bounds.left, bounds.bottom - bounds.top);
  if (!s) return false;
  cairo_surface_t*& target = port->recording ? port->savedSurface : port->surface;
  PRect& b = port->recording ? port->savedBounds : port->bounds;
  cairo_surface_destroy(target);
  target = s;
  b = bounds;
  if (!port->recording) RectRgn_PRegion(port->clip, bounds);
  port->dirty = true;
  return true;
}

PPort* NewWindowPort_PDraw(PWindow* window, int32_t width, int32_t height) {
  PRect b = MakeRect_PTypes(0, 0, std::max(width, 0), std::max(height, 0));
  if (!SizeOK(b)) return nullptr;
  cairo_surface_t* s = NewSurface(b.right, b.bottom);
  if (!s) return nullptr;
  PPort* p = new PPort();
  p->surface = s;
  p->bounds = b;
  p->window = window;
  InitPortState_PDraw(p);
  return p;
}

bool ResizeWindowPort_PDraw(PPort* port, int32_t width, int32_t height) {
  if (!port) return false;
  PRect b = MakeRect_PTypes(0, 0, std::max(width, 0), std::max(height, 0));
  if (!SizeOK(b)) return false;
  cairo_surface_t*& target = port->recording ? port->savedSurface : port->surface;
  PRect& tb = port->recording ? port->savedBounds : port->bounds;
  if (tb == b) return true;
  cairo_surface_t* s = NewSurface(b.right, b.bottom);
  if (!s) return false;
  PPort tmp;
  tmp.surface = s;
  tmp.bounds = b;
  RectRgn_PRegion(tmp.clip, b);
  PRect keep;
  if (SectRect_PTypes(b, tb, keep)) CopyPixels(target, tb, keep, &tmp, keep, SrcCopy_PDraw, nullptr);
  cairo_surface_destroy(target);
  target = s;
  tb = b;
  port->dirty = true;
  return true;
}

void DisposePort_PDraw(PPort*& port) {
  if (!port) return;
  if (current == port) current = nullptr;
  if (port->vector) FlushLines(port);
  if (port->surface) cairo_surface_destroy(port->surface);
  if (port->savedSurface) cairo_surface_destroy(port->savedSurface);
  delete port;
  port = nullptr;
}

void SetPort_PDraw(PPort* port) { current = port; }
PPort* GetPort_PDraw() { return current; }

PRect GetPortBounds_PDraw(PPort* port) {
  if (!port) return PRect{};
  return port->recording ? port->savedBounds : port->bounds;
}

PWindow* GetWindowFromPort_PDraw(PPort* port) { return port ? port->window : nullptr; }
bool IsOffscreen_PDraw(PPort* port) { return port && port->offscreen; }
int16_t GetPixelDepth_PDraw(PPort* port) { return port ? 32 : 0; }

void SetPortName_PDraw(PPort* port, const std::string& name) {
  if (port) port->name = name;
}
const std::string& GetPortName_PDraw(PPort* port) { return port ? port->name : emptyName; }

void InitPortState_PDraw(PPort* p) {
  if (!p) return;
  p->fg = RGBColour{0, 0, 0};
  p->bg = RGBColour{0xFFFF, 0xFFFF, 0xFFFF};
  p->pen = PPoint{};
  p->penW = p->penH = 1;
  p->penMode = PatCopy_PDraw;
  p->penPat = Black_PTypes;
  p->backPat = White_PTypes;
  p->penHidden = 0;
  p->font = 0;
  p->size = 12;
  p->face = 0;
  p->txMode = SrcOr_PDraw;
  RectRgn_PRegion(p->clip, GetPortBounds_PDraw(p));
}

bool TakeDirty_PDraw(PPort* port) {
  if (!port) return false;
  bool d = port->dirty;
  port->dirty = false;
  return d;
}
void MarkDirty_PDraw(PPort* port) {
  if (port) port->dirty = true;
}
void* Surface_PDraw(PPort* port) {
  if (!port) return nullptr;
  return port->recording ? port->savedSurface : port->surface;
}

// --- state ---------------------------------------------------------------------

void RGBForeColor_PDraw(const RGBColour& c) {
  if (current) current->fg = c;
}
void RGBBackColor_PDraw(const RGBColour& c) {
  if (current) current->bg = c;
}
RGBColour GetForeColor_PDraw() { return current ? current->fg : RGBColour{}; }
RGBColour GetBackColor_PDraw() { return current ? current->bg : RGBColour{0xFFFF, 0xFFFF, 0xFFFF}; }
void PenSize_PDraw(int32_t width, int32_t height) {
  if (!current) return;
  current->penW = std::clamp(width, 0, 4096);
  current->penH = std::clamp(height, 0, 4096);
}
void GetPenSize_PDraw(int32_t& width, int32_t& height) {
  width = current ? current->penW : 1;
  height = current ? current->penH : 1;
}
void PenMode_PDraw(int16_t mode) {
  if (current && mode >= 0 && mode <= 15) current->penMode = mode;
}
int16_t GetPenMode_PDraw() { return current ? current->penMode : int16_t(PatCopy_PDraw); }
void PenPat_PDraw(const PPattern& pat) {
  if (current) current->penPat = pat;
}
void BackPat_PDraw(const PPattern& pat) {
  if (current) current->backPat = pat;
}
void PenNormal_PDraw() {
  if (!current) return;
  current->penW = current->penH = 1;
  current->penMode = PatCopy_PDraw;
  current->penPat = Black_PTypes;
}
void HidePen_PDraw() {
  if (current) ++current->penHidden;
}
void ShowPen_PDraw() {
  if (current) --current->penHidden;
}
void MoveTo_PDraw(int32_t h, int32_t v) {
  if (current) current->pen = PPoint{h, v};
}
void Move_PDraw(int32_t dh, int32_t dv) {
  if (current)
    current->pen = PPoint{Saturate32_PTypes(int64_t(current->pen.h) + dh), Saturate32_PTypes(int64_t(current->pen.v) + dv)};
}
PPoint GetPen_PDraw() { return current ? current->pen : PPoint{}; }
void TextFont_PDraw(int16_t font) {
  if (current) current->font = font;
}
void TextSize_PDraw(int16_t size) {
  if (current) current->size = size <= 0 ? 12 : size;
}
void TextFace_PDraw(uint8_t face) {
  if (current) current->face = face;
}
void TextMode_PDraw(int16_t mode) {
  if (current && mode >= 0 && mode <= 15) current->txMode = mode;
}
int16_t GetTextFont_PDraw() { return current ? current->font : 0; }
int16_t GetTextSize_PDraw() { return current ? current->size : 12; }
uint8_t GetTextFace_PDraw() { return current ? current->face : 0; }
int16_t GetTextMode_PDraw() { return current ? current->txMode : int16_t(SrcOr_PDraw); }
void ClipRect_PDraw(const PRect& r) {
  if (current) RectRgn_PRegion(current->clip, NormalizeRect_PTypes(r));
}
void SetClip_PDraw(const PRegion& rgn) {
  if (current) CopyRgn_PRegion(rgn, current->clip);
}
void GetClip_PDraw(PRegion& rgn) {
  if (current)
    CopyRgn_PRegion(current->clip, rgn);
  else
    SetEmptyRgn_PRegion(rgn);
}

// --- drawing -------------------------------------------------------------------

void LineTo_PDraw(int32_t h, int32_t v) {
  if (!current) return;
  PPoint from = current->pen;
  current->pen = PPoint{h, v};
  if (!CanDraw()) return;
  if (logging && logSuppressed == 0) {
    PDrawOp op;
    op.kind = "Line";
    op.port = current->name;
    op.from = from;
    op.to = PPoint{h, v};
    op.fore = current->fg;
    op.mode = current->penMode;
    Log(std::move(op));
  }
  DrawLineSegment(current, from.h, from.v, h, v);
}

void Line_PDraw(int32_t dh, int32_t dv) {
  if (!current) return;
  LineTo_PDraw(Saturate32_PTypes(int64_t(current->pen.h) + dh), Saturate32_PTypes(int64_t(current->pen.v) + dv));
}

void FrameRect_PDraw(const PRect& r) {
  if (!CanDraw()) return;
  LogShape("FrameRect", current, r);
  if (EmptyRect_PTypes(r)) return;
  int32_t pw = current->penW, ph = current->penH;
  if (pw <= 0 || ph <= 0) return;
  PRect in = InsetRect_PTypes(r, pw, ph);
  if (EmptyRect_PTypes(in)) {
    ApplyRect(current, r, current->penMode, current->penPat);
    return;
  }
  ApplyRect(current, MakeRect_PTypes(r.left, r.top, r.right, in.top), current->penMode, current->penPat);
  ApplyRect(current, MakeRect_PTypes(r.left, in.bottom, r.right, r.bottom), current->penMode, current->penPat);
  ApplyRect(current, MakeRect_PTypes(r.left, in.top, in.left, in.bottom), current->penMode, current->penPat);
  ApplyRect(current, MakeRect_PTypes(in.right, in.top, r.right, in.bottom), current->penMode, current->penPat);
}

void PaintRect_PDraw(const PRect& r) {
  if (!CanDraw()) return;
  LogShape("PaintRect", current, r);
  ApplyRect(current, r, current->penMode, current->penPat);
}

void EraseRect_PDraw(const PRect& r) {
  if (!CanDraw()) return;
  LogShape("EraseRect", current, r);
  ApplyRect(current, r, PatCopy_PDraw, current->backPat);
}

void InvertRect_PDraw(const PRect& r) {
  if (!CanDraw()) return;
  LogShape("InvertRect", current, r);
  ApplyRect(current, r, PatXor_PDraw, Black_PTypes);
}

void FillRect_PDraw(const PRect& r, const PPattern& pat) {
  if (!CanDraw()) return;
  LogShape("FillRect", current, r);
  ApplyRect(current, r, PatCopy_PDraw, pat);
}

void FrameOval_PDraw(const PRect& r) { OvalShape("FrameOval", r, kFrame); }
void PaintOval_PDraw(const PRect& r) { OvalShape("PaintOval", r, kPaint); }
void EraseOval_PDraw(const PRect& r) { OvalShape("EraseOval", r, kErase); }
void InvertOval_PDraw(const PRect& r) { OvalShape("InvertOval", r, kInvert); }
void FrameRoundRect_PDraw(const PRect& r, int32_t ow, int32_t oh) { RoundShape("FrameRoundRect", r, ow, oh, kFrame); }
void PaintRoundRect_PDraw(const PRect& r, int32_t ow, int32_t oh) { RoundShape("PaintRoundRect", r, ow, oh, kPaint); }
void EraseRoundRect_PDraw(const PRect& r, int32_t ow, int32_t oh) { RoundShape("EraseRoundRect", r, ow, oh, kErase); }
void InvertRoundRect_PDraw(const PRect& r, int32_t ow, int32_t oh) {
  RoundShape("InvertRoundRect", r, ow, oh, kInvert);
}
void FrameArc_PDraw(const PRect& r, int32_t s, int32_t a) { ArcShape("FrameArc", r, s, a, kFrame); }
void PaintArc_PDraw(const PRect& r, int32_t s, int32_t a) { ArcShape("PaintArc", r, s, a, kPaint); }
void EraseArc_PDraw(const PRect& r, int32_t s, int32_t a) { ArcShape("EraseArc", r, s, a, kErase); }
void InvertArc_PDraw(const PRect& r, int32_t s, int32_t a) { ArcShape("InvertArc", r, s, a, kInvert); }

void FramePoly_PDraw(const std::vector<PPoint>& pts) {
  if (!CanDraw() || pts.empty()) return;
  PRect b;
  for (const PPoint& q : pts) b = UnionRect_PTypes(b, MakeRect_PTypes(q.h, q.v, q.h + 1, q.v + 1));
  LogShape("FramePoly", current, b);
  int32_t pw = current->penW, ph = current->penH;
  if (pw <= 0 || ph <= 0) return;
  if (Vector(current)) {
    for (size_t i = 0; i + 1 < pts.size(); ++i) VectorLine(current, pts[i].h, pts[i].v, pts[i + 1].h, pts[i + 1].v);
    if (pts.size() == 1) VectorLine(current, pts[0].h, pts[0].v, pts[0].h, pts[0].v);
    current->pen = pts.back();
    return;
  }
  PRect box = MakeRect_PTypes(b.left, b.top, Saturate32_PTypes(int64_t(b.right) + pw), Saturate32_PTypes(int64_t(b.bottom) + ph));
  if (!SectRect_PTypes(box, DrawArea(current), box)) return;
  Mask mk(box);
  for (size_t i = 0; i + 1 < pts.size(); ++i) LineMask(mk, pts[i].h, pts[i].v, pts[i + 1].h, pts[i + 1].v, pw, ph);
  if (pts.size() == 1) LineMask(mk, pts[0].h, pts[0].v, pts[0].h, pts[0].v, pw, ph);
  ApplyMask(current, mk, current->penMode, current->penPat);
  current->pen = pts.back();
}
void PaintPoly_PDraw(const std::vector<PPoint>& pts) { PolyShape("PaintPoly", pts, kPaint); }
void ErasePoly_PDraw(const std::vector<PPoint>& pts) { PolyShape("ErasePoly", pts, kErase); }
void InvertPoly_PDraw(const std::vector<PPoint>& pts) { PolyShape("InvertPoly", pts, kInvert); }

void FillRgn_PDraw(const PRegion& rgn, const PPattern& pat) { RgnShape("FillRgn", rgn, PatCopy_PDraw, pat); }
void PaintRgn_PDraw(const PRegion& rgn) {
  if (current) RgnShape("PaintRgn", rgn, current->penMode, current->penPat);
}
void EraseRgn_PDraw(const PRegion& rgn) {
  if (current) RgnShape("EraseRgn", rgn, PatCopy_PDraw, current->backPat);
}
void InvertRgn_PDraw(const PRegion& rgn) { RgnShape("InvertRgn", rgn, PatXor_PDraw, Black_PTypes); }
void FrameRgn_PDraw(const PRegion& rgn) {
  if (!CanDraw()) return;
  PRegion inner = rgn, moved;
  for (auto [dh, dv] : {std::pair{current->penW, 0}, {-current->penW, 0}, {0, current->penH}, {0, -current->penH}}) {
    CopyRgn_PRegion(rgn, moved);
    OffsetRgn_PRegion(moved, dh, dv);
    SectRgn_PRegion(inner, moved, inner);
  }
  PRegion frame;
  DiffRgn_PRegion(rgn, inner, frame);
  RgnShape("FrameRgn", frame, current->penMode, current->penPat);
}

void ScrollRect_PDraw(const PRect& r, int32_t dh, int32_t dv, PRegion* updateRgn) {
  if (updateRgn) SetEmptyRgn_PRegion(*updateRgn);
  // A vector port holds no pixels to move.
  if (!current || !current->surface || Vector(current)) return;
  PRect rr;
  if (!SectRect_PTypes(NormalizeRect_PTypes(r), DrawArea(current), rr)) return;
  LogShape("ScrollRect", current, rr);
  Whiten(current);
  PRegion mask;
  RectRgn_PRegion(mask, rr);
  CopyPixels(current->surface, current->bounds, rr, current, OffsetRect_PTypes(rr, dh, dv), SrcCopy_PDraw, &mask);
  PRegion uncovered;
  RectRgn_PRegion(uncovered, rr);
  DiffRect_PRegion(uncovered, OffsetRect_PTypes(rr, dh, dv));
  for (const PRect& u : uncovered.rects) ApplyRect(current, u, PatCopy_PDraw, current->backPat);
  if (updateRgn) CopyRgn_PRegion(uncovered, *updateRgn);
}

// --- text ------------------------------------------------------------------------

void DrawText_PDraw(const char* text, int32_t length) {
  if (!current || !text || length <= 0) return;
  int32_t n = 0;
  while (n < length && text[n]) ++n;
  if (n == 0) return;
  std::string utf8 = ToUTF8_PDraw(text, n);
  cairo_scaled_font_t* sf = ScaledFont(current->font, current->size, current->face);
  int32_t width = Advance(sf, utf8);
  PFontInfo fi;
  FontMetrics_PDraw(current->font, current->size, current->face, fi);
  PPoint start = current->pen;
  PRect box = MakeRect_PTypes(start.h, start.v - fi.ascent, Saturate32_PTypes(int64_t(start.h) + width), start.v + fi.descent);
  current->pen.h = Saturate32_PTypes(int64_t(start.h) + width);
  if (!CanDraw()) return;
  PPort* p = current;
  if (logging && logSuppressed == 0) {
    PDrawOp op;
    op.kind = "Text";
    op.port = p->name;
    op.rect = box;
    op.from = start;
    op.to = p->pen;
    op.text.assign(text, size_t(n));
    op.font = p->font;
    op.size = p->size;
    op.face = p->face;
    op.mode = p->txMode;
    op.fore = p->fg;
    op.back = p->bg;
    Log(std::move(op));
  }
  int m = p->txMode & 7;
  if (m == SrcCopy_PDraw) ApplyRect(p, box, PatCopy_PDraw, White_PTypes);
  if (m == NotSrcCopy_PDraw) ApplyRect(p, box, PatCopy_PDraw, Black_PTypes);
  std::vector<PRect> rects;
  ClipRects(p, MakeRect_PTypes(box.left - fi.widMax, box.top - 2, box.right + fi.widMax, box.bottom + 2), rects);
  if (rects.empty()) return;
  RGBColour ink = (m == NotSrcCopy_PDraw || m == SrcBic_PDraw || m == NotSrcOr_PDraw) ? p->bg : p->fg;
  if (Vector(p)) {
    VectorText(p, text, n, start, ink, m == SrcXor_PDraw || m == NotSrcXor_PDraw, rects);
  } else if (m == SrcXor_PDraw || m == NotSrcXor_PDraw) {
    PRect all;
    for (const PRect& c : rects) all = UnionRect_PTypes(all, c);
    Mask mk(all);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, mk.w, mk.h);
    cairo_t* cr = cairo_create(s);
    cairo_set_scaled_font(cr, sf);
    cairo_move_to(cr, start.h - all.left, start.v - all.top);
    cairo_show_text(cr, utf8.c_str());
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < mk.h; ++y)
      for (int32_t x = 0; x < mk.w; ++x)
        if (d[size_t(y) * stride + x] >= 128) mk.m[size_t(y) * mk.w + x] = 1;
    cairo_surface_destroy(s);
    ApplyMask(p, mk, PatXor_PDraw, Black_PTypes);
  } else {
    Whiten(p);
    cairo_t* cr = cairo_create(p->surface);
    cairo_translate(cr, -p->bounds.left, -p->bounds.top);
    for (const PRect& c : rects) cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
    cairo_clip(cr);
    cairo_set_scaled_font(cr, sf);
    cairo_set_source_rgb(cr, ink.red / 65535.0, ink.green / 65535.0, ink.blue / 65535.0);
    cairo_move_to(cr, start.h, start.v);
    cairo_show_text(cr, utf8.c_str());
    cairo_destroy(cr);
    p->dirty = true;
  }
  if (p->face & Underline_PDraw) {
    RGBColour keep = p->fg;
    p->fg = ink;
    ApplyRect(p, MakeRect_PTypes(box.left, start.v + 1, box.right, start.v + 2), PatCopy_PDraw, Black_PTypes);
    p->fg = keep;
  }
}

void DrawString_PDraw(const char* text) {
  if (text) DrawText_PDraw(text, int32_t(std::strlen(text)));
}

int32_t TextWidth_PDraw(const char* text, int32_t length) {
  int32_t n = 0;
  while (text && n < length && text[n]) ++n;
  if (!current) return MeasureText_PDraw(0, 12, 0, text, n);
  return MeasureText_PDraw(current->font, current->size, current->face, text, n);
}

int32_t CharWidth_PDraw(char c) { return TextWidth_PDraw(&c, 1); }

void GetFontInfo_PDraw(PFontInfo& info) {
  if (current)
    FontMetrics_PDraw(current->font, current->size, current->face, info);
  else
    FontMetrics_PDraw(0, 12, 0, info);
}

// --- copies and pixels -------------------------------------------------------

void CopyBits_PDraw(PPort* src, PPort* dst, const PRect& srcRect, const PRect& dstRect, int16_t mode,
                    const PRegion* mask) {
  if (!src || !dst || !src->surface) return;
  Whiten(src);
  if (logging && logSuppressed == 0) {
    PDrawOp op;
    op.kind = "CopyBits";
    op.port = dst->name;
    op.rect = dstRect;
    op.text = src->name;
    op.mode = mode;
    Log(std::move(op));
  }
  CopyPixels(src->surface, src->bounds, srcRect, dst, dstRect, mode, mask);
}

RGBColour GetPixel_PDraw(PPort* port, int32_t h, int32_t v) {
  // The port's own pixels, also while a picture is recorded.
  if (!port || !Surface_PDraw(port) || !PtInRect_PTypes(PPoint{h, v}, GetPortBounds_PDraw(port))) return RGBColour{};
  Pixels px(static_cast<cairo_surface_t*>(Surface_PDraw(port)), GetPortBounds_PDraw(port));
  return Colour(px.Row(v)[h]);
}

void ReadPixels_PDraw(PPort* port, const PRect& r, std::vector<uint32_t>& pixels) {
  pixels.clear();
  if (EmptyRect_PTypes(r) || !SizeOK(r)) return;
  pixels.assign(size_t(r.right - r.left) * (r.bottom - r.top), 0);
  if (!port || !Surface_PDraw(port)) return;
  PRect s;
  if (!SectRect_PTypes(r, GetPortBounds_PDraw(port), s)) return;
  Pixels px(static_cast<cairo_surface_t*>(Surface_PDraw(port)), GetPortBounds_PDraw(port));
  for (int32_t v = s.top; v < s.bottom; ++v)
    for (int32_t h = s.left; h < s.right; ++h)
      pixels[size_t(v - r.top) * (r.right - r.left) + (h - r.left)] = px.Row(v)[h] & 0x00FFFFFFu;
}

bool WritePNG_PDraw(PPort* port, const char* path) {
  if (!port || !port->surface || !path) return false;
  cairo_surface_t* s = static_cast<cairo_surface_t*>(Surface_PDraw(port));
  return cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
}

// --- pictures ------------------------------------------------------------------

bool OpenPicture_PDraw(PPort* port, const PRect& frame) {
  if (!port || port->recording || EmptyRect_PTypes(frame) || !SizeOK(frame)) return false;
  bool stale = false;
  cairo_surface_t* s = PictureSurface(frame.right - frame.left, frame.bottom - frame.top, stale);
  if (!s) return false;
  FlushVector_PDraw(port);
  port->savedSurface = port->surface;
  port->savedBounds = port->bounds;
  port->surface = s;
  port->bounds = frame;
  port->recording = true;
  port->stale = stale;
  return true;
}

PPicture* ClosePicture_PDraw(PPort* port) {
  if (!port || !port->recording) return nullptr;
  Whiten(port);
  PPicture* pic = new PPicture();
  pic->surface = port->surface;
  pic->frame = port->bounds;
  port->surface = port->savedSurface;
  port->bounds = port->savedBounds;
  port->savedSurface = nullptr;
  port->recording = false;
  return pic;
}

bool IsRecording_PDraw(PPort* port) { return port && port->recording; }

void KillPicture_PDraw(PPicture*& picture) {
  if (!picture) return;
  if (picture->surface) KeepSparePicture(picture->surface);
  delete picture;
  picture = nullptr;
}

PRect PictureFrame_PDraw(const PPicture* picture) { return picture ? picture->frame : PRect{}; }

bool PictureToPNG_PDraw(const PPicture* picture, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!picture || !picture->surface) return false;
  cairo_surface_t* s = picture->surface;
  cairo_surface_flush(s);
  const cairo_format_t format = cairo_image_surface_get_format(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  if (!d || w <= 0 || h <= 0 || (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)) return false;
  // The packed rows' storage is kept: fresh storage of that size costs
  // page faults that take longer than the packing.
  static thread_local std::vector<uint8_t> idat;
  idat.reserve(size_t(w) * 16);
  PackRows(d, w, h, stride, idat);
  static const uint8_t signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  bytes.reserve(idat.size() + 128);
  bytes.assign(signature, signature + 8);
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, uint32_t(w));
  PutBE32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter, no interlace
  PutChunk(bytes, "IHDR", ihdr);
  // 72 dots per inch = 2835 per metre.
  std::vector<uint8_t> phys;
  PutBE32(phys, 2835);
  PutBE32(phys, 2835);
  phys.push_back(1);
  PutChunk(bytes, "pHYs", phys);
  PutChunk(bytes, "IDAT", idat);
  PutChunk(bytes, "IEND", {});
  return true;
}

void DrawPicture_PDraw(const PPicture* picture, const PRect& dstRect) {
  if (!picture || !CanDraw()) return;
  CopyPixels(picture->surface, picture->frame, picture->frame, current, dstRect, SrcCopy_PDraw, nullptr);
}

// --- log ---------------------------------------------------------------------------

void SetLogging_PDraw(bool on) { logging = on; }
bool Logging_PDraw() { return logging; }
const std::vector<PDrawOp>& Log_PDraw() { return drawLog; }
void ClearLog_PDraw() { drawLog.clear(); }
std::vector<std::string> LoggedTexts_PDraw() {
  std::vector<std::string> t;
  for (const PDrawOp& op : drawLog)
    if (op.kind == "Text") t.push_back(op.text);
  return t;
}
void SuppressLog_PDraw(int32_t delta) { logSuppressed += delta; }
