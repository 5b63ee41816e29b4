// The simulated Tanq interface on its own: the data stream of a run as the
// board layer relies on it, driven through the framework calls with a
// stepped clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/PClock.h"
#include "platform/tanq/TanqApi.h"
#include "platform/tanq/TanqSim.h"

namespace {

double fakeNow = 0.0;
double FakeNow() { return fakeNow; }

class TanqSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedNow = Now_PClock;
    Now_PClock = FakeNow;
    fakeNow = 100.0;
  }
  void TearDown() override {
    Now_PClock = savedNow;
    Reset_TanqSim();
  }
  // A resistive cell: AD units = gain x V / (Rs + Rm) x 3200.
  static TanqSimConfig Resistive(TanqSimBoard kind) {
    TanqSimConfig c;
    c.board = kind;
    c.cell.cm = 0.0;
    c.cell.rs = 1.0e6;
    c.cell.rm = 1.0e6;
    c.cell.gain = 2.0e6;  // AD volts = DA volts
    return c;
  }
  NowProc_PClock savedNow = nullptr;
};

TEST_F(TanqSimTest, AbsentUnlessSwitchedOn) {
  unsetenv("GALVORA_SIMULATE");
  Reset_TanqSim();
  EXPECT_FALSE(Present_TanqApi());
  setenv("GALVORA_SIMULATE", "tanq-b", 1);
  Reset_TanqSim();
  EXPECT_TRUE(Present_TanqApi());
  EXPECT_EQ(TanqB_TanqSim, Config_TanqSim().board);
  setenv("GALVORA_SIMULATE", "loxar-h2", 1);
  Reset_TanqSim();
  EXPECT_EQ(TanqH_TanqSim, Config_TanqSim().board);
  EXPECT_EQ(2, Config_TanqSim().racks);
  EXPECT_EQ(840u, Config_TanqSim().serial[1] >> 16);
  setenv("GALVORA_SIMULATE", "something", 1);
  Reset_TanqSim();
  EXPECT_FALSE(Present_TanqApi());
  unsetenv("GALVORA_SIMULATE");
}

// GALVORA_CELL picks the cell that comes with the interface: "couple" the
// redox cell, "model" (or nothing) the plain model cell; a name it does
// not know leaves the plain cell. Whatever cell, the interface's noise stays.
TEST_F(TanqSimTest, CellNameChoosesTheRedoxCellOrTheModelCell) {
  setenv("GALVORA_SIMULATE", "tanq-b", 1);
  const TanqSimCell plain = FromName_TanqSim("tanq-b").cell;
  struct Case {
    const char* name;
    bool couple;
  };
  for (const Case& c : {Case{"couple", true}, Case{"COUPLE", true}, Case{"model", false}, Case{nullptr, false},
                        Case{"", false}, Case{"couple2", false}}) {
    SCOPED_TRACE(c.name ? c.name : "(unset)");
    if (c.name)
      setenv("GALVORA_CELL", c.name, 1);
    else
      unsetenv("GALVORA_CELL");
    Reset_TanqSim();
    const TanqSimCell cell = Config_TanqSim().cell;
    EXPECT_EQ(TanqB_TanqSim, Config_TanqSim().board);
    EXPECT_EQ(c.couple, cell.couple);
    EXPECT_EQ(plain.noise, cell.noise);
    if (c.couple) {
      EXPECT_EQ(100.0, cell.rs);
      EXPECT_EQ(1.0e-6, cell.charge);
      EXPECT_EQ(0.0, cell.e0);
    } else {
      EXPECT_EQ(plain.rs, cell.rs);
      EXPECT_EQ(plain.cm, cell.cm);
    }
  }
  TanqSimCell kept = plain;
  EXPECT_FALSE(CellFromName_TanqSim("resistor", kept));
  EXPECT_EQ(plain.rs, kept.rs);
  unsetenv("GALVORA_CELL");
  unsetenv("GALVORA_SIMULATE");
}

// Tanq-B, one step per pass (DA 0 -> AD 0), 4 ticks of 1.25 us = 5 us.
TEST_F(TanqSimTest, SequenceRunDeliversPipelineThenResponsesAndHoldsLastOutput) {
  Configure_TanqSim(Resistive(TanqB_TanqSim));
  std::vector<uint8_t> board(TanqB_GetStructureSize());
  ASSERT_EQ(0, TanqB_Open(board.data(), 0));
  ASSERT_EQ(0, TanqB_Initialize(board.data(), 0));
  int32_t word = 0xC000;
  ASSERT_EQ(0, TanqB_InitializeAcquisition(board.data()));
  ASSERT_EQ(0, TanqB_SetSequence(board.data(), 1, &word));
  std::vector<int16_t> da = {3200, 6400, -3200};
  ASSERT_EQ(0, TanqB_WriteFIFO(board.data(), 3, da.data()));
  ASSERT_EQ(0, TanqB_SetSamplingInterval(board.data(), 4, false));
  int32_t count = -1;
  ASSERT_EQ(0, TanqB_GetFIFOReadAvailable(board.data(), count));
  EXPECT_EQ(0, count);
  ASSERT_EQ(0, TanqB_Start(board.data(), false, true, true, true));
  ASSERT_EQ(0, TanqB_GetFIFOReadAvailable(board.data(), count));
  EXPECT_EQ(1, count);  // the conversion under way
  fakeNow += 10 * 5e-6 + 1e-9;
  ASSERT_EQ(0, TanqB_GetFIFOReadAvailable(board.data(), count));
  EXPECT_EQ(11, count);
  std::vector<int16_t> ad(10);
  ASSERT_EQ(0, TanqB_ReadFIFO(board.data(), 10, ad.data()));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(12345, ad[i]) << i;  // pipeline samples
  EXPECT_EQ((std::vector<int16_t>{3200, 6400, -3200, -3200, -3200}), std::vector<int16_t>(ad.begin() + 5, ad.end()));
  EXPECT_DOUBLE_EQ(-1.0, DacVolts_TanqSim(0));
  EXPECT_EQ(0, DacFifoCount_TanqSim());
  EXPECT_NE(0, TanqB_ReadFIFO(board.data(), 2, ad.data()));  // more than there is
  EXPECT_EQ(0, TanqB_Close(board.data()));
}


TEST_F(TanqSimTest, FullFifoOverflowsStickilyUntilTheNextAcquisition) {
  Configure_TanqSim(Resistive(TanqA_TanqSim));
  std::vector<uint8_t> board(TanqA_GetStructureSize());
  ASSERT_EQ(0, TanqA_Open(board.data(), 0));
  int32_t word = 0x00 | (3 << 3) | 7;  // DA 0, AD 0
  ASSERT_EQ(0, TanqA_InitializeAcquisition(board.data()));
  ASSERT_EQ(0, TanqA_SetSequence(board.data(), 1, &word));
  ASSERT_EQ(0, TanqA_SetSamplingInterval(board.data(), 10));
  ASSERT_EQ(0, TanqA_Start(board.data(), false, false, true, true));
  fakeNow += 16383 * 10e-6;  // exactly full
  bool overflow = true;
  ASSERT_EQ(0, TanqA_GetFIFOOverflow(board.data(), overflow));
  EXPECT_FALSE(overflow);
  fakeNow += 3600.0;  // a reader an hour late
  ASSERT_EQ(0, TanqA_GetFIFOOverflow(board.data(), overflow));
  EXPECT_TRUE(overflow);
  int32_t count = 0;
  ASSERT_EQ(0, TanqA_GetFIFOReadAvailable(board.data(), count));
  EXPECT_EQ(16384, count);
  std::vector<int16_t> ad(100);
  ASSERT_EQ(0, TanqA_ReadFIFO(board.data(), 100, ad.data()));
  ASSERT_EQ(0, TanqA_GetFIFOOverflow(board.data(), overflow));
  EXPECT_TRUE(overflow);
  ASSERT_EQ(0, TanqA_Stop(board.data()));
  ASSERT_EQ(0, TanqA_InitializeAcquisition(board.data()));
  ASSERT_EQ(0, TanqA_GetFIFOOverflow(board.data(), overflow));
  EXPECT_FALSE(overflow);
}

TEST_F(TanqSimTest, TriggeredStartWaitsForTheRelease) {
  Configure_TanqSim(Resistive(TanqB_TanqSim));
  std::vector<uint8_t> board(TanqB_GetStructureSize());
  ASSERT_EQ(0, TanqB_Open(board.data(), 0));
  int32_t word = 0x4000 | 0x3800;  // AD 0, no output
  ASSERT_EQ(0, TanqB_SetSequence(board.data(), 1, &word));
  ASSERT_EQ(0, TanqB_SetSamplingInterval(board.data(), 8, false));
  ASSERT_EQ(0, TanqB_Start(board.data(), true, false, true, true));
  fakeNow += 1.0;
  int32_t count = -1;
  ASSERT_EQ(0, TanqB_GetFIFOReadAvailable(board.data(), count));
  EXPECT_EQ(0, count);
  ReleaseTrigger_TanqSim();
  fakeNow += 20e-6;
  ASSERT_EQ(0, TanqB_GetFIFOReadAvailable(board.data(), count));
  EXPECT_EQ(3, count);
}

TEST_F(TanqSimTest, CellFollowsItsTimeConstantAndClipsAtFullScale) {
  TanqSimConfig c = Resistive(TanqA_TanqSim);
  c.cell.cm = 1e-9;  // tau = 0.5 ms
  c.cell.gain = 1.5e7;
  Configure_TanqSim(c);
  std::vector<uint8_t> board(TanqA_GetStructureSize());
  ASSERT_EQ(0, TanqA_Open(board.data(), 0));
  int32_t word = (3 << 3) | 7;
  ASSERT_EQ(0, TanqA_SetSequence(board.data(), 1, &word));
  ASSERT_EQ(0, TanqA_SetSamplingInterval(board.data(), 100));  // 100 us
  std::vector<int16_t> da(20, 3200);                             // a 1 V step
  ASSERT_EQ(0, TanqA_WriteFIFO(board.data(), 20, da.data()));
  ASSERT_EQ(0, TanqA_Start(board.data(), false, true, true, true));
  fakeNow += 25 * 100e-6;
  std::vector<int16_t> ad(25);
  ASSERT_EQ(0, TanqA_ReadFIFO(board.data(), 25, ad.data()));
  // I(t) = V/(Rs+Rm) + (V/Rs - V/(Rs+Rm)) exp(-t/tau); the first 15 V
  // clip at full scale, the rest follows the closed form.
  EXPECT_EQ(32767, ad[5]);
  for (int k = 1; k < 20; ++k) {
    double t = k * 100e-6;
    double i = 0.5e-6 + 0.5e-6 * std::exp(-t / 0.5e-3);
    EXPECT_NEAR(std::min(32767.0, 1.5e7 * i * 3200), ad[5 + k], 0.51) << k;
  }
  bool clipping = false;
  ASSERT_EQ(0, TanqA_IsClipping(board.data(), clipping));
  EXPECT_TRUE(clipping);
}

TEST_F(TanqSimTest, SingleScanFillsEveryGivenBufferInsideTheCall) {
  Configure_TanqSim(Resistive(TanqH_TanqSim));
  TanqDevice device = nullptr;
  ASSERT_EQ(0, Tanq_OpenDevice(2, 0, 1, device));
  std::vector<int16_t> da = {1000, 2000, 3000}, ad(3, 0);
  std::vector<uint8_t> rec(2 * kScanRecordSize_TanqApi, 0);
  auto put32 = [&](int r, int off, int32_t v) { std::memcpy(&rec[r * kScanRecordSize_TanqApi + off], &v, 4); };
  auto putAdr = [&](int r, int16_t* a) { std::memcpy(&rec[r * kScanRecordSize_TanqApi + 32], &a, 8); };
  put32(0, 0, 1), put32(0, 4, 1), put32(0, 20, 3), put32(0, 24, 2), putAdr(0, da.data());
  put32(1, 0, 0), put32(1, 4, 1), put32(1, 20, 3), put32(1, 24, 2), putAdr(1, ad.data());
  ASSERT_EQ(0, Tanq_SingleScan(device, 2, rec.data()));
  EXPECT_EQ(da, ad);
  EXPECT_EQ(0, Tanq_CloseDevice(device));
}

// The cell a head drives with its own potential: after a long rest the
// mean current is V / (Rs + Rm); a slow ramp across the surface couple moves
// Cm's charge and the couple's Q, its current peaking at E0 with
// Q nF v / 4RT on top of Cm v; open, no current flows.
TEST(TanqSimCellTest, HeadCellCarriesTheCouplesCharge) {
  TanqSimCell rc;
  rc.rs = 1.0e3;
  rc.rm = 9.0e3;
  rc.cm = 1.0e-7;
  CellState_TanqSim state;
  StepCell_TanqSim(rc, state, 1.0, 1.0);  // Cm charges
  EXPECT_NEAR(StepCell_TanqSim(rc, state, 1.0, 2.0), 1.0 / 1.0e4, 1e-12);
  EXPECT_NEAR(StepCell_TanqSim(rc, state, 1.0, 2.0), 1.0 / 1.0e4, 1e-12);  // no time: the same mean
  EXPECT_EQ(StepCell_TanqSim(rc, state, NAN, 3.0), 0.0);

  TanqSimCell couple;
  couple.rs = 100.0;
  couple.rm = 1.0e9;
  couple.cm = 1.0e-6;
  couple.couple = true;
  couple.e0 = 0.0;
  couple.charge = 1.0e-6;
  CellState_TanqSim c;
  StepCell_TanqSim(couple, c, -0.3, 1.0);  // at rest below E0
  const double v = 0.1, dt = 1.0e-3;
  double charge = 0.0, peak = 0.0, peakAt = 0.0;
  for (int32_t k = 1; k <= 6000; ++k) {
    const double e = -0.3 + v * k * dt;
    const double i = StepCell_TanqSim(couple, c, e, 1.0 + k * dt);
    charge += i * dt;
    if (i > peak) peak = i, peakAt = e;
  }
  EXPECT_NEAR(charge, 1.0e-6 * 0.6 + 1.0e-6, 0.005e-6);
  const double f = 96485.33212 / (8.314462618 * 298.15);
  EXPECT_NEAR(peak - 1.0e-6 * v, 1.0e-6 * f * v / 4.0, 0.005e-6);
  EXPECT_NEAR(peakAt, 0.0, 0.002);
}

}  // namespace

// The output log: the first value of every run, then the changes only;
// two steps per pass, DA 2 and then the digital word (Tanq-B out 5).
TEST_F(TanqSimTest, OutputLogHoldsTheFirstValueOfEachRunThenTheChanges) {
  Configure_TanqSim(Resistive(TanqB_TanqSim));
  std::vector<uint8_t> board(TanqB_GetStructureSize());
  ASSERT_EQ(0, TanqB_Open(board.data(), 0));
  ASSERT_EQ(0, TanqB_Initialize(board.data(), 0));
  ASSERT_EQ(0, TanqB_SetSamplingInterval(board.data(), 4, false));
  auto run = [&](std::vector<int16_t> da) {
    int32_t words[2] = {0x8000 | (2 << 11), 0x8000 | (5 << 11)};
    ASSERT_EQ(0, TanqB_InitializeAcquisition(board.data()));
    ASSERT_EQ(0, TanqB_SetSequence(board.data(), 2, words));
    ASSERT_EQ(0, TanqB_WriteFIFO(board.data(), static_cast<int32_t>(da.size()), da.data()));
    ASSERT_EQ(0, TanqB_Start(board.data(), false, true, true, true));
    fakeNow += static_cast<double>(da.size() + 4) * 5e-6;
    ASSERT_EQ(0, TanqB_Stop(board.data()));
  };
  run({16000, 8, 16000, 8, 9600, 8});  // DA 2: 5 V, 5 V, 3 V; word 8 three times
  run({9600, 8});                      // the same values again
  std::vector<OutputChange_TanqSim> log = OutputLog_TanqSim();
  struct Want { int32_t output; double volts; uint16_t word; } want[] = {
      {2, 5.0, 0}, {8, 0.0, 8}, {2, 3.0, 0}, {2, 3.0, 0}, {8, 0.0, 8}};
  ASSERT_EQ(std::size(want), log.size());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(want[i].output, log[i].output) << i;
    EXPECT_DOUBLE_EQ(want[i].volts, log[i].volts) << i;
    EXPECT_EQ(want[i].word, log[i].word) << i;
    if (i > 0) {
      EXPECT_LE(log[i - 1].time, log[i].time) << i;
    }
  }
  EXPECT_DOUBLE_EQ(100.0 + 4 * 5e-6, log[2].time);  // the fifth step of the first run
  ClearOutputLog_TanqSim();
  EXPECT_TRUE(OutputLog_TanqSim().empty());
  run({9600, 8});
  EXPECT_EQ(2u, OutputLog_TanqSim().size());
  Configure_TanqSim(Resistive(TanqB_TanqSim));
  EXPECT_TRUE(OutputLog_TanqSim().empty());
}
