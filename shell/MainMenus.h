// The main menu bar: File, Edit, Windows, Replay, Display, Buffer,
// Notebook, Protocols and the Help items, built once at start; their
// enabling, check marks and changing texts recomputed from the program's
// state and the settings; the item procedures of the module's own menus;
// and the quit sequence with its questions and its saving order.
//
// A handle of 0 means the menu was not made, an index of 0 that the item
// is absent; every menu operation on either does nothing, so the indices
// are used without testing them.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct MainMenuBar {
  // Menus: MainMenu is the Windows menu. File and Edit are the menu
  // layer's handles, the Notebook menu is the Notebook window's.
  int32_t MainMenu, ReplayMenu, DisplayMenu, HelpMenu;
  int32_t FileFlushMenu, RefSeriesMenu, ExpTargetMenu, ExpModeMenu, ASCIIFormMenu, ImportMenu,
      ExportMenu, GridModeMenu, GrafModeMenu, ProtocolMenu;
  // File.
  int32_t OpenModifyItem, MergeItem, FileUpdateItem, FileCloseItem, ConvertToPPCItem, PageSetupItem;
  // Windows.
  int32_t CloseFrontIndex, IconIndex;
  // Replay.
  int32_t ShowIndex, ShowPGFIndex, ShowMethodIndex, RefSeriesIndex, DeleteIndex, PrintIndex, ExportIndex,
      ExportFormatIndex, ExportModeIndex, ASCIIFormatIndex, ImportTraceIndex, ExportTraceIndex, ShowMIndex,
      PrintMIndex, ExportMIndex, ExportFullMIndex, ZeroOffsetIndex, AvgSweepIndex, AvgSeriesIndex,
      DuplicateIndex, CompressIndex, CollapseIndex, DeleteMIndex;
  // Export-format submenu.
  int32_t TimeModeIndex, IgorModeIndex, IgorLastModeIndex, V8TracesIndex;
  // Display.
  int32_t AutoShowIndex, TraceListIndex, ShowLeakIndex, ShowZeroIndex, SubtractLeakIndex, SubtractZeroIndex,
      SubRefSeriesIndex, SubTBuffersIndex, DimmingIndex, OverlayPagesIndex, OverlayTraceIndex,
      OverlaySweepIndex, OverlayAllIndex, AutoYScaleIndex, FixedYScaleIndex, FixedXWidthIndex,
      FreezeZeroIndex, LabelingIndex, Graph3dIndex, ShowInfoIndex;
  // Notebook, Protocols, Help.
  int32_t ScienceUnitIndex, AutoStoreIndex, AppendMacrosIndex, RecordExecuteIndex, FirstExecuteIndex,
      ShowHelpIndex, OpenHelpIndex;
  // The version-8 export target's name as shown; empty when not offered.
  char OndraV8Format[33];
  char SetOndraV8Format[33];  // "Set " + name + " Traces"
};
extern MainMenuBar Bar_MainMenus;

// The Notebook window over the start-up console's text.
void InstallNotebookWindow_MainMenus();
// Builds the menu bar; FALSE when a builder of another module fails.
bool InstallMenus_MainMenus();
// The Help items after the system's own.
void InitializeHelp_MainMenus();
// Reads the help file (the program's name with ".hlp", in the program's
// folder) unless it was read; TRUE when it is loaded. A missing file is
// no error here.
bool LoadHelpFile_MainMenus();

// Enabling, check marks and texts from the state and the settings.
void UpdateFileMenu_MainMenus();
void Update_MainMenus();

// Commands other modules call too.
void ToggleOverlaySweeps_MainMenus();
void ToggleOverlayAll_MainMenus();
void ToggleFixedXWidth_MainMenus();
void ToggleFixedYScale_MainMenus();
// The execute items named from the protocol pool.
void InsertProtocolNames_MainMenus();

// Quitting. AskToQuit asks what to save and saves it; FALSE when the user
// cancelled or (with cancelAllowed) a save failed.
bool AskToQuit_MainMenus(StrIn verb, bool cancelAllowed);
void VerifyShutdown_MainMenus();
// The quit of a termination signal (SIGTERM, SIGINT): names on the
// standard error each modified pool, protocol, analysis and solution base
// it leaves unsaved, then quits as with "VerifyExit" off, asking nothing.
void QuitBySignal_MainMenus();
// Control status 5 (quit) and the end of the dialog loop.
void Terminate_MainMenus();

void InitModule_MainMenus();
