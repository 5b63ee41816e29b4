// The configuration file (".set"): the settings record and the settings
// sections of other parts as keyed text lines, in one fixed order that the
// same procedure runs in both directions, then the GLPParams block in
// binhex and last the CRC line over all other lines.
//
// A file is taken over only whole: it is read into the live record and
// sections after their values were kept aside, and when any key fails its
// form or the CRC check fails, the kept values are put back, so a damaged
// file changes nothing. The text-file layer underneath is core/TextFile.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"
#include "state/Setup.h"

// ---- settings sections of other parts -------------------------------------------------
// Each processes its own keys through the text-file layer in the direction
// of ToDisk_TextFile and returns FALSE to end the file. keep(FALSE) puts the
// section's values aside, keep(TRUE) puts them back (after a refused read).
// A section whose part is not built yet processes nothing.
struct SettingsSection_SetupFile {
  bool (*process)(bool toDisk);
  void (*keep)(bool restore);
};
enum : int32_t {
  ShowPulsed_Section = 0,
  Photometry_Section,
  LockIn_Section,
  Chirp_Section,
  SolChanger_Section,
  Curvora_Section,
  Amplifier_Section,
  SECMProcs_Section,
  kSectionCount_SetupFile
};
extern SettingsSection_SetupFile Sections_SetupFile[kSectionCount_SetupFile];

// Names of the amplifier kinds 0..10 and of the interface kinds 0..4.
const char* AmplifierName_SetupFile(uint8_t kind);
const char* InterfaceName_SetupFile(uint8_t kind);

void InitModule_SetupFile();

// Reads a whole configuration file from the open file. defaultsSet: the
// record had been set to its defaults before reading began. FALSE for a
// file that is not a configuration of this program, and for a damaged one
// (then the record and the sections are as before the call).
bool Read_SetupFile(StrIn fileName, IOHandle& file, bool& defaultsSet);
// Writes the whole file to the open, empty file. FALSE (with the alert
// "Error saving Configuration:") when any line failed.
bool Save_SetupFile(IOHandle& file);
// Takes only the batch-communication keys of the named file.
bool ReadBatchPath_SetupFile(StrIn fileName);
// Amplifier kind of an older stored record to the present numbering.
void FixAmplifierKind_SetupFile(uint8_t& kind);
// kind := the first of 0..10 whose name equals name (case ignored); FALSE
// (kind 10) when none does.
bool NameToAmplifier_SetupFile(StrIn name, char version, uint8_t& kind);

// Parts of the file exported for tests and the batch reader.
bool VerifyCRC_25(uint32_t stored, uint32_t computed, bool fileIsLittleEndian);
bool ReadHeader_31(StrIn fileName, IOHandle& file, SettingsHeader& header, bool withAlerts);
