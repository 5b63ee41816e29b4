// An older series record's two channel states move into the open file's
// amplifier-state tree, one node per valid state, and leave the series.
#include <gtest/gtest.h>

#include <cstring>

#include "amplifier_front/Amplifier.h"
#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "records/StatoTypes.h"
#include "tests/datafile/DataFixture.h"

namespace {

class MoveStatesTest : public DataFixture {
 protected:
  // Copies exactly seven magic bytes with no terminator. PH is set to 4 + channel so that the two
  // channels' states differ byte for byte.
  static StatoState State(const char* magic, uint8_t model, uint8_t channel) {
    StatoState s{};
    std::memcpy(s.Magic, magic, 7);
    s.ModelCode = model;
    s.ChannelIndex = channel;
    s.PH = 4.0 + channel;
    return s;
  }
  // Creates an entry under the current file's amplifier-state root, which MoveStates_Amplifier
  // fills with child nodes.
  void* Entry() {
    FileTrees& t = CurrTree_TreeTools;
    return Create_Tree(t.AmplTree, t.AmplRoot);
  }
  // A byte-wise check used to prove that the series fields were cleared after the move.
  static bool Zero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
      if (b[i] != 0) return false;
    return true;
  }
};

// Node numbers follow the channel index plus one, not the order of validity. When the first state
// has a bad magic, node 1 is still created but holds neither that state nor the lock-in factor,
// while node 2 gets both.
TEST_F(MoveStatesTest, ValidStatesBecomeNodesNumberedByTheirChannel) {
  struct Case {
    const char* what;
    StatoState first, second;
    int32_t nodes;
    bool firstCopied;
  } cases[] = {
      {"two channels", State("SPSTATE", 7, 0), State("SPSTATE", 7, 1), 2, true},
      {"one channel", State("SKSTATE", 2, 0), StatoState{}, 1, true},
      {"first invalid, second valid", State("XXSTATE", 2, 0), State("SKSTATE", 1, 1), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeriesRecord series{};
    series.AmplState[0] = c.first;
    series.AmplState[1] = c.second;
    series.LockIn.PLFactorA = 2.5;
    void* entry = Entry();
    ASSERT_NE(nullptr, entry);
    ASSERT_TRUE(MoveStates_Amplifier(&series, entry));
    ASSERT_EQ(c.nodes, Entries_Tree(entry));
    auto* n1 = static_cast<AmplStateRecord*>(Get_Tree(entry, 1));
    EXPECT_EQ(0, n1->Mark);
    EXPECT_EQ(1, n1->StateNumber);
    EXPECT_EQ(1, n1->Layout);
    EXPECT_EQ(c.firstCopied, std::memcmp(&n1->State, &c.first, sizeof c.first) == 0);
    EXPECT_EQ(c.firstCopied ? 2.5 : 0.0, n1->LockIn.PLFactorA);
    if (c.nodes == 2) {
      auto* n2 = static_cast<AmplStateRecord*>(Get_Tree(entry, 2));
      EXPECT_EQ(2, n2->StateNumber);
      EXPECT_EQ(0, std::memcmp(&n2->State, &c.second, sizeof c.second));
      EXPECT_EQ(2.5, n2->LockIn.PLFactorA);
    }
    // After a successful move, both the states and the lock-in block of the series are all zero.
    EXPECT_TRUE(Zero(series.AmplState, sizeof series.AmplState));
    EXPECT_TRUE(Zero(&series.LockIn, sizeof series.LockIn));
  }
}

// With no amplifier tree the move returns false and leaves the series untouched, as the model code
// 7 shows. The tree is put back before the check so the fixture sees it again.
TEST_F(MoveStatesTest, WithoutATreeTheSeriesKeepsItsStates) {
  SeriesRecord series{};
  series.AmplState[0] = State("SPSTATE", 7, 0);
  TreeHandle tree = CurrTree_TreeTools.AmplTree;
  CurrTree_TreeTools.AmplTree = nullptr;
  EXPECT_FALSE(MoveStates_Amplifier(&series, nullptr));
  CurrTree_TreeTools.AmplTree = tree;
  EXPECT_EQ(7, series.AmplState[0].ModelCode);
}

}  // namespace
