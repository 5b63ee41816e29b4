/*
 * Checks the record converter of the solution tree, whose three levels are a root (version and
 * base file name, 88 bytes on file), solutions (160 bytes) and chemicals (40 bytes, with a
 * check-sum word at 36). RamToFile_SolutionFile hands back a file image in the host's order
 * through its pointer argument. FileToRam_SolutionFile converts file bytes in place, swapping when
 * told, and reports through the hooks and LoadResult_SolutionFile. The fixture resets module
 * state, hooks and the GLP flag around each test, and the later tests load and store a whole tree
 * file with Load_TreeFiles and Store_TreeFiles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "records/RecordHooks.h"
#include "records/SolFile.h"
#include "records/SolutionFile.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/records/Layout.h"

namespace {

class SolutionFileTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    // The module inits run after the temporary folder is set up, and the hook defaults and
    // recorded questions are cleared so each test sees only its own.
    TempFolderFixture::SetUp();
    InitModule_Buffer();
    InitModule_Tree();
    InitModule_TreeFiles();
    InitModule_Solution();
    InitModule_SolutionFile();
    ResetDefaults_Hooks();
    Asked_RecordHooks.clear();
    // GLP is saved and forced off, so no check sum is written unless a test turns it on.
    savedGLP = State_StimBase.GLP;
    State_StimBase.GLP = false;
  }
  void TearDown() override {
    State_StimBase.GLP = savedGLP;
    // Hook pointers set by tests are cleared so their lambdas do not reach later tests.
    YesNo_RecordHooks = nullptr;
    DataFileWritable_RecordHooks = nullptr;
    Asked_RecordHooks.clear();
    ResetDefaults_Hooks();
    TempFolderFixture::TearDown();
  }
  bool savedGLP = false;
};

SolutionEntry SampleSolution() {
  SolutionEntry s;
  std::memset(&s, 0, sizeof s);
  s.SolutionIndex = 17;
  std::memset(s.Name, 'N', 80);  // exactly the capacity: no NUL
  // 0.0018 is not exact in single precision, which the read-back test relies on.
  s.NumericValue = 0.0018;
  std::strcpy(s.NumericName, "KCl");
  s.PH = 7.25;
  // The compound also fills its whole 30 bytes with no terminator.
  std::memset(s.PHCompound, 'C', 30);
  s.Osmolarity = 310;
  return s;
}

Layout SolutionLayout(bool big) {
  // Offsets: index at 0, name at 4, value at 84, numeric name at 88, pH at the unaligned 118,
  // compound at 122 and osmolarity at 152. Bytes 156 to 159 stay zero.
  Layout l(160, big);
  l.I32(0, 17);
  l.Text(4, std::string(80, 'N'));
  l.F32(84, 0.0018f);
  l.Text(88, "KCl");
  l.F32(118, 7.25f);
  l.Text(122, std::string(30, 'C'));
  l.F32(152, 310.0f);
  return l;
}

TEST_F(SolutionFileTest, RecordsAreByteExactAndReadBackInBothOrders) {
  SolutionEntry s = SampleSolution();
  void* image = nullptr;
  // Level 1 is a solution, and the call sets the image pointer.
  ASSERT_TRUE(RamToFile_SolutionFile(&s, 1, image));
  Layout own = SolutionLayout(!HostIsLittle());
  EXPECT_EQ(0, std::memcmp(own.data(), image, 160));
  ChemicalEntry c{};
  c.Concentration = 0.15;
  std::memset(c.ChemicalName, 'z', 30);
  // Level 2 is a chemical: its concentration is a 32-bit real at 0 and its 30-byte name sits at 4.
  ASSERT_TRUE(RamToFile_SolutionFile(&c, 2, image));
  Layout chem(40, !HostIsLittle());
  chem.F32(0, 0.15f);
  chem.Text(4, std::string(30, 'z'));
  EXPECT_EQ(0, std::memcmp(chem.data(), image, 40));  // 34, 35 and the check sum zero

  for (bool big : {false, true}) {
    Layout file = SolutionLayout(big);
    // The conversion works in place, so the buffer leaves room for the in-memory entry beyond the
    // 160 file bytes and is 8-byte aligned to be read as one.
    alignas(8) uint8_t record[sizeof(SolutionEntry) + 160] = {};
    std::memcpy(record, file.data(), 160);
    ASSERT_TRUE(FileToRam_SolutionFile(record, 1, 160, big == HostIsLittle()));
    SolutionEntry got;
    std::memcpy(&got, record, sizeof got);
    EXPECT_EQ(17, got.SolutionIndex);
    EXPECT_EQ(0, std::memcmp(got.Name, std::string(80, 'N').data(), 80));
    // The value went through a 32-bit real, so it is no longer 0.0018.
    EXPECT_EQ(double(0.0018f), got.NumericValue);
    EXPECT_NE(0.0018, got.NumericValue);
    EXPECT_STREQ("KCl", got.NumericName);
    EXPECT_EQ(7.25, got.PH);
    EXPECT_EQ(0, std::memcmp(got.PHCompound, std::string(30, 'C').data(), 30));
    EXPECT_EQ(310.0, got.Osmolarity);
    // The load result is 2 after a swapped record and 1 otherwise.
    EXPECT_EQ(big == HostIsLittle() ? 2 : 1, LoadResult_SolutionFile);
  }
}

TEST_F(SolutionFileTest, OldRootLoadsSilentlyAndIsWrittenInThePresentForm) {
  // The old root form has a 16-bit version 1 at 0 and the name at 2.
  Layout old(88);
  old.I16(0, 1);
  old.Text(2, "base.sol");
  alignas(8) uint8_t record[128] = {};
  std::memcpy(record, old.data(), 88);
  ASSERT_TRUE(FileToRam_SolutionFile(record, 0, 88, false));
  SolutionRoot root;
  std::memcpy(&root, record, sizeof root);
  EXPECT_EQ(1, root.Version);
  EXPECT_STREQ("base.sol", root.BaseFileName);
  // Version 1 loads without any question being asked.
  EXPECT_TRUE(Asked_RecordHooks.empty());
  void* image = nullptr;
  // Writing the old root gives the present form: a 32-bit version 1000 at 0 and the name at 4. The
  // record in memory is raised to 1000 as well.
  ASSERT_TRUE(RamToFile_SolutionFile(&root, 0, image));
  Layout now(88, !HostIsLittle());
  now.I32(0, 1000);
  now.Text(4, "base.sol");
  EXPECT_EQ(0, std::memcmp(now.data(), image, 88));
  EXPECT_EQ(1000, root.Version);
}

TEST_F(SolutionFileTest, VersionQuestions) {
  static bool answer;
  static std::vector<AskedQuestion> asked;
  // The hook notes each question with its default and gives the answer the loop has chosen.
  YesNo_RecordHooks = [](StrIn m, bool yes) {
    char t[256];
    Assign_Strings(t, m);
    asked.push_back({t, yes});
    return answer;
  };
  // Versions 2 and 999 count as older and default to yes, while 0, -3 and 1001 are unknown and
  // default to no. In every case the load's result follows the answer.
  struct { int16_t version; const char* text; bool yesDefault; } cases[] = {
      {999, "This is an older \"sol\"-file version (999).\rLoad anyway?", true},
      {2, "This is an older \"sol\"-file version (2).\rLoad anyway?", true},
      {0, "This is an unknown \"sol\"-file version (0).\rLoad anyway?", false},
      {-3, "This is an unknown \"sol\"-file version (-3).\rLoad anyway?", false},
      {1001, "This is an unknown \"sol\"-file version (1001).\rLoad anyway?", false},
  };
  for (auto& c : cases) {
    for (bool yes : {true, false}) {
      answer = yes;
      asked.clear();
      ResetDefaults_Hooks();
      Layout l(88);
      l.I16(0, c.version);
      alignas(8) uint8_t record[128] = {};
      std::memcpy(record, l.data(), 88);
      EXPECT_EQ(yes, FileToRam_SolutionFile(record, 0, 88, false)) << c.version;
      ASSERT_EQ(1u, asked.size());
      EXPECT_EQ(c.text, asked[0].text);
      EXPECT_EQ(c.yesDefault, asked[0].yesIsDefault);
      if (!yes) {
        // A refusal sets load result 3 and shows the cancel line.
        EXPECT_EQ(3, LoadResult_SolutionFile);
        ASSERT_FALSE(DefaultLines_Hooks.empty());
        EXPECT_EQ("User cancelled loading wrong version !", DefaultLines_Hooks.back());
      }
    }
  }
  // The present form written big-endian is recognised as it is.
  asked.clear();
  Layout big(88, true);
  big.I32(0, 1000);
  big.Text(4, "x");
  alignas(8) uint8_t record[128] = {};
  std::memcpy(record, big.data(), 88);
  // Big-endian bytes need a swap on a little-endian host, and a big-endian host reads them as they
  // are.
  EXPECT_TRUE(FileToRam_SolutionFile(record, 0, 88, HostIsLittle()));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(1000, reinterpret_cast<SolutionRoot*>(record)->Version);
  EXPECT_STREQ("x", reinterpret_cast<SolutionRoot*>(record)->BaseFileName);
}

TEST_F(SolutionFileTest, IllegalLevels) {
  // Levels 3 and -1 fail in both directions with load result 3. The write still sets the image
  // pointer, and exactly two lines are shown, the first being the fatal error.
  for (int32_t level : {3, -1}) {
    ResetDefaults_Hooks();
    alignas(8) uint8_t record[200] = {};
    EXPECT_FALSE(FileToRam_SolutionFile(record, level, 40, false));
    EXPECT_EQ(3, LoadResult_SolutionFile);
    void* image = nullptr;
    EXPECT_FALSE(RamToFile_SolutionFile(record, level, image));
    EXPECT_NE(nullptr, image);
    ASSERT_EQ(2u, DefaultLines_Hooks.size());
    EXPECT_EQ("Fatal error: Illegal Solution.Tree level!", DefaultLines_Hooks[0]);
  }
}

TEST_F(SolutionFileTest, CheckSumOnlyInGLPMode) {
  ChemicalEntry c{};
  c.Concentration = 1.5;
  void* image = nullptr;
  ASSERT_TRUE(RamToFile_SolutionFile(&c, 2, image));
  uint32_t stored;
  // Outside GLP the check-sum word at 36 stays zero.
  std::memcpy(&stored, static_cast<uint8_t*>(image) + 36, 4);
  EXPECT_EQ(0u, stored);
  State_StimBase.GLP = true;
  ASSERT_TRUE(RamToFile_SolutionFile(&c, 2, image));
  // The GLP image is kept in a copy because FileToRam_SolutionFile changes its buffer in place,
  // and each later read restores the record from this copy.
  std::vector<uint8_t> glp(static_cast<uint8_t*>(image), static_cast<uint8_t*>(image) + 40);
  std::memcpy(&stored, glp.data() + 36, 4);
  // The stored word is CheckSum_SolutionFile over the 40-byte record with the sum at 36.
  EXPECT_EQ(CheckSum_SolutionFile(glp.data(), 40, 36), stored);
  EXPECT_NE(0u, stored);
  alignas(8) uint8_t record[64];
  std::memcpy(record, glp.data(), 40);
  EXPECT_TRUE(FileToRam_SolutionFile(record, 2, 40, false));
  // A damaged record in GLP mode is asked about (default: refuse).
  std::memcpy(record, glp.data(), 40);
  // Flipping one bit of the chemical's name breaks the sum.
  record[5] ^= 1;
  EXPECT_FALSE(FileToRam_SolutionFile(record, 2, 40, false));
  EXPECT_EQ("Loading Solution Tree: CRC error !", DefaultLines_Hooks.back());
  // Outside GLP mode a protected record passes unless the data file is writable.
  State_StimBase.GLP = false;
  std::memcpy(record, glp.data(), 40);
  EXPECT_TRUE(FileToRam_SolutionFile(record, 2, 40, false));
  // Once the data-file-writable hook answers true, the same protected record is refused.
  DataFileWritable_RecordHooks = [] { return true; };
  std::memcpy(record, glp.data(), 40);
  EXPECT_FALSE(FileToRam_SolutionFile(record, 2, 40, false));
}

// A whole ".sol" tree file of version 1 written in the other byte order.
TEST_F(SolutionFileTest, SwappedTreeFileLoadsAndIsReported) {
  EnterTemp();
  const bool big = HostIsLittle();
  // The file holds a tag, a level count and three record sizes, then the records, each followed by
  // a 32-bit count of its children: one solution under the root, one chemical under it, none
  // below. The sizes add up to 320 bytes.
  Layout file(4 + 4 + 12 + 88 + 4 + 160 + 4 + 40 + 4, big);
  size_t at = 0;
  // The tag is written as a 32-bit word in the file's order, so a little-endian file holds its
  // letters reversed.
  file.Text(0, big ? "Tree" : "eerT");
  file.I32(4, 3);
  file.I32(8, 88);
  file.I32(12, 160);
  file.I32(16, 40);
  at = 20;
  // The root is in the old form, with a 16-bit version 1.
  file.I16(at, 1);
  file.Text(at + 2, "old base");
  at += 88;
  file.I32(at, 1);
  at += 4;
  Layout s = SolutionLayout(big);
  std::memcpy(file.data() + at, s.data(), 160);
  at += 160;
  file.I32(at, 1);
  at += 4;
  file.F32(at, 0.5f);
  file.Text(at + 4, "NaCl");
  at += 40;
  file.I32(at, 0);
  temp_folder::Put(tmp + "swapped.sol", std::string(file.bytes.begin(), file.bytes.end()));

  TreeHandle tree = nullptr;
  ASSERT_TRUE(DefineSolTree_SolFile(tree));
  int32_t levels = 3, sizes[8] = {};
  void* root = nullptr;
  // Load returns 0 on success; otherwise Error_Tree tells why.
  ASSERT_EQ(0, Load_TreeFiles("swapped.sol", nullptr, tree, levels, sizes, root)) << Error_Tree;
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(1, static_cast<SolutionRoot*>(root)->Version);
  EXPECT_STREQ("old base", static_cast<SolutionRoot*>(root)->BaseFileName);
  auto* sol = static_cast<SolutionEntry*>(Get_Tree(root, 1));
  ASSERT_NE(nullptr, sol);
  EXPECT_EQ(17, sol->SolutionIndex);
  auto* chem = static_cast<ChemicalEntry*>(Get_Tree(sol, 1));
  ASSERT_NE(nullptr, chem);
  EXPECT_EQ(0.5, chem->Concentration);
  EXPECT_STREQ("NaCl", chem->ChemicalName);
  ResetDefaults_Hooks();
  // The swap met during the load is reported as one line.
  TreeLoadResult_SolFile();
  ASSERT_EQ(1u, DefaultLines_Hooks.size());
  EXPECT_EQ(" Solution Base swapped. ", DefaultLines_Hooks[0]);

  // Stored again, the root is the present form in the host's order.
  ASSERT_EQ(0, Store_TreeFiles("again.sol", nullptr, tree, true)) << Error_Tree;
  std::string again = temp_folder::Slurp(tmp + "again.sol");
  int32_t version;
  // Offset 20 is where the root starts, behind the tag, the level count and the three sizes. It
  // now holds a 32-bit 1000 in the host's order, with the name at 24.
  std::memcpy(&version, again.data() + 20, 4);
  EXPECT_EQ(1000, version);
  EXPECT_EQ("old base", std::string(again.data() + 24));
  // The tree made by DefineSolTree_SolFile is shut down by the test.
  Shutdown_Tree(tree);
}

TEST_F(SolutionFileTest, DefaultRootTakesTheBaseFileName) {
  char saved[256];
  // The global setting is saved here and restored at the end.
  std::memcpy(saved, Settings_Setup.SolBaseFile, sizeof saved);
  std::memset(Settings_Setup.SolBaseFile, 0, sizeof saved);
  // The base name is 100 characters, and only the root's 80-byte capacity is copied, with no
  // terminator.
  std::memset(Settings_Setup.SolBaseFile, 'p', 100);
  SolutionRoot r;
  // The 0x11 fill shows that the version is set rather than left as it was.
  std::memset(&r, 0x11, sizeof r);
  DefaultSolRoot_SolFile(r);
  EXPECT_EQ(1000, r.Version);
  EXPECT_EQ(0, std::memcmp(r.BaseFileName, std::string(80, 'p').data(), 80));
  std::strcpy(Settings_Setup.SolBaseFile, "a.sol");
  DefaultSolRoot_SolFile(r);
  EXPECT_STREQ("a.sol", r.BaseFileName);
  std::memcpy(Settings_Setup.SolBaseFile, saved, sizeof saved);
}

}  // namespace
