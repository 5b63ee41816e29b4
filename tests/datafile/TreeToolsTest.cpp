/*
 * Checks the tree helpers on the trees DataFixture creates: the defaults of new roots and entries,
 * numbering of new entries, reuse of an empty group, selection, labels and icons, source channels,
 * marks, walks over marked entries, markers, and the amplifier tree. The fixture binds t to
 * CurrTree_TreeTools, so every helper and every check works on the same current trees. NewSeries,
 * NewSweep and NewTrace add entries under the current group, where 0 asks for the next number. The
 * visitor functions and counters sit at namespace scope because the walks take plain function
 * pointers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/AmplTreeFile.h"
#include "datafile/ForAll.h"
#include "datafile/MarkerProcs.h"
#include "tests/datafile/DataFixture.h"
#include "tests/records/Layout.h"

namespace {

class TreeToolsTest : public DataFixture {
 protected:
  // A reference, so fields set through t change CurrTree_TreeTools itself.
  FileTrees& t = CurrTree_TreeTools;
  GroupRecord* Group() { return t.Selection.Group; }
  SeriesRecord* NewSeries(int32_t n = 0) {
    SeriesRecord* s = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(t.PulsedTree, Group(), s, n));
    return s;
  }
  SweepRecord* NewSweep(SeriesRecord* s) {
    SweepRecord* w = nullptr;
    EXPECT_TRUE(AddSweep_TreeTools(t.PulsedTree, s, w, 0));
    return w;
  }
  TraceRecord* NewTrace(SweepRecord* w, int32_t n = 0) {
    TraceRecord* r = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(t.PulsedTree, w, r, n));
    return r;
  }
};

TEST_F(TreeToolsTest, NewFileHasItsTreesAndDefaults) {
  EXPECT_NE(t.PulsedTree, nullptr);
  EXPECT_EQ(t.PulsedRoot->RootVersion, 1000);
  // New roots carry version 1000 and flags 7. TreeRepairTest shows flags of 7 skip every repair.
  EXPECT_EQ(t.PulsedRoot->RootFlags, 7);
  EXPECT_EQ(t.PulsedRoot->MaxSamplePoints, State_StimBase.MaxSamplePoints);
  EXPECT_EQ(t.Target, Group());
  EXPECT_EQ(t.Selection.Level, 1);
  EXPECT_EQ(std::string(Group()->GroupLabel), "E-" + std::to_string(Settings_Setup.NextExpNumber));
  EXPECT_EQ(t.StimRoot->Version, 1000);
  EXPECT_EQ(t.StimRoot->ExtendedParams, 1);
  EXPECT_STREQ(t.StimRoot->ParamNames[9], "p10");
  ASSERT_NE(t.AmplRoot, nullptr);
  EXPECT_EQ(static_cast<AmplRootRecord*>(t.AmplRoot)->Version, 1000);
  EXPECT_EQ(static_cast<AmplRootRecord*>(t.AmplRoot)->Edition, 3);
  ASSERT_NE(t.MarkerRoot, nullptr);
  TraceRecord* tr = NewTrace(NewSweep(NewSeries()));
  EXPECT_STREQ(tr->TraceLabel, "Trace1");
  EXPECT_EQ(tr->AverageCount, 1);
  EXPECT_EQ(tr->RecordingMode, 6);
  EXPECT_EQ(tr->AmplIndex, 1);
  EXPECT_EQ(tr->TraceSpareByte, 1);
  EXPECT_EQ(tr->DataFactor, 1.0);
  EXPECT_EQ(tr->CurrentFactor, 1.0);
  EXPECT_STREQ(tr->YUnit, "V");
  EXPECT_STREQ(tr->XUnit, "s");
  EXPECT_EQ(tr->Bandwidth, 1e6);
  EXPECT_EQ(tr->SealResistance, 1.0);
  // The low DataKind bit follows the host byte order.
  EXPECT_EQ(tr->DataKind & 1, HostIsLittle() ? 1 : 0);
  // Deleting clears the tree pointers and resets the order and kind fields. The trees are then
  // created again because TearDown needs them.
  DeleteTrees_TreeTools(t);
  EXPECT_EQ(t.PulsedTree, nullptr);
  EXPECT_TRUE(t.NativeOrder);
  EXPECT_EQ(t.FileKind, 2);
  ASSERT_TRUE(CreateTrees_TreeTools(t));  // for TearDown
}

// The next number is the last entry's number plus one (7 → 8), and an explicit number is used as
// given (3). For traces it is one more than the highest: after 1, 5 and 3 comes 6.
TEST_F(TreeToolsTest, NumbersOfNewEntries) {
  SeriesRecord* first = NewSeries();
  EXPECT_EQ(first->SeriesCount, 1);
  first->SeriesCount = 7;
  EXPECT_EQ(NewSeries()->SeriesCount, 8);
  EXPECT_EQ(NewSeries(3)->SeriesCount, 3);
  SweepRecord* w = NewSweep(first);
  EXPECT_EQ(w->SweepCount, 1);
  w->SweepCount = 4;
  EXPECT_EQ(NewSweep(first)->SweepCount, 5);
  NewTrace(w, 1);
  NewTrace(w, 5);
  NewTrace(w, 3);
  EXPECT_EQ(NewTrace(w)->TraceCount, 6);
}

// The last group is empty, so it is reused. It gets the new label and experiment number but keeps
// GroupCount 4. Once it holds a series, a new group is made with count 5.
TEST_F(TreeToolsTest, EmptyLastGroupIsReusedAndRelabelled) {
  Group()->GroupCount = 4;
  GroupRecord* g = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, g, 31, 0));
  EXPECT_EQ(g, Group());
  EXPECT_STREQ(g->GroupLabel, "E-31");
  EXPECT_EQ(g->ExperimentNumber, 31);
  EXPECT_EQ(g->GroupCount, 4);
  NewSeries();
  GroupRecord* next = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, next, 32, 0));
  EXPECT_NE(next, g);
  EXPECT_EQ(next->GroupCount, 5);
  EXPECT_EQ(Entries_Tree(t.PulsedRoot), 2);
}

TEST_F(TreeToolsTest, RelativesLabelsAndIcons) {
  SeriesRecord* s = NewSeries();
  NewSeries();
  SweepRecord* w = NewSweep(s);
  Stimulation* st = static_cast<Stimulation*>(Create_Tree(t.StimTree, t.StimRoot));
  w->StimCount = 1;
  // GetRelatives_TreeTools needs a tree view; pointing it at t is enough here.
  t.TreeView = &t;  // the Replay window has made its view
  // Selecting a series gives level 2, its first sweep, no trace, and the stimulation numbered by
  // that sweep's StimCount.
  GetRelatives_TreeTools(t, s);
  EXPECT_EQ(t.Selection.Level, 2);
  EXPECT_EQ(t.Selection.Sweep, w);
  EXPECT_EQ(t.Selection.Trace, nullptr);
  EXPECT_EQ(t.Selection.Stim, st);
  EXPECT_EQ(t.Selection.Root, t.PulsedRoot);
  TraceRecord* tr = NewTrace(w);
  tr->TraceID = 4;
  Group()->GroupCount = 2;
  s->SeriesCount = 3;
  char text[64] = "";
  AppendLabel_TreeTools(tr, text);
  // Group count, series count, sweep count and trace ID, joined by '_'.
  EXPECT_STREQ(text, "2_3_1_4");
  text[0] = 0;
  AppendLabel_TreeTools(t.PulsedRoot, text);
  EXPECT_STREQ(text, "root");
  char name[64], number[16];
  bool ref = true;
  t.ReferenceSeries = s;
  // The number shown is the series count, and ref stays true because s is the reference series.
  IconPulse_TreeTools(s, 2, &t, name, number, ref);
  EXPECT_TRUE(ref);
  EXPECT_STREQ(number, "3");
  IconPulse_TreeTools(t.PulsedRoot, 0, &t, name, number, ref);
  EXPECT_STREQ(name, "Root");
  IconPulse_TreeTools(nullptr, 0, &t, name, number, ref);
  EXPECT_STREQ(name, "nil");
}

TEST_F(TreeToolsTest, SourceChannelOfATrace) {
  Stimulation* st = static_cast<Stimulation*>(Create_Tree(t.StimTree, t.StimRoot));
  // With 2 leaks, the stored channel 1 and its leaks claim IDs 1 to 5. The unstored channel 2
  // takes no ID, so ID 2 falls to channel 3.
  st->NumberOfLeaks = 2;
  auto channel = [&](uint8_t mode, bool store, uint8_t leak) {
    StimChannel* c = static_cast<StimChannel*>(Create_Tree(t.StimTree, st));
    c->AdcMode = mode;
    c->StoreAdc = store;
    c->LeakStore = leak;
  };
  channel(1, true, 2);   // 1: trace 1, leaks 3..5
  channel(1, false, 0);  // 2: not stored
  channel(4, true, 0);   // 3: trace 2
  TraceRecord tr{};
  tr.LinkDAChannel = 9;
  struct Case {
    int32_t id, ad, expected;
  };
  // IDs 1, 3 and 5 map to channel 1 and ID 2 to channel 3. ID 6 matches no channel and falls back
  // to LinkDAChannel 9. A nonzero ADChannel (3) is returned as it is.
  for (const Case& c : {Case{1, 0, 1}, Case{2, 0, 3}, Case{3, 0, 1}, Case{5, 0, 1},
                        Case{6, 0, 9}, Case{1, 3, 3}}) {
    tr.TraceID = c.id;
    tr.ADChannel = c.ad;
    EXPECT_EQ(GetSourceChannel_TreeTools(st, &tr), c.expected) << c.id;
  }
  EXPECT_EQ(GetSourceChannel_TreeTools(nullptr, &tr), 0);
}

// Marking a trace marks its sweep, series and group but never the root. An ancestor stays marked
// while any child is marked, and unmarking the last marked child clears the chain.
TEST_F(TreeToolsTest, MarksSpreadUpButNeverToTheRoot) {
  SeriesRecord* s = NewSeries();
  SweepRecord* w = NewSweep(s);
  TraceRecord* a = NewTrace(w);
  TraceRecord* b = NewTrace(w);
  SetMark_TreeTools(a, &t, 4);
  SetMark_TreeTools(b, &t, 4);
  for (void* r : {static_cast<void*>(w), static_cast<void*>(s), static_cast<void*>(Group())})
    EXPECT_TRUE(GetMark_Tree(r));
  EXPECT_FALSE(GetMark_Tree(t.PulsedRoot));
  SetMark_TreeTools(a, nullptr, 4);
  EXPECT_TRUE(GetMark_Tree(w));
  SetMark_TreeTools(b, nullptr, 4);
  EXPECT_FALSE(GetMark_Tree(w));
  EXPECT_FALSE(GetMark_Tree(s));
  EXPECT_FALSE(GetMark_Tree(Group()));
  t.Target = w;
  t.Selection.Level = 3;
  EXPECT_FALSE(TargetHasMarks_TreeTools(t));
  SetMark_Tree(w, true);
  EXPECT_TRUE(TargetHasMarks_TreeTools(t));
  // Only one of the two traces is in the temp file at first. The temp-file check passes once b is,
  // and the marked variant passes once b is marked as well.
  EXPECT_FALSE(AllTargetsAreInTempfile_TreeTools(t));
  b->InTempFile = true;
  EXPECT_TRUE(AllTargetsAreInTempfile_TreeTools(t));
  EXPECT_FALSE(AllMarkedTargetsAreInTempfile_TreeTools(t));
  SetMark_Tree(b, true);
  EXPECT_TRUE(AllMarkedTargetsAreInTempfile_TreeTools(t));
}

TEST_F(TreeToolsTest, MarkFromLastMarksBackToTheMarkedSibling) {
  SeriesRecord* s[5];
  for (auto& x : s) {
    x = NewSeries();
    NewTrace(NewSweep(x));
  }
  t.Selection.Level = 2;
  // s[1] and all its descendants are marked.
  MarkAllChildren_TreeTools(t, s[1], false);
  t.Target = s[4];
  // From the target s[4], marking runs back to the marked sibling s[1]. So s[1] to s[4] and their
  // traces end marked, and s[0] does not.
  SetMarkFromLast_TreeTools(t, true, true, false);
  const bool expected[5] = {false, true, true, true, true};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(GetMark_Tree(s[i]), expected[i]) << i;
    EXPECT_EQ(GetMark_Tree(Get_Tree(Get_Tree(s[i], 1), 1)), expected[i]) << i;
  }
  t.Selection.Level = 1;
  UnmarkAllChildren_TreeTools(t, Group(), false);
  for (auto& x : s) EXPECT_FALSE(GetMark_Tree(x));
  // Shown children.
  t.Target = s[0];
  t.Selection.Level = 2;
  // Hiding acts on the target and on its sweep. The toggle shows the sweep's children again.
  HideChildren_TreeTools(t, false);
  EXPECT_FALSE(GetShowChildren_Tree(s[0]));
  EXPECT_FALSE(GetShowChildren_Tree(Get_Tree(s[0], 1)));
  ToggleShowAllChildren_TreeTools(t, false);
  EXPECT_TRUE(GetShowChildren_Tree(Get_Tree(s[0], 1)));
}

// Namespace-scope state, because the walk callbacks are plain functions that cannot capture.
std::vector<int32_t> visited;
bool VisitTrace(GroupRecord*, SeriesRecord*, SweepRecord*, TraceRecord* tr) {
  visited.push_back(tr->TraceCount);
  return true;
}
bool VisitSeries(GroupRecord*, SeriesRecord* s, void*) {
  visited.push_back(s->SeriesCount);
  return true;
}
bool VisitSweepWaiting(GroupRecord*, SeriesRecord*, SweepRecord* w, void*) {
  visited.push_back(w->SweepCount);
  // Status 1 makes the walk wait after this sweep, polling Aborted_DataHooks.
  State_StimBase.ControlStatus = 1;  // wait after the first sweep
  return true;
}
int polls = 0;
// Returns false, so the walk is stopped only by the status of 4 set on the third poll, not by this
// return value.
bool StopOnThirdPoll() {
  if (++polls == 3) State_StimBase.ControlStatus = 4;  // break
  return false;
}

TEST_F(TreeToolsTest, WalksSkipUnmarkedVisitInOrderAndWait) {
  SeriesRecord* s = NewSeries();
  NewSeries();
  SweepRecord* w = NewSweep(s);
  NewSweep(s);
  for (int i = 0; i < 3; ++i) NewTrace(w);
  visited.clear();
  State_StimBase.MarkedOnly = true;
  State_StimBase.MarkedWithChildren = false;
  // Nothing is marked. Without MarkedWithChildren no series is visited; with it, both are visited
  // in order.
  EXPECT_TRUE(InGroup_ForAll(Group(), VisitSeries, nullptr));
  EXPECT_TRUE(visited.empty());
  State_StimBase.MarkedWithChildren = true;
  EXPECT_TRUE(InGroup_ForAll(Group(), VisitSeries, nullptr));
  EXPECT_EQ(visited, (std::vector<int32_t>{1, 2}));
  visited.clear();
  // With the last argument true, the traces are visited in reverse: 3, 2, 1.
  EXPECT_TRUE(InSweep_ForAll(Group(), s, w, VisitTrace, true));
  EXPECT_EQ(visited, (std::vector<int32_t>{3, 2, 1}));
  visited.clear();
  State_StimBase.ControlStatus = 0;
  polls = 0;
  Aborted_DataHooks = StopOnThirdPoll;
  // The walk waits after sweep 1 and polls three times. The break status ends it with false before
  // sweep 2 starts.
  EXPECT_FALSE(InSeries_ForAll(Group(), s, VisitSweepWaiting, nullptr));
  Aborted_DataHooks = nullptr;
  EXPECT_EQ(visited, std::vector<int32_t>{1});  // the second sweep never started
  EXPECT_EQ(polls, 3);
}

TEST_F(TreeToolsTest, MarkersKeepTimeOrderAndAreFound) {
  int32_t index = -1;
  char message[128];
  const double times[4] = {5, 3, 5, 4};
  std::vector<int32_t> indices;
  for (double time : times) {
    // Markers are kept sorted by time. The second marker at 5 lands after the first (index 2), and
    // the marker at 4 lands at index 1.
    ASSERT_TRUE(AddMarker_MarkerProcs(0, 0, time, "m", index, message));
    indices.push_back(index);
  }
  EXPECT_EQ(indices[2], 2);
  EXPECT_EQ(indices[3], 1);
  const double order[4] = {3, 4, 5, 5};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetMarkerTime_MarkerProcs(i), order[i]);
  while (GetEntries_MarkerProcs() > 0) DeleteMarker_MarkerProcs(0);
  // 20 markers at times 0 to 19, so a marker's index equals its time.
  for (int i = 0; i < 20; ++i) AddMarker_MarkerProcs(0, i, i, "m", index, message);
  index = 15;
  // The window 7.5 to 9 holds markers 8 and 9, and the search returns 8.
  EXPECT_TRUE(GetMarkerByTime_MarkerProcs(7.5, 9, false, false, index));
  EXPECT_EQ(index, 8);
  index = -1;
  // The window 7.2 to 7.8 holds no marker. With the fourth argument true, marker 7 is still found;
  // with it false, the search fails.
  EXPECT_TRUE(GetMarkerByTime_MarkerProcs(7.2, 7.8, false, true, index));
  EXPECT_EQ(index, 7);
  EXPECT_FALSE(GetMarkerByTime_MarkerProcs(7.2, 7.8, false, false, index));
  index = 8;
  // With the third argument true and index 8, the next marker in the window, 9, is returned.
  EXPECT_TRUE(GetMarkerByTime_MarkerProcs(7.5, 9.5, true, false, index));
  EXPECT_EQ(index, 9);
  // Refusals.
  t.Writable = false;
  // The second refusal happens with the file both read-only and closed, yet reports the closed
  // file. So the open check comes before the read-only check.
  EXPECT_FALSE(AddMarker_MarkerProcs(0, 0, 1, "m", index, message));
  EXPECT_STREQ(message, "Markers: adding failed, file is read-only");
  t.DataFile.isOpen = false;
  EXPECT_FALSE(AddMarker_MarkerProcs(0, 0, 1, "m", index, message));
  EXPECT_STREQ(message, "Markers: adding failed, no file open");
}

TEST_F(TreeToolsTest, MarkerListingPutsSeriesBetweenMarkers) {
  SeriesRecord* a = NewSeries();
  SeriesRecord* b = NewSeries();
  std::strcpy(a->SeriesLabel, "A");
  std::strcpy(b->SeriesLabel, "B");
  std::strcpy(b->SeriesComment, "note");
  a->SeriesTime = 10;
  b->SeriesTime = 30;
  int32_t index;
  char message[128];
  // The marker at time 20 falls between series A at 10 and series B at 30, and the listing
  // interleaves them by time. A series comment is appended in quotes.
  AddMarker_MarkerProcs(0, 1, 20, "mid", index, message);
  ResetDefaults_Hooks();
  ListToNotebook_MarkerProcs(nullptr, false);
  ASSERT_EQ(DefaultLines_Hooks.size(), 4u);
  EXPECT_NE(DefaultLines_Hooks[1].find(" series[1_1] A"), std::string::npos);
  EXPECT_NE(DefaultLines_Hooks[2].find(" marker[1] mid"), std::string::npos);
  EXPECT_NE(DefaultLines_Hooks[3].find(" series[1_2] B, \"note\""), std::string::npos);
}

TEST_F(TreeToolsTest, AmplifierTreeLookupsDeleteAndVersions) {
  void* root = t.AmplRoot;
  AmplSeriesRecord* s = static_cast<AmplSeriesRecord*>(Create_Tree(t.AmplTree, root));
  s->SeriesNumber = 4;
  AmplStateRecord* st = static_cast<AmplStateRecord*>(Create_Tree(t.AmplTree, s));
  st->StateNumber = 1;
  // States are found by series number and state number. State 0 does not exist.
  EXPECT_EQ(GetState_AmplTree(4, 1), st);
  EXPECT_EQ(GetState_AmplTree(4, 0), nullptr);
  SeriesRecord data{};
  data.AmplStateSeries = 5;
  // Deleting matches the data series' AmplStateSeries: 5 removes nothing, and 4 removes the
  // amplifier series.
  DeleteSeries_AmplTree(&data);
  EXPECT_EQ(Entries_Tree(root), 1);
  data.AmplStateSeries = 4;
  DeleteSeries_AmplTree(&data);
  EXPECT_EQ(Entries_Tree(root), 0);

  struct Case {
    int32_t version;
    const char* kind;
  };
  // Version 9 loads without a question and is rewritten as 1000. Versions 500 and 8 count as
  // older, and 1001 and 7 as unknown, and each asks once whether to load. The queued "Yes" answers
  // that question.
  for (const Case& c : {Case{9, ""}, Case{500, "older"}, Case{8, "older"}, Case{1001, "unknown"},
                        Case{7, "unknown"}}) {
    Forget();
    QueueButton_PModal("Yes");
    Layout l(80, !HostIsLittle());
    l.I32(0, c.version);
    l.Text(8, "v1");
    // The block has room for a whole root record after the 80 bytes copied from the layout.
    std::vector<uint8_t> block(sizeof(AmplRootRecord) + 80, 0);
    std::memcpy(block.data(), l.data(), 80);
    ASSERT_TRUE(FileToRam_AmplTreeFile(block.data(), 0, 0, false));
    if (!c.kind[0]) {
      EXPECT_TRUE(Asked_Test().empty());
      void* image = nullptr;
      ASSERT_TRUE(RamToFile_AmplTreeFile(block.data(), 0, image));
      Layout expected(80, !HostIsLittle());
      expected.I32(0, 1000);
      expected.Text(8, "v1");
      EXPECT_EQ(0, std::memcmp(image, expected.data(), 80));
    } else {
      ASSERT_EQ(Asked_Test().size(), 1u);
      EXPECT_EQ(Asked_Test()[0].text, std::string("This is an ") + c.kind +
                                                 " \"amp\"-file version (v" +
                                                 std::to_string(c.version) + ").\rLoad anyway?");
    }
  }
}

}  // namespace
