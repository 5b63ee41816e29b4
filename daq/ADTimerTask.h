// The polling task that streams Tanq-A/B runs longer than the board FIFO.
// A worker thread visits the board about eight times per FIFO fill (at
// least twenty times a second): it moves the samples that have arrived in
// the board's AD FIFO into the AD ring and, for each sample taken, writes
// one further stimulus sample from the DA ring (the caller's expanded DA
// buffer) into the board's DA FIFO, so the fill level of the board's
// combined FIFO stays where the caller's prefill put it. The main thread
// reads the AD ring and, in continuous runs, appends to the DA ring. Both
// sides meet under one mutex.
//
// The thread works only on buffers prepared before it starts: no
// allocation, no window, no file (its debug lines and errors wait for the
// main thread). It stops cooperatively: a stop flag, a sleep that wakes on
// the stop, a join limited to one second; it is never cancelled, so it
// never leaves the mutex held.
//
// Counts are 16-bit samples of the board FIFO; a group is one pass through
// the channel sequence with its compression repetitions (channels x
// compression samples); every transfer is a whole number of groups.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/OSLayer.h"

struct ADTaskRecord {
  double Period = 0.0;                  // polling period in seconds
  ThreadHandle Thread = nullptr;
  MutexHandle Mutex = nullptr;          // created at the first start, kept until shutdown
  std::atomic<int32_t> LockCount{0};    // current holders of Mutex
  int16_t* DaBuffer = nullptr;          // the DA ring: the caller's expanded stimulus
  int32_t DaRingLength = 0;
  int32_t DaReadPos = 0;                // next sample to write to the board
  int32_t DaPending = 0;                // samples in the DA ring not yet written
  int32_t DaTotal = 0;                  // samples of the whole stimulus
  int32_t DaWritten = 0;                // written to the board, the prefill included
  int32_t DaGroup = 0;
  int16_t* AdBuffer = nullptr;          // the AD ring, named buffer "TimerTaskAdcFifo"
  int32_t AdCapacity = 0;               // samples allocated (kept between runs)
  int32_t AdRingLength = 0;             // samples in use for this run
  int32_t AdWritePos = 0;
  int32_t AdAvailable = 0;              // samples not yet read by the main thread
  int32_t AdTotal = 0;                  // samples expected from the board
  int32_t AdRead = 0;                   // samples taken from the board
  int32_t AdGroup = 0;
  // 0 idle, 1 starting, 2 stop requested, 3 running, 4 ended (the board
  // ended the run or the AD ring was full).
  std::atomic<uint8_t> State{0};
  bool Continuous = false;              // the totals do not limit; the caller refills
  std::atomic<bool> Debug{false};
  // What the thread saw (reset at each start; read after the stop): its
  // passes, its worst wake after the planned time in seconds, and the most
  // samples a pass found waiting in the board FIFO.
  int32_t Passes = 0;
  double WorstLateness = 0.0;
  int32_t MostWaiting = 0;
};

extern ADTaskRecord ADTask;

// Zeroes the record (no thread, no mutex, no ring). Called by the board
// layer's module set-up.
void InitModule_ADTimerTask();
// Stops the task, destroys the mutex and releases the AD ring.
void Shutdown_ADTimerTask();
void SetDebug_ADTimerTask(bool on);
// TRUE in State 3 or 4.
bool IsRunning_ADTimerTask();
// Stops a running task, sets up the record and starts the thread. cache:
// the DA data of the run; adTotal, daTotal: samples of the whole run;
// prefill: DA samples already in the board FIFO; cacheSamples: the size of
// the DA buffer (and the AD ring asked for); group: samples per group;
// step: the time of one FIFO sample. Result: 0 started; -1 mutex error;
// -2 the thread did not start; -3 NIL cache or the AD ring not allocated.
int32_t Start_ADTimerTask(int16_t* cache, int32_t adTotal, int32_t daTotal, int32_t prefill, int32_t cacheSamples,
                          int32_t group, double step, bool continuous);
// Ends the thread and leaves State 0; the AD ring keeps its data and
// counters for reading. Harmless when no task runs.
void Stop_ADTimerTask();
// Runs one transfer pass and returns the AD samples ready to read; ended
// is TRUE once the task has ended (State 4).
int32_t GetAvailableData_ADTimerTask(bool& ended);
// Moves points points per channel (oldest first) into the first
// readChannels buffers, undoing the compression (averaging up to average
// repetitions). points is lowered to the whole groups there are; FALSE
// when it was.
bool ReadData_ADTimerTask(int32_t& points, int32_t compression, int32_t average, int32_t channels,
                          int32_t readChannels, int16_t* const* buffers);
// Appends points points of each channel's buffer behind the pending DA
// data, expanded by compression. FALSE, with nothing changed, outside a
// continuous run with stimulus, and when the data would overwrite
// stimulus not yet written to the board.
bool AppendData_ADTimerTask(int32_t points, int32_t compression, int32_t channels, int16_t* const* buffers);
