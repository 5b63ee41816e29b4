// The fast 3D scan as a user records it on the simulated microscope: a
// tilted sample with a conducting disk imaged with the XY piezo stage at a
// constant height, one sweep per line, and the probe back at its corner.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMFast3D.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm_scan/ShearForceScanFixture.h"

using scan_program::Num;

namespace {

// Enters an integer count into dialog item i as the user would: the dialog's last value is stored
// under that item, then a macro item carrying the count is played back.
void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

// The raw readings of the first channel are the signals times the gain the
// program divides by.
void GainOfTheCurrent() {
  // Scale and offset only receive outputs of the gain query and are not used afterwards; the
  // simulator's first channel is given the disk current gain.
  double scale = 0.0, offset = 0.0;
  SampleModel_SECMSim m = Sample_SECMSim();
  m.gains[0] = GetIGainDisk_SECMAmpl(scale, offset);
  SetSample_SECMSim(m);
}

// The disk is centred 5 µm along X and 4 µm along Y from the scan corner, with a radius of 3 µm;
// the tip is 2 µm across.
constexpr double kDiskX = 5.0, kDiskY = 4.0, kDiskRadius = 3.0, kTip = 2.0;

}  // namespace

class Fast3DProgramTest : public ShearForceScanFixture {};

TEST_F(Fast3DProgramTest, ATiltedDiskIsImagedAtConstantHeight) {
  // The probe 1 µm above a plane rising 0.02 along X and falling 0.01 along
  // Y, a 2 µm tip, a conducting disk in an insulator, 1 % noise.
  sample.height = -1.0;
  // These slopes match the ones typed into the window below, so the compensated path follows the
  // sample's plane.
  sample.slopeX = 0.02;
  sample.slopeY = -0.01;
  sample.tipRadius = kTip / 2.0;
  sample.diskRadius = kDiskRadius;
  sample.diskX = kDiskX;
  sample.diskY = kDiskY;
  sample.noise = 0.01;
  // Static, so the captureless step lambdas can write the start position in one step and read it
  // back in a later one.
  static double startX = 0.0, startY = 0.0, startZ = 0.0;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        GainOfTheCurrent();
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(13)));
        return true;
      },
      [] {
        TypeValue(Dialog_SECMScan, Width_SECMScan, 10.0);
        // 101 points over 10 µm are 0.1 µm apart, and 11 lines over 10 µm are 1 µm apart.
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 101);
        TypeValue(Dialog_SECMScan, Height_SECMScan, 10.0);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 11);
        TypeValue(Dialog_SECMScan, StepTime_SECMScan, 0.01);
        TypeValue(Dialog_SECMScan, XSlope_SECMScan, 0.02);
        TypeValue(Dialog_SECMScan, YSlope_SECMScan, -0.01);
        // Toggle flips the box, so it is only clicked when alternation is still off.
        if (!Controls_SECMScan.alternate) Toggle(Dialog_SECMScan, Alternate_SECMScan);
        Note("set " + Num(Controls_SECMScan.xWidth) + " " + std::to_string(Controls_SECMScan.xSamples) + " " +
             Num(Controls_SECMScan.yWidth) + " " + std::to_string(Controls_SECMScan.ySamples) + " step " +
             Num(Controls_SECMScan.stepTime) + " alternate " + std::to_string(Controls_SECMScan.alternate));
        startX = piezo_get_x_pos_SECMGlobal();
        startY = piezo_get_y_pos_SECMGlobal();
        startZ = piezo_get_z_pos_SECMGlobal();
        // Rounded to 0.01 µm so that the simulated 1 µm gap prints as "height 1" in spite of
        // noise.
        Note("height " + Num(std::round(ProbeHeight_SECMSim() * 100.0) / 100.0));
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        // Ends once the scan is idle and the piezo relaxation is done, or after 400000 idle calls
        // so a hung scan cannot stall the test.
        return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal) || idleCalls > 400000;
      },
      [] {
        // The go-back: the piezos where the scan started.
        auto off = [](double a, double b) { return std::to_string(std::fabs(a - b) < 0.01); };
        Note("probe " + Num(std::round(ProbeHeight_SECMSim() * 100.0) / 100.0));
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " acquiring " +
             std::to_string(State_StimBase.Acquiring) + " corner " + off(piezo_get_x_pos_SECMGlobal(), startX) +
             off(piezo_get_y_pos_SECMGlobal(), startY) + off(piezo_get_z_pos_SECMGlobal(), startZ));
        return true;
      },
  };
  const std::vector<std::string> seen = RecordWithUnit(steps, [](StoredFile& f) {
    const SeriesRecord* series = f.Series(0, 1);
    if (series == nullptr) return;
    Note("groups " + std::to_string(f.Groups()) + " sweeps " + std::to_string(f.SweepsIn(0, 1)) + " record " +
         std::to_string(series->Scan.ScanMode));
    int32_t inside = 0, outside = 0, off = 0, lengths = 0;
    std::string offs;
    for (int32_t w = 1; w <= f.SweepsIn(0, 1); ++w) {
      const TraceRecord* t = f.Trace(0, 1, w, 1);
      if (t == nullptr) continue;
      // The first sweep's units, as checked below: X in metres with a 1e-7 m step, which is 0.1
      // µm, and the signal in amperes.
      if (w == 1) Note("x " + std::string(t->XUnit) + " " + Num(t->XInterval) + " " + std::string(t->YUnit));
      const std::vector<float> v = scan_program::Reals(f, t);
      if (v.size() == 101) ++lengths;
      for (size_t i = 0; i < v.size(); ++i) {
        // Point i of line w lies at X = 0.1 i, Y = w - 1 from the corner.
        const double r = std::hypot(0.1 * double(i) - kDiskX, double(w - 1) - kDiskY);
        double expected = 0.0;
        // Points within one tip width of the disk's edge are skipped, because the current there
        // lies between the two plateau values.
        if (r < kDiskRadius - kTip) {
          expected = 1.5778e-9;
          ++inside;
        } else if (r > kDiskRadius + kTip) {
          expected = 0.5335e-9;
          ++outside;
        } else {
          continue;
        }
        // Allows 1.2 % against the sample's 1 % noise; written as a negated test so that a NaN
        // reading also counts as off.
        if (!(std::fabs(v[i] - expected) <= 0.012 * expected)) {
          ++off;
          // Only the first nine deviating points are listed, to keep the note readable.
          if (off < 10) offs += " " + std::to_string(w) + ":" + std::to_string(i) + "=" + Num(v[i]);
        }
      }
    }
    Note("lines of 101 " + std::to_string(lengths) + " off " + std::to_string(off) + offs);
    Note("inside " + std::to_string(inside > 0) + " outside " + std::to_string(outside > 0));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "set 10 101 10 11 step 0.01 alternate 1")) << all;
  EXPECT_TRUE(HasLine(seen, "height 1")) << all;
  // Flag 7 is the state read right after the start toggle; "corner 111" further down needs all
  // three piezos back at their start.
  EXPECT_TRUE(HasLine(seen, "flag 7")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 acquiring 0 corner 111")) << all;
  EXPECT_TRUE(HasLine(seen, "groups 1 sweeps 11 record 13")) << all;
  EXPECT_TRUE(HasLine(seen, "x m 1e-07 A")) << all;
  EXPECT_TRUE(HasLine(seen, "lines of 101 11 off 0")) << all;
  EXPECT_TRUE(HasLine(seen, "inside 1 outside 1")) << all;
  EXPECT_TRUE(HasLine(seen, "probe 1")) << all;
}
