// Board options of the amplifier panel that the word image needs.
#pragma once
#include <cstdint>

// Boards of version 'Y' carry the reference gain trim in place of the Rs
// compensation DAC.
bool HasRefGainTrim_VxNPanel();

// The live board within its rack.
int32_t GetBoardToSet_VxNPanel();
// Latches the live board; board 0 stands for the mapped board.
void SetVxNBoardLatch_VxNPanel();

// The test-DAC and multiplexer-ADC options of the live state, set before
// each AD/DA access.
void SetQTestDac_VxNPanel(bool on);
void SetQMuxAdc_VxNPanel(bool on);
