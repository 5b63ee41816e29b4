// The microscope's hardware layer on the headless screen: the Notebook and
// the alerts as the program has them, a fake clock (every wait of the layer
// advances it), a temporary common folder for "Tipmira.config", and the
// module started afresh for each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/OSLayer.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "platform/secm/MaxApi.h"
#include "platform/secm/SECMSim.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMHooks.h"
#include "state/Setup.h"
#include "tests/core/TempFolderFixture.h"
#include "tests/window/ScreenLinesFixture.h"
#include "window/TermIO.h"

class SECMFixture : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    InstallFakeClock(1000.0, 1.7e9);
    SetFakeClockAutoAdvance(true);
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_TermIO();
    InitModule_Alert();
    ClearAnswers_PModal();
    std::strcpy(savedCommon, Settings_Setup.CommonPath);
    Assign_Strings(Settings_Setup.CommonPath, StrIn::C(tmp.c_str()));
    InitModule_SECMGlobal();
    InitModule_SECMHooks();
    Simulate_MaxApi(false);
    TakeNotebookLines();
    TakeAlertTexts();
  }
  void TearDown() override {
    InitModule_SECMGlobal();
    InitModule_SECMHooks();
    Simulate_MaxApi(false);
    Reset_SECMSim();
    std::strcpy(Settings_Setup.CommonPath, savedCommon);
    ClearAnswers_PModal();
    TakeAlertTexts();
    RemoveFakeClock();
    TempFolderFixture::TearDown();
  }

  // The default configuration as "Tipmira.config" would hold it.
  static SECMHardware Defaults() {
    const bool demo = SECM_Demo_SECMGlobal;
    SECM_Demo_SECMGlobal = true;
    LoadSECMHardware_SECMGlobal();
    SECM_Demo_SECMGlobal = demo;
    return HW_SECMGlobal;
  }
  static std::string Image(SECMHardware h) {
    std::string image(kHardwareBytes_SECMGlobal, '\0');
    ConvertHardware_SECMGlobal(reinterpret_cast<uint8_t*>(image.data()), h, true);
    return image;
  }
  void WriteConfig(const std::string& bytes) { temp_folder::Put(P("Tipmira.config"), bytes); }
  void WriteConfig(const SECMHardware& h) { WriteConfig(Image(h)); }
  // A configuration file loaded into the layer (demo mode off).
  void Load(const SECMHardware& h) {
    WriteConfig(h);
    ASSERT_TRUE(LoadSECMHardware_SECMGlobal());
  }

  // The simulated microscope behind the library, with the configuration h
  // (piezo directions +1 unless set) loaded from its file and the board's
  // CPU connected.
  void Microscope(SECMHardware h) {
    Simulate_MaxApi(true);
    Reset_SECMSim();
    if (h.PiezoDirX == 0) h.PiezoDirX = 1;
    if (h.PiezoDirY == 0) h.PiezoDirY = 1;
    if (h.PiezoDirZ == 0) h.PiezoDirZ = 1;
    Load(h);
    HandleCPU_SECMGlobal = 1;
    ClearCommands_SECMSim();
  }
  void Microscope() { Microscope(Defaults()); }
  // The demo configuration in demo mode.
  void Demo() {
    SECM_Demo_SECMGlobal = true;
    LoadSECMHardware_SECMGlobal();
  }

  char savedCommon[256] = "";
};
