#include "acquisition/ContAlloc.h"

#include <cstring>

#include "acquisition/MemoryUsage.h"
#include "acquisition/StimRun.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "datafile/SharedSamples.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "state/StimBase.h"

AcquisitionBuffers Buffers_ContAlloc;

namespace {

constexpr int32_t kReservedBytes = 16;
// Reserved bytes in front of the data and spare bytes behind it, in points.
constexpr int64_t kTraceOverheadPoints = 16;

bool initialized = false;

int64_t TraceMinimum() {
  return static_cast<int64_t>(State_StimBase.MaxSamplePoints) * kTrcBuffers_ContAlloc * 4;
}
int64_t AdcMinimum() {
  return static_cast<int64_t>(State_StimBase.MaxStimPoints) * State_StimBase.MaxStimTraces * 2;
}

// A block of the scratch heap of exactly bytes, zero-filled; NIL when the
// heap cannot give it (or the size does not fit the heap's 32-bit sizes).
void* AllocateBlock(int64_t bytes) {
  void* block = nullptr;
  if (!State_StimBase.ScratchHeap || bytes <= 0 || bytes > INT32_MAX) return nullptr;
  Allocate_Buffer(State_StimBase.ScratchHeap, static_cast<int32_t>(bytes), block);
  if (block) std::memset(block, 0, static_cast<size_t>(bytes));
  return block;
}

void ReleaseAdcBlock() {
  AcquisitionBuffers& b = Buffers_ContAlloc;
  if (b.AdcBuffer[0] && b.AdcTotalBytes > 0 && State_StimBase.ScratchHeap)
    Deallocate_Buffer(State_StimBase.ScratchHeap, b.AdcTotalBytes, b.AdcBuffer[0]);
  b.AdcBuffer[0] = nullptr;
  b.AdcTotalBytes = 0;
}

void ReleaseTraceBlock() {
  AcquisitionBuffers& b = Buffers_ContAlloc;
  if (b.TrcBuffer[0] && b.TrcTotalBytes > 0 && State_StimBase.ScratchHeap) {
    void* block = b.TrcBuffer[0];
    Deallocate_Buffer(State_StimBase.ScratchHeap, b.TrcTotalBytes, block);
  }
  b.TrcBuffer[0] = nullptr;
  Forget_SharedSamples();
  b.TrcTotalBytes = 0;
}

// Releases the blocks smaller than their needs, allocates them anew and
// lays both out from the sizes in place. adcPointBytes is the size of one
// AD point (4 in slow acquisition, where the AD buffers take reals).
bool AllocateAndLayOut(int64_t adcNeed, int64_t trcNeed, int32_t adcPointBytes,
                       const char* adcFailure, const char* trcFailure) {
  AcquisitionBuffers& b = Buffers_ContAlloc;
  if (b.TrcTotalBytes < trcNeed) ReleaseTraceBlock();
  if (b.AdcTotalBytes < adcNeed) ReleaseAdcBlock();
  for (int32_t i = 1; i < kAdcBuffers_ContAlloc; ++i) b.AdcBuffer[i] = nullptr;
  for (int32_t i = 1; i <= kTrcBuffers_ContAlloc; ++i) b.TrcBuffer[i] = nullptr;
  if (!b.AdcBuffer[0]) {
    b.AdcBuffer[0] = AllocateBlock(adcNeed);
    if (!b.AdcBuffer[0]) {
      ErrorAlert_MemoryUsage(StrIn::C(adcFailure));
      return false;
    }
    b.AdcTotalBytes = static_cast<int32_t>(adcNeed);
  }
  if (!b.TrcBuffer[0]) {
    b.TrcBuffer[0] = static_cast<uint8_t*>(AllocateBlock(trcNeed));
    if (!b.TrcBuffer[0]) {
      ErrorAlert_MemoryUsage(StrIn::C(trcFailure));
      return false;
    }
    b.TrcTotalBytes = static_cast<int32_t>(trcNeed);
  }
  for (int32_t i = 1; i < b.AdcBuffers; ++i)
    b.AdcBuffer[i] = static_cast<uint8_t*>(b.AdcBuffer[i - 1]) +
                     static_cast<int64_t>(b.AdcSizes[i - 1]) * adcPointBytes;
  for (int32_t i = 1; i < b.TrcBuffers; ++i)
    b.TrcBuffer[i] =
        b.TrcBuffer[i - 1] + (static_cast<int64_t>(b.TrcSizes[i - 1]) + kTraceOverheadPoints) * 4;
  Lend_SharedSamples(b.TrcBuffer[0], b.TrcTotalBytes);
  return true;
}

StimChannel* ChannelAt(Stimulation* sequence, int32_t i) {
  return static_cast<StimChannel*>(Get_Tree(sequence, i));
}

// The trace buffers of one channel in the counting of the passes: the
// count is kept even beyond the table, so that too many are noticed.
void AddTraceBuffers(int32_t sizes[], int64_t& count, int64_t& need, int64_t buffers,
                     int32_t points) {
  for (int64_t k = 0; k < buffers; ++k) {
    if (count <= kTrcBuffers_ContAlloc) sizes[count] = points;
    ++count;
    need += (static_cast<int64_t>(points) + kTraceOverheadPoints) * 4;
    if (count > kTrcBuffers_ContAlloc) break;  // refused anyway; no need to go on
  }
}

}  // namespace

void InitModule_ContAlloc() {
  if (!initialized) {
    initialized = true;
    InitModule_Buffer();
    InitModule_Tree();
    InitModule_StimDecode();
    InitModule_MemoryUsage();
    InitModule_Alert();
  }
  std::memset(&Buffers_ContAlloc, 0, sizeof Buffers_ContAlloc);
}

bool AllocateAdcAndTraceBuffers_ContAlloc() {
  Stimulation* sequence = AqDescr_StimRun.Sequence;
  if (!sequence) return false;
  const int32_t channels = Entries_Tree(sequence);

  // AD buffers: stored traces first, then the others; all digital inputs
  // share the one buffer of the digital input word. The board fills every
  // AD buffer with the whole sub-sweep including the points it appends
  // after the stimulus, so each is sized for the longest template of the
  // sequence rather than for its own channel's.
  const int32_t adcPoints = MaxSweepTemplatePoints_StimDecode(sequence) + kAfterPoints_ContAlloc;
  int32_t adcSizes[kAdcBuffers_ContAlloc] = {};
  int64_t adcCount = 0;
  bool digitalCounted = false;
  for (int pass = 0; pass < 2; ++pass) {
    const bool stored = pass == 0;
    for (int32_t i = 1; i <= channels; ++i) {
      StimChannel* c = ChannelAt(sequence, i);
      if (!c || c->StoreAdc != stored) continue;
      const bool digital = c->AdcMode == 2 || c->AdcMode == 3;
      if (c->AdcMode != 1 && !(digital && !digitalCounted)) continue;
      if (!GetChannelDASource_StimDecode(c, sequence)) continue;
      if (digital) digitalCounted = true;
      if (adcCount < kAdcBuffers_ContAlloc) adcSizes[adcCount] = adcPoints;
      ++adcCount;
    }
  }
  if (adcCount > kAdcBuffers_ContAlloc) {
    OK_Alert("Too many AD-Channels!");
    return false;
  }
  const int32_t adcPointBytes = AqDescr_StimRun.SlowAcquisition ? 4 : 2;
  int64_t adcNeed = static_cast<int64_t>(adcPoints) * adcPointBytes * adcCount;
  if (adcNeed < AdcMinimum()) adcNeed = AdcMinimum();

  // Trace buffers: stored traces, stored leak traces, traces and leak
  // traces not stored.
  int32_t trcSizes[kTrcBuffers_ContAlloc + 1] = {};
  int64_t trcCount = 0;
  int64_t trcNeed = 0;
  const int64_t leaks = sequence->NumberOfLeaks > 0 ? sequence->NumberOfLeaks : 0;
  for (int pass = 1; pass <= 4; ++pass) {
    for (int32_t i = 1; i <= channels; ++i) {
      StimChannel* c = ChannelAt(sequence, i);
      if (!c) continue;
      const bool anyInput = c->AdcMode >= 1 && c->AdcMode <= 4;
      int64_t buffers = 0;
      switch (pass) {
        case 1: buffers = anyInput && c->StoreAdc; break;
        case 2:
          if (c->AdcMode == 1 && c->StoreAdc && (c->LeakStore == 1 || c->LeakStore == 2))
            buffers = 1 + (c->LeakStore == 2 ? leaks : 0);
          break;
        case 3: buffers = anyInput && !c->StoreAdc; break;
        default:
          if (c->AdcMode == 1 && c->LeakStore != 0 && (!c->StoreAdc || c->LeakStore == 3))
            buffers = 1 + (c->LeakStore == 2 ? leaks : 0);
          break;
      }
      if (buffers == 0) continue;
      StimChannel* source = GetChannelDASource_StimDecode(c, sequence);
      if (!source) continue;
      AddTraceBuffers(trcSizes, trcCount, trcNeed, buffers,
                      MaxChannelPoints_StimDecode(sequence, source, c));
    }
  }
  if (trcCount > kTrcBuffers_ContAlloc) {
    OK_Alert("Too many Traces!");
    return false;
  }
  if (trcNeed < TraceMinimum()) trcNeed = TraceMinimum();

  AcquisitionBuffers& b = Buffers_ContAlloc;
  b.AdcBuffers = static_cast<int32_t>(adcCount);
  b.TrcBuffers = static_cast<int32_t>(trcCount);
  std::memcpy(b.AdcSizes, adcSizes, sizeof adcSizes);
  std::memcpy(b.TrcSizes, trcSizes, sizeof trcSizes);
  return AllocateAndLayOut(adcNeed, trcNeed, adcPointBytes, "Adc Buffers could not be allocated.",
                           "Trace Buffers could not be allocated.");
}

bool AllocateBuffers_ContAlloc(int32_t traceBuffers, int32_t adcBuffers, int32_t tracePoints,
                               int32_t adcPoints) {
  if (traceBuffers <= 0) return false;
  // The tables hold at most 32 trace and 22 AD buffers; larger counts or
  // negative sizes cannot be laid out.
  if (traceBuffers > kTrcBuffers_ContAlloc || adcBuffers < 0 ||
      adcBuffers > kAdcBuffers_ContAlloc || tracePoints < 0 || adcPoints < 0)
    return false;
  AcquisitionBuffers& b = Buffers_ContAlloc;
  b.TrcBuffers = traceBuffers;
  b.AdcBuffers = adcBuffers;
  int64_t adcNeed = static_cast<int64_t>(adcBuffers) * adcPoints * 2;
  if (adcNeed < AdcMinimum()) adcNeed = AdcMinimum();
  int64_t trcNeed = static_cast<int64_t>(traceBuffers) * (tracePoints + kTraceOverheadPoints) * 4;
  if (trcNeed < TraceMinimum()) trcNeed = TraceMinimum();
  if (b.AdcTotalBytes < adcNeed) {
    ReleaseAdcBlock();
    std::memset(b.AdcBuffer, 0, sizeof b.AdcBuffer);
    std::memset(b.AdcSizes, 0, sizeof b.AdcSizes);
  }
  if (b.TrcTotalBytes < trcNeed) {
    ReleaseTraceBlock();
    for (int32_t i = 0; i < kTrcBuffers_ContAlloc; ++i) {
      b.TrcBuffer[i] = nullptr;
      b.TrcSizes[i] = 0;
    }
  }
  for (int32_t i = 0; i < adcBuffers; ++i) b.AdcSizes[i] = adcPoints;
  for (int32_t i = 0; i < traceBuffers; ++i) b.TrcSizes[i] = tracePoints;
  return AllocateAndLayOut(adcNeed, trcNeed, 2, "Continuous Adc Buffers could not be allocated.",
                           "Continuous Trace Buffers could not be allocated.");
}

void* AdcBufferAdr_ContAlloc(int32_t i) {
  if (i < 0 || i >= kAdcBuffers_ContAlloc) return nullptr;
  return Buffers_ContAlloc.AdcBuffer[i];
}

void** AdcBufArray_ContAlloc() { return Buffers_ContAlloc.AdcBuffer; }

float* TrcBufferAdr_ContAlloc(int32_t n) {
  if (n < 1 || n > kTrcBuffers_ContAlloc || !Buffers_ContAlloc.TrcBuffer[n - 1]) return nullptr;
  return reinterpret_cast<float*>(Buffers_ContAlloc.TrcBuffer[n - 1] + kReservedBytes);
}

int32_t AllocatedBytes_ContAlloc(int32_t n) {
  if (n < 1 || n > kTrcBuffers_ContAlloc) return 0;
  return Buffers_ContAlloc.TrcSizes[n - 1] * 4;
}

int32_t AdcBufCount_ContAlloc() { return Buffers_ContAlloc.AdcBuffers; }
int32_t TrcBufCount_ContAlloc() { return Buffers_ContAlloc.TrcBuffers; }
int32_t ReservedBytes_ContAlloc() { return kReservedBytes; }

void DeallocateTraceAndAdcBuffers_ContAlloc() {
  ReleaseTraceBlock();
  ReleaseAdcBlock();
  std::memset(&Buffers_ContAlloc, 0, sizeof Buffers_ContAlloc);
}
