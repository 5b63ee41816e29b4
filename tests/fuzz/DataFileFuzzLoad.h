// What the data file header fuzzer does with one input, shared with the
// test that replays its corpus: the input is a data file. Its header is
// read for reading and for writing, with and without the checks, listed and
// its kind and sample start taken; then the last 25 bytes (when there are
// that many) describe a trace (File Offset, Data Points, interleave size and
// skip, first sample, count, format) whose samples are read, converted to
// real values, copied to a second file and compressed in place. Nothing may
// crash, hang or touch memory outside its buffers; every answer is allowed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "state/StimBase.h"

namespace datafile_fuzz {

inline int32_t Int32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Reads the input (written to path) as a data file; other is a scratch file.
inline void LoadOne(const uint8_t* data, size_t size, const std::string& path,
                    const std::string& other) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  FileTrees& t = CurrTree_TreeTools;
  if (!Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite, t.DataFile)) return;
  BundleHeader header{};
  for (int mode = 0; mode < 4; ++mode) {
    if (ReadHeader_DataFile(header, t.DataFile, mode & 1, mode & 2)) {
      ListHeader_DataFile(header);
      (void)GetFileKind_DataFile(header.Signature);
    }
  }
  (void)StartPosition_DataFile(t.DataFile);

  if (size >= 25) {
    static std::vector<uint8_t> scratch(1 << 16);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    const uint8_t* p = data + size - 25;
    TraceRecord r{};
    r.DataOffset = Int32(p);
    r.DataPoints = Int32(p + 4);
    r.InterleaveSize = Int32(p + 8);
    r.InterleaveSkip = Int32(p + 12);
    const int32_t first = Int32(p + 16);
    int32_t count = Int32(p + 20);
    r.DataFormat = p[24] & 7;
    r.DataKind = p[24] >> 3;
    r.CurrentFactor = 1.0;
    const int32_t width = BytesPerPoint_DataFile(r.DataFormat);
    if (count > 2048) count %= 2048;
    static std::vector<uint8_t> raw(2048 * 8);
    static std::vector<float> real(2048);
    const int64_t position = static_cast<int64_t>(r.DataOffset) + static_cast<int64_t>(first) * width;
    if (position >= INT32_MIN && position <= INT32_MAX &&
        ReadTraceData_DataFile(&r, t.DataFile, static_cast<int32_t>(position), count, width,
                               raw.data(), SwapTrace_DataFile(&r), false))
      ConvertFormat_DataFile(&r, r.DataFormat, Real32Format_DataFile, raw.data(), real.data(),
                             count, true);
    IOHandle copy;
    if (Open_IOBytes(StrIn::C(other.c_str()), nullptr, IORead | IOWrite | IOCreate, copy)) {
      TraceRecord c = r;
      if (c.DataPoints > 100000) c.DataPoints %= 100000;
      int32_t at = 0;
      CopyTrace_DataFile(&c, (p[24] & 1) != 0, at, t.DataFile, copy);
      Close_IOBytes(copy);
    }
    TraceRecord z = r;
    if (z.DataPoints > 100000) z.DataPoints %= 100000;
    CompressTrace_DataFile(&z, 2 + (p[24] >> 5));
    State_StimBase.ScratchVector = nullptr;
    State_StimBase.ScratchSize = 0;
  }
  Close_IOBytes(t.DataFile);
}

}  // namespace datafile_fuzz
