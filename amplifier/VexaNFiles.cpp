/*
 * Loads and saves the scale record and the C-fast table, either through the amplifier EEPROM or
 * through the files named in ScaleFileName_VxNInit and CFastFileName_VxNInit. The plain Load
 * functions reset the name to its default and run the shared loaders; the plain Save functions run
 * the savers with whatever name is already set. The AskAnd variants first ask a yes/no question
 * and, when not on the EEPROM, let the user pick the file before running the same loader or saver,
 * then report failure by alert. File loads are read into the buffer by LoadFile_VexaNInit and
 * validated before use.
 */
#include "amplifier/VexaNFiles.h"

#include <cstdint>

#include "amplifier/VexaNInit.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "amplifier/VxNTypes.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"

namespace {

// True when either the board state or ForceVrefX2_VxNBase asks for it; it only adds "Extended " to
// the EEPROM question built by ScaleQuestion.
bool Extended() { return State_VxNTypes.VrefX2 || ForceVrefX2_VxNBase; }

// Lets ConflictError_VxNInit build the text from kind, serial and letter, then beeps and shows it
// with a closing newline.
void Refused(const char* kind, StrIn serial, char letter) {
  char message[512] = "";
  ConflictError_VxNInit(StrIn::C(kind), serial, letter, message);
  Concat_Strings(message, StrIn::C("\n"));
  Beep_Alert();
  OK_Alert(message);
}

// The EEPROM path returns the read result directly; 127 leaves room for the terminator in the
// 128-byte text. A missing file or a failed load returns false with no alert here, though
// LoadFile_VexaNInit shows its own alerts for read errors.
bool DoLoadScale() {
  if (IsReadTarget_VxNEEPROM()) {
    char text[128] = "";
    return ReadScale_VxNEEPROM(text, 127);
  }
  int32_t length = 0;
  if (!Lookup_IOFiles(ScaleFileName_VxNInit, length)) return false;
  uint8_t* address = nullptr;
  if (LoadFile_VexaNInit(ScaleFileName_VxNInit, address, length) != 0) return false;
  char serial[16] = "";
  char letter = 0;
  // The checker fills serial and letter, which Refused passes on to name the conflict.
  if (!CheckScaleFile_VxNInit(address, length, serial, letter)) {
    Refused("SCALE", serial, letter);
    return false;
  }
  // Runs only once the file passed the check, so a refused file leaves the board's RefGainTrimDac
  // unchanged.
  State_VxNTypes.RefGainTrimDac = Scale_VxNScale.RefGainTrimDac;
  return true;
}

// Same path as DoLoadScale, but a refused C-fast file has no serial or letter, so Refused gets an
// empty serial and letter zero.
bool DoLoadCFast() {
  if (IsReadTarget_VxNEEPROM()) {
    char text[128] = "";
    return ReadCFast_VxNEEPROM(text, 127);
  }
  int32_t length = 0;
  if (!Lookup_IOFiles(CFastFileName_VxNInit, length)) return false;
  uint8_t* address = nullptr;
  if (LoadFile_VexaNInit(CFastFileName_VxNInit, address, length) != 0) return false;
  if (!CheckCFastFile_VxNInit(address, length)) {
    Refused("CFAST", StrIn::C(""), 0);
    return false;
  }
  return true;
}

// count goes in as the length and comes back as the bytes written, so a short write counts as
// failure even when SaveFile_IOBytes succeeds.
bool WriteFile(StrIn name, const uint8_t* image, int32_t length) {
  int32_t count = length;
  return SaveFile_IOBytes(name, nullptr, count, image) && count == length;
}

// Writes to the EEPROM when that is the write target, and also to the file when there is no EEPROM
// target or ScaleFromDisk_VxNBase is set. When both run, the file result overwrites ok, so only
// the file write decides the answer.
bool DoSaveScale() {
  bool ok = true;
  const bool eeprom = IsWriteTarget_VxNEEPROM();
  if (eeprom) {
    char text[256] = "";
    ok = WriteScale_VxNEEPROM(text, 255);
  }
  if (!eeprom || ScaleFromDisk_VxNBase) {
    uint8_t* image = nullptr;
    int32_t length = 0;
    // A null image from the conversion counts as failure without any file being written.
    ScaleToFile_VxNScaleFiles(Scale_VxNScale, image, length);
    ok = image != nullptr && WriteFile(ScaleFileName_VxNInit, image, length);
  }
  return ok;
}

// Same two targets and the same overwrite of ok as DoSaveScale, for CFastTable_VxNAuto.
bool DoSaveCFast() {
  bool ok = true;
  const bool eeprom = IsWriteTarget_VxNEEPROM();
  if (eeprom) {
    char text[256] = "";
    ok = WriteCFast_VxNEEPROM(text, 255);
  }
  if (!eeprom || ScaleFromDisk_VxNBase) {
    uint8_t* image = nullptr;
    int32_t length = 0;
    CFastToFile_VxNScaleFiles(CFastTable_VxNAuto, image, length);
    ok = image != nullptr && WriteFile(CFastFileName_VxNInit, image, length);
  }
  return ok;
}

// The file-name part between double quotes in a prompt.
void Prompt(StrOut prompt, const char* lead, StrIn name, const char* tail) {
  // Only the name returned by ExtractNameFromPath_IOBase is quoted. With a null tail, only the
  // lead is written.
  char bare[256] = "";
  ExtractNameFromPath_IOBase(name, bare);
  Assign_Strings(prompt, StrIn::C(lead));
  if (tail != nullptr) {
    Concat_Strings(prompt, StrIn::C("\""));
    Concat_Strings(prompt, bare);
    Concat_Strings(prompt, StrIn::C("\""));
    Concat_Strings(prompt, StrIn::C(tail));
  }
}

// A file dialog on name; FALSE when cancelled.
bool Choose(StrOut name, StrIn pattern, uint16_t kind, StrIn prompt) {
  // The dialog starts from the extended form of name; on cancel, name is left as it was.
  char path[256] = "";
  ExtendFileName_IOBase(name, path);
  if (!Select_FileSelect(path, pattern, kind, prompt)) return false;
  Assign_Strings(name, path);
  return true;
}

// The EEPROM wording depends on the read target even when the question is about saving.
void ScaleQuestion(StrOut q, const char* lead, const char* diskQuestion) {
  if (IsReadTarget_VxNEEPROM()) {
    Assign_Strings(q, StrIn::C(lead));
    if (Extended()) Concat_Strings(q, StrIn::C("Extended "));
    Concat_Strings(q, StrIn::C("SCALE record?"));
  } else {
    Assign_Strings(q, StrIn::C(diskQuestion));
  }
}

}  // namespace

// No question and no dialog: the default scale name is always the one loaded.
bool LoadScaleFile_VexaNFiles() {
  Clear_Strings(ScaleFileName_VxNInit);
  DefaultScaleName_VxNInit(ScaleFileName_VxNInit, false);
  return DoLoadScale();
}

bool LoadCFastFile_VexaNFiles() {
  Clear_Strings(CFastFileName_VxNInit);
  DefaultCFastName_VxNInit(CFastFileName_VxNInit, StrIn::C(""), false);
  return DoLoadCFast();
}

// Uses the current ScaleFileName_VxNInit without resetting it, unlike the load.
bool SaveScaleFile_VexaNFiles() { return DoSaveScale(); }

bool SaveCFastFile_VexaNFiles() { return DoSaveCFast(); }

// eeprom is read once, before the question, and decides whether a file is chosen and which alert
// reports a failure; DoLoadScale checks the target again itself.
bool AskAndLoadScaleFile_VexaNFiles() {
  const bool eeprom = IsReadTarget_VxNEEPROM();
  char question[128] = "";
  ScaleQuestion(question, "Load the ", "Load the SCALE file from disk?");
  if (!YesNo_Alert(question, true)) return false;
  if (!eeprom) {
    Clear_Strings(ScaleFileName_VxNInit);
    DefaultScaleName_VxNInit(ScaleFileName_VxNInit, false);
    char prompt[300] = "";
    Prompt(prompt, "Find ", ScaleFileName_VxNInit, " to load:");
    // Kind 1 is used for picking a file to load here, and kind 2 for picking one to write in the
    // save functions.
    if (!Choose(ScaleFileName_VxNInit, StrIn::C(ScaleSearch_VxNScaleFiles), 1, prompt)) return false;
  }
  if (DoLoadScale()) return true;
  if (eeprom)
    OK_Alert(StrIn::C("Error loading SCALE record!"));
  else
    IOError_Alert(StrIn::C("Error loading SCALE file:"));
  return false;
}

bool AskAndLoadCFastFile_VexaNFiles() {
  const bool eeprom = IsReadTarget_VxNEEPROM();
  if (!YesNo_Alert(StrIn::C(eeprom ? "Load the C-FAST table?" : "Load the C-FAST table from disk?"), true))
    return false;
  if (!eeprom) {
    Clear_Strings(CFastFileName_VxNInit);
    DefaultCFastName_VxNInit(CFastFileName_VxNInit, StrIn::C(""), false);
    char prompt[300] = "";
    Prompt(prompt, "Find ", CFastFileName_VxNInit, " to load:");
    if (!Choose(CFastFileName_VxNInit, StrIn::C(CFastSearch_VxNScaleFiles), 1, prompt)) return false;
  }
  if (DoLoadCFast()) return true;
  if (eeprom)
    OK_Alert(StrIn::C("Error loading CFAST table!"));
  else
    IOError_Alert(StrIn::C("Error loading CFAST table:"));
  return false;
}

// The question and the file dialog follow the read target, while DoSaveScale and the error alert
// follow the write target.
bool AskAndSaveScaleFile_VexaNFiles() {
  const bool eeprom = IsReadTarget_VxNEEPROM();
  char question[128] = "";
  ScaleQuestion(question, "Save the modified ", "Save the modified SCALE file to disk?");
  if (!YesNo_Alert(question, true)) return false;
  if (!eeprom) {
    Clear_Strings(ScaleFileName_VxNInit);
    DefaultScaleName_VxNInit(ScaleFileName_VxNInit, false);
    if (!Choose(ScaleFileName_VxNInit, StrIn::C(ScaleSearch_VxNScaleFiles), 2, StrIn::C("SCALE File to write:")))
      return false;
  }
  // A success confirmation is shown only when saving, never when loading.
  if (DoSaveScale()) {
    OK_Alert(StrIn::C("SCALE record saved."));
    return true;
  }
  if (IsWriteTarget_VxNEEPROM())
    OK_Alert(StrIn::C("Error saving SCALE record!"));
  else
    IOError_Alert(StrIn::C("Error saving SCALE file:"));
  return false;
}

// Same order as the scale save: question, file choice when not on the EEPROM, save, then a
// confirmation or an error alert chosen by the write target.
bool AskAndSaveCFastFile_VexaNFiles() {
  const bool eeprom = IsReadTarget_VxNEEPROM();
  if (!YesNo_Alert(
          StrIn::C(eeprom ? "Save the modified C-FAST table?" : "Save the modified C-FAST table to disk?"), true))
    return false;
  if (!eeprom) {
    Clear_Strings(CFastFileName_VxNInit);
    DefaultCFastName_VxNInit(CFastFileName_VxNInit, StrIn::C(""), false);
    if (!Choose(CFastFileName_VxNInit, StrIn::C(CFastSearch_VxNScaleFiles), 2, StrIn::C("C-Fast Table to write:")))
      return false;
  }
  if (DoSaveCFast()) {
    OK_Alert(StrIn::C("Modified C-Fast table saved."));
    return true;
  }
  if (IsWriteTarget_VxNEEPROM())
    OK_Alert(StrIn::C("Error saving C-Fast table!"));
  else
    IOError_Alert(StrIn::C("Error saving C-Fast table:"));
  return false;
}
