// The Stato P8 channel's vocabulary: the current-range list and its gains,
// the range change order, the stimulus range, the automatic filters and
// the largest output, on the simulated amplifier rack of a Loxar H, whose
// board image must follow the program's word image.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNInitVersion.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "daq/TanqBase.h"
#include "daq/TanqFixture.h"
#include "daq/VelnorBoards.h"
#include "platform/head/VexaNHeadSim.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_p/PotP8.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPSet_P8.h"
#include "records/StatoTypes.h"

namespace {

class PotP8Test : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_StatoTypes();
    InitModule_StPSet_P8();
    Services_PotP8_ = Services_PotP8{};
    Configure_TanqSim(Board(TanqH_TanqSim));
    Attach_VexaNHeadSim(1, {'R', 'S'});
    MapActiveBoard_VxNBase = 1;
    ASSERT_TRUE(InitInterface_VxNAD(3, 2, false));
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
    State_VxNTypes.Board = 0;
    // The options of the Stato P8's board ('Y').
    uint16_t mask = 0;
    ASSERT_TRUE(BoardVersionToHardwareVersion_VxNInit('Y', mask));
    ForceState_VxNInit(mask, 'Y');
    MapActiveBoard_VxNBase = 1;
    SendToHardware_VxNSet = true;
    LoadTheState_VxNPanel();
    // Channel 2, the amplifier board, is the active channel.
    State_StatoTypes.P.AmplifierBoard = true;
    State_StatoTypes.ActiveChannel = 1;
    State_StatoTypes.ChannelIndex = 1;
  }
  void TearDown() override {
    Shutdown_StPSet_P8();
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
    TanqFixture::TearDown();
  }
  // Position of the first or last amplifier word with the index among the
  // words taken from position from on; past every position / -1 when none.
  static long First(int32_t index, size_t from) {
    const std::vector<uint16_t> w = Words_VexaNHeadSim();
    for (size_t i = from; i < w.size(); ++i)
      if (((w[i] >> 8) & 0x3F) == index) return long(i);
    return std::numeric_limits<long>::max();
  }
  static long Last(int32_t index, size_t from) {
    const std::vector<uint16_t> w = Words_VexaNHeadSim();
    for (size_t i = w.size(); i > from; --i)
      if (((w[i - 1] >> 8) & 0x3F) == index) return long(i - 1);
    return -1;
  }
  // The rack's board holds what the program's image says.
  static void BoardFollowsImage() {
    FlushCache_VelnorBoards();
    const std::vector<uint16_t> board = Image_VexaNHeadSim(1);
    ASSERT_EQ(static_cast<size_t>(kWords_VxNSet), board.size());
    for (int32_t i = 0; i < kWords_VxNSet; ++i) EXPECT_EQ(SwitchState_VxNSet[i], board[i]) << "word " << i;
  }
};

TEST_F(PotP8Test, CurrentRangeListGainsAndBounds) {
  EXPECT_EQ(5e-13, EnumToGain_PotP8(200));
  EXPECT_EQ(2e-7, EnumToGain_PotP8(0));
  EXPECT_EQ(2e-7, EnumToGain_PotP8(-1));
  EXPECT_EQ(5e-13, EnumToGain_PotP8(17));
  const struct {
    double current;
    int32_t index;
  } cases[] = {{1e-6, 0}, {8.5e-7, 1}, {4e-12, 17}, {4.6e-12, 16}, {0.0, 17}, {1.0, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0}, {-1e-9, 17}};
  for (const auto& c : cases) EXPECT_EQ(c.index, GainToEnum_PotP8(c.current)) << c.current;
  EXPECT_STREQ("2 \xB5" "A", CurrentRangeText_PotP8(0));
  EXPECT_STREQ("500 pA", CurrentRangeText_PotP8(11));
  EXPECT_STREQ("5 pA", CurrentRangeText_PotP8(17));
  EXPECT_STREQ("", CurrentRangeText_PotP8(18));
}

TEST_F(PotP8Test, RangeChoiceSetsRangeAndGainAndTheBoardFollows) {
  SetGain_VxNPanel(0);
  SetRange_VxNPanel(0);
  Services_PotP8_.currentRangesEnabled = [](bool on) { EXPECT_TRUE(on); };
  size_t from = Words_VexaNHeadSim().size();
  CharToCurrentRange_PotP8(17);  // "5 pA"
  EXPECT_EQ(2, State_VxNTypes.Range);
  EXPECT_EQ(5, State_VxNTypes.Gain);
  BoardFollowsImage();
  // Up: the range first (probe resistor, word 40), the gain (word 30)
  // after it; down: the gain first.
  EXPECT_LT(First(40, from), First(30, from));
  EXPECT_LT(Last(40, from), First(30, from));
  EXPECT_EQ(State_VxNTypes.CurrentGain, GetRingStatePtr_StPPanel()->CurrentGain);  // copied to channel 2
  // Out of the list: range 2, gain 5; down to "1 µA" again.
  CharToCurrentRange_PotP8(255);
  EXPECT_EQ(17, 6 * State_VxNTypes.Range + State_VxNTypes.Gain);
  from = Words_VexaNHeadSim().size();
  CharToCurrentRange_PotP8(1);
  EXPECT_EQ(0, State_VxNTypes.Range);
  EXPECT_EQ(1, State_VxNTypes.Gain);
  BoardFollowsImage();
  EXPECT_LT(Last(30, from), First(40, from));
  double present = 0, next = 0;
  ASSERT_TRUE(NextCurrentRangeGain_PotP8(present, next));
  EXPECT_EQ(State_VxNTypes.CurrentGain, present);
  EXPECT_EQ(GetCurrentGain_VxNPanel(0, 2), next);
  CharToCurrentRange_PotP8(17);
  EXPECT_FALSE(NextCurrentRangeGain_PotP8(present, next));
}

TEST_F(PotP8Test, StimulusRangeByVoltsAndTheHighRangeMovesTo500pA) {
  CharToCurrentRange_PotP8(14);  // "50 pA", range 2
  State_VxNTypes.VrefX2 = false;
  bool changed = false;
  SetStimRangeByVolt_PotP8(0.9, changed);
  EXPECT_FALSE(changed);
  SetStimRangeByVolt_PotP8(1.2, changed);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(State_VxNTypes.VrefX2);
  EXPECT_EQ(11, 6 * State_VxNTypes.Range + State_VxNTypes.Gain);  // "500 pA"
  EXPECT_EQ(0, State_StatoTypes.P.StimInScale);                  // +/-5 V on channel 2
  BoardFollowsImage();
  changed = false;
  SetStimRangeByVolt_PotP8(0.9, changed);
  EXPECT_TRUE(changed);
  EXPECT_FALSE(State_VxNTypes.VrefX2);
  EXPECT_EQ(1, State_StatoTypes.P.StimInScale);
  // The largest output in voltage clamp: a tenth on +/-1 V, a half on +/-5 V.
  SetMode_VxNPanel(1);
  EXPECT_DOUBLE_EQ(MaxOutVolts_TanqBase / 10.0, MaxOutput_PotP8());
  State_VxNTypes.VrefX2 = true;
  EXPECT_DOUBLE_EQ(MaxOutVolts_TanqBase / 2.0, MaxOutput_PotP8());
}

TEST_F(PotP8Test, AutomaticCurrentFilterKeepsSmallChangesAndBypassesFilterTwo) {
  VxNState& v = State_VxNTypes;
  SetF2Response_VxNPanel(0);
  SetFilter1_VxNPanel(2);
  v.ImonBandwidth = 2300;
  SetImonBandwidth_PotP8(2400);  // 4.3 %: nothing
  EXPECT_EQ(2, v.Filter1);
  EXPECT_EQ(2300, v.ImonBandwidth);
  SetImonBandwidth_PotP8(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(2, v.Filter1);
  SetImonBandwidth_PotP8(20000);
  EXPECT_EQ(1, v.Filter1);
  EXPECT_EQ(2, v.F2Response);
  BoardFollowsImage();
  // Stimulus filter: above 10100 Hz the 100 kHz filter.
  SetStimFilter_PotP8(20000);
  EXPECT_EQ(0, v.StimFilter);
  SetStimFilter_PotP8(10100);
  EXPECT_EQ(1, v.StimFilter);
  SetStimFilter_PotP8(0);
  EXPECT_EQ(1, v.StimFilter);
}

}  // namespace

namespace {

TEST_F(PotP8Test, ItemHandlersCorrectAndRouteTheirValues) {
  VxNState& v = State_VxNTypes;
  // R-series: 0 MOhm and NaN become 0.1 MOhm (10 uS); without a C-slow
  // range only the record takes it.
  SetCSlowRange_VxNPanel(0);
  for (double entered : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
    SetRSeries_PotP8(entered);
    EXPECT_DOUBLE_EQ(1e-5, v.GSeries) << entered;
    EXPECT_DOUBLE_EQ(0.1, RSeries_PotP8());
  }
  SetRSeries_PotP8(10.0);
  EXPECT_DOUBLE_EQ(1e-7, v.GSeries);
  // 3-electrode mode: bath sense and the gain trim on, its item enabled.
  static bool trimItem = false;
  Services_PotP8_.refGainTrimEnabled = [](bool on) { trimItem = on; };
  v.BathSense = true;
  SetBathSense_PotP8();
  EXPECT_TRUE(trimItem);
  EXPECT_EQ(1, GetRingStatePtr_StPPanel()->ElectrodeMode);
  BoardFollowsImage();
  // Filter 2 bypassed: the frequency goes nowhere.
  SetF2Response_VxNPanel(2);
  const double imon = v.ImonBandwidth, vmon = v.VmonBandwidth;
  SetFilter2Frequency_PotP8(1234.0);
  EXPECT_EQ(imon, v.ImonBandwidth);
  EXPECT_EQ(vmon, v.VmonBandwidth);
  // Auto filter on: the filter items are disabled.
  static bool enabled[3] = {true, true, true};
  Services_PotP8_.autoFilter = [] { return true; };
  Services_PotP8_.filterItemsEnabled = [](bool a, bool b, bool c) {
    enabled[0] = a;
    enabled[1] = b;
    enabled[2] = c;
  };
  UpdateAutoFilter_PotP8();
  EXPECT_FALSE(enabled[0] || enabled[1] || enabled[2]);
  // A new current-clamp gain switches the external current stimulus off.
  SetCCGain_PotP8(0);
  v.CCStimScale = 1.0;
  SetCCGain_PotP8(0);
  EXPECT_EQ(1.0, v.CCStimScale);
  SetCCGain_PotP8(2);
  EXPECT_EQ(0.0, v.CCStimScale);
  EXPECT_EQ(2, v.CCGain);
}

}  // namespace
