// An amplifier board of a Stato P8 started through the check for life on
// the simulated Loxar H rack, with the calibration plant of the simulated
// board behind its channels: every test sets the true values it wants off
// nominal and reads what the steps find. The program's clock is faked, so
// every wait is instant and the board's samples follow the fake time.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNTypes.h"
#include "measure/ADMeasure.h"
#include "measure/TestIO.h"
#include "platform/head/VexaNHeadSim.h"

class PlantFixture : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitAllModules_VxNInit();
    InitModule_TestBase();
    Configure_TanqSim(Board(TanqH_TanqSim));
    Attach_VexaNHeadSim(1, letters);
    SetAnalog_VexaNHeadSim(VexaNAnalog_HeadSim{});
    MapActiveBoard_VxNBase = 1;
    temp_folder::Put(P("VxTVersion.On"), "123456S\n");
    char message[256];
    int32_t first = 0, last = 0;
    ASSERT_EQ(0, DoInitializeAndCheckForLife_VxNInit(message, first, last, 3, true, false, true, false, nullptr,
                                                     nullptr))
        << message;
    FinishInitialization_VxNInit(false, BoardVersion_VxNBase, FirstRackBoards_VxNBase, SecondRackBoards_VxNBase);
    Error_VxNError = 0;
    TestWriteMode_ADMeasure = 0;
  }
  void TearDown() override {
    ForceVrefX2_VxNBase = false;
    ForceCFastHigh_VxNBase = false;
    InitModule_TestBase();
    Shutdown_VxNAD();
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
    TanqFixture::TearDown();
  }
  // The rack's boards; the second is the active one.
  std::vector<char> letters = {'R', 'S'};
  // The plant behind the board's channels.
  void Plant(const VexaNPlant_HeadSim& plant) {
    const VxNState& s = State_VxNTypes;
    VexaNAnalog_HeadSim a;
    a.muxAdc = s.MuxAdc;
    a.stimDac = s.StimDac;
    a.testDac = s.TestDac;
    a.vmonAdc = s.VMonAdc;
    SetAnalog_VexaNHeadSim(a);
    SetPlant_VexaNHeadSim(plant);
  }
};
