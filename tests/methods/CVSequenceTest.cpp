// The sequence "CV" built into the stimulus pool from the event's
// parameters, its ramp time in whole samples, the peak windows of the
// analysis, and the build refused for reversals closer than 1 mV.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "methods/CV_Method.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtMethodParams.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

class CVSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedKind = ProgramKind_StimBase;
    savedAlert = OKAlert_Hooks;
    savedSettings = Settings_Setup;
    // Not edition 2: the sequence keeps the interval it was built with.
    ProgramKind_StimBase = 0;
    Settings_Setup.HoldOut = 0;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    InitModule_PgfPool();
    ASSERT_TRUE(GenDefPool_PgfPool());
    InitModule_CV_Method();
    // After the module starts, which install the dialogs' alert.
    alerts.clear();
    OKAlert_Hooks = [](const char* text) { alerts.push_back(text); };
    p = CVParams{};
    p.startPot = 0.0;
    p.revPot1 = -0.2;
    p.revPot2 = 0.6;
    p.scanRate = 0.1;
    p.cycles = 1;
  }
  void TearDown() override {
    Shutdown_PgfPool();
    ProgramKind_StimBase = savedKind;
    OKAlert_Hooks = savedAlert;
    Settings_Setup = savedSettings;
  }
  // The pool's sequence "CV" (the build may refuse it at the end; its
  // records stay in the pool).
  static Stimulation* PoolCV() {
    for (int32_t i = 1; i <= Entries_Tree(PgfPoolRoot_PgfBase); ++i) {
      auto* s = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, i));
      if (std::string(s->EntryName) == "CV") return s;
    }
    return nullptr;
  }
  static StimSegment* Segment(Stimulation* s, int32_t channel, int32_t k) {
    return static_cast<StimSegment*>(Get_Tree(Get_Tree(s, channel), k));
  }

  CVParams p{};
  ProgramKind savedKind = 2;
  decltype(OKAlert_Hooks) savedAlert{};
  ProgramSettings savedSettings{};
  static inline std::vector<std::string> alerts;
};

TEST_F(CVSequenceTest, RampTimeInWholeSamplesAndSignedRates) {
  double interval = 0.0;
  EXPECT_DOUBLE_EQ(RampTime_CV_Method(p, interval), 8.0);
  EXPECT_NEAR(interval, 0.8e-3, 1e-12);
  p.cycles = 3;
  p.revPotIncr1 = 0.01;
  p.scanIncr = 0.02;
  BuildSequence_CV_Method(p, false);
  Stimulation* s = PoolCV();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->AnalName, "CV");
  EXPECT_TRUE(s->UseScanRates);
  EXPECT_EQ(s->NumberSweeps, 3);
  EXPECT_TRUE(s->GapFree);
  EXPECT_EQ(s->FilterFactor, 7.0);
  EXPECT_NEAR(s->SampleInterval, 0.8e-3, 1e-12);
  ASSERT_EQ(Entries_Tree(s), 2);
  for (int32_t c = 1; c <= 2; ++c) {
    ASSERT_EQ(Entries_Tree(Get_Tree(s, c)), 6) << c;
    auto* ch = static_cast<StimChannel*>(Get_Tree(s, c));
    EXPECT_EQ(ch->RelYSegment, 3);
    EXPECT_EQ(ch->LinkChannel, 1);
    EXPECT_TRUE(ch->StoreAdc);
  }
  struct Row {
    uint8_t kind, store;
    double voltage, increment, duration, rate, rateIncrement;
  };
  // start -> E1 (falling), E1 -> E2 (rising), back, the unrecorded step to
  // the next E1 (rising), the return to the start.
  const Row rows[6] = {{0, 2, 0.0, 0.0, 0.0, 0.0, 0.0},      {1, 2, -0.2, 0.01, 2.0, 0.1, 0.02},
                       {1, 1, 0.6, 0.0, 8.0, -0.1, -0.02},    {1, 1, -0.2, 0.01, 8.0, 0.1, 0.02},
                       {1, 0, -0.19, 0.01, 0.1, -0.1, -0.02}, {1, 3, 0.0, 0.0, 2.0, -0.1, -0.02}};
  for (int32_t k = 1; k <= 6; ++k) {
    const Row& r = rows[k - 1];
    for (int32_t c = 1; c <= 2; ++c) {
      StimSegment* g = Segment(s, c, k);
      EXPECT_EQ(g->SegmentClass, r.kind) << k;
      EXPECT_EQ(g->StoreKind, r.store) << k;
      // The check clears the potentials of the channel without an output.
      if (c == 1) {
        EXPECT_NEAR(g->Voltage, r.voltage, 1e-12) << k;
      }
      EXPECT_NEAR(g->DeltaVIncrement, r.increment, 1e-12) << k;
      EXPECT_NEAR(g->Duration, r.duration, 1e-9) << k;
      EXPECT_NEAR(g->ScanRate, r.rate, 1e-12) << k;
      EXPECT_NEAR(g->DeltaTIncrement, r.rateIncrement, 1e-12) << k;
    }
  }
  // One cycle: no gap-free mode; the end cycle adds a ramp back to E2.
  p.cycles = 1;
  p.endCycle = true;
  BuildSequence_CV_Method(p, false);
  EXPECT_FALSE(s->GapFree);
  ASSERT_EQ(Entries_Tree(Get_Tree(s, 1)), 7);
  EXPECT_EQ(Segment(s, 1, 6)->StoreKind, 3);
  EXPECT_EQ(Segment(s, 1, 6)->Voltage, 0.6);
  EXPECT_EQ(Segment(s, 1, 7)->ScanRate, 0.1);  // 0.6 -> 0 falls
}

TEST_F(CVSequenceTest, EInitAndKeepAndAutoRanging) {
  p.useEInit = true;
  p.keep = true;
  BuildSequence_CV_Method(p, false);
  Stimulation* s = PoolCV();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Segment(s, 1, 1)->VoltageSource, 1);
  EXPECT_EQ(Segment(s, 1, 6)->VoltageSource, 1);
  auto* current = static_cast<StimChannel*>(Get_Tree(s, 1));
  auto* potential = static_cast<StimChannel*>(Get_Tree(s, 2));
  EXPECT_TRUE(current->HoldLastSeg);
  EXPECT_FALSE(potential->HoldLastSeg);
  EXPECT_EQ(current->BreakMode, 0);
  EXPECT_EQ(potential->DacMode, 0);
  EXPECT_STREQ(potential->AdcUnit, "V");
  BuildSequence_CV_Method(p, true);
  EXPECT_EQ(current->BreakMode, 3);  // "Break if abs>" at the range's limit
  EXPECT_EQ(potential->BreakMode, 0);
  AfterBreak_CV_Method();
}

TEST_F(CVSequenceTest, ChecksAndRefusals) {
  struct Case {
    double rate;
    double expected;
    bool alert;
  };
  for (const Case& c : {Case{-0.1, 0.1, false}, Case{0.0, 1e-6, true}, Case{double(NAN), 1e-6, true}}) {
    alerts.clear();
    p.scanRate = c.rate;
    CheckParams_CV_Method(p);
    EXPECT_EQ(p.scanRate, c.expected) << c.rate;
    EXPECT_EQ(alerts.size(), c.alert ? 1u : 0u) << c.rate;
  }
  alerts.clear();
  p.scanRate = 0.1;
  p.revPot1 = 0.5;
  p.revPot2 = 0.5005;
  p.totDuration = 3.0;
  EXPECT_EQ(BuildSequence_CV_Method(p, false), nullptr);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Cyclic Voltammetry: Reversal difference must be >= 1mV.");
  EXPECT_EQ(p.totDuration, 0.0);
  EXPECT_EQ(PoolCV(), nullptr);
}

TEST_F(CVSequenceTest, PeakWindowsOnTheRamps) {
  struct Case {
    double e1, e2, left, right;
    bool anodic;
    double l, r;
    int32_t yOffs;
  };
  const Case cases[] = {
      {-0.2, 0.6, 0.1, 0.3, true, 0.375, 0.625, 0},   // rising segment 3
      {-0.2, 0.6, 0.4, 0.2, false, 0.25, 0.5, 1},     // falling segment 4
      // From the higher reversal the check orders the bounds the other way
      // round; the window still runs forward along its ramp.
      {0.6, -0.2, 0.3, 0.1, true, 0.375, 0.625, 1},   // rising segment 4
      {0.6, -0.2, 0.2, 0.4, false, 0.25, 0.5, 0},     // falling segment 3
      {-0.2, 0.6, -1.0, 2.0, true, 0.0, 1.0, 0},      // limited to the ramp
  };
  for (const Case& c : cases) {
    p.revPot1 = c.e1;
    p.revPot2 = c.e2;
    (c.anodic ? p.cursorLeft1 : p.cursorLeft2) = c.left;
    (c.anodic ? p.cursorRight1 : p.cursorRight2) = c.right;
    double l = -1, r = -1;
    int32_t y = -1;
    PeakBounds_CV_Method(p, c.anodic, l, r, y);
    EXPECT_NEAR(l, c.l, 1e-12) << c.e1 << " " << c.left;
    EXPECT_NEAR(r, c.r, 1e-12) << c.e1 << " " << c.right;
    EXPECT_EQ(y, c.yOffs) << c.e1 << " " << c.anodic;
  }
}

}  // namespace
