// The whole program headless with the microscope option on, as `make run`
// starts it. Without the simulated microscope every start ends in demo mode:
// the user sees the demo alert, the Notebook lists the demo configuration,
// the "Tipmira" menu brings the Settings window up, and a protocol with a
// Tipmira event (absolute Z piezo move, no scan) and a Value event runs to
// its end. With GALVORA_SIMULATE_SECM=1 the start-up runs on the simulated
// board and controller, and a Tipmira event moves the simulated stage to
// its targets. Each start runs in a child process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/ModMenus.h"
#include "platform/secm/MaxApi.h"
#include "platform/secm/SECMSim.h"
#include "protocol_editor/ProtDialog.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "secm/control/SECMProcs.h"
#include "secm/control/SECMSettings.h"
#include "secm/instrument/SECMGlobal.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

// The protocol file's line of an event, as the protocol pool writes it.
std::string Line(ProtocolEvent& e) {
  char line[512] = "";
  DecodeEvent_ProtASCII(&e, 1, 0, StrOut(line, sizeof line - 1), true);
  return line;
}

// "Move": a Tipmira event, then User-1 := 5.
std::string MoveProtocol(const TipmiraParams& tipmira) {
  ProtocolEvent move{};
  move.kind = Tipmira_EventKind;
  std::strcpy(move.kindName, "Tipmira");
  Params_ProtBase<TipmiraParams>(&move) = tipmira;
  ProtocolEvent value{};
  value.kind = Value_EventKind;
  std::strcpy(value.kindName, "Value");
  ValueParams& v = Params_ProtBase<ValueParams>(&value);
  v.target = 0;
  v.operation = 0;
  v.operand = 5.0;
  return "PROTOCOL-FILE 9\n\nPROTOCOL  \"Move\"\n" + Line(move) + "\n" + Line(value) + "\n";
}

bool ProtocolEnded() {
  AdvanceFakeClock(0.005);
  if (idleCalls > 200000) return true;
  return !State_StimBase.ProtocolRunning && idleCalls > 50;
}

void NoteSaid() {
  for (const std::string& t : AlertTexts()) Note("A " + t);
  for (const std::string& l : NotebookLines()) Note("N " + l);
}

}  // namespace

class SECMProgramTest : public ProgramRunFixture {
 protected:
  void Prepare(const TipmiraParams& tipmira) {
    WriteConfiguration();
    const std::string pro = tmp + "Move.pro";
    temp_folder::Put(pro, MoveProtocol(tipmira));
    ProgramSettings& s = Settings_Setup;
    s.SECM = true;
    s.UserParam[0].Value = 0.0;
    Assign_Strings(s.ProtocolFile, StrIn::C(pro.c_str()));
    Assign_Strings(s.CommonPath, StrIn::C(tmp.c_str()));
    StoreConfiguration();
  }
  static std::vector<Step> MoveScript() {
    return {
        NoDataFileAtStart,
        [] {
          char title[80] = "";
          GetMenuText_ModMenus(SECMMenu_SECMProcs, title);
          Note(std::string("menu ") + title + " " + std::to_string(CountItems_ModMenus(SECMMenu_SECMProcs)));
          return Choose(SECMMenu_SECMProcs, "Settings");
        },
        [] {
          Note("settings in front " + std::to_string(InFront(Dialog_SECMSettings)));
          // The protocol editor's scan kinds are the microscope's.
          for (int32_t j : {1, 11, 16, 17}) {
            char text[80] = "";
            if (Dialog_ProtDialog.open) GetListText_ModDialogUt(Dialog_ProtDialog, 327, j, text);
            Note("scan entry " + std::to_string(j) + " " + text);
          }
          return Choose(Bar_MainMenus.ProtocolMenu, "Execute Move");
        },
        ProtocolEnded,
        [] {
          Note("user value " + std::to_string(Settings_Setup.UserParam[0].Value));
          Note("busy " + std::to_string(State_StimBase.SECMScanDone));
          Note("probe " + std::to_string(std::lround(MotorUnits_SECMSim(0))) + " " +
               std::to_string(std::lround(MotorUnits_SECMSim(1))));
          NoteSaid();
          Quit();
          return true;
        },
    };
  }
};

TEST_F(SECMProgramTest, DemoModeMenuSettingsAndAProtocolThatEnds) {
  TipmiraParams move{};
  move.setZ = true;
  move.z = 5e-6;
  const std::vector<std::string> seen = RunInChild([&] {
    unsetenv("GALVORA_SIMULATE_SECM");
    Prepare(move);
    script = MoveScript();
    Run();
  });
  const std::string all = [&] {
    std::string s;
    for (const std::string& l : seen) s += l + "\n";
    return s;
  }();
  EXPECT_TRUE(HasLine(seen, "A Not implemented for MacOS -> running in demo mode only.")) << all;
  EXPECT_TRUE(HasLine(seen, "N   SECM Demo mode")) << all;
  EXPECT_TRUE(HasLine(seen, "menu Tipmira 14")) << all;
  EXPECT_TRUE(HasLine(seen, "settings in front 1")) << all;
  EXPECT_TRUE(HasLine(seen, "user value 5.000000")) << all;
  EXPECT_TRUE(HasLine(seen, "busy 0")) << all;
  // Demo mode: XY piezo stage and shear-force detection, 16 entries.
  EXPECT_TRUE(HasLine(seen, "scan entry 1 No Scan")) << all;
  EXPECT_TRUE(HasLine(seen, "scan entry 11 SF-Spectra Scan")) << all;
  EXPECT_TRUE(HasLine(seen, "scan entry 16 Surface Tracked 3D Scan")) << all;
  EXPECT_TRUE(HasLine(seen, "scan entry 17 ")) << all;
}

TEST_F(SECMProgramTest, SimulatedMicroscopeStartsAndTheEventMovesTheStage) {
  TipmiraParams move{};
  move.setXx = move.setYy = true;
  move.xx = 150e-6;
  move.yy = -80e-6;
  const std::vector<std::string> seen = RunInChild([&] {
    setenv("GALVORA_SIMULATE_SECM", "1", 1);
    // The test process's simulator and its reading of the environment,
    // as a fresh process has them; the run folder's "Tipmira.config" is
    // the one `make run` writes (WriteConfiguration).
    Simulate_MaxApi(true);
    Reset_SECMSim();
    Prepare(move);
    script = MoveScript();
    Run();
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_FALSE(HasLine(seen, "A Not implemented for MacOS -> running in demo mode only.")) << all;
  EXPECT_TRUE(HasLine(seen, "N Tipmira: Initialization was successful")) << all;
  EXPECT_TRUE(HasLine(seen, "N maxsecm version: 15. 2")) << all;
  EXPECT_TRUE(HasLine(seen, "N Position controller detected")) << all;
  EXPECT_TRUE(HasLine(seen, "N   Simulated microscope")) << all;
  EXPECT_TRUE(HasLine(seen, "user value 5.000000")) << all;
  // 1/100 micrometre units of the controller, whose Y axis runs against
  // the stage's (Y sign -1).
  EXPECT_TRUE(HasLine(seen, "probe 15000 8000")) << all;
}
