// The machinery every amplifier self test shares: the bracket of a test
// run, the pause point after each measurement with its oscilloscope test
// signal, the multiplexer reference and the corrections taken from it, the
// standard DC transfer measurement, the multiplexer test itself, the
// filter-1 settings tested, the name of the range file and the start of the
// self-test modules. Also the version text every protocol carries and the
// nominal C-fast table noise.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "measure/Protocol.h"

// "Version " followed by the amplifier software version.
extern char RangeVersion_VxNTester[40];
// The current noise of the C-fast table's blocks with its limits: medium
// range at 10 kHz, medium range at 30 kHz, high range at 30 kHz.
extern TestValue Nominal_VxNMakeAuto[3];
// The multiplexer reference of the last CheckMux_VxNTester, by
// configuration: 0 offset reference, 1 the same with x64 gain, 2 the test
// DAC straight to the multiplexer, 3 the same with x64 gain.
extern TransferTest MuxTransfer_VxNTester[4];
// Working arrays of the chirp measurements and the samples of a pause.
extern float ChirpArray_VxNTester[1026];
extern float BigChirp_VxNTester[4098];
extern int16_t IntArray_VxNTester[4098];
extern int16_t DisplayData_VxNTester[1026];

// What a test run changes and gives back at its end.
struct RunBracket_VxNTester {
  bool testerMode;
  bool timedRangeSwitch;
  bool scaling;
};

void InitModule_VxNTester();
// Starts the self-test modules: the version text, then the spectrum,
// generator, test window, test-control, results, calibration, HF
// calibration, C-fast table and protocol modules.
void InitAllModules_VxNTester();
// Installs the state writer; tester mode on, timed range switching off,
// the interface's scaling on, the former settings into the bracket.
void SetStart_VxNTester(RunBracket_VxNTester& bracket);
// The interface's scaling, tester mode and timed range switching as the
// bracket holds them; the state writer stays installed.
void SetEnd_VxNTester(const RunBracket_VxNTester& bracket);
// The pause after a measurement: without pausing it only stops the
// generator and polls for an abort; with pausing it waits for Continue or
// Abort, putting out the test signal (amplitude in volts on the DA channel,
// sampled at the interval, plotted for the expected gain) while the
// generator switch is on. FALSE: the user aborted, the test stops at once.
bool TestSignal_VxNTester(int32_t dac, int32_t adc, double amplitude, double sampleInterval, double expectedGain);
// value minus the multiplexer offset of the reference.
void CorrectMuxOffset_VxNTester(double& value);
// The gain and offset of the path under test alone from a multiplexer
// reading: Gain / G2, then Offset - O0 - Gain x (O2 - O0).
void CorrectGainAndOffset_VxNTester(TransferTest& t);
// The same for AC gains: Gain / G2, Offset - O0.
void CorrectACGainAndOffset(TransferTest& t);
// The standard DC transfer measurement from dac to adc (offset and noise at
// DA 0, square-wave gain at 5 V) and its protocol entry; corrected by the
// reference when mux.
void GetAndWrite_VxNTester(int32_t dac, int32_t adc, TransferTest& t, bool testDac, bool mux);
// A DAC's span read on the multiplexer input adc: Max at 4095, Min at 0
// and Offset at 2048, each wait seconds after the setting; Noise the
// largest of the three.
void MeasureDacSpan_VxNTester(void (*setDac)(int32_t), double wait, int32_t adc, SpanTest& span);
// The multiplexer test in its four configurations, written to the protocol
// when write; FALSE when the user aborted or the DA-to-multiplexer gain is
// outside 0.7..1.4.
bool Mux_VxNTester(TransferTest entries[4], bool write);
// The direct DA-to-multiplexer gain the multiplexer test accepts: 0.7..1.4.
bool MuxGainOk_VxNTester(double gain);
// The multiplexer test into the reference, without pauses and unwritten.
bool CheckMux_VxNTester();
// 2 on boards with the reference gain trim, else 3.
int32_t LastF1Filter_VxNTester();
// prefix, the amplifier software version (up to 8 characters), every "."
// turned into "x", then ".VXA".
void MakeRangesName_VxNTester(StrIn prefix, StrOut name);

struct VxNResults;

// ---- filter 2 and the test integrator ----
// Which filter 2 the board carries, from the Q of its section 2 at DAC 100
// with high Q: TRUE (the original one) when Q < 1.
bool IsF2Orig_VxNTester(double& q);
// Filter 2: its kind into the scale record, then the multiplexer source,
// the Vmon filter (boards with the extended stimulus range), six responses
// and the offset DAC's span into the results, written to the protocol.
// FALSE: the multiplexer reference failed or the user aborted.
bool Filter2_VxNTester(VxNResults& results);
// The test integrator's outputs through the 1 pF and 10 pF paths and its
// auto-zero response (about 100 s); ends in mode 1 with the test DAC path
// open.
bool Integrator_VxNTester(VxNResults& results);

// ---- the current monitor, the stimulus path, C-fast and C-slow ----
// Each test starts from the power-on state and the multiplexer reference,
// writes its sections to the protocol and pauses after each measurement;
// FALSE when the reference failed or the user aborted (the board then stays
// as it was at that moment).
// Filter 1, the probe offset DAC, the slow taus, HF compensation and gain,
// the probe to monitor 1, the output amplifier's gains and filter, the
// filter-2 paths and the clipping levels.
bool CurrentMonitor_VxNTester(VxNResults& results);
// The stimulus buffer, scale DACs, stimulus DAC and filter, G-leak, the
// reference (doubled on boards with the extended stimulus range), the Vp
// offset DAC, the 10 pF injection and, without the reference gain trim,
// the Rs compensation with its two time constants.
bool StimulusPath_VxNTester(VxNResults& results);
// The current-clamp test that fits the board's options.
bool CCTest_VxNTester(VxNResults& results);
// The C-fast stages at 10 pF (and 100 pF on boards with the extended
// C-fast range), the C-fast delays, C-slow, G-series, the Rs fraction and
// the C-slow injection capacitors.
bool CFastAndSlow_VxNTester(VxNResults& results);
