// Steps of the Stato P state interface that more than one of its source
// files runs; callers outside the state interface use StPPanel.h.
#pragma once
#include <cstdint>

// The cell mode rules for channel (0 or 1) going to mode (0 cell, 1
// standby, 2 OCP), without reading the status word first.
void DoSetCellMode_StPPanel(int32_t channel, uint8_t mode);
// The range switch without the subtraction DAC that follows it.
void DoSetCurrentRange_StPPanel(int32_t range);
// Selects another board for a few register writes: the board selected now
// is disabled first, since enabling a board leaves the other enabled and
// both would then take every word.
void SwitchToBoard_StPPanel(int32_t board);
