// Joining two single LoxarD units into a pair and splitting them again,
// with the prompts answered by script; the board layer over a joined pair.
#include "LoxarDFixture.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"

namespace {

class LoxarDJoinTest : public LoxarDFixture {
 protected:
  static std::string SerialOf(const std::vector<uint8_t>& record) {
    std::string s;
    for (int i = 0; i < (record[0] - 2) / 2; ++i) s += char(record[2 + 2 * i]);
    return s;
  }
  static std::string DeviceSerialOf(const std::vector<uint8_t>& record) {
    return std::string(reinterpret_cast<const char*>(&record[32]));
  }
  static int32_t Int(const std::vector<uint8_t>& r, size_t at) {
    return int32_t(r[at] | r[at + 1] << 8 | r[at + 2] << 16 | uint32_t(r[at + 3]) << 24);
  }
  static std::string Error() { return ErrorMessage_LoxarDTools; }
};

TEST_F(LoxarDJoinTest, JoinMakesAMasterAndASlaveAndSplitPartsThem) {
  SimLoxarDUnit* master = Mount("M", Single("100001000800000"));
  SimLoxarDUnit* slave = nullptr;
  // OK to start, Continue once the slave is powered on, OK at the end.
  ScriptedChoices::Answers() = {3, 3, 3};
  ScriptedChoices::OnAnswer() = [&](int32_t) {
    if (ScriptedChoices::Asked().size() == 2) slave = Mount("S", Single("100002000800000"));
  };
  bool cancelled = true;
  ASSERT_TRUE(DoJoinUnits_LoxarDTools(cancelled, false)) << Error();
  EXPECT_FALSE(cancelled);
  ASSERT_NE(slave, nullptr);
  ASSERT_EQ(3u, ScriptedChoices::Asked().size());
  EXPECT_EQ(0u, ScriptedChoices::Asked()[2].find("Now, power both units off, then both on again."));
  std::vector<uint8_t> m = Record(master), s = Record(slave);
  EXPECT_EQ("100001000800001", SerialOf(m));
  EXPECT_EQ("100002000800002", SerialOf(s));
  EXPECT_EQ("100001000800001", DeviceSerialOf(m));
  EXPECT_EQ("100001000800001", DeviceSerialOf(s));
  EXPECT_EQ((std::vector<int32_t>{2, 0}), (std::vector<int32_t>{Int(m, 100), Int(m, 104)}));
  EXPECT_EQ((std::vector<int32_t>{2, 1}), (std::vector<int32_t>{Int(s, 100), Int(s, 104)}));
  EXPECT_FALSE(DriverIsOpen_LoxarDInterface());

  // The driver now sees one device of two units.
  ASSERT_EQ(0, Open_LoxarDInterface(0, 0));
  EXPECT_EQ(2, GetUnitCount_LoxarDTools());
  Close_LoxarDInterface();

  ASSERT_TRUE(DoSplitUnits_LoxarDTools(true)) << Error();
  m = Record(master);
  s = Record(slave);
  EXPECT_EQ("100001000800000", SerialOf(m));
  EXPECT_EQ("100002000800000", SerialOf(s));
  EXPECT_EQ("100002000800000", DeviceSerialOf(s));
  EXPECT_EQ((std::vector<int32_t>{1, 0}), (std::vector<int32_t>{Int(s, 100), Int(s, 104)}));
  int32_t count = 0;
  ASSERT_TRUE(GetDeviceCount_LoxarDTools(count));
  EXPECT_EQ(2, count);
}

TEST_F(LoxarDJoinTest, PromptComesAgainUntilCancel) {
  Mount("M", Single("100001000800000"));
  ScriptedChoices::Answers() = {3, 3, 3, 1};  // OK, Continue twice, Cancel
  bool cancelled = false;
  ResetDefaults_Hooks();
  EXPECT_TRUE(DoJoinUnits_LoxarDTools(cancelled, false));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(4u, ScriptedChoices::Asked().size());
  EXPECT_EQ(0u, ScriptedChoices::Asked()[1].find("Master unit identified and on-line."));
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  // Without anybody to answer, the first button ends it.
  ChoiceAlert_LoxarDInterface = saved;
  EXPECT_FALSE(DoJoinUnits_LoxarDTools(cancelled, false));
  EXPECT_TRUE(cancelled);
}

TEST_F(LoxarDJoinTest, JoinRefusesWhatItCannotJoin) {
  struct Case {
    const char* name;
    std::vector<SimLoxarDConfig> units;
    const char* error;
  } cases[] = {
      {"none", {}, "No Device. Please, check power and connections."},
      {"two devices",
       {Single("100001000800000"), Single("100002000800000")},
       "Error: Remove all devices but the Master device!"},
      {"a pair",
       {Unit("100001000800001", "100001000800001", 0, 2), Unit("100002000800002", "100001000800001", 1, 2)},
       "Error: this device has more than one unit. Split it first!"},
  };
  for (const Case& c : cases) {
    units.clear();
    ClearMountPoints_PMountTable();
    for (size_t i = 0; i < c.units.size(); ++i) Mount(std::to_string(i), c.units[i]);
    bool cancelled = true;
    ResetDefaults_Hooks();
    EXPECT_FALSE(DoJoinUnits_LoxarDTools(cancelled, true)) << c.name;
    EXPECT_FALSE(cancelled) << c.name;
    EXPECT_EQ(c.error, Error()) << c.name;
    Close_LoxarDInterface();
  }
  // Three devices while polling.
  units.clear();
  ClearMountPoints_PMountTable();
  Mount("M", Single("100001000800000"));
  ScriptedChoices::Answers() = {3};
  ScriptedChoices::OnAnswer() = [&](int32_t) {
    Mount("S", Single("100002000800000"));
    Mount("T", Single("100003000800000"));
  };
  bool cancelled = false;
  EXPECT_FALSE(DoJoinUnits_LoxarDTools(cancelled, true));
  EXPECT_EQ("Error: More than 2 devices found!", Error());
}

TEST_F(LoxarDJoinTest, UnitReadiness) {
  Mount("M", Single("100001000800000"));
  EXPECT_FALSE(UnitConnected_LoxarDTools(0));
  EXPECT_EQ("Driver not opened.", Error());
  ASSERT_EQ(0, OpenDriver_LoxarDInterface());
  EXPECT_TRUE(UnitConnected_LoxarDTools(0));
  EXPECT_FALSE(UnitConnected_LoxarDTools(1));
  EXPECT_EQ("Unit 2 is not ready.", Error());
}

// The board layer opens a joined pair as kind 3, runs through both units
// and sees an overflow end the run.
TEST_F(LoxarDJoinTest, BoardLayerRunsOverAJoinedPair) {
  SimLoxarDUnit* master = Mount("M", Unit("100001000800001", "100001000800001", 0, 2));
  Mount("S", Unit("100002000800002", "100001000800001", 1, 2));
  RemoveFakeClock();  // the layer's FIFO check waits on the real clock
  InitModule_Tanq();
  ASSERT_TRUE(InitInterface_Tanq(LoxarD_BoardKind)) << ErrorText_TanqBase;
  // The interface values of the kind opened: the pair's channels, the
  // adapter's FIFO, the kind's clock.
  EXPECT_EQ(2, GetActiveUnits_Tanq());
  EXPECT_EQ(16, NumberAdcChannels_TanqBase);
  EXPECT_EQ(8, NumberDacChannels_TanqBase);
  EXPECT_EQ(65536, FIFOLength_TanqBase);
  EXPECT_DOUBLE_EQ(5e-6, SecPerTick);
  std::vector<int16_t> out(400), in0(400), in8(400);
  for (int32_t k = 0; k < 400; ++k) out[k] = static_cast<int16_t>(20 * k - 4000);
  int16_t da[2] = {0, 4}, ad[2] = {0, 8};
  int16_t* daBuffers[2] = {out.data(), out.data()};
  int16_t* adBuffers[2] = {in0.data(), in8.data()};
  double interval = 1e-4;
  bool immediate = true;
  ASSERT_TRUE(StartStimAndSample_Tanq(2, 2, 400, 400, 1, da, ad, interval, daBuffers, adBuffers, immediate, true,
                                      false));
  ASSERT_TRUE(immediate);  // a short run is pulsed: the data are there
  for (int32_t k = 5; k < 400; k += 50) {
    EXPECT_NEAR(out[k] / 3200.0, AdcUnitsToVolts_Tanq(0, in0[k]), 2.0 / 3200) << k;
    EXPECT_NEAR(out[k] / 3200.0, AdcUnitsToVolts_Tanq(8, in8[k]), 2.0 / 3200) << k;
  }
  // A long run streams; an input FIFO overflow ends it.
  std::vector<int16_t> longIn(60000);
  int16_t* longBuffers[1] = {longIn.data()};
  immediate = false;
  ASSERT_TRUE(StartStimAndSample_Tanq(0, 1, 0, 60000, 0, da, ad, interval, nullptr, longBuffers, immediate, true,
                                      false));
  EXPECT_EQ(2, Status_Tanq());
  master->With([](SimLoxarDModel& m) { m.overflow = true; });
  GetReadAvailable_Tanq();
  EXPECT_EQ(3, Status_Tanq());
  Shutdown_Tanq();
}

}  // namespace

namespace {

// GALVORA_SIMULATE=loxar-d2 mounts a joined pair at the first driver open.
TEST_F(LoxarDJoinTest, SimulatedPairFromTheEnvironment) {
  setenv("GALVORA_SIMULATE", "loxar-d2", 1);
  int32_t status = Open_LoxarDInterface(0, 3);
  unsetenv("GALVORA_SIMULATE");
  ASSERT_EQ(0, status);
  int32_t fifo = 0, da = 0, ad = 0, n = 0;
  GetInfo_LoxarDInterface(fifo, da, ad, n);
  EXPECT_EQ(2, n);
  char text[256];
  EXPECT_TRUE(ValidateFpgaVersion_LoxarDInterface(text)) << text;
  EXPECT_TRUE(ReadDeviceInformation_LoxarDTools(1)) << ErrorMessage_LoxarDTools;
  EXPECT_EQ(1, DeviceInformation_LoxarDTools.unit_index);
}

}  // namespace
