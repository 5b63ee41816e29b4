/*
 * Maps the board version letter of a Stato K head onto its model name, hardware options, ring
 * channel and AD/DA channel numbers, and turns current range indices into range texts, gains and
 * full scales. The letter sets are bit masks over the offsets 0..13 of "A".."N", so each lookup
 * first turns the letter into an offset. ReadSerialString_StKPanel takes a seven-character version
 * string from a tell-tale file or the head EEPROM and writes its serial into the live state, both
 * channel copies and the three scale records. AssignVersion_StKPanel then sets the letter there
 * and runs VersionToStateFields_StKPanel on the live state and on each copy. InitModule_StKPanel
 * fills the known-version list; until it runs the list is empty and KnownVersion_StKPanel refuses
 * every letter.
 */
#include "potentiostat/stato_k/StKPanel.h"

#include <bit>
#include <cstring>

#include "core/Hooks.h"
#include "core/TellTaleFile.h"
#include "potentiostat/stato_k/StKEEPROM.h"
#include "potentiostat/stato_k/StKScale.h"

// Searched one character at a time, so the commas and blanks in it would match unless
// KnownVersion_StKPanel refused those characters first.
char KnownVersions_StKPanel[81];
bool Initialized_StKPanel = false;

namespace {

// Compared both with the interface argument of ADBoardToVersion_StKPanel and with the live state's
// InterfaceKind.
constexpr uint8_t kUSBInterface = 3;  // Loxar D
constexpr StatoErrorCode kStringFaulty = 6;
constexpr StatoErrorCode kUnknownVersion = 10;

// Guards only the one-time start of the modules used here; the known-version list and
// Initialized_StKPanel are reset on every call.
bool initialized = false;

// Per letter "A".."N".
constexpr HardwareOptions kOptions[14] = {28, 13, 26, 11, 26, 26, 11, 26, 26, 11, 26, 250, 235, 250};
// Options for a letter outside "A".."N".
constexpr HardwareOptions kOtherOptions = 26;
// Bit i stands for the letter "A" + i; for example "F" is offset 5, bit 0x20, which 0x925 holds,
// so the name becomes "StatoK1".
constexpr uint16_t kStatoK1 = 0x925;   // A, C, F, I, L
constexpr uint16_t kStatoK9 = 0x124A;  // B, D, G, J, M
constexpr uint16_t kStatoK4 = 0x2490;  // E, H, K, N: the heads with a ring channel

// Indexed by the current range 0..13, in the same order as kGain and kFullScale.
constexpr const char* kRangeText[14] = {"2A",    "1A",   "100mA", "10mA", "1mA",   "100uA", "10uA",
                                        "1uA",   "100nA", "10nA", "1nA",  "100pA", "20A",   "50A"};
// Volts per ampere of each range; at full scale most ranges give 10 V, for example 10 mA × 1e3 =
// 10 V and 50 A × 0.2 = 10 V, while range 0 gives 2 A × 1.0 = 2 V.
constexpr double kGain[14] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 0.5, 0.2};
// The 1 nA full scale sits a few units in the last place above 1e-9.
constexpr double kFullScale1nA = std::bit_cast<double>(std::bit_cast<uint64_t>(1e-9) + 3);
// Full-scale current in amperes per range, as returned by MaxOutput_StKPanel in galvanostatic
// mode.
constexpr double kFullScale[14] = {2.0,  1.0,  0.1,  0.01, 1e-3,          1e-4,  1e-5,
                                   1e-6, 1e-7, 1e-8, kFullScale1nA, 1e-10, 20.0, 50.0};

// Offset of a letter "A".."N", -1 for any other.
int32_t LetterIndex(char letter) {
  // Relies on "A".."N" being consecutive character codes.
  return letter >= 'A' && letter <= 'N' ? letter - 'A' : -1;
}

bool HasRing(char letter) {
  const int32_t i = LetterIndex(letter);
  // For example "E" is offset 4, bit 0x10, which kStatoK4 holds; "F" has no ring, and neither has
  // any letter outside "A".."N".
  return i >= 0 && (kStatoK4 & (1u << i)) != 0;
}

// Factor of the ±10 V stimulus: range 1 (±5 V) gives 0.5 and range 2 (±2 V) gives 0.2; any other
// value, including an index outside the table, gives 1.0.
double StimFactor(uint8_t voltageRange) {
  switch (voltageRange) {
    case 1: return 0.5;
    case 2: return 0.2;
    default: return 1.0;
  }
}

void SetSerial(char (&field)[8], const char* serial) {
  // All eight bytes are zeroed first, so a shorter or empty serial leaves the rest of the field
  // zero.
  std::memset(field, 0, sizeof field);
  Assign_Strings(field, StrIn::C(serial));
}

}  // namespace

void InitModule_StKPanel() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
    InitModule_Hooks();
    InitModule_TellTaleFile();
    InitModule_StKEEPROM();
  }
  // Reset on every call, not only the first.
  Assign_Strings(KnownVersions_StKPanel, "A, B, C, D, E, F, G, H, I, J, K, L, M, N");
  Initialized_StKPanel = false;
}

bool KnownVersion_StKPanel(char letter) {
  // Refused before the search, since the list holds commas and blanks between its letters.
  if (letter == ',' || letter == ' ' || letter == '\0') return false;
  // Bounded at 80, the list's capacity, as well as at its terminating zero.
  for (int32_t i = 0; i < 80 && KnownVersions_StKPanel[i] != '\0'; ++i)
    if (KnownVersions_StKPanel[i] == letter) return true;
  return false;
}

void ADBoardToVersion_StKPanel(uint8_t interfaceType, char& letter) {
  if (interfaceType == kUSBInterface) {
    // A letter outside the set of its interface is replaced, not refused.
    if (letter < 'I' || letter > 'N') letter = 'I';
  } else if (letter < 'A' || letter > 'H') {
    letter = 'F';
  }
}

void VersionToName_StKPanel(char letter, StrOut name) {
  const int32_t i = LetterIndex(letter);
  // A letter outside "A".."N" gives bit 0, which matches no mask, so the name falls back to
  // "StatoK".
  const uint32_t bit = i >= 0 ? 1u << i : 0;
  if (kStatoK1 & bit)
    Assign_Strings(name, "StatoK1");
  else if (kStatoK9 & bit)
    Assign_Strings(name, "StatoK9");
  else if (kStatoK4 & bit)
    Assign_Strings(name, "StatoK4");
  else
    Assign_Strings(name, "StatoK");
  // A letter "A".."H" also gets the suffix when the live interface is of type 3.
  if ((letter >= 'I' && letter <= 'N') || State_StatoTypes.InterfaceKind == kUSBInterface)
    Concat_Strings(name, "_USB");
}

void VersionToStateFields_StKPanel(StatoState& state) {
  if (state.ModelCode < StatoKUSB_StatoModelCode || state.ModelCode > StatoLLocal_StatoModelCode) return;
  const char letter = state.BoardVersion;
  const int32_t i = LetterIndex(letter);
  const bool ring = HasRing(letter);
  state.K.HardwareOptions = i >= 0 ? kOptions[i] : kOtherOptions;
  state.DualChannel = ring;
  // Channel 1 is the ring; its record takes the ring channel's AD/DA numbers.
  const bool ringRecord = state.ActiveChannel == 1;
  // Letters up to "E" are wired differently from later ones: a ring head "E" puts the disk on ADC
  // 1/0 and DAC 0, while a ring head "H" keeps the disk on ADC 6/5 and DAC 3, like a head without
  // a ring.
  if (letter <= 'E') {
    if (!ring) {
      state.ImonAdc = 6, state.VmonAdc = 5, state.StimDac = 3;
    } else if (ringRecord) {
      state.ImonAdc = 3, state.VmonAdc = 2, state.StimDac = 1;
    } else {
      state.ImonAdc = 1, state.VmonAdc = 0, state.StimDac = 0;
    }
  } else if (ringRecord) {
    state.ImonAdc = 4, state.VmonAdc = 3, state.StimDac = 2;
  } else {
    state.ImonAdc = 6, state.VmonAdc = 5, state.StimDac = 3;
  }
  state.MuxAdc = 7;
  state.CommandOut = 9;
  state.CommandIn = 17;
  // Test DA channel 10 exists only on the type-3 interface.
  state.TestDac = State_StatoTypes.InterfaceKind == kUSBInterface ? 10 : 0;
  state.StatusWord = state.ModelCode >= StatoK_StatoModelCode ? 0 : 1;
  // Taken from the record's own range, so each channel copy keeps the gain of its own range.
  state.CurrentGain = RealCurrentGain_StKPanel(state.K.CurrentRange);
}

void AssignVersion_StKPanel(char letter) {
  StatoState& live = State_StatoTypes;
  live.BoardVersion = letter;
  Scale_StKScale.BoardVersion = letter;
  // The live state is derived with its own active channel; each copy gets its channel number
  // first, so the ring copy takes the ring AD/DA numbers.
  VersionToStateFields_StKPanel(live);
  for (uint8_t ch = 0; ch < 2; ++ch) {
    StatoState& copy = States_StatoTypes[ch];
    copy.ActiveChannel = ch;
    copy.BoardVersion = letter;
    std::memcpy(copy.SerialNumber, live.SerialNumber, sizeof copy.SerialNumber);
    copy.ModelCode = live.ModelCode;
    copy.InterfaceKind = live.InterfaceKind;
    // Only the disk copy (channel 0) carries the booster.
    copy.BoosterPresent = ch == 0 ? live.BoosterPresent : 0;
    copy.BoosterActive = ch == 0 ? live.BoosterActive : false;
    VersionToStateFields_StKPanel(copy);
  }
  Scales_StKScale[0].BoardVersion = letter;
  Scales_StKScale[1].BoardVersion = letter;
}

bool ReadSerialString_StKPanel() {
  // The read runs with the disk channel active; the ring is made active again only after the new
  // serial and letter are installed.
  const bool wasRing = State_StatoTypes.ActiveChannel == 1;
  if (wasRing) SetActiveAmpl_StKPanel(0);
  char text[17] = "";
  // A tell-tale file takes precedence over the EEPROM, and its text is echoed to the log.
  bool obtained = FirstLine_TellTaleFile("StatoKVersion.On", text);
  if (obtained) {
    WriteString_Hooks("FileVersion: \"");
    WriteString_Hooks(text);
    WriteLn_Hooks();
    WriteLine_Hooks("\"");
  } else {
    obtained = ReadVersion_StKEEPROM(text);
  }
  bool accepted = false;
  if (obtained) {
    // A valid string is six serial characters followed by the letter; for example "123456F" gives
    // the serial "123456" and the letter "F".
    if (Length_Strings(text) != 7)
      Error_StatoTypes = kStringFaulty;
    else if (!KnownVersion_StKPanel(text[6]))
      Error_StatoTypes = kUnknownVersion;
    else
      accepted = true;
  }
  // Stays empty unless the string was accepted.
  char serial[8] = "";
  char letter;
  if (accepted) {
    letter = text[6];
    std::memcpy(serial, text, 6);
  } else {
    // The letter is guessed from the interface and the ring flag: a non-zero interface kind gives
    // "K" with a ring and "I" without, kind 0 gives "H" or "F".
    const bool ring = State_StatoTypes.DualChannel;
    if (State_StatoTypes.InterfaceKind != 0)
      letter = ring ? 'K' : 'I';
    else
      letter = ring ? 'H' : 'F';
  }
  // The serial is written everywhere the letter goes, so the channel copies and scale records
  // match the live state.
  SetSerial(State_StatoTypes.SerialNumber, serial);
  SetSerial(States_StatoTypes[0].SerialNumber, serial);
  SetSerial(States_StatoTypes[1].SerialNumber, serial);
  SetSerial(Scale_StKScale.SerialNumber, serial);
  SetSerial(Scales_StKScale[0].SerialNumber, serial);
  SetSerial(Scales_StKScale[1].SerialNumber, serial);
  AssignVersion_StKPanel(letter);
  if (wasRing) SetActiveAmpl_StKPanel(1);
  return accepted;
}

void DecodeCurrentGain_StKPanel(uint8_t range, StrOut text) {
  Assign_Strings(text, StrIn::C(range <= kLastRange_CurrentRange ? kRangeText[range] : "???"));
}

double RealCurrentGain_StKPanel(uint8_t range) {
  // Range 0 gives 1.0 from the table, the same value as an unknown index.
  return range <= kLastRange_CurrentRange ? kGain[range] : 1.0;
}

double MaxOutput_StKPanel() {
  const StatoState& s = State_StatoTypes;
  // In amperes; an unknown range falls back to 2.0, the full scale of range 0.
  if (s.AmplMode == 1) return s.K.CurrentRange <= kLastRange_CurrentRange ? kFullScale[s.K.CurrentRange] : 2.0;
  // For example voltage range 1 gives 10.24 × 0.5 = 5.12 V.
  return 10.24 * StimFactor(s.K.VoltageRange);
}

double VoltageFilterToBandidth_StKPanel(uint8_t index, bool preAmplifierOn) {
  switch (index) {
    case 0: return 10.0;
    case 1: return 100.0;
    case 2: return 1000.0;
    // Index 3 and any higher index.
    default: return preAmplifierOn ? 1e5 : 1e6;
  }
}

double GetVoltageStimFactor_StKPanel() { return StimFactor(State_StatoTypes.K.VoltageRange); }
