// The C-fast table of the amplifier's automatic C-fast compensation,
// generated on the hardware with the model circuit's C-fast load: for each
// block (medium range at 10 kHz, medium and high range at 30 kHz) and each
// C-fast time constant, the responses to small steps of C-fast 1, C-fast 2
// and the time constant become basis functions, and the table holds their
// dual basis: dotted with a measured response, each kernel gives the
// least-squares coefficient of its component. Also checks the current
// noise of each block against its limits (Nominal_VxNMakeAuto).
#pragma once
#include <cstdint>

void InitModule_VxNMakeAuto();
// Fills CFastTable_VxNAuto. 0 success, 1 noise below its minimum, 2 noise
// above its maximum, 3 a response saturated at the smallest amplitude, 4 a
// basis of unsaturated responses that cannot be inverted; the last
// problem's code. A basis that cannot be inverted leaves the table as it
// was. verbose writes the progress; warnings always.
uint8_t MakeCFastTable_VxNMakeAuto(bool verbose);
