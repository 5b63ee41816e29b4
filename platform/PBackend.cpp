#include "platform/PBackend.h"

#include <SDL.h>
#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/PClock.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PScreen.h"

namespace {

// The SDL library is opened when its back end starts, not with the
// program: it brings the libraries of sound, window systems and input,
// whose mapping and relocation took about as long as the rest of a start
// without a display, which never needs them. Every call below goes
// through this table, filled once the library is open.
#define GALVORA_SDL_CALLS(X) \
  X(CreateColorCursor) X(CreateRGBSurfaceWithFormatFrom) X(CreateRenderer) \
  X(CreateSystemCursor) X(CreateTexture) X(CreateWindow) X(Delay) X(DestroyRenderer) \
  X(DestroyTexture) X(DestroyWindow) X(FreeCursor) X(FreeSurface) X(GetClipboardText) \
  X(GetModState) X(GetMouseState) X(GetRendererOutputSize) X(HasClipboardText) \
  X(InitSubSystem) X(PollEvent) X(QuitSubSystem) X(RaiseWindow) X(RenderClear) X(RenderCopy) \
  X(RenderPresent) X(RenderReadPixels) X(RenderSetLogicalSize) X(SetClipboardText) \
  X(SetCursor) X(SetHint) X(SetWindowInputFocus) X(ShowCursor) X(StartTextInput) X(UpdateTexture) X(WaitEventTimeout) \
  X(WarpMouseInWindow) X(free)

struct SDLCalls {
#define GALVORA_SDL_CALL(name) decltype(&::SDL_##name) name = nullptr;
  GALVORA_SDL_CALLS(GALVORA_SDL_CALL)
#undef GALVORA_SDL_CALL
};
SDLCalls sdlCall;
void* sdlLibrary = nullptr;

bool LoadSDL() {
  if (sdlLibrary) return true;
  void* library = nullptr;
  for (const char* name : {"libSDL2-2.0.so.0", "libSDL2.so"})
    if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
  if (!library) return false;
  SDLCalls calls;
  bool all = true;
#define GALVORA_SDL_CALL(name)                                                        \
  calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(library, "SDL_" #name)); \
  all = all && calls.name != nullptr;
  GALVORA_SDL_CALLS(GALVORA_SDL_CALL)
#undef GALVORA_SDL_CALL
  if (!all) {
    dlclose(library);
    return false;
  }
  sdlCall = calls;
  sdlLibrary = library;
  return true;
}

struct SDLState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int32_t width = 0, height = 0;
  uint8_t pendingKeyCode = 0;  // key of a key-down whose character comes as text
  bool suppressText = false;   // the key-down already posted its character
  uint32_t buttons = 0;        // mouse buttons held (a bit each)
};

int32_t kind = Headless_PBackend;
SDLState sdl;
// The program's display is in front of the desktop's other windows and
// has the keyboard: from the back end's focus news (sdl) or, headless, from
// the requests and suspensions alone.
bool displayKeyboard = false;
int32_t cursorShape = 0;
std::string clipboard;
int32_t beeps = 0;
SDL_Cursor* cursors[5] = {};
std::map<int32_t, SDL_Cursor*> imageCursors;  // our own images by key, while sdl runs

void ScreenSize(int32_t& width, int32_t& height) {
  if (width > 0 && height > 0) return;
  width = 1024;
  height = 768;
  const char* s = std::getenv("GALVORA_SCREEN");
  int w = 0, h = 0;
  if (s && std::sscanf(s, "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 8192 && h <= 8192) {
    width = w;
    height = h;
  }
}

void StopSDL() {
  for (SDL_Cursor*& c : cursors) {
    if (c) sdlCall.FreeCursor(c);
    c = nullptr;
  }
  for (auto& c : imageCursors) sdlCall.FreeCursor(c.second);
  imageCursors.clear();
  if (sdl.texture) sdlCall.DestroyTexture(sdl.texture);
  if (sdl.renderer) sdlCall.DestroyRenderer(sdl.renderer);
  if (sdl.window) sdlCall.DestroyWindow(sdl.window);
  sdl = SDLState{};
  sdlCall.QuitSubSystem(SDL_INIT_VIDEO);
}

// The texture that takes the screen's pixels, one to one.
bool MakeTexture(int32_t width, int32_t height) {
  if (sdl.texture) sdlCall.DestroyTexture(sdl.texture);
  sdl.texture = sdlCall.CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!sdl.texture) return false;
  sdlCall.RenderSetLogicalSize(sdl.renderer, width, height);
  sdl.width = width;
  sdl.height = height;
  return true;
}

bool StartSDL(int32_t width, int32_t height) {
  if (!LoadSDL()) return false;
  // The screen is drawn in software; handing its frames over through a GL
  // texture would only load the GL drivers, which doubles the start on a
  // display. The environment's SDL_FRAMEBUFFER_ACCELERATION still wins.
  sdlCall.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGINT and SIGTERM are the program's own (a quit that asks nothing):
  // SDL would turn them into its quit event, which stands for the window's
  // close box and asks.
  sdlCall.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdlCall.InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  sdl.window = sdlCall.CreateWindow("Galvora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (sdl.window) sdl.renderer = sdlCall.CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl.renderer || !MakeTexture(width, height)) {
    StopSDL();
    return false;
  }
  sdlCall.StartTextInput();
  return true;
}

void Upload() {
  cairo_surface_t* s = static_cast<cairo_surface_t*>(ScreenSurface_PScreen());
  cairo_surface_flush(s);
  sdlCall.UpdateTexture(sdl.texture, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
  sdlCall.RenderClear(sdl.renderer);
  sdlCall.RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
}

uint16_t ModifiersOf(uint16_t sdlMod) {
  // Ctrl serves as the command key (menu keys), Alt as option, the
  // system key as control.
  uint16_t m = 0;
  if (sdlMod & KMOD_CTRL) m |= CmdKey_PEvents;
  if (sdlMod & KMOD_SHIFT) m |= ShiftKey_PEvents;
  if (sdlMod & KMOD_CAPS) m |= AlphaLock_PEvents;
  if (sdlMod & KMOD_ALT) m |= OptionKey_PEvents;
  if (sdlMod & KMOD_GUI) m |= ControlKey_PEvents;
  return m;
}

// Keys that have no text of their own: virtual key code and character.
bool SpecialKey(SDL_Keycode k, uint8_t& code, uint8_t& ch) {
  static const struct {
    SDL_Keycode key;
    uint8_t code, ch;
  } kTable[] = {
      {SDLK_RETURN, 0x24, 13},   {SDLK_TAB, 0x30, 9},       {SDLK_BACKSPACE, 0x33, 8},
      {SDLK_ESCAPE, 0x35, 27},   {SDLK_KP_PERIOD, 0x41, '.'}, {SDLK_KP_MULTIPLY, 0x43, '*'},
      {SDLK_KP_PLUS, 0x45, '+'}, {SDLK_NUMLOCKCLEAR, 0x47, 27}, {SDLK_KP_DIVIDE, 0x4B, '/'},
      {SDLK_KP_ENTER, 0x4C, 3},  {SDLK_KP_MINUS, 0x4E, '-'}, {SDLK_KP_EQUALS, 0x51, '='},
      {SDLK_KP_0, 0x52, '0'},    {SDLK_KP_1, 0x53, '1'},     {SDLK_KP_2, 0x54, '2'},
      {SDLK_KP_3, 0x55, '3'},    {SDLK_KP_4, 0x56, '4'},     {SDLK_KP_5, 0x57, '5'},
      {SDLK_KP_6, 0x58, '6'},    {SDLK_KP_7, 0x59, '7'},     {SDLK_KP_8, 0x5B, '8'},
      {SDLK_KP_9, 0x5C, '9'},    {SDLK_F1, 0x7A, 16},        {SDLK_F2, 0x78, 16},
      {SDLK_F3, 0x63, 16},       {SDLK_F4, 0x76, 16},        {SDLK_F5, 0x60, 16},
      {SDLK_F6, 0x61, 16},       {SDLK_F7, 0x62, 16},        {SDLK_F8, 0x64, 16},
      {SDLK_F9, 0x65, 16},       {SDLK_F10, 0x6D, 16},       {SDLK_F11, 0x67, 16},
      {SDLK_F12, 0x6F, 16},      {SDLK_F13, 0x69, 16},       {SDLK_F14, 0x6B, 16},
      {SDLK_F15, 0x71, 16},      {SDLK_HELP, 0x72, 5},       {SDLK_INSERT, 0x72, 5},
      {SDLK_HOME, 0x73, 1},      {SDLK_PAGEUP, 0x74, 11},    {SDLK_DELETE, 0x75, 127},
      {SDLK_END, 0x77, 4},       {SDLK_PAGEDOWN, 0x79, 12},  {SDLK_LEFT, 0x7B, 28},
      {SDLK_RIGHT, 0x7C, 29},    {SDLK_DOWN, 0x7D, 31},      {SDLK_UP, 0x7E, 30},
  };
  for (const auto& e : kTable)
    if (e.key == k) {
      code = e.code;
      ch = e.ch;
      return true;
    }
  return false;
}

void PostKeyEvent(uint16_t what, uint8_t ch, uint8_t code, uint16_t mods) {
  PEvent e;
  e.what = what;
  e.message = uint32_t(ch) | (uint32_t(code) << 8);
  e.where = GetMouse_PEvents();
  e.modifiers = uint16_t(mods | BtnState_PEvents);
  PostEvent_PEvents(e);
}

void Translate(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT: PostHighLevel_PEvents(QuitMessage_PEvents); break;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) PostSuspendResume_PEvents(true);
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        sdl.buttons = 0;  // a release elsewhere may never reach the window
        PostSuspendResume_PEvents(false);
      }
      if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Resize_PBackend(ev.window.data1, ev.window.data2);
      if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) InvalidateScreen_PScreen();
      break;
    case SDL_MOUSEMOTION: PostMouseMove_PEvents(PPoint{ev.motion.x, ev.motion.y}); break;
    case SDL_MOUSEBUTTONDOWN: {
      // The program knows one button: a second one pressed while another
      // is held is no new press (and its release no release).
      const uint32_t bit = 1u << (ev.button.button & 31);
      const bool first = sdl.buttons == 0;
      sdl.buttons |= bit;
      if (!first) break;
      uint16_t mods = ModifiersOf(sdlCall.GetModState());
      if (ev.button.button == SDL_BUTTON_RIGHT) mods |= ControlKey_PEvents;
      PostMouseDown_PEvents(PPoint{ev.button.x, ev.button.y}, mods);
      break;
    }
    case SDL_MOUSEWHEEL: {
      // Only turns towards or away from the user scroll (by lines).
      int32_t steps = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
#if SDL_VERSION_ATLEAST(2, 26, 0)
      // Where the pointer was when the wheel turned, not where it is now.
      PostWheel_PEvents(PPoint{ev.wheel.mouseX, ev.wheel.mouseY}, steps);
#else
      int x = 0, y = 0;
      sdlCall.GetMouseState(&x, &y);
      PostWheel_PEvents(PPoint{x, y}, steps);
#endif
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      sdl.buttons &= ~(1u << (ev.button.button & 31));
      if (sdl.buttons == 0)
        PostMouseUp_PEvents(PPoint{ev.button.x, ev.button.y}, ModifiersOf(sdlCall.GetModState()));
      break;
    }
    case SDL_KEYDOWN: {
      uint16_t mods = ModifiersOf(ev.key.keysym.mod);
      uint16_t what = ev.key.repeat ? AutoKey_PEvents : KeyDown_PEvents;
      uint8_t code = 0, ch = 0;
      sdl.suppressText = false;
      if (SpecialKey(ev.key.keysym.sym, code, ch)) {
        PostKeyEvent(what, ch, code, mods);
        sdl.suppressText = true;
      } else if ((mods & (CmdKey_PEvents | ControlKey_PEvents)) && ev.key.keysym.sym < 128) {
        ch = uint8_t(ev.key.keysym.sym);
        PostKeyEvent(what, ch, KeyCodeOf_PEvents(ch), mods);
        sdl.suppressText = true;
      } else {
        sdl.pendingKeyCode = ev.key.keysym.sym < 128 ? KeyCodeOf_PEvents(uint8_t(ev.key.keysym.sym)) : 0;
      }
      break;
    }
    case SDL_KEYUP: {
      uint8_t code = 0, ch = 0;
      if (!SpecialKey(ev.key.keysym.sym, code, ch) && ev.key.keysym.sym < 128) {
        ch = uint8_t(ev.key.keysym.sym);
        code = KeyCodeOf_PEvents(ch);
      }
      PostKeyEvent(KeyUp_PEvents, ch, code, ModifiersOf(ev.key.keysym.mod));
      break;
    }
    case SDL_TEXTINPUT: {
      if (sdl.suppressText) {
        sdl.suppressText = false;
        break;
      }
      // UTF-8 to the program's 8-bit characters; others are dropped.
      uint16_t mods = ModifiersOf(sdlCall.GetModState());
      for (const char* t = ev.text.text; *t;) {
        int32_t c = FromUnicode_PDraw(NextUTF8_PDraw(t));
        if (c >= 0) PostKeyEvent(KeyDown_PEvents, uint8_t(c), sdl.pendingKeyCode, mods);
      }
      sdl.pendingKeyCode = 0;
      break;
    }
    default: break;
  }
}

}  // namespace

bool Initialize_PBackend(int32_t width, int32_t height) {
  ScreenSize(width, height);
  const char* forced = std::getenv("GALVORA_BACKEND");
  int32_t want = Headless_PBackend;
  if (forced && std::strcmp(forced, "headless") == 0)
    want = Headless_PBackend;
  else if (forced && std::strcmp(forced, "sdl") == 0)
    want = SDL_PBackend;
  else if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
    want = SDL_PBackend;
  Start_PBackend(want, width, height);
  return ScreenRect_PScreen().right > 0;
}

int32_t Start_PBackend(int32_t wanted, int32_t width, int32_t height) {
  Shutdown_PBackend();
  displayKeyboard = false;
  ScreenSize(width, height);
  if (!Initialize_PScreen(width, height)) Initialize_PScreen(1024, 768);
  PRect s = ScreenRect_PScreen();
  kind = Headless_PBackend;
  if (wanted == SDL_PBackend && StartSDL(s.right, s.bottom)) kind = SDL_PBackend;
  Present_PBackend();
  return kind;
}

bool Resize_PBackend(int32_t width, int32_t height) {
  if (!ResizeScreen_PScreen(width, height)) {
    InvalidateScreen_PScreen();
    return false;
  }
  DrawMenuBar_PMenu();
  if (kind == SDL_PBackend && !MakeTexture(width, height)) {
    // Without a texture of the new size the old screen size is shown.
    ResizeScreen_PScreen(sdl.width, sdl.height);
    DrawMenuBar_PMenu();
    MakeTexture(sdl.width, sdl.height);
    return false;
  }
  InvalidateScreen_PScreen();
  Present_PBackend();
  return true;
}

void Shutdown_PBackend() {
  if (kind == SDL_PBackend) StopSDL();
  kind = Headless_PBackend;
}

int32_t Kind_PBackend() { return kind; }

void Present_PBackend() {
  // Without a display nobody sees the screen until it is read (a pixel, a
  // picture), and every reader composites it first.
  if (kind != SDL_PBackend) return;
  if (!Composite_PScreen()) return;
  Upload();
  sdlCall.RenderPresent(sdl.renderer);
}

void PresentFeedback_PBackend() {
  if (kind == SDL_PBackend) return Present_PBackend();
  Composite_PScreen();
}

void Pump_PBackend(double seconds) {
  if (kind != SDL_PBackend) {
    if (seconds > 0 && Sleep_PClock) Sleep_PClock(seconds);
    return;
  }
  SDL_Event ev;
  int ms = seconds > 0 ? int(seconds * 1000.0 + 0.5) : 0;
  if (sdlCall.WaitEventTimeout(&ev, ms)) {
    Translate(ev);
    while (sdlCall.PollEvent(&ev)) Translate(ev);
  }
}

void WarpPointer_PBackend(PPoint where) {
  if (kind == SDL_PBackend) sdlCall.WarpMouseInWindow(sdl.window, where.h, where.v);
}

void BringToFront_PBackend() {
  if (kind != SDL_PBackend) {
    displayKeyboard = true;
    return;
  }
  // Raising asks the window manager, which may only mark the window as
  // wanting attention; the keyboard is then asked of the X server itself.
  // The focus news that follows tells what was granted.
  sdlCall.RaiseWindow(sdl.window);
  sdlCall.SetWindowInputFocus(sdl.window);
}

bool DisplayHasKeyboard_PBackend() { return displayKeyboard; }

void DisplayFocus_PBackend(bool gained) { displayKeyboard = gained; }

bool HeldModifiers_PBackend(uint16_t& modifiers) {
  if (kind != SDL_PBackend) return false;
  modifiers = ModifiersOf(sdlCall.GetModState());
  return true;
}

void SetCursorShape_PBackend(int32_t shape) {
  if (shape < 0 || shape > 4) shape = 0;
  cursorShape = shape;
  if (kind != SDL_PBackend) return;
  static const SDL_SystemCursor kSystem[5] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT,
                                              SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_IBEAM,
                                              SDL_SYSTEM_CURSOR_CROSSHAIR};
  if (!cursors[shape]) cursors[shape] = sdlCall.CreateSystemCursor(kSystem[shape]);
  if (cursors[shape]) sdlCall.SetCursor(cursors[shape]);
}

int32_t GetCursorShape_PBackend() { return cursorShape; }

void SetCursorImage_PBackend(int32_t key, const uint32_t* argb, int32_t width, int32_t height, int32_t hotH,
                             int32_t hotV) {
  if (kind != SDL_PBackend || !argb || width <= 0 || height <= 0 || width > 256 || height > 256) return;
  SDL_Cursor*& c = imageCursors[key];
  if (!c) {
    SDL_Surface* s = sdlCall.CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (s) {
      c = sdlCall.CreateColorCursor(s, hotH, hotV);
      sdlCall.FreeSurface(s);
    }
  }
  if (c) sdlCall.SetCursor(c);
}

void ShowPointer_PBackend(bool show) {
  if (kind == SDL_PBackend) sdlCall.ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SetClipboardText_PBackend(const std::string& text) {
  clipboard = text;
  if (kind == SDL_PBackend) sdlCall.SetClipboardText(ToUTF8_PDraw(text.data(), int32_t(text.size())).c_str());
}

std::string GetClipboardText_PBackend() {
  if (kind != SDL_PBackend || !sdlCall.HasClipboardText()) return clipboard;
  char* t = sdlCall.GetClipboardText();
  std::string out = FromUTF8_PDraw(t);
  sdlCall.free(t);
  return out;
}

namespace {

// Inverts the screen image's pixels in r (twice restores them).
void InvertScreen(const PRect& r) {
  cairo_surface_t* s = static_cast<cairo_surface_t*>(ScreenSurface_PScreen());
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const PRect screen = ScreenRect_PScreen();
  for (int32_t v = std::max(r.top, screen.top); v < std::min(r.bottom, screen.bottom); ++v) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(v) * size_t(stride));
    for (int32_t h = std::max(r.left, screen.left); h < std::min(r.right, screen.right); ++h) row[h] ^= 0x00FFFFFFu;
  }
  cairo_surface_mark_dirty(s);
}

}  // namespace

void Beep_PBackend() {
  ++beeps;
  if (kind != SDL_PBackend) return;
  // No sound device here: the beep is seen. The front window (the whole
  // screen when there is none) flashes inverted for a moment.
  Composite_PScreen();
  PWindow* front = FrontWindow_PScreen();
  const PRect r = front ? GetStructureRect_PScreen(front) : ScreenRect_PScreen();
  InvertScreen(r);
  Upload();
  sdlCall.RenderPresent(sdl.renderer);
  sdlCall.Delay(90);
  InvertScreen(r);
  Upload();
  sdlCall.RenderPresent(sdl.renderer);
}
int32_t BeepCount_PBackend() { return beeps; }

bool WritePresentedPNG_PBackend(const char* path) {
  if (kind != SDL_PBackend) return WriteScreenPNG_PScreen(path);
  Composite_PScreen();
  Upload();
  int w = sdl.width, h = sdl.height;
  if (sdlCall.GetRendererOutputSize(sdl.renderer, &w, &h) != 0) return false;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(out);
  int rc = sdlCall.RenderReadPixels(sdl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(out),
                                cairo_image_surface_get_stride(out));
  cairo_surface_mark_dirty(out);
  sdlCall.RenderPresent(sdl.renderer);
  bool ok = rc == 0 && cairo_surface_write_to_png(out, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(out);
  return ok;
}
