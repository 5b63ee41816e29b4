#include <cmath>
#include <memory>

#include "tests/lockin/LockInFixture.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

class LockInCalcTest : public LockInFixture {
 protected:
  // 5 ms constant, then 20 ms of sine (1 ms cycle, 10 mV) at 10 us; the
  // response is that of an admittance g + jb; result traces of Real(Y),
  // Imag(Y), Phase and Avg in slots 2 to 5.
  void Record(double g, double b, int32_t average = 1, int32_t skip = 0) {
    seq = LockInSeq({-0.005, 0.020});
    StimChannel* stim = ChannelOf(seq, 1);
    stim->SineAverage = average;
    stim->SineSkip = skip;
    for (int16_t kind : {RealY_LockIn, ImagY_LockIn, Phase_LockIn, Avg_LockIn}) Result(seq, kind);
    MakeSweep();
    parent = Response(2500);
    for (int32_t j = 0; j < 2000; ++j) {
      const double angle = 2.0 * kPi * j / 100.0;
      parent->TraceData[500 + j] = static_cast<float>(0.01 * (g * std::sin(angle) + b * std::cos(angle)));
    }
    real = ResultTrace(3, RealY_LockIn, 25, 2);
    imag = ResultTrace(4, ImagY_LockIn, 25, 3);
    phase = ResultTrace(5, Phase_LockIn, 25, 4);
    avg = ResultTrace(6, Avg_LockIn, 2500, 5);
  }
  Stimulation* seq = nullptr;
  TraceRecord *parent = nullptr, *real = nullptr, *imag = nullptr, *phase = nullptr, *avg = nullptr;
};

TEST_F(LockInCalcTest, ASineResponseGivesItsAdmittanceCycleByCycle) {
  Record(3e-6, 2e-6);
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, seq, false, false));
  // The constant segment's five groups are NaN, the sine's twenty carry
  // the admittance.
  for (int32_t k = 0; k < 5; ++k) EXPECT_TRUE(std::isnan(real->TraceData[k])) << k;
  for (int32_t k = 5; k < 25; ++k) {
    EXPECT_NEAR(real->TraceData[k], 3e-6, 3e-13) << k;
    EXPECT_NEAR(imag->TraceData[k], 2e-6, 3e-13) << k;
    EXPECT_NEAR(phase->TraceData[k], std::atan(2.0 / 3.0) * 180.0 / kPi, 1e-4) << k;
  }
  // The sweep's means, kept in double, hold to what 4-byte samples carry.
  const LockInContext& c = *DefaultContext_LockInCalc;
  EXPECT_NEAR(c.sumX2 / 3e-6, 1.0, 1e-8);
  EXPECT_NEAR(c.sumY2 / 2e-6, 1.0, 1e-8);
  EXPECT_DOUBLE_EQ(real->XInterval, 1e-3);
  EXPECT_DOUBLE_EQ(real->YRange, S().LockIn_YRange_RealY);
  // The averaged cycle: n points, the mean of the cycles fed.
  ASSERT_EQ(avg->LoadedPoints, 100);
  EXPECT_EQ(c.cyclesFed, 20);
  EXPECT_NEAR(avg->TraceData[25], 0.01 * 3e-6, 1e-12);
  EXPECT_NEAR(avg->TraceData[0], 0.01 * 2e-6, 1e-12);
}

TEST_F(LockInCalcTest, SkippedCyclesCountInWholeGroups) {
  // m = 3 and 2 cycles to skip: one group skipped; 20 cycles hold 6 groups.
  Record(3e-6, 2e-6, 3, 2);
  real->LoadedPoints = 8;
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, seq, false, false));
  const LockInContext& c = *DefaultContext_LockInCalc;
  EXPECT_EQ(c.groupsToSkip, 1);
  EXPECT_EQ(c.groupsDone, 1 + 6);  // one constant group of 300 points, then 6
  EXPECT_TRUE(std::isnan(real->TraceData[1]));
  for (int32_t k = 2; k < 7; ++k) EXPECT_NEAR(real->TraceData[k], 3e-6, 3e-13) << k;
  EXPECT_EQ(real->TraceData[7], 0.0f);
}

TEST_F(LockInCalcTest, BadTimingEndsTheComputationWithoutResults) {
  Record(3e-6, 2e-6);
  StimChannel* stim = ChannelOf(seq, 1);
  for (double cycle : {1e-7, 2.0}) {  // 0 and 200000 points per cycle
    stim->SineCycle = cycle;
    EXPECT_FALSE(ComputeSweep_LockIn(series, sweep, seq, false, false)) << cycle;
    EXPECT_EQ(real->TraceData[10], 0.0f);
  }
  // A stimulus trace in an empty slot: a Notebook line, the theoretical
  // stimulus serves.
  stim->SineCycle = 1e-3;
  stim->VChannel = 9;
  stim->SineSkip = 1;
  Notebook();
  EXPECT_TRUE(ComputeSweep_LockIn(series, sweep, seq, false, false));
  const std::vector<std::string> lines = Notebook();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("## LockIn: Vmon trace not found ##"), std::string::npos);
  EXPECT_NEAR(real->TraceData[10], 3e-6, 3e-13);
}

TEST_F(LockInCalcTest, PhasesFoldIntoAFullTurnWhenAsked) {
  struct Case {
    double x, y, expected;
  };
  S().LockIn_PhaseRange180 = false;
  for (const Case& k : {Case{-1, 0, 180}, Case{1, -1, 315}, Case{1, 1, 45}, Case{-1, -1, 225}})
    EXPECT_NEAR(AlignPhase_LockInCalc(std::atan(k.y / k.x) * 180.0 / kPi, k.x, k.y), k.expected, 1e-9)
        << k.x << " " << k.y;
  S().LockIn_PhaseRange180 = true;
  EXPECT_NEAR(AlignPhase_LockInCalc(-45.0, 1, -1), -45.0, 1e-12);
}

TEST_F(LockInCalcTest, CalibrationModelsAndChecks) {
  // PL phase with G = 0 and omega C-slow = Gs.
  auto context = std::make_unique<LockInContext>();
  *context = LockInContext{};
  context->gSeries = 1e-6;
  context->omegaCSlow = 1e-6;
  PLPhaseComp_LockInCalc = 2;
  EXPECT_TRUE(SetupPWLinear_LockInCalc(*context));
  EXPECT_NEAR(context->plPhase, 270.0, 1e-9);
  EXPECT_NEAR(context->plA, 1.0, 1e-12);
  EXPECT_NEAR(context->plB, 2.0, 1e-12);
  // 4-pole Butterworth at its corner.
  EXPECT_NEAR(ButterworthPhase_LockInCalc(1.0), 180.0, 1e-9);
  EXPECT_NEAR(ButterworthAtt_LockInCalc(1.0), 1.0 / (1.848 * 0.765), 1e-12);
  // A stimulus trace at 250 points per cycle is refused.
  Stimulation* s = LockInSeq({0.025}, 2.5e-3);
  StimChannel* stim = ChannelOf(s, 1);
  stim->VChannel = 2;
  QueueButton_PModal("OK");
  EXPECT_FALSE(ValidSeries_LockInCalc(s, stim, ChannelOf(s, 2), nullptr, false, false, 1));
  EXPECT_NE(Alerts().at(0).find("\"Stimulus trace\" requires that points-per-cycle is a multiple of 4."),
            std::string::npos);
}

TEST_F(LockInCalcTest, AMeasuredCalibrationAtZeroDrivingVoltageKeepsTheOldOne) {
  Record(1e-7, 0.0);
  CriticalParams_LockInCalc.attenuation = 0.9;
  CriticalParams_LockInCalc.phase = 3.0;
  S().LockIn_IntAttenuation = 0.9;
  CalibrationFlag_LockInCalc = true;
  QueueButton_PModal("OK");
  EXPECT_TRUE(ComputeSweep_LockIn(series, sweep, seq, false, false));
  CalibrationFlag_LockInCalc = false;
  EXPECT_NE(Alerts().at(0).find("V-membrane cannot be zero."), std::string::npos);
  EXPECT_DOUBLE_EQ(CriticalParams_LockInCalc.attenuation, 0.9);
  EXPECT_DOUBLE_EQ(CriticalParams_LockInCalc.phase, 3.0);
  EXPECT_DOUBLE_EQ(S().LockIn_IntAttenuation, 0.9);
}

TEST_F(LockInCalcTest, TheStoredBlockGoesToEveryStateOfTheSeries) {
  MakeSweep();
  S().LockIn_TotAttenuation = 2.5;
  S().LockIn_LMode = 3;
  EXPECT_TRUE(StoreValues_LockIn(7));
  AmplStateRecord* state = GetState_AmplTree(7, 1);
  ASSERT_NE(state, nullptr);
  EXPECT_DOUBLE_EQ(state->LockIn.TotalAttenuation, 2.5);
  EXPECT_EQ(state->LockIn.LockInMode, 3);
  EXPECT_FALSE(StoreValues_LockIn(8));
}

// With the recorded stimulus as reference the quadrature is the reference a
// quarter cycle earlier, also when the points per cycle are not a multiple
// of 4 (the impedance scan's two channels halve the points of a cycle), and
// the admittance keeps its magnitude down to the 4 points per cycle of an
// impedance scan's highest frequencies, wherever the samples fall on the
// sine (the recorded potential lags the output by part of an interval).
TEST_F(LockInCalcTest, ARecordedStimulusServesAsReferenceAtAnyPointsPerCycle) {
  S().LockIn_Calibration = 2;
  const double g = 3e-6, b = 2e-6;
  const struct {
    int32_t n;
    double lag;  // degrees
  } kCases[] = {{100, 0.0}, {102, 0.0}, {98, 0.0}, {4, 0.0}, {4, 45.0}, {4, 17.0}, {8, 0.0}, {8, 30.0}, {12, 8.0}};
  for (const auto& c : kCases) {
    const int32_t n = c.n;
    SCOPED_TRACE(testing::Message() << n << " points per cycle, " << c.lag << " degrees");
    // Five cycles at rest, then twenty of the sine.
    const int32_t cycles = 20, rest = 5 * n, points = rest + n * cycles;
    seq = LockInSeq({-rest * 1e-5, n * cycles * 1e-5}, n * 1e-5);
    StimChannel* stim = ChannelOf(seq, 1);
    stim->VChannel = 6;
    for (int16_t kind : {RealY_LockIn, ImagY_LockIn}) Result(seq, kind);
    MakeSweep();
    parent = Response(points);
    real = ResultTrace(3, RealY_LockIn, 5 + cycles, 2);
    imag = ResultTrace(4, ImagY_LockIn, 5 + cycles, 3);
    TraceRecord* volts = AddTrace(points, 6);
    for (int32_t j = 0; j < n * cycles; ++j) {
      const double angle = 2.0 * kPi * j / n - c.lag * kPi / 180.0;
      volts->TraceData[rest + j] = static_cast<float>(0.01 * std::sin(angle));
      parent->TraceData[rest + j] = static_cast<float>(0.01 * (g * std::sin(angle) + b * std::cos(angle)));
    }
    ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, seq, false, false));
    // The first sine cycle's quarter before lies at rest.
    for (int32_t k = 6; k < 5 + cycles; ++k) {
      EXPECT_NEAR(real->TraceData[k], g, 2e-3 * g) << k;
      EXPECT_NEAR(imag->TraceData[k], b, 2e-3 * g) << k;
    }
  }
}
