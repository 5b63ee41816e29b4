// The connection engine against a peer the test plays by writing the batch
// files' bytes: start-up, answering, signatures, several connections, the
// pending lines, ending, and bad input from the other side.
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <regex>

#include "tests/batch/BatchFixture.h"

namespace {

using BatchEngineTest = BatchFixture;
using Lines = std::vector<std::string>;

TEST_F(BatchEngineTest, ReceiverAnswersEachNewBlockOnce) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  // The block waiting at the start counts as read; the own announcement.
  EXPECT_EQ(OutBytes(), "+00000000\nStarted\n");
  EXPECT_FALSE(Pass());
  EXPECT_EQ(OutBytes(), "+00000000\nStarted\n");
  EXPECT_EQ(Ask(2, {"Query", "Echo hello there", "SetValue 3 1.5"}),
            (Lines{"Query_Idle", "Reply_SetValue  Done", "hello there"}));
  EXPECT_EQ(Settings_Setup.Value[3], 1.5);
  EXPECT_EQ(OutBytes(), "+00000002\nQuery_Idle\nReply_SetValue  Done\nhello there\n");
  // Read again, or rewritten with the same signature: not executed again.
  Settings_Setup.Value[3] = 0.0;
  EXPECT_FALSE(Pass());
  Send(2, {"SetValue 3 2.5"});
  EXPECT_FALSE(Pass());
  EXPECT_EQ(Settings_Setup.Value[3], 0.0);
  // A block still being written waits.
  temp_folder::Put(In(), Block('-', 4, {"SetValue 3 4"}));
  EXPECT_FALSE(Pass());
  EXPECT_EQ(Settings_Setup.Value[3], 0.0);
  EXPECT_EQ(Ask(4, {"SetValue 3 4"}), (Lines{"Reply_SetValue  Done"}));
  const Lines notebook = TakeNotebookLines();
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), "received [4] SetValue 3 4"), notebook.end());
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), "answer   [4] Reply_SetValue  Done"), notebook.end());
}

TEST_F(BatchEngineTest, TransportWordsAndErrors) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  const Lines a = Ask(2, {"GetTime", "GetTime ", "Nonsense 1", "SetSleep nan", "SetSleep -1", "ConnectionIdentify",
                          "SetSleep 0", "Heartbeat", "Reply_Whatever", "acknowledged", "x error_syntax",
                          "SetValue 32 1", "WriteHeartbeat ", "Echo &9"});
  ASSERT_EQ(a.size(), 10u) << ::testing::PrintToString(a);
  EXPECT_TRUE(std::regex_match(a[0], std::regex("Time \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d"))) << a[0];
  EXPECT_EQ(a[1], "error_not_found: \"GetTime \"");
  EXPECT_EQ(a[2], "error_not_found: \"Nonsense \"");
  EXPECT_EQ(a[3], "error_range: \"SetSleep \"");
  EXPECT_EQ(a[4], "error_range: \"SetSleep \"");
  EXPECT_EQ(a[5], "ConnectionProperties Receiver, Polling, Connections= 1, Target= 1, Sleep=  100.00m") << a[5];
  EXPECT_TRUE(std::regex_match(a[6], std::regex("Heartbeat \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d"))) << a[6];
  EXPECT_EQ(a[7], "error_range: \"SetValue \"");
  EXPECT_EQ(a[8], "error_syntax: \"WriteHeartbeat \"");
  EXPECT_EQ(a[9], "&9") << "a receiver echoes as it is";
}

// A sleep the link cannot wait out is refused and changes nothing (the
// mode word after it included); a finite one within the range is taken.
TEST_F(BatchEngineTest, SetSleepTakesOnlyASleepTheLinkCanWaitOut) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  const std::string digits127(127, '9');
  struct Case {
    std::string argument;
    std::string reply;  // empty: taken
    double sleep;       // the sleep afterwards
  };
  const Case cases[] = {
      {"nan", "error_range", 0.1},
      {"inf", "error_range", 0.1},
      {"-inf", "error_range", 0.1},
      {"1e308", "error_range", 0.1},
      {"1e309", "error_range", 0.1},
      {digits127, "error_range", 0.1},
      {"-0.5", "error_range", 0.1},
      {"315360001", "error_range", 0.1},
      {"soon", "error_syntax", 0.1},
      {"", "error_syntax", 0.1},
      {"0", "", 0.0},
      {"250m", "", 0.25},
      {"0.1", "", 0.1},
  };
  int32_t sig = 2;
  for (const Case& c : cases) {
    Connection_BatchComm.MinSleepTime = Connection_BatchComm.ActiveSleepTime = 0.1;
    Connection_BatchComm.NextReadTime = 0.0;
    const Lines a = Ask(sig, {"SetSleep " + c.argument + " BIDIRECTIONAL"});
    sig += 2;
    if (c.reply.empty()) {
      // The mode changed: the line comes back; switch back to polling.
      EXPECT_EQ(a, Lines{"SetSleep " + c.argument + " BIDIRECTIONAL"}) << c.argument;
      EXPECT_FALSE(GetPolling_BatchComm());
      Connection_BatchComm.Polling = true;
    } else {
      EXPECT_EQ(a, Lines{c.reply + ": \"SetSleep \""}) << c.argument;
      EXPECT_TRUE(GetPolling_BatchComm()) << c.argument;
    }
    EXPECT_EQ(Connection_BatchComm.MinSleepTime, c.sleep) << c.argument;
  }
  // The longest sleep is taken; the link reads again once it is over, and
  // the deadline computed from it is a time the clock reaches.
  EXPECT_EQ(Ask(sig, {"SetSleep 315360000"}), Lines{});
  EXPECT_EQ(Connection_BatchComm.MinSleepTime, kMaxSleep_BatchComm);
  EXPECT_TRUE(std::isfinite(Connection_BatchComm.NextReadTime));
  Send(sig + 2, {"SetSleep 0.1"});
  EXPECT_FALSE(Pass(1000.0));
  Pass(kMaxSleep_BatchComm);
  EXPECT_EQ(Connection_BatchComm.MinSleepTime, 0.1);
}

// The slowed sender's arithmetic (5 and then 4 times the sleep) stays at
// the largest time instead of overflowing, however long a sleep it holds.
TEST_F(BatchEngineTest, SlowedSenderDeadlinesSaturate) {
  ASSERT_TRUE(StartAs(2, true));
  temp_folder::Put(Out(), Block('+', 0, {"Started"}));
  Pass();
  Connection_BatchComm.MinSleepTime = Connection_BatchComm.ActiveSleepTime = 1.0e308;
  for (int i = 0; i < 3; ++i) {
    Connection_BatchComm.NextReadTime = 0.0;
    Pass(2.1);
  }
  EXPECT_EQ(Connection_BatchComm.TimeoutCount, 3);
  EXPECT_EQ(Connection_BatchComm.ActiveSleepTime, DBL_MAX);
  EXPECT_EQ(Connection_BatchComm.NextReadTime, DBL_MAX);
  SetSleep_BatchComm(1.0e308);
  EXPECT_EQ(Connection_BatchComm.MinSleepTime, kMaxSleep_BatchComm);
  SetSleep_BatchComm(std::nan(""));
  EXPECT_EQ(Connection_BatchComm.MinSleepTime, 0.0);
}

TEST_F(BatchEngineTest, StartedStopsTheBlockAndShutdownEndsTheProgram) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  EXPECT_EQ(Ask(2, {"Started", "SetValue 1 9"}), (Lines{"acknowledged"}));
  EXPECT_EQ(Settings_Setup.Value[1], 0.0);
  int ended = 0;
  static int* endedAt = &ended;
  Services_QZComm.terminate = [] { *endedAt += 1; };
  Send(4, {"Query", "Shutdown", "Query"});
  Pass();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(State_StimBase.BatchActive);
  EXPECT_FALSE(Running_BatchComm());
  EXPECT_EQ(Connection_BatchComm.Status, 3);
  EXPECT_EQ(Answer().back(), "Reply_Shutdown Done") << "the lines behind it are not read";
  // The receiver deletes both files as the program closes batch control.
  Close_QZComm();
  EXPECT_FALSE(temp_folder::Exists(In()));
  EXPECT_FALSE(temp_folder::Exists(Out()));
  const Lines notebook = TakeNotebookLines();
  auto at = [&](const char* line) { return std::find(notebook.begin(), notebook.end(), line) - notebook.begin(); };
  EXPECT_LT(at("answer   [4] Reply_Shutdown Done"), at("Batch processing stopped."));
  EXPECT_LT(at("Batch processing stopped."), at("Batch processing stopped: shutdown..."));
  EXPECT_LT(at("Batch processing stopped: shutdown..."), ptrdiff_t(notebook.size()));
}

TEST_F(BatchEngineTest, SignaturesWrapAndSenderCounts) {
  Send(99999994, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  Ask(99999996, {"Query"});
  EXPECT_EQ(OutBytes().substr(0, 10), "+99999996\n");
  // A number beyond the range is answered in range, and not executed twice.
  Ask(99999997, {"Query"});
  EXPECT_EQ(OutBytes().substr(0, 10), "+00000000\n");
  EXPECT_FALSE(Pass());
  Close_QZComm();
  // A polling sender's blocks carry the answer's signature + 2, and 0 after
  // 99999996.
  std::remove(In().c_str());
  std::remove(Out().c_str());
  ASSERT_TRUE(StartAs(2, true));
  EXPECT_EQ(temp_folder::Slurp(In()), "+00000000\nStarted\n");
  temp_folder::Put(Out(), Block('+', 0, {"Started"}));
  Pass();
  EXPECT_EQ(temp_folder::Slurp(In()), "+00000002\nacknowledged\nHeartbeat\n");
  temp_folder::Put(Out(), Block('+', 2, {"Heartbeat 12:00:00.000"}));
  Pass();
  EXPECT_EQ(temp_folder::Slurp(In()), "+00000004\nHeartbeat\n");
}

TEST_F(BatchEngineTest, SilentReceiverSlowsTheSender) {
  ASSERT_TRUE(StartAs(2, true));
  temp_folder::Put(Out(), Block('+', 0, {"Started"}));
  Pass();
  const std::string written = temp_folder::Slurp(In());
  // No answer to block 2: nothing new within the 2 s of grace.
  Pass(1.0);
  EXPECT_EQ(temp_folder::Slurp(In()), written);
  for (int i = 0; i < 3; ++i) Pass(2.1);
  EXPECT_DOUBLE_EQ(Connection_BatchComm.ActiveSleepTime, 0.5);
  for (int i = 0; i < 5; ++i) Pass(4.0);
  EXPECT_TRUE(GetTimeout_BatchComm());
  const Lines notebook = TakeNotebookLines();
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), "Slave application not answering."), notebook.end());
  // The answer to the last block brings the interval back.
  int32_t read = 0, write = 0;
  GetSignatures_BatchComm(read, write);
  temp_folder::Put(Out(), Block('+', write, {"Heartbeat 12:00:00.000"}));
  Pass(4.0);
  EXPECT_DOUBLE_EQ(Connection_BatchComm.ActiveSleepTime, 0.1);
  EXPECT_FALSE(GetTimeout_BatchComm());
}

TEST_F(BatchEngineTest, ThreeConnections) {
  ASSERT_TRUE(StartAs(2, true, 2));
  struct stat st;
  ASSERT_EQ(stat(In().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3 * 1048576);
  ASSERT_EQ(stat(Out().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3 * 1048576);
  const std::string in = temp_folder::Slurp(In());
  for (int c = 0; c < 3; ++c) EXPECT_EQ(in.substr(size_t(c) * 1048576, 22), std::string("+00000000\nStarted\n\0\0\0\0", 22));
  // Each region answered; the sender serves 0, 1, 2 in order on one pass.
  std::string out = temp_folder::Slurp(Out());
  for (int c = 0; c < 3; ++c) {
    const std::string b = Block('+', 0, {"Echo &" + std::to_string((c + 1) % 3) + " from " + std::to_string(c)});
    out.replace(size_t(c) * 1048576, b.size() + 4, b + std::string(4, '\0'));
  }
  temp_folder::Put(Out(), out);
  TakeNotebookLines();
  Pass();
  Lines order;
  for (const std::string& l : TakeNotebookLines())
    if (l.rfind("received", 0) == 0) order.push_back(l);
  EXPECT_EQ(order, (Lines{"received [0] Echo &1 from 0", "received [0] Echo &2 from 1", "received [0] Echo &0 from 2"}));
  // "&" passes a line on to the connection named: 0's line reached 1 and
  // 2's line waits for 0's next block.
  const std::string after = temp_folder::Slurp(In());
  const std::string expected = "+00000002\nfrom 0\nHeartbeat\n" + std::string(4, '\0');
  EXPECT_EQ(after.substr(1048576, expected.size()), expected);
  EXPECT_EQ(PendingCount_BatchComm(0), 1);
  Close_QZComm();
  // A polling sender leaves the files for its receivers to find "Terminated".
  EXPECT_TRUE(temp_folder::Exists(In()));
}

TEST_F(BatchEngineTest, ReceiverWaitsForItsInFile) {
  ASSERT_FALSE(StartAs(1, true));
  EXPECT_TRUE(State_StimBase.BatchActive) << "a failed start keeps trying";
  EXPECT_FALSE(Pass(1.1));
  Send(0, {"Started"});
  EXPECT_TRUE(Pass(1.1));
  const Lines notebook = TakeNotebookLines();
  EXPECT_NE(std::find(notebook.begin(), notebook.end(),
                      "File \"" + In() + "\" found, batch processing started."),
            notebook.end());
  EXPECT_EQ(OutBytes(), "+00000000\nStarted\n");
}

TEST_F(BatchEngineTest, BadHeadersAtTheStart) {
  for (const std::string& header : {std::string("+0000000012345678901234567890\n"), std::string("+"),
                                   std::string("\n"), std::string(1, '\0'), std::string("+00000000 SHUTDOWN\n"),
                                   std::string("+12x\n")}) {
    temp_folder::Put(In(), header);
    EXPECT_FALSE(StartAs(1, true)) << header;
    const Lines notebook = TakeNotebookLines();
    EXPECT_NE(std::find(notebook.begin(), notebook.end(), "Syntax error in \"" + In() + "\" header!"), notebook.end())
        << header;
    Close_QZComm();
  }
}

// Whatever the other side writes, the receiver answers well formed blocks
// and serves the next one.
TEST_F(BatchEngineTest, BadBlocksAreAnsweredOrSkipped) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  const std::string line10239(10239, 'x'), line10240(10240, 'y');
  struct Case {
    std::string bytes;
    bool answered;
  };
  const Case cases[] = {
      {"+123456789012345678901\nQuery\n", false},
      {"+\n", false},
      {"-00000002\nQuery\n", false},
      {"+00000002\n" + std::string("Query\0Query\n", 12), true},
      {"+00000004\nEcho \"open\n", true},
      {"+00000006\n" + line10239 + "\nQuery\n", true},
      {"+00000008\n" + line10240 + "\nQuery\n", true},
      {"+00000010\n" + std::string(2000000, 'z'), true},
      {"+00000012\n" + std::string(1000000, '\n'), true},
      {"+00000014\nSet \"\n", true},
      {"+00000016\nGet nothing here\n", true},
      {"+00000018\nSystemEvent Window NoSuchWindow Show\n", true},
  };
  int32_t expected = 0;
  for (const Case& c : cases) {
    temp_folder::Put(In(), c.bytes);
    Pass();
    const std::string out = OutBytes();
    if (c.answered) expected = std::stoi(c.bytes.substr(1, 8));
    char head[16];
    std::snprintf(head, sizeof head, "+%08d\n", expected);
    EXPECT_EQ(out.substr(0, 10), head) << c.bytes.substr(0, 40);
    EXPECT_LE(out.size(), size_t(1048576));
  }
  // Oversized lines come in pieces and every piece is answered.
  temp_folder::Put(In(), "+00000020\n" + line10240 + "\nQuery\n");
  Pass();
  // (a reply is cut at the line's 10,239 characters)
  EXPECT_EQ(Answer(), (Lines{"+00000020", ("error_not_found: \"" + line10240.substr(0, 10239)).substr(0, 10239),
                             "error_not_found: \"y\"", "Query_Idle"}));
  temp_folder::Put(In(), "+00000022\nSystemEvent Window NoSuchWindow Show\nEcho &9\n");
  Pass();
  EXPECT_EQ(Answer(), (Lines{"+00000022", "error_range: \"SystemEvent \"", "&9"}));
  // The next well formed block is served.
  EXPECT_EQ(Ask(24, {"Query"}), (Lines{"Query_Idle"}));
}

TEST_F(BatchEngineTest, InFileMustBeARegularFile) {
  ASSERT_EQ(mkfifo(In().c_str(), 0600), 0);
  EXPECT_FALSE(StartAs(1, true)) << "a FIFO is not opened (nor waited on)";
  std::remove(In().c_str());
  temp_folder::Put(P("elsewhere"), Block('+', 0, {"Started"}));
  ASSERT_EQ(symlink(P("elsewhere").c_str(), In().c_str()), 0);
  EXPECT_FALSE(StartAs(1, true)) << "a link is not followed";
  EXPECT_EQ(temp_folder::Slurp(P("elsewhere")), Block('+', 0, {"Started"}));
  std::remove(In().c_str());
  // An out-file that is a link is not written through.
  Send(0, {"Started"});
  ASSERT_EQ(symlink(P("elsewhere").c_str(), Out().c_str()), 0);
  EXPECT_FALSE(StartAs(1, true));
  EXPECT_EQ(temp_folder::Slurp(P("elsewhere")), Block('+', 0, {"Started"}));
  std::remove(Out().c_str());
  // Cut short while running: what is there is served.
  ASSERT_TRUE(StartAs(1, true));
  temp_folder::Put(In(), "+00000002\nQue");
  Pass();
  EXPECT_EQ(Answer(), (Lines{"+00000002", "error_not_found: \"Que\""}));
  // Deleted while running: the receiver waits for a new in-file and serves
  // the blocks that come after it.
  std::remove(In().c_str());
  EXPECT_FALSE(Pass());
  Send(4, {"Query"});
  EXPECT_TRUE(Pass(1.1));
  EXPECT_EQ(Ask(6, {"Query"}), (Lines{"Query_Idle"}));
}

TEST_F(BatchEngineTest, PendingLinesAndOverflow) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  WriteToOutFile_BatchComm("FileOpened a", false, 0);
  WriteToOutFile_BatchComm("Other", false, 0);
  WriteToOutFile_BatchComm("FileOpened b", true, 0);
  EXPECT_EQ(PendingCount_BatchComm(0), 2);
  EXPECT_EQ(Ask(2, {"Query"}), (Lines{"Query_Idle", "Other", "FileOpened b"}));
  EXPECT_EQ(PendingCount_BatchComm(0), 0);
  for (int i = 0; i < 1100; ++i) WriteToOutFile_BatchComm(StrIn::C(("Line " + std::to_string(i)).c_str()), false, 0);
  EXPECT_EQ(PendingCount_BatchComm(0), 1024);
  const Lines notebook = TakeNotebookLines();
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), " ## Batch Communication: Output buffer overflow ## "),
            notebook.end());
  WriteToOutFile_BatchComm("Out of range", false, 3);
  EXPECT_EQ(PendingCount_BatchComm(3), 0);
  const Lines a = Ask(4, {"Query"});
  ASSERT_EQ(a.size(), 1025u);
  EXPECT_EQ(a.back(), "Line 1023");
}

TEST_F(BatchEngineTest, BidirectionalEchoAndModeChange) {
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, false));
  // The echo comes back as a block of its own signature.
  Send(2, {"Echo GetTime"});
  Pass();
  EXPECT_EQ(OutBytes(), "+00000004\nGetTime\n");
  // A message in bidirectional mode is a block of its own at once.
  WriteToOutFile_BatchComm("FileClosed", false, 0);
  EXPECT_EQ(OutBytes(), "+00000006\nFileClosed\n");
  EXPECT_EQ(Ask(6, {"SetSleep 0.5 POLLING"}), (Lines{"SetSleep 0.5 POLLING"}));
  EXPECT_TRUE(GetPolling_BatchComm());
  EXPECT_EQ(Ask(8, {"SetSleep 0.5 POLLING"}, 0.6), Lines{});
  EXPECT_DOUBLE_EQ(Connection_BatchComm.MinSleepTime, 0.5);
}

TEST_F(BatchEngineTest, EndingSendsTerminated) {
  // A polling sender's last block carries "Terminated", and its files stay.
  ASSERT_TRUE(StartAs(2, true));
  temp_folder::Put(Out(), Block('+', 0, {"Started"}));
  Pass();
  Close_QZComm();
  EXPECT_EQ(temp_folder::Slurp(In()), "+00000004\nTerminated\nHeartbeat\n");
  EXPECT_FALSE(State_StimBase.BatchActive);
  // A receiver switched off by the configuration deletes both files.
  std::remove(Out().c_str());
  Send(0, {"Started"});
  ASSERT_TRUE(StartAs(1, true));
  Settings_Setup.BatchCommKind = 0;
  Activate_QZComm();
  EXPECT_FALSE(temp_folder::Exists(In()));
  EXPECT_FALSE(temp_folder::Exists(Out()));
  EXPECT_FALSE(State_StimBase.BatchActive);
  const Lines notebook = TakeNotebookLines();
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), "Batch processing stopped."), notebook.end());
}

}  // namespace

namespace {

TEST_F(BatchEngineTest, ReceiverOfThreeAndItsDebugLog) {
  // The sender made the files three regions long; this receiver serves the
  // second region only.
  std::string in(3 * 1048576, '\0');
  const std::string started = Block('+', 0, {"Started"});
  for (int c = 0; c < 3; ++c) in.replace(size_t(c) * 1048576, started.size(), started);
  temp_folder::Put(In(), in);
  temp_folder::Put(Out(), std::string(3 * 1048576, '\0'));
  // The program started in its own folder; the default folder is another
  // one by now (the common folder of the configuration).
  const std::string home = tmp + "program/";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  Assign_Strings(ApplHomePath_StimBase, StrIn::C(home.c_str()));
  struct HomeBack {
    ~HomeBack() { ApplHomePath_StimBase[0] = '\0'; }
  } homeBack;
  ASSERT_TRUE(StartAs(1, true, 2, 2));
  const std::string block = Block('+', 2, {"ConnectionIdentify", "SetSleep 0.1 DEBUG_LOGON", "Query"});
  in.replace(1048576, block.size() + 4, block + std::string(4, '\0'));
  temp_folder::Put(In(), in);
  Pass();
  const std::string out = OutBytes();
  ASSERT_EQ(out.size(), size_t(3 * 1048576));
  EXPECT_EQ(out.substr(0, 4), std::string(4, '\0')) << "the first region is not this receiver's";
  const std::string answer = "+00000002\nConnectionProperties Receiver, Polling, Connections= 3, Target= 2, "
                             "Sleep=  100.00m\nQuery_Idle\n" + std::string(4, '\0');
  EXPECT_EQ(out.substr(1048576, answer.size()), answer);
  // The debug log, switched on by the block, holds the lines written since
  // (with the connection's index behind the counter), in the program's
  // folder and not in the default one.
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator(home))
    if (entry.path().filename().string().rfind("BatchReceiver2Log_", 0) == 0) found = entry.path().string();
  ASSERT_FALSE(found.empty()) << "no debug log in the program's folder";
  for (const auto& entry : std::filesystem::directory_iterator(tmp))
    EXPECT_NE(entry.path().filename().string().rfind("BatchReceiver", 0), 0u) << entry.path();
  const std::string text = temp_folder::Slurp(found);
  EXPECT_NE(text.find("   out-1: Query_Idle"), std::string::npos) << text;
}

}  // namespace
