/*
 * Maps each disk-channel setting onto bits of numbered switch banks, or onto DAC channels, through
 * StKSet. S1 and S4 change bits of a bank, and Send then transmits that bank, so the bits a setter
 * changes in one bank go out together in a single send. Setters with a range check stop before
 * touching any bank when the index is too large. Wiring that differs by board letter is chosen
 * from State_StatoTypes.BoardVersion at each call. Banks 30, 31, 32, 33, 34, 35, 37, 38 and 39 are
 * each written by several setters, and each setter changes only its own bits in them.
 */
#include "potentiostat/stato_k/StKSetDisk.h"

#include "potentiostat/stato_k/StKSet.h"
#include "records/StatoTypes.h"

namespace {

constexpr StatoErrorCode kRangeError = 17;

// Makes InitModule_StKSetDisk idempotent: only the first call reaches InitModule_StKSet.
bool initialized = false;

void S1(uint16_t bank, uint16_t bit, bool on) { Set1Switch_StKSet(bank, bit, on); }
void S4(uint16_t bank, uint16_t bits) { Set4Switches_StKSet(bank, bits); }
void Send(uint16_t bank) { SendSwitchValue_StKSet(bank); }

// Wiring of boards after "H" ("I".."N").
bool AfterH() { return State_StatoTypes.BoardVersion > 'H'; }
// Strict comparison: 'L' and later are excluded, so boards 'I' to 'K' satisfy both AfterH and
// BeforeL.
bool BeforeL() { return State_StatoTypes.BoardVersion < 'L'; }

// Only an inclusive upper bound is checked, since an unsigned value cannot be below 0: InRange(7,
// 7) passes, while InRange(8, 7) sets the error and fails. The error is only set here, never
// cleared.
bool InRange(uint8_t value, uint8_t last) {
  if (value <= last) return true;
  Error_StatoTypes = kRangeError;
  return false;
}

}  // namespace

void InitModule_StKSetDisk() {
  if (initialized) return;
  initialized = true;
  InitModule_StKSet();
}

// Range 0 writes 8 to bank 24 and 5 to bank 25 and clears bank 34 bit 2; range 6 writes 2 and 0
// and sets that bit. Ranges 0 to 4 keep 8 in bank 24 and differ in bank 25, ranges 4 to 7 keep 0
// in bank 25 and differ in bank 24, and ranges 0 and 1 differ only in bank 34 bit 2.
void CurrentRange_StKSetDisk(uint8_t range) {
  static const uint8_t kBankA[8] = {8, 8, 8, 8, 8, 4, 2, 1};
  static const uint8_t kBankB[8] = {5, 5, 3, 1, 0, 0, 0, 0};
  if (!InRange(range, 7)) return;
  S1(34, 2, range != 0);  // open only in the 2 A range
  S4(24, kBankA[range]);
  S4(25, kBankB[range]);
  Send(34);
  Send(24);
  Send(25);
}

// Checked by hand because the valid values start at 8. Range 10 sets bank 34 bit 1, bank 25 bit 3
// and, after 'H', bank 38 bit 1, and clears bank 38 bit 3; bank 38 is sent on every board even
// when only bit 3 changed.
void ExtAmplCurrentRange_StKSetDisk(uint8_t range) {
  if (range < 8 || range > 11) {
    Error_StatoTypes = kRangeError;
    return;
  }
  S1(34, 1, range == 8 || range == 10);
  S1(34, 2, true);
  S1(38, 3, range == 11);
  S1(25, 3, range == 10 || range == 11);
  // Bank 38 bits 1 and 3 are also written by HFCompSwitches_StKSetDisk, so whichever of the two
  // runs last decides them.
  if (AfterH()) S1(38, 1, range == 9 || range == 10);
  Send(34);
  Send(38);
  Send(25);
}

void CurrF1Bandwidth_StKSetDisk(uint8_t index) {
  static const uint8_t kBank[4] = {4, 2, 8, 1};
  if (!InRange(index, 3)) return;
  S4(28, kBank[index]);
  Send(28);
}

// Index 3 writes 8 to bank 27 and clears bank 39 bit 2; indexes 0 to 2 set that bit.
void VoltageFilter_StKSetDisk(uint8_t index) {
  static const uint8_t kBank[4] = {4, 2, 1, 8};
  if (!InRange(index, 3)) return;
  S4(27, kBank[index]);
  S1(39, 2, index != 3);
  Send(27);
  Send(39);
}

void StimFilter_StKSetDisk(uint8_t index) {
  static const uint8_t kBank[4] = {8, 1, 2, 4};
  if (!InRange(index, 3)) return;
  S4(29, kBank[index]);
  Send(29);
}

// Each index drives one bank and writes 0 to the other: 0, 1 and 6 to 9 use bank 26, and 2 to 5
// use bank 36; indexes 7 and 9 write the same value. Bank 26 is sent before bank 36.
void ControlBandwidth_StKSetDisk(uint8_t index) {
  static const uint8_t kBankA[10] = {0, 0, 1, 2, 4, 8, 0, 0, 0, 0};  // bank 36
  static const uint8_t kBankB[10] = {1, 2, 0, 0, 0, 0, 8, 4, 0, 4};  // bank 26
  if (!InRange(index, kMaxControlBandwidth_StKSetDisk)) return;
  S4(36, kBankA[index]);
  S4(26, kBankB[index]);
  Send(26);
  Send(36);
}

// No range check. After 'H', bank 41 bit 3 is then overwritten with the inverse of the channel's 8
// bit: channel 9 clears it, while channel 1 sets it.
void MuxChannel_StKSetDisk(uint8_t channel) {
  S4(41, channel);
  if (AfterH()) S1(41, 3, (channel & 8) == 0);
  Send(41);
}

// Inputs 0, 1 and 2 each set one of three bits and clear the other two; any other value clears all
// three.
void F2Input_StKSetDisk(uint8_t input) {
  S1(31, 0, input == 2);
  S1(31, 2, input == 0);
  S1(31, 3, input == 1);
  Send(31);
}

void CurrOutInput_StKSetDisk(uint8_t input) {
  S1(37, 1, input == 0);
  S1(37, 2, input == 1);
  Send(37);
}

void ExternalInput_StKSetDisk(uint8_t input) {
  // Bit 1 is written only before 'L'; from 'L' on it keeps its last value, which
  // TestDacToStimInput_StKSetDisk also writes.
  if (BeforeL()) S1(30, 1, input == 1);
  S1(30, 2, input == 2);
  Send(30);
}

// Bank 39 is sent before bank 34 is changed. Scale 0 sets both bits, scale 1 clears only bank 39
// bit 1, and scale 2 clears only bank 34 bit 0.
void StimInScale_StKSetDisk(uint8_t scale) {
  S1(39, 1, scale != 1);
  Send(39);
  S1(34, 0, scale != 2);
  Send(34);
}

// Scale 0 clears both bits; scales 1 and 2 each set one of them.
void VoltageOutScale_StKSetDisk(uint8_t scale) {
  S1(39, 3, scale == 1);
  Send(39);
  S1(35, 0, scale == 2);
  Send(35);
}

void TRangeSwitches_StKSetDisk(uint16_t bits) {
  // Only bits 0 and 1 of bits are read; higher bits are ignored.
  S1(68, 2, (bits & 1) != 0);
  S1(68, 3, (bits & 2) != 0);
  Send(68);
}

void HFCompSwitches_StKSetDisk(uint16_t bits) {
  S1(38, 1, (bits & 1) != 0);
  S1(38, 3, (bits & 2) != 0);
  Send(38);
}

void Remote_StKSetDisk(bool on) {
  S1(32, 3, on);
  Send(32);
}

void Cell_StKSetDisk(bool on) {
  S1(33, 0, on);
  Send(33);
}

void Standby_StKSetDisk(bool on) {
  S1(33, 1, on);
  Send(33);
}

void OpenCellPotential_StKSetDisk(bool on) {
  S1(33, 2, on);
  Send(33);
}

void WorkingElectrode_StKSetDisk(bool on) {
  S1(39, 0, on);
  Send(39);
}

void AmplMode_StKSetDisk(uint8_t mode) {
  S1(33, 3, mode == 1);
  Send(33);
}

void ElectrodeMode_StKSetDisk(uint8_t mode) {
  S1(37, 0, mode == 0);
  Send(37);
}

void MuxPathSwitch_StKSetDisk(bool on) {
  if (!AfterH()) return;  // earlier boards have no such switch
  // Inverted: true clears the bit, as in the notch filter and booster setters below.
  S1(35, 3, !on);
  Send(35);
}

void ExternalPreAmplifier_StKSetDisk(bool on) {
  S1(38, 0, on);
  Send(38);
}

void ProbeSpeed_StKSetDisk(bool on) {
  S1(69, 1, on);
  Send(69);
}

void VoltageNotchFilter_StKSetDisk(bool on) {
  S1(38, 2, !on);
  Send(38);
}

void CurrentNotchFilter_StKSetDisk(bool on) {
  S1(37, 3, !on);
  Send(37);
}

void EEPROMSelect_StKSetDisk(bool on) {
  S1(32, 0, on);
  Send(32);
}

// Two banks, each sent right after its bit is set.
void TestIntegrator_StKSetDisk(bool on) {
  S1(31, 1, on);
  Send(31);
  S1(35, 1, on);
  Send(35);
}

void CurrF2HighQ_StKSetDisk(bool on) {
  S1(32, 1, on);
  Send(32);
}

void GalSlow_StKSetDisk(bool on) {
  S1(32, 2, on);
  Send(32);
}

void IRCompensationOn_StKSetDisk(bool on) {
  S1(30, 3, on);
  Send(30);
}

void TestDacToStimInput_StKSetDisk(bool on) {
  S1(30, 1, on);
  Send(30);
}

void CurrBooster_StKSetDisk(bool on) {
  S1(34, 3, !on);
  Send(34);
}

void StimFilterBypass_StKSetDisk(bool on) {
  S1(35, 2, on);
  Send(35);
}

// DAC values pass through without a range check: these twelve setters use SendDAC12, and the two
// that follow use SendDAC8.
void IRCompensationOffsetDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(0, value); }
void DiffAmpOffsetDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(1, value); }
void HFCompDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(4, value); }
void GainTrimDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(5, value); }
void ProbeOffsetDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(16, value); }
void CurrAmpOffsetDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(17, value); }
void CoAmpOffsetDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(18, value); }
void UweUreOffsetDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(19, value); }
void IRCompensationGainDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(20, value); }
void StimFilterValue_StKSetDisk(uint16_t value) { SendDAC12_StKSet(21, value); }
void RefElectrodeOffsetDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(22, value); }
void VpOffsetDac_StKSetDisk(uint16_t value) { SendDAC12_StKSet(23, value); }
void CurrF2OffsetDac_StKSetDisk(uint16_t value) { SendDAC8_StKSet(6, value); }
void CurrAmpGainDac_StKSetDisk(uint16_t value) { SendDAC8_StKSet(7, value); }

// The same value goes to both channels, 10 and then 11.
void CurrF2Part1Dacs_StKSetDisk(uint16_t value) {
  SendDAC8_StKSet(10, value);
  SendDAC8_StKSet(11, value);
}

void CurrF2Part2Dacs_StKSetDisk(uint16_t value) {
  SendDAC8_StKSet(12, value);
  SendDAC8_StKSet(13, value);
}

// Higher channel first: first goes to 65 and second to 64; TSlowDacs does the same with 67 and 66.
void TFastDacs_StKSetDisk(uint16_t first, uint16_t second) {
  SendDAC8_StKSet(65, first);
  SendDAC8_StKSet(64, second);
}

void TSlowDacs_StKSetDisk(uint16_t first, uint16_t second) {
  SendDAC8_StKSet(67, first);
  SendDAC8_StKSet(66, second);
}

void ClampGainIntegrator_StKSetDisk(uint16_t value) { SendDAC8_StKSet(70, value); }
void ClampGainValue_StKSetDisk(uint16_t value) { SendDAC8_StKSet(71, value); }
