// The microscope's control on the headless screen: the dialog framework as
// the program runs it, the program's Notebook writer and alerts (answered
// from the scripted queue), a fake clock, a temporary common folder, the SECM
// option on and the microscope part started afresh for each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/TempFolderFixture.h"
#include "dialogs/Alert.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PModal.h"
#include "platform/secm/MaxApi.h"
#include "platform/secm/SECMSim.h"
#include "secm/control/SECMLeast.h"
#include "secm/control/SECMShearForce.h"
#include "secm/control/SECMProcs.h"
#include "secm/control/SECMSettings.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMHooks.h"
#include "secm/scan/SECMScan.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/ScreenLinesFixture.h"
#include "window/TermIO.h"

class SECMControlFixture : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    SetFakeClockAutoAdvance(true);
    InitModule_TermIO();
    InitModule_Alert();
    ClearAnswers_PModal();
    savedSettings = Settings_Setup;
    savedState = State_StimBase;
    char pattern[] = "/tmp/secmcontrolXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
    Assign_Strings(Settings_Setup.CommonPath, StrIn::C(folder.c_str()));
    Settings_Setup.SECM = true;
    Settings_Setup.DialogFontSize = 10;
    unsetenv("GALVORA_SIMULATE_SECM");
    Simulate_MaxApi(false);
    Reset_SECMSim();
    InitModule_SECMHooks();
    InitAllModules_SECMProcs();
    SetInitSettings_SECMProcs();
    TakeNotebookLines();
    TakeAlertTexts();
  }
  void TearDown() override {
    Shutdown_SECMProcs();
    InitAllModules_SECMProcs();
    InitModule_SECMHooks();
    Simulate_MaxApi(false);
    Reset_SECMSim();
    unsetenv("GALVORA_SIMULATE_SECM");
    Settings_Setup = savedSettings;
    State_StimBase = savedState;
    ClearAnswers_PModal();
    TakeAlertTexts();
    TakeNotebookLines();
    std::system(("rm -rf '" + folder + "'").c_str());
    OpenDialogFixture::TearDown();
  }

  // The microscope installed as the start installs it (demo mode).
  void Install() {
    ASSERT_TRUE(InitDialog_SECMProcs());
    ASSERT_TRUE(TipmiraIsActive_SECMGlobal);
  }
  // The demo configuration with the changes of edit, installed.
  template <typename Edit>
  void InstallWith(Edit edit) {
    Install();
    Shutdown_SECMSettings();
    edit(HW_SECMGlobal);
    ASSERT_TRUE(InitDialog_SECMSettings());
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
      if (l == text) return true;
    return false;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }
  static DialogItem& Item(int32_t i) { return *Dialog_SECMSettings.items[i]; }
  static bool Defined(int32_t i) { return Dialog_SECMSettings.items[i]->kind != NotKnown_ItemKind; }

  std::string folder;
  ProgramSettings savedSettings{};
  StimBaseState savedState{};
};
