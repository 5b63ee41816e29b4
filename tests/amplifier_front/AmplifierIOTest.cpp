// The potentiostat on the interface's channels: DA conversion with its
// clipping, the holding value, the channel settings that follow from the
// state, and what the potentiostat does with each series, sweep and block
// of the acquisition engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "acquisition/Digitizer.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/VexaNn.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNTypes.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "daq/TanqBase.h"
#include "datafile/AmplTree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "tests/amplifier_front/PotDialogFixture.h"

namespace {

// Runs each test on the dialog fixture with the digitizer tables reset, amplifier kind 1 selected
// and Tanq output turned off. Channel 0's DAC units per volt and the Tanq enable flag are saved
// first and given back in TearDown, so a test may change both freely.
class AmplifierIOTest : public PotDialogTest {
 protected:
  void SetUp() override {
    PotDialogTest::SetUp();
    ResetTables_Digitizer();
    savedPerVolt = DacUnitsPerVolt_TanqBase[0];
    savedEnable = EnableTanq_Amplifier;
    // Off by default, so conversions only compute; the digital-word tests turn it on again after
    // opening a simulated board.
    EnableTanq_Amplifier = false;
    Kind(1);
  }
  void TearDown() override {
    // Restored before the base TearDown runs, the reverse of the order in SetUp.
    DacUnitsPerVolt_TanqBase[0] = savedPerVolt;
    EnableTanq_Amplifier = savedEnable;
    PotDialogTest::TearDown();
  }
  double savedPerVolt = 0;
  bool savedEnable = false;
};

// With 3200 units per volt, scale 1 and offset 0, a value converts as value × 3200. The result is
// clipped to ±32767, and the value is written back as units ÷ 3200.
TEST_F(AmplifierIOTest, DacUnitsAreClippedToPlusMinus32767AndTheValueBecomesTheOneReached) {
  DacUnitsPerVolt_TanqBase[0] = 3200.0;
  IO_Digitizer.Dac[0].Scale = 1.0;
  IO_Digitizer.Dac[0].Offset = 0.0;
  struct Row {
    double value;
    int32_t units;
    double reached;
  };
  // 10.24 V gives 32768 units, which is clipped to 32767 and reached as 32767 ÷ 3200 = 10.2396875
  // V. −32768 ÷ 3200 clips to −32767, not −32768, so the range is symmetric. 0.5 V gives exactly
  // 1600.
  const Row rows[] = {
      {10.24, 32767, 10.2396875}, {-10.24, -32767, -10.2396875}, {32767.0 / 3200.0, 32767, 32767.0 / 3200.0},
      {-32768.0 / 3200.0, -32767, -10.2396875}, {0.5, 1600, 0.5}, {0.0, 0, 0.0},
  };
  for (const Row& r : rows) {
    double v = r.value;
    // The value is passed by reference, so the check on the next line sees the voltage the clipped
    // units stand for.
    EXPECT_EQ(r.units, VoltToDacUnits_Amplifier(v, 0)) << r.value;
    EXPECT_NEAR(r.reached, v, 1e-12) << r.value;
  }
}

// Zero, NaN and infinity are tried first as the channel's scale and then as its units per volt.
// Each case must give 0 units and leave the request at 0.7.
TEST_F(AmplifierIOTest, AScaleOrUnitsPerVoltOfZeroOrNotFiniteGiveZeroUnitsAndKeepTheValue) {
  const double bad[] = {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (double b : bad) {
    DacUnitsPerVolt_TanqBase[0] = 3200.0;
    IO_Digitizer.Dac[0].Scale = b;
    double v = 0.7;
    EXPECT_EQ(0, VoltToDacUnits_Amplifier(v, 0));
    EXPECT_EQ(0.7, v);
    // Put back between the two halves, so only one of the two factors is bad at a time.
    IO_Digitizer.Dac[0].Scale = 1.0;
    DacUnitsPerVolt_TanqBase[0] = b;
    EXPECT_EQ(0, VoltToDacUnits_Amplifier(v, 0));
    EXPECT_EQ(0.7, v);
  }
  // A Stato K in galvanostatic mode converts with the current gain over
  // "CCStimScale"; a "CCStimScale" of 0 puts nothing out.
  Kind(4);
  DacUnitsPerVolt_TanqBase[0] = 3200.0;
  Settings_Setup.HoldOut = 0;
  State_StatoTypes.AmplMode = 1;
  State_StatoTypes.CurrentGain = 1e3;
  Settings_Setup.CCStimScale = 0.0;
  double i = 1e-3;
  EXPECT_EQ(0, VoltToDacUnits_Amplifier(i, 0));
  Settings_Setup.CCStimScale = 1.0;
  // 1 mA times the current gain 1e3 is 1. Over a "CCStimScale" of 1 that gives 1 V, and 1 V times
  // 3200 gives 3200 units.
  EXPECT_EQ(3200, VoltToDacUnits_Amplifier(i, 0));
  // Channels the interface lacks.
  double v = 1.0;
  // A negative channel number and one far past the table both give 0 units.
  EXPECT_EQ(0, VoltToDacUnits_Amplifier(v, -1));
  EXPECT_EQ(0, VoltToDacUnits_Amplifier(v, 999));
}

TEST_F(AmplifierIOTest, ATinyHoldingRequestIsStoredAndPutOutAsZero) {
  Kind(4);
  DacUnitsPerVolt_TanqBase[0] = 3200.0;
  double requested = 5e-16, holding = 1.0, e = 1.0, i = 1.0;
  // The request 5e-16 counts as zero: requested, holding and e all come back exactly 0.0, and the
  // DAC's amplifier holding is 0, while i keeps its 1.0.
  DoSetVHold_Amplifier(0, 3, requested, 0.0, holding, e, i);
  EXPECT_EQ(0.0, requested);
  EXPECT_EQ(0.0, holding);
  EXPECT_EQ(0.0, e);
  EXPECT_EQ(1.0, i);
  EXPECT_EQ(0.0, IO_Digitizer.Dac[0].AmplHolding);
  // Without a stimulus DA the value is kept and nothing is put out.
  requested = 0.25;
  // With DA −1 the 0.25 request ends up in i; this check covers only that value.
  DoSetVHold_Amplifier(-1, 4, requested, 0.0, holding, e, i);
  EXPECT_EQ(0.25, i);
}

TEST_F(AmplifierIOTest, ChangingFromAStatoKToAStatoLImposesTheChannelDefaults) {
  Settings_Setup.VoltageIn = 1;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.HoldOut = 0;
  Settings_Setup.OldAmpl = 4;
  Settings_Setup.VCStimScale = 1.0;
  // Going from kind 4 to kind 5 overwrites the channel numbers set above: voltage in becomes 5,
  // current in 6 and holding out 3. DAC 3 is named "Stim-out" and AD 6's source is set to 17.
  UpdateAmplifierSettings_13(5);
  EXPECT_EQ(5, Settings_Setup.VoltageIn);
  EXPECT_EQ(6, Settings_Setup.CurrentIn);
  EXPECT_EQ(3, Settings_Setup.HoldOut);
  EXPECT_STREQ("Stim-out", Settings_Setup.DacTheo[3].Name);
  EXPECT_EQ(17, Settings_Setup.AdcTheo[6].Source);
  // Between the two Stato L kinds the channels stay.
  Settings_Setup.VoltageIn = 2;
  Settings_Setup.OldAmpl = 5;
  // Kind 5 to kind 6: the voltage input 2 set just before survives.
  UpdateAmplifierSettings_13(6);
  EXPECT_EQ(2, Settings_Setup.VoltageIn);
}

TEST_F(AmplifierIOTest, TheLoxarMultiplexerInputIsAdChannel7) {
  // AD number 18 maps to 7, while a number such as 3 comes back unchanged.
  EXPECT_EQ(7, GetLocMuxAdc_PotAmplInit(18));
  EXPECT_EQ(3, GetLocMuxAdc_PotAmplInit(3));
  Kind(4);
  State_StatoTypes.MuxAdc = 18;
  State_StatoTypes.ImonAdc = 0;
  State_StatoTypes.VmonAdc = 1;
  State_StatoTypes.StimDac = 0;
  State_StatoTypes.CurrentGain = 1e3;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  Settings_Setup.HoldOut = 0;
  IO_Digitizer.Adc[7].Scale = 3.0;
  // Afterwards AD 7 carries the multiplexer's name and a scale of 1, overriding the 3.0 set above.
  // The current input AD 0 is scaled by 1 ÷ current gain 1e3 = 1e-3, which matches the setup's
  // current gain value.
  UpdateAdcAndDacValues_PotAmplInit(0);
  EXPECT_STREQ("Mux", IO_Digitizer.Adc[7].Name);
  EXPECT_EQ(1.0, IO_Digitizer.Adc[7].Scale);
  EXPECT_EQ(1.0, Settings_Setup.AdcTheo[7].Value);
  EXPECT_DOUBLE_EQ(1e-3, IO_Digitizer.Adc[0].Scale);
  EXPECT_DOUBLE_EQ(1e-3, Settings_Setup.IGain.Value);
}

// A Stato P8's second channel, its amplifier board, is scaled by the
// board's own layer while the board is present, whether it is the active
// channel or the other one; without the board the Stato P layer scales it.
TEST_F(AmplifierIOTest, TheStatoP8SecondChannelTakesTheAmplifierBoardsScales) {
  // The board's live state is changed below, so it is saved here and put back after the loop.
  const VxNState savedBoard = State_VxNTypes;
  State_VxNTypes.CurrentGain = 2.5e8;
  State_VxNTypes.StimDacScale = 7.0;
  State_VxNTypes.VmonFactor = 3.0;
  State_VxNTypes.VmonOffset = 0.25;
  State_VxNTypes.StimDac = 2;
  // All four combinations of the second channel being active and the board being present are run,
  // each from freshly reset tables.
  for (const bool active : {false, true}) {
    for (const bool present : {true, false}) {
      SCOPED_TRACE(testing::Message() << "active " << active << " present " << present);
      ResetTables_Digitizer();
      Kind(1);
      // States_StatoTypes[1] holds the second channel's copy. When that channel is active, the
      // live state is this same copy; otherwise it is a blank state with channel 0 active.
      StatoState& copy = States_StatoTypes[1];
      copy = StatoState{};
      copy.ChannelIndex = 1;
      copy.P.AmplifierBoard = present;
      copy.ImonAdc = 4;
      copy.VmonAdc = 3;
      copy.StimDac = 2;
      State_StatoTypes = active ? copy : StatoState{};
      State_StatoTypes.P.AmplifierBoard = present;
      State_StatoTypes.ActiveChannel = active ? 1 : 0;
      Settings_Setup.CurrentIn = 4;
      Settings_Setup.VoltageIn = 3;
      Settings_Setup.HoldOut = 2;
      UpdateAdcAndDacValues_PotAmplInit(1);
      // With the board, AD 4 takes 1 ÷ current gain 2.5e8, AD 3 takes the monitor factor 3.0 and
      // offset 0.25, and DAC 2 takes the stimulus scale 7.0. Without the board, only the
      // difference from each of these is checked.
      if (present) {
        EXPECT_DOUBLE_EQ(1.0 / 2.5e8, IO_Digitizer.Adc[4].Scale);
        EXPECT_DOUBLE_EQ(3.0, IO_Digitizer.Adc[3].Scale);
        EXPECT_DOUBLE_EQ(0.25, IO_Digitizer.Adc[3].Offset);
        EXPECT_DOUBLE_EQ(7.0, IO_Digitizer.Dac[2].Scale);
        EXPECT_DOUBLE_EQ(1.0 / 2.5e8, Settings_Setup.AdcTheo[4].Value);
      } else {
        EXPECT_NE(1.0 / 2.5e8, IO_Digitizer.Adc[4].Scale);
        EXPECT_NE(3.0, IO_Digitizer.Adc[3].Scale);
        EXPECT_NE(7.0, IO_Digitizer.Dac[2].Scale);
      }
    }
  }
  State_VxNTypes = savedBoard;
}

TEST_F(AmplifierIOTest, AStatoKOnATanqAHasBit14OfTheDigitalWordSetAndBit15Clear) {
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind));
  EnableTanq_Amplifier = true;
  struct Row {
    uint8_t kind;
    uint16_t written;
  };
  // The Stato K only; the Stato K USB and the Stato P write the word as it is.
  const Row rows[] = {{4, 0x4001}, {3, 0x8001}, {1, 0x8001}};
  for (const Row& r : rows) {
    Kind(r.kind);
    OutputDigital_Amplifier(0x8001);
    EXPECT_EQ(r.written, uint16_t(GetDigitalOutState_Tanq())) << int(r.kind);
  }
  // Bits 14 and 15 both set or both clear come out as 14 set, 15 clear.
  Kind(4);
  // 0xC000 has both high bits set and comes out as 0x4000. 0x0002 has neither and comes out as
  // 0x4002, so the low bits pass through.
  OutputDigital_Amplifier(0xC000);
  EXPECT_EQ(0x4000, uint16_t(GetDigitalOutState_Tanq()));
  OutputDigital_Amplifier(0x0002);
  EXPECT_EQ(0x4002, uint16_t(GetDigitalOutState_Tanq()));
}

TEST_F(AmplifierIOTest, AStatoKOnATanqBWritesTheWordUnchanged) {
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind));
  EnableTanq_Amplifier = true;
  Kind(4);
  // On a Tanq B the same word 0x8001 reads back as written.
  OutputDigital_Amplifier(0x8001);
  EXPECT_EQ(0x8001, uint16_t(GetDigitalOutState_Tanq()));
}

TEST_F(AmplifierIOTest, TheEzeroWindowJoinsTheSwitchTableAtTheCountGiven) {
  struct Entry {
    int32_t n;
    std::string name;
    DialogRecord* dialog;
    void (*proc)();
  };
  // Static so that the captureless lambda below, which must convert to a plain function pointer,
  // can still reach it. It is cleared first because it outlives each run.
  static std::vector<Entry> entries;
  entries.clear();
  static DialogRecord ezero;
  auto show = [] {};
  // Put back right after the second call, before any ASSERT can return early and leave the test's
  // services installed.
  const PotWindowsServices saved = PotWindows_Amplifier;
  int32_t count = 14;
  // Nobody to take it: nothing is added and nothing counted.
  PotWindows_Amplifier = PotWindowsServices{};
  // With empty services the count stays at 14.
  AddPotWindows_Amplifier(count);
  EXPECT_EQ(14, count);
  // The recording callback copies the name using the length that Length_Strings reports.
  PotWindows_Amplifier = {[](int32_t n, StrIn name, DialogRecord* d, void (*proc)()) {
                            entries.push_back({n, std::string(name.s, size_t(Length_Strings(name))), d, proc});
                          },
                          &ezero, +show};
  // The window is added under the current count, 14, and the count then rises to 15.
  AddPotWindows_Amplifier(count);
  PotWindows_Amplifier = saved;
  EXPECT_EQ(15, count);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(14, entries[0].n);
  EXPECT_EQ("Zero Potential (E-zero)", entries[0].name);
  EXPECT_EQ(&ezero, entries[0].dialog);
  // +show is the function pointer handed over in the services above.
  EXPECT_EQ(+show, entries[0].proc);
}

// ---- per block, sweep and series ----------------------------------------------------

// The working factor and offset of a loaded trace: the Data Factor over
// the electrode area for a current shown as a density, the potential
// axis's offset for a potential; the stored Y-offset is the display's and
// stays. The data file's working scale hands them out and leaves the
// trace's own fields as they were.
TEST_F(AmplifierIOTest, TheWorkingScaleIsTheDensityAndPotentialAxisAndLeavesStoredFields) {
  State_StatoTypes.ElectrodeArea = 0.5;
  State_StatoTypes.EZero = 0.2;
  State_StatoTypes.OCP = 0.05;
  PotState_PotBase.ECorrectionFromData = false;
  struct Case {
    uint16_t kind;
    bool hideDensity;
    uint8_t correction;
    double factor, offset;
  } cases[] = {
      {IMonBit_Pulsed, false, 0, 0.004, 0.0}, {IMonBit_Pulsed, true, 0, 0.002, 0.0},
      {VMonBit_Pulsed, false, 1, 0.002, 0.2}, {VMonBit_Pulsed, false, 2, 0.002, -0.05},
      {VMonBit_Pulsed, false, 0, 0.002, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " hidden " << c.hideDensity << " axis " << int(c.correction));
    Settings_Setup.HideDensityItems = c.hideDensity;
    PotState_PotBase.ECorrection = c.correction;
    TraceRecord t{};
    t.DataKind = c.kind;
    t.DataFactor = 0.002;
    t.YOffset = 0.7;
    // The values 9 and 3 show whether a call writes the trace's working fields.
    t.CurrentFactor = 9.0;
    t.CurrentOffset = 3.0;
    double factor = 0.0, offset = 0.0;
    if (c.kind == IMonBit_Pulsed) {
      // A live current (a stored one takes its series' state).
      GetDataFactor_Amplifier(&t, true);
      // The current's result is read back from the trace fields the call fills.
      factor = t.CurrentFactor, offset = t.CurrentOffset;
    } else {
      // A potential's scale goes to local outputs, and the values 9 and 3 must survive.
      WorkingScale_Amplifier(&t, factor, offset);
      EXPECT_EQ(9.0, t.CurrentFactor);
      EXPECT_EQ(3.0, t.CurrentOffset);
    }
    EXPECT_DOUBLE_EQ(c.factor, factor);
    EXPECT_DOUBLE_EQ(c.offset, offset);
    EXPECT_EQ(0.7, t.YOffset);
    EXPECT_EQ(0.002, t.DataFactor);
  }
  // Its own fields as the caller's: taken in one go.
  TraceRecord t{};
  t.DataKind = VMonBit_Pulsed;
  t.DataFactor = 0.0;  // counts as 1, as the sweep runner stores it
  PotState_PotBase.ECorrection = 1;
  // Here the outputs alias the trace's own fields. A DataFactor of 0 gives factor 1, correction 1
  // gives offset EZero 0.2, and DataFactor itself stays 0.
  WorkingScale_Amplifier(&t, t.CurrentFactor, t.CurrentOffset);
  EXPECT_EQ(1.0, t.CurrentFactor);
  EXPECT_DOUBLE_EQ(0.2, t.CurrentOffset);
  EXPECT_EQ(0.0, t.DataFactor);
}

// Adds a channel reading AD 0 in AD mode 1 and a trace with a sample interval of 0.5, which is the
// dt of the charge sums. Trees are replaced only by tests that call OpenTrees; TearDown then
// deletes them and restores the saved set.
class VexaNnTest : public AmplifierIOTest {
 protected:
  void SetUp() override {
    AmplifierIOTest::SetUp();
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Settings_Setup.HoldOut = 0;
    IO_Digitizer.Adc[0].Scale = 1.0;
    channel = StimChannel{};
    channel.AdcChannel = 0;
    channel.AdcMode = 1;
    trace = TraceRecord{};
    trace.XInterval = 0.5;
  }
  void TearDown() override {
    if (treesOpen) {
      DeleteTrees_TreeTools(CurrTree_TreeTools);
      CurrTree_TreeTools = savedTrees;
    }
    AmplifierIOTest::TearDown();
  }
  // The trees of a new data file in place of the open file's.
  void OpenTrees() {
    InitModule_Buffer();
    InitModule_TreeFiles();
    InitModule_TreeTools();
    // Saved before the new trees take their place, so TearDown can give back the open file's
    // trees.
    savedTrees = CurrTree_TreeTools;
    FileTrees trees{};
    ASSERT_TRUE(CreateTrees_TreeTools(trees));
    CurrTree_TreeTools = trees;
    treesOpen = true;
  }
  // A sequence of one channel in the stimulus tree.
  StimChannel* OneChannelSequence(Stimulation*& sequence) {
    FileTrees& t = CurrTree_TreeTools;
    sequence = static_cast<Stimulation*>(Create_Tree(t.StimTree, t.StimRoot));
    auto* c = sequence != nullptr ? static_cast<StimChannel*>(Create_Tree(t.StimTree, sequence)) : nullptr;
    if (c != nullptr) std::memset(c, 0, sizeof *c);
    return c;
  }
  // Wraps ProcessData_VexaNn with discarded checkTime and update flags. before is the sample
  // preceding the block, firstBlock marks a continuous recording's first block, and false means
  // the block broke the sweep.
  bool Process(const std::vector<float>& x, double before, bool firstBlock) {
    bool checkTime = false, update = false;
    return ProcessData_VexaNn(&channel, &trace, x.data(), int32_t(x.size()), before, false, firstBlock, checkTime,
                              update);
  }
  StimChannel channel{};
  TraceRecord trace{};
  FileTrees savedTrees{};
  bool treesOpen = false;
};

TEST_F(VexaNnTest, TheInputShownIsTheMeanOfTheBlocksLast16Samples) {
  std::vector<float> x(100, 0.0f);
  // Samples 84 to 99, the last 16, are 2 and the rest 0. The mean of the last 16 is 2, while the
  // whole block's mean would be 0.32.
  for (int32_t i = 84; i < 100; ++i) x[size_t(i)] = 2.0f;
  EXPECT_TRUE(Process(x, 0.0, false));
  EXPECT_DOUBLE_EQ(2.0, State_StimBase.AdcVolts[0]);
  std::vector<float> ten(10, 1.0f);
  // A ten-sample block averages all ten: (11 + 9 × 1) ÷ 10 = 2.0, the same value, so a short block
  // uses every sample.
  ten[0] = 11.0f;
  EXPECT_TRUE(Process(ten, 0.0, false));
  EXPECT_DOUBLE_EQ(2.0, State_StimBase.AdcVolts[0]);
  // Empty blocks change nothing.
  bool checkTime = true, update = false;
  // A null sample pointer and a zero count both return true and leave checkTime as it was.
  EXPECT_TRUE(ProcessData_VexaNn(&channel, &trace, nullptr, 5, 0.0, false, false, checkTime, update));
  EXPECT_TRUE(ProcessData_VexaNn(&channel, &trace, ten.data(), 0, 0.0, false, false, checkTime, update));
  EXPECT_TRUE(checkTime);
}

TEST_F(VexaNnTest, TheChargesAreTheSignedTrapezoidsWithThePairBeforeTheBlock) {
  State_StatoTypes.CellMode = 0;
  const std::vector<float> x = {1.0f, 3.0f, -5.0f, -1.0f};
  // The sweep's first block: the guard pair (0, 1) counts.
  EXPECT_TRUE(Process(x, 0.0, false));
  const double dt = trace.XInterval;
  // (0,1) 0.25, (1,3) 1.0, (3,-5) -0.5, (-5,-1) -1.5
  EXPECT_DOUBLE_EQ(0.5 * dt * (1 + 4), State_StatoTypes.AnodicCharge);
  // The cathodic sum is kept positive: the net areas −0.5 and −1.5 give 2.0. The pair (3, −5) that
  // crosses zero counts wholly by the sign of its net area and is not split.
  EXPECT_DOUBLE_EQ(0.5 * dt * (2 + 6), State_StatoTypes.CathodicCharge);
  // A continuous recording's first block has no pair before it.
  State_StatoTypes.AnodicCharge = State_StatoTypes.CathodicCharge = 0.0;
  // With firstBlock set, the before value 7 is ignored, and only (1, 3) adds anodic charge: 1.0.
  EXPECT_TRUE(Process(x, 7.0, true));
  EXPECT_DOUBLE_EQ(0.5 * dt * 4, State_StatoTypes.AnodicCharge);
  // In standby nothing is integrated.
  State_StatoTypes.CellMode = 1;
  EXPECT_TRUE(Process(x, 0.0, false));
  EXPECT_DOUBLE_EQ(0.5 * dt * 4, State_StatoTypes.AnodicCharge);
}

TEST_F(VexaNnTest, BreakIfAbsGreaterSubtractsTheZeroOffset) {
  channel.BreakMode = 3;
  channel.BreakLevel = 1.0;
  channel.ZeroSegment = 1;
  Settings_Setup.SubtractZero = true;
  trace.ZeroData = 0.2;
  // Mode 3 takes the zero offset off the magnitude: |−1.15| − 0.2 = 0.95 stays under level 1,
  // while |−1.25| − 0.2 = 1.05 breaks.
  EXPECT_TRUE(Process({-1.15f}, 0.0, false));
  EXPECT_FALSE(Process({-1.25f}, 0.0, false));
  channel.BreakMode = 1;
  // Mode 1 breaks above the level: 1.25 − 0.2 = 1.05 breaks, and 1.15 − 0.2 = 0.95 does not.
  EXPECT_FALSE(Process({1.25f}, 0.0, false));
  EXPECT_TRUE(Process({1.15f}, 0.0, false));
  channel.BreakMode = 2;
  channel.BreakLevel = -1.0;
  // Mode 2 breaks below the level: −0.85 − 0.2 = −1.05 lies under −1.
  EXPECT_FALSE(Process({-0.85f}, 0.0, false));
  channel.BreakMode = 7;
  // Mode 7 does not break, even at −100.
  EXPECT_TRUE(Process({-100.0f}, 0.0, false));
}

TEST_F(VexaNnTest, TheStateGoesWithTheFirstSweepOnlyAndAMissingNodeFails) {
  // Sweeps other than the first return true without any series node, because only the first sweep
  // stores the state.
  EXPECT_TRUE(FillAmplState_VexaNn(nullptr, 12345, 2));
  EXPECT_TRUE(FillAmplState_VexaNn(nullptr, 12345, 7));
  // No amplifier tree open: the first sweep fails.
  const FileTrees saved = CurrTree_TreeTools;
  // With an empty set of trees there is no amplifier tree; the saved trees are put back at the
  // end.
  CurrTree_TreeTools = FileTrees{};
  EXPECT_FALSE(FillAmplState_VexaNn(nullptr, 1, 1));
  EXPECT_EQ(0, AddAmplSeries_VexaNn(nullptr, true));
  CurrTree_TreeTools = saved;
}

TEST_F(VexaNnTest, TraceFieldsComeFromTheLiveState) {
  State_StatoTypes.ImonAdc = 0;
  State_StatoTypes.VmonAdc = 1;
  State_StatoTypes.AmplMode = 0;
  State_StatoTypes.EInitial = 0.3;
  State_StatoTypes.CurrentBandwidth = 1000.0;
  channel.Holding = 9.0;
  // Mode 0 gives recording mode 3 and takes the holding from EInitial, not from the channel's 9.0.
  FillTraceParams_VexaNn(nullptr, &trace, &channel, 0);
  EXPECT_EQ(3, trace.RecordingMode);
  EXPECT_EQ(0.3, trace.Holding);
  EXPECT_EQ(1, trace.AmplIndex);
  EXPECT_EQ(1000.0, trace.Bandwidth);
  State_StatoTypes.AmplMode = 1;
  State_StatoTypes.IInitial = 2e-6;
  State_StatoTypes.ChannelIndex = 1;
  // Mode 1 gives recording mode 4 and takes the holding from IInitial. AmplIndex becomes 2 once
  // ChannelIndex and the channel argument are both 1.
  FillTraceParams_VexaNn(nullptr, &trace, &channel, 1);
  EXPECT_EQ(4, trace.RecordingMode);
  EXPECT_EQ(2e-6, trace.Holding);
  EXPECT_EQ(2, trace.AmplIndex);
}

TEST_F(VexaNnTest, StimulusDacsAndTheirGalvanostaticMultiplier) {
  Settings_Setup.HoldOut = 0;
  // With unit code 3, DAC 0 (both HoldOut and StimDac) is a stimulus DAC and gets the multiplier
  // 0.2. DAC 5 is not one and gets 1.0.
  State_StimBase.StimUnitCode = 3;
  EXPECT_TRUE(IsStimDac_VexaNn(0));
  EXPECT_FALSE(IsStimDac_VexaNn(5));
  EXPECT_EQ(1.0, GetCCMultiplier_VexaNn(5));
  State_StatoTypes.StimDac = 0;
  EXPECT_EQ(0.2, GetCCMultiplier_VexaNn(0));
}

TEST_F(VexaNnTest, ASequenceForTheOtherModeIsRefusedWithTheModesAlert) {
  // A headless backend is started so that alerts can open and be recorded through PModal; it is
  // shut down at the end.
  Start_PBackend(Headless_PBackend, 640, 480);
  InitModule_Alert();
  ASSERT_NO_FATAL_FAILURE(OpenTrees());
  struct Row {
    uint8_t restriction;
    uint8_t unitCode;
    const char* alert;  // NIL: accepted
  };
  // Restriction 2 is refused under unit code 3, and restriction 1 under unit code 4. The opposite
  // pairs and restriction 0 pass.
  const Row rows[] = {
      {2, 3, "Channel is for Galvanostatic Mode only !"},
      {1, 4, "Channel is for Potentiostatic Mode only !"},
      {2, 4, nullptr},
      {1, 3, nullptr},
      {0, 4, nullptr},
  };
  for (const Row& r : rows) {
    Stimulation* sequence = nullptr;
    StimChannel* c = OneChannelSequence(sequence);
    ASSERT_NE(nullptr, c);
    c->DacMode = 1;
    c->DacChannel = Settings_Setup.HoldOut;
    c->AmplMode = r.restriction;
    c->AdcMode = 1;
    // The AD channel is the current input, so an accepted check marks the channel as the current
    // monitor.
    c->AdcChannel = Settings_Setup.CurrentIn;
    State_StimBase.StimUnitCode = r.unitCode;
    ClearAppeared_PModal();
    EXPECT_EQ(r.alert == nullptr, CheckMode_VexaNn(sequence)) << int(r.restriction) << " " << int(r.unitCode);
    const std::vector<PModalRecord> alerts = Appeared_PModal();
    if (r.alert == nullptr) {
      EXPECT_TRUE(alerts.empty());
      EXPECT_TRUE(c->IsImonAdc);
    } else {
      ASSERT_EQ(1u, alerts.size());
      bool shown = false;
      // Any one of the alert's texts may carry the expected message.
      for (const std::string& text : alerts[0].texts) shown = shown || text == r.alert;
      EXPECT_TRUE(shown) << r.alert;
    }
  }
  Shutdown_PBackend();
}

TEST_F(VexaNnTest, TwoChannelsKeepEachStateInItsChannelsNodeFromTheFirstSweepOn) {
  ASSERT_NO_FATAL_FAILURE(OpenTrees());
  // The live channel is the second; the first channel's copy is the other.
  Kind(1);
  Settings_Setup.AmplBoards = 2;
  StatoState& live = State_StatoTypes;
  live.DualChannel = true;
  live.ActiveChannel = 1;
  live.ChannelIndex = 1;
  live.PH = 5.0;
  uint8_t other = 9;
  // other starts at 9 so the test shows the call writes it: with the second channel live, the
  // other one is channel 0.
  ASSERT_TRUE(SecondAmplifier_PotDialog(other));
  ASSERT_EQ(0, other);
  States_StatoTypes[0].ChannelIndex = 0;
  States_StatoTypes[0].PH = 4.0;

  // The series gets one state node per channel, two here.
  const int32_t number = AddAmplSeries_VexaNn(nullptr, true);
  ASSERT_GT(number, 0);
  ASSERT_EQ(2, Entries_Tree(GetSeries_AmplTree(number)));
  // The first sweep files each state under ChannelIndex + 1: the live state with pH 5 under 2, and
  // channel 0's copy with pH 4 under 1.
  EXPECT_TRUE(FillAmplState_VexaNn(nullptr, number, 1));
  EXPECT_EQ(5.0, GetState_AmplTree(number, 2)->State.PH);
  EXPECT_EQ(4.0, GetState_AmplTree(number, 1)->State.PH);
  EXPECT_EQ(1, GetState_AmplTree(number, 2)->State.ChannelIndex);

  // Later sweeps store nothing again.
  live.PH = 9.0;
  States_StatoTypes[0].PH = 8.0;
  // Changes made after the first sweep are not stored.
  EXPECT_TRUE(FillAmplState_VexaNn(nullptr, number, 2));
  EXPECT_EQ(5.0, GetState_AmplTree(number, 2)->State.PH);
  EXPECT_EQ(4.0, GetState_AmplTree(number, 1)->State.PH);

  // The first sweep of a series whose node is gone fails.
  EXPECT_FALSE(FillAmplState_VexaNn(nullptr, number + 1, 1));
}

TEST_F(VexaNnTest, TheAdChannelsScaleAndOffsetTurnSamplesIntoValues) {
  AdcUnitsPerVolt_TanqBase[0] = 3200.0;
  AdcUnitsPerVolt_TanqBase[18] = 3200.0;
  IO_Digitizer.Adc[0].Scale = 1e-3;
  IO_Digitizer.Adc[0].Offset = 2e-6;
  struct Row {
    const char* what;
    uint8_t kind;
    uint16_t dataKind;
    int16_t adc;
    bool raw;
    double factor, offset;
  };
  // Without raw, the factor is scale ÷ units per volt, 1e-3 ÷ 3200. A Stato P current or potential
  // keeps the offset 2e-6, while a Stato P's other inputs and a Stato K's current get offset ×
  // scale, 2e-6 × 1e-3. Raw keeps the factor at the scale 1e-3, and AD 18 gets 1 ÷ 3200 with
  // offset 0.
  const Row rows[] = {
      {"Stato P current", 1, 1u << 3, 0, false, 1e-3 / 3200.0, 2e-6},
      {"Stato P potential", 1, 1u << 4, 0, false, 1e-3 / 3200.0, 2e-6},
      {"Stato P other input", 1, 0, 0, false, 1e-3 / 3200.0, 2e-6 * 1e-3},
      {"Stato K current", 4, 1u << 3, 0, false, 1e-3 / 3200.0, 2e-6 * 1e-3},
      {"slow acquisition: volts", 1, 1u << 3, 0, true, 1e-3, 2e-6},
      {"multiplexer input beyond the table", 1, 0, 18, false, 1.0 / 3200.0, 0.0},
  };
  for (const Row& r : rows) {
    Kind(r.kind);
    TraceRecord t{};
    t.DataKind = r.dataKind;
    double factor = 1.0, offset = 0.0;
    FixupAdcFactor_VexaNn(&t, r.adc, factor, offset, r.raw);
    EXPECT_DOUBLE_EQ(r.factor, factor) << r.what;
    EXPECT_DOUBLE_EQ(r.offset, offset) << r.what;
  }
  // An interface without AD units per volt counts 3200, never infinity.
  const double savedPerVolt = AdcUnitsPerVolt_TanqBase[0];
  AdcUnitsPerVolt_TanqBase[0] = 0.0;
  TraceRecord t{};
  double factor = 1.0, offset = 0.0;
  // A units per volt of 0 is replaced by 3200, giving 1e-3 ÷ 3200.
  FixupAdcFactor_VexaNn(&t, 0, factor, offset, false);
  EXPECT_DOUBLE_EQ(1e-3 / 3200.0, factor);
  AdcUnitsPerVolt_TanqBase[0] = savedPerVolt;
  FixupAdcFactor_VexaNn(nullptr, 0, factor, offset, false);  // nothing to fix

  // The engine converts the potentiostat's traces through it.
  const StimRunSweepServices savedServices = SweepServices_StimRun;
  Install_VexaNn();
  Kind(1);
  t = TraceRecord{};
  t.DataKind = 1u << 3;
  t.SourceChannel = 0;
  factor = 1.0, offset = 0.0;
  // The engine's hook takes the trace's source channel 0 and returns the same values as the direct
  // call: 1e-3 ÷ 3200 and 2e-6.
  SweepServices_StimRun.FixupAdcFactor(&t, false, factor, offset);
  // Put back right after the call, so later tests see the engine's previous services.
  SweepServices_StimRun = savedServices;
  EXPECT_DOUBLE_EQ(1e-3 / 3200.0, factor);
  EXPECT_DOUBLE_EQ(2e-6, offset);
}

// A trace the sweep runner records gets the working scale of a load: a
// current shown as a density is divided by the electrode area. Only the
// memory-only fields change; the bytes that are stored stay as they were.
TEST_F(AmplifierIOTest, ARecordedCurrentGetsTheDensityScaleAndKeepsItsStoredBytes) {
  State_StatoTypes.ElectrodeArea = 0.25;
  Settings_Setup.HideDensityItems = false;
  const StimRunServices saved = Services_StimRun;
  Install_VexaNn();
  TraceRecord t{};
  t.DataKind = IMonBit_Pulsed;
  t.DataFactor = 0.002;
  t.YOffset = 0.7;
  // The bytes before TraceData count as the stored part and are copied before the call.
  std::vector<unsigned char> stored(reinterpret_cast<unsigned char*>(&t),
                                    reinterpret_cast<unsigned char*>(&t) + offsetof(TraceRecord, TraceData));
  // 0.002 ÷ area 0.25 = 0.008 goes to CurrentFactor, with offset 0.
  Services_StimRun.SetDataFactor(&t);
  Services_StimRun = saved;
  EXPECT_DOUBLE_EQ(0.008, t.CurrentFactor);
  EXPECT_EQ(0.0, t.CurrentOffset);
  // The call changes no byte before TraceData, including DataFactor 0.002 and YOffset 0.7.
  EXPECT_EQ(0, std::memcmp(stored.data(), &t, stored.size()));
}

}  // namespace
