// The store of the live amplifier records per board and probe-selector
// position: one block per used (board, slot) in the named heap buffer
// "VexaStorage", swapped in and out of the live records when the active
// board or position changes. Slot 0 of a board holds the board's own
// settings, slot s (1..16) those of selector position s. The calibration
// may freeze a block's scale record and C-fast table so that a plain store
// keeps them. Memory only.
#pragma once
#include <cstdint>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "measure/CFastTable.h"

constexpr int32_t kBoards_VxNSelect = 8;
// Slot 0 and one slot for each of 16 positions.
constexpr int32_t kSlots_VxNSelect = 17;

struct VxNStoreBlock {
  VxNState State;
  VxNBoardRecord Board;
  uint16_t Words[kWords_VxNSet];
  VxNScaleRecord Scale;
  CFastTable CFast;
  bool Frozen;
};

// 0-based index of a position: p - 1 for 1..MaxSelectors_VxNBase (at most
// 16), else 0; positions 0 and 1 share a slot.
int32_t GetSelectorIndex_VxNSelect(int32_t position);
// Store the live records, forcing in the scale record or the C-fast table,
// and mark the block frozen; FALSE when the store cannot allocate.
bool FreezeScale_VxNSelect();
bool FreezeCFast_VxNSelect();
void UnfreezeAll_VxNSelect();
void LoadScaleAndCFast_VxNSelect();
// Makes another board (0..7) live; initNewBoard prepares the live records
// of a board never seen before. FALSE, with Error_VxNError 27 and the live
// board and records unchanged, when the live records cannot be stored.
bool ActivateBoard_VxNSelect(int32_t board, void (*initNewBoard)());
// Makes another selector position live on the live board; FALSE when the
// live records cannot be stored (nothing swapped).
bool ActivateSelector_VxNSelect(int32_t position);
void SyncCommonParameters_VxNSelect();
// nullptr for a board above 7 or one without a block.
VxNState* GetStateAdr_VxNSelect(int32_t board);
VxNState* GetSelectorStateAdr_VxNSelect(int32_t board, int32_t slot);
// The block of a board and slot; nullptr when none.
VxNStoreBlock* GetBlock_VxNSelect(int32_t board, int32_t slot);
void InitModule_VxNSelect();
void Shutdown_VxNSelect();
