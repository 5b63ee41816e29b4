#include "platform/PMenu.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"

MenuEventProc_PMenu MenuEvent_PMenu = nullptr;

struct PMenuItem {
  std::string text;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  uint8_t key = 0;
  int16_t submenu = 0;
};

struct PMenu {
  int16_t id = 0;
  std::string title;
  bool enabled = true;
  std::vector<PMenuItem> items;
};

namespace {

constexpr int16_t kFont = 0;  // the system font
constexpr int16_t kSize = 12;
constexpr int32_t kBarLeft = 8;
constexpr int32_t kTitlePad = 10;
constexpr int32_t kBarBaseline = 15;
constexpr int32_t kTextLeft = 22;  // item text, right of the check mark
constexpr int32_t kMinWidth = 100;

const RGBColour kBlack{0, 0, 0};
const RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColour kGrey{0x8888, 0x8888, 0x8888};

struct State {
  std::set<PMenu*> live;
  std::vector<PMenu*> bar;   // left to right; the help menu, when there, last
  std::vector<PMenu*> subs;  // inserted as submenus
  PMenu* help = nullptr;
  int16_t hilited = 0;
  bool appQuitLayout = false;  // the next bar's application menu offers Quit
  int16_t appQuitItem = 0;     // its item number in the present bar, 0 for none
  bool quitEnabled = true;
  // The menus still there when the program ends (the menu bar's at least)
  // are released with the state.
  ~State() {
    for (PMenu* m : live) delete m;
  }
};
State st;

bool Live(const PMenu* m) { return m && st.live.count(const_cast<PMenu*>(m)) != 0; }

PMenuItem* Item(PMenu* m, int16_t item) {
  if (!Live(m) || item < 1 || item > int16_t(m->items.size())) return nullptr;
  return &m->items[size_t(item - 1)];
}
const PMenuItem* Item(const PMenu* m, int16_t item) { return Item(const_cast<PMenu*>(m), item); }

void Unlist(PMenu* m) {
  st.bar.erase(std::remove(st.bar.begin(), st.bar.end(), m), st.bar.end());
  st.subs.erase(std::remove(st.subs.begin(), st.subs.end(), m), st.subs.end());
}

int32_t Measure(const std::string& s, uint8_t face = 0) {
  return s.empty() ? 0 : MeasureText_PDraw(kFont, kSize, face, s.data(), int32_t(s.size()));
}

uint8_t TitleFace(const PMenu* m) { return m->id == AppMenuID_PMenu ? Bold_PDraw : 0; }

std::string KeyLabel(uint8_t key) {
  std::string s = "Ctrl+";
  s += char(std::toupper(key));
  return s;
}

// --- layout ---------------------------------------------------------------------------

PRect Screen() { return ScreenRect_PScreen(); }

PRect TitleRect(int16_t id) {
  int32_t x = kBarLeft;
  for (PMenu* m : st.bar) {
    int32_t w = Measure(m->title, TitleFace(m)) + 2 * kTitlePad;
    if (m->id == id) return MakeRect_PTypes(x, 0, x + w, kMenuBarHeight_PScreen - 1);
    x += w;
  }
  return PRect{};
}

int16_t TitleAt(int32_t h) {
  for (PMenu* m : st.bar) {
    PRect r = TitleRect(m->id);
    if (h >= r.left && h < r.right) return m->id;
  }
  return 0;
}

int32_t ItemHeight(const PMenuItem& it) { return it.separator ? SeparatorHeight_PMenu : MenuItemHeight_PMenu; }

// Top of an item in the menu's own coordinates (the frame's top-left at
// (0, 0), one pixel of frame around the items).
int32_t ItemTop(const PMenu* m, int16_t item) {
  int32_t y = 1;
  for (int16_t k = 1; k < item && k <= int16_t(m->items.size()); ++k) y += ItemHeight(m->items[size_t(k - 1)]);
  return y;
}

int32_t MenuWidth(const PMenu* m) {
  int32_t content = Measure(m->title);
  for (const PMenuItem& it : m->items) {
    if (it.separator) continue;
    int32_t w = Measure(it.text);
    if (it.key) w += Measure(KeyLabel(it.key)) + 24;
    if (it.submenu) w += 20;
    content = std::max(content, w);
  }
  return std::max(kMinWidth, 2 + kTextLeft + content + 14);
}

int32_t MenuHeight(const PMenu* m) { return ItemTop(m, int16_t(m->items.size() + 1)) + 1; }

// Moves r (keeping its size) to lie on the screen below the menu bar.
PRect KeepOnScreen(PRect r) {
  PRect s = Screen();
  int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (r.right > s.right) r.left = s.right - w;
  if (r.left < s.left) r.left = s.left;
  if (r.bottom > s.bottom) r.top = s.bottom - h;
  if (r.top < s.top + kMenuBarHeight_PScreen) r.top = s.top + kMenuBarHeight_PScreen;
  r.right = r.left + w;
  // A menu taller than the screen is cut at its bottom and scrolls.
  r.bottom = std::min(r.top + h, std::max(s.bottom, r.top + 3 * MenuItemHeight_PMenu));
  return r;
}

PRect BarFrame(const PMenu* m) {
  PRect t = TitleRect(m->id);
  return KeepOnScreen(MakeRect_PTypes(t.left, kMenuBarHeight_PScreen, t.left + MenuWidth(m),
                                      kMenuBarHeight_PScreen + MenuHeight(m)));
}

PRect ItemRectIn(const PMenu* m, const PRect& frame, int16_t item) {
  if (item < 1 || item > int16_t(m->items.size())) return PRect{};
  int32_t top = frame.top + ItemTop(m, item);
  return MakeRect_PTypes(frame.left + 1, top, frame.right - 1, top + ItemHeight(m->items[size_t(item - 1)]));
}

PRect SubFrame(const PMenu* sub, const PRect& parentFrame, const PRect& parentItem) {
  int32_t w = MenuWidth(sub), h = MenuHeight(sub);
  PRect r = MakeRect_PTypes(parentFrame.right - 3, parentItem.top - 1, parentFrame.right - 3 + w, parentItem.top - 1 + h);
  if (r.right > Screen().right) r = MakeRect_PTypes(parentFrame.left - w + 3, r.top, parentFrame.left + 3, r.bottom);
  return KeepOnScreen(r);
}

PRect PopFrame(const PMenu* m, int32_t top, int32_t left, int16_t popUpItem) {
  if (popUpItem < 1 || popUpItem > int16_t(m->items.size())) popUpItem = 1;
  int32_t y = m->items.empty() ? 1 : ItemTop(m, popUpItem);
  return KeepOnScreen(MakeRect_PTypes(left - 1, top - y, left - 1 + MenuWidth(m), top - y + MenuHeight(m)));
}

// --- scrolling ------------------------------------------------------------------------------
// A menu whose items do not fit its frame shows them moved up by a scroll
// amount, with an arrow band at the end that has more: the pointer held on
// a band or the wheel turned over the menu scrolls it; items under a band
// or cut by one can be neither seen nor chosen.

constexpr int32_t kArrowBand = MenuItemHeight_PMenu;

int32_t MaxScroll(const PMenu* m, const PRect& frame) {
  return std::max(0, MenuHeight(m) - (frame.bottom - frame.top));
}
bool UpBand(const PMenu*, const PRect&, int32_t scroll) { return scroll > 0; }
bool DownBand(const PMenu* m, const PRect& frame, int32_t scroll) { return scroll < MaxScroll(m, frame); }

// The item's rectangle as shown (empty while it is not wholly visible).
PRect ShownItemRect(const PMenu* m, const PRect& frame, int32_t scroll, int16_t item) {
  PRect r = ItemRectIn(m, frame, item);
  if (EmptyRect_PTypes(r) || MaxScroll(m, frame) == 0) return r;
  r.top -= scroll;
  r.bottom -= scroll;
  const int32_t top = frame.top + (UpBand(m, frame, scroll) ? kArrowBand : 1);
  const int32_t bottom = frame.bottom - (DownBand(m, frame, scroll) ? kArrowBand : 1);
  if (r.top < top || r.bottom > bottom) return PRect{};
  return r;
}

// The scroll that shows item near the point's height (a pop-up opens with
// its chosen entry under the pointer).
int32_t ScrollToShow(const PMenu* m, const PRect& frame, int16_t item, int32_t at) {
  if (MaxScroll(m, frame) == 0 || item < 1) return 0;
  const int32_t want = ItemTop(m, item) - (at - frame.top);
  return std::clamp(want, 0, MaxScroll(m, frame));
}

// The bar menu that shows m as its submenu, for a frame of a submenu.
bool ParentOf(const PMenu* sub, PMenu*& parent, int16_t& item) {
  for (PMenu* m : st.bar)
    for (int16_t k = 1; k <= int16_t(m->items.size()); ++k)
      if (m->items[size_t(k - 1)].submenu == sub->id) {
        parent = m;
        item = k;
        return true;
      }
  for (PMenu* m : st.subs)
    for (int16_t k = 1; k <= int16_t(m->items.size()); ++k)
      if (m != sub && m->items[size_t(k - 1)].submenu == sub->id) {
        parent = m;
        item = k;
        return true;
      }
  return false;
}

PRect FrameOf(const PMenu* m, int32_t depth = 0) {
  if (InMenuBar_PMenu(m->id)) return BarFrame(m);
  PMenu* parent = nullptr;
  int16_t item = 0;
  if (depth > 8 || !ParentOf(m, parent, item)) return PRect{};
  PRect pf = FrameOf(parent, depth + 1);
  if (EmptyRect_PTypes(pf)) return PRect{};
  return SubFrame(m, pf, ItemRectIn(parent, pf, item));
}

bool Selectable(const PMenu* m, int16_t item) {
  const PMenuItem* it = Item(m, item);
  return it && m->enabled && it->enabled && !it->separator;
}

// --- drawing --------------------------------------------------------------------------------

void DrawCheck(int32_t left, int32_t top) {
  MoveTo_PDraw(left + 6, top + 9);
  LineTo_PDraw(left + 8, top + 12);
  LineTo_PDraw(left + 13, top + 5);
  MoveTo_PDraw(left + 6, top + 8);
  LineTo_PDraw(left + 8, top + 11);
  LineTo_PDraw(left + 13, top + 4);
}

struct Open {
  PMenu* menu = nullptr;
  PPort* port = nullptr;
  PRect frame;
  int16_t hilite = 0;      // the highlighted item, 0 none
  int16_t parentItem = 0;  // the item of the menu below that opened this one
  int32_t scroll = 0;      // pixels the items are moved up
};

void DrawArrow(int32_t w, int32_t top, bool up) {
  const int32_t x = w / 2, y = top + MenuItemHeight_PMenu / 2;
  if (up) PaintPoly_PDraw({PPoint{x - 5, y + 3}, PPoint{x + 5, y + 3}, PPoint{x, y - 3}});
  else PaintPoly_PDraw({PPoint{x - 5, y - 3}, PPoint{x + 5, y - 3}, PPoint{x, y + 3}});
}

void Render(const Open& o) {
  PPort* keep = GetPort_PDraw();
  SetPort_PDraw(o.port);
  InitPortState_PDraw(o.port);
  TextFont_PDraw(kFont);
  TextSize_PDraw(kSize);
  const PMenu* m = o.menu;
  int32_t w = o.frame.right - o.frame.left, h = o.frame.bottom - o.frame.top;
  PRect all = MakeRect_PTypes(0, 0, w, h);
  EraseRect_PDraw(all);
  RGBForeColor_PDraw(kBlack);
  FrameRect_PDraw(all);
  for (int16_t k = 1; k <= int16_t(m->items.size()); ++k) {
    const PMenuItem& it = m->items[size_t(k - 1)];
    PRect r = ShownItemRect(m, all, o.scroll, k);
    if (EmptyRect_PTypes(r)) continue;
    if (it.separator) {
      RGBForeColor_PDraw(kGrey);
      int32_t y = r.top + SeparatorHeight_PMenu / 2;
      MoveTo_PDraw(r.left, y);
      LineTo_PDraw(r.right - 1, y);
      continue;
    }
    bool on = k == o.hilite;
    if (on) {
      RGBForeColor_PDraw(kBlack);
      PaintRect_PDraw(r);
    }
    RGBForeColor_PDraw(!(m->enabled && it.enabled) ? kGrey : on ? kWhite : kBlack);
    if (it.checked) DrawCheck(r.left, r.top);
    MoveTo_PDraw(r.left + kTextLeft - 1, r.top + 13);
    DrawText_PDraw(it.text.data(), int32_t(it.text.size()));
    int32_t right = r.right - 10;
    if (it.submenu) {
      PaintPoly_PDraw({PPoint{right - 5, r.top + 4}, PPoint{right, r.top + 9}, PPoint{right - 5, r.top + 14}});
      right -= 14;
    }
    if (it.key) {
      std::string label = KeyLabel(it.key);
      MoveTo_PDraw(right - Measure(label), r.top + 13);
      DrawText_PDraw(label.data(), int32_t(label.size()));
    }
  }
  RGBForeColor_PDraw(kBlack);
  if (UpBand(m, all, o.scroll)) DrawArrow(w, 0, true);
  if (DownBand(m, all, o.scroll)) DrawArrow(w, h - kArrowBand, false);
  SetPort_PDraw(keep);
}

// --- tracking ---------------------------------------------------------------------------------

void Notify(int32_t kind, PMenu* m, int16_t item) {
  if (MenuEvent_PMenu) MenuEvent_PMenu(kind, m, item);
}

struct Tracker {
  bool fromBar = false;
  int16_t barMenu = 0;
  std::vector<Open> open;
  // An arrow band scrolls once for each press, release or move that reaches
  // it, and while the pointer rests on it every few ticks.
  bool fresh = true;
  uint32_t bandTick = 0;

  void OpenMenu(PMenu* m, const PRect& frame, int16_t parentItem, int32_t scroll = 0) {
    Open o;
    o.menu = m;
    o.frame = frame;
    o.parentItem = parentItem;
    o.scroll = std::clamp(scroll, 0, MaxScroll(m, frame));
    o.port = NewOffscreen_PDraw(MakeRect_PTypes(0, 0, frame.right - frame.left, frame.bottom - frame.top));
    if (!o.port) return;
    SetPortName_PDraw(o.port, "menu " + std::to_string(m->id));
    Notify(MenuOpening_PMenu, m, 0);
    Render(o);
    ShowOverlay_PScreen(o.port, PPoint{frame.left, frame.top});
    open.push_back(o);
  }

  void CloseFrom(size_t k) {
    while (open.size() > k) {
      Open o = open.back();
      open.pop_back();
      HideOverlay_PScreen(o.port);
      DisposePort_PDraw(o.port);
      Notify(MenuClosed_PMenu, o.menu, 0);
    }
  }

  void SetHilite(Open& o, int16_t item) {
    if (o.hilite == item) return;
    o.hilite = item;
    Render(o);
    if (item) Notify(MenuTargetItem_PMenu, o.menu, item);
  }

  // The item of the open menu k under p (0 on its frame, on an arrow band
  // or off it).
  int16_t ItemAt(size_t k, PPoint p) const {
    const Open& o = open[k];
    for (int16_t i = 1; i <= int16_t(o.menu->items.size()); ++i)
      if (PtInRect_PTypes(p, ShownItemRect(o.menu, o.frame, o.scroll, i))) return i;
    return 0;
  }

  // Scrolls open menu k by pixels (> 0 towards its end); TRUE when it moved.
  bool Scroll(size_t k, int32_t pixels) {
    Open& o = open[k];
    const int32_t to = std::clamp(o.scroll + pixels, 0, MaxScroll(o.menu, o.frame));
    if (to == o.scroll) return false;
    CloseFrom(k + 1);
    o.scroll = to;
    o.hilite = 0;
    Render(o);
    return true;
  }

  // The pointer on an arrow band of open menu k scrolls it by an item.
  bool ScrollAtBand(size_t k, PPoint p) {
    const Open& o = open[k];
    int32_t step = 0;
    if (UpBand(o.menu, o.frame, o.scroll) && p.v < o.frame.top + kArrowBand) step = -MenuItemHeight_PMenu;
    if (DownBand(o.menu, o.frame, o.scroll) && p.v >= o.frame.bottom - kArrowBand) step = MenuItemHeight_PMenu;
    if (step == 0) return false;
    const uint32_t now = TickCount_PClock();
    if (fresh || now - bandTick >= 4) {
      fresh = false;
      bandTick = now;
      Scroll(k, step);
    }
    return true;
  }

  // The point lies on an arrow band of an open menu.
  bool OnBand(PPoint p) const {
    for (const Open& o : open) {
      if (!PtInRect_PTypes(p, o.frame)) continue;
      if (UpBand(o.menu, o.frame, o.scroll) && p.v < o.frame.top + kArrowBand) return true;
      if (DownBand(o.menu, o.frame, o.scroll) && p.v >= o.frame.bottom - kArrowBand) return true;
    }
    return false;
  }

  void Update(PPoint p) {
    if (fromBar && p.v >= Screen().top && p.v < Screen().top + kMenuBarHeight_PScreen) {
      int16_t id = TitleAt(p.h);
      if (id != 0 && id != barMenu) {
        CloseFrom(0);
        barMenu = id;
        HiliteMenu_PMenu(id);
        PMenu* m = GetMenu_PMenu(id);
        if (m) OpenMenu(m, BarFrame(m), 0);
      }
      if (!open.empty()) {
        CloseFrom(1);
        SetHilite(open[0], 0);
      }
      return;
    }
    for (size_t k = open.size(); k-- > 0;) {
      if (!PtInRect_PTypes(p, open[k].frame)) continue;
      if (ScrollAtBand(k, p)) return;
      int16_t item = ItemAt(k, p);
      bool keepSub = k + 1 < open.size() && item != 0 && open[k + 1].parentItem == item;
      if (!keepSub) CloseFrom(k + 1);
      PMenu* m = open[k].menu;
      SetHilite(open[k], Selectable(m, item) ? item : 0);
      if (!keepSub && Selectable(m, item)) {
        PMenu* sub = GetMenu_PMenu(m->items[size_t(item - 1)].submenu);
        if (sub && sub != m)
          OpenMenu(sub, SubFrame(sub, open[k].frame, ShownItemRect(m, open[k].frame, open[k].scroll, item)), item);
      }
      return;
    }
    // Off every menu: the deepest one loses its highlight unless that item
    // holds the submenu that is open.
    if (!open.empty()) {
      Open& o = open.back();
      SetHilite(o, 0);
    }
  }

  // The entry highlighted in the deepest open menu, as a choice.
  int32_t Highlighted() const {
    if (open.empty()) return 0;
    const Open& o = open.back();
    const PMenu* m = o.menu;
    if (!Selectable(m, o.hilite) || m->items[size_t(o.hilite - 1)].submenu != 0) return 0;
    return (int32_t(m->id) << 16) | uint16_t(o.hilite);
  }

  int32_t Choice(PPoint p) const {
    for (size_t k = open.size(); k-- > 0;) {
      if (!PtInRect_PTypes(p, open[k].frame)) continue;
      int16_t item = ItemAt(k, p);
      const PMenu* m = open[k].menu;
      if (!Selectable(m, item) || m->items[size_t(item - 1)].submenu != 0) return 0;
      return (int32_t(m->id) << 16) | uint16_t(item);
    }
    return 0;
  }
};

// The menus being tracked, for the wheel turned while they are open.
Tracker* tracking = nullptr;

// A wheel turn scrolls the open menu under the pointer (the last opened one
// when the pointer is on none) by an item a step.
void WheelOverMenus(PPoint where, int32_t steps) {
  if (tracking == nullptr || tracking->open.empty()) return;
  size_t k = tracking->open.size() - 1;
  for (size_t i = tracking->open.size(); i-- > 0;)
    if (PtInRect_PTypes(where, tracking->open[i].frame)) {
      k = i;
      break;
    }
  const int32_t limit = 1000;  // a wild turn scrolls no further than the end anyway
  tracking->Scroll(k, -std::clamp(steps, -limit, limit) * MenuItemHeight_PMenu);
}

// Installs the wheel for the menus of t while it lives.
struct TrackingScope {
  Tracker* previous;
  WheelProc_PEvents wheel;
  explicit TrackingScope(Tracker& t) : previous(tracking), wheel(Wheel_PEvents) {
    tracking = &t;
    Wheel_PEvents = WheelOverMenus;
  }
  ~TrackingScope() {
    tracking = previous;
    Wheel_PEvents = wheel;
  }
};

bool inIdle = false;

void Idle() {
  if (TrackingIdle_PEvents && !inIdle) {
    inIdle = true;
    TrackingIdle_PEvents();
    inIdle = false;
  }
  Present_PBackend();
  Pump_PBackend(0.01);
}

// Escape, or the command key with '.', given up on the open menus.
bool CancelKey(const PEvent& e) {
  const uint8_t ch = uint8_t(e.message & 0xFF), code = uint8_t((e.message >> 8) & 0xFF);
  return ch == 27 || code == KeyEscape_PEvents || (ch == '.' && (e.modifiers & CmdKey_PEvents));
}

// Whether a press on a pop-up is a click: the pointer stays on the entry
// it was pressed on (off the entries: within a few pixels of the press)
// until the release.
struct ClickWatch {
  const Tracker* t = nullptr;
  PPoint press;
  int16_t entry = 0;
  bool stayed = true;

  int16_t EntryAt(PPoint p) const {
    if (t->open.empty() || !PtInRect_PTypes(p, t->open[0].frame)) return -1;
    return t->ItemAt(0, p);
  }
  void Start(const Tracker& tracker, PPoint p) {
    t = &tracker;
    press = p;
    entry = EntryAt(p);
  }
  void See(PPoint p) {
    if (!t || !stayed) return;
    constexpr int32_t kSlop = 3;
    if (EntryAt(p) != entry) stayed = false;
    if (entry <= 0 && (std::abs(p.h - press.h) > kSlop || std::abs(p.v - press.v) > kSlop)) stayed = false;
  }
};

// Follows the held button until it is released; where = the release point.
// Keys pressed while the menus are held belong to them: a cancel key closes
// them at once and the release then chooses nothing (FALSE); any other key
// is dropped. A watch sees every point the pointer is found at.
bool FollowHeld(Tracker& t, PPoint& where, ClickWatch* watch = nullptr) {
  PPoint last = where;
  bool cancelled = false;
  for (;;) {
    PEvent key;
    while (TakeKeyWhileDown_PEvents(key))
      if (CancelKey(key) && !cancelled) {
        cancelled = true;
        t.CloseFrom(0);
        Present_PBackend();
      }
    where = GetMouse_PEvents();
    if (watch) watch->See(where);
    if (!cancelled) {
      if (where.h != last.h || where.v != last.v) t.fresh = true;
      last = where;
      t.Update(where);
    }
    if (!StillDown_PEvents()) break;
    if (Kind_PBackend() != SDL_PBackend) break;  // a script that queued no release
    Idle();
  }
  TrackMouse_PEvents(where);
  if (watch) watch->See(where);
  if (cancelled) return false;
  if (where.h != last.h || where.v != last.v) t.fresh = true;
  t.Update(where);
  return true;
}

bool OnMenus(const Tracker& t, PPoint p) {
  for (const Open& o : t.open)
    if (PtInRect_PTypes(p, o.frame)) return true;
  return false;
}

// A pop-up that was clicked, or released on one of its arrow bands, stays
// open until the next click: a press on an arrow band scrolls it, a press
// on the menu chooses the entry it is released on (a release on no entry
// leaves it open), a press off the menu closes it. Escape (or the command
// key with '.') closes it, Return or Enter chooses the highlighted entry,
// other keys are dropped. While it waits, the entry under the pointer is
// highlighted. Headless, with no more input queued, it closes: nothing is
// chosen, so a script never blocks.
int32_t OpenChoice(Tracker& t) {
  const uint32_t mask = Mask_PEvents(MouseDown_PEvents) | Mask_PEvents(KeyDown_PEvents) | Mask_PEvents(AutoKey_PEvents);
  while (!t.open.empty()) {
    PEvent e;
    if (!EventAvail_PEvents(mask, e)) {
      if (Kind_PBackend() != SDL_PBackend) return 0;
      t.Update(GetMouse_PEvents());
      Idle();
      continue;
    }
    GetNextEvent_PEvents(mask, e);
    if (e.what != MouseDown_PEvents) {
      const uint8_t ch = uint8_t(e.message & 0xFF);
      if (CancelKey(e)) return 0;
      if (ch == 13 || ch == 3) return t.Highlighted();
      continue;
    }
    PPoint where = e.where;
    if (!OnMenus(t, where)) {
      TrackMouse_PEvents(where);  // the click that closed the menu is used up
      return 0;
    }
    t.fresh = true;
    t.Update(where);
    if (!FollowHeld(t, where)) return 0;
    if (!OnMenus(t, where)) return 0;
    if (const int32_t choice = t.Choice(where); choice != 0) return choice;
  }
  return 0;
}

// After a release on the open menu's title the menu stays open: the next
// press chooses (or, off the menus, closes it); a key closes it.
int32_t StickyChoice(Tracker& t) {
  for (;;) {
    PEvent e;
    uint32_t mask = Mask_PEvents(MouseDown_PEvents) | Mask_PEvents(KeyDown_PEvents);
    if (EventAvail_PEvents(mask, e)) {
      GetNextEvent_PEvents(mask, e);
      if (e.what != MouseDown_PEvents) return 0;
      PPoint where = e.where;
      t.Update(where);
      if (!FollowHeld(t, where)) return 0;
      return t.Choice(where);
    }
    if (Kind_PBackend() != SDL_PBackend) return 0;
    PPoint p = GetMouse_PEvents();
    if (p.v >= kMenuBarHeight_PScreen || TitleAt(p.h) != 0) t.Update(p);
    Idle();
  }
}

int32_t Finish(Tracker& t, int32_t choice) {
  t.CloseFrom(0);
  if (choice != 0 && (choice >> 16) == AppMenuID_PMenu && st.appQuitItem != 0 &&
      (choice & 0xFFFF) == st.appQuitItem) {
    PostHighLevel_PEvents(QuitMessage_PEvents);
    choice = 0;
  }
  if (choice == 0 && t.fromBar) HiliteMenu_PMenu(0);
  Present_PBackend();
  return choice;
}

}  // namespace

// --- menus ---------------------------------------------------------------------------------

PMenu* NewMenu_PMenu(int16_t id, const char* title) {
  PMenu* m = new PMenu;
  m->id = id;
  m->title = title ? title : "";
  st.live.insert(m);
  return m;
}

void DisposeMenu_PMenu(PMenu*& menu) {
  if (!Live(menu)) return;
  if (st.hilited == menu->id && (InMenuBar_PMenu(menu->id))) st.hilited = 0;
  Unlist(menu);
  if (st.help == menu) st.help = nullptr;
  st.live.erase(menu);
  delete menu;
  menu = nullptr;
}

bool IsMenu_PMenu(const PMenu* menu) { return Live(menu); }
int16_t MenuID_PMenu(const PMenu* menu) { return Live(menu) ? menu->id : int16_t(0); }

void SetMenuTitle_PMenu(PMenu* menu, const char* title) {
  if (Live(menu)) menu->title = title ? title : "";
}

std::string MenuTitle_PMenu(const PMenu* menu) { return Live(menu) ? menu->title : std::string(); }

void AppendItem_PMenu(PMenu* menu, const char* text) {
  if (!Live(menu)) return;
  PMenuItem it;
  it.text = text ? text : "";
  menu->items.push_back(it);
}

void AppendSeparator_PMenu(PMenu* menu) {
  if (!Live(menu)) return;
  PMenuItem it;
  it.text = "-";
  it.separator = true;
  it.enabled = false;
  menu->items.push_back(it);
}

void DeleteItem_PMenu(PMenu* menu, int16_t item) {
  if (!Item(menu, item)) return;
  menu->items.erase(menu->items.begin() + (item - 1));
}

int16_t CountItems_PMenu(const PMenu* menu) { return Live(menu) ? int16_t(menu->items.size()) : int16_t(0); }

void SetItemText_PMenu(PMenu* menu, int16_t item, const char* text) {
  if (PMenuItem* it = Item(menu, item); it && !it->separator) it->text = text ? text : "";
}

std::string ItemText_PMenu(const PMenu* menu, int16_t item) {
  const PMenuItem* it = Item(menu, item);
  return it ? it->text : std::string();
}

bool IsSeparator_PMenu(const PMenu* menu, int16_t item) {
  const PMenuItem* it = Item(menu, item);
  return it && it->separator;
}

void EnableItem_PMenu(PMenu* menu, int16_t item, bool on) {
  if (item == 0) {
    if (Live(menu)) menu->enabled = on;
    return;
  }
  if (PMenuItem* it = Item(menu, item)) it->enabled = on && !it->separator;
}

bool IsItemEnabled_PMenu(const PMenu* menu, int16_t item) {
  if (item == 0) return Live(menu) && menu->enabled;
  const PMenuItem* it = Item(menu, item);
  return it && it->enabled;
}

void CheckItem_PMenu(PMenu* menu, int16_t item, bool on) {
  if (PMenuItem* it = Item(menu, item)) it->checked = on;
}

bool IsItemChecked_PMenu(const PMenu* menu, int16_t item) {
  const PMenuItem* it = Item(menu, item);
  return it && it->checked;
}

void SetItemKey_PMenu(PMenu* menu, int16_t item, uint8_t key) {
  if (PMenuItem* it = Item(menu, item)) it->key = key;
}

uint8_t ItemKey_PMenu(const PMenu* menu, int16_t item) {
  const PMenuItem* it = Item(menu, item);
  return it ? it->key : uint8_t(0);
}

void SetItemSubmenu_PMenu(PMenu* menu, int16_t item, int16_t submenuID) {
  if (PMenuItem* it = Item(menu, item)) it->submenu = submenuID;
}

int16_t ItemSubmenu_PMenu(const PMenu* menu, int16_t item) {
  const PMenuItem* it = Item(menu, item);
  return it ? it->submenu : int16_t(0);
}

// --- the menu bar --------------------------------------------------------------------------

bool NewMenuBar_PMenu(int16_t resource, const char* programName) {
  std::vector<PMenu*> all(st.live.begin(), st.live.end());
  for (PMenu* m : all) DisposeMenu_PMenu(m);
  st.bar.clear();
  st.subs.clear();
  st.help = nullptr;
  st.hilited = 0;
  st.appQuitItem = 0;
  st.quitEnabled = true;
  if (resource != 129) {
    DrawMenuBar_PMenu();
    return false;
  }
  std::string name = programName ? programName : "";
  PMenu* app = NewMenu_PMenu(AppMenuID_PMenu, name.c_str());
  AppendItem_PMenu(app, ("About " + name).c_str());
  if (st.appQuitLayout) {
    AppendSeparator_PMenu(app);
    AppendItem_PMenu(app, ("Quit " + name).c_str());
    st.appQuitItem = CountItems_PMenu(app);
    SetItemKey_PMenu(app, st.appQuitItem, 'Q');
  }
  st.bar.push_back(app);
  DrawMenuBar_PMenu();
  return true;
}

void InsertMenu_PMenu(PMenu* menu, int16_t beforeID) {
  if (!Live(menu)) return;
  Unlist(menu);
  if (beforeID == Hierarchical_PMenu) {
    st.subs.push_back(menu);
    return;
  }
  auto at = st.bar.end();
  if (beforeID != 0)
    at = std::find_if(st.bar.begin(), st.bar.end(), [beforeID](const PMenu* m) { return m->id == beforeID; });
  if (at == st.bar.end() && menu != st.help) at = std::find(st.bar.begin(), st.bar.end(), st.help);
  st.bar.insert(at, menu);
}

void RemoveMenu_PMenu(int16_t id) {
  PMenu* m = GetMenu_PMenu(id);
  if (!m) return;
  if (st.hilited == id && InMenuBar_PMenu(id)) st.hilited = 0;
  Unlist(m);
}

PMenu* GetMenu_PMenu(int16_t id) {
  for (PMenu* m : st.bar)
    if (m->id == id) return m;
  for (PMenu* m : st.subs)
    if (m->id == id) return m;
  return nullptr;
}

bool InMenuBar_PMenu(int16_t id) {
  return std::any_of(st.bar.begin(), st.bar.end(), [id](const PMenu* m) { return m->id == id; });
}

void DrawMenuBar_PMenu() {
  PPort* port = MenuBarPort_PScreen();
  PPort* keep = GetPort_PDraw();
  SetPort_PDraw(port);
  InitPortState_PDraw(port);
  PRect b = GetPortBounds_PDraw(port);
  EraseRect_PDraw(b);
  MoveTo_PDraw(b.left, b.bottom - 1);
  LineTo_PDraw(b.right - 1, b.bottom - 1);
  TextFont_PDraw(kFont);
  TextSize_PDraw(kSize);
  for (PMenu* m : st.bar) {
    PRect r = TitleRect(m->id);
    TextFace_PDraw(TitleFace(m));
    RGBForeColor_PDraw(m->enabled ? kBlack : kGrey);
    MoveTo_PDraw(r.left + kTitlePad, kBarBaseline);
    DrawText_PDraw(m->title.data(), int32_t(m->title.size()));
    if (m->id == st.hilited) InvertRect_PDraw(r);
  }
  SetPort_PDraw(keep);
}

void HiliteMenu_PMenu(int16_t id) {
  if (id != 0 && !InMenuBar_PMenu(id)) id = 0;
  if (id == st.hilited) return;
  st.hilited = id;
  DrawMenuBar_PMenu();
}

int16_t HilitedMenu_PMenu() { return st.hilited; }

PRect TitleRect_PMenu(int16_t id) { return TitleRect(id); }

PRect DropFrame_PMenu(int16_t id) {
  PMenu* m = GetMenu_PMenu(id);
  return m ? FrameOf(m) : PRect{};
}

PRect DropItemRect_PMenu(int16_t id, int16_t item) {
  PMenu* m = GetMenu_PMenu(id);
  if (!m) return PRect{};
  PRect f = FrameOf(m);
  return EmptyRect_PTypes(f) ? PRect{} : ShownItemRect(m, f, 0, item);
}

PRect PopUpFrame_PMenu(PMenu* menu, int32_t top, int32_t left, int16_t popUpItem) {
  return Live(menu) ? PopFrame(menu, top, left, popUpItem) : PRect{};
}

PRect PopUpItemRect_PMenu(PMenu* menu, int32_t top, int32_t left, int16_t popUpItem, int16_t item) {
  if (!Live(menu)) return PRect{};
  const PRect frame = PopFrame(menu, top, left, popUpItem);
  return ShownItemRect(menu, frame, ScrollToShow(menu, frame, popUpItem, top), item);
}

// --- the application menu and the help menu -------------------------------------------------

void SetAppMenuHasQuit_PMenu(bool on) { st.appQuitLayout = on; }
bool AppMenuHasQuit_PMenu() { return st.appQuitItem != 0; }

void EnableQuitCommand_PMenu(bool on) {
  st.quitEnabled = on;
  if (st.appQuitItem != 0) EnableItem_PMenu(GetMenu_PMenu(AppMenuID_PMenu), st.appQuitItem, on);
}

bool QuitCommandEnabled_PMenu() { return st.quitEnabled; }

PMenu* HelpMenu_PMenu() {
  if (!st.help) {
    st.help = NewMenu_PMenu(HelpMenuID_PMenu, "Help");
    st.bar.push_back(st.help);
  }
  return st.help;
}

// --- choosing ----------------------------------------------------------------------------------

int32_t MenuSelect_PMenu(PPoint start) {
  Tracker t;
  TrackingScope scope(t);
  t.fromBar = true;
  t.Update(start);
  PPoint where = start;
  if (!FollowHeld(t, where)) return Finish(t, 0);
  int32_t choice = t.Choice(where);
  bool onOpenTitle = where.v >= 0 && where.v < kMenuBarHeight_PScreen && t.barMenu != 0 &&
                     TitleAt(where.h) == t.barMenu && !t.open.empty();
  if (choice == 0 && onOpenTitle) choice = StickyChoice(t);
  return Finish(t, choice);
}

int32_t MenuKey_PMenu(uint8_t key) {
  if (key == 0) return 0;
  int upper = std::toupper(key);
  auto search = [upper](const std::vector<PMenu*>& list, PMenu*& found, int16_t& item) {
    for (PMenu* m : list) {
      if (!m->enabled) continue;
      for (int16_t k = 1; k <= int16_t(m->items.size()); ++k) {
        const PMenuItem& it = m->items[size_t(k - 1)];
        if (it.key && it.enabled && !it.separator && std::toupper(it.key) == upper) {
          found = m;
          item = k;
          return true;
        }
      }
    }
    return false;
  };
  PMenu* m = nullptr;
  int16_t item = 0;
  if (!search(st.bar, m, item) && !search(st.subs, m, item)) return 0;
  if (m->id == AppMenuID_PMenu && item == st.appQuitItem) {
    PostHighLevel_PEvents(QuitMessage_PEvents);
    return 0;
  }
  PMenu* top = m;
  for (int32_t depth = 0; depth < 8 && !InMenuBar_PMenu(top->id); ++depth) {
    PMenu* parent = nullptr;
    int16_t pi = 0;
    if (!ParentOf(top, parent, pi)) break;
    top = parent;
  }
  HiliteMenu_PMenu(top->id);
  return (int32_t(m->id) << 16) | uint16_t(item);
}

int32_t PopUpMenuSelect_PMenu(PMenu* menu, int32_t top, int32_t left, int16_t popUpItem) {
  if (!Live(menu)) return 0;
  Tracker t;
  TrackingScope scope(t);
  // The press that opened the pop-up, when the button is held as it opens
  // (read without taking the moves queued since: they belong to the menu).
  const bool pressed = (Modifiers_PEvents() & BtnState_PEvents) == 0;
  const PEvent press = LastPress_PEvents();
  const PRect frame = PopFrame(menu, top, left, popUpItem);
  t.OpenMenu(menu, frame, 0, ScrollToShow(menu, frame, popUpItem, top));
  ClickWatch watch;
  if (pressed) watch.Start(t, press.where);
  PPoint where = GetMouse_PEvents();
  t.Update(where);
  if (!FollowHeld(t, where, pressed ? &watch : nullptr)) return Finish(t, 0);
  // A click (released soon where it was pressed) leaves the menu open for
  // the next one; a drag chooses where it is released.
  const bool click = pressed && watch.stayed && LastRelease_PEvents().when - press.when <= DoubleClickTicks_PEvents();
  int32_t choice = click ? 0 : t.Choice(where);
  if (choice == 0 && !t.open.empty() && (click || t.OnBand(where))) choice = OpenChoice(t);
  return Finish(t, choice);
}
