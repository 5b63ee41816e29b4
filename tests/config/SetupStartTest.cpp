// Loading and applying the settings at start-up: the file of the start, the
// missing-file question, the repairs, the chain's steps, the limits of the
// points, the scratch heap, the sound, the welcome text and the equations
// file.
#include "ConfigFixture.h"

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "numerics/Parser.h"

namespace {

class SetupStartTest : public ConfigFixture {
 protected:
  // Writes the record into name and makes it the file of the start.
  void Prepare(const char* name) {
    // An ASSERT inside a void helper returns only from Prepare, so a failed write stops the helper
    // but the calling test keeps running.
    ASSERT_TRUE(Write(P(name)));
    Assign_Strings(SettingsFile_StimBase, StrIn::C(P(name).c_str()));
    // The settings are reset after the record is written, so a later LoadSettings_SetupProcs can
    // only get the test's values back from the file, not from memory.
    InitSettings_SetupProcs(false);
  }
};

// Set by RecordPool and read back at the end of the chain test to see which quiet flag
// LoadDefPool_SetupProcs passed on.
bool quietPool = false;
// Replaces the loadDefPool service and records its argument; returning true makes the pool load
// count as a success.
bool RecordPool(bool quiet) {
  quietPool = quiet;
  return true;
}

TEST_F(SetupStartTest, LoadingRepairsValuesTraceKindsAndDisplaySlots) {
  ProgramSettings& s = Settings_Setup;
  s.ShownTraces = 40;
  s.ShownValues = -1;
  s.ShownListValues = 0;
  s.OverlayAll = true;
  // OverlayAll set with both single flags clear comes back with OverlaySweeps and OverlayTraces
  // both set.
  s.OverlaySweeps = s.OverlayTraces = false;
  s.MinWaitTime = 0;
  s.ScrollRate = -1;
  s.OnlineMaxSwp = 0;
  s.ShowLevel = 0;
  s.SolLeft = 0;
  s.IgorOS = 2;
  // A zero VmonInScale takes the VCStimScale value, so 2.5 is expected after loading.
  s.VmonInScale = 0;
  s.VCStimScale = 2.5;
  s.ActiveAmpl = 4;
  // The comma operator clears all three arrays for every slot. After loading, TcEnumerator[n] is
  // n-1 for n from 1 to 32 while slot 0 stays 0, DrawKind[1] is 5 with bit 10 set, DrawKind[32] is
  // 5 and DrawKind[33] is 4.
  for (int32_t i = 0; i < kSlots_Setup; ++i) s.DrawKind[i] = 0, s.TcKind[i] = 0, s.TcEnumerator[i] = 0;
  Prepare("rep.set");
  // Starts true so the check below shows that loading a file with an amplifier chosen (ActiveAmpl
  // 4) clears it.
  bool startDialog = true;
  ASSERT_TRUE(LoadSettings_SetupProcs(startDialog));
  EXPECT_TRUE(SettingsValid_SetupProcs);
  EXPECT_FALSE(startDialog);  // an amplifier was chosen
  EXPECT_EQ(s.ShownTraces, 16);
  EXPECT_EQ(s.ShownValues, 4);
  EXPECT_EQ(s.ShownListValues, 32);
  EXPECT_TRUE(s.OverlaySweeps && s.OverlayTraces);
  EXPECT_EQ(s.MinWaitTime, 0.1);
  EXPECT_EQ(s.ScrollRate, 0.1);
  EXPECT_EQ(s.OnlineMaxSwp, 100);
  EXPECT_EQ(s.ShowLevel, 4);
  EXPECT_EQ(s.SolLeft, 80);
  // SolTop is the repaired 80 plus the top border; with the 44 that the window tests assert, that
  // is 124.
  EXPECT_EQ(s.SolTop, 80 + TopBorder_SetupProcs());
  EXPECT_EQ(s.IgorOS, 0);
  EXPECT_EQ(s.VmonInScale, 2.5);
  for (int32_t n = 1; n <= 32; ++n) EXPECT_EQ(s.TcEnumerator[n], n - 1);
  EXPECT_EQ(s.TcEnumerator[0], 0);
  EXPECT_EQ(s.DrawKind[1], 5 | (1 << 10));
  EXPECT_EQ(s.DrawKind[32], 5);
  EXPECT_EQ(s.DrawKind[33], 4);
  EXPECT_EQ(State_StimBase.FirstSelectedSlot, 1);
  EXPECT_EQ(std::string(SettingsFile_StimBase), P("rep.set"));
}

TEST_F(SetupStartTest, TheMissingFileQuestionAndARefusedFile) {
  // Captured before any load, so it can later show that a damaged file puts the module's default
  // user back.
  const std::string defaultUser = Settings_Setup.Username;
  Assign_Strings(SettingsFile_StimBase, StrIn::C(P("none.set").c_str()));
  bool startDialog = false;
  // The scripted answer to the missing-file question; "Quit" makes the load fail.
  QueueButton_PModal("Quit");
  EXPECT_FALSE(LoadSettings_SetupProcs(startDialog));
  EXPECT_NE(AlertTexts().find("Default CONFIGURATION File not found:"), std::string::npos);

  // After "Set Defaults" the mark on the name survives, which shows the answer does not reset the
  // settings in memory again.
  Settings_Setup.Username[0] = 'x';
  QueueButton_PModal("Set Defaults");
  EXPECT_TRUE(LoadSettings_SetupProcs(startDialog));
  EXPECT_TRUE(startDialog);
  EXPECT_EQ(Settings_Setup.Username[0], 'x');  // the defaults of module start stay
  EXPECT_TRUE(alertLines.empty());              // no path check without a file

  // With the user limited to reading, the missing file is no longer offered as a question: the
  // load fails with both the not-found and the failed-loading messages.
  Services_SetupProcs.userMayOnlyRead = [] { return true; };
  ClearAppeared_PModal();
  EXPECT_FALSE(LoadSettings_SetupProcs(startDialog));
  EXPECT_NE(AlertTexts().find("User CONFIGURATION File not found!"), std::string::npos);
  EXPECT_NE(AlertTexts().find("Loading User CONFIGURATION File failed!"), std::string::npos);
  // Puts the services back so the damaged-file part runs with the normal read permission.
  ResetServices_SetupProcs();

  // A damaged file: the message, then the defaults and the start dialog.
  Assign_Strings(Settings_Setup.Username, "from the file");
  // Written into bad.set by Prepare; the failed load later gives the default 10 instead.
  Settings_Setup.ActiveAmpl = 4;
  Prepare("bad.set");
  // Corrupts the MaxFileBytes value so that reading the file stops with an encoding error.
  Edit(P("bad.set"), "MaxFileBytes", "MaxFileBytes many");
  // Neither this name nor the one in the file survives: the failed load falls back to the
  // defaults.
  Assign_Strings(Settings_Setup.Username, "before");
  ClearAppeared_PModal();
  EXPECT_TRUE(LoadSettings_SetupProcs(startDialog));
  EXPECT_TRUE(startDialog);
  EXPECT_FALSE(SettingsValid_SetupProcs);
  EXPECT_EQ(Settings_Setup.Username, defaultUser);
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 10);
  EXPECT_NE(AlertTexts().find("\"MaxFileBytes\": encoding error."), std::string::npos);
  // The refused path is remembered; a later store keeps that file under a backup name.
  EXPECT_EQ(std::string(RefusedFile_SetupProcs), P("bad.set"));
}

TEST_F(SetupStartTest, LimitsOfThePointsReportTheLastCorrection) {
  ProgramSettings& s = Settings_Setup;
  // Below the lower bound of 2, yet the correction sets 9, the upper bound.
  s.MaxStimTraces = 1;
  CheckMaxStimAndSampePoints_SetupProcs(true);
  EXPECT_EQ(s.MaxStimTraces, 9);
  EXPECT_NE(AlertTexts().find("Max. Stim. Traces must be >= 2 and <= 9"), std::string::npos);

  // Too many sample points are cut to 104857600 without a message of their own; the stim points
  // (100) are then raised to match, and only that last correction's message appears.
  s.NextMaxSamplePoints = 200000000;
  s.NextMaxStimPoints = 100;
  ClearAppeared_PModal();
  CheckMaxStimAndSampePoints_SetupProcs(true);
  EXPECT_EQ(s.NextMaxSamplePoints, 104857600);
  EXPECT_EQ(s.NextMaxStimPoints, 104857600);
  EXPECT_EQ(AlertTexts().find("Max. Sample Points must be <="), std::string::npos);
  EXPECT_NE(AlertTexts().find("Max. Stim. Points must be >= Max. Sample Points"), std::string::npos);

  s.NextMaxSamplePoints = 10;
  ClearAppeared_PModal();
  // With false the limits are still corrected (10 becomes 16382), but no alert is shown.
  CheckMaxStimAndSampePoints_SetupProcs(false);
  EXPECT_EQ(s.NextMaxSamplePoints, 16382);
  EXPECT_TRUE(Appeared_PModal().empty());
}

TEST_F(SetupStartTest, TheChainStepsApplyTheSettings) {
  ProgramSettings& s = Settings_Setup;
  // Replaces the pool loader so the test can see the quiet flag instead of loading a real pool.
  Services_SetupProcs.loadDefPool = RecordPool;
  s.FileVersion = -949;  // relative paths: the pool loads without questions
  s.ADBoard = 4;
  s.NotebookLength = 50;
  // A stored value of zero leads Initialize_SetupProcs to set Value to 1.0.
  s.AdcTheo[3].StoredValue = 0;
  Prepare("chain.set");
  bool startDialog = false;
  ASSERT_TRUE(LoadSettings_SetupProcs(startDialog));
  EXPECT_TRUE(RelativePaths_3);
  EXPECT_TRUE(alertLines.empty());
  ASSERT_TRUE(Initialize_SetupProcs());
  EXPECT_TRUE(ConfigLoaded_2);
  EXPECT_STREQ(s.SeriesNames[0], "SETUP");
  EXPECT_STREQ(s.SeriesNames[2], "WHOLE-CELL");
  // With ADBoard at 4 the state reports that no board is present.
  EXPECT_TRUE(State_StimBase.NoADBoard);
  EXPECT_EQ(s.AdcTheo[3].Value, 1.0);
  // The defaults' points give the larger of 500000 x 16 and 2000000 x 4 + 16.
  EXPECT_EQ(State_StimBase.ScratchSize, 8000016);
  EXPECT_NE(Lookup_Buffer("ScratchHeap.VR"), nullptr);
  EXPECT_NE(State_StimBase.ScratchVector, nullptr);
  EXPECT_EQ(State_StimBase.MaxStimPoints, 2000000);
  // The pool is loaded quietly, as the recorded flag shows.
  EXPECT_TRUE(LoadDefPool_SetupProcs());
  EXPECT_TRUE(quietPool);
  ActivateSettings_SetupProcs();
  EXPECT_FALSE(RelativePaths_3);
  // Activation replaces the 50 with 1000.
  EXPECT_EQ(s.NotebookLength, 1000);
  // Shutdown frees the scratch heap: the named buffer can no longer be looked up and the vector
  // pointer is cleared.
  Shutdown_SetupProcs();
  EXPECT_EQ(Lookup_Buffer("ScratchHeap.VR"), nullptr);
  EXPECT_EQ(State_StimBase.ScratchVector, nullptr);

  // The sound of the Loxar D interface waits for the interface.
  s.SoundMode = 2;
  // Mode 2 is kept, while an unknown mode such as 7 is reset to 0.
  OpenSound_SetupProcs();
  EXPECT_EQ(s.SoundMode, 2);
  s.SoundMode = 7;
  OpenSound_SetupProcs();
  EXPECT_EQ(s.SoundMode, 0);
}

TEST_F(SetupStartTest, WelcomeNamesTheFileOnlyWhenItWasRead) {
  Assign_Strings(SettingsFile_StimBase, "/lab/Galvora.set");
  SettingsValid_SetupProcs = true;
  // With a valid file the notebook gets four lines: a blank, the welcome, the quoted file name and
  // a blank.
  Welcome_SetupProcs();
  const std::vector<std::string> expected = {"", "Welcome to Galvora - v0.1, 12-Dec-2026",
                                             "Configuration file: \"/lab/Galvora.set\"", ""};
  EXPECT_EQ(notebook, expected);
  notebook.clear();
  SettingsValid_SetupProcs = false;
  // Without a valid file only the file line is left out, giving three lines.
  Welcome_SetupProcs();
  EXPECT_EQ(notebook.size(), 3u);
}

TEST_F(SetupStartTest, EquationsFileLoadsReplacesSavesAndCloses) {
  ProgramSettings& s = Settings_Setup;
  // An empty EquationsFile counts as success and creates no handle.
  EXPECT_TRUE(LoadEquations_SetupProcs());  // no file: nothing to do
  EXPECT_EQ(EquationsHandle_Parser, nullptr);
  EXPECT_FALSE(SaveEquations_SetupProcs());
  EXPECT_NE(AlertTexts().find("Save Equations: no name specified."), std::string::npos);

  // one.txt holds three records, one per line, and two.txt holds one.
  temp_folder::Put(P("one.txt"), "@a 1+1\n@b 2\n#b x\n");
  temp_folder::Put(P("two.txt"), "@c 3\n");
  Assign_Strings(s.EquationsFile, StrIn::C(P("one.txt").c_str()));
  ASSERT_TRUE(LoadEquations_SetupProcs());
  ASSERT_NE(EquationsHandle_Parser, nullptr);
  EXPECT_EQ(RecordCount_BufferText(EquationsHandle_Parser), 3);
  Assign_Strings(s.EquationsFile, StrIn::C(P("two.txt").c_str()));
  // Loading a second file replaces the buffer: the count is 1, not 4.
  ASSERT_TRUE(LoadEquations_SetupProcs());
  EXPECT_EQ(RecordCount_BufferText(EquationsHandle_Parser), 1);

  Append_BufferText(EquationsHandle_Parser, "@d 4");
  Assign_Strings(s.EquationsFile, StrIn::C(P("saved.txt").c_str()));
  // Each record is written followed by a newline, in buffer order.
  ASSERT_TRUE(SaveEquations_SetupProcs());
  EXPECT_EQ(temp_folder::Slurp(P("saved.txt")), "@c 3\n@d 4\n");

  CloseEquations_SetupProcs();
  EXPECT_EQ(EquationsHandle_Parser, nullptr);
  ClearAppeared_PModal();
  // Once the handle is closed, saving fails with a different message from the no-name case.
  EXPECT_FALSE(SaveEquations_SetupProcs());
  EXPECT_NE(AlertTexts().find("Save Equations: buffer handle = nil."), std::string::npos);

  Assign_Strings(s.EquationsFile, StrIn::C(P("gone.txt").c_str()));
  ClearAppeared_PModal();
  // A missing file fails and leaves the handle null; exactly one alert line is produced, starting
  // with "## " and quoting the path.
  EXPECT_FALSE(LoadEquations_SetupProcs());
  EXPECT_EQ(EquationsHandle_Parser, nullptr);
  ASSERT_EQ(alertLines.size(), 1u);
  EXPECT_EQ(alertLines[0].substr(0, 3), "## ");
  EXPECT_NE(alertLines[0].find(": \"" + P("gone.txt") + "\". ## "), std::string::npos);
  EXPECT_NE(AlertTexts().find("Loading Equations"), std::string::npos);
}

}  // namespace
