/*
 * Finds the amplifier board's version letter and hardware option mask, and turns this layer's
 * error codes into texts and conflict messages. The letter comes from the interface kind's version
 * tell-tale file when there is one. Otherwise it comes from the amplifier EEPROM's version string
 * (six serial characters, the letter and an optional board count '1'..'4'). Failing that it comes
 * from the interface kind, and on a kind-0 interface without tell-tale file or chip-selected
 * EEPROM it is found by measurement. Reading the version string also sets the rack board counts
 * and multi-board flags. Results live in VxNBase globals, which ForceState_VxNInit copies into the
 * panel state.
 */
#include "amplifier/VxNInitVersion.h"

#include <cmath>
#include <cstring>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "core/Decode.h"
#include "core/TellTaleFile.h"
#include "daq/GLP.h"
#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "window/TermIO.h"

bool DoDebug_VxNInit = false;
bool ChipSelectForEEPROM_VxNInit = false;

namespace {

// Indexed by Error_VxNError for codes 0..32. Entry 1 is empty because ErrorText_VxNInit takes the
// text for code 1 from ErrorText_TanqBase.
constexpr const char* kErrors[33] = {
    "no error",
    "",
    "unknow error",
    "no SCALE file loaded",
    "no CFAST table loaded",
    "no mux-gain",
    "mux-gain not OK",
    "EEPROM-string faulty",
    "VexaN/n EEPROM-string faulty",
    "serial number conflict",
    "board version conflict",
    "version conflict (1)",
    "version conflict (2)",
    "incorrect version",
    "unknown version (faulty?)",
    "RAM-block too short",
    "wrong file length",
    "wrong file ID",
    "timeout",
    "no convergence",
    "cache error",
    "EEPROM cache error",
    "AD/DA-board not initialized",
    "AD/DA acquisition error",
    "error in VxNMeasure",
    "range error",
    "clipping indicator cannot be cleared",
    "error while selecting amplifier board",
    "error while activating probe selector",
    "fatal error in user function",
    "CRC error",
    "file too old",
    "not implemented",
};

// For one interface kind: the board letters it allows, the letter put in place of one it does not
// allow, and the name shown in the alert.
struct KindVersions {
  const char* valid;
  char replacement;
  const char* name;
};

// Indexed by the interface kind ADBoard_VxNBase, 0..3.
constexpr KindVersions kKinds[4] = {
    {"ABCDPZ", 'D', "Tanq-A."},
    {"GKLMQ", 'Q', "Tanq-B."},
    {"EFIJOSU", 'S', "Loxar H."},
    {"HNRTY", 'R', "Loxar D."},
};

int32_t Kind() { return ADBoard_VxNBase; }

// Counts up to the first zero, but never past size, so an unterminated buffer is handled.
int32_t Length(const char* t, int32_t size) {
  int32_t n = 0;
  while (n < size && t[n] != 0) ++n;
  return n;
}

void Quoted(StrOut text, StrIn inner) {
  Concat_Strings(text, StrIn::C("\""));
  Concat_Strings(text, inner);
  Concat_Strings(text, StrIn::C("\""));
}

// One read of the version entry: serialRead when the EEPROM answered.
bool DoReadFromEEPROM(char* text, int32_t size, bool& serialRead) {
  serialRead = false;
  std::memset(text, 0, static_cast<size_t>(size));
  Error_VelnorEEPROM = 0;
  // Reading at most size - 1 characters keeps the last byte zero from the memset, so text stays
  // terminated.
  if (!ReadVersion_VxNEEPROM(text, size - 1, false)) return false;
  serialRead = true;
  const int32_t n = Length(text, size);
  // Accepts 7 characters (serial plus letter) or 8 (plus a board count '1'..'4'), with a known
  // letter at index 6. For example, "123456K2" passes and "123456K5" fails.
  return (n == 7 || n == 8) && KnownVersion_VxNInit(text[6]) && (n == 7 || (text[7] >= '1' && text[7] <= '4'));
}

// Maps the EEPROM layer's code onto this layer's codes: 1 to timeout (18), 2 to EEPROM cache (21),
// 3 to not initialized (22) and 4 to acquisition error (23). Any other code becomes 33, which
// ErrorText_VxNInit shows as "unknow error".
uint8_t FromEEPROMError(uint8_t e) {
  switch (e) {
    case 0: return 0;
    case 1: return 18;
    case 2: return 21;
    case 3: return 22;
    case 4: return 23;
    default: return 33;
  }
}

void DebugLine(const char* label, StrIn a, StrIn b) {
  if (!DoDebug_VxNInit) return;
  WriteString_TermIO(StrIn::C(label));
  char line[128] = "";
  Quoted(line, a);
  Concat_Strings(line, StrIn::C(", "));
  Quoted(line, b);
  WriteLine_TermIO(line);
}

void WriteMask(char letter, uint16_t& mask) {
  uint16_t m = 0;
  // An unknown letter leaves mask untouched; the conversion then sets Error_VxNError to 14.
  if (BoardVersionToHardwareVersion_VxNInit(letter, m)) mask = m;
}

// The old boards without EEPROM on a Tanq-A: the letter from how the
// probe offset DAC, the mux gain and the stimulus DAC act.
char MeasureOldBoard(char* serial, int32_t size, bool& serialRead) {
  VxNState& s = State_VxNTypes;
  // The measurement runs with the board taken as version 'A'.
  BoardVersion_VxNBase = 'A';
  InitHardware_VxNSet();
  SetMux_VxNPanel(13);
  SetMuxGain_VxNPanel(true);
  SetTestDacOut_VxNPanel(false);
  // Mux gain on mux 13 with the mux gain switched on and the test DAC output off: amplitude 0.1,
  // sampled every 0.0001.
  const double muxGain = Gain_ADMeasure(s.TestDac, s.MuxAdc, 0.1, 0.0001);
  SetTestDacOut_VxNPanel(true);
  SetMuxGain_VxNPanel(false);
  SetMux_VxNPanel(5);
  SetTestDacPath_VxNPanel(1);
  SetMux_VxNPanel(7);
  SetFilter1_VxNPanel(2);
  SetTestDacOut_VxNPanel(false);
  SetDacReal_VxNAD(s.TestDac, 0.0, true);
  double high = 0.0, low = 0.0, rms = 0.0;
  ProbeOffsetDac_VxNSet(4095);
  MeanAndRms_ADMeasure(s.MuxAdc, 0.00005, 512, high, rms);
  ProbeOffsetDac_VxNSet(0);
  MeanAndRms_ADMeasure(s.MuxAdc, 0.00005, 512, low, rms);
  SetTestDacOut_VxNPanel(true);
  // The offset moves when the mux reading goes from at most -0.6 (DAC at 0) to above 0.6 (DAC at
  // 4095). Low -0.8 and high 0.9 give 'P' with mux gain 60 and 'A' with gain 1. Without that
  // movement, a gain above 50 gives 'f', which gets no mask.
  const bool offsetMoves = low <= -0.6 && high > 0.6;
  const bool largeGain = muxGain > 50.0;
  if (offsetMoves) return largeGain ? 'P' : 'A';
  if (largeGain) return 'f';
  SetMux_VxNPanel(9);
  double plus = 0.0, minus = 0.0;
  SetDacReal_VxNAD(s.StimDac, 1.0, false);
  Wait_VelnorBoards(0.1);
  MeanAndRms_ADMeasure(s.MuxAdc, 0.0001, 256, plus, rms);
  SetDacReal_VxNAD(s.StimDac, -1.0, false);
  Wait_VelnorBoards(0.1);
  MeanAndRms_ADMeasure(s.MuxAdc, 0.0001, 256, minus, rms);
  SetDacReal_VxNAD(s.StimDac, 0.0, false);
  // Half the swing on mux 9 between stimulus +1 and -1. Below 0.5, the board is 'B' when the mux
  // gain is within 0.8..1.2, else the kind's default letter; otherwise the EEPROM decides.
  const double half = (minus - plus) / 2.0;
  if (half < 0.5) return muxGain >= 0.8 && muxGain <= 1.2 ? 'B' : ADBoardToVersion_VxNInit();
  char letter = 0;
  if (!ReadFromEEPROM_VxNInit(StrOut(serial, size - 1), letter, serialRead) || !serialRead)
    return ADBoardToVersion_VxNInit();
  return letter;
}

// Letter (into BoardVersion_VxNBase), mask and serial of the current board.
void DoMeasuredBoardVersion(uint16_t& mask, char* serial, int32_t size, bool& serialRead) {
  std::memset(serial, 0, static_cast<size_t>(size));
  serialRead = false;
  char line[128];
  // Only whether the file exists matters here; ReadFromEEPROM_VxNInit reads it again itself.
  const bool fromFile = ReadFileVersion_VxNInit(line);
  if (fromFile || ChipSelectForEEPROM_VxNInit) {
    InitHardware_VxNSet();
    char letter = 0;
    const bool ok = ReadFromEEPROM_VxNInit(StrOut(serial, size - 1), letter, serialRead);
    // Both flags are needed. A file version 'A' or 'B' decodes fine but leaves serialRead false,
    // so it falls back to the kind's letter.
    if (ok && serialRead) {
      BoardVersion_VxNBase = letter;
      char l[2] = {letter, 0};
      DebugLine("read:     ", StrIn(serial, size - 1), l);
    } else {
      BoardVersion_VxNBase = ADBoardToVersion_VxNInit();
      if (DoDebug_VxNInit) {
        WriteString_TermIO(StrIn::C("failed - "));
        WriteBoolean_TermIO(serialRead);
        WriteString_TermIO(StrIn::C(" "));
        char q[64] = "";
        Quoted(q, StrIn(serial, size - 1));
        WriteLine_TermIO(q);
      }
    }
  } else if (Kind() != 0) {
    BoardVersion_VxNBase = ADBoardToVersion_VxNInit();
    return;
  } else {
    const char letter = MeasureOldBoard(serial, size, serialRead);
    BoardVersion_VxNBase = letter;
    if (letter == 'f') return;
  }
  // Reached by the read path and by the measurement, except for 'f'.
  WriteMask(BoardVersion_VxNBase, mask);
}

}  // namespace

// Appends without clearing text; codes of 33 and above get "unknow error".
void ErrorText_VxNInit(StrOut text) {
  const uint8_t e = Error_VxNError;
  if (e == 1) {
    Concat_Strings(text, StrIn::C(ErrorText_TanqBase));
  } else {
    Concat_Strings(text, StrIn::C(e < 33 ? kErrors[e] : "unknow error"));
  }
}

// Clears message and picks the wording by Error_VxNError. For code 9 with kind "SCALE", file
// serial "111111" and connected "222222", the message is "The Serial No (111111) in this SCALE
// file does not match the connected VexaN (222222)!".
void ConflictError_VxNInit(StrIn kind, StrIn fileSerial, char fileLetter, StrOut message) {
  Clear_Strings(message);
  const char letter[2] = {fileLetter, 0};
  const char board[2] = {BoardVersion_VxNBase, 0};
  auto add = [&](StrIn t) { Concat_Strings(message, t); };
  switch (Error_VxNError) {
    case 0:
      add(StrIn::C("Error not defined ("));
      Quoted(message, StrIn::C("no error"));
      add(StrIn::C("."));
      break;
    case 9:
      add(StrIn::C("The Serial No ("));
      add(fileSerial);
      add(StrIn::C(") in this "));
      add(kind);
      add(StrIn::C(" file does not match the connected VexaN ("));
      add(SerialNumber_VxNBase);
      add(StrIn::C(")!"));
      break;
    case 10:
      add(StrIn::C("The board version ("));
      add(letter);
      add(StrIn::C(") in this "));
      add(kind);
      add(StrIn::C(" file does not match the connected VexaN ("));
      add(board);
      add(StrIn::C(")!"));
      break;
    case 15: add(StrIn::C("Code error (block too small).")); break;
    case 16:
    case 17:
      add(StrIn::C("This is not a "));
      add(kind);
      add(StrIn::C(Error_VxNError == 16 ? " file (file length mismatch)." : " file (wrong file ID)."));
      break;
    case 30:
      add(StrIn::C("CRC value of "));
      add(kind);
      add(StrIn::C(" file is incorrect."));
      break;
    case 31:
      add(StrIn::C("date of "));
      add(kind);
      add(StrIn::C(" file is too old."));
      break;
    default:
      add(StrIn::C("Unexpected error: "));
      Integer_Decode(Error_VxNError, message, 0);
      add(StrIn::C(" ("));
      add(kind);
      add(StrIn::C(")."));
      break;
  }
}

bool KnownVersion_VxNInit(char letter) {
  // Zero, comma and space are refused before the lookup in KnownVersions_VxNBase, which is bounded
  // by its terminator or array size.
  if (letter == 0 || letter == ',' || letter == ' ') return false;
  const int32_t n = Length(KnownVersions_VxNBase, sizeof KnownVersions_VxNBase);
  return std::memchr(KnownVersions_VxNBase, letter, static_cast<size_t>(n)) != nullptr;
}

// Maps each letter to a fixed option mask, whose bits CopyVxNBaseFields_VxNPanel turns into the
// Has… flags. An unknown letter sets error 14 and leaves mask untouched.
bool BoardVersionToHardwareVersion_VxNInit(char letter, uint16_t& mask) {
  uint16_t m;
  if (letter == 'A') m = 0x0030;
  else if (letter == 'B') m = 0x0032;
  else if (letter == 'C') m = 0x001E;
  else if (letter == 'D') m = 0x003E;
  else if (letter == 'E') m = 0x01FE;
  else if (letter >= 'F' && letter <= 'L') m = 0x03FE;
  else if (letter >= 'M' && letter <= 'O') m = 0x1FFE;
  else if (letter == 'P') m = 0x0031;
  else if (letter >= 'Q' && letter <= 'S') m = 0x3FFE;
  else if (letter == 'T' || letter == 'U' || letter == 'Y') m = 0x7FFE;
  else if (letter == 'Z') m = 0x002E;
  else {
    Error_VxNError = 14;
    return false;
  }
  // Bit 6 (0x40, read as HasInternalVmon) is added only for a real multi-board amplifier, not an
  // emulated one: 'D' gives 0x003E | 0x40 = 0x007E.
  if (IsVexaNN_VxNBase && !EmulateVexaNN_VxNBase) m |= 0x40;
  mask = m;
  return true;
}

char ADBoardToVersion_VxNInit() {
  // Kinds 1, 2 and 3 give 'K', 'I' and 'T'; kind 0 and any other value give 'C'.
  switch (Kind()) {
    case 1: return 'K';
    case 2: return 'I';
    case 3: return 'T';
    default: return 'C';
  }
}

void ValidVersionForAdBoard_VxNInit(char& letter) {
  const int32_t kind = Kind();
  const bool known = kind >= 0 && kind <= 3;
  // Kind 1 (Tanq-B) with letter 'D' shows "Incorrect Version "D" for the Tanq-B." and turns the
  // letter into 'Q'. For a kind outside 0..3 the alert has no name and the letter stays.
  if (known && letter != 0 && std::strchr(kKinds[kind].valid, letter) != nullptr) return;
  char message[128] = "Incorrect Version ";
  const char l[2] = {letter, 0};
  Quoted(message, l);
  Concat_Strings(message, StrIn::C(" for the "));
  if (known) Concat_Strings(message, StrIn::C(kKinds[kind].name));
  OK_Alert(message);
  if (known) letter = kKinds[kind].replacement;
}

bool ReadFileVersion_VxNInit(StrOut line) {
  Clear_Strings(line);
  // While the calibration expiry is enforced, no tell-tale file is ever consulted.
  if (Enforce_GLP) return false;
  const char* name = Kind() == 3 ? "VxTUSBVersion.On" : Kind() == 2 ? "VxTVersion.On"
                     : Kind() == 1 ? "VxT+Version.On" : "VxNVersion.On";
  if (!Exists_TellTaleFile(StrIn::C(name)) || !FirstLine_TellTaleFile(StrIn::C(name), line)) return false;
  // A ninth character 'x' switches on VexaN/n emulation and is cut off, so the rest decodes like
  // an EEPROM string. Every file read sets the emulation flag anew, and a line without the 'x'
  // clears it.
  EmulateVexaNN_VxNBase = line.high >= 9 && Length(line.s, line.high + 1) >= 9 && line.s[8] == 'x';
  if (EmulateVexaNN_VxNBase) line.s[8] = 0;
  if (DoDebug_VxNInit) {
    char q[160] = "FileVersion: ";
    Quoted(q, line);
    WriteLine_TermIO(q);
  }
  return true;
}

bool ReadFromEEPROM_VxNInit(StrOut text, char& letter, bool& serialRead) {
  Clear_Strings(text);
  letter = 0;
  serialRead = false;
  UseSelectProc_VxNBase = ChipSelectForEEPROM_VxNInit;
  char version[128] = "";
  bool fromFile = ReadFileVersion_VxNInit(version);
  if (!fromFile) {
    bool read = false;
    DoReadFromEEPROM(version, sizeof version, read);
    // On kind 2, a failed or empty read gets one more attempt.
    if (Kind() == 2 && (!read || version[0] == 0)) {
      if (TesterMode_VxNBase) WriteString_TermIO(StrIn::C("Reading EEPROM with slow sampling "));
      DoReadFromEEPROM(version, sizeof version, read);
    }
    if (!read) {
      // A failed read reports the EEPROM layer's code translated by FromEEPROMError.
      Error_VxNError = FromEEPROMError(Error_VelnorEEPROM);
      return false;
    }
  }
  version[127] = 0;
  const int32_t n = Length(version, sizeof version);
  // An empty version, such as a blank EEPROM or an empty file line, is not an error. The letter
  // comes from the kind, text stays empty and serialRead stays false.
  if (n == 0) {
    letter = ADBoardToVersion_VxNInit();
    return true;
  }
  if (n < 7 || n > 8) {
    Error_VxNError = 7;
    return false;
  }
  if (!KnownVersion_VxNInit(version[6])) {
    Error_VxNError = 14;
    return false;
  }
  if (n == 8 && (version[7] < '1' || version[7] > '4')) {
    Error_VxNError = 8;
    return false;
  }
  // "123456K2" gives count 2 for the rack being read. The total of both racks decides
  // IsVexaNN_VxNBase, which is set when there is more than one board.
  const int32_t count = n == 8 ? version[7] - '0' : 1;
  if (IsSecondRack_VxNBase) {
    SecondRackBoards_VxNBase = count;
    QuadroRack2_VxNBase = count == 4;
  } else {
    FirstRackBoards_VxNBase = count;
    QuadroRack1_VxNBase = count == 4;
  }
  VxNBoards_VxNBase = FirstRackBoards_VxNBase + SecondRackBoards_VxNBase;
  IsVexaNN_VxNBase = VxNBoards_VxNBase > 1;
  State_VxNTypes.MultiBoard = IsVexaNN_VxNBase;
  State_VxNTypes.Boards = static_cast<int16_t>(VxNBoards_VxNBase);
  letter = version[6];
  // An EEPROM read always counts as a serial read; a file version counts only for letters after
  // 'B'.
  serialRead = !fromFile || letter > 'B';
  // Cutting at index 6 leaves the six-character serial for text.
  version[6] = 0;
  Assign_Strings(text, StrIn::C(version));
  // The letter is checked against the interface kind only after the board counts are stored, and
  // may be replaced there.
  ValidVersionForAdBoard_VxNInit(letter);
  return true;
}

void ForceState_VxNInit(uint16_t mask, char letter) {
  HardwareVersion_VxNBase = mask;
  BoardVersion_VxNBase = letter;
  // The globals are set first because CopyVxNBaseFields_VxNPanel copies them into the state; the
  // channels are then recomputed for the new letter.
  CopyVxNBaseFields_VxNPanel();
  State_VxNTypes.BoardVersion = BoardVersion_VxNBase;
  FillAdcAndDac_VxNPanel(State_VxNTypes);
}

bool GetVersion_VxNInit() {
  // Returns true at once when Status_Tanq() is 0.
  if (Status_Tanq() == 0) return true;
  Error_VxNError = 0;
  char serial[16] = "";
  bool serialRead = false;
  DoMeasuredBoardVersion(HardwareVersion_VxNBase, serial, sizeof serial, serialRead);
  Assign_Strings(SerialNumber_VxNBase, StrIn::C(serial));
  const char l = BoardVersion_VxNBase;
  // Letters outside 'A'..'Z', and 'V', 'W' and 'X', are error 14. Every other letter except 'A',
  // 'B' and 'P' needs a serial that was read; without one it is error 11.
  if (l < 'A' || l > 'Z' || l == 'V' || l == 'W' || l == 'X') {
    Error_VxNError = 14;
  } else if (l != 'A' && l != 'B' && l != 'P') {
    if (serialRead)
      Assign_Strings(Scale_VxNScale.SerialNumber, StrIn::C(serial));
    else
      Error_VxNError = 11;
  }
  State_VxNTypes.IsQuadro = IsQuadro_VxNPanel();
  return Error_VxNError == 0;
}

// Finds the letter without keeping it: BoardVersion_VxNBase is restored and the hardware set up
// again, while mask still receives the found mask.
char MeasuredBoardVersion_VxNInit(uint16_t& mask) {
  const char saved = BoardVersion_VxNBase;
  char serial[16];
  bool serialRead = false;
  DoMeasuredBoardVersion(mask, serial, sizeof serial, serialRead);
  const char found = BoardVersion_VxNBase;
  BoardVersion_VxNBase = saved;
  InitHardware_VxNSet();
  return found;
}

bool ReadExtEEPROM_VxNInit(StrOut text, bool secondPort, bool report) {
  Clear_Strings(text);
  // Kind 3 takes the Loxar D unit serial from port 1 or 2. Adding 17 turns the digit at index 7
  // into a letter ('0' to 'A', '3' to 'D'), giving six serial characters plus the letter. A serial
  // shorter than 8 still returns true with empty text.
  if (Kind() == 3) {
    char serial[64] = "";
    GetUnitSerialNumber_LoxarDInterface(secondPort ? 2 : 1, serial);
    if (Length(serial, sizeof serial) < 8) return true;
    serial[6] = static_cast<char>(serial[7] + 17);
    serial[7] = 0;
    Assign_Strings(text, StrIn::C(serial));
    return true;
  }
  if (DoDebug_VxNInit && FirstLine_TellTaleFile(StrIn::C("LoxarHVersion.On"), text)) return true;
  // The interface side's EEPROM is read only through a Loxar H rack's
  // extension board, which the simulated interfaces do not carry.
  if (report) {
    Assign_Strings(ErrorText_TanqBase, StrIn::C(Kind() == 2 ? "Loxar H" : "unknown"));
    Concat_Strings(ErrorText_TanqBase, StrIn::C(" error: initialization failed. "));
    WriteError_Tanq();
  }
  return false;
}

// Kind 3 delegates to ReadExtEEPROM_VxNInit. Kind 2 first tries the Tanq H serial, which must be
// exactly 6 characters; otherwise it reads the extension EEPROM and splits off the letter at index
// 6. On kind 2 and 3 paths that reach the end, the rack's remap flag is cleared and passed on
// whatever the result.
bool IsLoxarBoard_VxNInit(StrOut text, char& letter, bool secondRack, bool report) {
  Clear_Strings(text);
  letter = 0;
  if (Kind() == 3) return ReadExtEEPROM_VxNInit(text, secondRack, report);
  if (Kind() != 2) return false;
  char serial[32] = "";
  bool ok = GetTanqHSerialNumber_Tanq(secondRack, serial) && Length(serial, sizeof serial) == 6;
  if (ok) {
    Assign_Strings(text, StrIn::C(serial));
  } else {
    ok = ReadExtEEPROM_VxNInit(text, secondRack, report);
    if (ok && Length(text.s, text.high + 1) >= 7) {
      letter = text.s[6];
      text.s[6] = 0;
    }
  }
  if (secondRack)
    RemapRack2_VxNBase = false;
  else
    RemapRack1_VxNBase = false;
  SetRemap_Tanq(RemapRack1_VxNBase, RemapRack2_VxNBase);
  return ok;
}
