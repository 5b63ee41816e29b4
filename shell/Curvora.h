// The analysis and fit edition in the form of this build: no fit windows.
// Every operation keeps its interface and gives the fixed answer its
// callers branch on.
#pragma once
#include <cstdint>

#include "core/Strings.h"

void AddFitConfig_Curvora(int32_t& count);  // adds no window-switch entry
void AddTraceFit_Curvora(int32_t& count);   // adds no window-switch entry
void DeleteSweep_Curvora();
void DeleteSeries_Curvora();
void DeleteGroup_Curvora();
bool AddSeries_Curvora(void* series);            // FALSE
bool AddGroup_Curvora(void* group);              // FALSE
bool CreateAnalysisTree_Curvora(void* trees);    // FALSE
bool OpenAnalFile_Curvora(StrIn name);           // FALSE
void Select_Curvora();
void StoreAnalysis_Curvora();
void UpdateMenu_Curvora();
bool InstallMenu_Curvora();                      // TRUE, installs nothing
bool Initialize_Curvora();                       // FALSE
void InitWindowsPos_Curvora();
void ScaleAllDialogPos_Curvora(bool fromWindows);
bool ProcessSettings_Curvora(bool writing);      // TRUE, no keys
void PeriodicTask_Curvora();
void InitModule_Curvora();
void Shutdown_Curvora();
