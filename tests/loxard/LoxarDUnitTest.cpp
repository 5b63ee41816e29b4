/*
 * Drives LoxarDUnit against the simulated units of SimUnitFixture. The tests cover the open, which
 * reads the identity and ends with a reset, and the status codes for missing, locked, silent,
 * malformed and failing units. They also cover control output volts, delays on the unit timer or
 * the host, clipping, service EEPROM and port E access, unplugging, and caller errors that end the
 * program. Each simulated unit records a trace of its addressed reads and writes; tests drain it
 * with TakeTrace or pick one address with Writes. Timed tests run under FakeClock and measure
 * ElapsedSeconds.
 */
#include "loxard/LoxarDUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "SimUnitFixture.h"
#include "core/ClockGuards.h"
#include "core/OSLayer.h"
#include "loxard/LoxarDTypes.h"

namespace {

class LoxarDUnitTest : public SimUnitFixture {
 protected:
  // A unit opened on a simulated unit of this configuration; the trace
  // starts afterwards.
  void Open(const SimLoxarDConfig& config = {}) {
    // Tracing starts only after the open, so later traces hold only the accesses the test itself
    // causes.
    sim = AddUnit("vol", config);
    ASSERT_EQ(0, unit.Open(sim->DataFile().c_str()));
    sim->SetTracing(true);
  }
  // Despite its name, this returns every traced access at the address, reads as well as writes,
  // and empties the trace.
  std::vector<SimLoxarDAccess> Writes(int64_t address) { return At(sim->TakeTrace(), address); }

  SimLoxarDUnit* sim = nullptr;
  // The unit shares the fixture's context with any other LoxarDUnit the test builds.
  LoxarDUnit unit{&context};
};

TEST_F(LoxarDUnitTest, OpenReadsTheIdentityAndResetsAcquisition) {
  SimLoxarDConfig config;
  config.unit_serial_number = "ABCDEFGHIJKLMN";
  config.device_serial_number = "RACK-2";
  config.unit_count = 2;
  config.unit_index = 1;
  config.input_fifo_size = 131072;
  config.output_fifo_size = 65536;
  config.firmware = 17;
  config.logic = 4;
  config.input_calibration_scale[8] = 0.25;
  config.input_calibration_offset[8] = -1.5;
  config.output_calibration_scale[4] = 2.0;
  sim = AddUnit("vol", config);
  // Here tracing starts before Open, so the trace covers the open itself.
  sim->SetTracing(true);
  ASSERT_EQ(0, unit.Open(sim->DataFile().c_str()));
  auto trace = sim->TakeTrace();
  ASSERT_FALSE(trace.empty());
  // The open's first access is at 0x800000, and its last is a write of 3 to 0xA00000.
  EXPECT_EQ(0x800000, trace.front().address);
  EXPECT_EQ(0xA00000, trace.back().address);  // the reset comes last
  EXPECT_TRUE(trace.back().write);
  EXPECT_EQ(3, trace.back().bytes[0]);

  EXPECT_EQ(0, unit.GetStatus());
  EXPECT_TRUE(unit.IsUnitPath(sim->DataFile().c_str()));
  EXPECT_EQ(1, unit.GetUnitIndex());
  EXPECT_EQ(2, unit.GetUnitCount());
  EXPECT_TRUE(unit.IsDeviceSerialNumber("RACK-2"));
  // The comparison is exact, so a prefix does not match.
  EXPECT_FALSE(unit.IsDeviceSerialNumber("RACK-"));
  char serial[32];
  unit.GetUnitSerialNumber(serial, sizeof serial);
  EXPECT_STREQ("ABCDEFGHIJKLMN", serial);
  // A target of size 4 holds 3 characters and the terminator.
  unit.GetUnitSerialNumber(serial, 4);
  EXPECT_STREQ("ABC", serial);
  unit.GetDeviceSerialNumber(serial, 5);
  EXPECT_STREQ("RACK", serial);
  int32_t in, out;
  unit.GetFIFODepth(&in, &out);
  EXPECT_EQ(131072, in);
  EXPECT_EQ(65536, out);
  int32_t firmware, logic;
  unit.ServiceGetHardware(&firmware, &logic);
  EXPECT_EQ(17, firmware);
  EXPECT_EQ(4, logic);

  double scale, offset;
  // Channels are one-based: input 9 reads config index 8 and output 5 reads index 4, while inputs
  // 0 and 10 and output 6 are rejected.
  EXPECT_EQ(0, unit.GetInputScaling(9, &scale, &offset));
  EXPECT_EQ(0.25, scale);
  EXPECT_EQ(-1.5, offset);
  EXPECT_EQ(0, unit.GetOutputScaling(5, &scale, &offset));
  EXPECT_EQ(2.0, scale);
  EXPECT_EQ(LoxarDStatus_InvalidChannel, unit.GetInputScaling(0, &scale, &offset));
  EXPECT_EQ(LoxarDStatus_InvalidChannel, unit.GetInputScaling(10, &scale, &offset));
  EXPECT_EQ(LoxarDStatus_InvalidChannel, unit.GetOutputScaling(6, &scale, &offset));
}

TEST_F(LoxarDUnitTest, UnreachableUnitsGive8) {
  // A path with no unit behind it cannot be opened.
  EXPECT_EQ(LoxarDStatus_UnitNotAccessible, unit.Open((root + "none/DAQM/Velnor/DATA").c_str()));
  Open();
  LoxarDUnit second(&context);
  // A second LoxarDUnit cannot open a file that another unit holds; after Close, the open
  // succeeds.
  EXPECT_EQ(LoxarDStatus_UnitNotAccessible, second.Open(sim->DataFile().c_str()));
  unit.Close();
  EXPECT_EQ(0, second.Open(sim->DataFile().c_str()));
}

TEST_F(LoxarDUnitTest, BadAnswersOpenWithANonZeroUnitStatus) {
  // A unit that does not answer reads as zeros; one that answers garbage
  // fails its checks. Neither hangs or fails the open.
  sim = AddUnit("vol");
  // A silent unit reads as zeros; the open still returns 0 and records the signature failure as
  // the unit status.
  sim->SetAnswering(false);
  EXPECT_EQ(0, unit.Open(sim->DataFile().c_str()));
  EXPECT_EQ(LoxarDUnit_SignatureMismatch, unit.GetStatus());

  // Clearing the units drops the earlier simulations before the next one is added.
  units.clear();
  SimLoxarDConfig config;
  config.unit_serial_number = "lower0000000";
  sim = AddUnit("vol2", config);
  EXPECT_EQ(0, unit.Open(sim->DataFile().c_str()));
  EXPECT_EQ(LoxarDUnit_SerialCharacter, unit.GetStatus());
  EXPECT_TRUE(unit.IsUnitPath(sim->DataFile().c_str()));

  config = SimLoxarDConfig{};
  // A length of 40 in the signature block makes the device information unreadable.
  config.device_information_length = 40;
  sim = AddUnit("vol3", config);
  EXPECT_EQ(0, unit.Open(sim->DataFile().c_str()));
  EXPECT_EQ(LoxarDUnit_DeviceInformationUnreadable, unit.GetStatus());
}

TEST_F(LoxarDUnitTest, TruncatedOrFailingUnitFileFailsTheOpen) {
  sim = AddUnit("vol");
  sim->SetAnswering(false);
  // A file cut to 100 bytes gives ReadIncomplete and leaves the file closed.
  ASSERT_EQ(0, truncate(sim->DataFile().c_str(), 100));
  EXPECT_EQ(LoxarDStatus_ReadIncomplete, unit.Open(sim->DataFile().c_str()));
  EXPECT_FALSE(unit.GetUnitCommand()->GetFile().IsOpen());

  sim->SetAnswering(true);
  // A read error at 0x600000 fails the open with FileIO and also sets the unit status.
  sim->InjectFault(SimLoxarDFault{false, 0x600000, SimLoxarDFaultKind::IOError, 1});
  EXPECT_EQ(LoxarDStatus_FileIO, unit.Open(sim->DataFile().c_str()));
  EXPECT_EQ(LoxarDUnit_DeviceInformationUnreadable, unit.GetStatus());
  // A short write at 0xA00000, the reset address, gives WriteIncomplete.
  sim->InjectFault(SimLoxarDFault{true, 0xA00000, SimLoxarDFaultKind::Short, 1});
  EXPECT_EQ(LoxarDStatus_WriteIncomplete, unit.Open(sim->DataFile().c_str()));
  // The failed opens left no lock behind.
  EXPECT_EQ(0, unit.Open(sim->DataFile().c_str()));
  EXPECT_EQ(0, unit.GetStatus());
}

TEST_F(LoxarDUnitTest, ControlOutputVolts) {
  Open();
  const struct {
    int32_t output;
    double volts;
    int32_t counts;
  } cases[] = {{0, 2.5, 2048}, {1, 5.0, 4095}, {0, 7.0, 4095}, {1, -1.0, 0}, {0, 0.001, 0}, {1, 1.0, 819}};
  for (const auto& c : cases) {
    ASSERT_EQ(0, unit.ControlWrite(c.output, c.volts));
    EXPECT_EQ(c.counts, sim->With([&](SimLoxarDModel& m) { return m.control_output[c.output]; })) << c.volts;
  }
  sim->TakeTrace();
  // A rejected channel sends nothing to the unit.
  EXPECT_EQ(LoxarDStatus_InvalidChannel, unit.ControlWrite(2, 1.0));
  EXPECT_TRUE(sim->TakeTrace().empty());
}

TEST_F(LoxarDUnitTest, ShortDelaysRunOnTheUnitTimer) {
  FakeClock clock(100.0, 1.0e9);
  SimLoxarDConfig config;
  config.timer_unit = 10;
  Open(config);
  const struct {
    double seconds;
    int32_t ticks;  // -1: waits on the host
  } cases[] = {{25e-6, 3}, {12e-6, 2}, {2.535e-3, 254}, {2.55e-3, -1}, {0.5, -1}};
  for (const auto& c : cases) {
    double before = ElapsedSeconds();
    ASSERT_EQ(0, unit.Delay(c.seconds));
    auto delays = Writes(0x1000000);
    if (c.ticks < 0) {
      EXPECT_TRUE(delays.empty()) << c.seconds;
    } else {
      ASSERT_EQ(1u, delays.size()) << c.seconds;
      EXPECT_EQ(uint32_t(c.ticks), Le32(delays[0].bytes, 0));
    }
    // The elapsed time covers the request whichever way the delay ran.
    EXPECT_GE(ElapsedSeconds() - before, c.seconds * 0.999) << c.seconds;
  }
}

TEST_F(LoxarDUnitTest, WithoutATimerUnitEveryDelayWaitsOnTheHost) {
  FakeClock clock(100.0, 1.0e9);
  SimLoxarDConfig config;
  config.timer_unit = 0;
  Open(config);
  double before = ElapsedSeconds();
  ASSERT_EQ(0, unit.Delay(1e-5));
  EXPECT_TRUE(Writes(0x1000000).empty());
  // The host wait takes at least 1 ms, so a 10 µs request costs 1 ms.
  EXPECT_NEAR(0.001, ElapsedSeconds() - before, 1e-9);  // the host waits at least 1 ms
  before = ElapsedSeconds();
  LoxarD_SystemDelay(0.0);
  EXPECT_NEAR(0.001, ElapsedSeconds() - before, 1e-9);
  before = ElapsedSeconds();
  LoxarD_SystemDelay(0.25);
  EXPECT_NEAR(0.25, ElapsedSeconds() - before, 1e-9);
}

TEST_F(LoxarDUnitTest, ClippingOfTheCell) {
  SimLoxarDConfig config;
  config.gain = 4.0;
  Open(config);
  // ADC1 reads DAC1 through the cell's gain of 4.
  int32_t in1[8] = {0}, in2[8] = {2}, out1[8] = {2}, out2[8] = {};
  LoxarDUnitStatus* s = unit.GetUnitStatus();
  ASSERT_EQ(0, s->SetupAcquisition(1, in1, in2, out1, out2, 1, 0));
  std::vector<uint8_t> out(4096 + 512), in(4096);
  // Through a gain of 4, 1000 reads back as 4000, while 10000 would be 40000 and is held at 32767.
  const int16_t samples[2] = {1000, 10000};  // the second clips at 4x
  std::memcpy(out.data() + 512, samples, sizeof samples);
  ASSERT_EQ(0, unit.GetUnitCommand()->Pulse(s, 2, out.data(), 3, in.data()));
  int16_t got[2];
  std::memcpy(got, in.data(), sizeof got);
  EXPECT_EQ(4000, got[0]);
  EXPECT_EQ(32767, got[1]);
  int32_t mask = -1;
  ASSERT_EQ(0, unit.GetClipping(&mask));
  EXPECT_EQ(0x01, mask);  // board 1 holds ADC0 and ADC1
  // A second read finds the mask empty.
  ASSERT_EQ(0, unit.GetClipping(&mask));
  EXPECT_EQ(0, mask);  // the unit reports clipping once

  sim->InjectFault(SimLoxarDFault{false, 0xA00000, SimLoxarDFaultKind::IOError, 1});
  mask = 77;
  EXPECT_EQ(LoxarDStatus_FileIO, unit.GetClipping(&mask));
  // On a failed read, the caller's mask is left untouched.
  EXPECT_EQ(77, mask);
}

TEST_F(LoxarDUnitTest, ServiceEEPROMAndPortE) {
  Open();
  uint8_t data[128];
  EXPECT_EQ(LoxarDStatus_EEPROMOffset, unit.ServiceEEPROMRead(0x3E20, 64, data));
  EXPECT_EQ(LoxarDStatus_EEPROMSize, unit.ServiceEEPROMRead(0x3E00, 100, data));
  EXPECT_EQ(LoxarDStatus_EEPROMOffset, unit.ServiceEEPROMWrite(0x10, 64, data));
  // None of the rejected calls reach the unit.
  EXPECT_TRUE(sim->TakeTrace().empty());

  for (int i = 0; i < 128; ++i) data[i] = uint8_t(255 - i);
  unit.ServiceUnlock(true);
  EXPECT_TRUE(sim->TakeTrace().empty());  // unlocking sends nothing by itself
  ASSERT_EQ(0, unit.ServiceEEPROMWrite(0x40, 128, data));
  unit.ServiceUnlock(false);
  uint8_t back[128];
  ASSERT_EQ(0, unit.ServiceEEPROMRead(0x40, 128, back));
  EXPECT_EQ(0, std::memcmp(data, back, 128));
  // The device information stays where it was.
  ASSERT_EQ(0, unit.ServiceEEPROMRead(0x3E00, 64, back));
  // The first byte is the default serial descriptor's length: 2 + 2 * 12 = 26.
  EXPECT_EQ(2 + 2 * 12, back[0]);

  sim->TakeTrace();
  ASSERT_EQ(0, unit.ServicePortEEnable(true));
  auto sizes = Writes(0x1200000);
  ASSERT_EQ(1u, sizes.size());
  // Enabling port E sends one record to 0x1200000, with its 32-bit and 16-bit fields zero and byte
  // 7 set to 1.
  EXPECT_EQ(0u, Le32(sizes[0].bytes, 0));
  EXPECT_EQ(0u, Le16(sizes[0].bytes, 4));
  EXPECT_EQ(1, sizes[0].bytes[7]);
  const uint8_t word[3] = {0xE1, 0xE2, 0xE3};
  ASSERT_EQ(0, unit.ServicePortEWrite(3, word));
  uint8_t read[3] = {};
  ASSERT_EQ(0, unit.ServicePortERead(3, read));
  EXPECT_EQ(0, std::memcmp(word, read, 3));
}

TEST_F(LoxarDUnitTest, UnpluggedUnitReports18) {
  Open();
  sim->Unplug();
  // Once the unit is unplugged, each kind of access fails with FileIO.
  EXPECT_EQ(LoxarDStatus_FileIO, unit.ControlWrite(0, 1.0));
  int32_t mask;
  EXPECT_EQ(LoxarDStatus_FileIO, unit.GetClipping(&mask));
  uint8_t data[64];
  EXPECT_EQ(LoxarDStatus_FileIO, unit.ServiceEEPROMRead(0, 64, data));
}

TEST(LoxarDUnitDeathTest, CallerErrorsStopTheProgram) {
  LoxarDGlobalContext context;
  LoxarDUnit unit(&context);
  uint8_t data[64];
  // These calls stop the program before any unit is opened, with the asserted condition in the
  // message.
  EXPECT_DEATH(unit.ServiceEEPROMRead(-64, 64, data), "offset >= 0");
  EXPECT_DEATH(unit.GetUnitSerialNumber(nullptr, 4), "target != nullptr");
}

}  // namespace
