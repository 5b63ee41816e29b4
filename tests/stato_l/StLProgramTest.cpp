// The whole program started headless with a Stato L (remote kind) on the
// simulated Tanq-B and the simulated Stato L "123456C" on its
// pseudo-terminal, named in "Pot_SerialPortName": the check passes, the
// main loop's periodic task polls the instrument, and choosing "100 mA" in
// the Potentiostat window sends "P5" and "K". Every sleep of the program
// lets the instrument answer on the fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotDialog.h"
#include "config/SetupStore.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "daq/Tanq.h"
#include "daq/serial/SIO.h"
#include "daq/serial/SerialPort.h"
#include "datafile/TraceBuffer.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/serial/SerialPeerSim.h"
#include "platform/serial/StatoLSim.h"
#include "platform/tanq/TanqSim.h"
#include "pot_window/PotWindow.h"
#include "stato_l/StLAmpl.h"
#include "records/StatoTypes.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/Cellora.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "shell/Program.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "text/TermWindow.h"

namespace {

std::vector<SIODevice> Peers() {
  std::vector<SIODevice> list;
  for (const SerialPeerDevice& d : Devices_SerialPeerSim()) list.push_back({d.baseName, d.callout, d.dialin});
  return list;
}

void (*FakeSleep)(double) = nullptr;
void SleepAndPump(double deadline) {
  FakeSleep(deadline);
  Pump_StatoLSim();
}

// What the idle passes saw, checked after the run.
struct Saw {
  int passes = 0;
  bool windowOpen = false;
  std::string name, serial;  // the instrument as the start-up named it
  std::string beforeChoice;  // the instrument's commands up to the choice
  std::string afterChoice;   // the commands the choice sent at once
  uint8_t rangeAfterReply = 255;
  double gainAfterReply = 0;
  std::string laterPolls;
};
Saw saw;

int32_t EntryOf(const char* text) {
  const DialogItem* it = Item_PotDialog(39);
  const ListMenu* m = it != nullptr ? it->part.list.menu : nullptr;
  for (size_t j = 0; m != nullptr && j < m->entries.size(); ++j)
    if (m->entries[j].text == text) return int32_t(j);
  return -1;
}

void Idle() {
  ++saw.passes;
  // The program's time goes on between idle passes, so monitor passes
  // fall due; the instrument answers meanwhile.
  AdvanceFakeClock(0.3);
  Pump_StatoLSim();
  if (saw.passes == 5) {
    saw.windowOpen = WindowOpen_PotDialog() && Item_PotDialog(39) != nullptr;
    saw.name = State_StimBase.AmplifierName;
    saw.serial = std::string(PotState_PotBase.SerialNumber, strnlen(PotState_PotBase.SerialNumber, 8));
    saw.beforeChoice = Commands_StatoLSim();
    const int32_t entry = EntryOf("100 mA");
    if (saw.windowOpen && entry >= 0) {
      SetListValue_PotDialog(39, uint8_t(entry));
      Execute_ModDialog(&Dialog_PotBase, 39);
    }
    saw.afterChoice = Commands_StatoLSim();
  } else if (saw.passes == 25) {
    saw.rangeAfterReply = State_StatoTypes.K.CurrentRange;
    saw.gainAfterReply = State_StatoTypes.CurrentGain;
    saw.laterPolls = Commands_StatoLSim();
    PostKey_PEvents('q', 0, CmdKey_PEvents);
  }
}

class StLProgramTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    ClockSource c = CurrentClockSource();
    FakeSleep = c.sleepUntil;
    c.sleepUntil = SleepAndPump;
    SetClockSource(c);
    SetDeviceSource_SIO(Peers);
    saw = Saw{};
    IdleHook_ExecCellora = Idle;
  }
  void TearDown() override {
    Shutdown_StLAmpl();
    Remove_StatoLSim();
    RemoveAll_SerialPeerSim();
    CloseAllPorts_SerialPort();
    SIO_Init();
    SetDeviceSource_SIO(nullptr);
    ProgramRunFixture::TearDown();
  }
  // The configuration of `make run` with the Stato L in place of the
  // Stato P and its port named, stored as the program stores it.
  void WriteStatoLConfiguration() {
    WriteConfiguration();
    Settings_Setup.ActiveAmpl = 5;
    Assign_Strings(PotState_PotBase.SerialPortName, "StatoL");
    StoreConfiguration();
  }
};

TEST_F(StLProgramTest, TheStatoLIsSetAndPolledOverItsSerialLineFromTheProgram) {
  WriteStatoLConfiguration();
  StatoLInstrument instrument;  // "123456C"
  ASSERT_GE(Create_StatoLSim(instrument), 0);
  Run();
  EXPECT_TRUE(LoopEntered_Cellora);
  EXPECT_EQ(5, Settings_Setup.ActiveAmpl);
  EXPECT_EQ("StatoL1", saw.name);
  EXPECT_EQ("123456C", saw.serial);
  // The start-up reset the instrument and asked its serial number ...
  EXPECT_EQ(0u, saw.beforeChoice.find("8\rW\rR0\rM\r")) << saw.beforeChoice;
  // ... the window's choice sent the range and its query at once ...
  ASSERT_TRUE(saw.windowOpen);
  EXPECT_EQ("P5\rK\r", saw.afterChoice.substr(0, 5)) << saw.afterChoice;
  // ... the reply set the range, and the main loop's monitor passes ran
  // the poll cycle.
  EXPECT_EQ(2, saw.rangeAfterReply);
  EXPECT_DOUBLE_EQ(100.0, saw.gainAfterReply);
  EXPECT_NE(std::string::npos, saw.laterPolls.find("8\rJ\rK\rL\rM\rT\rV\rY\rN\r")) << saw.laterPolls;
  // No alert but the question of quitting.
  for (const PModalRecord& r : Appeared_PModal())
    for (const std::string& t : r.texts)
      if (t.rfind("Exit Galvora", 0) != 0) ADD_FAILURE() << t;
}

}  // namespace
