// The Stato K state file and scale (calibration) file on disk: loading and
// saving them by name, with a file dialog when asked, and the alerts that
// offer to find the right file when a load fails. The state file holds one
// 168-byte "SKSTATE" record; the scale file the "SKSCALE" record of one
// channel (316 bytes) or of both (640 bytes). On a head with a large
// EEPROM the scale procedures work on the EEPROM's scale area instead of
// (or, when saving with the scale from disk, as well as) the file.
//
// A file is read only when it holds exactly its record size; a shorter or
// longer file counts as a failed read and changes nothing. Whole files are
// written through a temporary beside the target (core/SafeSave).
#pragma once
#include "core/Strings.h"

// Path of the state file; the scale file's is ScaleFileName_StKInit.
extern char StateFileName_PotFiles[257];

void InitModule_PotFiles();

// Reads StateFileName_PotFiles into the live state. A failed read with
// askOnError offers "Continue" (TRUE), "Find" (another file) and, with
// offerExit, "Exit" (FALSE); without askOnError it returns TRUE silently.
bool LoadStateFile_PotFiles(bool askOnError, bool offerExit);
// Writes the live state in the host's byte order as the whole file.
bool SaveStateFile_PotFiles();
bool AskAndLoadStateFile_PotFiles();
bool AskAndSaveStateFile_PotFiles();
// File dialog for the scale file, starting at name; TRUE with the chosen
// path in name.
bool LocateScaleFile_PotFiles(StrOut name);
// From the EEPROM when it is the read target, else from
// ScaleFileName_StKInit (both records when the head has a ring channel);
// failures as for the state file.
bool LoadScaleFile_PotFiles(bool askOnError, bool offerExit);
// To the EEPROM of a large-EEPROM head, and to the file unless only the
// EEPROM is the target; the file's result when it was written.
bool SaveScaleFile_PotFiles();
bool AskAndLoadScaleFile_PotFiles();
bool AskAndSaveScaleFile_PotFiles(bool yesDefault);
