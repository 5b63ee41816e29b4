/*
 * Unit tests for the parameter checks of the square-wave voltammetry, open-circuit, cyclic
 * voltammetry and impedance methods. The fixture points Event_ProtBase at its own ProtocolEvent,
 * and swaps the redraw and alert hooks for lambdas that count redraws and collect alert texts.
 * TearDown puts the saved globals back. Make sets the event kind, fills defaults and returns the
 * typed parameter block. The tests then edit p and watch the argument-less checks correct it in
 * place, so those checks act on this current event.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "dialogs/ModDialogTools.h"
#include "methods/CV_Method.h"
#include "methods/EIS_Method.h"
#include "methods/MethodHooks.h"
#include "methods/OCP_Method.h"
#include "methods/SqVoltammetry.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMethodParams.h"

namespace {

// A current event of the pool, with the redraws counted.
class MethodChecksTest : public ::testing::Test {
 protected:
  // redraws and alerts are static so that the capture-free lambdas installed here can reach them.
  // Both are reset for each test.
  void SetUp() override {
    savedEvent = Event_ProtBase;
    savedMode = ActiveSelectionMode_ModDialogTools;
    savedAlert = OKAlert_Hooks;
    redraws = 0;
    alerts.clear();
    RedrawEventPane_MethodHooks = [] { ++redraws; };
    OKAlert_Hooks = [](const char* text) { alerts.push_back(text); };
    // Zero means no value is being dragged. The cursor checks only act in this mode, as
    // SquareWaveCursors shows by setting it to 1.
    ActiveSelectionMode_ModDialogTools = 0;
    event = ProtocolEvent{};
    Event_ProtBase = &event;
  }
  void TearDown() override {
    Event_ProtBase = savedEvent;
    ActiveSelectionMode_ModDialogTools = savedMode;
    OKAlert_Hooks = savedAlert;
    RedrawEventPane_MethodHooks = [] {};
    AskScanRate_SqVoltammetry = savedAsk;
  }
  template <typename T>
  T& Make(EventKind kind) {
    event.kind = kind;
    // Each call refills the whole event with defaults for kind. A reference taken from an earlier
    // Make therefore sees the fresh defaults too.
    FillMethodDefaults_ProtMethodParams(&event, 2);
    return Params_ProtBase<T>(&event);
  }

  ProtocolEvent event{};
  ProtocolEvent* savedEvent = nullptr;
  uint8_t savedMode = 0;
  decltype(OKAlert_Hooks) savedAlert{};
  // Captured when the fixture is constructed, before any test body replaces the scan-rate prompt.
  // TearDown restores it.
  bool (*savedAsk)(double&) = AskScanRate_SqVoltammetry;
  static inline int redraws = 0;
  static inline std::vector<std::string> alerts;
};

TEST_F(MethodChecksTest, SquareWaveOwnValues) {
  SqrVoltammParams& p = Make<SqrVoltammParams>(SqrVoltamm_EventKind);
  p.tau = 0.5;
  // The frequency is 1/tau: 1/0.5 s gives 2 Hz.
  EXPECT_DOUBLE_EQ(GetWaveFrequence_SqVoltammetry(p), 2.0);
  // 4 Hz, then the check: the 0.2 V at 1 V/s take one whole period.
  CheckWaveFrequence_SqVoltammetry(4.0);
  EXPECT_DOUBLE_EQ(p.tau, 0.2);
  EXPECT_EQ(redraws, 1);
  p.tau = 0.0;
  EXPECT_EQ(GetWaveFrequence_SqVoltammetry(p), 0.0);  // shown as "---"
  p.startPot = 0.0;
  p.endPot = 0.5;
  p.scanRate = 0.1;
  p.cycles = 3;
  // 0.5 V at 0.1 V/s takes 5 s per cycle, and 3 cycles give 15 s.
  EXPECT_DOUBLE_EQ(GetTotLength_SqVoltammetry(p), 15.0);
  p.scanRate = 0.0;
  EXPECT_EQ(GetTotLength_SqVoltammetry(p), 0.0);
}

TEST_F(MethodChecksTest, SquareWaveCheckCorrections) {
  SqrVoltammParams& p = Make<SqrVoltammParams>(SqrVoltamm_EventKind);
  p.tau = 0.0;
  p.sampleLeft = 1.0;
  p.sampleRight = 0.5;
  p.cycles = -2;
  // A zero tau is raised to at least 0.5 ms and a window start of 1.0 is capped at 0.98. A window
  // end below the start becomes 1.0, and a negative cycle count becomes 1.
  ASSERT_TRUE(CheckParams_SqVoltammetry(p));
  EXPECT_GE(p.tau, 0.0005);
  EXPECT_DOUBLE_EQ(p.sampleLeft, 0.98);
  EXPECT_DOUBLE_EQ(p.sampleRight, 1.0);
  EXPECT_EQ(p.cycles, 1);
  // An integer number of steps over the range.
  const double steps = std::abs(p.endPot - p.startPot) / (p.scanRate * p.tau);
  EXPECT_NEAR(steps, std::round(steps), 1e-9);

  // Editing the window start raises the end.
  p.sampleLeft = 0.9;
  p.sampleRight = 0.5;
  CheckSampleLeft_SqVoltammetry();
  // The end is raised to 0.02 above the new start: 0.9 gives 0.92.
  EXPECT_NEAR(p.sampleRight, 0.92, 1e-12);
}

TEST_F(MethodChecksTest, SquareWaveZeroScanRateAsksAndCancelGivesUp) {
  SqrVoltammParams& p = Make<SqrVoltammParams>(SqrVoltamm_EventKind);
  p.scanRate = 0.0;
  // A cancelled prompt leaves the rate at 0 and triggers no redraw.
  AskScanRate_SqVoltammetry = [](double&) { return false; };
  CheckInput_SqVoltammetry();
  EXPECT_EQ(p.scanRate, 0.0);
  EXPECT_EQ(redraws, 0);
  // An answer of 0 again gives up too, instead of asking for ever.
  AskScanRate_SqVoltammetry = [](double& r) {
    r = 0.0;
    return true;
  };
  CheckInput_SqVoltammetry();
  EXPECT_EQ(redraws, 0);
  AskScanRate_SqVoltammetry = [](double& r) {
    r = 0.5;
    return true;
  };
  CheckInput_SqVoltammetry();
  EXPECT_GT(p.scanRate, 0.0);
  EXPECT_EQ(redraws, 1);
}

TEST_F(MethodChecksTest, SquareWaveCursors) {
  SqrVoltammParams& p = Make<SqrVoltammParams>(SqrVoltamm_EventKind);
  p.cursorLeft1 = -0.5;
  p.cursorRight1 = -0.5;
  // A left cursor of -0.5 is clamped to -0.1, and the right one is placed 0.001 above it. The
  // right-cursor check below mirrors this, putting the left cursor 0.001 below.
  CheckCursorLeft_SqVoltammetry();
  EXPECT_DOUBLE_EQ(p.cursorLeft1, -0.1);
  EXPECT_DOUBLE_EQ(p.cursorRight1, -0.099);
  p.cursorLeft1 = 0.3;
  p.cursorRight1 = 0.3;
  CheckCursorRight_SqVoltammetry();
  EXPECT_DOUBLE_EQ(p.cursorRight1, 0.1);
  EXPECT_DOUBLE_EQ(p.cursorLeft1, 0.099);
  // Nothing while a value is dragged.
  ActiveSelectionMode_ModDialogTools = 1;
  p.cursorLeft1 = -5;
  CheckCursorLeft_SqVoltammetry();
  EXPECT_EQ(p.cursorLeft1, -5);
}

TEST_F(MethodChecksTest, OCPDurationAtLeastOneMillisecond) {
  OCPParams& p = Make<OCPParams>(OCP_EventKind);
  // The default duration is raised to 1 ms. Each call redraws once, hence the two redraws counted
  // below.
  CheckInput_OCP_Method();
  EXPECT_DOUBLE_EQ(p.duration, 0.001);
  p.duration = 2.0;
  CheckInput_OCP_Method();
  EXPECT_DOUBLE_EQ(p.duration, 2.0);
  EXPECT_EQ(redraws, 2);
}

TEST_F(MethodChecksTest, CVCheck) {
  CVParams& p = Make<CVParams>(CV_EventKind);
  char text[40];
  // One byte is held back from the size for the terminator. The default parameters give the
  // placeholder time.
  GetTotLength_CV_Method(p, StrOut(text, sizeof text - 1));
  EXPECT_STREQ(text, "--:--:--");

  p.revPot1 = 0.8;
  p.revPot2 = -0.2;
  p.cursorLeft1 = 0.1;
  p.cursorRight1 = 0.5;
  p.cursorLeft2 = 0.5;
  p.cursorRight2 = 0.1;
  p.scanRate = -0.2;
  p.cycles = 0;
  p.autoRanging = true;
  p.keep = true;
  // Each cursor pair is swapped into order, and a negative rate takes its absolute value. Zero
  // cycles become 1 and keep is cleared while autoRanging is set. No alert is raised here because
  // the rate is not zero.
  CheckInput_CV_Method();
  EXPECT_DOUBLE_EQ(p.cursorLeft1, 0.5);
  EXPECT_DOUBLE_EQ(p.cursorRight1, 0.1);
  EXPECT_DOUBLE_EQ(p.cursorLeft2, 0.1);
  EXPECT_DOUBLE_EQ(p.cursorRight2, 0.5);
  EXPECT_DOUBLE_EQ(p.scanRate, 0.2);
  EXPECT_EQ(p.cycles, 1);
  EXPECT_FALSE(p.keep);
  EXPECT_TRUE(alerts.empty());

  p.scanRate = 0.0;
  // A zero rate is set to 1e-6 and raises exactly one alert.
  CheckInput_CV_Method();
  EXPECT_DOUBLE_EQ(p.scanRate, 1e-6);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Cyclic Voltammetry: Scan rate must be >= 1us.");
}

TEST_F(MethodChecksTest, CVEnablingRules) {
  // EnableItems is given 337 as a base. The expectations below name absolute entries of items,
  // which fall inside itemCount 460.
  DialogItem items[500]{};
  DialogItem* vector[500];
  for (int i = 0; i < 500; ++i) vector[i] = &items[i];
  DialogRecord d{};
  d.items = vector;
  d.itemCount = 460;
  // A copy, so assigning CVParams{} below resets only this local and not the event.
  CVParams p = Make<CVParams>(CV_EventKind);
  p.useEInit = true;
  p.autoRanging = true;
  EnableItems_CV_Method(d, 337, p);
  EXPECT_FALSE(items[380].enabled);
  EXPECT_FALSE(items[392].enabled);
  EXPECT_TRUE(items[393].enabled);
  for (int n : {384, 385, 386}) EXPECT_FALSE(items[n].enabled);
  p = CVParams{};
  p.keep = true;
  p.cycles = 2;
  EnableItems_CV_Method(d, 337, p);
  EXPECT_TRUE(items[380].enabled);
  EXPECT_TRUE(items[392].enabled);
  EXPECT_FALSE(items[393].enabled);
  for (int n : {384, 385, 386}) EXPECT_TRUE(items[n].enabled);
}

TEST_F(MethodChecksTest, FrequenciesPerDecade) {
  const int numbers[] = {1, 2, 5, 10, 20, 50, 100};
  // Indices 0 to 6 map to the counts 1, 2, 5, 10, 20, 50 and 100, and each count maps back to its
  // index.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(FreqPerDecade_to_Integer_EIS_Method(i), numbers[i]);
    EXPECT_EQ(FreqPerDecade_to_Enumeration_EIS_Method(numbers[i]), i);
  }
  // An index outside 0 to 6 gives 10. A count not in the table gives index 3, which is 10.
  EXPECT_EQ(FreqPerDecade_to_Integer_EIS_Method(7), 10);
  EXPECT_EQ(FreqPerDecade_to_Integer_EIS_Method(-1), 10);
  EXPECT_EQ(FreqPerDecade_to_Enumeration_EIS_Method(3), 3);
  EXPECT_EQ(FreqPerDecade_to_Enumeration_EIS_Method(7), 3);

  EISParams& p = Make<EISParams>(EIS_EventKind);
  p.freqPerDec = 3;
  EXPECT_EQ(UpdateFreqPerDecade_EIS_Method(), 3);
  CheckInput_EIS_Method();
  // The stored 3 is not a valid count, so the check replaces it with 10. Setting index 4 then
  // stores 20.
  EXPECT_EQ(p.freqPerDec, 10);
  SetFreqPerDecade_EIS_Method(4);
  EXPECT_EQ(p.freqPerDec, 20);
}

TEST_F(MethodChecksTest, EISCheckCorrections) {
  EISParams& p = Make<EISParams>(EIS_EventKind);
  EXPECT_EQ(p.useTheoStim, 0);
  p.sineAmpl = 0.0;
  p.cycleCount = 0;
  p.skipCycles = -3;
  p.startFreq = 1e9;
  p.endFreq = 0.0;
  p.freqPerDec = 7;
  // A zero amplitude becomes 1 mV and a zero cycle count becomes 1. Negative skip cycles become 1,
  // the start frequency is capped at the maximum, and a zero end frequency becomes 1 mHz. An
  // invalid freqPerDec becomes 10.
  CheckParams_EIS_Method(p, false, 0);
  EXPECT_DOUBLE_EQ(p.sineAmpl, 0.001);
  EXPECT_EQ(p.cycleCount, 1);
  EXPECT_EQ(p.skipCycles, 1);
  EXPECT_DOUBLE_EQ(p.startFreq, MaxFrequency_EIS_Method());
  EXPECT_DOUBLE_EQ(p.endFreq, 0.001);
  EXPECT_EQ(p.freqPerDec, 10);
  EXPECT_FALSE(p.autoRanging);
  EXPECT_FALSE(p.calibTable);

  EISParams q = Make<EISParams>(EIS_EventKind);
  // Called with true and 4, the defaults come out with 10 cycles and with autoRanging and
  // calibTable set.
  CheckParams_EIS_Method(q, true, 4);
  EXPECT_EQ(q.cycleCount, 10);
  EXPECT_TRUE(q.autoRanging);
  EXPECT_TRUE(q.calibTable);
  char text[80];
  q.freqPerDec = 0;
  GetTotLength_EIS_Method(&q, 4, StrOut(text, sizeof text - 1));
  EXPECT_STREQ(text, "--:--:--");
  // A null parameter block gives the same placeholder as a zero freqPerDec.
  GetTotLength_EIS_Method(nullptr, 4, StrOut(text, sizeof text - 1));
  EXPECT_STREQ(text, "--:--:--");
}

}  // namespace
