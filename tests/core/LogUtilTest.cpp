// The log file and the tell-tale switch files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/LogUtil.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "ClockGuards.h"
#include "TempFolderFixture.h"

namespace {

using temp_folder::Exists;
using temp_folder::Put;
using temp_folder::Slurp;

// The program's folder is a fresh temporary folder for each test.
class SwitchFileTest : public TempFolderFixture {
 protected:
  // The switch-file and log modules are initialised before the temporary folder is entered; switch
  // files and the log are then looked up in that folder.
  void SetUp() override {
    InitModule_TellTaleFile();
    InitModule_LogUtil();
    TempFolderFixture::SetUp();
    EnterTemp();
    ResetDefaults_Hooks();
  }
  void TearDown() override {
    // The log module is shut down before the fixture removes the folder.
    Shutdown_LogUtil();
    TempFolderFixture::TearDown();
    ResetDefaults_Hooks();
  }
};

}  // namespace

TEST_F(SwitchFileTest, AbsentSwitchesSayNothing) {
  // The buffer starts non-empty to show that an absent file clears it to "".
  char line[32] = "old";
  EXPECT_FALSE(Exists_TellTaleFile("WriteLog.on"));
  EXPECT_FALSE(FirstLine_TellTaleFile("Volts.On", line));
  EXPECT_STREQ(line, "");
  EXPECT_EQ(Number_TellTaleFile("Volts.On"), 0.0);
  EXPECT_TRUE(DefaultLines_Hooks.empty());
}

TEST_F(SwitchFileTest, FoundSwitchesAreAnnouncedInTheNotebook) {
  Put(tmp + "WriteLog.on", "");
  Put(tmp + "Volts.On", "12.5 volts\nsecond line\n");
  EXPECT_TRUE(Exists_TellTaleFile("WriteLog.on"));
  EXPECT_EQ(Number_TellTaleFile("Volts.On"), 12.5);
  char line[8];
  EXPECT_TRUE(FirstLine_TellTaleFile("Volts.On", line));
  // The 8-byte buffer holds seven characters and the terminator.
  EXPECT_STREQ(line, "12.5 vo");  // at most the high bound, 7 characters
  char empty[32] = "x";
  EXPECT_TRUE(FirstLine_TellTaleFile("WriteLog.on", empty));
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(Number_TellTaleFile("WriteLog.on"), 0.0);

  // Five calls, five notebook lines: an existence check gives the name alone, a read adds the
  // quoted first line, and Number on the empty file gives the fifth, unchecked line.
  ASSERT_EQ(DefaultLines_Hooks.size(), 5u);
  EXPECT_EQ(DefaultLines_Hooks[0], "TellTaleFile: \"WriteLog.on\"");
  EXPECT_EQ(DefaultLines_Hooks[1], "TellTaleFile: \"Volts.On\", \"12.5 volts\"");
  EXPECT_EQ(DefaultLines_Hooks[2], "TellTaleFile: \"Volts.On\", \"12.5 vo\"");
  EXPECT_EQ(DefaultLines_Hooks[3], "TellTaleFile: \"WriteLog.on\", \"\"");

  // An announcement is cut at 255 characters.
  std::string longLine(300, 'v');
  // 300 characters of content push the announcement past 255 characters, where it is cut.
  Put(tmp + "Long.On", longLine + "\n");
  char big[512];
  EXPECT_TRUE(FirstLine_TellTaleFile("Long.On", big));
  ASSERT_EQ(DefaultLines_Hooks.size(), 6u);
  EXPECT_EQ(DefaultLines_Hooks[5].size(), 255u);
  EXPECT_EQ(DefaultLines_Hooks[5].compare(0, 28, "TellTaleFile: \"Long.On\", \"vv"), 0);
}

TEST_F(SwitchFileTest, WithoutTheLogSwitchNothingIsLogged) {
  // No OpenLog call here: written lines are dropped and no log file appears, yet closing still
  // reports success.
  WriteToLog_LogUtil("Initialize: x");
  WriteToLogInt_LogUtil("Count", 42);
  EXPECT_TRUE(CloseLog_LogUtil());
  EXPECT_FALSE(Exists(tmp + "QZ_Log.txt"));
}

TEST_F(SwitchFileTest, LogLinesAreTimeStampedAndOnDiskAtOnce) {
  ZoneGuard zone("UTC0");
  // 3 March 2021 12:30:15.250 UTC.
  FakeNow now(1614774615.25);

  // Leftover content from an earlier run is gone once the log opens, as the first file check
  // shows.
  Put(tmp + "QZ_Log.txt", "left from the last run\n");
  ASSERT_TRUE(OpenLog_LogUtil());
  WriteToLog_LogUtil("Initialize: Galvora 2.0");
  // Each line is in the file as soon as it was written.
  EXPECT_EQ(Slurp(tmp + "QZ_Log.txt"), "03-Mar-2021 12:30:15.250 - Initialize: Galvora 2.0\n");

  AdvanceFakeClock(1.0);
  // After the clock moves one second, each later line carries 12:30:16.250.
  WriteToLogInt_LogUtil("Count", 42);
  WriteToLogString_LogUtil("File", "a.dat");
  WriteToLogFixed_LogUtil("Took (s)", 1.5);
  std::string longMessage(400, 'm');
  // The 400-character message is cut so that the whole line, stamp included, is 255 characters
  // before the newline.
  WriteToLog_LogUtil(StrIn::C(longMessage.c_str()));
  // A failed open elsewhere keeps its code although a log line follows.
  IOHandle h;
  EXPECT_FALSE(Open_IOBytes("missing.file", nullptr, IORead, h));
  int16_t code = GetError_IOFiles();
  WriteToLog_LogUtil("after the failure");
  // Writing a log line leaves the last file error code as it was.
  EXPECT_EQ(GetError_IOFiles(), code);
  EXPECT_TRUE(CloseLog_LogUtil());

  const std::string stamp = "03-Mar-2021 12:30:16.250 - ";
  std::string expected = "03-Mar-2021 12:30:15.250 - Initialize: Galvora 2.0\n";
  expected += stamp + "Count:       42\n";
  expected += stamp + "File: a.dat\n";
  expected += stamp + "Took (s):         1.5000000000\n";
  expected += stamp + std::string(255 - stamp.size(), 'm') + "\n";
  expected += stamp + "after the failure\n";
  EXPECT_EQ(Slurp(tmp + "QZ_Log.txt"), expected);

  // Lines after the close are lost without a report.
  WriteToLog_LogUtil("late");
  EXPECT_EQ(Slurp(tmp + "QZ_Log.txt"), expected);
}

TEST_F(SwitchFileTest, LogFollowsTheLineEndModeAndEmptiesOldLogs) {
  // Line-end mode 1 gives CR LF line ends.
  LineEndMode_IOBase = 1;
  Put(tmp + "QZ_Log.txt", std::string(1000, 'o'));
  ASSERT_TRUE(OpenLog_LogUtil());
  WriteToLog_LogUtil("x");
  EXPECT_TRUE(CloseLog_LogUtil());
  std::string content = Slurp(tmp + "QZ_Log.txt");
  // The 24 stamp characters, " - " and "x" make 28, and the CR LF brings the total to 30 bytes, so
  // the 1000 old bytes were dropped.
  ASSERT_EQ(content.size(), 24u + 3u + 1u + 2u);
  EXPECT_EQ(content.substr(24), " - x\r\n");
}
