/*
 * Creates platform windows, each paired with a WindowRoot record and a top GraphicsWindow, both
 * allocated from the graphics workspace, and later moves, sizes, zooms, shows and removes them.
 * Create_ModWindow fills both records, stores the root as the platform window's reference value
 * and records the pair in a map, so RootWindow_ModWindow can find the top window again. Parameters
 * reads or applies font, size and rectangle through the window's port, then rebuilds the pixel
 * rectangle from the content rectangle and recomputes the scalings. Zooming runs DoZoom_ModWindow,
 * refreshes the root through Parameters, then passes text windows to the zoom hook or erases the
 * new content.
 */
#include "window/ModWindow.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "core/Buffer.h"
#include "core/MacEnv.h"
#include "platform/PBackend.h"
#include "window/Graphics.h"

// Installed from outside; each hook is called with the terminal record only when it is non-null.
TextWindowProc_ModWindow ResizeTextWindow_ModWindow = nullptr;
TextWindowProc_ModWindow ZoomTextWindow_ModWindow = nullptr;

namespace {

// Guards InitModule_ModWindow so the modules it depends on are set up once.
bool initialized = false;
// The top graphics window of each platform window made here (the window's
// reference value is taken over by its owner, so it cannot lead back).
std::map<PWindow*, GraphicsWindow*> tops;

// Counts characters up to the first NUL but never more than high + 1; a null pointer gives 0.
// Example: high 3 and text "abcdef" gives 4.
int32_t TextLength(StrIn t) {
  int32_t n = 0;
  while (t.s && n <= t.high && t.s[n]) ++n;
  return n;
}

// Saturates to the int16_t range, so 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// A root is a graphics window whose descriptor is tagged 'W' and names it as its top graphics
// window, that has no parent, and whose platform window still exists.
bool IsRoot(GraphicsWindow* w) {
  return w && w->descriptor && w->descriptor->tag[0] == 'W' && w->descriptor->graphics == w && !w->parent &&
         IsWindow_PScreen(w->systemWindow);
}

// The record the window's reference value points to is a terminal.
void* TextWindowRecord(PWindow* win) {
  auto* rec = static_cast<const char*>(GetRefCon_PScreen(win));
  // The five-byte compare includes the NUL after "ANSI". Roots made here are tagged "WIND", so
  // they never match.
  if (rec && std::memcmp(rec, "ANSI\0", 5) == 0) return const_cast<char*>(rec);
  return nullptr;
}

PRect ParametersRect(const WindowParameters& p) { return MakeRect_PTypes(p.left, p.top, p.right, p.bottom); }

void SetParametersRect(WindowParameters& p, const PRect& r) {
  p.left = Clamp16(r.left);
  p.top = Clamp16(r.top);
  p.right = Clamp16(r.right);
  p.bottom = Clamp16(r.bottom);
}

// Undoes a partly failed creation; it is called with whichever of the region and graphics record
// were obtained.
void Release(BufferHandle ws, WindowRoot* root, PRegion* rgn, GraphicsWindow* gw) {
  DisposeRgn_PRegion(rgn);
  FreeRecord_GraphBase(ws, gw, int32_t(sizeof(GraphicsWindow)));
  FreeRecord_GraphBase(ws, root, int32_t(sizeof(WindowRoot)));
}

// Moves and sizes the platform window to the parameters' rectangle.
void ResizeWindow_28(GraphicsWindow* w, WindowParameters& p) {
  // The normalized rectangle is written back, so the caller sees the rectangle actually used.
  PRect r = NormalizeRect_PTypes(ParametersRect(p));
  SetParametersRect(p, r);
  PWindow* win = w->systemWindow;
  // An empty rectangle, or one equal to the current content, leaves the window as it is.
  if (EmptyRect_PTypes(r) || r == GetContentRect_PScreen(win)) return;
  bool visible = IsVisible_PScreen(win);
  // The window is hidden while it is sized and moved and shown again only if it was visible
  // before.
  if (visible) HideWindow_PScreen(win);
  SizeWindow_PScreen(win, r.right - r.left, r.bottom - r.top, false);
  MoveWindow_PScreen(win, r.left, r.top, false);
  // Text windows get the resize hook after the new geometry is in place, before the window is
  // shown again.
  if (void* term = TextWindowRecord(win)) {
    if (ResizeTextWindow_ModWindow) ResizeTextWindow_ModWindow(term);
  }
  if (visible) ShowWindow_PScreen(win);
}

// Get (set FALSE) or set the window's parameters.
void Parameters(GraphicsWindow* w, WindowParameters& p, bool set) {
  GraphPortSave save;
  // Nothing is read or changed when the port cannot be set; child windows (those with a parent)
  // are left untouched.
  if (!SetPort_Graphics(w, save)) return;
  if (w->parent) {
    EndPort_Graphics(w, save);
    return;
  }
  // Both scalings are kept across the rectangle change and restored before
  // RecomputeScalings_Graphics.
  WorldScaling real = w->real, integer = w->integer;
  if (set) {
    // Setting parameters explicitly leaves the zoomed state.
    w->descriptor->zoomed = false;
    TextFont_PDraw(p.font);
    // A size below 1 keeps the current text size.
    if (p.size >= 1) TextSize_PDraw(p.size);
    ResizeWindow_28(w, p);
  } else {
    p.font = GetTextFont_PDraw();
    p.size = GetTextSize_PDraw();
  }
  w->font = p.font;
  if (p.size >= 1) w->size = p.size;
  PRect c = GetContentRect_PScreen(w->systemWindow);
  // In both directions the parameters leave with the window's actual content rectangle.
  SetParametersRect(p, c);
  w->left = 0;
  w->top = 0;
  // The pixel rectangle starts at 0,0; content 10,40,650,520 gives right 640 and bottom 480.
  w->right = c.right - c.left;
  w->bottom = c.bottom - c.top;
  w->real = real;
  w->integer = integer;
  RecomputeScalings_Graphics(w);
  PRect pix = MakeRect_PTypes(w->left, w->top, w->right, w->bottom);
  ClipRect_PDraw(pix);
  if (w->clipRegion) RectRgn_PRegion(*w->clipRegion, pix);
  w->descriptor->activeGraphics = nullptr;
  EndPort_Graphics(w, save);
}

void Clip(WindowParameters& p, bool menuBar) {
  // Without a known screen a 640 by 480 screen is assumed.
  PRect S = ScreenKnown_PScreen() ? ScreenRect_PScreen() : MakeRect_PTypes(0, 0, 640, 480);
  int32_t m = menuBar ? MenuBarHeight_PScreen() : 0;
  // The font size is held to 6..48.
  if (p.size < 6) p.size = 6;
  if (p.size > 48) p.size = 48;
  S.left += 1;
  S.right -= 1;
  S.bottom -= 1;
  if (p.left < S.left) p.left = Clamp16(S.left);
  if (p.right > S.right) p.right = Clamp16(S.right);
  if (p.bottom > S.bottom) p.bottom = Clamp16(S.bottom);
  // The test uses the menu bar's bottom, but the new top lies 3 pixels below it. With menu bar 20
  // and top 10, top becomes 23.
  if (p.top < S.top + m) p.top = Clamp16(S.top + m + 3);
  // Keeps at least 20 pixels of width and 10 of height on screen. Example on a 640-wide screen:
  // left 700 becomes 619 (right edge 639 minus 20).
  if (p.left > S.right - 20) p.left = Clamp16(S.right - 20);
  if (p.right < p.left + 20) p.right = Clamp16(p.left + 20);
  if (p.top > S.bottom - 10) p.top = Clamp16(S.bottom - 10);
  if (p.bottom < p.top + 10) p.bottom = Clamp16(p.top + 10);
}

// Moves first and then sizes, the reverse of ResizeWindow_28.
void MoveSize(PWindow* win, const PRect& r) {
  MoveWindow_PScreen(win, r.left, r.top, false);
  SizeWindow_PScreen(win, r.right - r.left, r.bottom - r.top, false);
}

}  // namespace

void InitModule_ModWindow() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_MacEnv();
  InitModule_GraphBase();
  InitModule_Graphics();
}

GraphicsWindow* Create_ModWindow(int16_t resource, WindowParameters& parameters, int16_t definition, StrIn title,
                                 bool inFront, bool closeBox, bool visible) {
  BufferHandle ws = WorkspaceHandle_GraphBase();
  // Every failure returns nullptr after freeing what was obtained; an empty title is a failure
  // too.
  if (!ws) return nullptr;
  auto* root = static_cast<WindowRoot*>(NewRecord_GraphBase(ws, int32_t(sizeof(WindowRoot))));
  if (!root) return nullptr;
  PRegion* rgn = NewRgn_PRegion();
  auto* gw = static_cast<GraphicsWindow*>(NewRecord_GraphBase(ws, int32_t(sizeof(GraphicsWindow))));
  int32_t n = TextLength(title);
  if (!rgn || !gw || n == 0) {
    Release(ws, root, rgn, gw);
    return nullptr;
  }
  std::string t(title.s, size_t(n));
  PWindow* win = nullptr;
  // With a resource, the window comes from it and only the title is applied; the parameters'
  // rectangle, visibility, definition and close box are not used.
  if (resource > 0) {
    win = GetNewWindow_PScreen(resource, inFront, nullptr);
    if (win) SetTitle_PScreen(win, t.c_str());
  } else {
    PRect r = NormalizeRect_PTypes(ParametersRect(parameters));
    SetParametersRect(parameters, r);
    win = NewWindow_PScreen(r, t.c_str(), visible, definition, inFront, closeBox, nullptr);
  }
  if (!win) {
    Release(ws, root, rgn, gw);
    return nullptr;
  }
  PPort* port = GetWindowPort_PScreen(win);
  // The tags identify the records: IsRoot and DoZoom_ModWindow test the leading 'W'.
  std::memcpy(root->tag, "WIND\0\0\0\0", 8);
  root->systemWindow = win;
  root->port = port;
  root->workspace = ws;
  root->graphics = gw;
  root->windowKind = definition;
  root->activeGraphics = nullptr;
  root->zoomRectsSet = false;
  root->zoomable = true;
  root->zoomed = false;
  root->scaleFactor = 1;
  // The port is made current before its colours are read.
  SetPort_PDraw(port);
  root->foreColour = GetForeColor_PDraw();
  root->backColour = GetBackColor_PDraw();
  root->bitPlanes = GetPixelDepth_PDraw(port);
  // The root becomes the reference value, which is how other code reaches the descriptor from the
  // platform window.
  SetRefCon_PScreen(win, root);
  std::memcpy(gw->tag, "GRAF\0\0\0\0", 8);
  gw->systemWindow = win;
  gw->clipRegion = rgn;
  gw->descriptor = root;
  gw->parent = gw->nextSibling = gw->firstChild = nullptr;
  PRect c = GetContentRect_PScreen(win);
  SetParametersRect(parameters, c);
  gw->left = 0;
  gw->top = 0;
  gw->right = c.right - c.left;
  gw->bottom = c.bottom - c.top;
  SetDefaultState_Graphics(gw);
  gw->font = parameters.font;
  // A size below 1 keeps the size set by SetDefaultState_Graphics.
  if (parameters.size >= 1) gw->size = parameters.size;
  ResetWindow_Graphics(gw);
  tops[win] = gw;
  return gw;
}

void Remove_ModWindow(GraphicsWindow*& window) {
  GraphicsWindow* w = window;
  // Only roots are removed; NIL and child windows are ignored.
  if (!IsRoot(w)) return;
  WindowRoot* root = w->descriptor;
  BufferHandle ws = root->workspace;
  PWindow* win = w->systemWindow;
  HideWindow_PScreen(win);
  // The reference value is cleared so no lookup through the platform window reaches records about
  // to be freed.
  SetRefCon_PScreen(win, nullptr);
  DisposeRgn_PRegion(w->clipRegion);
  for (PolylineSlot& s : w->polylines) {
    // Each polyline buffer is freed with its recorded size, and the slot is reset to empty.
    if (s.buffer && s.bufferSize > 0) FreeRecord_GraphBase(ws, s.buffer, s.bufferSize);
    s.buffer = nullptr;
    s.bufferSize = 0;
  }
  root->tag[0] = 0;
  GraphicsWindow* top = w;
  RemoveWindow_Graphics(top);  // a root only loses its children
  // The current port is cleared when it belongs to the window being disposed.
  if (GetPort_PDraw() == root->port) SetPort_PDraw(nullptr);
  tops.erase(win);
  DisposeWindow_PScreen(win);
  w->tag[0] = 0;
  FreeRecord_GraphBase(ws, w, int32_t(sizeof(GraphicsWindow)));
  FreeRecord_GraphBase(ws, root, int32_t(sizeof(WindowRoot)));
  // The caller's pointer is cleared so it does not point at the freed record.
  window = nullptr;
}

void GetWindowParameters_ModWindow(GraphicsWindow* window, WindowParameters& parameters) {
  if (window) Parameters(window, parameters, false);
}

void SetWindowParameters_ModWindow(GraphicsWindow* window, WindowParameters& parameters) {
  if (window) Parameters(window, parameters, true);
}

void DoZoom_ModWindow(GraphicsWindow* window, PRect& rect, bool zoomOut, bool toFront) {
  if (!window || !window->descriptor || window->descriptor->tag[0] != 'W') return;
  WindowRoot* root = window->descriptor;
  PWindow* win = window->systemWindow;
  // Does nothing when zooming is off, when the window is already in the requested state, or when
  // the platform window no longer exists.
  if (!root->zoomable || zoomOut == root->zoomed || !IsWindow_PScreen(win)) return;
  if (zoomOut) {
    // The content rectangle before zooming out becomes the user rectangle that zooming in with set
    // zoom rectangles returns to.
    root->userRect = GetContentRect_PScreen(win);
    if (root->zoomRectsSet) {
      MoveSize(win, root->zoomRect);
      if (toFront) SelectWindow_PScreen(win);
    } else {
      // Without set zoom rectangles the platform's own zoom is used in both directions.
      ZoomWindow_PScreen(win, InZoomOut_PScreen, toFront);
    }
  } else {
    if (root->zoomRectsSet) {
      MoveSize(win, root->userRect);
      if (toFront) SelectWindow_PScreen(win);
    } else {
      ZoomWindow_PScreen(win, InZoomIn_PScreen, toFront);
    }
  }
  PRect c = GetContentRect_PScreen(win);
  // The rectangle is in local coordinates and is invalidated so the whole content is redrawn.
  rect = MakeRect_PTypes(0, 0, c.right - c.left, c.bottom - c.top);
  InvalRect_PScreen(win, rect);
  root->zoomed = zoomOut;
}

namespace {
void Zoom(GraphicsWindow* w, bool out) {
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return;
  PRect r;
  DoZoom_ModWindow(w, r, out, true);
  EndPort_Graphics(w, save);
  // Bring the graphics tree's root up to the new size.
  WindowParameters p{};
  // Reading the parameters refits the root's pixel rectangle, clipping and scalings to the zoomed
  // size.
  if (!w->parent) Parameters(w, p, false);
  void* term = TextWindowRecord(w->systemWindow);
  if (term && ZoomTextWindow_ModWindow) {
    ZoomTextWindow_ModWindow(term);
  } else if (SetPort_Graphics(w, save)) {
    EraseRect_PDraw(r);
    EndPort_Graphics(w, save);
  }
}
}  // namespace

void ZoomOut_ModWindow(GraphicsWindow* window) {
  if (window) Zoom(window, true);
}

void ZoomIn_ModWindow(GraphicsWindow* window) {
  if (window) Zoom(window, false);
}

// Both clipping procedures leave the menu bar free.
void ClipToMainScreen_ModWindow(WindowParameters& parameters) { Clip(parameters, true); }

// There is one screen, which is the main screen: the menu bar is always
// left free.
void ClipToActiveScreen_ModWindow(WindowParameters& parameters) { Clip(parameters, true); }

// An empty title leaves the window's title unchanged.
void SetTitle_ModWindow(GraphicsWindow* window, StrIn title) {
  int32_t n = TextLength(title);
  if (!window || n == 0) return;
  SetTitle_PScreen(window->systemWindow, std::string(title.s, size_t(n)).c_str());
}

// The window is shown before it is selected, so a hidden window comes up in front.
void BringToFront_ModWindow(GraphicsWindow* window) {
  if (!window) return;
  ShowWindow_PScreen(window->systemWindow);
  SelectWindow_PScreen(window->systemWindow);
}

void Show_ModWindow(GraphicsWindow* window) {
  if (window) ShowWindow_PScreen(window->systemWindow);
}

void Hide_ModWindow(GraphicsWindow* window) {
  if (window) HideWindow_PScreen(window->systemWindow);
}

// While the program is in the background none of its windows counts as in front.
bool IsInFront_ModWindow(GraphicsWindow* window) {
  return window && !gInBackground_MacEnv && window->systemWindow &&
         FrontWindow_PScreen() == window->systemWindow;
}

PWindow* GetMacWindow_ModWindow(GraphicsWindow* window) { return window ? window->systemWindow : nullptr; }

// Reports the pixel depth of the root's port; 0 for NIL or a window without a descriptor.
int32_t GetColors_ModWindow(GraphicsWindow* window) {
  if (!window || !window->descriptor) return 0;
  return GetPixelDepth_PDraw(window->descriptor->port);
}

void Clear_ModWindow(GraphicsWindow* window) { ClearWindow_Graphics(window); }

// Marks the whole port rectangle valid, so pending updates for it are dropped.
void Validate_ModWindow(GraphicsWindow* window) {
  if (!window) return;
  PRect r;
  GetPortRect_GraphBase(window->systemWindow, r);
  ValidRect_PScreen(window->systemWindow, r);
}

int32_t MenuBarHeight_ModWindow() { return MenuBarHeight_PScreen(); }

void AllToFront_ModWindow() { BringToFront_PBackend(); }

GraphicsWindow* MainRootWindow_ModWindow() { return RootWindow_ModWindow(static_cast<PWindow*>(theWindowPtr_MacEnv)); }

// Windows not made by Create_ModWindow, and removed ones, give NIL.
GraphicsWindow* RootWindow_ModWindow(PWindow* window) {
  auto it = tops.find(window);
  return it == tops.end() ? nullptr : it->second;
}

// Both frame-rectangle procedures leave the rectangle untouched.
void SetFrameWindowRect_ModWindow(PRect&) {}
void GetFrameWindowRect_ModWindow(PRect&) {}
