/*
 * Tests the derived photometry traces: the names of the kinds, the fields set on a new trace, and
 * the computed background, ratio and calcium values for photometry and imaging. The fixture builds
 * its own four-level stimulus tree and two-level data tree instead of the pool. Channel 1 of the
 * sequence is the wavelength source, with 340.4 and 379.6 nm segments. Each Trace call appends a
 * channel of a kind and a trace whose ADChannel is that channel's index and whose points live in
 * the fixture's buffers. Compute passes the trace's channel, the series and the sweep to
 * ComputePhotoTraces_Photometry and returns the count as the call left it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "tests/pgf_editor/PoolFixture.h"

namespace {

// A sweep of traces recorded by a sequence whose channels 2.. are
// photometry channels; channel 1 is the wavelength source.
class PhotoTracesTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    Settings_Setup.PhotoKind = 4;
    Settings_Setup.ImagingKind = 0;
    InitModule_Photometry();
    InitParams_79(Settings_Setup.Photo, 4);
    // Record sizes for root, sequence, channel and segment, the four levels of the stimulus tree.
    const int32_t stim[4] = {int32_t(sizeof(StimRoot)), int32_t(sizeof(Stimulation)), int32_t(sizeof(StimChannel)),
                             int32_t(sizeof(StimSegment))};
    stimTree = Define_Tree("PhotoStim", 4, stim, stim, nullptr, nullptr, nullptr);
    // A root is created first, and the sequence under it.
    seq = static_cast<Stimulation*>(Create_Tree(stimTree, Create_Tree(stimTree, nullptr)));
    seq->SampleInterval = 1e-4;
    const int32_t data[2] = {int32_t(sizeof(SweepRecord)), int32_t(sizeof(TraceRecord))};
    dataTree = Define_Tree("PhotoData", 2, data, data, nullptr, nullptr, nullptr);
    sweep = static_cast<SweepRecord*>(Create_Tree(dataTree, nullptr));
    sweep->SweepCount = 1;
    // A fresh series starts with empty user parameter names, which the missing-source test relies
    // on.
    series = {};
    source = Channel(0);
    source->StimFlags = 1u << 4;
    for (double nm : {340.4, 379.6}) {
      auto* s = static_cast<StimSegment*>(Create_Tree(stimTree, source));
      s->Voltage = nm, s->Duration = 0.005;
    }
  }
  void TearDown() override {
    for (auto& b : buffers) b.clear();
    Shutdown_Tree(dataTree);
    Shutdown_Tree(stimTree);
    PoolFixture::TearDown();
  }
  StimChannel* Channel(int32_t kind) {
    auto* c = static_cast<StimChannel*>(Create_Tree(stimTree, seq));
    c->PhotoIndex = kind;
    c->LinkChannel = 1;
    return c;
  }
  // A trace of a new channel of that kind holding the values.
  TraceRecord* Trace(int32_t kind, std::vector<float> values) {
    Channel(kind);
    auto* t = static_cast<TraceRecord*>(Create_Tree(dataTree, sweep));
    // The trace's AD channel is the index of the channel just appended, which is how ChannelOf
    // finds it again.
    t->ADChannel = t->ADChannel2 = Entries_Tree(seq);
    t->LinkDAChannel = 1;
    buffers.push_back(std::move(values));
    // The trace reads and writes straight into the fixture's vector, so tests inspect buffers[i]
    // after a computation.
    t->TraceData = buffers.back().data();
    t->LoadedPoints = t->DataPoints = int32_t(buffers.back().size());
    return t;
  }
  StimChannel* ChannelOf(TraceRecord* t) { return static_cast<StimChannel*>(Get_Tree(seq, t->ADChannel)); }
  // The call can change count; returning it lets tests see how many points were settled on.
  int32_t Compute(TraceRecord* t, int32_t count, bool loaded = true) {
    ComputePhotoTraces_Photometry(seq, ChannelOf(t), &series, sweep, t, count, loaded);
    return count;
  }

  TreeHandle stimTree = nullptr, dataTree = nullptr;
  Stimulation* seq = nullptr;
  StimChannel* source = nullptr;
  SweepRecord* sweep = nullptr;
  SeriesRecord series;
  std::vector<std::vector<float>> buffers = std::vector<std::vector<float>>();
};

TEST_F(PhotoTracesTest, Names) {
  struct Case {
    int32_t kind;
    const char* name;
  };
  // Photometry kinds run 1 to 5 and imaging kinds 11 to 15. Above 15 they repeat every five: 16
  // and 20 name like 11 and 15, and the largest int32 lands on W2 like 12. Kinds 0, 6 and 10 have
  // no name.
  for (const Case c : {Case{1, "Photo_W1"}, Case{4, "Photo_R"}, Case{11, "Image_W1"}, Case{15, "Image_Ca"},
                       Case{16, "Image_W1"}, Case{20, "Image_Ca"}, Case{0, "Unknown_Photomode"},
                       Case{6, "Unknown_Photomode"}, Case{10, "Unknown_Photomode"},
                       Case{2147483647, "Image_W2"}}) {
    char name[32] = "";
    GetName_Photometry(c.kind, StrOut(name));
    EXPECT_STREQ(c.name, name) << c.kind;
  }
}

TEST_F(PhotoTracesTest, NewTracesGetTheirLabelsAndPlaces) {
  buffers.reserve(8);
  TraceRecord* w1 = Trace(1, {0});
  TraceRecord* w2 = Trace(2, {0});
  TraceRecord* ratio = Trace(4, {0});
  TraceRecord* ca = Trace(5, {0});
  for (TraceRecord* t : {w1, w2, ratio, ca}) FillTraceFields_Photometry(&series, sweep, t, seq, ChannelOf(t));
  EXPECT_STREQ("W340", w1->TraceLabel);
  EXPECT_STREQ("W380", w2->TraceLabel);
  EXPECT_STREQ("Ratio", ratio->TraceLabel);
  EXPECT_EQ(10.024, ratio->YRange);
  EXPECT_DOUBLE_EQ(0.005, ratio->TimeOffset);  // between the middles of the two segments
  EXPECT_STREQ("Ca", ca->TraceLabel);
  EXPECT_EQ(0.0001024, ca->YRange);
}

TEST_F(PhotoTracesTest, RatioCalciumAndBackgrounds) {
  buffers.reserve(8);
  PhotoParams& p = Settings_Setup.Photo;
  // Backgrounds are subtracted in place: W1 3,3,5 minus 1 gives 2,2,4, and W2 1.5,1.5,2.5 minus
  // 0.5 gives 1,1,2. The ratios 2/1 and 4/2 are then all 2.
  p.Background1 = 1, p.Background2 = 0.5, p.Rmin = 0.5, p.Rmax = 4, p.Kd = 1e-6;
  TraceRecord* w1 = Trace(1, {3, 3, 5});
  TraceRecord* w2 = Trace(2, {1.5, 1.5, 2.5});
  TraceRecord* ratio = Trace(4, {0, 0, 0});
  TraceRecord* ca = Trace(5, {0, 0, 0});
  EXPECT_EQ(3, Compute(w1, 3));
  EXPECT_EQ(50, Compute(w2, 50));  // a count above the points starts at the first point
  EXPECT_EQ(std::vector<float>({2, 2, 4}), buffers[0]);
  EXPECT_EQ(std::vector<float>({1, 1, 2}), buffers[1]);
  EXPECT_EQ(3, Compute(ratio, 3));
  EXPECT_EQ(std::vector<float>({2, 2, 2}), buffers[2]);
  // Calcium from a ratio of 2 is Kd*(R-Rmin)/(Rmax-R) = 1e-6*1.5/2 = 7.5e-7; a count of 2 leaves
  // the third point at 0.
  EXPECT_EQ(2, Compute(ca, 2));
  EXPECT_FLOAT_EQ(7.5e-7f, buffers[3][0]);
  EXPECT_FLOAT_EQ(7.5e-7f, buffers[3][1]);
  EXPECT_EQ(0.0f, buffers[3][2]);
  const char* names[6] = {"Photo1_Background", "Photo2_Background", "Photo3_Background",
                          "PhotoCa_Kd",        "PhotoCa_Rmin",      "PhotoCa_Rmax"};
  // Photo3's background was never set and reads 0.
  const double values[6] = {1, 0.5, 0, 1e-6, 0.5, 4};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(names[i], series.UserParam[i].Name);
    EXPECT_EQ(values[i], series.UserParamValue[i]);
  }
  // A later part of the trace only.
  p.Background2 = 0.25;
  // A count of 1 covers the last point only, which already had the first background taken off: 2 -
  // 0.25 = 1.75.
  EXPECT_EQ(1, Compute(w2, 1));
  EXPECT_EQ(std::vector<float>({1, 1, 1.75f}), buffers[1]);
  // A W2 of zeros gives infinite ratios, and nothing breaks.
  std::fill(buffers[1].begin(), buffers[1].end(), 0.0f);
  EXPECT_EQ(3, Compute(ratio, 3));
  EXPECT_TRUE(std::isinf(buffers[2][0]));
}

TEST_F(PhotoTracesTest, ContinuationComputesThePointsW1HasBeyondTheRatio) {
  buffers.reserve(8);
  TraceRecord* w1 = Trace(1, std::vector<float>(120, 6.0f));
  Trace(2, std::vector<float>(120, 3.0f));
  TraceRecord* ratio = Trace(4, std::vector<float>(120, -1.0f));
  ratio->LoadedPoints = 100;
  // The ratio holds 100 loaded points and W1 holds 120, so the 20 beyond are computed as 6/3 = 2,
  // and point 99 keeps -1.
  EXPECT_EQ(20, Compute(ratio, 0));
  EXPECT_EQ(-1.0f, buffers[2][99]);
  EXPECT_EQ(2.0f, buffers[2][100]);
  EXPECT_EQ(2.0f, buffers[2][119]);
  // W1 shorter than the ratio: nothing to do.
  w1->LoadedPoints = 80;
  EXPECT_EQ(0, Compute(ratio, 0));
  // A count above both sources.
  w1->LoadedPoints = 110;
  // The count of 200 is cut to W1's 110 loaded points.
  EXPECT_EQ(110, Compute(ratio, 200));
}

TEST_F(PhotoTracesTest, MissingSourcesLeaveTheTraceAsItWas) {
  buffers.reserve(8);
  TraceRecord* ratio = Trace(4, {7});
  // Empties the notebook so each comparison sees only the newest line.
  Notebook();
  // With no W1 the count stays 5, the point keeps 7, and no user parameters are written.
  EXPECT_EQ(5, Compute(ratio, 5));
  EXPECT_EQ(7.0f, buffers[0][0]);
  EXPECT_EQ(std::vector<std::string>{"Photometry: Photo_W1 trace not found"}, Notebook());
  EXPECT_STREQ("", series.UserParam[0].Name);
  TraceRecord* w1 = Trace(1, {4});
  w1->TraceID = -1;  // fails to load
  // With loaded false, the W1 trace of ID -1 still counts as missing; with loaded true, the check
  // gets past W1 and stops at the absent W2.
  EXPECT_EQ(5, Compute(ratio, 5, false));
  EXPECT_EQ(std::vector<std::string>{"Photometry: Photo_W1 trace not found"}, Notebook());
  EXPECT_EQ(5, Compute(ratio, 5, true));
  EXPECT_EQ(std::vector<std::string>{"Photometry: Photo_W2 trace not found"}, Notebook());
}

TEST_F(PhotoTracesTest, ImagingTracesOfARoi) {
  buffers.reserve(8);
  // Imaging kind 1 turns the source into a camera of four cycles with its own output.
  Settings_Setup.ImagingKind = 1;
  StimChannel* camera = source;
  camera->PhotoMaxCycles = 4;
  camera->DacMode = 1;
  // Camera cycle: start wait, then dead, exposure, gap for two wavelengths.
  for (int32_t n = 3; n <= 10; ++n) {
    auto* s = static_cast<StimSegment*>(Create_Tree(stimTree, camera));
    s->Duration = (n == 3 || n == 6) ? 0.004 : n == 9 ? 0 : 0.001;
    if (n == 6) s->Voltage = 380.9;
  }
  static_cast<StimSegment*>(Get_Tree(camera, 3))->Voltage = 340.2;
  TraceRecord* w2 = Trace(12, {0});
  StimChannel* w2Channel = ChannelOf(w2);
  w2Channel->AdcChannel = 37;  // ROI 2, W2
  w2Channel->CompFactor = 100;
  sweep->SweepCount = 3;
  FillTraceFields_Photometry(&series, sweep, w2, seq, w2Channel);
  EXPECT_STREQ("W380_2", w2->TraceLabel);
  EXPECT_EQ(37, w2->SourceChannel);
  // One point per cycle: PhotoMaxCycles of 4 gives 4 data points.
  EXPECT_EQ(4, w2->DataPoints);
  EXPECT_EQ(2 * 4 * 2, w2->TraceSpareInt2);  // two frames per cycle, two sweeps before
  EXPECT_EQ(1.0, w2->YRange);                // the ROI range of the settings
  EXPECT_STREQ("PhotoCa_Rmax", series.UserParam[5].Name);
  // With the virtual bit added, the trace counts as an imaging trace.
  w2->DataKind |= VirtualBit_Pulsed;
  EXPECT_TRUE(IsImagingTrace_Photometry(w2));

  // The ratio of ROI 3 (kind 44) takes kinds 41 and 42.
  TraceRecord* a = Trace(11, {6});
  TraceRecord* b = Trace(12, {2});
  TraceRecord* r = Trace(14, {0});
  // 41, 42 and 44 sit five numbers on from ROI 2's W2 at 37, as ROI 3's W1, W2 and ratio.
  a->SourceChannel = 41, b->SourceChannel = 42, r->SourceChannel = 44;
  for (TraceRecord* t : {a, b, r}) t->DataKind |= VirtualBit_Pulsed;
  int32_t count = 1;
  // A channel outside the tree serves here: the ratio of the traces with source channels 41 and 42
  // is 6/2 = 3.
  StimChannel ratioChannel = {};
  ratioChannel.PhotoIndex = 14;
  ComputePhotoTraces_Photometry(seq, &ratioChannel, &series, sweep, r, count, true);
  EXPECT_EQ(3.0f, buffers.back()[0]);
}

}  // namespace

namespace {

// A sequence outside the stimulus pool (here: the fixture's own tree) is
// never given records of the pool's tree.
TEST_F(PhotoTracesTest, ASequenceOutsideThePoolIsNotExpanded) {
  source->DacMode = 1;
  source->PhotoSegmentNo = 2, source->PhotoMaxCycles = 3, source->PhotoAdaptMax = false;
  for (int32_t n = 1; n <= 2; ++n) static_cast<StimSegment*>(Get_Tree(source, n))->Duration = 0.05;
  char text[128] = "";
  // Three cycles of two 50 ms segments would make six segments, but the records belong to the
  // fixture's tree; the failure leaves the source at two.
  EXPECT_FALSE(ExpandPhotoChannel_36(seq, source, StrOut(text)));
  EXPECT_STREQ("Expand Photo/Imaging channel: failed to expand channel.", text);
  EXPECT_EQ(2, Entries_Tree(source));
}

}  // namespace
