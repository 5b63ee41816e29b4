// Trace samples in the data file: storing (append and replace) in every
// format and byte order against numpy's bytes, reading back contiguous and
// interleaved traces, the 2 GB limit, compression and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/IOBytes.h"
#include "core/OSLayer.h"
#include "datafile/DataFile.h"
#include "tests/datafile/DataFixture.h"

namespace {

using temp_folder::Put;
using temp_folder::Slurp;

// Each test works on x.dat in the test folder: 256 bytes of 'h', opened read-write, with the write
// position just after them at 256. other is a second handle used as a copy target or for reading a
// copy back. t refers to the shared CurrTree_TreeTools, so the test's changes to it act on the
// module's own state.
class TraceSamplesTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    InitModule_DataFile();
    SetScratch(1 << 16);
    t.DataFile.isOpen = false;
    Put(P("x.dat"), std::string(256, 'h'));
    ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead | IOWrite, t.DataFile));
    t.StartPosition = 256;
    t.Writable = true;
  }
  // Each handle is closed only if it is still open, because tests close and reopen both
  // themselves. The data-file module is shut down before the base fixture tears down.
  void TearDown() override {
    if (t.DataFile.isOpen) Close_IOBytes(t.DataFile);
    if (other.isOpen) Close_IOBytes(other);
    Shutdown_DataFile();
    DataFixture::TearDown();
  }
  // ScratchVector points into the fixture's vector, so the vector must not be reassigned while a
  // call uses it. The pointer and the size are always set together from the same vector.
  void SetScratch(size_t bytes) {
    scratch.assign(bytes, 0);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(bytes);
  }
  // Both LoadedPoints and DataPoints are set to the vector's size, so the whole vector counts as
  // loaded and as present on file. DataCRC starts at 77 so a test can see whether a call reset it:
  // a store sets it to 0, while a refused replace leaves it at 77.
  TraceRecord Trace(int32_t format, std::vector<float>& values, double factor, double offset) {
    TraceRecord r{};
    r.DataFormat = static_cast<uint8_t>(format);
    r.TraceData = values.data();
    r.LoadedPoints = static_cast<int32_t>(values.size());
    r.DataPoints = r.LoadedPoints;
    r.CurrentFactor = factor;
    r.CurrentOffset = offset;
    r.DataCRC = 77;
    return r;
  }
  // The handle is closed first, so that everything written has reached the file before it is
  // slurped. It is then reopened read-write, so callers can keep using t.DataFile.
  std::string FileBytes() {
    Close_IOBytes(t.DataFile);
    std::string b = Slurp(P("x.dat"));
    EXPECT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead | IOWrite, t.DataFile));
    return b;
  }
  // Reads the stored samples back as real values.
  std::vector<float> Load(const TraceRecord& r, IOHandle& file, int32_t first, int32_t count) {
    // The read starts at byte DataOffset + first * width; for example, int16 with first 3 starts
    // at DataOffset + 6. The bytes are read into the scratch vector in their stored format and
    // swapped when the record's byte order differs from the host's. They are then converted to
    // float32. The output is prefilled with -999 so that any sample left unwritten shows up.
    const int32_t w = BytesPerPoint_DataFile(r.DataFormat);
    std::vector<float> out(count, -999.0f);
    EXPECT_TRUE(ReadTraceData_DataFile(&r, file, r.DataOffset + first * w, count, w, scratch.data(),
                                       SwapTrace_DataFile(&r), true));
    EXPECT_TRUE(ConvertFormat_DataFile(&r, r.DataFormat, Real32Format_DataFile, scratch.data(),
                                       out.data(), count, true));
    return out;
  }
  FileTrees& t = CurrTree_TreeTools;
  std::vector<uint8_t> scratch;
  IOHandle other;
};

// ---- storing against numpy ------------------------------------------------------

bool NumpyAvailable() {
  // Being static, the check runs Python at most once per test program.
  static const bool ok =
      std::system(GALVORA_PYTHON " -c 'import numpy' >/dev/null 2>&1") == 0;
  return ok;
}

// The bytes numpy gives for (v - offset) / factor in dtype.
std::string NumpyBytes(const std::string& folder, const std::vector<float>& v, double factor,
                       double offset, const char* dtype) {
  // The values are written as raw float32 in host order. The script computes (v - offset) / factor
  // in double, rounds to the nearest integer for integer dtypes, and casts to the requested dtype
  // with its explicit byte order.
  const std::string in = folder + "values.f4";
  const std::string out = folder + "expected.bin";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
  char script[1024];
  std::snprintf(script, sizeof script,
                "import numpy as np\n"
                "v = np.fromfile('%s', dtype=np.float32).astype(np.float64)\n"
                "y = (v - %.17g) / %.17g\n"
                "t = np.dtype('%s')\n"
                "y = np.rint(y) if t.kind == 'i' else y\n"
                "open('%s', 'wb').write(y.astype(t).tobytes())\n",
                in.c_str(), offset, factor, dtype, out.c_str());
  const std::string py = folder + "ref.py";
  std::ofstream(py) << script;
  // An empty string on failure makes the size assertion in the test fail, instead of comparing
  // against stale bytes.
  if (std::system((std::string(GALVORA_PYTHON) + " " + py).c_str()) != 0) return "";
  return Slurp(out);
}

TEST_F(TraceSamplesTest, FourFormatsInBothByteOrdersStoreNumpysBytes) {
  if (!NumpyAvailable()) GTEST_SKIP() << "no " GALVORA_PYTHON " with numpy";
  // For the integer formats each value is k * factor + offset, so the stored value should round
  // back to exactly k. The steps include both ends of each type's range. The real formats use
  // values that are exact in float32.
  struct Case {
    int32_t format;
    const char* dtype;  // little-endian form; '>' for big-endian
    double factor, offset;
    std::vector<int64_t> steps;  // stored values for integer formats
  } cases[] = {
      {0, "i2", 1e-3, 0.5, {-32768, -1, 0, 1, 12345, 32767}},
      {1, "i4", 2e-9, -1e-6, {-2147483647, -70000, 0, 3, 70000, 2147483647}},
      {2, "f4", 0.5, 0.25, {}},
      {3, "f8", 0.5, 0.25, {}},
  };
  const bool hostLittle = IsLittleEndian();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dtype);
    std::vector<float> values;
    if (!c.steps.empty())
      for (int64_t k : c.steps) values.push_back(static_cast<float>(k * c.factor + c.offset));
    else
      values = {-3.75f, -0.0078125f, 0.0f, 1.5f, 1e6f, 123.125f};  // exact in both

    // The file and the write position are reset for each case, so every format is stored at byte
    // 256 of a 256-byte file.
    t.StartPosition = 256;
    Put(P("x.dat"), std::string(256, 'h'));
    Close_IOBytes(t.DataFile);
    ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead | IOWrite, t.DataFile));
    TraceRecord r = Trace(c.format, values, c.factor, c.offset);
    // Mode 0 appends at StartPosition. The samples are written in host order, so DataKind bit 0 is
    // set exactly on little-endian hosts.
    ASSERT_TRUE(StoreTrace_DataFile(&r, 0, true, true));
    EXPECT_EQ(r.DataOffset, 256);
    EXPECT_EQ(r.DataCRC, 0u);
    EXPECT_EQ((r.DataKind & 1) != 0, hostLittle);

    const std::string little = NumpyBytes(tmp, values, c.factor, c.offset, (std::string("<") + c.dtype).c_str());
    const std::string big = NumpyBytes(tmp, values, c.factor, c.offset, (std::string(">") + c.dtype).c_str());
    // This catches a failed numpy run, which returns no bytes, as well as a width mismatch.
    ASSERT_EQ(little.size(), values.size() * BytesPerPoint_DataFile(c.format));
    EXPECT_EQ(FileBytes().substr(256), hostLittle ? little : big);

    // Read back equal values (the integer formats hold whole steps).
    std::vector<float> back = Load(r, t.DataFile, 0, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_FLOAT_EQ(back[i], values[i]) << i;

    // Each byte order through a copy into another file.
    for (bool toBig : {false, true}) {
      Put(P("y.dat"), "");
      ASSERT_TRUE(Open_IOBytes(StrIn::C(P("y.dat").c_str()), nullptr, IORead | IOWrite, other));
      TraceRecord copy = r;
      int32_t position = 0;
      ASSERT_TRUE(CopyTrace_DataFile(&copy, toBig, position, t.DataFile, other));
      EXPECT_EQ(position, static_cast<int32_t>(little.size()));
      EXPECT_EQ((copy.DataKind & 1) != 0, !toBig);
      Close_IOBytes(other);
      EXPECT_EQ(Slurp(P("y.dat")), toBig ? big : little);
      ASSERT_TRUE(Open_IOBytes(StrIn::C(P("y.dat").c_str()), nullptr, IORead, other));
      copy.DataOffset = 0;
      back = Load(copy, other, 0, static_cast<int32_t>(values.size()));
      for (size_t i = 0; i < values.size(); ++i) EXPECT_FLOAT_EQ(back[i], values[i]) << i;
      Close_IOBytes(other);
    }
  }
}

TEST_F(TraceSamplesTest, StoredBackUnchangedKeepsTheStoredSamples) {
  // int16 samples with a working offset: loaded, then stored over their
  // place from the real values.
  std::string stored;
  // Five raw int16 values in host order, including both ends of the range. They are followed in
  // the file by "tail", so a write past the last sample would show.
  for (int16_t v : {int16_t(-32768), int16_t(-7), int16_t(0), int16_t(9), int16_t(32767)})
    stored.append(reinterpret_cast<const char*>(&v), 2);
  Close_IOBytes(t.DataFile);
  Put(P("x.dat"), std::string(256, 'h') + stored + "tail");
  ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead | IOWrite, t.DataFile));
  std::vector<float> values(5);
  TraceRecord r = Trace(0, values, 3.3e-4, -0.0123);
  r.IntegerDataOffset = 0.5;
  r.DataOffset = 256;
  r.DataKind = IsLittleEndian() ? 1 : 0;
  const std::vector<float> loaded = Load(r, t.DataFile, 0, 5);
  std::copy(loaded.begin(), loaded.end(), values.begin());
  // Mode 1 replaces the samples at DataOffset. The store has to invert the same conversion the
  // load used, including IntegerDataOffset, so each real value maps back to its own integer and
  // the file comes out byte for byte unchanged.
  ASSERT_TRUE(StoreTrace_DataFile(&r, 1, true, true));
  EXPECT_EQ(FileBytes(), std::string(256, 'h') + stored + "tail");
  EXPECT_EQ(t.StartPosition, 256);  // replacing moves no write position
}

// A trace of megabytes is converted and written in several pieces: with a
// large scratch vector every sample still lands at its place, the last
// piece a partial one.
TEST_F(TraceSamplesTest, ATraceOfSeveralPiecesStoresEverySampleInPlace) {
  // A 16 MiB scratch vector, used for both formats.
  SetScratch(size_t(16) << 20);
  constexpr int32_t kPoints = 1300001;
  const double factor = 1e-3, offset = 0.5;
  for (const int32_t format : {Int16Format_DataFile, Int32Format_DataFile}) {
    SCOPED_TRACE(format);
    const int32_t width = BytesPerPoint_DataFile(format);
    std::vector<float> values(kPoints);
    std::string expected(size_t(kPoints) * width, '\0');
    for (int32_t i = 0; i < kPoints; ++i) {
      // step runs through the int16 range, so the same step fits both widths. For example, i = 0
      // gives -32768 and i = 1 gives 7919 - 32768 = -24849.
      const auto step = static_cast<int32_t>((int64_t{i} * 7919) % 65536 - 32768);
      values[size_t(i)] = static_cast<float>(step * factor + offset);
      // The expected bytes are copied in host order, the order in which the store writes.
      if (width == 2) {
        const auto v = static_cast<int16_t>(step);
        std::memcpy(&expected[size_t(i) * 2], &v, 2);
      } else {
        std::memcpy(&expected[size_t(i) * 4], &step, 4);
      }
    }
    Put(P("x.dat"), std::string(256, 'h'));
    Close_IOBytes(t.DataFile);
    ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead | IOWrite, t.DataFile));
    t.StartPosition = 256;
    TraceRecord r = Trace(format, values, factor, offset);
    ASSERT_TRUE(StoreTrace_DataFile(&r, 0, true, true));
    // The write position advances by every byte of the trace: for int16, 256 + 1300001 * 2 =
    // 2600258.
    EXPECT_EQ(t.StartPosition, 256 + kPoints * width);
    const std::string b = FileBytes();
    ASSERT_EQ(b.size(), 256 + expected.size());
    EXPECT_TRUE(b.compare(256, std::string::npos, expected) == 0);
  }
}

// ---- appending and replacing ------------------------------------------------------

TEST_F(TraceSamplesTest, AppendingMovesTheWritePositionAndWarnsAboutLongFiles) {
  std::vector<float> values = {1, 2, 3};
  TraceRecord a = Trace(0, values, 1.0, 0.0);
  // Interleave settings on a trace being appended are cleared by the store, because the appended
  // samples are contiguous.
  a.InterleaveSize = 6;
  a.InterleaveSkip = 12;
  Settings_Setup.MaxFileBytes = 1000000000;
  ASSERT_TRUE(StoreTrace_DataFile(&a, 0, true, true));
  EXPECT_EQ(a.DataOffset, 256);
  // Three int16 samples take 6 bytes, so the position moves from 256 to 262.
  EXPECT_EQ(t.StartPosition, 262);
  EXPECT_EQ(a.InterleaveSize, 0);
  EXPECT_EQ(a.InterleaveSkip, 0);
  EXPECT_TRUE(DefaultLines_Hooks.empty());

  // With a 100-byte limit, the next store ends at 262 + 3 * 8 = 286 bytes, which is reported as 0
  // kbytes. The store at 3 MiB is reported in MB.
  Settings_Setup.MaxFileBytes = 100;
  TraceRecord b = Trace(3, values, 1.0, 0.0);
  ASSERT_TRUE(StoreTrace_DataFile(&b, 0, true, true));
  EXPECT_EQ(b.DataOffset, 262);
  EXPECT_EQ(t.StartPosition, 286);
  t.StartPosition = 3 * 1024 * 1024;  // the file is extended up to it
  ASSERT_TRUE(StoreTrace_DataFile(&b, 0, true, true));
  EXPECT_EQ(b.DataOffset, 3 * 1024 * 1024);
  EXPECT_EQ(DefaultLines_Hooks,
            (std::vector<std::string>{" ### Warning - file is getting too long: 0 kbytes! ### ",
                                      " ### Warning - file is getting too long: 3 MB! ### "}));
  int32_t length = 0;
  ASSERT_TRUE(GetLength_IOBytes(t.DataFile, length));
  // The store at 3 MiB extends the file up to that offset and then writes 24 bytes after it.
  EXPECT_EQ(length, 3 * 1024 * 1024 + 24);

  // Nothing loaded: nothing stored, no message.
  TraceRecord none{};
  EXPECT_FALSE(StoreTrace_DataFile(&none, 0, true, true));
  EXPECT_FALSE(StoreTrace_DataFile(nullptr, 0, true, true));
}

// Three replaces are refused in turn: a negative DataOffset, an interleaved layout, and 3 loaded
// samples where the file holds only 2. Each refusal raises one alert, in that order, and leaves
// both the file and the record untouched.
TEST_F(TraceSamplesTest, ReplacingIsRefusedWhereItWouldHarmOtherData) {
  std::vector<float> values = {1, 2, 3};
  TraceRecord r = Trace(0, values, 1.0, 0.0);
  r.DataOffset = -1;
  const std::string before = FileBytes();
  EXPECT_FALSE(StoreTrace_DataFile(&r, 1, true, true));
  r.DataOffset = 256;
  r.InterleaveSize = 2;
  r.InterleaveSkip = 6;
  EXPECT_FALSE(StoreTrace_DataFile(&r, 1, true, true));
  r.InterleaveSize = 0;
  r.DataPoints = 2;  // the file holds fewer samples than are loaded
  EXPECT_FALSE(StoreTrace_DataFile(&r, 1, true, true));
  EXPECT_EQ(DefaultAlerts_Hooks,
            (std::vector<std::string>{
                "Illegal Data File Offset!",
                "Replace trace: interleaved traces must be de-interleaved beforehand.",
                "Replace trace: more samples than the trace holds on file."}));
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(r.DataCRC, 77u);  // the record is as it was
}

TEST_F(TraceSamplesTest, TwoGigabyteLimit) {
  std::vector<float> one = {5};
  TraceRecord r = Trace(0, one, 1.0, 0.0);
  // 2147483646 + 2 bytes would end at 2^31, one byte past the largest int32 offset, so the store
  // is refused.
  t.StartPosition = 2147483646;
  EXPECT_FALSE(StoreTrace_DataFile(&r, 0, true, true));
  EXPECT_EQ(DefaultAlerts_Hooks,
            std::vector<std::string>{"File length is limited to   2.0byte of data !"});
  t.StartPosition = 2147483645;  // a sparse file up to there
  // 2147483645 + 2 ends exactly at 2147483647, the int32 maximum, so this store is accepted.
  ASSERT_TRUE(StoreTrace_DataFile(&r, 0, true, true));
  EXPECT_EQ(r.DataOffset, 2147483645);
  EXPECT_EQ(t.StartPosition, 2147483647);
  int32_t length = 0;
  ASSERT_TRUE(GetLength_IOBytes(t.DataFile, length));
  EXPECT_EQ(length, 2147483647);
  EXPECT_EQ(Load(r, t.DataFile, 0, 1)[0], 5.0f);
  // A read that would pass the limit is refused, not wrapped.
  r.DataPoints = 2;
  std::vector<uint8_t> two(4);
  EXPECT_FALSE(ReadTraceData_DataFile(&r, t.DataFile, r.DataOffset, 2, 2, two.data(), false, false));
  // The file is shrunk back to 256 bytes so it does not keep its 2 GB length.
  ASSERT_TRUE(SetLength_IOBytes(t.DataFile, 256));
}

// ---- reading interleaved traces -----------------------------------------------------

// A file whose int16 word at byte offset b is b / 2 (mod 2^15).
void WordFile(const std::string& path, int32_t bytes) {
  // A sample read from this file tells where it came from: the word v lies at byte 2v. For
  // example, byte 1000 holds 500. A 40000-byte file has 20000 words, below 2^15, so the mask never
  // wraps a value in these tests.
  std::string data(static_cast<size_t>(bytes), '\0');
  for (int32_t b = 0; b + 1 < bytes; b += 2) {
    const int16_t v = static_cast<int16_t>((b / 2) & 0x7FFF);
    std::memcpy(&data[static_cast<size_t>(b)], &v, 2);
  }
  Put(path, data);
}

TEST_F(TraceSamplesTest, InterleavedTracesAreReadBlockByBlock) {
  Close_IOBytes(t.DataFile);
  WordFile(P("x.dat"), 40000);
  ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead, t.DataFile));
  TraceRecord r{};
  r.DataFormat = 0;
  r.DataKind = IsLittleEndian() ? 1 : 0;
  r.DataOffset = 1000;

  // Whole blocks and skips equal to them are contiguous.
  r.DataPoints = 2000;
  r.InterleaveSize = 4000;
  r.InterleaveSkip = 4000;
  EXPECT_FALSE(IsInterleaved_DataFile(&r));
  r.InterleaveSkip = 8000;
  EXPECT_TRUE(IsInterleaved_DataFile(&r));

  struct Case {
    int32_t points, size, skip, first, count;
    std::vector<int32_t> fileWords;  // expected: word index in the file of samples first, +1, last
  } cases[] = {
      // 4000 samples in blocks of 2000: samples 2000..3999 from File Offset + 8000.
      {4000, 4000, 8000, 2000, 2000, {(1000 + 8000) / 2, (1000 + 8000) / 2 + 1, (1000 + 8000) / 2 + 1999}},
      // samples 100..199 with blocks of 50 every 300 bytes: from File Offset + 600.
      {400, 100, 300, 100, 100, {(1000 + 600) / 2, (1000 + 600) / 2 + 1, (1000 + 3 * 300 + 98) / 2}},
      // a read starting inside a block
      {400, 100, 300, 30, 40, {(1000 + 60) / 2, (1000 + 62) / 2, (1000 + 300 + 38) / 2}},
      // one sample per block (three traces side by side)
      {5000, 2, 6, 10, 3000, {(1000 + 60) / 2, (1000 + 66) / 2, (1000 + 3009 * 6) / 2}},
  };
  // Each case checks the first two samples and the last one. For example, in the third case blocks
  // hold 50 samples and start every 300 bytes. Sample 30 sits at byte 60 of the first block, and
  // the last sample, 69, is index 19 of the second block, at 300 + 38.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.skip << " from " << c.first);
    r.DataPoints = c.points;
    r.InterleaveSize = c.size;
    r.InterleaveSkip = c.skip;
    std::vector<int16_t> out(static_cast<size_t>(c.count), -1);
    ASSERT_TRUE(ReadTraceData_DataFile(&r, t.DataFile, r.DataOffset + c.first * 2, c.count, 2,
                                       out.data(), false, true));
    EXPECT_EQ(out[0], c.fileWords[0]);
    EXPECT_EQ(out[1], c.fileWords[1]);
    EXPECT_EQ(out.back(), c.fileWords[2]);
  }
  // The de-interleave buffer holds fewer samples than asked: several passes.
  State_StimBase.MaxSamplePoints = 100;
  Shutdown_DataFile();
  r.InterleaveSize = 2;
  r.InterleaveSkip = 6;
  std::vector<int16_t> out(3000, -1);
  ASSERT_TRUE(ReadTraceData_DataFile(&r, t.DataFile, r.DataOffset, 3000, 2, out.data(), false, true));
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], (1000 + 6 * i) / 2) << i;
}

// The file has 4000 bytes, with the trace at byte 100 holding 1000 samples. Each case must be
// refused: a skip that is zero, negative or below the size; a layout whose samples reach past the
// file's end; a start before the trace; and block offsets near 2 GB that would leave the int32
// range. out holds 4000 samples, more than any case's count.
TEST_F(TraceSamplesTest, BadLayoutsAreRefusedNeverReadOutside) {
  Close_IOBytes(t.DataFile);
  WordFile(P("x.dat"), 4000);
  ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead, t.DataFile));
  TraceRecord r{};
  r.DataOffset = 100;
  r.DataPoints = 1000;
  std::vector<int16_t> out(4000);
  struct Case {
    const char* name;
    int32_t size, skip, position, count;
  } cases[] = {
      {"skip 0", 100, 0, 100, 100},          {"negative skip", 100, -300, 100, 100},
      {"skip below size", 100, 50, 100, 100}, {"sample mode, skip 0", 2, 0, 100, 10},
      {"beyond the end, blocks", 100, 300, 100, 1000},
      {"beyond the end, samples", 2, 6, 3990, 100},
      {"contiguous beyond the end", 0, 0, 100, 3000},
      {"before the trace", 100, 300, 50, 10},
      {"near 2 GB", 100, 2000000000, 100, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.InterleaveSize = c.size;
    r.InterleaveSkip = c.skip;
    EXPECT_FALSE(ReadTraceData_DataFile(&r, t.DataFile, c.position, c.count, 2, out.data(), false, true));
  }
}

// ---- compression -----------------------------------------------------------------------

TEST_F(TraceSamplesTest, CompressingAveragesGroupsInPlace) {
  // 10 int16 samples by 3: integer means of 1-3, 4-6, 7-9; the tenth dropped.
  std::vector<float> values = {1, 2, 4, 10, 11, 13, -5, -6, -8, 99};
  TraceRecord r = Trace(0, values, 1.0, 0.0);
  r.XInterval = 1e-4;
  ASSERT_TRUE(StoreTrace_DataFile(&r, 0, true, true));
  r.DataCRC = 5;
  // The group means are (1+2+4)/3, (10+11+13)/3 and (-5-6-8)/3, stored as 2, 11 and -6. The tenth
  // sample makes no full group, so 3 points remain and the interval triples. LoadedPoints becomes
  // 0 and the CRC is reset.
  ASSERT_TRUE(CompressTrace_DataFile(&r, 3));
  EXPECT_EQ(r.DataPoints, 3);
  EXPECT_DOUBLE_EQ(r.XInterval, 3e-4);
  EXPECT_EQ(r.LoadedPoints, 0);
  EXPECT_EQ(r.DataCRC, 0u);
  std::vector<float> back = Load(r, t.DataFile, 0, 3);
  EXPECT_EQ(back, (std::vector<float>{2, 11, -6}));

  // Reals stored in the other byte order, in several chunks: means in the
  // host's order afterwards.
  SetScratch(64);
  for (int32_t format : {2, 3}) {
    SCOPED_TRACE(format);
    const int32_t w = BytesPerPoint_DataFile(format);
    const int32_t n = 40;
    std::string stored;
    for (int32_t i = 0; i < n; ++i) {
      uint8_t b[8];
      if (format == 2) {
        const float v = static_cast<float>(i);
        std::memcpy(b, &v, 4);
      } else {
        const double v = i;
        std::memcpy(b, &v, 8);
      }
      // The bytes of each value are reversed, so the samples are stored in the order opposite to
      // the host's, matching the DataKind set below.
      for (int32_t k = w - 1; k >= 0; --k) stored.push_back(static_cast<char>(b[k]));
    }
    Close_IOBytes(t.DataFile);
    Put(P("x.dat"), std::string(256, 'h') + stored);
    ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead | IOWrite, t.DataFile));
    TraceRecord s{};
    s.DataFormat = static_cast<uint8_t>(format);
    s.DataKind = IsLittleEndian() ? 0 : 1;
    s.DataOffset = 256;
    s.DataPoints = n;
    s.CurrentFactor = 1.0;
    ASSERT_TRUE(CompressTrace_DataFile(&s, 4));
    EXPECT_FALSE(SwapTrace_DataFile(&s));
    back = Load(s, t.DataFile, 0, 10);
    // Group k holds 4k .. 4k+3, so its mean is 4k + 1.5. The compressed samples are written back
    // in host order, so SwapTrace_DataFile reports no swap.
    for (int32_t k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(back[static_cast<size_t>(k)], 4.0f * k + 1.5f);
  }
}

TEST_F(TraceSamplesTest, CompressionRefusals) {
  TraceRecord r{};
  r.DataFormat = 1;
  r.DataPoints = 10;
  r.DataOffset = 256;
  // A factor of 1 returns true at once; with format 1, a factor of 2 is refused with a message
  // line.
  EXPECT_TRUE(CompressTrace_DataFile(&r, 1));  // nothing to do
  EXPECT_FALSE(CompressTrace_DataFile(&r, 2));
  EXPECT_EQ(DefaultLines_Hooks, std::vector<std::string>{"Compress - unknown data-format."});
  r.DataFormat = 0;
  r.InterleaveSize = 4;
  r.InterleaveSkip = 8;
  EXPECT_FALSE(CompressTrace_DataFile(&r, 2));
  EXPECT_EQ(DefaultAlerts_Hooks, std::vector<std::string>{
                                     "Compress trace: interleaved traces must be de-interleaved beforehand."});
  EXPECT_FALSE(CompressTrace_DataFile(nullptr, 2));
  EXPECT_EQ(DefaultLines_Hooks.back(), "Trace = NIL or file not opened.");
  r.InterleaveSize = 0;
  r.DataPoints = 100000;  // far beyond the file
  // The trace's samples would reach far past the file's end, so compression is refused and
  // DataPoints stays unchanged.
  EXPECT_FALSE(CompressTrace_DataFile(&r, 2));
  EXPECT_EQ(r.DataPoints, 100000);
}

// ---- copying ---------------------------------------------------------------------------

TEST_F(TraceSamplesTest, CopiesWithinOneFile) {
  std::vector<float> values = {1, 2, 3, 4};
  TraceRecord r = Trace(0, values, 1.0, 0.0);
  // Four int16 samples are stored at byte 300, taking bytes 300..307.
  t.StartPosition = 300;
  ASSERT_TRUE(StoreTrace_DataFile(&r, 0, true, true));
  // In place without a swap: only the position moves.
  int32_t position = 300;
  const std::string before = FileBytes();
  // Passing !IsLittleEndian() asks for host order, so no swap is needed. With the target position
  // equal to DataOffset, nothing is written, and the position moves on by 8.
  ASSERT_TRUE(CopyTrace_DataFile(&r, !IsLittleEndian(), position, t.DataFile, t.DataFile));
  EXPECT_EQ(position, 308);
  EXPECT_EQ(FileBytes(), before);
  // Towards the start (compaction).
  position = 256;
  ASSERT_TRUE(CopyTrace_DataFile(&r, !IsLittleEndian(), position, t.DataFile, t.DataFile));
  EXPECT_EQ(position, 264);
  EXPECT_EQ(FileBytes().substr(256, 8), before.substr(300, 8));
  EXPECT_EQ(r.DataOffset, 300);  // the caller moves the offset
  // Interleaved in place, or over its own later samples: refused.
  r.InterleaveSize = 4;
  r.InterleaveSkip = 8;
  r.DataPoints = 2;
  position = 300;
  EXPECT_FALSE(CopyTrace_DataFile(&r, false, position, t.DataFile, t.DataFile));
  r.InterleaveSize = 0;
  r.DataPoints = 4;
  position = 302;
  // Target bytes 302..309 would overwrite bytes of the trace (300..307) before they are read, so
  // the copy is refused.
  EXPECT_FALSE(CopyTrace_DataFile(&r, false, position, t.DataFile, t.DataFile));
  EXPECT_EQ(DefaultAlerts_Hooks,
            (std::vector<std::string>{"Copy trace: interleaved traces must be de-interleaved beforehand.",
                                      "Copy trace: the target overlaps the trace."}));
}

TEST_F(TraceSamplesTest, CopyDeinterleavesIntoTheOtherFile) {
  Close_IOBytes(t.DataFile);
  WordFile(P("x.dat"), 4000);
  ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead, t.DataFile));
  Put(P("y.dat"), "");
  ASSERT_TRUE(Open_IOBytes(StrIn::C(P("y.dat").c_str()), nullptr, IORead | IOWrite, other));
  // A 32-byte scratch holds 16 int16 samples, so the 100 samples are copied in several chunks.
  SetScratch(32);  // several chunks
  TraceRecord r{};
  r.DataFormat = 0;
  r.DataKind = IsLittleEndian() ? 1 : 0;
  r.DataOffset = 100;
  r.DataPoints = 100;
  r.InterleaveSize = 20;
  r.InterleaveSkip = 60;
  int32_t position = 0;
  ASSERT_TRUE(CopyTrace_DataFile(&r, false, position, t.DataFile, other));
  // Blocks of 20 bytes (10 samples) start every 60 bytes. The copy writes the 100 samples
  // contiguously, 200 bytes in all, and clears InterleaveSize.
  EXPECT_EQ(position, 200);
  EXPECT_EQ(r.InterleaveSize, 0);
  Close_IOBytes(other);
  const std::string copied = Slurp(P("y.dat"));
  ASSERT_EQ(copied.size(), 200u);
  for (int i = 0; i < 100; ++i) {
    uint16_t v = static_cast<uint8_t>(copied[2 * i]) | static_cast<uint8_t>(copied[2 * i + 1]) << 8;
    // Sample i comes from byte 100 + (i / 10) * 60 + (i % 10) * 2. For example, i = 13 comes from
    // byte 166, which holds the word 83.
    ASSERT_EQ(v, (100 + (i / 10) * 60 + (i % 10) * 2) / 2) << i;
  }
}

}  // namespace
