// Two instances on one batch folder: the program in the test's process is
// a polling sender with "BatchCommSync", whose user creates a data file and
// records a series on the simulated Tanq-B; the built program, started
// headless as its receiver, follows: it opens the file read-only after
// "FileUpdated", holds the same series, and closes it when the sender
// does. Then an outside controller that knows only the files' layout
// (batch_controller.py) drives a receiver through OpenFile, GetParameters
// and SetWindow, refusals of paths outside its folders included.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "batch/QZCommIO.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "shell/AmplifierStep.h"
#include "tests/ProgramRun.h"
#include "tests/batch/BatchController.h"
#include "tests/Slowdown.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every wait on the other program is bounded in real time.
constexpr std::chrono::duration<double> kPatience{RealClockBound_Tests(10.0)};

class SyncProgramTest : public ProgramRunFixture {
 protected:
  void TearDown() override {
    StopReceiver();
    ProgramRunFixture::TearDown();
  }

  // The receiver's configuration in a folder of its own (its program
  // folder), with the batch folder shared.
  std::string WriteReceiverConfiguration() {
    const std::string folder = tmp + "receiver/";
    mkdir(folder.c_str(), 0700);
    if (!WriteRunConfiguration_AmplifierStep(StrIn::C(folder.c_str()))) ADD_FAILURE() << "no receiver configuration";
    ProgramSettings& s = Settings_Setup;
    s.BatchCommKind = 1;
    s.BatchCommPolling = true;
    s.BatchCommSync = true;
    s.BatchCommAddresses = 0;
    s.BatchCommTarget = 1;
    Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
    const std::string saved = path;
    path = folder + "Galvora.set";
    StoreConfiguration();
    path = saved;
    return folder + "Galvora.set";
  }

  // The built program, headless, in its folder; killed (with the time
  // limit's process) at the test's end if it is still there.
  void StartReceiver(const std::string& settings) {
    const std::string limit = std::to_string(int(RealClockBound_Tests(37.5)));
    std::fflush(nullptr);
    receiver = fork();
    if (receiver == 0) {
      setpgid(0, 0);
      const std::string folder = settings.substr(0, settings.rfind('/') + 1);
      if (chdir(folder.c_str()) != 0) _exit(2);
      setenv("GALVORA_BACKEND", "headless", 1);
      execlp("timeout", "timeout", "-s", "KILL", limit.c_str(), GALVORA_PROGRAM, settings.c_str(),
             static_cast<char*>(nullptr));
      _exit(3);
    }
  }
  void StopReceiver() {
    if (receiver <= 0) return;
    kill(-receiver, SIGKILL);
    int status = 0;
    waitpid(receiver, &status, 0);
    receiver = 0;
  }

  pid_t receiver = 0;
};

// The sender's main loop goes on in step with the receiver's real time.
void Pump() {
  AdvanceFakeClock(0.05);
  usleep(5000);
}

// One line to the receiver and its answer, starting with word; the step
// is done when the answer came or the patience ran out (answer then
// "no answer").
Step AskReceiver(const std::string& line, const std::string& word, std::string& answer) {
  auto sent = std::make_shared<Clock::time_point>();
  auto started = std::make_shared<bool>(false);
  return [=, &answer] {
    if (!*started) {
      *started = true;
      *sent = Clock::now();
      answer = "no answer";
      Assign_Strings(CommandWaiting_QZCommIO, StrIn::C(word.c_str()));
      CommandReceived_QZCommIO = false;
      WriteToOutFile_QZCommIO(StrIn::C(line.c_str()), false, 0);
    }
    Pump();
    if (CommandReceived_QZCommIO) {
      answer = LastInput_QZCommIO;
      CommandWaiting_QZCommIO[0] = 0;
      CommandReceived_QZCommIO = false;
      *started = false;
      return true;
    }
    if (Clock::now() - *sent > kPatience) {
      CommandWaiting_QZCommIO[0] = 0;
      *started = false;
      return true;
    }
    return false;
  };
}

// Asks until the answer holds what is expected (or the patience ran out).
Step AskUntil(const std::string& line, const std::string& word, std::string& answer, const std::string& expected) {
  auto ask = std::make_shared<Step>(AskReceiver(line, word, answer));
  auto since = std::make_shared<Clock::time_point>(Clock::time_point{});
  return [=, &answer] {
    if (*since == Clock::time_point{}) *since = Clock::now();
    if (!(*ask)()) return false;
    if (answer.find(expected) != std::string::npos || Clock::now() - *since > kPatience) {
      *since = Clock::time_point{};
      return true;
    }
    return false;
  };
}

std::string Local(const char* line) {
  SetLine_BatchComm(StrIn::C(line));
  Process_QZCommands_16();
  return OutputString_BatchComm;
}

TEST_F(SyncProgramTest, AReceiverFollowsItsSendersDataFile) {
  StartReceiver(WriteReceiverConfiguration());
  WriteConfiguration();
  ProgramSettings& s = Settings_Setup;
  s.BatchCommKind = 2;
  s.BatchCommPolling = true;
  s.BatchCommSync = true;
  s.BatchCommAddresses = 0;
  s.BatchCommTarget = 0;
  Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
  StoreConfiguration();

  static std::string datPath, mine, opened, closed, stopped;
  datPath = mine = opened = closed = stopped = "";
  static Clock::time_point since, stopping;
  since = stopping = Clock::time_point{};
  Then(NoDataFileAtStart);
  Then([] {
    // The receiver has answered the sender's first block.
    if (since == Clock::time_point{}) since = Clock::now();
    Pump();
    return Connection_BatchComm.Status == 2 || Clock::now() - since > kPatience;
  });
  Then([] { return Choose(FileMenu_ModMenus, "New..."); });
  Then(Once([] {
    datPath = CurrTree_TreeTools.FilePath;
    if (!State_StimBase.StoreData) Toggle(Dialog_ControlDialog, Store_ControlDialog);
    Press(Dialog_ControlDialog, FirstSeqButton_ControlPool);
  }));
  Then(RecordingEnded);
  Then(Once([] { mine = Local("GetParameters DataFile, SweepName, SeriesDate, SeriesTime"); }));
  // The file the receiver holds, with the series the sender recorded.
  Then(AskUntil("GetParameters DataFile, SweepName, SeriesDate, SeriesTime", "Reply_GetParameters", opened, "_1_"));
  Then([] { return Choose(FileMenu_ModMenus, "Close"); });
  Then(AskUntil("GetParameters DataFile", "Reply_GetParameters", closed, "\"\""));
  Then(Once([] {
    since = stopping = Clock::now();
  }));
  // The receiver ends by the sender's word.
  Then([this] {
    if (since != Clock::time_point{}) {
      since = Clock::time_point{};
      WriteToOutFile_QZCommIO("Shutdown", false, 0);
    }
    Pump();
    int status = 0;
    if (receiver > 0 && waitpid(receiver, &status, WNOHANG) == receiver) receiver = 0;
    if (receiver == 0) stopped = "ended";
    return receiver == 0 || Clock::now() - stopping > kPatience;
  });
  ThenQuit();
  Run();

  EXPECT_EQ(stopped, "ended") << "the receiver did not end";
  ASSERT_FALSE(datPath.empty());
  // The sender's own view: its file, the first series' first sweep, the
  // series' start; the receiver read the same from the file.
  const std::string values = mine.substr(mine.find(' ') + 1);
  EXPECT_EQ(values.rfind("\"" + datPath + "\",1_1_", 0), 0u) << mine;
  EXPECT_EQ(opened, "Reply_GetParameters " + values) << Said();
  EXPECT_EQ(closed, "Reply_GetParameters \"\"");
}

TEST_F(SyncProgramTest, AControllerOpensFilesQueriesAndPlacesWindowsWithinItsFolders) {
  WriteConfiguration();
  ProgramSettings& s = Settings_Setup;
  s.BatchCommKind = 1;
  s.BatchCommPolling = true;
  s.BatchCommAddresses = 0;
  s.BatchCommTarget = 1;
  Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
  StoreConfiguration();
  char real[PATH_MAX];
  ASSERT_NE(realpath(tmp.c_str(), real), nullptr);
  const std::string folder = std::string(real) + "/";
  // An outside file a link in the folder leads to; it must stay as it is.
  char outsideFolder[] = "/tmp/galvora-outsideXXXXXX";
  ASSERT_NE(mkdtemp(outsideFolder), nullptr);
  const std::string kept = std::string(outsideFolder) + "/kept.dat";
  temp_folder::Put(kept, "kept");
  const std::string outsideLink = folder + "link.dat";
  ASSERT_EQ(0, symlink(kept.c_str(), outsideLink.c_str()));
  // The configured folders are the test's; the parent is not among them.
  const std::string out = RunController(
      "--folder " + tmp + " --program " + GALVORA_PROGRAM + " --settings " + path + " --timeout 60" +
      " 'OpenFile NEW, \"" + folder + "made.dat\"' 'GetParameters DataFile, Value-0'" +
      " 'OpenFile NEW, \"" + folder + "../made-outside.dat\"' 'OpenFile MODIFY, \"" + outsideLink + "\"'" +
       " 'OpenFile NEW, \"" + folder + "sub/../../x.dat\"' 'Export OVERWRITE, \"/tmp/galvora-export.asc\"'" +
      " 'OpenFile DELETE, \"" + folder + "made.dat\"' 'GetParameters Value-32' 'GetParameters AD-0,Param-1'" +
      " 'SetWindow Notebook 20 30 300 0' 'SetWindow Notebook 1 2 3' 'ShowWindow Notebook Nowhere' Shutdown");
  const std::string expected =
      "ANSWER 00000000\nStarted\n"
      "ANSWER 00000002\n"
      "ANSWER 00000004\nReply_GetParameters \"" + folder + "made.dat\", 0.00000E+00\n"
      "ANSWER 00000006\nerror_access_denied: \"OpenFile \"\n"
      "ANSWER 00000008\nerror_access_denied: \"OpenFile \"\n"
      "ANSWER 00000010\nerror_access_denied: \"OpenFile \"\n"
      "ANSWER 00000012\nerror_access_denied: \"Export \"\n"
      "ANSWER 00000014\nerror_syntax: \"OpenFile \"\n"
      "ANSWER 00000016\nerror_range\n"
      "ANSWER 00000018\nReply_GetParameters NUMBERS\n"
      "ANSWER 00000020\n"
      "ANSWER 00000022\nerror_syntax: Reply_SetWindow  : \"SetWindow \"\n"
      "ANSWER 00000024\nReply_ShowWindow  Done\n"
      "ANSWER 00000026\nReply_Shutdown Done\n"
      "EXIT 0\nSTATUS 0\n";
  const std::string masked = std::regex_replace(
      out, std::regex("GetParameters [ -]\\d\\.\\d{5}E[+-]\\d\\d,[ -]\\d\\.\\d{5}E[+-]\\d\\d\n"), "GetParameters NUMBERS\n");
  EXPECT_EQ(masked, expected);
  EXPECT_EQ(temp_folder::Slurp(kept), "kept");
  std::remove(kept.c_str());
  rmdir(outsideFolder);
  EXPECT_FALSE(temp_folder::Exists(tmp + "../made-outside.dat"));
  EXPECT_FALSE(temp_folder::Exists("/tmp/galvora-export.asc"));
}

}  // namespace
