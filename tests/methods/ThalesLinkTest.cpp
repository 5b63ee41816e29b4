// The link to the outside impedance program on the platform's stand-in
// transport: with the settings flag off both event kinds fail silently;
// with it on, the parameters go out as one command, a command event starts
// a run that the protocol runner waits on until a reply arrives, and every
// measurement run appends a sequence "ThEIS" to the pool.
#include <gtest/gtest.h>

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
  // Nothing received (-1) or an empty reply: the runner keeps waiting.
  for (int32_t count : {-1, 0}) {
    SetReceiveCount_ThalesLinkSim(count);
    PeriodicTask_Thales_Method();
    EXPECT_TRUE(State_StimBase.SECMAqRunning) << count;
  }
  SetReceiveCount_ThalesLinkSim(12);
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

}  // namespace
