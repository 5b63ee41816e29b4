// The raster scans as a user records them on the simulated microscope: an
// alternating 3D scan chosen, typed and started in the Scan window stores
// one sweep per line in a new group, reverse lines filled from their end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "secm/control/SECMProcs.h"
#include "secm/scan/SECM3DScan.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "secm_scan/ScanProgramFixture.h"
#include "shell/MainMenus.h"
#include "tests/window/ScreenLinesFixture.h"
#include "window/TermIO.h"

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
        TakeNotebookLines();
        return Choose(Bar_MainMenus.MainMenu, "Replay");
      },
      // The series selected with the Replay window's arrows.
      [] {
        const int32_t level = CurrTree_TreeTools.Selection.Level;
        if (level > 2) ClickItem(Dialog_TreeDialog, ScrollLeft_TreeDefs);
        else if (level < 2) ClickItem(Dialog_TreeDialog, ScrollRight_TreeDefs);
        return level == 2 || idleCalls > 400000;
      },
      [] { return Choose(SECMMenu_SECMProcs, "Export 3D Scan (Igor)"); },
      [] {
        for (const std::string& l : TakeNotebookLines())
          if (l.rfind("Igor Wave was written to ", 0) == 0) Note("wave " + l.substr(25));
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
      std::string values = "values " + std::to_string(w) + ":";
      for (size_t i = 0; i < v.size(); ++i) {
        line += std::isnan(v[i]) ? " nan" : i == 0 ? " edge" : (v[i] > 1e-9 ? " high" : " low");
        values += " " + Num(v[i]);
      }
      Note(line);
      Note(values);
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

  // "Export 3D Scan (Igor)": one image of 5 x 4 per trace, which an
  // independent reader (Debian's python3-igor) loads with the steps in µm.
  std::vector<std::string> waves;
  for (const std::string& l : seen)
    if (l.rfind("wave ", 0) == 0) waves.push_back(l.substr(5));
  ASSERT_EQ(waves.size(), 1u) << all;
  EXPECT_NE(waves[0].find("_1_1/Wave1_"), std::string::npos) << waves[0];
  // The image was written under a temporary name and renamed into place.
  const std::string folder = waves[0].substr(0, waves[0].rfind('/'));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{waves[0].substr(folder.size() + 1)});
  if (std::system(GALVORA_PYTHON " -c 'import igor.binarywave' 2>/dev/null") != 0) GTEST_SKIP() << "no python3-igor";
  const std::string command = std::string(GALVORA_PYTHON) +
                              " -c \"import sys, igor.binarywave as b\n"
                              "w = b.load(sys.argv[1])['wave']; h = w['wave_header']; d = w['wData']\n"
                              "print('shape', d.shape[0], d.shape[1], 'steps', h['sfA'][0], h['sfA'][1])\n"
                              "print('units', bytes(h['dimUnits'][0]).rstrip(b'\\\\0').hex(), "
                              "bytes(h['dimUnits'][1]).rstrip(b'\\\\0').hex(), bytes(h['dataUnits']).rstrip(b'\\\\0'))\n"
                              "for c in range(d.shape[1]): print('column', c + 1, ' '.join('%.9g' % v for v in d[:, c]))\" '" +
                              waves[0] + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  EXPECT_NE(out.find("shape 5 4 steps 10.0 10.0"), std::string::npos) << out;
  EXPECT_NE(out.find("units b56d b56d b'A'"), std::string::npos) << out;
  // Each column is its sweep as the data file holds it.
  for (int32_t w = 1; w <= 4; ++w) {
    std::string values;
    for (const std::string& l : seen)
      if (l.rfind("values " + std::to_string(w) + ":", 0) == 0) values = l.substr(l.find(':') + 1);
    EXPECT_NE(out.find("column " + std::to_string(w) + values + "\n"), std::string::npos) << out << values;
  }
}

// A tilted sample: the Z piezo rises with a move uphill before the motor
// moves and goes down after a move downhill, once the motor has arrived.
// A 3D scan stopped after "NewY:" began its first line's Notebook text:
// the stop ends that line, and the next Notebook line stands alone.
TEST_F(RasterScanProgramTest, AStopEndsTheLineTheScanHadBegun) {
  sample.height = -5.0;
  sample.tipRadius = 5.0;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(4)));
        TypeValue(Dialog_SECMScan, Width_SECMScan, 40.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 5);
        TypeValue(Dialog_SECMScan, Height_SECMScan, 30.0);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 4);
        TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
        TakeNotebookLines();
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      [] {
        // Past the line's "NewY:" (state 6), before its own text (state 5).
        AdvanceFakeClock(0.05);
        const uint8_t flag = ScanFlag_SECMScan();
        if (flag != 8 && flag != 1 && idleCalls < 400000) return false;
        Note("stopped in " + std::to_string(flag));
        Press(Dialog_SECMScan, Stop_SECMScanItem);
        return true;
      },
      ScanEnded,
      [] {
        WriteLine_TermIO(StrIn::C("next"));
        for (const std::string& l : TakeNotebookLines()) Note("said " + l);
        return true;
      },
  };
  const std::vector<std::string> seen = Record(steps, [](StoredFile&) {});
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "stopped in 8") || HasLine(seen, "stopped in 1")) << all;
  EXPECT_TRUE(HasLine(seen, "said --> 3D Scan started")) << all;
  EXPECT_TRUE(HasLine(seen, "said NewY:   -->  ")) << all;
  EXPECT_TRUE(HasLine(seen, "said next")) << all;
}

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
