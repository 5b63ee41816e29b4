// The Stato P service block of the Potentiostat window: items 154..261,
// built only in the service mode for the Stato P. The services behind the
// buttons are potentiostat/stato_p (StPService, PotDebugStatoP); this file
// makes the items, binds them and keeps them in step with the live state.
#pragma once
#include <cstdint>

void FillItemFields_PotDebugStatoP();
void CreateMenuLists_PotDebugStatoP();
void FillDragFields_PotDebugStatoP();
void FillProcs_PotDebugStatoP();
void Update_PotDebugStatoP();
void SetHighColors_PotDebugStatoP();
void PeriodicTask_PotDebugStatoP();
void Shutdown_PotDebugStatoP();
// Shows the items of the active board and channel.
void ActivateBoardItems_PotDebugStatoP();
// Points the four indexed DAC fields at the present table elements and
// relabels them with the index.
void SetScalePointers_PotDebugStatoP();
void EnableCurrentRange_PotDebugStatoP();
// The interface of the live state's kind re-opened; "Initialization
// failed: " with its error text otherwise.
bool DoInitTanq_PotDebugStatoP();
bool DoInitStatoP_PotDebugStatoP();
void SetDefaults_PotDebugStatoP();
// "Write State" turned on: the register listing and the channel lines.
void SetWriteState_PotDebugStatoP();
// The reference-gain trim of the Stato P8 amplifier board; until the Stato
// P8 channel installs its own, it counts its calls.
extern void (*RefGainTrim_PotDebugStatoP)(bool detail);
extern int32_t RefGainTrims_PotDebugStatoP;
// Fills StatoP_PotDebug and the window procedures of the runner.
void Install_PotDebugStatoP();
