// A 2D line scan as a user records it: the Scan window brought up from the
// "Tipmira" menu, "2D Scan" and the XX axis chosen, width, samples and
// speed typed, Start clicked; the line runs on the simulated microscope
// while the main loop goes on, "Go back" returns the probe, and after the
// quit the data file holds the line.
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

// A whole number typed into a field of whole numbers.
void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

bool LineEnded() {
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) ||
         idleCalls > 400000;
}

}  // namespace

class ScanWindowProgramTest : public ScanProgramFixture {};

TEST_F(ScanWindowProgramTest, TwoDimensionalLineRecordedAndReturned) {
  // A 10 µm tip 5 µm above an insulator with a conducting band at 30..60 µm.
  sample.height = -5.0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = 30.0;
  sample.noise = 0.01;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        Note("scan window " + std::to_string(InFront(Dialog_SECMScan)));
        // Raw readings are the signals times the gain the program divides by.
        double scale = 0.0, offset = 0.0;
        SampleModel_SECMSim m = Sample_SECMSim();
        m.gains[0] = GetIGainDisk_SECMAmpl(scale, offset);
        SetSample_SECMSim(m);
        Note("start xx " + Num(motor_get_pos_SECMGlobal(4)));
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(2)));
        PickEntry(Dialog_SECMScan, AxisMode_SECMScan, 1);
        TypeValue(Dialog_SECMScan, Width_SECMScan, 100.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 101);
        TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
        Note("set " + Num(Controls_SECMScan.xWidth) + " " + std::to_string(Controls_SECMScan.xSamples) + " " +
             Num(SpeedAndDirection_SECMScan) + " mode " + std::to_string(ScanParam_SECMScan.ScanMode));
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("flag " + std::to_string(ScanFlag_SECMScan()) + " editing " +
             std::to_string(Dialog_SECMScan.items[ScanMode_SECMScanItem]->enabled));
        return true;
      },
      LineEnded,
      [] {
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " acquiring " +
             std::to_string(State_StimBase.Acquiring) + " go back " +
             std::to_string(Dialog_SECMScan.items[GoBack_SECMScanItem]->enabled));
        Note("nominal end xx " + Num(std::round(motor_get_pos_SECMGlobal(4))));
        Toggle(Dialog_SECMScan, GoBack_SECMScanItem);
        return true;
      },
      LineEnded,
      [] {
        Note("back xx " + Num(std::round(motor_get_pos_SECMGlobal(4) * 100.0) / 100.0) + " flag " +
             std::to_string(ScanFlag_SECMScan()));
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile& f) {
    Note("series " + std::to_string(f.AllSeries()) + " sweeps " + std::to_string(f.SweepsIn(0, 1)));
    const SeriesRecord* series = f.Series(0, 1);
    if (series == nullptr) return;
    const SECMScanRecord& r = series->Scan;
    Note("record " + std::to_string(r.ScanMode) + " " + std::to_string(r.ScanAxis) + " " +
         Num(float(r.XIncrement)) + " " + Num(float(r.ScanSpeed)));
    const TraceRecord* t = f.Trace(0, 1, 1, 1);
    if (t == nullptr) return;
    Note("trace " + std::string(t->XUnit) + " " + Num(t->XInterval) + " " + std::to_string(t->DataPoints));
    const std::vector<float> v = scan_program::Reals(f, t);
    int32_t off = 0, nans = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      if (std::isnan(v[i])) {
        ++nans;
        continue;
      }
      const double x = double(i);
      const double inStripe = std::fmod(x, 30.0);
      if (inStripe < 1.5 || inStripe > 28.5) continue;  // an edge: either side
      const bool conductor = (static_cast<long long>(std::floor(x / 30.0)) & 1) == 0;
      const double expected = 1e-9 * TipCurrentRatio_SECMSim(5.0, conductor, 5.0);
      if (std::fabs(v[i] - expected) > 0.015 * expected) ++off;
    }
    Note("values off " + std::to_string(off) + " nan " + std::to_string(nans));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "scan window 1")) << all;
  EXPECT_TRUE(HasLine(seen, "start xx 0")) << all;
  EXPECT_TRUE(HasLine(seen, "set 100 101 10 mode 2")) << all;
  EXPECT_TRUE(HasLine(seen, "flag 1 editing 0")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 acquiring 0 go back 1")) << all;
  EXPECT_TRUE(HasLine(seen, "nominal end xx 100")) << all;
  EXPECT_TRUE(HasLine(seen, "back xx 0 flag 0")) << all;
  EXPECT_TRUE(HasLine(seen, "opened 1")) << all;
  EXPECT_TRUE(HasLine(seen, "series 1 sweeps 1")) << all;
  EXPECT_TRUE(HasLine(seen, "record 2 1 9.99999997e-07 9.99999975e-06")) << all;
  EXPECT_TRUE(HasLine(seen, "trace m 1e-06 101")) << all;
  EXPECT_TRUE(HasLine(seen, "values off 0 nan 0")) << all;
}
