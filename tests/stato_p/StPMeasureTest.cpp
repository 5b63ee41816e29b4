/*
 * Tests the Stato P self-test steps against the simulated head, each run on board 1 with analogue
 * errors chosen in the fixture's head model. A test runs one step, or a chain in which a later
 * step uses what an earlier one found. It then checks the measured values in Results_StPProtocol
 * and the correction globals named Loc*. Some tests also check the text that reached the protocol
 * or the test notebook. The continue and abort hooks are plain functions counting calls in
 * file-level counters, so each test resets its counter before installing one.
 */
#include "potentiostat/stato_p/StPMeasure.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cmath>

#include "daq/Tanq.h"
#include "measure/ChirpReal.h"
#include "measure/TestIO.h"
#include "stato_p/StPMeasureFixture.h"

namespace {

class StPMeasureTest : public StPMeasureFixture {};

// Counts calls to ContinueOnThird; a test must zero it before installing the hook.
int continueCalls = 0;
// Returns false on the first two calls and true from the third on.
bool ContinueOnThird() { return ++continueCalls >= 3; }
int abortCalls = 0;
// Returns false on the first call and true on every later one, so a step finishes one index before
// it ends.
bool AbortAfterFirst() { return ++abortCalls > 1; }

TEST_F(StPMeasureTest, ReadingsOnTheMuxAreCorrectedWithThePairInUse) {
  LocMuxGain = 2.0;
  LocMuxOffset = -0.5;
  LocMuxX100Gain = 0.01;
  LocMuxX100Offset = -1.0;
  double v = 1.5;
  // With the x1 pair the offset is added and then the gain is applied: (1.5 + -0.5) * 2.0 = 2.0.
  CorrectOffsetForMux_StPMeasure(v);
  EXPECT_DOUBLE_EQ(v, 2.0);
  LocMuxX100Active = true;
  v = 3.0;
  // With the x100 pair the same steps give (3.0 + -1.0) * 0.01 = 0.02.
  CorrectOffsetForMux_StPMeasure(v);
  EXPECT_DOUBLE_EQ(v, 0.02);
  double g = 10.0;
  // A gain takes only the factor of the pair in use: 10 * 0.01 = 0.1.
  CorrectGainForMux_StPMeasure(g);
  EXPECT_DOUBLE_EQ(g, 0.1);

  // Only a mean read on the multiplexer's AD input is corrected.
  StatoPHeadAnalog a;
  a.ref10V = 4.0;
  Head(a);
  // Multiplexer channel 8 puts the simulated 4.0 V reference on AD 7, so the corrected mean is
  // (4.0 - 0.5) * 2.0 = 7.0.
  MuxChannel_StPSet(8);
  // The first part of the test left the x100 pair active, and this reading must use the x1 pair.
  LocMuxX100Active = false;
  double mean = 0.0, rms = 0.0;
  CorrectedMeanAndRms_StPMeasure(7, 0.2e-3, 512, mean, rms);
  EXPECT_NEAR(mean, (4.0 - 0.5) * 2.0, 1e-3);
  double raw = 0.0;
  // AD 6 is the fixture's current monitor input, not the multiplexer's AD 7, so its mean comes
  // back unchanged.
  MeanAndRms_ADMeasure(6, 0.2e-3, 512, raw, rms);
  CorrectedMeanAndRms_StPMeasure(6, 0.2e-3, 512, mean, rms);
  EXPECT_EQ(mean, raw);
}

TEST_F(StPMeasureTest, MuxStepTakesGainAndZeroFromTheReference) {
  StatoPHeadAnalog a;
  a.ref10V = 10.02;  // read 10.02 V above a zero of 0.01 V
  a.muxOffset = 0.01;
  Head(a);
  MuxTransfer_StPMeasure();
  const StatoPTestResults& r = Results_StPProtocol;
  EXPECT_NEAR(r.MuxTransfer[0].Gain.Value, 1.002, 2e-5);
  EXPECT_NEAR(r.MuxTransfer[0].Offset.Value, 0.01, 2e-4);
  EXPECT_NEAR(r.Ref10V.Value, 10.02, 2e-4);
  // The stored corrections invert the measured transfer: the gain as a reciprocal and the offset
  // negated.
  EXPECT_NEAR(LocMuxGain, 1.0 / 1.002, 2e-5);
  EXPECT_NEAR(LocMuxOffset, -0.01, 2e-4);
  EXPECT_NEAR(r.MuxTransfer[1].Gain.Value, 1.0, 2e-3);
  // The x100 path's gain of 100 gives a stored gain correction of 1/100.
  EXPECT_NEAR(r.MuxTransfer[2].Gain.Value, 100.0, 0.2);
  EXPECT_NEAR(LocMuxX100Gain, 0.01, 2e-5);
  // The reference, not the multiplexer, is off: the stimulus path keeps it.
  EXPECT_NEAR(LocStimScaleFactor[0], 1.002, 2e-4);
  // The section begins with a blank line and its heading.
  ASSERT_GE(Lines_Protocol().size(), 4u);
  EXPECT_EQ(Lines_Protocol()[1], "");
  EXPECT_EQ(Lines_Protocol()[2], "MuxTransfer");
}

TEST_F(StPMeasureTest, StepsFindTheHeadsMuxGainAndStimulusRanges) {
  StatoPHeadAnalog a;
  // A head scale of 1/52 on range 2 reads as 50/52 relative to 1/50, and the stored factor comes
  // out near 52.
  a.muxGain = 1.02;  // 1.05 would put the 10 V reference beyond the converter's 10.24 V
  a.stimScale[2] = 1.0 / 52.0;
  a.noise = 0.5e-3;
  a.seed = 7;
  Head(a);
  MuxTransfer_StPMeasure();
  StimScale_StPMeasure();
  const StatoPTestResults& r = Results_StPProtocol;
  EXPECT_NEAR(r.MuxTransfer[0].Gain.Value, 1.02, 1e-3);
  EXPECT_NEAR(r.StimScale[0].Gain.Value, 1.0, 2e-3);
  EXPECT_NEAR(r.StimScale[1].Gain.Value, 1.0, 5e-3);
  EXPECT_NEAR(r.StimScale[2].Gain.Value, 50.0 / 52.0, 0.01);
  EXPECT_NEAR(r.StimScale[3].Gain.Value, 1.0, 0.1);
  EXPECT_NEAR(LocStimScaleFactor[2], 52.0, 0.5);
  EXPECT_GT(r.StimScale[0].Noise.Value, 0.0);
}

TEST_F(StPMeasureTest, ContinueHookRepeatsAnIndexAndTheLastMeasurementStays) {
  StatoPHeadAnalog a;
  a.internalGround = 0.003;
  a.noise = 1e-3;
  Head(a);
  continueCalls = 0;
  DoContinueProc_StPMeasure = ContinueOnThird;
  InternalGround_StPMeasure();
  WriteLn_Protocol();  // ends the last value's line
  // The hook is asked once per pass, so three calls mean the index was measured three times.
  EXPECT_EQ(continueCalls, 3);
  const std::vector<std::string>& lines = Lines_Protocol();
  int written = 0;
  // Counts the protocol lines that start with "InternalGround ".
  for (const std::string& l : lines) written += l.rfind("InternalGround ", 0) == 0;
  EXPECT_EQ(written, 3);
  char value[20];
  // The value is formatted as the protocol writes it, so the last line must hold the final
  // measurement.
  std::snprintf(value, sizeof value, "%.3E", Results_StPProtocol.InternalGround.Value);
  EXPECT_NE(lines.back().find(value), std::string::npos);
  EXPECT_NEAR(Results_StPProtocol.InternalGround.Value, 0.003, 5e-4);
}

TEST_F(StPMeasureTest, AbortEndsAStepBetweenIndexes) {
  Head();
  abortCalls = 0;
  DoAbortProc_StPMeasure = AbortAfterFirst;
  // A sentinel that stays in place only if index 1 is never measured.
  Results_StPProtocol.StimScale[1].Gain.Value = -7.0;
  StimScale_StPMeasure();
  EXPECT_NEAR(Results_StPProtocol.StimScale[0].Gain.Value, 1.0, 2e-3);
  EXPECT_EQ(Results_StPProtocol.StimScale[1].Gain.Value, -7.0);
  // The factor keeps its start value of 1.0 when its index is skipped.
  EXPECT_EQ(LocStimScaleFactor[1], 1.0);
  // An aborted run starts no step.
  MuxTransfer_StPMeasure();
  // The abort holds across steps, so this result stays at its start value of 0.0.
  EXPECT_EQ(Results_StPProtocol.MuxTransfer[0].Gain.Value, 0.0);
}

TEST_F(StPMeasureTest, CorrectedGainRestoresTheCompensatingStimulusLevel) {
  Head();
  LocStimScaleOffset[1] = 0.01;
  LocStimScaleFactor[1] = 2.0;
  LocStimFilterOffset = 0.002;
  MuxChannel_StPSet(5);
  StimInScale_StPSet(1);
  const double g = CorrectedGain_StPMeasure(3, 7, 1.0, 0.2e-3, 1);
  // With stimulus index 1 the compensating DAC level is (0.01 + 0.002) * 2.0 * 5.0 = 0.12 V.
  EXPECT_NEAR(DacVolts_TanqSim(3), (0.01 + 0.002) * 2.0 * 5.0, 1e-3);
  EXPECT_NEAR(g, 0.2 * 2.0, 2e-3);  // with the stimulus path's factor
  // A level that is set first, so the check below shows the call replaced it.
  SetDacReal_Tanq(3, 0.7);
  const double raw = CorrectedGain_StPMeasure(3, 7, 1.0, 0.2e-3, kNoStimIndex_StPMeasure);
  EXPECT_NEAR(raw, 0.2, 2e-3);
  EXPECT_NEAR(DacVolts_TanqSim(3), 0.0, 1e-3);  // where the square wave left it
}

TEST_F(StPMeasureTest, DacSearchesConvergeOrEndHeldAtALimit) {
  StatoPHeadAnalog a;
  a.initDacOffset = 0.0123;
  a.subtrDacOffset = -0.0345;
  Head(a);
  InitDacAndSubtrDacOffsets_StPMeasure();
  const StatoPTestResults& r = Results_StPProtocol;
  // The searched offsets cancel the head's DAC offsets, so each comes out with the opposite sign.
  EXPECT_NEAR(r.InitDacOffset.Value, -0.0123, 1e-3);
  EXPECT_NEAR(r.SubtrDacOffset.Value, 0.0345, 1e-3);
  EXPECT_EQ(LocInitDacOffset, r.InitDacOffset.Value);
  EXPECT_EQ(LocSubtrDacOffset, r.SubtrDacOffset.Value);

  struct Case {
    double target;
    bool rising;
    double code;
  };
  // The init DAC reaches +-10.24 V; these targets lie beyond it.
  const Case cases[] = {{20.0, true, 65535}, {-20.0, true, 0}, {20.0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    MuxChannel_StPSet(11);
    double code = 0.0;
    int32_t iterations = 0;
    bool found = false;
    // Each search starts from midscale.
    code = 32768;
    EXPECT_TRUE(DoFindDacValue_StPMeasure(7, c.target, InitDacValue_StPSet, Dac16_StPMeasure, code, found, c.rising,
                                          0.05, iterations, false));
    EXPECT_TRUE(found);
    EXPECT_EQ(code, c.code);
    // Even an unreachable target must end within 100 iterations.
    EXPECT_LE(iterations, 100);
  }
}

TEST_F(StPMeasureTest, SmallTargetsRunTheFineStage) {
  StatoPHeadAnalog a;
  a.initDacOffset = 0.0004;
  Head(a);
  // The fine stage aims at the x1 zero reading of the multiplexer step.
  Results_StPProtocol.MuxTransfer[1].Offset.Value = 0.0005;
  LocMuxX100Gain = 0.01;  // as the multiplexer step finds it
  for (double target : {0.0005, 0.001}) {
    SCOPED_TRACE(target);
    MuxChannel_StPSet(11);
    ClearWords_StatoPHeadSim();
    double code = 0.0;
    bool found = false;
    FindDacValue_StPMeasure(7, target, InitDacValue_StPSet, Dac16_StPMeasure, code, found, true, 0.05);
    EXPECT_TRUE(found);
    EXPECT_FALSE(LocMuxX100Active);
    // The x100 switch (register 27 bit 2) went on only for the small target.
    bool x100 = false;
    // The register number is taken from bits 8 to 13 of each word sent to the head, and the switch
    // from bit 6.
    for (uint16_t w : Words_StatoPHeadSim()) x100 = x100 || (((w >> 8) & 0x3F) == 26 && (w & 0x40) != 0);
    EXPECT_EQ(x100, target < 0.001);
    // The code, turned back into volts and shifted by the head's 0.4 mV offset, must hit the
    // target within 1/3200 V.
    EXPECT_NEAR(Dac16ToVolt_StPSet(code) + 0.0004, target, 1.0 / 3200.0);
  }
}

TEST_F(StPMeasureTest, FilterParametersAndTheirRangeError) {
  double tau, gain, frequency, settle;
  ASSERT_TRUE(GetFilterParameters_StPMeasure(0, tau, gain, frequency, settle, false));
  EXPECT_EQ(tau, 4e-3);
  EXPECT_EQ(gain, 10e-3);
  EXPECT_EQ(frequency, 10);
  EXPECT_EQ(settle, 0.1);
  // Index 7 with the last flag true gives 50000 Hz.
  ASSERT_TRUE(GetFilterParameters_StPMeasure(7, tau, gain, frequency, settle, true));
  EXPECT_EQ(frequency, 50000);
  // Index 8 lies outside the table: the call fails and shows exactly one alert.
  EXPECT_FALSE(GetFilterParameters_StPMeasure(8, tau, gain, frequency, settle, false));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Range Error"});
}

TEST_F(StPMeasureTest, StimulusFilterAndInitDacStepsOnTheNominalHead) {
  StatoPHeadAnalog a;
  a.stimFilterGain[3] = 0.92;
  a.stimFilterOffset = 0.004;
  Head(a);
  MuxTransfer_StPMeasure();
  StimFilter_StPMeasure();
  const StatoPTestResults& r = Results_StPProtocol;
  EXPECT_NEAR(r.StimFilter[3].Gain.Value, 0.92, 2e-3);
  EXPECT_NEAR(r.StimFilter[0].Offset.Value, 0.004, 5e-4);
  // 8 / 7.92 is the reciprocal of the mean of eight gains, seven of 1 and one of 0.92.
  EXPECT_NEAR(LocStimFilterFactor, 8.0 / 7.92, 2e-3);
  EXPECT_NEAR(LocStimFilterOffset, -0.004, 5e-4);

  InitDac_StPMeasure();
  InitSubtrDac_StPMeasure();
  EXPECT_NEAR(r.InitDacFactor[0].Gain.Value, -1.024, 2e-3);
  EXPECT_NEAR(r.InitDacFactor[1].Gain.Value, 1.024, 2e-3);
  // 0.9765625 is 1 / 1.024, the reciprocal of the measured gain's magnitude.
  EXPECT_NEAR(LocInitDacFactor[0], 0.9765625, 2e-3);
  EXPECT_NEAR(LocInitDacFactor[1], 0.9765625, 2e-3);
  EXPECT_NEAR(LocInitSubtrDacFactor[0], 0.9765625, 2e-3);
  EXPECT_NEAR(LocInitSubtrDacFactor[1], 0.9765625, 2e-3);
}

TEST_F(StPMeasureTest, StimulusFilterTauFindsTheHeadsCorners) {
  StatoPHeadAnalog a;
  const double corners[8] = {25, 500, 2500, 5000, 15000, 60000, 200000, 0};
  for (int i = 0; i < 8; ++i) a.stimFilterCorner[i] = corners[i];
  a.noise = 0.5e-3;
  Head(a);
  MuxTransfer_StPMeasure();
  // Write mode 1 sends the step's report into the cleared notebook, which Lines() reads.
  // WriteLn_TestIO then ends its last line.
  TestWriteMode_ADMeasure = 1;
  ClearNotebook();
  StimFilterTau_StPMeasure();
  WriteLn_TestIO();
  const StatoPTestResults& r = Results_StPProtocol;
  for (int i = 0; i <= 4; ++i) {
    // Each corner frequency f maps to the time constant 1 / (2 pi f).
    const double tau = 1.0 / (2.0 * M_PI * corners[i]);
    EXPECT_NEAR(r.StimFilterFreq[i].Tau.Value, tau, 0.1 * tau) << i;
    EXPECT_NEAR(r.StimFilterFreq[i].Base.Value, 1.0, 0.01) << i;
    EXPECT_NEAR(r.StimFilterFo[i].Fo.Value, corners[i], 0.1 * corners[i]) << i;
    EXPECT_EQ(r.StimFilterFo[i].Q.Value, 1.0);
  }
  // The bypass has no corner in the band: reported, and the step goes on.
  int failures = 0;
  for (const std::string& line : Lines()) failures += line == "Error in FindMinus3db";
  EXPECT_GE(failures, 1);
}

TEST_F(StPMeasureTest, ChirpThatOverloadsIsReportedAndTheStepGoesOn) {
  StatoPHeadAnalog a;
  // At a gain of 3, 5 V of chirp reads as 15 V, beyond the converter's 10.24 V.
  a.muxGain = 3.0;  // 5 V of chirp reads past the converter's range
  Head(a);
  TestWriteMode_ADMeasure = 1;
  ClearNotebook();
  // The 256-point chirp must be in ChirpRealArray before the measurement uses it.
  MakeChirp_ChirpReal(256, ChirpRealArray);
  MuxChannel_StPSet(0);
  StimInScale_StPSet(0);
  StimulusFilter_StPSet(1);
  FilterTest entry{};
  GetMinus3db_StPMeasure(entry, 3, 7, 5.0, 100e-6, 300.0, 0, -1);
  WriteLn_TestIO();
  std::vector<std::string> lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Error in Chirp Acquire"), lines.end());
  // The entry started zeroed, so a Q of 1.0 shows the step still filled it after the failed
  // acquisition.
  EXPECT_EQ(entry.Q.Value, 1.0);
}

}  // namespace
