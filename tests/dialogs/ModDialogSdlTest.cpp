// A dialog on the SDL back end under Xvfb: a real click of the X server on
// a button of the dialog executes it. The test re-runs itself in a child
// under xvfb-run; the click is made through the X test extension, loaded
// at run time (the test skips when xvfb-run or the library is missing).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/ANSITerm.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"
#include "tests/Slowdown.h"

namespace {

constexpr const char* kXtst = "libXtst.so.6";
constexpr const char* kX11 = "libX11.so.6";

// The few calls of Xlib and the X test extension the click needs.
struct XClicker {
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* display = nullptr;
  void* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(void*) = nullptr;
  int (*flush)(void*) = nullptr;
  int (*motion)(void*, int, int, int, unsigned long) = nullptr;
  int (*button)(void*, unsigned int, int, unsigned long) = nullptr;

  bool Load() {
    x11 = dlopen(kX11, RTLD_NOW);
    xtst = dlopen(kXtst, RTLD_NOW);
    if (!x11 || !xtst) return false;
    openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
    flush = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFlush"));
    motion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtst, "XTestFakeMotionEvent"));
    button = reinterpret_cast<int (*)(void*, unsigned int, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
    return openDisplay && closeDisplay && flush && motion && button;
  }
  bool Open() {
    display = openDisplay(nullptr);
    return display != nullptr;
  }
  void Click(int h, int v) {
    motion(display, -1, h, v, 0);
    flush(display);
    usleep(50000);
    button(display, 1, 1, 0);
    flush(display);
    usleep(50000);
    button(display, 1, 0, 0);
    flush(display);
  }
  ~XClicker() {
    if (display) closeDisplay(display);
  }
};

int pressed = 0;
void Pressed() { ++pressed; }

DialogRecord dialog;
DialogItem* items[3];
void Fill() {
  InitializeRecord_ModDialogUt(dialog, items, 2, false, false, "Sdl", "SdlDialog", 22, 12, 1, 200, 400, 300, 200, 1);
  FillTextField_ModDialogUt(dialog, 1, Button_ItemKind, "Press", true, "Press", 100, 120, 100, 40);
}

TEST(ModDialogSdlTest, ClickingAButtonUnderXvfbExecutesIt) {
  if (std::getenv("GALVORA_SDL_DIALOG_CHILD")) {
    XClicker x;
    ASSERT_TRUE(x.Load());
    ASSERT_TRUE(x.Open());
    ASSERT_EQ(Start_PBackend(SDL_PBackend, 1024, 768), SDL_PBackend);
    InitModule_ModDialogIcons();
    InitModule_ModDialog();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    ASSERT_TRUE(Initialize_ModDialog(&dialog, 0, Fill, nullptr, false, true, true, true, false, "SdlDialog"));
    FillProcField_ModDialogUt(dialog, 1, nullptr, Pressed, nullptr);
    Show_ModDialog(&dialog);
    Update_ModDialog(&dialog);
    // Let the window come up and its first events pass.
    double until = ElapsedSeconds() + RealClockBound_Tests(0.25);
    uint8_t kind = 0, character = 0, modifiers = 0;
    while (ElapsedSeconds() < until) {
      if (NextEvent_ANSITerm(dialog.terminal, kind, character, modifiers)) {
        Process_ModDialog(&dialog, kind, character, modifiers, nullptr);
      }
    }
    // The SDL window fills the X screen, so screen points are X points.
    PRect c = GetContentRect_PScreen(dialog.systemWindow);
    const DialogRect& r = items[1]->rect;
    x.Click(c.left + (r.left + r.right) / 2, c.top + (r.top + r.bottom) / 2);
    until = ElapsedSeconds() + RealClockBound_Tests(5.0);
    while (pressed == 0 && ElapsedSeconds() < until) {
      if (NextEvent_ANSITerm(dialog.terminal, kind, character, modifiers)) {
        Process_ModDialog(&dialog, kind, character, modifiers, nullptr);
      }
    }
    EXPECT_EQ(pressed, 1);
    Shutdown_ModDialog(&dialog);
    Shutdown_PBackend();
    return;
  }
  if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  void* xtst = dlopen(kXtst, RTLD_NOW);
  if (!xtst) GTEST_SKIP() << "the X test extension library is not installed";
  dlclose(xtst);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::string cmd = "GALVORA_SDL_DIALOG_CHILD=1 xvfb-run -a -s '-screen 0 1024x768x24' '" + std::string(self) +
                    "' --gtest_filter=ModDialogSdlTest.ClickingAButtonUnderXvfbExecutesIt >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
