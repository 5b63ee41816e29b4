// The virtual screen: one screen rectangle with the menu bar at its top,
// and the program's windows on it in front-to-back order. Each window has
// our own frame (title bar, close box, zoom and grow boxes where its
// definition has them) and a content port (PDraw.h) that keeps its pixels,
// so covering and uncovering a window never loses them. The screen image
// is composited from the frames and the content ports; a back end shows
// it (PBackend.h).
//
// Coordinates: global coordinates are screen pixels, (0, 0) at the top
// left of the screen; a window's local coordinates have (0, 0) at the top
// left of its content. Window rectangles given and returned here are
// content rectangles in global coordinates unless said otherwise.
#pragma once
#include <cstdint>
#include <string>

#include "platform/PDraw.h"
#include "platform/PRegion.h"
#include "platform/PTypes.h"

struct PWindow;

// Window definitions.
enum : int16_t {
  DocumentGrow_PScreen = 0,  // title bar, close box, grow box
  DialogFrame_PScreen = 1,   // modal dialog frame, no title bar
  PlainBox_PScreen = 2,      // one-pixel frame (popups, menus)
  ShadowBox_PScreen = 3,     // frame with a shadow
  Document_PScreen = 4,      // title bar, close box, no size box
  DocumentZoom_PScreen = 8,  // title bar, close box, zoom and grow boxes
};

// Parts of the screen that FindWindow_PScreen reports.
enum : int16_t {
  InDesk_PScreen = 0,
  InMenuBar_PScreen = 1,
  InContent_PScreen = 3,
  InDrag_PScreen = 4,
  InGrow_PScreen = 5,
  InGoAway_PScreen = 6,
  InZoomIn_PScreen = 7,   // the zoom box of a zoomed-out window
  InZoomOut_PScreen = 8,  // the zoom box of a window in its user state
};

constexpr int16_t kMenuBarHeight_PScreen = 22;
constexpr int16_t kTitleBarHeight_PScreen = 22;  // from the frame's top to the content
constexpr int16_t kGrowBoxSize_PScreen = 15;

// --- the screen ------------------------------------------------------------
// Sets up (or resets) the screen: width x height pixels, no windows, an
// empty menu bar. Called by the back end's start; every procedure below
// starts a 1024 x 768 screen by itself when none was set up.
bool Initialize_PScreen(int32_t width, int32_t height);
void Shutdown_PScreen();  // disposes of every window
// Gives the screen a new size (the program's window was resized): the
// windows keep their places and contents, the menu bar spans the new
// width and is empty until the menu module draws it again. FALSE (nothing
// changed) for a size outside 64 .. 8192.
bool ResizeScreen_PScreen(int32_t width, int32_t height);
// TRUE once a screen was set up (and not shut down).
bool ScreenKnown_PScreen();
PRect ScreenRect_PScreen();
int16_t MenuBarHeight_PScreen();
// The colour the system highlights selections with.
RGBColour HiliteColour_PScreen();
// The menu bar's own port (screen width x menu bar height); the menu
// module draws the menu titles into it. It is composited above all windows.
PPort* MenuBarPort_PScreen();

// --- window templates (the program's numbered window resources) -------------
struct PWindowTemplate {
  PRect content;  // global
  int16_t definition = Document_PScreen;
  bool visible = true;
  bool goAway = true;
  std::string title;
};
void SetWindowTemplate_PScreen(int16_t id, const PWindowTemplate& t);
bool GetWindowTemplate_PScreen(int16_t id, PWindowTemplate& t);

// --- windows ---------------------------------------------------------------
// A new window in front of all others (inFront) or behind all; its port
// is cleared to white; a visible window's whole content needs an update.
// Title: 8-bit text. NIL when the port cannot be made.
PWindow* NewWindow_PScreen(const PRect& content, const char* title, bool visible, int16_t definition,
                           bool inFront, bool goAway, void* refCon);
// A new window from a template; NIL for an unknown number.
PWindow* GetNewWindow_PScreen(int16_t templateId, bool inFront, void* refCon);
void DisposeWindow_PScreen(PWindow*& window);
bool IsWindow_PScreen(const PWindow* window);  // a live window of the screen

void SetTitle_PScreen(PWindow* w, const char* title);
std::string GetTitle_PScreen(PWindow* w);
void SetRefCon_PScreen(PWindow* w, void* refCon);
void* GetRefCon_PScreen(PWindow* w);
int16_t GetDefinition_PScreen(PWindow* w);
bool HasGoAway_PScreen(PWindow* w);
PPort* GetWindowPort_PScreen(PWindow* w);
int32_t WindowId_PScreen(const PWindow* w);  // a number for logs and tests

void ShowWindow_PScreen(PWindow* w);
void HideWindow_PScreen(PWindow* w);
bool IsVisible_PScreen(PWindow* w);
// Brings the window to the front and makes it the active window.
void SelectWindow_PScreen(PWindow* w);
// Brings the window to the front of all windows.
void BringToFront_PScreen(PWindow* w);
// Puts the window right behind `behind` (NIL: behind all windows).
void SendBehind_PScreen(PWindow* w, PWindow* behind);
PWindow* FrontWindow_PScreen();  // the frontmost visible window, NIL when none
PWindow* FirstWindow_PScreen();  // the frontmost window, visible or not
PWindow* NextWindow_PScreen(PWindow* w);  // the one behind w, NIL after the last
bool IsHilited_PScreen(PWindow* w);  // the active window's frame is drawn as active

// Moves the content's top left to (h, v) (global); front: also select it.
void MoveWindow_PScreen(PWindow* w, int32_t h, int32_t v, bool front);
// Sizes the content; with update, the newly exposed parts need an update.
void SizeWindow_PScreen(PWindow* w, int32_t width, int32_t height, bool update);
PRect GetContentRect_PScreen(PWindow* w);    // global
PRect GetStructureRect_PScreen(PWindow* w);  // global, with the frame
// The boxes of the frame in global coordinates (empty when the window has
// none): for tests and for the event layer.
PRect GoAwayBoxRect_PScreen(PWindow* w);
PRect ZoomBoxRect_PScreen(PWindow* w);
PRect GrowBoxRect_PScreen(PWindow* w);
PRect TitleBarRect_PScreen(PWindow* w);

// The part of the screen at a global point, and the window there.
int16_t FindWindow_PScreen(PPoint where, PWindow*& window);

// Standard zoom: zooming out (InZoomOut_PScreen) keeps the current place as
// the user state and fills the screen below the menu bar (the standard
// state); zooming in (InZoomIn_PScreen) goes back to the user state.
void ZoomWindow_PScreen(PWindow* w, int16_t part, bool front);
bool IsZoomedOut_PScreen(PWindow* w);
void SetStandardState_PScreen(PWindow* w, const PRect& content);
PRect GetStandardState_PScreen(PWindow* w);
PRect GetUserState_PScreen(PWindow* w);

// --- update and visible regions (local coordinates) ----------------------------
void InvalRect_PScreen(PWindow* w, const PRect& r);
void InvalRgn_PScreen(PWindow* w, const PRegion& rgn);
void ValidRect_PScreen(PWindow* w, const PRect& r);
void ValidRgn_PScreen(PWindow* w, const PRegion& rgn);
void GetUpdateRgn_PScreen(PWindow* w, PRegion& rgn);
bool NeedsUpdate_PScreen(PWindow* w);
// BeginUpdate takes the update region (it is then empty) and keeps it as
// the region being redrawn until EndUpdate.
void BeginUpdate_PScreen(PWindow* w);
void EndUpdate_PScreen(PWindow* w);
void GetUpdatingRgn_PScreen(PWindow* w, PRegion& rgn);
// The part of the content that is visible on the screen (not hidden by
// windows in front, the menu bar or the screen's edges); empty when hidden.
void GetVisibleRgn_PScreen(PWindow* w, PRegion& rgn);

// --- coordinates ---------------------------------------------------------------
// Between a port's local coordinates and the screen: for a window's port
// the content's top left is added; other ports' coordinates are unchanged.
PPoint LocalToGlobal_PScreen(PPort* port, PPoint p);
PPoint GlobalToLocal_PScreen(PPort* port, PPoint p);

// --- tracking with the mouse (reads mouse events until the button is up) -------
// Drags the window with the pointer, keeping the pointer inside limits
// (global); selects the window unless the command key is held.
void DragWindow_PScreen(PWindow* w, PPoint start, const PRect& limits);
// Tracks the grow box; returns the new content size as (height << 16) |
// width, limited by sizeLimits (left, top: smallest width and height;
// right, bottom: largest), or 0 when it did not change. Does not resize.
int32_t GrowWindow_PScreen(PWindow* w, PPoint start, const PRect& sizeLimits);
// TRUE when the button was released inside the box that was pressed.
bool TrackBox_PScreen(PWindow* w, PPoint start, int16_t part);
bool TrackGoAway_PScreen(PWindow* w, PPoint start);

// --- the composited screen -----------------------------------------------------
// Composites the screen when anything changed since the last time; TRUE
// when it did.
bool Composite_PScreen();
void InvalidateScreen_PScreen();  // force the next composite
// Ports shown above everything, the menu bar included (open menus), with
// their top-left pixel at a global point; the last shown lies on top. They
// are not windows: they take no part in the window order, activation or
// FindWindow_PScreen. Showing a port again moves it to the top; the owner
// hides it before disposing of it.
void ShowOverlay_PScreen(PPort* port, PPoint topLeft);
void HideOverlay_PScreen(PPort* port);
// The screen image (an opaque cairo image surface of format RGB24).
void* ScreenSurface_PScreen();
RGBColour GetScreenPixel_PScreen(int32_t h, int32_t v);  // composites first
bool WriteScreenPNG_PScreen(const char* path);           // composites first
bool WriteWindowPNG_PScreen(PWindow* w, const char* path);  // the content only
