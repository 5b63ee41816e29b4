// The full self test from the "Calibrate" menu on the simulated rack, the
// operator answering each alert as it appears (plugging and pulling the
// BNC cables, moving the model circuit's switch): the status it reports,
// the connection test's Repeat, Continue and Abort, the protocol files
// written after a failed status, and a run without measurements.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../amplifier_calibration/RangeFiles.h"
#include "SelfTestFixture.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNInit.h"
#include "amplifier/calibration/VxNCalibMenu.h"
#include "amplifier/calibration/VxNTester.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModMenus.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "platform/PEvents.h"
#include "text/Printer.h"
#include "window/Graphics.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/head/VexaNHeadCC.h"
#include "platform/head/VexaNHeadSim.h"

namespace {

constexpr int32_t kFullTest = 2, kSaveProtocol = 9;

// The operator at the dialogs of the framework (the external-test dialog):
// called on every wait of the program for input.
std::function<void()> user;
void (*fakeSleep)(double) = nullptr;
double giveUp = 0;  // a run still going then is ended: no test waits forever
void SleepWithUser(double deadline) {
  if (user) user();
  if (ElapsedSeconds() > giveUp) {
    ADD_FAILURE() << "the run did not end";
    Terminate_MacEnv();
  }
  fakeSleep(deadline);
}

class VxNSelfTestRunTest : public SelfTestFixture {
 protected:
  void SetUp() override {
    SelfTestFixture::SetUp();
    NewMenuBar_PMenu(129, "Galvora");
    InitModule_ModMenus();
    InitModule_Alert();
    InitModule_InputDialog();
    InitModule_FileSelect();
    InitTesterModules_VxNCalibMenu();
    Install_VxNCalibMenu(false, nullptr, nullptr);
    // The fixture's start-up initialised the rack as the program's does.
    Initialized_VxNBase = true;
    ClearAppeared_PModal();
    Shown_PModal = [this](PDialog*) { Operate(); };
    ClockSource c = CurrentClockSource();
    fakeSleep = c.sleepUntil;
    c.sleepUntil = SleepWithUser;
    SetClockSource(c);
    giveUp = ElapsedSeconds() + 3600;
    user = [this] {
      DialogRecord* d = nullptr;
      WindowNameToDialogPtr_ModDialogLoop(StrIn::C("ExternalTest"), d);
      if (d == nullptr) {
        answering = false;
        return;
      }
      if (answering) return;
      answering = true;
      ++externalDialogs;
      SetCables_VexaNHeadSim(plugged);
      PostKey_PEvents(externalKey);
    };
  }
  void TearDown() override {
    user = nullptr;
    ClockSource c = CurrentClockSource();
    c.sleepUntil = fakeSleep;
    SetClockSource(c);
    Shown_PModal = nullptr;
    Initialized_VxNBase = false;
    ShutdownTesterModules_VxNCalibMenu();
    SelfTestFixture::TearDown();
  }
  // A range file whose limits every measured value misses (all 0).
  void WriteRanges() {
    char name[256] = "";
    MakeRangesName_VxNTester(StrIn::C("Selftest_"), StrOut(name));
    VxNMuxResults mux{};
    VxNResults results{};
    VxNHFResults hf{};
    WriteRangeFile_RangeFiles(name, mux, results, hf);
  }
  static VexaNChecks_HeadSim Cables() {
    VexaNChecks_HeadSim c;
    c.cables = {0, 1, 0, 0, 1, 2, -1, -1};
    return c;
  }
  // The operator: at each alert the cables and the switch as it asks, then
  // the answer given for the first of its texts that holds a key.
  void Operate() {
    const PModalRecord& shown = Appeared_PModal().back();
    std::string text;
    for (const std::string& t : shown.texts) text += t + "\n";
    auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
    if (has("Connect:")) {
      VexaNCables_HeadSim sampleHold;  // the test DAC's socket to AD 0
      sampleHold.sampleHold = 0;
      SetCables_VexaNHeadSim(sampleHold);
    }
    if (has("remove now all BNC-cables")) SetCables_VexaNHeadSim(VexaNCables_HeadSim{});
    if (has("10 MOhm position")) SetSwitch_VexaNHeadSim(k10MOhm_HeadSim);
    if (has("0.5 GOhm position")) SetSwitch_VexaNHeadSim(k500MOhm_HeadSim);
    if (has("shield")) SetSwitch_VexaNHeadSim(kShielded_HeadSim);
    for (auto& [key, answers] : script)
      if (has(key.c_str()) && !answers.empty()) {
        QueueButton_PModal(answers.front());
        answers.erase(answers.begin());
        return;
      }
    if (has("Do you want to proceed?")) QueueButton_PModal("Yes");
    if (has("Protocol file to write:") && !saveAs.empty()) {
      PScriptedAnswer save;
      save.item = 1;
      save.texts = {{8, saveAs}};
      QueueAnswer_PModal(save);
      return;
    }
    if (has("Protocol file to print:")) {
      PScriptedAnswer open;
      open.item = 1;
      open.texts = {{8, std::filesystem::absolute("Selftest.txt").string()}};
      QueueAnswer_PModal(open);
      return;
    }
    // The re-initialisation finds no scale file on disk: go on without.
    auto button = [&](const char* b) {
      for (const std::string& t : shown.buttons)
        if (t == b) return true;
      return false;
    };
    if (button("Repeat") && button("Cancel")) QueueButton_PModal("Cancel");
  }
  std::vector<std::string> FirstTexts() const {
    std::vector<std::string> v;
    for (const PModalRecord& r : Appeared_PModal()) v.push_back(r.texts.empty() ? r.name : r.texts[0]);
    return v;
  }
  static int32_t Shown(const std::vector<std::string>& texts, const std::string& part) {
    int32_t n = 0;
    for (const std::string& t : texts) n += t.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::string Status() const {
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts)
        if (t.rfind("Status of ", 0) == 0) return t;
    return "";
  }
  void Menu(int32_t item) { ProcessMenuCommand_ModMenus(Menu_VxNCalibMenu * 65536 + item); }
  bool NotebookHas(const std::string& line) {
    for (const std::string& l : TakeNotebookLines())
      if (l == line) return true;
    return false;
  }
  VexaNCables_HeadSim plugged = Cables().cables;
  int32_t externalKey = 13;  // Return: Done; Escape: Cancel
  std::string saveAs;        // the protocol file the operator names
  bool answering = false;
  int32_t externalDialogs = 0;
  std::map<std::string, std::vector<std::string>> script;
};

TEST_F(VxNSelfTestRunTest, WithoutMeasurementsOnlyTheMuxTestRunsAndEveryStatusIsOk) {
  Plant();  // the cables go in when the external-test dialog asks for them
  WriteRanges();
  temp_folder::Put(P("VexaTest.Off"), "\n");
  Menu(kFullTest);
  const std::vector<std::string> texts = FirstTexts();
  EXPECT_EQ(1, externalDialogs) << Joined(texts) << Joined(TakeNotebookLines());
  EXPECT_EQ(0, Shown(texts, "Connect:"));  // no sample-and-hold test either
  EXPECT_EQ(1, Shown(texts, "Please, remove now all BNC-cables."));
  const std::string status = Status();
  EXPECT_NE(std::string::npos, status.find("    Amplifier:     OK")) << status;
  EXPECT_NE(std::string::npos, status.find("    Probe:     OK"));
  EXPECT_NE(std::string::npos, status.find("    Connections:     OK"));
  EXPECT_EQ(0, Shown(texts, "Please, print now"));
  EXPECT_EQ("Amplifier re-initialized!", texts.back());
}

TEST_F(VxNSelfTestRunTest, ARepeatedConnectionTestAsksForTheCablesAgainAndAbortEndsTheRun) {
  Plant();  // the cables go in when the external-test dialog asks for them
  WriteRanges();
  script["Connection test failed:"] = {"Repeat", "Abort"};
  Menu(kFullTest);
  const std::vector<std::string> texts = FirstTexts();
  EXPECT_EQ(2, externalDialogs) << Joined(texts);
  EXPECT_EQ(2, Shown(texts, "Connection test failed:"));
  EXPECT_EQ(0, Shown(texts, "remove now all BNC-cables"));
  EXPECT_EQ("", Status());
  EXPECT_EQ("Amplifier re-initialized!", texts.back());
  bool aborted = false;
  for (const std::string& l : TakeNotebookLines()) aborted = aborted || l == "   ... Aborted.";
  EXPECT_TRUE(aborted);
}

TEST_F(VxNSelfTestRunTest, AFailedRunSaysWhatIsNotOkAndWritesTheProtocol) {
  Plant();  // the cables go in when the external-test dialog asks for them
  WriteRanges();
  script["Connection test failed:"] = {"Continue"};
  script["Do you want to print it now?"] = {"Yes"};
  ASSERT_TRUE(Initialize_Graphics());
  Initialize_Printer();
  Assign_Strings(PrintFolder_Printer, StrIn::C(tmp.c_str()));
  Menu(kFullTest);
  Assign_Strings(PrintFolder_Printer, "");
  const std::vector<std::string> texts = FirstTexts();
  EXPECT_EQ(1, Shown(texts, "remove now all BNC-cables")) << Joined(texts);
  const std::string status = Status();
  EXPECT_NE(std::string::npos, status.find("    Amplifier:     NOT ok")) << status;
  EXPECT_NE(std::string::npos, status.find("    Connections:     NOT ok"));
  EXPECT_NE(std::string::npos,
            status.find("Please, print now the protocol file(s), then keep them for the service of the amplifier."));
  // A single amplifier's protocol.
  ASSERT_TRUE(std::filesystem::exists("Selftest.txt")) << Joined(texts);
  const std::string protocol = temp_folder::Slurp("Selftest.txt");
  for (const char* section : {"Filter1 Response", "Output Amp Filter", "Clipping", "Stim Buffer", "V-ref", "CSlow",
                              "CFastTaus", "Rs factor"})
    EXPECT_NE(std::string::npos, protocol.find(section)) << section;
  EXPECT_NE(std::string::npos, protocol.find("FAILED"));
  // The printed protocol holds the failed lines.
  std::string pdf;
  for (const auto& e : std::filesystem::directory_iterator(tmp))
    if (e.path().extension() == ".pdf") pdf = e.path().string();
  ASSERT_FALSE(pdf.empty()) << Joined(texts);
  if (std::filesystem::exists("/usr/bin/pdftotext")) {
    ASSERT_EQ(0, std::system(("pdftotext '" + pdf + "' printed.txt").c_str()));
    EXPECT_NE(std::string::npos, temp_folder::Slurp("printed.txt").find("FAILED"));
  }

  // Saved again from the menu, without the all-or-active question.
  std::filesystem::remove("Selftest.txt");
  ClearAppeared_PModal();
  Menu(kSaveProtocol);
  EXPECT_TRUE(std::filesystem::exists("Selftest.txt")) << Joined(FirstTexts());
  EXPECT_EQ(0, Shown(FirstTexts(), "Write protocol(s) of all"));
}

// An abort at any of the run's questions ends it with "Aborted." and a
// re-initialised amplifier, no status; an abort at the first request to
// shield the probe ends it before it starts.
TEST_F(VxNSelfTestRunTest, AnAbortAtAnyQuestionEndsTheRunWithoutAStatus) {
  struct Row {
    const char* where;
    const char* key;  // the alert answered (none: the external-test dialog)
    const char* answer;
    bool started;  // the run started, and so ends re-initialised
    bool pastCables;  // after the connection tests
  };
  for (const Row& row : {Row{"shield request", "Please remove anything from", "Abort", false, false},
                         Row{"external-test dialog", nullptr, nullptr, true, false},
                         Row{"DAC connection request", "Connect:", "Cancel", true, false},
                         Row{"10 MOhm request", "10 MOhm position", "Abort", true, true}}) {
    SCOPED_TRACE(row.where);
    Plant();
    WriteRanges();
    script.clear();
    script["Connection test failed:"] = {"Continue"};
    if (row.key != nullptr) script[row.key] = {row.answer};
    externalKey = row.key == nullptr ? 27 : 13;
    externalDialogs = 0;
    ClearAppeared_PModal();
    TakeNotebookLines();
    Menu(kFullTest);
    const std::vector<std::string> texts = FirstTexts();
    EXPECT_EQ("", Status()) << Joined(texts);
    EXPECT_EQ(row.started, NotebookHas("   ... Aborted."));
    EXPECT_EQ(row.started ? 1 : 0, Shown(texts, "Amplifier re-initialized!")) << Joined(texts);
    EXPECT_EQ(row.pastCables ? 1 : 0, Shown(texts, "remove now all BNC-cables"));
  }
}

// A quadro rack has no sockets to test: no external-test dialog, no request
// to pull the cables, no connections line; its multiplexer test failing
// (every limit 0) does not count against the connections.
TEST_F(VxNSelfTestRunTest, AQuadroRackIsTestedWithoutItsConnections) {
  // The rack's four boards, the first one tested.
  Detach_VexaNHeadSim();
  Attach_VexaNHeadSim(1, {'S', 'S', 'S', 'S'});
  MapActiveBoard_VxNBase = 0;
  temp_folder::Put(P("VxTVersion.On"), "123456S4\n");
  char message[256];
  int32_t first = 0, last = 0;
  ASSERT_EQ(0, DoInitializeAndCheckForLife_VxNInit(message, first, last, 3, true, false, true, false, nullptr, nullptr))
      << message;
  FinishInitialization_VxNInit(false, BoardVersion_VxNBase, FirstRackBoards_VxNBase, SecondRackBoards_VxNBase);
  ASSERT_TRUE(QuadroRack1_VxNBase);
  Plant();
  WriteRanges();
  script["active amplifier only:"] = {"Active Only"};
  script["Do you want to print it now?"] = {"No"};
  script["Connection test failed:"] = {"Abort"};  // (a quadro rack never asks)
  Menu(kFullTest);
  const std::vector<std::string> texts = FirstTexts();
  EXPECT_EQ(0, externalDialogs);
  EXPECT_EQ(0, Shown(texts, "remove now all BNC-cables")) << Joined(texts);
  EXPECT_EQ(0, Shown(texts, "Connect:"));
  const std::string status = Status();
  EXPECT_NE(std::string::npos, status.find("    Amplifier:     NOT ok")) << status;
  EXPECT_EQ(std::string::npos, status.find("Connections"));
  EXPECT_EQ("Amplifier re-initialized!", texts.back()) << Joined(texts);
}

// A protocol folder that cannot be written and a cancelled print end
// quietly: the run still reports and re-initialises.
TEST_F(VxNSelfTestRunTest, AnUnwritableProtocolAndACancelledPrintEndQuietly) {
  Plant();
  WriteRanges();
  temp_folder::Put("NotAFolder", "a file\n");
  saveAs = std::filesystem::absolute("NotAFolder").string() + "/Selftest.txt";
  script["Connection test failed:"] = {"Continue"};
  script["Do you want to print it now?"] = {"Yes"};
  script["Protocol file to print:"] = {"Cancel"};
  Menu(kFullTest);
  const std::vector<std::string> texts = FirstTexts();
  EXPECT_NE(std::string::npos, Status().find("NOT ok")) << Joined(texts);
  EXPECT_EQ(1, Shown(texts, "Protocol file to print:"));
  EXPECT_FALSE(std::filesystem::exists("Selftest.txt"));
  EXPECT_EQ("Amplifier re-initialized!", texts.back());
}

// The protocol's name: the board (from 1) for a multi-board amplifier, the
// probe position with a selector; offered when the active one is saved.
TEST_F(VxNSelfTestRunTest, TheProtocolIsNamedAfterBoardAndProbePosition) {
  struct Row {
    bool multiBoard;
    int32_t positions, board, position;
    const char* name;
  };
  const bool multi = IsVexaNN_VxNBase;
  const int32_t positions = MaxSelectors_VxNBase;
  const VxNState state = State_VxNTypes;
  for (const Row& row : {Row{false, 0, 0, 0, "Selftest.txt"}, Row{true, 3, 1, 3, "Selftest-2_3.txt"},
                         Row{true, 0, 1, 0, "Selftest-2.txt"}, Row{false, 2, 0, 2, "Selftest_2.txt"}}) {
    IsVexaNN_VxNBase = row.multiBoard;
    MaxSelectors_VxNBase = row.positions;
    State_VxNTypes.Board = uint8_t(row.board);
    State_VxNTypes.Selector = uint8_t(row.position);
    ClearAppeared_PModal();
    script.clear();
    script["Write protocol(s) of all"] = {"Active Only"};
    script["Protocol file to write:"] = {"Cancel"};
    Menu(kSaveProtocol);
    std::string offered;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts)
        if (t.find("Protocol file to write:") != std::string::npos && !r.fields.empty()) offered = r.fields[0];
    EXPECT_EQ(row.name, std::filesystem::path(offered).filename().string()) << Joined(FirstTexts());
    EXPECT_EQ(row.multiBoard || row.positions > 0 ? 1 : 0, Shown(FirstTexts(), "Write protocol(s) of all"));
  }
  IsVexaNN_VxNBase = multi;
  MaxSelectors_VxNBase = positions;
  State_VxNTypes = state;
}

}  // namespace
