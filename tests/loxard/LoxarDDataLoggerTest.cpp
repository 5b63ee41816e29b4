/*
 * Tests of the data logger's HTML log. Each test opens a log file under the test's root, passes
 * hand-filled command blocks and a unit status to the logger's entry methods, then compares the
 * text written between the fixed file head and tail. The unit status supplies the "Device DEV9
 * unit 1" heading and the frame sizes that turn byte counts into samples and frames. A nonzero
 * first argument to an entry method is printed as an error inside the heading. The tail is written
 * on Close, so a log is read back only after closing it.
 */
#include "loxard/LoxarDDataLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "SimUnitFixture.h"
#include "loxard/LoxarDGlobalContext.h"
#include "loxard/LoxarDTypes.h"
#include "loxard/LoxarDUnitStatus.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

const char kFileHead[] = "<html><head><title>LoxarD data log</title></head><body>\n";
const char kFileTail[] = "</body></html>";

// Each test writes one log and compares the entries between the frame.
class LoxarDDataLoggerTest : public SimUnitFixture {
 protected:
  // Every test starts with an open, empty log at root + "log.html"; a failed Open stops the test
  // before its body runs.
  void SetUp() override {
    SimUnitFixture::SetUp();
    path = root + "log.html";
    ASSERT_EQ(0, logger.Open(path.c_str()));
    std::strcpy(unit.device_serial_number, "DEV9");
    unit.unit_index = 1;
  }
  // The entries written so far, after closing the log.
  std::string Entries() {
    // Closing writes the tail and ends the log, so Entries belongs at the end of a test.
    logger.Close();
    std::string all = Slurp(path);
    EXPECT_EQ(0u, all.find(kFileHead));
    EXPECT_EQ(all.size() - std::strlen(kFileTail), all.rfind(kFileTail));
    return all.substr(std::strlen(kFileHead), all.size() - std::strlen(kFileHead) - std::strlen(kFileTail));
  }

  std::string path;
  LoxarDDataLogger logger;
  LoxarDUnitStatus unit;
  // The block is zeroed, and tests set only the bytes they need, so unset fields read as 0.
  uint8_t block[4096] = {};
};

TEST_F(LoxarDDataLoggerTest, ControlWriteOfOutput1) {
  // Bytes 0 and 1 form 0x1800 = 6144, the value in the heading. The expected text splits it into
  // channel 1 (the top four bits) and data 2048 (0x800, the low twelve bits).
  block[0] = 0x18;  // 2048 on output 1, high byte first
  block[1] = 0x00;
  logger.ControlWrite(0, &unit, block);
  EXPECT_EQ(
      "<p>Device DEV9 unit 1 Control write: value 6144</p><ul>\n"
      "<li>Channel 1</li>\n"
      "<li>Data 2048 <em>potential  2.500V</em></li></ul>\n",
      Entries());
}

TEST_F(LoxarDDataLoggerTest, FailedAccessNamesTheError) {
  block[0] = 0;
  // Error 19 goes into the heading in strong, and a control register of 0x00 names no bits.
  logger.RecordingControl(19, &unit, block);
  EXPECT_EQ(
      "<p>Device DEV9 unit 1 <strong>error 19 </strong> Recording control</p><ul>\n"
      "<li>Operation code 0 <em>reset</em></li>\n"
      "<li>Control register 0x00</li>\n"
      "</ul>\n",
      Entries());
}

TEST_F(LoxarDDataLoggerTest, RecordingControlTextsAndRegisterBits) {
  const struct {
    uint8_t op;
    const char* text;
  } ops[] = {{1, "start"}, {2, "stop"}, {3, "reset"}, {9, "<strong>undefined</strong>"}};
  std::string expected;
  for (const auto& o : ops) {
    block[0] = o.op;
    // 0x95 is binary 10010101, so bits 0, 2, 4 and 7 are named for each operation code.
    block[1] = 0x95;
    // Each call appends one entry, so the four entries accumulate in order and are compared
    // together at the end.
    logger.RecordingControl(0, &unit, block);
    expected += std::string("<p>Device DEV9 unit 1 Recording control</p><ul>\n<li>Operation code ") +
                std::to_string(o.op) + " <em>" + o.text +
                "</em></li>\n<li>Control register 0x95</li>\n"
                " bit 0 <em>Master reset</em> bit 2 <em>Start acquisition external trigger</em>"
                " bit 4 <em>Enable sampling interval counter</em> bit 7 <em>FIFO reset</em></ul>\n";
  }
  EXPECT_EQ(expected, Entries());
}

TEST_F(LoxarDDataLoggerTest, SettingsOfATwoEntrySequence) {
  unit.acquisition_input_frame_samples = 3;
  unit.acquisition_output_frame_samples = 2;
  // Read 10 frames of 3 samples, write 5 frames of 2, frame interval 1.
  block[0] = 60;
  block[4] = 20;
  // A frame interval of 1 shows as 0.000ms, since (1 - 1) ticks of 5 us is no time.
  block[8] = 1;
  // The eight two-byte sequence entries sit at offsets 10 to 25, with entry 1 last. Each is stored
  // low byte first, so bytes 24 and 25 (0x3F, 0x84) print as 843f, and 0xFFFF marks a terminating
  // entry.
  for (int off = 10; off < 22; ++off) block[off] = 0xFF;  // entries 8 to 3
  block[22] = 0xC0;  // entry 2: both digital inputs, DAC0, Vexa digital output
  block[23] = 0x60;
  block[24] = 0x3F;  // entry 1: ADC6 + ADC7, DAC4, undefined output 8
  block[25] = 0x84;
  // The sequence count is at offset 26 and the control register at offset 34; 0x12 sets bits 1 and
  // 4.
  block[26] = 10;
  block[34] = 0x12;
  logger.RecordingSettings(0, &unit, block);
  std::string expected =
      "<p>Device DEV9 unit 1 Recording settings</p><ul>\n"
      "<li>Read size 60 bytes <em>30 samples 10 frames (at 3 samples/frame)</em></li>\n"
      "<li>Write size 20 bytes <em>10 samples 5 frames (at 2 samples/frame)</em></li>\n"
      "<li>Frame interval 1 <em>    0.000ms</em></li>\n"
      "<li>Sequence count 10</li>\n"
      "<li>Control register 0x12</li>\n"
      " bit 1 <em>Start acquisition internal trigger</em> bit 4 <em>Enable sampling interval counter</em>"
      "<li>Sequence entry 1 value 843f<em> ADC6 (chip 0) ADC7 (chip 1) DAC4 <strong>DAC undefined</strong> </em></li>\n"
      "<li>Sequence entry 2 value 60c0<em> User digital input Vexa digital input DAC0 Vexa digital output</em></li>\n";
  for (int n = 3; n <= 8; ++n)
    expected += "<li>Sequence entry " + std::to_string(n) + " value 0xffff <em>terminate</em></li>\n";
  expected +=
      "<li>Acquisition input frame samples 3</li>\n"
      "<li>Acquisition output frame samples 2</li>\n"
      "</ul>\n";
  EXPECT_EQ(expected, Entries());
}

TEST_F(LoxarDDataLoggerTest, SettingsWithoutSizesOrDelay) {
  // All eight entries are 0xFFFF and bytes 0 to 7 stay zero, so both sizes print without their
  // sample and frame notes.
  for (int off = 10; off < 26; ++off) block[off] = 0xFF;
  block[9] = 0;  // frame interval 0
  block[34] = 0x02;
  logger.RecordingSettings(0, &unit, block);
  std::string e = Entries();
  EXPECT_NE(std::string::npos, e.find("<li>Read size 0 bytes</li>\n<li>Write size 0 bytes</li>\n"
                                      "<li>Frame interval 0 <em>no delay</em></li>\n"));
  // A frame interval of 201 is 200 extra ticks of 5 us.
  LoxarDDataLogger second;
  // A second logger reopens the same path after Entries closed the first. The check below searches
  // rather than compares, so it does not depend on what else the file holds.
  ASSERT_EQ(0, second.Open(path.c_str()));
  block[8] = 201;
  second.RecordingSettings(0, &unit, block);
  second.Close();
  // 201 gives (201 - 1) * 5 us = 1000 us, shown as 1.000ms.
  EXPECT_NE(std::string::npos, Slurp(path).find("<li>Frame interval 201 <em>    1.000ms</em></li>\n"));
}

TEST_F(LoxarDDataLoggerTest, RecordingStatus) {
  // Bytes 0 to 3, read low byte first, give 0x01000040 = 16777280, the count in the expected text.
  block[0] = 0x40;  // 0x1000040 frames
  block[3] = 0x01;
  // Status 0x07 names bits 0 to 2. Clipping 0x41 names bits 0 and 6, and bit 6 prints as
  // undefined.
  block[8] = 0x07;
  block[9] = 0x41;
  logger.RecordingStatus(0, &unit, block);
  EXPECT_EQ(
      "<p>Device DEV9 unit 1 Recording status</p><ul>\n"
      "<li>Sequence    16777280 samples</li>\n"
      "<li>Status 0x07 bit 0 <em>Output FIFO underflow</em> bit 1 <em>Input FIFO overflow</em>"
      " bit 2 <em>Acquisition running</em></li>\n"
      "<li>Clipping 0x41 bit 0 <em>Board 1</em> bit 6 <em>Undefined </em></li>\n"
      "</ul>\n",
      Entries());
}

TEST_F(LoxarDDataLoggerTest, DataTransferSizeAndTransfers) {
  unit.acquisition_input_frame_samples = 4;
  unit.acquisition_output_frame_samples = 2;
  // 0x4000 = 16384 bytes are 8192 samples: 2048 read frames at 4 samples per frame and 4096 write
  // frames at 2.
  block[0] = 0x00;  // 16384 bytes
  block[1] = 0x40;
  // Bytes 4 and 5 give 0x3E40 = 15936, printed both in decimal and in hex.
  block[4] = 0x40;  // address 0x3E40
  block[5] = 0x3E;
  block[6] = 1;
  block[7] = 1;
  logger.DataTransferSize(0, &unit, block);
  // 16000 of the 16384 bytes go out: 8000 samples, or 4000 frames at 2 samples per frame.
  logger.DataOutput(0, &unit, block, 16000, 16384);
  logger.DataInput(20, &unit, block, 0, 4096);
  EXPECT_EQ(
      "<p>Device DEV9 unit 1 Data transfer size</p><ul>\n"
      "<li>Data size 16384 bytes <em>8192 samples</em></li>\n"
      "<li><em>2048 read frames</em></li>\n"
      "<li><em>4096 write frames</em></li>\n"
      "<li>Data address 15936 bytes <em>0x3e40</em></li>\n"
      "<li><em>unlocked</em></li>\n"
      "<li><em>port E enabled</em></li>\n"
      "</ul>\n"
      "<p>Device DEV9 unit 1 Data output transfer size 16384 bytes output 16000 bytes"
      " <em>8000 samples 4000 frames</em></p>\n"
      "<p>Device DEV9 unit 1 <strong>error 20 </strong> Data input transfer size 4096 bytes input 0 bytes</p>\n",
      Entries());
}

TEST_F(LoxarDDataLoggerTest, EEPROMAndPortETables) {
  // The values i * 4 stay below 256, so each byte is its position times 4 and the expected hex
  // cells can be computed.
  for (int i = 0; i < 64; ++i) block[i] = uint8_t(i * 4);
  logger.EEPROMWrite(0, &unit, block);
  // A Port E read of 20 bytes gives 16 columns per row, so the second row holds bytes 16 to 19
  // followed by 12 empty cells.
  logger.PortERead(0, &unit, 20, block);
  std::string expected =
      "<p>Device DEV9 unit 1 EEPROM write</p>\n"
      "<table border=\"no\"><thead><tr><td>Position</td><td>0</td><td>1</td><td>2</td><td>3</td><td>4</td>"
      "<td>5</td><td>6</td><td>7</td></tr></thead>\n<tbody>\n";
  for (int row = 0; row < 64; row += 8) {
    char line[200];
    std::snprintf(line, sizeof line, "<tr><td>%x</td>", row);
    expected += line;
    for (int i = 0; i < 8; ++i) {
      std::snprintf(line, sizeof line, "<td>%x</td>", (row + i) * 4);
      expected += line;
    }
    expected += "</tr>\n";
  }
  expected +=
      "</tbody></table>\n"
      "<p>Device DEV9 unit 1 Port E read transfer size 20 bytes</p>\n"
      "<table border=\"no\"><thead><tr><td>Position</td><td>0</td><td>1</td><td>2</td><td>3</td><td>4</td>"
      "<td>5</td><td>6</td><td>7</td><td>8</td><td>9</td><td>a</td><td>b</td><td>c</td><td>d</td><td>e</td>"
      "<td>f</td></tr></thead>\n<tbody>\n"
      "<tr><td>0</td><td>0</td><td>4</td><td>8</td><td>c</td><td>10</td><td>14</td><td>18</td><td>1c</td>"
      "<td>20</td><td>24</td><td>28</td><td>2c</td><td>30</td><td>34</td><td>38</td><td>3c</td></tr>\n"
      "<tr><td>10</td><td>40</td><td>44</td><td>48</td><td>4c</td>"
      "<td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td>"
      "</tr>\n"
      "</tbody></table>\n";
  EXPECT_EQ(expected, Entries());
}

TEST_F(LoxarDDataLoggerTest, SignatureEntries) {
  // Bytes 4 and 5 (0x00, 0x3E), read low byte first, give 0x3E00 = 15872. Bytes 6 and 7 give 0x200
  // = 512, and byte 8 gives the 5 microsecond timer unit.
  const uint8_t sig[12] = {'V', 'L', 'N', 'R', 0x00, 0x3E, 0x00, 0x02, 0x05, 0x00, 3, 2};
  std::memcpy(block, sig, sizeof sig);
  logger.CommandSignatureRead(0, &unit, block);
  // The default state is set after the first entry, so only the second entry and the table show
  // the default serials and unit 0.
  unit.EEPROMSetDefaultState();
  // Index 7 is the "ADC 7 external" row, the only scale that differs from the default 0.000625.
  unit.input_calibration_scale[7] = 0.5;
  logger.SignatureRead(0, &unit, block);
  std::string expected =
      "<p>Device 0123456789ABCDE unit 0 Command signature read</p><ul>\n"
      "<li>Signature VLNR</li>\n"
      "<li>Device information location 15872 bytes <em>hexadecimal 0x3e00</em></li>\n"
      "<li>Device information length 512 bytes <em>hexadecimal 0x200</em></li>\n"
      "<li>Timer unit 5 microseconds</li>\n"
      "</ul>\n";
  // The first entry was written before the default state: device DEV9, unit 1.
  expected.replace(expected.find("0123456789ABCDE unit 0"), 22, "DEV9 unit 1");
  expected +=
      "<p>Device 0123456789ABCDE unit 0 Signature read <em>decoded values from device EEPROM</em></p><ul>\n"
      "<li>Unit serial number 0123456789ABCDE</li>\n"
      "<li>Device serial number 0123456789ABCDE</li>\n"
      "<li>Device description Velnor LoxarD (default)</li>\n"
      "<li>Device model 1</li>\n"
      "<li>Device unit count 1</li>\n"
      "<li>Device unit index 0</li>\n"
      "<li>FIFO input samples 262144 <em>(256 K samples)</em></li>\n"
      "<li>FIFO output samples 262144 <em>(256 K samples)</em></li>\n"
      "<li>Sequence counter delay 1</li>\n"
      "</ul>\n"
      "<table><thead><tr><td>Channel</td><td>Scale</td><td>Offset</td></tr></thead>";
  const char* names[] = {"ADC 0", "ADC 1", "ADC 2", "ADC 3", "ADC 4", "ADC 5", "ADC 6",
                         "ADC 7 external", "ADC 7 internal", "DAC 0", "DAC 1", "DAC 2", "DAC 3", "DAC 4"};
  // There are 14 rows: ADC 0 to 6, ADC 7 as external and internal, then DAC 0 to 4.
  for (int i = 0; i < 14; ++i)
    expected += std::string("<tr><td>") + names[i] + "</td><td>" + (i == 7 ? "0.5" : "0.000625") +
                "</td><td>-10.24</td></tr>\n";
  expected += "</tbody></table>\n";
  EXPECT_EQ(expected, Entries());
}

TEST_F(LoxarDDataLoggerTest, ReopeningEndsTheFirstFileAndAMissingFolderGives33) {
  std::string second = root + "second.html";
  // Opening a second file on an open logger first ends the first one, which then holds only the
  // head and tail.
  ASSERT_EQ(0, logger.Open(second.c_str()));
  EXPECT_EQ(std::string(kFileHead) + kFileTail, Slurp(path));
  // A file in a folder that does not exist cannot be created. The failure leaves the logger closed
  // and the second file already finished.
  EXPECT_EQ(LoxarDStatus_LogCannotCreate, logger.Open((root + "none/log.html").c_str()));
  EXPECT_FALSE(logger.IsOpen());
  EXPECT_EQ(std::string(kFileHead) + kFileTail, Slurp(second));
}

TEST_F(LoxarDDataLoggerTest, ContextLogsOnlyWhileItsFileIsOpen) {
  // The fixture's logger is closed so that only the context's logger writes to path.
  logger.Close();
  LoxarDGlobalContext ctx;
  EXPECT_FALSE(ctx.IsLogging());
  ctx.EnableLogging();
  // Enabling without an open file does not start logging. The cases below show that IsLogging
  // needs both the flag and an open file, so closing the file also ends it.
  EXPECT_FALSE(ctx.IsLogging());
  ASSERT_EQ(0, ctx.GetDataLogger()->Open(path.c_str()));
  ctx.EnableLogging();
  EXPECT_TRUE(ctx.IsLogging());
  ctx.GetDataLogger()->Close();
  EXPECT_FALSE(ctx.IsLogging());
  ASSERT_EQ(0, ctx.GetDataLogger()->Open(path.c_str()));
  ctx.EnableLogging();
  ctx.DisableLogging();
  EXPECT_FALSE(ctx.IsLogging());
}

}  // namespace
