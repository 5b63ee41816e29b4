// Opening a data file: open modes, the Notebook lines, the backup of older
// files, companions of an earlier file; loading the trees from a bundle or
// separate files with missing optional trees replaced; bad bundles and tree
// files failing cleanly; the sample-count check; amplifier trees of older
// files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/MethodProcs.h"
#include "records/OnlineTree.h"
#include "tests/datafile/TreeFileFixture.h"

namespace {

using temp_folder::Exists;
using temp_folder::Put;
using temp_folder::Slurp;

// Fixture whose helpers write a data file, close it and delete the trees, so that each test opens
// the file from disk with empty trees. Nothing written is still in memory to hide a failed read.
class OpenTreesTest : public TreeFileFixture {
 public:
  // A closed data file with series as the writer left it; bundle or not.
  void WriteFile(bool bundle, int32_t series = 2) {
    OpenNew(800);
    // Each added series goes to the first group. The default of two series is what the entry
    // counts in the later checks expect.
    for (int32_t i = 0; i < series; ++i) AddSeries(FirstGroup(), 2, 2);
    Settings_Setup.UseBundle = bundle;
    // UseBundle is set as well as passed, so the setting and the stored layout agree. A failed
    // store stops the test before the file is closed.
    ASSERT_TRUE(DoStoreTreeFiles_FileIO(bundle));
    Close_IOBytes(t.DataFile);
    // Deleting the trees after closing forces Open to rebuild every tree from the file.
    DeleteTrees_TreeTools(t);
  }
  // Opens the file and loads its trees.
  bool Open(bool modify, BundleHeader& h) {
    char p[256] = {};
    Assign_Strings(p, StrIn::C(path.c_str()));
    // The data file is opened first, because t.FileKind is only read after that open. Its Dat2
    // value tells OpenTreeFiles_FileIO to take the trees from the bundle items rather than from
    // separate files.
    if (!OpenDataFile_FileIO(p, h, false, modify)) return false;
    return OpenTreeFiles_FileIO(p, h, modify, t.FileKind == Dat2Kind_DataFile);
  }
  bool Open(bool modify = false) {
    BundleHeader h{};
    return Open(modify, h);
  }
  // Rewrites fields of the header of the closed file.
  template <typename Edit>
  void EditHeader(Edit edit) {
    IOHandle f;
    ASSERT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite, f));
    BundleHeader h{};
    // The header is read and written back through the same handle, so only the fields the lambda
    // changes differ. A failing step stops the calling test.
    ASSERT_TRUE(ReadHeader_DataFile(h, f, false, false));
    edit(h);
    ASSERT_TRUE(WriteHeader_DataFile(h, f, false, true));
    Close_IOBytes(f);
  }
  std::vector<std::string> Lines() const { return DefaultLines_Hooks; }
};

TEST_F(OpenTreesTest, OpenModesAndTheirNotebookLines) {
  Settings_Setup.FileFlush = 2;
  char p[256] = {};
  Assign_Strings(p, StrIn::C((tmp + "Exp.xyz").c_str()));
  BundleHeader h{};
  ResetDefaults_Hooks();
  // With the new-file flag the path buffer is rewritten in place. "Exp.xyz" becomes the same
  // folder's "Exp.dat", t.FileName gets "Exp" and Settings_Setup.DataFile remembers the full path.
  ASSERT_TRUE(OpenDataFile_FileIO(p, h, true, true));
  EXPECT_EQ(std::string(p), path);  // any extension becomes ".dat"
  EXPECT_STREQ(t.FileName, "Exp");
  // The 0x8000 bit of the mode is set for this read-write open and clear for the read-only open
  // below.
  EXPECT_EQ(t.DataFile.mode & 0x8000u, 0x8000u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"New file opened read-write:   \"" + path + "\". "});
  EXPECT_EQ(Slurp(path).substr(0, 4), "DAT1");
  EXPECT_EQ(std::string(Settings_Setup.DataFile), path);
  Close_IOBytes(t.DataFile);

  ResetDefaults_Hooks();
  Assign_Strings(p, StrIn::C(path.c_str()));
  // Reopening the same file read-only writes the matching Notebook line and never creates a ".bak"
  // backup.
  ASSERT_TRUE(OpenDataFile_FileIO(p, h, false, false));
  EXPECT_EQ(t.DataFile.mode & 0x8000u, 0u);
  EXPECT_FALSE(t.Writable);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Existing File opened read-only:   \"" + path + "\". "});
  EXPECT_FALSE(Exists(At(".bak")));
}

// A DAT2 file of format version 1000 opens as it is. A DAT1 file of version 0 and a file beginning
// with "DATA" are converted, and a ".bak" copy is made first.
TEST_F(OpenTreesTest, OlderFilesAreBackedUpOnceBeforeConversion) {
  struct Case {
    const char* name;
    const char* signature;
    int32_t version;
    bool converted;
  } cases[] = {{"DAT2 of 1000", "DAT2", 1000, false},
               {"DAT1 of 0", "DAT1", 0, true},
               {"DATA", "DATA", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::remove(At(".bak").c_str());
    BundleHeader h{};
    std::memcpy(h.Signature, c.signature, 4);
    std::string bytes(256, '\0');
    // For the two DAT signatures a real header is written. After the first write, the signature
    // and version are set again so the second write stores exactly these values.
    if (std::strcmp(c.signature, "DATA") != 0) {
      IOHandle f;
      Put(path, "");
      ASSERT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite, f));
      WriteHeader_DataFile(h, f, true, false);
      std::memcpy(h.Signature, c.signature, 4);
      h.FormatVersion = c.version;
      WriteHeader_DataFile(h, f, false, true);
      Close_IOBytes(f);
    } else {
      // The oldest form is only the four signature bytes followed by filler.
      Put(path, "DATA" + std::string(60, '\x11'));
    }
    const std::string original = Slurp(path);
    // The first round makes the backup, which must equal the file as it was before opening.
    // Overwriting the backup with "kept" then shows that the second opening leaves an existing
    // backup alone.
    for (int32_t round = 0; round < 2; ++round) {
      ResetDefaults_Hooks();
      char p[256] = {};
      Assign_Strings(p, StrIn::C(path.c_str()));
      ASSERT_TRUE(OpenDataFile_FileIO(p, h, false, true));
      Close_IOBytes(t.DataFile);
      // ConvertedTo2x90_FileIO and the wording of the single Notebook line both follow whether
      // this case converts.
      EXPECT_EQ(ConvertedTo2x90_FileIO, c.converted);
      const std::string line = c.converted ? "Existing file converted and opened read-write: "
                                           : "Existing file opened read-write: ";
      EXPECT_EQ(Lines(), std::vector<std::string>{line + "  \"" + path + "\". "});
      EXPECT_EQ(Exists(At(".bak")), c.converted);
      if (c.converted && round == 0) {
        EXPECT_EQ(Slurp(At(".bak")), original);
        Put(At(".bak"), "kept");  // a second opening never copies again
      }
    }
    if (c.converted) {
      EXPECT_EQ(Slurp(At(".bak")), "kept");
    }
  }
  // An empty backup is replaced.
  Put(At(".bak"), "");
  char p[256] = {};
  Assign_Strings(p, StrIn::C(path.c_str()));
  BundleHeader h{};
  // The file is whatever the last case left. A zero-length backup counts as missing, so after this
  // open it holds the same bytes as the file.
  ASSERT_TRUE(OpenDataFile_FileIO(p, h, false, true));
  EXPECT_EQ(Slurp(At(".bak")), Slurp(path));
}

TEST_F(OpenTreesTest, NewFileDeletesCompanionsOfAnEarlierFileAndHiddenFoldersAreNotRemembered) {
  // Companions of path, which a new file of the same name must not inherit.
  for (const char* e : {".pul", ".amp", ".txt"}) Put(At(e), "old");
  // An earlier file in tmp is remembered before a new file is opened inside a folder whose name
  // ends in "$".
  Assign_Strings(Settings_Setup.DataFile, StrIn::C((tmp + "Before.dat").c_str()));
  ASSERT_EQ(0, ::mkdir((tmp + "Secret$").c_str(), 0755));
  const std::string hidden = tmp + "Secret$/Exp.dat";
  char p[256] = {};
  Assign_Strings(p, StrIn::C(hidden.c_str()));
  BundleHeader h{};
  ResetDefaults_Hooks();
  ASSERT_TRUE(OpenDataFile_FileIO(p, h, true, true));
  // The hidden folder is not remembered: the setting becomes tmp, the folder of the earlier file.
  // The Notebook line shows only the file name.
  EXPECT_EQ(std::string(Settings_Setup.DataFile), tmp);
  EXPECT_EQ(Lines(), std::vector<std::string>{"New file opened read-write:   \"Exp.dat\". "});
  Close_IOBytes(t.DataFile);

  Assign_Strings(p, StrIn::C(path.c_str()));
  // Creating path anew deletes its ".pul", ".amp" and ".txt" companions.
  ASSERT_TRUE(OpenDataFile_FileIO(p, h, true, true));
  for (const char* e : {".pul", ".amp", ".txt"}) EXPECT_FALSE(Exists(At(e))) << e;
}

TEST_F(OpenTreesTest, MissingOrUnreadableFilesFail) {
  char p[256] = {};
  BundleHeader h{};
  // Opening a file that does not exist fails in both modes. Each failure gives exactly one alert
  // whose opening words depend on the mode, and no file stays open.
  for (bool modify : {false, true}) {
    ResetDefaults_Hooks();
    Assign_Strings(p, StrIn::C((tmp + "none.dat").c_str()));
    EXPECT_FALSE(OpenDataFile_FileIO(p, h, false, modify));
    ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
    EXPECT_EQ(DefaultAlerts_Hooks[0].rfind(modify ? "Error opening file (read-write)"
                                                  : "File could not be opened: \"none.dat\".", 0),
              0u);
    EXPECT_FALSE(t.DataFile.isOpen);
  }
}

TEST_F(OpenTreesTest, SeparateFilesRoundTripAndMissingOptionalTreesAreReplaced) {
  WriteFile(false);
  // There are two series in the first group, and two entries each in the stimulus and amplifier
  // trees. There is no solution tree, while the online plot root, the marker root and the method
  // store all exist, the online root empty.
  ASSERT_TRUE(Open());
  EXPECT_EQ(Entries_Tree(Get_Tree(t.PulsedRoot, 1)), 2);
  EXPECT_EQ(Entries_Tree(t.StimRoot), 2);
  EXPECT_EQ(Entries_Tree(t.AmplRoot), 2);
  EXPECT_EQ(t.SolTree, nullptr);
  ASSERT_NE(t.OnlinePlotRoot, nullptr);
  EXPECT_EQ(Entries_Tree(t.OnlinePlotRoot), 0);
  ASSERT_NE(t.MarkerRoot, nullptr);
  ASSERT_NE(t.Methods, nullptr);
  Close_IOBytes(t.DataFile);

  // Without its ".amp" file the amplifier tree is built from the series.
  ::remove(At(".amp").c_str());
  ASSERT_TRUE(Open());
  EXPECT_EQ(Entries_Tree(t.AmplRoot), 2);
  // In the rebuilt tree each series gets InlineAmplState 0 and refers to its own count. The
  // amplifier record at the same position carries that count as SeriesNumber.
  for (int32_t i = 1; i <= 2; ++i) {
    auto* series = static_cast<SeriesRecord*>(Get_Tree(Get_Tree(t.PulsedRoot, 1), i));
    EXPECT_EQ(series->InlineAmplState, 0);
    EXPECT_EQ(series->AmplStateSeries, series->SeriesCount);
    EXPECT_EQ(static_cast<AmplSeriesRecord*>(Get_Tree(t.AmplRoot, i))->SeriesNumber, series->SeriesCount);
  }
  Close_IOBytes(t.DataFile);

  // Solutions are required when writing with the solution base on.
  Settings_Setup.SolBaseOn = true;
  ResetDefaults_Hooks();
  // With the solution base on, opening for writing fails with an alert because no solution tree
  // was stored. A read-only open of the same file still succeeds.
  EXPECT_FALSE(Open(true));
  EXPECT_EQ(DefaultAlerts_Hooks.back(),
            "Error - This file has no solution file, yet one is require, when \"Solution Base\" is active.");
  Close_IOBytes(t.DataFile);
  EXPECT_TRUE(Open(false));
}

TEST_F(OpenTreesTest, BundleWithEmptyAmplifierSolutionAndAnalysisItems) {
  WriteFile(true);
  EditHeader([](BundleHeader& h) {
    // Items 3, 4 and 9 are cleared to an empty BundleItem. The open still succeeds: the amplifier
    // tree is rebuilt from the series, and the online plot root is a fresh empty one of version
    // 11.
    h.BundleItems[3] = BundleItem{};
    h.BundleItems[4] = BundleItem{};
    h.BundleItems[9] = BundleItem{};
  });
  ASSERT_TRUE(Open());
  EXPECT_EQ(Entries_Tree(Get_Tree(t.PulsedRoot, 1)), 2);
  EXPECT_EQ(Entries_Tree(t.AmplRoot), 2);  // built from the series
  EXPECT_EQ(t.SolTree, nullptr);
  ASSERT_NE(t.OnlinePlotRoot, nullptr);
  EXPECT_EQ(Entries_Tree(t.OnlinePlotRoot), 0);
  EXPECT_EQ(static_cast<OnlineRoot*>(t.OnlinePlotRoot)->Version, 11);  // default root
}

TEST_F(OpenTreesTest, SevenItemBundleHasNoMarkersMethodsOrAnalysis) {
  WriteFile(true);
  // Cutting the item count to 7 leaves the later items unread, so the marker root, the method
  // store and the online plot root all come up empty.
  EditHeader([](BundleHeader& h) { h.Items = 7; });
  ASSERT_TRUE(Open());
  EXPECT_EQ(Entries_Tree(t.MarkerRoot), 0);
  EXPECT_EQ(GetEntries_MethodProcs(static_cast<MethodStore*>(t.Methods)), 0);
  EXPECT_EQ(Entries_Tree(t.OnlinePlotRoot), 0);
}

// Each case writes a one-series file, spoils one part of it and expects Open to fail. The last
// alert must begin with the name of the tree that could not be read.
TEST_F(OpenTreesTest, BadBundlesAndTreeFilesFailCleanly) {
  struct Case {
    const char* name;
    bool bundle;
    void (*spoil)(OpenTreesTest&);
    const char* alertStart;
  } cases[] = {
      {"data tree item beyond the end", true,
       [](OpenTreesTest& f) {
         // 1 << 30 is 1073741824, a start far beyond the end of the small file.
         f.EditHeader([](BundleHeader& h) { h.BundleItems[1].Start = 1 << 30; });
       },
       "Error reading Pulsed Tree: "},
      {"stimulus item overlapping the data tree", true,
       [](OpenTreesTest& f) {
         // Copying item 1 into item 2 makes the stimulus tree occupy exactly the bytes of the data
         // tree.
         f.EditHeader([](BundleHeader& h) { h.BundleItems[2] = h.BundleItems[1]; });
       },
       "Error reading Stim Tree: "},
      {"stimulus item inside the samples", true,
       [](OpenTreesTest& f) { f.EditHeader([](BundleHeader& h) { h.BundleItems[2].Start = 300; }); },
       "Error reading Stim Tree: "},
      {"missing data tree file", false,
       [](OpenTreesTest& f) { ::remove(f.At(".pul").c_str()); }, "Error reading Pulsed Tree: "},
      {"empty data tree file", false, [](OpenTreesTest& f) { Put(f.At(".pul"), ""); },
       "Error reading Pulsed Tree: "},
      {"truncated stimulus file", false,
       [](OpenTreesTest& f) {
         const std::string b = Slurp(f.At(".pgf"));
         // Only the first half of the stimulus file is kept.
         Put(f.At(".pgf"), b.substr(0, b.size() / 2));
       },
       "Error reading Stim Tree: "},
      {"truncated marker file", false,
       [](OpenTreesTest& f) { Put(f.At(".mrk"), "Tree"); }, "Error reading Marker Tree: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.bundle, 1);
    c.spoil(*this);
    ResetDefaults_Hooks();
    EXPECT_FALSE(Open());
    ASSERT_FALSE(DefaultAlerts_Hooks.empty());
    EXPECT_EQ(DefaultAlerts_Hooks.back().rfind(c.alertStart, 0), 0u) << DefaultAlerts_Hooks.back();
    // The file is closed if still open, and the trees are deleted and created again, so the next
    // case starts with empty trees and no open file.
    if (t.DataFile.isOpen) Close_IOBytes(t.DataFile);
    DeleteTrees_TreeTools(t);
    ASSERT_TRUE(CreateTrees_TreeTools(t));
  }
}

TEST_F(OpenTreesTest, StimuliNeedingMorePointsThanTheMaximumAsk) {
  s.MaxSamplePoints = 500000;
  Stimulation* sequence = Seq(1, 1e-5);
  StimChannel* channel = Chan(sequence);
  // A 6.0 segment at an interval of 1e-5 needs 6.0 / 1e-5 = 600000 samples, above the maximum of
  // 500000, so the check must ask.
  Seg(channel, 0.0, 6.0);  // 600000 samples
  Forget();
  // With no answer queued, the default button 3 is taken and the check returns false.
  EXPECT_FALSE(CheckMaxPoints_FileIO());  // "Don't load" is the default
  ASSERT_EQ(Asked_Test().size(), 1u);
  EXPECT_EQ(Asked_Test()[0].defaultButton, 3);
  EXPECT_EQ(Asked_Test()[0].text,
            "Too many sample points:\r   present max:    500 ksamples\r   requiring:    601 ksamples\r"
            "E.g., data cannot be displayed completely in the screen and no analysis will be "
            "performed on data beyond 500 ksamples.");
  // Queuing choice 1 makes the same check pass.
  QueueChoice_Test(1);
  EXPECT_TRUE(CheckMaxPoints_FileIO());

  // Compression 2 gives 600000 / 2 = 300000 samples, below 500000, so nothing is asked.
  // Compression 0 or below counts as 1 and gives 600000, which asks. A zero or negative interval
  // skips the sequence, and a link to the absent channel 7 writes a Notebook line instead of
  // asking.
  struct Case {
    const char* name;
    double interval;
    int32_t compression;
    int32_t link;
    bool asks;
  } cases[] = {
      {"compression 2 halves the count", 1e-5, 2, 1, false},
      {"compression 0 counts as 1", 1e-5, 0, 1, true},
      {"negative compression counts as 1", 1e-5, -3, 1, true},
      {"interval 0 is skipped", 0.0, 1, 1, false},
      {"negative interval is skipped", -1e-5, 1, 1, false},
      {"linked channel missing", 1e-5, 1, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    ResetDefaults_Hooks();
    sequence->SampleInterval = c.interval;
    channel->CompFactor = c.compression;
    channel->LinkChannel = c.link;
    EXPECT_EQ(CheckMaxPoints_FileIO(), !c.asks);
    EXPECT_EQ(Asked_Test().size(), c.asks ? 1u : 0u);
    if (c.link != 1) {
      EXPECT_EQ(DefaultLines_Hooks, std::vector<std::string>{"CheckMaxPoints - linked channel not found."});
    }
  }
}

}  // namespace
