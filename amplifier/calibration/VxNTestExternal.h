// The parts of the amplifier self test that need cables or outside
// hardware: the connections between the interface's DA and AD channels and
// the board's sockets (the external current-clamp input included), the
// test DAC's sample-and-hold of the Vexa T boards, and loop-back tests of
// the digital ports, of the latching of output bit 15, of the trigger box
// and of an analog read-back of the digital outputs. A board in the second
// rack uses every DA channel below 4 as channel + 4 and every AD channel
// below 8 as channel + 8.
#pragma once
#include <cstdint>

#include "amplifier/calibration/VxNProtocol.h"

void InitModule_VxNTestExternal();
// The connection test of the active board by its layout in the rack; TRUE
// when its paths were measured and the current-clamp entry succeeded.
// FALSE after an abort, a failed multiplexer reference or a layout without
// a connection test.
bool External_VxNTestExternal(VxNResults& results);
// The sample-and-hold test (Vexa T and T Plus; others get the defaults);
// FALSE only after an abort.
bool TestDacSH_VxNTestExternal(VxNResults& results);
// Output bits 0..highestBit of the user port (or the amplifier's digital
// port) looped back to the inputs; every fault a Notebook line and the
// summary line; TRUE without faults.
bool DigitalBits_VxNTestExternal(int32_t highestBit, bool amplifierOut, bool amplifierIn);
// Whether the trigger box is there and latches.
bool TestTrivo_VxNTestExternal();
// The digital loop-back tests by the interface; sets the two digital I/O
// flags of the results.
bool DigitalIO_VxNTestExternal(VxNResults& results);
// The digital outputs read back through their resistor network.
void DigitalIOAnalog_VxNTestExternal(VxNResults& results);
// The bit the resistor network's reading stands for (v0 with no bit set):
// round(18 - 20 v / v0), -1 outside 0..15.
int32_t DecodeBit_VxNTestExternal(double volts, double v0);
