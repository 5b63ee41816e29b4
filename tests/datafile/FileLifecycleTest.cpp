// The data file's lifecycle: a new file with an automatic name filled
// through the append procedures, closed as a bundle and opened again;
// modifying unbundles and closing bundles again; a file without stored
// series goes at close; the access guard; the amplifier-record check; a
// writer killed while acquiring, closing or converting the byte order
// leaves its stored series; opening for modification on a full disk keeps
// the bundle; the fuzzer's whole-file open on damaged bundles.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "datafile/FileMerge.h"
#include "records/MethodProcs.h"
#include "tests/datafile/TreeFileFixture.h"
#include "tests/fuzz/DataFileOpenFuzzLoad.h"

namespace {

using temp_folder::Exists;
using temp_folder::Slurp;

class FileLifecycleTest : public TreeFileFixture {
 protected:
  void SetUp() override {
    TreeFileFixture::SetUp();
    InitModule_DataFile();
    scratch.assign(1 << 16, 0);
    s.ScratchVector = scratch.data();
    s.ScratchSize = static_cast<int32_t>(scratch.size());
    s.Acquiring = false;
    s.Running = false;
    Assign_Strings(Settings_Setup.DataFile, StrIn::C((tmp + "Earlier.dat").c_str()));
    Assign_Strings(Settings_Setup.NameDescr, "Exp");
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C((tmp + "Default.pgf").c_str()));
    Settings_Setup.AutoName = true;
  }
  void TearDown() override {
    if (t.DataFile.isOpen) CloseFiles_FileIO(false);
    Shutdown_DataFile();
    TreeFileFixture::TearDown();
  }
  // A stored series of sweeps x 1 trace of 1000 int16 samples, each sweep
  // appended to the file as acquisition does.
  void StoreSeries(int32_t sweeps, int32_t seed) {
    SeriesRecord* series = AddSeries(LastGroup(), 1, 1);
    for (int32_t w = 1; w <= sweeps; ++w) {
      // Each sweep is made when it is recorded, as acquisition does.
      auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
      if (w > 1) {
        const int32_t stim = sweep->StimCount;
        TraceRecord* added = nullptr;
        ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 0));
        sweep->StimCount = stim;
        ASSERT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, added, 0));
        added->LinkDAChannel = 1;
        added->SourceChannel = 1;
        added->ADChannel = added->ADChannel2 = 1;
      }
      auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
      std::vector<float> values(1000);
      for (int32_t i = 0; i < 1000; ++i) values[i] = static_cast<float>((seed * 7 + w * 3 + i) % 2000);
      trace->DataFormat = 0;
      trace->CurrentFactor = 1.0;
      trace->CurrentOffset = 0.0;
      trace->IntegerDataOffset = 0.0;
      trace->TraceData = values.data();
      trace->LoadedPoints = 1000;
      trace->DataPoints = 1000;
      ASSERT_TRUE(StoreTrace_DataFile(trace, 0, true, true));
      trace->TraceData = nullptr;
      trace->LoadedPoints = 0;
      AppendSweep_FileIO(LastGroup(), series, sweep, false);
    }
  }
  GroupRecord* LastGroup() {
    return static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot)));
  }
  // Every stored sample of the open file, in tree order.
  std::vector<int16_t> AllSamples() {
    std::vector<int16_t> out;
    for (int32_t g = 1; g <= Entries_Tree(t.PulsedRoot); ++g) {
      void* group = Get_Tree(t.PulsedRoot, g);
      for (int32_t e = 1; e <= Entries_Tree(group); ++e) {
        void* series = Get_Tree(group, e);
        for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
          void* sweep = Get_Tree(series, w);
          for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
            auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
            std::vector<int16_t> v(static_cast<size_t>(trace->DataPoints));
            EXPECT_TRUE(ReadTraceData_DataFile(trace, t.DataFile, trace->DataOffset,
                                               trace->DataPoints, 2, v.data(),
                                               SwapTrace_DataFile(trace), true));
            out.insert(out.end(), v.begin(), v.end());
          }
        }
      }
    }
    return out;
  }
  std::vector<int32_t> Shape() {
    std::vector<int32_t> counts(5, 0);
    CountNodes(t.PulsedRoot, counts);
    return counts;
  }
  bool OpenPath(const std::string& p, uint8_t mode) {
    Assign_Strings(Settings_Setup.DataFile, StrIn::C(p.c_str()));
    return OpenFiles_FileIO(true, false, mode, true);
  }
  bool SeparateTreeFilesExist(const std::string& dat) {
    const std::string base = dat.substr(0, dat.size() - 4);
    for (const char* e : {".pul", ".pgf", ".amp", ".mrk", ".sol", ".onl", ".mth", ".txt"})
      if (Exists(base + e)) return true;
    return false;
  }
  void KillAt(int32_t moment);
  // A closed bundle Exp.dat of 3 series of that many sweeps; its samples
  // and shape as stored.
  void MakeBundle(int32_t sweeps, std::vector<int16_t>& samples, std::vector<int32_t>& shape) {
    ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
    for (int32_t i = 0; i < 3; ++i) StoreSeries(sweeps, i);
    CloseFiles_FileIO(true);
    ASSERT_EQ(Slurp(tmp + "Exp.dat").substr(0, 4), "DAT2");
    ASSERT_TRUE(OpenPath(tmp + "Exp.dat", ReadFile_FileIO));
    samples = AllSamples();
    shape = Shape();
    ASSERT_EQ(samples.size(), static_cast<size_t>(3 * sweeps * 1000));
    CloseFiles_FileIO(false);
  }
  std::vector<uint8_t> scratch;
};

TEST_F(FileLifecycleTest, NewWithAutomaticNameClosesAsBundleAndReopens) {
  Settings_Setup.UseBundle = true;
  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  const std::string dat = t.FilePath;
  EXPECT_EQ(dat, tmp + "Exp.dat");
  EXPECT_TRUE(Storing_FileIO());
  for (int32_t i = 0; i < 3; ++i) StoreSeries(2, i);
  const std::vector<int16_t> samples = AllSamples();
  const std::vector<int32_t> shape = Shape();
  ASSERT_EQ(samples.size(), 6000u);

  CloseFiles_FileIO(true);
  EXPECT_FALSE(t.DataFile.isOpen);
  EXPECT_FALSE(SeparateTreeFilesExist(dat));
  const std::string bytes = Slurp(dat);
  ASSERT_GE(bytes.size(), 256u);
  EXPECT_EQ(bytes.substr(0, 4), "DAT2");
  BundleHeader h{};
  std::memcpy(&h, bytes.data(), sizeof h);
  EXPECT_EQ(h.Items, 10);
  const char* order[] = {".dat", ".pul", ".pgf", ".amp", ".sol", ".txt", "", ".mrk", ".mth", ".onl"};
  // Trees with nothing in them keep an empty entry in their place.
  for (int32_t i = 0; i < 10; ++i)
    if (h.BundleItems[i].Extension[0] != 0 || i <= 3 || i == 7) {
      EXPECT_STREQ(h.BundleItems[i].Extension, order[i]) << i;
    }

  ASSERT_TRUE(OpenPath(dat, ReadFile_FileIO));
  EXPECT_FALSE(t.Writable);
  EXPECT_EQ(Shape(), shape);
  EXPECT_EQ(AllSamples(), samples);
  EXPECT_EQ(t.StartPosition, 256 + 6 * 2000);
  CloseFiles_FileIO(true);
  EXPECT_EQ(Slurp(dat), bytes);  // a read-only file is not touched

  // Modify unbundles; appending goes on; close bundles again.
  ASSERT_TRUE(OpenPath(dat, ModifyFile2_FileIO));
  EXPECT_TRUE(t.Writable);
  EXPECT_TRUE(Exists(At(".pul")));
  StoreSeries(1, 9);
  const std::vector<int16_t> more = AllSamples();
  CloseFiles_FileIO(true);
  EXPECT_FALSE(SeparateTreeFilesExist(dat));
  EXPECT_EQ(Slurp(dat).substr(0, 4), "DAT2");
  ASSERT_TRUE(OpenPath(dat, ReadFile_FileIO));
  EXPECT_EQ(AllSamples(), more);
  EXPECT_EQ(Entries_Tree(LastGroup()), 4);
}

TEST_F(FileLifecycleTest, ClosingWithoutStoredSeriesDeletesTheFiles) {
  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  const std::string dat = t.FilePath;
  // One series that is never stored: it goes, and the file with it.
  SeriesRecord* series = AddSeries(LastGroup(), 1, 1);
  SetStore_Tree(series, false);
  CloseFiles_FileIO(true);
  EXPECT_FALSE(Exists(dat));
  EXPECT_FALSE(SeparateTreeFilesExist(dat));
}

TEST_F(FileLifecycleTest, NameTestsAndAccessGuard) {
  // The stimulus tree of the new file would land on the present template.
  Assign_Strings(Settings_Setup.PgfFile, StrIn::C((tmp + "EXP.pgf").c_str()));
  EXPECT_FALSE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  EXPECT_EQ(DefaultAlerts_Hooks.back(), "This name is used by the current PGF file!");
  Assign_Strings(Settings_Setup.PgfFile, StrIn::C((tmp + "Default.pgf").c_str()));
  temp_folder::Put(tmp + "Exp.pgf", "x");
  EXPECT_FALSE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  EXPECT_EQ(DefaultAlerts_Hooks.back(), "There is already a PGF file with that name!");
  ::remove((tmp + "Exp.pgf").c_str());

  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  StoreSeries(1, 1);
  const std::string dat = t.FilePath;
  s.Running = true;  // a protocol is running
  DoClose_FileIO();
  EXPECT_TRUE(t.DataFile.isOpen);
  EXPECT_EQ(DefaultLines_Hooks.back(), "Cannot access files: still acquiring or busy... ");
  s.Acquiring = true;
  DoUpdate_FileIO();
  EXPECT_EQ(DefaultLines_Hooks.back(), "File cannot be updated while acquiring! ");
  s.Acquiring = false;
  s.Running = false;
  DoClose_FileIO();
  EXPECT_FALSE(t.DataFile.isOpen);
  EXPECT_TRUE(Exists(dat));
}

TEST_F(FileLifecycleTest, WriteOpenNeedsAmplifierRecordsAndAValidWritePosition) {
  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  const std::string dat = t.FilePath;
  StoreSeries(2, 1);
  CloseFiles_FileIO(true);  // separate files (UseBundle off)
  ASSERT_TRUE(Exists(At(".amp")));

  // A length below the write position.
  {
    const std::string bytes = Slurp(dat);
    temp_folder::Put(dat, bytes.substr(0, bytes.size() - 10));
  }
  EXPECT_FALSE(OpenPath(dat, ReadFile_FileIO));
  EXPECT_EQ(DefaultAlerts_Hooks.back(), "Open data file failed: write pointer points beyond file end!");
  EXPECT_FALSE(t.DataFile.isOpen);
}

TEST_F(FileLifecycleTest, MergingAppendsGroupsSamplesAndRenumbersReferences) {
  Settings_Setup.UseBundle = true;
  // The other file: 3 groups of one series each.
  Assign_Strings(Settings_Setup.NameDescr, "Other");
  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  const std::string other = t.FilePath;
  for (int32_t g = 0; g < 3; ++g) {
    if (g > 0) {
      GroupRecord* group = nullptr;
      ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
    }
    StoreSeries(1, 10 + g);
  }
  // One method text, used by the series of the second group.
  char message[256] = {};
  MethodStore* store = nullptr;
  int32_t index = 0;
  ASSERT_TRUE(Create_MethodProcs(store, "Methods.VR", message));
  t.Methods = store;
  ASSERT_TRUE(AddMethod_MethodProcs(store, "CV other", 9, index, message));
  static_cast<SeriesRecord*>(Get_Tree(Get_Tree(t.PulsedRoot, 2), 1))->MethodIndex = index;
  const std::vector<int16_t> otherSamples = AllSamples();
  std::vector<int32_t> otherStim, otherAmpl;
  for (int32_t g = 1; g <= 3; ++g) {
    auto* series = static_cast<SeriesRecord*>(Get_Tree(Get_Tree(t.PulsedRoot, g), 1));
    otherStim.push_back(static_cast<SweepRecord*>(Get_Tree(series, 1))->StimCount);
    otherAmpl.push_back(series->AmplStateSeries);
  }
  CloseFiles_FileIO(true);
  Shutdown_MethodProcs(store);
  t.Methods = nullptr;
  const std::string otherBytes = Slurp(other);

  // The open file: 2 groups.
  Assign_Strings(Settings_Setup.NameDescr, "Exp");
  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  StoreSeries(2, 1);
  GroupRecord* second = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, second, 0, 0));
  StoreSeries(1, 2);
  ASSERT_TRUE(Create_MethodProcs(store, "Methods.VR", message));
  t.Methods = store;
  for (const char* text : {"SWV mine", "EIS mine"})
    ASSERT_TRUE(AddMethod_MethodProcs(store, text, 9, index, message));
  const std::vector<int16_t> mine = AllSamples();
  const int32_t stims = Entries_Tree(t.StimRoot);
  int32_t maxAmpl = 0;
  for (int32_t g = 1; g <= 2; ++g)
    for (int32_t i = 1; i <= Entries_Tree(Get_Tree(t.PulsedRoot, g)); ++i)
      maxAmpl = std::max(maxAmpl,
                         static_cast<SeriesRecord*>(Get_Tree(Get_Tree(t.PulsedRoot, g), i))->AmplStateSeries);

  // The open file itself and a file without amplifier records are refused.
  char self[256];
  Assign_Strings(self, t.FilePath);
  EXPECT_FALSE(Merge_FileMerge(self));
  temp_folder::Put(tmp + "NoAmp.dat", std::string(256, '\0'));
  char noAmp[256];
  Assign_Strings(noAmp, StrIn::C((tmp + "NoAmp.dat").c_str()));
  EXPECT_FALSE(Merge_FileMerge(noAmp));
  EXPECT_EQ(AllSamples(), mine);

  char p[256];
  Assign_Strings(p, StrIn::C(other.c_str()));
  QueueChoice_Test(2);  // keep the merged file
  ASSERT_TRUE(Merge_FileMerge(p));
  ASSERT_EQ(Entries_Tree(t.PulsedRoot), 5);
  for (int32_t g = 3; g <= 5; ++g) {
    auto* series = static_cast<SeriesRecord*>(Get_Tree(Get_Tree(t.PulsedRoot, g), 1));
    EXPECT_EQ(static_cast<SweepRecord*>(Get_Tree(series, 1))->StimCount, stims + otherStim[g - 3]);
    EXPECT_EQ(series->AmplStateSeries, maxAmpl + otherAmpl[g - 3]);
    EXPECT_NE(GetSeries_AmplTree(series->AmplStateSeries), nullptr);
  }
  // The merged series refers to the appended copy of its method text.
  ASSERT_EQ(GetEntries_MethodProcs(store), 3);
  for (int32_t g = 3; g <= 5; ++g)
    EXPECT_EQ(static_cast<SeriesRecord*>(Get_Tree(Get_Tree(t.PulsedRoot, g), 1))->MethodIndex, g == 4 ? 3 : 0);
  char text[16] = {};
  int32_t length = 0;
  ASSERT_TRUE(GetMethod_MethodProcs(store, 3, text, sizeof text, length, message));
  EXPECT_STREQ(text, "CV other");
  std::vector<int16_t> expected = mine;
  expected.insert(expected.end(), otherSamples.begin(), otherSamples.end());
  EXPECT_EQ(AllSamples(), expected);
  EXPECT_EQ(Slurp(other), otherBytes);
  EXPECT_FALSE(Exists(tmp + "Exp.old"));

  // Stored and reopened, the merge holds.
  CloseFiles_FileIO(true);
  ASSERT_TRUE(OpenPath(tmp + "Exp.dat", ReadFile_FileIO));
  EXPECT_EQ(Entries_Tree(t.PulsedRoot), 5);
  EXPECT_EQ(AllSamples(), expected);
}

// A child acquires into a data file and is killed; what it leaves opens
// read-only with at least the series stored before.
TEST_F(FileLifecycleTest, KilledWriterLeavesStoredSeries) {
  // 0: during the 3rd series; above 0: that many 1.5 ms into the close.
  for (int32_t moment : {0, 1, 2, 4, 8, 16, 1000}) {
    SCOPED_TRACE(moment);
    KillAt(moment);
    if (HasFatalFailure()) return;
    CloseFiles_FileIO(false);
    for (const char* e : {".dat", ".pul", ".pgf", ".amp", ".mrk", ".mth", ".onl", ".sol", ".txt"})
      ::remove((tmp + "Exp" + e).c_str());
  }
}

void FileLifecycleTest::KillAt(int32_t moment) {
  Settings_Setup.UseBundle = true;
  int pipeFd[2];
  ASSERT_EQ(pipe(pipeFd), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFd[0]);
    if (!OpenFiles_FileIO(false, true, NewFile_FileIO, true)) _exit(3);
    StoreSeries(2, 0);
    StoreSeries(2, 1);
    if (moment == 0) {
      // The samples of the 3rd series' first sweep are written, its tree
      // records are not.
      SeriesRecord* series = AddSeries(LastGroup(), 2, 1);
      auto* trace = static_cast<TraceRecord*>(Get_Tree(Get_Tree(series, 1), 1));
      std::vector<float> values(1000, 5.0f);
      trace->DataFormat = 0;
      trace->CurrentFactor = 1.0;
      trace->TraceData = values.data();
      trace->LoadedPoints = trace->DataPoints = 1000;
      StoreTrace_DataFile(trace, 0, true, true);
      (void)!write(pipeFd[1], "r", 1);
      for (;;) pause();
    }
    (void)!write(pipeFd[1], "r", 1);
    CloseFiles_FileIO(true);
    _exit(0);
  }
  close(pipeFd[1]);
  char ready = 0;
  ASSERT_EQ(read(pipeFd[0], &ready, 1), 1);
  close(pipeFd[0]);
  if (moment > 0) usleep(static_cast<useconds_t>(moment) * 1500);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);

  ASSERT_TRUE(OpenPath(tmp + "Exp.dat", ReadFile_FileIO)) << moment;
  ASSERT_GE(Entries_Tree(LastGroup()), 2);
  const std::vector<int16_t> samples = AllSamples();
  ASSERT_GE(samples.size(), 4000u);
  // The first sweep of the first series holds what was stored.
  for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(samples[i], (0 * 7 + 1 * 3 + i) % 2000) << i;
}

// Byte-order conversions of a file opened for modification, killed at
// random moments: what is left opens with every sample as it was stored.
TEST_F(FileLifecycleTest, KilledConversionLeavesOldOrConvertedFile) {
  Settings_Setup.UseBundle = true;
  std::vector<int16_t> samples;
  std::vector<int32_t> shape;
  MakeBundle(30, samples, shape);
  if (HasFatalFailure()) return;
  const std::string dat = tmp + "Exp.dat";
  const std::string orig = Slurp(dat);
  auto restore = [&]() {
    for (const char* e : {".pul", ".pgf", ".amp", ".mrk", ".mth", ".onl", ".sol", ".txt", ".da0",
                          ".old", ".old1"})
      ::remove((tmp + "Exp" + e).c_str());
    temp_folder::Put(dat, orig);
  };
  // Both directions, so that one of them converts whatever the host is.
  auto convert = [] {
    DoConvertToPPC_FileIO();
    DoConvertToIntel_FileIO();
  };
  // How long the conversions take here.
  restore();
  ASSERT_TRUE(OpenPath(dat, ModifyFile2_FileIO));
  const auto t0 = std::chrono::steady_clock::now();
  convert();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(t.DataFile.isOpen);
  EXPECT_EQ(AllSamples(), samples);
  CloseFiles_FileIO(false);

  std::mt19937 random(103);
  std::uniform_real_distribution<double> moment(0.0, 1.2 * took);
  for (int32_t attempt = 0; attempt < 20; ++attempt) {
    restore();
    const double at = moment(random);
    SCOPED_TRACE(::testing::Message() << "kill after " << at * 1e3 << " ms of " << took * 1e3);
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFd[0]);
      if (!OpenPath(dat, ModifyFile2_FileIO)) _exit(3);
      (void)!write(pipeFd[1], "r", 1);
      convert();
      for (;;) pause();
    }
    close(pipeFd[1]);
    char ready = 0;
    ASSERT_EQ(read(pipeFd[0], &ready, 1), 1);
    close(pipeFd[0]);
    usleep(static_cast<useconds_t>(at * 1e6));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    ASSERT_TRUE(OpenPath(dat, ReadFile_FileIO));
    EXPECT_EQ(Shape(), shape);
    ASSERT_EQ(AllSamples(), samples);
    CloseFiles_FileIO(false);
  }
}

// Opening a bundle for modification on a full disk (here: a file-size
// limit that no tree file fits under) fails and leaves the bundle whole.
TEST_F(FileLifecycleTest, ModifyOnFullDiskKeepsBundle) {
  Settings_Setup.UseBundle = true;
  std::vector<int16_t> samples;
  std::vector<int32_t> shape;
  MakeBundle(2, samples, shape);
  if (HasFatalFailure()) return;
  const std::string dat = tmp + "Exp.dat";
  const std::string before = Slurp(dat);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 600;
    setrlimit(RLIMIT_FSIZE, &limit);
    s.Interactive = false;
    _exit(OpenPath(dat, ModifyFile2_FileIO) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "opened for modification with no room for its trees";
  EXPECT_EQ(Slurp(dat), before);
  ASSERT_TRUE(OpenPath(dat, ReadFile_FileIO));
  EXPECT_EQ(Shape(), shape);
  EXPECT_EQ(AllSamples(), samples);
}

// The whole-file open of the fuzzer (tests/fuzz/DataFileOpenFuzzLoad.h) on
// a bundle, on its checked-in seeds and on cut and damaged copies: each
// finishes and leaves no file open. With GALVORA_FUZZ_SEEDS set to a folder
// the bundle made here is written there as a seed.
TEST_F(FileLifecycleTest, OpenFuzzInputsOpenWithoutHarm) {
  Settings_Setup.UseBundle = true;
  std::vector<int16_t> samples;
  std::vector<int32_t> shape;
  MakeBundle(2, samples, shape);
  if (HasFatalFailure()) return;
  const std::string bundle = Slurp(tmp + "Exp.dat");
  if (const char* seeds = std::getenv("GALVORA_FUZZ_SEEDS")) temp_folder::Put(std::string(seeds) + "/bundle", bundle);
  std::vector<std::string> inputs = {bundle};
  const std::string dir = std::string(GALVORA_FIXTURES) + "/fuzz/DataFileOpenFuzz";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') inputs.push_back(Slurp(dir + "/" + e->d_name));
    closedir(d);
  }
  ASSERT_GE(inputs.size(), 2u);
  std::mt19937 random(7);
  for (size_t cut : {size_t{0}, size_t{100}, size_t{256}, bundle.size() / 2, bundle.size() - 1})
    inputs.push_back(bundle.substr(0, cut));
  for (int32_t i = 0; i < 40; ++i) {
    std::string damaged = bundle;
    for (int32_t k = 0; k < 8; ++k)
      damaged[random() % damaged.size()] = static_cast<char>(random());
    inputs.push_back(damaged);
  }
  for (const std::string& input : inputs) {
    datafile_open_fuzz::OpenOne(reinterpret_cast<const uint8_t*>(input.data()), input.size(), tmp + "Fuzz.dat");
    EXPECT_FALSE(t.DataFile.isOpen);
  }
  // The bundle itself opens with its series.
  ASSERT_TRUE(OpenPath(tmp + "Exp.dat", ReadFile_FileIO));
  EXPECT_EQ(Shape(), shape);
}

}  // namespace

namespace {

std::vector<std::string> TakeLines() {
  std::vector<std::string> lines = DefaultLines_Hooks;
  DefaultLines_Hooks.clear();
  return lines;
}

bool IsFreeSpaceText(const std::string& text) {
  // "free disk space:" and the bytes right-justified in 7 characters, a
  // blank before the magnitude letter, "B. "; nothing else in between.
  static const std::regex form("free disk space: *[0-9]+(\\.[0-9]*)? [kMGTPEZY]B\\. ");
  return text.size() <= 16 + 8 + 3 && std::regex_match(text, form);
}

// Leaves non-NUL bytes where the next calls' frames will lie.
__attribute__((noinline)) void DirtyStack(unsigned char fill) {
  volatile unsigned char junk[16384];
  for (std::size_t i = 0; i < sizeof junk; ++i) junk[i] = fill;
}

}  // namespace

TEST_F(FileLifecycleTest, StatusReportNewGroupsAndExperiments) {
  DefaultLines_Hooks.clear();
  EXPECT_FALSE(NewGroup_FileIO());
  DoInfo_FileIO();
  std::vector<std::string> lines = TakeLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Cannot create new Group: no open file. ");
  EXPECT_EQ(lines[1], "");
  ASSERT_EQ(lines[2].rfind("NO open file - ", 0), 0u) << lines[2];
  EXPECT_TRUE(IsFreeSpaceText(lines[2].substr(15))) << lines[2];

  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  StoreSeries(1, 1);
  TakeLines();
  DoInfo_FileIO();
  lines = TakeLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Storing to disk ENABLED,");
  EXPECT_EQ(lines[2], "read-write file:  \"" + std::string(t.FilePath) + "\".");
  const std::string kb = "length: " + std::to_string(Slurp(t.FilePath).size() / 1024) + " kb;   ";
  ASSERT_EQ(lines[3].rfind(kb, 0), 0u) << lines[3];
  EXPECT_TRUE(IsFreeSpaceText(lines[3].substr(kb.size()))) << lines[3];

  // A last group that holds a series gets a new group after it; a second
  // experiment right away relabels that still empty group.
  Settings_Setup.NextExpNumber = 7;
  const int32_t groups = Entries_Tree(t.PulsedRoot);
  ASSERT_TRUE(NewExperiment_FileIO());
  EXPECT_EQ(Entries_Tree(t.PulsedRoot), groups + 1);
  EXPECT_STREQ(LastGroup()->GroupLabel, "E-8");
  EXPECT_EQ(Settings_Setup.NextExpNumber, 8);
  ASSERT_TRUE(NewExperiment_FileIO());
  EXPECT_EQ(Entries_Tree(t.PulsedRoot), groups + 1);
  EXPECT_STREQ(LastGroup()->GroupLabel, "E-9");
  EXPECT_EQ(LastGroup()->ExperimentNumber, 9);
  EXPECT_EQ(Settings_Setup.NextExpNumber, 9);
  ASSERT_TRUE(NewGroup_FileIO());
  EXPECT_STREQ(LastGroup()->GroupLabel, "E-9");
  Settings_Setup.NextExpNumber = 12;
  SetNewExpNumber_FileIO();
  EXPECT_STREQ(LastGroup()->GroupLabel, "E-12");
  lines = TakeLines();
  EXPECT_EQ(lines.at(0), "New Experiment \"E-8\" created. ");
  EXPECT_EQ(lines.at(1), "New Experiment \"E-9\" created. ");
  EXPECT_EQ(lines.at(2), "New Group \"E-9\" created. ");

  s.Acquiring = true;
  EXPECT_FALSE(NewExperiment_FileIO());
  EXPECT_EQ(Settings_Setup.NextExpNumber, 12);
  s.Acquiring = false;
}

TEST_F(FileLifecycleTest, FreeSpaceLineIsTheSameOverAnyStackContents) {
  for (unsigned char fill : {0x00, 0xB0, 0x7F, 0x31}) {
    DefaultLines_Hooks.clear();
    DirtyStack(fill);
    WriteFreeSpace_FileIO();
    const std::vector<std::string> lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u) << int(fill);
    EXPECT_TRUE(IsFreeSpaceText(lines[0])) << int(fill) << ": " << lines[0];
  }
}
