// Names of the scale and C-fast files, the search for them during the check
// for life and the taking of their images.
#include <algorithm>
#include <cstring>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNInitLocal.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "amplifier/VxNTypes.h"
#include "core/Decode.h"

namespace {

// Position after the last "/", ":" or backslash; 0 when there is none.
int32_t BeginningOfName(StrIn name) {
  // Keeps overwriting begin, so the last separator of any of the three kinds wins: for
  // "C:\x\SCALE.VXA" the result is 5, the index of 'S', and a name with no separator gives 0.
  const int32_t n = Length_Strings(name);
  int32_t begin = 0;
  for (int32_t i = 0; i < n; ++i)
    if (name.s[i] == '/' || name.s[i] == ':' || name.s[i] == '\\') begin = i + 1;
  return begin;
}

// Cuts name back to its folder part and appends a file name built from base, the board's serial
// number, an optional "_Ext" marker and the board extension. With base "SCALE", serial "123456"
// and one board, the long form gives "SCALE-123456.VXA" and the short form "SC123456.VXA". With no
// serial the short form has no effect and both give "SCALE.VXA".
void SerializedName(StrOut name, const char* base, bool extended, bool shortForm) {
  const int32_t begin = BeginningOfName(name);
  // Truncating at begin keeps only the directory part; the write is skipped when begin lies past
  // the last writable index name.high.
  if (begin <= name.high) name.s[begin] = 0;
  char file[64] = "";
  // The two-letter short form is used only when a serial number is known, because only then does
  // the serial follow to tell the names apart.
  if (SerialNumber_VxNBase[0] != 0 && shortForm) {
    Substring_Strings(file, StrIn::C(base), 0, 2);
    file[2] = 0;
  } else {
    Assign_Strings(file, StrIn::C(base));
  }
  if (SerialNumber_VxNBase[0] != 0) {
    // The dash between base and serial is written only in the long form.
    if (!shortForm) Concat_Strings(file, StrIn::C("-"));
    Concat_Strings(file, SerialNumber_VxNBase);
  }
  if (extended) Concat_Strings(file, StrIn::C("_Ext"));
  AppendFileExtension_VxNInit(file);
  Concat_Strings(name, file);
}

// The "_Ext" variant of the scale name is used when the state has VrefX2 set or VrefX2 is forced.
bool Extended() { return State_VxNTypes.VrefX2 || ForceVrefX2_VxNBase; }

// The image refused: the conflict message; the code of the refusal.
int32_t CheckAndLoadScaleRecord(vxn_init::Check& c, uint8_t* address, int32_t length) {
  char serial[16] = "";
  char letter = 0;
  // Returns 0 on acceptance. On refusal, ConflictError_VxNInit builds the message from the current
  // Error_VxNError, and the caller gets that same code back.
  if (CheckScaleFile_VxNInit(address, length, serial, letter)) return 0;
  ConflictError_VxNInit(StrIn::C("SCALE"), serial, letter, c.message);
  return Error_VxNError;
}

int32_t CheckAndLoadCFastTable(vxn_init::Check& c, uint8_t* address, int32_t length) {
  if (CheckCFastFile_VxNInit(address, length)) return 0;
  ConflictError_VxNInit(StrIn::C("CFAST"), StrIn::C(""), 0, c.message);
  return Error_VxNError;
}

// Handles a loader that reports success but gives no usable image (null address or negative
// length). It stores code 29 in the message, firstError and Error_VxNError together.
int32_t UserFault(vxn_init::Check& c) {
  Assign_Strings(c.message, StrIn::C("fatal error in user function"));
  c.firstError = 29;
  Error_VxNError = 29;
  return 29;
}

// name comes in holding a folder, or empty, and leaves with the full default name. Results: 29
// when no loader is set or the image is unusable, 3 when the loader fails, otherwise the code of
// the file check.
int32_t DoLoadScaleFile(vxn_init::Check& c, StrOut name, bool shortForm, bool locate) {
  if (c.loadScale == nullptr) {
    Assign_Strings(c.message, StrIn::C("fatal error (LoadScaleProc=NIL)"));
    Error_VxNError = 29;
    c.firstError = 29;
    return 29;
  }
  DefaultScaleName_VxNInit(name, shortForm);
  uint8_t* address = nullptr;
  int32_t length = -1;
  // Cleared before the load so that an earlier code cannot survive a successful load.
  Error_VxNError = 0;
  if (c.loadScale(name, address, length, locate) != 0) {
    Error_VxNError = 3;
  } else if (address != nullptr && length >= 0) {
    Error_VxNError = static_cast<uint8_t>(CheckAndLoadScaleRecord(c, address, length));
  } else {
    return UserFault(c);
  }
  return Error_VxNError;
}

// The scale file of the live board: first the folder of the current name,
// then the bare names, last the bare long name with locating.
int32_t LoadScaleFile(vxn_init::Check& c, bool& shortForm) {
  // shortForm reports which form was tried last, so the C-fast name can follow the same form. Only
  // result 3 (not found) moves on to the next attempt; success or a refused file stops the search
  // at once.
  char name[256] = "";
  int32_t result = 3;
  if (ScaleFileName_VxNInit[0] != 0) {
    for (bool form : {false, true}) {
      // Reassigned on every pass because DoLoadScaleFile truncates and extends name in place.
      Assign_Strings(name, StrIn::C(ScaleFileName_VxNInit));
      shortForm = form;
      result = DoLoadScaleFile(c, name, form, false);
      if (result != 3) break;
    }
  }
  if (result == 3) {
    struct Attempt {
      bool shortForm, locate;
    };
    for (Attempt a : {Attempt{false, false}, Attempt{true, false}, Attempt{false, true}}) {
      Clear_Strings(name);
      shortForm = a.shortForm;
      result = DoLoadScaleFile(c, name, a.shortForm, a.locate);
      if (result != 3) break;
    }
  }
  // Only a successfully loaded name is remembered. The next search starts from its folder, and
  // LoadCFastOnce derives the C-fast name from it.
  if (result == 0) Assign_Strings(ScaleFileName_VxNInit, name);
  // The message is set only when no earlier step has already claimed firstError.
  if (result == 3 && c.firstError == 0) {
    c.firstError = 3;
    Assign_Strings(c.message, StrIn::C("No SCALE file loaded."));
  }
  return result;
}

// Builds the C-fast name from the remembered scale name and loads it. Results: 4 when the loader
// fails, 29 when no loader is set or the image is unusable, otherwise the table check's code.
int32_t LoadCFastOnce(vxn_init::Check& c, bool shortForm) {
  Clear_Strings(CFastFileName_VxNInit);
  DefaultCFastName_VxNInit(CFastFileName_VxNInit, StrIn::C(ScaleFileName_VxNInit), shortForm);
  if (c.loadCFast == nullptr) {
    Assign_Strings(c.message, StrIn::C("fatal error (LoadCFastProc=NIL)"));
    Error_VxNError = 29;
    c.firstError = 29;
    return 29;
  }
  uint8_t* address = nullptr;
  int32_t length = -1;
  Error_VxNError = 0;
  if (c.loadCFast(StrOut(CFastFileName_VxNInit), address, length, false) != 0) {
    Error_VxNError = 4;
  } else if (address != nullptr && length >= 0) {
    Error_VxNError = static_cast<uint8_t>(CheckAndLoadCFastTable(c, address, length));
  } else {
    return UserFault(c);
  }
  return Error_VxNError;
}

int32_t LoadCFastFile(vxn_init::Check& c, bool shortForm) {
  int32_t result = LoadCFastOnce(c, shortForm);
  // A not-found result gets one more attempt with the same form; any other result is final.
  if (result == 4) result = LoadCFastOnce(c, shortForm);
  if (result == 4 && c.firstError == 0) {
    c.firstError = 4;
    Assign_Strings(c.message, StrIn::C("No CFAST file loaded."));
  }
  return result;
}

}  // namespace

void vxn_init::DoLoadScaleFiles(Check& c) {
  // For the EEPROM source only success or failure counts. Both reads share one buffer, and the
  // C-fast read is skipped when the scale read fails.
  if (IsReadTarget_VxNEEPROM()) {
    char text[256] = "";
    if (!ReadScale_VxNEEPROM(text, 255) || !ReadCFast_VxNEEPROM(text, 255)) c.lastError = 3;
    return;
  }
  bool shortForm = false;
  c.lastError = LoadScaleFile(c, shortForm);
  // The C-fast table is loaded only after the scale file succeeded, because its name is derived
  // from the scale name and reuses shortForm.
  if (c.lastError != 0) return;
  VxNState& s = State_VxNTypes;
  // The calibration date of the scale record just loaded goes into the state.
  std::memcpy(s.ScaleDate, Scale_VxNScale.CalibrationDate, sizeof s.ScaleDate);
  c.lastError = LoadCFastFile(c, shortForm);
}

// One active board, or VexaN/n emulation, gives ".VXA". On a multi-board amplifier, board 0 also
// gives ".VXA" and board 2 gives ".VX3". A selector above 1 adds its number, so selector 3 on
// board 2 gives ".VX3_3".
void AppendFileExtension_VxNInit(StrOut name) {
  const VxNState& s = State_VxNTypes;
  if (GetActiveVxNBoards_VxNPanel() < 2 || EmulateVexaNN_VxNBase) {
    Concat_Strings(name, StrIn::C(".VXA"));
  } else {
    int32_t board = s.Board;
    // With a second rack whose serial number differs from the first, the board index is converted
    // with GetBoardToSet_VxNPanel before it is used.
    if (SecondRackBoards_VxNBase > 0 && std::strncmp(SerialNumber1_VxNBase, SerialNumber2_VxNBase, 16) != 0)
      board = GetBoardToSet_VxNPanel(board);
    if (board == 0) {
      Concat_Strings(name, StrIn::C(".VXA"));
    } else {
      Concat_Strings(name, StrIn::C(".VX"));
      Integer_Decode(board + 1, name, 0);
    }
  }
  if (s.Selector > 1) {
    Concat_Strings(name, StrIn::C("_"));
    Integer_Decode(s.Selector, name, 0);
  }
}

void DefaultScaleName_VxNInit(StrOut name, bool shortForm) { SerializedName(name, "SCALE", Extended(), shortForm); }

// If the scale file name starts with "SC", the C-fast name is that name with "SC" turned into
// "CF", and "SCA…" turned into "CFAST". "SC123456.VXA" becomes "CF123456.VXA".
// "SCALE-123456_Ext.VXA" becomes "CFAST-123456_Ext.VXA", then is cut at "_EXT" and given a fresh
// extension: "CFAST-123456.VXA". Any other name gets the non-extended serialized "CFAST" name in
// the same folder.
void DefaultCFastName_VxNInit(StrOut name, StrIn scaleName, bool shortForm) {
  const int32_t begin = BeginningOfName(scaleName);
  const int32_t length = Length_Strings(scaleName);
  if (length > begin + 1 && scaleName.s[begin] == 'S' && scaleName.s[begin + 1] == 'C') {
    Assign_Strings(name, scaleName);
    name.s[begin] = 'C';
    name.s[begin + 1] = 'F';
    if (length > begin + 4 && name.s[begin + 2] == 'A') {
      name.s[begin + 3] = 'S';
      name.s[begin + 4] = 'T';
    }
    // A name without "_EXT" keeps its extension as it is.
    const int32_t ext = SearchCap_Strings(name, StrIn::C("_EXT"), begin);
    if (ext >= 0) {
      name.s[ext] = 0;
      AppendFileExtension_VxNInit(name);
    }
    return;
  }
  Assign_Strings(name, scaleName);
  SerializedName(name, "CFAST", false, shortForm);
}

// Decoding starts from default scale values and a default panel state. LoadTheState_VxNPanel then
// pushes the state to the hardware whether or not the file was accepted.
bool CheckScaleFile_VxNInit(uint8_t*& address, int32_t& length, StrOut fileSerial, char& fileLetter) {
  LoadDefaults_VxNScale();
  GetDefaultState_VxNPanel();
  Initialized_VxNBase = true;
  char serial[16] = "";
  fileLetter = 0;
  const bool ok = FileToScale_VxNScaleFiles(address, length, Scale_VxNScale, sizeof(VxNScaleRecord),
                                            StrIn::C(SerialNumber_VxNBase), BoardVersion_VxNBase, serial,
                                            fileLetter);
  Assign_Strings(fileSerial, StrIn::C(serial));
  LoadTheState_VxNPanel();
  if (ok) {
    // On success, the record's serial field is replaced by the connected board's serial,
    // zero-padded and cut to the field size.
    if (SerialNumber_VxNBase[0] != 0) {
      std::memset(Scale_VxNScale.SerialNumber, 0, sizeof Scale_VxNScale.SerialNumber);
      std::memcpy(Scale_VxNScale.SerialNumber, SerialNumber_VxNBase,
                  std::min<size_t>(sizeof Scale_VxNScale.SerialNumber, std::strlen(SerialNumber_VxNBase)));
    }
    ScaleFileLoaded_VxNInit = true;
  }
  return ok;
}

bool CheckCFastFile_VxNInit(uint8_t*& address, int32_t& length) {
  // The loaded flag follows the latest check, so a refused table clears it.
  CFastFileLoaded_VxNInit =
      FileToCFast_VxNScaleFiles(address, length, CFastTable_VxNAuto, static_cast<int32_t>(sizeof CFastTable_VxNAuto));
  return CFastFileLoaded_VxNInit;
}
