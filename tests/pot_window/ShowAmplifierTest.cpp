// The listing of a stored potentiostat state: the decoders' texts in the
// pane's rows, the block the parameter listing writes to the Notebook, a
// file and the clipboard, the channel text of a trace and the rows a Stato
// C4 or galvanostatic record gives.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <filesystem>
#include <string>

#include "amplifier_front/PotBase.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "export/ExpBase.h"
#include "dialogs/OpenDialogFixture.h"
#include "pot_window/PotEzeroDialog.h"
#include "pot_window/ShowAmplifier.h"
#include "records/StatoTypes.h"
#include "parameters/ShowPulsed.h"
#include "parameters/ShowPulsedBase.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "window/ScrapUtil.h"

namespace {

// The series and trace start zeroed, and trace AmplIndex 1 makes the decoders read AmplState[0],
// so a test sees only the fields it sets.
class ShowAmplifierTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedSettings = Settings_Setup;
    InitSettings_SetupProcs(false);
    Settings_Setup.ActiveAmpl = 4;
    InitModule_PotEzeroDialog();
    ASSERT_TRUE(InitDialog_PotEzeroDialog());
    InitModule_ShowAmplifier();
    // The parameter listing's line building, and the pane's rows in its
    // title order, as the Parameters window has them.
    InitModule_ShowPulsed();
    InitModule_ExpBase();
    InstallPrimitives_ShowPulsed();
    FillAmplItems_ShowAmplifier(5, 31, 255, 110);
    Assign_Strings(Settings_Setup.ASCIISeparator, ", ");
    Settings_Setup.NotebookDigits = 9;
    // The ', ' separator, nine Notebook digits and non-scientific units shape every listed line;
    // the exact strings below depend on them.
    Settings_Setup.ScientUnits = false;
    series = std::make_unique<SeriesRecord>();
    std::memset(series.get(), 0, sizeof(SeriesRecord));
    std::memset(&trace, 0, sizeof trace);
    trace.RecordingMode = 3;
    trace.AmplIndex = 1;
    DefaultLines_Hooks.clear();
  }
  void TearDown() override {
    // The listing's parameters go back to the default and its module is started again, so later
    // tests get the stock line building.
    Param_ShowAmplifier = DefaultParam_ShowAmplifier;
    InitModule_ShowPulsed();
    Shutdown_PotEzeroDialog();
    Settings_Setup = savedSettings;
    OpenDialogFixture::TearDown();
  }
  StatoState& State() { return series->AmplState[0]; }
  // The magic, model name and code that a StatoK record carries; StatoP below writes those of a
  // StatoP1.
  void StatoK() {
    Assign_Strings(State().Magic, "SKSTATE");
    Assign_Strings(State().ModelName, "StatoK");
    State().ModelCode = StatoK_StatoModelCode;
  }
  void StatoP() {
    Assign_Strings(State().Magic, "SPSTATE");
    Assign_Strings(State().ModelName, "StatoP1");
    State().ModelCode = StatoP_StatoModelCode;
  }
  // Marks one row for listing through its write flag, found via Items_AmplRow.
  static void Flag(int32_t row) { WriteFlags_ShowPulsedBase[Items_AmplRow[row]] = 1; }
  // Right-aligns text in the 16 columns of a listed field, so 'StatoK' gets ten leading spaces;
  // longer text stays as it is.
  static std::string Padded(const std::string& text) { return std::string(text.size() < 16 ? 16 - text.size() : 0, ' ') + text; }
  // Fails the test if the decoders refuse the series and trace, then returns one row's text.
  std::string Row(int32_t row) {
    EXPECT_TRUE(AmplTarget_ShowAmplifier(*series, trace));
    return Rows_ShowAmplifier[row].text;
  }
  ProgramSettings savedSettings{};
  std::unique_ptr<SeriesRecord> series;
  TraceRecord trace{};
};

TEST_F(ShowAmplifierTest, DecodersOfTheStatoPAndStatoLRecords) {
  StatoP();
  State().DualChannel = true;
  State().ChannelIndex = 1;
  // The channel shown counts from one: ChannelIndex 1 gives '/2' and 0 gives '/1'.
  EXPECT_EQ(Row(Amplifier_AmplRow), "StatoP1/2");
  State().ChannelIndex = 0;
  EXPECT_EQ(Row(Amplifier_AmplRow), "StatoP1/1");
  State().CurrentGain = 5000.0;  // the 1 mA range
  const std::string range = Row(CurrentGain_AmplRow);
  EXPECT_EQ(range.back(), 'A');
  // Only the unit letter, the prefix and '1.0' are checked, so spacing and further digits may
  // vary.
  EXPECT_NE(range.find("1.0"), std::string::npos) << range;
  EXPECT_NE(range.find('m'), std::string::npos) << range;
  State().P.StimInScale = 2;
  EXPECT_EQ(Row(StimRange_AmplRow), "+/-0.2V");
  State().P.StimInScale = 9;
  EXPECT_EQ(Row(StimRange_AmplRow), "???");
  State().P.ControlBandwidth = 3;
  EXPECT_EQ(Row(ControlBandwidth_AmplRow), "3 kHz");

  // The whole state is wiped so no StatoP field carries into the StatoL record.
  std::memset(&State(), 0, sizeof(StatoState));
  Assign_Strings(State().Magic, "SKSTATE");
  State().ModelCode = StatoLRemote_StatoModelCode;
  State().InterfaceKind = 3;
  EXPECT_EQ(Row(Amplifier_AmplRow), "StatoL/Loxar D");
}

TEST_F(ShowAmplifierTest, DecodersOfAStatoKRecord) {
  StatoK();
  struct Case {
    int32_t row;
    void (*set)(StatoState&);
    const char* text;
  };
  const Case cases[] = {
      {Serial_AmplRow, [](StatoState& s) { Assign_Strings(s.SerialNumber, "A12345"), s.BoardVersion = 'B'; }, "A12345-B"},
      {Serial_AmplRow, [](StatoState& s) { s.SerialNumber[0] = 0, s.BoardVersion = 'B'; }, "n.a."},
      {Serial_AmplRow, [](StatoState& s) { std::memcpy(s.SerialNumber, "12345678", 8), s.BoardVersion = 0; }, "12345678"},
      {StimulusFilter_AmplRow, [](StatoState& s) { s.K.StimFilter = 7; }, "5 kHz"},
      {StimulusFilter_AmplRow, [](StatoState& s) { s.K.StimFilter = 2; }, "5 kHz"},
      {StimulusFilter_AmplRow, [](StatoState& s) { s.K.StimFilter = 11; }, "??? kHz"},
      {ControlBandwidth_AmplRow, [](StatoState& s) { s.K.ControlBandwidth = 9; }, "10 Hz"},
      {ControlBandwidth_AmplRow, [](StatoState& s) { s.K.ControlBandwidth = 10; }, "???"},
      {Calibration_AmplRow, [](StatoState& s) { s.CalibrationState = 2; }, "loaded"},
      {Calibration_AmplRow, [](StatoState& s) { s.CalibrationState = 7; }, "n.a."},
      {RecordingMode_AmplRow, [](StatoState& s) { s.CellMode = 2; }, "OCP"},
      {RecordingMode_AmplRow, [](StatoState& s) { s.CellMode = 9; }, "Standby"},
      {CurrentFilter_AmplRow, [](StatoState& s) { s.K.CurrentFilterResponse = 5; }, "Bypassed"},
      {ExternalStimulus_AmplRow, [](StatoState& s) { s.K.ExternalInput = 1; }, "x10"},
      {StimRange_AmplRow, [](StatoState& s) { s.K.VoltageRange = 2; }, "+/-2V"},
      {StimRange_AmplRow, [](StatoState& s) { s.K.VoltageRange = 200; }, "+/-10V"},
      {CurrentGain_AmplRow, [](StatoState& s) { s.K.CurrentRange = 4; }, "1mA"},
      {CurrentGain_AmplRow, [](StatoState& s) { s.K.CurrentRange = 99; }, "???"},
      {RefElectrode_AmplRow, [](StatoState& s) { s.RefElectrodeIndex = 3; }, "silver chloride (sat.)"},
      {RefElectrode_AmplRow, [](StatoState& s) { s.RefElectrodeIndex = 10; }, "User Defined"},
      {RefElectrode_AmplRow, [](StatoState& s) { s.RefElectrodeIndex = 77; }, ""},
      {Amplifier_AmplRow, [](StatoState& s) { s.ChannelIndex = 1; }, "StatoK/Ring"},
  };
  for (const Case& c : cases) {
    c.set(State());
    // The row's label goes with a failure, to show which case failed.
    EXPECT_EQ(Row(c.row), c.text) << Rows_ShowAmplifier[c.row].label;
  }
}

TEST_F(ShowAmplifierTest, ChannelTextOfATrace) {
  char text[40];
  // With no magic set, the channel text is '---'.
  DecodeAmplIndex_ShowAmplifier(*series, trace, text);
  EXPECT_STREQ(text, "---");
  StatoP();
  trace.DataKind = 32;
  DecodeAmplIndex_ShowAmplifier(*series, trace, text);
  EXPECT_STREQ(text, "Ampl-1, OVER");
  StatoK();
  State().ChannelIndex = 1;
  trace.DataKind = 0;
  DecodeAmplIndex_ShowAmplifier(*series, trace, text);
  EXPECT_STREQ(text, "Ring");
}

TEST_F(ShowAmplifierTest, AStatoC4RecordListsOnlyTheLockInValues) {
  Assign_Strings(State().Magic, "SKSTATE");
  State().ModelCode = StatoC4_StatoModelCode;
  series->LockIn.LockInMode = 1;
  for (int32_t r = 0; r < kRows_AmplRow; ++r) Flag(r);
  WriteFlags_ShowPulsedBase[928] = 1;
  // Every row and flag 928 are set, yet the only line written is the lock-in value. Three
  // 16-column fields joined by two ', ' make 52 characters.
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(series.get(), &trace, true));
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u) << "no title line without state fields";
  const std::string& line = DefaultLines_Hooks[0];
  EXPECT_EQ(line.substr(line.rfind(", ") + 2), Padded("On"));
  EXPECT_EQ(line.size(), 3 * 16 + 2 * 2u) << line;
  // Another magic is no state either; a record with none is not listed.
  std::memset(&State(), 0, sizeof(StatoState));
  EXPECT_FALSE(OutputAmplState_ShowAmplifier(series.get(), &trace, true));
  EXPECT_FALSE(OutputAmplState_ShowAmplifier(nullptr, &trace, true));
}

TEST_F(ShowAmplifierTest, GalvanostaticTitleAndTheDefaultLine) {
  StatoK();
  // AmplMode 1 is galvanostatic, so the title row reads 'I-initial' while the row's stored label
  // stays 'E-initial'.
  State().AmplMode = 1;
  State().IInitial = 1e-3;
  SetDefaultFlags_ShowAmplifier();
  WriteFlags_ShowPulsedBase[928] = 1;
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(series.get(), &trace, true));
  ASSERT_EQ(DefaultLines_Hooks.size(), 2u);
  std::string titles;
  for (const char* t : {"Amplifier", "Potentiostat Mode", "I-initial", "Current Gain", "Current Bandwidth",
                        "Notch Filters", "OCP Potential"})
    titles += (titles.empty() ? "" : ", ") + Padded("\"" + std::string(t) + "\"");
  EXPECT_EQ(DefaultLines_Hooks[0], titles);
  EXPECT_STREQ(Rows_ShowAmplifier[EInitial_AmplRow].label, "E-initial");
  const std::string& line = DefaultLines_Hooks[1];
  EXPECT_EQ(line.rfind(Padded("StatoK") + ", " + Padded("Galvanostatic") + ", ", 0), 0u) << line;
  EXPECT_NE(line.find(" 1.00000m,"), std::string::npos) << line << ": the current in engineering notation, no unit";
}

TEST_F(ShowAmplifierTest, ASeriesWithoutATraceListsTheFirstChannel) {
  StatoK();
  Assign_Strings(series->AmplState[1].Magic, "SKSTATE");
  Assign_Strings(series->AmplState[1].ModelName, "Second");
  series->AmplState[1].ModelCode = StatoK_StatoModelCode;
  Flag(Amplifier_AmplRow);
  // A null trace and trace AmplIndex 1 both list AmplState[0], and AmplIndex 2 lists AmplState[1].
  // Three calls give three lines, none of them a title line.
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(series.get(), nullptr, false));
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(series.get(), &trace, false));
  trace.AmplIndex = 2;
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(series.get(), &trace, false));
  ASSERT_EQ(DefaultLines_Hooks.size(), 3u);
  EXPECT_EQ(DefaultLines_Hooks[0], Padded("StatoK"));
  EXPECT_EQ(DefaultLines_Hooks[1], Padded("StatoK"));
  EXPECT_EQ(DefaultLines_Hooks[2], Padded("Second"));
}

TEST_F(ShowAmplifierTest, AFileListingGoesThroughTheExportFile) {
  StatoK();
  Assign_Strings(State().SerialNumber, "K1");
  Flag(Amplifier_AmplRow);
  Flag(Serial_AmplRow);
  WriteFlags_ShowPulsedBase[928] = 1;
  const std::string path = std::filesystem::current_path().string() + "/ampl_state.txt";
  // Removed first, so an old file cannot pass for this run's output.
  std::remove(path.c_str());
  ASSERT_TRUE(OpenFile_ExpBase(StrIn::C(path.c_str())));
  State_ExpBase.WritingOK = true;
  WriteToFile_ShowPulsedBase = true;
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(series.get(), &trace, true));
  // Cleared straight after the output, before any assert can end the test with it still set.
  WriteToFile_ShowPulsedBase = false;
  ASSERT_TRUE(CloseFile_ExpBase(true));
  std::ifstream in(path, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  // The line end is taken from the file itself, so the comparison holds for CR LF, LF or CR
  // endings.
  const std::string end = read.str().find("\r\n") != std::string::npos ? "\r\n" : read.str().find('\n') != std::string::npos ? "\n" : "\r";
  EXPECT_EQ(read.str(), Padded("\"Amplifier\"") + ", " + Padded("\"Serial Number\"") + end + Padded("StatoK") + ", " +
                            Padded("K1") + end);
  // While writing to the file, nothing goes to the Notebook.
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  std::remove(path.c_str());
}

TEST_F(ShowAmplifierTest, CopyPutsTheLiveStateWithLabelsOnTheClipboard) {
  // The live State_StatoTypes is listed, not a series record; it is restored before the checks so
  // a failing ASSERT cannot leave it replaced.
  const StatoState saved = State_StatoTypes;
  State_StatoTypes = StatoState{};
  Assign_Strings(State_StatoTypes.Magic, "SKSTATE");
  Assign_Strings(State_StatoTypes.ModelName, "StatoK");
  State_StatoTypes.ModelCode = StatoK_StatoModelCode;
  SetDefaultFlags_ShowAmplifier();
  WriteFlags_ShowPulsedBase[928] = 1;
  ToClipboard_ShowAmplifier();
  State_StatoTypes = saved;
  BufferHandle paste = GetPasteBuffer_ScrapUtil();
  ASSERT_NE(paste, nullptr);
  ASSERT_EQ(RecordCount_BufferText(paste), 7) << "one line a field, no title line on the clipboard";
  char line[512] = "";
  Get_BufferText(paste, 1, line);
  // Clipboard lines are 'label:\ttext', without the padding and quotes of the Notebook lines.
  EXPECT_STREQ(line, "Amplifier:\tStatoK");
  Get_BufferText(paste, 2, line);
  EXPECT_STREQ(line, "Potentiostat Mode:\tPotentiostatic");
  for (int32_t n = 1; n <= 7; ++n) {
    Get_BufferText(paste, n, line);
    EXPECT_EQ(std::string(line).find("LockIn"), std::string::npos) << "the live state has no lock-in values";
  }
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  EXPECT_FALSE(WriteToClip_ShowPulsedBase) << "the output state is back";
}

}  // namespace
