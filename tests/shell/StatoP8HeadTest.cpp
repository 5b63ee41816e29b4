// The whole program started headless as `make run` starts it with
// GALVORA_HEAD=stato-p8: the Stato P head (letter C) behind the simulated
// amplifier rack, each with the EEPROM the factory leaves (the head's
// version record and calibration; the board's version record, scale
// record and C-fast table). The start runs the Stato P layer's check for
// life and the amplifier layer's for the board of channel 2; the end stops
// both.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNScale.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "platform/PModal.h"
#include "platform/head/StatoPHeadApi.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/loxard/SimLoxarDEnv.h"
#include "records/StatoTypes.h"
#include "shell/Cellora.h"
#include "shell/QZInitialize.h"
#include "state/Setup.h"
#include "tests/ProgramRun.h"

namespace {

class StatoP8HeadTest : public ProgramRunFixture {
 protected:
  void TearDown() override {
    Shutdown_SimLoxarDEnv();
    Detach_StatoPHeadSim();
    ProgramRunFixture::TearDown();
  }
  static std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts)
        if (t.rfind("Exit Galvora", 0) != 0) out.push_back(t);
    return out;
  }
  // make run's start with the interface named and GALVORA_HEAD=stato-p8:
  // no alert, the loop entered, the head of letter C with its second
  // channel and the rack's board of the letter given, its calibration
  // read from the board's EEPROM.
  void StartsWithoutAlerts(const char* interface, uint8_t board, char boardLetter) {
    Simulate(interface, "stato-p8");
    WriteConfiguration();
    EXPECT_EQ(board, Settings_Setup.ADBoard);
    EXPECT_EQ(1, Settings_Setup.ActiveAmpl);
    EXPECT_EQ('C', char(Settings_Setup.AmplVersion));
    Run();
    EXPECT_TRUE(LoopEntered_Cellora);
    EXPECT_EQ(std::vector<std::string>{}, Alerts());
    EXPECT_EQ('C', State_StatoTypes.BoardVersion);
    EXPECT_TRUE(State_StatoTypes.DualChannel);
    EXPECT_EQ(boardLetter, BoardVersion_VxNBase);
    EXPECT_TRUE(ScaleFileLoaded_VxNInit) << "the board's scale record came from its EEPROM";
    EXPECT_TRUE(CFastFileLoaded_VxNInit) << "the board's C-fast table came from its EEPROM";
    // The program's end stopped the second channel's layer, and with it the
    // command-word cache it had switched on: a head started next in this
    // process gets its words when they are sent.
    EXPECT_FALSE(Initialized_VxNBase);
    EXPECT_FALSE(DoCache);
  }
};

TEST_F(StatoP8HeadTest, TheStatoP8OnTheLoxarHStartsWithoutAlerts) { StartsWithoutAlerts("loxar-h", LoxarH_BoardKind, 'U'); }

TEST_F(StatoP8HeadTest, TheStatoP8OnTheLoxarDStartsWithoutAlerts) { StartsWithoutAlerts("loxar-d", LoxarD_BoardKind, 'Y'); }

}  // namespace
