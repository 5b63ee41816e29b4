// Range files of the Stato P self test: the limits against which the
// self test ("Ranges_1x0.STP") and the calibration ("Selftest_1x0.STP")
// check what they measure, in the text form the protocol reader reads.
#pragma once

#include "core/Strings.h"
#include "potentiostat/stato_p/StPProtocol.h"

// The limits of a board that works as designed: around the nominal value
// of every quantity the board of the given channel measures (the first, or
// the second of a two-board head), open where it measures nothing. Only
// the limits are set; the values stay as they are.
void NominalLimits_StPRangeFile(StatoPTestResults& limits, bool secondChannel);

// Writes the range file: the version line, "Test Results:", every section
// of the protocol with the limits of each entry in place of its value
// (the current ranges of the board version given), and the end marker.
// TRUE without a file error.
bool Write_StPRangeFile(StrIn name, const StatoPTestResults& limits, char boardVersion);
