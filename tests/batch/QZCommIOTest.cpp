// What the program tells its controller and the commands it carries out
// for it without a data file: where lines go, when notices are sent, the
// receiver's file words, the analysis send modes, GetParameters and
// GetSettings, the window commands, and the folders that writing commands
// are confined to.
#include <sys/stat.h>
#include <unistd.h>

#include "control/IconWindow.h"
#include "pgf_editor/PgfDialog.h"
#include "protocols/ProtRunProcs.h"
#include "records/OnlineProcs.h"
#include "tests/batch/BatchFixture.h"

namespace {

using Lines = std::vector<std::string>;

// Each test starts with notices synchronous and nothing running or acquiring; TearDown puts the
// export hook back and empties the export name, because several tests replace the hook with
// lambdas that feed static variables, and the next test must not inherit them.
class QZCommIOTest : public BatchFixture {
 protected:
  void SetUp() override {
    BatchFixture::SetUp();
    // Notices go out only with this on; the notice test switches it off itself to show the
    // opposite case.
    Settings_Setup.BatchCommSync = true;
    State_StimBase.Acquiring = false;
    State_StimBase.Running = false;
  }
  void TearDown() override {
    State_StimBase.Acquiring = false;
    State_StimBase.ControlStatus = 0;
    // savedExport was taken when the fixture was built, before any test swapped the hook, so this
    // restores the program's own export routine.
    DoExport_ProtRunProcs = savedExport;
    ExportFileName_ProtRunProcs[0] = 0;
    BatchFixture::TearDown();
  }
  // A receiver (polling, replies with "Reply_") that has seen "Started".
  void Receiver(uint8_t addresses = 0, uint8_t target = 0) {
    // A "Started" block under signature 0 is already waiting when the link starts.
    Send(0, {"Started"});
    // An ASSERT in a void helper returns only from the helper, so a failed start shows as a
    // failure while the calling test still runs on.
    ASSERT_TRUE(StartAs(1, true, addresses, target));
  }
  // One command line through the transport; its answer lines.
  Lines Do(const std::string& line) {
    // Each exchange takes the next even signature: the first Do uses 2, because the "Started"
    // block used 0.
    sig += 2;
    return Ask(sig, {line});
  }
  // gtest builds a new fixture for every test, so every test counts its signatures from 0 again.
  int32_t sig = 0;
  void (*savedExport)() = DoExport_ProtRunProcs;
};

TEST_F(QZCommIOTest, LinesGoToTheTargetOrToEveryConnectionOfAPollingSender) {
  // A receiver with three connections answers only on its own: the sender
  // made the files three regions long.
  std::string in(3 * 1048576, '\0');
  // One "Started" block at the start of each 1 MiB region, one region for each connection.
  const std::string started = Block('+', 0, {"Started"});
  for (int c = 0; c < 3; ++c) in.replace(size_t(c) * 1048576, started.size(), started);
  temp_folder::Put(In(), in);
  temp_folder::Put(Out(), std::string(3 * 1048576, '\0'));
  // With the connection argument -1 the link chooses where the line goes; of the three connections
  // only connection 1 gets it.
  ASSERT_TRUE(StartAs(1, true, 2, 2));
  WriteToOutFile_QZCommIO("FileUpdated", true, -1);
  EXPECT_EQ(PendingCount_BatchComm(0), 0);
  EXPECT_EQ(PendingCount_BatchComm(1), 1);
  EXPECT_EQ(PendingCount_BatchComm(2), 0);
  // The module is closed and initialised again so that the sender starts from fresh link state.
  Close_QZComm();
  InitModules_QZComm();
  // A polling sender with three connections sends to each.
  ASSERT_TRUE(StartAs(2, true, 2, 0));
  // A last line and value are set here to show that queuing a notice clears both, as checked
  // below.
  Assign_Strings(LastInput_QZCommIO, "Reply_Value 4");
  LastValue_QZCommIO = 4.0;
  WriteToOutFile_QZCommIO("FileUpdated", true, -1);
  WriteToOutFile_QZCommIO("FileUpdated", true, -1);  // replaces the one waiting
  // One line on each connection, not two, so the second notice replaced the first rather than
  // queuing behind it.
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(PendingCount_BatchComm(c), 1) << c;
  EXPECT_EQ(LastInput_QZCommIO[0], 0);
  EXPECT_EQ(LastValue_QZCommIO, 0.0);
  // An explicit connection is used as it is.
  WriteToOutFile_QZCommIO("GetOnlineAnalysis 1", false, 1);
  // Connection 1 now holds the earlier notice and this line.
  EXPECT_EQ(PendingCount_BatchComm(1), 2);
}

TEST_F(QZCommIOTest, NoticesOnlyWithSyncAndNotForTheReceiversOwnFiles) {
  ASSERT_TRUE(StartAs(2, true));
  // With sync off, none of the three notices is queued.
  Settings_Setup.BatchCommSync = false;
  DataFileUpdated_QZCommIO();
  DataFileClosed_QZCommIO();
  FileOpened_QZCommIO("/x/a.pgf", false);
  EXPECT_EQ(PendingCount_BatchComm(0), 0);
  Settings_Setup.BatchCommSync = true;
  // Suppression holds back a notice even while sync is on.
  SuppressWrite_QZCommIO = true;
  DataFileUpdated_QZCommIO();
  EXPECT_EQ(PendingCount_BatchComm(0), 0);
  SuppressWrite_QZCommIO = false;
  // The notices as they go out, each replacing a waiting one of its word;
  // a path through a hidden folder shows only its name.
  FileOpened_QZCommIO("/x/a.pgf", false);
  EXPECT_EQ(PendingCount_BatchComm(0), 1);
  // This FileOpened replaces the one for a.pgf; true is sent as "modify", as the block read below
  // shows.
  FileOpened_QZCommIO("/x/b.pro", true);
  DataFileClosed_QZCommIO();
  DataFileUpdated_QZCommIO();
  // They reach the receiver in the sender's next block.
  temp_folder::Put(Out(), Block('+', 0, {"Started"}));
  Pass();
  // The lines arrive in the order they were queued, and only the last FileOpened is among them.
  EXPECT_NE(temp_folder::Slurp(In()).find("FileOpened modify, \"/x/b.pro\"\nFileClosed\nFileUpdated\n"),
            std::string::npos);
  FileOpened_QZCommIO("/x/secret$/c.onl", false);
  // The following sender block takes signature 2 and carries no lines of its own.
  temp_folder::Put(Out(), Block('+', 2, {}));
  Pass();
  EXPECT_NE(temp_folder::Slurp(In()).find("FileOpened read, \"c.onl\"\n"), std::string::npos);
}

TEST_F(QZCommIOTest, ReceiverFileWords) {
  Receiver();
  // A READ word is answered Ok whatever the extension, and the data file setting stays as it was.
  EXPECT_EQ(Do("FileOpened read, \"/x/pool.pgf\""), (Lines{"Reply_FileOpened  Ok"}));
  EXPECT_EQ(Do("FileOpened read, \"/x/pool.extension\""), (Lines{"Reply_FileOpened  Ok"}));
  EXPECT_EQ(std::string(Settings_Setup.DataFile).find("pool"), std::string::npos);
  // A new file is opened once it holds something: at the next "FileUpdated".
  SlaveFileOpen_QZCommIO[2] = true;
  // Done is answered at once, but the file is only recorded and marked pending; it does not yet
  // exist on disk.
  EXPECT_EQ(Do("FileOpened NEW, \"" + tmp + "new.dat\""), (Lines{"Reply_FileOpened  Done"}));
  EXPECT_TRUE(OpenFilePending_QZCommIO);
  EXPECT_FALSE(SlaveFileOpen_QZCommIO[2]);
  EXPECT_EQ(std::string(Settings_Setup.DataFile), tmp + "new.dat");
  EXPECT_FALSE(temp_folder::Exists(tmp + "new.dat"));
  // While acquiring: no answer, a break, and the open waits.
  OpenFilePending_QZCommIO = false;
  UpdateFilePending_QZCommIO = true;
  State_StimBase.Acquiring = true;
  EXPECT_EQ(Do("FileOpened READ, \"" + tmp + "other.dat\""), Lines{});
  EXPECT_TRUE(OpenFilePending_QZCommIO);
  // An open that waits also drops a pending update.
  EXPECT_FALSE(UpdateFilePending_QZCommIO);
  // The break is seen here as control status 4.
  EXPECT_EQ(State_StimBase.ControlStatus, 4);
  EXPECT_EQ(Do("FileUpdated"), Lines{});
  EXPECT_TRUE(UpdateFilePending_QZCommIO);
  EXPECT_EQ(Do("FileClosed"), Lines{});
  EXPECT_TRUE(CloseFilePending_QZCommIO);
  // A close likewise drops a pending update.
  EXPECT_FALSE(UpdateFilePending_QZCommIO);
  // Bad words are syntax errors and change nothing.
  State_StimBase.Acquiring = false;
  const std::string before = Settings_Setup.DataFile;
  const std::string longPath(257, 'p');
  // The refused forms: an unknown word, a 33-character word, no path, an empty quoted path, and a
  // 257-character path.
  for (const std::string& line : {std::string("FileOpened DELETE, \"a.dat\""), "FileOpened " + std::string(33, 'R') + " a.dat",
                                  std::string("FileOpened READ"), std::string("FileOpened READ, \"\""),
                                  "FileOpened READ, " + longPath})
    EXPECT_EQ(Do(line), (Lines{"error_syntax: Reply_FileOpened  : \"FileOpened \""})) << line;
  EXPECT_EQ(std::string(Settings_Setup.DataFile), before);
}

TEST_F(QZCommIOTest, ASenderIgnoresTheFileWords) {
  // A sender needs a "Started" block from the other side before StartAs succeeds.
  temp_folder::Put(Out(), Block('+', 0, {"Started"}));
  ASSERT_TRUE(StartAs(2, false));
  for (const char* line : {"FileOpened NEW, \"a.dat\"", "FileUpdated", "FileClosed"}) {
    // The line goes straight to the command table: it is taken (true) but writes no answer and
    // raises no error.
    SetLine_BatchComm(StrIn::C(line));
    EXPECT_TRUE(Process_QZCommands_16());
    EXPECT_EQ(OutputString_BatchComm[0], 0) << line;
    EXPECT_EQ(Error_BatchComm, 0) << line;
  }
  EXPECT_FALSE(OpenFilePending_QZCommIO);
}

TEST_F(QZCommIOTest, AnalysisSendModes) {
  Receiver();
  // The mode words are matched without regard to case: "all" gives 2, "Notebook" 1, "OFF" 0, and
  // none of them is answered.
  EXPECT_EQ(Do("SendOnlineAnalysis all"), Lines{});
  EXPECT_EQ(SendOnlineAnalysis_OnlineBase, 2);
  EXPECT_EQ(Do("SendOfflineAnalysis Notebook"), Lines{});
  EXPECT_EQ(SendOfflineAnalysis_OnlineBase, 1);
  EXPECT_EQ(Do("SendOnlineAnalysis OFF"), Lines{});
  EXPECT_EQ(SendOnlineAnalysis_OnlineBase, 0);
  EXPECT_EQ(Do("SendOfflineAnalysis sometimes"), (Lines{"error_syntax: \"SendOfflineAnalysis \""}));
  EXPECT_EQ(Do("SendOnlineAnalysis "), (Lines{"error_syntax: \"SendOnlineAnalysis \""}));
  // The refused word left the offline mode at the 1 set before it.
  EXPECT_EQ(SendOfflineAnalysis_OnlineBase, 1);
  // Reset so that later tests start with the offline mode at 0.
  SendOfflineAnalysis_OnlineBase = 0;
}

TEST_F(QZCommIOTest, GetParameters) {
  Receiver();
  // Monitor i reads 0.5·i volts, so AD-3 answers 1.5 and AD-2 answers 1.0.
  for (int32_t i = 0; i < 16; ++i) State_StimBase.AdcVolts[i] = 0.5 * i;
  Settings_Setup.Value[3] = -2.5;
  // Four online results make Online-0 to Online-3 valid; Online-4 is out of range.
  Settings_Setup.OnlineResults = 4;
  struct Case {
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"GetParameters Value-3", "Reply_GetParameters -2.50000E+00"},
      {"GetParameters ad-3,VALUE-3", "Reply_GetParameters  1.50000E+00,-2.50000E+00"},
      {"GetParameters AD-2 DataFile", "Reply_GetParameters  1.00000E+00,\"\""},
      {"GetParameters DataFile", "Reply_GetParameters \"\""},
      {"GetParameters SweepTime", "Reply_GetParameters error_nil"},
      {"GetParameters SweepName, SeriesDate", "Reply_GetParameters 0_0_0,error_nil"},
      {"GetParameters Online-0", "Reply_GetParameters error_nil"},
      // An index out of range is the whole reply, without the command word
      // and without the values asked for before it.
      {"GetParameters Value-32", "error_range"},
      {"GetParameters AD-16", "error_range"},
      {"GetParameters AD-99999999999", "error_range"},
      {"GetParameters Online-4", "error_range"},
      {"GetParameters Param-300", "error_range"},
      {"GetParameters Value-3, AD-1, Value-32", "error_range"},
      {"GetParameters AD-", "error_syntax: Reply_GetParameters : \"GetParameters \""},
      {"GetParameters Digital-0", "error_syntax: Reply_GetParameters : \"GetParameters \""},
      {"GetParameters Value-3 AD-1-2", "error_syntax: Reply_GetParameters -2.50000E+00: \"GetParameters \""},
      {"GetParameters Value--1", "error_syntax: Reply_GetParameters : \"GetParameters \""},
      {"GetParameters Value-x", "error_syntax: Reply_GetParameters : \"GetParameters \""},
      {"GetParameters ", "Reply_GetParameters "},
  };
  for (const Case& c : cases) EXPECT_EQ(Do(c.line), (Lines{c.answer})) << c.line;
  // Two numbers of 12 characters and one comma between them.
  const Lines two = Do("GetParameters AD-0,Param-1");
  ASSERT_EQ(two.size(), 1u);
  const std::string values = two[0].substr(std::string("Reply_GetParameters ").size());
  // 12 + 1 + 12 = 25 characters.
  ASSERT_EQ(values.size(), 25u) << values;
  EXPECT_EQ(values[12], ',');
  EXPECT_EQ(values.find(',', 13), std::string::npos);
  // 2000 names in one line would answer more than a line holds: refused
  // whole, not cut, as an error of the command.
  std::string many = "GetParameters ";
  // The answer to each AD-1 would be 12 characters plus a comma, about 26000 characters for the
  // 2000 names.
  for (int i = 0; i < 2000; ++i) many += "AD-1,";
  EXPECT_EQ(Do(many), (Lines{"error_range: \"GetParameters \""}));
}

TEST_F(QZCommIOTest, GetSettings) {
  Receiver();
  // Distinctive values, with the four flags mixed so that both TRUE and FALSE are checked.
  Settings_Setup.NextMaxSamplePoints = 1000;
  Settings_Setup.NextMaxStimPoints = 2000;
  Settings_Setup.StoreOnExit = true;
  Settings_Setup.VerifyExit = false;
  Settings_Setup.BreakStore = true;
  Settings_Setup.AskForData = false;
  // ActiveAmpl is read from the current settings; the link path is expected to be the temporary
  // folder.
  const std::string expected = "Reply_GetSettings  ActiveAmpl=" + std::to_string(int(Settings_Setup.ActiveAmpl)) +
                               ", NextMaxSamplePoints=1000, NextMaxStimPoints=2000, StoreOnExit=TRUE, VerifyExit=FALSE,"
                               " BreakStore=TRUE, AskForData=FALSE, BatchCommPath=\"" + tmp + "\"";
  EXPECT_EQ(Do("GetSettings"), (Lines{expected}));
}

TEST_F(QZCommIOTest, WindowCommandsReadEverythingFirst) {
  Receiver();
  // An unknown window name is still answered Done.
  EXPECT_EQ(Do("ShowWindow Nowhere \"Some Window\""), (Lines{"Reply_ShowWindow  Done"}));
  EXPECT_EQ(Do("CloseWindow Nowhere " + std::string(81, 'w')), (Lines{"Reply_CloseWindow  Done"}));
  const std::string syntax = "error_syntax: Reply_SetWindow  : \"SetWindow \"";
  // SetWindow refuses three numbers, a value above INT32_MAX, a negative size, a non-number and an
  // 81-character name.
  for (const std::string& line : {std::string("SetWindow Nowhere 1 2 3"), std::string("SetWindow Nowhere 1 2 3 2147483648"),
                                  std::string("SetWindow Nowhere 1 2 -3 4"), std::string("SetWindow Nowhere 1 2 x 4"),
                                  "SetWindow " + std::string(81, 'w') + " 1 2 3 4"})
    EXPECT_EQ(Do(line), (Lines{syntax})) << line;
  // 2147483647, the largest int32, is accepted, and SetWindow sends no reply line.
  EXPECT_EQ(Do("SetWindow Nowhere 1 2 3 2147483647"), Lines{});
}

// The data file lies in data and the export file in out; these configured paths, with the link
// folder, are the folders that writing commands may use.
class FolderRuleTest : public QZCommIOTest {
 protected:
  void SetUp() override {
    QZCommIOTest::SetUp();
    // mkdir returns 0 only for a new folder, so anything left in tmp stops the test here.
    ASSERT_EQ(0, mkdir((tmp + "data").c_str(), 0700));
    ASSERT_EQ(0, mkdir((tmp + "out").c_str(), 0700));
    ASSERT_EQ(0, mkdir((tmp + "data/sub").c_str(), 0700));
    Assign_Strings(Settings_Setup.DataFile, StrIn::C((tmp + "data/first.dat").c_str()));
    Assign_Strings(ExportFileName_ProtRunProcs, StrIn::C((tmp + "out/e.asc").c_str()));
    // Started only after the paths are set, because the folders are taken then and a later change
    // does not move them.
    Receiver();
  }
};

TEST_F(FolderRuleTest, PathsResolvedBeforeTheyAreAllowed) {
  // One link to a folder outside, one to a file outside, and one to a file inside out.
  ASSERT_EQ(0, symlink("/etc", (tmp + "data/linked").c_str()));
  ASSERT_EQ(0, symlink("/etc/hostname", (tmp + "data/name.dat").c_str()));
  ASSERT_EQ(0, symlink((tmp + "out/x.asc").c_str(), (tmp + "data/inside.dat").c_str()));
  // The target is created so that inside.dat resolves to a real file in out.
  temp_folder::Put(tmp + "out/x.asc", "");
  // Changing a configured path later does not widen the folders.
  Assign_Strings(Settings_Setup.PgfFile, "/etc/a.pgf");
  struct Case {
    std::string path;
    bool inside;
  };
  // ".." and symlinks are resolved before the check, so data/sub/../../out counts as inside and
  // data/linked/passwd does not; paths that resolve to a folder and a 257-character name are
  // refused.
  const Case cases[] = {
      {tmp + "data/a.dat", true},
      {tmp + "data/sub/a.dat", true},
      {tmp + "data/sub/../../out/a.asc", true},
      {tmp + "out/a.asc", true},
      {tmp + "VxNBatch.Out", true},
      {tmp + "data/inside.dat", true},
      {tmp + "data/../../a.dat", false},
      {tmp + "data/../../../../../../etc/passwd", false},
      {tmp + "data/linked/passwd", false},
      {tmp + "data/name.dat", false},
      {tmp + "missing/a.dat", false},
      {"/etc/a.pgf", false},
      {tmp + "data/", false},
      {tmp + "data/..", false},
      {tmp + "data/" + std::string(257, 'n'), false},
  };
  for (const Case& c : cases) {
    // The resolved path goes into a 256-byte buffer.
    char resolved[256] = "";
    EXPECT_EQ(InsideFolders_QZCommIO(StrIn::C(c.path.c_str()), resolved), c.inside) << c.path;
  }
}

TEST_F(FolderRuleTest, WritingCommandsOutsideAreRefusedAndChangeNothing) {
  const std::string before = Settings_Setup.DataFile;
  // A FIFO inside the data folder passes the folder rule but is not a file.
  ASSERT_EQ(0, mkfifo((tmp + "data/fifo.asc").c_str(), 0600));
  // Two levels up from data is tmp's parent, outside every folder.
  const std::string outside = tmp + "data/../../galvora-outside.dat";
  struct Case {
    std::string line;
    std::string answer;
  };
  const Case cases[] = {
      {"OpenFile NEW, \"" + outside + "\"", "error_access_denied: \"OpenFile \""},
      {"OpenFile MODIFY, \"" + tmp + "nowhere/a.dat\"", "error_access_denied: \"OpenFile \""},
      {"OpenFile DELETE, \"" + tmp + "data/a.dat\"", "error_syntax: \"OpenFile \""},
      {"OpenFile NEW, \"" + tmp + "data/" + std::string(257, 'n') + "\"", "error_syntax: \"OpenFile \""},
      {"OpenFile NEW", "error_syntax: \"OpenFile \""},
      {"Export OVERWRITE, \"" + outside + "\"", "error_access_denied: \"Export \""},
      {"Export OVERWRITE, \"" + tmp + "data/linked-out.asc\"", "error_access_denied: \"Export \""},
      {"Export SOMETIMES, \"" + tmp + "out/a.asc\"", "error_syntax: \"Export \""},
      {"Export OVERWRITE", "error_syntax: \"Export \""},
      {"Export OVERWRITE, \"" + tmp + "data/fifo.asc\"", "Reply_Export error: not a file"},
  };
  // The link is made after the case table and points outside the folders.
  ASSERT_EQ(0, symlink("/tmp/galvora-elsewhere.asc", (tmp + "data/linked-out.asc").c_str()));
  // A lambda without captures can stand in for the function pointer, so the counter is static and
  // is reset here.
  static int exports = 0;
  exports = 0;
  DoExport_ProtRunProcs = [] { ++exports; };
  for (const Case& c : cases) EXPECT_EQ(Do(c.line), (Lines{c.answer})) << c.line;
  // No export ran, not even for the FIFO that passed the folder rule.
  EXPECT_EQ(exports, 0);
  EXPECT_EQ(std::string(Settings_Setup.DataFile), before);
  EXPECT_FALSE(temp_folder::Exists("/tmp/galvora-outside.dat"));
}

// The file commands' own refusals are the whole reply line, without the
// command word; only the folder rule's refusal (above) carries it, so the
// GLP mode's "error_access_denied" stays told apart from it.
TEST_F(FolderRuleTest, FileRefusalsStandAlone) {
  // A folder named like a pgf file, so each open of it fails.
  ASSERT_EQ(0, mkdir((tmp + "data/folder.pgf").c_str(), 0700));
  const std::string before = Settings_Setup.DataFile;
  struct Case {
    std::string line;
    std::string answer;
    bool glp = false, acquiring = false, editorOpen = false, openPending = false;
  };
  const Case cases[] = {
      {"OpenFile MODIFY, \"" + tmp + "data/a.dat\"", "error_access_denied", true},
      {"OpenFile MODIFY, \"" + tmp + "../a.dat\"", "error_access_denied", true},
      // Acquiring refuses every open before its arguments are looked at.
      {"OpenFile whatever", "error_open_denied", false, true},
      {"OpenPgfFile ", "error_open_denied", false, true},
      {"OpenProtFile x", "error_open_denied", false, true},
      {"OpenOnlineFile \"\"", "error_open_denied", false, true},
      {"OpenFile READ, \"" + tmp + "data/missing.dat\"", "error_open_failed"},
      {"OpenPgfFile \"" + tmp + "data/folder.pgf\"", "error_open_failed"},
      {"OpenProtFile \"" + tmp + "data/folder.pgf\"", "error_open_failed"},
      {"OpenOnlineFile \"" + tmp + "data/folder.pgf\"", "error_open_failed"},
      {"OpenPgfFile \"" + tmp + "data/folder.pgf\"", "OpenPgfFile  PgfWindow is open", false, false, true},
      {"FileOpened READ, \"" + tmp + "data/missing.dat\"", "error_open_failed"},
      {"FileUpdated", "error_file_not_open", false, false, false, true},
  };
  for (const Case& c : cases) {
    State_StimBase.GLP = c.glp;
    State_StimBase.Acquiring = c.acquiring;
    Dialog_PgfDialog.open = Dialog_PgfDialog.showing = c.editorOpen;
    OpenFilePending_QZCommIO = c.openPending;
    // With an open pending, the data file is pointed at a missing file, so FileUpdated finds
    // nothing open.
    if (c.openPending) Assign_Strings(Settings_Setup.DataFile, StrIn::C((tmp + "data/missing.dat").c_str()));
    EXPECT_EQ(Do(c.line), (Lines{c.answer})) << c.line;
    // Restored after each case so that one case's data file does not reach the next.
    Assign_Strings(Settings_Setup.DataFile, StrIn::C(before.c_str()));
  }
  // The flags are reset so that later tests do not run in GLP mode, acquiring, or with the editor
  // open.
  State_StimBase.GLP = State_StimBase.Acquiring = false;
  Dialog_PgfDialog.open = Dialog_PgfDialog.showing = false;
  OpenFilePending_QZCommIO = false;
}

TEST_F(FolderRuleTest, ExportByNameTakesTheExportFolderAndSaysWhatFailed) {
  // Statics hold what the hook sees during the export; interactive starts true so that a false
  // value can only come from the export.
  static std::string exported;
  static bool prepared = false, overwrite = false, interactive = true;
  DoExport_ProtRunProcs = [] {
    exported = ExportFileName_ProtRunProcs;
    prepared = ProtocolExport_ProtRunProcs;
    overwrite = ExportAutoOverwrite_ProtRunProcs;
    interactive = State_StimBase.Interactive;
  };
  State_StimBase.Interactive = true;
  // A bare name is placed in the export folder.
  EXPECT_EQ(Do("Export OVERWRITE, result.asc"), (Lines{"Reply_Export Done"}));
  char real[PATH_MAX];
  // realpath is compared because the export path is resolved, and tmp itself may pass through
  // links.
  ASSERT_NE(realpath((tmp + "out").c_str(), real), nullptr);
  EXPECT_EQ(exported, std::string(real) + "/result.asc");
  // During the export the name counts as prepared, overwrite is on and the program is not
  // interactive.
  EXPECT_TRUE(prepared) << "the name is the controller's";
  EXPECT_TRUE(overwrite);
  EXPECT_FALSE(interactive);
  // Afterwards Interactive is back on and automatic overwrite is off again.
  EXPECT_TRUE(State_StimBase.Interactive);
  EXPECT_FALSE(ExportAutoOverwrite_ProtRunProcs);
  // The service fills in the failure text, which the reply passes on after "error: ".
  Services_QZComm.exportError = [](StrOut text) { Assign_Strings(text, "Cannot open export file: disk full"); };
  EXPECT_EQ(Do("Export NOOVERWRITE, \"" + tmp + "data/b.asc\""),
            (Lines{"Reply_Export error: Cannot open export file: disk full"}));
  // NOOVERWRITE passes overwrite off to the hook.
  EXPECT_FALSE(overwrite);
}

}  // namespace
