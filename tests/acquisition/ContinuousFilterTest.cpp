// The display filter of a continuous run: a page filtered chunk by chunk,
// with its state carried from chunk to chunk, equals the page filtered in
// one pass; short chunks wait; no bandwidth means no filtering; a corner
// too low is raised with its Notebook line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "datafile/DisplayHooks.h"
#include "numerics/Filter.h"
#include "tests/acquisition/AcqFixture.h"

namespace {

class ContinuousFilterTest : public AcqFixture {
 protected:
  void SetUp() override {
    AcqFixture::SetUp();
    InitModule_Filter();
    InitModule_Continuous();
    scratch.assign(1 << 14, 0.0f);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size() * 4);
    trace.TraceCount = 1;
    trace.XInterval = 1e-4;
    Run_Continuous.Traces[0] = &trace;
    Run_Continuous.PageNumber = 1;
    Run_Continuous.DisplayPoints[1] = kPage;
    slot = GetScaleIndex_DisplayHooks(&trace);
    data.resize(kPage);
    for (int32_t i = 0; i < kPage; ++i)
      data[i] = static_cast<float>(std::sin(i * 0.05) + ((i * 7919) % 13 - 6) * 0.1);
    raw = data;
    trace.TraceData = data.data();
  }
  void TearDown() override {
    InitModule_Continuous();
    AcqFixture::TearDown();
  }
  // One drawing of the page with loaded points; returns the points drawn.
  int32_t Draw(int32_t loaded) {
    trace.LoadedPoints = loaded;
    FilterTraceChunk_Continuous(&trace);
    const int32_t drawn = trace.LoadedPoints;
    RestoreFilter_Continuous(&trace);
    EXPECT_EQ(trace.LoadedPoints, loaded);
    return drawn;
  }

  static constexpr int32_t kPage = 400;
  TraceRecord trace{};
  std::vector<float> scratch, data, raw;
  int32_t slot = 0;
};

TEST_F(ContinuousFilterTest, ChunkwiseFilteringEqualsOnePassOverThePage) {
  Settings_Setup.DigBandwidth[slot] = 232.0;  // about 20 coefficients per side
  ASSERT_TRUE(SetupFilters_Continuous(&trace));
  const int32_t n = Run_Continuous.Filters[1].Filter.HalfWidth;
  ASSERT_GT(n, 10);
  int32_t drawn = 0;
  for (int32_t loaded = 50; loaded < kPage; loaded += 50) {
    drawn = Draw(loaded);
    EXPECT_LE(drawn, loaded - n) << loaded;  // the newest n points wait for more input
  }
  Run_Continuous.Finished = true;
  EXPECT_EQ(Draw(kPage), kPage);

  // The reference: the first value held before the page, the last after it.
  GaussFilterRecord f = Run_Continuous.Filters[1].Filter;
  f.HistoryBeforeStart = true;
  f.SkipEnd = false;
  std::vector<float> in(249, raw[0]);
  in.insert(in.end(), raw.begin(), raw.end());
  in.insert(in.end(), n, raw.back());
  std::vector<float> want(kPage + n);
  ASSERT_TRUE(RealParam_Filter(f, in.data() + 249, want.data(), kPage + n));
  for (int32_t i = 0; i < kPage; ++i) ASSERT_NEAR(data[i], want[i], 1e-5) << i;
}

TEST_F(ContinuousFilterTest, NoBandwidthShortChunksAndTooLowACorner) {
  Settings_Setup.DigBandwidth[slot] = 0.0;
  EXPECT_FALSE(SetupFilters_Continuous(&trace));
  EXPECT_EQ(Draw(120), 120);
  EXPECT_EQ(data, raw);

  // A chunk shorter than twice the coefficients is drawn up to the
  // filtered position only.
  Settings_Setup.DigBandwidth[slot] = 232.0;
  EXPECT_EQ(Draw(30), 0);
  EXPECT_EQ(data, raw);

  // 1 Hz at 100 us would need more than 249 coefficients a side.
  Notebook();
  Settings_Setup.DigBandwidth[slot] = 1.0;
  EXPECT_TRUE(SetupFilters_Continuous(&trace));
  EXPECT_EQ(Notebook().back(), "Filter: lowest corner frequency =       42.160 Hz");
  EXPECT_NEAR(Settings_Setup.DigBandwidth[slot], 42.16, 1e-9);
  EXPECT_EQ(Run_Continuous.Filters[1].Filter.HalfWidth, 249);
}

}  // namespace
