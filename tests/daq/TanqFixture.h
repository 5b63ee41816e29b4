// The board layer against the simulated interface: a fresh layer and a
// fresh simulated board per test, the program's clock faked (so every wait
// of the layer is instant and the board's samples follow the fake time),
// the temporary folder as program folder for tell-tale and log files.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/ClockGuards.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "core/TempFolderFixture.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "platform/tanq/TanqSim.h"

class TanqFixture : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    EnterTemp();
    InstallFakeClock(1000.0, 1.5e9);
    InitModule_Tanq();
    ResetDefaults_Hooks();
  }
  void TearDown() override {
    Shutdown_Tanq();
    Reset_TanqSim();
    RemoveFakeClock();
    TempFolderFixture::TearDown();
  }
  // A cell that is a plain divider: AD volts = DA volts x gainFactor.
  static TanqSimConfig Board(TanqSimBoard kind, double gainFactor = 1.0) {
    TanqSimConfig c;
    c.board = kind;
    c.cell.cm = 0.0;
    c.cell.rs = 1.0e6;
    c.cell.rm = 1.0e6;
    c.cell.gain = 2.0e6 * gainFactor;
    return c;
  }
  bool Open(const TanqSimConfig& config, uint8_t kind) {
    Configure_TanqSim(config);
    return InitInterface_Tanq(kind);
  }
  static std::string Error() { return ErrorText_TanqBase; }
};
