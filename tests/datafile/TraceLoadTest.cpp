// Loading traces: ranges and vectors, leak restoration, the replay
// corrections (zero offset, reference series, Gaussian filter against
// scipy, trace-buffer subtraction), the Y range and freeing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/datafile/LoadFixture.h"

namespace {

class TraceLoadTest : public LoadFixture {};

TEST_F(TraceLoadTest, RangesAndVectors) {
  TraceRecord* r = Stored(sweep, Ramp(50), 1);
  // The loaded count is the smaller of maxPoints and 50 - first: 40 with 100 gives 10, and 49 with
  // 5 gives 1. A first sample at or past 50, or negative, fails.
  struct Case {
    int32_t first, maxPoints;
    bool ok;
    int32_t loaded;
  } cases[] = {
      {0, 100000, true, 50}, {40, 100, true, 10}, {49, 5, true, 1},
      {50, 100, false, 0},   {60, 1, false, 0},   {-1, 10, false, 0},
  };
  for (const Case& c : cases) {
    ResetDefaults_Hooks();
    DeallocateTrace_DataFile(r);
    r->LoadedPoints = 0;
    EXPECT_EQ(LoadRawTrace_DataFile(sweep, r, heap, c.maxPoints, c.first, true, true), c.ok)
        << c.first;
    if (c.ok) {
      ASSERT_EQ(r->LoadedPoints, c.loaded);
      // LoaderInt1 keeps the first sample loaded. The ramp makes sample i equal to first + i.
      EXPECT_EQ(r->LoaderInt1, c.first);
      for (int32_t i = 0; i < c.loaded; ++i) EXPECT_EQ(r->TraceData[i], float(c.first + i));
    } else {
      EXPECT_TRUE(Said("Error: loading beyond Trace end")) << c.first;
    }
  }
  // Without alerts the refusal is silent.
  ResetDefaults_Hooks();
  // The last argument turns alerts off.
  EXPECT_FALSE(LoadRawTrace_DataFile(sweep, r, heap, 10, 50, true, false));
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
}

TEST_F(TraceLoadTest, VectorTooSmallOrMissingOrFileClosed) {
  TraceRecord* r = Stored(sweep, Ramp(50), 1);
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, r, heap, 10, 0, true, false));
  float* small = r->TraceData;
  // A larger load without a buffer cannot grow the vector.
  EXPECT_FALSE(LoadRawTrace_DataFile(sweep, r, heap, 50, 0, false, false));
  EXPECT_TRUE(Said("Error: allocated trace buffer insufficient."));
  EXPECT_EQ(r->TraceData, small);
  // With a buffer it is made anew.
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, r, heap, 50, 0, true, false));
  EXPECT_EQ(r->LoadedPoints, 50);
  // LoaderInt2 holds the vector's size in bytes: 50 floats of 4 give 200. Freeing resets it to 0.
  EXPECT_EQ(r->LoaderInt2, 200);
  DeallocateTrace_DataFile(r);
  EXPECT_EQ(r->TraceData, nullptr);
  EXPECT_FALSE(LoadRawTrace_DataFile(sweep, r, nullptr, 50, 0, true, false));
  EXPECT_TRUE(Said("Error: no trace buffer allocated."));
  // The scratch vector bounds one load.
  State_StimBase.ScratchSize = 100;
  EXPECT_FALSE(LoadRawTrace_DataFile(sweep, r, heap, 50, 0, true, false));
  EXPECT_TRUE(Said("Error: Trace too long for scratch vector."));
  State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
  Close_IOBytes(t.DataFile);
  EXPECT_FALSE(LoadRawTrace_DataFile(sweep, r, heap, 50, 0, true, false));
  EXPECT_TRUE(Said("Trace: file not opened."));
  EXPECT_FALSE(LoadRawTrace_DataFile(sweep, nullptr, heap, 50, 0, true, false));
  EXPECT_TRUE(Said("Trace is NIL."));
}

TEST_F(TraceLoadTest, ZeroOffsetSubtraction) {
  TraceRecord* r = Stored(sweep, Ramp(20), 1);
  Settings_Setup.SubtractZero = true;
  // Each sample loses ZeroData. The 0.0 pass shows a zero offset changes nothing else.
  for (double zero : {0.5, 0.0}) {
    r->ZeroData = zero;
    ASSERT_TRUE(Load(r));
    for (int32_t i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(r->TraceData[i], float(i - zero));
  }
  // With the setting off, the offset stays in the record but is not applied.
  Settings_Setup.SubtractZero = false;
  r->ZeroData = 0.5;
  ASSERT_TRUE(Load(r));
  EXPECT_EQ(r->TraceData[3], 3.0f);
}

// The zero offset is taken off each sample in 64 bits and rounded once,
// the same bits as sample by sample whatever the length (vectors and the
// rest), NaN and infinite offsets and samples included.
TEST_F(TraceLoadTest, ZeroOffsetSubtractionGivesTheBitsOfTheSampleBySampleForm) {
  uint32_t state = 99u;
  // The lengths sit around multiples of 8 and 16 so both vector loops and rests run. NaN samples
  // use the quiet NaN bit pattern 0x7fc00000.
  for (int32_t n : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 1001}) {
    for (double zero : {0.1, -3.7e5, 1e-30, std::nan(""), HUGE_VAL}) {
      std::vector<float> samples(static_cast<size_t>(n));
      for (float& x : samples) {
        state = state * 1664525u + 1013904223u;
        uint32_t bits = state;
        if (bits % 17 == 0) bits = 0x7fc00000u;  // a NaN now and then
        std::memcpy(&x, &bits, sizeof x);
      }
      std::vector<float> want = samples;
      for (float& x : want) x = static_cast<float>(static_cast<double>(x) - zero);
      // A bare record holding only data, points and offset is enough for
      // SubtractZeroData_DataFile.
      TraceRecord r{};
      r.TraceData = samples.data();
      r.LoadedPoints = n;
      r.ZeroData = zero;
      SubtractZeroData_DataFile(&r);
      EXPECT_EQ(std::memcmp(samples.data(), want.data(), sizeof(float) * static_cast<size_t>(n)), 0)
          << n << " " << zero;
    }
  }
}

TEST_F(TraceLoadTest, LeakTraceIsAddedBackUnlessSubtractLeak) {
  TraceRecord* main = Stored(sweep, Ramp(30, 10.0f), 1);
  // The leak is stored under trace number 0 and marked with LeakBit_Pulsed. main finds it through
  // LeakCount matching its TraceCount.
  TraceRecord* leak = Stored(sweep, Ramp(30, 0.0f, 0.5f), 0);
  leak->DataKind |= LeakBit_Pulsed;
  leak->ZeroData = 1.0;
  main->LeakCount = leak->TraceCount;
  main->LeakTraces = 1;
  Settings_Setup.SubtractLeak = false;
  // Loading from sample 4 gives 26 points, each main plus leak minus the leak's offset: (14 + i) +
  // (0.5 * (4 + i) - 1).
  ASSERT_TRUE(Load(main, 100, 4));
  ASSERT_EQ(main->LoadedPoints, 26);
  for (int32_t i = 0; i < 26; ++i)
    EXPECT_FLOAT_EQ(main->TraceData[i], (10.0f + 4 + i) + (0.5f * (4 + i) - 1.0f)) << i;
  EXPECT_EQ(leak->TraceData, nullptr);  // loaded into slot 0's block, not its own
  EXPECT_EQ(leak->LoadedPoints, 0);
  Settings_Setup.SubtractLeak = true;
  // With SubtractLeak, the leak is not added back: sample 5 stays 10 + 5 = 15.
  ASSERT_TRUE(Load(main));
  EXPECT_EQ(main->TraceData[5], 15.0f);
  // A single leak is used with a warning; a missing one fails the load.
  Settings_Setup.SubtractLeak = false;
  leak->LeakTraces = 2;
  ASSERT_TRUE(Load(main));
  EXPECT_TRUE(Said("Warning - using single leak instead of averaged leak."));
  // LeakCount 9 matches no stored trace, so the load fails.
  main->LeakCount = 9;
  EXPECT_FALSE(Load(main));
  EXPECT_TRUE(Said("LoadTrace - leak trace not found."));
}

TEST_F(TraceLoadTest, ReferenceSeriesSubtraction) {
  TraceRecord* r = Stored(sweep, Ramp(40, 5.0f), 1);
  // The failures walk the lookup in order: no reference series, no sweep with the same SweepCount,
  // no trace with the same number. The last load succeeds and subtracts.
  Settings_Setup.SubRefSeries = true;
  EXPECT_FALSE(Load(r));
  EXPECT_TRUE(Said("No Reference Series selected to be subtracted!"));

  SeriesRecord* ref = nullptr;
  ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, ref, 0));
  t.ReferenceSeries = ref;
  EXPECT_FALSE(Load(r));
  EXPECT_TRUE(Said("Corresponding sweep in Reference Series not found!"));
  SweepRecord* refSweep = nullptr;
  ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, ref, refSweep, 0));
  refSweep->SweepCount = sweep->SweepCount;
  EXPECT_FALSE(Load(r));
  EXPECT_TRUE(Said("Corresponding Trace in Reference Series not found!"));
  TraceRecord* other = Stored(refSweep, Ramp(40, 1.0f, 0.25f), 1);
  ASSERT_TRUE(Load(r));
  for (int32_t i = 0; i < 40; ++i) EXPECT_FLOAT_EQ(r->TraceData[i], (5.0f + i) - (1.0f + 0.25f * i));
  EXPECT_EQ(other->TraceData, nullptr);
  // Loaded from another first sample, or a slot without the bit: untouched.
  ASSERT_TRUE(Load(r, 100, 3));
  EXPECT_EQ(r->TraceData[0], 8.0f);
  Settings_Setup.DrawKind[1] &= static_cast<uint16_t>(~0x400);
  ASSERT_TRUE(Load(r));
  EXPECT_EQ(r->TraceData[0], 5.0f);
  // Unequal lengths.
  Settings_Setup.DrawKind[1] |= 0x400;
  // The reference trace holds 25 points against 40, so the load fails.
  other->DataPoints = 25;
  EXPECT_FALSE(Load(r));
  EXPECT_TRUE(Said("Traces are not of equal length!"));
}

TEST_F(TraceLoadTest, TraceBufferSubtractionAndCodesBeyondTheBuffers) {
  TraceRecord* r = Stored(sweep, Ramp(10, 100.0f), 2);
  // Static storage keeps the block and the pointer to it alive for DataHandle. The record is saved
  // and restored at the end.
  static float block[4096];
  for (int32_t i = 0; i < 10; ++i) block[i] = float(i);
  static float* cell = block;
  TraceBufferRecord& b = Buffers_TraceBuffer[1];
  const TraceBufferRecord saved = b;
  b.DataHandle = &cell;
  b.Points = 6;
  Settings_Setup.SubTBuffers = true;
  struct Case {
    int32_t code;
    float at3, at8;
  } cases[] = {{0, 103, 108}, {2, 100, 108}, {1, 103, 108}, {5, 103, 108}, {7, 103, 108}};
  for (const Case& c : cases) {
    // The slot's buffer code is cleared first. The code is then written into bits 11 and up,
    // keeping the low 11 bits.
    SetTBuffer_TraceProperty(2, 0);
    Settings_Setup.DrawKind[2] = static_cast<uint16_t>((Settings_Setup.DrawKind[2] & 0x7FF) | (c.code << 11));
    EXPECT_EQ(TBufferCorrIndex_TraceProperty(2), c.code);
    ASSERT_TRUE(Load(r)) << c.code;
    // Only code 2 subtracts here, taking buffer 1's 3 from 103. Codes 0, 1, 5 and 7 leave the
    // loaded data, and sample 8 lies past the buffer's 6 points.
    EXPECT_EQ(r->TraceData[3], c.at3) << c.code;
    EXPECT_EQ(r->TraceData[8], c.at8) << c.code;  // beyond the buffer's points
  }
  // Slots outside the table give code 0.
  EXPECT_EQ(TBufferCorrIndex_TraceProperty(37), 0);
  EXPECT_EQ(TBufferCorrIndex_TraceProperty(-1), 0);
  b = saved;
}

bool ScipyAvailable() {
  // The configured Python is asked once whether scipy.ndimage imports. The answer is cached for
  // every later test.
  static const bool ok =
      std::system(GALVORA_PYTHON " -c 'import scipy.ndimage' >/dev/null 2>&1") == 0;
  return ok;
}

TEST_F(TraceLoadTest, BandwidthFilterEqualsScipysGaussianFilter) {
  if (!ScipyAvailable()) GTEST_SKIP() << "no " GALVORA_PYTHON " with scipy";
  std::vector<float> v(300);
  for (int32_t i = 0; i < 300; ++i)
    v[i] = float(std::sin(i * 0.07) + (i % 17 == 0 ? 2.0 : 0.0) + (i > 150 ? 1.5 : 0.0));
  TraceRecord* r = Stored(sweep, v, 3);
  for (double bandwidth : {100.0, 250.0, 1000.0, 2000.0}) {
    Settings_Setup.DigBandwidth[3] = bandwidth;
    ASSERT_TRUE(Load(r));
    // fc is the bandwidth in cycles per sample. The reference sigma in samples is 0.132505 / fc,
    // so a higher bandwidth gives a narrower kernel.
    const double fc = bandwidth * r->XInterval;
    const double sigma = 0.132505 / fc;
    const std::string in = tmp + "x.f4", out = tmp + "y.f4", py = tmp + "f.py";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), 300 * 4);
    char script[1024];
    // scipy's radius is int(truncate * s + 0.5). With truncate = (r + 0.25) / s this is int(r +
    // 0.75) = r, the trunc(3.5 * s) radius. Edges repeat the nearest sample.
    std::snprintf(script, sizeof script,
                  "import numpy as np\nfrom scipy.ndimage import gaussian_filter1d\n"
                  "x = np.fromfile('%s', dtype=np.float32).astype(np.float64)\n"
                  "s = %.17g\nr = int(np.trunc(3.5 * s))\n"
                  "y = gaussian_filter1d(x, s, mode='nearest', truncate=(r + 0.25) / s)\n"
                  "y.astype(np.float32).tofile('%s')\n",
                  in.c_str(), sigma, out.c_str());
    std::ofstream(py) << script;
    ASSERT_EQ(std::system((std::string(GALVORA_PYTHON) + " " + py).c_str()), 0);
    const std::string bytes = temp_folder::Slurp(out);
    ASSERT_EQ(bytes.size(), 300u * 4);
    const auto* expected = reinterpret_cast<const float*>(bytes.data());
    for (int32_t i = 0; i < 300; ++i)
      ASSERT_NEAR(r->TraceData[i], expected[i], 2e-6) << bandwidth << " at " << i;
  }
  // Shorter than the filter's half-width: the ends still hold.
  std::vector<float> flat(3, 2.0f);
  std::vector<float> outFlat(3, 0.0f);
  ASSERT_TRUE(ApplyFilterToBuffer_DataFile(flat.data(), outFlat.data(), 3, 0.01));
  for (float x : outFlat) EXPECT_NEAR(x, 2.0f, 1e-6);
}

TEST_F(TraceLoadTest, YRangeAndSlotsAndFreeing) {
  // A single sample keeps its stored Y range and leaves LoaderByte1 at 0.
  TraceRecord* one = Stored(sweep, {4.0f}, 1);
  one->YMin = -1.0;
  one->YMax = 1.0;
  ASSERT_TRUE(Load(one));
  EXPECT_EQ(one->YMin, -1.0);
  EXPECT_EQ(one->YMax, 1.0);
  EXPECT_EQ(one->LoaderByte1, 0);
  // The NaN is skipped: the range comes from -2 and 7, and LoaderByte1 becomes 1.
  TraceRecord* r = Stored(sweep, {3.0f, NAN, -2.0f, 7.0f}, 2);
  ASSERT_TRUE(Load(r));
  EXPECT_EQ(r->YMin, -2.0);
  EXPECT_EQ(r->YMax, 7.0);
  EXPECT_EQ(r->LoaderByte1, 1);

  // Temporary loads keep the trace's record and never take its vector.
  TraceRecord* s = Stored(sweep, Ramp(8), 3);
  float* data = nullptr;
  s->ZeroData = 1.0;
  // Slot 3 from sample 2 gives 6 points in slot 3's display block. data[0] is sample 2 less the
  // offset 1.0.
  ASSERT_TRUE(LoadTempTrace_DataFile(sweep, s, 3, data, 100, 2, false, true));
  EXPECT_EQ(data, State_StimBase.DisplaySlots[3].data);
  EXPECT_EQ(s->TraceData, nullptr);
  EXPECT_EQ(s->LoadedPoints, 6);
  EXPECT_EQ(data[0], 1.0f);
  // Slot 37 is beyond the display slots, and both messages are raised.
  EXPECT_FALSE(LoadTempTrace_DataFile(sweep, s, 37, data, 100, 0, false, false));
  EXPECT_TRUE(Said("Display - too may traces to display."));
  EXPECT_TRUE(Said("LoadTempTrace - temp. allocation failed."));
  // Starting at sample 8 of 8 leaves nothing to load.
  EXPECT_FALSE(LoadTempTrace_DataFile(sweep, s, 3, data, 100, 8, false, false));
  EXPECT_TRUE(Said("LoadTempTrace - trace could not be loaded."));

  // Display numbers beyond the traces are refused by the viewer's load.
  r->TraceCount = 33;
  EXPECT_FALSE(LoadTrace_DataFile(sweep, r, heap, 10, 0, true, false));
  EXPECT_TRUE(Said("LoadTrace - trace > max. traces."));
  // Freeing the root frees every loaded trace's vector and resets LoaderInt2 to 0.
  DeallocateRoot_DataFile(t.PulsedRoot);
  for (TraceRecord* x : {one, r, s}) {
    EXPECT_EQ(x->TraceData, nullptr);
    EXPECT_EQ(x->LoaderInt2, 0);
  }
}

}  // namespace
