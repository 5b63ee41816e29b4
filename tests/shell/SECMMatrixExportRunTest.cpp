// A matrix scan on the simulated microscope, analysed and exported as a
// user does it: the "Analysis" window's method gets the probe's X and Y
// position and the matrix column and row beside its default measurement,
// the Scan window runs a matrix scan (each matrix mode in turn) whose
// protocol records the "IV" sequence at every grid point, the Replay
// window selects the scan's group, and "Export Matrix Scan (Igor)" writes
// one image per Notebook result.
// Each image is read back byte by byte: the header of a two-dimensional
// wave of 64-bit reals over the grid in micrometres, and at every grid
// point the value the online analysis wrote into the Notebook when that
// point was recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis/OnlineFill.h"
#include "analysis_window/OnlineFunction.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "records/OnlineProcs.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "secm/control/SECMProcs.h"
#include "secm/scan/SECMMatrix.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm_scan/ScanProgramFixture.h"
#include "shell/MainMenus.h"
#include "tests/shell/IgorImageFile.h"
#include "tests/window/ScreenLinesFixture.h"

using scan_program::Num;

namespace {

// The grid: 4 points a row over 30 µm, 3 rows over 10 µm, rows alternating,
// so that a swapped row and column or a row run backwards shows.
constexpr int32_t kColumns = 4, kRows = 3;
constexpr double kWidth = 30.0, kHeight = 10.0;

// The functions the user adds to the active method, after its default
// "Extremum": the position of the probe and the point of the matrix.
constexpr uint8_t kAddedKinds[] = {80, 81, 96, 97};
constexpr const char* kAddedNames[] = {"X-pos", "Y-pos", "Matrix-X", "Matrix-Y"};

void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

bool Settled() {
  AdvanceFakeClock(0.05);
  return (ScanFlag_SECMScan() == 0 && !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring &&
          !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal()) ||
         idleCalls > 400000;
}

// A window's wait: TRUE once it is in front (or the wait gave up).
Step UntilInFront(DialogRecord& d) {
  return [&d] { return InFront(d) || idleCalls > 400000; };
}

// "New" in the "Analysis" window's function list, the kind's button of the
// "Function Type" window, then its "Done".
constexpr int32_t kNewFunction = 57;
void AddFunction(std::vector<Step>& steps, uint8_t kind) {
  steps.push_back([] {
    ClickItem(Dialog_OnlineDialog, kNewFunction);
    return true;
  });
  steps.push_back(UntilInFront(Dialog_OnlineFunction));
  steps.push_back([kind] {
    ClickItem(Dialog_OnlineFunction, KindItem_OnlineFunction(kind));
    return true;
  });
  steps.push_back([] {
    ClickItem(Dialog_OnlineFunction, kDone_OnlineFunction);
    return true;
  });
  steps.push_back([] { return !Dialog_OnlineFunction.showing || idleCalls > 400000; });
}

using igor_image::Image;

// The numbers of a Notebook line of results ("  sweep, value, value ...").
std::vector<double> Numbers(const std::string& line) {
  std::vector<double> out;
  const char* p = line.c_str();
  while (*p != 0) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) {
      ++p;
      continue;
    }
    out.push_back(v);
    p = end;
  }
  return out;
}


// The number of the scan's group: the first holding series of the mode
// (the scan's end may have opened the next one for later recordings).
int32_t ScanGroup(uint8_t mode) {
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  for (int32_t g = 1; root != nullptr && g <= Entries_Tree(root); ++g) {
    auto* group = static_cast<GroupRecord*>(Get_Tree(root, g));
    auto* series = Entries_Tree(group) > 0 ? static_cast<SeriesRecord*>(Get_Tree(group, 1)) : nullptr;
    if (series != nullptr && series->Scan.ScanMode == mode) return group->GroupCount;
  }
  return 0;
}

// Goes up or down the Replay window's outline, one click at a time, until
// the selection is at the level within the scan's group.
Step ToScanGroupAt(uint8_t mode, int32_t level) {
  return [mode, level] {
    const TreeSelection& s = CurrTree_TreeTools.Selection;
    if (idleCalls > 400000) return true;
    const int32_t wanted = ScanGroup(mode);
    if (s.Level > level) {
      ClickItem(Dialog_TreeDialog, ScrollLeft_TreeDefs);
    } else if (s.Group == nullptr || s.Group->GroupCount != wanted) {
      ClickItem(Dialog_TreeDialog, s.Level > 1 ? ScrollLeft_TreeDefs : ScrollUp_TreeDefs);
    } else if (s.Level < level) {
      ClickItem(Dialog_TreeDialog, ScrollRight_TreeDefs);
    } else {
      return true;
    }
    return false;
  };
}

// "Export Matrix Scan (Igor)" chosen; what it said is noted.
void Export(std::vector<Step>& steps) {
  steps.push_back([] {
    const TreeSelection& s = CurrTree_TreeTools.Selection;
    Note("export at level " + std::to_string(s.Level) + " of group " +
         std::to_string(s.Group != nullptr ? s.Group->GroupCount : 0));
    Note("data file " + std::string(CurrTree_TreeTools.FilePath));
    ClearAppeared_PModal();
    TakeNotebookLines();
    return Choose(SECMMenu_SECMProcs, "Export Matrix Scan (Igor)");
  });
  steps.push_back([] {
    for (const std::string& l : TakeNotebookLines()) {
      if (l.rfind("Igor Wave was written to ", 0) == 0) Note("wave " + l.substr(25));
      else if (l.find("Export") != std::string::npos || l.find("Error") != std::string::npos) Note("said " + l);
    }
    for (const std::string& t : AlertTexts()) Note("alert " + t);
    return true;
  });
}

}  // namespace

class SECMMatrixExportRunTest : public ScanProgramFixture {
 protected:
  void SetUp() override {
    ScanProgramFixture::SetUp();
    // A surface within the piezo's reach of the constant-distance approaches.
    sample.height = -5.0;
    // The pool's one protocol: the "IV" sequence recorded once.
    protocols =
        "PROTOCOL-FILE 9\n\nPROTOCOL  \"Point\"\n"
        "Series                           ( 0.000s): \"IV\",\"\",\"\"\n";
  }

  // The method made in the "Analysis" window, the matrix scan run from the
  // Scan window (stopped by the user at the second point of the second row
  // when stop is set), the Notebook's results noted and the Replay window
  // brought forward.
  static std::vector<Step> ScanSteps(uint8_t mode, bool stop) {
    std::vector<Step> steps = {
        [] {
          // The Configuration window's Notebook settings: results in
          // scientific notation, wide enough to carry every digit that
          // matters here.
          Settings_Setup.ScientUnits = true;
          Settings_Setup.NotebookDigits = 24;
          Settings_Setup.IncludeAnaHeaders = true;
          return Choose(SwitchMenu_WindowSwitch, "Analysis");
        },
        UntilInFront(Dialog_OnlineDialog),
    };
    for (uint8_t kind : kAddedKinds) AddFunction(steps, kind);
    const std::vector<Step> scan = {
        [] {
          std::string kinds = "kinds";
          for (int32_t i = 1; OnlineMethod_OnlineBase && i <= Entries_Tree(OnlineMethod_OnlineBase); ++i)
            kinds += " " + std::to_string(static_cast<OnlineFunction*>(Get_Tree(OnlineMethod_OnlineBase, i))->Kind);
          Note(kinds);
          return Choose(SECMMenu_SECMProcs, "Scan");
        },
        UntilInFront(Dialog_SECMScan),
        [mode] {
          PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(mode)));
          return true;
        },
        [] {
          TypeValue(Dialog_SECMScan, Width_SECMScan, kWidth);
          TypeCount(Dialog_SECMScan, XSamples_SECMScan, kColumns);
          TypeValue(Dialog_SECMScan, Height_SECMScan, kHeight);
          TypeCount(Dialog_SECMScan, YSamples_SECMScan, kRows);
          TypeValue(Dialog_SECMScan, Speed_SECMScan, 10.0);
          TypeValue(Dialog_SECMScan, Distance_SECMScan, 1.0);
          if (!Controls_SECMScan.alternate) Toggle(Dialog_SECMScan, Alternate_SECMScan);
          // The pool's first protocol, "Point", from the window's list.
          PickEntry(Dialog_SECMScan, SequenceList_SECMScan, 1);
          Note("protocol " + std::string(Controls_SECMScan.protocolName));
          TakeNotebookLines();
          Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
          return true;
        },
        [stop] {
          AdvanceFakeClock(0.05);
          if (!stop || idleCalls > 400000) return true;
          const MatrixScanParams& p = ScanParam_SECMMatrix;
          if (ScanFlag_SECMScan() != 4 || p.line != 2 || p.point != 1) return false;
          Press(Dialog_SECMScan, Stop_SECMScanItem);
          return true;
        },
        Settled,
        [mode] {
          Note("ended flag " + std::to_string(ScanFlag_SECMScan()) + " group " + std::to_string(ScanGroup(mode)));
          // What the online analysis wrote for each recorded point.
          for (const std::string& l : TakeNotebookLines())
            if (Numbers(l).size() == 1 + 1 + std::size(kAddedKinds)) Note("results " + l);
          return Choose(Bar_MainMenus.MainMenu, "Replay");
        },
        UntilInFront(Dialog_TreeDialog),
    };
    for (const Step& s : scan) steps.push_back(s);
    return steps;
  }

  // The run's notes, with every series and group of the data file it wrote.
  std::vector<std::string> RunScan(const std::vector<Step>& steps) {
    return Record(steps, [](StoredFile& f) {
      for (int32_t g = 1; g <= f.Groups(); ++g) {
        Note("group " + std::to_string(g) + " \"" +
             std::string(f.Group(g)->GroupLabel, strnlen(f.Group(g)->GroupLabel, 32)) + "\" matrix " +
             Num(f.Group(g)->MatrixWidth) + " " + Num(f.Group(g)->MatrixHeight));
        for (int32_t s = 1; s <= f.SeriesIn(g); ++s) {
          const SeriesRecord* r = f.Series(g, s);
          Note("series " + std::to_string(g) + " " + std::to_string(s) + " mode " +
               std::to_string(r->Scan.ScanMode) + " point " + std::to_string(r->Scan.MatrixXIndex) + " " +
               std::to_string(r->Scan.MatrixYIndex) + " sweeps " + std::to_string(f.SweepsIn(g, s)));
        }
      }
    });
  }

  // The recorded results by matrix point: the Notebook's lines in the order
  // the series of the first group were stored.
  static std::map<std::pair<int32_t, int32_t>, std::vector<double>> Recorded(const std::vector<std::string>& seen,
                                                                             uint8_t mode, int32_t group) {
    const std::string series = "series " + std::to_string(group) + " %d mode " + std::to_string(mode) + " point %d %d";
    std::vector<std::vector<double>> results;
    std::vector<std::pair<int32_t, int32_t>> points;
    for (const std::string& l : seen) {
      if (l.rfind("results ", 0) == 0) results.push_back(Numbers(l.substr(8)));
      int32_t number = 0, x = 0, y = 0;
      if (std::sscanf(l.c_str(), series.c_str(), &number, &x, &y) == 3) points.emplace_back(x, y);
    }
    std::map<std::pair<int32_t, int32_t>, std::vector<double>> at;
    EXPECT_EQ(results.size(), points.size());
    for (size_t i = 0; i < points.size() && i < results.size(); ++i) at[points[i]] = results[i];
    EXPECT_EQ(at.size(), points.size()) << "a point recorded twice";
    return at;
  }

  static std::vector<std::string> Waves(const std::vector<std::string>& seen) {
    std::vector<std::string> waves;
    for (const std::string& l : seen)
      if (l.rfind("wave ", 0) == 0) waves.push_back(l.substr(5));
    return waves;
  }

  // Every exported image (of each of the exports made): its file, its
  // header, and at each grid point the recorded result, 0 where no point
  // was recorded.
  static void CheckImages(const std::vector<std::string>& seen, int32_t group,
                          const std::map<std::pair<int32_t, int32_t>, std::vector<double>>& at, size_t exports = 1) {
    constexpr size_t kResults = 1 + std::size(kAddedKinds);
    const std::vector<std::string> waves = Waves(seen);
    ASSERT_EQ(waves.size(), exports * kResults);
    const char* const names[kResults] = {"Extr", kAddedNames[0], kAddedNames[1], kAddedNames[2], kAddedNames[3]};
    const char* const units[kResults] = {"A", "m", "m", "", ""};
    // Beside the data file: its name, the group's label and number.
    std::string folder, label;
    const std::string labelled = "group " + std::to_string(group) + " \"";
    for (const std::string& l : seen) {
      if (l.rfind("data file ", 0) == 0 && l.size() > 14) folder = l.substr(10, l.size() - 14);
      if (l.rfind(labelled, 0) == 0) label = l.substr(labelled.size(), l.find('"', labelled.size()) - labelled.size());
    }
    folder += "_" + label + "_" + std::to_string(group) + "/";
    for (size_t b = 0; b < kResults; ++b) {
      SCOPED_TRACE(names[b]);
      for (size_t e = 0; e < exports; ++e)
        EXPECT_EQ(waves[e * kResults + b], folder + "Wave" + std::to_string(b + 1) + "_" + names[b] + ".ibw");
      const Image im = igor_image::Read(waves[b]);
      const std::vector<double> values = im.Values<double>();
      EXPECT_EQ(im.version, 5);
      EXPECT_EQ(im.headerSum, 0);
      EXPECT_EQ(im.waveSize, 320 + kColumns * kRows * 8);
      EXPECT_EQ(im.points, kColumns * kRows);
      EXPECT_EQ(im.type, 4);  // 64-bit reals
      EXPECT_EQ(im.headerVersion, 1);
      EXPECT_EQ(im.name, names[b]);
      EXPECT_EQ(im.rows, kColumns);
      EXPECT_EQ(im.columns, kRows);
      EXPECT_EQ(im.thirdDim, 0);
      EXPECT_DOUBLE_EQ(im.rowStep, kWidth / (kColumns - 1));
      EXPECT_DOUBLE_EQ(im.columnStep, kHeight / (kRows - 1));
      EXPECT_EQ(im.dataUnits, units[b]);
      EXPECT_EQ(im.rowUnits, "\xb5m");
      EXPECT_EQ(im.columnUnits, "\xb5m");
      EXPECT_TRUE(im.zeroElsewhere);
      ASSERT_EQ(im.bytes, 384u + size_t(kColumns * kRows) * 8u);
      // Column after column, a column one row of the grid.
      for (int32_t y = 0; y < kRows; ++y)
        for (int32_t x = 0; x < kColumns; ++x) {
          const auto point = at.find({x, y});
          const double noted = point == at.end() ? 0.0 : point->second[1 + b];
          EXPECT_DOUBLE_EQ(values[size_t(y * kColumns + x)], noted) << "at " << x << " " << y;
        }
    }
    // The placement itself: each point's probe position, from the grid's
    // corner, and its indices.
    const auto corner = at.find({0, 0});
    ASSERT_NE(corner, at.end());
    for (const auto& [point, values] : at) {
      const auto [x, y] = point;
      EXPECT_NEAR(values[2] - corner->second[2], 1e-6 * kWidth / (kColumns - 1) * x, 1e-12) << x << " " << y;
      EXPECT_NEAR(values[3] - corner->second[3], 1e-6 * kHeight / (kRows - 1) * y, 1e-12) << x << " " << y;
      EXPECT_EQ(values[4], x);
      EXPECT_EQ(values[5], y);
      EXPECT_NE(values[1], 0.0) << "a measured current at " << x << " " << y;
    }
  }
};

// Every matrix mode the simulated microscope offers: over the stage
// motors, at constant distance, and both over the piezos; each with the
// label its group gets.
struct MatrixMode {
  uint8_t mode;
  const char* label;
};
constexpr MatrixMode kMatrixModes[] = {{5, "E-1"}, {8, "SF Matrix "}, {14, "E-1"}, {16, "Fast CD Matrix "}};

class SECMMatrixModeExportRunTest : public SECMMatrixExportRunTest,
                                    public ::testing::WithParamInterface<MatrixMode> {};

TEST_P(SECMMatrixModeExportRunTest, EveryGridPointsNotebookResultsLandInTheExportedImages) {
  const MatrixMode c = GetParam();
  std::vector<Step> steps = ScanSteps(c.mode, false);
  steps.push_back(ToScanGroupAt(c.mode, 1));
  Export(steps);
  const std::vector<std::string> seen = RunScan(steps);
  const std::string all = All(seen);
  SCOPED_TRACE("the run saw:\n" + all);
  ASSERT_TRUE(HasLine(seen, "kinds 7 80 81 96 97"));
  EXPECT_TRUE(HasLine(seen, "protocol Point"));
  int32_t group = 0;
  for (const std::string& l : seen) std::sscanf(l.c_str(), "ended flag 0 group %d", &group);
  ASSERT_GT(group, 0);
  EXPECT_TRUE(HasLine(seen, "export at level 1 of group " + std::to_string(group)));
  bool labelled = false;
  for (const std::string& l : seen)
    labelled |= l.rfind("group " + std::to_string(group) + " \"" + c.label, 0) == 0 &&
                l.find("\" matrix 3e-05 1e-05") != std::string::npos;
  EXPECT_TRUE(labelled);
  const auto at = Recorded(seen, c.mode, group);
  EXPECT_EQ(at.size(), size_t(kColumns * kRows));
  CheckImages(seen, group, at);
}

// No prefix: the suite's name names its temporary folder.
INSTANTIATE_TEST_SUITE_P(, SECMMatrixModeExportRunTest, ::testing::ValuesIn(kMatrixModes),
                         [](const ::testing::TestParamInfo<MatrixMode>& info) {
                           return "Mode" + std::to_string(info.param.mode);
                         });

// The user stops the scan halfway and exports what it recorded: first
// from the series level, which is refused, then from the group, twice (the
// second into the folder the first made); the points never reached are 0
// in every image.
TEST_F(SECMMatrixExportRunTest, AScanStoppedHalfwayExportsItsPointsAndZeroElsewhere) {
  std::vector<Step> steps = ScanSteps(5, true);
  steps.push_back(ToScanGroupAt(5, 2));
  Export(steps);
  steps.push_back(ToScanGroupAt(5, 1));
  Export(steps);
  // The export's replay of each point left the selection at the last
  // point's trace; the user selects the group again.
  steps.push_back(ToScanGroupAt(5, 1));
  Export(steps);
  const std::vector<std::string> seen = RunScan(steps);
  const std::string all = All(seen);
  SCOPED_TRACE("the run saw:\n" + all);
  EXPECT_TRUE(HasLine(seen, "ended flag 0 group 1"));
  EXPECT_TRUE(HasLine(seen, "export at level 2 of group 1"));
  EXPECT_TRUE(HasLine(seen, "alert Please select the Group Level in the Data Tree."));
  EXPECT_TRUE(HasLine(seen, "said Tipmira: Matrix Export failed!"));
  EXPECT_TRUE(HasLine(seen, "export at level 1 of group 1"));
  const auto at = Recorded(seen, 5, 1);
  // The first row and the points of the second up to where it stopped.
  EXPECT_GE(at.size(), size_t(kColumns + 1));
  EXPECT_LT(at.size(), size_t(kColumns * kRows));
  CheckImages(seen, 1, at, 2);
}
