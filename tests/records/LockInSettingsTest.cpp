/*
 * Tests the lock-in settings kept in Settings_Setup.LockIn. It covers what a full or partial reset
 * fills in for each program kind, when settings loaded from a file are kept or replaced by
 * defaults, and how they are written to a settings text file and read back. SetUp saves the setup
 * fields it changes, selects program kind 2 with amplifier type 1 and version 'A', and runs a full
 * reset, so each test starts from known defaults. TearDown restores the saved values and clears
 * the bridge hook.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/TempFolderFixture.h"
#include "core/TextFile.h"
#include "records/LockInCalc.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

class LockInSettingsTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    InitModule_TextFile();
    // The copy is taken before any init call, because the full reset at the end of SetUp writes
    // into Settings_Setup.LockIn itself; the first test confirms that LockInPtr_LockInCalc points
    // there.
    saved = Settings_Setup.LockIn;
    savedAmpl = Settings_Setup.ActiveAmpl;
    savedVersion = Settings_Setup.AmplVersion;
    savedKind = ProgramKind_StimBase;
    ProgramKind_StimBase = 2;
    Settings_Setup.ActiveAmpl = 1;
    Settings_Setup.AmplVersion = 'A';
    // Module init runs before the reset. The reset's defaults depend on the program kind,
    // amplifier and version set just above, as the expected AmplSubKind 'A' and amplifier name
    // show.
    InitModule_LockInCalc();
    DoInitSettings_LockInCalc(true);
  }
  void TearDown() override {
    Settings_Setup.LockIn = saved;
    Settings_Setup.ActiveAmpl = savedAmpl;
    Settings_Setup.AmplVersion = savedVersion;
    ProgramKind_StimBase = savedKind;
    // Clears the hook that the acceptance test installs, so that no later Initialize_LockInCalc
    // call reaches a lambda left over from it.
    InitializeBridge_LockInCalc = nullptr;
    ResetDefaults_Hooks();
    TempFolderFixture::TearDown();
  }
  // Tests go through the module's pointer rather than the setup field, so they act on whatever
  // record the module uses.
  LockInSettings& S() { return *LockInPtr_LockInCalc; }

  LockInSettings saved;
  uint8_t savedAmpl = 0;
  char savedVersion = 0;
  ProgramKind savedKind = 2;
};

// A full reset overwrites fields the test changed beforehand (CreateCM, IntPhase). For program
// kind 2 it turns on only two of the fourteen create flags.
TEST_F(LockInSettingsTest, FullResetOfThisEdition) {
  S().LockIn_CreateCM = true;
  S().LockIn_IntPhase = 33;
  DoInitSettings_LockInCalc(true);
  const LockInSettings& s = S();
  EXPECT_EQ(&Settings_Setup.LockIn, LockInPtr_LockInCalc);
  EXPECT_STREQ("LockIn2", s.LockIn_ID);
  EXPECT_EQ(4, s.LockIn_LMode);
  EXPECT_EQ(2, s.LockIn_Calibration);
  const bool created[] = {s.LockIn_CreateCM, s.LockIn_CreateGM, s.LockIn_CreateGS, s.LockIn_CreateRealY,
                          s.LockIn_CreateImagY, s.LockIn_CreateDC, s.LockIn_CreateAvg, s.LockIn_CreateCV,
                          s.LockIn_CreateGP, s.LockIn_CreateAdmitY, s.LockIn_CreateRealZ, s.LockIn_CreateImagZ,
                          s.LockIn_CreateImpZ, s.LockIn_CreatePhase};
  // Indexes 3 and 4 are LockIn_CreateRealY and LockIn_CreateImagY in the array above; every other
  // create flag must be off.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(i == 3 || i == 4, created[i]) << i;
  EXPECT_TRUE(s.LockIn_PhaseRange180);
  EXPECT_EQ(0.0, s.LockIn_IntPhase);
  EXPECT_EQ(1.0, s.LockIn_IntAttenuation);
  EXPECT_EQ(1.0, s.LockIn_Interval);
  EXPECT_EQ(-1, s.LockIn_ReadChannel);
  EXPECT_EQ(1, s.LockIn_AmplType);
  EXPECT_EQ('A', s.AmplSubKind);
  EXPECT_STREQ("StatoP1_USB", s.AmplName);
  EXPECT_EQ(0xFFFF, s.LockIn_AmplifierSet);
  EXPECT_EQ(1.0, s.LockIn_ManualAttenuation);
  EXPECT_EQ(0.0, s.LockIn_TotAttenuation);
  EXPECT_EQ(4e-11, s.LockIn_YRange_CM);
  EXPECT_EQ(180.0, s.LockIn_YRange_Phase);
}

// Program kind 0 gives a different default set: mode 0, calibration 0, the CM trace on and RealY
// off.
TEST_F(LockInSettingsTest, PatchClampEditionDefaultsAndPartialReset) {
  ProgramKind_StimBase = 0;
  DoInitSettings_LockInCalc(true);
  EXPECT_EQ(0, S().LockIn_LMode);
  EXPECT_EQ(0, S().LockIn_Calibration);
  EXPECT_TRUE(S().LockIn_CreateCM);
  EXPECT_FALSE(S().LockIn_CreateRealY);
  EXPECT_FALSE(S().LockIn_PhaseRange180);
  // The partial reset keeps identity and calibration.
  S().LockIn_IntPhase = 12;
  S().LockIn_LMode = 3;
  S().LockIn_YRange_GM = 1;
  S().LockIn_WriteFlag = true;
  // After this partial reset, IntPhase 12 and LMode 3 survive, while YRange_GM goes back to its
  // default and WriteFlag is cleared.
  InitSettings_LockInCalc();
  EXPECT_EQ(12.0, S().LockIn_IntPhase);
  EXPECT_EQ(3, S().LockIn_LMode);
  EXPECT_EQ(4e-9, S().LockIn_YRange_GM);
  EXPECT_FALSE(S().LockIn_WriteFlag);
}

// Initialize_LockInCalc(false) keeps the loaded values only for a known ID together with an
// amplifier type equal to the configured one (1). Otherwise it falls back to the defaults, and the
// bridge is called once with reset set to true.
TEST_F(LockInSettingsTest, LoadedSettingsAcceptedOnlyForKnownIdAndTheConfiguredAmplifier) {
  struct { const char* id; uint8_t ampl; bool accepted; } cases[] = {
      {"LockIn2", 1, true}, {"LOCK9.15", 1, true}, {"LOCK9.1", 1, true}, {"LockIn1", 1, false}, {"LOCK9.", 1, false},
      {"", 1, false}, {"LockIn2", 4, false}, {"LOCK9.15", 10, false},
  };
  // The vector is static so that the lambda can stay captureless and convert to the hook's
  // function pointer. It records each reset flag the bridge receives.
  static std::vector<bool> bridge;
  InitializeBridge_LockInCalc = [](bool reset) { bridge.push_back(reset); };
  for (auto& c : cases) {
    bridge.clear();
    DoInitSettings_LockInCalc(true);
    // Copies the ID with its NUL, capped at 8 bytes. "LOCK9.15" therefore fills all 8 bytes with
    // no terminator, and the empty case copies only the NUL.
    std::memcpy(S().LockIn_ID, c.id, std::min<size_t>(std::strlen(c.id) + 1, 8));
    S().LockIn_AmplType = c.ampl;
    S().LockIn_IntPhase = 21;
    S().LockIn_LMode = 1;
    // A manual attenuation of 0 must come back as 1.0 whether or not the settings are accepted.
    S().LockIn_ManualAttenuation = 0;
    Initialize_LockInCalc(false);
    // When accepted, IntPhase 21 and LMode 1 stay; when rejected, they take the defaults 0 and 4.
    EXPECT_EQ(c.accepted ? 21.0 : 0.0, S().LockIn_IntPhase) << c.id << int(c.ampl);
    EXPECT_EQ(c.accepted ? 1 : 4, S().LockIn_LMode) << c.id;
    EXPECT_EQ(1.0, S().LockIn_ManualAttenuation);
    EXPECT_EQ(std::vector<bool>{!c.accepted}, bridge);
    EXPECT_FALSE(ExtendedFields_LockInCalc);
  }
}

TEST_F(LockInSettingsTest, KeysAreWrittenInOrderAndReadBack) {
  EnterTemp();
  LockInSettings& s = S();
  std::memcpy(s.LockIn_ID, "LOCK9.15", 8);
  s.LockIn_IntPhase = -1.5e-3;
  s.LockIn_VexaAmpl = 7;
  s.LockIn_ParentTrace = 3;
  s.LockIn_AmplifierSet = 0x00F0;
  s.LockIn_Skip = -2;
  s.LockIn_PointsToAverage = 9;
  const LockInSettings written = s;
  IOHandle file;
  ASSERT_TRUE(Open_IOBytes("l.set", nullptr, IORead | IOWrite | IOCreate, file));
  InitVariables_TextFile(file, true);
  EXPECT_TRUE(ProcessSettings_LockIn(true));
  Close_IOBytes(file);
  std::istringstream in(temp_folder::Slurp(tmp + "l.set"));
  std::vector<std::string> keys;
  // The key is the text before the first space or carriage return, so CRLF line ends still give
  // clean keys.
  for (std::string line; std::getline(in, line);) keys.push_back(line.substr(0, line.find_first_of(" \r")));
  ASSERT_EQ(59u, keys.size());
  EXPECT_EQ("LockIn_ID", keys[0]);
  EXPECT_EQ("LockIn_AmplType", keys[12]);
  EXPECT_EQ("LockIn_VexaGain", keys[20]);
  EXPECT_EQ("LockIn_YRange_CV", keys[27]);
  EXPECT_EQ("LockIn_CreateAdmitY", keys[43]);
  EXPECT_EQ("LockIn_AmplifierSet", keys[48]);
  EXPECT_EQ("LockIn_PointsToAverage", keys[58]);

  // Zeroing the record first proves that each value checked below came from the file and not from
  // memory.
  std::memset(&s, 0, sizeof s);
  ASSERT_TRUE(Open_IOBytes("l.set", nullptr, IORead, file));
  InitVariables_TextFile(file, false);
  EXPECT_TRUE(LoadAndStoreParams_LockInCalc(false));
  Close_IOBytes(file);
  EXPECT_STREQ("LOCK9.1", s.LockIn_ID);  // the file keeps 7 characters of 8
  EXPECT_EQ(written.LockIn_IntPhase, s.LockIn_IntPhase);
  EXPECT_EQ(7, s.LockIn_VexaAmpl);
  EXPECT_EQ(3, s.LockIn_ParentTrace);
  EXPECT_EQ(0x00F0, s.LockIn_AmplifierSet);
  EXPECT_EQ(-2, s.LockIn_Skip);
  EXPECT_EQ(9, s.LockIn_PointsToAverage);
  // CreateRealY was set by the kind-2 reset in SetUp and never changed, so it must come back true.
  EXPECT_TRUE(s.LockIn_CreateRealY);
  EXPECT_EQ(written.LockIn_YRange_AdmitY, s.LockIn_YRange_AdmitY);
  // The ID read back from the file is still recognised.
  Initialize_LockInCalc(false);
  EXPECT_EQ(written.LockIn_IntPhase, s.LockIn_IntPhase);
}

}  // namespace
