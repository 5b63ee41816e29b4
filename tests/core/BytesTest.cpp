/*
 * Tests a record converter whose single list of field calls packs a record into a file image,
 * copies it back out, or reads an image of the other byte order with swapping. The mode and the
 * base pointer are chosen beforehand by InitProcs_Bytes and held as module state shared by every
 * call, which is why TearDown resets them with InitModule_Bytes after each test. Pack, Unpack and
 * Reversed build images and records around SampleFields for the round-trip tests. Further tests
 * cover the separate swap, fill, copy and compare helpers. The last tests check that a layout
 * taken down by Describe_Bytes and replayed by Apply_Bytes gives exactly what running the field
 * calls directly gives, both for Sample and for random field lists.
 */
#include "core/Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Host byte order from the compiler's predefined macros; tests whose expected bytes are spelled
// out for a little-endian host assert this first.
constexpr bool kLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// A record with one field of every kind, at odd offsets in its file image.
struct Sample {
  char c;
  bool flag;
  uint8_t byte;
  uint16_t set16;
  int16_t i16;
  uint16_t c16;
  uint16_t w16;
  int32_t i32;
  uint32_t c32;
  float sreal;
  double lreal;
  double widened;  // 32-bit real in the file
  // Five characters with no terminator, so ExpectSame compares them with memcmp rather than as a
  // string.
  char label[5];
  int16_t shorts[3];
  int32_t ints[2];
  double doubles[2];
  double widenedRun[2];  // 32-bit reals in the file
};

// Offset, width in the file, element width (for runs) of each field.
struct FieldPlace {
  // offset is the first file byte of the field, width its total bytes in the file, and element the
  // unit Reversed flips. The three shorts at {43, 6, 2} are reversed as the pairs 43-44, 45-46 and
  // 47-48, while the label's elements of one byte stay as they are.
  int32_t offset, width, element;
};
// Entries follow SampleFields call for call with the same offsets; a field added there needs its
// entry here, or Reversed no longer builds what swap mode expects.
constexpr FieldPlace kPlaces[] = {
    {1, 1, 1},  {2, 1, 1},  {3, 1, 1},  {5, 2, 2},  {7, 2, 2},   {9, 2, 2},
    {11, 2, 2}, {13, 4, 4}, {17, 4, 4}, {21, 4, 4}, {25, 8, 8},  {33, 4, 4},
    {37, 5, 1}, {43, 6, 2}, {49, 8, 4}, {57, 16, 8}, {73, 8, 4},
};
// The last run starts at 73 and is 8 bytes wide, so it ends at byte 80; byte 81 is one trailing
// byte no field touches.
constexpr int32_t kFileSize = 82;  // byte 0, 4, 42, 81 and the gaps stay zero

// The converter: the same calls write memory into the file in pack mode and read the file into
// memory in copy or swap mode, with each offset counted from the base pointer given to
// InitProcs_Bytes.
void SampleFields(Sample& r) {
  ProcessChar_Bytes(1, r.c);
  ProcessBool_Bytes(2, r.flag);
  ProcessByte_Bytes(3, r.byte);
  ProcessSet16_Bytes(5, r.set16);
  ProcessInt16_Bytes(7, r.i16);
  ProcessCard16_Bytes(9, r.c16);
  ProcessWord16_Bytes(11, r.w16);
  ProcessInt32_Bytes(13, r.i32);
  ProcessCard32_Bytes(17, r.c32);
  ProcessSReal_Bytes(21, r.sreal);
  ProcessLReal_Bytes(25, r.lreal);
  ProcessSToLReal_Bytes(33, r.widened);
  // The last argument counts elements, not bytes, so the three shorts cover 6 file bytes and the
  // two ints cover 8.
  ProcessPoly8_Bytes(37, r.label, 5);
  ProcessPoly16_Bytes(43, r.shorts, 3);
  ProcessPoly32_Bytes(49, r.ints, 2);
  ProcessPoly64_Bytes(57, r.doubles, 2);
  ProcessSToLReals_Bytes(73, r.widenedRun, 2);
}

// Values have distinct high and low bytes and include negatives, so a byte-order mistake changes
// them; the reals are exact, so exact comparison is fair.
Sample MakeSample() {
  Sample s{};
  s.c = 'Q';
  s.flag = true;
  s.byte = 0xA5;
  s.set16 = 0x8001;
  s.i16 = -12345;
  s.c16 = 0xBEEF;
  s.w16 = 0x1234;
  s.i32 = -123456789;
  s.c32 = 0xDEADBEEF;
  s.sreal = 1.5f;
  s.lreal = -2.25e100;
  s.widened = 0.5;  // exact in 32 bits
  std::memcpy(s.label, "abcde", 5);
  s.shorts[0] = 1;
  s.shorts[1] = -2;
  s.shorts[2] = 0x0102;
  s.ints[0] = 0x01020304;
  s.ints[1] = -1;
  s.doubles[0] = 3.0;
  s.doubles[1] = -0.125;
  s.widenedRun[0] = 256.0;
  s.widenedRun[1] = -1.0;
  return s;
}

void ExpectSame(const Sample& a, const Sample& b) {
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(a.flag, b.flag);
  EXPECT_EQ(a.byte, b.byte);
  EXPECT_EQ(a.set16, b.set16);
  EXPECT_EQ(a.i16, b.i16);
  EXPECT_EQ(a.c16, b.c16);
  EXPECT_EQ(a.w16, b.w16);
  EXPECT_EQ(a.i32, b.i32);
  EXPECT_EQ(a.c32, b.c32);
  EXPECT_EQ(a.sreal, b.sreal);
  EXPECT_EQ(a.lreal, b.lreal);
  EXPECT_EQ(a.widened, b.widened);
  EXPECT_EQ(0, std::memcmp(a.label, b.label, 5));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.shorts[i], b.shorts[i]);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(a.ints[i], b.ints[i]);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(a.doubles[i], b.doubles[i]);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(a.widenedRun[i], b.widenedRun[i]);
}

// Takes the record by value because SampleFields needs a non-const reference even when it only
// packs. The image starts zeroed, so bytes outside every field stay zero.
Bytes Pack(Sample s) {
  Bytes image(kFileSize, 0);
  InitProcs_Bytes(image.data(), PackMode_Bytes);
  SampleFields(s);
  return image;
}

// The image is taken by value, so reading from it leaves the caller's buffer untouched.
Sample Unpack(Bytes image, BytesProcessMode mode) {
  Sample s{};
  InitProcs_Bytes(image.data(), mode);
  SampleFields(s);
  return s;
}

// The image a host of the other byte order would have written.
Bytes Reversed(Bytes image) {
  // Reverses each element of each field in place: {49, 8, 4} flips bytes 49-52 and then 53-56, and
  // the five label bytes are left alone.
  for (const FieldPlace& p : kPlaces)
    for (int32_t e = p.offset; e < p.offset + p.width; e += p.element)
      std::reverse(image.begin() + e, image.begin() + e + p.element);
  return image;
}

class BytesTest : public ::testing::Test {
 protected:
  // Without this reset, a mode or base pointer set by one test would still be in force in the
  // next.
  void TearDown() override { InitModule_Bytes(); }
};

TEST_F(BytesTest, RecordPackedThenCopiedComesBackFieldForField) {
  Sample s = MakeSample();
  Bytes image = Pack(s);
  // Copy mode reads host-order bytes unchanged, so packing and then copying must give back every
  // field.
  ExpectSame(s, Unpack(image, CopyMode_Bytes));
  // Bytes no field covers stay zero.
  for (int32_t gap : {0, 4, 42, 81}) EXPECT_EQ(0, image[gap]) << gap;
}

TEST_F(BytesTest, RecordOfTheOtherByteOrderIsReadWithSwap) {
  Sample s = MakeSample();
  // Swap mode must undo exactly the per-element reversal that Reversed applied.
  Bytes foreign = Reversed(Pack(s));
  ExpectSame(s, Unpack(foreign, SwapMode_Bytes));
}

TEST_F(BytesTest, PackWritesHostOrderBytesAtTheirOffsets) {
  ASSERT_TRUE(kLittle) << "expected bytes are those of a little-endian host";
  Sample s = MakeSample();
  Bytes image = Pack(s);
  // set16 0x8001 is stored low byte first as 01 80, and c32 0xDEADBEEF as EF BE AD DE.
  EXPECT_EQ(Bytes({0x01, 0x80}), Bytes(image.begin() + 5, image.begin() + 7));
  EXPECT_EQ(Bytes({0xEF, 0xBE, 0xAD, 0xDE}), Bytes(image.begin() + 17, image.begin() + 21));
  // 0.5f has the bits 0x3F000000, which are stored as 00 00 00 3F.
  EXPECT_EQ(Bytes({0x00, 0x00, 0x00, 0x3F}), Bytes(image.begin() + 33, image.begin() + 37));  // 0.5f
  EXPECT_EQ('a', image[37]);
  // shorts[2] = 0x0102 sits at 43 + 2 * 2 = 47 and is stored as 02 01.
  EXPECT_EQ(Bytes({0x02, 0x01}), Bytes(image.begin() + 47, image.begin() + 49));
  EXPECT_EQ(1, image[2]);  // TRUE is stored as 1
}

TEST_F(BytesTest, Int32FromBytes00000102) {
  // Read high byte first, 00 00 01 02 is 0x102 = 258, the value swap mode gives on a little-endian
  // host.
  uint8_t rec[4] = {0x00, 0x00, 0x01, 0x02};
  int32_t v = 0;
  InitProcs_Bytes(rec, SwapMode_Bytes);
  ProcessInt32_Bytes(0, v);
  EXPECT_EQ(258, v);
  InitProcs_Bytes(rec, CopyMode_Bytes);
  ProcessInt32_Bytes(0, v);
  // Copy mode keeps host order, so a little-endian host reads 0x02010000 = 33619968.
  EXPECT_EQ(kLittle ? 33619968 : 258, v);
}

TEST_F(BytesTest, PackOfRealsAtOddOffsetAndNarrowedToNearest32Bit) {
  ASSERT_TRUE(kLittle);
  uint8_t rec[12] = {};
  // The 0xEE fill shows exactly which bytes the pack wrote.
  std::memset(rec, 0xEE, sizeof rec);
  double one = 1.0;
  InitProcs_Bytes(rec, PackMode_Bytes);
  // 1.0 has the bits 0x3FF0000000000000, so offsets 3 to 10 get six zeros, F0 and 3F, while bytes
  // 0-2 and 11 keep 0xEE, with no alignment needed at offset 3.
  ProcessLReal_Bytes(3, one);
  EXPECT_EQ(Bytes({0xEE, 0xEE, 0xEE, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xEE}), Bytes(rec, rec + 12));

  uint8_t four[4] = {};
  double tenth = 0.1;
  InitProcs_Bytes(four, PackMode_Bytes);
  // 0.1 lies between two floats; rounding to nearest gives 0x3DCCCCCD, whereas dropping the extra
  // bits would give 0x3DCCCCCC.
  ProcessSToLReal_Bytes(0, tenth);
  uint32_t bits;
  std::memcpy(&bits, four, 4);
  EXPECT_EQ(0x3DCCCCCDu, bits);
}

TEST_F(BytesTest, SwapModeLeavesByteRunsAndReversesEachElement) {
  uint8_t rec[4] = {1, 2, 3, 4};
  uint8_t run[4] = {};
  uint8_t pairs[4] = {};
  InitProcs_Bytes(rec, SwapMode_Bytes);
  // Single bytes are never reordered; Poly16 with a count of 2 covers 4 bytes and flips each pair.
  ProcessPoly8_Bytes(0, run, 4);
  ProcessPoly16_Bytes(0, pairs, 2);
  EXPECT_EQ(Bytes({1, 2, 3, 4}), Bytes(run, run + 4));
  EXPECT_EQ(Bytes({2, 1, 4, 3}), Bytes(pairs, pairs + 4));
}

TEST_F(BytesTest, UnknownModeActsAsCopy) {
  uint8_t rec[2] = {0x12, 0x34};
  uint16_t v = 0, expected = 0;
  std::memcpy(&expected, rec, 2);
  // 7 is none of the named modes; the processors fall back to copying and still take the buffer as
  // their base.
  InitProcs_Bytes(rec, 7);
  ProcessCard16_Bytes(0, v);
  EXPECT_EQ(expected, v);
  EXPECT_EQ(rec, BasePtr_Bytes);
}

TEST_F(BytesTest, ArraySwapsBySizeAndInPlace) {
  uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Size 3 is not swapped at all, so the buffer comes back unchanged.
  SwapArray_Bytes(3, a, a, 2);
  EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 6, 7, 8}), Bytes(a, a + 8));
  SwapByte4Array_Bytes(a, a, 2);
  EXPECT_EQ(Bytes({4, 3, 2, 1, 8, 7, 6, 5}), Bytes(a, a + 8));
  uint8_t b[8] = {};
  // One 8-byte element reversed into b: a is 4 3 2 1 8 7 6 5, so b becomes 5 6 7 8 1 2 3 4.
  SwapArray_Bytes(8, a, b, 1);
  EXPECT_EQ(Bytes({5, 6, 7, 8, 1, 2, 3, 4}), Bytes(b, b + 8));
  // Four 2-byte elements from b: 5 6 | 7 8 | 1 2 | 3 4 becomes 6 5 8 7 2 1 4 3.
  SwapArray_Bytes(2, b, a, 4);
  EXPECT_EQ(Bytes({6, 5, 8, 7, 2, 1, 4, 3}), Bytes(a, a + 8));
  // A null source, or a count of zero, writes nothing to the destination.
  SwapByte2Array_Bytes(nullptr, a, 4);  // nothing
  SwapByte2Array_Bytes(b, a, 0);
  EXPECT_EQ(Bytes({6, 5, 8, 7, 2, 1, 4, 3}), Bytes(a, a + 8));
}

// Arrays longer than the vector blocks, with a remainder: each element
// reversed, separately, in place, and into a destination that starts before
// its source in the same buffer (element by element, forward).
TEST_F(BytesTest, LongArraysSwapLikeElementByElement) {
  for (const int32_t size : {2, 4, 8}) {
    // This gives 503, 253 and 128 elements (1006, 1012 and 1024 bytes). The buffer holds one spare
    // element, so the shifted case can read from offset size.
    const int32_t count = 1000 / size + 3;
    const int32_t bytes = count * size;
    std::vector<uint8_t> in(static_cast<size_t>(bytes) + size);
    // Adjacent bytes differ by 7, so any misplaced byte changes the result.
    for (size_t k = 0; k < in.size(); ++k) in[k] = static_cast<uint8_t>(k * 7 + 1);
    // The plain answer, element by element from the first.
    auto plain = [&](std::vector<uint8_t> buffer, int32_t from, int32_t to) {
      // With to one element before from, element i is written over source element i - 1, which has
      // already been read, so the forward order defines the expected result.
      for (int32_t i = 0; i < count; ++i) {
        uint8_t e[8];
        std::memcpy(e, &buffer[static_cast<size_t>(from + i * size)], static_cast<size_t>(size));
        std::reverse(e, e + size);
        std::memcpy(&buffer[static_cast<size_t>(to + i * size)], e, static_cast<size_t>(size));
      }
      return buffer;
    };
    std::vector<uint8_t> out(in.size(), 0);
    SwapArray_Bytes(size, in.data(), out.data(), count);
    std::vector<uint8_t> want = plain(in, 0, 0);
    // Only count elements are compared: out's spare element stays zero, while plain keeps in's.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + bytes, want.begin())) << size;
    std::vector<uint8_t> same = in;
    SwapArray_Bytes(size, same.data(), same.data(), count);
    // Compared over the whole buffer, so the spare element must be left untouched.
    EXPECT_EQ(plain(in, 0, 0), same) << size;
    std::vector<uint8_t> before = in;
    // The destination starts one element before the source; the buffer's last element is read but
    // never overwritten.
    SwapArray_Bytes(size, before.data() + size, before.data(), count);
    EXPECT_EQ(plain(in, size, 0), before) << size;
  }
}

TEST_F(BytesTest, SwappedValues) {
  EXPECT_EQ(0x3412, SwappedCard16_Bytes(0x1234));
  EXPECT_EQ(0x0180, SwappedSet16_Bytes(0x8001));
  EXPECT_EQ(static_cast<int16_t>(0xFF00), SwappedInt16_Bytes(0x00FF));
  EXPECT_EQ(0x78563412u, SwappedCard32_Bytes(0x12345678u));
  // 0x02010000 reversed is 0x00000102 = 258.
  EXPECT_EQ(258, SwappedInt32_Bytes(0x02010000));
  EXPECT_EQ(1.0f, SwappedSReal_Bytes(SwappedSReal_Bytes(1.0f)));
  float f = SwappedSReal_Bytes(1.0f);  // 3F800000 reversed
  uint32_t fb;
  std::memcpy(&fb, &f, 4);
  EXPECT_EQ(0x0000803Fu, fb);
  // 1.0 is 0x3FF0000000000000, and its bytes reversed read as 0x000000000000F03F.
  double d = SwappedLReal_Bytes(1.0);
  uint64_t db;
  std::memcpy(&db, &d, 8);
  EXPECT_EQ(0x000000000000F03Full, db);
}

TEST_F(BytesTest, SetArrayFillsExactlyTheCount) {
  uint8_t a[12];
  std::memset(a, 0xAA, sizeof a);
  // Seven bytes from a + 1 are bytes 1 to 7; byte 0 and bytes 8 to 11 keep 0xAA.
  SetArray_Bytes(a + 1, 7, 0);
  EXPECT_EQ(Bytes({0xAA, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}), Bytes(a, a + 12));
  // A zero count, a negative count and a null pointer all write nothing, as the check of a[0]
  // shows.
  SetArray_Bytes(a, 0, 5);
  SetArray_Bytes(a, -3, 5);
  SetArray_Bytes(nullptr, 7, 0);
  EXPECT_EQ(0xAA, a[0]);
  // Only a[0..2] become 5; a[3] keeps the 0 from the first fill.
  SetArray_Bytes(a, 3, 5);
  EXPECT_EQ(Bytes({5, 5, 5, 0}), Bytes(a, a + 4));
}

TEST_F(BytesTest, CopyArrayHandlesOverlapInBothDirections) {
  uint8_t a[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // The source comes first. The overlapping copy forward shifts 0..9 one place right, as if
  // through a temporary, and a[11] stays 11.
  CopyArray_Bytes(a, a + 1, 10);
  EXPECT_EQ(Bytes({0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}), Bytes(a, a + 12));
  // Overlap the other way: from 0 0 1 2 3 4 5 6 7 8 9 11, ten bytes from index 2 move down to
  // index 0, leaving 9 11 in the last two places.
  CopyArray_Bytes(a + 2, a, 10);
  EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 9, 11}), Bytes(a, a + 12));
  // A null on either side, or a zero count, changes nothing.
  CopyArray_Bytes(nullptr, a, 4);
  CopyArray_Bytes(a, nullptr, 4);
  CopyArray_Bytes(a + 4, a, 0);
  EXPECT_EQ(1, a[0]);
}

TEST_F(BytesTest, EqualBytes) {
  uint8_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5};
  // Only the first count bytes are compared; a zero count is equal even with a null, and a null
  // with a positive count is unequal.
  EXPECT_TRUE(Equal_Bytes(a, b, 3));
  EXPECT_FALSE(Equal_Bytes(a, b, 4));
  EXPECT_TRUE(Equal_Bytes(a, b, 0));
  EXPECT_TRUE(Equal_Bytes(nullptr, b, 0));
  EXPECT_FALSE(Equal_Bytes(nullptr, b, 4));
  EXPECT_FALSE(Equal_Bytes(a, nullptr, 4));
}

TEST_F(BytesTest, InitModuleLeavesCopyModeWithoutBuffer) {
  uint8_t rec[2] = {};
  // The pack mode set here must not survive InitModule_Bytes, which also clears the base pointer.
  InitProcs_Bytes(rec, PackMode_Bytes);
  InitModule_Bytes();
  EXPECT_EQ(nullptr, BasePtr_Bytes);
  uint8_t file[4] = {0x00, 0x00, 0x01, 0x02};
  BasePtr_Bytes = file;  // copy members are in place
  int32_t v = 0;
  // With the base set by hand, the reset state reads in host order, as copy mode does.
  ProcessInt32_Bytes(0, v);
  int32_t expected;
  std::memcpy(&expected, file, 4);
  EXPECT_EQ(expected, v);
}

// Adapts SampleFields to the void-pointer converter that Describe_Bytes takes.
void SampleFieldsOf(void* r) { SampleFields(*static_cast<Sample*>(r)); }

// A layout taken down from the converter gives the bytes and fields the
// converter gives, in every mode; a Boolean byte of 7 still reads as TRUE.
TEST_F(BytesTest, LayoutAppliesTheConverterInEveryMode) {
  FieldLayout_Bytes layout;
  Sample probe{};
  // The converter is run on probe, a record of the given size, and its fields are taken down into
  // layout.
  ASSERT_TRUE(Describe_Bytes(layout, &probe, sizeof probe, SampleFieldsOf));
  Sample s = MakeSample();
  Bytes image(kFileSize, 0);
  // Replays the layout between the image and s without calling SampleFields; it must write the
  // same bytes as Pack.
  Apply_Bytes(layout, image.data(), &s, PackMode_Bytes);
  EXPECT_EQ(Pack(s), image);
  // A Boolean byte of 7 must still read as true, both through the layout and through the
  // converter.
  image[2] = 7;
  Bytes foreign = Reversed(image);
  // Mode 9 is unknown and acts as copy, so it gets the host-order image; only swap mode gets the
  // reversed one.
  for (BytesProcessMode mode : {CopyMode_Bytes, SwapMode_Bytes, BytesProcessMode{9}}) {
    Bytes in = mode == SwapMode_Bytes ? foreign : image;
    Sample viaLayout{};
    Apply_Bytes(layout, in.data(), &viaLayout, mode);
    ExpectSame(Unpack(in, mode), viaLayout);
    ExpectSame(s, viaLayout);
  }
  // The processors were left in copy mode.
  int32_t v = 0;
  uint8_t file[4] = {1, 0, 0, 0};
  BasePtr_Bytes = file;
  ProcessInt32_Bytes(0, v);
  // The value 1 on a little-endian host shows that Apply_Bytes ended in copy mode rather than
  // leaving swap or pack in force.
  EXPECT_EQ(kLittle ? 1 : 0x01000000, v);
}

// A global, so its address lies outside the record given to Describe_Bytes.
int32_t outside = 0;
void FieldOutsideRecord(void* r) {
  ProcessInt32_Bytes(0, *static_cast<int32_t*>(r));
  ProcessInt32_Bytes(4, outside);
}

TEST_F(BytesTest, LayoutWithAFieldOutsideTheRecordIsRefusedAndDoesNothing) {
  FieldLayout_Bytes layout;
  int32_t record = 5;
  EXPECT_FALSE(Describe_Bytes(layout, &record, sizeof record, FieldOutsideRecord));
  uint8_t file[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // The refused layout must not touch the record: it stays 5 instead of taking the file's
  // 0x01010101.
  Apply_Bytes(layout, file, &record, CopyMode_Bytes);
  EXPECT_EQ(5, record);
}

// Random field lists: kind, file offset, memory offset (aligned to the
// element), count. The converter below runs the list through the
// processors; the layout taken down from it must give the same bytes.
struct RandomField {
  int kind;  // 0 char .. 16 widened-real run, as in the switch below
  int32_t file, memory, count;
};
constexpr int kKinds = 17;
// Widths of one element; kinds 11 and 16 are 4 bytes in the file but doubles of 8 bytes in memory.
constexpr int32_t kFileWidth[kKinds] = {1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 8, 4, 1, 2, 4, 8, 4};
constexpr int32_t kMemoryWidth[kKinds] = {1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 8, 8, 1, 2, 4, 8, 8};
// Global because the converter receives only the record pointer.
std::vector<RandomField> randomFields;

template <typename T>
T& At(void* r, int32_t offset) {
  // MakeFields aligns every memory offset to its element width and records start on 8-byte
  // boundaries, so each access here is aligned.
  return *reinterpret_cast<T*>(static_cast<uint8_t*>(r) + offset);
}

void RandomFieldsOf(void* r) {
  uint8_t* m = static_cast<uint8_t*>(r);
  for (const RandomField& f : randomFields) {
    switch (f.kind) {
      case 0: ProcessChar_Bytes(f.file, At<char>(r, f.memory)); break;
      case 1: ProcessBool_Bytes(f.file, At<bool>(r, f.memory)); break;
      case 2: ProcessByte_Bytes(f.file, At<uint8_t>(r, f.memory)); break;
      case 3: ProcessSet16_Bytes(f.file, At<uint16_t>(r, f.memory)); break;
      case 4: ProcessInt16_Bytes(f.file, At<int16_t>(r, f.memory)); break;
      case 5: ProcessCard16_Bytes(f.file, At<uint16_t>(r, f.memory)); break;
      case 6: ProcessWord16_Bytes(f.file, At<uint16_t>(r, f.memory)); break;
      case 7: ProcessInt32_Bytes(f.file, At<int32_t>(r, f.memory)); break;
      case 8: ProcessCard32_Bytes(f.file, At<uint32_t>(r, f.memory)); break;
      case 9: ProcessSReal_Bytes(f.file, At<float>(r, f.memory)); break;
      case 10: ProcessLReal_Bytes(f.file, At<double>(r, f.memory)); break;
      case 11: ProcessSToLReal_Bytes(f.file, At<double>(r, f.memory)); break;
      case 12: ProcessPoly8_Bytes(f.file, m + f.memory, f.count); break;
      case 13: ProcessPoly16_Bytes(f.file, m + f.memory, f.count); break;
      case 14: ProcessPoly32_Bytes(f.file, m + f.memory, f.count); break;
      case 15: ProcessPoly64_Bytes(f.file, m + f.memory, f.count); break;
      // Kinds are drawn modulo 17, so the default case is only ever kind 16.
      default: ProcessSToLReals_Bytes(f.file, &At<double>(r, f.memory), f.count); break;
    }
  }
}

// Fields laid out one after the other in memory (with gaps) and in a
// shuffled order with gaps in the file; now and then a field read twice.
std::vector<RandomField> MakeFields(std::mt19937& rng, int n, int32_t& fileSize,
                                    int32_t& memorySize) {
  std::vector<RandomField> fields;
  int32_t memory = 0;
  for (int i = 0; i < n; ++i) {
    // Single fields keep a count of 1; runs (kinds 12 to 16) get 1 to 9 elements.
    RandomField f{static_cast<int>(rng() % kKinds), 0, 0, 1};
    if (f.kind >= 12) f.count = 1 + static_cast<int32_t>(rng() % 9);
    const int32_t align = kMemoryWidth[f.kind];
    memory += static_cast<int32_t>(rng() % 3);
    // A gap of 0 to 2 bytes, then a round-up to the element width; for example memory 5 with width
    // 4 becomes 8.
    memory = (memory + align - 1) / align * align;
    f.memory = memory;
    memory += align * f.count;
    fields.push_back(f);
  }
  memorySize = memory + static_cast<int32_t>(rng() % 8);
  std::vector<size_t> order(fields.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // File order is shuffled apart from memory order, and each field is followed by a 0 to 2 byte
  // gap in the file.
  std::shuffle(order.begin(), order.end(), rng);
  int32_t file = static_cast<int32_t>(rng() % 3);
  for (size_t i : order) {
    fields[i].file = file;
    file += kFileWidth[fields[i].kind] * fields[i].count + static_cast<int32_t>(rng() % 3);
  }
  // A copy of one field keeps its kind and file offset but gets a new memory slot on an 8-byte
  // boundary after all the others, so the same file bytes are processed twice; memorySize then
  // ends exactly at that slot.
  if (n > 1 && rng() % 4 == 0) {  // a second field from the same file bytes
    RandomField again = fields[rng() % fields.size()];
    again.memory = (memory + 7) / 8 * 8;
    memory = again.memory + kMemoryWidth[again.kind] * again.count;
    memorySize = memory;
    fields.push_back(again);
  }
  fileSize = file;
  return fields;
}

// Memory bytes that the converter may read: Booleans 0 or 1, reals that
// fit 32 bits where they are narrowed.
void MakeReadable(Bytes& memory, std::mt19937& rng) {
  for (const RandomField& f : randomFields) {
    // Only 0 or 1 go into Boolean bytes that pack mode may read.
    if (f.kind == 1) memory[f.memory] = rng() % 2;
    if (f.kind == 11 || f.kind == 16)
      for (int32_t e = 0; e < f.count; ++e) {
        // A 32-bit integer divided by 1024 has a magnitude of at most 2097152, well inside the
        // float range for narrowing.
        const double x = static_cast<double>(static_cast<int32_t>(rng())) / 1024.0;
        std::memcpy(&memory[f.memory + 8 * e], &x, 8);
      }
  }
}

TEST_F(BytesTest, LayoutsGiveTheBytesOfTheirConvertersOverRandomFieldLists) {
  std::mt19937 rng(20261212);
  auto randomBytes = [&](size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    return b;
  };
  for (int round = 0; round < 3000; ++round) {
    int32_t fileSize = 0, memorySize = 0;
    randomFields = MakeFields(rng, 1 + round % 12, fileSize, memorySize);
    // Memory records live at 8-byte boundaries.
    std::vector<uint64_t> probe(static_cast<size_t>(memorySize) / 8 + 1);
    FieldLayout_Bytes layout;
    ASSERT_TRUE(Describe_Bytes(layout, probe.data(), memorySize, RandomFieldsOf));
    const Bytes image = randomBytes(static_cast<size_t>(fileSize));
    Bytes memory = randomBytes(probe.size() * 8);
    MakeReadable(memory, rng);
    // Pack writes the file from memory, while copy and swap write memory from the file, so both
    // buffers are compared in every mode.
    for (BytesProcessMode mode : {CopyMode_Bytes, SwapMode_Bytes, PackMode_Bytes}) {
      std::vector<uint64_t> viaFields(probe.size()), viaLayout(probe.size());
      std::memcpy(viaFields.data(), memory.data(), memory.size());
      std::memcpy(viaLayout.data(), memory.data(), memory.size());
      Bytes fileViaFields = image, fileViaLayout = image;
      InitProcs_Bytes(fileViaFields.data(), mode);
      // The direct run of the converter is the reference the layout must match.
      RandomFieldsOf(viaFields.data());
      Apply_Bytes(layout, fileViaLayout.data(), viaLayout.data(), mode);
      ASSERT_EQ(fileViaFields, fileViaLayout) << "round " << round << " mode " << int(mode);
      ASSERT_EQ(0, std::memcmp(viaFields.data(), viaLayout.data(), memory.size()))
          << "round " << round << " mode " << int(mode);
    }
  }
}

}  // namespace
