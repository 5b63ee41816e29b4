// The 2D line's reading of the controller's sample buffer when its status
// reports byte counts that are not what it holds (0, 13, 10^6), and a Stop
// clicked right after Start, before the line's first step: in the whole
// program on the simulated microscope, read back from the data file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "secm/control/SECMProcs.h"
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm_scan/ScanProgramFixture.h"

namespace {

// A 10 µm tip 5 µm above an insulator with conducting bands 30 µm wide,
// without noise.
SampleModel_SECMSim Bands() {
  SampleModel_SECMSim s{};
  s.height = -5.0;
  s.tipRadius = 5.0;
  s.stripeWidth = 30.0;
  s.noise = 0.0;
  return s;
}

// Raw readings are the signals times the gain the program divides by.
void RawGain() {
  double scale = 0.0, offset = 0.0;
  SampleModel_SECMSim m = Sample_SECMSim();
  m.gains[0] = GetIGainDisk_SECMAmpl(scale, offset);
  SetSample_SECMSim(m);
}

// "2D Scan" on the XX axis, 100 µm, 101 samples, 10 µm/s, I-mon, chosen in
// the Scan window.
void ChooseLine() {
  PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(2)));
  PickEntry(Dialog_SECMScan, AxisMode_SECMScan, 1);
  TypeValue(Dialog_SECMScan, Width_SECMScan, 100.0);
  StoreItemValue_ModDialog(&Dialog_SECMScan, XSamples_SECMScan, Dialog_SECMScan.lastValue, false);
  MacroItem r{};
  r.item = int16_t(XSamples_SECMScan);
  r.value.longInt = 101;
  PlaybackItem_ModDialog(&Dialog_SECMScan, r, true);
  TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
}

bool Idle() {
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) ||
         idleCalls > 400000;
}

// The bytes the buffer holds (its status without the over-report).
int32_t Held() {
  int32_t free = 0, waiting = 0;
  OverReportBufferStatus_SECMSim(0);
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, free, waiting);
  return waiting;
}

// The samples of line s read back: how many differ from the simulator's
// current at their position (XX start 0, 1 µm apart) and how many are NaN.
void NoteLine(StoredFile& f, int32_t s) {
  const TraceRecord* t = f.Trace(0, s, 1, 1);
  if (t == nullptr) {
    Note("line " + std::to_string(s) + " none");
    return;
  }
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
    if (std::fabs(v[i] - expected) > 0.01 * expected) ++off;
  }
  Note("line " + std::to_string(s) + " points " + std::to_string(v.size()) + " off " + std::to_string(off) +
       " nan " + std::to_string(nans));
}

}  // namespace

class ScanBufferProgramTest : public ScanProgramFixture {
 protected:
  void SetUp() override {
    ScanProgramFixture::SetUp();
    sample = Bands();
  }
};

// Each step reads the whole triples the buffer holds, whatever count its
// status reports: nothing for 0, and for 13 when nothing arrived; the one
// triple that arrived for 13; what arrived, and no more, for 10^6 (the
// step's buffer holds 4,097 triples). The line then ends as usual with
// every sample in its place.
TEST_F(ScanBufferProgramTest, ByteCountsOfTheStatus) {
  const std::vector<std::string> seen = Record(
      {[] { return Choose(SECMMenu_SECMProcs, "Scan"); },
       Once([] {
         RawGain();
         ChooseLine();
         Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
         Note("flag " + std::to_string(ScanFlag_SECMScan()));
       }),
       Once([] {
         // The clock has not moved: nothing arrived.
         const int32_t held = Held();
         const int32_t before = ScanParam_SECM2DScan.samplesDone;
         for (int32_t reported : {0, 13}) {
           OverReportBufferStatus_SECMSim(reported - held);
           DoScan_SECMScan();
           Note("reported " + std::to_string(reported) + " held " + std::to_string(held) + " stored " +
                std::to_string(ScanParam_SECM2DScan.samplesDone - before) + " flag " +
                std::to_string(ScanFlag_SECMScan()));
         }
         // One triple arrives; the status says one byte more.
         int32_t n = 0;
         for (; Held() < 12 && n < 1000; ++n) AdvanceFakeClock(0.005);
         const int32_t one = Held();
         OverReportBufferStatus_SECMSim(13 - one);
         DoScan_SECMScan();
         Note("held " + std::to_string(one) + " then " + std::to_string(Held()) + " stored " +
              std::to_string(ScanParam_SECM2DScan.samplesDone - before));
         // From now on the status says 10^6 bytes more than there are.
         OverReportBufferStatus_SECMSim(1000000);
       }),
       Idle,
       Once([] {
         OverReportBufferStatus_SECMSim(0);
         Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " samples " +
              std::to_string(ScanParam_SECM2DScan.samplesDone) + " acquiring " +
              std::to_string(State_StimBase.Acquiring) + " start " + std::to_string(Controls_SECMScan.start) +
              " enabled " + std::to_string(Controls_SECMScan.enabled));
         for (const std::string& l : NotebookLines())
           if (l.find("error reading") != std::string::npos) Note("buffer line " + l);
       })},
      [](StoredFile& f) {
        Note("series " + std::to_string(f.AllSeries()));
        NoteLine(f, 1);
      });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "flag 1")) << all;
  EXPECT_TRUE(HasLine(seen, "reported 0 held 0 stored 0 flag 1")) << all;
  EXPECT_TRUE(HasLine(seen, "reported 13 held 0 stored 0 flag 1")) << all;
  EXPECT_TRUE(HasLine(seen, "held 12 then 0 stored 1")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 samples 101 acquiring 0 start 0 enabled 1")) << all;
  EXPECT_EQ(all.find("buffer line "), std::string::npos) << all;
  EXPECT_TRUE(HasLine(seen, "series 1")) << all;
  EXPECT_TRUE(HasLine(seen, "line 1 points 101 off 0 nan 0")) << all;
}

// Stop pressed in the Scan window right after Start, before the line took
// a step: the probe halts near the line's start (not at its end), the scan and its acquisition end, the controls
// are enabled again and the line's sweep is stored as far as it came (not
// at all: NaN). The probe goes back, and the next Start records a whole
// line.
TEST_F(ScanBufferProgramTest, StopRightAfterStart) {
  const std::vector<std::string> seen = Record(
      {[] { return Choose(SECMMenu_SECMProcs, "Scan"); },
       Once([] {
         RawGain();
         ChooseLine();
         Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
         Note("flag " + std::to_string(ScanFlag_SECMScan()) + " stop " +
              std::to_string(Dialog_SECMScan.items[Stop_SECMScanItem]->enabled) + " moving " +
              std::to_string(motor_IsMoving_SECMGlobal()));
         Press(Dialog_SECMScan, Stop_SECMScanItem);
       }),
       Once([] {
         AdvanceFakeClock(1.0);
         Note("stopped moving " + std::to_string(motor_IsMoving_SECMGlobal()) + " xx below 5 " +
              std::to_string(motor_get_pos_SECMGlobal(4) < 5.0) + " acquiring " +
              std::to_string(State_StimBase.Acquiring) + " waits " + std::to_string(State_StimBase.SECMAqRunning) +
              " start " + std::to_string(Controls_SECMScan.start) + " stop " +
              std::to_string(Dialog_SECMScan.items[Stop_SECMScanItem]->enabled) + " go back " +
              std::to_string(Dialog_SECMScan.items[GoBack_SECMScanItem]->enabled) + " editing " +
              std::to_string(Dialog_SECMScan.items[ScanMode_SECMScanItem]->enabled));
         Toggle(Dialog_SECMScan, GoBack_SECMScanItem);
       }),
       Idle,
       Once([] {
         Note("back xx " + scan_program::Num(std::round(motor_get_pos_SECMGlobal(4) * 100.0) / 100.0));
         Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
         Note("again flag " + std::to_string(ScanFlag_SECMScan()));
       }),
       Idle,
       Once([] { Note("ended flag " + std::to_string(ScanFlag_SECMScan())); })},
      [](StoredFile& f) {
        Note("series " + std::to_string(f.AllSeries()));
        const TraceRecord* t = f.Trace(0, 1, 1, 1);
        if (t != nullptr) {
          int32_t nans = 0;
          for (float v : scan_program::Reals(f, t)) nans += std::isnan(v) ? 1 : 0;
          Note("stopped line points " + std::to_string(t->DataPoints) + " nan " + std::to_string(nans));
        }
        NoteLine(f, 2);
      });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "flag 1 stop 1 moving 1")) << all;
  EXPECT_TRUE(HasLine(seen, "stopped moving 0 xx below 5 1 acquiring 0 waits 0 start 0 stop 0 go back 1 editing 1"))
      << all;
  EXPECT_TRUE(HasLine(seen, "back xx 0")) << all;
  EXPECT_TRUE(HasLine(seen, "again flag 1")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0")) << all;
  EXPECT_TRUE(HasLine(seen, "series 2")) << all;
  EXPECT_TRUE(HasLine(seen, "stopped line points 101 nan 101")) << all;
  EXPECT_TRUE(HasLine(seen, "line 2 points 101 off 0 nan 0")) << all;
}
