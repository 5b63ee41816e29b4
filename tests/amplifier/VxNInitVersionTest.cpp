// The board's version letter and option mask from a version string, the
// letter against the interface, the error texts and the messages of
// refused files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInitVersion.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNTypes.h"
#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "tests/window/ScreenLinesFixture.h"
#include "window/TermIO.h"

namespace {

// Tests the parsing of the version string from the tell-tale file of the current interface kind
// into a letter, a serial, a board count and an emulation flag. It also tests the table from
// letter to hardware option mask, the replacement of a letter that does not suit the interface,
// the error texts, the conflict messages for refused files, and the forcing of a letter into the
// state. SetUp initializes the base, scale defaults and panel modules and zeroes the error code.
// Version picks the interface kind before writing the file, since kind and file name go together:
// kind 2 uses VxTVersion.On and kind 0 uses VxNVersion.On.
class VxNInitVersionTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_VxNBase();
    LoadDefaults_VxNScale();
    InitModule_VxNPanel();
    Error_VxNError = 0;
  }
  // The version line of the interface kind's tell-tale file.
  void Version(uint8_t interfaceKind, const char* file, const std::string& line) {
    ADBoard_VxNBase = interfaceKind;
    temp_folder::Put(P(file), line + "\n");
  }
};

TEST_F(VxNInitVersionTest, VersionStringGivesLetterSerialAndBoards) {
  struct Row {
    const char* line;
    bool ok;
    uint8_t error;
    char letter;
    int32_t boards;
  };
  // A missing digit or an extra one gives 7, a board count of 0 or 5 gives 8, and an unknown or
  // lower-case letter gives 14. Without a count the board count is 1.
  const Row rows[] = {
      {"123456E3", true, 0, 'E', 3}, {"123456E", true, 0, 'E', 1}, {"123456E5", false, 8, 0, 0},
      {"123456V", false, 14, 0, 0},  {"12345E", false, 7, 0, 0},   {"123456e", false, 14, 0, 0},
      {"123456E30", false, 7, 0, 0}, {"123456E0", false, 8, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Version(2, "VxTVersion.On", r.line);
    // Reset on each row because failing rows set the code.
    Error_VxNError = 0;
    // Start values that no parse result would produce, so that overwriting is visible.
    char serial[16] = "x";
    char letter = 'x';
    bool serialRead = false;
    EXPECT_EQ(r.ok, ReadFromEEPROM_VxNInit(serial, letter, serialRead));
    EXPECT_EQ(r.error, Error_VxNError);
    if (!r.ok) continue;
    EXPECT_EQ(r.letter, letter);
    EXPECT_STREQ("123456", serial);
    EXPECT_TRUE(serialRead);
    EXPECT_EQ(r.boards, FirstRackBoards_VxNBase);
    EXPECT_EQ(r.boards, VxNBoards_VxNBase);
    // In these rows, the multi-board flag is set exactly when there is more than one board.
    EXPECT_EQ(r.boards > 1, IsVexaNN_VxNBase);
  }
}

TEST_F(VxNInitVersionTest, EmulatedBoardsAndTheirMasks) {
  // The trailing 'x' turns on emulation of two boards. The same letter gives mask 0x003E with
  // emulation and 0x007E without it.
  Version(0, "VxNVersion.On", "123456D2x");
  char serial[16];
  char letter = 0;
  bool serialRead = false;
  ASSERT_TRUE(ReadFromEEPROM_VxNInit(serial, letter, serialRead));
  EXPECT_TRUE(EmulateVexaNN_VxNBase);
  EXPECT_EQ(2, VxNBoards_VxNBase);
  EXPECT_EQ('D', letter);
  uint16_t mask = 0;
  ASSERT_TRUE(BoardVersionToHardwareVersion_VxNInit(letter, mask));
  EXPECT_EQ(0x003E, mask);
  Version(0, "VxNVersion.On", "123456D2");
  ASSERT_TRUE(ReadFromEEPROM_VxNInit(serial, letter, serialRead));
  EXPECT_FALSE(EmulateVexaNN_VxNBase);
  ASSERT_TRUE(BoardVersionToHardwareVersion_VxNInit(letter, mask));
  EXPECT_EQ(0x007E, mask);
  struct Mask {
    char letter;
    uint16_t mask;
  };
  // This letter table holds for a single board; with the multi-board flag set, 'A' gives 0x0070
  // instead of 0x30.
  IsVexaNN_VxNBase = false;
  for (const Mask& m : {Mask{'A', 0x30}, Mask{'B', 0x32}, Mask{'C', 0x1E}, Mask{'E', 0x1FE}, Mask{'L', 0x3FE},
                        Mask{'O', 0x1FFE}, Mask{'P', 0x31}, Mask{'S', 0x3FFE}, Mask{'Y', 0x7FFE}, Mask{'Z', 0x2E}}) {
    ASSERT_TRUE(BoardVersionToHardwareVersion_VxNInit(m.letter, mask));
    EXPECT_EQ(m.mask, mask) << m.letter;
  }
  IsVexaNN_VxNBase = true;
  ASSERT_TRUE(BoardVersionToHardwareVersion_VxNInit('A', mask));
  EXPECT_EQ(0x0070, mask);
  // Unknown letters, including lower case, a digit and zero, are refused with code 14 and leave
  // the caller's mask at its sentinel value.
  for (char bad : {'V', 'W', 'X', 'a', '0', char(0)}) {
    Error_VxNError = 0;
    mask = 0x1234;
    EXPECT_FALSE(BoardVersionToHardwareVersion_VxNInit(bad, mask));
    EXPECT_EQ(14, Error_VxNError);
    EXPECT_EQ(0x1234, mask);
  }
  EXPECT_FALSE(KnownVersion_VxNInit(','));
  EXPECT_FALSE(KnownVersion_VxNInit(' '));
  EXPECT_FALSE(KnownVersion_VxNInit('V'));
  EXPECT_TRUE(KnownVersion_VxNInit('Y'));
}

TEST_F(VxNInitVersionTest, LetterOfAnotherInterfaceIsReplacedAfterAnAlert) {
  // A headless backend, the terminal and the alert module are started so that the alert text can
  // be captured rather than shown.
  Start_PBackend(Headless_PBackend, 1024, 768);
  InitModule_TermIO();
  InitModule_Alert();
  Version(0, "VxNVersion.On", "123456T");
  char serial[16];
  char letter = 0;
  bool serialRead = false;
  // The first call empties any texts left over, so the later call sees only this read's alert.
  TakeAlertTexts();
  ASSERT_TRUE(ReadFromEEPROM_VxNInit(serial, letter, serialRead));
  // On interface kind 0, 'T' is replaced by 'D' after the alert; on kind 4 the same letter is
  // kept.
  EXPECT_EQ('D', letter);
  EXPECT_EQ(std::vector<std::string>{"Incorrect Version \"T\" for the Tanq-A."}, TakeAlertTexts());
  ADBoard_VxNBase = 4;
  letter = 'T';
  ValidVersionForAdBoard_VxNInit(letter);
  EXPECT_EQ('T', letter);
}

TEST_F(VxNInitVersionTest, ErrorTextsAndConflictMessages) {
  struct Row {
    uint8_t code;
    const char* text;
  };
  for (const Row& r : {Row{0, "no error"}, Row{2, "unknow error"}, Row{6, "mux-gain not OK"},
                       Row{27, "error while selecting amplifier board"}, Row{32, "not implemented"},
                       Row{33, "unknow error"}, Row{255, "unknow error"}}) {
    Error_VxNError = r.code;
    char text[128] = "VexaN initialization failed: ";
    // The text is appended to the prefix already in the buffer. Codes 2, 33 and 255 all give the
    // same fallback text.
    ErrorText_VxNInit(text);
    EXPECT_EQ(std::string("VexaN initialization failed: ") + r.text, text) << int(r.code);
  }
  // These act as the connected board's serial and letter, and the messages set them against the
  // file's 654321 and 'Y'.
  Assign_Strings(SerialNumber_VxNBase, StrIn::C("123456"));
  BoardVersion_VxNBase = 'T';
  const Row conflicts[] = {
      {9, "The Serial No (654321) in this SCALE file does not match the connected VexaN (123456)!"},
      {10, "The board version (Y) in this SCALE file does not match the connected VexaN (T)!"},
      {16, "This is not a SCALE file (file length mismatch)."},
      {17, "This is not a SCALE file (wrong file ID)."},
      {30, "CRC value of SCALE file is incorrect."},
      {31, "date of SCALE file is too old."},
      {15, "Code error (block too small)."},
      {0, "Error not defined (\"no error\"."},
      {33, "Unexpected error: 33 (SCALE)."},
  };
  // Code 0 and the unlisted code 33 also produce messages, so every code yields some text.
  for (const Row& r : conflicts) {
    Error_VxNError = r.code;
    char message[256];
    ConflictError_VxNInit("SCALE", "654321", 'Y', message);
    EXPECT_STREQ(r.text, message) << int(r.code);
  }
}

TEST_F(VxNInitVersionTest, ForcedLetterSetsMaskAndChannels) {
  MapActiveBoard_VxNBase = 1;
  MuxAdcMappedToAD7_VxNBase = true;
  // With map 1 and the multiplexer on AD 7, forcing 'Y' stores the letter and mask in both the
  // base and the state. The IMon channel becomes 4 and the test DAC 10.
  ForceState_VxNInit(0x7FFE, 'Y');
  EXPECT_EQ('Y', BoardVersion_VxNBase);
  EXPECT_EQ(0x7FFE, HardwareVersion_VxNBase);
  EXPECT_EQ('Y', State_VxNTypes.BoardVersion);
  EXPECT_TRUE(State_VxNTypes.HasVrefX2);
  EXPECT_EQ(4, State_VxNTypes.IMonAdc);
  EXPECT_EQ(10, State_VxNTypes.TestDac);
}

}  // namespace
