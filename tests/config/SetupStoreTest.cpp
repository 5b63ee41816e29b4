// Storing the settings: the lock, the written file, defaults and default
// windows, the switch files, a failed write, and the refused file kept.
#include <dirent.h>

#include "ConfigFixture.h"

namespace {

// Every test stores into store.set inside the temporary folder unless it switches the name.
class SetupStoreTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    Assign_Strings(SettingsFile_StimBase, StrIn::C(P("store.set").c_str()));
  }
  // Lists the folder's entries without the dot entries and sorted, so a test can compare the whole
  // folder and see that no backup or temporary file was left behind.
  std::vector<std::string> Folder() {
    std::vector<std::string> names;
    if (DIR* d = opendir(tmp.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A section writer that always fails, plugged into the section table to make a store fail partway.
bool FailingSection(bool) { return false; }

TEST_F(SetupStoreTest, AnOrdinaryStoreWritesTheRunningSettings) {
  Settings_Setup.ActiveAmpl = 4;
  Settings_Setup.OsciLeft = 333;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  const std::vector<std::string> lines = Lines(P("store.set"));
  // An ordinary store marks the file as stored and writes the amplifier under its name for both
  // ActiveAmpl and OldAmpl.
  EXPECT_EQ(LineOf(lines, "NeverStored"), "NeverStored  FALSE");
  EXPECT_EQ(LineOf(lines, "ActiveAmpl"), "ActiveAmpl \"StatoK\"");
  EXPECT_EQ(LineOf(lines, "OldAmpl"), "OldAmpl \"StatoK\"");
  EXPECT_EQ(LineOf(lines, "OsciLeft"), "OsciLeft 333");
  EXPECT_EQ(LineOf(lines, "OsciShow"), "OsciShow  FALSE");  // the window is not open
  EXPECT_EQ(LineOf(lines, "CommonPath"), "CommonPath \"" + tmp + "\"");
  // With no earlier file there is nothing to back up, so store.set is the only entry.
  EXPECT_EQ(Folder(), std::vector<std::string>{"store.set"});

  // The second argument asks for default windows, so the stored OsciLeft is no longer the running
  // 333.
  ASSERT_TRUE(StoreSettings_SetupProcs(false, true));  // default windows
  EXPECT_NE(LineOf(Lines(P("store.set")), "OsciLeft"), "OsciLeft 333");
}

TEST_F(SetupStoreTest, DefaultsAndSwitchFilesClearWhatTheNextStartDerives) {
  Settings_Setup.ActiveAmpl = 4;
  Assign_Strings(Settings_Setup.DiaFilesPath, StrIn::C(tmp.c_str()));
  // With this switch file present, CommonPath and PgfFile are stored empty and DataFile as a
  // relative path, while DiaFilesPath is kept even though it equals the folder.
  temp_folder::Put(P("RelPaths.On"), "");
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  std::vector<std::string> lines = Lines(P("store.set"));
  EXPECT_EQ(LineOf(lines, "CommonPath"), "CommonPath \"\"");
  EXPECT_EQ(LineOf(lines, "PgfFile"), "PgfFile \"\"");
  EXPECT_EQ(LineOf(lines, "DataFile"), "DataFile \"../Data/NoName.dat\"");
  EXPECT_EQ(LineOf(lines, "DiaFilesPath"), "DiaFilesPath \"" + tmp + "\"");
  EXPECT_EQ(LineOf(lines, "ActiveAmpl"), "ActiveAmpl \"StatoK\"");

  // Storing defaults moves SettingsFile_StimBase to a new .set name in the folder and writes
  // NeverStored TRUE and an undefined amplifier, although the running value is 4.
  ASSERT_TRUE(StoreSettings_SetupProcs(true, false));
  EXPECT_EQ(std::string(SettingsFile_StimBase), tmp + "Galvora.set");
  lines = Lines(P("Galvora.set"));
  EXPECT_EQ(LineOf(lines, "NeverStored"), "NeverStored  TRUE");
  EXPECT_EQ(LineOf(lines, "ActiveAmpl"), "ActiveAmpl \"Undefined\"");
  EXPECT_EQ(LineOf(lines, "CommonPath"), "CommonPath \"\"");
}

TEST_F(SetupStoreTest, ALockedOrFailedStoreLeavesTheFile) {
  temp_folder::Put(P("store.set"), "old contents\n");
  State_StimBase.SetupReadOnly = true;
  // A locked setup fails before writing and gives exactly one alert.
  EXPECT_FALSE(StoreSettings_SetupProcs(false, false));
  EXPECT_EQ(alertLines, std::vector<std::string>{"Cannot save settings: Configuration is locked."});
  State_StimBase.SetupReadOnly = false;

  // The failing section makes the store fail; the table entry is emptied right away so later
  // stores use the normal writer.
  Sections_SetupFile[SECMProcs_Section] = {FailingSection, nullptr};
  EXPECT_FALSE(StoreSettings_SetupProcs(false, false));
  Sections_SetupFile[SECMProcs_Section] = {};
  EXPECT_NE(AlertTexts().find("Error saving Configuration:"), std::string::npos);
  // A failed store leaves the old contents in place and leaves no other file.
  EXPECT_EQ(temp_folder::Slurp(P("store.set")), "old contents\n");
  EXPECT_EQ(Folder(), std::vector<std::string>{"store.set"});
}

TEST_F(SetupStoreTest, ARefusedFileIsKeptUnderTheFirstFreeBackupName) {
  temp_folder::Put(P("store.set"), "this is not a configuration file at all\n");
  temp_folder::Put(P("store.s00"), "an older backup\n");
  bool startDialog = false;
  // A file that is not a configuration still loads with the defaults, but is marked as refused.
  ASSERT_TRUE(LoadSettings_SetupProcs(startDialog));
  EXPECT_NE(AlertTexts().find("File \"store.set\" is not a correct Configuration file!"), std::string::npos);
  // The refused file is kept as store.s01 because store.s00 is taken; the older backup is not
  // touched.
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  EXPECT_EQ(temp_folder::Slurp(P("store.s01")), "this is not a configuration file at all\n");
  EXPECT_EQ(temp_folder::Slurp(P("store.s00")), "an older backup\n");
  // A second store makes no further backup, so the folder still holds three files and the written
  // store.set reads back.
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));  // kept once only
  EXPECT_EQ(Folder(), (std::vector<std::string>{"store.s00", "store.s01", "store.set"}));
  EXPECT_TRUE(Read(P("store.set")));
}

}  // namespace
