// The item procedures of the Configuration window, pane by pane: the
// interface and amplifier (SetupHardware.cpp), files and paths
// (SetupPaths.cpp), AD/DA scaling and parameter sources (SetupScaling.cpp),
// trace assignments (SetupTraces.cpp), optional modules and batch
// communication (SetupModules.cpp), and the general, display, I/O-control
// and analysis options (SetupGeneral.cpp). FillHandlers_SetupDialog binds
// them when the window is built.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Strings.h"
#include "state/Setup.h"

struct DialogItem;

// What the procedures need of modules built later; the defaults do the
// least (the modules answer their activation with success, batch control
// only records its mode, the analysis buffer reallocates).
struct SetupModuleServices {
  bool (*initLockIn)();        // the lock-in buffers; FALSE: allocation failed
  void (*showLockIn)(bool on);  // open (on) or hide the lock-in window
  bool (*initChirp)();          // the spectroscopy module; FALSE: allocation failed
  void (*shutdownChirp)();
  void (*showChirp)();
  void (*updatePgfModules)();   // lock-in and chirp entries of the PGF editor
  void (*updateMainMenus)();
  void (*updateEventLists)();   // the protocol editor's insert lists
  void (*deactivatePhotometry)();
  void (*configurePhotometry)();
  bool (*imagingStart)();
  void (*activateSECM)(bool on);
  void (*activateComm)(int8_t kind);  // batch control on (1, 2) or off (0)
  void (*commLogging)(bool on);       // Notebook logging of batch communication
  bool (*reallocateMatrix)(int32_t sweeps, int32_t results);
  void (*setMatrixLimits)();
  bool (*analysisModified)();
  bool (*loadAnalysis)(bool ask);     // FALSE: not loaded
  bool (*activateSolFile)(bool on);   // FALSE: refused
  bool (*changeSolFile)();
  void (*verifyShutdown)();           // the quit dialog of the main menus
  bool (*elect3Supported)();          // the amplifier accepts the 3-electrode mode
  bool (*openSerialConfig)();
  void (*resetIOVoltages)();          // the I/O Control window's remembered DA voltages
};
extern SetupModuleServices ModuleServices_SetupDialog;
extern const SetupModuleServices DefaultModuleServices_SetupDialog;

// Fills the window's services with the modules it links (the amplifier
// front end, the lookup tables, the digitizer's channel table).
void InstallServices_SetupDialog();
// Binds every handler to its item (called from the window's FillProcs).
void FillHandlers_SetupDialog();
// Activation's part of the handlers: path items, demo box, AD boxes,
// trace lists, DA items, serial items.
void ActivateHandlers_SetupDialog();

// Shared by the handler sources.
bool Tracking_SetupDialog();   // a list or drag is being tracked
bool Cancelled_SetupDialog();  // a pop-up closed without a choice
DialogItem* Item_SetupDialog(int32_t item);
// The value the executing item had before its change (list index, boolean,
// real); the present value when the framework noted none for it.
int32_t OldIndex_SetupDialog(int32_t item);
double OldReal_SetupDialog(int32_t item);
void Redraw_SetupDialog(int32_t item);
void RedrawAll_SetupDialog();
bool Shift_SetupDialog();
// The item whose procedure runs now.
int32_t ExecutingItem_SetupDialog();
// Each pane's bindings (FillHandlers_SetupDialog runs them all).
void FillHardware_SetupDialog();
void FillPaths_SetupDialog();
void FillScaling_SetupDialog();
void FillTraces_SetupDialog();
void FillModules_SetupDialog();
void FillGeneral_SetupDialog();

// Interface and amplifier (18.109).
void BoardText_SetupDialog(StrOut text, int32_t board, bool usb);
void GetBusTypes_SetupDialog(uint8_t kind, uint8_t& boardNo, bool& pci, bool& usb);
void UpdateVxNLists_SetupDialog(bool redraw);
void SetNewADBoard_56();
void SetNewBoardType_54();
void SetAmplifier_140();
void SetHWDemoMode_141();
void UpdateHWDemoMode_142();
void SetTrigger_89();
void UpdateTrigger_88();
void CheckTrigger_87();
void SetElec3Mode_182();
void SetSelector_181();
void SetMultiChannels_179();
void SetAmplVisible_184();
void DoActivate_83();
// The TestTrig list's value (its entry), kept in step with the settings.
extern uint8_t TestTrigEntry_SetupDialog;

// Files and paths (18.110).
void DefinePathProcs_81();
void CheckNameDescr_162();
void CheckAutoname_163();
void DoStartProtocol_161();
void SetExpNumber_45();
void SetFileSize_91();
void UpdateFileSize_90();
extern double MaxFileValue_SetupDialog;

// AD/DA scaling and parameter sources (18.111).
void DoShowHideScalingIcons_66(bool redraw, bool reset);
void ShowHideScalingIcons_67();
void UpdateLookups_53();
void SetTheoParameters_164();
void SetReloadLookupTables_43();
void LoadTablesIfNeeded_19();
bool SourceAdcIsFree_24();
void SetParamsSource_111();
void CheckAdcTheoSource_115();
void SetParamsValue_112();
void ScaleItem_113(StrIn name, ChannelParam& record, int32_t firstItem);
void SetStimScale_165();
void SetCurrentIn_169();
void SetVoltageIn_171();
void SetHoldOut_173();
void SetScaleAdcTheo_116();
void UpdateDacScaling_61();
void SetDacChanged_60();
void SetDacScale_64();
void ListScaling_52();
void UpdateUnits_138();
void CopyUnits_137();
void ChangeIGainLookup_78();
void SetIGainDefault_148();
void UpdateIGainDefault_147();
extern double IGainShown_SetupDialog;
// One listing line of a record, and the right alignment of its head.
void WriteParamScaling_22(const ChannelParam& record, bool adcRecord);
void WriteDacScaling_21(const DacChannel& record);
void RightAlign_20(StrOut text);
// The record of the parameter block whose items include item (NIL: none).
ChannelParam* BlockRecord_SetupDialog(int32_t item);
extern uint8_t AdcScaleEntry_SetupDialog;
extern uint8_t DacScaleEntry_SetupDialog;

// Trace assignments (18.112).
int32_t IndexCount_SetupDialog(int32_t kindClass);
void SetTraceKind_82();
void UndoTraceAssignments_49();
void ResetTraceAssignments_185();
bool CheckTraceKinds_50();
bool TraceGuard_SetupDialog(int32_t item);  // TRUE blocks the item
void TakeTraceSnapshot_SetupDialog();

// Optional modules and batch communication (18.113).
bool SetCommMode_95(int32_t mode, bool sync, bool polling);
void ToggleCommMode_96();
void UpdateCommMode_94();
void ToggleLogging_98();
void ChangeCommConections_97();
void EnableBatchCommMode_SetupDialog(bool on);
void DeactivateImaging_SetupDialog();
void DeactivateVistrel_SetupDialog();
void OpenSerialPort_37();
void ConfigureSerial_36();
void UpdateSerial_59();
void OpenSound_38();
void SetSECM_183();
void ConfigLockIn_30();
void ConfigChirp_31();
void SetPhoto_102();
void SetImaging_104();

// General, display, I/O-control and analysis options (18.114).
void SetSamplePoints_25();
void SetStimPoints_26();
void SetStimTraces_27();
void SetWindScale_32();
void SetNotebookDigits_109();
void UpdateNotebookDigits_108();
void SetAmplProtocols_159();
void UpdateAmplProtocols_158();
void SetFixedProtocols_157();
void UpdateFixedProtocols_156();
void SetAdcChans_151();
void SetShowAdc_150();
void UpdateAdc_149();
void SetShownValues_155();
void UpdateShownValues_154();
void SetNameIndex_153();
void SetValueName_152();
void ReallocOnline_143();
void CheckOnlineMaxSwp_47();
void CheckFilterFactor_17();
// The items that show a converted value.
extern int16_t NoteDigsValue_SetupDialog;
extern uint8_t AmplProtocolsEntry_SetupDialog;
extern uint8_t FixedProtocolsEntry_SetupDialog;
extern uint8_t ShownValuesEntry_SetupDialog;
extern uint8_t ValueIndex_SetupDialog;
extern bool ShowAnyAdc_SetupDialog;
