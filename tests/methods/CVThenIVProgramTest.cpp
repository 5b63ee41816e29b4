// A cyclic voltammetry run, then the pool's "IV" recorded from the Control
// window, in the whole program as `make run` starts it (headless, the
// simulated Stato P1 on the Tanq-B with the redox cell of
// GALVORA_CELL=couple). The "IV" names no analysis method, so the method
// "CV" that the voltammetry's sequence made active stays active and
// analyses it; its scan rate (function 3) has no ramp before the "IV"'s
// first segment to be taken from, so the Notebook's line writes it as NaN
// as it writes any other value, in its column.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "records/OnlineProcs.h"
#include "shell/MainMenus.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

// The Protocol Editor's items of the voltammetry pane, the insert list's
// entry.
constexpr int32_t kNew = 30, kScanRate = 381, kRev1 = 382, kRev2 = 383;
constexpr int16_t kCyclicVoltammetry = 50;

bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

bool Ended() {
  AdvanceFakeClock(0.005);
  return (!State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && idleCalls > 50) || idleCalls > 400000;
}

std::string Active() { return OnlineMethod_OnlineBase != nullptr ? OnlineMethod_OnlineBase->Name : "none"; }

class CVThenIVProgramTest : public ProgramRunFixture {};

TEST_F(CVThenIVProgramTest, TheIVAfterAVoltammetryShowsItsMissingScanRateAsNoValue) {
  static size_t before = 0;
  const std::vector<std::string> seen = RunInChild([&] {
    setenv("GALVORA_CELL", "couple", 1);
    Simulate("tanq-b");
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] {
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return Choose(SwitchMenu_WindowSwitch, "Protocol Editor");
        },
        [] {
          Press(Dialog_ProtDialog, kNew);
          PickEntry(Dialog_ProtDialog, InsertAfter_ProtFill, kCyclicVoltammetry);
          TypeValue(Dialog_ProtDialog, kRev1, -0.4);
          TypeValue(Dialog_ProtDialog, kRev2, 0.4);
          TypeValue(Dialog_ProtDialog, kScanRate, 0.5);
          return true;
        },
        [] { return Choose(Bar_MainMenus.ProtocolMenu, "Execute " + std::string(Protocol_ProtBase->name)); },
        Ended,
        [] {
          Note("after the voltammetry " + Active());
          before = NotebookLines().size();
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        Once([] { ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool); }),  // "IV"
        Ended,
        [] {
          Note("after the IV " + Active());
          const std::vector<std::string> lines = NotebookLines();
          for (size_t i = before; i < lines.size(); ++i) Note("N " + lines[i]);
          Quit();
          return true;
        },
    };
    Run();
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "after the voltammetry CV")) << all;
  EXPECT_TRUE(HasLine(seen, "after the IV CV")) << all;
  EXPECT_TRUE(HasLine(seen, "N Sweep #, Rate1[V/s], I-Peak_a[A], E-Peak_a[V], I-Peak_c[A], E-Peak_c[V]")) << all;
  // The rate's field: the value's column, right-justified, as NaN.
  bool line = false;
  for (const std::string& l : seen) {
    if (l.rfind("N       1,", 0) != 0) continue;
    const size_t end = l.find(',', 10);
    std::string rate = l.substr(10, end == std::string::npos ? std::string::npos : end - 10);
    rate.erase(0, rate.find_first_not_of(' '));
    line = line || rate == "NAN";
  }
  EXPECT_TRUE(line) << all;
}

}  // namespace
