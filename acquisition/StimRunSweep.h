// Running the sweeps of a series: starting each sub-sweep (leak sweeps
// before or after the main sweep, repetitions for the running average) on
// the board, polling it from the main loop, moving its AD samples into the
// trace buffers, finishing the sweep (leak averaging and subtraction,
// computed traces, storing) and closing the series. Simulated acquisition
// feeds the sweep's own DA templates back at the pace of the sample clock;
// slow acquisition takes one sample per interval from the main loop.
//
// The protocol runner drives it: SetupSweep_StimRun and StartSweep_StimRun
// begin a sweep, StillAcquiring_StimRun runs on every main-loop pass until
// it returns FALSE, then ResumeMainOrLeak_StimRun finishes the sub-sweep
// and starts the next one while it answers waiting; after the sweep
// DisplaySweep_StimRun, and at the end of the series EndOfSeries_StimRun.
//
// Everything runs on the main thread; the board layer's polling thread
// moves the samples between the interface and its FIFO.
#pragma once
#include <cstdint>

#include "acquisition/StimRun.h"

// ---- services of the layers above ----------------------------------------------------
// Procedure variables with the least answers this system has while the
// amplifier, the control window, display, methods and the other
// subsystems above are absent.
struct StimRunSweepServices {
  // Control window: Break set; the waiting-for-trigger mark; the "Resume"
  // button's value (the simulated trigger).
  void (*SetBreak)();
  void (*SetTriggerMark)(bool waiting);
  bool (*ResumePressed)();
  // Amplifier: flushed before a stimulus; the factor and offset of an
  // analog trace corrected; new points processed; the settings after the
  // sweep (end potential, clipping, mode); a DA output set to volts; the
  // current range index; its displayed values refreshed after the series;
  // automatic current ranging in slow acquisition (FALSE stops). The new
  // points answer FALSE when they meet the input's break condition.
  void (*FlushAmplifier)();
  void (*FixupAdcFactor)(TraceRecord* trace, bool slow, double& factor, double& offset);
  bool (*ProcessData)(TraceRecord* trace, float* data, int32_t first, int32_t count);
  void (*UpdateAmplifierSettings)();
  void (*OutputVoltage)(int32_t dacChannel, double volts);
  // An analog output whose channel holds its last segment: the amplifier
  // keeps that amplitude (its holding value when the output is its
  // stimulus DA). Default: the DA output set to it.
  void (*SetLastSegAmpl)(StimChannel* channel, double value, int32_t dacChannel);
  int32_t (*CurrentRangeIndex)();
  void (*UpdateAfterAq)();
  bool (*AutoCurrentRange)();
  // Trace math: a computed trace evaluated (FALSE with a message; by
  // default the channel's build instruction through TraceMath).
  bool (*ComputeTrace)(StimChannel* source, TraceRecord* trace, SweepRecord* sweep,
                       StrOut message);
  // Photometry: a photometry or imaging trace of the sweep computed in place
  // over its count first points, after the computed traces and before the
  // Y ranges are taken (default: nothing).
  void (*PhotometryTrace)(Stimulation* sequence, StimChannel* channel, SeriesRecord* series,
                          SweepRecord* sweep, TraceRecord* trace, int32_t count);
  // Replay window and online analysis: the sweep selected, shown and analysed.
  void (*DisplayOnlineSweep)(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                             bool lastSweep);
  // The methods' hooks after each sweep and after the series (cyclic
  // voltammetry, impedance, open-circuit potential, square-wave voltammetry).
  void (*AfterSweep)();
  void (*AfterSeries)();
  // Probe selector: the series ended (FALSE fails), resume (FALSE fails).
  bool (*EndOfSeriesProbe)();
  bool (*ResumeProbe)();
  // Lock-in: the result traces of a finished sweep computed from its
  // recorded responses (FALSE when a computation failed; the sweep is
  // stored all the same); a calibration run checked at the series' end.
  // Default: nothing to compute, nothing to check.
  bool (*ComputeLockIn)(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence);
  void (*CheckLockInCalibration)();
  // Chirp spectroscopy: the spectra of a finished sweep copied into its
  // result traces (FALSE when a computation failed; the sweep is stored all
  // the same). Default: nothing to compute.
  bool (*ComputeChirp)(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence);
  // Batch control: the traces a sweep takes from a slave instance's data
  // file, copied in after leak subtraction and before the computed traces
  // (store: the sweep's traces are in the data file already, as continuous
  // acquisition stores them); FALSE fails the sweep, which is not stored.
  // The slaves' files closed at the end of a series. Whether a sequence has
  // such traces. Default: nothing to copy, nothing to close, and a channel
  // whose build instruction holds "SLAVE" has one.
  bool (*ReadExternalTraces)(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool store);
  void (*CloseExternalTraces)();
  bool (*HasExternalTraces)(Stimulation* sequence);
  // Imaging: a sweep starts; after a sweep with imaging traces the ROI
  // values that arrived are copied in (final: the sweep is complete); the
  // series ends. Default: nothing.
  void (*ImagingSweepStart)();
  bool (*ImagingProcessData)(bool final);
  void (*ImagingSeriesEnd)();
};
extern StimRunSweepServices SweepServices_StimRun;
void ResetSweepServices_StimRun();

// ---- sub-sweeps, polling, sequencing ---------------------------------------------------
// Starts the first sub-sweep of a sweep; now receives the time of the
// start. FALSE without a sequence or a sweep, or when the start failed.
bool StartSweep_StimRun(bool firstSweep, double& now, double startTime);
// One poll: TRUE while the current sub-sweep is being acquired. lastTime,
// the runner's latest sweep time, is moved on while a trigger is awaited.
bool StillAcquiring_StimRun(double& lastTime, double& now, bool& running);
// Finishes the sub-sweep and starts the next; waiting answers TRUE when a
// sub-sweep was started or must still be waited for. FALSE on failure.
bool ResumeMainOrLeak_StimRun(double& now, bool& waiting, bool stop, bool lastSweep);
// The samples per channel available now (simulation, slow acquisition,
// immediate mode or the board); FALSE on a board failure.
bool AvailableSamples_StimRun(int32_t& samples, double now, bool& running, bool& timeout);
// Stops the board and resets the state.
void Halt_StimRun();
bool TanqIsBusy_StimRun();
void ResetState_StimRun();
// Chooses templates, channel lists and holdings of a sub-sweep.
bool PrepareStimulus_StimRun(bool firstSweep, uint8_t kind);
// Whether the channel's leak of the current leak sub-sweep is inverted.
bool InvertedLeak_StimRun(StimChannel* channel);

// ---- sub-sweep data into traces ---------------------------------------------------------
// Reads count samples per channel of the finished sub-sweep into the AD
// buffers. FALSE when the board read fails.
bool ReadPulsedData_StimRun(int32_t count, double now);
// Copies the samples into the traces that belong to the sub-sweep; FALSE
// when a sampled channel is missing from the input data.
bool AdcToTraceBuffer_StimRun(int32_t count);
// Compresses inputLength samples (int16, from CompSkip + CompOffset on)
// into destination: factor and offset applied, mask for digital inputs,
// accumulate adds. The last points shifted out by CompOffset become 0.
void CopyAndCompress_StimRun(TraceRecord* trace, const int16_t* samples, float* destination,
                             double factor, double offset, int32_t inputLength,
                             int32_t compFactor, int32_t compSkip, int32_t compOffset,
                             uint16_t compMode, uint16_t mask, bool accumulate);

// ---- sweep completion and end of series -------------------------------------------------
// Reads and processes the finished sub-sweep; with lastPart it also
// finishes the sweep.
bool StopSweep_StimRun(bool lastPart, double now);
void DisplaySweep_StimRun(bool lastSweep);
void FlushSweep_StimRun();
bool EndOfSeries_StimRun(bool& reselect, bool stop);

// ---- simulated and slow acquisition ------------------------------------------------------
// Samples available per channel now, as the board would answer.
int32_t SimulatedAvailable_StimRun(double now);
int32_t SlowAvailable_StimRun(double now, bool& running, bool& timeout);
// Copies count simulated samples per channel into the AD buffers.
void ReadDemoData_StimRun(int32_t count, double now, int16_t* const* buffers);
bool ReadStimAndSample_StimRun(int32_t count, bool halt, int16_t* const* buffers);
