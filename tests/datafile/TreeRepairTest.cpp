// The once-only repairs of older data trees: solution indices, holdings,
// trace kinds with their conflict report, skipped by the root's flags; the
// Y ranges after opening without a temporary buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Bytes.h"
#include "tests/datafile/TreeFileFixture.h"

namespace {

// Fixture for the tree repairs. SetUp clears the pulsed root's flags so every repair runs.
// FlagsSevenRunNoRepair shows that flags of 7 skip all of them.
class TreeRepairTest : public TreeFileFixture {
 protected:
  void SetUp() override {
    TreeFileFixture::SetUp();
    root = t.PulsedRoot;
    root->RootFlags = 0;
  }
  SweepRecord* Sweep(SeriesRecord* series, int32_t n) {
    return static_cast<SweepRecord*>(Get_Tree(series, n));
  }
  TraceRecord* Trace(SeriesRecord* series, int32_t sweep, int32_t n) {
    return static_cast<TraceRecord*>(Get_Tree(Sweep(series, sweep), n));
  }
  // The first channel of the stimulation numbered by the sweep's StimCount.
  StimChannel* Channel(SweepRecord* sweep) {
    return static_cast<StimChannel*>(Get_Tree(Get_Tree(t.StimRoot, sweep->StimCount), 1));
  }
  RootRecord* root = nullptr;
};

// Sweep 1's old solution values move into its traces and are cleared in the sweep. Trace 2 of
// sweep 2 takes its values from amplifier state 2.
TEST_F(TreeRepairTest, SolutionsMoveIntoTracesFromSweepsAndOlderAmplifierStates) {
  SeriesRecord* series = AddSeries(FirstGroup(), 2, 2);
  Sweep(series, 1)->OldInternalSolution = 11;
  Sweep(series, 1)->OldExternalSolution = 12;
  Trace(series, 2, 2)->AmplIndex = 2;
  auto* ampl = GetSeries_AmplTree(series->AmplStateSeries);
  for (int32_t k = 1; k <= 2; ++k) {
    auto* state = static_cast<AmplStateRecord*>(Create_Tree(t.AmplTree, ampl));
    state->StateNumber = k;
    // Only state 2 gets Layout 2. The results show state 1's Layout of 1 contributes nothing,
    // while state 2's values are copied and then cleared, with its Layout set to 1.
    state->Layout = k == 2 ? 2 : 1;
    state->InternalSolution = 10 * k + 1;
    state->ExternalSolution = 10 * k + 2;
  }
  FixTraceSolutions_FileIO();
  EXPECT_EQ(Trace(series, 1, 1)->InternalSolution, 11);
  EXPECT_EQ(Trace(series, 1, 2)->ExternalSolution, 12);
  EXPECT_EQ(Sweep(series, 1)->OldInternalSolution, 0);
  EXPECT_EQ(Trace(series, 2, 1)->InternalSolution, 0);   // state 1 is of the present kind
  EXPECT_EQ(Trace(series, 2, 2)->InternalSolution, 21);  // uses state 2
  EXPECT_EQ(Trace(series, 2, 2)->ExternalSolution, 22);
  auto* state2 = static_cast<AmplStateRecord*>(Get_Tree(ampl, 2));
  EXPECT_EQ(state2->Layout, 1);
  EXPECT_EQ(state2->InternalSolution, 0);
  // Running this repair sets the root's flags from 0 to 1.
  EXPECT_EQ(root->RootFlags, 1);
}

TEST_F(TreeRepairTest, HoldingsComeFromTheStimulusAndSeriesWithoutSweepsAreSkipped) {
  SeriesRecord* empty = nullptr;
  // A series with no sweeps is added first. The repair must pass over it without failing.
  ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, FirstGroup(), empty, 0));
  SeriesRecord* series = AddSeries(FirstGroup(), 3, 1);
  // DAC channel 2, so the holding is expected in SweepHolding[2].
  Channel(Sweep(series, 1))->DacChannel = 2;
  FixPulsedHolding_FileIO();
  for (int32_t w = 1; w <= 3; ++w) {
    // Every sweep gets the same holding, taken from the stimulation, and every trace matches the
    // first trace's value.
    EXPECT_DOUBLE_EQ(Sweep(series, w)->SweepHolding[2], -0.07) << w;
    EXPECT_DOUBLE_EQ(Trace(series, w, 1)->Holding, Trace(series, 1, 1)->Holding) << w;
  }
  EXPECT_DOUBLE_EQ(Trace(series, 1, 1)->Holding, OldTraceHolding_StimDecode(
      Trace(series, 1, 1), Sweep(series, 1)->SweepCount,
      static_cast<Stimulation*>(Get_Tree(t.StimRoot, Sweep(series, 1)->StimCount))));
  // This repair takes the flags from 0 to 6.
  EXPECT_EQ(root->RootFlags, 6);
}

TEST_F(TreeRepairTest, FlagsSevenRunNoRepair) {
  SeriesRecord* series = AddSeries(FirstGroup(), 2, 1);
  Sweep(series, 1)->OldInternalSolution = 5;
  Trace(series, 1, 1)->Holding = 0.123;
  // With 7 in the flags, neither repair changes a field. Old solutions stay in the sweep and
  // holdings stay as set.
  root->RootFlags = 7;
  FixTraceSolutions_FileIO();
  FixPulsedHolding_FileIO();
  EXPECT_EQ(Trace(series, 1, 1)->InternalSolution, 0);
  EXPECT_EQ(Sweep(series, 1)->OldInternalSolution, 5);
  EXPECT_DOUBLE_EQ(Trace(series, 1, 1)->Holding, 0.123);
  EXPECT_DOUBLE_EQ(Sweep(series, 2)->SweepHolding[0], 0.0);
}

TEST_F(TreeRepairTest, ConflictingSlotAssignmentsAreReported) {
  SeriesRecord* series = AddSeries(FirstGroup(), 1, 3);
  // Four shown slots, identical at first in the settings and in the root.
  Settings_Setup.ShownTraces = 4;
  for (int32_t slot = 0; slot < 4; ++slot) {
    Settings_Setup.TcKind[slot] = 1;
    Settings_Setup.TcEnumerator[slot] = static_cast<int16_t>(slot);
    root->TcKind[slot] = 1;
    root->TcEnumerator[slot] = static_cast<int16_t>(slot);
  }
  // Slot 3 differs in both kind and enumerator, so it is reported. Slot 2 differs only in kind,
  // which the empty report after the second run shows is not a conflict.
  root->TcKind[3] = 2;
  root->TcEnumerator[3] = 9;  // both differ: a conflict
  root->TcKind[2] = 5;        // the enumerator is equal: none
  // The trace IDs end as 2, 2, 3. Only ID 3 uses the conflicting slot, so one report line follows
  // the two heading lines.
  for (int32_t r = 1; r <= 3; ++r) Trace(series, 1, r)->TraceID = r + 1 == 4 ? 3 : r;
  Trace(series, 1, 1)->TraceID = 2;
  FixTraceKind_FileIO();
  ASSERT_EQ(DefaultLines_Hooks.size(), 3u);
  EXPECT_EQ(DefaultLines_Hooks[0], "Conflicting Trace Assignments:");
  EXPECT_EQ(DefaultLines_Hooks[1], "          in data file         -> in application");
  EXPECT_EQ(DefaultLines_Hooks[2].rfind("trace  3: ", 0), 0u);
  // Each side is padded to a fixed width: the data file's kind/enumerator first, then the
  // application's.
  EXPECT_EQ(DefaultLines_Hooks[2], "trace  3: kind 2/9             -> kind 1/3            ");
  ASSERT_EQ(Asked_Test().size(), 1u);
  EXPECT_EQ(Asked_Test()[0].text.rfind("Trace Assignments in data file differ\rfrom the ones in ", 0), 0u);

  // Once slot 3's kind matches, only its enumerator differs. No line is logged and no question is
  // asked.
  ResetDefaults_Hooks();
  Forget();
  root->TcKind[3] = 1;
  FixTraceKind_FileIO();
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  EXPECT_TRUE(Asked_Test().empty());
}

TEST_F(TreeRepairTest, SourceChannelsAndYRangesAfterOpening) {
  // A scratch buffer is supplied, so ComputeYrange_FileIO has room to read samples.
  std::vector<uint8_t> scratch(4096);
  s.ScratchVector = scratch.data();
  s.ScratchSize = static_cast<int32_t>(scratch.size());
  OpenNew();
  const int16_t samples[4] = {-7, 300, 12, 0};
  // 4 samples of 2 bytes, 8 bytes written directly behind the header at kHeaderSize_DataFile.
  int32_t n = sizeof samples;
  ASSERT_TRUE(Write_IOBytes(t.DataFile, n, samples));
  SeriesRecord* series = AddSeries(FirstGroup(), 1, 2);
  for (int32_t r = 1; r <= 2; ++r) {
    TraceRecord* trace = Trace(series, 1, r);
    // AD channels of 0 are replaced by the stimulation's source channel.
    trace->ADChannel = trace->ADChannel2 = 0;  // a file of an older program
    trace->DataOffset = kHeaderSize_DataFile;
    trace->DataPoints = 4;
    trace->DataFormat = Int16Format_DataFile;
    trace->DataFactor = 1.0;
    // The little-endian bit is set only on a little-endian host, so the samples are read in the
    // order they were written.
    trace->DataKind = IsLittleEndian() ? LittleEndianBit_Pulsed : uint16_t{0};
  }
  // A range already marked valid is kept and not recomputed, so its YMax stays -1.
  Trace(series, 1, 2)->YMinMaxValid = true;  // known already: not loaded
  Trace(series, 1, 2)->YMax = -1.0;
  const int32_t recording =
      GetSourceChannel_TreeTools(static_cast<Stimulation*>(Get_Tree(t.StimRoot, 1)), Trace(series, 1, 1));
  ASSERT_NE(0, recording);
  ComputeYrange_FileIO();
  EXPECT_EQ(Trace(series, 1, 1)->ADChannel, recording);
  EXPECT_EQ(Trace(series, 1, 1)->ADChannel2, recording);
  EXPECT_TRUE(Trace(series, 1, 1)->YMinMaxValid);
  // With DataFactor 1, the range is the raw extremes of -7, 300, 12, 0. The samples are not kept
  // loaded afterwards.
  EXPECT_DOUBLE_EQ(Trace(series, 1, 1)->YMax, 300.0);
  EXPECT_DOUBLE_EQ(Trace(series, 1, 1)->YMin, -7.0);
  EXPECT_EQ(Trace(series, 1, 1)->TraceData, nullptr);
  EXPECT_DOUBLE_EQ(Trace(series, 1, 2)->YMax, -1.0);
}

TEST_F(TreeRepairTest, WithoutTemporaryBufferNoRangeIsComputed) {
  SeriesRecord* series = AddSeries(FirstGroup(), 1, 1);
  Trace(series, 1, 1)->ADChannel = 0;
  // A refused temporary buffer logs one line, leaves the range invalid and stops the computation.
  AllocateTempBuffer_DisplayHooks = [](int32_t, int32_t&) { return false; };
  ComputeYrange_FileIO();
  EXPECT_EQ(DefaultLines_Hooks, std::vector<std::string>{"ComputeYrange - temp. storage failed."});
  EXPECT_FALSE(Trace(series, 1, 1)->YMinMaxValid);
}

}  // namespace
