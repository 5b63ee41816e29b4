// The data file handling's common services: the guard that refuses file
// commands while acquiring or busy, whether sweeps are being stored, whether
// the data tree holds anything worth storing, the message procedure for
// file problems; the program's way of asking the user for a file (prompt,
// filter, extension, name test, replace question), hidden "$" folders, full
// paths, and the read-only flags of the configuration files.
//
// The open data file has no record here: its state is CurrTree_TreeTools
// (datafile/TreeTools.h: handle, path, write position, writable and
// native-order flags, file kind, the trees) together with the flags of
// State_StimBase (storing switch StoreData, Acquiring, busy Running,
// ControlStatus, Interactive) and the settings of Settings_Setup.
//
// The file chooser and the questions are reached through DataHooks, which
// the layer above installs (dialogs' Select_FileSelect, Choice_Alert); the
// Notebook and the OK alert through core/Hooks.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// Open modes of a data file (and modes of the file dialog).
constexpr uint8_t NewFile_FileIO = 2;     // create a new data file (writable)
constexpr uint8_t ModifyFile_FileIO = 3;  // 3 and 4: modify an existing file
constexpr uint8_t ModifyFile2_FileIO = 4;
constexpr uint8_t ReadFile_FileIO = 5;    // 5 and any other: read only
// TRUE for the modes that open a data file for writing.
bool IsWritableMode_FileIO(uint8_t mode);

void InitModule_FileIO();

// TRUE when files may be opened or closed now: nothing acquiring or busy, or
// the program is quitting. Otherwise a highlighted Notebook line and FALSE.
bool FileAccessAllowed_FileIO();
// The Store switch is on and a writable data file is open.
bool Storing_FileIO();
// The data tree holds nothing worth storing.
bool PulsedTreeIsEmpty_FileIO();
// Always a highlighted Notebook line; while interactive also an alert:
// asChoice the three-button choice alert with only "OK", else the OK alert.
void AlertOK_FileIO(StrIn text, bool asChoice);

// Asks the user for a file. mode: 0 and 2 save a new file, 1, 3, 4 open an
// existing one, 5 and above open one for reading only (the prompt differs).
// extension (".pgf", may be empty) filters, is added when the user typed
// none and must match otherwise. setDirectory makes the chosen folder the
// default. TRUE with the chosen path; path is changed only on success.
bool SelectFile_FileIO(StrOut path, StrIn subject, StrIn extension, uint8_t mode,
                       bool setDirectory);
// The same, working on the caller's text (which may change also on failure).
bool DoSelectFile_FileIO(StrOut path, StrIn subject, StrIn extension, uint8_t mode,
                         bool setDirectory);
// Tests the file name part of a path about to be created; FALSE after an
// alert (too long, or refused by the file-name test).
bool CheckFilename_FileIO(StrIn path);
// Replaces path by the system's full form; unchanged when a step fails.
void GetFullPath_FileIO(StrOut path);
// TRUE when a folder of the path ends in '$'. adminSees lets a logged-in
// administrator see everything (there is no login in this system).
bool IsHidden_FileIO(StrIn path, bool adminSees);
// Writes the path to the Notebook without ending the line; a path in a
// hidden folder as its file name part only ("HIDDEN" when that is empty).
void WriteFileName_FileIO(StrIn path);

// The read-only flags of the settings, stimulus template, protocol,
// analysis and solution files in State_StimBase.
void SetupReadOnly_FileIO();
void PgfReadOnly_FileIO();
void ProtReadOnly_FileIO();
void OnlineReadOnly_FileIO();
void SolFileReadOnly_FileIO();
