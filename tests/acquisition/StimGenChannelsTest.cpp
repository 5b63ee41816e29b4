#include "tests/acquisition/StimCheckFixture.h"

class StimGenChannelsTest : public StimCheckFixture {
 protected:
  // Analog DA 1, a digital bit, analog DA 0, each with its own analog input.
  Stimulation* ThreeOutputs(double interval) {
    Stimulation* s = Seq(1, interval);
    const int16_t da[3] = {1, 0, 0};
    const uint8_t mode[3] = {1, 3, 1};
    for (int32_t i = 0; i < 3; ++i) {
      StimChannel* c = Chan(s);
      c->DacMode = mode[i];
      c->DacChannel = i == 2 ? 0 : da[i];
      c->AdcChannel = static_cast<int16_t>(i);
      Seg(c, 0.0, 1e-3);
    }
    return s;
  }
};

TEST_F(StimGenChannelsTest, ListsCountDistinctOutputsAndInputsAndTheBoardKindSetsTheShortestInterval) {
  Stimulation* s = ThreeOutputs(20e-6);
  // A second digital channel and a virtual channel add no list entries.
  StimChannel* bit = Chan(s);
  bit->DacMode = 3;
  bit->AdcMode = 4;
  double shortest = 0.0;
  EXPECT_EQ(GetChannelInfo_StimGen(s, false, shortest), 4);
  EXPECT_EQ(s->ActualDacChannels, 3);
  EXPECT_EQ(s->ActualAdcChannels, 3);
  EXPECT_DOUBLE_EQ(shortest, 20e-6);
  // On Tanq-A the list entries are spread over the interval: DA 1, the
  // digital word and DA 0 at 0, 1/4 and 2/4 of it.
  EXPECT_DOUBLE_EQ(ChannelOf(s, 1)->DacDelay, 0.0);
  EXPECT_DOUBLE_EQ(ChannelOf(s, 2)->DacDelay, 5e-6);
  EXPECT_DOUBLE_EQ(ChannelOf(s, 3)->DacDelay, 10e-6);
  EXPECT_DOUBLE_EQ(ChannelOf(s, 4)->DacDelay, 5e-6);
  EXPECT_DOUBLE_EQ(ChannelOf(s, 3)->AdcDelay, 10e-6);
  EXPECT_DOUBLE_EQ(ChannelOf(s, 4)->AdcDelay, 0.0);

  Settings_Setup.ADBoard = LoxarD_BoardKind;
  GetChannelInfo_StimGen(s, false, shortest);
  EXPECT_DOUBLE_EQ(shortest, 5e-6);
}

TEST_F(StimGenChannelsTest, CompressedInputsAreDelayedByTheSkippedSamples) {
  Stimulation* s = Simple({1e-3}, 20e-6);
  StimChannel* c = ChannelOf(s, 1);
  c->CompFactor = 10;
  c->CompSkip = 2;
  c->CompOffset = 1;
  double shortest = 0.0;
  GetChannelInfo_StimGen(s, false, shortest);
  EXPECT_DOUBLE_EQ(c->AdcDelay, 3 * 20e-6);
  c->CompMode = 2;  // the mean of the group: its middle
  GetChannelInfo_StimGen(s, false, shortest);
  EXPECT_DOUBLE_EQ(c->AdcDelay, (3 + 4) * 20e-6);
}

TEST_F(StimGenChannelsTest, TheIntervalIsCorrectedToTheBoardsOnlyWhenItIsHalfAMicrosecondAway) {
  Stimulation* s = ThreeOutputs(20.3e-6);
  EXPECT_DOUBLE_EQ(NearestSampleInterval_StimGen(s), 20e-6);
  EXPECT_DOUBLE_EQ(s->SampleInterval, 20.3e-6);
  EXPECT_TRUE(CorrectSampleInterval_CheckStim(s));
  EXPECT_DOUBLE_EQ(s->SampleInterval, 20.3e-6);
  EXPECT_TRUE(Notebook().empty());

  s->SampleInterval = 21e-6;
  EXPECT_FALSE(CorrectSampleInterval_CheckStim(s));
  EXPECT_DOUBLE_EQ(s->SampleInterval, 20e-6);
  const std::vector<std::string> lines = Notebook();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("## Sampling Interval changed from "), std::string::npos);
  EXPECT_NE(lines[0].find("s to "), std::string::npos);
}
