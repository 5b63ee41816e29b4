// The program's start and end: every module cleared and given defaults
// before the configuration is read, the initialisation chain behind the
// start-up logo after it (window-switch entries, windows, hardware, pools
// and files, the start-up data file; each step one logo line, the chain
// stops at the first step that fails), and the shutdown at exit.
#pragma once
#include <string>
#include <vector>

void InitAllModules_QZInitialize();
// The chain; TRUE when every step succeeded.
bool Initialize_QZInitialize(bool fromStartDialog);
// Run once at exit (on the after-procedure stack).
void Shutdown_QZInitialize();
// The command line's ".dat" argument opened as the start-up data file;
// askForFile TRUE when it could not be opened. TRUE when there was one.
bool DataFromCommandLine_QZInitialize(bool& askForFile);
// The data file named by the tell-tale file "ReadDataFile.On"; TRUE when
// it opened.
bool AutoLoadDataFile_5();

// The logo lines shown since InitAllModules_QZInitialize, in order.
extern std::vector<std::string> LogoLines_QZInitialize;

void InitModule_QZInitialize();
