// The 3D and depth scans on the simulated microscope: the starts they
// refuse and where each line starts and the image ends.
#include <string>
#include <vector>

#include "datafile/TreeTools.h"
#include "export/ExpIgor.h"
#include "secm/scan/SECM3DScan.h"
#include "secm/scan/SECMDepthScan.h"
#include "secm_scan/SECMScanFixture.h"

// Fixture for calling the 3D and depth scan starts directly, with the mode's parameter record
// staged by hand instead of through the Scan window.
class RasterScanTest : public SECMScanFixture {
 protected:
  // The mode's record as the Scan window's set-up leaves it.
  static ScanModeParams& Mode(uint8_t mode, int32_t samples, int32_t lines) {
    ScanParam_SECMScan.ScanMode = mode;
    Controls_SECMScan.start = true;
    // 77 marks the window's sample count, so a test can tell whether a refused start rewrote it:
    // StartsThatAreRefused expects 77 unless its case gives a corrected count.
    Controls_SECMScan.xSamples = 77;
    ScanModeParams& p = ModeParams_SECMScan[mode];
    // The record is program-wide and is reused across the loop's cases, so it is reset first; this
    // clears slopes and any other field a previous case left.
    p = ScanModeParams{};
    p.xWidth = 40.0;
    p.yWidth = 30.0;
    p.speed = 10.0;
    p.xSamples = samples;
    p.ySamples = lines;
    return p;
  }
};

TEST_F(RasterScanTest, StartsThatAreRefused) {
  struct Case {
    uint8_t mode;
    int32_t samples, lines;
    double speed, xSlope;
    const char* said;  // alert, or Notebook line with ">"
    int32_t corrected;  // the window's samples afterwards (0: unchanged)
  };
  // Mode 4 goes to DoStartScan_SECM3DScan and any other mode to DoStartScan_SECMDepthScan. Fewer
  // than 2 samples or 2 lines, 500 samples (cut to 401), a near-zero speed, or a slope of ±1e6
  // must all be refused.
  for (const Case& c : {Case{4, 1, 4, 10, 0, "A scan needs at least 2 samples per line and 2 lines.", 0},
                        Case{4, 5, 1, 10, 0, "A scan needs at least 2 samples per line and 2 lines.", 0},
                        Case{3, 0, 4, 10, 0, "A scan needs at least 2 samples per line and 2 lines.", 0},
                        Case{3, 5, 1, 10, 0, "A scan needs at least 2 samples per line and 2 lines.", 0},
                        Case{4, 500, 4, 10, 0, ">Tipmira: too many samples. Max samples = 401", 401},
                        Case{3, 500, 4, -10, 0, ">Tipmira: too many samples. Max samples = 401", 401},
                        Case{4, 5, 4, 1e-9, 0, "", 0},
                        Case{4, 5, 4, 10, 1e6, "Slope cannot be compensated: piezo out of range!", 0},
                        Case{4, 5, 4, -10, -1e6, "Slope cannot be compensated: piezo out of range!", 0}}) {
    SCOPED_TRACE(std::string(c.said) + " " + std::to_string(c.mode));
    ScanModeParams& p = Mode(c.mode, c.samples, c.lines);
    p.speed = c.speed;
    p.xSlope = c.xSlope;
    // Each case starts the slope check from Z 0.
    motor_zpos_SECMGlobal = 0.0;
    EXPECT_FALSE(c.mode == 4 ? DoStartScan_SECM3DScan() : DoStartScan_SECMDepthScan());
    EXPECT_EQ(ScanFlag_SECMScan(), 0);
    EXPECT_FALSE(Controls_SECMScan.start);
    EXPECT_EQ(Controls_SECMScan.xSamples, c.corrected != 0 ? c.corrected : 77);
    const std::vector<std::string> alerts = TakeAlertTexts();
    // A leading '>' marks a Notebook line rather than an alert; the comparison skips that
    // character.
    if (c.said[0] == '>') {
      EXPECT_TRUE(Has(TakeNotebookLines(), c.said + 1));
      EXPECT_TRUE(alerts.empty());
    } else if (c.said[0] != 0) {
      EXPECT_EQ(alerts, std::vector<std::string>{c.said});
    }
  }
}

TEST_F(RasterScanTest, WhereLinesStartAndTheImageEnds) {
  struct Case {
    bool alternate;
    double speed;
    bool reverse;
    double next, final;
  };
  // XX start 100, X width 40.
  for (const Case& c : {Case{false, 10, false, 100, 140}, Case{false, -10, true, 100, 60},
                        Case{true, 10, false, 100, 100}, Case{true, 10, true, 140, 140},
                        Case{true, -10, false, 60, 100}, Case{true, -10, true, 100, 60}}) {
    RasterScanParams p{};
    p.xxStart = 100.0;
    p.xWidth = 40.0;
    p.alternate = c.alternate;
    p.speed = c.speed;
    p.reverse = c.reverse;
    EXPECT_EQ(NextLineXX_SECM3DScan(p), c.next) << c.alternate << c.speed << c.reverse;
    EXPECT_EQ(FinalXX_SECM3DScan(p), c.final) << c.alternate << c.speed << c.reverse;
  }
}

TEST_F(RasterScanTest, ScanExportsWantTheirLevelOfTheDataTree) {
  // The selection is restored at the end so later tests see the tree as it was.
  const TreeSelection saved = CurrTree_TreeTools.Selection;
  CurrTree_TreeTools.Selection = TreeSelection{};
  CurrTree_TreeTools.Selection.Level = 3;
  // Level 3 is refused for the series export; the alert names the level it wants.
  EXPECT_FALSE(ExportSeries2Dim_ExpIgor());
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Please select the Series Level in the Data Tree."});
  CurrTree_TreeTools.Selection.Level = 2;
  EXPECT_FALSE(ExportMatrix2Dim_ExpIgor());
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Please select the Group Level in the Data Tree."});
  // The right level without its records writes nothing.
  EXPECT_FALSE(ExportSeries2Dim_ExpIgor());
  CurrTree_TreeTools.Selection.Level = 1;
  EXPECT_FALSE(ExportMatrix2Dim_ExpIgor());
  EXPECT_TRUE(TakeAlertTexts().empty());
  CurrTree_TreeTools.Selection = saved;
}
