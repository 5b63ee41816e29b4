// The Stato P8 glue against the simulated amplifier rack on the command
// port of a Loxar H: the board's check for life under the potentiostat's
// name, the copy of the amplifier record into channel 2's state, and the
// board deselected while Stato P words pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "daq/TanqFixture.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/head/VexaNHeadSim.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPInit.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPSet.h"
#include "potentiostat/stato_p/StPSet_P8.h"
#include "records/StatoTypes.h"

namespace {

class StPSet_P8Test : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_StatoTypes();
    InitModule_StPSet_P8();
    State_StatoTypes.ActiveChannel = 0;
  }
  void TearDown() override {
    Shutdown_StPSet_P8();
    Shutdown_VxNSelect();
    Detach_StatoPHeadSim();
    Detach_VexaNHeadSim();
    SendToHardware_StPSet = false;
    TanqFixture::TearDown();
  }
  // The amplifier board is board 1 of the rack, latched for board 0, with
  // its version in its EEPROM; the interface stays open.
  void Rack() {
    Configure_TanqSim(Board(TanqH_TanqSim));
    Attach_VexaNHeadSim(1, {'R', 'S'}, true, ForBoard_EEPROMHeadSim(TanqH_TanqSim), 65536);
    SetAnalog_VexaNHeadSim(VexaNAnalog_HeadSim{});
    MapActiveBoard_VxNBase = 1;
    ASSERT_TRUE(InitInterface_VxNAD(3, 2, false));
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
    State_VxNTypes.Board = 0;
    State_VxNTypes.EEPROMKind = 2;
    BoardVersion_VxNBase = 'S';
    LoadTheState_VxNPanel();
    ASSERT_TRUE(WriteVersion_VxNEEPROM("123456S", 7, true));
  }
};

// The board's check runs on the Loxar D (kind 5), which the simulation
// lacks: it fails there, and still names the StatoP8 and starts channel 2.
TEST_F(StPSet_P8Test, CheckForLifeNamesTheStatoP8AndStartsChannelTwo) {
  char message[256] = "";
  int32_t first = -1, last = -1;
  States_StatoTypes[1].CellMode = 1;
  States_StatoTypes[1].Remote = false;
  InitializeAndCheckForLife_StPSet_P8(message, first, last, true);
  EXPECT_EQ(1, last) << message;
  EXPECT_EQ(0u, std::string(message).find("StatoP8 initialization failed: Loxar D error: ")) << message;
  EXPECT_EQ(std::string::npos, std::string(message).find("VexaN")) << message;
  const StatoState& ring = States_StatoTypes[1];
  EXPECT_EQ(0, ring.CellMode);
  EXPECT_TRUE(ring.Remote);
  EXPECT_TRUE(ring.DualChannel);
  EXPECT_EQ(State_VxNTypes.StimDac, ring.StimDac);
  EXPECT_EQ(State_VxNTypes.IMonAdc, ring.ImonAdc);
  EXPECT_EQ(State_VxNTypes.CommandPort, ring.CommandOut);
  EXPECT_EQ(1, State_VxNTypes.CCGain);
}

// Only the first naming of the amplifier becomes the potentiostat's; the
// text stays inside the message's capacity.
TEST(StPSet_P8Message, FirstVexaNBecomesStatoP8) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"VexaN NOT responding! Please, check VexaN and Trivo power and connections.",
       "StatoP8 NOT responding! Please, check VexaN and Trivo power and connections."},
      {"Loxar D error: VexaN VexaN", "Loxar D error: StatoP8 VexaN"},
      {"Amplifier initialized.", "Amplifier initialized."},
      {"", ""},
  };
  for (const Case& c : cases) {
    char message[256] = "";
    std::strcpy(message, c.in);
    NameStatoP8_StPSet_P8(message);
    EXPECT_STREQ(c.out, message);
  }
  char small[12] = "ab VexaN cd";
  NameStatoP8_StPSet_P8(small);
  EXPECT_STREQ("ab StatoP8 ", small);
}

TEST_F(StPSet_P8Test, AmplifierRecordIsCopiedIntoChannelTwo) {
  VxNState& v = State_VxNTypes;
  v.Mode = 2;
  v.VrefX2 = true;
  v.BathSense = true;
  v.VHold = 0.05;
  v.CCIHold = 2e-9;
  v.CurrentGain = 5e8;
  v.ImonBandwidth = 3000;
  v.VmonBandwidth = 1000;
  v.StimFilterHz = 10000;
  v.Clipping = true;
  StatoState& ring = States_StatoTypes[1];
  ring.CellMode = 2;  // OCP stays
  ring.P.SubtractionActive = true;
  CopyVxNStateToStatoState_StPSet_P8();
  EXPECT_EQ(2, ring.CellMode);
  EXPECT_EQ(1, ring.AmplMode);
  EXPECT_EQ(0, ring.P.StimInScale);  // +/-5 V
  EXPECT_EQ(1, ring.ElectrodeMode);
  EXPECT_EQ(0.05, ring.EInitial);
  EXPECT_EQ(2e-9, ring.IInitial);
  EXPECT_EQ(5e8, ring.CurrentGain);
  EXPECT_EQ(3000, ring.CurrentBandwidth);
  EXPECT_EQ(1000, ring.VoltageBandwidth);
  EXPECT_EQ(10000, ring.StimulusFilter);
  EXPECT_TRUE(ring.Overload);
  EXPECT_FALSE(ring.P.SubtractionActive);
  // Standby becomes cell; the +/-1 V range and voltage clamp.
  ring.CellMode = 1;
  v.VrefX2 = false;
  v.Mode = 1;
  CopyVxNStateToStatoState_StPSet_P8();
  EXPECT_EQ(0, ring.CellMode);
  EXPECT_EQ(1, ring.P.StimInScale);
  EXPECT_EQ(0, ring.AmplMode);
}

TEST_F(StPSet_P8Test, StatoPWordsPassOnlyWhileTheBoardIsDeselected) {
  Rack();
  ActivateVexaBoard_StPSet_P8();
  const int32_t before = StatoPWords_VexaNHeadSim();
  SendToStatoKPort_VelnorBoards(9, 0x0123);
  FlushCache_VelnorBoards();
  EXPECT_EQ(before + 1, StatoPWords_VexaNHeadSim());  // the rack hears it: the board is latched
  InactivateVexaBoard_StPSet_P8();
  SendToStatoKPort_VelnorBoards(9, 0x0123);
  FlushCache_VelnorBoards();
  EXPECT_EQ(before + 1, StatoPWords_VexaNHeadSim());
  EXPECT_EQ(0, Word_VexaNHeadSim(1, 46) & 0x2);  // latch word: board 1 off
  ActivateVexaBoard_StPSet_P8();
  EXPECT_NE(0, Word_VexaNHeadSim(1, 46) & 0x2);
}

// The reads of the amplifier EEPROM are counted, so a rack whose only
// board the program never latches (it latches board 1, the rack has board
// 0) ends them with an error: the silent data line's 0xFF bytes are no
// version, the scale area is empty, the check for life fails.
TEST_F(StPSet_P8Test, EEPROMReadsOfABoardThatNeverAnswersGiveUp) {
  Configure_TanqSim(Board(TanqB_TanqSim));
  Attach_VexaNHeadSim(1, {'Y'}, true, ForBoard_EEPROMHeadSim(TanqB_TanqSim), 65536);
  SetAnalog_VexaNHeadSim(VexaNAnalog_HeadSim{});
  MapActiveBoard_VxNBase = 1;
  ASSERT_TRUE(InitInterface_VxNAD(4, 1, false));
  SetProperties_VelnorBoards(false, false);
  SendToHardware_VxNSet = true;
  State_VxNTypes.Board = 0;
  State_VxNTypes.EEPROMKind = 2;
  LoadTheState_VxNPanel();
  char text[256] = "";
  EXPECT_FALSE(ReadVersion_VxNEEPROM(text, 255, true));  // not nine 0xFF bytes taken for a version
  EXPECT_STREQ("", text);
  EXPECT_FALSE(ReadScale_VxNEEPROM(text, 255));
  EXPECT_NE(std::string::npos, std::string(text).find("Reading Scale from EEPROM failed")) << text;
  char message[256] = "";
  int32_t first = -1, last = -1;
  EXPECT_NE(0, DoInitializeAndCheckForLife_VxNInit(message, first, last, 4, true, false, true, true, nullptr,
                                                   nullptr));
  EXPECT_NE(0, first) << message;
}

// The Stato P8 as GALVORA_HEAD=stato-p8 brings it: the Stato P head behind
// the rack, each with an EEPROM of its own on the same lines. The Stato P
// layer writes and reads the head's version record, the amplifier layer
// the board's, and neither reaches the other's chip.
TEST_F(StPSet_P8Test, TheHeadAndTheRackEachKeepTheirOwnEEPROM) {
  Configure_TanqSim(Board(TanqH_TanqSim));
  StatoPHeadConfig head;
  head.eeprom = true;
  AttachP8_StatoPHeadSim(head, 'U');
  ASSERT_TRUE(EEPROMAttached_StatoPHeadSim());
  ASSERT_EQ(kUnitBehindRack_StatoPHeadSim, EEPROMUnit_StatoPHeadSim());
  InitModule_VelnorEEPROM();
  InitAllModules_StPPanel();
  State_StatoTypes.CommandOut = 9;
  State_StatoTypes.CommandIn = 17;
  auto statoP = [] {
    ASSERT_TRUE(InitInterface_StPInit(LoxarH_BoardKind, true, false));
    SendToHardware_StPSet = true;
    ActiveBoard_StPSet(1);
  };
  auto rack = [] {
    MapActiveBoard_VxNBase = 1;
    ASSERT_TRUE(InitInterface_VxNAD(3, 2, false));
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
    State_VxNTypes.Board = 0;
    State_VxNTypes.EEPROMKind = 2;
    BoardVersion_VxNBase = 'U';
    LoadTheState_VxNPanel();
  };
  char text[256] = "";
  statoP();
  ASSERT_TRUE(WriteVersion_StPEEPROM("123456C", text)) << text;
  rack();
  ASSERT_TRUE(WriteVersion_VxNEEPROM("654321U", 7, true));

  const std::vector<uint8_t> own = Large_EEPROMHeadSim(kUnitBehindRack_StatoPHeadSim);
  ASSERT_GE(own.size(), 32u);
  EXPECT_EQ("EEPROM_StatoP", std::string(reinterpret_cast<const char*>(own.data())));
  EXPECT_EQ("123456C", std::string(reinterpret_cast<const char*>(own.data() + 16)));
  const std::vector<uint8_t> board = Large_EEPROMHeadSim(0);
  ASSERT_GE(board.size(), 16u);
  EXPECT_EQ(std::string::npos, std::string(board.begin(), board.begin() + 256).find("StatoP"));

  char version[16] = "";
  ASSERT_TRUE(ReadVersion_VxNEEPROM(version, 15, true));
  EXPECT_STREQ("654321U", version);
  statoP();
  std::memset(version, 0, sizeof version);
  ASSERT_TRUE(ReadVersion_StPEEPROM(version, text)) << text;
  EXPECT_STREQ("123456C", version);
}

}  // namespace
