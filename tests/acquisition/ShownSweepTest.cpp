// A series recorded from the simulated board while the oscilloscope shows
// it: each sweep, handed to the display as the runner finishes it, is
// loaded into its traces' slots, drawn as one polyline per trace into the
// off-screen buffer and copied to the screen once.
#include <gtest/gtest.h>

#include <vector>

#include "datafile/DataHooks.h"
#include "datafile/DisplayHooks.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "platform/PEvents.h"
#include "tests/acquisition/SweepRunFixture.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

class ShownSweepTest : public SweepRunFixture {
 protected:
  void SetUp() override {
    SweepRunFixture::SetUp();
    CurrTree_TreeTools.Writable = false;  // the traces stay in memory
    InitModule_ModWindow();
    InitModule_FastGraph();
    InitModule_Display();
    InstallHooks_Display();
    Reset_Display();
    ScreenCopies_Display = 0;
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    WindowParameters p{20, 40, 620, 340, 22, 12};
    top = Create_ModWindow(0, p, 8, "Oscilloscope", true, true, true);
    ASSERT_NE(top, nullptr);
    onScreen = CreateWindowInt_Graphics(top, 0, 0, 600, 300);
    offScreen = CreateOffscreenWindow_FastGraph(onScreen);
    ASSERT_NE(offScreen, nullptr);
    SetDrawingArea_OsciDialog(onScreen, offScreen);

    ProgramSettings& s = Settings_Setup;
    s.OverlayAll = s.OverlaySweeps = s.OverlayTraces = s.GrayBackTrace = false;
    s.AutoYScaling = false;
    s.FixedYScale = true;
    s.FixedXWidth = false;
    s.MultiChannels = 1;
    s.Graph3D = 0;
    s.GridMode = 3;
    s.TestOverlay = false;
    s.SubtractZero = false;
    s.OsciBackRGB = White_Graphics;
    for (int32_t i = 0; i < kSlots_Display; ++i) {
      s.DrawKind[i] = 0;
      s.DigBandwidth[i] = 0;
      s.FixedYmin[i] = -1;
      s.FixedYmax[i] = 1;
      s.DispGain[i] = 1;
      s.DispOffset[i] = 0;
      s.TraceRGB[i] = Black_Graphics;
    }
    s.DrawKind[1] = s.DrawKind[2] = ShowBit_Display | VectorBit_Display;
    s.TraceRGB[1] = Red_Graphics;
    s.TraceRGB[2] = Blue_Graphics;
    State_StimBase.PageNumber = 1;
    Erase_Display(true, true);

    // Slot n shows trace n; the runner gives each new trace its slot and
    // hands each finished sweep to the display. After each sweep the test
    // notes what the display holds.
    s.ShownTraces = 16;
    for (int32_t i = 1; i <= 32; ++i) {
      s.TcKind[i] = 0;
      s.TcEnumerator[i] = int16_t(i - 1);
    }
    copiesBefore = 0;
    SweepServices_StimRun.AfterSweep = [] {
      SweepRecord* w = State_Display.lastSweep;
      shown.push_back(Shown{w, w ? w->SweepCount : 0, ScreenCopies_Display - copiesBefore});
      copiesBefore = ScreenCopies_Display;
      Shown& last = shown.back();
      for (int32_t i = 1; w && i <= Entries_Tree(w); ++i) {
        auto* trace = static_cast<TraceRecord*>(Get_Tree(w, i));
        if (trace->TraceID == 1 || trace->TraceID == 2) last.traces[trace->TraceID] = trace;
      }
      for (int32_t k = 1; k <= 2; ++k) {
        last.slotTrace[k] = State_StimBase.DisplaySlots[k].trace;
        last.loadedStart[k] = State_StimBase.DisplaySlots[k].loadedStart;
        last.polylines[k] = offScreenOf->polylines[k].count;
      }
    };
    offScreenOf = offScreen;
    shown.clear();
  }
  void TearDown() override {
    SetDrawingArea_OsciDialog(nullptr, nullptr);
    if (top) Remove_ModWindow(top);
    Reset_Display();
    // Later tests of this program run without the display.
    ResetDefaults_DisplayHooks();
    TraceToTcKind_DataHooks = nullptr;
    AssignDefaultTraceCounts_DataHooks = nullptr;
    SweepRunFixture::TearDown();
  }

  struct Shown {
    SweepRecord* sweep;
    int32_t number;
    int64_t copies;
    TraceRecord* traces[3] = {};  // the sweep's traces in slots 1 and 2
    TraceRecord* slotTrace[3] = {};
    int32_t loadedStart[3] = {-1, -1, -1};
    int32_t polylines[3] = {};
  };
  static inline std::vector<Shown> shown;
  static inline GraphicsWindow* offScreenOf = nullptr;
  static inline int64_t copiesBefore = 0;
  GraphicsWindow* top = nullptr;
  GraphicsWindow* onScreen = nullptr;
  GraphicsWindow* offScreen = nullptr;
};

TEST_F(ShownSweepTest, EachSweepOfTheRunningSeriesIsDrawnAndCopiedOnce) {
  TanqSimConfig config;
  config.board = TanqA_TanqSim;
  config.cell.cm = 0.0;
  Configure_TanqSim(config);
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;

  Stimulation* s = Sequence(3, 1e-4);
  StimChannel* current = Chan(s);
  current->AdcChannel = 0;
  current->StoreAdc = true;
  Assign_Strings(current->AdcUnit, "A");
  Seg(current, 0.05, 0.02);
  Seg(current, -0.05, 0.02);
  StimChannel* potential = Chan(s);
  potential->DacMode = 0;
  potential->AdcChannel = 1;
  potential->StoreAdc = true;
  Assign_Strings(potential->AdcUnit, "V");
  Seg(potential, 0.0, 0.04);

  ASSERT_TRUE(RunSeries(s, false, 0.01)) << ErrorText_TanqBase << ::testing::PrintToString(Notebook());
  ASSERT_EQ(shown.size(), 3u);
  for (size_t w = 0; w < shown.size(); ++w) {
    const Shown& e = shown[w];
    ASSERT_NE(e.sweep, nullptr);
    EXPECT_EQ(e.copies, 1) << w;  // one screen copy per sweep
    for (int32_t k = 1; k <= 2; ++k) {
      ASSERT_NE(e.traces[k], nullptr) << "sweep " << w << " slot " << k;
      EXPECT_EQ(e.traces[k]->TraceCount, k) << "sweep " << w;
      EXPECT_EQ(e.slotTrace[k], e.traces[k]) << "sweep " << w << " slot " << k;
      EXPECT_EQ(e.loadedStart[k], 0) << "sweep " << w << " slot " << k;
      EXPECT_GT(e.polylines[k], 0) << "sweep " << w << " slot " << k;
    }
  }
  EXPECT_EQ(shown[0].number, 1);
  EXPECT_EQ(shown[1].number, 2);
  EXPECT_EQ(shown[2].number, 3);
}

}  // namespace
