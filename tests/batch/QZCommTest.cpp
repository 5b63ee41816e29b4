// The program's commands: "Query", the last line and its value, the table's
// order and its later rows, SetValue, the GLP words, and what batch control
// gives the protocols.
#include "acquisition/StimRun.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRunProcs.h"
#include "tests/batch/BatchFixture.h"

namespace {

using QZCommTest = BatchFixture;
using Lines = std::vector<std::string>;

TEST_F(QZCommTest, QueryStates) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  StimBaseState& p = State_StimBase;
  struct Case {
    std::function<void()> set;
    const char* word;
  };
  const Case cases[] = {
      {[&] {}, "Query_Idle"},
      {[&] { p.Running = true; }, "Query_Running"},
      {[&] { p.Running = true, p.ControlStatus = 1; }, "Query_Ru_Waiting"},
      {[&] { p.ProtocolRunning = true, p.ControlStatus = 1; }, "Query_Ex_Waiting"},
      {[&] { p.ProtocolRunning = true; }, "Query_Executing"},
      {[&] { p.Acquiring = true, p.ProtocolRunning = true; }, "Query_Acquiring"},
      {[&] { p.Acquiring = true, p.ControlStatus = 1; }, "Query_Aq_Waiting"},
      {[&] { p.Acquiring = true, AqDescr_StimRun.WaitForTrigger = true; }, "Query_Aq_WaitTrig"},
      {[&] { p.Acquiring = true, p.ControlStatus = 5; }, "Query_Quitting"},
  };
  int32_t sig = 2;
  for (const Case& c : cases) {
    p.Running = p.ProtocolRunning = p.Acquiring = false;
    p.ControlStatus = 0;
    AqDescr_StimRun.WaitForTrigger = false;
    c.set();
    // Plain, without "Reply_", although the link polls.
    EXPECT_EQ(Ask(sig, {"Query"}), (Lines{c.word}));
    sig += 2;
  }
  p.Running = p.ProtocolRunning = p.Acquiring = false;
  p.ControlStatus = 0;
  AqDescr_StimRun.WaitForTrigger = false;
}

// The last value is the first word behind the line's first blank-separated
// word that starts with a digit, whatever ended the command word.
TEST_F(QZCommTest, LastValueBehindEveryFormOfCommandWord) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  struct Case {
    const char* line;
    double value;  // 99: the line leaves the value as it was
  };
  const Case cases[] = {
      {"Value 5", 5.0},          {"Value,5", 99.0},          {"Value=5 6", 6.0},
      {"Value= 5", 5.0},         {"Value=", 99.0},           {"5 6", 6.0},
      {"  Value 7", 7.0},        {"\"Value 8\" 9", 0.0},     {"GetTime", 99.0},
      {"Cmd 12:30:00", 45000.0}, {"Cmd x 2.5 3", 2.5},       {"Cmd  4", 4.0},
      {"Cmd ", 99.0},            {"Cmd,x 4", 4.0},
  };
  for (const Case& c : cases) {
    SetLine_BatchComm("Reset 99");
    ProcessNextCommand_56(Process_QZCommands_16);
    ASSERT_DOUBLE_EQ(LastValue_QZCommIO, 99.0);
    SetLine_BatchComm(StrIn::C(c.line));
    ProcessNextCommand_56(Process_QZCommands_16);
    EXPECT_DOUBLE_EQ(LastValue_QZCommIO, c.value) << c.line;
    EXPECT_EQ(std::string(LastInput_QZCommIO), c.line);
  }
}

TEST_F(QZCommTest, LastLineAndItsValue) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  Ask(2, {"Time 12:30:00"});
  EXPECT_DOUBLE_EQ(LastValue_QZCommIO, 45000.0);
  EXPECT_DOUBLE_EQ(LastValue_ProtMacros(), 45000.0);
  Ask(4, {"Reply_Value x -3 7.5"});
  EXPECT_DOUBLE_EQ(LastValue_QZCommIO, 7.5);
  Ask(6, {"Reply_Value -3"});
  EXPECT_DOUBLE_EQ(LastValue_QZCommIO, 7.5) << "a negative number does not start with a digit";
  char line[1024];
  LastBatchLine_ProtRunProcs(StrOut(line, 1023));
  EXPECT_EQ(std::string(line), "Reply_Value -3");
  TakeNotebookLines();
  Ask(8, {"Reply_Get error_syntax: \"Get \""});
  EXPECT_DOUBLE_EQ(LastValue_QZCommIO, 0.0);
  const Lines notebook = TakeNotebookLines();
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), " ## Batch Communication ERROR ## "), notebook.end());
  // While an exchange waits, its answer is kept and later lines leave it.
  Assign_Strings(CommandWaiting_QZCommIO, "Reply_SweepInfo");
  Ask(10, {"Heartbeat", "Reply_SweepInfo 4", "Reply_Other 9"});
  EXPECT_TRUE(CommandReceived_QZCommIO);
  EXPECT_EQ(std::string(LastInput_QZCommIO), "Reply_SweepInfo 4");
  EXPECT_DOUBLE_EQ(LastValue_QZCommIO, 4.0);
  EXPECT_EQ(BatchConnection_ProtRunProcs(), 0);
  EXPECT_FALSE(BatchPollingSender_ProtRunProcs());
}

TEST_F(QZCommTest, TableRowsAndTheirOrder) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  // "SweepInfoExt" comes before "SweepInfo", the Vexa row of the other
  // editions is a known word answered "error_not_found", and a known
  // program word wins over the link's own words.
  EXPECT_EQ(Ask(2, {"GetTarget", "SweepInfoExt", "SweepInfo", "GetVexaParams-2", "Logout", "SetValue 3",
                    "SetValue 31 2k"}),
            (Lines{"Reply_GetTarget  invalid (no file)", "Reply_SweepInfoExt error_file_not_open",
                   "Reply_SweepInfo error_file_not_open", "error_not_found: \"GetVexaParams-2\"",
                   "error_syntax: \"SetValue \"", "Reply_SetValue  Done"}));
  EXPECT_DOUBLE_EQ(Settings_Setup.Value[31], 2000.0);
}

TEST_F(QZCommTest, GLPModeAsksForALogin) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  Services_QZComm.isGLP = [] { return true; };
  const Lines a = Ask(2, {"Query", "SetValue 1 2", "GetLoginKey", "Login a", "Login 1111 2222"});
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0], "Query_NoLogin");
  EXPECT_EQ(a[1], "error_NoLogin");
  EXPECT_EQ(a[2].rfind("Reply_GetLoginKey ", 0), 0u) << a[2];
  EXPECT_EQ(a[3], "error_syntax: \"Login \"");
  EXPECT_EQ(a[4], "Reply_Login failed");
  AdvanceFakeClock(61.0);
  EXPECT_EQ(Ask(4, {"Login 1111 2222"}), (Lines{"Reply_Login invalid"}));
}

TEST_F(QZCommTest, LoginTextsUnscramble) {
  // "ab" scrambled with key 0x0102: bytes a ^ 0x02, b ^ 0x01, each as two
  // characters (low nibble + offset, high nibble).
  LoginKey_QZComm = 0x0102;
  std::string scrambled;
  for (uint8_t b : {uint8_t('a' ^ 0x02), uint8_t('b' ^ 0x01), uint8_t('c' ^ 0x02)}) {
    scrambled += char((b & 0x0F) + kLoginOffset_QZComm);
    scrambled += char(b >> 4);
  }
  char text[128];
  Assign_Strings(text, StrIn(scrambled.c_str(), int32_t(scrambled.size())));
  std::memcpy(text, scrambled.data(), scrambled.size());
  text[scrambled.size()] = 0;
  Decrypt_14(text);
  EXPECT_EQ(std::string(text), "abc");
  LoginKey_QZComm = 0;
}

}  // namespace
