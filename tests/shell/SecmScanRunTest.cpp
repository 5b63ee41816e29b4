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
#include "tests/shell/SecmScanSteps.h"
#include "tests/window/ScreenLinesFixture.h"
#include "state/Setup.h"
#include "state/StimBase.h"

using scan_program::Num;
using namespace secm_steps;

namespace {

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
    for (const ScanKind& s : kScanKinds) AddStoppedScan(steps, s, s.passes);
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
  for (const ScanKind& s : kScanKinds) {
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
  for (const ScanKind& s : kScanKinds) {
    started += s.series;
    EXPECT_TRUE(HasLine(seen, std::string(s.name) + " running " + std::to_string(s.starts))) << all;
    EXPECT_TRUE(HasLine(seen, std::string(s.name) + " a pass after the stop 0 start 0")) << all;
  }
  EXPECT_TRUE(HasLine(seen, "series " + std::to_string(started))) << all;
  EXPECT_TRUE(HasLine(seen, "ended 1 steps " + std::to_string(4 + kStepsPerStoppedScan * std::size(kScanKinds)) + "/" +
                                std::to_string(4 + kStepsPerStoppedScan * std::size(kScanKinds))))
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
