// The item procedures of the Configuration window, acted on as a user acts:
// interface and amplifier, files and paths, scalings and sources, trace
// assignments, modules and batch communication, and the general options.
#include <cmath>

#include "SetupFixture.h"
#include "core/Hooks.h"
#include "core/Encode.h"
#include "dialogs/InputDialog.h"
#include "core/OSLayer.h"
#include "acquisition/Digitizer.h"
#include "amplifier_front/Amplifier.h"
#include "daq/Tanq.h"
#include "daq/serial/SIO.h"
#include "serial_io/SerialDialog.h"
#include "platform/tanq/TanqSim.h"
#include "datafile/TreeTools.h"

namespace {

// Each test starts from an empty notebook, freshly initialized amplifier and input-dialog modules
// and reset setup services. The current file tree is copied first and put back in TearDown,
// because several tests mark a data file open or writable and that flag would otherwise carry into
// later tests.
class SetupHandlersTest : public SetupDialogFixture {
 protected:
  void SetUp() override {
    SetupDialogFixture::SetUp();
    savedTrees = CurrTree_TreeTools;
    // Cleared so that NotebookHas and the listing checks see only the lines written during the
    // test.
    DefaultLines_Hooks.clear();
    InitModules_Amplifier();
    InitModule_InputDialog();
    ResetServices_SetupProcs();
  }
  void TearDown() override {
    CurrTree_TreeTools = savedTrees;
    SetupDialogFixture::TearDown();
  }
  // Initialize must succeed or the test stops here. The record of appeared modals is emptied after
  // activation, so later counts of questions and alerts see only what the test's own actions
  // raise.
  void Open() {
    ASSERT_TRUE(Initialize_SetupDialog());
    Activate_SetupDialog();
    ClearAppeared_PModal();
  }
  // Matches a whole notebook line exactly, not a substring, so any trailing space in the expected
  // text counts.
  static bool NotebookHas(const std::string& line) {
    return std::find(DefaultLines_Hooks.begin(), DefaultLines_Hooks.end(), line) != DefaultLines_Hooks.end();
  }
  FileTrees savedTrees{};
};

// ---- interface and amplifier -----------------------------------------------

TEST_F(SetupHandlersTest, BoardNumberFollowsTheBusesOfTheKind) {
  // Kind and starting number go in; the corrected number and the two bus flags come out. As the
  // cases show, a number outside the kind's buses moves to that kind's first board. For USB-only
  // kind 3, 1 becomes 3 and 5 stays. For PCI-only kind 2, 4 becomes 0 and 2 stays. Kind 0 turns 9
  // into 3.
  struct Case {
    uint8_t kind, number, expected;
    bool pci, usb;
  } cases[] = {
      {3, 1, 3, false, true},  {2, 4, 0, true, false}, {0, 9, 3, true, true}, {1, 4, 4, true, true},
      {2, 2, 2, true, false},  {3, 5, 5, false, true}, {4, 1, 3, false, false}, {0, 2, 2, true, true},
  };
  // The number is corrected in place through its reference. Both flags start false, so a passing
  // check shows the call itself set them.
  for (const Case& c : cases) {
    uint8_t number = c.number;
    bool pci = false, usb = false;
    GetBusTypes_SetupDialog(c.kind, number, pci, usb);
    EXPECT_EQ(number, c.expected) << int(c.kind) << '/' << int(c.number);
    EXPECT_EQ(pci, c.pci) << int(c.kind);
    EXPECT_EQ(usb, c.usb) << int(c.kind);
  }
}

TEST_F(SetupHandlersTest, ChoosingAnInterfaceKindStoresItsBoardNumber) {
  Settings_Setup.ADBoard = 1;
  Settings_Setup.ADBoardNo = 1;
  Open();
  // Item 27 is the interface-kind list. Choosing entry 3 stores kind 3 and moves board number 1 up
  // to 3, the first entry that stays enabled in list 28.
  ASSERT_TRUE(Choose(27, 3));
  EXPECT_EQ(Settings_Setup.ADBoard, 3);
  EXPECT_EQ(Settings_Setup.ADBoardNo, 3) << "Loxar D has USB boards only";
  EXPECT_EQ(QuestionsAsked("Initialize the "), 0) << "a closed interface starts without a question";
  // List 28 holds six boards, three PCI and then three USB. For a USB-only kind, only entries 4 to
  // 6 are enabled.
  EXPECT_EQ(Entries(28), (std::vector<std::string>{"PCI", "PCI", "PCI", "USB", "USB", "USB"}));
  for (int32_t e = 1; e <= 6; ++e) EXPECT_EQ(ItemEnabled_ModDialogUt(Dialog_SetupDialog, 28, e), e > 3) << e;
  // Set by hand to a USB number, so the switch to a PCI-only kind must correct it down to 0.
  Settings_Setup.ADBoardNo = 4;
  ASSERT_TRUE(Choose(27, 2));
  EXPECT_EQ(Settings_Setup.ADBoard, 2);
  EXPECT_EQ(Settings_Setup.ADBoardNo, 0) << "Loxar H has PCI boards only";
  // The kind already configured: nothing happens.
  const ProgramSettings before = Settings_Setup;
  // Emptied so the check below refers only to the repeated choice of the same kind.
  ClearAppeared_PModal();
  ASSERT_TRUE(Choose(27, 2));
  EXPECT_EQ(Settings_Setup.ADBoardNo, before.ADBoardNo);
  EXPECT_TRUE(Appeared_PModal().empty());
}

TEST_F(SetupHandlersTest, AmplifierIsNotChangedWithAFileOpenForWriting) {
  Settings_Setup.ActiveAmpl = 4;
  Open();
  // An open data file that is also writable is the condition under which the amplifier list
  // refuses a change.
  CurrTree_TreeTools.DataFile.isOpen = true;
  CurrTree_TreeTools.Writable = true;
  ASSERT_TRUE(Choose(26, 0));
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 4);
  EXPECT_TRUE(Alerted("Amplifier cannot be changed while a data file is open for writing!"));
  EXPECT_EQ(*static_cast<uint8_t*>(It(26)->value), 2) << "the list shows the configured amplifier again";
}

TEST_F(SetupHandlersTest, TestTriggerEntries) {
  // Each entry of the test-trigger list maps to a mode, channel and bit. The bit is compared only
  // in mode 3. UpdateTrigger_88 must then turn the stored settings back into the same entry, so
  // the two calls undo each other over these entries.
  struct Case {
    uint8_t entry;
    int8_t mode;
    int16_t channel, bit;
  } cases[] = {{9, 0, 0, 0}, {3, 1, 3, 0}, {15, 3, 0, 4}, {26, 3, 0, 15}};
  for (const Case& c : cases) {
    TestTrigEntry_SetupDialog = c.entry;
    SetTrigger_89();
    EXPECT_EQ(Settings_Setup.TestTrigMode, c.mode) << int(c.entry);
    EXPECT_EQ(Settings_Setup.TestTrigChannel, c.channel) << int(c.entry);
    if (c.mode == 3) {
      EXPECT_EQ(Settings_Setup.TestTrigBit, c.bit) << int(c.entry);
    }
    UpdateTrigger_88();
    EXPECT_EQ(TestTrigEntry_SetupDialog, c.entry);
  }
  // The separators carry no trigger: the last choice stays.
  for (uint8_t separator : {8, 10}) {
    TestTrigEntry_SetupDialog = separator;
    SetTrigger_89();
    EXPECT_EQ(Settings_Setup.TestTrigMode, 3);
    // The entry falls back to 26 because that is the final case of the table above, so the order
    // of the cases matters here.
    EXPECT_EQ(TestTrigEntry_SetupDialog, 26);
  }
}

// On the simulated Tanq-B, with an amplifier the program does not control.
TEST_F(SetupHandlersTest, InterfaceChangesOnTheSimulatedBoard) {
  InitModule_Tanq();
  Configure_TanqSim(FromName_TanqSim("tanq-b"));
  // Both flags are cleared so that the hardware start really opens the simulated board; a Tanq
  // status above 0 means it is open.
  State_StimBase.NoAcquisition = State_StimBase.NoHardware = false;
  Settings_Setup.ActiveAmpl = 9;
  Settings_Setup.ADBoard = 1;
  Settings_Setup.ADBoardNo = 0;
  // The amplifier kind is derived from ActiveAmpl, then the interface is set, then the hardware is
  // started, in that order.
  ActiveAmplToAmplKind_Amplifier();
  SetInterface_Amplifier();
  ASSERT_TRUE(InitializeHardware_Amplifier(true, false));
  ASSERT_GT(Status_Tanq(), 0);
  Open();
  // The kind in use again: no question, the board stays open.
  ASSERT_TRUE(Choose(27, 1));
  EXPECT_TRUE(Appeared_PModal().empty());
  EXPECT_GT(Status_Tanq(), 0);
  // A kind whose board is not there: "Cancel" brings kind and number back
  // and leaves the hardware shut down.
  QueueButton_PModal("Yes");
  QueueButton_PModal("Cancel");
  ASSERT_TRUE(Choose(27, 3));
  EXPECT_EQ(QuestionsAsked("Initialize the Loxar D ?"), 1);
  EXPECT_EQ(QuestionsAsked("The selected Loxar D failed to initialize."), 1);
  EXPECT_EQ(Settings_Setup.ADBoard, 1);
  EXPECT_EQ(Settings_Setup.ADBoardNo, 0) << "the number goes back with its kind";
  EXPECT_EQ(Status_Tanq(), 0);
  // The demo box: cleared starts the board, set (and confirmed) stops it.
  Redraw_SetupDialog(29);
  EXPECT_TRUE(*static_cast<bool*>(It(29)->value));
  ASSERT_TRUE(Change(29, [] { *static_cast<bool*>(It(29)->value) = false; }));
  EXPECT_GT(Status_Tanq(), 0);
  QueueButton_PModal("Yes");
  ASSERT_TRUE(Change(29, [] { *static_cast<bool*>(It(29)->value) = true; }));
  EXPECT_EQ(QuestionsAsked("Are you sure you want to switch to Demo Mode ?"), 1);
  EXPECT_EQ(Status_Tanq(), 0);
  // The configured amplifier chosen again with the box set does nothing.
  ClearAppeared_PModal();
  // AmplifierToChar_Amplifier gives the list entry of the configured amplifier, so this is a
  // choice of the same amplifier.
  ASSERT_TRUE(Choose(26, AmplifierToChar_Amplifier()));
  EXPECT_EQ(Status_Tanq(), 0);
  EXPECT_TRUE(Appeared_PModal().empty());
  // This test is the only one here that starts the Tanq module, so the board is shut down and the
  // simulator reset before the next test.
  Shutdown_Tanq();
  Reset_TanqSim();
}

// ---- files and paths -----------------------------------------------------------

TEST_F(SetupHandlersTest, EmptyNameDescriptorBecomesTheDefault) {
  // Switching automatic naming on with an empty descriptor fills in the default. It also writes
  // the descriptor and a resulting file name to the notebook.
  Open();
  Settings_Setup.NameDescr[0] = '\0';
  Settings_Setup.AutoName = false;
  ASSERT_TRUE(Change(110, [] { Settings_Setup.AutoName = true; }));
  EXPECT_STREQ(Settings_Setup.NameDescr, "[USER]_[DATE2]_[001]");
  EXPECT_TRUE(Settings_Setup.AutoName);
  EXPECT_TRUE(NotebookHas("Name descriptor: \"[USER]_[DATE2]_[001]\" "));
  bool named = false;
  // An rfind at position 0 is a prefix test: only lines that begin with the filename marker count.
  for (const std::string& l : DefaultLines_Hooks) named |= l.rfind("    => Filename: \"", 0) == 0;
  EXPECT_TRUE(named);
}

TEST_F(SetupHandlersTest, UnknownDescriptorTermSwitchesAutoNameOff) {
  Open();
  Settings_Setup.AutoName = true;
  ASSERT_TRUE(Change(111, [] { Assign_Strings(Settings_Setup.NameDescr, "[NOSUCHTERM]"); }));
  EXPECT_FALSE(Settings_Setup.AutoName);
  bool shown = false;
  // Same prefix test: the alert text continues after the fixed start.
  for (const std::string& t : Alerts()) shown |= t.rfind("Incorrect name descriptor: ", 0) == 0;
  EXPECT_TRUE(shown);
}

TEST_F(SetupHandlersTest, StartProtocolIsTrimmedAndClearedWhenMissing) {
  Open();
  // "Keep" answers the not-found alert, so the protocol stays. It is still trimmed on both sides,
  // so "  Nothing  " becomes "Nothing". The second change makes no edit and answers "Clear", which
  // empties the field.
  QueueButton_PModal("Keep");
  ASSERT_TRUE(Change(113, [] { Assign_Strings(Settings_Setup.StartProtocol, "  Nothing  "); }));
  EXPECT_STREQ(Settings_Setup.StartProtocol, "Nothing");
  EXPECT_TRUE(Alerted("Startup Protocol \"Nothing\" not found!"));
  QueueButton_PModal("Clear");
  ASSERT_TRUE(Change(113, [] {}));
  EXPECT_STREQ(Settings_Setup.StartProtocol, "");
}

TEST_F(SetupHandlersTest, HiddenPathsShowHiddenAndCannotBeClicked) {
  // The common path has a component ending in '$'; the temp path has none. Only the first is shown
  // as HIDDEN, and its button is disabled.
  Assign_Strings(Settings_Setup.CommonPath, "/lab/secret$/home/");
  Assign_Strings(Settings_Setup.TempPath, "/tmp/plain/");
  Open();
  EXPECT_STREQ(It(78)->part.button.drawText, "HIDDEN");
  EXPECT_FALSE(It(78)->enabled);
  EXPECT_EQ(It(102)->part.button.drawText, Settings_Setup.TempPath);
  EXPECT_TRUE(It(102)->enabled);
  ASSERT_TRUE(Change(101, [] {}));
  EXPECT_STREQ(Settings_Setup.TempPath, "") << "the clear button empties the path";
}

TEST_F(SetupHandlersTest, MaxFileKeepsWholeBytes) {
  Open();
  // The byte count is truncated, not rounded: 1234567.9 becomes 1234567, not 1234568.
  ASSERT_TRUE(Change(117, [] { MaxFileValue_SetupDialog = 1234567.9; }));
  EXPECT_EQ(Settings_Setup.MaxFileBytes, 1234567);
  // Changing the next experiment number through item 115 sets only a flag, which the test reads.
  ASSERT_TRUE(Change(115, [] { Settings_Setup.NextExpNumber = 7; }));
  EXPECT_TRUE(Flags_SetupDialog.newExpNumber);
}

// ---- scalings and sources ----------------------------------------------------

TEST_F(SetupHandlersTest, AnADChannelServesOnce) {
  Open();
  // User parameter 0 already reads AD-3. Choosing AD-3 for the temperature (item 181) is refused
  // with an alert and the source stays, while the free AD-4 is accepted.
  Settings_Setup.UserParam[0].Source = 3;
  const uint8_t before = Settings_Setup.Temperature.Source;
  ASSERT_TRUE(Choose(181, 3));
  EXPECT_EQ(Settings_Setup.Temperature.Source, before);
  EXPECT_TRUE(Alerted("AD-3 is already used!"));
  ASSERT_TRUE(Choose(181, 4));
  EXPECT_EQ(Settings_Setup.Temperature.Source, 4);
  EXPECT_TRUE(Flags_SetupDialog.reloadLookupTables);
  EXPECT_FALSE(It(183)->hidden) << "a block read from an AD channel can be scaled";
}

TEST_F(SetupHandlersTest, TheADBlockCannotReadItself) {
  // Item 153 sets the source of AdcTheo[0]; entry 0 would make that block read itself.
  Open();
  const uint8_t before = Settings_Setup.AdcTheo[0].Source;
  ASSERT_TRUE(Choose(153, 0));
  EXPECT_EQ(Settings_Setup.AdcTheo[0].Source, before);
  EXPECT_TRUE(Alerted("Adc Scale: ADC source cannot be the ADC itself!"));
}

TEST_F(SetupHandlersTest, StimulusScaleSetsTheChannels) {
  State_StimBase.AmplKind = 4;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  Settings_Setup.HoldOut = 0;
  Open();
  // One change spreads to several places. The voltage monitor, the current-clamp stimulus scale
  // and the voltage input's AD value all take 0.5. The hold output's DAC scale takes the
  // reciprocal, 1/0.5 = 2.0, in both the settings and the digitizer.
  ASSERT_TRUE(Change(71, [] { Settings_Setup.VCStimScale = 0.5; }));
  EXPECT_DOUBLE_EQ(Settings_Setup.VmonInScale, 0.5);
  EXPECT_DOUBLE_EQ(Settings_Setup.CCStimScale, 0.5);
  EXPECT_DOUBLE_EQ(Settings_Setup.AdcTheo[Settings_Setup.VoltageIn].Value, 0.5);
  EXPECT_DOUBLE_EQ(Settings_Setup.DacTheo[Settings_Setup.HoldOut].Scale, 2.0);
  EXPECT_DOUBLE_EQ(IO_Digitizer.Dac[Settings_Setup.HoldOut].Scale, 2.0);
  // A scale of 0 is refused: the previous one stays and nothing turns infinite.
  ASSERT_TRUE(Change(71, [] { Settings_Setup.VCStimScale = 0; }));
  EXPECT_DOUBLE_EQ(Settings_Setup.VCStimScale, 0.5);
  EXPECT_DOUBLE_EQ(Settings_Setup.DacTheo[Settings_Setup.HoldOut].Scale, 2.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.VmonInScale, 0.5);
}

TEST_F(SetupHandlersTest, ScaleDialogShowsAndStoresTheOffsetInADUnits) {
  Open();
  ChannelParam& t = Settings_Setup.Temperature;
  // A record with scale 2 and offset 1 read from AD-5.
  t.Source = 5;
  t.Scale = 2;
  t.Offset = 1;
  // "Scaling" picks the scaling choice in the first modal. The scripted answer then fills field 8
  // of the second modal and presses OK. That is why Appeared_PModal()[1] is the scaling dialog.
  QueueButton_PModal("Scaling");
  QueueAnswer_PModal(PScriptedAnswer{0, "OK", {{8, "3200"}}});
  ScaleItem_113("Temperature", t, 180);
  ASSERT_GE(Appeared_PModal().size(), 2u);
  const PModalRecord& dialog = Appeared_PModal()[1];
  ASSERT_EQ(dialog.fields.size(), 2u);
  double shown = 0;
  Engineering_Encode(StrIn::C(dialog.fields[1].c_str()), shown);
  // The stored offset 1 is shown as 6400, and an entered 3200 is stored as 0.5, so the same factor
  // is applied in both directions.
  EXPECT_DOUBLE_EQ(shown, 6400);
  EXPECT_DOUBLE_EQ(t.Scale, 2);
  EXPECT_DOUBLE_EQ(t.Offset, 0.5);
  // A factor of 0 is refused: the record keeps its scaling.
  QueueButton_PModal("Scaling");
  // A factor of 0 in field 6 is refused. The offset in the same answer is then not applied either.
  QueueAnswer_PModal(PScriptedAnswer{0, "OK", {{6, "0"}, {8, "100"}}});
  ScaleItem_113("Temperature", t, 180);
  EXPECT_DOUBLE_EQ(t.Scale, 2);
  EXPECT_DOUBLE_EQ(t.Offset, 0.5);
}

TEST_F(SetupHandlersTest, ListingLinesAreRightAligned) {
  ChannelParam t{};
  Assign_Strings(t.Name, "Temperature");
  t.Source = 5;
  t.Scale = 2;
  t.Offset = 0.5;
  // WriteParamScaling_22 appends to the notebook lines, so the second call's line lands at index
  // 1.
  DefaultLines_Hooks.clear();
  WriteParamScaling_22(t, false);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  const std::string head = "Temperature AD-5:  ";
  // The head is right-aligned in 28 columns. "Temperature AD-5:  " has 19 characters, so 9 spaces
  // come first, and "scale: " starts at column 28.
  EXPECT_EQ(DefaultLines_Hooks[0].substr(0, 28), std::string(28 - head.size(), ' ') + head);
  EXPECT_EQ(DefaultLines_Hooks[0].substr(28, 7), "scale: ");
  // Source 16 uses the stored value, and its head reads "default:". That head is 22 characters,
  // padded with 6 spaces.
  t.Source = 16;
  t.StoredValue = 1.0;
  WriteParamScaling_22(t, false);
  const std::string fixed = "Temperature default:  ";
  EXPECT_EQ(DefaultLines_Hooks[1].substr(0, 28), std::string(28 - fixed.size(), ' ') + fixed);
}

TEST_F(SetupHandlersTest, ADAFactorOfZeroIsRefused) {
  Open();
  // Item 244 selects which DAC theory item 245 edits; entry 2 selects index 2.
  ASSERT_TRUE(Choose(244, 2));
  EXPECT_EQ(SelectedDacTheo_SetupDialogBase, 2);
  const double before = DacFactors_SetupDialogBase[2];
  // A factor of 0 is put back to the previous value, and the changed flag stays false. Only the
  // accepted 0.25 sets it.
  ASSERT_TRUE(Change(245, [] { DacFactors_SetupDialogBase[2] = 0; }));
  EXPECT_DOUBLE_EQ(DacFactors_SetupDialogBase[2], before);
  EXPECT_FALSE(DacTheoChanged_SetupDialogBase);
  ASSERT_TRUE(Change(245, [] { DacFactors_SetupDialogBase[2] = 0.25; }));
  EXPECT_TRUE(DacTheoChanged_SetupDialogBase);
}

TEST_F(SetupHandlersTest, ChoosingTheCurrentInputFreesTheOldChannel) {
  State_StimBase.AmplKind = 4;
  Settings_Setup.CurrentIn = 2;
  Open();
  const int16_t old = 2;
  const int32_t chosen = 5;
  // Moving the current input from channel 2 to 5 names channel 5 "CurrentIn". The old channel goes
  // back to its plain name "Adc2" and a value of 1.0.
  ASSERT_TRUE(Choose(67, chosen));
  EXPECT_EQ(Settings_Setup.CurrentIn, chosen);
  EXPECT_STREQ(Settings_Setup.AdcTheo[chosen].Name, "CurrentIn");
  EXPECT_STREQ(Settings_Setup.AdcTheo[old].Name, ("Adc" + std::to_string(old)).c_str());
  EXPECT_DOUBLE_EQ(Settings_Setup.AdcTheo[old].Value, 1.0);
}

// ---- trace assignments -------------------------------------------------------

TEST_F(SetupHandlersTest, IndexListsCorrectTheirIndices) {
  // Trace 3 gets kind 8 with index 9. Trace 4 gets kind 2 with the current-input channel, under
  // amplifier kind 0. Both indices are invalid and are corrected when the dialog opens.
  Settings_Setup.TcKind[3] = 8;
  Settings_Setup.TcEnumerator[3] = 9;
  Settings_Setup.TcKind[4] = 2;
  State_StimBase.AmplKind = 0;
  Settings_Setup.TcEnumerator[4] = Settings_Setup.CurrentIn;
  Open();
  EXPECT_EQ(Settings_Setup.TcEnumerator[3], 4) << "photometry has 5 indices";
  EXPECT_EQ(Settings_Setup.TcEnumerator[4], 0) << "the potentiostat's current input is no free AD trace";
  // The index list of trace 3 is item 3*3+278 = 287. Kind 8 has 5 indices, so its entry 6 is
  // disabled.
  EXPECT_FALSE(ItemEnabled_ModDialogUt(Dialog_SetupDialog, 3 * 3 + 278, 6));
  // Number of indices per trace kind 0 to 12. Kind 8 shows the 5 used above; kind 12 has none.
  const int32_t counts[] = {32, 2, 16, 32, 17, 32, 14, 8, 5, 30, 4, 4, 0};
  for (int32_t k = 0; k <= 12; ++k) EXPECT_EQ(IndexCount_SetupDialog(k), counts[k]) << k;
}

TEST_F(SetupHandlersTest, ResetMarksAndUndoRestores) {
  Settings_Setup.TcKind[1] = 2;
  Settings_Setup.TcEnumerator[1] = 7;
  Open();
  // Item 378 resets every trace to kind 0 with index n-1: trace 1 gets 0 and trace 32 gets 31. It
  // also marks the trace mode as modified.
  ASSERT_TRUE(Change(378, [] {}));
  for (int32_t n = 1; n <= 32; ++n) {
    EXPECT_EQ(Settings_Setup.TcKind[n], 0) << n;
    EXPECT_EQ(Settings_Setup.TcEnumerator[n], n - 1) << n;
  }
  EXPECT_TRUE(Flags_SetupDialog.tcModeModified);
  // Leaving asks for the restart; "Undo" brings back the activation's set.
  QueueButton_PModal("Undo");
  // With "Undo", DoBeforeDone_51 returns false and the trace set from activation comes back. The
  // second call returns true without any modal, so the undo also cleared the pending change.
  EXPECT_FALSE(DoBeforeDone_51());
  EXPECT_EQ(Settings_Setup.TcKind[1], 2);
  EXPECT_EQ(Settings_Setup.TcEnumerator[1], 7);
  ClearAppeared_PModal();
  EXPECT_TRUE(DoBeforeDone_51());
  EXPECT_TRUE(Appeared_PModal().empty());
}

TEST_F(SetupHandlersTest, DuplicatesCountOnlyAmongShownTraces) {
  Settings_Setup.ShownTraces = 4;
  Open();
  for (int32_t n = 1; n <= 32; ++n) {
    Settings_Setup.TcKind[n] = 0;
    Settings_Setup.TcEnumerator[n] = int16_t(n - 1);
  }
  Settings_Setup.TcEnumerator[6] = 4;  // traces 5 and 6 alike, but not shown
  Flags_SetupDialog.tcModeModified = true;
  // Queued in case a question appears; the zero count shows none did, because traces 5 and 6 lie
  // beyond the four shown.
  QueueButton_PModal("Undo");
  CheckTraceKinds_50();
  EXPECT_EQ(QuestionsAsked("Trace Properties"), 0);
  // Traces 1, 2 and 3 now all have kind 0 and index 0: three traces alike give 3*2/2 = 3 pairs.
  Settings_Setup.TcEnumerator[2] = 0;
  Settings_Setup.TcEnumerator[3] = 0;
  Flags_SetupDialog.tcModeModified = true;
  QueueButton_PModal("Resolve");
  EXPECT_FALSE(CheckTraceKinds_50());
  bool counted = false;
  for (const std::string& t : Alerts()) counted |= t.find("There are 3 duplicated trace assignment(s):") != std::string::npos;
  EXPECT_TRUE(counted) << "three traces alike are three pairs";
  // All 32 traces alike.
  Settings_Setup.ShownTraces = 32;
  // 32 traces alike give 32*31/2 = 496 pairs.
  for (int32_t n = 1; n <= 32; ++n) {
    Settings_Setup.TcKind[n] = 1;
    Settings_Setup.TcEnumerator[n] = 0;
  }
  QueueButton_PModal("Keep");
  QueueButton_PModal("Undo");
  EXPECT_FALSE(CheckTraceKinds_50());
  counted = false;
  for (const std::string& t : Alerts()) counted |= t.find("There are 496 duplicated") != std::string::npos;
  EXPECT_TRUE(counted);
}

TEST_F(SetupHandlersTest, GuardWithADataFileOpen) {
  Open();
  CurrTree_TreeTools.DataFile.isOpen = true;
  const int8_t before = Settings_Setup.TcKind[1];
  // "Cancel" answers the modal that the refusal raises, and Choose returns false because the
  // change did not take.
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(Choose(280, 3));
  EXPECT_EQ(Settings_Setup.TcKind[1], before);
  EXPECT_FALSE(Flags_SetupDialog.tcModeModified);
  EXPECT_TRUE(Alerted("Trace assignments cannot be changed while a data file is open!"));
  CurrTree_TreeTools.DataFile.isOpen = false;
  // With modified analysis settings, a question is asked before the trace change. "Delete Changes"
  // leads to loadAnalysis with ask false.
  ModuleServices_SetupDialog.analysisModified = [] { return true; };
  // Static so that the capture-less lambda can set it.
  static bool reloaded;
  reloaded = false;
  ModuleServices_SetupDialog.loadAnalysis = [](bool ask) { return reloaded = !ask; };
  QueueButton_PModal("Delete Changes");
  EXPECT_TRUE(Choose(280, 3));
  EXPECT_EQ(Settings_Setup.TcKind[1], 3);
  EXPECT_TRUE(reloaded) << "the analysis is reloaded without asking";
  EXPECT_TRUE(Flags_SetupDialog.tcModeModified);
}

// ---- modules and batch communication -------------------------------------------

// The modes batch control is switched to, oldest first.
std::vector<int8_t> commModes;

TEST_F(SetupHandlersTest, BatchModesGoThroughDisable) {
  commModes.clear();
  // Records each mode that batch control is switched to. The refused attempt never reaches
  // activateComm, so the list reads 1, 0, 2.
  ModuleServices_SetupDialog.activateComm = [](int8_t kind) { commModes.push_back(kind); };
  Open();
  ASSERT_TRUE(Choose(18, 1));
  EXPECT_EQ(Settings_Setup.BatchCommKind, 1);
  ASSERT_TRUE(Choose(18, 2));
  EXPECT_EQ(Settings_Setup.BatchCommKind, 1);
  EXPECT_TRUE(Alerted("Batch Communication must be turned off before switching mode!"));
  ASSERT_TRUE(Choose(18, 0));
  ASSERT_TRUE(Choose(18, 2));
  EXPECT_EQ(Settings_Setup.BatchCommKind, 2);
  EXPECT_EQ(commModes, (std::vector<int8_t>{1, 0, 2}));
}

TEST_F(SetupHandlersTest, BatchOptionsAndConnections) {
  Open();
  Settings_Setup.BatchCommPolling = false;
  // Applies the cleared polling flag to the items before the test toggles it.
  UpdateCommMode_94();
  // "Polling" marked while disabled switches it on.
  ASSERT_TRUE(Change(18, [] { *It(18)->part.list.checkSet ^= 2; }));
  EXPECT_TRUE(Settings_Setup.BatchCommPolling);
  EXPECT_FALSE(It(20)->hidden);
  EXPECT_TRUE(It(21)->hidden) << "one connection has no target to choose";
  // A second connection makes target list 21 appear. Target 3 then gives two addresses.
  ASSERT_TRUE(Choose(20, 1));
  EXPECT_FALSE(It(21)->hidden);
  ASSERT_TRUE(Choose(21, 3));
  EXPECT_EQ(Settings_Setup.BatchCommTarget, 3);
  EXPECT_EQ(Settings_Setup.BatchCommAddresses, 2) << "the target receiver has its connection";
  ASSERT_TRUE(Change(18, [] { *It(18)->part.list.checkSet ^= 2; }));
  EXPECT_FALSE(Settings_Setup.BatchCommPolling);
  EXPECT_TRUE(It(20)->hidden);
  EXPECT_TRUE(It(21)->hidden);
  // While enabled, options and connections are refused.
  ASSERT_TRUE(Choose(18, 1));
  ASSERT_TRUE(Change(18, [] { *It(18)->part.list.checkSet ^= 1; }));
  EXPECT_FALSE(Settings_Setup.BatchCommSync);
  EXPECT_TRUE(Alerted("Batch Communication must be turned off before changing properties!"));
}

TEST_F(SetupHandlersTest, AReservedSerialPortLeavesTheOneInUse) {
  // Two devices are listed and the second is reserved. The default device source is restored at
  // the end.
  SetDeviceSource_SIO([] {
    return std::vector<SIODevice>{{"ttyA", "/dev/null", ""}, {"ttyB", "/dev/null", ""}};
  });
  SIO_Init();
  ReservePort_SerialDialog(2);
  Settings_Setup.SerialOn = 0;
  Open();
  EXPECT_FALSE(Choose(31, 2)) << "a reserved port cannot be chosen in the list";
  // A macro that names it anyway.
  ASSERT_TRUE(Change(31, [] { Settings_Setup.SerialOn = 2; }));
  EXPECT_EQ(Settings_Setup.SerialOn, 0);
  EXPECT_TRUE(It(30)->hidden) << "no port to configure";
  ReleasePort_SerialDialog(2);
  SetDeviceSource_SIO(nullptr);
  SIO_Init();
}

TEST_F(SetupHandlersTest, LockInThatCannotAllocateStaysOff) {
  Open();
  // The failing allocation is scripted, so switching on puts the flag back off and alerts. The
  // same holds for spectroscopy and initChirp.
  ModuleServices_SetupDialog.initLockIn = [] { return false; };
  ASSERT_TRUE(Change(43, [] { Settings_Setup.LockInOn = true; }));
  EXPECT_FALSE(Settings_Setup.LockInOn);
  EXPECT_TRUE(Alerted("LockIn could not be activated: allocation error!"));
  ModuleServices_SetupDialog.initChirp = [] { return false; };
  ASSERT_TRUE(Change(45, [] { Settings_Setup.SpectroscopyOn = true; }));
  EXPECT_FALSE(Settings_Setup.SpectroscopyOn);
  EXPECT_TRUE(Alerted("Spectroscopy could not be activated: allocation error!"));
}

TEST_F(SetupHandlersTest, ImagingOffWaitsTwoSecondsOnTheProgramClock) {
  Open();
  Settings_Setup.ImagingKind = 1;
  Settings_Setup.BatchCommKind = 2;
  const double before = ElapsedSeconds();
  // Switching imaging off also turns batch communication off and waits at least 2 seconds on
  // ElapsedSeconds. Afterwards the batch list (item 18) is enabled again.
  DeactivateImaging_SetupDialog();
  EXPECT_EQ(Settings_Setup.ImagingKind, 0);
  EXPECT_EQ(Settings_Setup.BatchCommKind, 0);
  EXPECT_GE(ElapsedSeconds() - before, 2.0);
  EXPECT_TRUE(It(18)->enabled);
}

// ---- general options -------------------------------------------------------------

TEST_F(SetupHandlersTest, NotebookDigitsCountTheNonDigits) {
  Open();
  for (bool scient : {false, true}) {
    Settings_Setup.ScientUnits = scient;
    // For 8 entered digits, 11 are stored without scientific units and 14 with them.
    ASSERT_TRUE(Change(136, [] { NoteDigsValue_SetupDialog = 8; }));
    EXPECT_EQ(Settings_Setup.NotebookDigits, scient ? 14 : 11);
  }
}

TEST_F(SetupHandlersTest, ProtocolButtonCounts) {
  Open();
  // Each button-count list stores a count per entry, not the entry itself. Entry 0 of item 125
  // gives -1 and entry 2 gives 15; entry 3 of item 124 gives 12; entry 2 of item 253 gives 8.
  ASSERT_TRUE(Choose(125, 0));
  EXPECT_EQ(Settings_Setup.FixedProtocols, -1);
  ASSERT_TRUE(Choose(125, 2));
  EXPECT_EQ(Settings_Setup.FixedProtocols, 15);
  EXPECT_TRUE(Flags_SetupDialog.recreateCtrlDialog);
  ASSERT_TRUE(Choose(124, 3));
  EXPECT_EQ(Settings_Setup.AmplProtocols, 12);
  EXPECT_TRUE(Flags_SetupDialog.recreateAmplDial);
  ASSERT_TRUE(Choose(253, 2));
  EXPECT_EQ(Settings_Setup.ShownValues, 8);
}

TEST_F(SetupHandlersTest, TestFilterFactor) {
  // As the cases show, factors below 0.5 become 0, those from 0.5 up to below 1 become 1, and 1.5
  // and 0 are kept.
  const double cases[][2] = {{0.4, 0}, {0.7, 1}, {1.5, 1.5}, {0.5, 1}, {0, 0}};
  for (const auto& c : cases) {
    Settings_Setup.TestFilterFactor = c[0];
    CheckFilterFactor_17();
    EXPECT_DOUBLE_EQ(Settings_Setup.TestFilterFactor, c[1]) << c[0];
  }
}

TEST_F(SetupHandlersTest, AnalysisBufferLimits) {
  Open();
  // With 1000 sweeps redrawn, 512 analysis sweeps are refused. 4096 is refused while reallocation
  // fails and accepted once it succeeds. A redrawn count of 5000 above 4096 is then put back to
  // 1000.
  Settings_Setup.OnlineMaxSwp = 1000;
  const int32_t sweeps = Settings_Setup.OnlineSweeps;
  ASSERT_TRUE(Change(384, [] { Settings_Setup.OnlineSweeps = 512; }));
  EXPECT_EQ(Settings_Setup.OnlineSweeps, sweeps);
  EXPECT_TRUE(Alerted("\"Analysis Sweeps\" must be >= \"Max. Sweep Redrawn\""));
  ModuleServices_SetupDialog.reallocateMatrix = [](int32_t, int32_t) { return false; };
  ASSERT_TRUE(Change(384, [] { Settings_Setup.OnlineSweeps = 4096; }));
  EXPECT_EQ(Settings_Setup.OnlineSweeps, sweeps);
  EXPECT_TRUE(Alerted("Analysis buffer could not be re-allocated!"));
  ModuleServices_SetupDialog.reallocateMatrix = [](int32_t, int32_t) { return true; };
  ASSERT_TRUE(Change(384, [] { Settings_Setup.OnlineSweeps = 4096; }));
  EXPECT_EQ(Settings_Setup.OnlineSweeps, 4096);
  ASSERT_TRUE(Change(382, [] { Settings_Setup.OnlineMaxSwp = 5000; }));
  EXPECT_EQ(Settings_Setup.OnlineMaxSwp, 1000);
  EXPECT_TRUE(Alerted("\"Max. Sweep Redrawn\" must be =< \"Analysis Sweeps\""));
}

TEST_F(SetupHandlersTest, EmptyValueNameTakesItsNumber) {
  Open();
  ASSERT_TRUE(Choose(254, 6));
  // An emptied name takes its index plus one: index 6 becomes "Value-7".
  ASSERT_TRUE(Change(255, [] { Settings_Setup.ValueName[6][0] = '\0'; }));
  EXPECT_STREQ(Settings_Setup.ValueName[6], "Value-7");
  EXPECT_TRUE(Flags_SetupDialog.recreateIODialog);
}

TEST_F(SetupHandlersTest, SameSamplePointsMarkNoRestart) {
  State_StimBase.MaxSamplePoints = 500000;
  Open();
  // Cleared so that only the two changes below can set it. The same count as the running one
  // (500000) needs no restart, and a different one does.
  Flags_SetupDialog.restartMessage = false;
  ASSERT_TRUE(Change(10, [] { Settings_Setup.NextMaxSamplePoints = 500000; }));
  EXPECT_FALSE(Flags_SetupDialog.restartMessage);
  ASSERT_TRUE(Change(10, [] { Settings_Setup.NextMaxSamplePoints = 600000; }));
  EXPECT_TRUE(Flags_SetupDialog.restartMessage);
}

}  // namespace
