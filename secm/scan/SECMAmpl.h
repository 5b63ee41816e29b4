// The signals a scan records (measure modes), the check that the
// potentiostat's cell is connected before a scan, and the electrode area of
// the tip.
#pragma once

// TRUE when the cell is connected or the user lets the scan go on; FALSE
// when the user chose "Abort".
bool CheckAmplifierMode_SECMAmpl();
