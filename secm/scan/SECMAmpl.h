// The signals a scan records (measure modes), the check that the
// potentiostat's cell is connected before a scan, the electrode area of the
// tip, and the gains with which raw readings of the real-time controller
// become amperes and volts.
//
// Measure-mode codes: 0 Imon-1, 1 Imon-2, 2 Emon-1, 3 Emon-2 (the
// potentiostat's monitors), 4 shear-force amplitude, 5 shear-force phase,
// 6 Z position, 7 Z slope (computed by the real-time program). A channel
// number of the Scan window is the code + 1.
#pragma once
#include <cstdint>

struct DialogRecord;
struct StimChannel;
struct Stimulation;

// Appends "Imon-1", "Imon-2", "Emon-1", "Emon-2" with a bipotentiostat,
// else "I-mon", "-", "E-mon", "-" (the "-" entries disabled), to a list.
void FillMeasureModeList_SECMAmpl(DialogRecord& dialog, int32_t item);
// TRUE when the cell is connected or the user lets the scan go on; FALSE
// when the user chose "Abort".
bool CheckAmplifierMode_SECMAmpl();
// The electrode area (cm²) of the tip diameter of the microscope's settings,
// taken into the settings and the potentiostat.
void SetElectrodeArea_SECMAmpl();
// The current gain of channel 1 (disk) or 2 (ring), and the voltage scale;
// a potentiostat that adds an offset to its readings sets scale and offset.
double GetIGainDisk_SECMAmpl(double& scale, double& offset);
double GetIGainRing_SECMAmpl(double& scale, double& offset);
double GetVScaleDisk_SECMAmpl(double& scale, double& offset);
double GetVScaleRing_SECMAmpl(double& scale, double& offset);
// The AD source of a code: kind 1 an AD input, 4 a computed microscope
// trace (channels 81..84).
void MeasureModeToAdcChannel(int32_t code, uint8_t& kind, int16_t& channel);
// The Y unit of a code ("A", "V", "°", "m"); codes above 6 leave it.
void ModeToYUnit(int32_t code, char unit[8]);
// The trace-name text of a channel: ";tcount=<code + 1>,Name=\"<name>\""
// and the Y range of the shear-force signals.
void AddTraceName(StimChannel& channel, int32_t code);
// The stimulus sequence of one scan, new in the stimulus pool: one segment
// of points x sampleInterval, sweeps sweeps, one channel per recorded
// signal (first as a code, second and third as channel numbers, 0 none),
// the analysis method analysisName. NIL (nothing left in the pool) when it
// cannot be built or more than three channels are asked for.
Stimulation* BuildSequence_SECMAmpl(double sampleInterval, int32_t sweeps, int32_t channels, int32_t points,
                                    uint8_t first, uint8_t second, uint8_t third, const char* analysisName,
                                    const char* name);
