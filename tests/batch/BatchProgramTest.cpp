// The whole program controlled from outside: the built program is started
// headless as a polling receiver by a controller that knows only the batch
// files' layout (batch_controller.py), which sends one command per block and
// reads each answer back.
#include <cstdio>
#include <regex>

#include "tests/ProgramRun.h"
#include "tests/batch/BatchController.h"

namespace {

using BatchProgramTest = ProgramRunFixture;

TEST_F(BatchProgramTest, AnOutsideProgramControlsTheRunningProgram) {
  // The configuration as `make run` has it, made a polling receiver whose
  // batch folder is the test's folder, stored by the program's writer.
  WriteConfiguration();
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommPolling = true;
  Settings_Setup.BatchCommAddresses = 0;
  Settings_Setup.BatchCommTarget = 1;
  Assign_Strings(Settings_Setup.BatchCommPath, StrIn::C(tmp.c_str()));
  StoreConfiguration();

  const std::string out =
      RunController("--folder " + tmp + " --program " + GALVORA_PROGRAM + " --settings " + path +
                    " Query GetTime 'Echo hello, there' 'SetSleep 0.01' 'SetValue 5 2.5' 'Frobnicate 1' Query"
                    " 'GetItemStatus @  File  \"File Status\"' 'Set @  File  \"File Status\"' 'Get @  Nowhere  \"x\"'"
                    " Shutdown");
  const std::string expected =
      "ANSWER 00000000\nStarted\n"
      "ANSWER 00000002\nQuery_Idle\n"
      "ANSWER 00000004\nTime HH:MM:SS.mmm\n"
      "ANSWER 00000006\nhello, there\n"
      "ANSWER 00000008\n"
      "ANSWER 00000010\nReply_SetValue  Done\n"
      "ANSWER 00000012\nerror_not_found: \"Frobnicate \"\n"
      "ANSWER 00000014\nQuery_Idle\n"
      "ANSWER 00000016\nReply_GetItemStatus  NotChecked, Enabled\n"
      "ANSWER 00000018\n"
      "ANSWER 00000020\nerror_syntax: \"Get \"\n"
      "ANSWER 00000022\nReply_Shutdown Done\n"
      "EXIT 0\nSTATUS 0\n";
  const std::string masked = std::regex_replace(out, std::regex("Time \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d"),
                                                "Time HH:MM:SS.mmm");
  EXPECT_EQ(masked, expected);
  // The program ended by the command, and took both files away as it closed
  // batch control.
  EXPECT_FALSE(temp_folder::Exists(tmp + "VxNBatch.In"));
  EXPECT_FALSE(temp_folder::Exists(tmp + "VxNBatch.Out"));
  if (masked != expected) {
    for (const char* log : {"QZ_Log.txt"}) std::printf("%s:\n%s\n", log, temp_folder::Slurp(tmp + log).c_str());
  }
}

}  // namespace
