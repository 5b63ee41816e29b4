// The module lists of the program's start and end: the modules set up
// before the configuration is read (first list: interface values, serial
// port, random numbers, the dialog framework, the shared state), those set
// up after the logo's first line (second list), and the shutdown order at
// exit, the data file first and the dialog framework last.
#pragma once
#include <string>
#include <vector>

void InitFirstModules_MainInitUt();
void InitSecondModules_MainInitUt();
// Control status 5, then every module's shutdown in the fixed order.
void Shutdown_MainInitUt();

// One shutdown of the list: the module's name and its procedure.
struct ShutdownEntry_MainInitUt {
  const char* module;
  void (*proc)();
};
// The list in its order; tests may replace procedures.
extern ShutdownEntry_MainInitUt ShutdownList_MainInitUt[];
extern const int ShutdownCount_MainInitUt;
// The modules shut down by the last Shutdown_MainInitUt, in order.
extern std::vector<std::string> ShutdownLog_MainInitUt;

// Installs the record converters' yes/no question (MainInitRecords.cpp).
void InstallRecordQuestions_MainInitUt();
void InitModule_MainInitUt();
