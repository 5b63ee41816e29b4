// The listing of a stored potentiostat state: the decoders' texts in the
// pane's rows, the line written to the Notebook and to a file, the channel
// text of a trace and the rows a Stato C4 or galvanostatic record gives.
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
#include "dialogs/OpenDialogFixture.h"
#include "pot_window/PotEzeroDialog.h"
#include "pot_window/ShowAmplifier.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "window/ScrapUtil.h"

namespace {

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
    series = std::make_unique<SeriesRecord>();
    std::memset(series.get(), 0, sizeof(SeriesRecord));
    std::memset(&trace, 0, sizeof trace);
    trace.RecordingMode = 3;
    trace.AmplIndex = 1;
    DefaultLines_Hooks.clear();
  }
  void TearDown() override {
    Shutdown_PotEzeroDialog();
    Settings_Setup = savedSettings;
    OpenDialogFixture::TearDown();
  }
  StatoState& State() { return series->AmplState[0]; }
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
  EXPECT_EQ(Row(Amplifier_AmplRow), "StatoP1/2");
  State().ChannelIndex = 0;
  EXPECT_EQ(Row(Amplifier_AmplRow), "StatoP1/1");
  State().CurrentGain = 5000.0;  // the 1 mA range
  const std::string range = Row(CurrentGain_AmplRow);
  EXPECT_EQ(range.back(), 'A');
  EXPECT_NE(range.find("1.0"), std::string::npos) << range;
  EXPECT_NE(range.find('m'), std::string::npos) << range;
  State().P.StimInScale = 2;
  EXPECT_EQ(Row(StimRange_AmplRow), "+/-0.2V");
  State().P.StimInScale = 9;
  EXPECT_EQ(Row(StimRange_AmplRow), "???");
  State().P.ControlBandwidth = 3;
  EXPECT_EQ(Row(ControlBandwidth_AmplRow), "3 kHz");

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
    EXPECT_EQ(Row(c.row), c.text) << Rows_ShowAmplifier[c.row].label;
  }
}

TEST_F(ShowAmplifierTest, ChannelTextOfATrace) {
  char text[40];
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
  for (AmplRow& r : Rows_ShowAmplifier) r.output = true;
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(*series, trace, true));
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u) << "no title line without state fields";
  const std::string& line = DefaultLines_Hooks[0];
  EXPECT_EQ(line.substr(line.rfind('\t') + 1), "On ");
  EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2);
  // Another magic is no state either; a record with none is not listed.
  std::memset(&State(), 0, sizeof(StatoState));
  EXPECT_FALSE(OutputAmplState_ShowAmplifier(*series, trace, true));
}

TEST_F(ShowAmplifierTest, GalvanostaticTitleAndTheDefaultLine) {
  StatoK();
  State().AmplMode = 1;
  State().IInitial = 1e-3;
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(*series, trace, true));
  ASSERT_EQ(DefaultLines_Hooks.size(), 2u);
  EXPECT_EQ(DefaultLines_Hooks[0],
            "Amplifier\tPotentiostat Mode\tI-initial\tCurrent Gain\tCurrent Bandwidth\tNotch Filters\tOCP Potential");
  EXPECT_STREQ(Rows_ShowAmplifier[EInitial_AmplRow].label, "E-initial");
  const std::string& line = DefaultLines_Hooks[1];
  EXPECT_EQ(line.rfind("StatoK\tGalvanostatic\t", 0), 0u) << line;
  EXPECT_NE(line.find(" A\t"), std::string::npos) << line;
}

TEST_F(ShowAmplifierTest, AFileListingIsWrittenWhole) {
  StatoK();
  Assign_Strings(State().SerialNumber, "K1");
  for (AmplRow& r : Rows_ShowAmplifier) r.output = false;
  Rows_ShowAmplifier[Amplifier_AmplRow].output = Rows_ShowAmplifier[Serial_AmplRow].output = true;
  const std::string path = std::filesystem::current_path().string() + "/ampl_state.txt";
  std::remove(path.c_str());
  OpenFile_ShowAmplifier(StrIn::C(path.c_str()));
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(*series, trace, true));
  ASSERT_TRUE(CloseFile_ShowAmplifier());
  std::ifstream in(path, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  const std::string expectedEnd = read.str().find("\r\n") != std::string::npos ? "\r\n" : read.str().find('\n') != std::string::npos ? "\n" : "\r";
  EXPECT_EQ(read.str(), "Amplifier\tSerial Number" + expectedEnd + "StatoK\tK1 " + expectedEnd);
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  EXPECT_EQ(Output_ShowAmplifier, Notebook_AmplOutput);
}

TEST_F(ShowAmplifierTest, CopyPutsTheLiveStateWithLabelsOnTheClipboard) {
  const StatoState saved = State_StatoTypes;
  State_StatoTypes = StatoState{};
  Assign_Strings(State_StatoTypes.Magic, "SKSTATE");
  Assign_Strings(State_StatoTypes.ModelName, "StatoK");
  State_StatoTypes.ModelCode = StatoK_StatoModelCode;
  ToClipboard_ShowAmplifier();
  State_StatoTypes = saved;
  BufferHandle paste = GetPasteBuffer_ScrapUtil();
  ASSERT_NE(paste, nullptr);
  ASSERT_EQ(RecordCount_BufferText(paste), 1) << "no title line on the clipboard";
  char line[512] = "";
  Get_BufferText(paste, 1, line);
  EXPECT_EQ(std::string(line).rfind("Amplifier StatoK\tPotentiostat Mode Potentiostatic\tE-initial 0.000000  V\t", 0), 0u)
      << line;
  EXPECT_EQ(std::string(line).find("LockIn"), std::string::npos) << "the live state has no lock-in values";
  EXPECT_TRUE(DefaultLines_Hooks.empty());
}

}  // namespace
