// The window layer under every window of the program: creates a platform
// window together with its WindowRoot (the root record of its graphics
// tree) and its top graphics window, and moves, sizes, zooms, shows,
// hides, titles and removes such windows. Every procedure that takes a
// window takes the top GraphicsWindow that Create_ModWindow returned and
// does nothing for NIL.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "window/GraphBase.h"

// The place and font of a window: its content rectangle in global screen
// pixels (the title bar lies above it), font number and size.
struct WindowParameters {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
  int16_t font;
  int16_t size;
};
static_assert(sizeof(WindowParameters) == 12, "six signed 16-bit values");

// The record (tag "WIND") behind every platform window of the program.
using WindowRoot = WindowDescriptor;

// Window definitions used by the program.
enum : int16_t {
  ModalDialog_ModWindow = 1,
  Document_ModWindow = 4,      // without size box
  DocumentZoom_ModWindow = 8,  // with size and zoom boxes
};

// Called after a text window (whose reference record starts with "ANSI")
// changed size: fits its scroll bars and calls its resize procedure. The
// terminal layer installs it; NIL: nothing is done.
using TextWindowProc_ModWindow = void (*)(void* terminal);
extern TextWindowProc_ModWindow ResizeTextWindow_ModWindow;
// Called after a text window was zoomed by ZoomOut/ZoomIn: recomputes the
// terminal's size, erases its display, fits its scroll bars and calls its
// resize procedure. NIL: the new content is only erased.
extern TextWindowProc_ModWindow ZoomTextWindow_ModWindow;

void InitModule_ModWindow();

GraphicsWindow* Create_ModWindow(int16_t resource, WindowParameters& parameters, int16_t definition, StrIn title,
                                 bool inFront, bool closeBox, bool visible);
void Remove_ModWindow(GraphicsWindow*& window);
void GetWindowParameters_ModWindow(GraphicsWindow* window, WindowParameters& parameters);
void SetWindowParameters_ModWindow(GraphicsWindow* window, WindowParameters& parameters);
// Zooms out (to zoomRect, or the standard state) or back in; rect gets the
// new content rectangle in local coordinates.
void DoZoom_ModWindow(GraphicsWindow* window, PRect& rect, bool zoomOut, bool toFront);
void ZoomOut_ModWindow(GraphicsWindow* window);
void ZoomIn_ModWindow(GraphicsWindow* window);
void ClipToMainScreen_ModWindow(WindowParameters& parameters);
void ClipToActiveScreen_ModWindow(WindowParameters& parameters);
void SetTitle_ModWindow(GraphicsWindow* window, StrIn title);
void BringToFront_ModWindow(GraphicsWindow* window);
void Show_ModWindow(GraphicsWindow* window);
void Hide_ModWindow(GraphicsWindow* window);
bool IsInFront_ModWindow(GraphicsWindow* window);
PWindow* GetMacWindow_ModWindow(GraphicsWindow* window);
int32_t GetColors_ModWindow(GraphicsWindow* window);
void Clear_ModWindow(GraphicsWindow* window);
void Validate_ModWindow(GraphicsWindow* window);
int32_t MenuBarHeight_ModWindow();
void AllToFront_ModWindow();
// The console (Notebook) window: the window whose platform window the
// environment keeps as the console's.
GraphicsWindow* MainRootWindow_ModWindow();
// The root graphics window made for a platform window; NIL for others.
GraphicsWindow* RootWindow_ModWindow(PWindow* window);
void SetFrameWindowRect_ModWindow(PRect& rect);
void GetFrameWindowRect_ModWindow(PRect& rect);
