/*
 * Draws into ports, each backed by a cairo RGB24 image surface or by a PDF page, through one
 * current port that every state and drawing call acts on. Lines, rectangles, ovals, round
 * rectangles, arcs, polygons, regions and text become clipped rectangles, coverage masks or pixel
 * walks, then go through the pen mode and an 8×8 pattern into the port's clip rectangles; a vector
 * port emits page operations instead. Recording a picture swaps a port's surface for a fresh or
 * spare one, and a killed picture's pixels go to a small pool shared between threads. An optional
 * log keeps a record of each drawing call.
 */
#include "platform/PDraw.h"
#include "platform/PDrawPort.h"
#include "platform/PDrawVector.h"
#include "platform/PFonts.h"
#include "platform/PNGPack.h"
#include "platform/PPdf.h"

#include <mutex>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <tuple>

namespace {

using namespace pdraw;

// The port that every state and drawing call uses; when it is null those calls do nothing or
// return defaults. DisposePort_PDraw resets it when the current port is disposed.
PPort* current = nullptr;
// Drawing calls are logged only while this is set and logSuppressed is not positive.
bool logging = false;
// Running total of SuppressLog_PDraw deltas; any positive total stops logging.
int32_t logSuppressed = 0;
// Grows with every logged call until ClearLog_PDraw empties it.
std::vector<PDrawOp> drawLog;
// Returned by GetPortName_PDraw for a null port, so the reference it returns stays valid.
const std::string emptyName;

// Each side may be at most 16384 pixels and the area at most 2^26 (67,108,864) pixels: 8192×8192
// passes, while 16384×8192 (2^27) fails on area.
constexpr int32_t kMaxSide = 16384;
constexpr int64_t kMaxArea = int64_t(1) << 26;

}  // namespace

namespace pdraw {

// Keeps the high byte of each 16-bit channel and packs them as 0x00RRGGBB, the layout of an RGB24
// pixel; for example red 0xFFFF, green 0x8000, blue 0 gives 0x00FF8000.
uint32_t Pixel(const RGBColour& c) {
  return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

}  // namespace pdraw

namespace {

// The inverse of Pixel: multiplying a byte by 257 repeats it in both halves, so 0xFF becomes
// 0xFFFF and 0x80 becomes 0x8080, and Pixel(Colour(p)) gives p back for any 0x00RRGGBB value.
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
// Its address identifies the MappedPixels record attached to a mapped surface; cairo calls
// UnmapPixels with that record when the surface is destroyed.
const cairo_user_data_key_t kMappedPixels{};

struct MappedPixels {
  void* address;
  size_t bytes;
};

// Destroy callback for a mapped surface, also called directly when setting one up fails: unmaps
// the pages and frees the record.
void UnmapPixels(void* data) {
  auto* m = static_cast<MappedPixels*>(data);
  munmap(m->address, m->bytes);
  delete m;
}

// The stride comes from cairo for the width, so the mapping is exactly stride × h bytes; any
// failure returns null and NewSurface falls back to cairo's own allocation.
cairo_surface_t* MappedSurface(int32_t w, int32_t h) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
  if (stride <= 0) return nullptr;
  const size_t bytes = size_t(stride) * size_t(h);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(p), CAIRO_FORMAT_RGB24, w, h, stride);
  auto* m = new MappedPixels{p, bytes};
  // The status is checked first, so an error surface never gets the user data; on either failure
  // the callback is not attached, and the mapping is released by hand exactly once.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kMappedPixels, m, UnmapPixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    UnmapPixels(m);
    return nullptr;
  }
  return s;
}

// Writes white directly into the pixel memory: the flush before lets cairo finish pending work and
// the mark_dirty after tells it the memory changed. Only the w pixels of each row are written, not
// the stride padding, and a null data pointer skips the loop.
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

// Surfaces of at least 256 KiB at four bytes a pixel (256×256 is 262,144 bytes) try a mapping
// first; smaller ones, or a failed mapping, use cairo's allocation with negative sizes clamped to
// zero. Returns null on an error status, otherwise a surface cleared to white.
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

// The pixels of the last few pictures killed, kept for the next pictures
// of the same size: a picture export records a picture per sweep, and
// fresh pixels of that size cost more (in page faults) than drawing the
// sweep. An export's writer threads pack and kill its pictures while the
// drawing thread opens the next ones.
// They go with the process: nothing may be left over for a leak check at
// its end.
struct SparePictures : std::vector<cairo_surface_t*> {
  // Destroys every pooled surface when the process's statics are torn down.
  ~SparePictures() {
    for (cairo_surface_t* s : *this) cairo_surface_destroy(s);
  }
};
SparePictures sparePictures;
// A surface over 16 MiB of pixel memory (stride × height) is never pooled: 2048×2048 RGB24 is
// exactly 16 MiB and is kept.
constexpr size_t kSparePictureBytes = size_t(16) << 20;  // of one
constexpr size_t kSparePictures = 8;
// Guards sparePictures, which writer threads fill while the drawing thread takes from it.
std::mutex spareLock;

// The spare comes back with its old pixels (stale); clearing them is left
// to Whiten, since a picture of a window is mostly one copy of the whole
// window, which replaces them all.
cairo_surface_t* PictureSurface(int32_t w, int32_t h, bool& stale) {
  // Searches from the newest spare backwards for an exact width and height match and removes it
  // under the lock, so only one caller gets it; stale tells the caller that its pixels were not
  // cleared. The lock is released before NewSurface, so fresh allocations are not serialised.
  stale = false;
  {
    std::lock_guard<std::mutex> held(spareLock);
    for (size_t k = sparePictures.size(); k-- > 0;) {
      cairo_surface_t* s = sparePictures[k];
      if (cairo_image_surface_get_width(s) == w && cairo_image_surface_get_height(s) == h) {
        sparePictures.erase(sparePictures.begin() + std::ptrdiff_t(k));
        stale = true;
        return s;
      }
    }
  }
  return NewSurface(w, h);
}

// Clears a picture's stale pixels to white: due before anything touches them.
void Whiten(PPort* p) {
  // The flag is cleared on the first call, so later accesses pay nothing; null or clean ports
  // return at once.
  if (!p || !p->stale) return;
  p->stale = false;
  ClearWhite(p->surface);
}

// A surface that something else still references, or whose pixels exceed the per-surface limit, is
// destroyed instead of pooled. When the pool already holds eight, the oldest (front) is evicted
// and destroyed after the lock is released.
void KeepSparePicture(cairo_surface_t* s) {
  if (cairo_surface_get_reference_count(s) != 1 ||
      size_t(cairo_image_surface_get_stride(s)) * size_t(cairo_image_surface_get_height(s)) > kSparePictureBytes) {
    cairo_surface_destroy(s);
    return;
  }
  cairo_surface_t* old = nullptr;
  {
    std::lock_guard<std::mutex> held(spareLock);
    if (sparePictures.size() >= kSparePictures) {
      old = sparePictures.front();
      sparePictures.erase(sparePictures.begin());
    }
    sparePictures.push_back(s);
  }
  if (old) cairo_surface_destroy(old);
}

// Works in 64 bits so a wide rectangle cannot overflow the area product; a zero-width rectangle
// passes, so callers test emptiness separately.
bool SizeOK(const PRect& r) {
  int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  return w >= 0 && h >= 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxArea;
}

// Direct access to a port's pixels for the duration of one operation.
struct Pixels {
  // Construction flushes the surface and destruction marks it dirty, so direct writes must happen
  // while a Pixels is in scope.
  cairo_surface_t* s;
  uint32_t* data;
  // Cairo reports the stride in bytes; dividing by four gives whole uint32_t pixels.
  int32_t stride;  // in pixels
  PRect b;
  explicit Pixels(PPort* p) : Pixels(Settled(p), p->bounds) {}
  Pixels(cairo_surface_t* surface, const PRect& bounds) : s(surface), b(bounds) {
    cairo_surface_flush(s);
    data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    stride = cairo_image_surface_get_stride(s) / 4;
  }
  ~Pixels() { cairo_surface_mark_dirty(s); }
  // Returns a pointer biased by the bounds so it is indexed with port coordinates: with bounds
  // left 100 and top 50, Row(60)[100] is the first pixel of the eleventh row. The biased pointer
  // itself may lie before the buffer; only indexes inside the bounds are used.
  uint32_t* Row(int32_t v) { return data + size_t(v - b.top) * stride - b.left; }
  // Used by the port constructor so a stale picture is whitened before its pixels are read or
  // written.
  static cairo_surface_t* Settled(PPort* p) {
    Whiten(p);
    return p->surface;
  }
};

// Fills n pixels; two pixels per store, which the compiler vectorises.
inline void FillPixels(uint32_t* p, int32_t n, uint32_t value) {
  // A pointer that is only 4-byte aligned first gets one single store, so the 64-bit stores are
  // aligned. For 5 aligned pixels, two pairs cover four and p[4] takes the last.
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

// Rows and columns repeat every 8 pixels in port coordinates, with the leftmost pixel at the most
// significant bit: h = 10 reads bit 5 of row v & 7.
bool PatBit(const PPattern& pat, int32_t h, int32_t v) {
  return (pat.rows[v & 7] >> (7 - (h & 7))) & 1;
}

// Only the low three bits of the mode count, and 4 to 7 are 0 to 3 with the pattern bit inverted.
// 0 copies fg for a set bit and bg otherwise, 1 writes fg only for a set bit, 2 inverts the
// pixel's RGB for a set bit, and 3 writes bg only for a set bit.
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

}  // namespace

namespace pdraw {

// The rectangles into which drawing may go: clip region within the port.
void ClipRects(PPort* p, const PRect& limit, std::vector<PRect>& out) {
  // The limit is first cut to the port's bounds, and each clip rectangle is then cut to that; the
  // output is cleared first so callers may reuse one vector, and it stays empty when the limit
  // misses the bounds.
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
  // The mask is applied through region intersection, which replaces out with the intersection's
  // rectangles.
  ClipRects(p, limit, out);
  if (!mask) return;
  PRegion a, m;
  a.rects = out;
  SectRgn_PRegion(a, *mask, m);
  out = m.rects;
}

}  // namespace pdraw

namespace {

// TRUE when all eight rows equal value: 0xFF for an all-set pattern, 0 for an all-clear one.
bool Solid(const PPattern& pat, uint8_t value) {
  for (uint8_t r : pat.rows)
    if (r != value) return false;
  return true;
}

// Fills a path (even-odd) in the mode with the pattern within the port's
// clip. The path may clip further before it adds its outline.
template <typename F>
void VectorFill(PPort* p, int16_t mode, const PPattern& pat, F path) {
  // The mark is taken before Save, so a rollback removes everything this fill emitted, the Save
  // included, whenever ClipVector or SetPaint returns false; Restore is only emitted on the path
  // that drew. The rectangles' storage is kept per thread.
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
// A vector port gets one "re" fill with its width and height computed in 64 bits. Otherwise each
// clip rectangle inside r is filled, by whole runs when the ink is one colour and per pixel
// through ModeOp when it is not.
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
  // Copy (0) of an all-set pattern is fg and of an all-clear one bg; not-copy (4) swaps them. Any
  // other mode, or a mixed pattern, depends on each pixel and takes the slow loop.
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
  // Reported and cleared by TakeDirty_PDraw.
  p->dirty = true;
}

// A coverage mask over a box of local coordinates.
struct Mask {
  // One byte per pixel of box in port coordinates, row-major and w wide, where 1 marks a covered
  // pixel.
  PRect box;
  int32_t w = 0, h = 0;
  std::vector<uint8_t> m;
  explicit Mask(const PRect& b) { Reset(b); }
  // Clears the mask to cover b; keeps the storage it already has.
  void Reset(const PRect& b) {
    box = b;
    w = h = 0;
    // An empty rectangle leaves a 0×0 mask, so Empty() is TRUE and ApplyMask and Coverage return
    // at once.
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
  // Points outside the box are ignored, so line stamps may run past it.
  void Set(int32_t x, int32_t y) {
    if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) m[size_t(y - box.top) * w + (x - box.left)] = 1;
  }
  // Cuts the rectangle to the box first, so stamps of a thick pen may overhang.
  void SetRect(const PRect& r) {
    PRect s;
    if (!SectRect_PTypes(r, box, s)) return;
    for (int32_t y = s.top; y < s.bottom; ++y) {
      uint8_t* row = &m[size_t(y - box.top) * w];
      std::fill(row + (s.left - box.left), row + (s.right - box.left), 1);
    }
  }
  // Does no range check: ApplyMask only calls it inside clip rectangles already cut to the box.
  bool Get(int32_t x, int32_t y) const { return m[size_t(y - box.top) * w + (x - box.left)] != 0; }
};

void ApplyMask(PPort* p, const Mask& mk, int16_t mode, const PPattern& pat) {
  // Each clip rectangle within the box is walked, and only covered pixels go through ModeOp, so
  // each one changes once however many shapes set it.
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
  // The clip's bounding box, not its exact shape: it sizes masks, while ClipRects does the exact
  // clipping later.
  PRect r;
  SectRect_PTypes(Bounds_PRegion(p->clip), p->bounds, r);
  return r;
}

// Fills the mask from a cairo path (no anti-aliasing, even-odd).
template <typename F>
void Coverage(Mask& mk, F path) {
  // Renders the path without anti-aliasing into a temporary alpha surface the size of the mask,
  // translated so the path callback works in port coordinates. Every pixel with alpha at least 128
  // is set; existing set bytes are never cleared, so successive calls add up.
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

// Scales a unit circle to the rectangle; save and restore keep the scale from leaking into later
// path pieces, and the new sub-path stops the arc from joining the previous point. A zero or
// negative size adds nothing.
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

// ow and oh are corner diameters, halved and limited to half the rectangle: 100×40 with ow = oh =
// 60 gives radii 30 and 20. A zero radius gives a plain rectangle; otherwise the four quarter arcs
// run clockwise from the top-right corner.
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
  // A full turn or more gives a rectangle one pixel past r on each side. Otherwise the angles
  // shift by 90 degrees from twelve o'clock to cairo's zero at three o'clock, and with y pointing
  // down cairo's positive angles run clockwise: start 90 and arc 90 give 0 to π/2, three to six
  // o'clock. Radius 2 in units of w and h passes the oval's edge, whose radii are w/2 and h/2.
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
  // A negative arc runs anticlockwise, so it is drawn with the negative arc call.
  if (arc >= 0)
    cairo_arc(cr, 0, 0, 2, a0, a1);
  else
    cairo_arc_negative(cr, 0, 0, 2, a0, a1);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void Log(PDrawOp op) {
  // Nothing is kept while logging is off or suppressed.
  if (!logging || logSuppressed > 0) return;
  drawLog.push_back(std::move(op));
}

void LogShape(const char* kind, PPort* p, const PRect& r) {
  // Records the shape's kind, port, rectangle, colours and pen mode; called before any emptiness
  // test, so empty shapes are still logged.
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

// Drawing needs a current port with pixels or a page and a pen that is not hidden: HidePen_PDraw
// raises penHidden and any positive count hides.
bool CanDraw() { return current && (current->surface || current->vector) && current->penHidden <= 0; }

// --- lines -------------------------------------------------------------------

}  // namespace

namespace pdraw {

// Clips the segment to the rectangle (Liang-Barsky); FALSE when it misses.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double xmin, double ymin, double xmax,
                 double ymax) {
  // Liang-Barsky: each edge narrows the parameter range [t0, t1], and an edge parallel to the
  // segment with the segment outside it is an immediate miss. For (−10, 5) to (10, 5) against x
  // from 0 to 20, the left edge gives t = −10 / −20 = 0.5, so the clipped segment starts at (0,
  // 5). The endpoints are only rewritten when it hits.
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

}  // namespace pdraw

namespace {

// Walks the pen's top-left corner along the line, calling stamp at each
// step. A line reaching far beyond the box is first clipped to just
// outside it, so that the walk stays short.
template <typename F>
void WalkLine(const PRect& b, int32_t h0, int32_t v0, int32_t h1, int32_t v1, int32_t pw, int32_t ph, F stamp) {
  // Coordinates go to 64 bits so differences of any two int32_t values cannot overflow.
  int64_t x0 = h0, y0 = v0, x1 = h1, y1 = v1;
  const int64_t far = int64_t(1) << 16;
  // A span or a start more than 65536 pixels beyond the box counts as far. The clip box reaches
  // the pen's size plus two past the left and top, since each stamp extends right and down from
  // its corner, and two past the right and bottom.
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
  // Bresenham's combined-error walk over all octants: each step moves x, y or both, both endpoints
  // are stamped, and a zero-length line stamps once.
  int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t err = dx + dy;
  for (;;) {
    stamp(x0, y0);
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

// Stamps the pen along the line into the mask.
void LineMask(Mask& mk, int32_t h0, int32_t v0, int32_t h1, int32_t v1, int32_t pw, int32_t ph) {
  // A one-pixel pen sets single pixels; any other pen sets a pw × ph rectangle from each corner,
  // with saturation keeping x + pw in range.
  WalkLine(mk.box, h0, v0, h1, v1, pw, ph, [&](int64_t x, int64_t y) {
    if (pw == 1 && ph == 1)
      mk.Set(int32_t(x), int32_t(y));
    else
      mk.SetRect(MakeRect_PTypes(int32_t(x), int32_t(y), Saturate32_PTypes(x + pw), Saturate32_PTypes(y + ph)));
  });
}

// What the pen's mode and pattern make of a pixel; a solid pattern in a
// copy mode is one colour whatever the pixel held.
struct PenInk {
  // pat refers to the port's pen pattern, so a PenInk must not outlive the call that made it.
  int16_t mode;
  const PPattern& pat;
  uint32_t fg, bg, fill;
  bool plain;
  explicit PenInk(const PPort* p) : mode(p->penMode), pat(p->penPat), fg(Pixel(p->fg)), bg(Pixel(p->bg)) {
    const int m = mode & 7;
    const bool black = Solid(pat, 0xFF), white = Solid(pat, 0);
    plain = (m == 0 || m == 4) && (black || white);
    // Mode 0 with an all-set pattern is fg, mode 0 with an all-clear one bg, mode 4 all-set bg,
    // and mode 4 all-clear fg.
    fill = (m == 0) == black ? fg : bg;
  }
  uint32_t At(int32_t h, int32_t v, uint32_t dst) const {
    return plain ? fill : ModeOp(mode, PatBit(pat, h, v), dst, fg, bg);
  }
};

// A line of a one-pixel pen straight into the pixels: the walk meets each
// pixel once, so no mask is needed to apply the mode once per pixel.
void ThinLine(PPort* p, const PRect& box, int32_t h0, int32_t v0, int32_t h1, int32_t v1) {
  // Each walked pixel is written through the first clip rectangle that holds it; the walk is
  // limited to box, already cut to the drawable area.
  static thread_local std::vector<PRect> rects;
  ClipRects(p, box, rects);
  if (rects.empty()) return;
  const PenInk ink(p);
  Pixels px(p);
  WalkLine(box, h0, v0, h1, v1, 1, 1, [&](int64_t x, int64_t y) {
    for (const PRect& c : rects) {
      if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) continue;
      uint32_t* q = px.Row(int32_t(y)) + x;
      *q = ink.At(int32_t(x), int32_t(y), *q);
      break;
    }
  });
  p->dirty = true;
}

// A vertical line of a one-pixel pen: a run down the column in each clip
// rectangle it crosses. Nothing is touched when it misses them all.
void ColumnRun(PPort* p, int32_t h, int32_t v0, int32_t v1) {
  // Both endpoints are included, in either order: v0 = 10 and v1 = 3 cover rows 3 to 10. The + 1
  // is taken in 64 bits so the largest v cannot overflow.
  const PRect& b = p->bounds;
  if (h < b.left || h >= b.right) return;
  const int64_t lo = std::max<int64_t>(std::min(v0, v1), b.top);
  const int64_t hi = std::min<int64_t>(int64_t(std::max(v0, v1)) + 1, b.bottom);
  if (lo >= hi) return;
  const PenInk ink(p);
  std::optional<Pixels> px;
  for (const PRect& c : p->clip.rects) {
    if (h < c.left || h >= c.right) continue;
    const int32_t top = int32_t(std::max<int64_t>(lo, c.top)), bottom = int32_t(std::min<int64_t>(hi, c.bottom));
    if (top >= bottom) continue;
    // Pixels is only made once some clip rectangle is hit, so a fully clipped line neither whitens
    // a stale picture nor marks the port dirty.
    if (!px) px.emplace(p);
    uint32_t* q = px->Row(top) + h;
    const int32_t stride = px->stride;
    if (ink.plain) {
      for (int32_t v = top; v < bottom; ++v, q += stride) *q = ink.fill;
    } else {
      for (int32_t v = top; v < bottom; ++v, q += stride) *q = ink.At(h, v, *q);
    }
  }
  if (px) p->dirty = true;
}

void DrawLineSegment(PPort* p, int32_t h0, int32_t v0, int32_t h1, int32_t v1) {
  // A vector port receives the line as page output, with no raster clipping here.
  if (Vector(p)) {
    VectorLine(p, h0, v0, h1, v1);
    return;
  }
  int32_t pw = std::max(p->penW, 0), ph = std::max(p->penH, 0);
  // A pen of zero width or height draws nothing.
  if (pw == 0 || ph == 0) return;
  if (pw == 1 && ph == 1 && h0 == h1) {
    ColumnRun(p, h0, v0, v1);
    return;
  }
  // The box is the area the pen sweeps: from the smaller corner to the larger corner plus the
  // pen's size, saturated.
  PRect box = MakeRect_PTypes(std::min(h0, h1), std::min(v0, v1), Saturate32_PTypes(int64_t(std::max(h0, h1)) + pw),
                              Saturate32_PTypes(int64_t(std::max(v0, v1)) + ph));
  PRect area = DrawArea(p);
  if (!SectRect_PTypes(box, area, box)) return;
  if (pw == 1 && ph == 1) {
    ThinLine(p, box, h0, v0, h1, v1);
    return;
  }
  // A thick pen's stamps overlap: the mask applies the mode once per pixel.
  static thread_local Mask mk(PRect{});
  mk.Reset(box);
  LineMask(mk, h0, v0, h1, v1, pw, ph);
  ApplyMask(p, mk, p->penMode, p->penPat);
}

// Copies pixels of a surface (whose top-left pixel is at srcBounds'
// top-left) from srcRect to dstRect of the port.
void CopyPixels(cairo_surface_t* srcSurface, const PRect& srcBounds, const PRect& srcRect, PPort* dst,
                const PRect& dstRect, int16_t mode, const PRegion* mask) {
  // srcRect is in the source's coordinates and dstRect in the destination's; when their sizes
  // differ the copy scales by nearest neighbour. Empty rectangles or a source over the area limit
  // copy nothing.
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
        // This runs before Pixels px(dst) is made, so a fully overwritten stale picture skips its
        // whitening.
        if (covered == int64_t(b.right - b.left) * (b.bottom - b.top)) dst->stale = false;
      }
      Pixels from(srcSurface, srcBounds);
      Pixels px(dst);
      // Offsets from destination to source coordinates: with srcRect.left 10 and dstRect.left 110,
      // dh0 is −100, so destination column 115 reads source column 15.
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
  // A scroll (a plain copy within one image, clipped to one rectangle)
  // moves the rows in place, in the order that reads each row before it is
  // overwritten: the Notebook scrolls its whole text at every new line.
  if (srcSurface == dst->surface && sw == dw && sh == dh && (mode & 7) == 0) {
    PRect inside;
    std::vector<PRect> rects;
    // When the source is not inside its bounds, or the bounds differ from the port's, rects stays
    // empty and the general path below takes over; so does a clip of more than one rectangle.
    if (SectRect_PTypes(sr, srcBounds, inside) && inside == sr && srcBounds == dst->bounds) {
      MaskedClipRects(dst, dr, mask, rects);
      if (rects.empty()) return;
    }
    if (rects.size() == 1) {
      const PRect& c = rects[0];
      Pixels px(dst);
      const int32_t dh0 = sr.left - dr.left, dv0 = sr.top - dr.top;
      const size_t bytes = size_t(c.right - c.left) * 4;
      // A negative dv0 means the source lies above the destination, so rows go bottom up; memmove
      // copes with overlap within one row.
      if (dv0 < 0)
        for (int32_t v = c.bottom - 1; v >= c.top; --v) std::memmove(px.Row(v) + c.left, px.Row(v + dv0) + c.left + dh0, bytes);
      else
        for (int32_t v = c.top; v < c.bottom; ++v) std::memmove(px.Row(v) + c.left, px.Row(v + dv0) + c.left + dh0, bytes);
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
      // Nearest-neighbour row: with sh = 10 and dh = 20, destination rows 0 and 1 both read source
      // row 0; the product is taken in 64 bits.
      int32_t sy = (sh == dh) ? v - dr.top : int32_t(int64_t(v - dr.top) * sh / dh);
      const uint32_t* srow = &src[size_t(sy) * sw];
      // An unscaled copy needs no per-pixel mode and copies the row whole.
      if (sw == dw && m == 0) {
        std::copy(srow + (c.left - dr.left), srow + (c.right - dr.left), row + c.left);
        continue;
      }
      for (int32_t h = c.left; h < c.right; ++h) {
        int32_t sx = (sw == dw) ? h - dr.left : int32_t(int64_t(h - dr.left) * sw / dw);
        uint32_t s = srow[sx] & 0x00FFFFFFu;
        // Any pixel that is not pure white counts as ink. Mode 1 copies ink only, 2 inverts the
        // destination under dark source pixels and leaves it under white ones, 3 turns ink pixels
        // into the background colour, 4 writes the inverted source, and the rest copy.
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
  // Frame and paint both use the pen: a frame's ring comes from its even-odd path. Erase copies
  // the background pattern, and invert XORs the all-set pattern, flipping every covered pixel.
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
  // The same choice of mode and pattern as ApplyVerb, for page output.
  switch (verb) {
    case kFrame:
    case kPaint: VectorFill(p, p->penMode, p->penPat, path); break;
    case kErase: VectorFill(p, PatCopy_PDraw, p->backPat, path); break;
    case kInvert: VectorFill(p, PatXor_PDraw, Black_PTypes, path); break;
  }
}

// Logs the shape before its emptiness test; for raster ports the mask covers only r within the
// drawable area, and the cairo path fills it.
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

// A frame adds an ellipse inset by the pen's size, so the even-odd fill covers only the ring
// between the two; when the inset is empty the whole oval is filled. A missing port gives zero
// insets.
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

// The inner corner diameters shrink by twice the pen's size, so the ring stays about as thick at
// the corners: ow 20 with a pen 3 wide gives an inner 14.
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
  // An arc of zero degrees draws nothing. For a page, the wedge is made the clip ("W n" clips
  // without painting) before the oval or ring is filled.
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
  // Both masks share one box, so their bytes line up index by index and the AND keeps only the
  // oval's (or ring's) pixels that fall inside the wedge.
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
  // Needs at least two points; the box spans the points themselves, and the outline is closed back
  // to the first point and filled even-odd.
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
  // Sends each of the region's rectangles through ApplyRect.
  if (!CanDraw()) return;
  LogShape(kind, current, Bounds_PRegion(rgn));
  for (const PRect& r : rgn.rects) ApplyRect(current, r, mode, pat);
}

}  // namespace

// --- ports -------------------------------------------------------------------

PPort* NewOffscreen_PDraw(const PRect& bounds) {
  // Empty or oversized bounds give null; the port starts white, with default state and its clip
  // set to its bounds.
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
  // The port has no surface: its drawing goes to the page, which DisposePort_PDraw does not
  // destroy.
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
  // Calls FlushLines only for vector ports.
  if (port && port->vector) FlushLines(port);
}

bool UpdateOffscreen_PDraw(PPort* port, const PRect& bounds) {
  // Replaces the pixels with a fresh white surface of the new bounds; the old pixels are not
  // copied. While a picture is recorded, the saved surface is replaced and the clip is left to the
  // picture.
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
  // Window ports sit at the origin, with negative sizes clamped to zero.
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
  // Only a surface of a new size is made. The overlapping area is copied through a temporary port
  // whose clip is the new bounds, so CopyPixels takes its row-by-row path, and the rest stays
  // white; the port's clip is left as it was.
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
  // Takes the pointer by reference and nulls it, so the caller keeps no dangling port.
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
// Every port reports 32 bits a pixel, even a vector one; a null port reports 0.
int16_t GetPixelDepth_PDraw(PPort* port) { return port ? 32 : 0; }

void SetPortName_PDraw(PPort* port, const std::string& name) {
  if (port) port->name = name;
}
const std::string& GetPortName_PDraw(PPort* port) { return port ? port->name : emptyName; }

void InitPortState_PDraw(PPort* p) {
  // Defaults: black on white, a 1×1 copy pen with the all-set pattern, size 12 text in SrcOr, and
  // a clip of the port's own bounds (the saved ones while recording).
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
  // Reads and clears the flag, so each change is reported once.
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
  // While recording, the port's own pixels live in savedSurface.
  return port->recording ? port->savedSurface : port->surface;
}

// --- state ---------------------------------------------------------------------

void RGBForeColor_PDraw(const RGBColour& c) {
  // Like the state setters below, does nothing when there is no current port.
  if (current) current->fg = c;
}
void RGBBackColor_PDraw(const RGBColour& c) {
  if (current) current->bg = c;
}
RGBColour GetForeColor_PDraw() { return current ? current->fg : RGBColour{}; }
RGBColour GetBackColor_PDraw() { return current ? current->bg : RGBColour{0xFFFF, 0xFFFF, 0xFFFF}; }
void PenSize_PDraw(int32_t width, int32_t height) {
  if (!current) return;
  // Sizes are clamped to 0 to 4096; a zero side makes lines and frames draw nothing.
  current->penW = std::clamp(width, 0, 4096);
  current->penH = std::clamp(height, 0, 4096);
}
void GetPenSize_PDraw(int32_t& width, int32_t& height) {
  width = current ? current->penW : 1;
  height = current ? current->penH : 1;
}
void PenMode_PDraw(int16_t mode) {
  // Modes outside 0 to 15 are ignored.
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
  // Not floored at zero: the pen shows again once the count is zero or below.
  if (current) --current->penHidden;
}
void MoveTo_PDraw(int32_t h, int32_t v) {
  if (current) current->pen = PPoint{h, v};
}
void Move_PDraw(int32_t dh, int32_t dv) {
  // Saturating sums keep the pen in range however far it moves.
  if (current)
    current->pen = PPoint{Saturate32_PTypes(int64_t(current->pen.h) + dh), Saturate32_PTypes(int64_t(current->pen.v) + dv)};
}
PPoint GetPen_PDraw() { return current ? current->pen : PPoint{}; }
void TextFont_PDraw(int16_t font) {
  if (current) current->font = font;
}
void TextSize_PDraw(int16_t size) {
  // A size of zero or below becomes 12.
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
  // The pen moves to the end point even when nothing can be drawn.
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
  // Saturation keeps the end point in range.
  LineTo_PDraw(Saturate32_PTypes(int64_t(current->pen.h) + dh), Saturate32_PTypes(int64_t(current->pen.v) + dv));
}

void FrameRect_PDraw(const PRect& r) {
  // Four bands that do not overlap: top and bottom across the full width, sides between them, so
  // an XOR pen changes each pixel once. For (0, 0, 10, 10) with a 2×2 pen, the inset is (2, 2, 8,
  // 8). A pen wider than half the rectangle paints all of it.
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
  // The box counts each point as a 1×1 pixel and grows by the pen's size; a single point stamps
  // the pen once, and the pen ends at the last point. The mask keeps overlapping stamps from
  // applying the mode twice.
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
  // The inner region is the region intersected with itself shifted by the pen in four directions,
  // and the frame is what that removes: a 10×10 square with a 1×1 pen keeps an 8×8 centre and
  // frames a one-pixel ring.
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
  // Emptied first, so every early return leaves no update area.
  if (updateRgn) SetEmptyRgn_PRegion(*updateRgn);
  // A vector port holds no pixels to move.
  if (!current || !current->surface || Vector(current)) return;
  PRect rr;
  if (!SectRect_PTypes(NormalizeRect_PTypes(r), DrawArea(current), rr)) return;
  LogShape("ScrollRect", current, rr);
  // The copy reads source pixels from this same surface directly, so stale pixels are whitened
  // before it.
  Whiten(current);
  PRegion mask;
  RectRgn_PRegion(mask, rr);
  // The mask keeps the copy inside rr, so pixels outside the scrolled rectangle are untouched.
  CopyPixels(current->surface, current->bounds, rr, current, OffsetRect_PTypes(rr, dh, dv), SrcCopy_PDraw, &mask);
  PRegion uncovered;
  RectRgn_PRegion(uncovered, rr);
  // The part of rr not covered by its moved copy is erased to the background pattern and returned:
  // for rr (0, 0, 100, 100) and dv = −10 that is (0, 90, 100, 100).
  DiffRect_PRegion(uncovered, OffsetRect_PTypes(rr, dh, dv));
  for (const PRect& u : uncovered.rects) ApplyRect(current, u, PatCopy_PDraw, current->backPat);
  if (updateRgn) CopyRgn_PRegion(uncovered, *updateRgn);
}

// --- text ------------------------------------------------------------------------

void DrawText_PDraw(const char* text, int32_t length) {
  // Text stops at the first NUL within length; the pen advances by the text's width even when
  // nothing can be drawn.
  if (!current || !text || length <= 0) return;
  int32_t n = 0;
  while (n < length && text[n]) ++n;
  if (n == 0) return;
  std::string utf8 = ToUTF8_PDraw(text, n);
  cairo_scaled_font_t* sf = ScaledFont_PFonts(current->font, current->size, current->face);
  int32_t width = Advance_PFonts(sf, utf8);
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
  // SrcCopy clears the text's box through the all-clear pattern and NotSrcCopy through the all-set
  // one before the glyphs go on.
  if (m == SrcCopy_PDraw) ApplyRect(p, box, PatCopy_PDraw, White_PTypes);
  if (m == NotSrcCopy_PDraw) ApplyRect(p, box, PatCopy_PDraw, Black_PTypes);
  std::vector<PRect> rects;
  // Widened by the widest glyph sideways and two pixels vertically, so glyphs that overhang their
  // advance are still drawn.
  ClipRects(p, MakeRect_PTypes(box.left - fi.widMax, box.top - 2, box.right + fi.widMax, box.bottom + 2), rects);
  if (rects.empty()) return;
  // NotSrcCopy, SrcBic and NotSrcOr draw the glyphs in the background colour; every other mode
  // uses the foreground.
  RGBColour ink = (m == NotSrcCopy_PDraw || m == SrcBic_PDraw || m == NotSrcOr_PDraw) ? p->bg : p->fg;
  if (Vector(p)) {
    VectorText(p, text, n, start, ink, m == SrcXor_PDraw || m == NotSrcXor_PDraw, rects);
  } else if (m == SrcXor_PDraw || m == NotSrcXor_PDraw) {
    PRect all;
    for (const PRect& c : rects) all = UnionRect_PTypes(all, c);
    // XOR text is rendered into a coverage mask over all the clip rectangles and then inverted
    // through it; ApplyMask clips to the exact rectangles again.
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
    // The clip path of the rectangles keeps cairo's glyphs inside them; the translation maps port
    // coordinates onto the surface, whose first pixel is the bounds' top-left.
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
    // A one-pixel band one row below the baseline across the advance, in the ink colour, lent to
    // fg for the call and then restored.
    ApplyRect(p, MakeRect_PTypes(box.left, start.v + 1, box.right, start.v + 2), PatCopy_PDraw, Black_PTypes);
    p->fg = keep;
  }
}

void DrawString_PDraw(const char* text) {
  if (text) DrawText_PDraw(text, int32_t(std::strlen(text)));
}

int32_t TextWidth_PDraw(const char* text, int32_t length) {
  // A null text measures zero characters.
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
  // The source needs pixels, so a vector port cannot be copied from; a stale source is whitened so
  // it reads as white. The log stores the source's name in the text field.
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
  // Any valid rectangle yields one 0x00RRGGBB value a pixel, row-major, with zero wherever the
  // rectangle leaves the port; empty or oversized rectangles leave the vector empty.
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
  // Writes the port's own pixels, the saved surface while a picture is recorded.
  if (!port || !port->surface || !path) return false;
  cairo_surface_t* s = static_cast<cairo_surface_t*>(Surface_PDraw(port));
  return cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
}

// --- pictures ------------------------------------------------------------------

bool OpenPicture_PDraw(PPort* port, const PRect& frame) {
  // A port already recording is refused. The port's pixels and bounds are saved and drawing goes
  // to the picture's surface at frame, with the clip unchanged; a spare surface is marked stale,
  // so the first access whitens it.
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
  // Whitened first, so a picture never keeps a spare's old pixels; the picture then owns the
  // surface and the port's own pixels and bounds return.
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
  // The picture's surface goes to the spare pool or is destroyed; the caller's pointer is nulled.
  if (!picture) return;
  if (picture->surface) KeepSparePicture(picture->surface);
  delete picture;
  picture = nullptr;
}

PRect PictureFrame_PDraw(const PPicture* picture) { return picture ? picture->frame : PRect{}; }

bool PictureToPNG_PDraw(const PPicture* picture, std::vector<uint8_t>& bytes) {
  bytes.clear();
  // Only RGB24 and ARGB32 surfaces are packed; bytes stays empty on any failure.
  if (!picture || !picture->surface) return false;
  cairo_surface_t* s = picture->surface;
  cairo_surface_flush(s);
  const cairo_format_t format = cairo_image_surface_get_format(s);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
  return Pack_PNGPack(cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
                      cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s), bytes);
}

void DrawPicture_PDraw(const PPicture* picture, const PRect& dstRect) {
  // Copies the whole frame to dstRect, scaling when the sizes differ.
  if (!picture || !CanDraw()) return;
  CopyPixels(picture->surface, picture->frame, picture->frame, current, dstRect, SrcCopy_PDraw, nullptr);
}

// --- log ---------------------------------------------------------------------------

void SetLogging_PDraw(bool on) { logging = on; }
// Drawing calls recorded while logging was on and not suppressed, in order.
bool Logging_PDraw() { return logging; }
const std::vector<PDrawOp>& Log_PDraw() { return drawLog; }
void ClearLog_PDraw() { drawLog.clear(); }
std::vector<std::string> LoggedTexts_PDraw() {
  // The text of every logged text call, in order.
  std::vector<std::string> t;
  for (const PDrawOp& op : drawLog)
    if (op.kind == "Text") t.push_back(op.text);
  return t;
}
// Callers pair a positive delta with its negative; logging resumes when the total falls back to
// zero or below.
void SuppressLog_PDraw(int32_t delta) { logSuppressed += delta; }
