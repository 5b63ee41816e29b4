// The LoxarD adapter's acquisition: sequences, pulsed and continuous
// loop-back runs through the calibrated cell, the slave delay, clipping,
// overflow and failures.
#include <cmath>
#include <fstream>

#include "LoxarDFixture.h"

namespace {

// Adds helpers that mount and open one unit or a joined pair, plus a ramp builder for stimulus
// data.
class LoxarDRunTest : public LoxarDFixture {
 protected:
  // Mounts one single unit as master and opens it. A failed ASSERT here returns only from this
  // helper, not from the calling test.
  void OpenOne() {
    master = Mount("1", Single("100001000800000"));
    ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
  }
  // Mounts an already joined pair: the master at index 0 and the slave at index 1, both carrying
  // the master's device serial and a unit count of 2. It then checks that the open device reports
  // 2 units.
  void OpenTwo() {
    master = Mount("M", Unit("100001000800001", "100001000800001", 0, 2));
    slave = Mount("S", Unit("100002000800002", "100001000800001", 1, 2));
    ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
    int32_t fifo, da, ad, n = 0;
    GetInfo_LoxarDInterface(fifo, da, ad, n);
    ASSERT_EQ(2, n);
  }
  // Builds start + step*k for each k. For example, Ramp(200, 150, -15000) runs from -15000 to
  // 14850.
  static std::vector<int16_t> Ramp(int32_t n, int32_t step, int32_t start = 0) {
    std::vector<int16_t> v(n);
    for (int32_t k = 0; k < n; ++k) v[k] = static_cast<int16_t>(start + step * k);
    return v;
  }
  // Both stay null until OpenOne or OpenTwo sets them; slave is set only by OpenTwo.
  SimLoxarDUnit* master = nullptr;
  SimLoxarDUnit* slave = nullptr;
};

// DA codes {0, 1} both land in slot 1, and AD codes {0, 1, 2} land in slots {1, 1, 2}, which gives
// a count of 2. Nine AD codes are refused while eight fit, giving a count of 8.
TEST_F(LoxarDRunTest, SlotsOfChannelLists) {
  int16_t da[2] = {0, 1}, ad[3] = {0, 1, 2}, daSlots[2], adSlots[3];
  int32_t count = 0;
  ASSERT_TRUE(GetSlots_LoxarDInterface(2, 3, da, ad, daSlots, adSlots, count));
  EXPECT_EQ(2, count);
  EXPECT_EQ((std::vector<int16_t>{1, 1}), std::vector<int16_t>(daSlots, daSlots + 2));
  EXPECT_EQ((std::vector<int16_t>{1, 1, 2}), std::vector<int16_t>(adSlots, adSlots + 3));

  int16_t nine[9] = {};
  EXPECT_FALSE(GetSlots_LoxarDInterface(0, 9, da, nine, daSlots, nine, count));
  int16_t eight[8] = {};
  EXPECT_TRUE(GetSlots_LoxarDInterface(0, 8, da, eight, daSlots, eight, count));
  EXPECT_EQ(8, count);
  // Codes beyond the device's one unit cannot be placed.
  int16_t slaveCode[1] = {8};
  EXPECT_FALSE(GetSlots_LoxarDInterface(0, 1, da, slaveCode, daSlots, adSlots, count));
}

// Each case starts a pulsed AD-only run on the pair and then reads back the unit's slot table. For
// example, codes 19 and 20 belong to unit 1, and their slots 11 and 10 appear there.
TEST_F(LoxarDRunTest, SequenceTablesOfARun) {
  OpenTwo();
  struct Case {
    std::vector<int16_t> ad;
    int32_t unit;
    std::vector<int32_t> slot1, slot2;  // position 0 and 1
  } cases[] = {
      {{0, 1, 2}, 0, {1, 3}, {2, 0}},
      {{16, 17}, 0, {10, 0}, {11, 0}},
      {{19, 20}, 1, {11, 0}, {10, 0}},
  };
  for (const Case& c : cases) {
    // Each channel gets its own 10-sample slice of one shared buffer.
    std::vector<int16_t> buffer(c.ad.size() * 10);
    std::vector<int16_t*> buffers;
    for (size_t i = 0; i < c.ad.size(); ++i) buffers.push_back(buffer.data() + 10 * i);
    bool pulsed = true;
    ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(0, int32_t(c.ad.size()), 0, 10, nullptr, c.ad.data(), 1e-4,
                                                    nullptr, buffers.data(), pulsed, false, false));
    const UnitSlots_LoxarDInterface& s = Slots_LoxarDInterface(c.unit);
    EXPECT_EQ(c.slot1, (std::vector<int32_t>{s.inputSlot1[0], s.inputSlot1[1]})) << c.ad[0];
    EXPECT_EQ(c.slot2, (std::vector<int32_t>{s.inputSlot2[0], s.inputSlot2[1]})) << c.ad[0];
  }
  // AD7 of both units read the multiplexer input.
  MapMuxAdc_LoxarDInterface(7, 15);
  int16_t ad[2] = {7, 15}, a[10], b[10];
  int16_t* buffers[2] = {a, b};
  bool pulsed = true;
  ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(0, 2, 0, 10, nullptr, ad, 1e-4, nullptr, buffers, pulsed, false,
                                                  false));
  // After the mapping, position 0 of slot 2 holds 9 on both units.
  EXPECT_EQ(9, Slots_LoxarDInterface(0).inputSlot2[0]);
  EXPECT_EQ(9, Slots_LoxarDInterface(1).inputSlot2[0]);
}

// Before any open the status is -6. After opening: nine AD codes give -11, a slave DA code on a
// single unit gives -11, 70000 samples give -12, and a null DA buffer gives -14. A read of 0
// samples and a negative interval both still return 0.
TEST_F(LoxarDRunTest, BadRequestsGetStatusesNotCrashes) {
  int16_t da[1] = {0}, ad[9] = {};
  int16_t buffer[100];
  int16_t* buffers[9] = {buffer, buffer, buffer, buffer, buffer, buffer, buffer, buffer, buffer};
  bool pulsed = true;
  EXPECT_EQ(-6, StartStimAndSample_LoxarDInterface(1, 1, 10, 10, da, ad, 1e-4, buffers, buffers, pulsed, false, true));
  OpenOne();
  EXPECT_EQ(-11, StartStimAndSample_LoxarDInterface(0, 9, 0, 10, da, ad, 1e-4, buffers, buffers, pulsed, false, false));
  int16_t slaveDa[1] = {5};
  EXPECT_EQ(-11, StartStimAndSample_LoxarDInterface(1, 1, 10, 10, slaveDa, ad, 1e-4, buffers, buffers, pulsed, false,
                                                    true));
  EXPECT_EQ(-12, StartStimAndSample_LoxarDInterface(1, 1, 10, 70000, da, ad, 1e-4, buffers, buffers, pulsed, false,
                                                    true));
  int16_t* none[1] = {nullptr};
  EXPECT_EQ(-14, StartStimAndSample_LoxarDInterface(1, 1, 10, 10, da, ad, 1e-4, none, buffers, pulsed, false, true));
  EXPECT_EQ(0, ReadFromFifo_LoxarDInterface(0, buffers));
  EXPECT_EQ(0, StartStimAndSample_LoxarDInterface(1, 1, 10, 10, da, ad, -1.0, buffers, buffers, pulsed, false, true));
}

// Program units out, program units back: the calibration undoes the
// cell's gain and offset, in the adapter or in the board layer's factors.
TEST_F(LoxarDRunTest, PulsedLoopBackThroughTheCalibratedCell) {
  // Runs the same loop-back once with the adapter converting and once with conversion left to the
  // factors.
  OpenOne();
  for (bool internal : {true, false}) {
    double daFactors[14], adFactors[22];
    SetScaling_LoxarDInterface(internal, daFactors, adFactors);
    std::vector<int16_t> out = Ramp(200, 150, -15000), in(200, 0);
    int16_t da[1] = {0}, ad[1] = {0};
    int16_t* daBuffers[1] = {out.data()};
    int16_t* adBuffers[1] = {in.data()};
    bool pulsed = true;
    ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(1, 1, 200, 200, da, ad, 1e-4, daBuffers, adBuffers, pulsed, false,
                                                    true));
    ASSERT_TRUE(pulsed);
    double worst = 0;
    for (int32_t k = 1; k < 200; ++k) {
      // With internal scaling, the units are the nominal 3200 per volt. Otherwise they still carry
      // the cell gain, so they are divided by 3200*kGain, the AD factor SetScaling reports.
      double volts = internal ? in[k] / 3200.0 : in[k] / (3200.0 * kGain);
      worst = std::max(worst, std::fabs(volts - out[k] / 3200.0));
    }
    // The limit is 1.5 units at 3200 per volt. Sample 0 is left out of the worst-case search.
    EXPECT_LT(worst, 1.5 / 3200.0) << internal;
  }
}

// The unit a program run simulates converts its whole nominal range, ends
// included: a head's monitor at 10.2 V reads 10.2 V, not the top code of a
// converter whose error ends its range short.
TEST_F(LoxarDRunTest, TheSimulatedUnitOfAProgramRunSpansTheNominalRange) {
  // The variable is cleared right after the open, so later opens in the run do not pick it up.
  setenv("GALVORA_SIMULATE", "loxar-d", 1);
  const int32_t status = Open_LoxarDInterface(0, 3);
  unsetenv("GALVORA_SIMULATE");
  ASSERT_EQ(0, status);
  bool internal = true;
  double daFactors[14], adFactors[22];
  SetScaling_LoxarDInterface(internal, daFactors, adFactors);
  // The values include both ends, -32768 and 32767, which must come back within 1.5 units and
  // without setting any clipping bit.
  std::vector<int16_t> out = {-32768, -32640, -16000, 0, 16000, 32640, 32767}, in(out.size(), 0);
  int16_t da[1] = {0}, ad[1] = {0};
  int16_t* daBuffers[1] = {out.data()};
  int16_t* adBuffers[1] = {in.data()};
  bool pulsed = true;
  const int32_t n = static_cast<int32_t>(out.size());
  ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(1, 1, n, n, da, ad, 1e-4, daBuffers, adBuffers, pulsed, false, true));
  for (int32_t k = 1; k < n; ++k) EXPECT_NEAR(out[k], in[k], 1.5) << k;
  uint16_t clipping = 0xFFFF;
  ASSERT_EQ(0, ReadClippingAndClear_LoxarDInterface(clipping));
  EXPECT_EQ(0, clipping);
}

// The fourth case lasts 0.2 s, the same as the first (40000 × 5e-6), so duration alone does not
// decide pulsed mode. Sample count and triggering decide it too.
TEST_F(LoxarDRunTest, PulsedOnlyWhenShortUntriggeredAndWithinTheUnitFifo) {
  OpenOne();
  struct Case {
    int32_t samples;
    double interval;
    bool triggered;
    bool pulsed;
  } cases[] = {
      {2000, 1e-4, false, true},     // 0.2 s
      {2001, 1e-4, false, false},    // longer
      {100, 1e-4, true, false},      // triggered
      {40000, 5e-6, false, false},   // beyond the FIFO's eighth
  };
  for (const Case& c : cases) {
    std::vector<int16_t> in(c.samples);
    int16_t ad[1] = {0};
    int16_t* adBuffers[1] = {in.data()};
    bool pulsed = true;
    ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(0, 1, 0, c.samples, nullptr, ad, c.interval, nullptr, adBuffers,
                                                    pulsed, c.triggered, false));
    EXPECT_EQ(c.pulsed, pulsed) << c.samples;
    // Each case is stopped, so the next start begins from an idle device.
    EXPECT_EQ(0, Stop_LoxarDInterface());
  }
}

// A DA-only run on slave DAC code 4 has no inputs at all when pulsed. A continuous run instead
// samples AD0 on both units and reads the FIFO from the master.
TEST_F(LoxarDRunTest, StimulatingUnitSamplesItsFirstInputInContinuousRunsOnly) {
  OpenTwo();
  std::vector<int16_t> out(100, 1000);
  int16_t da[1] = {4};  // DAC0 of the slave
  int16_t* daBuffers[1] = {out.data()};
  bool pulsed = true;
  ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(1, 0, 100, 0, da, nullptr, 1e-4, daBuffers, nullptr, pulsed, false,
                                                  true));
  EXPECT_TRUE(pulsed);
  EXPECT_EQ(0, Slots_LoxarDInterface(1).inputCount);
  EXPECT_EQ(0, Slots_LoxarDInterface(0).inputCount);

  pulsed = false;
  // Auto-advance of the fake clock is switched off before a continuous start and restored after
  // Stop, as in the other continuous tests here.
  SetFakeClockAutoAdvance(false);
  ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(1, 0, 100, 0, da, nullptr, 1e-4, daBuffers, nullptr, pulsed, false,
                                                  true));
  EXPECT_EQ(1, Slots_LoxarDInterface(1).inputSlot1[0]);  // AD0 of the slave
  EXPECT_EQ(1, Slots_LoxarDInterface(0).inputSlot1[0]);  // and of the master
  EXPECT_TRUE(Slots_LoxarDInterface(0).readFifo);
  EXPECT_EQ(0, Stop_LoxarDInterface());
  SetFakeClockAutoAdvance(true);
}

// At 1e-4 s, 4000 samples take 0.4 s. Each 0.08 s step makes about 800 available, so the 10-step
// limit leaves margin. Available is clipped to what remains, so the reads never pass n.
TEST_F(LoxarDRunTest, ContinuousLoopBackReadsWhatWasPutOut) {
  OpenOne();
  SetFakeClockAutoAdvance(false);
  constexpr int32_t n = 4000;
  std::vector<int16_t> out = Ramp(n, 7, -14000), in(n, 0);
  int16_t da[1] = {0}, ad[1] = {0};
  int16_t* daBuffers[1] = {out.data()};
  int16_t* adBuffers[1] = {in.data()};
  bool pulsed = false;
  ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(1, 1, n, n, da, ad, 1e-4, daBuffers, adBuffers, pulsed, false,
                                                  true));
  int32_t read = 0;
  for (int32_t step = 0; step < 10 && read < n; ++step) {
    AdvanceFakeClock(0.08);
    int32_t available = 0;
    bool overflow = true;
    ASSERT_EQ(0, GetReadAvailable_LoxarDInterface(available, overflow));
    EXPECT_FALSE(overflow);
    available = std::min(available, n - read);
    int16_t* at[1] = {in.data() + read};
    ASSERT_EQ(0, ReadFromFifo_LoxarDInterface(available, at));
    read += available;
  }
  EXPECT_EQ(0, Stop_LoxarDInterface());
  SetFakeClockAutoAdvance(true);
  ASSERT_EQ(n, read);
  int32_t off = 0;
  // Sample 0 is skipped, and every later sample must match its output within 1 unit.
  for (int32_t k = 1; k < n; ++k)
    if (std::abs(in[k] - out[k]) > 1) ++off;
  EXPECT_EQ(0, off);
}

TEST_F(LoxarDRunTest, OverflowAndUnplugEndTheRunWithTheirStatuses) {
  OpenOne();
  SetFakeClockAutoAdvance(false);
  int16_t ad[1] = {0};
  std::vector<int16_t> in(60000);
  int16_t* adBuffers[1] = {in.data()};
  bool pulsed = false;
  ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(0, 1, 0, 60000, nullptr, ad, 1e-4, nullptr, adBuffers, pulsed,
                                                  false, false));
  AdvanceFakeClock(0.08);
  // With the overflow flag set, GetReadAvailable still returns 0 but reports the overflow through
  // its flag. After an unplug it returns 18 instead.
  master->With([](SimLoxarDModel& m) { m.overflow = true; });
  int32_t available = 0;
  bool overflow = false;
  ASSERT_EQ(0, GetReadAvailable_LoxarDInterface(available, overflow));
  EXPECT_TRUE(overflow);

  master->Unplug();
  AdvanceFakeClock(0.08);
  EXPECT_EQ(18, GetReadAvailable_LoxarDInterface(available, overflow));
  Stop_LoxarDInterface();
  SetFakeClockAutoAdvance(true);
  // The next start reopens the device first, and fails cleanly without it.
  EXPECT_NE(0, StartStimAndSample_LoxarDInterface(0, 1, 0, 100, nullptr, ad, 1e-4, nullptr, adBuffers, pulsed,
                                                  false, false));
  EXPECT_FALSE(DeviceIsOpen_LoxarDInterface());
}

// A slave delay of 3: three more samples are acquired, the slave's first
// three dropped, and the caller's buffers get exactly what they asked.
TEST_F(LoxarDRunTest, SlaveDelayDropsTheSlavesFirstSamplesWithoutOverrun) {
  // The delay file is read by InitModule, so it is written before the module is initialised and
  // before the pair is opened.
  std::ofstream(P("LoxarDAdcDelaySlave.On")) << "3\n";
  InitModule_LoxarDInterface();
  OpenTwo();
  constexpr int32_t n = 100;
  std::vector<int16_t> outM = Ramp(n, 10), outS = Ramp(n, 20);
  // Eight extra samples preset to 12345 show whether anything was written past the n samples asked
  // for.
  std::vector<int16_t> inM(n + 8, 12345), inS(n + 8, 12345);
  int16_t da[2] = {0, 4}, ad[2] = {0, 8};
  int16_t* daBuffers[2] = {outM.data(), outS.data()};
  int16_t* adBuffers[2] = {inM.data(), inS.data()};
  bool pulsed = true;
  ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(2, 2, n, n, da, ad, 1e-4, daBuffers, adBuffers, pulsed, false,
                                                  true));
  ASSERT_TRUE(pulsed);
  for (int32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(12345, inM[n + k]);
    EXPECT_EQ(12345, inS[n + k]);
  }
  // Each unit's input follows its own output; the slave's three samples
  // later than the master's.
  int32_t off = 0;
  // The master's input may match its output at k or k-1, and the slave's at k+3 or k+2. Stopping
  // at n-5 keeps k+3 inside the output buffer.
  for (int32_t k = 2; k < n - 4; ++k) {
    if (std::abs(inM[k] - outM[k]) > 1 && std::abs(inM[k] - outM[k - 1]) > 1) ++off;
    if (std::abs(inS[k] - outS[k + 3]) > 1 && std::abs(inS[k] - outS[k + 2]) > 1) ++off;
  }
  EXPECT_EQ(0, off);
}

TEST_F(LoxarDRunTest, ClippingOfTheSlaveLandsInItsNibble) {
  OpenTwo();
  uint16_t clipping = 0xFFFF;
  ASSERT_EQ(0, ReadClippingAndClear_LoxarDInterface(clipping));
  EXPECT_EQ(0, clipping);
  // Slave clipping 0x24 comes back as 0x40 in the combined word. The next read returns 0, so each
  // read also clears the bits.
  slave->With([](SimLoxarDModel& m) { m.clipping = 0x24; });  // bits 2 and 5
  ASSERT_EQ(0, ReadClippingAndClear_LoxarDInterface(clipping));
  EXPECT_EQ(0x40, clipping);
  ASSERT_EQ(0, ReadClippingAndClear_LoxarDInterface(clipping));
  EXPECT_EQ(0, clipping);
}

// Appending 70000 samples to a run of 1000 is refused with -12, while appending 1000 is accepted.
TEST_F(LoxarDRunTest, AppendBeyondTheCacheIsRefused) {
  OpenOne();
  SetFakeClockAutoAdvance(false);
  std::vector<int16_t> out(70000, 100);
  int16_t da[1] = {0}, ad[1] = {0};
  int16_t* daBuffers[1] = {out.data()};
  int16_t* adBuffers[1] = {nullptr};
  bool pulsed = false;
  ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(1, 1, 1000, 1000, da, ad, 1e-4, daBuffers, adBuffers, pulsed,
                                                  false, true));
  EXPECT_EQ(-12, AppendToFifo_LoxarDInterface(70000, daBuffers));
  EXPECT_EQ(0, AppendToFifo_LoxarDInterface(1000, daBuffers));
  EXPECT_EQ(0, Stop_LoxarDInterface());
  SetFakeClockAutoAdvance(true);
}

TEST_F(LoxarDRunTest, RunTraceListsChannelsPollsAndReads) {
  // With this file present at init, the run writes trace lines. ResetDefaults_Hooks empties
  // DefaultLines_Hooks first, so only this run's lines are searched.
  std::ofstream(P("LoxarDWriteFifoCounter.On")) << "\n";
  InitModule_LoxarDInterface();
  OpenOne();
  SetFakeClockAutoAdvance(false);
  int16_t ad[2] = {1, 16};
  std::vector<int16_t> a(5000), b(5000);
  int16_t* adBuffers[2] = {a.data(), b.data()};
  bool pulsed = false;
  ResetDefaults_Hooks();
  ASSERT_EQ(0, StartStimAndSample_LoxarDInterface(0, 2, 0, 5000, nullptr, ad, 1e-4, nullptr, adBuffers, pulsed,
                                                  false, false));
  AdvanceFakeClock(0.01);
  int32_t available = 0;
  bool overflow = false;
  ASSERT_EQ(0, GetReadAvailable_LoxarDInterface(available, overflow));
  // Reading 5 more samples than are available is what the final "READ OVERFLOW" check looks for;
  // the read itself still returns 0.
  ASSERT_EQ(0, ReadFromFifo_LoxarDInterface(available + 5, adBuffers));
  Stop_LoxarDInterface();
  SetFakeClockAutoAdvance(true);
  const auto& lines = DefaultLines_Hooks;
  // True when any trace line contains the given text anywhere.
  auto has = [&](const std::string& part) {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("DA: none"));
  EXPECT_TRUE(has("AD: m1 mD"));
  EXPECT_TRUE(has("FIFO:  read"));
  EXPECT_TRUE(has("       ___AD:"));
  EXPECT_TRUE(has(" ReadFromFifo: "));
  EXPECT_TRUE(has("   READ OVERFLOW"));
}

}  // namespace
