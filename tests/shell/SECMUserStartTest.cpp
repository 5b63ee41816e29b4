// The simulated microscope as a user meets it after
// `GALVORA_SIMULATE_SECM=1 make run`: the run folder that
// `galvora_run_config` writes, and a process that has only what `make run`
// sets in its environment (the simulated microscope, the simulated
// interface and its model cell) and nothing of the simulator called first.
//
// The run is this binary started again (fork and exec) with exactly that
// environment, so that nothing an earlier test of this process did (the
// simulator's state, a cached environment, a forced demo mode) can reach
// it; it starts the program as its main() does and drives it through menus
// and windows only. The test's only hands on the program beside the
// user's are the headless screen (as `make run` without a display) and the
// fake clock, which lets the scans run without waiting in real time.
//
// The user moves the stage in the Motors window, records an approach
// curve (tip down) that stops at the surface, a 2D line and a 3D raster
// scan, looks at the raster's last line in the Oscilloscope, and exports
// the image with "Export 3D Scan (Igor)"; then a matrix scan whose grid
// points run the pool's protocol, exported with "Export Matrix Scan
// (Igor)". Only afterwards are the simulator's state and the files read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "core/Startup.h"
#include "platform/secm/MaxApi.h"
#include "platform/secm/SECMSim.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "secm/control/SECMMotors.h"
#include "secm/control/SECMProcs.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "shell/MainMenus.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/shell/IgorImageFile.h"
#include "tests/window/ScreenLinesFixture.h"

extern char** environ;

namespace {

constexpr const char* kReportVariable = "GALVORA_SECM_USER_REPORT";
std::string datPath;

std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

// A field of the Motors window typed, as the window takes it.
void SetMotors(int32_t item, double value) {
  DialogRecord& m = MotorsDescr_SECMMotors;
  StoreItemValue_ModDialog(&m, item, m.lastValue, false);
  MacroItem r = m.lastValue;
  r.item = int16_t(item);
  if (m.items[item]->valueType == Byte_ValueType) r.value.words[0] = int16_t(value);
  else r.value.longReal = value;
  PlaybackItem_ModDialog(&m, r, true);
}

bool GaveUp() { return idleCalls > 600000; }

bool Quiet() {
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal() &&
          !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring) ||
         GaveUp();
}

Step UntilInFront(DialogRecord& d) {
  return [&d] { return InFront(d) || GaveUp(); };
}

// A scan of the Scan window: its mode chosen, its fields typed, started,
// and waited for until it ended by itself.
void AddScan(std::vector<Step>& steps, const char* name, uint8_t mode, std::function<void()> type) {
  steps.push_back([] { return Choose(SECMMenu_SECMProcs, "Scan"); });
  steps.push_back(UntilInFront(Dialog_SECMScan));
  steps.push_back([mode] {
    PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(mode)));
    return true;
  });
  steps.push_back([name, type] {
    type();
    TakeNotebookLines();
    Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
    Note(std::string(name) + " started " + std::to_string(ScanFlag_SECMScan() != 0));
    return true;
  });
  steps.push_back(Quiet);
  steps.push_back([name] {
    Note(std::string(name) + " ended " + std::to_string(ScanFlag_SECMScan()) + " probe " +
         Num(std::round(ProbeHeight_SECMSim() * 10.0) / 10.0));
    for (const std::string& l : TakeNotebookLines()) Note(std::string(name) + " said " + l);
    return true;
  });
}

// Goes along the Replay window's outline until the selection is at level
// (1 group, 2 series) within group.
Step ToGroupAt(int32_t group, int32_t level) {
  return [group, level] {
    const TreeSelection& s = CurrTree_TreeTools.Selection;
    if (GaveUp()) return true;
    if (s.Level > level) ClickItem(Dialog_TreeDialog, ScrollLeft_TreeDefs);
    else if (s.Group == nullptr || s.Group->GroupCount != group)
      ClickItem(Dialog_TreeDialog, s.Level > 1 ? ScrollLeft_TreeDefs : (s.Group != nullptr && s.Group->GroupCount > group ? ScrollUp_TreeDefs : ScrollDown_TreeDefs));
    else if (s.Level < level) ClickItem(Dialog_TreeDialog, ScrollRight_TreeDefs);
    else return true;
    return false;
  };
}

void NoteWaves(const char* what) {
  for (const std::string& l : TakeNotebookLines()) {
    if (l.rfind("Igor Wave was written to ", 0) == 0) Note(std::string(what) + " wave " + l.substr(25));
    else Note(std::string(what) + " said " + l);
  }
  for (const std::string& t : AlertTexts()) Note(std::string(what) + " alert " + t);
  ClearAppeared_PModal();
}

std::vector<Step> UserScript() {
  std::vector<Step> steps = {
      [] {
        for (const std::string& t : AlertTexts()) Note("start alert " + t);
        for (const std::string& l : TakeNotebookLines()) Note("start said " + l);
        Note("demo " + std::to_string(SECM_Demo_SECMGlobal));
        ClearAppeared_PModal();
        return true;
      },
      NoDataFileAtStart,
      [] { return Choose(FileMenu_ModMenus, "New..."); },
      [] {
        datPath = CurrTree_TreeTools.FilePath;
        if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
        return Choose(SECMMenu_SECMProcs, "Motors");
      },
      UntilInFront(MotorsDescr_SECMMotors),
      [] {
        // "Move Abs.": XX to 120 µm, YY to -40 µm.
        SetMotors(MoveMode_SECMMotors, 1);
        SetMotors(XMove_SECMMotors, 120.0);
        SetMotors(YMove_SECMMotors, -40.0);
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        return !motor_IsMoving_SECMGlobal() || GaveUp();
      },
      [] {
        Note("stage " + Num(std::round(motor_get_pos_SECMGlobal(4))) + " " +
             Num(std::round(motor_get_pos_SECMGlobal(5))));
        // Back to where it started.
        SetMotors(XMove_SECMMotors, 0.0);
        SetMotors(YMove_SECMMotors, 0.0);
        return true;
      },
      [] {
        AdvanceFakeClock(0.05);
        return !motor_IsMoving_SECMGlobal() || GaveUp();
      },
  };
  AddScan(steps, "tip down", 1, [] {});
  AddScan(steps, "line", 2, [] {
    TypeValue(Dialog_SECMScan, Width_SECMScan, 40.0);
    TypeCount(Dialog_SECMScan, XSamples_SECMScan, 41);
    TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
  });
  AddScan(steps, "raster", 4, [] {
    TypeValue(Dialog_SECMScan, Width_SECMScan, 40.0);
    TypeCount(Dialog_SECMScan, XSamples_SECMScan, 5);
    TypeValue(Dialog_SECMScan, Height_SECMScan, 30.0);
    TypeCount(Dialog_SECMScan, YSamples_SECMScan, 4);
    TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
  });
  steps.push_back([] {
    int32_t shown = 0;
    for (const DisplaySlot& slot : State_StimBase.DisplaySlots)
      if (slot.trace != nullptr && slot.data != nullptr) ++shown;
    Note("shown " + std::to_string(shown));
    return Choose(Bar_MainMenus.MainMenu, "Replay");
  });
  steps.push_back(UntilInFront(Dialog_TreeDialog));
  steps.push_back([] {
    const TreeSelection& s = CurrTree_TreeTools.Selection;
    Note("replay at level " + std::to_string(s.Level) + " group " +
         std::to_string(s.Group != nullptr ? s.Group->GroupCount : 0));
    return true;
  });
  steps.push_back([] {
    const int32_t level = CurrTree_TreeTools.Selection.Level;
    if (level > 2) ClickItem(Dialog_TreeDialog, ScrollLeft_TreeDefs);
    else if (level < 2) ClickItem(Dialog_TreeDialog, ScrollRight_TreeDefs);
    return level == 2 || GaveUp();
  });
  steps.push_back([] {
    TakeNotebookLines();
    return Choose(SECMMenu_SECMProcs, "Export 3D Scan (Igor)");
  });
  steps.push_back(Once([] { NoteWaves("3D"); }));
  AddScan(steps, "matrix", 5, [] {
    TypeValue(Dialog_SECMScan, Width_SECMScan, 30.0);
    TypeCount(Dialog_SECMScan, XSamples_SECMScan, 4);
    TypeValue(Dialog_SECMScan, Height_SECMScan, 10.0);
    TypeCount(Dialog_SECMScan, YSamples_SECMScan, 3);
    TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
    PickEntry(Dialog_SECMScan, SequenceList_SECMScan, 1);
    Note("matrix protocol " + std::string(Controls_SECMScan.protocolName));
  });
  steps.push_back([] { return Choose(Bar_MainMenus.MainMenu, "Replay"); });
  steps.push_back(UntilInFront(Dialog_TreeDialog));
  steps.push_back([] {
    // The matrix scan's group: the last one that holds series.
    RootRecord* root = CurrTree_TreeTools.PulsedRoot;
    int32_t group = 0;
    for (int32_t g = 1; root != nullptr && g <= Entries_Tree(root); ++g) {
      auto* gr = static_cast<GroupRecord*>(Get_Tree(root, g));
      if (Entries_Tree(gr) > 0) group = gr->GroupCount;
    }
    return ToGroupAt(group, 1)();
  });
  steps.push_back([] {
    TakeNotebookLines();
    ClearAppeared_PModal();
    Note("data file " + std::string(CurrTree_TreeTools.FilePath));
    return Choose(SECMMenu_SECMProcs, "Export Matrix Scan (Igor)");
  });
  steps.push_back(Once([] { NoteWaves("matrix"); }));
  steps.push_back([] {
    Quit();
    return true;
  });
  return steps;
}

}  // namespace

// The run itself, only as the process the test below starts.
TEST(SECMUserStartProcess, Run) {
  const char* report = std::getenv(kReportVariable);
  if (report == nullptr) GTEST_SKIP() << "runs only as the process of SECMUserStartTest";
  reportPath = report;
  inChild = true;
  const std::string folder = std::filesystem::path(reportPath).parent_path().string() + "/run";
  ASSERT_EQ(chdir(folder.c_str()), 0);
  InstallFakeClock(100.0, 1.0e9);
  // What main() does, the script as the idle hook.
  ASSERT_TRUE(Initialize_PBackend());
  DefineProgramProc_MacEnv = Define_Program;
  InitModule_Program();
  InitModule_AppEnvironment();
  Install_AmplifierStep();
  script = UserScript();
  IdleHook_ExecCellora = RunScript;
  std::string settings = folder + "/Galvora.set";
  char name[] = "galvora";
  char* argv[] = {name, settings.data(), nullptr};
  Main_Startup(2, argv, environ);
  Note("ended " + std::to_string(Terminated_MacEnv) + " steps " + std::to_string(nextStep) + "/" +
       std::to_string(script.size()));
  // Read back: the series of the data file and their scan records.
  StoredFile f(datPath);
  for (int32_t g = 1; f.opened() && g <= f.Groups(); ++g)
    for (int32_t i = 1; i <= f.SeriesIn(g); ++i) {
      const SeriesRecord* r = f.Series(g, i);
      Note("series " + std::to_string(g) + " " + std::to_string(i) + " " + std::string(r->Scan.Tag, 3) + " mode " +
           std::to_string(r->Scan.ScanMode) + " sweeps " + std::to_string(f.SweepsIn(g, i)));
    }
  Note("END");
  std::fflush(nullptr);
  _exit(0);
}

class SECMUserStartTest : public ProgramRunFixture {};

TEST_F(SECMUserStartTest, TheMicroscopeOfMakeRunMovesApproachesScansAndExports) {
  namespace fs = std::filesystem;
  const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "galvora_run_config";
  ASSERT_TRUE(fs::exists(tool)) << tool;
  const std::string run = tmp + "run";
  fs::create_directories(run);
  const std::vector<std::string> seen = RunInChild([&] {
    // `make run`'s environment and nothing else; the report's place is the
    // test's own, which the program never reads.
    std::vector<std::string> env = {"GALVORA_SIMULATE_SECM=1", "GALVORA_SIMULATE=tanq-b", "GALVORA_CELL=couple",
                                    "GALVORA_BACKEND=headless", std::string(kReportVariable) + "=" + reportPath};
    for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The run folder as `make run` makes it.
    const std::string command = "env -i GALVORA_SIMULATE_SECM=1 '" + tool.string() + "' '" + run + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      Note("no run folder");
      return;
    }
    char filter[] = "--gtest_filter=SECMUserStartProcess.Run";
    char self[] = "tests_shell";
    char* argv[] = {self, filter, nullptr};
    execve("/proc/self/exe", argv, envp.data());
    Note("not started");
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  SCOPED_TRACE("the run saw:\n" + all);
  ASSERT_TRUE(HasLine(seen, "END"));
  EXPECT_TRUE(HasLine(seen, "ended 1 steps 45/45"));
  // The real-time programs answered the versions the start asks for: no
  // demo mode.
  for (const char* line : {"start said maxsecm version: 15. 2", "start said maxscan version: 15. 0",
                           "start said Tipmira: Initialization was successful",
                           "start said Position controller detected", "demo 0"})
    EXPECT_TRUE(HasLine(seen, line)) << line;
  for (const std::string& l : seen) EXPECT_EQ(l.find("DEMO"), std::string::npos) << l;
  // The Motors window moved the stage.
  EXPECT_TRUE(HasLine(seen, "stage 120 -40"));
  // The approach stopped by itself where the current had risen by a tenth
  // (16 µm above the conductor, from 50), and the scans ran to their ends.
  EXPECT_TRUE(HasLine(seen, "tip down started 1"));
  EXPECT_TRUE(HasLine(seen, "tip down ended 0 probe 16"));
  for (const char* scan : {"line", "raster", "matrix"}) {
    EXPECT_TRUE(HasLine(seen, std::string(scan) + " started 1")) << scan;
    EXPECT_TRUE(HasLine(seen, std::string(scan) + " ended 0 probe 16")) << scan;
  }
  EXPECT_TRUE(HasLine(seen, "line said --> 2D Scan started"));
  EXPECT_TRUE(HasLine(seen, "raster said --> 3D Scan started"));
  EXPECT_TRUE(HasLine(seen, "matrix protocol Point"));
  EXPECT_FALSE(HasLine(seen, "shown 0"));
  // Each scan's series carry the scan record: the approach and the line
  // one sweep each, the raster a sweep per line, the matrix a series per
  // grid point.
  EXPECT_TRUE(HasLine(seen, "series 1 1 SCM mode 1 sweeps 1"));
  EXPECT_TRUE(HasLine(seen, "series 1 2 SCM mode 2 sweeps 1"));
  EXPECT_TRUE(HasLine(seen, "series 2 1 SCM mode 4 sweeps 4"));
  int32_t points = 0;
  for (const std::string& l : seen) points += l.rfind("series 3 ", 0) == 0 && l.find(" SCM mode 5 sweeps 1") != std::string::npos;
  EXPECT_EQ(points, 4 * 3);
  // The images the two exports wrote.
  std::string raster, matrix;
  for (const std::string& l : seen) {
    if (l.rfind("3D wave ", 0) == 0) raster = l.substr(8);
    if (l.rfind("matrix wave ", 0) == 0) matrix = l.substr(12);
  }
  ASSERT_FALSE(raster.empty());
  ASSERT_FALSE(matrix.empty());
  const igor_image::Image im3 = igor_image::Read(raster);
  EXPECT_EQ(im3.rows, 5);
  EXPECT_EQ(im3.columns, 4);
  const igor_image::Image imm = igor_image::Read(matrix);
  EXPECT_EQ(imm.rows, 4);
  EXPECT_EQ(imm.columns, 3);
  EXPECT_EQ(imm.points, 12);
}
