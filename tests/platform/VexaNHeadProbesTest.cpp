// The probes behind the simulated rack's probe selector: each board's
// position answers with its own plant as the selector's words and the board
// latch move, while the operator's cables and switch stay.
#include <gtest/gtest.h>

#include <vector>

#include "platform/head/VexaNHeadProbes.h"
#include "platform/tanq/TanqSim.h"

namespace {

// The rack's words go to port 1, the selector's position words to port 0, and the multiplexer is
// read on AD 7.
constexpr int32_t kRackPort = 1, kSelectorPort = 0, kMux = 7;

class VexaNHeadProbesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Attach_VexaNHeadSim(kRackPort, {'S', 'S'});
    AttachSelector_VexaNHeadSim(kSelectorPort);
    VexaNAnalog_HeadSim a;
    a.muxAdc = kMux;
    SetAnalog_VexaNHeadSim(a);
    // Each board is latched before its strobe so that the multiplexer input reaches that board
    // only.
    for (int32_t b = 0; b < 2; ++b) {
      Latch(b);
      Strobe(40, 5 << 4);  // word 41: multiplexer input 5
    }
  }
  void TearDown() override {
    Detach_VexaNHeadSim();
    Reset_TanqSim();
  }
  static void Out(int32_t port, uint16_t w) { HeadDigitalOut_TanqSim(port, w); }
  // The word is 0xC000 | index << 8 | low data byte, sent with strobe bit 0x4000 high, then low,
  // then high, then the idle 0x4000; for example, Strobe(46, 2) sends 0xEE02, 0xAE02, 0xEE02,
  // 0x4000.
  static void Strobe(int32_t index, int32_t data) {
    const uint16_t w = static_cast<uint16_t>(0xC000 | (index << 8) | (data & 0xFF));
    Out(kRackPort, w);
    Out(kRackPort, static_cast<uint16_t>(w & ~0x4000));
    Out(kRackPort, w);
    Out(kRackPort, 0x4000);
  }
  // One bit per board in word index 46: board 0 sends data 1 and board 1 sends data 2.
  static void Latch(int32_t board) { Strobe(46, 1 << board); }
  // The selector's position word for a board (position 1..16).
  static void Select(int32_t board, int32_t position) {
    // Position minus one sits in bits 8 to 11 and the board from bit 12 up; board 1 at position 2
    // gives 0x1100, sent with the strobe high, low, high and no idle word after it.
    const uint16_t w = static_cast<uint16_t>(((position - 1) << 8) | (board << 12));
    Out(kSelectorPort, static_cast<uint16_t>(w | 0x4000));
    Out(kSelectorPort, w);
    Out(kSelectorPort, static_cast<uint16_t>(w | 0x4000));
  }
  static double Mux() {
    double da[8] = {};
    // -99 shows whether the read left the value unwritten.
    double volts = -99.0;
    EXPECT_TRUE(HeadAnalogIn_TanqSim(kMux, da, 0.0, volts));
    return volts;
  }
  // A probe whose offset reference tells it apart.
  static VexaNProbe_HeadSim Probe(double reference) {
    VexaNProbe_HeadSim p;
    p.analog.muxAdc = kMux;
    p.plant.offsetReference.value = reference;
    return p;
  }
};

TEST_F(VexaNHeadProbesTest, EachBoardAndPositionAnswersWithItsOwnProbe) {
  // Board 1 at position 2 has no probe of its own.
  const double reference[2][2] = {{0.1, 0.2}, {0.3, 0}};
  for (int32_t b = 0; b < 2; ++b)
    for (int32_t p = 1; p <= 2; ++p)
      if (reference[b][p - 1] != 0) SetProbe_VexaNHeadSim(b, p, Probe(reference[b][p - 1]));
  struct Step {
    const char* what;
    int32_t latch, selectBoard, selectPosition;  // selectBoard -1: no selector word
    double mux;
    int32_t frontBoard, frontPosition;
  } steps[] = {
      {"board 0 counts at its first position", 0, -1, 0, 0.1, 0, 1},
      {"board 0 moved to position 2", 0, 0, 2, 0.2, 0, 2},
      {"board 1 latched, still at its first", 1, -1, 0, 0.3, 1, 1},
      {"board 1 moved to a position without a probe", 1, 1, 2, 0.3, 1, 2},
      {"board 0 again, at the position it was left", 0, -1, 0, 0.2, 0, 2},
      {"a word for board 1 does not move board 0", 0, 1, 1, 0.2, 0, 2},
      {"board 1 back at its first", 1, -1, 0, 0.3, 1, 1},
  };
  // The steps share state, so a board keeps its position between latches: board 0 reads 0.2 again
  // when latched back, and board 1 at its empty position 2 still reads 0.3.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Latch(s.latch);
    if (s.selectBoard >= 0) Select(s.selectBoard, s.selectPosition);
    EXPECT_NEAR(s.mux, Mux(), 1e-9);
    int32_t board = -1, position = -1;
    ASSERT_TRUE(ProbeInFront_VexaNHeadSim(board, position));
    EXPECT_EQ(s.frontBoard, board);
    EXPECT_EQ(s.frontPosition, position);
  }
}

TEST_F(VexaNHeadProbesTest, TheOperatorsCablesAndSwitchStayAndTheDetachForgetsTheProbes) {
  VexaNProbe_HeadSim faulty = Probe(0.1);
  // Cables_VexaNHeadSim below still reports stimInput -1, so the probe's own cable setting is not
  // used.
  faulty.checks.cables.stimInput = 5;  // a probe's own cables never count
  SetProbe_VexaNHeadSim(0, 1, faulty);
  SetProbe_VexaNHeadSim(0, 2, Probe(0.2));
  VexaNCables_HeadSim plugged;
  plugged.testInput = 1;
  plugged.vmon = 3;
  SetCables_VexaNHeadSim(plugged);
  SetSwitch_VexaNHeadSim(k10MOhm_HeadSim);
  Latch(0);
  Select(0, 2);
  EXPECT_NEAR(0.2, Mux(), 1e-9);
  Select(0, 1);
  EXPECT_NEAR(0.1, Mux(), 1e-9);
  EXPECT_EQ(1, Cables_VexaNHeadSim().testInput);
  EXPECT_EQ(3, Cables_VexaNHeadSim().vmon);
  EXPECT_EQ(-1, Cables_VexaNHeadSim().stimInput);
  EXPECT_EQ(k10MOhm_HeadSim, Switch_VexaNHeadSim());

  // After detaching, no probe is reported; after attaching again, position 2 reads the plant set
  // here (0.4) and not the probe set earlier.
  Detach_VexaNHeadSim();
  int32_t board = 0, position = 0;
  EXPECT_FALSE(ProbeInFront_VexaNHeadSim(board, position));
  Attach_VexaNHeadSim(kRackPort, {'S', 'S'});
  AttachSelector_VexaNHeadSim(kSelectorPort);
  VexaNAnalog_HeadSim a;
  a.muxAdc = kMux;
  SetAnalog_VexaNHeadSim(a);
  VexaNPlant_HeadSim plant;
  plant.offsetReference.value = 0.4;
  SetPlant_VexaNHeadSim(plant);
  Latch(0);
  // As in SetUp, the multiplexer input is selected again after the new attach.
  Strobe(40, 5 << 4);
  Select(0, 2);
  EXPECT_NEAR(0.4, Mux(), 1e-9);
}

}  // namespace
