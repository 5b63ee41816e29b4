// Averaging, duplicating and collapsing marked targets: the weighted means
// stored as new series, the refusal of a sweep target, the copy into the
// temporary file of a read-only data file, collapsing single-sweep series
// and its refusals, and a failing sample write at every store in turn,
// which leaves the source samples and the file as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "datafile/DataTempFile.h"
#include "tests/replay/OpsFixture.h"

namespace {

class AverageTest : public OpsFixture {};

TEST_F(AverageTest, AverageSweepIsTheMeanOfAllMarkedSweeps) {
  SeriesRecord* s = AddSeries(group, 10, 2, [](int32_t w, int32_t k) { return Ramp(50, float(w * k), 0.5f); });
  Select(s);
  AverageSweep_TreeProcs();
  ASSERT_EQ(Entries_Tree(t.PulsedRoot), 2);
  SeriesRecord* avg = LastSeries();
  ASSERT_NE(avg, s);
  EXPECT_EQ(std::string(avg->SeriesLabel), "*IV");
  ASSERT_EQ(Entries_Tree(avg), 1);
  for (int32_t k = 1; k <= 2; ++k) {
    TraceRecord* r = TraceOf(avg, 1, k);
    EXPECT_EQ(r->AverageCount, 10);
    EXPECT_EQ(r->DataFormat, Real32Format_DataFile);
    const std::vector<float> got = Samples(r);
    ASSERT_EQ(got.size(), 50u);
    // The mean of w * k + 0.5 i over w = 1..10.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], 5.5f * k + 0.5f * i, 1e-4) << k << " " << i;
    EXPECT_FALSE(GetMark_Tree(r));
  }
  // A second command makes a series of its own.
  Select(Group(1));
  AverageSweep_TreeProcs();
  EXPECT_EQ(Entries_Tree(t.PulsedRoot) + Entries_Tree(LastGroup()), 4);
  EXPECT_NE(LastSeries(), avg);
}

TEST_F(AverageTest, AverageSeriesWeighsByAverageCountsSweepBySweep) {
  SeriesRecord* a = AddSeries(group, 5, 1, [](int32_t w, int32_t) { return Ramp(40, float(w), 0.0f); }, "A");
  SeriesRecord* b = AddSeries(group, 3, 1, [](int32_t w, int32_t) { return Ramp(30, float(10 * w), 0.0f); }, "B");
  for (int32_t w = 1; w <= 5; ++w) {
    TraceOf(a, w, 1)->AverageCount = 3;
    TraceOf(a, w, 1)->ZeroData = 1.0;
  }
  for (int32_t w = 1; w <= 3; ++w) {
    TraceOf(b, w, 1)->AverageCount = (w == 3) ? 0 : 1;  // 0 counts as one trace
    TraceOf(b, w, 1)->ZeroData = 5.0;
  }
  const std::vector<float> sourceA = Samples(TraceOf(a, 2, 1));
  Select(group);
  AverageSeries_TreeProcs();
  SeriesRecord* avg = LastSeries();
  ASSERT_NE(avg, b);
  ASSERT_EQ(Entries_Tree(avg), 5);
  EXPECT_EQ(avg->NumberSweeps, 5);
  for (int32_t w = 1; w <= 5; ++w) {
    TraceRecord* r = TraceOf(avg, w, 1);
    const std::vector<float> got = Samples(r);
    ASSERT_EQ(got.size(), 40u) << w;
    if (w <= 3) {
      EXPECT_EQ(r->AverageCount, 4) << w;
      EXPECT_DOUBLE_EQ(r->ZeroData, 2.0) << w;
      // The first 30 samples of both; beyond them the longer one's alone.
      EXPECT_NEAR(got[0], (3.0 * w + 10.0 * w) / 4.0, 1e-4) << w;
      EXPECT_NEAR(got[35], float(w), 1e-6) << w;
    } else {
      EXPECT_EQ(r->AverageCount, 3) << w;
      EXPECT_DOUBLE_EQ(r->ZeroData, 1.0) << w;
      EXPECT_NEAR(got[39], float(w), 1e-5) << w;
    }
  }
  EXPECT_EQ(Samples(TraceOf(a, 2, 1)), sourceA);
}

// The bytes of the data file and the records of the averages, as the
// averaging has always made them: sources of unequal lengths, counts of 3,
// 1, 0 and -2, signed zeros, NaN and infinities, whose means are stored
// and taken up again between sources, some of them shorter than the first.
TEST_F(AverageTest, AveragesKeepTheirBytes) {
  const float nan = std::nanf("7"), inf = INFINITY;
  auto values = [&](int32_t n, float a, int32_t w, int32_t k) {
    std::vector<float> v = Ramp(n, a * float(w), 0.25f * float(k));
    v[0] = -0.0f;
    v[1] = w % 2 ? -0.0f : 0.0f;
    v[2] = k == 2 ? nan : -inf;
    v[3] = w == 2 ? inf : 1e-38f * float(w);
    v[4] = 3.0e38f;
    return v;
  };
  struct Case {
    const char* name;
    void (*command)();
    uint64_t hash;
  } cases[] = {{"average series", AverageSeries_TreeProcs, 6091335798044367263ull},
                {"average sweep", AverageSweep_TreeProcs, 13290498484203523383ull}};
  for (const Case& c : cases) {
    InitModules_TreeProcs();
    while (Entries_Tree(t.PulsedRoot) > 1) {
      void* node = Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot));
      Delete_Tree(t.PulsedTree, node);
    }
    while (Entries_Tree(group) > 0) {
      void* node = Get_Tree(group, 1);
      Delete_Tree(t.PulsedTree, node);
    }
    SetLength_IOBytes(t.DataFile, 256);
    t.StartPosition = 256;
    SeriesRecord* a = AddSeries(group, 3, 2, [&](int32_t w, int32_t k) { return values(40, 1.5f, w, k); }, "A");
    SeriesRecord* b = AddSeries(group, 2, 2, [&](int32_t w, int32_t k) { return values(30, -7.0f, w, k); }, "B");
    SeriesRecord* d = AddSeries(group, 4, 2, [&](int32_t w, int32_t k) { return values(50, 0.1f, w, k); }, "D");
    const int32_t counts[3] = {3, 0, -2};
    for (int32_t w = 1; w <= 3; ++w)
      for (int32_t k = 1; k <= 2; ++k) {
        TraceOf(a, w, k)->AverageCount = counts[w - 1];
        TraceOf(a, w, k)->ZeroData = 0.5 * w;
      }
    TraceOf(b, 1, 2)->ZeroData = -1e-3;
    TraceOf(d, 4, 1)->AverageCount = 7;
    // Unmarked: the means of these begin with a shorter source.
    SetMark_Tree(TraceOf(a, 1, 1), false);
    SetMark_Tree(TraceOf(a, 2, 2), false);
    Select(group);
    c.command();
    // FNV-1a over the file and the records of every trace.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&](const void* p, size_t n) {
      for (size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    };
    const std::string bytes = FileBytes();
    mix(bytes.data(), bytes.size());
    SeriesRecord* avg = LastSeries();
    ASSERT_NE(avg, d) << c.name;
    for (int32_t w = 1; w <= Entries_Tree(avg); ++w)
      for (int32_t k = 1; k <= Entries_Tree(SweepOf(avg, w)); ++k) {
        const TraceRecord* r = TraceOf(avg, w, k);
        mix(&r->AverageCount, sizeof r->AverageCount);
        mix(&r->ZeroData, sizeof r->ZeroData);
        mix(&r->DataOffset, sizeof r->DataOffset);
        mix(&r->DataPoints, sizeof r->DataPoints);
        mix(&r->DataKind, sizeof r->DataKind);
        mix(&r->DataCRC, sizeof r->DataCRC);
        mix(&r->CurrentFactor, sizeof r->CurrentFactor);
        mix(&r->CurrentOffset, sizeof r->CurrentOffset);
      }
    EXPECT_EQ(hash, c.hash) << c.name;
  }
}

TEST_F(AverageTest, EachCommandRefusesASweepTarget) {
  SeriesRecord* s = AddSeries(group, 2, 1, [](int32_t, int32_t) { return Ramp(10, 1, 1); });
  const std::vector<void (*)()> commands = {AverageSweep_TreeProcs, AverageSeries_TreeProcs, Duplicate_TreeProcs,
                                            Collapse_TreeProcs};
  for (void (*command)() : commands) {
    DataFixture::Forget();
    Select(SweepOf(s, 1));
    command();
    EXPECT_TRUE(Alerted("The selection in the tree must be a series, group, or root!"));
    EXPECT_EQ(Entries_Tree(t.PulsedRoot), 1);
    EXPECT_EQ(Entries_Tree(group), 1);
    EXPECT_EQ(Entries_Tree(s), 2);
  }
  // Without marks the command says so and asks nothing.
  Unmark(t.PulsedRoot);
  DefaultLines_Hooks.clear();
  Select(s);
  AverageSweep_TreeProcs();
  EXPECT_TRUE(Wrote("There are no Marked Targets in the Replay Tree! "));
  EXPECT_EQ(Entries_Tree(group), 1);
}

TEST_F(AverageTest, DuplicateOfAReadOnlyFileGoesToTheTemporaryFile) {
  SeriesRecord* s = AddSeries(group, 2, 2, [](int32_t w, int32_t k) { return Ramp(64, float(w), float(k)); });
  const std::string before = FileBytes();
  t.Writable = false;
  Select(s);
  Duplicate_TreeProcs();
  SeriesRecord* copy = LastSeries();
  ASSERT_NE(copy, s);
  EXPECT_EQ(std::string(copy->SeriesLabel), "IV");
  ASSERT_EQ(Entries_Tree(copy), 2);
  for (int32_t w = 1; w <= 2; ++w)
    for (int32_t k = 1; k <= 2; ++k) {
      TraceRecord* r = TraceOf(copy, w, k);
      EXPECT_TRUE(r->InTempFile);
      EXPECT_EQ(Samples(r), Samples(TraceOf(s, w, k))) << w << k;
    }
  EXPECT_EQ(FileBytes(), before);
  EXPECT_TRUE(t.TempDataFile.isOpen);
}

TEST_F(AverageTest, CollapseMergesSingleSweepSeries) {
  std::vector<SeriesRecord*> s;
  for (int32_t i = 0; i < 3; ++i)
    s.push_back(AddSeries(group, 1, 1, [i](int32_t, int32_t) { return Ramp(20, float(i), 1); }, "S"));
  const int32_t offsets[3] = {TraceOf(s[0], 1, 1)->DataOffset, TraceOf(s[1], 1, 1)->DataOffset,
                              TraceOf(s[2], 1, 1)->DataOffset};
  const int32_t firstStim = SweepOf(s[0], 1)->StimCount;
  const std::string before = FileBytes();
  Select(group);
  Collapse_TreeProcs();
  ASSERT_EQ(Entries_Tree(group), 1);
  SeriesRecord* c = static_cast<SeriesRecord*>(Get_Tree(group, 1));
  ASSERT_EQ(Entries_Tree(c), 3);
  EXPECT_EQ(c->SeriesLabel[0], '*');
  for (int32_t w = 1; w <= 3; ++w) {
    SweepRecord* sw = SweepOf(c, w);
    EXPECT_EQ(sw->SweepCount, w);
    EXPECT_EQ(sw->StimCount, firstStim);
    EXPECT_EQ(sw->SweepFlags & 1u, w == 1 ? 0u : 1u);
    EXPECT_EQ(TraceOf(c, w, 1)->DataOffset, offsets[w - 1]);
    EXPECT_EQ(sw->SweepLabel[0], '*');
  }
  EXPECT_EQ(static_cast<Stimulation*>(Get_Tree(t.StimRoot, firstStim))->NumberSweeps, 3);
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(AverageTest, CollapseStopsAtASeriesOfTwoSweepsAndAtIncrements) {
  AddSeries(group, 1, 1, [](int32_t, int32_t) { return Ramp(8, 0, 1); }, "S");
  AddSeries(group, 1, 1, [](int32_t, int32_t) { return Ramp(8, 1, 1); }, "S");
  AddSeries(group, 2, 1, [](int32_t, int32_t) { return Ramp(8, 2, 1); }, "S");
  Select(group);
  Collapse_TreeProcs();
  EXPECT_TRUE(Wrote("Only Series with 1 sweep can be collapsed."));
  ASSERT_EQ(Entries_Tree(group), 2);  // the first two stay collapsed
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 1)), 2);

  // A voltage increment is cleared for a first sweep and refused after it.
  GroupRecord* g2 = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, g2, 0, 0));
  SeriesRecord* inc = AddSeries(g2, 1, 1, [](int32_t, int32_t) { return Ramp(8, 0, 1); }, "I");
  auto* seg = static_cast<StimSegment*>(Get_Tree(ChannelOf(inc), 1));
  seg->DeltaVIncrement = 0.01;
  SeriesRecord* inc2 = AddSeries(g2, 1, 1, [](int32_t, int32_t) { return Ramp(8, 0, 1); }, "I");
  auto* seg2 = static_cast<StimSegment*>(Get_Tree(ChannelOf(inc2), 1));
  seg2->DeltaVIncrement = 0.02;
  SweepOf(inc2, 1)->SweepCount = 2;
  DefaultLines_Hooks.clear();
  Select(g2);
  Collapse_TreeProcs();
  EXPECT_EQ(seg->DeltaVIncrement, 0.0);
  EXPECT_TRUE(Wrote("Only Series without stimulus increments can be collapsed."));
  EXPECT_EQ(Entries_Tree(g2), 2);
}

// A sample write failing at each store in turn: the command ends, the
// samples stored before it are the same bytes, every trace of the tree
// lies in the file, and the first run without a failure completes.
TEST_F(AverageTest, AFailingWriteLosesNothing) {
  struct Case {
    const char* name;
    void (*command)();
  } cases[] = {{"average sweep", AverageSweep_TreeProcs},
               {"average series", AverageSeries_TreeProcs},
               {"duplicate", Duplicate_TreeProcs}};
  for (const Case& c : cases) {
    for (int32_t n = 1; n < 40; ++n) {
      InitModules_TreeProcs();
      void* root = t.PulsedRoot;
      for (int32_t g = Entries_Tree(root); g >= 1; --g) {
        void* node = Get_Tree(root, g);
        if (g > 1) Delete_Tree(t.PulsedTree, node);
      }
      while (Entries_Tree(group) > 0) {
        void* node = Get_Tree(group, 1);
        Delete_Tree(t.PulsedTree, node);
      }
      while (Entries_Tree(t.StimRoot) > 0) {
        void* node = Get_Tree(t.StimRoot, 1);
        Delete_Tree(t.StimTree, node);
      }
      SetLength_IOBytes(t.DataFile, 256);
      t.StartPosition = 256;
      SeriesRecord* a = AddSeries(group, 2, 2, [](int32_t w, int32_t k) { return Ramp(300, float(w), float(k)); });
      AddSeries(group, 2, 2, [](int32_t w, int32_t k) { return Ramp(300, float(k), float(w)); });
      const std::string before = FileBytes();
      const int32_t series = Entries_Tree(group);
      Select(group);
      FailSampleWrite_DataFile = n;
      c.command();
      const bool failed = FailSampleWrite_DataFile == 0;
      FailSampleWrite_DataFile = 0;
      EXPECT_EQ(FileBytes().substr(0, before.size()), before) << c.name << " failing at write " << n;
      ExpectTreeDescribesFile();
      EXPECT_EQ(Samples(TraceOf(a, 2, 2)), Ramp(300, 2, 2)) << c.name << " " << n;
      if (failed && c.command != Duplicate_TreeProcs) {
        EXPECT_EQ(Entries_Tree(t.PulsedRoot), 1) << c.name << " " << n;
        EXPECT_EQ(Entries_Tree(group), series) << c.name << " " << n;
        EXPECT_EQ(int64_t(FileBytes().size()), int64_t(before.size())) << c.name << " " << n;
      }
      if (!failed) break;
    }
  }
}

}  // namespace
