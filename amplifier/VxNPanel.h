// Board options of the amplifier panel that the word image needs.
#pragma once

// Boards of version 'Y' carry the reference gain trim in place of the Rs
// compensation DAC.
bool HasRefGainTrim_VxNPanel();
