// docs/BATCH.md gives every reply form in code in its tables' reply
// column, byte for byte (a word in angle brackets stands for a value). Each
// form is asked for through the link's files here (those that need the
// program's windows or recorded sweeps in the running program,
// FileCommandsProgramTest) and what comes back must be that form; a form
// added to the page without a command that checks it, or a command whose
// form the page lacks, fails.
#include <sys/stat.h>

#include <set>
#include <string>

#include "dialogs/MacrosTools.h"
#include "tests/batch/CommProcsFixture.h"
#include "tests/batch/ReplyForms.h"
#include "tests/shell/SourceTree.h"

namespace {

// The command that gives each form, with an open data file.
const std::pair<const char*, const char*> kWithAFile[] = {
    {"Query", "Query_<state>"},
    {"Heartbeat", "Heartbeat <hh:mm:ss.mmm>"},
    {"GetTime", "Time <hh:mm:ss.mmm>"},
    {"ConnectionIdentify",
     "ConnectionProperties Receiver, Polling, Connections= <n>, Target= <n>, Sleep= <seconds>"},
    {"Export OVERWRITE \"sub\"", "Reply_Export error: <reason>"},
    {"ListSequences", "Reply_ListSequences  <names>"},
    {"ListProtocols", "Reply_ListProtocols  <names>"},
    {"SelectSequence Z", "Reply_SelectSequence  <result>"},
    {"ExecuteSequence Z", "Reply_ExecuteSequence  <result>"},
    {"ExecuteProtocol Z", "Reply_ExecuteProtocol  <result>"},
    {"CheckSequence A", "Reply_CheckSequence  <result>"},
    {"DeleteSequence Z", "Reply_DeleteSequence  <result>"},
    {"NewSequence A, C, 0, 0, 1, 1, 0.01, -0.08", "Reply_NewSequence  <result>"},
    {"GetSeqBlock 1,1,1,1", "Reply_GetSeqBlock   <byte order>, <characters>,<block>"},
    {"SetPGF TARGET= Z SOURCE= A CHANNEL= 1 DAC= 0 ADC= 0", "Reply_SetPGF  <result>"},
    {"SetValue 3 2.5m", "Reply_SetValue  Done"},
    {"SetPulseMode SINGLE", "Reply_SetPulseMode  Done"},
    {"HardwareAccess CLOSE", "Reply_HardwareAccess  <result>"},
    {"GetTarget", "Reply_GetTarget  <target>"},
    {"SetTarget 1,2,1,1,2, FALSE, FALSE", "Reply_SetTarget  <result>"},
    {"GetChildren 1,1,1,1,1", "Reply_GetChildren  <count>"},
    {"SetLabel 1,2,1,1,2, \"after wash\"", "Reply_SetLabel  Done"},
    {"GetLabel 1,2,1,1,2", "Reply_GetLabel  \"<label>\""},
    {"SetComment 1,2,1,1,2, \"pH 7.4\"", "Reply_SetComment  Done"},
    {"GetComment 1,2,1,1,2", "Reply_GetComment  \"<comment>\""},
    {"SweepInfo", "Reply_SweepInfo <values>"},
    {"SweepInfoExt", "Reply_SweepInfoExt <values>"},
    {"GetParameters Value-3, Value-4", "Reply_GetParameters <value>,<value>"},
    {"GetSettings",
     "Reply_GetSettings  ActiveAmpl=<n>, NextMaxSamplePoints=<n>, NextMaxStimPoints=<n>, StoreOnExit=<bool>, "
     "VerifyExit=<bool>, BreakStore=<bool>, AskForData=<bool>, BatchCommPath=\"<path>\""},
    {"GetVersion", "Version <version>, <rights notice>"},
    {"ShowWindow Notebook", "Reply_ShowWindow  Done"},
    {"CloseWindow Notebook", "Reply_CloseWindow  Done"},
    {"GetMarker 0", "Reply_GetMarker  <count or marker>"},
    {"SetMarkerGeneral 12:30:00.000, 1, \"drug on\"", "Reply_SetMarkerGeneral  <result>"},
    {"SetMarkerSolutionIndex 12:30:00.000, 1, 4, INTERNAL, \"bath 4\"", "Reply_SetMarkerSolutionIndex  <result>"},
    {"SetMarkerSolutionValue 12:30:00.000, 1, \"KCl\", 0.14, EXTERNAL, \"high K\"",
     "Reply_SetMarkerSolutionValue  <result>"},
    {"ImagingGetVersion", "Reply_ImagingGetVersion  <major>, <minor>"},
    {"ImagingGetParams A", "Reply_ImagingGetParams  <result>"},
    {"ImagingPrimeSeq A WL1=340", "Reply_ImagingPrimeSeq  <result>"},
    {"ImagingSetSeqROI A, 3", "Reply_ImagingSetSeqROI  <result>"},
    {"ImagingSetOverlapReadout 1", "Reply_ImagingSetOverlapReadout <0|1>, Done"},
    {"ImagingUpdateBinningModes 2 \"1x1\" \"2x2\"", "Reply_ImagingUpdateBinningModes <n>, Done"},
    {"ImagingSetSeriesROI 1, 2, 0, 1, 0, 4, 1, 32,00000000000000000000000000000000", "Reply_ImagingSetSeriesROI  <result>"},
    {"ImagingSetHisto 1, 2, 1, 0, 1, 1, 1, 4, 100, 1, 32,00000000000000000000000000000000", "Reply_ImagingSetHisto  <result>"},
};

class BatchReplyFormsTest : public CommProcsFixture {
 protected:
  void SetUp() override {
    docs = source_tree::Slurp(source_tree::SourceRoot() / "docs/BATCH.md");
    CommProcsFixture::SetUp();
  }
  // The command's reply against the form the page gives.
  void Check(const std::string& command, const std::string& form) {
    checked.insert(form);
    EXPECT_TRUE(reply_forms::Documented(docs).count(form)) << "not in docs/BATCH.md: " << form;
    const std::string reply = Do(command);
    EXPECT_TRUE(std::regex_match(reply, reply_forms::Pattern(form))) << command << "\n  sent:       " << reply
                                                        << "\n  documented: " << form;
  }
  std::string docs;
  static std::set<std::string> checked;
};
std::set<std::string> BatchReplyFormsTest::checked;

TEST_F(BatchReplyFormsTest, EveryDocumentedReplyIsWhatTheProgramSends) {
  ASSERT_FALSE(docs.empty());
  checked.clear();
  Check("GetTarget", "Reply_GetTarget  invalid (no file)");
  OpenFile();
  ::mkdir((tmp + "sub").c_str(), 0755);
  for (const auto& [command, form] : kWithAFile) Check(command, form);
  Check("SavePgfPool", "Reply_SavePgfPool  <result>");
  // A block as GetSeqBlock gave it, set again.
  const std::string block = Do("GetSeqBlock 1,1,1,1");
  const size_t at = block.find_first_not_of(' ', std::string("Reply_GetSeqBlock").size());
  Check("SetSeqBlock 1,1,1,1, " + (at != std::string::npos ? block.substr(at) : ""), "Reply_SetSeqBlock  <level>, Done");

  // A macro plays: a Set without FORCE waits for it.
  PlaybackActive_MacrosTools = true;
  Check("Set @ File \"Close\"", "Reply_Set Macro_Still_Executing");
  PlaybackActive_MacrosTools = false;

  // A receiver that follows its sender's data file.
  Settings_Setup.BatchCommSync = true;
  Check("FileOpened READ, \"notes.txt\"", "Reply_FileOpened  Ok");
  Check("FileOpened NEW, \"" + tmp + "next.dat\"", "Reply_FileOpened  Done");
  Settings_Setup.BatchCommSync = false;

  // In the GLP mode only the login is answered.
  Services_QZComm.isGLP = [] { return true; };
  Check("GetLoginKey", "Reply_GetLoginKey <key>");
  Check("Login 4f3a2b 9c8d7e", "Reply_Login <result>");
  Services_QZComm.isGLP = DefaultServices_QZComm.isGLP;

  Check("Terminate", "Reply_Terminated");
  // A new link, which Shutdown ends; here the program's end is only
  // counted.
  static int ended = 0;
  ended = 0;
  Services_QZComm.terminate = [] { ++ended; };
  sig = 0;
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  Check("Shutdown", "Reply_Shutdown Done");
  EXPECT_EQ(ended, 1);

  for (const auto& [command, form] : reply_forms::InTheProgram()) checked.insert(form);
  for (const std::string& form : reply_forms::Documented(docs)) {
    if (form.rfind("Reply_", 0) == 0 || form.rfind("Query_", 0) == 0) {
      EXPECT_TRUE(checked.count(form)) << "no command here gives the documented reply " << form;
    }
  }
}

}  // namespace
