// The solution base and the changer in the whole program as `make run`
// starts it (headless, the simulated Tanq-B): with "Solution Base" on and a
// ".sol" of solutions 7 and 12, changer slot 1 on DA-2 at 5 V with solution
// 12 and slot 2 on digital bit 3 with solution 7, the protocol "Wash"
// (changer slot 1 with the marker "wash", a series, slot 2, a series)
// chosen from the Protocols menu records into a new data file. Read back,
// series 1's traces carry external solution 12 and series 2's solution 7,
// the file's solution tree holds one copy of each, equal to the base's, its
// root naming the base, and a solution marker "wash" precedes series 1. The
// valve controller on the lines saw DA-2 go to 5 V and back to 0 V and
// bit 3 go high. The start runs in a child process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/SetupFile.h"
#include "control/ControlDialog.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/FileIO.h"
#include "datafile/MarkerBase.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "platform/tanq/TanqSim.h"
#include "records/SolFile.h"
#include "shell/MainMenus.h"
#include "solutions/SolChanger.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/StoredFile.h"
#include "tracewin/FileDialog.h"

namespace {

std::string datPath;
std::vector<OutputChange_TanqSim> outputs;

bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

// A base of solutions 7 and 12, each with two chemicals.
bool WriteBase(const std::string& path) {
  TreeHandle t = nullptr;
  if (!DefineSolTree_SolFile(t)) return false;
  auto* root = static_cast<SolutionRoot*>(Create_Tree(t, nullptr));
  root->Version = 1000;
  for (int32_t index : {7, 12}) {
    auto* s = static_cast<SolutionEntry*>(Create_Tree(t, root));
    s->SolutionIndex = index;
    std::snprintf(s->Name, sizeof s->Name, "Bath %d", static_cast<int>(index));
    s->NumericValue = index * 0.5;
    std::snprintf(s->NumericName, sizeof s->NumericName, "K");
    s->PH = 7.25;
    s->Osmolarity = 0.25;
    for (int32_t k = 1; k <= 2; ++k) {
      auto* c = static_cast<ChemicalEntry*>(Create_Tree(t, s));
      c->Concentration = 0.125 * k;
      std::snprintf(c->ChemicalName, sizeof c->ChemicalName, "Salt%d", static_cast<int>(k));
    }
  }
  const bool ok = Store_TreeFiles(StrIn::C(path.c_str()), nullptr, t, true) == 0;
  Shutdown_Tree(t);
  return ok;
}

class SolutionRunTest : public ProgramRunFixture {};

TEST_F(SolutionRunTest, TheChangerSwitchesOutputsAndEverySeriesCarriesItsSolution) {
  const std::string sol = tmp + "Bath.sol";
  const std::string pro = tmp + "Wash.pro";
  const std::vector<std::string> seen = RunInChild([&] {
    setenv("GALVORA_SIMULATE", "tanq-b", 1);
    WriteConfiguration();
    if (!WriteBase(sol)) Note("no base written");
    temp_folder::Put(pro,
                     "PROTOCOL-FILE 9\n\nPROTOCOL  \"Wash\"\n"
                     "SolChanger                       ( 0.000s): Solution=1, Marker=\"wash\"\n"
                     "Series                           ( 0.000s): \"IV\",\"\",\"\"\n"
                     "SolChanger                       ( 0.000s): Solution=2\n"
                     "Series                           ( 0.000s): \"IV\",\"\",\"\"\n");
    ProgramSettings& s = Settings_Setup;
    s.SolBaseOn = true;
    Assign_Strings(s.SolBaseFile, StrIn::C(sol.c_str()));
    Assign_Strings(s.ProtocolFile, StrIn::C(pro.c_str()));
    // The changer's slots as its window stores them.
    InitModule_SolChanger();
    StoredSlots_SolChanger = 3;
    Slots_SolChanger[1] = ChangerSlot{5.0, 12, 0, 2, false};
    Slots_SolChanger[2] = ChangerSlot{0.0, 7, 0, 16, false};
    Sections_SetupFile[SolChanger_Section] = {ProcessSettings_SolChanger, KeepSettings_SolChanger};
    StoreConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] {
          datPath = CurrTree_TreeTools.FilePath;
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] {
          Note("slots in use " + std::to_string(SlotsInUse_SolChanger));
          ClearOutputLog_TanqSim();
          return Choose(Bar_MainMenus.ProtocolMenu, "Execute Wash");
        },
        [] {
          AdvanceFakeClock(0.005);
          if (idleCalls > 200000) return true;
          return !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && idleCalls > 50;
        },
        [] {
          outputs = OutputLog_TanqSim();
          Quit();
          return true;
        },
    };
    Run();
    // DA-2's values, a run of equal ones counted once; and bit 3.
    std::string da2, zeros;
    int32_t zeroWrites = 0;
    bool bit3 = false;
    double last = NAN;
    for (const OutputChange_TanqSim& e : outputs) {
      if (e.output == 2) {
        const double v = std::round(e.volts * 100.0) / 100.0;
        if (v != last) da2 += " " + std::to_string(static_cast<int>(v));
        last = v;
        zeroWrites += v == 0.0;
      }
      if (e.output == 8 && (e.word & 8)) bit3 = true;
    }
    Note("DA-2" + da2);
    Note("bit 3 " + std::to_string(bit3));
    // Read back.
    StoredFile f(datPath);
    Note("opened " + std::to_string(f.opened()));
    for (int32_t n = 1; n <= f.AllSeries() && f.Groups() > 0; ++n) {
      SweepRecord* sweep = f.Sweep(1, n, 1);
      auto* trace = sweep && Entries_Tree(sweep) > 0 ? static_cast<TraceRecord*>(Get_Tree(sweep, 1)) : nullptr;
      Note("series " + std::to_string(n) + " solution " + std::to_string(trace ? trace->ExternalSolution : -1));
    }
    void* root = f.trees().SolRoot;
    std::string copies;
    for (int32_t i = 1; root && i <= Entries_Tree(root); ++i) {
      auto* s = static_cast<SolutionEntry*>(Get_Tree(root, i));
      char line[160];
      std::snprintf(line, sizeof line, " %d:%s:%g:%g:%d:%g", static_cast<int>(s->SolutionIndex), s->Name,
                    s->NumericValue, s->PH, static_cast<int>(Entries_Tree(s)),
                    Entries_Tree(s) > 1 ? static_cast<ChemicalEntry*>(Get_Tree(s, 2))->Concentration : 0.0);
      copies += line;
    }
    Note("copies" + copies);
    if (root) Note(std::string("root names the base ") +
                   std::to_string(std::strncmp(static_cast<SolutionRoot*>(root)->BaseFileName, sol.c_str(), 80) == 0));
    void* markers = f.trees().MarkerRoot;
    SeriesRecord* first = f.Series(1, 1);
    for (int32_t i = 1; markers && i <= Entries_Tree(markers); ++i) {
      auto* m = static_cast<MarkerRecord*>(Get_Tree(markers, i));
      Note("marker " + std::to_string(m->Kind) + " " + m->Text + " before series 1 " +
           std::to_string(first != nullptr && m->Time <= first->SeriesTime));
    }
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "slots in use 3")) << all;
  EXPECT_TRUE(HasLine(seen, "DA-2 5 0")) << all;
  EXPECT_TRUE(HasLine(seen, "bit 3 1")) << all;
  EXPECT_TRUE(HasLine(seen, "opened 1")) << all;
  EXPECT_TRUE(HasLine(seen, "series 1 solution 12")) << all;
  EXPECT_TRUE(HasLine(seen, "series 2 solution 7")) << all;
  EXPECT_TRUE(HasLine(seen, "copies 12:Bath 12:6:7.25:2:0.25 7:Bath 7:3.5:7.25:2:0.25")) << all;
  EXPECT_TRUE(HasLine(seen, "root names the base 1")) << all;
  EXPECT_TRUE(HasLine(seen, "marker 1 wash before series 1 1")) << all;
}

}  // namespace
