// The image of a line scan of 1,001 lines of 1,001 samples as "Export 3D
// Scan (Igor)" writes it once the lines are loaded: the two-dimensional
// wave's header, then each line as one column (cut or padded to the
// image's rows, gathered and put at its place behind the header), next to
// writing as many bytes raw into one file. Aim: within 2x of the raw
// writing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/IOBase.h"
#include "core/IgorBinary.h"
#include "export/ExpIgor.h"

namespace {

constexpr int32_t kLines = 1001;
constexpr int32_t kSamples = 1001;

std::string Folder() {
  static const std::string folder = [] {
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    return base + "galvora-bench-image-" + std::to_string(getpid());
  }();
  return folder;
}

std::vector<float> Line(int32_t k) {
  std::vector<float> v(static_cast<size_t>(kSamples));
  for (int32_t i = 0; i < kSamples; ++i) v[size_t(i)] = 1e-9f * float((i + k) % 997);
  return v;
}

void BM_RawBytesOfTheImage(benchmark::State& state) {
  Initialize_IOBase();
  const std::vector<float> line = Line(1);
  const std::string file = Folder() + "-raw.bin";
  for (auto _ : state) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return state.SkipWithError("no file");
    std::vector<uint8_t> header(Header5Size_IgorBinary, 0);
    std::fwrite(header.data(), 1, header.size(), f);
    for (int32_t k = 0; k < kLines; ++k) std::fwrite(line.data(), sizeof(float), line.size(), f);
    std::fclose(f);
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_RawBytesOfTheImage)->Unit(benchmark::kMillisecond);

void BM_ScanImage1001x1001(benchmark::State& state) {
  Initialize_IOBase();
  InitModule_IgorBinary();
  std::vector<std::vector<float>> lines;
  for (int32_t k = 0; k < kLines; ++k) lines.push_back(Line(k));
  const std::string file = Folder() + "-Wave1_Imon.ibw";
  for (auto _ : state) {
    if (!Write2DimWaveHeader_IgorBinary(kLines, kSamples, 1, 1, false, "Imon", "\xB5m", "A", 10.0, 10.0,
                                        StrIn::C(file.c_str())))
      return state.SkipWithError("no header");
    ScanImageColumns_ExpIgor columns(file, kSamples);
    bool ok = true;
    for (int32_t k = 0; k < kLines; ++k) ok = columns.Put(k + 1, lines[size_t(k)].data(), kSamples) && ok;
    if (!columns.Flush() || !ok) return state.SkipWithError("columns not written");
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_ScanImage1001x1001)->Unit(benchmark::kMillisecond);

}  // namespace
