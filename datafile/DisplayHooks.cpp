/*
 * Gives the display procedure variables working defaults, so the trace loader can load samples
 * before any oscilloscope installs its own. The default allocator keeps one malloc'd block per
 * display slot in gBlocks and gBytes and points the slot's data at it. The default loader fills
 * that block through LoadTempTrace_DataFile. Leak and main traces are found by matching TraceCount
 * against LeakCount among a sweep's children, and display numbers above 32 go to the trace
 * buffers. ResetDefaults_DisplayHooks frees the blocks, unhooks any slot still pointing at one,
 * and reinstalls every default.
 */
#include "datafile/DisplayHooks.h"

#include <cstdlib>

#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TraceBuffer.h"
#include "state/StimBase.h"

namespace {

// The blocks the default allocation made, with their sizes.
float* gBlocks[kDisplaySlots_StimBase] = {};
// Size in bytes of gBlocks[i], 0 when there is none; it lets a block already big enough for the
// current maximum be reused.
int32_t gBytes[kDisplaySlots_StimBase] = {};

bool DefaultAllocateTempBuffer(int32_t slot, int32_t& bytes) {
  bytes = 0;
  // Slots 0..kMaxSlot_DisplayHooks (36) are accepted; bytes stays 0 on every failure.
  if (slot < 0 || slot > kMaxSlot_DisplayHooks) {
    WriteAlertLine_Hooks("Display - too may traces to display.");
    return false;
  }
  // Eight bytes per point, computed in 64 bits so a large MaxSamplePoints cannot overflow: 100000
  // points ask for 800000 bytes.
  const int64_t want = int64_t{State_StimBase.MaxSamplePoints} * 8;
  DisplaySlot& s = State_StimBase.DisplaySlots[slot];
  // The block is reused only while the slot still points at the default block and that block is
  // big enough. If the display pointed the slot elsewhere, a new block is made.
  if (gBlocks[slot] && s.data == gBlocks[slot] && gBytes[slot] >= want) {
    bytes = gBytes[slot];
    return true;
  }
  // Sizes of zero or less, and sizes beyond the int32_t range, are refused, since gBytes and bytes
  // hold 32-bit sizes.
  if (want <= 0 || want > 0x7FFFFFFF) {
    WriteAlertLine_Hooks("Display: trace buffer could not be allocated.");
    return false;
  }
  // The slot's pointer is cleared before the old block is freed only when it refers to that block,
  // so a pointer the display installed is left alone.
  if (s.data == gBlocks[slot]) s.data = nullptr;
  std::free(gBlocks[slot]);
  gBlocks[slot] = static_cast<float*>(std::malloc(static_cast<size_t>(want)));
  gBytes[slot] = gBlocks[slot] ? static_cast<int32_t>(want) : 0;
  if (!gBlocks[slot]) {
    WriteAlertLine_Hooks("Display: trace buffer could not be allocated.");
    return false;
  }
  // A new block holds no samples yet, so the slot names no trace and its first loaded point is -1.
  s.data = gBlocks[slot];
  s.loadedStart = -1;
  s.trace = nullptr;
  bytes = gBytes[slot];
  return true;
}

TraceRecord* TraceAt(SweepRecord* sweep, int32_t i) {
  return static_cast<TraceRecord*>(Get_Tree(sweep, i));
}

// A sweep's children are numbered from 1, and the first match wins. With leakOnly set, only traces
// flagged with LeakBit_Pulsed match.
TraceRecord* ByTraceCount(SweepRecord* sweep, int32_t count, bool leakOnly) {
  if (!sweep) return nullptr;
  const int32_t n = Entries_Tree(sweep);
  for (int32_t i = 1; i <= n; ++i) {
    TraceRecord* t = TraceAt(sweep, i);
    if (t && t->TraceCount == count && (!leakOnly || (t->DataKind & LeakBit_Pulsed))) return t;
  }
  return nullptr;
}

bool DefaultGetLeakTrace(SweepRecord* sweep, TraceRecord* trace, TraceRecord*& leak) {
  leak = nullptr;
  // No leak is looked for when the trace records no leak traces or leak count, or is itself a leak
  // trace.
  if (!trace || trace->LeakTraces <= 0 || trace->LeakCount <= 0 ||
      (trace->DataKind & LeakBit_Pulsed))
    return false;
  leak = ByTraceCount(sweep, trace->LeakCount, true);
  if (!leak) {
    WriteAlertLine_Hooks("LoadTrace - leak trace not found.");
    return false;
  }
  // A leak trace whose own LeakTraces is nonzero is still used, after the warning.
  if (leak->LeakTraces != 0)
    WriteAlertLine_Hooks("Warning - using single leak instead of averaged leak.");
  return true;
}

bool DefaultLeakToMain(TraceRecord* leak, TraceRecord*& main) {
  main = nullptr;
  // LeakCount must lie in 0..32. The sweep searched is the leak trace's parent in the tree.
  if (!leak || !(leak->DataKind & LeakBit_Pulsed) || leak->LeakCount < 0 || leak->LeakCount > 32)
    return false;
  main = ByTraceCount(static_cast<SweepRecord*>(GetParent_Tree(leak)), leak->LeakCount, false);
  return main != nullptr;
}

int32_t DefaultScaleIndex(const TraceRecord* trace) {
  if (!trace) return 0;
  // A leak trace is scaled like its main trace: with a main TraceID of 2, the leak trace's index
  // is 2 whatever its own TraceID. The lookup goes through the variable, so an installed procedure
  // is used. Without a main trace, the leak trace's own TraceID is returned.
  if (trace->DataKind & LeakBit_Pulsed) {
    TraceRecord* main = nullptr;
    if (GetLeakToMainTrace_DisplayHooks(const_cast<TraceRecord*>(trace), main) && main)
      return main->TraceID;
  }
  return trace->TraceID;
}

bool DefaultTraceCountToTrace(SweepRecord* sweep, int32_t number, TraceRecord*& trace) {
  trace = nullptr;
  // Numbers above 32 name trace buffers: Target_TraceBuffer maps the number to its buffer, whose
  // trace record is returned, and the sweep is not consulted.
  if (number > 32) {
    trace = Trace_TraceBuffer(Target_TraceBuffer(number));
    return trace != nullptr;
  }
  if (!sweep) return false;
  const int32_t n = Entries_Tree(sweep);
  // Otherwise the result is the first trace of the sweep whose TraceID equals number.
  for (int32_t i = 1; i <= n; ++i) {
    TraceRecord* t = TraceAt(sweep, i);
    if (t && t->TraceID == number) {
      trace = t;
      return true;
    }
  }
  return false;
}

bool DefaultIsVisible(const TraceRecord*) { return false; }

bool DefaultLoadTrace(SeriesRecord*, SweepRecord* sweep, TraceRecord* trace, bool) {
  if (!trace) return false;
  // The trace's TraceID is its slot; slot 0 and numbers past 36 are refused.
  const int32_t slot = trace->TraceID;
  if (slot < 1 || slot > kMaxSlot_DisplayHooks) return false;
  float* data = nullptr;
  if (!LoadTempTrace_DataFile(sweep, trace, slot, data, State_StimBase.MaxSamplePoints, 0, false,
                              false))
    return false;
  DisplaySlot& s = State_StimBase.DisplaySlots[slot];
  s.trace = trace;
  s.loadedStart = trace->LoaderInt1;
  // When the loader returned the slot's own block, the samples are already in place. Otherwise
  // LoadedPoints values are copied into the slot's block.
  if (data != s.data) {
    // The trace's own samples: the slot takes a copy.
    const int32_t n = trace->LoadedPoints;
    for (int32_t i = 0; i < n; ++i) s.data[i] = data[i];
  }
  return true;
}

bool DefaultDrawTrace(GroupRecord*, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                      bool) {
  // By default, drawing is only loading, done through the variable so an installed loader is used.
  return LoadTrace_DisplayHooks(series, sweep, trace, true);
}

void DefaultDrawBuffer(SeriesRecord*, SweepRecord*, int32_t, bool) {}

void DefaultFlushTrace(int32_t slot) {
  // Out-of-range slots are ignored. The block stays allocated; only the slot's trace and first
  // point are forgotten.
  if (slot < 0 || slot >= kDisplaySlots_StimBase) return;
  State_StimBase.DisplaySlots[slot].trace = nullptr;
  State_StimBase.DisplaySlots[slot].loadedStart = -1;
}

void DefaultErase(bool, bool) {}
void DefaultLastTrace() {}
// Reports success, so showing a sweep never fails by default.
bool DefaultSweep(GroupRecord*, SeriesRecord*, SweepRecord*, bool) { return true; }

}  // namespace

AllocateTempBufferProc AllocateTempBuffer_DisplayHooks = DefaultAllocateTempBuffer;
LeakTraceProc GetLeakTrace_DisplayHooks = DefaultGetLeakTrace;
MainTraceProc GetLeakToMainTrace_DisplayHooks = DefaultLeakToMain;
ScaleIndexProc GetScaleIndex_DisplayHooks = DefaultScaleIndex;
TraceCountProc TraceCountToTrace_DisplayHooks = DefaultTraceCountToTrace;
TraceTestProc_Display IsVisible_DisplayHooks = DefaultIsVisible;
LoadTraceProc LoadTrace_DisplayHooks = DefaultLoadTrace;
DrawTraceProc Trace_DisplayHooks = DefaultDrawTrace;
DrawBufferProc DrawTBuffer_DisplayHooks = DefaultDrawBuffer;
SlotProc FlushTrace_DisplayHooks = DefaultFlushTrace;
EraseProc Erase_DisplayHooks = DefaultErase;
PlainProc_Display LastTrace_DisplayHooks = DefaultLastTrace;
DrawSweepProc Sweep_DisplayHooks = DefaultSweep;

void InitModule_DisplayHooks() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Hooks();
}

// Only slots still pointing at a default block are cleared; a slot the display pointed elsewhere
// keeps its data. std::free does nothing for NIL, so every entry is freed unconditionally.
void ResetDefaults_DisplayHooks() {
  for (int32_t i = 0; i < kDisplaySlots_StimBase; ++i) {
    if (gBlocks[i] && State_StimBase.DisplaySlots[i].data == gBlocks[i]) {
      State_StimBase.DisplaySlots[i].data = nullptr;
      State_StimBase.DisplaySlots[i].trace = nullptr;
      State_StimBase.DisplaySlots[i].loadedStart = -1;
    }
    std::free(gBlocks[i]);
    gBlocks[i] = nullptr;
    gBytes[i] = 0;
  }
  AllocateTempBuffer_DisplayHooks = DefaultAllocateTempBuffer;
  GetLeakTrace_DisplayHooks = DefaultGetLeakTrace;
  GetLeakToMainTrace_DisplayHooks = DefaultLeakToMain;
  GetScaleIndex_DisplayHooks = DefaultScaleIndex;
  TraceCountToTrace_DisplayHooks = DefaultTraceCountToTrace;
  IsVisible_DisplayHooks = DefaultIsVisible;
  LoadTrace_DisplayHooks = DefaultLoadTrace;
  Trace_DisplayHooks = DefaultDrawTrace;
  DrawTBuffer_DisplayHooks = DefaultDrawBuffer;
  FlushTrace_DisplayHooks = DefaultFlushTrace;
  Erase_DisplayHooks = DefaultErase;
  LastTrace_DisplayHooks = DefaultLastTrace;
  Sweep_DisplayHooks = DefaultSweep;
}
