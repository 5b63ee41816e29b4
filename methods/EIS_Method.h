// Impedance spectroscopy as a protocol event: the frequency grid, the
// timing of each frequency, the check of the event's parameters, the
// total-length text, one frequency per repetition of the REPEAT named
// "EIS" (the sequence "EIS" with its lock-in stimulus and results, the
// analysis method "EIS" of Nyquist and Bode plots, auto ranging before the
// scan and between frequencies), and the impedance calibration: the
// calibration protocol, its lines, the ".EIS" file and the correction
// table that sets the lock-in's manual phase and attenuation.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/Strings.h"
#include "protocols/ProtMethodParams.h"

struct Stimulation;
struct TraceRecord;

constexpr double MinFrequency_EIS_Method = 0.001;
constexpr int32_t MaxGridPoints_EIS_Method = 1000;
constexpr int32_t MaxAutoRangePoints_EIS_Method = 1024;

// The highest frequency: 12500 Hz with an AD board of kind 0, else 25000 Hz.
double MaxFrequency_EIS_Method();

// List index 0..6 to 1, 2, 5, 10, 20, 50, 100; any other index to 10.
int32_t FreqPerDecade_to_Integer_EIS_Method(int32_t index);
// The inverse; any other number to 3.
int32_t FreqPerDecade_to_Enumeration_EIS_Method(int32_t number);

// The grid of equal steps in log10(f) from the start to the end frequency:
// its points (0 when the frequencies are no positive numbers), the first
// exponent and the signed step in decades (0 for a single point).
int32_t Grid_EIS_Method(const EISParams& p, double& first, double& step);
// Grid point i (0-based) in Hz.
double GridFrequency_EIS_Method(const EISParams& p, int32_t i);

// What measuring one wanted frequency takes: the sample interval on the
// interface's clock, the points per cycle (a multiple of 4), the cycle, the
// adjusted frequency that is measured and the measuring time.
struct EISTiming {
  double interval = 0.0;
  int32_t points = 0;
  double cycle = 0.0;
  double frequency = 0.0;
  double duration = 0.0;
};
EISTiming Timing_EIS_Method(const EISParams& p, double frequency);

// Distinct adjusted frequencies of the scan and its length in seconds
// (0 and 0 for a grid above 1000 points); with write the list goes to the
// Notebook.
int32_t CountFrequencies_EIS_Method(const EISParams& p, bool write, double& length);

// Clamps and corrects p in place (the editor items it changed redrawn);
// commandPort: a potentiostat on the command port (amplifier family 0);
// ranges: the potentiostat's current ranges. The grid's points.
int32_t CheckParams_EIS_Method(EISParams& p, bool commandPort, int32_t ranges);
// The total-length text; "--:--:--" without an event or frequencies.
void GetTotLength_EIS_Method(const EISParams* p, int32_t ranges, StrOut text);

// Item procedures of the protocol editor's EIS pane.
void CheckInput_EIS_Method();
void SetFreqPerDecade_EIS_Method(int32_t index);
// The list index for the current event's number, also written to editor item 413.
int32_t UpdateFreqPerDecade_EIS_Method();
// The total-length text into editor item 422.
void UpdateTotLength_EIS_Method();
// The Control window's timer tick while a protocol runs.
void UpdateTimeTic_EIS_Method();

// The display slots of the measured traces: current monitor, voltage
// monitor, lock-in Real(Y), Imag(Y), Admit(Y), Phase, Real(Z), Imag(Z),
// Imp|Z|.
extern int32_t TraceCounts_EIS_Method[9];
void FindTraceCounts_EIS_Method();

// The sequence "EIS" for grid point index (NIL after its alert).
Stimulation* BuildSequence_EIS_Method(EISParams& p, int32_t index);
// One repetition of the "EIS" loop: the sequence of the next frequency;
// methodIndex := the event's entry in the method store. NIL: the event fails.
Stimulation* StartSequence_EIS_Method(ProtocolEvent* event, int32_t& methodIndex);
bool CreateAnalysis_EIS_Method(ProtocolEvent* event);
void AfterSweepAcquisition_EIS_Method();
void AfterSeriesAcquisition_EIS_Method();
void AfterBreak_EIS_Method();
void InitModule_EIS_Method();

// ---- calibration (EIS_MethodCalibration.cpp) --------------------------------------

// 512 rows: frequency, phase per range index 0..9, attenuation per range
// index 0..9.
constexpr int32_t kRows_EIS_Method = 512;
constexpr int32_t kColumns_EIS_Method = 21;
using EISCalibrationTable = double[kRows_EIS_Method][kColumns_EIS_Method];
extern EISCalibrationTable CalibrationTable_EIS_Method;
bool TableLoaded_EIS_Method();
bool TableInUse_EIS_Method();

// The lock-in's manual correction (phase in degrees, attenuation); the
// default writes the settings, the lock-in window installs its own.
extern void (*ManualCorrection_EIS_Method)(double phase, double attenuation);
// The "LockIn Configuration" window shows the settings anew; default nothing.
extern void (*RefreshLockIn_EIS_Method)();

// The potentiostat menu's "calibrate impedance": builds and starts the
// protocol "EIS_Calibrate".
void Calibrate_EIS_Method();
// The protocol runner ended a loop: the end of "EIS_Calibrate" stores the file.
void EndRepeat_EIS_Method(ProtocolEvent* repeat);
// The table of the live amplifier (trace NIL) or of a trace's potentiostat.
void LoadCalibration_EIS_Method(const TraceRecord* trace);
// The first row whose frequency is not above 1.001 x frequency; the last
// row when all are.
int32_t LookupRow_EIS_Method(double frequency);
// The table row for the frequency and range index into the lock-in.
void GetCalibrationCorrection_EIS_Method(const EISParams& p, double frequency, int32_t rangeIndex);

// The file of an amplifier: common path, name, "_", serial, ".EIS".
void CalibrationFileName_EIS_Method(const TraceRecord* trace, StrOut path);
// One line of the file: counter, frequency, then a pair per range.
void CalibrationLine_EIS_Method(int32_t counter, double frequency, StrOut line);
void AppendCalibrationPair_EIS_Method(double phase, double attenuation, StrOut line);
// The lines of buffer into the table with ranges pairs a line; FALSE after
// the alert naming what failed (the table is then not usable).
bool ConvertCalibration_EIS_Method(BufferHandle buffer, int32_t ranges);
// Writes the lines of buffer to path through the safe save; 0 or the error.
int32_t StoreCalibration_EIS_Method(BufferHandle buffer, StrIn path);
// Called from the first repetition of a calibration scan (the range step's
// set-up); FALSE ends the repetition.
bool SetupCalibrationStep_EIS_Method(ProtocolEvent* event, int32_t eventPosition, bool& firstStep);
void InitCalibration_EIS_Method();
