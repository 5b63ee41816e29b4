// The Parameters window and its listing on a data file made here: the
// fields of a line (widths, quotes, separators, line feeds, the clipboard
// form), the value texts, the rows and places of the window, the flag
// groups, the "WriteFlags" settings of old and damaged files, and what a
// listing writes to the Notebook and to a file, a failing file included.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/BufferText.h"
#include "core/IOBytes.h"
#include "core/MacEnv.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "core/TextFile.h"
#include "export/ExpBase.h"
#include "platform/PModal.h"
#include "window/ANSITerm.h"
#include "window/ScrapUtil.h"
#include "pot_window/ShowAmplifier.h"
#include "parameters/ParamItems.h"
#include "parameters/ShowPulsed.h"
#include "parameters/ShowPulsedBase.h"
#include "parameters/ShowPulsedFill.h"
#include "parameters/ShowPulsedProcs.h"
#include "tests/replay/OpsFixture.h"

namespace {

// Fixture for the Parameters window's tests. It builds one series in group 1 with two sweeps of
// two traces each, every trace holding four samples of 1.0. Trace 1 is labelled Imon on source
// channel 0 and trace 2 Vmon on channel 1, and the first trace is selected. Notebook output is
// caught in DefaultLines_Hooks, which SetUp empties last, so each test sees only the lines it
// produced itself.
class ParametersTest : public OpsFixture {
 protected:
  void SetUp() override {
    OpsFixture::SetUp();
    // The window's framework and terminals afresh, whatever ran before.
    InitModule_ModDialog();
    ASSERT_TRUE(Initialize_ANSITerm());
    InitModule_ExpBase();
    InitModule_ShowAmplifier();
    InitModule_ShowPulsed();
    InstallPrimitives_ShowPulsed();
    // The integer texts expected in IntegerWidthsFollowTheNotebookDigits are those for this digit
    // setting.
    Settings_Setup.NotebookDigits = 9;
    Settings_Setup.ScientUnits = false;
    Settings_Setup.SECM = false;
    Settings_Setup.ActiveAmpl = 4;
    Settings_Setup.HideChargeItems = false;
    Settings_Setup.ShowParamShow = false;
    // Every golden line below joins its fields with this ", " separator.
    Assign_Strings(Settings_Setup.ASCIISeparator, ", ");
    // Listings run without asking the user, and overwriting is allowed because the Target to File
    // test writes list.asc a second time from its child process.
    State_StimBase.Interactive = false;
    State_ExpBase.AutoOverwrite = true;
    // Two sweeps of two traces each, as the loops below walk them; the lambda gives each trace
    // four samples of 1.0 whatever its sweep and trace number.
    series = AddSeries(Group(1), 2, 2, [](int32_t, int32_t) { return std::vector<float>(4, 1.0f); });
    for (int32_t w = 1; w <= 2; ++w)
      for (int32_t k = 1; k <= 2; ++k) {
        TraceRecord* r = TraceOf(series, w, k);
        // SourceKind 1 with channel k-1 is what makes the listings show Adc0 for trace 1 and Adc1
        // for trace 2.
        r->SourceKind = 1;
        r->SourceChannel = k - 1;
        Assign_Strings(r->TraceLabel, k == 1 ? "Imon" : "Vmon");
      }
    // DoTargetToNotebook_37 lists TRACE_1_1_1_1 because this trace is the selection; tests that
    // list a sweep or the series select it again.
    Select(TraceOf(series, 1, 1));
    // Cleared last so no line written while the fixture was being built counts in a test.
    DefaultLines_Hooks.clear();
  }
  void TearDown() override {
    // The flag groups and amplifier parameters that a test changes are reset here, so they do not
    // carry into the next test.
    InitModule_ShowPulsed();
    Param_ShowAmplifier = DefaultParam_ShowAmplifier;
    OpsFixture::TearDown();
  }
  static std::string Work() { return State_ExpBase.Work; }
  // Sets the byte through FlagsPtr_ShowPulsedBase, which is not always the same block as
  // WriteFlags_ShowPulsedBase; tests that clear WriteFlags_ShowPulsedBase with memset rely on both
  // pointing to the same bytes at that point.
  static void Flag(int32_t item, uint8_t on = 1) { FlagsPtr_ShowPulsedBase[item] = on; }
  // Right-aligns to 16 characters and leaves longer texts as they are: "x" gets 15 spaces in
  // front, while a 17-character quoted text stays at 17.
  static std::string Padded(const std::string& text) { return std::string(text.size() < 16 ? 16 - text.size() : 0, ' ') + text; }
  // Each caught line ends in "\n", so no lines give "" and a single empty line gives "\n".
  static std::string Lines() {
    std::string all;
    for (const std::string& l : DefaultLines_Hooks) all += l + "\n";
    return all;
  }
  static bool Said(const std::string& text) {
    for (const std::string& l : DefaultLines_Hooks)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  SeriesRecord* series = nullptr;
};

TEST_F(ParametersTest, FieldsArePaddedQuotedSeparatedAndEndLinesAtTheirFlags) {
  Flag(66);
  Flag(69);
  Flag(72);
  // 15 characters plus two quotes make 17, more than the 16-character field, so no padding is
  // added.
  FillupAndConcat_ShowPulsedProcs(66, "123456789012345", true);
  EXPECT_EQ(Work(), "\"123456789012345\"") << "15 characters in quotes take 17";
  ClearWork_ShowPulsedProcs();
  // The quoted text is 12 characters, so 4 spaces go in front. Item 70 is not flagged and is
  // skipped without leaving a separator, and "x" follows after ", ".
  FillupAndConcat_ShowPulsedProcs(66, "1234567890", true);
  FillupAndConcat_ShowPulsedProcs(69, "x", false);
  FillupAndConcat_ShowPulsedProcs(70, "not flagged", false);
  EXPECT_EQ(Work(), "    \"1234567890\", " + Padded("x"));
  // A line-feed flag ends the line; the next field starts without a separator.
  ClearWork_ShowPulsedProcs();
  // With flag 70 on, field 69 closes its line. That line goes to the Notebook capture, and field
  // 72 starts a fresh work line with no leading separator.
  Flag(70);
  FillupAndConcat_ShowPulsedProcs(69, "a", false);
  FillupAndConcat_ShowPulsedProcs(72, "b", false);
  EXPECT_EQ(Work(), Padded("b"));
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], Padded("a"));
  // A work line never grows past its 1023 characters.
  ClearWork_ShowPulsedProcs();
  Flag(70, 0);
  const std::string big(1000, 'z');
  // Five quoted fields of 1000 characters would come to over 5000 characters, so the result is cut
  // at 1023.
  for (int32_t i = 0; i < 5; ++i) FillupAndConcat_ShowPulsedProcs(66, StrIn::C(big.c_str()), true);
  EXPECT_EQ(Work().size(), 1023u);
  // On the clipboard: label, colon, TAB, value, one field a line.
  ClearWork_ShowPulsedProcs();
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  ASSERT_NE(paste, nullptr);
  // While both of these are set, each field becomes its own clipboard record of the form label,
  // colon, TAB, value. They are reset right after so later calls write to the work line again.
  WriteToClip_ShowPulsedBase = true;
  PasteBuffer_ShowPulsedBase = paste;
  // true quotes the value, as the first record shows; the false in the next call leaves 3 bare.
  FillupAndConcat_ShowPulsedProcs(66, "E-1", true);
  FillupAndConcat_ShowPulsedProcs(69, "3", false);
  WriteToClip_ShowPulsedBase = false;
  PasteBuffer_ShowPulsedBase = nullptr;
  ASSERT_EQ(RecordCount_BufferText(paste), 2);
  char line[200] = "";
  Get_BufferText(paste, 1, line);
  EXPECT_STREQ(line, "Label:\t\"E-1\"");
  Get_BufferText(paste, 2, line);
  EXPECT_STREQ(line, "Count:\t3");
}

TEST_F(ParametersTest, IntegerWidthsFollowTheNotebookDigits) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {{7, "    7"},           {123456, "   123456"}, {1234567890, "  1234567890"},
               {-123456, " ****"},   {INT_MIN, " ****"},       {99999, "    99999"}};
  // Negative values, INT_MIN included, come out as asterisks; positive ones are right-aligned in a
  // width that grows with their digits.
  for (const auto& c : cases) {
    char text[40] = "";
    IntegerText_ShowPulsedProcs(c.value, text);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

TEST_F(ParametersTest, ValueTexts) {
  char text[80] = "";
  const struct {
    void (*decode)(int32_t, StrOut);
    int32_t code;
    const char* text;
  } cases[] = {
      {DecodeRegulationInput_ShowPulsed, 2, "Vmon-1"}, {DecodeRegulationInput_ShowPulsed, 3, "Vmon-1"},
      {DecodeRegulationInput_ShowPulsed, 6, "unknown"}, {DecodeRegulationInput_ShowPulsed, -1, "unknown"},
      {DecodeScanMode_ShowPulsed, 9, "unknown"},        {DecodeScanMode_ShowPulsed, 17, "Z-Tracking 3D"},
      {DecodeScanMode_ShowPulsed, 255, "unknown"},      {DecodeScanAxis_ShowPulsed, 5, "SF Frequency"},
      {DecodeOperationMode_ShowPulsed, 4, "SVET"},      {DecodeDataFormat_ShowPulsed, 3, "8-byte real"},
      {DecodeDataFormat_ShowPulsed, 4, "-------"},      {DecodeMode_ShowPulsed, 4, "Galvanostatic"},
      {DecodeMode_ShowPulsed, 1, "-------"},
  };
  // Codes out of range give "unknown" from some decoders and "-------" from others, and codes 2
  // and 3 share one text.
  for (const auto& c : cases) {
    c.decode(c.code, StrOut(text));
    EXPECT_STREQ(text, c.text) << c.code;
  }
  // Data kinds of stored and computed traces.
  TraceRecord r{};
  // r starts zeroed, so its solution name is empty until the memset further down.
  r.SourceKind = 1;
  r.SourceChannel = 2;
  // The source part reads Adc plus the channel number, and the monitor bit adds -Imon.
  r.DataKind = IMonBit_Pulsed | LittleEndianBit_Pulsed;
  DecodeDataKind_ShowPulsedProcs(r, text);
  EXPECT_STREQ(text, "Adc2-Imon");
  // Without LittleEndianBit_Pulsed the suffix _Swap is added, and VMonBit_Pulsed reads Emon.
  r.DataKind = VMonBit_Pulsed;  // samples in the other byte order
  DecodeDataKind_ShowPulsedProcs(r, text);
  EXPECT_STREQ(text, "Adc2-Emon_Swap");
  // For Leak and Virtual traces the kind word stands alone, with no Adc part.
  r.DataKind = LeakBit_Pulsed | LittleEndianBit_Pulsed;
  DecodeDataKind_ShowPulsedProcs(r, text);
  EXPECT_STREQ(text, "Leak");
  r.DataKind = VirtualBit_Pulsed | LittleEndianBit_Pulsed;
  DecodeDataKind_ShowPulsedProcs(r, text);
  EXPECT_STREQ(text, "Virtual");
  // Non-finite values still fit in 9 characters.
  for (double v : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    DecodeUnformattedReal_ShowPulsedProcs(v, text);
    EXPECT_LE(std::strlen(text), 9u) << v;
  }
  // A solution that the data file does not hold: the name in the trace,
  // else its index unquoted.
  Flag(495);
  // The name is empty, so the index 77 is written unquoted, then right-aligned inside the
  // 16-character field.
  r.ExternalSolution = 77;
  DecodeSolution_ShowPulsedProcs(495, r, false, text);
  EXPECT_EQ(Work(), Padded("    77"));
  ClearWork_ShowPulsedProcs();
  // The name fills all 32 bytes with no terminator; exactly 32 characters are read, and quoted
  // they make 34, so no padding is added.
  std::memset(r.ExternalSolName, 'S', sizeof r.ExternalSolName);  // no NUL
  DecodeSolution_ShowPulsedProcs(495, r, false, text);
  EXPECT_EQ(Work(), "\"" + std::string(32, 'S') + "\"");
}

TEST_F(ParametersTest, TheWindowsRowsAndPlaces) {
  // Initialize_ShowPulsed builds the dialog items that the checks below index.
  ASSERT_TRUE(Initialize_ShowPulsed());
  EXPECT_EQ(DialogWidth_ShowPulsedFill, 752);
  EXPECT_EQ(DialogHeight_ShowPulsedFill, 330);
  DialogItem** items = Dialog_ShowPulsed.items;
  const struct {
    int32_t item;
    const char* name;
    int32_t bottom;
  } cases[] = {{75, "GrpExpNumber", 114},  {76, "GrpExpNumberH", 114}, {77, "GrpExpNumberLF", 114},
               {186, "SerMethod", 212},    {183, "SerComment", 226},   {939, "SERIES", 44},
               {940, "SERIESTitle", 44},   {941, "SERIESH", 44},       {450, "TraYOffset", 282},
               {447, "TraYrange", 128},    {498, "TraSolutionValue", 282}, {315, "SwpDigitalIn", 310},
               {762, "AmplEinitial", 142}, {837, "AmplEinitialRange", 128}, {17, "TargetToFile", 75}};
  for (const auto& c : cases) {
    ASSERT_NE(items[c.item], nullptr) << c.item;
    EXPECT_STREQ(items[c.item]->itemName, c.name) << c.item;
    // Rows are given in unscaled units, and each expected bottom is scaled by ScreenFactor_MacEnv
    // and cast to int16_t, as the dialog stores it.
    EXPECT_EQ(items[c.item]->rect.bottom, int16_t(c.bottom * ScreenFactor_MacEnv)) << c.item;
  }
  // Edition 2 builds no Aux3, internal solution or patch rows.
  for (int32_t absent : {174, 489, 462, 279, 606}) EXPECT_TRUE(items[absent] == nullptr || !items[absent]->defined) << absent;
  // The title list follows the creation order: "Method" before "Comment".
  std::vector<int32_t> order;
  // The title list ends at its first zero entry.
  for (int32_t i = 0; TitleItemsList_ShowPulsedBase[i] != 0; ++i) order.push_back(TitleItemsList_ShowPulsedBase[i]);
  const auto method = std::find(order.begin(), order.end(), 186), comment = std::find(order.begin(), order.end(), 183);
  EXPECT_LT(method, comment);
}

TEST_F(ParametersTest, MarkedItemsViewWithoutSectionsIsTheCompactStrip) {
  ASSERT_TRUE(Initialize_ShowPulsed());
  // Clears every flag from byte 21 up to, but not including, byte 955; bytes 0 to 20 stay as set.
  std::memset(WriteFlags_ShowPulsedBase + 21, 0, 955 - 21);
  // With no section flagged, the collapsed pane is the small 230 by 31 strip, scaled.
  ShowCollapsedPane_64();
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&Dialog_ShowPulsed, top, left, height, width);
  EXPECT_EQ(width, int32_t(230 * ScreenFactor_MacEnv));
  EXPECT_EQ(height, int32_t(31 * ScreenFactor_MacEnv));
  // Back to the pane shown before, every item where it was.
  const int16_t before = Dialog_ShowPulsed.items[186]->rect.bottom;
  // A second call switches back, which brings back pane 3 with item 186 at the bottom it had
  // before.
  ShowCollapsedPane_64();
  EXPECT_EQ(Dialog_ShowPulsed.activePane, 3);
  EXPECT_EQ(Dialog_ShowPulsed.items[186]->rect.bottom, before);
}

TEST_F(ParametersTest, AShownTargetFillsThePanesAndAReadOnlyFileRefusesValueItems) {
  ASSERT_TRUE(Initialize_ShowPulsed());
  Show_ModDialog(&Dialog_ShowPulsed);
  DialogItem** items = Dialog_ShowPulsed.items;
  // Sweep parameter 1 gets a unit but no name, so item 286 keeps its label User2 while item 285
  // takes the unit s.
  Assign_Strings(series->SweepParam[0].Name, "Force");
  Assign_Strings(series->SweepParam[0].Unit, "N");
  Assign_Strings(series->SweepParam[1].Unit, "s");
  TraceRecord* trace = TraceOf(series, 1, 2);
  trace->RecordingMode = 4;
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  Target_ShowPulsed(sel.Root, sel.Group, series, SweepOf(series, 1), trace, 4);
  EXPECT_STREQ(Values_ShowPulsedFill[393].text, "TRACE_1_1_1_2");
  EXPECT_STREQ(Values_ShowPulsedFill[396].text, "Vmon");
  EXPECT_STREQ(Values_ShowPulsedFill[141].text, "SERIES_1_1");
  // The window shows these texts: its text items are bound to them.
  EXPECT_EQ(items[393]->value, static_cast<void*>(Values_ShowPulsedFill[393].text));
  // Pointer identity: the text items show the buffers in Values_ShowPulsedFill directly, so
  // refilling those buffers changes what the window shows.
  EXPECT_EQ(items[141]->value, static_cast<void*>(Values_ShowPulsedFill[141].text));
  EXPECT_STREQ(items[507]->unit, "A");
  EXPECT_STREQ(items[283]->text, "Force");
  EXPECT_STREQ(items[282]->unit, "N");
  EXPECT_STREQ(items[286]->text, "User2") << "an empty name keeps the label, the unit is taken";
  EXPECT_STREQ(items[285]->unit, "s");
  // The section title items take HardRGB, while item 933, flagged by default, takes SwitchOnRGB.
  for (int32_t t : {945, 942, 939, 936})
    EXPECT_EQ(std::memcmp(&items[t]->backColour, &Settings_Setup.HardRGB, sizeof(RGBColour)), 0) << t;
  EXPECT_EQ(std::memcmp(&items[933]->backColour, &Settings_Setup.SwitchOnRGB, sizeof(RGBColour)), 0);

  // A read-only file: the texts stay editable, the other value items beep.
  CurrTree_TreeTools.Writable = false;
  // Each refused item shows one modal, which is why two refusals leave exactly two entries. A true
  // result means refused, and the comment field and TargetToBook are let through.
  ClearAppeared_PModal();
  EXPECT_FALSE(CheckModification_76(SeriesComment_ParamItems));
  EXPECT_TRUE(Appeared_PModal().empty());
  for (int32_t item : {144, 147}) EXPECT_TRUE(CheckModification_76(item)) << item;
  ASSERT_EQ(Appeared_PModal().size(), 2u);
  const std::vector<std::string>& texts = Appeared_PModal()[0].texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Cannot modify: data file opened read-only."), texts.end());
  EXPECT_FALSE(CheckModification_76(TargetToBook_ParamItems));
  CurrTree_TreeTools.Writable = true;
  // Once the file is writable again, item 144 is no longer refused.
  EXPECT_FALSE(CheckModification_76(144));

  // Copy on the Trace pane: one clipboard line a flagged field, then an empty one.
  SetPane_56(952);
  // The copy lists the tree selection, trace 1 from SetUp, and not the trace that
  // Target_ShowPulsed showed above. Each flagged field of the Trace pane gives one line, and an
  // empty line ends the list.
  ToClipboard_79();
  BufferHandle paste = GetPasteBuffer_ScrapUtil();
  ASSERT_NE(paste, nullptr);
  std::vector<std::string> copied;
  for (int32_t n = 1; n <= RecordCount_BufferText(paste); ++n) {
    char line[200] = "";
    Get_BufferText(paste, n, line);
    copied.emplace_back(line);
  }
  EXPECT_EQ(copied, (std::vector<std::string>{"Header:\tTRACE_1_1_1_1", "Label:\t\"Imon\"", "Data Kind:\tAdc0", ""}));

  // Without a trace the value items are off and read 0, once.
  Target_ShowPulsed(sel.Root, sel.Group, series, nullptr, nullptr, 2);
  // With no sweep or trace, the value items are disabled and integer item 24 is set to 0.
  EXPECT_FALSE(items[24]->enabled);
  EXPECT_EQ(Values_ShowPulsedFill[24].integer, 0);
  Values_ShowPulsedFill[24].integer = 5;
  Target_ShowPulsed(sel.Root, sel.Group, series, nullptr, nullptr, 2);
  // The zeroing happens only on the change to no trace; a repeated call leaves the 5 written in
  // between.
  EXPECT_EQ(Values_ShowPulsedFill[24].integer, 5) << "a second call without a trace changes nothing";
}

TEST_F(ParametersTest, AColourChangeKeepsTheCommentFieldsInTheTextColour) {
  ASSERT_TRUE(Initialize_ShowPulsed());
  Show_ModDialog(&Dialog_ShowPulsed);
  Settings_Setup.HardRGB = RGBColour{0x1111, 0x2222, 0x3333};
  Settings_Setup.TextRGB = RGBColour{0xEEEE, 0xDDDD, 0xCCCC};
  // Broadcast 2 makes the window take the colours again. The three comment-type texts follow
  // TextRGB, while item 945 follows HardRGB.
  EXPECT_TRUE(Dialog_ShowPulsed.broadcastProc(2));
  DialogItem** items = Dialog_ShowPulsed.items;
  for (int32_t t : {RootText_ParamItems, GroupText_ParamItems, SeriesComment_ParamItems})
    EXPECT_EQ(items[t]->backColour, Settings_Setup.TextRGB) << t;
  EXPECT_EQ(items[945]->backColour, Settings_Setup.HardRGB) << "the other texts take the program's colour";
}

TEST_F(ParametersTest, FlagGroupsCopyClearAndDefaults) {
  ASSERT_TRUE(Initialize_ShowPulsed());
  // Each group is its own flag array; by default group 1 has flags 0 and 933 on and 946 off.
  uint8_t* g1 = Group_ShowPulsedBase(1);
  uint8_t* g2 = Group_ShowPulsedBase(2);
  EXPECT_EQ(g1[0], 1);
  EXPECT_EQ(g1[933], 1);
  EXPECT_EQ(g1[946], 0) << "no root section and no titles by default";
  // Group 2 current: "Gr.2" copies nothing; group 1 into 2 copies the rows.
  SetFlagBlock_54(4);
  // In this test block 4 makes group 2 current, block 3 group 1 and block 5 group 3.
  EXPECT_EQ(CurrentGroup_ShowPulsed(), 2);
  // Copies only as the user's click on the button.
  DoCopyFlags_68(0);
  // Without selection mode 3 the copy does nothing.
  EXPECT_EQ(g2[933], 0);
  ActiveSelectionMode_ModDialogTools = 3;
  // Argument 1 copies group 2 onto itself, so nothing changes; argument 0 then copies group 1 into
  // group 2.
  DoCopyFlags_68(1);
  EXPECT_EQ(g2[933], 0);
  DoCopyFlags_68(0);
  EXPECT_EQ(g2[933], 1);
  // Bytes 0 to 20 belong to each group and are left out of any copy.
  EXPECT_EQ(g2[4], 0) << "the window's own bytes are not copied";
  // Copying group 2 into group 1 keeps group 1's bytes 0 to 20.
  g2[393] = 0;
  SetFlagBlock_54(3);
  uint8_t own[21];
  std::memcpy(own, g1, 21);
  DoCopyFlags_68(1);
  // Group 1 keeps its own first 21 bytes but takes group 2's row flags, so the cleared flag 393
  // arrives.
  EXPECT_EQ(0, std::memcmp(own, g1, 21));
  EXPECT_EQ(g1[393], 0);
  // With group 3 current, the defaults clear it and go into group 1.
  SetFlagBlock_54(5);
  FlagsPtr_ShowPulsedBase[500] = 1;
  // The defaults clear the current group 3, its 500 and 933 included, and put flag 393 back into
  // group 1.
  DoDefaultFlags_66();
  EXPECT_EQ(Group_ShowPulsedBase(3)[500], 0);
  EXPECT_EQ(Group_ShowPulsedBase(3)[933], 0);
  EXPECT_EQ(g1[393], 1);
  DoClearAllFlags_67();
  EXPECT_EQ(Group_ShowPulsedBase(3)[933], 0);
  // This is a global of the dialog tools, so it is reset here to keep it from carrying into the
  // next test.
  ActiveSelectionMode_ModDialogTools = 0;
}

TEST_F(ParametersTest, TargetToNotebookWithTheDefaultsWritesOneTraceLine) {
  // The default flags name exactly three trace fields for the selected trace: header, label and
  // data kind.
  SetDefaultFlags_65();
  DoTargetToNotebook_37();
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u) << Lines();
  EXPECT_EQ(DefaultLines_Hooks[0], Padded("TRACE_1_1_1_1") + ", " + Padded("\"Imon\"") + ", " + Padded("Adc0"));
  // Listing the target leaves MarkedOnly off.
  EXPECT_FALSE(State_StimBase.MarkedOnly);
  // No trace in the selection: refused, nothing written.
  DefaultLines_Hooks.clear();
  // With no trace in the selection, the only output is the refusal line.
  CurrTree_TreeTools.Selection.Trace = nullptr;
  DoTargetToNotebook_37();
  EXPECT_EQ(Lines(), "Cannot write: no valid selection in Tree!\n");
}

TEST_F(ParametersTest, ReplayInformationUsesTheInfoGroupInShortFields) {
  SetDefaultFlags_65();
  TraceRecord* trace = TraceOf(series, 1, 2);
  TraceInfo_ShowPulsed(Group(1), series, SweepOf(series, 1), trace);
  // Info output starts with an empty line, then the fields joined by ", " with no 16-character
  // padding.
  EXPECT_EQ(Lines(), "\nTRACE_1_1_1_2, \"Vmon\", Adc1\n");
  // Written only when the group the window edits has the section on.
  DefaultLines_Hooks.clear();
  // Group 2, which has the trace section off by default, is edited now, so neither the trace nor
  // the sweep info writes anything.
  SetActiveBlock_55(4);
  TraceInfo_ShowPulsed(Group(1), series, SweepOf(series, 1), trace);
  SweepInfo_ShowPulsed(Group(1), series, SweepOf(series, 1));
  EXPECT_EQ(Lines(), "");
  // With group 2 as info group and group 1 edited: group 2's fields.
  SetActiveBlock_55(3);
  // Per the test's comment, byte 7 on makes group 2 the info group while group 1 stays the edited
  // one; group 2 then gets the trace section and field 399 only.
  WriteFlags_ShowPulsedBase[7] = 1;
  Group_ShowPulsedBase(2)[933] = 1;
  Group_ShowPulsedBase(2)[399] = 1;
  TraceInfo_ShowPulsed(Group(1), series, SweepOf(series, 1), trace);
  EXPECT_EQ(Lines(), "\n    2\n");
  // The edited group is restored after the info output.
  EXPECT_EQ(CurrentGroup_ShowPulsed(), 1) << "the output state is back";
}

TEST_F(ParametersTest, ASweepListsItsTracesWithTitlesBeforeTheFirst) {
  // Title lines are written in the order of the window's title list, so the window is built first.
  ASSERT_TRUE(Initialize_ShowPulsed());  // the title order is the window's
  std::memset(WriteFlags_ShowPulsedBase + 21, 0, 955 - 21);
  Flag(936);
  Flag(252);
  Flag(933);
  // Flag 934 adds a title line for the trace section before the first trace only. With one field
  // per line, each value is on its own padded line.
  Flag(934);
  Flag(396);
  Select(SweepOf(series, 2));
  DoTargetToNotebook_37();
  EXPECT_EQ(Lines(), Padded("SWEEP_1_1_2") + "\n" + Padded("\"Label\"") + "\n" + Padded("\"Imon\"") + "\n" +
                         Padded("\"Vmon\"") + "\n");
}

TEST_F(ParametersTest, RecordsWithEveryFieldAtItsLimitWriteWithinTheLine) {
  Flag(933);
  Flag(945);
  // Every third item from 21 to 603 is flagged, and each field gets a value at the edge of its
  // range.
  for (int32_t n = 21; n <= 603; n += 3) Flag(n);
  TraceRecord* r = TraceOf(series, 1, 1);
  std::memset(r->TraceLabel, 'L', sizeof r->TraceLabel);
  std::memset(r->YUnit, 'Y', sizeof r->YUnit);
  std::memset(r->XUnit, 'X', sizeof r->XUnit);
  std::memset(r->InternalSolName, 'I', sizeof r->InternalSolName);
  // Non-finite and out-of-range numbers must still give one line, with NAN written as text.
  for (double* v : {&r->DataFactor, &r->XInterval, &r->YMin, &r->Holding, &r->CellPotential}) *v = std::nan("");
  r->YMax = INFINITY;
  r->DataPoints = INT_MIN;
  r->AverageCount = INT_MAX;
  r->DataFormat = 200;
  r->RecordingMode = 255;
  EXPECT_TRUE(OutputTrace_29(Group(1), series, SweepOf(series, 1), r));
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_NE(DefaultLines_Hooks[0].find("\"" + std::string(32, 'L') + "\""), std::string::npos);
  EXPECT_NE(DefaultLines_Hooks[0].find("NAN"), std::string::npos);
  // The 400 bytes of root text with no terminator are written whole and then quoted.
  std::memset(CurrTree_TreeTools.PulsedRoot->RootText, 'R', sizeof CurrTree_TreeTools.PulsedRoot->RootText);
  EXPECT_TRUE(OutputRoot_24(CurrTree_TreeTools.PulsedRoot));
  EXPECT_NE(DefaultLines_Hooks.back().find(std::string(400, 'R') + "\""), std::string::npos);
  // A block of nothing flagged writes nothing, not even an empty line.
  DefaultLines_Hooks.clear();
  // Only the sweep section flag is set, so the sweep has no field to write, and no empty line is
  // written either.
  std::memset(FlagsPtr_ShowPulsedBase + 21, 0, 955 - 21);
  Flag(936);
  EXPECT_TRUE(OutputSweep_28(Group(1), series, SweepOf(series, 1)));
  EXPECT_TRUE(DefaultLines_Hooks.empty());
}

TEST_F(ParametersTest, TargetToFileWritesTheListingAndAFailedWriteIsReported) {
  ASSERT_TRUE(Initialize_ShowPulsed());
  // The series section, its titles, header and label are flagged, giving one title line and one
  // series line.
  std::memset(WriteFlags_ShowPulsedBase + 21, 0, 955 - 21);
  Flag(939);
  Flag(940);
  Flag(141);
  Flag(144);
  const std::string path = P("list.asc");
  Assign_Strings(State_ExpBase.FileName, StrIn::C(path.c_str()));
  State_ExpBase.IsProtExport = true;
  Select(series);
  DoTargetToFile_39();
  std::ifstream in(path, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  // The file may end its lines in CRLF or LF; the golden text uses whichever the file shows.
  const std::string end = read.str().find("\r\n") != std::string::npos ? "\r\n" : "\n";
  EXPECT_EQ(read.str(), Padded("\"Header\"") + ", " + Padded("\"Label\"") + end + Padded("SERIES_1_1") + ", " +
                            Padded("\"IV\"") + end)
      << Lines();
  EXPECT_FALSE(Said("Problems")) << Lines();

  // The same listing into a file that cannot grow: the table is reported
  // spoilt and the file of before stays whole.
  for (int32_t n = 21; n <= 390; n += 3) Flag(n);
  Flag(936);
  Flag(933);
  Flag(393);
  // A child process takes the file-size limit so the test process keeps writing normally. The
  // child's exit code says whether the failure message was written.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past 40 bytes fails with an error instead of killing the
    // child.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{40, 40};
    setrlimit(RLIMIT_FSIZE, &limit);
    DefaultLines_Hooks.clear();
    Assign_Strings(State_ExpBase.FileName, StrIn::C(path.c_str()));
    State_ExpBase.IsProtExport = true;
    DoTargetToFile_39();
    _exit(Said("Problems generating Parameter Table.") ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream again(path, std::ios::binary);
  std::stringstream after;
  after << again.rdbuf();
  // The failed listing leaves the earlier file byte for byte as it was.
  EXPECT_EQ(after.str(), read.str());
}

// The "WriteFlags" lines of a settings file: read in this run's layout
// above version 933, converted from the packed layout of older files,
// refused whole when damaged.
class WriteFlagsSettingsTest : public ParametersTest {
 protected:
  std::string Write(const uint8_t* bytes) {
    // The bytes are written through ProcessSettings_ShowPulsed(true) into flags.set, and the
    // file's text is returned for Read to use.
    std::memcpy(WriteFlags_ShowPulsedBase, bytes, kFlagBytes_ShowPulsedBase);
    IOHandle file;
    const std::string path = P("flags.set");
    EXPECT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite | IOCreate, file));
    InitVariables_TextFile(file, true);
    EXPECT_TRUE(ProcessSettings_ShowPulsed(true));
    Close_IOBytes(file);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Read(const std::string& text, int32_t version) {
    const std::string path = P("read.set");
    std::ofstream(path, std::ios::binary) << text;
    // Read takes its layout from FileVersion, so the same text is read as the current or the
    // packed layout depending on version.
    Settings_Setup.FileVersion = version;
    IOHandle file;
    EXPECT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead, file));
    InitVariables_TextFile(file, false);
    // false means reading; the result says whether the flags were taken.
    const bool ok = ProcessSettings_ShowPulsed(false);
    Close_IOBytes(file);
    return ok;
  }
};

TEST_F(WriteFlagsSettingsTest, VersionsConvertTheirBlocks) {
  uint8_t packed[kFlagBytes_ShowPulsedBase];
  // Values 1 to 200, never 0, so any converted byte can be told apart from a position left at 0.
  for (int32_t i = 0; i < kFlagBytes_ShowPulsedBase; ++i) packed[i] = uint8_t(1 + i % 200);
  const std::string text = Write(packed);
  const struct {
    int32_t version;
    int32_t blocks;
  } cases[] = {{934, 0}, {949, 0}, {933, 9}, {932, 8}, {0, 8}, {-5, 8}};
  for (const auto& c : cases) {
    std::memset(WriteFlags_ShowPulsedBase, 0, kFlagBytes_ShowPulsedBase);
    ASSERT_TRUE(Read(text, c.version)) << c.version;
    // Versions 934 and above read the bytes back unchanged.
    if (c.blocks == 0) {
      EXPECT_EQ(0, std::memcmp(WriteFlags_ShowPulsedBase, packed, kFlagBytes_ShowPulsedBase)) << c.version;
      continue;
    }
    // Group 3 (g = 2): the Trace rows from 162 + 1024, Series tail from 406.
    const uint8_t* g = WriteFlags_ShowPulsedBase + 2 * 1024;
    // The packed layout puts group 3 at 2 * 512 and the current one at 2 * 1024; the Trace rows
    // start at packed 162 and go to 393.
    EXPECT_EQ(g[393], packed[162 + 2 * 512]) << c.version;
    EXPECT_EQ(g[924 + 26], packed[378 + 26 + 2 * 512]) << c.version;
    // Only the 9-block conversion, for version 933, fills the Series tail at 189; older versions
    // leave it 0.
    EXPECT_EQ(g[189], c.blocks == 9 ? packed[406 + 2 * 512] : 0) << c.version;
    EXPECT_EQ(g[400 + 111], 0) << "positions no block covers stay as they were";
  }
}

TEST_F(WriteFlagsSettingsTest, ADamagedKeyIsAnErrorAndTheFileIsRefused) {
  // Bytes 0 and 3 set and all the rest zero.
  uint8_t bytes[kFlagBytes_ShowPulsedBase] = {1, 0, 0, 1};
  const std::string good = Write(bytes);
  const std::string line1 = good.substr(0, good.find('\n') + 1);
  for (const std::string& bad : {std::string("WriteFlags1 1,2,x\n"), std::string("WriteFlags1 1,2\n"),
                                 std::string("WriteFlags1 \n")}) {
    std::string text = good;
    // The first line is replaced with a non-number, too few values, and no values at all; each
    // must fail the whole read in both layouts.
    text.replace(0, line1.size(), bad);
    EXPECT_FALSE(Read(text, 949)) << bad;
    EXPECT_FALSE(Read(text, 933)) << bad;
  }
}

}  // namespace
