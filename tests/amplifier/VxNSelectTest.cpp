// Several amplifier boards and probe-selector positions on the simulated
// rack: the board latch, the store that swaps each board's and position's
// records, the selector's words and identification, and the clipping
// indicators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSelector.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "core/Buffer.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "platform/head/VexaNHeadSim.h"

namespace {

// The fixture brings up the simulated interface, the board modules and the default scale, so each
// test begins with board 0 live and no error code.
class VxNSelectTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_VelnorBoards();
    InitModule_VxNBase();
    InitModule_VxNSet();
    LoadDefaults_VxNScale();
    InitModule_VxNPanel();
    InitModule_VxNSelect();
    Error_VxNError = 0;
  }
  void TearDown() override {
    // The select module is shut down before the simulated head is detached, and the allocator is
    // put back in case a test replaced it.
    Shutdown_VxNSelect();
    SystemAllocate_Buffer = savedAllocate;
    Detach_VexaNHeadSim();
    TanqFixture::TearDown();
  }
  // The interface open with a rack of boards letters; every board of the
  // amplifier on the first rack, board 0 live with its defaults.
  void Rack(const std::vector<char>& letters, uint8_t mapActive = 0, TanqSimBoard kind = TanqB_TanqSim,
            uint8_t boardKind = TanqB_BoardKind) {
    ASSERT_TRUE(Open(TanqFixture::Board(kind), boardKind)) << Error();
    Attach_VexaNHeadSim(1, letters);
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
    const int32_t n = static_cast<int32_t>(letters.size());
    // A non-zero mapActive makes a single mapped board (the Stato P8 case); otherwise there is one
    // board for each letter.
    VxNBoards_VxNBase = mapActive != 0 ? 1 : n;
    FirstRackBoards_VxNBase = VxNBoards_VxNBase;
    // The VexaNN flag is set only when more than one board is present.
    IsVexaNN_VxNBase = VxNBoards_VxNBase > 1;
    MapActiveBoard_VxNBase = mapActive;
    ADBoard_VxNBase = boardKind;
    BoardVersion_VxNBase = letters[0];
    State_VxNTypes.Board = 0;
    // Loading the defaults and then the state puts board 0's words into the image and onto the
    // simulated board before the test starts.
    GetDefaultState_VxNPanel();
    LoadTheState_VxNPanel();
  }
  // Captured when the fixture is built, before any test replaces the allocator, so TearDown can
  // put back the original.
  SystemAllocProc savedAllocate = SystemAllocate_Buffer;
  // An allocator that always returns null, used to make the system give no more memory.
  static void* Refuse(int64_t) { return nullptr; }
  static std::vector<uint16_t> Image() { return std::vector<uint16_t>(SwitchState_VxNSet, SwitchState_VxNSet + 48); }
  // Compares the raw bytes of the two records, padding included.
  static bool SameState(const VxNState& a, const VxNState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  // The selector identification handed over by the tell-tale file.
  void Identification(const std::string& text) { temp_folder::Put(P("VexaSelector.On"), text + "\n"); }
};

TEST_F(VxNSelectTest, LatchOfTheStatoP8BoardAndDeselection) {
  Rack({'R', 'Y'}, 1);
  // Word 46 holds one bit per board; on the Stato P8, board 0 uses bit 1, so the word is 2.
  EXPECT_EQ(2, SwitchState_VxNSet[46]);  // board 0 latched as 1
  EXPECT_EQ(2, Word_VexaNHeadSim(1, 46));
  EXPECT_EQ(0, BoardLatchSwitched_VxNBase);  // no clipping skip on the Stato P8
  const VxNState live = State_VxNTypes;
  // Board 8 deselects: word 46 is cleared on the image and on the hardware, and the live record is
  // left as it was.
  SetVxNBoard_VxNPanel(8);
  EXPECT_EQ(0, SwitchState_VxNSet[46]);
  EXPECT_EQ(0, Word_VexaNHeadSim(1, 46));
  EXPECT_TRUE(SameState(live, State_VxNTypes));
  // Stato P words reach no amplifier board while none is latched.
  SendToStatoKPort_VelnorBoards(9, 0x1234);
  EXPECT_EQ(0, StatoPWords_VexaNHeadSim());
  SetVxNBoard_VxNPanel(0);
  SendToStatoKPort_VelnorBoards(9, 0x1234);
  EXPECT_EQ(1, StatoPWords_VexaNHeadSim());
  // Boards that do not exist change nothing.
  for (int32_t board : {1, 7, 9, 255, -1}) {
    SetVxNBoard_VxNPanel(board);
    EXPECT_EQ(2, SwitchState_VxNSet[46]) << board;
    EXPECT_EQ(0, State_VxNTypes.Board) << board;
  }
  // Board 8 has no stored record, while board 0's address is the live record itself.
  EXPECT_EQ(nullptr, GetStateAdr_VxNSelect(8));
  EXPECT_EQ(&State_VxNTypes, GetStateAdr_VxNSelect(0));
}

TEST_F(VxNSelectTest, FirstSwitchStoresTheBoardAndPreparesTheNewOne) {
  Rack({'T', 'T', 'T'});
  SetVHold_VxNPanel(0.05);
  State_VxNTypes.AutoTimeout = 5.0;
  Scale_VxNScale.CFastScale = 7.0;
  // Board 0's words are saved here so they can be compared after coming back to it.
  const std::vector<uint16_t> words0 = Image();
  // The first switch creates the store blocks that GetBlock reports for the arguments (0, 0) and
  // (0, 1); none exists yet for (1, 0).
  SetVxNBoard_VxNPanel(1);
  ASSERT_NE(nullptr, GetBlock_VxNSelect(0, 0));
  ASSERT_NE(nullptr, GetBlock_VxNSelect(0, 1));
  EXPECT_EQ(nullptr, GetBlock_VxNSelect(1, 0));
  const VxNState& s = State_VxNTypes;
  EXPECT_EQ(1, s.Board);
  EXPECT_EQ(1, s.Selector == 0 ? 1 : 0);
  EXPECT_EQ(0.0, s.VHold);  // the new board's defaults
  EXPECT_EQ(5.0, s.AutoTimeout);  // common parameters from board 0
  // The scale record is swapped along with the board, so the 7.0 set on board 0 does not carry
  // over to board 1.
  EXPECT_NE(7.0, Scale_VxNScale.CFastScale);
  EXPECT_EQ(2, SwitchState_VxNSet[46]);
  LoadTheState_VxNPanel();
  // After LoadTheState the word image and the simulated board 1 hold the same 48 words.
  EXPECT_EQ(Image(), Image_VexaNHeadSim(1));
  SetVHold_VxNPanel(-0.02);
  SetVxNBoard_VxNPanel(0);
  EXPECT_EQ(0.05, State_VxNTypes.VHold);
  EXPECT_EQ(7.0, Scale_VxNScale.CFastScale);
  // Coming back to board 0 restores all of its words except the latch word 46, which now holds bit
  // 0 (value 1) instead of the earlier value.
  std::vector<uint16_t> back = Image();
  back[46] = words0[46];
  EXPECT_EQ(words0, back);
  EXPECT_EQ(1, SwitchState_VxNSet[46]);
  SetVxNBoard_VxNPanel(1);
  EXPECT_EQ(-0.02, State_VxNTypes.VHold);
  EXPECT_EQ(-0.02, GetStateAdr_VxNSelect(1)->VHold);
  EXPECT_EQ(0.05, GetStateAdr_VxNSelect(0)->VHold);
  // Board 2 was never visited, so it has no stored record.
  EXPECT_EQ(nullptr, GetStateAdr_VxNSelect(2));
}

TEST_F(VxNSelectTest, FrozenScaleSurvivesSwitchesUntilUnfrozen) {
  Rack({'T', 'T'});
  Scale_VxNScale.CFastScale = 3.0;
  CFastTable_VxNAuto[5] = 1.5f;
  // Freezing keeps a copy of the scale as it stands now (3.0); later changes to the live record do
  // not reach that copy.
  ASSERT_TRUE(FreezeScale_VxNSelect());
  Scale_VxNScale.CFastScale = 4.0;  // a calibration changes the live record
  CFastTable_VxNAuto[5] = 2.5f;
  // Switching away and back loads the frozen 3.0 rather than the 4.0 that was live.
  SetVxNBoard_VxNPanel(1);
  SetVxNBoard_VxNPanel(0);
  EXPECT_EQ(3.0, Scale_VxNScale.CFastScale);
  // The freeze skipped the C-fast table of a block not frozen before.
  EXPECT_EQ(0.0f, CFastTable_VxNAuto[5]);
  // After unfreezing, a switch stores the live record, so the 4.0 set just before comes back.
  UnfreezeAll_VxNSelect();
  Scale_VxNScale.CFastScale = 4.0;
  SetVxNBoard_VxNPanel(1);
  SetVxNBoard_VxNPanel(0);
  EXPECT_EQ(4.0, Scale_VxNScale.CFastScale);
  // FreezeCFast on a frozen block stores the table only.
  ASSERT_TRUE(FreezeScale_VxNSelect());
  CFastTable_VxNAuto[5] = 6.0f;
  Scale_VxNScale.CFastScale = 9.0;
  ASSERT_TRUE(FreezeCFast_VxNSelect());
  // The scale comes from the earlier freeze (4.0) and the table from FreezeCFast (6.0); the 9.0
  // set in between is not kept.
  LoadScaleAndCFast_VxNSelect();
  EXPECT_EQ(4.0, Scale_VxNScale.CFastScale);
  EXPECT_EQ(6.0f, CFastTable_VxNAuto[5]);
}

TEST_F(VxNSelectTest, RefusedStoreKeepsTheLiveBoard) {
  Rack({'T', 'T'});
  SetVHold_VxNPanel(0.03);
  const VxNState live = State_VxNTypes;
  // The system gives no more memory and another heap takes every block
  // the buffer heap still has.
  SystemAllocate_Buffer = Refuse;
  BufferHandle filler = Create_Buffer("/Filler", RecordHeap_Buffer);
  ASSERT_NE(nullptr, filler);
  // Blocks are taken in falling sizes until each size is refused, so the buffer heap has no room
  // left; the count of 100000 only bounds the loop.
  for (int32_t size : {1 << 20, 1 << 16, 1 << 12}) {
    for (int32_t i = 0; i < 100000; ++i) {
      void* p = nullptr;
      Allocate_Buffer(filler, size, p);
      if (p == nullptr) break;
    }
  }
  SetVxNBoard_VxNPanel(1);
  // A store that cannot get memory gives code 27 and leaves board 0 live, with its record, its
  // latch bit and its hardware word unchanged.
  EXPECT_EQ(27, Error_VxNError);
  EXPECT_TRUE(SameState(live, State_VxNTypes));
  EXPECT_EQ(1, SwitchState_VxNSet[46]);
  EXPECT_EQ(1, Word_VexaNHeadSim(1, 46));
  EXPECT_FALSE(FreezeScale_VxNSelect());
  Delete_Buffer(filler);
  SystemAllocate_Buffer = savedAllocate;
  Error_VxNError = 0;
  // Once the memory is released, the same switch succeeds.
  SetVxNBoard_VxNPanel(1);
  EXPECT_EQ(0, Error_VxNError);
  EXPECT_EQ(1, State_VxNTypes.Board);
}

TEST_F(VxNSelectTest, ManySwitchesKeepEachBoardsRecord) {
  Rack({'T', 'T', 'T', 'T'});
  for (int32_t i = 0; i < 100; ++i) {
    // (i * 3) % 4 runs through 0, 3, 2, 1 and repeats, so the first four passes give each board
    // its own VHold of 0.01 × (board + 1).
    const int32_t board = (i * 3) % 4;
    SetVxNBoard_VxNPanel(board);
    ASSERT_EQ(board, State_VxNTypes.Board);
    if (i < 4) SetVHold_VxNPanel(0.01 * (board + 1));
  }
  for (int32_t board = 0; board < 4; ++board) {
    SetVxNBoard_VxNPanel(board);
    EXPECT_NEAR(0.01 * (board + 1), State_VxNTypes.VHold, 1e-3) << board;
    // On a rack without a mapped board, board n's latch bit is 1 << n.
    EXPECT_EQ(1 << board, SwitchState_VxNSet[46]);
  }
}

TEST_F(VxNSelectTest, ClippingSkipAfterABoardChange) {
  // On the Loxar H boards 0 and 1 show on inputs 0 and 2.
  Rack({'T', 'T'}, 0, TanqH_TanqSim, LoxarH_BoardKind);
  // Two readings after a board change are skipped; the switch counter is zeroed so the first
  // readings here are not.
  ClippingSkipCount_VxNBase = 2;
  BoardLatchSwitched_VxNBase = 0;
  SetClipping_VexaNHeadSim(0, 0, false);
  ReadAdc_Tanq(0);
  // The third argument marks a stuck indicator; this one is clearable, so it shows once and is
  // cleared by the reading after.
  EXPECT_TRUE(IsClipping_VxNPanel());
  ReadAdc_Tanq(0);
  EXPECT_EQ(0, ReadClipping_VxNPanel());  // a clearable indicator was cleared
  SetClipping_VexaNHeadSim(0, 0, true);
  ReadAdc_Tanq(0);
  EXPECT_EQ(1, ReadClipping_VxNPanel());
  // The board change starts the skip: the next two readings still report board 0's bit (1) before
  // board 1's bit (2) appears.
  SetVxNBoard_VxNPanel(1);
  SetClipping_VexaNHeadSim(0, -1, false);
  SetClipping_VexaNHeadSim(1, 2, true);  // a stuck indicator never clears
  for (int32_t i = 0; i < 2; ++i) {
    ReadAdc_Tanq(2);
    EXPECT_EQ(1, ReadClipping_VxNPanel());  // the two readings after the change
  }
  for (int32_t i = 0; i < 3; ++i) {
    ReadAdc_Tanq(2);
    EXPECT_EQ(2, ReadClipping_VxNPanel());
  }
  EXPECT_TRUE(State_VxNTypes.Clipping);
}

TEST_F(VxNSelectTest, ClippingBitsOfTheLoxarHByMappedBoard) {
  Rack({'T', 'T', 'T', 'T'}, 0, TanqH_TanqSim, LoxarH_BoardKind);
  // Visiting boards 3 to 0 stores a record for each and leaves board 0 live.
  for (int32_t board = 3; board >= 0; --board) SetVxNBoard_VxNPanel(board);
  BoardLatchSwitched_VxNBase = 0;
  // Boards 3, 2 and 1 show on inputs 1, 3 and 2; board 0 on input 0.
  const int32_t inputs[4] = {0, 2, 3, 1};
  for (int32_t board = 0; board < 4; ++board) {
    SetClipping_VexaNHeadSim(board, inputs[board], true);
    ReadAdc_Tanq(inputs[board]);
    EXPECT_EQ(1 << board, ReadClipping_VxNPanel()) << board;
    // The clipping flag lands in each board's own record, whether live or stored.
    EXPECT_TRUE(GetStateAdr_VxNSelect(board)->Clipping);
    // The indicator is released and read once more, so the next board's check sees only its own
    // bit.
    SetClipping_VexaNHeadSim(board, -1, false);
    ReadClipping_VxNPanel();
  }
}

TEST_F(VxNSelectTest, SelectorPositionsShareAndSwapRecords) {
  Rack({'T', 'T'});
  AttachSelector_VexaNHeadSim(0);
  MaxSelectors_VxNBase = 16;
  // Positions 1 to 16 map to indexes 0 to 15; 0 and positions past MaxSelectors_VxNBase map to 0.
  EXPECT_EQ(0, GetSelectorIndex_VxNSelect(0));
  EXPECT_EQ(0, GetSelectorIndex_VxNSelect(1));
  EXPECT_EQ(15, GetSelectorIndex_VxNSelect(16));
  EXPECT_EQ(0, GetSelectorIndex_VxNSelect(17));
  EXPECT_EQ(0, GetSelectorIndex_VxNSelect(255));
  SetSelector_VxNPanel(1);
  SetVHold_VxNPanel(0.04);
  SetSelector_VxNPanel(16);
  EXPECT_EQ(16, State_VxNTypes.Selector);
  // Position 16 goes to the selector as 15.
  EXPECT_EQ(15, Selector_VexaNHeadSim().position);
  EXPECT_EQ(0.0, State_VxNTypes.VHold);  // a fresh record
  State_VxNTypes.StimDacScale = 2.0;  // a stimulus range beyond the selector's
  SetVHold_VxNPanel(3.0);  // held to the selector's range
  // The requested 3.0 is clipped to the selector's limit of 2.048 even though StimDacScale allows
  // more.
  EXPECT_NEAR(2.048, State_VxNTypes.VHold, 1e-4);
  ASSERT_NE(nullptr, GetBlock_VxNSelect(0, 1));
  SetSelector_VxNPanel(1);
  EXPECT_EQ(0.04, State_VxNTypes.VHold);
  // Position 0 goes through position 1 and reloads it.
  SetSelector_VxNPanel(16);
  SetSelector_VxNPanel(0);
  EXPECT_EQ(0, State_VxNTypes.Selector);
  EXPECT_EQ(0.04, State_VxNTypes.VHold);
  EXPECT_EQ(0, Selector_VexaNHeadSim().position);
  // Positions 17, 255 and -1 are ignored and the selector stays at 0.
  for (int32_t p : {17, 255, -1}) {
    SetSelector_VxNPanel(p);
    EXPECT_EQ(0, State_VxNTypes.Selector) << p;
  }
}

TEST_F(VxNSelectTest, SelectorWordsPositionHoldingAndEEPROM) {
  Rack({'T', 'T'});
  AttachSelector_VexaNHeadSim(0);
  MaxSelectors_VxNBase = 8;
  SetDigital_Tanq(8, 0x15);
  SetVxNBoard_VxNPanel(1);
  SetPosition_VxNSelector(3);
  EXPECT_EQ(0x1215, Selector_VexaNHeadSim().words.back());
  // The position is kept zero-based, so 3 is stored as 2.
  EXPECT_EQ(2, SelectorPosition_VxNSelector);
  EXPECT_EQ(1, SelectorBoard_VxNSelector);
  SetVxNBoard_VxNPanel(0);
  SetDigital_Tanq(8, 0);
  State_VxNTypes.Selector = 1;
  State_VxNTypes.VpOffset = 0.0;
  const size_t before = Selector_VexaNHeadSim().words.size();
  // A holding value of 0 sends four words and sets the selector DAC to its midpoint, 2048.
  SetSelectorVHold_VxNSelector(0.0);
  const std::vector<uint16_t> words = Selector_VexaNHeadSim().words;
  ASSERT_EQ(before + 4, words.size());
  EXPECT_EQ((std::vector<uint16_t>{0x80, 0x1080, 0x2880, 0x3080}),
            std::vector<uint16_t>(words.begin() + static_cast<long>(before), words.end()));
  EXPECT_EQ(2048, Selector_VexaNHeadSim().dac);
  // Holding values whose code would wrap are held at the DAC's ends.
  SetSelectorVHold_VxNSelector(0.3);
  EXPECT_EQ(0, Selector_VexaNHeadSim().dac);
  SetSelectorVHold_VxNSelector(-3.0);
  EXPECT_EQ(4095, Selector_VexaNHeadSim().dac);
  SetSelectorEEPROM_VxNSelector(true);
  EXPECT_TRUE(Selector_VexaNHeadSim().eepromSelected);
  SetSelectorEEPROM_VxNSelector(false);
  EXPECT_FALSE(Selector_VexaNHeadSim().eepromSelected);
  // Nothing leaves while sending is off.
  SendToHardware_VxNSet = false;
  const size_t count = Selector_VexaNHeadSim().words.size();
  SetPosition_VxNSelector(2);
  EXPECT_EQ(count, Selector_VexaNHeadSim().words.size());
  struct Clip {
    double in, out;
  };
  // The clip limits are -2.047 and 2.048, and NaN becomes 0.
  for (const Clip& c : {Clip{-3.0, -2.047}, Clip{3.0, 2.048}, Clip{1.0, 1.0}, Clip{NAN, 0.0}}) {
    double v = c.in;
    ClipSelectorHold_VxNSelector(v);
    EXPECT_EQ(c.out, v) << c.in;
  }
}

TEST_F(VxNSelectTest, IdentificationGivesPositionsOrItsFault) {
  Rack({'T'});
  struct Row {
    const char* text;
    int32_t max;
    bool ok;
    int32_t positions;
    const char* error;
  };
  const Row rows[] = {
      {"123456A01x08", 16, true, 8, ""},
      {"123456A01x08", 4, true, 4, ""},
      {"123456A01 08", 16, false, 16, "Faulty Selector EEPROM string (1)"},
      {"123456A0 x08", 16, false, 16, "Faulty Selector EEPROM string (2)"},
      {"123456A00x08", 16, false, 16, "Faulty Selector EEPROM string (2)"},
      {"123456A01x8 ", 16, false, 16, "Faulty Selector EEPROM string (3)"},
      {"123456A01x17", 16, false, 16, "Faulty Selector EEPROM string (4)"},
      {"123456A01x00", 16, true, 0, ""},
      {"123456A01x0", 16, false, 16, "Empty Selector EEPROM"},
      {"123456A01x080", 16, false, 16, "Empty Selector EEPROM"},
      {"", 16, false, 16, "Empty Selector EEPROM"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Identification(r.text);
    // The empty row rewrites the file without the newline that Identification adds.
    if (r.text[0] == 0) temp_folder::Put(P("VexaSelector.On"), "");
    MaxSelectors_VxNBase = r.max;
    MaxDigBitOut_VxNBase = 15;
    // The buffer starts as "x", so a success has to clear it to "".
    char error[64] = "x";
    EXPECT_EQ(r.ok, ActivateSelector_VxNSelector(error));
    EXPECT_STREQ(r.error, error);
    // An accepted string sets the count, capped by the row's maximum (8 limited to 4); a failed
    // one leaves the maximum as it was.
    EXPECT_EQ(r.positions, MaxSelectors_VxNBase);
    EXPECT_EQ(r.ok && r.positions > 0 ? 5 : 15, MaxDigBitOut_VxNBase);
  }
  // The first six characters give the serial number and the seventh the version letter.
  EXPECT_STREQ("123456", SelectorNumber_VxNBase);
  EXPECT_EQ('A', SelectorVersion_VxNBase);
  // 127 characters.
  Identification(std::string(127, '7'));
  char error[64];
  EXPECT_FALSE(ActivateSelector_VxNSelector(error));
  EXPECT_STREQ("Empty Selector EEPROM", error);
}

TEST_F(VxNSelectTest, TimingCorrectionsReachTheMeasurements) {
  SetVexaType_VxNAD(3, 0);  // on a Loxar H
  // Kind 3 gives the delay and input time constant that GetCorrections_VxNAD lists for kind 2.
  EXPECT_DOUBLE_EQ(3.2e-6, DacToAdcDelay_ADMeasure);
  EXPECT_DOUBLE_EQ(1.1e-6, InputFilterTau_ADMeasure);
  DacToAdcDelay_ADMeasure = 0.0;
  // Loading the state applies the correction again, so the zeroed delay comes back as 3.2e-6.
  LoadTheState_VxNPanel();
  EXPECT_DOUBLE_EQ(3.2e-6, DacToAdcDelay_ADMeasure);
  EXPECT_DOUBLE_EQ(-1.0, SampleCorrection_ADMeasure);
}

}  // namespace
