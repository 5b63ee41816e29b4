// Impedance spectroscopy: the check of the event's parameters, the
// frequencies-per-decade list and the total-length text.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "protocols/ProtMethodParams.h"

constexpr double MaxFrequency_EIS_Method = 25000.0;
constexpr int32_t MaxSamplePoints_EIS_Method = 1 << 20;
// Samples per second of a sweep (the interface's rate); default 100 kHz.
extern double (*SampleRate_EIS_Method)();

// List index 0..6 to 1, 2, 5, 10, 20, 50, 100; any other index to 10.
int32_t FreqPerDecade_to_Integer_EIS_Method(int32_t index);
// The inverse; any other number to 3.
int32_t FreqPerDecade_to_Enumeration_EIS_Method(int32_t number);
// Number of frequencies of the sweep from start to end.
int32_t FrequencyCount_EIS_Method(const EISParams& p);
// Total sweep time in seconds (cycles plus skipped ones at every frequency).
double TotalTime_EIS_Method(const EISParams& p);

// Corrects p in place; the Protocol Editor items it changed go to
// RedrawEditorItem_MethodHooks. commandPort: a potentiostat on the command
// port (amplifier family 0); ranges: the Stato P board's current ranges.
void CheckParams_EIS_Method(EISParams& p, bool commandPort, int32_t ranges);
// With the calibration run: ranges and " x "; then the number of
// frequencies, " -> " and the total time; "--:--:--" when there is nothing.
void GetTotLength_EIS_Method(const EISParams& p, int32_t ranges, StrOut text);

void CheckInput_EIS_Method();
void SetFreqPerDecade_EIS_Method(int32_t index);
// The index for the current event's number, also written to editor item 413.
int32_t UpdateFreqPerDecade_EIS_Method();
// The total-length text into editor item 422.
void UpdateTotLength_EIS_Method();

struct SeriesRecord;
// The amplifier's impedance calibration table for a series, loaded unless
// it is loaded already. No table is kept yet: FALSE, nothing loaded.
bool LoadCalibration_EIS_Method(const SeriesRecord* series);
// The manual phase and attenuation of the table row for frequency (the
// first at or below 1.001 x frequency) and the current range, when the
// event uses the table; without a table nothing changes.
void GetCalibrationCorrection_EIS_Method(const EISParams& p, double frequency, int32_t rangeIndex);
