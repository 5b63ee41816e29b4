// Trace loading of module DataFile: raw loads into a trace's own vector or
// a display slot's block, leak restoration, the replay corrections, the Y
// range and freeing loaded samples.
#include <cmath>
#include <cstring>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/CorrectedPass.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/DisplayHooks.h"
#include "datafile/Pulsed.h"
#include "datafile/TempBuffer.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TraceProperty.h"
#include "datafile/TreeTools.h"
#include "numerics/Filter.h"
#include "numerics/VectorReal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "platform/PClones.h"

namespace {

constexpr int32_t kMaxTraceCount = 32;

void Message(const char* text, bool alerts) {
  if (alerts)
    OKAlert_Hooks(text);
  else
    WriteAlertLine_Hooks(text);
}

void DefaultWorkingScale(const TraceRecord* trace, double& factor, double& offset) {
  factor = trace->CurrentFactor != 0.0 ? trace->CurrentFactor : trace->DataFactor;
  offset = trace->CurrentOffset;
}

float* Scratch() { return static_cast<float*>(State_StimBase.ScratchVector); }

int64_t ScratchBytes() {
  return State_StimBase.ScratchVector && State_StimBase.ScratchSize > 0
             ? State_StimBase.ScratchSize
             : 0;
}

bool InSlotTable(int32_t slot) { return slot >= 0 && slot < kSlots_Setup; }

// Loads the trace raw into a block that is not its own (a slot's block or
// a lent block) and restores its record but for the new range and scale.
bool LoadIntoBlock(SweepRecord* sweep, TraceRecord* trace, float* block, int32_t bytes,
                   int32_t maxPoints, int32_t firstIndex, bool alerts) {
  const TraceRecord saved = *trace;
  trace->TraceData = block;
  trace->TraceData2 = nullptr;
  trace->LoaderInt2 = bytes;
  trace->LoadedPoints = 0;
  trace->LoaderByte1 = 1;  // the record is restored below: no Y range to find
  const bool ok = LoadRawTrace_DataFile(sweep, trace, nullptr, maxPoints, firstIndex, false, alerts);
  const int32_t n = trace->LoadedPoints;
  const int32_t first = trace->LoaderInt1;
  const double factor = trace->CurrentFactor;
  const double offset = trace->CurrentOffset;
  *trace = saved;
  if (!ok) return false;
  trace->LoadedPoints = n;
  trace->LoaderInt1 = first;
  trace->CurrentFactor = factor;
  trace->CurrentOffset = offset;
  return true;
}

// Adds the leak trace of a trace back over the loaded range.
// The element-wise loops of the corrected load in the processor's widest
// vectors; each element is computed as the plain loop does (no contraction
// into fused operations, which AVX-512 brings), so results stay the same bits.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic", "fp-contract=off")
#endif
CLONES_PClones("avx512f", "avx2", "default") void AddLeak(float* data,
                                                                          const float* samples,
                                                                          int32_t count, double zero) {
  for (int32_t i = 0; i < count; ++i)
    data[i] = static_cast<float>(static_cast<double>(data[i]) + samples[i] - zero);
}

CLONES_PClones("avx512f", "avx2", "default") void SubtractZero(float* p, int32_t count,
                                                                               double zero) {
  for (int32_t i = 0; i < count; ++i) p[i] = static_cast<float>(static_cast<double>(p[i]) - zero);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

bool RestoreLeak(SweepRecord* sweep, TraceRecord* trace, bool alerts) {
  if (Settings_Setup.SubtractLeak || trace->LeakTraces <= 0 || trace->LeakCount <= 0 ||
      (trace->DataKind & LeakBit_Pulsed) != 0)
    return true;
  TraceRecord* leak = nullptr;
  if (!GetLeakTrace_DisplayHooks(sweep, trace, leak) || !leak) return false;
  const int32_t n = trace->LoadedPoints;
  const int32_t first = trace->LoaderInt1;
  const float* samples = nullptr;
  int32_t available = 0;
  const int32_t ownShift = first - leak->LoaderInt1;
  if (leak->TraceData && ownShift >= 0 && leak->LoadedPoints - ownShift >= n) {
    // Its own samples cover the range: used as they are.
    samples = leak->TraceData + ownShift;
    available = leak->LoadedPoints - ownShift;
  } else {
    int32_t bytes = 0;
    if (!AllocateTempBuffer_DisplayHooks(0, bytes) || !State_StimBase.DisplaySlots[0].data) {
      Message("LoadTrace - leak trace could not be loaded.", alerts);
      return false;
    }
    const TraceRecord saved = *leak;
    const bool ok = LoadIntoBlock(sweep, leak, State_StimBase.DisplaySlots[0].data, bytes, n,
                                  first, alerts);
    available = ok ? leak->LoadedPoints : 0;
    *leak = saved;
    if (!ok) {
      Message("LoadTrace - leak trace could not be loaded.", alerts);
      return false;
    }
    samples = State_StimBase.DisplaySlots[0].data;
  }
  const int32_t count = available < n ? available : n;
  const double zero = leak->ZeroData;
  AddLeak(trace->TraceData, samples, count, zero);
  return true;
}

SweepRecord* SweepWithCount(SeriesRecord* series, int32_t count) {
  const int32_t sweeps = Entries_Tree(series);
  for (int32_t i = 1; i <= sweeps; ++i) {
    auto* s = static_cast<SweepRecord*>(Get_Tree(series, i));
    if (s && s->SweepCount == count) return s;
  }
  return nullptr;
}

TraceRecord* TraceWithNumber(SweepRecord* sweep, int32_t number) {
  const int32_t traces = Entries_Tree(sweep);
  for (int32_t i = 1; i <= traces; ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    if (t && t->TraceID == number) return t;
  }
  return nullptr;
}

// The reference trace a loaded trace is corrected with, and the block its
// samples are loaded into. kNotApplied: the trace takes no reference.
enum class Reference { kNotApplied, kFailed, kFound };

Reference FindReference(SweepRecord* sweep, const TraceRecord* trace, SweepRecord*& refSweep,
                        TraceRecord*& refTrace, float*& block, int32_t& bytes) {
  SeriesRecord* reference = CurrTree_TreeTools.ReferenceSeries;
  if (!reference) {
    WriteAlertLine_Hooks("No Reference Series selected to be subtracted!");
    return Reference::kFailed;
  }
  const int32_t slot = trace->TraceID;
  if (slot < 0 || slot > kMaxTraceCount || (Settings_Setup.DrawKind[slot] & 0x400) == 0 ||
      trace->LoaderInt1 != 0)
    return Reference::kNotApplied;
  refSweep = sweep ? SweepWithCount(reference, sweep->SweepCount) : nullptr;
  if (!refSweep) {
    WriteAlertLine_Hooks("Corresponding sweep in Reference Series not found!");
    return Reference::kFailed;
  }
  refTrace = TraceWithNumber(refSweep, slot);
  if (!refTrace) {
    WriteAlertLine_Hooks("Corresponding Trace in Reference Series not found!");
    return Reference::kFailed;
  }
  bool held = false;
  if (!Get_TempBuffer(refTrace, 0, block, bytes, held) || !block) return Reference::kFailed;
  return Reference::kFound;
}

// The temporary block lent to the reference trace holds no whole load of
// it (no zero offset or filter taken off): it must not be taken for one.
void ForgetReferenceBlock() {
  float* block = nullptr;
  int32_t bytes = 0;
  bool held = false;
  Get_TempBuffer(nullptr, 0, block, bytes, held);
}

// Loads the reference trace (its leak added back) into block and takes it
// off the trace's samples.
bool LoadAndSubtractReference(SweepRecord* refSweep, TraceRecord* refTrace, TraceRecord* trace,
                              float* block, int32_t bytes) {
  const TraceRecord saved = *refTrace;
  refTrace->TraceData = block;
  refTrace->TraceData2 = nullptr;
  refTrace->LoaderInt2 = bytes;
  refTrace->LoadedPoints = 0;
  refTrace->LoaderByte1 = 1;  // restored below as well: no Y range to find
  bool ok = LoadRawTrace_DataFile(refSweep, refTrace, nullptr, trace->LoadedPoints, 0, false,
                                  false) &&
            RestoreLeak(refSweep, refTrace, false);
  const int32_t refPoints = refTrace->LoadedPoints;
  *refTrace = saved;
  ForgetReferenceBlock();
  if (!ok) {
    Clear_TempBuffer();  // the block holds no whole trace now
    return false;
  }
  if (refPoints != trace->LoadedPoints) {
    WriteAlertLine_Hooks("Traces are not of equal length!");
    return false;
  }
  Subtract_VectorReal(trace->TraceData, block, trace->TraceData, refPoints);
  return true;
}

bool SubtractReference(SweepRecord* sweep, TraceRecord* trace) {
  SweepRecord* refSweep = nullptr;
  TraceRecord* refTrace = nullptr;
  float* block = nullptr;
  int32_t bytes = 0;
  switch (FindReference(sweep, trace, refSweep, refTrace, block, bytes)) {
    case Reference::kNotApplied: return true;
    case Reference::kFailed: return false;
    case Reference::kFound: break;
  }
  return LoadAndSubtractReference(refSweep, refTrace, trace, block, bytes);
}

// The corrections after the reference: the digital filter and the trace
// buffer's subtraction.
bool FilterAndSubtractBuffers(TraceRecord* trace) {
  if (!ApplyFilterToTrace_DataFile(trace)) return false;
  const ProgramSettings& s = Settings_Setup;
  if (s.SubTBuffers && trace->TraceID >= 0 && trace->TraceID < kSlots_Setup) {
    // Codes 5..7 name no buffer: no correction.
    const int32_t code = TBufferCorrIndex_TraceProperty(trace->TraceID);
    if (code >= 1 && code <= kTraceBuffers_Setup) TraceSubtraction_TraceBuffer(trace, code - 1);
  }
  return true;
}

}  // namespace

WorkingScaleProc WorkingScale_DataFile = DefaultWorkingScale;

namespace {

// A raw load up to its conversion: the checks, the stored samples read
// into raw (in the trace's byte order and format), the trace's vector made
// ready; n is the number read.
bool ReadRaw(TraceRecord* trace, BufferHandle buffer, int32_t maxPoints, int32_t firstIndex,
             bool mayAllocate, bool alerts, void* raw, int32_t& n) {
  // 1.
  if (!trace) {
    WriteAlertLine_Hooks("Trace is NIL.");
    return false;
  }
  IOHandle& file = GetCurrFileHandle_DataFile(trace);
  if (!file.isOpen) {
    WriteAlertLine_Hooks("Trace: file not opened.");
    return false;
  }
  // 2.
  if (!mayAllocate) buffer = nullptr;
  n = maxPoints < State_StimBase.MaxSamplePoints ? maxPoints : State_StimBase.MaxSamplePoints;
  const int64_t left = static_cast<int64_t>(trace->DataPoints) - firstIndex;
  if (firstIndex < 0 || left <= 0) {
    if (alerts) OKAlert_Hooks("Error: loading beyond Trace end");
    return false;
  }
  if (left < n) n = static_cast<int32_t>(left);
  if (n <= 0) return false;
  // 3.
  const int32_t width = BytesPerPoint_DataFile(trace->DataFormat);
  if (static_cast<int64_t>(n) * width > ScratchBytes()) {
    Message("Error: Trace too long for scratch vector.", alerts);
    return false;
  }
  // 4.
  const int64_t position = static_cast<int64_t>(trace->DataOffset) + int64_t{firstIndex} * width;
  if (trace->DataOffset < 0 || position > 0x7FFFFFFF) {
    Message("Error: loading beyond Trace end", alerts);
    return false;
  }
  if (!ReadTraceData_DataFile(trace, file, static_cast<int32_t>(position), n, width, raw,
                              SwapTrace_DataFile(trace), alerts))
    return false;
  // 5.
  const int32_t needed = n * 4;
  if (trace->TraceData && trace->LoaderInt2 < needed) {
    if (!buffer) {
      Message("Error: allocated trace buffer insufficient.", alerts);
      return false;
    }
    DeallocateTrace_DataFile(trace);
  }
  if (!trace->TraceData) {
    if (!buffer) {
      Message("Error: no trace buffer allocated.", alerts);
      return false;
    }
    void* block = nullptr;
    Allocate_Buffer(buffer, needed, block);
    if (!block) {
      Message("Error: Trace buffer allocation failed.", alerts);
      return false;
    }
    trace->TraceData = static_cast<float*>(block);
    trace->TraceData2 = buffer;
    trace->LoaderInt2 = needed;
  }
  return true;
}

// 6. The loaded range and the working scale.
void TakeRange(TraceRecord* trace, int32_t n, int32_t firstIndex) {
  trace->LoadedPoints = n;
  trace->LoaderInt1 = firstIndex;
  WorkingScale_DataFile(trace, trace->CurrentFactor, trace->CurrentOffset);
}

bool ConvertLoaded(TraceRecord* trace, const void* raw) {
  const int32_t n = trace->LoadedPoints;
  if (!ConvertFormat_DataFile(trace, trace->DataFormat, Real32Format_DataFile, raw,
                              trace->TraceData, n, true)) {
    DeallocateTrace_DataFile(trace);
    trace->LoadedPoints = 0;
    return false;
  }
  GetTraceYrange_DataFile(trace, trace->TraceData, n);
  return true;
}

// ---- the corrections in one pass ----------------------------------------------------
//
// A corrected load of int16 samples reads the main, leak and reference
// traces' stored samples side by side into the scratch vector and applies
// the conversion and the corrections in one pass over them (CorrectedPass),
// instead of converting each into a vector of its own and passing over the
// trace once per correction. The checks, messages and their order are those
// of the step-by-step form; where that form would stop, what is pending is
// applied first, so a failed load leaves the samples as it would.

bool LeakApplies(const TraceRecord* trace) {
  return !Settings_Setup.SubtractLeak && trace->LeakTraces > 0 && trace->LeakCount > 0 &&
         (trace->DataKind & LeakBit_Pulsed) == 0;
}

// The int16 samples of one trace in the scratch vector: room for the most
// a load may read, in whole cache lines.
int64_t RawStride(int32_t maxPoints) {
  int64_t n = maxPoints < State_StimBase.MaxSamplePoints ? maxPoints : State_StimBase.MaxSamplePoints;
  if (n <= 0) return 0;
  return (n + 31) / 32 * 32;
}

bool OnePass(const TraceRecord* trace, int32_t maxPoints) {
  if (!trace || trace->DataFormat != Int16Format_DataFile) return false;
  const ProgramSettings& s = Settings_Setup;
  if (!s.SubtractZero && !s.SubRefSeries && !LeakApplies(trace)) return false;
  const int64_t room = 3 * RawStride(maxPoints) * 2;
  return room > 0 && room <= ScratchBytes();
}

void StoredScale(const TraceRecord* trace, double& factor, double& offset) {
  factor = trace->CurrentFactor;
  offset = trace->IntegerDataOffset + trace->CurrentOffset;
}

// Applies what is pending: the trace's vector then holds what the
// step-by-step form has at this point.
void Settle(CorrectedPass& p) {
  if (p.main || p.leak || p.leakReal || p.zero != 0.0 || p.reference) Run_CorrectedPass(p);
  CorrectedPass settled;
  settled.out = p.out;
  settled.count = p.count;
  p = settled;
}

// The raw samples of a trace loaded only to correct another, read as a
// load into block would read them; its record is given back as it was.
bool ReadHelper(TraceRecord* helper, float* block, int32_t bytes, int32_t maxPoints,
                int32_t firstIndex, bool alerts, int16_t* raw, int32_t& n, double& factor,
                double& offset) {
  const TraceRecord saved = *helper;
  helper->TraceData = block;
  helper->TraceData2 = nullptr;
  helper->LoaderInt2 = bytes;
  helper->LoadedPoints = 0;
  helper->LoaderByte1 = 1;
  const bool ok = ReadRaw(helper, nullptr, maxPoints, firstIndex, false, alerts, raw, n);
  if (ok) {
    TakeRange(helper, n, firstIndex);
    StoredScale(helper, factor, offset);
  }
  *helper = saved;
  return ok;
}

bool PlanLeak(SweepRecord* sweep, TraceRecord* trace, CorrectedPass& p, int16_t* raw,
              bool alerts) {
  TraceRecord* leak = nullptr;
  if (!GetLeakTrace_DisplayHooks(sweep, trace, leak) || !leak) return false;
  const int32_t n = trace->LoadedPoints;
  const int32_t first = trace->LoaderInt1;
  const int32_t ownShift = first - leak->LoaderInt1;
  if (leak->TraceData && ownShift >= 0 && leak->LoadedPoints - ownShift >= n) {
    // Its own samples cover the range: used as they are.
    p.leakReal = leak->TraceData + ownShift;
    p.leakCount = n;
    p.leakZero = leak->ZeroData;
    return true;
  }
  int32_t bytes = 0;
  float* block = nullptr;
  if (AllocateTempBuffer_DisplayHooks(0, bytes)) block = State_StimBase.DisplaySlots[0].data;
  bool ok = block != nullptr;
  int32_t available = 0;
  if (ok && leak->DataFormat == Int16Format_DataFile) {
    ok = ReadHelper(leak, block, bytes, n, first, alerts, raw, available, p.leakFactor,
                    p.leakOffset);
    if (ok) p.leak = raw;
  } else if (ok) {
    // Another format is converted into the slot's block; that load passes
    // through the scratch vector, so the main trace is converted first.
    Settle(p);
    const TraceRecord saved = *leak;
    ok = LoadIntoBlock(sweep, leak, block, bytes, n, first, alerts);
    available = ok ? leak->LoadedPoints : 0;
    *leak = saved;
    if (ok) p.leakReal = block;
  }
  if (!ok) {
    Message("LoadTrace - leak trace could not be loaded.", alerts);
    return false;
  }
  p.leakCount = available < n ? available : n;
  p.leakZero = leak->ZeroData;
  return true;
}

bool PlanReference(SweepRecord* sweep, TraceRecord* trace, CorrectedPass& p, int16_t* raw) {
  SweepRecord* refSweep = nullptr;
  TraceRecord* refTrace = nullptr;
  float* block = nullptr;
  int32_t bytes = 0;
  switch (FindReference(sweep, trace, refSweep, refTrace, block, bytes)) {
    case Reference::kNotApplied: return true;
    case Reference::kFailed: return false;
    case Reference::kFound: break;
  }
  if (refTrace->DataFormat != Int16Format_DataFile || LeakApplies(refTrace)) {
    Settle(p);
    return LoadAndSubtractReference(refSweep, refTrace, trace, block, bytes);
  }
  int32_t refPoints = 0;
  const bool ok = ReadHelper(refTrace, block, bytes, trace->LoadedPoints, 0, false, raw,
                             refPoints, p.refFactor, p.refOffset);
  ForgetReferenceBlock();
  if (!ok) {
    Clear_TempBuffer();  // as after a failed load into it
    return false;
  }
  if (refPoints != trace->LoadedPoints) {
    WriteAlertLine_Hooks("Traces are not of equal length!");
    return false;
  }
  p.reference = raw;
  return true;
}

bool CorrectedLoad(SweepRecord* sweep, TraceRecord* trace, BufferHandle buffer, int32_t maxPoints,
                   int32_t firstIndex, bool mayAllocate, bool alerts) {
  const int64_t stride = RawStride(maxPoints);
  auto* raw = static_cast<int16_t*>(State_StimBase.ScratchVector);
  int32_t n = 0;
  if (!ReadRaw(trace, buffer, maxPoints, firstIndex, mayAllocate, alerts, raw, n)) return false;
  TakeRange(trace, n, firstIndex);
  CorrectedPass p;
  p.out = trace->TraceData;
  p.count = n;
  if (trace->LoaderByte1) {
    p.main = raw;
    StoredScale(trace, p.factor, p.offset);
  } else if (!ConvertLoaded(trace, raw)) {  // the Y range is that of the samples as stored
    return false;
  }
  if (LeakApplies(trace) && !PlanLeak(sweep, trace, p, raw + stride, alerts)) {
    Settle(p);
    return false;
  }
  const ProgramSettings& s = Settings_Setup;
  if (s.SubtractZero && trace->ZeroData != 0.0) p.zero = trace->ZeroData;  // NaN too
  if (s.SubRefSeries && !PlanReference(sweep, trace, p, raw + 2 * stride)) {
    Settle(p);
    return false;
  }
  Settle(p);
  return FilterAndSubtractBuffers(trace);
}

}  // namespace

bool LoadRawTrace_DataFile(SweepRecord* /*sweep*/, TraceRecord* trace, BufferHandle buffer,
                           int32_t maxPoints, int32_t firstIndex, bool mayAllocate, bool alerts) {
  int32_t n = 0;
  if (!ReadRaw(trace, buffer, maxPoints, firstIndex, mayAllocate, alerts, Scratch(), n))
    return false;
  TakeRange(trace, n, firstIndex);
  return ConvertLoaded(trace, Scratch());
}

bool LoadTrace_DataFile(SweepRecord* sweep, TraceRecord* trace, BufferHandle buffer,
                        int32_t maxPoints, int32_t firstIndex, bool mayAllocate, bool alerts) {
  if (trace && trace->TraceCount > kMaxTraceCount) {
    Message("LoadTrace - trace > max. traces.", alerts);
    return false;
  }
  if (OnePass(trace, maxPoints))
    return CorrectedLoad(sweep, trace, buffer, maxPoints, firstIndex, mayAllocate, alerts);
  return LoadRawTrace_DataFile(sweep, trace, buffer, maxPoints, firstIndex, mayAllocate, alerts) &&
         RestoreLeak(sweep, trace, alerts) && ApplySettingsToTrace_DataFile(sweep, trace);
}

bool LoadTempTrace_DataFile(SweepRecord* sweep, TraceRecord* trace, int32_t slot, float*& data,
                            int32_t maxPoints, int32_t firstIndex, bool alerts,
                            bool subtractZero) {
  data = nullptr;
  int32_t bytes = 0;
  if (!AllocateTempBuffer_DisplayHooks(slot, bytes) || !State_StimBase.DisplaySlots[slot].data) {
    Message("LoadTempTrace - temp. allocation failed.", alerts);
    return false;
  }
  if (!trace) {
    WriteAlertLine_Hooks("Trace is NIL.");
    return false;
  }
  if (trace->TraceData && trace->TraceData2) {
    data = trace->TraceData;
    return true;
  }
  float* block = State_StimBase.DisplaySlots[slot].data;
  if (!LoadIntoBlock(sweep, trace, block, bytes, maxPoints, firstIndex, alerts)) {
    Message("LoadTempTrace - trace could not be loaded.", alerts);
    return false;
  }
  data = block;
  if (subtractZero && trace->ZeroData != 0.0)
    Offset_VectorReal(block, block, trace->LoadedPoints, -trace->ZeroData);
  return true;
}

void SubtractZeroData_DataFile(TraceRecord* trace) {
  if (!trace || !trace->TraceData || trace->LoadedPoints <= 0) return;
  const double zero = trace->ZeroData;
  if (zero == 0.0) return;  // NaN is not 0: it is subtracted too
  SubtractZero(trace->TraceData, trace->LoadedPoints, zero);
}

bool ApplySettingsToTrace_DataFile(SweepRecord* sweep, TraceRecord* trace) {
  if (!trace || !trace->TraceData) return false;
  const ProgramSettings& s = Settings_Setup;
  if (s.SubtractZero) SubtractZeroData_DataFile(trace);
  if (s.SubRefSeries && !SubtractReference(sweep, trace)) return false;
  return FilterAndSubtractBuffers(trace);
}

bool ApplyFilterToTrace_DataFile(TraceRecord* trace) {
  if (!trace || !trace->TraceData) return false;
  const int32_t index = GetScaleIndex_DisplayHooks(trace);
  if (!InSlotTable(index)) return false;
  const double bandwidth = Settings_Setup.DigBandwidth[index];
  if (!(bandwidth > 0.0)) return true;
  if (!ApplyFilterToBuffer_DataFile(trace->TraceData, trace->TraceData, trace->LoadedPoints,
                                    bandwidth * trace->XInterval))
    return false;
  return true;
}

bool ApplyFilterToBuffer_DataFile(const float* source, float* destination, int32_t count,
                                  double fc) {
  if (!source || !destination || count <= 0) return false;
  double corner = fc;
  const int32_t h = SetGaussFilter_Filter(corner, 1.0, false);
  if (h <= 0) return false;
  const int64_t needed = (int64_t{count} + 2 * int64_t{h}) * 4;
  if (needed > ScratchBytes()) {
    WriteAlertLine_Hooks("Error: Trace too long for scratch vector.");
    return false;
  }
  float* work = Scratch();
  Set_VectorReal(work, h, source[0]);
  Copy_VectorReal(source, work + h, count);
  Set_VectorReal(work + h + count, h, source[count - 1]);
  // The copies on both sides hold the end values, so the filter may read
  // the h samples before the start as well.
  const bool history = FilterParameters_Filter.HistoryBeforeStart;
  bool ok;
  if (count >= h) {
    FilterParameters_Filter.HistoryBeforeStart = true;
    ok = RealFFT_Filter(work + h, destination, count);
  } else {
    // Shorter than the half-width: filter the padded run and keep the middle.
    const int32_t all = count + 2 * h;
    if (int64_t{all} * 2 * 4 > ScratchBytes()) {
      WriteAlertLine_Hooks("Error: Trace too long for scratch vector.");
      return false;
    }
    float* out = work + all;
    FilterParameters_Filter.HistoryBeforeStart = false;
    ok = Real_Filter(work, out, all);
    if (ok) Copy_VectorReal(out + h, destination, count);
  }
  FilterParameters_Filter.HistoryBeforeStart = history;
  return ok;
}

void GetTraceYrange_DataFile(TraceRecord* trace, const float* data, int32_t count) {
  if (!trace || !data || count <= 0 || trace->LoaderByte1) return;
  double min = 0.0, max = 0.0;
  int32_t minAt = 0, maxAt = 0;
  const bool lockIn = IsLockInTrace_DataHooks && IsLockInTrace_DataHooks(trace);
  Limits_VectorReal(data, count, min, max, minAt, maxAt, !lockIn);
  if (minAt != maxAt) {
    trace->YMin = min;
    trace->YMax = max;
    trace->LoaderByte1 = 1;
  }
}

void DeallocateTrace_DataFile(TraceRecord* trace) {
  if (!trace) return;
  auto buffer = static_cast<BufferHandle>(trace->TraceData2);
  if (buffer && trace->TraceData && trace->LoaderInt2 > 0) {
    void* block = trace->TraceData;
    Deallocate_Buffer(buffer, trace->LoaderInt2, block);
  }
  trace->TraceData = nullptr;
  trace->TraceData2 = nullptr;
  trace->LoaderInt1 = 0;
  trace->LoaderInt2 = 0;
}

void DeallocateSweep_DataFile(SweepRecord* sweep) {
  if (!sweep) return;
  const int32_t n = Entries_Tree(sweep);
  for (int32_t i = 1; i <= n; ++i) DeallocateTrace_DataFile(static_cast<TraceRecord*>(Get_Tree(sweep, i)));
}

void DeallocateSeries_DataFile(SeriesRecord* series) {
  if (!series) return;
  const int32_t n = Entries_Tree(series);
  for (int32_t i = 1; i <= n; ++i) DeallocateSweep_DataFile(static_cast<SweepRecord*>(Get_Tree(series, i)));
}

void DeallocateRoot_DataFile(RootRecord* root) {
  if (!root) return;
  const int32_t groups = Entries_Tree(root);
  for (int32_t g = 1; g <= groups; ++g) {
    void* group = Get_Tree(root, g);
    const int32_t n = Entries_Tree(group);
    for (int32_t i = 1; i <= n; ++i) DeallocateSeries_DataFile(static_cast<SeriesRecord*>(Get_Tree(group, i)));
  }
}
