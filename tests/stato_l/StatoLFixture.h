// The Stato L driver against the simulated Stato L on a pseudo-terminal,
// headless and on the fake clock: every sleep of the program pumps the
// instrument after the clock has moved, so replies and time-outs come at
// exact program times.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amplifier_front/PotBase.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "daq/serial/SIO.h"
#include "daq/serial/SerialPort.h"
#include "dialogs/Alert.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/serial/SerialPeerSim.h"
#include "platform/serial/StatoLSim.h"
#include "stato_l/CommPort.h"
#include "stato_l/StLAmpl.h"
#include "records/StatoTypes.h"
#include "serial_io/SerialDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace statol_test {

inline std::vector<SIODevice> Peers() {
  std::vector<SIODevice> list;
  for (const SerialPeerDevice& d : Devices_SerialPeerSim()) list.push_back({d.baseName, d.callout, d.dialin});
  return list;
}

// The port window, when a start-up shows it, is confirmed with Return; a
// loop that runs on is stopped, so that no test can hang.
inline int FilterPasses = 0;
inline void ConfirmPortWindow(Terminal*, DialogRecord*, uint8_t&, uint8_t&, uint8_t&, bool) {
  if (++FilterPasses > 2000) State_StimBase.QuitRequested = true;
  if (Dialog_CommPort()->open && !Dialog_CommPort()->done && FilterPasses % 10 == 1) PostKey_PEvents(13);
}

inline void (*FakeSleep)(double) = nullptr;
inline void SleepAndPump(double deadline) {
  FakeSleep(deadline);
  Pump_StatoLSim();
}

}  // namespace statol_test

class StatoLFixture : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_Alert();
    saved = Settings_Setup;
    savedPot = PotState_PotBase;
    savedBase = State_StimBase;
    ClockSource c = CurrentClockSource();
    statol_test::FakeSleep = c.sleepUntil;
    c.sleepUntil = statol_test::SleepAndPump;
    SetClockSource(c);
    SetDeviceSource_SIO(statol_test::Peers);
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    Settings_Setup.ActiveAmpl = 5;
    Settings_Setup.ADBoard = 4;  // no AD board: the start-up opens no interface
    Settings_Setup.CurrentIn = 1;
    Settings_Setup.VoltageIn = 0;
    Settings_Setup.HoldOut = 0;
    State_StimBase.QuitRequested = false;
    DebugOn_PotBase = false;
    std::memset(PotState_PotBase.SerialNumber, 0, sizeof PotState_PotBase.SerialNumber);
    InitModule_StatoTypes();
    InitModule_SerialPort();
    InitModule_SerialDialog();
    InitModule_StLAmpl();
    Assign_Strings(PotState_PotBase.SerialPortName, "StatoL");
    window = Window_StLAmpl;
    // A whole-program run before this test linked the layer to the
    // front end; these tests drive the layer with its own window links.
    Window_StLAmpl = DefaultWindow_StLAmpl;
    statol_test::FilterPasses = 0;
    UserEventFilter_ModDialogTools = statol_test::ConfirmPortWindow;
  }
  void TearDown() override {
    Shutdown_StLAmpl();
    Window_StLAmpl = window;
    Remove_StatoLSim();
    RemoveAll_SerialPeerSim();
    CloseAllPorts_SerialPort();
    SIO_Init();
    SetDeviceSource_SIO(nullptr);
    ClearAnswers_PModal();
    Settings_Setup = saved;
    PotState_PotBase = savedPot;
    State_StimBase = savedBase;
    OpenDialogFixture::TearDown();
  }

  // The instrument on its pseudo-terminal; with open the link is opened
  // and emptied (no Notebook line, no command).
  void Instrument(char letter = 'C', bool open = true) {
    StatoLInstrument in;
    in.serial[6] = letter;
    ASSERT_GE(Create_StatoLSim(in), 0);
    InitModule_SerialPort();  // the port list is read again
    State_StatoTypes.BoardVersion = letter;
    if (!open) return;
    char message[128] = "";
    ASSERT_TRUE(OpenPort_StLAmpl(message)) << message;
    GetDefaultState_StLAmpl();
    State_StatoTypes.BoardVersion = letter;
    Flush_StLAmpl();
    Commands_StatoLSim();
  }
  static void Switches(const StatoLSwitches& s) { SetSwitches_StatoLSim(s); }
  static StatoLSwitches Silent() {
    StatoLSwitches s;
    s.silent = true;
    return s;
  }
  static StatoLSwitches Latency(double seconds) {
    StatoLSwitches s;
    s.latency = seconds;
    return s;
  }
  static StatoLSwitches Split() {
    StatoLSwitches s;
    s.splitAfterLetter = true;
    return s;
  }
  static StatoLSwitches WrongLetter(char letter) {
    StatoLSwitches s;
    s.wrongLetter = letter;
    return s;
  }
  static std::string Sent() { return Commands_StatoLSim(); }
  static std::string InFlight() { return Link_StLAmpl().sent; }
  static std::string Waiting() { return Link_StLAmpl().waiting; }
  // Lets the instrument answer, then one pass of the link.
  static void Pass(bool periodic = false) {
    Pump_StatoLSim();
    ProcessCommunication_StLAmpl(periodic);
  }
  static void Advance(double seconds) {
    AdvanceFakeClock(seconds);
    Pump_StatoLSim();
  }
  static void ToProgram(const std::string& bytes) { Send_SerialPeerSim(Peer_StatoLSim(), bytes); }
  static std::vector<std::string> Lines() { return DefaultLines_Hooks; }
  static std::vector<PModalRecord> Alerts_() { return Appeared_PModal(); }
  static bool HasLine(const std::string& line) {
    for (const std::string& l : DefaultLines_Hooks)
      if (l == line) return true;
    return false;
  }
  static int CountLines(const std::string& line) {
    int n = 0;
    for (const std::string& l : DefaultLines_Hooks) n += l == line;
    return n;
  }

  ProgramSettings saved{};
  PotSettings savedPot{};
  StimBaseState savedBase{};
  StLAmplWindow window{};
};
