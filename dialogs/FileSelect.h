// Choosing a file to open, naming a file to save, choosing a folder: the
// program's one entry to these dialogs. The chooser is our own modal
// window (platform/PModal.h): the folder's path, its entries (folders end
// in "/"), a name field that also takes a path, and the buttons. Tests
// answer it like an alert, e.g. with the full path in the name field
// (item 8) and a hit of item 1.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// What one kind of dialog was given and chose.
struct FileSelection {
  char name[256];     // the file name proposed, then chosen
  char folder[256];   // the folder path; ends in "/" after a choice
  char pattern[256];  // the name pattern
  char prompt[256];
  int16_t error;  // the first error met while the choice was read back
  bool success;   // TRUE once a choice was read back completely
};
extern FileSelection gOpenCallbackData_9;
extern FileSelection gSaveCallbackData_10;
extern FileSelection gChooCallbackData_11;
// TRUE when the current pattern is "*" or "*.*": every file is listed.
extern bool DisplayAllSearch_18;
// The open dialog is modal to the application.
extern bool gDialogsModal_19;

// Kind: bit 0 open an existing file; else bit 1 save a file; else choose a
// folder. Bit 3: the chosen folder becomes the default directory.
// Otherwise the default directory is left as it was. TRUE with the chosen
// full path in path (a folder's path ends in "/"); FALSE after Cancel
// (path unchanged, no message) or when the choice cannot be read back
// ("FileSelector error: " and the code).
//
// Names match the pattern without regard to letter case: "*" matches a
// run of characters that does not run past a ".", "?" one character.
//
// A save chooser asks "Replace existing "<path>" ?" ("Cancel" the default,
// "Replace") before it gives back the name of an existing file; Cancel
// goes back to the chooser, or ends it as Cancel when nobody is there to
// answer (a headless run with no answer waiting). It refuses, with a
// message, a file that may only be read and a file the program keeps open
// for writing (InUse_FileSelect). Two kind bits leave the question to the
// caller, so that no save asks twice about one file:
//   OwnQuestion_FileSelect        the caller asks its own question about an
//                                 existing file (such as appending to it)
//   CompletesBareName_FileSelect  the caller adds the extension to a name
//                                 typed without one and asks about the
//                                 completed name (MayReplace_FileSelect)
//   RefusesOtherNames_FileSelect  the caller refuses a name that the
//                                 pattern does not list (another extension)
bool Select_FileSelect(StrOut path, StrIn pattern, uint16_t kind, StrIn prompt);
constexpr uint16_t OwnQuestion_FileSelect = 16;
constexpr uint16_t CompletesBareName_FileSelect = 32;
constexpr uint16_t RefusesOtherNames_FileSelect = 64;

// Whether a save may write path: FALSE after a message for a folder, a
// file that may only be read, or a file the program keeps open for writing.
bool MayWrite_FileSelect(StrIn path);
// MayWrite_FileSelect, then for an existing file the question above: TRUE
// for a new file and for "Replace".
bool MayReplace_FileSelect(StrIn path);
// TRUE when the program keeps path open for writing (the data file layer
// installs it: the open data file); NIL: none.
using InUseProc_FileSelect = bool (*)(StrIn path);
extern InUseProc_FileSelect InUse_FileSelect;
void Initialize_FileSelect();
void Shutdown_FileSelect();
void InitModule_FileSelect();
