// The check for life of an amplifier board on the simulated rack of a
// Loxar H: its multiplexer answers on AD 7 (supply, chip select, inverted
// stimulus), its EEPROM holds the version, scale and C-fast areas; the
// finishing step and the shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VexaNFiles.h"
#include "amplifier/VexaNInit.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "core/RealTime.h"
#include "daq/VelnorBoards.h"
#include "platform/PModal.h"
#include "platform/head/VexaNHeadSim.h"
#include "tests/window/ScreenLinesFixture.h"

namespace {

// Runs the amplifier's initialization and check for life against a simulated rack and amplifier
// head, then checks the globals, messages and codes it leaves. Rack configures the simulated rack
// and attaches a head, with or without EEPROM. Program writes a version string into that EEPROM
// through the program's own writers, and on a large EEPROM also the scale and C-fast areas.
// CheckForLife then runs the check, with chosen loaders for scale and C-fast files. Known fills
// the scale record and C-fast table with non-default values, and KnownIsLive tells whether those
// values are in memory now. NotFound3 and NotFound4 are the default loaders: they return 3 and 4
// without setting their outputs.
int32_t NotFound3(StrOut, uint8_t*&, int32_t&, bool) { return 3; }
int32_t NotFound4(StrOut, uint8_t*&, int32_t&, bool) { return 4; }

class VxNInitTest : public TanqFixture {
 protected:
  // Each test starts from freshly initialized modules, a zero error code and no queued dialog
  // answers. Codes and button presses from an earlier test therefore cannot carry over through
  // these globals.
  void SetUp() override {
    TanqFixture::SetUp();
    InitAllModules_VxNInit();
    Error_VxNError = 0;
    ClearAnswers_PModal();
  }
  void TearDown() override {
    // The selection is shut down first, while the simulated head is still attached, and only then
    // is the head detached and the base fixture torn down.
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
    TanqFixture::TearDown();
  }
  // A Loxar H whose rack holds the Stato P8 amplifier board as its board 1
  // (latched for board 0 of the program), answering as analog says.
  void Rack(bool eeprom, const VexaNAnalog_HeadSim& analog = Analog(), int32_t largeSize = 65536) {
    Configure_TanqSim(Board(TanqH_TanqSim));
    Attach_VexaNHeadSim(1, {'R', 'S'}, eeprom, ForBoard_EEPROMHeadSim(TanqH_TanqSim), largeSize);
    SetAnalog_VexaNHeadSim(analog);
    // The tests later compare the program's switch image with the simulated rack's board 1 because
    // of this mapping.
    MapActiveBoard_VxNBase = 1;
  }
  static VexaNAnalog_HeadSim Analog() { return VexaNAnalog_HeadSim{}; }
  // Writes the version and, on a large EEPROM, the scale and C-fast areas
  // through the program's own writers; then the interface is closed again.
  void Program(const char* version, bool large) {
    // ASSERT_TRUE inside a void helper returns only from Program. The calling test carries on
    // after a failed assertion here.
    ASSERT_TRUE(InitInterface_VxNAD(3, 2, false));
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
    // The state is set to board 0, with EEPROM kind 2 for a large part and 1 for a small one, and
    // letter 'S' to match the "123456S" strings the tests use. LoadTheState_VxNPanel then pushes
    // this state to the board before any writer runs.
    State_VxNTypes.Board = 0;
    State_VxNTypes.EEPROMKind = large ? 2 : 1;
    BoardVersion_VxNBase = 'S';
    LoadTheState_VxNPanel();
    // The length comes from strlen, so "123456S" is written as 7 characters with no terminator
    // counted.
    ASSERT_TRUE(WriteVersion_VxNEEPROM(version, static_cast<int32_t>(std::strlen(version)), large));
    if (large) {
      Known();
      char text[256];
      // 255 is passed as the size of the 256-byte buffer, which leaves room for the terminator; on
      // failure the writer's text is streamed into the assertion message.
      ASSERT_TRUE(WriteScale_VxNEEPROM(text, 255)) << text;
      ASSERT_TRUE(WriteCFast_VxNEEPROM(text, 255)) << text;
    }
    // The interface is closed, and the in-memory scale record and C-fast table go back to defaults
    // and zeros. A later KnownIsLive can then be true only if the check for life reads the data
    // back in.
    Shutdown_VxNAD();
    LoadDefaults_VxNScale();
    std::memset(CFastTable_VxNAuto, 0, sizeof CFastTable_VxNAuto);
  }
  // A scale record and C-fast table that differ from the defaults.
  static void Known() {
    LoadDefaults_VxNScale();
    Scale_VxNScale.CFastScale = 1.25;
    Scale_VxNScale.Ranges[1].RangeGain = 5.5e8;
    std::memcpy(Scale_VxNScale.SerialNumber, "123456", 6);
    Scale_VxNScale.BoardVersion = 'S';
    // Dated with the current time.
    ToAltDate_RealTime(GetTime_RealTime(), Scale_VxNScale.CalibrationDate, false, false);
    // The entries cycle through 0.5, 1.5, ... 6.5 and then start again. Entry 9, for example, is
    // 0.5 + 2 = 2.5, so every entry, including the last one checked below, has a known value.
    for (int32_t i = 0; i < kValues_CFastTable; ++i) CFastTable_VxNAuto[i] = 0.5f + static_cast<float>(i % 7);
  }
  // Only four values are compared: the C-fast scale, the gain of range 1, and the first and last
  // C-fast entries. The comparisons are exact, so the values must come back unchanged.
  static bool KnownIsLive() {
    return Scale_VxNScale.CFastScale == 1.25 && Scale_VxNScale.Ranges[1].RangeGain == 5.5e8 &&
           CFastTable_VxNAuto[0] == 0.5f && CFastTable_VxNAuto[kValues_CFastTable - 1] ==
                                                0.5f + static_cast<float>((kValues_CFastTable - 1) % 7);
  }
  // message receives the text of the first failure or success, while first and last receive the
  // first and last codes. load decides whether scale and C-fast data are sought at all.
  int32_t CheckForLife(bool load, LoadFileProc_VxNInit scale = NotFound3, LoadFileProc_VxNInit cfast = NotFound4) {
    return DoInitializeAndCheckForLife_VxNInit(message, first, last, 3, true, false, true, load, scale, cfast);
  }
  // Writes the version line, ending in a newline, into the tell-tale file in the temporary folder.
  void Version(const std::string& line) { temp_folder::Put(P("VxTVersion.On"), line + "\n"); }
  char message[256] = "";
  // Both start at -1 so that a test can see whether the check wrote them.
  int32_t first = -1, last = -1;
};

// The loaders are NotFound3/NotFound4, so a result of 0 shows that the version, serial, scale and
// C-fast data all came from the EEPROM that Program wrote.
TEST_F(VxNInitTest, BoardWithEEPROMStartsWithItsScaleAndCFastData) {
  Rack(true);
  Program("123456S", true);
  // False before the check, so the true seen afterwards was set by this check.
  EXPECT_FALSE(ScaleFileLoaded_VxNInit);
  ASSERT_EQ(0, CheckForLife(true)) << message;
  EXPECT_STREQ("VexaN initialized.", message);
  EXPECT_EQ(0, first);
  EXPECT_EQ('S', BoardVersion_VxNBase);
  EXPECT_EQ(0x3FFE, HardwareVersion_VxNBase);
  EXPECT_STREQ("123456", SerialNumber_VxNBase);
  EXPECT_STREQ("123456", SerialNumber1_VxNBase);
  EXPECT_TRUE(KnownIsLive());
  EXPECT_TRUE(ScaleFileLoaded_VxNInit);
  EXPECT_TRUE(CFastFileLoaded_VxNInit);
  // The file names are built from the serial number even when the data came from the EEPROM.
  EXPECT_STREQ("SCALE-123456.VXA", ScaleFileName_VxNInit);
  EXPECT_STREQ("CFAST-123456.VXA", CFastFileName_VxNInit);
  FinishInitialization_VxNInit(false, BoardVersion_VxNBase, FirstRackBoards_VxNBase, SecondRackBoards_VxNBase);
  EXPECT_EQ(0, Error_VxNError);
  // The rack's board 1 is the program's board 0.
  const std::vector<uint16_t> image = Image_VexaNHeadSim(1);
  // Only the first 46 of the image's words are compared with the simulated board's decoded words.
  for (int32_t w = 0; w < 46; ++w) EXPECT_EQ(SwitchState_VxNSet[w], image[static_cast<size_t>(w)]) << "word " << w;
  EXPECT_EQ(State_VxNTypes.IMonAdc, BoardState_VxNBase.IMonAdc1);
  // The shutdown after a tested scale image sets voltage clamp.
  Initialized_VxNBase = true;
  SetMode_VxNPanel(2);
  Shutdown_VxNInit();
  EXPECT_EQ(1, State_VxNTypes.Mode);
  EXPECT_FALSE(Initialized_VxNBase);
}

TEST_F(VxNInitTest, UnreadableCFastAreaAfterAGoodScaleIsError3) {
  Rack(true);
  Program("123456S", true);
  // Fills the C-fast area with 0xFF bytes, starting at byte offset page × 256, and leaves the
  // scale area intact. The check then returns 3 while message and first still report success.
  SetLarge_EEPROMHeadSim(CFastPage_VxNEEPROM(0) * 256, std::vector<uint8_t>(CFastAreaSize_VxNEEPROM, 0xFF));
  EXPECT_EQ(3, CheckForLife(true));
  EXPECT_EQ(0, first);
  EXPECT_STREQ("VexaN initialized.", message);
  EXPECT_TRUE(ScaleFileLoaded_VxNInit);
  EXPECT_FALSE(CFastFileLoaded_VxNInit);
}

TEST_F(VxNInitTest, ASecondRackThatNeverAnswersIsLeftOut) {
  TanqSimConfig c = Board(TanqH_TanqSim);
  c.racks = 2;
  c.cell.gain = 0.0;
  // Two racks are configured, with the cell gain set to 0.
  Configure_TanqSim(c);
  Attach_VexaNHeadSim(1, {'S'});
  VexaNAnalog_HeadSim a = Analog();
  a.stimDac = 3;  // board 0 of a rack of its own
  SetAnalog_VexaNHeadSim(a);
  Version("123456S");
  // Unlike CheckForLife, load is false here. The null loaders are then accepted, whereas with load
  // true they give code 29, as tested below.
  EXPECT_EQ(0, DoInitializeAndCheckForLife_VxNInit(message, first, last, 3, false, true, true, false, nullptr,
                                                   nullptr));
  EXPECT_STREQ("VexaN initialized.", message);
  EXPECT_EQ(1, VxNBoards_VxNBase);
  EXPECT_EQ(0, SecondRackBoards_VxNBase);
  EXPECT_FALSE(RemapRack2_VxNBase);
  // The second board's state record exists even though the board was left out of the count.
  EXPECT_NE(nullptr, GetStateAdr_VxNSelect(1));  // it was tried
  EXPECT_EQ(0, State_VxNTypes.Board);
}

TEST_F(VxNInitTest, FailedChecksGiveTheFirstMessageAndTheLastCode) {
  struct Row {
    const char* name;
    bool eeprom;
    VexaNAnalog_HeadSim analog;
    bool stuck;
    int32_t first, last;
    const char* message;
  };
  VexaNAnalog_HeadSim dead = Analog();
  dead.dead = true;
  VexaNAnalog_HeadSim half = Analog();
  half.stimGain = -0.5;
  VexaNAnalog_HeadSim low = Analog();
  low.stimGain = -0.05;
  VexaNAnalog_HeadSim nan = Analog();
  nan.stimGain = std::nan("");
  VexaNAnalog_HeadSim full = Analog();
  full.stimGain = -100.0;
  // Each row holds the first code (the one whose message is kept) and the last code (the one
  // returned). For example, a dead head first fails with 5 and ends with 11.
  const Row rows[] = {
      {"dead", false, dead, false, 5, 11, "Cannot read from VexaN! Please, check power and connections."},
      {"half gain", true, half, false, 6, 6, "VexaN malfunction: Mux-gain is unreasonable."},
      {"low gain", true, low, false, 5, 6, "VexaN NOT responding! Please, check  power and connections."},
      {"no number", true, nan, false, 5, 6, "VexaN NOT responding! Please, check  power and connections."},
      {"full scale", true, full, false, 6, 6, "VexaN malfunction: Mux-gain is unreasonable."},
      {"stuck clipping", false, Analog(), true, 26, 26, "VexaN clipping indicator cannot be cleared."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Rack(r.eeprom, r.analog);
    if (r.eeprom) Program("123456S", true);
    // The version file is removed so that none is left from an earlier row; only the
    // stuck-clipping row writes it again.
    std::remove(P("VxTVersion.On").c_str());
    if (r.stuck) {
      Version("123456S");
      SetClipping_VexaNHeadSim(1, 2, true);  // the mapped board's indicator
    }
    EXPECT_EQ(r.last, CheckForLife(false));
    EXPECT_EQ(r.first, first);
    EXPECT_EQ(r.last, last);
    EXPECT_STREQ(r.message, message);
    // The interface is closed and the head detached because Rack attaches a new one in the next
    // row.
    Shutdown_VxNAD();
    Detach_VexaNHeadSim();
  }
}

TEST_F(VxNInitTest, FaultyVersionStringsEndTheCheck) {
  // The board then counts as one of the interface's default letter, which
  // must have a serial number.
  const char* cannotRead = "Cannot read from VexaN! Please, check power and connections.";
  // Covers an empty line, an unknown letter, a lower-case letter, a five-digit serial, trailing
  // digits, 127 characters, and board counts 0 and 5.
  for (const std::string& line : {std::string(""), std::string("123456V"), std::string("123456s"), std::string("12345S"),
                                  std::string("123456S12"), std::string(127, 'S'), std::string("123456S0"),
                                  std::string("123456S5")}) {
    SCOPED_TRACE(line);
    Rack(false);
    Version(line);
    EXPECT_EQ(11, CheckForLife(true));
    EXPECT_EQ(0, first);
    EXPECT_STREQ(cannotRead, message);
    EXPECT_FALSE(ScaleFileLoaded_VxNInit);
    Shutdown_VxNAD();
    Detach_VexaNHeadSim();
  }
}

TEST_F(VxNInitTest, MissingLoadersAndLoadersWithoutData) {
  Rack(false);
  Version("123456S");  // no EEPROM read target: the data come from files
  // Null loaders with load true are a fatal 29, and that code is both the first and the last.
  ASSERT_EQ(29, CheckForLife(true, nullptr, nullptr));
  EXPECT_EQ(29, first);
  EXPECT_STREQ("fatal error (LoadScaleProc=NIL)", message);
  // A loader that reports success but hands back a null buffer with length 10 is also turned into
  // 29, with its own message.
  auto noData = [](StrOut, uint8_t*& a, int32_t& n, bool) -> int32_t {
    a = nullptr;
    n = 10;
    return 0;
  };
  EXPECT_EQ(29, CheckForLife(true, noData, NotFound4));
  EXPECT_STREQ("fatal error in user function", message);
  // Not found under any name: the folder-less long, short and located long
  // names are tried, the located one last.
  static std::vector<std::string> tried;
  tried.clear();
  auto record = [](StrOut name, uint8_t*&, int32_t&, bool locate) -> int32_t {
    tried.push_back(std::string(name.s) + (locate ? " (locate)" : ""));
    return 3;
  };
  EXPECT_EQ(3, CheckForLife(true, record, NotFound4));
  EXPECT_EQ(3, first);
  EXPECT_STREQ("No SCALE file loaded.", message);
  // The folder-less long and short names are tried twice before the located long name.
  EXPECT_EQ((std::vector<std::string>{"SCALE-123456.VXA", "SC123456.VXA", "SCALE-123456.VXA", "SC123456.VXA",
                                      "SCALE-123456.VXA (locate)"}),
            tried);
}

TEST_F(VxNInitTest, FilesSavedFromASmallEEPROMBoardAreFoundAgain) {
  Rack(false);
  Version("123456S");
  // Answers the first modal dialog shown during the check.
  QueueButton_PModal("Cancel");
  EXPECT_EQ(3, CheckForLife(true, LoadScaleFile_VexaNInit, LoadCFastFile_VexaNInit));
  EXPECT_STREQ("No SCALE file loaded.", message);
  // The failed check still sets the file name, and the save functions below write to that name.
  ASSERT_STREQ("SCALE-123456.VXA", ScaleFileName_VxNInit);
  Known();
  ASSERT_TRUE(SaveScaleFile_VexaNFiles());
  ASSERT_TRUE(SaveCFastFile_VexaNFiles());
  EXPECT_TRUE(temp_folder::Exists(P("SCALE-123456.VXA")));
  EXPECT_TRUE(temp_folder::Exists(P("CFAST-123456.VXA")));
  // Memory is reset so that the next check can succeed only by loading the files just saved.
  LoadDefaults_VxNScale();
  std::memset(CFastTable_VxNAuto, 0, sizeof CFastTable_VxNAuto);
  ASSERT_EQ(0, CheckForLife(true, LoadScaleFile_VexaNInit, LoadCFastFile_VexaNInit)) << message;
  EXPECT_TRUE(KnownIsLive());
  EXPECT_TRUE(ScaleFileLoaded_VxNInit);
  EXPECT_TRUE(CFastFileLoaded_VxNInit);
  // A file of another amplifier is refused.
  Assign_Strings(SerialNumber_VxNBase, StrIn::C("654321"));
  ASSERT_TRUE(SaveScaleFile_VexaNFiles());
  Assign_Strings(SerialNumber_VxNBase, StrIn::C("123456"));
  EXPECT_EQ(9, CheckForLife(true, LoadScaleFile_VexaNInit, LoadCFastFile_VexaNInit));
  EXPECT_STREQ("The Serial No (654321) in this SCALE file does not match the connected VexaN (123456)!", message);
  EXPECT_FALSE(ScaleFileLoaded_VxNInit);
}

}  // namespace
