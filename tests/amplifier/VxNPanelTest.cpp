// The amplifier state record and its setters, written to a board of the
// simulated rack: the board's decoded words against the program's image,
// the holding level against the simulated stimulus DA output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "daq/VelnorBoards.h"
#include "platform/head/VexaNHeadSim.h"

namespace {

// Tests the amplifier state record, from the channel assignment and defaults to every setter's
// clamps and refusals. Board fills the global state for a letter and option mask and returns it by
// reference, so edits through that reference change the same record the setters read. Tests that
// call Rack also open the simulated interface, attach a two-board head and enable sending to
// hardware. For those, every setter writes through, and the program's switch image can be compared
// with the words the simulated board decoded. The constants feed all option bits and non-numbers
// to the setters.
constexpr uint16_t kAllOptions = 0xFFFF;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class VxNPanelTest : public TanqFixture {
 protected:
  // The base modules are set up before the panel, and the scale defaults are loaded before the
  // panel reads them.
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_VelnorBoards();
    InitModule_VxNBase();
    InitModule_VxNSet();
    LoadDefaults_VxNScale();
    InitModule_VxNPanel();
    Error_VxNError = 0;
  }
  void TearDown() override {
    Detach_VexaNHeadSim();
    TanqFixture::TearDown();
  }
  // The Stato P8's board: letter, options, board 0 latched as 1.
  static VxNState& Board(char letter, uint16_t options = 0) {
    BoardVersion_VxNBase = letter;
    HardwareVersion_VxNBase = options;
    MapActiveBoard_VxNBase = 1;
    GetDefaultState_VxNPanel();
    CopyVxNBaseFields_VxNPanel();
    // The default state is built first, and the base fields are copied in only afterwards.
    return State_VxNTypes;
  }
  // The interface open with a rack of two boards; board 1 is the live one.
  void Rack(char letter) {
    ASSERT_TRUE(Open(TanqFixture::Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
    Attach_VexaNHeadSim(1, {'R', letter});
    SetProperties_VelnorBoards(false, false);
    // Without this flag the setters would change only the record and the image; the board would
    // not see them.
    SendToHardware_VxNSet = true;
  }
  // Only the first 48 words of the image are taken.
  static std::vector<uint16_t> Image() { return std::vector<uint16_t>(SwitchState_VxNSet, SwitchState_VxNSet + 48); }
  static void ExpectNoNaN() {
    const VxNState& s = State_VxNTypes;
    // Covers every double field that a setter can change.
    for (double v : {s.CFast1, s.CFast2, s.CFastTau, s.CSlow, s.GSeries, s.GLeak, s.RsValue, s.RsFraction, s.VHold,
                     s.VpOffset, s.VLiquidJunction, s.F2Frequency, s.VmonFilter, s.ImonBandwidth, s.StimScale,
                     s.CCStimScale, s.CCIHold, s.CCTrackHold})
      EXPECT_FALSE(std::isnan(v));
  }
};

TEST_F(VxNPanelTest, ChannelsAndKindFollowLetterBoardAndRack) {
  struct Row {
    char letter;
    bool multi;
    int board;
    uint8_t map;
    bool ad7;
    bool second;
    int kind, imon, vmon, stim, test, mux, command;
  };
  // The letter, board, mapping, AD-7 routing and rack pick all the channels. For example, 'Y' on
  // mapped board 1 uses mux 7 when routed to AD 7 and 18 otherwise, and a second rack moves the
  // command port from 9 to 12.
  const Row rows[] = {
      {'Y', false, 0, 1, true, false, 5, 4, 3, 2, 10, 7, 9},   // the Stato P8 board
      {'Y', false, 0, 1, false, false, 5, 4, 3, 2, 10, 18, 9},
      {'Y', false, 0, 0, true, false, 5, 6, 5, 3, 10, 7, 9},
      {'A', false, 0, 1, true, false, 2, 6, 5, 3, 2, 7, 9},
      {'S', false, 2, 0, true, false, 3, 2, 1, 1, 0, 7, 9},
      {'C', true, 1, 0, true, false, 2, 3, 2, 1, 3, 7, 9},
      {'Q', true, 2, 0, true, false, 4, 2, 1, 1, 0, 7, 9},
      {'R', true, 3, 0, false, false, 5, 7, 0, 0, 10, 18, 9},
      {'R', true, 1, 0, false, true, 5, 12, 11, 6, 13, 21, 12},
      {'B', true, 0, 0, true, true, 2, 9, 8, 4, 7, 15, 12},
  };
  for (const Row& r : rows) {
    // Value-initialized, so fields not given in the row are zero.
    VxNState s{};
    s.BoardVersion = r.letter;
    s.MultiBoard = r.multi;
    s.Board = static_cast<uint8_t>(r.board);
    MapActiveBoard_VxNBase = r.map;
    MuxAdcMappedToAD7_VxNBase = r.ad7;
    IsSecondRack_VxNBase = r.second;
    FillAdcAndDac_VxNPanel(s);
    SCOPED_TRACE(std::string(1, r.letter) + " board " + std::to_string(r.board));
    EXPECT_EQ(r.kind, s.AmplKind);
    EXPECT_EQ(r.imon, s.IMonAdc);
    EXPECT_EQ(r.vmon, s.VMonAdc);
    EXPECT_EQ(r.stim, s.StimDac);
    EXPECT_EQ(r.test, s.TestDac);
    EXPECT_EQ(r.mux, s.MuxAdc);
    EXPECT_EQ(r.command, s.CommandPort);
  }
}

TEST_F(VxNPanelTest, DefaultsDerivedFieldsAndOptionBits) {
  // Bits 7 and 14 give high current-clamp gains and the doubled reference, but no internal Vmon.
  VxNState& s = Board('Y', (1u << 7) | (1u << 14));
  EXPECT_STREQ("Vexa_v9", s.Signature);
  EXPECT_EQ(1, s.Range);
  EXPECT_EQ(1, s.Gain);
  EXPECT_DOUBLE_EQ(2 * 5e8, s.CurrentGain);
  EXPECT_EQ(10.0, s.StimDacScale);  // interface closed
  EXPECT_TRUE(s.HasCCHighGains);
  EXPECT_TRUE(s.HasVrefX2);
  EXPECT_FALSE(s.HasInternalVmon);
  EXPECT_TRUE(s.BaseFieldsCopied);
  s.Filter1 = 3;
  // The same Filter1 value 3 maps to 15.0 for 'Y' and to 30e3 once the letter is 'R'.
  FillDerivedFields_VxNPanel(s);
  EXPECT_EQ(15.0, s.F1Bandwidth);
  BoardVersion_VxNBase = 'R';
  FillDerivedFields_VxNPanel(s);
  EXPECT_EQ(30e3, s.F1Bandwidth);
  VxNState other{};
  // A record built directly has a stimulus DAC scale of 2.0 and no base fields copied. Gain 6 is
  // out of range: it gives a current gain of 0 and error 25.
  InitializeState_VxNPanel(other, 0, 2, 0, true, false, false);
  EXPECT_EQ(2.0, other.StimDacScale);
  EXPECT_FALSE(other.BaseFieldsCopied);
  other.Gain = 6;
  FillDerivedFields_VxNPanel(other);
  EXPECT_EQ(0.0, other.CurrentGain);
  EXPECT_EQ(25, Error_VxNError);
}

TEST_F(VxNPanelTest, LoadWritesTheRecordToTheBoardAndTheHoldingToTheStimulusDA) {
  Rack('Y');
  VxNState& s = Board('Y', kAllOptions);
  s.VHold = 0.05;
  s.Gain = 3;
  s.CSlow = 10e-12;
  s.CFast1 = 2e-12;
  s.CFast2 = 1e-12;
  s.CFastTau = 2e-6;
  s.F2Response = 1;
  LoadTheState_VxNPanel();
  // After loading, every word the board decoded matches the program's image.
  EXPECT_EQ(Image(), Image_VexaNHeadSim(1));
  EXPECT_EQ(0, Word_VexaNHeadSim(0, 20));  // board 0 never latched
  EXPECT_EQ(2, s.StimDac);
  EXPECT_DOUBLE_EQ(10.0, s.StimDacScale);
  // A holding level of 0.05 at a scale of 10 gives 0.05 × 10 = 0.5 V on stimulus DA 2.
  EXPECT_NEAR(0.5, DacVolts_TanqSim(2), 1e-3);
  EXPECT_NEAR(0.05, s.VHold, 1e-4);
  EXPECT_EQ(4080, SwitchState_VxNSet[20]);  // C-slow range 0 switches C-slow off
  EXPECT_EQ(0, s.CSlowRange);
  EXPECT_EQ(0, SwitchState_VxNSet[31] & 3);  // gain factor 10
  EXPECT_EQ(0, SwitchState_VxNSet[30] & 4);
  EXPECT_EQ(0, Error_VxNError);
  EXPECT_FALSE(s.RsOn);  // the reference gain trim takes the Rs words
  EXPECT_EQ(Scale_VxNScale.RefGainTrimDac, SwitchState_VxNSet[23]);

  // -0.1 × 10 gives -1.0 V.
  SetVHold_VxNPanel(-0.1);
  EXPECT_NEAR(-1.0, DacVolts_TanqSim(2), 1e-3);
  SetVHold_VxNPanel(5.0);  // beyond the DA output range: the realised level is kept
  // The stored level is read back from the DA output divided by the scale of 10, and the test
  // expects it to stay below 1.03.
  EXPECT_NEAR(DacVolts_TanqSim(2) / 10.0, s.VHold, 1e-3);
  EXPECT_LT(s.VHold, 1.03);
}

TEST_F(VxNPanelTest, ResetKeepsHoldingAndSlowCompensationOnly) {
  Rack('Y');
  VxNState& s = Board('Y', kAllOptions);
  LoadTheState_VxNPanel();
  SetVHold_VxNPanel(0.02);
  SetVpOffset_VxNPanel(0.01);
  SetCSlowRange_VxNPanel(2);
  SetCSlow_VxNPanel(20e-12);
  SetGSeries_VxNPanel(2e-6);
  s.AutoCSlowCycles = 4;
  s.AutoCSlowAmplitude = 0.01;
  SetGain_VxNPanel(5);
  SetFilter1_VxNPanel(0);
  SetCFastTot_VxNPanel(5e-12);
  const VxNState before = s;
  // Holding, offset, slow compensation and its auto settings survive the reset. The gain returns
  // to 1, Filter1 to 2, C-fast to 0 and the C-slow range to 0, and the board follows.
  Reset_VxNPanel();
  EXPECT_NEAR(before.VHold, s.VHold, 1e-6);
  EXPECT_NEAR(before.VpOffset, s.VpOffset, 1e-3);
  EXPECT_DOUBLE_EQ(before.CSlow, s.CSlow);
  EXPECT_DOUBLE_EQ(before.GSeries, s.GSeries);
  EXPECT_EQ(4, s.AutoCSlowCycles);
  EXPECT_EQ(0.01, s.AutoCSlowAmplitude);
  EXPECT_EQ(1, s.Gain);
  EXPECT_EQ(2, s.Filter1);
  EXPECT_EQ(0.0, s.CFast1 + s.CFast2);
  EXPECT_EQ(0, s.CSlowRange);
  EXPECT_EQ(Image(), Image_VexaNHeadSim(1));
}

TEST_F(VxNPanelTest, RangeAndGainClampsAndRefusals) {
  VxNState& s = Board('R');
  // In current clamp, range 2 becomes 1, and range 0 is kept off because there are no high gains.
  s.Mode = 2;
  SetRange_VxNPanel(2);
  EXPECT_EQ(1, s.Range);
  SetRange_VxNPanel(0);
  EXPECT_EQ(1, s.Range);  // no high current-clamp gains
  s.Mode = 1;
  s.CFastHigh = true;
  // With CFastHigh in voltage clamp, range 2 is not taken and range 0 stays, without an error
  // code. Range 3 is an error.
  SetRange_VxNPanel(0);
  SetRange_VxNPanel(2);
  EXPECT_EQ(0, s.Range);
  EXPECT_EQ(0, Error_VxNError);
  const std::vector<uint16_t> image = Image();
  SetRange_VxNPanel(3);
  EXPECT_EQ(25, Error_VxNError);
  // Every setter is fed the same bad value, and the record must keep range 0, gain 1 and Filter1
  // 2. SetMux gets 16 in place of 6.
  for (int bad : {6, 255, -1}) {
    Error_VxNError = 0;
    SetRange_VxNPanel(bad);
    EXPECT_EQ(25, Error_VxNError) << bad;
    SetGain_VxNPanel(bad);
    SetFilter1_VxNPanel(bad);
    SetCSlowRange_VxNPanel(bad);
    SetCCRange_VxNPanel(bad, true);
    SetTestDacPath_VxNPanel(bad);
    SetF2Response_VxNPanel(bad);
    SetF2Source_VxNPanel(bad);
    SetStimFilter_VxNPanel(bad);
    SetMux_VxNPanel(bad == 6 ? 16 : bad);
    SetMode_VxNPanel(bad);
    SetRsMode_VxNPanel(bad);
    EXPECT_EQ(0, s.Range);
    EXPECT_EQ(1, s.Gain);
    EXPECT_EQ(2, s.Filter1);
  }
  SetGain_VxNPanel(6);
  EXPECT_EQ(0.0, GetCurrentGain_VxNPanel(1, 6));
  EXPECT_EQ(25, Error_VxNError);
  // Range 2 at gain 5 gives 40 × 5e10.
  EXPECT_DOUBLE_EQ(40 * 5e10, GetCurrentGain_VxNPanel(2, 5));
  // Refusals leave the words alone, apart from the routes a bad test route
  // switches off.
  std::vector<uint16_t> now = Image();
  // These four words are copied back from the earlier image before the comparison.
  for (int w : {26, 27, 32, 39}) now[w] = image[w];
  EXPECT_EQ(image, now);
}

TEST_F(VxNPanelTest, FiltersAndOffsets) {
  VxNState& s = Board('R');
  s.Filter2Version = 2;
  double f = 50.0;
  SetFilter2Dacs_VxNPanel(f, 0);
  // Filter-2 version 2 raises 50 Hz to its lower limit of 100 Hz.
  EXPECT_EQ(100.0, f);
  EXPECT_EQ(1, SwitchState_VxNSet[10]);  // 100 x 0.01417
  s.Filter2Version = 0;
  f = 1000.0;
  SetFilter2Dacs_VxNPanel(f, 1);
  // Version 0 pre-distorts the frequency and then inverts it, so 1000 comes back within 1e-9.
  EXPECT_NEAR(1000.0, f, 1e-9);  // pre-distortion and its inverse
  EXPECT_EQ(1, SwitchState_VxNSet[39] & 1);  // high Q of the Butterworth set
  f = 1e9;
  // A frequency far too high sets DAC word 12 to its maximum of 255 and brings f back below 1e5.
  SetFilter2Dacs_VxNPanel(f, 0);
  EXPECT_EQ(255, SwitchState_VxNSet[12]);
  EXPECT_LT(f, 1e5);

  s.Filter2Version = 2;
  s.F2Response = 0;
  SetF2Bandwidth_VxNPanel(s.F1Bandwidth);
  EXPECT_EQ(255, SwitchState_VxNSet[12]);  // filter 2 out of the way
  SetF2Bandwidth_VxNPanel(5000.0);
  const double f1 = s.F1Bandwidth, f2 = s.F2Frequency;
  EXPECT_NEAR(5000.0, s.ImonBandwidth, 60.0);
  // Filters 1 and 2 combine as 1/sqrt(1/f1² + 1/f2²). Two filters of 10 kHz each, for example,
  // give about 7.07 kHz.
  EXPECT_DOUBLE_EQ(1.0 / std::sqrt(1 / (f1 * f1) + 1 / (f2 * f2)), s.ImonBandwidth);

  s.Mode = 2;
  s.CCGain = 0;
  // In current clamp with CCGain 0, Filter1 0 is refused and 2 stays.
  SetFilter1_VxNPanel(0);
  EXPECT_EQ(2, s.Filter1);
  s.Mode = 1;
  SetFilter1_VxNPanel(1);
  EXPECT_EQ(1, BoardState_VxNBase.VCFilter1);
  EXPECT_EQ(30e3, s.F1Bandwidth);

  SetVLiquidJunction_VxNPanel(0.01);
  const double once = s.VpOffset;
  EXPECT_DOUBLE_EQ(0.01, once);
  // Applying the same junction potential twice does not add it twice.
  SetVLiquidJunction_VxNPanel(0.01);
  EXPECT_EQ(once, s.VpOffset);
  // 0.01 × 10240 = 102.4 becomes 102 steps above the midpoint of 2048.
  EXPECT_EQ(2048 + 102, SwitchState_VxNSet[16]);
  SetVpOffset_VxNPanel(1.0);  // beyond the DAC
  EXPECT_EQ(4095, SwitchState_VxNSet[16]);
  // 1.0 clips at word 4095, which is 2047 steps above the midpoint, so the offset becomes
  // 2047/10240 ≈ 0.2.
  EXPECT_NEAR(2047.0 / 10240.0, s.VpOffset, 1e-12);
}

TEST_F(VxNPanelTest, CFastTotalTauAndCurrentClampShare) {
  VxNState& s = Board('R', kAllOptions);
  s.CFast1 = s.CFast2 = 1e-12;
  s.CFastTau = 2e-6;
  SetCFastTot_VxNPanel(20e-12);
  // A request for 20 pF is clipped to a total of about 15.9 pF.
  EXPECT_NEAR(15.9e-12, s.CFast1 + s.CFast2, 0.01e-12);
  const double tau = s.CFastTau;
  SetCFastTau_VxNPanel(tau);
  EXPECT_EQ(tau, s.CFastTau);
  // A negative second C-fast gives a real tau of 0.
  EXPECT_EQ(0.0, GetCFastTauReal_VxNPanel(1e-12, -1e-12, 1e-6));

  s.CFast1 = s.CFast2 = 0.0;
  SetCFastTot_VxNPanel(3e-12);
  const uint16_t vcDac1 = SwitchState_VxNSet[9], vcDac2 = SwitchState_VxNSet[8];
  const double c1 = s.CFast1, c2 = s.CFast2;
  s.Mode = 2;
  SetCCCFast_VxNPanel(true);
  // In current clamp the values must stay within one DAC unit of the voltage-clamp ones, even
  // though the DAC words move.
  const double step = 1e-12 / 170.667;  // one DAC unit
  EXPECT_NEAR(c1, s.CFast1, step);
  EXPECT_NEAR(c2, s.CFast2, step);
  const double cc1 = s.CFast1;
  EXPECT_LT(SwitchState_VxNSet[9] + 8 * SwitchState_VxNSet[43], vcDac1 + 8 * 256);
  EXPECT_LE(SwitchState_VxNSet[8], vcDac2 + 256);
  SetCCCFast_VxNPanel(false);
  // Switching current-clamp C-fast off clears word 9 but keeps the values in the record.
  EXPECT_EQ(0, SwitchState_VxNSet[9]);
  EXPECT_EQ(cc1, s.CFast1);  // the record keeps its values

  for (double bad : {kNaN, kInf, -kInf}) {
    Error_VxNError = 0;
    SetCFastTot_VxNPanel(bad);
    SetCFast1_VxNPanel(bad);
    SetCFastTauReal_VxNPanel(bad);
    EXPECT_EQ(25, Error_VxNError);
  }
  // Huge and zero totals must not leave a NaN in any field.
  SetCFastTot_VxNPanel(1e30);
  SetCFastTot_VxNPanel(0.0);
  ExpectNoNaN();
}

TEST_F(VxNPanelTest, CSlowRangesAndGSeriesLimit) {
  VxNState& s = Board('R', kAllOptions);
  s.CSlow = 10e-12;
  SetCSlowRange_VxNPanel(3);
  SetGSeries_VxNPanel(1.0);
  // At range 3 the series conductance is capped at CSlow / 5e-6 = 10e-12 / 5e-6 = 2e-6.
  EXPECT_LE(s.GSeries, 2e-6 * 1.001);
  EXPECT_GT(s.GSeries, 1.9e-6);
  SetCSlowRange_VxNPanel(0);
  const double kept = s.CSlow;
  SetCSlow_VxNPanel(50e-12);
  // Range 0 switches C-slow off (word 20 = 4080) and refuses new values without changing the
  // stored CSlow.
  EXPECT_EQ(4080, SwitchState_VxNSet[20]);
  EXPECT_EQ(kept, s.CSlow);
  s.VrefX2 = true;
  // With the doubled reference, a request for range 1 ends up as 3. With gain range 2, a request
  // for 3 ends up as 2.
  SetCSlowRange_VxNPanel(1);
  EXPECT_EQ(3, s.CSlowRange);
  s.VrefX2 = false;
  s.Range = 2;
  SetCSlowRange_VxNPanel(3);
  EXPECT_EQ(2, s.CSlowRange);
  double cMin = 0, gMax = 0;
  MinimumCSlow_VxNPanel(2, cMin, gMax);
  EXPECT_GT(cMin, 0.0);
  // The largest conductance follows from the minimum C-slow through the same 5e-6 ratio.
  EXPECT_DOUBLE_EQ(cMin / 5e-6, gMax);
  MinimumCSlow_VxNPanel(0, cMin, gMax);
  EXPECT_EQ(0.0, cMin);
  // Zero, huge and negative values must leave CSlow positive and GSeries between 0 and its cap.
  for (double v : {0.0, 1e30, -1.0}) {
    SetCSlow_VxNPanel(v);
    SetGSeries_VxNPanel(v);
    SetGLeak_VxNPanel(v);
    SetRsValue_VxNPanel(v);
    EXPECT_GT(s.CSlow, 0.0);
    EXPECT_GE(s.GSeries, 0.0);
    EXPECT_LE(s.GSeries, s.CSlow / 5e-6 * 1.001);
  }
  ExpectNoNaN();
}

TEST_F(VxNPanelTest, RsCompensationModesAndLimits) {
  VxNState& y = Board('Y', kAllOptions);
  SetRsOn_VxNPanel(true);
  // A 'Y' board refuses series-resistance compensation both directly and through a mode.
  EXPECT_FALSE(y.RsOn);
  SetRsMode_VxNPanel(3);
  EXPECT_FALSE(y.RsOn);

  VxNState& s = Board('R', kAllOptions);
  s.RsFraction = 0.5;
  // On 'R', mode 3 lowers a fraction of 0.5 to about 0.2, sets Filter1 to 3 and tau to 2e-6, and
  // GetRsMode maps that tau back to 3.
  SetRsMode_VxNPanel(3);
  EXPECT_NEAR(0.2, s.RsFraction, 0.01);
  EXPECT_EQ(3, s.Filter1);
  EXPECT_TRUE(s.RsOn);
  EXPECT_EQ(2e-6, s.RsTau);
  EXPECT_EQ(3, GetRsMode_VxNPanel(s.RsTau));

  s.CSlow = 1e-12;
  s.GSeries = 2e-6;  // 0.5 us: at most half compensated
  SetRsCorrection_VxNPanel(0.9, 0.9, 0);
  EXPECT_NEAR(0.5, s.RsFraction, 0.02);
  // With no series conductance, the compensation fraction and value both drop to 0.
  s.GSeries = 0.0;
  SetRsCorrection_VxNPanel(0.9, 0.9, 0);
  EXPECT_EQ(0.0, s.RsFraction);
  EXPECT_EQ(0.0, s.RsValue);
  SetRsMode_VxNPanel(7);
  EXPECT_EQ(25, Error_VxNError);
}

TEST_F(VxNPanelTest, ModeSwitchesKeepEachModesSettings) {
  Rack('R');
  // All options except bit 7, so there are no high current-clamp gains.
  VxNState& s = Board('R', kAllOptions & ~(1u << 7));
  LoadTheState_VxNPanel();
  SetCSlowRange_VxNPanel(2);
  SetRsOn_VxNPanel(true);
  SetRsComp_VxNPanel(0.3);
  SetFilter1_VxNPanel(1);
  const double fraction = s.RsFraction;
  s.Range = 0;
  // Going to current clamp moves range 0 to 1, turns off the C-slow range and sets Filter1 to 2.
  // Going back restores each value of the voltage-clamp mode.
  EXPECT_EQ(0, SetMode_VxNPanel(2));
  EXPECT_EQ(2, s.Mode);
  EXPECT_EQ(1, s.Range);
  EXPECT_EQ(0, s.CSlowRange);
  EXPECT_EQ(2, s.Filter1);
  EXPECT_EQ(8, SwitchState_VxNSet[33] & 8);  // current-clamp switch
  SetMode_VxNPanel(1);
  EXPECT_NEAR(fraction, s.RsFraction, 0.01);
  EXPECT_EQ(1, s.Filter1);
  EXPECT_EQ(2, s.CSlowRange);
  EXPECT_EQ(0, SwitchState_VxNSet[33] & 8);
  EXPECT_EQ(Image(), Image_VexaNHeadSim(1));

  SetCCTrackHold_VxNPanel(0.3);
  EXPECT_EQ(0, SwitchState_VxNSet[14]);
  // 0.3 is clipped to 0.2047 and word 14 goes to 0.
  EXPECT_DOUBLE_EQ(0.2047, s.CCTrackHold);
  s.HasCCHighGains = false;
  s.HasCCGain1 = true;
  // Without high gains but with gain 1, a request for 3 gives gain 1 and range 1.
  SetCCGain_VxNPanel(3);
  EXPECT_EQ(1, s.CCGain);
  EXPECT_EQ(1, s.CCRange);
  s.HasCCHighGains = true;
  const double k = GetCCStimScale_VxNPanel();
  SetCCStimScale_VxNPanel(5e-5 * k * s.CCStimDacScale);
  // A scale scaled up from GetCCStimScale by 5e-5 and the DAC scale comes out as 0.
  EXPECT_EQ(0.0, s.CCStimScale);
  SetMode_VxNPanel(5);
  EXPECT_EQ(25, Error_VxNError);
  EXPECT_EQ(1, s.Mode);
}

TEST_F(VxNPanelTest, ModeSwitchTemplatesPlaceTheSwitchOrRefuse) {
  Rack('R');
  VxNState& s = Board('R', kAllOptions & ~(1u << 7));
  LoadTheState_VxNPanel();
  SetProperties_VelnorBoards(true, false);
  char message[64];
  // Filled with 7s so that the test can see which samples a template wrote.
  std::vector<int16_t> tmpl(4000, 7);
  EXPECT_FALSE(MakeVCModeSwitchTemplate_VxNPanel(tmpl.data(), 4000, 1000, 4000, message));
  EXPECT_STREQ("Starting mode must be CC-mode.", message);
  s.Range = 0;
  // In voltage clamp the CC template needs medium range 1, a non-zero offset and a template long
  // enough. A refusal leaves mode and Filter1 as they were.
  EXPECT_FALSE(MakeCCModeSwitchTemplate_VxNPanel(tmpl.data(), 4000, 1000, 4000, message));
  EXPECT_STREQ("Gain range must be medium.", message);
  s.Range = 1;
  const VxNState before = s;
  EXPECT_FALSE(MakeCCModeSwitchTemplate_VxNPanel(tmpl.data(), 4000, 0, 4000, message));
  EXPECT_STREQ("Switch offset too small.", message);
  EXPECT_EQ(1, s.Mode);
  EXPECT_EQ(before.Filter1, s.Filter1);
  // The board cache is flushed before each further try so that a refused attempt leaves nothing
  // behind.
  FlushCache_VelnorBoards();
  EXPECT_FALSE(MakeCCModeSwitchTemplate_VxNPanel(tmpl.data(), 40, 1000, 4000, message));
  EXPECT_STREQ("Stimulus too long.", message);
  FlushCache_VelnorBoards();
  ASSERT_TRUE(MakeCCModeSwitchTemplate_VxNPanel(tmpl.data(), 4000, 1000, 3000, message)) << message;
  EXPECT_EQ(1, s.Mode);
  EXPECT_NE(7, tmpl[1000]);
  // Samples past the 3000 given as length are untouched, and sample 0 holds the cache's idle
  // value.
  EXPECT_EQ(7, tmpl[3500]);  // beyond the length
  int32_t n = 0;
  int16_t* samples = nullptr;
  int16_t idle = 0;
  GetCache_VelnorBoards(n, samples, idle);
  EXPECT_EQ(0, n);
  EXPECT_EQ(idle, tmpl[0]);
}

TEST_F(VxNPanelTest, StimulusPathTestRoutingAndReference) {
  VxNState& s = Board('Y', kAllOptions & ~(1u << 14));
  // Without bit 14, a stimulus scale of 12 is clamped to 10 with return 2.
  EXPECT_EQ(2, SetStimScale_VxNPanel(12.0));
  EXPECT_EQ(10.0, s.StimScale);
  Scale_VxNScale.StimScaleGain = 1.0;
  // Zero = 300 - 255 = 45, so a scale of 1.0 puts 255 in word 4 and (255 - 45) / 1 = 210 in word
  // 5.
  Scale_VxNScale.StimScaleZero = 300.0 - 255.0 * 1.0 * 1.0;
  SetStimScale_VxNPanel(1.0);
  EXPECT_EQ(255, SwitchState_VxNSet[4]);
  EXPECT_EQ(std::lround((255.0 - 45.0) / 1.0), SwitchState_VxNSet[5]);
  EXPECT_EQ(0, SetStimScale_VxNPanel(0.0));

  s.Mode = 0;
  const std::vector<uint16_t> image = Image();
  // In mode 0, test range 1 is refused with error 25 and leaves the image untouched. Under gain
  // range 2 a request for 3 gives 2.
  SetTestRange_VxNPanel(1);
  EXPECT_EQ(25, Error_VxNError);
  EXPECT_EQ(1, s.TestRange);
  EXPECT_EQ(image, Image());
  s.Range = 2;
  SetTestRange_VxNPanel(3);
  EXPECT_EQ(2, s.TestRange);
  s.Mode = 1;
  Error_VxNError = 0;
  SetTestRange_VxNPanel(1);
  EXPECT_EQ(0, Error_VxNError);
  EXPECT_EQ(0, SwitchState_VxNSet[42] & 12);
  SetTestDacPath_VxNPanel(3);
  EXPECT_EQ(1, s.ExtStimPath);
  EXPECT_EQ(1, SwitchState_VxNSet[32] & 1);

  // Without the option the doubled reference is refused and the DAC scale stays 10. With it the
  // scale becomes 2 and the Vmon factor 0.5.
  SetVrefX2_VxNPanel(true);
  EXPECT_FALSE(s.VrefX2);
  EXPECT_EQ(10.0, s.StimDacScale);
  s.HasVrefX2 = true;
  SetVrefX2_VxNPanel(true);
  EXPECT_EQ(2.0, s.StimDacScale);
  EXPECT_DOUBLE_EQ(0.5, s.VmonFactor);
  // 5000 is clipped to the 12-bit maximum of 4095.
  SetRefGainTrim_VxNPanel(true, 5000);
  EXPECT_EQ(4095, SwitchState_VxNSet[23]);
  EXPECT_EQ(4095, s.RefGainTrimDac);
  SetMuxGain_VxNPanel(true);
  EXPECT_EQ(0, s.MuxGain);
  EXPECT_EQ(2, SwitchState_VxNSet[39] & 2);
}

TEST_F(VxNPanelTest, ToggleOfTheReferenceFollowsCFastAndReload) {
  Rack('R');
  VxNState& s = Board('R', kAllOptions);
  LoadTheState_VxNPanel();
  // Turning the reference on also sets CFastHigh and word 29's bit 8. The callback's answer
  // becomes the return value of the second call, which turns both off and leaves the board in step
  // with the image.
  EXPECT_FALSE(ToggleVrefX2_VxNPanel([] { return false; }));
  EXPECT_TRUE(s.VrefX2);
  EXPECT_TRUE(s.CFastHigh);
  EXPECT_EQ(8, SwitchState_VxNSet[29] & 8);
  EXPECT_TRUE(ToggleVrefX2_VxNPanel([] { return true; }));
  EXPECT_FALSE(s.VrefX2);
  EXPECT_FALSE(s.CFastHigh);
  EXPECT_EQ(Image(), Image_VexaNHeadSim(1));
}

TEST_F(VxNPanelTest, ValuesThatAreNoNumbersNeverReachADac) {
  VxNState& s = Board('R', kAllOptions);
  const VxNState before = s;
  const std::vector<uint16_t> image = Image();
  // Every NaN and infinity is refused with error 25. The record is left byte for byte as it was,
  // and the image is unchanged.
  for (double bad : {kNaN, kInf, -kInf}) {
    SetVHold_VxNPanel(bad);
    SetVpOffset_VxNPanel(bad);
    SetVLiquidJunction_VxNPanel(bad);
    SetF2Frequency_VxNPanel(bad);
    SetVmonFilter_VxNPanel(bad);
    SetF2Bandwidth_VxNPanel(bad);
    SetCSlow_VxNPanel(bad);
    SetGSeries_VxNPanel(bad);
    SetGLeak_VxNPanel(bad);
    SetRsValue_VxNPanel(bad);
    SetRsFraction_VxNPanel(bad);
    SetStimScale_VxNPanel(bad);
    SetCCStimScale_VxNPanel(bad);
    SetCCIHold_VxNPanel(bad);
    SetCCTrackHold_VxNPanel(bad);
  }
  EXPECT_EQ(25, Error_VxNError);
  EXPECT_EQ(image, Image());
  EXPECT_EQ(0, std::memcmp(&before, &s, sizeof s));
  double f = kNaN;
  SetFilter2Dacs_VxNPanel(f, 0);
  // A NaN frequency comes back as 100.
  EXPECT_NEAR(100.0, f, 1e-6);
  ExpectNoNaN();

  // Extremes are clipped to what the DACs take.
  for (double v : {0.0, 1e30, -1e30, 1e-30}) {
    Error_VxNError = 0;
    SetVHold_VxNPanel(v);
    SetVpOffset_VxNPanel(v);
    SetF2Frequency_VxNPanel(v);
    SetVmonFilter_VxNPanel(v);
    SetF2Bandwidth_VxNPanel(v);
    SetCFastTot_VxNPanel(v);
    SetCFastTau_VxNPanel(v);
    SetCSlowRange_VxNPanel(3);
    SetCSlow_VxNPanel(v);
    SetGSeries_VxNPanel(v);
    SetGLeak_VxNPanel(v);
    SetRsValue_VxNPanel(v);
    SetRsComp_VxNPanel(v);
    SetStimScale_VxNPanel(v);
    SetCCIHold_VxNPanel(v);
    EXPECT_EQ(0, Error_VxNError) << v;
    ExpectNoNaN();
    for (int i = 0; i < 14; ++i) EXPECT_LE(SwitchState_VxNSet[i], 255) << i;
    for (int i = 14; i < 24; ++i) EXPECT_LE(SwitchState_VxNSet[i], 4095) << i;
  }
}

}  // namespace
