// The board-independent layer through which every part of the program
// reaches the AD/DA interface: selecting the board kind, opening and
// self-testing it, sample intervals and channel sequences, starting and
// halting runs of stimulation and sampling, and moving their data through
// the board FIFO. The interface's numbers live in daq/TanqBase.h; the
// board's driver calls in daq/TanqDrivers.h.
//
// Channel codes, the same on every board: DA 0..7 analog outputs (4..7 the
// second rack or unit), 8 digital output word, 9 amplifier command port, 10
// third digital output, 11..13 the same of the second rack or unit; AD 0..15
// analog inputs, 16 digital input word, 17 amplifier status port, 18 third
// digital input, 19..21 the same of the second rack or unit.
//
// Every driver call leaves its status in Result (0 success, -1 an error of
// this layer, else the driver's code); a failure becomes ErrorText_TanqBase (device
// prefix, " error: ", the text), shown as a Notebook alert line when
// WriteToTermIO is set.
//
// The data stream of a run (what a caller may rely on):
// - StartStimAndSample_Tanq halts what runs, writes the stimulus that fits
//   into the board FIFO and starts the board; TanqState 2.
// - AvailableStimAndSample_Tanq counts the points per AD channel ready to
//   read. On Tanq-A/B the count may be negative right after the start (the
//   converter's pipeline samples are still to come); they are never handed
//   to the caller. Without samples for 5 s (not counting a wait for the
//   external trigger) it reports a timeout.
// - ReadStimAndSample_Tanq reads exactly the points asked for, per channel,
//   in order; what was read is never delivered again.
// - The first FIFO overflow of a Tanq-A/B/H run is tolerated, the second
//   ends the run (TanqState 3) with the FIFO taken as full.
// - A stimulus that ends before the run holds each output at its last value.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/Strings.h"
#include "daq/TanqBase.h"

using GuardProc_Tanq = void (*)();
using SpinProc_Tanq = void (*)();

// ---- Module state (whole program run) ----------------------------------------

extern uint8_t ActiveBoard;
// TanqState and Result are atomic: the polling task writes them from its
// thread while the main thread reads them.
extern std::atomic<uint8_t> TanqState;  // 0 closed, 1 idle, 2 running, 3 run ended by itself
extern void* TanqData;
extern std::atomic<int32_t> Result;
extern int32_t BoardNumber;
extern int32_t RequestFifoLength;
extern bool LoxarH_LibLoaded;
extern int32_t ActiveUnits;
extern uint32_t MasterSerialNumber;
extern uint32_t SlaveSerialNumber;
extern bool Rack1IsLoxarH;
extern bool Rack2IsLoxarH;
extern int32_t LoxarH_SyncMode;
extern bool LoxarH_ExtTriggerMode;
extern int32_t LCA_Mode;
extern bool InternalScaling;
extern bool RemapAdc1;
extern bool RemapAdc2;
extern int16_t AdcMappings[22];
extern int16_t DacMappings[14];
extern int32_t AdcRanges[22];
extern bool UseSecondVexaPorts;
extern bool AllowImmediateRead;
extern bool AllowTimerTask;
extern int32_t CompressAverage;
extern bool CallFlush;
extern GuardProc_Tanq GuardProc;
// Tanq-H board channels of the digital ports of rack 1 (rack 2: + 3).
extern int32_t LoxarH_DigOutFastPort;
extern int32_t LoxarH_DigOutVexaPort;
extern int32_t LoxarH_DigOutUserPort;
extern int32_t LoxarH_DigInFastPort;
extern int32_t LoxarH_DigInUserPort;
extern int32_t LoxarH_DigInVexaPort;
// Advances the wait cursor while the layer waits; the window layer
// installs it (NIL: nothing to advance).
extern SpinProc_Tanq SpinCursorProc_Tanq;

// ---- Sequences and the run ---------------------------------------------------

extern int32_t SequenceLength;
extern int32_t SequenceRAM[64];
extern int16_t DacSequence[64];
extern int16_t AdcSequence[64];
extern bool FIFOReset;
extern int32_t PipelineLength;
extern int32_t Compression;
extern int32_t ActiveDacChannels;
extern int32_t ActiveAdcChannels;
extern int32_t ActiveDacWriteChan;
extern int32_t ActiveAdcReadChan;
extern int16_t* FifoCache;
extern int32_t FifoSamples;
extern bool UseTimerThread;
extern bool Overflowed;
extern double LastAvailableTime;
extern bool WaitingForTrigger;

// ---- Board kind, opening, errors ---------------------------------------------

uint8_t SetBoardType_Tanq(uint8_t kind);
uint8_t GetBoardType_Tanq();
void SetBoardNumber_Tanq(int32_t n);
void SetFIFOLength_Tanq(int32_t n);
bool SetBoardMode_Tanq(uint8_t mode);
void Set_LoxarH_Options_Tanq(int32_t options);
void SetSecondVexaPort_Tanq(bool on);
void SetRemap_Tanq(bool remap1, bool remap2);
void EnableScaling_Tanq(bool on);
bool ScalingIsEnabled_Tanq();
bool InitInterface_Tanq(uint8_t kind);
bool Open_Tanq(bool report);
void Close_Tanq();
void Shutdown_Tanq();
uint8_t Status_Tanq();
int32_t GetLastError_Tanq();
int32_t GetActiveUnits_Tanq();
bool GetTanqHSerialNumber_Tanq(bool slave, StrOut text);
void WriteError_Tanq();
void ConcatErrorText_Tanq(StrOut text);
void InhibitFlush_Tanq();
// The polling task's thread touches no window and no file: called on that
// thread, the layer keeps the text of an error it meets (and the debug log
// its lines) until the main thread hands them on with
// HandOnThreadReports_Tanq.
void EnterPollingThread_Tanq();
void HandOnThreadReports_Tanq();
void InitModule_Tanq();

// ---- Intervals, compression, channel sequences ---------------------------------

int32_t PhysicalChannels_Tanq(int32_t daCount, int32_t adCount);
double CheckSampleInterval_Tanq(double interval);
bool GetIntervalAndCompression_Tanq(int32_t seqLength, int32_t daCount, int32_t adCount, const int16_t* daCodes,
                                    const int16_t* adCodes, double& interval, double& step, int32_t& compression);
bool GetOffsets_Tanq(int32_t seqLength, int32_t daCount, int32_t adCount, const int16_t* daCodes,
                     const int16_t* adCodes, double& interval, double* daOffsets, double* adOffsets);

// ---- Runs ------------------------------------------------------------------------

// mode bits: 0 stimulate, 1 and 2 clear the fourth and third start flag of
// Tanq-A/B, 3 wait for the external trigger.
bool StartStimAndSample_Tanq(int32_t daCount, int32_t adCount, int32_t daPoints, int32_t adPoints, uint16_t mode,
                             const int16_t* daCodes, const int16_t* adCodes, double& interval,
                             int16_t* const* daBuffers, int16_t* const* adBuffers, bool& immediateRead,
                             bool lastBlock, bool continuous);
void ForceHalt_Tanq();
void Halt_Tanq();
void SetGuard_Tanq(GuardProc_Tanq proc, bool on);
void FillDacCache_Tanq(int32_t channels, int32_t points, int32_t compression, int16_t* const* buffers,
                       int32_t offset, int16_t* cache);
void CompressData_Tanq(const int16_t* source, int16_t* destination, int32_t count, int32_t compression,
                       int32_t average, int32_t step);

// ---- Run data ------------------------------------------------------------------

int32_t GetReadAvailable_Tanq();
void ReadFromAdcFIFO_Tanq(int16_t* buffer, int32_t count);
void WriteToDacFIFO_Tanq(int16_t* buffer, int32_t count, bool flag, bool last);
bool AvailableStimAndSample_Tanq(int32_t& points, bool& running, bool& timeout);
bool DoneStimAndSample_Tanq(int32_t points, bool& running, bool& timeout);
bool ReadStimAndSample_Tanq(int32_t adCount, int32_t points, bool halt, int16_t* const* adBuffers);
bool AppendToFIFO_Tanq(int32_t daCount, int32_t points, bool last, int16_t* const* daBuffers);
bool PolyStimAndSample_Tanq(int32_t daCount, int32_t adCount, int32_t daPoints, int32_t adPoints, uint16_t mode,
                            const int16_t* daCodes, const int16_t* adCodes, double& interval,
                            int16_t* const* daBuffers, int16_t* const* adBuffers);
// The buffers hold bufferLength samples; points beyond it are not run.
void StimAndSample_Tanq(int32_t daCode, int32_t adCode, double& interval, int16_t* daBuffer, int16_t* adBuffer,
                        int32_t bufferLength, int32_t points);
void Stim_Tanq(int32_t daCode, double& interval, int16_t* daBuffer, int32_t points);
void Sample_Tanq(int32_t adCode, double& interval, int16_t* adBuffer, int32_t bufferLength, int32_t points);

// ---- Immediate I/O and unit conversion -----------------------------------------
// Single values at once: short blocking runs at the minimum sampling time
// where the board has no direct access (Tanq-A, Tanq-B, Loxar D), direct
// calls on Tanq-H. Every operation on an open board first flushes the
// amplifier command cache.

// Scratch of the immediate runs: 22 blocks of 18 samples, block i at 18 x i.
extern int16_t AdcBuffer[22 * 18];

// Board units of DA channel index for the volts, clipped to the output
// range and to -32768..32767 (also with a factor above 3200 units per
// volt); volts becomes what the output really gives.
int32_t VoltsToDacUnits_Tanq(int32_t index, double& volts);
double AdcUnitsToVolts_Tanq(int32_t index, int32_t units);
double AdcRealUnitsToVolts_Tanq(int32_t index, double units);
// Raw value on DA code 0..13; nothing when closed or another code.
void SetDac_Tanq(int32_t index, int32_t value);
// index outside 0..13: returns it and does nothing; else 0.
int32_t SetDacReal_Tanq(int32_t index, double volts);
// A digital output (DA code 8..13); code 8 is remembered in
// DigitalOutState, also while the interface is closed.
void SetDigital_Tanq(int32_t code, int32_t value);
void SetDigValue_Tanq(int32_t value);
int16_t GetDigitalOutState_Tanq();
// Every output to its rest value in one run: analog outputs and digital
// words 0, amplifier command ports 0x4000 (on Tanq-A the one digital word).
bool ZeroDacs_Tanq();
// Tanq-B in logic mode 2 only; the status stays in Result, unreported.
void SetDacShift_Tanq(int32_t shift);
// One AD code 0..21 in raw units (mean of 16 samples); 0 when closed.
int32_t ReadAdc_Tanq(int32_t code);
double ReadAdcReal_Tanq(int32_t code);
// One raw input value (the digital input word is code 16); 0 when closed.
int16_t ReadDigital_Tanq(int32_t code);
// Open: the digital input word; closed: DigitalOutState.
uint16_t ReadDigitalIO_Tanq();
// AD inputs 0..last in volts and the digital input words (one on Tanq-A/B,
// two elsewhere). FALSE while a run is under way.
bool ReadAll_Tanq(double* volts, int32_t last, int16_t* digital, double interval);
// The inputs that clipped since the last call (bit i: input i); 0 closed.
uint32_t ReadClippingAndClear_Tanq();
// Tanq-B input range of a row (0 gain 1, 1 gain 2, 2 gain 5, 3 gain 10;
// above 3 counts as 0); returns the range in force, 0 on other boards.
uint8_t SetInputRange_Tanq(int32_t row, uint8_t range);
// Loxar D only: resets its USB link; a failure shuts the layer down.
void ResetUSB_Tanq();
void JoinUnits_Tanq();
void SplitUnits_Tanq();
