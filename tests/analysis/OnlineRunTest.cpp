#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineHooks.h"
#include "analysis/OnlineRun.h"
#include "core/Tree.h"
#include "datafile/SharedSamples.h"
#include "protocols/ProtProcs.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "tests/datafile/LoadFixture.h"
#include "tests/window/ScreenLinesFixture.h"
#include "tracewin/ParserProcs.h"

namespace {

// An analysis method of its own tree made active, the sweep of the data
// fixture with traces held in memory, and the run started.
class OnlineRunTest : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    InitModule_OnlineFile();
    ResetHooks_OnlineHooks();
    ResetHooks_ParserProcs();
    ProgramSettings& s = Settings_Setup;
    s.OnlineResults = 64;
    s.OnlineSweeps = 100;
    s.OnlineControl = 0;
    // The defaults: scientific notation, 9 digits, ", " between values.
    s.NotebookDigits = 9;
    s.ScientUnits = true;
    s.IncludeAnaHeaders = true;
    s.WipeAtStart = true;
    s.BatchCommKind = 0;
    std::memcpy(s.ASCIISeparator, ", \0\0", 4);
    InitModule_OnlineRun();
    ASSERT_TRUE(Initialize_OnlineRun());
    tree = Define_Tree("OnlineRunTest.VR", 3, RamSizes_OnlineTree, FileSizes_OnlineFile, FileToRam_OnlineFile,
                       RamToFile_OnlineFile, RecordInit_OnlineFile);
    ASSERT_NE(nullptr, tree);
    root = static_cast<OnlineRoot*>(Create_Tree(tree, nullptr));
    FillDefaultRoot_OnlineProcs(root);
    method = static_cast<OnlineMethod*>(Create_Tree(tree, root));
    FillDefaultMethod_OnlineProcs(root, method);
    OnlineRoot_OnlineBase = root;
    OnlineMethod_OnlineBase = method;
    sweep->SweepCount = 1;
    TakeNotebookLines();
  }
  void TearDown() override {
    Shutdown_OnlineRun();
    InitVariables_OnlineProcs();
    Shutdown_Tree(tree);
    ResetHooks_OnlineHooks();
    ResetHooks_ParserProcs();
    LoadFixture::TearDown();
  }
  OnlineFunction& Add(uint8_t kind, bool notebook = true) {
    auto* f = static_cast<OnlineFunction*>(Create_Tree(tree, method));
    FillDefaultFunction_OnlineProcs(f, kind);
    f->Notebook = notebook;
    return *f;
  }
  OnlineFunction& Constant(double value, const char* name = "", const char* unit = "") {
    OnlineFunction& f = Add(28);
    f.Constant = value;
    std::snprintf(f.Name, sizeof f.Name, "%s", name);
    std::snprintf(f.Unit, sizeof f.Unit, "%s", unit);
    FunctionName_OnlineFill(f);
    return f;
  }
  TraceRecord* InMemory(std::vector<float> values, int32_t slot, double dx = 1e-3) {
    TraceRecord* r = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, r, 0));
    owned.push_back(std::move(values));
    r->TraceData = owned.back().data();
    r->LoadedPoints = r->DataPoints = int32_t(owned.back().size());
    r->TraceID = slot;
    r->SourceChannel = 1;
    r->ADChannel = r->ADChannel2 = 1;
    r->LinkDAChannel = 1;
    r->XInterval = dx;
    std::memcpy(r->XUnit, "s\0\0\0\0\0\0\0", 8);
    std::memcpy(r->YUnit, "A\0\0\0\0\0\0\0", 8);
    return r;
  }
  // A sequence of one channel (DA and AD channel 1) whose relevant
  // segments are its first, of the given durations at 1 ms.
  Stimulation* Sequence(std::vector<double> durations) {
    auto* q = static_cast<Stimulation*>(Create_Tree(t.StimTree, t.StimRoot));
    std::memset(q, 0, sizeof *q);
    q->NumberSweeps = 1;
    q->SampleInterval = 1e-3;
    auto* c = static_cast<StimChannel*>(Create_Tree(t.StimTree, q));
    std::memset(c, 0, sizeof *c);
    c->DacMode = c->AdcMode = 1;
    c->CompFactor = 1;
    c->LinkChannel = 1;
    c->RelXSegment = c->RelYSegment = 1;
    std::memcpy(c->DacUnit, "V\0\0\0\0\0\0\0", 8);
    for (double d : durations) {
      auto* g = static_cast<StimSegment*>(Create_Tree(t.StimTree, c));
      std::memset(g, 0, sizeof *g);
      g->StoreKind = 1;
      g->Voltage = 0.1;
      g->Duration = d;
      g->DeltaVFactor = g->DeltaTFactor = 1.0;
    }
    return q;
  }
  void Run(bool first = true) { OnlineAnalysis_OnlineRun(series, sweep, sequence, first, false); }

  TreeHandle tree = nullptr;
  OnlineRoot* root = nullptr;
  OnlineMethod* method = nullptr;
  std::vector<std::vector<float>> owned;
  Stimulation* sequence = nullptr;
};

TEST_F(OnlineRunTest, NotebookLinesAndNumberTexts) {
  Constant(1.5e-9, "Max", "A");
  Run();
  EXPECT_EQ((std::vector<std::string>{"Sweep #,     Max[A]", "      1,   1.50E-09"}), TakeNotebookLines());
  // The engineering text, and one without a magnitude prefix.
  struct Case {
    bool scientific;
    double value;
    const char* line;
  } cases[] = {{false, 1.5e-9, "      1,   1.50000n"}, {false, 3.0, "      1,    3.00000"}};
  for (const Case& c : cases) {
    Settings_Setup.ScientUnits = c.scientific;
    method->Graphs[0].Active = false;
    static_cast<OnlineFunction*>(Get_Tree(method, 1))->Constant = c.value;
    Run(false);
    EXPECT_EQ(std::vector<std::string>{c.line}, TakeNotebookLines()) << c.value;
  }
  // Without headers only the value lines; integers are rounded.
  Settings_Setup.IncludeAnaHeaders = false;
  OnlineFunction& count = Add(0);
  sweep->SweepCount = 12;
  Run();
  const auto lines = TakeNotebookLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("     12,    3.00000,         12", lines[0]);
  (void)count;
}

TEST_F(OnlineRunTest, ResultMatrixAndOperands) {
  Settings_Setup.OnlineResults = 3;
  ASSERT_TRUE(ReallocateMatrix_OnlineRun(100, 3));
  OnlineFunction& sum = Add(29);  // a1+b2 before its operands' values exist
  sum.LeftOp = 1;
  sum.RightOp = 2;
  Constant(2.0);
  Constant(3.0);
  OnlineFunction& product = Add(31);
  product.LeftOp = 2;
  product.RightOp = 3;
  Constant(7.0);
  Run();
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(1)));
  EXPECT_EQ(2.0, GetLastResult_OnlineRun(2));
  EXPECT_EQ(3.0, GetLastResult_OnlineRun(3));
  // Only three slots: the fourth and fifth results reach the Notebook only.
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(4)));
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(0)));
  EXPECT_EQ(5, GetNoteResultCount_OnlineRun());
  double values[16];
  GetNoteResults_OnlineRun(values);
  EXPECT_EQ(6.0, values[3]);
  EXPECT_EQ(7.0, values[4]);
  NoteResultDescr descr[16];
  GetNoteResultsDescr_OnlineRun(descr);
  EXPECT_STREQ("a2*b3", descr[3].Label);
  // The equations read the results through the run.
  EXPECT_EQ(3.0, LastResult_ParserProcs(3));
  // A larger matrix; the formulas and the configuration window see it.
  ASSERT_TRUE(ReallocateMatrix_OnlineRun(100, 8));
  EXPECT_EQ(8, Settings_Setup.OnlineResults);
  EXPECT_EQ(8, ResultFunctions_ProtProcs);
  Run();
  EXPECT_EQ(6.0, GetLastResult_OnlineRun(4));
  EXPECT_FALSE(ReallocateMatrix_OnlineRun(100, 0));
  EXPECT_EQ(8, Settings_Setup.OnlineResults);
}

TEST_F(OnlineRunTest, UnusableResultCountsLeaveNoMatrix) {
  Constant(4.0);
  for (int32_t results : {0, -5, 2000000000}) {
    Shutdown_OnlineRun();
    Settings_Setup.OnlineResults = results;
    EXPECT_FALSE(Initialize_OnlineRun());
    Run();
    EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(1)));
  }
  // The configuration window's change keeps the old matrix when refused.
  Settings_Setup.OnlineResults = 8;
  ASSERT_TRUE(Initialize_OnlineRun());
  EXPECT_FALSE(ReallocateMatrix_OnlineRun(100, 2000000000));
  Run();
  EXPECT_EQ(4.0, GetLastResult_OnlineRun(1));
}

TEST_F(OnlineRunTest, OnlySixteenNotebookValuesAreKept) {
  for (int i = 0; i < 20; ++i) Constant(i);
  Run();
  EXPECT_EQ(16, GetNoteResultCount_OnlineRun());
  double values[16];
  GetNoteResults_OnlineRun(values);
  EXPECT_EQ(15.0, values[15]);
}

TEST_F(OnlineRunTest, KindsWithoutValues) {
  OnlineFunction& trace = Add(39);
  OnlineFunction& none = Add(69);
  OnlineFunction& high = Add(200);
  Constant(1.0);
  Run();
  EXPECT_FALSE(trace.Notebook);
  EXPECT_FALSE(none.Notebook);
  EXPECT_FALSE(high.Notebook);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(i)));
  EXPECT_EQ(1.0, GetLastResult_OnlineRun(4));
  // No analysis at all in the mode "No Analysis", and none without a method.
  TakeNotebookLines();
  Settings_Setup.OnlineControl = 3;
  static_cast<OnlineFunction*>(Get_Tree(method, 4))->Constant = 9.0;
  Run();
  EXPECT_EQ(1.0, GetLastResult_OnlineRun(4));
  EXPECT_TRUE(TakeNotebookLines().empty());
  Settings_Setup.OnlineControl = 0;
  OnlineMethod_OnlineBase = nullptr;
  Run();
  EXPECT_EQ(1.0, GetLastResult_OnlineRun(4));
}

TEST_F(OnlineRunTest, MeasurementsOfTheTrace) {
  std::vector<float> pulse(100, 0.0f);
  for (int i = 30; i < 60; ++i) pulse[size_t(i)] = 2e-9f;
  InMemory(pulse, 1);
  sequence = Sequence({0.1});
  const struct {
    uint8_t kind;
    double expected;
  } cases[] = {{8, 2e-9}, {9, 0.0}, {10, 0.6e-9}, {11, 60e-12}, {99, 2}, {77, 0.0295}};
  for (const auto& c : cases) {
    OnlineFunction& f = Add(c.kind);
    f.YTrace = 1;
    f.CursorSource = 1;
    f.LBound = 0;
    f.RBound = 1;
    f.DoFit = true;
    f.Constant = 1e-9;
    f.LeftOp = 1;
  }
  // Slots that name no trace, or one that does not exist, measure nothing.
  for (int16_t slot : {0, 40}) {
    OnlineFunction& f = Add(8);
    f.YTrace = slot;
  }
  Run();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_NEAR(cases[i].expected, GetLastResult_OnlineRun(int32_t(i + 1)), 1e-9) << int(cases[i].kind);
  EXPECT_STREQ("A", static_cast<OnlineFunction*>(Get_Tree(method, 1))->Unit);
  EXPECT_STREQ("As", static_cast<OnlineFunction*>(Get_Tree(method, 4))->Unit);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(7)));
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(8)));
  // Bounds beyond the trace are cut at its ends.
  OnlineFunction& wide = Add(10);
  wide.YTrace = 1;
  wide.CursorSource = 1;
  wide.LBound = -1000;
  wide.RBound = 1000;
  Run();
  EXPECT_NEAR(0.6e-9, GetLastResult_OnlineRun(9), 1e-15);
  EXPECT_EQ(0, wide.FirstPoint);
  EXPECT_EQ(100, wide.PointCount);
}

// The microscope's kinds: the matrix column and row the series was
// recorded at, and the 3D plot coordinates that shift each row by the
// group's matrix height (and for Y by the height over the width and the
// trace's full-scale range); 3D_Y without its trace is NaN.
TEST_F(OnlineRunTest, ScanMatrixValuesOfTheSeries) {
  TraceRecord* trace = InMemory(std::vector<float>(10, 0.0f), 1);
  trace->YRange = 4.0;
  series->Scan.MatrixXIndex = 3;
  series->Scan.MatrixYIndex = 2;
  group->MatrixWidth = 40e-6;
  group->MatrixHeight = 20e-6;
  Settings_Setup.GraphdX = 1000.0;
  Settings_Setup.GraphdY = 500.0;
  Constant(7.0);  // 1: the operand of the plot coordinates
  for (uint8_t kind : {96, 97, 100, 101}) Add(kind).YTrace = 1;
  Add(101).YTrace = 9;
  Run();
  EXPECT_EQ(3.0, GetLastResult_OnlineRun(2));
  EXPECT_EQ(2.0, GetLastResult_OnlineRun(3));
  EXPECT_DOUBLE_EQ(7.0 + 20e-6 * 1000.0 * 2.0, GetLastResult_OnlineRun(4));
  EXPECT_DOUBLE_EQ(7.0 + 0.5 * 500.0 * 2.0 * 4.0, GetLastResult_OnlineRun(5));
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(6)));
}

// Kind 68 is the frequency of the DA channel's sine, 107 its amplitude,
// each labelled with the segment; a cycle of 0 or a missing segment gives
// NaN rather than an infinite frequency.
TEST_F(OnlineRunTest, LockInFrequencyAndAmplitudeOfTheStimulus) {
  InMemory(std::vector<float>(100, 0.0f), 1);
  sequence = Sequence({0.1});
  auto* da = static_cast<StimChannel*>(Get_Tree(sequence, 1));
  da->SineCycle = 0.004;
  da->SineAmplitude = 0.025;
  da->SineCycleMode = 0;
  for (uint8_t kind : {68, 107}) {
    OnlineFunction& f = Add(kind);
    f.YTrace = 1;
  }
  OnlineFunction& missing = Add(68);
  missing.YTrace = 7;
  Run();
  EXPECT_NEAR(250.0, GetLastResult_OnlineRun(1), 1e-9);
  EXPECT_NEAR(0.025, GetLastResult_OnlineRun(2), 1e-12);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(3)));
  // Cycle mode 1 takes the segment's duration as the cycle.
  da->SineCycleMode = 1;
  Run(false);
  EXPECT_NEAR(10.0, GetLastResult_OnlineRun(1), 1e-9);
  da->SineCycleMode = 0;
  da->SineCycle = 0.0;
  Run(false);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(1)));
}

// The acquisition's trace buffers are filled again by every sweep: a record
// of an earlier sweep still pointing into one is measured from the file, the
// record the buffer holds now from the buffer.
TEST_F(OnlineRunTest, ARecordOfAnEarlierSweepIsMeasuredFromItsFile) {
  TraceRecord* earlier = Stored(sweep, std::vector<float>(100, 1.0f), 1);
  earlier->SourceChannel = earlier->LinkDAChannel = 1;
  earlier->ADChannel = earlier->ADChannel2 = 1;
  sequence = Sequence({0.01});
  std::vector<float> block(200, 5.0f);
  TraceRecord later{};
  Lend_SharedSamples(block.data(), int64_t(block.size() * sizeof(float)));
  Hold_SharedSamples(block.data(), int32_t(block.size() * sizeof(float)), &later);
  earlier->TraceData = block.data();
  earlier->LoadedPoints = 100;
  OnlineFunction& mean = Add(10);
  mean.YTrace = 1;
  mean.CursorSource = 1;
  mean.LBound = 0;
  mean.RBound = 1;
  // The display loads the trace into its slot, from the scratch heap.
  BufferHandle scratchHeap = State_StimBase.ScratchHeap;
  State_StimBase.ScratchHeap = heap;
  Run();
  EXPECT_NEAR(1.0, GetLastResult_OnlineRun(1), 1e-6);
  earlier->TraceData = block.data();
  earlier->TraceData2 = nullptr;
  earlier->LoadedPoints = 100;
  Hold_SharedSamples(block.data(), int32_t(block.size() * sizeof(float)), earlier);
  Run(false);
  EXPECT_NEAR(5.0, GetLastResult_OnlineRun(1), 1e-6);
  Forget_SharedSamples();
  earlier->TraceData = nullptr;
  earlier->LoadedPoints = 0;
  for (DisplaySlot& d : State_StimBase.DisplaySlots) d = DisplaySlot{nullptr, nullptr, -1, 0, 0, 0, 0, false};
  State_StimBase.ScratchHeap = scratchHeap;
}

TEST_F(OnlineRunTest, BatchLines) {
  Settings_Setup.BatchCommKind = 1;
  SendOnlineAnalysis_OnlineBase = 2;
  series->SeriesCount = 3;
  group->GroupCount = 2;
  sweep->SweepCount = 1;
  sweep->SweepTime = 0;
  Constant(1.5, "a", "V");
  Constant(2.0, "b", "").Notebook = false;
  Run();
  ASSERT_EQ(2u, SentToBatch_OnlineHooks.size());
  EXPECT_EQ("GetOnlineAnalysis 2, 3, 0, \"SweepTime[s],, a[V], b\"", SentToBatch_OnlineHooks[0]);
  EXPECT_EQ(0u, SentToBatch_OnlineHooks[1].find("GetOnlineAnalysis 2, 3, 1, "));
  // Mode 1 sends the Notebook functions only; offline analyses their own prefix.
  SentToBatch_OnlineHooks.clear();
  SendOfflineAnalysis_OnlineBase = 1;
  OfflineAnalysis_OnlineRun(series, sweep, nullptr, false, true);
  ASSERT_EQ(2u, SentToBatch_OnlineHooks.size());
  EXPECT_EQ("GetOfflineAnalysis 2, 3, 0, \"SweepTime[s],, a[V]\"", SentToBatch_OnlineHooks[0]);
  // Nothing is sent in mode 0 or without a configured batch connection.
  SentToBatch_OnlineHooks.clear();
  SendOnlineAnalysis_OnlineBase = 0;
  Run();
  Settings_Setup.BatchCommKind = 0;
  SendOnlineAnalysis_OnlineBase = 2;
  Run();
  EXPECT_TRUE(SentToBatch_OnlineHooks.empty());
}

TEST_F(OnlineRunTest, PointSlotsInStorageOrder) {
  const struct {
    int32_t newest, highest;
    bool all;
    std::vector<int32_t> visited;
  } cases[] = {
      {4, 9, true, {5, 6, 7, 8, 9, 0, 1, 2, 3, 4}},
      {4, 9, false, {4}},
      {2, 2, true, {0, 1, 2}},
      {-1, -1, true, {}},
  };
  for (const auto& c : cases) {
    GraphDescr_OnlineGraphs[3].Newest = c.newest;
    GraphDescr_OnlineGraphs[3].Highest = c.highest;
    std::vector<int32_t> visited;
    int32_t point = 0, state = 0;
    while (ForEachDo_OnlineRun(3, c.all, point, state) && visited.size() < 20) visited.push_back(point);
    EXPECT_EQ(c.visited, visited);
  }
  EXPECT_TRUE(std::isnan(GetResult_X_OnlineRun(-1, 3, 0)));
  EXPECT_TRUE(std::isnan(GetResult_Y_OnlineRun(10, 3, 0)));
  int32_t point = 0, state = 0;
  EXPECT_FALSE(ForEachDo_OnlineRun(16, true, point, state));
}

TEST_F(OnlineRunTest, ActiveAndParametricGraphs) {
  OnlineFunction& trace = Add(39);
  (void)trace;
  Constant(1.0);
  root->GraphWinNr[0] = 1;
  root->GraphWinNr[5] = 2;
  method->Graphs[0].Active = true;
  method->Graphs[0].Entries[0].Used = true;
  method->Graphs[0].Entries[0].XFunction = 2;
  method->Graphs[0].Entries[0].YFunction = 2;
  method->Graphs[5].Active = true;
  bool w1 = false, w2 = false;
  SetActive_OnlineRun(w1, w2);
  EXPECT_TRUE(w1);
  EXPECT_TRUE(w2);
  EXPECT_TRUE(GraphDescr_OnlineGraphs[0].Active);
  EXPECT_FALSE(GraphDescr_OnlineGraphs[5].Active);  // no entry used
  EXPECT_FALSE(IsParametric_OnlineRun(0));
  EXPECT_FALSE(IsParametric_OnlineRun());
  method->Graphs[0].Entries[0].YFunction = 1;
  EXPECT_TRUE(IsParametric_OnlineRun(0));
  EXPECT_TRUE(IsParametric_OnlineRun());
  EXPECT_FALSE(IsParametric_OnlineRun(-1));
  EXPECT_FALSE(HasGraph_OnlineRun(0));
}

}  // namespace

namespace {

// Bad input measures nothing and says why where the user can act on it.
TEST_F(OnlineRunTest, BadInputGivesNaNAndItsMessage) {
  std::vector<float> bump;
  for (int i = 0; i < 100; ++i) bump.push_back(float(1e-9 * std::exp(-0.5 * std::pow((i - 50) / 6.0, 2))));
  InMemory(bump, 1);
  InMemory(std::vector<float>(10, 0.5f), 2);  // an amplitude trace shorter than the measured one
  sequence = Sequence({0.1});
  OnlineFunction& peak = Add(8);  // automatic bounds on the bump
  peak.YTrace = 1;
  peak.Baseline = 2;
  peak.DoFit = true;
  OnlineFunction& amplitude = Add(104);  // read at the maximum, beyond the amplitude trace
  amplitude.YTrace = 1;
  amplitude.RightOp = 2;
  amplitude.DoFit = true;
  amplitude.RBound = 1;
  OnlineFunction& equation = Add(27);
  std::snprintf(equation.Equation, sizeof equation.Equation, "%s", "2*nosuchname");
  OnlineFunction& ap = Add(85);  // a window whose left bound lies after its right bound
  ap.YTrace = 1;
  ap.LBound = 0.9;
  ap.RBound = 0.1;
  Run();
  EXPECT_NEAR(1e-9, GetLastResult_OnlineRun(1), 1e-15);
  EXPECT_GT(peak.LBound, 0.2);
  EXPECT_LT(peak.RBound, 0.8);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(2)));
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(3)));
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(4)));
  bool positioned = false;
  for (const std::string& line : TakeNotebookLines())
    positioned = positioned || line.find(" at position ") != std::string::npos;
  EXPECT_TRUE(positioned);
  // Automatic bounds on a segment of 3 points fail and say so; the
  // measurement takes the whole segment instead.
  sequence = Sequence({0.003});
  OnlineFunction* first = static_cast<OnlineFunction*>(Get_Tree(method, 1));
  (void)first;
  Run();
  const auto lines = TakeNotebookLines();
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   "Automatic Peak Detection failed. Please check your Cursor Bounds"));
  EXPECT_EQ(0.0, peak.LBound);
  EXPECT_EQ(1.0, peak.RBound);
}

}  // namespace

namespace {

// An action potential on a baseline of 1: a rise of 10 over 10 ms, a
// linear fall back over 20 ms, an undershoot of -1; levels at 10 % and
// 90 %.
TEST_F(OnlineRunTest, ActionPotentialMeasures) {
  std::vector<float> s(100, 1.0f);
  for (int i = 0; i < 80; ++i) {
    const double a = i <= 10 ? i : i <= 30 ? 10 - 0.5 * (i - 10) : i <= 50 ? -1 : 0;
    s[size_t(20 + i)] = float(1 + a);
  }
  InMemory(s, 1);
  sequence = Sequence({0.02, 0.03, 0.05});
  static_cast<StimChannel*>(Get_Tree(sequence, 1))->RelYSegment = 2;
  const struct {
    uint8_t kind;
    double value;
  } cases[] = {{84, 1.0},    {85, 10.0},    {86, 0.010}, {87, -1.0},  {88, 0.031},  {89, 0.008},
               {90, 1000.0}, {91, 0.001},   {92, 0.016}, {93, -500.0}, {94, 0.012}, {95, 0.008}};
  for (const auto& c : cases) {
    OnlineFunction& f = Add(c.kind);
    f.YTrace = 1;
    f.Constant = 0.1;
    f.LBound = 0;
    f.RBound = 1;
  }
  Run();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_NEAR(cases[i].value, GetLastResult_OnlineRun(int32_t(i + 1)), 1e-9 * std::max(1.0, std::fabs(cases[i].value)))
        << int(cases[i].kind);
  // A window whose maximum is its last sample has no decay.
  for (int i = 0; i < 80; ++i) owned.back()[size_t(20 + i)] = float(1 + i * 0.1);
  Run();
  for (size_t i = 8; i < std::size(cases); ++i) EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(int32_t(i + 1))));
}

}  // namespace
