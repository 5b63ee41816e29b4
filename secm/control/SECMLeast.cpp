#include "secm/control/SECMLeast.h"

#include "dialogs/ModDialogTools.h"
#include "secm/instrument/SECMHooks.h"
#include "window/TermIO.h"

std::vector<std::string> Noted_SECMLeast;

namespace {
void Note(const char* name) { Noted_SECMLeast.emplace_back(name); }
}  // namespace

void InitModule_SECMLeast() { Noted_SECMLeast.clear(); }

void InitModule_SECMHPGL() {}
void TestScan_SECMHPGL() { Note("TestScan_SECMHPGL"); }
void Test_SECMHPGL() { Note("Test_SECMHPGL"); }

bool ExportSeries2Dim_ExpIgor() { return false; }
bool ExportMatrix2Dim_ExpIgor() { return false; }
