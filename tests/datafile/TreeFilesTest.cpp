// The tree files of a data file: separate files written and appended to as
// "FileFlush" asks, packing into the bundle behind the samples (byte-exact
// with the separate files, header written last, fallbacks), the recovery
// dialog of a failed store, versions of tree files, and replacing a trace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "core/Bytes.h"
#include "tests/datafile/TreeFileFixture.h"

namespace {

using temp_folder::Exists;
using temp_folder::Put;
using temp_folder::Slurp;

// Fixture for the tree-file tests. It counts calls of the data-file update hook and has helpers
// that read the bundle header and write tree files holding only a version.
class TreeFilesTest : public TreeFileFixture {
 protected:
  // Kept in a static so the captureless CountUpdate can reach it and be assigned to the hook.
  // SetUp sets it back to 0, so each test counts only its own updates.
  static inline int updates = 0;
  static void CountUpdate() { ++updates; }

  void SetUp() override {
    TreeFileFixture::SetUp();
    updates = 0;
    // Installed after the base SetUp, so every test starts with this hook in place and the counter
    // at zero.
    DataFileUpdated_DataHooks = CountUpdate;
  }

  // EXPECT rather than ASSERT, so a failed read still returns the zero-initialised header and the
  // test continues with failing comparisons.
  BundleHeader Header() {
    BundleHeader h{};
    EXPECT_TRUE(ReadHeader_DataFile(h, t.DataFile, false, false));
    return h;
  }

  // A tree file holding only a root of 4 bytes, the int32 version.
  void PutVersionFile(const char* extension, const std::string& rootBytes, bool bigEndian = false) {
    // Writes v in the requested writer's byte order. It swaps only when that order differs from
    // the host's. Example: on a little-endian host with bigEndian true, the condition true == true
    // holds and v is swapped.
    auto i32 = [&](int32_t v) {
      std::string b(4, '\0');
      if (bigEndian == IsLittleEndian()) v = SwappedInt32_Bytes(v);
      std::memcpy(b.data(), &v, 4);
      return b;
    };
    // Only the four integers are reordered. rootBytes are copied raw, so callers must pass the
    // root already in the writer's byte order.
    Put(At(extension), i32(Magic_TreeFiles) + i32(1) + i32(4) + rootBytes + i32(0));
  }
  // Host byte order with no swap, for version files written in the host's own order.
  static std::string Int32(int32_t v) {
    std::string b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
  }
};

// OpenNew(1000) makes a fresh data file. The first series has 2 sweeps of 2 traces. Appending its
// last sweep writes every tree that holds entries.
TEST_F(TreeFilesTest, AfterSeriesTheFirstSeriesWritesAllTreesAndLaterSeriesAreAppended) {
  OpenNew(1000);
  SeriesRecord* first = AddSeries(FirstGroup(), 2, 2);
  AppendSweep_FileIO(FirstGroup(), first, LastSweep(first), false);
  for (const char* e : {".pul", ".pgf", ".amp", ".mrk"}) EXPECT_TRUE(Exists(At(e))) << e;
  EXPECT_FALSE(Exists(At(".onl")));  // the analysis tree holds nothing
  // Entry counts per level of the tree: 1, 1, one series, its 2 sweeps and their 4 traces.
  EXPECT_EQ(Levels(At(".pul")), (std::vector<int32_t>{1, 1, 1, 2, 4}));
  // Exactly one update so far, from the single append.
  EXPECT_EQ(updates, 1);

  for (int32_t k = 2; k <= 3; ++k) {
    SeriesRecord* later = AddSeries(FirstGroup(), 1, 3);
    AppendSweep_FileIO(FirstGroup(), later, LastSweep(later), false);
    // Each later series adds 1 sweep of 3 traces. Worked for k = 3: there are 3 series, 2 + 2 = 4
    // sweeps and 4 + 3·2 = 10 traces.
    EXPECT_EQ(Levels(At(".pul")), (std::vector<int32_t>{1, 1, k, 2 + (k - 1), 4 + 3 * (k - 1)}));
    EXPECT_EQ(Levels(At(".pgf"))[1], k);  // its stimulus sequence
    EXPECT_EQ(Levels(At(".amp"))[1], k);  // its amplifier record
  }
  // One update per appended series, three in all.
  EXPECT_EQ(updates, 3);
  // If anything was logged, the last line must not report an error.
  EXPECT_TRUE(DefaultLines_Hooks.empty() ||
              DefaultLines_Hooks.back().find("Error") == std::string::npos);
}

// Appends are ignored when storing is off, when every record is null, or when the sweep is
// missing. So no ".pul" file may appear.
TEST_F(TreeFilesTest, AppendingNeedsStoringAndAllRecords) {
  OpenNew();
  SeriesRecord* series = AddSeries(FirstGroup(), 1, 1);
  s.StoreData = false;
  AppendSweep_FileIO(FirstGroup(), series, LastSweep(series), false);
  // The all-null call must return without touching any file.
  AppendSweep_FileIO(nullptr, nullptr, nullptr, false);
  s.StoreData = true;
  AppendSweep_FileIO(FirstGroup(), series, nullptr, false);
  EXPECT_FALSE(Exists(At(".pul")));
  char message[128] = {};
  // CheckAppend_FileIO refuses a null target and writes the reason into the caller's buffer.
  EXPECT_FALSE(CheckAppend_FileIO(nullptr, series, message));
  EXPECT_STREQ(message, "CheckAppend: target = nil");
}

TEST_F(TreeFilesTest, ReplacedTraceReachesTheDataTreeFile) {
  OpenNew();
  SeriesRecord* series = AddSeries(FirstGroup(), 1, 1);
  // A whole store first, so ".pul" exists for ReplaceTrace_FileIO to patch.
  ASSERT_TRUE(DoStoreTreeFiles_FileIO(false));
  // Children are numbered from 1, so this is the first trace of the last sweep.
  auto* trace = static_cast<TraceRecord*>(Get_Tree(LastSweep(series), 1));
  const std::string before = Slurp(At(".pul"));
  trace->YMin = -1.25;
  ReplaceTrace_FileIO(trace);
  const std::string after = Slurp(At(".pul"));
  // The trace is rewritten in place: same length, different bytes. The last check below shows the
  // patched bytes equal a full store.
  ASSERT_EQ(before.size(), after.size());
  EXPECT_NE(before, after);
  // A whole store of the same tree gives the same bytes.
  ASSERT_TRUE(DoStoreTreeFiles_FileIO(false));
  EXPECT_EQ(Slurp(At(".pul")), after);
}

TEST_F(TreeFilesTest, AnOpenFileWithoutANameStoresNoTreeInTheDefaultFolder) {
  OpenNew();
  AddSeries(FirstGroup(), 1, 1);
  // An empty first character makes the open data file nameless.
  t.FilePath[0] = 0;
  char exe[PATH_MAX] = {};
  // The buffer is zeroed and readlink gets one byte less than its size, so the path stays
  // NUL-terminated. /proc/self/exe ties this check to Linux.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  // The executable's folder, keeping the trailing '/'. Appending an extension then names a file
  // directly beside the program.
  const std::string home = std::string(exe).substr(0, std::string(exe).rfind('/') + 1);
  // What a bare name would reach: beside the program and in the current
  // folder. Nothing there may appear or change.
  auto stamps = [&] {
    // The empty folder string gives bare names such as ".pul", which resolve in the current
    // folder.
    std::vector<std::string> seen;
    for (const std::string& folder : {home, std::string()})
      for (const char* e : {".pul", ".pgf", ".amp", ".mrk"}) {
        struct stat st{};
        // "-" marks a missing file. Otherwise the stamp joins the nanosecond modification time and
        // the size, so any write or creation changes it.
        seen.push_back(stat((folder + e).c_str(), &st) != 0
                           ? std::string("-")
                           : std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "/" +
                                 std::to_string(st.st_size));
      }
    return seen;
  };
  const std::vector<std::string> before = stamps();
  // The store must fail and must leave both folders exactly as they were. The last logged line
  // gives the reason.
  EXPECT_FALSE(DoStoreTreeFiles_FileIO(false));
  EXPECT_EQ(stamps(), before);
  ASSERT_FALSE(DefaultLines_Hooks.empty());
  EXPECT_NE(DefaultLines_Hooks.back().find("the data file has no name"), std::string::npos)
      << DefaultLines_Hooks.back();
}

TEST_F(TreeFilesTest, ClosingWithBundlePacksTreesBehindTheSamplesAndDeletesTheFiles) {
  // OpenNew(4000) puts 4000 sample bytes behind the 256-byte header. This is the origin of the 256
  // and 4256 checked below.
  OpenNew(4000);
  AddSeries(FirstGroup(), 2, 2);
  // A plain store first captures the separate files' exact bytes for comparison after packing.
  ASSERT_TRUE(DoStoreTreeFiles_FileIO(false));
  const std::string pul = Slurp(At(".pul"));
  const std::string pgf = Slurp(At(".pgf"));
  const std::string amp = Slurp(At(".amp"));
  Settings_Setup.UseBundle = true;
  // With UseBundle set, the closing store packs the trees into the data file and removes the
  // separate files.
  ASSERT_TRUE(DoStoreTreeFiles_FileIO(true));

  for (const char* e : {".pul", ".pgf", ".amp", ".mrk", ".onl"}) EXPECT_FALSE(Exists(At(e))) << e;
  const BundleHeader h = Header();
  EXPECT_STREQ(h.Signature, "DAT2");
  EXPECT_EQ(h.Items, 10);
  // Item 0 is the samples themselves: they start right after the 256-byte header and are 4000
  // bytes long.
  EXPECT_EQ(h.BundleItems[0].Start, 256);
  EXPECT_EQ(h.BundleItems[0].Length, 4000);
  const std::string file = Slurp(path);
  // Each tree part must start where the previous part ends. The first starts at 256 + 4000 = 4256.
  // Each part's bytes must match the separate file captured before packing.
  int32_t end = 4256;
  for (auto [index, bytes, ext] : {std::tuple{1, &pul, ".pul"}, std::tuple{2, &pgf, ".pgf"},
                                   std::tuple{3, &amp, ".amp"}}) {
    const BundleItem& item = h.BundleItems[index];
    EXPECT_EQ(item.Start, end) << ext;
    EXPECT_STREQ(item.Extension, ext);
    EXPECT_EQ(file.substr(static_cast<size_t>(item.Start), static_cast<size_t>(item.Length)), *bytes) << ext;
    end = item.Start + item.Length;
  }
  EXPECT_GT(h.BundleItems[7].Length, 0);  // markers
  EXPECT_EQ(h.BundleItems[9].Start, 0);   // no analysis entries: no ".onl" item
  EXPECT_EQ(h.BundleItems[9].Length, 0);
  // Summed in 64 bits, so an entry near the int32 limit cannot wrap and pass the check by
  // accident.
  for (int32_t i = 0; i < 10; ++i)
    EXPECT_LE(int64_t{h.BundleItems[i].Start} + h.BundleItems[i].Length, int64_t(file.size())) << i;
  // The packed ".pul" part, read at its offset, has the same entry counts as a freshly written
  // ".pul" file.
  EXPECT_EQ(Levels(path, h.BundleItems[1].Start), (std::vector<int32_t>{1, 1, 1, 2, 4}));
}

TEST_F(TreeFilesTest, NotebookGoesIntoTheBundleWhenStoredAutomatically) {
  // A static, so the captureless hook below can use it and still convert to the hook's function
  // type.
  static const std::string text = "line one\nline two\n";
  // The hook writes the text at the offset it is given and reports its length. The bundle item
  // must then point at exactly these bytes.
  StoreNotebookItem_DataHooks = [](IOHandle& file, int32_t position, int32_t& length) {
    length = static_cast<int32_t>(text.size());
    int32_t n = length;
    return SetPosition_IOBytes(file, 0, position) && Write_IOBytes(file, n, text.data());
  };
  Settings_Setup.NotebookAutoStore = true;
  Settings_Setup.UseBundle = true;
  OpenNew(10);
  AddSeries(FirstGroup(), 1, 1);
  ASSERT_TRUE(DoStoreTreeFiles_FileIO(true));
  const BundleHeader h = Header();
  const BundleItem& item = h.BundleItems[NotebookItem_DataFile];
  EXPECT_STREQ(item.Extension, ".txt");
  EXPECT_EQ(Slurp(path).substr(static_cast<size_t>(item.Start), static_cast<size_t>(item.Length)), text);
}

TEST_F(TreeFilesTest, FailedPackingFallsBackToSeparateFilesAndKeepsTheHeaderPlain) {
  // Two ways packing can fail. In both, the store still succeeds, the trees stay separate files,
  // and the header stays "DAT1". A startPosition of 0 keeps the real end of the samples. INT32_MAX
  // - 64 pushes the ".pul" part past the 2 GB limit of int32 offsets.
  struct Case {
    const char* name;
    int32_t startPosition;  // 0: the samples' real end
    bool notebookFails;
    const char* line;
  } cases[] = {
      {"notebook item fails", 0, true, nullptr},
      {"trees would pass 2 GB", INT32_MAX - 64, false,
       "Bundle: the \".pul\"-part would end beyond 2 GB; the trees stay separate files."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hooks and settings are reset per case, so the first case's failing notebook and logs do not
    // leak into the second.
    ResetDefaults_Hooks();
    Settings_Setup.UseBundle = true;
    Settings_Setup.NotebookAutoStore = c.notebookFails;
    NotebookStoreProc failing = [](IOHandle&, int32_t, int32_t& length) {
      length = 0;
      return false;
    };
    // The failing hook is installed only for the notebook case. The other case has no notebook
    // hook.
    StoreNotebookItem_DataHooks = c.notebookFails ? failing : nullptr;
    OpenNew(100);
    // A series is added only when the group is empty, so a case that finds trees left from before
    // does not stack more series.
    if (Entries_Tree(FirstGroup()) == 0) AddSeries(FirstGroup(), 1, 1);
    if (c.startPosition) t.StartPosition = c.startPosition;
    // The file size before the store. In the 2 GB case nothing may be written behind the samples.
    const int64_t before = static_cast<int64_t>(Slurp(path).size());
    EXPECT_TRUE(DoStoreTreeFiles_FileIO(true));
    EXPECT_TRUE(Exists(At(".pul")));
    EXPECT_TRUE(Exists(At(".pgf")));
    EXPECT_STREQ(Header().Signature, "DAT1");
    EXPECT_EQ(DefaultAlerts_Hooks.back(), "Data stored, but combining to bundle file failed !");
    if (c.line) {
      EXPECT_NE(std::find(DefaultLines_Hooks.begin(), DefaultLines_Hooks.end(), c.line),
                DefaultLines_Hooks.end());
      EXPECT_EQ(static_cast<int64_t>(Slurp(path).size()), before);  // nothing written behind
    }
    // Closed per case, so the next OpenNew starts from a closed data file.
    Close_IOBytes(t.DataFile);
  }
}

TEST_F(TreeFilesTest, ReopenedBundleIsTurnedPlainBeforeItsTreesAreRewritten) {
  OpenNew(50);
  AddSeries(FirstGroup(), 1, 1);
  Settings_Setup.UseBundle = true;
  ASSERT_TRUE(DoStoreTreeFiles_FileIO(true));
  // After packing, the open file is of the bundled kind.
  ASSERT_EQ(t.FileKind, Dat2Kind_DataFile);
  // While writable again, a plain store leaves a plain header behind.
  ASSERT_TRUE(DoStoreTreeFiles_FileIO(false));
  EXPECT_STREQ(Header().Signature, "DAT1");
  EXPECT_EQ(Header().Items, 0);
  EXPECT_TRUE(Exists(At(".pul")));
  ASSERT_TRUE(DoStoreTreeFiles_FileIO(true));
  EXPECT_STREQ(Header().Signature, "DAT2");
}

// A folder occupying the ".pul" name makes every store of that tree fail. The cases check what the
// recovery dialog offers: nothing when not interactive, abort on answer 1, a new path on answer 2,
// and a new question when the chooser returns an empty path.
TEST_F(TreeFilesTest, FailedStoreOffersAbortOrNewPath) {
  struct Case {
    const char* name;
    bool interactive;
    std::vector<int32_t> answers;
    std::vector<std::string> paths;
    bool stored;
    size_t questions;
  } cases[] = {
      {"not interactive", false, {}, {}, false, 0},
      {"abort", true, {1}, {}, false, 1},
      {"new path", true, {2}, {"other.pul"}, true, 1},
      {"cancelled chooser asks again", true, {2, 2}, {"", "other.pul"}, true, 2},
  };
  OpenNew();
  AddSeries(FirstGroup(), 1, 1);
  ASSERT_EQ(0, mkdir(At(".pul").c_str(), 0755));  // the name is taken by a folder
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDefaults_Hooks();
    Forget();
    ::remove((tmp + "other.pul").c_str());
    s.Interactive = c.interactive;
    // Each answer is queued with its path, if the case has one. An empty path stands for a
    // cancelled chooser.
    for (size_t k = 0; k < c.answers.size(); ++k) {
      QueueChoice_Test(c.answers[k]);
      if (k < c.paths.size()) QueueFile_Test(c.paths[k].empty() ? "" : tmp + c.paths[k]);
    }
    EXPECT_EQ(StoreTree_FileIO(StrIn::C(path.c_str()), t.PulsedTree, PulExtension_FileIO), c.stored);
    EXPECT_EQ(Questions().size(), c.questions);
    // Whatever the outcome, the first logged line reports the failed ".pul" store.
    EXPECT_EQ(DefaultLines_Hooks.at(0).rfind("Error storing \".pul\"-file: ", 0), 0u);
    // Only a successful store through the new path creates "other.pul". The file is removed before
    // each case so this check sees that case alone.
    EXPECT_EQ(Exists(tmp + "other.pul"), c.stored);
  }
  // The whole store still fails because ".pul" stays blocked, yet the other trees are written.
  EXPECT_FALSE(DoStoreTreeFiles_FileIO(false));  // the other trees are still written
  EXPECT_TRUE(Exists(At(".pgf")));
}

TEST_F(TreeFilesTest, VersionsOfTreeFiles) {
  // Four root bytes with the pair in host order. With the flag true, ReadVersion_FileIO returns 9.
  // With it false, the same bytes do not read as 9, so the flag changes how the root is read.
  const std::string nine16 = IsLittleEndian() ? std::string("\x09\x00\xff\x7f", 4)
                                              : std::string("\x00\x09\xff\x7f", 4);
  PutVersionFile(".pgf", nine16);
  EXPECT_EQ(ReadVersion_FileIO(StrIn::C(At(".pgf").c_str()), true), 9);
  EXPECT_NE(ReadVersion_FileIO(StrIn::C(At(".pgf").c_str()), false), 9);
  // The file is written in big-endian order. Reading it still yields the right values, so the
  // reader detects the writer's byte order.
  PutVersionFile(".pgf", std::string("\x00\x00\x03\xe8", 4), true);  // 1000 from a big-endian writer
  EXPECT_EQ(ReadVersion_FileIO(StrIn::C(At(".pgf").c_str()), true), 1000);
  PutVersionFile(".pgf", std::string("\x00\x09\x7f\xff", 4), true);  // 9 in 16 bits, big-endian
  EXPECT_EQ(ReadVersion_FileIO(StrIn::C(At(".pgf").c_str()), true), 9);

  ResetDefaults_Hooks();
  // A missing file reads as -1. It produces one log line starting with "## " and quoting the full
  // path, and an alert that names only the file's base name.
  EXPECT_EQ(ReadVersion_FileIO(StrIn::C(At(".sol").c_str()), true), -1);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0].rfind("## ", 0), 0u);
  EXPECT_NE(DefaultLines_Hooks[0].find("\"" + At(".sol") + "\". ## "), std::string::npos);
  EXPECT_EQ(DefaultAlerts_Hooks.at(0).rfind("Error opening \"Exp.sol\": ", 0), 0u);
  // Two bytes, shorter than the tree header, also read as -1.
  Put(At(".mrk"), "Tr");  // truncated
  EXPECT_EQ(ReadVersion_FileIO(StrIn::C(At(".mrk").c_str()), true), -1);

  // Only the pair ".pgf" 9 with ".pul" 1000 fails; the reverse pair passes. Only 8/8 sets
  // version8. It starts true each time, so the false results show the call clears it.
  struct Case {
    int32_t pgf, pul;
    bool passes, version8;
    const char* alert;
  } cases[] = {
      {1000, 1000, true, false, nullptr},
      {1000, 9, true, false, nullptr},
      {9, 9, true, false, nullptr},
      {9, 1000, false, false, "\"pul\"-file and \"pgf\"-file have different versions!"},
      {8, 8, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pgf) + "/" + std::to_string(c.pul));
    ResetDefaults_Hooks();
    Forget();
    PutVersionFile(".pgf", Int32(c.pgf));
    PutVersionFile(".pul", Int32(c.pul));
    char p[256] = {};
    // p starts as the data file's path and must come back as the ".pul" path.
    Assign_Strings(p, StrIn::C(path.c_str()));
    bool v8 = true;
    EXPECT_EQ(CheckTreeVersions_FileIO(p, v8, false), c.passes);
    EXPECT_EQ(v8, c.version8);
    EXPECT_EQ(std::string(p), At(".pul"));
    if (c.alert) {
      EXPECT_EQ(DefaultAlerts_Hooks, std::vector<std::string>{c.alert});
    }
  }
  // Opened for writing, an amplifier tree file must be of version 1000.
  PutVersionFile(".pgf", Int32(1000));
  PutVersionFile(".pul", Int32(1000));
  PutVersionFile(".amp", Int32(9));
  char p[256] = {};
  Assign_Strings(p, StrIn::C(path.c_str()));
  bool v8 = false;
  // With the amplifier file at version 9, the check fails when opening for writing and passes when
  // only reading.
  EXPECT_FALSE(CheckTreeVersions_FileIO(p, v8, true));
  EXPECT_TRUE(CheckTreeVersions_FileIO(p, v8, false));
}

TEST_F(TreeFilesTest, DeletingRemovesEveryCompanionButKeepsTheDataFileUnlessAsked) {
  // Every companion extension plus the data file itself gets a one-byte file.
  for (const char* e : {".pul", ".pgf", ".amp", ".sol", ".onl", ".ana", ".mrk", ".mth", ".txt", ".dat"})
    Put(At(e), "x");
  // With the flag false, the companions go and the data file stays. With it true, the data file is
  // removed as well.
  DeleteAllFiles_FileIO(StrIn::C(path.c_str()), false);
  for (const char* e : {".pul", ".pgf", ".amp", ".sol", ".onl", ".ana", ".mrk", ".mth", ".txt"})
    EXPECT_FALSE(Exists(At(e))) << e;
  EXPECT_TRUE(Exists(path));
  DeleteAllFiles_FileIO(StrIn::C(path.c_str()), true);
  EXPECT_FALSE(Exists(path));
}

}  // namespace
