// A Stato P8 from the amplifier board's check for life to a stored sweep:
// the Potentiostat window on channel 2 drives the simulated amplifier board
// (the rack's board 1, latched for the program's board 0, with the
// simulated Stato P head behind it on the same command port of a Loxar H).
#include <cstring>
#include <string>
#include <vector>

#include "PotDialogWindowFixture.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier_front/VexaNn.h"
#include "daq/VelnorBoards.h"
#include "datafile/AmplTree.h"
#include "datafile/TreeTools.h"
#include "platform/head/StatoPHeadApi.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/head/VexaNHeadSim.h"
#include "potentiostat/stato_p/PotP8.h"
#include "potentiostat/stato_p/StPSet.h"
#include "potentiostat/stato_p/StPSet_P8.h"

namespace {

class PotP8WindowTest : public PotDialogWindowTest {
 protected:
  void SetUp() override {
    PotDialogWindowTest::SetUp();
    InitModule_StPSet_P8();
  }
  void TearDown() override {
    Shutdown_PotWindow();
    Shutdown_StPSet_P8();
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
    Detach_StatoPHeadSim();
    SendToHardware_StPSet = false;
    SendToHardware_VxNSet = false;
    PotDialogWindowTest::TearDown();
  }
  // The Stato P head (board 1; channel 2 the amplifier board) behind a rack
  // whose board 1 is the amplifier board, its version, scale and C-fast
  // data in the rack's EEPROM. On a Loxar H the VexaT-type board with the
  // reference doubling is version 'U' (the Stato P8's own 'Y' belongs to
  // the Loxar D, which the simulation lacks).
  static void Head() {
    TanqSimConfig c;
    c.board = TanqH_TanqSim;
    c.cell.cm = 0.0;
    c.cell.rs = 1.0e6;
    c.cell.rm = 1.0e6;
    c.cell.gain = 2.0e6;
    Configure_TanqSim(c);
    StatoPHeadConfig head;
    head.channel2 = VexaT_StatoPChannel2;
    Attach_StatoPHeadSim(head);
    Behind_VexaNHeadSim behind;
    behind.observer = DigitalOut_StatoPHeadApi;
    behind.analog = AnalogIn_StatoPHeadApi;
    behind.digital = DigitalIn_StatoPHeadApi;
    SetBehind_VexaNHeadSim(behind);
    Attach_VexaNHeadSim(1, {0, 'U'}, true, ForBoard_EEPROMHeadSim(TanqH_TanqSim), 65536);
    SetAnalog_VexaNHeadSim(VexaNAnalog_HeadSim{});
    MapActiveBoard_VxNBase = 1;
    ASSERT_TRUE(InitInterface_VxNAD(3, 2, false));
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
    State_VxNTypes.Board = 0;
    State_VxNTypes.EEPROMKind = 2;
    BoardVersion_VxNBase = 'U';
    LoadTheState_VxNPanel();
    char text[256] = "";
    ASSERT_TRUE(WriteVersion_VxNEEPROM("123456U", 7, true));
    ASSERT_TRUE(WriteScale_VxNEEPROM(text, 255)) << text;
    ASSERT_TRUE(WriteCFast_VxNEEPROM(text, 255)) << text;
  }
  // The amplifier board's words as the program last wrote them.
  static void BoardHoldsTheProgramsWords(const char* when) {
    const std::vector<uint16_t> image = Image_VexaNHeadSim(1);
    ASSERT_EQ(size_t(kWords_VexaNHeadSim), image.size());
    for (int32_t w = 0; w < 46; ++w) EXPECT_EQ(SwitchState_VxNSet[w], image[size_t(w)]) << when << ", word " << w;
  }
};

TEST_F(PotP8WindowTest, ChannelTwoDrivesTheAmplifierBoardAndASweepStoresItsState) {
  Head();
  // The check for life of the amplifier board, reported under the Stato P8.
  Kind(1);
  StatoState& live = State_StatoTypes;
  live.DualChannel = true;
  live.P.AmplifierBoard = true;
  live.ChannelIndex = 0;
  live.ActiveChannel = 0;
  States_StatoTypes[0] = States_StatoTypes[1] = live;
  States_StatoTypes[1].ChannelIndex = 1;
  char message[256] = "";
  int32_t first = -1, last = -1;
  ASSERT_EQ(0, InitializeAndCheckForLife_StPSet_P8(message, first, last, true)) << message;
  EXPECT_EQ(0, first);
  EXPECT_NE(std::string::npos, std::string(message).find("StatoP8")) << message;
  EXPECT_EQ(std::string::npos, std::string(message).find("VexaN")) << message;
  BoardHoldsTheProgramsWords("after the check");

  // The window on channel 2, with Stato P register traffic switched on.
  OpenWindow();
  SendToHardware_StPSet = true;
  const int32_t statoPWords = StatoPWords_VexaNHeadSim();
  const size_t headWords = Words_StatoPHeadSim().size();
  SetRingAmpl_PotDialog();
  ASSERT_TRUE(VexaT_is_Active_StPPanel());
  EXPECT_FALSE(It(38)->hidden);
  EXPECT_TRUE(It(39)->hidden);

  Choose(38, EntryOf(38, "5 pA"));
  EXPECT_EQ(2, State_VxNTypes.Range);
  EXPECT_EQ(5, State_VxNTypes.Gain);
  BoardHoldsTheProgramsWords("5 pA");

  Choose(47, EntryOf(47, "+/- 5V"));
  EXPECT_TRUE(State_VxNTypes.VrefX2);
  // Range 2 does not go with +/-5 V: "500 pA".
  EXPECT_EQ(1, State_VxNTypes.Range);
  EXPECT_EQ(5, State_VxNTypes.Gain);
  EXPECT_EQ(11, ListValue_PotDialog(38));
  EXPECT_FALSE(EntryEnabled_PotDialog(38, 12));
  BoardHoldsTheProgramsWords("+/- 5V");

  // The auto-zero button reaches the front end's auto zero, which has the
  // amplifier board search the pipette offset of a seal.
  VexaNAnalog_HeadSim seal;
  seal.imonAdc = State_VxNTypes.IMonAdc;
  seal.imonPerVolt = 100.0;
  seal.pipetteOffset = 0.007;
  SetAnalog_VexaNHeadSim(seal);
  Execute_ModDialog(&Dialog_PotBase, 43);
  const VxNState& v = State_VxNTypes;
  EXPECT_NEAR(0.007, v.VpOffset + Scale_VxNScale.RangeVpOffset[v.Range], 0.0003125 / v.StimDacScale + 1.0 / 10240);
  BoardHoldsTheProgramsWords("auto zero");

  ActiveSelectionMode_ModDialogTools = 3;
  Choose(15, EntryOf(15, "Galvanostatic"));
  ActiveSelectionMode_ModDialogTools = 0;
  EXPECT_EQ(2, State_VxNTypes.Mode);
  EXPECT_EQ(1, live.AmplMode);
  BoardHoldsTheProgramsWords("galvanostatic");
  // Not in galvanostatic use: the Notebook says so and the offset stays.
  const double vp = v.VpOffset;
  DefaultLines_Hooks.clear();
  Execute_ModDialog(&Dialog_PotBase, 43);
  EXPECT_EQ(vp, v.VpOffset);
  EXPECT_EQ(std::vector<std::string>{"! ## Auto Zero not allowed in Galvanostatic mode ## "}, DefaultLines_Hooks);

  // A holding current inside the 500 pA range's output.
  State_StimBase.HoldingValue = 2e-10;
  Execute_ModDialog(&Dialog_PotBase, 32);
  EXPECT_NEAR(2e-10, State_VxNTypes.CCIHold, 2e-13);
  const double k = GetCCStimScale_VxNPanel();
  ASSERT_NE(0.0, k);
  // In current clamp the stimulus output carries ten volts per volt of the
  // current-clamp stimulus.
  EXPECT_NEAR(10.0 * 2e-10 / k, DacVolts_TanqSim(State_VxNTypes.StimDac), 1e-3);
  BoardHoldsTheProgramsWords("holding current");
  // Back on channel 1 the Stato P board is driven with the amplifier board
  // deselected, which channel 2 latches again.
  SetDiskAmpl_PotDialog();
  ASSERT_FALSE(VexaT_is_Active_StPPanel());
  Choose(39, EntryOf(39, "1 mA"));
  FlushCache_VelnorBoards();
  EXPECT_EQ(0, Word_VexaNHeadSim(1, 46) & 0x2);
  SetRingAmpl_PotDialog();
  FlushCache_VelnorBoards();
  EXPECT_NE(0, Word_VexaNHeadSim(1, 46) & 0x2);
  // The Stato P words went out on the port, none while the amplifier board
  // was latched.
  const std::vector<uint16_t> words = Words_StatoPHeadSim();
  int32_t statoP = 0;
  for (size_t i = headWords; i < words.size(); ++i) statoP += (words[i] & 0x8000) == 0 ? 1 : 0;
  EXPECT_GT(statoP, 0);
  EXPECT_EQ(statoPWords, StatoPWords_VexaNHeadSim());

  // A sweep stores the state of channel 2: the amplifier record copied
  // into it.
  Settings_Setup.AmplBoards = 2;
  ASSERT_TRUE(CreateTrees_TreeTools(CurrTree_TreeTools));
  const int32_t series = AddAmplSeries_VexaNn(nullptr, true);
  ASSERT_GT(series, 0);
  ASSERT_TRUE(FillAmplState_VexaNn(nullptr, series, 0));
  const AmplStateRecord* node = GetState_AmplTree(series, 2);
  ASSERT_NE(nullptr, node);
  const StatoState& stored = node->State;
  EXPECT_EQ(1, stored.ChannelIndex);
  EXPECT_EQ(1, stored.AmplMode);
  EXPECT_EQ(0, stored.P.StimInScale);  // +/-5 V
  EXPECT_DOUBLE_EQ(State_VxNTypes.CCIHold, stored.IInitial);
  EXPECT_DOUBLE_EQ(State_VxNTypes.CurrentGain, stored.CurrentGain);
  EXPECT_DOUBLE_EQ(State_VxNTypes.ImonBandwidth, stored.CurrentBandwidth);
  EXPECT_FALSE(stored.P.SubtractionActive);
  DeleteTrees_TreeTools(CurrTree_TreeTools);
}

}  // namespace
