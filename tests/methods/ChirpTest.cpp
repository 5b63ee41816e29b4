// The chirp checks with and without fix, the chirp templates, the log
// compression of spectra and the checks of result channels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "dialogs/Alert.h"
#include "dialogs/OpenDialogFixture.h"
#include "methods/Chirp.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "platform/PModal.h"
#include "state/Setup.h"

namespace {

// Deleting always the last child keeps the index passed to Get_Tree valid while the count shrinks,
// until the channel is empty.
void Clear(StimChannel* channel) {
  while (Entries_Tree(channel) > 0) {
    void* last = Get_Tree(channel, Entries_Tree(channel));
    Delete_Tree(PgfPoolTree_PgfBase, last);
  }
}

class ChirpTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_Alert();
    saved = Settings_Setup;
    InitModule_PgfPool();
    // An ASSERT here ends SetUp early; gtest then skips the test body.
    ASSERT_TRUE(GenDefPool_PgfPool());
    sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
    ASSERT_NE(sequence, nullptr);
    FillDefaultStimulation_PgfPool(sequence, "Chirp");
    sequence->SampleInterval = 1e-5;
    channel = static_cast<StimChannel*>(Get_Tree(sequence, 1));
    ASSERT_NE(channel, nullptr);
    FillDefaultChannel_PgfPool(channel);
    // Clear drops the default pool's segments, so each test builds exactly the segments it adds.
    Clear(channel);
    channel->StimFlags = kUseForSpectroscopy_Chirp;
    channel->ChirpKind = 2;
    channel->ChirpMinPoints = 8;
    channel->ChirpSkip = 1;
    channel->ChirpAmplitude = 0.01;
    // Forgets the alerts raised so far, so Alerts() sees only those raised by the test itself.
    ClearAppeared_PModal();
  }
  void TearDown() override {
    Shutdown_PgfPool();
    Settings_Setup = saved;
    Shutdown_Alert();
    OpenDialogFixture::TearDown();
  }
  // Appends the segment after the last one. Class 5 is the chirp these tests count; class 0 is the
  // constant segment that a pre-chirp needs before it.
  StimSegment* Add(uint8_t cls, double duration) {
    auto* s = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, channel));
    FillDefaultStimSegment_PgfPool(sequence, s);
    s->SegmentClass = cls;
    s->Duration = duration;
    return s;
  }
  // The index is 1-based, as with Get_Tree.
  StimSegment* Seg(int32_t i) { return static_cast<StimSegment*>(Get_Tree(channel, i)); }
  // The texts of the alerts since the last call.
  std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) out.push_back(t);
    ClearAppeared_PModal();
    return out;
  }
  bool HasAlert(const std::string& text) {
    for (const std::string& t : Alerts())
      if (t == text) return true;
    return false;
  }
  ProgramSettings saved{};
  Stimulation* sequence = nullptr;
  StimChannel* channel = nullptr;
};

// The constant first segment is ignored for the band. A 4096-point chirp gives 1 / 0.04096 =
// 24.4140625 Hz, and 8 points per cycle gives 1 / 8e-5 = 12500 Hz. The wrong values 1 and 2 are
// overwritten without an alert.
TEST_F(ChirpTest, SpectroscopyChannelGetsItsBandFromSegmentAndMinimumPoints) {
  Add(0, 0.01);
  Add(5, 4096e-5);
  Add(5, 4096e-5);
  channel->ChirpStartFreq = 1.0;
  channel->ChirpEndFreq = 2.0;
  EXPECT_TRUE(CheckChannel_Chirp(sequence, channel, false));
  EXPECT_TRUE(Alerts().empty());
  EXPECT_NEAR(channel->ChirpStartFreq, 24.4140625, 1e-9);
  EXPECT_NEAR(channel->ChirpEndFreq, 12500.0, 1e-6);
  // 4096 / 8 - 1 spectrum points at (i + 1) x the start frequency.
  EXPECT_EQ(4096 / int32_t(std::lround(channel->ChirpMinPoints)) - 1, 511);
}

// 6 is rejected without the fix and rounded up to 8 with it. The values 1, 0, NaN and -3 are
// replaced by 2 even with the fix off and no failure, which moves the end frequency to 1 / 2e-5 =
// 50000 Hz.
TEST_F(ChirpTest, MinimumPointsArePowersOfTwo) {
  Add(5, 4096e-5);
  channel->ChirpSkip = 0;
  channel->ChirpMinPoints = 6;
  EXPECT_FALSE(CheckChannel_Chirp(sequence, channel, false));
  EXPECT_TRUE(HasAlert("Chirp: min. points per cycle must be a multiple of 2 for spectroscopy chirps."));
  EXPECT_TRUE(CheckChannel_Chirp(sequence, channel, true));
  EXPECT_EQ(channel->ChirpMinPoints, 8.0);
  for (double m : {1.0, 0.0, double(NAN), -3.0}) {
    channel->ChirpMinPoints = m;
    EXPECT_TRUE(CheckChannel_Chirp(sequence, channel, false)) << m;
    EXPECT_EQ(channel->ChirpMinPoints, 2.0) << m;
    EXPECT_NEAR(channel->ChirpEndFreq, 50000.0, 1e-6) << m;
  }
}

// Lengths in points are rounded up to a power of two, starting at 128: 1000 becomes 1024, 100 and
// 0 become 128, and 1e7 becomes 1048576. Only an exact power passes unfixed without an alert.
// ChirpSkip is 0 because a single chirp is present.
TEST_F(ChirpTest, SegmentsBecomePowersOfTwoOfEqualLength) {
  struct Case {
    double points;
    double fixed;
  } cases[] = {{1000, 1024}, {100, 128}, {0, 128}, {128, 128}, {1e7, 1048576}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    Clear(channel);
    Add(5, c.points * 1e-5);
    channel->ChirpSkip = 0;
    const bool already = c.points == c.fixed;
    EXPECT_EQ(CheckChannel_Chirp(sequence, channel, false), already);
    EXPECT_EQ(Alerts().empty(), already);
    EXPECT_TRUE(CheckChannel_Chirp(sequence, channel, true));
    EXPECT_NEAR(Seg(1)->Duration / 1e-5, c.fixed, 1e-6);
  }
  // The new segment has 256 points against the fixed first one; the fix gives it the first
  // segment's duration.
  Add(5, 256e-5);
  EXPECT_FALSE(CheckChannel_Chirp(sequence, channel, false));
  EXPECT_TRUE(HasAlert("Chirp: all segments must be of equal length for Spectroscopy or quadratic chirps."));
  EXPECT_TRUE(CheckChannel_Chirp(sequence, channel, true));
  EXPECT_EQ(Seg(2)->Duration, Seg(1)->Duration);
}

// With three chirps, a skip of 3 is rejected too, so the skip must stay below the count. Each bad
// value, negative ones included, is fixed to 1.
TEST_F(ChirpTest, ChirpsToSkipAndPreChirpAreCheckedOrFixed) {
  for (int i = 0; i < 3; ++i) Add(5, 1024e-5);
  for (int32_t skip : {3, -1, 100000}) {
    channel->ChirpSkip = skip;
    EXPECT_FALSE(CheckChannel_Chirp(sequence, channel, false)) << skip;
    EXPECT_TRUE(HasAlert("Chirp: chirps to skip > number of chirps.")) << skip;
    EXPECT_TRUE(CheckChannel_Chirp(sequence, channel, true));
    EXPECT_EQ(channel->ChirpSkip, 1);
  }
  // The first segment here is a chirp, so nothing constant precedes it and the fix clears
  // PreChirp.
  channel->PreChirp = true;
  EXPECT_FALSE(CheckChannel_Chirp(sequence, channel, false));
  EXPECT_TRUE(HasAlert("Chirp: \"Pre-Chirp\" requires a preceding constant segment."));
  EXPECT_TRUE(CheckChannel_Chirp(sequence, channel, true));
  EXPECT_FALSE(channel->PreChirp);

  // A spectroscopy channel without chirp segments.
  Clear(channel);
  Add(0, 0.01);
  channel->ChirpSkip = 0;
  EXPECT_FALSE(CheckChannel_Chirp(sequence, channel, false));
  EXPECT_TRUE(HasAlert("Chirp: chirps to skip > number of chirps."));
  EXPECT_FALSE(CheckChannel_Chirp(sequence, channel, true));
  EXPECT_TRUE(HasAlert("Chirp: at least one chirp segment is needed."));
  EXPECT_EQ(channel->ChirpSkip, 0);
}

// StimFlags 0 makes this a swept chirp rather than a spectroscopy chirp, so the band is checked
// against the sampling rate: 1 / (2 x 1e-5) = 50000 Hz is the upper limit.
TEST_F(ChirpTest, FrequenciesOfSweptChirpsStayInTheBand) {
  Add(5, 0.1);
  channel->StimFlags = 0;
  struct Case {
    uint8_t kind;
    double start, end;
    const char* message;  // without fix
    double fixedStart, fixedEnd;
  } cases[] = {
      {0, 10.0, 1000.0, nullptr, 10.0, 1000.0},
      {0, -5.0, 0.0, nullptr, 0.0, 50000.0},
      {0, 100.0, 100.0, "Chirp: frequency range is zero.", 100.0, 1.0},
      {0, 60000.0, 10.0, "Chirp: start frequency must be >= min_cycle_points * sampling_frequency.", 50000.0, 10.0},
      {0, 10.0, 1e9, "Chirp: end frequency must be >= min_cycle_points * sampling_frequency.", 10.0, 50000.0},
      {1, 0.0, 100.0, "Chirp: start and end frequencies cannot be zero.", 50000.0, 100.0},
      {1, double(NAN), double(NAN), "Chirp: start and end frequencies cannot be zero.", 50000.0, 500.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    channel->ChirpKind = c.kind;
    channel->ChirpStartFreq = c.start;
    channel->ChirpEndFreq = c.end;
    EXPECT_EQ(CheckChannel_Chirp(sequence, channel, false), c.message == nullptr);
    if (c.message) {
      EXPECT_TRUE(HasAlert(c.message));
    }
    // The unfixed check may already have changed the values, as in the second case, so the
    // originals are set again before the fix runs.
    channel->ChirpStartFreq = c.start;
    channel->ChirpEndFreq = c.end;
    EXPECT_TRUE(CheckChannel_Chirp(sequence, channel, true));
    EXPECT_NEAR(channel->ChirpStartFreq, c.fixedStart, 1e-6);
    EXPECT_NEAR(channel->ChirpEndFreq, c.fixedEnd, 1e-6);
    // After the fix, the points per cycle follow the higher frequency: for 10 .. 1000 Hz, 1 /
    // (1000 x 1e-5) = 100.
    EXPECT_NEAR(channel->ChirpMinPoints, 1.0 / (std::max(c.fixedStart, c.fixedEnd) * 1e-5), 1e-6);
  }
}

// up has n + 1 samples, so up[n - i] mirrors down[i] sample for sample over the same 0.1 s.
// Without PreChirp, pre stays 0.
TEST_F(ChirpTest, FallingLinearChirpIsTheRisingOneReversed) {
  StimSegment* s = Add(5, 0.1);
  channel->ChirpKind = 0;
  const int32_t n = 10000;
  std::vector<float> up(n + 1), down(n);
  int32_t pre = 0;
  channel->ChirpStartFreq = 10.0;
  channel->ChirpEndFreq = 100.0;
  ASSERT_TRUE(MakeChirpTemplate_Chirp(sequence, channel, s, 1, 0.1, n + 1, up.data(), pre));
  channel->ChirpStartFreq = 100.0;
  channel->ChirpEndFreq = 10.0;
  ASSERT_TRUE(MakeChirpTemplate_Chirp(sequence, channel, s, 1, 0.1, n, down.data(), pre));
  EXPECT_EQ(pre, 0);
  for (int32_t i = 0; i < n; i += 97) EXPECT_NEAR(down[i], up[n - i], 2e-5) << i;
  EXPECT_NEAR(up[0], 0.0, 1e-9);
  // Exponential chirps run in the same band.
  channel->ChirpKind = 1;
  ASSERT_TRUE(MakeChirpTemplate_Chirp(sequence, channel, s, 1, 0.1, n, down.data(), pre));
  for (float v : down) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f);
}

// The segment starts 200 samples into the buffer, so a pre-chirp is written at negative offsets
// from it. pre passes in the room available, 200, and returns the length actually used.
TEST_F(ChirpTest, SpectroscopyTemplateIsThePeriodicChirpWithItsPreChirp) {
  StimSegment* before = Add(0, 0.01);
  StimSegment* s = Add(5, 1024e-5);
  (void)before;
  std::vector<float> out(1024 + 200, 7.0f);
  float* segment = out.data() + 200;
  int32_t pre = 200;
  channel->PreChirp = true;
  ASSERT_TRUE(MakeChirpTemplate_Chirp(sequence, channel, s, 1, 1024e-5, 1024, segment, pre));
  double power = 0.0;
  for (int32_t i = 0; i < 1024; ++i) power += double(segment[i]) * segment[i];
  // Scaled to the rms of a unit sine.
  EXPECT_NEAR(std::sqrt(power / 1024), std::sqrt(0.5), 0.05);
  ASSERT_GT(pre, 0);
  ASSERT_LE(pre, 200);
  for (int32_t j = 1; j <= pre; ++j)
    EXPECT_FLOAT_EQ(segment[-j], 0.5f * (segment[1024 - j - 1] + segment[1024 - j])) << j;
  // Every pre-chirp value but the last is at least 0.003.
  for (int32_t j = 1; j < pre; ++j) EXPECT_GE(segment[-j], 0.003f) << j;
  // Samples before the pre-chirp keep the 7.0 fill.
  if (pre < 200) {
    EXPECT_EQ(out[199 - pre], 7.0f);
  }
  // A segment that is no power of two has no template: zeros and FALSE.
  std::vector<float> odd(1000, 1.0f);
  pre = 0;
  EXPECT_FALSE(MakeChirpTemplate_Chirp(sequence, channel, s, 1, 1000e-5, 1000, odd.data(), pre));
  for (float v : odd) ASSERT_EQ(v, 0.0f);
}

// Groups of 1.4-fold growing width turn 511 points into 20. The first six stay single, and the
// seventh is the mean of 6, 7 and 8, which is 7.
TEST_F(ChirpTest, LogCompressionGroupsGrowGeometrically) {
  std::vector<float> v(511);
  for (int32_t i = 0; i < 511; ++i) v[i] = float(i);
  EXPECT_EQ(LogCompress_Chirp(v.data(), 511, 1.4), 20);
  for (int32_t i = 0; i <= 5; ++i) EXPECT_EQ(v[i], float(i)) << i;
  EXPECT_FLOAT_EQ(v[6], 7.0f);  // the mean of inputs 6 .. 8
  // A factor of 1 or less, or none at all, keeps every point but the last.
  for (double g : {1.0, 0.5, double(NAN)}) {
    std::vector<float> w(10, 1.0f);
    EXPECT_EQ(LogCompress_Chirp(w.data(), 10, g), 9) << g;
  }
}

// channel is the sequence's first channel, ad its second and result its third, so a LinkChannel of
// 2 points the result at ad.
TEST_F(ChirpTest, ResultChannelsNeedALinkOfCompressionOne) {
  Add(5, 1024e-5);
  auto* ad = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, sequence));
  auto* result = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, sequence));
  FillDefaultChannel_PgfPool(ad);
  FillDefaultChannel_PgfPool(result);
  ad->AdcMode = 1;
  ad->LinkChannel = 1;
  ad->CompFactor = 1;
  result->AdcMode = 4;
  result->AdcChannel = RealZ_Chirp;
  EXPECT_TRUE(IsChirpChannel_Chirp(result));
  char text[128];
  struct Case {
    int32_t link, compression;
    uint16_t flags;
    const char* message;
  } cases[] = {{0, 1, kUseForSpectroscopy_Chirp, "Chirp: there is no LINK channel."},
               {2, 4, kUseForSpectroscopy_Chirp, "Chirp: LINK channel must have a CompressionFactor = 1."},
               {2, 1, 0, "\"Use for Spectroscopy\" is not set in LINK channel of the DA-channel."},
               {2, 1, kUseForSpectroscopy_Chirp, ""}};
  for (const Case& c : cases) {
    result->LinkChannel = c.link;
    ad->CompFactor = c.compression;
    channel->StimFlags = c.flags;
    // The text is emptied before each call, so the valid case also proves that no message is
    // written.
    text[0] = 0;
    EXPECT_EQ(ValidChirpChannel_Chirp(sequence, result, StrOut(text)), c.message[0] == 0);
    EXPECT_EQ(std::string(text), c.message);
  }
  result->LinkChannel = 2;
  // Defaults depend on the result kind: RealZ_Chirp gets compression 8, and Avg_Chirp gets 1.
  GetStimDefaults_Chirp(sequence, result);
  EXPECT_EQ(result->CompFactor, 8);
  EXPECT_EQ(std::string(result->AdcUnit), "\xBD");
  result->AdcChannel = Avg_Chirp;
  GetStimDefaults_Chirp(sequence, result);
  EXPECT_EQ(result->CompFactor, 1);
  char name[16];
  GetName_Chirp(ImagZ_Chirp, StrOut(name));
  EXPECT_EQ(std::string(name), "Chirp_Imag(Z)");
  // Kind 29 is none of the named kinds and gets the name "-".
  GetName_Chirp(29, StrOut(name));
  EXPECT_EQ(std::string(name), "-");
}

}  // namespace
