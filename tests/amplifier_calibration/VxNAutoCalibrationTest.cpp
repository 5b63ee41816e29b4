// The automatic calibration driven as the Stato P service window drives it,
// on a board of the simulated rack (no rack EEPROM: with the scale source on
// disk the records go beside the range file), with the measurements switched
// off by "VexaTest.Off": the step lines, the closing alert, the scale records of
// both stimulus ranges and the C-fast table stored, no temporary file left;
// a board without the extended range, a storage folder that cannot be
// written, a missing range file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LayerFixture.h"
#include "RangeFiles.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNCalibMenu.h"
#include "amplifier/calibration/VxNTestUt.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/InputDialog.h"
#include "platform/PModal.h"

namespace {

class VxNAutoCalibrationTest : public LayerFixture {
 protected:
  void SetUp() override {
    LayerFixture::SetUp();
    if (extendedRange) {
      // The board's version record names the extended-range board.
      temp_folder::Put(P("VxTVersion.On"), "123456U\n");
      char message[256];
      int32_t first = 0, last = 0;
      ASSERT_EQ(0, DoInitializeAndCheckForLife_VxNInit(message, first, last, 3, true, false, true, false, nullptr,
                                                       nullptr))
          << message;
      FinishInitialization_VxNInit(false, BoardVersion_VxNBase, FirstRackBoards_VxNBase, SecondRackBoards_VxNBase);
    }
    ScaleFromDisk_VxNBase = true;  // the rack has no EEPROM: the records go to disk
    InitModule_Alert();
    InitModule_InputDialog();
    InitModule_FileSelect();
    InitTesterModules_VxNCalibMenu();
    RangesName_VxNCalibMenu[0] = 0;  // a file another test chose is looked for first otherwise
    Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, VexaNClamp_HeadSim{});
    temp_folder::Put(P("VexaTest.Off"), "\n");
    ScaleFileName_VxNInit[0] = 0;
    CFastFileName_VxNInit[0] = 0;
    ClearAppeared_PModal();
  }
  void TearDown() override {
    ShutdownTesterModules_VxNCalibMenu();
    ScaleFromDisk_VxNBase = false;
    LayerFixture::TearDown();
  }
  void WriteRanges() {
    char name[256] = "";
    MakeRangesName_VxNTester(StrIn::C("Selftest_"), StrOut(name));
    VxNMuxResults mux{};
    VxNResults r{};
    VxNHFResults hf{};
    WriteRangeFile_RangeFiles(name, mux, r, hf);
  }
  static std::vector<std::string> AlertTexts() {
    std::vector<std::string> v;
    for (const PModalRecord& r : Appeared_PModal())
      if (!r.texts.empty()) v.push_back(r.texts[0]);
    return v;
  }
  static std::vector<std::string> Files(const std::string& part) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().find(part) != std::string::npos) v.push_back(e.path().filename().string());
    return v;
  }
  // The scale record a stored file holds.
  static VxNScaleRecord Stored(const std::string& name) {
    const std::string bytes = temp_folder::Slurp(name);
    VxNScaleRecord r{};
    char serial[16] = "";
    char letter = 0;
    EXPECT_TRUE(FileToScale_VxNScaleFiles(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), r,
                                          sizeof r, StrIn::C(SerialNumber_VxNBase), BoardVersion_VxNBase, serial,
                                          letter))
        << name;
    return r;
  }
  static int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (int i = from; i < int(lines.size()); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return -1;
  }
  bool extendedRange = true;
};

class VxNAutoCalibrationStandardTest : public VxNAutoCalibrationTest {
 protected:
  void SetUp() override {
    extendedRange = false;
    VxNAutoCalibrationTest::SetUp();
  }
};

TEST_F(VxNAutoCalibrationTest, TheActiveBoardIsCalibratedAndBothRangesStoredWithoutAQuestion) {
  WriteRanges();
  ASSERT_TRUE(State_VxNTypes.HasVrefX2);
  QueueButton_PModal("Continue");  // the probe is shielded
  TakeNotebookLines();
  StatoP8Calibration_VxNCalibMenu();
  EXPECT_EQ(0, QueuedAnswers_PModal());
  const std::vector<std::string> alerts = AlertTexts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(0u, alerts[0].find("Please remove anything from the probe and shield the probe input")) << alerts[0];
  EXPECT_EQ("Calibration successful.", alerts.back());
  EXPECT_EQ(2u, alerts.size()) << ::testing::PrintToString(alerts);

  const std::vector<std::string> lines = TakeNotebookLines();
  int at = 0;
  for (const char* step : {": Calibrating ...", ": Calibration successful!", ": Generating CFast Table ...",
                           ": Generating CFast Table successful!", "Scale file '", "' saved.", "CFast Table '"}) {
    at = Find(lines, step, at);
    EXPECT_GE(at, 0) << step << "\n" << ::testing::PrintToString(lines);
    if (at < 0) break;
  }
  EXPECT_EQ(-1, Find(lines, "No VpOffset Calibration performed."));

  // Both records and the C-fast table on disk; the temporary files gone.
  const std::string serial(SerialNumber_VxNBase);
  const std::vector<std::string> scales = Files("SCALE");
  ASSERT_EQ(2u, scales.size()) << ::testing::PrintToString(scales);
  EXPECT_EQ(std::vector<std::string>{}, Files("_temp"));
  EXPECT_EQ(1u, Files("CFAST").size());
  for (const std::string& name : scales) {
    const bool ext = name.find("_Ext") != std::string::npos;
    const VxNScaleRecord r = Stored(name);
    const std::string label(r.Label, strnlen(r.Label, 16));
    EXPECT_EQ(ext, label.find("/Ext") != std::string::npos) << name << ": " << label;
    EXPECT_EQ(ext, r.VrefX2Calibrated) << name;
    EXPECT_NE(0, r.CalibrationDate[0]);
  }
}

TEST_F(VxNAutoCalibrationStandardTest, ABoardWithoutTheExtendedRangeStoresOneRecordAndNoTemporaryFile) {
  WriteRanges();
  ASSERT_FALSE(State_VxNTypes.HasVrefX2);
  QueueButton_PModal("Continue");
  StatoP8Calibration_VxNCalibMenu();
  EXPECT_EQ("Calibration successful.", AlertTexts().back());
  EXPECT_EQ(1u, Files("SCALE").size()) << ::testing::PrintToString(Files("SCALE"));
  EXPECT_EQ(std::vector<std::string>{}, Files("_Ext"));
  EXPECT_EQ(std::vector<std::string>{}, Files("_temp"));
}

// A search that ends at a limit during the run (here counted while the
// user chooses the range file, which is not where it is looked for first):
// the records are stored, and the closing alert does not claim a clean
// success.
TEST_F(VxNAutoCalibrationTest, ARunThatMetWarningsStoresTheRecordsAndSaysSo) {
  WriteRanges();
  char name[256] = "";
  MakeRangesName_VxNTester(StrIn::C("Selftest_"), StrOut(name));
  std::filesystem::rename(name, "limits.VXA");
  QueueButton_PModal("Continue");
  PScriptedAnswer chooser;
  chooser.item = 1;
  chooser.texts = {{8, P("limits.VXA")}};
  QueueAnswer_PModal(chooser);
  Shown_PModal = [](PDialog*) { ++Warnings_VxNAutoCal; };
  StatoP8Calibration_VxNCalibMenu();
  Shown_PModal = nullptr;
  EXPECT_EQ(0, QueuedAnswers_PModal());
  const std::vector<std::string> alerts = AlertTexts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ("Calibration finished with warnings: see the Notebook.", alerts.back());
  EXPECT_EQ(2u, Files("SCALE").size());
  EXPECT_EQ(1u, Files("CFAST").size());
}

TEST_F(VxNAutoCalibrationTest, AFolderThatCannotBeWrittenCalibratesNothing) {
  WriteRanges();
  std::strcpy(ScaleFileName_VxNInit, "/nonexistent-folder/SCALE");
  StatoP8Calibration_VxNCalibMenu();
  const std::vector<std::string> alerts = AlertTexts();
  ASSERT_EQ(1u, alerts.size());
  EXPECT_EQ(0u, alerts[0].find("Error creating scale file,")) << alerts[0];
  EXPECT_NE(std::string::npos, alerts[0].find("write access failed:"));
  EXPECT_EQ((std::vector<std::string>{"Cancel"}), Appeared_PModal()[0].buttons);
  EXPECT_EQ(std::vector<std::string>{}, Files("SCALE"));
}

TEST_F(VxNAutoCalibrationTest, AMissingRangeFileEndsTheRunWhenTheChooserIsCancelled) {
  QueueButton_PModal("Continue");
  QueueButton_PModal("Cancel");  // the file chooser
  StatoP8Calibration_VxNCalibMenu();
  for (const std::string& t : AlertTexts()) EXPECT_EQ(std::string::npos, t.find("Calibration")) << t;
  EXPECT_EQ(std::vector<std::string>{}, Files("SCALE"));
  EXPECT_EQ(0, QueuedAnswers_PModal());
}

}  // namespace
