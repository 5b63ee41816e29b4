// The link to the outside impedance program on the platform's stand-in
// transport: with the settings flag off both event kinds fail silently;
// with it on, the parameters go out as one command, a command event starts
// a run that the protocol runner waits on until a reply arrives, and every
// measurement run appends a sequence "ThEIS" to the pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "methods/Thales_Method.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "platform/link/ThalesLinkSim.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtMethodParams.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "control/ControlDialog.h"
#include "shell/MainMenus.h"
#include "tests/ProgramRun.h"

namespace {

class ThalesLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSettings = Settings_Setup;
    savedLine = WriteLine_Hooks;
    savedAlert = OKAlert_Hooks;
    lines.clear();
    WriteLine_Hooks = [](const char* text) { lines.push_back(text); };
    OKAlert_Hooks = [](const char* text) { lines.push_back(std::string("alert ") + text); };
    Reset_ThalesLinkSim();
    InitModule_Thales_Method();
    State_StimBase.SECMAqRunning = false;
  }
  void TearDown() override {
    Settings_Setup = savedSettings;
    WriteLine_Hooks = savedLine;
    OKAlert_Hooks = savedAlert;
    Reset_ThalesLinkSim();
    State_StimBase.SECMAqRunning = false;
    State_StimBase.ProtocolRunning = false;
  }
  static ProtocolEvent Parameters(uint8_t mode) {
    ProtocolEvent e{};
    e.kind = ThalesEIS_EventKind;
    ThalesEISParams& p = Params_ProtBase<ThalesEISParams>(&e);
    p.eventMode = mode;
    p.fMin = 0.1;
    p.fMax = 100000.0;
    p.fStart = 1000.0;
    p.ampl = 0.01;
    p.steps = 10;
    p.nwl = 3;
    p.nws = 5;
    p.dir = 1;
    return e;
  }

  ProgramSettings savedSettings{};
  decltype(WriteLine_Hooks) savedLine{};
  decltype(OKAlert_Hooks) savedAlert{};
  static inline std::vector<std::string> lines;
};

TEST_F(ThalesLinkTest, WithTheFlagOffBothKindsFailSilently) {
  Settings_Setup.UseThales = false;
  ProtocolEvent set = Parameters(0);
  ProtocolEvent command{};
  command.kind = Thales_EventKind;
  Params_ProtBase<ThalesParams>(&command).connect = true;
  std::strcpy(Params_ProtBase<ThalesParams>(&command).command, "EIS:");
  EXPECT_FALSE(ExecuteEvent_Thales_Method(&set));
  EXPECT_FALSE(ExecuteEvent_Thales_Method(&command));
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(Log_ThalesLinkSim().empty());
  EXPECT_FALSE(State_StimBase.SECMAqRunning);
}

TEST_F(ThalesLinkTest, ParametersGoOutAsOneCommand) {
  Settings_Setup.UseThales = true;
  ProtocolEvent e = Parameters(0);
  ASSERT_TRUE(ExecuteEvent_Thales_Method(&e));
  // Values too wide for the fixed field go in exponent notation.
  const std::string command =
      "UseRuleFile=0:Fmin=   0.10000:Fmax= 1.000E+05:Fstart=1000.00000:Ampl=  10.00000:dfl=10:dfm=10:Nwl=3:"
      "Nws=5:ScanStrategy=0:ScanDirection=1:";
  const std::vector<std::string> expected = {"connect 127.0.0.1 ScriptRemote", "send " + command};
  EXPECT_EQ(Log_ThalesLinkSim(), expected);
  const std::vector<std::string> notebook = {"Send Parameters to Thales Software", "Thales Connect. DevID:   0",
                                             command, "Thales Send: " + command, "Result:   -1"};
  EXPECT_EQ(lines, notebook);
  // Sending parameters starts a run that nothing ends here.
  EXPECT_TRUE(State_StimBase.SECMAqRunning);
}

// Parameters no editor would let through still make one bounded command,
// and a measurement run whose sequence cannot be built says so.
TEST_F(ThalesLinkTest, UnusableParametersGiveABoundedCommand) {
  InitModule_PgfPool();
  ASSERT_TRUE(GenDefPool_PgfPool());
  Settings_Setup.UseThales = true;
  struct Case {
    double fMin, fMax, ampl;
    int32_t steps;
  };
  for (const Case& c : {Case{NAN, INFINITY, -1e300, 0}, Case{1e300, -1e300, NAN, INT32_MIN},
                        Case{0.0, 0.0, 0.0, -1}}) {
    for (uint8_t mode : {0, 1}) {
      ProtocolEvent e = Parameters(mode);
      ThalesEISParams& p = Params_ProtBase<ThalesEISParams>(&e);
      p.fMin = c.fMin;
      p.fMax = p.fStart = c.fMax;
      p.ampl = c.ampl;
      p.steps = p.nwl = p.nws = c.steps;
      EXPECT_TRUE(ExecuteEvent_Thales_Method(&e));
      ASSERT_FALSE(Log_ThalesLinkSim().empty());
      const std::string sent = Log_ThalesLinkSim().back();
      EXPECT_LE(sent.size(), 5u + 255u) << sent;
      if (mode == 0) {
        EXPECT_EQ(sent.rfind("send UseRuleFile=0:Fmin=", 0), 0u) << sent;
        EXPECT_NE(sent.find(":ScanStrategy=0:ScanDirection=1:"), std::string::npos) << sent;
      }
      StopThEis_Thales_Method();
    }
  }
  Shutdown_PgfPool();
}

TEST_F(ThalesLinkTest, ACommandRunsUntilAReplyArrives) {
  Settings_Setup.UseThales = true;
  ProtocolEvent e{};
  e.kind = Thales_EventKind;
  ThalesParams& p = Params_ProtBase<ThalesParams>(&e);
  p.connect = true;
  p.disconnect = true;
  std::strcpy(p.command, "Pot=0.1:");
  ASSERT_TRUE(ExecuteEvent_Thales_Method(&e));
  EXPECT_EQ(Log_ThalesLinkSim(),
            (std::vector<std::string>{"connect 127.0.0.1 ScriptRemote", "disconnect 0", "send Pot=0.1:"}));
  EXPECT_TRUE(Running_Thales_Method());
  EXPECT_TRUE(State_StimBase.SECMAqRunning);
  // While the protocol runs: nothing received (-1), an empty reply or a
  // count that means nothing, and the runner keeps waiting.
  State_StimBase.ProtocolRunning = true;
  for (int32_t count : {-1, 0, -7, INT32_MIN}) {
    SetReceiveCount_ThalesLinkSim(count);
    PeriodicTask_Thales_Method();
    EXPECT_TRUE(State_StimBase.SECMAqRunning) << count;
  }
  SetReceiveCount_ThalesLinkSim(12);
  PeriodicTask_Thales_Method();
  EXPECT_FALSE(Running_Thales_Method());
  EXPECT_FALSE(State_StimBase.SECMAqRunning);
  // A run whose protocol was stopped ends without a reply.
  ASSERT_TRUE(ExecuteEvent_Thales_Method(&e));
  SetReceiveCount_ThalesLinkSim(-1);
  State_StimBase.ProtocolRunning = false;
  PeriodicTask_Thales_Method();
  EXPECT_FALSE(Running_Thales_Method());
  EXPECT_FALSE(State_StimBase.SECMAqRunning);
}

TEST_F(ThalesLinkTest, EveryMeasurementRunAppendsASequence) {
  InitModule_PgfPool();
  ASSERT_TRUE(GenDefPool_PgfPool());
  Settings_Setup.UseThales = true;
  auto named = [] {
    int32_t n = 0;
    for (int32_t i = 1; i <= Entries_Tree(PgfPoolRoot_PgfBase); ++i)
      if (std::string(static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, i))->EntryName) == "ThEIS") ++n;
    return n;
  };
  ProtocolEvent e = Parameters(1);
  for (int32_t run = 1; run <= 2; ++run) {
    EXPECT_TRUE(ExecuteEvent_Thales_Method(&e));
    EXPECT_EQ(named(), run);
  }
  EXPECT_EQ(Log_ThalesLinkSim().back(), "send EIS:");
  Shutdown_PgfPool();
}

// The link in the whole program, headless, with its transport absent (no
// reply ever arrives, or one whose count means nothing): a protocol whose
// command event started a run waits on it until the user stops it with
// the Control window's Stop button; the protocol run next does not wait
// for that run any more.
class ThalesProgramTest : public ProgramRunFixture {};

TEST_F(ThalesProgramTest, AStoppedWaitDoesNotHoldTheNextProtocol) {
  const std::vector<std::string> seen = RunInChild([this] {
    WriteConfiguration();
    const std::string pro = tmp + "Link.pro";
    temp_folder::Put(pro,
                     "PROTOCOL-FILE 9\n\n"
                     "PROTOCOL  \"Link\"\n"
                     "Thales                           ( 0.000s): Connect: \"Pot=0.1:\"\n"
                     "PROTOCOL  \"Again\"\n"
                     "Thales                           ( 0.000s): DisConn: NO_COMMAND\n");
    Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
    StoreConfiguration();
    static int32_t passes = 0;
    static bool started = false;
    auto run = [](const std::string& name, int32_t stopAfter) {
      Then([name] {
        Settings_Setup.UseThales = true;
        passes = 0;
        started = false;
        return Choose(Bar_MainMenus.ProtocolMenu, "Execute " + name);
      });
      Then([name, stopAfter] {
        AdvanceFakeClock(0.005);
        started = started || State_StimBase.ProtocolRunning;
        ++passes;
        // What the outside program might answer: nothing, an empty reply,
        // a count that is no count.
        SetReceiveCount_ThalesLinkSim(passes % 3 == 0 ? -1 : passes % 3 == 1 ? 0 : INT32_MIN);
        if (passes == stopAfter) {
          Note(name + " waits " + std::to_string(State_StimBase.ProtocolRunning));
          ClickItem(Dialog_ControlDialog, Stop_ControlDialog);
        }
        // A protocol of one quick event may end within the menu choice.
        const bool idle = !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring;
        const bool ended = idle && (started || passes > 50);
        if (ended) Note(name + " ended" + (passes > stopAfter ? " after its stop" : ""));
        return ended || passes > 5000;
      });
    };
    // The start's data file window is in front of the Control window: the
    // user goes on without a data file before reaching its Stop button.
    Then(NoDataFileAtStart);
    run("Link", 1000);
    run("Again", 4000);
    Then([] {
      for (const std::string& l : Log_ThalesLinkSim()) Note("link " + l);
      Quit();
      return true;
    });
    Run();
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "Link waits 1")) << all;
  EXPECT_TRUE(HasLine(seen, "Link ended after its stop")) << all;
  EXPECT_TRUE(HasLine(seen, "Again ended")) << all;
  EXPECT_TRUE(HasLine(seen, "link disconnect 0")) << all;
}

}  // namespace
