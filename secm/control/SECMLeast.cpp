#include "secm/control/SECMLeast.h"

#include "dialogs/ModDialogTools.h"
#include "secm/instrument/SECMHooks.h"
#include "window/TermIO.h"

std::vector<std::string> Noted_SECMLeast;
DialogRecord Dialog_SECMAutoFocus{};

namespace {
void Note(const char* name) { Noted_SECMLeast.emplace_back(name); }
}  // namespace

void InitModule_SECMLeast() { Noted_SECMLeast.clear(); }

void InitModule_SECMHPGL() {}
void TestScan_SECMHPGL() { Note("TestScan_SECMHPGL"); }
void Test_SECMHPGL() { Note("Test_SECMHPGL"); }

void InitModule_SECMAutoFocus() {}
bool InitDialog_SECMAutoFocus() {
  Note("InitDialog_SECMAutoFocus");
  return true;
}
void Shutdown_SECMAutoFocus() {}
void UpdateStatus_SECMAutoFocus() {}
void InitFocusSettings_SECMAutoFocus() { Note("InitFocusSettings_SECMAutoFocus"); }
bool ProcessSettings_SECMAutoFocus(bool) { return true; }
void AF_Lock_SECMAutoFocus(bool) { Note("AF_Lock_SECMAutoFocus"); }

bool ExportSeries2Dim_ExpIgor() { return false; }
bool ExportMatrix2Dim_ExpIgor() { return false; }
