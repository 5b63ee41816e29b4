// The whole program for the export tests: `make run`'s configuration with
// the export settings of each test, two sweeps of the pool's first
// sequence recorded into a new data file, and the user's ways through the
// Replay window (selecting a level with its scroll buttons, marking).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "display/Display.h"
#include "pgf_editor/PgfDialog.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

class ExportRunFixture : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    WriteConfiguration();
    Assign_Strings(Settings_Setup.NameDescr, "Run");
    Settings_Setup.AutoName = true;
    Settings_Setup.CtrlShow = true;
    Settings_Setup.TreeWidth = 400;
    Settings_Setup.HighShow = 4;
    Settings_Setup.ScientUnits = true;
    Settings_Setup.ASCIIHeaders = true;
    Settings_Setup.ExportSweep = true;
    Settings_Setup.ExportOnline = 0;
    Settings_Setup.ExportStimulus = false;
    Settings_Setup.ExportTime = 0;
    Settings_Setup.ExportTarget = 0;
    StoreConfiguration();
  }

  static DialogRecord& R() { return Dialog_TreeDialog; }
  static SeriesRecord* Series() {
    RootRecord* root = CurrTree_TreeTools.PulsedRoot;
    if (root == nullptr || Entries_Tree(root) == 0) return nullptr;
    void* group = Get_Tree(root, Entries_Tree(root));
    return Entries_Tree(group) > 0 ? static_cast<SeriesRecord*>(Get_Tree(group, 1)) : nullptr;
  }
  static SweepRecord* Sweep(int32_t w) { return static_cast<SweepRecord*>(Get_Tree(Series(), w)); }
  static TraceRecord* Trace(int32_t w, int32_t k) { return static_cast<TraceRecord*>(Get_Tree(Sweep(w), k)); }
  static std::vector<int16_t> Stored(TraceRecord* trace) {
    std::vector<int16_t> v(size_t(std::max(trace->DataPoints, 0)));
    if (trace->DataFormat != 0 ||
        !ReadTraceData_DataFile(trace, CurrTree_TreeTools.DataFile, trace->DataOffset, trace->DataPoints, 2, v.data(),
                                SwapTrace_DataFile(trace), false))
      v.clear();
    return v;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Exists(const std::string& path) { return std::ifstream(path).good(); }

  // An item of a submenu chosen: the headless back end follows only the
  // release point of a scripted drag, which never opens the submenu on its
  // way, so the item's command is run as the menu bar runs a choice.
  static void ChooseSub(int32_t sub, const std::string& item) {
    const int32_t i = MenuItem(sub, item);
    if (i == 0) ADD_FAILURE() << "no item " << item;
    else ProcessMenuCommand_ModMenus(int32_t(uint32_t(sub) << 16) | i);
  }
  // Records sweeps of the first sequence into a new data file.
  void Record(int32_t sweeps) {
    Then(NoDataFileAtStart);
    Then([this, sweeps] {
      Toggle(Dialog_ControlDialog, Store_ControlDialog);
      dat = CurrTree_TreeTools.FilePath;
      Stimulation* first = GetIndexedSequence_PgfDialog(1);
      if (first != nullptr) first->NumberSweeps = sweeps;
      Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
      return true;
    });
    Then(RecordingEnded);
    Then([] { return Choose(Bar_MainMenus.MainMenu, "Replay"); });
  }
  // The Replay selection moved with the window's scroll buttons to the
  // level, and on the sweep level to sweep number w.
  void Select(int32_t level, int32_t w = 0) {
    Then([this, level, w] {
      const TreeSelection& s = CurrTree_TreeTools.Selection;
      if (++passes > 400) return true;
      if (s.Level > level) ClickItem(R(), ScrollLeft_TreeDefs);
      else if (s.Level < level) ClickItem(R(), ScrollRight_TreeDefs);
      else if (level == 3 && w > 0 && s.Sweep != nullptr && s.Sweep->SweepCount != w)
        ClickItem(R(), s.Sweep->SweepCount > w ? ScrollUp_TreeDefs : ScrollDown_TreeDefs);
      else return (passes = 0), true;
      return false;
    });
  }

  std::string dat;
  int32_t passes = 0;
};
