// The timed switch of the probe's feedback resistor on a Tanq-B rack: the
// switch words in the command-port template, the image after the run, the
// test route and the test DAC's restore level.
#include <gtest/gtest.h>

#include "../daq/TanqFixture.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNSwitchRange.h"
#include "amplifier/VxNTypes.h"
#include "daq/VelnorBoards.h"
#include "platform/head/VexaNHeadSim.h"

namespace {

class VxNSwitchRangeTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitAllModules_VxNInit();
    ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
    Attach_VexaNHeadSim(1, {'L'});
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
    ADBoard_VxNBase = TanqB_BoardKind;
    BoardVersion_VxNBase = 'L';
    State_VxNTypes.BoardVersion = 'L';
    FillAdcAndDac_VxNPanel(State_VxNTypes);
    LoadTheState_VxNPanel();
  }
  void TearDown() override {
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
    TanqFixture::TearDown();
  }
};

TEST_F(VxNSwitchRangeTest, ResistorWordsAtTheirSamplesAndTheImageAfter) {
  for (int32_t range : {2, 0}) {
    SCOPED_TRACE(range);
    const int32_t flags = range == 2 ? 12 : 0;  // default probe-resistor flags 3 and 0
    NewRange_VxNSwitchRange(range);
    EXPECT_EQ(flags, SetBuffer_VxNSwitchRange[1011] & 0x0C);
    EXPECT_EQ(0x8000, SetBuffer_VxNSwitchRange[1011] & 0xC000);
    EXPECT_EQ(SetBuffer_VxNSwitchRange[1010], SetBuffer_VxNSwitchRange[1012]);
    EXPECT_EQ(flags, SwitchState_VxNSet[40] & 12);
    EXPECT_EQ(0, SwitchState_VxNSet[42] & 4);
    EXPECT_EQ(0, SwitchState_VxNSet[39] & 12);
    EXPECT_EQ(flags, Word_VexaNHeadSim(0, 40) & 12);  // the board took it
    EXPECT_EQ(0, IntBuffer_VxNSwitchRange[2019]);
    EXPECT_EQ(IntBuffer_VxNSwitchRange[9], IntBuffer_VxNSwitchRange[1008]);
    EXPECT_LT(IntBuffer_VxNSwitchRange[9], 0);  // -6 V
  }
}

TEST_F(VxNSwitchRangeTest, RouteComesBackAndTheRestoreLevelIsCorrected) {
  VexaNAnalog_HeadSim a;
  a.muxAdc = State_VxNTypes.MuxAdc;
  a.testDac = State_VxNTypes.TestDac;
  a.testOffset = 0.2;    // sampled first with the test DAC at 0 V
  a.testGain = 0.015;    // 0.203 V once the DAC puts out the 0.2 V level
  SetAnalog_VexaNHeadSim(a);
  SetTestDacPath_VxNPanel(2);
  const int32_t mux = State_VxNTypes.Mux;
  NewRange_VxNSwitchRange(2);
  EXPECT_EQ(2, State_VxNTypes.TestDacPath);
  EXPECT_EQ(mux, State_VxNTypes.Mux);
  EXPECT_NEAR(0.197, DacVolts_TanqSim(State_VxNTypes.TestDac), 0.0005);
}

}  // namespace
