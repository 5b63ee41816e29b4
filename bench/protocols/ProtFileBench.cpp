// Reading and writing a ".pro" file of 20,000 event lines of mixed kinds,
// next to reading and writing the same lines with the byte-stream layer
// alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Records.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "platform/PBackend.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtTree.h"

namespace {

// The events are split evenly over 20 protocols, 1000 in each.
constexpr int kEvents = 20000;

void RemoveProFile();

// The file name holds the process id, so concurrent runs don't share a file. The lambda runs once,
// so the removal at exit is registered once.
const std::string& ProPath() {
  static const std::string path = [] {
    std::atexit(RemoveProFile);
    return "/tmp/galvora_bench_" + std::to_string(getpid()) + ".pro";
  }();
  return path;
}

void RemoveProFile() { std::remove(ProPath().c_str()); }

TreeHandle NewTree(const char* name) {
  // The tree has three levels: the root, the protocols and their events.
  return Define_Tree(StrIn::C(name), 3, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                     RamToFile_ProtFile, RecordInit_ProtFile);
}

// A pool of 20 protocols of 1000 events each: blocks, conditions, waits,
// jumps, comments and kinds written as name and delay.
struct Pool {
  TreeHandle tree = nullptr;
  ProtocolRoot* root = nullptr;
};

Pool& MakePool() {
  static Pool pool;
  // The pool is built on the first call only; later calls return the same tree.
  if (pool.tree) return pool;
  Start_PBackend(Headless_PBackend, 640, 480);
  InitModule_ProtASCII();
  InitModule_ProtFile();
  pool.tree = NewTree("ProtocolBench.VR");
  pool.root = Created<ProtocolRoot>(pool.tree, nullptr);
  pool.root->version = VersionNumber_ProtTree;
  for (int p = 0; p < 20; ++p) {
    auto* protocol = Created<ProtocolRecord>(pool.tree, pool.root);
    std::string name = "Prot-" + std::to_string(p + 1);
    Assign_Strings(protocol->name, StrIn::C(name.c_str()));
    // Each pass adds ten events, so the step of 10 gives 100 passes and 1000 events per protocol.
    // Over 20 protocols that makes 20,000.
    for (int i = 0; i < kEvents / 20; i += 10) {
      auto add = [&](EventKind kind, int16_t level) {
        auto* e = Created<ProtocolEvent>(pool.tree, protocol);
        FillDefaultEvent_ProtProcs(e, kind, level);
        return e;
      };
      // The levels nest the events: the repeat is at 0, the condition and the events closing the
      // repeat are at 1, and the branches inside the condition are at 2.
      ProtocolEvent* r = add(Repeat_EventKind, 0);
      Params_ProtBase<RepeatParams>(r).count = 5;
      Params_ProtBase<RepeatParams>(r).period = 1.5;
      ProtocolEvent* c = add(If_EventKind, 1);
      Params_ProtBase<IfParams>(c).operand1 = 4;
      Params_ProtBase<IfParams>(c).comparison = 4;
      Params_ProtBase<IfParams>(c).value = 0.25;
      Params_ProtBase<IfParams>(c).tolerance = 0.01;
      add(Series_EventKind, 2)->delay = 0.5;
      ProtocolEvent* w = add(Wait_EventKind, 2);
      Params_ProtBase<WaitParams>(w).waitMode = 1;
      Params_ProtBase<WaitParams>(w).time = 2.0;
      add(Else_EventKind, 2);
      ProtocolEvent* g = add(Goto_EventKind, 2);
      Assign_Strings(Params_ProtBase<GotoParams>(g).markName, "again");
      add(EndIf_EventKind, 2);
      ProtocolEvent* m = add(Comment_EventKind, 1);
      Assign_Strings(Params_ProtBase<CommentParams>(m).text, " one step done");
      add(Value_EventKind, 1)->delay = 0.001;
      add(EndRepeat_EventKind, 1);
    }
  }
  return pool;
}

// The file's lines, for the reference.
std::vector<std::string>& Lines() {
  // The lines are read once. The first call also writes the .pro file, which the read benchmarks
  // need.
  static std::vector<std::string> lines;
  if (!lines.empty()) return lines;
  Pool& pool = MakePool();
  Save_ProtASCII(StrIn::C(ProPath().c_str()), pool.root);
  FILE* f = std::fopen(ProPath().c_str(), "rb");
  char buffer[512];
  // A line longer than 511 characters would come back in pieces, each stored as its own entry.
  while (f && std::fgets(buffer, sizeof buffer, f)) {
    std::string l(buffer);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    lines.push_back(l);
  }
  if (f) std::fclose(f);
  return lines;
}

void BM_SaveProtocolFile(benchmark::State& state) {
  Pool& pool = MakePool();
  for (auto _ : state) benchmark::DoNotOptimize(Save_ProtASCII(StrIn::C(ProPath().c_str()), pool.root));
  // Lines() runs after the timed loop, so its one-time save is not counted.
  state.SetItemsProcessed(state.iterations() * int64_t(Lines().size()));
}

void BM_WriteLinesReference(benchmark::State& state) {
  const std::vector<std::string>& lines = Lines();
  // The reference writes its own file, so the .pro file that the read benchmarks load is left as
  // it is.
  std::string path = ProPath() + ".ref";
  for (auto _ : state) {
    IOHandle file;
    // The file is truncated on each open, so every pass writes the lines into an empty file.
    Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite | IOCreate | IOTruncate, file);
    for (const std::string& l : lines) {
      int32_t count = int32_t(l.size());
      WriteLine_IOBytes(file, count, l.c_str());
    }
    Close_IOBytes(file);
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * int64_t(lines.size()));
}

void BM_ReadProtocolFile(benchmark::State& state) {
  MakePool();
  // This call makes sure the .pro file exists before the timed reads begin.
  Lines();
  for (auto _ : state) {
    // A fresh tree is made for each read and shut down after it, so records don't pile up from one
    // iteration to the next.
    TreeHandle tree = NewTree("ProtocolBenchRead.VR");
    ProtocolRoot* root = nullptr;
    benchmark::DoNotOptimize(Read_ProtASCII(StrIn::C(ProPath().c_str()), tree, root));
    Shutdown_Tree(tree);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Lines().size()));
}

void BM_ReadLinesReference(benchmark::State& state) {
  MakePool();
  Lines();
  for (auto _ : state) {
    IOHandle file;
    Open_IOBytes(StrIn::C(ProPath().c_str()), nullptr, IORead, file);
    char line[257];
    int32_t count = 256;
    int64_t n = 0;
    // After each read the byte count is added to n and set back to 256, the limit that each read
    // is given.
    while (ReadLine_IOBytes(file, count, line)) {
      n += count;
      count = 256;
    }
    Close_IOBytes(file);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Lines().size()));
}

BENCHMARK(BM_SaveProtocolFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLinesReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProtocolFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLinesReference)->Unit(benchmark::kMillisecond);

}  // namespace
