// The file, export, query and window commands in the running program, a
// receiver with "BatchCommSync": a series recorded by the user is exported
// by path (and not over the file without OVERWRITE), the closed file is
// opened again by its bare name, the controller's "FileOpened " and
// "FileUpdated" re-open it read-only without a notice of their own, and a
// window is placed with one dimension kept.
#include <regex>
#include <set>
#include <string>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "batch/QZCommIO.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "tests/ProgramRun.h"
#include "tests/batch/ReplyForms.h"
#include "tests/shell/SourceTree.h"

namespace {

using FileCommandsProgramTest = ProgramRunFixture;

std::string Execute(const std::string& line) {
  SetLine_BatchComm(StrIn::C(line.c_str()));
  ProcessNextCommand_56(Process_QZCommands_16);
  if (Error_BatchComm != 0) return std::string(ErrorWord_BatchComm(Error_BatchComm)) + " " + OutputString_BatchComm;
  return OutputString_BatchComm;
}

TEST_F(FileCommandsProgramTest, ExportOpenQueryAndPlaceForTheController) {
  WriteConfiguration();
  ProgramSettings& s = Settings_Setup;
  s.BatchCommKind = 1;
  s.BatchCommPolling = false;
  s.BatchCommSync = true;
  Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
  StoreConfiguration();
  static std::string datPath, name;
  static std::vector<std::string> said;
  datPath.clear();
  said.clear();
  auto say = [](const std::string& what, const std::string& line) { said.push_back(what + ": " + Execute(line)); };
  Then(NoDataFileAtStart);
  Then([] { return Choose(FileMenu_ModMenus, "New..."); });
  Then(Once([] {
    datPath = CurrTree_TreeTools.FilePath;
    name = datPath.substr(datPath.rfind('/') + 1);
    if (!State_StimBase.StoreData) Toggle(Dialog_ControlDialog, Store_ControlDialog);
    Press(Dialog_ControlDialog, FirstSeqButton_ControlPool);
  }));
  Then(RecordingEnded);
  Then(Once([say] {
    say("export", "Export OVERWRITE, \"sweeps.asc\"");
    say("again", "Export NOOVERWRITE, \"sweeps.asc\"");
  }));
  Then([] { return Choose(FileMenu_ModMenus, "Close"); });
  Then(Once([say] {
    say("closed", "GetParameters DataFile, SweepTime");
    say("open", "OpenFile READ, \"" + name + "\"");
    said.push_back("writable " + std::to_string(CurrTree_TreeTools.Writable));
    say("file", "GetParameters DataFile");
    // The controller's notices: the same file read again, quietly.
    say("opened", "FileOpened READ, \"" + datPath + "\"");
    say("updated", "FileUpdated");
    said.push_back("still open " + std::to_string(CurrTree_TreeTools.DataFile.isOpen) + " writable " +
                   std::to_string(CurrTree_TreeTools.Writable));
    say("closed by controller", "FileClosed");
    said.push_back("open " + std::to_string(CurrTree_TreeTools.DataFile.isOpen));
    // The Control window placed: a width of 0 keeps its width.
    int32_t top = 0, left = 0, height = 0, width = 0;
    GetWindowPos_ModDialog(&Dialog_ControlDialog, top, left, height, width);
    say("place", std::string("SetWindow \"") + Dialog_ControlDialog.name + "\" 40 50 " + std::to_string(height) + " 0");
    int32_t top2 = 0, left2 = 0, height2 = 0, width2 = 0;
    GetWindowPos_ModDialog(&Dialog_ControlDialog, top2, left2, height2, width2);
    said.push_back("width kept " + std::to_string(width2 == width) + " moved " + std::to_string(top2 != top || left2 != left));
    say("close", "CloseWindow Notebook All");
    say("show", "ShowWindow All Notebook");
  }));
  ThenQuit();
  Run();
  const std::string reply = "(Reply_)?";
  ASSERT_EQ(said.size(), 15u) << Said();
  EXPECT_TRUE(std::regex_match(said[0], std::regex("export: " + reply + "Export Done"))) << said[0];
  EXPECT_TRUE(std::regex_match(said[1], std::regex("again: " + reply + "Export error: .+"))) << said[1];
  EXPECT_TRUE(temp_folder::Exists(tmp + "sweeps.asc"));
  EXPECT_TRUE(std::regex_match(said[2], std::regex("closed: " + reply + "GetParameters \"\",error_nil"))) << said[2];
  EXPECT_EQ(said[3], "open: ");
  EXPECT_EQ(said[4], "writable 0");
  EXPECT_TRUE(std::regex_match(said[5], std::regex("file: " + reply + "GetParameters \"" + datPath + "\""))) << said[5];
  EXPECT_TRUE(std::regex_match(said[6], std::regex("opened: " + reply + "FileOpened  Done"))) << said[6];
  EXPECT_EQ(said[7], "updated: ");
  EXPECT_EQ(said[8], "still open 1 writable 0");
  EXPECT_EQ(said[9], "closed by controller: ");
  EXPECT_EQ(said[10], "open 0");
  EXPECT_EQ(said[11], "place: ");
  EXPECT_EQ(said[12], "width kept 1 moved 1");
  EXPECT_TRUE(std::regex_match(said[13], std::regex("close: " + reply + "CloseWindow  Done"))) << said[13];
  EXPECT_TRUE(std::regex_match(said[14], std::regex("show: " + reply + "ShowWindow  Done"))) << said[14];
}

// A controller names files as they stand on disk, in UTF-8: a new data
// file named in Greek is made under that name, and the replies that name it
// (the data file's path, an export's refusal) give it back in the same
// bytes, never in the escape the program keeps such letters in.
TEST_F(FileCommandsProgramTest, AFileNamedInGreekKeepsItsNameOnTheLink) {
  WriteConfiguration();
  ProgramSettings& s = Settings_Setup;
  s.BatchCommKind = 1;
  s.BatchCommPolling = false;
  s.BatchCommSync = true;
  Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
  StoreConfiguration();
  static std::vector<std::string> said;
  said.clear();
  static const std::string greek = "\xCE\xB1\xCE\xB2\xCE\xB3";  // αβγ
  // Compared without the "Reply_" that a polling link puts in front.
  auto say = [](const std::string& line) {
    const std::string reply = Execute(line);
    said.push_back(reply.rfind("Reply_", 0) == 0 ? reply.substr(6) : reply);
  };
  Then(NoDataFileAtStart);
  Then(Once([this, say] {
    say("OpenFile NEW, \"" + tmp + greek + ".dat\"");
    say("GetParameters DataFile");
    if (!State_StimBase.StoreData) Toggle(Dialog_ControlDialog, Store_ControlDialog);
    Press(Dialog_ControlDialog, FirstSeqButton_ControlPool);
  }));
  Then(RecordingEnded);
  Then(Once([say] {
    say("Export OVERWRITE, \"" + greek + ".asc\"");
    say("Export NOOVERWRITE, \"" + greek + ".asc\"");
  }));
  ThenQuit();
  Run();
  ASSERT_EQ(said.size(), 4u) << Said();
  EXPECT_EQ(said[0], "");
  EXPECT_TRUE(temp_folder::Exists(tmp + greek + ".dat"));
  EXPECT_EQ(said[1], "GetParameters \"" + tmp + greek + ".dat\"");
  EXPECT_EQ(said[2], "Export Done");
  EXPECT_TRUE(temp_folder::Exists(tmp + greek + ".asc"));
  EXPECT_EQ(said[3], "Export error: Output file exists: " + tmp + greek + ".asc");
}

// The reply forms of docs/BATCH.md that need the running program (its
// menus and windows, an export of recorded sweeps), on a polling link that
// puts "Reply_" in front: what the program sends is the documented form.
TEST_F(FileCommandsProgramTest, RepliesAreAsTheClientPageGivesThem) {
  WriteConfiguration();
  ProgramSettings& s = Settings_Setup;
  s.BatchCommKind = 1;
  s.BatchCommPolling = true;
  Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
  StoreConfiguration();
  static std::vector<std::string> said;
  said.clear();
  Then(NoDataFileAtStart);
  Then([] { return Choose(FileMenu_ModMenus, "New..."); });
  Then(Once([] {
    if (!State_StimBase.StoreData) Toggle(Dialog_ControlDialog, Store_ControlDialog);
    Press(Dialog_ControlDialog, FirstSeqButton_ControlPool);
  }));
  Then(RecordingEnded);
  Then(Once([] {
    for (const auto& [command, form] : reply_forms::InTheProgram()) said.push_back(Execute(command));
  }));
  ThenQuit();
  Run();
  const std::set<std::string> documented =
      reply_forms::Documented(source_tree::Slurp(source_tree::SourceRoot() / "docs/BATCH.md"));
  const auto& forms = reply_forms::InTheProgram();
  ASSERT_EQ(said.size(), forms.size()) << Said();
  for (size_t i = 0; i < forms.size(); ++i) {
    EXPECT_TRUE(documented.count(forms[i].second)) << "not in docs/BATCH.md: " << forms[i].second;
    EXPECT_TRUE(std::regex_match(said[i], reply_forms::Pattern(forms[i].second)))
        << forms[i].first << "\n  sent:       " << said[i] << "\n  documented: " << forms[i].second;
  }
}

}  // namespace
