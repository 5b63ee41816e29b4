// Every command a controller may send, with the number forms a careless or
// hostile controller writes ("1x", "1e308", "-0", "0x10", nothing, ten
// thousand digits), to the running program with a recorded data file open:
// each is answered within a line, none crashes or hangs, nothing is written
// outside the test's folder, and a target past every entry selects nothing
// and says so.
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "tests/ProgramRun.h"

namespace {

using BatchNumbersProgramTest = ProgramRunFixture;

std::string Execute(const std::string& line) {
  SetLine_BatchComm(StrIn::C(line.c_str()));
  ProcessNextCommand_56(Process_QZCommands_16);
  if (Error_BatchComm != 0) return std::string(ErrorWord_BatchComm(Error_BatchComm)) + " " + OutputString_BatchComm;
  return OutputString_BatchComm;
}

// The names in a folder (not below it).
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) names.insert(e.path().filename().string());
  return names;
}

std::string ProgramFolder() {
  char exe[PATH_MAX] = "";
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  return std::filesystem::path(std::string(exe, size_t(n))).parent_path().string();
}

// The program's command words and the link's own, but those that end the
// program.
const char* const kWords[] = {
    "CheckSequence ", "CloseWindow ", "DeleteSequence ", "DisableUserActions", "EnableUserActions",
    "ExecuteProtocol ", "ExecuteSequence ", "Export ", "FileOpened ", "FileUpdated", "GetVexaParams-",
    "GetChildren ", "GetComment ", "GetLabel ", "GetMarker ", "GetParameters ", "GetSeqBlock ", "GetSettings",
    "GetTarget", "GetVersion", "HardwareAccess ", "ImagingGetParams ", "ImagingGetVersion", "ImagingPrimeSeq ",
    "ImagingSetHisto ", "ImagingSetRange ", "ImagingSetSeriesROI ", "ImagingSetSeqROI ",
    "ImagingSetOverlapReadout ", "ImagingUpdateBinningModes ", "ListEvents", "ListMarkers", "ListProtocols",
    "ListSequences", "SetMarkerGeneral ", "SetMarkerSolutionIndex ", "SetMarkerSolutionValue ", "NewSequence ",
    "OpenOnlineFile ", "OpenPgfFile ", "OpenProtFile ", "Reply_ImagingGetVersion ", "SavePgfPool",
    "SelectSequence ", "SendOfflineAnalysis ", "SendOnlineAnalysis ", "SetComment ", "SetLabel ",
    "SetPulseMode ", "SetPGF ", "SetSeqBlock ", "SetValue ", "SetTarget ", "SetWindow ", "ShowWindow ",
    "SweepInfoExt", "SweepInfo", "Query", "acknowledged", "ConnectionIdentify", "ConnectionProperties ", "Echo ",
    "GetTime", "SetSleep ", "Time ", "WriteHeartbeat ", "Get ", "GetItemStatus ", "Set ", "WriteToNotebook ",
    "WriteToTermIO ", "Heartbeat", "OpenFile ", "FileClosed"};

TEST_F(BatchNumbersProgramTest, EveryCommandTakesEveryNumberFormSafely) {
  WriteConfiguration();
  ProgramSettings& s = Settings_Setup;
  s.BatchCommKind = 1;
  s.BatchCommPolling = false;
  s.BatchCommSync = true;
  Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
  StoreConfiguration();
  static std::vector<std::string> said;
  static std::vector<std::string> tooLong;
  said.clear();
  tooLong.clear();
  static const std::string home = ProgramFolder();
  static const std::string source = GALVORA_SOURCE;
  static std::set<std::string> homeBefore, sourceBefore;
  homeBefore = Names(home);
  sourceBefore = Names(source);
  Then(NoDataFileAtStart);
  Then([] { return Choose(FileMenu_ModMenus, "New..."); });
  Then(Once([] {
    if (!State_StimBase.StoreData) Toggle(Dialog_ControlDialog, Store_ControlDialog);
    Press(Dialog_ControlDialog, FirstSeqButton_ControlPool);
  }));
  Then(RecordingEnded);
  Then(Once([] {
    said.push_back("in range: " + Execute("SetTarget 1,1,1,1,4,FALSE,FALSE"));
    said.push_back("1e308: " + Execute("SetTarget 1e308,1,1,1,1,FALSE,FALSE"));
    said.push_back("1e308 sweep: " + Execute("SetTarget 1,1,1e308,1,3,FALSE,FALSE"));
    said.push_back("past: " + Execute("SetTarget 2147483647,1,1,1,1,FALSE,FALSE"));
    said.push_back("1x: " + Execute("SetTarget 1x,1,1,1,1,FALSE,FALSE"));
    const std::string forms[] = {"1x", "1e308", "-0", "0x10", "", std::string(10000, '9')};
    for (const char* word : kWords) {
      for (const std::string& form : forms) {
        for (const std::string& arguments : {form, form + "," + form + "," + form + "," + form + "," + form + ",TRUE,TRUE",
                                            form + " " + form + " \"" + form + "\""}) {
          const std::string line = word + arguments;
          if (line.size() >= size_t(kLineSize_BatchComm - 1)) continue;
          const std::string reply = Execute(line);
          if (reply.size() >= size_t(kLineSize_BatchComm)) tooLong.push_back(line.substr(0, 60));
        }
      }
    }
    said.push_back("still answering: " + Execute("Query"));
  }));
  ThenQuit();
  Run();
  ASSERT_EQ(said.size(), 6u) << Said();
  EXPECT_NE(said[0].find("SetTarget  Done"), std::string::npos) << said[0];
  // A number past every entry is no entry: an error, not "Done".
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(said[size_t(i)].find("Done"), std::string::npos) << said[size_t(i)];
    EXPECT_NE(said[size_t(i)].find("error_"), std::string::npos) << said[size_t(i)];
  }
  // Characters behind a number are ignored: "1x" is the first group.
  EXPECT_NE(said[4].find("SetTarget  Done"), std::string::npos) << said[4];
  EXPECT_NE(said[5].find("Query_Idle"), std::string::npos) << said[5];
  EXPECT_TRUE(tooLong.empty()) << tooLong.front();
  EXPECT_EQ(Names(home), homeBefore) << "written beside the program";
  EXPECT_EQ(Names(source), sourceBefore) << "written into the source folder";
}

}  // namespace
