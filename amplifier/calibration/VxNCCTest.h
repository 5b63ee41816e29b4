// The current-clamp side of the amplifier board: the calibration of its
// stimulus offsets (TrueCC boards through the CC offset DAC of each CC
// gain, older boards through the stimulus DAC offset of the x1 and x10
// scales) and its self tests (feed-through, step response, Vmon, stimulus
// gains, CC gains, tracking), which fill the current-clamp entries of the
// results and write them to the test protocol.
#pragma once
#include <cstdint>

#include "amplifier/calibration/VxNProtocol.h"

void InitModule_VxNCCTest();

// The transfer from dac to adc: with dacStep a step from 0 to the
// amplitude read as two means, otherwise offset and square-wave gain;
// corrected by the multiplexer reference when correct; written to the
// protocol. FALSE: the user aborted at the pause that follows.
bool GetTransfer_VxNCCTest(int32_t dac, int32_t adc, TransferTest& result, double amplitude, bool dacStep,
                           bool dacOption, bool correct);
// The CC gains the board's options carry, under "CCGains".
bool GetCCTransfer_VxNCCTest(VxNResults& results);
// The CC offset DAC's span of each CC gain, listed against the reference.
void GetCCOffsetRange_VxNCCTest(double reference);
// The CC offset DAC value of each CC gain that brings the multiplexer to
// the reference, into the scale record (ends in voltage clamp).
void NewCCStimOffsets_VxNCCTest(double reference);
// The stimulus offsets of current clamp: the new method on TrueCC boards
// (the multiplexer offset as reference), the old one elsewhere. A search
// that does not converge (or ends at a limit) keeps its last value, says so
// in a Notebook line and counts a calibration warning.
void CCStimOffsets_VxNCCTest();
// The tracking rates of each tracking tau up to CCTrackMax (TrueCC boards;
// asks for the 0.5 GOhm position of the model circuit first).
bool CCTrack_VxNCCTest(VxNResults& results);
// The current-clamp tests of the three kinds of CC hardware.
bool TrueCCOption_VxNCCTest(VxNResults& results);
bool FastCCOption_VxNCCTest(VxNResults& results);
bool OldCCAmplifier_VxNCCTest(VxNResults& results);
