/*
 * Region operations on lists of disjoint rectangles. Each result stays disjoint because nothing is
 * merged: new area is cut against what is already there (Subtract, SubtractAll). Intersections
 * take pairwise rectangle intersections. Unions add only the parts of the second operand not yet
 * covered. Differences cut every rectangle of the first operand by each of the second. Regions
 * from NewRgn_PRegion are recorded in a set, and those never disposed of are deleted when the set
 * is destroyed at program end.
 */
#include "platform/PRegion.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Appends the parts of r that lie outside cut.
void Subtract(const PRect& r, const PRect& cut, std::vector<PRect>& out) {
  PRect s;
  if (!SectRect_PTypes(r, cut, s)) {
    out.push_back(r);
    return;
  }
  // The top and bottom bands take r's full width and the side pieces only the overlap's height, so
  // the up to four pieces never overlap. Example: r (0,0,10,10) cut by (2,2,4,4) gives (0,0,10,2),
  // (0,4,10,10), (0,2,2,4) and (4,2,10,4).
  if (r.top < s.top) out.push_back(MakeRect_PTypes(r.left, r.top, r.right, s.top));
  if (s.bottom < r.bottom) out.push_back(MakeRect_PTypes(r.left, s.bottom, r.right, r.bottom));
  if (r.left < s.left) out.push_back(MakeRect_PTypes(r.left, s.top, s.left, s.bottom));
  if (s.right < r.right) out.push_back(MakeRect_PTypes(s.right, s.top, r.right, s.bottom));
}

void SubtractAll(std::vector<PRect>& rects, const PRect& cut) {
  // Results go into a separate vector that is swapped in afterwards, because appending to rects
  // while the loop walks it would invalidate the iteration.
  std::vector<PRect> out;
  out.reserve(rects.size() + 4);
  for (const PRect& r : rects) Subtract(r, cut, out);
  rects.swap(out);
}

// The regions made and not disposed of. Those left when the program ends
// (the clip regions of windows still open then) are released with the set.
struct Regions : std::unordered_set<PRegion*> {
  ~Regions() {
    for (PRegion* r : *this) delete r;
  }
};
Regions& Made() {
  static Regions made;
  return made;
}

}  // namespace

PRegion* NewRgn_PRegion() {
  auto* rgn = new PRegion();
  Made().insert(rgn);
  return rgn;
}

void DisposeRgn_PRegion(PRegion*& rgn) {
  // The region leaves the registry before it is freed, so the set's destructor cannot delete it a
  // second time.
  if (rgn) Made().erase(rgn);
  delete rgn;
  rgn = nullptr;
}

void SetEmptyRgn_PRegion(PRegion& rgn) { rgn.rects.clear(); }

void RectRgn_PRegion(PRegion& rgn, const PRect& r) {
  rgn.rects.clear();
  if (!EmptyRect_PTypes(r)) rgn.rects.push_back(r);
}

void CopyRgn_PRegion(const PRegion& from, PRegion& to) {
  // Skipping self-assignment keeps the vector from being assigned to itself.
  if (&from != &to) to.rects = from.rects;
}

bool EmptyRgn_PRegion(const PRegion& rgn) { return rgn.rects.empty(); }

PRect Bounds_PRegion(const PRegion& rgn) {
  PRect b;
  for (const PRect& r : rgn.rects) b = UnionRect_PTypes(b, r);
  return b;
}

void OffsetRgn_PRegion(PRegion& rgn, int32_t dh, int32_t dv) {
  for (PRect& r : rgn.rects) r = OffsetRect_PTypes(r, dh, dv);
}

void SectRgn_PRegion(const PRegion& a, const PRegion& b, PRegion& out) {
  std::vector<PRect> res;
  for (const PRect& ra : a.rects)
    for (const PRect& rb : b.rects) {
      PRect s;
      // Intersections of two disjoint sets are themselves disjoint, so no cutting is needed.
      // Swapping into out only at the end is what lets out be a or b.
      if (SectRect_PTypes(ra, rb, s)) res.push_back(s);
    }
  out.rects.swap(res);
}

void SectRect_PRegion(const PRegion& a, const PRect& r, PRegion& out) {
  std::vector<PRect> res;
  for (const PRect& ra : a.rects) {
    PRect s;
    if (SectRect_PTypes(ra, r, s)) res.push_back(s);
  }
  out.rects.swap(res);
}

void UnionRect_PRegion(PRegion& rgn, const PRect& r) {
  if (EmptyRect_PTypes(r)) return;
  std::vector<PRect> add{r};
  // The new rectangle is cut by each existing one, so only uncovered pieces are appended. Example:
  // region {(0,0,10,10)} plus (5,0,15,10) appends only (10,0,15,10).
  for (const PRect& e : rgn.rects) SubtractAll(add, e);
  rgn.rects.insert(rgn.rects.end(), add.begin(), add.end());
}

void UnionRgn_PRegion(const PRegion& a, const PRegion& b, PRegion& out) {
  // Working on a copy of a and swapping at the end lets out alias a or b.
  PRegion res = a;
  for (const PRect& r : b.rects) UnionRect_PRegion(res, r);
  out.rects.swap(res.rects);
}

void DiffRect_PRegion(PRegion& rgn, const PRect& r) {
  if (!EmptyRect_PTypes(r)) SubtractAll(rgn.rects, r);
}

void DiffRgn_PRegion(const PRegion& a, const PRegion& b, PRegion& out) {
  std::vector<PRect> res = a.rects;
  for (const PRect& r : b.rects) SubtractAll(res, r);
  out.rects.swap(res);
}

bool PtInRgn_PRegion(PPoint p, const PRegion& rgn) {
  for (const PRect& r : rgn.rects)
    if (PtInRect_PTypes(p, r)) return true;
  return false;
}

bool RectInRgn_PRegion(const PRect& r, const PRegion& rgn) {
  for (const PRect& e : rgn.rects) {
    PRect s;
    if (SectRect_PTypes(e, r, s)) return true;
  }
  return false;
}

int64_t Area_PRegion(const PRegion& rgn) {
  int64_t a = 0;
  // Widening to 64 bits keeps large rectangles from overflowing. The sum equals the pixel count
  // only because the rectangles are disjoint.
  for (const PRect& r : rgn.rects) a += int64_t(r.right - r.left) * (r.bottom - r.top);
  return a;
}

bool EqualRgn_PRegion(const PRegion& a, const PRegion& b) {
  PRegion d;
  // Two regions are equal when neither difference leaves pixels, however their rectangles happen
  // to be split.
  DiffRgn_PRegion(a, b, d);
  if (!d.rects.empty()) return false;
  DiffRgn_PRegion(b, a, d);
  return d.rects.empty();
}
