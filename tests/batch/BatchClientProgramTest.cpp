// The example client of the batch folder's README (tools/batch_client.py)
// against the built program, started headless with `make run`'s
// configuration as GALVORA_BATCH=1 writes it: it opens a new data file, runs
// the "IV" sequence, reads a result, shuts the program down and sees both
// batch files go. Then what a careless or vanished client leaves in the
// in-file: headers of every form, a block never finished, an in-file deleted
// under the program; the program neither crashes nor hangs, and a client
// that comes later is still served.
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "tests/ProgramRun.h"

namespace {

using BatchClientProgramTest = ProgramRunFixture;

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    out += "STATUS " + std::to_string(pclose(p)) + "\n";
  }
  return out;
}

// The program in the background (ended after two minutes, on a plain build,
// whatever happens), then the shell lines given, then the program's exit
// status.
std::string WithProgram(const std::string& folder, const std::string& settings, const std::string& lines) {
  return Run("cd " + folder + " && (GALVORA_BACKEND=headless GALVORA_SIMULATE=tanq-b timeout " +
             std::to_string(int(RealClockBound_Tests(30.0))) + " " +
             GALVORA_PROGRAM + " " + settings + " >/dev/null 2>&1 & p=$!; " + lines + "; wait $p; echo EXIT $?)");
}

std::string Client(const std::string& folder, const std::string& arguments) {
  return std::string(GALVORA_PYTHON) + " " + GALVORA_SOURCE + "/tools/batch_client.py " + folder + " " + arguments;
}

class BatchRunConfiguration {
 public:
  BatchRunConfiguration() { setenv("GALVORA_BATCH", "1", 1); }
  ~BatchRunConfiguration() { unsetenv("GALVORA_BATCH"); }
};

TEST_F(BatchClientProgramTest, TheExampleClientRunsASequenceAndShutsTheProgramDown) {
  {
    BatchRunConfiguration batch;
    WriteConfiguration();
  }
  const std::string dat = tmp + "Client.dat";
  const std::string out = WithProgram(tmp, path, Client(tmp, "demo " + dat) + "; echo CLIENT $?");
  const std::regex expected(
      "open: \\[(|'FileOpened \"" + dat + "\"')\\]\n"
      "run: \\['Reply_ExecuteSequence  Done'\\]\n"
      "result: \\['Reply_GetParameters 1_1_1,( ?-?[0-9]\\.[0-9]{5}E[-+][0-9]{2}|error_nil)'\\]\n"
      "shutdown: \\['Reply_Shutdown Done'\\]\n"
      "files deleted: True\n"
      "CLIENT 0\nEXIT 0\nSTATUS 0\n");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
  EXPECT_FALSE(temp_folder::Exists(tmp + "VxNBatch.In"));
  EXPECT_FALSE(temp_folder::Exists(tmp + "VxNBatch.Out"));
  EXPECT_TRUE(temp_folder::Exists(dat));
}

TEST_F(BatchClientProgramTest, BadBlocksAndAVanishedClientNeitherCrashNorHang) {
  {
    BatchRunConfiguration batch;
    WriteConfiguration();
  }
  // A client connects, asks once and goes; then the in-file gets each of
  // these as it stands, the program a moment for each; then a block begun
  // and never finished; then the in-file deleted and a new client.
  const char* headers[] = {
      "+00000004\\nQuery\\n",       // well formed
      "+4\\nQuery\\n",              // short number
      "+-6\\nQuery\\n",             // negative
      "+ 8\\nQuery\\n",             // blank before the number
      "+00000010 tail\\nQuery\\n",  // text behind the number
      "+00000012\\r\\nQuery\\r\\n", // other line ends
      "+00000014\\rQuery\\r",
      "+00000016",                  // no line end, no lines
      "+99999996\\nQuery\\n",       // the last signature
      "+99999998\\nQuery\\n",       // past it
      "+4294967296\\nQuery\\n",     // past 32 bits
      "+12x\\nQuery\\n",            // not a number
      "+\\nQuery\\n",
      "+", "-", "",
      "\\0\\0\\0\\0",
      "+00000018\\nQuery\\0Query\\n",
      "-00000020\\nGetTi",           // a client gone in the middle of a block
  };
  std::string lines = Client(tmp, "send Query") + "; echo FIRST $?";
  for (const char* h : headers) lines += "; printf '" + std::string(h) + "' > VxNBatch.In; sleep 0.3";
  // The next client comes once the program has let go of the deleted
  // in-file (no process holds it open any more): one that came before
  // would have its exchange cut when the program notices the deletion.
  const std::string held = "ls -l /proc/[0-9]*/fd 2>/dev/null | grep -qF '" + tmp + "VxNBatch.In (deleted)'";
  const int32_t polls = int32_t(RealClockBound_Tests(10.0) / 0.05);
  lines += "; rm -f VxNBatch.In; i=0; while " + held + " && [ $i -lt " + std::to_string(polls) +
           " ]; do sleep 0.05; i=$((i+1)); done; " + held + " && echo STILL HELD; " +
           Client(tmp, "send Query GetTime Shutdown") + "; echo LATER $?";
  const std::string out = WithProgram(tmp, path, lines);
  EXPECT_NE(out.find("Query -> ['Query_Idle']\nFIRST 0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("STILL HELD"), std::string::npos) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("Query -> \\['Query_Idle'\\]\nGetTime -> \\['Time [0-9:.]{12}'\\]\n"
                                                "Shutdown -> \\['Reply_Shutdown Done'\\]\nLATER 0\nEXIT 0\n")))
      << out;
  EXPECT_FALSE(temp_folder::Exists(tmp + "VxNBatch.In"));
  EXPECT_FALSE(temp_folder::Exists(tmp + "VxNBatch.Out"));
}

}  // namespace
