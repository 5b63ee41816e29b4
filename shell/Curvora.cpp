/*
 * Gives each Curvora operation a fixed body: AddSeries, AddGroup, CreateAnalysisTree, OpenAnalFile
 * and Initialize return false, InstallMenu and ProcessSettings return true, and every other one
 * does nothing.
 */
#include "shell/Curvora.h"

// Leaves the count unchanged, as AddTraceFit does, so no entry is added.
void AddFitConfig_Curvora(int32_t&) {}
void AddTraceFit_Curvora(int32_t&) {}
void DeleteSweep_Curvora() {}
void DeleteSeries_Curvora() {}
void DeleteGroup_Curvora() {}
bool AddSeries_Curvora(void*) { return false; }
bool AddGroup_Curvora(void*) { return false; }
bool CreateAnalysisTree_Curvora(void*) { return false; }
bool OpenAnalFile_Curvora(StrIn) { return false; }
void Select_Curvora() {}
void StoreAnalysis_Curvora() {}
void UpdateMenu_Curvora() {}
bool InstallMenu_Curvora() { return true; }
bool Initialize_Curvora() { return false; }
void InitWindowsPos_Curvora() {}
void ScaleAllDialogPos_Curvora(bool) {}
bool ProcessSettings_Curvora(bool) { return true; }
void PeriodicTask_Curvora() {}
void InitModule_Curvora() {}
void Shutdown_Curvora() {}
