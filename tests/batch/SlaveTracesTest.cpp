// The master's side of the slave trace exchange: slave references in build
// instructions, the slave's "SweepInfoExt" answer read into the table, a
// sweep without slave traces left alone, and a slave that does not answer.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "acquisition/StimRunSweep.h"
#include "core/OSLayer.h"
#include "tests/batch/CommProcsFixture.h"
#include "tests/Slowdown.h"

namespace {

using SlaveTracesTest = CommProcsFixture;
using Lines = std::vector<std::string>;

// This is true when any line equals line exactly.
bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A reference gives 1 with a connection index one below the number after "Slave" (0 when no number
// follows) and a kind equal to the number after "=". Text before it or ";NOCONT" after it is
// allowed. Plain text gives 0, and a bad reference gives -1 with a notebook line.
TEST_F(SlaveTracesTest, SlaveReferences) {
  Close_QZComm();
  ASSERT_TRUE(StartAs(2, true, 3));
  struct Case {
    const char* text;
    int32_t result, connection, kind;
    const char* notebook;
  };
  const Case cases[] = {
      {"T1*2", 0, 0, 0, nullptr},
      {"slave=2", 1, 0, 2, nullptr},
      {"SLAVE3=12;NOCONT", 1, 2, 12, nullptr},
      {"x Slave4=1", 1, 3, 1, nullptr},
      {"SLAVE5=2", -1, 0, 0, " ## Equal sign after \"Slave\" is missing ## "},
      {"SLAVE3", -1, 0, 0, " ## Equal sign after \"Slave\" is missing ## "},
      {"SLAVE=x", -1, 0, 0, " ## Error decoding number after \"Slave=\" ## "},
  };
  for (const Case& c : cases) {
    TakeNotebookLines();
    // The outputs start at -1, so one left unset would fail the comparison.
    int32_t connection = -1, kind = -1;
    EXPECT_EQ(ParseSlaveReference_QZCommIO(StrIn::C(c.text), connection, kind), c.result) << c.text;
    if (c.result == 1) {
      EXPECT_EQ(connection, c.connection) << c.text;
      EXPECT_EQ(kind, c.kind) << c.text;
    }
    const Lines notebook = TakeNotebookLines();
    if (c.notebook != nullptr) {
      EXPECT_TRUE(Contains(notebook, c.notebook)) << c.text;
    } else {
      EXPECT_TRUE(notebook.empty()) << c.text;
    }
  }
  // Without batch control running no text is a reference.
  Close_QZComm();
  int32_t connection = 0, kind = 0;
  EXPECT_EQ(ParseSlaveReference_QZCommIO("SLAVE=2", connection, kind), 0);
}

TEST_F(SlaveTracesTest, SweepInfoExtAnswers) {
  // The fields after the kind are read as points 1000, the x-interval 1e-4 (the first of five
  // reals), the y range 10 (the fourth), file offset 4096, two zeros, data format 2, little-endian
  // 1, and the temp-file flag 0.
  const std::string entry = ", 1000,  1.0000E-04,  1.0000E+00,  0.0000E+00,  1.0000E+01,  0.0000E+00, 4096, 0, 0, 2, 1, 0";
  // Kinds index the table directly: entries of kind 2 and 32 fill table[2] and table[32]. Kinds 33
  // and 0 are refused below.
  SlaveTraceInfo table[kSlaveTraces_QZCommIO];
  // The head is "Query_" with a state, then a sweep number of the form a_b_c; each entry follows a
  // "; ".
  ASSERT_TRUE(ParseSweepInfoExt_QZCommIO(
      StrIn::C(("Reply_SweepInfoExt Query_Idle, 1_2_3; 2" + entry + "; 32" + entry).c_str()), table));
  EXPECT_EQ(table[2].DataPoints, 1000);
  EXPECT_EQ(table[2].FileOffset, 4096);
  EXPECT_DOUBLE_EQ(table[2].XInterval, 1e-4);
  EXPECT_DOUBLE_EQ(table[2].YRange, 10.0);
  EXPECT_EQ(table[2].DataFormat, 2);
  EXPECT_TRUE(table[2].LittleEndian);
  EXPECT_FALSE(table[2].InTempFile);
  EXPECT_EQ(table[32].DataPoints, 1000);
  struct Case {
    std::string answer;
    const char* notebook;
  };
  // The cases are error_nil in place of a head, a head without "Query_", a head with no entries,
  // kind 33 or 0, a non-number after the points, and an entry cut short.
  const Case cases[] = {
      {"Reply_SweepInfoExt error_nil", " ## Communication error: source trace missing ## "},
      {"Reply_SweepInfoExt Idle, 1_1_1; 1" + entry, " ## Communication error: Query parameter missing ## "},
      {"Reply_SweepInfoExt Query_Idle, 1_1_1", " ## Communication error: semicolon missing ## "},
      {"Reply_SweepInfoExt Query_Idle, 1_1_1; 33" + entry, " ## Communication error: decoding error ## "},
      {"Reply_SweepInfoExt Query_Idle, 1_1_1; 0" + entry, " ## Communication error: decoding error ## "},
      {"Reply_SweepInfoExt Query_Idle, 1_1_1; 1, 1000, garbage", " ## Communication error: decoding error ## "},
      {"Reply_SweepInfoExt Query_Idle, 1_1_1; 1" + entry.substr(0, 40), " ## Communication error: decoding error ## "},
  };
  for (const Case& c : cases) {
    TakeNotebookLines();
    // The table is reused; each answer must make the parse return false and write its notebook
    // line.
    EXPECT_FALSE(ParseSweepInfoExt_QZCommIO(StrIn::C(c.answer.c_str()), table)) << c.answer;
    EXPECT_TRUE(Contains(TakeNotebookLines(), c.notebook)) << c.answer;
  }
}

TEST_F(SlaveTracesTest, ASweepWithoutSlaveTracesIsLeftAlone) {
  Close_QZComm();
  ASSERT_TRUE(StartAs(2, true));
  OpenFile();
  // With no slave reference in any build instruction, the read succeeds without sending anything
  // to connection 0.
  EXPECT_TRUE(SweepServices_StimRun.ReadExternalTraces(static_cast<SeriesRecord*>(Record({1, 2})),
                                                       static_cast<SweepRecord*>(Record({1, 2, 1})), Sequence(1),
                                                       false));
  EXPECT_EQ(PendingCount_BatchComm(0), 0) << "nothing asked";
}

TEST_F(SlaveTracesTest, ASilentSlaveTimesOut) {
  Close_QZComm();
  ASSERT_TRUE(StartAs(2, true));
  OpenFile();
  // The first channel now references kind 1 on the first connection, so the read must ask a slave
  // that never answers.
  Assign_Strings(static_cast<StimChannel*>(Get_Tree(Sequence(1), 1))->BuildInstruction, "SLAVE=1");
  auto* sweep = static_cast<SweepRecord*>(Record({1, 2, 1}));
  // The trace of the sequence's first channel, as the sweep runner numbers it.
  auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  trace->TraceID = 1;
  trace->SourceChannel = 1;
  trace->ADChannel = trace->ADChannel2 = 1;
  TakeNotebookLines();
  // The read fails after the timeout and leaves its notebook line.
  EXPECT_FALSE(SweepServices_StimRun.ReadExternalTraces(static_cast<SeriesRecord*>(Record({1, 2})), sweep,
                                                        Sequence(1), false));
  EXPECT_TRUE(Contains(TakeNotebookLines(), " ## Communication error: timeout ## "));
  // The awaited command word is cleared, so nothing is still waited for after the timeout.
  EXPECT_EQ(CommandWaiting_QZCommIO[0], 0);
}

// A slave played by the controller script: it answers "GetParameters" and
// "SweepInfoExt" with the given lines; the master copies from a file of
// eight known reals (at byte 16, as 4-byte reals in this host's order).
TEST_F(SlaveTracesTest, CopiesAndRefusalsOfAnAnsweringSlave) {
  // The file holds 16 filler bytes, the eight reals in host order at bytes 16 to 47, then the
  // first four byte-reversed at bytes 48 to 63, 64 bytes in all.
  const std::string file = tmp + "Slave.dat";
  const float reals[8] = {0.5f, -1.25f, 3.0e-9f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f};
  std::string bytes(16, 'x');
  bytes.append(reinterpret_cast<const char*>(reals), sizeof reals);
  // The first four again from a host of the other byte order, at byte 48.
  for (int k = 0; k < 4; ++k) {
    char b[4];
    std::memcpy(b, &reals[k], 4);
    // Writing each real's four bytes in reverse gives the other byte order.
    bytes.append({b[3], b[2], b[1], b[0]});
  }
  temp_folder::Put(file, bytes);
  // A FIFO named as the slave's file is never opened (the open would wait).
  const std::string fifo = tmp + "Slave.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string reals5 = ",  1.0E-04,  1.0E+00,  0.0E+00,  1.0E+01,  0.0E+00";
  // This builds one "; " entry of a SweepInfoExt answer from a kind, a point count, a file offset,
  // a data format and a little-endian flag, with the five reals fixed.
  auto entry = [&](int kind, int points, int offset, int format, int little = 1) {
    return "; " + std::to_string(kind) + ", " + std::to_string(points) + reals5 + ", " + std::to_string(offset) +
           ", 0, 0, " + std::to_string(format) + ", " + std::to_string(little) + ", 0";
  };
  const std::string path = "Reply_GetParameters \"" + file + "\"";
  struct Case {
    std::string where, info;
    bool ok;
    const char* notebook;
  };
  std::string many = "Reply_SweepInfoExt Query_Idle, 1_1_1";
  // This answer has 33 entries of kinds 1 to 33, and kind 33 makes it a decoding error.
  for (int k = 1; k <= 33; ++k) many += entry(k, 4, 16, 2);
  // The cases run as follows. There are host-order reals at 16 and reversed reals at 48 marked
  // big-endian, both copied. Format 0 is refused, as is offset 4096 beyond the 64-byte file. Nine
  // points exceed the target's eight. Kind 2 is offered where kind 1 is referenced. Then come a
  // garbled entry and the 33 entries. The last two give an empty path and the FIFO.
  const Case cases[] = {
      {path, "Reply_SweepInfoExt Query_Idle, 1_1_1" + entry(1, 4, 16, 2), true, nullptr},
      {path, "Reply_SweepInfoExt Query_Idle, 1_1_1" + entry(1, 4, 48, 2, 0), true, nullptr},
      {path, "Reply_SweepInfoExt Query_Idle, 1_1_1" + entry(1, 4, 16, 0), false,
       " ## Communication error: target trace must be of type 4-byte real ## "},
      {path, "Reply_SweepInfoExt Query_Idle, 1_1_1" + entry(1, 4, 4096, 2), false, nullptr},
      {path, "Reply_SweepInfoExt Query_Idle, 1_1_1" + entry(1, 9, 16, 2), false,
       " ## Communication error: source trace is longer than target trace ## "},
      {path, "Reply_SweepInfoExt Query_Idle, 1_1_1" + entry(2, 4, 16, 2), false,
       " ## Communication error: source trace missing ## "},
      {path, "Reply_SweepInfoExt Query_Idle, 1_1_1; garbage", false, " ## Communication error: decoding error ## "},
      {path, many, false, " ## Communication error: decoding error ## "},
      {"Reply_GetParameters \"\"", "Reply_SweepInfoExt Query_Idle", false, nullptr},
      {"Reply_GetParameters \"" + fifo + "\"", "Reply_SweepInfoExt Query_Idle", false, nullptr},
  };
  OpenFile();
  Assign_Strings(static_cast<StimChannel*>(Get_Tree(Sequence(1), 1))->BuildInstruction, "SLAVE=1");
  auto* sweep = static_cast<SweepRecord*>(Record({1, 2, 1}));
  auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  // This buffer is the trace's data. It is filled with -99 before each case, so an untouched first
  // sample shows nothing was copied.
  float samples[8];
  // The script runs in real time; so does the master here.
  RemoveFakeClock();
  for (const Case& c : cases) {
    std::fill(std::begin(samples), std::end(samples), -99.0f);
    trace->TraceID = 1;
    trace->SourceChannel = 1;
    trace->ADChannel = trace->ADChannel2 = 1;
    // The trace fields are set anew each time, since a successful copy shortens DataPoints to 4.
    trace->DataPoints = 8;
    trace->DataFormat = 2;
    trace->TraceData = samples;
    // Both links are closed and the in and out files removed, so each case starts a fresh exchange
    // with a new script.
    Close_QZComm();
    Close_QZCommIO();
    std::remove(In().c_str());
    std::remove(Out().c_str());
    const std::string patience = std::to_string(Slowdown_Tests);
    // Output buffers are flushed before fork, so the child cannot write them a second time.
    std::fflush(nullptr);
    const pid_t peer = fork();
    if (peer == 0) {
      const std::string script = std::string(GALVORA_SOURCE) + "/tests/batch/batch_controller.py";
      // The child becomes the controller script in the receiver role, answering the two commands
      // with this case's lines; if execl returns, the child exits with status 3.
      execl(GALVORA_PYTHON, GALVORA_PYTHON, script.c_str(), "--folder", tmp.c_str(), "--role", "receiver",
            "--timeout", "20", "--patience", patience.c_str(), "--answer", ("GetParameters=" + c.where).c_str(),
            "--answer", ("SweepInfoExt=" + c.info).c_str(), static_cast<char*>(nullptr));
      _exit(3);
    }
    ASSERT_TRUE(StartAs(2, true));
    // The receiver's answer to "Started" opens the link.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(RealClockBound_Tests(2.0));
    while (Connection_BatchComm.Status != 2 && std::chrono::steady_clock::now() < giveUp) {
      usleep(5000);
      Process_QZComm();
    }
    TakeNotebookLines();
    const bool ok = SweepServices_StimRun.ReadExternalTraces(static_cast<SeriesRecord*>(Record({1, 2})), sweep,
                                                             Sequence(1), false);
    const Lines notebook = TakeNotebookLines();
    // The script is killed and reaped after the read, whatever it has done.
    kill(peer, SIGKILL);
    waitpid(peer, nullptr, 0);
    EXPECT_EQ(ok, c.ok) << c.info;
    if (c.notebook != nullptr) {
      EXPECT_TRUE(Contains(notebook, c.notebook)) << c.info;
    }
    // Both successful cases, host order and reversed order, must give the first four reals
    // exactly.
    if (c.ok) {
      // Bit for bit, and the shorter source shortens the trace.
      EXPECT_EQ(std::memcmp(samples, reals, 4 * sizeof(float)), 0);
      EXPECT_EQ(trace->DataPoints, 4);
      EXPECT_EQ(trace->LoadedPoints, 4);
      EXPECT_DOUBLE_EQ(trace->YRange, 10.0);
    } else {
      // On failure the first sample must still hold -99.
      EXPECT_EQ(samples[0], -99.0f) << c.info;
    }
    // The empty path, the FIFO and the offset past the end must each give a notebook line that
    // starts with an open or read error of the external file.
    if (c.where.find("\"\"") != std::string::npos || c.where.find("fifo") != std::string::npos ||
        c.info.find("4096") != std::string::npos) {
      bool fileMessage = false;
      for (const std::string& l : notebook)
        fileMessage |= l.rfind(" ## Error opening external file: ", 0) == 0 || l.rfind(" ## Error reading data: ", 0) == 0;
      EXPECT_TRUE(fileMessage) << c.info;
    }
  }
  // TraceData pointed at the local array and is cleared before that array goes out of scope.
  trace->TraceData = nullptr;
  Close_QZCommIO();
  InstallFakeClock(100.0, 1.0e9);
}

}  // namespace
