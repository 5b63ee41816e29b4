// Drawing sweeps and traces: the erase and overlay rules, the dimmed
// overlay, the return to page 1, the colour map, a frozen window, bad
// input, the hooks of the data file, and a picture check of a whole series.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "datafile/DisplayHooks.h"
#include "tests/display/DisplayFixture.h"

namespace {

constexpr uint32_t kDimRed = 0xFFC0C0, kGrey = 0x808080;

class DisplayDrawTest : public DisplayFixture {
 protected:
  // A sweep of series s with one constant trace in slot 1.
  SweepRecord* Flat(SeriesRecord* s, float value) {
    SweepRecord* w = NewSweep(s);
    InMemory(w, std::vector<float>(100, value), 1);
    sweeps.push_back(w);
    return w;
  }
  void TearDown() override {
    for (SweepRecord* w : sweeps) Forget(w);
    DisplayFixture::TearDown();
  }
  std::vector<SweepRecord*> sweeps;
};

// Both ways of showing a sweep: whole, and as the Replay window and the
// acquisition show it (grids first, then trace by trace).
TEST_F(DisplayDrawTest, OverlaySettingsDecideWhatIsErased) {
  struct Case {
    const char* name;
    bool sweeps, all;
    uint32_t afterNewSweep, afterNewSeries;  // at the previous trace's row
  } cases[] = {
      {"none", false, false, kWhite, kWhite},
      {"OverlaySweeps", true, false, kDimRed, kWhite},
      {"OverlayAll", false, true, kDimRed, kDimRed},
  };
  for (const bool byTrace : {false, true}) {
    auto show = [&](SeriesRecord* series, SweepRecord* sweep) {
      if (!byTrace) return Sweep_Display(group, series, sweep, false, true, true);
      if (!LoadTracesAndDrawGrids_Display(series, sweep, false, true)) return false;
      for (int32_t k = Entries_Tree(sweep); k >= 1; --k)
        if (!Trace_Display(group, series, sweep, static_cast<TraceRecord*>(Get_Tree(sweep, k)), false)) return false;
      return true;
    };
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (byTrace ? ", by trace" : "");
      Settings_Setup.OverlaySweeps = c.sweeps;
      Settings_Setup.OverlayAll = c.all;
      Settings_Setup.GrayBackTrace = true;
      State_Display.lastDrawn = false;
      SeriesRecord* first = NewSeries();
      SeriesRecord* second = NewSeries();
      SweepRecord* a = Flat(first, 0.5f);
      SweepRecord* b = Flat(first, -0.5f);
      SweepRecord* d = Flat(second, 0.0f);
      ASSERT_TRUE(show(first, a));
      EXPECT_EQ(Pixel(300, Row(0.5)), kRed) << name;
      ASSERT_TRUE(show(first, b));
      EXPECT_EQ(Pixel(300, Row(-0.5)), kRed) << name;
      EXPECT_EQ(Pixel(300, Row(0.5)), c.afterNewSweep) << name;
      ASSERT_TRUE(show(second, d));
      EXPECT_EQ(Pixel(300, Row(0)), kRed) << name;
      EXPECT_EQ(Pixel(300, Row(-0.5)), c.afterNewSeries) << name;
    }
  }
}

TEST_F(DisplayDrawTest, ANewSeriesShownOnPage3ReturnsToPage1) {
  SeriesRecord* first = NewSeries();
  SeriesRecord* second = NewSeries();
  ASSERT_TRUE(Sweep_Display(group, first, Flat(first, 0.5f), false, false, true));
  State_StimBase.PageNumber = 3;
  Settings_Setup.OverlayAll = true;
  ASSERT_TRUE(Sweep_Display(group, second, Flat(second, -0.5f), false, false, true));
  EXPECT_EQ(State_StimBase.PageNumber, 1.0);
  EXPECT_EQ(Pixel(300, Row(0.5)), kWhite);  // erased although everything overlays
  EXPECT_EQ(Pixel(300, Row(-0.5)), kRed);
  // Without the page check the page stays.
  State_StimBase.PageNumber = 3;
  SeriesRecord* third = NewSeries();
  ASSERT_TRUE(Sweep_Display(group, third, Flat(third, 0.0f), false, false, false));
  EXPECT_EQ(State_StimBase.PageNumber, 3.0);
}

TEST_F(DisplayDrawTest, ColourMapAndTheFilledColourMode) {
  struct Case {
    double v;
    RGBColour c;
  } cases[] = {
      {0.1, {0, 0, 0}},              // the lowest fifth is black
      {0.3, {0, 0, 32766}},          // k = 98302, zone 1
      {0.5, {0, 32766, 65535}},      // k = 163837, zone 2 (taken modulo 65536)
      {0.7, {0, 65535, 32769}},      // k = 229372, zone 3
      {0.9, {32766, 65535, 0}},      // k = 294907, zone 4
      {1.1, {65535, 32769, 0}},      // k = 360442, zone 5
      {1.3, {65535, 0, 0}},          // above: red
      {-3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    RGBColour got;
    CurrentToColor_53(c.v, 0, 327675.0, got);
    EXPECT_EQ(got.red, c.c.red) << c.v;
    EXPECT_EQ(got.green, c.c.green) << c.v;
    EXPECT_EQ(got.blue, c.c.blue) << c.v;
  }
  // Filled mode (colour without 3D): one row of cells per sweep.
  Settings_Setup.Graph3D = 2;
  Settings_Setup.FixedYmin[1] = 0;
  Settings_Setup.FixedYmax[1] = 1;
  series->NumberSweeps = 1;
  sweep->SweepCount = 1;
  std::vector<float> ramp(100);
  for (int32_t i = 0; i < 100; ++i) ramp[i] = i / 100.0f;
  InMemory(sweep, ramp, 1);
  sweeps.push_back(sweep);
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  EXPECT_EQ(Pixel(Column(0.0010) + 2, 200), 0x000000u);  // value 0.10
  EXPECT_NE(Pixel(Column(0.0050) + 2, 200), 0x000000u);  // value 0.50
  EXPECT_NE(Pixel(Column(0.0050) + 2, 200), kWhite);
}

TEST_F(DisplayDrawTest, AFrozenWindowDrawsNothing) {
  SweepRecord* a = Flat(series, 0.5f);
  ASSERT_TRUE(Sweep_Display(group, series, a, false, false, true));
  const int64_t copies = ScreenCopies_Display;
  SetDrawingArea_OsciDialog(nullptr, nullptr);
  SweepRecord* b = Flat(series, -0.5f);
  EXPECT_TRUE(Sweep_Display(group, series, b, false, false, true));
  Wipe_Display();
  EXPECT_EQ(ScreenCopies_Display, copies);
  SetDrawingArea_OsciDialog(onScreen, offScreen);
  EXPECT_EQ(Pixel(300, Row(0.5)), kRed);  // the picture stays
  EXPECT_EQ(Pixel(300, Row(-0.5)), kWhite);
}

TEST_F(DisplayDrawTest, BadTracesAreSkippedWithoutHarm) {
  Settings_Setup.AutoYScaling = true;
  for (int32_t s = 3; s <= 12; ++s) Settings_Setup.DrawKind[s] = ShowBit_Display | VectorBit_Display;
  const float inf = INFINITY, nan = NAN;
  InMemory(sweep, {nan, inf, -inf, 3e38f, -3e38f, 1, nan}, 1);
  InMemory(sweep, {1, 2, 3}, 2, 0.0);
  InMemory(sweep, {1, 2, 3}, 3, -1e-4);
  InMemory(sweep, {1, 2, 3}, 4, NAN);
  InMemory(sweep, {}, 5);
  InMemory(sweep, {nan, nan}, 6);
  InMemory(sweep, {1, 2}, 40);
  InMemory(sweep, {1, 2}, -3);
  sweeps.push_back(sweep);
  for (double page : {1.0, 0.0, -5.0, 1e300}) {
    State_StimBase.PageNumber = page;
    EXPECT_TRUE(Sweep_Display(group, series, sweep, false, true, false)) << page;
  }
  State_StimBase.PageNumber = 1;
  Settings_Setup.EndTime = 0;  // a page without width
  EXPECT_TRUE(Sweep_Display(group, series, sweep, false, true, false));
  EXPECT_FALSE(Trace_Display(group, series, sweep, nullptr, false));
  EXPECT_FALSE(DoSweep_Display(group, series, nullptr, false, false, false, false));
}

TEST_F(DisplayDrawTest, TheDataFileHooksReachTheDisplay) {
  SweepRecord* a = Flat(series, 0.5f);
  TraceRecord* r = static_cast<TraceRecord*>(Get_Tree(a, 1));
  EXPECT_TRUE(IsVisible_DisplayHooks(r));
  EXPECT_EQ(GetScaleIndex_DisplayHooks(r), 1);
  ASSERT_TRUE(Trace_DisplayHooks(group, series, a, r, false));
  EXPECT_EQ(Pixel(300, Row(0.5)), kRed);
  Erase_DisplayHooks(true, true);
  EXPECT_EQ(Pixel(300, Row(0.5)), kWhite);
  EXPECT_TRUE(State_Display.newGrid);
  // The acquisition shows its finished sweeps through the sweep hook.
  const int64_t copies = ScreenCopies_Display;
  ASSERT_TRUE(Sweep_DisplayHooks(group, series, a, false));
  EXPECT_EQ(Pixel(300, Row(0.5)), kRed);
  EXPECT_EQ(ScreenCopies_Display, copies + 1);
  EXPECT_EQ(State_Display.lastSweep, a);
}

TEST_F(DisplayDrawTest, CentredSlotsFollowAcquiredSweepsOnly) {
  // Slot 1 is centred: a sweep in memory moves the fixed range onto the
  // mean of the first tenth of its page; the same sweep read back does not.
  Settings_Setup.DrawKind[1] |= CenterBit_Display;
  std::vector<float> v(100, 5.0f);
  for (int32_t i = 0; i < 10; ++i) v[size_t(i)] = 0.5f;
  SweepRecord* w = NewSweep(series);
  sweeps.push_back(w);
  InMemory(w, v, 1);
  ASSERT_TRUE(Sweep_Display(group, series, w, false, false, true));
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[1], -0.5);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], 1.5);
  Settings_Setup.FixedYmin[1] = -1;
  Settings_Setup.FixedYmax[1] = 1;
  SweepRecord* onFile = NewSweep(series);
  Stored(onFile, v, 1);
  ASSERT_TRUE(Sweep_Display(group, series, onFile, true, false, true));
  EXPECT_EQ(Settings_Setup.FixedYmin[1], -1);
  EXPECT_EQ(Settings_Setup.FixedYmax[1], 1);
  // Amplifier-range mode: the offset puts the window's middle on the mean.
  Settings_Setup.FixedYScale = false;
  Settings_Setup.FreezeZeroLine = false;
  ASSERT_TRUE(Sweep_Display(group, series, w, false, false, true));
  EXPECT_DOUBLE_EQ(Settings_Setup.DispOffset[1], -0.5 * 0.5 / 10);
  const DisplaySlot& slot = State_StimBase.DisplaySlots[1];
  EXPECT_NEAR((slot.yMin + slot.yMax) / 2, 0.5, 1e-12);
}

TEST_F(DisplayDrawTest, CurrentScaleWarningDuringTheTestPulse) {
  SetScaling_Graphics(onScreen, 0, -1, 0.01, 1);
  struct Case {
    uint8_t mode;
    double factor;
    bool blinkOff;
    const char* text;  // "" for none
  } cases[] = {
      {1, 2.5, false, "I-scale     2.5 x"},
      {1, 0.5, false, "I-scale   0.500 x"},
      {1, 1.05, false, ""},
      {1, 2.5, true, ""},
      {2, 2.5, false, ""},
  };
  SetLogging_PDraw(true);
  for (const Case& c : cases) {
    State_StimBase.TestPulseMode = c.mode;
    State_StimBase.IScale = c.factor;
    StatusBlinkOff_Display = c.blinkOff;
    ClearLog_PDraw();
    TestPulseWarning_Display();
    const std::vector<std::string> texts = LoggedTexts_PDraw();
    if (*c.text) EXPECT_EQ(texts, std::vector<std::string>{c.text}) << c.factor;
    else EXPECT_TRUE(texts.empty()) << c.factor;
  }
  StatusBlinkOff_Display = false;
}

// A stored 3-sweep series, a sine in slot 1 and a step in slot 2, drawn
// with grid values, "OverlaySweeps" and the dimmed overlay.
TEST_F(DisplayDrawTest, PictureOfAnOverlaidSeries) {
  ProgramSettings& s = Settings_Setup;
  s.GridMode = 2;
  s.OverlaySweeps = true;
  s.GrayBackTrace = true;
  s.ZeroLine = true;
  s.FixedYmin[2] = -2;
  s.FixedYmax[2] = 2;
  series->PageWidth = 0.01;
  SweepRecord* all[3] = {sweep, NewSweep(series), NewSweep(series)};
  for (int32_t k = 0; k < 3; ++k) {
    std::vector<float> sine(1000), step(1000);
    for (int32_t i = 0; i < 1000; ++i) {
      sine[i] = float(0.8 * std::sin(2 * M_PI * i / 500.0 + k));
      step[i] = i < 500 ? -1.0f : 1.0f + 0.2f * k;
    }
    for (TraceRecord* r : {Stored(all[k], sine, 1), Stored(all[k], step, 2)}) {
      r->XInterval = 1e-5;
      std::memcpy(r->XUnit, "s\0\0\0\0\0\0\0", 8);
      std::memcpy(r->YUnit, "V\0\0\0\0\0\0\0", 8);
    }
  }
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  for (int32_t k = 0; k < 3; ++k) {
    const int64_t copies = ScreenCopies_Display;
    ASSERT_TRUE(Sweep_Display(group, series, all[k], true, true, true));
    EXPECT_EQ(ScreenCopies_Display, copies + 1);  // one copy per sweep
    EXPECT_GT(offScreen->polylines[1].count, 0);
    EXPECT_GT(offScreen->polylines[2].count, 0);
  }
  // Kept after the run (the test's own folder is removed): in
  // GALVORA_ARTEFACTS when set, else in the system's temporary folder.
  const char* folder = std::getenv("GALVORA_ARTEFACTS");
  const std::string png = (folder ? std::filesystem::path(folder) : std::filesystem::temp_directory_path()) /
                          "galvora_display_overlaid_series.png";
  // Written under a name of this process and then renamed: a test run
  // beside this one writes the same picture, and must not be read half
  // written.
  const std::string own = png + "." + std::to_string(getpid());
  ASSERT_TRUE(WritePNG_PDraw(Port_GraphBase(offScreen), own.c_str()));
  {
    std::ifstream in(own, std::ios::binary);
    char sig[4] = {};
    in.read(sig, 4);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  }
  std::error_code renamed;
  std::filesystem::rename(own, png, renamed);
  EXPECT_FALSE(renamed) << renamed.message();

  // Every pixel of a trace colour lies within its trace's band.
  SetScaling_Graphics(offScreen, 0, -1, 0.01, 1);
  const int32_t sineTop = Row(0.8) - 1, sineBottom = Row(-0.8) + 1;
  SetScaling_Graphics(offScreen, 0, -2, 0.01, 2);
  const int32_t stepTop = Row(1.4) - 1, stepBottom = Row(-1) + 1;
  int32_t red = 0, blue = 0;
  for (int32_t v = 0; v < kHeight; ++v) {
    for (int32_t h = 0; h < kWidth; ++h) {
      const uint32_t p = Pixel(h, v);
      if (p == kRed) {
        ++red;
        EXPECT_TRUE(v >= sineTop && v <= sineBottom) << h << "," << v;
      } else if (p == kBlue) {
        ++blue;
        EXPECT_TRUE(v >= stepTop && v <= stepBottom) << h << "," << v;
      }
    }
  }
  EXPECT_GT(red, 800);
  EXPECT_GT(blue, 400);
  // The dimmed overlay of the former sweeps (away from the value labels,
  // which are written in the dimmed colours too).
  int32_t dimmed = 0;
  for (int32_t v = sineTop; v <= sineBottom; ++v)
    for (int32_t h = 100; h < 700; ++h) dimmed += Pixel(h, v) == kDimRed;
  EXPECT_GT(dimmed, 400);
  // Dotted vertical grid lines every 1 ms, none between them.
  auto greyIn = [&](int32_t column) {
    int32_t most = 0;
    for (int32_t h = column - 1; h <= column + 1; ++h) {
      int32_t n = 0;
      for (int32_t v = 0; v < kHeight; ++v) n += Pixel(h, v) == kGrey;
      most = std::max(most, n);
    }
    return most;
  };
  for (double x : {0.001, 0.003, 0.006, 0.009}) {
    EXPECT_GT(greyIn(Column(x)), 40) << x;
    EXPECT_LT(greyIn(Column(x)), kHeight - 40) << x;  // dotted
    EXPECT_LT(greyIn(Column(x) + 40), 20) << x;
  }
  // The zero line.
  SetScaling_Graphics(offScreen, 0, -1, 0.01, 1);
  for (int32_t h = 405; h < 425; ++h) EXPECT_EQ(Pixel(h, Row(0)), kGrey) << h;
  // Values of both axes were written.
  EXPECT_TRUE(Logged("  1.00 ms"));
  EXPECT_TRUE(Logged("   0.0 V"));
  Forget(sweep);
}

}  // namespace

// A page of a trace recorded continuously can hold more points than the
// slot's buffer (a long sweep): the slot keeps what fits, and the drawing
// reads no further than that, so the page is drawn as far as the slot goes
// and nothing from behind the buffer appears on the rest of the page.
TEST_F(DisplayDrawTest, ALivePageLongerThanItsSlotIsDrawnOnlyAsFarAsTheSlotHolds) {
  Reset_Display();
  State_StimBase.MaxSamplePoints = 50;  // the slot holds 100 points
  SweepRecord* w = NewSweep(series);
  sweeps.push_back(w);
  TraceRecord* r = InMemory(w, std::vector<float>(300, 0.5f), 1, series->PageWidth / 300);
  ASSERT_TRUE(LoadTracesAndDrawGrids_Display(series, w, false, true));
  ASSERT_TRUE(Trace_Display(group, series, w, r, false));
  ASSERT_EQ(SlotPoints_Display(1), 100);
  // Slot 1 takes the page's first third.
  EXPECT_EQ(Pixel(kWidth / 6, Row(0.5)), kRed);
  int32_t behind = 0;
  for (int32_t v = 0; v < kHeight; ++v)
    for (int32_t h = kWidth / 2; h < kWidth; ++h) behind += Pixel(h, v) == kRed;
  EXPECT_EQ(behind, 0);
}
