// The calibration of a Stato P8's amplifier board (channel 2) through the
// whole program, headless, as `make run` starts it with
// GALVORA_SIMULATE=loxar-h and GALVORA_HEAD=stato-p8: the Stato P head
// behind the simulated rack, whose 'U' board has the extended stimulus range
// and the large EEPROM with the factory's records. The board's probe meets
// the bench of the simulated plant, with true values off nominal; the
// Potentiostat window is in the service mode ("StKDebug.On"), the range file
// lies in the program's folder. The potentiostat menu's calibrate entry is
// chosen as the user chooses it; the operator shields the probe and moves
// the model circuit's switch as the alerts ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "amplifier/VexaNBase.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "amplifier/VxNTypes.h"
#include "core/OSLayer.h"
#include "dialogs/ModDialogUt.h"
#include "amplifier/calibration/VxNCalHF.h"
#include "amplifier/calibration/VxNCalHFLocal.h"
#include "amplifier/calibration/VxNTester.h"
#include "amplifier/calibration/VxNTestProbe.h"
#include "amplifier/calibration/VxNTestUt.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "daq/Tanq.h"
#include "dialogs/ModMenus.h"
#include "measure/ADMeasure.h"
#include "measure/CFastTable.h"
#include "platform/PModal.h"
#include "platform/PEvents.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoPHeadApi.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/head/VexaNHeadBench.h"
#include "platform/loxard/SimLoxarDEnv.h"
#include "pot_window/PotMenus.h"
#include "potentiostat/stato_p/PotDebugStatoP.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "tests/ProgramRun.h"
#include "window/ANSIEvents.h"
#include "window/ANSITerm.h"
#include "tests/amplifier_calibration/BenchPlant.h"
#include "tests/amplifier_calibration/RangeFiles.h"

namespace {

// What the run computed, taken while the operator is asked for the 10 MOhm
// resistor (the standard record and the C-fast table are complete then, the
// extended-range record waits in its temporary file; the pipette offsets
// are not measured yet).
struct Computed {
  bool taken = false, extendedRead = false;
  VxNScaleRecord standard{}, extended{};
  CFastTable table{};
};

// The C-fast "Auto" of the channel's window: its error and the
// compensation it set.
struct AutoCFast {
  int32_t error = -1;
  double total = 0.0, tau = 0.0;
};

class StatoP8CalibrationRunTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    IdleHook_ExecCellora = [] {
      if (Running_PotDebugStatoP) return;
      RunScript();
      if (nextStep >= script.size()) Quit();
    };
    temp_folder::Put(P("StKDebug.On"), "\n");
    // No key an earlier test typed is read again by the run's polls.
    Again_ANSIEvents = false;
    ProcessingKeyWindow_ANSITerm = false;
    // Set by the program's start of the calibration modules, not left from
    // an earlier run in this process.
    RangeVersion_VxNTester[0] = 0;
    computed = Computed{};
    alerts = 0;
    abortAt10MOhm = false;
    atShield = nullptr;
  }
  void TearDown() override {
    Shown_PModal = nullptr;
    Shutdown_SimLoxarDEnv();
    Detach_StatoPHeadSim();
    ProgramRunFixture::TearDown();
  }

  // make run's start on the Loxar H with the Stato P8, the compensation
  // items shown.
  void Start() {
    Simulate("loxar-h", "stato-p8");
    WriteConfiguration();
    Settings_Setup.HideCompItems = false;
    StoreConfiguration();
  }
  // The bench on channel 2's board and the range file of its software
  // version beside the program; the calibrate entry chosen, "Calibrate
  // amplifier 1 ?" answered No and "Calibrate amplifier 2 ?" Yes.
  static bool ChooseCalibrate() {
    Press(*Window_PotDialog, 6);  // "Amplifier-2": the board's state is the active one
    const VxNState& s = State_VxNTypes;
    // On the Loxar H the rack's inputs reach the interface remapped: the
    // bench sits on the inputs and outputs the board's channels use.
    VexaNAnalog_HeadSim a;
    a.muxAdc = AdcMappings[s.MuxAdc];
    a.stimDac = DacMappings[s.StimDac];
    a.testDac = DacMappings[s.TestDac];
    a.vmonAdc = AdcMappings[s.VMonAdc];
    a.imonAdc = AdcMappings[s.IMonAdc];
    SetBench_VexaNHeadSim(a, plant, VexaNFilters_HeadSim{}, VexaNClamp_HeadSim{}, VexaNBench_HeadSim{});
    MoveSwitch_VexaNHeadSim(kOpen_HeadSim);  // the model circuit on the probe, its switch open
    // The tester's modules started with the potentiostat's: the file, named
    // for this amplifier software, carries the version line they look for.
    EXPECT_STREQ("Version 9.8", RangeVersion_VxNTester);
    char name[256] = "";
    MakeRangesName_VxNTester(StrIn::C("Selftest_"), StrOut(name));
    EXPECT_STREQ("Selftest_9x8.VXA", name);
    // The C-fast table's noise limits per block (medium range at 10 and
    // 30 kHz, high range at 30 kHz).
    const double noise[3] = {4.5e-12, 6.0e-12, 2.4e-12};
    for (int32_t b = 0; b < 3; ++b) Nominal_VxNMakeAuto[b] = TestValue{0.0, noise[b] / 9.0, noise[b]};
    VxNMuxResults mux{};
    VxNResults r{};
    VxNHFResults hf{};
    hf.Range[1].MaxPeakDeviation = kMaxPeak[1];
    hf.Range[2].MaxPeakDeviation = kMaxPeak[2];
    WriteRangeFile_RangeFiles(name, mux, r, hf);
    EXPECT_TRUE(DebugOn_PotBase);
    EXPECT_NE(0, CalibrateItem_9);
    QueueButton_PModal("No");
    QueueButton_PModal("Yes");
    ClearAppeared_PModal();
    Shown_PModal = Operator;
    ProcessMenuCommand_ModMenus(AmplMenu_2 * 65536 + CalibrateItem_9);
    return true;
  }
  // The operator's hands: each alert first has the switch moved as it
  // asks; at the 10 MOhm request what was computed is taken (or the
  // request aborted). A run that keeps asking is given up.
  static void Operator(PDialog*) {
    const std::vector<PModalRecord>& shown = Appeared_PModal();
    const std::string t = shown.back().texts.empty() ? "" : shown.back().texts[0];
    if (t.find("shield the probe input") != std::string::npos) {
      MoveSwitch_VexaNHeadSim(kShielded_HeadSim);
      if (atShield != nullptr) atShield();
    }
    if (t.rfind("Exit ", 0) == 0) QueueButton_PModal("Exit");  // the quit question
    if (t.find("10 MOhm position") != std::string::npos) {
      if (abortAt10MOhm) {
        QueueButton_PModal("Abort");
      } else {
        MoveSwitch_VexaNHeadSim(k10MOhm_HeadSim);
        Take();
      }
    }
    if (++alerts > 40) QueueButton_PModal(shown.back().buttons.empty() ? "OK" : shown.back().buttons[0]);
  }
  static void Take() {
    if (computed.taken) return;
    computed.taken = true;
    computed.standard = Scale_VxNScale;
    std::memcpy(computed.table, CFastTable_VxNAuto, sizeof computed.table);
    for (const std::string& name : Files("_Ext")) {
      std::ifstream in(name, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      char serial[16] = "";
      char letter = 0;
      computed.extendedRead = FileToScale_VxNScaleFiles(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                        static_cast<int32_t>(bytes.size()), computed.extended,
                                                        sizeof(VxNScaleRecord), StrIn::C(SerialNumber_VxNBase),
                                                        BoardVersion_VxNBase, serial, letter);
    }
  }
  // The linearisation tables keep the switch code and DAC word of their
  // last conversion: working state of whoever set a value last, not a
  // calibration result.
  static void LastConversionsFrom(const VxNScaleRecord& from, VxNScaleRecord& to) {
    auto add = [](const AddLinType& f, AddLinType& t) {
      t.Index = f.Index;
      t.LastDac = f.LastDac;
      t.LastCode = f.LastCode;
    };
    auto mul = [](const MulLinType& f, MulLinType& t) {
      t.Index = f.Index;
      t.LastDac = f.LastDac;
      t.LastCode = f.LastCode;
    };
    add(from.CSlowLin, to.CSlowLin);
    add(from.CFast1Lin, to.CFast1Lin);
    add(from.CFast2Lin, to.CFast2Lin);
    mul(from.GSeriesLin, to.GSeriesLin);
    mul(from.RsLin, to.RsLin);
    mul(from.GLeakLin, to.GLeakLin);
    mul(from.SpareLin, to.SpareLin);
  }
  // The operator takes the resistor off (the model circuit's switch open:
  // only the probe's fast capacitance) and presses C-fast "Auto".
  static AutoCFast PressAutoCFast() {
    MoveSwitch_VexaNHeadSim(kOpen_HeadSim);
    DialogRecord& d = *Window_PotDialog;
    int32_t button = 0;
    for (int32_t i = 1; i <= d.itemCount && button == 0; ++i)
      if (d.items[i] != nullptr && d.items[i]->defined && std::strcmp(d.items[i]->itemName, "AutoCFast") == 0) button = i;
    EXPECT_NE(0, button);
    Press(d, button);
    const VxNState& s = State_VxNTypes;
    AutoCFast a;
    a.error = Error_VxNError;
    a.total = s.CFast1 + s.CFast2;
    a.tau = a.total > 0.0 ? (s.CFast1 * 0.5e-6 + s.CFast2 * s.CFastTau) / a.total : 0.0;
    return a;
  }
  static std::vector<std::string> Files(const std::string& part) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().find(part) != std::string::npos) v.push_back(e.path().filename().string());
    return v;
  }
  // The board's records as the Vexa layer reads them from the EEPROM.
  struct Stored {
    bool standardRead = false, extendedRead = false, tableRead = false;
    VxNScaleRecord standard{}, extended{};
    CFastTable table{};
  };
  static Stored ReadBack() {
    Stored s;
    char error[256] = "";
    const VxNScaleRecord working = Scale_VxNScale;
    s.standardRead = ReadScale_VxNEEPROM(error, 255);
    s.standard = Scale_VxNScale;
    ForceVrefX2_VxNBase = true;
    s.extendedRead = ReadScale_VxNEEPROM(error, 255);
    s.extended = Scale_VxNScale;
    ForceVrefX2_VxNBase = false;
    Scale_VxNScale = working;
    CFastTable working2;
    std::memcpy(working2, CFastTable_VxNAuto, sizeof working2);
    s.tableRead = ReadCFast_VxNEEPROM(error, 255);
    std::memcpy(s.table, CFastTable_VxNAuto, sizeof s.table);
    std::memcpy(CFastTable_VxNAuto, working2, sizeof working2);
    return s;
  }
  // A record as its file image: every field, no padding.
  static std::string Image(VxNScaleRecord r) {
    uint8_t* image = nullptr;
    int32_t length = 0;
    ScaleToFile_VxNScaleFiles(r, image, length);
    return image != nullptr ? std::string(reinterpret_cast<const char*>(image), size_t(length)) : std::string();
  }
  static std::vector<std::string> Texts() {
    std::vector<std::string> v;
    for (const PModalRecord& r : Appeared_PModal())
      if (!r.texts.empty()) v.push_back(r.texts[0]);
    return v;
  }
  static int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return -1;
  }

  static constexpr double kMaxPeak[3] = {0.0, 0.02, 0.025};
  static inline VexaNPlant_HeadSim plant = OffNominal_BenchPlant();
  static inline Computed computed;
  static inline int alerts = 0;
  static inline bool abortAt10MOhm = false;
  // What the user does besides, when asked to shield the probe.
  static inline void (*atShield)() = nullptr;
};

TEST_F(StatoP8CalibrationRunTest, TheServiceWindowCalibratesChannel2IntoTheBoardsEEPROM) {
  Start();
  plant = OffNominal_BenchPlant();
  static std::vector<std::string> lines, texts;
  static Stored stored;
  static VxNScaleRecord reloaded{};
  static double peak[3] = {};
  static AutoCFast compensated;
  lines.clear();
  Then(NoDataFileAtStart);
  Then(ChooseCalibrate);
  Then([] {
    Shown_PModal = nullptr;
    lines = NotebookLines();
    texts = Texts();
    reloaded = Scale_VxNScale;
    stored = ReadBack();
    compensated = PressAutoCFast();
    // The current monitor's high-frequency response of the medium and high
    // range with the stored DACs.
    EXPECT_TRUE(Initialize_VxNCalHF());
    for (int32_t r : {1, 2}) {
      if (!vxn_calhf::InitAndSelectRange(r)) continue;
      vxn_calhf::SquaredDeviation(peak[r]);
    }
    return true;
  });
  ThenQuit();
  Run();

  EXPECT_EQ(0, QueuedAnswers_PModal());
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(HasLine(texts, "Calibration successful.")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(HasLine(texts, "Some errors occurred during the calibration!"));
  int at = 0;
  for (const char* step :
       {"VexaT: Calibrating ...", "HF-CALIBRATION:", "VexaT: Calibration successful!", "VexaT: Generating CFast Table ...",
        "VexaT: Generating CFast Table successful!", "VexaT: Calibrating VpOffset...",
        "VexaT: Calibrating VpOffset successful.", "VexaT: Calibrating VpOffset Ext.Stim.Range successful.",
        "Scale record saved.", "Ext.Stim.Range scale record saved.", "CFast Table saved."}) {
    at = Find(lines, step, at);
    EXPECT_GE(at, 0) << step;
    if (at < 0) break;
  }
  EXPECT_EQ(-1, Find(lines, "Calibration warning"));
  EXPECT_EQ(std::vector<std::string>{}, Files("_temp"));

  // The standard record and the table in the EEPROM are those computed,
  // with the pipette offsets of each range added; the extended-range record
  // is there, labelled and marked as such.
  ASSERT_TRUE(computed.taken);
  ASSERT_TRUE(stored.standardRead && stored.extendedRead && stored.tableRead);
  VxNScaleRecord w = computed.standard;
  std::memcpy(w.RangeVpOffset, stored.standard.RangeVpOffset, sizeof w.RangeVpOffset);
  EXPECT_EQ(Image(w), Image(stored.standard));
  const std::string label(stored.extended.Label, strnlen(stored.extended.Label, sizeof stored.extended.Label));
  EXPECT_NE(std::string::npos, label.find("/Ext")) << label;
  EXPECT_TRUE(stored.extended.VrefX2Calibrated);
  EXPECT_FALSE(stored.standard.VrefX2Calibrated);
  // The extended-range record is the one the run left in its temporary
  // file, with the pipette offsets measured in that range.
  ASSERT_TRUE(computed.extendedRead);
  VxNScaleRecord x = computed.extended;
  std::memcpy(x.RangeVpOffset, stored.extended.RangeVpOffset, sizeof x.RangeVpOffset);
  LastConversionsFrom(stored.extended, x);
  EXPECT_EQ(Image(x), Image(stored.extended));
  EXPECT_NE(0, std::memcmp(computed.extended.RangeVpOffset, stored.extended.RangeVpOffset,
                           sizeof x.RangeVpOffset));
  EXPECT_EQ(0, std::memcmp(computed.table, stored.table, sizeof computed.table));
  static CFastTable nominal;
  NominalCFastTable_VxNEEPROM(nominal);
  EXPECT_NE(0, std::memcmp(nominal, stored.table, sizeof nominal));
  // The re-initialised board works from the standard record.
  EXPECT_EQ(Image(reloaded), Image(stored.standard));
  // Found where the plant put them.
  EXPECT_NEAR(plant.muxGain.value, stored.standard.MuxPathGain, 0.003);
  EXPECT_NEAR(plant.stimScaleZero.value, stored.standard.StimScaleZero, 1.0);

  // The re-initialised board compensates the probe's fast capacitance from
  // the new table.
  EXPECT_EQ(0, compensated.error);
  EXPECT_NEAR(VexaNBench_HeadSim{}.fastFarads, compensated.total, 0.05 * VexaNBench_HeadSim{}.fastFarads);
  EXPECT_NEAR(VexaNBench_HeadSim{}.fastTau, compensated.tau, 0.5e-6);

  // The HF response flat within the range file's limits.
  for (int32_t r : {1, 2}) {
    EXPECT_GT(peak[r], 0.0) << r;
    EXPECT_LE(peak[r], kMaxPeak[r]) << r;
  }

  // The program's end shut the calibration modules down with the service
  // window: no pointer into the memory it released is left for the next
  // start in this process to sample into.
  EXPECT_EQ(nullptr, vxn_calhf::Heap);
  EXPECT_EQ(nullptr, vxn_calhf::StimArray);
  EXPECT_EQ(nullptr, vxn_calhf::InArray);
}

// A run that cannot store, or that the user stops: the Notebook and the
// closing alert say so, and the board's EEPROM keeps every byte it held.
struct Interrupted {
  const char* name;
  void (*atShield)();  // besides shielding the probe
  bool writeProtected;
  std::vector<const char*> lines;  // in the Notebook
  std::vector<const char*> alerts;  // shown besides the closing one
  bool again;  // the user then calibrates again, leaving the board alone
};
void PrintTo(const Interrupted& c, std::ostream* os) { *os << c.name; }

// The run with keys the user types into the Notebook while it waits on the
// hardware.
class StatoP8CalibrationTypedTest : public StatoP8CalibrationRunTest {
 protected:
  void SetUp() override {
    StatoP8CalibrationRunTest::SetUp();
    key = 0;
    ClockSource c = CurrentClockSource();
    sleep = c.sleepUntil;
    c.sleepUntil = Sleep;
    SetClockSource(c);
  }
  void TearDown() override {
    WriteProtect_EEPROMHeadSim(false, 0);
    ClockSource c = CurrentClockSource();
    c.sleepUntil = sleep;
    SetClockSource(c);
    StatoP8CalibrationRunTest::TearDown();
  }

 public:
  // A key the user types while the run waits on the hardware (the modal
  // alerts would take it themselves).
  static void TypeDuringTheSteps(uint8_t character, uint16_t modifiers = 0) {
    key = character;
    keyModifiers = modifiers;
  }
  static void Sleep(double deadline) {
    if (key != 0) PostKey_PEvents(key, 0, keyModifiers);
    key = 0;
    sleep(deadline);
  }

  // The service item of that name in the Potentiostat window; the switch's
  // value, as it shows it.
  static int32_t Item(StrIn name) {
    DialogRecord& d = *Window_PotDialog;
    for (int32_t i = 1; i <= d.itemCount; ++i)
      if (d.items[i] != nullptr && d.items[i]->defined && std::strcmp(d.items[i]->itemName, name.s) == 0) return i;
    ADD_FAILURE() << name.s;
    return 0;
  }
  static bool ItemValue(StrIn name) {
    const int32_t i = Item(name);
    return i != 0 && *static_cast<const bool*>(Window_PotDialog->items[i]->value);
  }
  static inline bool abortShown = false;

 private:
  static inline void (*sleep)(double) = nullptr;
  static inline uint8_t key = 0;
  static inline uint16_t keyModifiers = 0;
};

class StatoP8CalibrationInterruptedTest : public StatoP8CalibrationTypedTest,
                                          public ::testing::WithParamInterface<Interrupted> {};

TEST_P(StatoP8CalibrationInterruptedTest, ReportsItAndKeepsTheStoredRecords) {
  const Interrupted& c = GetParam();
  Start();
  plant = OffNominal_BenchPlant();
  atShield = c.atShield;
  static bool protect = false;
  static std::vector<uint8_t> before, after;
  static std::vector<std::string> lines, texts, againTexts, clearedTexts;
  protect = c.writeProtected;
  againTexts.clear();
  clearedTexts.clear();
  abortShown = false;
  before.clear();
  after.clear();
  Then(NoDataFileAtStart);
  Then([] {
    before = Large_EEPROMHeadSim(0);
    WriteProtect_EEPROMHeadSim(protect, 0);
    return ChooseCalibrate();
  });
  Then([] {
    Shown_PModal = nullptr;
    WriteProtect_EEPROMHeadSim(false, 0);
    after = Large_EEPROMHeadSim(0);
    lines = NotebookLines();
    texts = Texts();
    return true;
  });
  if (c.again) {
    // The abort stays on: the next run stops at its first step, until the
    // user switches the service window's "Abort" off.
    Then([] {
      atShield = nullptr;
      alerts = 0;
      return ChooseCalibrate();
    });
    Then([] {
      Shown_PModal = nullptr;
      againTexts = Texts();
      abortShown = ItemValue(StrIn::C("StP_Abort"));
      MacroItem off{};
      off.value.boolean = false;
      Play(*Window_PotDialog, Item(StrIn::C("StP_Abort")), off);
      alerts = 0;
      return ChooseCalibrate();
    });
    Then([] {
      Shown_PModal = nullptr;
      clearedTexts = Texts();
      return true;
    });
  }
  ThenQuit();
  Run();

  if (c.again) {
    ASSERT_FALSE(againTexts.empty());
    EXPECT_TRUE(HasLine(againTexts, "Calibration failed - Aborted")) << ::testing::PrintToString(againTexts);
    EXPECT_EQ("Some errors occurred during the calibration!", againTexts.back());
    EXPECT_TRUE(abortShown);
    ASSERT_FALSE(clearedTexts.empty());
    EXPECT_EQ("Calibration successful.", clearedTexts.back()) << ::testing::PrintToString(clearedTexts);
  }
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("Some errors occurred during the calibration!", texts.back()) << ::testing::PrintToString(texts);
  for (const char* a : c.alerts) EXPECT_TRUE(HasLine(texts, a)) << a << ::testing::PrintToString(texts);
  for (const char* l : c.lines) EXPECT_NE(-1, Find(lines, l)) << l;
  if (HasFailure())
    for (const std::string& l : lines) std::fprintf(stderr, "N %s\n", l.c_str());
  for (const char* saved : {"Scale record saved.", "Ext.Stim.Range scale record saved.", "CFast Table saved."})
    EXPECT_EQ(-1, Find(lines, saved)) << saved;
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(before == after);
}

// No prefix: the suite's name names its temporary folder.
INSTANTIATE_TEST_SUITE_P(
    , StatoP8CalibrationInterruptedTest,
    ::testing::Values(
        // "q" typed into the Notebook: the steps stop at the next poll.
        Interrupted{"QTyped", [] { StatoP8CalibrationTypedTest::TypeDuringTheSteps('q'); }, false,
                    {"VexaT: Calibration failed!"}, {"Calibration failed - Aborted"}, true},
        // The EEPROM takes no write: each record's store fails.
        Interrupted{"EEPROMRefusesWrites", nullptr, true,
                    {"VexaT: Calibrating VpOffset successful.", "Scale file failed to store.",
                     "CFast Table failed to store."},
                    {}, false}),
    [](const ::testing::TestParamInfo<Interrupted>& i) { return std::string(i.param.name); });

// Quit chosen by its menu key while the run waits between its steps: the
// poll that reads the Notebook runs the menu, so the quit question comes at
// once and the program is ending; the run still goes on to its end with its
// requests to the operator, stores what it calibrated and says so, and then
// the program ends without asking again.
class StatoP8CalibrationQuitTest : public StatoP8CalibrationTypedTest {};

TEST_F(StatoP8CalibrationQuitTest, TheRunGoesOnToItsEndThenTheProgramEnds) {
  Start();
  plant = OffNominal_BenchPlant();
  atShield = [] { TypeDuringTheSteps('q', CmdKey_PEvents); };
  static std::vector<uint8_t> before;
  before.clear();
  Then(NoDataFileAtStart);
  Then([] {
    before = Large_EEPROMHeadSim(0);
    return ChooseCalibrate();
  });
  RunToQuit();  // the calibration is the script's last step
  const std::vector<std::string> texts = Texts();
  const std::vector<std::string> lines = NotebookLines();
  const std::vector<uint8_t> after = Large_EEPROMHeadSim(0);
  ShutDown();

  const int shield = Find(texts, "shield the probe input"), quit = Find(texts, "Exit ");
  const int resistor = Find(texts, "10 MOhm position");
  EXPECT_GE(shield, 0) << ::testing::PrintToString(texts);
  EXPECT_LT(shield, quit);
  EXPECT_LT(quit, resistor);
  EXPECT_EQ(1, std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Exit ", 0) == 0; }));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("Calibration successful.", texts.back());
  for (const char* saved : {"Scale record saved.", "Ext.Stim.Range scale record saved.", "CFast Table saved."})
    EXPECT_NE(-1, Find(lines, saved)) << saved;
  ASSERT_FALSE(before.empty());
  EXPECT_FALSE(before == after);
}

}  // namespace
