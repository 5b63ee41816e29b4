// Removing entries from the data tree: dependents renumbered, the stimulus
// and amplifier entries going with their series, the last group kept, the
// write position reset, and cutting the entries not to be stored.
#include <gtest/gtest.h>

#include <vector>

#include "tests/datafile/TreeFileFixture.h"

namespace {

class RemoveEntriesTest : public TreeFileFixture {
 protected:
  std::vector<int32_t> StimIndices(SeriesRecord* series) {
    std::vector<int32_t> out;
    for (int32_t w = 1; w <= Entries_Tree(series); ++w)
      out.push_back(static_cast<SweepRecord*>(Get_Tree(series, w))->StimCount);
    return out;
  }
};

TEST_F(RemoveEntriesTest, DeletingASeriesRenumbersTheLaterOnes) {
  OpenNew(0);
  GroupRecord* group = FirstGroup();
  SeriesRecord* a = AddSeries(group, 1, 1);
  SeriesRecord* b = AddSeries(group, 2, 1);
  SeriesRecord* c = AddSeries(group, 2, 2);
  a->MethodIndex = 1;
  b->MethodIndex = 2;
  c->MethodIndex = 3;
  std::vector<int32_t> deletedMethods;
  static std::vector<int32_t>* sink;
  sink = &deletedMethods;
  DeleteMethod_DataHooks = [](void*, int32_t n) { sink->push_back(n); };
  ASSERT_EQ(StimIndices(c), (std::vector<int32_t>{3, 3}));
  ASSERT_EQ(Entries_Tree(t.StimRoot), 3);
  ASSERT_EQ(Entries_Tree(t.AmplRoot), 3);
  const int32_t bAmpl = b->AmplStateSeries;

  EXPECT_TRUE(Remove_FileIO(b, true, false));
  DeleteMethod_DataHooks = nullptr;
  ASSERT_EQ(Entries_Tree(group), 2);
  EXPECT_EQ(Get_Tree(group, 2), c);
  EXPECT_EQ(StimIndices(c), (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(c->MethodIndex, 2);
  EXPECT_EQ(a->MethodIndex, 1);
  EXPECT_EQ(deletedMethods, (std::vector<int32_t>{2}));
  EXPECT_EQ(Entries_Tree(t.StimRoot), 2);
  EXPECT_EQ(Entries_Tree(t.AmplRoot), 2);
  EXPECT_EQ(GetSeries_AmplTree(bAmpl), nullptr);

  // A sweep, then a trace: the parents they empty go with them.
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(c, 2));
  EXPECT_TRUE(Remove_FileIO(sweep, true, false));
  EXPECT_EQ(Entries_Tree(c), 1);
  auto* trace = static_cast<TraceRecord*>(Get_Tree(Get_Tree(a, 1), 1));
  EXPECT_TRUE(Remove_FileIO(trace, true, false));
  EXPECT_EQ(Entries_Tree(group), 1);
  EXPECT_EQ(StimIndices(c), (std::vector<int32_t>{1}));
  EXPECT_FALSE(Remove_FileIO(nullptr, true, false));
}

// The stimuli and methods are the file's lists: series of later groups
// move down with the removed series' entries, earlier ones keep theirs.
TEST_F(RemoveEntriesTest, DeletingASeriesRenumbersTheSeriesOfLaterGroupsToo) {
  OpenNew(0);
  GroupRecord* first = FirstGroup();
  SeriesRecord* a = AddSeries(first, 1, 1);
  SeriesRecord* b = AddSeries(first, 1, 1);
  GroupRecord* second = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, second, 0, 0));
  SeriesRecord* c = AddSeries(second, 2, 1);
  a->MethodIndex = 1;
  b->MethodIndex = 2;
  c->MethodIndex = 3;
  ASSERT_EQ(StimIndices(c), (std::vector<int32_t>{3, 3}));
  EXPECT_TRUE(Remove_FileIO(b, true, false));
  EXPECT_EQ(StimIndices(a), (std::vector<int32_t>{1}));
  EXPECT_EQ(StimIndices(c), (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(a->MethodIndex, 1);
  EXPECT_EQ(c->MethodIndex, 2);
  EXPECT_EQ(Entries_Tree(t.StimRoot), 2);
}

TEST_F(RemoveEntriesTest, LastGroupStaysAndWritePositionGoesBack) {
  OpenNew(4000);
  GroupRecord* group = FirstGroup();
  SeriesRecord* only = AddSeries(group, 1, 1);
  auto* trace = static_cast<TraceRecord*>(Get_Tree(Get_Tree(only, 1), 1));
  trace->DataOffset = 256;
  trace->DataPoints = 2000;
  EXPECT_TRUE(Remove_FileIO(only, false, true));
  EXPECT_EQ(Entries_Tree(t.PulsedRoot), 1);
  EXPECT_EQ(Entries_Tree(FirstGroup()), 0);
  EXPECT_EQ(t.StartPosition, 256);
  EXPECT_EQ(t.Target, FirstGroup());

  // Removing the root empties every group but the last.
  GroupRecord* second = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, second, 0, 0));
  AddSeries(second, 1, 1);
  EXPECT_TRUE(Remove_FileIO(t.PulsedRoot, false, true));
  EXPECT_EQ(Entries_Tree(t.PulsedRoot), 1);
}

TEST_F(RemoveEntriesTest, CuttingUnstoredEntries) {
  OpenNew(0);
  GroupRecord* group = FirstGroup();
  SeriesRecord* series = AddSeries(group, 3, 2);
  // The last two sweeps were not kept.
  for (int32_t w = 2; w <= 3; ++w) {
    void* sweep = Get_Tree(series, w);
    SetStore_Tree(sweep, false);
    for (int32_t k = 1; k <= 2; ++k) SetStore_Tree(Get_Tree(sweep, k), false);
  }
  t.Target = Get_Tree(series, 3);
  bool shown = false;
  EXPECT_TRUE(RemoveNonStored_FileIO(group, shown, true));
  EXPECT_TRUE(shown);
  EXPECT_EQ(Entries_Tree(series), 1);
  EXPECT_EQ(Entries_Tree(Get_Tree(series, 1)), 2);

  // A last series not to be stored goes whole; the group stays with keepGroup.
  SeriesRecord* dropped = AddSeries(group, 2, 1);
  SetStore_Tree(dropped, false);
  EXPECT_TRUE(RemoveNonStored_FileIO(group, shown, true));
  EXPECT_EQ(Entries_Tree(group), 1);
  EXPECT_EQ(Entries_Tree(t.StimRoot), 1);
  EXPECT_TRUE(RemoveNonStored_FileIO(nullptr, shown, true));
}

// The selection lets go of what is cut and keeps the parent: the menus read
// it before a new one is made, at the program's end too.
TEST_F(RemoveEntriesTest, TheSelectionKeepsOnlyWhatRemains) {
  OpenNew(0);
  GroupRecord* group = FirstGroup();
  SeriesRecord* series = AddSeries(group, 2, 1);
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 2));
  auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  // A run left its last sweep unstored and selected.
  SetStore_Tree(sweep, false);
  SetStore_Tree(trace, false);
  Stimulation* stim = static_cast<Stimulation*>(Get_Tree(t.StimRoot, sweep->StimCount));
  t.Selection = TreeSelection{t.PulsedRoot, group, series, sweep, trace, stim, 4};
  bool shown = false;
  EXPECT_TRUE(RemoveNonStored_FileIO(group, shown, true));
  const TreeSelection& s = t.Selection;
  EXPECT_EQ(s.Level, 2);
  EXPECT_EQ(s.Series, series);
  EXPECT_EQ(s.Sweep, nullptr);
  EXPECT_EQ(s.Trace, nullptr);
  EXPECT_EQ(s.Stim, nullptr);

  // The whole series goes, with its stimulus: the group remains selected.
  t.Selection = TreeSelection{t.PulsedRoot, group, series, static_cast<SweepRecord*>(Get_Tree(series, 1)),
                              nullptr, stim, 3};
  SeriesRecord* other = AddSeries(group, 1, 1);
  EXPECT_TRUE(Remove_FileIO(series, true, false));
  EXPECT_EQ(s.Level, 1);
  EXPECT_EQ(s.Group, group);
  EXPECT_EQ(s.Series, nullptr);
  EXPECT_EQ(s.Sweep, nullptr);
  EXPECT_EQ(s.Stim, nullptr);
  EXPECT_EQ(Get_Tree(group, 1), other);
}

// The Replay window's target and the first entry of its outline step up to
// what remains: a stopped run's series cut as the next group is made must
// not leave the window on a freed record, nor the last replayed records.
TEST_F(RemoveEntriesTest, TheReplayTargetStepsUpToWhatRemains) {
  OpenNew(0);
  GroupRecord* group = FirstGroup();
  SeriesRecord* kept = AddSeries(group, 1, 2);
  SeriesRecord* stopped = AddSeries(group, 2, 2);
  SetStore_Tree(stopped, false);
  void* sweep = Get_Tree(stopped, 2);
  t.Target = Get_Tree(sweep, 2);
  t.SelectionAnchor = sweep;
  t.LastRecords[0] = stopped;
  t.LastRecords[1] = sweep;
  bool shown = false;
  EXPECT_TRUE(RemoveNonStored_FileIO(group, shown, true));
  EXPECT_TRUE(shown);
  EXPECT_EQ(Entries_Tree(group), 1);
  EXPECT_EQ(t.Target, group);
  EXPECT_EQ(t.SelectionAnchor, group);
  EXPECT_EQ(t.LastRecords[0], nullptr);
  EXPECT_EQ(t.LastRecords[1], nullptr);

  // A trace of a kept sweep goes alone: its sweep is the target then.
  void* keptSweep = Get_Tree(kept, 1);
  t.Target = Get_Tree(keptSweep, 1);
  EXPECT_TRUE(Remove_FileIO(t.Target, true, false));
  EXPECT_EQ(t.Target, keptSweep);
}

}  // namespace
