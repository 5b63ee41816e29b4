// Continuous acquisition: sweeps that are read, processed, stored and drawn
// chunk by chunk while they run. This module decides whether a sequence
// runs that way (a channel ending in a continuous segment, or sweeps of 1 s
// or more without leaks, running average or subtractions), sets up the
// series (compression checks, page and buffer sizes, the AD and trace
// buffers) and each sweep (trace order, trace buffers, points, places in
// the data file, reference trace, display pacing), and holds the run
// context that the chunk reading, display and storing share.
//
// The services of subsystems above this one (lock-in, online analysis,
// oscilloscope, photometry, batch control, menus) are the procedure
// variables of Services_Continuous; their defaults give the answers this
// system has while those subsystems are absent.
#pragma once
#include <cstdint>

#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "numerics/Filter.h"

constexpr int32_t kEntries_Continuous = 33;  // index 0 and TraceCount 1..32
constexpr int32_t kFilterHistory_Continuous = 249;
// Traces with more points than this are laid out interleaved in the file.
constexpr int32_t kInterleaveLimit_Continuous = 500000;

// The display-filter state of one trace: its Gaussian filter and where the
// filtering of the current page stands.
struct ContFilter {
  GaussFilterRecord Filter;
  int32_t PreviousCount;     // coefficients per side at the previous chunk
  int32_t FilteredPosition;  // points of the page already filtered
  int32_t SavedLoaded;       // the trace's loaded points while drawn filtered
  float History[kFilterHistory_Continuous];  // input values before the position
};

struct ContinuousRun {
  SweepRecord* Sweep;
  SeriesRecord* Series;
  GroupRecord* Group;
  int32_t AdBytes;  // bytes per raw AD sample: 4 in slow acquisition, else 2
  Stimulation* Stim;
  TraceRecord* RefTrace;
  int32_t* SweepNumberAdr;
  int16_t* AdList;
  void** DacTemplates;
  double PageWidth;    // s
  double DisplayRate;  // updates per second
  int32_t PagePoints;
  int32_t DisplayStep;
  int32_t AdPoints;
  int32_t PageLimit;
  int32_t MinPage;
  int32_t ToRead;
  int32_t TracePoints;
  int32_t BufferPoints;
  int32_t CommonFactor;
  int32_t DelaySamples;
  int32_t ZeroSamples;
  int32_t Remaining;
  int32_t* ReadCountAdr;
  int32_t PageNumber;
  int32_t DrawnSteps;
  int32_t MathOffset;
  int32_t MathPoints;
  bool MathFirst;
  // By TraceCount (entry 0 unused).
  int32_t PointsDone[kEntries_Continuous];
  int32_t Skipped[kEntries_Continuous];
  int32_t DisplayPoints[kEntries_Continuous];
  float* ChunkData[kEntries_Continuous];
  int32_t ChunkPoints[kEntries_Continuous];
  int32_t ZeroPending[kEntries_Continuous];
  // By position 0..32 in TraceCount order; NIL after the last trace.
  TraceRecord* Traces[kEntries_Continuous];
  StimChannel* AdSources[kEntries_Continuous];
  StimChannel* DaSources[kEntries_Continuous];
  ContFilter Filters[kEntries_Continuous];        // by TraceCount
  int32_t CentrePoints[kEntries_Continuous];      // by position
  double NextWarning;
  int32_t PlotCount;
  int32_t DrawCount;
  bool RingMode;
  bool Finished;
  bool ImagingDone;
  bool LockIn;
  bool Chirp;
  bool Simulated;
  bool PageDue;
  bool AnalysisPending;
  bool RingClipped;
  bool BufferFull;
  bool Linear;
  bool WrapDue;
  bool Store;
  bool Parametric;
  bool FirstPlot;
  bool FirstChunk;
  bool Break;
  bool DataBreak;
  bool ZeroValid;
  bool LongSweeps;
  bool SlowData;
  bool Interleaved;
};

// The current series runs as a continuous run (its buffers are allocated).
extern bool Running_Continuous;
// The run was stopped in order after a break; lives for one sweep.
extern bool Stopped_Continuous;
// The one run context, and the text used for the messages of the run.
extern ContinuousRun Run_Continuous;
extern char Message_Continuous[256];

// Accessors of the tables by TraceCount: an illegal trace (NIL, or its
// TraceCount outside 1..32) writes "illegal Trace or TraceCount" as an
// alert line and reads as 0 (the index 0 entry).
int32_t TraceIndex_Continuous(const TraceRecord* trace);

// ---- services of the layers above --------------------------------------------------
struct ContinuousServices {
  // Lock-in: contexts for the run (FALSE: none; skipped is the run's
  // table of samples not stored, which the lock-in grows for its result
  // traces), per sweep (FALSE: no lock-in for the rest of the run), at the
  // end of the run.
  bool (*SetupLockIn)(Stimulation* sequence, int32_t* skipped, int32_t entries);
  bool (*InitLockInSweep)(Stimulation* sequence, SweepRecord* sweep, SeriesRecord* series);
  void (*FinishLockIn)();
  // Lock-in: one compressed chunk of a trace (points values from index
  // start of its buffer, in segment of its stimulus channel; for a segment
  // not stored the values it would have had); a new page (the result
  // traces to NaN); the sweep's results at its final analysis and when it
  // is stored (the second finds nothing left after the first).
  void (*LockInChunk)(Stimulation* sequence, int32_t segment, int32_t start, int32_t points, TraceRecord* trace);
  void (*ClearLockInChunks)();
  void (*LockInResults)();
  void (*LockInSweepDone)();
  // Chirp spectroscopy: the spectra of the whole sweep copied into its
  // result traces at its final analysis (default: nothing).
  void (*ComputeChirp)(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence);
  // Online analysis: it has parametric plots; the whole sweep analysed once
  // its data are complete (by default nothing is analysed).
  bool (*HasParametric)();
  void (*OnlineAnalysis)(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool firstSweep,
                         bool lastSweep);
  // The parametric plots redrawn from the data so far while the sweep runs
  // (by default nothing is drawn); first: the sweep's first plot.
  void (*OnlinePlot)(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool first);
  // Photometry: the chunk's points of a photometry or imaging trace
  // computed in place: data the chunk's first point, count (in and out) its
  // points; a recorded trace comes with its new points, a computed one
  // with 0 and gets what its sources have in this chunk (default:
  // nothing, count 0 for a computed trace).
  void (*PhotometryChunk)(Stimulation* sequence, StimChannel* channel, SeriesRecord* series,
                          SweepRecord* sweep, TraceRecord* trace, float* data, int32_t& count);
  // Photometry: the sequence is used for imaging; the frames of the sweep
  // are complete at its last read (default TRUE); the ROI values that came
  // in copied into the sweep's imaging traces at the chunk positions given
  // by TraceCount (count entries), giving the points written to each
  // (default 0).
  bool (*UseForImaging)(Stimulation* sequence);
  bool (*ImagingSweepAcquired)(bool final);
  int32_t (*ImagingProcessChunk)(float* const* chunks, int32_t count);
  // Oscilloscope: the window erased; the "Auto Ser" button enabled or
  // disabled; the page number shown; the series title; the display filter
  // of a trace prepared for the first sweep.
  void (*Erase)();
  void (*EnableAutoSeries)(bool enable);
  void (*ShowPage)(int32_t page);
  void (*SetTitle)(SeriesRecord* series);
  void (*SetupFilter)(TraceRecord* trace);
  // Menus brought up to date after a setting changed.
  void (*UpdateMenus)();
};
extern ContinuousServices Services_Continuous;
void ResetServices_Continuous();

// ---- interfaces ----------------------------------------------------------------------
// Kind of run of sequence: maxLength its longest sweep (s); longSweeps or
// continuous. Switches reference-series or trace-buffer subtraction off
// for a continuous run, with a Notebook alert line.
void WillBeContinuous_Continuous(Stimulation* sequence, double& maxLength, bool& longSweeps,
                                 bool& continuous);
// Series set-up of the running series (AqDescr_StimRun). TRUE when the
// series runs as a continuous run; Running_Continuous tells whether the
// buffers were allocated (TRUE with it clear: give the series up).
bool SetupSequence_Continuous();
// Sweep set-up; TRUE at once when no continuous run is going on, FALSE
// when the traces of the sweep are unusable.
bool SetupSweep_Continuous(SeriesRecord* series, SweepRecord* sweep);
// End of the series: lock-in discarded, "Auto Ser" enabled again,
// Running_Continuous cleared; nothing when no run is going on.
void FinishedSequence_Continuous();
bool DataBreak_Continuous();
bool Aborted_Continuous();
// Clears both exported flags and resets the run context.
void InitModule_Continuous();
// Every field of the run context to its reset value.
void ResetRun_Continuous();
// The sweep's traces into Traces, AdSources and DaSources in TraceCount
// order (the first of two traces with one count); FALSE with an alert line
// for a count outside 1..32, a missing channel, 32 traces or none.
bool OrderTraces_Continuous(SweepRecord* sweep);
// File places of the ordered traces: those of more than 500000 points lie
// interleaved in blocks behind the others (a single one contiguously).
void Interleave_Continuous();
// DisplayPoints of every trace from a page of pagePoints samples (rounded
// up to a multiple of CommonFactor in ring mode or for a partial page).
void DisplayLimits_Continuous(int32_t pagePoints);
// The zero-offset rule of sequence: zero offsets can be computed chunk by
// chunk; zeroSamples receives the largest end of a zero segment.
bool ZeroValid_Continuous(Stimulation* sequence, int32_t& zeroSamples);
