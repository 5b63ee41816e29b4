// Gap-free recording: a whole series (every sweep, every averaging repeat,
// every leak pulse and the holding stretches between them) runs as one
// uninterrupted stimulation and sampling run. Before the first sweep the
// DA stream of the series is written to a temporary file; while the series
// runs, a transfer step feeds the interface's DA FIFO from that file and
// writes the sampled AD data back over the DA samples of the same stream
// positions, already sent. Each pulse reads its AD samples back from the
// file at its exact stream position.
//
// Temporary file "TempTemplate.tmp" in the folder of "TempPath" (else
// "CommonPath"): 16-bit samples in the host's byte order, in blocks; with
// B = ChannelBlockSize and N = ActiveChannels, sample i of slot j in block
// k lies at byte 2 x (B x (k x N + j) + i). Stream position p is sample
// p mod B of block p div B. The file is made at the first gap-free series,
// extended as needed, never shortened, and deleted at shutdown.
//
// Calling order in one series: SetupSeries_GapFree, BuildStimulus_GapFree;
// per pulse WaitBeforeSweep_GapFree, StartStimulus_GapFree, repeated
// AvailableSamples_GapFree (PeriodicTask_GapFree on every main-loop pass),
// SweepStartTime_GapFree, ReadSamples_GapFree; last EndOfSeries_GapFree.
// Everything runs on the main thread.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/RealTime.h"
#include "core/Strings.h"

struct Stimulation;

constexpr int32_t kTransferBuffers_GapFree = 22;

// One main or leak pulse of the stream.
struct AqBlock {
  int32_t Start;    // stream position of its first sample
  int32_t Samples;  // DA samples of the pulse
  int32_t Wait;     // holding samples after it, before the next pulse
};

struct GapFreeState {
  char TempFileName[256];
  IOHandle TempFileHandle;
  bool GapFreeAcquisition;      // a series is prepared and running
  RealTimeSeconds AqStartTime;  // time of stream sample 0; 0 = not known
  double AqInterval;
  int32_t ChannelBlockSize;     // fixed at the first gap-free series
  AqBlock* AqBlockSequence;
  int32_t AqBlockLength;        // capacity
  int32_t AqOutputBlock;        // entries written
  int32_t AqInputBlock;         // entry of the pulse now running
  int32_t AquiredSeriesSamples;
  int32_t SamplesBeforeSweep;
  int32_t TransferedSamples;
  int32_t ActiveDacChannels;
  int32_t ActiveAdcChannels;
  int32_t ActiveChannels;
  bool ActiveDacEnabled;
  int32_t DacOutputBlockCount, DacOutputBlockLength;  // DA write cursor
  int32_t DacInputBlockCount, DacInputBlockLength;    // DA read cursor
  int32_t AdcOutputBlockCount, AdcOutputBlockLength;  // AD write cursor
  bool TriggerPending;
  int32_t DacExcessSamples;
  int32_t OldAfterStimPoints;
  int16_t* TransferBuffer[kTransferBuffers_GapFree];
  int32_t DebugWrite;
  bool DebugInitialized;
  int32_t ReadSamplesCount;
};
extern GapFreeState State_GapFree;

// ---- stream file and preparation ---------------------------------------------------
// Gap-free recording is in effect for the current series: its sequence is
// gap-free, not simulated, and outputs more than one pulse.
bool IsGapFree_GapFree();
// The gap-free rules of sequence (TRUE at once when it is not gap-free);
// FALSE with the first broken rule's text in errText.
bool CheckStimulus_GapFree(Stimulation* sequence, StrOut errText);
// Series set-up: the rules of the series' sequence when in effect.
bool SetupSeries_GapFree(StrOut errText);
// Prepares the file and the stream at the first sweep of a series; TRUE at
// once when not in effect.
bool BuildStimulus_GapFree();
// Closes and deletes the temporary file; the result of the deletion.
bool Shutdown_GapFree();
void InitModule_GapFree();

// ---- running the stream ------------------------------------------------------------
// At every pulse start in place of the interface start; FALSE when no
// gap-free series runs. startTime receives the time of stream sample 0
// when the stream is started here.
bool StartStimulus_GapFree(RealTimeSeconds& startTime);
// Waits until the nominal start of the sweep, keeping the transfer going;
// FALSE when not running or for sweep 1.
bool WaitBeforeSweep_GapFree(RealTimeSeconds& now);
// One transfer step; count = samples of the current pulse ready to read.
bool AvailableSamples_GapFree(int32_t& count, bool& running, bool& timeout);
// Start time of the current pulse.
bool SweepStartTime_GapFree(RealTimeSeconds& time);
// Reads count samples per AD channel of the current pulse into adBuffers;
// FALSE when no series runs (the caller then reads from the interface).
bool ReadSamples_GapFree(int32_t count, void* const* adBuffers);
bool IsAcquiring_GapFree();
void EndOfSeries_GapFree();
// One transfer step when a series runs (every main-loop pass).
void PeriodicTask_GapFree();

// Puts the module's procedures into the stimulus check's and the sweep
// runner's procedure variables.
void Install_GapFree();
