// File, EEPROM and register services of the Stato P service block.
#include "potentiostat/stato_p/StPService.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPMeasure.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPProtocol.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/StatoTypes.h"
#include "window/TermIO.h"

namespace {
// Declared ahead so Ask_StPService can be initialised with it before the definition further down.
AskProcs_StPService DefaultAsk();
}  // namespace

// Usable before the module start: the dialogs' alerts.
AskProcs_StPService Ask_StPService = DefaultAsk();
// After a write: six serial digits, the board letter at index 6, zeros after.
char EEPROMStr_StPService[128];
bool ProtocolLoaded_StPService = false;

namespace {

// The version part of every range-file name; its dots become "x" in MakeRangesName_StPService.
const char kRangeVersion[] = "1.0";

// Takes at most n characters and stops at the first NUL, so fixed-size fields that fill their
// array without a terminator are still read correctly.
std::string Text(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

void Line(const std::string& s) { WriteLine_TermIO(StrIn(s.c_str(), static_cast<int32_t>(s.size()))); }
void Str(const std::string& s) { WriteString_TermIO(StrIn(s.c_str(), static_cast<int32_t>(s.size()))); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// NO is the second button, YES the third and the default.
bool AskYes(const std::string& question) { return Ask_StPService.choice(question, "", "NO", "YES", 3) == 3; }

// Callers in the serial-number dialogue continue their loop after this, so the dialogue opens
// again with the values just entered.
void Fail(const std::string& alert) {
  Ask_StPService.beep();
  Ask_StPService.ok(alert);
}

// The edit procedures copy into 256-byte buffers because the alerts edit in place; snprintf
// truncates longer texts to 255 characters.
AskProcs_StPService DefaultAsk() {
  AskProcs_StPService a;
  a.ok = [](const std::string& m) { OK_Alert(StrIn::C(m.c_str())); };
  a.choice = [](const std::string& m, const std::string& t1, const std::string& t2,
                             const std::string& t3, int32_t d) {
    return Choice_Alert(StrIn::C(m.c_str()), StrIn::C(t1.c_str()), StrIn::C(t2.c_str()), StrIn::C(t3.c_str()), d);
  };
  a.editString = [](const std::string& p, std::string& t) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", t.c_str());
    if (!EditString_Alert(StrIn::C(p.c_str()), buf)) return false;
    t = buf;
    return true;
  };
  a.edit2Strings = [](const std::string& p1, std::string& t1, const std::string& p2, std::string& t2) {
    char b1[256], b2[256];
    std::snprintf(b1, sizeof b1, "%s", t1.c_str());
    std::snprintf(b2, sizeof b2, "%s", t2.c_str());
    if (!Edit2Strings_Alert(StrIn::C(p1.c_str()), b1, StrIn::C(p2.c_str()), b2)) return false;
    t1 = b1;
    t2 = b2;
    return true;
  };
  a.real = [](const std::string& p, double v) { return Real_Alert(StrIn::C(p.c_str()), v); };
  a.number = [](const std::string& p, int32_t v) { return Number_Alert(StrIn::C(p.c_str()), v); };
  a.beep = [] { Beep_Alert(); };
  // Both refreshes do nothing until the window installs its own.
  a.updateInfo = [] {};
  a.resetDialog = [] {};
  return a;
}

}  // namespace

// Restores the alert defaults, so any refresh procedures installed earlier are dropped.
void InitModule_StPService() {
  Ask_StPService = DefaultAsk();
  std::memset(EEPROMStr_StPService, 0, sizeof EEPROMStr_StPService);
  ProtocolLoaded_StPService = false;
}

// --- files ---------------------------------------------------------------------

std::string MakeRangesName_StPService(const std::string& prefix) {
  // Example: prefix "Selftest_" gives "Selftest_1.0", then "Selftest_1x0", then
  // "Selftest_1x0.STP"; a dot in the prefix would become "x" as well.
  std::string name = prefix + kRangeVersion;
  std::replace(name.begin(), name.end(), '.', 'x');
  return name + ".STP";
}

// The flag follows each read, so a failed read clears a success from an earlier read.
bool DoReadRange_StPService() {
  const std::string name = MakeRangesName_StPService("Ranges_");
  const bool ok = Read_StPProtocol(StrIn::C(name.c_str()));
  if (!ok) Ask_StPService.ok("Reading " + Quoted(name) + " failed.");
  ProtocolLoaded_StPService = ok;
  return ok;
}

// FillInfo_StPProtocol runs first so the serial number in the results is current. Example: serial
// "123456" on the second channel of a dual head gives "Protocol_123456-2.txt"; an empty serial
// gives "Protocol.txt" even on a dual head.
std::string DefaultProtocolName_StPService() {
  FillInfo_StPProtocol();
  std::string name = "Protocol";
  const std::string serial = Text(Results_StPProtocol.SerialNumber, sizeof Results_StPProtocol.SerialNumber);
  if (!serial.empty()) {
    name += "_" + serial;
    if (State_StatoTypes.DualChannel) name += State_StatoTypes.ActiveChannel == 1 ? "-2" : "-1";
  }
  return name + ".txt";
}

// Only mode 1 sets the first flag of the write; the terminal line is built in pieces, the name
// first and the outcome after it.
void DoWriteProtocol_StPService(const std::string& name, int32_t mode) {
  const bool ok = Write_StPProtocol(StrIn::C(name.c_str()), mode == 1, false);
  Str("Protocol file \"" + name);
  if (ok) {
    Str("\" written.");
  } else {
    Str("\" failed.");
    Ask_StPService.ok("Writing Protocol failed.");
  }
}

// --- version text and calibration record ----------------------------------------------

bool InputSerialNumber_StPService(std::string& serial, char& version) {
  // An unknown letter is replaced by 'B' before it is offered in the dialogue.
  if (!KnownVersion_StPPanel(version)) version = 'B';
  const std::string known = Text(KnownVersions_StPPanel, sizeof KnownVersions_StPPanel);
  // Each rejection goes back to the dialogue; the serial keeps what was typed, and the letter
  // field is rebuilt from version, which changes only once the board is confirmed.
  for (;;) {
    std::string letter(1, version);
    if (!Ask_StPService.edit2Strings("Serial Number:", serial, "Board Version:", letter)) {
      Line("Writing to EEPROM aborted.");
      return false;
    }
    // Only the first character is uppercased, so a lowercase letter is accepted; an entry of two
    // characters still fails the length check.
    if (!letter.empty()) letter[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    if (letter.size() != 1 || !KnownVersion_StPPanel(letter[0])) {
      Fail("Board Version must be ONE character (" + known + ") !");
      continue;
    }
    if (!AskYes("Is this Board version correct: " + Quoted(letter) + " ?")) continue;
    version = letter[0];
    // The length is checked before the digits, so "12345" fails here and "12a456" fails below.
    if (serial.size() != 6) {
      Fail("Serial number must have 6 digits!");
      continue;
    }
    char* end = nullptr;
    const long number = std::strtol(serial.c_str(), &end, 10);
    // strtol skips leading blanks and accepts a sign, so a blank first character is refused here;
    // "-12345" passes and is refused by the check below, and "000000" gives 0 and is refused too.
    if (end == serial.c_str() || *end != '\0' || std::isspace(static_cast<unsigned char>(serial[0]))) {
      Fail("Illegal Serial number (digits ONLY, please)!");
      continue;
    }
    if (number < 1) {
      Fail("Serial number cannot be negative !");
      continue;
    }
    if (AskYes("Is this Serial number correct: " + Quoted(serial) + " ?")) return true;
  }
}

void ReadEEPROM_StPService() {
  char error[256] = "";
  if (ReadVersion_StPEEPROM(EEPROMStr_StPService, error)) {
    Line("EEPROM read: " + Text(EEPROMStr_StPService, sizeof EEPROMStr_StPService));
  } else {
    Line("Reading version from EEPROM failed: " + Text(error, sizeof error));
  }
  Ask_StPService.updateInfo();
}

// The version text is written with channel 0 active, and the channel that was active before is
// restored afterwards, also after Cancel or a failed write.
void WriteEEPROM_StPService() {
  const int32_t channel = State_StatoTypes.ActiveChannel;
  if (channel != 0) SetActiveAmpl_StPPanel(0);
  ReadSerialString_StPPanel();
  StatoPScale& scale = Scale_StPScale;
  std::string serial = Text(scale.SerialNumber, sizeof scale.SerialNumber);
  char version = scale.BoardVersion;
  if (InputSerialNumber_StPService(serial, version)) {
    std::memset(scale.SerialNumber, 0, sizeof scale.SerialNumber);
    // SerialNumber is zero-padded to 8 bytes; the dialogue returns TRUE only with exactly six
    // characters.
    std::memcpy(scale.SerialNumber, serial.data(), std::min(serial.size(), sizeof scale.SerialNumber));
    scale.BoardVersion = version;
    std::memset(EEPROMStr_StPService, 0, sizeof EEPROMStr_StPService);
    std::memcpy(EEPROMStr_StPService, serial.data(), 6);
    EEPROMStr_StPService[6] = version;
    char error[256] = "";
    if (WriteVersion_StPEEPROM(EEPROMStr_StPService, error)) {
      Line("EEPROM written: " + Text(EEPROMStr_StPService, sizeof EEPROMStr_StPService));
      // Reading back shows what the EEPROM now holds and updates EEPROMStr_StPService from it.
      ReadEEPROM_StPService();
    } else {
      Line("Writing version to EEPROM failed: " + Text(error, sizeof error));
    }
  }
  Ask_StPService.updateInfo();
  if (channel != 0) SetActiveAmpl_StPPanel(channel);
}

void ReadScale_StPService() {
  char error[256] = "";
  if (ReadScale_StPEEPROM(Scale_StPScale, error)) {
    // Only a dual head copies into a stored slot; on a single head the stored records are left as
    // they are.
    if (State_StatoTypes.DualChannel) Scales_StPScale[State_StatoTypes.ActiveChannel == 1 ? 1 : 0] = Scale_StPScale;
    Line("Scale sucessfully read. ");
  } else {
    Line("Reading scale from EEPROM failed: " + Text(error, sizeof error));
  }
  Ask_StPService.resetDialog();
  Ask_StPService.updateInfo();
}

bool DoWriteScale_StPService(std::string& errorText) {
  // The stored slot is updated before the write, so it holds the live record even when the EEPROM
  // write fails.
  Scales_StPScale[State_StatoTypes.ActiveChannel == 1 ? 1 : 0] = Scale_StPScale;
  char error[256] = "";
  const bool ok = WriteScale_StPEEPROM(Scale_StPScale, error);
  errorText = Text(error, sizeof error);
  return ok;
}

void WriteScale_StPService() {
  std::string error;
  if (DoWriteScale_StPService(error)) {
    Line("Scale sucessfully written. ");
  } else {
    Line("Writing scale to EEPROM failed: " + error);
  }
  Ask_StPService.updateInfo();
}

// --- scale editor ---------------------------------------------------------------

namespace {
// Index 0 is the title, 1..24 match the cases of ScaleValue_StPService, 25 is a separator, and
// 26..29 are the four DAC words that are shown only with the CMR block.
const char* const kScaleTexts[] = {
    "Edit scale values", "StimFilterFactor", "StimFilterOffset", "StimScaleFactor[StimInScale]",
    "StimScaleOffset[StimInScale]", "CurrentOutFactor[CurrentRange]", "CurrentOutOffset[CurrentRange]",
    "VoltageOutFactor[VoltOutAmplGain]", "VoltageOutOffset[VoltOutAmplGain]", "SubtrDacFactor[Mode,Feedback]",
    "SubtrDacOffset", "IRCompGainSlope", "IRCompGainOffset", "IRCompFixOffset", "ClampGainPerUnit",
    "ClampOffsetPerUnit", "ClampOffsetIntercept", "CoAmpOffsetPerUnit", "InitDacFactor[Mode]", "InitDacOffset",
    "InitSubtrDacFactor[Mode]", "MuxGain", "MuxOffset", "MuxX100Gain", "MuxX100Offset", "-", "CMR1", "CMR2",
    "MeasuredVoltOffDac", "OCPOffsetDac"};
constexpr int32_t kValueEntries = 25;  // title and entries 1..24
}  // namespace

// Example: without CMR n is 27, texts 0..24 come from the table, 25 is "-" and 26 is "write all to
// notebook"; with CMR n is 32, 30 is "-" and 31 is the write-all entry. high limits only what is
// filled; n is returned regardless.
int32_t ScaleEntries_StPService(bool withCMR, const char** texts, int32_t high) {
  const int32_t n = withCMR ? 32 : 27;
  for (int32_t i = 0; i < n && i <= high; ++i) {
    if (i < n - 2) {
      texts[i] = kScaleTexts[i];
    } else {
      texts[i] = i == n - 2 ? "-" : "write all to notebook";
    }
  }
  return n;
}

// Indexes from the state are clamped into the array, so a CurrentRange of 15 reaches
// CurrentOutFactor[11]. Any AmplMode other than 1 selects the potentiostatic fields. The title,
// the separators and the write-all entries leave both pointers null.
ScaleField_StPService ScaleValue_StPService(int32_t entry, bool withCMR) {
  StatoPScale& s = Scale_StPScale;
  const StatoPPart& p = State_StatoTypes.P;
  const int32_t mode = State_StatoTypes.AmplMode == 1 ? 1 : 0;
  ScaleField_StPService f;
  const auto at = [](int32_t i, int32_t n) { return std::clamp(i, 0, n - 1); };
  switch (entry) {
    case 1: f.real = &s.StimFilterFactor; break;
    case 2: f.real = &s.StimFilterOffset; break;
    case 3: f.real = &s.StimScaleFactor[at(p.StimInScale, 4)]; break;
    case 4: f.real = &s.StimScaleOffset[at(p.StimInScale, 4)]; break;
    case 5: f.real = &s.CurrentOutFactor[at(p.CurrentRange, 12)]; break;
    case 6: f.real = &s.CurrentOutOffset[at(p.CurrentRange, 12)]; break;
    case 7: f.real = &s.VoltageOutFactor[at(p.VoltageOutputGain, 4)]; break;
    case 8: f.real = &s.VoltageOutOffset[at(p.VoltageOutputGain, 4)]; break;
    case 9: f.real = &s.SubtrDacFactor[mode][at(p.Feedback, 3)]; break;
    case 10: f.real = &s.SubtrDacOffset; break;
    case 11: f.real = &s.IRCompGainSlope; break;
    case 12: f.real = &s.IRCompGainOffset; break;
    case 13: f.real = &s.IRCompFixOffset; break;
    case 14: f.real = &s.ClampGainPerUnit; break;
    case 15: f.real = &s.ClampOffsetPerUnit; break;
    case 16: f.real = &s.ClampIntercept; break;
    case 17: f.real = &s.CoAmpOffsetPerUnit; break;
    case 18: f.real = mode == 1 ? &s.InitDacGalFactor : &s.InitDacPotFactor; break;
    case 19: f.real = &s.InitDacOffset; break;
    case 20: f.real = &s.InitSubtrDacFactor[mode]; break;
    case 21: f.real = &s.MuxGainFactor; break;
    case 22: f.real = &s.MuxGainOffset; break;
    case 23: f.real = &s.MuxX100GainFactor; break;
    case 24: f.real = &s.MuxX100GainOffset; break;
    default:
      if (!withCMR) break;
      if (entry == 26) f.word = &s.CMR1Dac;
      if (entry == 27) f.word = &s.CMR2Dac;
      if (entry == 28) f.word = &s.MeasuredVoltOffDac;
      if (entry == 29) f.word = &s.OCPOffsetDac;
      break;
  }
  return f;
}

// An entry outside the list returns silently; a listed entry with no field prints the note instead
// of a value. Labels are padded to 35 characters.
void ProcessValue_StPService(int32_t entry, bool edit, bool withCMR) {
  const char* texts[32];
  const int32_t n = ScaleEntries_StPService(withCMR, texts, 31);
  if (entry < 0 || entry >= n) return;
  const std::string label = texts[entry];
  const ScaleField_StPService f = ScaleValue_StPService(entry, withCMR);
  if (!f.real && !f.word) {
    Line("  ## Edit Scale: ptr^[" + std::to_string(entry) + "] is nil ##");
    return;
  }
  std::string padded = label;
  padded.resize(35, ' ');
  Str(padded + " - ");
  if (f.real) {
    if (edit) {
      Str("old: ");
      WriteEngineering_TermIO(*f.real, 8, 8);
      *f.real = Ask_StPService.real(label, *f.real);
      Str(" - new: ");
    }
    WriteEngineering_TermIO(*f.real, 8, 8);
  } else {
    if (edit) {
      Str("old: ");
      WriteInt_TermIO(*f.word, 5);
      *f.word = static_cast<uint16_t>(std::clamp<int32_t>(Ask_StPService.number(label, *f.word), 0, 65535));
      Str(" - new: ");
    }
    WriteInt_TermIO(*f.word, 5);
  }
  WriteLn_TermIO();
}

// last is 29 with CMR and 24 without; the separator and the write-all entry both fall through to
// printing all entries 1..last without editing, and entry 0, the title, does nothing.
void CallScaleEdit_StPService(int32_t entry, bool withCMR) {
  if (entry <= 0) return;
  const int32_t last = (withCMR ? 32 : 27) - 3;
  if (entry <= last) {
    ProcessValue_StPService(entry, true, withCMR);
  } else {
    WriteLn_TermIO();
    for (int32_t i = 1; i <= last; ++i) ProcessValue_StPService(i, false, withCMR);
  }
  Ask_StPService.resetDialog();
}

// --- register access ---------------------------------------------------------------

uint16_t Largest_StPService(StatoPIcKind kind) {
  // The clip limit per register kind; kinds not listed take the whole 16-bit range.
  switch (kind) {
    case Dac8_StatoPIcKind:
    case ByteReg_StatoPIcKind: return 255;
    case Dac12_StatoPIcKind: return 4095;
    case Switch_StatoPIcKind: return 15;
    default: return 65535;
  }
}

std::string BareICName_StPService(uint16_t address) {
  char name[16] = "";
  IC_Name_StPSet(address, name);
  std::string s = Text(name, sizeof name);
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

namespace {
// Equal only with equal length, comparing each character after tolower.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}
}  // namespace

// Addresses 0..63 are scanned in order, so the lowest matching address wins.
int32_t FindIC_StPService(const std::string& entry) {
  for (uint16_t i = 0; i < 64; ++i) {
    if (SameIgnoringCase(entry, BareICName_StPService(i))) return i;
  }
  return -1;
}

int32_t SearchIC_StPService(const std::string& entry) {
  int32_t found = FindIC_StPService(entry);
  if (found < 0 && !entry.empty()) {
    const char last = static_cast<char>(std::tolower(static_cast<unsigned char>(entry.back())));
    // Example: "ic7" not found is retried as "ic7a"; "ic7b" is not retried.
    if (last != 'a' && last != 'b') found = FindIC_StPService(entry + "a");
  }
  if (found < 0) Ask_StPService.ok("Not found: " + Quoted(entry));
  return found;
}

// Example: 20 sent to a switch register is kept as 15. While dragging only the state image
// changes; a completed change is sent, and the cache is flushed even after an unknown address.
uint32_t SendSwitch_StPService(uint16_t address, uint32_t value, bool completed) {
  value = std::min<uint32_t>(value, Largest_StPService(IC_Kind_StPSet(address)));
  if (!completed) {
    SetSwitchState_StPSet(address, static_cast<uint16_t>(value));
    return value;
  }
  if (!SendValueToBoard_StPSet(address, static_cast<uint16_t>(value))) {
    WriteAlertLine_TermIO(StrIn::C("unknown IC address"));
  }
  FlushCache_VelnorBoards();
  return value;
}
