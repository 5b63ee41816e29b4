// The simulated LoxarD unit's firmware model, fed the unit's wire blocks
// byte by byte (independently of the driver that normally writes them).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/PClock.h"
#include "platform/loxard/SimLoxarDProtocol.h"

namespace {

double fakeNow = 0;
double FakeNow() { return fakeNow; }

// Puts the platform clock on a variable the test sets.
struct FakePlatformClock {
  FakePlatformClock() : now(Now_PClock) { Now_PClock = FakeNow; }
  ~FakePlatformClock() { Now_PClock = now; }
  NowProc_PClock now;
};

std::vector<uint8_t> Block(std::initializer_list<int> bytes, size_t size = 4096) {
  std::vector<uint8_t> b(size, 0);
  size_t i = 0;
  for (int v : bytes) b[i++] = uint8_t(v);
  return b;
}

std::vector<uint8_t> Read(SimLoxarDModel& m, int64_t address, size_t size = 4096) {
  std::vector<uint8_t> b(size);
  EXPECT_TRUE(m.Answer(address, b.data(), int64_t(size)));
  return b;
}

void Write(SimLoxarDModel& m, int64_t address, const std::vector<uint8_t>& b) {
  m.Written(address, b.data(), int64_t(b.size()));
}

TEST(SimLoxarDTest, SignatureAndDeviceInformation) {
  SimLoxarDConfig c;
  c.unit_serial_number = "AB12CD34EF567";
  c.device_information_location = 0x3E00;
  c.timer_unit = 10;
  c.firmware = 0x21;
  c.logic = 0x07;
  SimLoxarDModel m(c);
  auto sig = Read(m, 0x800000);
  EXPECT_EQ(Block({'V', 'L', 'N', 'R', 0x00, 0x3E, 0x00, 0x02, 0x0A, 0x00, 0x21, 0x07}), sig);

  // Data transfer size: no FIFO bytes, EEPROM address 0x3E00.
  Write(m, 0x1200000, Block({0, 0, 0, 0, 0x00, 0x3E, 0, 0}));
  auto eeprom = Read(m, 0x600000);
  EXPECT_EQ(28, eeprom[0]);  // 13 characters
  EXPECT_EQ(3, eeprom[1]);
  EXPECT_EQ('A', eeprom[2]);
  EXPECT_EQ(0, eeprom[3]);
  EXPECT_EQ('7', eeprom[26]);
  // The next block: device serial number at image offset 32.
  Write(m, 0x1200000, Block({0, 0, 0, 0, 0x20, 0x3E, 0, 0}));
  eeprom = Read(m, 0x600000);
  EXPECT_EQ(0, std::memcmp(eeprom.data(), "LXD0001", 8));
  EXPECT_EQ(std::vector<uint8_t>(4096 - 64, 0), std::vector<uint8_t>(eeprom.begin() + 64, eeprom.end()));
}

TEST(SimLoxarDTest, EEPROMWritesNeedTheUnlockByte) {
  SimLoxarDModel m(SimLoxarDConfig{});
  std::vector<uint8_t> data = Block({1, 2, 3, 4});
  Write(m, 0x1200000, Block({0, 0, 0, 0, 0x80, 0x00, 0, 0}));
  Write(m, 0x600000, data);
  EXPECT_EQ(1, m.eeprom_writes_refused);
  EXPECT_EQ(0xFF, m.eeprom[0x80]);
  Write(m, 0x1200000, Block({0, 0, 0, 0, 0x80, 0x00, 1, 0}));
  Write(m, 0x600000, data);
  EXPECT_EQ(4, m.eeprom[0x83]);
  EXPECT_EQ(0, m.eeprom[0x84]);
}

TEST(SimLoxarDTest, ControlOutputDelayAndPortE) {
  SimLoxarDModel m(SimLoxarDConfig{});
  Write(m, 0xE00000, Block({0x1F, 0xFF, 0x00, 0x00}));
  Write(m, 0xE00000, Block({0x08, 0x00, 0x00, 0x00}));
  EXPECT_EQ(2048, m.control_output[0]);
  EXPECT_EQ(4095, m.control_output[1]);
  Write(m, 0x1000000, Block({3, 0, 0, 0}));
  EXPECT_EQ(3, m.last_delay_ticks);
  // Port E answers only while enabled by the transfer-size block.
  Write(m, 0x1400000, Block({9, 8, 7}, 3));
  EXPECT_EQ(Block({0, 0, 0}, 3), Read(m, 0x1400000, 3));
  Write(m, 0x1200000, Block({0, 0, 0, 0, 0, 0, 0, 1}));
  Write(m, 0x1400000, Block({9, 8, 7}, 3));
  EXPECT_EQ(Block({9, 8, 7}, 3), Read(m, 0x1400000, 3));
}

TEST(SimLoxarDTest, PulseOfTwoEntries) {
  SimLoxarDModel m(SimLoxarDConfig{});  // sequence counter delay 1
  // Entry 1: ADC0 + ADC1 in, DAC0 + DAC1 out (0x1004 | 0x20); entry 2:
  // nothing in or out (0x7700). Read 3 frames (+1), write 3 frames.
  std::vector<uint8_t> b = Block({16, 0, 0, 0, 12, 0, 0, 0, 0, 0}, 4096);
  for (int off = 10; off < 22; ++off) b[off] = 0xFF;
  b[22] = 0x00, b[23] = 0x77;
  b[24] = 0x24, b[25] = 0x10;
  b[26] = 4;
  b[34] = 0x02;
  const int16_t out[6] = {10, 20, 30, 40, 50, 60};
  std::memcpy(&b[512], out, sizeof out);
  Write(m, 0x200000, b);
  EXPECT_EQ(4u, m.frames);
  auto in = Read(m, 0x400000);
  int16_t got[8];
  std::memcpy(got, in.data(), sizeof got);
  // ADC0 reads DAC0, ADC1 reads DAC1; the fourth frame is held back.
  const int16_t expected[8] = {10, 20, 30, 40, 50, 60, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], got[i]) << i;
}

TEST(SimLoxarDTest, ContinuousFramesUnderflowAndOverflow) {
  FakePlatformClock clock;
  fakeNow = 10.0;
  SimLoxarDConfig c;
  c.input_fifo_size = 8;
  c.sequence_counter_delay = 2;
  SimLoxarDModel m(c);
  // One entry ADC2 in, DAC2 out (0x7205), frame interval 4 with the counter
  // enabled: 1 + 3 ticks = 20 us per frame.
  std::vector<uint8_t> s = Block({0, 0, 0, 0, 0, 0, 0, 0, 4, 0});
  for (int off = 10; off < 24; ++off) s[off] = 0xFF;
  s[24] = 0x05, s[25] = 0x72;
  s[34] = 0x12;
  Write(m, 0xC00000, s);
  Write(m, 0x1200000, Block({8, 0, 0, 0}));
  Write(m, 0x400000, Block({1, 0, 2, 0, 3, 0, 4, 0, 99, 0}));  // 4 samples announced
  Write(m, 0xA00000, Block({1, 0x12}));
  fakeNow += 3 * 20e-6;
  auto st = Read(m, 0xA00000);
  EXPECT_EQ(Block({3, 0, 0, 0, 0, 0, 0, 0, 0x04, 0}), st);
  Write(m, 0x1200000, Block({2, 0, 0, 0}));
  auto in = Read(m, 0x400000);
  EXPECT_EQ(Block({1, 0}), in);  // one frame in the FIFO (3 run, 2 held back); only 2 bytes asked
  fakeNow += 20 * 20e-6;
  st = Read(m, 0xA00000);
  EXPECT_EQ(23, st[0]);
  EXPECT_EQ(0x07, st[8]);  // output ran dry after 4 frames, 8 samples overflowed the input FIFO
  Write(m, 0xA00000, Block({2, 0x12}));
  EXPECT_EQ(0x03, Read(m, 0xA00000)[8]);
  Write(m, 0xA00000, Block({3, 0}));
  EXPECT_EQ(Block({}), Read(m, 0xA00000));
}

}  // namespace
