// The field processors converting 10^6 file records, next to a plain
// memcpy of the same bytes (the honest limit: no conversion at all): once
// through a layout taken down from the converter, once field by field
// through the procedure variables.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/Check.h"
#include "core/Bytes.h"

namespace {

// 10^4 in the check of every benchmark (bench/Check.h).
const int32_t kRecords = Full_Bench(1000000, 10000);
// Bytes per record image; the last field RecordFields names is one byte at offset 57, so offsets
// 58 to 63 of each image are never touched.
constexpr int32_t kFileRecord = 64;

// A typical small record: a mark, counts, times, a label and a short run.
struct Record {
  int32_t mark;
  int32_t count;
  int16_t kind;
  uint16_t flags;
  double time;
  double duration;
  float gain;
  char label[16];
  int16_t channels[4];
  bool stored;
  uint8_t level;
};

// Names each field with its file offset and, for arrays, its item count. The file offsets run
// without gaps, while the compiler may pad Record in memory, so the offsets are not those of
// Record. Both the recorded layout and the per-field benchmarks go through this one function, so
// both convert the same fields.
void RecordFields(Record& r) {
  ProcessInt32_Bytes(0, r.mark);
  ProcessInt32_Bytes(4, r.count);
  ProcessInt16_Bytes(8, r.kind);
  ProcessSet16_Bytes(10, r.flags);
  ProcessLReal_Bytes(12, r.time);
  ProcessLReal_Bytes(20, r.duration);
  ProcessSReal_Bytes(28, r.gain);
  ProcessPoly8_Bytes(32, r.label, 16);
  ProcessPoly16_Bytes(48, r.channels, 4);
  ProcessBool_Bytes(56, r.stored);
  ProcessByte_Bytes(57, r.level);
}

// Built once and shared by the read benchmarks: byte i holds i*7+1 cut to 8 bits, e.g. byte 2 is
// 15. The byte at offset 56 of every image is then masked to 0 or 1, since that offset is read
// into the bool field.
std::vector<uint8_t>& FileImages() {
  static std::vector<uint8_t> images = [] {
    std::vector<uint8_t> v(static_cast<size_t>(kRecords) * kFileRecord);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int32_t r = 0; r < kRecords; ++r) v[static_cast<size_t>(r) * kFileRecord + 56] &= 1;
    return v;
  }();
  return images;
}

// Adapter with a void* parameter, so Describe_Bytes can run RecordFields on its sample record.
void RecordFieldsOf(void* r) { RecordFields(*static_cast<Record*>(r)); }

const FieldLayout_Bytes& Layout() {
  // Recorded once from a zeroed sample record, then reused by every layout benchmark.
  static FieldLayout_Bytes layout = [] {
    FieldLayout_Bytes l;
    Record r{};
    Describe_Bytes(l, &r, sizeof r, RecordFieldsOf);
    return l;
  }();
  return layout;
}

// Converts every image into its Record through the recorded layout; DoNotOptimize and
// ClobberMemory keep the converted records from being treated as unused.
void Read(benchmark::State& state, BytesProcessMode mode) {
  std::vector<uint8_t>& images = FileImages();
  std::vector<Record> records(kRecords);
  const FieldLayout_Bytes& layout = Layout();
  for (auto _ : state) {
    for (int32_t r = 0; r < kRecords; ++r)
      Apply_Bytes(layout, images.data() + static_cast<size_t>(r) * kFileRecord, &records[r], mode);
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  // Throughput counts file bytes: 64 per record, so 10^6 records give 64,000,000 bytes per
  // iteration.
  state.SetBytesProcessed(state.iterations() * images.size());
}

void ReadPerField(benchmark::State& state, BytesProcessMode mode) {
  std::vector<uint8_t>& images = FileImages();
  std::vector<Record> records(kRecords);
  for (auto _ : state) {
    for (int32_t r = 0; r < kRecords; ++r) {
      // Points the processors at this record's image in the given mode; RecordFields then converts
      // field by field from there.
      InitProcs_Bytes(images.data() + static_cast<size_t>(r) * kFileRecord, mode);
      RecordFields(records[r]);
    }
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * images.size());
  // Runs once the timed loop ends, so later benchmarks start from a freshly initialised module.
  InitModule_Bytes();
}

void BM_CopyModeRead(benchmark::State& state) { Read(state, CopyMode_Bytes); }
void BM_SwapModeRead(benchmark::State& state) { Read(state, SwapMode_Bytes); }
void BM_CopyModeRead_PerField(benchmark::State& state) { ReadPerField(state, CopyMode_Bytes); }
void BM_SwapModeRead_PerField(benchmark::State& state) { ReadPerField(state, SwapMode_Bytes); }

void BM_PackModeWrite(benchmark::State& state) {
  // Only mark and time are set; the other fields are zero because the vector value-initialises
  // each Record.
  std::vector<uint8_t> images(static_cast<size_t>(kRecords) * kFileRecord, 0);
  std::vector<Record> records(kRecords);
  for (int32_t r = 0; r < kRecords; ++r) {
    records[r].mark = r;
    records[r].time = r * 0.5;
  }
  const FieldLayout_Bytes& layout = Layout();
  for (auto _ : state) {
    for (int32_t r = 0; r < kRecords; ++r)
      Apply_Bytes(layout, images.data() + static_cast<size_t>(r) * kFileRecord, &records[r],
                  PackMode_Bytes);
    benchmark::DoNotOptimize(images.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * images.size());
}

void BM_PackModeWrite_PerField(benchmark::State& state) {
  std::vector<uint8_t> images(static_cast<size_t>(kRecords) * kFileRecord, 0);
  std::vector<Record> records(kRecords);
  for (int32_t r = 0; r < kRecords; ++r) {
    records[r].mark = r;
    records[r].time = r * 0.5;
  }
  for (auto _ : state) {
    for (int32_t r = 0; r < kRecords; ++r) {
      InitProcs_Bytes(images.data() + static_cast<size_t>(r) * kFileRecord, PackMode_Bytes);
      RecordFields(records[r]);
    }
    benchmark::DoNotOptimize(images.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * images.size());
  InitModule_Bytes();
}

// Reference: the same bytes moved with memcpy, record by record.
void BM_MemcpyReference(benchmark::State& state) {
  std::vector<uint8_t>& images = FileImages();
  std::vector<uint8_t> out(images.size());
  for (auto _ : state) {
    for (int32_t r = 0; r < kRecords; ++r) {
      size_t at = static_cast<size_t>(r) * kFileRecord;
      // Copies each 64-byte image on its own, matching the per-record loop of the converters
      // rather than one copy of the whole array.
      std::memcpy(out.data() + at, images.data() + at, kFileRecord);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * images.size());
}

BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyModeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapModeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackModeWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyModeRead_PerField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapModeRead_PerField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackModeWrite_PerField)->Unit(benchmark::kMillisecond);

}  // namespace
