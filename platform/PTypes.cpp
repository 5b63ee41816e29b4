/*
 * Rectangle arithmetic and the shared pen patterns. Intersection and union pick edges with min and
 * max. Offset and inset add in 64 bits and then saturate each edge back into 32 bits, so a
 * rectangle shifted near the limits has its edges pinned rather than wrapped.
 */
#include "platform/PTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

const PPattern Black_PTypes = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const PPattern White_PTypes = {{0, 0, 0, 0, 0, 0, 0, 0}};
const PPattern Gray_PTypes = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
const PPattern LightGray_PTypes = {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const PPattern DarkGray_PTypes = {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

bool SectRect_PTypes(const PRect& a, const PRect& b, PRect& out) {
  // The two rectangles overlap only where the larger left is below the smaller right. For example,
  // (0,0,10,10) and (5,5,20,20) give (5,5,10,10). By contrast, (0,0,5,5) and (5,0,9,5) only touch:
  // they give left 5 equal to right 5, which is empty.
  PRect r = MakeRect_PTypes(std::max(a.left, b.left), std::max(a.top, b.top),
                            std::min(a.right, b.right), std::min(a.bottom, b.bottom));
  if (EmptyRect_PTypes(r)) {
    out = PRect{};
    return false;
  }
  out = r;
  return true;
}

PRect UnionRect_PTypes(const PRect& a, const PRect& b) {
  // An empty operand would otherwise stretch the union to its edges; for example, (0,0,0,0) with
  // (10,10,20,20) would give (0,0,20,20).
  if (EmptyRect_PTypes(a)) return b;
  if (EmptyRect_PTypes(b)) return a;
  return MakeRect_PTypes(std::min(a.left, b.left), std::min(a.top, b.top),
                         std::max(a.right, b.right), std::max(a.bottom, b.bottom));
}

int32_t Saturate32_PTypes(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t RoundSaturate32_PTypes(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // halves away from zero
  // The comparison is made in double before the cast, because converting an out-of-range double to
  // int32_t is undefined behaviour.
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

PRect OffsetRect_PTypes(const PRect& r, int32_t dh, int32_t dv) {
  return MakeRect_PTypes(Saturate32_PTypes(int64_t(r.left) + dh), Saturate32_PTypes(int64_t(r.top) + dv),
                         Saturate32_PTypes(int64_t(r.right) + dh),
                         Saturate32_PTypes(int64_t(r.bottom) + dv));
}

PRect InsetRect_PTypes(const PRect& r, int32_t dh, int32_t dv) {
  // Positive dh and dv shrink the rectangle from both sides. An inset wider than half the
  // rectangle leaves right below left, which EmptyRect_PTypes treats as empty.
  return MakeRect_PTypes(Saturate32_PTypes(int64_t(r.left) + dh), Saturate32_PTypes(int64_t(r.top) + dv),
                         Saturate32_PTypes(int64_t(r.right) - dh),
                         Saturate32_PTypes(int64_t(r.bottom) - dv));
}

PRect NormalizeRect_PTypes(const PRect& r) {
  return MakeRect_PTypes(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                         std::max(r.top, r.bottom));
}
