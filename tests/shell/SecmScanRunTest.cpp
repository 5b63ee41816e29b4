// The microscope's scans as a user runs them from the "Tipmira" menu.
//
// Demo mode (no "Tipmira.config" in the common folder): the motors never
// move and the controller never reports, so a scan may run until the user
// stops it; the tip down does. Every scan kind of the Scan window is started,
// left running on the fake clock, and stopped with the window's Stop button:
// one pass of the periodic task later the scan is idle, its acquisition is
// over, the window is ready for the next scan, and the probe is where it was.
//
// The simulated microscope: a 3D scan is recorded, shown and exported with
// "Export 3D Scan (Igor)"; the image file is read back byte by byte and
// holds the stored sweeps, one column per line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "platform/secm/MaxApi.h"
#include "platform/secm/SECMSim.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "secm/control/SECMProcs.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm_scan/ScanProgramFixture.h"
#include "shell/MainMenus.h"
#include "tests/shell/IgorImageFile.h"
#include "tests/window/ScreenLinesFixture.h"
#include "state/Setup.h"
#include "state/StimBase.h"

using scan_program::Num;

namespace {

void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

bool Quiet() { return ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal(); }

std::string Position() {
  // Rounded to 0.01 µm; + 0.0 keeps a negative zero from showing its sign.
  return Num(std::round(100.0 * motor_get_pos_SECMGlobal(4)) / 100.0 + 0.0) + " " +
         Num(std::round(100.0 * motor_get_pos_SECMGlobal(5)) / 100.0 + 0.0) + " " +
         Num(std::round(100.0 * piezo_get_z_pos_SECMGlobal()) / 100.0 + 0.0);
}

// One demo scan of the table: chosen, typed, started, run for some passes
// of the main loop on the fake clock, and stopped with the Stop button. The
// tip down waits for a surface the demo never reports and runs for a
// minute; the others, whose motors arrive at once in the demo, are stopped
// on the first pass after their start. One pass of the periodic task after
// the Stop the scan must be idle; then the probe's place is looked at once
// it is quiet. A kind that needs what the demo folder lacks (an HP-GL
// template, a protocol for the grid points, Z tracking on) does not start.
struct DemoScan {
  uint8_t mode;
  const char* name;
  int32_t passes;
  bool starts, series;  // runs when stopped; has made its series by then
};
constexpr DemoScan kDemoScans[] = {
    {1, "tip down", 1200, true, true},
    {11, "pull up", 1, true, true},
    {2, "2D", 1, true, true},
    {3, "depth", 1, true, true},
    {4, "3D", 1, true, true},
    {5, "matrix", 1, false, false},
    {6, "template", 1, false, false},
    // The constant-distance scans approach first: no series yet.
    {7, "const dist 3D", 1, true, false},
    {8, "const dist matrix", 1, false, false},
    {13, "fast 3D", 1, true, true},
    {14, "fast matrix", 1, false, false},
    {15, "fast const dist 3D", 1, true, false},
    {16, "fast const dist matrix", 1, false, false},
    // Needs Z tracking switched on in the Constant Distance Modes window.
    {17, "surface tracked 3D", 1, false, false},
};

void AddDemoScan(std::vector<Step>& steps, const DemoScan& s) {
  static int32_t passes = 0;
  steps.push_back([s] {
    PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(s.mode)));
    return true;
  });
  steps.push_back([s] {
    TypeValue(Dialog_SECMScan, Width_SECMScan, 20.0);
    TypeCount(Dialog_SECMScan, XSamples_SECMScan, 5);
    TypeValue(Dialog_SECMScan, Height_SECMScan, 20.0);
    TypeCount(Dialog_SECMScan, YSamples_SECMScan, 3);
    Note(std::string(s.name) + " before " + Position());
    Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
    passes = 0;
    return true;
  });
  steps.push_back([s] {
    AdvanceFakeClock(s.mode == 1 ? 0.05 : 0.01);
    if (++passes < s.passes) return false;
    Note(std::string(s.name) + " running " + std::to_string(ScanFlag_SECMScan() != 0));
    if (ScanFlag_SECMScan() != 0) Press(Dialog_SECMScan, Stop_SECMScanItem);
    passes = 0;
    return true;
  });
  steps.push_back([s] {
    // The periodic task has run once since the Stop.
    Note(std::string(s.name) + " a pass after the stop " + std::to_string(ScanFlag_SECMScan()) + " start " +
         std::to_string(Controls_SECMScan.start));
    return true;
  });
  steps.push_back([s] {
    AdvanceFakeClock(0.01);
    if (!Quiet() && ++passes < 20000) return false;
    const ScanControls& c = Controls_SECMScan;
    Note(std::string(s.name) + " stopped " + std::to_string(ScanFlag_SECMScan()) + " acquiring " +
         std::to_string(State_StimBase.Acquiring) + " start " + std::to_string(c.start) + " stop " +
         std::to_string(c.stopEnabled) + " controls " + std::to_string(c.enabled) + " at " + Position());
    return true;
  });
}

using igor_image::Image;

}  // namespace

class SecmScanRunTest : public ScanProgramFixture {};

TEST_F(SecmScanRunTest, EveryDemoScanEndsOnePassAfterTheUsersStopAndLeavesTheProbeWhereItWas) {
  const std::vector<std::string> seen = RunInChild([&] {
    unsetenv("GALVORA_SIMULATE_SECM");
    WriteConfiguration();
    Settings_Setup.SECM = true;
    // A common folder without the microscope's file: demo mode.
    Assign_Strings(Settings_Setup.CommonPath, StrIn::C(tmp.c_str()));
    StoreConfiguration();
    script = {
        NoDataFileAtStart,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] {
          scan_program::datPath = CurrTree_TreeTools.FilePath;
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return Choose(SECMMenu_SECMProcs, "Scan");
        },
    };
    std::vector<Step> steps;
    for (const DemoScan& s : kDemoScans) AddDemoScan(steps, s);
    for (Step& s : steps) script.push_back(std::move(s));
    script.push_back([] {
      Note("demo " + std::to_string(SECM_Demo_SECMGlobal));
      for (const std::string& t : AlertTexts()) Note("alert " + t);
      Quit();
      return true;
    });
    Run();
    if (scan_program::datPath.empty()) return;
    StoredFile f(scan_program::datPath);
    // Every scan made its series, kept in the data file after the stop.
    Note("series " + std::to_string(f.AllSeries()));
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "demo 1")) << all;
  for (const DemoScan& s : kDemoScans) {
    std::string before, stopped;
    for (const std::string& l : seen) {
      if (l.rfind(std::string(s.name) + " before ", 0) == 0) before = l.substr(l.find(" before ") + 8);
      if (l.rfind(std::string(s.name) + " stopped ", 0) == 0) stopped = l.substr(l.find(" stopped ") + 9);
    }
    // Idle, the acquisition ended, Start off, Stop disabled, the window's
    // controls back, and the probe where the scan found it.
    EXPECT_EQ(stopped, "0 acquiring 0 start 0 stop 0 controls 1 at " + before) << s.name << "\n" << all;
  }

  size_t started = 0;
  for (const DemoScan& s : kDemoScans) {
    started += s.series;
    EXPECT_TRUE(HasLine(seen, std::string(s.name) + " running " + std::to_string(s.starts))) << all;
    EXPECT_TRUE(HasLine(seen, std::string(s.name) + " a pass after the stop 0 start 0")) << all;
  }
  EXPECT_TRUE(HasLine(seen, "series " + std::to_string(started))) << all;
  EXPECT_TRUE(HasLine(seen, "ended 1 steps " + std::to_string(4 + 5 * std::size(kDemoScans)) + "/" +
                                std::to_string(4 + 5 * std::size(kDemoScans))))
      << all;
}

TEST_F(SecmScanRunTest, A3DScanIsShownAndItsExportedImageHoldsTheStoredSweeps) {
  // A conducting band along YY under XX 0 .. 25 µm.
  sample.height = -5.0;
  sample.tipRadius = 5.0;
  sample.stripeWidth = 25.0;
  sample.noise = 0.002;
  std::vector<Step> steps = {
      [] { return Choose(SECMMenu_SECMProcs, "Scan"); },
      [] {
        double scale = 0.0, offset = 0.0;
        SampleModel_SECMSim m = Sample_SECMSim();
        m.gains[0] = GetIGainDisk_SECMAmpl(scale, offset);
        SetSample_SECMSim(m);
        PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(4)));
        return true;
      },
      [] {
        TypeValue(Dialog_SECMScan, Width_SECMScan, 40.0);
        TypeCount(Dialog_SECMScan, XSamples_SECMScan, 5);
        TypeValue(Dialog_SECMScan, Height_SECMScan, 30.0);
        TypeCount(Dialog_SECMScan, YSamples_SECMScan, 4);
        TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
        if (Controls_SECMScan.alternate) Toggle(Dialog_SECMScan, Alternate_SECMScan);
        Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        return Quiet() || idleCalls > 400000;
      },
      [] {
        Note("ended flag " + std::to_string(ScanFlag_SECMScan()));
        // The oscilloscope shows the last line's sweep.
        int32_t shown = 0;
        for (const DisplaySlot& slot : State_StimBase.DisplaySlots)
          if (slot.trace != nullptr && slot.data != nullptr) ++shown;
        Note("shown " + std::to_string(shown > 0));
        TakeNotebookLines();
        return Choose(Bar_MainMenus.MainMenu, "Replay");
      },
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
    Note("sweeps " + std::to_string(f.SweepsIn(0, 1)));
    for (int32_t w = 1; w <= f.SweepsIn(0, 1); ++w) {
      std::string values = "values " + std::to_string(w) + ":";
      for (float v : scan_program::Reals(f, f.Trace(0, 1, w, 1))) values += " " + Num(v);
      Note(values);
    }
  });
  const std::string all = All(seen);
  EXPECT_TRUE(HasLine(seen, "ended flag 0")) << all;
  EXPECT_TRUE(HasLine(seen, "shown 1")) << all;
  EXPECT_TRUE(HasLine(seen, "sweeps 4")) << all;
  std::vector<std::string> waves;
  for (const std::string& l : seen)
    if (l.rfind("wave ", 0) == 0) waves.push_back(l.substr(5));
  ASSERT_EQ(waves.size(), 1u) << all;
  const Image im = igor_image::Read(waves[0]);
  const std::vector<float> points = im.Values<float>();
  EXPECT_EQ(im.version, 5);
  EXPECT_EQ(im.type, 2);  // 32-bit reals
  EXPECT_EQ(im.rows, 5);
  EXPECT_EQ(im.columns, 4);
  EXPECT_DOUBLE_EQ(im.rowStep, 10.0);
  EXPECT_DOUBLE_EQ(im.columnStep, 10.0);
  EXPECT_EQ(im.rowUnits, "\xb5m");
  EXPECT_EQ(im.dataUnits, "A");
  ASSERT_EQ(im.bytes, 384u + 5u * 4u * 4u);
  // Column w is sweep w as the data file holds it, bit for bit.
  for (int32_t w = 1; w <= 4; ++w) {
    std::string column = "values " + std::to_string(w) + ":";
    for (int32_t r = 0; r < 5; ++r) column += " " + Num(points[size_t((w - 1) * 5 + r)]);
    EXPECT_TRUE(HasLine(seen, column)) << column << "\n" << all;
  }
}
