// The item procedures of the main menus' own items and the quit sequence.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/SetupStore.h"
#include "control/ControlDialog.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/Strings.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/HelpDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModMenus.h"
#include "display/OsciDialog.h"
#include "pgf_editor/PgfDialog.h"
#include "platform/PFileNames.h"
#include "shell/Login.h"
#include "shell/MainMenus.h"
#include "shell/MainMenusItems.h"
#include "shell/MenuHooks.h"
#include "shell/MenuProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"
#include "tracewin/Calculator.h"
#include "window/TermIO.h"

namespace {

// Flips the flag, then recomputes every menu so the check mark follows the setting. Callers that
// must also repaint or reconfigure a window do so after this returns.
void ToggleBoolean(bool& flag) {
  flag = !flag;
  Update_MainMenus();
}

// The replay and export walks visit only the marked targets and their
// children while the two flags are set.
template <typename Proc>
void WithMarked(Proc proc) {
  // With no marked target the procedure is not run at all, so the command does nothing instead of
  // acting on the whole file.
  if (!Services_MenuHooks.targetHasMarks()) return;
  StimBaseState& s = State_StimBase;
  // Both flags are cleared again once proc returns, so later walks started elsewhere visit every
  // target again.
  s.MarkedOnly = true;
  s.MarkedWithChildren = true;
  proc();
  s.MarkedOnly = false;
  s.MarkedWithChildren = false;
}

// The full-sweep flag is set only around this one export, so any later export runs without it.
void ExportWithAllPages() {
  State_StimBase.ExportFullSweep = true;
  Services_MenuHooks.doExport();
  State_StimBase.ExportFullSweep = false;
}

// Automatic and fixed Y scaling exclude each other, so any fixed scale is cleared first. For
// example, fixed on and auto off ends with fixed off and auto on.
void DoToggleAutoYScale() {
  ProgramSettings& s = Settings_Setup;
  if (s.FixedYScale) s.FixedYScale = false;
  s.AutoYScaling = !s.AutoYScaling;
  ConfigureTrace_OsciDialog();
}

// One question about a modified pool: 1 save, 2 don't, 3 cancel.
int16_t AskSave(StrIn message, StrIn third) {
  // Button 1, "Save", is the default, and the third button text is passed through unchanged.
  return Choice_Alert(message, "Save", "Don't Save", third, 1);
}

// The quit sequence; verify FALSE asks nothing, as with "VerifyExit" off.
bool QuitSequence(StrIn verb, bool cancelAllowed, bool verify);

// A file name as the user's system writes it ("no file" when there is none).
std::string Shown(const char* name) {
  // An empty name yields the unquoted "no file". Otherwise the name is converted to the system's
  // spelling and quoted, and the program's own spelling is kept when the conversion fails.
  if (name[0] == 0) return "no file";
  std::string os;
  if (!ToOS_PFileNames(name, os)) os = name;
  return "\"" + os + "\"";
}

// Unknown signals fall back to their number, e.g. "signal 1".
std::string SignalName(int32_t signal) {
  if (signal == SIGTERM) return "SIGTERM";
  if (signal == SIGINT) return "SIGINT (Ctrl+C)";
  return "signal " + std::to_string(signal);
}

// Whoever sent the signal learns on the standard error what the quit left
// unsaved: each modified pool, protocol, analysis and solution base with
// its file, one line each.
void ReportQuitBySignal() {
  // The first line names the signal and says whether the configuration is stored. This matches the
  // quit that follows, which saves only the configuration and only when "StoreOnExit" is on.
  const StimBaseState& st = State_StimBase;
  const ProgramSettings& s = Settings_Setup;
  const char* program = ProgramName_StimBase;
  std::fprintf(stderr, "%s: quit on %s, asking nothing; %s, no pool is saved.\n", program,
               SignalName(QuitSignal_MacEnv).c_str(),
               s.StoreOnExit ? "the configuration is stored" : "the configuration is not stored (StoreOnExit off)");
  // The pools are listed in the same order the quit sequence asks about and saves them. A modified
  // pool is listed here even when it is read-only.
  struct Pool {
    bool modified;
    const char* what;
    const char* file;
  } const pools[] = {
      {st.PgfChanged, "The PGF-pool", s.PgfFile},
      {ProtocolPoolModified_MainMenusItems(), "The Protocol", s.ProtocolFile},
      {st.OnlineChanged, "The Analysis", s.OnlineFile},
      {st.SolChanged, "The Solution Base", s.SolBaseFile},
  };
  // Unmodified pools print nothing, so a quit with nothing to lose prints only the first line.
  for (const Pool& p : pools) {
    if (!p.modified) continue;
    std::fprintf(stderr, "%s: %s was modified and is not saved: %s\n", program, p.what, Shown(p.file).c_str());
  }
  // Flushed so every line is out before the program ends.
  std::fflush(stderr);
}

}  // namespace

// ---- File ------------------------------------------------------------------------------------

void FileUpdate_MainMenusItems() {
  // The free-space line is written after every update, whatever the update did.
  DoUpdate_FileIO();
  WriteFreeSpace_FileIO();
}

void NewGroup_MainMenusItems() {
  // The free space is rewritten only when a group was actually made; a refused or failed new group
  // leaves it alone.
  if (NewGroup_FileIO()) WriteFreeSpace_FileIO();
}

void NewExperiment_MainMenusItems() {
  if (NewExperiment_FileIO()) WriteFreeSpace_FileIO();
}

// Item 1 maps to mode 0, item 2 to 1 and item 3 to 2, and any other item falls back to 0. For
// example, choosing item 3 stores FileFlush 2.
void SetFlushMode_MainMenusItems() {
  const int32_t item = SelectedItem_ModMenus;
  const int8_t value = item == 3 ? 2 : item == 2 ? 1 : 0;
  // The old value is compared before it is overwritten, so re-choosing the current mode never
  // forces an update.
  const bool changed = value != Settings_Setup.FileFlush;
  Settings_Setup.FileFlush = value;
  // A switch to flushing during acquisition writes what is stored already.
  if (changed && value >= 1 && Storing_FileIO() && !PulsedTreeIsEmpty_FileIO()) DoUpdate_FileIO();
  // Only the File menu's own flush marks and enabling need refreshing here.
  UpdateFileMenu_MainMenus();
}

void SystemShutdown_MainMenusItems() {
  // While user actions are disabled, the refusal goes to the terminal window and no quit question
  // is shown.
  if (State_StimBase.UserActionsDisabled) {
    WriteAlertLine_TermIO("User actions are disabled!");
    return;
  }
  VerifyShutdown_MainMenus();
}

// ---- Windows ---------------------------------------------------------------------------------

void EnableIconConfiguration_MainMenusItems() {
  // Any mode other than 0 counts as on, so a mode of 1 or more is switched back to 0. On leaving
  // the mode, the broadcast is sent only while no recording is active.
  if (ConfigMode_ModDialogTools == 0) {
    ConfigMode_ModDialogTools = 1;
    DoBroadcast_ModDialog(5);
  } else {
    ConfigMode_ModDialogTools = 0;
    if (!RecordingActive_ModDialog) DoBroadcast_ModDialog(6);
  }
  Update_MainMenus();
}

// ---- Replay ----------------------------------------------------------------------------------

void ExportFullSweep_MainMenusItems() { ExportWithAllPages(); }
// Each marked command does nothing when no target is marked, because WithMarked skips it.
void PrintMarked_MainMenusItems() { WithMarked([] { Services_MenuHooks.doPrint(); }); }
void ExportMarked_MainMenusItems() { WithMarked([] { Services_MenuHooks.doExport(); }); }
// Combines both flags: the walk covers only the marked targets, and each is exported with the full
// sweep.
void ExportFullMarked_MainMenusItems() { WithMarked(ExportWithAllPages); }
void DeleteMarked_MainMenusItems() { WithMarked([] { Services_MenuHooks.deleteIt(); }); }

// Menu item k selects target k-1, and items outside 1..6 change nothing, not even the menus. The
// UpdateReplay names map the targets as 0 ASCII, 1 Igor Pro, 2 MatLab, 3 PICT, 4 Printer and 5 the
// version-8 format.
void SetExportTarget_MainMenusItems() {
  ProgramSettings& s = Settings_Setup;
  const int32_t target = SelectedItem_ModMenus - 1;
  if (target < 0 || target > 5) return;
  s.ExportTarget = int8_t(target);
  // This keeps the export from being empty: when neither analysis nor stimulus is chosen, the
  // sweep is turned on.
  const auto asASCII = [&s] {
    if (s.ExportOnline == 0 && !s.ExportStimulus) s.ExportSweep = true;
  };
  // Each target drops what it cannot write. PICT and Printer drop the stimulus, the version-8
  // format writes only the sweep, and Igor Pro (1) keeps the current choice.
  switch (target) {
    case 0:
    case 2:
      asASCII();
      break;
    case 3:
      s.ExportStimulus = false;
      break;
    case 4:
      s.ExportStimulus = false;
      asASCII();
      break;
    case 5:
      s.ExportSweep = true;
      s.ExportStimulus = false;
      s.ExportOnline = 0;
      break;
    default:
      break;
  }
  // Only the ASCII export writes the analysis into the Notebook.
  if (target != 0 && s.ExportOnline == 2) s.ExportOnline = 0;
  // The Export Format text and the mode marks are recomputed from the new target.
  Update_MainMenus();
}

// The offset from the first time-mode item gives the mode. For example, with TimeModeIndex 8, item
// 10 stores ExportTime 2, while items past the fourth change nothing.
void SetTimeMode_MainMenusItems() {
  const int32_t mode = SelectedItem_ModMenus - Bar_MainMenus.TimeModeIndex;
  if (mode >= 0 && mode <= 3) Settings_Setup.ExportTime = int8_t(mode);
  Update_MainMenus();
}

// The first three items form one exclusive choice of IgorMode. The graph and layout items are
// linked because a layout needs a graph: turning the graph off drops the layout, and turning the
// layout on forces the graph.
void SetIgorModes_MainMenusItems() {
  ProgramSettings& s = Settings_Setup;
  switch (SelectedItem_ModMenus - Bar_MainMenus.IgorModeIndex) {
    case 0: s.IgorMode = 0; break;
    case 1: s.IgorMode = 1; break;
    case 2: s.IgorMode = 2; break;
    case 3:
      s.IgorGraph = !s.IgorGraph;
      if (!s.IgorGraph) s.IgorLayout = false;
      break;
    case 4:
      s.IgorLayout = !s.IgorLayout;
      if (s.IgorLayout) s.IgorGraph = true;
      break;
    case 5: s.IgorOneGraph = !s.IgorOneGraph; break;
    default: break;
  }
  Update_MainMenus();
}

void SetExportSweep_MainMenusItems() { ToggleBoolean(Settings_Setup.ExportSweep); }
void SetExportStimulus_MainMenusItems() { ToggleBoolean(Settings_Setup.ExportStimulus); }

// Graphs (1) and Notebook (2) share ExportOnline, so choosing one either switches it off or
// replaces the other. For example, ExportOnline 2 followed by the graphs item gives 1.
void SetExportOnlineGraphs_MainMenusItems() {
  Settings_Setup.ExportOnline = Settings_Setup.ExportOnline == 1 ? 0 : 1;
  Update_MainMenus();
}

void SetExportOnlineNotebook_MainMenusItems() {
  Settings_Setup.ExportOnline = Settings_Setup.ExportOnline == 2 ? 0 : 2;
  Update_MainMenus();
}

// The chosen item number is passed on as it stands, so the hook decides what each item means.
void ImportTrace_MainMenusItems() { Services_MenuHooks.importTrace(SelectedItem_ModMenus); }
void ExportTrace_MainMenusItems() { Services_MenuHooks.exportTrace(SelectedItem_ModMenus); }

// ---- Display ---------------------------------------------------------------------------------

void ToggleAutoShow_MainMenusItems() { ToggleBoolean(Settings_Setup.AutoShow); }
void ToggleShowLeak_MainMenusItems() { ToggleBoolean(Settings_Setup.ShowLeak); }
void ToggleDimming_MainMenusItems() { ToggleBoolean(Settings_Setup.GrayBackTrace); }
void ToggleShowTree_MainMenusItems() { ToggleBoolean(Settings_Setup.ShowTreeInfo); }

void ToggleZeroLine_MainMenusItems() {
  ToggleBoolean(Settings_Setup.ZeroLine);
  Repaint_MenuProcs(false);
}

void ToggleSubtractLeak_MainMenusItems() {
  ToggleBoolean(Settings_Setup.SubtractLeak);
  Repaint_MenuProcs(true);
}

void ToggleSubtractZero_MainMenusItems() {
  ToggleBoolean(Settings_Setup.SubtractZero);
  Repaint_MenuProcs(true);
}

void ToggleSubTBuffers_MainMenusItems() {
  ToggleBoolean(Settings_Setup.SubTBuffers);
  Repaint_MenuProcs(true);
}

// The subtraction can be switched on only while a reference series exists; otherwise an alert is
// shown and the setting stays off. The menus and the repaint still run in every case.
void ToggleSubRefSeries_MainMenusItems() {
  ProgramSettings& s = Settings_Setup;
  if (s.SubRefSeries) {
    s.SubRefSeries = false;
  } else if (CurrTree_TreeTools.ReferenceSeries != nullptr) {
    s.SubRefSeries = true;
  } else {
    OK_Alert("No Reference Series selected to be subtracted!");
  }
  Update_MainMenus();
  Repaint_MenuProcs(true);
}

// The overlay state lives in the oscilloscope window, which is reconfigured after the menu marks
// change.
void ToggleOverlayPages_MainMenusItems() {
  ToggleBoolean(Settings_Setup.OverlayPages);
  UpdateOverlays_OsciDialog();
}

// The overlays nest as traces, then sweeps, then all. Switching traces off also clears sweeps and
// all, but switching them on sets nothing below.
void ToggleOverlayTraces_MainMenusItems() {
  ProgramSettings& s = Settings_Setup;
  s.OverlayTraces = !s.OverlayTraces;
  if (!s.OverlayTraces) {
    s.OverlayAll = false;
    s.OverlaySweeps = false;
  }
  Update_MainMenus();
  UpdateOverlays_OsciDialog();
}

// Unlike the subtraction toggles, this repaints with false.
void ToggleAutoYScale_MainMenusItems() {
  DoToggleAutoYScale();
  Repaint_MenuProcs(false);
}

// The check mark is updated first, then the oscilloscope takes the new freeze state.
void ToggleFreezeZero_MainMenusItems() {
  ToggleBoolean(Settings_Setup.FreezeZeroLine);
  ConfigureFreezeZero_OsciDialog();
}

// One menu holds two choices, each under a heading at items 1 and 7 that Update_MainMenus
// disables. Items 2–5 set the oscilloscope's GridMode 0–3, and items 8–11 set the PGF editor's
// PgfGridMode 0–3; for example, item 9 gives PgfGridMode 1.
void SetGridMode_MainMenusItems() {
  const int32_t item = SelectedItem_ModMenus;
  if (item >= 2 && item <= 5) {
    Settings_Setup.GridMode = int8_t(item - 2);
    Repaint_MenuProcs(false);
  } else if (item >= 8 && item <= 11) {
    Settings_Setup.PgfGridMode = int8_t(item - 8);
    UpdateWindow_PgfDialog();
  }
  Update_MainMenus();
}

// Item n flips bit n-1 of Graph3D; for example, item 2 flips the bit of value 2. Items beyond 16
// leave it unchanged, but the repaint still runs.
void SetGrafMode_MainMenusItems() {
  const int32_t item = SelectedItem_ModMenus;
  if (item >= 1 && item <= 16) Settings_Setup.Graph3D ^= uint16_t(1u << (item - 1));
  Repaint_MenuProcs(false);
}

// ---- Notebook --------------------------------------------------------------------------------

void ToggleUnits_MainMenusItems() {
  // The digit count moves by 3 in step with the units, so toggling twice restores it. For example,
  // 4 digits become 7 when scientific units are switched on.
  ProgramSettings& s = Settings_Setup;
  s.ScientUnits = !s.ScientUnits;
  s.NotebookDigits = int16_t(s.NotebookDigits + (s.ScientUnits ? 3 : -3));
  SetFormatting_Calculator();
  Update_Calculator();
  Update_MainMenus();
}

void ToggleAutoStore_MainMenusItems() {
  ProgramSettings& s = Settings_Setup;
  s.NotebookAutoStore = !s.NotebookAutoStore;
  // With no data file open, only the flag changes. With one open, switching on loads the notebook
  // from the file, and switching off detaches the Notebook window from its file name and restores
  // the default title.
  if (CurrTree_TreeTools.DataFile.isOpen) {
    if (s.NotebookAutoStore) {
      LoadNotebook_FileIO();
    } else {
      FileName_TermWindow[0] = 0;
      SetDefaultTitle_TermWindow();
    }
  }
  Update_MainMenus();
}

// ---- Protocols -------------------------------------------------------------------------------

void ToggleRecordExecute_MainMenusItems() {
  // The hook may offer no flag, in which case only the execute mode is reapplied and the menus
  // refreshed.
  bool* flag = Services_MenuHooks.executeWhileRecord;
  if (flag != nullptr) *flag = !*flag;
  Services_MenuHooks.setExecuteMode();
  Update_MainMenus();
}

void ExecuteMenuProtocol_MainMenusItems() {
  // This gives the 1-based place among the execute items. For example, with FirstExecuteIndex 5,
  // item 7 runs protocol 3, and items outside 1..28 do nothing.
  const int32_t n = SelectedItem_ModMenus - Bar_MainMenus.FirstExecuteIndex + 1;
  if (n < 1 || n > kProtocolItems_MainMenusItems) return;
  // The hook fills this text on failure, and it is shown as an alert.
  char message[129] = "";
  if (!Services_MenuHooks.execProtocol(n, StrOut(message))) OK_Alert(message);
}

// ---- Help ------------------------------------------------------------------------------------

void ToggleShowHelp_MainMenusItems() {
  // Update_MainMenus then checks the Show Help item from the dialog's new state.
  Toggle_HelpDialog();
  Update_MainMenus();
}

namespace {

// The help file beside the program: its name with ".hlp".
void HelpFileName(char (&name)[48]) {
  // The program's name with ".hlp" appended, looked up later by name alone.
  Assign_Strings(name, ProgramName_StimBase);
  Concat_Strings(name, ".hlp");
}

}  // namespace

bool LoadHelpFile_MainMenus() {
  // A file loaded earlier is not read again.
  if (FileLoaded_HelpDialog()) return true;
  char help[48] = "";
  HelpFileName(help);
  int32_t length = 0;
  // The lookup runs first, so a missing file returns FALSE without the loader being called.
  return Lookup_IOFiles(help, length) && LoadFile_HelpDialog(help);
}

void OpenHelpFile_MainMenusItems() {
  // The file's presence is tested here, not left to LoadHelpFile_MainMenus, so that a missing file
  // can be alerted together with its name.
  if (!FileLoaded_HelpDialog()) {
    char help[48] = "";
    HelpFileName(help);
    int32_t length = 0;
    if (!Lookup_IOFiles(help, length)) {
      char message[129] = "The help file \"";
      Concat_Strings(message, help);
      Concat_Strings(message, "\" is not in the program's folder.");
      OK_Alert(message);
      return;
    }
    // The loader alerts its own failures.
    if (!LoadHelpFile_MainMenus()) return;
  }
  const MainMenuBar& b = Bar_MainMenus;
  // Show Help is enabled only once a help file is loaded.
  if (b.HelpMenu != 0) EnableItem_ModMenus(b.HelpMenu, b.ShowHelpIndex, true);
  // The dialog is toggled only when it is hidden, so this item shows help but never hides it.
  if (!DoShow_HelpDialog()) Toggle_HelpDialog();
  Update_MainMenus();
}

// ---- Display commands others call too ---------------------------------------------------------

void ToggleOverlaySweeps_MainMenus() {
  ProgramSettings& s = Settings_Setup;
  s.OverlaySweeps = !s.OverlaySweeps;
  // Switching sweeps off also clears the "all" overlay, which depends on it; switching it on
  // leaves "all" as it was.
  if (!s.OverlaySweeps) s.OverlayAll = false;
  Update_MainMenus();
  UpdateOverlays_OsciDialog();
}

void ToggleOverlayAll_MainMenus() {
  ToggleBoolean(Settings_Setup.OverlayAll);
  UpdateOverlays_OsciDialog();
}

void ToggleFixedYScale_MainMenus() {
  ProgramSettings& s = Settings_Setup;
  // Fixed and automatic Y scaling exclude each other. With auto on, DoToggleAutoYScale turns it
  // off and clears fixed, which the next line then sets. With auto off, fixed simply flips.
  if (s.AutoYScaling) DoToggleAutoYScale();
  s.FixedYScale = !s.FixedYScale;
  ConfigureFixedYScale_OsciDialog();
  Repaint_MenuProcs(false);
}

void ToggleFixedXWidth_MainMenus() {
  ProgramSettings& s = Settings_Setup;
  s.FixedXWidth = !s.FixedXWidth;
  // Switching on freezes the current X range of display slot 1, shifted by XCoordCorrection. For
  // example, 0…0.1 with a correction of 0.02 becomes 0.02…0.12. Switching off keeps the old
  // values.
  if (s.FixedXWidth) {
    const StimBaseState& st = State_StimBase;
    s.FixedXmin = st.DisplaySlots[1].xMin + st.XCoordCorrection;
    s.FixedXmax = st.DisplaySlots[1].xMax + st.XCoordCorrection;
  }
  ConfigureXWidth_OsciDialog();
  Repaint_MenuProcs(false);
}

// ---- Quitting --------------------------------------------------------------------------------

void Terminate_MainMenus() {
  // The quit status is set before the dialog loop ends.
  SetStatus_ControlDialog(5);
  Terminate_ModDialogLoop();
}

void VerifyShutdown_MainMenus() {
  // Nothing happens when the user cancels or when a save fails, because cancelling is allowed
  // here.
  if (AskToQuit_MainMenus("Exit", true)) Terminate_MainMenus();
}

bool AskToQuit_MainMenus(StrIn verb, bool cancelAllowed) {
  return QuitSequence(verb, cancelAllowed, Settings_Setup.VerifyExit);
}

void QuitBySignal_MainMenus() {
  // A second signal while the first one's quit goes on changes nothing.
  if (Terminated_MacEnv) return;
  // The report is written before anything is saved, so it describes the state the quit leaves.
  ReportQuitBySignal();
  // Nobody may be there to answer, and a question open when the signal
  // came was left unanswered: the quit asks nothing, saves no pool over its
  // file and stores the configuration as "StoreOnExit" says, a failure
  // there not stopping it.
  QuitSequence("Exit", false, false);
  Terminate_MainMenus();
}

namespace {

bool QuitSequence(StrIn verb, bool cancelAllowed, bool verify) {
  // An administrator login quits at once: no question, and nothing saved, not even the
  // configuration.
  if (IsQMAdmin_Login()) return true;
  const StimBaseState& st = State_StimBase;
  const ProgramSettings& s = Settings_Setup;
  // Without verification only the configuration is saved, and only when "StoreOnExit" is on.
  bool saveConfiguration = s.StoreOnExit;
  bool savePool = false, saveProtocols = false, saveAnalysis = false, saveSolutions = false;
  if (verify) {
    Beep_Alert();
    // The default button follows "StoreOnExit": 1 when the configuration is normally stored, 2
    // otherwise.
    const int32_t defaultButton = s.StoreOnExit ? 1 : 2;
    // Without the right to cancel, the third button text is left empty.
    const char* third = cancelAllowed ? "Cancel" : "";
    // The first line reads as the verb and the program's name, e.g. "Exit" and the name followed
    // by a colon.
    char message[257] = "";
    Assign_Strings(message, verb);
    Concat_Strings(message, " ");
    Concat_Strings(message, ProgramName_StimBase);
    Concat_Strings(message, ":");
    char button1[17] = "";
    // With a read-only setup, the first button text stays empty and the message carries only its
    // first line.
    if (!st.SetupReadOnly) {
      char title[80] = "Save and ";
      Concat_Strings(title, verb);
      // The title is cut to 16 characters to fit button1's 17 bytes. For example, "Save and Exit"
      // (13) fits whole.
      title[16] = 0;
      Assign_Strings(button1, StrIn::C(title));
      const bool amplOnly = AmplOnly_StimBase;
      // Four lines explain the two buttons, and the texts differ when AmplOnly_StimBase is set.
      const char* pieces[4] = {nullptr, amplOnly ? "    don't save Configuration file." : "    save modified files first.",
                               nullptr, amplOnly ? "    save Configuration file." : "    save Configuration file as well."};
      char first[80] = "- ";
      Concat_Strings(first, verb);
      Concat_Strings(first, ":");
      char third_[80] = "- ";
      Concat_Strings(third_, StrIn::C(button1));
      Concat_Strings(third_, ":");
      pieces[0] = first;
      pieces[2] = third_;
      for (const char* piece : pieces) {
        Concat_Strings(message, LF_Alert);
        Concat_Strings(message, StrIn::C(piece));
      }
    }
    // Button 1 saves the configuration and button 2 skips it. Any other answer returns FALSE
    // before anything is saved, even when cancelling was not offered.
    switch (Choice_Alert(message, StrIn::C(button1), verb, StrIn::C(third), defaultButton)) {
      case 1: saveConfiguration = true; break;
      case 2: saveConfiguration = false; break;
      default: return false;  // cancelled (or no alert could be shown)
    }
    // Read-only pools are never asked about, so they are never saved here.
    const bool protocolsModified = ProtocolPoolModified_MainMenusItems() && !st.ProtReadOnly;
    struct Question {
      bool ask;
      const char* text;
      bool* flag;
    } const questions[] = {
        {st.PgfChanged && !st.PgfReadOnly, "The PGF-pool was modified:", &savePool},
        {protocolsModified, "The Protocol was modified:", &saveProtocols},
        {st.OnlineChanged && !st.OnlineReadOnly, "The Analysis was modified:", &saveAnalysis},
        {st.SolChanged && !st.SolReadOnly, "The Solution Base was modified:", &saveSolutions},
    };
    // Pools that are unmodified or read-only are skipped. "Save" marks the pool and "Don't Save"
    // leaves it. Any other answer stops the quit, and nothing is saved, even for pools already
    // answered.
    for (const Question& q : questions) {
      if (!q.ask) continue;
      const int16_t answer = AskSave(StrIn::C(q.text), StrIn::C(third));
      if (answer == 1) {
        *q.flag = true;
      } else if (answer != 2) {
        return false;
      }
    }
  }
  // Saving in a fixed order; a failure stops quitting when the user may
  // still cancel, otherwise the rest is saved anyway.
  struct Save {
    bool wanted;
    bool (*save)();
  } const saves[] = {
      {savePool, SavePgfPool_MenuProcs},
      {saveProtocols, [] { return Services_MenuHooks.saveProtocols(); }},
      {saveAnalysis, [] { return Services_MenuHooks.saveOnline(); }},
      {saveSolutions, SaveSolFile_MenuProcs},
      {saveConfiguration, [] { return StoreSettings_SetupProcs(false, false); }},
  };
  for (const Save& save : saves) {
    if (!save.wanted) continue;
    // A failed save ends the quit only when cancelling is allowed; otherwise the remaining saves
    // still run.
    if (!save.save() && cancelAllowed) return false;
  }
  return true;
}

}  // namespace
