/*
 * Default Notebook writers and alert. Written text collects in a pending line; each line end
 * appends that line to DefaultLines_Hooks and echoes it to stderr. Alerts are recorded in
 * DefaultAlerts_Hooks and echoed with an "Alert: " prefix. The public procedure variables start at
 * these defaults, and the Core constants keep them available for restoring.
 */
#include "core/Hooks.h"

#include <cstdio>

#include "core/HookDefaults.h"

namespace {
std::string pending;

// A null text adds nothing.
void DefaultString(const char* text) { pending += text ? text : ""; }
void DefaultLn() {
  DefaultLines_Hooks.push_back(pending);
  std::fprintf(stderr, "%s\n", pending.c_str());
  pending.clear();
}
void DefaultLine(const char* text) {
  DefaultString(text);
  DefaultLn();
}
void DefaultAlert(const char* text) {
  DefaultAlerts_Hooks.push_back(text ? text : "");
  std::fprintf(stderr, "Alert: %s\n", text ? text : "");
}
bool initialized = false;
}  // namespace

NotebookTextProc WriteString_Hooks = DefaultString;
NotebookTextProc WriteLine_Hooks = DefaultLine;
NotebookProc WriteLn_Hooks = DefaultLn;
// By default, alert lines are written like ordinary lines.
NotebookTextProc WriteAlertLine_Hooks = DefaultLine;
AlertTextProc OKAlert_Hooks = DefaultAlert;
const NotebookTextProc CoreWriteString_Hooks = DefaultString;
const NotebookTextProc CoreWriteLine_Hooks = DefaultLine;
const NotebookProc CoreWriteLn_Hooks = DefaultLn;
const AlertTextProc CoreOKAlert_Hooks = DefaultAlert;
std::vector<std::string> DefaultLines_Hooks;
std::vector<std::string> DefaultAlerts_Hooks;

void ResetDefaults_Hooks() {
  pending.clear();
  DefaultLines_Hooks.clear();
  DefaultAlerts_Hooks.clear();
}

void InitModule_Hooks() {
  if (initialized) return;
  initialized = true;
}
