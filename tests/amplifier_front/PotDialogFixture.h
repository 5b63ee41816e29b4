// The front end's procedures without the window on the simulated
// interface and the fake clock: the settings, the shared state, the
// potentiostat records and the "Pot_" section are given back after each
// test; alert lines are kept in DefaultLines_Hooks with a leading "!".
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "acquisition/Digitizer.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotSim.h"
#include "core/Hooks.h"
#include "amplifier_front/PotDevice.h"
#include "daq/Tanq.h"
#include "daq/TanqFixture.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

class PotDialogTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    savedSettings = Settings_Setup;
    savedBase = State_StimBase;
    savedLive = State_StatoTypes;
    savedCopies[0] = States_StatoTypes[0];
    savedCopies[1] = States_StatoTypes[1];
    savedPot = PotState_PotBase;
    InitModule_PotBase();
    InitModule_Digitizer();
    InitSettings_SetupProcs(false);
    State_StimBase = StimBaseState{};
    State_StatoTypes = StatoState{};
    States_StatoTypes[0] = States_StatoTypes[1] = StatoState{};
    ResetProcs_PotDialog();
    Window_PotDialog = nullptr;
    QTime_PotBase[0] = QTime_PotBase[1] = 0;
    WriteAlertLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(std::string("!") + text); };
  }
  void TearDown() override {
    Settings_Setup = savedSettings;
    State_StimBase = savedBase;
    State_StatoTypes = savedLive;
    States_StatoTypes[0] = savedCopies[0];
    States_StatoTypes[1] = savedCopies[1];
    PotState_PotBase = savedPot;
    TanqFixture::TearDown();
  }
  static void Kind(uint8_t kind) {
    Settings_Setup.ActiveAmpl = kind;
    State_StimBase.AmplKind = kind == 1 || kind == 3 || kind == 4 ? 0 : kind == 5 || kind == 6 ? 1 : 4;
  }
  ProgramSettings savedSettings{};
  StimBaseState savedBase{};
  StatoState savedLive{}, savedCopies[2]{};
  PotSettings savedPot{};
};
