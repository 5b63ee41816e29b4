/*
 * Checks the Stato K setters by what they change in the switch image and by the command words that
 * reach the simulated head. Each table case starts from a freshly initialised layer and a chosen
 * board letter. It takes a snapshot, runs one setter, then compares the registers that differ, the
 * words sent when they are listed, and the error code. The other tests cover letter-dependent
 * wiring that keeps neighbouring bits, out-of-range indices, routing by the active channel, and
 * the ring-presence check driven through a replaceable gain procedure.
 */
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "StatoKFixture.h"

namespace {

using Words = std::vector<uint16_t>;
using Changes = std::map<int, int>;  // register -> value, from an all-zero image

class StKSetChannelsTest : public StatoKFixture {
 protected:
  // Walks every register and keeps only those whose value differs from the snapshot, keyed by
  // address with the new value. A register that is written and then restored to its old value does
  // not appear. Example: from all zeros, disk range 5 leaves 34 and 24 at 4, giving {34:4, 24:4}.
  static Changes Diff(const Words& before) {
    Changes c;
    for (int a = 0; a < kRegisters_StKSet; ++a)
      if (SwitchState_StKSet[a] != before[a]) c[a] = SwitchState_StKSet[a];
    return c;
  }
};

// The letter is passed to Letter, so the same setter can expect different registers per board. An
// empty changes map, as in "disk mux path, H", asserts that the setter leaves the image untouched.
struct Case {
  const char* what;
  char letter;
  std::function<void()> set;
  Changes changes;
  Words words;  // empty: not checked
};

TEST_F(StKSetChannelsTest, SettersChangeTheseRegistersFromAZeroImage) {
  // The expected switch words carry the pair's even register in the high byte, that register in
  // bits 0..3 and its odd partner in bits 4..7. Example: 0x3E10 is registers 62 = 0 and 63 = 1.
  // Addresses from 64 show bit 15 plus the address minus 64, so 0x840C is register 68 = 12.
  const Case cases[] = {
      {"disk range 5", 'F', [] { CurrentRange_StKSetDisk(5); }, {{34, 4}, {24, 4}}, {0x2204, 0x1804, 0x1804}},
      {"disk range 1", 'F', [] { CurrentRange_StKSetDisk(1); }, {{34, 4}, {24, 8}, {25, 5}}, {}},
      {"disk range 0", 'F', [] { CurrentRange_StKSetDisk(0); }, {{24, 8}, {25, 5}}, {}},
      {"disk range 3", 'F', [] { CurrentRange_StKSetDisk(3); }, {{34, 4}, {24, 8}, {25, 1}}, {}},
      {"ring range 3", 'F', [] { CurrentRange_StKSetRing(3); }, {{8, 4}, {63, 1}}, {0x0804, 0x3E10, 0x3E10}},
      {"ring range 7", 'F', [] { CurrentRange_StKSetRing(7); }, {{8, 4}, {62, 1}}, {}},
      {"disk pre-amp 10, H", 'H', [] { ExtAmplCurrentRange_StKSetDisk(10); }, {{34, 6}, {25, 8}}, {}},
      {"disk pre-amp 10, I", 'I', [] { ExtAmplCurrentRange_StKSetDisk(10); }, {{34, 6}, {38, 2}, {25, 8}}, {}},
      {"disk pre-amp 11", 'F', [] { ExtAmplCurrentRange_StKSetDisk(11); }, {{34, 4}, {38, 8}, {25, 8}}, {}},
      {"ring pre-amp 8, N", 'N', [] { ExtAmplCurrentRange_StKSetRing(8); }, {{8, 14}, {60, 1}},
       {0x3C01, 0x3800, 0x080E, 0x3A00, 0x3E00}},
      {"ring pre-amp 10, H", 'H', [] { ExtAmplCurrentRange_StKSetRing(10); }, {{8, 14}, {63, 8}},
       {0x080E, 0x3A00, 0x3E80}},
      {"ring pre-amp 11, K", 'K', [] { ExtAmplCurrentRange_StKSetRing(11); }, {{8, 4}, {58, 8}, {63, 8}}, {}},
      {"disk F1 2", 'F', [] { CurrF1Bandwidth_StKSetDisk(2); }, {{28, 8}}, {0x1C08}},
      {"ring F1 3", 'F', [] { CurrF1Bandwidth_StKSetRing(3); }, {{52, 1}}, {0x3401}},
      {"disk voltage filter 0", 'F', [] { VoltageFilter_StKSetDisk(0); }, {{27, 4}, {39, 4}}, {0x1A40, 0x2640}},
      {"disk voltage filter 3", 'F', [] { VoltageFilter_StKSetDisk(3); }, {{27, 8}}, {}},
      {"ring voltage filter 1, H", 'H', [] { VoltageFilter_StKSetRing(1); }, {{9, 2}, {59, 4}}, {}},
      {"ring voltage filter 1, I", 'I', [] { VoltageFilter_StKSetRing(1); }, {{9, 2}, {59, 2}}, {}},
      {"stim filter 3", 'F', [] { StimFilter_StKSetDisk(3); }, {{29, 4}}, {}},
      {"disk bandwidth 0", 'F', [] { ControlBandwidth_StKSetDisk(0); }, {{26, 1}}, {0x1A01, 0x2400}},
      {"disk bandwidth 5", 'F', [] { ControlBandwidth_StKSetDisk(5); }, {{36, 8}}, {}},
      {"disk bandwidth 6", 'F', [] { ControlBandwidth_StKSetDisk(6); }, {{26, 8}}, {}},
      {"both bandwidth 9", 'F', [] { ControlBandwidth_StKSet(9); }, {{26, 4}, {60, 2}}, {0x1A04, 0x2400, 0x3C02}},
      {"mux 9, I", 'I', [] { MuxChannel_StKSetDisk(9); }, {{41, 1}}, {0x2810}},
      {"mux 9, H", 'H', [] { MuxChannel_StKSetDisk(9); }, {{41, 9}}, {}},
      {"ring mux 2, N", 'N', [] { RingMuxChannel_StKSetRing(2); }, {{61, 10}}, {}},
      {"F2 input 1", 'F', [] { F2Input_StKSetDisk(1); }, {{31, 8}}, {}},
      {"ring F2 input 2", 'F', [] { F2Input_StKSetRing(2); }, {{55, 1}}, {}},
      {"curr out input 0", 'F', [] { CurrOutInput_StKSetDisk(0); }, {{37, 2}}, {}},
      {"ext input 1, F", 'F', [] { ExternalInput_StKSetDisk(1); }, {{30, 2}}, {}},
      {"ext input 2, L", 'L', [] { ExternalInput_StKSetDisk(2); }, {{30, 4}}, {}},
      {"ring ext input 1", 'F', [] { ExternalInput_StKSetRing(1); }, {{58, 4}}, {}},
      {"stim in scale 0", 'F', [] { StimInScale_StKSetDisk(0); }, {{39, 2}, {34, 1}}, {0x2620, 0x2201}},
      {"voltage out scale 2", 'F', [] { VoltageOutScale_StKSetDisk(2); }, {{35, 1}}, {0x2600, 0x2210}},
      {"T-range 3", 'F', [] { TRangeSwitches_StKSet(3); }, {{68, 12}}, {0x840C}},
      {"HF comp switches 2", 'F', [] { HFCompSwitches_StKSet(2); }, {{38, 8}}, {}},
      {"remote ring", 'F', [] { Remote_StKSetRing(true); }, {{56, 8}}, {}},
      {"cell", 'F', [] { Cell_StKSetDisk(true); }, {{33, 1}}, {0x2010}},
      {"ring OCP", 'F', [] { OpenCellPotential_StKSetRing(true); }, {{54, 4}, {60, 8}}, {0x3604, 0x3C08}},
      {"galvanostatic", 'F', [] { AmplMode_StKSet(1); }, {{33, 8}}, {}},
      {"three electrodes", 'F', [] { ElectrodeMode_StKSet(0); }, {{37, 1}}, {}},
      {"disk mux path off, I", 'I', [] { MuxPathSwitch_StKSetDisk(false); }, {{35, 8}}, {}},
      {"disk mux path, H", 'H', [] { MuxPathSwitch_StKSetDisk(false); }, {}, {}},
      {"notch off", 'F', [] { VoltageNotchFilter_StKSetDisk(false); }, {{38, 4}}, {}},
      {"test integrator", 'F', [] { TestIntegrator_StKSetDisk(true); }, {{31, 2}, {35, 2}}, {}},
      {"ring test integrator", 'F', [] { TestIntegrator_StKSetRing(true); }, {{55, 2}, {60, 4}}, {}},
      {"booster off", 'F', [] { CurrBooster_StKSetDisk(false); }, {{34, 8}}, {}},
      {"stim filter bypass", 'F', [] { StimFilterBypass_StKSet(true); }, {{35, 4}}, {}},
      {"EEPROM select", 'F', [] { EEPROMSelect_StKSet(true); }, {{32, 1}}, {0x2001}},
      {"probe speed", 'F', [] { ProbeSpeed_StKSet(true); }, {{69, 2}}, {0x8420}},
      {"part 1 DACs", 'F', [] { CurrF2Part1Dacs_StKSet(99); }, {{10, 99}, {11, 99}}, {0x0A63, 0x0B63}},
      {"ring T-slow", 'F', [] { TSlowDacs_StKSetRing(1, 2); }, {{75, 1}, {74, 2}}, {0x8B01, 0x8A02}},
      {"CMR 3", 'F', [] { CMR3Dac_StKSetRing(0x123); }, {{3, 0x123}}, {0x0243, 0x0252, 0x0261, 0x0270}},
      {"OCP WE offset", 'F', [] { OCP_WE_Offset_StKSetRing(5); }, {{79, 5}}, {0x8F05}},
      {"IR comp gain", 'F', [] { IRCompensationGainDac_StKSetDisk(1); }, {{20, 1}}, {}},
  };
  // InitModule runs before Letter so every case starts from the all-zero image the changes maps
  // assume. ClearSent runs after Letter so that only the setter's own words are compared.
  for (const Case& c : cases) {
    InitModule_StKSet();
    Letter(c.letter);
    ClearSent();
    const Words before = Image();
    c.set();
    // Comparing whole maps also fails when the setter touches an extra register, not only when an
    // expected one is missing.
    EXPECT_EQ(c.changes, Diff(before)) << c.what;
    if (!c.words.empty()) {
      EXPECT_EQ(c.words, Sent()) << c.what;
    }
    EXPECT_EQ(0, Error_StatoTypes) << c.what;
  }
}

// Seeds a neighbouring bit before each setter to show that the letter-specific writes change only
// their own bits.
TEST_F(StKSetChannelsTest, LetterDependentWiringKeepsOtherBits) {
  Letter('H');
  Set1Switch_StKSet(38, 1, true);
  ExtAmplCurrentRange_StKSetDisk(9);
  // The mask 6 keeps bits 1 and 2 only, so the expected 4 means bit 2 is set and bit 1 is clear.
  EXPECT_EQ(4 + 2 * 0, SwitchState_StKSet[34] & 6);  // 34.1 = 0, 34.2 = 1
  EXPECT_EQ(2, SwitchState_StKSet[38]);                // 38.3 = 0, 38.1 left as it was
  EXPECT_EQ(0, SwitchState_StKSet[25] & 8);
  Letter('I');
  Set1Switch_StKSet(38, 1, false);
  ExtAmplCurrentRange_StKSetDisk(9);
  // Bit 1 was cleared just before, so the 2 here was written by the setter itself on letter I.
  EXPECT_EQ(2, SwitchState_StKSet[38]);

  Letter('L');
  Set4Switches_StKSet(30, 0xF);
  ExternalInput_StKSetDisk(1);
  // On L, external input 1 clears only bit 2 of 30: 0xF becomes 0xB.
  EXPECT_EQ(0xB, SwitchState_StKSet[30]);  // only 30.2, to 0
}

TEST_F(StKSetChannelsTest, IndicesOutOfRangeSetRangeErrorAndChangeNothing) {
  const struct {
    const char* what;
    std::function<void()> set;
  } cases[] = {
      {"disk range 8", [] { CurrentRange_StKSetDisk(8); }},
      {"ring range 14", [] { CurrentRange_StKSetRing(14); }},
      {"range 255", [] { CurrentRange_StKSet(255); }},
      {"pre-amp 7", [] { ExtAmplCurrentRange_StKSetDisk(7); }},
      {"ring pre-amp 12", [] { ExtAmplCurrentRange_StKSetRing(12); }},
      {"F1 4", [] { CurrF1Bandwidth_StKSetDisk(4); }},
      {"ring F1 255", [] { CurrF1Bandwidth_StKSetRing(255); }},
      {"voltage filter 4", [] { VoltageFilter_StKSetDisk(4); }},
      {"ring voltage filter 8", [] { VoltageFilter_StKSetRing(8); }},
      {"stim filter 4", [] { StimFilter_StKSetDisk(4); }},
      {"bandwidth 10", [] { ControlBandwidth_StKSet(10); }},
      {"disk bandwidth 255", [] { ControlBandwidth_StKSetDisk(255); }},
  };
  for (const auto& c : cases) {
    // The error is reset per case so that each expected 17 is caused by that case's own call.
    Error_StatoTypes = 0;
    ClearSent();
    const Words before = Image();
    c.set();
    EXPECT_EQ(17, Error_StatoTypes) << c.what;
    // An unchanged image and an empty word list together show that the index is rejected before
    // anything is written or sent.
    EXPECT_EQ(before, Image()) << c.what;
    EXPECT_TRUE(Sent().empty()) << c.what;
  }
}

// Channel 1 makes the ring active, so the dispatching setters land in ring registers. For example,
// VoltageFilter 0 writes 9 and leaves disk register 27 at 0, and range 7 sets 62 as "ring range 7"
// does.
TEST_F(StKSetChannelsTest, DispatchFollowsTheActiveChannel) {
  Letter('N', 1);
  VoltageFilter_StKSet(0);
  CurrentRange_StKSet(7);
  DiffAmpOffsetDac_StKSet(7);
  TFastDacs_StKSet(1, 2);
  EXPECT_EQ(4, SwitchState_StKSet[9]);
  EXPECT_EQ(0, SwitchState_StKSet[27]);
  EXPECT_EQ(1, SwitchState_StKSet[62]);
  EXPECT_EQ(7, SwitchState_StKSet[2]);
  EXPECT_EQ(1, SwitchState_StKSet[73]);
  ClearSent();
  const Words before = Image();
  // Disk-only functions and the control bandwidth do nothing on the ring.
  StimFilter_StKSet(1);
  AmplMode_StKSet(1);
  VpOffsetDac_StKSet(5);
  ClampGainValue_StKSet(5);
  // Control bandwidth 9 changes 26 and 60 with the disk active, yet with the ring active it sends
  // nothing.
  ControlBandwidth_StKSet(9);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(before, Image());
  // The EEPROM select is the disk's whichever channel is active.
  EEPROMSelect_StKSet(true);
  EXPECT_EQ(1, SwitchState_StKSet[32]);
  ClearSent();
  RingMuxPathOn_StKSet(true);
  // 0x2280 is the 34/35 pair with 35 = 8, and 0x3608 is the 54/55 pair with 54 = 8.
  EXPECT_EQ((Words{0x2280, 0x3608}), Sent());  // the disk leaves the output (35.3 = 1), the ring takes it
  Letter('F', 0);
  ClearSent();
  RingMuxPathOn_StKSet(false);
  EXPECT_EQ((Words{0x3600}), Sent());  // no disk path switch before "I"
}

// A global rather than a capture, because FixedGain and the lambda below must convert to the plain
// procedure pointer GainProc_StKSetRing.
double gainAnswer = 0.0;
double FixedGain(int16_t, int16_t, double amplitude) { return amplitude * gainAnswer; }

// Replaces the ring's gain procedure with fixed answers. Accepted gains are those whose magnitude
// lies from 0.8 to 1.2, so -0.9 passes and 0.79, 1.21 and NaN fail. A null procedure counts as
// absent.
TEST_F(StKSetChannelsTest, RingPresenceByTheGainThroughTheRingPath) {
  Letter('N');
  State_StatoTypes.K.RingMuxChannel = 3;
  // Saved and put back at the end so later tests get the real procedure; the EXPECTs in between
  // are non-fatal, so the restore always runs.
  const GainProc_StKSetRing measured = Gain_StKSetRing;
  Gain_StKSetRing = [](int16_t, int16_t, double) { return 0.0; };
  EXPECT_FALSE(IsPresent_StKSetRing());
  // After a failed check the ring mux register holds 0xB and the path bits in 54 and 35 are
  // cleared again.
  EXPECT_EQ(0xB, SwitchState_StKSet[61]);
  EXPECT_EQ(0, SwitchState_StKSet[54] & 8);
  EXPECT_EQ(0, SwitchState_StKSet[35] & 8);  // the disk path is back
  Gain_StKSetRing = FixedGain;
  for (double g : {1.0, 0.8, 1.2, -0.9}) {
    gainAnswer = g;
    EXPECT_TRUE(IsPresent_StKSetRing()) << g;
  }
  for (double g : {0.79, 1.21, std::nan("")}) {
    gainAnswer = g;
    EXPECT_FALSE(IsPresent_StKSetRing()) << g;
  }
  Gain_StKSetRing = nullptr;
  EXPECT_FALSE(IsPresent_StKSetRing());
  Gain_StKSetRing = measured;
}

}  // namespace
