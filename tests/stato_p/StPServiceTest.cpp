// The services behind the Stato P service block: file names, the
// serial-number dialogue, the version text through the simulated head
// EEPROM, the scale editor and register access with clipping and the IC
// name search. Questions are answered by scripts installed into
// Ask_StPService.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "StatoPFixture.h"
#include "daq/VelnorEEPROM.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoPHeadApi.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPProtocol.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPService.h"

namespace {

// Stands in for every prompt of the service. SetUp installs lambdas into Ask_StPService that pop
// scripted answers from the queues below and record the texts they are shown. A test fills the
// queues before it calls the service, then checks alerts or questions.
class StPServiceTest : public StatoPFixture {
 protected:
  // One round of the two-field dialog: serial and version typed, or Cancel.
  struct Entry {
    std::string serial, version;
    bool cancel = false;
  };
  // Consumed one per edit2Strings call; once empty, the dialog answers false exactly as a
  // cancelled Entry does.
  std::deque<Entry> entries;
  std::deque<int16_t> choices;  // 2 NO, 3 YES; YES when none is queued
  std::vector<std::string> alerts, questions;
  // Answers for the real prompt, taken in order; when none is queued the prompt returns the value
  // it was offered.
  std::deque<double> reals;

  void SetUp() override {
    StatoPFixture::SetUp();
    InitModule_StPService();
    InitModule_StPProtocol();
    InitModule_VelnorEEPROM();
    State_StatoTypes.CommandIn = 17;
    Ask_StPService.ok = [this](const std::string& m) { alerts.push_back(m); };
    Ask_StPService.beep = [] {};
    Ask_StPService.choice = [this](const std::string& m, const std::string&, const std::string&,
                                   const std::string&, int32_t) -> int16_t {
      questions.push_back(m);
      // An unscripted question is answered 3, the YES of the choices comment, and its text is
      // still recorded in questions.
      if (choices.empty()) return 3;
      const int16_t c = choices.front();
      choices.pop_front();
      return c;
    };
    Ask_StPService.edit2Strings = [this](const std::string&, std::string& serial, const std::string&,
                                         std::string& version) {
      if (entries.empty()) return false;
      // The entry is copied before pop_front, since a reference to the front would dangle once it
      // is removed.
      const Entry e = entries.front();
      entries.pop_front();
      if (e.cancel) return false;
      serial = e.serial;
      version = e.version;
      return true;
    };
    Ask_StPService.real = [this](const std::string&, double v) {
      if (reals.empty()) return v;
      const double r = reals.front();
      reals.pop_front();
      return r;
    };
  }
  void TearDown() override {
    Detach_EEPROMHeadSim();
    StatoPFixture::TearDown();
  }
  // Board 1 is made active before the simulated EEPROM is attached with the settings
  // ForBoard_EEPROMHeadSim gives for TanqB_TanqSim, input port 0, select register 32 and
  // DigitalOut_StatoPHeadApi as its chain.
  void StartWithEEPROM() {
    OpenWithHead(None_StatoPChannel2);
    ActiveBoard_StPSet(1);
    EEPROMHeadConfig config = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
    config.inputPort = 0;
    config.selectRegister = 32;
    config.chain = DigitalOut_StatoPHeadApi;
    Attach_EEPROMHeadSim(config);
  }
};

// The ranges name is the prefix plus "1x0.STP", whatever the prefix. The protocol name adds "-"
// and ActiveChannel + 1 only on a dual-channel unit. An empty serial gives plain "Protocol.txt"
// even then.
TEST_F(StPServiceTest, RangeAndProtocolFileNames) {
  EXPECT_EQ(MakeRangesName_StPService("Ranges_"), "Ranges_1x0.STP");
  EXPECT_EQ(MakeRangesName_StPService("Selftest_"), "Selftest_1x0.STP");

  struct Case {
    const char* serial;
    bool two;
    uint8_t active;
    const char* name;
  } cases[] = {
      {"123456", false, 0, "Protocol_123456.txt"},
      {"123456", true, 1, "Protocol_123456-2.txt"},
      {"123456", true, 0, "Protocol_123456-1.txt"},
      {"", true, 1, "Protocol.txt"},
  };
  for (const Case& c : cases) {
    Assign_Strings(State_StatoTypes.SerialNumber, StrIn::C(c.serial));
    State_StatoTypes.DualChannel = c.two;
    State_StatoTypes.ActiveChannel = c.active;
    EXPECT_EQ(DefaultProtocolName_StPService(), c.name) << c.serial << c.two;
  }
}

// The test environment offers no ranges file, so the read fails and returns false. It also resets
// ProtocolLoaded_StPService from true and raises exactly one alert naming the file.
TEST_F(StPServiceTest, AMissingRangesFileAlertsAndClearsTheLoadedFlag) {
  ProtocolLoaded_StPService = true;
  EXPECT_FALSE(DoReadRange_StPService());
  EXPECT_FALSE(ProtocolLoaded_StPService);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Reading \"Ranges_1x0.STP\" failed.");
}

// Each case queues one bad entry followed by the good "654321"/"b"; with no choice scripted, every
// question is answered YES. The dialogue must alert once, ask again and return true with the good
// values. Worked: "000000" has six digits yet gets its own refusal, and the two-byte version
// string fails as more than one character.
TEST_F(StPServiceTest, SerialNumberDialogueRejectsBadEntriesUntilAGoodOne) {
  struct Case {
    Entry bad;
    const char* alert;
  } cases[] = {
      {{"12345", "B"}, "Serial number must have 6 digits!"},
      {{"", "B"}, "Serial number must have 6 digits!"},
      {{"12345678901234567890", "B"}, "Serial number must have 6 digits!"},
      {{"12a456", "B"}, "Illegal Serial number (digits ONLY, please)!"},
      {{"000000", "B"}, "Serial number cannot be negative !"},
      {{"123456", "D"}, "Board Version must be ONE character (A,B,C) !"},
      {{"123456", "AB"}, "Board Version must be ONE character (A,B,C) !"},
      {{"123456", ""}, "Board Version must be ONE character (A,B,C) !"},
      {{"123456", ","}, "Board Version must be ONE character (A,B,C) !"},
      {{"123456", "\xc3\xa4"}, "Board Version must be ONE character (A,B,C) !"},
  };
  for (const Case& c : cases) {
    alerts.clear();
    entries = {c.bad, {"654321", "b"}};
    std::string serial = "111111";
    char version = 'Z';
    EXPECT_TRUE(InputSerialNumber_StPService(serial, version)) << c.alert;
    ASSERT_EQ(alerts.size(), 1u) << c.bad.serial << "/" << c.bad.version;
    EXPECT_EQ(alerts[0], c.alert);
    EXPECT_EQ(serial, "654321");
    EXPECT_EQ(version, 'B');  // lower case taken as upper
  }
}

// Trace of the script: entry A is confirmed, but NO to the serial question reopens the dialog.
// Entry C is then refused, and the empty entry queue answers false, which ends the dialogue with
// false and an abort line. For each entry the version question comes before the serial question.
TEST_F(StPServiceTest, NoToAQuestionAsksAgainAndCancelAborts) {
  entries = {{"123456", "A"}, {"123456", "C"}};
  choices = {3, 2, 2};  // version A yes, serial no, then version C no
  std::string serial;
  char version = 'A';
  EXPECT_FALSE(InputSerialNumber_StPService(serial, version));
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[0], "Is this Board version correct: \"A\" ?");
  EXPECT_EQ(questions[1], "Is this Serial number correct: \"123456\" ?");
  EXPECT_EQ(questions[2], "Is this Board version correct: \"C\" ?");
  EXPECT_EQ(version, 'A');  // the refused C is not taken
  EXPECT_EQ(Lines().back(), "Writing to EEPROM aborted.");
}

// The stored text reads back as the six digits followed by the letter. The last two notebook lines
// report the write and then the read.
TEST_F(StPServiceTest, WriteEEPROMStoresSerialAndLetterAndReadsThemBack) {
  StartWithEEPROM();
  entries = {{"123456", "C"}};
  WriteEEPROM_StPService();
  char version[16] = "", error[256] = "";
  ASSERT_TRUE(ReadVersion_StPEEPROM(version, error)) << error;
  EXPECT_STREQ(version, "123456C");
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "EEPROM written: 123456C");
  EXPECT_EQ(lines.back(), "EEPROM read: 123456C");
}

// With the scale zeroed and CurrentRange 3, the queued 2.5 answers entry 5, so only
// CurrentOutFactor[3] changes. The line opens with the 30-character field name, 5 blanks and " -
// ", 38 characters in all.
TEST_F(StPServiceTest, EditingEntry5ChangesTheFactorOfTheCurrentRangeOnly) {
  Scale_StPScale = StatoPScale{};
  State_StatoTypes.P.CurrentRange = 3;
  reals = {2.5};
  CallScaleEdit_StPService(5, false);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Scale_StPScale.CurrentOutFactor[i], i == 3 ? 2.5 : 0.0) << i;
  const std::string line = Lines().back();
  EXPECT_EQ(line.substr(0, 38), std::string("CurrentOutFactor[CurrentRange]") + std::string(5, ' ') + " - ");
  EXPECT_NE(line.find("old: "), std::string::npos);
  EXPECT_NE(line.find(" - new: "), std::string::npos);
}

// The short menu has 27 texts: index 25 is a separator and 26 the write-all entry. The long one
// has 32, with OCPOffsetDac at 29 and write-all at 31.
TEST_F(StPServiceTest, WriteAllListsEveryValueOnALine) {
  const char* texts[32];
  EXPECT_EQ(ScaleEntries_StPService(false, texts, 31), 27);
  EXPECT_STREQ(texts[25], "-");
  EXPECT_STREQ(texts[26], "write all to notebook");
  EXPECT_EQ(ScaleEntries_StPService(true, texts, 31), 32);
  EXPECT_STREQ(texts[29], "OCPOffsetDac");
  EXPECT_STREQ(texts[31], "write all to notebook");

  // An open line is left pending so the count below shows write-all ending it before it lists the
  // values.
  WriteLine_TermIO("pending");
  ClearNotebook();
  CallScaleEdit_StPService(26, false);
  EXPECT_EQ(Lines().size(), 1u + 24u);  // the ended line and 24 values

  ClearNotebook();
  CallScaleEdit_StPService(31, true);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u + 29u);
  EXPECT_EQ(lines[25], "  ## Edit Scale: ptr^[25] is nil ##");
}

// The value is clipped by register kind, and the clipped value is both returned and stored in the
// image. With the last argument false only the image changes and no word is taken; with true,
// words are sent as well.
TEST_F(StPServiceTest, RegisterValuesAreClippedByKindAndDraggingOnlyChangesTheImage) {
  OpenWithHead();
  SelectedBoard_StPSet = 1;
  Taken();
  EXPECT_EQ(SendSwitch_StPService(16, 5000, false), 4095u);  // ic95a, DAC12
  EXPECT_EQ(GetSwitchState_StPSet(16), 4095);
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(SendSwitch_StPService(16, 5000, true), 4095u);
  EXPECT_FALSE(Taken().empty());
  EXPECT_EQ(SendSwitch_StPService(14, 20, true), 15u);  // ic11, switch group
  EXPECT_EQ(GetSwitchState_StPSet(14), 15);
  EXPECT_EQ(SendSwitch_StPService(44, 300, true), 255u);  // byte register
  EXPECT_EQ(SendSwitch_StPService(63, 70000, true), Largest_StPService(IC_Kind_StPSet(63)));

  Taken();
  SelectedBoard_StPSet = 0;  // no board: invalid kind, refused with a line
  ClearNotebook();
  EXPECT_EQ(SendSwitch_StPService(63, 70000, true), 65535u);
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(Lines().back(), "unknown IC address");
}

// Case does not matter: "IC129B" finds 43, and "ic129" finds 42, the address the board 1 map names
// ic129a. A blank inside the name prevents a match. Each miss, the empty name included, returns -1
// and adds one alert quoting the input.
TEST_F(StPServiceTest, ICNamesAreFoundIgnoringBlanksAndCaseWithTheHalfARetry) {
  OpenWithHead();
  SelectedBoard_StPSet = 1;
  EXPECT_EQ(SearchIC_StPService("ic129"), 42);
  EXPECT_EQ(SearchIC_StPService("IC129B"), 43);
  EXPECT_EQ(SearchIC_StPService("ic11"), 14);
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(SearchIC_StPService("ic999b"), -1);
  EXPECT_EQ(SearchIC_StPService("ic 11"), -1);
  EXPECT_EQ(SearchIC_StPService(""), -1);
  EXPECT_EQ(alerts, (std::vector<std::string>{"Not found: \"ic999b\"", "Not found: \"ic 11\"", "Not found: \"\""}));
}

}  // namespace
