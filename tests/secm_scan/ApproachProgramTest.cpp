// The approach curves as a user records them in the whole program on the
// simulated microscope: the tip-down and the pull-up chosen, typed and
// started in the Scan window or by a protocol, the triggered tip-down
// started by its caller, their series read back from the data file, and
// the returns to the start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm/scan/SECMTriggeredTD.h"
#include "shell/MainMenus.h"
#include "secm_scan/ScanProgramFixture.h"
#include "tests/window/ScreenLinesFixture.h"

using scan_program::Num;

namespace {

void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

bool Idle() {
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) ||
         idleCalls > 400000;
}

// Raw readings are the signals times the gain the program divides by.
void MatchGains() {
  double scale = 0.0, offset = 0.0;
  SampleModel_SECMSim m = Sample_SECMSim();
  m.gains[0] = GetIGainDisk_SECMAmpl(scale, offset);
  SetSample_SECMSim(m);
}

std::string Rounded(double v, double step) { return Num(std::round(v / step) * step); }

double Ratio(double distance) { return TipCurrentRatio_SECMSim(distance, true, 5.0); }

// The tip's current far from the sample: large enough that the stop band's
// whole microvolts do not move the stop by a sample.
constexpr double kIInf = 1e-7;

// The height of the first sample of an approach in 0.1 µm steps from h0
// whose current is above 1.1 times the current at h0.
double StopHeight(double h0) {
  for (int32_t n = 1; n < 100000; ++n)
    if (Ratio(h0 - 0.1 * n) > 1.1 * Ratio(h0)) return h0 - 0.1 * n;
  return 0.0;
}

// Watches a running tip-down on every pass: strokes begun, draw-backs,
// and where motor and piezo stand after the first draw-back.
struct Watch {
  uint8_t last = 0;
  bool relaxing = false;
  int32_t strokes = 0, drawbacks = 0;
  bool Pass() {
    AdvanceFakeClock(0.05);
    const uint8_t flag = ScanFlag_SECMScan();
    if (flag == 2 && last != 2) {
      ++strokes;
      if (strokes == 1)
        Note("stroke rt " + std::to_string(int32_t(Parameter_SECMSim(16, 36, 4))) + " " +
             std::to_string(int32_t(Parameter_SECMSim(16, 40, 4))) + " " +
             std::to_string(Parameter_SECMSim(18, 6, 2)) + " " + std::to_string(Parameter_SECMSim(18, 8, 2)));
    }
    if (RelaxPiezoIsRunning_SECMGlobal && !relaxing) {
      relaxing = true;
      ++drawbacks;
    } else if (relaxing && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) {
      relaxing = false;
      if (drawbacks == 1)
        Note("after the draw-back zz " + Rounded(motor_get_pos_SECMGlobal(6), 0.1) + " piezo " +
             Rounded(piezo_get_z_pos_SECMGlobal(), 0.1) + " height " + Rounded(ProbeHeight_SECMSim(), 0.1));
    }
    last = flag;
    return Idle() && !relaxing;
  }
};
Watch watch;

// The stored tip-down: sweeps, record, x axis, and how its points follow
// the simulated curve back from the stop height.
void CheckTipDown(StoredFile& f, double stop, int32_t checked) {
  const SeriesRecord* series = f.Series(0, 1);
  if (series == nullptr) return;
  const SECMScanRecord& r = series->Scan;
  Note("series " + std::string(series->SeriesLabel) + " sweeps " + std::to_string(f.SweepsIn(0, 1)) + " record " +
       std::to_string(r.ScanMode) + " " + std::to_string(r.ScanAxis) + " stop " + Num(r.StopLevel));
  const TraceRecord* t = f.Trace(0, 1, 1, 1);
  if (t == nullptr) return;
  Note("trace " + std::string(t->XUnit) + " " + Num(t->XInterval) + " " + std::to_string(t->DataPoints));
  const std::vector<float> v = scan_program::Reals(f, t);
  int32_t off = 0, missing = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (!std::isfinite(v[i])) ++missing;
    const double expected = kIInf * Ratio(stop + 0.1 * double(i));
    if (int32_t(i) < checked && !(std::fabs(v[i] - expected) <= 1e-4 * expected)) ++off;
  }
  Note("values off " + std::to_string(off) + " missing " + std::to_string(missing));
}

}  // namespace

class ApproachProgramTest : public ScanProgramFixture {};

TEST_F(ApproachProgramTest, PullUpRecordsTheWithdrawCurveAndGoesBack) {
  // A 10 µm tip 20 µm above a conductor, readings with 1 % noise.
  sample.height = -20.0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = 0.0;
  sample.noise = 0.01;
  static double d = 0.0;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        MatchGains();
        d = ProbeHeight_SECMSim();
        Note("start piezo " + Rounded(piezo_get_z_pos_SECMGlobal(), 0.01));
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(11)));
        TypeValue(Dialog_SECMScan, Width_SECMScan, 10.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 1001);
        Note("set " + Num(Controls_SECMScan.xWidth) + " " + std::to_string(Controls_SECMScan.xSamples) + " " +
             Num(SpeedAndDirection_SECMScan));
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("rt " + std::to_string(Parameter_SECMSim(16, 48, 4)) + " " + std::to_string(Parameter_SECMSim(18, 6, 2)) +
             " " + std::to_string(Parameter_SECMSim(18, 8, 2)) + " flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
      Idle,
      [] {
        Note("ended piezo " + Rounded(piezo_get_z_pos_SECMGlobal(), 0.01) + " default speed " +
             Num(SECMSettings_SECMGlobal.DefaultSpeed));
        Toggle(Dialog_SECMScan, GoBack_SECMScanItem);
        return true;
      },
      Idle,
      [] {
        Note("back piezo " + Rounded(piezo_get_z_pos_SECMGlobal(), 0.01) + " flag " +
             std::to_string(ScanFlag_SECMScan()));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    const SeriesRecord* series = f.Series(0, 1);
    if (series == nullptr) return;
    const SECMScanRecord& r = series->Scan;
    Note("series " + std::string(series->SeriesLabel) + " sweeps " + std::to_string(f.SweepsIn(0, 1)) + " record " +
         std::to_string(r.ScanMode) + " " + std::to_string(r.ScanAxis) + " stop " + Num(r.StopLevel) + " slope " +
         Num(r.XSlope) + " increment " + Num(r.XIncrement));
    const TraceRecord* t = f.Trace(0, 1, 1, 1);
    if (t == nullptr) return;
    Note("trace " + std::string(t->XUnit) + " " + Num(t->XInterval) + " " + std::to_string(t->DataPoints));
    const std::vector<float> v = scan_program::Reals(f, t);
    int32_t off = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      const double expected = 1e-9 * TipCurrentRatio_SECMSim(d + 0.01 * double(i), true, 5.0);
      if (!(std::fabs(v[i] - expected) <= 0.0105 * expected)) ++off;
    }
    Note("values off " + std::to_string(off));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "start piezo 0")) << all;
  EXPECT_TRUE(HasLine(seen, "set 10 1001 1")) << all;
  EXPECT_TRUE(HasLine(seen, "rt 1000 11982 1 flag 1")) << all;
  EXPECT_TRUE(HasLine(seen, "ended piezo 10 default speed 500")) << all;
  EXPECT_TRUE(HasLine(seen, "back piezo 0 flag 0")) << all;
  EXPECT_TRUE(HasLine(seen, "series PullUp sweeps 1 record 11 4 stop 0 slope 0 increment 0")) << all;
  EXPECT_TRUE(HasLine(seen, "trace m 1e-08 1001")) << all;
  EXPECT_TRUE(HasLine(seen, "values off 0")) << all;
}

TEST_F(ApproachProgramTest, TipDownApproachesInStrokesAndStopsAtTheSurface) {
  // A 10 µm tip 75 µm above a conductor, no noise: the first stroke of
  // 50 µm ends 25 µm above it; after the draw-back the second stroke finds
  // the surface.
  sample.height = -75.0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = 0.0;
  sample.iInfinity = kIInf;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        MatchGains();
        watch = Watch{};
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(1)));
        PickEntry(Dialog_SECMScan, ApproachMode_SECMScan, 0);
        PickEntry(Dialog_SECMScan, BreakKind_SECMScan, 0);
        TypeValue(Dialog_SECMScan, Speed_SECMScan, -10.0);
        TypeValue(Dialog_SECMScan, Accuracy_SECMScan, 10.0);
        Note("set " + Num(Controls_SECMScan.xWidth) + " " + std::to_string(Controls_SECMScan.xSamples) + " " +
             Num(SpeedAndDirection_SECMScan));
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      [] { return watch.Pass(); },
      [] {
        Note("strokes " + std::to_string(watch.strokes) + " draw-backs " + std::to_string(watch.drawbacks) +
             " stop height " + Rounded(ProbeHeight_SECMSim(), 0.01));
        return true;
      },
  };
  const double stop = StopHeight(75.0);
  const std::vector<std::string> seen = Record(steps, [stop](StoredFile& f) { CheckTipDown(f, stop, 50); });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "set 50 501 -10")) << all;
  EXPECT_TRUE(HasLine(seen, "stroke rt 5000000 -10000 11892 1")) << all;
  EXPECT_NEAR(stop, 17.8, 1e-9);
  // The first stroke ended 50 µm down with the piezo at its end, 25 µm
  // above the conductor; the draw-back kept that height.
  EXPECT_TRUE(HasLine(seen, "after the draw-back zz -50 piezo 0 height 25")) << all;
  EXPECT_TRUE(HasLine(seen, "strokes 2 draw-backs 1 stop height 17.8")) << all;
  EXPECT_TRUE(HasLine(seen, "series TipDown sweeps 1 record 1 4 stop 10")) << all;
  EXPECT_TRUE(HasLine(seen, "trace m 1e-07 501")) << all;
  EXPECT_TRUE(HasLine(seen, "values off 0 missing 0")) << all;
}

TEST_F(ApproachProgramTest, ASurfaceFoundAtTheStrokesLastPointEndsTheApproach) {
  // The probe so high that the first stroke's last point (the 501st,
  // 50 µm down) is the first outside the band: the approach ends there
  // instead of driving a new stroke into the sample.
  double low = 55.0, high = 200.0;
  for (int32_t i = 0; i < 200; ++i) {
    const double mid = 0.5 * (low + high);
    (Ratio(mid - 49.95) > 1.1 * Ratio(mid) ? low : high) = mid;
  }
  const double h0 = 0.5 * (low + high);
  sample.height = -h0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = 0.0;
  sample.iInfinity = kIInf;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        MatchGains();
        watch = Watch{};
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(1)));
        TypeValue(Dialog_SECMScan, Speed_SECMScan, -10.0);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      [] { return watch.Pass(); },
      [] {
        Note("strokes " + std::to_string(watch.strokes) + " draw-backs " + std::to_string(watch.drawbacks));
        return true;
      },
  };
  const std::vector<std::string> seen =
      Record(steps, [h0](StoredFile& f) { CheckTipDown(f, h0 - 50.0, 501); });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "strokes 1 draw-backs 0")) << all;
  EXPECT_TRUE(HasLine(seen, "values off 0 missing 0")) << all;
}

TEST_F(ApproachProgramTest, ASurfaceFoundWithinTheFirstStrokeIsTheCurvesFirstPoint) {
  // 30 µm above a conductor: the first stroke of 50 µm finds the surface
  // after k points; the curve keeps those, the newest (the stop) at point 0.
  sample.height = -30.0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = 0.0;
  sample.iInfinity = kIInf;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        MatchGains();
        watch = Watch{};
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(1)));
        TypeValue(Dialog_SECMScan, Speed_SECMScan, -10.0);
        TakeNotebookLines();
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      [] { return watch.Pass(); },
      [] {
        Note("strokes " + std::to_string(watch.strokes) + " draw-backs " + std::to_string(watch.drawbacks));
        for (const std::string& l : TakeNotebookLines()) Note("said " + l);
        return true;
      },
  };
  const double stop = StopHeight(30.0);
  const int32_t k = int32_t(std::lround((30.0 - stop) / 0.1)) + 1;
  const std::vector<std::string> seen = Record(steps, [stop, k](StoredFile& f) { CheckTipDown(f, stop, k); });
  const std::string all = All(seen);
  EXPECT_GT(k, 1);
  EXPECT_LT(k, 501);
  EXPECT_TRUE(HasLine(seen, "strokes 1 draw-backs 0")) << all;
  EXPECT_TRUE(HasLine(seen, "said --> Tip Down started")) << all;
  EXPECT_TRUE(HasLine(seen, "series TipDown sweeps 1 record 1 4 stop 10")) << all;
  EXPECT_TRUE(HasLine(seen, "trace m 1e-07 " + std::to_string(k))) << all;
  EXPECT_TRUE(HasLine(seen, "values off 0 missing 0")) << all;
}

// Pull Up chosen after the tip-down, nothing typed: the window shows the
// mode's own samples and height and the speed they make (100 points a
// second), and the first Start runs.
TEST_F(ApproachProgramTest, PullUpChosenAfterTheTipDownStartsAsShown) {
  sample.height = -20.0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = 0.0;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(1)));
        TypeValue(Dialog_SECMScan, Speed_SECMScan, -50.0);
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(11)));
        Note("shown " + Num(Controls_SECMScan.xWidth) + " " + std::to_string(Controls_SECMScan.xSamples) + " " +
             Num(SpeedAndDirection_SECMScan));
        TakeNotebookLines();
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
      Idle,
      [] {
        for (const std::string& l : TakeNotebookLines()) Note("said " + l);
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    const TraceRecord* t = f.Trace(0, 1, 1, 1);
    if (t != nullptr) Note("trace " + std::to_string(t->DataPoints));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "shown 1 1001 0.1")) << all;
  EXPECT_TRUE(HasLine(seen, "flag 1")) << all;
  EXPECT_TRUE(HasLine(seen, "said --> PullUp started")) << all;
  for (const std::string& l : seen) EXPECT_EQ(l.find("too many samples"), std::string::npos) << l;
  EXPECT_TRUE(HasLine(seen, "trace 1001")) << all;
}

TEST_F(ApproachProgramTest, AProtocolStartsTheTipDownAndGoesOnAfterItsEnd) {
  // The protocol's second event raises the ZZ motor by 100 µm: once, after
  // the approach, which left the motor 50 µm lower after its draw-back.
  sample.height = -75.0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = 0.0;
  sample.iInfinity = kIInf;
  char events[256];
  std::snprintf(events, sizeof events, "%-33s( 0.000s): TipDown\n%-33s( 0.000s): rel, zz=0.1m\n",
                "Tipmira", "Tipmira");
  protocols = std::string("PROTOCOL-FILE 9\n\nPROTOCOL  \"Approach\"\n") + events;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        MatchGains();
        watch = Watch{};
        Note("start zz " + Rounded(motor_get_pos_SECMGlobal(6), 0.01) + " piezo " +
             Rounded(piezo_get_z_pos_SECMGlobal(), 0.01));
        return true;
      },
      [] { return Choose(Bar_MainMenus.ProtocolMenu, "Execute Approach"); },
      [] { return watch.Pass() && !State_StimBase.ProtocolRunning && idleCalls > 50; },
      [] {
        Note("protocol ended: strokes " + std::to_string(watch.strokes) + " stop height " +
             Rounded(ProbeHeight_SECMSim(), 0.01) + " zz " + Rounded(motor_get_pos_SECMGlobal(6), 0.01));
        Toggle(Dialog_SECMScan, GoBack_SECMScanItem);
        return true;
      },
      Idle,
      [] {
        Note("back zz " + Rounded(motor_get_pos_SECMGlobal(6), 0.01) + " piezo " +
             Rounded(piezo_get_z_pos_SECMGlobal(), 0.01) + " flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    Note("series " + std::to_string(f.AllSeries()));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "start zz 0 piezo 0")) << all;
  EXPECT_TRUE(HasLine(seen, "protocol ended: strokes 2 stop height 117.8 zz 50")) << all;
  EXPECT_TRUE(HasLine(seen, "back zz 0 piezo 0 flag 0")) << all;
  EXPECT_TRUE(HasLine(seen, "series 1")) << all;
}

TEST_F(ApproachProgramTest, TriggeredTipDownStepsTheMotorAndReadsEachPoint) {
  // 10 µm in 10 steps of the ZZ motor from 30 µm above a conductor.
  sample.height = -30.0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = 0.0;
  static double d = 0.0;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        MatchGains();
        d = ProbeHeight_SECMSim();
        // 1001 steps over 10 µm at 1 µm/s are too many.
        ScanParam_SECMScan.ScanMode = 12;
        ScanParam_SECMScan.ChannelCount = 1;
        TriggeredTipDownParams& p = ScanParam_SECMTriggeredTD;
        p = TriggeredTipDownParams{};
        p.Height = 10.0;
        p.Speed = 1.0;
        p.StartZZ = motor_get_pos_SECMGlobal(6);
        p.Samples = 1001;
        Note("too many " + std::to_string(DoStartScan_SECMTriggeredTD()) + " flag " +
             std::to_string(ScanFlag_SECMScan()));
        p.Samples = 10;
        Note("started " + std::to_string(DoStartScan_SECMTriggeredTD()));
        return true;
      },
      Idle,
      [] {
        for (const std::string& l : NotebookLines())
          if (l.rfind("Tipmira: too many", 0) == 0) Note(l);
        Note("ended zz " + Rounded(motor_get_pos_SECMGlobal(6), 0.01) + " led " + std::to_string(LedOn_SECMSim()));
        DoGotoStart_SECMTriggeredTD();
        return true;
      },
      Idle,
      [] {
        Note("back zz " + Rounded(motor_get_pos_SECMGlobal(6), 0.01));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    const SeriesRecord* series = f.Series(0, 1);
    if (series == nullptr) return;
    const TraceRecord* t = f.Trace(0, 1, 1, 1);
    if (t == nullptr) return;
    Note("series " + std::to_string(f.AllSeries()) + " trace " + std::string(t->XUnit) + " " + Num(t->XInterval) +
         " " + std::to_string(t->DataPoints));
    const std::vector<float> v = scan_program::Reals(f, t);
    int32_t off = 0;
    for (size_t n = 0; n < v.size(); ++n) {
      const double expected = 1e-9 * Ratio(d - (10.0 - double(n)));
      if (!(std::fabs(v[n] - expected) <= 1e-4 * expected)) ++off;
    }
    Note("values off " + std::to_string(off));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "too many 0 flag 0")) << all;
  EXPECT_NE(all.find("Tipmira: too many samples. Max samples = 1000"), std::string::npos) << all;
  EXPECT_TRUE(HasLine(seen, "started 1")) << all;
  EXPECT_TRUE(HasLine(seen, "ended zz -10 led 0")) << all;
  EXPECT_TRUE(HasLine(seen, "back zz 0")) << all;
  EXPECT_TRUE(HasLine(seen, "series 1 trace m 1e-06 11")) << all;
  EXPECT_TRUE(HasLine(seen, "values off 0")) << all;
}
