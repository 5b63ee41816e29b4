// The constant-distance 3D scan as a user runs it on the simulated
// microscope: every point approached by the controller, measured at the
// distance and stored as the signal, the surface height and the z slope.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMConstDist.h"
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

}  // namespace

class ConstDistProgramTest : public ScanProgramFixture {};

TEST_F(ConstDistProgramTest, EveryPointIsApproachedMeasuredAndStored) {
  sample.height = -5.0;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(7)));
        return true;
      },
      [] {
        TypeValue(Dialog_SECMScan, Width_SECMScan, 20.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 3);
        TypeValue(Dialog_SECMScan, Height_SECMScan, 10.0);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 2);
        TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
        TypeValue(Dialog_SECMScan, Distance_SECMScan, 1.0);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) ||
               idleCalls > 400000;
      },
      [] {
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " line " +
             std::to_string(ScanParam_SECMConstDist.line) + " point " + std::to_string(ScanParam_SECMConstDist.point));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    Note("series " + std::to_string(f.AllSeries()) + " sweeps " + std::to_string(f.SweepsIn(0, 1)) + " traces " +
         std::to_string(f.TracesIn(0, 1, 1)));
    for (int32_t w = 1; w <= f.SweepsIn(0, 1); ++w)
      for (int32_t k = 1; k <= f.TracesIn(0, 1, w); ++k) {
        const std::vector<float> v = scan_program::Reals(f, f.Trace(0, 1, w, k));
        std::string line = "sweep " + std::to_string(w) + " trace " + std::to_string(k) + ":";
        for (float x : v) line += " " + Num(x);
        Note(line);
      }
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "flag 4")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 line 2 point 3")) << all;
  EXPECT_TRUE(HasLine(seen, "series 1 sweeps 2 traces 3")) << all;
  // The surface 5 µm below the probe's start, the approach ending at its
  // break value a little above it: every point's height, in metres.
  for (const char* w : {"1", "2"}) {
    const std::string heights = std::string("sweep ") + w + " trace 2:";
    bool found = false;
    for (const std::string& l : seen)
      if (l.rfind(heights, 0) == 0) {
        found = true;
        EXPECT_EQ(l.find("nan"), std::string::npos) << l;
        for (size_t at = l.find(':') + 1; at < l.size();) {
          const size_t next = l.find(' ', at + 1);
          const double z = std::stod(l.substr(at + 1, next - at - 1));
          EXPECT_LT(z, -3e-6) << l;
          EXPECT_GT(z, -5e-6) << l;
          at = next;
        }
      }
    EXPECT_TRUE(found) << all;
  }
}

TEST(ConstDistTest, HeightsAndApproachSteps) {
  // A surface at Z 0 is stored as 1e-10 m, never as 0.
  EXPECT_EQ(StoredHeight_SECMConstDist(0.0), 1e-10);
  EXPECT_EQ(StoredHeight_SECMConstDist(-4.0), -4e-6);
  // The approach steps down: 10 V over 100 µm, 10 nm a step.
  const SECMHardware saved = HW_SECMGlobal;
  HW_SECMGlobal.ZPiezoRange = 100.0;
  HW_SECMGlobal.ZPiezoVoltMin = 0.0;
  HW_SECMGlobal.ZPiezoVoltMax = 10.0;
  HW_SECMGlobal.PiezoDirZ = 1;
  EXPECT_NEAR(ApproachStep_SECMConstDist(1e-8), -1000.0, 1e-9);
  HW_SECMGlobal.PiezoDirZ = -1;
  EXPECT_NEAR(ApproachStep_SECMConstDist(1e-8), 1000.0, 1e-9);
  HW_SECMGlobal = saved;
}
