/*
 * Keeps four sample buffers and a running average of up to four traces of a repeated sweep, all
 * with blocks in the scratch heap. Each buffer has its own trace record, shown at display numbers
 * 33 to 36. Process_TraceBuffer loads one source trace through the display hooks and takes its
 * shown samples. It then adds, subtracts, accumulates or deaccumulates them into the buffer named
 * by Selected_TraceBuffer, after which Recalculate_TraceBuffer sets limits and refills the
 * buffer's display slot. ProcessMarked_TraceBuffer and ExecuteEvent_TraceBuffer drive these steps
 * for marked tree nodes and protocol events. InitAverage_TraceBuffer sets up the average,
 * StillAveraging or StoreAveraged advance it per sweep, and FinishedAverage judges it valid.
 */
#include "datafile/TraceBuffer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "datafile/DataFile.h"
#include "datafile/DisplayHooks.h"
#include "datafile/TraceProperty.h"
#include "datafile/TreeTools.h"
#include "numerics/VectorReal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "platform/PClones.h"

TraceBufferRecord Buffers_TraceBuffer[kBuffers_TraceBuffer];
RunningAverageState Average_TraceBuffer;
// -1 means no buffer is selected; every operation on the selection checks ValidIndex first and
// does nothing at -1.
int32_t Selected_TraceBuffer = -1;
bool DrawingBlocked_TraceBuffer = false;
bool RecordsSetUp_TraceBuffer = false;
bool AverageInRAM_TraceBuffer = true;
bool Averaged_TraceBuffer = false;

namespace {

// Data cells of the four buffers; each record's DataHandle points at its cell, so a block
// allocated later is seen through the handle without touching the record.
float* gCells[kBuffers_TraceBuffer] = {};
// Data cells of the four running-average entries, wired to the entries once, on the first
// InitAverage_TraceBuffer.
float* gAverageCells[4] = {};
// Set once the average entries have their cells and capacities, so later InitAverage calls keep
// already allocated blocks.
bool gAverageSetUp = false;

bool ValidIndex(int32_t index) { return index >= 0 && index < kBuffers_TraceBuffer; }

// The buffer's sample block through its handle, or null when the record has no handle yet
// (all-zero records after ForgetBuffers) or no block.
float* Block(int32_t index) {
  const TraceBufferRecord& b = Buffers_TraceBuffer[index];
  return b.DataHandle ? *b.DataHandle : nullptr;
}

// A buffer counts as having data only with a valid index, an allocated block and at least one
// point; most readers of a buffer test this first.
bool HasData(int32_t index) {
  return ValidIndex(index) && Block(index) && Buffers_TraceBuffer[index].Points > 0;
}

// Forgets every buffer and the average, as at the start: their blocks live
// in the scratch heap, which may be gone by the time this runs.
void ForgetBuffers() {
  // Zeroing the records clears their DataHandle pointers too, so SetupRecords_TraceBuffer or
  // AllocTarget_TraceBuffer must wire them to gCells again.
  std::memset(Buffers_TraceBuffer, 0, sizeof Buffers_TraceBuffer);
  std::memset(&Average_TraceBuffer, 0, sizeof Average_TraceBuffer);
  for (float*& c : gCells) c = nullptr;
  for (float*& c : gAverageCells) c = nullptr;
  gAverageSetUp = false;
  Selected_TraceBuffer = -1;
  DrawingBlocked_TraceBuffer = false;
  RecordsSetUp_TraceBuffer = false;
}

}  // namespace

// Runs once per process; the modules it depends on are initialised before the records are cleared
// and the hooks reset.
void InitModule_TraceBuffer() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Buffer();
  InitModule_Hooks();
  InitModule_DataFile();
  InitModule_DisplayHooks();
  ForgetBuffers();
  ResetHooks_TraceBuffer();
}

void Shutdown_TraceBuffer() { ForgetBuffers(); }

// Buffer index to display number: 0 gives 33, 3 gives 36, anything else gives 0.
int32_t Index_TraceBuffer(int32_t index) {
  return ValidIndex(index) ? index + kFirstNumber_TraceBuffer : 0;
}

// Display number to buffer index: 35 gives 2, while 32 or 37 give -1.
int32_t Target_TraceBuffer(int32_t number) {
  return number >= kFirstNumber_TraceBuffer &&
                 number < kFirstNumber_TraceBuffer + kBuffers_TraceBuffer
             ? number - kFirstNumber_TraceBuffer
             : -1;
}

TraceRecord* Trace_TraceBuffer(int32_t index) {
  return HasData(index) ? &Buffers_TraceBuffer[index].Trace : nullptr;
}

// Subtracts over the shorter length: a buffer of 500 points and a trace with 300 loaded points
// touch only the first 300 samples.
void TraceSubtraction_TraceBuffer(TraceRecord* trace, int32_t index) {
  if (!trace || !trace->TraceData || !HasData(index)) return;
  int32_t n = Buffers_TraceBuffer[index].Points;
  if (trace->LoadedPoints < n) n = trace->LoadedPoints;
  Subtract_VectorReal(trace->TraceData, Block(index), trace->TraceData, n);
}

// ---- hooks ---------------------------------------------------------------------

namespace {

SweepRecord* DefaultCurrentSweep() { return CurrTree_TreeTools.Selection.Sweep; }
bool DefaultAllowsAveraging() { return true; }
int32_t DefaultChannelPoints(const TraceRecord* trace) { return trace ? trace->DataPoints : 0; }
void DefaultLeakState(int32_t& phase, int32_t& pulses) {
  phase = 0;
  pulses = 0;
}
void DefaultSetAveraged(bool valid) { Averaged_TraceBuffer = valid; }
// The selected buffer's Source is a list item counted from 1, so Source - 1 is the list selection,
// which is mapped to a display number and compared with slot.
bool DefaultSourceChecked(int32_t slot) {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s)) return false;
  return TraceSelectionToTraceCount_TraceBuffer(Buffers_TraceBuffer[s].Source - 1) == slot;
}
void DefaultMoveSelection(SeriesRecord*, SweepRecord*) {}
void DefaultReplaceTraceRecord(TraceRecord*) {}
void DefaultApplyEquation(int32_t) {}
void DefaultReplot(SeriesRecord*, SweepRecord*) {}
void DefaultUpdateMenu() {}

}  // namespace

TraceBufferHooks Hooks_TraceBuffer;

// Every pointer in the table is replaced at once, so hooks installed before a reset are lost; the
// averaging flags also return to their starting values.
void ResetHooks_TraceBuffer() {
  Hooks_TraceBuffer = TraceBufferHooks{DefaultCurrentSweep,  DefaultAllowsAveraging,
                                       DefaultChannelPoints, DefaultLeakState,
                                       DefaultSetAveraged,   DefaultSourceChecked,
                                       DefaultMoveSelection, DefaultReplaceTraceRecord,
                                       DefaultApplyEquation, DefaultReplot,
                                       DefaultUpdateMenu};
  AverageInRAM_TraceBuffer = true;
  Averaged_TraceBuffer = false;
}

// The table holds its defaults from the program's first line on, so that
// what a start installs over them can be told from them.
namespace {
struct InstallDefaults {
  InstallDefaults() { ResetHooks_TraceBuffer(); }
} installDefaults;
}  // namespace

// ---- records ---------------------------------------------------------------------

namespace {

// Block size in bytes for the current maximum sample points, 4 bytes per float: 1000 points give
// 4000. A non-positive or over-2^31 product gives 0, which makes allocation fail.
int32_t CapacityBytes() {
  const int64_t bytes = int64_t{State_StimBase.MaxSamplePoints} * 4;
  return bytes > 0 && bytes <= 0x7FFFFFFF ? static_cast<int32_t>(bytes) : 0;
}

// Capacity is in bytes, so 4000 bytes hold 1000 points.
int32_t CapacityPoints(int32_t index) { return Buffers_TraceBuffer[index].Capacity / 4; }

// An existing block in the cell is kept and counts as success. Without a scratch heap or with 0
// bytes the cell stays null and the result is false.
bool AllocateInScratchHeap(float*& cell, int32_t bytes) {
  if (cell) return true;
  void* block = nullptr;
  if (State_StimBase.ScratchHeap && bytes > 0)
    Allocate_Buffer(State_StimBase.ScratchHeap, bytes, block);
  cell = static_cast<float*>(block);
  return cell != nullptr;
}

void Notebook(const char* text) { WriteAlertLine_Hooks(text); }

}  // namespace

// Every record is wired to its cell and cleared with names, but only buffer 0 gets a block here.
// The others get theirs when selected with initialise, or when an event first operates on them.
bool SetupRecords_TraceBuffer() {
  for (int32_t i = 0; i < kBuffers_TraceBuffer; ++i) {
    Buffers_TraceBuffer[i].DataHandle = &gCells[i];
    Init_TraceBuffer(i, true);
  }
  RecordsSetUp_TraceBuffer = true;
  Selected_TraceBuffer = 0;
  return AllocTarget_TraceBuffer(0);
}

// Capacity is recomputed from the current maximum sample points, and the block, if any, is
// zero-filled. Without names, the user's source item and export and import names stay.
void Init_TraceBuffer(int32_t index, bool withNames) {
  if (!ValidIndex(index)) return;
  TraceBufferRecord& b = Buffers_TraceBuffer[index];
  if (!b.DataHandle) b.DataHandle = &gCells[index];
  b.Capacity = CapacityBytes();
  b.Points = 0;
  b.AccumulationCount = 0;
  b.EventFlag = false;
  b.ScaleSource = false;
  b.Operation = NoOperation_TraceBuffer;
  b.Error = false;
  InitializeTrace_TreeTools(&b.Trace, 0);
  if (float* block = Block(index)) Set_VectorReal(block, CapacityPoints(index), 0.0);
  if (withNames) {
    b.Source = 1;
    std::snprintf(b.ExportName, sizeof b.ExportName, "TraceBuffer_%d", index + 1);
    b.ImportName[0] = '\0';
  }
}

// An existing block is reused but still zero-filled, so this also clears a buffer's samples;
// Points is not changed here.
bool AllocTarget_TraceBuffer(int32_t index) {
  if (!ValidIndex(index)) return false;
  TraceBufferRecord& b = Buffers_TraceBuffer[index];
  if (!b.DataHandle) b.DataHandle = &gCells[index];
  if (!*b.DataHandle) {
    if (b.Capacity <= 0) b.Capacity = CapacityBytes();
    if (!AllocateInScratchHeap(*b.DataHandle, b.Capacity)) {
      Notebook("## TraceBuffer could not be allocated! ##");
      return false;
    }
  }
  Set_VectorReal(*b.DataHandle, CapacityPoints(index), 0.0);
  return true;
}

// An out-of-range index deselects. With initialise, a buffer that has no block is allocated
// (leaving the selection set even if that fails), and one without points is cleared while its
// names are kept.
void SelectTarget_TraceBuffer(int32_t index, bool initialise) {
  if (!ValidIndex(index)) {
    Selected_TraceBuffer = -1;
    return;
  }
  Selected_TraceBuffer = index;
  if (!initialise) return;
  if (!Block(index) && !AllocTarget_TraceBuffer(index)) return;
  if (Buffers_TraceBuffer[index].Points <= 0) Init_TraceBuffer(index, false);
}

// ---- display ---------------------------------------------------------------------

bool Visible_TraceBuffer(int32_t number) {
  // HasData is tested first, so DrawKind is read only for numbers 33 to 36 that map to a valid
  // buffer.
  const int32_t index = Target_TraceBuffer(number);
  return HasData(index) && (Settings_Setup.DrawKind[number] & ShowBit_TraceProperty) != 0;
}

int32_t VisibleTBuffers_TraceBuffer() {
  int32_t n = 0;
  for (int32_t i = 0; i < kBuffers_TraceBuffer; ++i)
    if (Visible_TraceBuffer(Index_TraceBuffer(i))) ++n;
  return n;
}

// Slots are 1 to kLastSlot. With TBufFullTrace all loaded points are taken. Otherwise the shown X
// range is turned into sample indices relative to the loaded data and clipped to it.
int32_t DisplayPoints_TraceBuffer(int32_t slot, int32_t& first) {
  first = 0;
  if (slot < 1 || slot > kLastSlot_TraceProperty) return 0;
  const DisplaySlot& d = State_StimBase.DisplaySlots[slot];
  const TraceRecord* trace = d.trace;
  if (!trace) return 0;
  const int32_t loaded = trace->LoadedPoints;
  if (Settings_Setup.TBufFullTrace) return loaded > 0 ? loaded : 0;
  const double dx = trace->XInterval;
  if (!(dx > 0.0) || !std::isfinite(d.xMin) || !std::isfinite(d.xMax)) return 0;
  // Example: dx 0.001, xMin 0.010, xMax 0.020 and loadedStart 5 give start 10 - 5 = 5 and count 10
  // + 1 = 11.
  const double start = std::round(d.xMin / dx) - (d.loadedStart > 0 ? d.loadedStart : 0);
  const double count = std::round((d.xMax - d.xMin) / dx) + 1.0;
  // A range starting past the loaded data gives nothing. A negative start is clamped to 0, and the
  // count is cut so first + count ≤ loaded: with 12 loaded points, first 5 and count 11 become
  // count 7.
  if (start >= loaded) return 0;
  double f = start < 0.0 ? 0.0 : start;
  double c = count;
  if (f + c > loaded) c = loaded - f;
  if (c < 0.0) c = 0.0;
  first = static_cast<int32_t>(f);
  return static_cast<int32_t>(c);
}

// True whenever the buffer is visible, even when the slot yields 0 points.
bool InDisplay_TraceBuffer(int32_t index, int32_t& first, int32_t& count) {
  first = 0;
  count = 0;
  const int32_t number = Index_TraceBuffer(index);
  if (!Visible_TraceBuffer(number)) return false;
  count = DisplayPoints_TraceBuffer(number, first);
  return true;
}

// Point counts from the left edge of the shown range: with dx 0.001 and xMin 0.005, point 0 reads
// sample 5 and x is 0.005. x is set even when the sample lies outside the buffer.
float* Data_TraceBuffer(int32_t index, int32_t point, double& x) {
  x = 0.0;
  if (!HasData(index)) return nullptr;
  const TraceBufferRecord& b = Buffers_TraceBuffer[index];
  const double dx = b.Trace.XInterval;
  const DisplaySlot& d = State_StimBase.DisplaySlots[Index_TraceBuffer(index)];
  double shifted = point;
  if (dx != 0.0 && std::isfinite(d.xMin / dx)) shifted += std::round(d.xMin / dx);
  x = shifted * dx;
  if (shifted < 0.0 || shifted >= b.Points) return nullptr;
  return Block(index) + static_cast<int32_t>(shifted);
}

// NaN stands for "no sample" when the point falls outside the buffer or the buffer has no data.
double Value_TraceBuffer(int32_t index, int32_t point, double& x) {
  const float* p = Data_TraceBuffer(index, point, x);
  return p ? static_cast<double>(*p) : std::nan("");
}

namespace {

// Copies the buffer into its slot's block and applies the display filter.
bool FilterTraceBuffer(int32_t index) {
  TraceBufferRecord& b = Buffers_TraceBuffer[index];
  const int32_t slot = Index_TraceBuffer(index);
  // The slot's block must already exist; Loaded_TraceBuffer checks it is large enough before
  // calling here.
  float* slotData = State_StimBase.DisplaySlots[slot].data;
  if (!slotData || !Block(index)) return false;
  Copy_VectorReal(Block(index), slotData, b.Points);
  // The buffer's trace now reads from the slot's block, so the filter changes only the displayed
  // copy, never the buffer's own samples.
  b.Trace.TraceData = slotData;
  b.Trace.LoadedPoints = b.Points;
  return ApplyFilterToTrace_DataFile(&b.Trace);
}

}  // namespace

bool Loaded_TraceBuffer(int32_t number) {
  const int32_t index = Target_TraceBuffer(number);
  if (!HasData(index)) return false;
  int32_t bytes = 0;
  // The display hook sizes the slot's temporary block and reports its size in bytes; a block of
  // fewer than Points floats is refused.
  if (!AllocateTempBuffer_DisplayHooks(number, bytes)) return false;
  TraceBufferRecord& b = Buffers_TraceBuffer[index];
  DisplaySlot& d = State_StimBase.DisplaySlots[number];
  if (bytes / 4 < b.Points) return false;
  // The slot is linked to the buffer's trace only when it has a block, with its loaded data
  // starting at sample 0.
  if (d.data) {
    d.trace = &b.Trace;
    d.loadedStart = 0;
  }
  b.Trace.TraceData = d.data;
  b.Trace.TraceData2 = nullptr;
  // The block's byte size is kept in LoaderInt2 of the buffer's trace.
  b.Trace.LoaderInt2 = bytes;
  return FilterTraceBuffer(index);
}

bool SetupDrawing_TraceBuffer(int32_t index) {
  // While drawing is blocked nothing is refiltered. The result reports only whether drawing may go
  // on, not whether filtering succeeded.
  if (!DrawingBlocked_TraceBuffer && HasData(index)) FilterTraceBuffer(index);
  return !DrawingBlocked_TraceBuffer;
}

void UnlinkDisplay_TraceBuffer(int32_t index) {
  if (!ValidIndex(index)) return;
  // Unlinking marks the slot as having no loaded data (-1) and its grid as stale, so it is not
  // drawn from this buffer again.
  DisplaySlot& d = State_StimBase.DisplaySlots[Index_TraceBuffer(index)];
  d.trace = nullptr;
  d.loadedStart = -1;
  d.gridValid = false;
}

// The selected buffer is erased (last argument true) before drawing is blocked.
void Hide_TraceBuffer() {
  const FileTrees& t = CurrTree_TreeTools;
  if (ValidIndex(Selected_TraceBuffer))
    DrawTBuffer_DisplayHooks(t.Selection.Series, t.Selection.Sweep, Selected_TraceBuffer, true);
  DrawingBlocked_TraceBuffer = true;
}

// The block is lifted before the selected buffer is drawn again (last argument false).
void Show_TraceBuffer() {
  const FileTrees& t = CurrTree_TreeTools;
  DrawingBlocked_TraceBuffer = false;
  if (ValidIndex(Selected_TraceBuffer))
    DrawTBuffer_DisplayHooks(t.Selection.Series, t.Selection.Sweep, Selected_TraceBuffer, false);
}

// ---- trace lists -----------------------------------------------------------------

int32_t TraceSelectionToTraceCount_TraceBuffer(int32_t selection) {
  // With n = 3 shown traces, selections 0 to 2 give 1 to 3, selection 3 (the "-" entry) gives 32,
  // and selection 4 gives 33.
  const int32_t n = ShownTraces_TraceProperty();
  const int32_t s = selection + 1;
  return s <= n ? s : s + 31 - n;
}

// Inverse of the mapping above: with n = 3, number 33 gives 4. Numbers 32 and out-of-range numbers
// give 0.
int32_t TraceCountToTraceSelection_TraceBuffer(int32_t number) {
  const int32_t n = ShownTraces_TraceProperty();
  if (number >= 1 && number <= n) return number - 1;
  if (number > 32 && number <= kLastSlot_TraceProperty) return number - 32 + n;
  return 0;
}

// ---- operations ------------------------------------------------------------------

void AccumulateRealData_TraceBuffer(const float* source, int32_t n) {
  // The count is clipped to the buffer's capacity. AccumulationCount counts the traces in the
  // mean, the new one included.
  const int32_t s = Selected_TraceBuffer;
  if (!source || n <= 0 || !ValidIndex(s) || !Block(s)) return;
  TraceBufferRecord& b = Buffers_TraceBuffer[s];
  if (n > CapacityPoints(s)) n = CapacityPoints(s);
  float* buffer = Block(s);
  const int32_t k = ++b.AccumulationCount;
  // For the first trace the source is added to the buffer, which is a copy when the buffer was
  // cleared to zero.
  if (k == 1) {
    Add_VectorReal(buffer, source, buffer, n);
    return;
  }
  // The mean of k traces is (k-1)/k of the old mean plus 1/k of the new trace. With k = 3, old 4
  // and source 7, the result is 2/3·4 + 1/3·7 = 5.
  const double a = static_cast<double>(k - 1) / k;
  const double c = 1.0 / k;
  for (int32_t i = 0; i < n; ++i) buffer[i] = static_cast<float>(a * buffer[i] + c * source[i]);
}

void DeaccumulateRealData_TraceBuffer(const float* source, int32_t n) {
  const int32_t s = Selected_TraceBuffer;
  if (!source || n <= 0 || !ValidIndex(s) || !Block(s)) return;
  TraceBufferRecord& b = Buffers_TraceBuffer[s];
  if (n > CapacityPoints(s)) n = CapacityPoints(s);
  float* buffer = Block(s);
  const int32_t k = b.AccumulationCount;
  // This reverses one accumulation step. With k = 3, mean 5 and source 7: (5 - 7/3) · 3/2 = 4, the
  // mean of the other two traces. At k = 1 the source is subtracted outright, and at 0 nothing
  // changes.
  if (k >= 2) {
    const double c = 1.0 / k;
    const double g = static_cast<double>(k) / (k - 1);
    for (int32_t i = 0; i < n; ++i) buffer[i] = static_cast<float>((buffer[i] - c * source[i]) * g);
    b.AccumulationCount = k - 1;
  } else if (k == 1) {
    Subtract_VectorReal(buffer, source, buffer, n);
    b.AccumulationCount = 0;
  }
}

// The selected buffer's trace record becomes a copy of the source's record. Data pointers,
// offsets, leak count and temporary-file state are then reset, its ID becomes the buffer's display
// number and its point counts become the buffer's.
void Inherit_TraceBuffer(const TraceRecord* trace) {
  const int32_t s = Selected_TraceBuffer;
  if (!trace || !ValidIndex(s) || !Block(s)) return;
  TraceBufferRecord& b = Buffers_TraceBuffer[s];
  b.Trace = *trace;
  b.Trace.TraceID = Index_TraceBuffer(s);
  b.Trace.DataOffset = 0;
  b.Trace.TraceData = nullptr;
  b.Trace.TraceData2 = nullptr;
  b.Trace.LoaderInt2 = 0;
  b.Trace.DataPoints = b.Points;
  b.Trace.LoadedPoints = b.Points;
  b.Trace.LeakCount = 0;
  b.Trace.InTempFile = false;
  // A record not yet of SourceKind 4 is switched to it with channel 0 and marked virtual; the leak
  // bit is always cleared.
  if (b.Trace.SourceKind != 4) {
    b.Trace.SourceKind = 4;
    b.Trace.SourceChannel = 0;
    b.Trace.DataKind |= VirtualBit_Pulsed;
  }
  b.Trace.DataKind &= static_cast<uint16_t>(~LeakBit_Pulsed);
  std::snprintf(b.Trace.TraceLabel, sizeof b.Trace.TraceLabel, "TrcBuf%d", s + 1);
}

namespace {

// The source's samples of its slot; count < 1 is an error.
const float* GotTraceData(TraceRecord* source, int32_t& count) {
  // The source's TraceID is used as its display slot, which Process_TraceBuffer has checked to be
  // 1 to kLastSlot.
  const int32_t s = Selected_TraceBuffer;
  TraceBufferRecord& b = Buffers_TraceBuffer[s];
  int32_t first = 0;
  const int32_t slot = source->TraceID;
  count = DisplayPoints_TraceBuffer(slot, first);
  if (count < 1) return nullptr;
  if (count > CapacityPoints(s)) count = CapacityPoints(s);
  // Points only grows here: a shorter source leaves the buffer's later samples and point count as
  // they were.
  if (b.Points < count) b.Points = count;
  const float* data = State_StimBase.DisplaySlots[slot].data + first;
  // While the buffer's trace ID is 32 or below, it has not yet taken a source record through
  // Inherit, which sets 33 to 36, so it takes the source's.
  if (b.Trace.TraceID <= 32) Inherit_TraceBuffer(source);
  // Scaling for an event writes into the shared scratch vector. When that vector is missing or too
  // small, the unscaled samples are used.
  if (b.EventFlag && b.ScaleSource) {
    auto* work = static_cast<float*>(State_StimBase.ScratchVector);
    if (!work || int64_t{State_StimBase.ScratchSize} < int64_t{count} * 4) return data;
    Scale_VectorReal(data, work, count, Settings_Setup.TBufFactor[s], Settings_Setup.TBufOffset[s]);
    return work;
  }
  return data;
}

}  // namespace

// Error is set for a null source, a slot outside the display table, a failed load or no samples.
// The samples are changed only when all of these pass.
void Process_TraceBuffer(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                         TraceRecord* source) {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s) || !Block(s)) return;
  TraceBufferRecord& b = Buffers_TraceBuffer[s];
  b.Error = source == nullptr;
  if (b.Error) return;
  // Only slots the display table has can be a source.
  if (source->TraceID < 1 || source->TraceID > kLastSlot_TraceProperty) {
    b.Error = true;
    return;
  }
  bool loaded;
  // Outside events, a visible source is loaded through the display path; otherwise it is loaded
  // directly, without drawing it.
  if (!b.EventFlag && IsVisible_DisplayHooks(source))
    loaded = Trace_DisplayHooks(group, series, sweep, source, false);
  else
    loaded = LoadTrace_DisplayHooks(series, sweep, source, true);
  if (!loaded) {
    b.Error = true;
    return;
  }
  int32_t count = 0;
  const float* data = GotTraceData(source, count);
  if (!data) {
    b.Error = true;
    return;
  }
  float* buffer = Block(s);
  switch (b.Operation) {
    case Add_TraceBuffer:
      Add_VectorReal(buffer, data, buffer, count);
      // Add and Subtract change the samples as plain sums. The count is kept only as far as
      // marking the buffer as holding at least one trace, or one trace fewer.
      if (b.AccumulationCount == 0) b.AccumulationCount = 1;
      break;
    case Subtract_TraceBuffer:
      Subtract_VectorReal(buffer, data, buffer, count);
      if (b.AccumulationCount > 0) --b.AccumulationCount;
      break;
    case Accumulate_TraceBuffer: AccumulateRealData_TraceBuffer(data, count); break;
    case Deaccumulate_TraceBuffer: DeaccumulateRealData_TraceBuffer(data, count); break;
    // NoOperation, Imported and unknown operations leave the samples alone and clear Error.
    default: b.Error = false; break;
  }
}

// Needs a selected buffer with a block and points. Imported data with no record of its own trace
// gets a default record, or takes the selected tree trace's record.
void Recalculate_TraceBuffer() {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s) || !Block(s) || Buffers_TraceBuffer[s].Points <= 0) return;
  TraceBufferRecord& b = Buffers_TraceBuffer[s];
  if (b.Operation == Imported_TraceBuffer) {
    TraceRecord* target = CurrTree_TreeTools.Selection.Trace;
    if (b.Trace.TraceID > 32 || !target) {
      b.Trace.TraceID = Index_TraceBuffer(s);
      b.Trace.XInterval = 0.001;
      b.Trace.YMinMaxValid = true;
      b.Trace.DataFactor = 1.0;
      b.Trace.IntegerDataOffset = 0.0;
      b.Trace.YRange = 1.0;
    } else {
      Inherit_TraceBuffer(target);
    }
  }
  double min = 0.0, max = 0.0;
  int32_t minAt = 0, maxAt = 0;
  Limits_VectorReal(Block(s), b.Points, min, max, minAt, maxAt, true);
  // When the extremes are found at the same point, the old limits and point counts stay.
  if (minAt != maxAt) {
    b.Trace.YMin = min;
    b.Trace.YMax = max;
    b.Trace.DataPoints = b.Points;
    b.Trace.LoadedPoints = b.Points;
  }
  // Error reports whether the buffer's display slot could be refilled. The operation is reset so
  // that nothing runs again until a new operation is set.
  b.Error = !Loaded_TraceBuffer(Index_TraceBuffer(s));
  b.Operation = NoOperation_TraceBuffer;
}

void DoReplace_TraceBuffer(TraceRecord* trace) {
  const int32_t s = Selected_TraceBuffer;
  if (!trace || !HasData(s)) return;
  const FileTrees& t = CurrTree_TreeTools;
  // Nothing is written unless the data file is open and writable. In GLP state only virtual traces
  // may be overwritten.
  if (!t.DataFile.isOpen || !t.Writable) {
    Notebook("Trace cannot be replaced: data file is read-only.");
    return;
  }
  if (State_StimBase.GLP && !(trace->DataKind & VirtualBit_Pulsed)) {
    Notebook("Only \"virtual\" traces can be replaced.");
    return;
  }
  // At most min(buffer points, trace's loaded points) samples are copied into the trace's loaded
  // data before it is stored.
  int32_t n = Buffers_TraceBuffer[s].Points;
  if (trace->LoadedPoints < n) n = trace->LoadedPoints;
  if (trace->TraceData && n > 0) Copy_VectorReal(Block(s), trace->TraceData, n);
  if (!StoreTrace_DataFile(trace, 1, false, true)) Notebook("Storing traces failed.");
  // Only traces with a slot in the display table have their display data flushed. FileFlush 2 also
  // rewrites the record in the stored tree through the hook.
  if (trace->TraceID >= 0 && trace->TraceID <= kLastSlot_TraceProperty)
    FlushTrace_DisplayHooks(trace->TraceID);
  if (Settings_Setup.FileFlush == 2) Hooks_TraceBuffer.ReplaceTraceRecord(trace);
  if (trace->TraceData) ApplyFilterToTrace_DataFile(trace);
}

// With overlays the replaced trace is redrawn over the others. Otherwise the display is redrawn
// only when the replaced trace is the selected one.
void UpdateReplaced_TraceBuffer(TraceRecord* trace) {
  if (!trace) return;
  const int32_t slot = trace->TraceID;
  const bool inTable = slot >= 0 && slot <= kLastSlot_TraceProperty;
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  if (Settings_Setup.OverlayTraces || Settings_Setup.OverlaySweeps) {
    if (inTable) FlushTrace_DisplayHooks(slot);
    Trace_DisplayHooks(sel.Group, sel.Series, sel.Sweep, trace, false);
  } else {
    if (inTable) FlushTrace_DisplayHooks(slot);
    if (trace == sel.Trace) {
      Erase_DisplayHooks(true, false);
      LastTrace_DisplayHooks();
    }
  }
}

namespace {

// Set by the first failing trace of a walk; every loop below stops as soon as it is set.
bool gWalkFailed = false;

// Tree children are numbered from 1. Unmarked traces and traces whose slot is not checked in the
// source list are skipped, and the Replay selection moves to the sweep before each trace is
// processed.
void ProcessTraces(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep) {
  const int32_t n = Entries_Tree(sweep);
  for (int32_t i = 1; i <= n && !gWalkFailed; ++i) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    if (!trace || !GetMark_Tree(trace) || !Hooks_TraceBuffer.SourceChecked(trace->TraceID)) continue;
    Hooks_TraceBuffer.MoveSelection(series, sweep);
    Process_TraceBuffer(group, series, sweep, trace);
    if (Buffers_TraceBuffer[Selected_TraceBuffer].Error) gWalkFailed = true;
  }
}

void ProcessSeries(GroupRecord* group, SeriesRecord* series) {
  const int32_t n = Entries_Tree(series);
  for (int32_t i = 1; i <= n && !gWalkFailed; ++i)
    ProcessTraces(group, series, static_cast<SweepRecord*>(Get_Tree(series, i)));
}

void ProcessGroup(GroupRecord* group) {
  const int32_t n = Entries_Tree(group);
  for (int32_t i = 1; i <= n && !gWalkFailed; ++i)
    ProcessSeries(group, static_cast<SeriesRecord*>(Get_Tree(group, i)));
}

void ProcessRoot(RootRecord* root) {
  const int32_t n = Entries_Tree(root);
  for (int32_t i = 1; i <= n && !gWalkFailed; ++i)
    ProcessGroup(static_cast<GroupRecord*>(Get_Tree(root, i)));
}

}  // namespace

// Drawing is blocked and the tree walk restricted to marked nodes with children for the whole
// walk, then released after Recalculate_TraceBuffer. Levels 0 to 4 start the walk at root, group,
// series, sweep or a single trace.
void ProcessMarked_TraceBuffer() {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s)) return;
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  Erase_DisplayHooks(true, false);
  DrawingBlocked_TraceBuffer = true;
  State_StimBase.MarkedOnly = true;
  State_StimBase.MarkedWithChildren = true;
  gWalkFailed = false;
  bool completed = true;
  switch (sel.Level) {
    case 0: if (sel.Root) ProcessRoot(sel.Root); break;
    case 1: if (sel.Group) ProcessGroup(sel.Group); break;
    case 2: if (sel.Series) ProcessSeries(sel.Group, sel.Series); break;
    case 3: if (sel.Sweep) ProcessTraces(sel.Group, sel.Series, sel.Sweep); break;
    case 4:
      if (sel.Trace && GetMark_Tree(sel.Trace) && Hooks_TraceBuffer.SourceChecked(sel.Trace->TraceID)) {
        Process_TraceBuffer(sel.Group, sel.Series, sel.Sweep, sel.Trace);
        gWalkFailed = Buffers_TraceBuffer[s].Error;
      }
      break;
    default:
      WriteLine_Hooks("illegal Tree level.");
      completed = false;
      break;
  }
  // The buffer's error reports any failed trace or an unknown tree level, not only the last trace
  // processed.
  Buffers_TraceBuffer[s].Error = gWalkFailed || !completed;
  Recalculate_TraceBuffer();
  State_StimBase.MarkedOnly = false;
  State_StimBase.MarkedWithChildren = false;
  DrawingBlocked_TraceBuffer = false;
}

// Target is unsigned, so this one test covers every invalid buffer. The selection is switched to
// the target for the event and restored on every exit.
void ExecuteEvent_TraceBuffer(const TraceBufferEvent& event) {
  if (event.Target >= kBuffers_TraceBuffer) {
    Notebook("Illegal target buffer in Trace Buffer event!");
    return;
  }
  const int32_t saved = Selected_TraceBuffer;
  const int32_t target = event.Target;
  Selected_TraceBuffer = target;
  TraceBufferRecord& b = Buffers_TraceBuffer[target];
  if (!b.DataHandle) b.DataHandle = &gCells[target];
  if (event.Clear) Init_TraceBuffer(target, false);
  if (event.UpdateDisplay) Hide_TraceBuffer();
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  if (event.Operation != NoOperation_TraceBuffer) {
    TraceRecord* source = nullptr;
    // Source holds the trace number minus 1. Each early return restores the selection and lifts
    // the drawing block set by Hide_TraceBuffer.
    const int32_t number = event.Source + 1;
    if (number > kLastSlot_TraceProperty ||
        !TraceCountToTrace_DisplayHooks(sel.Sweep, number, source) || !source) {
      Notebook("Illegal/empty source trace/buffer in Trace Buffer event!");
      Selected_TraceBuffer = saved;
      if (event.UpdateDisplay) DrawingBlocked_TraceBuffer = false;
      return;
    }
    // A target without a block is allocated and cleared, but keeps its names.
    if (!Block(target)) {
      if (!AllocTarget_TraceBuffer(target)) {
        Selected_TraceBuffer = saved;
        if (event.UpdateDisplay) DrawingBlocked_TraceBuffer = false;
        return;
      }
      Init_TraceBuffer(target, false);
    }
    b.Operation = event.Operation;
    b.EventFlag = true;
    // ScaleTarget 0 scales each source sample through the buffer's factor and offset while
    // processing. The flags are cleared again right after, so later operations are not scaled.
    b.ScaleSource = event.Kind == 1 && event.ScaleTarget == 0;
    if (b.ScaleSource) {
      Settings_Setup.TBufFactor[target] = event.Factor;
      Settings_Setup.TBufOffset[target] = event.Offset;
    }
    if (source->TraceID >= 0 && source->TraceID <= kLastSlot_TraceProperty)
      FlushTrace_DisplayHooks(source->TraceID);
    Process_TraceBuffer(sel.Group, sel.Series, sel.Sweep, source);
    b.EventFlag = false;
    b.ScaleSource = false;
    if (b.Error) Notebook("Error while processing TraceBuffer event !");
    Recalculate_TraceBuffer();
  }
  // ScaleTarget 1 scales the buffer's own samples in place after any operation, then recomputes
  // its limits and display.
  if (event.Kind == 1 && event.ScaleTarget == 1) {
    Settings_Setup.TBufFactor[target] = event.Factor;
    Settings_Setup.TBufOffset[target] = event.Offset;
    if (float* block = Block(target)) {
      Scale_VectorReal(block, block, b.Points, event.Factor, event.Offset);
      Recalculate_TraceBuffer();
    }
  }
  if (event.Kind == 2) {
    std::snprintf(Settings_Setup.TBufEquation[target], sizeof Settings_Setup.TBufEquation[target],
                  "%s", event.Equation);
    Hooks_TraceBuffer.ApplyEquation(target);
  }
  // Only trace numbers 1 to 32 of the current sweep can be overwritten, never another buffer.
  if (event.ReplaceTarget > 0 && event.ReplaceTarget <= 32) {
    TraceRecord* victim = nullptr;
    if (TraceCountToTrace_DisplayHooks(sel.Sweep, event.ReplaceTarget, victim) && victim) {
      DoReplace_TraceBuffer(victim);
      if (event.UpdateDisplay) UpdateReplaced_TraceBuffer(victim);
    }
  }
  if (event.UpdateDisplay) Show_TraceBuffer();
  if (event.UpdateAnalysis) Hooks_TraceBuffer.ReplotAnalysis(sel.Series, sel.Sweep);
  Selected_TraceBuffer = saved;
  Hooks_TraceBuffer.UpdateMenu();
}

// ---- running average --------------------------------------------------------------

namespace {

constexpr int32_t kAverageTraces = 4;

// Block of average entry e through its handle, or null before InitAverage has wired the handles.
float* EntryBlock(int32_t e) {
  const AverageEntry& a = Average_TraceBuffer.Entries[e];
  return a.DataHandle ? *a.DataHandle : nullptr;
}

SweepRecord* AqSweep() { return Hooks_TraceBuffer.CurrentSweep(); }

// One step of the running mean over a block, in the processor's widest
// vectors; each element is computed as the plain loop does (no contraction
// into fused operations on these targets), so results stay the same bits.
// The new mean goes to the block and back into the trace in the same pass,
// so the samples are read and written once instead of twice.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic", "fp-contract=off")
#endif
CLONES_PClones("avx512f", "avx2", "default") void MeanStep(float* block, float* samples, int32_t n,
                                                                double g, double c) {
  // When both pointers address the same samples, each element is mixed with itself and stored
  // once.
  if (block == samples) {
    for (int32_t i = 0; i < n; ++i) block[i] = static_cast<float>(g * block[i] + c * samples[i]);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const float m = static_cast<float>(g * block[i] + c * samples[i]);
    block[i] = m;
    samples[i] = m;
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// TraceCount (1 to Traces) picks the entry. Summed advances on trace 1, so every trace of one
// sweep uses the same k, provided trace 1 comes first.
void AverageNow(TraceRecord* trace) {
  RunningAverageState& r = Average_TraceBuffer;
  if (!trace || trace->TraceCount < 1 || trace->TraceCount > r.Traces) return;
  const int32_t e = trace->TraceCount - 1;
  AverageEntry& a = r.Entries[e];
  if (trace->TraceCount == 1) ++r.Summed;
  // When ControlStatus is 4 and the trace's points differ from the channel's, the trace is not
  // averaged. It is instead cut back to the largest point count averaged so far.
  if (State_StimBase.ControlStatus == 4 &&
      trace->DataPoints != Hooks_TraceBuffer.ChannelPoints(trace)) {
    trace->DataPoints = a.MaxPoints;
    trace->LoadedPoints = a.MaxPoints;
    return;
  }
  float* block = EntryBlock(e);
  if (!block || !trace->TraceData) return;
  int32_t n = trace->LoadedPoints;
  if (n > a.Capacity / 4) n = a.Capacity / 4;  // never past the entry's block
  if (n < 0) n = 0;
  if (n > a.MaxPoints) a.MaxPoints = n;
  a.Points = n;
  const int32_t k = r.Summed;
  // The first sweep is copied as the mean. From k = 2 each sample becomes (k-1)/k of the mean plus
  // 1/k of the new one, e.g. with k = 2, mean 4 and sample 6 both become 5.
  if (k <= 1) {
    Copy_VectorReal(trace->TraceData, block, n);
    a.ZeroOffset = trace->ZeroData;
    return;
  }
  const double g = static_cast<double>(k - 1) / k;
  const double c = 1.0 / k;
  MeanStep(block, trace->TraceData, n, g, c);
  // The zero offset is averaged with the same weights and written back, so the stored trace
  // carries the mean offset as well as the mean samples.
  a.ZeroOffset = g * a.ZeroOffset + c * trace->ZeroData;
  trace->ZeroData = a.ZeroOffset;
  ++trace->AverageCount;
}

}  // namespace

// Every call stops any average and resets its counters. Blocks are made only when an average
// really starts: count above 1, not continuous, and averaging allowed.
bool InitAverage_TraceBuffer(int32_t count, bool continuous) {
  RunningAverageState& r = Average_TraceBuffer;
  r.Active = false;
  r.Requested = 0;
  r.Summed = 0;
  r.Traces = 0;
  if (!gAverageSetUp) {
    for (int32_t e = 0; e < kAverageTraces; ++e) {
      AverageEntry& a = r.Entries[e];
      a.DataHandle = &gAverageCells[e];
      a.Capacity = CapacityBytes();
      a.Points = 0;
      a.MaxPoints = 0;
      a.ZeroOffset = 0.0;
    }
    gAverageSetUp = true;
  }
  if (continuous || !Hooks_TraceBuffer.AllowsAveraging() || count <= 1) return true;
  const int32_t traces = Entries_Tree(AqSweep());
  if (traces < 1 || traces > kAverageTraces) {
    char text[80];
    std::snprintf(text, sizeof text, "Running Average cannot handle more than %d traces and leaks!",
                  kAverageTraces);
    OKAlert_Hooks(text);
    return false;
  }
  r.Traces = traces;
  r.Requested = count;
  for (int32_t e = 0; e < kAverageTraces; ++e) {
    AverageEntry& a = r.Entries[e];
    // An entry whose block is smaller than the current capacity loses it and gets a new one. Every
    // entry's block is zero-filled even when the sweep has fewer traces.
    if (a.Capacity < CapacityBytes() && *a.DataHandle) {
      void* old = *a.DataHandle;
      Deallocate_Buffer(State_StimBase.ScratchHeap, a.Capacity, old);
      *a.DataHandle = nullptr;
    }
    if (!*a.DataHandle) {
      a.Capacity = CapacityBytes();
      if (!AllocateInScratchHeap(*a.DataHandle, a.Capacity)) {
        Notebook("## Average buffer could not be allocated! ##");
        return false;
      }
    }
    Set_VectorReal(*a.DataHandle, a.Capacity / 4, 0.0);
    a.Points = 0;
    a.MaxPoints = 0;
    a.ZeroOffset = 0.0;
  }
  r.Active = true;
  return true;
}

// In memory mode the average is already taken, so any summed sweep replaces the data. Otherwise
// the trace is averaged now, and the first repetition (Summed 1) is stored as is.
bool StoreAveraged_TraceBuffer(TraceRecord* trace) {
  RunningAverageState& r = Average_TraceBuffer;
  if (!r.Active) return false;
  if (AverageInRAM_TraceBuffer) return r.Summed > 0;
  AverageNow(trace);
  return r.Summed > 1;
}

// In memory mode all traces of the acquired sweep are averaged here, trace 1 first. The average
// goes on until Summed reaches Requested.
bool StillAveraging_TraceBuffer() {
  RunningAverageState& r = Average_TraceBuffer;
  if (!r.Active) return false;
  if (AverageInRAM_TraceBuffer) {
    SweepRecord* sweep = AqSweep();
    for (int32_t i = 1; i <= r.Traces; ++i) AverageNow(static_cast<TraceRecord*>(Get_Tree(sweep, i)));
  }
  return r.Summed < r.Requested;
}

int32_t AverageCount_TraceBuffer() { return Average_TraceBuffer.Summed; }

// Acts only for an active average with ControlStatus 4 and a sweep count above 1. Each trace must
// have been averaged more than once, and leak traces need more than one leak pulse and, in phase
// 1, a main trace averaged more than once.
void FinishedAverage_TraceBuffer() {
  RunningAverageState& r = Average_TraceBuffer;
  SweepRecord* sweep = AqSweep();
  if (!r.Active || State_StimBase.ControlStatus != 4 || !sweep || sweep->SweepCount <= 1) return;
  int32_t phase = 0, pulses = 0;
  Hooks_TraceBuffer.LeakState(phase, pulses);
  bool valid = true;
  for (int32_t i = 1; i <= r.Traces; ++i) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    if (!trace) continue;
    if (trace->AverageCount <= 1) valid = false;
    if ((trace->DataKind & LeakBit_Pulsed) && phase != 0) {
      if (phase == 1) {
        TraceRecord* main = nullptr;
        if (!GetLeakToMainTrace_DisplayHooks(trace, main) || !main || main->AverageCount <= 1)
          valid = false;
      }
      if (pulses <= 1) valid = false;
    }
  }
  Hooks_TraceBuffer.SetAveraged(valid);
  // A valid average gives each trace the largest point count its entry averaged. In every case the
  // average ends here.
  if (valid) {
    for (int32_t i = 1; i <= r.Traces; ++i) {
      auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, i));
      if (!trace || trace->TraceCount < 1 || trace->TraceCount > kAverageTraces) continue;
      trace->DataPoints = r.Entries[trace->TraceCount - 1].MaxPoints;
      trace->LoadedPoints = trace->DataPoints;
    }
  }
  r.Active = false;
}
