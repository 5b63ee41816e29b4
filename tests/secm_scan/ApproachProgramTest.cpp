// The approach curves as a user records them in the whole program on the
// simulated microscope: the pull-up chosen, typed and started in the Scan
// window, its series read back from the data file, and the return to the
// start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm_scan/ScanProgramFixture.h"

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
