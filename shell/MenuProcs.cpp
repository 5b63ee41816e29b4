/*
 * Implements main-menu items that combine several steps: showing marked targets, copying a
 * stimulus to the pulse-generator pool, setting the reference series, entering the export trace
 * pair, choosing the ASCII format, zooming, repainting the oscilloscope, saving at quit and
 * loading the keys file. Calls into the replay, export, solution and print subsystems go through
 * Services_MenuHooks. Most items that change a stored setting end with Update_MainMenus so the
 * menus show the new state.
 */
#include "shell/MenuProcs.h"

#include <string>

#include "control/WindowSwitch.h"
#include "core/IOFiles.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "display/OsciProcs.h"
#include "pgf_editor/PgfPool.h"
#include "pgf_editor/PgfProcs.h"
#include "shell/MainMenus.h"
#include "shell/MenuHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/EditMenus.h"
#include "text/TermWindow.h"

namespace {

// Highest trace index accepted for either trace of the pair.
constexpr int16_t kMaxTrace = 32;

// The first failing check of a trace pair; NULL when it is valid.
const char* TracePairError(int16_t first, int16_t second) {
  // Static so the returned c_str stays valid after the function returns; the next too-high call
  // overwrites it.
  static std::string tooHigh;
  // Checks run in order and the first failure wins: (0,0) reports "the same", not "< 1". A second
  // index of 0 passes, meaning no second trace. For (3,40) the result is "Trace indexes cannot be
  // > 32 !".
  if (first == second) return "The first and second trace cannot be the same.";
  if (first < 1) return "The index of the first Trace cannot be < 1 !";
  if (second < 0) return "The index of the second Trace cannot be < 0 !";
  if (first > kMaxTrace || second > kMaxTrace) {
    tooHigh = "Trace indexes cannot be > " + std::to_string(kMaxTrace) + " !";
    return tooHigh.c_str();
  }
  return nullptr;
}

}  // namespace

void ShowTarget_MenuProcs() { Services_MenuHooks.showTarget(); }

void ShowMarked_MenuProcs() {
  // With nothing marked, nothing is shown.
  if (!Services_MenuHooks.targetHasMarks()) return;
  StimBaseState& s = State_StimBase;
  // The marked-only flags hold just for this one show and are cleared after, so later shows
  // display every target again.
  s.MarkedOnly = true;
  s.MarkedWithChildren = true;
  Services_MenuHooks.showTarget();
  s.MarkedOnly = false;
  s.MarkedWithChildren = false;
}

void CopyToPool_MenuProcs() {
  FileTrees& t = CurrTree_TreeTools;
  // GetRelatives fills Selection from the target; a stimulus is copied only when both its series
  // and its stimulus are found.
  if (t.Target == nullptr) return;
  GetRelatives_TreeTools(t, t.Target);
  if (t.Selection.Series == nullptr || t.Selection.Stim == nullptr) return;
  CopyToPool_PgfProcs(t.Selection.Stim);
}

void SetRefSeries_MenuProcs() {
  FileTrees& t = CurrTree_TreeTools;
  // A null Selection.Series stores null, which has the same effect as RefSeriesOff_MenuProcs.
  t.ReferenceSeries = t.Selection.Series;
  Services_MenuHooks.updateTreeWindow();
  Update_MainMenus();
}

void RefSeriesOff_MenuProcs() {
  CurrTree_TreeTools.ReferenceSeries = nullptr;
  Services_MenuHooks.updateTreeWindow();
  Update_MainMenus();
}

void SetOndraTraces_MenuProcs() {
  ProgramSettings& s = Settings_Setup;
  // The dialog opens with the stored pair; on a retry first and second keep the user's last
  // entries.
  int16_t first = s.ExpTrace1, second = s.ExpTrace2;
  const std::string label1 = "Trace Count of 1. Trace (1.." + std::to_string(kMaxTrace) + ")";
  for (;;) {
    if (!Two_InputDialog("Enter Trace Count of 1. and 2. Trace", StrIn::C(label1.c_str()), &first,
                         ShortInt_InputDialog, "Trace Count of 2. Trace (none=0)", &second, ShortInt_InputDialog))
      return;  // cancelled: the stored pair stays
    // An invalid pair raises an alert and the loop shows the dialog again.
    const char* error = TracePairError(first, second);
    if (error == nullptr) break;
    OK_Alert(StrIn::C(error));
  }
  // Reached only with a valid pair, so the settings never hold a rejected one.
  s.ExpTrace1 = first;
  s.ExpTrace2 = second;
  Update_MainMenus();
}

void SetASCIIFormat_MenuProcs() {
  ProgramSettings& s = Settings_Setup;
  const int32_t item = SelectedItem_ModMenus;
  // Item 5 toggles headers; items 1 to 3 pick blank, comma or tab; any other item only refreshes
  // the menus. Item 2 gives the separator string ", ".
  if (item == 5) {
    s.ASCIIHeaders = !s.ASCIIHeaders;
  } else if (item >= 1 && item <= 3) {
    static const char separators[] = {' ', ',', '\t'};
    s.ASCIISeparator[0] = separators[item - 1];
    s.ASCIISeparator[1] = ' ';
    s.ASCIISeparator[2] = 0;
  }
  Update_MainMenus();
}

void PageSetup_MenuProcs() { DoPageSetup_EditMenus(); }
void PageMargins_MenuProcs() { DoPageMargins_EditMenus(); }
void PagePropertiesTraces_MenuProcs() { Services_MenuHooks.pagePropertiesTraces(); }

void ZoomIn_MenuProcs() {
  ZoomIn_EditMenus();
  // Outside amplifier-only mode the oscilloscope window is brought up after the zoom.
  if (!AmplOnly_StimBase) ToOsci_WindowSwitch();
}

void ZoomOut_MenuProcs() {
  // The Notebook is opened before its zoom changes.
  DoOpen_TermWindow();
  ZoomOut_EditMenus();
}

void Repaint_MenuProcs(bool reload) {
  Update_MainMenus();
  // A running test pulse draws the oscilloscope itself.
  if (State_StimBase.TestPulseMode != 0) return;
  // reload reads the last sweep again; otherwise the sweep already held is redrawn.
  if (reload) {
    ReloadLast_OsciProcs();
  } else {
    DrawLast_OsciProcs();
  }
}

// Short-circuit: the pool is saved only when ChangeFiles_PgfProcs succeeds.
bool SavePgfPool_MenuProcs() { return ChangeFiles_PgfProcs(true) && Save_PgfPool(); }

bool SaveSolFile_MenuProcs() { return Services_MenuHooks.saveSolFile(); }

void LoadKeyFile_MenuProcs() {
  std::string name = std::string(ProgramName_StimBase) + ".key";
  // A first start has no keys file yet: the keys stay as they are, quietly.
  int32_t length = 0;
  // The keys are loaded only when the file is found; the length it returns is not used.
  if (Lookup_IOFiles(StrIn::C(name.c_str()), length))
    LoadKeys_MacrosTools(StrIn::C(name.c_str()), State_StimBase.FunctionKeys, 31, true);
  // Function keys are assigned and windows told even when no file was loaded.
  AssignFunctionKeys_WindowSwitch();
  DoBroadcast_ModDialog(4);
}

