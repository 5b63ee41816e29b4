// The start of a Stato P on the simulated Tanq-B and head (with its large
// EEPROM): the version record, the check for life of one and two boards
// with the multiplexer gain limits, the interface start with the
// multiplexer mapping, and the state's "SPSTATE" form.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "StatoPFixture.h"
#include "core/IOBytes.h"
#include "daq/Tanq.h"
#include "daq/VelnorEEPROM.h"
#include "measure/ADMeasure.h"
#include "platform/PClock.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPInit.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPScale.h"
#include "records/StatoStateFile.h"
#include "state/Setup.h"

namespace loxard_adapter {
// Set by the interface start to the multiplexer ADC that kinds 2 and 3 map, and -1 when nothing is
// mapped.
extern int32_t MappedMuxAdc_Rack1;
}

namespace {

// Builds a 256-byte page holding the identification from byte 0 and the version from byte 16. The
// other bytes stay zero, and these zeros end both strings because strlen copies no terminator.
std::vector<uint8_t> VersionPage(const char* id, const char* version) {
  std::vector<uint8_t> page(256, 0);
  std::memcpy(page.data(), id, std::strlen(id));
  std::memcpy(page.data() + 16, version, std::strlen(version));
  return page;
}

class StPInitTest : public StatoPFixture {
 protected:
  void SetUp() override {
    StatoPFixture::SetUp();
    InitModule_VelnorEEPROM();
    InitAllModules_StPPanel();
    // Set to 0 before every test in this fixture.
    CellActivateDelay_StatoTypes = 0;
  }
  void TearDown() override {
    // Restores the version reader captured at construction. TwoBoards replaces it, and this also
    // covers a test that ends early on a failed ASSERT.
    ReadVersion_StPPanel = head;
    StatoPFixture::TearDown();
  }
  // The simulated interface with a head whose EEPROM is fitted; board 1
  // selected so that its EEPROM can be reached before a start.
  void Head(StatoPChannel2_HeadSim channel2 = None_StatoPChannel2, StatoPHeadAnalog analog = StatoPHeadAnalog(),
            bool eeprom = true) {
    // The simulated Tanq-B comes first, then the head, then the interface start. Board 1 is
    // selected last, so that WriteVersion and WriteScale reach the head's EEPROM before any check.
    // A failed ASSERT returns only from this helper.
    Configure_TanqSim(Board(TanqB_TanqSim));
    StatoPHeadConfig config;
    config.channel2 = channel2;
    config.analog = analog;
    config.eeprom = eeprom;
    Attach_StatoPHeadSim(config);
    ASSERT_TRUE(InitInterface_StPInit(TanqB_BoardKind, true, false));
    SendToHardware_StPSet = true;
    ActiveBoard_StPSet(1);
  }
  // A version and a valid calibration record in the head's EEPROM.
  void Program(const char* version, StatoPScale* scale = nullptr) {
    char text[256] = {};
    // The version is written before the record. Without a scale argument, the record is a copy of
    // the current Scale_StPScale.
    ASSERT_TRUE(WriteVersion_StPEEPROM(StrIn::C(version), text)) << text;
    StatoPScale s = Scale_StPScale;
    if (scale == nullptr) scale = &s;
    ASSERT_TRUE(WriteScale_StPEEPROM(*scale, text)) << text;
  }
  int32_t Check(bool readScale = true) {
    // The outputs are reset to -1 and the message to zeros, so values left from an earlier call
    // cannot pass a check.
    firstError = result = -1;
    std::memset(message, 0, sizeof message);
    return InitializeAndCheckForLife_StPInit(message, firstError, result, TanqB_BoardKind, readScale);
  }

  char message[256] = {};
  int32_t firstError = -1, result = -1;
  // Captured when the fixture is built, before any test swaps the reader.
  const ReadVersionProc_StPPanel head = ReadVersion_StPPanel;
};

}  // namespace

TEST_F(StPInitTest, VersionRecordIsPageZeroByteForByte) {
  Head();
  char text[256] = {};
  ASSERT_TRUE(WriteVersion_StPEEPROM("123456A", text)) << text;
  std::vector<uint8_t> all = Large_EEPROMHeadSim();
  EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 256), VersionPage("EEPROM_StatoP", "123456A"));
  char version[16] = "x";
  ASSERT_TRUE(ReadVersion_StPEEPROM(version, text)) << text;
  EXPECT_STREQ(version, "123456A");
  EXPECT_TRUE(ReadSerialString_StPPanel());
  // ReadSerialString_StPPanel splits "123456A" into the serial number "123456" and the board
  // letter 'A'.
  EXPECT_EQ(State_StatoTypes.BoardVersion, 'A');
  EXPECT_STREQ(State_StatoTypes.SerialNumber, "123456");

  // Nine characters fit; the reader's capacity cuts.
  ASSERT_TRUE(WriteVersion_StPEEPROM("123456789", text)) << text;
  ASSERT_TRUE(ReadVersion_StPEEPROM(version, text));
  EXPECT_STREQ(version, "123456789");
  char small[5];
  // A 5-byte buffer receives four characters and the terminator.
  ASSERT_TRUE(ReadVersion_StPEEPROM(small, text));
  EXPECT_STREQ(small, "1234");

  // Ten are refused before the EEPROM is reached.
  ClearLogs_EEPROMHeadSim();
  EXPECT_FALSE(WriteVersion_StPEEPROM("1234567890", text));
  EXPECT_STREQ(text, "StatoP1: Version string too long");
  EXPECT_TRUE(LargeLog_EEPROMHeadSim().empty());
}

TEST_F(StPInitTest, ForeignOrBlankPagesAreNotVersionRecords) {
  Head();
  struct Case {
    const char* name;
    std::vector<uint8_t> page;
    bool ok;
    const char* version;
  };
  std::vector<uint8_t> unterminated = VersionPage("EEPROM_StatoP", "");
  // Everything from byte 16 to the end of the page is 'N'. The reader returns nine of them, the
  // same length as the longest version written above.
  std::fill(unterminated.begin() + 16, unterminated.end(), 'N');
  const Case cases[] = {
      {"other identification", VersionPage("EEPROM_StatoK", "123456A"), false, ""},
      {"zeros", std::vector<uint8_t>(256, 0), false, ""},
      {"erased", std::vector<uint8_t>(256, 0xFF), false, ""},
      {"no terminator", unterminated, true, "NNNNNNNNN"},
      {"empty version", VersionPage("EEPROM_StatoP", ""), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces page 0 of the large EEPROM directly.
    SetLarge_EEPROMHeadSim(0, c.page);
    char version[16] = "x";
    char text[256] = {};
    EXPECT_EQ(ReadVersion_StPEEPROM(version, text), c.ok);
    EXPECT_STREQ(version, c.version);
    EXPECT_STREQ(text, c.ok ? "" : "StatoP1: EEPROM_ID does not match");
  }
  // An empty version is refused by the identity: board B, no serial.
  Error_StatoTypes = 0;
  EXPECT_FALSE(ReadSerialString_StPPanel());
  EXPECT_EQ(Error_StatoTypes, 6);
  EXPECT_EQ(State_StatoTypes.BoardVersion, 'B');
}

TEST_F(StPInitTest, OneBoardComesUpIdentifiedCalibratedAndLoaded) {
  Head();
  StatoPScale scale = Scale_StPScale;
  scale.CurrentOffsetDac[2] = 2100;
  scale.InitDacOffset = 0.25;
  // The 12 bytes include the terminator of the 11-character date.
  std::memcpy(scale.CalibrationDate, "12-Dec-2026", 12);
  Program("123456A", &scale);
  // The in-memory scale goes back to its defaults, so the 2100, the 0.25 and the date checked
  // below can only come from the EEPROM record.
  LoadDefaults_StPScale();

  const double start = Now_PClock();
  EXPECT_EQ(Check(), 0);
  const double elapsed = Now_PClock() - start;
  EXPECT_STREQ(message, "StatoP_USB initialized.");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(firstError, 0);
  const StatoState& s = State_StatoTypes;
  EXPECT_EQ(s.CalibrationState, 2);
  EXPECT_EQ(s.BoardVersion, 'A');
  EXPECT_STREQ(s.SerialNumber, "123456");
  EXPECT_FALSE(s.DualChannel);
  EXPECT_TRUE(s.Remote);
  EXPECT_EQ(Scale_StPScale.CurrentOffsetDac[2], 2100);
  EXPECT_STREQ(Scale_StPScale.CalibrationDate, "12-Dec-2026");
  EXPECT_EQ(Scale_StPScale.Version, 0);
  // The head holds the loaded state.
  EXPECT_EQ(Register_StatoPHeadSim(1, 23), 2100);  // current offset DAC of range 2
  // Register 43 holds InitDacOffset of 0.25 V as the 16-bit DAC value that VoltToDac16_StPSet
  // gives for it.
  EXPECT_EQ(Register_StatoPHeadSim(1, 43), VoltToDac16_StPSet(0.25));
  EXPECT_EQ(Register_StatoPHeadSim(1, 41), s.P.MuxChannel);
  EXPECT_EQ(Register_StatoPHeadSim(1, 33) & 2, 2);  // standby
  EXPECT_EQ(Register_StatoPHeadSim(1, 32) & 9, 8);  // remote, EEPROM released
  // 3.3 s of waits and the multiplexer and EEPROM readings between them.
  EXPECT_GE(elapsed, 3.3);
  EXPECT_LT(elapsed, 4.5);
  EXPECT_EQ(DacToAdcDelay_ADMeasure, -1.5e-6);

  // Without reading the scale the defaults stay.
  EXPECT_EQ(Check(false), 0);
  // 2047 is the default for range 2, so a check that reads no scale reloads the defaults instead
  // of keeping the 2100 from the first check. CalibrationState drops from 2 to 1.
  EXPECT_EQ(s.CalibrationState, 1);
  EXPECT_EQ(Scale_StPScale.CurrentOffsetDac[2], 2047);
}

TEST_F(StPInitTest, StateOfTheCheckedHeadTravelsInTheAmplifierStateBlock) {
  Head();
  Program("123456A");
  ASSERT_EQ(Check(), 0);
  State_StatoTypes.EInitial = 0.2;
  SetCurrentRange_StPPanel(5);
  // ActiveAmpl is set to 1 only for the state processing and then restored.
  const uint8_t kind = Settings_Setup.ActiveAmpl;
  Settings_Setup.ActiveAmpl = 1;  // the Stato P
  StatoState states[2] = {*GetDiskStatePtr_StPPanel(), *GetRingStatePtr_StPPanel()};
  std::vector<uint8_t> record(600, 0);
  // The two states are written at offset 100 of a 600-byte buffer. The magic is checked at that
  // offset, and the same call with false as its last argument reads them back.
  ProcessAmplState_StatoStateFile(states, record.data(), 100, false, true);
  Settings_Setup.ActiveAmpl = kind;
  EXPECT_EQ(std::memcmp(record.data() + 100, "SPSTATE", 8), 0);
  int32_t count = static_cast<int32_t>(record.size());
  ASSERT_TRUE(SaveFile_IOBytes("Series.amp", nullptr, count, record.data()));

  std::vector<uint8_t> stored(600, 0);
  count = static_cast<int32_t>(stored.size());
  ASSERT_TRUE(LoadFile_IOBytes("Series.amp", nullptr, count, stored.data()));
  ASSERT_EQ(stored, record);
  StatoState back[2] = {};
  ProcessAmplState_StatoStateFile(back, stored.data(), 100, false, false);
  const StatoState& s = State_StatoTypes;
  EXPECT_EQ(back[0].EInitial, 0.2);
  EXPECT_EQ(back[0].P.CurrentRange, 5);
  EXPECT_EQ(back[0].P.Feedback, s.P.Feedback);
  EXPECT_EQ(back[0].CurrentGain, s.CurrentGain);
  EXPECT_EQ(back[0].CalibrationState, 2);
  EXPECT_EQ(back[0].BoardVersion, 'A');
  EXPECT_STREQ(back[0].SerialNumber, "123456");
  EXPECT_STREQ(back[0].ModelName, "StatoP1_USB");
  EXPECT_EQ(back[0].CellMode, s.CellMode);
  EXPECT_EQ(back[0].P.MuxChannel, s.P.MuxChannel);
  EXPECT_EQ(back[0].ModelCode, StatoP_StatoModelCode);
}

TEST_F(StPInitTest, MultiplexerGainLimits) {
  struct Case {
    double gain, offset;
    int32_t result, firstError;
    const char* message;
  };
  const char* kAlive = "StatoP_USB initialized.";
  const char* kDead = "StatoP_USB NOT responding! Please, check power and connections.";
  const char* kOdd = "StatoP_USB malfunction: Mux-gain is unreasonable.";
  // Gains from 0.8 to 1.2 pass, and 1.2 still passes with an offset of -5. From 0.79 down to 0.1
  // the head counts as answering but unreasonable, giving 5 and 5. Below 0.1 the first error
  // becomes 4 with the not-responding text.
  const Case cases[] = {
      {1.0, 0, 0, 0, kAlive},   {0.8, 0, 0, 0, kAlive},  {1.2, -5, 0, 0, kAlive},
      {0.79, 0, 5, 5, kOdd},    {0.1, 0, 5, 5, kOdd},    {0.099, 0, 5, 4, kDead},
      {0.0, 0, 5, 4, kDead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    StatoPHeadAnalog analog;
    analog.muxGain = c.gain;
    analog.muxOffset = c.offset;
    Head(None_StatoPChannel2, analog);
    Program("654321A");
    Error_StatoTypes = 0;
    EXPECT_EQ(Check(), c.result);
    EXPECT_EQ(firstError, c.firstError);
    EXPECT_STREQ(message, c.message);
    // Each case attaches a new head in Head, so the old one is detached first.
    Detach_StatoPHeadSim();
  }
}

TEST_F(StPInitTest, FailuresOfTheVersionScaleAndInterface) {
  Head();
  Program("123456A");
  // A calibration record that was never written: 3 with the reading's text.
  std::vector<uint8_t> empty(1024, 0xFF);
  // An all-0xFF record at 1024 with one byte changed reads as empty. The check reports 3, with
  // first error 0, and stays at CalibrationState 1.
  empty[36] = 173;
  SetLarge_EEPROMHeadSim(1024, empty);
  EXPECT_EQ(Check(), 3);
  EXPECT_EQ(firstError, 0);
  EXPECT_STREQ(message, "StatoP1: Reading Scale from EEPROM failed, is empty");
  EXPECT_EQ(State_StatoTypes.CalibrationState, 1);

  // An unknown board letter: its code, defaults loaded; a rejected version
  // stands for two boards, and the second (missing here) fails too.
  SetLarge_EEPROMHeadSim(0, VersionPage("EEPROM_StatoP", "123456X"));
  EXPECT_EQ(Check(), 10);
  EXPECT_STREQ(message, "StatoP2_USB NOT responding (error 10). Please, check power and connections. RING");
  EXPECT_EQ(State_StatoTypes.BoardVersion, 'B');

  // No EEPROM answers: the version is unreadable, which must not pass.
  Detach_StatoPHeadSim();
  // With eeprom false no EEPROM answers, so the unreadable version gives 6 instead of a pass.
  Head(None_StatoPChannel2, StatoPHeadAnalog(), false);
  Error_StatoTypes = 0;
  EXPECT_EQ(Check(), 6);
  EXPECT_STREQ(message, "StatoP2_USB NOT responding (error 6). Please, check power and connections. RING");

  // No interface at all.
  Detach_StatoPHeadSim();
  // A default TanqSimConfig gives no interface. The result and first error are then 1, and the
  // message has the start's prefix followed by a reason.
  Configure_TanqSim(TanqSimConfig());
  EXPECT_EQ(Check(), 1);
  EXPECT_EQ(firstError, 1);
  const std::string m = message;
  EXPECT_EQ(m.rfind("StatoP_USB initialization failed: ", 0), 0u) << m;
  EXPECT_GT(m.size(), std::strlen("StatoP_USB initialization failed: ")) << m;
}

namespace {
int versionReads = 0;
// The first call gives the known "123456B" and every later call gives "123456X", so only the
// second board's version is unknown. versionReads must be reset before use.
bool SecondReadUnknown(StrOut text) {
  Assign_Strings(text, ++versionReads == 1 ? "123456B" : "123456X");
  return true;
}
}  // namespace

TEST_F(StPInitTest, TwoBoards) {
  Head(StatoP2_StatoPChannel2);
  Program("123456B");
  EXPECT_EQ(Check(), 0);
  EXPECT_STREQ(message, "StatoP2_USB initialized.");
  EXPECT_EQ(State_StatoTypes.ActiveChannel, 0);
  EXPECT_STREQ(State_StatoTypes.ModelName, "StatoP2_USB");
  // The second board's state is also calibrated, with CalibrationState 2.
  EXPECT_EQ(States_StatoTypes[1].CalibrationState, 2);

  // The second board's version is unknown: its code, no ring mark.
  versionReads = 0;
  ReadVersion_StPPanel = SecondReadUnknown;
  // Unlike the unknown letter at page 0, an unknown second board gives 10 with first error 0 and
  // no " RING" in the message.
  EXPECT_EQ(Check(), 10);
  EXPECT_EQ(firstError, 0);
  EXPECT_STREQ(message, "StatoP2_USB NOT responding (error 10). Please, check power and connections.");
  ReadVersion_StPPanel = head;
  Detach_StatoPHeadSim();

  // The second board is missing: its multiplexer is silent.
  Head(None_StatoPChannel2);
  Program("123456B");
  Error_StatoTypes = 0;
  // With no second board, the check reports 5 with first error 4 and " RING".
  EXPECT_EQ(Check(), 5);
  EXPECT_EQ(firstError, 4);
  EXPECT_STREQ(message, "StatoP2_USB NOT responding! Please, check power and connections. RING");
}

TEST_F(StPInitTest, InterfaceStartMapsTheMultiplexerByKind) {
  struct Case {
    uint8_t kind;
    bool remap;
    int32_t mux;
  };
  // Kinds 3 and 2 map multiplexer ADC 7, and only kind 2 also sets RemapAdc1. Kinds 0 and 1 map
  // nothing.
  const Case cases[] = {{3, false, 7}, {2, true, 7}, {0, false, -1}, {1, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    InitInterface_StPInit(c.kind, true, false);
    EXPECT_EQ(RemapAdc1, c.remap);
    EXPECT_EQ(loxard_adapter::MappedMuxAdc_Rack1, c.mux);
  }
  // With the second argument false, even kind 3 leaves the mapping at -1.
  InitInterface_StPInit(3, false, false);
  EXPECT_EQ(loxard_adapter::MappedMuxAdc_Rack1, -1);

  // Opened without the start: no register word.
  Head();
  ClearWords_StatoPHeadSim();
  // The third argument decides whether the start sends register words: false sends none and true
  // sends some.
  EXPECT_TRUE(InitInterface_StPInit(TanqB_BoardKind, true, false));
  EXPECT_TRUE(Words_StatoPHeadSim().empty());
  EXPECT_TRUE(InitInterface_StPInit(TanqB_BoardKind, true, true));
  EXPECT_FALSE(Words_StatoPHeadSim().empty());
}

TEST(StPStateFile, TwoRecordsRoundTripField) {
  InitModule_StatoTypes();
  StatoState in[2] = {};
  for (int c = 0; c < 2; ++c) {
    StatoState& s = in[c];
    std::memcpy(s.Magic, "SPSTATE", 8);
    s.Version = 900;
    s.EInitial = 0.125 + c;
    s.CurrentBandwidth = 1000.0 / 3;
    s.VoltageBandwidth = 1000.0 / 3;
    s.StimulusFilter = 20000;
    s.ModelCode = c == 0 ? StatoP_StatoModelCode : StatoK_StatoModelCode;
    s.BoardVersion = 'B';
    s.ActiveChannel = static_cast<uint8_t>(c);
    s.ChannelIndex = static_cast<uint8_t>(c);
    s.P.VoltageFilter = 4;
    s.P.MuxChannel = static_cast<uint8_t>(9 + c);
    s.P.ClampGain = 0.5;
    s.AnodicCharge = 2e-3;
    s.OCP = 0.3;
    std::memcpy(s.SerialNumber, "123456", 7);
  }
  uint8_t image[400];
  // Two records go at 0 and 200 of a 400-byte image. Byte 106 of each holds the model in the file
  // numbering, and the 16-bit value at 160 holds the second record's offset.
  StateToFile_StPEEPROM(in, image, true);
  EXPECT_TRUE(IsStatoPStateFile_StPEEPROM(image));
  EXPECT_TRUE(IsStatoPStateFile_StPEEPROM(image + 200));
  EXPECT_EQ(image[106], 7);
  EXPECT_EQ(image[200 + 106], 1);  // Stato K in the file numbering
  int16_t offset;
  std::memcpy(&offset, image + 160, 2);
  EXPECT_EQ(offset, 200);

  StatoState out[2] = {};
  ASSERT_TRUE(FileToState_StPEEPROM(image, 400, out, false, true));
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(out[c].EInitial, in[c].EInitial);
    EXPECT_EQ(out[c].CurrentBandwidth, 1000.0 / 3);
    // The voltage bandwidth comes back at float precision, while the current bandwidth keeps the
    // full double.
    EXPECT_EQ(out[c].VoltageBandwidth, static_cast<double>(static_cast<float>(1000.0 / 3)));
    EXPECT_EQ(out[c].ModelCode, in[c].ModelCode);
    EXPECT_EQ(out[c].P.MuxChannel, in[c].P.MuxChannel);
    EXPECT_EQ(out[c].P.ClampGain, 0.5);
    EXPECT_EQ(out[c].AnodicCharge, 2e-3);
    // OCP comes back 0 instead of the 0.3 written, while AnodicCharge keeps its value.
    EXPECT_EQ(out[c].OCP, 0);
    // Both records read back with the model name "StatoP2_USB".
    EXPECT_STREQ(out[c].ModelName, "StatoP2_USB");
    EXPECT_STREQ(out[c].SerialNumber, "123456");
  }

  // An older record without a voltage bandwidth takes its filter's.
  in[0].VoltageBandwidth = 0;
  // With false, a single record is written and read from a length of 200. The zero voltage
  // bandwidth comes back as 20000, the StimulusFilter value set above.
  StateToFile_StPEEPROM(in, image, false);
  ASSERT_TRUE(FileToState_StPEEPROM(image, 200, out, false, false));
  EXPECT_EQ(out[0].VoltageBandwidth, 20000);
  // A Stato K record is not taken.
  std::memcpy(image, "SKSTATE", 8);
  out[0].EInitial = 7;
  EXPECT_FALSE(IsStatoPStateFile_StPEEPROM(image));
  EXPECT_FALSE(FileToState_StPEEPROM(image, 200, out, false, false));
  EXPECT_EQ(out[0].EInitial, 7);
}

TEST(StPStateFile, SecondRecordOnlyWhereTheFirstEnds) {
  InitModule_StatoTypes();
  StatoState in[2] = {};
  std::memcpy(in[0].Magic, "SPSTATE", 8);
  std::memcpy(in[1].Magic, "SPSTATE", 8);
  in[1].EInitial = 0.75;
  uint8_t image[400];
  StateToFile_StPEEPROM(in, image, true);
  struct Case {
    int16_t offset;
    int32_t length;
    bool second;
  };
  // The second record is read only with an offset of 200 and a length of at least 400. Each other
  // case leaves out[1] at its -1 marker.
  const Case cases[] = {{200, 400, true}, {200, 399, false}, {0, 400, false},
                        {300, 400, false}, {-1, 400, false}, {100, 400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::memcpy(image + 160, &c.offset, 2);
    StatoState out[2] = {};
    out[1].EInitial = -1;
    ASSERT_TRUE(FileToState_StPEEPROM(image, c.length, out, false, true));
    EXPECT_EQ(out[1].EInitial, c.second ? 0.75 : -1);
  }
  // An offset written by a host of the other byte order.
  const uint8_t swapped[2] = {0, 200};
  const uint8_t plain[2] = {200, 0};
  const bool little = HostByteOrder_StPScale();
  // The offset is stored in the byte order opposite to the host's. With the fourth argument true,
  // it is still found and the second record is read.
  std::memcpy(image + 160, little ? swapped : plain, 2);
  StatoState out[2] = {};
  out[1].EInitial = -1;
  ASSERT_TRUE(FileToState_StPEEPROM(image, 400, out, true, true));
  EXPECT_NE(out[1].EInitial, -1);

  // Shorter than one record: nothing is read.
  out[0].EInitial = 7;
  // A length of 199, short of one record, fails and leaves out untouched.
  EXPECT_FALSE(FileToState_StPEEPROM(image, 199, out, false, true));
  EXPECT_EQ(out[0].EInitial, 7);
}
