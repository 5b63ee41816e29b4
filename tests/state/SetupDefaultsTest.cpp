/*
 * Checks the values InitSettings_SetupProcs puts in the global settings record: the header and its
 * layout, the trace colours and their dimmed copies, the derived tables, the data parameters,
 * scalar options and window positions. Every test reads the record through the fixture's reference
 * after SetUp has built it. Some tests first change the edition flag, the amplifier or the hooks
 * and rebuild the record. A rebuild with true keeps the hardware fields and parameter values but
 * resets the rest, and the amplifier kind decides which source gain and bandwidth take. The
 * StateFixture TearDown restores the edition flags and rebuilds the defaults.
 */
#include <gtest/gtest.h>

#include <string>

#include "StateFixture.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"

namespace {

class SetupDefaultsTest : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    EnterTemp();
    // Built after EnterTemp so every test starts from freshly made defaults; false resets the
    // hardware fields too, as HardwareIsResetOrPreserved shows.
    InitSettings_SetupProcs(false);
  }
  // A reference to the global record, so each check sees whatever the last InitSettings_SetupProcs
  // or InitParams_SetupProcs call left there.
  const ProgramSettings& s = Settings_Setup;
};

// The slot is streamed after each channel check so a failure names the slot it came from.
void ExpectColour(const RGBColour& c, uint16_t r, uint16_t g, uint16_t b, int slot) {
  EXPECT_EQ(c.red, r) << slot;
  EXPECT_EQ(c.green, g) << slot;
  EXPECT_EQ(c.blue, b) << slot;
}

TEST_F(SetupDefaultsTest, Header) {
  EXPECT_STREQ(s.CONFIGURATION, "Galvora");
  EXPECT_EQ(s.FileVersion, 949);
  EXPECT_EQ(s.NextMBBufferSize, 16);
  EXPECT_TRUE(s.IsLittleEndian);  // the machines this builds for
  EXPECT_TRUE(s.NeverStored);
  EXPECT_EQ(s.FileOS, 2);
  // The header leads the record; GLPParams and CRC close it.
  EXPECT_EQ(offsetof(ProgramSettings, CONFIGURATION), 0u);
  // CRC lies in the record's last 8 bytes, so at most padding follows it, and the next check pins
  // GLPParams to end exactly where CRC begins.
  EXPECT_LE(sizeof(ProgramSettings) - offsetof(ProgramSettings, CRC), 8u);
  EXPECT_EQ(offsetof(ProgramSettings, GLPParams) + kGLPParamsSize_Setup, offsetof(ProgramSettings, CRC));
  // A freshly built record carries no GLP bytes and a zero checksum.
  for (uint8_t b : s.GLPParams) ASSERT_EQ(b, 0);
  EXPECT_EQ(s.CRC, 0u);
}

TEST_F(SetupDefaultsTest, TraceColoursRepeatEveryEightSlots) {
  ExpectColour(s.TraceRGB[0], 0, 0, 0, 0);
  ExpectColour(s.TraceRGB[1], 0, 0, 0, 1);
  ExpectColour(s.TraceRGB[2], 65535, 0, 0, 2);
  ExpectColour(s.TraceRGB[3], 0, 0, 65535, 3);
  ExpectColour(s.TraceRGB[4], 0, 45900, 0, 4);
  ExpectColour(s.TraceRGB[5], 65535, 45900, 0, 5);
  ExpectColour(s.TraceRGB[6], 32768, 32768, 0, 6);
  ExpectColour(s.TraceRGB[7], 0, 0, 32768, 7);
  ExpectColour(s.TraceRGB[8], 32768, 0, 32768, 8);
  // Slots 9 to 32 repeat slots 1 to 8 through (i % 8) + 1: slot 17 gives 17 % 8 = 1, plus 1, so
  // slot 2, and slot 32 gives 0 plus 1, so slot 1.
  for (int i = 9; i <= 32; ++i) EXPECT_EQ(s.TraceRGB[i], s.TraceRGB[(i % 8) + 1]) << i;
  EXPECT_EQ(s.TraceRGB[17], s.TraceRGB[2]);
  EXPECT_EQ(s.TraceRGB[32], s.TraceRGB[1]);
  // Slots 33 to 36 lie outside the repeating block and have colours of their own.
  ExpectColour(s.TraceRGB[33], 65535, 0, 65535, 33);
  ExpectColour(s.TraceRGB[34], 0, 65535, 65535, 34);
  ExpectColour(s.TraceRGB[35], 0, 65535, 0, 35);
  ExpectColour(s.TraceRGB[36], 32768, 0, 0, 36);
}

TEST_F(SetupDefaultsTest, DimmedColoursLieHalfwayToWhite) {
  ExpectColour(s.DimmedTraceRGB[0], 48059, 48059, 48059, 0);
  ExpectColour(s.DimmedTraceRGB[1], 48059, 48059, 48059, 1);
  ExpectColour(s.DimmedTraceRGB[2], 65535, 32767, 32767, 2);  // from (65535, 0, 0)
  ExpectColour(s.DimmedTraceRGB[36], 49151, 32767, 32767, 36);
  // Each channel is averaged with 65535 by integer division: 0 becomes 32767, 65535 stays 65535,
  // and slot 36's red 32768 gives (32768 + 65535) / 2 = 49151. The loop starts at 2 because slots
  // 0 and 1 are a fixed grey of 48059, not the 32767 their black would give.
  for (int i = 2; i < kSlots_Setup; ++i) {
    const RGBColour& t = s.TraceRGB[i];
    ExpectColour(s.DimmedTraceRGB[i], uint16_t((t.red + 65535) / 2), uint16_t((t.green + 65535) / 2),
                 uint16_t((t.blue + 65535) / 2), i);
  }
}

TEST_F(SetupDefaultsTest, DerivedTables) {
  EXPECT_EQ(s.TcEnumerator[0], -1);
  EXPECT_EQ(s.TcEnumerator[36], 35);
  EXPECT_EQ(s.DrawKind[0], 5);
  // Slot 1 carries bit 10 on top of the 5 the other slots have: 5 | 1024 = 1029.
  EXPECT_EQ(s.DrawKind[1], 5 | (1 << 10));
  EXPECT_EQ(s.DrawKind[36], 5);
  // ValueName and TestSeries number their texts from 1 although the arrays count from 0, and the
  // first TestSeries has no number at all.
  EXPECT_STREQ(s.ValueName[0], "Value-1");
  EXPECT_STREQ(s.ValueName[31], "Value-32");
  EXPECT_STREQ(s.TestSeries[0], "TestSeries");
  EXPECT_STREQ(s.TestSeries[1], "TestSeries2");
  EXPECT_STREQ(s.TestSeries[7], "TestSeries8");
  // Of the 256 window switches only entries 71 and 78 start at 3; AmplifierOnlyEdition shows what
  // that edition does with them.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(s.WindowSwitch[i], (i == 71 || i == 78) ? 3 : 0) << i;
  EXPECT_STREQ(s.AdcTheo[0].Name, "Adc-0");
  EXPECT_STREQ(s.AdcTheo[15].Name, "Adc-15");
  EXPECT_EQ(s.AdcTheo[3].Value, 1.0);
  EXPECT_EQ(s.AdcTheo[3].StoredValue, 1.0);
  EXPECT_EQ(s.AdcTheo[3].Source, 16);
  EXPECT_EQ(s.AdcTheo[3].LastShown, -1.797693134862314E+308);
  EXPECT_STREQ(s.DacTheo[0].Name, "Dac-0");
  EXPECT_STREQ(s.DacTheo[7].Name, "Dac-7");
  EXPECT_STREQ(s.DacTheo[7].Unit, "V");
  EXPECT_STREQ(s.UserParam[9].Name, "User_10");
}

TEST_F(SetupDefaultsTest, DataParametersOfThisEdition) {
  struct Case {
    // Case holds references into the record, so the table reads the values SetUp has just built.
    const ChannelParam& p;
    const char* name;
    const char* unit;
    double value;
    bool show;
  } cases[] = {
      {s.IGain, "Current Gain", "A/V", 1.0, false},
      {s.CSlow, "SECM_X-pos", "m", 0.0, false},
      {s.RSeries, "SECM_Y-pos", "m", 0.0, false},
      {s.GLeak, "Spare", "", 0.0, false},
      {s.CellPotential, "OCP", "V", 0.0, true},
      {s.Temperature, "Temperature", "C", 20.0, false},
      {s.RsValue, "SECM_Z-pos", "m", 0.0, false},
      {s.PipettePressure, "Pipette Pressure", "cm", 0.0, false},
      {s.RMSNoise, "RMS Noise", "A", 0.0, false},
      {s.PipetteResistance, "Pipette Resistance", " \xBD", 0.0, true},
      {s.SealResistance, "ElectrodeArea", "cm2", 1.0, false},
      {s.Bandwidth, "Bandwidth", "Hz", 10000.0, false},
      {s.LockInExtPhase, "PL Phase", "\xA1", 0.0, false},
      {s.UserParam[0], "User_1", "V", 0.0, false},
  };
  // Every parameter starts with its stored value equal to its value, scale 1, offset 0, source 16
  // and an empty lookup table; only name, unit, value and Show differ, and the names belong to
  // this edition, so a field's own name does not tell its label.
  for (const Case& c : cases) {
    EXPECT_STREQ(c.p.Name, c.name);
    EXPECT_STREQ(c.p.Unit, c.unit) << c.name;
    EXPECT_EQ(c.p.Value, c.value) << c.name;
    EXPECT_EQ(c.p.StoredValue, c.value) << c.name;
    EXPECT_EQ(c.p.Show, c.show) << c.name;
    EXPECT_EQ(c.p.Scale, 1.0) << c.name;
    EXPECT_EQ(c.p.Offset, 0.0) << c.name;
    EXPECT_EQ(c.p.Source, 16) << c.name;
    EXPECT_STREQ(c.p.LookupTable, "") << c.name;
  }
}

TEST_F(SetupDefaultsTest, ScalarDefaultsOfThisEdition) {
  EXPECT_EQ(s.ShownTraces, 16);
  EXPECT_EQ(s.MaxStimTraces, 5);
  EXPECT_EQ(s.NextMaxSamplePoints, 500000);
  EXPECT_EQ(s.NextMaxStimPoints, 2000000);
  EXPECT_EQ(s.MaxFileBytes, 500000000);
  // The option groups are combined with && and ||, so a failure only says that one flag in the
  // group is wrong, not which.
  EXPECT_TRUE(s.StoreOnExit && s.VerifyExit && s.BreakStore);
  EXPECT_TRUE(s.HideCompItems && s.Elec3Mode && s.AutoFilter && s.LockInOn && s.Pot_StimRange);
  EXPECT_FALSE(s.FreezeZeroLine || s.ShowLeak || s.SubtractLeak || s.SubtractZero || s.SolBaseOn);
  EXPECT_EQ(s.ShowSol, 0);
  EXPECT_EQ(s.TestVScale, 1.0);
  EXPECT_EQ(s.TestAmplitude, 0.01);
  EXPECT_EQ(s.VCTestPulse, 2);
  EXPECT_EQ(s.HoldOut, -1);
  EXPECT_EQ(s.CurrentIn, -1);
  EXPECT_EQ(s.VoltageIn, -1);
  EXPECT_EQ(s.ZapDur, 0.0001);
  EXPECT_EQ(s.NotebookLength, 20000);
  EXPECT_STREQ(s.ASCIISeparator, ", ");
  EXPECT_EQ(s.LineEndMode, 2);
  EXPECT_EQ(s.ShowAdcs, 0xFFFF);
  EXPECT_EQ(s.ShownListValues, 32);
  EXPECT_EQ(s.OnlineSweeps, 1024);
  EXPECT_TRUE(s.BatchCommPolling);
  EXPECT_STREQ(s.Username, "Username");
  EXPECT_STREQ(s.NameDescr, "[USER]_[DATE2]_[001]");
  EXPECT_EQ(s.PrinterParams.Margin[0], 0.1);
  EXPECT_EQ(s.PrinterParams.Rows, 3);
  EXPECT_EQ(s.PrinterParams.Columns, 1);
  EXPECT_TRUE(s.PrinterParams.PrintFrame && s.PrinterParams.PrintComment);
  EXPECT_EQ(s.TBufFactor[3], 1.0);
  EXPECT_EQ(s.MinWaitTime, 0.1);
  // Fonts are compared with the number GetFNum_PDraw gives for the name, so the checks hold
  // whatever numbers the platform assigns.
  EXPECT_EQ(s.DialogFont, GetFNum_PDraw("Helvetica"));
  EXPECT_EQ(s.DialogFontSize, 10);
  EXPECT_EQ(s.TreeFont, GetFNum_PDraw("Paladino"));
  EXPECT_EQ(s.OnlineFont, GetFNum_PDraw("Courier"));
  EXPECT_EQ(s.OnlineFontSize, 9);
  for (bool visible : s.AmplVisibility) EXPECT_TRUE(visible);
}

TEST_F(SetupDefaultsTest, WindowLayoutOfThisEdition) {
  // Top edges are measured from TopBorder_SetupProcs, the menu bar height plus 22, so the expected
  // tops are written as T plus an offset and hold on any screen.
  int16_t T = static_cast<int16_t>(MenuBarHeight_PScreen() + 22);
  EXPECT_EQ(TopBorder_SetupProcs(), T);
  struct Case {
    const char* name;
    int16_t left, top, width, height;
  } cases[] = {
      {"Osci", s.OsciLeft, s.OsciTop, s.OsciWidth, s.OsciHeight},
      {"Ctrl", s.CtrlLeft, s.CtrlTop, s.CtrlWidth, s.CtrlHeight},
      {"Prot", s.ProtLeft, s.ProtTop, s.ProtWidth, s.ProtHeight},
      {"Graph1", s.Graph1Left, s.Graph1Top, s.Graph1Width, s.Graph1Height},
      {"Graph2", s.Graph2Left, s.Graph2Top, s.Graph2Width, s.Graph2Height},
      {"Icon", s.IconLeft, s.IconTop, s.IconWidth, s.IconHeight},
      {"Tree", s.TreeLeft, s.TreeTop, s.TreeWidth, s.TreeHeight},
      {"Photo", s.PhotoLeft, s.PhotoTop, s.PhotoWidth, s.PhotoHeight},
      {"Ampl", s.AmplLeft, s.AmplTop, s.AmplWidth, s.AmplHeight},
  };
  // wants holds the expected left, top, width and height in the same order as cases; a zero width
  // or height appears for Ctrl, Photo and Ampl.
  struct Want {
    int16_t left, top, width, height;
  } wants[] = {
      {475, T, 393, 307}, {230, int16_t(T + 486), 638, 0}, {15, int16_t(T + 62), 620, 446},
      {0, int16_t(T + 184), 474, 279}, {0, T, 834, 232}, {0, T, 180, 4},
      {235, T, 239, 161}, {56, int16_t(T + 56), 0, 0}, {0, T, 234, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].left, wants[i].left) << cases[i].name;
    EXPECT_EQ(cases[i].top, wants[i].top) << cases[i].name;
    EXPECT_EQ(cases[i].width, wants[i].width) << cases[i].name;
    EXPECT_EQ(cases[i].height, wants[i].height) << cases[i].name;
  }
  EXPECT_TRUE(s.OsciShow && s.CtrlShow && s.Graph1Show && s.TreeShow && s.AmplShow);
  EXPECT_FALSE(s.ProtShow || s.Graph2Show || s.IconShow || s.PgfShow || s.OnlineShow || s.LockInShow);
  EXPECT_EQ(s.OnlineLeft, 10);
  // Windows outside the table are also placed from T: Online 162, lock-in 32 and solutions 80
  // below it.
  EXPECT_EQ(s.OnlineTop, T + 162);
  EXPECT_EQ(s.LockInTop, T + 32);
  EXPECT_EQ(s.SolLeft, 76);
  EXPECT_EQ(s.SolTop, T + 80);
  // The Notebook is given as a rectangle rather than a size: 475 to 868 across, T + 330 to T + 481
  // down.
  EXPECT_EQ(s.NotebookWDescr.top, T + 330);
  EXPECT_EQ(s.NotebookWDescr.left, 475);
  EXPECT_EQ(s.NotebookWDescr.bottom, T + 481);
  EXPECT_EQ(s.NotebookWDescr.right, 868);
  EXPECT_EQ(s.NotebookWDescr.font, GetFNum_PDraw("Courier"));
  EXPECT_EQ(s.NotebookWDescr.size, 10);
  EXPECT_EQ(s.FrameWDescr.right, 0);
  EXPECT_EQ(s.HighShow, 4);
  EXPECT_EQ(s.LowShow, 1);
  EXPECT_EQ(s.Tracing, 2);
  EXPECT_EQ(s.AmplWindMode, 1);
}

TEST_F(SetupDefaultsTest, AmplifierOnlyEdition) {
  // With the amplifier-only flag set before the rebuild, every window but the amplifier's is
  // hidden, background, lock-in, AutoFilter and Pot_StimRange are off, and the switch value moves
  // from entries 71 and 78 to a 1 at 79.
  AmplOnly_StimBase = true;
  InitSettings_SetupProcs(false);
  EXPECT_FALSE(s.CtrlShow || s.ProtShow || s.TreeShow || s.OnlineShow || s.Graph1Show || s.Graph2Show);
  EXPECT_FALSE(s.BackgroundEnabled || s.LockInOn || s.AutoFilter || s.Pot_StimRange);
  EXPECT_FALSE(s.TermWasVisible || s.OsciShow);
  EXPECT_TRUE(s.AmplShow);
  EXPECT_EQ(s.AmplWindMode, 2);
  EXPECT_EQ(s.WindowSwitch[79], 1);
  EXPECT_EQ(s.WindowSwitch[71], 0);
  EXPECT_EQ(s.WindowSwitch[78], 0);
}

TEST_F(SetupDefaultsTest, HardwareIsResetOrPreserved) {
  ProgramSettings& w = Settings_Setup;
  // Hardware choices, parameter values, a lookup table and a path are moved away from their
  // defaults to see which of them survive each kind of rebuild.
  w.ActiveAmpl = 4;
  w.OldAmpl = 3;
  w.ADBoard = 3;
  w.ADBoardNo = 4;
  w.AmplBoards = 2;
  w.LastVxN = 'N';
  w.IGain.Value = 7.0;
  w.Bandwidth.StoredValue = 3000.0;
  Assign_Strings(w.AdcTheo[2].LookupTable, "table");
  Assign_Strings(w.DiaFilesPath, StrIn::C(tmp.c_str()));
  w.ShownTraces = 3;

  // With true all of them are kept, while ordinary options such as ShownTraces still go back to
  // 16.
  InitSettings_SetupProcs(true);
  EXPECT_EQ(s.ActiveAmpl, 4);
  EXPECT_EQ(s.OldAmpl, 3);
  EXPECT_EQ(s.ADBoard, 3);
  EXPECT_EQ(s.ADBoardNo, 4);
  EXPECT_EQ(s.AmplBoards, 2);
  EXPECT_EQ(s.LastVxN, 'N');
  EXPECT_EQ(s.IGain.Value, 7.0);
  EXPECT_EQ(s.Bandwidth.StoredValue, 3000.0);
  EXPECT_STREQ(s.AdcTheo[2].LookupTable, "table");
  EXPECT_EQ(std::string(s.DiaFilesPath), tmp);
  EXPECT_EQ(s.ShownTraces, 16);

  // With false everything returns to its default: amplifier 10, boards 0, one amplifier board, no
  // lookup table and no path.
  InitSettings_SetupProcs(false);
  EXPECT_EQ(s.ActiveAmpl, 10);
  EXPECT_EQ(s.OldAmpl, 10);
  EXPECT_EQ(s.ADBoard, 0);
  EXPECT_EQ(s.ADBoardNo, 0);
  EXPECT_EQ(s.AmplBoards, 1);
  EXPECT_EQ(s.LastVxN, '\0');
  EXPECT_EQ(s.IGain.Value, 1.0);
  EXPECT_EQ(s.Bandwidth.StoredValue, 10000.0);
  EXPECT_STREQ(s.AdcTheo[2].LookupTable, "");
  EXPECT_STREQ(s.DiaFilesPath, "");
}

TEST_F(SetupDefaultsTest, AmplifierIsTheSourceOfGainAndBandwidthForSomeKinds) {
  struct Case {
    uint8_t ampl;
    uint8_t source;
  } cases[] = {{1, 17}, {2, 16}, {3, 17}, {4, 17}, {5, 17}, {6, 17}, {7, 16}, {10, 16}};
  ProgramSettings& w = Settings_Setup;
  for (const Case& c : cases) {
    // Each case starts from fresh defaults, sets the kind and then recomputes only the parameters,
    // so the source follows ActiveAmpl at the moment InitParams_SetupProcs runs.
    InitSettings_SetupProcs(false);
    w.ActiveAmpl = c.ampl;
    InitParams_SetupProcs(false);
    EXPECT_EQ(s.IGain.Source, c.source) << int(c.ampl);
    EXPECT_EQ(s.Bandwidth.Source, c.source) << int(c.ampl);
  }
  // Preserved hardware: the rule applies to the values kept.
  InitSettings_SetupProcs(false);
  w.ActiveAmpl = 4;
  InitParams_SetupProcs(true);
  EXPECT_EQ(s.IGain.Source, 17);
}

TEST_F(SetupDefaultsTest, HigherLayersAreCalledInTheirPlace) {
  static std::vector<std::string> calls;
  calls.clear();
  // The hooks are captureless lambdas, so the vector they write to has to be static.
  InitAdcAndDacAmplifier_SetupProcs = [] {
    calls.push_back("amplifier");
    Settings_Setup.HoldOut = 0;
  };
  ResetDigitizerTables_SetupProcs = [] { calls.push_back("reset"); };
  CopyIORec_SetupProcs = [] { calls.push_back("copy"); };
  DefaultsProcs_SetupProcs[0] = [] { calls.push_back("serial"); };
  DefaultsProcs_SetupProcs[1] = [] { calls.push_back("microscope"); };
  // One rebuild runs the amplifier hook, ResetDigitizerTables, CopyIORec, both DefaultsProcs
  // entries in table order, and ResetDigitizerTables a second time.
  InitSettings_SetupProcs(false);
  // The hooks are cleared before checking, so the fixture's TearDown, which calls
  // InitSettings_SetupProcs again, does not run them.
  InitAdcAndDacAmplifier_SetupProcs = nullptr;
  ResetDigitizerTables_SetupProcs = nullptr;
  CopyIORec_SetupProcs = nullptr;
  DefaultsProcs_SetupProcs[0] = DefaultsProcs_SetupProcs[1] = nullptr;
  EXPECT_EQ(calls, (std::vector<std::string>{"amplifier", "reset", "copy", "serial", "microscope", "reset"}));
  // HoldOut keeps the 0 the amplifier hook wrote, so no later step of the rebuild writes HoldOut
  // again.
  EXPECT_EQ(s.HoldOut, 0);
}

}  // namespace
