// The four trace buffers: sample vectors with trace records of their own,
// at display numbers 33..36, into which traces are added, subtracted,
// accumulated and deaccumulated, and which the Oscilloscope draws over the
// acquired traces; and the running average of a repeated sweep, in memory
// or while the repetitions are stored.
#pragma once
#include <cstdint>

#include "datafile/Pulsed.h"

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;

constexpr int32_t kBuffers_TraceBuffer = 4;
constexpr int32_t kFirstNumber_TraceBuffer = 33;  // display number of buffer 0

using TraceBufferOperation = uint8_t;
enum : TraceBufferOperation {
  NoOperation_TraceBuffer = 0,
  Add_TraceBuffer = 1,
  Subtract_TraceBuffer = 2,
  Accumulate_TraceBuffer = 3,
  Deaccumulate_TraceBuffer = 4,
  Imported_TraceBuffer = 5,
};

struct TraceBufferRecord {
  float** DataHandle;      // the buffer's data cell: the sample block or NIL
  int32_t Capacity;        // bytes of the block: maximum sample points x 4
  int32_t Points;          // valid samples (0 = empty)
  int32_t AccumulationCount;
  bool EventFlag;          // an operation runs for a protocol event
  bool ScaleSource;        // the source is scaled first (event option)
  TraceRecord Trace;       // the buffer's own trace record
  TraceBufferOperation Operation;
  bool Error;              // the last operation or load failed
  int32_t Source;          // item (from 1) of the source trace in the "TraceSource" list
  char ExportName[256];
  char ImportName[256];
};

struct AverageEntry {
  float** DataHandle;
  int32_t Capacity;   // bytes
  int32_t Points;     // of the last averaged trace
  int32_t MaxPoints;  // largest point count averaged
  double ZeroOffset;  // averaged ZeroData
};

struct RunningAverageState {
  int32_t Requested;  // sweeps to average
  int32_t Summed;     // sweeps averaged so far
  int32_t Traces;     // traces per sweep taking part (1..4)
  AverageEntry Entries[4];
  bool Active;
};

extern TraceBufferRecord Buffers_TraceBuffer[kBuffers_TraceBuffer];
extern RunningAverageState Average_TraceBuffer;

void InitModule_TraceBuffer();
// The buffers' and the running average's blocks lie in the scratch heap,
// which the settings' shutdown deletes: the records forget them (and their
// data) before it, so that a next start in the same process (a restart of
// the hardware, a test) makes new ones instead of writing into freed memory.
void Shutdown_TraceBuffer();

// index + 33; 0 outside 0..3.
int32_t Index_TraceBuffer(int32_t index);
// number - 33 for 33..36, else -1.
int32_t Target_TraceBuffer(int32_t number);
// The buffer's trace record when it has data, else NIL.
TraceRecord* Trace_TraceBuffer(int32_t index);
// Subtracts the buffer from the trace's loaded samples over the shorter of
// the two; nothing for NIL or a buffer without data.
void TraceSubtraction_TraceBuffer(TraceRecord* trace, int32_t index);

// ---- state ---------------------------------------------------------------------
// The selected buffer (0..3, -1 none), drawing blocked (while a buffer is
// hidden or a walk over marked targets runs), the records set up.
extern int32_t Selected_TraceBuffer;
extern bool DrawingBlocked_TraceBuffer;
extern bool RecordsSetUp_TraceBuffer;

// ---- records ---------------------------------------------------------------------
// The set-up of the four records when the "Buffer" menu is installed: each
// gets its data cell and is cleared with names; buffer 0 becomes the
// selected one and gets its block.
bool SetupRecords_TraceBuffer();
// Clears one record (points, count, flags, operation, error, a new trace
// record labelled "Trace0", the block zero-filled); with names also the
// source item 1, the export name "TraceBuffer_<index + 1>" and an empty
// import name.
void Init_TraceBuffer(int32_t index, bool withNames);
// Makes the block (maximum sample points x 4 bytes in the scratch heap)
// when missing and zero-fills it; "## TraceBuffer could not be
// allocated! ##" and FALSE on failure.
bool AllocTarget_TraceBuffer(int32_t index);
// Selects the buffer; with initialise also allocates it and clears it
// when it holds no points.
void SelectTarget_TraceBuffer(int32_t index, bool initialise);

// ---- display ---------------------------------------------------------------------
// The buffer has data and its slot's "DrawKind" has "Show".
bool Visible_TraceBuffer(int32_t number);
int32_t VisibleTBuffers_TraceBuffer();
// FALSE when not visible; else the display points of its slot.
bool InDisplay_TraceBuffer(int32_t index, int32_t& first, int32_t& count);
// The address of the buffer sample shown at point (shifted by the slot's
// shown X start), with its x; NIL outside the buffer.
float* Data_TraceBuffer(int32_t index, int32_t point, double& x);
double Value_TraceBuffer(int32_t index, int32_t point, double& x);
// Prepares a buffer (number 33..36) for drawing: its slot's block takes
// the buffer's samples with the display filter applied.
bool Loaded_TraceBuffer(int32_t number);
// Unless drawing is blocked refilters the buffer for display; NOT blocked.
bool SetupDrawing_TraceBuffer(int32_t index);
// Which samples of a display slot (1..36) an operation takes, from first
// on (relative to the slot's loaded data): the shown part, or all loaded
// points with "TBufFullTrace". 0 for a slot without a trace.
int32_t DisplayPoints_TraceBuffer(int32_t slot, int32_t& first);
// The buffer's slot forgets its trace.
void UnlinkDisplay_TraceBuffer(int32_t index);
// Erase the selected buffer and block drawing; unblock and draw it.
void Hide_TraceBuffer();
void Show_TraceBuffer();

// ---- trace lists -----------------------------------------------------------------
// List selection (from 0) -> display number: s = selection + 1 up to
// "ShownTraces" n, else s + 31 - n (33..36 after the "-" entry).
int32_t TraceSelectionToTraceCount_TraceBuffer(int32_t selection);
int32_t TraceCountToTraceSelection_TraceBuffer(int32_t number);

// ---- operations ------------------------------------------------------------------
// One operation of the selected buffer with one source trace.
void Process_TraceBuffer(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                         TraceRecord* source);
// buffer := running mean with source (count + 1 traces) / without it.
void AccumulateRealData_TraceBuffer(const float* source, int32_t n);
void DeaccumulateRealData_TraceBuffer(const float* source, int32_t n);
// The selected buffer takes the record of a real trace.
void Inherit_TraceBuffer(const TraceRecord* trace);
// After a change of the selected buffer's samples: limits, points, display.
void Recalculate_TraceBuffer();
// Writes the selected buffer over a trace of the data file.
void DoReplace_TraceBuffer(TraceRecord* trace);
void UpdateReplaced_TraceBuffer(TraceRecord* trace);
// The operation with every marked trace under the current target.
void ProcessMarked_TraceBuffer();

// The protocol event "TraceBuffer".
struct TraceBufferEvent {
  double Factor;
  double Offset;
  char Equation[128];
  uint8_t Source;         // trace number - 1
  uint8_t Target;         // buffer 0..3
  uint8_t Operation;      // TraceBufferOperation
  uint8_t ReplaceTarget;  // trace number of the sweep's trace to replace, 0 none
  uint8_t ScaleTarget;    // 0 source, 1 buffer
  uint8_t Kind;           // 0 none, 1 scale, 2 equation
  bool Clear;
  bool UpdateDisplay;
  bool UpdateAnalysis;
};
void ExecuteEvent_TraceBuffer(const TraceBufferEvent& event);

// ---- running average --------------------------------------------------------------
// FALSE (after an alert) when the sweep has more than 4 traces; TRUE with
// no average for continuous acquisition, a sweep that does not allow it or
// a count of 1 or less.
bool InitAverage_TraceBuffer(int32_t count, bool continuous);
// Called for every trace as the sweep is stored: whether it replaces the
// data of the earlier repetition.
bool StoreAveraged_TraceBuffer(TraceRecord* trace);
// Whether the sweep is to be repeated (in memory mode after averaging it).
bool StillAveraging_TraceBuffer();
int32_t AverageCount_TraceBuffer();
// At the end of a sweep broken off: whether the average is valid.
void FinishedAverage_TraceBuffer();

// ---- what the layers above provide -------------------------------------------------
// Each a procedure variable with a least default.
struct TraceBufferHooks {
  // The sweep being acquired (default: the current sweep of the open file).
  SweepRecord* (*CurrentSweep)();
  // Whether the sweep set-up allows averaging (default TRUE).
  bool (*AllowsAveraging)();
  // The channel's points of the trace for this sweep (default DataPoints).
  int32_t (*ChannelPoints)(const TraceRecord* trace);
  // Leak phase of the acquisition (0 none, 1 leaks before the main pulse,
  // 2 after it) and the leak pulses acquired (default 0, 0).
  void (*LeakState)(int32_t& phase, int32_t& pulses);
  // The acquisition descriptor's averaged flag (default: Averaged below).
  void (*SetAveraged)(bool valid);
  // Whether a display slot is checked in the "TraceSource" list (default:
  // the slot of the selected buffer's source item).
  bool (*SourceChecked)(int32_t slot);
  // The Replay selection moves to a sweep (default nothing).
  void (*MoveSelection)(SeriesRecord* series, SweepRecord* sweep);
  // Rewrites a trace record in the stored data tree (default nothing).
  void (*ReplaceTraceRecord)(TraceRecord* trace);
  // Applies the buffer's equation "TBufEquation" (default nothing).
  void (*ApplyEquation)(int32_t index);
  // Replots the analysis' parametric plot (default nothing).
  void (*ReplotAnalysis)(SeriesRecord* series, SweepRecord* sweep);
  // Brings the "Buffer" menu up to date (default nothing).
  void (*UpdateMenu)();
};
extern TraceBufferHooks Hooks_TraceBuffer;
void ResetHooks_TraceBuffer();
// Averages are kept in memory after each repetition (TRUE) or taken while
// the traces are stored (FALSE); set by the acquisition engine per series.
extern bool AverageInRAM_TraceBuffer;
// The last averaged flag given by the default SetAveraged.
extern bool Averaged_TraceBuffer;
