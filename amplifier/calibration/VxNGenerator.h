// The test signal generator of the amplifier self test: a square wave with
// an oscilloscope trigger pulse for looking at a signal path from outside,
// the gain of an integrating path from a square wave, and the time course
// of an amplifier switch recorded while its command words go out through
// the amplifier command port. Every run blocks until the board is done.
#pragma once
#include <cstdint>

constexpr int32_t kPoints_VxNGenerator = 8000;

// Channels of the last generator run (-1 until the first); the trigger
// channel as the caller gave it, which may be negative.
extern int32_t GeneratorDac_VxNGenerator;
extern int32_t GeneratorTrigDac_VxNGenerator;
// The generator and the trigger waveform; after a run the first holds the
// samples of the second AD entry.
extern int16_t GenArray_VxNGenerator[2][kPoints_VxNGenerator];

void InitModule_VxNGenerator();
// Two periods of a square wave of the amplitude (half-period points / 4)
// on generatorDac, returning to 0 at sample points, and a single 5 V pulse
// at sample points/2 - points/32 + 1 on channel |triggerDac|, while both AD
// entries sample adcChannel at twice the interval: points + 1 samples into
// data (which holds dataLength values). FALSE when the board failed, and
// without a run for points that are not a positive multiple of 4 below
// 8000, or a data array too short.
bool StimAndSample_VxNGenerator(int32_t generatorDac, int32_t triggerDac, int32_t adcChannel, double amplitude,
                                double sampleInterval, int32_t points, int16_t* data, int32_t dataLength);
// Halts the board and sets the generator channel and a trigger channel
// that is not negative to 0 V; only the halt before the first run.
void Stop_VxNGenerator();
// Volts per second at the output per volt of square-wave amplitude at the
// input of an integrating path; 1e-10 for amplitude 0, with no output.
double TriangleGain_VxNGenerator(int32_t dac, int32_t adcChannel, double amplitude);
// count samples of adcChannel at the interval while the command port takes
// one word per sample: index x 256 + value with bits 15 and 14 set, at
// position with bit 14 clear. The samples replace the words in data; FALSE
// and no run for a count outside 1..8000 or above dataLength.
bool SwitchTimeCourse_VxNGenerator(int16_t switchIndex, int32_t switchPosition, int16_t value, int32_t adcChannel,
                                   double sampleInterval, int32_t count, int16_t* data, int32_t dataLength);
