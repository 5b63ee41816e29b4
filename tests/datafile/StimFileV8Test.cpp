/*
 * Checks version-8 pgf stimulation files: record sizes per level, version questions, and reading
 * sequences and segments of versions 5, 6 and 8 in either byte order. It also checks writing back,
 * damaged images, and the StimDecodeV8 functions that derive increments, durations, levels,
 * holdings, sample positions and output counts. Files are built with TreeImage from Layout records
 * and loaded through the fixture's Load into tree and root. Decoding tests build their sequences
 * directly in memory through NewSequence and Add.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "datafile/StimDecodeV8.h"
#include "datafile/StimFileV8.h"
#include "tests/datafile/V8Fixture.h"

namespace {

// File block sizes for levels 0, 1 and 2: root, sequence and segment.
const std::vector<int32_t> kPgfSizes = {2, 408, 50};

// A 408-byte version-8 sequence. Each trigger at 120 + 28*i holds segment, time, duration,
// amplitude and, at +26, a 16-bit word. Its low byte reads as Output and its high byte as
// OutputHigh, so 0x0207 gives 7 and 2.
Layout SequenceV8(bool big) {
  Layout l(408, big);
  l.Text(0, "file.pgf");
  l.Text(14, "IV-curve");
  l.F64(28, 1e-4);
  l.F64(36, 0.2);
  l.F64(44, 1.0);
  l.I32(52, 5);
  l.I32(56, 1);
  l.Text(68, "NIL");
  l.I32(90, 4);
  l.F64(94, -0.25);
  l.F64(102, -0.1);
  l.I8(110, 1);
  l.I8(111, 2);
  l.F64(112, 0.05);
  for (int i = 0; i < 3; ++i) {
    const size_t t = 120 + 28 * i;
    l.I16(t, static_cast<int16_t>(i + 1));
    l.F64(t + 2, 0.001 * (i + 1));
    l.F64(t + 10, 0.002);
    l.F64(t + 18, 5.0 + i);
    l.U16(t + 26, static_cast<uint16_t>(0x0100 * (i + 1) + (i == 0 ? 1 : 5 + 2 * i)));
  }
  l.I16(204, 3);
  l.I16(206, 2);
  l.I16(208, 3);
  l.I8(210, 1);
  l.I8(211, 2);
  l.I32(212, 4000);
  l.I32(216, 5000);
  l.I16(220, 2);
  l.I8(223, 1);
  l.I8(225, 1);
  l.I16(226, 1);
  l.I16(228, 2);
  l.I16(230, 9);
  l.Text(232, "pA");
  l.Text(234, "mV");
  l.F32(236, 0.005f);
  l.I8(240, 1);
  l.I8(241, 1);
  l.U16(242, 0x8002);
  l.F64(244, 0.01);
  l.F64(252, 0.02);
  l.I8(261, 3);
  l.F64(310, 7.0);     // the last spare real
  l.I16(318, 8);
  l.I32(320, 6);
  l.F64(324, 0.03);
  l.I8(333, 1);
  l.I8(366, 2);
  l.I8(367, 1);
  l.I16(368, 2);
  l.I16(370, 3);
  l.I16(372, 4);
  l.I16(374, 5);
  l.F64(392, 1.5);
  l.I16(400, 1);
  l.I16(404, 7);
  return l;
}

// A 50-byte segment: class, a zero byte, voltage, duration and four more doubles; the 0.01 at 26
// reads back as DeltaVIncrement.
Layout SegmentV8(uint8_t cls, double voltage, double duration, bool big) {
  Layout l(50, big);
  l.I8(0, cls);
  l.I8(1, 0);
  l.F64(2, voltage);
  l.F64(10, duration);
  l.F64(18, 1.0);
  l.F64(26, 0.01);
  l.F64(34, 1.0);
  l.F64(42, 0.0);
  return l;
}

// A root with one sequence holding two segments; the second argument of each Record matches the
// number of children that follow.
TreeImage PgfFile(int16_t version, bool big) {
  TreeImage t(big, kPgfSizes);
  t.Record(PgfRoot(version, big), 1).Record(SequenceV8(big), 2);
  t.Record(SegmentV8(0, -0.08, 0.01, big), 0).Record(SegmentV8(1, 0.02, 0.05, big), 0);
  return t;
}

class StimFileV8Test : public V8Fixture {
 protected:
  // A sequence in a version-8 tree of the fixture, with its segments.
  StimulationV8* NewSequence() {
    // Drops any tree left by an earlier call; the new one holds a root and one sequence of 5
    // sweeps at 1 ms per sample.
    Shutdown_Tree(tree);
    tree = DefinePgf();
    root = Create_Tree(tree, nullptr);
    auto* s = static_cast<StimulationV8*>(Create_Tree(tree, root));
    s->SampleInterval = 1e-3;
    s->NumberSweeps = 5;
    return s;
  }
  // Factors of 1 make increments purely additive, e.g. 10 + 2*3 = 16 at sweep 4, whereas a factor
  // of 0 would leave every value at its start.
  StimSegmentV8* Add(StimulationV8* s, uint8_t cls, double v, double d) {
    auto* g = static_cast<StimSegmentV8*>(Create_Tree(tree, s));
    g->SegmentClass = cls;
    g->Voltage = v;
    g->Duration = d;
    g->DeltaVFactor = 1.0;
    g->DeltaTFactor = 1.0;
    return g;
  }
};

TEST_F(StimFileV8Test, RecordSizes) {
  // Records in memory are larger than their file blocks: 436 against 408 for a sequence, and 52
  // against 50 for a segment.
  EXPECT_EQ(std::vector<int32_t>(RamSizes_StimV8, RamSizes_StimV8 + 3), (std::vector<int32_t>{2, 436, 52}));
  EXPECT_EQ(std::vector<int32_t>(FileSizes_StimFileV8, FileSizes_StimFileV8 + 3), kPgfSizes);
}

// Versions 7 and 8 load without a question, 6 asks with Yes as the default, 4 is too old, and 9
// and 0 are unknown. No button is queued, and the outcomes follow each question's default, so only
// a No default cancels.
TEST_F(StimFileV8Test, VersionQuestionsAndTheRootInMemory) {
  struct Case {
    int16_t version;
    const char* asked;
    bool yesIsDefault;
  } cases[] = {
      {8, nullptr, false},
      {7, nullptr, false},
      {6, "This is an older \"pgf\"-file version (v6).\rLoad anyway?", true},
      {4, "This is a too old \"pgf\"-file version (v4).\rLoad anyway?", false},
      {9, "This is an unknown \"pgf\"-file version (v9).\rLoad anyway?", false},
      {0, "This is an unknown \"pgf\"-file version (v0).\rLoad anyway?", false},
  };
  for (const Case& c : cases) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.version << (big ? " big" : " little"));
      Forget();
      ResetDefaults_Hooks();
      TreeImage t(big, kPgfSizes);
      t.Record(PgfRoot(c.version, big), 0);
      const int32_t code = Load(t, true);
      // The version read from the file is kept, and any version but 8 is marked for conversion.
      EXPECT_EQ(PresentVersion_StimFileV8, c.version);
      EXPECT_EQ(MustConvert_StimFileV8, c.version != 8);
      if (c.asked) {
        ASSERT_EQ(Asked_Test().size(), 1u);
        EXPECT_EQ(Asked_Test()[0].text, c.asked);
        EXPECT_EQ(Asked_Test()[0].yesIsDefault, c.yesIsDefault);
      } else {
        EXPECT_TRUE(Asked_Test().empty());
      }
      if (c.asked && !c.yesIsDefault) {
        EXPECT_NE(code, 0);
        EXPECT_EQ(LoadResult_StimFileV8, 3);
        EXPECT_EQ(DefaultLines_Hooks.back(), "User cancelled loading wrong version !");
        continue;
      }
      ASSERT_EQ(code, 0);
      // Every accepted version reads 8 in memory; only a version-8 root in
      // the host's byte order is taken as it stands.
      EXPECT_EQ(static_cast<StimRootV8*>(root)->Version, 8);
      // The result is 0 only for a host-order version-8 root, 2 for any foreign-order file, and 1
      // for a host-order file of another version.
      const bool asStored = c.version == 8 && big != HostIsLittle();
      EXPECT_EQ(LoadResult_StimFileV8, asStored ? 0 : (big == HostIsLittle() ? 2 : 1));
    }
  }
}

TEST_F(StimFileV8Test, Version8FieldsInBothByteOrdersAndWrittenBack) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    ASSERT_EQ(Load(PgfFile(8, big), true), 0);
    auto* s = static_cast<StimulationV8*>(Get_Tree(root, 1));
    EXPECT_STREQ(s->EntryName, "IV-curve");
    // Values are compared as doubles; HoldingIncrement comes from the float at 236, so it matches
    // 0.005f, not 0.005.
    EXPECT_EQ(double(s->SampleInterval), 1e-4);
    EXPECT_EQ(s->NumberOfLeaks, 4);
    EXPECT_EQ(s->AltLeakAverage, 2);
    EXPECT_EQ(double(s->LeakDelay), 0.05);
    EXPECT_EQ(s->Triggers[2].Segment, 3);
    EXPECT_EQ(double(s->Triggers[2].Amplitude), 7.0);
    EXPECT_EQ(s->Triggers[0].Output, 1);
    EXPECT_EQ(s->Triggers[1].Output, 7);
    EXPECT_EQ(s->Triggers[1].OutputHigh, 2);
    EXPECT_EQ(s->Triggers[2].Output, 9);
    EXPECT_EQ(s->NumberOfTriggers, 3);
    EXPECT_EQ(s->IncrementMode, 2);
    EXPECT_EQ(s->PagePointCount, 5000);
    EXPECT_TRUE(s->LogIncrement);
    EXPECT_EQ(s->Adc2, 9);
    EXPECT_EQ(std::string(s->AdcUnit1, 2), "pA");
    EXPECT_EQ(double(s->HoldingIncrement), double(0.005f));
    EXPECT_EQ(s->StimOptions, 0x8002);
    EXPECT_EQ(s->HoldingMode, 3);
    EXPECT_EQ(double(s->SpareReals[6]), 7.0);
    EXPECT_EQ(s->SineSkip, 6);
    EXPECT_EQ(s->LockInMode, 1);
    EXPECT_EQ(s->AmplMode, 2);
    EXPECT_EQ(s->DacCount, 3);
    EXPECT_EQ(s->AdcList2, 5);
    EXPECT_EQ(double(s->SpareReals2[2]), 1.5);
    EXPECT_EQ(s->SpareInts[2], 7);
    auto* g = static_cast<StimSegmentV8*>(Get_Tree(s, 2));
    EXPECT_EQ(g->SegmentClass, 1);
    EXPECT_EQ(double(g->Voltage), 0.02);
    EXPECT_EQ(double(g->DeltaVIncrement), 0.01);

    // Written in the host's byte order, the file is the hand-built one.
    ASSERT_EQ(Store_TreeFiles(StrIn::C(P("out.pgf").c_str()), nullptr, tree, true), 0);
    EXPECT_EQ(FileBytes("out.pgf"), PgfFile(8, !HostIsLittle()).bytes);
  }
}

// Version 5 and 6 sequences are 194 bytes, with 18-byte triggers holding only segment, time and
// duration, so outputs read 0 and amplitudes 5.0. Besides the fields from 181 and 186, the checked
// values are not in the layout, and only NumberOfAdc differs between the two versions.
TEST_F(StimFileV8Test, Version6And5Sequences) {
  for (int16_t version : {5, 6}) {
    SCOPED_TRACE(version);
    Layout l(194, false);
    l.Text(14, "old");
    l.F64(28, 2e-4);
    for (int i = 0; i < 3; ++i) {
      l.I16(120 + 18 * i, static_cast<int16_t>(i + 1));
      l.F64(122 + 18 * i, 0.1 * (i + 1));
      l.F64(130 + 18 * i, 0.5);
    }
    l.I16(174, 3);
    l.I8(181, 4);
    l.I32(182, 111);
    l.I32(186, 222);
    l.I16(190, 2);
    l.I8(193, 1);
    TreeImage t(false, {2, 194, 50});
    t.Record(PgfRoot(version, false), 1).Record(l, 0);
    ASSERT_EQ(Load(t, true), 0);
    auto* s = static_cast<StimulationV8*>(Get_Tree(root, 1));
    EXPECT_EQ(s->Triggers[2].Segment, 3);
    // 0.1*3 in double arithmetic, matching the time written for the third trigger.
    EXPECT_EQ(double(s->Triggers[2].Time), 0.30000000000000004);
    for (const TriggerV8& tr : s->Triggers) {
      EXPECT_EQ(tr.Output, 0);
      EXPECT_EQ(double(tr.Amplitude), 5.0);
    }
    EXPECT_EQ(s->NumberOfTriggers, 3);
    EXPECT_EQ(s->IncrementMode, 4);
    EXPECT_EQ(s->SweepPointCount, 222);
    EXPECT_EQ(s->NumberOfAdc, version == 5 ? 1 : 2);
    EXPECT_EQ(s->VoltageMode, 1);
    EXPECT_EQ(s->StimDac, 3);
    EXPECT_EQ(s->Adc1, 6);
    EXPECT_STREQ(std::string(s->AdcUnit2, 2).c_str(), "V");
    EXPECT_EQ(double(s->SineCycle), 1.0);
    EXPECT_EQ(s->AdcCount, 0);
  }
}

TEST_F(StimFileV8Test, DamagedFilesFail) {
  TreeImage good = PgfFile(8, false);
  // Images cut at 5, 20 or 300 bytes, or two bytes short of the end, fail to load and leave no
  // root.
  for (size_t cut : {size_t(5), size_t(20), size_t(300), good.bytes.size() - 2}) {
    SCOPED_TRACE(cut);
    TreeImage t(false, {});
    t.bytes.assign(good.bytes.begin(), good.bytes.begin() + cut);
    EXPECT_NE(Load(t, true), 0);
    EXPECT_EQ(root, nullptr);
  }
  StimSegmentV8 g{};
  void* block = nullptr;
  // Level 3 is illegal in both directions and reports result 3 with a fatal message.
  EXPECT_FALSE(FileToRam_StimFileV8(&g, 3, 0, false));
  EXPECT_EQ(LoadResult_StimFileV8, 3);
  EXPECT_FALSE(RamToFile_StimFileV8(&g, 3, block));
  EXPECT_EQ(DefaultLines_Hooks.back(), "Fatal error: Illegal StimV8.Tree level!");
}

// ---- decoding ------------------------------------------------------------

TEST_F(StimFileV8Test, IncrementOrders) {
  // With start 0, increment 1 and factor 1 the value is the step index itself, so each row is the
  // order of steps over 5 sweeps; mode 9 falls back to increasing.
  StimulationV8* s = NewSequence();
  struct Case {
    uint8_t mode;
    std::vector<int> k;
  } cases[] = {
      {0, {0, 1, 2, 3, 4}},
      {1, {4, 3, 2, 1, 0}},
      {2, {0, 2, 1, 4, 3}},
      {3, {4, 2, 3, 0, 1}},
      {4, {0, 4, 1, 3, 2}},
      {9, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    s->IncrementMode = c.mode;
    for (int n = 1; n <= 5; ++n)
      EXPECT_EQ(IncrementedValue_StimDecodeV8(n, s, 0.0, 1.0, 1.0), c.k[n - 1]) << "sweep " << n;
  }
}

// Sweep 4 has step 3: 10*2^3 + 2*3 = 86 plainly, and 10 + 2*2^2 = 18 with LogIncrement. A factor
// of 0 or NaN leaves the start value 10.
TEST_F(StimFileV8Test, IncrementedValues) {
  StimulationV8* s = NewSequence();
  s->IncrementMode = 0;
  s->NumberSweeps = 10;
  EXPECT_EQ(IncrementedValue_StimDecodeV8(4, s, 10.0, 2.0, 2.0), 86.0);
  EXPECT_EQ(IncrementedValue_StimDecodeV8(1, s, 10.0, 2.0, 2.0), 10.0);  // k = 0
  EXPECT_EQ(IncrementedValue_StimDecodeV8(4, s, 10.0, 2.0, 0.0), 10.0);  // factor <= 0
  EXPECT_EQ(IncrementedValue_StimDecodeV8(4, s, 10.0, 2.0, 1.0), 16.0);
  s->LogIncrement = true;
  EXPECT_EQ(IncrementedValue_StimDecodeV8(4, s, 10.0, 2.0, 2.0), 18.0);
  EXPECT_EQ(IncrementedValue_StimDecodeV8(4, s, 10.0, 2.0, NAN), 10.0);  // no factor
}

// With the scan-rate option, b's duration is the voltage change from a divided by the rate held in
// DeltaTFactor: 100/1000 = 0.1. A zero rate, or a ramp with no segment before it, gives 0.
TEST_F(StimFileV8Test, DurationsAndLevels) {
  StimulationV8* s = NewSequence();
  StimSegmentV8* a = Add(s, 0, -80.0, 0.5);
  StimSegmentV8* b = Add(s, 1, 20.0, 0.0);
  b->DeltaTFactor = 1000.0;  // the scan rate
  s->StimOptions = ScanRatesBit_StimV8;
  EXPECT_NEAR(SegmentDuration_StimDecodeV8(1, s, b), 0.1, 1e-15);
  EXPECT_EQ(SegmentDuration_StimDecodeV8(1, s, a), 0.5);  // not a ramp: its duration
  b->DeltaTFactor = 0.0;
  EXPECT_EQ(SegmentDuration_StimDecodeV8(1, s, b), 0.0);
  b->DeltaTFactor = 1000.0;
  b->SegmentClass = 1;
  a->SegmentClass = 1;
  EXPECT_EQ(SegmentDuration_StimDecodeV8(1, s, a), 0.0);  // no previous segment

  // Levels against the holding of the series (mode 5: the cell potential).
  s->StimOptions = 0;
  OldSeriesRecord series{};
  series.RecordingMode = 5;
  series.CellPotential = -70.0;
  s->HoldingMode = 1;
  s->VoltageMode = 1;
  // With HoldingMode 1 and VoltageMode 1, b's 20 adds to the series' cell potential -70. AtHolding
  // returns the holding itself, and VoltageMode 0 takes 20 as it stands.
  EXPECT_EQ(SegmentVoltage_StimDecodeV8(&series, 1, s, b), -50.0);
  b->AtHolding = true;
  EXPECT_EQ(SegmentVoltage_StimDecodeV8(&series, 1, s, b), -70.0);
  s->VoltageMode = 0;
  b->AtHolding = false;
  EXPECT_EQ(SegmentVoltage_StimDecodeV8(&series, 1, s, b), 20.0);
}

// Recording mode 5 gives the cell potential, 1 gives the cell potential less Value16, 0 gives
// minus Value16, and 3 gives Value16 itself.
TEST_F(StimFileV8Test, HoldingsOfSeriesAndSweeps) {
  struct Case {
    uint8_t mode;
    double holding;
  } cases[] = {{5, -0.06}, {1, -0.07}, {0, -0.01}, {3, 0.01}};
  OldSeriesRecord series{};
  series.Value16 = 0.01;
  series.CellPotential = -0.06;
  for (const Case& c : cases) {
    series.RecordingMode = c.mode;
    EXPECT_DOUBLE_EQ(SeriesHolding_StimDecodeV8(&series), c.holding) << int(c.mode);
  }
  series.RecordingMode = 5;
  StimulationV8* s = NewSequence();
  s->HoldingMode = 0;
  s->HoldingIncrement = 0.01;
  // HoldingMode 0 steps by HoldingIncrement each sweep: -0.06 + 2*0.01 = -0.04 at sweep 3.
  EXPECT_DOUBLE_EQ(SweepHolding_StimDecodeV8(&series, 3, s), -0.04);
  // Following the last segment: a relative last segment of +0.005 moves
  // the holding by that much in every sweep before the asked one.
  s->HoldingMode = 3;
  s->VoltageMode = 1;
  Add(s, 0, 0.05, 0.1);
  Add(s, 0, 0.005, 0.1);
  EXPECT_DOUBLE_EQ(SweepHolding_StimDecodeV8(&series, 1, s), -0.06);
  // Three earlier sweeps each add 0.005: -0.06 + 0.015 = -0.045.
  EXPECT_DOUBLE_EQ(SweepHolding_StimDecodeV8(&series, 4, s), -0.045);
  // A sweep number from a damaged file ends in bounded time.
  EXPECT_TRUE(std::isfinite(SweepHolding_StimDecodeV8(&series, INT32_MAX, s)));
  s->HoldingMode = 2;
  // HoldingMode 2 keeps sweep 4 at the series holding.
  EXPECT_DOUBLE_EQ(SweepHolding_StimDecodeV8(&series, 4, s), -0.06);
}

// At 1 ms per sample the segments take 10, 0, 30 and 40 points, and the unstored class-2 segment
// starts where the next one does. Segment numbers 0 and 5 are out of range and give 0 and 0.
TEST_F(StimFileV8Test, SamplePositionsAndDataDelay) {
  StimulationV8* s = NewSequence();  // 1 ms per sample
  Add(s, 0, 0, 0.010);
  Add(s, 2, 0, 0.020);  // not stored: takes no samples
  Add(s, 0, 0, 0.030);
  Add(s, 0, 0, 0.040);
  struct Case {
    int32_t k, start, points;
  } index[] = {{1, 0, 10}, {2, 10, 0}, {3, 10, 30}, {4, 40, 40}, {5, 0, 0}, {0, 0, 0}};
  for (const Case& c : index) {
    int32_t start = -1, points = -1;
    GetSegmentIndex_StimDecodeV8(1, s, c.k, start, points);
    EXPECT_EQ(start, c.start) << c.k;
    EXPECT_EQ(points, c.points) << c.k;
  }
  EXPECT_EQ(DataDelay_StimDecodeV8(1, s), 0);
  s->NumberOfTriggers = 1;
  s->Triggers[0].Segment = 3;
  s->Triggers[0].Time = 0.005;
  // The trigger sits 5 ms into segment 3, which starts at sample 10, so data begin at sample 15.
  EXPECT_EQ(DataDelay_StimDecodeV8(1, s), 15);
  // SegmentPoints shifts by that delay: segments 1 and 2 end before it, segment 3 keeps 40 - 15 =
  // 25 points from 0, and segment 4 starts at 25.
  Case shifted[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 25}, {4, 25, 40}};
  for (const Case& c : shifted) {
    int32_t start = -1, points = -1;
    SegmentPoints_StimDecodeV8(1, s, c.k, start, points);
    EXPECT_EQ(start, c.start) << c.k;
    EXPECT_EQ(points, c.points) << c.k;
  }
  // No sample interval and no sequence: nothing, never a division by zero.
  s->SampleInterval = 0.0;
  int32_t start = -1, points = -1;
  GetSegmentIndex_StimDecodeV8(1, s, 4, start, points);
  EXPECT_EQ(start + points, 0);
  EXPECT_EQ(DataDelay_StimDecodeV8(1, nullptr), 0);
}

// The counts are 1 when no output counts and rise by one for each distinct DA output, while
// digital outputs together add one port. Above three, NumberOfTriggers reads as three, and a
// negative count as none.
TEST_F(StimFileV8Test, DAOutputs) {
  StimulationV8* s = NewSequence();
  struct Case {
    std::vector<int16_t> outputs;
    int16_t count;  // NumberOfTriggers
    int32_t expected;
  } cases[] = {
      {{1, 7, 10}, 3, 3},     // DA 1, digital bits 2 and 5: one digital port
      {{1, 1, 2}, 3, 3},
      {{4, 13, 16}, 3, 1},    // none of these is a DA output of its own
      {{0, 5, 3}, 2, 3},      // only the first two count
      {{0, 5, 3}, 9, 4},      // more than three triggers: three
      {{0, 5, 3}, -1, 1},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) s->Triggers[i].Output = c.outputs[i];
    s->NumberOfTriggers = c.count;
    EXPECT_EQ(GetAdcChannels_StimDecodeV8(s), c.expected);
  }
}

}  // namespace
