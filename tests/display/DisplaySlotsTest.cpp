// Display slots: loading a trace's page into its slot, page bounds and the
// last page, and the three Y-scale modes with the 2 % rule.
#include <gtest/gtest.h>

#include "datafile/SharedSamples.h"
#include "tests/display/DisplayFixture.h"

namespace {

class DisplaySlotsTest : public DisplayFixture {};

TEST_F(DisplaySlotsTest, PagesLoadFromTheFileOrTheWholeTrace) {
  State_StimBase.MaxSamplePoints = 100;
  TraceRecord* r = Stored(sweep, Ramp(300), 1);
  r->XInterval = 1;
  series->PageWidth = 50;
  DisplaySlot& slot = State_StimBase.DisplaySlots[1];
  struct Case {
    double page;
    int32_t first, loaded;
  } cases[] = {
      {10, 300, 0},  // wholly beyond the trace
      {2, 0, 100},   // ends within the first 100 samples: from sample 0, at most 100
      {3, 100, 50},  // 100..150
      {6, 250, 50},
  };
  for (const Case& c : cases) {
    State_StimBase.PageNumber = c.page;
    ASSERT_TRUE(LoadTrace_Display(series, sweep, r, true)) << c.page;
    EXPECT_EQ(slot.trace, r) << c.page;
    EXPECT_EQ(slot.loadedStart, c.first) << c.page;
    EXPECT_EQ(r->LoaderInt1, c.first) << c.page;
    ASSERT_EQ(r->LoadedPoints, c.loaded) << c.page;
    for (int32_t i = 0; i < c.loaded; ++i) ASSERT_EQ(slot.data[i], float(c.first + i)) << c.page;
    EXPECT_EQ(GetTraceData_Display(series, sweep, r, false), slot.data);
  }
  // The same page again reads nothing: it loads even with the file closed.
  Close_IOBytes(t.DataFile);
  EXPECT_TRUE(LoadTrace_Display(series, sweep, r, true));
  // Another page needs the file: the read error stops the load.
  State_StimBase.PageNumber = 4;
  EXPECT_FALSE(LoadTrace_Display(series, sweep, r, true));
  EXPECT_TRUE(Said("Trace: file not opened."));
  EXPECT_EQ(slot.trace, nullptr);
}

TEST_F(DisplaySlotsTest, InMemorySamplesAreCopiedUnlessTheTraceOwnsItsBlock) {
  TraceRecord* r = InMemory(sweep, {1, 2, 3}, 1);
  DisplaySlot& slot = State_StimBase.DisplaySlots[1];
  ASSERT_TRUE(LoadTrace_Display(series, sweep, r, false));
  EXPECT_EQ(std::vector<float>(slot.data, slot.data + 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(GetTraceData_Display(series, sweep, r, false), slot.data);
  // A trace with a block of its own is read from it: the slot is not written.
  slot.data[0] = -7;
  r->TraceData2 = heap;
  r->LoaderInt2 = 12;
  ASSERT_TRUE(LoadTrace_Display(series, sweep, r, false));
  EXPECT_EQ(slot.data[0], -7);
  EXPECT_EQ(slot.trace, r);
  EXPECT_EQ(GetTraceData_Display(series, sweep, r, false), r->TraceData);
  r->TraceData2 = nullptr;
  Forget(sweep);
}

// A whole sweep shown from memory is drawn from the traces' own samples:
// the slot refers to them instead of copying, but never lets a writer of
// its block into them, and lets go of them once they pass to another
// trace (the acquisition's buffers are reused sweep after sweep) or are
// freed. Other memory, and a single trace shown from memory (a chunk of a
// running recording), are copied.
TEST_F(DisplaySlotsTest, AWholeSweepFromMemoryIsReferredToWhileItsTracesKeepTheirSamples) {
  std::vector<float> block{1, 2, 3, 4, 5, 6};
  Lend_SharedSamples(block.data(), int64_t(block.size() * sizeof(float)));
  TraceRecord* r = InMemory(sweep, {0, 0, 0}, 1);
  r->TraceData = block.data();
  Hold_SharedSamples(block.data(), 12, r);
  DisplaySlot& slot = State_StimBase.DisplaySlots[1];

  ASSERT_TRUE(LoadTracesAndDrawGrids_Display(series, sweep, false, true));
  EXPECT_EQ(GetTraceData_Display(series, sweep, r, false), block.data());
  EXPECT_EQ(slot.trace, r);
  // Drawn trace by trace afterwards (as an acquired sweep is shown), the
  // slot still refers to them.
  ASSERT_TRUE(Trace_Display(group, series, sweep, r, false));
  EXPECT_EQ(slot.data, block.data());
  // The same page from the file needs no reading: the trace keeps its samples.
  ASSERT_TRUE(LoadTrace_Display(series, sweep, r, true));
  EXPECT_EQ(r->TraceData, block.data());
  EXPECT_EQ(GetTraceData_Display(series, sweep, r, false), block.data());

  // A temporary load into the slot's block writes into the block, not into
  // the trace, and the slot no longer claims the trace.
  int32_t bytes = 0;
  ASSERT_TRUE(AllocateTempBuffer_Display(1, bytes));
  ASSERT_NE(slot.data, block.data());
  slot.data[0] = -7;
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(GetTraceData_Display(series, sweep, r, false), nullptr);

  // The buffer passes to the next sweep's trace: the old trace's samples
  // are gone, and the slot gives neither them nor the new ones for it.
  ASSERT_TRUE(LoadTracesAndDrawGrids_Display(series, sweep, false, true));
  ASSERT_EQ(GetTraceData_Display(series, sweep, r, false), block.data());
  SweepRecord* next = NewSweep(series);
  TraceRecord* r2 = InMemory(next, {0, 0, 0}, 1);
  r2->TraceData = block.data();
  Hold_SharedSamples(block.data(), 12, r2);
  EXPECT_EQ(GetTraceData_Display(series, sweep, r, false), nullptr);
  EXPECT_EQ(slot.trace, nullptr);

  // The acquisition frees its buffers: the slot lets go of them.
  Hold_SharedSamples(block.data(), 12, r);
  ASSERT_TRUE(LoadTracesAndDrawGrids_Display(series, sweep, false, true));
  ASSERT_EQ(slot.data, block.data());
  Forget_SharedSamples();
  EXPECT_EQ(GetTraceData_Display(series, sweep, r, false), nullptr);
  // Samples outside the acquisition's buffers are copied.
  ASSERT_TRUE(LoadTracesAndDrawGrids_Display(series, sweep, false, true));
  EXPECT_NE(slot.data, block.data());
  EXPECT_EQ(GetTraceData_Display(series, sweep, r, false), slot.data);
  EXPECT_EQ(std::vector<float>(slot.data, slot.data + 3), (std::vector<float>{1, 2, 3}));

  // One trace shown from memory is copied into the slot's block, which
  // keeps it as drawn when the trace's pointer moves on.
  Lend_SharedSamples(block.data(), int64_t(block.size() * sizeof(float)));
  Hold_SharedSamples(block.data(), 12, r);
  ASSERT_TRUE(LoadTrace_Display(series, sweep, r, false));
  ASSERT_NE(slot.data, block.data());
  r->TraceData = block.data() + 3;
  EXPECT_EQ(std::vector<float>(slot.data, slot.data + 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(GetTraceData_Display(series, sweep, r, false), slot.data);

  Forget_SharedSamples();
  Forget(sweep);
  Forget(next);
}

TEST_F(DisplaySlotsTest, SlotsOutsideTheTableAndMissingBuffers) {
  int32_t bytes = 0;
  for (int32_t bad : {-1, 37, 1000}) {
    ResetDefaults_Hooks();
    EXPECT_FALSE(AllocateTempBuffer_Display(bad, bytes));
    EXPECT_TRUE(Said("Display - too may traces to display.")) << bad;
  }
  ASSERT_TRUE(AllocateTempBuffer_Display(5, bytes));
  EXPECT_EQ(bytes, 8 * State_StimBase.MaxSamplePoints);
  float* kept = State_StimBase.DisplaySlots[5].data;
  ASSERT_TRUE(AllocateTempBuffer_Display(5, bytes));
  EXPECT_EQ(State_StimBase.DisplaySlots[5].data, kept);  // taken once, kept
  TraceRecord* r = InMemory(sweep, {1, 2, 3}, 40);
  EXPECT_FALSE(LoadTrace_Display(series, sweep, r, false));
  r->TraceID = 34;  // a trace buffer without data
  EXPECT_FALSE(LoadTrace_Display(series, sweep, r, false));
  // Without a scratch heap no buffer can be had.
  Reset_Display();
  State_StimBase.ScratchHeap = nullptr;
  Delete_Buffer(scratchHeap);
  EXPECT_FALSE(AllocateTempBuffer_Display(3, bytes));
  EXPECT_NE(std::find(DefaultAlerts_Hooks.begin(), DefaultAlerts_Hooks.end(),
                      "Display: trace buffer could not be allocated."),
            DefaultAlerts_Hooks.end());
  Forget(sweep);
}

TEST_F(DisplaySlotsTest, PageBoundsLastPageAndAbsolutePage) {
  ProgramSettings& s = Settings_Setup;
  series->PageWidth = 2;
  struct Case {
    bool fixed;
    double fixedMin, fixedMax, start, end, page;
    double x1, x2;
  } cases[] = {
      {false, 0, 0, 0, 1, 1, 0, 2},
      {false, 0, 0, 0.25, 0.75, 3, 2.5, 3.5},
      {false, 0, 0, -0.5, 0.5, 1, 0, 1},      // never below 0
      {false, 0, 0, 0.5, 0.5, 2, 1, 0},       // empty window: end 0
      {false, 0, 0, 0.7, 0.2, 1, 1.4, 0},     // inverted window: end 0
      {false, 0, 0, 0, 1, 0.25, 0, 0.5},      // page below 1
      {true, -3, -1, 0, 1, 1, -3, -1},        // fixed width keeps negative bounds
      {true, -3, -1, 0, 1, 2, -1, 1},
  };
  for (const Case& c : cases) {
    s.FixedXWidth = c.fixed;
    s.FixedXmin = c.fixedMin;
    s.FixedXmax = c.fixedMax;
    s.StartTime = c.start;
    s.EndTime = c.end;
    State_StimBase.PageNumber = c.page;
    double x1 = 0, x2 = 0;
    PageBounds_Display(series, x1, x2);
    EXPECT_DOUBLE_EQ(x1, c.x1) << c.start << " " << c.page;
    EXPECT_DOUBLE_EQ(x2, c.x2) << c.start << " " << c.page;
  }
  // A huge page number or one that is not a number: bounds, no crash, no load.
  TraceRecord* r = Stored(sweep, Ramp(20), 1);
  s.FixedXWidth = false;
  s.StartTime = 0;
  s.EndTime = 1;
  for (double page : {1e300, std::nan(""), -1e300}) {
    State_StimBase.PageNumber = page;
    EXPECT_TRUE(LoadTrace_Display(series, sweep, r, true)) << page;
  }
  // Last page: the longest visible trace over the page width.
  State_StimBase.PageNumber = 1;
  r->XInterval = 0.5;  // 10 long, page 2 wide
  EXPECT_DOUBLE_EQ(GetLastPage_Display(series, sweep), 5.0);
  EXPECT_EQ(GetLastPage_Display(nullptr, sweep), 0.0);
  // A page without width: everything is on page 1, the page number stays.
  s.EndTime = 0;
  EXPECT_EQ(GetLastPage_Display(series, sweep), 1.0);
  State_StimBase.PageNumber = 4;
  AbsolutePageNumber_Display();
  EXPECT_EQ(State_StimBase.PageNumber, 4.0);
  s.StartTime = 0.25;
  s.EndTime = 0.75;
  State_StimBase.PageNumber = 0.5;
  AbsolutePageNumber_Display();
  EXPECT_EQ(s.StartTime, 0.0);
  EXPECT_EQ(s.EndTime, 0.5);
  EXPECT_EQ(State_StimBase.PageNumber, 1.0);
}

TEST_F(DisplaySlotsTest, PageDataRangeKeepsASampleOnThePageEnd) {
  // A page end that is a whole number of sample intervals only up to the
  // rounding error of the division still ends on that sample.
  TraceRecord* r = InMemory(sweep, std::vector<float>(6000, 1.0f), 1, 1e-4);
  State_Display.lastSeries = series;
  struct Case {
    double width, page;
    int32_t loadedStart, loaded, first, count;
  } cases[] = {
      {0.3, 1, 0, 6000, 0, 3000},        // 0.3 / 1e-4 = 2999.99...
      {0.3, 2, 0, 6000, 3000, 3000},     // 0.3 .. 0.6
      {0.7, 1, 0, 6000, 0, 6000},        // beyond the trace: up to its end
      {0.00025, 1, 0, 6000, 0, 2},       // a true fraction is still truncated
      {0.3, 2, 2000, 2500, 1000, 1500},  // part loaded from sample 2000
      {0.1, 1, 2000, 2500, 0, -1000},    // page before the loaded part
  };
  for (const Case& c : cases) {
    series->PageWidth = c.width;
    State_StimBase.PageNumber = c.page;
    r->LoaderInt1 = c.loadedStart;
    r->LoadedPoints = c.loaded;
    int32_t first = -1, count = -1;
    EXPECT_EQ(GetDataRange_Display(r, first, count), c.count) << c.width << " " << c.page;
    EXPECT_EQ(first, c.first) << c.width << " " << c.page;
    EXPECT_EQ(count, c.count) << c.width << " " << c.page;
  }
  // No usable interval: nothing on the page.
  for (double dx : {0.0, -1e-4, double(NAN)}) {
    r->XInterval = dx;
    int32_t first = -1, count = -1;
    EXPECT_EQ(GetDataRange_Display(r, first, count), 0);
  }
  Forget(sweep);
}

TEST_F(DisplaySlotsTest, NewTracesTakeTheSlotOfTheirNumberElseAFreeOne) {
  ProgramSettings& s = Settings_Setup;
  s.ShownTraces = 4;
  for (int32_t i = 1; i <= 32; ++i) {
    s.TcKind[i] = 0;
    s.TcEnumerator[i] = int16_t(i - 1);
  }
  s.TcKind[4] = 3;  // slot 4 shows a kind of trace, not a trace number
  auto add = [&](int32_t number, bool leak, const char* label) {
    TraceRecord* r = InMemory(sweep, {0}, 0);
    r->TraceCount = number;
    if (leak) r->DataKind |= LeakBit_Pulsed;
    std::snprintf(r->TraceLabel, sizeof r->TraceLabel, "%s", label);
    TraceToTcKind_DataHooks(series, sweep, r, nullptr);
    return r;
  };
  TraceRecord* second = add(2, false, "I-mon");
  TraceRecord* first = add(1, false, "V-mon");
  TraceRecord* leak = add(1, true, "Leak_1");   // its number is taken: no note
  TraceRecord* fifth = add(5, false, "Aux");     // no slot of its number: a note
  TraceRecord* sixth = add(6, false, "More");    // nothing free left
  EXPECT_EQ(second->TraceID, 2);
  EXPECT_EQ(first->TraceID, 1);
  EXPECT_EQ(leak->TraceID, 3);
  EXPECT_EQ(fifth->TraceID, 4);  // only a slot of another kind was left
  EXPECT_EQ(sixth->TraceID, 0);
  const std::vector<std::string> lines = DefaultLines_Hooks;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  ### Unassigned trace \"Aux\" in sweep_1_1_1 ##  "), 1)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Leak_1") != std::string::npos; }),
            0);
  // A slot already given stays.
  TraceRecord* kept = InMemory(sweep, {0}, 9);
  kept->TraceCount = 7;
  TraceToTcKind_DataHooks(series, sweep, kept, nullptr);
  EXPECT_EQ(kept->TraceID, 9);
  // Default slots go to traces without one, plain-trace slots only.
  first->TraceID = 0;
  sixth->TraceID = 0;
  sixth->TraceLabel[0] = 0;
  AssignDefaultTraceCounts_DataHooks(sweep);
  EXPECT_EQ(first->TraceID, 1);
  EXPECT_EQ(sixth->TraceID, 0);
  EXPECT_TRUE(Said("TraceCount of trace [5] is not defined in TraceProperties, and faild to be assigned."));
  Forget(sweep);
}

TEST_F(DisplaySlotsTest, AutoScaleFollowsTheSeriesRangeWithTheTwoPercentRule) {
  Settings_Setup.AutoYScaling = true;
  TraceRecord* r = InMemory(sweep, {-1, 1}, 1);
  DisplaySlot& slot = State_StimBase.DisplaySlots[1];
  SetYScaling_Display(series, r, true, false);
  EXPECT_DOUBLE_EQ(r->LoaderReal1, -1);
  EXPECT_DOUBLE_EQ(r->LoaderReal2, 1);
  EXPECT_NEAR(slot.yMin, -1.04, 1e-12);
  EXPECT_NEAR(slot.yMax, 1.04, 1e-12);
  struct Case {
    double lo, hi;
    bool changed;
    double yMin, yMax;
  } cases[] = {
      {-1.03, 1.03, false, -1.04, 1.04},     // inside and within 2 % of both ends
      {-0.9, 0.9, true, -0.936, 0.936},      // shrunk: rescaled with margins
      {-0.9, 2.0, true, -0.958, 2.058},      // exceeds the window
  };
  for (const Case& c : cases) {
    r->LoaderReal1 = c.lo;
    r->LoaderReal2 = c.hi;
    EXPECT_EQ(NewSeriesYrange_Display(r), c.changed) << c.lo;
    EXPECT_NEAR(slot.yMin, c.yMin, 1e-12) << c.lo;
    EXPECT_NEAR(slot.yMax, c.yMax, 1e-12) << c.lo;
  }
  // Zoom 2 and a centre shift of 0.25 over -1..1.
  Settings_Setup.AutoGain[1] = 2;
  Settings_Setup.AutoOffset[1] = 0.25;
  r->LoaderReal1 = -1;
  r->LoaderReal2 = 1;
  EXPECT_TRUE(NewSeriesYrange_Display(r));
  EXPECT_NEAR(slot.yMin, -0.75 - 0.02, 1e-12);
  EXPECT_NEAR(slot.yMax, 0.25 + 0.02, 1e-12);
  // Limits that are not finite leave the window alone.
  r->LoaderReal2 = INFINITY;
  EXPECT_FALSE(NewSeriesYrange_Display(r));
  EXPECT_NEAR(slot.yMax, 0.27, 1e-12);
  Forget(sweep);
}

TEST_F(DisplaySlotsTest, SeriesRangeOverSweepsAndFlatTraces) {
  Settings_Setup.AutoYScaling = true;
  TraceRecord* a = InMemory(sweep, {0.5, 0.5}, 1);
  SweepRecord* second = NewSweep(series);
  second->SweepCount = 2;
  TraceRecord* b = InMemory(second, {0.5, 0.5}, 1);
  // Constant everywhere: +-0.001 of the Y range.
  GetSeriesYrange_70(series, 1, 0);
  for (TraceRecord* r : {a, b}) {
    EXPECT_DOUBLE_EQ(r->LoaderReal1, -0.01);
    EXPECT_DOUBLE_EQ(r->LoaderReal2, 0.01);
  }
  // Different sweeps widen it; an invalid range is not counted.
  b->YMin = -2;
  b->YMax = 3;
  a->YMinMaxValid = true;
  GetSeriesYrange_70(series, 1, 0);
  EXPECT_DOUBLE_EQ(a->LoaderReal1, -2);
  EXPECT_DOUBLE_EQ(a->LoaderReal2, 3);
  Settings_Setup.SubtractZero = true;
  a->ZeroData = b->ZeroData = 1;
  GetSeriesYrange_70(series, 1, 0);
  EXPECT_DOUBLE_EQ(b->LoaderReal1, -3);
  EXPECT_DOUBLE_EQ(b->LoaderReal2, 2);
  // No valid range anywhere: the old one stays.
  a->YMinMaxValid = b->YMinMaxValid = false;
  GetSeriesYrange_70(series, 1, 0);
  EXPECT_DOUBLE_EQ(b->LoaderReal1, -3);
  Forget(sweep);
  Forget(second);
}

TEST_F(DisplaySlotsTest, FixedAndAmplifierRangeModes) {
  TraceRecord* r = InMemory(sweep, {0}, 2);
  DisplaySlot& slot = State_StimBase.DisplaySlots[2];
  ProgramSettings& s = Settings_Setup;
  s.FixedYmin[2] = -3;
  s.FixedYmax[2] = 5;
  SetYScaling_Display(series, r, false, false);
  EXPECT_EQ(slot.yMin, -3);
  EXPECT_EQ(slot.yMax, 5);
  s.FixedYScale = false;
  s.DispGain[2] = 2;
  s.DispOffset[2] = 0.1;
  r->YRange = 10;
  r->YOffset = 0;
  struct Case {
    bool freeze;
    double yMin, yMax;
  } cases[] = {{false, -7, 3}, {true, -6, 4}};
  for (const Case& c : cases) {
    s.FreezeZeroLine = c.freeze;
    SetYScaling_Display(series, r, false, false);
    EXPECT_DOUBLE_EQ(slot.yMin, c.yMin);
    EXPECT_DOUBLE_EQ(slot.yMax, c.yMax);
  }
  // A gain of 0 counts as 1 instead of dividing by zero.
  s.DispGain[2] = 0;
  s.DispOffset[2] = 0;
  SetYScaling_Display(series, r, false, false);
  EXPECT_DOUBLE_EQ(slot.yMin, -10);
  EXPECT_DOUBLE_EQ(slot.yMax, 10);
  Forget(sweep);
}

TEST_F(DisplaySlotsTest, RelationsAndVisibility) {
  TraceRecord* main = InMemory(sweep, {1}, 2);
  TraceRecord* leak = InMemory(sweep, {1}, 7);
  main->TraceCount = 1;
  leak->TraceCount = 2;
  leak->DataKind |= LeakBit_Pulsed;
  leak->LeakCount = 1;
  main->LeakCount = 2;
  main->LeakTraces = 1;
  TraceRecord* found = nullptr;
  EXPECT_TRUE(GetLeakTrace_Display(sweep, main, found));
  EXPECT_EQ(found, leak);
  EXPECT_TRUE(GetLeakToMainTrace_Display(leak, found));
  EXPECT_EQ(found, main);
  EXPECT_EQ(GetScaleIndex_Display(leak), 2);  // drawn in its main trace's scale
  EXPECT_TRUE(IsVisible_Display(leak));
  Settings_Setup.ShowLeak = false;
  EXPECT_FALSE(IsVisible_Display(leak));
  main->LeakCount = 9;
  EXPECT_FALSE(GetLeakTrace_Display(sweep, main, found));
  EXPECT_TRUE(Said("LoadTrace - leak trace not found."));
  EXPECT_EQ(MaxTraceCount_65(sweep), 7);
  int32_t count = 0;
  std::vector<int32_t> order;
  while (NextTraceByTraceCount_Display(sweep, count, found)) order.push_back(found->TraceID);
  EXPECT_EQ(order, (std::vector<int32_t>{2, 7}));
  leak->TraceID = 33;
  count = 0;
  EXPECT_FALSE(NextTraceByTraceCount_Display(sweep, count, found));
  // Drawing properties from "DrawKind".
  struct Case {
    uint16_t kind;
    bool lines, markers;
    int32_t style;
  } cases[] = {
      {VectorBit_Display, true, false, 0},
      {MarkerPointBit_Display, false, true, 0},
      {VectorBit_Display | MarkerPointBit_Display, true, false, 0},
      {MarkerDiamondBit_Display, false, true, 3},
      {VectorBit_Display | MarkerSquareBit_Display, true, true, 5},
  };
  for (const Case& c : cases) {
    Settings_Setup.DrawKind[4] = c.kind;
    bool lines, markers;
    int32_t style;
    DrawProperties_Display(4, lines, markers, style);
    EXPECT_EQ(lines, c.lines) << c.kind;
    EXPECT_EQ(markers, c.markers) << c.kind;
    EXPECT_EQ(style, c.style) << c.kind;
  }
  // 3D colour mode shows only the selected slot (1).
  Settings_Setup.Graph3D = 2;
  EXPECT_FALSE(IsVisible_Display(main));
  main->TraceID = 1;
  EXPECT_TRUE(IsVisible_Display(main));
  Forget(sweep);
}

}  // namespace
