// What the trace loader and the trace buffers need of the oscilloscope:
// procedure variables that the display installs when it initialises.
//
// Until then the defaults are the least forms that loading data depends
// on: the temporary sample block of a display slot (one block per slot of
// maximum sample points x 8 bytes, in DisplaySlots[slot].data of the
// program state), the leak trace of a trace, the trace of a sweep by its
// display number, the main trace of a leak trace and the Y-scale index. The
// drawing calls do nothing, a trace counts as not drawable, and loading a
// trace into its slot loads its samples into the slot's block.
#pragma once
#include <cstdint>

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

constexpr int32_t kMaxSlot_DisplayHooks = 36;  // 1..32 traces, 33..36 trace buffers

// Makes the temporary block of a display slot (0..36) hold the maximum
// sample points; bytes receives its size. FALSE with "Display - too may
// traces to display." for another slot, or "Display: trace buffer could not
// be allocated.".
using AllocateTempBufferProc = bool (*)(int32_t slot, int32_t& bytes);
extern AllocateTempBufferProc AllocateTempBuffer_DisplayHooks;

// The leak trace of a trace in its sweep: the sweep's leak trace whose
// TraceCount is the trace's LeakCount. FALSE without a message when the
// trace has no leak (LeakCount or LeakTraces at most 0) or is a leak trace;
// "LoadTrace - leak trace not found." when missing; TRUE after "Warning -
// using single leak instead of averaged leak." when the leak trace holds a
// single leak (its LeakTraces not 0).
using LeakTraceProc = bool (*)(SweepRecord* sweep, TraceRecord* trace, TraceRecord*& leak);
extern LeakTraceProc GetLeakTrace_DisplayHooks;
// The main trace of a leak trace: the trace of its sweep whose TraceCount
// is the leak trace's LeakCount (0..32).
using MainTraceProc = bool (*)(TraceRecord* leak, TraceRecord*& main);
extern MainTraceProc GetLeakToMainTrace_DisplayHooks;
// The slot whose scaling a trace uses: its display number (TraceID), that
// of its main trace for a leak trace; 0 for NIL.
using ScaleIndexProc = int32_t (*)(const TraceRecord* trace);
extern ScaleIndexProc GetScaleIndex_DisplayHooks;
// The trace of a sweep shown with a display number; numbers 33..36 give the
// trace buffers' records.
using TraceCountProc = bool (*)(SweepRecord* sweep, int32_t number, TraceRecord*& trace);
extern TraceCountProc TraceCountToTrace_DisplayHooks;

// Whether the trace is drawn at all (default FALSE).
using TraceTestProc_Display = bool (*)(const TraceRecord* trace);
extern TraceTestProc_Display IsVisible_DisplayHooks;
// Loads a trace into its display slot (default: its samples, as stored,
// into the slot's block; the slot then names the trace and its first
// point).
using LoadTraceProc = bool (*)(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                               bool fromFile);
extern LoadTraceProc LoadTrace_DisplayHooks;
// Draws one trace, loading it (default: loads it as above).
using DrawTraceProc = bool (*)(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                               TraceRecord* trace, bool flag);
extern DrawTraceProc Trace_DisplayHooks;
// Draws or erases a trace buffer over the grid (default: nothing).
using DrawBufferProc = void (*)(SeriesRecord* series, SweepRecord* sweep, int32_t index,
                                bool erase);
extern DrawBufferProc DrawTBuffer_DisplayHooks;
// The slot forgets its loaded trace (default: the slot's trace NIL and its
// first point -1).
using SlotProc = void (*)(int32_t slot);
extern SlotProc FlushTrace_DisplayHooks;
// Clears the window and/or forgets the loaded traces (default: nothing).
using EraseProc = void (*)(bool clearScreen, bool forgetLoaded);
extern EraseProc Erase_DisplayHooks;
// Redraws the last trace (default: nothing).
using PlainProc_Display = void (*)();
extern PlainProc_Display LastTrace_DisplayHooks;
// Shows a sweep whose samples are in memory or on file, all its visible
// traces copied to the screen once (default: nothing, TRUE).
using DrawSweepProc = bool (*)(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool fromFile);
extern DrawSweepProc Sweep_DisplayHooks;

void InitModule_DisplayHooks();
// Puts every default back and frees the default slot blocks.
void ResetDefaults_DisplayHooks();
