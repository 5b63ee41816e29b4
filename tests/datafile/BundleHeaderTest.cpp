// The data file's 256-byte header: the bytes of a fresh header, recognition
// of every generation in both byte orders, the checks for writing, the
// repair of older bundles, impossible sub-file entries, the sample start
// and the Notebook listing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/IOBytes.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "datafile/DataFile.h"
#include "tests/datafile/DataFixture.h"

namespace {

using temp_folder::Put;
using temp_folder::Slurp;

// A header image built field by field in the chosen byte order.
struct RawHeader {
  // 256 zero bytes; byte 52 holds the byte-order flag, 1 for little-endian.
  std::string bytes = std::string(256, '\0');
  bool little;
  explicit RawHeader(bool littleEndian) : little(littleEndian) { bytes[52] = little ? 1 : 0; }
  void Text(int at, const std::string& s) { bytes.replace(at, s.size(), s); }
  // Writes the low size bytes of v; for v = 0x01020304 and size 4 that is 04 03 02 01 when little
  // and 01 02 03 04 otherwise.
  void Int(int at, uint64_t v, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = 8 * (little ? i : size - 1 - i);
      bytes[at + i] = static_cast<char>((v >> shift) & 0xFF);
    }
  }
  void Real(int at, double v) {
    // The double's bit pattern goes out as an 8-byte integer, so reals follow the same byte order.
    uint64_t u;
    std::memcpy(&u, &v, 8);
    Int(at, u, 8);
  }
  // Entry i takes 16 bytes from 64 + 16 × i: start, length, then the extension text from +8; a
  // negative start keeps its two's-complement bits through the uint32_t cast.
  void Item(int i, int32_t start, int32_t length, const std::string& ext) {
    Int(64 + 16 * i, static_cast<uint32_t>(start), 4);
    Int(68 + 16 * i, static_cast<uint32_t>(length), 4);
    Text(72 + 16 * i, ext);
  }
};

// Two sub-files: the samples from 256 for 1000 bytes and the .pul part from 1256 for 44, ending at
// 1300, which is why tests pad files to 1300 bytes.
RawHeader Bundle(bool little, int32_t formatVersion, int32_t items = 10) {
  RawHeader h(little);
  h.Text(0, "DAT2");
  h.Text(8, "v2.90");
  h.Real(40, 123456789.5);
  h.Int(48, static_cast<uint32_t>(items), 4);
  // Read back as WriterMark.
  h.bytes[53] = 2;
  h.Int(56, static_cast<uint32_t>(formatVersion), 4);
  h.Item(0, 256, 1000, ".dat");
  h.Item(1, 1256, 44, ".pul");
  return h;
}

class BundleHeaderTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    InitModule_DataFile();
    CurrTree_TreeTools.DataFile.isOpen = false;
  }
  void TearDown() override {
    if (file.isOpen) Close_IOBytes(file);
    DataFixture::TearDown();
  }
  // Opens a file holding data (padded with zeros to length when longer).
  void OpenWith(const std::string& data, size_t length = 0, IOOpenMode mode = IORead | IOWrite) {
    std::string content = data;
    // Shorter content is padded with zeros so sub-file entries point inside the file; longer data
    // is kept whole.
    if (content.size() < length) content.resize(length, '\0');
    Put(P("x.dat"), content);
    // Closes a handle left from an earlier call, so a test can reopen the same path with new
    // content.
    if (file.isOpen) Close_IOBytes(file);
    ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, mode, file));
  }
  bool Read(bool forWriting, bool check = true) {
    return ReadHeader_DataFile(header, file, forWriting, check);
  }
  IOHandle file;
  BundleHeader header{};
};

TEST_F(BundleHeaderTest, FreshHeaderBytes) {
  OpenWith("");
  Assign_Strings(TextVersion_StimBase, "v2.90");
  // Taken before writing, so the fresh Created cannot be earlier than this.
  const RealTimeSeconds before = GetTime_RealTime();
  ASSERT_TRUE(WriteHeader_DataFile(header, file, true, false));
  Close_IOBytes(file);
  EXPECT_GE(header.Created, before);

  // A fresh header uses the host's byte order, signature DAT1, no items and format version 1000;
  // all other bytes stay zero.
  RawHeader expected(IsLittleEndian());
  expected.Text(0, "DAT1");
  expected.Text(8, "v2.90");
  expected.Real(40, header.Created);
  expected.bytes[53] = 2;
  expected.Int(56, 1000, 4);
  EXPECT_EQ(Slurp(P("x.dat")), expected.bytes);
}

TEST_F(BundleHeaderTest, InitialisingKeepsTheCreationTimeAndCutsTheVersion) {
  OpenWith(Bundle(IsLittleEndian(), 1000).bytes, 1300);
  ASSERT_TRUE(Read(true));
  ASSERT_EQ(GetFileKind_DataFile(header.Signature), Dat2Kind_DataFile);
  // As long as the program's version text may be.
  Assign_Strings(TextVersion_StimBase, "v12345678901234567890123456789012345678");
  // The last argument true keeps Created from the header just read, empties the item table and
  // writes DAT1, while the file keeps its length.
  ASSERT_TRUE(WriteHeader_DataFile(header, file, true, true));
  EXPECT_EQ(header.Created, 123456789.5);
  EXPECT_EQ(header.Items, 0);
  EXPECT_EQ(header.FormatVersion, 1000);
  EXPECT_EQ(header.BundleItems[1].Start, 0);
  Close_IOBytes(file);
  const std::string bytes = Slurp(P("x.dat"));
  EXPECT_EQ(bytes.substr(0, 8), std::string("DAT1\0\0\0\0", 8));
  EXPECT_EQ(bytes.substr(8, 32), "v1234567890123456789012345678901");  // no NUL
  EXPECT_EQ(bytes.size(), 1300u);  // the samples stay
}

TEST_F(BundleHeaderTest, BundleInEitherByteOrder) {
  // A header of this host's order and of the other order, of the older
  // (format version 0) and the present format: each is converted.
  for (bool little : {true, false}) {
    for (int32_t version : {0, 1000}) {
      SCOPED_TRACE(testing::Message() << "little " << little << " version " << version);
      RawHeader raw = Bundle(little, version);
      // Zero in the HeaderCRC field at 60; a nonzero value there makes the file protected.
      raw.Int(60, 0, 4);
      OpenWith(raw.bytes, 1300);
      ASSERT_TRUE(Read(false));
      EXPECT_EQ(GetFileKind_DataFile(header.Signature), Dat2Kind_DataFile);
      EXPECT_EQ(std::string(header.Version), "v2.90");
      EXPECT_EQ(header.Created, 123456789.5);
      EXPECT_EQ(header.Items, 10);
      EXPECT_EQ(header.Little, little);
      EXPECT_EQ(header.WriterMark, 2);
      EXPECT_EQ(header.FormatVersion, version);
      EXPECT_EQ(header.BundleItems[1].Start, 1256);
      EXPECT_EQ(header.BundleItems[1].Length, 44);
      EXPECT_EQ(std::string(header.BundleItems[1].Extension), ".pul");
    }
  }
}

TEST_F(BundleHeaderTest, WhatIsNoBundleHeaderKeepsItsFirstFourBytes) {
  // For data without an accepted bundle header only the signature survives: "unknown version" and
  // "short bundle" still read as DAT2 with samples from 256, yet every other header byte is zero.
  struct Case {
    const char* name;
    std::string data;
    uint8_t kind;
    int32_t start;
  } cases[] = {
      {"DATA file", std::string("DATA") + std::string(300, 'x'), DataKind_DataFile, 4},
      {"plain samples", std::string(300, 'x'), PlainKind_DataFile, 0},
      {"empty", "", PlainKind_DataFile, 0},
      {"unknown version", [] {
         RawHeader h = Bundle(true, 7);
         return h.bytes;
       }(), Dat2Kind_DataFile, 256},
      {"short bundle", Bundle(true, 1000).bytes.substr(0, 100), Dat2Kind_DataFile, 256},
      {"other signature", [] {
         RawHeader h = Bundle(true, 1000);
         h.Text(0, "DAT3");
         return h.bytes;
       }(), PlainKind_DataFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWith(c.data);
    ASSERT_TRUE(Read(true));
    EXPECT_EQ(GetFileKind_DataFile(header.Signature), c.kind);
    EXPECT_EQ(StartPosition_DataFile(file), c.start);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
    for (int i = 4; i < 256; ++i) ASSERT_EQ(bytes[i], 0) << i;
  }
}

TEST_F(BundleHeaderTest, MoreSubFilesThanKnownOpensOnlyForReading) {
  // Opposite byte order, format version 0 and 12 items; entries 2 to 9 are empty at the end of the
  // file so they pass the range checks.
  RawHeader raw = Bundle(!IsLittleEndian(), 0, 12);
  for (int i = 2; i < 10; ++i) raw.Item(i, 1300, 0, ".x");
  OpenWith(raw.bytes, 1300);
  ASSERT_TRUE(Read(false));
  EXPECT_EQ(header.Items, 12);
  EXPECT_EQ(header.BundleItems[9].Start, 1300);
  // Reading alone logs a line and goes on; for writing the same condition raises an alert and
  // fails.
  EXPECT_EQ(DefaultLines_Hooks,
            std::vector<std::string>{"File has more sub-files than the present version!"});
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());

  ResetDefaults_Hooks();
  EXPECT_FALSE(Read(true));
  EXPECT_EQ(DefaultAlerts_Hooks,
            std::vector<std::string>{"File has more sub-files than the present version! "
                                     "It cannot be opened for writing!"});
}

TEST_F(BundleHeaderTest, GlpProtectedFilesAreNotModified) {
  RawHeader raw = Bundle(IsLittleEndian(), 1000);
  // Nonzero in the HeaderCRC field.
  raw.Int(60, 5, 4);
  OpenWith(raw.bytes, 1300);
  ASSERT_TRUE(Read(false));
  EXPECT_EQ(header.HeaderCRC, 5u);
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  EXPECT_EQ(dialogs.Beeps(), 0);

  // Writing is refused with one beep and an alert, and the first 256 bytes stay as they were.
  EXPECT_FALSE(Read(true));
  EXPECT_EQ(dialogs.Beeps(), 1);
  EXPECT_EQ(DefaultAlerts_Hooks,
            std::vector<std::string>{
                "Files with GLP protection cannot be modified by programs without GLP support."});
  Close_IOBytes(file);
  EXPECT_EQ(Slurp(P("x.dat")).substr(0, 256), raw.bytes);  // untouched
  // Without the check nothing is refused.
  OpenWith(raw.bytes, 1300);
  EXPECT_TRUE(Read(true, false));
}

TEST_F(BundleHeaderTest, OlderBundleWithoutItsTreesReadsAsDat1) {
  // Byte 53 zero and an empty second entry, with the file ending right after the 1000 samples at
  // 1256.
  RawHeader raw = Bundle(IsLittleEndian(), 0, 7);
  raw.bytes[53] = 0;
  raw.Item(1, 0, 0, ".pul");
  OpenWith(raw.bytes, 1256);  // ends where the samples end
  ASSERT_TRUE(Read(true));
  EXPECT_EQ(GetFileKind_DataFile(header.Signature), Dat1Kind_DataFile);
  // With trees behind the samples it stays a bundle.
  raw.Item(1, 1256, 44, ".pul");
  OpenWith(raw.bytes, 1300);
  ASSERT_TRUE(Read(true));
  EXPECT_EQ(GetFileKind_DataFile(header.Signature), Dat2Kind_DataFile);
}

TEST_F(BundleHeaderTest, ImpossibleSubFilesAreIgnored) {
  // Entry 2 ends at 2147483600 + 100 = 2147483700, past 2147483647, the int32_t limit; entry 3
  // gets the same message; entry 4 ends at 1300 + 500 = 1800 in a 1300-byte file; entry 5 ends
  // exactly at 1300 and is kept.
  RawHeader raw = Bundle(!IsLittleEndian(), 1000);
  raw.Item(2, 2147483600, 100, ".pgf");  // passes 2 GB
  raw.Item(3, -5, 10, ".amp");            // before the start
  raw.Item(4, 1300, 500, ".sol");         // past the end of the file
  raw.Item(5, 1300, 0, ".txt");           // empty, at the end: fine
  OpenWith(raw.bytes, 1300);
  ASSERT_TRUE(Read(false));
  for (int i : {2, 3, 4}) {
    // Rejected entries are zeroed in place, so later entries keep their indices.
    EXPECT_EQ(header.BundleItems[i].Start, 0) << i;
    EXPECT_EQ(header.BundleItems[i].Length, 0) << i;
  }
  EXPECT_EQ(header.BundleItems[5].Start, 1300);
  EXPECT_EQ(DefaultLines_Hooks,
            (std::vector<std::string>{"Sub-file 2 \".pgf\" lies beyond the 2 GB limit; ignored.",
                                      "Sub-file 3 \".amp\" lies beyond the 2 GB limit; ignored.",
                                      "Sub-file 4 \".sol\" lies beyond the end of the file; ignored."}));
}

TEST_F(BundleHeaderTest, ReadAndWriteFailures) {
  // Opened read-only, so the write fails without logging a line and the file keeps its DAT2
  // signature.
  OpenWith(Bundle(true, 1000).bytes, 1300, IORead);
  BundleHeader h{};
  EXPECT_FALSE(WriteHeader_DataFile(h, file, true, false));  // read-only handle
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  Close_IOBytes(file);
  EXPECT_EQ(Slurp(P("x.dat")).substr(0, 4), "DAT2");

  // Filling with 0x55 shows that the failed read still zeroes each of the 256 bytes.
  std::memset(&header, 0x55, sizeof header);
  EXPECT_FALSE(Read(false));  // closed handle
  const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], 0);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "Seek error (#0): file not open");
}

TEST_F(BundleHeaderTest, NotebookListing) {
  RawHeader raw = Bundle(IsLittleEndian(), 1000);
  OpenWith(raw.bytes, 1300);
  ASSERT_TRUE(Read(false));
  // Created is set from a date text, so the expected line can be built with ToDate_RealTime's own
  // formatting.
  header.Created = FromDate_RealTime("2024/03/05 14:15:16");
  ListHeader_DataFile(header);
  char date[40] = {};
  ToDate_RealTime(header.Created, date, true, true);
  EXPECT_EQ(DefaultLines_Hooks,
            (std::vector<std::string>{"bundle file - signature: DAT2",
                                      "            - version:   v2.90",
                                      "            - created:   " + std::string(date),
                                      std::string("            - items:     10, little=") +
                                          (IsLittleEndian() ? " TRUE" : "FALSE")}));
}

TEST_F(BundleHeaderTest, IOErrorNamesTheFileError) {
  // A default-constructed handle is not open, so Read_IOBytes fails; IOError_DataFile then appends
  // that failure's text after a colon.
  IOHandle closed;
  int32_t n = 4;
  char b[4];
  EXPECT_FALSE(Read_IOBytes(closed, n, b));
  IOError_DataFile("Error reading file header", false);
  EXPECT_EQ(DefaultLines_Hooks, std::vector<std::string>{"Error reading file header: file not open"});
  EXPECT_EQ(dialogs.Beeps(), 0);
  // True sends the message to an alert with a beep instead of a default line.
  IOError_DataFile("Copy - Error writing data", true);
  EXPECT_EQ(DefaultAlerts_Hooks, std::vector<std::string>{"Copy - Error writing data: file not open"});
  EXPECT_EQ(dialogs.Beeps(), 1);
}

}  // namespace
