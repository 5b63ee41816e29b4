/*
 * Checks the conversion between stimulation-tree file blocks and in-memory records at levels 0 to
 * 3, used here for the root, a sequence, a channel and a segment. Images are built byte by byte
 * with Layout in a chosen byte order, converted in place by FileToRam_StimFile and checked field
 * by field. Images written by RamToFile_StimFile are compared with host-order layouts. Version
 * questions are answered through buttons queued before the read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datafile/StimFile.h"
#include "tests/datafile/DataFixture.h"
#include "tests/records/Layout.h"

namespace {

// Copies the image into a buffer padded with 0xEE up to the larger of the image and the record,
// converts that buffer in place and copies the record out. Any byte the conversion leaves unset
// shows up as 0xEE.
template <typename R>
bool Read(const std::vector<uint8_t>& image, R& out, bool swap, int32_t level) {
  std::vector<uint8_t> block(std::max<size_t>(image.size(), sizeof(R)), 0xEE);
  std::memcpy(block.data(), image.data(), image.size());
  const bool ok = FileToRam_StimFile(block.data(), level, 0, swap);
  std::memcpy(&out, block.data(), sizeof(R));
  return ok;
}

// Returns exactly FileBlockSize_StimFile(level) bytes of the written image, so trailing bytes take
// part in every comparison.
std::vector<uint8_t> Written(void* record, int32_t level) {
  void* image = nullptr;
  EXPECT_TRUE(RamToFile_StimFile(record, level, image));
  const uint8_t* p = static_cast<const uint8_t*>(image);
  return std::vector<uint8_t>(p, p + FileBlockSize_StimFile(level));
}

// A 1144-byte root: the version at 0, the flag at 44 that the cases call extended, parameter block
// 0 at 48 and blocks 1 to 7 from 580, and names at 128 in 32-byte slots. Each value is block*100 +
// index, so ParamValues[7][9] reads 709 only when block 7 is taken.
Layout RootLayout(int32_t version, int32_t extended, bool big) {
  Layout l(1144, big);
  l.I32(0, version);
  l.I32(4, 1);
  l.Text(8, "v1");
  l.I32(40, 500000);
  l.I32(44, extended);
  for (int b = 0; b < 8; ++b)
    for (int i = 0; i < 10; ++i) {
      const size_t at = b == 0 ? 48 + 8 * i : 580 + 8 * (10 * (b - 1) + i);
      l.F64(at, b * 100.0 + i);
    }
  for (int i = 0; i < 10; ++i) l.Text(128 + 32 * i, "p" + std::to_string(i + 1));
  l.Text(448, "spare");
  return l;
}

// A 400-byte channel whose values can be told apart after reading; the U16 at 76 sets StimFlags
// bit 3, which the older-value case turns into SineCycleMode 2.
Layout ChannelLayout(bool big) {
  Layout l(400, big);
  l.I32(0, 1);
  l.I32(4, 2);     // LinkChannel
  l.I32(8, 3);     // CompFactor
  l.Text(12, "A");
  l.I16(20, 5);    // AdcChannel
  l.I8(22, 1);     // AdcMode
  l.I8(23, 1);     // StoreAdc
  l.I16(28, 1);    // DacChannel
  l.I8(30, 1);     // DacMode
  l.Text(40, "V");
  l.F64(48, -0.07);  // Holding
  l.I8(72, 3);       // LeakHoldMode 3 reads as 2
  l.U16(76, 1u << 3);
  l.F64(104, 0.01);  // SineAmplitude
  l.I32(160, 4);     // SineSkip
  l.F64(184, 0.02);  // ChirpAmplitude
  l.I8(193, 2);      // SineCycleMode
  l.I8(195, 3);      // SineAmplSource
  l.I8(216, 1);      // layout marker
  l.I8(217, 1);      // ChanFlag3
  l.I8(218, 1);      // SquareCycleMode
  l.I32(220, 7);     // VChannel
  l.F64(256, 0.5);   // BreakLevel
  l.Text(264, "Imon*2");
  l.I32(392, 12);    // PhotoRowsToRead
  return l;
}

class StimFileTest : public DataFixture {};

// Going by the rows, blocks 1 to 7 are read for version 9 with the flag set and for 1000 and 1001
// whatever the flag. Versions 10 and 999 ask with Yes as the default ("older"); 8, 0 and 1001 ask
// with No as the default ("unknown").
TEST_F(StimFileTest, RootVersionsAndExtendedParameterBlocks) {
  struct Case {
    int32_t version, extended;
    bool asks;
    const char* kind;
    bool blocks;  // blocks 1..7 read, check sum at 1140
  };
  const Case cases[] = {{1000, 1, false, "", true},   {9, 1, false, "", true},
                        {9, 0, false, "", false},     {10, 1, true, "older", false},
                        {999, 0, true, "older", false}, {8, 1, true, "unknown", false},
                        {0, 1, true, "unknown", false}, {1001, 0, true, "unknown", true}};
  for (const Case& c : cases) {
    // Folds version and flag into one number, e.g. 9990 for version 999 without the flag.
    SCOPED_TRACE(c.version * 10 + c.extended);
    Forget();
    // Yes is queued, so any question is accepted and the read goes on.
    QueueButton_PModal("Yes");
    StimRoot root{};
    // The layout is in host byte order, so swap is false.
    ASSERT_TRUE(Read(RootLayout(c.version, c.extended, !HostIsLittle()).bytes, root, false, 0));
    EXPECT_EQ(root.ParamValues[0][3], 3.0);
    EXPECT_EQ(root.ParamValues[7][9], c.blocks ? 709.0 : 0.0);
    EXPECT_STREQ(root.ParamNames[9], "p10");
    if (!c.asks) {
      EXPECT_TRUE(Asked_Test().empty());
    } else {
      ASSERT_EQ(Asked_Test().size(), 1u);
      EXPECT_EQ(Asked_Test()[0].text, std::string("This is an ") + c.kind +
                                                 " \"pgf\"-file version (v" +
                                                 std::to_string(c.version) + ").\rLoad anyway?");
      EXPECT_EQ(Asked_Test()[0].yesIsDefault, std::string(c.kind) == "older");
    }
  }
  // No refuses with its message.
  Forget();
  // Answering No to the unknown version 8 stops the read with result 3 and the message checked
  // below.
  QueueButton_PModal("No");
  StimRoot root{};
  EXPECT_FALSE(Read(RootLayout(8, 1, !HostIsLittle()).bytes, root, false, 0));
  EXPECT_EQ(LoadResult_StimFile, 3);
  EXPECT_EQ(DefaultLines_Hooks.back(), "User cancelled loading wrong version !");
}

// A version-9 root read with its blocks is written back as version 1000, and its in-memory Version
// is raised as well.
TEST_F(StimFileTest, RootIsWrittenAsVersion1000WithAllBlocks) {
  StimRoot root{};
  ASSERT_TRUE(Read(RootLayout(9, 1, !HostIsLittle()).bytes, root, false, 0));
  EXPECT_EQ(Written(&root, 0), RootLayout(1000, 1, !HostIsLittle()).bytes);
  EXPECT_EQ(root.Version, 1000);
}

TEST_F(StimFileTest, ChannelReadsWritesAndDerivesOlderValues) {
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    // big is set exactly when the layout is in the non-host order, i.e. when swap is on;
    // LoadResult_StimFile is 1 for a host-order read and 2 for a swapped one.
    const bool big = HostIsLittle() == swap;
    StimChannel c{};
    ASSERT_TRUE(Read(ChannelLayout(big).bytes, c, swap, 2));
    EXPECT_EQ(LoadResult_StimFile, swap ? 2 : 1);
    // The 3 stored at 72 reads as 2.
    EXPECT_EQ(c.LeakHoldMode, 2);
    EXPECT_EQ(c.AdcChannel, 5);
    EXPECT_EQ(c.Holding, -0.07);
    EXPECT_TRUE(c.ChanFlag3);
    EXPECT_EQ(c.VChannel, 7);
    EXPECT_STREQ(c.BuildInstruction, "Imon*2");
    EXPECT_EQ(c.PhotoRowsToRead, 12);
    // A positive chirp amplitude leaves the square and chirp values alone.
    EXPECT_EQ(c.ChirpAmplitude, 0.02);
    EXPECT_EQ(c.SquareCycleMode, 1);
    // Written back: marker 1, the leak mode as mended, all else as read.
    Layout expected = ChannelLayout(!HostIsLittle());
    expected.I8(72, 2);
    EXPECT_EQ(Written(&c, 2), expected.bytes);
  }
  // Without a chirp amplitude the square and chirp values come from the sine.
  Layout old = ChannelLayout(!HostIsLittle());
  old.F64(184, 0.0);
  old.I8(193, 1);
  StimChannel c{};
  ASSERT_TRUE(Read(old.bytes, c, false, 2));
  EXPECT_EQ(c.ChirpAmplitude, 0.01);
  EXPECT_EQ(c.ChirpSkip, 4);
  EXPECT_EQ(c.ChirpKind, 1);
  EXPECT_EQ(c.ChirpAmplSource, 3);
  EXPECT_EQ(c.SquareCycleMode, 0);
  EXPECT_EQ(c.SquarePosAmplitude, 0.01);
  EXPECT_EQ(c.SquareNegAmplitude, 0.01);
  EXPECT_EQ(c.SquarePosSource, 3);
  EXPECT_EQ(c.SineCycleMode, 2);  // StimFlags bit 3
}

// An older channel block kept a 32-character build instruction at 216 and
// its check sum at 268; both move before any field is read, so the fields
// at 217..263 read 0 and the check sum still holds.
TEST_F(StimFileTest, OlderChannelBlockIsRelocatedBeforeItsFieldsAreRead) {
  Layout old = ChannelLayout(!HostIsLittle());
  // Clears the newer fields, so only the old instruction text and the check sum remain past 216.
  std::memset(old.data() + 216, 0, 48);
  std::memset(old.data() + 264, 0, 128);
  old.Text(216, "Imon+Vmon*3 (old build)");
  old.I32(248, 0);
  // GLP is switched on for this read, and the sum placed at 268 below matches the block.
  State_StimBase.GLP = true;
  // The check sum is the wrapping sum of the block's 100 host-order 32-bit words, taken while its
  // own slot at 268 is still zero from the memset.
  uint32_t sum = 0;
  for (int i = 0; i < 400; i += 4) {
    uint32_t w;
    std::memcpy(&w, old.data() + i, 4);
    sum += w;
  }
  old.Put<uint32_t>(268, 0);
  std::memcpy(old.data() + 268, &sum, 4);
  StimChannel c{};
  ASSERT_TRUE(Read(old.bytes, c, false, 2)) << (DefaultLines_Hooks.empty() ? "" : DefaultLines_Hooks.back());
  EXPECT_TRUE(Asked_Test().empty());
  EXPECT_STREQ(c.BuildInstruction, "Imon+Vmon*3 (old build)");
  // Fields from 217 onward read 0 because the old text was moved before they were read.
  EXPECT_FALSE(c.ChanFlag3);
  EXPECT_EQ(c.SquareCycleMode, 0);
  EXPECT_EQ(c.PhotoBinIndex, 0);
  EXPECT_EQ(c.VChannel, 0);
  EXPECT_EQ(c.SquareStepIncrement, 0.0);
  EXPECT_EQ(c.SquareCycle, 0.0);
}

// Level 1 writes a 248-byte sequence and level 3 an 80-byte segment, with every byte not set here
// equal to zero. The segment read back must equal the original record byte for byte.
TEST_F(StimFileTest, SequenceAndSegmentLayouts) {
  Stimulation s{};
  std::strcpy(s.EntryName, "CV 1");
  s.SampleInterval = 1e-4;
  s.NumberSweeps = 3;
  s.ExtTrigger = 2;
  s.NoContRedraw = true;
  s.LeakCompMode = 1;
  s.ExtraFlag1 = true;
  s.GapFree = true;
  s.ExtraFlag2 = true;
  s.IsValid = true;
  Layout ls(248, !HostIsLittle());
  ls.Text(4, "CV 1");
  ls.F64(112, 1e-4);
  ls.I32(144, 3);
  ls.I8(164, 2);
  ls.I8(167, 1);
  ls.I8(174, 1);
  ls.I8(175, 1);
  ls.I8(240, 1);
  ls.I8(241, 1);
  EXPECT_EQ(Written(&s, 1), ls.bytes);

  StimSegment g{};
  g.SegmentClass = 1;
  g.Voltage = 0.5;
  g.Duration = 0.1;
  g.DurationSource = 2;
  g.ScanRate = 0.05;
  Layout lg(80, !HostIsLittle());
  lg.I8(4, 1);
  lg.F64(8, 0.5);
  lg.F64(36, 0.1);
  lg.I32(44, 2);
  lg.F64(72, 0.05);
  EXPECT_EQ(Written(&g, 3), lg.bytes);
  StimSegment back{};
  ASSERT_TRUE(Read(lg.bytes, back, false, 3));
  EXPECT_EQ(0, std::memcmp(&back, &g, sizeof g));
}

TEST_F(StimFileTest, IllegalLevel) {
  // Level 4 has no block size, and level -1 fails with result 3 and a fatal message.
  EXPECT_EQ(FileBlockSize_StimFile(4), 0);
  uint8_t block[1200] = {};
  EXPECT_FALSE(FileToRam_StimFile(block, -1, 0, false));
  EXPECT_EQ(LoadResult_StimFile, 3);
  EXPECT_EQ(DefaultLines_Hooks.back(), "Fatal error: Illegal Stim.Tree level!");
}

}  // namespace
