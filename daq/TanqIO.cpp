// Immediate DA, AD and digital access, clipping flags, input ranges, rest
// values and the conversion between volts and board units.
#include <cmath>

#include "core/Hooks.h"
#include "daq/LoxarDInterface.h"
#include "daq/LoxarDTools.h"
#include "daq/Tanq.h"
#include "daq/TanqDrivers.h"
#include "daq/TanqPrivate.h"

// Scratch space of 22 blocks of 18 samples, with block i starting at sample 18 × i. Block(i) does
// no bounds check, so i must stay within 0 to 21. ZeroDacs_Tanq also uses the blocks as its DA
// buffers (from block 0) and its AD buffers (blocks 20 and 21).
int16_t AdcBuffer[22 * 18];

namespace {

using namespace tanq_layer;

constexpr int32_t kBlock = 18;
// Sampling interval requested for the immediate reads. Sample_Tanq takes the interval by
// reference, so each caller passes a local copy of it.
constexpr double kReadInterval = 10.0e-6;

int16_t* Block(int32_t i) { return AdcBuffer + kBlock * i; }

// The DA codes 0 to 13 and the AD codes 0 to 21 give the same 14 and 22 channel limits that
// StartStimAndSample_Tanq checks.
bool ValidDac(int32_t code) { return code >= 0 && code <= 13; }
bool ValidAdc(int32_t code) { return code >= 0 && code <= 21; }

// Mean of samples 2 to 17 of a 17-sample run (the first is discarded).
int32_t SampleMean(int32_t code) {
  double interval = kReadInterval;
  Sample_Tanq(code, interval, Block(0), kBlock, 17);
  int32_t sum = 0;
  // Sums the 16 samples after the first; the integer division truncates toward zero, e.g. a sum of
  // -33 gives -2.
  for (int32_t k = 1; k < 17; ++k) sum += Block(0)[k];
  return sum / 16;
}

int32_t ClampUnits(double units) {
  if (units >= 32767.0) return 32767;
  if (units <= -32768.0) return -32768;
  return static_cast<int32_t>(std::lround(units));
}

}  // namespace

// Converts volts to DA units and writes back into volts the voltage those units stand for. Example
// with factor 3200: 1.0001 V gives 3200.32, which becomes 3200 units, and volts becomes 1.0. A NaN
// input gives 0 units and 0 V.
int32_t VoltsToDacUnits_Tanq(int32_t index, double& volts) {
  double factor = ValidDac(index) ? DacUnitsPerVolt_TanqBase[index] : 3200.0;
  // The negated test also catches a NaN factor, which then falls back to 3200 like an invalid
  // index does.
  if (!(factor > 0.0)) factor = 3200.0;
  int32_t units;
  if (std::isnan(volts))
    units = 0;
  else if (volts >= 0.0)
    units = volts >= MaxOutVolts_TanqBase ? 32767 : ClampUnits(volts * factor);
  else
    units = volts <= MinOutVolts ? -32768 : ClampUnits(volts * factor);
  volts = units / factor;
  return units;
}

// The integer units go through the double version, so both use the same factor and the same
// fallback.
double AdcUnitsToVolts_Tanq(int32_t index, int32_t units) { return AdcRealUnitsToVolts_Tanq(index, units); }

double AdcRealUnitsToVolts_Tanq(int32_t index, double units) {
  double factor = ValidAdc(index) ? AdcUnitsPerVolt_TanqBase[index] : 3200.0;
  return factor > 0.0 ? units / factor : units / 3200.0;
}

// Does nothing when TanqState is 0 or the code is outside 0 to 13. The value is truncated to
// int16. Loxar D gets eight equal samples. Tanq-H halts any run and sets the output through the
// framework. Other boards get one sample.
void SetDac_Tanq(int32_t index, int32_t value) {
  if (TanqState == 0 || !ValidDac(index)) return;
  FlushCache();
  int16_t v = static_cast<int16_t>(value);
  double interval = MinSamplingTime;
  switch (ActiveBoard) {
    case LoxarD_BoardKind: {
      int16_t samples[8];
      for (int16_t& s : samples) s = v;
      Stim_Tanq(index, interval, samples, 8);
      break;
    }
    case LoxarH_BoardKind:
      ForceHalt_Tanq();
      Result = LoxarH_SetDac(TanqData, ConvertToTanqHDacValue(index), v);
      if (Result != 0) ReportError();
      break;
    default:
      Stim_Tanq(index, interval, &v, 1);
      break;
  }
}

// Returns the rejected index itself on an invalid code, and 0 on success.
int32_t SetDacReal_Tanq(int32_t index, double volts) {
  if (!ValidDac(index)) return index;
  SetDac_Tanq(index, VoltsToDacUnits_Tanq(index, volts));
  return 0;
}

void SetDigital_Tanq(int32_t code, int32_t value) {
  if (code < 8 || code > 13) return;
  // Code 8 is recorded even when TanqState is 0, so ReadDigitalIO_Tanq and ReadAll_Tanq can report
  // it without hardware.
  if (code == 8) DigitalOutState = static_cast<int16_t>(value);
  if (TanqState == 0) return;
  if (ActiveBoard == LoxarH_BoardKind) {
    FlushCache();
    ForceHalt_Tanq();
    Result = LoxarH_SetDac(TanqData, ConvertToTanqHDacValue(code), static_cast<int16_t>(value));
    if (Result != 0) ReportError();
  } else {
    // SetDac_Tanq accepts codes 8 to 13, because ValidDac allows codes up to 13.
    SetDac_Tanq(code, value);
  }
}

void SetDigValue_Tanq(int32_t value) { SetDigital_Tanq(8, value); }
int16_t GetDigitalOutState_Tanq() { return DigitalOutState; }

bool ZeroDacs_Tanq() {
  DigitalOutState = 0;
  // Entries 0 to n-1 are the analog codes and entries n to n+5 are codes 8 to 13. Every first
  // sample is 0 except entries n+1 and n+3, which get 0x4000. The switch then chooses how many of
  // these entries are sent.
  int32_t n = NumberDacChannels_TanqBase < 8 ? NumberDacChannels_TanqBase : 8;
  int16_t daCodes[14], adCodes[2] = {0, 0};
  int16_t* daBuffers[14];
  int16_t* adBuffers[2] = {Block(20), Block(21)};
  for (int32_t i = 0; i < n + 6; ++i) {
    daCodes[i] = static_cast<int16_t>(i < n ? i : 8 + (i - n));
    daBuffers[i] = Block(i);
    Block(i)[0] = (i == n + 1 || i == n + 3) ? 0x4000 : 0;
  }
  int32_t daCount = n + 2, adCount = 1;
  switch (ActiveBoard) {
    case TanqA_BoardKind:
      // Tanq-A sends only the analog entries and code 8, and sets entry n (code 8) and
      // DigitalOutState to 0x4000.
      daCount = n + 1;
      Block(n)[0] = 0x4000;
      DigitalOutState = 0x4000;
      break;
    case LoxarH_BoardKind:
      if (ActiveUnits > 1) {
        daCount = n + 4;
        // With several units, entries n+2 and n+3 carry codes 11 and 12 instead of 10 and 11.
        daCodes[n + 2] = 11;
        daCodes[n + 3] = 12;
      }
      break;
    case LoxarD_BoardKind:
      daCount = ActiveUnits > 1 ? n + 6 : n + 3;
      if (ActiveUnits > 1) {
        adCount = 2;
        // The second AD code is the first channel of the second unit; for example, 16 AD channels
        // on 2 units give code 8.
        adCodes[1] = static_cast<int16_t>(NumberAdcChannels_TanqBase / ActiveUnits);
      }
      break;
    default:
      break;
  }
  double interval = MinSamplingTime;
  return PolyStimAndSample_Tanq(daCount, adCount, 1, 1, 1, daCodes, adCodes, interval, daBuffers, adBuffers);
}

void SetDacShift_Tanq(int32_t shift) {
  // Acts only on Tanq-B with LCA_Mode 2 and TanqState nonzero.
  if (ActiveBoard != TanqB_BoardKind || LCA_Mode != 2 || TanqState == 0) return;
  FlushCache();
  Result = LoxarB_SetDACShift(TanqData, shift);
}

// Returns 0 when TanqState is 0, for an invalid code and on a framework error, so 0 alone does not
// mean success.
int32_t ReadAdc_Tanq(int32_t code) {
  if (TanqState == 0 || !ValidAdc(code)) return 0;
  FlushCache();
  if (ActiveBoard == LoxarH_BoardKind) {
    ForceHalt_Tanq();
    int32_t value = 0;
    Result = LoxarH_ReadAdc(TanqData, ConvertToTanqHAdcValue(code), value);
    if (Result != 0) {
      ReportError();
      return 0;
    }
    return value;
  }
  return SampleMean(code);
}

double ReadAdcReal_Tanq(int32_t code) { return AdcUnitsToVolts_Tanq(code, ReadAdc_Tanq(code)); }

int16_t ReadDigital_Tanq(int32_t code) {
  if (TanqState == 0 || !ValidAdc(code)) return 0;
  FlushCache();
  // Cleared first, so the result is 0 whenever nothing writes the sample.
  AdcBuffer[0] = 0;
  if (ActiveBoard == LoxarH_BoardKind) {
    ForceHalt_Tanq();
    int32_t value = 0;
    Result = LoxarH_ReadAdc(TanqData, ConvertToTanqHAdcValue(code), value);
    if (Result != 0) {
      ReportError();
      return 0;
    }
    AdcBuffer[0] = static_cast<int16_t>(value);
  } else {
    double interval = kReadInterval;
    Sample_Tanq(code, interval, AdcBuffer, kBlock, 1);
  }
  return AdcBuffer[0];
}

uint16_t ReadDigitalIO_Tanq() {
  // Without hardware, the last value set on code 8 is returned.
  if (TanqState == 0) return static_cast<uint16_t>(DigitalOutState);
  return static_cast<uint16_t>(ReadDigital_Tanq(16));
}

bool ReadAll_Tanq(double* volts, int32_t last, int16_t* digital, double interval) {
  // last is clamped to 21 and to the channel count; a negative value becomes -1, which reads only
  // the digital words. digital needs 1 entry on Tanq-A/B and 2 otherwise. The outputs are zeroed
  // before any read.
  if (TanqState == 2 || volts == nullptr || digital == nullptr) return false;
  if (last > 21) last = 21;
  if (last > NumberAdcChannels_TanqBase - 1) last = NumberAdcChannels_TanqBase - 1;
  if (last < 0) last = -1;
  int32_t words = IsTanqAB() ? 1 : 2;
  for (int32_t i = 0; i <= last; ++i) volts[i] = 0.0;
  for (int32_t k = 0; k < words; ++k) digital[k] = 0;
  if (TanqState == 0) {
    digital[0] = DigitalOutState;
    return true;
  }
  ForceHalt_Tanq();
  FlushCache();
  if (ActiveBoard == LoxarH_BoardKind) {
    int16_t channels[24];
    // Channels 0 to last, then codes 16 and 17. The framework leaves raw units in volts, which the
    // loop below converts.
    int32_t count = last + 3;
    for (int32_t i = 0; i <= last; ++i) channels[i] = static_cast<int16_t>(ConvertToTanqHAdcValue(i));
    channels[last + 1] = static_cast<int16_t>(ConvertToTanqHAdcValue(16));
    channels[last + 2] = static_cast<int16_t>(ConvertToTanqHAdcValue(17));
    Result = LoxarH_ReadAll(TanqData, count, channels, volts, digital);
    bool ok = Result == 0;
    if (!ok) ReportError();
    for (int32_t i = 0; i <= last; ++i) volts[i] = AdcRealUnitsToVolts_Tanq(i, volts[i]);
    return ok;
  }
  int16_t adCodes[24];
  int16_t* adBuffers[24];
  int32_t count = last + 1 + words;
  for (int32_t i = 0; i < count; ++i) {
    // For example, last 3 with 2 words gives codes 0 to 3, 16 and 17 in blocks 0 to 5. Each analog
    // value is the mean of samples 1 to 16 of its block, computed in double without truncation.
    adCodes[i] = static_cast<int16_t>(i <= last ? i : 16 + (i - last - 1));
    adBuffers[i] = Block(i);
  }
  if (!PolyStimAndSample_Tanq(0, count, 0, 17, 0, nullptr, adCodes, interval, nullptr, adBuffers)) return false;
  for (int32_t i = 0; i <= last; ++i) {
    double sum = 0.0;
    for (int32_t k = 1; k < 17; ++k) sum += Block(i)[k];
    volts[i] = AdcRealUnitsToVolts_Tanq(i, sum / 16.0);
  }
  // Each digital word is the first sample of its block.
  for (int32_t k = 0; k < words; ++k) digital[k] = Block(last + 1 + k)[0];
  return true;
}

uint32_t ReadClippingAndClear_Tanq() {
  if (TanqState == 0) return 0;
  FlushCache();
  uint32_t bits = 0;
  switch (ActiveBoard) {
    case TanqA_BoardKind:
    case TanqB_BoardKind: {
      bool clipping = false;
      Result = ActiveBoard == TanqA_BoardKind ? LoxarA_IsClipping(TanqData, clipping)
                                              : LoxarB_IsClipping(TanqData, clipping);
      if (Result == 0 && clipping) bits = 1;
      break;
    }
    case LoxarH_BoardKind: {
      int32_t raw = 0;
      Result = LoxarH_GetClipping(TanqData, raw);
      // Bits 0 to 3 of raw stay in place and bits 16 to 19 move to bits 4 to 7. For example, raw
      // 0x30005 gives 0x35.
      if (Result == 0) bits = (static_cast<uint32_t>(raw) & 0xFu) | ((static_cast<uint32_t>(raw) >> 12) & 0xF0u);
      break;
    }
    default: {
      uint16_t clipping = 0;
      Result = ReadClippingAndClear_LoxarDInterface(clipping);
      // On Loxar D the word is returned as it is, even when Result reports an error.
      bits = clipping;
      break;
    }
  }
  if (Result != 0) ReportError();
  return bits;
}

uint8_t SetInputRange_Tanq(int32_t row, uint8_t range) {
  if (row < 0 || row >= NumberAdcChannels_TanqBase || row > 21) return 0;
  // row is mapped to a board channel through AdcMappings.
  int32_t b = AdcMappings[row];
  if (ActiveBoard == TanqB_BoardKind && TanqState <= 1) {
    static const double kGain[4] = {1.0, 2.0, 5.0, 10.0};
    FlushCache();
    // Ranges above 3 become 0. Range 2 gives 3200 × 5 = 16000 units per volt.
    if (range > 3) range = 0;
    AdcUnitsPerVolt_TanqBase[b] = 3200.0 * kGain[range];
    AdcRanges[b] = range;
    // The whole AdcRanges array is sent only when TanqState is 1; at state 0 the range is only
    // stored.
    if (TanqState == 1) {
      Result = LoxarB_SetRange(TanqData, AdcRanges);
      if (Result != 0) ReportError();
    }
  }
  // Boards other than Tanq-B always return 0.
  return ActiveBoard == TanqB_BoardKind ? static_cast<uint8_t>(AdcRanges[b]) : 0;
}

void ResetUSB_Tanq() {
  if (ActiveBoard != LoxarD_BoardKind || TanqState == 0) return;
  ForceHalt_Tanq();
  FlushCache();
  Result = ResetUSB_LoxarDInterface();
  if (Result != 0) {
    ReportError();
    // A failed reset shuts the layer down.
    Shutdown_Tanq();
  }
}

void JoinUnits_Tanq() {
  if (ActiveBoard == LoxarD_BoardKind) {
    bool cancelled = false;
    DoJoinUnits_LoxarDTools(cancelled, false);
  } else {
    WriteLine_Hooks("\"Join Units\" is not supported by this interface");
  }
}

void SplitUnits_Tanq() {
  if (ActiveBoard == LoxarD_BoardKind) {
    DoSplitUnits_LoxarDTools(false);
  } else {
    WriteLine_Hooks("\"Split Units\" is not supported by this interface");
  }
}
