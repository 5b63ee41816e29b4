// Filling every window of a 1024 x 768 screen and compositing the screen,
// once per frame, next to the honest limit: plain Cairo filling the same
// surfaces and painting them onto one 1024 x 768 image.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"

namespace {

// Six windows tiling the screen below the menu bar (frames included).
std::vector<PRect> Tiles() {
  std::vector<PRect> r;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      // Each tile is 339 x 350 with a 2-pixel gap between columns; the top skips the menu bar and
      // the title bar. For example, col 2 and row 1 give left 683, right 1022, top 417 and bottom
      // 767, which is still inside 1024 x 768.
      int32_t left = 1 + col * 341, top = 22 + 22 + row * 373;
      r.push_back(MakeRect_PTypes(left, top, left + 339, top + 350));
    }
  return r;
}

void BM_FillAndCompositeScreen(benchmark::State& state) {
  // The screen has the same size as the plain Cairo image, so both benchmarks composite the same
  // number of pixels.
  Start_PBackend(Headless_PBackend, 1024, 768);
  std::vector<PWindow*> windows;
  for (const PRect& r : Tiles())
    windows.push_back(NewWindow_PScreen(r, "Bench", true, DocumentZoom_PScreen, true, true, nullptr));
  uint16_t shade = 0;
  for (auto _ : state) {
    // The 16-bit addition wraps, so each frame gets a new colour. For example, frame 1 gives red
    // 4099 and green ~4099 = 61436.
    shade = uint16_t(shade + 4099);
    for (PWindow* w : windows) {
      PPort* p = GetWindowPort_PScreen(w);
      SetPort_PDraw(p);
      RGBForeColor_PDraw(RGBColour{shade, uint16_t(~shade), 0x8000});
      // The whole port is filled, so every pixel of each window changes each frame.
      PaintRect_PDraw(GetPortBounds_PDraw(p));
    }
    benchmark::DoNotOptimize(Composite_PScreen());
  }
  // One item is one frame: all six windows filled and then composited.
  state.SetItemsProcessed(state.iterations());
  Shutdown_PBackend();
  Shutdown_PScreen();
}
BENCHMARK(BM_FillAndCompositeScreen)->Unit(benchmark::kMicrosecond);

void BM_PlainCairoPaint(benchmark::State& state) {
  cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
  std::vector<cairo_surface_t*> windows;
  std::vector<PRect> tiles = Tiles();
  for (const PRect& r : tiles)
    windows.push_back(cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.right - r.left, r.bottom - r.top));
  double shade = 0;
  for (auto _ : state) {
    shade += 0.0625;
    // The shade steps by 1/16 and goes back to 0 after 1.0625, so the colours repeat every 17
    // frames.
    if (shade > 1) shade = 0;
    for (cairo_surface_t* s : windows) {
      cairo_t* cr = cairo_create(s);
      cairo_set_source_rgb(cr, shade, 1 - shade, 0.5);
      cairo_paint(cr);
      cairo_destroy(cr);
    }
    cairo_t* cr = cairo_create(screen);
    // The grey background is painted first, so the whole screen is rewritten each frame, not only
    // the tiles.
    cairo_set_source_rgb(cr, 0.5, 0.55, 0.6);
    cairo_paint(cr);
    for (size_t i = 0; i < windows.size(); ++i) {
      cairo_set_source_surface(cr, windows[i], tiles[i].left, tiles[i].top);
      cairo_paint(cr);
    }
    cairo_destroy(cr);
    // The flush makes Cairo finish its drawing before the pixel data is taken.
    cairo_surface_flush(screen);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(screen));
  }
  state.SetItemsProcessed(state.iterations());
  for (cairo_surface_t* s : windows) cairo_surface_destroy(s);
  cairo_surface_destroy(screen);
}
BENCHMARK(BM_PlainCairoPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
