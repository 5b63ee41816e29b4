// The operations of the Replay menu on marked targets over 10^7 stored
// samples: two marked series of 10 sweeps, one trace of 500,000 16-bit
// samples each, in a data file of their own. "Average Series" makes a new
// series of their means in a group of its own (5 x 10^6 samples written);
// "Compress Target" by 2 packs every trace in place (5 x 10^6 samples
// written). The reference reads the 10^7 stored samples' bytes and writes
// the bytes of the operation's 5 x 10^6 samples (the average's are 4-byte
// reals), in blocks of 1 MB, through the same page cache.
// Aim: each operation within 3x of the reference.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/OnlineFit.h"
#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "display/Display.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/FastGraph.h"
#include "window/ModWindow.h"
#include "window/TermIO.h"

namespace {

constexpr int32_t kSeries = 2;
constexpr int32_t kSweeps = 10;
constexpr int32_t kPoints = 500000;
constexpr double kInterval = 1e-4;
constexpr int64_t kSamples = int64_t(kSeries) * kSweeps * kPoints;
// What each operation writes: half the samples.
constexpr int64_t kWritten = kSamples / 2;

std::string FilePath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

struct MarkedSeries {
  std::string path = FilePath("galvora-bench-ops.dat");
  std::vector<uint8_t> scratch = std::vector<uint8_t>(size_t(16) * kPoints);
  GroupRecord* group = nullptr;
  bool started = false;

  MarkedSeries() {
    InitModule_Buffer();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_DataFile();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_ModWindow();
    InitModule_FastGraph();
    InitModule_Display();
    Reset_Display();
    InitModule_TermIO();
    InitModule_Alert();
    InitModule_InputDialog();
    InitModules_TreeProcs();
    // Means over trace samples as the analysis engine takes them.
    InitModule_OnlineFit();
    StimBaseState& b = State_StimBase;
    b.ScratchHeap = Enter_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    b.ScratchVector = scratch.data();
    b.ScratchSize = int32_t(scratch.size());
    // The longest trace the program takes: the traces' length.
    b.MaxSamplePoints = kPoints;
    b.Running = b.Acquiring = b.ProtocolRunning = false;
    b.ControlStatus = 0;
    Settings_Setup.FileFlush = 0;
    Settings_Setup.MaxFileBytes = 1 << 30;
    started = true;
  }

  ~MarkedSeries() {
    Close();
    Delete_Buffer(State_StimBase.ScratchHeap);
    Shutdown_PBackend();
    std::remove(path.c_str());
  }

  void Close() {
    FileTrees& f = CurrTree_TreeTools;
    if (f.DataFile.isOpen) Close_IOBytes(f.DataFile);
    DeleteTrees_TreeTools(f);
    group = nullptr;
  }

  // A new data file holding the two marked series; FALSE when it could not
  // be written.
  bool Store() {
    Close();
    FileTrees& f = CurrTree_TreeTools;
    if (!CreateTrees_TreeTools(f)) return false;
    std::remove(path.c_str());
    char name[256] = {};
    Assign_Strings(name, StrIn::C(path.c_str()));
    BundleHeader h{};
    if (!OpenDataFile_FileIO(name, h, true, true)) return false;
    f.Writable = true;
    f.DataFile.isOpen = true;
    if (!AddGroup_TreeTools(f.PulsedTree, f.PulsedRoot, group, 0, 0)) return false;
    // One stimulation of one channel, one segment as long as a trace.
    auto* stim = Created<Stimulation>(f.StimTree, f.StimRoot);
    if (stim == nullptr) return false;
    stim->SampleInterval = kInterval;
    stim->NumberSweeps = kSweeps;
    auto* channel = Created<StimChannel>(f.StimTree, stim);
    channel->CompFactor = 1;
    channel->ZeroSegment = 0;
    auto* segment = Created<StimSegment>(f.StimTree, channel);
    segment->SegmentClass = 0;
    segment->StoreKind = 1;
    segment->DeltaTFactor = segment->DeltaVFactor = 1.0;
    segment->Duration = kPoints * kInterval;
    const int32_t stimIndex = Entries_Tree(f.StimRoot);
    std::vector<float> samples(kPoints);
    for (int32_t s = 1; s <= kSeries; ++s) {
      SeriesRecord* series = nullptr;
      if (!AddSeries_TreeTools(f.PulsedTree, group, series, 0)) return false;
      series->PageWidth = 1.0;
      for (int32_t w = 1; w <= kSweeps; ++w) {
        SweepRecord* sweep = nullptr;
        if (!AddSweep_TreeTools(f.PulsedTree, series, sweep, 0)) return false;
        sweep->StimCount = stimIndex;
        TraceRecord* r = nullptr;
        if (!AddTrace_TreeTools(f.PulsedTree, sweep, r, 0)) return false;
        for (int32_t i = 0; i < kPoints; ++i)
          samples[size_t(i)] = float(0.1 * std::sin(1e-3 * i + 0.1 * w + s));
        r->DataFormat = Int16Format_DataFile;
        r->DataFactor = 1.0 / 32000.0;
        r->XInterval = kInterval;
        r->XUnit[0] = 's';
        r->YUnit[0] = 'A';
        r->TraceData = samples.data();
        r->LoadedPoints = kPoints;
        if (!StoreTrace_DataFile(r, 0, false, true)) return false;
        r->TraceData = nullptr;
        r->LoadedPoints = 0;
        r->DataPoints = kPoints;
        r->TraceID = 1;
        r->TraceCount = 1;
        r->SourceChannel = 1;
        r->ADChannel = r->ADChannel2 = 1;
        r->LinkDAChannel = 1;
        r->AverageCount = 1;
        r->CurrentFactor = 1.0;
        SetMark_Tree(r, true);
        SetMark_Tree(sweep, true);
      }
      series->NumberSweeps = kSweeps;
      SetMark_Tree(series, true);
    }
    SetMark_Tree(group, true);
    return true;
  }

  // The group as the Replay window's target.
  void SelectGroup() const {
    CurrTree_TreeTools.Target = CurrTree_TreeTools.SelectionAnchor = group;
    FillSelection_TreeDialog(group);
  }
};

MarkedSeries& Marked() {
  static MarkedSeries m;
  return m;
}

void PerSample(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.counters["samples"] = double(kSamples);
}

void BM_AverageSeries(benchmark::State& state) {
  MarkedSeries& m = Marked();
  if (!m.Store()) return state.SkipWithError("the series could not be stored");
  FileTrees& f = CurrTree_TreeTools;
  for (auto _ : state) {
    m.SelectGroup();
    const int32_t groups = Entries_Tree(f.PulsedRoot);
    AverageSeries_TreeProcs();

    state.PauseTiming();
    // The average goes into a group of its own, which goes again: each run
    // averages the two sources.
    auto* made = static_cast<GroupRecord*>(Get_Tree(f.PulsedRoot, Entries_Tree(f.PulsedRoot)));
    bool whole = Entries_Tree(f.PulsedRoot) == groups + 1 && Entries_Tree(made) == 1;
    if (whole) {
      auto* series = static_cast<SeriesRecord*>(Get_Tree(made, 1));
      auto* first = static_cast<SweepRecord*>(Get_Tree(series, 1));
      auto* trace = first ? static_cast<TraceRecord*>(Get_Tree(first, 1)) : nullptr;
      whole = Entries_Tree(series) == kSweeps && trace != nullptr && trace->DataPoints == kPoints;
    }
    if (made != m.group) {
      void* record = made;
      Delete_Tree(f.PulsedTree, record);
    }
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the average series was not made");
      break;
    }
  }
  PerSample(state);
}
BENCHMARK(BM_AverageSeries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CompressBy2(benchmark::State& state) {
  MarkedSeries& m = Marked();
  for (auto _ : state) {
    state.PauseTiming();
    // Each run compresses a fresh file.
    const bool stored = m.Store();
    PScriptedAnswer a;
    a.item = 1;
    a.texts = {{6, "2"}, {8, "0"}};
    ClearAnswers_PModal();
    QueueAnswer_PModal(a);
    m.SelectGroup();
    state.ResumeTiming();
    if (!stored) {
      state.SkipWithError("the series could not be stored");
      break;
    }
    Compress_TreeProcs();
    state.PauseTiming();
    auto* series = static_cast<SeriesRecord*>(Get_Tree(m.group, kSeries));
    auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, kSweeps));
    const bool packed = static_cast<TraceRecord*>(Get_Tree(sweep, 1))->DataPoints == kPoints / 2;
    state.ResumeTiming();
    if (!packed) {
      state.SkipWithError("the traces were not compressed");
      break;
    }
  }
  PerSample(state);
}
BENCHMARK(BM_CompressBy2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The 10^7 stored samples' bytes read and an operation's output bytes
// written, 1 MB at a time: the average's 5 x 10^6 samples are 4-byte reals,
// the compression's 16-bit values as they were stored.
void RawReadWrite(benchmark::State& state, int64_t writeBytes) {
  const std::string in = FilePath("galvora-bench-ops-in.dat"), out = FilePath("galvora-bench-ops-out.dat");
  const int64_t readBytes = kSamples * 2;
  std::vector<char> block(size_t(1) << 20, '\x11');
  {
    const int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int64_t done = 0; fd >= 0 && done < readBytes; done += int64_t(block.size()))
      if (write(fd, block.data(), block.size()) != ssize_t(block.size())) break;
    if (fd >= 0) close(fd);
  }
  for (auto _ : state) {
    const int source = open(in.c_str(), O_RDONLY);
    const int target = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int64_t got = 0, put = 0;
    for (ssize_t n; got < readBytes &&
                    (n = read(source, block.data(), size_t(std::min<int64_t>(int64_t(block.size()), readBytes - got)))) > 0;)
      got += n;
    for (; put < writeBytes;) {
      const size_t n = size_t(std::min<int64_t>(int64_t(block.size()), writeBytes - put));
      if (write(target, block.data(), n) != ssize_t(n)) break;
      put += int64_t(n);
    }
    close(source);
    close(target);
    if (got != readBytes || put != writeBytes) {
      state.SkipWithError("the raw read or write failed");
      break;
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  PerSample(state);
}
void BM_RawReadWriteAverage(benchmark::State& state) { RawReadWrite(state, kWritten * 4); }
BENCHMARK(BM_RawReadWriteAverage)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_RawReadWriteCompress(benchmark::State& state) { RawReadWrite(state, kWritten * 2); }
BENCHMARK(BM_RawReadWriteCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
