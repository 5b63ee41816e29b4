// A data file named in Greek by another program (renamed on disk after it
// was recorded) is opened read-only from the chooser, where the program
// keeps each Greek letter in its own escape. What its exports hand to other
// programs names the file as it stands on disk, in UTF-8: the ASCII
// analysis header, and the Igor load line, which the Igor reader follows to
// the file's samples. No escape byte and none of its digits leave the
// program; the Igor names made from the file's name treat each Greek
// letter as one character that is no letter.
#include <cstdio>
#include <cstdlib>

#include "control/WindowSwitch.h"
#include "export/ExpBase.h"
#include "tests/export/AnalysisMethod.h"
#include "tests/export/ExportRunFixture.h"

namespace {

using NamesOnDiskProgramTest = ExportRunFixture;

// "αβγ" as the program keeps it and as the disk holds it.
const std::string kEscaped = "\xF0" "03B1\xF0" "03B2\xF0" "03B3";
const std::string kUTF8 = "\xCE\xB1\xCE\xB2\xCE\xB3";

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n = 0;
  while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  if (p) pclose(p);
  return out;
}

void ExpectNoEscape(const std::string& bytes) {
  EXPECT_EQ(bytes.find('\xF0'), std::string::npos);
  EXPECT_EQ(bytes.find("03B"), std::string::npos);
}

TEST_F(NamesOnDiskProgramTest, ExportsNameTheFileAsItStandsOnDisk) {
  AnalysisMethod m;
  Then(NoDataFileAtStart);
  Then(Once([&] {
    m.Build();
    Choose(SwitchMenu_WindowSwitch, "Analysis Window 1");
  }));
  Record(2);
  Then([] { return Choose(FileMenu_ModMenus, "Close"); });
  Then(Once([this] {
    // Another program gives the recorded file a Greek name.
    ASSERT_EQ(std::rename(dat.c_str(), (tmp + "/" + kUTF8 + ".dat").c_str()), 0);
    AnswerChooser(tmp + "/" + kEscaped + ".dat");
    Choose(FileMenu_ModMenus, "Open Read Only...");
  }));
  Then(Once([] {
    EXPECT_TRUE(CurrTree_TreeTools.DataFile.isOpen) << Said();
    EXPECT_NE(std::string(CurrTree_TreeTools.FilePath).find(kEscaped + ".dat"), std::string::npos);
    Choose(Bar_MainMenus.MainMenu, "Replay");
  }));
  Select(2);
  Then(Once([this] {
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Traces");
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Analysis - Graphs");
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "ASCII");
    AnswerChooser(tmp + "/Greek.asc");
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Analysis - Graphs");
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Traces");
    EXPECT_TRUE(Settings_Setup.ExportSweep);
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor Pro");
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - Allow Raw Data Access");
    if (!Settings_Setup.IgorLayout) ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - Make Layouts");
    Settings_Setup.GraphsPerPage = 4;
    AnswerChooser(tmp + "/Greek.itx");
    QueueAnswer_PModal(PScriptedAnswer{1, "", {}});  // the graphs per page
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    Quit();
  }));
  RunToQuit();
  ShutDown();

  const std::string ascii = Slurp(tmp + "/Greek.asc");
  EXPECT_EQ(ascii.rfind("Series_1_1\nOnlineAnalysis: " + kUTF8 + "_1_1\n", 0), 0u) << ascii.substr(0, 80);
  ExpectNoEscape(ascii);

  const std::string igor = Slurp(tmp + "/Greek.itx");
  const std::string folder = tmp.back() == '/' ? tmp.substr(0, tmp.size() - 1) : tmp;
  EXPECT_NE(igor.find("/P=Greek_Path \"" + kUTF8 + ".dat\"\n"), std::string::npos) << igor.substr(0, 400);
  EXPECT_NE(igor.find("X NewLayout as \"Page1: " + kUTF8 + "\"\n"), std::string::npos);
  // The graphs' titles start with the file's name made an Igor name.
  EXPECT_NE(igor.find("W__x_1_1"), std::string::npos);
  ExpectNoEscape(igor);
  if (std::system(GALVORA_PYTHON " -c 1 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  const std::string read = Shell(std::string(GALVORA_PYTHON " " GALVORA_FIXTURES "/../export/igor_text_reader.py '") +
                                 tmp + "/Greek.itx' 2>&1");
  EXPECT_EQ(read.find("error|"), std::string::npos) << read.substr(0, 400);
  EXPECT_NE(read.find("wave|Greek_1_1_1_1|"), std::string::npos) << read.substr(0, 400);
}

}  // namespace
