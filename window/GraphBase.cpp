/*
 * Helpers shared by the graphics modules. They find or create the graphics workspace, allocate and
 * free zero-filled records in it, pick the port a graphics window draws into, and round world
 * values to pixels.
 */
#include "window/GraphBase.h"

#include <cstring>

namespace {
bool initialized = false;
}

void InitModule_GraphBase() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
}

BufferHandle WorkspaceHandle_GraphBase() {
  BufferHandle b = Lookup_Buffer("Graphics.Heap");
  // A buffer of that name with any other organisation is refused rather than reused.
  if (b) return GetOrganization_Buffer(b) == RecordHeap_Buffer ? b : nullptr;
  return Create_Buffer("Graphics.Heap", RecordHeap_Buffer);
}

void GetPortRect_GraphBase(PWindow* systemWindow, PRect& rect) {
  rect = GetPortBounds_PDraw(GetWindowPort_PScreen(systemWindow));
}

void* NewRecord_GraphBase(BufferHandle workspace, int32_t size) {
  if (!workspace || size <= 0) return nullptr;
  void* block = nullptr;
  Allocate_Buffer(workspace, size, block);
  // The zero fill means every field a creator does not set starts as 0, NIL or FALSE.
  if (block) std::memset(block, 0, size_t(size));
  return block;
}

void FreeRecord_GraphBase(BufferHandle workspace, void* record, int32_t size) {
  if (!workspace || !record || size <= 0) return;
  Deallocate_Buffer(workspace, size, record);
}

PPort* Port_GraphBase(const GraphicsWindow* w) {
  if (!w) return nullptr;
  // An offscreen window's buffer takes precedence over the descriptor's port.
  if (w->offscreen) return w->offscreenWorld;
  return w->descriptor ? w->descriptor->port : nullptr;
}

int32_t ToPixel_GraphBase(double value) { return RoundSaturate32_PTypes(value); }
