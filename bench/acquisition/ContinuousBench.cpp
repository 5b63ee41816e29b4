// A continuous sweep of 8 inputs at the fastest sample interval (5 us,
// 200 kHz on every channel), 1 s long, read through ReadNow_Continuous in
// chunks of 50 ms as the polling pass delivers them: scaling into the
// trace buffers, storing every chunk as 16-bit samples in a data file, and
// the display pacing with its page bookkeeping (the drawing call itself is
// left out; argument 1 adds the display filter at 2 kHz). The AD ring is
// filled once beforehand and no interface is open, so the time is that of
// our own code. Reference: the same samples converted to reals by a plain
// loop and written with pwrite (what any reading and storing must do).
// Counter "samples_per_s": samples per second summed over the channels;
// the interface delivers 1.6 million.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRun.h"
#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/DataFile.h"
#include "datafile/DisplayHooks.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

constexpr int32_t kInputs = 8;
constexpr double kInterval = 5e-6;
constexpr int32_t kSamples = 200000;  // 1 s
constexpr int32_t kChunk = 10000;     // 50 ms

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && dir[0] ? dir : "/tmp") + "/" + name;
}

bool NoDrawing(GroupRecord*, SeriesRecord*, SweepRecord*, TraceRecord*, bool) { return true; }
bool SetupContinuous(Stimulation*) { return SetupSequence_Continuous(); }
bool ContinuousRunning() { return Running_Continuous; }

std::vector<uint8_t>& Scratch() {
  static std::vector<uint8_t> s(1 << 20);
  return s;
}

// The series set up: trees, data file, sequence, continuous run; again
// once another benchmark has made or opened trees (bench/Records.h).
bool Prepare() {
  static bool ready = false, ok = false;
  static int32_t made = -1;
  static TreeHandle pulsed = nullptr;
  if (!TreesChanged_Bench(made, pulsed)) return ok;
  if (!ready) {
    ready = true;
    InitModule_Buffer();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_DataFile();
    InitModule_StimGen();
    InitModule_StimRun();
    InitAqDescr_StimRun();
    InitModule_Continuous();
    Install_ContinuousChunks();
  }
  ok = false;
  FileTrees& t = CurrTree_TreeTools;
  const bool trees = NewTrees_Bench();
  made = TreesMade_Bench();
  pulsed = t.PulsedTree;
  if (!trees) return false;
  State_StimBase.ScratchHeap = Enter_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
  State_StimBase.MaxStimPoints = kSamples + 1000;
  State_StimBase.MaxStimTraces = kInputs;
  State_StimBase.MaxSamplePoints = kSamples + 1000;
  State_StimBase.StoreData = true;
  State_StimBase.ScratchVector = Scratch().data();
  State_StimBase.ScratchSize = static_cast<int32_t>(Scratch().size());
  const std::string path = TempPath("galvora_continuous_bench.dat");
  char p[256] = {};
  Assign_Strings(p, StrIn::C(path.c_str()));
  BundleHeader h{};
  if (!OpenDataFile_FileIO(p, h, true, true)) return false;
  t.StartPosition = kHeaderSize_DataFile;
  t.Writable = true;
  GroupRecord* group = nullptr;
  AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0);
  auto* s = Cleared<Stimulation>(t.StimTree, t.StimRoot);
  s->NumberSweeps = 1;
  s->SampleInterval = kInterval;
  s->IsValid = true;
  Assign_Strings(s->EntryName, "Cont");
  for (int32_t i = 0; i < kInputs; ++i) {
    auto* c = Cleared<StimChannel>(t.StimTree, s);
    c->DacMode = i == 0 ? 1 : 0;
    c->AdcMode = 1;
    c->AdcChannel = static_cast<int16_t>(i);
    c->StoreAdc = true;
    c->CompFactor = 1;
    c->LinkChannel = 1;
    Assign_Strings(c->AdcUnit, "A");
    auto* g = Cleared<StimSegment>(t.StimTree, c);
    g->StoreKind = 1;
    g->Duration = kSamples * kInterval;
    g->DeltaVFactor = 1.0;
    g->DeltaTFactor = 1.0;
  }
  Services_StimRun.SetupContinuous = SetupContinuous;
  Services_StimRun.ContinuousRunning = ContinuousRunning;
  Trace_DisplayHooks = NoDrawing;
  char label[32] = "";
  if (!SetupSweep_StimRun(label, sizeof label - 1, s, true, 1, true, false, false) || !Running_Continuous)
    return false;
  // The inputs in sampling order, as the sweep start lists them.
  AqDescr& d = AqDescr_StimRun;
  for (int32_t k = 0; k < kInputs; ++k) d.AdcList[k] = static_cast<int16_t>(k);
  d.StimCopy->ActualAdcChannels = kInputs;
  for (int32_t k = 0; k < kInputs; ++k) {
    auto* ring = static_cast<int16_t*>(AdcBufferAdr_ContAlloc(k));
    for (int32_t i = 0; ring && i < Run_Continuous.AdPoints; ++i)
      ring[i] = static_cast<int16_t>((i * 7 + k * 131) % 20000 - 10000);
  }
  ok = true;
  return true;
}

void Counters(benchmark::State& state) {
  state.counters["samples_per_s"] = benchmark::Counter(double(kInputs) * kSamples,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

// Argument: display filter off (0) or on (1).
void BM_ReadNowContinuous(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("the continuous run could not be set up");
    return;
  }
  for (int32_t k = 0; k < kSlots_Setup; ++k) Settings_Setup.DigBandwidth[k] = state.range(0) ? 2000.0 : 0.0;
  AqDescr& d = AqDescr_StimRun;
  for (auto _ : state) {
    State_StimBase.ControlStatus = 0;
    if (!SetupSweep_Continuous(d.Series, d.Sweep)) {
      state.SkipWithError("sweep set-up failed");
      break;
    }
    int32_t polls = 0;
    while (!ReadNow_Continuous(kChunk) && ++polls < 1000) {
    }
    benchmark::ClobberMemory();
  }
  Counters(state);
}
BENCHMARK(BM_ReadNowContinuous)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ConvertAndWriteReference(benchmark::State& state) {
  std::vector<std::vector<int16_t>> ad(kInputs, std::vector<int16_t>(kSamples));
  std::vector<std::vector<float>> values(kInputs, std::vector<float>(kSamples));
  for (int32_t k = 0; k < kInputs; ++k)
    for (int32_t i = 0; i < kSamples; ++i) ad[k][i] = static_cast<int16_t>((i * 7 + k * 131) % 20000 - 10000);
  const std::string path = TempPath("galvora_continuous_ref.dat");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    state.SkipWithError("no reference file");
    return;
  }
  for (auto _ : state) {
    for (int32_t from = 0; from < kSamples; from += kChunk)
      for (int32_t k = 0; k < kInputs; ++k) {
        const int16_t* in = ad[k].data() + from;
        float* out = values[k].data() + from;
        for (int32_t i = 0; i < kChunk; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 3200.0f);
        const off_t at = off_t(2) * (int64_t(k) * kSamples + from);
        if (pwrite(fd, in, size_t(kChunk) * 2, at) != ssize_t(kChunk) * 2) state.SkipWithError("write failed");
      }
    benchmark::ClobberMemory();
  }
  Counters(state);
  close(fd);
  unlink(path.c_str());
}
BENCHMARK(BM_ConvertAndWriteReference)->Unit(benchmark::kMillisecond);

}  // namespace
