/*
 * Gives a graphics window a pixel buffer of its own and copies that buffer into the visible parent
 * when drawing is done. A window is created as a child covering its parent's clip bounds.
 * SetPort_FastGraph and EndPort_FastGraph bracket drawing into the buffer: the first saves the
 * current port in a GraphPortSave, the second restores it. Resizing rebuilds the buffer empty
 * through OffsetWindowInt_FastGraph. Deallocate_FastGraph returns the window to drawing through
 * its descriptor's port.
 */
#include "window/FastGraph.h"

namespace {

bool initialized = false;

PRect PixelRect(const GraphicsWindow* w) { return MakeRect_PTypes(w->left, w->top, w->right, w->bottom); }

// Gives the buffer the window's rectangle; the picture is not kept.
bool UpdateWorld(GraphicsWindow* w) {
  SetPort_PDraw(w->offscreenWorld);
  if (!UpdateOffscreen_PDraw(w->offscreenWorld, PixelRect(w))) return false;
  PRect b = GetPortBounds_PDraw(w->offscreenWorld);
  w->left = b.left;
  w->top = b.top;
  w->right = b.right;
  w->bottom = b.bottom;
  if (w->descriptor && w->descriptor->activeGraphics == w) w->descriptor->activeGraphics = nullptr;
  ClearWindow_Graphics(w);
  return true;
}

}  // namespace

void InitModule_FastGraph() {
  if (initialized) return;
  initialized = true;
  InitModule_Graphics();
}

GraphicsWindow* CreateOffscreenWindow_FastGraph(GraphicsWindow* parent) {
  if (!parent || !parent->clipRegion) return nullptr;
  // The child first draws to the parent's port; it becomes offscreen only once the buffer exists,
  // so a failure here leaves nothing but the child record to remove.
  GraphicsWindow* w = CreateWindowInt_Graphics(parent, parent->left, parent->top, parent->right, parent->bottom);
  if (!w) return nullptr;
  if (parent->descriptor) parent->descriptor->activeGraphics = parent;
  PPort* keep = GetPort_PDraw();
  // The buffer is sized to the parent's clip bounds. The port is restored after it because making
  // a buffer may change the current port.
  PPort* world = NewOffscreen_PDraw(Bounds_PRegion(*parent->clipRegion));
  SetPort_PDraw(keep);
  if (!world) {
    RemoveWindow_Graphics(w);
    return nullptr;
  }
  SetPortName_PDraw(world, GetPortName_PDraw(parent->descriptor ? parent->descriptor->port : nullptr) + " offscreen");
  w->offscreen = true;
  w->pixelsLocked = false;
  w->offscreenWorld = world;
  // The window's edges are taken from the buffer's own bounds, and the scalings are recomputed for
  // those pixels.
  PRect b = GetPortBounds_PDraw(world);
  w->left = b.left;
  w->top = b.top;
  w->right = b.right;
  w->bottom = b.bottom;
  RecomputeScalings_Graphics(w);
  GraphPortSave save;
  // A trial bracket checks that the buffer can be made current before the window is handed out.
  // Reset and clear then apply the parent's parameters and erase the buffer.
  if (!SetPort_FastGraph(w, save)) {
    RemoveWindow_Graphics(w);
    return nullptr;
  }
  EndPort_FastGraph(w, save);
  ResetWindow_Graphics(w);
  ClearWindow_Graphics(w);
  return w;
}

bool SetPort_FastGraph(GraphicsWindow* w, GraphPortSave& save) {
  save.world = nullptr;
  if (!w) return false;
  // save.device mirrors save.world. For an on-screen window only the current port is recorded;
  // nothing is switched.
  save.world = GetPort_PDraw();
  save.device = save.world;
  if (!w->offscreen) return true;
  if (!w->offscreenWorld) return false;
  SetPort_PDraw(w->offscreenWorld);
  // Our buffers never move, so locking always succeeds.
  w->pixelsLocked = true;
  return true;
}

void EndPort_FastGraph(GraphicsWindow* w, GraphPortSave& save) {
  if (!w) return;
  if (w->offscreen && w->offscreenWorld && w->pixelsLocked) w->pixelsLocked = false;
  if (save.world) {
    SetPort_PDraw(save.world);
    save.world = nullptr;
  }
}

// The source and destination rectangles come from the buffer bounds for offscreen windows, else
// from the clip bounds. The copy is drawn with the state of the on-screen side: the destination,
// or the source when the destination is offscreen.
void CopyWindow_FastGraph(GraphicsWindow* src, GraphicsWindow* dst) {
  if (!src || !dst || src == dst) return;
  GraphPortSave save;
  if (!SetPort_FastGraph(src, save)) return;
  PPort* srcPort = Port_GraphBase(src);
  PRect srcRect = src->offscreen ? GetPortBounds_PDraw(src->offscreenWorld)
                                 : (src->clipRegion ? Bounds_PRegion(*src->clipRegion) : PRect{});
  EndPort_FastGraph(src, save);
  if (!SetPort_FastGraph(dst, save)) return;
  PPort* dstPort = Port_GraphBase(dst);
  PRect dstRect = dst->offscreen ? GetPortBounds_PDraw(dst->offscreenWorld)
                                 : (dst->clipRegion ? Bounds_PRegion(*dst->clipRegion) : PRect{});
  GraphicsWindow* through = dst->offscreen ? src : dst;
  EndPort_FastGraph(dst, save);
  if (!srcPort || !dstPort) return;
  if (!SetPort_Graphics(through, save)) return;
  // Copies are tinted by the port's colours; black on white keeps them.
  RGBColour fore = GetForeColor_PDraw(), back = GetBackColor_PDraw();
  RGBForeColor_PDraw(RGBColour{0, 0, 0});
  RGBBackColor_PDraw(RGBColour{0xFFFF, 0xFFFF, 0xFFFF});
  CopyBits_PDraw(srcPort, dstPort, srcRect, dstRect, SrcCopy_PDraw, nullptr);
  RGBForeColor_PDraw(fore);
  RGBBackColor_PDraw(back);
  EndPort_Graphics(through, save);
}

void Update_FastGraph(GraphicsWindow* w) {
  if (w && w->offscreen && w->parent) CopyWindow_FastGraph(w, w->parent);
}

void Deallocate_FastGraph(GraphicsWindow* w) {
  if (!w || !w->offscreen) return;
  DisposePort_PDraw(w->offscreenWorld);
  // With the flag cleared, Port_GraphBase gives the descriptor's port again.
  w->offscreenWorld = nullptr;
  w->offscreen = false;
}

bool OffsetWindowInt_FastGraph(GraphicsWindow* w) {
  if (!w || !w->offscreen || !w->offscreenWorld) return false;
  GraphPortSave save;
  // The port current before the rebuild is saved here, so EndPort_FastGraph puts it back after
  // UpdateWorld made the buffer current.
  save.world = GetPort_PDraw();
  bool ok = UpdateWorld(w);
  EndPort_FastGraph(w, save);
  return ok;
}
