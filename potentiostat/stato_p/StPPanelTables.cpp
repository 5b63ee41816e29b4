/*
 * Holds the fixed tables of the Stato P panel: index-to-value maps for output gains, filter
 * bandwidths and model cells, the text and feedback/gain pair of each current range, and the
 * board-letter rules. VersionToStateFields_StPPanel derives the dual-channel flag, the amplifier
 * board flag and the converter numbers of a record from its board letter and active channel. The
 * VexaT helpers then read that amplifier board flag.
 */
#include <cstring>

#include "potentiostat/stato_p/StPPanel.h"

// Holds the letters accepted by KnownVersion_StPPanel, up to 80 characters plus the terminator.
char KnownVersions_StPPanel[81] = "A,B,C";

namespace {

// One current range: its text, the feedback index passed to RealFeedback_StPPanel, and the gain
// index for CurrOutAmplGainToFactor_StPPanel.
struct RangeRow {
  const char* text;
  int8_t feedback;
  int8_t gain;
};
// Indexed by range: 0..11 go through CurrentRangeToFactors_StPPanel, while 12 and 13 supply only
// their text here.
constexpr RangeRow kRanges[14] = {
    {"2A", 0, 0},     {"1A", 0, 0},    {"100mA", 0, 0}, {"20mA", 0, 1},  {"2mA", 0, 2},
    {"1mA", 1, 0},    {"200uA", 1, 1}, {"20uA", 1, 2},  {"10uA", 2, 0},  {"2uA", 2, 1},
    {"200nA", 2, 2},  {"20nA", 2, 3},  {"20A", 0, 0},   {"50A", 0, 0},
};

}  // namespace

double CurrOutAmplGainToFactor_StPPanel(int32_t index) {
  constexpr double kTable[4] = {1, 5, 50, 500};
  // Indices outside 0..3 give 0.
  return index >= 0 && index < 4 ? kTable[index] : 0;
}

double FilterToBandwidth_StPPanel(int32_t index) {
  constexpr double kTable[7] = {20, 600, 2e3, 6e3, 20e3, 60e3, 200e3};
  // Indices outside 0..6 give 500e3; for example, 7 and -1 both read 500e3.
  return index >= 0 && index < 7 ? kTable[index] : 500e3;
}

double ModelCellToOhm_StPPanel(int32_t index) {
  switch (index) {
    case 1: return 100;
    case 2: return 10e3;
    case 3: return 1e6;
    default: return 0;
  }
}

double MinCurrentBandwidth_StPPanel() { return FilterToBandwidth_StPPanel(0); }

bool KnownVersion_StPPanel(char letter) {
  // Separators and NUL are refused because strchr would find them in the list; for 0 it finds the
  // terminator.
  if (letter == ',' || letter == ' ' || letter == 0) return false;
  return std::strchr(KnownVersions_StPPanel, letter) != nullptr;
}

void VersionToName_StPPanel(char letter, StrOut name) {
  switch (letter) {
    case 'A': Assign_Strings(name, "StatoP1_USB"); break;
    case 'B': Assign_Strings(name, "StatoP2_USB"); break;
    case 'C': Assign_Strings(name, "StatoP8_USB"); break;
    // Letters other than A, B and C get the generic name.
    default: Assign_Strings(name, "StatoP_USB"); break;
  }
}

void VersionToStateFields_StPPanel(StatoState& s) {
  // Records of other models are left unchanged.
  if (s.ModelCode != StatoP_StatoModelCode) return;
  s.DualChannel = false;
  s.P.HardwareOptions = 0;
  // 'C' is dual with the amplifier board and 'B' is dual without it. Any other letter is
  // single-channel, with AmplifierBoard left as it was.
  if (s.BoardVersion == 'C') {
    s.DualChannel = true;
    s.P.AmplifierBoard = true;
  } else if (s.BoardVersion == 'B') {
    s.DualChannel = true;
    s.P.AmplifierBoard = false;
  }
  // Channel 1 uses ADCs 4 and 3 and stimulus DAC 2; any other channel uses 6, 5 and 3.
  const bool second = s.ActiveChannel == 1;
  s.ImonAdc = second ? 4 : 6;
  s.VmonAdc = second ? 3 : 5;
  s.StimDac = second ? 2 : 3;
  s.TestDac = 10;
  s.MuxAdc = 7;
  s.CommandOut = 9;
  s.CommandIn = 17;
  s.StatusWord = 1;
}

void DecodeCurrentGain_StPPanel(int32_t range, StrOut text) {
  Assign_Strings(text, StrIn::C(range >= 0 && range < 14 ? kRanges[range].text : "???"));
}

void CurrentRangeToFactors_StPPanel(int32_t& range, int32_t& feedback, int32_t& gain) {
  // Ranges outside 0..11 are rewritten to 1 in the caller's variable, so 12 becomes 1 with
  // feedback 0 and gain 0.
  if (range > 11 || range < 0) range = 1;
  feedback = kRanges[range].feedback;
  gain = kRanges[range].gain;
}

double RealCurrentGain_StPPanel(int32_t range) {
  // Ranges 12 and 13 have fixed gains and are handled before the clamp. For example, range 6 gives
  // RealFeedback_StPPanel(1) times 5.
  if (range == 13) return 0.2;
  if (range == 12) return 0.5;
  int32_t r = range, feedback, gain;
  CurrentRangeToFactors_StPPanel(r, feedback, gain);
  return RealFeedback_StPPanel(feedback) * CurrOutAmplGainToFactor_StPPanel(gain);
}

// The board letter is ignored: range 2 (100mA) is the largest current and range 11 (20nA) the
// smallest, so the self-test tables cover ranges 2..11.
int32_t MinCurrentRange_StPPanel(char) { return 11; }
int32_t MaxCurrentRange_StPPanel(char) { return 2; }

bool VexaT_is_Present_StPPanel() { return State_StatoTypes.P.AmplifierBoard; }
bool VexaT_is_Active_StPPanel() { return State_StatoTypes.ActiveChannel == 1 && VexaT_is_Present_StPPanel(); }
bool VexaT_is_Active_State_StPPanel(const StatoState& s) { return s.ChannelIndex == 1 && s.P.AmplifierBoard; }
// Channel 1 runs on board 2, and any other channel on board 1.
int32_t AmplifierToBoard_StPPanel(int32_t channel) { return channel == 1 ? 2 : 1; }
