/*
 * Builds the program's menu bar and records every menu id and item number it creates in
 * Bar_MainMenus, so that other code can enable, check or rename those items later.
 * InstallMenus_MainMenus installs the menus in a fixed order (File, Edit and Windows; then Replay,
 * Display and Buffer unless the program runs amplifier-only; then the Curvora menu, the Notebook
 * additions and Protocols) and stops at the first install that reports failure. Some items reach
 * their command through Services_MenuHooks at the moment they are chosen. The data file layer and
 * the control dialog are handed callbacks that refresh the menus. InitModule_MainMenus resets the
 * bar once, and the help menu and the Notebook window are set up by their own calls.
 */
#include "shell/MainMenus.h"

#include <cstdio>
#include <cstring>

#include "control/ControlDialog.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/BufferText.h"
#include "core/MacEnv.h"
#include "core/Shell.h"
#include "core/TellTaleFile.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "dialogs/HelpDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "protocols/ProtHooks.h"
#include "shell/Curvora.h"
#include "shell/Login.h"
#include "shell/MainMenusItems.h"
#include "shell/MenuHooks.h"
#include "shell/MenuProcs.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"
#include "tracewin/BufferMenu.h"
#include "tracewin/TracePropertyWindow.h"
#include "window/ModWindow.h"
#include "window/TermIO.h"

// Menus and items that were never created read 0 here, because Add and SubMenu return 0 on failure
// and InitModule_MainMenus resets the bar to zeros.
MainMenuBar Bar_MainMenus;

namespace {

// Makes InitModule_MainMenus run its reset only on the first call, so later calls keep the numbers
// already stored.
bool initialized = false;

// A command of an absent subsystem, looked up when chosen.
#define HOOK(name) [] { Services_MenuHooks.name(); }

// Appends an item with its procedure; the item's number, 0 when the menu
// is absent or full.
int32_t Add(int32_t menu, const char* text, MenuProc proc = nullptr) {
  // A failed CreateMenu leaves its menu id at 0, so every later Add on that menu does nothing and
  // returns 0, and the index fields that store the result stay 0.
  if (menu == 0) return 0;
  // Success is judged by the item count and not by a return value. For example, 5 items before and
  // 6 after returns 6, while an unchanged count returns 0 and no procedure is set.
  const int32_t before = CountItems_ModMenus(menu);
  AppendItem_ModMenus(menu, StrIn::C(text));
  const int32_t item = CountItems_ModMenus(menu);
  if (item == before) return 0;
  if (proc != nullptr) SetItemProc_ModMenus(menu, item, proc);
  return item;
}

// A submenu hung under item of parent; every item gets proc.
int32_t SubMenu(int32_t parent, int32_t item, const char* name, const char* const* texts, int32_t count,
                MenuProc proc) {
  // CreateMenu_ModMenus writes the new id through this reference, so a 0 that is still there after
  // the call means no submenu was made.
  int32_t sub = 0;
  CreateMenu_ModMenus(sub, StrIn::C(name));
  if (sub == 0) return 0;
  for (int32_t i = 0; i < count; ++i) Add(sub, texts[i]);
  AttachMenu_ModMenus(sub, parent, item);
  // Procedures are set after attaching and only over the items actually present. Separators such
  // as "-" also receive proc, so proc has to tell items apart by their number.
  for (int32_t i = 1; i <= CountItems_ModMenus(sub); ++i) SetItemProc_ModMenus(sub, i, proc);
  return sub;
}

bool InstallFileMenu() {
  MainMenuBar& b = Bar_MainMenus;
  // In amplifier-only mode there is no File menu, only the quit item, and FileMenu_ModMenus and
  // the File item numbers are left untouched.
  if (AmplOnly_StimBase) {
    AddQuitMenu_ModMenus(VerifyShutdown_MainMenus, SystemShutdown_MainMenusItems);
    return true;
  }
  int32_t m = 0;
  CreateMenu_ModMenus(m, "File");
  FileMenu_ModMenus = m;
  AppendMenu_ModMenus(m);
  // Program kind 1 relabels the first item, but it still calls DoNew_FileIO.
  Add(m, ProgramKind_StimBase == 1 ? "Modify Analysis..." : "New...", DoNew_FileIO);
  Add(m, "Open Read Only...", [] { DoOpenReadOnly_FileIO(); });
  b.OpenModifyItem = Add(m, "Open Modify...", DoOpenModify_FileIO);
  b.MergeItem = Add(m, "Merge...", DoMerge_FileIO);
  b.FileUpdateItem = Add(m, "Update File", FileUpdate_MainMenusItems);
  b.FileCloseItem = Add(m, "Close", DoClose_FileIO);
  Add(m, "File Status", DoInfo_FileIO);
  Add(m, "-");
  Add(m, "New Group", NewGroup_MainMenusItems);
  Add(m, "New Experiment", NewExperiment_MainMenusItems);
  Add(m, "-");
  // Gets no procedure because it only carries the flush submenu, which is attached at the end of
  // this function.
  const int32_t trees = Add(m, "Write Tree Files");
  b.ConvertToPPCItem = Add(m, "Convert To PPC Format", DoConvertToPPC_FileIO);
  Add(m, "Convert To Intel Format", DoConvertToIntel_FileIO);
  Add(m, "-");
  b.PageSetupItem = Add(m, "Page Setup...", PageSetup_MenuProcs);
  Add(m, "Page Properties Notebook...", PageMargins_MenuProcs);
  Add(m, "Page Properties Traces...", PagePropertiesTraces_MenuProcs);
  AddMenu_Login();
  AddQuitMenu_ModMenus(VerifyShutdown_MainMenus, SystemShutdown_MainMenusItems);
  static const char* const flush[] = {"After Update File", "After Series", "After Sweeps"};
  // The submenu is hung only if the item exists; its three items all call
  // SetFlushMode_MainMenusItems.
  if (trees != 0) b.FileFlushMenu = SubMenu(m, trees, "WriteTrees", flush, 3, SetFlushMode_MainMenusItems);
  // Brings the new items' enabled state in line with the current file right away.
  UpdateFileMenu_MainMenus();
  return true;
}

bool InstallEditMenu() {
  CreateMenu_TermWindow();
  return true;
}

bool InstallWindowsMenu() {
  MainMenuBar& b = Bar_MainMenus;
  ConfigMode_ModDialogTools = 0;
  int32_t m = 0;
  CreateMenu_ModMenus(m, "Windows");
  b.MainMenu = m;
  AppendMenu_ModMenus(m);
  // The window switch items come first, so the numbers of the items after them depend on how many
  // it appends. That is why CloseFrontIndex and IconIndex are taken from Add instead of being
  // fixed.
  AppendSwitchMenu_WindowSwitch(m);
  Add(m, "-");
  b.CloseFrontIndex = Add(m, "Close Front Window", CloseFront_DialogUt);
  Add(m, "Save Front Dialog", StoreFront_DialogUt);
  Add(m, "Bring All to Front", AllToFront_ModWindow);
  b.IconIndex = Add(m, "Enable Icon Configuration", EnableIconConfiguration_MainMenusItems);
  return true;
}

void InstallExportTargetMenu(int32_t parent) {
  MainMenuBar& b = Bar_MainMenus;
  int32_t sub = 0;
  CreateMenu_ModMenus(sub, "ExportTarget");
  if (sub == 0) return;
  b.ExpTargetMenu = sub;
  // The v8 export items are offered only when this tell-tale file exists.
  const bool v8 = Exists_TellTaleFile("OndraExport.On");
  static const char* const targets[] = {"ASCII", "Igor Pro", "MatLab", "PICT", "Printer"};
  for (const char* t : targets) Add(sub, t);
  if (v8) {
    // Builds both labels. Program kind 0 gives "ONDRA v8.6" and "Set ONDRA v8.6 Traces", and kind
    // 2 gives the Ferrondo names.
    Assign_Strings(StrOut(b.OndraV8Format), StrIn::C(ProgramKind_StimBase == 2 ? "Ferrondo v8.6" : "ONDRA v8.6"));
    Assign_Strings(StrOut(b.SetOndraV8Format), "Set ");
    Concat_Strings(StrOut(b.SetOndraV8Format), StrIn::C(b.OndraV8Format));
    Concat_Strings(StrOut(b.SetOndraV8Format), " Traces");
    Add(sub, StrIn::C(b.OndraV8Format).s);
  }
  Add(sub, "-");
  b.TimeModeIndex = Add(sub, "Trace Time relative to Sweep");
  Add(sub, "Trace Time relative to Series");
  Add(sub, "Trace Time relative to Timer");
  Add(sub, "Relative Trace Time");
  Add(sub, "-");
  b.IgorModeIndex = Add(sub, "Igor - Allow Raw Data Access");
  Add(sub, "Igor - Create Binary Wave");
  Add(sub, "Igor - Create Text Wave");
  Add(sub, "Igor - Make Graphs");
  Add(sub, "Igor - Make Layouts");
  b.IgorLastModeIndex = Add(sub, "Igor - One Graph per Full Sweep");
  if (v8) {
    Add(sub, "-");
    b.V8TracesIndex = Add(sub, StrIn::C(b.SetOndraV8Format).s);
  }
  // Attached under the Export Format item of the Replay menu, so InstallReplayMenu must store
  // ReplayMenu before calling here.
  AttachMenu_ModMenus(sub, b.ReplayMenu, parent);
  // Each procedure range is derived from the stored numbers. Without v8: targets 1–5, separator 6,
  // time items 7–10 (IgorModeIndex 12 minus 2), Igor items 12–17. With v8 the v8 target is item 6,
  // the time items are 8–11, the Igor items 13–18, and V8TracesIndex is 20.
  for (int32_t i = 1; i <= b.TimeModeIndex - 2; ++i) SetItemProc_ModMenus(sub, i, SetExportTarget_MainMenusItems);
  for (int32_t i = b.TimeModeIndex; i <= b.IgorModeIndex - 2; ++i)
    SetItemProc_ModMenus(sub, i, SetTimeMode_MainMenusItems);
  for (int32_t i = b.IgorModeIndex; i <= b.IgorLastModeIndex; ++i)
    SetItemProc_ModMenus(sub, i, SetIgorModes_MainMenusItems);
  // Without the tell-tale file V8TracesIndex keeps the 0 from the module reset, so no procedure is
  // set.
  if (b.V8TracesIndex != 0) SetItemProc_ModMenus(sub, b.V8TracesIndex, SetOndraTraces_MenuProcs);
}

bool InstallReplayMenu() {
  MainMenuBar& b = Bar_MainMenus;
  int32_t m = 0;
  CreateMenu_ModMenus(m, "Replay");
  b.ReplayMenu = m;
  AppendMenu_ModMenus(m);
  b.ShowIndex = Add(m, "Show", ShowTarget_MenuProcs);
  b.ShowPGFIndex = Add(m, "Show PGF-Template", ToReplayPGF_WindowSwitch);
  Add(m, "Copy PGF to PGF-Pool", CopyToPool_MenuProcs);
  // Program kind 3 has no Show Protocol Method item, and ShowMethodIndex stays 0.
  if (ProgramKind_StimBase != 3) b.ShowMethodIndex = Add(m, "Show Protocol Method", HOOK(showMethod));
  // Items added without a procedure only carry submenus, which are attached after the whole menu
  // is built.
  b.RefSeriesIndex = Add(m, "Reference Series");
  Add(m, "-");
  b.DeleteIndex = Add(m, "Delete", HOOK(deleteIt));
  Add(m, "-");
  b.PrintIndex = Add(m, "Print", HOOK(doPrint));
  b.ExportIndex = Add(m, "Export", HOOK(doExport));
  Add(m, "Export Full Sweep", ExportFullSweep_MainMenusItems);
  b.ExportFormatIndex = Add(m, "Export Format");
  b.ExportModeIndex = Add(m, "Export Mode");
  b.ASCIIFormatIndex = Add(m, "ASCII Text Format");
  Add(m, "-");
  b.ImportTraceIndex = Add(m, "Import Trace");
  b.ExportTraceIndex = Add(m, "Export Trace");
  Add(m, "-");
  Add(m, "With Marked Target and Children", NoProc_ModDialogUt);
  b.ShowMIndex = Add(m, "  Show Target", ShowMarked_MenuProcs);
  b.PrintMIndex = Add(m, "  Print Target", PrintMarked_MainMenusItems);
  b.ExportMIndex = Add(m, "  Export Target", ExportMarked_MainMenusItems);
  b.ExportFullMIndex = Add(m, "  Export Full Target", ExportFullMarked_MainMenusItems);
  b.ZeroOffsetIndex = Add(m, "  Recompute Zero Offset", HOOK(zeroOffset));
  b.AvgSweepIndex = Add(m, "  Average Sweep", HOOK(averageSweep));
  b.AvgSeriesIndex = Add(m, "  Average Series", HOOK(averageSeries));
  b.DuplicateIndex = Add(m, "  Duplicate Target", HOOK(duplicate));
  b.CompressIndex = Add(m, "  Compress Target", HOOK(compress));
  b.CollapseIndex = Add(m, "  Collapse Target", HOOK(collapse));
  b.DeleteMIndex = Add(m, "  Delete Target", DeleteMarked_MainMenusItems);

  static const char* const refSeries[] = {"Set", "Off"};
  b.RefSeriesMenu = SubMenu(m, b.RefSeriesIndex, "RefSeries", refSeries, 2, SetRefSeries_MenuProcs);
  // SubMenu gives both items SetRefSeries_MenuProcs first; item 2, "Off", is then given its own
  // procedure.
  SetItemProc_ModMenus(b.RefSeriesMenu, 2, RefSeriesOff_MenuProcs);
  InstallExportTargetMenu(b.ExportFormatIndex);
  static const char* const modes[] = {"Traces", "Stimulus", "Analysis - Graphs", "Analysis - Notebook"};
  b.ExpModeMenu = SubMenu(m, b.ExportModeIndex, "ExportMode", modes, 4, SetExportSweep_MainMenusItems);
  // Item 1, "Traces", keeps SetExportSweep_MainMenusItems, and items 2 to 4 are replaced one by
  // one.
  SetItemProc_ModMenus(b.ExpModeMenu, 2, SetExportStimulus_MainMenusItems);
  SetItemProc_ModMenus(b.ExpModeMenu, 3, SetExportOnlineGraphs_MainMenusItems);
  SetItemProc_ModMenus(b.ExpModeMenu, 4, SetExportOnlineNotebook_MainMenusItems);
  static const char* const ascii[] = {"Space separator", "Comma separator", "TAB separator", "-",
                                      "Include headers"};
  // The "-" at position 4 also receives SetASCIIFormat_MenuProcs.
  b.ASCIIFormMenu = SubMenu(m, b.ASCIIFormatIndex, "ASCIIForm", ascii, 5, SetASCIIFormat_MenuProcs);
  static const char* const imports[] = {"from ASCII file", "from Binary file", "from Igor Wave"};
  b.ImportMenu = SubMenu(m, b.ImportTraceIndex, "Import", imports, 3, ImportTrace_MainMenusItems);
  static const char* const exports[] = {"as ASCII file", "as Binary file", "as Igor Wave",
                                        "as Stimulus Template file"};
  b.ExportMenu = SubMenu(m, b.ExportTraceIndex, "Export", exports, 4, ExportTrace_MainMenusItems);
  return true;
}

bool InstallDisplayMenu() {
  MainMenuBar& b = Bar_MainMenus;
  // The leak items exist only for program kinds 0 and 1; for other kinds ShowLeakIndex and
  // SubtractLeakIndex stay 0.
  const bool leak = ProgramKind_StimBase == 0 || ProgramKind_StimBase == 1;
  int32_t m = 0;
  CreateMenu_ModMenus(m, "Display");
  b.DisplayMenu = m;
  AppendMenu_ModMenus(m);
  b.AutoShowIndex = Add(m, "Auto Show", ToggleAutoShow_MainMenusItems);
  b.TraceListIndex = Add(m, "Trace Properties", Show_TraceProperty);
  if (leak) b.ShowLeakIndex = Add(m, "Show Leak Traces", ToggleShowLeak_MainMenusItems);
  b.ShowZeroIndex = Add(m, "Show Zero Line", ToggleZeroLine_MainMenusItems);
  Add(m, "-");
  if (leak) b.SubtractLeakIndex = Add(m, "Subtract Leak Traces", ToggleSubtractLeak_MainMenusItems);
  b.SubtractZeroIndex = Add(m, "Subtract Zero Offset", ToggleSubtractZero_MainMenusItems);
  b.SubRefSeriesIndex = Add(m, "Subtract Ref. Series", ToggleSubRefSeries_MainMenusItems);
  b.SubTBuffersIndex = Add(m, "Subtract Trace Buffers", ToggleSubTBuffers_MainMenusItems);
  Add(m, "-");
  b.DimmingIndex = Add(m, "Dimmed Overlay", ToggleDimming_MainMenusItems);
  b.OverlayPagesIndex = Add(m, "Overlay Pages", ToggleOverlayPages_MainMenusItems);
  b.OverlayTraceIndex = Add(m, "Overlay Traces", ToggleOverlayTraces_MainMenusItems);
  b.OverlaySweepIndex = Add(m, "Overlay Sweeps", ToggleOverlaySweeps_MainMenus);
  b.OverlayAllIndex = Add(m, "Overlay Series", ToggleOverlayAll_MainMenus);
  Add(m, "-");
  b.AutoYScaleIndex = Add(m, "Auto Y-scale", ToggleAutoYScale_MainMenusItems);
  b.FixedYScaleIndex = Add(m, "Fixed Y-scale", ToggleFixedYScale_MainMenus);
  b.FixedXWidthIndex = Add(m, "Fixed X-width", ToggleFixedXWidth_MainMenus);
  b.FreezeZeroIndex = Add(m, "Freeze Zero Line", ToggleFreezeZero_MainMenusItems);
  Add(m, "-");
  b.LabelingIndex = Add(m, "Labeling");
  b.Graph3dIndex = Add(m, "3D Mode");
  Add(m, "-");
  b.ShowInfoIndex = Add(m, "Show Tree Info", ToggleShowTree_MainMenusItems);
  static const char* const labels[] = {"Oscilloscope:",         "   Labels Only",         "   Grid + Labels",
                                       "   Grid + Values",      "   No Labels",           "-",
                                       "PGF-Editor Cartoon:",   "   Labels Only [Pgf]",   "   Grid + Labels [Pgf]",
                                       "   Grid + Values [Pgf]", "   No Labels [Pgf]"};
  // The two headings and the separator also receive SetGridMode_MainMenusItems, so that procedure
  // has to sort items by number, with items 2–5 for the oscilloscope and 8–11 for the cartoon.
  b.GridModeMenu = SubMenu(m, b.LabelingIndex, "Labeling", labels, 11, SetGridMode_MainMenusItems);
  static const char* const graf[] = {"3D Graph - On", "3D Graph - Color"};
  b.GrafModeMenu = SubMenu(m, b.Graph3dIndex, "GrafMode", graf, 2, SetGrafMode_MainMenusItems);
  return true;
}

bool InstallBufferMenu() {
  InstallMenu_TraceBuffer();
  return true;
}

bool InstallNotebookMenu() {
  MainMenuBar& b = Bar_MainMenus;
  // The Notebook's base menu is built only when its window exists. If Menu_TermWindow is 0, the
  // Add calls below do nothing.
  if (Window_TermWindow != nullptr) InstallMenu_TermWindow(true, false);
  DeactivateNotebook_WindowSwitch();
  const int32_t m = Menu_TermWindow;
  Add(m, "-");
  b.ScienceUnitIndex = Add(m, "Scientific Notation", ToggleUnits_MainMenusItems);
  // This install also runs in amplifier-only mode, which only leaves out Auto Store.
  if (!AmplOnly_StimBase) b.AutoStoreIndex = Add(m, "Auto Store", ToggleAutoStore_MainMenusItems);
  // Replaces the procedures of the Notebook's own zoom items with the shell's versions.
  SetItemProc_ModMenus(m, iZoomIn_TermWindow, ZoomIn_MenuProcs);
  SetItemProc_ModMenus(m, iZoomOut_TermWindow, ZoomOut_MenuProcs);
  return true;
}

bool InstallProtocolsMenu() {
  MainMenuBar& b = Bar_MainMenus;
  int32_t m = 0;
  CreateMenu_ModMenus(m, "Protocols");
  b.ProtocolMenu = m;
  AppendMenu_ModMenus(m);
  b.AppendMacrosIndex = Add(m, "Append Macros File", HOOK(appendMacros));
  b.RecordExecuteIndex = Add(m, "Execute while Recording", ToggleRecordExecute_MainMenusItems);
  Add(m, "-");
  // The first protocol item sits two past Execute while Recording, skipping the separator. For
  // example, items 1, 2 and separator 3 give 4, and a failed Record item gives 0.
  b.FirstExecuteIndex = b.RecordExecuteIndex == 0 ? 0 : b.RecordExecuteIndex + 2;
  // The items start with numbered placeholder names, which InsertProtocolNames_MainMenus replaces
  // with the pool's names.
  for (int32_t n = 1; n <= kProtocolItems_MainMenusItems; ++n) {
    char text[40];
    std::snprintf(text, sizeof text, "Execute Protocol %d", int(n));
    Add(m, text, ExecuteMenuProtocol_MainMenusItems);
  }
  InsertProtocolNames_MainMenus();
  // The pool renames the items whenever its protocols change.
  InsertProtocolNames_MenuHooks = InsertProtocolNames_MainMenus;
  return true;
}

// The data file layer reports opened, closed and converted files.
void DataFileChanged() {
  // The File menu is refreshed first, then the whole bar.
  UpdateFileMenu_MainMenus();
  Update_MainMenus();
}

}  // namespace

void InstallNotebookWindow_MainMenus() {
  // Without the List buffer neither the Notebook window nor the version line is set up.
  if (List_Shell == nullptr) return;
  // The Notebook window over "List" takes the place of the start-up
  // console window.
  Install_TermWindow(WindowParameters{64, 4, 480, 604, 22, 12}, true);
  // The start-up leaves an empty first line: the Notebook's text starts
  // at line 1.
  if (RecordCount_BufferText(List_Shell) >= 1) {
    // Only whether the first line is empty matters, so a few characters are enough.
    char first[4] = "";
    Get_BufferText(List_Shell, 1, first);
    if (first[0] == 0) Remove_BufferText(List_Shell, 1, 1);
  }
  // Written after the empty line is removed, so the version becomes the Notebook's first line.
  WriteLine_TermIO(Version_MacEnv);
}

bool InstallMenus_MainMenus() {
  // Read once, so every step below follows the same mode.
  const bool amplOnly = AmplOnly_StimBase;
  // The refresh callbacks are installed before any menu is built, so changes reported during
  // installation are already routed here.
  Services_ControlDialog.updateMenus = Update_MainMenus;
  UpdateMainMenus_DataHooks = DataFileChanged;
  Initialize_TraceProperty();
  // These three are installed in every mode, in this order, and the first false ends the whole
  // install.
  if (!InstallFileMenu() || !InstallEditMenu() || !InstallWindowsMenu()) return false;
  // Amplifier-only mode skips Replay, Display and Buffer here and Protocols below. Replay runs
  // before Display and also builds the export target submenu.
  if (!amplOnly && (!InstallReplayMenu() || !InstallDisplayMenu() || !InstallBufferMenu())) return false;
  if (!InstallMenu_Curvora()) return false;
  if (!InstallNotebookMenu()) return false;
  if (!amplOnly && !InstallProtocolsMenu()) return false;
  DisableEditMenu_CopyToClipboard();
  // Runs once, after all menus exist.
  AdjustMenus_ModMenus(true);
  return true;
}

void InitializeHelp_MainMenus() {
  MainMenuBar& b = Bar_MainMenus;
  // A 0 id means there is no help menu; HelpMenu and the help indices then keep their reset
  // values.
  const int32_t help = CreateHelpMenu_ModMenus();
  if (help == 0) return;
  b.HelpMenu = help;
  b.ShowHelpIndex = Add(help, "Show Tooltips", ToggleShowHelp_MainMenusItems);
  Add(help, "Show Keys", HOOK(showKeys));
  Add(help, "Hide Keys", HOOK(hideKeys));
  Add(help, "List Keys", HOOK(listKeys));
  Add(help, "Save Keys", HOOK(saveKeys));
  Add(help, "List All Items", HOOK(listItems));
  Add(help, "List All Macro Items", HOOK(listMacroItems));
  // The help item comes last: the numbers of the items before it stay
  // those that keys files name.
  AppendItem_ModMenus(help, "-");
  char helpItem[48] = "";
  // The label is the program's name followed by " Help", built in a 48-character buffer.
  Assign_Strings(helpItem, ProgramName_StimBase);
  Concat_Strings(helpItem, " Help");
  b.OpenHelpIndex = Add(help, helpItem, OpenHelpFile_MainMenusItems);
  AppendMenu_ModMenus(help);
  // Show Tooltips can be chosen only when the help dialog's file is loaded.
  EnableItem_ModMenus(help, b.ShowHelpIndex, FileLoaded_HelpDialog());
  // Refreshes the bar now that the help items and their numbers exist.
  Update_MainMenus();
}

void InitModule_MainMenus() {
  if (initialized) return;
  initialized = true;
  // Zeroes every stored id and index, so items that are never created read 0 and the checks
  // against 0 in this file hold.
  Bar_MainMenus = MainMenuBar{};
  InitModule_ModMenus();
  InitModule_MenuHooks();
}
