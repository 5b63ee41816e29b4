// The sweep runner in the whole program, as a user meets it (headless, the
// Stato P1 model cell, each start in a child process of its own): a
// sequence that waits for a trigger shows "wait for trigger" and, without
// an interface, takes the Control window's Resume as its trigger; on the
// simulated interface a trigger that never comes ends on Stop; after a
// Break the stimulus output is back at its holding. Replayed current
// traces are current densities of the electrode area they were recorded
// with, and a replayed trace stored back keeps its bytes. An overload the
// head reports marks the sweep's current trace; each step of the automatic
// ranging waits for the head to settle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotSim.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/loxard/SimLoxarDEnv.h"
#include "platform/tanq/TanqSim.h"
#include "pot_window/PotWindow.h"
#include "records/StatoTypes.h"
#include "replay/TreeProcsOps.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

constexpr int32_t kExtTrigger = 191;

// The start asks for a data file: the user quits that window.
bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);  // "Quit"
    return idleCalls > 20000;
  }
  return true;
}

// The "IV" sequence as the pulse generator shows it.
Stimulation* Sequence() { return GetCurrentSequence_PgfDialog(); }

// Waits passes on the fake clock.
Step Passes(int32_t n) {
  auto left = std::make_shared<int32_t>(n);
  return [left] {
    AdvanceFakeClock(0.005);
    return --*left <= 0;
  };
}

bool QuitAtTheEnd() {
  QueueButton_PModal("Exit");
  PostKey_PEvents('q', 0, CmdKey_PEvents);
  return true;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// The stored samples of a 2-byte trace, read from the data file itself.
std::vector<int16_t> StoredSamples(const TraceRecord* t) {
  std::vector<int16_t> out(size_t(std::max(t->DataPoints, 0)));
  std::ifstream f(CurrTree_TreeTools.FilePath, std::ios::binary);
  f.seekg(t->DataOffset);
  f.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size() * 2));
  if (!f) out.clear();
  return out;
}

// The first sweep of the last series of the open data file.
SweepRecord* LastSeriesFirstSweep() {
  void* root = CurrTree_TreeTools.PulsedRoot;
  void* group = root != nullptr && Entries_Tree(root) > 0 ? Get_Tree(root, Entries_Tree(root)) : nullptr;
  void* series = group != nullptr && Entries_Tree(group) > 0 ? Get_Tree(group, Entries_Tree(group)) : nullptr;
  return series != nullptr && Entries_Tree(series) > 0 ? static_cast<SweepRecord*>(Get_Tree(series, 1)) : nullptr;
}

class AcquisitionWiringProgramTest : public ProgramRunFixture {
 protected:
  void Start() {
    Run();
    for (const std::string& t : AlertTexts()) Note("A " + t);
  }
};

// Without an interface the sequence runs on demo data: with "ExtTrigger"
// set it waits, the status line reading "wait for trigger", until the user
// presses Resume; then its samples come and the series ends.
TEST_F(AcquisitionWiringProgramTest, ATriggeredSequenceEndsAfterResumeAndSaysItWaits) {
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    Configure_TanqSim(FromName_TanqSim("none"));
    QueueButton_PModal("Demo Mode");
    static int32_t waitingPasses;
    waitingPasses = 0;
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Pulse Generator"); },
        [] {
          PickEntry(Dialog_PgfDialog, kExtTrigger, 2);
          Note("trigger " + std::to_string(Sequence() ? Sequence()->ExtTrigger : -1));
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        [] {
          QueueButton_PModal("Yes");  // "Acquire demo data?"
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        [] {
          AdvanceFakeClock(0.005);
          if (State_StimBase.Acquiring && std::string(StatusLine_ControlDialog) == "wait for trigger") ++waitingPasses;
          return idleCalls > 3000;
        },
        [] {
          Note("waited " + std::to_string(waitingPasses > 100) + " acquiring " +
               std::to_string(State_StimBase.Acquiring));
          ClickItem(Dialog_ControlDialog, Resume_ControlDialog);
          return true;
        },
        RecordingEnded,
        [] {
          Note("ended " + std::to_string(!State_StimBase.Acquiring) + " status " + StatusLine_ControlDialog);
          return QuitAtTheEnd();
        },
    };
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "trigger 2"));
  EXPECT_TRUE(HasLine(lines, "waited 1 acquiring 1"));
  EXPECT_TRUE(HasLine(lines, "ended 1 status idle"));
}

// On the simulated interface the board waits for a trigger nobody gives:
// Stop ends the wait and the program stays usable.
TEST_F(AcquisitionWiringProgramTest, StopEndsTheWaitForATriggerThatNeverComes) {
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Pulse Generator"); },
        [] {
          PickEntry(Dialog_PgfDialog, kExtTrigger, 2);
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        [] {
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        Passes(2000),
        [] {
          Note(std::string("before stop ") + StatusLine_ControlDialog);
          ClickItem(Dialog_ControlDialog, Stop_ControlDialog);
          return true;
        },
        RecordingEnded,
        [] {
          Note("ended " + std::to_string(!State_StimBase.Acquiring) + " after " + std::to_string(idleCalls < 100000));
          return QuitAtTheEnd();
        },
    };
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "before stop wait for trigger"));
  EXPECT_TRUE(HasLine(lines, "ended 1 after 1"));
}

// Break in the middle of the step: the stimulus output goes back to the
// holding (0 V) at once instead of staying at the step.
TEST_F(AcquisitionWiringProgramTest, AfterABreakTheStimulusOutputIsBackAtTheHolding) {
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Pulse Generator"); },
        [] {
          TypeValue(Dialog_PgfDialog, ColumnBase_PgfFill(2) + 3, 0.6);
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        [] {
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        [] {
          AdvanceFakeClock(0.002);
          return DacVolts_TanqSim(StimDac_PotSim) > 0.01 || idleCalls > 100000;
        },
        [] {
          char text[80];
          std::snprintf(text, sizeof text, "during the step %.2f", DacVolts_TanqSim(StimDac_PotSim));
          Note(text);
          ClickItem(Dialog_ControlDialog, Break_ControlDialog);
          return true;
        },
        RecordingEnded,
        [] {
          char text[80];
          std::snprintf(text, sizeof text, "after the break %.2f", DacVolts_TanqSim(StimDac_PotSim));
          Note(text);
          return QuitAtTheEnd();
        },
    };
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_FALSE(HasLine(lines, "during the step 0.00"));
  EXPECT_TRUE(HasLine(lines, "after the break 0.00"));
}

// The electrode area typed into the Potentiostat window before an "IV" is
// stored: replayed, its current trace is the stored current over that area
// (also after the area changed), its potential trace the stored potential;
// a replayed trace stored back keeps its bytes and its record fields.
TEST_F(AcquisitionWiringProgramTest, ReplayedCurrentsAreDensitiesOfTheRecordedAreaAndKeepTheirStoredBytes) {
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    Settings_Setup.HideDensityItems = false;  // a user who works in current densities
    StoreConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
        [] {
          TypeValue(Dialog_PotBase, 80, 0.25);  // "Electrode Area"
          Note("area " + std::to_string(State_StatoTypes.ElectrodeArea));
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        [] {
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] {
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        RecordingEnded,
        [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
        [] {
          TypeValue(Dialog_PotBase, 80, 2.0);  // the live area no longer the recorded one
          SweepRecord* sweep = LastSeriesFirstSweep();
          for (int32_t k = 1; sweep != nullptr && k <= Entries_Tree(sweep); ++k) {
            auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, k));
            const bool current = (t->DataKind & IMonBit_Pulsed) != 0;
            if (!current && (t->DataKind & VMonBit_Pulsed) == 0) continue;
            const char* name = current ? "current" : "potential";
            const std::vector<int16_t> before = StoredSamples(t);
            const double yOffset = t->YOffset, dataFactor = t->DataFactor;
            std::vector<float> loaded;
            if (t->DataFormat != 0 || before.empty() || !LoadCopy_TreeProcs(sweep, t, t->DataPoints, loaded) ||
                loaded.size() != before.size()) {
              Note(std::string(name) + " not loaded");
              continue;
            }
            // Each replayed value against the stored one over the area.
            const double area = current ? 0.25 : 1.0;
            double worst = 0.0, largest = 0.0;
            for (size_t i = 0; i < before.size(); ++i) {
              const double expected = (before[i] * t->DataFactor + t->IntegerDataOffset) / area;
              worst = std::max(worst, std::fabs(loaded[i] - expected));
              largest = std::max(largest, std::fabs(expected));
            }
            const bool scaled = largest > 0.0 && worst <= 1e-6 * largest;
            const bool stored = StoreCopy_TreeProcs(t, loaded.data(), int32_t(loaded.size()));
            const bool kept = StoredSamples(t) == before && t->YOffset == yOffset && t->DataFactor == dataFactor;
            Note(std::string(name) + " over the recorded area " + std::to_string(scaled) + " stored back " +
                 std::to_string(stored) + " bytes and fields kept " + std::to_string(kept));
          }
          return QuitAtTheEnd();
        },
    };
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "area 0.250000"));
  EXPECT_TRUE(HasLine(lines, "current over the recorded area 1 stored back 1 bytes and fields kept 1"));
  EXPECT_TRUE(HasLine(lines, "potential over the recorded area 1 stored back 1 bytes and fields kept 1"));
}

// The Stato P1 head reports an overload of its current monitor in its
// status word while an "IV" runs with the Potentiostat window open: the
// sweep's current trace is marked clipped, in the data tree and in the
// stored file; the potential trace is not.
TEST_F(AcquisitionWiringProgramTest, AnOverloadTheHeadReportsMarksTheStoredCurrentTraceClipped) {
  static std::string dat;
  const std::vector<std::string> lines = RunInChild([&] {
    Simulate("loxar-d", "stato-p1");
    WriteConfiguration();
    SetUpFromEnvironment_SimLoxarDEnv();
    StatoPHeadAnalog analog;
    analog.status = 256;  // channel 1 in overload
    SetAnalog_StatoPHeadSim(analog);
    script = {
        LeaveTheFileWindow,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
        [] {
          Note("potentiostat open " + std::to_string(InFront(Dialog_PotBase)));
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        [] {
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] {
          dat = CurrTree_TreeTools.FilePath;
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        RecordingEnded,
        [] {
          SweepRecord* sweep = LastSeriesFirstSweep();
          for (int32_t k = 1; sweep != nullptr && k <= Entries_Tree(sweep); ++k) {
            const auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, k));
            if ((t->DataKind & IMonBit_Pulsed) != 0)
              Note("clipped in the tree " + std::to_string((t->DataKind & OverloadBit_Pulsed) != 0));
          }
          return QuitAtTheEnd();
        },
    };
    Start();
    StoredFile file = ReadBack(dat);
    const int32_t series = file.opened() ? file.SeriesIn(1) : 0;
    for (int32_t k = 1; series > 0 && k <= file.TracesIn(1, series, 1); ++k) {
      const TraceRecord* t = file.Trace(1, series, 1, k);
      const char* kind = (t->DataKind & IMonBit_Pulsed) != 0 ? "current" : "potential";
      Note(std::string(kind) + " clipped in the file " + std::to_string((t->DataKind & OverloadBit_Pulsed) != 0));
    }
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "potentiostat open 1"));
  EXPECT_TRUE(HasLine(lines, "clipped in the tree 1"));
  EXPECT_TRUE(HasLine(lines, "current clipped in the file 1"));
  EXPECT_TRUE(HasLine(lines, "potential clipped in the file 0"));
}

// "Auto Range" in the Potentiostat window with a current far above the
// range picked from its range list: each step of the range waits for the
// head to settle, 0.2 s on the program's clock, before the next reading.
TEST_F(AcquisitionWiringProgramTest, EachAutomaticRangeStepWaitsForTheHeadToSettle) {
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    TanqSimConfig board = FromName_TanqSim("tanq-b");
    board.cell.rs = 100.0;  // a 1 kOhm cell
    board.cell.rm = 900.0;
    board.cell.cm = 0.0;
    Configure_TanqSim(board);
    static double last;
    static int32_t lastRange, steps;
    steps = 0;
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
        [] {
          const ListMenu* m = Dialog_PotBase.items[39]->part.list.menu;
          const int32_t entries = m != nullptr ? int32_t(m->entries.size()) : 0;
          PickEntry(Dialog_PotBase, 39, int16_t(entries - 1));  // the finest range
          Note("finest " + (m != nullptr && entries > 0 ? m->entries[size_t(entries - 1)].text : std::string("none")));
          State_StimBase.HoldingValue = 0.05;  // E-initial 50 mV: 50 uA through the cell
          Execute_ModDialog(&Dialog_PotBase, 32);
          TypeValue(Dialog_PotBase, 120, 0.9);   // "Max": step up above 90 % of the range
          TypeValue(Dialog_PotBase, 122, 0.05);  // "Min"
          Toggle(Dialog_PotBase, 119);            // "Auto Range"
          last = GetTime_RealTime();
          lastRange = State_StatoTypes.P.CurrentRange;
          return true;
        },
        [] {
          const double now = GetTime_RealTime();
          const int32_t range = State_StatoTypes.P.CurrentRange;
          if (range != lastRange) {
            // One pass of 5 ms, the readings and command words of the step
            // some more, and the settling wait.
            const double waited = now - last - 0.005;
            Note("step " + std::to_string(++steps) + " settled " + std::to_string(waited >= 0.2 && waited < 0.3));
            Note("step " + std::to_string(steps) + " took " + std::to_string(waited));
            lastRange = range;
          }
          last = now;
          AdvanceFakeClock(0.005);
          return steps >= 2 || idleCalls > 20000;
        },
        QuitAtTheEnd,
    };
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "finest 20 nA"));
  EXPECT_TRUE(HasLine(lines, "step 1 settled 1"));
  EXPECT_TRUE(HasLine(lines, "step 2 settled 1"));
}

}  // namespace
