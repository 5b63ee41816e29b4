/*
 * Tests the stimulus pool's default records and how pool files are stored, loaded, converted,
 * merged and picked at start-up. Test files are made in two ways. WritePool builds a tree with the
 * stimulus file converters and stores it through the tree library. OldPool and SwappedPool
 * assemble bytes field by field with Layout. Modal answers are queued with QueueButton_PModal or
 * QueueAnswer_PModal before the call that asks, and alert texts are read back after it. The data
 * dialogs are installed after the pool fixture's SetUp and removed before its TearDown.
 */
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "DataDialogsForTest.h"
#include "datafile/StimFile.h"
#include "tests/records/Layout.h"
#include "tests/pgf_editor/PoolFixture.h"
#include "tests/Slowdown.h"

namespace {

using temp_folder::Exists;
using temp_folder::Put;
using temp_folder::Slurp;

// memcpy reads the four bytes in host order without needing an aligned address.
int32_t Int32At(const std::string& bytes, size_t offset) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

class PgfPoolTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    dialogs.Install(false);
  }
  void TearDown() override {
    dialogs.Remove();
    PoolFixture::TearDown();
  }
  DataDialogsForTest dialogs;

  // Writes a pool file of the given sequence names (none: a root alone)
  // with root version and first parameter name as given.
  void WritePool(const std::string& path, std::vector<const char*> names, int32_t version = 1000,
                 const char* firstName = "") {
    // The tree has the pool's level count and the stimulus file converters, so the stored file has
    // the pool's own layout.
    TreeHandle tree = Define_Tree("WritePool.VR", kLevels_Stim, RamSizes_Stim, FileSizes_StimFile,
                                  FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
    ASSERT_NE(tree, nullptr);
    auto* root = static_cast<StimRoot*>(Create_Tree(tree, nullptr));
    FillDefaultRoot_PgfPool(root);
    Assign_Strings(root->ParamNames[0], StrIn::C(firstName));
    for (const char* n : names) GenDefStimulus_PgfPool(tree, root, StrIn::C(n));
    ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, true), 0);
    Shutdown_Tree(tree);
    // The header is six words: a magic word, the level count and four level sizes. That puts the
    // root's first word at byte 24.
    if (version != 1000) {
      // The root's version is its first word, after the header of 4 levels.
      std::string bytes = Slurp(path);
      std::memcpy(bytes.data() + 24, &version, 4);
      Put(path, bytes);
    }
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= SeqCount(); ++i) out.emplace_back(Seq(i)->EntryName);
    return out;
  }
};

TEST_F(PgfPoolTest, NewRecordsGetTheirDefaults) {
  StimRoot root;
  // Filling with 0x5A first makes any field left unset by FillDefaultRoot_PgfPool show up in the
  // checks.
  std::memset(&root, 0x5A, sizeof root);
  State_StimBase.MaxSamplePoints = 123456;
  Assign_Strings(TextVersion_StimBase, "0123456789012345678901234567890123456789");
  FillDefaultRoot_PgfPool(&root);
  EXPECT_EQ(root.Version, 1000);
  EXPECT_EQ(root.MaxSamplePoints, 123456);
  EXPECT_EQ(root.ExtendedParams, 1);
  // The 40-character version text is cut to 31 characters.
  EXPECT_EQ(std::string(root.VersionName), "0123456789012345678901234567890");
  EXPECT_EQ(root.ParamNames[9][0], 0);
  EXPECT_EQ(root.ParamValues[7][9], 0.0);

  Stimulation s;
  FillDefaultStimulation_PgfPool(&s, "A name longer than thirty-two characters");
  // The name is also cut to 31 characters.
  EXPECT_EQ(std::string(s.EntryName), "A name longer than thirty-two c");
  EXPECT_EQ(s.SampleInterval, 0.00005);
  EXPECT_EQ(s.LeakDelay, 0.01);
  EXPECT_EQ(s.NumberSweeps, 1);
  EXPECT_EQ(s.NumberOfLeaks, 4);
  EXPECT_TRUE(s.NoStartWait);
  EXPECT_TRUE(s.IsValid);
  EXPECT_EQ(s.Averages, 0);

  // A new segment lasts 10 ms, or twice a sample interval that is longer.
  struct Case {
    double interval;
    bool withSequence;
    double duration;
  } cases[] = {{0.010, true, 0.020}, {0.005, true, 0.010}, {0.010, false, 0.010}, {0.001, true, 0.010}};
  for (const Case& c : cases) {
    s.SampleInterval = c.interval;
    StimSegment g;
    FillDefaultStimSegment_PgfPool(c.withSequence ? &s : nullptr, &g);
    EXPECT_DOUBLE_EQ(g.Duration, c.duration) << c.interval << c.withSequence;
    EXPECT_EQ(g.StoreKind, 1);
    EXPECT_EQ(g.DurationIncMode, 5);
    EXPECT_EQ(g.DeltaVFactor, 1.0);
    EXPECT_EQ(g.DeltaTFactor, 1.0);
  }

  // The channel's inputs and outputs follow the edition.
  for (ProgramKind kind : {ProgramKind(2), ProgramKind(3)}) {
    ProgramKind_StimBase = kind;
    StimChannel c;
    FillDefaultChannel_PgfPool(&c);
    EXPECT_EQ(c.DacMode, 1);
    EXPECT_EQ(c.AdcMode, 1);
    // Kind 3 uses channel 0 for both DA and AD and clears StimFlags. Other kinds use DA 2, AD 3
    // and StimFlags 1.
    EXPECT_EQ(c.DacChannel, kind == 3 ? 0 : 2);
    EXPECT_EQ(c.AdcChannel, kind == 3 ? 0 : 3);
    EXPECT_EQ(c.StimFlags, kind == 3 ? 0 : 1);
    EXPECT_STREQ(c.DacUnit, "V");
    EXPECT_STREQ(c.AdcUnit, "A");
    EXPECT_EQ(c.LeakSize, 0.25);
    EXPECT_EQ(c.LeakHold, -0.12);
    EXPECT_EQ(c.SineAmplitude, 0.01);
    EXPECT_EQ(c.ChirpAmplitude, 0.01);
    EXPECT_TRUE(c.StoreAdc);
    EXPECT_TRUE(c.IsFixed);
  }
  FillDefaultChannel_PgfPool(nullptr);  // ignored
}

TEST_F(PgfPoolTest, DefaultPoolStoresAndLoadsByteForByte) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  ASSERT_EQ(SeqCount(), 1);
  EXPECT_STREQ(Seq(1)->EntryName, "Test");
  ASSERT_EQ(Entries_Tree(Seq(1)), 1);
  EXPECT_EQ(Entries_Tree(Get_Tree(Seq(1), 1)), 3);
  EXPECT_STREQ(PgfPoolRoot_PgfBase->ParamNames[0], "p1");
  EXPECT_STREQ(PgfPoolRoot_PgfBase->ParamNames[9], "p10");

  State_StimBase.PgfChanged = true;
  ASSERT_TRUE(Save_PgfPool());
  EXPECT_FALSE(State_StimBase.PgfChanged);
  const std::string bytes = Slurp(File("pool.pgf"));
  // Header, then root, sequence, channel and three segments, each block
  // followed by its count of children.
  ASSERT_EQ(bytes.size(), 24u + 1148 + 252 + 404 + 3 * 84);
  EXPECT_EQ(Int32At(bytes, 0), 0x54726565);
  EXPECT_EQ(Int32At(bytes, 4), 4);
  EXPECT_EQ(Int32At(bytes, 8), 1144);
  // Words 2 to 5 of the header are the level sizes; the first and last are checked here.
  EXPECT_EQ(Int32At(bytes, 20), 80);
  EXPECT_EQ(Int32At(bytes, 24), 1000);    // root version
  // Byte 64 is offset 40 inside the root, the same offset SwappedPool fills with 500000.
  EXPECT_EQ(Int32At(bytes, 64), 500000);  // maximum sample points
  EXPECT_EQ(Int32At(bytes, 24 + 1144), 1);
  // The sequence's name starts four bytes into its block and ends with a zero byte.
  EXPECT_EQ(bytes.compare(24 + 1148 + 4, 5, std::string("Test\0", 5)), 0);

  Shutdown_PgfPool();
  ASSERT_TRUE(Load_PgfPool());
  ASSERT_EQ(SeqCount(), 1);
  Assign_Strings(Settings_Setup.PgfFile, StrIn::C(File("again.pgf").c_str()));
  // Storing the reloaded pool under a new name must give exactly the first file's bytes.
  ASSERT_TRUE(Save_PgfPool());
  EXPECT_EQ(Slurp(File("again.pgf")), bytes);
  // Across store, load and store, the only hook calls are one parameter update and one file-opened
  // note with the loaded path.
  EXPECT_EQ(Calls_PgfHooks, (std::vector<std::string>{"UpdateParams", "FileOpened " + File("pool.pgf")}));
}

TEST_F(PgfPoolTest, FirstParameterNameDecidesWhetherTheLoaderNamesThem) {
  for (const char* first : {"", "Volts"}) {
    WritePool(File("pool.pgf"), {"A"}, 1000, first);
    ASSERT_TRUE(Load_PgfPool()) << first;
    // An empty first name makes the loader give all parameters the names p1 to p10. Any other name
    // is kept, and the other names stay empty.
    EXPECT_STREQ(PgfPoolRoot_PgfBase->ParamNames[0], *first ? "Volts" : "p1");
    EXPECT_STREQ(PgfPoolRoot_PgfBase->ParamNames[9], *first ? "" : "p10");
  }
}

TEST_F(PgfPoolTest, TheChartEditionLoadsWithoutStimScale) {
  WritePool(File("pool.pgf"), {"A", "B"});
  for (ProgramKind kind : {ProgramKind(2), ProgramKind(3)}) {
    ProgramKind_StimBase = kind;
    ASSERT_TRUE(Load_PgfPool());
    for (int32_t i = 1; i <= 2; ++i)
      EXPECT_EQ(static_cast<StimChannel*>(Get_Tree(Seq(i), 1))->StimFlags, kind == 3 ? 0 : 1) << int(kind);
  }
}

TEST_F(PgfPoolTest, AFailedLoadKeepsThePoolTheFileNameAndTheFlag) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  Add("Second");
  StimRoot* root = PgfPoolRoot_PgfBase;
  State_StimBase.PgfChanged = true;
  ActiveSeqIndex_PgfBase = 2;

  const std::string good = File("good.pgf");
  WritePool(good, {"X"});
  const std::string full = Slurp(good);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no sequence", ""},
      {"truncated", full.substr(0, 700)},
      {"cut in a segment", full.substr(0, full.size() - 30)},
      {"foreign", std::string(3000, 'x')},
      {"empty", std::string()},
  };
  WritePool(File("noseq.pgf"), {});
  // This case's bytes are filled in only after its file has been written.
  cases[0].bytes = Slurp(File("noseq.pgf"));
  for (const Case& c : cases) {
    const std::string path = File("bad.pgf");
    Put(path, c.bytes);
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C(path.c_str()));
    // A failed load leaves the same root record, both sequences, the changed flag, the selection
    // and the file name as they were.
    EXPECT_FALSE(Load_PgfPool()) << c.what;
    EXPECT_EQ(PgfPoolRoot_PgfBase, root) << c.what;
    EXPECT_EQ(SeqCount(), 2) << c.what;
    EXPECT_TRUE(State_StimBase.PgfChanged) << c.what;
    EXPECT_EQ(ActiveSeqIndex_PgfBase, 2) << c.what;
    EXPECT_EQ(std::string(Settings_Setup.PgfFile), path) << c.what;
  }
  // Versions 0 and 7 are refused unless converted; unanswered, "Skip".
  for (int32_t version : {0, 7}) {
    WritePool(File("old.pgf"), {"X"}, version);
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C(File("old.pgf").c_str()));
    EXPECT_FALSE(Load_PgfPool()) << version;
    EXPECT_EQ(PgfPoolRoot_PgfBase, root);
  }
  // A three-level tree is no pool file.
  TreeHandle t = Define_Tree("Shallow.VR", 3, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                             RamToFile_StimFile, RecordInit_StimFile);
  auto* r = static_cast<StimRoot*>(Create_Tree(t, nullptr));
  FillDefaultRoot_PgfPool(r);
  FillDefaultStimulation_PgfPool(static_cast<Stimulation*>(Create_Tree(t, r)), "S");
  ASSERT_EQ(Store_TreeFiles(StrIn::C(File("shallow.pgf").c_str()), nullptr, t, true), 0);
  Shutdown_Tree(t);
  // Refusing a tree with the wrong level count writes a notebook line that starts with "## ".
  Assign_Strings(Settings_Setup.PgfFile, StrIn::C(File("shallow.pgf").c_str()));
  Notebook();
  EXPECT_FALSE(Load_PgfPool());
  EXPECT_EQ(PgfPoolRoot_PgfBase, root);
  const auto lines = Notebook();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("## ", 0), 0u) << lines.back();

  // And a good file then replaces the pool.
  Assign_Strings(Settings_Setup.PgfFile, StrIn::C(good.c_str()));
  ASSERT_TRUE(Load_PgfPool());
  EXPECT_EQ(Names(), std::vector<std::string>{"X"});
  // A successful load clears the changed flag and moves the selection back to the first sequence.
  EXPECT_FALSE(State_StimBase.PgfChanged);
  EXPECT_EQ(ActiveSeqIndex_PgfBase, 1);
}

TEST_F(PgfPoolTest, StopCheckingMarksTheRestNotValid) {
  WritePool(File("pool.pgf"), {"s1", "s2", "s3", "s4", "s5"});
  // The lambdas capture nothing so that they can be assigned to the hooks. A static local is
  // visible inside them without capture.
  static std::vector<bool> asked;
  asked.clear();
  CheckStim_PgfHooks = [](TreeHandle, Stimulation* s, bool&, bool, bool) {
    s->IsValid = std::string(s->EntryName) != "s3";
    return s->IsValid;
  };
  CheckSampleInterval_PgfHooks = [](Stimulation*, bool ask, bool&, bool& changed) {
    asked.push_back(ask);
    changed = false;
    return true;
  };
  QueueButton_PModal("Yes");
  ASSERT_TRUE(Load_PgfPool());
  std::vector<bool> valid;
  for (int32_t i = 1; i <= 5; ++i) valid.push_back(Seq(i)->IsValid);
  // s3 fails the check and the answer "Yes" stops the checking, so s3 and every later sequence
  // stay not valid.
  EXPECT_EQ(valid, (std::vector<bool>{true, true, false, false, false}));
  // The sample-interval check still runs for s3 to s5, but with ask false.
  EXPECT_EQ(asked, (std::vector<bool>{true, true, false, false, false}));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Stop checking PGF-file ?"});
}

TEST_F(PgfPoolTest, PointLimitAsksAndTheFirstFailingChannelDecides) {
  WritePool(File("pool.pgf"), {"a", "b"});
  static int32_t looked;
  CheckTimeRange_PgfHooks = [](Stimulation*, StimChannel*, StimChannel*, int32_t& points, StrOut message) {
    ++looked;
    points = 9;
    Assign_Strings(message, "Too many sample points:");
    return false;
  };
  for (const char* answer : {"Don't load", "My risk"}) {
    looked = 0;
    QueueButton_PModal(answer);
    EXPECT_EQ(Load_PgfPool(), std::string(answer) == "My risk");
    // Both sequences would fail, but only one channel is checked. The answer to that one alert
    // decides the whole load: "My risk" loads and "Don't load" refuses.
    EXPECT_EQ(looked, 1);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Too many sample points:"});
  }
}

// A damaged pool whose sequence claims a billion sweeps with a duration
// increment loads, or is refused, at once: no check walks every sweep.
TEST_F(PgfPoolTest, DamagedSweepCountLoadsOrIsRefusedAtOnce) {
  ResetDefaults_PgfHooks();  // the stimulus checks as the program runs them
  TreeHandle tree = Define_Tree("WritePool.VR", kLevels_Stim, RamSizes_Stim, FileSizes_StimFile,
                                FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
  ASSERT_NE(tree, nullptr);
  auto* root = static_cast<StimRoot*>(Create_Tree(tree, nullptr));
  FillDefaultRoot_PgfPool(root);
  GenDefStimulus_PgfPool(tree, root, "Damaged");
  auto* sequence = static_cast<Stimulation*>(Get_Tree(root, 1));
  // A sweep count this large would take far too long to walk sweep by sweep. Eight answers are
  // queued so that no question is left without an answer.
  sequence->NumberSweeps = 1072695808;
  auto* segment = static_cast<StimSegment*>(Get_Tree(Get_Tree(sequence, 1), 2));
  segment->DeltaTIncrement = 1e-6;
  segment->DeltaVIncrement = 1e-3;
  ASSERT_EQ(Store_TreeFiles(StrIn::C(File("pool.pgf").c_str()), nullptr, tree, true), 0);
  Shutdown_Tree(tree);
  for (int32_t i = 0; i < 8; ++i) QueueButton_PModal("Don't load");
  const double start = ThreadProcessorSeconds_Tests();
  Load_PgfPool();
  EXPECT_LT(ThreadProcessorSeconds_Tests() - start, ProcessorBound_Tests(1.0));
}

TEST_F(PgfPoolTest, StoreRefusesAnEmptyPoolAndKeepsTheOldFileOnAWriteError) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  void* only = Seq(1);
  Delete_Tree(PgfPoolTree_PgfBase, only);
  ASSERT_EQ(SeqCount(), 0);
  EXPECT_FALSE(Save_PgfPool());
  EXPECT_EQ(Notebook(), std::vector<std::string>{"PGF Tree not stored: it is empty. "});
  // Storing an empty pool is refused before any file is created.
  EXPECT_FALSE(Exists(File("pool.pgf")));

  // A pool too large for the file size limit fails part-way through.
  ASSERT_TRUE(GenDefPool_PgfPool());
  // 41 sequences of one channel and three segments need about 41 × 908 bytes, well over the
  // 8192-byte limit set below.
  for (int32_t i = 0; i < 40; ++i) Add("More");
  Put(File("pool.pgf"), "old bytes");
  State_StimBase.PgfChanged = true;
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so that writing past the limit fails with an error instead of ending the
  // process. The limit and the signal are restored before any check.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = Save_PgfPool();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(State_StimBase.PgfChanged);
  // The failed store leaves the old file's bytes and the changed flag as they were. It raises one
  // alert that starts with "Error: " followed by a reason.
  EXPECT_EQ(Slurp(File("pool.pgf")), "old bytes");
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Error: ", 0), 0u);
  EXPECT_GT(alerts[0].size(), 7u);
  // The folder holds one entry, pool.pgf, so the store left no temporary file behind.
  EXPECT_EQ(system(("test $(ls -A '" + tmp + "' | wc -l) -eq 1").c_str()), 0);  // no temporary left
}

TEST_F(PgfPoolTest, MergeSkipsMarksInvalidOrRenamesClashingSequences) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  Add("IV");
  WritePool(File("merge.pgf"), {"Test", "IV"});
  // "Skip" for both: nothing copied, still merged.
  State_StimBase.PgfChanged = false;
  QueueFile_Test(File("merge.pgf"));
  QueueButton_PModal("Skip");
  QueueButton_PModal("Skip");
  // The merge counts as done even when every clashing sequence is skipped. It sets the changed
  // flag and records the merged file's name.
  EXPECT_TRUE(Merge_PgfPool());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", "IV"}));
  EXPECT_TRUE(State_StimBase.PgfChanged);
  EXPECT_EQ(std::string(MergeName_PgfPool), File("merge.pgf"));
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"Stimulus name \"Test\" is not unique!",
                                                 "Stimulus name \"IV\" is not unique!"}));
  // "Mark invalid" for the first, a new name (trimmed) for the second.
  QueueFile_Test(File("merge.pgf"));
  QueueButton_PModal("Mark invalid");
  QueueButton_PModal("New Name");
  // Item 4 of the name dialog gets the new name. The surrounding blanks are removed, so the
  // sequence is stored as "IV 2".
  QueueAnswer_PModal(PScriptedAnswer{0, "OK", {{4, "  IV 2 "}}});
  EXPECT_TRUE(Merge_PgfPool());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", "IV", "Test", "IV 2"}));
  // "Mark invalid" still copies the sequence, but with IsValid cleared.
  EXPECT_FALSE(Seq(3)->IsValid);
  EXPECT_TRUE(Seq(4)->IsValid);

  // Locked configuration, a cancelled chooser, an unreadable file.
  State_StimBase.SetupReadOnly = true;
  Notebook();
  EXPECT_FALSE(Merge_PgfPool());
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Cannot merge to PGF-pool: Configuration is locked."});
  State_StimBase.SetupReadOnly = false;
  QueueFile_Test("");
  EXPECT_FALSE(Merge_PgfPool());
  Put(File("junk.pgf"), "junk");
  QueueFile_Test(File("junk.pgf"));
  EXPECT_FALSE(Merge_PgfPool());
  // None of the three refused merges changes the pool.
  EXPECT_EQ(SeqCount(), 4);
}

TEST_F(PgfPoolTest, StartUpBuildsTheDefaultPoolOnlyWhereNoneExists) {
  Assign_Strings(Settings_Setup.PgfFile, StrIn::C(File("missing.pgf").c_str()));
  CurrentReplaySeq_PgfBase = nullptr;
  // A selection left from a longer pool must not outlive it.
  SeqScrollOffset_PgfBase = 6;
  ActiveSeqIndex_PgfBase = 3;
  EXPECT_TRUE(LoadDefPool_PgfPool(false));
  EXPECT_EQ(Names(), std::vector<std::string>{"Test"});
  // The editor was reloaded with the pool's current sequence.
  EXPECT_EQ(CurrentReplaySeq_PgfBase, Seq(1));
  Add("Kept");
  // A second call keeps the pool that is already loaded, including "Kept".
  EXPECT_TRUE(LoadDefPool_PgfPool(false));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", "Kept"}));
}

TEST_F(PgfPoolTest, FactoryPoolIsLoadedAndCopiedOnlyToAMissingDefaultFile) {
  ProgramKind_StimBase = 0;
  Assign_Strings(SettingsFile_StimBase, StrIn::C(File("Settings.set").c_str()));
  Assign_Strings(Settings_Setup.CommonPath, StrIn::C(tmp.c_str()));
  ASSERT_EQ(mkdir(File("Setup_Protocols").c_str(), 0777), 0);
  // The factory pool is read from Setup_Protocols under CommonPath.
  WritePool(File("Setup_Protocols/DefPgf_Single.pgf"), {"Factory"});
  DefaultSettings_PgfPool = true;
  LoadStartupPgf_PgfBase = true;
  ASSERT_TRUE(Load_PgfPool());
  EXPECT_EQ(Names(), std::vector<std::string>{"Factory"});
  EXPECT_FALSE(LoadStartupPgf_PgfBase);
  const std::string defaultFile = Settings_Setup.PgfFile;
  EXPECT_NE(defaultFile, File("pool.pgf"));
  EXPECT_EQ(defaultFile.rfind(tmp, 0), 0u);
  // Loading the factory pool clears the start-up flag. It writes a default file under the
  // temporary folder, other than pool.pgf, points PgfFile at it and leaves the pool unchanged.
  EXPECT_TRUE(Exists(defaultFile));
  EXPECT_FALSE(State_StimBase.PgfChanged);
  // An existing default file is not replaced; the pool stays modified.
  Put(defaultFile, "mine");
  LoadStartupPgf_PgfBase = true;
  ASSERT_TRUE(Load_PgfPool());
  EXPECT_EQ(Slurp(defaultFile), "mine");
  // An existing default file keeps its bytes, so the loaded pool differs from it and is marked
  // changed.
  EXPECT_TRUE(State_StimBase.PgfChanged);
}

}  // namespace

namespace {

// A version-8 pool file: one sequence "IV" of one segment.
std::string OldPool() {
  // The header has three levels of 2, 408 and 50 bytes. The root is only a 16-bit version. Each
  // block is followed by its child count, as in the current format.
  std::vector<uint8_t> bytes;
  auto add = [&](const Layout& l) { bytes.insert(bytes.end(), l.bytes.begin(), l.bytes.end()); };
  auto count = [&](int32_t v) {
    Layout l(4);
    l.I32(0, v);
    add(l);
  };
  count(0x54726565);
  count(3);
  for (int32_t size : {2, 408, 50}) count(size);
  Layout root(2);
  root.I16(0, 8);
  add(root);
  count(1);
  Layout s(408);
  // Offset 14 holds the sequence name, which the conversion must carry over.
  s.Text(14, "IV");
  s.F64(28, 1e-3);
  s.I32(52, 1);
  add(s);
  count(1);
  Layout g(50);
  g.F64(10, 0.010);
  add(g);
  count(0);
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(PgfPoolTest, LoadingRunsTheStimulusCheck) {
  ResetDefaults_PgfHooks();
  Put(File("pool.pgf"), OldPool());
  QueueButton_PModal("No");
  ASSERT_TRUE(Load_PgfPool());
  const std::vector<std::string> alerts = Alerts();
  // The single queued "No" answers the first alert. The check then reports the sequence's fault,
  // and the stop question comes last.
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_NE(alerts[1].find("Relevant X-Segment out of range."), std::string::npos) << alerts[1];
  EXPECT_EQ(alerts[2], "Stop checking PGF-file ?");
}

TEST_F(PgfPoolTest, VersionEightFilesConvertAskingOnlyAboutTheBackup) {
  const std::string path = File("pool.pgf");
  for (const char* answer : {"No", "Yes"}) {
    Put(path, OldPool());
    QueueButton_PModal(answer);
    ASSERT_TRUE(Load_PgfPool()) << answer;
    EXPECT_EQ(Names(), std::vector<std::string>{"IV"});
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Make backup copy before converting this older file ?"});
    if (std::string(answer) == "No") {
      // Answering "No" leaves the old file and makes no backup.
      EXPECT_EQ(Slurp(path), OldPool());
      EXPECT_FALSE(Exists(File("pool_v8.pgf")));
    } else {
      EXPECT_EQ(Slurp(File("pool_v8.pgf")), OldPool());
      // Answering "Yes" keeps the old bytes as pool_v8.pgf and rewrites pool.pgf with root version
      // 1000.
      EXPECT_EQ(Int32At(Slurp(path), 24), 1000);
    }
  }
  // Without a user nothing is asked and nothing on disk changes.
  State_StimBase.Interactive = false;
  Put(path, OldPool());
  ASSERT_TRUE(Load_PgfPool());
  EXPECT_TRUE(Alerts().empty());
  // When the program is not interactive the file converts in memory only.
  EXPECT_EQ(Slurp(path), OldPool());
}

}  // namespace

namespace {

// A pool file written in the other byte order: one sequence "Swapped" with
// one channel of one 25 ms segment at -0.05.
std::string SwappedPool() {
  const uint16_t one = 1;
  // big is true on a host that stores the low byte first. Passing it to every Layout writes the
  // file in the order opposite to the host's.
  const bool big = *reinterpret_cast<const uint8_t*>(&one) == 1;
  std::vector<uint8_t> bytes;
  auto add = [&](const Layout& l) { bytes.insert(bytes.end(), l.bytes.begin(), l.bytes.end()); };
  auto count = [&](int32_t v) {
    Layout l(4, big);
    l.I32(0, v);
    add(l);
  };
  count(0x54726565);
  count(4);
  // The four level sizes are those of the current format, as in DefaultSequenceStoresAndLoads.
  for (int32_t size : {1144, 248, 400, 80}) count(size);
  Layout root(1144, big);
  root.I32(0, 1000);
  root.I32(40, 500000);
  root.I32(44, 1);
  // Offset 128 of the root holds the first parameter name, which comes back as "first".
  root.Text(128, "first");
  add(root);
  count(1);
  Layout s(248, big);
  s.Text(4, "Swapped");
  s.F64(112, 1e-4);
  s.I32(144, 1);
  add(s);
  count(1);
  Layout c(400, big);
  c.I8(30, 1);
  c.Text(40, "V");
  add(c);
  count(1);
  Layout g(80, big);
  g.I8(5, 1);
  // Offsets 8 and 36 hold the level and the duration that the load test reads back.
  g.F64(8, -0.05);
  g.F64(36, 0.025);
  add(g);
  count(0);
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(PgfPoolTest, AFileOfTheOtherByteOrderLoadsAndIsNoted) {
  Put(File("pool.pgf"), SwappedPool());
  ASSERT_TRUE(Load_PgfPool());
  EXPECT_EQ(Names(), std::vector<std::string>{"Swapped"});
  const auto* g = static_cast<StimSegment*>(Get_Tree(Get_Tree(Seq(1), 1), 1));
  EXPECT_EQ(g->Voltage, -0.05);
  EXPECT_EQ(g->Duration, 0.025);
  EXPECT_STREQ(PgfPoolRoot_PgfBase->ParamNames[0], "first");
  // A file in the other byte order loads with its values in host order, and the swap is noted once
  // in the notebook.
  EXPECT_EQ(Notebook(), std::vector<std::string>{" \".pgf\"-file swapped. "});
}

}  // namespace
