// The surface-tracked 3D scan as a user records it on the simulated
// microscope with a shear-force unit: Z tracking switched on in the
// "Constant Distance Modes" window, the scan started in the Scan window,
// the tracked height of a tilted plane stored line by line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "secm/control/SECMProcs.h"
#include "secm/control/SECMShearForce.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm/scan/SECMZTrack3D.h"
#include "secm_scan/ShearForceScanFixture.h"

using scan_program::Num;

namespace {

void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

DialogRecord& CD() { return ConstDistModesDescr_SECMShearForce; }

int32_t waits = 0;
bool Waited(bool done) {
  AdvanceFakeClock(0.05);
  return done || ++waits > 400000;
}

constexpr double kHeight = -20.0, kSlopeX = 0.02, kSlopeY = -0.01;

}  // namespace

class ZTrack3DProgramTest : public ShearForceScanFixture {};

TEST_F(ZTrack3DProgramTest, TheTrackedHeightOfATiltedPlaneIsStoredLineByLine) {
  sample.height = kHeight;
  sample.slopeX = kSlopeX;
  sample.slopeY = kSlopeY;
  sample.noise = 0.002;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Constant Distance Modes"); },
      [] {
        // Surface tracking on the shear-force amplitude: 0.5 V is 1 µm
        // above the sample.
        PickEntry(CD(), Mode_SFItem, 1);
        Press(CD(), RegAmpl_SFItem);
        TypeValue(CD(), SetPoint_SFItem, 0.5);
        Toggle(CD(), Track_SFItem);
        Note("tracking " + std::to_string(IsZTrackActive_SECMShearForce()));
        waits = 0;
        return true;
      },
      [] { return Waited(waits >= 200); },
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(17)));
        return true;
      },
      [] {
        TypeValue(Dialog_SECMScan, Width_SECMScan, 100.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 101);
        TypeValue(Dialog_SECMScan, Height_SECMScan, 100.0);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 11);
        TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
        Note("set " + Num(Controls_SECMScan.xWidth) + " " + std::to_string(Controls_SECMScan.xSamples) + " " +
             Num(Controls_SECMScan.yWidth) + " " + std::to_string(Controls_SECMScan.ySamples) + " speed " +
             Num(SpeedAndDirection_SECMScan) + " height " + Num(std::round(ProbeHeight_SECMSim() * 10.0) / 10.0));
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("flag " + std::to_string(ScanFlag_SECMScan()) + " inputs " +
             std::to_string(ScanParam_SECMZTrack3D.NumberOfInputs));
        waits = 0;
        return true;
      },
      [] {
        return Waited(ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal());
      },
      [] {
        waits = 0;
        return true;
      },
      [] { return Waited(waits >= 100); },
      [] {
        // The stop resumed the tracking where the scan ended.
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " acquiring " +
             std::to_string(State_StimBase.Acquiring) + " tracking " +
             std::to_string(IsZTrackActive_SECMShearForce()) + " height " +
             Num(std::round(ProbeHeight_SECMSim() * 10.0) / 10.0));
        return true;
      },
  };
  const std::vector<std::string> seen = RecordWithUnit(steps, [](StoredFile& f) {
    const SeriesRecord* series = f.Series(0, 1);
    if (series == nullptr) return;
    Note("series " + std::string(series->SeriesLabel) + " sweeps " + std::to_string(f.SweepsIn(0, 1)) +
         " traces " + std::to_string(f.TracesIn(0, 1, 1)) + " record " + std::to_string(series->Scan.ScanMode));
    const TraceRecord* z = f.Trace(0, 1, 1, 3);
    if (z != nullptr) Note("z unit " + std::string(z->YUnit) + " x " + std::string(z->XUnit) + " " + Num(z->XInterval));
    // The tracked height: the plane (1 µm above it) under point i of line
    // w, X = i µm and Y = 10 (w - 1) µm from the corner (the Y motor runs
    // against the stage's Y, its axis sign -1), within 0.05 µm.
    int32_t off = 0, lengths = 0;
    std::string offs;
    for (int32_t w = 1; w <= f.SweepsIn(0, 1); ++w) {
      const std::vector<float> v = scan_program::Reals(f, f.Trace(0, 1, w, 3));
      if (v.size() != 101) continue;
      ++lengths;
      for (size_t i = 0; i < v.size(); ++i) {
        const double plane = kHeight + kSlopeX * double(i) + kSlopeY * -10.0 * double(w - 1) + 1.0;
        if (!(std::fabs(v[i] * 1e6 - plane) <= 0.05)) {
          if (++off < 8) offs += " " + std::to_string(w) + ":" + std::to_string(i) + "=" + Num(v[i] * 1e6);
        }
      }
    }
    Note("lines of 101 " + std::to_string(lengths) + " off " + std::to_string(off) + offs);
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "tracking 1")) << all;
  EXPECT_TRUE(HasLine(seen, "set 100 101 100 11 speed 10 height 1")) << all;
  EXPECT_TRUE(HasLine(seen, "flag 7 inputs 3")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 acquiring 0 tracking 1 height 1")) << all;
  EXPECT_TRUE(HasLine(seen, "series ZTrack3D sweeps 11 traces 3 record 17")) << all;
  EXPECT_TRUE(HasLine(seen, "z unit m x m 1e-06")) << all;
  EXPECT_TRUE(HasLine(seen, "lines of 101 11 off 0")) << all;
}

// The controller aborts a line program (its scan state 3) while the line's
// last point waits in its buffer: the scan stops there, the line's sweep
// stored, and no next line starts.
TEST_F(ZTrack3DProgramTest, AnAbortedLineProgramEndsTheScan) {
  sample.height = kHeight;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Constant Distance Modes"); },
      [] {
        PickEntry(CD(), Mode_SFItem, 1);
        Press(CD(), RegAmpl_SFItem);
        TypeValue(CD(), SetPoint_SFItem, 0.5);
        Toggle(CD(), Track_SFItem);
        waits = 0;
        return true;
      },
      [] { return Waited(waits >= 200); },
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(17)));
        return true;
      },
      [] {
        TypeValue(Dialog_SECMScan, Width_SECMScan, 20.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 21);
        TypeValue(Dialog_SECMScan, Height_SECMScan, 20.0);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 3);
        TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        waits = 0;
        return true;
      },
      [] {
        if (!Waited(ScanFlag_SECMScan() == 2 && ScanParam_SECMZTrack3D.PointCount == 20)) return false;
        // One point to go: it arrives while the program reports its abort.
        max_write_par_uchar(HandleCPU_SECMGlobal, 18, 4, 3);
        AdvanceFakeClock(0.3);
        Note("aborted at line " + std::to_string(ScanParam_SECMZTrack3D.CurrentLine));
        waits = 0;
        return true;
      },
      [] { return Waited(waits >= 100); },
      [] {
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " line " +
             std::to_string(ScanParam_SECMZTrack3D.CurrentLine) + " acquiring " +
             std::to_string(State_StimBase.Acquiring));
        return true;
      },
  };
  const std::vector<std::string> seen = RecordWithUnit(steps, [](StoredFile& f) {
    Note("sweeps " + std::to_string(f.SweepsIn(0, 1)));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "aborted at line 0")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 line 0 acquiring 0")) << all;
  EXPECT_TRUE(HasLine(seen, "sweeps 1")) << all;
}
