/*
 * Drives the ring channel with the same S1, S4 and Send scheme as the disk setters, but on its own
 * banks and DAC channels, with some wiring chosen by board letter. IsPresent_StKSetRing adds a
 * probe. It routes ring mux channel 9 onto the mux path and takes a gain through the replaceable
 * Gain_StKSetRing hook. It then puts the path and channel back from State_StatoTypes.K and accepts
 * gains of magnitude 0.8 to 1.2.
 */
#include "potentiostat/stato_k/StKSetRing.h"

#include <cmath>

#include "daq/VelnorBoards.h"
#include "measure/StatoMeasure.h"
#include "potentiostat/stato_k/StKSet.h"
#include "records/StatoTypes.h"

namespace {

constexpr StatoErrorCode kRangeError = 17;

bool initialized = false;

// Fallback used when Gain_StKSetRing is null; its 0 is below 0.8, so the presence test then
// reports no ring.
double NoGain(int16_t, int16_t, double) { return 0.0; }

void S1(uint16_t bank, uint16_t bit, bool on) { Set1Switch_StKSet(bank, bit, on); }
void S4(uint16_t bank, uint16_t bits) { Set4Switches_StKSet(bank, bits); }
void Send(uint16_t bank) { SendSwitchValue_StKSet(bank); }

bool AfterH() { return State_StatoTypes.BoardVersion > 'H'; }

bool InRange(uint8_t value, uint8_t last) {
  if (value <= last) return true;
  Error_StatoTypes = kRangeError;
  return false;
}

}  // namespace

namespace {
double MeasuredGain(int16_t dacChannel, int16_t adcChannel, double amplitude) {
  return Gain_StatoMeasure(dacChannel, adcChannel, amplitude);
}
}  // namespace

// Replaceable at run time; IsPresent_StKSetRing reads it on every call.
GainProc_StKSetRing Gain_StKSetRing = MeasuredGain;

void InitModule_StKSetRing() {
  if (initialized) return;
  initialized = true;
  InitModule_StKSet();
}

// Ranges 0 to 3 write 0 to bank 62 and 4, 4, 2, 1 to bank 63; ranges 4 to 7 write 8, 4, 2, 1 to
// bank 62 and 0 to bank 63. Ranges 0 and 1 differ only in bank 8 bit 2.
void CurrentRange_StKSetRing(uint8_t range) {
  static const uint8_t kBankA[8] = {0, 0, 0, 0, 8, 4, 2, 1};  // bank 62
  static const uint8_t kBankB[8] = {4, 4, 2, 1, 0, 0, 0, 0};  // bank 63
  if (!InRange(range, 7)) return;
  S1(8, 2, range != 0);
  S4(62, kBankA[range]);
  S4(63, kBankB[range]);
  Send(8);
  Send(62);
  Send(63);
}

// Checked by hand because the valid values start at 8; an out-of-range value changes no bank.
void ExtAmplCurrentRange_StKSetRing(uint8_t range) {
  if (range < 8 || range > 11) {
    Error_StatoTypes = kRangeError;
    return;
  }
  // Ranges 8 and 10 set bank 8 bits 1 and 3 together, while 9 and 11 clear both.
  const bool lowGain = range == 8 || range == 10;
  S1(8, 1, lowGain);
  S1(8, 2, true);
  S1(8, 3, lowGain);
  S1(58, 3, range == 11);
  // Banks 60 and 57 are changed and sent only after 'H'. There bank 63 bit 3 is set for range 11
  // alone, but on earlier boards for 10 and 11.
  if (AfterH()) {
    S1(60, 0, range == 8);
    S1(57, 0, range == 9 || range == 10);
    S1(63, 3, range == 11);
    Send(60);
    Send(57);
  } else {
    S1(63, 3, range == 10 || range == 11);
  }
  Send(8);
  Send(58);
  Send(63);
}

void CurrF1Bandwidth_StKSetRing(uint8_t index) {
  static const uint8_t kBank[4] = {4, 2, 8, 1};
  if (!InRange(index, 3)) return;
  S4(52, kBank[index]);
  Send(52);
}

void VoltageFilter_StKSetRing(uint8_t index) {
  static const uint8_t kBank[4] = {4, 2, 1, 8};
  if (!InRange(index, 3)) return;
  S4(9, kBank[index]);
  // After 'H', index 0 sets bit 2 and indexes 1 and 2 set bit 1; earlier boards set bit 2 for
  // index 1 and bit 1 for index 2. Index 3 clears both on every board.
  if (AfterH()) {
    S1(59, 1, index == 1 || index == 2);
    S1(59, 2, index == 0);
  } else {
    S1(59, 1, index == 2);
    S1(59, 2, index == 1);
  }
  Send(9);
  Send(59);
}

// No range check: index 9 sets bank 60 bit 1, and every other value clears it.
void ControlBandwidth_StKSetRing(uint8_t index) {
  S1(60, 1, index == 9);
  Send(60);
}

void RingMuxChannel_StKSetRing(uint8_t channel) {
  S4(61, channel);
  if (AfterH()) S1(61, 3, (channel & 8) == 0);
  Send(61);
}

void F2Input_StKSetRing(uint8_t input) {
  S1(55, 0, input == 2);
  S1(55, 2, input == 0);
  S1(55, 3, input == 1);
  Send(55);
}

void CurrOutInput_StKSetRing(uint8_t input) {
  S1(57, 1, input == 0);
  S1(57, 2, input == 1);
  Send(57);
}

// Input 2 sets bit 1 and input 1 sets bit 2; any other input clears both, on every board.
void ExternalInput_StKSetRing(uint8_t input) {
  S1(58, 1, input == 2);
  S1(58, 2, input == 1);
  Send(58);
}

void TRangeSwitches_StKSetRing(uint16_t bits) {
  S1(76, 2, (bits & 1) != 0);
  S1(76, 3, (bits & 2) != 0);
  Send(76);
}

void Remote_StKSetRing(bool on) {
  S1(56, 3, on);
  Send(56);
}

// Two banks, each sent right after its bit changes.
void OpenCellPotential_StKSetRing(bool on) {
  S1(54, 2, on);
  Send(54);
  S1(60, 3, on);
  Send(60);
}

void WorkingElectrode_StKSetRing(bool on) {
  S1(59, 0, on);
  Send(59);
}

void MuxPathSwitch_StKSetRing(bool on) {
  // Not inverted and not limited by board letter, unlike the disk setter.
  S1(54, 3, on);
  Send(54);
}

void ExternalPreAmplifier_StKSetRing(bool on) {
  S1(58, 0, on);
  Send(58);
}

void VoltageNotchFilter_StKSetRing(bool on) {
  S1(56, 0, !on);
  Send(56);
}

void CurrentNotchFilter_StKSetRing(bool on) {
  S1(57, 3, !on);
  Send(57);
}

void TestIntegrator_StKSetRing(bool on) {
  S1(55, 1, on);
  S1(60, 2, on);
  Send(55);
  Send(60);
}

void CurrF2HighQ_StKSetRing(bool on) {
  S1(56, 1, on);
  Send(56);
}

// DAC values pass through unchecked; the last two single setters and the four pair setters use
// SendDAC8.
void DiffAmpOffsetDac_StKSetRing(uint16_t value) { SendDAC12_StKSet(2, value); }
void HFCompDac_StKSetRing(uint16_t value) { SendDAC12_StKSet(44, value); }
void GainTrimDac_StKSetRing(uint16_t value) { SendDAC12_StKSet(45, value); }
void ProbeOffsetDac_StKSetRing(uint16_t value) { SendDAC12_StKSet(42, value); }
void CurrAmpOffsetDac_StKSetRing(uint16_t value) { SendDAC12_StKSet(43, value); }
void CMR1Dac_StKSetRing(uint16_t value) { SendDAC12_StKSet(14, value); }
void CMR2Dac_StKSetRing(uint16_t value) { SendDAC12_StKSet(15, value); }
void CMR3Dac_StKSetRing(uint16_t value) { SendDAC12_StKSet(3, value); }
void CurrF2OffsetDac_StKSetRing(uint16_t value) { SendDAC8_StKSet(46, value); }
void StimInOffsetDac_StKSetRing(uint16_t value) { SendDAC8_StKSet(47, value); }

void CurrF2Part1Dacs_StKSetRing(uint16_t value) {
  SendDAC8_StKSet(48, value);
  SendDAC8_StKSet(49, value);
}

void CurrF2Part2Dacs_StKSetRing(uint16_t value) {
  SendDAC8_StKSet(50, value);
  SendDAC8_StKSet(51, value);
}

void TFastDacs_StKSetRing(uint16_t first, uint16_t second) {
  SendDAC8_StKSet(73, first);
  SendDAC8_StKSet(72, second);
}

void TSlowDacs_StKSetRing(uint16_t first, uint16_t second) {
  SendDAC8_StKSet(75, first);
  SendDAC8_StKSet(74, second);
}

void OCPPreampOffset_StKSetRing(uint16_t value) { SendDAC8_StKSet(78, value); }
void OCP_WE_Offset_StKSetRing(uint16_t value) { SendDAC8_StKSet(79, value); }

bool IsPresent_StKSetRing() {
  // The probe routing is set through the ring setter and StKSet, then given 0.02 through
  // Wait_VelnorBoards before measuring.
  RingMuxChannel_StKSetRing(9);
  RingMuxPathOn_StKSet(true);
  Wait_VelnorBoards(0.02);
  const StatoState& s = State_StatoTypes;
  // Stimulus goes out on s.StimDac at amplitude 1.0, and the result is measured on s.MuxAdc.
  const double gain = (Gain_StKSetRing ? Gain_StKSetRing : NoGain)(s.StimDac, s.MuxAdc, 1.0);
  // Restored before the result is judged, from the live state rather than from values saved here.
  RingMuxPathOn_StKSet(s.K.RingMuxPathOn);
  RingMuxChannel_StKSetRing(s.K.RingMuxChannel);
  // fabs lets an inverted path count: -0.95 passes, while 1.25 and 0 fail.
  const double magnitude = std::fabs(gain);
  return magnitude >= 0.8 && magnitude <= 1.2;
}
