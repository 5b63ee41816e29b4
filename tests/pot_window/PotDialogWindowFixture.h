// The "Potentiostat" window on the headless screen with the simulated
// interface and the simulated Stato P1 started as the program starts them;
// the settings, the shared state and the potentiostat records are given
// back after each test.
#pragma once
#include <cmath>
#include <string>

#include "acquisition/Digitizer.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotSim.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PModal.h"
#include "platform/tanq/TanqSim.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

// Fixture for the Potentiostat window: saves the settings, the shared state, both per-channel
// Stato copies and PotState_PotBase, and restores them after each test.
class PotDialogWindowTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    savedStato = State_StatoTypes;
    savedCopies[0] = States_StatoTypes[0];
    savedCopies[1] = States_StatoTypes[1];
    savedPotSettings = PotState_PotBase;
    State_StimBase = StimBaseState{};
    InitSettings_SetupProcs(false);
    State_StatoTypes = StatoState{};
    // Both per-channel copies start cleared, as well as the active state.
    States_StatoTypes[0] = States_StatoTypes[1] = StatoState{};
    InitModule_PotWindow();
    InitModule_Digitizer();
    InitModule_Tanq();
    ResetProcs_PotDialog();
    ConnectFrontEnd_PotWindow();
    QTime_PotBase[0] = QTime_PotBase[1] = 0;
    DefaultLines_Hooks.clear();
    // Alerts are stored with a leading "!", so tests can tell them apart from plain default lines
    // in DefaultLines_Hooks.
    WriteAlertLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(std::string("!") + text); };
    ActiveSelectionMode_ModDialogTools = 0;
  }
  void TearDown() override {
    Shutdown_PotWindow();
    // The device's shutdown is called only if one was installed.
    if (StatoP_PotDevice.shutdown) StatoP_PotDevice.shutdown();
    Reset_PotDevice();  // the simulated head goes with the test that installed it
    Shutdown_Tanq();
    Reset_TanqSim();
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    State_StatoTypes = savedStato;
    States_StatoTypes[0] = savedCopies[0];
    States_StatoTypes[1] = savedCopies[1];
    PotState_PotBase = savedPotSettings;  // the hardware start fills in the ranging settings
    OpenDialogFixture::TearDown();
  }
  // Maps the setup's amplifier kind to AmplKind: 1, 3 and 4 give 0, 5 and 6 give 1, and any other
  // value gives 4; for example Kind(4) yields 0.
  static void Kind(uint8_t kind) {
    Settings_Setup.ActiveAmpl = kind;
    State_StimBase.AmplKind = kind == 1 || kind == 3 || kind == 4 ? 0 : kind == 5 || kind == 6 ? 1 : 4;
  }
  static void OpenWindow() {
    Settings_Setup.AmplWindMode = 3;
    Settings_Setup.AmplShow = true;
    ASSERT_TRUE(Initialize_PotDialog());
  }
  // The simulated Tanq-B with the simulated Stato P1, started as the
  // program starts it.
  static void StartSimulatedStatoP() {
    // The cell values here (rs 1e6, rm 1e6, gain 2e6) are the ones the tests' expected currents
    // are computed from.
    TanqSimConfig c;
    c.board = TanqB_TanqSim;
    c.cell.cm = 0.0;
    c.cell.rs = 1.0e6;
    c.cell.rm = 1.0e6;
    c.cell.gain = 2.0e6;
    Configure_TanqSim(c);
    Reset_PotDevice();
    SetDead_PotSim(false);
    SetManualStandby_PotSim(false);
    SetCellMode_PotSim(0);
    SetRange_PotSim(8);
    Install_PotSim();
    Kind(1);
    Settings_Setup.AmplVersion = 'A';
    Settings_Setup.ADBoard = TanqB_BoardKind;
    ASSERT_TRUE(DoInitializeHardware_PotAmplInit(true, false, false));
    // The channel assignments are set after hardware initialization, onto the simulator's stimulus
    // DA and monitor ADs.
    Settings_Setup.HoldOut = StimDac_PotSim;
    Settings_Setup.CurrentIn = ImonAdc_PotSim;
    Settings_Setup.VoltageIn = VmonAdc_PotSim;
    Settings_Setup.IGain.Source = 16;
    Settings_Setup.Pot_StimRange = false;
    // Scale 1 and offset 0 make the stimulus DA pass volts through unchanged.
    IO_Digitizer.Dac[StimDac_PotSim].Scale = 1.0;
    IO_Digitizer.Dac[StimDac_PotSim].Offset = 0.0;
  }
  static DialogItem* It(int32_t i) { return Dialog_PotBase.items[i]; }
  // Returns the index of the first entry whose text matches, or -1 when there is no menu or no
  // match.
  static int32_t EntryOf(int32_t item, const char* text) {
    const ListMenu* m = It(item)->part.list.menu;
    for (size_t j = 0; m != nullptr && j < m->entries.size(); ++j)
      if (m->entries[j].text == text) return int32_t(j);
    return -1;
  }
  // Sets the list value, then runs the item's procedure as if the user had chosen the entry.
  static void Choose(int32_t item, int32_t entry) {
    SetListValue_PotDialog(item, uint8_t(entry));
    Execute_ModDialog(&Dialog_PotBase, item);
  }
  StimBaseState savedState{};
  ProgramSettings savedSettings{};
  StatoState savedStato{}, savedCopies[2]{};
  PotSettings savedPotSettings{};
};
