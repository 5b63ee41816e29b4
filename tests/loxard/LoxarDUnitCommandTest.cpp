/*
 * Drives LoxarDUnitCommand against one simulated unit from SimUnitFixture and checks the sizes and
 * bytes of each traced transfer and the codes left in a LoxarDUnitStatus. Start opens the unit's
 * data file and reads both signatures before turning tracing on, so each trace holds only the
 * test's own accesses. Every command call takes the status object: it supplies the settings, such
 * as the acquisition entries, the sequence counter delay, port E and the EEPROM unlock, and it
 * receives the unit's identity and failure code. Tests that use a FakeClock advance the unit's
 * frame counter only through AdvanceFakeClock.
 */
#include "loxard/LoxarDUnitCommand.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "SimUnitFixture.h"
#include "core/ClockGuards.h"
#include "loxard/LoxarDTypes.h"
#include "loxard/LoxarDUnitStatus.h"

namespace {

class LoxarDUnitCommandTest : public SimUnitFixture {
 protected:
  // Opens the command channel on a unit of this configuration and reads
  // its identity; the trace starts afterwards.
  void Start(const SimLoxarDConfig& config = {}) {
    // The unit lives under root + "vol". DeviceInformationSpanFollowsTheSignature removes that
    // folder before each Start so that every case gets a fresh unit.
    sim = AddUnit("vol", config);
    ASSERT_EQ(0, command.Open(sim->DataFile().c_str()));
    ASSERT_EQ(0, command.CommandSignatureRead(&status));
    ASSERT_EQ(0, command.SignatureRead(&status));
    sim->SetTracing(true);
  }
  // One entry, input ADC0 and output DAC0 (loop-back in the simulator),
  // one tick per frame unless an interval is given.
  void LoopBack(int32_t interval = 1, int32_t trigger = 0) {
    int32_t in1[8] = {1}, in2[8] = {}, out1[8] = {1}, out2[8] = {};
    ASSERT_EQ(0, status.SetupAcquisition(1, in1, in2, out1, out2, interval, trigger));
  }

  SimLoxarDUnit* sim = nullptr;
  // The command is built on the fixture's context, which also owns the data logger that
  // PortEAndLogging opens.
  LoxarDUnitCommand command{&context};
  LoxarDUnitStatus status;
};

TEST_F(LoxarDUnitCommandTest, IdentityOfTheSimulatedUnit) {
  SimLoxarDConfig config;
  config.unit_serial_number = "LX42ABC0099";
  // The serial is built in two steps and must read back whole, "LX42ABC0099Z".
  config.unit_serial_number += "Z";
  config.unit_index = 1;
  config.unit_count = 2;
  config.input_calibration_offset[3] = -9.5;
  Start(config);
  EXPECT_EQ(0, status.status);
  // The timer unit 5, the location 0x3E00 and device serial "LXD0001" come from the simulator's
  // defaults, since the config sets none of them.
  EXPECT_EQ(5, status.timer_unit);
  EXPECT_EQ(0x3E00, status.device_information_location);
  EXPECT_STREQ("LX42ABC0099Z", status.unit_serial_number);
  EXPECT_STREQ("LXD0001", status.device_serial_number);
  EXPECT_EQ(1, status.unit_index);
  EXPECT_EQ(-9.5, status.input_calibration_offset[3]);
  EXPECT_TRUE(command.IsUnitPath(sim->DataFile().c_str()));
}

TEST_F(LoxarDUnitCommandTest, ControlOutputBlock) {
  Start();
  EXPECT_EQ(0, command.ControlWrite(&status, 1, 4095));
  EXPECT_EQ(0, command.ControlWrite(&status, 0, 0x123));
  // Channel 2 is refused before any transfer, so the trace holds only two 4096-byte writes.
  EXPECT_EQ(LoxarDStatus_InvalidChannel, command.ControlWrite(&status, 2, 1));
  auto writes = At(sim->TakeTrace(), 0xE00000);
  ASSERT_EQ(2u, writes.size());
  EXPECT_EQ(4096, writes[0].size);
  EXPECT_EQ((std::vector<uint8_t>{0x1F, 0xFF, 0x00, 0x00}), std::vector<uint8_t>(writes[0].bytes.begin(), writes[0].bytes.begin() + 4));
  // The 16-bit word goes high byte first, and channel 1 adds 0x1000: 4095 on channel 1 gives
  // 0x1FFF, and 0x123 on channel 0 gives 0x0123.
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0x23, 0x00, 0x00}), std::vector<uint8_t>(writes[1].bytes.begin(), writes[1].bytes.begin() + 4));
  EXPECT_EQ(0x123, sim->With([](SimLoxarDModel& m) { return m.control_output[0]; }));
  EXPECT_EQ(4095, sim->With([](SimLoxarDModel& m) { return m.control_output[1]; }));
}

TEST_F(LoxarDUnitCommandTest, SettingsBlockLayout) {
  Start();
  int32_t in1[8] = {1, 3, 0}, in2[8] = {0, 0, 2}, out1[8] = {2, 0, 0}, out2[8] = {0, 0, 0};
  ASSERT_EQ(0, status.SetupAcquisition(3, in1, in2, out1, out2, 10, 0));
  uint8_t block[512];
  // The 0xAA fill shows which bytes the call writes.
  std::memset(block, 0xAA, sizeof block);
  EXPECT_EQ(0, command.AcquisitionSettings(&status, block, 7, 5));
  std::vector<uint8_t> b(block, block + 512);
  // 5 × 3 × 2 and 7 × 1 × 2: there are three entries, and only entry 1 selects an output.
  EXPECT_EQ(5u * 3 * 2, Le32(b, 0));
  EXPECT_EQ(7u * 1 * 2, Le32(b, 4));
  EXPECT_EQ(8u, Le16(b, 8));  // 10 - 3 + 1
  for (int off = 10; off < 20; off += 2) EXPECT_EQ(0xFFFFu, Le16(b, off)) << off;
  // Eight 16-bit slots run from offset 10 to 25. The five unused slots read 0xFFFF, and the three
  // entries fill the last three slots in reverse order.
  EXPECT_EQ(0x7720u, Le16(b, 20));  // entry 3
  EXPECT_EQ(0x7705u, Le16(b, 22));  // entry 2
  EXPECT_EQ(0x7104u, Le16(b, 24));  // entry 1
  EXPECT_EQ(7u, Le32(b, 26));
  EXPECT_EQ(0u, Le32(b, 30));
  EXPECT_EQ(0x12, b[34]);
}

TEST_F(LoxarDUnitCommandTest, PulseWriteAndReadSizes) {
  Start();
  int32_t in1[8] = {1}, in2[8] = {2}, out1[8] = {1}, out2[8] = {2};
  ASSERT_EQ(0, status.SetupAcquisition(1, in1, in2, out1, out2, 1, 0));
  std::vector<uint8_t> out(512 + 8192), in(8192);
  struct Case {
    int32_t write_frames, read_frames;
    int64_t write_size, read_size;  // read_size 0: no read
  } cases[] = {
      {10, 3, 4096, 4096},
      {0, 3, 512, 4096},
      {10, 0, 4096, 0},
      {1024, 1024, 8192, 4096},  // 512 + 4096 bytes of samples; 4096 bytes to read, not 8192
      {1025, 1025, 8192, 8192},
  };
  // Every size is rounded up to a multiple of 4096, except that an empty write is just 512 bytes.
  // With two inputs and two outputs, 10 frames write 512 + 40 bytes, which becomes 4096; 1024
  // frames write 512 + 4096, which becomes 8192. The read for 1024 frames is exactly 4096, and
  // 1025 frames need 4100, which becomes 8192.
  for (const Case& c : cases) {
    EXPECT_EQ(0, command.Pulse(&status, c.write_frames, out.data(), c.read_frames, in.data()));
    auto trace = sim->TakeTrace();
    auto writes = At(trace, 0x200000);
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(c.write_size, writes[0].size) << c.write_frames;
    auto reads = At(trace, 0x400000);
    ASSERT_EQ(c.read_size ? 1u : 0u, reads.size()) << c.read_frames;
    if (c.read_size) {
      EXPECT_EQ(c.read_size, reads[0].size);
    }
    // No access other than this one write and at most one read is traced.
    EXPECT_EQ(trace.size(), writes.size() + reads.size());
  }
}

TEST_F(LoxarDUnitCommandTest, PulseLoopsOutputBackToInput) {
  Start();
  LoopBack();
  std::vector<uint8_t> out(512 + 4096), in(4096);
  const int16_t samples[6] = {100, -200, 300, 32767, -32768, 7};
  // The samples go after the first 512 bytes, where the pulse's output data starts.
  std::memcpy(out.data() + 512, samples, sizeof samples);
  // The unit runs one frame more than wanted for its sequence counter delay.
  ASSERT_EQ(0, command.Pulse(&status, 6, out.data(), 6 + status.sequence_counter_delay, in.data()));
  int16_t got[6];
  std::memcpy(got, in.data(), sizeof got);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(samples[i], got[i]) << i;
}

TEST_F(LoxarDUnitCommandTest, EEPROMReadSendsOneAddressPerBlock) {
  Start();
  uint8_t data[128];
  // 128 bytes are read as two 64-byte blocks, each preceded by its own address, 0x3E00 and then
  // 0x3E40, with one data read per block.
  ASSERT_EQ(0, command.EEPROMRead(&status, 0x3E00, 128, data));
  auto trace = sim->TakeTrace();
  auto sizes = At(trace, 0x1200000);
  ASSERT_EQ(2u, sizes.size());
  EXPECT_EQ(0u, Le32(sizes[0].bytes, 0));
  EXPECT_EQ(0x3E00u, Le16(sizes[0].bytes, 4));
  EXPECT_EQ(0x3E40u, Le16(sizes[1].bytes, 4));
  EXPECT_EQ(2u, At(trace, 0x600000).size());
  std::vector<uint8_t> expected = sim->With([](SimLoxarDModel& m) {
    return std::vector<uint8_t>(m.eeprom + 0x3E00, m.eeprom + 0x3E80);
  });
  EXPECT_EQ(expected, std::vector<uint8_t>(data, data + 128));
}

TEST_F(LoxarDUnitCommandTest, EEPROMWriteNeedsTheUnlockFlag) {
  Start();
  uint8_t data[64];
  for (int i = 0; i < 64; ++i) data[i] = uint8_t(i + 1);
  // Without the unlock the call still returns 0, but the simulator counts one refused write. The
  // trace keeps both attempts: byte 6 is 0 before SetupUnlock(true) and 1 after it.
  ASSERT_EQ(0, command.EEPROMWrite(&status, 0x100, 64, data));
  EXPECT_EQ(1, sim->With([](SimLoxarDModel& m) { return m.eeprom_writes_refused; }));
  status.SetupUnlock(true);
  ASSERT_EQ(0, command.EEPROMWrite(&status, 0x100, 64, data));
  auto sizes = At(sim->TakeTrace(), 0x1200000);
  ASSERT_EQ(2u, sizes.size());
  EXPECT_EQ(0, sizes[0].bytes[6]);
  EXPECT_EQ(1, sizes[1].bytes[6]);
  uint8_t back[64];
  ASSERT_EQ(0, command.EEPROMRead(&status, 0x100, 64, back));
  EXPECT_EQ(0, std::memcmp(data, back, 64));
}

// With a mismatched signature the status stays LoxarDUnit_SignatureMismatch through repeated
// reads, and the only traced access is the signature read, so no device information is read.
TEST_F(LoxarDUnitCommandTest, SignatureMismatchLeavesStatus2AndReadsNoDeviceInformation) {
  SimLoxarDConfig config;
  config.signature = "VLNX";
  Start(config);
  EXPECT_EQ(LoxarDUnit_SignatureMismatch, status.status);
  EXPECT_EQ(0, command.CommandSignatureRead(&status));
  EXPECT_EQ(LoxarDUnit_SignatureMismatch, status.status);
  EXPECT_EQ(0, command.SignatureRead(&status));
  EXPECT_EQ(LoxarDUnit_SignatureMismatch, status.status);
  EXPECT_EQ(1u, sim->TakeTrace().size());  // the signature read only
}

TEST_F(LoxarDUnitCommandTest, DeviceInformationSpanFollowsTheSignature) {
  struct Case {
    int32_t location, length;
    size_t blocks;
    int64_t first;
    int32_t status;
  } cases[] = {
      {0x3E00, 600, 8, 0x3E00, 0},   // at most 512 bytes
      {0x3E10, 512, 8, 0x3E00, 4},   // low bits of the location cleared: the image starts 16 bytes in
      {0x3E00, 100, 1, 0x3E00, 12},  // one block; the rest decodes as zeros: unit count 0
      {0x3E00, 63, 0, 0, 3},         // nothing to read
  };
  // Each case resets the fixture: it clears the units, closes the command and removes the folder,
  // so Start mounts a fresh unit with this case's configuration. status.status is set to 0 so the
  // read under test decides the code. Eight blocks of 64 bytes make up the 512-byte cap.
  for (const Case& c : cases) {
    SimLoxarDConfig config;
    config.device_information_location = c.location;
    config.device_information_length = c.length;
    units.clear();
    sim = nullptr;
    command.Close();
    std::error_code ec;
    std::filesystem::remove_all(root + "vol", ec);
    Start(config);
    status.status = 0;
    ASSERT_EQ(0, command.CommandSignatureRead(&status));
    sim->TakeTrace();
    EXPECT_EQ(0, command.SignatureRead(&status));
    EXPECT_EQ(c.status, status.status) << c.length;
    auto sizes = At(sim->TakeTrace(), 0x1200000);
    ASSERT_EQ(c.blocks, sizes.size()) << c.length;
    if (c.blocks) {
      EXPECT_EQ(uint32_t(c.first), Le16(sizes[0].bytes, 4));
    }
  }
}

TEST_F(LoxarDUnitCommandTest, AccessFailuresSetTheUnitStatusCode) {
  Start();
  sim->InjectFault(SimLoxarDFault{false, 0x800000, SimLoxarDFaultKind::IOError, 1});
  // A failed signature read returns FileIO and marks the signature unreadable. A short device
  // information read returns ReadIncomplete and marks that information unreadable. A short write
  // of the address block fails the EEPROM read before any data read happens.
  EXPECT_EQ(LoxarDStatus_FileIO, command.CommandSignatureRead(&status));
  EXPECT_EQ(LoxarDUnit_SignatureUnreadable, status.status);
  ASSERT_EQ(0, command.CommandSignatureRead(&status));
  sim->InjectFault(SimLoxarDFault{false, 0x600000, SimLoxarDFaultKind::Short, 1});
  EXPECT_EQ(LoxarDStatus_ReadIncomplete, command.SignatureRead(&status));
  EXPECT_EQ(LoxarDUnit_DeviceInformationUnreadable, status.status);
  sim->TakeTrace();
  sim->InjectFault(SimLoxarDFault{true, 0x1200000, SimLoxarDFaultKind::Short, 1});
  uint8_t data[64];
  EXPECT_EQ(LoxarDStatus_WriteIncomplete, command.EEPROMRead(&status, 0, 64, data));
  EXPECT_TRUE(At(sim->TakeTrace(), 0x600000).empty());
}

TEST_F(LoxarDUnitCommandTest, ContinuousLoopBackOnTheFrameClock) {
  FakeClock clock(100.0, 1.0e9);
  Start();
  LoopBack(2);  // 10 us per frame
  ASSERT_EQ(0, command.ContinuousInitialize(&status));
  std::vector<int16_t> out(2048);
  for (int i = 0; i < 2048; ++i) out[i] = int16_t(i * 3 - 1000);
  // 2048 frames of output, 4096 bytes, are queued before the start.
  ASSERT_EQ(0, command.SetDataTransferSize(&status, 4096, 0));
  ASSERT_EQ(0, command.FIFOWrite(&status, 4096, 4096, reinterpret_cast<uint8_t*>(out.data())));
  ASSERT_EQ(0, command.ContinuousStart(&status));

  uint64_t count;
  uint8_t reg, clip;
  ASSERT_EQ(0, command.ContinuousStatus(&status, &count, &reg, &clip));
  EXPECT_EQ(0u, count);
  AdvanceFakeClock(1000 * 10e-6);
  ASSERT_EQ(0, command.ContinuousStatus(&status, &count, &reg, &clip));
  EXPECT_EQ(1000u, count);
  EXPECT_EQ(0x04, reg);  // running, no underflow, no overflow

  // The input FIFO holds the frames the count reports, less the delay.
  std::vector<int16_t> in(2048, 0x5555);
  // Worked example: 1000 frames counted less the sequence counter delay gives the frames in the
  // input FIFO, at 2 bytes each for the single ADC0 entry.
  int32_t bytes = int32_t(count - status.sequence_counter_delay) * 2;
  ASSERT_EQ(0, command.SetDataTransferSize(&status, bytes, 0));
  ASSERT_EQ(0, command.FIFORead(&status, bytes, 4096, reinterpret_cast<uint8_t*>(in.data())));
  // Loop-back means each frame read equals the one written at the same position.
  for (int i = 0; i < bytes / 2; ++i) ASSERT_EQ(out[i], in[i]) << i;

  // Output runs out after 2048 frames; input overflows once the FIFO is full.
  AdvanceFakeClock(300000 * 10e-6);
  ASSERT_EQ(0, command.ContinuousStatus(&status, &count, &reg, &clip));
  EXPECT_EQ(301000u, count);
  // After 300000 more frames the count is 301000. The output ran dry after its 2048 frames and the
  // input FIFO filled, so both flags join the running bit.
  EXPECT_EQ(0x07, reg);
  ASSERT_EQ(0, command.ContinuousStop(&status));
  AdvanceFakeClock(1.0);
  ASSERT_EQ(0, command.ContinuousStatus(&status, &count, &reg, &clip));
  EXPECT_EQ(301000u, count);
  // After the stop the count stays frozen at 301000 even as a second passes, and the running bit
  // is cleared: 0x07 becomes 0x03.
  EXPECT_EQ(0x03, reg);
}

TEST_F(LoxarDUnitCommandTest, ExternalTriggerStartsTheFrameClock) {
  FakeClock clock(100.0, 1.0e9);
  Start();
  LoopBack(20, 1);  // 100 us per frame, external trigger
  ASSERT_EQ(0, command.ContinuousInitialize(&status));
  ASSERT_EQ(0, command.ContinuousStart(&status));
  uint64_t count;
  uint8_t reg, clip;
  AdvanceFakeClock(0.5);
  ASSERT_EQ(0, command.ContinuousStatus(&status, &count, &reg, &clip));
  // Without the trigger, half a second passes with no frames and the register at 0.
  EXPECT_EQ(0u, count);
  EXPECT_EQ(0x00, reg);
  sim->ExternalTrigger();
  AdvanceFakeClock(0.01);
  ASSERT_EQ(0, command.ContinuousStatus(&status, &count, &reg, &clip));
  // At 100 us per frame, 0.01 s after the trigger gives 100 frames.
  EXPECT_EQ(100u, count);
  EXPECT_EQ(0x0D, reg);  // running after the trigger; the output has nothing to send
}

TEST_F(LoxarDUnitCommandTest, PortEAndLogging) {
  Start();
  std::string log = root + "log.html";
  ASSERT_EQ(0, context.GetDataLogger()->Open(log.c_str()));
  // Logging needs an open file and an enable, both done before the calls whose entries are checked
  // below.
  context.EnableLogging();
  status.SetupPortE(true);
  ASSERT_EQ(0, command.SetDataTransferSize(&status, 0, 0));
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(0, command.PortEWrite(&status, 5, bytes));
  uint8_t back[5] = {};
  ASSERT_EQ(0, command.PortERead(&status, 5, back));
  EXPECT_EQ(0, std::memcmp(bytes, back, 5));
  ASSERT_EQ(0, command.ControlWrite(&status, 1, 2048));
  context.GetDataLogger()->Close();
  std::ifstream f(log, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(std::string::npos, text.find("<li><em>port E enabled</em></li>"));
  EXPECT_NE(std::string::npos, text.find("Port E write transfer size 5 bytes"));
  // Value 2048 on channel 1 is logged as 6144, which is 0x1000 + 0x800, the same encoding as
  // ControlOutputBlock's bytes.
  EXPECT_NE(std::string::npos, text.find("<p>Device LXD0001 unit 0 Control write: value 6144</p>"));
}

}  // namespace
