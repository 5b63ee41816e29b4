// Regions: any set of pixels made of rectangles, used for clipping, for the
// visible part of a window and for the parts of a window that need
// redrawing. A region is a list of non-overlapping rectangles.
#pragma once
#include <vector>

#include "platform/PTypes.h"

struct PRegion {
  std::vector<PRect> rects;  // disjoint, none empty
};

PRegion* NewRgn_PRegion();               // empty
void DisposeRgn_PRegion(PRegion*& rgn);  // nothing for NIL
void SetEmptyRgn_PRegion(PRegion& rgn);
void RectRgn_PRegion(PRegion& rgn, const PRect& r);
void CopyRgn_PRegion(const PRegion& from, PRegion& to);
bool EmptyRgn_PRegion(const PRegion& rgn);
PRect Bounds_PRegion(const PRegion& rgn);  // (0,0,0,0) when empty
void OffsetRgn_PRegion(PRegion& rgn, int32_t dh, int32_t dv);
// out may be one of the inputs.
void SectRgn_PRegion(const PRegion& a, const PRegion& b, PRegion& out);
void UnionRgn_PRegion(const PRegion& a, const PRegion& b, PRegion& out);
void DiffRgn_PRegion(const PRegion& a, const PRegion& b, PRegion& out);  // a without b
void SectRect_PRegion(const PRegion& a, const PRect& r, PRegion& out);
void UnionRect_PRegion(PRegion& rgn, const PRect& r);
void DiffRect_PRegion(PRegion& rgn, const PRect& r);
bool PtInRgn_PRegion(PPoint p, const PRegion& rgn);
bool RectInRgn_PRegion(const PRect& r, const PRegion& rgn);  // they intersect
bool EqualRgn_PRegion(const PRegion& a, const PRegion& b);      // same pixels
int64_t Area_PRegion(const PRegion& rgn);
