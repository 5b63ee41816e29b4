// The test switch, the sample-and-hold cabling alert and the results
// blocks of the amplifier self test.
#include "amplifier/calibration/VxNTestUt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNTypes.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/TempFolderFixture.h"
#include "daq/GLP.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "text/Printer.h"
#include "window/Graphics.h"

namespace {

// Each test runs in its own temporary folder, made the current one by EnterTemp, with a headless
// screen so alerts can show, and with the modal records and queued answers emptied so a test sees
// only its own alerts.
class VxNTestUtTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    EnterTemp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_Alert();
    ResetDefaults_Hooks();
    InitModule_VxNBase();
    InitModule_VxNTestUt();
    // Cleared here and again in TearDown, so a test that sets the flag leaves none behind.
    Check_GLP = false;
    ClearAppeared_PModal();
    ClearAnswers_PModal();
  }
  void TearDown() override {
    // Shutdown comes before the backend goes; it also drops the heap block of results, as the copy
    // test checks.
    Shutdown_VxNTestUt();
    Check_GLP = false;
    ClearAnswers_PModal();
    Shutdown_PBackend();
    TempFolderFixture::TearDown();
  }
  // Clears what it read, so two calls in a test return only the alerts shown between them.
  static std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) out.push_back(t);
    ClearAppeared_PModal();
    return out;
  }
  struct Parts {
    VxNMuxResults* mux = nullptr;
    VxNResults* results = nullptr;
    VxNHFResults* hf = nullptr;
    bool ok = false;
  };
  // Wraps the lookup so each test gets the three pointers and the in-table answer in one value.
  static Parts At(uint8_t board, uint8_t position) {
    Parts p;
    p.ok = SetResultsPointers_VxNTestUt(board, position, p.mux, p.results, p.hf);
    return p;
  }
};

TEST_F(VxNTestUtTest, TheTellTaleFileStopsTheMeasurementsUnlessCalibrationsAreChecked) {
  EXPECT_TRUE(ExecuteTests_VxNTestUt());
  // P names a file in the current temporary folder, so this tell-tale file is the one the check
  // sees.
  temp_folder::Put(P("VexaTest.Off"), "");
  EXPECT_FALSE(ExecuteTests_VxNTestUt());
  Check_GLP = true;
  EXPECT_TRUE(ExecuteTests_VxNTestUt());
}

TEST_F(VxNTestUtTest, TheSampleAndHoldAlertAsksOnlyTheVexaTKinds) {
  AmplKind_VxNBase = 5;
  // Kind 5 shows no alert and still answers true.
  EXPECT_TRUE(TestDacSH_Alert_VxNTestUt());
  EXPECT_TRUE(Alerts().empty());
  AmplKind_VxNBase = 3;
  State_VxNTypes.Board = 0;
  // The answer is queued before the call, since the alert takes the next queued button when it
  // shows.
  QueueButton_PModal("Done");
  EXPECT_TRUE(TestDacSH_Alert_VxNTestUt());
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(TestDacSH_Alert_VxNTestUt());
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"Connect: Dac-0 to Adc-0", "Connect: Dac-0 to Adc-0"}));
}

TEST_F(VxNTestUtTest, BlocksAreMadeOnFirstUseAndTakeTheStaticBlocksPeakDeviations) {
  MaxSelectors_VxNBase = 4;
  Parts s;
  // The two numbers become the peak deviations of HF ranges 1 and 2; range 0 keeps 0.
  ASSERT_TRUE(InitAllResults_VxNTestUt(0.02, 0.025, s.mux, s.results, s.hf));
  // No selector and position 1 share the module's own block: no heap.
  for (uint8_t position : {0, 1}) {
    Parts p = At(0, position);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.results, s.results);
  }
  // No heap buffer exists until a selector other than 0 asks for its block.
  EXPECT_EQ(Lookup_Buffer("VexaResults"), nullptr);
  Parts b = At(1, 3);
  ASSERT_TRUE(b.ok);
  EXPECT_NE(Lookup_Buffer("VexaResults"), nullptr);
  EXPECT_NE(b.results, s.results);
  EXPECT_EQ(b.hf->Range[0].MaxPeakDeviation, 0.0);
  EXPECT_EQ(b.hf->Range[1].MaxPeakDeviation, 0.02);
  EXPECT_EQ(b.hf->Range[2].MaxPeakDeviation, 0.025);
  const VxNResults zero{};
  // A new block starts zeroed byte for byte, apart from the HF peak deviations checked above.
  EXPECT_EQ(std::memcmp(b.results, &zero, sizeof zero), 0);
  EXPECT_EQ(At(1, 3).results, b.results);  // the same block again
  // Out of the table: the static block and FALSE.
  Parts out = At(9, 1);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.results, s.results);
}

TEST_F(VxNTestUtTest, CopiesReachEveryBlockOnceAndAgainAfterShutdown) {
  VxNBoards_VxNBase = 2;
  MaxSelectors_VxNBase = 2;
  Parts s;
  InitAllResults_VxNTestUt(0.02, 0.025, s.mux, s.results, s.hf);
  s.results->CCTrackMax = 3;
  s.mux->Mux[1].Gain.Upper = 1.05;
  CopyProtocols_VxNTestUt(*s.mux, *s.results, *s.hf);
  for (uint8_t board : {0, 1})
    for (uint8_t position : {1, 2}) {
      Parts p = At(board, position);
      EXPECT_EQ(p.results->CCTrackMax, 3);
      EXPECT_EQ(p.mux->Mux[1].Gain.Upper, 1.05);
    }
  s.results->CCTrackMax = 4;
  CopyProtocols_VxNTestUt(*s.mux, *s.results, *s.hf);
  // Blocks that already took a copy keep it; only a shutdown and a new init let a later copy reach
  // them again.
  EXPECT_EQ(At(1, 2).results->CCTrackMax, 3);  // copied once only
  Shutdown_VxNTestUt();
  EXPECT_EQ(Lookup_Buffer("VexaResults"), nullptr);
  InitAllResults_VxNTestUt(0.02, 0.025, s.mux, s.results, s.hf);
  s.results->CCTrackMax = 5;
  CopyProtocols_VxNTestUt(*s.mux, *s.results, *s.hf);
  EXPECT_EQ(At(1, 2).results->CCTrackMax, 5);
}

// Printing a protocol file: a PDF of its lines; a missing file is named in
// the alert and prints nothing.
TEST_F(VxNTestUtTest, AProtocolFilePrintsAndAMissingOneIsReported) {
  ASSERT_TRUE(Initialize_Graphics());
  Initialize_Printer();
  // The PDF goes to the temporary folder, where the directory scan looks for it; the folder is
  // reset at the end so later tests do not print there.
  Assign_Strings(PrintFolder_Printer, StrIn::C(tmp.c_str()));
  EXPECT_FALSE(PrintProtocolFile_VxNTestUt("Missing.txt"));
  const std::vector<std::string> alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  // Only the start of the alert is fixed; the rest names the missing file.
  EXPECT_EQ(alerts[0].rfind("Error while loading protocol: ", 0), 0u) << alerts[0];
  temp_folder::Put(P("Protocol.txt"), "\nTest Protocol - Version 9.8\n MuxTransfer\n");
  EXPECT_TRUE(PrintProtocolFile_VxNTestUt("Protocol.txt"));
  bool pdf = false;
  for (const auto& e : std::filesystem::directory_iterator(tmp)) pdf |= e.path().extension() == ".pdf";
  EXPECT_TRUE(pdf);
  EXPECT_EQ(Lookup_Buffer("Protocol.tmp"), nullptr);  // the buffer goes in every case
  Assign_Strings(PrintFolder_Printer, "");
}

}  // namespace
