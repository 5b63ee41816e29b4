// The service functions of the amplifier electronics: the "Calibrate" menu
// (automatic calibration, full self test, external gain and zero
// corrections, the scale source, protocols, Loxar D and unit commands), the
// start and end of every calibration and self-test module, the automatic
// calibration of one or all amplifiers into their scale records and C-fast
// tables (VxNAutoCalibration.cpp), and what the calibration and the self
// test share: naming the amplifier, the all-or-active question, preparing
// and re-initialising it, stepping through boards and probe positions, the
// result blocks of the active amplifier with the range file's limits.
//
// The program reaches the module through the Stato P service window, which
// starts and ends the tester modules and calls StatoP8Calibration for the
// amplifier board of a Stato P8; the menu appears only where
// Install_VxNCalibMenu is called.
#pragma once
#include <cstdint>

#include "amplifier/calibration/VxNProtocol.h"
#include "core/Strings.h"

// The menu "Calibrate"; 0 while not installed.
extern int32_t Menu_VxNCalibMenu;
// Item numbers of the optional items (only in the stand-alone menu); 0
// when absent.
extern int32_t iJoinUnits_VxNCalibMenu;
extern int32_t iSplitUnits_VxNCalibMenu;
extern int32_t iWriteFPGA_VxNCalibMenu;
extern int32_t iWriteFirmware_VxNCalibMenu;
extern int32_t iIdentify_VxNCalibMenu;
extern int32_t iWriteInfo_VxNCalibMenu;
// Brings the amplifier window up to date at the end of a calibration, a
// test run and the external gain and zero dialogs; the installer's.
extern void (*Sync_GUI_ToAmplProc)();
// The result blocks of the active amplifier (SetResultsAndReadProtocol);
// NIL at module start.
extern VxNMuxResults* MuxTest_VxNCalibMenu;
extern VxNResults* Results_VxNCalibMenu;
extern VxNHFResults* HFResults_VxNCalibMenu;
// The range file of the test limits, built from "Selftest_" when first
// needed, replaced by the file the user chooses when it cannot be read.
extern char RangesName_VxNCalibMenu[256];
// The folder of the self-test protocol files; empty at module start, then
// the range file's folder.
extern char ProtocolPath_VxNCalibMenu[256];
// The temporary scale file of a calibration (or, with disk as the target,
// the scale file itself).
extern char TempFileName_VxNCalibMenu[256];

// ---- the menu ----
// Builds the menu: as the submenu of the amplifier menu's calibration item
// (items 1 to 10) or as a menu of its own in the menu bar (items 1 to 18).
void Install_VxNCalibMenu(bool asSubmenu, void (*sync)(), void (*firmware)());
// Enables, checks and renames the items from the state of interface and
// amplifier; nothing while the menu is not installed.
void UpdateVersionMenu_VxNCalibMenu();
// TRUE on a Loxar D interface.
bool EnableLoxarDFunctions_VxNCalibMenu();
// "Upgrade Firmware" on a Loxar D: the firmware file, the device and unit
// count checked, the device's calibration saved as text, the upload, then
// the amplifier shut down and the power cycle asked for.
void LoxarD_WriteFirmware_VxNCalibMenu();
void ExternalGainCalibration_VxNCalibMenu();
void ExternalZeroCalibration_VxNCalibMenu();
void ScaleFromEEPROM_VxNCalibMenu();
void ScaleFromDisk_VxNCalibMenu();
void JoinUnits_VxNCalibMenu();
void SplitUnits_VxNCalibMenu();
void WriteFPGA_VxNCalibMenu();
void IdentifyBoard_VxNCalibMenu();
// The self-test entries of the menu (VxNCalibMenuSelftest.cpp).
void TestAll_VxNCalibMenu();
void WriteAllProtocolFiles_VxNCalibMenu();
void PrintProtocolFile_VxNCalibMenu();

// ---- module start and end ----
void InitModule_VxNCalibMenu();
// Deletes the menu, then starts the module again.
void Shutdown_VxNCalibMenu();
// Starts every calibration and self-test module and the result store.
void InitTesterModules_VxNCalibMenu();
void ShutdownTesterModules_VxNCalibMenu();

// ---- the automatic calibration (VxNAutoCalibration.cpp) ----
// The active amplifier, without the all-or-active question.
void StatoP8Calibration_VxNCalibMenu();
// The menu's "Calibrate": asks first.
void VexaTCalibration_VxNCalibMenu();
void AutoCalibration_VxNCalibMenu(bool skipQuestion);
void DoAutoCalibration_VxNCalibMenu(bool all);
// The storage target of the scale can be written (alert otherwise).
bool ScaleIsWritable_VxNCalibMenu();
// Asks, saves the scale record and reports it.
void SaveScaleFile_VxNCalibMenu();
// The temporary scale files: the standard one and the extended-range one.
bool SaveTempScaleFile_VxNCalibMenu();
bool SaveTempVrefX2ScaleFile_VxNCalibMenu();
bool LoadTempScaleFile_VxNCalibMenu();
bool LoadTempVrefX2ScaleFile_VxNCalibMenu();
void DeleteTempScaleFiles_VxNCalibMenu();
void MakeTempScaleFileName_VxNCalibMenu();
// 0 success; the code of the C-fast table generation, reported otherwise.
bool DoCFastTable_VxNCalibMenu();
// The Notebook text of a C-fast table code and " while generating C-fast table.".
void CFastErrorText_VxNCalibMenu(uint8_t code, StrOut text);

// ---- what calibration and self test share ----
// Appends the amplifier's title, board count, board and probe position.
void AppendAmplName_VxNCalibMenu(StrOut text, bool withBoard, bool withProbe);
// The question whether to run on all amplifiers or the active one (or
// whether to run at all); FALSE to give up.
bool AllSelector_VxNCalibMenu(StrIn verb, StrIn duration, bool& all);
// Initialises the amplifier for a calibration or test; FALSE with a
// Notebook line when that failed.
bool PrepareVexaN_VxNCalibMenu(bool flag);
// Re-initialises the amplifier after a run.
void ResetVexaN_VxNCalibMenu(bool all, bool showAlert);
// The next selector position, else the next board; FALSE after the last.
bool ActivateNext_VxNCalibMenu();
void SetVexaBoard_VxNCalibMenu(int32_t board);
// Redraws the amplifier window and the Notebook.
void UpdateAll_VxNCalibMenu();
// The result blocks pointed at the active amplifier, with its identity
// and the range file's limits; FALSE when they cannot be had.
bool SetResultsAndReadProtocol_VxNCalibMenu();
bool ProtocolRead_VxNCalibMenu();
void ReadProtocol_VxNCalibMenu();
void ExtractProtocolPath_VxNCalibMenu(StrIn fileName);
// 0.8 <= value <= 1.2; otherwise the alert, giveUp unless "New Value".
bool CheckFactor_VxNCalibMenu(double value, bool& giveUp);
// |value| <= 0.2 V; otherwise the alert, giveUp unless "New Value".
bool CheckOffset_VxNCalibMenu(double value, bool& giveUp);
// A new external gain correction factor of the range with the gain DAC
// word moved to keep the gain; nothing when the word would leave 1..4094.
void FixGain_VxNCalibMenu(int32_t range, double factor);
// The text as alert line in the Notebook and as alert with the last file
// error.
void IOErrorAlert_VxNCalibMenu(StrIn text);
