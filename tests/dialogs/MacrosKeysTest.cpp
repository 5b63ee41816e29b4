// Reading the keys file: command keys of menu items and function keys of
// the window-switch entries, comments, a bad header and a bad line.
#include <gtest/gtest.h>

#include <string>

#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "LayerHooks.h"
#include "core/TempFolderFixture.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PMenu.h"

namespace {

class MacrosKeysTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    // Menus are found by their plain names, not the combined ones.
    savedCombined = CombinedNames_MacEnv;
    CombinedNames_MacEnv = false;
    NewMenuBar_PMenu(129, "Galvora");
    InitModule_ModMenus();
    ClearMenuProcs_ModMenus();
    CreateMenu_ModMenus(windows, "Windows");
    for (const char* t : {"Control Window", "Oscilloscope", "Notebook"}) AppendItem_ModMenus(windows, StrIn::C(t));
    CreateMenu_ModMenus(file, "File");
    for (const char* t : {"New...", "Close"}) AppendItem_ModMenus(file, StrIn::C(t));
    // The reports are read from the core's default Notebook writer, which
    // an earlier test's Notebook module may have replaced for the process.
    savedHooks = CoreHooks::Current();
    kDefaultCoreHooks_Test.Install();
    ResetDefaults_Hooks();
  }
  void TearDown() override {
    savedHooks.Install();
    CombinedNames_MacEnv = savedCombined;
    ClearMenuProcs_ModMenus();
    Shutdown_PBackend();
    TempFolderFixture::TearDown();
  }
  int32_t windows = 0, file = 0;
  int32_t keys[32] = {};
  CoreHooks savedHooks;
  bool savedCombined = false;
};

TEST_F(MacrosKeysTest, MenuLinesGiveCommandAndFunctionKeysTwiceTheSame) {
  const std::string path = P("Galvora.key");
  temp_folder::Put(path,
                   "MACRO-FILE 900\n\n; MACRO-FILE -> Menu Keys\n\n"
                   "  @  Windows          \"Control Window\"       Key F1\n"
                   "  @  Windows          \"Notebook\"             Key F12\n"
                   "  @  File             \"New...\"               Key \"N\"\n"
                   "  @  File             \"Close\"                Key \"^w\"\n");
  for (int round = 0; round < 2; ++round) {
    keys[5] = 99;
    ASSERT_TRUE(LoadKeys_MacrosTools(StrIn::C(path.c_str()), keys, 31, false));
    EXPECT_EQ(keys[0], 1);
    EXPECT_EQ(keys[1], 0);
    EXPECT_EQ(keys[2], 12);
    EXPECT_EQ(keys[5], 0) << "the table is cleared first";
    EXPECT_EQ(GetCommandKey_ModMenus(file, 1), 'N');
    EXPECT_EQ(GetCommandKey_ModMenus(file, 2), char(23));
  }
}

TEST_F(MacrosKeysTest, BadFilesAndLinesAreReported) {
  // A rejected line ends the reading; the keys before it stay.
  temp_folder::Put(P("a.key"),
                   "MACRO-FILE 900\n  @  File  \"New...\"  Key \"N\"\n  @  File  \"New...\"  Key F99\n"
                   "  @  File  \"Close\"  Key \"C\"\n");
  EXPECT_TRUE(LoadKeys_MacrosTools(StrIn::C(P("a.key").c_str()), keys, 31, false));
  EXPECT_EQ(GetCommandKey_ModMenus(file, 1), 'N');
  EXPECT_EQ(GetCommandKey_ModMenus(file, 2), 0);
  // No header, no file.
  temp_folder::Put(P("b.key"), "  @  File  \"New...\"  Key \"X\"\n");
  EXPECT_FALSE(LoadKeys_MacrosTools(StrIn::C(P("b.key").c_str()), keys, 31, false));
  EXPECT_EQ(GetCommandKey_ModMenus(file, 1), 'N');
  EXPECT_FALSE(LoadKeys_MacrosTools(StrIn::C(P("none.key").c_str()), keys, 31, false));
  // A line longer than the reader's buffer (here an item name that never
  // ends) is read within the buffer and rejected, ending the reading.
  temp_folder::Put(P("long.key"), "MACRO-FILE 900\n  @  File  \"New...\"  Key \"M\"\n  @  File  \"" +
                                      std::string(300, 'x') + "\n  @  File  \"Close\"  Key \"C\"\n");
  EXPECT_TRUE(LoadKeys_MacrosTools(StrIn::C(P("long.key").c_str()), keys, 31, false));
  EXPECT_EQ(GetCommandKey_ModMenus(file, 1), 'M');
  EXPECT_EQ(GetCommandKey_ModMenus(file, 2), 0);
  ASSERT_EQ(DefaultLines_Hooks.size(), 2u);
  EXPECT_EQ(DefaultLines_Hooks[0], "Not a macro file: \"" + P("b.key") + "\"");
  EXPECT_EQ(DefaultLines_Hooks[1].rfind("Error reading '" + P("none.key") + "':  ", 0), 0u);
}

}  // namespace
