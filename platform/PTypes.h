// Plain types of the platform layer: points, rectangles and colours in the
// form the rest of the program uses them. Pixel coordinates are 32-bit;
// a rectangle covers the pixels left <= h < right, top <= v < bottom.
#pragma once
#include <cstdint>

struct PPoint {
  int32_t h = 0;
  int32_t v = 0;
};

struct PRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The program's RGB colour: each component an unsigned 16-bit intensity.
struct RGBColour {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};

inline bool operator==(const RGBColour& a, const RGBColour& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator==(const PRect& a, const PRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const PPoint& a, const PPoint& b) { return a.h == b.h && a.v == b.v; }

inline PRect MakeRect_PTypes(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  PRect r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}
inline bool EmptyRect_PTypes(const PRect& r) { return r.right <= r.left || r.bottom <= r.top; }
inline bool PtInRect_PTypes(PPoint p, const PRect& r) {
  return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}
// The intersection; an empty result is (0, 0, 0, 0). TRUE when not empty.
bool SectRect_PTypes(const PRect& a, const PRect& b, PRect& out);
// The smallest rectangle holding both (empty rectangles are ignored).
PRect UnionRect_PTypes(const PRect& a, const PRect& b);
PRect OffsetRect_PTypes(const PRect& r, int32_t dh, int32_t dv);
PRect InsetRect_PTypes(const PRect& r, int32_t dh, int32_t dv);
// Exchanges reversed edges so that left <= right and top <= bottom.
PRect NormalizeRect_PTypes(const PRect& r);
// A 64-bit value limited to the 32-bit range.
int32_t Saturate32_PTypes(int64_t v);
// A real rounded half away from zero and limited to the 32-bit range;
// NaN gives 0.
int32_t RoundSaturate32_PTypes(double v);

// The classic 8 x 8 pen patterns (a set bit draws the foreground).
struct PPattern {
  uint8_t rows[8];
};
extern const PPattern Black_PTypes;
extern const PPattern White_PTypes;
extern const PPattern Gray_PTypes;
extern const PPattern LightGray_PTypes;
extern const PPattern DarkGray_PTypes;
