/*
 * Loads and saves the Stato K state and scale records, either as fixed-size files read through the
 * shared transfer buffer of StKFiles or, for scales, through the amplifier's EEPROM when it is the
 * target. The load loops keep asking: a failed read or a rejected header offers to continue, stop
 * or find another file, and Find replaces the file name in place and retries. The state goes to
 * State_StatoTypes and its path to StateFileName_PotFiles; scales are read into one record per
 * channel and the active one is copied to Scale_StKScale. The Ask variants confirm with the user
 * and choose the file before calling the plain load or save.
 */
#include "potentiostat/stato_k/PotFiles.h"

#include <cstring>

#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/OSLayer.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "potentiostat/stato_k/StKEEPROM.h"
#include "potentiostat/stato_k/StKFiles.h"
#include "potentiostat/stato_k/StKInit.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKScale.h"
#include "records/StatoTypes.h"

// Path of the state file; InitModule_PotFiles clears it and the file selector overwrites it.
char StateFileName_PotFiles[257] = "";

namespace {

// Makes the dependent modules initialize only once, while the file name is cleared on every call.
bool initialized = false;

// Mode codes passed to Select_FileSelect, and the button numbers that Choice_Alert returns.
constexpr uint16_t kOpenAndSetFolder = 9;
constexpr uint16_t kSave = 2;
constexpr int16_t kFind = 3;
constexpr int16_t kContinue = 2;
constexpr char kStateName[] = "STATE.STK";
constexpr char kScaleName[] = "SCALE.STK";
constexpr char kStatePattern[] = "ST*.STK";
constexpr char kScalePattern[] = "SC*.STK";

// "Find "<name part>" to load:".
void FindPrompt(StrIn path, StrOut prompt, bool namePart) {
  char name[257] = "";
  // With namePart only the file-name part of the path is quoted; otherwise the text is quoted
  // whole.
  if (namePart)
    ExtractNameFromPath_IOBase(path, name);
  else
    Assign_Strings(name, path);
  Assign_Strings(prompt, "Find \"");
  Concat_Strings(prompt, name);
  Concat_Strings(prompt, "\" to load:");
}

// "Error loading "<name part>" file!".
void LoadError(StrIn path, StrOut message) {
  char name[257] = "";
  ExtractNameFromPath_IOBase(path, name);
  Assign_Strings(message, "Error loading \"");
  Concat_Strings(message, name);
  Concat_Strings(message, "\" file!");
}

// The whole file into the transfer buffer; a file of any other length than
// size is a failed read, so nothing of an earlier transfer is taken for it.
bool ReadExactly(StrIn path, int32_t size, int32_t& length) {
  // length goes in as the expected size and comes back as the number of bytes read.
  length = size;
  if (!LoadFile_IOBytes(path, nullptr, length, GetBufferAdr_StKFiles())) return false;
  return length == size;
}

// The question after a failed load: 1 the first button (FALSE), 2
// "Continue" (TRUE), 3 "Find".
int16_t AskToFind(StrOut message, StrIn what, bool offerExit) {
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "Do you want to find the correct ");
  Concat_Strings(message, what);
  Concat_Strings(message, " file?");
  Beep_Alert();
  // Without offerExit the first button has an empty title; Find is the default button.
  return Choice_Alert(message, StrIn::C(offerExit ? "Exit" : ""), "Continue", "Find", kFind);
}

// The framework's file-error alert adds ": " and the file error itself.
void FileErrorAlert(const char* text) {
  char shown[81] = "";
  Assign_Strings(shown, StrIn::C(text));
  const int32_t n = Length_Strings(shown);
  // Drops one trailing colon before the alert adds its own ": ", so "Error loading SCALE file:" is
  // shown as "Error loading SCALE file: " followed by the error.
  if (n > 0 && shown[n - 1] == ':') shown[n - 1] = '\0';
  IOError_Alert(shown);
}

// Clamps the channel to 0 or 1 so it can index the two scale records.
uint8_t ActiveChannel() { return State_StatoTypes.ActiveChannel > 1 ? 1 : State_StatoTypes.ActiveChannel; }

// Message for the error code that the scale header check leaves in Error_StatoTypes; codes 7 and 8
// quote the live scale's serial number or board version.
void ScaleConflict(int16_t code, StrOut message) {
  switch (code) {
    case 7:
      Assign_Strings(message, "The Serial number in this SCALE file does not match the connected StatoK (");
      Concat_Strings(message, Scale_StKScale.SerialNumber);
      Concat_Strings(message, ")!");
      break;
    case 8: {
      Assign_Strings(message, "The board version in this SCALE file does not match the connected StatoK (");
      const char letter[2] = {Scale_StKScale.BoardVersion, 0};
      Concat_Strings(message, StrIn::C(letter));
      Concat_Strings(message, ")!");
      break;
    }
    case 9: Assign_Strings(message, "Incompatible scale file !"); break;
    case 12: Assign_Strings(message, "This is not a StatoK scale file!"); break;
    default: Assign_Strings(message, "Unknown error in SCALE file."); break;
  }
}

}  // namespace

void InitModule_PotFiles() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
    InitModule_IOBase();
    InitModule_IOBytes();
    InitModule_Alert();
    InitModule_FileSelect();
    InitModule_StKFiles();
    InitModule_StKEEPROM();
  }
  Clear_Strings(StateFileName_PotFiles);
}

// Ends on success, on Continue (TRUE, with the state left as it was), or on the first button or a
// cancelled selection (FALSE). Without askOnError a failed read returns TRUE silently, but a
// rejected header still asks.
bool LoadStateFile_PotFiles(bool askOnError, bool offerExit) {
  for (;;) {
    char message[512] = "";
    int32_t length = 0;
    if (ReadExactly(StateFileName_PotFiles, kStateFileSize_StKFiles, length)) {
      const uint8_t* buffer = GetBufferAdr_StKFiles();
      bool swap = false;
      // Reset so that only the header check's own code decides the message below.
      Error_StatoTypes = 0;
      // The Stato P form shares the header but not the layout.
      const bool statoP = std::memcmp(buffer, "SPSTATE", 8) == 0;
      if (!statoP && CheckStateHeader_StKFiles(buffer, length, swap)) {
        // swap, set by the header check, tells the converter to reverse the byte order.
        FileToState_StKFiles(buffer, length, &State_StatoTypes, swap, false);
        return true;
      }
      // The Stato P header and error code 12 get the same message.
      Assign_Strings(message, StrIn::C(statoP || Error_StatoTypes == 12 ? "This is not a StatoK state file!"
                                                                         : "Incompatible state file !"));
    } else {
      if (!askOnError) return true;
      LoadError(StateFileName_PotFiles, message);
    }
    const int16_t choice = AskToFind(message, "STATE", offerExit);
    if (choice == kContinue) return true;
    if (choice != kFind) return false;
    char prompt[300] = "";
    FindPrompt(StateFileName_PotFiles, prompt, true);
    // The selector writes the chosen path over the name, so the next pass reads the new file.
    if (!Select_FileSelect(StateFileName_PotFiles, kStatePattern, kOpenAndSetFolder, prompt)) return false;
  }
}

bool SaveStateFile_PotFiles() {
  // The byte order of this machine is stored with the state before it is serialized.
  State_StatoTypes.LittleEndian = IsLittleEndian();
  uint8_t* buffer = GetBufferAdr_StKFiles();
  StateToFile_StKFiles(&State_StatoTypes, buffer, false);
  int32_t count = kStateFileSize_StKFiles;
  // Fails when fewer bytes than the full state size were written.
  return SaveFile_IOBytes(StateFileName_PotFiles, nullptr, count, buffer) && count == kStateFileSize_StKFiles;
}

bool AskAndLoadStateFile_PotFiles() {
  if (!YesNo_Alert("LOAD a STATE-file from disk?", true)) return false;
  // The proposed name is built by SerializedName_StKFiles from STATE.STK before the selector
  // opens.
  SerializedName_StKFiles(StateFileName_PotFiles, kStateName);
  char prompt[300] = "";
  FindPrompt(StateFileName_PotFiles, prompt, true);
  if (!Select_FileSelect(StateFileName_PotFiles, kStatePattern, kOpenAndSetFolder, prompt)) return false;
  return LoadStateFile_PotFiles(true, false);
}

bool AskAndSaveStateFile_PotFiles() {
  if (!YesNo_Alert("SAVE the STATE-file to disk?", true)) return false;
  SerializedName_StKFiles(StateFileName_PotFiles, kStateName);
  if (!Select_FileSelect(StateFileName_PotFiles, kStatePattern, kSave, "STATE File to write:")) return false;
  // Magic and version are set only on this path, not by SaveStateFile_PotFiles.
  std::memcpy(State_StatoTypes.Magic, "SKSTATE", 8);
  State_StatoTypes.Version = 900;
  if (SaveStateFile_PotFiles()) {
    OK_Alert("STATE-file saved.");
    return true;
  }
  FileErrorAlert("STATE-file NOT saved!");
  return false;
}

bool LocateScaleFile_PotFiles(StrOut name) {
  char prompt[300] = "";
  // The name is quoted whole, not cut to its file-name part.
  FindPrompt(name, prompt, false);
  return Select_FileSelect(name, kScalePattern, kOpenAndSetFolder, prompt);
}

bool LoadScaleFile_PotFiles(bool askOnError, bool offerExit) {
  // With the EEPROM as read target no file is touched; the reader's text is not used.
  if (IsReadTarget_StKEEPROM()) {
    char text[256] = "";
    return ReadScale_StKEEPROM(text);
  }
  for (;;) {
    char message[512] = "";
    int32_t length = 0;
    const int32_t size = GetScaleFileSize_StKFiles();
    if (ReadExactly(ScaleFileName_StKInit, size, length)) {
      const uint8_t* buffer = GetBufferAdr_StKFiles();
      bool swap = false;
      Error_StatoTypes = 0;
      if (CheckScaleHeader_StKFiles(buffer, length, swap)) {
        StatoState& live = State_StatoTypes;
        // ActiveChannel is set to each channel in turn while its record is converted, then
        // restored, so the caller's channel survives the load.
        const uint8_t active = live.ActiveChannel;
        live.ActiveChannel = 0;
        FileToScale_StKFiles(buffer, length, Scales_StKScale[0], swap);
        if (live.DualChannel) {
          live.ActiveChannel = 1;
          FileToScale_StKFiles(buffer, length, Scales_StKScale[1], swap);
        }
        live.ActiveChannel = active;
        // The active channel's record becomes the live scale.
        Scale_StKScale = Scales_StKScale[ActiveChannel()];
        return true;
      }
      ScaleConflict(Error_StatoTypes, message);
    } else {
      if (!askOnError) return true;
      LoadError(ScaleFileName_StKInit, message);
    }
    const int16_t choice = AskToFind(message, "SCALE", offerExit);
    if (choice == kContinue) return true;
    if (choice != kFind) return false;
    char prompt[300] = "";
    FindPrompt(ScaleFileName_StKInit, prompt, true);
    if (!Select_FileSelect(ScaleFileName_StKInit, kScalePattern, kOpenAndSetFolder, prompt)) return false;
  }
}

// Writes the EEPROM when it is the write target; the file is then written only if
// ScaleFromDisk_StKInit is set, and the file result replaces the EEPROM result.
bool SaveScaleFile_PotFiles() {
  bool result = false;
  bool toFile = true;
  if (IsWriteTarget_StKEEPROM()) {
    char text[256] = "";
    result = WriteScale_StKEEPROM(text);
    toFile = ScaleFromDisk_StKInit;
  }
  if (!toFile) return result;
  uint8_t* buffer = GetBufferAdr_StKFiles();
  if (State_StatoTypes.DualChannel) {
    // With two channels the live scale is stored back into its slot first, so both records are
    // written with current values.
    Scales_StKScale[ActiveChannel()] = Scale_StKScale;
    ScaleToFile_StKFiles(Scales_StKScale, buffer);
  } else {
    ScaleToFile_StKFiles(&Scale_StKScale, buffer);
  }
  const int32_t size = GetScaleFileSize_StKFiles();
  int32_t count = size;
  return SaveFile_IOBytes(ScaleFileName_StKInit, nullptr, count, buffer) && count == size;
}

bool AskAndLoadScaleFile_PotFiles() {
  const bool fromEEPROM = IsReadTarget_StKEEPROM();
  bool answer;
  if (fromEEPROM) {
    answer = YesNo_Alert("Load the SCALE record?", true);
  } else {
    answer = YesNo_Alert("Load the SCALE file from disk?", true);
    if (answer) {
      SerializedName_StKFiles(ScaleFileName_StKInit, kScaleName);
      char prompt[300] = "";
      FindPrompt(ScaleFileName_StKInit, prompt, true);
      answer = Select_FileSelect(ScaleFileName_StKInit, kScalePattern, kOpenAndSetFolder, prompt);
    }
  }
  // A failed load turns the answer to FALSE and is reported as a record or a file error, by
  // source.
  if (answer && !LoadScaleFile_PotFiles(true, false)) {
    answer = false;
    if (fromEEPROM)
      OK_Alert("Error loading SCALE record!");
    else
      FileErrorAlert("Error loading SCALE file:");
  }
  return answer;
}

bool AskAndSaveScaleFile_PotFiles(bool yesDefault) {
  const bool toEEPROM = IsReadTarget_StKEEPROM();
  bool answer;
  if (toEEPROM) {
    answer = YesNo_Alert("Save the modified SCALE record?", yesDefault);
  } else {
    // Both questions are asked; the second one decides.
    YesNo_Alert("Save the modified SCALE file to disk?", yesDefault);
    if (!YesNo_Alert("SAVE the SCALE-file to disk?", yesDefault)) return false;
    SerializedName_StKFiles(ScaleFileName_StKInit, kScaleName);
    answer = Select_FileSelect(ScaleFileName_StKInit, kScalePattern, kSave, "SCALE File to write:");
  }
  if (!answer) return false;
  // Every scale saved here is stamped with version 910.
  Scale_StKScale.Version = 910;
  // Declining to save without a readable serial number saves nothing and
  // says so.
  if (!ReadSerialString_StKPanel() && !YesNo_Alert("Could not read EEPROM: Save anyway?", false)) return false;
  if (SaveScaleFile_PotFiles()) {
    OK_Alert("SCALE record saved.");
    return answer;
  }
  if (toEEPROM)
    OK_Alert("Error saving SCALE record!");
  else
    FileErrorAlert("Error saving SCALE file:");
  return false;
}
