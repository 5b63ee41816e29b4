// The small services of the amplifier self test and calibration: whether
// the measurements run at all, the identification of the active unit by its
// flashing LED, the cabling dialogs of the external tests, printing a
// protocol file, and the results blocks, one per amplifier board and
// probe-selector index, made on first use and addressed by board and
// selector position.
#pragma once
#include <cstdint>

#include "amplifier/calibration/VxNProtocol.h"

constexpr int32_t kBoards_VxNTestUt = 8;
constexpr int32_t kSelectors_VxNTestUt = 16;

// TRUE while calibrations are checked (Check_GLP); otherwise TRUE unless
// the tell-tale file "VexaTest.Off" exists.
bool ExecuteTests_VxNTestUt();
// The "Identify Amplifier Unit" dialog: the active unit's green LED flashes
// three times a second; "Next" switches between the racks, "Continue" ends
// it. FALSE while the interface is closed, and also after "Continue" (the
// self test does not use the result).
bool IdentifyActiveRack_VxNTestUt();
// The "External Test" dialog (ID-name "ExternalTest"; items 1 "Done",
// 2 "Cancel", 3 "Connect:", then one text item "Line<n>" per connection to
// make for the live board, one below the other), at x and y (its top); after the unit identification when there is
// a second rack. TRUE for "Done" (and without a dialog for a rack of four
// boards), FALSE for "Cancel" or when it cannot be shown.
bool TestAlert_VxNTestUt(int32_t x, int32_t y);
// The cabling alert of the test DAC's sample-and-hold test (amplifier kinds
// 3 and 4 only); TRUE to go on.
bool TestDacSH_Alert_VxNTestUt();
// Prints a protocol text file with the printer's default settings; TRUE
// when printed (FALSE also when the print dialog was cancelled).
bool PrintProtocolFile_VxNTestUt(StrIn fileName);
// The block of that board and position (made when missing): TRUE; when it
// cannot be made, the module's own block and FALSE.
bool SetResultsPointers_VxNTestUt(uint8_t board, uint8_t position, VxNMuxResults*& mux, VxNResults*& results,
                                  VxNHFResults*& hf);
// Copies the three parts into every block that has not received a copy yet.
void CopyProtocols_VxNTestUt(const VxNMuxResults& mux, const VxNResults& results, const VxNHFResults& hf);
// The allowed HF peak deviations of the module's block (later blocks take
// them), then the block of board 0 and position 0.
bool InitAllResults_VxNTestUt(double peakMedium, double peakHigh, VxNMuxResults*& mux, VxNResults*& results,
                              VxNHFResults*& hf);
void InitModule_VxNTestUt();
// Deletes every block made on first use; the module starts again.
void Shutdown_VxNTestUt();
