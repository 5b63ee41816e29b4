// Storing the chunks of a continuous sweep: contiguous and interleaved
// places in the file byte by byte, chunks cut at the trace's end, the file
// length warnings and the 2 GB stop, the end of the sweep with packing
// after a break or the sweep discarded, and a chunk whose write fails.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "core/IOBytes.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "tests/acquisition/SetupFixture.h"

namespace {

// Each test writes into Cont.dat in the temporary folder, opened writable. Traces placed from
// Start() follow the header, because StartPosition equals the header size. The run is marked
// running and storing, with no file-length limit and a zero control status. Traces made by Trace()
// are registered in Run_Continuous.Traces in call order.
class ContinuousStoreTest : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    // The clock is faked so that the five-second spacing of the length warnings can be stepped by
    // the test.
    InstallFakeClock(1000.0, 1.5e9);
    char p[256] = {};
    Assign_Strings(p, StrIn::C((tmp + "Cont.dat").c_str()));
    BundleHeader h{};
    // A failed open ends SetUp here, and gtest then skips the test body.
    ASSERT_TRUE(OpenDataFile_FileIO(p, h, true, true));
    CurrTree_TreeTools.StartPosition = kHeaderSize_DataFile;
    CurrTree_TreeTools.Writable = true;
    InitModule_DataFile();
    // 4096 zero bytes handed to StimBase as a raw pointer; the vector is a member, so it outlives
    // every call of the test.
    scratch.assign(1 << 12, 0);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    InitModule_Continuous();
    // These flags are set after the module reset, so each test starts running and storing.
    Running_Continuous = true;
    Run_Continuous.Store = true;
    // Zero here; the warning test sets its own limit.
    Settings_Setup.MaxFileBytes = 0;
    State_StimBase.ControlStatus = 0;
  }
  void TearDown() override {
    // Tests that swap the handle restore the saved one first, so this closes the handle opened in
    // SetUp.
    if (CurrTree_TreeTools.DataFile.isOpen) Close_IOBytes(CurrTree_TreeTools.DataFile);
    InitModule_Continuous();
    RemoveFakeClock();
    SetupFixture::TearDown();
  }
  // A trace of points int16 values (factor 1) at offset in the file; in a
  // sweep of the data file's tree when one is given (a record whose
  // storing is marked must be a tree record).
  TraceRecord* Trace(int32_t count, int32_t points, int32_t offset, int32_t size = 0, int32_t skip = 0,
                     SweepRecord* in = nullptr) {
    TraceRecord* t = nullptr;
    if (in) {
      // A tree record lives in the data file's tree; otherwise the record is heap-allocated and
      // freed with owned.
      t = static_cast<TraceRecord*>(Create_Tree(CurrTree_TreeTools.PulsedTree, in));
    } else {
      t = new TraceRecord{};
      owned.emplace_back(t);
    }
    // Tests read PointsDone by this count, so trace 1 is checked at PointsDone[1].
    t->TraceCount = count;
    t->DataPoints = points;
    t->DataOffset = offset;
    t->InterleaveSize = size;
    t->InterleaveSkip = skip;
    // With both factors 1, each stored int16 equals the float sample, so a Ramp of 100.. lands in
    // the file as 100, 101 and so on.
    t->CurrentFactor = 1.0;
    t->DataFactor = 1.0;
    // The label "T<count>" is what the Notebook messages and the "#" prefix on discard refer to.
    std::snprintf(t->TraceLabel, sizeof t->TraceLabel, "T%d", count);
    // The trace takes the first empty slot of Traces.
    int32_t k = 0;
    while (Run_Continuous.Traces[k]) ++k;
    Run_Continuous.Traces[k] = t;
    return t;
  }
  static std::vector<float> Ramp(int32_t from, int32_t n) {
    std::vector<float> v(n);
    for (int32_t i = 0; i < n; ++i) v[i] = static_cast<float>(from + i);
    return v;
  }
  // Reads n int16 samples, 2 bytes each, from the given byte offset of the data file.
  std::vector<int16_t> FileValues(int32_t offset, int32_t n) {
    std::vector<int16_t> v(n);
    int32_t bytes = n * 2;
    IOHandle& f = CurrTree_TreeTools.DataFile;
    EXPECT_TRUE(SetPosition_IOBytes(f, 0, offset));
    Read_IOBytes(f, bytes, v.data());
    return v;
  }
  static std::vector<int16_t> Values(int32_t from, int32_t n) {
    std::vector<int16_t> v(n);
    for (int32_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(from + i);
    return v;
  }
  int32_t Start() const { return kHeaderSize_DataFile; }

  std::vector<uint8_t> scratch;
  std::vector<std::unique_ptr<TraceRecord>> owned;
};

TEST_F(ContinuousStoreTest, ContiguousChunksLandAtTheirPlaceAndAreCutAtTheTraceEnd) {
  // Trace a takes 10 points, 20 bytes, so b at Start()+20 follows it directly.
  TraceRecord* a = Trace(1, 10, Start());
  TraceRecord* b = Trace(2, 6, Start() + 20);
  StoreTraceChunk_Continuous(a, Ramp(100, 4).data(), 4);
  StoreTraceChunk_Continuous(b, Ramp(200, 4).data(), 4);
  // 4 + 6 points fill a exactly.
  StoreTraceChunk_Continuous(a, Ramp(104, 6).data(), 6);
  // LoadedPoints is set above the trace's 6 points; the store brings it back to 6 as it cuts the
  // chunk.
  b->LoadedPoints = 8;
  // b holds 4 of its 6 points, so only 2 of these 4 are written.
  StoreTraceChunk_Continuous(b, Ramp(204, 4).data(), 4);  // 2 points too many
  EXPECT_EQ(Run_Continuous.PointsDone[1], 10);
  EXPECT_EQ(Run_Continuous.PointsDone[2], 6);
  EXPECT_EQ(b->LoadedPoints, 6);
  std::vector<int16_t> want = Values(100, 10);
  const std::vector<int16_t> second = Values(200, 6);
  want.insert(want.end(), second.begin(), second.end());
  // 16 values, a's 100..109 then b's 200..205, with no gap.
  EXPECT_EQ(FileValues(Start(), 16), want);
  // Storing a chunk marks the trace's data as little-endian.
  EXPECT_NE(a->DataKind & LittleEndianBit_Pulsed, 0);

  // A series not stored only counts.
  Run_Continuous.Store = false;
  TraceRecord* c = Trace(3, 10, Start() + 40);
  StoreTraceChunk_Continuous(c, Ramp(0, 5).data(), 5);
  EXPECT_EQ(Run_Continuous.PointsDone[3], 5);
  int32_t length = 0;
  ASSERT_TRUE(GetLength_IOBytes(CurrTree_TreeTools.DataFile, length));
  // The file still ends after b's 16 samples, 32 bytes from Start(), so nothing was written at c's
  // offset.
  EXPECT_EQ(length, Start() + 32);
}

TEST_F(ContinuousStoreTest, InterleavedChunkAcrossTwoBlockBoundariesIsWrittenInThreePieces) {
  // Two traces with blocks of 4 and 6 points: skip 20 bytes.
  TraceRecord* a = Trace(1, 600000, Start(), 8, 20);
  TraceRecord* b = Trace(2, 900000, Start() + 8, 12, 20);
  // Only with this flag does the store use the block layout.
  Run_Continuous.Interleaved = true;
  StoreTraceChunk_Continuous(a, Ramp(1, 3).data(), 3);
  StoreTraceChunk_Continuous(b, Ramp(50, 2).data(), 2);
  // Points 3..8 of a: one in block 0, four in block 1, one in block 2.
  StoreTraceChunk_Continuous(a, Ramp(4, 6).data(), 6);
  // 3 + 6 points.
  EXPECT_EQ(Run_Continuous.PointsDone[1], 9);
  const std::vector<int16_t> file = FileValues(Start(), 30);
  // Three blocks of 10 int16 each: a's 4 then b's 6. Places not yet written compare as 0.
  const std::vector<int16_t> want = {1, 2, 3, 4, 50, 51, 0, 0, 0, 0,
                                     5, 6, 7, 8, 0,  0,  0, 0, 0, 0,
                                     9, 0, 0, 0, 0,  0,  0, 0, 0, 0};
  EXPECT_EQ(file, want);
}

TEST_F(ContinuousStoreTest, LengthWarningsAreRateLimitedAndTheTwoGigabyteLimitStops) {
  // Without auto-advance the clock moves only through AdvanceFakeClock, so the first two chunks
  // fall in the same instant.
  SetFakeClockAutoAdvance(false);
  Settings_Setup.MaxFileBytes = 1000;
  TraceRecord* a = Trace(1, 4000000, Start());
  // Called once so that the later comparison sees only the warning lines.
  Notebook();
  // End at 1536 kb, again within 5 s (no line), then at 4096 kb after 5 s.
  const int32_t first = 1536 * 1024 - Start();
  std::vector<float> data(first / 2 + 10, 1.0f);
  StoreTraceChunk_Continuous(a, data.data(), first / 2);
  // Same instant as the first warning: the file grows, but no second line.
  StoreTraceChunk_Continuous(a, data.data(), 10);
  AdvanceFakeClock(5.5);
  // The chunk is placed after the points already done, so these 10 points end the file at 4096 ×
  // 1024 bytes, reported as "4 MB".
  Run_Continuous.PointsDone[1] = (4096 * 1024 - Start()) / 2 - 10;
  StoreTraceChunk_Continuous(a, data.data(), 10);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{
                            " ### Warning - file is getting too long: 1536 kb! ### ",
                            " ### Warning - file is getting too long: 4 MB! ### "}));

  // A chunk that would end beyond 2 GB is not written and stops the run.
  TraceRecord* far = Trace(2, 100, 2147483600);
  StoreTraceChunk_Continuous(far, data.data(), 40);
  EXPECT_EQ(Run_Continuous.PointsDone[2], 0);
  EXPECT_EQ(Run_Continuous.Remaining, -1);
  // 4 is the value the break tests below set themselves.
  EXPECT_EQ(State_StimBase.ControlStatus, 4);
  EXPECT_TRUE(Alerted("ATTENTION: file length is limited to 2 giga bytes ! -> Acquisition stopped."));
}

TEST_F(ContinuousStoreTest, BreakWithBreakStorePacksTheTracesFromTheSweepsFirstByte) {
  SweepRecord sweep{};
  // A sweep outside the tree is enough for packing.
  Run_Continuous.Sweep = &sweep;
  std::vector<float> buffer(16, 0.0f);
  TraceRecord* a = Trace(1, 10, Start());
  TraceRecord* b = Trace(2, 10, Start() + 20);
  a->TraceData = b->TraceData = buffer.data();
  StoreTraceChunk_Continuous(a, Ramp(10, 3).data(), 3);
  StoreTraceChunk_Continuous(b, Ramp(20, 4).data(), 4);
  // A break on a stopped run makes Stored_Continuous pack the traces.
  State_StimBase.ControlStatus = 4;
  Stopped_Continuous = true;
  ASSERT_TRUE(Stored_Continuous());
  EXPECT_EQ(a->DataOffset, Start());
  // b moves to right after a's 3 done points, 6 bytes.
  EXPECT_EQ(b->DataOffset, Start() + 6);
  // DataPoints shrink to the points actually stored.
  EXPECT_EQ(a->DataPoints, 3);
  EXPECT_EQ(b->DataPoints, 4);
  EXPECT_EQ(FileValues(Start(), 7), (std::vector<int16_t>{10, 11, 12, 20, 21, 22, 23}));
}

TEST_F(ContinuousStoreTest, FailedPackingLeavesTheTraceWhereItsDataAre) {
  // The file cannot be written while the traces are packed after a break:
  // the second trace keeps its offset, where its samples still are, and
  // the Notebook names it.
  SweepRecord sweep{};
  Run_Continuous.Sweep = &sweep;
  std::vector<float> buffer(16, 0.0f);
  TraceRecord* a = Trace(1, 10, Start());
  TraceRecord* b = Trace(2, 10, Start() + 20);
  a->TraceData = b->TraceData = buffer.data();
  StoreTraceChunk_Continuous(a, Ramp(10, 3).data(), 3);
  StoreTraceChunk_Continuous(b, Ramp(20, 4).data(), 4);
  State_StimBase.ControlStatus = 4;
  Stopped_Continuous = true;
  // A second handle on the same file, opened read-only, replaces the data file handle so the
  // packing write fails. The saved handle is restored before reading back and before TearDown
  // closes it.
  IOHandle saved = CurrTree_TreeTools.DataFile;
  IOHandle readOnly{};
  char p[256] = {};
  Assign_Strings(p, StrIn::C((tmp + "Cont.dat").c_str()));
  ASSERT_TRUE(Open_IOBytes(p, nullptr, IORead | IOShared, readOnly));
  CurrTree_TreeTools.DataFile = readOnly;
  Notebook();
  Stored_Continuous();
  CurrTree_TreeTools.DataFile = saved;
  Close_IOBytes(readOnly);
  EXPECT_EQ(a->DataOffset, Start());
  // b was not moved, so its offset still points at its samples 20..23.
  EXPECT_EQ(b->DataOffset, Start() + 20);
  EXPECT_EQ(FileValues(Start() + 20, 4), (std::vector<int16_t>{20, 21, 22, 23}));
  const std::vector<std::string> lines = Notebook();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "## ATTENTION: compacting data file failed after break ! ##"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "##            Message in trace \"T2\" ##"), lines.end());
}

TEST_F(ContinuousStoreTest, BreakBeforeOnePageOrAFailedWriteDiscardsTheSweep) {
  // Each pass adds a new series and sweep to the first group, and resets the run state that the
  // previous pass's stop changed.
  for (bool failWrite : {false, true}) {
    InitModule_Continuous();
    Running_Continuous = true;
    Run_Continuous.Store = true;
    State_StimBase.ControlStatus = 0;
    // The root's first entry serves as the group of the new series.
    void* group = Get_Tree(CurrTree_TreeTools.PulsedRoot, 1);
    auto& series = *static_cast<SeriesRecord*>(Create_Tree(CurrTree_TreeTools.PulsedTree, group));
    auto& sweep = *static_cast<SweepRecord*>(Create_Tree(CurrTree_TreeTools.PulsedTree, &series));
    sweep.SweepCount = 1;
    Assign_Strings(sweep.SweepLabel, "Sweep");
    Assign_Strings(series.SeriesLabel, "IV");
    // Storing is marked on sweep, series and trace, so discarding must clear each mark.
    SetStore_Tree(&sweep, true);
    SetStore_Tree(&series, true);
    Run_Continuous.Sweep = &sweep;
    Run_Continuous.Series = &series;
    std::vector<float> buffer(16, 0.0f);
    // A trace whose storing is marked must be a tree record, so it is made in the sweep.
    TraceRecord* a = Trace(1, 10, Start(), 0, 0, &sweep);
    a->TraceData = buffer.data();
    SetStore_Tree(a, true);
    if (failWrite) {
      // The write fails: an alert line, the run stopped, the sweep not kept.
      IOHandle saved = CurrTree_TreeTools.DataFile;
      IOHandle readOnly{};
      char p[256] = {};
      Assign_Strings(p, StrIn::C((tmp + "Cont.dat").c_str()));
      ASSERT_TRUE(Open_IOBytes(p, nullptr, IORead | IOShared, readOnly));
      CurrTree_TreeTools.DataFile = readOnly;
      StoreTraceChunk_Continuous(a, Ramp(1, 3).data(), 3);
      CurrTree_TreeTools.DataFile = saved;
      Close_IOBytes(readOnly);
      // The failed write counts no points.
      EXPECT_EQ(Run_Continuous.PointsDone[1], 0);
      EXPECT_EQ(State_StimBase.ControlStatus, 4);
      EXPECT_EQ(Notebook().back(), "## ATTENTION: writing trace \"T1\" failed ! -> Acquisition stopped. ##");
    } else {
      StoreTraceChunk_Continuous(a, Ramp(1, 3).data(), 3);
      State_StimBase.ControlStatus = 4;  // Break, BreakStore off, before one page
    }
    // Both the write failure and the early break leave the store marks cleared and the labels
    // prefixed with "#".
    ASSERT_TRUE(Stored_Continuous());
    EXPECT_FALSE(GetStore_Tree(&sweep)) << failWrite;
    EXPECT_FALSE(GetStore_Tree(a));
    EXPECT_STREQ(sweep.SweepLabel, "#Sweep");
    EXPECT_STREQ(series.SeriesLabel, "#IV");
    EXPECT_STREQ(a->TraceLabel, "#T1");
    owned.clear();
  }
}

}  // namespace
