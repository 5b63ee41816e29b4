/*
 * Drives InitializeAndCheckForLife_StKInit against a simulated head with scripted EEPROMs and mux
 * gain, then checks the returned code, the first and last codes and the message. It also checks
 * what the state and scale records end up holding. The global Loader scripts the file search: Load
 * logs each name and ask flag, then returns the scripted code or copies the image into the
 * StKFiles buffer. SetUp resets the EEPROM modules, loader and hooks and attaches a letter-F head.
 * The large EEPROM's page 0 carries the serial and letter, and WriteTrims stores a scale record
 * for the check to read back.
 */
#include <cstring>
#include <string>
#include <vector>

#include "StatoKFixture.h"
#include "core/Hooks.h"
#include "daq/Tanq.h"
#include "daq/VelnorEEPROM.h"
#include "measure/ADMeasure.h"
#include "platform/head/EEPROMHeadSim.h"
#include "potentiostat/stato_k/StKEEPROM.h"
#include "potentiostat/stato_k/StKInit.h"

namespace {

// What the scripted loader hands back, and the names it was asked for.
struct Loader {
  std::vector<uint8_t> image;
  // Any nonzero code is returned at once, leaving buffer and length unset; with the default every
  // search fails.
  int16_t result = -43;
  // When set, Load reports success without setting buffer or length.
  bool noBuffer = false;
  std::vector<std::string> names;
  // The ask argument of each call, in call order.
  std::vector<bool> asks;
} Disk;

int16_t Load(StrOut name, uint8_t*& buffer, int32_t& length, bool ask) {
  Disk.names.emplace_back(name.s);
  Disk.asks.push_back(ask);
  if (Disk.result != 0) return Disk.result;
  if (Disk.noBuffer) return 0;
  uint8_t* b = GetBufferAdr_StKFiles();
  // An empty image has no data to copy from (its data() may be NULL).
  if (!Disk.image.empty()) std::memcpy(b, Disk.image.data(), Disk.image.size());
  buffer = b;
  length = static_cast<int32_t>(Disk.image.size());
  return 0;
}

// A 256-byte page with the text at 0 and the serial-and-letter string at 16, such as "123456F".
std::vector<uint8_t> Page0(const char* version) {
  std::vector<uint8_t> page(256, 0);
  std::memcpy(page.data(), "EEPROM_Stato", 12);
  std::memcpy(page.data() + 16, version, std::strlen(version));
  return page;
}

class StKInitTest : public StatoKFixture {
 protected:
  void SetUp() override {
    StatoKFixture::SetUp();
    InitModule_VelnorEEPROM();
    InitModule_StKEEPROM();
    ScaleFromDisk_StKInit = false;
    Disk = Loader();
    WriteString_Hooks = [](const char*) {};
    WriteLine_Hooks = [](const char*) {};
    // The panel and the simulated head both use letter F, so the head's identification matches.
    Letter('F');
    StatoKHeadConfig head;
    head.letter = 'F';
    Attach_StatoKHeadSim(head);
    EEPROMHeadConfig c = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
    c.selectRegister = 32;
    c.chain = Observe_StatoKHeadSim;
    c.inputChain = Input_StatoKHeadSim;
    Attach_EEPROMHeadSim(c);
    // Each test starts with no StatoKVersion.On file in the working directory.
    std::remove("StatoKVersion.On");
  }
  // A head of another letter on the lines, its EEPROMs powered up afresh.
  static void HeadLetter(char letter) {
    Detach_EEPROMHeadSim();
    StatoKHeadConfig head;
    head.letter = letter;
    Attach_StatoKHeadSim(head);
    EEPROMHeadConfig c = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
    c.selectRegister = 32;
    c.chain = Observe_StatoKHeadSim;
    c.inputChain = Input_StatoKHeadSim;
    Attach_EEPROMHeadSim(c);
  }
  void TearDown() override {
    Detach_EEPROMHeadSim();
    ResetDefaults_Hooks();
    StatoKFixture::TearDown();
  }
  static void Gain(double g) {
    StatoKHeadAnalog a;
    a.muxGain = g;
    SetAnalog_StatoKHeadSim(a);
  }
  // A trimmed record written to the head's scale area.
  static StatoKScale WriteTrims(char letter) {
    // Starts from the live scale, sets serial 123456, the letter and differential offsets 100–111,
    // makes it live and writes it to the head.
    StatoKScale s = Scale_StKScale;
    std::strcpy(s.SerialNumber, "123456");
    s.BoardVersion = letter;
    for (int i = 0; i < 12; ++i) s.DiffAmpOffset[i] = static_cast<int16_t>(100 + i);
    Scale_StKScale = s;
    char message[256] = "";
    EXPECT_TRUE(WriteScale_StKEEPROM(message)) << message;
    return s;
  }
  int16_t Check(std::string& message, int16_t& first, int16_t& last, bool loadScale = true) {
    char text[256] = "";
    // The board kind is always TanqB; Load stands in for the file search.
    const int16_t r = InitializeAndCheckForLife_StKInit(text, first, last, TanqB_BoardKind, loadScale, Load);
    message = text;
    return r;
  }
  // A scale file image of serial 123456 (or another), letter F.
  static std::vector<uint8_t> ScaleFile(const char* serial, int16_t trim) {
    StatoKScale s = Scale_StKScale;
    std::memcpy(s.Magic, "SKSCALE", 8);
    s.Version = 910;
    std::strcpy(s.SerialNumber, serial);
    s.BoardVersion = 'F';
    s.DiffAmpOffset[0] = trim;
    // Written into a buffer-sized image, then cut to the scale file size for the current channel
    // mode.
    std::vector<uint8_t> image(kBufferSize_StKFiles, 0);
    ScaleToFile_StKFiles(&s, image.data());
    image.resize(static_cast<size_t>(GetScaleFileSize_StKFiles()));
    return image;
  }
};

TEST_F(StKInitTest, HeadWithLargeEEPROMComesUpIdentifiedAndCalibrated) {
  const StatoKScale written = WriteTrims('F');
  SetLarge_EEPROMHeadSim(0, Page0("123456F"));
  // Cleared so that only a read from the EEPROM can restore the written trims.
  Scale_StKScale.DiffAmpOffset[0] = 0;
  std::string message;
  int16_t first = -1, last = -1;
  EXPECT_EQ(0, Check(message, first, last));
  EXPECT_EQ("StatoK initialized.", message);
  EXPECT_EQ(0, first);
  EXPECT_STREQ("123456", State_StatoTypes.SerialNumber);
  EXPECT_EQ('F', State_StatoTypes.BoardVersion);
  EXPECT_EQ(2, State_StatoTypes.K.EEPROMVersion);
  EXPECT_EQ(2, State_StatoTypes.CalibrationState);
  EXPECT_EQ(0, std::memcmp(written.DiffAmpOffset, Scale_StKScale.DiffAmpOffset, sizeof written.DiffAmpOffset));
  EXPECT_TRUE(Disk.names.empty());  // no file searched
}

// Gains from 0.8 to 1.2 pass; just outside, both codes are 5. A gain near zero leaves first at 4,
// with the not-responding message.
TEST_F(StKInitTest, MuxGainLimits) {
  SetLarge_EEPROMHeadSim(0, Page0("123456F"));
  WriteTrims('F');
  struct Case {
    double gain;
    int16_t last;
    int16_t first;
    const char* message;
  };
  const Case cases[] = {
      {0.8, 0, 0, "StatoK initialized."},
      {1.2, 0, 0, "StatoK initialized."},
      {0.79, 5, 5, "StatoK malfunction: Mux-gain is unreasonable."},
      {1.21, 5, 5, "StatoK malfunction: Mux-gain is unreasonable."},
      {0.09, 5, 4, "StatoK NOT responding! Please, check power and connections."},
      {0.0, 5, 4, "StatoK NOT responding! Please, check power and connections."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    Gain(c.gain);
    std::string message;
    int16_t first = -1, last = -1;
    EXPECT_EQ(c.last, Check(message, first, last));
    EXPECT_EQ(c.last, last);
    EXPECT_EQ(c.first, first);
    EXPECT_EQ(c.message, message);
  }
}

TEST_F(StKInitTest, BadVersionGivesItsCodeAndDefaults) {
  // A version string of five characters yields code 6.
  SetLarge_EEPROMHeadSim(0, Page0("12345"));
  std::string message;
  int16_t first = -1, last = -1;
  EXPECT_EQ(6, Check(message, first, last));
  EXPECT_EQ("StatoK NOT responding (error 6). Please, check power and connections.", message);
  EXPECT_EQ(0, first);
}

// No trims were written, so the scale read fails with 3, calibration state stays 1 and first stays
// 0.
TEST_F(StKInitTest, EEPROMScaleFailureGivesThreeAndKeepsFirstError) {
  SetLarge_EEPROMHeadSim(0, Page0("123456F"));
  std::string message;
  int16_t first = -1, last = -1;
  EXPECT_EQ(3, Check(message, first, last));
  EXPECT_EQ(0, first);
  EXPECT_EQ("StatoK: Reading Scale from EEPROM failed, not a scale record.", message);
  EXPECT_EQ(1, State_StatoTypes.CalibrationState);
}

// The scale comes from a file named SC plus the serial. Expected codes are 7 for a serial
// mismatch, 12 for bad magic, 11 for a short or empty image, 18 for a load without a buffer and 3
// for a failed search.
TEST_F(StKInitTest, ScaleFromDisk) {
  SetLarge_EEPROMHeadSim(0, Page0("123456F"));
  ScaleFromDisk_StKInit = true;
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    int16_t result;
    bool noBuffer;
    int16_t last;
    int16_t first;
    const char* message;
  };
  std::vector<uint8_t> wrongMagic = ScaleFile("123456", 77);
  wrongMagic[0] = 'X';
  const Case cases[] = {
      {"loaded", ScaleFile("123456", 77), 0, false, 0, 0, "StatoK initialized."},
      {"other serial", ScaleFile("654321", 77), 0, false, 7, 0,
       "The Serial number in this SCALE file does not match the connected StatoK (123456)!"},
      {"wrong magic", wrongMagic, 0, false, 12, 0, "This is not a StatoK scale file!"},
      {"empty image", {}, 0, false, 11, 0, "This is not a StatoK scale file (file length mismatch)."},
      {"315 bytes", std::vector<uint8_t>(315, 0), 0, false, 11, 0,
       "This is not a StatoK scale file (file length mismatch)."},
      {"no buffer", {}, 0, true, 18, 18, "fatal error in user function"},
      {"nothing found", {}, 3, false, 3, 3, "No SCALE file loaded."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk = Loader();
    Disk.image = c.image;
    Disk.result = c.result;
    Disk.noBuffer = c.noBuffer;
    std::string message;
    int16_t first = -1, last = -1;
    EXPECT_EQ(c.last, Check(message, first, last));
    EXPECT_EQ(c.first, first);
    EXPECT_EQ(c.message, message);
    ASSERT_FALSE(Disk.names.empty());
    EXPECT_NE(std::string::npos, Disk.names[0].find("SC123456.STK")) << Disk.names[0];
    // Calibration state is 2 only when the file loaded, else 1.
    EXPECT_EQ(c.last == 0 ? 2 : 1, State_StatoTypes.CalibrationState);
    if (c.last == 0) {
      EXPECT_EQ(77, Scale_StKScale.DiffAmpOffset[0]);
    }
    if (c.result == 3) {
      ASSERT_EQ(2u, Disk.asks.size());  // asked once to locate it
      EXPECT_TRUE(Disk.asks[1]);
    }
  }
}

// A letter-H head reports StatoK4 and loads both records: the first into the live scale and
// Scales_StKScale[0], the second into Scales_StKScale[1].
TEST_F(StKInitTest, TwoChannelHeadComesUpWithBothRecords) {
  HeadLetter('H');
  Letter('H');
  AssignVersion_StKPanel('H');
  Scales_StKScale[1].DiffAmpOffset[0] = 555;
  const StatoKScale disk = WriteTrims('H');  // both records, the ring's from its copy
  SetLarge_EEPROMHeadSim(0, Page0("123456H"));
  // The panel returns to letter F with default scales, so the letter and both records must come
  // from the head.
  Letter('F');
  AssignVersion_StKPanel('F');
  LoadDefaults_StKScale();
  Scales_StKScale[0] = Scales_StKScale[1] = Scale_StKScale;
  std::string message;
  int16_t first = -1, last = -1;
  EXPECT_EQ(0, Check(message, first, last));
  EXPECT_EQ("StatoK4 initialized.", message);
  EXPECT_EQ(0, first);
  EXPECT_EQ(0, State_StatoTypes.ActiveChannel);
  EXPECT_STREQ("StatoK4", State_StatoTypes.ModelName);
  EXPECT_EQ(disk.DiffAmpOffset[1], Scale_StKScale.DiffAmpOffset[1]);
  EXPECT_EQ(555, Scales_StKScale[1].DiffAmpOffset[0]);
  EXPECT_EQ(disk.DiffAmpOffset[0], Scales_StKScale[0].DiffAmpOffset[0]);
}

// The first search finds a two-record file and loads channel 0 (77); every later search returns
// -43, so the ring's two fail, giving 3 and "RING" after the message.
TEST_F(StKInitTest, RingWithoutScaleFileIsMarked) {
  HeadLetter('H');
  SetLarge_EEPROMHeadSim(0, Page0("123456H"));
  ScaleFromDisk_StKInit = true;
  // One file of both records, found for the first channel only.
  Letter('H');
  AssignVersion_StKPanel('H');
  std::strcpy(Scale_StKScale.SerialNumber, "123456");
  StatoKScale both[2] = {Scale_StKScale, Scale_StKScale};
  std::memcpy(both[0].Magic, "SKSCALE", 8);
  both[1] = both[0];
  both[0].DiffAmpOffset[0] = 77;
  std::vector<uint8_t> image(kBufferSize_StKFiles, 0);
  ScaleToFile_StKFiles(both, image.data());
  image.resize(kScaleFileSize2_StKFiles);
  Letter('F');
  AssignVersion_StKPanel('F');
  Disk.image = image;
  Disk.result = 0;
  std::string message;
  int16_t first = -1, last = -1;
  char text[256] = "";
  const int16_t r = InitializeAndCheckForLife_StKInit(
      text, first, last, TanqB_BoardKind, true, [](StrOut name, uint8_t*& buffer, int32_t& length, bool ask) {
        const int16_t code = Load(name, buffer, length, ask);
        // Set after the first call, so only that call returns the scripted success.
        Disk.result = -43;  // the ring's searches find nothing
        return code;
      });
  EXPECT_EQ(3, r);
  EXPECT_EQ(3, first);
  EXPECT_EQ(3, last);
  EXPECT_STREQ("No SCALE file loaded. RING", text);
  EXPECT_EQ(77, Scales_StKScale[0].DiffAmpOffset[0]);
  ASSERT_EQ(3u, Disk.asks.size());  // the first channel's search, the ring's two
  for (bool ask : Disk.asks) EXPECT_FALSE(ask);
}

TEST_F(StKInitTest, OpeningLoadsTheBoardsTimingCorrections) {
  DacToAdcDelay_ADMeasure = InputFilterTau_ADMeasure = OutputFilterTau_ADMeasure = SampleCorrection_ADMeasure = 0.0;
  // Opening a TanqB interface sets the four ADMeasure timing corrections to that board's values.
  EXPECT_TRUE(InitInterface_StKInit(TanqB_BoardKind, true, false));
  EXPECT_DOUBLE_EQ(-1.5e-6, DacToAdcDelay_ADMeasure);
  EXPECT_DOUBLE_EQ(1.1e-6, InputFilterTau_ADMeasure);
  EXPECT_DOUBLE_EQ(0.45e-6, OutputFilterTau_ADMeasure);
  EXPECT_DOUBLE_EQ(-1.0, SampleCorrection_ADMeasure);
}

TEST_F(StKInitTest, InterfaceThatDoesNotOpen) {
  Configure_TanqSim(TanqSimConfig());  // no board present
  char text[256] = "";
  int16_t first = -1, last = -1;
  // Board kind 99 with no board present fails to open, giving 1 for both the result and first.
  const int16_t r = InitializeAndCheckForLife_StKInit(text, first, last, 99, true, Load);
  EXPECT_EQ(1, r);
  EXPECT_EQ(1, first);
  EXPECT_EQ(0, std::strncmp(text, "StatoK initialization failed: ", 30)) << text;
}

}  // namespace
