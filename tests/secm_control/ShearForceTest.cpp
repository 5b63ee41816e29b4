// The constant-distance control in its window ("Constant Distance Modes")
// as the installation builds it: the mode and regulation switches and what
// they remember, the approach geometry, the settings keys, the spectra
// band and its start on the simulated board, Z tracking, and the window
// with and without a shear-force unit.
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/IOBytes.h"
#include "core/TextFile.h"
#include "secm_control/SECMControlFixture.h"

namespace {

DialogRecord& W() { return ConstDistModesDescr_SECMShearForce; }
SFItemValues& V() { return Items_SECMShearForce; }

void Play(int32_t i, MacroItem r) {
  r.item = int16_t(i);
  StoreItemValue_ModDialog(&W(), i, W().lastValue, false);
  PlaybackItem_ModDialog(&W(), r, true);
}
void Pick(int32_t i, int16_t entry) {
  MacroItem r{};
  r.value.words[0] = entry;
  Play(i, r);
}
void Type(int32_t i, double value) {
  MacroItem r{};
  r.value.longReal = value;
  Play(i, r);
}
void Press(int32_t i) {
  MacroItem r{};
  r.value.boolean = true;
  Play(i, r);
}
void Toggle(int32_t i) {
  StoreItemValue_ModDialog(&W(), i, W().lastValue, false);
  MacroItem r = W().lastValue;
  r.item = int16_t(i);
  r.value.boolean = !r.value.boolean;
  PlaybackItem_ModDialog(&W(), r, true);
}
bool Built(int32_t i) { return W().items[i] != nullptr && W().items[i]->kind != NotKnown_ItemKind; }
DialogItem& It(int32_t i) { return *W().items[i]; }
std::string ModeText() {
  std::string t;
  OperationModeStr_SECMShearForce(t);
  return t;
}

}  // namespace

class ShearForceTest : public SECMControlFixture {
 protected:
  // The installation on the simulated board with a shear-force unit (the
  // window is built again there).
  void Simulated() {
    Install();
    Shutdown_SECMShearForce();
    Simulate_MaxApi(true);
    Reset_SECMSim();
    SECM_Demo_SECMGlobal = false;
    HW_SECMGlobal.ModuleSlots[4] = 4;
    SECMSettings_SECMGlobal.ControllerSignals[0] = true;
    ASSERT_TRUE(InitDialog_SECMShearForce());
    TakeNotebookLines();
    TakeAlertTexts();
  }
  void Rebuild() {
    Shutdown_SECMShearForce();
    ASSERT_TRUE(InitDialog_SECMShearForce());
  }
};

TEST_F(ShearForceTest, ModeTextAndRegulationInputFollowTheSwitches) {
  // A bipotentiostat offers all four AD inputs.
  State_StimBase.DualChannelAmplifier = true;
  Install();
  struct Row {
    int16_t mode;
    int32_t radio;  // 38, 39, or 41 for an AD input chosen in the list
    int16_t adIndex;
    const char* text;
    uint8_t input;
  };
  const Row rows[] = {{0, 38, 0, "SF (500.0 kHz)", 4}, {3, 38, 0, "AC (Ampl.)", 4}, {3, 39, 0, "AC (Phase)", 5},
                      {2, 41, 3, "DC (Vmon-2)", 3},   {2, 41, 0, "DC (Imon-1)", 0}, {1, 39, 0, "Z-Track", 5},
                      {1, 41, 1, "Z-Track", 1},       {4, 38, 0, "SVET", 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Pick(Mode_SFItem, r.mode);
    if (r.radio == 41) Pick(RegADList_SFItem, r.adIndex);
    else if (r.mode != 4) Press(r.radio);
    EXPECT_EQ(GetOperationMode_SECMShearForce(), r.mode);
    EXPECT_EQ(ModeText(), r.text);
    EXPECT_EQ(GetRegulationInput_SECMShearForce(), r.input);
    EXPECT_EQ(GetRegulationInput_SECMHooks(), r.input);
    EXPECT_EQ(ConstDist_SECMScan.zTrackActive(), false);
  }
  // An entry beyond the list leaves the mode; an unknown mode only warns.
  Pick(Mode_SFItem, 9);
  EXPECT_EQ(GetOperationMode_SECMShearForce(), 4);
  TakeNotebookLines();
  OperationMode_SECMShearForce = 9;
  EXPECT_EQ(ModeText(), "");
  EXPECT_EQ(TakeNotebookLines(), std::vector<std::string>{"WARNING: Unknown Operation Mode !"});
  // The scan engine takes mode, input, amplitude and frequency from here.
  Pick(Mode_SFItem, 0);
  Type(Frequency_SFItem, 350000);
  uint8_t mode = 9, input = 9;
  double amplitude = 0, frequency = 0;
  ConstDist_SECMScan.params(mode, input, amplitude, frequency);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(input, 4);
  EXPECT_EQ(amplitude, 0.05);
  EXPECT_EQ(frequency, 350000);
  EXPECT_EQ(ModeText(), "SF (350.0 kHz)");
}

TEST_F(ShearForceTest, BreakCriterionRememberedPerSignalAndModeFamily) {
  Install();
  Type(BreakValue_SFItem, 0.5);
  Press(RegPhase_SFItem);
  EXPECT_EQ(V().breakValue, 0.0);
  Type(BreakValue_SFItem, 30);
  Press(RegAmpl_SFItem);
  EXPECT_EQ(V().breakValue, 0.5);
  Press(RegPhase_SFItem);
  EXPECT_EQ(V().breakValue, 30);
  // The Z-modulation family keeps its own.
  Pick(Mode_SFItem, 3);
  EXPECT_EQ(V().breakValue, 10);
  Press(RegAmpl_SFItem);
  EXPECT_EQ(V().breakValue, 0.1);
  Pick(Mode_SFItem, 0);
  EXPECT_EQ(V().breakValue, 0.5);
  ApproachParams a{};
  GetApproachParameters_SECMShearForce(a);
  EXPECT_EQ(a.BreakValue, 0.5);
  EXPECT_EQ(CD_Params_SECMShearForce[0].LastPhaseBreak, 30);
}

TEST_F(ShearForceTest, SlopePointsFollowStepAndDistance) {
  Install();
  Type(Pullup_SFItem, 5e-6);
  struct Row {
    double step, slope;
    int32_t points;
    double distance;
  };
  const Row rows[] = {{1e-9, 1e-6, 128, 1.28e-7}, {1e-8, 1e-7, 10, 1e-7}, {2e-8, 1e-7, 5, 1e-7}};
  for (const Row& r : rows) {
    Type(StepSize_SFItem, r.step);
    Type(SlopeDistance_SFItem, r.slope);
    EXPECT_EQ(V().slopePoints, r.points) << r.step;
    EXPECT_NEAR(CD_Params_SECMShearForce[0].SlopeDistance, r.distance, 1e-15) << r.step;
    ApproachParams a{};
    GetApproachParameters_SECMShearForce(a);
    EXPECT_EQ(a.SlopePoints, r.points);
  }
  // A slope below two steps is raised to two when the step grows.
  Type(StepSize_SFItem, 1e-8);
  Type(SlopeDistance_SFItem, 2e-8);
  Type(StepSize_SFItem, 5e-8);
  EXPECT_NEAR(V().slopeDistance, 1e-7, 1e-15);
  EXPECT_EQ(V().slopePoints, 2);
  // A step of 0 (as a damaged file gives it) computes nothing.
  V().stepSize = 0;
  DoSetStepSize();
  EXPECT_EQ(V().slopePoints, 2);
  V().measureInt = 0.04;
  V().stepSize = 2e-8;
  DoSetStepSize();
  DoSetMeasureInt();
  EXPECT_NEAR(V().speed, 5e-7, 1e-18);
}

TEST_F(ShearForceTest, ModeSwitchSetsSignalsGroupsAndRanges) {
  Install();
  struct Row {
    int16_t mode;
    bool approach, track, advanced, spectraTab, ampl, phase, ad, adList;
    double amplitudeMax;
  };
  // SVET leaves the regulation items as they were.
  const Row rows[] = {{4, true, false, true, false, true, true, false, false, 1e-5},
                      {0, true, false, true, true, true, true, false, false, 1},
                      {1, false, true, false, false, true, true, true, true, 10},
                      {2, true, false, true, false, false, false, false, true, 10},
                      {3, true, false, true, false, true, true, false, false, 1e-5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    Pick(Mode_SFItem, r.mode);
    EXPECT_EQ(!It(34).hidden, r.approach);
    EXPECT_EQ(!It(43).hidden, r.approach);
    EXPECT_EQ(!It(51).hidden, r.track);
    EXPECT_EQ(!It(62).hidden, r.advanced);
    EXPECT_EQ(It(SpectraTab_SFItem).enabled, r.spectraTab);
    EXPECT_EQ(It(RegAmpl_SFItem).enabled, r.ampl);
    EXPECT_EQ(It(RegPhase_SFItem).enabled, r.phase);
    EXPECT_EQ(It(RegAD_SFItem).enabled, r.ad);
    EXPECT_EQ(It(RegADList_SFItem).enabled, r.adList);
    EXPECT_EQ(It(Amplitude_SFItem).maximum, r.amplitudeMax);
  }
  // SVET, then shear force: "Pre_Svet" stays on; Z modulation leaves
  // "Out1_Pre" on.
  const bool* signals = SECMSettings_SECMGlobal.ControllerSignals;
  Pick(Mode_SFItem, 4);
  Pick(Mode_SFItem, 0);
  EXPECT_TRUE(signals[0] && signals[1] && signals[3]);
  Pick(Mode_SFItem, 3);
  EXPECT_TRUE(!signals[0] && signals[1] && signals[2]);
  Pick(Mode_SFItem, 0);
  EXPECT_TRUE(signals[2]);
  // Modes 0 and 1 share a record: 5 V set in surface tracking is held to
  // the 1 V of shear force.
  Pick(Mode_SFItem, 1);
  Type(Amplitude_SFItem, 5);
  EXPECT_EQ(CD_Params_SECMShearForce[0].Amplitude, 5);
  Pick(Mode_SFItem, 0);
  EXPECT_EQ(CD_Params_SECMShearForce[0].Amplitude, 1);
  // SVET disables the band fields; the end of a scan enables them again.
  Pick(Mode_SFItem, 4);
  EXPECT_FALSE(It(FStart_SFItem).enabled);
  EnableControls_SECMShearForce();
  EXPECT_TRUE(It(FStart_SFItem).enabled && It(Samples_SFItem).enabled);
  EXPECT_FALSE(It(RegAmpl_SFItem).enabled || It(RegADList_SFItem).enabled);
}

TEST_F(ShearForceTest, ADRegulationRangesAndClampsTheSetPoint) {
  Install();
  Pick(Mode_SFItem, 1);
  zTrack_SECMShearForce[2].SetPoint = 1e9;
  Pick(RegADList_SFItem, 2);
  const double range = getAmplRange_SECMGlobal(map_ADIdx_to_InChannel(2));
  const double r = std::isfinite(range) && range > 0 ? range : 10.0;
  EXPECT_EQ(zTrack_SECMShearForce[2].SetPoint, r);
  EXPECT_EQ(V().setPoint, r);
  EXPECT_EQ(It(LimitHigh_SFItem).maximum, r);
  EXPECT_STREQ(It(SetPoint_SFItem).unit, " V");
  EXPECT_STREQ(It(ADInputTitle_SFItem).text, "AD Input [ V]");
  EXPECT_TRUE(It(ADInput_SFItem).enabled);
  EXPECT_EQ(It(MeasureInt_SFItem).minimum, 0.001);
  // The Z-track fields write through to the record of the input.
  Type(Kp_SFItem, 12);
  EXPECT_EQ(zTrack_SECMShearForce[2].Kp, 12);
  TrackParams t{};
  GetTrackParameters_SECMShearForce(t);
  EXPECT_EQ(t.Kp, 12);
  Press(RegPhase_SFItem);
  EXPECT_EQ(V().kp, 5);
  EXPECT_STREQ(It(Slope_SFItem).unit, " \xA1/m");
  EXPECT_FALSE(It(ADInput_SFItem).enabled);
  EXPECT_EQ(It(MeasureInt_SFItem).minimum, 0.01);
  for (int32_t i : {0, 1, 2, 3, 7}) EXPECT_EQ(map_ADIdx_to_InChannel(i), i == 0 || i == 7 ? 1 : i + 1);
  // An AD index beyond the list (as a damaged layout could give it) counts
  // as the amplitude's record and has no unit.
  RegADIdx_SECMShearForce = 7;
  DoSetADRegInput();
  EXPECT_EQ(GetRegulationInput_SECMShearForce(), 4);
  EXPECT_STREQ(RegADUnit_SECMShearForce, " ");
  EXPECT_EQ(zTrackPtr_SECMShearForce, &zTrack_SECMShearForce[4]);
  EXPECT_EQ(ModeText(), "Z-Track");
}

TEST_F(ShearForceTest, SettingsKeysInOrderAndDamagedValuesReplaced) {
  Install();
  const std::string path = folder + "sf.set";
  auto process = [&path](bool write) {
    IOHandle file;
    EXPECT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, write ? IORead | IOWrite | IOCreate : IORead, file));
    InitVariables_TextFile(file, write);
    ProcessSettings_SECMShearForce(write);
    Close_IOBytes(file);
  };
  CD_Params_SECMShearForce[1].LastADBreak = 3e-11;
  zTrack_SECMShearForce[5].LimitHigh = 170;
  spectrum_SECMShearForce.SamplesPerkHz = 4;
  process(true);
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  const char* order[] = {"SECM_SF_Frequency", "SECM_SF_Amplitude", "SECM_SF_BreakValue", "SECM_SF_LastADBreak",
                         "SECM_DC_Frequency", "SECM_DC_LastADBreak", "SECM_ZMod_Freq",    "SECM_ZMod_Ampl",
                         "SECM_ZMod_PullupDistance", "SECM_Svet_Freq", "SECM_Svet_LastADBreak",
                         "SECM_SF_SamplesPerkHz", "SECM_SF_f_start", "SECM_SF_f_end", "SECM_SetPoint_0",
                         "SECM_LimitLow_0", "SECM_SetPoint_1", "SECM_LimitLow_5"};
  size_t last = 0;
  for (const char* key : order) {
    const size_t at = text.find(std::string(key) + " ");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at + 1, last) << key;
    last = at + 1;
  }
  SetInitSettings_SECMShearForce();
  process(false);
  EXPECT_EQ(CD_Params_SECMShearForce[1].LastADBreak, 3e-11);
  EXPECT_EQ(zTrack_SECMShearForce[5].LimitHigh, 170);
  EXPECT_EQ(spectrum_SECMShearForce.SamplesPerkHz, 4);
  // Damaged values: a measure interval of 0 and NaN, a step of 0, samples
  // of a million take sane values again.
  auto set = [&text](const std::string& key, const std::string& value) {
    const size_t at = text.find(key + " ");
    const size_t end = text.find('\n', at);
    text.replace(at, end - at, key + " " + value);
  };
  set("SECM_SF_MeasureInt", "0");
  set("SECM_DC_MeasureInt", "NaN");
  set("SECM_SF_PiezoStepSize", "0");
  set("SECM_SF_SamplesPerkHz", "1000000");
  std::ofstream(path, std::ios::binary) << text;
  process(false);
  EXPECT_EQ(CD_Params_SECMShearForce[0].MeasureInt, 0.02);
  EXPECT_EQ(CD_Params_SECMShearForce[1].MeasureInt, 0.001);
  EXPECT_EQ(CD_Params_SECMShearForce[0].PiezoStepSize, 1e-8);
  EXPECT_EQ(spectrum_SECMShearForce.SamplesPerkHz, 500);
}

TEST_F(ShearForceTest, SpectraBandArithmetic) {
  Install();
  struct Row {
    double start, end;
    int32_t samples, points;
    double duration;
  };
  const Row rows[] = {{200000, 800000, 1, 601, 15.025}, {800000, 200000, 1, 601, 15.025},
                      {200000, 210000, 2, 21, 0.525},   {300000, 300000, 1, 1, 0.025},
                      {200000, 800000, 0, 601, 15.025}, {200000, 800000, 501, 300001, 7500.025},
                      {200000, 800000, 1000000, 300001, 7500.025}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.samples);
    spectrum_SECMShearForce.StartFrequency = r.start;
    spectrum_SECMShearForce.EndFrequency = r.end;
    spectrum_SECMShearForce.SamplesPerkHz = r.samples;
    DoUpdateScanSpeed();
    EXPECT_EQ(spectrum_SECMShearForce.StartFrequency, std::min(r.start, r.end));
    EXPECT_EQ(spectrum_SECMShearForce.Points, r.points);
    EXPECT_NEAR(V().duration, r.duration, 1e-9);
    EXPECT_NEAR(spectrum_SECMShearForce.SweepRate, std::fabs(r.end - r.start) / r.duration, 1e-6);
  }
}

TEST_F(ShearForceTest, SpectraStartWritesTheSweepOrIsRefused) {
  Simulated();
  // A band of less than 10 kHz (or none) is refused, the switch off.
  for (double end : {205000.0, 200000.0}) {
    spectrum_SECMShearForce.StartFrequency = 200000;
    spectrum_SECMShearForce.EndFrequency = end;
    Toggle(Record_SFItem);
    EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"\"End frequency\" must be > \"Start frquency\" + 10 kHz "});
    EXPECT_FALSE(IsSpectraRunning_SECMShearForce());
    EXPECT_FALSE(V().record);
  }
  spectrum_SECMShearForce.StartFrequency = 200000;
  spectrum_SECMShearForce.EndFrequency = 800000;
  spectrum_SECMShearForce.SamplesPerkHz = 1;
  Toggle(Record_SFItem);
  EXPECT_TRUE(TakeAlertTexts().empty());
  EXPECT_EQ(Parameter_SECMSim(16, 36, 4), 2000000u);
  EXPECT_EQ(Parameter_SECMSim(16, 40, 4), 9983u);
  EXPECT_EQ(Parameter_SECMSim(18, 8, 2), 25u);
  EXPECT_EQ(Parameter_SECMSim(18, 5, 1), 10u);
  EXPECT_EQ(ScanParam_SECMScan.ScanMode, 10);
  // Here no stimulus sequence can be built: the controller's sweep that
  // had started is stopped again and the switch shows off.
  const std::vector<std::string> calls = Calls_SECMSim();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "18:3");
  EXPECT_FALSE(IsSpectraRunning_SECMShearForce());
  EXPECT_FALSE(V().record);
  EXPECT_TRUE(It(Frequency_SFItem).enabled);
  // A scan running without its series ends at its first step, and pressed
  // while it runs (or started again by the protocol event) it stops.
  for (int32_t round = 0; round < 2; ++round) {
    SpectraScanRunning_SECMShearForce = true;
    SpectraParam_SECMShearForce.Points = 601;
    SpectraParam_SECMShearForce.WriteIndex = 0;
    V().record = true;
    if (round == 0) {
      InitializeRT_Parameters(0);
      AdvanceFakeClock(0.1);
      PeriodicTask_SECMProcs();
    } else {
      ASSERT_TRUE(StartSpectraScan_SECMShearForce());
    }
    EXPECT_FALSE(IsSpectraRunning_SECMShearForce()) << round;
    EXPECT_FALSE(V().record) << round;
  }
}

TEST_F(ShearForceTest, ZTrackingStartsPausesResumesAndEnds) {
  Simulated();
  Pick(Mode_SFItem, 1);
  Press(RegAmpl_SFItem);
  Type(SetPoint_SFItem, 0.5);
  Toggle(Track_SFItem);
  EXPECT_TRUE(IsZTrackActive_SECMShearForce());
  EXPECT_EQ(Parameter_SECMSim(18, 5, 1), 9u);
  EXPECT_FALSE(It(SetPoint_SFItem).enabled);
  // While it tracks, scans other than the surface-tracked one are refused.
  TakeNotebookLines();
  Controls_SECMScan.listIndex = uint8_t(Map_ScanMode_To_ScanMenu(2));
  StartTheScan();
  EXPECT_TRUE(Has(TakeNotebookLines(), "Please stop Z Tracking before starting this Scan."));
  EXPECT_EQ(ScanFlag_SECMScan(), 0);
  // A pause keeps the switch; a resync resumes only with the switch on.
  DoPauseZTrack_SECMShearForce();
  EXPECT_FALSE(IsZTrackActive_SECMShearForce());
  EXPECT_TRUE(V().track);
  SyncZTrack_SECMShearForce();
  EXPECT_TRUE(IsZTrackActive_SECMShearForce());
  Toggle(Track_SFItem);
  EXPECT_FALSE(IsZTrackActive_SECMShearForce());
  EXPECT_FALSE(V().track);
  SyncZTrack_SECMShearForce();
  EXPECT_FALSE(IsZTrackActive_SECMShearForce());
  EXPECT_TRUE(It(SetPoint_SFItem).enabled);
}

TEST_F(ShearForceTest, WindowWithAndWithoutUnitAndDebugItems) {
  Install();
  int32_t l = 0, t = 0, w = 0, h = 0;
  GetDialogPosition_ModDialogUt(W(), l, t, w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 340);
  EXPECT_STREQ(W().idName, "SECMConstDistModes");
  EXPECT_EQ(GetOperationMode_SECMShearForce(), 0);
  EXPECT_EQ(GetRegulationMode_SECMShearForce(), 1);
  EXPECT_TRUE(V().spectraTab);
  for (int32_t i : {26, 48, 49, 67, 68}) EXPECT_FALSE(Built(i)) << i;
  // Without a shear-force unit: no top band, DC hopping on an AD input.
  HW_SECMGlobal.ModuleSlots[4] = 0;
  Rebuild();
  GetDialogPosition_ModDialogUt(W(), l, t, w, h);
  EXPECT_EQ(h, 230);
  EXPECT_EQ(GetOperationMode_SECMShearForce(), 2);
  EXPECT_EQ(GetRegulationMode_SECMShearForce(), 3);
  EXPECT_EQ(ModeText(), "DC (Imon-1)");
  for (int32_t i : {1, 5, 15}) EXPECT_FALSE(Built(i)) << i;
  for (int32_t i : {RegAmpl_SFItem, RegPhase_SFItem, SpectraTab_SFItem}) EXPECT_FALSE(It(i).enabled) << i;
  EXPECT_TRUE(V().parameterTab);
  // Debug items by controller version.
  HW_SECMGlobal.ModuleSlots[4] = 4;
  DebugMode_SECMGlobal = true;
  for (int32_t version : {6, 7}) {
    HW_SECMGlobal.ControllerVersion = version;
    Rebuild();
    for (int32_t i : {26, 67, 68}) EXPECT_TRUE(Built(i)) << i;
    EXPECT_EQ(Built(48), version >= 7);
    if (version >= 7) { EXPECT_TRUE(It(48).hidden); }
  }
  // Signals by hand: the chosen one shows its state and is sent.
  Pick(SignalType_SFItem, 3);
  EXPECT_EQ(V().applySignal, SECMSettings_SECMGlobal.ControllerSignals[3]);
  Toggle(ApplySignal_SFItem);
  EXPECT_EQ(SECMSettings_SECMGlobal.ControllerSignals[3], V().applySignal);
  DebugMode_SECMGlobal = false;
}
