// The analysis pool and its file: loading, saving and merging whole ".onl"
// files in both byte orders, the message and the untouched pool after a bad
// file, the repairs of a read tree, and the analysis tree of a new data file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "datafile/TreeTools.h"
#include "tests/analysis/OnlinePoolFixture.h"

namespace {

using temp_folder::Put;
using temp_folder::Slurp;
using namespace onl_layout;

// Writes the value's bytes in the machine's own order at offset; offset plus sizeof(T) must lie
// inside bytes. Callers edit files built in the default "little" order.
template <typename T>
void PutAt(std::string& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Adds two helpers to the fixture: loading the golden pool, and saving through the scripted
// chooser.
class OnlinePoolTest : public OnlinePoolFixture {
 protected:
  // The golden pool loaded from the settings' file.
  void LoadGolden() {
    Golden("pool.onl");
    // With false, the settings' file is loaded without the chooser; the bad-file test passes true
    // and answers the chooser.
    ASSERT_TRUE(Load_OnlineProcs(false));
    ASSERT_EQ(Names(), (std::vector<std::string>{"IV", "CV"}));
    // Draining both queues leaves later expectations to see only the lines of the step under test.
    Notebook();
    Alerts();
  }
  // Saves the pool into path through the chooser.
  // The chooser answered with path; an existing file is replaced.
  bool SaveTo(const std::string& path) {
    AnswerText(1, path);
    // Saving over an existing file raises a Replace question. Its answer is queued after the
    // chooser's because answers are used in the order asked.
    if (access(path.c_str(), F_OK) == 0) QueueButton_PModal("Replace");
    return Save_OnlineProcs();
  }
};

// Loads a golden file of each byte order and checks fields against the values the script writes.
// It then saves and compares the result with expected.onl, which was built in the default little
// order.
TEST_F(OnlinePoolTest, FilesOfBothByteOrdersLoadAndStoreAsTheScriptBuildsThem) {
  const std::string expected = Slurp(Golden("expected.onl"));
  for (const char* order : {"little", "big"}) {
    SCOPED_TRACE(order);
    Assign_Strings(Settings_Setup.OnlineFile, StrIn::C(Golden(std::string(order) + ".onl", order).c_str()));
    // Set beforehand so the test shows that the load clears the flag.
    State_StimBase.OnlineChanged = true;
    ASSERT_TRUE(Load_OnlineProcs(false));
    EXPECT_FALSE(State_StimBase.OnlineChanged);
    ASSERT_EQ(Names(), (std::vector<std::string>{"IV", "CV"}));
    OnlineMethod* iv = Method(1);
    EXPECT_EQ(OnlineMethod_OnlineBase, iv);
    EXPECT_EQ(OnlineFunction_OnlineBase, Function(iv, 1));
    ASSERT_EQ(Entries_Tree(iv), 4);
    EXPECT_STREQ(Function(iv, 3)->Label, "sum");
    EXPECT_EQ(Function(iv, 4)->YTrace, 2);
    EXPECT_EQ(Function(iv, 4)->LBound, 0.25);
    EXPECT_TRUE(iv->SharedX1);
    EXPECT_EQ(iv->Graphs[1].Entries[0].XFunction, 2);
    EXPECT_EQ(iv->Graphs[11].YScaling.Min, -5.5);
    EXPECT_EQ(iv->Graphs[0].XScaling.LastMax, 2.0);
    EXPECT_FALSE(iv->Graphs[12].Active);
    EXPECT_EQ(Entries_Tree(Method(2)), 2);
    EXPECT_EQ(Function(Method(2), 1)->Constant, 2.5);
    // The title takes the file's name without its ".onl" suffix.
    EXPECT_EQ(std::string(Title_OnlineProcs), std::string("Analysis:  ") + order);
    const std::vector<std::string> lines = Notebook();
    // Only the big-order file gets the swapped line in the Notebook.
    const bool swapped = std::find(lines.begin(), lines.end(), " \".onl\"-file swapped. ") != lines.end();
    EXPECT_EQ(swapped, std::string(order) == "big");

    const std::string out = P((std::string("saved-") + order + ".onl").c_str());
    State_StimBase.OnlineChanged = true;
    ASSERT_TRUE(SaveTo(out));
    EXPECT_FALSE(State_StimBase.OnlineChanged);
    // Both byte orders save to the same bytes.
    EXPECT_EQ(Slurp(out), expected);
    EXPECT_EQ(std::string(Title_OnlineProcs), std::string("Analysis:  saved-") + order);
  }
}

// The analysis file's name is kept in full after each load, whether it
// came relative, with a detour or full already.
TEST_F(OnlinePoolTest, ALoadedFileKeepsItsFullName) {
  EnterTemp();
  std::filesystem::create_directory(P("sub"));
  Golden("pool.onl");
  Golden("sub/other.onl");
  // canonical resolves any symlinks in the temp path, so the expected full names match what the
  // loader stores.
  const std::string folder = std::filesystem::canonical(tmp).string() + "/";
  const struct {
    std::string name, full;
  } cases[] = {
      {"pool.onl", folder + "pool.onl"},
      {folder + "pool.onl", folder + "pool.onl"},
      {"sub/../sub/other.onl", folder + "sub/other.onl"},
      {"pool.onl", folder + "pool.onl"},
  };
  // The last case repeats the first after an absolute name and a detoured one, so each load must
  // build the full name from the name it is given.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Assign_Strings(Settings_Setup.OnlineFile, StrIn::C(c.name.c_str()));
    ASSERT_TRUE(Load_OnlineProcs(false));
    EXPECT_EQ(std::string(Settings_Setup.OnlineFile), c.full);
  }
}

// Each damaged file must fail to load and leave the root, the file name, the title and the changed
// flag as they were. A "## " Notebook line quoting the file and an alert starting "Error reading
// Analysis Tree: " must also appear.
TEST_F(OnlinePoolTest, ABadFileLeavesPoolNameAndTitleAsTheyWere) {
  LoadGolden();
  const std::string good = Slurp(P("pool.onl"));
  struct Case {
    const char* what;
    std::string bytes;
    const char* line;  // the Notebook line expected
  };
  std::vector<Case> cases;
  cases.push_back({"empty", "", nullptr});
  // kIV + 1000 ends inside method IV's 2640-byte record; kIV - 2 ends inside the root's count.
  cases.push_back({"cut in a method", good.substr(0, kIV + 1000), nullptr});
  cases.push_back({"cut in a count", good.substr(0, kIV - 2), nullptr});
  cases.push_back({"foreign", std::string(4000, 'x'), nullptr});
  std::string levels = good;
  PutAt<int32_t>(levels, 4, 2);
  cases.push_back({"two levels", levels, nullptr});
  std::string huge = good;
  // kIV + 2640 is the count after IV's record; 1 << 30 = 1073741824 functions cannot follow in a
  // file this short.
  PutAt<int32_t>(huge, kIV + 2640, 1 << 30);  // functions of method "IV"
  cases.push_back({"huge count", huge, nullptr});
  // Versions 8 and below raise the version question. No button is queued for it, and the expected
  // line shows that the load is then cancelled.
  for (int32_t version : {8, 0, -1}) {
    std::string old = good;
    PutAt<int32_t>(old, kRoot, version);
    cases.push_back({"old version", old, "User cancelled loading wrong version !"});
  }
  std::string level = good;
  // Four bytes inside method IV are changed; the loop below turns GLP on for this case alone, and
  // the load must then fail.
  cases.push_back({"checked sum", level, nullptr});
  PutAt<uint32_t>(cases.back().bytes, kIV + 1868, 0x12345678);
  // Captured before the loop to prove that every failed load keeps the same root object.
  OnlineRoot* const root = OnlineRoot_OnlineBase;
  const std::string name = Settings_Setup.OnlineFile;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    State_StimBase.GLP = std::string(c.what) == "checked sum";
    State_StimBase.OnlineChanged = true;
    Put(P("bad.onl"), c.bytes);
    // Load_OnlineProcs(true) asks for the file through the chooser, which is answered here with
    // bad.onl.
    AnswerText(1, P("bad.onl"));
    EXPECT_FALSE(Load_OnlineProcs(true));
    EXPECT_EQ(OnlineRoot_OnlineBase, root);
    EXPECT_EQ(MasterRoot_OnlineBase, root);
    EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "CV"}));
    EXPECT_EQ(std::string(Settings_Setup.OnlineFile), name);
    EXPECT_STREQ(Title_OnlineProcs, "Analysis:  pool");
    EXPECT_TRUE(State_StimBase.OnlineChanged);
    const std::vector<std::string> lines = Notebook();
    ASSERT_FALSE(lines.empty());
    if (c.line) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    }
    EXPECT_EQ(lines.back().rfind("## ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(": \"" + P("bad.onl") + "\". ## "), std::string::npos) << lines.back();
    const std::vector<std::string> alerts = Alerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().rfind("Error reading Analysis Tree: ", 0), 0u) << alerts.back();
  }
}

// Every version from 9 up to the int32_t maximum loads with no alert. Version 8 raises the
// unknown-version question, which is answered Yes, and then loads.
TEST_F(OnlinePoolTest, VersionsAboveEightLoadWithoutAQuestionEightAndBelowAsk) {
  const std::string good = Slurp(Golden("pool.onl"));
  for (int32_t version : {9, 10, 12, std::numeric_limits<int32_t>::max()}) {
    std::string bytes = good;
    PutAt<int32_t>(bytes, kRoot, version);
    Put(P("pool.onl"), bytes);
    EXPECT_TRUE(Load_OnlineProcs(false)) << version;
    EXPECT_TRUE(Alerts().empty()) << version;
  }
  std::string v8 = good;
  PutAt<int32_t>(v8, kRoot, 8);
  Put(P("pool.onl"), v8);
  QueueButton_PModal("Yes");
  EXPECT_TRUE(Load_OnlineProcs(false));
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"This is an unknown \"online\"-file version (v8).\nLoad anyway?"}));
}

// The file becomes version 9 with all 12 window bytes at kRoot + 48 cleared except graph 3's.
// Loading takes each graph's window from the byte at the start of its record, keeps graph 3's
// window of 1 over its byte of 2, and leaves graph 2, at window 0, inactive.
TEST_F(OnlinePoolTest, AVersionNineFileAssignsItsGraphsToTheWindowsTheirActiveByteNames) {
  std::string bytes = Slurp(Golden("pool.onl"));
  PutAt<int32_t>(bytes, kRoot, 9);
  for (int g = 0; g < 12; ++g) PutAt<uint8_t>(bytes, kRoot + 48 + g, 0);
  PutAt<uint8_t>(bytes, kRoot + 48 + 3, 1);  // already assigned: kept
  PutAt<uint8_t>(bytes, Graph(0), 2);
  PutAt<uint8_t>(bytes, Graph(1), 1);
  PutAt<uint8_t>(bytes, Graph(3), 2);
  Put(P("pool.onl"), bytes);
  ASSERT_TRUE(Load_OnlineProcs(false));
  const uint8_t* windows = OnlineRoot_OnlineBase->GraphWinNr;
  EXPECT_EQ(windows[0], 2);
  EXPECT_EQ(windows[1], 1);
  EXPECT_EQ(windows[2], 0);
  EXPECT_EQ(windows[3], 1);
  EXPECT_TRUE(Method(1)->Graphs[0].Active);
  EXPECT_TRUE(Method(1)->Graphs[3].Active);
  EXPECT_FALSE(Method(1)->Graphs[2].Active);
}

TEST_F(OnlinePoolTest, ReadValuesOutOfRangeAreRepairedOrHarmless) {
  std::string bytes = Slurp(Golden("pool.onl"));
  // The X and Y scaling blocks of graph 0 lie 8 and 48 bytes into its 152-byte record.
  const size_t x = Graph(0) + 8, y = Graph(0) + 48;
  // As the expectations show, a GridFactor of 500 is lowered to 100, 0.001 is raised to 0.01, and
  // NaN becomes 0.01.
  PutAt<double>(bytes, x + 16, 500.0);                                    // GridFactor
  PutAt<double>(bytes, y + 16, 0.001);
  PutAt<double>(bytes, Graph(1) + 8 + 16, std::numeric_limits<double>::quiet_NaN());
  // After loading, these out-of-range bytes leave Centered and NiceValues off.
  PutAt<uint8_t>(bytes, x + 31, 7);                                       // ScaleMode
  PutAt<uint8_t>(bytes, x + 30, 9);                                       // ScaleType
  PutAt<uint8_t>(bytes, Graph(0) + 2, 3);                                 // Wrap
  PutAt<uint8_t>(bytes, Graph(0) + 88 + 12, 200);                         // MarkerKind
  // With both LastMin and LastMax at 7.0 the range is empty; after loading, LastMin equals Min and
  // LastMax is 4.0.
  PutAt<double>(bytes, kIV + 2448 + 8, 7.0);                               // graph 1: LastMin = LastMax
  PutAt<double>(bytes, kIV + 2544 + 8, 7.0);
  // Kinds 116 and 255 have no table entry yet still load, and the save below writes them back
  // unchanged.
  PutAt<uint8_t>(bytes, FunctionRecord(1) + 82, 116);                           // kinds beyond the table
  PutAt<uint8_t>(bytes, FunctionRecord(2) + 82, 255);
  // No slot shows trace 300, so the function falls back to trace 1 and the Notebook gets an
  // assignment error for "Mean".
  PutAt<int16_t>(bytes, FunctionRecord(4) + 80, 300);                           // a trace no slot shows
  Put(P("pool.onl"), bytes);
  ASSERT_TRUE(Load_OnlineProcs(false));
  const OnlineMethod* iv = Method(1);
  EXPECT_EQ(iv->Graphs[0].XScaling.GridFactor, 100.0);
  EXPECT_EQ(iv->Graphs[0].YScaling.GridFactor, 0.01);
  EXPECT_EQ(iv->Graphs[1].XScaling.GridFactor, 0.01);
  EXPECT_FALSE(iv->Graphs[0].XScaling.Centered);
  EXPECT_FALSE(iv->Graphs[0].YScaling.NiceValues);  // fixed
  EXPECT_EQ(iv->Graphs[1].YScaling.LastMin, iv->Graphs[1].YScaling.Min);
  EXPECT_EQ(iv->Graphs[1].YScaling.LastMax, 4.0);
  EXPECT_EQ(Function(Method(1), 4)->YTrace, 1);
  const std::vector<std::string> lines = Notebook();
  EXPECT_NE(std::find(lines.begin(), lines.end(), " ## Error loading function \"Mean\": Trace\" assignment failed. ## "),
            lines.end());
  // Storing what was read gives the same bytes for the fields taken as read.
  ASSERT_TRUE(SaveTo(P("again.onl")));
  const std::string again = Slurp(P("again.onl"));
  EXPECT_EQ(uint8_t(again[FunctionRecord(1) + 82]), 116);
  EXPECT_EQ(uint8_t(again[Graph(0) + 88 + 12]), 200);
}

// Each lock flag refuses the save with its own Notebook line, and a cancelled chooser refuses it
// too. A file held under an exclusive flock makes the write fail and keeps both the old bytes and
// the changed flag.
TEST_F(OnlinePoolTest, SavingRefusesWhileLockedAndAFailedWriteKeepsTheFile) {
  LoadGolden();
  const std::string before = Slurp(P("pool.onl"));
  State_StimBase.OnlineChanged = true;
  State_StimBase.SetupReadOnly = true;
  EXPECT_FALSE(Save_OnlineProcs());
  State_StimBase.SetupReadOnly = false;
  State_StimBase.OnlineReadOnly = true;
  EXPECT_FALSE(Save_OnlineProcs());
  State_StimBase.OnlineReadOnly = false;
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Cannot save analysis: Configuration is locked.",
                                                  "Cannot save analysis: Analysis is read-only."}));
  QueueButton_PModal("Cancel");  // the chooser
  EXPECT_FALSE(Save_OnlineProcs());
  // Another writer holds the file: the store fails, the file stays.
  const int fd = open(P("pool.onl").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_FALSE(SaveTo(P("pool.onl")));
  close(fd);
  // The chooser asked before it gave the file's name back; then the store
  // failed.
  std::vector<std::string> alerts = Alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], "Replace existing \"" + P("pool.onl") + "\" ?");
  EXPECT_EQ(alerts[1].rfind("Error: ", 0), 0u);
  EXPECT_TRUE(State_StimBase.OnlineChanged);
  EXPECT_EQ(Slurp(P("pool.onl")), before);
}

// With the settings' file absent, the default load builds one method holding one function of kind
// 7, makes that method current and writes nothing to the Notebook.
TEST_F(OnlinePoolTest, AMissingFileGivesAFreshPoolOfOneDefaultMethod) {
  ASSERT_TRUE(LoadDefault_OnlineProcs());
  EXPECT_TRUE(Notebook().empty());
  ASSERT_EQ(Methods(), 1);
  EXPECT_EQ(Entries_Tree(Method(1)), 1);
  EXPECT_EQ(Function(Method(1), 1)->Kind, 7);
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(1));
  EXPECT_STREQ(Title_OnlineProcs, "Analysis");
  // Asked for by name, the missing file is reported and the pool stays.
  EXPECT_FALSE(Load_OnlineProcs(false));
  EXPECT_EQ(Methods(), 1);
  EXPECT_FALSE(Notebook().empty());
}

// other.onl is the golden pool in big order with IV renamed to iv. Answers are queued as they will
// be asked: the chooser, the question for iv, the question for CV, then CV's new name.
TEST_F(OnlinePoolTest, MergingAsksForEachTakenNameAndCancelSkipsOnlyThatMethod) {
  LoadGolden();
  Golden("other.onl", "big", "--rename IV iv");
  State_StimBase.OnlineChanged = false;
  AnswerText(1, P("other.onl"));
  QueueButton_PModal("Cancel");    // "iv" is taken (letter case ignored): skipped
  QueueButton_PModal("New Name");  // "CV" is taken: renamed
  AnswerEdit("CV2");
  DoMerge_OnlineProcs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "CV", "CV2"}));
  // Method 3 is the renamed CV, which brings its two functions with it.
  EXPECT_EQ(Entries_Tree(Method(3)), 2);
  EXPECT_TRUE(State_StimBase.OnlineChanged);
  const std::vector<std::string> alerts = Alerts();
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[0], "Method name \"iv\" already exists:");
  EXPECT_EQ(alerts[1], "Method name \"CV\" already exists:");
  // The merged file's name is kept even though one of its methods was skipped.
  EXPECT_STREQ(MergeName_OnlineProcs, P("other.onl").c_str());

  // A damaged merge file keeps what is there and says so.
  Put(P("other.onl"), "nonsense");
  AnswerText(1, P("other.onl"));
  DoMerge_OnlineProcs();
  EXPECT_EQ(Methods(), 3);
  const std::vector<std::string> error = Alerts();
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].rfind("Error Merging File \"" + P("other.onl") + "\": ", 0), 0u);
}

TEST_F(OnlinePoolTest, ANewDataFileGetsAnAnalysisTreeWithTheDefaultRoot) {
  FileTrees trees{};
  ASSERT_TRUE(CreateTrees_TreeTools(trees));
  ASSERT_NE(trees.OnlinePlotTree, nullptr);
  auto* root = static_cast<OnlineRoot*>(trees.OnlinePlotRoot);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Version, 11);
  EXPECT_FALSE(root->WindowsAssigned);
  EXPECT_EQ(Entries_Tree(root), 0);
  // The test owns the trees that CreateTrees built, so it frees them here.
  DeleteTrees_TreeTools(trees);
}

}  // namespace
