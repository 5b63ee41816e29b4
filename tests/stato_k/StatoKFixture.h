// The Stato K layer against the simulated interface (Tanq-B) with our
// simulated Stato K head on its command port: fresh modules, a live state
// of a Stato K with the given letter, words sent at once (no cache).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Hooks.h"
#include "daq/TanqFixture.h"
#include "platform/head/StatoKHeadSim.h"
#include "potentiostat/stato_k/StKFiles.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKScale.h"
#include "potentiostat/stato_k/StKSet.h"
#include "potentiostat/stato_k/StKSetDisk.h"
#include "potentiostat/stato_k/StKSetRing.h"
#include "records/StatoTypes.h"

class StatoKFixture : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
    Attach_StatoKHeadSim(StatoKHeadConfig());
    InitModule_StatoTypes();
    std::memset(States_StatoTypes, 0, sizeof States_StatoTypes);
    InitModule_StKSet();
    InitModule_StKSetDisk();
    InitModule_StKSetRing();
    InitModule_StKPanel();
    InitModule_StKScale();
    InitModule_StKFiles();
    Letter('F');
    SendToHardware_StKSet = true;
    ResetDefaults_Hooks();
    // Tests that silence or catch the Notebook put the writers back after.
    savedString = WriteString_Hooks;
    savedLine = WriteLine_Hooks;
    savedLn = WriteLn_Hooks;
  }
  void TearDown() override {
    WriteString_Hooks = savedString;
    WriteLine_Hooks = savedLine;
    WriteLn_Hooks = savedLn;
    Detach_StatoKHeadSim();
    SendToHardware_StKSet = false;
    TanqFixture::TearDown();
  }
  NotebookTextProc savedString = nullptr, savedLine = nullptr;
  NotebookProc savedLn = nullptr;

  // A Stato K with this letter on the disk channel.
  static void Letter(char letter, uint8_t active = 0) {
    State_StatoTypes.ModelCode = StatoK_StatoModelCode;
    State_StatoTypes.BoardVersion = letter;
    State_StatoTypes.ActiveChannel = active;
    VersionToStateFields_StKPanel(State_StatoTypes);
  }
  // The words that reached the head, without the strobe bit.
  static std::vector<uint16_t> Sent() {
    std::vector<uint16_t> words = Words_StatoKHeadSim();
    for (uint16_t& w : words) w &= 0xBFFF;
    return words;
  }
  static void ClearSent() { ClearWords_StatoKHeadSim(); }
  static std::vector<uint16_t> Image() {
    return std::vector<uint16_t>(SwitchState_StKSet, SwitchState_StKSet + kRegisters_StKSet);
  }
};
