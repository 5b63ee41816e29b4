#include "amplifier_front/PotDeviceStatoP.h"

#include "amplifier_front/PotDevice.h"
#include "platform/head/StatoPHeadSim.h"
#include "potentiostat/stato_p/StPInit.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPSet.h"
#include "potentiostat/stato_p/StPSet_P8.h"

namespace {

int32_t CheckForLife(StrOut message, uint8_t board, bool full, ScaleLoader_PotDevice) {
  int32_t firstError = 0, result = 0;
  InitializeAndCheckForLife_StPInit(message, firstError, result, board, full);
  return firstError != 0 ? firstError : result;
}

void Finish(bool assign, char version) {
  FinishInitialization_StPInit(assign, version);
  // The module starts of the start-up switched the layer's sending off;
  // the head's first board takes its words.
  SendToHardware_StPSet = true;
  SetActiveBoard_StPPanel(1);
}

bool Open(uint8_t board, bool mapMux, bool reload) { return InitInterface_StPInit(board, mapMux, reload); }

// A Stato P8's second channel is an amplifier board: its layer stops first,
// while the interface is still open for its standby words.
void Shutdown() {
  Shutdown_StPSet_P8();
  Shutdown_StPPanel();
}

}  // namespace

bool SimulatedHead_PotDeviceStatoP() { return EEPROMAttached_StatoPHeadSim(); }

void Install_PotDeviceStatoP() {
  InitModule_PotDevice();
  // The Stato P layer's modules start with it (the Stato P8's amplifier
  // layer among them).
  InitAllModules_StPPanel();
  StatoP_PotDevice = PotDeviceProcs{true,         InitState_StPPanel, LoadTheState_StPPanel, InitHardware_StPSet,
                                    CheckForLife, Finish,             Open,                  Shutdown};
}
