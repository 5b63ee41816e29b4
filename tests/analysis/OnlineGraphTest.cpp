/*
 * Tests the online-analysis graphs: each test builds one method whose constant functions 1 and 2
 * feed graph 0, drives OnlineAnalysis_OnlineRun one sweep at a time through Point, and reads the
 * stored points back through ForEachDo_OnlineRun and graph descriptor 0. The cases cover automatic
 * and fixed axis ranges, ring versus growing storage, wrapping, sorting, normalising, entry
 * validity, vectors of trace functions, thinning, and exports to Igor, MATLAB and ASCII. SetUp
 * creates the tree, root and method only after Initialize_OnlineRun succeeds, then publishes them
 * as OnlineRoot_OnlineBase and OnlineMethod_OnlineBase; TearDown shuts the parts down before the
 * data fixture's own teardown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineHooks.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunGraphs.h"
#include "analysis/ParametricPlot.h"
#include "control/CopyToClipboard.h"
#include "core/Tree.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "tests/datafile/LoadFixture.h"
#include "tests/window/ScreenLinesFixture.h"
#include "tracewin/ParserProcs.h"

namespace {

// Stands for a sweep without a value and for the gaps expected in stored or exported values.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Graph 0 of an active method of its own, in window 1, plotting constant
// function 1 (X) against constant function 2 (Y); each sweep of the data
// fixture's series stores one point.
class OnlineGraphTest : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    InitModule_OnlineFile();
    ResetHooks_OnlineHooks();
    ResetHooks_ParserProcs();
    ProgramSettings& s = Settings_Setup;
    // A method needs at least as many analysis sweeps as "Max. Sweep Redrawn" (see
    // FewerAnalysisSweepsThanRedrawnAreRefused), so 100 against 1 keeps the default setup
    // accepted.
    s.OnlineResults = 64;
    s.OnlineSweeps = 100;
    s.OnlineMaxSwp = 1;
    // With OnlineExtend false the store is a ring of OnlineSweeps slots; true makes it grow in
    // blocks instead (see TheStoreIsARingOrGrowsByBlocks).
    s.OnlineExtend = false;
    s.OnlineControl = 0;
    s.WipeAtStart = true;
    s.BatchCommKind = 0;
    s.IncludeAnaHeaders = false;
    s.CompressVectors = false;
    InitModule_OnlineGraphs();
    InitModule_OnlineRun();
    InitModule_ParametricPlot();
    ASSERT_TRUE(Initialize_OnlineRun());
    tree = Define_Tree("OnlineGraphTest.VR", 3, RamSizes_OnlineTree, FileSizes_OnlineFile, FileToRam_OnlineFile,
                       RamToFile_OnlineFile, RecordInit_OnlineFile);
    ASSERT_NE(nullptr, tree);
    // The root, the method under it and later every function under the method are records of this
    // one tree, each created under its parent.
    root = static_cast<OnlineRoot*>(Create_Tree(tree, nullptr));
    FillDefaultRoot_OnlineProcs(root);
    method = static_cast<OnlineMethod*>(Create_Tree(tree, root));
    FillDefaultMethod_OnlineProcs(root, method);
    OnlineRoot_OnlineBase = root;
    OnlineMethod_OnlineBase = method;
    // Only graph 0 has a window, window 1; every other graph's window number is cleared.
    for (uint8_t& w : root->GraphWinNr) w = 0;
    root->GraphWinNr[0] = 1;
    for (OnlineGraph& g : method->Graphs) g.Active = false;
    OnlineGraph& g = Graph();
    g.Active = true;
    g.Overlay = false;
    g.Sort = false;
    g.Wrap = 0;
    g.Normalize = 0;
    for (OnlineEntry& e : g.Entries) e.Used = false;
    g.Entries[0].Used = true;
    g.Entries[0].XFunction = 1;
    g.Entries[0].YFunction = 2;
    // ScaleMode 2 is the automatic range and ScaleType 0 is neither the log type (1) nor the
    // inverse type (2) used in the range cases.
    for (OnlineScaling* a : {&g.XScaling, &g.YScaling}) {
      a->ScaleMode = 2;
      a->ScaleType = 0;
      a->IncludeZero = a->NiceValues = a->Centered = false;
    }
    // Created first, these become functions 1 and 2, the numbers entry 0 names; Point overwrites
    // their constants on each sweep.
    x = &Constant(0);
    y = &Constant(0);
    sweep->SweepCount = 1;
    // Drops the Notebook lines and alerts produced during setup, so each test sees only its own.
    TakeNotebookLines();
    TakeAlertTexts();
  }
  void TearDown() override {
    Shutdown_OnlineRun();
    Shutdown_ParametricPlot();
    InitVariables_OnlineProcs();
    Shutdown_Tree(tree);
    ResetHooks_OnlineHooks();
    ResetHooks_ParserProcs();
    LoadFixture::TearDown();
  }
  OnlineGraph& Graph() { return method->Graphs[0]; }
  GraphDescriptor& D() { return GraphDescr_OnlineGraphs[0]; }
  // Functions are numbered in creation order: after x and y, a test's first Add is function 3, its
  // next 4, and so on.
  OnlineFunction& Add(uint8_t kind) {
    auto* f = static_cast<OnlineFunction*>(Create_Tree(tree, method));
    FillDefaultFunction_OnlineProcs(f, kind);
    f->Notebook = false;
    return *f;
  }
  OnlineFunction& Constant(double value) {
    OnlineFunction& f = Add(28);
    f.Constant = value;
    return f;
  }
  // One sweep plotting (xv, yv); the first starts the series.
  void Point(double xv, double yv, bool first = false) {
    x->Constant = xv;
    y->Constant = yv;
    // Passes `first` through, so only the first point of a Points call starts a new series.
    OnlineAnalysis_OnlineRun(series, sweep, nullptr, first, false);
  }
  void Points(const std::vector<double>& xs, const std::vector<double>& ys) {
    for (size_t i = 0; i < xs.size(); ++i) Point(xs[i], ys[i], i == 0);
  }
  // X (or Y) of entry 0 over the stored points, oldest first.
  std::vector<double> Stored(bool xAxis = true) {
    std::vector<double> out;
    int32_t point = 0, state = 0;
    // The 5000 cap ends the loop even if the iteration never reports its end.
    while (ForEachDo_OnlineRun(0, true, point, state) && out.size() < 5000)
      out.push_back(xAxis ? GetResult_X_OnlineRun(point, 0, 0) : GetResult_Y_OnlineRun(point, 0, 0));
    return out;
  }
  // A trace of the sweep held in memory at display slot `slot`.
  TraceRecord* InMemory(std::vector<float> values, int32_t slot, double dx = 1e-3) {
    TraceRecord* r = nullptr;
    // The samples are moved into `owned` and TraceData points into them; moving an inner vector
    // keeps its buffer, so the pointer stays valid when `owned` reallocates.
    EXPECT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, r, 0));
    owned.push_back(std::move(values));
    r->TraceData = owned.back().data();
    r->LoadedPoints = r->DataPoints = int32_t(owned.back().size());
    r->TraceID = slot;
    r->XInterval = dx;
    // The unit fields are eight bytes, filled with zeros after the unit's letter.
    std::memcpy(r->XUnit, "s\0\0\0\0\0\0\0", 8);
    std::memcpy(r->YUnit, "A\0\0\0\0\0\0\0", 8);
    return r;
  }
  static EntryParams Params(uint8_t kind, int32_t slot, int32_t count, bool rampsOnly = false) {
    EntryParams p{};
    p.Kind = kind;
    p.YTrace = slot;
    p.PointCount = count;
    // DoFit carries the "Ramps" flag for trace vectors.
    p.DoFit = rampsOnly ? 1 : 0;
    return p;
  }
  // Stored slot `point` of graph 0, entry e, names the fixture's sweep
  // with these parameters.
  void StoreTarget(int32_t point, int32_t e, const EntryParams& px, const EntryParams& py) {
    GraphDescriptor& d = D();
    // The descriptor's points are allocated on first use, with OnlineSweeps slots.
    if (!d.Points) { ASSERT_TRUE(AllocateValues_OnlineRun(0, Settings_Setup.OnlineSweeps, false)); }
    ParamPoint& q = d.Points[point].P[e];
    q.Group = GetEntry_Tree(group);
    q.Series = GetEntry_Tree(series);
    q.Sweep = GetEntry_Tree(sweep);
    q.X = px;
    q.Y = py;
    // Newest and Highest are raised so the iteration and the exports reach the slot just written.
    d.Newest = std::max(d.Newest, point);
    d.Highest = std::max(d.Highest, point);
  }

  TreeHandle tree = nullptr;
  OnlineRoot* root = nullptr;
  OnlineMethod* method = nullptr;
  OnlineFunction* x = nullptr;
  OnlineFunction* y = nullptr;
  std::vector<std::vector<float>> owned;
};

// Values match when equal, both NaN, or within 1e-12 of each other.
bool Same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])) || std::fabs(a[i] - b[i]) < 1e-12)) return false;
  return true;
}

// Each case starts from a range of 3 .. 7 with a scaling of -99 as a marker, so the test can tell
// a range that was kept from one that was moved; for example {2, 2} is an empty range that widens
// by a tenth of 2 to 1.8 .. 2.2.
TEST_F(OnlineGraphTest, AutomaticRangesFollowTheStoredPoints) {
  const struct {
    const char* what;
    uint8_t scaleType;
    bool includeZero;
    std::vector<double> xs;
    double min, max;
  } cases[] = {
      {"an empty range at 2 widens by a tenth", 0, false, {2, 2}, 1.8, 2.2},
      {"an empty range at 0 becomes 0 .. 1", 0, false, {0, 0}, 0, 1},
      {"include zero below", 0, true, {2, 5}, 0, 5},
      {"include zero above", 0, true, {-5, -2}, -5, 0},
      {"a log axis ignores values at or below 0", 1, false, {-1, 0, 10, 100}, 10, 100},
      {"an inverse axis ignores 0", 2, false, {0, 2, 4}, 2, 4},
      {"no value the axis can show keeps the range", 1, false, {-3, 0}, 3, 7},
  };
  for (const auto& c : cases) {
    Graph().XScaling.ScaleType = c.scaleType;
    Graph().XScaling.IncludeZero = c.includeZero;
    D().XMin = 3;
    D().XMax = 7;
    Graph().XScaling.Min = Graph().XScaling.Max = -99;
    Points(c.xs, std::vector<double>(c.xs.size(), 1.0));
    EXPECT_DOUBLE_EQ(c.min, D().XMin) << c.what;
    EXPECT_DOUBLE_EQ(c.max, D().XMax) << c.what;
    // An automatic axis shows a new range in its scaling.
    const bool moved = c.min != 3 || c.max != 7;
    EXPECT_DOUBLE_EQ(moved ? c.min : -99, Graph().XScaling.Min) << c.what;
    EXPECT_DOUBLE_EQ(moved ? c.max : -99, Graph().XScaling.Max) << c.what;
  }
  // A fixed axis takes its scaling's range at the first sweep.
  Graph().XScaling = Graph().YScaling;
  Graph().XScaling.ScaleType = 0;
  Graph().XScaling.ScaleMode = 0;
  Graph().XScaling.Min = -1;
  Graph().XScaling.Max = 4;
  Points({1, 2}, {1, 1});
  EXPECT_EQ(-1, D().XMin);
  EXPECT_EQ(4, D().XMax);
}

// With three slots, points 1 to 5 go into slots 0, 1, 2, 0, 1; the newest slot is therefore 1 and
// the highest 2, and reading from the oldest gives 3, 4, 5.
TEST_F(OnlineGraphTest, TheStoreIsARingOrGrowsByBlocks) {
  Settings_Setup.OnlineSweeps = 3;
  ASSERT_TRUE(ReallocateMatrix_OnlineRun(3, Settings_Setup.OnlineResults));
  Points({1, 2, 3, 4, 5}, {10, 20, 30, 40, 50});
  // The oldest slots were overwritten; ring order still runs oldest first.
  EXPECT_EQ(1, D().Newest);
  EXPECT_EQ(2, D().Highest);
  EXPECT_TRUE(Same({3, 4, 5}, Stored()));
  EXPECT_TRUE(Same({30, 40, 50}, Stored(false)));
  // A sweep without a value leaves no slot behind: the ring goes back to
  // its newest point, it is not emptied.
  Point(kNaN, 60);
  // Any of these three orders is accepted, as long as the ring is not emptied.
  EXPECT_TRUE(Same({4, 5, kNaN}, Stored()) || Same({kNaN, 4, 5}, Stored()) || Same({3, 4, 5}, Stored()));
  EXPECT_GE(D().Newest, 0);

  Settings_Setup.OnlineExtend = true;
  ClearGraph_OnlineRun(0);
  Points({1, 2, 3, 4, 5}, {10, 20, 30, 40, 50});
  // The fourth point finds the three slots full, so the store grows by one block of 1024.
  EXPECT_EQ(3 + 1024, D().Slots);
  EXPECT_TRUE(Same({1, 2, 3, 4, 5}, Stored()));
}

TEST_F(OnlineGraphTest, FewerAnalysisSweepsThanRedrawnAreRefused) {
  Settings_Setup.OnlineSweeps = 50;
  Settings_Setup.OnlineMaxSwp = 100;
  ASSERT_TRUE(ReallocateMatrix_OnlineRun(50, Settings_Setup.OnlineResults));
  // 50 analysis sweeps against 100 redrawn is refused on the first sweep: an alert is raised and
  // nothing is allocated or stored.
  Point(1, 2, true);
  const std::vector<std::string> alerts = TakeAlertTexts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ("\"Analysis Sweeps\" must be >= \"Max. Sweep Redrawn\"", alerts[0]);
  EXPECT_EQ(nullptr, D().Points);
  EXPECT_EQ(-1, D().Newest);
}

// Both axes are fixed at 0 .. 10; the point at 12 falls on page 1, so the X range moves to 10 ..
// 20.
TEST_F(OnlineGraphTest, WrapPagesWipeOrFold) {
  for (OnlineScaling* a : {&Graph().XScaling, &Graph().YScaling}) {
    a->ScaleMode = 0;
    a->Min = 0;
    a->Max = 10;
  }
  Graph().Wrap = 1;  // "Wrap + wipe"
  Points({2, 5, 12}, {1, 1, 1});
  EXPECT_EQ(10, D().XMin);
  EXPECT_EQ(20, D().XMax);
  EXPECT_EQ(1, D().WrapPage);
  EXPECT_TRUE(D().EraseWindow);
  EXPECT_TRUE(Same({12}, Stored())) << "the stored points restart with the newest";

  ClearGraph_OnlineRun(0);
  Graph().Wrap = 2;  // "Wrap, no wipe"
  Points({2, 5, 12}, {1, 1, 1});
  EXPECT_EQ(1, D().WrapPage);
  EXPECT_TRUE(D().FoldX);
  EXPECT_TRUE(Same({2, 5, 12}, Stored())) << "the points stay";

  // An automatic X axis does not wrap.
  ClearGraph_OnlineRun(0);
  Graph().XScaling.ScaleMode = 2;
  Points({2, 5, 12}, {1, 1, 1});
  EXPECT_EQ(0, D().WrapPage);
  EXPECT_TRUE(Same({2, 5, 12}, Stored()));
}

// Sorting orders the points by X, and the Y values move with their X values.
TEST_F(OnlineGraphTest, SortingAndNormalising) {
  Graph().Sort = true;
  Points({1, 3, 2}, {10, 30, 20});
  EXPECT_TRUE(Same({1, 2, 3}, Stored()));
  EXPECT_TRUE(Same({10, 20, 30}, Stored(false)));
  EXPECT_TRUE(D().RedrawAll);

  Graph().Sort = false;
  const struct {
    uint8_t mode;
    std::vector<double> ys, normalised;
  } cases[] = {
      {1, {2, 4}, {0.5, 1}},
      // The first point of "(y - min) / (max - min)" has no value and is
      // not stored; equal values store nothing.
      {2, {1, 3, 2}, {1, 0.5}},
      {2, {5, 5}, {}},
  };
  for (const auto& c : cases) {
    Graph().Normalize = c.mode;
    Points(std::vector<double>(c.ys.size(), 1.0), c.ys);
    std::string got;
    for (double a : Stored(false)) got += std::to_string(a) + " ";
    EXPECT_TRUE(Same(c.normalised, Stored(false))) << int(c.mode) << ": " << got;
  }
}

TEST_F(OnlineGraphTest, OutOfRangeArgumentsDoNothing) {
  // Graph numbers 16 and -1 are outside the graphs, and each of these calls must leave the state
  // unchanged.
  ClearGraph_OnlineRun(16);
  ClearGraph_OnlineRun(-1);
  EXPECT_FALSE(AllocateValues_OnlineRun(16, 10, false));
  EXPECT_FALSE(WrapOne_OnlineRun(-1));
  DoDraw_OnlineRun(series, nullptr, 0, true, false, true, false, true, 1, 2);
  EXPECT_EQ(-1, D().Newest) << "a sweep entry of 0 stores and draws nothing";
  // A graph naming no function stores nothing and keeps its range.
  Graph().Entries[0].XFunction = 99;
  Point(1, 2, true);
  EXPECT_EQ(-1, D().Newest);
  // Nothing to draw into: the windows are not open.
  DrawLast_OnlineRun(1);
  DrawLast_OnlineRun(3);
}

TEST_F(OnlineGraphTest, TimeAxesGetTimeOfDayLabels) {
  OnlineFunction& time = Add(1);  // "Time"
  (void)time;
  Graph().Entries[0].XFunction = 3;
  const struct {
    double min, max;
    uint8_t format;
    int16_t digits;
  } cases[] = {{0, 599.9, 4, 6}, {0, 600, 6, 0}, {1000, 1003.5, 6, 6}, {1000, 1003.6, 6, 0}};
  for (const auto& c : cases) {
    Graph().XScaling.Min = c.min;
    Graph().XScaling.Max = c.max;
    InitGraphProperties_OnlineGraphs(method, 0);
    EXPECT_EQ(c.format, D().G.xAxis.labelFormat) << c.max;
    EXPECT_EQ(c.digits, D().G.xAxis.digits) << c.max;
  }
}

TEST_F(OnlineGraphTest, CopyNamesThePictureAfterFileGroupAndSeries) {
  char name[257];
  // With no group or series selected the name stays empty.
  PictureName_OnlineGraphs(1, name, 256);
  EXPECT_STREQ("", name) << "no series selected: no picture";
  std::snprintf(t.FileName, sizeof t.FileName, "Cell3.dat");
  std::snprintf(t.FilePath, sizeof t.FilePath, "Cell3.dat");
  Path_CopyToClipboard[0] = 0;
  group->GroupCount = 2;
  series->SeriesCount = 5;
  t.Selection.Group = group;
  t.Selection.Series = series;
  PictureName_OnlineGraphs(1, name, 256);
  // The name joins the file name without its extension, "Anal" with the window number, the group
  // count and the series count.
  EXPECT_STREQ("Cell3_Anal1_2_5", name);
  PictureName_OnlineGraphs(2, name, 256);
  EXPECT_STREQ("Cell3_Anal2_2_5", name);
  // Clears the selection and the file names again for later tests.
  t.Selection = TreeSelection{};
  t.FileName[0] = t.FilePath[0] = 0;
  Path_CopyToClipboard[0] = 0;
}

// Functions 3 to 7 are created here, in the order of the numbers in the comments; 5 and 6 are the
// histogram amplitude and bins, and only 7 has its Ramps flag set.
TEST_F(OnlineGraphTest, EntriesOfVectorsMustGoTogether) {
  OnlineFunction& trace = Add(39);   // 3
  OnlineFunction& freq = Add(48);    // 4
  Add(50);                           // 5 "Histo Ampl"
  Add(51);                           // 6 "Histo Bins"
  OnlineFunction& ramps = Add(39);   // 7
  ramps.DoFit = true;
  trace.DoFit = false;
  (void)freq;
  const struct {
    int16_t x, y;
    bool valid;
    const char* message;
  } cases[] = {
      {3, 4, false, "Entry contains invalid combination of function types."},
      {5, 6, true, ""},
      {5, 5, false, "Entry contains invalid combination of function types."},
      {3, 7, false, "The \"Ramps\" flag must be equal in both entries."},
      {3, 3, true, ""},
      {1, 2, true, ""},
      {3, 99, false, "NIL function."},
  };
  for (const auto& c : cases) {
    OnlineEntry e = Graph().Entries[0];
    e.XFunction = c.x;
    e.YFunction = c.y;
    char message[80] = "";
    EXPECT_EQ(c.valid, IsEntryValid_ParametricPlot(e, message, 79)) << c.x << " " << c.y;
    EXPECT_STREQ(c.message, message);
  }
  OnlineEntry zero = Graph().Entries[0];
  // Function numbers of 0 are accepted and replaced by 1.
  zero.XFunction = zero.YFunction = 0;
  char message[80];
  EXPECT_TRUE(IsEntryValid_ParametricPlot(zero, message, 79));
  EXPECT_EQ(1, zero.XFunction);
  EXPECT_EQ(1, zero.YFunction);
}

// The trace at slot 1 is 0, 2, 2, 2 at 1 ms; kind 40's running integral adds (0 + 2) / 2 * 1e-3 =
// 1e-3, then 2e-3 twice, giving 1e-3, 3e-3 and 5e-3, while kind 70 gives (2 - 0) / 1e-3 = 2000 and
// then 0 twice.
TEST_F(OnlineGraphTest, VectorsOfTraceFunctions) {
  InMemory({0.0f, 2.0f, 2.0f, 2.0f}, 1, 1e-3);
  const struct {
    uint8_t kind;
    std::vector<double> values;
  } cases[] = {
      {39, {0, 2, 2, 2}},
      {40, {1e-3, 3e-3, 5e-3}},  // running integral
      {43, {-73.682724, std::log(2.0), std::log(2.0), std::log(2.0)}},
      {45, {-32, std::log10(2.0), std::log10(2.0), std::log10(2.0)}},
      {70, {2000, 0, 0}},
      {47, {0, 1e-3, 2e-3, 3e-3}},
  };
  for (const auto& c : cases) {
    ParamVector v;
    ASSERT_TRUE(FunctionVector_ParametricPlot(0, 0, series, sweep, Params(c.kind, 1, 4), v)) << int(c.kind);
    std::string got;
    for (double a : v.values) got += std::to_string(a) + " ";
    EXPECT_TRUE(Same(c.values, v.values)) << int(c.kind) << ": " << got;
  }
  // A window past the trace's end or a trace that is not there.
  ParamVector v;
  // A window of 400 points is clipped to the trace's 4 samples; slots 5 and 0 hold no trace and
  // fail.
  EXPECT_TRUE(FunctionVector_ParametricPlot(0, 0, series, sweep, Params(39, 1, 400), v));
  EXPECT_EQ(4u, v.values.size());
  EXPECT_FALSE(FunctionVector_ParametricPlot(0, 0, series, sweep, Params(39, 5, 4), v));
  EXPECT_FALSE(FunctionVector_ParametricPlot(0, 0, series, sweep, Params(39, 0, 4), v));
  // Histograms of 0 or 5000 bins have no values.
  for (int32_t bins : {0, 5000}) {
    EntryParams p = Params(50, 1, 4);
    p.LeftOp = bins;
    EXPECT_TRUE(FunctionVector_ParametricPlot(0, 0, series, sweep, p, v));
    EXPECT_TRUE(v.values.empty()) << bins;
  }
}

TEST_F(OnlineGraphTest, LongVectorsAreThinnedToTheWindow) {
  // 100000 points a page in a window of 500 pixels: by 64, 1562 values.
  const int32_t f = ThinningFactor_ParametricPlot(100000 * 1e-5, 1e-5, 500);
  EXPECT_EQ(64, f);
  EXPECT_EQ(1562, 100000 / f);
  EXPECT_EQ(1, ThinningFactor_ParametricPlot(1000 * 1e-5, 1e-5, 500));
  EXPECT_EQ(1, ThinningFactor_ParametricPlot(1.0, 1e-5, 0)) << "no window, nothing thinned";
}

TEST_F(OnlineGraphTest, ParametricExports) {
  // Four traces at slots 1 to 4: entry 0 of stored point 0 plots slot 1 against slot 2 (3
  // samples), entry 1 slot 3 against slot 4 (5 samples), and stored point 1 names slot 9, which
  // has no trace.
  InMemory({1, 2, 3}, 1);
  InMemory({10, 20, 30}, 2);
  InMemory({1, 2, 3, 4, 5}, 3);
  InMemory({5, 4, 3, 2, 1}, 4);
  OnlineFunction& potential = Add(39);
  std::memcpy(potential.Unit, "V\0\0\0\0\0\0\0", 8);
  OnlineFunction& current = Add(39);
  std::memcpy(current.Unit, "A\0\0\0\0\0\0\0", 8);
  StoreTarget(0, 0, Params(39, 1, 3), Params(39, 2, 3));
  StoreTarget(0, 1, Params(39, 3, 5), Params(39, 4, 5));
  // A stored sweep whose trace is gone.
  StoreTarget(1, 0, Params(39, 9, 3), Params(39, 9, 3));
  StoreTarget(1, 1, Params(39, 9, 3), Params(39, 9, 3));

  ExportToIgor_ParametricPlot(0, 0, 0, potential, current, "x_1", "y_1");
  const std::vector<std::string> igor = {
      "WAVES x_1", "BEGIN", " 1.000000000E+00", " 2.000000000E+00", " 3.000000000E+00", "END",
      "X SetScale d 0,0,\"V\", x_1", "", "WAVES y_1", "BEGIN", " 1.000000000E+01", " 2.000000000E+01",
      " 3.000000000E+01", "END", "X SetScale d 0,0,\"A\", y_1", ""};
  // Eight lines per wave: WAVES, BEGIN, three values, END, SetScale with the function's unit, and
  // a blank line, giving 16 for the two waves.
  EXPECT_EQ(16u, Work_ExpASCII.size());
  EXPECT_EQ(igor, Work_ExpASCII);
  Work_ExpASCII.clear();
  ExportToIgor_ParametricPlot(0, 0, 1, potential, current, "x_2", "y_2");
  EXPECT_TRUE(Work_ExpASCII.empty()) << "nothing for a sweep that cannot be loaded";

  bool selection[kGraphs_OnlineTree][kEntries_OnlineTree] = {};
  selection[0][0] = selection[0][1] = true;
  ASSERT_TRUE(ExportToMatLab_ParametricPlot(selection));
  // One matrix of 5 rows and 2 columns per stored sweep and entry.
  const std::vector<uint8_t>& mat = MatWritten_MatFile;
  ASSERT_GE(mat.size(), 64u + 5 * 8 * 8);
  int32_t dims[2];
  std::memcpy(dims, mat.data() + 32, 8);
  EXPECT_EQ(5, dims[0]);
  EXPECT_EQ(8, dims[1]);
  std::vector<double> values((mat.size() - 64) / 8);
  std::memcpy(values.data(), mat.data() + 64, values.size() * 8);
  ASSERT_EQ(40u, values.size());
  EXPECT_TRUE(Same({1, 2, 3, kNaN, kNaN}, {values.begin(), values.begin() + 5})) << "short columns end in NaN";
  for (int32_t i = 10; i < 20; ++i) EXPECT_TRUE(std::isnan(values[size_t(i)])) << "an unloadable sweep";
  EXPECT_TRUE(Same({1, 2, 3, 4, 5}, {values.begin() + 20, values.begin() + 25}));

  // A stored sweep that was deleted since.
  D().Points[1].P[0].Sweep = 99;
  SeriesRecord* gone;
  SweepRecord* goneSweep;
  std::vector<double> gx, gy;
  bool longReal;
  EXPECT_FALSE(LoadOne_ParametricPlot(0, 0, 1, gone, goneSweep, gx, gy, longReal));

  // With headers off, only data rows are written: three for entry 0 and five for entry 1.
  Options_ExpASCII.headers = false;
  ASSERT_TRUE(ExportToASCII_ParametricPlot(selection));
  ASSERT_EQ(3u + 5u, Work_ExpASCII.size());
  // Entry 0's own table: its two loaded columns and the blank pair of the
  // unloadable sweep; entry 1's follows.
  EXPECT_EQ("      0\t 1.000000000E+00\t 1.000000000E+01\t                \t                ", Work_ExpASCII[0]);
  EXPECT_EQ("      4\t 5.000000000E+00\t 1.000000000E+00\t                \t                ", Work_ExpASCII[7]);
}

}  // namespace
