#include "display/Display.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <limits>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/DisplayHooks.h"
#include "datafile/Pulsed.h"
#include "datafile/SharedSamples.h"
#include "datafile/TempBuffer.h"
#include "datafile/TraceBuffer.h"
#include "display/OsciDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/GraphPoly.h"

DisplayState State_Display = {};

namespace {

constexpr double kHuge = 1.797693134862314E308;

// Bytes of the block each slot took from the scratch heap (kept for the run).
int32_t gSlotBytes[kSlots_Display] = {};
// That block. A slot's data is its block, except while it holds the
// samples of a sweep shown from memory: then data points at the trace's
// own samples, which the trace keeps, and nothing is copied.
float* gSlotBlock[kSlots_Display] = {};

bool ValidSlot(int32_t s) { return s >= 0 && s < kSlots_Display; }

bool Referenced(int32_t s) {
  const DisplaySlot& d = State_StimBase.DisplaySlots[s];
  return gSlotBlock[s] && d.data && d.data != gSlotBlock[s];
}

// The slot takes its own block back; what it referred to is no longer
// held by it.
void DropReference(int32_t s) {
  if (!Referenced(s)) return;
  DisplaySlot& d = State_StimBase.DisplaySlots[s];
  d.data = gSlotBlock[s];
  d.trace = nullptr;
  d.loadedStart = -1;
}

// The points of a trace's samples that a slot holds: what fits its block.
int32_t SlotHeldPoints(int32_t s, const TraceRecord* trace) {
  return std::min(std::max(trace->LoadedPoints, 0), gSlotBytes[s] / 4);
}

// Only samples in an acquisition buffer noted for the trace are referred
// to: the acquisition fills such a buffer and notes it for the new trace in
// one step, and forgets all of them before it frees them.
bool MayRefer(int32_t s, const TraceRecord* trace) {
  return HeldFor_SharedSamples(trace->TraceData, SlotHeldPoints(s, trace), trace);
}

// A reference stays good while the trace still points at those samples
// and they are still its own (the acquisition's buffers pass to the next
// sweep's traces); after that the slot holds nothing, and what needs the
// trace reads it from the file. Only the trace asked about is looked at:
// the slot's former trace may be gone.
void CheckReference(int32_t s, const TraceRecord* trace) {
  if (!trace || !ValidSlot(s) || !Referenced(s)) return;
  const DisplaySlot& d = State_StimBase.DisplaySlots[s];
  if (d.trace == trace && (trace->TraceData != d.data || !MayRefer(s, trace))) DropReference(s);
}

bool RefersTo(int32_t s, const TraceRecord* trace) {
  CheckReference(s, trace);
  return Referenced(s) && State_StimBase.DisplaySlots[s].trace == trace;
}

DisplaySlot* SlotOf(const TraceRecord* trace) {
  if (!trace || !ValidSlot(trace->TraceID)) return nullptr;
  return &State_StimBase.DisplaySlots[trace->TraceID];
}

TraceRecord* Child(void* parent, int32_t i) {
  if (!parent || i < 1 || i > Entries_Tree(parent)) return nullptr;
  return static_cast<TraceRecord*>(Get_Tree(parent, i));
}

bool IsLeak(const TraceRecord* t) { return t && (t->DataKind & LeakBit_Pulsed); }

bool Marked(const void* record) { return record && GetMark_Tree(const_cast<void*>(record)); }

bool OwnHeap(const TraceRecord* t) { return t->TraceData2 && t->TraceData && t->LoaderInt2 > 0; }

// A double rounded (or truncated) into int32 without overflow.
int32_t ClampInt(double v) {
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

// The sample index at a page bound: truncated, except that a quotient a
// rounding error short of a whole number (0.3 / 1e-4 = 2999.9999999999995)
// counts as that number, so a page that ends on a sample keeps it.
double SampleIndex(double quotient) {
  const double nearest = std::round(quotient);
  if (std::fabs(quotient - nearest) <= 1e-9 * std::max(1.0, std::fabs(nearest))) return nearest;
  return std::trunc(quotient);
}

// The samples of a trace as loaded for display, without loading.
const float* LoadedSamples(const TraceRecord* trace) {
  if (!trace) return nullptr;
  if (OwnHeap(trace)) return trace->TraceData;
  CheckReference(trace->TraceID, trace);
  const DisplaySlot* s = SlotOf(trace);
  if (s && s->trace == trace && s->loadedStart == trace->LoaderInt1 && s->data) return s->data;
  return trace->TraceData;
}

// The default hooks' procedure forms.
bool HookVisible(const TraceRecord* trace) { return IsVisible_Display(trace); }
bool HookTrace(GroupRecord* g, SeriesRecord* se, SweepRecord* sw, TraceRecord* t, bool fromFile) {
  return Trace_Display(g, se, sw, t, fromFile);
}
int32_t HookScaleIndex(const TraceRecord* t) { return GetScaleIndex_Display(t); }
bool HookSweep(GroupRecord* g, SeriesRecord* se, SweepRecord* sw, bool fromFile) {
  return Sweep_Display(g, se, sw, fromFile, false, true);
}

// --- display slots of new traces ------------------------------------------------------
// The trace record carries no trace kind, so a trace is placed by its
// number: the slot whose settings show that trace number, else any free
// slot showing a plain trace, else any free slot.

int32_t ShownSlots() { return std::min<int32_t>(std::max<int32_t>(Settings_Setup.ShownTraces, 0), 32); }

bool SlotFree(SweepRecord* sweep, const TraceRecord* self, int32_t slot) {
  const int32_t n = sweep ? Entries_Tree(sweep) : 0;
  for (int32_t i = 1; i <= n; ++i) {
    const TraceRecord* t = Child(sweep, i);
    if (t && t != self && t->TraceID == slot) return false;
  }
  return true;
}

int32_t FirstFreeSlot(SweepRecord* sweep, const TraceRecord* trace, bool plainOnly) {
  for (int32_t s = 1; s <= ShownSlots(); ++s)
    if ((!plainOnly || Settings_Setup.TcKind[s] == 0) && SlotFree(sweep, trace, s)) return s;
  return 0;
}

void AppendNumber(char* text, size_t size, const char* prefix, int32_t value) {
  const size_t used = std::strlen(text);
  if (used < size) std::snprintf(text + used, size - used, "%s%d", prefix, value);
}

void TraceToSlot(SeriesRecord*, SweepRecord* sweep, TraceRecord* trace, Stimulation*) {
  if (!trace || trace->TraceID > 0) return;
  trace->TraceID = 0;
  for (int32_t s = 1; s <= ShownSlots(); ++s) {
    if (Settings_Setup.TcKind[s] == 0 && Settings_Setup.TcEnumerator[s] + 1 == trace->TraceCount &&
        SlotFree(sweep, trace, s)) {
      trace->TraceID = s;
      return;
    }
  }
  // A leak trace is numbered apart from the main traces: it never has a
  // slot of its own number and takes a free one without a note.
  if (!IsLeak(trace)) {
    char line[160] = "  ### Unassigned trace \"";
    std::strncat(line, trace->TraceLabel, 32);
    std::strncat(line, "\" in sweep", sizeof line - std::strlen(line) - 1);
    auto* series = sweep ? static_cast<SeriesRecord*>(GetParent_Tree(sweep)) : nullptr;
    auto* group = series ? static_cast<GroupRecord*>(GetParent_Tree(series)) : nullptr;
    if (group) AppendNumber(line, sizeof line, "_", group->GroupCount);
    if (series) AppendNumber(line, sizeof line, "_", series->SeriesCount);
    if (sweep) AppendNumber(line, sizeof line, "_", sweep->SweepCount);
    std::strncat(line, " ##  ", sizeof line - std::strlen(line) - 1);
    WriteLine_Hooks(line);
  }
  trace->TraceID = FirstFreeSlot(sweep, trace, true);
  if (trace->TraceID == 0) trace->TraceID = FirstFreeSlot(sweep, trace, false);
}

void AssignDefaultSlots(SweepRecord* sweep) {
  const int32_t n = sweep ? Entries_Tree(sweep) : 0;
  for (int32_t i = 1; i <= n; ++i) {
    TraceRecord* t = Child(sweep, i);
    if (!t || t->TraceID != 0) continue;
    t->TraceID = FirstFreeSlot(sweep, t, true);
    if (t->TraceID != 0) continue;
    char line[160] = "TraceCount of trace ";
    if (t->TraceLabel[0] != 0) {
      std::strncat(line, "\"", 2);
      std::strncat(line, t->TraceLabel, 32);
      std::strncat(line, "\"", 2);
    } else {
      AppendNumber(line, sizeof line, "[", i);
      std::strncat(line, "]", 2);
    }
    std::strncat(line, " is not defined in TraceProperties, and faild to be assigned.",
                 sizeof line - std::strlen(line) - 1);
    WriteAlertLine_Hooks(line);
  }
}

}  // namespace

void InitModule_Display() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Hooks();
  InitModule_DisplayHooks();
  InitModule_Pulsed();
  InitModule_DataFile();
  InitModule_TempBuffer();
  InitModule_TraceBuffer();
  InitModule_GraphPoly();
  InitModule_OsciDialog();
  Reset_Display();
  InstallHooks_Display();
}

void InstallHooks_Display() {
  AllocateTempBuffer_DisplayHooks = AllocateTempBuffer_Display;
  GetLeakTrace_DisplayHooks = GetLeakTrace_Display;
  GetLeakToMainTrace_DisplayHooks = GetLeakToMainTrace_Display;
  GetScaleIndex_DisplayHooks = HookScaleIndex;
  TraceCountToTrace_DisplayHooks = TraceCountToTrace_Display;
  IsVisible_DisplayHooks = HookVisible;
  LoadTrace_DisplayHooks = LoadTrace_Display;
  Trace_DisplayHooks = HookTrace;
  DrawTBuffer_DisplayHooks = DrawTBuffer_Display;
  FlushTrace_DisplayHooks = FlushTrace_Display;
  Erase_DisplayHooks = Erase_Display;
  LastTrace_DisplayHooks = LastTrace_Display;
  Sweep_DisplayHooks = HookSweep;
  // New traces get their display slots here until the shell's trace-kind
  // placement takes over.
  if (!TraceToTcKind_DataHooks) TraceToTcKind_DataHooks = TraceToSlot;
  if (!AssignDefaultTraceCounts_DataHooks) AssignDefaultTraceCounts_DataHooks = AssignDefaultSlots;
}

void Reset_Display() {
  for (int32_t i = 0; i < kSlots_Display; ++i) {
    State_StimBase.DisplaySlots[i] = DisplaySlot{nullptr, nullptr, -1, 0, 0, 0, 0, false};
    gSlotBytes[i] = 0;
    gSlotBlock[i] = nullptr;
  }
  State_Display = DisplayState{};
  State_Display.newGrid = true;
  State_Display.firstShownSlot = 1;
  State_Display.savedEndTime = 1;
  State_StimBase.PageNumber = 1;
}

void ForgetRecords_Display() {
  DisplayState& d = State_Display;
  d.lastDrawn = false;
  d.lastGroup = nullptr;
  d.lastSeries = nullptr;
  d.lastSweep = nullptr;
  d.lastTrace = nullptr;
  d.gridsDrawnFor = nullptr;
}

// --- trace relations ---------------------------------------------------------------

bool TraceIDToTrace_Display(SweepRecord* sweep, int32_t id, TraceRecord*& trace) {
  trace = nullptr;
  if (id > 32) {
    trace = Trace_TraceBuffer(Target_TraceBuffer(id));
    return trace != nullptr;
  }
  TraceRecord* t = Child(sweep, id);
  if (t && t->TraceCount == id) {
    trace = t;
    return true;
  }
  const int32_t n = sweep ? Entries_Tree(sweep) : 0;
  for (int32_t i = 1; i <= n; ++i) {
    t = Child(sweep, i);
    if (t && t->TraceCount == id) {
      trace = t;
      return true;
    }
  }
  return false;
}

bool TraceCountToTrace_Display(SweepRecord* sweep, int32_t count, TraceRecord*& trace) {
  trace = nullptr;
  if (count > 32) {
    trace = Trace_TraceBuffer(Target_TraceBuffer(count));
    return trace != nullptr;
  }
  TraceRecord* t = Child(sweep, count);
  if (t && t->TraceID == count) {
    trace = t;
    return true;
  }
  const int32_t n = sweep ? Entries_Tree(sweep) : 0;
  for (int32_t i = 1; i <= n; ++i) {
    t = Child(sweep, i);
    if (t && t->TraceID == count) {
      trace = t;
      return true;
    }
  }
  return false;
}

int32_t MaxTraceCount_65(SweepRecord* sweep) {
  int32_t m = 0;
  const int32_t n = sweep ? Entries_Tree(sweep) : 0;
  for (int32_t i = 1; i <= n; ++i) {
    TraceRecord* t = Child(sweep, i);
    if (t && t->TraceID > m) m = t->TraceID;
  }
  return m;
}

bool NextTraceByTraceCount_Display(SweepRecord* sweep, int32_t& count, TraceRecord*& trace) {
  trace = nullptr;
  const int32_t m = MaxTraceCount_65(sweep);
  if (m > 32) return false;
  if (count < 0) count = 0;
  while (count < m) {
    ++count;
    const int32_t n = Entries_Tree(sweep);
    for (int32_t i = 1; i <= n; ++i) {
      TraceRecord* t = Child(sweep, i);
      if (t && t->TraceID == count) {
        trace = t;
        return true;
      }
    }
  }
  return false;
}

bool GetLeakTrace_Display(SweepRecord* sweep, TraceRecord* trace, TraceRecord*& leak) {
  leak = nullptr;
  if (!trace || trace->LeakTraces <= 0 || trace->LeakCount <= 0 || IsLeak(trace)) return false;
  const int32_t n = sweep ? Entries_Tree(sweep) : 0;
  for (int32_t i = 1; i <= n && !leak; ++i) {
    TraceRecord* t = Child(sweep, i);
    if (IsLeak(t) && t->TraceCount == trace->LeakCount) leak = t;
  }
  if (!leak) {
    WriteAlertLine_Hooks("LoadTrace - leak trace not found.");
    return false;
  }
  if (leak->LeakTraces != 0) WriteAlertLine_Hooks("Warning - using single leak instead of averaged leak.");
  return true;
}

bool GetLeakToMainTrace_Display(TraceRecord* leak, TraceRecord*& main) {
  main = nullptr;
  if (!IsLeak(leak) || leak->LeakCount < 0 || leak->LeakCount > 32) return false;
  auto* sweep = static_cast<SweepRecord*>(GetParent_Tree(leak));
  return TraceIDToTrace_Display(sweep, leak->LeakCount, main) && main;
}

int32_t GetScaleIndex_Display(const TraceRecord* trace) {
  if (!trace) return 0;
  if (IsLeak(trace)) {
    TraceRecord* main = nullptr;
    if (GetLeakToMainTrace_Display(const_cast<TraceRecord*>(trace), main)) return main->TraceID;
  }
  return trace->TraceID;
}

bool IsParametricTrace_Display(const TraceRecord*) { return false; }
bool IsParametricXTrace_Display(const TraceRecord* t) { return IsParametricTrace_Display(t); }
bool IsParametricYTrace_Display(const TraceRecord*) { return false; }
TraceRecord* GetParametricXTrace_Display(SweepRecord*, TraceRecord*) { return nullptr; }
TraceRecord* GetParametricYTrace_Display(SweepRecord*, TraceRecord*) { return nullptr; }

float* GetParametricXTraceData_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* yTrace, int32_t& n) {
  n = 0;
  TraceRecord* x = GetParametricXTrace_Display(sweep, yTrace);
  if (!x) return nullptr;
  float* data = GetTraceData_Display(series, sweep, x, true);
  if (!data) return nullptr;
  n = std::min(x->LoadedPoints, yTrace->LoadedPoints);
  return data;
}

// --- visibility and drawing properties ------------------------------------------------

bool CanBeVisible_Display(const TraceRecord* trace) {
  if (!trace) return false;
  if (State_StimBase.MarkedOnly && !Marked(trace)) return false;
  if (IsLeak(trace) && !Settings_Setup.ShowLeak) return false;
  const int32_t s = GetScaleIndex_Display(trace);
  if (!ValidSlot(s)) return false;
  const bool shown = (Settings_Setup.DrawKind[s] & ShowBit_Display) || (s > 32 && Visible_TraceBuffer(s));
  return shown && (!(Settings_Setup.Graph3D & 2) || s == SelectedTrace_OsciDialog);
}

bool IsVisible_Display(const TraceRecord* trace) {
  return CanBeVisible_Display(trace) && !IsParametricXTrace_Display(trace);
}

void DrawProperties_Display(int32_t slot, bool& lines, bool& markers, int32_t& markerStyle) {
  const uint16_t k = ValidSlot(slot) ? Settings_Setup.DrawKind[slot] : 0;
  lines = (k & VectorBit_Display) != 0;
  markers = true;
  markerStyle = 0;
  if (k & MarkerPlusBit_Display) markerStyle = 1;
  else if (k & MarkerStarBit_Display) markerStyle = 2;
  else if (k & MarkerDiamondBit_Display) markerStyle = 3;
  else if (k & MarkerCrossBit_Display) markerStyle = 4;
  else if (k & MarkerSquareBit_Display) markerStyle = 5;
  else if (k & MarkerPointBit_Display) markers = !lines;
  else markers = false;
}

// The trace record has no X-offset switch: the axis is never shifted.
bool DoXcoordCorrection_72(const TraceRecord*) { return false; }
double GetXcoordCorrection_Display(const TraceRecord*) { return 0; }

// --- slot buffers and loading ---------------------------------------------------------

bool AllocateTempBuffer_Display(int32_t slot, int32_t& bytes) {
  bytes = 0;
  if (!ValidSlot(slot)) {
    WriteAlertLine_Hooks("Display - too may traces to display.");
    return false;
  }
  DisplaySlot& s = State_StimBase.DisplaySlots[slot];
  const int64_t want = int64_t{State_StimBase.MaxSamplePoints} * 8;
  // Whoever asks for the block writes into it.
  DropReference(slot);
  if (s.data && gSlotBytes[slot] > 0) {
    bytes = gSlotBytes[slot];
    return true;
  }
  BufferHandle heap = State_StimBase.ScratchHeap ? State_StimBase.ScratchHeap : Lookup_Buffer("ScratchHeap.VR");
  void* block = nullptr;
  if (heap && want > 0 && want <= 0x7FFFFFFF) Allocate_Buffer(heap, static_cast<int32_t>(want), block);
  if (!block) {
    OKAlert_Hooks("Display: trace buffer could not be allocated.");
    return false;
  }
  s.data = static_cast<float*>(block);
  gSlotBlock[slot] = s.data;
  s.trace = nullptr;
  s.loadedStart = -1;
  gSlotBytes[slot] = static_cast<int32_t>(want);
  bytes = gSlotBytes[slot];
  return true;
}

int32_t SlotPoints_Display(int32_t slot) {
  if (!ValidSlot(slot) || !State_StimBase.DisplaySlots[slot].data || gSlotBytes[slot] <= 0) return -1;
  return gSlotBytes[slot] / 4;
}

bool AllocateTraceBuffer_67(TraceRecord* trace, int32_t slot) {
  int32_t bytes = 0;
  if (!trace || !AllocateTempBuffer_Display(slot, bytes)) return false;
  if (!trace->TraceData2) {
    trace->TraceData = State_StimBase.DisplaySlots[slot].data;
    trace->LoaderInt2 = bytes;
  }
  return true;
}

bool ComputeDataOffset_68(SeriesRecord* series, TraceRecord* trace, int32_t& count, int32_t& first) {
  DisplaySlot* s = SlotOf(trace);
  double x1 = 0, x2 = 0;
  PageBounds_Display(series, x1, x2);
  if (s) {
    s->xMin = x1;
    s->xMax = x2;
  }
  const int32_t points = trace ? std::max(trace->DataPoints, 0) : 0;
  const double dx = trace ? trace->XInterval : 0;
  if (dx > 0 && std::isfinite(dx) && std::isfinite(x1) && std::isfinite(x2)) {
    first = ClampInt(std::round(x1 / dx));
    count = ClampInt(std::round((x2 - x1) / dx));
  } else {
    // No usable sample interval: the trace is taken from its start.
    first = 0;
    count = points;
  }
  if (first < 0) first = 0;
  if (count > points) count = points;
  if (first >= points || count < 1) {
    first = points;
    count = 0;
  }
  const int32_t maxPoints = std::max(State_StimBase.MaxSamplePoints, 0);
  if (int64_t{first} + count <= maxPoints) {
    first = 0;
    count = points;
  }
  if (count > maxPoints) count = maxPoints;
  return true;
}

bool LoadTrace_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool fromFile) {
  return LoadSweepTrace_Display(series, sweep, trace, fromFile, false);
}

bool LoadSweepTrace_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool fromFile,
                            bool wholeSweep) {
  if (!trace) return false;
  const int32_t s = trace->TraceID;
  if (s > 32 && s <= 36 && Trace_TraceBuffer(Target_TraceBuffer(s))) return Loaded_TraceBuffer(s);
  if (s < 0 || s > 32) return false;
  DisplaySlot& slot = State_StimBase.DisplaySlots[s];
  if (!fromFile) {
    // A slot that refers to these very samples already holds them (the
    // sweep's traces are loaded once more when drawn one by one).
    if (RefersTo(s, trace) && slot.loadedStart == trace->LoaderInt1) return true;
    int32_t bytes = 0;
    if (!AllocateTempBuffer_Display(s, bytes)) return false;
    const int32_t n = std::min(std::max(trace->LoadedPoints, 0), bytes / 4);
    // A trace with a sample block of its own is always read from that
    // block (GetTraceData_Display), so a copy in the slot would never be
    // used. The traces of a whole sweep just recorded are drawn from the
    // acquisition's buffers and the slot refers to them while the trace
    // keeps them; other samples, and a single trace (a chunk of a running
    // recording, whose pointer moves on), are copied.
    if (!OwnHeap(trace) && trace->TraceData && trace->TraceData != slot.data && n > 0) {
      if (wholeSweep && MayRefer(s, trace)) slot.data = trace->TraceData;
      else std::memmove(slot.data, trace->TraceData, size_t(n) * sizeof(float));
    }
  } else {
    int32_t count = 0, first = 0;
    if (RefersTo(s, trace)) {
      // The slot refers to the trace's own samples: nothing to read while
      // the page starts where they do.
      ComputeDataOffset_68(series, trace, count, first);
      if (slot.loadedStart == first && trace->LoaderInt1 == first) return true;
    }
    if (!AllocateTraceBuffer_67(trace, s)) return false;
    ComputeDataOffset_68(series, trace, count, first);
    if (!(slot.trace == trace && slot.loadedStart == first && trace->LoaderInt1 == first)) {
      if (count <= 0) {
        // The page lies beyond the trace: nothing to read.
        trace->LoaderInt1 = first;
        trace->LoadedPoints = 0;
      } else if (!LoadTrace_DataFile(sweep, trace, State_StimBase.ScratchHeap, count, first, false, true)) {
        slot.trace = nullptr;
        slot.loadedStart = -1;
        return false;
      }
    }
  }
  slot.trace = trace;
  slot.loadedStart = trace->LoaderInt1;
  return true;
}

float* GetTraceData_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool mayLoad) {
  if (!trace) return nullptr;
  if (OwnHeap(trace)) return trace->TraceData;
  const int32_t s = trace->TraceID;
  if (s < 1 || s > 36) return nullptr;
  CheckReference(s, trace);
  DisplaySlot& slot = State_StimBase.DisplaySlots[s];
  if (slot.trace == trace && slot.loadedStart == trace->LoaderInt1 && slot.data) return slot.data;
  if (mayLoad && LoadTrace_Display(series, sweep, trace, true)) return slot.data;
  return nullptr;
}

bool ReloadTrace_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  if (!trace || trace->TraceID < 1 || trace->TraceID > 32) return true;
  if (State_StimBase.DisplaySlots[trace->TraceID].trace != trace) return true;
  FlushTrace_Display(trace->TraceID);
  return LoadTrace_Display(series, sweep, trace, true);
}

void FlushTrace_Display(int32_t slot) {
  if (!ValidSlot(slot)) return;
  DropReference(slot);
  State_StimBase.DisplaySlots[slot].trace = nullptr;
  State_StimBase.DisplaySlots[slot].loadedStart = -1;
  GraphicsWindow* w = GetOffScreenWindow_Display();
  if (w) Clear_GraphPoly(w, slot);
}

void FlushTraces_Display() {
  for (int32_t s = 0; s <= 32; ++s) FlushTrace_Display(s);
  SetTitle_OsciDialog(nullptr);
}

// --- pages and X ranges ---------------------------------------------------------------

void PageBounds_Display(SeriesRecord* series, double& xStart, double& xEnd) {
  const ProgramSettings& p = Settings_Setup;
  double width = 1, start = 0;
  if (p.FixedXWidth) {
    width = p.FixedXmax - p.FixedXmin;
    start = p.FixedXmin;
  } else if (series) {
    width = series->PageWidth * (p.EndTime - p.StartTime);
    start = series->PageWidth * p.StartTime;
  }
  xStart = start + width * (State_StimBase.PageNumber - 1);
  xEnd = xStart + width;
  if (!p.FixedXWidth) {
    if (xStart < 0) xStart = 0;
    if (xEnd <= xStart) xEnd = 0;
  }
}

int32_t GetDataRange_Display(const TraceRecord* trace, int32_t& first, int32_t& count) {
  first = 0;
  count = 0;
  if (!trace || !(trace->XInterval > 0) || !std::isfinite(trace->XInterval)) return 0;
  double x1 = 0, x2 = 0;
  PageBounds_Display(State_Display.lastSeries, x1, x2);
  const double f = SampleIndex(x1 / trace->XInterval) - trace->LoaderInt1;
  const double l = SampleIndex(x2 / trace->XInterval) - trace->LoaderInt1;
  first = ClampInt(std::max(f, 0.0));
  const int32_t last = ClampInt(std::min(l, double(std::max(trace->LoadedPoints, 0))));
  count = ClampInt(double(last) - first);
  return count;
}

double GetLastPage_Display(SeriesRecord* series, SweepRecord* sweep) {
  if (!series) return 0;
  double longest = 0;
  const int32_t n = sweep ? Entries_Tree(sweep) : 0;
  for (int32_t i = 1; i <= n; ++i) {
    TraceRecord* t = Child(sweep, i);
    if (IsVisible_Display(t)) longest = std::max(longest, t->DataPoints * t->XInterval);
  }
  const ProgramSettings& p = Settings_Setup;
  const double width = p.FixedXWidth ? p.FixedXmax - p.FixedXmin : (p.EndTime - p.StartTime) * series->PageWidth;
  // A page without width has no page count: everything is on page 1.
  if (!(width != 0) || !std::isfinite(width) || !std::isfinite(longest)) return 1;
  return longest / width;
}

void AbsolutePageNumber_Display() {
  ProgramSettings& p = Settings_Setup;
  double& lo = p.FixedXWidth ? p.FixedXmin : p.StartTime;
  double& hi = p.FixedXWidth ? p.FixedXmax : p.EndTime;
  const double width = hi - lo;
  if (std::isfinite(width)) {
    lo = 0;
    hi = width;
  }
  if (!(State_StimBase.PageNumber >= 1)) State_StimBase.PageNumber = 1;
}

double CenterOffset_Display(const TraceRecord* trace, double fraction) {
  int32_t first = 0, count = 0;
  GetDataRange_Display(trace, first, count);
  const double nf = std::trunc(fraction * count);
  const int32_t n = nf >= 1 ? ClampInt(nf) : 0;
  const float* data = LoadedSamples(trace);
  if (n < 1 || !data) return 0;
  double sum = 0;
  int32_t valid = 0;
  for (int32_t i = first; i < first + n; ++i) {
    if (std::isfinite(data[i])) {
      sum += data[i];
      ++valid;
    }
  }
  return valid ? sum / valid : 0;
}

// --- Y scaling --------------------------------------------------------------------------

void MinMax_Display(double x, double& min, double& max) {
  if (x < min) min = x;
  if (x > max) max = x;
}

void GetTraceYrange_69(const TraceRecord* trace, double& min, double& max, double shift) {
  if (!trace || !trace->YMinMaxValid) return;
  double lo = trace->YMin + shift, hi = trace->YMax + shift;
  if (Settings_Setup.SubtractZero) {
    lo -= trace->ZeroData;
    hi -= trace->ZeroData;
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) return;
  MinMax_Display(lo, min, max);
  MinMax_Display(hi, min, max);
}

void GetSeriesYrange_70(SeriesRecord* series, int32_t index, double shift) {
  if (!series) return;
  double min = kHuge, max = -kHuge;
  const int32_t sweeps = Entries_Tree(series);
  for (int32_t k = 1; k <= sweeps; ++k) {
    auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, k));
    TraceRecord* t = Child(sweep, index);
    if (!t) break;
    GetTraceYrange_69(t, min, max, shift * (sweep->SweepCount - 1));
  }
  if (min == kHuge || max == -kHuge) return;
  if (min == max) {
    TraceRecord* t = Child(sweeps > 0 ? Get_Tree(series, 1) : nullptr, index);
    if (t && t->YMinMaxValid && std::isfinite(t->YRange)) {
      max = 0.001 * t->YRange;
      min = -max;
    }
  }
  for (int32_t k = 1; k <= sweeps; ++k) {
    TraceRecord* t = Child(Get_Tree(series, k), index);
    if (!t) break;
    t->LoaderReal1 = min;
    t->LoaderReal2 = max;
  }
}

void FindSeriesYrange_Display(SeriesRecord* series, TraceRecord* trace) {
  const int32_t i = GetScaleIndex_Display(trace);
  GetSeriesYrange_70(series, i, 0);
  if (State_StimBase.Shift3DY > 0 && trace)
    GetSeriesYrange_70(series, i, Settings_Setup.GraphdY * (trace->LoaderReal2 - trace->LoaderReal1));
}

bool NewSeriesYrange_Display(TraceRecord* trace) {
  DisplaySlot* s = SlotOf(trace);
  const int32_t i = GetScaleIndex_Display(trace);
  if (!s || !ValidSlot(i)) return false;
  const double span = std::fabs(trace->LoaderReal2 - trace->LoaderReal1);
  double zoom = Settings_Setup.AutoGain[i];
  if (!(zoom != 0) || !std::isfinite(zoom)) zoom = 1;
  const double centre = Settings_Setup.AutoOffset[i];
  const double inset = span * (1 - 1 / zoom) * 0.5;
  const double shift = span * centre / zoom;
  const double newMin = trace->LoaderReal1 + inset - shift;
  const double newMax = trace->LoaderReal2 - inset - shift;
  const double margin = 0.02 * std::fabs(newMax - newMin);
  if (!std::isfinite(newMin) || !std::isfinite(newMax) || !std::isfinite(margin)) return false;
  if (s->yMin <= newMin && newMin <= s->yMin + margin && s->yMax - margin <= newMax && newMax <= s->yMax)
    return false;
  s->yMin = newMin - margin;
  s->yMax = newMax + margin;
  return true;
}

void SetYScaling_Display(SeriesRecord* series, TraceRecord* trace, bool forceSeriesRange, bool keepSeriesRange) {
  DisplaySlot* s = SlotOf(trace);
  const int32_t i = GetScaleIndex_Display(trace);
  if (!s || !ValidSlot(i)) return;
  const ProgramSettings& p = Settings_Setup;
  if (p.AutoYScaling) {
    if (!keepSeriesRange &&
        (forceSeriesRange || State_Display.newGrid || (trace->LoaderReal1 == 0 && trace->LoaderReal2 == 0)))
      FindSeriesYrange_Display(series, trace);
  }
  // A trace still being recorded has no extremes yet, so its series has no
  // range: a window of zero height would show nothing of it, the range of
  // its input does.
  const bool noSeriesRange = trace->LoaderReal1 == 0 && trace->LoaderReal2 == 0;
  if (p.AutoYScaling && !noSeriesRange) {
    NewSeriesYrange_Display(trace);
  } else {
    double lo, hi;
    if (p.FixedYScale && !p.AutoYScaling) {
      lo = p.FixedYmin[i];
      hi = p.FixedYmax[i];
    } else {
      double g = p.DispGain[i];
      if (!(g != 0) || !std::isfinite(g)) g = 1;
      const double o = p.DispOffset[i], r = trace->YRange, y0 = trace->YOffset;
      const double shift = p.FreezeZeroLine ? 2 * o * r / g : 2 * o * r;
      hi = (r - y0) / g - shift;
      lo = (-r - y0) / g - shift;
    }
    if (std::isfinite(lo) && std::isfinite(hi)) {
      s->yMin = lo;
      s->yMax = hi;
    }
  }
  if (State_StimBase.Shift3DY > 0) s->yMax += State_StimBase.Shift3DY * (s->yMax - s->yMin);
}
