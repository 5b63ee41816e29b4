/*
 * Checks the board-letter tables and the version string: each letter's model name, option bits,
 * ring flag and converter channels; how letters are corrected for the interface type; how the
 * serial and letter are read from the version switch file or guessed when it fails; and the range
 * texts, gains and full scales. Name and Version are small helpers: one renders a letter's name
 * into a 16-byte buffer, the other writes the switch file with a trailing newline. Most tables are
 * filled through VersionToStateFields on a zeroed record.
 */
#include <cmath>
#include <string>

#include "StatoKFixture.h"

namespace {

class StKPanelTest : public StatoKFixture {
 protected:
  static std::string Name(char letter) {
    char name[16];
    VersionToName_StKPanel(letter, name);
    return name;
  }
  void Version(const std::string& text) { temp_folder::Put(P("StatoKVersion.On"), text + "\n"); }
};

TEST_F(StKPanelTest, TheLetterGivesModelOptionsAndRing) {
  const struct {
    char letter;
    const char* name;
    uint16_t options;
    bool ring;
  } cases[] = {
      {'A', "StatoK1", 28, false},      {'B', "StatoK9", 13, false},      {'C', "StatoK1", 26, false},
      {'D', "StatoK9", 11, false},      {'E', "StatoK4", 26, true},       {'F', "StatoK1", 26, false},
      {'G', "StatoK9", 11, false},      {'H', "StatoK4", 26, true},       {'I', "StatoK1_USB", 26, false},
      {'J', "StatoK9_USB", 11, false},  {'K', "StatoK4_USB", 26, true},   {'L', "StatoK1_USB", 250, false},
      {'M', "StatoK9_USB", 235, false}, {'N', "StatoK4_USB", 250, true},  {'O', "StatoK", 26, false},
      {'\0', "StatoK", 26, false},      {'a', "StatoK", 26, false},
  };
  for (const auto& c : cases) {
    StatoState s = {};
    s.ModelCode = StatoK_StatoModelCode;
    s.BoardVersion = c.letter;
    VersionToStateFields_StKPanel(s);
    EXPECT_EQ(c.name, Name(c.letter)) << c.letter;
    EXPECT_EQ(c.options, s.K.HardwareOptions) << c.letter;
    EXPECT_EQ(c.ring, s.DualChannel) << c.letter;
  }
  // With interface kind 3, every name gets the suffix, even for an unknown letter.
  State_StatoTypes.InterfaceKind = 3;  // the Loxar D: every name gets "_USB"
  EXPECT_EQ("StatoK1_USB", Name('C'));
  EXPECT_EQ("StatoK_USB", Name('Z'));
  char small[8];
  // Only the first seven bytes of the 8-byte buffer are compared, so the check covers the name and
  // not how the suffix or terminator is cut.
  VersionToName_StKPanel('C', small);
  EXPECT_EQ("StatoK1", std::string(small, 7));
}

TEST_F(StKPanelTest, ChannelAssignmentByLetterAndChannel) {
  const struct {
    char letter;
    uint8_t active;
    int16_t imon, vmon, stim;
  } cases[] = {
      {'A', 0, 6, 5, 3}, {'A', 1, 6, 5, 3}, {'E', 1, 3, 2, 1}, {'E', 0, 1, 0, 0},
      {'H', 1, 4, 3, 2}, {'H', 0, 6, 5, 3}, {'N', 1, 4, 3, 2}, {'F', 0, 6, 5, 3},
  };
  for (const auto& c : cases) {
    StatoState s = {};
    s.ModelCode = StatoK_StatoModelCode;
    s.BoardVersion = c.letter;
    s.ActiveChannel = c.active;
    s.K.CurrentRange = 5;
    VersionToStateFields_StKPanel(s);
    EXPECT_EQ(c.imon, s.ImonAdc) << c.letter << int(c.active);
    EXPECT_EQ(c.vmon, s.VmonAdc) << c.letter << int(c.active);
    EXPECT_EQ(c.stim, s.StimDac) << c.letter << int(c.active);
    EXPECT_EQ(7, s.MuxAdc);
    EXPECT_EQ(9, s.CommandOut);
    EXPECT_EQ(17, s.CommandIn);
    EXPECT_EQ(0, s.TestDac);
    EXPECT_EQ(0, s.StatusWord);
    // 1e5 is the gain of range 5, which each row sets.
    EXPECT_EQ(1e5, s.CurrentGain);
  }
  State_StatoTypes.InterfaceKind = 3;
  StatoState usb = {};
  usb.ModelCode = StatoKUSB_StatoModelCode;
  usb.BoardVersion = 'L';
  VersionToStateFields_StKPanel(usb);
  EXPECT_EQ(10, usb.TestDac);
  EXPECT_EQ(1, usb.StatusWord);
  // For model codes other than K, no field is filled in.
  for (StatoModelCode other : {StatoModelCode(0), StatoC5_StatoModelCode, StatoP_StatoModelCode}) {
    StatoState s = {};
    s.ModelCode = other;
    s.BoardVersion = 'E';
    VersionToStateFields_StKPanel(s);
    EXPECT_EQ(0, s.CommandOut) << int(other);  // left alone
  }
}

TEST_F(StKPanelTest, LettersMadePlausibleAndKnown) {
  const struct {
    uint8_t type;
    char in, out;
  } boards[] = {{3, 'E', 'I'}, {0, 'L', 'F'}, {3, 'K', 'K'}, {0, 'C', 'C'}, {3, '\0', 'I'}, {1, 'Z', 'F'}, {3, 'O', 'I'}};
  for (const auto& b : boards) {
    char letter = b.in;
    ADBoardToVersion_StKPanel(b.type, letter);
    EXPECT_EQ(b.out, letter) << int(b.type) << b.in;
  }
  for (char known : {'A', 'H', 'N'}) EXPECT_TRUE(KnownVersion_StKPanel(known)) << known;
  for (char unknown : {',', ' ', '\0', 'a', 'Z', 'O'}) EXPECT_FALSE(KnownVersion_StKPanel(unknown)) << int(unknown);
}

TEST_F(StKPanelTest, ReadSerialStringFromTheSwitchFile) {
  State_StatoTypes.ActiveChannel = 1;
  // The text is six serial digits followed by the board letter.
  Version("123456E");
  EXPECT_TRUE(ReadSerialString_StKPanel());
  EXPECT_EQ(0, Error_StatoTypes);
  EXPECT_STREQ("123456", State_StatoTypes.SerialNumber);
  EXPECT_EQ('E', State_StatoTypes.BoardVersion);
  EXPECT_EQ(26, State_StatoTypes.K.HardwareOptions);
  EXPECT_TRUE(State_StatoTypes.DualChannel);
  // Reading the version keeps the active channel, so the ring's record gets the ring inputs
  // (ImonAdc 3 on 'E').
  EXPECT_EQ(1, State_StatoTypes.ActiveChannel);  // back on the ring
  EXPECT_EQ("StatoK4", Name(State_StatoTypes.BoardVersion));
  for (const StatoState& copy : States_StatoTypes) {
    EXPECT_STREQ("123456", copy.SerialNumber);
    EXPECT_EQ('E', copy.BoardVersion);
  }
  EXPECT_EQ(1, States_StatoTypes[1].ActiveChannel);
  EXPECT_EQ(3, States_StatoTypes[1].ImonAdc);
  for (const StatoKScale* s : {&Scale_StKScale, &Scales_StKScale[0], &Scales_StKScale[1]}) {
    EXPECT_STREQ("123456", s->SerialNumber);
    EXPECT_EQ('E', s->BoardVersion);
  }
  ASSERT_LE(2u, DefaultLines_Hooks.size());
  // The last two hook lines hold the version as read, split before the closing quote.
  EXPECT_EQ("FileVersion: \"123456E", DefaultLines_Hooks[DefaultLines_Hooks.size() - 2]);
  EXPECT_EQ("\"", DefaultLines_Hooks.back());
}

TEST_F(StKPanelTest, FaultyVersionStringsGiveTheirCodeAndAGuessedLetter) {
  const struct {
    std::string text;
    StatoErrorCode code;
  } cases[] = {
      {"123456X", 10}, {"123456,", 10}, {"123456 ", 10}, {"123456", 6},   {"", 6},
      {"12345678", 6}, {"0123456789ABCDEF", 6},         {std::string("123\0" "456E", 8), 6},
  };
  for (const auto& c : cases) {
    Letter('F');
    Error_StatoTypes = 0;
    Version(c.text);
    EXPECT_FALSE(ReadSerialString_StKPanel()) << c.text;
    EXPECT_EQ(c.code, Error_StatoTypes) << c.text;
    EXPECT_STREQ("", State_StatoTypes.SerialNumber) << c.text;
    EXPECT_EQ('F', State_StatoTypes.BoardVersion) << c.text;
  }
  // No switch file and no EEPROM on the lines: the idle line reads as a
  // text that is no version (code 6), and the letter is guessed from the
  // interface type and the ring flag.
  std::remove(P("StatoKVersion.On").c_str());
  const struct {
    uint8_t type;
    bool ring;
    char letter;
  } guesses[] = {{0, false, 'F'}, {0, true, 'H'}, {3, false, 'I'}, {2, true, 'K'}};
  for (const auto& g : guesses) {
    Error_StatoTypes = 0;
    State_StatoTypes.InterfaceKind = g.type;
    State_StatoTypes.DualChannel = g.ring;
    EXPECT_FALSE(ReadSerialString_StKPanel());
    EXPECT_EQ(6, Error_StatoTypes);
    EXPECT_EQ(g.letter, State_StatoTypes.BoardVersion) << int(g.type) << g.ring;
  }
}

TEST_F(StKPanelTest, AssignVersionGivesTheBoosterToTheDiskCopyOnly) {
  // The booster settings go only to the disk copy; the interface kind and the letter's channels
  // and options go to both copies.
  State_StatoTypes.BoosterPresent = 2;
  State_StatoTypes.BoosterActive = true;
  State_StatoTypes.InterfaceKind = 3;
  AssignVersion_StKPanel('N');
  EXPECT_EQ(2, States_StatoTypes[0].BoosterPresent);
  EXPECT_TRUE(States_StatoTypes[0].BoosterActive);
  EXPECT_EQ(0, States_StatoTypes[1].BoosterPresent);
  EXPECT_FALSE(States_StatoTypes[1].BoosterActive);
  EXPECT_EQ(3, States_StatoTypes[1].InterfaceKind);
  EXPECT_EQ(4, States_StatoTypes[1].ImonAdc);
  EXPECT_EQ(6, States_StatoTypes[0].ImonAdc);
  EXPECT_EQ(250, States_StatoTypes[1].K.HardwareOptions);
  EXPECT_EQ('N', Scales_StKScale[1].BoardVersion);
}

TEST_F(StKPanelTest, RangeTextsGainsAndFullScales) {
  const struct {
    uint8_t range;
    const char* text;
    double gain;
    double full;
  } cases[] = {
      {0, "2A", 1, 2},         {1, "1A", 10, 1},          {2, "100mA", 100, 0.1},    {3, "10mA", 1e3, 0.01},
      {4, "1mA", 1e4, 1e-3},   {5, "100uA", 1e5, 1e-4},   {6, "10uA", 1e6, 1e-5},    {7, "1uA", 1e7, 1e-6},
      {8, "100nA", 1e8, 1e-7}, {9, "10nA", 1e9, 1e-8},    {11, "100pA", 1e11, 1e-10}, {12, "20A", 0.5, 20},
      {13, "50A", 0.2, 50},    {14, "???", 1.0, 2.0},     {255, "???", 1.0, 2.0},
  };
  // In mode 1 MaxOutput gives the full-scale current of the current range; mode 0 below gives the
  // voltage range's full scale.
  State_StatoTypes.AmplMode = 1;
  for (const auto& c : cases) {
    char text[8];
    DecodeCurrentGain_StKPanel(c.range, text);
    EXPECT_STREQ(c.text, text) << int(c.range);
    EXPECT_EQ(c.gain, RealCurrentGain_StKPanel(c.range)) << int(c.range);
    State_StatoTypes.K.CurrentRange = c.range;
    EXPECT_EQ(c.full, MaxOutput_StKPanel()) << int(c.range);
  }
  State_StatoTypes.K.CurrentRange = 10;
  const double nA = MaxOutput_StKPanel();
  EXPECT_GT(nA, 1e-9);
  // Range 10 lands just above 1 nA instead of exactly on it, so it is checked within a relative
  // 1e-14.
  EXPECT_LT(nA, 1e-9 * (1 + 1e-14));
  State_StatoTypes.AmplMode = 0;
  const double volts[] = {10.24, 5.12, 2.048, 10.24, 10.24};
  for (uint8_t r = 0; r < 5; ++r) {
    State_StatoTypes.K.VoltageRange = r == 4 ? 255 : r;
    EXPECT_DOUBLE_EQ(volts[r], MaxOutput_StKPanel()) << int(r);
  }
  const double bandwidths[] = {10, 100, 1000, 1e6, 1e6};
  // Filters 0–3 map to 10 Hz–1 MHz, and 255 falls back to 1 MHz; with the flag set, filter 3 gives
  // 100 kHz while filter 0 stays 10 Hz.
  for (uint8_t i = 0; i < 5; ++i) EXPECT_EQ(bandwidths[i], VoltageFilterToBandidth_StKPanel(i == 4 ? 255 : i, false));
  EXPECT_EQ(1e5, VoltageFilterToBandidth_StKPanel(3, true));
  EXPECT_EQ(10, VoltageFilterToBandidth_StKPanel(0, true));
}

}  // namespace
