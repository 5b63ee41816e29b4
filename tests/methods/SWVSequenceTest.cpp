// Square-wave voltammetry: the check that fits period, scan rate and
// potentials to whole periods of 100 sample intervals, the sampling window,
// the trace IDs of the result channels and the sequence "SWV" built from
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "methods/SqVoltammetry.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtMethodParams.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// Fixture that saves the program kind, the settings and the scan-rate hook, then sets program kind
// 2 with 16 shown traces. It clears the trace-kind table and builds the default pool. The base
// parameters scan 0 to 0.5 V at 0.05 V/s, with 10 ms periods, a 20 mV amplitude and an 80–100 %
// window. TearDown restores all three saved values.
class SWVSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedKind = ProgramKind_StimBase;
    savedSettings = Settings_Setup;
    savedAsk = AskScanRate_SqVoltammetry;
    ProgramKind_StimBase = 2;
    ProgramSettings& s = Settings_Setup;
    s.ShownTraces = 16;
    // Every slot starts with kind 0 and enumerator i-1; FullTraceKindTable later refills slots 1
    // and up.
    for (int32_t i = 0; i < kSlots_Setup; ++i) {
      s.TcKind[i] = 0;
      s.TcEnumerator[i] = int16_t(i - 1);
    }
    s.HoldOut = 0;
    s.CurrentIn = 0;
    s.VoltageIn = 1;
    InitModule_PgfPool();
    ASSERT_TRUE(GenDefPool_PgfPool());
    p = SqrVoltammParams{};
    p.startPot = 0.0;
    p.endPot = 0.5;
    p.scanRate = 0.05;
    p.tau = 0.01;
    p.pulseAmpl = 0.02;
    p.sampleLeft = 0.8;
    p.sampleRight = 1.0;
    p.cycles = 1;
  }
  void TearDown() override {
    Shutdown_PgfPool();
    ProgramKind_StimBase = savedKind;
    Settings_Setup = savedSettings;
    AskScanRate_SqVoltammetry = savedAsk;
  }
  // Returns the first pool sequence named "SWV", or nullptr when none exists.
  static Stimulation* PoolSWV() {
    for (int32_t i = 1; i <= Entries_Tree(PgfPoolRoot_PgfBase); ++i) {
      auto* s = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, i));
      if (std::string(s->EntryName) == "SWV") return s;
    }
    return nullptr;
  }
  static StimChannel* Channel(Stimulation* s, int32_t c) { return static_cast<StimChannel*>(Get_Tree(s, c)); }

  SqrVoltammParams p{};
  ProgramKind savedKind = 2;
  ProgramSettings savedSettings{};
  // Two tests replace this hook with lambdas, so TearDown puts the saved pointer back.
  bool (*savedAsk)(double&) = nullptr;
};

// Worked numbers: 0.5 V at 0.05 V/s takes 10 s, and 10 s over 0.01 s periods gives 1000. A period
// of 0.0001 s is raised to 0.0005 s, giving 10 / 0.0005 = 20000 periods.
TEST_F(SWVSequenceTest, CheckFitsWholePeriods) {
  ASSERT_TRUE(CheckParams_SqVoltammetry(p));
  EXPECT_NEAR(p.tau, 0.01, 1e-12);
  EXPECT_NEAR(p.scanRate, 0.05, 1e-12);
  EXPECT_EQ(Periods_SqVoltammetry(p), 1000);
  EXPECT_NEAR(p.scanRate * p.tau, 0.0005, 1e-12);  // 0.5 mV a period
  EXPECT_TRUE(p.createIdiff && p.createEmean);

  p.tau = 0.0001;
  ASSERT_TRUE(CheckParams_SqVoltammetry(p));
  EXPECT_NEAR(p.tau, 0.0005, 1e-12);
  EXPECT_EQ(Periods_SqVoltammetry(p), 20000);

  // Equal potentials fit nothing: the later passes scan 0 to 0.1 V.
  p.startPot = p.endPot = 0.2;
  ASSERT_TRUE(CheckParams_SqVoltammetry(p));
  EXPECT_EQ(p.startPot, 0.0);
  EXPECT_EQ(p.endPot, 0.1);
  EXPECT_TRUE(std::isfinite(p.scanRate) && p.scanRate != 0.0);
  EXPECT_TRUE(std::isfinite(p.tau) && p.tau > 0.0);

  struct Window {
    double left, right, leftAfter, rightAfter;
  };
  // By these expected values, a left edge past the right one (0.99 and 0.5) becomes 0.98 to 1.0.
  // Windows narrower than 0.02 are widened to 0.02 from their left edge.
  for (const Window& w : {Window{0.99, 0.5, 0.98, 1.0}, Window{0.0, 0.01, 0.0, 0.02}, Window{0.5, 0.51, 0.5, 0.52}}) {
    p.sampleLeft = w.left;
    p.sampleRight = w.right;
    ASSERT_TRUE(CheckParams_SqVoltammetry(p));
    EXPECT_NEAR(p.sampleLeft, w.leftAfter, 1e-12) << w.left;
    EXPECT_NEAR(p.sampleRight, w.rightAfter, 1e-12) << w.right;
  }
}

// A zero scan rate calls the hook. A refusal fails the check and leaves the rate at 0, while an
// answer of 0.1 is taken as the rate.
TEST_F(SWVSequenceTest, ScanRateOfZeroIsAskedFor) {
  p.scanRate = 0.0;
  AskScanRate_SqVoltammetry = [](double&) { return false; };
  EXPECT_FALSE(CheckParams_SqVoltammetry(p));
  EXPECT_EQ(p.scanRate, 0.0);
  AskScanRate_SqVoltammetry = [](double& r) {
    r = 0.1;
    return true;
  };
  ASSERT_TRUE(CheckParams_SqVoltammetry(p));
  EXPECT_NEAR(p.scanRate, 0.1, 1e-9);
}

// Worked numbers: the sample interval is 0.01 s over 100 samples, which is 1e-4 s. Each channel's
// first segment lasts 0.5 V / 0.05 V/s, which is 10 s.
TEST_F(SWVSequenceTest, ChannelsCarryTheResultsByTraceID) {
  ASSERT_TRUE(CheckParams_SqVoltammetry(p));
  BuildSequence_SqVoltammetry(p);
  Stimulation* s = PoolSWV();
  ASSERT_NE(s, nullptr);
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(ChannelTraceID_SqVoltammetry(k), k + 1) << k;
  EXPECT_STREQ(s->AnalName, "SWV");
  EXPECT_NEAR(s->SampleInterval, 1e-4, 1e-12);
  EXPECT_TRUE(s->GapFree);
  EXPECT_EQ(s->FilterFactor, 3.0);
  ASSERT_EQ(Entries_Tree(s), 6);
  const char* builds[6] = {";Tcount=1,Flush",
                           ";Tcount=2",
                           ";Name=\"I-forward\",Tcount=3,TcKind(11,0)",
                           ";Name=\"I-reverse\",Tcount=4,TcKind(11,1)",
                           "T3-T4;Name=\"I-diff\",Tcount=5,TcKind(11,2),Yrange(1,1)",
                           ";Name=\"E-mean\",Tcount=6,TcKind(11,3),Yrange(2,1)"};
  for (int32_t c = 1; c <= 6; ++c) {
    EXPECT_STREQ(Channel(s, c)->BuildInstruction, builds[c - 1]) << c;
    ASSERT_EQ(Entries_Tree(Channel(s, c)), 2) << c;
    auto* g = static_cast<StimSegment*>(Get_Tree(Channel(s, c), 1));
    EXPECT_EQ(g->SegmentClass, 4);
    EXPECT_NEAR(g->Duration, 10.0, 1e-9);
  }
  // Window 80 % to 100 %: the last tenth of each half period.
  EXPECT_EQ(Channel(s, 3)->CompFactor, 100);
  EXPECT_EQ(Channel(s, 3)->CompMode, 3);
  EXPECT_EQ(Channel(s, 3)->CompSkip, 90);
  EXPECT_EQ(Channel(s, 3)->CompOffset, -50);
  EXPECT_EQ(Channel(s, 4)->CompOffset, 0);
  // The I-diff channel, built as T3-T4, has AdcChannel 91, the channel IsSWVTrace matches below.
  EXPECT_EQ(Channel(s, 5)->AdcMode, 4);
  EXPECT_EQ(Channel(s, 5)->AdcChannel, 91);
  StimChannel* stimulus = Channel(s, 1);
  EXPECT_EQ(stimulus->DacMode, 1);
  EXPECT_NEAR(stimulus->SquareCycle, 0.01, 1e-12);
  EXPECT_NEAR(stimulus->SquarePosAmplitude, 0.02, 1e-12);
  EXPECT_NEAR(stimulus->SquareNegAmplitude, -0.02, 1e-12);
  // 0.05 V/s times 0.01 s gives 0.5 mV a period.
  EXPECT_NEAR(stimulus->SquareStepIncrement, 0.0005, 1e-12);
  for (int32_t c = 2; c <= 6; ++c) EXPECT_EQ(Channel(s, c)->DacMode, 0) << c;

  // With alternate, even sweeps scan back from the end.
  p.alternate = true;
  BuildSequence_SqVoltammetry(p);
  auto* first = static_cast<StimSegment*>(Get_Tree(Channel(s, 1), 1));
  // The factor of -1 and the increment of -0.5 V, the full 0 to 0.5 V span reversed, make the back
  // scan.
  EXPECT_EQ(first->DeltaVFactor, -1.0);
  EXPECT_NEAR(first->DeltaVIncrement, -0.5, 1e-12);
}

// A table whose every slot is taken still gives every channel an ID.
TEST_F(SWVSequenceTest, FullTraceKindTable) {
  // Slot 0 keeps kind 0 while every other slot takes kind 2.
  for (int32_t i = 1; i < kSlots_Setup; ++i) Settings_Setup.TcKind[i] = 2;
  ASSERT_TRUE(CheckParams_SqVoltammetry(p));
  BuildSequence_SqVoltammetry(p);
  for (int32_t k = 0; k < 6; ++k) EXPECT_GT(ChannelTraceID_SqVoltammetry(k), 0) << k;
}

// A trace counts only when it has the virtual bit and source channel 91. The two appends together
// leave "E-mean-".
TEST_F(SWVSequenceTest, ResultTracesGetTheSquareWavesFrequency) {
  ASSERT_TRUE(CheckParams_SqVoltammetry(p));
  BuildSequence_SqVoltammetry(p);
  TraceRecord t{};
  t.SourceChannel = 91;
  EXPECT_FALSE(IsSWVTrace_SqVoltammetry(&t));  // not computed
  t.DataKind = VirtualBit_Pulsed;
  EXPECT_TRUE(IsSWVTrace_SqVoltammetry(&t));
  t.SourceChannel = 90;
  EXPECT_FALSE(IsSWVTrace_SqVoltammetry(&t));
  char name[32] = "";
  AppendName_SqVoltammetry(3, StrOut(name));
  AppendName_SqVoltammetry(7, StrOut(name));
  EXPECT_STREQ(name, "E-mean-");
}

}  // namespace
