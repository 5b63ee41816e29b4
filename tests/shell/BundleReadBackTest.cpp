// The whole program with `make run`'s configuration, headless: the user
// switches Store on, records two series of the first sequence with the
// analysis on, and closes the data file. The bundle is then read by a
// reader written from the file's published layout alone
// (tests/shell/bundle_reader.py): the sub-files follow the samples without
// gaps in their order, the analysis tree the file held while open is among
// them, every trace names its AD channel and, twice, the sequence channel
// that recorded it, and the amplifier tree's state records of the Stato P1
// carry their version, the writer's byte order and the electrode area the
// configuration gives, as the traces do.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "amplifier_front/PotSim.h"
#include "records/OnlineProcs.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

std::string Reader() {
  return std::string(GALVORA_FIXTURES) + "/../shell/bundle_reader.py";
}

// The reader's lines, split at "|".
std::vector<std::vector<std::string>> ReadBundle(const std::string& dat, std::string& all) {
  std::vector<std::vector<std::string>> lines;
  const std::string cmd = std::string(GALVORA_PYTHON) + " '" + Reader() + "' '" + dat + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return lines;
  char buffer[512];
  std::string text;
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) text += buffer;
  pclose(p);
  all = text;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '|')) fields.push_back(field);
    if (!line.empty() && line.back() == '|') fields.emplace_back();
    lines.push_back(fields);
  }
  return lines;
}

class BundleReadBackTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    WriteConfiguration();
  }

  static void Click(int32_t i) { Toggle(Dialog_ControlDialog, i); }

  // One series of the first sequence, to its end.
  void Series() {
    Then([] {
      Click(FirstSeqButton_ControlPool);
      return true;
    });
    Then([] {
      AdvanceFakeClock(0.005);
      return !State_StimBase.Acquiring || idleCalls > 200000;
    });
  }

  void Script() {
    Then(NoDataFileAtStart);
    Then([this] {
      Click(Store_ControlDialog);
      dat = CurrTree_TreeTools.FilePath;
      return true;
    });
    Series();
    Series();
    Then([this] {
      analysisActive = OnlineMethod_OnlineBase != nullptr;
      auto* root = CurrTree_TreeTools.OnlinePlotRoot;
      methodsWhileOpen = root != nullptr ? Entries_Tree(root) : -1;
      return Choose(FileMenu_ModMenus, "Close");
    });
    Then([this] {
      closed = !CurrTree_TreeTools.DataFile.isOpen;
      Quit();
      return true;
    });
  }

  std::string dat;
  bool analysisActive = false;
  bool closed = false;
  int32_t methodsWhileOpen = -1;
};

TEST_F(BundleReadBackTest, TwoSeriesReadBackWithTheirChannelsStateAndAnalysisTree) {
  if (std::system(GALVORA_PYTHON " -c 1 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  Script();
  Run();
  ASSERT_FALSE(dat.empty());
  EXPECT_TRUE(analysisActive);
  EXPECT_TRUE(closed);
  EXPECT_GE(methodsWhileOpen, 1);

  std::string all;
  const auto lines = ReadBundle(dat, all);
  SCOPED_TRACE("the reader printed:\n" + all);
  const bool little = std::endian::native == std::endian::little;
  std::map<int, std::vector<std::string>> items, trees;
  std::vector<std::vector<std::string>> traces, states;
  for (const auto& l : lines) {
    ASSERT_FALSE(l.empty());
    ASSERT_NE("error", l[0]);
    if (l[0] == "header") {
      ASSERT_EQ(6u, l.size());
      EXPECT_EQ("DAT2", l[1]);
      EXPECT_EQ("10", l[2]);
      EXPECT_EQ(little ? "1" : "0", l[3]);
    }
    if (l[0] == "item") items[std::stoi(l[1])] = l;
    if (l[0] == "tree") trees[std::stoi(l[1])] = l;
    if (l[0] == "trace") traces.push_back(l);
    if (l[0] == "state") states.push_back(l);
  }
  ASSERT_EQ(10u, items.size());
  // The analysis tree the file held while it was open is bundled with it.
  ASSERT_EQ(1u, trees.count(9));
  EXPECT_EQ(".onl", items[9][4]);
  EXPECT_GE(std::stoi(trees[9][4]), 1);
  // The data tree holds one group with the two series.
  ASSERT_EQ(1u, trees.count(1));
  ASSERT_EQ(1u, trees.count(3));

  // The sequence samples the current monitor on its first channel and the
  // potential monitor on its second: each trace names its AD channel and
  // that channel's position, twice; the area is the configuration's.
  ASSERT_GE(traces.size(), 4u);
  int32_t seriesSeen = 0;
  for (const auto& t : traces) {
    ASSERT_EQ(8u, t.size());
    const std::string where = t[1];
    const int trace = std::stoi(where.substr(where.rfind('_') + 1));
    if (where.rfind("1_", 0) == 0 && where.find("_1_1") != std::string::npos && trace == 1) ++seriesSeen;
    ASSERT_TRUE(trace == 1 || trace == 2) << where;
    EXPECT_EQ("1", t[2]) << where;  // an AD channel
    EXPECT_EQ(std::to_string(trace == 1 ? ImonAdc_PotSim : VmonAdc_PotSim), t[3]) << where;
    EXPECT_EQ(std::to_string(trace), t[4]) << where;
    EXPECT_EQ(t[4], t[5]) << where;
    EXPECT_EQ(1.0, std::stod(t[6])) << where;
    EXPECT_EQ(little ? "1" : "0", t[7]) << where;
  }
  EXPECT_EQ(2, seriesSeen);

  // Each series stores the state of the Stato P1's channel; a second
  // channel's record follows only when the first names it (offset 200).
  int32_t stored = 0;
  std::string offset;
  for (const auto& s : states) {
    ASSERT_EQ(9u, s.size());
    const std::string where = s[1] + "_" + s[2] + "_" + s[3];
    if (s[3] == "1") offset = s[8];
    if (s[3] == "2" && offset != "200") continue;
    ++stored;
    EXPECT_EQ("SPSTATE", s[4]) << where;
    EXPECT_EQ("900", s[5]) << where;
    EXPECT_EQ(little ? "1" : "0", s[6]) << where;
    EXPECT_EQ(1.0, std::stod(s[7])) << where;
    EXPECT_TRUE(s[8] == "0" || s[8] == "200") << where;
  }
  EXPECT_GE(stored, 2);
}

}  // namespace
