// Board selection, probe-selector positions and the clipping indicators.
#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNPanelLocal.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSelector.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"

using vxn_panel::MappedBoard;
using vxn_panel::NumberInRack;

namespace {

// Board value that deselects every board: the latch then gets MappedBoard(8) and the second-rack
// flag is cleared.
constexpr int32_t kNoBoard = 8;

// A board is in the second rack when its number within the rack is smaller than its own index; a
// board with index 5 and rack number 1 is one.
bool InSecondRack(int32_t board) { return NumberInRack(board) < board; }

// Passed to ActivateBoard_VxNSelect as the board initialiser. Scale defaults are loaded before the
// panel defaults, and the panel defaults before the base board state.
void InitNewBoard() {
  LoadDefaults_VxNScale();
  GetDefaultState_VxNPanel();
  InitBoardState_VxNBase();
  // The automatic procedures' saved settings start afresh.
  BoardState_VxNBase.TempStateSaved = false;
  BoardState_VxNBase.VpSearchStep = 0.001;
}

// The serial of the rack that holds the board, cut to 15 characters, becomes SerialNumber_VxNBase.
// An empty rack serial leaves the current serial in place.
void TakeRackSerial(int32_t board) {
  const char* serial = InSecondRack(board) ? SerialNumber2_VxNBase : SerialNumber1_VxNBase;
  if (serial[0] == 0) return;
  Assign_Strings(SerialNumber_VxNBase, StrIn(serial, 15));
}

}  // namespace

int32_t GetBoardToSet_VxNPanel(int32_t board) { return NumberInRack(board); }

void StartClippingSkipCount_VxNPanel(int32_t board) {
  // Only a real change of board, with no active-board mapping, restarts the count that
  // ReadClipping_VxNPanel decrements. ActiveBoard_VxNBase is a byte, so kNoBoard 8 is recorded
  // like any board.
  if (board == ActiveBoard_VxNBase || MapActiveBoard_VxNBase != 0) return;
  BoardLatchSwitched_VxNBase = ClippingSkipCount_VxNBase;
  ActiveBoard_VxNBase = static_cast<uint8_t>(board);
}

void SetVxNBoardLatch_VxNPanel(int32_t board) {
  StartClippingSkipCount_VxNPanel(board);
  // Words cached for the previous board leave first.
  FlushCache_VelnorBoards();
  // Deselecting keeps number at 8. Under emulation every board latches as number 0.
  int32_t number = kNoBoard;
  if (board == kNoBoard) {
    IsSecondRack_VxNBase = false;
  } else {
    number = NumberInRack(board);
    IsSecondRack_VxNBase = number < board;
    if (EmulateVexaNN_VxNBase) number = 0;
  }
  VxNBoardLatch_VxNSet(MappedBoard(number));
}

void SetVxNBoard_VxNPanel(int32_t board) {
  if (board == kNoBoard) {
    SetVxNBoardLatch_VxNPanel(kNoBoard);
    return;
  }
  // Deselecting returns before this check, so 8 works even when it is out of range.
  if (board < 0 || board >= VxNBoards_VxNBase || board >= kBoards_VxNSelect) return;
  VxNState& s = State_VxNTypes;
  const int32_t live = s.Board;
  if (board != live) {
    // These run before the new latch, so the Q test DAC and the Q multiplexer are reset on the
    // board being left.
    SetQTestDac_VxNPanel(false);
    SetQMuxAdc_VxNPanel(0);
  }
  // The new board is latched and its rack serial taken before activation, so activation already
  // sees both.
  SetVxNBoardLatch_VxNPanel(board);
  TakeRackSerial(board);
  if (!ActivateBoard_VxNSelect(board, InitNewBoard)) {
    // Refused: the live records still describe the live board.
    SetVxNBoardLatch_VxNPanel(live);
    TakeRackSerial(live);
    return;
  }
  // Latched again after a successful activation. The clipping skip count does not restart, because
  // ActiveBoard_VxNBase already equals board.
  SetVxNBoardLatch_VxNPanel(board);
  // IsQuadro is refreshed only while Status_Tanq reports nonzero.
  if (Status_Tanq() != 0) s.IsQuadro = IsQuadro_VxNPanel();
  MapMuxAdc_VxNPanel(!IsQuadro_VxNPanel());
  // Under emulation all boards share latch 0, so the new record is written in full.
  if (EmulateVexaNN_VxNBase) vxn_panel::LoadSequence(false);
}

int32_t MapMuxAdc_VxNPanel(bool on) {
  // The mapping holds only on amplifier kind 5. AD 15 is mapped as well when the second rack has
  // boards, and both are -1 when unmapped. The ADC/DAC assignment is always refilled, and the
  // function always returns 0.
  MuxAdcMappedToAD7_VxNBase = on && AmplKind_VxNBase == 5;
  if (MuxAdcMappedToAD7_VxNBase)
    MapMuxAdc_LoxarDInterface(7, SecondRackBoards_VxNBase > 0 ? 15 : -1);
  else
    MapMuxAdc_LoxarDInterface(-1, -1);
  FillAdcAndDac_VxNPanel(State_VxNTypes);
  return 0;
}

void SetSelector_VxNPanel(int32_t position) {
  VxNState& s = State_VxNTypes;
  const int32_t selected = s.Selector;
  const int32_t mux = s.Mux;
  bool changed;
  // Valid positions are 1 to the smaller of MaxSelectors_VxNBase and 16; any other value means no
  // selector (0).
  if (position >= 1 && position <= MaxSelectors_VxNBase && position <= 16) {
    changed = position != selected;
  } else {
    position = 0;
    changed = selected != 0;
    // With no selector the record of position 1 is the live one.
    if (changed) SetSelector_VxNSelector(1);
  }
  SetSelector_VxNSelector(position);
  s.Selector = static_cast<uint8_t>(position);
  // An unchanged position is still passed on and stored, but it reloads nothing.
  if (!changed) return;
  FillAdcAndDac_VxNPanel(s);
  vxn_panel::LoadSequence(false);
  // The multiplexer channel read before the switch is applied again after the reload.
  SetMux_VxNPanel(mux);
}

void InitEEPROMReadPort_VxNPanel() {
  VxNState& s = State_VxNTypes;
  // Indexes above 7 fall back to board 0, so this never deselects with 8.
  if (s.Board > 7) s.Board = 0;
  SetVxNBoardLatch_VxNPanel(s.Board);
}

int32_t ReadClipping_VxNPanel() {
  // The indicators are read and cleared even while readings are skipped; meanwhile the previous
  // set is returned.
  const uint32_t bits = ReadClippingAndClear_Tanq();
  if (BoardLatchSwitched_VxNBase > 0) {
    // Readings just after a board change are ignored.
    --BoardLatchSwitched_VxNBase;
    return ClippingSet_VxNBase;
  }
  ClippingSet_VxNBase = 0;
  const int32_t kind = ADBoard_VxNBase;
  // AD board kinds 2 and 3 report one bit per board. Any other kind reports only bit 0, for the
  // live board.
  if (kind == 2 || kind == 3) {
    for (int32_t i = 0; i < VxNBoards_VxNBase && i < kBoards_VxNSelect; ++i) {
      VxNState* r = GetStateAdr_VxNSelect(i);
      if (r == nullptr) continue;
      const int32_t n = NumberInRack(i);
      const bool first = n == i;
      const int32_t m = MappedBoard(n);
      int32_t bit;
      if (kind == 2) {
        // Kind 2 gives mapped 3 → bit 1, 2 → bit 3, 1 → bit 2, anything else → bit 0, and a
        // second-rack board adds 4. Mapped board 2 in the second rack is therefore bit 7.
        bit = m == 3 ? 1 : m == 2 ? 3 : m == 1 ? 2 : 0;
        if (!first) bit += 4;
      } else {
        // Kind 3 uses the mapped number in the first rack and the rack number plus 4 in the
        // second.
        bit = first ? m : n + 4;
      }
      r->Clipping = bit >= 0 && bit < 32 && (bits & (1u << bit)) != 0;
      // Bit i of the result stands for board index i, whatever hardware bit reported it.
      if (r->Clipping) ClippingSet_VxNBase = static_cast<int16_t>(ClippingSet_VxNBase | (1 << i));
    }
  } else {
    VxNState& s = State_VxNTypes;
    s.Clipping = (bits & 1u) != 0;
    // Boards 16 and up do not fit the 16-bit set and are left out.
    if (s.Clipping && s.Board < 16) ClippingSet_VxNBase = static_cast<int16_t>(1 << s.Board);
  }
  return ClippingSet_VxNBase;
}

bool IsClipping_VxNPanel() {
  ReadClipping_VxNPanel();
  return State_VxNTypes.Clipping;
}

bool IsQuadro_VxNPanel() { return IsSecondRack_VxNBase ? QuadroRack2_VxNBase : QuadroRack1_VxNBase; }

int32_t GetActiveVxNBoards_VxNPanel() {
  return IsSecondRack_VxNBase ? SecondRackBoards_VxNBase : FirstRackBoards_VxNBase;
}

void SetQTestDac_VxNPanel(bool on) {
  // The test DAC output is switched with inverted sense: Q-test on turns the output off. Nothing
  // happens when the state already matches.
  if (on == State_VxNTypes.QTestDac) return;
  SetTestDacOut_VxNPanel(!on);
}

void SetQMuxAdc_VxNPanel(int32_t input) {
  VxNState& s = State_VxNTypes;
  if (!s.IsQuadro || input == s.QMuxAdc) return;
  // The hardware word tells only zero from nonzero inputs; the record keeps the exact input.
  QMuxAdc_VxNSet(input != 0);
  s.QMuxAdc = static_cast<uint8_t>(input);
}
