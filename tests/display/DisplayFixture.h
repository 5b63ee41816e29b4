// Tests of the drawing core: the data file and trees of the trace-loading
// tests, a scratch heap for the slot buffers, and under the headless back
// end a program window whose 800 x 400 drawing area draws through an
// off-screen buffer. Slots 1 and 2 are shown as lines in red and blue.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dialogs/LayerHooks.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "state/Setup.h"
#include "tests/datafile/LoadFixture.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

// Each test gets its settings and window afresh. The data of in-memory traces lives in owned, and
// a test must call Forget on their sweeps before LoadFixture deletes the trees.
class DisplayFixture : public LoadFixture {
 protected:
  static constexpr int32_t kWidth = 800, kHeight = 400;

  void SetUp() override {
    LoadFixture::SetUp();
    // The Notebook and alert texts go to the core's records, whatever the
    // window tests of this program installed before.
    kDefaultCoreHooks_Test.Install();
    InitModule_ModWindow();
    InitModule_FastGraph();
    InitModule_Display();
    InstallHooks_Display();
    Reset_Display();
    ScreenCopies_Display = 0;
    // The slot buffers come from this heap, so it is created and attached before anything is
    // drawn.
    scratchHeap = Create_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    ASSERT_NE(scratchHeap, nullptr);
    State_StimBase.ScratchHeap = scratchHeap;
    Start_PBackend(Headless_PBackend, 1024, 768);
    // Events left over from an earlier test are dropped.
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    WindowParameters p{20, 40, 20 + kWidth, 40 + kHeight, 22, 12};
    top = Create_ModWindow(0, p, 8, "Oscilloscope", true, true, true);
    ASSERT_NE(top, nullptr);
    // The on-screen window covers the whole 800 x 400 area. Pixel reads only the off-screen buffer
    // behind it.
    onScreen = CreateWindowInt_Graphics(top, 0, 0, kWidth, kHeight);
    offScreen = CreateOffscreenWindow_FastGraph(onScreen);
    ASSERT_NE(offScreen, nullptr);
    // In TearDown the drawing area is set to null first, which leaves the display with nothing to
    // draw into, and only then is the window removed.
    SetDrawingArea_OsciDialog(onScreen, offScreen);

    ProgramSettings& s = Settings_Setup;
    s.OverlayAll = s.OverlaySweeps = s.OverlayTraces = s.GrayBackTrace = false;
    s.AutoYScaling = false;
    s.FixedYScale = true;
    s.FixedXWidth = false;
    s.StartTime = 0;
    s.EndTime = 1;
    s.MultiChannels = 1;
    s.Graph3D = 0;
    s.ZeroLine = false;
    s.GridMode = 3;
    s.GridXdigits = 6;
    s.GridYdigits = 6;
    s.TestOverlay = false;
    s.ShowLeak = true;
    s.SubtractZero = false;
    s.SubtractLeak = true;
    s.SubRefSeries = false;
    s.SubTBuffers = false;
    s.OsciBackRGB = White_Graphics;
    s.GridRGB = RGBColour{0x8000, 0x8000, 0x8000};
    // Every slot starts hidden, black and fixed to −1..1. Only slots 1 and 2 are switched on
    // below.
    for (int32_t i = 0; i < kSlots_Display; ++i) {
      s.DrawKind[i] = 0;
      s.DigBandwidth[i] = 0;
      s.FixedYmin[i] = -1;
      s.FixedYmax[i] = 1;
      s.AutoGain[i] = 1;
      s.AutoOffset[i] = 0;
      s.DispGain[i] = 1;
      s.DispOffset[i] = 0;
      s.TraceRGB[i] = Black_Graphics;
      s.DimmedTraceRGB[i] = RGBColour{0xC000, 0xC000, 0xC000};
    }
    s.DrawKind[1] = s.DrawKind[2] = ShowBit_Display | VectorBit_Display;
    s.TraceRGB[1] = Red_Graphics;
    s.TraceRGB[2] = Blue_Graphics;
    // Pixel keeps the top byte of each 16-bit channel, so 0xFFFF, 0xC000, 0xC000 reads back as the
    // 0xFFC0C0 that the tests call dimmed red.
    s.DimmedTraceRGB[1] = RGBColour{0xFFFF, 0xC000, 0xC000};
    s.DimmedTraceRGB[2] = RGBColour{0xC000, 0xC000, 0xFFFF};
    State_StimBase.PageNumber = 1;
    State_StimBase.TestPulseMode = 0;
    State_StimBase.MarkedOnly = false;
    State_StimBase.Printing = false;
    State_StimBase.DrawingToClipboard = false;
    // 100 points at the default spacing of 1e-4 s fill this 0.01 s page.
    series->PageWidth = 0.01;
    Erase_Display(true, true);
  }

  void TearDown() override {
    SetDrawingArea_OsciDialog(nullptr, nullptr);
    SetLogging_PDraw(false);
    if (top) Remove_ModWindow(top);
    Shutdown_PBackend();
    Reset_Display();
    Delete_Buffer(scratchHeap);
    LoadFixture::TearDown();
  }

  // A trace held in memory (as during acquisition), display number slot,
  // with its extremes filled in.
  TraceRecord* InMemory(SweepRecord* w, std::vector<float> values, int32_t slot, double dx = 1e-4) {
    TraceRecord* r = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(t.PulsedTree, w, r, 0));
    // Moving the inner vector keeps its heap buffer, so r->TraceData stays valid even when owned
    // grows.
    owned.push_back(std::move(values));
    std::vector<float>& v = owned.back();
    r->TraceData = v.data();
    r->LoadedPoints = r->DataPoints = static_cast<int32_t>(v.size());
    r->LoaderInt1 = 0;
    r->TraceID = slot;
    r->XInterval = dx;
    r->YRange = 10;
    // The extremes are taken over finite samples only. An empty trace or one of all NaN leaves lo
    // infinite, so YMinMaxValid becomes false.
    double lo = INFINITY, hi = -INFINITY;
    for (float f : v)
      if (std::isfinite(f)) lo = std::min<double>(lo, f), hi = std::max<double>(hi, f);
    r->YMin = lo;
    r->YMax = hi;
    r->YMinMaxValid = std::isfinite(lo);
    std::memcpy(r->XUnit, "s\0\0\0\0\0\0\0", 8);
    std::memcpy(r->YUnit, "V\0\0\0\0\0\0\0", 8);
    return r;
  }
  SweepRecord* NewSweep(SeriesRecord* s) {
    SweepRecord* w = nullptr;
    EXPECT_TRUE(AddSweep_TreeTools(t.PulsedTree, s, w, 0));
    return w;
  }
  SeriesRecord* NewSeries() {
    SeriesRecord* s = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, s, 0));
    s->PageWidth = 0.01;
    return s;
  }
  // In-memory traces have no buffer of their own to give back.
  void Forget(SweepRecord* w) {
    // This must run before the trees are deleted, because the samples belong to owned.
    for (int32_t i = 1; i <= Entries_Tree(w); ++i) static_cast<TraceRecord*>(Get_Tree(w, i))->TraceData = nullptr;
  }

  uint32_t Pixel(int32_t h, int32_t v) const {
    // The coordinates are relative to the off-screen window's origin, and the result is packed as
    // 0xRRGGBB.
    RGBColour c = GetPixel_PDraw(Port_GraphBase(offScreen), offScreen->left + h, offScreen->top + v);
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
  }
  int32_t CountColour(uint32_t colour) const {
    int32_t n = 0;
    for (int32_t v = 0; v < kHeight; ++v)
      for (int32_t h = 0; h < kWidth; ++h) n += Pixel(h, v) == colour;
    return n;
  }
  // The pixel row of world y in the off-screen window's current scaling.
  int32_t Row(double y) const {
    int32_t h = 0, v = 0;
    WindowToLocal_Graphics(offScreen, offScreen->real.x1, y, h, v);
    return v - offScreen->top;
  }
  int32_t Column(double x) const {
    int32_t h = 0, v = 0;
    WindowToLocal_Graphics(offScreen, x, offScreen->real.y1, h, v);
    return h - offScreen->left;
  }
  // This only finds text drawn while SetLogging_PDraw(true) is on, and needs an exact match.
  bool Logged(const std::string& text) const {
    for (const std::string& s : LoggedTexts_PDraw())
      if (s == text) return true;
    return false;
  }

  BufferHandle scratchHeap = nullptr;
  GraphicsWindow* top = nullptr;
  GraphicsWindow* onScreen = nullptr;
  GraphicsWindow* offScreen = nullptr;
  std::vector<std::vector<float>> owned;
};

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
