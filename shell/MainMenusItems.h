// The item procedures of the main menus' own items, shared by the menu
// builders and the commands (module MainMenus only). Each learns the chosen
// item from SelectedItem_ModMenus.
#pragma once
#include <cstdint>

// The Protocols menu's execute items.
constexpr int32_t kProtocolItems_MainMenusItems = 28;

void FileUpdate_MainMenusItems();
void NewGroup_MainMenusItems();
void NewExperiment_MainMenusItems();
void SetFlushMode_MainMenusItems();
void SystemShutdown_MainMenusItems();
void EnableIconConfiguration_MainMenusItems();
void ExportFullSweep_MainMenusItems();
void PrintMarked_MainMenusItems();
void ExportMarked_MainMenusItems();
void ExportFullMarked_MainMenusItems();
void DeleteMarked_MainMenusItems();
void SetExportTarget_MainMenusItems();
void SetTimeMode_MainMenusItems();
void SetIgorModes_MainMenusItems();
void SetExportSweep_MainMenusItems();
void SetExportStimulus_MainMenusItems();
void SetExportOnlineGraphs_MainMenusItems();
void SetExportOnlineNotebook_MainMenusItems();
void ImportTrace_MainMenusItems();
void ExportTrace_MainMenusItems();
void ToggleAutoShow_MainMenusItems();
void ToggleShowLeak_MainMenusItems();
void ToggleZeroLine_MainMenusItems();
void ToggleSubtractLeak_MainMenusItems();
void ToggleSubtractZero_MainMenusItems();
void ToggleSubRefSeries_MainMenusItems();
void ToggleSubTBuffers_MainMenusItems();
void ToggleDimming_MainMenusItems();
void ToggleOverlayPages_MainMenusItems();
void ToggleOverlayTraces_MainMenusItems();
void ToggleAutoYScale_MainMenusItems();
void ToggleFreezeZero_MainMenusItems();
void ToggleShowTree_MainMenusItems();
void SetGridMode_MainMenusItems();
void SetGrafMode_MainMenusItems();
void ToggleUnits_MainMenusItems();
void ToggleAutoStore_MainMenusItems();
void ToggleRecordExecute_MainMenusItems();
void ExecuteMenuProtocol_MainMenusItems();
void ToggleShowHelp_MainMenusItems();
// The Help menu's help item: reads the help file and shows its tool tips;
// a missing file is alerted.
void OpenHelpFile_MainMenusItems();

// The protocol pool was changed since it was read or saved.
bool ProtocolPoolModified_MainMenusItems();
