/*
 * Unit tests for the lock-in module, run on sequences built by the fixture's LockInSeq and Result
 * helpers. They cover the names and units of the result kinds, the defaults given to result
 * channels, the timing check on sine segments and on points per cycle, link checks on result
 * channels, the protocol event, square-wave amplitudes, and the series-model point formulas. Each
 * test queues the answer for the next modal question with QueueButton_PModal before calling the
 * function under test. It then checks the fields that changed and reads the shown alert texts back
 * with Alerts().
 */
#include <cstring>
#include <string>

#include "lockin/LockInCV.h"
#include "protocols/ProtBase.h"
#include "tests/lockin/LockInFixture.h"

class LockInTest : public LockInFixture {};

TEST_F(LockInTest, KindsNameLabelAndUnitTheirTraces) {
  struct Case {
    int16_t kind;
    const char* name;
    const char* unit;
    const char* ccUnit;
  };
  // Both expected units are one-character strings built from the module's constants, so the cases
  // compare against the same characters the module writes.
  const std::string ohm(1, kOhm_LockIn), degree(1, kDegree_LockIn);
  // Each case gives a kind, its name, its normal unit and its unit when the second GetYUnit
  // argument is true; for example, kind 4 switches from S to ohm and kind 14 switches from ohm to
  // S.
  for (const Case& k : {Case{1, "LockIn_CM", "F", "F"}, Case{4, "LockIn_Real(Y)", "S", ohm.c_str()},
                        Case{7, "LockIn_Avg", "A", "V"}, Case{11, "LockIn_Phase", degree.c_str(), degree.c_str()},
                        Case{14, "LockIn_Imp|Z|", ohm.c_str(), "S"}}) {
    char text[40] = "";
    GetName_LockIn(k.kind, text);
    EXPECT_STREQ(text, k.name);
    GetYUnit(k.kind, false, text);
    EXPECT_EQ(std::string(text), k.unit) << k.kind;
    GetYUnit(k.kind, true, text);
    EXPECT_EQ(std::string(text), k.ccUnit) << k.kind;
  }
  // The buffer starts non-empty, so the "-" results show that out-of-range kinds 15 and 0
  // overwrite it.
  char text[40] = "x";
  GetName_LockIn(15, text);
  EXPECT_STREQ(text, "-");
  GetYUnit(0, false, text);
  EXPECT_STREQ(text, "-");

  // AmplIndex 2 adds the "_2" suffix and AmplIndex 0 adds none. RecordingMode 4 turns the Real(Y)
  // unit into ohm, and kind 0 leaves the earlier label in place.
  TraceRecord trace{};
  trace.AmplIndex = 2;
  GetLabel_LockIn(&trace, RealY_LockIn);
  EXPECT_STREQ(trace.TraceLabel, "Real(Y)_2");
  EXPECT_STREQ(trace.YUnit, "S");
  trace.AmplIndex = 0;
  trace.RecordingMode = 4;
  GetLabel_LockIn(&trace, RealY_LockIn);
  EXPECT_STREQ(trace.TraceLabel, "Real(Y)");
  EXPECT_EQ(std::string(trace.YUnit), ohm);
  GetLabel_LockIn(&trace, 0);
  EXPECT_STREQ(trace.TraceLabel, "Real(Y)");
}

TEST_F(LockInTest, ResultChannelsCompressOneCycleGroupPerPoint) {
  Stimulation* s = LockInSeq({0.01});
  ChannelOf(s, 1)->SineAverage = 3;
  StimChannel* real = Result(s, RealY_LockIn);
  StimChannel* avg = Result(s, Avg_LockIn);
  Assign_Strings(real->BuildInstruction, "junk;kept");
  real->SineAverage = -5;
  GetStimDefaults_LockIn(s, real);
  GetStimDefaults_LockIn(s, avg);
  // A 1 ms cycle at 10 us is 100 points, and the stimulus averages 3 cycles, so each Real(Y) point
  // compresses 300 samples. Avg keeps factor 1, the negative SineAverage rises to 1, and only the
  // text from the first ';' of the build instruction remains.
  EXPECT_EQ(real->CompFactor, 300);
  EXPECT_EQ(real->SineAverage, 1);
  EXPECT_EQ(avg->CompFactor, 1);
  EXPECT_EQ(real->CompMode & 3u, 1u);
  EXPECT_STREQ(real->BuildInstruction, ";kept");
  EXPECT_STREQ(real->AdcUnit, "S");
  EXPECT_TRUE(IsLockInChannel_StimHooks(real));
}

TEST_F(LockInTest, TheTimingCheckAsksOnceAndAdjustsSegmentsToWholeCycles) {
  // 1 ms cycles: 10.00001 cycles pass, 10.1 become 10, 0.3 become one cycle.
  Stimulation* s = LockInSeq({0.0100000100, 0.0101, 0.0003});
  StimChannel* stim = ChannelOf(s, 1);
  // The check raises this negative cycle count to 1.
  stim->SineAverage = -5;
  QueueButton_PModal("Adjust it");
  EXPECT_TRUE(PgfCheck_LockIn(s, stim, false));
  EXPECT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(stim->SineAverage, 1);
  // 10.00001 cycles lies close enough to a whole count to stay as it is.
  EXPECT_DOUBLE_EQ(SegmentOf(stim, 1)->Duration, 0.0100000100);
  EXPECT_NEAR(SegmentOf(stim, 2)->Duration, 0.010, 1e-12);
  EXPECT_NEAR(SegmentOf(stim, 3)->Duration, 0.001, 1e-12);

  // Cancel keeps the misfits and fails; silent adjusts without a word.
  SegmentOf(stim, 2)->Duration = 0.0101;
  // This factor is not a whole number; the silent run below leaves it at 2.0.
  SegmentOf(stim, 3)->DeltaTFactor = 1.5;
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(PgfCheck_LockIn(s, stim, false));
  EXPECT_EQ(Alerts().size(), 1u);
  EXPECT_DOUBLE_EQ(SegmentOf(stim, 2)->Duration, 0.0101);
  // Passing true adjusts the misfits without asking, so no alert appears.
  EXPECT_TRUE(PgfCheck_LockIn(s, stim, true));
  EXPECT_TRUE(Alerts().empty());
  EXPECT_NEAR(SegmentOf(stim, 2)->Duration, 0.010, 1e-12);
  EXPECT_DOUBLE_EQ(SegmentOf(stim, 3)->DeltaTFactor, 2.0);
}

TEST_F(LockInTest, PointsPerCycleMustLieBetweenOneAndTheTablesSize) {
  Stimulation* s = LockInSeq({2.0});
  StimChannel* stim = ChannelOf(s, 1);
  stim->SineCycle = 1.00001;  // 100001 points at 10 us
  QueueButton_PModal("Adjust it");
  EXPECT_TRUE(PgfCheck_LockIn(s, stim, false));
  const std::vector<std::string> shown = Alerts();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown[0].find("Too many sine points per cycle for Lock In! Max = 100000 points. Do you want to adjust it?"),
            std::string::npos);
  // "Adjust it" shortens the cycle to exactly the 100000-point maximum.
  EXPECT_EQ(std::lround(stim->SineCycle / s->SampleInterval), 100000);

  // Silent: a larger cycle never passes; none at all fails with its alert.
  stim->SineCycle = 2.0;
  // A 2 s cycle is 200000 points, which a silent check refuses rather than adjusts.
  EXPECT_FALSE(PgfCheck_LockIn(s, stim, true));
  // A 1 us cycle at a 10 us interval rounds to zero points.
  stim->SineCycle = 1e-6;
  QueueButton_PModal("OK");
  EXPECT_FALSE(PgfCheck_LockIn(s, stim, false));
  EXPECT_NE(Alerts().at(0).find("LockIn: zero points per cycle!"), std::string::npos);
}

TEST_F(LockInTest, ResultChannelLinksAreCheckedBeforeTheyAreFollowed) {
  Stimulation* s = LockInSeq({0.01});
  StimChannel* r = Result(s, RealY_LockIn);
  struct Case {
    int32_t link;
    const char* alert;
  };
  // 9 names no channel, 3 the result channel itself, 4 an input whose own
  // LINK is no lock-in stimulus.
  StimChannel* other = Chan(s);
  other->LinkChannel = 4;
  for (const Case& k : {Case{9, "LINK channel does not exist."}, Case{3, "LINK channel does not exist."},
                        Case{4, "\"use for LockIn\" is not set in LINK channel of the ADC channel!"}}) {
    r->LinkChannel = k.link;
    QueueButton_PModal("OK");
    EXPECT_FALSE(ValidLockInChannel_LockIn(s, r, true)) << k.link;
    EXPECT_NE(Alerts().at(0).find(k.alert), std::string::npos) << k.link;
  }
  r->LinkChannel = 2;
  // Channel 2 is the fixture's input, and its own link is channel 1, the lock-in stimulus.
  EXPECT_TRUE(ValidLockInChannel_LockIn(s, r, false));
  // A stimulus trace needs manual calibration and a skipped cycle.
  StimChannel* stim = ChannelOf(s, 1);
  // Setting VChannel gives the stimulus a stimulus trace, which brings in the calibration and skip
  // rules below.
  stim->VChannel = 3;
  S().LockIn_Calibration = 0;
  QueueButton_PModal("OK");
  EXPECT_FALSE(ValidLockInChannel_LockIn(s, r, false));
  S().LockIn_Calibration = 2;
  QueueButton_PModal("OK");
  EXPECT_TRUE(ValidLockInChannel_LockIn(s, r, true));
  // The accepted check raises the skip count to one cycle.
  EXPECT_EQ(stim->SineSkip, 1);
  Alerts();
}

TEST_F(LockInTest, TheProtocolEventSetsRangesAboveZeroAndTheWriteFlag) {
  ProtocolEvent event{};
  auto& p = Params_ProtBase<LockInEventParams>(&event);
  // CM takes its positive range, GM keeps its old range because the new one is 0, and writeMode 1
  // sets the write flag while 2 clears it.
  p.setCmRange = p.setGmRange = true;
  p.cmRange = 1e-10;
  p.gmRange = 0.0;
  p.writeMode = 1;
  const double gm = S().LockIn_YRange_GM;
  EXPECT_TRUE(ExecuteLockIn_LockIn(&event));
  EXPECT_DOUBLE_EQ(S().LockIn_YRange_CM, 1e-10);
  EXPECT_DOUBLE_EQ(S().LockIn_YRange_GM, gm);
  EXPECT_TRUE(S().LockIn_WriteFlag);
  p.writeMode = 2;
  ExecuteLockIn_LockIn(&event);
  EXPECT_FALSE(S().LockIn_WriteFlag);
}

TEST_F(LockInTest, SquareAmplitudesFollowTheirModes) {
  Stimulation* s = LockInSeq({0.01});
  StimChannel* c = ChannelOf(s, 1);
  // In mode 2 the negative amplitude is the negated sine amplitude, -0.01.
  c->SquareCycleMode = 2;
  EXPECT_DOUBLE_EQ(GetSquareNegAmplitude_LockIn(c), -0.01);
  // Mode 1 reads the square's own duration factor and amplitudes.
  c->SquareCycleMode = 1;
  c->SineCycleMode = 0;
  c->SquareDurFactor = 0.3;
  c->SquarePosAmplitude = 0.02;
  c->SquareNegAmplitude = -0.005;
  EXPECT_DOUBLE_EQ(GetSquareNegAmplitude_LockIn(c), -0.005);
  EXPECT_DOUBLE_EQ(GetDurationFactor_LockIn(c), 0.3);
  EXPECT_DOUBLE_EQ(GetLockInTheoAmplitude_LockIn(c), 0.02);
}

TEST_F(LockInTest, CapacitanceAndConductanceOfTheSeriesModel) {
  // omega is 2π over a 1 ms cycle, about 6283.19 rad/s.
  const double omega = 6.283185307179585 / 1e-3;
  // For a=3 and b=4, the capacitance point is (3²+4²)/(ω·4) = 25/25132.7 ≈ 9.947e-4.
  EXPECT_NEAR(CVPoint_LockInCV(3, 4, omega), 25.0 / (omega * 4.0), 1e-10);
  EXPECT_NEAR(CVPoint_LockInCV(3, 4, omega), 9.947e-4, 1e-7);
  EXPECT_NEAR(GPPoint_LockInCV(3, 4), 25.0 / 3.0, 1e-5);
  // A zero b for CV, or a zero a for GP, gives NaN.
  EXPECT_TRUE(std::isnan(CVPoint_LockInCV(3, 0, omega)));
  EXPECT_TRUE(std::isnan(GPPoint_LockInCV(0, 4)));
}
