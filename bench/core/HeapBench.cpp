// Allocation and release in a buffer of the heap against malloc and free,
// on the same pattern of mixed sizes (records, child vectors, text lines).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/Buffer.h"

namespace {

constexpr int kBlocks = 1000;

int32_t SizeOf(int i) { return 16 + (i * 37) % 240; }

void BM_BufferAllocateRelease(benchmark::State& state) {
  InitModule_Buffer();
  BufferHandle h = Create_Buffer("/BenchHeap", RecordHeap_Buffer);
  std::vector<void*> blocks(kBlocks);
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; ++i) Allocate_Buffer(h, SizeOf(i), blocks[i]);
    benchmark::DoNotOptimize(blocks.data());
    // Every other block first, then the rest: releases merge both ways.
    for (int i = 0; i < kBlocks; i += 2) Deallocate_Buffer(h, SizeOf(i), blocks[i]);
    for (int i = 1; i < kBlocks; i += 2) Deallocate_Buffer(h, SizeOf(i), blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
  Delete_Buffer(h);
}
BENCHMARK(BM_BufferAllocateRelease);

void BM_MallocFree(benchmark::State& state) {
  std::vector<void*> blocks(kBlocks);
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; ++i) blocks[i] = std::malloc(static_cast<size_t>(SizeOf(i)));
    benchmark::DoNotOptimize(blocks.data());
    for (int i = 0; i < kBlocks; i += 2) std::free(blocks[i]);
    for (int i = 1; i < kBlocks; i += 2) std::free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_MallocFree);

// Creating and deleting named buffers (a directory lookup, an entry and a
// segment each).
void BM_BufferCreateDelete(benchmark::State& state) {
  InitModule_Buffer();
  Create_Buffer("/BenchDir", Directory_Buffer);
  char name[32];
  std::vector<BufferHandle> handles(100);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      std::snprintf(name, sizeof name, "/BenchDir/B%03d", i);
      handles[i] = Create_Buffer(StrIn::C(name), RecordHeap_Buffer);
      void* b;
      Allocate_Buffer(handles[i], 64, b);
    }
    for (auto& h : handles) Delete_Buffer(h);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_BufferCreateDelete);

}  // namespace
