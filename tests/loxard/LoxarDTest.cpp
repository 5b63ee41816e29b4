// The flat interface end to end against simulated units: status texts,
// driver and device handles, pulses, continuous acquisition with the
// polling worker.
#include "loxard/LoxarD.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DriverFixture.h"
#include "core/ClockGuards.h"
#include "tests/Slowdown.h"

namespace {

// One-entry channel lists: the first element is 1 or 2 and the rest are zero; kNone selects
// nothing.
const int32_t kAdc0[8] = {1}, kAdc1[8] = {2}, kNone[8] = {};
const int32_t kDac0[8] = {1}, kDac1[8] = {2};

// The 'z' fill marks every byte the call leaves untouched, and the returned string runs to the
// first NUL. A length of 5 returns "No e", four characters plus the terminator; a length of 1
// leaves room for the terminator only.
std::string Text(int32_t status, int32_t length = 200) {
  std::vector<char> t(static_cast<size_t>(length), 'z');
  LoxarD_GetStatusDescription(status, t.data(), length);
  return t.data();
}

TEST(LoxarDStatusTextTest, TextsOfTheTable) {
  struct Case {
    int32_t status;
    const char* text;
  };
  const Case cases[] = {
      {0, "No error"},
      {4, "The device is busy performing a different operation"},
      {11, "Unknown status"},
      {15, "The input FIFO has overflowed"},
      {17, "The input FIFO has overflowed"},
      {33, "Unknown status"},
      {43, "Invalid read count in pulse mode. The hardware FIFO is not large enough to store the requested amount of data"},
      {50, "Invalid write count. There is not space available to receive the amount of data supplied"},
      {51, "Unknown status"},
      {-1, "Unknown status"},
  };
  // Codes 15 and 17 share one text. Codes without a table entry, here 11, 33, 51 and -1, read
  // "Unknown status".
  for (const Case& c : cases) EXPECT_EQ(c.text, Text(c.status)) << c.status;
  EXPECT_EQ("No e", Text(0, 5));
  EXPECT_EQ("", Text(0, 1));
  EXPECT_EQ(3, LoxarD_ERROR_ServiceNotConnected());
  EXPECT_EQ(7, LoxarD_ERROR_DeviceNotAvailable());
  EXPECT_EQ(15, LoxarD_ERROR_FifoOverflow());
  // These accessors return the plain codes the flat calls give back; for example, 18 is what
  // ContinuousGetUnitStatus returns below once a unit is unplugged.
  EXPECT_EQ(18, LoxarD_ERROR_FileIO());
}

class LoxarDTest : public DriverFixture {
 protected:
  // Closes the device and then the driver, whichever the test left open. Tests that close the
  // device themselves set `device` to null, and both close calls accept null, as
  // DriverAndDeviceHandles shows.
  void TearDown() override {
    LoxarD_DeviceClose(device);
    LoxarD_DriverClose(driver);
    DriverFixture::TearDown();
  }

  // Mounts a device of `count` units (simulated units in `sims`) and opens
  // it through the flat interface.
  void OpenDevice(int32_t count, SimLoxarDConfig base = {}) {
    // Each unit copies `base` and then gets serial "S", index i and count `count`, so the refresh
    // finds one device. An ASSERT failing in this helper returns from the helper only, not from
    // the test.
    for (int32_t i = 0; i < count; ++i) {
      SimLoxarDConfig c = base;
      c.device_serial_number = "S";
      c.unit_index = i;
      c.unit_count = count;
      sims.push_back(Mount(std::to_string(i), c));
    }
    ASSERT_EQ(0, LoxarD_DriverOpen(&driver, 1));
    ASSERT_EQ(0, LoxarD_DriverRefreshConfiguration(driver));
    int32_t devices = 0;
    ASSERT_EQ(0, LoxarD_DriverGetDeviceCount(driver, &devices));
    ASSERT_EQ(1, devices);
    ASSERT_EQ(0, LoxarD_DeviceOpen(driver, 0, 0, &device));
  }

  // Both units: ADC0 and ADC1 read DAC0 and DAC1, one entry per frame.
  void InitializeLoopBack(int32_t interval) {
    // Every unit gets one entry of ADC0/ADC1 against DAC0/DAC1 at `interval`, with the last two
    // arguments 0.
    for (int32_t u = 0; u < device->GetUnitCount(); ++u)
      ASSERT_EQ(0, LoxarD_ContinuousInitialize(device, u, 1, kAdc0, kAdc1, kDac0, kDac1, interval, 0, 0));
  }

  LoxarDDriver* driver = nullptr;
  LoxarDDeviceSessionClient* device = nullptr;
  std::vector<SimLoxarDUnit*> sims;
};

TEST_F(LoxarDTest, DriverAndDeviceHandles) {
  int32_t driver_version = -1, service_version = -1;
  char message[80];
  // Without a driver the version call reports driver 7, service 0 and the message "Service not
  // open". With a message length of 8 the text is cut to seven characters, "Service".
  LoxarD_DriverGetVersion(nullptr, &driver_version, &service_version, message, sizeof message);
  EXPECT_EQ(7, driver_version);
  EXPECT_EQ(0, service_version);
  EXPECT_STREQ("Service not open", message);
  LoxarD_DriverGetVersion(nullptr, &driver_version, &service_version, message, 8);
  EXPECT_STREQ("Service", message);
  LoxarD_DriverClose(nullptr);
  LoxarD_DeviceClose(nullptr);

  OpenDevice(2);
  // Once open, the service version reads 8, the version Connect accepts, and the message is empty.
  LoxarD_DriverGetVersion(driver, &driver_version, &service_version, message, sizeof message);
  EXPECT_EQ(8, service_version);
  EXPECT_STREQ("", message);
  int32_t status = -1;
  char serial[80];
  // While the device is open its status is 1. Index 1 is out of range (25), a second open of index
  // 0 returns 6 and leaves `second` null, and a connect to index 3 also returns 25.
  EXPECT_EQ(0, LoxarD_DeviceGetConfiguration(driver, 0, &status, serial, sizeof serial));
  EXPECT_EQ(1, status);
  EXPECT_STREQ("S", serial);
  EXPECT_EQ(25, LoxarD_DeviceGetConfiguration(driver, 1, &status, serial, sizeof serial));
  LoxarDDeviceSessionClient* second = nullptr;
  EXPECT_EQ(6, LoxarD_DeviceOpen(driver, 0, 0, &second));
  EXPECT_EQ(nullptr, second);
  EXPECT_EQ(25, LoxarD_DeviceConnect(driver, 3, &second));
  int32_t count = 0;
  // The unit count comes back as the call's return value, 2 here, and not only through `count`.
  EXPECT_EQ(2, LoxarD_DeviceGetUnitCount(device, &count));
  int32_t in = 0, out = 0;
  EXPECT_EQ(0, LoxarD_UnitGetConfiguration(device, 1, serial, sizeof serial, &in, &out));
  EXPECT_EQ(262144, out);
  double scale = 0, offset = 0;
  // Output scaling with 5 gives a scale of 0.000625, while input scaling with 10 is refused with
  // 22.
  EXPECT_EQ(0, LoxarD_UnitGetOutputScaling(device, 0, 5, &scale, &offset));
  EXPECT_EQ(0.000625, scale);
  EXPECT_EQ(22, LoxarD_UnitGetInputScaling(device, 0, 10, &scale, &offset));
  // Writing 5.0 on channel 1 reaches the simulator as 4095; channel 2 is refused with 22.
  EXPECT_EQ(0, LoxarD_ControlOutputWrite(device, 0, 1, 5.0));
  EXPECT_EQ(4095, sims[0]->With([](SimLoxarDModel& m) { return m.control_output[1]; }));
  EXPECT_EQ(22, LoxarD_ControlOutputWrite(device, 0, 2, 1.0));
  EXPECT_EQ(0, LoxarD_ServiceGetUnitStatus(driver, 0, 1, &status));
  EXPECT_EQ(0, status);
  int32_t firmware = 0, logic = 0;
  EXPECT_EQ(0, LoxarD_ServiceGetUnitHardware(driver, 0, 0, &firmware, &logic));
  EXPECT_EQ(3, firmware);

  // After the close the device status falls back to 0. `device` is set to null so that TearDown
  // does not close it a second time.
  LoxarD_DeviceClose(device);
  device = nullptr;
  EXPECT_EQ(0, LoxarD_DeviceGetConfiguration(driver, 0, &status, serial, sizeof serial));
  EXPECT_EQ(0, status);
}

TEST_F(LoxarDTest, DelaysWaitOnTheHostAboveSixteenMilliseconds) {
  FakeClock clock(100.0, 1e9);
  double t = ElapsedSeconds();
  // Even a zero system delay moves the fake clock by 1 ms.
  LoxarD_SystemDelay(0);
  EXPECT_DOUBLE_EQ(t + 0.001, ElapsedSeconds());
  SimLoxarDConfig config;
  config.timer_unit = 100;  // the unit's timer reaches 25.5 ms
  OpenDevice(1, config);
  t = ElapsedSeconds();
  // A 0.02 s unit delay is waited out on the host, though the unit's timer reaches 25.5 ms, so the
  // simulator records no delay ticks (-1). The 0.01 s delay goes to the unit as 100 ticks.
  EXPECT_EQ(0, LoxarD_UnitDelay(device, 0, 0.02));
  EXPECT_NEAR(t + 0.02, ElapsedSeconds(), 1e-9);
  EXPECT_EQ(-1, sims[0]->With([](SimLoxarDModel& m) { return m.last_delay_ticks; }));
  EXPECT_EQ(0, LoxarD_UnitDelay(device, 0, 0.01));
  EXPECT_EQ(100, sims[0]->With([](SimLoxarDModel& m) { return m.last_delay_ticks; }));
}

TEST_F(LoxarDTest, PulseLoopsOutputBackAndChecksItsCounts) {
  OpenDevice(1);
  std::vector<int16_t> dac0(5000), dac1(5000), adc0(5000), adc1(5000);
  for (int32_t i = 0; i < 5000; ++i) {
    // Ramps that stay inside int16: dac0 runs from -17000 to 4999 × 7 - 17000 = 17993, and dac1
    // from 9000 down to -5997.
    dac0[i] = static_cast<int16_t>(i * 7 - 17000);
    dac1[i] = static_cast<int16_t>(9000 - i * 3);
  }
  int16_t* out[2] = {dac0.data(), dac1.data()};
  int16_t* in[2] = {adc0.data(), adc1.data()};
  ASSERT_EQ(0, LoxarD_Pulse(device, 0, 1, kAdc0, kAdc1, kDac0, kDac1, 1, 5000, out, 5000, in));
  EXPECT_EQ(dac0, adc0);
  EXPECT_EQ(dac1, adc1);

  int32_t ring = device->GetUnitBuffer(0)->GetInputBufferFrames();  // 131072 two-sample frames
  struct Case {
    const char* what;
    int32_t sequence_count, output_count, input_count;
    int32_t status;
  };
  // Every case selects both inputs. A zero input count is refused (40), yet the output-only pulse
  // below passes 0 and succeeds, so the zero-count check applies only when inputs are selected. A
  // read of `ring` frames is refused (43) because it overruns the ring.
  const Case cases[] = {
      {"no input count", 1, 10, 0, 40},
      {"no output count", 1, 0, 10, 41},
      {"input beyond the ring", 1, 10, ring + 4, 43},
      {"input plus the delay beyond the ring", 1, 10, ring, 43},
      {"output beyond the ring", 1, ring + 4, 10, 44},
      {"no sequence", 0, 10, 10, 28},
  };
  std::vector<int16_t> big0(ring + 4), big1(ring + 4);
  int16_t* big[2] = {big0.data(), big1.data()};
  // `big` serves as both the output and the input buffer in every case, and each case is expected
  // to fail.
  for (const Case& c : cases)
    EXPECT_EQ(c.status, LoxarD_Pulse(device, 0, c.sequence_count, kAdc0, kAdc1, kDac0, kDac1, 1, c.output_count, big,
                                     c.input_count, big))
        << c.what;

  // Output only: written, pulsed, nothing read.
  std::fill(adc0.begin(), adc0.end(), 1);
  ASSERT_EQ(0, LoxarD_Pulse(device, 0, 1, kNone, kNone, kDac0, kNone, 1, 100, out, 0, in));
  // The simulator's DAC holds the last sample sent, dac0[99].
  EXPECT_EQ(dac0[99], sims[0]->With([](SimLoxarDModel& m) { return m.dac[0]; }));
  EXPECT_EQ(1, adc0[0]);
}

TEST_F(LoxarDTest, ArmedDeviceRefusesSetUpPulseAndUnitCalls) {
  OpenDevice(1);
  InitializeLoopBack(10);
  ASSERT_EQ(0, LoxarD_ContinuousArm(device));
  EXPECT_TRUE(device->IsActive());
  int16_t* none[2] = {nullptr, nullptr};
  int32_t clipping = 0;
  char serial[16];
  int32_t in, out;
  EXPECT_EQ(4, LoxarD_ContinuousArm(device));
  // While armed, set-up, pulse and unit calls return 4. The clipping call with unit 7 also returns
  // 4, so the busy check comes before the unit index check.
  EXPECT_EQ(4, LoxarD_ContinuousInitialize(device, 0, 1, kAdc0, kAdc1, kDac0, kDac1, 10, 0, 0));
  EXPECT_EQ(4, LoxarD_Pulse(device, 0, 1, kAdc0, kAdc1, kDac0, kDac1, 1, 0, none, 0, none));
  EXPECT_EQ(4, LoxarD_UnitGetClipping(device, 7, &clipping));  // busy before the unit index
  EXPECT_EQ(4, LoxarD_UnitGetConfiguration(device, 0, serial, sizeof serial, &in, &out));
  EXPECT_EQ(4, LoxarD_UnitDelay(device, 0, 0.001));
  EXPECT_EQ(4, LoxarD_ControlOutputWrite(device, 0, 0, 0.0));
  EXPECT_EQ(0, LoxarD_ContinuousStop(device));
  EXPECT_FALSE(device->IsActive());
  EXPECT_EQ(0, LoxarD_ContinuousStop(device));  // twice is harmless
  // After the stop the same unit calls work again.
  EXPECT_EQ(0, LoxarD_UnitGetClipping(device, 0, &clipping));
}

// Ten seconds of continuous loop-back on two units, stepped by a fake clock
// in the worker's 80 ms periods: every input frame equals the output frame
// the unit put out at the same time.
TEST_F(LoxarDTest, ContinuousLoopBackMatchesFrameForFrame) {
  FakeClock clock(100.0, 1e9);
  // With auto-advance off, time moves only through AdvanceFakeClock, so each step is exactly one
  // 80 ms worker period.
  SetFakeClockAutoAdvance(false);
  OpenDevice(2);
  InitializeLoopBack(10);  // 50 us frames: 20000 per second
  // 20000 frames per second × 0.08 s = 1600 frames per step, and 125 steps × 0.08 s = 10 s. kLead,
  // 10000 frames (half a second of output), is written before the start.
  constexpr int32_t kFramesPerStep = 1600, kLead = 10000, kSteps = 125;
  auto value = [](int32_t unit, int32_t slot, int64_t frame) {
    // The sample a unit sends at `frame` in `slot`. The unit term makes the two units' streams
    // differ, and % 60000 - 30000 keeps values from -30000 to 29999.
    return static_cast<int16_t>((frame * (slot + 3) + unit * 1000) % 60000 - 30000);
  };
  int64_t written[2] = {0, 0}, read[2] = {0, 0};
  std::vector<int16_t> a(40000), b(40000);
  // Tops unit u's output up to `upto` frames written in total, capped by the free space in the
  // output buffer; it does nothing once there is no room or no shortfall.
  auto write = [&](int32_t u, int64_t upto) {
    int32_t free = device->GetUnitBuffer(u)->DataOutputGetWriteAvailable();
    int32_t n = static_cast<int32_t>(std::min<int64_t>(upto - written[u], free));
    if (n <= 0) return;
    for (int32_t i = 0; i < n; ++i) {
      a[i] = value(u, 0, written[u] + i);
      b[i] = value(u, 1, written[u] + i);
    }
    int16_t* data[2] = {a.data(), b.data()};
    LoxarD_ContinuousOutputWrite(device, u, n, data);
    written[u] += n;
  };
  ASSERT_EQ(0, LoxarD_ContinuousArm(device));
  for (int32_t u = 0; u < 2; ++u) write(u, kLead);
  ASSERT_EQ(0, LoxarD_ContinuousStart(device));
  int64_t mismatches = 0;
  for (int32_t step = 1; step <= kSteps; ++step) {
    AdvanceFakeClock(0.08);  // the worker wakes and polls
    for (int32_t u = 0; u < 2; ++u) {
      int32_t status = -1, clipping = -1, in = 0, out = 0;
      ASSERT_EQ(0, LoxarD_ContinuousGetUnitStatus(device, u, -1, &status, &clipping, &in, &out));
      ASSERT_EQ(0, status);
      if (in > 0) {
        int16_t* data[2] = {a.data(), b.data()};
        LoxarD_ContinuousInputRead(device, u, in, data);
        for (int32_t i = 0; i < in; ++i)
          if (a[i] != value(u, 0, read[u] + i) || b[i] != value(u, 1, read[u] + i)) ++mismatches;
        read[u] += in;
      }
      // After each read the output target grows by one step, keeping about kLead frames queued
      // ahead of the unit.
      write(u, int64_t(step) * kFramesPerStep + kLead);
    }
  }
  EXPECT_EQ(0, LoxarD_ContinuousStop(device));
  EXPECT_EQ(0, mismatches);
  // Each unit must deliver at least 125 × 1600 - 8 = 199992 frames.
  for (int32_t u = 0; u < 2; ++u) EXPECT_GE(read[u], kSteps * kFramesPerStep - 8) << u;
}

TEST_F(LoxarDTest, OverflowAndAVanishingUnitReachTheStatus) {
  FakeClock clock(100.0, 1e9);
  SetFakeClockAutoAdvance(false);
  OpenDevice(2);
  InitializeLoopBack(10);
  ASSERT_EQ(0, LoxarD_ContinuousArm(device));
  ASSERT_EQ(0, LoxarD_ContinuousStart(device));
  AdvanceFakeClock(0.08);
  int32_t status = -1, clipping = 0, in = 0, out = 0;
  // The overflow set on unit 0 surfaces as status 15 (the FIFO overflow code) on that unit only.
  sims[0]->With([](SimLoxarDModel& m) { m.overflow = true; });
  ASSERT_EQ(0, LoxarD_ContinuousGetUnitStatus(device, 0, -1, &status, &clipping, &in, &out));
  EXPECT_EQ(15, status);
  EXPECT_EQ(0, LoxarD_ContinuousGetUnitStatus(device, 1, -1, &status, &clipping, &in, &out));
  EXPECT_EQ(0, status);

  sims[1]->Unplug();
  AdvanceFakeClock(0.08);
  status = -1;
  // After the unplug, the unit's poll fails: the call returns 18 and leaves `status` at the -1 set
  // just before.
  EXPECT_EQ(18, LoxarD_ContinuousGetUnitStatus(device, 1, -1, &status, &clipping, &in, &out));
  EXPECT_EQ(-1, status);  // a failed poll fills nothing
  // A refresh frees the session under the worker's feet: its polls find no
  // session any more, and closing the handle afterwards is still clean.
  EXPECT_EQ(0, LoxarD_DriverRefreshConfiguration(driver));
  AdvanceFakeClock(0.08);
  // After the refresh, unit 0 reports 29 instead of a poll result.
  EXPECT_EQ(29, LoxarD_ContinuousGetUnitStatus(device, 0, -1, &status, &clipping, &in, &out));
  LoxarD_DeviceClose(device);
  device = nullptr;
}

TEST_F(LoxarDTest, ClippingKeepMaskZeroReportsOnceThenAccumulatesAfresh) {
  FakeClock clock(100.0, 1e9);
  SetFakeClockAutoAdvance(false);
  SimLoxarDConfig config;
  // Only the first 40 frames carry 30000, which reads back as 60000 and clips. At 50 us per frame,
  // 0.01 s covers 200 frames, so the first status call sees those 40 frames clip.
  config.gain = 2.0;  // DAC 30000 reads as 60000: clips on board 1
  OpenDevice(1, config);
  InitializeLoopBack(10);
  ASSERT_EQ(0, LoxarD_ContinuousArm(device));
  std::vector<int16_t> a(4000, 100), b(4000, 100);
  std::fill(a.begin(), a.begin() + 40, 30000);
  int16_t* data[2] = {a.data(), b.data()};
  LoxarD_ContinuousOutputWrite(device, 0, 4000, data);
  ASSERT_EQ(0, LoxarD_ContinuousStart(device));
  int32_t status, clipping = 0, in, out;
  AdvanceFakeClock(0.01);
  ASSERT_EQ(0, LoxarD_ContinuousGetUnitStatus(device, 0, 0, &status, &clipping, &in, &out));
  EXPECT_EQ(1, clipping);
  AdvanceFakeClock(0.01);
  // The next 200 frames are all 100 and do not clip. The 0 returned shows that the previous call
  // with keep mask 0 cleared the reported clipping.
  ASSERT_EQ(0, LoxarD_ContinuousGetUnitStatus(device, 0, 0, &status, &clipping, &in, &out));
  EXPECT_EQ(0, clipping);
}

// A stop while the worker sleeps its 80 ms period wakes it at once; the poll
// in flight, if any, ends first. The clock stands still meanwhile, so a
// worker that slept on would hold the stop until the watchdog below moved
// the clock past its period, which the test then reports.
TEST_F(LoxarDTest, StopWakesTheSleepingWorker) {
  FakeClock clock(100.0, 1e9);
  SetFakeClockAutoAdvance(false);
  OpenDevice(1);
  InitializeLoopBack(10);
  ASSERT_EQ(0, LoxarD_ContinuousArm(device));
  ASSERT_EQ(0, LoxarD_ContinuousStart(device));
  for (int32_t i = 0; i < 3; ++i) AdvanceFakeClock(0.08);  // a few polls
  std::atomic<bool> stopped{false}, nudged{false};
  std::thread watchdog([&] {
    // The watchdog waits on the real clock up to RealClockBound_Tests(2.0) seconds for the stop.
    // If the stop has still not returned, it sets `nudged` and advances the fake clock by a period
    // every 10 ms until the stop returns.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(RealClockBound_Tests(2.0));
    while (!stopped && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (!stopped) {
      nudged = true;
      AdvanceFakeClock(0.08);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const double t = ElapsedSeconds();
  EXPECT_EQ(0, LoxarD_ContinuousStop(device));
  stopped = true;
  watchdog.join();
  EXPECT_FALSE(nudged) << "the stop waited for the worker's period to run out";
  // The stop returned without the fake clock moving at all.
  EXPECT_EQ(t, ElapsedSeconds());
  EXPECT_FALSE(device->IsActive());
}

}  // namespace
