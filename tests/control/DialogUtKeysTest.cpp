// The keys file: the listing of menu keys, window-switch function keys and
// dialog keys in the macro-file form, byte for byte; saving with the
// ".k00" .. ".k99" backups; what the keys loader reads back; the same text
// in the Notebook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/DialogUtKeys.h"
#include "control/WindowSwitch.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/TempFolderFixture.h"
#include "dialogs/Alert.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/ANSIBase.h"
#include "window/TermIO.h"
#include "tests/window/ScreenLinesFixture.h"

namespace {

// Expected key file, byte for byte. File item 3 is listed by number, not title. The Edit keys
// other than Select All are commented out. The Help menu's key does not appear. The dialog without
// an ID-name, the Consumed key and the item with no value are left out. The closed Pgf gets only
// its heading. "back" follows the key of the item without keyFrontOnly.
const std::string kListing =
    "MACRO-FILE 900\n"
    "\n"
    "; MACRO-FILE -> Menu Keys\n"
    "\n"
    "  @  File          \"New...\"                 Key \"N\"\n"
    "  @  File            3                      Key \"U\"\n"
    "\n"
    ";     the standard keys should not be changed:\n"
    "; @  Edit          \"Undo\"                   Key \"Z\"\n"
    "; @  Edit          \"Cut\"                    Key \"X\"\n"
    "; @  Edit          \"Copy\"                   Key \"C\"\n"
    "; @  Edit          \"Paste\"                  Key \"V\"\n"
    "  @  Edit          \"Select All\"             Key \"A\"\n"
    "\n"
    "  @  Windows       \"Oscilloscope\"           Key F7\n"
    "\n"
    "  @  Protocols     \"Run\"                    Key \"^R\"\n"
    "\n"
    "; Osci -> Oscilloscope\n"
    "  Osci  NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNK\n"
    "  Osci  Traces          Key CursorUp any\n"
    "  Osci  Traces          Key2 Char Y any\n"
    "  Osci  Wipe            Key Char W command back\n"
    "\n"
    "; Pgf -> PGF-Editor\n"
    "\n";

// The program name and the temporary CommonPath make the saved file Galvora.key in the test
// folder. The menus and dialog list are built fresh for each test.
class DialogUtKeysTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_TermIO();
    InitModule_Alert();
    TakeNotebookLines();
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    CombinedNames_MacEnv = false;
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    Assign_Strings(ProgramName_StimBase, "Galvora");
    Assign_Strings(Settings_Setup.CommonPath, StrIn::C(tmp.c_str()));
    MakeMenus();
    MakeDialogs();
  }
  void TearDown() override {
    // TearDown puts back the global dialog chain, empties the switch table and menu procs, and
    // restores state and settings. Otherwise later tests would see this fixture's menus and
    // dialogs.
    RootDialog_ModDialogTools.next = savedDialogs;
    for (SwitchTarget& t : SwitchList_WindowSwitch) t = SwitchTarget{};
    SwitchMenu_WindowSwitch = 0;
    FirstSwitchItem_WindowSwitch = 0;
    ClearMenuProcs_ModMenus();
    HelpMenu_ModMenus = 0;
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    ClearAnswers_PModal();
    Shutdown_PBackend();
    TempFolderFixture::TearDown();
  }

  void MakeMenus() {
    NewMenuBar_PMenu(129, "Galvora");
    InitModule_ModMenus();
    ClearMenuProcs_ModMenus();
    CreateMenu_ModMenus(FileMenu_ModMenus, "File");
    for (const char* t : {"New...", "Close", "(Untitled)"}) AppendItem_ModMenus(FileMenu_ModMenus, StrIn::C(t));
    SetCommandKey_ModMenus(FileMenu_ModMenus, 1, 'N');
    SetCommandKey_ModMenus(FileMenu_ModMenus, 3, 'U');
    CreateMenu_ModMenus(EditMenu_ModMenus, "Edit");
    for (const char* t : {"Undo", "-", "Cut", "Copy", "Paste", "Clear", "Select All"})
      AppendItem_ModMenus(EditMenu_ModMenus, StrIn::C(t));
    // The slots are indexed by item number minus one. Undo gets Z, the separator none, Cut X, Copy
    // C, Paste V, Clear none (the second '\0') and Select All A.
    const char keys[] = "Z\0XCV\0A";
    for (int32_t i = 1; i <= 7; ++i)
      if (keys[i - 1] != 0) SetCommandKey_ModMenus(EditMenu_ModMenus, i, keys[i - 1]);
    CreateMenu_ModMenus(windows, "Windows");
    SetSwitchProc_WindowSwitch(0, "Control Window", nullptr, ToTarget_WindowSwitch);
    SetSwitchProc_WindowSwitch(1, "Oscilloscope", nullptr, ToTarget_WindowSwitch);
    AppendSwitchMenu_WindowSwitch(windows);
    // Function key 7 on switch entry 1 is what the listing shows as "Oscilloscope" Key F7.
    State_StimBase.FunctionKeys[1] = 7;
    // The Help menu's keys are not the user's.
    CreateMenu_ModMenus(HelpMenu_ModMenus, "Help");
    AppendItem_ModMenus(HelpMenu_ModMenus, "About Keys");
    SetCommandKey_ModMenus(HelpMenu_ModMenus, 1, 'H');
    CreateMenu_ModMenus(protocols, "Protocols");
    AppendItem_ModMenus(protocols, "Run");
    // 'R' & 0x1F is the control character 18, which the listing writes as "^R".
    SetCommandKey_ModMenus(protocols, 1, 'R' & 0x1F);
  }

  // The dialog list: an open "Osci" with keyed items, one without an
  // ID-name and a closed "Pgf".
  void MakeDialogs() {
    savedDialogs = RootDialog_ModDialogTools.next;
    osci = DialogRecord{};
    unnamed = DialogRecord{};
    pgf = DialogRecord{};
    Assign_Strings(osci.idName, "Osci");
    Assign_Strings(osci.name, "Oscilloscope");
    Assign_Strings(unnamed.name, "Untitled");
    Assign_Strings(pgf.idName, "Pgf");
    Assign_Strings(pgf.name, "PGF-Editor");
    osci.open = unnamed.open = true;
    osci.itemCount = 5;
    osci.items = items;
    // Slots 0 to 5 are all filled, although itemCount is 5. Each is a button sharing one value
    // variable, which the key helper then renames and keys.
    for (int32_t i = 0; i <= 5; ++i) {
      cells[i] = DialogItem{};
      cells[i].kind = Button_ItemKind;
      cells[i].value = &variable;
      items[i] = &cells[i];
    }
    auto key = [&](int32_t i, const char* name, KeyKind kind, char c, uint8_t modifiers) {
      Assign_Strings(cells[i].itemName, StrIn::C(name));
      cells[i].keyKind = kind;
      cells[i].keyChar = uint8_t(c);
      cells[i].keyModifiers = modifiers;
    };
    key(1, "Wipe", Character_KeyKind, 'W', Command_Modifier);
    key(2, "Traces", CursorUp_KeyKind, 0, 0);
    cells[2].kind = List_ItemKind;
    cells[2].anyModifier = true;
    cells[2].keyFrontOnly = true;
    cells[2].part.list.key2Kind = Character_KeyKind;
    cells[2].part.list.key2Char = 'Y';
    // A 70-character item name, to check how the listing lays out a name longer than its column.
    key(3, std::string(70, 'N').c_str(), Character_KeyKind, 'Q', 0);
    key(4, "Taken", Consumed_KeyKind, 'T', 0);
    key(5, "Unbound", Character_KeyKind, 'B', 0);
    // With no value, Unbound is left out of the listing although it has a key.
    cells[5].value = nullptr;
    // The chain order osci, unnamed, pgf is the order the dialogs are listed in.
    RootDialog_ModDialogTools.next = &osci;
    osci.next = &unnamed;
    unnamed.next = &pgf;
  }

  std::string KeyFile() const { return P("Galvora.key"); }
  static std::vector<std::string> AlertTexts() {
    std::vector<std::string> out;
    // Only the first text of each modal is kept, and the record is cleared, so each call returns
    // only the alerts since the previous one.
    for (const PModalRecord& r : Appeared_PModal()) out.push_back(r.texts.empty() ? "" : r.texts[0]);
    ClearAppeared_PModal();
    return out;
  }

  int32_t windows = 0, protocols = 0;
  DialogRecord osci{}, unnamed{}, pgf{};
  DialogItem cells[6]{};
  DialogItem* items[6]{};
  int32_t variable = 0;
  DialogRecord* savedDialogs = nullptr;
  StimBaseState savedState{};
  ProgramSettings savedSettings{};
};

TEST_F(DialogUtKeysTest, SavedAndListedKeysAreTheMacroFileForm) {
  SaveKeys_DialogUt();
  EXPECT_EQ(temp_folder::Slurp(KeyFile()), kListing);
  EXPECT_TRUE(AlertTexts().empty());
  // The Notebook gets the same lines.
  ListKeys_DialogUt();
  std::vector<std::string> expected;
  // The listing is split at each '\n' with the newline dropped. The blank line before the final
  // newline becomes an empty string, and nothing follows the last newline.
  for (size_t from = 0, end; (end = kListing.find('\n', from)) != std::string::npos; from = end + 1)
    expected.push_back(kListing.substr(from, end - from));
  EXPECT_EQ(TakeNotebookLines(), expected);
}

TEST_F(DialogUtKeysTest, TheLoaderReadsTheSavedKeysBack) {
  SaveKeys_DialogUt();
  // A header with ";" right after the version reads like one with a blank.
  std::string text = temp_folder::Slurp(KeyFile());
  // The first 14 characters are exactly "MACRO-FILE 900". The newline stays, so the header becomes
  // "MACRO-FILE 900;".
  text.replace(0, 14, "MACRO-FILE 900;");
  temp_folder::Put(KeyFile(), text);
  // The File and Run keys are cleared so that only the loader can bring them back. File item 2
  // never had a key and stays 0.
  for (int32_t i = 1; i <= 3; ++i) SetCommandKey_ModMenus(FileMenu_ModMenus, i, 0);
  SetCommandKey_ModMenus(protocols, 1, 0);
  int32_t keys[32] = {};
  // The array holds 32 entries, and 31 is passed as the count. Entry 1 gets the 7 of F7, and entry
  // 0, which has no function key, stays 0.
  ASSERT_TRUE(LoadKeys_MacrosTools(StrIn::C(KeyFile().c_str()), keys, 31, false));
  EXPECT_EQ(GetCommandKey_ModMenus(FileMenu_ModMenus, 1), 'N');
  EXPECT_EQ(GetCommandKey_ModMenus(FileMenu_ModMenus, 2), 0);
  EXPECT_EQ(GetCommandKey_ModMenus(FileMenu_ModMenus, 3), 'U');
  EXPECT_EQ(GetCommandKey_ModMenus(protocols, 1), 'R' & 0x1F);
  EXPECT_EQ(keys[0], 0);
  EXPECT_EQ(keys[1], 7);
}

TEST_F(DialogUtKeysTest, SavingKeepsTheOlderFilesUnderNumberedNames) {
  for (char key : {'1', '2', '3'}) {
    SetCommandKey_ModMenus(FileMenu_ModMenus, 1, key);
    SaveKeys_DialogUt();
  }
  // After the start of "\"New...\"" come 8 quoted characters, 17 spaces and "Key ", which is 29 in
  // all. The next 3 characters are the quoted key.
  auto newKey = [](const std::string& text) { return text.substr(text.find("\"New...\"") + 29, 3); };
  EXPECT_EQ(newKey(temp_folder::Slurp(KeyFile())), "\"3\"");
  EXPECT_EQ(newKey(temp_folder::Slurp(P("Galvora.k00"))), "\"1\"");
  EXPECT_EQ(newKey(temp_folder::Slurp(P("Galvora.k01"))), "\"2\"");
  // Three saves: the first writes the key file, the second moves it to k00, and the third moves
  // that one to k01. No k02 is made.
  EXPECT_FALSE(temp_folder::Exists(P("Galvora.k02")));
  EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(DialogUtKeysTest, AFileThatCannotBeKeptOrWrittenIsReported) {
  // Every backup name taken: nothing is saved, the old file stays.
  temp_folder::Put(KeyFile(), "old");
  // Every backup name from k00 to k99 already exists, so the old file cannot be moved aside.
  for (int32_t n = 0; n <= 99; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Galvora.k%02d", int(n));
    temp_folder::Put(P(name), "");
  }
  SaveKeys_DialogUt();
  EXPECT_EQ(temp_folder::Slurp(KeyFile()), "old");
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Keys not saved. Could not rename old key file."});
  // A folder that does not exist.
  Assign_Strings(Settings_Setup.CommonPath, StrIn::C((tmp + "missing/").c_str()));
  SaveKeys_DialogUt();
  const std::vector<std::string> alerts = AlertTexts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Error saving key file: ", 0), 0u) << alerts[0];
  // The save reports the error and does not create the missing folder.
  EXPECT_FALSE(temp_folder::Exists(tmp + "missing"));
  // The listing goes to the Notebook again afterwards.
  TakeNotebookLines();
  ListKeys_DialogUt();
  EXPECT_EQ(TakeNotebookLines().front(), "MACRO-FILE 900");
}

}  // namespace
