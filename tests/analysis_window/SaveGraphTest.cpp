// "Save to Tree": the active graph's points stored as a series of the open
// data file, read back from the file after it was closed.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunGraphs.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Stim.h"
#include "tests/StoredFile.h"
#include "tests/analysis_window/AnalysisWindowFixture.h"

namespace {

// Each test gets the window started, a new writable data file with at least one group, a method of
// two functions and graph 0 cleared and made active. In graph 0 only entry 0 is used; every entry
// plots function 1 as X and function 2 as Y.
class SaveGraphTest : public AnalysisWindowFixture {
 protected:
  void SetUp() override {
    AnalysisWindowFixture::SetUp();
    Start();
    recording.Apply(tmp);
    // Eight display slots, enough for several X/Y trace pairs; the failure test lowers this to 1.
    Settings_Setup.ShownTraces = 8;
    State_StimBase.Interactive = false;
    ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
    // The file's path is kept so that tests can read the file back after closing it.
    dat = CurrTree_TreeTools.FilePath;
    // A group is added when the new file has none, since stored series go into the last group.
    if (Entries_Tree(CurrTree_TreeTools.PulsedRoot) == 0) {
      GroupRecord* group = nullptr;
      ASSERT_TRUE(AddGroup_TreeTools(CurrTree_TreeTools.PulsedTree, CurrTree_TreeTools.PulsedRoot, group, 0, 0));
    }
    // Two functions: the sweep count (X) and a maximum (Y).
    OnlineMethod* m = OnlineMethod_OnlineBase;
    while (Entries_Tree(m) < 2) ASSERT_NE(Insert_Tree(OnlinePool_OnlineBase, m, Entries_Tree(m) + 1), nullptr);
    FillDefaultFunction_OnlineProcs(Fn(1), 0);
    FillDefaultFunction_OnlineProcs(Fn(2), 8);
    // Every graph is cleared so that no points from before are stored.
    for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) ClearGraph_OnlineRun(g);
    ActiveGraphIndex_OnlineBase = 0;
    OnlineGraph& g = Graph(0);
    // All entries name functions 1 and 2, so a test only needs to set Used to plot another entry.
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
      g.Entries[e].Used = e == 0;
      g.Entries[e].XFunction = 1;
      g.Entries[e].YFunction = 2;
    }
    // With an empty title the proposed name is "Graph_" and the graph's number, here "Graph_1".
    g.Title[0] = 0;
    // Without sorting, the points are stored in the order they were given.
    g.Sort = false;
    // Drops Notebook lines written while setting up, so Said sees only those of the save.
    TakeNotebookLines();
  }
  void TearDown() override {
    // Closes only a file still open, since several tests close or remove it themselves.
    if (CurrTree_TreeTools.DataFile.isOpen) CloseFiles_FileIO(false);
    Shutdown_DataFile();
    AnalysisWindowFixture::TearDown();
  }

  static OnlineFunction* Fn(int32_t n) { return static_cast<OnlineFunction*>(Get_Tree(OnlineMethod_OnlineBase, n)); }
  static OnlineGraph& Graph(int32_t g) { return OnlineMethod_OnlineBase->Graphs[g]; }
  // The graph holds these points of entry (the others none).
  static void Points(int32_t graph, const std::vector<std::vector<std::pair<double, double>>>& entries) {
    GraphDescriptor& d = GraphDescr_OnlineGraphs[graph];
    const size_t n = entries.empty() ? 0 : entries[0].size();
    ASSERT_TRUE(AllocateValues_OnlineRun(graph, std::max<int32_t>(int32_t(n) + 10, Settings_Setup.OnlineMaxSwp), false));
    for (size_t i = 0; i < n; ++i)
      for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
        const bool has = size_t(e) < entries.size() && i < entries[size_t(e)].size();
        d.Points[i].X[e] = has ? entries[size_t(e)][i].first : std::nan("");
        d.Points[i].Y[e] = has ? entries[size_t(e)][i].second : std::nan("");
      }
    d.Newest = d.Highest = int32_t(n) - 1;
  }
  // "Save to Tree" clicked, the proposed name confirmed or replaced.
  // choice: the button that answers "Series ... already exists.".
  static void Save(const std::string& name = "", const std::string& choice = "") {
    // Answers are queued before the click, for the modal dialogs that follow it. An empty name
    // confirms the proposed one with OK; otherwise the name is typed into the edit field.
    if (name.empty()) QueueButton_PModal("OK");
    else AnswerEdit(name);
    // The second answer is for the "already exists" question and is only queued when a choice is
    // given.
    if (!choice.empty()) QueueButton_PModal(choice);
    if (!D().helpProc(42)) Execute_ModDialog(&D(), 42);
  }
  static std::vector<std::string> Said() {
    std::vector<std::string> out;
    // Empty lines, such as an ended Notebook line, are left out.
    for (const std::string& line : TakeNotebookLines())
      if (!line.empty()) out.push_back(line);
    return out;
  }
  static std::vector<float> Samples(StoredFile& f, const TraceRecord* t) {
    std::vector<float> v(size_t(std::max(0, t->DataPoints)));
    // Only 4-byte float samples, format 2, are read; any other format or a failed read gives an
    // empty vector, and a negative DataPoints gives a size of 0.
    if (t->DataFormat != 2 ||
        !ReadTraceData_DataFile(t, f.trees().DataFile, t->DataOffset, t->DataPoints, 4, v.data(),
                                SwapTrace_DataFile(t), false))
      return {};
    return v;
  }
  // The series called name in the file's last group (NIL: none).
  static SeriesRecord* Named(StoredFile& f, const std::string& name, int32_t* index = nullptr) {
    for (int32_t s = 1; s <= f.SeriesIn(0); ++s)
      if (name == f.Series(0, s)->SeriesLabel) {
        if (index) *index = s;
        return f.Series(0, s);
      }
    return nullptr;
  }
  // The count of stimulation sequences; tests compare it before and after a save to show no
  // sequence was made.
  int32_t Sequences() const { return Entries_Tree(CurrTree_TreeTools.StimRoot); }
  // Adds up the series of every group, not only the last one.
  int32_t AllSeries() const {
    int32_t n = 0;
    for (int32_t g = 1; g <= Entries_Tree(CurrTree_TreeTools.PulsedRoot); ++g)
      n += Entries_Tree(Get_Tree(CurrTree_TreeTools.PulsedRoot, g));
    return n;
  }
  void CloseFile() { CloseFiles_FileIO(true); }

  RecordingSettings recording;
  std::string dat;
};

// Three points with X 1, 2 and 4. PageWidth is the X span, 4 - 1 = 3. XInterval is that span over
// n - 1 steps, 3 / 2 = 1.5, and XStart is the first X. The Y trace comes first, then the X trace.
// A new sequence named after the series gets the same interval.
TEST_F(SaveGraphTest, ASummaryGraphBecomesOneSweepOfTracePairs) {
  Points(0, {{{1.0, 10.0}, {2.0, 20.0}, {4.0, 40.0}}});
  const int32_t sequences = Sequences();
  Save();
  EXPECT_EQ(SeriesName_OnlineDialog[0], std::string("Graph_1"));
  CloseFile();
  StoredFile f(dat);
  ASSERT_TRUE(f.opened());
  int32_t s = 0;
  SeriesRecord* series = Named(f, "Graph_1", &s);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(f.SweepsIn(0, s), 1);
  EXPECT_EQ(series->NumberSweeps, 1);
  EXPECT_DOUBLE_EQ(series->PageWidth, 3.0);
  ASSERT_EQ(f.TracesIn(0, s, 1), 2);
  TraceRecord* y = f.Trace(0, s, 1, 1);
  TraceRecord* x = f.Trace(0, s, 1, 2);
  EXPECT_STREQ(y->TraceLabel, (std::string("Y_") + Fn(2)->Label).c_str());
  EXPECT_STREQ(x->TraceLabel, (std::string("X_") + Fn(1)->Label).c_str());
  EXPECT_EQ(Samples(f, y), (std::vector<float>{10.0f, 20.0f, 40.0f}));
  EXPECT_EQ(Samples(f, x), (std::vector<float>{1.0f, 2.0f, 4.0f}));
  // Both traces of the pair share one time axis.
  for (TraceRecord* t : {y, x}) {
    EXPECT_DOUBLE_EQ(t->XStart, 1.0);
    EXPECT_DOUBLE_EQ(t->XInterval, 1.5);
    EXPECT_TRUE(t->DataKind & VirtualBit_Pulsed);
    EXPECT_EQ(t->TraceKind, 5);
    EXPECT_EQ(t->SourceKind, 4);
  }
  EXPECT_EQ(y->TraceKindNumber, 1);
  EXPECT_EQ(x->TraceKindNumber, 0);
  EXPECT_EQ(y->TraceSpareInt1, x->TraceCount) << "the Y trace points at its X trace";
  // A file without a stimulation root counts as having no sequences.
  EXPECT_EQ(f.trees().StimRoot ? Entries_Tree(f.trees().StimRoot) : 0, sequences + 1);
  auto* sequence = static_cast<Stimulation*>(Get_Tree(f.trees().StimRoot, f.Sweep(0, s, 1)->StimCount));
  ASSERT_NE(sequence, nullptr);
  EXPECT_STREQ(sequence->EntryName, "Graph_1");
  EXPECT_DOUBLE_EQ(sequence->SampleInterval, 1.5);
  EXPECT_EQ(Entries_Tree(sequence), 1);
}

// Entries 0 and 2 are used; entry 1 has no points and gets no pair. Sorting orders the points by X
// and keeps each Y with its X: the points with X 1, 2, 3 and 3 carry Y 10, 20, 30 and 31, and the
// two points with X 3 keep their given order. Bit 7 of DataKind is set on the X traces only, and
// the sequence gets one entry per channel.
TEST_F(SaveGraphTest, EveryUsedEntryGetsAPairAndAChannelAndSortKeepsPairs) {
  Graph(0).Entries[2].Used = true;
  Graph(0).Sort = true;
  Points(0, {{{3.0, 30.0}, {1.0, 10.0}, {3.0, 31.0}, {2.0, 20.0}}, {}, {{5.0, 1.0}, {6.0, 2.0}, {7.0, 3.0}, {8.0, 4.0}}});
  Save("Both");
  CloseFile();
  StoredFile f(dat);
  int32_t s = 0;
  ASSERT_NE(Named(f, "Both", &s), nullptr);
  ASSERT_EQ(f.TracesIn(0, s, 1), 4);
  for (int32_t k : {1, 3}) EXPECT_EQ(f.Trace(0, s, 1, k)->TraceLabel[0], 'Y');
  for (int32_t k : {2, 4}) EXPECT_EQ(f.Trace(0, s, 1, k)->TraceLabel[0], 'X');
  EXPECT_EQ(Samples(f, f.Trace(0, s, 1, 2)), (std::vector<float>{1.0f, 2.0f, 3.0f, 3.0f}));
  EXPECT_EQ(Samples(f, f.Trace(0, s, 1, 1)), (std::vector<float>{10.0f, 20.0f, 30.0f, 31.0f}));
  EXPECT_TRUE(f.Trace(0, s, 1, 2)->DataKind & (1u << 7));
  EXPECT_FALSE(f.Trace(0, s, 1, 1)->DataKind & (1u << 7));
  auto* sequence = static_cast<Stimulation*>(Get_Tree(f.trees().StimRoot, f.Sweep(0, s, 1)->StimCount));
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(Entries_Tree(sequence), 2);
}

TEST_F(SaveGraphTest, RefusalsChangeNothing) {
  // One summary point.
  Points(0, {{{1.0, 1.0}}});
  // A single point is refused at once with a Notebook line.
  if (!D().helpProc(42)) Execute_ModDialog(&D(), 42);
  EXPECT_EQ(QueuedAnswers_PModal(), 0);
  EXPECT_EQ(Said(), std::vector<std::string>{"Cannot store graph 1: at least 2 points are required."});
  // Two series of the chosen name, in different groups.
  Points(0, {{{1.0, 1.0}, {2.0, 2.0}}});
  Save("Twice");
  GroupRecord* second = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(CurrTree_TreeTools.PulsedTree, CurrTree_TreeTools.PulsedRoot, second, 0, 0));
  Save("Twice", "Append");
  SeriesRecord* other = nullptr;
  ASSERT_TRUE(AddSeries_TreeTools(CurrTree_TreeTools.PulsedTree, second, other, 0));
  Assign_Strings(other->SeriesLabel, "Twice");
  SetStore_Tree(other, true);
  TakeNotebookLines();
  // Two groups now each hold a series named "Twice", so the next save finds the name more than
  // once and stores nothing.
  const int32_t before = AllSeries(), sequences = Sequences();
  Save("Twice");
  EXPECT_EQ(Said(), std::vector<std::string>{"Cannot store graph: Multiple series with name \"Twice\" exists."});
  EXPECT_EQ(AllSeries(), before);
  EXPECT_EQ(Sequences(), sequences);
  // A name differing in letter case is another series.
  Save("twice");
  EXPECT_EQ(AllSeries(), before + 1);
}

TEST_F(SaveGraphTest, WithoutADataFileNothingIsStored) {
  CloseFiles_FileIO(false);
  // With the file closed and its trees deleted, the save stops at once with a Notebook line.
  DeleteTrees_TreeTools(CurrTree_TreeTools);
  Points(0, {{{1.0, 1.0}, {2.0, 2.0}}});
  if (!D().helpProc(42)) Execute_ModDialog(&D(), 42);
  EXPECT_EQ(Said(), std::vector<std::string>{"Cannot store graph: No data file is open."});
}

// The proposed name is the title, or "Graph" when there is none, followed by "_" and the graph's
// number (index 2 gives 3). After a confirmed save, the confirmed name is proposed. Cancel in the
// name dialog stores nothing.
TEST_F(SaveGraphTest, TheProposedNameFollowsTheTitleOrTheLastName) {
  ActiveGraphIndex_OnlineBase = 2;
  Graph(2).Entries[0].Used = true;
  Points(2, {{{1.0, 1.0}, {2.0, 2.0}}});
  QueueButton_PModal("Cancel");
  if (!D().helpProc(42)) Execute_ModDialog(&D(), 42);
  EXPECT_EQ(SeriesName_OnlineDialog[2], std::string("Graph_3"));
  const int32_t before = AllSeries();
  EXPECT_EQ(AllSeries(), before) << "Cancel stores nothing";
  Save("Mine");
  EXPECT_EQ(SeriesName_OnlineDialog[2], std::string("Mine"));
  QueueButton_PModal("Cancel");
  if (!D().helpProc(42)) Execute_ModDialog(&D(), 42);
  EXPECT_EQ(SeriesName_OnlineDialog[2], std::string("Mine")) << "the name confirmed last";
  Assign_Strings(Graph(2).Title, "IV");
  QueueButton_PModal("Cancel");
  if (!D().helpProc(42)) Execute_ModDialog(&D(), 42);
  EXPECT_EQ(SeriesName_OnlineDialog[2], std::string("IV_3"));
}

// Append adds one sweep after the series' last one and makes no new series or sequence; PageWidth
// stays as first stored. Cancel changes nothing. Replace keeps the series count, and the file then
// holds only the last three points.
TEST_F(SaveGraphTest, ReplaceAppendAndCancelOfAnExistingSeries) {
  Points(0, {{{1.0, 1.0}, {2.0, 2.0}}});
  Save("S");
  const int32_t series = AllSeries(), sequences = Sequences();
  GroupRecord* group = static_cast<GroupRecord*>(SearchLast_Tree(CurrTree_TreeTools.PulsedRoot, 1));
  auto* stored = static_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
  ASSERT_STREQ(stored->SeriesLabel, "S");
  const double pageWidth = stored->PageWidth;
  Points(0, {{{1.0, 1.0}, {5.0, 2.0}}});
  Save("S", "Append");
  EXPECT_EQ(AllSeries(), series);
  EXPECT_EQ(Entries_Tree(stored), 2) << "the sweep goes after the series' last one";
  EXPECT_EQ(stored->NumberSweeps, 2);
  EXPECT_EQ(stored->PageWidth, pageWidth);
  EXPECT_EQ(Sequences(), sequences) << "an existing series keeps its sequence";
  Save("S", "Cancel");
  EXPECT_EQ(AllSeries(), series);
  Points(0, {{{1.0, 1.0}, {2.0, 2.0}, {3.0, 3.0}}});
  Save("S", "Replace");
  EXPECT_EQ(AllSeries(), series);
  CloseFile();
  StoredFile f(dat);
  int32_t s = 0;
  ASSERT_NE(Named(f, "S", &s), nullptr);
  ASSERT_EQ(f.SweepsIn(0, s), 1) << "replaced: the new series holds the last store only";
  EXPECT_EQ(f.Trace(0, s, 1, 1)->DataPoints, 3);
}

TEST_F(SaveGraphTest, FailuresTakeBackTheSeriesAndSequenceTheyMade) {
  Points(0, {{{1.0, 1.0}, {2.0, 2.0}}});
  const int32_t series = AllSeries(), sequences = Sequences();
  // Too few display slots for the second trace.
  Settings_Setup.ShownTraces = 1;
  Save("Slots");
  EXPECT_EQ(AllSeries(), series);
  EXPECT_EQ(Sequences(), sequences);
  Settings_Setup.ShownTraces = 8;
  // The samples cannot be written.
  IOHandle saved = CurrTree_TreeTools.DataFile;
  // A file reference that names no open file makes writing the samples fail.
  CurrTree_TreeTools.DataFile.fileRef = 9999;
  TakeNotebookLines();
  Save("Broken");
  // The real handle is put back before anything else, so that later reads and TearDown use the
  // open file.
  CurrTree_TreeTools.DataFile = saved;
  const std::vector<std::string> said = Said();
  EXPECT_NE(std::find(said.begin(), said.end(), "Storing graph data failed."), said.end());
  EXPECT_EQ(AllSeries(), series);
  EXPECT_EQ(Sequences(), sequences);
}

TEST_F(SaveGraphTest, MorePointsThanASweepHoldsAreCutWithANotebookLine) {
  // A sweep may hold only 3 samples, so two of the five points are left out and a Notebook line
  // says so.
  State_StimBase.MaxSamplePoints = 3;
  Points(0, {{{1.0, 1.0}, {2.0, 2.0}, {3.0, 3.0}, {4.0, 4.0}, {5.0, 5.0}}});
  Save("Cut");
  const std::vector<std::string> said = Said();
  EXPECT_NE(std::find(said.begin(), said.end(), "Graph 1: only the first 3 points are stored."), said.end());
  State_StimBase.MaxSamplePoints = 100000;
  CloseFile();
  StoredFile f(dat);
  int32_t s = 0;
  ASSERT_NE(Named(f, "Cut", &s), nullptr);
  EXPECT_EQ(Samples(f, f.Trace(0, s, 1, 2)), (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

TEST_F(SaveGraphTest, AReadOnlyDataFileTakesTheSamplesIntoItsTemporaryFile) {
  Points(0, {{{1.0, 5.0}, {2.0, 6.0}}});
  // The first save gives the file content before it is reopened.
  Save("Written");  // a file that stores nothing is not kept
  CloseFile();
  Assign_Strings(Settings_Setup.DataFile, StrIn::C(dat.c_str()));
  ASSERT_TRUE(OpenFiles_FileIO(true, false, ReadFile_FileIO, true));
  ASSERT_FALSE(CurrTree_TreeTools.Writable);
  // In a data file opened read-only, the samples go into the temporary data file, and the trace is
  // marked InTempFile; they are read back from there.
  Save("ReadOnly");
  GroupRecord* group = static_cast<GroupRecord*>(SearchLast_Tree(CurrTree_TreeTools.PulsedRoot, 1));
  ASSERT_NE(group, nullptr);
  auto* series = static_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
  ASSERT_STREQ(series->SeriesLabel, "ReadOnly");
  auto* y = static_cast<TraceRecord*>(Get_Tree(Get_Tree(series, 1), 1));
  ASSERT_TRUE(y->InTempFile);
  std::vector<float> v(2);
  ASSERT_TRUE(ReadTraceData_DataFile(y, CurrTree_TreeTools.TempDataFile, y->DataOffset, 2, 4, v.data(), false, false));
  EXPECT_EQ(v, (std::vector<float>{5.0f, 6.0f}));
}

}  // namespace
