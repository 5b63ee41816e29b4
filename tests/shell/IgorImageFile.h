// An Igor binary file of a two-dimensional wave, as the program tests read
// an exported image back: its fixed header fields and the samples behind the
// 384-byte header.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/TempFolderFixture.h"

namespace igor_image {

template <typename T>
T At(const std::string& b, size_t offset) {
  T v{};
  if (offset + sizeof v <= b.size()) std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

inline std::string Text(const std::string& b, size_t offset, size_t n) {
  return offset + n <= b.size() ? std::string(b.data() + offset, strnlen(b.data() + offset, n)) : "";
}

struct Image {
  int16_t version = 0, type = 0, headerVersion = 0;
  int32_t waveSize = 0, points = 0, rows = 0, columns = 0, thirdDim = 0;
  double rowStep = 0.0, columnStep = 0.0;
  std::string name, dataUnits, rowUnits, columnUnits;
  uint16_t headerSum = 0;
  bool zeroElsewhere = true;  // every header byte that carries no field
  size_t bytes = 0;
  std::string samples;  // the bytes behind the header

  template <typename T>
  std::vector<T> Values() const {
    std::vector<T> v(samples.size() / sizeof(T));
    if (!v.empty()) std::memcpy(v.data(), samples.data(), v.size() * sizeof(T));
    return v;
  }
};

inline Image Read(const std::string& path) {
  const std::string b = temp_folder::Slurp(path);
  Image im;
  im.bytes = b.size();
  if (b.size() < 384) return im;
  im.version = At<int16_t>(b, 0);
  im.waveSize = At<int32_t>(b, 4);
  im.points = At<int32_t>(b, 76);
  im.type = At<int16_t>(b, 80);
  im.headerVersion = At<int16_t>(b, 90);
  im.name = Text(b, 92, 32);
  im.rows = At<int32_t>(b, 132);
  im.columns = At<int32_t>(b, 136);
  im.thirdDim = At<int32_t>(b, 140);
  im.rowStep = At<double>(b, 148);
  im.columnStep = At<double>(b, 156);
  im.dataUnits = Text(b, 212, 4);
  im.rowUnits = Text(b, 216, 4);
  im.columnUnits = Text(b, 220, 4);
  // The 16-bit words of the header sum to 0 with its checksum.
  for (size_t i = 0; i < 384; i += 2) im.headerSum = uint16_t(im.headerSum + At<uint16_t>(b, i));
  // Between the fields: the file header's sizes, the dates, the offsets,
  // the units of the third and fourth dimension and the private part.
  const std::pair<size_t, size_t> zeros[] = {{8, 76}, {82, 90}, {124, 132}, {144, 148}, {164, 212}, {224, 384}};
  for (const auto& [from, to] : zeros)
    for (size_t i = from; i < to; ++i) im.zeroElsewhere = im.zeroElsewhere && b[i] == 0;
  im.samples = b.substr(384);
  return im;
}

}  // namespace igor_image
