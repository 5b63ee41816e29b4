// A master and its slave on one batch folder: the program in the test's
// process is a polling sender whose "IV" sequence has a third channel that
// takes its trace from the slave ("SLAVE=1"); the built program, started
// headless as its receiver, records "IV" on its own simulated Tanq-B when
// the master tells it to. Each sweep the master records holds, bit for
// bit, the slave trace the slave's "SweepInfoExt" names; once the slave is
// gone the master's next sweep times out and is not stored.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "batch/QZCommIO.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "shell/AmplifierStep.h"
#include "tests/ProgramRun.h"
#include "tests/Slowdown.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::duration<double> kPatience{RealClockBound_Tests(10.0)};

std::string Bytes(const std::string& file, long offset, size_t count) {
  std::string bytes(count, '\0');
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return "";
  const bool ok = std::fseek(f, offset, SEEK_SET) == 0 && std::fread(bytes.data(), 1, count, f) == count;
  std::fclose(f);
  return ok ? bytes : "";
}

class MasterSlaveProgramTest : public ProgramRunFixture {
 protected:
  void TearDown() override {
    StopSlave();
    StopClock();
    ProgramRunFixture::TearDown();
  }

  // The pool file's "IV" sequence changed by edit and stored again.
  static void EditPool(const std::string& pgf, const std::function<void(Stimulation*)>& edit) {
    char saved[256];
    Assign_Strings(saved, Settings_Setup.PgfFile);
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C(pgf.c_str()));
    InitModule_PgfPool();
    if (!Load_PgfPool()) ADD_FAILURE() << "no pool in " << pgf;
    auto* iv = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
    if (iv != nullptr) edit(iv);
    if (!Save_PgfPool()) ADD_FAILURE() << "pool not stored";
    Shutdown_PgfPool();
    Assign_Strings(Settings_Setup.PgfFile, saved);
  }

  // The slave's configuration in a folder of its own: it samples only the
  // potential, as 4-byte reals.
  std::string WriteSlaveConfiguration() {
    const std::string folder = tmp + "slave/";
    mkdir(folder.c_str(), 0700);
    if (!WriteRunConfiguration_AmplifierStep(StrIn::C(folder.c_str()))) ADD_FAILURE() << "no slave configuration";
    ProgramSettings& s = Settings_Setup;
    s.BatchCommKind = 1;
    s.BatchCommPolling = true;
    s.BatchCommAddresses = 0;
    s.BatchCommTarget = 1;
    Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
    const std::string saved = path;
    path = folder + "Galvora.set";
    StoreConfiguration();
    path = saved;
    EditPool(folder + "Galvora.pgf", [](Stimulation* iv) {
      static_cast<StimChannel*>(Get_Tree(iv, 1))->AdcMode = 0;
      static_cast<StimChannel*>(Get_Tree(iv, 2))->CompMode |= 1;
    });
    return folder + "Galvora.set";
  }

  void StartSlave(const std::string& settings) {
    const std::string limit = std::to_string(int(RealClockBound_Tests(37.5)));
    std::fflush(nullptr);
    slave = fork();
    if (slave == 0) {
      setpgid(0, 0);
      const std::string folder = settings.substr(0, settings.rfind('/') + 1);
      if (chdir(folder.c_str()) != 0) _exit(2);
      setenv("GALVORA_BACKEND", "headless", 1);
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      execlp("timeout", "timeout", "-s", "KILL", limit.c_str(), GALVORA_PROGRAM, settings.c_str(),
             static_cast<char*>(nullptr));
      _exit(3);
    }
  }
  void StopSlave() {
    if (slave <= 0) return;
    kill(-slave, SIGKILL);
    int status = 0;
    waitpid(slave, &status, 0);
    slave = 0;
  }

  // The master's clock goes at the pace of the slave's, which is real
  // time: the master's wait for an answer must leave it the time to give it.
  void StartClock() {
    SetFakeClockAutoAdvance(false);
    ticking = true;
    clock = std::thread([this] {
      while (ticking) {
        usleep(1000);
        AdvanceFakeClock(0.001);
      }
    });
  }
  void StopClock() {
    if (!clock.joinable()) return;
    ticking = false;
    clock.join();
    SetFakeClockAutoAdvance(true);
  }

  pid_t slave = 0;
  std::atomic<bool> ticking{false};
  std::thread clock;
};

// One line to the slave and its answer beginning with word; "no answer"
// when the patience ran out.
Step AskSlave(const std::string& line, const std::string& word, std::string& answer) {
  auto sent = std::make_shared<Clock::time_point>();
  auto started = std::make_shared<bool>(false);
  return [=, &answer] {
    if (!*started) {
      *started = true;
      *sent = Clock::now();
      answer = "no answer";
      Assign_Strings(CommandWaiting_QZCommIO, StrIn::C(word.c_str()));
      CommandReceived_QZCommIO = false;
      WriteToOutFile_QZCommIO(StrIn::C(line.c_str()), false, 0);
    }
    usleep(2000);
    if (CommandReceived_QZCommIO || Clock::now() - *sent > kPatience) {
      if (CommandReceived_QZCommIO) answer = LastInput_QZCommIO;
      CommandWaiting_QZCommIO[0] = 0;
      CommandReceived_QZCommIO = false;
      *started = false;
      return true;
    }
    return false;
  };
}

Step AskSlaveUntil(const std::string& line, const std::string& word, std::string& answer, const std::string& expected) {
  auto ask = std::make_shared<Step>(AskSlave(line, word, answer));
  auto since = std::make_shared<Clock::time_point>(Clock::time_point{});
  return [=, &answer] {
    if (*since == Clock::time_point{}) *since = Clock::now();
    if (!(*ask)()) return false;
    if (answer.find(expected) != std::string::npos || Clock::now() - *since > kPatience) {
      *since = Clock::time_point{};
      return true;
    }
    return false;
  };
}

// The sweeps of the master's data file.
int32_t Sweeps() {
  void* root = CurrTree_TreeTools.PulsedRoot;
  int32_t n = 0;
  for (int32_t g = 1; root != nullptr && g <= Entries_Tree(root); ++g)
    for (int32_t k = 1; k <= Entries_Tree(Get_Tree(root, g)); ++k) n += Entries_Tree(Get_Tree(Get_Tree(root, g), k));
  return n;
}

TEST_F(MasterSlaveProgramTest, EachMasterSweepHoldsItsSlaveTrace) {
  StartSlave(WriteSlaveConfiguration());
  WriteConfiguration();
  ProgramSettings& s = Settings_Setup;
  s.BatchCommKind = 2;
  s.BatchCommPolling = true;
  s.BatchCommAddresses = 0;
  s.BatchCommTarget = 0;
  Assign_Strings(s.BatchCommPath, StrIn::C(tmp.c_str()));
  StoreConfiguration();
  // The master's third channel: the slave's trace, as 4-byte reals.
  EditPool(tmp + "Galvora.pgf", [](Stimulation* iv) {
    auto* potential = static_cast<StimChannel*>(Get_Tree(iv, 2));
    if (!Copy_Tree(PgfPoolTree_PgfBase, potential, iv, 3)) return;
    auto* slave = static_cast<StimChannel*>(Get_Tree(iv, 3));
    slave->DacMode = 0;
    slave->AdcMode = 4;
    slave->AdcChannel = 0;  // a computed trace, no lock-in kind
    slave->CompMode |= 1;
    slave->StoreAdc = true;
    slave->LinkChannel = 1;
    Assign_Strings(slave->BuildInstruction, "SLAVE=1");
  });

  static std::string slaveFile, opened, executed, idle, info, masterFile, masterBytes, slaveBytes;
  static std::string timeoutSeen;
  static int32_t sweepsAfterTimeout;
  static long masterOffset;
  static int32_t masterPoints, masterFormat;
  slaveFile = tmp + "slave/Slave.dat";
  opened = executed = idle = info = masterFile = masterBytes = slaveBytes = timeoutSeen = "";
  sweepsAfterTimeout = -2;
  masterOffset = 0;
  masterPoints = masterFormat = -1;
  static Clock::time_point since;
  since = Clock::time_point{};
  StartClock();
  Then(NoDataFileAtStart);
  Then([] {
    if (since == Clock::time_point{}) since = Clock::now();
    usleep(2000);
    return Connection_BatchComm.Status == 2 || Clock::now() - since > kPatience;
  });
  // The slave opens its data file and records "IV" once.
  Then(Once([] { WriteToOutFile_QZCommIO(StrIn::C(("OpenFile NEW \"" + slaveFile + "\"").c_str()), false, 0); }));
  Then(AskSlaveUntil("GetParameters DataFile", "Reply_GetParameters", opened, "Slave.dat"));
  Then(AskSlave("ExecuteSequence IV", "Reply_ExecuteSequence", executed));
  Then(AskSlaveUntil("Query", "Query_", idle, "Query_Idle"));
  // The master records "IV" into a new file.
  Then([] { return Choose(FileMenu_ModMenus, "New..."); });
  Then(Once([] {
    masterFile = CurrTree_TreeTools.FilePath;
    if (!State_StimBase.StoreData) Toggle(Dialog_ControlDialog, Store_ControlDialog);
    Press(Dialog_ControlDialog, FirstSeqButton_ControlPool);
  }));
  Then(RecordingEnded);
  Then(AskSlave("SweepInfoExt", "Reply_SweepInfoExt", info));
  Then(Once([] {
    void* root = CurrTree_TreeTools.PulsedRoot;
    void* group = Get_Tree(root, Entries_Tree(root));
    void* series = Get_Tree(group, Entries_Tree(group));
    void* sweep = series != nullptr ? Get_Tree(series, 1) : nullptr;
    auto* trace = sweep != nullptr ? static_cast<TraceRecord*>(Get_Tree(sweep, 3)) : nullptr;
    if (trace != nullptr) {
      masterOffset = trace->DataOffset;
      masterPoints = trace->DataPoints;
      masterFormat = trace->DataFormat;
    }
  }));
  // The slave gone, the next sweep waits in vain and is not stored.
  Then(Once([this] { StopSlave(); }));
  Then(Once([] { Press(Dialog_ControlDialog, FirstSeqButton_ControlPool); }));
  Then(RecordingEnded);
  Then(Once([] {
    if (HasLine(NotebookLines(), " ## Communication error: timeout ## ")) timeoutSeen = "timeout";
    sweepsAfterTimeout = Sweeps();
  }));
  ThenQuit();
  Run();
  StopClock();

  EXPECT_NE(opened.find("Slave.dat"), std::string::npos) << opened;
  EXPECT_EQ(executed, "Reply_ExecuteSequence  Done");
  // The slave's entry of trace-kind number 1.
  const size_t at = info.find("; 1, ");
  ASSERT_NE(at, std::string::npos) << info;
  std::string entry = info.substr(at + 2);
  for (char& c : entry)
    if (c == ',' || c == ';') c = ' ';
  std::istringstream in(entry);
  int kind = 0, points = 0, interleave = 0, skip = 0, format = 0;
  double x = 0;
  long offset = 0;
  in >> kind >> points >> x >> x >> x >> x >> x >> offset >> interleave >> skip >> format;
  ASSERT_TRUE(in) << info;
  EXPECT_EQ(format, 2);
  EXPECT_EQ(masterFormat, 2) << Said();
  ASSERT_EQ(masterPoints, points);
  const std::string slaveSamples = Bytes(slaveFile, offset, size_t(points) * 4);
  ASSERT_FALSE(slaveSamples.empty());
  EXPECT_TRUE(Bytes(masterFile, masterOffset, size_t(points) * 4) == slaveSamples) << "the master's trace";
  EXPECT_EQ(timeoutSeen, "timeout") << Said();
  EXPECT_EQ(sweepsAfterTimeout, 1) << "no sweep stored after the timeout";
}

}  // namespace
