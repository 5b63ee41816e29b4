// The C-fast table a board leaves the factory with, on the simulated board
// whose own words realise its C-fast (as the rack of a Stato P8 run from
// the environment does): the table C-fast of the amplifier layer finds the
// model circuit's fast capacitance from it in each block of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PlantFixture.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNInit.h"
#include "measure/CFastTable.h"

namespace {

class VxNFactoryCFastTest : public PlantFixture {
 protected:
  void TearDown() override {
    CFastFileLoaded_VxNInit = false;
    PlantFixture::TearDown();
  }
  // The model circuit's fast capacitance behind the headstage, the
  // board's C-fast realised from the words the layer sent.
  static void Load(double cp, double tauP) {
    const VxNState& s = State_VxNTypes;
    VexaNAnalog_HeadSim a;
    a.muxAdc = s.MuxAdc;
    a.stimDac = s.StimDac;
    a.imonAdc = s.IMonAdc;
    a.vmonAdc = s.VMonAdc;
    a.cell.on = true;
    a.cell.cp = cp;
    a.cell.tauP = tauP;
    a.cell.rs = 0.0;
    a.cell.rm = 1e8;
    a.cell.noiseCurrent = 1e-12;
    a.cell.seed = 5;
    a.wordsGain = true;
    SetAnalog_VexaNHeadSim(a);
  }
};

TEST_F(VxNFactoryCFastTest, TheFactoryTableFindsTheLoadInEveryBlock) {
  NominalCFastTable_VxNEEPROM(CFastTable_VxNAuto);
  for (int32_t b = 0; b < 3; ++b) EXPECT_FLOAT_EQ(b == 0 ? 1.5e-5f : 5e-6f, CFastTable_VxNAuto[b * kBlock_CFastTable]);
  struct Case {
    int32_t range, filter;
    double cp, tauP;
  };
  const Case cases[] = {{1, 1, 1.4e-12, 2.5e-6}, {1, 2, 2.0e-12, 1.5e-6}, {2, 1, 0.8e-12, 3.5e-6}};
  VxNState& s = State_VxNTypes;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.range << " filter " << c.filter);
    SetRange_VxNPanel(c.range);
    SetFilter1_VxNPanel(c.filter);
    Load(c.cp, c.tauP);
    SetCFast1_VxNPanel(0.5e-12);
    SetCFast2_VxNPanel(0.4e-12);
    SetCFastTau_VxNPanel(1.5e-6);
    CFastFileLoaded_VxNInit = true;
    ASSERT_TRUE(CFast_VxNAuto()) << int(Error_VxNError);
    const double total = s.CFast1 + s.CFast2;
    EXPECT_NEAR(c.cp, total, 0.05 * c.cp);
    EXPECT_NEAR(c.tauP, (s.CFast1 * 0.5e-6 + s.CFast2 * s.CFastTau) / total, 0.5e-6);
    EXPECT_EQ(c.filter, s.Filter1);
  }
}

}  // namespace
