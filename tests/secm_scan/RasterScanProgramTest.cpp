// The raster scans as a user records them on the simulated microscope: an
// alternating 3D scan chosen, typed and started in the Scan window stores
// one sweep per line in a new group, reverse lines filled from their end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "secm/control/SECMProcs.h"
#include "secm/scan/SECM3DScan.h"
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

bool ScanEnded() {
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) ||
         idleCalls > 400000;
}

// The raw readings of the first channel are the signals times the gain the
// program divides by.
void GainOfTheCurrent() {
  double scale = 0.0, offset = 0.0;
  SampleModel_SECMSim m = Sample_SECMSim();
  m.gains[0] = GetIGainDisk_SECMAmpl(scale, offset);
  SetSample_SECMSim(m);
}

}  // namespace

class RasterScanProgramTest : public ScanProgramFixture {};

TEST_F(RasterScanProgramTest, AnAlternating3DScanStoresOneSweepPerLine) {
  // A conducting band along YY under XX 0 .. 25 µm.
  sample.height = -5.0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = 25.0;
  sample.noise = 0.0;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        GainOfTheCurrent();
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(4)));
        return true;
      },
      [] {
        TypeValue(Dialog_SECMScan, Width_SECMScan, 40.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 5);
        TypeValue(Dialog_SECMScan, Height_SECMScan, 30.0);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 4);
        TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
        if (!Controls_SECMScan.alternate) Toggle(Dialog_SECMScan, Alternate_SECMScan);
        Note("set " + Num(Controls_SECMScan.xWidth) + " " + std::to_string(Controls_SECMScan.xSamples) + " " +
             Num(Controls_SECMScan.yWidth) + " " + std::to_string(Controls_SECMScan.ySamples) + " alternate " +
             std::to_string(Controls_SECMScan.alternate));
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
      ScanEnded,
      [] {
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " acquiring " +
             std::to_string(State_StimBase.Acquiring));
        Note("yy " + Num(std::round(motor_get_pos_SECMGlobal(5))));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    Note("groups " + std::to_string(f.Groups()) + " series " + std::to_string(f.SeriesIn(0)) + " sweeps " +
         std::to_string(f.SweepsIn(0, 1)));
    for (int32_t w = 1; w <= f.SweepsIn(0, 1); ++w) {
      const std::vector<float> v = scan_program::Reals(f, f.Trace(0, 1, w, 1));
      std::string line = "sweep " + std::to_string(w) + " points " + std::to_string(v.size()) + ":";
      // High over the band (XX 10, 20), low beside it (30, 40); XX 0 is
      // the band's edge, on the one side or the other by the direction.
      for (size_t i = 0; i < v.size(); ++i)
        line += std::isnan(v[i]) ? " nan" : i == 0 ? " edge" : (v[i] > 1e-9 ? " high" : " low");
      Note(line);
    }
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "set 40 5 30 4 alternate 1")) << all;
  EXPECT_TRUE(HasLine(seen, "flag 7")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 acquiring 0")) << all;
  EXPECT_TRUE(HasLine(seen, "yy 30")) << all;
  EXPECT_TRUE(HasLine(seen, "groups 1 series 1 sweeps 4")) << all;
  for (int32_t w = 1; w <= 4; ++w)
    EXPECT_TRUE(HasLine(seen, "sweep " + std::to_string(w) + " points 5: edge high high low low")) << all;
}

// A tilted sample: the Z piezo rises with a move uphill before the motor
// moves and goes down after a move downhill, once the motor has arrived.
TEST_F(RasterScanProgramTest, SlopeCorrectionsComeBeforeUphillAndAfterDownhillMoves) {
  static std::vector<std::string> order;
  static double z = 0.0;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(4)));
        return true;
      },
      [] {
        TypeValue(Dialog_SECMScan, Width_SECMScan, 40.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 5);
        TypeValue(Dialog_SECMScan, Height_SECMScan, 30.0);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 2);
        TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
        if (Controls_SECMScan.alternate) Toggle(Dialog_SECMScan, Alternate_SECMScan);
        // Back to XX start the surface rises (X slope below 0); towards
        // the second line it falls.
        TypeValue(Dialog_SECMScan, XSlope_SECMScan, -0.05);
        TypeValue(Dialog_SECMScan, YSlope_SECMScan, -0.02);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        z = piezo_get_z_pos_SECMGlobal();
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        // The Z piezo's moves (0.1 µm and more) in the states the scan
        // passes through.
        const uint8_t flag = ScanFlag_SECMScan();
        const double now = piezo_get_z_pos_SECMGlobal();
        std::string state = std::to_string(flag);
        if (std::fabs(now - z) >= 0.1) {
          state += " z" + Num(std::round((now - z) * 10.0) / 10.0);
          z = now;
        }
        if (order.empty() || order.back() != state) order.push_back(state);
        return (flag == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) || idleCalls > 400000;
      },
      [] {
        std::string all;
        for (const std::string& s : order) all += "[" + s + "]";
        Note("order " + all);
        Note("x " + Num(std::round(x_slope_inc_4 * 10.0) / 10.0) + " after " + std::to_string(x_slope_after_XX_2) +
             " y " + Num(std::round(y_slope_inc_5 * 10.0) / 10.0) + " after " + std::to_string(y_slope_after_YY_3));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile&) {});
  const std::string all = All(seen);
  // Line 2 starts back at XX start, 2 µm uphill: the piezo rises while
  // the scan holds before the XX move (state 7); YY goes 0.6 µm downhill:
  // the piezo goes down after the YY move (state 5).
  EXPECT_TRUE(HasLine(seen, "x 2 after 0 y -0.6 after 1")) << all;
  EXPECT_NE(all.find("[7 z2]"), std::string::npos) << all;
  EXPECT_NE(all.find("[5 z-0.6]"), std::string::npos) << all;
}
