#include "amplifier_front/PotDeviceStatoK.h"

#include "amplifier_front/PotDevice.h"
#include "potentiostat/stato_k/PotFiles.h"
#include "potentiostat/stato_k/StKInit.h"
#include "potentiostat/stato_k/StKPanel.h"

namespace {

// The front end wants one code; the layer reports the first failing
// channel's and the last one's, and returns the last.
int32_t CheckForLife(StrOut message, uint8_t board, bool full, ScaleLoader_PotDevice load) {
  int16_t firstError = 0, lastError = 0;
  return InitializeAndCheckForLife_StKInit(message, firstError, lastError, board, full, load);
}

// The Stato K builds its register image while it loads the state.
void NoStartImage() {}

}  // namespace

void Install_PotDeviceStatoK() {
  InitModule_PotDevice();
  if (StatoK_PotDevice.filled) return;
  // The layer's modules: known board letters, register image, scale record
  // and the letter derivations of stored states.
  InitAllModules_StKInit();
  InitModule_PotFiles();
  StatoK_PotDevice = PotDeviceProcs{true,         InitState_StKPanel,           LoadTheState_StKPanel,
                                    NoStartImage, CheckForLife,                 FinishInitialization_StKInit,
                                    InitInterface_StKInit, Shutdown_StKPanel};
}
