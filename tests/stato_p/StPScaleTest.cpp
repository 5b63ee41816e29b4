// The Stato P calibration record: defaults, the byte-exact 1024-byte image,
// and its way through the simulated head EEPROM (pages 4 to 7, chip select
// by bit 0 of register 32, data-out on the status channel).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "StatoPFixture.h"
#include "core/Bytes.h"
#include "daq/Tanq.h"
#include "daq/VelnorEEPROM.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoPHeadApi.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPScale.h"

namespace {

// Packs a record into a zeroed buffer of kImageSize_StPScale bytes. The Bytes procs are pointed at
// the buffer in pack mode, the record is processed, and the procs are returned to copy mode with
// no buffer before the vector is handed back.
std::vector<uint8_t> Pack(StatoPScale r) {
  std::vector<uint8_t> image(kImageSize_StPScale, 0);
  InitProcs_Bytes(image.data(), PackMode_Bytes);
  // The processing call sets Checksum and ByteOrder on the record it is given (the byte-exact test
  // checks both). Taking r by value leaves the caller's record as it was.
  ProcessScaleRecord_StPScale(r, image.data(), true);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  return image;
}

// A record whose every field holds its own value, so a field at the wrong
// offset or in the wrong order shows in the image.
StatoPScale Distinct() {
  StatoPScale r;
  // Zeroing first makes every byte outside the set fields zero, including string tails and
  // padding, so two packs of equal records compare equal.
  std::memset(&r, 0, sizeof r);
  // Eight bytes, so the terminator of the seven-letter signature is copied too.
  std::memcpy(r.Signature, "SPSCALE", 8);
  // Sixteen characters fill the field exactly and leave no terminator.
  std::memcpy(r.CalibrationDate, "12.12.2026 08:10", 16);
  std::memcpy(r.SerialNumber, "420017", 7);
  // Version gets no bytes in the image that Expected builds. A successful read sets it to 0, as
  // the round-trip test shows.
  r.Version = 0;
  r.InterfaceType = 3;
  r.BoardVersion = 'C';
  double v = 1.5;
  // Each call adds 1.25 before returning, giving 2.75, 4.0, 5.25 and so on. Every value is
  // distinct and exact in binary, so a misplaced field cannot match by rounding.
  auto next = [&v] { return v += 1.25; };
  r.MuxGainFactor = next();
  r.MuxGainOffset = next();
  r.MuxX100GainFactor = next();
  r.MuxX100GainOffset = next();
  r.InitDacPotFactor = next();
  r.InitDacGalFactor = next();
  r.InitDacOffset = next();
  r.InitSubtrDacFactor[0] = next();
  r.InitSubtrDacFactor[1] = next();
  r.StimFilterFactor = next();
  r.StimFilterOffset = next();
  for (double& x : r.StimScaleFactor) x = next();
  for (double& x : r.StimScaleOffset) x = next();
  r.IRCompGainSlope = next();
  r.IRCompGainOffset = next();
  r.IRCompFixOffset = next();
  r.ClampGainPerUnit = next();
  r.ClampOffsetPerUnit = next();
  r.ClampIntercept = next();
  r.CoAmpOffsetPerUnit = next();
  // The 16-bit fields take 1001, 1002 and upward, distinct from each other and from the doubles.
  uint16_t d = 1000;
  for (uint16_t& x : r.CoAmpOffsetDacPot) x = ++d;
  for (uint16_t& x : r.CoAmpOffsetDacGal) x = ++d;
  for (uint16_t& x : r.WorkElectrOffsetDac) x = ++d;
  for (double& x : r.CurrentOutFactor) x = next();
  for (double& x : r.CurrentOutOffset) x = next();
  for (uint16_t& x : r.CurrentOffsetDac) x = ++d;
  for (double& x : r.VoltageOutFactor) x = next();
  for (double& x : r.VoltageOutOffset) x = next();
  for (uint16_t& x : r.VoltageOffsetDac) x = ++d;
  for (auto& row : r.SubtrDacFactor)
    for (double& x : row) x = next();
  r.SubtrDacOffset = next();
  r.CMR1Dac = ++d;
  r.CMR2Dac = ++d;
  r.MeasuredVoltOffDac = ++d;
  r.OCPOffsetDac = ++d;
  return r;
}

// The expected image built byte by byte (little-endian host) from the map.
std::vector<uint8_t> Expected(const StatoPScale& r) {
  std::vector<uint8_t> e(kImageSize_StPScale, 0);
  // Writes the double's bit pattern at off, least significant byte first.
  auto real = [&e](int off, double x) {
    uint64_t u;
    std::memcpy(&u, &x, 8);
    for (int i = 0; i < 8; ++i) e[off + i] = static_cast<uint8_t>(u >> (8 * i));
  };
  // Writes a 16-bit value at off, low byte first.
  auto card = [&e](int off, uint16_t x) {
    e[off] = static_cast<uint8_t>(x);
    e[off + 1] = static_cast<uint8_t>(x >> 8);
  };
  std::memcpy(&e[0], r.Signature, 8);
  std::memcpy(&e[8], r.CalibrationDate, 16);
  // Eight bytes at 24: the serial's six characters and its terminator, plus one zero left by the
  // memset in Distinct.
  std::memcpy(&e[24], r.SerialNumber, 8);
  // Byte 36 is 1 for an image written on a little-endian host; BigEndian sets it to 0.
  e[36] = 1;
  e[37] = r.InterfaceType;
  e[38] = static_cast<uint8_t>(r.BoardVersion);
  real(40, r.MuxGainFactor);
  real(48, r.MuxGainOffset);
  real(56, r.MuxX100GainFactor);
  real(64, r.MuxX100GainOffset);
  real(72, r.StimFilterFactor);
  real(80, r.StimFilterOffset);
  for (int i = 0; i < 4; ++i) real(88 + 8 * i, r.StimScaleFactor[i]);
  for (int i = 0; i < 4; ++i) real(120 + 8 * i, r.StimScaleOffset[i]);
  real(152, r.IRCompGainSlope);
  real(160, r.IRCompGainOffset);
  real(168, r.IRCompFixOffset);
  real(176, r.ClampGainPerUnit);
  real(184, r.ClampOffsetPerUnit);
  real(192, r.ClampIntercept);
  real(200, r.CoAmpOffsetPerUnit);
  // Twelve current factors fill 208 to 303 and twelve offsets fill 304 to 399, so the voltage
  // block starts at 400.
  for (int i = 0; i < 12; ++i) real(208 + 8 * i, r.CurrentOutFactor[i]);
  for (int i = 0; i < 12; ++i) real(304 + 8 * i, r.CurrentOutOffset[i]);
  for (int i = 0; i < 4; ++i) real(400 + 8 * i, r.VoltageOutFactor[i]);
  for (int i = 0; i < 4; ++i) real(432 + 8 * i, r.VoltageOutOffset[i]);
  // The 16-bit block runs from 464 to 519 and is separate from the doubles that Distinct fills in
  // between.
  for (int i = 0; i < 3; ++i) card(464 + 2 * i, r.CoAmpOffsetDacPot[i]);
  for (int i = 0; i < 3; ++i) card(470 + 2 * i, r.CoAmpOffsetDacGal[i]);
  for (int i = 0; i < 3; ++i) card(476 + 2 * i, r.WorkElectrOffsetDac[i]);
  for (int i = 0; i < 12; ++i) card(482 + 2 * i, r.CurrentOffsetDac[i]);
  for (int i = 0; i < 4; ++i) card(506 + 2 * i, r.VoltageOffsetDac[i]);
  card(514, r.CMR1Dac);
  card(516, r.CMR2Dac);
  card(518, r.MeasuredVoltOffDac);
  // The init DAC doubles come after the 16-bit block, at 520, so the image order differs from the
  // order in which Distinct fills the struct.
  real(520, r.InitDacPotFactor);
  real(528, r.InitDacGalFactor);
  real(536, r.InitDacOffset);
  // Row-major order: entry [m][f] sits at 544 + 8*(3m + f), covering 544 to 591.
  for (int m = 0; m < 2; ++m)
    for (int f = 0; f < 3; ++f) real(544 + 8 * (3 * m + f), r.SubtrDacFactor[m][f]);
  real(592, r.SubtrDacOffset);
  real(600, r.InitSubtrDacFactor[0]);
  real(608, r.InitSubtrDacFactor[1]);
  // The last field ends at 618; bytes 618 to 1023 stay zero but still count in the sum.
  card(616, r.OCPOffsetDac);
  // Bytes 32 to 35 are still zero here, so summing all 1024 bytes leaves out the checksum's own
  // bytes. The sum is then stored low byte first at 32.
  uint32_t sum = 0;
  for (uint8_t b : e) sum += b;
  for (int i = 0; i < 4; ++i) e[32 + i] = static_cast<uint8_t>(sum >> (8 * i));
  return e;
}

// The same image as a big-endian host writes it.
std::vector<uint8_t> BigEndian(const std::vector<uint8_t>& little) {
  // Text fields and the single bytes below 40 keep their order; only the multi-byte numbers are
  // reversed in place.
  std::vector<uint8_t> b = little;
  auto flip = [&b](int off, int size, int count) {
    for (int k = 0; k < count; ++k) std::reverse(b.begin() + off + k * size, b.begin() + off + (k + 1) * size);
  };
  // Clearing the byte-order flag lowers the byte sum by exactly one. Reversing bytes inside a
  // field does not change the sum.
  b[36] = 0;
  // 424 bytes of doubles from 40: 53 values.
  flip(40, 8, (464 - 40) / 8);
  // 56 bytes of 16-bit codes from 464: 28 values.
  flip(464, 2, (520 - 464) / 2);
  // 96 bytes of doubles from 520: 12 values.
  flip(520, 8, (616 - 520) / 8);
  flip(616, 2, 1);
  uint32_t sum = 0;
  // Bytes 32 to 35 still hold the little-endian sum, so they must be skipped.
  for (int i = 0; i < kImageSize_StPScale; ++i)
    if (i < 32 || i > 35) sum += b[i];
  // Stored high byte first: the lowest byte of the sum goes to 35.
  for (int i = 0; i < 4; ++i) b[35 - i] = static_cast<uint8_t>(sum >> (8 * i));
  return b;
}

}  // namespace

TEST(StPScale, ImageIsByteExactWithSumLeavingOutItsOwnBytes) {
  // Expected lays out a little-endian host's image, so the test needs the host order this call
  // reports as true.
  ASSERT_TRUE(HostByteOrder_StPScale());
  StatoPScale r = Distinct();
  // Wrong values in Checksum and ByteOrder show that packing overwrites both, not that it copies
  // them through.
  r.Checksum = 0xDEADBEEF;
  r.ByteOrder = false;
  std::vector<uint8_t> image(kImageSize_StPScale, 0);
  InitProcs_Bytes(image.data(), PackMode_Bytes);
  ProcessScaleRecord_StPScale(r, image.data(), true);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  // Compared with a fresh Distinct() because r itself now carries the new Checksum and ByteOrder.
  EXPECT_EQ(image, Expected(Distinct()));
  EXPECT_TRUE(r.ByteOrder);
  uint32_t stored;
  // memcpy reads the stored sum in host order, which is the image's order on the asserted host.
  std::memcpy(&stored, &image[32], 4);
  EXPECT_EQ(r.Checksum, stored);
}

TEST(StPScale, DefaultsKeepSerialAndBoardLetter) {
  // Serial and board letter are set before the defaults load, and MuxGainFactor is given a
  // non-default value to show it gets reset.
  std::memcpy(Scale_StPScale.SerialNumber, "420017", 7);
  Scale_StPScale.BoardVersion = 'B';
  Scale_StPScale.MuxGainFactor = 7;
  LoadDefaults_StPScale();
  EXPECT_STREQ(Scale_StPScale.SerialNumber, "420017");
  EXPECT_EQ(Scale_StPScale.BoardVersion, 'B');
  EXPECT_STREQ(Scale_StPScale.Signature, "SPSCALE");
  EXPECT_EQ(Scale_StPScale.Version, 910);
  EXPECT_EQ(Scale_StPScale.MuxGainFactor, 1);
  EXPECT_EQ(Scale_StPScale.MuxX100GainFactor, 100);
  EXPECT_EQ(Scale_StPScale.InitDacPotFactor, 0.9765625);
  EXPECT_EQ(Scale_StPScale.ClampGainPerUnit, 0.0625);
  EXPECT_EQ(Scale_StPScale.SubtrDacFactor[1][2], 500000);
  EXPECT_EQ(Scale_StPScale.CurrentOffsetDac[11], 2047);
  EXPECT_EQ(Scale_StPScale.InterfaceType, 3);

  Scales_StPScale[1].MuxGainFactor = 3;
  // InitModule clears serial and board letter as well. Both entries of Scales_StPScale, including
  // the one set to 3 above, then pack to the same image as the current record.
  InitModule_StPScale();
  EXPECT_STREQ(Scale_StPScale.SerialNumber, "");
  EXPECT_EQ(Scale_StPScale.BoardVersion, 0);
  // Packed images are compared rather than structs, so padding bytes play no part.
  EXPECT_EQ(Pack(Scales_StPScale[0]), Pack(Scale_StPScale));
  EXPECT_EQ(Pack(Scales_StPScale[1]), Pack(Scale_StPScale));
}

class StPEEPROMTest : public StatoPFixture {
 protected:
  void SetUp() override {
    StatoPFixture::SetUp();
    // The Velnor EEPROM module is initialised per test, ahead of the accesses Start sets up.
    InitModule_VelnorEEPROM();
    // Channel 17 is the status channel on which the simulated EEPROM's data-out appears.
    State_StatoTypes.CommandIn = 17;
  }
  void TearDown() override {
    // The head simulator is detached before the fixture's own teardown runs.
    Detach_EEPROMHeadSim();
    StatoPFixture::TearDown();
  }
  void Start() {
    // The order matters: the interface is opened and board 1 made active before the simulator is
    // attached to that board.
    OpenWithHead(None_StatoPChannel2);
    ActiveBoard_StPSet(1);
    EEPROMHeadConfig config = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
    config.inputPort = 0;  // status channel 17 and the sampled digital input
    config.selectRegister = 32;
    config.chain = DigitalOut_StatoPHeadApi;
    Attach_EEPROMHeadSim(config);
  }
  static std::vector<uint8_t> Stored() {
    // The record lives in the 1024 bytes starting at offset 1024 of the simulated EEPROM.
    std::vector<uint8_t> all = Large_EEPROMHeadSim();
    return std::vector<uint8_t>(all.begin() + 1024, all.begin() + 2048);
  }
  static std::string Read(StatoPScale& r) {
    // The buffer starts as "x", so an error path that writes no text is still visible.
    char text[256] = "x";
    const bool ok = ReadScale_StPEEPROM(r, text);
    return ok ? std::string("OK") : std::string(text);
  }
};

TEST_F(StPEEPROMTest, WriteThenReadGivesTheRecordBack) {
  Start();
  StatoPScale r = Distinct();
  // Version 910 is written, yet the stored bytes must match a record with Version 0, because
  // Version has no place in the image.
  r.Version = 910;
  char text[256] = "x";
  ASSERT_TRUE(WriteScale_StPEEPROM(r, text)) << text;
  EXPECT_EQ(Stored(), Expected(Distinct()));

  StatoPScale back;
  std::memset(&back, 0, sizeof back);
  // A non-zero Version before the read shows that the read sets it to 0.
  back.Version = 55;
  ASSERT_EQ(Read(back), "OK");
  EXPECT_EQ(back.Version, 0);
  EXPECT_EQ(back.Checksum, r.Checksum);
  EXPECT_EQ(Pack(back), Pack(r));

  // The dump file holds exactly the 1024 bytes of the stored image.
  ASSERT_TRUE(DumpScale_StPEEPROM("scale.dump", text)) << text;
  std::ifstream f("scale.dump", std::ios::binary);
  std::vector<uint8_t> dumped((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(dumped, Expected(Distinct()));
}

TEST_F(StPEEPROMTest, BigEndianImageReadsToTheSameRecord) {
  Start();
  // The simulator is loaded with the big-endian form of the same record.
  SetLarge_EEPROMHeadSim(1024, BigEndian(Expected(Distinct())));
  StatoPScale back;
  ASSERT_EQ(Read(back), "OK");
  // Packing on this host gives the little-endian image, so the read has reversed every number and
  // checked the big-endian sum.
  EXPECT_EQ(Pack(back), Expected(Distinct()));
}

TEST_F(StPEEPROMTest, BadImagesLeaveTheRecordAndSayWhy) {
  struct Case {
    const char* name;
    void (*change)(std::vector<uint8_t>&);
    const char* text;
  };
  const Case cases[] = {
      {"empty mark", [](std::vector<uint8_t>& e) { e[36] = 173; }, "StatoP1: Reading Scale from EEPROM failed, is empty"},
      {"erased", [](std::vector<uint8_t>& e) { std::fill(e.begin(), e.end(), 0xFF); },
       "StatoP1: Reading Scale from EEPROM failed, CRC error"},
      {"data byte", [](std::vector<uint8_t>& e) { e[300] ^= 4; }, "StatoP1: Reading Scale from EEPROM failed, CRC error"},
      {"tail byte", [](std::vector<uint8_t>& e) { e[1000] = 1; }, "StatoP1: Reading Scale from EEPROM failed, CRC error"},
      {"sum byte", [](std::vector<uint8_t>& e) { e[33] ^= 1; }, "StatoP1: Reading Scale from EEPROM failed, CRC error"},
      {"signature",
       [](std::vector<uint8_t>& e) {
         e[1] = 'Q';  // 'P' + 1: the sum moves by one, mended below
         // The stored sum is adjusted in host order so that only the signature check can fail.
         uint32_t sum;
         std::memcpy(&sum, &e[32], 4);
         sum += 1;
         std::memcpy(&e[32], &sum, 4);
       },
       "StatoP1: Reading Scale from EEPROM failed, not a scale record."},
  };
  // Started once; each case loads its own image through SetLarge_EEPROMHeadSim.
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = Expected(Distinct());
    c.change(image);
    SetLarge_EEPROMHeadSim(1024, image);
    StatoPScale r;
    // Defaults give Version 910, so an unchanged Version and an unchanged packed image show the
    // failed read wrote nothing into the record.
    Defaults_StPScale(r);
    const std::vector<uint8_t> before = Pack(r);
    EXPECT_EQ(Read(r), c.text);
    EXPECT_EQ(r.Version, 910);
    EXPECT_EQ(Pack(r), before);
  }
}

TEST_F(StPEEPROMTest, FailingEEPROMGivesTheLayersTextBehindScale) {
  // No head EEPROM: the write reads back other bytes; a closed interface
  // cannot run the access at all.
  OpenWithHead(None_StatoPChannel2);
  // Start is not called, so no head EEPROM simulator is attached.
  ActiveBoard_StPSet(1);
  StatoPScale r = Distinct();
  char text[256] = "x";
  EXPECT_FALSE(WriteScale_StPEEPROM(r, text));
  EXPECT_STRNE(text, "");
  // With the interface closed, the read fails at the access layer. Its text starts with the Scale
  // prefix and the lower layer's error follows it.
  Close_Tanq();
  Defaults_StPScale(r);
  // Read runs a second time only to print its text if the prefix check fails.
  EXPECT_EQ(Read(r).rfind("Scale: Reading from EEPROM failed, error: ", 0), 0u) << Read(r);
  EXPECT_EQ(r.Version, 910);
  EXPECT_FALSE(DumpScale_StPEEPROM("never.dump", text));
  EXPECT_EQ(std::string(text).rfind("Scale: ", 0), 0u);
}
