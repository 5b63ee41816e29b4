// The "Configuration" window: 396 items on seven panes over the settings
// record, edited in place; what other windows depend on is collected in
// flags and applied when the window is left, and changes that need a
// restart end in a question that stores the settings and ends the program.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

constexpr int32_t kItems_SetupDialog = 396;

extern DialogRecord Dialog_SetupDialog;
extern DialogItem* ItemVector_SetupDialogBase[kItems_SetupDialog + 1];
extern int32_t SelectedAdcTheo_SetupDialogBase;
extern int32_t SelectedDacTheo_SetupDialogBase;
extern double DacFactors_SetupDialogBase[8];
extern bool DacTheoChanged_SetupDialogBase;

// The deferred flags; all FALSE at start-up.
struct SetupDialogFlags {
  bool restartMessage;
  bool recreateIODialog;
  bool recreateAmplDial;
  bool recreateCtrlDialog;
  bool reloadLookupTables;
  bool newExpNumber;
  bool tcModeModified;
};
extern SetupDialogFlags Flags_SetupDialog;

// What the window needs of parts built later; the defaults do the least.
struct SetupDialogServices {
  void (*selectButtonColors)();
  void (*selectLineColors)();
  void (*selectFonts)();
  // The trace-assignment check before the window is left: TRUE passes.
  bool (*checkTraceKinds)();
  // The amplifier front end verifies its settings and AD/DA mapping.
  void (*resetSettingsAmplifier)();
  // The oscilloscope takes the chosen trace's display settings and redraws.
  void (*applyOsciDisplay)();
  // The protocol editor's user-parameter name list.
  void (*updateValueListProtFill)();
  void (*reloadLookupTables)();
  void (*recreateAmplDialog)();
  // A DA channel is a stimulus output of the amplifier.
  bool (*isStimDac)(int32_t channel);
  // The digitizer's factor of a DA channel.
  void (*setDacFactor)(int32_t channel, double factor);
  // Lets the user choose a configuration file to save as; FALSE: cancelled.
  bool (*chooseSettingsFile)(StrOut path);
  // Ends the program's main loop.
  void (*endProgram)();
  // The Oscilloscope window was shown, and brings it to the front.
  bool (*osciShown)();
  void (*osciToFront)();
};
extern SetupDialogServices Services_SetupDialog;
extern const SetupDialogServices DefaultServices_SetupDialog;

void InitModule_SetupDialog();
bool Initialize_SetupDialog();
void Shutdown_SetupDialog();
void SetTitle_SetupDialog();
bool ExitDialog_SetupDialog();
void DisableAllMenus_SetupDialog();
void EnableAllMenus_SetupDialog();
void Activate_SetupDialog();
// Runs the closing checks and the deferred effects; TRUE when the window
// may be left.
bool DoBeforeDone_51();
// Asks for the restart; on Yes stores the settings and ends the program.
void ShowRestartMessage_48();
// Keeps the configuration file that a store on the way to a restart will
// replace under the first free backup name (".s00" to ".s99"); defaults:
// the store writes the default settings (to the home path's file).
bool PrepareToStoreSettings_33(bool defaults);
// The title for a configuration path (at most 80 characters).
void TitleFor_SetupDialog(StrIn path, StrOut title);

// Layout, panes and lists. SetupFailed: the record could not be prepared.
extern bool SetupFailed_SetupDialogFill;
bool InitDialog_SetupDialogFill();
void FillDialog_15();
void CreateMenuLists_22();
void ActivateDacFactors_SetupDialogFill();
void UpdateVexaLists_SetupDialogFill();
void EnableSerial_SetupDialogFill();
void SourceList_20(int32_t rowItem, bool withAmplifier);
void VexaSourceText_18(StrOut out);
void UpdateVexaSourceList_19(int32_t rowItem);
void CreatePhotoDevicesList_21(int32_t item, bool withNoDevice);
void DoGeneralPane_SetupPanes();
void DoHardwarePane_SetupPanes();
void DoFilesPane_SetupPanes();
void DoDisplayPane_SetupPanes();
void DoIOPane_SetupPanes();
void DoTrKindPane_SetupPanes();
void DoMiscPane_SetupPanes();
void SetPaneRanges_SetupPanes();
void FillPaneProcFields_SetupPanes();
// The trace-number lists of the Trace Assign pane (filled by its handlers).
extern void (*UpdateTraceKindLists_SetupDialog)();
