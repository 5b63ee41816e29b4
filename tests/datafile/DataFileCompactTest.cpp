// The open data file's end and write position, cutting it, the sequence test
// and the compaction decision, the byte-order conversion, the
// rebuild through a copy, and closing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Bytes.h"
#include "core/IOBytes.h"
#include "core/OSLayer.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/TreeTools.h"
#include "tests/datafile/DataFixture.h"

namespace {

using temp_folder::Put;
using temp_folder::Slurp;

// Each test starts with a real data file at x.dat in the temporary folder (written by MakeFile), a
// group and series to hang sweeps on, and a 64 KiB scratch vector that the data file code reads
// through State_StimBase.
class DataFileCompactTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    InitModule_DataFile();
    // The rebuilds here copy the samples only; the data file handling's
    // packing of the trees is tested with it.
    pack = PackTrees_DataFile;
    PackTrees_DataFile = nullptr;
    // The vector belongs to the fixture, so the pointer stored in State_StimBase stays valid until
    // TearDown, after which DataFixture gives State_StimBase back.
    scratch.assign(1 << 16, 0);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    // DataFixture marks the file open without a real handle; it is cleared here so that
    // EndPosition_DataFile sees no file until MakeFile opens one.
    t.DataFile.isOpen = false;
    t.FileKind = Dat1Kind_DataFile;
    DeletedData_DataFile = false;
    Assign_Strings(t.FilePath, StrIn::C(P("x.dat").c_str()));
    ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
    ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, series, 0));
  }
  void TearDown() override {
    // Some tests close the file themselves or leave it closed after a failed rebuild, so it is
    // closed only if still open.
    if (t.DataFile.isOpen) Close_IOBytes(t.DataFile);
    Shutdown_DataFile();
    DeletedData_DataFile = false;
    // The packing hook goes back before DataFixture's teardown, so later tests get the real
    // packing again.
    PackTrees_DataFile = pack;
    DataFixture::TearDown();
  }
  // A file of size bytes: a "DAT1" header, then byte i holding i & 0xFF.
  void MakeFile(int32_t size) {
    std::string bytes(size, '\0');
    for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i & 0xFF);
    // The header overwrites bytes 0 to 3 only, so every byte from 4 on still holds its index &
    // 0xFF; for example, byte 256 holds 0 and byte 257 holds 1. These known values let the
    // byte-swap tests compare against the file as it was.
    std::memcpy(bytes.data(), "DAT1", 4);
    Put(P("x.dat"), bytes);
    // The file is opened for reading and writing and marked writable, so Truncate_DataFile may cut
    // it.
    ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead | IOWrite, t.DataFile));
    t.Writable = true;
  }
  // A sweep with one int16 trace of points samples at offset.
  TraceRecord* AddTrace(int32_t offset, int32_t points, bool little) {
    SweepRecord* sweep = nullptr;
    TraceRecord* trace = nullptr;
    EXPECT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 0));
    EXPECT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0));
    trace->DataOffset = offset;
    trace->DataPoints = points;
    // Format 0, sized by the tests at two bytes per sample: 1000 points starting at 256 end at
    // 2256.
    trace->DataFormat = 0;
    trace->InterleaveSize = 0;
    trace->InterleaveSkip = 0;
    trace->InTempFile = false;
    // The order bit is set or cleared explicitly, so the trace's order never depends on what
    // AddTrace_TreeTools left in DataKind.
    if (little)
      trace->DataKind |= LittleEndianBit_Pulsed;
    else
      trace->DataKind &= static_cast<uint16_t>(~LittleEndianBit_Pulsed);
    return trace;
  }
  FileTrees& t = CurrTree_TreeTools;
  PackTreesProc_DataFile pack = nullptr;
  std::vector<uint8_t> scratch;
  GroupRecord* group = nullptr;
  SeriesRecord* series = nullptr;
};

TEST_F(DataFileCompactTest, EndPositionSequenceAndHoles) {
  const bool host = IsLittleEndian();
  // With no open file the end is 0, and the zeroed result still counts as sequential.
  EXPECT_EQ(EndPosition_DataFile(), 0);  // no file open
  SequenceResult_DataFile r{};
  EXPECT_TRUE(IsSequential_DataFile(r));
  MakeFile(5000);
  EXPECT_EQ(EndPosition_DataFile(), 256);  // no traces: the sample start
  AddTrace(256, 1000, host);
  TraceRecord* second = AddTrace(2256, 1000, host);
  EXPECT_TRUE(IsSequential_DataFile(r));
  EXPECT_TRUE(IsNative_DataFile());
  // The two traces abut (256 to 2256, 2256 to 4256), so the write position is the second one's
  // end, and it is also stored as StartPosition.
  EXPECT_EQ(ResetCurrWritePos_DataFile(), 4256);
  EXPECT_EQ(t.StartPosition, 4256);

  // Moving the second trace leaves a 44-byte hole: it now ends at 2300 + 2000 = 4300, while the
  // packed end stays 256 + 4000 = 4256.
  second->DataOffset = 2300;
  EXPECT_FALSE(IsSequential_DataFile(r));
  EXPECT_EQ(r.extent, 4300);
  EXPECT_EQ(r.packedEnd, 4256);
  EXPECT_FALSE(IsNative_DataFile());
  EXPECT_EQ(EndPosition_DataFile(), 4300);

  // Traces not stored, in the temporary file or without samples do not count.
  TraceRecord* temp = AddTrace(9000, 1000, host);
  temp->InTempFile = true;
  TraceRecord* empty = AddTrace(9000, 0, host);
  (void)empty;
  EXPECT_EQ(EndPosition_DataFile(), 4300);

  // An interleaved trace ends with its last block: 1000 samples in blocks
  // of 600 bytes every 1000 bytes.
  temp->InTempFile = false;
  temp->DataOffset = 5000;
  temp->InterleaveSize = 600;
  temp->InterleaveSkip = 1000;
  // The 2000 bytes fall into blocks of 600, 600, 600 and 200, starting every 1000 bytes from 5000;
  // the last block starts at 8000 and ends at 8200.
  EXPECT_EQ(EndPosition_DataFile(), 5000 + 3000 + 200);

  // A byte order different from the first trace's.
  temp->InterleaveSize = 0;
  temp->InterleaveSkip = 0;
  temp->DataOffset = 4300;
  // The third trace now starts right at the second one's end but in the other byte order; the
  // 44-byte hole is still there, and the result also reports mixed, non-native order.
  temp->DataKind ^= LittleEndianBit_Pulsed;
  EXPECT_FALSE(IsSequential_DataFile(r));
  EXPECT_FALSE(r.sameOrder);
  EXPECT_FALSE(r.native);
}

TEST_F(DataFileCompactTest, CompactionDecision) {
  struct Case {
    bool deleted;
    int32_t extent;
    int32_t holes;
    // The cases show that compaction is chosen only when something was deleted, the holes reach
    // 10485760 bytes, and the packed share of the extent is low (about 0.476 compacts, about 0.948
    // does not).
    bool noCompaction;
  } cases[] = {
      {true, 200000000, 10485760, true},   // packed / extent about 0.948
      {true, 20000000, 10485760, false},   // about 0.476
      {true, 20000000, 10485759, true},    // holes below 10 MB
      {false, 20000000, 10485760, true},   // nothing deleted
  };
  MakeFile(300);
  const bool host = IsLittleEndian();
  // The second trace ends at extent; the hole lies between the two.
  TraceRecord* a = AddTrace(256, 0, host);
  // The offset 0 is replaced in the loop, which places b after a and the hole.
  TraceRecord* b = AddTrace(0, 1000, host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extent);
    SCOPED_TRACE(c.holes);
    DeletedData_DataFile = c.deleted;
    const int32_t bBytes = 2000;
    // For the second case, aBytes = 20000000 - 256 - 2000 - 10485760 = 9511984, so the packed end
    // is 9514240, about 0.476 of the extent.
    const int32_t aBytes = c.extent - 256 - bBytes - c.holes;
    a->DataPoints = aBytes / 2;
    // b's offset is taken from a's actual end, so the hole is exact even when aBytes is odd.
    b->DataOffset = 256 + a->DataPoints * 2 + c.holes;
    SequenceResult_DataFile r{};
    EXPECT_FALSE(IsSequential_DataFile(r));
    EXPECT_EQ(r.extent - r.packedEnd, c.holes);
    // An odd aBytes loses one byte in the halving: with holes of 10485759, aBytes is 9511985, a
    // holds 4755992 points, and the extent comes out at 19999999.
    EXPECT_NEAR(r.extent, c.extent, 1);
    EXPECT_EQ(NoCompactionNeeded_DataFile(), c.noCompaction);
  }
}

TEST_F(DataFileCompactTest, TruncateCutsWritableFileToEnd) {
  MakeFile(9000);
  AddTrace(256, 1000, IsLittleEndian());
  ASSERT_TRUE(Truncate_DataFile());
  int32_t length = 0;
  ASSERT_TRUE(GetLength_IOBytes(t.DataFile, length));
  EXPECT_EQ(length, 2256);
  EXPECT_EQ(t.StartPosition, 2256);
  // A read-only file keeps its length.
  t.Writable = false;
  // On a read-only file the ten-point trace moves StartPosition to 2256 + 20 = 2276, but the
  // length stays 2256.
  AddTrace(2256, 1000, IsLittleEndian())->DataPoints = 10;
  ASSERT_TRUE(Truncate_DataFile());
  ASSERT_TRUE(GetLength_IOBytes(t.DataFile, length));
  EXPECT_EQ(length, 2256);
  EXPECT_EQ(t.StartPosition, 2276);
}

TEST_F(DataFileCompactTest, InPlaceByteOrder) {
  const bool host = IsLittleEndian();
  MakeFile(256 + 4000);
  const std::string before = Slurp(P("x.dat"));
  // Both traces are stored in the order opposite to the host's.
  TraceRecord* a = AddTrace(256, 1000, !host);
  TraceRecord* b = AddTrace(2256, 1000, !host);
  // Foreign order throughout: making native needs no rebuild.
  ASSERT_TRUE(Compact_DataFile());
  EXPECT_EQ(DefaultLines_Hooks.back(), "  ## This data file does not need to be rebuild. ## ");
  // Already in the asked order.
  ASSERT_TRUE(host ? ConvertToPPC_DataFile() : ConvertToIntel_DataFile());
  EXPECT_EQ(DefaultLines_Hooks.back(), host ? "  ## This data file is already in PPC format. ## "
                                        : "  ## This data file is already in Intel format. ## ");
  // Converting to the host's order swaps every sample, through a copy that
  // replaces the file.
  ASSERT_TRUE(host ? ConvertToIntel_DataFile() : ConvertToPPC_DataFile());
  EXPECT_EQ(DefaultLines_Hooks.back(),
            host ? "  ## This data file was successfully converted to Intel format. ## "
                 : "  ## This data file was successfully converted to PPC format. ## ");
  // After the conversion neither trace reports from SwapTrace_DataFile that it needs swapping.
  // Their offsets are unchanged because the samples left no holes.
  EXPECT_FALSE(SwapTrace_DataFile(a));
  EXPECT_FALSE(SwapTrace_DataFile(b));
  EXPECT_EQ(a->DataOffset, 256);
  EXPECT_EQ(b->DataOffset, 2256);
  EXPECT_FALSE(temp_folder::Exists(P("x.da0")));
  EXPECT_FALSE(temp_folder::Exists(P("x.old")));
  // The file is closed before its bytes are read back.
  Close_IOBytes(t.DataFile);
  const std::string after = Slurp(P("x.dat"));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 4), "DAT1");
  // From the sample start on, each pair of bytes appears in the opposite order to before.
  for (size_t i = 256; i < after.size(); i += 2) {
    ASSERT_EQ(after[i], before[i + 1]) << i;
    ASSERT_EQ(after[i + 1], before[i]) << i;
  }
}

TEST_F(DataFileCompactTest, OldFormatAsksAndNoChangeKeepsFile) {
  MakeFile(3000);
  t.FileKind = DataKind_DataFile;
  // In this older file kind the trace starts at 4, not at 256.
  AddTrace(4, 1000, IsLittleEndian());
  const std::string before = Slurp(P("x.dat"));
  QueueChoice_Test(1);  // "No Change"
  EXPECT_TRUE(Compact_DataFile());
  ASSERT_FALSE(Questions().empty());
  EXPECT_EQ(Questions().back(), "This data file has an old format:");
  Close_IOBytes(t.DataFile);
  EXPECT_EQ(Slurp(P("x.dat")), before);
}

TEST_F(DataFileCompactTest, RebuildCopiesSamplesAndKeepsOldUnderFreeName) {
  const bool host = IsLittleEndian();
  MakeFile(256 + 6000);
  const std::string before = Slurp(P("x.dat"));
  Put(P("x.old"), "keep me");
  TraceRecord* a = AddTrace(256, 1000, host);
  // The 2000-byte hole lies between a's end at 2256 and b's start; b is also in the order opposite
  // to a's.
  TraceRecord* b = AddTrace(4256, 1000, !host);  // a hole of 2000 bytes before it
  char oldName[256] = "";
  ASSERT_TRUE(CreateCopy_DataFile(oldName));
  // Because x.old already exists, the old file is kept as x.old1 and x.old is left alone.
  EXPECT_EQ(std::string(oldName), P("x.old1"));
  EXPECT_EQ(Slurp(P("x.old")), "keep me");
  EXPECT_EQ(Slurp(P("x.old1")), before);
  EXPECT_FALSE(temp_folder::Exists(P("x.da0")));
  EXPECT_TRUE(t.DataFile.isOpen);
  EXPECT_EQ(t.FileKind, Dat1Kind_DataFile);
  EXPECT_EQ(a->DataOffset, 256);
  // The copy closes the hole, so b moves down to a's end; the new file ends at 4256 and reports
  // the DAT1 kind.
  EXPECT_EQ(b->DataOffset, 2256);
  EXPECT_EQ(t.StartPosition, 4256);
  EXPECT_FALSE(SwapTrace_DataFile(b));
  Close_IOBytes(t.DataFile);
  const std::string after = Slurp(P("x.dat"));
  ASSERT_EQ(after.size(), 4256u);
  EXPECT_EQ(after.substr(0, 4), "DAT1");
  BundleHeader h{};
  std::memcpy(&h, after.data(), 256);
  EXPECT_EQ(h.Items, 0);
  // a's samples are copied byte for byte, while b's are swapped into the host's order as they move
  // from 4256 to 2256.
  EXPECT_EQ(after.substr(256, 2000), before.substr(256, 2000));
  for (size_t i = 0; i < 2000; i += 2) {
    ASSERT_EQ(after[2256 + i], before[4256 + i + 1]);
    ASSERT_EQ(after[2256 + i + 1], before[4256 + i]);
  }
}

TEST_F(DataFileCompactTest, FailedRebuildLeavesDataFileAndRemovesCopy) {
  MakeFile(1000);
  const std::string before = Slurp(P("x.dat"));
  // 5000 points need 10000 bytes from 256, but the file has 1000, so the copy fails. The trace,
  // the file and its name are left as they were, and the file is left closed.
  TraceRecord* a = AddTrace(256, 5000, IsLittleEndian());  // beyond the file's end
  char oldName[256] = "";
  EXPECT_FALSE(CreateCopy_DataFile(oldName));
  EXPECT_EQ(a->DataOffset, 256);
  EXPECT_FALSE(temp_folder::Exists(P("x.da0")));
  EXPECT_EQ(Slurp(P("x.dat")), before);
  EXPECT_FALSE(t.DataFile.isOpen);
}

TEST_F(DataFileCompactTest, CloseClearsState) {
  MakeFile(300);
  t.StartPosition = 300;
  t.NativeOrder = false;
  DeletedData_DataFile = true;
  t.LastFlag1 = t.LastFlag2 = true;
  // Closing resets the write position, the order flag, the deletion flag and both last flags.
  Close_DataFile();
  EXPECT_FALSE(t.DataFile.isOpen);
  EXPECT_EQ(t.StartPosition, 0);
  EXPECT_TRUE(t.NativeOrder);
  EXPECT_FALSE(DeletedData_DataFile);
  EXPECT_FALSE(t.LastFlag1 || t.LastFlag2);
  Close_DataFile();  // nothing open: no harm
  // SetZeroLength_DataFile empties an existing file and returns false for a file that does not
  // exist.
  EXPECT_TRUE(SetZeroLength_DataFile(StrIn::C(P("x.dat").c_str())));
  EXPECT_EQ(Slurp(P("x.dat")), "");
  EXPECT_FALSE(SetZeroLength_DataFile(StrIn::C(P("none.dat").c_str())));
}

}  // namespace
