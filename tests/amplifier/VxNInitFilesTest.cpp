// Names of the scale and C-fast files, reading them into the file buffer,
// loading and saving with questions, and the layer's model name, safe
// state and shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VexaNFiles.h"
#include "amplifier/VexaNInit.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "platform/head/VexaNHeadSim.h"
#include "tests/window/ScreenLinesFixture.h"
#include "window/TermIO.h"

namespace {

// SetUp starts a headless backend and initialises every amplifier module. It also empties the
// scripted modal answers and the alert texts, so each test counts only its own dialogs and alerts.
// TearDown clears the answers again and shuts the selector before detaching the head.
class VxNInitFilesTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_TermIO();
    InitModule_Alert();
    InitAllModules_VxNInit();
    ClearAnswers_PModal();
    TakeAlertTexts();
    Error_VxNError = 0;
  }
  void TearDown() override {
    ClearAnswers_PModal();
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
    TanqFixture::TearDown();
  }
  // Boards of one rack on a Tanq-B, board 0 live.
  void Rack(int32_t boards) {
    ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
    Attach_VexaNHeadSim(1, std::vector<char>(static_cast<size_t>(boards), 'L'));
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
    // The board counts and flags are set by hand, with IsVexaNN only for more than one board. The
    // panel then loads its state for that rack last.
    VxNBoards_VxNBase = FirstRackBoards_VxNBase = boards;
    IsVexaNN_VxNBase = boards > 1;
    ADBoard_VxNBase = TanqB_BoardKind;
    BoardVersion_VxNBase = 'L';
    LoadTheState_VxNPanel();
  }
  // The given name sets the folder. DefaultScaleName_VxNInit rewrites the file part in place
  // within the 256-byte buffer, and shortForm picks the "SC" + serial form.
  static std::string Scale(bool shortForm, const char* given = "") {
    char name[256];
    Assign_Strings(name, StrIn::C(given));
    DefaultScaleName_VxNInit(name, shortForm);
    return name;
  }
  // Derives the C-fast name from a scale name. The scale name's folder is kept and its file part
  // replaced.
  static std::string CFast(const char* scale, bool shortForm = false) {
    char name[256] = "";
    DefaultCFastName_VxNInit(name, StrIn::C(scale), shortForm);
    return name;
  }
};

// Worked cases. With no serial, both forms give "SCALE.VXA". A reference of twice the voltage, set
// or forced, adds "_Ext". Serial 123456 gives "SCALE-123456.VXA", or "SC123456.VXA" in the short
// form, keeping the "disk:" prefix. The C-fast name keeps only the folder and drops "_Ext".
TEST_F(VxNInitFilesTest, NamesFollowSerialRangeBoardAndSelector) {
  EXPECT_EQ("SCALE.VXA", Scale(false));
  EXPECT_EQ("SCALE.VXA", Scale(true));
  State_VxNTypes.VrefX2 = true;
  EXPECT_EQ("SCALE_Ext.VXA", Scale(false));
  State_VxNTypes.VrefX2 = false;
  ForceVrefX2_VxNBase = true;
  EXPECT_EQ("/data/SCALE_Ext.VXA", Scale(false, "/data/SCALE.VXA"));
  ForceVrefX2_VxNBase = false;
  Assign_Strings(SerialNumber_VxNBase, StrIn::C("123456"));
  EXPECT_EQ("SCALE-123456.VXA", Scale(false));
  EXPECT_EQ("disk:SC123456.VXA", Scale(true, "disk:old.VXA"));
  EXPECT_EQ("/a/b/CFAST-123456.VXA", CFast("/a/b/SCALE-123456_Ext.VXA"));
  EXPECT_EQ("/a/CF123456.VXA", CFast("/a/SC123456.VXA", true));
  EXPECT_EQ("/a/CFAST-123456.VXA", CFast("/a/other.VXA"));
  EXPECT_EQ("CF123456.VXA", CFast("", true));
  // Board 2 of a three-board rack at probe position 3.
  FirstRackBoards_VxNBase = VxNBoards_VxNBase = 3;
  State_VxNTypes.Board = 2;
  State_VxNTypes.Selector = 3;
  EXPECT_EQ("SCALE-123456.VX3_3", Scale(false));
  EmulateVexaNN_VxNBase = true;
  EXPECT_EQ("SCALE-123456.VXA_3", Scale(false));
  EmulateVexaNN_VxNBase = false;
  State_VxNTypes.Board = 0;
  State_VxNTypes.Selector = 0;
  EXPECT_EQ("SCALE-123456.VXA", Scale(false));
  // A folder of 255 characters: the name is cut, never overrun.
  const std::string folder = "/" + std::string(253, 'f') + "/";
  const std::string longName = Scale(false, folder.c_str());
  EXPECT_EQ(255u, longName.size());
  EXPECT_EQ(folder.substr(0, 255), longName);
  EXPECT_EQ(255u, CFast(longName.c_str()).size());
}

TEST_F(VxNInitFilesTest, FilesUpToTheBufferAreRead) {
  struct Row {
    size_t size;
    int32_t result;
  };
  // The buffer holds 10240 bytes. One byte more gives result 16 with length 0 and a "file too
  // long" alert. Every result still reports the buffer's address.
  for (const Row& r : {Row{0, 0}, Row{281, 0}, Row{10240, 0}, Row{10241, 16}}) {
    SCOPED_TRACE(r.size);
    const std::string bytes(r.size, 'x');
    temp_folder::Put(P("SCALE.VXA"), bytes);
    char name[256] = "SCALE.VXA";
    uint8_t* address = nullptr;
    int32_t length = -1;
    EXPECT_EQ(r.result, LoadFile_VexaNInit(name, address, length));
    EXPECT_EQ(FileBuffer_VxNInit, address);
    if (r.result == 0) {
      EXPECT_EQ(static_cast<int32_t>(r.size), length);
      EXPECT_EQ(P("SCALE.VXA"), name);  // the full form
      EXPECT_TRUE(TakeAlertTexts().empty());
    } else {
      EXPECT_EQ(0, length);
      const std::vector<std::string> alerts = TakeAlertTexts();
      ASSERT_EQ(1u, alerts.size());
      EXPECT_NE(std::string::npos, alerts[0].find("This is not a SCALE file (file too long): SCALE.VXA"));
    }
  }
  // A file that cannot be opened returns non-zero without any alert.
  char missing[256] = "NONE.VXA";
  uint8_t* address = nullptr;
  int32_t length = 0;
  EXPECT_NE(0, LoadFile_VexaNInit(missing, address, length));
  EXPECT_TRUE(TakeAlertTexts().empty());  // a file that cannot be opened is only not found
  // Locating: a cancelled dialog is "not found".
  QueueButton_PModal("Cancel");
  EXPECT_EQ(3, LoadScaleFile_VexaNInit(missing, address, length, true));
  EXPECT_EQ(0, QueuedAnswers_PModal());
}

TEST_F(VxNInitFilesTest, AskedLoadAndSaveGoThroughQuestionAndFileDialog) {
  Rack(1);
  State_VxNTypes.EEPROMKind = 0;  // the files are the target
  Assign_Strings(SerialNumber_VxNBase, StrIn::C("123456"));
  Scale_VxNScale.CFastScale = 2.5;
  CFastTable_VxNAuto[5] = 7.0f;
  const std::string scale = P("SCALE-123456.VXA");
  const std::string cfast = P("CFAST-123456.VXA");
  // Each save consumes three answers in order: Yes to the question, the file dialog answered with
  // the path, and OK on the confirmation alert. The prompts and alerts below are checked in that
  // order.
  QueueButton_PModal("Yes");
  QueueAnswer_PModal(PScriptedAnswer{1, "", {{8, scale}}});
  QueueButton_PModal("OK");
  ASSERT_TRUE(AskAndSaveScaleFile_VexaNFiles());
  QueueButton_PModal("Yes");
  QueueAnswer_PModal(PScriptedAnswer{1, "", {{8, cfast}}});
  QueueButton_PModal("OK");
  ASSERT_TRUE(AskAndSaveCFastFile_VexaNFiles());
  std::vector<std::string> prompts;
  for (const PModalRecord& r : Appeared_PModal())
    if (r.name == "Save" && !r.texts.empty()) prompts.push_back(r.texts[0]);
  EXPECT_EQ((std::vector<std::string>{"SCALE File to write:", "C-Fast Table to write:"}), prompts);
  EXPECT_EQ((std::vector<std::string>{"Save the modified SCALE file to disk?", "SCALE record saved.",
                                      "Save the modified C-FAST table to disk?", "Modified C-Fast table saved."}),
            TakeAlertTexts());
  ASSERT_TRUE(temp_folder::Exists(scale));
  ASSERT_TRUE(temp_folder::Exists(cfast));
  // Defaults and a cleared table entry make sure the values seen after loading come from the saved
  // files.
  LoadDefaults_VxNScale();
  CFastTable_VxNAuto[5] = 0.0f;
  QueueButton_PModal("Yes");
  QueueAnswer_PModal(PScriptedAnswer{1, "", {{8, scale}}});
  ASSERT_TRUE(AskAndLoadScaleFile_VexaNFiles());
  EXPECT_EQ(2.5, Scale_VxNScale.CFastScale);
  EXPECT_TRUE(ScaleFileLoaded_VxNInit);
  QueueButton_PModal("Yes");
  QueueAnswer_PModal(PScriptedAnswer{1, "", {{8, cfast}}});
  ASSERT_TRUE(AskAndLoadCFastFile_VexaNFiles());
  EXPECT_EQ(7.0f, CFastTable_VxNAuto[5]);
  // No, and a cancelled dialog, load nothing.
  QueueButton_PModal("No");
  EXPECT_FALSE(AskAndLoadScaleFile_VexaNFiles());
  QueueButton_PModal("Yes");
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(AskAndLoadCFastFile_VexaNFiles());
  EXPECT_EQ(0, QueuedAnswers_PModal());
  // Without questions: the default names; a missing file gives FALSE.
  EXPECT_TRUE(LoadScaleFile_VexaNFiles());
  EXPECT_TRUE(LoadCFastFile_VexaNFiles());
  Assign_Strings(SerialNumber_VxNBase, StrIn::C("999999"));
  TakeAlertTexts();
  EXPECT_FALSE(LoadScaleFile_VexaNFiles());
  EXPECT_TRUE(TakeAlertTexts().empty());
}

TEST_F(VxNInitFilesTest, ModelNameSafeStateAndShutdown) {
  // With AmplKind 3, "VexaN" in the message is replaced by the title. With AmplKind 2, the same
  // word is left as it is.
  AmplKind_VxNBase = 3;
  Assign_Strings(Title_VxNBase, StrIn::C("VexaT"));
  char message[256] = "VexaN NOT responding! Please, check  power and connections.";
  ReplaceAmplType_VxNInit(message);
  EXPECT_STREQ("VexaT NOT responding! Please, check  power and connections.", message);
  AmplKind_VxNBase = 2;
  Assign_Strings(message, StrIn::C("VexaN initialized."));
  ReplaceAmplType_VxNInit(message);
  EXPECT_STREQ("VexaN initialized.", message);

  Rack(3);
  State_VxNTypes.VHold = 0.05;
  State_VxNTypes.Mode = 2;
  State_VxNTypes.RsOn = true;
  State_VxNTypes.TestDacPath = 2;
  State_VxNTypes.Mux = 10;
  // The safe copy zeroes VHold, takes Mode 1, turns off RsOn and the test DAC path, and sets Mux
  // 5. It comes from a live state that differs in every one of these.
  VxNState safe;
  CopySafeState_VxNInit(safe);
  EXPECT_EQ(0.0, safe.VHold);
  EXPECT_EQ(1, safe.Mode);
  EXPECT_FALSE(safe.RsOn);
  EXPECT_EQ(0, safe.TestDacPath);
  EXPECT_EQ(5, safe.Mux);
  EXPECT_EQ(0.05, State_VxNTypes.VHold);  // the live state is untouched

  // Boards are set from 2 down to 0, so board 0 is selected last. Each board stores Mode 2.
  for (int32_t b = 2; b >= 0; --b) {
    SetVxNBoard_VxNPanel(b);
    SetMode_VxNPanel(2);
  }
  Shutdown_VxNInit();  // no scale image tested: the boards are left alone
  EXPECT_EQ(2, State_VxNTypes.Mode);
  // Once the interface is up and Initialized is set, shutdown puts every board's stored state into
  // Mode 1, selects board 0, and clears Initialized.
  ASSERT_TRUE(InitInterface_Tanq(TanqB_BoardKind));
  Initialized_VxNBase = true;
  Shutdown_VxNInit();
  EXPECT_FALSE(Initialized_VxNBase);
  EXPECT_EQ(0, State_VxNTypes.Board);
  for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(1, GetStateAdr_VxNSelect(b)->Mode) << b;
  EXPECT_EQ(1, Word_VexaNHeadSim(0, 46));  // board 0 latched last
}

}  // namespace
