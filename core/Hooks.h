// Procedure variables through which the core library reaches services of
// layers above it (the Notebook writer, alerts). The higher layer installs
// its procedures when it initialises; until then the defaults below write
// to standard error and remember what was said, so that start-up messages
// and tests can see them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using NotebookTextProc = void (*)(const char* text);
using NotebookProc = void (*)();
using AlertTextProc = void (*)(const char* text);

// Appends text to the Notebook's current line.
extern NotebookTextProc WriteString_Hooks;
// Appends text and ends the line.
extern NotebookTextProc WriteLine_Hooks;
// Ends the current line.
extern NotebookProc WriteLn_Hooks;
// Writes a highlighted line and beeps.
extern NotebookTextProc WriteAlertLine_Hooks;
// A modal message alert with an OK button.
extern AlertTextProc OKAlert_Hooks;

void InitModule_Hooks();

// What the default procedures received (oldest first); tests read and clear
// these. Each entry is one complete Notebook line or one alert text.
extern std::vector<std::string> DefaultLines_Hooks;
extern std::vector<std::string> DefaultAlerts_Hooks;
void ResetDefaults_Hooks();
