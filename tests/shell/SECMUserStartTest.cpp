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
//
// The same start takes bad input: a "Tipmira.config" cut short or with
// bytes after it, every kind of scan at the ends of the stage's travel
// with the limits on, and the Stop pressed during every kind of scan.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <functional>
#include <vector>

#include "control/ControlDialog.h"
#include "core/Startup.h"
#include "platform/secm/MaxApi.h"
#include "platform/secm/SECMSim.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "secm/control/SECMMotors.h"
#include "secm/control/SECMProcs.h"
#include "secm/control/SECMSettings.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "shell/MainMenus.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/shell/IgorImageFile.h"
#include "tests/shell/SecmScanSteps.h"
#include "tests/window/ScreenLinesFixture.h"

extern char** environ;

namespace {

constexpr const char* kReportVariable = "GALVORA_SECM_USER_REPORT";
constexpr const char* kScriptVariable = "GALVORA_SECM_USER_SCRIPT";
std::string datPath;

std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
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

bool NoteStart();

std::vector<Step> UserScript() {
  std::vector<Step> steps = {
      NoteStart,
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
    secm_steps::TypeCount(Dialog_SECMScan, XSamples_SECMScan, 41);
    TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
  });
  AddScan(steps, "raster", 4, [] {
    TypeValue(Dialog_SECMScan, Width_SECMScan, 40.0);
    secm_steps::TypeCount(Dialog_SECMScan, XSamples_SECMScan, 5);
    TypeValue(Dialog_SECMScan, Height_SECMScan, 30.0);
    secm_steps::TypeCount(Dialog_SECMScan, YSamples_SECMScan, 4);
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
    secm_steps::TypeCount(Dialog_SECMScan, XSamples_SECMScan, 4);
    TypeValue(Dialog_SECMScan, Height_SECMScan, 10.0);
    secm_steps::TypeCount(Dialog_SECMScan, YSamples_SECMScan, 3);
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


// The start as the user sees it: its alerts, its Notebook lines, demo mode.
bool NoteStart() {
  for (const std::string& t : AlertTexts()) Note("start alert " + t);
  for (const std::string& l : TakeNotebookLines()) Note("start said " + l);
  Note("demo " + std::to_string(SECM_Demo_SECMGlobal));
  ClearAppeared_PModal();
  return true;
}

// The start with the run folder's "Tipmira.config" as the test left it,
// then the Motors window opened and the quit.
std::vector<Step> StartScript() {
  return {NoteStart, [] { return Choose(SECMMenu_SECMProcs, "Motors"); }, UntilInFront(MotorsDescr_SECMMotors),
          [] {
            Quit();
            return true;
          }};
}

// The start's reading of "Tipmira.config" for a file of every length from
// 0 to 600 bytes: make run's file cut short, whole, and followed by bytes of
// no meaning. Noted per length: read or not, demo mode, the alert.
std::vector<Step> LengthsScript() {
  return {NoteStart, [] {
            const std::string name = std::string(Settings_Setup.CommonPath) + "Tipmira.config";
            const std::string whole = temp_folder::Slurp(name);
            Note("whole " + std::to_string(whole.size()));
            const std::string bytes = whole + std::string(600, '\xa5');
            for (size_t n = 0; n <= 600; ++n) {
              temp_folder::Put(name, bytes.substr(0, n));
              ClearAppeared_PModal();
              const bool read = LoadHardwareSettings_SECMSettings();
              const std::vector<std::string> alerts = AlertTexts();
              Note("length " + std::to_string(n) + " read " + std::to_string(read) + " demo " +
                   std::to_string(SECM_Demo_SECMGlobal) + " alerts " + std::to_string(alerts.size()) +
                   (alerts.empty() ? "" : " " + alerts[0]));
            }
            temp_folder::Put(name, whole);
            ClearAppeared_PModal();
            Note("again " + std::to_string(LoadHardwareSettings_SECMSettings()));
            TakeNotebookLines();
            Quit();
            return true;
          }};
}

// Every kind of scan started with the stage at a limit of its travel, the
// limits on and set by "Calibrate Motor Axes" (answered "Calibrate"): the
// scan ends by itself or is refused. One that has not ended after 100 s
// (of the fake clock) is noted "<place> <name> did not end" and stopped, so
// that the run goes on. Noted per kind and place: "<place> <name> ended
// <flag>", its alerts and its Notebook lines.
void AddScanAtLimit(std::vector<Step>& steps, const std::string& place, const secm_steps::ScanKind& k) {
  static int32_t passes = 0;
  const std::string name = place + " " + k.name;
  steps.push_back([k] {
    PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(k.mode)));
    return true;
  });
  steps.push_back([name] {
    TypeValue(Dialog_SECMScan, Width_SECMScan, 20.0);
    secm_steps::TypeCount(Dialog_SECMScan, XSamples_SECMScan, 5);
    TypeValue(Dialog_SECMScan, Height_SECMScan, 20.0);
    secm_steps::TypeCount(Dialog_SECMScan, YSamples_SECMScan, 3);
    TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
    TakeNotebookLines();
    ClearAppeared_PModal();
    Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
    Note(name + " started " + std::to_string(ScanFlag_SECMScan() != 0) + " at " + secm_steps::Position());
    passes = 0;
    return true;
  });
  steps.push_back([name] {
    AdvanceFakeClock(0.05);
    if (!secm_steps::Quiet() && ++passes < 2000) return false;
    if (!secm_steps::Quiet()) {
      Note(name + " did not end; probe " + Num(std::round(ProbeHeight_SECMSim() * 10.0) / 10.0));
      Press(Dialog_SECMScan, Stop_SECMScanItem);
    }
    passes = 0;
    return true;
  });
  steps.push_back([name] {
    AdvanceFakeClock(0.05);
    if (!secm_steps::Quiet() && ++passes < 2000) return false;
    Note(name + " ended " + std::to_string(ScanFlag_SECMScan()) + " at " + secm_steps::Position());
    for (const std::string& t : AlertTexts()) Note(name + " alert " + t);
    for (const std::string& l : TakeNotebookLines()) Note(name + " said " + l);
    ClearAppeared_PModal();
    return true;
  });
}

void MoveStageTo(std::vector<Step>& steps, double x, double y) {
  steps.push_back([] { return Choose(SECMMenu_SECMProcs, "Motors"); });
  steps.push_back(UntilInFront(MotorsDescr_SECMMotors));
  steps.push_back([x, y] {
    SetMotors(MoveMode_SECMMotors, 1);
    SetMotors(XMove_SECMMotors, x);
    SetMotors(YMove_SECMMotors, y);
    return true;
  });
  steps.push_back([] {
    // Across the stage at the slow speed a scan left: many seconds a pass.
    AdvanceFakeClock(20.0);
    return !motor_IsMoving_SECMGlobal() || GaveUp();
  });
  steps.push_back([] {
    Note("stage at " + secm_steps::Position());
    return Choose(SECMMenu_SECMProcs, "Scan");
  });
  steps.push_back(UntilInFront(Dialog_SECMScan));
}

// Where the stage stands for the scans at its limits.
struct LimitPlace {
  const char* name;
  double xx, yy;
  bool blocksXX, blocksYY;  // the scans' XX lines, the 3D scan's YY steps
};
constexpr LimitPlace kLimitPlaces[] = {
    {"lower", 0.0, -25000.0, false, false},
    {"upper YY", 0.0, 0.0, false, true},
    {"upper", 25000.0, 0.0, true, true},
};

std::vector<Step> LimitsScript() {
  std::vector<Step> steps = {
      NoteStart,
      NoDataFileAtStart,
      [] { return Choose(FileMenu_ModMenus, "New..."); },
      [] {
        if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
        QueueButton_PModal("Calibrate");
        return Choose(SECMMenu_SECMProcs, "Calibrate Motor Axes");
      },
      [] {
        AdvanceFakeClock(0.05);
        if (motor_IsMoving_SECMGlobal() && !GaveUp()) return false;
        for (const std::string& l : TakeNotebookLines()) Note("calibration said " + l);
        return true;
      },
  };
  // YY counts against its motor (axis sign -1): its travel is -25000 to 0,
  // and a 3D scan's lines go towards 0.
  for (const LimitPlace& place : kLimitPlaces) {
    MoveStageTo(steps, place.xx, place.yy);
    for (const secm_steps::ScanKind& k : secm_steps::kScanKinds) AddScanAtLimit(steps, place.name, k);
  }
  steps.push_back([] {
    Quit();
    return true;
  });
  return steps;
}

// Stop pressed during every kind of scan, a few passes after its start.
std::vector<Step> StopScript() {
  std::vector<Step> steps = {
      NoteStart,
      NoDataFileAtStart,
      [] { return Choose(FileMenu_ModMenus, "New..."); },
      [] {
        if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
        return Choose(SECMMenu_SECMProcs, "Scan");
      },
      UntilInFront(Dialog_SECMScan),
  };
  for (const secm_steps::ScanKind& k : secm_steps::kScanKinds) secm_steps::AddStoppedScan(steps, k, 3);
  steps.push_back([] {
    Quit();
    return true;
  });
  return steps;
}

std::vector<Step> ScriptNamed(const std::string& name) {
  if (name == "start") return StartScript();
  if (name == "lengths") return LengthsScript();
  if (name == "limits") return LimitsScript();
  if (name == "stop") return StopScript();
  return UserScript();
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
  const char* named = std::getenv(kScriptVariable);
  script = ScriptNamed(named != nullptr ? named : "");
  IdleHook_ExecCellora = RunScript;
  std::string settings = folder + "/Galvora.set";
  char name[] = "galvora";
  char* argv[] = {name, settings.data(), nullptr};
  Main_Startup(2, argv, environ);
  for (const std::string& t : AlertTexts()) Note("left alert " + t);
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

class SECMUserStartTest : public ProgramRunFixture {
 protected:
  // A fresh process started as `make run` starts the program, on the run
  // folder `galvora_run_config` writes; change, when given, is what the user
  // did to that folder's "Tipmira.config" before the start (its bytes in,
  // the file's bytes out). What the run noted comes back.
  std::vector<std::string> StartAsMakeRun(const std::string& scriptName,
                                          const std::function<std::string(const std::string&)>& change = nullptr) {
    namespace fs = std::filesystem;
    const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "galvora_run_config";
    if (!fs::exists(tool)) {
      ADD_FAILURE() << "no " << tool;
      return {};
    }
    const std::string run = tmp + "run";
    fs::remove_all(run);
    fs::create_directories(run);
    return RunInChild([&] {
      // `make run`'s environment and nothing else; the report's place and
      // the script's name are the test's own, which the program never reads.
      std::vector<std::string> env = {"GALVORA_SIMULATE_SECM=1", "GALVORA_SIMULATE=tanq-b", "GALVORA_CELL=couple",
                                      "GALVORA_BACKEND=headless", std::string(kReportVariable) + "=" + reportPath,
                                      std::string(kScriptVariable) + "=" + scriptName};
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
      if (change) {
        const std::string file = run + "/Tipmira.config";
        temp_folder::Put(file, change(temp_folder::Slurp(file)));
      }
      char filter[] = "--gtest_filter=SECMUserStartProcess.Run";
      char self[] = "tests_shell";
      char* argv[] = {self, filter, nullptr};
      execve("/proc/self/exe", argv, envp.data());
      Note("not started");
    });
  }
  static std::string All(const std::vector<std::string>& seen) {
    std::string all;
    for (const std::string& l : seen) all += l + "\n";
    return all;
  }
};

TEST_F(SECMUserStartTest, TheMicroscopeOfMakeRunMovesApproachesScansAndExports) {
  const std::vector<std::string> seen = StartAsMakeRun("user");
  SCOPED_TRACE("the run saw:\n" + All(seen));
  ASSERT_TRUE(HasLine(seen, "END"));
  EXPECT_TRUE(HasLine(seen, "ended 1 steps 45/45"));
  // The real-time programs answered the versions the start asks for: no
  // demo mode.
  for (const char* line : {"start said maxsecm version: 15. 2", "start said maxscan version: 15. 0",
                           "start said Tipmira: Initialization was successful",
                           "start said Position controller detected", "demo 0"})
    EXPECT_TRUE(HasLine(seen, line)) << line;
  for (const std::string& l : seen) {
    EXPECT_EQ(l.find("DEMO"), std::string::npos) << l;
    EXPECT_EQ(l.find("ItemName cannot be empty"), std::string::npos) << l;
  }
  // The Motors window moved the stage.
  EXPECT_TRUE(HasLine(seen, "stage 120 -40"));
  // The approach stopped by itself where the current had risen by a tenth
  // (16 µm above the conductor, from 50), and the scans ran to their ends.
  EXPECT_TRUE(HasLine(seen, "tip down started 1"));
  EXPECT_TRUE(HasLine(seen, "tip down said --> Tip Down started"));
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

// "Tipmira.config" of every length from 0 to 600 bytes, read as the start
// reads it, in one run: make run's file cut short is refused with a
// message that says what is wrong, and the program keeps to the simulated
// microscope (no demo mode); the whole file, with or without bytes after
// it, is taken.
TEST_F(SECMUserStartTest, TheStartReadsATipmiraConfigOfEveryLengthOrSaysItIsDamaged) {
  const std::vector<std::string> seen = StartAsMakeRun("lengths");
  SCOPED_TRACE("the run saw:\n" + All(seen));
  ASSERT_TRUE(HasLine(seen, "END"));
  EXPECT_TRUE(HasLine(seen, "whole 504"));
  for (int n = 0; n <= 600; ++n)
    EXPECT_TRUE(HasLine(seen, "length " + std::to_string(n) +
                                  (n < 504 ? " read 0 demo 0 alerts 1 Error reading Tipmira Hardware file "
                                             "(Tipmira.config): end of file"
                                           : " read 1 demo 0 alerts 0")))
        << n;
  EXPECT_TRUE(HasLine(seen, "again 1"));
  EXPECT_TRUE(HasLine(seen, "ended 1 steps 2/2"));
}

// The whole start on a damaged "Tipmira.config": a cut one stops the
// microscope's start after the message, and the program ends without a
// crash or a hang; the whole file followed by bytes of no meaning starts.
TEST_F(SECMUserStartTest, AStartOnADamagedTipmiraConfigSaysSoAndEnds) {
  const struct {
    size_t length;
    bool starts;
  } cases[] = {{0, false}, {1, false}, {100, false}, {503, false}, {600, true}};
  for (const auto& c : cases) {
    const std::vector<std::string> seen = StartAsMakeRun(
        "start", [&c](const std::string& b) { return (b + std::string(600, '\x5a')).substr(0, c.length); });
    SCOPED_TRACE(std::to_string(c.length) + " bytes; the run saw:\n" + All(seen));
    ASSERT_TRUE(HasLine(seen, "END"));
    if (c.starts) {
      EXPECT_TRUE(HasLine(seen, "demo 0"));
      EXPECT_TRUE(HasLine(seen, "ended 1 steps 4/4"));
    } else {
      EXPECT_TRUE(HasLine(seen, "left alert Error reading Tipmira Hardware file (Tipmira.config): end of file"));
      EXPECT_TRUE(HasLine(seen, "ended 1 steps 0/4"));
    }
  }
}

// A "Tipmira.config" whose first 16 bytes (version and length among them)
// are right and whose rest is bytes of no meaning is refused as a damaged
// one is: the start says which number is wrong and ends.
TEST_F(SECMUserStartTest, AStartOnATipmiraConfigOfRandomNumbersSaysSoAndEnds) {
  const std::vector<std::string> seen = StartAsMakeRun("start", [](std::string b) {
    uint32_t state = 4242;
    for (size_t i = 16; i < b.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      b[i] = char(state >> 24);
    }
    return b;
  });
  SCOPED_TRACE("the run saw:\n" + All(seen));
  ASSERT_TRUE(HasLine(seen, "END"));
  int32_t refused = 0;
  for (const std::string& l : seen)
    refused += l.rfind("left alert Error reading Tipmira Hardware file (Tipmira.config): the ", 0) == 0;
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(HasLine(seen, "ended 1 steps 0/4"));
}

// Every kind of scan started with the stage at the ends of its travel, the
// limits on: with XX and YY at their lower ends (the lines run towards
// their upper ends), with YY at its upper end and with both at their upper
// ends. Each ends by itself or is refused with its message; none waits for
// the user's Stop. A 2D, depth or 3D scan whose lines a limit would block
// is refused before anything moves: "Desired position is out of range.".
TEST_F(SECMUserStartTest, EveryScanKindAtTheStagesLimitsEndsOrRefuses) {
  const std::vector<std::string> seen = StartAsMakeRun("limits", [](std::string b) {
    b[127] = 1;  // "use limits"
    return b;
  });
  SCOPED_TRACE("the run saw:\n" + All(seen));
  ASSERT_TRUE(HasLine(seen, "END"));
  EXPECT_TRUE(HasLine(seen, "calibration said Set Limits to:"));
  for (const LimitPlace& place : kLimitPlaces) {
    bool there = false;
    for (const std::string& l : seen) there |= l.rfind("stage at " + Num(place.xx) + " " + Num(place.yy) + " ", 0) == 0;
    EXPECT_TRUE(there) << place.name;
  }
  const size_t steps = 5 + std::size(kLimitPlaces) * (6 + 4 * std::size(secm_steps::kScanKinds)) + 1;
  EXPECT_TRUE(HasLine(seen, "ended 1 steps " + std::to_string(steps) + "/" + std::to_string(steps)));
  // Only the first approach, from 50 µm above the sample at the scans'
  // slow speed, outlasts the 100 s and is stopped: it ends at the surface
  // or at the user's Stop.
  for (const std::string& l : seen)
    if (l.rfind("lower tip down ", 0) != 0) {
      EXPECT_EQ(l.find(" did not end"), std::string::npos) << l;
    }
  const std::string refused = " alert Desired position is out of range.";
  for (const LimitPlace& place : kLimitPlaces)
    for (const secm_steps::ScanKind& k : secm_steps::kScanKinds) {
      const std::string name = std::string(place.name) + " " + k.name;
      bool ended = false;
      for (const std::string& l : seen) ended |= l.rfind(name + " ended 0 at ", 0) == 0;
      EXPECT_TRUE(ended) << name;
      const bool blocked = (k.mode >= 2 && k.mode <= 4 && place.blocksXX) || (k.mode == 4 && place.blocksYY);
      EXPECT_EQ(HasLine(seen, name + refused), blocked) << name;
      if (k.mode >= 2 && k.mode <= 4) {
        bool started = false;
        for (const std::string& l : seen) started |= l.rfind(name + " started 1 at ", 0) == 0;
        EXPECT_EQ(started, !blocked) << name;
      }
    }
}

// Stop pressed during every kind of scan with the simulated microscope:
// one pass of the periodic task later the scan's Start is off, and once the
// motors and piezo are still the scan is idle, its acquisition over and
// the window ready. The fast scans relax the Z piezo after a Stop (scan
// state 30) before they are idle.
TEST_F(SECMUserStartTest, StopEndsEveryScanKindOfTheSimulatedMicroscope) {
  const std::vector<std::string> seen = StartAsMakeRun("stop");
  SCOPED_TRACE("the run saw:\n" + All(seen));
  ASSERT_TRUE(HasLine(seen, "END"));
  EXPECT_TRUE(HasLine(seen, "demo 0"));
  const size_t steps = 5 + secm_steps::kStepsPerStoppedScan * std::size(secm_steps::kScanKinds) + 1;
  EXPECT_TRUE(HasLine(seen, "ended 1 steps " + std::to_string(steps) + "/" + std::to_string(steps)));
  for (const secm_steps::ScanKind& k : secm_steps::kScanKinds) {
    const std::string name = k.name;
    bool afterStop = false, stopped = false;
    for (const std::string& l : seen) {
      afterStop |= l.rfind(name + " a pass after the stop ", 0) == 0 && l.size() > 8 &&
                   l.compare(l.size() - 8, 8, " start 0") == 0 &&
                   (l == name + " a pass after the stop 0 start 0" || (k.mode >= 13 && k.mode <= 16));
      stopped |= l.rfind(name + " stopped 0 acquiring 0 start 0 stop 0 controls 1 at ", 0) == 0;
    }
    EXPECT_TRUE(afterStop) << name;
    EXPECT_TRUE(stopped) << name;
  }
}
