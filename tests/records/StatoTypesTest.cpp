/*
 * Checks the potentiostat state module: error texts appended to a caller's string, the defaults of
 * the live record, syncing shared fields into a channel copy, and validity by magic and model
 * code. It also checks the two file forms, the 168-byte K form and the 200-byte P form, each of
 * which may hold two records, with the second one's offset at byte 160 of the first. Above them
 * the amplifier block functions pick the form by the configured amplifier kind when writing and
 * read 400-byte blocks back. The fixture saves and restores the live record, both channel copies,
 * the error code and the amplifier setting, and it clears the hooks the tests install.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Bytes.h"
#include "records/StatoStateFile.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "tests/records/Layout.h"

namespace {

class StatoTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = State_StatoTypes;
    savedCopies[0] = States_StatoTypes[0];
    savedCopies[1] = States_StatoTypes[1];
    savedError = Error_StatoTypes;
    savedAmpl = Settings_Setup.ActiveAmpl;
    // Init runs after saving, so each test starts from the module's defaults.
    InitModule_StatoTypes();
  }
  void TearDown() override {
    State_StatoTypes = saved;
    States_StatoTypes[0] = savedCopies[0];
    States_StatoTypes[1] = savedCopies[1];
    Error_StatoTypes = savedError;
    Settings_Setup.ActiveAmpl = savedAmpl;
    InterfaceErrorText_StatoTypes = nullptr;
    KVersionToName_StatoStateFile = nullptr;
    KVoltageBandwidth_StatoStateFile = nullptr;
    KVersionToStateFields_StatoStateFile = nullptr;
    PVersionToName_StatoStateFile = nullptr;
    PFilterToBandwidth_StatoStateFile = nullptr;
  }
  StatoState saved, savedCopies[2];
  StatoErrorCode savedError = 0;
  uint8_t savedAmpl = 0;
};

std::string ErrorTextOf(StatoErrorCode code, const char* start = "") {
  // 64 bytes hold the start text plus the appended message.
  char text[64];
  std::strcpy(text, start);
  Error_StatoTypes = code;
  ErrorText_StatoTypes(text);
  return text;
}

TEST_F(StatoTypesTest, ErrorTextsAreAppended) {
  // Codes without a text of their own, here 2, 20 and 255, give "unknow error", spelled as it
  // stands.
  struct { StatoErrorCode code; const char* text; } cases[] = {
      {0, "no error"}, {2, "unknow error"}, {3, "no SCALE file loaded"}, {9, "version conflict"},
      {12, "wrong file ID"}, {19, "not implemented"}, {20, "unknow error"}, {255, "unknow error"},
  };
  for (auto& c : cases) EXPECT_EQ(std::string("Err: ") + c.text, ErrorTextOf(c.code, "Err: ")) << int(c.code);
}

TEST_F(StatoTypesTest, ErrorTextTruncatesAtTheCapacity) {
  // An 8-byte buffer keeps 7 characters: "ab" and the first five of code 10's text.
  char text[8] = "ab";
  Error_StatoTypes = 10;
  ErrorText_StatoTypes(text);
  EXPECT_STREQ("abunkno", text);
}

TEST_F(StatoTypesTest, ErrorOneAppendsTheInterfaceTextUnchanged) {
  // Code 1 appends what the interface hook gives. With no hook or an empty text, the start stays
  // as it was.
  EXPECT_EQ("x", ErrorTextOf(1, "x"));  // no interface text
  InterfaceErrorText_StatoTypes = [](StrOut t) { Assign_Strings(t, "board not found ##"); };
  EXPECT_EQ("x: board not found ##", ErrorTextOf(1, "x: "));
  InterfaceErrorText_StatoTypes = [](StrOut t) { Clear_Strings(t); };
  EXPECT_EQ("x", ErrorTextOf(1, "x"));
}

TEST_F(StatoTypesTest, InitModuleDefaultsTheLiveRecordOnly) {
  // Values set before init show what it resets: the live record, the error code and the two
  // delays. Copy 1's pH stays 3.
  States_StatoTypes[1].PH = 3.0;
  State_StatoTypes.ModelCode = 7;
  State_StatoTypes.OCP = 1.0;
  Error_StatoTypes = 5;
  CellActivateDelay_StatoTypes = 0;
  InitModule_StatoTypes();
  const StatoState& s = State_StatoTypes;
  EXPECT_EQ(0, s.ModelCode);
  EXPECT_EQ(0.0, s.OCP);
  EXPECT_EQ(1.0, s.ElectrodeArea);
  EXPECT_EQ(7.0, s.PH);
  EXPECT_TRUE(s.RelativeMode);
  EXPECT_EQ('\0', s.ModelName[0]);
  EXPECT_EQ(0, Error_StatoTypes);
  EXPECT_EQ(2.0, CellActivateDelay_StatoTypes);
  EXPECT_EQ(5.0, OffsetTimeout_StatoTypes);
  EXPECT_EQ(3.0, States_StatoTypes[1].PH);
  // The default record has model code 0 and so is not valid.
  EXPECT_FALSE(IsValid_StatoTypes(s));
}

TEST_F(StatoTypesTest, SyncCopiesTheSharedFieldsAndNumbersBothCopies) {
  States_StatoTypes[0].ChannelIndex = 7;
  States_StatoTypes[1].ChannelIndex = 7;
  State_StatoTypes.PH = 5.5;
  State_StatoTypes.EZero = 0.2;
  State_StatoTypes.BoardVersion = 'B';
  State_StatoTypes.DualChannel = true;
  State_StatoTypes.ElectrodeArea = 0.3;
  States_StatoTypes[1].ElectrodeArea = 0.9;
  // Copy 1 gets the live record's pH, E zero, board letter and dual-channel flag, keeps its own
  // electrode area, and takes ActiveChannel 0. Both copies' ChannelIndex go from 7 to their
  // positions 0 and 1, and copy 0 keeps its own pH.
  SyncState_StatoTypes(1, 0);
  const StatoState& c1 = States_StatoTypes[1];
  EXPECT_EQ(0, c1.ActiveChannel);
  EXPECT_EQ(1, c1.ChannelIndex);
  EXPECT_EQ(0, States_StatoTypes[0].ChannelIndex);
  EXPECT_EQ(5.5, c1.PH);
  EXPECT_EQ(0.2, c1.EZero);
  EXPECT_EQ('B', c1.BoardVersion);
  EXPECT_TRUE(c1.DualChannel);
  EXPECT_EQ(0.9, c1.ElectrodeArea);  // per channel
  EXPECT_NE(5.5, States_StatoTypes[0].PH);
}

TEST_F(StatoTypesTest, ValidityByMagicAndModel) {
  // Here SKSTATE accepts models 1 to 4 and 7, and SPSTATE accepts 7 but not 8. Other or empty
  // magic fails.
  struct { const char* magic; uint8_t model; bool valid; } cases[] = {
      {"SKSTATE", 1, true}, {"SKSTATE", 2, true}, {"SKSTATE", 3, true}, {"SKSTATE", 4, true},
      {"SKSTATE", 5, false}, {"SKSTATE", 6, false}, {"SKSTATE", 7, true}, {"SKSTATE", 0, false},
      {"SPSTATE", 7, true}, {"SPSTATE", 8, false}, {"SXSTATE", 2, false}, {"", 2, false},
  };
  for (auto& c : cases) {
    StatoState s{};
    std::strcpy(s.Magic, c.magic);
    s.ModelCode = c.model;
    EXPECT_EQ(c.valid, IsValid_StatoTypes(s)) << c.magic << " " << int(c.model);
  }
}

// ---- file forms ----

StatoState SampleK(uint8_t channel) {
  StatoState s;
  // Zeroed first so padding matches when whole states are compared with memcmp.
  std::memset(&s, 0, sizeof s);
  std::strcpy(s.Magic, "SKSTATE");
  std::strcpy(s.SerialNumber, "1234567");
  s.Version = 900;
  // EInitial is 0.25 for channel 0 and 1.25 for channel 1, which tells the two records apart.
  s.EInitial = 0.25 + channel;
  s.IInitial = -1e-6;
  s.IRCompensation = 12.5;
  s.CurrentBandwidth = 10000;
  s.ElectrodeArea = 0.07;
  s.PH = 6.5;
  s.LittleEndian = true;
  s.IRCompensationOn = true;
  s.CellMode = 2;
  s.AmplMode = 1;
  s.ElectrodeMode = 1;
  s.RelativeMode = true;
  s.EzeroMode = 1;
  s.RefElectrodeIndex = 4;
  s.BoardVersion = 'F';
  s.ActiveChannel = 1;
  s.DualChannel = true;
  s.MeasureOnModeSwitch = true;
  s.InterfaceKind = 3;
  s.ModelCode = 1;  // Stato K USB: file code 6
  s.Remote = true;
  s.BoosterPresent = 2;
  s.ChannelIndex = channel;
  s.CalibrationState = 2;
  s.CurrentGain = 1e6;
  s.AnodicCharge = 3e-3;
  s.CathodicCharge = -2e-3;
  s.EZero = 0.197;
  s.StimDac = 0;
  s.VmonAdc = 1;
  s.ImonAdc = 2;
  s.MuxAdc = 7;
  s.TestDac = 10;
  s.K.TestIntegrator = true;
  s.K.PreAmplifierOn = true;
  s.K.CurrentRange = 9;
  s.K.ControlBandwidth = 5;
  s.K.VoltageFilter = 3;
  s.K.DiskMuxChannel = 11;
  s.K.CurrentFilterResponse = 1;
  s.K.Reserved2 = 'x';
  s.K.RingMuxChannel = 12;
  s.K.HardwareOptions = 0x1234;
  s.K.VoltageRange = 2;
  s.K.LastFilterResponse = 1;
  s.K.EEPROMVersion = 2;
  return s;
}

Layout ExpectedK(const StatoState& s, bool big, int16_t second) {
  // In the expected K record, reals are 64-bit words at 12 to 52 and 120 to 144, and flags and
  // small numbers are single bytes from 68. The model is file code 6 at 106, the serial number
  // sits at 112, 16-bit converter numbers start at 154, and the second record's offset is at 160.
  Layout l(168, big);
  l.Text(0, "SKSTATE");
  l.I32(8, 900);
  l.F64(12, s.EInitial);
  l.F64(20, s.IInitial);
  l.F64(28, 12.5);
  l.F64(36, 10000);
  l.F64(44, 0.07);
  l.F64(52, 6.5);
  l.I8(68, 1);
  l.I8(69, 1);
  l.I8(74, 1);
  l.I8(75, 1);
  l.I8(77, 9);
  l.I8(79, 5);
  l.I8(80, 3);
  l.I8(83, 2);
  l.I8(84, 1);
  l.I8(85, 1);
  l.I8(86, 11);
  l.I8(89, 1);
  l.I8(91, 1);
  l.I8(92, 1);
  l.I8(93, 4);
  l.I8(94, 'x');
  l.I8(96, 'F');
  l.I8(97, 1);
  l.I8(98, 1);
  l.I8(99, 12);
  l.U16(100, 0x1234);
  l.I8(102, 1);
  l.I8(103, 3);
  l.I8(106, 6);
  l.I8(107, 1);
  l.I8(109, 2);
  // Byte 110 holds the channel index, the one per-channel byte of the record.
  l.I8(110, s.ChannelIndex);
  l.I8(111, 2);
  l.Text(112, "1234567");
  l.F64(120, 1e6);
  l.F64(128, 3e-3);
  l.F64(136, -2e-3);
  l.F64(144, 0.197);
  l.I16(154, 1);
  l.I16(156, 2);
  l.I16(158, 7);
  l.I16(160, second);
  l.I8(162, 2);
  l.I8(164, 1);
  l.I8(165, 2);
  l.I16(166, 10);
  return l;
}

TEST_F(StatoTypesTest, StatoKFormIsByteExactWithTwoChannels) {
  StatoState states[2] = {SampleK(0), SampleK(1)};
  uint8_t image[400];
  std::memset(image, 0xEE, sizeof image);
  // With the last argument true, both channels are written and each carries 168 at byte 160.
  StateToFileK_StatoStateFile(states, image, true);
  Layout first = ExpectedK(states[0], !HostIsLittle(), 168);
  Layout second = ExpectedK(states[1], !HostIsLittle(), 168);
  EXPECT_EQ(0, std::memcmp(first.data(), image, 168));
  EXPECT_EQ(0, std::memcmp(second.data(), image + 168, 168));
  EXPECT_EQ(0xEE, image[336]);  // nothing past the two records
}

TEST_F(StatoTypesTest, StatoKFormReadsBackInBothByteOrders) {
  for (bool big : {false, true}) {
    StatoState want[2] = {SampleK(0), SampleK(1)};
    Layout l(336, big);
    Layout a = ExpectedK(want[0], big, 168), b = ExpectedK(want[1], big, 168);
    std::memcpy(l.data(), a.data(), 168);
    std::memcpy(l.data() + 168, b.data(), 168);
    StatoState got[2];
    // The 0x55 fill shows any field the reader leaves unset.
    std::memset(got, 0x55, sizeof got);
    FileToStateK_StatoStateFile(l.data(), got, big == HostIsLittle(), true);
    for (int c = 0; c < 2; ++c) {
      // Fields the form does not carry come back cleared.
      want[c].OCP = 0;
      want[c].K.PreAmplifierRange = 0;
      EXPECT_EQ(0, std::memcmp(&want[c], &got[c], sizeof(StatoState))) << "channel " << c << " big " << big;
    }
  }
}

TEST_F(StatoTypesTest, SingleRecordLeavesTheSecondStateAsItWas) {
  StatoState states[2] = {SampleK(0), SampleK(1)};
  uint8_t image[200] = {};
  // Written as a single record, bytes 160 and 161 hold offset 0. The reader, though asked for two,
  // therefore leaves got[1] alone.
  StateToFileK_StatoStateFile(states, image, false);
  EXPECT_EQ(0, image[160]);
  EXPECT_EQ(0, image[161]);
  StatoState got[2];
  got[1] = SampleK(1);
  got[1].PH = 99;
  FileToStateK_StatoStateFile(image, got, false, true);
  EXPECT_EQ(99, got[1].PH);
  EXPECT_EQ(0.25, got[0].EInitial);
}

TEST_F(StatoTypesTest, SecondRecordOffsetOutsideTheFormIsIgnored) {
  StatoState states[2] = {SampleK(0), SampleK(1)};
  uint8_t image[400] = {};
  StateToFileK_StatoStateFile(states, image, true);
  // Offsets -168, 169 and 30000 are each ignored, and the second state keeps its pH.
  for (int16_t bad : {int16_t(-168), int16_t(169), int16_t(30000)}) {
    std::memcpy(image + 160, &bad, 2);
    StatoState got[2];
    got[1].PH = 42;
    FileToStateK_StatoStateFile(image, got, false, true);
    EXPECT_EQ(42, got[1].PH) << bad;
  }
}

TEST_F(StatoTypesTest, ModelCodeFileNumbering) {
  // File codes 0 to 7 map to model codes through this table, so for example file 6 gives model 1.
  // The reverse holds for every nonzero code, and out-of-range codes in either direction give 0.
  const uint8_t memoryOfFile[] = {0, 2, 3, 4, 5, 6, 1, 7};
  for (uint8_t f = 0; f < 8; ++f) {
    EXPECT_EQ(memoryOfFile[f], FileToModelCode_StatoStateFile(f));
    if (f) {
      EXPECT_EQ(f, ModelCodeToFile_StatoStateFile(memoryOfFile[f]));
    }
  }
  EXPECT_EQ(0, FileToModelCode_StatoStateFile(8));
  EXPECT_EQ(0, FileToModelCode_StatoStateFile(200));
  EXPECT_EQ(0, ModelCodeToFile_StatoStateFile(9));
  EXPECT_EQ(0, ModelCodeToFile_StatoStateFile(0));
}

TEST_F(StatoTypesTest, OldStatoKRecordTakesTheModelByteAndRebuildsFromTheLetter) {
  StatoState s = SampleK(0);
  uint8_t image[168];
  StateToFileK_StatoStateFile(&s, image, false);
  // Byte 106 is the model's file code. Zeroed, it reads as no model in a version-900 record, and
  // the rebuild hook is not called.
  image[106] = 0;
  static int rebuilt;
  rebuilt = 0;
  KVersionToStateFields_StatoStateFile = [](StatoState& st) { ++rebuilt; st.K.HardwareOptions = 0xAB; };
  StatoState got;
  FileToStateK_StatoStateFile(image, &got, false, false);
  EXPECT_EQ(0, got.ModelCode);  // version 900: file code 0 is no model
  EXPECT_EQ(0, rebuilt);
  // At version 812 the older reading applies: the model comes out as 2 although byte 106 is 0, and
  // the rebuild hook runs once with its change kept.
  int32_t old = 812;
  std::memcpy(image + 8, &old, 4);
  FileToStateK_StatoStateFile(image, &got, false, false);
  EXPECT_EQ(2, got.ModelCode);
  EXPECT_EQ(1, rebuilt);
  EXPECT_EQ(0xAB, got.K.HardwareOptions);
}

TEST_F(StatoTypesTest, ReadersDeriveNameAndVoltageBandwidth) {
  // The name hook receives board letter 'F'. The result 3001 = 3 * 1000 + 1 shows the bandwidth
  // hook got 3 with the pre-amplifier flag set.
  KVersionToName_StatoStateFile = [](char v, StrOut n) { Assign_Strings(n, StrIn::C(v == 'F' ? "StatoK" : "?")); };
  KVoltageBandwidth_StatoStateFile = [](uint8_t f, bool pre) { return f * 1000.0 + (pre ? 1 : 0); };
  StatoState s = SampleK(0);
  uint8_t image[168];
  StateToFileK_StatoStateFile(&s, image, false);
  StatoState got;
  FileToStateK_StatoStateFile(image, &got, false, false);
  EXPECT_STREQ("StatoK", got.ModelName);
  EXPECT_EQ(3001.0, got.VoltageBandwidth);
}

StatoState SampleP(uint8_t channel) {
  StatoState s;
  std::memset(&s, 0, sizeof s);
  std::strcpy(s.Magic, "SPSTATE");
  s.Version = 900;
  s.EInitial = -0.5;
  s.CurrentBandwidth = 200000;
  s.ElectrodeArea = 1.0;
  s.PH = 7.0;
  s.LittleEndian = HostIsLittle();
  s.Reserved1 = true;
  s.Overload = true;
  s.CellMode = 1;
  s.BoardVersion = 'B';
  s.DualChannel = true;
  s.InterfaceKind = 3;
  s.BoosterActive = true;
  s.ModelCode = 7;
  s.ChannelIndex = channel;
  s.CalibrationState = 2;
  s.CurrentGain = 0.1;
  s.AnodicCharge = 1.5;
  s.EZero = 0.1;
  s.StimDac = 1;
  s.VmonAdc = 3;
  s.ImonAdc = 4;
  s.MuxAdc = 7;
  s.TestDac = 10;
  s.StimulusFilter = 0.1;  // not representable in 32 bits
  s.VoltageBandwidth = 20000;
  s.P.ActiveBoard = channel;
  s.P.CurrentOutputGain = 2;
  s.P.RefToWE = true;
  s.P.VoltageOutputGain = 1;
  s.P.StimInScale = 3;
  s.P.ModelCell = 4;
  s.P.ControlBandwidth = 5;
  s.P.CurrentFilter = 4;
  s.P.VoltageFilter = 4;
  s.P.StimFilter = 4;
  s.P.CurrentRange = 2;
  s.P.RangeIndex = 3;
  s.P.Feedback = 1;
  s.P.MuxChannel = 9;
  s.P.VoltageSubtractOn = true;
  s.P.HardwareOptions = 0x8001;
  s.P.CurrentSubtractOn = true;
  s.P.AmplifierBoard = true;
  s.P.MuxX100 = true;
  s.P.SubtractionActive = true;
  s.P.ClampGain = 2.5;
  s.P.SubtractionInEffect = 1e-9;
  return s;
}

Layout ExpectedP(const StatoState& s, bool big, int16_t second) {
  // The P record keeps the magic, version and first reals at the same places as the K record. It
  // adds ClampGain and SubtractionInEffect as 64-bit reals at 168 and 176, then StimulusFilter and
  // VoltageBandwidth as 32-bit reals at 184 and 188.
  Layout l(200, big);
  l.Text(0, "SPSTATE");
  l.I32(8, 900);
  l.F64(12, -0.5);
  l.F64(36, 200000);
  l.F64(44, 1.0);
  l.F64(52, 7.0);
  l.I8(68, s.LittleEndian);
  l.I8(69, s.P.ActiveBoard);
  l.I8(70, 2);
  l.I8(71, 1);
  l.I8(72, 1);
  l.I8(76, 1);
  l.I8(77, 1);
  l.I8(78, 3);
  l.I8(81, 4);
  l.I8(82, 5);
  l.I8(83, 1);
  l.I8(86, 4);
  l.I8(87, 4);
  l.I8(88, 4);
  l.I8(89, 2);
  l.I8(90, 3);
  l.I8(94, 1);
  l.I8(95, 9);
  l.I8(96, 'B');
  l.I8(98, 1);
  l.I8(99, 1);
  l.U16(100, 0x8001);
  l.I8(103, 3);
  l.I8(104, 1);
  l.I8(105, 1);
  l.I8(106, 7);
  l.I8(108, 1);
  l.I8(110, s.ChannelIndex);
  l.I8(111, 2);
  l.F64(120, 0.1);
  l.F64(128, 1.5);
  l.F64(144, 0.1);
  l.I16(152, 1);
  l.I16(154, 3);
  l.I16(156, 4);
  l.I16(158, 7);
  l.I16(160, second);
  l.I8(163, 1);
  l.I8(165, 1);
  l.I16(166, 10);
  l.F64(168, 2.5);
  l.F64(176, 1e-9);
  l.F32(184, 0.1f);
  l.F32(188, 20000.0f);
  return l;
}

TEST_F(StatoTypesTest, StatoPFormIsByteExactAndReadsBackInBothOrders) {
  StatoState states[2] = {SampleP(0), SampleP(1)};
  uint8_t image[400];
  // The two records lie 200 bytes apart, both with 200 at byte 160.
  StateToFileP_StatoStateFile(states, image, true);
  for (int c = 0; c < 2; ++c) {
    Layout l = ExpectedP(states[c], !HostIsLittle(), 200);
    EXPECT_EQ(0, std::memcmp(l.data(), image + 200 * c, 200)) << c;
  }
  for (bool big : {false, true}) {
    Layout l(400, big);
    for (int c = 0; c < 2; ++c) {
      Layout one = ExpectedP(states[c], big, 200);
      std::memcpy(l.data() + 200 * c, one.data(), 200);
    }
    StatoState got[2];
    FileToStateP_StatoStateFile(l.data(), got, big == HostIsLittle(), true);
    for (int c = 0; c < 2; ++c) {
      StatoState want = states[c];
      want.StimulusFilter = double(0.1f);  // single precision on file
      EXPECT_EQ(0, std::memcmp(&want, &got[c], sizeof want)) << c << big;
      EXPECT_EQ(200000.0, got[c].CurrentBandwidth);
    }
  }
}

TEST_F(StatoTypesTest, StatoPReaderReplacesAMissingVoltageBandwidth) {
  // A zero voltage bandwidth on file is replaced by the hook's value, which gives 20000 for filter
  // 4.
  PFilterToBandwidth_StatoStateFile = [](uint8_t f) { return f == 4 ? 20000.0 : 0.0; };
  StatoState s = SampleP(0);
  s.VoltageBandwidth = 0;
  uint8_t image[200];
  StateToFileP_StatoStateFile(&s, image, false);
  StatoState got;
  FileToStateP_StatoStateFile(image, &got, false, false);
  EXPECT_EQ(20000.0, got.VoltageBandwidth);
}

int16_t SecondOffset(const uint8_t* image) {
  int16_t v;
  std::memcpy(&v, image + 160, 2);
  return v;
}

TEST_F(StatoTypesTest, DataFileRuleChoosesTheForm) {
  // Writing follows the configured kind, whatever the record holds.
  StatoState k[2] = {SampleK(0), SampleK(1)};
  uint8_t image[400];
  // Kind 1 writes the P form, with second offset 200, and kind 4 writes the K form, with 168, even
  // from K records.
  Settings_Setup.ActiveAmpl = 1;
  StateToFile_Amplifier(k, image, sizeof image);
  EXPECT_EQ(200, SecondOffset(image));
  Settings_Setup.ActiveAmpl = 4;
  StateToFile_Amplifier(k, image, sizeof image);
  EXPECT_EQ(168, SecondOffset(image));
  // Reading follows the magic: both forms come back whole through the block
  // converter, and the processors are left on the caller's record.
  StatoState p[2] = {SampleP(0), SampleP(1)};
  for (uint8_t kind : {uint8_t(1), uint8_t(4)}) {
    Settings_Setup.ActiveAmpl = kind;
    // Kind 1 is paired with P states and kind 4 with K states, so each block is written in the
    // form it holds.
    StatoState* in = kind == 1 ? p : k;
    uint8_t record[512];
    std::memset(record, 0x77, sizeof record);
    // At offset 56 of a record filled with 0x77, the block takes bytes 56 to 455. Bytes 55 and 456
    // keep their fill, and the block's last byte is zero in both forms, since the K form's two
    // 168-byte records leave the rest of the 400 cleared.
    ProcessAmplState_StatoStateFile(in, record, 56, false, true);
    EXPECT_EQ(0x77, record[55]);
    EXPECT_EQ(0x77, record[456]);
    EXPECT_EQ(0, record[56 + 399]);
    int32_t mark = 0x01020304;
    ProcessInt32_Bytes(0, mark);
    EXPECT_EQ(0, std::memcmp(record, &mark, 4));
    StatoState got[2];
    ProcessAmplState_StatoStateFile(got, record, 56, false, false);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(in[c].EInitial, got[c].EInitial);
      EXPECT_EQ(in[c].ModelCode, got[c].ModelCode);
      // Reading numbers the states by their position.
      EXPECT_EQ(c, got[c].ChannelIndex);
      EXPECT_STREQ(in[c].Magic, got[c].Magic);
    }
    if (kind == 1) {
      // Each form's own part arrives: ClampGain from the P form, CurrentRange from the K form.
      EXPECT_EQ(2.5, got[1].P.ClampGain);
    } else {
      EXPECT_EQ(9, got[1].K.CurrentRange);
    }
  }
}

TEST_F(StatoTypesTest, StoredStateBlocksRoundTripByteForByteAndBadBlocksAreRefused) {
  // A block of each form, written with the kind that writes that form, reads
  // back into states that write the same bytes again.
  StatoState p[2] = {SampleP(0), SampleP(1)};
  StatoState k[2] = {SampleK(0), SampleK(1)};
  for (uint8_t kind : {uint8_t(1), uint8_t(4)}) {
    SCOPED_TRACE(int(kind));
    Settings_Setup.ActiveAmpl = kind;
    // The block length is checked exactly: 0, 399 and 401 are refused below.
    uint8_t block[kAmplStateBlockSize_StatoStateFile];
    ASSERT_TRUE(StateToFile_Amplifier(kind == 1 ? p : k, block, sizeof block));
    EXPECT_EQ(0, std::memcmp(block, kind == 1 ? "SPSTATE" : "SKSTATE", 8));
    StatoState got[2] = {};
    ASSERT_TRUE(FileToState_Amplifier(block, sizeof block, got, false));
    uint8_t again[kAmplStateBlockSize_StatoStateFile];
    std::memset(again, 0x5A, sizeof again);
    // Writing the read-back states into a 0x5A-filled buffer must reproduce every byte, padding
    // included.
    ASSERT_TRUE(StateToFile_Amplifier(got, again, sizeof again));
    EXPECT_EQ(0, std::memcmp(block, again, sizeof block));
    EXPECT_EQ(1, got[1].ChannelIndex);

    // Wrong lengths and a foreign tag leave the states as they were.
    StatoState kept[2] = {SampleK(1), SampleK(0)};
    StatoState before[2];
    std::memcpy(before, kept, sizeof kept);
    for (int32_t length : {0, 399, 401})
      EXPECT_FALSE(FileToState_Amplifier(block, length, kept, false)) << length;
    uint8_t foreign[kAmplStateBlockSize_StatoStateFile];
    std::memcpy(foreign, block, sizeof foreign);
    // Changing the magic's first letter makes the tag foreign.
    std::memcpy(foreign, "XKSTATE", 8);
    EXPECT_FALSE(FileToState_Amplifier(foreign, sizeof foreign, kept, false));
    EXPECT_FALSE(FileToState_Amplifier(nullptr, 400, kept, false));
    EXPECT_EQ(0, std::memcmp(before, kept, sizeof kept));
    // Writing also needs room for the whole block.
    EXPECT_FALSE(StateToFile_Amplifier(k, again, 399));
  }
}

TEST_F(StatoTypesTest, TheVersion8RecordIsWrittenWholeAndReadFromItsHead) {
  StatoState state = SampleK(1);
  uint8_t whole[kStateFileSizeK_StatoStateFile];
  StateToFileK_StatoStateFile(&state, whole, false);
  // All 168 bytes, and nothing behind them.
  uint8_t image[kStateFileSizeK_StatoStateFile + 8];
  std::memset(image, 0xA5, sizeof image);
  // The version-8 writer needs room for the whole 168-byte K record and writes nothing past it;
  // one byte less fails.
  ASSERT_TRUE(StateV9ToFileV8_Amplifier(state, image, kStateFileSizeK_StatoStateFile));
  EXPECT_EQ(0, std::memcmp(image, whole, sizeof whole));
  for (size_t i = sizeof whole; i < sizeof image; ++i) EXPECT_EQ(0xA5, image[i]) << i;
  EXPECT_FALSE(StateV9ToFileV8_Amplifier(state, image, kStateFileSizeK_StatoStateFile - 1));

  StatoState got{};
  ASSERT_TRUE(FileV8ToStateV9_Amplifier(image, kStateFileSizeK_StatoStateFile, got, false));
  EXPECT_EQ(state.EInitial, got.EInitial);
  EXPECT_EQ(state.CurrentGain, got.CurrentGain);
  EXPECT_EQ(state.K.VoltageRange, got.K.VoltageRange);
  // The older tree's 104 bytes: the fields behind them read as zero.
  StatoState head{};
  // Read from only kV8BlockSize_StatoStateFile bytes, the head's fields come through and later
  // ones such as CurrentGain read as zero. One byte less fails and leaves the state as given.
  ASSERT_TRUE(FileV8ToStateV9_Amplifier(image, kV8BlockSize_StatoStateFile, head, false));
  EXPECT_EQ(state.EInitial, head.EInitial);
  EXPECT_EQ(0.0, head.CurrentGain);
  StatoState untouched = SampleP(0);
  EXPECT_FALSE(FileV8ToStateV9_Amplifier(image, kV8BlockSize_StatoStateFile - 1, untouched, false));
  EXPECT_EQ(SampleP(0).EInitial, untouched.EInitial);
}
}  // namespace
