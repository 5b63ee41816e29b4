// Current-range table, board version letters and the fields they decide.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPScale.h"
#include "records/StatoTypes.h"

TEST(StPPanelTables, CurrentRanges) {
  // One row gives a range with its label, its feedback and output-gain indexes, and its real
  // current gain. The gain is the feedback resistance times the output gain factor, e.g. range 3:
  // 50 × 5 = 250, and range 11: 500000 × 500 = 250e6.
  struct Case {
    int range;
    const char* text;
    int feedback, gain;
    double currentGain;
  };
  const Case cases[] = {
      {0, "2A", 0, 0, 50},          {2, "100mA", 0, 0, 50},     {3, "20mA", 0, 1, 250},
      {4, "2mA", 0, 2, 2500},       {5, "1mA", 1, 0, 5000},     {7, "20uA", 1, 2, 250000},
      {8, "10uA", 2, 0, 500000},    {11, "20nA", 2, 3, 250e6},  {12, "20A", 0, 0, 0.5},
      {13, "50A", 0, 0, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    char text[16];
    DecodeCurrentGain_StPPanel(c.range, text);
    EXPECT_STREQ(text, c.text);
    // f and g start at -1 so that each expectation proves the call wrote them.
    int32_t r = c.range, f = -1, g = -1;
    CurrentRangeToFactors_StPPanel(r, f, g);
    // The conversion rewrites the range in place. Ranges above 11, the booster ranges 12 and 13,
    // come back as 1.
    EXPECT_EQ(r, c.range > 11 ? 1 : c.range);
    EXPECT_EQ(f, c.feedback);
    EXPECT_EQ(g, c.gain);
    EXPECT_DOUBLE_EQ(RealCurrentGain_StPPanel(c.range), c.currentGain);
  }
  char text[16];
  DecodeCurrentGain_StPPanel(200, text);
  EXPECT_STREQ(text, "???");
  int32_t r = 200, f, g;
  CurrentRangeToFactors_StPPanel(r, f, g);
  EXPECT_EQ(r, 1);
  // Range 11 is the limit for board A and range 2 for board C. Gain index 4 and model cell 4 are
  // past their tables and give 0, while filter 9 gives 500e3.
  EXPECT_EQ(MinCurrentRange_StPPanel('A'), 11);
  EXPECT_EQ(MaxCurrentRange_StPPanel('C'), 2);
  EXPECT_EQ(CurrOutAmplGainToFactor_StPPanel(4), 0);
  EXPECT_EQ(FilterToBandwidth_StPPanel(9), 500e3);
  EXPECT_EQ(MinCurrentBandwidth_StPPanel(), 20);
  EXPECT_EQ(ModelCellToOhm_StPPanel(4), 0);
}

TEST(StPPanelTables, VersionLettersDecideChannelsAndAssignment) {
  // Each letter is checked against its expected channel count, amplifier-board flag, model name
  // and monitor/stimulus numbers. Only 'B' with channel 1 active moves to 4, 3 and 2. An unknown
  // 'X' gets the one-channel fields and a plain name.
  struct Case {
    char letter;
    uint8_t active;
    bool two, p8;
    const char* name;
    int16_t imon, vmon, stim;
  };
  const Case cases[] = {
      {'A', 0, false, false, "StatoP1_USB", 6, 5, 3},
      {'B', 1, true, false, "StatoP2_USB", 4, 3, 2},
      {'C', 0, true, true, "StatoP8_USB", 6, 5, 3},
      {'X', 0, false, false, "StatoP_USB", 6, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    StatoState s;
    std::memset(&s, 0, sizeof s);
    s.ModelCode = StatoP_StatoModelCode;
    s.BoardVersion = c.letter;
    s.ActiveChannel = c.active;
    // DualChannel is preset to true and HardwareOptions to 5, so the expectations show that the
    // call rewrites both.
    s.DualChannel = true;
    s.P.HardwareOptions = 5;
    VersionToStateFields_StPPanel(s);
    EXPECT_EQ(s.DualChannel, c.two);
    EXPECT_EQ(s.P.AmplifierBoard, c.p8);
    EXPECT_EQ(s.P.HardwareOptions, 0);
    EXPECT_EQ(s.ImonAdc, c.imon);
    EXPECT_EQ(s.VmonAdc, c.vmon);
    EXPECT_EQ(s.StimDac, c.stim);
    // These five numbers are the same for every letter.
    EXPECT_EQ(s.TestDac, 10);
    EXPECT_EQ(s.MuxAdc, 7);
    EXPECT_EQ(s.CommandOut, 9);
    EXPECT_EQ(s.CommandIn, 17);
    EXPECT_EQ(s.StatusWord, 1);
    char name[16];
    VersionToName_StPPanel(c.letter, name);
    EXPECT_STREQ(name, c.name);
  }
  // With another model code the fields are left as zeroed: no second channel, CommandIn still 0.
  StatoState other;
  std::memset(&other, 0, sizeof other);
  other.ModelCode = StatoK_StatoModelCode;
  other.BoardVersion = 'B';
  VersionToStateFields_StPPanel(other);
  EXPECT_FALSE(other.DualChannel);
  EXPECT_EQ(other.CommandIn, 0);

  EXPECT_TRUE(KnownVersion_StPPanel('B'));
  // The comma and the space from the "A,B,C" list are not taken as letters.
  EXPECT_FALSE(KnownVersion_StPPanel(','));
  EXPECT_FALSE(KnownVersion_StPPanel(' '));
  EXPECT_FALSE(KnownVersion_StPPanel('D'));
}

namespace {
// The text the reader returns; null makes the read fail.
const char* version = nullptr;
// Replaces ReadVersion_StPPanel for these cases. It returns false when version is null, or copies
// version into text and returns true.
bool FakeVersion(StrOut text) {
  if (version == nullptr) return false;
  Assign_Strings(text, StrIn::C(version));
  return true;
}
}  // namespace

TEST(StPPanelIdentity, VersionStringGivesLetterSerialAndError) {
  // A good string is six serial characters and a board letter. A missing letter gives error 6 and
  // an unknown one error 10. A failed read gives error 0, and every failure leaves letter 'B', an
  // empty serial and two channels.
  struct Case {
    const char* text;
    bool ok;
    char letter;
    const char* serial;
    int error;
    bool two, p8;
  };
  const Case cases[] = {
      {"123456C", true, 'C', "123456", 0, true, true},
      {"123456A", true, 'A', "123456", 0, false, false},
      {"123456", false, 'B', "", 6, true, false},
      {"123456X", false, 'B', "", 10, true, false},
      {"", false, 'B', "", 6, true, false},
      {nullptr, false, 'B', "", 0, true, false},  // nothing could be read
  };
  // The head's reader is saved here and restored after the loop so later tests read through it
  // again.
  const ReadVersionProc_StPPanel head = ReadVersion_StPPanel;
  ReadVersion_StPPanel = FakeVersion;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "none");
    // Each case restarts the modules and zeroes the stored states, so no case sees a serial or
    // letter left by the one before.
    InitModule_StatoTypes();
    std::memset(States_StatoTypes, 0, sizeof States_StatoTypes);
    InitModule_StPScale();
    State_StatoTypes.ModelCode = StatoP_StatoModelCode;
    State_StatoTypes.BoosterPresent = 1;
    Error_StatoTypes = 0;
    version = c.text;
    EXPECT_EQ(ReadSerialString_StPPanel(), c.ok);
    EXPECT_EQ(State_StatoTypes.BoardVersion, c.letter);
    EXPECT_STREQ(State_StatoTypes.SerialNumber, c.serial);
    EXPECT_STREQ(Scales_StPScale[1].SerialNumber, c.serial);
    EXPECT_EQ(Scales_StPScale[1].BoardVersion, c.letter);
    EXPECT_EQ(Error_StatoTypes, c.error);
    EXPECT_EQ(State_StatoTypes.DualChannel, c.two);
    EXPECT_EQ(State_StatoTypes.P.AmplifierBoard, c.p8);
    // Whatever the string, stored channel 1 is set up as channel 1 on stimulus DAC 2 with no
    // booster, while channel 0 keeps the booster found.
    EXPECT_EQ(States_StatoTypes[1].ActiveChannel, 1);
    EXPECT_EQ(States_StatoTypes[1].StimDac, 2);
    EXPECT_EQ(States_StatoTypes[0].BoosterPresent, 1);
    EXPECT_EQ(States_StatoTypes[1].BoosterPresent, 0);
  }
  ReadVersion_StPPanel = head;
}
