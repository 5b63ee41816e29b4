/*
 * A simulated window manager drawn with cairo-backed ports. One global Screen holds a composited
 * screen port, a menu bar port, the window list from front to back, templates, overlays and a drag
 * outline. Each window draws into its own port in local coordinates; its update region collects
 * the areas to redraw, bracketed by BeginUpdate and EndUpdate. Calls that move, restack, show or
 * hide windows set the screen's dirty flag and then UpdateActive, which highlights the frontmost
 * visible window and posts activate events. Composite_PScreen runs after drawing: it repaints the
 * uncovered desktop, the frames and contents back to front, the menu bar, the overlays and any
 * drag or grow outline.
 */
#include "platform/PScreen.h"

#include <cairo.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/PEvents.h"

// content is in global screen coordinates. The update regions use the port's local coordinates,
// with (0,0) at content's top left.
struct PWindow {
  int32_t id = 0;
  PRect content;  // global
  std::string title;
  int16_t definition = Document_PScreen;
  bool visible = false;
  bool goAway = false;
  bool hilited = false;
  void* refCon = nullptr;
  PPort* port = nullptr;
  PRegion update;    // local
  PRegion updating;  // local, between BeginUpdate and EndUpdate
  // userState is the content saved on zooming out and restored on zooming in. standardState is
  // used only when standardSet is true, otherwise DefaultStandardState applies.
  PRect userState, standardState;
  bool standardSet = false;
  bool zoomedOut = false;
};

namespace {

struct Screen {
  bool ready = false;
  PRect rect;
  PPort* port = nullptr;     // the composited image
  PPort* menuBar = nullptr;  // the menu bar's own port
  std::vector<PWindow*> windows;  // front to back
  PWindow* active = nullptr;
  // Starting dirty makes the first Composite_PScreen paint the desktop.
  bool dirty = true;
  int32_t nextId = 1;
  std::map<int16_t, PWindowTemplate> templates;
  std::vector<std::pair<PPort*, PPoint>> overlays;  // above everything, in the order shown
  PRect outline;  // a window's outline while it is dragged or sized; empty when none
};
Screen screen;

const RGBColour kDesktop{0x8080, 0x8C8C, 0x9A9A};
const RGBColour kTitleActive{0xDDDD, 0xDDDD, 0xDDDD};
const RGBColour kTitleInactive{0xEEEE, 0xEEEE, 0xEEEE};
const RGBColour kBlack{0, 0, 0};
const RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColour kGrey{0x8888, 0x8888, 0x8888};

// Installed only while the template map is empty, so it runs at most once unless the map is
// somehow emptied again.
void DefaultTemplates() {
  // 143: the console (Notebook) window, shown by its owner.
  PWindowTemplate console;
  console.content = MakeRect_PTypes(4, 64, 604, 480);
  console.definition = DocumentZoom_PScreen;
  console.visible = false;
  console.goAway = true;
  console.title = "List";
  screen.templates[143] = console;
}

// Erases the menu bar port and draws its dividing line on the bottom row, then restores whichever
// port was current before.
void ClearMenuBar() {
  PPort* keep = GetPort_PDraw();
  SetPort_PDraw(screen.menuBar);
  InitPortState_PDraw(screen.menuBar);
  SuppressLog_PDraw(1);
  EraseRect_PDraw(GetPortBounds_PDraw(screen.menuBar));
  MoveTo_PDraw(0, kMenuBarHeight_PScreen - 1);
  LineTo_PDraw(screen.rect.right, kMenuBarHeight_PScreen - 1);
  SuppressLog_PDraw(-1);
  SetPort_PDraw(keep);
}

// Lazily sets up a 1024 by 768 screen, so that queries and window creation work without an
// explicit Initialize_PScreen.
void Ensure() {
  if (!screen.ready) Initialize_PScreen(1024, 768);
}

bool HasTitleBar(int16_t def) {
  return def != DialogFrame_PScreen && def != PlainBox_PScreen && def != ShadowBox_PScreen;
}
bool HasGrow(int16_t def) { return def == DocumentGrow_PScreen || def == DocumentZoom_PScreen; }
bool HasZoom(int16_t def) { return def == DocumentZoom_PScreen; }

// The outer frame around the content depends on the window kind. Example: a document window with
// content (10,60,110,160) gets (9, 60 minus kTitleBarHeight_PScreen, 111, 161). A shadow box
// reaches 3 pixels further right and down to make room for its shadow.
PRect Structure(const PWindow* w) {
  const PRect& c = w->content;
  switch (w->definition) {
    case DialogFrame_PScreen: return InsetRect_PTypes(c, -4, -4);
    case PlainBox_PScreen: return InsetRect_PTypes(c, -1, -1);
    case ShadowBox_PScreen: return MakeRect_PTypes(c.left - 1, c.top - 1, c.right + 3, c.bottom + 3);
    default: return MakeRect_PTypes(c.left - 1, c.top - kTitleBarHeight_PScreen, c.right + 1, c.bottom + 1);
  }
}

// The strip from the frame's top down to the content's top; an empty rect for kinds without a
// title bar.
PRect TitleBar(const PWindow* w) {
  if (!HasTitleBar(w->definition)) return PRect{};
  PRect s = Structure(w);
  return MakeRect_PTypes(s.left, s.top, s.right, w->content.top);
}

// An 11 by 11 box set 8 pixels in from the title bar's left and 5 down; an empty rect when the
// window has no title bar or no close box.
PRect CloseBox(const PWindow* w) {
  if (!HasTitleBar(w->definition) || !w->goAway) return PRect{};
  PRect t = TitleBar(w);
  return MakeRect_PTypes(t.left + 8, t.top + 5, t.left + 19, t.top + 16);
}

PRect ZoomBox(const PWindow* w) {
  if (!HasZoom(w->definition)) return PRect{};
  PRect t = TitleBar(w);
  return MakeRect_PTypes(t.right - 19, t.top + 5, t.right - 8, t.top + 16);
}

PRect GrowBox(const PWindow* w) {
  if (!HasGrow(w->definition)) return PRect{};
  const PRect& c = w->content;
  return MakeRect_PTypes(c.right - kGrowBoxSize_PScreen, c.bottom - kGrowBoxSize_PScreen, c.right, c.bottom);
}

PRect Desktop() {
  return MakeRect_PTypes(screen.rect.left, screen.rect.top + kMenuBarHeight_PScreen, screen.rect.right,
                         screen.rect.bottom);
}

std::vector<PWindow*>::iterator Find(const PWindow* w) {
  return std::find(screen.windows.begin(), screen.windows.end(), w);
}

// A pointer counts only while it is in the window list, so disposed or foreign pointers are
// rejected; the public calls check this before touching a window.
bool Live(const PWindow* w) { return w && screen.ready && Find(w) != screen.windows.end(); }

// Keeps the frontmost visible window active, posting the events.
void UpdateActive() {
  PWindow* front = FrontWindow_PScreen();
  if (front == screen.active) return;
  // The old window is deactivated before the new one is activated, so its event is posted first.
  if (screen.active && Live(screen.active)) {
    screen.active->hilited = false;
    PostActivate_PEvents(screen.active, false);
  }
  screen.active = front;
  if (front) {
    front->hilited = true;
    PostActivate_PEvents(front, true);
  }
  screen.dirty = true;
}

void DrawFrame(const PWindow* w) {
  PRect s = Structure(w);
  RGBForeColor_PDraw(kBlack);
  RGBBackColor_PDraw(kWhite);
  PenNormal_PDraw();
  if (w->definition == ShadowBox_PScreen) {
    // A shadow box gets two 2-pixel bars along the bottom and right, offset by 3, then a frame
    // around the rest.
    PaintRect_PDraw(MakeRect_PTypes(s.left + 3, s.bottom - 2, s.right, s.bottom));
    PaintRect_PDraw(MakeRect_PTypes(s.right - 2, s.top + 3, s.right, s.bottom));
    FrameRect_PDraw(MakeRect_PTypes(s.left, s.top, s.right - 2, s.bottom - 2));
    return;
  }
  if (w->definition == DialogFrame_PScreen) {
    EraseRect_PDraw(s);
    FrameRect_PDraw(s);
    PenSize_PDraw(2, 2);
    FrameRect_PDraw(InsetRect_PTypes(s, 2, 2));
    PenNormal_PDraw();
    return;
  }
  FrameRect_PDraw(s);
  if (!HasTitleBar(w->definition)) return;
  PRect t = TitleBar(w);
  PRect inner = MakeRect_PTypes(t.left + 1, t.top + 1, t.right - 1, t.bottom - 1);
  RGBForeColor_PDraw(w->hilited ? kTitleActive : kTitleInactive);
  PaintRect_PDraw(inner);
  RGBForeColor_PDraw(kBlack);
  MoveTo_PDraw(t.left, t.bottom - 1);
  LineTo_PDraw(t.right - 1, t.bottom - 1);
  if (w->hilited) {
    RGBForeColor_PDraw(kGrey);
    // The grey stripes on every other row are drawn only on the active window.
    for (int32_t v = inner.top + 4; v < inner.bottom - 3; v += 2) {
      MoveTo_PDraw(inner.left + 2, v);
      LineTo_PDraw(inner.right - 3, v);
    }
    RGBForeColor_PDraw(kBlack);
    // Each box gets a background cleared 2 pixels wider on both sides so the stripes stop short of
    // it, then a frame.
    for (PRect b : {CloseBox(w), ZoomBox(w)}) {
      if (EmptyRect_PTypes(b)) continue;
      RGBForeColor_PDraw(kTitleActive);
      PaintRect_PDraw(InsetRect_PTypes(b, -2, 0));
      RGBForeColor_PDraw(kBlack);
      FrameRect_PDraw(b);
    }
    PRect z = ZoomBox(w);
    // A small square in the zoom box's top left corner marks it.
    if (!EmptyRect_PTypes(z)) FrameRect_PDraw(MakeRect_PTypes(z.left, z.top, z.left + 6, z.top + 6));
  }
  if (!w->title.empty()) {
    TextFont_PDraw(0);
    TextSize_PDraw(12);
    TextFace_PDraw(Bold_PDraw);
    TextMode_PDraw(SrcOr_PDraw);
    int32_t width = TextWidth_PDraw(w->title.data(), int32_t(w->title.size()));
    // The title is centred but kept at least 24 pixels from the inner left edge, clear of the
    // close box. Example: an inner width of 400 and a text width of 100 give left = inner.left +
    // 150.
    int32_t left = inner.left + std::max(24, (inner.right - inner.left - width) / 2);
    RGBForeColor_PDraw(w->hilited ? kTitleActive : kTitleInactive);
    // A background strip 6 pixels wider on each side hides the stripes behind the title, ending 24
    // pixels short of the right edge.
    PaintRect_PDraw(MakeRect_PTypes(left - 6, inner.top, std::min(left + width + 6, inner.right - 24), inner.bottom));
    RGBForeColor_PDraw(w->hilited ? kBlack : kGrey);
    PRegion clip;
    // The clip keeps the text off the close and zoom boxes. Clipping to the whole screen
    // afterwards undoes it for later drawing.
    RectRgn_PRegion(clip, MakeRect_PTypes(inner.left + 24, inner.top, inner.right - 24, inner.bottom));
    SetClip_PDraw(clip);
    MoveTo_PDraw(left, inner.top + 15);
    DrawText_PDraw(w->title.data(), int32_t(w->title.size()));
    ClipRect_PDraw(screen.rect);
    RGBForeColor_PDraw(kBlack);
  }
}

void DrawGrowIcon(const PWindow* w) {
  PRect g = GrowBox(w);
  // The grow icon appears only on the active window.
  if (EmptyRect_PTypes(g) || !w->hilited) return;
  RGBForeColor_PDraw(kBlack);
  PRect a = MakeRect_PTypes(g.left + 4, g.top + 4, g.left + 10, g.top + 10);
  PRect b = MakeRect_PTypes(g.left + 6, g.top + 6, g.left + 13, g.top + 13);
  EraseRect_PDraw(b);
  FrameRect_PDraw(b);
  EraseRect_PDraw(MakeRect_PTypes(a.left, a.top, a.right, b.top));
  EraseRect_PDraw(MakeRect_PTypes(a.left, b.top, b.left, a.bottom));
  FrameRect_PDraw(a);
}

// The frames of the windows in front of w (visible ones), as a region.
void CoveringRgn(const PWindow* w, PRegion& rgn) {
  // The scan stops at w because the list runs from front to back, so only windows in front of it
  // count.
  SetEmptyRgn_PRegion(rgn);
  for (PWindow* o : screen.windows) {
    if (o == w) break;
    if (o->visible) UnionRect_PRegion(rgn, Structure(o));
  }
}

void SetContent(PWindow* w, const PRect& content) {
  PRect old = w->content;
  w->content = content;
  int32_t width = content.right - content.left, height = content.bottom - content.top;
  // The port is resized only when the size changes; a plain move only marks the screen dirty.
  if (old.right - old.left != width || old.bottom - old.top != height)
    ResizeWindowPort_PDraw(w->port, width, height);
  screen.dirty = true;
}

// The desktop inset by 4 pixels, with room left at the top for the title bar.
PRect DefaultStandardState() {
  PRect d = Desktop();
  return MakeRect_PTypes(d.left + 4, d.top + kTitleBarHeight_PScreen + 2, d.right - 4, d.bottom - 4);
}

}  // namespace

// --- screen ---------------------------------------------------------------------

bool Initialize_PScreen(int32_t width, int32_t height) {
  // Initializing again first shuts down, which disposes of every window.
  if (screen.ready) Shutdown_PScreen();
  if (width < 64 || height < 64 || width > 8192 || height > 8192) return false;
  screen.rect = MakeRect_PTypes(0, 0, width, height);
  screen.port = NewOffscreen_PDraw(screen.rect);
  screen.menuBar = NewOffscreen_PDraw(MakeRect_PTypes(0, 0, width, kMenuBarHeight_PScreen));
  // If either port cannot be made, both are disposed of and the screen stays not ready.
  if (!screen.port || !screen.menuBar) {
    DisposePort_PDraw(screen.port);
    DisposePort_PDraw(screen.menuBar);
    return false;
  }
  SetPortName_PDraw(screen.port, "screen");
  SetPortName_PDraw(screen.menuBar, "menubar");
  screen.ready = true;
  screen.dirty = true;
  screen.active = nullptr;
  // Templates survive Shutdown_PScreen; the defaults are installed only when none exist.
  if (screen.templates.empty()) DefaultTemplates();
  ClearMenuBar();
  return true;
}

bool ResizeScreen_PScreen(int32_t width, int32_t height) {
  Ensure();
  if (width < 64 || height < 64 || width > 8192 || height > 8192) return false;
  // The same size is already a success and nothing is rebuilt.
  if (width == screen.rect.right && height == screen.rect.bottom) return true;
  PRect rect = MakeRect_PTypes(0, 0, width, height);
  PPort* port = NewOffscreen_PDraw(rect);
  PPort* menuBar = NewOffscreen_PDraw(MakeRect_PTypes(0, 0, width, kMenuBarHeight_PScreen));
  if (!port || !menuBar) {
    DisposePort_PDraw(port);
    DisposePort_PDraw(menuBar);
    return false;
  }
  PPort* current = GetPort_PDraw();
  // If the current port is one of the old screen ports, it is switched to its replacement so that
  // no disposed port stays current.
  PPort* next = current == screen.port ? port : current == screen.menuBar ? menuBar : current;
  DisposePort_PDraw(screen.port);
  DisposePort_PDraw(screen.menuBar);
  screen.port = port;
  screen.menuBar = menuBar;
  SetPortName_PDraw(screen.port, "screen");
  SetPortName_PDraw(screen.menuBar, "menubar");
  screen.rect = rect;
  screen.dirty = true;
  // The old menu bar's drawing is not carried over; the new one starts cleared.
  ClearMenuBar();
  SetPort_PDraw(next);
  return true;
}

void Shutdown_PScreen() {
  if (!screen.ready) return;
  while (!screen.windows.empty()) {
    PWindow* w = screen.windows.front();
    // DisposeWindow_PScreen removes the window from the list, so taking the front each time ends
    // the loop.
    DisposeWindow_PScreen(w);
  }
  DisposePort_PDraw(screen.port);
  DisposePort_PDraw(screen.menuBar);
  screen.overlays.clear();
  screen.ready = false;
  screen.active = nullptr;
}

bool ScreenKnown_PScreen() { return screen.ready; }

PRect ScreenRect_PScreen() {
  Ensure();
  return screen.rect;
}

int16_t MenuBarHeight_PScreen() { return kMenuBarHeight_PScreen; }

RGBColour HiliteColour_PScreen() { return RGBColour{0xCCCC, 0xCCCC, 0xFFFF}; }

PPort* MenuBarPort_PScreen() {
  Ensure();
  return screen.menuBar;
}

void SetWindowTemplate_PScreen(int16_t id, const PWindowTemplate& t) {
  // Installing the defaults first keeps template 143 present even when a caller sets a template
  // before any lookup.
  if (screen.templates.empty()) DefaultTemplates();
  screen.templates[id] = t;
}

bool GetWindowTemplate_PScreen(int16_t id, PWindowTemplate& t) {
  if (screen.templates.empty()) DefaultTemplates();
  auto it = screen.templates.find(id);
  if (it == screen.templates.end()) return false;
  t = it->second;
  return true;
}

// --- windows ----------------------------------------------------------------------

PWindow* NewWindow_PScreen(const PRect& content, const char* title, bool visible, int16_t definition, bool inFront,
                           bool goAway, void* refCon) {
  Ensure();
  PRect c = NormalizeRect_PTypes(content);
  PWindow* w = new PWindow();
  // The port is sized to the normalized content rectangle; on failure nothing is added to the
  // list.
  w->port = NewWindowPort_PDraw(w, c.right - c.left, c.bottom - c.top);
  if (!w->port) {
    delete w;
    return nullptr;
  }
  // Ids count up from 1 and are not reused; WindowId_PScreen returns 0 for anything not live.
  w->id = screen.nextId++;
  w->content = c;
  w->title = title ? title : "";
  w->definition = definition;
  w->visible = visible;
  w->goAway = goAway;
  w->refCon = refCon;
  w->userState = c;
  SetPortName_PDraw(w->port, w->title.empty() ? "window " + std::to_string(w->id) : w->title);
  if (inFront)
    screen.windows.insert(screen.windows.begin(), w);
  else
    screen.windows.push_back(w);
  // A visible window starts with its whole content to be drawn. A hidden one gets that when it is
  // shown.
  if (visible) RectRgn_PRegion(w->update, MakeRect_PTypes(0, 0, c.right - c.left, c.bottom - c.top));
  screen.dirty = true;
  // A new window in front that is visible becomes the active window here.
  UpdateActive();
  return w;
}

PWindow* GetNewWindow_PScreen(int16_t templateId, bool inFront, void* refCon) {
  PWindowTemplate t;
  if (!GetWindowTemplate_PScreen(templateId, t)) return nullptr;
  return NewWindow_PScreen(t.content, t.title.c_str(), t.visible, t.definition, inFront, t.goAway, refCon);
}

void DisposeWindow_PScreen(PWindow*& w) {
  if (!Live(w)) return;
  screen.windows.erase(Find(w));
  ForgetWindow_PEvents(w);
  // Clearing active before UpdateActive keeps it from posting a deactivate for the freed window.
  if (screen.active == w) screen.active = nullptr;
  DisposePort_PDraw(w->port);
  delete w;
  w = nullptr;
  screen.dirty = true;
  UpdateActive();
}

bool IsWindow_PScreen(const PWindow* w) { return Live(w); }

void SetTitle_PScreen(PWindow* w, const char* title) {
  if (!Live(w)) return;
  w->title = title ? title : "";
  // An empty title leaves the port's earlier name in place.
  if (!w->title.empty()) SetPortName_PDraw(w->port, w->title);
  screen.dirty = true;
}

std::string GetTitle_PScreen(PWindow* w) { return Live(w) ? w->title : std::string(); }
void SetRefCon_PScreen(PWindow* w, void* refCon) {
  if (Live(w)) w->refCon = refCon;
}
void* GetRefCon_PScreen(PWindow* w) { return Live(w) ? w->refCon : nullptr; }
int16_t GetDefinition_PScreen(PWindow* w) { return Live(w) ? w->definition : int16_t(0); }
bool HasGoAway_PScreen(PWindow* w) { return Live(w) && w->goAway; }
PPort* GetWindowPort_PScreen(PWindow* w) { return Live(w) ? w->port : nullptr; }
int32_t WindowId_PScreen(const PWindow* w) { return Live(w) ? w->id : 0; }

void ShowWindow_PScreen(PWindow* w) {
  if (!Live(w) || w->visible) return;
  w->visible = true;
  RectRgn_PRegion(w->update, GetPortBounds_PDraw(w->port));
  screen.dirty = true;
  UpdateActive();
}

void HideWindow_PScreen(PWindow* w) {
  if (!Live(w) || !w->visible) return;
  // Hiding keeps the update region; NeedsUpdate_PScreen is false only while the window stays
  // hidden.
  w->visible = false;
  screen.dirty = true;
  UpdateActive();
}

bool IsVisible_PScreen(PWindow* w) { return Live(w) && w->visible; }

void BringToFront_PScreen(PWindow* w) {
  if (!Live(w)) return;
  screen.windows.erase(Find(w));
  screen.windows.insert(screen.windows.begin(), w);
  screen.dirty = true;
  UpdateActive();
}

void SelectWindow_PScreen(PWindow* w) { BringToFront_PScreen(w); }

void SendBehind_PScreen(PWindow* w, PWindow* behind) {
  if (!Live(w) || w == behind) return;
  screen.windows.erase(Find(w));
  // Find runs after the erase, so the window lands just behind `behind`. A NIL or dead `behind`
  // sends it to the back.
  if (behind && Live(behind))
    screen.windows.insert(Find(behind) + 1, w);
  else
    screen.windows.push_back(w);
  screen.dirty = true;
  UpdateActive();
}

// Hidden windows are skipped here, unlike FirstWindow_PScreen.
PWindow* FrontWindow_PScreen() {
  for (PWindow* w : screen.windows)
    if (w->visible) return w;
  return nullptr;
}

PWindow* FirstWindow_PScreen() { return screen.windows.empty() ? nullptr : screen.windows.front(); }

PWindow* NextWindow_PScreen(PWindow* w) {
  auto it = Find(w);
  if (it == screen.windows.end() || ++it == screen.windows.end()) return nullptr;
  return *it;
}

bool IsHilited_PScreen(PWindow* w) { return Live(w) && w->hilited; }

void MoveWindow_PScreen(PWindow* w, int32_t h, int32_t v, bool front) {
  if (!Live(w)) return;
  PRect c = w->content;
  // The content is offset so its top left lands at (h, v); the size and port are unchanged.
  SetContent(w, OffsetRect_PTypes(c, h - c.left, v - c.top));
  if (front) SelectWindow_PScreen(w);
}

void SizeWindow_PScreen(PWindow* w, int32_t width, int32_t height, bool update) {
  if (!Live(w) || width < 0 || height < 0) return;
  PRect old = MakeRect_PTypes(0, 0, w->content.right - w->content.left, w->content.bottom - w->content.top);
  SetContent(w, MakeRect_PTypes(w->content.left, w->content.top, Saturate32_PTypes(int64_t(w->content.left) + width),
                                Saturate32_PTypes(int64_t(w->content.top) + height)));
  PRect now = GetPortBounds_PDraw(w->port);
  // The update region is clipped to the new port bounds, dropping parts that no longer exist.
  SectRect_PRegion(w->update, now, w->update);
  if (update) {
    PRegion exposed;
    RectRgn_PRegion(exposed, now);
    // Only the newly uncovered strips are added. Example: growing from 100x100 to 150x100 adds
    // (100,0,150,100).
    DiffRect_PRegion(exposed, old);
    UnionRgn_PRegion(w->update, exposed, w->update);
  }
}

PRect GetContentRect_PScreen(PWindow* w) { return Live(w) ? w->content : PRect{}; }
PRect GetStructureRect_PScreen(PWindow* w) { return Live(w) ? Structure(w) : PRect{}; }
PRect GoAwayBoxRect_PScreen(PWindow* w) { return Live(w) ? CloseBox(w) : PRect{}; }
PRect ZoomBoxRect_PScreen(PWindow* w) { return Live(w) ? ZoomBox(w) : PRect{}; }
PRect GrowBoxRect_PScreen(PWindow* w) { return Live(w) ? GrowBox(w) : PRect{}; }
PRect TitleBarRect_PScreen(PWindow* w) { return Live(w) ? TitleBar(w) : PRect{}; }

int16_t FindWindow_PScreen(PPoint where, PWindow*& window) {
  Ensure();
  window = nullptr;
  // Checked in order: off the screen, then the menu bar strip, then the first visible window from
  // the front whose frame holds the point.
  if (!PtInRect_PTypes(where, screen.rect)) return InDesk_PScreen;
  if (where.v < screen.rect.top + kMenuBarHeight_PScreen) return InMenuBar_PScreen;
  for (PWindow* w : screen.windows) {
    if (!w->visible || !PtInRect_PTypes(where, Structure(w))) continue;
    window = w;
    if (PtInRect_PTypes(where, w->content)) {
      // Within the content the grow box wins.
      if (PtInRect_PTypes(where, GrowBox(w))) return InGrow_PScreen;
      return InContent_PScreen;
    }
    if (PtInRect_PTypes(where, CloseBox(w))) return InGoAway_PScreen;
    // The part reported depends on whether the window is already zoomed out.
    if (PtInRect_PTypes(where, ZoomBox(w))) return w->zoomedOut ? InZoomIn_PScreen : InZoomOut_PScreen;
    if (HasTitleBar(w->definition)) return InDrag_PScreen;
    // The frame of a kind without a title bar reports InDesk, though window is still set.
    return InDesk_PScreen;
  }
  return InDesk_PScreen;
}

void ZoomWindow_PScreen(PWindow* w, int16_t part, bool front) {
  if (!Live(w)) return;
  PRect target;
  if (part == InZoomOut_PScreen) {
    // The current content is saved before zooming out so that zooming in can return to it.
    w->userState = w->content;
    target = w->standardSet ? w->standardState : DefaultStandardState();
    w->zoomedOut = true;
  } else if (part == InZoomIn_PScreen) {
    target = w->userState;
    w->zoomedOut = false;
  } else {
    return;
  }
  MoveWindow_PScreen(w, target.left, target.top, false);
  SizeWindow_PScreen(w, target.right - target.left, target.bottom - target.top, false);
  // After the move and resize, the whole content becomes the update region, replacing what was
  // pending.
  RectRgn_PRegion(w->update, GetPortBounds_PDraw(w->port));
  if (front) SelectWindow_PScreen(w);
}

bool IsZoomedOut_PScreen(PWindow* w) { return Live(w) && w->zoomedOut; }
void SetStandardState_PScreen(PWindow* w, const PRect& content) {
  if (!Live(w)) return;
  w->standardState = NormalizeRect_PTypes(content);
  w->standardSet = true;
}
PRect GetStandardState_PScreen(PWindow* w) {
  if (!Live(w)) return PRect{};
  return w->standardSet ? w->standardState : DefaultStandardState();
}
PRect GetUserState_PScreen(PWindow* w) { return Live(w) ? w->userState : PRect{}; }

// --- regions -------------------------------------------------------------------------

void InvalRect_PScreen(PWindow* w, const PRect& r) {
  if (!Live(w)) return;
  PRect s;
  // The rectangle is normalized and clipped to the port bounds before it joins the update region.
  if (SectRect_PTypes(NormalizeRect_PTypes(r), GetPortBounds_PDraw(w->port), s)) UnionRect_PRegion(w->update, s);
}

void InvalRgn_PScreen(PWindow* w, const PRegion& rgn) {
  if (!Live(w)) return;
  for (const PRect& r : rgn.rects) InvalRect_PScreen(w, r);
}

void ValidRect_PScreen(PWindow* w, const PRect& r) {
  if (Live(w)) DiffRect_PRegion(w->update, NormalizeRect_PTypes(r));
}

void ValidRgn_PScreen(PWindow* w, const PRegion& rgn) {
  if (Live(w)) DiffRgn_PRegion(w->update, rgn, w->update);
}

void GetUpdateRgn_PScreen(PWindow* w, PRegion& rgn) {
  if (Live(w))
    CopyRgn_PRegion(w->update, rgn);
  else
    SetEmptyRgn_PRegion(rgn);
}

bool NeedsUpdate_PScreen(PWindow* w) { return Live(w) && w->visible && !EmptyRgn_PRegion(w->update); }

void BeginUpdate_PScreen(PWindow* w) {
  if (!Live(w)) return;
  // The pending area moves into updating and update starts empty, so invalidations made while
  // drawing form a new update.
  CopyRgn_PRegion(w->update, w->updating);
  SetEmptyRgn_PRegion(w->update);
}

void EndUpdate_PScreen(PWindow* w) {
  if (Live(w)) SetEmptyRgn_PRegion(w->updating);
}

void GetUpdatingRgn_PScreen(PWindow* w, PRegion& rgn) {
  if (Live(w))
    CopyRgn_PRegion(w->updating, rgn);
  else
    SetEmptyRgn_PRegion(rgn);
}

// The content minus anything outside the desktop and the frames of windows in front, in local
// coordinates. Example: content (100,100,300,300) under a front frame (200,50,400,400) gives
// (0,0,100,200).
void GetVisibleRgn_PScreen(PWindow* w, PRegion& rgn) {
  SetEmptyRgn_PRegion(rgn);
  if (!Live(w) || !w->visible) return;
  PRegion cover;
  CoveringRgn(w, cover);
  RectRgn_PRegion(rgn, w->content);
  SectRect_PRegion(rgn, Desktop(), rgn);
  DiffRgn_PRegion(rgn, cover, rgn);
  OffsetRgn_PRegion(rgn, -w->content.left, -w->content.top);
}

// --- coordinates ---------------------------------------------------------------------

PPoint LocalToGlobal_PScreen(PPort* port, PPoint p) {
  PWindow* w = GetWindowFromPort_PDraw(port);
  // Ports that belong to no live window leave the point unchanged.
  if (!Live(w)) return p;
  return PPoint{Saturate32_PTypes(int64_t(p.h) + w->content.left), Saturate32_PTypes(int64_t(p.v) + w->content.top)};
}

PPoint GlobalToLocal_PScreen(PPort* port, PPoint p) {
  PWindow* w = GetWindowFromPort_PDraw(port);
  if (!Live(w)) return p;
  return PPoint{Saturate32_PTypes(int64_t(p.h) - w->content.left), Saturate32_PTypes(int64_t(p.v) - w->content.top)};
}

// --- tracking --------------------------------------------------------------------------

namespace {

// What the outline of a tracked window follows.
struct Tracked {
  PWindow* window = nullptr;
  PPoint start;
  PRect limits;        // drag: where the pointer may go
  PRect sizeLimits;    // grow: smallest and largest content
  bool grow = false;
};
Tracked tracked;

PPoint Limited(PPoint p, const PRect& limits) {
  // Limits are exclusive on the right and bottom; an empty rect means no limit.
  if (EmptyRect_PTypes(limits)) return p;
  return PPoint{std::clamp(p.h, limits.left, limits.right - 1), std::clamp(p.v, limits.top, limits.bottom - 1)};
}

// The content size a grow to the point gives.
void GrownSize(PWindow* w, PPoint start, PPoint end, const PRect& sizeLimits, int32_t& nw, int32_t& nh) {
  int32_t width = w->content.right - w->content.left, height = w->content.bottom - w->content.top;
  // The pointer's movement is added to the current size. Each axis is then clamped to at least the
  // minimum (never below 1) and at most the maximum. A maximum of 0 or less means 32767, the
  // overall cap. Example: width 200, pointer from h 500 to 450, minimum 80 gives 150.
  nw = Saturate32_PTypes(int64_t(width) + end.h - start.h);
  nh = Saturate32_PTypes(int64_t(height) + end.v - start.v);
  int32_t maxW = sizeLimits.right > 0 ? sizeLimits.right : 32767, maxH = sizeLimits.bottom > 0 ? sizeLimits.bottom : 32767;
  nw = std::min(std::clamp(nw, std::max(sizeLimits.left, 1), std::max(maxW, 1)), 32767);
  nh = std::min(std::clamp(nh, std::max(sizeLimits.top, 1), std::max(maxH, 1)), 32767);
}

void FollowPointer(PPoint p) {
  PWindow* w = tracked.window;
  if (!Live(w)) return;
  PRect frame = Structure(w);
  if (tracked.grow) {
    int32_t nw = 0, nh = 0;
    GrownSize(w, tracked.start, p, tracked.sizeLimits, nw, nh);
    // Growing keeps the frame's top left fixed and shifts its right and bottom by the size change.
    frame.right += nw - (w->content.right - w->content.left);
    frame.bottom += nh - (w->content.bottom - w->content.top);
  } else {
    PPoint end = Limited(p, tracked.limits);
    // Dragging offsets the whole frame by the limited pointer movement.
    frame = OffsetRect_PTypes(frame, end.h - tracked.start.h, end.v - tracked.start.v);
  }
  screen.outline = frame;
  screen.dirty = true;
}

void EndOutline() {
  tracked = Tracked{};
  screen.outline = PRect{};
  screen.dirty = true;
}

}  // namespace

void DragWindow_PScreen(PWindow* w, PPoint start, const PRect& limits) {
  if (!Live(w)) return;
  PPoint end = start;
  tracked = Tracked{w, start, limits, PRect{}, false};
  // end receives the final point; FollowPointer is passed in to move the outline.
  TrackMouse_PEvents(end, FollowPointer);
  // The outline is cleared before the window moves, so it never shows at the new place.
  EndOutline();
  // With the Command key held, the window moves without coming to the front.
  if (!(Modifiers_PEvents() & CmdKey_PEvents)) SelectWindow_PScreen(w);
  // The end point is limited the same way as the outline, so the window lands where the outline
  // was shown.
  end = Limited(end, limits);
  int32_t dh = end.h - start.h, dv = end.v - start.v;
  if (dh != 0 || dv != 0) MoveWindow_PScreen(w, w->content.left + dh, w->content.top + dv, false);
}

int32_t GrowWindow_PScreen(PWindow* w, PPoint start, const PRect& sizeLimits) {
  if (!Live(w)) return 0;
  PPoint end = start;
  tracked = Tracked{w, start, PRect{}, sizeLimits, true};
  TrackMouse_PEvents(end, FollowPointer);
  EndOutline();
  int32_t width = w->content.right - w->content.left, height = w->content.bottom - w->content.top;
  int32_t nw = 0, nh = 0;
  GrownSize(w, start, end, sizeLimits, nw, nh);
  // 0 means the size did not change.
  if (nw == width && nh == height) return 0;
  // Height goes in the high 16 bits and width in the low 16; both are at most 32767. Example: 300
  // wide, 200 high gives 13107500.
  return int32_t((uint32_t(nh) << 16) | uint32_t(nw));
}

bool TrackBox_PScreen(PWindow* w, PPoint start, int16_t part) {
  if (!Live(w)) return false;
  // Any part other than InGoAway_PScreen tracks the zoom box.
  PRect box = (part == InGoAway_PScreen) ? CloseBox(w) : ZoomBox(w);
  // The press must start in the box; the result tells whether the release ended there too.
  if (!PtInRect_PTypes(start, box)) return false;
  PPoint end = start;
  TrackMouse_PEvents(end);
  return PtInRect_PTypes(end, box);
}

bool TrackGoAway_PScreen(PWindow* w, PPoint start) { return TrackBox_PScreen(w, start, InGoAway_PScreen); }

// --- compositing ---------------------------------------------------------------------------

void InvalidateScreen_PScreen() { screen.dirty = true; }

void ShowOverlay_PScreen(PPort* port, PPoint topLeft) {
  if (!port) return;
  Ensure();
  // Showing a port that is already shown moves it to the top at the new position.
  HideOverlay_PScreen(port);
  screen.overlays.emplace_back(port, topLeft);
  screen.dirty = true;
}

void HideOverlay_PScreen(PPort* port) {
  auto it = std::find_if(screen.overlays.begin(), screen.overlays.end(),
                         [port](const std::pair<PPort*, PPoint>& o) { return o.first == port; });
  if (it == screen.overlays.end()) return;
  screen.overlays.erase(it);
  screen.dirty = true;
}

bool Composite_PScreen() {
  Ensure();
  bool dirty = screen.dirty;
  // TakeDirty_PDraw stands before || so it runs for every port, clearing every flag in one pass
  // even once dirty is set.
  dirty = TakeDirty_PDraw(screen.menuBar) || dirty;
  for (PWindow* w : screen.windows) dirty = TakeDirty_PDraw(w->port) || dirty;
  for (const auto& o : screen.overlays) dirty = TakeDirty_PDraw(o.first) || dirty;
  if (!dirty) return false;
  // The desktop changes only with the windows' places, the overlays and the
  // outline (each sets the screen's own flag); a window that only drew into
  // itself leaves it as the last pass painted it.
  const bool desktopChanged = screen.dirty;
  screen.dirty = false;
  PPort* keep = GetPort_PDraw();
  SetPort_PDraw(screen.port);
  InitPortState_PDraw(screen.port);
  SuppressLog_PDraw(1);
  // Painting the desktop only where no frame lies keeps it from covering window contents.
  if (desktopChanged) {
    // The desktop only where no window covers it.
    PRegion desktop;
    RectRgn_PRegion(desktop, screen.rect);
    for (PWindow* w : screen.windows)
      if (w->visible) DiffRect_PRegion(desktop, Structure(w));
    RGBForeColor_PDraw(kDesktop);
    PaintRgn_PDraw(desktop);
  }
  // Going back to front lets nearer windows paint over farther ones.
  for (auto it = screen.windows.rbegin(); it != screen.windows.rend(); ++it) {
    PWindow* w = *it;
    if (!w->visible) continue;
    // The state is reset before each frame and grow icon because DrawFrame changes colours, pen
    // and clip.
    InitPortState_PDraw(screen.port);
    DrawFrame(w);
    PRect b = GetPortBounds_PDraw(w->port);
    CopyBits_PDraw(w->port, screen.port, b, w->content, SrcCopy_PDraw, nullptr);
    InitPortState_PDraw(screen.port);
    DrawGrowIcon(w);
  }
  PRect mb = GetPortBounds_PDraw(screen.menuBar);
  // The menu bar is copied after the windows, so it stays above them.
  CopyBits_PDraw(screen.menuBar, screen.port, mb, mb, SrcCopy_PDraw, nullptr);
  for (const auto& o : screen.overlays) {
    PRect b = GetPortBounds_PDraw(o.first);
    PRect d = MakeRect_PTypes(o.second.h, o.second.v, o.second.h + (b.right - b.left), o.second.v + (b.bottom - b.top));
    CopyBits_PDraw(o.first, screen.port, b, d, SrcCopy_PDraw, nullptr);
  }
  SuppressLog_PDraw(-1);
  if (!EmptyRect_PTypes(screen.outline)) {
    // The outline of a window being dragged or sized, over everything:
    // inverted, so that it shows on any background.
    InitPortState_PDraw(screen.port);
    PenMode_PDraw(PatXor_PDraw);
    PenPat_PDraw(Gray_PTypes);
    FrameRect_PDraw(screen.outline);
    FrameRect_PDraw(InsetRect_PTypes(screen.outline, 1, 1));
  }
  // Clears the screen port's own flag set by this drawing.
  TakeDirty_PDraw(screen.port);
  SetPort_PDraw(keep);
  return true;
}

void* ScreenSurface_PScreen() {
  Ensure();
  return Surface_PDraw(screen.port);
}

RGBColour GetScreenPixel_PScreen(int32_t h, int32_t v) {
  // Compositing first makes the pixel match the latest state.
  Composite_PScreen();
  return GetPixel_PDraw(screen.port, h, v);
}

bool WriteScreenPNG_PScreen(const char* path) {
  Composite_PScreen();
  return WritePNG_PDraw(screen.port, path);
}

bool WriteWindowPNG_PScreen(PWindow* w, const char* path) {
  if (!Live(w)) return false;
  // Writes the window's own port: its content alone, without frame or covering windows.
  return WritePNG_PDraw(w->port, path);
}
