// The AD measurements on every simulated interface kind (Tanq-A, Tanq-B,
// Loxar H, Loxar D), each with its own DA-to-AD timing, measuring a path
// of known gain, time constant and delay: the results are compared with
// what the simulated path holds, and the timing corrections are shown to
// matter (measured without them, phases and delays come out wrong).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "daq/LoxarDFixture.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "measure/ADMeasure.h"
#include "platform/tanq/TanqSim.h"

namespace {

struct Kind {
  const char* name;
  uint8_t board;  // the board layer's kind, also the row of the timing table
};
const Kind kKinds[] = {{"Tanq-A", TanqA_BoardKind},
                       {"Tanq-B", TanqB_BoardKind},
                       {"Loxar H", LoxarH_BoardKind},
                       {"Loxar D", LoxarD_BoardKind}};

class PathMeasureTest : public LoxarDFixture {
 protected:
  void TearDown() override {
    Close();
    LoxarDFixture::TearDown();
  }
  void Close() {
    Shutdown_Tanq();
    Reset_TanqSim();
    Shutdown_LoxarDInterface();
    ClearMountPoints_PMountTable();
    units.clear();
  }
  // Opens the interface kind with the path between DA 0 and AD 0 and loads
  // its timing corrections as the potentiostat layers do.
  void Open(const Kind& kind, const TanqSimPath& path) {
    TanqSimPath p = path;
    p.on = true;
    if (kind.board == LoxarD_BoardKind) {
      // A unit whose inputs read its outputs one to one: the path alone
      // stands between them.
      SimLoxarDConfig c = Single("100001000800000");
      c.gain = 1.0;
      c.offset = 0.0;
      for (int i = 0; i < 9; ++i) c.input_calibration_scale[i] = 0.0003125, c.input_calibration_offset[i] = 0.0;
      c.path = p;
      Mount(std::to_string(++mounts), c);
      RemoveFakeClock();  // the layer's FIFO check waits on the real clock
      InitModule_Tanq();
      ASSERT_TRUE(InitInterface_Tanq(LoxarD_BoardKind)) << ErrorText_TanqBase;
      InstallFakeClock(2000.0, 1.5e9);
      Now_PClock = ElapsedSeconds;
    } else {
      TanqSimConfig c;
      c.board = kind.board == TanqA_BoardKind ? TanqA_TanqSim : kind.board == TanqB_BoardKind ? TanqB_TanqSim
                                                                                              : TanqH_TanqSim;
      c.cell.noise = 0.0;
      c.path = p;
      Configure_TanqSim(c);
      InitModule_Tanq();
      ASSERT_TRUE(InitInterface_Tanq(kind.board)) << ErrorText_TanqBase;
    }
    InitModule_ADMeasure();
    GetCorrections_ADMeasure(kind.board, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                             SampleCorrection_ADMeasure);
  }
  int32_t mounts = 0;
  static void NoCorrections() {
    GetCorrections_ADMeasure(NoBoard_BoardKind, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure,
                             OutputFilterTau_ADMeasure, SampleCorrection_ADMeasure);
  }
  // The path's response as the simulation computes it: the fraction of a
  // step from -1 V to +1 V still to go at the samples 0, 1, 2 after it.
  static void StepFractions(const Kind& kind, const TanqSimPath& path, double interval, double (&fraction)[3]) {
    TanqPath p;
    TanqSimPath q = path;
    q.on = true;
    p.Reset(q, BoardTiming_TanqPath(kind.board));
    p.Output(0.0, -1.0);
    p.Output(1.0e-3, 1.0);
    for (int32_t k = 0; k < 3; ++k) fraction[k] = (1.0 - p.Input(1.0e-3 + k * interval) / path.gain) / 2.0;
  }
};

TEST_F(PathMeasureTest, GainRiseAndTimeConstantOfAFirstOrderPath) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TanqSimPath fast;
    fast.order = 1;
    fast.gain = 0.8;
    fast.tau = 5.0e-6;
    Open(kind, fast);
    if (HasFatalFailure()) return;
    EXPECT_NEAR(0.8, Gain_ADMeasure(0, 0, 1.0, 1.0e-4), 0.8 * 2e-3);
    EXPECT_NEAR(0.8, Gain_ADMeasure(0, 0, -2.0, 1.0e-4), 0.8 * 2e-3);  // an inverted wave, the same gain
    double gain = 0, y1 = 0, y2 = 0, y3 = 0;
    RiseTime_ADMeasure(0, 0, 1.0, 1.0e-5, gain, y1, y2, y3);
    EXPECT_NEAR(0.8, gain, 0.8 * 3e-3);
    double expect[3];
    StepFractions(kind, fast, 1.0e-5, expect);
    EXPECT_NEAR(expect[0], y1, 0.01);
    EXPECT_NEAR(expect[1], y2, 0.01);
    EXPECT_NEAR(expect[2], y3, 0.01);
    EXPECT_GT(y1, y2);
    EXPECT_GT(y2, y3);
    Close();

    TanqSimPath slow = fast;
    slow.tau = 60.0e-6;
    Open(kind, slow);
    if (HasFatalFailure()) return;
    for (bool decaying : {false, true}) {
      double tau = 0, amplitude = 0, base = 0;
      EXPECT_TRUE(TimeConstant_ADMeasure(0, 0, 1.0, 1.0e-5, 1, decaying, tau, amplitude, base)) << decaying;
      EXPECT_NEAR(60.0e-6, tau, 60.0e-6 * 0.03) << decaying;
      EXPECT_NEAR(0.8, base, 0.02) << decaying;
    }
    Close();
  }
}

TEST_F(PathMeasureTest, DelayAndPhaseComeOutRightOnlyWithTheCorrections) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TanqSimPath path;
    path.order = 1;
    path.gain = 0.8;
    path.tau = 20.0e-6;
    path.delay = 15.0e-6;
    Open(kind, path);
    if (HasFatalFailure()) return;
    const double interval = 1.0e-5;
    // The path's own crossing of the half-level after the step; the
    // interface's filters add their own lag, which the delay measurement
    // does not take off.
    const TanqSimTiming timing = BoardTiming_TanqPath(kind.board);
    const double lag = timing.outputTau + timing.inputStages * timing.inputTau;
    const double crossing = path.delay + path.tau * std::log(2.0);
    Gain_ADMeasure(0, 0, 1.0, interval);
    const double delay = DelayTime_ADMeasure(SumArray_ADMeasure, 0, 50, 0, 0, interval);
    EXPECT_NEAR(crossing + lag, delay, 1.0e-6);
    NoCorrections();
    const double uncorrected = DelayTime_ADMeasure(SumArray_ADMeasure, 0, 50, 0, 0, interval);
    EXPECT_GT(std::fabs(uncorrected - (crossing + lag)), 1.0e-6);
    GetCorrections_ADMeasure(kind.board, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                             SampleCorrection_ADMeasure);

    Close();

    // Sines of 20 and 50 points per cycle (5 and 2 kHz) through a
    // second-order path, which leaves little above half the sample rate to
    // fold back: gain and phase of the path and of the interface's filters,
    // which this measurement keeps.
    TanqSimPath second;
    second.order = 2;
    second.gain = 0.8;
    second.fo = 4000.0;
    second.q = 0.8;
    second.delay = 15.0e-6;
    Open(kind, second);
    if (HasFatalFailure()) return;
    for (int32_t points : {20, 50}) {
      const double w = 2.0 * M_PI / (points * interval), x = w / (2.0 * M_PI * second.fo);
      const std::complex<double> h = second.gain / std::complex<double>(1.0 - x * x, x / second.q) *
                                     std::polar(1.0, -w * second.delay) /
                                     std::complex<double>(1.0, w * timing.outputTau) /
                                     std::pow(std::complex<double>(1.0, w * timing.inputTau), timing.inputStages);
      double gain = 0, phase = 0;
      GainAndPhase_ADMeasure(0, 0, 1.0, interval, points, 10, gain, phase);
      EXPECT_NEAR(std::abs(h), gain, std::abs(h) * 3e-3) << points;
      EXPECT_NEAR(0.0, std::remainder(phase - std::arg(h) * 180.0 / M_PI, 360.0), 0.3) << points;
      NoCorrections();
      GainAndPhase_ADMeasure(0, 0, 1.0, interval, points, 10, gain, phase);
      EXPECT_GT(std::fabs(std::remainder(phase - std::arg(h) * 180.0 / M_PI, 360.0)), 1.0) << points;
      GetCorrections_ADMeasure(kind.board, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure,
                               OutputFilterTau_ADMeasure, SampleCorrection_ADMeasure);
    }
    Close();
  }
}

}  // namespace
