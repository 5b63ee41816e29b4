// The pixels of sweeps shown from memory, pinned: each case draws one or
// two sweeps just recorded (their samples in the acquisition's buffers)
// and compares a checksum of the whole off-screen picture with the one
// recorded when the drawing was known good. A repaint of the last
// sweep must give the same picture again. Cases cover point and column
// form (few and many samples per pixel), overlaid sweeps, both axes'
// scales, values clipped at the window's edges, gaps and markers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Tree.h"
#include "datafile/SharedSamples.h"
#include "platform/PDraw.h"
#include "tests/display/DisplayFixture.h"

namespace {

class DisplayPictureTest : public DisplayFixture {
 protected:
  void TearDown() override {
    for (SweepRecord* w : sweeps) Forget(w);
    Forget_SharedSamples();
    DisplayFixture::TearDown();
  }
  // FNV-1a over every pixel of the off-screen picture.
  uint64_t Checksum() const {
    uint64_t h = 1469598103934665603ull;
    for (int32_t v = 0; v < kHeight; ++v)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t p = Pixel(x, v);
        for (int32_t k = 0; k < 3; ++k) {
          h ^= (p >> (8 * k)) & 0xFF;
          h *= 1099511628211ull;
        }
      }
    return h;
  }
  // A sweep of series s whose trace in slot k (1 or 2) has n samples
  // v(k, i) across the page, each trace in a buffer of the acquisition's
  // block noted for it.
  SweepRecord* Sweep(SeriesRecord* s, int32_t n, const std::function<float(int32_t, int32_t)>& v, int32_t traces = 2) {
    SweepRecord* w = NewSweep(s);
    sweeps.push_back(w);
    if (used == 0) Lend_SharedSamples(block.data(), int64_t(block.size() * sizeof(float)));
    for (int32_t k = 1; k <= traces; ++k) {
      std::vector<float> values(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) values[size_t(i)] = v(k, i);
      TraceRecord* r = InMemory(w, values, k, s->PageWidth / n);
      EXPECT_LE(used + size_t(n), block.size());
      std::copy(values.begin(), values.end(), block.begin() + std::ptrdiff_t(used));
      r->TraceData = block.data() + used;
      Hold_SharedSamples(r->TraceData, n * int32_t(sizeof(float)), r);
      used += size_t(n);
    }
    return w;
  }
  bool FromTheBlock(int32_t slot) const {
    const float* d = State_StimBase.DisplaySlots[slot].data;
    return d >= block.data() && d < block.data() + block.size();
  }
  std::vector<SweepRecord*> sweeps;
  std::vector<float> block = std::vector<float>(1000000);
  size_t used = 0;
};

float Wave(int32_t k, int32_t i, int32_t n) {
  return float(0.8 * std::sin(6.283 * 3 * i / n + k) + 0.05 * std::sin(0.37 * i * k));
}

TEST_F(DisplayPictureTest, SweepsFromMemoryKeepTheirPixels) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    uint64_t checksum;
    uint64_t repainted;  // 0: the same picture as drawn
  };
  const Case cases[] = {
      {"300 points, lines",
       [this] {
         SweepRecord* w = Sweep(series, 300, [](int32_t k, int32_t i) { return Wave(k, i, 300); });
         ASSERT_TRUE(Sweep_Display(group, series, w, false, false, true));
       },
       0x56581ba506af4645ull, 0},
      {"200000 points, column form",
       [this] {
         SweepRecord* w = Sweep(series, 200000, [](int32_t k, int32_t i) { return Wave(k, i, 200000); });
         ASSERT_TRUE(Sweep_Display(group, series, w, false, false, true));
       },
       0x96c8dd3d2fadaf31ull, 0},
      {"clipped values and gaps",
       [this] {
         SweepRecord* w = Sweep(series, 5000, [](int32_t k, int32_t i) {
           if (i % 997 < 40 && k == 1) return NAN;
           return float(3 * Wave(k, i, 5000));  // beyond the window of -1..1
         });
         ASSERT_TRUE(Sweep_Display(group, series, w, false, false, true));
       },
       0x265aa134137d4853ull, 0},
      {"two sweeps overlaid",
       [this] {
         Settings_Setup.OverlaySweeps = true;
         SweepRecord* a = Sweep(series, 20000, [](int32_t k, int32_t i) { return Wave(k, i, 20000); });
         SweepRecord* b = Sweep(series, 20000, [](int32_t k, int32_t i) { return -0.5f * Wave(k, i, 20000); });
         ASSERT_TRUE(Sweep_Display(group, series, a, false, false, true));
         ASSERT_TRUE(Sweep_Display(group, series, b, false, false, true));
       },
       0xa0338832264c86cdull, 0xf97eb6241d1a6f99ull},
      {"X page and fixed Y scale moved",
       [this] {
         Settings_Setup.StartTime = 0.25;
         Settings_Setup.EndTime = 0.6;
         Settings_Setup.FixedYmin[1] = -0.3;
         Settings_Setup.FixedYmax[1] = 0.9;
         Settings_Setup.FixedYmin[2] = -2;
         Settings_Setup.FixedYmax[2] = 0.5;
         SweepRecord* w = Sweep(series, 50000, [](int32_t k, int32_t i) { return Wave(k, i, 50000); });
         ASSERT_TRUE(Sweep_Display(group, series, w, false, false, true));
       },
       0x11d7f91eb3c8c8d5ull, 0},
      {"amplifier range with gain and offset, markers",
       [this] {
         Settings_Setup.FixedYScale = false;
         Settings_Setup.DispGain[1] = 8;
         Settings_Setup.DispOffset[1] = 0.02;
         Settings_Setup.DrawKind[2] = ShowBit_Display | MarkerPlusBit_Display;
         SweepRecord* w = Sweep(series, 120, [](int32_t k, int32_t i) { return Wave(k, i, 120); });
         ASSERT_TRUE(Sweep_Display(group, series, w, false, false, true));
       },
       0xef768d2d0e65e9ull, 0},
      {"a page longer than the slot holds",
       [this] {
         State_StimBase.MaxSamplePoints = 4096;
         SweepRecord* w = Sweep(series, 20000, [](int32_t k, int32_t i) { return Wave(k, i, 20000); });
         ASSERT_TRUE(Sweep_Display(group, series, w, false, false, true));
       },
       0x1562a8b6a61ed9e7ull, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    owned.clear();
    sweeps.clear();
    used = 0;
    SetUp();
    State_StimBase.MaxSamplePoints = 250000;
    c.draw();
    ASSERT_GT(CountColour(kRed), 0);
    EXPECT_TRUE(FromTheBlock(1) && FromTheBlock(2));
    const uint64_t drawn = Checksum();
    EXPECT_EQ(drawn, c.checksum) << std::hex << drawn;
    // The oscilloscope's repaint draws the last sweep again from what the
    // slots keep.
    Erase_Display(true, true);
    LastSweep_Display();
    const uint64_t repainted = Checksum();
    EXPECT_EQ(repainted, c.repainted ? c.repainted : drawn) << std::hex << repainted;
  }
}

}  // namespace
