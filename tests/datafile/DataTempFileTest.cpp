// The temporary data file of a data file opened read-only: where it goes,
// that it is always a new file of this run, and that closing deletes only it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "datafile/DataTempFile.h"
#include "tests/datafile/DataFixture.h"

namespace {

using temp_folder::Exists;
using temp_folder::Put;
using temp_folder::Slurp;

// Each test starts with Exp1.dat in the temporary folder marked open and read-only; TearDown
// closes and deletes any temporary file before the fixture's own teardown.
class DataTempFileTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    InitModule_DataTempFile();
    OpenDataFile(P("Exp1.dat"), false);
  }
  void TearDown() override {
    CloseAndDelete_DataTempFile();
    if (t.DataFile.isOpen) Close_IOBytes(t.DataFile);
    DataFixture::TearDown();
  }
  void OpenDataFile(const std::string& path, bool writable) {
    t.DataFile.isOpen = false;
    Assign_Strings(t.FilePath, StrIn::C(path.c_str()));
    t.Writable = writable;
    t.DataFile.isOpen = true;  // the handle itself is not used here
  }
  // Use checks on every call that the samples are sent to the temporary file exactly when the call
  // succeeds and the data file is read-only.
  bool Use() {
    bool inTemp = false;
    const bool ok = UseIt_DataTempFile(inTemp);
    EXPECT_EQ(inTemp, ok && !t.Writable);
    return ok;
  }
  FileTrees& t = CurrTree_TreeTools;
};

TEST_F(DataTempFileTest, WritableDataFileNeedsNone) {
  t.Writable = true;
  EXPECT_TRUE(Use());
  EXPECT_FALSE(t.TempDataFile.isOpen);
  EXPECT_FALSE(Exists(P("Exp1.tmp")));
}

TEST_F(DataTempFileTest, BesideTheDataFileUntilItCloses) {
  int menus = 0;
  // The hook takes a lambda without captures, so the count is reached through a static pointer to
  // the local variable.
  static int* counter = nullptr;
  counter = &menus;
  UpdateMainMenus_DataHooks = [] { ++*counter; };
  ASSERT_TRUE(Use());
  EXPECT_EQ(std::string(t.TempFilePath), P("Exp1.tmp"));
  EXPECT_EQ(DefaultLines_Hooks,
            std::vector<std::string>{"Temporary data file opened: \"" + P("Exp1.tmp") + "\".  "});
  // A new temporary file starts empty; six bytes written move the write position to 6.
  EXPECT_EQ(GetWritePos_DataTempFile(), 0);
  int32_t n = 6;
  ASSERT_TRUE(Write_IOBytes(t.TempDataFile, n, "abcdef"));
  EXPECT_EQ(GetWritePos_DataTempFile(), 6);
  // The second call reuses the open file, so no second "opened" line appears.
  ASSERT_TRUE(Use());  // the open file is used again
  EXPECT_EQ(DefaultLines_Hooks.size(), 1u);
  CloseAndDelete_DataTempFile();
  EXPECT_FALSE(Exists(P("Exp1.tmp")));
  // With no temporary file open, the write position reads -1.
  EXPECT_EQ(GetWritePos_DataTempFile(), -1);
  // Over the opening, the reuse and the closing, the menu hook ran twice in all.
  EXPECT_EQ(menus, 2);
  // The hook is cleared because it reaches a local variable of this test.
  UpdateMainMenus_DataHooks = nullptr;
}

TEST_F(DataTempFileTest, InTheTempPathFolder) {
  ASSERT_TRUE(CreateDirectory_IOFiles(StrIn::C(P("scratch").c_str())));
  Assign_Strings(Settings_Setup.TempPath, StrIn::C(P("scratch/").c_str()));
  ASSERT_TRUE(Use());
  EXPECT_EQ(std::string(t.TempFilePath), P("scratch/Exp1.tmp"));
  EXPECT_TRUE(Exists(P("scratch/Exp1.tmp")));
}

TEST_F(DataTempFileTest, AFileLeftFromBeforeIsNeitherUsedNorDeleted) {
  Put(P("Exp1.tmp"), "older samples");
  Put(P("Exp1_1.tmp"), "someone else's");
  ASSERT_TRUE(Use());
  // Names already taken are skipped: Exp1.tmp and Exp1_1.tmp exist, so the new file is Exp1_2.tmp,
  // and it starts empty.
  EXPECT_EQ(std::string(t.TempFilePath), P("Exp1_2.tmp"));
  EXPECT_EQ(GetWritePos_DataTempFile(), 0);
  CloseAndDelete_DataTempFile();
  EXPECT_FALSE(Exists(P("Exp1_2.tmp")));
  // Closing deletes only the file this run created; the two files that were there before keep
  // their contents.
  EXPECT_EQ(Slurp(P("Exp1.tmp")), "older samples");
  EXPECT_EQ(Slurp(P("Exp1_1.tmp")), "someone else's");
}

TEST_F(DataTempFileTest, AFolderThatCannotBeWrittenUsesCommonPath) {
  // /sys refuses new files (also to root) on the machines we know; skip
  // where it does not.
  IOHandle probe;
  if (Open_IOBytes("/sys/galvora-probe.tmp", nullptr, IORead | IOWrite | IOCreate, probe)) {
    Close_IOBytes(probe);
    Delete_IOFiles("/sys/galvora-probe.tmp");
    GTEST_SKIP() << "/sys can be written here";
  }
  // The data file's own folder cannot take the temporary file, so it goes to the CommonPath
  // folder.
  OpenDataFile("/sys/Exp1.dat", false);
  Assign_Strings(Settings_Setup.CommonPath, StrIn::C(tmp.c_str()));
  ASSERT_TRUE(Use());
  EXPECT_EQ(std::string(t.TempFilePath), P("Exp1.tmp"));
}

TEST_F(DataTempFileTest, NoPlaceForItRefusesTheComputedTrace) {
  Assign_Strings(Settings_Setup.TempPath, StrIn::C(P("missing/").c_str()));
  Clear_Strings(Settings_Setup.CommonPath);
  // The TempPath folder does not exist and there is no CommonPath, so the call fails. It shows
  // exactly one alert and logs the path it tried.
  EXPECT_FALSE(Use());
  EXPECT_FALSE(t.TempDataFile.isOpen);
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
  EXPECT_EQ(DefaultAlerts_Hooks[0].rfind("Creating temporary data file: ", 0), 0u);
  EXPECT_EQ(DefaultLines_Hooks.back(), "Error opening temporary data file: \"" + P("missing/Exp1.tmp") + "\".  ");
}

}  // namespace
