/*
 * Device-independent graphics over the record tree of GraphBase. Each window maps world rectangles
 * onto its pixel rectangle through two scalings, REAL and integer. It keeps a drawing state that
 * ApplyState copies into the port, with descriptor->activeGraphics recording whose state the port
 * holds. Every drawing procedure brackets itself with SetPort_Graphics and EndPort_Graphics.
 * Output devices 2 and 3 record a picture between SetOutputDevice_Graphics and the next call that
 * changes the device. Device 2 writes a PNG file through a safe save, and inside
 * BeginPictures_Graphics/EndPictures_Graphics that write is deferred to a batch.
 */
#include "window/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/IOBytes.h"
#include "core/SafeSave.h"
#include "platform/PBackend.h"
#include "window/FastGraph.h"

RGBColour White_Graphics, Red_Graphics, Green_Graphics, Blue_Graphics, Cyan_Graphics, Magenta_Graphics,
    Yellow_Graphics, Black_Graphics, HiliteColor_Graphics;
int16_t Helvetica_Graphics = 0, Courier_Graphics = 0, Monaco_Graphics = 0, Paladino_Graphics = 0,
        Geneva_Graphics = 0;
PPicture* PictureHandle_Graphics = nullptr;
PPattern LinePatterns_Graphics[4];
int32_t InvertThreshold_Graphics = 78000;
PutPictureProc_Graphics PutPicture_Graphics = nullptr;

namespace {

bool initialized = false;
bool deviceOpen = false;
GraphPortSave pictureSave{nullptr, nullptr};
IOHandle pictureFile;
SafeSave pictureSafe;        // where pictureFile goes when the picture is done
bool picturePending = false;  // device 2 waits for its picture to be made
bool pendingInBatch = false;  // and the picture goes to the batch
// The pictures of an export are written and put in place by the batch's
// threads (see BeginPictures_Graphics).
bool batchOpen = false;
bool batchFine = true;
SafeSaveBatch pictureBatch;

// The platform's classic colour constants and the colours they stand for.
RGBColour ClassicColour(int32_t constant) {
  switch (constant) {
    case 30: return RGBColour{0xFFFF, 0xFFFF, 0xFFFF};
    case 205: return RGBColour{0xFFFF, 0, 0};
    case 341: return RGBColour{0, 0xFFFF, 0};
    case 409: return RGBColour{0, 0, 0xFFFF};
    case 273: return RGBColour{0, 0xFFFF, 0xFFFF};
    case 137: return RGBColour{0xFFFF, 0, 0xFFFF};
    case 69: return RGBColour{0xFFFF, 0xFFFF, 0};
    default: return RGBColour{0, 0, 0};
  }
}

// Counts up to the first NUL or to index high inclusive. For s "abc" and high 9 it gives 3; for a
// NIL s it gives 0.
int32_t TextLength(StrIn t) {
  int32_t n = 0;
  while (t.s && n <= t.high && t.s[n]) ++n;
  return n;
}

bool Finite(double v) { return std::isfinite(v); }

// Keeps a one-pixel margin on each side. For left 0, right 102 and x 0..10: dx is 100, xFactor 10,
// xOffset 0.1, so x 0 maps to pixel 1 and x 10 to pixel 101. The y factor is negative, so y1 lands
// on bottom-1 and y2 on top+1. For top 0, bottom 52 and y 0..5: factor -10, offset -5.1, y 0 gives
// 51 and y 5 gives 1.
void Compute(const GraphicsWindow* w, WorldScaling& s) {
  int64_t dx = int64_t(w->right) - w->left - 2, dy = int64_t(w->bottom) - w->top - 2;
  s.xFactor = s.xOffset = s.yFactor = s.yOffset = 0;
  // A window too small for a margin on both sides gets no scale.
  if (dx > 0 && s.x2 != s.x1) {
    double f = double(dx) / (s.x2 - s.x1);
    if (Finite(f) && f != 0) {
      s.xFactor = f;
      s.xOffset = (w->left + 1) / f - s.x1;
    }
  }
  if (dy > 0 && s.y2 != s.y1) {
    double f = -(double(dy) / (s.y2 - s.y1));
    if (Finite(f) && f != 0) {
      s.yFactor = f;
      s.yOffset = (w->bottom - 1) / f - s.y1;
    }
  }
}

void SetEdges(GraphicsWindow* w, WorldScaling& s, double x1, double y1, double x2, double y2) {
  s.x1 = x1;
  s.y1 = y1;
  s.x2 = x2;
  s.y2 = y2;
  Compute(w, s);
}

// An unscaled window has zero factors; every drawing procedure then skips its drawing.
bool Scaled(const WorldScaling& s) { return s.xFactor != 0 && s.yFactor != 0; }

// World to pixel with the REAL scaling; FALSE when the window has no scale.
bool ToPixel(const GraphicsWindow* w, double x, double y, int32_t& h, int32_t& v) {
  if (!Scaled(w->real)) {
    h = v = 0;
    return false;
  }
  h = ToPixel_GraphBase((x + w->real.xOffset) * w->real.xFactor);
  v = ToPixel_GraphBase((y + w->real.yOffset) * w->real.yFactor);
  return true;
}

// Converts a world rectangle with ref's REAL scaling; TRUE when it lies
// inside ref.
bool ConvertRect(const GraphicsWindow* ref, double x1, double y1, double x2, double y2, PRect& r) {
  int32_t h1, v1, h2, v2;
  if (!ToPixel(ref, x1, y1, h1, v1) || !ToPixel(ref, x2, y2, h2, v2)) return false;
  r = NormalizeRect_PTypes(MakeRect_PTypes(h1, v1, h2, v2));
  // TRUE only when the whole normalised rectangle lies within ref's pixel edges, so a child made
  // from it never sticks out of its parent.
  return r.left >= ref->left && r.right <= ref->right && r.top >= ref->top && r.bottom <= ref->bottom;
}

PRect PixelRect(const GraphicsWindow* w) { return MakeRect_PTypes(w->left, w->top, w->right, w->bottom); }

int32_t Factor(const GraphicsWindow* w) {
  // A missing or non-positive scale factor counts as 1.
  return (w && w->descriptor && w->descriptor->scaleFactor > 0) ? w->descriptor->scaleFactor : 1;
}

void ApplyState(GraphicsWindow* w) {
  PPort* port = Port_GraphBase(w);
  if (!port || !w->descriptor) return;
  w->descriptor->activeGraphics = w;
  SetPort_PDraw(port);
  // An offscreen buffer is clipped by its own bounds, so only on-screen windows set the clip
  // region.
  if (!w->offscreen && w->clipRegion) SetClip_PDraw(*w->clipRegion);
  PenMode_PDraw(PatCopy_PDraw);
  TextFont_PDraw(int16_t(w->font));
  // The point size is multiplied by the scale factor and clamped to 1..32767. For example, 12
  // points at factor 2 gives 24.
  int64_t size = int64_t(w->size) * Factor(w);
  TextSize_PDraw(int16_t(std::clamp<int64_t>(size, 1, 32767)));
  TextFace_PDraw(w->face);
  TextMode_PDraw(w->textMode == 4 ? int16_t(NotSrcCopy_PDraw) : int16_t(SrcCopy_PDraw));
  PenPat_PDraw(LinePatterns_Graphics[w->lineType & 3]);
  PenSize_PDraw(w->penSize, w->penSize);
  RGBForeColor_PDraw(w->foreColour);
  RGBBackColor_PDraw(w->backColour);
  BackPat_PDraw(White_PTypes);
}

// Applies a changed attribute at once when the port holds w's state.
void Reapply(GraphicsWindow* w) {
  // When another window's state is in the port, nothing is applied now; the next SetPort_Graphics
  // for w applies the whole state. The current port is restored so the caller's drawing context is
  // unchanged.
  if (!w->descriptor || w->descriptor->activeGraphics != w) return;
  PPort* keep = GetPort_PDraw();
  ApplyState(w);
  SetPort_PDraw(keep);
}

// Takes the parent's drawing parameters (or, for a root, the defaults of
// the screen device).
void TakeParameters(GraphicsWindow* w, GraphicsWindow* parent) {
  // The clip region always follows the pixel rectangle. The port's clip is set only for on-screen
  // windows.
  PPort* port = Port_GraphBase(w);
  if (port) SetPort_PDraw(port);
  if (w->clipRegion) RectRgn_PRegion(*w->clipRegion, PixelRect(w));
  if (port && !w->offscreen) ClipRect_PDraw(PixelRect(w));
  if (parent) {
    w->outputDevice = parent->outputDevice;
    w->font = parent->font;
    w->size = parent->size;
    w->face = parent->face;
    w->textMode = parent->textMode;
    w->penSize = parent->penSize;
    w->lineType = parent->lineType;
    w->markerKind = parent->markerKind;
    w->markerSize = parent->markerSize;
    w->foreColour = parent->foreColour;
    w->backColour = parent->backColour;
    // The child gets the parent's world edges, but the factors are recomputed for the child's own
    // pixel rectangle. markerSpacing and the polylines are not copied and keep their defaults.
    SetEdges(w, w->real, parent->real.x1, parent->real.y1, parent->real.x2, parent->real.y2);
    SetEdges(w, w->integer, parent->integer.x1, parent->integer.y1, parent->integer.x2, parent->integer.y2);
  } else {
    w->outputDevice = 0;
  }
  ApplyState(w);
}

void FreeOne(GraphicsWindow* w) {
  Deallocate_FastGraph(w);
  DisposeRgn_PRegion(w->clipRegion);
  // The workspace is read before the record itself is freed. The polyline buffers go back to that
  // same workspace.
  BufferHandle heap = w->descriptor ? w->descriptor->workspace : nullptr;
  for (PolylineSlot& s : w->polylines) {
    if (s.buffer && s.bufferSize > 0) FreeRecord_GraphBase(heap, s.buffer, s.bufferSize);
    s.buffer = nullptr;
    s.bufferSize = 0;
  }
  // Clearing the tag's first byte marks the record as freed for any check of a stale pointer.
  w->tag[0] = 0;
  if (w->descriptor && w->descriptor->activeGraphics == w) w->descriptor->activeGraphics = nullptr;
  FreeRecord_GraphBase(heap, w, int32_t(sizeof(GraphicsWindow)));
}

void FreeSubtree(GraphicsWindow* first) {
  while (first) {
    // The next sibling is read before the window is freed, because freeing releases the record
    // that holds the link.
    GraphicsWindow* next = first->nextSibling;
    FreeSubtree(first->firstChild);
    first->firstChild = nullptr;
    FreeOne(first);
    first = next;
  }
}

// Every edge of every descendant moves by the same deltas as the resized window. For example,
// widening a window by 20 on the right also moves each child's right edge 20 to the right.
// Offscreen windows get a new, cleared buffer. On-screen windows get a new clip region and lose
// activeGraphics, so the new clip reaches the port at the next draw. World edges stay the same
// while the factors are recomputed.
void ApplyDifferences(GraphicsWindow* w, int32_t dl, int32_t dt, int32_t dr, int32_t db) {
  for (GraphicsWindow* c = w->firstChild; c; c = c->nextSibling) ApplyDifferences(c, dl, dt, dr, db);
  w->left = Saturate32_PTypes(int64_t(w->left) + dl);
  w->top = Saturate32_PTypes(int64_t(w->top) + dt);
  w->right = Saturate32_PTypes(int64_t(w->right) + dr);
  w->bottom = Saturate32_PTypes(int64_t(w->bottom) + db);
  if (w->offscreen) {
    OffsetWindowInt_FastGraph(w);
  } else if (w->clipRegion) {
    RectRgn_PRegion(*w->clipRegion, PixelRect(w));
    if (w->descriptor && w->descriptor->activeGraphics == w) w->descriptor->activeGraphics = nullptr;
  }
  RecomputeScalings_Graphics(w);
}

bool SameTree(const GraphicsWindow* a, const GraphicsWindow* b) {
  return a && b && a->descriptor && a->descriptor == b->descriptor;
}

// A picture file is saved whole: written into a temporary beside it and
// renamed over the name only once the picture is packed and on the disk, so
// a crash or a failed packing leaves an earlier file of that name as it was.
// In a batch the file is only checked here; the batch writes it.
bool OpenPictureFile(StrIn name) {
  // In a batch only the target is checked now; the batch writes the file later. Otherwise the file
  // is opened for writing at once into pictureFile. Any failure also marks the current batch as
  // failed.
  pendingInBatch = batchOpen;
  picturePending = batchOpen ? Prepare_SafeSave(name, pictureSafe)
                             : Begin_SafeSave(name, nullptr, IOWrite, pictureFile, pictureSafe);
  if (!picturePending) batchFine = false;
  return picturePending;
}

// png is the packed picture, NIL when there is none.
void ClosePictureFile(std::vector<uint8_t>* png) {
  if (!picturePending) return;
  picturePending = false;
  if (pendingInBatch) {
    if (!png || !Defer_SafeSave(pictureSafe, std::move(*png), pictureBatch)) batchFine = false;
    return;
  }
  bool written = png != nullptr;
  if (written) {
    int32_t count = int32_t(png->size());
    // The write counts only when it succeeds and its count still equals the PNG's size.
    written = Write_IOBytes(pictureFile, count, png->data()) && count == int32_t(png->size());
  }
  if (written) Commit_SafeSave(pictureFile, pictureSafe, false);  // a failed one cleans up itself
  else Abort_SafeSave(pictureFile, pictureSafe);
}

void StartPicture(GraphicsWindow* w) {
  // deviceOpen is set before the picture opens and cleared again on failure. The caller reads it
  // to tell whether recording started. The previous clipboard picture is discarded first.
  deviceOpen = true;
  KillPicture_PDraw(PictureHandle_Graphics);
  if (!OpenPicture_PDraw(Port_GraphBase(w), PixelRect(w))) {
    deviceOpen = false;
    return;
  }
  // The recording starts with the window's complete drawing state.
  ApplyState(w);
}

void CloseDevice(GraphicsWindow* w) {
  if (w->outputDevice == 3 || w->outputDevice == 2) {
    PPicture* pic = ClosePicture_PDraw(Port_GraphBase(w));
    if (w->outputDevice == 2) {
      if (picturePending && pendingInBatch) {
        // The batch's threads pack the picture (and kill it) while this
        // thread draws the next one.
        picturePending = false;
        // Shared ownership lets the batch's packing closure keep the picture alive. The picture is
        // killed when the last copy of the closure is gone. A NIL picture or a refused deferral
        // marks the batch as failed.
        std::shared_ptr<PPicture> owned(pic, [](PPicture* p) { KillPicture_PDraw(p); });
        pic = nullptr;
        if (!owned || !DeferMade_SafeSave(pictureSafe, [owned](std::vector<uint8_t>& png) {
              return PictureToPNG_PDraw(owned.get(), png);
            }, pictureBatch))
          batchFine = false;
      } else if (picturePending) {
        std::vector<uint8_t> png;
        const bool packed = pic && PictureToPNG_PDraw(pic, png);
        ClosePictureFile(packed ? &png : nullptr);
      }
      KillPicture_PDraw(pic);
      KillPicture_PDraw(PictureHandle_Graphics);
    } else {
      // For the clipboard device the new picture replaces the one kept in PictureHandle_Graphics.
      // It is also handed to PutPicture_Graphics when that procedure is installed.
      KillPicture_PDraw(PictureHandle_Graphics);
      PictureHandle_Graphics = pic;
    }
    // Ends the bracket opened by SetOutputDevice_Graphics through pictureSave. ApplyState then
    // puts w's state back into the port.
    EndPort_Graphics(w, pictureSave);
    ApplyState(w);
    if (w->outputDevice == 3 && pic && PutPicture_Graphics) PutPicture_Graphics(pic);
  }
  w->outputDevice = 0;
  deviceOpen = false;
  // Only w and its direct children are reset to the screen.
  for (GraphicsWindow* c = w->firstChild; c; c = c->nextSibling) c->outputDevice = 0;
}

}  // namespace

// --- module ------------------------------------------------------------------------

void InitModule_Graphics() {
  if (initialized) return;
  initialized = true;
  InitModule_GraphBase();
  InitModule_SafeSave();
  deviceOpen = false;
  PictureHandle_Graphics = nullptr;
  pictureFile = IOHandle{};
  picturePending = false;
}

bool Initialize_Graphics() {
  InitModule_Graphics();
  deviceOpen = false;
  KillPicture_PDraw(PictureHandle_Graphics);
  InvertThreshold_Graphics = 78000;
  GetHiliteColor_Graphics();
  White_Graphics = ClassicColour(30);
  Red_Graphics = ClassicColour(205);
  Green_Graphics = ClassicColour(341);
  Blue_Graphics = ClassicColour(409);
  Cyan_Graphics = ClassicColour(273);
  Magenta_Graphics = ClassicColour(137);
  Yellow_Graphics = ClassicColour(69);
  // 33 is not among ClassicColour's cases, so it falls to the default and gives black.
  Black_Graphics = ClassicColour(33);
  // Solid, then dotted patterns of decreasing density.
  LinePatterns_Graphics[0] = Black_PTypes;
  LinePatterns_Graphics[1] = DarkGray_PTypes;
  LinePatterns_Graphics[2] = Gray_PTypes;
  LinePatterns_Graphics[3] = LightGray_PTypes;
  Helvetica_Graphics = GetFNum_PDraw("Helvetica");
  Courier_Graphics = GetFNum_PDraw("Courier");
  Monaco_Graphics = GetFNum_PDraw("Monaco");
  Paladino_Graphics = GetFNum_PDraw("Paladino");
  Geneva_Graphics = GetFNum_PDraw("Geneva");
  // Succeeds only when the graphics workspace can be found or made.
  return WorkspaceHandle_GraphBase() != nullptr;
}

// --- bracket -------------------------------------------------------------------------

bool SetPort_Graphics(GraphicsWindow* w, GraphPortSave& save) {
  save.world = nullptr;
  if (!w || !w->descriptor) return false;
  // For an offscreen window the current port is saved in save, and EndPort_Graphics restores it.
  // For an on-screen window save stays NIL and the port stays on the window's port after the
  // bracket.
  if (w->offscreen && !SetPort_FastGraph(w, save)) return false;
  PPort* port = Port_GraphBase(w);
  if (!port) return false;
  SetPort_PDraw(port);
  // The full state is applied only when the port does not already hold w's state.
  if (w->descriptor->activeGraphics != w) ApplyState(w);
  return true;
}

void EndPort_Graphics(GraphicsWindow* w, GraphPortSave& save) {
  if (w && w->offscreen) EndPort_FastGraph(w, save);
}

void ActivateWindowParameters_Graphics(GraphicsWindow* w) {
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return;
  // Applies the state again even when w already holds the port.
  ApplyState(w);
  EndPort_Graphics(w, save);
}

void SetDefaultState_Graphics(GraphicsWindow* w) {
  if (!w) return;
  w->font = 22;
  w->size = 12;
  w->face = 0;
  w->textMode = 0;
  w->penSize = 1;
  w->lineType = 0;
  w->markerKind = 0;
  w->markerSize = 4;
  w->markerSpacing = 16;
  w->offscreen = false;
  w->pixelsLocked = false;
  w->offscreenWorld = nullptr;
  // The REAL scaling starts at 0..1 on both axes and the integer scaling at -32767..32767.
  SetEdges(w, w->real, 0, 0, 1, 1);
  SetEdges(w, w->integer, -32767, -32767, 32767, 32767);
  if (w->descriptor) {
    w->foreColour = w->descriptor->foreColour;
    w->backColour = w->descriptor->backColour;
  }
  // A new window starts with empty polyline slots. The row limits 32766 and -32766 bound the
  // values a polyline may take.
  for (PolylineSlot& s : w->polylines) {
    s.buffer = nullptr;
    s.bufferSize = 0;
    s.startColumn = 0;
    s.count = 0;
    s.lowerLimit = 32766;
    s.upperLimit = -32766;
    s.pointForm = false;
    s.ascending = true;
    s.lines = true;
    s.markers = false;
  }
}

// --- tree ----------------------------------------------------------------------------------

GraphicsWindow* CreateWindowInt_Graphics(GraphicsWindow* parent, int32_t left, int32_t top, int32_t right,
                                         int32_t bottom) {
  if (!parent || !parent->descriptor) return nullptr;
  // The region is made first and disposed of if the record cannot be allocated, so a failure
  // leaves nothing allocated.
  PRegion* rgn = NewRgn_PRegion();
  if (!rgn) return nullptr;
  auto* w = static_cast<GraphicsWindow*>(NewRecord_GraphBase(parent->descriptor->workspace, int32_t(sizeof(GraphicsWindow))));
  if (!w) {
    DisposeRgn_PRegion(rgn);
    return nullptr;
  }
  std::memcpy(w->tag, "GRAF\0\0\0\0", 8);
  w->systemWindow = parent->systemWindow;
  w->descriptor = parent->descriptor;
  w->parent = parent;
  // The new window is put at the head of the parent's child list, so siblings run from newest to
  // oldest.
  w->nextSibling = parent->firstChild;
  w->firstChild = nullptr;
  w->clipRegion = rgn;
  w->left = left;
  w->right = right;
  // Top and bottom are put in order here; left and right are taken as given.
  w->top = std::min(top, bottom);
  w->bottom = std::max(top, bottom);
  parent->firstChild = w;
  // The defaults come first, then TakeParameters overwrites them with the parent's attributes and
  // scalings.
  SetDefaultState_Graphics(w);
  TakeParameters(w, parent);
  return w;
}

GraphicsWindow* CreateWindow_Graphics(GraphicsWindow* parent, double x1, double y1, double x2, double y2) {
  if (!parent) return nullptr;
  PRect r;
  if (!ConvertRect(parent, x1, y1, x2, y2, r)) return nullptr;
  return CreateWindowInt_Graphics(parent, r.left, r.top, r.right, r.bottom);
}

void RemoveWindow_Graphics(GraphicsWindow*& w) {
  if (!w) return;
  // The children are freed first. A root, or a window not found in its parent's list, keeps its
  // own record, and w is left unchanged.
  FreeSubtree(w->firstChild);
  w->firstChild = nullptr;
  GraphicsWindow* parent = w->parent;
  if (!parent || !parent->firstChild) return;
  if (parent->firstChild == w) {
    parent->firstChild = w->nextSibling;
  } else {
    GraphicsWindow* p = parent->firstChild;
    while (p && p->nextSibling != w) p = p->nextSibling;
    if (!p) return;
    p->nextSibling = w->nextSibling;
  }
  FreeOne(w);
  w = nullptr;
}

void ResetWindow_Graphics(GraphicsWindow* w) {
  if (!w) return;
  if (w->parent) {
    FreeSubtree(w->firstChild);
    w->firstChild = nullptr;
    TakeParameters(w, w->parent);
    // The window is erased only for the screen and the printer, not while it records a picture.
    if (w->outputDevice == 0 || w->outputDevice == 1) ClearWindow_Graphics(w);
  } else {
    TakeParameters(w, nullptr);
  }
}

void ClearWindow_Graphics(GraphicsWindow* w) {
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return;
  EraseRect_PDraw(PixelRect(w));
  for (PolylineSlot& s : w->polylines) s.count = 0;
  EndPort_Graphics(w, save);
}

void ResizeWindowInt_Graphics(GraphicsWindow* w, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!w) return;
  if (top > bottom) std::swap(top, bottom);
  // Each delta is the target edge minus the current edge, saturated to 32 bits. ApplyDifferences
  // then moves the whole subtree by these deltas.
  ApplyDifferences(w, Saturate32_PTypes(int64_t(left) - w->left), Saturate32_PTypes(int64_t(top) - w->top),
                   Saturate32_PTypes(int64_t(right) - w->right), Saturate32_PTypes(int64_t(bottom) - w->bottom));
}

void ResizeWindow_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  if (!w || !w->parent) return;
  PRect r;
  // The new rectangle is given in the parent's REAL scaling and must lie inside the parent.
  if (!ConvertRect(w->parent, x1, y1, x2, y2, r)) return;
  ResizeWindowInt_Graphics(w, r.left, r.top, r.right, r.bottom);
}

void FrameWindow_Graphics(GraphicsWindow* w, GraphicsWindow* target, int32_t dh, int32_t dv) {
  if (!SameTree(w, target)) return;
  GraphPortSave save;
  if (!SetPort_Graphics(target, save)) return;
  // A negative inset grows the frame, so dh and dv pixels are added outside w's rectangle. The
  // frame is drawn with target's state and port, and both windows must share a descriptor.
  FrameRect_PDraw(InsetRect_PTypes(PixelRect(w), -dh, -dv));
  EndPort_Graphics(target, save);
}

void GetWindow_Graphics(GraphicsWindow* w, GraphicsWindow* ref, double& x1, double& y1, double& x2, double& y2) {
  x1 = y1 = x2 = y2 = 0;
  if (!SameTree(w, ref) || !Scaled(ref->real)) return;
  if (w->left < ref->left || w->right > ref->right || w->top < ref->top || w->bottom > ref->bottom) return;
  const WorldScaling& s = ref->real;
  // This inverts ToPixel: x = h / factor - offset. Because yFactor is negative, y1 comes from the
  // bottom edge and y2 from the top edge. All four results stay 0 unless w lies inside ref and ref
  // is scaled.
  x1 = w->left / s.xFactor - s.xOffset;
  y1 = w->bottom / s.yFactor - s.yOffset;
  x2 = w->right / s.xFactor - s.xOffset;
  y2 = w->top / s.yFactor - s.yOffset;
}

bool Overlapping_Graphics(GraphicsWindow* a, GraphicsWindow* b) {
  // Offscreen windows are never reported as overlapping.
  if (!a || !b || a->offscreen || b->offscreen || !a->clipRegion || !b->clipRegion) return false;
  PRect ra = Bounds_PRegion(*a->clipRegion), rb = Bounds_PRegion(*b->clipRegion);
  if (!SameTree(a, b)) {
    PPort* pa = a->descriptor ? a->descriptor->port : nullptr;
    PPort* pb = b->descriptor ? b->descriptor->port : nullptr;
    // Windows of different trees are compared in global coordinates: each rectangle is moved so
    // that its top-left corner sits at its global point.
    PPoint ga = LocalToGlobal_PScreen(pa, PPoint{ra.left, ra.top});
    PPoint gb = LocalToGlobal_PScreen(pb, PPoint{rb.left, rb.top});
    ra = OffsetRect_PTypes(ra, ga.h - ra.left, ga.v - ra.top);
    rb = OffsetRect_PTypes(rb, gb.h - rb.left, gb.v - rb.top);
  }
  PRect s;
  return SectRect_PTypes(ra, rb, s);
}

// --- scaling -------------------------------------------------------------------------------

void SetScaling_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  // Equal edges on an axis would leave that axis unscaled, so such a call changes nothing.
  if (!w || x1 == x2 || y1 == y2) return;
  SetEdges(w, w->real, x1, y1, x2, y2);
}

void SetScalingInt_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  if (!w || x1 == x2 || y1 == y2) return;
  SetEdges(w, w->integer, x1, y1, x2, y2);
}

void GetScaling_Graphics(GraphicsWindow* w, double& x1, double& y1, double& x2, double& y2) {
  x1 = y1 = x2 = y2 = 0;
  if (!w) return;
  x1 = w->real.x1;
  y1 = w->real.y1;
  x2 = w->real.x2;
  y2 = w->real.y2;
}

void GetScalingInt_Graphics(GraphicsWindow* w, double& x1, double& y1, double& x2, double& y2) {
  x1 = y1 = x2 = y2 = 0;
  if (!w) return;
  x1 = w->integer.x1;
  y1 = w->integer.y1;
  x2 = w->integer.x2;
  y2 = w->integer.y2;
}

void RecomputeScalings_Graphics(GraphicsWindow* w) {
  if (!w) return;
  Compute(w, w->real);
  Compute(w, w->integer);
}

void GetResolution_Graphics(GraphicsWindow* w, double& dx, double& dy) {
  if (!w) return;
  // Gives world units per pixel. For example, a factor of 10 gives 0.1 and a factor of -10 also
  // gives 0.1. An unscaled axis gives 0; for NIL, dx and dy are left as they were.
  dx = w->real.xFactor != 0 ? 1.0 / std::fabs(w->real.xFactor) : 0.0;
  dy = w->real.yFactor != 0 ? 1.0 / std::fabs(w->real.yFactor) : 0.0;
}

void WindowToLocal_Graphics(GraphicsWindow* w, double x, double y, int32_t& h, int32_t& v) {
  h = v = 0;
  if (w) ToPixel(w, x, y, h, v);
}

void LocalToWindow_Graphics(GraphicsWindow* w, int32_t h, int32_t v, double& x, double& y) {
  x = y = 0;
  if (!w) return;
  if (w->real.xFactor != 0) x = h / w->real.xFactor - w->real.xOffset;
  if (w->real.yFactor != 0) y = v / w->real.yFactor - w->real.yOffset;
}

void WindowToGlobal_Graphics(GraphicsWindow* w, double x, double y, int32_t& h, int32_t& v) {
  h = v = 0;
  if (!w || !ToPixel(w, x, y, h, v)) return;
  PPoint g = LocalToGlobal_PScreen(w->descriptor ? w->descriptor->port : nullptr, PPoint{h, v});
  h = g.h;
  v = g.v;
}

void GlobalToWindow_Graphics(GraphicsWindow* w, int32_t h, int32_t v, double& x, double& y) {
  x = y = 0;
  if (!w) return;
  PPoint l = GlobalToLocal_PScreen(w->descriptor ? w->descriptor->port : nullptr, PPoint{h, v});
  LocalToWindow_Graphics(w, l.h, l.v, x, y);
}

bool InsideClippingRect_Graphics(GraphicsWindow* w, int32_t h, int32_t v) {
  return w && w->left <= h && h <= w->right && w->top <= v && v <= w->bottom;
}

// --- drawing ----------------------------------------------------------------------------------

void DrawLine_Graphics(int32_t h1, int32_t v1, int32_t h2, int32_t v2) {
  // Draws into whatever port is current, with no bracket of its own.
  MoveTo_PDraw(h1, v1);
  LineTo_PDraw(h2, v2);
}

void Line_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return;
  int32_t h1, v1, h2, v2;
  if (ToPixel(w, x1, y1, h1, v1) && ToPixel(w, x2, y2, h2, v2)) DrawLine_Graphics(h1, v1, h2, v2);
  EndPort_Graphics(w, save);
}

void DrawMarker_Graphics(GraphicsWindow* w, int32_t h, int32_t v) {
  // Nothing is drawn unless the centre lies inside the window's pixel rectangle.
  if (!InsideClippingRect_Graphics(w, h, v)) return;
  int64_t s = int64_t(w->markerSize) * Factor(w);
  // d is three quarters of s in integer arithmetic; for s 4, d is 3. Every end point is saturated
  // to 32 bits before drawing.
  int64_t d = (3 * s) / 4;
  auto L = [](int64_t a, int64_t b, int64_t c, int64_t e) {
    DrawLine_Graphics(Saturate32_PTypes(a), Saturate32_PTypes(b), Saturate32_PTypes(c), Saturate32_PTypes(e));
  };
  int64_t H = h, V = v;
  switch (w->markerKind) {
    case 0: L(H, V, H, V); break;
    case 1:
      L(H - s, V, H + s, V);
      L(H, V - s, H, V + s);
      break;
    case 2:
      L(H - s, V, H + s, V);
      // For s 4 and d 3 the diagonals span H-2..H+2, so they cross at the centre of the horizontal
      // stroke.
      L(H + s - 2 * d, V - s, H + 2 * s - 2 * d, V + s);
      L(H + s - 2 * d, V + s, H + 2 * s - 2 * d, V - s);
      break;
    case 3:
      L(H - s, V, H, V - s);
      L(H, V - s, H + s, V);
      L(H + s, V, H, V + s);
      L(H, V + s, H - s, V);
      break;
    case 4:
      L(H - d, V - d, H + d, V + d);
      L(H - d, V + d, H + d, V - d);
      break;
    case 5:
      L(H - d, V - d, H + d, V - d);
      L(H + d, V - d, H + d, V + d);
      L(H + d, V + d, H - d, V + d);
      L(H - d, V + d, H - d, V - d);
      break;
    default: break;
  }
}

void Marker_Graphics(GraphicsWindow* w, double x, double y) {
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return;
  int32_t h, v;
  if (ToPixel(w, x, y, h, v)) DrawMarker_Graphics(w, h, v);
  EndPort_Graphics(w, save);
}

void Rectangle_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return;
  int32_t h1, v1, h2, v2;
  if (ToPixel(w, x1, y1, h1, v1) && ToPixel(w, x2, y2, h2, v2))
    FrameRect_PDraw(NormalizeRect_PTypes(MakeRect_PTypes(h1, v1, h2, v2)));
  EndPort_Graphics(w, save);
}

void FilledRectangle_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return;
  int32_t h1, v1, h2, v2;
  if (ToPixel(w, x1, y1, h1, v1) && ToPixel(w, x2, y2, h2, v2))
    PaintRect_PDraw(NormalizeRect_PTypes(MakeRect_PTypes(h1, v1, h2, v2)));
  EndPort_Graphics(w, save);
}

void Text_Graphics(GraphicsWindow* w, double x, double y, StrIn text) {
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return;
  int32_t h, v;
  if (ToPixel(w, x, y, h, v)) {
    MoveTo_PDraw(h, v);
    // The text is drawn from the pixel point (h, v), up to its first NUL or the end of the array.
    DrawText_PDraw(text.s, TextLength(text));
  }
  EndPort_Graphics(w, save);
}

double TextHeight_Graphics(GraphicsWindow* w) {
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return 0;
  PFontInfo fi;
  GetFontInfo_PDraw(fi);
  EndPort_Graphics(w, save);
  // The font's ascent is converted to world units. For example, an ascent of 12 with yFactor -10
  // gives 1.2.
  return w->real.yFactor != 0 ? fi.ascent / std::fabs(w->real.yFactor) : 0.0;
}

double TextWidth_Graphics(GraphicsWindow* w, StrIn text) {
  int32_t n = TextLength(text);
  if (n == 0) return 0;
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return 0;
  int32_t width = TextWidth_PDraw(text.s, n);
  EndPort_Graphics(w, save);
  return w->real.xFactor != 0 ? width / std::fabs(w->real.xFactor) : 0.0;
}

void Move_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2, double x, double y) {
  if (!w) return;
  PRect r;
  if (!ConvertRect(w, x1, y1, x2, y2, r)) return;
  int32_t h, v;
  if (!ToPixel(w, x, y, h, v) || !InsideClippingRect_Graphics(w, h, v)) return;
  // The block moves so that its bottom-left corner lands on (x, y), and it must still end within
  // the window's right and top edges. A block already at that point is not redrawn.
  if (int64_t(h) + (r.right - r.left) > w->right || int64_t(v) - (r.bottom - r.top) < w->top) return;
  if (h == r.left && v == r.bottom) return;
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return;
  ScrollRect_PDraw(r, h - r.left, v - r.bottom, nullptr);
  EndPort_Graphics(w, save);
}

void ForceUpdate_Graphics(GraphicsWindow* w) {
  // Only a window with a platform window and drawing to the screen presents the backend.
  if (!w || !w->systemWindow || w->outputDevice != 0) return;
  Present_PBackend();
}

// --- attributes ------------------------------------------------------------------------------

void SetLineType_Graphics(GraphicsWindow* w, int32_t type) {
  if (!w || type < 0 || type > 3) return;
  w->lineType = uint8_t(type);
  Reapply(w);
}

void SetLineSize_Graphics(GraphicsWindow* w, int32_t size) {
  if (!w || size < 0) return;
  w->penSize = size;
  Reapply(w);
}

void SetMarker_Graphics(GraphicsWindow* w, int32_t kind) {
  if (!w || kind < 0 || kind > 5) return;
  // The marker kind and size are read while drawing and are not part of the port state, so nothing
  // is reapplied.
  w->markerKind = uint8_t(kind);
}

void SetMarkerSize_Graphics(GraphicsWindow* w, int32_t size) {
  if (!w || size < 0) return;
  w->markerSize = size;
}

void SetFont_Graphics(GraphicsWindow* w, int32_t font, int32_t size, uint8_t face) {
  if (!w || size < 1 || size > 32767) return;
  w->font = font;
  w->size = size;
  w->face = face;
  Reapply(w);
}

void GetFontName_Graphics(int16_t font, StrOut name) {
  std::string n;
  GetFontName_PDraw(font, n);
  Assign_Strings(name, StrIn::C(n.c_str()));
}

int16_t GetFont_Graphics(StrIn name) {
  int32_t n = TextLength(name);
  if (n == 0) return 0;
  // The name is copied up to its counted length, because the array may hold no NUL. An empty name
  // gives font 0.
  return GetFNum_PDraw(std::string(name.s, size_t(n)).c_str());
}

void SetInvertedText_Graphics(GraphicsWindow* w, bool on) {
  if (!w) return;
  w->textMode = on ? 4 : 0;
  Reapply(w);
}

void SetRGBForeColor_Graphics(GraphicsWindow* w, const RGBColour& colour) {
  if (!w) return;
  w->foreColour = colour;
  Reapply(w);
}

void SetRGBBackColor_Graphics(GraphicsWindow* w, const RGBColour& colour) {
  if (!w) return;
  w->backColour = colour;
  Reapply(w);
}

void GetHiliteColor_Graphics() { HiliteColor_Graphics = HiliteColour_PScreen(); }

int32_t GetBitplanes_Graphics(GraphicsWindow* w) {
  return (w && w->descriptor) ? w->descriptor->bitPlanes : 0;
}

int32_t GetScaleFactor_Graphics(GraphicsWindow* w) {
  return (w && w->descriptor) ? w->descriptor->scaleFactor : 1;
}

bool ColorLessThanThreshold_Graphics(const RGBColour& c) {
  // Compares the sum of the three channels with the threshold. For example, white sums to 196605
  // and gives FALSE, and black sums to 0 and gives TRUE.
  return int32_t(c.red) + int32_t(c.green) + int32_t(c.blue) < InvertThreshold_Graphics;
}

// --- output device --------------------------------------------------------------------------

void SetOutputDevice_Graphics(GraphicsWindow* w, int32_t device, StrIn fileName) {
  if (!w) return;
  // The current device is always closed first, which ends any picture being recorded.
  CloseDevice(w);
  switch (device) {
    case 2:
    case 3: {
      // A picture device is refused for an offscreen window, and while any picture is open,
      // because deviceOpen is shared by the whole module.
      if (w->offscreen || deviceOpen) break;
      if (device == 2) {
        if (TextLength(fileName) == 0) batchFine = false;
        if (TextLength(fileName) == 0 || !OpenPictureFile(fileName)) break;
      }
      // pictureSave holds the port from here until CloseDevice ends the bracket. A failure before
      // recording starts closes the prepared file as unwritten.
      if (!SetPort_Graphics(w, pictureSave)) {
        ClosePictureFile(nullptr);
        break;
      }
      w->outputDevice = uint8_t(device);
      StartPicture(w);
      if (!deviceOpen) {
        EndPort_Graphics(w, pictureSave);
        ClosePictureFile(nullptr);
        w->outputDevice = 0;
      }
      break;
    }
    case 1:
      w->outputDevice = 1;
      ApplyState(w);
      break;
    default: w->outputDevice = 0; break;
  }
  // The window's direct children take its new device.
  for (GraphicsWindow* c = w->firstChild; c; c = c->nextSibling) c->outputDevice = w->outputDevice;
}

int32_t GetOutputDevice_Graphics(GraphicsWindow* w) { return w ? w->outputDevice : 0; }

void BeginPictures_Graphics() {
  batchOpen = true;
  batchFine = true;
}

bool EndPictures_Graphics() {
  // Gives FALSE when any picture of the batch failed to be prepared, deferred or committed since
  // BeginPictures_Graphics.
  if (!Commit_SafeSaveBatch(pictureBatch)) batchFine = false;
  batchOpen = false;
  return batchFine;
}

void CopyPixels_Graphics(PPort* from, const PRect& fromRect, PPort* to, const PRect& toRect) {
  PPort* keep = GetPort_PDraw();
  SetPort_PDraw(to);
  PRegion clip;
  GetClip_PDraw(clip);
  // The destination's clip is limited to toRect for the copy and restored afterwards. The colours
  // are set to black on white so the copied pixels are not tinted, and the earlier port is made
  // current again at the end.
  ClipRect_PDraw(toRect);
  const RGBColour fore = GetForeColor_PDraw(), back = GetBackColor_PDraw();
  RGBForeColor_PDraw(Black_Graphics);
  RGBBackColor_PDraw(White_Graphics);
  CopyBits_PDraw(from, to, fromRect, toRect, SrcCopy_PDraw, nullptr);
  RGBForeColor_PDraw(fore);
  RGBBackColor_PDraw(back);
  SetClip_PDraw(clip);
  SetPort_PDraw(keep);
}
