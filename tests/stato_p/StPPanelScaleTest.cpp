// Scale arithmetic of the Stato P state interface against the default
// calibration record, and the calibrated 16-bit DACs it sends (kept in the
// board's register image; nothing leaves the program).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPSet.h"
#include "potentiostat/stato_p/StPSet_P1.h"
#include "records/StatoTypes.h"

namespace {

// Each test starts from the default calibration record, with both stored channel states zeroed
// after InitModule_StatoTypes has run and channel 0 on board 1 active, so the expected numbers
// below come from the default record and from the fields a test sets.
class StPPanelScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_StPSet();
    InitModule_StatoTypes();
    std::memset(States_StatoTypes, 0, sizeof States_StatoTypes);
    InitModule_StPScale();
    State_StatoTypes.ActiveChannel = 0;
    ActiveBoard_StPSet(1);
  }
  // The live state's Stato P part: tests write settings here and the panel functions read them for
  // the active channel.
  static StatoPPart& P() { return State_StatoTypes.P; }
};

// One row gives a stimulus range index and a feedback index, with the voltage and current stimulus
// factors expected for channel 0.
struct ScaleCase {
  int stimInScale;
  int feedback;
  double voltageFactor;
  double currentFactor;
};

}  // namespace

TEST_F(StPPanelScaleTest, StimulusScalesByRangeAndFeedbackWithIndexesHeldInTheirTables) {
  // The voltage factor follows the range alone (1, 5, 50, 500). The current factor is that factor
  // times 50, 5000 or 500000 for feedback 0, 1 or 2, e.g. 500 × 5000 = 2.5e6 for range 3. The last
  // row gives 500 × 500000 = 250e6.
  const ScaleCase cases[] = {
      {0, 1, 1, 5000}, {1, 0, 5, 250}, {2, 2, 50, 25e6}, {3, 1, 500, 2.5e6},
      {9, 5, 500, 250e6},  // indexes from a bad record: the last entry of each table
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.stimInScale);
    P().StimInScale = static_cast<uint8_t>(c.stimInScale);
    P().Feedback = static_cast<uint8_t>(c.feedback);
    // Both outputs are preset to -1 so that each expectation proves the call wrote that output.
    double f = -1, o = -1;
    GetVoltageStimScale_StPPanel(0, f, o);
    EXPECT_EQ(f, c.voltageFactor);
    EXPECT_EQ(o, 0);
    GetCurrentStimScale_StPPanel(0, f, o);
    EXPECT_EQ(f, c.currentFactor);
    EXPECT_EQ(o, 0);
  }
  // Calibrated offsets are scaled with the range factor.
  Scale_StPScale.StimFilterOffset = 0.001;
  // The offset adds the filter offset to range 2's scale offset, 0.001 + 0.002 = 0.003, and
  // multiplies the sum by range 2's factor of 50, giving 0.15.
  Scale_StPScale.StimScaleOffset[2] = 0.002;
  P().StimInScale = 2;
  double f, o;
  GetVoltageStimScale_StPPanel(0, f, o);
  EXPECT_DOUBLE_EQ(o, 50 * 0.003);
}

TEST_F(StPPanelScaleTest, ReadScalesAddTheSubtractedHoldingValueBack) {
  P().VoltageOutputGain = 2;
  P().VoltageSubtractOn = true;
  State_StatoTypes.EInitial = 0.5;
  double f, o;
  GetVoltageReadScale_StPPanel(0, f, o);
  // Output gain 2 reads with the factor 0.02, and the offset carries the holding value EInitial
  // because the voltage subtraction is on.
  EXPECT_DOUBLE_EQ(f, 0.02);
  EXPECT_DOUBLE_EQ(o, 0.98828125);
  EXPECT_EQ(GetEdcCorrection_StPPanel(0), 0.5);

  // Gain index 7 lies past the table and reads as its last entry, 0.002.
  P().VoltageOutputGain = 7;
  GetVoltageReadScale_StPPanel(0, f, o);
  EXPECT_DOUBLE_EQ(f, 0.002);

  // Galvanostatic with the current subtraction: IInitial once as the Idc
  // correction and once scaled by the galvanostatic share.
  State_StatoTypes.AmplMode = 1;
  State_StatoTypes.IInitial = 1e-3;
  State_StatoTypes.CurrentGain = 1000;
  P().CurrentSubtractOn = true;
  // Range index 200 is held at the last entry, 11, so the factor is CurrentOutFactor[11] over the
  // current gain: 2 / 1000.
  P().RangeIndex = 200;
  Scale_StPScale.CurrentOutFactor[11] = 2;
  GetCurrentReadScale_StPPanel(0, f, o);
  EXPECT_DOUBLE_EQ(f, 2.0 / 1000);
  EXPECT_DOUBLE_EQ(o, 1e-3 + 0.9765625e-3);
  EXPECT_EQ(GetIdcCorrection_StPPanel(0), 1e-3);
  // Galvanostatic voltage: the subtraction value in effect, only while active.
  P().SubtractionInEffect = 0.25;
  // SubtractionActive is still false, so the galvanostatic Edc correction is 0 even with a
  // subtraction value in effect.
  EXPECT_EQ(GetEdcCorrection_StPPanel(0), 0);
  P().SubtractionActive = true;
  EXPECT_EQ(GetEdcCorrection_StPPanel(0), 0.25);
}

// While channel 1 is not active, its figures come from States_StatoTypes[1] and
// Scales_StPScale[1]: range 1's factor of 5 times the stored factor of 2 gives 10. Once channel 1
// is active, the live state's range 3 and the live record give 500.
TEST_F(StPPanelScaleTest, TheOtherChannelUsesItsStoredStateAndRecord) {
  States_StatoTypes[1].P.StimInScale = 1;
  Scales_StPScale[1].StimScaleFactor[1] = 2;
  P().StimInScale = 3;
  double f, o;
  GetVoltageStimScale_StPPanel(1, f, o);
  EXPECT_EQ(f, 10);
  State_StatoTypes.ActiveChannel = 1;
  GetVoltageStimScale_StPPanel(1, f, o);
  EXPECT_EQ(f, 500);
}

TEST_F(StPPanelScaleTest, SubtractionAndInitDacs) {
  // With nothing active, the subtraction DAC sits at mid-scale, 32768, and no subtraction value is
  // in effect.
  UpdateSubtractionDac_StPPanel();
  EXPECT_EQ(SwitchState_StPSet_P1[42], 32768);
  EXPECT_EQ(P().SubtractionInEffect, 0);

  // Potentiostatic current subtraction of 1 uA through 5 kOhm: 5 mV.
  P().SubtractionActive = true;
  P().CurrentSubtractOn = true;
  P().SubtractionPot = 1e-6;
  P().Feedback = 1;
  UpdateSubtractionDac_StPPanel();
  // 1e-6 A through feedback 1 (5000 Ohm) is 5 mV, which the DAC sends as 16 counts above
  // mid-scale.
  EXPECT_EQ(SwitchState_StPSet_P1[42], 32768 + 16);
  EXPECT_EQ(P().SubtractionInEffect, 1e-6);

  State_StatoTypes.EInitial = 1.0;
  P().VoltageOutputGain = 6;
  Scale_StPScale.VoltageOffsetDac[3] = 1234;
  // EInitial 1.0 at output gain 6 lands 3125 counts above mid-scale on register 43. Register 19
  // takes VoltageOffsetDac[3], so gain 6 selects entry 3.
  UpdateInitDac_StPPanel();
  EXPECT_EQ(SwitchState_StPSet_P1[43], 32768 + 3125);
  EXPECT_EQ(SwitchState_StPSet_P1[19], 1234);
}

TEST_F(StPPanelScaleTest, IRCompensationReachesWhatTheGainDacCan) {
  Scale_StPScale.IRCompGainOffset = 0.01;
  Scale_StPScale.IRCompGainSlope = 0.001;
  Scale_StPScale.IRCompFixOffset = 2100.4;
  P().Feedback = 1;  // 5 kOhm
  // 100 Ohm is 0.02 of the 5 kOhm feedback. Taking away the gain offset leaves 0.01, and 0.01 /
  // 0.001 per count gives 10 counts. The fixed offset of 2100.4 goes to register 22 as 2100.
  SetIRCompensationDacs_StPPanel(true, 100);  // 0.02 of Rf: 10 counts
  EXPECT_EQ(SwitchState_StPSet_P1[20], 10);
  EXPECT_EQ(SwitchState_StPSet_P1[22], 2100);
  EXPECT_TRUE(State_StatoTypes.IRCompensationOn);
  EXPECT_DOUBLE_EQ(State_StatoTypes.IRCompensation, 100);

  // Below the calibration's gain offset: DAC 0, switch off, the offset reached.
  SetIRCompensationDacs_StPPanel(true, 10);
  EXPECT_EQ(SwitchState_StPSet_P1[20], 0);
  EXPECT_FALSE(State_StatoTypes.IRCompensationOn);
  EXPECT_DOUBLE_EQ(State_StatoTypes.IRCompensation, 0.01 * 5000);

  // Switching the compensation off zeroes the fixed-offset DAC but stores the asked value, 77,
  // unchanged.
  SetIRCompensationDacs_StPPanel(false, 77);
  EXPECT_EQ(SwitchState_StPSet_P1[22], 0);
  EXPECT_EQ(State_StatoTypes.IRCompensation, 77);
}

TEST_F(StPPanelScaleTest, ClampGainCorrectsTheControlAmplifierOffsetOnlyWhenCalibrated) {
  Scale_StPScale.CoAmpOffsetDacPot[0] = 2000;
  // The default record has no offset per DAC count: no correction rather
  // than a quotient that is not a number.
  SetClampGainDac_StPPanel(1.0);
  EXPECT_EQ(P().ClampGain, 1.0);
  EXPECT_EQ(SwitchState_StPSet_P1[55], 16);  // 1.0 / 0.0625
  EXPECT_EQ(SwitchState_StPSet_P1[18], 2000);

  Scale_StPScale.ClampOffsetPerUnit = 0.5;
  Scale_StPScale.ClampIntercept = 1;
  Scale_StPScale.CoAmpOffsetPerUnit = 0.25;
  SetClampGainDac_StPPanel(1.0);  // (16 * 0.5 + 1) / 0.25 = 36 counts
  EXPECT_EQ(SwitchState_StPSet_P1[18], 2036);
  // At gain 0 the intercept alone would give (0 × 0.5 + 1) / 0.25 = 4 counts, yet the offset DAC
  // is back at its base of 2000, so no correction is applied at DAC 0.
  SetClampGainDac_StPPanel(0);
  EXPECT_EQ(SwitchState_StPSet_P1[55], 0);
  EXPECT_EQ(SwitchState_StPSet_P1[18], 2000);
  SetClampGainDac_StPPanel(1e9);  // held at the 8-bit DAC's top
  EXPECT_EQ(SwitchState_StPSet_P1[55], 255);
}

TEST_F(StPPanelScaleTest, WorkingElectrodeOffsetOfChannelTwoOutsideTheCellIsMidScale) {
  Scale_StPScale.WorkElectrOffsetDac[2] = 1500;
  P().Feedback = 2;
  // Feedback 2 selects WorkElectrOffsetDac[2]. On channel 1 with cell mode 1, the same call sends
  // 2047, the middle of a 12-bit DAC, instead of the calibration.
  UpdateWorkElectrOffsetDac_StPPanel();
  EXPECT_EQ(SwitchState_StPSet_P1[17], 1500);
  State_StatoTypes.ActiveChannel = 1;
  State_StatoTypes.CellMode = 1;
  UpdateWorkElectrOffsetDac_StPPanel();
  EXPECT_EQ(SwitchState_StPSet_P1[17], 2047);
}

TEST_F(StPPanelScaleTest, CurrentRangeWithAndWithoutBooster) {
  struct Case {
    // present is BoosterPresent and asked is the range requested. range is the stored CurrentRange
    // and effective the RangeIndex used for the tables. Asked 12 falls back to 2 without a
    // booster. Asked 0 is raised to 2 and 20 is held at 11.
    int present, asked, range, effective;
    bool booster;
    double gain;
  };
  const Case cases[] = {
      {0, 12, 2, 2, false, 50}, {1, 12, 12, 2, true, 0.5}, {2, 12, 13, 2, true, 0.2}, {0, 0, 2, 2, false, 50},
      {0, 20, 11, 11, false, 250e6}, {0, 6, 6, 6, false, 25000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    State_StatoTypes.BoosterPresent = static_cast<uint8_t>(c.present);
    // Each row gives its effective range its own offset value, so register 23 shows which table
    // entry was sent.
    Scale_StPScale.CurrentOffsetDac[c.effective] = static_cast<uint16_t>(1900 + c.effective);
    SetCurrentRange_StPPanel(c.asked);
    EXPECT_EQ(P().CurrentRange, c.range);
    EXPECT_EQ(P().RangeIndex, c.effective);
    EXPECT_EQ(State_StatoTypes.BoosterActive, c.booster);
    EXPECT_DOUBLE_EQ(State_StatoTypes.CurrentGain, c.gain);
    EXPECT_EQ(SwitchState_StPSet_P1[23], 1900 + c.effective);
  }
}

TEST_F(StPPanelScaleTest, ChannelTwoRuleStoresTheFixedValueAndSendsNothing) {
  State_StatoTypes.ActiveChannel = 1;
  // A copy of the whole register image, compared at the end to show that no setter below sent
  // anything for channel 2.
  const std::vector<uint16_t> before(SwitchState_StPSet_P1, SwitchState_StPSet_P1 + kRegisters_StPTypes);
  SetElectrodeMode_StPPanel(1);
  SetRefToGround_StPPanel(true);
  SetStimToCE_StPPanel(true);
  SetRefToWE_StPPanel(true);
  SetClampGain_StPPanel(2);
  SetIRCompensation_StPPanel(true, 100);
  // A booster is made present so that the booster setter is refused because of the channel rule,
  // not because no booster is there.
  State_StatoTypes.BoosterPresent = 1;
  SetCurrentBooster_StPPanel(true);
  EXPECT_EQ(State_StatoTypes.ElectrodeMode, 0);
  EXPECT_FALSE(P().RefToGround || P().StimToCE || P().RefToWE || State_StatoTypes.BoosterActive);
  EXPECT_EQ(P().ClampGain, 0);
  EXPECT_FALSE(State_StatoTypes.IRCompensationOn);
  EXPECT_EQ(State_StatoTypes.IRCompensation, 0);
  EXPECT_EQ(std::vector<uint16_t>(SwitchState_StPSet_P1, SwitchState_StPSet_P1 + kRegisters_StPTypes), before);
}

TEST_F(StPPanelScaleTest, SubtractionSettersAndStimulusRangePerMode) {
  P().CurrentSubtractOn = true;
  SetSubtractionActive_StPPanel(true);
  SetSubtractionValue_StPPanel(1e-6);
  EXPECT_EQ(P().SubtractionPot, 1e-6);
  EXPECT_EQ(P().SubtractionInEffect, 1e-6);
  // Ending the subtraction clears both the pot value and the value in effect, and returns register
  // 42 to mid-scale.
  SetSubtractionActive_StPPanel(false);
  EXPECT_EQ(P().SubtractionPot, 0);
  EXPECT_EQ(P().SubtractionInEffect, 0);
  EXPECT_EQ(SwitchState_StPSet_P1[42], 32768);

  // SetStimInScale_StPPanel stores into StimInScalePot in mode 0 and into StimInScaleGal in mode
  // 1, so each mode keeps its own range.
  SetStimInScale_StPPanel(2);
  State_StatoTypes.AmplMode = 1;
  SetStimInScale_StPPanel(3);
  EXPECT_EQ(P().StimInScalePot, 2);
  EXPECT_EQ(P().StimInScaleGal, 3);
}
