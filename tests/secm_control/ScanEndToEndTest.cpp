// A 2D line recorded end to end on the simulated microscope as a user does
// it: the Motors window from the "Tipmira" menu moves the probe absolutely
// to the line's start 5 µm above the surface, the Positions window is
// brought up, the Scan window records a 2D line on the XX axis, the main
// loop runs on the fake clock until the line ends, the Positions window
// shows the trail along X, "Go back" returns the XX motor to the start, and
// after the quit the data file is read back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "secm/control/SECMMotors.h"
#include "secm/control/SECMPosition.h"
#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm_scan/ScanProgramFixture.h"

using scan_program::Num;

namespace {

// The line: 101 samples over 200 µm from XX = 100 µm at 20 µm/s, over a
// surface 55 µm below the origin with conducting bands 50 µm wide.
constexpr double kStart = 100.0, kWidth = 200.0, kStripe = 50.0;
constexpr int32_t kSamples = 101;

bool Settled() {
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) ||
         idleCalls > 400000;
}

void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

std::string Rounded(double v, double unit) { return Num(std::round(v / unit) * unit); }

}  // namespace

class ScanEndToEndTest : public ScanProgramFixture {};

TEST_F(ScanEndToEndTest, LineFromTheMotorsWindowRecordedShownAndReturned) {
  sample.height = -55.0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = kStripe;
  sample.noise = 0.005;
  DialogRecord& motors = MotorsDescr_SECMMotors;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Motors"); },
      [&motors] {
        Note("motors window " + std::to_string(InFront(motors)));
        PickEntry(motors, MoveMode_SECMMotors, 1);
        Note("move mode " + std::to_string(*static_cast<uint8_t*>(motors.items[MoveMode_SECMMotors]->value)));
        TypeValue(motors, XMove_SECMMotors, kStart);
        TypeValue(motors, ZMove_SECMMotors, -50.0);
        return true;
      },
      Settled,
      [] { return Choose(SECMMenu_SECMProcs, "Position"); },
      [] {
        Note("positions window " + std::to_string(InFront(PositionsDescr_SECMPosition)));
        Press(PositionsDescr_SECMPosition, Wipe_SECMPosition);
        Note("start xx " + Rounded(motor_get_pos_SECMGlobal(4), 0.01) + " probe " +
             Rounded(ProbeHeight_SECMSim(), 0.01));
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      [] {
        double scale = 0.0, offset = 0.0;
        SampleModel_SECMSim m = Sample_SECMSim();
        m.gains[0] = GetIGainDisk_SECMAmpl(scale, offset);
        SetSample_SECMSim(m);
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(2)));
        PickEntry(Dialog_SECMScan, AxisMode_SECMScan, 1);
        TypeValue(Dialog_SECMScan, Width_SECMScan, kWidth);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, kSamples);
        TypeValue(Dialog_SECMScan, Speed_SECMScan, 20.0);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("scanning " + std::to_string(ScanFlag_SECMScan() != 0) + " motors controls " +
             std::to_string(MotorsDescr_SECMMotors.items[XMove_SECMMotors]->enabled));
        return true;
      },
      Settled,
      [] {
        Note("ended, motors controls " + std::to_string(MotorsDescr_SECMMotors.items[XMove_SECMMotors]->enabled));
        Note("end xx " + Rounded(motor_get_pos_SECMGlobal(4), 1.0));
        // The trail along X, drawn mirrored: from the start to the end.
        const int32_t n = TrailCount_SECMPosition();
        double x = 0, y = 0, lowest = 1, highest = -1, yLow = 1, yHigh = -1;
        for (int32_t i = 0; i < n; ++i) {
          TrailPoint_SECMPosition(i, x, y);
          lowest = std::min(lowest, x);
          highest = std::max(highest, x);
          yLow = std::min(yLow, y);
          yHigh = std::max(yHigh, y);
        }
        const double ySpan = yHigh - yLow;
        TrailPoint_SECMPosition(n - 1, x, y);
        Note("trail " + std::to_string(n > 10) + " last " + Rounded(x * 1e6, 1.0) + " from " +
             Rounded(-highest * 1e6, 1.0) + " to " + Rounded(-lowest * 1e6, 1.0) + " y " + Num(ySpan));
        Toggle(Dialog_SECMScan, GoBack_SECMScanItem);
        return true;
      },
      Settled,
      [] {
        Note("back xx " + Rounded(motor_get_pos_SECMGlobal(4), 0.01) + " flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    Note("series " + std::to_string(f.AllSeries()) + " sweeps " + std::to_string(f.SweepsIn(0, 1)));
    const SeriesRecord* series = f.Series(0, 1);
    if (series == nullptr) return;
    // The series is named after the scan's sequence, that of the axis.
    Note("label " + std::string(series->SeriesLabel, strnlen(series->SeriesLabel, sizeof series->SeriesLabel)));
    const SECMScanRecord& r = series->Scan;
    Note("record " + std::string(r.Tag, 3) + " " + std::to_string(r.ScanMode) + " start " +
         Num(std::round(r.XStart * 1e8) / 1e8));
    const TraceRecord* t = f.Trace(0, 1, 1, 1);
    if (t == nullptr) return;
    Note("trace " + std::string(t->XUnit) + " " + Num(t->XInterval) + " " + std::to_string(t->DataPoints));
    const std::vector<float> v = scan_program::Reals(f, t);
    int32_t off = 0, checked = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      const double x = kStart + 2.0 * double(i);
      const double inStripe = std::fmod(x, kStripe);
      if (inStripe < 1.5 || inStripe > kStripe - 1.5) continue;  // an edge: either side
      const bool band = (static_cast<long long>(std::floor(x / kStripe)) & 1) == 0;
      const double expected = 1e-9 * (band ? 1.5778 : 0.5335);
      ++checked;
      if (!(std::fabs(v[i] - expected) <= 0.02 * expected)) ++off;
    }
    Note("values off " + std::to_string(off) + " of " + std::to_string(checked > 80));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "motors window 1")) << all;
  EXPECT_TRUE(HasLine(seen, "move mode 1")) << all;
  EXPECT_TRUE(HasLine(seen, "positions window 1")) << all;
  EXPECT_TRUE(HasLine(seen, "start xx 100 probe 5")) << all;
  EXPECT_TRUE(HasLine(seen, "scanning 1 motors controls 0")) << all;
  EXPECT_TRUE(HasLine(seen, "ended, motors controls 1")) << all;
  EXPECT_TRUE(HasLine(seen, "end xx 300")) << all;
  EXPECT_TRUE(HasLine(seen, "trail 1 last -300 from 100 to 300 y 0")) << all;
  EXPECT_TRUE(HasLine(seen, "back xx 100 flag 0")) << all;
  EXPECT_TRUE(HasLine(seen, "opened 1")) << all;
  EXPECT_TRUE(HasLine(seen, "series 1 sweeps 1")) << all;
  EXPECT_TRUE(HasLine(seen, "label 2D_XX")) << all;
  EXPECT_TRUE(HasLine(seen, "record SCM 2 start 0.0001")) << all;
  EXPECT_TRUE(HasLine(seen, "trace m 2e-06 101")) << all;
  EXPECT_TRUE(HasLine(seen, "values off 0 of 1")) << all;
}
