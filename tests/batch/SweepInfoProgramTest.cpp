// "SweepInfo" and "SweepInfoExt" in the running program: before a data
// file is open, and after the user recorded a sweep of the run
// configuration's "IV" sequence, which the oscilloscope shows.
#include <regex>
#include <string>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "tests/ProgramRun.h"

namespace {

using SweepInfoProgramTest = ProgramRunFixture;

std::string Execute(const char* line) {
  SetLine_BatchComm(StrIn::C(line));
  ProcessNextCommand_56(Process_QZCommands_16);
  return OutputString_BatchComm;
}

TEST_F(SweepInfoProgramTest, TracesOfTheSweepShownLast) {
  WriteConfiguration();
  std::string before, info, ext;
  Then([&] {
    before = Execute("SweepInfo");
    return NoDataFileAtStart();
  });
  Then(Once([] {
    Toggle(Dialog_ControlDialog, Store_ControlDialog);
    Press(Dialog_ControlDialog, FirstSeqButton_ControlPool);
  }));
  Then(RecordingEnded);
  Then([&] {
    info = Execute("SweepInfo");
    ext = Execute("SweepInfoExt");
    Quit();
    return true;
  });
  Run();
  EXPECT_EQ(before, "SweepInfo error_file_not_open");
  // Two monitors: kind, points, x-interval, factor, data offset each.
  const std::string real = "[ -]?\\d\\.\\d+E[+-]\\d+";
  const std::string trace = "\\d+, \\d+, +" + real + ", +" + real + ", \\d+";
  EXPECT_TRUE(std::regex_match(info, std::regex("SweepInfo " + trace + "(; " + trace + ")*"))) << info;
  const std::string extTrace = "\\d+, \\d+(, +" + real + "){5}, \\d+, \\d+, \\d+, [0-3], [01], [01]";
  EXPECT_TRUE(std::regex_match(ext, std::regex("SweepInfoExt Query_\\w+, \\d+_\\d+_\\d+(; " + extTrace + ")+"))) << ext;
}

}  // namespace
