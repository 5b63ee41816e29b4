// The master's side of the slave trace exchange: slave references in build
// instructions, the slave's "SweepInfoExt" answer read into the table, a
// sweep without slave traces left alone, and a slave that does not answer.
#include "acquisition/StimRunSweep.h"
#include "core/OSLayer.h"
#include "tests/batch/CommProcsFixture.h"

namespace {

using SlaveTracesTest = CommProcsFixture;
using Lines = std::vector<std::string>;

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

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
    int32_t connection = -1, kind = -1;
    EXPECT_EQ(ParseSlaveReference_QZCommIO(StrIn::C(c.text), connection, kind), c.result) << c.text;
    if (c.result == 1) {
      EXPECT_EQ(connection, c.connection) << c.text;
      EXPECT_EQ(kind, c.kind) << c.text;
    }
    const Lines notebook = TakeNotebookLines();
    if (c.notebook != nullptr) EXPECT_TRUE(Contains(notebook, c.notebook)) << c.text;
    else EXPECT_TRUE(notebook.empty()) << c.text;
  }
  // Without batch control running no text is a reference.
  Close_QZComm();
  int32_t connection = 0, kind = 0;
  EXPECT_EQ(ParseSlaveReference_QZCommIO("SLAVE=2", connection, kind), 0);
}

TEST_F(SlaveTracesTest, SweepInfoExtAnswers) {
  const std::string entry = ", 1000,  1.0000E-04,  1.0000E+00,  0.0000E+00,  1.0000E+01,  0.0000E+00, 4096, 0, 0, 2, 1, 0";
  SlaveTraceInfo table[kSlaveTraces_QZCommIO];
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
    EXPECT_FALSE(ParseSweepInfoExt_QZCommIO(StrIn::C(c.answer.c_str()), table)) << c.answer;
    EXPECT_TRUE(Contains(TakeNotebookLines(), c.notebook)) << c.answer;
  }
}

TEST_F(SlaveTracesTest, ASweepWithoutSlaveTracesIsLeftAlone) {
  Close_QZComm();
  ASSERT_TRUE(StartAs(2, true));
  OpenFile();
  EXPECT_TRUE(SweepServices_StimRun.ReadExternalTraces(static_cast<SeriesRecord*>(Record({1, 2})),
                                                       static_cast<SweepRecord*>(Record({1, 2, 1})), Sequence(1),
                                                       false));
  EXPECT_EQ(PendingCount_BatchComm(0), 0) << "nothing asked";
}

TEST_F(SlaveTracesTest, ASilentSlaveTimesOut) {
  Close_QZComm();
  ASSERT_TRUE(StartAs(2, true));
  OpenFile();
  Assign_Strings(static_cast<StimChannel*>(Get_Tree(Sequence(1), 1))->BuildInstruction, "SLAVE=1");
  auto* sweep = static_cast<SweepRecord*>(Record({1, 2, 1}));
  // The trace of the sequence's first channel, as the sweep runner numbers it.
  auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  trace->TraceID = 1;
  trace->SourceChannel = 1;
  TakeNotebookLines();
  EXPECT_FALSE(SweepServices_StimRun.ReadExternalTraces(static_cast<SeriesRecord*>(Record({1, 2})), sweep,
                                                        Sequence(1), false));
  EXPECT_TRUE(Contains(TakeNotebookLines(), " ## Communication error: timeout ## "));
  EXPECT_EQ(CommandWaiting_QZCommIO[0], 0);
}

}  // namespace
