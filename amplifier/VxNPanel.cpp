#include "amplifier/VxNPanel.h"

#include "amplifier/VxNBase.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"

bool HasRefGainTrim_VxNPanel() { return BoardVersion_VxNBase == 'Y'; }

int32_t GetBoardToSet_VxNPanel() { return State_VxNTypes.Board; }

void SetVxNBoardLatch_VxNPanel() {
  const int32_t board = State_VxNTypes.Board;
  VxNBoardLatch_VxNSet(board == 0 ? MapActiveBoard_VxNBase : board);
}

void SetQTestDac_VxNPanel(bool on) { State_VxNTypes.QTestDac = on; }
void SetQMuxAdc_VxNPanel(bool on) { State_VxNTypes.QMuxAdc = on; }
