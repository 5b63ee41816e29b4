// The image of the 48 hardware words of an amplifier board (14 eight-bit
// DACs, 10 twelve-bit DACs, 24 four-bit switch words) and the setters that
// change the image first and then send the command words that make the
// board take the new value.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// Word indices run 0..47, which fits the six address bits of a command word.
constexpr int32_t kWords_VxNSet = 48;

// Holds the value last set for each word, whether or not it reached the board.
extern uint16_t SwitchState_VxNSet[kWords_VxNSet];
// Nothing reaches the board until this is set; InitModule_VxNSet resets it to false.
extern bool SendToHardware_VxNSet;
extern bool DebugWrite_VxNSet;

// Clears the image and both flags without sending anything. Calling it after InitHardware_VxNSet
// would leave the image out of step with the board.
void InitModule_VxNSet();

// 0: 8-bit DAC, 1: 12-bit DAC, 2: switch word, 3: free word, 4: no word.
int32_t IC_Kind_VxNSet(int32_t index);
void IC_Name_VxNSet(int32_t index, StrOut text);
// Replaces text with the label, then appends "[index]" and the stored value right-justified in
// five characters.
void DacToString_VxNSet(int32_t index, StrOut text);
// Like DacToString_VxNSet, but appends letters A..D for the set bits 0..3 in place of the value.
void SwitchToString_VxNSet(int32_t index, StrOut text);
void WriteDac_VxNSet(int32_t index);
void WriteSwitch_VxNSet(int32_t index);
// Dumps DAC i beside switch word i + 24, then the selector state when selectors exist.
void WriteState_VxNSet();

// Builds a word without touching the image or the hardware.
uint16_t ByteToSend_VxNSet(int32_t index, int32_t byte);
// Returns the same word for both indexes of an even/odd pair.
uint16_t SwitchValueToSend_VxNSet(int32_t index);
void SendDAC8_VxNSet(int32_t index, int32_t value);
// Sends four words for one value, all addressed to the even index of the pair.
void SendDAC12_VxNSet(int32_t index, int32_t value);
void SendSwitchValue_VxNSet(int32_t index);
// Changes the image only; a send must follow.
void Set1Switch_VxNSet(int32_t index, int32_t bit, bool on);
// Keeps only the low nibble of value.
void Set4Switches_VxNSet(int32_t index, int32_t value);

// Single-control switch setters.
void ProbeResistor_VxNSet(int32_t flags);
void ProbeSpeed_VxNSet(bool on);
void BathSense_VxNSet(bool on);
void F2ImonBypass_VxNSet(bool on);
void CFastHigh_VxNSet(bool on);
void VrefX2_VxNSet(bool on);
void TestDacToProbeOut_VxNSet(bool on);
void TRangeSwitches_VxNSet(int32_t flags);
void HFCompSwitches_VxNSet(int32_t flags);
void TestDacToOutputAmp_VxNSet(bool on);
void Filter1_VxNSet(int32_t index);
void OutputFilter_VxNSet(int32_t flags);
void TestDacOutAmpShunt_VxNSet(bool on);
void OutputAmpGain_VxNSet(int32_t gain);
void Filter2Source_VxNSet(bool first, bool second, bool third);
void StimSource_VxNSet(int32_t source);
void StimFilter_VxNSet(bool on);
void ExtCCStim_VxNSet(bool on);
void VmonX100_VxNSet(bool on);
void CCFastSpeed_VxNSet(bool fast);
void LowGainCClamp_VxNSet(bool on);
void GentleSwitch_VxNSet(bool on);
void RsCompOn_VxNSet(bool on);
void RefGainTrimOn_VxNSet(bool on);
void GLeakSwitch_VxNSet(int32_t on);
void RsCompSwitch_VxNSet(int32_t on);
void RsCompSlow_VxNSet(bool on);
void CSlowInjCaps_VxNSet(int32_t flags);
void TestIntInjCaps_VxNSet(int32_t flags);
void CFastAmp1Switches_VxNSet(int32_t flags);
void CSlowSwitches_VxNSet(int32_t code);
void GSeriesSwitches_VxNSet(int32_t flags);
void TestIntegratorSource_VxNSet(int32_t flags);
void MuxGainx64_VxNSet(bool on);
void Filter2HighQ_VxNSet(bool on);
void CFastAmp2Switches_VxNSet(int32_t code);
void CFastTau2Switches_VxNSet(int32_t code);
void MuxChannel_VxNSet(int32_t channel);
void CCTrackTau_VxNSet(int32_t tau);
void VxNBoardLatch_VxNSet(int32_t board);
void TestDacOut_VxNSet(bool on);
void QMuxAdc_VxNSet(bool on);
void ExtensionEEPROMSelect_VxNSet(bool on);
void EEPROMDataPath_VxNSet(bool on);
void EEPROMSelect_VxNSet(bool on);
void CCMode_VxNSet(bool on);
void CCScale_VxNSet(int32_t flags);

// DAC setters.
void TFastDacs_VxNSet(int32_t a, int32_t b);
void TSlowDacs_VxNSet(int32_t a, int32_t b);
void StimScaleDacs_VxNSet(int32_t a, int32_t b);
void F2OffsetDac_VxNSet(int32_t value);
void CSlowFractionDac_VxNSet(int32_t value);
void CFastAmp2Dac_VxNSet(int32_t value);
void CFastAmp1Dac_VxNSet(int32_t value);
void F2Part1Dacs_VxNSet(int32_t value);
void F2Part2Dacs_VxNSet(int32_t value);
void CCTrackDac_VxNSet(int32_t value);
void CCOffsetDac_VxNSet(int32_t value);
void VpOffsetDac_VxNSet(int32_t value);
void ProbeOffsetDac_VxNSet(int32_t value);
void HFCompDac_VxNSet(int32_t value);
void GainTrimDac_VxNSet(int32_t value);
void CSlowDac_VxNSet(int32_t value);
void GSeriesDac_VxNSet(int32_t value);
void GLeakDac_VxNSet(int32_t value);
void RsCompDac_VxNSet(int32_t value);
void RefGainTrimDac_VxNSet(int32_t value);

void InitHardware_VxNSet();
void InitFree_VxNSet();
