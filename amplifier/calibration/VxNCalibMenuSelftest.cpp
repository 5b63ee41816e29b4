// The self-test entries of the "Calibrate" menu: the full self test of one
// or all amplifiers, saving the protocols written and printing a protocol
// file. The runner behind them belongs here.
#include "amplifier/calibration/VxNCalibMenu.h"

void TestAll_VxNCalibMenu() {}

void WriteAllProtocolFiles_VxNCalibMenu() {}

void PrintProtocolFile_VxNCalibMenu() {}
