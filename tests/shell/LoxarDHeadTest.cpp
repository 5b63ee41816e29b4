// The whole program started headless as `make run` starts it with
// GALVORA_SIMULATE=loxar-d and GALVORA_HEAD naming a head: the run
// configuration follows them (the Loxar D interface, the head's
// potentiostat, the "IV" sequence on the head's channels) and the
// simulated Loxar D unit carries the head, its EEPROM as the factory
// leaves it: the chain's hardware step finds the head on the unit's lines,
// reads its version record and calibration and enters the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "tracewin/FileDialog.h"
#include "config/SetupStore.h"
#include "platform/PModal.h"
#include "platform/head/StatoKHeadApi.h"
#include "platform/head/StatoKHeadSim.h"
#include "platform/head/StatoPHeadApi.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/loxard/SimLoxarDEnv.h"
#include "records/StatoTypes.h"
#include "shell/QZInitialize.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "tests/ProgramRun.h"

namespace {

class LoxarDHeadTest : public ProgramRunFixture {
 protected:
  void TearDown() override {
    Shutdown_SimLoxarDEnv();
    Detach_StatoPHeadSim();
    Detach_StatoKHeadSim();
    ProgramRunFixture::TearDown();
  }
  void StoresTheModelCellsCurrent(const char* head);
  // `make run`'s configuration for the Loxar D and the head.
  void WriteLoxarDConfiguration(const char* head, uint8_t kind, char letter) {
    Simulate("loxar-d", head);
    WriteConfiguration();
    EXPECT_EQ(3, Settings_Setup.ADBoard);
    EXPECT_EQ(kind, Settings_Setup.ActiveAmpl);
    EXPECT_EQ(letter, char(Settings_Setup.AmplVersion));
  }
  static bool Logo(const std::string& line) {
    const auto& l = LogoLines_QZInitialize;
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  // The serial number the head reported (8 characters, NUL only when shorter).
  static std::string LiveSerial() {
    const char* s = State_StatoTypes.SerialNumber;
    return std::string(s, strnlen(s, sizeof State_StatoTypes.SerialNumber));
  }
  static std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts)
        if (t.rfind("Exit Galvora", 0) != 0) out.push_back(t);
    return out;
  }
};

TEST_F(LoxarDHeadTest, TheStatoPOnTheLoxarDAnswersAndTheLoopStarts) {
  WriteLoxarDConfiguration("stato-p1", 1, 'A');
  Run();
  EXPECT_TRUE(Logo("Initializing StatoP1_USB ... "));
  EXPECT_TRUE(LoopEntered_Cellora);
  EXPECT_EQ(3, Settings_Setup.ADBoard);
  EXPECT_EQ(FactorySerial_StatoPHeadApi, LiveSerial());
  EXPECT_EQ(std::vector<std::string>{}, Alerts());
  EXPECT_FALSE(Words_StatoPHeadSim().empty()) << "the head took the layer's words on the unit's command port";
}

TEST_F(LoxarDHeadTest, TheStatoKOnTheLoxarDAnswersAndTheLoopStarts) {
  WriteLoxarDConfiguration("statok-I", 3, 'I');
  Run();
  EXPECT_TRUE(Logo("Initializing StatoK_USB ... ")) << LogoLines_QZInitialize.back();
  EXPECT_TRUE(LoopEntered_Cellora);
  EXPECT_EQ(FactorySerial_StatoKHeadApi, LiveSerial());
  // The head answers; its EEPROM holds no calibration record yet, which
  // the start reports.
  for (const std::string& alert : Alerts()) EXPECT_EQ(alert.find("NOT responding"), std::string::npos) << alert;
  EXPECT_FALSE(Words_StatoKHeadSim().empty()) << "the head took the layer's words on the unit's command port";
}

// A Stato P head on the Loxar D that does not answer (its multiplexer
// dead): the check for life asks, "Retry" finds it dead again,
// "Exit" ends the program through its shutdown.
TEST_F(LoxarDHeadTest, ADeadStatoPOnTheLoxarDOffersRetryAndExitEndsTheProgram) {
  WriteLoxarDConfiguration("stato-p1", 1, 'A');
  SetUpFromEnvironment_SimLoxarDEnv();
  ASSERT_TRUE(Attached_StatoPHeadSim());
  StatoPHeadAnalog dead;
  dead.muxGain = 0.0;
  SetAnalog_StatoPHeadSim(dead);
  QueueButton_PModal("Retry");
  QueueButton_PModal("Exit");
  Run();
  int32_t checks = 0;
  for (const PModalRecord& r : Appeared_PModal())
    if (!r.buttons.empty() && r.buttons.back() == "Retry") {
      ++checks;
      EXPECT_EQ((std::vector<std::string>{"Exit", "Continue", "Retry"}), r.buttons) << (r.texts.empty() ? "" : r.texts[0]) << " / " << (r.texts.size() > 1 ? r.texts[1] : "");
    }
  EXPECT_EQ(2, checks);
  EXPECT_EQ(0, QueuedAnswers_PModal());
  EXPECT_FALSE(LoopEntered_Cellora);
  EXPECT_EQ(1, shutdowns);
}

// The range list's entry picked as the user picks it from the list.
bool PickRange(const char* text) {
  constexpr int32_t kRangeList = 39;
  if (!WindowOpen_PotDialog() || !IsList_PotDialog(kRangeList)) return false;
  const DialogItem* it = Item_PotDialog(kRangeList);
  const int32_t n = it->part.list.menu != nullptr ? int32_t(it->part.list.menu->entries.size()) : 0;
  for (int32_t j = 0; j < n; ++j) {
    char entry[64] = "";
    GetListText_ModDialogUt(*Window_PotDialog, kRangeList, j + 1, StrOut(entry, int32_t(sizeof entry) - 1));
    if (std::strcmp(entry, text) != 0) continue;
    PickEntry(*Window_PotDialog, kRangeList, int16_t(j));
    return ListValue_PotDialog(kRangeList) == j;
  }
  return false;
}

// The user goes on without a data file at the start, puts the head's
// 10 kOhm model cell in (the service items of the Potentiostat window),
// picks the 20 uA range, switches Store on and runs the pool's first
// sequence, "IV", once; after quitting, the stored current trace is the
// model cell's current under the sequence's 0.1 V step. The Stato P8
// records so on its first channel, the Stato P head's.
TEST_F(LoxarDHeadTest, ASweepOfTheStatoPOnTheLoxarDStoresTheModelCellsCurrent) { StoresTheModelCellsCurrent("stato-p1"); }

TEST_F(LoxarDHeadTest, ASweepOfTheStatoP8OnTheLoxarDStoresTheModelCellsCurrent) { StoresTheModelCellsCurrent("stato-p8"); }

// The Stato P8 records on its channel 2, the amplifier board of the rack:
// the user makes "Amplifier-2" the active channel in the Potentiostat
// window and puts "IV" on that channel's stimulus DA and monitors in the
// Pulse Generator (the lists of the sequence's channels 1 and 2); the
// stored current is the rack's model cell's under the 0.1 V step.
TEST_F(LoxarDHeadTest, ASweepOfTheStatoP8OnChannel2StoresTheModelCellsCurrent) {
  WriteLoxarDConfiguration("stato-p8", 1, 'C');
  static std::string dat;
  static StatoState second;
  dat.clear();
  Then(NoDataFileAtStart);
  Then([] {
    Press(*Window_PotDialog, 6);  // "Amplifier-2"
    second = State_StatoTypes;
    EXPECT_EQ(1, second.ActiveChannel);
    EXPECT_NE(States_StatoTypes[0].StimDac, second.StimDac);
    return Choose(SwitchMenu_WindowSwitch, "Pulse Generator");
  });
  Then([] {
    EXPECT_TRUE(InFront(Dialog_PgfDialog));
    constexpr int32_t kDa1 = 236, kAd1 = 237, kAd2 = 251;
    PickEntry(Dialog_PgfDialog, kDa1, second.StimDac);
    PickEntry(Dialog_PgfDialog, kAd1, second.ImonAdc);
    PickEntry(Dialog_PgfDialog, kAd2, second.VmonAdc);
    auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
    auto* current = static_cast<StimChannel*>(Get_Tree(sequence, 1));
    auto* potential = static_cast<StimChannel*>(Get_Tree(sequence, 2));
    EXPECT_EQ(second.StimDac, current->DacChannel);
    EXPECT_EQ(second.ImonAdc, current->AdcChannel);
    EXPECT_EQ(second.VmonAdc, potential->AdcChannel);
    return Choose(SwitchMenu_WindowSwitch, "Control Window");
  });
  Then([] {
    Toggle(Dialog_ControlDialog, Store_ControlDialog);
    dat = CurrTree_TreeTools.FilePath;
    Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
    EXPECT_TRUE(State_StimBase.Acquiring);
    return true;
  });
  Then(RecordingEnded);
  Then([] {
    EXPECT_EQ(std::vector<std::string>{}, Alerts());
    QueueButton_PModal("Exit");
    QueueButton_PModal("Don't Save");  // the changed pool
    Quit();
    return true;
  });
  Run();
  ASSERT_FALSE(dat.empty());
  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(1, file.SweepsIn(1, 1));
  TraceRecord* current = file.TraceOfKind(1, 1, 1, IMonBit_Pulsed);
  ASSERT_NE(nullptr, current);
  const std::vector<int16_t> stored = file.Samples(current);
  ASSERT_EQ(size_t(current->DataPoints), stored.size());
  const double expectedOn = 0.1 / kRackCellOhms_StatoPHeadApi;
  int32_t onStep = 0, offStep = 0;
  double sumOn = 0.0, sumOff = 0.0;
  for (int32_t i = 0; i < current->DataPoints; ++i) {
    const double x = current->XStart + i * current->XInterval;
    if (std::min(std::fabs(x - 0.01), std::fabs(x - 0.06)) <= 5.0 * current->XInterval) continue;
    const double value = stored[size_t(i)] * current->DataFactor + current->IntegerDataOffset;
    if (x > 0.01 && x < 0.06) {
      ++onStep, sumOn += value;
    } else {
      ++offStep, sumOff += value;
    }
  }
  ASSERT_GT(onStep, 400);
  ASSERT_GT(offStep, 100);
  EXPECT_NEAR(expectedOn, sumOn / onStep, 0.01 * expectedOn);
  EXPECT_NEAR(0.0, sumOff / offStep, 0.01 * expectedOn);
}

void LoxarDHeadTest::StoresTheModelCellsCurrent(const char* head) {
  WriteLoxarDConfiguration(head, 1, std::strcmp(head, "stato-p8") == 0 ? 'C' : 'A');
  std::ofstream("StKDebug.On") << "\n";
  static std::string dat;
  dat.clear();
  Then(NoDataFileAtStart);
  Then([] {
    // make run's "IV" is on this head's stimulus DA and monitors.
    auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
    EXPECT_STREQ("IV", sequence->EntryName);
    auto* current = static_cast<StimChannel*>(Get_Tree(sequence, 1));
    auto* potential = static_cast<StimChannel*>(Get_Tree(sequence, 2));
    EXPECT_EQ(State_StatoTypes.StimDac, current->DacChannel);
    EXPECT_EQ(State_StatoTypes.ImonAdc, current->AdcChannel);
    EXPECT_EQ(State_StatoTypes.VmonAdc, potential->AdcChannel);
    PickEntry(*Window_PotDialog, 201, 2);  // the 10 kOhm model cell
    EXPECT_TRUE(PickRange("20 \xB5" "A"));
    Toggle(Dialog_ControlDialog, Store_ControlDialog);
    dat = CurrTree_TreeTools.FilePath;
    Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
    EXPECT_TRUE(State_StimBase.Acquiring);
    return true;
  });
  Then(RecordingEnded);
  ThenQuit();
  Run();
  EXPECT_EQ(std::vector<std::string>{}, Alerts());
  ASSERT_FALSE(dat.empty());

  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(1, file.Groups());
  ASSERT_EQ(1, file.SeriesIn(1));
  ASSERT_EQ(1, file.SweepsIn(1, 1));
  TraceRecord* current = file.TraceOfKind(1, 1, 1, IMonBit_Pulsed);
  ASSERT_NE(nullptr, current);
  ASSERT_EQ(0, current->DataFormat);
  const std::vector<int16_t> stored = file.Samples(current);
  ASSERT_EQ(size_t(current->DataPoints), stored.size());
  // Away from the step's edges each stored sample is the cell's current
  // to within a few of the converter's steps (the head adds no noise here).
  constexpr double kCellOhms = 1.0e4;
  const double step = current->DataFactor;
  int32_t onStep = 0, compared = 0;
  double sum = 0.0;
  for (int32_t i = 0; i < current->DataPoints; ++i) {
    const double x = current->XStart + i * current->XInterval;
    if (std::min(std::fabs(x - 0.01), std::fabs(x - 0.06)) <= 2.0 * current->XInterval) continue;
    const double expected = (x > 0.01 && x < 0.06 ? 0.1 : 0.0) / kCellOhms;
    const double value = stored[size_t(i)] * step + current->IntegerDataOffset;
    EXPECT_NEAR(expected, value, 3.0 * step + 0.01 * std::fabs(expected)) << "sample " << i;
    ++compared;
    if (expected > 0.0) {
      ++onStep;
      sum += value;
    }
  }
  EXPECT_GT(compared, 600);
  ASSERT_GT(onStep, 450);
  EXPECT_NEAR(0.1 / kCellOhms, sum / onStep, 0.01 * 0.1 / kCellOhms);
}

// The Stato K on the Loxar D as a user drives it: the cell switched on
// with the "CELL" button, the 10 mA range picked, one "IV" stored; its
// current is the head's 100 Ohm dummy cell's under the 0.1 V step.
TEST_F(LoxarDHeadTest, ASweepOfTheStatoKOnTheLoxarDStoresTheDummyCellsCurrent) {
  WriteLoxarDConfiguration("statok-I", 3, 'I');
  static std::string dat;
  dat.clear();
  Then(NoDataFileAtStart);
  Then([] {
    Press(*Window_PotDialog, 7);  // "CELL"
    EXPECT_TRUE(PickRange("10 mA"));
    Toggle(Dialog_ControlDialog, Store_ControlDialog);
    dat = CurrTree_TreeTools.FilePath;
    Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
    EXPECT_TRUE(State_StimBase.Acquiring);
    return true;
  });
  Then(RecordingEnded);
  ThenQuit();
  Run();
  ASSERT_FALSE(dat.empty());
  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(1, file.SweepsIn(1, 1));
  TraceRecord* current = file.TraceOfKind(1, 1, 1, IMonBit_Pulsed);
  ASSERT_NE(nullptr, current);
  const std::vector<int16_t> stored = file.Samples(current);
  ASSERT_EQ(size_t(current->DataPoints), stored.size());
  constexpr double kCellOhms = 100.0;
  int32_t onStep = 0, offStep = 0;
  double sumOn = 0.0, sumOff = 0.0;
  for (int32_t i = 0; i < current->DataPoints; ++i) {
    const double x = current->XStart + i * current->XInterval;
    if (std::min(std::fabs(x - 0.01), std::fabs(x - 0.06)) <= 5.0 * current->XInterval) continue;
    const double value = stored[size_t(i)] * current->DataFactor + current->IntegerDataOffset;
    if (x > 0.01 && x < 0.06) {
      ++onStep, sumOn += value;
    } else {
      ++offStep, sumOff += value;
    }
  }
  ASSERT_GT(onStep, 400);
  ASSERT_GT(offStep, 100);
  EXPECT_NEAR(0.1 / kCellOhms, sumOn / onStep, 0.02 * 0.1 / kCellOhms);
  EXPECT_NEAR(0.0, sumOff / offStep, 0.02 * 0.1 / kCellOhms);
}

}  // namespace
