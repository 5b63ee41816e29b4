// The Stato P8 channel's reference gain-trim adjustment on the simulated
// amplifier board with the reference gain trim: the potentiostat layer asks
// the probe test's search, which the window's items install, and keeps the
// value found in the state and the scale record.
#include <gtest/gtest.h>

#include "../amplifier_calibration/LayerFixture.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "pot_window/PotP8Items.h"
#include "potentiostat/stato_p/PotP8.h"

namespace {

class PotP8GainTrimTest : public LayerFixture {
 protected:
  PotP8GainTrimTest() { letters = {'R', 'Y'}; }  // a board with the reference gain trim
  void SetUp() override {
    LayerFixture::SetUp();
    BoardVersion_VxNBase = State_VxNTypes.BoardVersion = 'Y';
  }
  void TearDown() override {
    Services_PotP8_.adjustRefGainTrimDac = nullptr;
    LayerFixture::TearDown();
  }
};

TEST_F(PotP8GainTrimTest, TheFoundValueGoesIntoStateAndScaleRecord) {
  VexaNClamp_HeadSim c;
  c.trimBalance[0].value = 2610.0;
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, c);
  HardwareVersion_VxNBase |= 0x4000u;
  CopyVxNBaseFields_VxNPanel();
  Install_PotP8Items();
  ASSERT_NE(nullptr, Services_PotP8_.adjustRefGainTrimDac);
  AdjustRefGainTrimDac_PotP8(false);
  EXPECT_NEAR(2610, State_VxNTypes.RefGainTrimDac, 1);
  EXPECT_EQ(State_VxNTypes.RefGainTrimDac, Scale_VxNScale.RefGainTrimDac);

  // Without the extended stimulus range nothing is found and both keep
  // their values.
  HardwareVersion_VxNBase &= ~0x4000u;
  CopyVxNBaseFields_VxNPanel();
  State_VxNTypes.RefGainTrimDac = 77;
  Scale_VxNScale.RefGainTrimDac = 78;
  AdjustRefGainTrimDac_PotP8(false);
  EXPECT_EQ(77, State_VxNTypes.RefGainTrimDac);
  EXPECT_EQ(78, Scale_VxNScale.RefGainTrimDac);
}

}  // namespace
