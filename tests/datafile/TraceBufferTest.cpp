// Lent temporary blocks, the trace buffers (records, lists, operations,
// the protocol event) and the running average in memory and while storing.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/datafile/LoadFixture.h"

namespace {

class TraceBufferTest : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    // The heap is created before SetupRecords_TraceBuffer runs. TearDown deletes it only after
    // Shutdown_TraceBuffer, so the records let go of their blocks before the memory under them
    // goes away.
    State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    ASSERT_NE(State_StimBase.ScratchHeap, nullptr);
    ResetHooks_TraceBuffer();
    ASSERT_TRUE(SetupRecords_TraceBuffer());
    // The selection names the fixture's own group, series and sweep at level 3, so events and the
    // running average find the traces these tests store there.
    t.Selection.Group = group;
    t.Selection.Series = series;
    t.Selection.Sweep = sweep;
    t.Selection.Level = 3;
    // Events take whole traces unless a test turns this off. EventRefusalsAndScaling turns it off
    // to test the shown x range. Four shown traces fix the selection numbering checked in
    // RecordsNumbersAndLists.
    Settings_Setup.TBufFullTrace = true;
    Settings_Setup.ShownTraces = 4;
  }
  void TearDown() override {
    // The blocks go with the heap; the records forget them.
    Shutdown_TraceBuffer();
    Delete_Buffer(State_StimBase.ScratchHeap);
    // Hooks are reset once more so alerts or settings from this test cannot reach the next one.
    ResetHooks_TraceBuffer();
    LoadFixture::TearDown();
  }
  // Copies the first Points floats of a buffer through its double indirection DataHandle, so tests
  // can compare whole buffers with ==.
  std::vector<float> Buffer(int32_t index) const {
    const TraceBufferRecord& b = Buffers_TraceBuffer[index];
    return std::vector<float>(*b.DataHandle, *b.DataHandle + b.Points);
  }
  // Value-initialisation zeroes every other field (Kind, Offset, Clear, ReplaceTarget,
  // ScaleTarget), so only factor 1, source, target and operation count unless a test sets more.
  TraceBufferEvent Event(uint8_t source, uint8_t target, uint8_t operation) {
    TraceBufferEvent e{};
    e.Factor = 1.0;
    e.Source = source;
    e.Target = target;
    e.Operation = operation;
    return e;
  }
};

// ---- temporary blocks ----------------------------------------------------------

TEST_F(TraceBufferTest, TempBlocksRememberTheirTrace) {
  // Two traces of 10 points under different trace numbers, so a block's memory of which trace it
  // holds can be told apart.
  TraceRecord* a = Stored(sweep, Ramp(10), 1);
  TraceRecord* b = Stored(sweep, Ramp(10), 2);
  float* data = nullptr;
  int32_t bytes = 0;
  bool held = true;
  // Each step asks for a block for a trace and states whether the block should report it already
  // holds that trace. Block 3 remembers a until b takes it. Blocks 40 and 0 report not held even
  // on a repeat. Block 32 remembers.
  struct Step {
    TraceRecord* trace;
    int32_t block;
    bool held;
  } steps[] = {{a, 3, false}, {a, 3, true}, {b, 3, false}, {a, 40, false},
               {a, 40, false}, {a, 0, false}, {a, 32, false}, {a, 32, true}};
  for (const Step& s : steps) {
    ASSERT_TRUE(Get_TempBuffer(s.trace, s.block, data, bytes, held));
    EXPECT_EQ(held, s.held) << s.block;
    // Every block is 4096 floats whatever the trace's length, so bytes is always 4096 * 4 = 16384.
    EXPECT_EQ(bytes, 4096 * 4);
    ASSERT_NE(data, nullptr);
    data[4095] = 1.0f;  // the whole block is the caller's
  }
  // Forgets every remembered trace, so block 32 reports not held on its next request even for a.
  Clear_TempBuffer();
  ASSERT_TRUE(Get_TempBuffer(a, 32, data, bytes, held));
  EXPECT_FALSE(held);
  // Longer than the maximum: refused, no block touched.
  a->DataPoints = 4097;
  // Clears the recorded alerts so Said sees only the refusal that follows.
  ResetDefaults_Hooks();
  EXPECT_FALSE(Get_TempBuffer(a, 32, data, bytes, held));
  EXPECT_EQ(data, nullptr);
  EXPECT_TRUE(Said("Number of data cannot be > Max. Sample Points!"));
  // Back at 10 points, block 32 still remembers a from the request after Clear_TempBuffer.
  a->DataPoints = 10;
  ASSERT_TRUE(Get_TempBuffer(a, 32, data, bytes, held));
  EXPECT_TRUE(held);
}

// ---- records and lists ---------------------------------------------------------

TEST_F(TraceBufferTest, RecordsNumbersAndLists) {
  // Freshly set up records: selection 0; buffer index 2 is named with index + 1 as TraceBuffer_3;
  // its source is 1 and its trace label "Trace0".
  EXPECT_EQ(Selected_TraceBuffer, 0);
  EXPECT_STREQ(Buffers_TraceBuffer[2].ExportName, "TraceBuffer_3");
  EXPECT_EQ(Buffers_TraceBuffer[2].Source, 1);
  EXPECT_STREQ(Buffers_TraceBuffer[2].Trace.TraceLabel, "Trace0");
  // Buffers 0..3 map to display numbers 33..36, and anything outside maps to 0. Target_TraceBuffer
  // inverts the mapping, e.g. 35 gives 2, while 32 and 37 give -1.
  for (int32_t i = -1; i <= 4; ++i) {
    const int32_t n = Index_TraceBuffer(i);
    EXPECT_EQ(n, i >= 0 && i < 4 ? 33 + i : 0);
    if (n) { EXPECT_EQ(Target_TraceBuffer(n), i); }
  }
  EXPECT_EQ(Target_TraceBuffer(32), -1);
  EXPECT_EQ(Target_TraceBuffer(37), -1);
  // An empty buffer has no trace and yields NaN values. An index past the table, 7, also yields
  // NaN.
  EXPECT_EQ(Trace_TraceBuffer(0), nullptr);  // no data yet
  double x = 0;
  EXPECT_TRUE(std::isnan(Value_TraceBuffer(0, 0, x)));
  EXPECT_TRUE(std::isnan(Value_TraceBuffer(7, 0, x)));
  // Selections with 4 shown traces: 0..3 traces, 4 "-", 5..8 buffers.
  const int32_t numbers[] = {1, 2, 3, 4, 32, 33, 34, 35, 36};
  // Selection 4 maps to 32, the "-" entry, whose inverse is not checked. Counts 0 and 20 both fall
  // back to selection 0.
  for (int32_t s = 0; s < 9; ++s) {
    EXPECT_EQ(TraceSelectionToTraceCount_TraceBuffer(s), numbers[s]) << s;
    if (numbers[s] != 32) { EXPECT_EQ(TraceCountToTraceSelection_TraceBuffer(numbers[s]), s); }
  }
  EXPECT_EQ(TraceCountToTraceSelection_TraceBuffer(0), 0);
  EXPECT_EQ(TraceCountToTraceSelection_TraceBuffer(20), 0);
}

// ---- operations ----------------------------------------------------------------

TEST_F(TraceBufferTest, AccumulateDeaccumulateAddSubtract) {
  // Ramp(8, 2, 2) gives 2, 4, ..., 16, so index 3 holds 8. The second trace is 4 everywhere.
  Stored(sweep, Ramp(8, 2.0f, 2.0f), 1);   // 2, 4, ...
  Stored(sweep, Ramp(8, 4.0f, 0.0f), 2);   // 4 everywhere
  // Every event targets buffer 1. Source 0 is the first stored trace and source 1 the second.
  auto run = [&](uint8_t source, uint8_t op) { ExecuteEvent_TraceBuffer(Event(source, 1, op)); };
  // Into a cleared buffer, accumulating gives the trace itself.
  run(0, Accumulate_TraceBuffer);
  EXPECT_EQ(Buffer(1), Ramp(8, 2.0f, 2.0f));
  EXPECT_EQ(Buffers_TraceBuffer[1].AccumulationCount, 1);
  EXPECT_STREQ(Buffers_TraceBuffer[1].Trace.TraceLabel, "TrcBuf2");
  EXPECT_EQ(Buffers_TraceBuffer[1].Trace.TraceID, 34);
  EXPECT_TRUE(Buffers_TraceBuffer[1].Trace.DataKind & VirtualBit_Pulsed);
  // A second accumulate keeps the mean of the count traces: (8 + 4) / 2 = 6 at index 3, count 2.
  run(1, Accumulate_TraceBuffer);
  EXPECT_FLOAT_EQ(Buffer(1)[3], (8.0f + 4.0f) / 2);
  EXPECT_EQ(Buffers_TraceBuffer[1].AccumulationCount, 2);
  // Deaccumulating undoes one accumulate: (6 * 2 - 4) / 1 = 8, count 1.
  run(1, Deaccumulate_TraceBuffer);
  EXPECT_FLOAT_EQ(Buffer(1)[3], 8.0f);
  // Count 1: buffer - source and count 0; count 0: nothing.
  run(1, Deaccumulate_TraceBuffer);
  EXPECT_FLOAT_EQ(Buffer(1)[3], 4.0f);
  EXPECT_EQ(Buffers_TraceBuffer[1].AccumulationCount, 0);
  run(1, Deaccumulate_TraceBuffer);
  EXPECT_FLOAT_EQ(Buffer(1)[3], 4.0f);
  // Subtract from count 0 leaves 0; add into count 3 keeps 3.
  run(1, Subtract_TraceBuffer);
  EXPECT_EQ(Buffers_TraceBuffer[1].AccumulationCount, 0);
  EXPECT_FLOAT_EQ(Buffer(1)[3], 0.0f);
  Buffers_TraceBuffer[1].AccumulationCount = 3;
  // Adding is plain sample addition, 0 + 4 = 4, and does not touch the count.
  run(1, Add_TraceBuffer);
  EXPECT_EQ(Buffers_TraceBuffer[1].AccumulationCount, 3);
  EXPECT_FLOAT_EQ(Buffer(1)[3], 4.0f);
  EXPECT_NE(Trace_TraceBuffer(1), nullptr);
  EXPECT_EQ(Selected_TraceBuffer, 0);  // the event gives the selection back
}

TEST_F(TraceBufferTest, EventRefusalsAndScaling) {
  Stored(sweep, Ramp(6, 1.0f), 1);
  ResetDefaults_Hooks();
  // Target 4 lies beyond buffers 0..3. The event is refused with a message and buffer 0 stays
  // empty.
  ExecuteEvent_TraceBuffer(Event(0, 4, Add_TraceBuffer));
  EXPECT_TRUE(Said("Illegal target buffer in Trace Buffer event!"));
  EXPECT_EQ(Buffers_TraceBuffer[0].Points, 0);
  ExecuteEvent_TraceBuffer(Event(9, 0, Add_TraceBuffer));  // no trace 10
  EXPECT_TRUE(Said("Illegal/empty source trace/buffer in Trace Buffer event!"));
  // No message is checked here; the call only has to return.
  ExecuteEvent_TraceBuffer(Event(200, 0, Add_TraceBuffer));  // beyond the slot table
  // A source whose slot shows no points: the shown range starts beyond it.
  Settings_Setup.TBufFullTrace = false;
  // Slot 1 is the display slot of source 0. With 1e-4 per sample, x = 1.0 starts at sample 10000,
  // far beyond 6 points.
  State_StimBase.DisplaySlots[1].xMin = 1.0;
  State_StimBase.DisplaySlots[1].xMax = 1.0;
  ExecuteEvent_TraceBuffer(Event(0, 0, Add_TraceBuffer));
  EXPECT_TRUE(Said("Error while processing TraceBuffer event !"));
  EXPECT_EQ(Buffers_TraceBuffer[0].Points, 0);
  // The shown part only: x from 2e-4 to 4e-4 with 1e-4 per sample.
  State_StimBase.DisplaySlots[1].xMin = 2e-4;
  State_StimBase.DisplaySlots[1].xMax = 4e-4;
  ExecuteEvent_TraceBuffer(Event(0, 0, Add_TraceBuffer));
  EXPECT_EQ(Buffer(0), (std::vector<float>{3.0f, 4.0f, 5.0f}));
  // Scaled source, then scaled buffer.
  TraceBufferEvent e = Event(0, 2, Add_TraceBuffer);
  // Kind 1 scales the source before the add: 2 * x + 1 turns 1..6 into 3..13.
  e.Kind = 1;
  e.Factor = 2.0;
  e.Offset = 1.0;
  Settings_Setup.TBufFullTrace = true;
  ExecuteEvent_TraceBuffer(e);
  EXPECT_EQ(Buffer(2), (std::vector<float>{3, 5, 7, 9, 11, 13}));
  // No operation but ScaleTarget scales the buffer itself: 5 * 0.5 = 2.5. The factor is also kept
  // in TBufFactor for that buffer.
  e.Operation = NoOperation_TraceBuffer;
  e.ScaleTarget = 1;
  e.Factor = 0.5;
  e.Offset = 0.0;
  ExecuteEvent_TraceBuffer(e);
  EXPECT_EQ(Buffer(2)[1], 2.5f);
  EXPECT_EQ(Settings_Setup.TBufFactor[2], 0.5);
}

TEST_F(TraceBufferTest, ReplaceWritesTheBufferOverATrace) {
  // r is trace 1, source 0. The second trace, 10..15, is source 1.
  TraceRecord* r = Stored(sweep, Ramp(6, 1.0f), 1);
  Stored(sweep, Ramp(6, 10.0f), 2);
  TraceBufferEvent e = Event(1, 0, Add_TraceBuffer);
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, r, heap, 100, 0, true, false));
  e.ReplaceTarget = 1;
  // A read-only data file refuses the replace with a message.
  t.Writable = false;
  ResetDefaults_Hooks();
  ExecuteEvent_TraceBuffer(e);
  EXPECT_TRUE(Said("Trace cannot be replaced: data file is read-only."));
  t.Writable = true;
  // Clear empties buffer 0 first, so the add leaves it equal to source 1. The replace then writes
  // that over r in the file.
  e.Clear = true;
  ExecuteEvent_TraceBuffer(e);
  // Freeing r forces the next load to read the replaced data from the file rather than keep the
  // old vector.
  DeallocateTrace_DataFile(r);
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, r, heap, 100, 0, true, false));
  EXPECT_EQ(Loaded(r), Ramp(6, 10.0f));
}

// ---- running average -----------------------------------------------------------

TEST_F(TraceBufferTest, RunningAverageRefusesFiveTracesAndSkipsOneSweep) {
  // Five traces on one sweep exceed the limit of four the running average can track.
  for (int32_t i = 0; i < 5; ++i) Stored(sweep, Ramp(4), i + 1);
  ResetDefaults_Hooks();
  EXPECT_FALSE(InitAverage_TraceBuffer(3, false));
  EXPECT_TRUE(Said("Running Average cannot handle more than 4 traces and leaks!"));
  EXPECT_FALSE(Average_TraceBuffer.Active);
  // A count of 1 succeeds without starting an average, even with five traces.
  EXPECT_TRUE(InitAverage_TraceBuffer(1, false));
  EXPECT_FALSE(Average_TraceBuffer.Active);
  EXPECT_TRUE(InitAverage_TraceBuffer(5, true));  // continuous: no average
  EXPECT_FALSE(Average_TraceBuffer.Active);
}

TEST_F(TraceBufferTest, AveragingInMemoryGivesTheMean) {
  TraceRecord* a = Stored(sweep, Ramp(5), 1);
  std::vector<float> data(5);
  // TraceData points into a vector the test owns, so each repetition is written in place. It is
  // set back to null before the vector goes out of scope.
  a->TraceData = data.data();
  a->LoadedPoints = 5;
  ASSERT_TRUE(InitAverage_TraceBuffer(3, false));
  const float reps[3] = {1.0f, 2.0f, 6.0f};
  bool again = true;
  for (int32_t k = 0; k < 3; ++k) {
    ASSERT_TRUE(again);
    std::fill(data.begin(), data.end(), reps[k]);
    // ZeroData is averaged too: (0.1 + 0.2 + 0.6) / 3 = 0.3.
    a->ZeroData = reps[k] / 10;
    // Returns false once the count given to InitAverage is reached. The data then hold (1 + 2 + 6)
    // / 3 = 3.
    again = StillAveraging_TraceBuffer();
  }
  EXPECT_FALSE(again);
  EXPECT_EQ(AverageCount_TraceBuffer(), 3);
  EXPECT_FLOAT_EQ(data[2], 3.0f);
  EXPECT_NEAR(a->ZeroData, 0.3, 1e-6);
  EXPECT_EQ(a->AverageCount, 3);
  a->TraceData = nullptr;
}

// Each step of the running mean gives the bits of the sample by sample
// form g * mean + c * sample in 64 bits, rounded once, over a length that
// leaves a rest after the vectors.
TEST_F(TraceBufferTest, AveragingInMemoryGivesTheBitsOfTheSampleBySampleMean) {
  // 1003 is odd, so any vector width leaves a rest to handle after the full vectors.
  constexpr int32_t n = 1003;
  TraceRecord* a = Stored(sweep, Ramp(n), 1);
  std::vector<float> data(n), mean(n);
  a->TraceData = data.data();
  a->LoadedPoints = n;
  ASSERT_TRUE(InitAverage_TraceBuffer(4, false));
  uint32_t state = 5u;
  for (int32_t k = 1; k <= 4; ++k) {
    for (float& x : data) {
      // A linear congruential generator with a fixed seed gives the same data on every run.
      state = state * 1664525u + 1013904223u;
      // The top 24 bits are centred on zero and divided by 3, so most values are not exact in
      // float and rounding shows.
      x = static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / 3.0f;
    }
    // For repetition k the mean is (k - 1) / k of the old mean plus 1 / k of the new sample, in
    // double and rounded to float once. k = 1 takes the sample as it is.
    const double g = static_cast<double>(k - 1) / k, c = 1.0 / k;
    for (int32_t i = 0; i < n; ++i)
      mean[i] = k == 1 ? data[i] : static_cast<float>(g * mean[i] + c * data[i]);
    // The average writes the running mean back into data, which memcmp then compares bit for bit.
    StillAveraging_TraceBuffer();
    ASSERT_EQ(std::memcmp(data.data(), mean.data(), sizeof(float) * n), 0) << k;
  }
  a->TraceData = nullptr;
}

TEST_F(TraceBufferTest, AveragingWhileStoringRewritesTheFirstRepetition) {
  TraceRecord* a = nullptr;
  ASSERT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, a, 0));
  a->DataFormat = Real32Format_DataFile;
  a->TraceID = 1;
  std::vector<float> data(6);
  a->TraceData = data.data();
  a->LoadedPoints = 6;
  a->DataPoints = 6;
  // Averages while storing instead of in memory, so each repetition is written to the file.
  AverageInRAM_TraceBuffer = false;
  ASSERT_TRUE(InitAverage_TraceBuffer(4, false));
  int32_t firstOffset = -1;
  for (int32_t k = 1; k <= 4; ++k) {
    for (int32_t i = 0; i < 6; ++i) data[i] = float(k * 4 + i);
    // From the second repetition on, StoreAveraged returns true and StoreTrace_DataFile overwrites
    // the first repetition's place. The offset stays put, and the file end stays at 256 + 24, that
    // is 6 floats of 4 bytes.
    const bool replace = StoreAveraged_TraceBuffer(a);
    EXPECT_EQ(replace, k > 1);
    ASSERT_TRUE(StoreTrace_DataFile(a, replace ? 1 : 0, false, true));
    if (k == 1) firstOffset = a->DataOffset;
    EXPECT_EQ(a->DataOffset, firstOffset);
    EXPECT_EQ(t.StartPosition, 256 + 24);
    // StillAveraging is true after repetitions 1 to 3 and false after the fourth.
    EXPECT_FALSE(k < 4 ? !StillAveraging_TraceBuffer() : StillAveraging_TraceBuffer());
  }
  // The file holds the mean of the four repetitions: (4+8+12+16)/4 + i.
  a->TraceData = nullptr;
  a->LoadedPoints = 0;
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, a, heap, 100, 0, true, false));
  for (int32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(a->TraceData[i], 10.0f + i);
}

TEST_F(TraceBufferTest, BrokenAverageIsValidOnlyWhenEveryTraceWasAveraged) {
  TraceRecord* a = Stored(sweep, Ramp(5), 1);
  // Two sweeps are recorded while three repetitions were asked for. ControlStatus is set as given
  // and not interpreted.
  sweep->SweepCount = 2;
  ASSERT_TRUE(InitAverage_TraceBuffer(3, false));
  State_StimBase.ControlStatus = 4;
  // Averaged once out of two sweeps, the broken average is not valid, and the average ends.
  a->AverageCount = 1;
  FinishedAverage_TraceBuffer();
  EXPECT_FALSE(Averaged_TraceBuffer);
  EXPECT_FALSE(Average_TraceBuffer.Active);
  ASSERT_TRUE(InitAverage_TraceBuffer(3, false));
  // Averaged twice, matching the sweep count, the average is valid and the trace is cut to the
  // entry's 4 points.
  a->AverageCount = 2;
  Average_TraceBuffer.Entries[0].MaxPoints = 4;
  FinishedAverage_TraceBuffer();
  EXPECT_TRUE(Averaged_TraceBuffer);
  EXPECT_EQ(a->DataPoints, 4);
  State_StimBase.ControlStatus = 0;
}

}  // namespace
