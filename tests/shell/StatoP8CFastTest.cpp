// The C-fast compensation of a Stato P8's second channel in the whole
// program, headless, as `make run` starts it with GALVORA_SIMULATE=loxar-d
// and GALVORA_HEAD=stato-p8: the board's C-fast table comes from the rack's
// EEPROM as the factory left it, and the channel's "Auto" C-fast button
// (the compensation items shown) compensates the probe's fast capacitance
// of the rack's model cell from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "amplifier/VxNAuto.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNTypes.h"
#include "amplifier_front/PotDialog.h"
#include "measure/CFastTable.h"
#include "platform/head/StatoPHeadApi.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/loxard/SimLoxarDEnv.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "tests/ProgramRun.h"

namespace {

class StatoP8CFastTest : public ProgramRunFixture {
 protected:
  void TearDown() override {
    Shutdown_SimLoxarDEnv();
    Detach_StatoPHeadSim();
    ProgramRunFixture::TearDown();
  }
};

TEST_F(StatoP8CFastTest, AutoCFastOnChannel2CompensatesTheProbeFromTheFactoryTable) {
  Simulate("loxar-d", "stato-p8");
  WriteConfiguration();
  // The compensation items shown ("Hide StatoP8 Compensation Controls" off).
  Settings_Setup.HideCompItems = false;
  StoreConfiguration();
  static bool tableLoaded = false, factoryTable = false;
  static double before = 0.0, total = 0.0, tau = 0.0;
  static int32_t error = -1;
  tableLoaded = factoryTable = false;
  Then(NoDataFileAtStart);
  Then([] {
    Press(*Window_PotDialog, 6);  // "Amplifier-2"
    EXPECT_EQ(1, State_StatoTypes.ActiveChannel);
    tableLoaded = CFastFileLoaded_VxNInit;
    static CFastTable nominal;
    NominalCFastTable_VxNEEPROM(nominal);
    factoryTable = std::memcmp(nominal, CFastTable_VxNAuto, sizeof nominal) == 0;
    const VxNState& s = State_VxNTypes;
    before = s.CFast1 + s.CFast2;
    DialogRecord& d = *Window_PotDialog;
    int32_t button = 0;
    for (int32_t i = 1; i <= d.itemCount && button == 0; ++i)
      if (d.items[i] != nullptr && d.items[i]->defined && std::strcmp(d.items[i]->itemName, "AutoCFast") == 0) button = i;
    EXPECT_NE(0, button);
    Press(d, button);  // C-fast "Auto"
    error = Error_VxNError;
    total = s.CFast1 + s.CFast2;
    tau = total > 0.0 ? (s.CFast1 * 0.5e-6 + s.CFast2 * s.CFastTau) / total : 0.0;
    return true;
  });
  ThenQuit();
  Run();
  EXPECT_TRUE(tableLoaded);
  EXPECT_TRUE(factoryTable);
  EXPECT_EQ(0, error);
  EXPECT_GT(std::fabs(before - kRackFastFarads_StatoPHeadApi), 0.2e-12);
  EXPECT_NEAR(kRackFastFarads_StatoPHeadApi, total, 0.05 * kRackFastFarads_StatoPHeadApi);
  EXPECT_NEAR(kRackFastTau_StatoPHeadApi, tau, 0.5e-6);
}

}  // namespace
