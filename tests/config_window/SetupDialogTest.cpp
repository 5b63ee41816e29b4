// The Configuration window on the headless screen: its item set per
// condition, the panes and lists, the range check, the closing checks with
// scripted answers, the restart question, the backup file and the title.
#include <algorithm>
#include <cstring>

#include "SetupFixture.h"
#include "config/SetupHooks.h"
#include "core/IOFiles.h"
#include "daq/serial/SIO.h"

namespace {

class SetupDialogTest : public SetupDialogFixture {};

TEST_F(SetupDialogTest, ItemSetPerCondition) {
  struct Case {
    uint8_t ampl;
    bool scaling;
    int32_t count;
  } cases[] = {{3, false, 323}, {1, false, 324}, {3, true, 325}, {1, true, 326}};
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = c.ampl;
    if (c.scaling) Touch("AllowWindowScaling.On");
    ASSERT_TRUE(Initialize_SetupDialog());
    EXPECT_EQ(DefinedCount(), c.count) << int(c.ampl) << ' ' << c.scaling;
    EXPECT_EQ(Defined(5), c.scaling);
    // Scaling also moves items 10 and 23 down by 20.
    EXPECT_EQ(It(10)->rect.bottom, c.scaling ? 136 : 116);
    EXPECT_EQ(It(23)->rect.bottom, c.scaling ? 212 : 192);
    for (int32_t i : {37, 38, 39, 40, 376}) EXPECT_FALSE(IsVisible_ModDialog(&Dialog_SetupDialog, i)) << i;
    Shutdown_SetupDialog();
    // Removes the switch file so the next case starts without scaling.
    std::remove((folder + "/AllowWindowScaling.On").c_str());
  }
}

// One snapshot of telling items per pane.
TEST_F(SetupDialogTest, PaneSnapshots) {
  ASSERT_TRUE(Initialize_SetupDialog());
  // itemCount covers every slot, defined or not.
  EXPECT_EQ(Dialog_SetupDialog.itemCount, 396);
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {1, "Save 1 30,22,100x18"},           {4, "SetDef 1 357,22,100x18"},
      {25, "PaneGeneral 18 3,48,97x20"},    {396, "PaneMisc 18 561,48,97x20"},
      {12, "ShownTraces 10 142,80,78x14"},  {9, "MaxTracesH 6 10,134,132x17"},
      {8, "MaxStim 10 162,132,58x14"},      {24, "UsernameH 6 10,193,132x16"},
      {26, "Amplifier 13 14,79,149x14"},    {30, "ConfSerial 1 18,242,139x14"},
      {69, "VoltageIn 13 294,128,78x14"},   {78, "HomePath 1 84,80,456x16"},
      {90, "BatchPathClear 1 542,199,16x16"}, {105, "SaveBreak 4 124,284,108x15"},
      {117, "MaxFile 10 136,366,94x14"},    {136, "NoteDigs 10 136,115,40x14"},
      {143, "GraphdXH 6 10,149,126x17"},    {124, "AmplProtocols 13 11,243,207x14"},
      {148, "IGainShow 4 10,95,99x14"},     {152, "ScaleShow 4 10,111,49x14"},
      {192, "User1Show 4 10,143,16x14"},    {256, "User1Name 12 27,142,64x12"},
      {231, "User10Scale 1 256,287,64x14"}, {239, "EAreaScale 1 256,351,64x14"},
      {255, "ValName 12 441,184,92x14"},    {330, "Trace17H 6 290,81,60x17"},
      {328, "TrKind17 13 350,80,94x14"},    {378, "TrReset 1 164,352,64x14"},
      {386, "AnalysisSwpsH 6 10,82,148x17"}, {395, "WindowSwitch 13 -478,492,120x14"},
      {132, "-"},                           {33, "-"},
  };
  for (const auto& [item, row] : expected) EXPECT_EQ(Row(item), row) << "item " << item;
  // Text is checked apart from the rows because Row gives only the name, kind and frame.
  EXPECT_STREQ(It(98)->text, "\"*.dia\" Path");
  EXPECT_STREQ(It(140)->text, "Grid Digits:  X | Y");
  EXPECT_EQ(It(200)->paneOwner, 5);
  EXPECT_EQ(It(395)->paneOwner, 7);
}

TEST_F(SetupDialogTest, TabsShowTheirPaneInBold) {
  Settings_Setup.ShownTraces = 4;
  ASSERT_TRUE(Initialize_SetupDialog());
  EXPECT_EQ(It(25)->style, 1);
  EXPECT_TRUE(IsVisible_ModDialog(&Dialog_SetupDialog, 12));
  EXPECT_FALSE(IsVisible_ModDialog(&Dialog_SetupDialog, 26));
  // Choosing tab 379 makes it the only bold tab and shows its pane in place of the General pane.
  It(379)->executeProc();
  const int32_t tabs[] = {25, 77, 119, 144, 279, 379, 396};
  for (int32_t t : tabs) EXPECT_EQ(It(t)->style, t == 379 ? 1 : 0) << t;
  // Items 3i + 277 are the rows of that pane: with ShownTraces at 4, rows 280 to 289 are visible
  // and 292 onward are hidden.
  for (int32_t i = 1; i <= 32; ++i)
    EXPECT_EQ(IsVisible_ModDialog(&Dialog_SetupDialog, 3 * i + 277), i <= 4) << "row " << i;
  EXPECT_FALSE(IsVisible_ModDialog(&Dialog_SetupDialog, 12));
}

TEST_F(SetupDialogTest, GeneralPanePicture) {
  ASSERT_TRUE(Initialize_SetupDialog());
  Show_ModDialog(&Dialog_SetupDialog);
  Update_ModDialog(&Dialog_SetupDialog);
  ForceUpdate_ModDialog(&Dialog_SetupDialog);
  EXPECT_EQ(It(25)->style, 1);
  int32_t shown = 0;
  // Every visible item that is not a pane, from item 5 on, has to lie inside the 664 × 498 window
  // and below the tab row at 48.
  for (int32_t i = 5; i <= kItems_SetupDialog; ++i) {
    if (!IsVisible_ModDialog(&Dialog_SetupDialog, i) || It(i)->kind == Pane_ItemKind) continue;
    ++shown;
    const DialogRect& r = It(i)->rect;
    EXPECT_TRUE(r.left >= 0 && r.right <= 664 && r.top >= 48 && r.bottom <= 498) << It(i)->itemName;
  }
  // The batch target shows only with more than one connection.
  EXPECT_EQ(shown, 17);
  EXPECT_FALSE(IsVisible_ModDialog(&Dialog_SetupDialog, 21));
  // Kept in the temporary folder for a look by eye.
  const std::string path = ::testing::TempDir() + "config_window_general.png";
  ASSERT_TRUE(WriteWindowPNG_PScreen(Dialog_SetupDialog.systemWindow, path.c_str()));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char header[24] = {};
  ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
  std::fclose(f);
  // PNG stores the width and height big-endian in bytes 16 to 23 of the IHDR header, so these
  // checks read the window size from the written picture.
  EXPECT_EQ((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19], 664);
  EXPECT_EQ((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23], 498);
}

TEST_F(SetupDialogTest, PopUpLists) {
  Settings_Setup.ActiveAmpl = 4;
  Settings_Setup.ADBoard = 3;
  // With an empty device list, the serial pop-up shows Off and a placeholder entry, and only Off
  // is enabled.
  SetDeviceSource_SIO([] { return std::vector<SIODevice>{}; });
  SIO_Init();
  const bool opened = Initialize_SetupDialog();
  // The device source is restored before the ASSERT, so a failed open does not leave the empty
  // source for later tests.
  SetDeviceSource_SIO(nullptr);
  SIO_Init();
  ASSERT_TRUE(opened);
  EXPECT_EQ(Entries(31), (std::vector<std::string>{"Off", "no device available"}));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(Dialog_SetupDialog, 31, 1));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(Dialog_SetupDialog, 31, 2));
  // With ADBoard at 3 the board entries are generic; the next test shows the full names for
  // ADBoard 1.
  EXPECT_EQ(Entries(28), (std::vector<std::string>{"PCI", "PCI", "PCI", "USB", "USB", "USB"}));
  EXPECT_EQ(Entries(149).size(), 18u);
  EXPECT_EQ(Entries(149)[17], "StatoK");
  EXPECT_EQ(Entries(153).size(), 17u);
  Settings_Setup.ActiveAmpl = 5;
  // After a change of amplifier the lists are refilled and entry 17 of lists 149 and 173 follows
  // it.
  UpdateVexaLists_SetupDialogFill();
  EXPECT_EQ(Entries(149)[17], "StatoL");
  EXPECT_EQ(Entries(173)[17], "StatoL");
  EXPECT_EQ(Entries(253).size(), 9u);
  EXPECT_EQ(Entries(253)[8], "Show 32 Values");
  EXPECT_EQ(Entries(125).back(), "Show 39 Fixed Control Protocols");
  EXPECT_EQ(Entries(124).back(), "Show 24 Amplifier Protocols");
  EXPECT_EQ(Entries(254).back(), "Name of Value-32");
  EXPECT_EQ(Entries(41).size(), 5u);
  EXPECT_EQ(Entries(280).back(), "S.W.Voltammetry");
  EXPECT_EQ(Entries(281).size(), 32u);
}

TEST_F(SetupDialogTest, BoardEntriesFollowTheInterface) {
  Settings_Setup.ADBoard = 1;
  ASSERT_TRUE(Initialize_SetupDialog());
  EXPECT_EQ(Entries(28), (std::vector<std::string>{"1. PCI-B board", "2. PCI-B board", "3. PCI-B board",
                                                   "1. USB-B Card", "2. USB-B Card", "3. USB-B Card"}));
}

TEST_F(SetupDialogTest, SettingsOutOfRangeAreCorrectedOnce) {
  Settings_Setup.ShownTraces = 100;
  Settings_Setup.MinWaitTime = -5;
  // A damaged file byte: written as a byte, as the settings reader stores it.
  std::memset(&Settings_Setup.StoreOnExit, 7, 1);
  Settings_Setup.ADBoard = 9;
  ASSERT_TRUE(Initialize_SetupDialog());
  // The window's range check clamps rather than resets: 100 traces become 32, -5 s becomes 0.001,
  // byte 7 becomes 1 and board 9 becomes 0.
  EXPECT_EQ(Settings_Setup.ShownTraces, 32);
  EXPECT_DOUBLE_EQ(Settings_Setup.MinWaitTime, 0.001);
  EXPECT_EQ(*reinterpret_cast<const uint8_t*>(&Settings_Setup.StoreOnExit), 1);
  EXPECT_EQ(Settings_Setup.ADBoard, 0);
}

TEST_F(SetupDialogTest, AParameterSourceBeyondItsListKeepsReadingNoInput) {
  Settings_Setup.AdcTheo[0].Source = 17;  // the potentiostat's current monitor
  Settings_Setup.IGain.Source = 17;
  Settings_Setup.Temperature.Source = 200;
  ASSERT_TRUE(Initialize_SetupDialog());
  // Sources beyond their lists are left as they are when the window is built.
  EXPECT_EQ(17, Settings_Setup.AdcTheo[0].Source);
  EXPECT_EQ(17, Settings_Setup.IGain.Source);
  EXPECT_EQ(200, Settings_Setup.Temperature.Source);
}

TEST_F(SetupDialogTest, RestartQuestionAsksUntilAnswered) {
  ASSERT_TRUE(Initialize_SetupDialog());
  Activate_SetupDialog();
  // Changing item 12 needs a restart, so closing asks the question.
  It(12)->executeProc();
  QueueButton_PModal("No");
  ASSERT_TRUE(DoBeforeDone_51());
  const std::string question = std::string("To activate the new setting(s), you have to re-start ") + LongName_MacEnv +
                               " now:";
  EXPECT_EQ(QuestionsAsked(question), 1);
  EXPECT_FALSE(State_StimBase.QuitRequested);
  QueueButton_PModal("No");
  Activate_SetupDialog();
  // After "No" the restart stays pending, so the next close asks again.
  ASSERT_TRUE(DoBeforeDone_51());
  EXPECT_EQ(QuestionsAsked(question), 2) << "No keeps the restart pending";
  // Yes stores the settings and ends the program.
  const std::string name = folder + "/Galvora.set";
  Assign_Strings(SettingsFile_StimBase, StrIn::C(name.c_str()));
  Touch("Galvora.set", "old contents\n");
  QueueButton_PModal("Yes");
  // "Yes" keeps the old file as .s00, writes the new settings and asks the program to quit.
  ASSERT_TRUE(DoBeforeDone_51());
  EXPECT_TRUE(State_StimBase.QuitRequested);
  EXPECT_EQ(Read("Galvora.s00"), "old contents\n");
  EXPECT_NE(Read("Galvora.set"), "old contents\n");
}

TEST_F(SetupDialogTest, FlagsRecordChangesAndQuittingAppliesNothing) {
  ASSERT_TRUE(Initialize_SetupDialog());
  Activate_SetupDialog();
  It(250)->executeProc();
  // A second change that brings item 250 back still leaves the rebuild flag set.
  It(250)->executeProc();
  It(126)->executeProc();
  EXPECT_TRUE(Flags_SetupDialog.recreateIODialog) << "a change back still rebuilds";
  // An ordinary close applies the flags and clears them, and makes no Control window.
  ASSERT_TRUE(DoBeforeDone_51());
  EXPECT_FALSE(Flags_SetupDialog.recreateIODialog);
  EXPECT_FALSE(Flags_SetupDialog.recreateCtrlDialog);
  EXPECT_FALSE(Dialog_ControlDialog.open) << "no Control window is made by closing";
  It(12)->executeProc();
  It(250)->executeProc();
  Status_ControlDialog = 5;
  // With Status_ControlDialog at 5 the close applies nothing: the flag stays set and no question
  // appears.
  ASSERT_TRUE(DoBeforeDone_51());
  EXPECT_TRUE(Flags_SetupDialog.recreateIODialog);
  EXPECT_EQ(Appeared_PModal().size(), 0u) << "no restart question while quitting";
  Services_SetupDialog.checkTraceKinds = [] { return false; };
  Status_ControlDialog = 0;
  // A failing trace-kind check refuses the close and keeps the pending flag.
  EXPECT_FALSE(DoBeforeDone_51());
  EXPECT_TRUE(Flags_SetupDialog.recreateIODialog);
}

TEST_F(SetupDialogTest, BackupTakesTheFirstFreeNameByteExact) {
  const std::string name = folder + "/Galvora.set";
  Assign_Strings(SettingsFile_StimBase, StrIn::C(name.c_str()));
  // The explicit length 29 keeps the embedded NUL byte, so the backup is checked byte for byte.
  const std::string old = std::string("CONFIGURATION\tGalvora\r\n\x00\xff end", 29);
  Touch("Galvora.set", old);
  for (int k = 0; k < 5; ++k) Touch("Galvora.s0" + std::to_string(k), "x");
  // With .s00 to .s04 taken, the backup goes to .s05.
  ASSERT_TRUE(PrepareToStoreSettings_33(false));
  EXPECT_EQ(Read("Galvora.s05"), old);
  EXPECT_EQ(Read("Galvora.set"), old) << "the old file keeps its name until the store replaces it";
  for (int k = 6; k < 100; ++k) {
    char ext[16];
    std::snprintf(ext, sizeof ext, "s%02d", k);
    Touch(std::string("Galvora.") + ext, "x");
  }
  // When all of .s00 to .s99 are taken the store is refused with a message.
  EXPECT_FALSE(PrepareToStoreSettings_33(false));
  ASSERT_FALSE(Appeared_PModal().empty());
  const auto& texts = Appeared_PModal().back().texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "New Configuration not saved. Could not rename old Configuration file."),
            texts.end());
  // Nothing to back up: success.
  std::remove(name.c_str());
  EXPECT_TRUE(PrepareToStoreSettings_33(false));
}

TEST_F(SetupDialogTest, DefaultSettingsWithAllBackupsTakenGoesOn) {
  ASSERT_TRUE(Initialize_SetupDialog());
  Assign_Strings(Settings_Setup.CommonPath, StrIn::C((folder + "/").c_str()));
  const std::string name = folder + "/" + LongName_MacEnv + ".set";
  Touch(std::string(LongName_MacEnv) + ".set", "old");
  for (int k = 0; k < 100; ++k) {
    char ext[16];
    std::snprintf(ext, sizeof ext, ".s%02d", k);
    Touch(std::string(LongName_MacEnv) + ext, "x");
  }
  QueueButton_PModal("Yes");
  // Item 4 stores the defaults; with every backup name taken nothing is written, the old file
  // stays and the program does not quit.
  It(4)->executeProc();
  EXPECT_FALSE(State_StimBase.QuitRequested);
  EXPECT_EQ(Read(std::string(LongName_MacEnv) + ".set"), "old");
}

TEST_F(SetupDialogTest, TitleKeepsToItsLengths) {
  const std::string dir = "/data/config/";
  // p48 is 13 directory characters plus 31 letters plus ".set", 48 in all, and is shown whole; p49
  // has one letter more and is cut to its first 45 characters.
  const std::string p48 = dir + std::string(48 - dir.size() - 4, 'a') + ".set";
  const std::string p49 = dir + std::string(49 - dir.size() - 4, 'a') + ".set";
  char title[96];
  TitleFor_SetupDialog(StrIn::C(p48.c_str()), title);
  EXPECT_EQ(std::string(title), "Configuration:  " + p48);
  TitleFor_SetupDialog(StrIn::C(p49.c_str()), title);
  EXPECT_EQ(std::string(title), "Configuration:  " + p49.substr(0, 45));
  const std::string longPath = "/" + std::string(260, 'f') + "/short.set";
  TitleFor_SetupDialog(StrIn::C(longPath.c_str()), title);
  // A long directory keeps its first 38 characters, then "..." and the file name.
  EXPECT_EQ(std::string(title), "Configuration:  /" + std::string(38, 'f') + ".../short.set");
  const std::string longName = "/dir/" + std::string(60, 'n') + ".set";
  TitleFor_SetupDialog(StrIn::C(longName.c_str()), title);
  // A long file name alone is shown without its directory and the whole title is cut to 80
  // characters.
  EXPECT_EQ(std::string(title), ("Configuration:  " + std::string(60, 'n') + ".set").substr(0, 80));
}

}  // namespace
