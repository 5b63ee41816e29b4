// "SetPGF ": a pool sequence rebuilt from channels of other sequences, and
// left as it was when a group fails.
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "tests/batch/BatchFixture.h"

namespace {

// Each test starts from the default pool with Target and Source appended, Source's first channel
// holding one more segment. The program starts as the receiver once "Started" has been queued on
// connection 0.
class SetPGFTest : public BatchFixture {
 protected:
  void SetUp() override {
    BatchFixture::SetUp();
    InitModule_PgfPool();
    ASSERT_TRUE(GenDefPool_PgfPool());
    target = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Target");
    source = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Source");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(source, nullptr);
    // The source's first channel gets a second segment.
    auto* channel = static_cast<StimChannel*>(Get_Tree(source, 1));
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(Create_Tree(PgfPoolTree_PgfBase, channel), nullptr);
    Send(0, {"Started"});
    ASSERT_TRUE(StartAs(1, true));
  }
  // The pool is shut down before the base fixture, the reverse of SetUp's order.
  void TearDown() override {
    Shutdown_PgfPool();
    BatchFixture::TearDown();
  }
  static StimChannel* Channel(Stimulation* s, int32_t n) { return static_cast<StimChannel*>(Get_Tree(s, n)); }

  Stimulation* target = nullptr;
  Stimulation* source = nullptr;
};

TEST_F(SetPGFTest, TwoGroupsMakeTwoChannels) {
  const int32_t segments = Entries_Tree(Channel(source, 1));
  // Each group of SOURCE=, CHANNEL=, DAC= and ADC= adds one channel to the target. The lower-case
  // keywords and the target written "target" are accepted. A success gives no reply lines at all.
  EXPECT_EQ(Ask(2, {"SetPGF TARGET= target SOURCE= Source CHANNEL= 1 DAC= 0 ADC= 0 source= Source channel= 1 DAC= 1 "
                    "ADC= 1"}),
            std::vector<std::string>{});
  ASSERT_EQ(Entries_Tree(target), 2);
  for (int32_t i = 1; i <= 2; ++i) {
    // Channel i links to channel i, with the DAC and ADC numbers its group gave.
    EXPECT_EQ(Channel(target, i)->LinkChannel, i);
    EXPECT_EQ(Channel(target, i)->DacChannel, i - 1);
    EXPECT_EQ(Channel(target, i)->AdcChannel, i - 1);
    EXPECT_EQ(Entries_Tree(Channel(target, i)), segments);
  }
  // The pool's count equals Source's own index, so no sequence remains after Source once the
  // rebuild is done.
  EXPECT_EQ(Entries_Tree(PgfPoolRoot_PgfBase), GetEntry_Tree(source)) << "the working copy is gone";
  EXPECT_TRUE(State_StimBase.PgfChanged);
}

TEST_F(SetPGFTest, FailuresLeaveTheTargetAsItWas) {
  const int32_t channels = Entries_Tree(target);
  const int32_t sequences = Entries_Tree(PgfPoolRoot_PgfBase);
  // The cases are an unknown target, a missing source in the second group after a good first one,
  // channel 9, a group without ADC=, no group at all, and a space before the equal sign.
  const std::vector<std::string> replies = Ask(
      2, {"SetPGF TARGET= Nowhere SOURCE= Source CHANNEL= 1 DAC= 0 ADC= 0",
          "SetPGF TARGET= Target SOURCE= Source CHANNEL= 1 DAC= 0 ADC= 0 SOURCE= Missing CHANNEL= 1 DAC= 0 ADC= 0",
          "SetPGF TARGET= Target SOURCE= Source CHANNEL= 9 DAC= 0 ADC= 0",
          "SetPGF TARGET= Target SOURCE= Source CHANNEL= 1 DAC= 0",
          "SetPGF TARGET= Target", "SetPGF TARGET = Target"});
  EXPECT_EQ(replies, (std::vector<std::string>{"Reply_SetPGF  target not found", "Reply_SetPGF  source not found",
                                               "Reply_SetPGF  channel not found", "error_syntax: \"SetPGF \"",
                                               "error_syntax: \"SetPGF \"", "error_syntax: \"SetPGF \""}));
  // The channel count is unchanged even where the first group was valid before the second failed.
  EXPECT_EQ(Entries_Tree(target), channels);
  EXPECT_EQ(Entries_Tree(PgfPoolRoot_PgfBase), sequences);
}

}  // namespace
