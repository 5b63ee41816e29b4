// The sequence "OCP" built into the stimulus pool from the event's
// duration: a constant segment up to 10 s, the rest continuous.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "methods/OCP_Method.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtMethodParams.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Fixture that saves the program kind and the settings in SetUp, then sets them and rebuilds the
// default pool before initialising the method. TearDown shuts the pool down and puts both values
// back, so each test starts from the same global state.
class OCPSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedKind = ProgramKind_StimBase;
    savedSettings = Settings_Setup;
    ProgramKind_StimBase = 0;  // the interval stays as built
    // The channel built later is expected to carry AdcUnit "V" while VoltageIn is 1.
    Settings_Setup.VoltageIn = 1;
    InitModule_PgfPool();
    // A fatal failure here stops the test body from running, so no test sees a missing pool.
    ASSERT_TRUE(GenDefPool_PgfPool());
    InitModule_OCP_Method();
  }
  void TearDown() override {
    Shutdown_PgfPool();
    ProgramKind_StimBase = savedKind;
    Settings_Setup = savedSettings;
  }
  // Scans the pool root's entries, counted from 1, and returns the first sequence named "OCP". It
  // returns nullptr when there is none, which the test asserts against.
  static Stimulation* PoolOCP() {
    for (int32_t i = 1; i <= Entries_Tree(PgfPoolRoot_PgfBase); ++i) {
      auto* s = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, i));
      if (std::string(s->EntryName) == "OCP") return s;
    }
    return nullptr;
  }
  // The 2 is only a placeholder: SetUp overwrites it before anything reads it.
  ProgramKind savedKind = 2;
  ProgramSettings savedSettings{};
};

TEST_F(OCPSequenceTest, ShortDurationsCorrectedLongOnesContinue) {
  OCPParams p{};
  for (double d : {0.0, -5.0, double(NAN)}) {
    p.duration = d;
    EXPECT_TRUE(CheckParams_OCP_Method(p)) << d;
    EXPECT_EQ(p.duration, 0.001) << d;
  }
  p.duration = 0.001;
  EXPECT_FALSE(CheckParams_OCP_Method(p));

  struct Case {
    double duration;
    int32_t segments;
    double first, second;
  };
  // Worked cases: 10 s gives one constant segment of 10 s. 10.5 s splits into 10 s of class 0 plus
  // 0.5 s of class 2. 0.001 s stays one constant segment.
  for (const Case& c : {Case{10.0, 1, 10.0, 0.0}, Case{10.5, 2, 10.0, 0.5}, Case{0.001, 1, 0.001, 0.0}}) {
    p.duration = c.duration;
    BuildSequence_OCP_Method(p);
    Stimulation* s = PoolOCP();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->AnalName, "OCP");
    EXPECT_EQ(s->NumberSweeps, 1);
    EXPECT_TRUE(s->CondBreak);  // Next ends the continuous part
    EXPECT_FALSE(s->GapFree);
    // Only one channel is expected, so the single Get_Tree(s, 1) below reaches it.
    ASSERT_EQ(Entries_Tree(s), 1);
    auto* ch = static_cast<StimChannel*>(Get_Tree(s, 1));
    EXPECT_EQ(ch->DacMode, 0);
    EXPECT_STREQ(ch->AdcUnit, "V");
    ASSERT_EQ(Entries_Tree(ch), c.segments) << c.duration;
    auto* first = static_cast<StimSegment*>(Get_Tree(ch, 1));
    EXPECT_EQ(first->SegmentClass, 0);
    EXPECT_NEAR(first->Duration, c.first, 1e-9) << c.duration;
    // Only the 10.5 s case has a second, continuous segment to check.
    if (c.segments == 2) {
      auto* second = static_cast<StimSegment*>(Get_Tree(ch, 2));
      EXPECT_EQ(second->SegmentClass, 2);
      EXPECT_NEAR(second->Duration, c.second, 1e-9);
    }
  }
}

}  // namespace
