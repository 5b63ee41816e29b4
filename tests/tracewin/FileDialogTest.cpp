// The "Get File" window on the headless screen: its rows, the default
// button, Return, Escape and the letter keys starting their commands.
#include "DataDialogsForTest.h"
#include <gtest/gtest.h>

#include <string>

#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/OpenDialogFixture.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/FileDialog.h"
#include "window/ANSIBase.h"

namespace {

int controlToFront = 0;
void ControlToFront() { ++controlToFront; }

class FileDialogTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    saved = Settings_Setup;
    dialogs.Install(false);
    InitModule_FileIO();
    InitModule_FileDialog();
    ControlToFront_FileDialog = ControlToFront;
    controlToFront = 0;
    Settings_Setup.DialogFont = 21;
    Settings_Setup.DialogFontSize = 12;
    Settings_Setup.AutoName = false;
    State_StimBase.Acquiring = false;
    State_StimBase.Running = false;
  }
  void TearDown() override {
    Shutdown_FileDialog();
    ControlToFront_FileDialog = nullptr;
    dialogs.Remove();
    Settings_Setup = saved;
    OpenDialogFixture::TearDown();
  }
  DialogRecord* Open() {
    EXPECT_TRUE(Initialize_FileDialog());
    return &Dialog_FileDialog;
  }
  // A key as the event loop hands it to the window: to its items first,
  // then to its procedure for keys no item took.
  static void Key(uint8_t character) {
    uint8_t kind = Character_KeyKind, modifiers = 0;
    DialogRecord* d = &Dialog_FileDialog;
    if (!Process_ModDialog(d, kind, character, modifiers, nullptr)) {
      d->keyUnprocessedProc(kind, character, modifiers);
    }
  }
  ProgramSettings saved{};
  DataDialogsForTest dialogs;
};

TEST_F(FileDialogTest, RowsAndDefaultButton) {
  DialogRecord* d = Open();
  ASSERT_TRUE(d->open);
  EXPECT_TRUE(d->showing);
  EXPECT_STREQ(d->name, "GetFile");
  struct Row {
    int32_t button;
    const char* name;
    const char* explanation;
    int16_t bottom;
  };
  const Row rows[] = {{2, "Quit", "Quit without change", 136},
                      {4, "Modify", "Modify an existing file", 68},
                      {6, "Read", "Read and display old file", 102},
                      {8, "Create", "Create a new file", 170}};
  for (const Row& r : rows) {
    const DialogItem* b = d->items[r.button];
    const DialogItem* h = d->items[r.button + 1];
    EXPECT_STREQ(b->itemName, r.name);
    EXPECT_STREQ(b->text, r.name);
    EXPECT_TRUE(b->macro);
    EXPECT_EQ(std::string(h->itemName), std::string(r.name) + "H");
    EXPECT_STREQ(h->text, r.explanation);
    EXPECT_FALSE(h->macro);
    EXPECT_EQ(b->rect.bottom - h->rect.bottom, 1) << r.name;
  }
  EXPECT_STREQ(d->items[1]->text, "Open Data File");
  EXPECT_EQ(d->items[8]->drawProc, DrawProcs_ModDialogTools.frameDefaultButton);
  EXPECT_EQ(d->items[6]->drawProc, DrawProcs_ModDialogTools.frameButton);
}

TEST_F(FileDialogTest, KeysStartTheirCommandsAfterHidingTheWindow) {
  // Escape: the window goes, no file, the Control window comes forward.
  Open();
  Key(27);
  EXPECT_FALSE(Dialog_FileDialog.showing);
  EXPECT_FALSE(CurrTree_TreeTools.DataFile.isOpen);
  EXPECT_EQ(controlToFront, 1);
  EXPECT_TRUE(Choosers_Test().empty());

  // "m" asks for an existing file to modify (cancelled here).
  Open();
  QueueFile_Test("");
  Key('m');
  EXPECT_FALSE(Dialog_FileDialog.showing);
  ASSERT_EQ(Choosers_Test().size(), 1u);
  EXPECT_EQ(Choosers_Test()[0].name, "Open");

  // Return presses the default button "Create": a new file is asked for.
  Open();
  QueueFile_Test("");
  Key(13);
  EXPECT_FALSE(Dialog_FileDialog.showing);
  ASSERT_EQ(Choosers_Test().size(), 2u);
  EXPECT_EQ(Choosers_Test()[1].name, "Save");
  EXPECT_EQ(controlToFront, 3);
}

TEST_F(FileDialogTest, AmplifierOnlyEditionsNeverShowIt) {
  AmplOnly_StimBase = true;
  EXPECT_FALSE(Initialize_FileDialog());
  AmplOnly_StimBase = false;
  EXPECT_FALSE(Dialog_FileDialog.open);
}

}  // namespace
