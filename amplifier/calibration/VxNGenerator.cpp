/*
 * Drives the board through three self-test runs. The first puts out a square wave and a trigger
 * pulse while two AD entries sample. The second gets the gain of an integrating path from an
 * averaged square wave. The third records an amplifier switch's time course while its command
 * words go out through the command port. Each generator run rebuilds both waveform rows of
 * GenArray and records its two channels in globals, which Stop_VxNGenerator later sets to 0 V.
 */
#include "amplifier/calibration/VxNGenerator.h"

#include <cmath>
#include <cstring>

#include "daq/Tanq.h"
#include "measure/ADMeasure.h"

int32_t GeneratorDac_VxNGenerator = -1;
int32_t GeneratorTrigDac_VxNGenerator = -1;
int16_t GenArray_VxNGenerator[2][kPoints_VxNGenerator];

namespace {

constexpr int16_t kCommandPort = 9;
// The second AD entry lands here and is copied into the generator buffer
// after the run, so that no buffer is both put out and sampled into.
int16_t Second[kPoints_VxNGenerator];
int16_t Words[kPoints_VxNGenerator];

}  // namespace

void InitModule_VxNGenerator() {
  GeneratorDac_VxNGenerator = -1;
  GeneratorTrigDac_VxNGenerator = -1;
}

bool StimAndSample_VxNGenerator(int32_t generatorDac, int32_t triggerDac, int32_t adcChannel, double amplitude,
                                double sampleInterval, int32_t points, int16_t* data, int32_t dataLength) {
  Halt_Tanq();
  GeneratorDac_VxNGenerator = generatorDac;
  GeneratorTrigDac_VxNGenerator = triggerDac;
  // The channels are recorded before the checks, so Stop_VxNGenerator zeroes them even after a
  // rejected call. points must split into four equal quarters, and points + 1 values are put out
  // and sampled, hence the strict bound below 8000 and dataLength >= points + 1.
  if (points <= 0 || points % 4 != 0 || points >= kPoints_VxNGenerator || data == nullptr || dataLength < points + 1)
    return false;
  const int32_t q = points / 4;
  if (!std::isfinite(amplitude)) amplitude = 0.0;
  const int32_t a = VoltsToDacUnits_Tanq(generatorDac, amplitude);
  int16_t* wave = GenArray_VxNGenerator[0];
  int16_t* trigger = GenArray_VxNGenerator[1];
  // The quarter index i / q alternates the sign. With points 8 and q 2, i = 0..7 gives
  // +a,+a,-a,-a,+a,+a,-a,-a, which is two periods.
  for (int32_t i = 0; i < 4 * q; ++i) wave[i] = static_cast<int16_t>((i / q) % 2 == 0 ? a : -a);
  // The extra final sample brings the generator output back to 0 after the run.
  wave[points] = 0;
  const int32_t trigChannel = triggerDac < 0 ? -triggerDac : triggerDac;
  std::memset(trigger, 0, sizeof(int16_t) * (points + 1));
  double five = 5.0;
  // With points 800, q is 200 and the pulse lands at 400 - 25 + 1 = 376. Every other trigger
  // sample stays 0 from the memset.
  trigger[2 * q - (2 * q) / 16 + 1] = static_cast<int16_t>(VoltsToDacUnits_Tanq(trigChannel, five));
  const int16_t daCodes[2] = {static_cast<int16_t>(generatorDac), static_cast<int16_t>(trigChannel)};
  const int16_t adCodes[2] = {static_cast<int16_t>(adcChannel), static_cast<int16_t>(adcChannel)};
  int16_t* const daBuffers[2] = {wave, trigger};
  int16_t* const adBuffers[2] = {data, Second};
  double interval = 2.0 * sampleInterval;
  const bool ok =
      PolyStimAndSample_Tanq(2, 2, points + 1, points + 1, 7, daCodes, adCodes, interval, daBuffers, adBuffers);
  // The copy happens whether or not the board call succeeded, so row 0 no longer holds the
  // stimulus after any run.
  std::memcpy(wave, Second, sizeof(int16_t) * (points + 1));
  return ok;
}

void Stop_VxNGenerator() {
  Halt_Tanq();
  if (GeneratorDac_VxNGenerator >= 0) SetDacReal_Tanq(GeneratorDac_VxNGenerator, 0.0);
  if (GeneratorTrigDac_VxNGenerator >= 0) SetDacReal_Tanq(GeneratorTrigDac_VxNGenerator, 0.0);
}

double TriangleGain_VxNGenerator(int32_t dac, int32_t adcChannel, double amplitude) {
  if (amplitude == 0.0 || !std::isfinite(amplitude)) return 1e-10;
  const int32_t a = VoltsToDacUnits_Tanq(dac, amplitude);
  if (amplitude == 0.0) return 1e-10;  // quantised to nothing
  constexpr int32_t kHalf = 50, kCycles = 10, kPoints = 1200;
  // Ten cycles of 50 points high and 50 low are sampled at 1e-4 s for 1200 points. The DAC is put
  // back to 0 V before averaging.
  MakeSquareWave_ADMeasure(a, kHalf, kCycles, StimArray_ADMeasure, kHigh_ADMeasure);
  double interval = 1e-4;
  StimAndSample_Tanq(dac, adcChannel, interval, StimArray_ADMeasure, DataArray_ADMeasure, kHigh_ADMeasure + 1,
                     kPoints);
  SetDacReal_Tanq(dac, 0.0);
  AverageCycles_ADMeasure(kHalf, kCycles, DataArray_ADMeasure, SumArray_ADMeasure, AvgArray_ADMeasure);
  const int32_t* s = SumArray_ADMeasure;
  // Within the summed period, s[37]-s[12] is the change over 25 points of the first half and
  // s[87]-s[62] the change over 25 points of the second half. Their difference spans 50 intervals
  // of 1e-4 s in each of 10 cycles. So dividing by 10 × amplitude × 5e-3 s gives volts per second
  // per volt.
  const double d = (static_cast<double>(s[37]) - s[12]) - (static_cast<double>(s[87]) - s[62]);
  const double volts = AdcRealUnitsToVolts_Tanq(adcChannel, d);
  return volts / (kCycles * amplitude * 1e-4 * kHalf);
}

bool SwitchTimeCourse_VxNGenerator(int16_t switchIndex, int32_t switchPosition, int16_t value, int32_t adcChannel,
                                   double sampleInterval, int32_t count, int16_t* data, int32_t dataLength) {
  if (count < 1 || count > kPoints_VxNGenerator || data == nullptr || dataLength < count) return false;
  // switchIndex fills the high byte and value the low byte. Index 3 with value 5 gives 0x0305,
  // which is put out as 0xC305, and as 0x8305 at switchPosition.
  const uint16_t word = static_cast<uint16_t>(switchIndex * 256 + value);
  for (int32_t i = 0; i < count; ++i) data[i] = static_cast<int16_t>(word | 0xC000u);
  if (switchPosition >= 0 && switchPosition < count)
    data[switchPosition] = static_cast<int16_t>((word | 0x8000u) & ~0x4000u);
  // The words are copied to Words because data is also the destination of the samples.
  std::memcpy(Words, data, sizeof(int16_t) * count);
  double interval = sampleInterval;
  StimAndSample_Tanq(kCommandPort, adcChannel, interval, Words, data, dataLength, count);
  return true;
}
