// Lookup tables: reading table files (factor line, inversion, comments,
// blank and empty lines, faults and limits), the default folder, the
// threshold lookup, the two searches, the built-in tables, choosing a file
// and setting up all tables for the configured amplifier.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "DataDialogsForTest.h"
#include "tests/acquisition/AcqFixture.h"

namespace {

// Each test gets a common folder with an empty LookupTables subfolder, and
// Settings_Setup.CommonPath points at it, so default-folder lookups resolve inside the test's
// temporary folder.
class LookupsTest : public AcqFixture {
 protected:
  void SetUp() override {
    AcqFixture::SetUp();
    const std::string common = tmp + "common/";
    mkdir(common.c_str(), 0755);
    mkdir((common + "LookupTables").c_str(), 0755);
    Assign_Strings(Settings_Setup.CommonPath, StrIn::C(common.c_str()));
    // The table is reset so that no earlier test's Loaded flag, factor or entries carry over.
    table = LookupTable{};
  }
  // Writes the text to a file under tmp, puts its full path into path and loads it. The loader's
  // result is returned. Because the loader takes path itself, it may rewrite that buffer, as the
  // default-folder test shows.
  bool Read(const std::string& text, bool inverse, const std::string& name = "t.txt") {
    temp_folder::Put(tmp + name, text);
    Assign_Strings(path, StrIn::C((tmp + name).c_str()));
    return LoadTable_Lookups(path, table, inverse);
  }
  // A file of n data lines gives LastIndex n-2, so this collects the n values at indices 0 through
  // LastIndex+1. For example, two lines give LastIndex 0 and two values.
  std::vector<double> Values() const {
    std::vector<double> v;
    for (int32_t i = 0; i <= table.LastIndex + 1; ++i) v.push_back(table.Entries[i].TableValue);
    return v;
  }

  LookupTable table{};
  char path[256] = "";
};

// The factor multiplies each value before inversion. With FACTOR=1e6, the value 1 becomes
// 1/(1·1e6) = 1e-6, and 0.000001 becomes 1/(1e-6·1e6) = 1.0. Thresholds are kept as read, without
// scaling.
TEST_F(LookupsTest, FactorLineAndInversion) {
  ASSERT_TRUE(Read("FACTOR=1e6\n5 1\n-12 0.000001\n", true));
  EXPECT_EQ(table.Factor, 1e6);
  EXPECT_EQ(table.LastIndex, 0);
  EXPECT_TRUE(table.Loaded);
  EXPECT_DOUBLE_EQ(table.Entries[0].TableValue, 1e-6);
  EXPECT_DOUBLE_EQ(table.Entries[1].TableValue, 1.0);
  EXPECT_EQ(table.Entries[1].Threshold, -12.0);

  // A file without a factor line resets the factor to 1, and CRLF line ends are accepted.
  ASSERT_TRUE(Read("5 1\r\n-12 0.000001\r\n", false));
  EXPECT_EQ(table.Factor, 1.0);
  EXPECT_EQ(Values(), (std::vector<double>{1.0, 0.000001}));

  // The factor keyword may be lower case with spaces around '='. Text after ';' is dropped, and a
  // whitespace-only line is skipped. With factor 2, the values 20 and 5 become 40 and 10.
  ASSERT_TRUE(Read("factor = 2\n3 20 ; volts and gain\n  \n1 5\n\n0 99\n", false));
  EXPECT_EQ(table.Factor, 2.0);
  EXPECT_EQ(table.Entries[0].Threshold, 3.0);
  EXPECT_EQ(Values(), (std::vector<double>{40.0, 10.0}));  // the empty line ended the table
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(LookupsTest, FaultsLeaveTheTableUnloaded) {
  struct Case {
    std::string text;
    bool inverse;
    std::string alert;
  } cases[] = {
      {"5 1\n-1 2\nabc\n", false, "Loading table: conversion error in line 3"},
      {"FACTOR 2\n5 1\n-1 2\n", false, "Loading table: error while converting \"FACTOR\"!"},
      {"5 1\n", false, "At least 2 ranges needed!"},
      {"", false, "At least 2 ranges needed!"},
      // 0 has no inverse: a conversion error, not an infinite gain.
      {"5 1\n3 2\n-12 0\n", true, "Loading table: conversion error in line 3"},
      {"5 1\n-12 2", false, ""},  // a last line without line end counts
  };
  for (const Case& c : cases) {
    // Loaded is set first, so the check shows that a failed load clears the flag rather than only
    // leaving it unset.
    table.Loaded = true;
    EXPECT_EQ(Read(c.text, c.inverse), c.alert.empty()) << c.text;
    EXPECT_EQ(table.Loaded, c.alert.empty()) << c.text;
    // Each case expects exactly its own alert, so reading Alerts() must also empty the list.
    const auto alerts = Alerts();
    EXPECT_EQ(alerts, c.alert.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{c.alert}) << c.text;
  }
}

// The 61 lines have thresholds 100 down to 40 and values 0 to 60. Loading keeps 60 entries
// (LastIndex 58, last value 59), alerts once and still succeeds.
TEST_F(LookupsTest, SixtyOneEntriesKeepSixty) {
  std::string text;
  for (int32_t i = 0; i < 61; ++i) text += std::to_string(100 - i) + " " + std::to_string(i) + "\n";
  ASSERT_TRUE(Read(text, false));
  EXPECT_EQ(table.LastIndex, 58);
  EXPECT_EQ(table.Entries[59].TableValue, 59.0);
  EXPECT_EQ(Alerts(), std::vector<std::string>{
                          "Loading stopped: there are too many entries for the lookup table "
                          "(max. is 59) !"});
}

TEST_F(LookupsTest, MissingFileIsLookedForInTheDefaultFolder) {
  // The file exists only in the default folder, not at the path given.
  temp_folder::Put(tmp + "common/LookupTables/IGain", "2 1\n-2 3\n");
  Assign_Strings(path, StrIn::C((tmp + "elsewhere/IGain").c_str()));
  ASSERT_TRUE(LoadTable_Lookups(path, table, false));
  // When the file is found by its name in the default folder, the path is rewritten to that bare
  // name.
  EXPECT_EQ(std::string(path), "IGain");
  Assign_Strings(path, "Nothing");
  EXPECT_FALSE(LoadTable_Lookups(path, table, false));
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Error loading Lookup Table", 0), 0u) << alerts[0];
  char d[256];
  // Only the last path component is kept and joined to CommonPath plus "LookupTables/".
  DefaultPath_Lookups("/x/y/Bandwidth", d);
  EXPECT_EQ(std::string(d), tmp + "common/LookupTables/Bandwidth");
}

TEST_F(LookupsTest, ThresholdLookupAndSearches) {
  // Thresholds are 5, 3 and -10, with values 10, 20 and 30. An input gets the first entry whose
  // threshold it exceeds, otherwise the last entry. So 6 gives 10, 4 gives 20, 3 does not exceed 3
  // and gives 30, and -20 gives 30.
  ASSERT_TRUE(Read("5 10\n3 20\n-10 30\n", false));
  const double cases[][2] = {{6, 10}, {4, 20}, {3, 30}, {-20, 30}};
  for (const auto& c : cases) {
    double v = 0.0;
    EXPECT_TRUE(Value_Lookups(table, c[0], v));
    EXPECT_EQ(v, c[1]) << c[0];
  }
  // Values are clamped to the table's value range: 5 rises to 10, 25 stays, and 99 falls to 30.
  EXPECT_EQ(CheckBounds_Lookups(5.0, table), 10.0);
  EXPECT_EQ(CheckBounds_Lookups(25.0, table), 25.0);
  EXPECT_EQ(CheckBounds_Lookups(99.0, table), 30.0);
  // Steps to the neighbouring value up or down. A value past the top, such as 40, goes to the
  // largest value, 30.
  EXPECT_EQ(NextEntry_Lookups(10.0, table, true), 20.0);
  EXPECT_EQ(NextEntry_Lookups(20.0, table, false), 10.0);
  EXPECT_EQ(NextEntry_Lookups(40.0, table, true), 30.0);
  ASSERT_TRUE(Read("5 -1\n-5 -2\n", false));
  EXPECT_EQ(CheckBounds_Lookups(7.0, table), 0.0);  // all values negative: at most 0
  // On an unloaded table the lookup fails and leaves its output unchanged.
  table.Loaded = false;
  double v = 7.0;
  EXPECT_FALSE(Value_Lookups(table, 1.0, v));
  EXPECT_EQ(v, 7.0);
}

TEST_F(LookupsTest, BuiltInTables) {
  FillAxon200GainTable_Lookups(table);
  EXPECT_TRUE(table.Loaded);
  EXPECT_EQ(table.LastIndex, 11);
  EXPECT_DOUBLE_EQ(table.Entries[0].TableValue, 1.0 / (1e9 * 500));
  FillAxon200BandwTable_Lookups(table);
  EXPECT_EQ(table.LastIndex, 3);
  EXPECT_EQ(table.Entries[4].TableValue, 1000.0);
  // Loaded is cleared first to show that this fill, unlike the two before it, does not set the
  // flag.
  table.Loaded = false;
  FillVxRGainTable_Lookups(table);
  EXPECT_FALSE(table.Loaded);
  EXPECT_EQ(table.LastIndex, 9);
  EXPECT_EQ(table.Entries[7].Threshold, -5.1);
}

TEST_F(LookupsTest, ChoosingAskAgainUntilAFileLoads) {
  temp_folder::Put(tmp + "bad.txt", "5 1\n");
  temp_folder::Put(tmp + "good.txt", "5 1\n0 2\n");
  DataDialogsForTest dialogs;
  dialogs.Install(false);
  QueueFile_Test(tmp + "bad.txt");
  // The button dismisses the alert raised by the one-line file, after which the chooser is shown
  // again.
  QueueButton_PModal("OK");  // the bad table's alert
  QueueFile_Test(tmp + "good.txt");
  char chosen[256] = "";
  EXPECT_TRUE(SelectAndLoadTable_Lookups("I-Gain Lookup Table", chosen, table, false));
  EXPECT_EQ(std::string(chosen), tmp + "good.txt");
  EXPECT_TRUE(table.Loaded);
  EXPECT_EQ(Choosers_Test().size(), 2u);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"At least 2 ranges needed!"});
  // On cancel the call returns false and leaves the chosen path as it was.
  QueueFile_Test("");  // cancel
  EXPECT_FALSE(SelectAndLoadTable_Lookups("I-Gain Lookup Table", chosen, table, false));
  EXPECT_EQ(std::string(chosen), tmp + "good.txt");
  dialogs.Remove();
}

TEST_F(LookupsTest, SettingUpAllTables) {
  ProgramKind_StimBase = 2;
  AmplOnly_StimBase = false;
  // The configured amplifier selects which tables are set up and how the sources are rewritten.
  Settings_Setup.ActiveAmpl = 4;  // a Stato K
  Assign_Strings(Settings_Setup.IGain.LookupTable, "old");
  Settings_Setup.IGain.Source = 3;
  temp_folder::Put(tmp + "common/LookupTables/temp", "1 10\n-1 20\n");
  Assign_Strings(Settings_Setup.Temperature.LookupTable, "temp");
  // The temperature source names AD channel 6. The test expects its table name to be copied into
  // AdcTheo[6] and that AD table to be loaded.
  Settings_Setup.Temperature.Source = 6;
  Assign_Strings(Settings_Setup.DacTheo[2].LookupTable, "missing");
  Settings_Setup.DacTheo[2].Mode = 1;
  Settings_Setup.CurrentIn = 0;
  Assign_Strings(Settings_Setup.AdcTheo[0].LookupTable, "temp");
  // A table loaded before the call is expected to be cleared by it.
  IO_Digitizer.DacTable[5].Loaded = true;
  // Empties the Notebook lines written so far, so the check below sees only this call's lines.
  Notebook();
  LoadAllTables_Lookups(true);
  EXPECT_EQ(Settings_Setup.IGain.Source, 17);
  EXPECT_EQ(std::string(Settings_Setup.IGain.LookupTable), "");
  EXPECT_EQ(std::string(Settings_Setup.AdcTheo[6].LookupTable), "temp");
  EXPECT_EQ(std::string(Settings_Setup.AdcTheo[0].LookupTable), "");
  EXPECT_TRUE(IO_Digitizer.AdcTable[6].Loaded);
  EXPECT_FALSE(IO_Digitizer.DacTable[2].Loaded);
  EXPECT_FALSE(IO_Digitizer.DacTable[5].Loaded);
  EXPECT_FALSE(IO_Digitizer.IGainTableLoaded);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"table loaded: \"temp\".  ",
                                                  "table NOT loaded: \"missing\".  "}));
  EXPECT_EQ(Alerts().size(), 1u);  // the missing file
}

}  // namespace
