// The records of device-independent graphics: a tree of rectangular
// graphics windows inside one program window (or a printer page, or an
// offscreen pixel buffer), each with its own world coordinates, drawing
// state and polyline memory. All records live in the graphics workspace,
// the named buffer "Graphics.Heap" (a heap of records).
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "platform/PDraw.h"
#include "platform/PRegion.h"
#include "platform/PScreen.h"
#include "platform/PTypes.h"

constexpr int32_t kPolylineSlots_GraphBase = 40;

// One polyline memory of a graphics window (filled and drawn by the
// polyline module). Entries are two signed 16-bit values: a point (h, v)
// in point form, or a column's minimum and maximum row in column form;
// -32768 marks a gap.
struct PolylineSlot {
  int16_t* buffer;      // in the graphics workspace, NIL when none
  int32_t bufferSize;   // bytes allocated
  int32_t startColumn;  // pixel column of the first entry
  int32_t count;        // point form: points - 1; column form: columns
  double lowerLimit;    // largest pixel row a value may take (32766)
  double upperLimit;    // smallest pixel row a value may take (-32766)
  bool pointForm;
  bool ascending;
  bool lines;
  bool markers;
};

struct GraphicsWindow;

// One scaling of a graphics window: world edges and the factors that map
// them onto pixels: h = (x + xOffset) * xFactor, v = (y + yOffset) * yFactor.
struct WorldScaling {
  double x1, y1, x2, y2;
  double xOffset, xFactor, yOffset, yFactor;
};

// The root record of one window's graphics tree (tag "WIND"). Made by the
// window layer for each program window and by printing for its page.
struct WindowDescriptor {
  char tag[8];                    // "WIND" and four NULs; first byte 0 once removed
  PWindow* systemWindow;          // the platform window; NIL for a printer page
  PPort* port;                    // where the tree draws (the window's port, or the printing port)
  BufferHandle workspace;         // the graphics workspace
  GraphicsWindow* graphics;       // the root graphics window
  int32_t windowKind;             // window definition given at creation
  int32_t bitPlanes;              // pixel depth of the port
  int32_t scaleFactor;            // text and marker sizes are multiplied by it
  RGBColour foreColour;           // the port's colours at creation
  RGBColour backColour;
  GraphicsWindow* activeGraphics; // whose drawing state the port holds now
  PRect userRect;                 // unzoomed content rectangle (global)
  PRect zoomRect;                 // zoomed content rectangle (global)
  bool zoomRectsSet;
  bool zoomable;
  bool zoomed;
  int16_t leastWidth;             // the smallest content the grow box gives; 0: the window layer's own
  int16_t leastHeight;
};

// A graphics window (tag "GRAF").
struct GraphicsWindow {
  char tag[8];                  // "GRAF" and four NULs; first byte 0 once freed
  PWindow* systemWindow;        // the platform window of the tree (NIL for a page)
  PRegion* clipRegion;          // the window's pixel rectangle
  WindowDescriptor* descriptor;
  GraphicsWindow* parent;       // NIL for the root
  GraphicsWindow* nextSibling;
  GraphicsWindow* firstChild;
  int32_t left, right, top, bottom;  // pixels in the port's local coordinates
  WorldScaling real;            // for 64-bit real world coordinates
  WorldScaling integer;         // for 16-bit integer data
  RGBColour foreColour;
  RGBColour backColour;
  int32_t font;
  int32_t size;                 // points, before the scale factor
  int32_t markerSize;           // pixels, before the scale factor
  int32_t markerSpacing;        // columns between markers of column-form polylines
  int32_t penSize;
  int32_t textMode;             // 0 normal, 4 inverted
  uint8_t face;
  uint8_t lineType;             // 0..3
  uint8_t markerKind;           // 0..5
  PolylineSlot polylines[kPolylineSlots_GraphBase];
  PPort* offscreenWorld;        // the offscreen buffer, NIL for ordinary windows
  bool offscreen;
  bool pixelsLocked;
  uint8_t outputDevice;         // 0 screen, 1 printer, 2 picture file, 3 clipboard picture
};

void InitModule_GraphBase();

// The graphics workspace "Graphics.Heap": found, or created as a heap of
// records; NIL when a buffer of that name has another organisation.
BufferHandle WorkspaceHandle_GraphBase();
// The port rectangle of a platform window in local coordinates (0, 0,
// width, height); all zero for NIL.
void GetPortRect_GraphBase(PWindow* systemWindow, PRect& rect);

// Records in the workspace (zero-filled); NIL when there is no memory.
void* NewRecord_GraphBase(BufferHandle workspace, int32_t size);
void FreeRecord_GraphBase(BufferHandle workspace, void* record, int32_t size);

// The port a graphics window draws into: its offscreen buffer, else its
// descriptor's port.
PPort* Port_GraphBase(const GraphicsWindow* w);

// Real to pixel with saturation: rounded half away from zero, limited to
// the 32-bit range, NaN to 0.
int32_t ToPixel_GraphBase(double value);
