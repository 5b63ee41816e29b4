// The spectra of a sweep copied into its result traces: a response that is
// the stimulus itself (a unit admittance) gives 511 points of |Y| 1; a result trace shorter than the spectrum gets only its own
// samples; a correction slot that holds no chirp average, or none, stops
// the sweep; a parent without chirp data computes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "methods/Chirp.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// With a sample interval of 1e-5 s, a segment of 4096 points lasts 40.96 ms. The spectrum's bins
// are therefore multiples of 1 / 0.04096 s = 24.4140625 Hz, the XStart the first test expects.
constexpr int32_t kPoints = 4096;

// Creates the node under parent and zero-fills the whole record, so every field the tests do not
// set starts at zero rather than at whatever Create_Tree left.
template <typename T>
T* Child(TreeHandle tree, void* parent) {
  auto* r = static_cast<T*>(Create_Tree(tree, parent));
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  return r;
}

class ChirpComputeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program-wide settings and trees are saved here and put back in TearDown, so the
    // spectroscopy switches and the built trees do not leak into other tests.
    saved = Settings_Setup;
    savedTrees = CurrTree_TreeTools;
    InitModule_Buffer();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_StimDecode();
    InitModules_Chirp();
    // The last test turns this off to show that ComputeSweep_Chirp then writes nothing.
    Settings_Setup.SpectroscopyOn = true;
    Settings_Setup.SubtractZero = false;
    CreateTrees_TreeTools(CurrTree_TreeTools);
    FileTrees& t = CurrTree_TreeTools;
    sequence = Child<Stimulation>(t.StimTree, t.StimRoot);
    sequence->NumberSweeps = 1;
    sequence->SampleInterval = 1e-5;
    sequence->ExtraFlag1 = true;
    stimulus = Child<StimChannel>(t.StimTree, sequence);
    stimulus->DacMode = 1;
    stimulus->AdcMode = 1;
    stimulus->LinkChannel = 1;
    stimulus->CompFactor = 1;
    stimulus->StimFlags = kUseForSpectroscopy_Chirp;
    stimulus->ChirpKind = 2;
    stimulus->ChirpAmplitude = 1.0;
    stimulus->ChirpMinPoints = 8;
    stimulus->ChirpSkip = 0;
    stimulus->ChanFlag3 = true;
    // The band follows from the segment and ChirpMinPoints: 1 / (4096 x 1e-5) = 24.4140625 Hz up
    // to 1 / (8 x 1e-5) = 12500 Hz.
    stimulus->ChirpStartFreq = 1.0 / (kPoints * 1e-5);
    stimulus->ChirpEndFreq = 1.0 / (8 * 1e-5);
    // Two chirp segments of class 5, each kPoints long, so the parent trace below needs 2 *
    // kPoints samples.
    for (int32_t k = 0; k < 2; ++k) {
      auto* segment = Child<StimSegment>(t.StimTree, stimulus);
      segment->SegmentClass = 5;
      segment->StoreKind = 1;
      segment->Duration = kPoints * 1e-5;
      segment->DeltaVFactor = segment->DeltaTFactor = 1.0;
    }
    GroupRecord* group = nullptr;
    AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0);
    AddSeries_TreeTools(t.PulsedTree, group, series, 0);
    AddSweep_TreeTools(t.PulsedTree, series, sweep, 0);
    sweep->SweepCount = 1;
    AddTrace_TreeTools(t.PulsedTree, sweep, parent, 1);
    // The response is the chirp itself, twice: the program's own template.
    std::vector<float> chirp(kPoints);
    int32_t pre = 0;
    // The template is one period of kPoints samples; pre is passed as 0, leaving no room before
    // the buffer.
    MakeChirpTemplate_Chirp(sequence, stimulus, nullptr, 1, kPoints * 1e-5, kPoints, chirp.data(), pre);
    samples.resize(2 * kPoints);
    // i % kPoints repeats the one period in both segments, so the response equals the stimulus and
    // the admittance is 1.
    for (int32_t i = 0; i < 2 * kPoints; ++i) samples[i] = chirp[i % kPoints];
    parent->TraceData = samples.data();
    parent->LoadedPoints = parent->DataPoints = 2 * kPoints;
    parent->XInterval = 1e-5;
    parent->SourceChannel = 1;
    parent->ADChannel = parent->ADChannel2 = 1;
    parent->LinkDAChannel = 1;
    parent->TraceID = 1;
  }
  void TearDown() override {
    ShutdownModule_Chirp();
    CurrTree_TreeTools = savedTrees;
    Settings_Setup = saved;
  }
  // A result trace of the kind holding points samples (and a guard after them).
  TraceRecord* Result(int32_t kind, int32_t points) {
    // Each result buffer is points + 16 long and filled with -7, so any write past LoadedPoints,
    // or any write at all when nothing should be computed, shows up as a changed -7.
    buffers.emplace_back(points + 16, -7.0f);
    TraceRecord* r = nullptr;
    // Appended after the sweep's last trace; TraceID then equals its 1-based position in the
    // sweep.
    AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, sweep, r, Entries_Tree(sweep) + 1);
    r->DataKind = VirtualBit_Pulsed;
    r->SourceKind = 4;
    r->SourceChannel = static_cast<int16_t>(kind);
    r->ADChannel = r->ADChannel2 = 1;
    r->LinkDAChannel = 1;
    r->TraceID = Entries_Tree(sweep);
    r->TraceData = buffers.back().data();
    r->LoadedPoints = r->DataPoints = points;
    return r;
  }
  ProgramSettings saved{};
  FileTrees savedTrees{};
  Stimulation* sequence = nullptr;
  StimChannel* stimulus = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* parent = nullptr;
  std::vector<float> samples;
  std::vector<std::vector<float>> buffers;
};

TEST_F(ChirpComputeTest, UnitAdmittanceFillsTheResultTraces) {
  TraceRecord* admit = Result(AdmitY_Chirp, 1024);
  TraceRecord* phase = Result(Phase_Chirp, 1024);
  TraceRecord* shortOne = Result(RealZ_Chirp, 100);
  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  // The spectrum has 4096 / 8 - 1 = 511 points, which fit the 1024-sample trace; LoadedPoints is
  // cut down to them.
  ASSERT_EQ(admit->LoadedPoints, 511);
  // A trace shorter than the spectrum keeps its own length, and its guard from index 100 on must
  // stay -7.
  EXPECT_EQ(shortOne->LoadedPoints, 100);
  for (int32_t i = 0; i < 511; i += 17) {
    // The shift for the latency zero-fills one sample of the period.
    EXPECT_NEAR(admit->TraceData[i], 1.0, 0.03) << i;
    EXPECT_TRUE(phase->TraceData[i] >= -180.0f && phase->TraceData[i] < 180.0f) << i;
  }
  for (int32_t i = 100; i < 116; ++i) EXPECT_EQ(shortOne->TraceData[i], -7.0f) << i;
  // The first point sits at the start frequency, 1 x 24.4140625 Hz.
  EXPECT_NEAR(admit->XStart, 24.4140625, 1e-9);
  EXPECT_EQ(std::string(phase->TraceLabel), "Phase");
}

TEST_F(ChirpComputeTest, CorrectionSlotWithoutChirpAverageStopsTheSweep) {
  Result(AdmitY_Chirp, 1024);
  // Modes 2 and 9 both name a correction slot, and in this fixture neither holds a chirp average,
  // so the sweep fails in each case.
  ChirpSettings_Chirp.CorrectionMode = 2;
  ChirpSettings_Chirp.InputSource = 1;
  EXPECT_FALSE(ComputeSweep_Chirp(series, sweep, sequence, false));
  ChirpSettings_Chirp.CorrectionMode = 9;
  EXPECT_FALSE(ComputeSweep_Chirp(series, sweep, sequence, false));
}

TEST_F(ChirpComputeTest, ParentWithoutChirpDataComputesNothing) {
  TraceRecord* admit = Result(AdmitY_Chirp, 1024);
  // No chirp segment, or no samples: nothing computed, TRUE.
  static_cast<StimSegment*>(Get_Tree(stimulus, 1))->SegmentClass = 0;
  static_cast<StimSegment*>(Get_Tree(stimulus, 2))->SegmentClass = 0;
  EXPECT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  EXPECT_EQ(admit->TraceData[0], -7.0f);
  // Only the second segment becomes a chirp again, so one chirp remains. Setting LoadedPoints to 0
  // then tests the empty parent on its own.
  static_cast<StimSegment*>(Get_Tree(stimulus, 2))->SegmentClass = 5;
  parent->LoadedPoints = 0;
  EXPECT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  EXPECT_EQ(admit->TraceData[0], -7.0f);
  // Spectroscopy off: nothing either.
  parent->LoadedPoints = 2 * kPoints;
  Settings_Setup.SpectroscopyOn = false;
  EXPECT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  EXPECT_EQ(admit->TraceData[0], -7.0f);
}

}  // namespace
