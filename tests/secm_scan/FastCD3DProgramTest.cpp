// The fast constant-distance 3D scan as a user records it on the simulated
// microscope with a shear-force unit: every point of a piezo grid over a
// tilted plane approached, measured at the distance and stored as the
// input, the height and the z slope, one sweep per row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMFast_CD_3D.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "secm_scan/ShearForceScanFixture.h"
#include "shell/MainMenus.h"
#include "tests/window/ScreenLinesFixture.h"

using scan_program::Num;

namespace {

// Types an integer count into dialog item i by storing the dialog's last value under it and then
// playing back a macro item that carries the count.
void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

// The sample plane's slopes, reused when the heights are checked so the plane under each point can
// be subtracted.
constexpr double kSlopeX = 0.02, kSlopeY = -0.01;

}  // namespace

class FastCD3DProgramTest : public ShearForceScanFixture {};

TEST_F(FastCD3DProgramTest, EveryPointOfThePiezoGridIsApproachedAndStored) {
  // The surface lies 5 µm below the probe, so every point has to be reached by an approach before
  // it can be measured.
  sample.height = -5.0;
  sample.slopeX = kSlopeX;
  sample.slopeY = kSlopeY;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        // Mode 15 is the fast constant-distance 3D scan that the replay check below expects in the
        // stored record.
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(15)));
        return true;
      },
      [] {
        TypeValue(Dialog_SECMScan, Width_SECMScan, 10.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 11);
        TypeValue(Dialog_SECMScan, Height_SECMScan, 10.0);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 11);
        TypeValue(Dialog_SECMScan, Distance_SECMScan, 1.0);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        Note("flag " + std::to_string(ScanFlag_SECMScan()));
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal) || idleCalls > 400000;
      },
      [] {
        // At the end the row index reads 11, one past the last row of the 11-row grid.
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " row " +
             std::to_string(ScanParam_SECMFast_CD_3D.YIndex) + " acquiring " +
             std::to_string(State_StimBase.Acquiring));
        // Discards the scan's Notebook lines so the export step later reads only the export's own
        // output.
        TakeNotebookLines();
        // Opens the Replay window, whose tree selection the next step moves to the series level.
        return Choose(Bar_MainMenus.MainMenu, "Replay");
      },
      // The series selected with the Replay window's arrows.
      [] {
        // Steps the selection with the arrows until it reaches level 2, the series that gets
        // exported, or gives up after 400000 idle calls.
        const int32_t level = CurrTree_TreeTools.Selection.Level;
        if (level > 2) ClickItem(Dialog_TreeDialog, ScrollLeft_TreeDefs);
        else if (level < 2) ClickItem(Dialog_TreeDialog, ScrollRight_TreeDefs);
        return level == 2 || idleCalls > 400000;
      },
      [] { return Choose(SECMMenu_SECMProcs, "Export 3D Scan (Igor)"); },
      [] {
        // The prefix "Igor Wave was written to " is 25 characters long, so substr(25) keeps only
        // the path of the wave file.
        for (const std::string& l : TakeNotebookLines())
          if (l.rfind("Igor Wave was written to ", 0) == 0) Note("wave " + l.substr(25));
        return true;
      },
  };
  const std::vector<std::string> seen = RecordWithUnit(steps, [](StoredFile& f) {
    const SeriesRecord* series = f.Series(0, 1);
    if (series == nullptr) return;
    Note("sweeps " + std::to_string(f.SweepsIn(0, 1)) + " traces " + std::to_string(f.TracesIn(0, 1, 1)) +
         " record " + std::to_string(series->Scan.ScanMode));
    // Trace 2 of a sweep holds the heights; its unit must be metres.
    if (const TraceRecord* t = f.Trace(0, 1, 1, 2)) Note("z unit " + std::string(t->YUnit));
    // The heights less the plane under each point (X = 0.1 i... of the
    // 10 µm rows, Y = 1 µm a row) stay within 0.05 µm of each other.
    double low = 1e9, high = -1e9;
    // Only finite heights are counted, so 121 means all 11 x 11 points were stored.
    int32_t points = 0;
    for (int32_t w = 1; w <= f.SweepsIn(0, 1); ++w) {
      const std::vector<float> z = scan_program::Reals(f, f.Trace(0, 1, w, 2));
      for (size_t i = 0; i < z.size(); ++i) {
        if (!std::isfinite(z[i])) continue;
        // Heights are converted from metres to µm before the plane is subtracted; at point 10 of
        // row 11 the plane is 0.02 · 10 - 0.01 · 10 = 0.1 µm.
        const double d = z[i] * 1e6 - (kSlopeX * double(i) + kSlopeY * double(w - 1));
        low = std::min(low, d);
        high = std::max(high, d);
        ++points;
      }
    }
    // The "1" flag says the spread of the heights, less the plane, is at most 0.05 µm; the raw
    // spread follows for the failure message.
    Note("points " + std::to_string(points) + " spread " + std::to_string(high - low <= 0.05) + " " + Num(high - low));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "flag 4")) << all;
  EXPECT_TRUE(HasLine(seen, "ended flag 0 row 11 acquiring 0")) << all;
  EXPECT_TRUE(HasLine(seen, "sweeps 11 traces 3 record 15")) << all;
  EXPECT_TRUE(HasLine(seen, "z unit m")) << all;
  // Searched with find rather than HasLine because the line continues with the spread's value.
  EXPECT_NE(all.find("points 121 spread 1"), std::string::npos) << all;
  // "Export 3D Scan (Igor)": an image of 11 x 11 per trace that an
  // independent reader (python3-igor) loads.
  std::vector<std::string> waves;
  for (const std::string& l : seen)
    if (l.rfind("wave ", 0) == 0) waves.push_back(l.substr(5));
  // One wave per stored trace: the input, the height and the z slope.
  ASSERT_EQ(waves.size(), 3u) << all;
  // The reader is only run when the interpreter named by GALVORA_PYTHON can import the module;
  // otherwise the rest of the test is skipped.
  if (std::system(GALVORA_PYTHON " -c 'import igor.binarywave' 2>/dev/null") != 0) GTEST_SKIP() << "no python3-igor";
  for (const std::string& wave : waves) {
    // The one-line script loads the wave's data array and prints its two dimensions.
    const std::string command = std::string(GALVORA_PYTHON) +
                                " -c \"import sys, igor.binarywave as b\n"
                                "d = b.load(sys.argv[1])['wave']['wData']\n"
                                "print('shape', d.shape[0], d.shape[1])\" '" +
                                wave + "' 2>&1";
    std::string out;
    // stderr is merged into the output, so a load error appears in the failure message instead of
    // the shape.
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t n = 0;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    EXPECT_NE(out.find("shape 11 11"), std::string::npos) << wave << ": " << out;
  }
}

// A grid of one row: one sweep, written when the row ends and again by the
// stop, with every point in it.
TEST_F(FastCD3DProgramTest, OneRowGivesOneSweep) {
  sample.height = -5.0;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(15)));
        return true;
      },
      [] {
        TypeValue(Dialog_SECMScan, Width_SECMScan, 10.0);
        // Six points in a single row, so the stop writes the only sweep there is.
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 6);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 1);
        TypeValue(Dialog_SECMScan, Distance_SECMScan, 1.0);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal) || idleCalls > 400000;
      },
  };
  const std::vector<std::string> seen = RecordWithUnit(steps, [](StoredFile& f) {
    // Counts finite values across the three traces of sweep 1: 6 points times 3 traces must give
    // 18.
    int32_t stored = 0;
    for (int32_t k = 1; k <= 3; ++k)
      for (float v : scan_program::Reals(f, f.Trace(0, 1, 1, k)))
        if (std::isfinite(v)) ++stored;
    Note("sweeps " + std::to_string(f.SweepsIn(0, 1)) + " values " + std::to_string(stored));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "sweeps 1 values 18")) << all;
}
