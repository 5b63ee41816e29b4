// The test window "Test Plot" opened headless: its layout, the pauses and
// controls as the user meets them (keys typed while the run waits), and
// the plots checked by rule on what was drawn (bins, grid step, labels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "amplifier/calibration/VxNTestGraphics.h"
#include "core/Decode.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "daq/Tanq.h"
#include "dialogs/OpenDialogFixture.h"
#include "measure/TestIO.h"
#include "platform/PDraw.h"
#include "window/Mouse.h"

namespace {

// The user: called on every wait of the program for input.
std::function<void()> user;
void (*fakeSleep)(double) = nullptr;
double giveUp = 0;
void SleepWithUser(double deadline) {
  if (user) user();
  if (ElapsedSeconds() > giveUp) {
    ADD_FAILURE() << "a pause did not end";
    Terminate_MacEnv();
  }
  fakeSleep(deadline);
}

DialogRecord& Window() { return GraphDialog_VxNTestGraphics; }
bool Shown(int32_t i) { return IsVisible_ModDialog(&Window(), i); }

class VxNTestPlotTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_Tanq();
    InitModule_TestBase();
    InitModule_VxNTestGraphics();
    ClockSource c = CurrentClockSource();
    fakeSleep = c.sleepUntil;
    c.sleepUntil = SleepWithUser;
    SetClockSource(c);
    user = nullptr;
    giveUp = ElapsedSeconds() + 60;
  }
  void TearDown() override {
    user = nullptr;
    ClockSource c = CurrentClockSource();
    c.sleepUntil = fakeSleep;
    SetClockSource(c);
    Shutdown_VxNTestGraphics();
    InitModule_VxNTestGraphics();
    InitModule_TestBase();
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    OpenDialogFixture::TearDown();
  }
  // Types keys one by one while the run waits, a tenth of a second apart
  // as a person does.
  static void TypeWhileWaiting(std::vector<uint8_t> keys) {
    static std::vector<uint8_t> pending;
    static double last;
    pending = std::move(keys);
    last = ElapsedSeconds();
    user = [] {
      if (pending.empty() || ElapsedSeconds() < last + 0.1) return;
      last = ElapsedSeconds();
      PostKey_PEvents(pending.front());
      pending.erase(pending.begin());
    };
  }
};

TEST_F(VxNTestPlotTest, ThePlotItemsStackFromTheTopAndTheControlsWaitForAPause) {
  struct Case {
    bool data, top, bottom, controls;
    int32_t dataTop, dataBottom, topTop, topBottom, bottomTop, bottomBottom;
  };
  const Case cases[] = {
      {true, true, true, false, 2, 126, 130, 190, 194, 254},
      {true, false, false, true, 2, 230, 0, 0, 0, 0},
      {false, true, true, true, 0, 0, 2, 114, 118, 230},
      {true, false, true, false, 2, 168, 0, 0, 173, 254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.data << c.top << c.bottom << c.controls);
    Initialize_VxNTestGraphics(c.data, c.top, c.bottom, c.controls);
    ASSERT_TRUE(DialogOpen_VxNTestGraphics());
    DialogRecord& d = Window();
    const int32_t tops[] = {c.dataTop, c.topTop, c.bottomTop}, bottoms[] = {c.dataBottom, c.topBottom, c.bottomBottom};
    GraphicsWindow* windows[] = {DataWindow_VxNTestGraphics, TopWindow_VxNTestGraphics, BottomWindow_VxNTestGraphics};
    for (int32_t k = 0; k < 3; ++k) {
      const bool wanted = bottoms[k] != 0;
      EXPECT_EQ(Shown(7 + k), wanted) << k;
      EXPECT_EQ(windows[k] != nullptr, wanted) << k;
      if (!wanted) continue;
      EXPECT_EQ(d.items[7 + k]->rect.top, tops[k]) << k;
      EXPECT_EQ(d.items[7 + k]->rect.bottom, bottoms[k]) << k;
    }
    EXPECT_EQ(Shown(1), c.controls);  // Abort
    EXPECT_EQ(Shown(6), c.controls);  // Write State
    for (int32_t i : {2, 3, 4, 5}) EXPECT_FALSE(Shown(i)) << i;
  }
  EXPECT_EQ(GetTitle_PScreen(Window().systemWindow), "Test Plot");
  const PRect content = GetContentRect_PScreen(Window().systemWindow);
  EXPECT_EQ(content.right - content.left, 507);
  EXPECT_EQ(content.bottom - content.top, 256);
  EXPECT_FALSE(Close_ModDialog(&Window()));  // the user cannot close it
  EXPECT_TRUE(Window().open);
  Hide_VxNTestGraphics();
  EXPECT_EQ(DataWindow_VxNTestGraphics, nullptr);
  Shutdown_VxNTestGraphics();
  EXPECT_FALSE(DialogOpen_VxNTestGraphics());
}

TEST_F(VxNTestPlotTest, APauseEndsWithAnyKeyAndTheControlsAreTakenOnce) {
  Initialize_VxNTestGraphics(true, false, false, true);
  // During the pause only Abort and Continue show; a key the window does
  // not use continues.
  std::vector<bool> shownInPause;
  TypeWhileWaiting({'x'});
  auto look = user;
  user = [&] {
    if (shownInPause.empty())
      for (int32_t i = 1; i <= 5; ++i) shownInPause.push_back(Shown(i));
    look();
  };
  EXPECT_FALSE(Abort_VxNTestGraphics(true));
  EXPECT_EQ(shownInPause, (std::vector<bool>{true, false, true, false, false}));
  EXPECT_FALSE(Shown(3));
  EXPECT_FALSE(Continue_TestBase);

  // Repeat shows with its switch: each press is reported once.
  Activate_VxNTestGraphics(true, true, false, false, false);
  TypeWhileWaiting({' '});
  WaitForInput_VxNTestGraphics();
  EXPECT_TRUE(DoRepeat_VxNTestGraphics());
  EXPECT_FALSE(DoRepeat_VxNTestGraphics());

  // The generator switch works only while it shows; hidden, its key is
  // one the window does not use, and continues.
  Activate_VxNTestGraphics(false, false, true, false, false);
  TypeWhileWaiting({'g'});
  WaitForInput_VxNTestGraphics();
  EXPECT_TRUE(Continue_TestBase);
  EXPECT_FALSE(GeneratorOn_TestBase);
  Activate_VxNTestGraphics(false, false, false, true, false);
  TypeWhileWaiting({'g'});
  WaitForInput_VxNTestGraphics();
  EXPECT_TRUE(GeneratorOn_VxNTestGraphics());
  EXPECT_FALSE(Continue_TestBase);

  // "q" in a pause aborts the run, and so does every later question.
  TypeWhileWaiting({'q'});
  EXPECT_TRUE(Abort_VxNTestGraphics(true));
  user = nullptr;
  EXPECT_TRUE(Abort_VxNTestGraphics(false));
  EXPECT_TRUE(DoAbort_VxNTestGraphics());
  // A new test run starts with the flags cleared.
  Initialize_VxNTestGraphics(true, false, false, true);
  EXPECT_FALSE(Abort_VxNTestGraphics(false));
}

// The lines of the drawing log inside an item of the window.
std::vector<PDrawOp> LinesIn(int32_t item) {
  const DialogRect& r = Window().items[item]->rect;
  std::vector<PDrawOp> lines;
  for (const PDrawOp& op : Log_PDraw())
    if (op.kind == "Line" && op.from.v >= r.top && op.from.v <= r.bottom && op.to.v >= r.top && op.to.v <= r.bottom)
      lines.push_back(op);
  return lines;
}

TEST_F(VxNTestPlotTest, GainAndPhaseAreDrawnFromTheSecondBinToBelowHalfTheBins) {
  Initialize_VxNTestGraphics(false, true, true, true);
  GraphicsWindow* gain = TopWindow_VxNTestGraphics;
  GraphicsWindow* phase = BottomWindow_VxNTestGraphics;
  ASSERT_NE(gain, nullptr);
  const int32_t n = 256;
  const double dt = 1e-5;
  AxesForGainAndPhase_VxNTestGraphics(n, dt, 1, -2, -180, gain, phase);
  std::vector<float> data(2 * n, 1.0f);
  for (int32_t i = 0; i < n; ++i) data[n + i] = i < 64 ? 170.0f : -170.0f;  // a wrap between bins 63 and 64
  data[100] = 0.0f;                                                        // no gain: the bin is left out
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  PlotGainAndPhase_VxNTestGraphics(n, data.data(), dt, gain, phase);
  SetLogging_PDraw(false);
  const std::vector<PDrawOp> gains = LinesIn(8), phases = LinesIn(9);
  // Bins 2 to 127 but 100 each end a gain line; the phase skips the wrap.
  EXPECT_EQ(gains.size(), 125u);
  EXPECT_EQ(phases.size(), 124u);
  int32_t h1, h127, v;
  WindowToLocal_Graphics(gain, std::log10(1 / (n * dt)), 0, h1, v);
  WindowToLocal_Graphics(gain, std::log10(127 / (n * dt)), 0, h127, v);
  int32_t left = 1 << 30, right = -1;
  for (const PDrawOp& op : gains) {
    left = std::min({left, op.from.h, op.to.h});
    right = std::max({right, op.from.h, op.to.h});
  }
  EXPECT_NEAR(left, h1, 1);
  EXPECT_NEAR(right, h127, 1);
}

TEST_F(VxNTestPlotTest, TheRawDataGridOfAThirdOfAVoltIsLaidAt25Millivolts) {
  Initialize_VxNTestGraphics(true, false, false, true);
  const double unitsPerVolt = 1.0 / AdcRealUnitsToVolts_Tanq(0, 1.0);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  // 0.3 V from -0.15 V to 0.15 V; 1001 samples of 0.1 ms: 0.1 s across.
  PlotRawDataAxis_VxNTestGraphics(-0.15 * unitsPerVolt, 0.15 * unitsPerVolt, 1e-4, 0, 1001);
  SetLogging_PDraw(false);
  std::vector<std::string> volts, seconds;
  for (const std::string& t : LoggedTexts_PDraw()) {
    if (!t.empty() && t.back() == 'V') volts.push_back(t);
    if (!t.empty() && t.back() == 's') seconds.push_back(t);
  }
  auto label = [](double value, int32_t width, const char* unit) {
    char text[32] = "";
    Engineering_Decode(value, text, width);
    return std::string(text) + unit;
  };
  std::vector<std::string> expected;
  for (int32_t k = -1; k >= -6; --k) expected.push_back(label(1.00006 * 0.025 * k, 7, "V"));
  for (int32_t k = 1; k <= 6; ++k) expected.push_back(label(1.00006 * 0.025 * k, 7, "V"));
  expected.push_back(label(0, 7, "V"));
  EXPECT_EQ(volts, expected);
  // Time lines at every hundredth of a second, every other one labelled.
  std::vector<std::string> times;
  for (int32_t k = 0; k <= 10; k += 2) times.push_back(label(1.0006 * 0.01 * k, 6, "s"));
  EXPECT_EQ(seconds, times);
}

TEST_F(VxNTestPlotTest, WithoutTheWindowThePlotsDrawNothing) {
  std::vector<float> data(512, 1.0f);
  const int16_t raw[4] = {1, 2, 3, 4};
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  PlotGainAndPhase_VxNTestGraphics(256, data.data(), 1e-5, TopWindow_VxNTestGraphics, BottomWindow_VxNTestGraphics);
  PlotRawData_VxNTestGraphics(-100, 100, 1e-4, 0, 4, raw, true, Yellow_Graphics);
  PlotData_VxNTestGraphics(-1, 1, 4, raw, true);
  PlotChirpData_VxNTestGraphics(1, 1, 256, 128, data.data(), true);
  SetLogging_PDraw(false);
  EXPECT_TRUE(Log_PDraw().empty());
}

}  // namespace
