/*
 * Checks how Defaults_StimBase and InitVersion_StimBase build the shared state from the edition,
 * the tell-tale files in the current folder, the version text and the command line. Start runs
 * both in that order, after a test has placed its files, chosen its edition or written its command
 * line. The command line decides the settings file and the current folder. A ".set" argument wins
 * and its folder becomes current. A data argument after the program's own path names the settings
 * in that path's folder and sets NoHardware. Bad arguments fall back to a name with a Notebook
 * line. LimitStimTraces_StimBase keeps a trace count between 2 and 9.
 */
#include <gtest/gtest.h>

#include <string>

#include "StateFixture.h"
#include "state/StimBase.h"

namespace {

class StimBaseTest : public StateFixture {
 protected:
  // The whole line is one string; arguments are quoted and separated by ", ".
  void CommandLine(const std::string& line) { Assign_Strings(CommandLine_MacEnv, StrIn::C(line.c_str())); }
  void Start() {
    Defaults_StimBase();
    InitVersion_StimBase();
  }
};

TEST_F(StimBaseTest, DefaultsOfTheSharedState) {
  EnterTemp();
  Start();
  const StimBaseState& s = State_StimBase;
  EXPECT_EQ(s.MaxSamplePoints, 500000);
  EXPECT_EQ(s.MaxStimPoints, 2000000);
  EXPECT_EQ(s.MaxStimTraces, 5);
  EXPECT_EQ(s.EndTime, 1.0);
  EXPECT_EQ(s.StartTime, 0.0);
  EXPECT_EQ(s.FirstSelectedSlot, 1);
  EXPECT_TRUE(s.HardwareAccessAllowed);
  // The timer counts from the value Midnight_RealTime gives, not from the moment of start.
  EXPECT_EQ(s.TimerStart, Midnight_RealTime());
  EXPECT_EQ(s.StimUnitCode, 3);
  EXPECT_EQ(s.MaxInVolts, 10.24);
  EXPECT_EQ(s.MaxOutVolts, 10.24);
  EXPECT_EQ(s.IScale, 1.0);
  EXPECT_EQ(s.PageNumber, 1.0);
  EXPECT_TRUE(s.DisplayErased);
  EXPECT_EQ(s.MaxDigInBit, 15);
  EXPECT_EQ(s.MaxDigOutBit, 15);
  EXPECT_TRUE(s.Interactive);
  EXPECT_FALSE(s.GLP);
  EXPECT_FALSE(s.Locked);
  EXPECT_EQ(s.AmplKind, 0);
  EXPECT_FALSE(s.NoAcquisition);
  EXPECT_FALSE(s.FitTrees);
  EXPECT_FALSE(s.NoHardware);
  EXPECT_FALSE(s.AllowSlowAq);  // only with its tell-tale file in this edition
  EXPECT_FALSE(s.AllowTestDac);
  EXPECT_EQ(s.ControlStatus, 0);
  EXPECT_EQ(s.ScratchHeap, nullptr);
  EXPECT_EQ(s.AqSeries, nullptr);
  for (const DisplaySlot& slot : s.DisplaySlots) {
    EXPECT_EQ(slot.data, nullptr);
    EXPECT_EQ(slot.trace, nullptr);
    EXPECT_EQ(slot.loadedStart, -1);
    EXPECT_EQ(slot.xMax, 0.0);
    EXPECT_FALSE(slot.gridValid);
  }
  EXPECT_EQ(SettingsKey_StimBase, nullptr);
  EXPECT_EQ(EncryptionKey_StimBase, nullptr);
  EXPECT_EQ(FirstDialogPtr_StimBase, nullptr);
  // The home path is the folder that was current at Start, here the temporary one after EnterTemp.
  EXPECT_EQ(std::string(ApplHomePath_StimBase), tmp);
}

TEST_F(StimBaseTest, TellTaleSwitches) {
  EnterTemp();
  // Each switch is just an empty file whose name alone turns its flag on when Start runs in this
  // folder.
  temp_folder::Put(P("ForceTanq.Off"), "");
  temp_folder::Put(P("AllowSlowAq.On"), "");
  temp_folder::Put(P("AllowTestDac.On"), "");
  Start();
  EXPECT_TRUE(State_StimBase.NoHardware);
  EXPECT_TRUE(State_StimBase.AllowSlowAq);
  EXPECT_TRUE(State_StimBase.AllowTestDac);
}

TEST_F(StimBaseTest, EditionFlags) {
  struct Case {
    ProgramKind kind;
    bool noAcquisition, fitTrees;
    uint8_t amplKind;
  } cases[] = {{0, false, false, 0}, {1, true, true, 0}, {2, false, false, 0}, {3, false, false, 4}, {7, true, false, 4}};
  EnterTemp();
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    Start();
    EXPECT_EQ(State_StimBase.NoAcquisition, c.noAcquisition) << int(c.kind);
    EXPECT_EQ(State_StimBase.FitTrees, c.fitTrees) << int(c.kind);
    EXPECT_EQ(State_StimBase.AmplKind, c.amplKind) << int(c.kind);
  }
}

TEST_F(StimBaseTest, VersionTextFollowsTheName) {
  struct Case {
    const char* version;
    const char* text;
  } cases[] = {
      {"Galvora v2x90.5, 09-Apr-2019", "v2x90.5, 09-Apr-2019"},
      {"Galvora 2x90.5, 09-Apr-2019", ""},  // no " v"
      {" v2x90.5, 09-Apr-2019", ""},        // " v" at the very start
      {"", ""},
      // Longer than the field: as much as fits.
      {"Galvora v1234567890123456789012345678901234567890123", "v12345678901234567890123456789012345678"},
  };
  EnterTemp();
  for (const Case& c : cases) {
    Assign_Strings(Version_MacEnv, StrIn::C(c.version));
    Start();
    // The text runs from " v" after the name to the end; without " v", or with it at the very
    // start, the text is empty, and the long case keeps 39 characters, "v" and 38 digits.
    EXPECT_STREQ(TextVersion_StimBase, c.text) << c.version;
  }
  // The name set by the fixture is not changed by any of the version texts.
  EXPECT_STREQ(ProgramName_StimBase, "Galvora");
}

TEST_F(StimBaseTest, StimTracesStayWithinTwoToNine) {
  struct Case {
    int32_t asked, kept;
  } cases[] = {{1, 2}, {12, 9}, {2, 2}, {9, 9}, {5, 5}, {-4, 2}, {255, 9}};
  // Requests are clamped to 2..9: 1 and -4 become 2, 12 and 255 become 9.
  for (const Case& c : cases) EXPECT_EQ(LimitStimTraces_StimBase(c.asked), c.kept) << c.asked;
}

TEST_F(StimBaseTest, WithoutArgumentsTheSettingsFileIsTheProgramsOwn) {
  EnterTemp();
  Start();
  // Without arguments the settings file is the program's name with ".set", with no folder, read
  // from the current folder.
  EXPECT_STREQ(SettingsFile_StimBase, "Galvora.set");
  EXPECT_EQ(Current(), tmp);
  EXPECT_FALSE(State_StimBase.NoHardware);
}

TEST_F(StimBaseTest, SetArgumentWinsAndItsFolderBecomesCurrent) {
  std::string lab = Folder("Lab/Setup");
  std::string exe = Folder("Prog");
  EnterTemp();
  CommandLine("\"" + exe + "galvora.exe\", \"" + lab + "My.SET\", \"" + tmp + "x.dat\"");
  Start();
  // The ".set" argument is taken however its extension is cased and whichever argument position it
  // holds; the data argument sets NoHardware.
  EXPECT_EQ(std::string(SettingsFile_StimBase), lab + "My.SET");
  EXPECT_EQ(Current(), lab);
  EXPECT_TRUE(State_StimBase.NoHardware);
}

TEST_F(StimBaseTest, RelativeSetArgumentStillNamesTheFileFromItsFolder) {
  std::string lab = Folder("Lab");
  EnterTemp();
  CommandLine("\"Lab/a.set\"");
  Start();
  // The relative argument is read from the current folder and stored as a full name, and its
  // folder becomes current.
  EXPECT_EQ(std::string(SettingsFile_StimBase), lab + "a.set");
  EXPECT_EQ(Current(), lab);
}

TEST_F(StimBaseTest, DataArgumentWithExeNamesTheSettingsInTheExeFolder) {
  std::string exe = Folder("Prog");
  EnterTemp();
  CommandLine("\"" + exe + "galvora.exe\", \"" + tmp + "x.dat\"");
  Start();
  EXPECT_TRUE(State_StimBase.NoHardware);
  // With no ".set" argument the settings take the program's name in the folder of the first
  // argument, which becomes current.
  EXPECT_EQ(std::string(SettingsFile_StimBase), exe + "Galvora.set");
  EXPECT_EQ(Current(), exe);
}

TEST_F(StimBaseTest, ExeArgumentAloneChangesNothing) {
  std::string exe = Folder("Prog");
  EnterTemp();
  CommandLine("\"" + exe + "galvora.exe\"");
  Start();
  // The program's own path alone neither sets NoHardware nor moves the current folder.
  EXPECT_FALSE(State_StimBase.NoHardware);
  EXPECT_STREQ(SettingsFile_StimBase, "Galvora.set");
  EXPECT_EQ(Current(), tmp);
}

// Bad command lines: the program starts with a sensible name, says why in
// the Notebook, and never cuts a path.
TEST_F(StimBaseTest, BadArgumentsGiveTheDefaultOrTheirOwnName) {
  EnterTemp();
  // A ".set" in a folder that does not exist: kept for the loader to report,
  // the folder named in the Notebook.
  CommandLine("\"" + tmp + "gone/My.set\"");
  Start();
  EXPECT_EQ(std::string(SettingsFile_StimBase), tmp + "gone/My.set");
  EXPECT_EQ(Current(), tmp);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_NE(DefaultLines_Hooks[0].find("gone/"), std::string::npos);

  // A ".set" whose folder part names a file.
  ResetDefaults_Hooks();
  temp_folder::Put(P("plain"), "x");
  CommandLine("\"" + tmp + "plain/My.set\"");
  Start();
  EXPECT_EQ(Current(), tmp);
  EXPECT_EQ(DefaultLines_Hooks.size(), 1u);

  // Longer than a path may be: not taken, not cut, the default instead.
  ResetDefaults_Hooks();
  // 300 characters exceed the length a path may have, so the default name is used and the reason
  // is put in the Notebook.
  CommandLine("\"" + tmp + std::string(300, 'a') + ".set\"");
  Start();
  EXPECT_STREQ(SettingsFile_StimBase, "Galvora.set");
  EXPECT_EQ(DefaultLines_Hooks.size(), 1u);

  // Bytes that are no UTF-8, an unclosed quote, separators only.
  for (const char* line : {"\"\xff\xfe\x80.set\"", "\"abc.set", ", , ,", "\"\"", "\".set\""}) {
    // Notebook lines are not cleared in this loop; only the settings name is checked, and it must
    // never come out empty.
    CommandLine(line);
    Start();
    EXPECT_GT(Length_Strings(SettingsFile_StimBase), 0) << line;
  }
  EXPECT_STREQ(SettingsFile_StimBase, ".set");
}

}  // namespace
