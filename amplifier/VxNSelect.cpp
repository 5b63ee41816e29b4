/*
 * Keeps copies of the live globals State_VxNTypes, BoardState_VxNBase, SwitchState_VxNSet,
 * Scale_VxNScale and CFastTable_VxNAuto in blocks indexed by board and slot. Store copies the live
 * globals into slot 0 and the live slot of the live board. The activate routines call Store first
 * and only then load the target's copies, so a failed store leaves the live records as they were.
 * Parameters common to all boards travel through the block of board 0, slot 0.
 */
#include "amplifier/VxNSelect.h"

#include <cstring>

#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNPanel.h"
#include "core/Buffer.h"

namespace {

// A null entry means no block yet; blocks are created on the first store that needs them.
VxNStoreBlock* BoardStates[kBoards_VxNSelect][kSlots_VxNSelect] = {};

bool ValidBoard(int32_t board) { return board >= 0 && board < kBoards_VxNSelect; }

// Positions 0 and 1 both give slot 1, so the live slot is never 0.
int32_t LiveSlot() { return GetSelectorIndex_VxNSelect(State_VxNTypes.Selector) + 1; }

// The block of (board, slot), allocated zeroed and not frozen on first use.
VxNStoreBlock* Block(int32_t board, int32_t slot) {
  if (!ValidBoard(board) || slot < 0 || slot >= kSlots_VxNSelect) return nullptr;
  VxNStoreBlock*& b = BoardStates[board][slot];
  if (b != nullptr) return b;
  // The heap is found or created on first need. After a failed allocation the entry stays null, so
  // the next call tries again.
  BufferHandle heap = Lookup_Buffer(StrIn::C("VexaStorage"));
  if (heap == nullptr) heap = Create_Buffer(StrIn::C("VexaStorage"), RecordHeap_Buffer);
  if (heap == nullptr) return nullptr;
  void* p = nullptr;
  Allocate_Buffer(heap, static_cast<int32_t>(sizeof(VxNStoreBlock)), p);
  if (p == nullptr) return nullptr;
  std::memset(p, 0, sizeof(VxNStoreBlock));
  b = static_cast<VxNStoreBlock*>(p);
  return b;
}

// Copies the state, board record and switch words only; Store copies the scale record and C-fast
// table itself under the frozen rule.
void TakeRecords(VxNStoreBlock& b) {
  b.State = State_VxNTypes;
  b.Board = BoardState_VxNBase;
  std::memcpy(b.Words, SwitchState_VxNSet, sizeof b.Words);
}

// The live records into the blocks of the live board and slot; a frozen
// block keeps its scale record and C-fast table unless forced.
bool Store(bool forceScale, bool forceCFast) {
  const int32_t slot = LiveSlot();
  const int32_t board = State_VxNTypes.Board;
  VxNStoreBlock* own = Block(board, 0);
  VxNStoreBlock* position = own != nullptr ? Block(board, slot) : nullptr;
  // Both blocks must exist; otherwise nothing is copied.
  if (own == nullptr || position == nullptr) return false;
  TakeRecords(*own);
  TakeRecords(*position);
  // A forced store marks the block frozen; a plain one leaves it unfrozen. FreezeScale on an
  // unfrozen block copies the scale record and sets Frozen, so the C-fast test below fails and the
  // table is not copied. FreezeCFast on an unfrozen block copies both.
  const bool frozen = forceScale || forceCFast;
  if (forceScale || !position->Frozen) {
    position->Scale = Scale_VxNScale;
    position->Frozen = frozen;
  }
  if (forceCFast || !position->Frozen) {
    std::memcpy(position->CFast, CFastTable_VxNAuto, sizeof(CFastTable));
    position->Frozen = frozen;
  }
  return true;
}

// Copies the six fields that all boards and positions share.
void CopyCommon(const VxNState& from, VxNState& to) {
  to.AutoCSlowAmplitude = from.AutoCSlowAmplitude;
  to.AutoCSlowCycles = from.AutoCSlowCycles;
  to.AutoTimeout = from.AutoTimeout;
  to.SearchModeDelay = from.SearchModeDelay;
  to.RefGainTrimOn = from.RefGainTrimOn;
  to.CSlowFitMode = from.CSlowFitMode;
}

void SetUpBoard(int32_t board) {
  VxNState& s = State_VxNTypes;
  s.Board = static_cast<uint8_t>(board);
  if (const VxNStoreBlock* master = BoardStates[0][0]) CopyCommon(master->State, s);
  // Runs once per board record: the first set-up copies the state's IMonAdc into IMonAdc1 and
  // IMonAdc3.
  if (!BoardState_VxNBase.CommonSetUp) {
    BoardState_VxNBase.CommonSetUp = true;
    BoardState_VxNBase.IMonAdc1 = s.IMonAdc;
    BoardState_VxNBase.IMonAdc3 = s.IMonAdc;
  }
}

}  // namespace

int32_t GetSelectorIndex_VxNSelect(int32_t position) {
  // Above 16 there is no slot, whatever the configured maximum.
  if (position >= 1 && position <= MaxSelectors_VxNBase && position < kSlots_VxNSelect) return position - 1;
  return 0;
}

bool FreezeScale_VxNSelect() { return Store(true, false); }
bool FreezeCFast_VxNSelect() { return Store(false, true); }

// Only the flags are cleared; the stored records stay.
void UnfreezeAll_VxNSelect() {
  for (auto& board : BoardStates)
    for (VxNStoreBlock* b : board)
      if (b != nullptr) b->Frozen = false;
}

void LoadScaleAndCFast_VxNSelect() {
  const VxNStoreBlock* b = GetBlock_VxNSelect(State_VxNTypes.Board, LiveSlot());
  if (b == nullptr) return;
  Scale_VxNScale = b->Scale;
  std::memcpy(CFastTable_VxNAuto, b->CFast, sizeof(CFastTable));
}

bool ActivateBoard_VxNSelect(int32_t board, void (*initNewBoard)()) {
  if (!ValidBoard(board)) return false;
  VxNState& s = State_VxNTypes;
  // Activating the live board again skips the swap but still runs SetUpBoard.
  if (board != s.Board) {
    // Without a stored copy the live records stay with the board they
    // describe: switching now would send this board's words to another.
    if (!Store(false, false)) {
      Error_VxNError = 27;
      return false;
    }
    if (const VxNStoreBlock* own = BoardStates[board][0]) {
      s = own->State;
      std::memcpy(SwitchState_VxNSet, own->Words, sizeof own->Words);
      BoardState_VxNBase = own->Board;
      // LiveSlot here uses the selector of the state just loaded.
      if (const VxNStoreBlock* position = GetBlock_VxNSelect(board, LiveSlot())) {
        Scale_VxNScale = position->Scale;
        std::memcpy(CFastTable_VxNAuto, position->CFast, sizeof(CFastTable));
      } else {
        // Without a block for that slot, the scale record and C-fast table keep the previous
        // board's values, except that the date is cleared.
        std::memset(Scale_VxNScale.CalibrationDate, 0, sizeof Scale_VxNScale.CalibrationDate);
      }
    } else {
      const uint8_t live = s.Board;
      // The new board number is live only while initNewBoard runs; SetUpBoard then sets it for
      // good.
      s.Board = static_cast<uint8_t>(board);
      if (initNewBoard != nullptr) initNewBoard();
      s.Board = live;
    }
  }
  SetUpBoard(board);
  return true;
}

bool ActivateSelector_VxNSelect(int32_t position) {
  VxNState& s = State_VxNTypes;
  const int32_t slot = GetSelectorIndex_VxNSelect(position) + 1;
  if (slot != LiveSlot()) {
    if (!Store(false, false)) {
      Error_VxNError = 28;
      return false;
    }
    // The board record stays as it is, because the board does not change.
    if (const VxNStoreBlock* b = GetBlock_VxNSelect(s.Board, slot)) {
      Scale_VxNScale = b->Scale;
      std::memcpy(CFastTable_VxNAuto, b->CFast, sizeof(CFastTable));
      std::memcpy(SwitchState_VxNSet, b->Words, sizeof b->Words);
      s = b->State;
    } else {
      // A position never stored starts from a zeroed C-fast table, a state set up by the panel for
      // that position and the default scale record.
      std::memset(CFastTable_VxNAuto, 0, sizeof(CFastTable));
      InitializeState_VxNPanel(s, s.Board, s.EEPROMKind, position, s.VrefX2, s.CFastHigh, s.RefGainTrimOn);
      LoadDefaults_VxNScale();
    }
  }
  // Runs even when the position does not change.
  if (const VxNStoreBlock* master = BoardStates[0][0]) CopyCommon(master->State, s);
  return true;
}

void SyncCommonParameters_VxNSelect() {
  VxNStoreBlock* master = BoardStates[0][0];
  if (master == nullptr) return;
  // The live common fields go to the master first, then from a copy of it to each stored state of
  // the boards in use.
  CopyCommon(State_VxNTypes, master->State);
  const VxNState common = master->State;
  const int32_t boards = VxNBoards_VxNBase < kBoards_VxNSelect ? VxNBoards_VxNBase : kBoards_VxNSelect;
  for (int32_t board = 0; board < boards; ++board) {
    // With fewer than two selectors, only board-level states are updated. Otherwise slots 0 up to
    // MaxSelectors_VxNBase - 1 of each board are updated.
    if (MaxSelectors_VxNBase < 2) {
      if (VxNState* r = GetStateAdr_VxNSelect(board)) CopyCommon(common, *r);
    } else {
      for (int32_t j = 0; j < MaxSelectors_VxNBase && j < kSlots_VxNSelect; ++j)
        if (VxNState* r = GetSelectorStateAdr_VxNSelect(board, j)) CopyCommon(common, *r);
    }
  }
}

VxNState* GetStateAdr_VxNSelect(int32_t board) {
  if (!ValidBoard(board)) return nullptr;
  // For the live board, the live state is returned rather than its stored copy.
  if (board == State_VxNTypes.Board) return &State_VxNTypes;
  VxNStoreBlock* b = BoardStates[board][0];
  return b != nullptr ? &b->State : nullptr;
}

VxNState* GetSelectorStateAdr_VxNSelect(int32_t board, int32_t slot) {
  if (!ValidBoard(board) || slot < 0 || slot >= kSlots_VxNSelect) return nullptr;
  // Compares the slot with the live Selector value directly.
  if (board == State_VxNTypes.Board && slot == State_VxNTypes.Selector) return &State_VxNTypes;
  VxNStoreBlock* b = BoardStates[board][slot];
  return b != nullptr ? &b->State : nullptr;
}

VxNStoreBlock* GetBlock_VxNSelect(int32_t board, int32_t slot) {
  if (!ValidBoard(board) || slot < 0 || slot >= kSlots_VxNSelect) return nullptr;
  return BoardStates[board][slot];
}

void InitModule_VxNSelect() { std::memset(BoardStates, 0, sizeof BoardStates); }

// The blocks live in this heap, so after deleting it the pointer table is cleared.
void Shutdown_VxNSelect() {
  BufferHandle heap = Lookup_Buffer(StrIn::C("VexaStorage"));
  if (heap != nullptr) Delete_Buffer(heap);
  std::memset(BoardStates, 0, sizeof BoardStates);
}
