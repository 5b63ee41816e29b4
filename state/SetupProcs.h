// The defaults of the program settings record, the AD/DA channel and data
// parameter records, and the paths and default file names: relative names
// are taken against CommonPath, missing folders are replaced by default
// folders, empty file names get the edition's defaults, and what had to be
// corrected is reported in the Notebook.
//
// Services of layers above this one (the amplifier front end's channel
// defaults, the digitizer's channel tables, the defaults of further
// settings sections, the closing alert) are reached through the procedure
// variables below, which those layers install.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "state/Setup.h"

// ---- procedure variables installed by higher layers (NIL: nothing) ----
using SetupProc = void (*)();
// The amplifier front end's channel defaults (after the ones set here).
extern SetupProc InitAdcAndDacAmplifier_SetupProcs;
// Resets the run-time fields of the digitizer's channel tables.
extern SetupProc ResetDigitizerTables_SetupProcs;
// Copies names, units, scales and offsets of the channel records into the
// digitizer's channel tables.
extern SetupProc CopyIORec_SetupProcs;
// Defaults of the settings of other parts (serial port, amplifier front
// end, microscope, oscilloscope channels), called in this order.
constexpr int32_t kMaxDefaultsProcs_SetupProcs = 8;
extern SetupProc DefaultsProcs_SetupProcs[kMaxDefaultsProcs_SetupProcs];
// The closing alert of the path check: four paragraphs. The default joins
// them by carriage returns into the core's OK alert.
using BigAlertProc = void (*)(const char* text1, const char* text2, const char* text3, const char* text4);
extern BigAlertProc PathsAlert_SetupProcs;

// ---- defaults (the one record, Settings_Setup) ----
// Every field to its default. With keepHardware FALSE the record is first
// cleared and the hardware selection reset; with TRUE the hardware fields,
// IGain, Bandwidth, the AD lookup-table names and the fields no step sets
// (DiaFilesPath, ...) keep their values.
void InitSettings_SetupProcs(bool keepHardware);
// The data parameters (IGain and Bandwidth only without keepHardware),
// then in edition 2 the amplifier as their source for amplifier kinds 1 and
// 3 to 6, and the amplifier-visibility flags.
void InitParams_SetupProcs(bool keepHardware);
// The channel defaults of the amplifier front end, the input ranges, the
// 16 AD and 8 DA channel records (AD lookup-table names cleared only when
// asked), and the run-time fields of the digitizer's tables.
void InitAdcAndDac_SetupProcs(bool clearLookups);
// Hands the channel records to the digitizer's tables.
void InitIORec_SetupProcs();

// Parts of InitSettings_SetupProcs that others call as well.
void InitHeader_42();
void InitColors_35();
void InitFonts_38();
void InitNotebookWDescr_39();
void InitWindowsPos_41();
// The paths cleared: CommonPath, PgfFile, OnlineFile, ProtocolFile,
// SolBaseFile, BatchCommPath, EquationsFile empty; DataFile
// "../Data/NoName.dat". DiaFilesPath and TempPath are kept.
void InitPathAndNames_29();

// Top border of the usable screen: the menu bar height + 22.
int32_t TopBorder_SetupProcs();

// ---- paths and default names ----
// Verifies and completes every path setting; reports missing folders in
// the Notebook and, when any was bad, in a closing alert. Leaves CommonPath
// the current folder.
void VerifyPaths_33(bool report, bool clearCommon);
// Makes one path setting full and existing: relative to CommonPath when it
// begins with "./", in defaultFolder when its own folder is missing.
void PathFound_32(StrOut path, StrIn label, StrIn defaultFolder, bool& bad, bool report);
// The Notebook line: label, folder, "\" NOT found ##".
void WritePathNotFound_30(StrIn folder, StrIn label);
// TRUE when the path begins with "./" or ".\".
bool IsRelativePath_31(StrIn path);
// target := folder, name and extension, separators converted. FALSE (and
// target untouched) when the joined name would not fit target.
bool InitName_28(StrOut target, StrIn folder, StrIn name, StrIn extension);
// The edition's default name (no folder, no extension) in name, and the
// setting := CommonPath + name + extension.
void DefProtName_SetupProcs(StrOut name);
void DefPgfName_SetupProcs(StrOut name);
void DefAnalName_SetupProcs(StrOut name);

// Once: the imported modules, then InitSettings_SetupProcs(FALSE).
void InitModule_SetupProcs();
