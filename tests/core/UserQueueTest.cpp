/*
 * Tests the after-procedure stack of UserQueue. Up to fifty distinct procedures are installed, and
 * running the stack calls each once, highest slot first, then empties it. Fifty-one template
 * instances give procedures that append their index to ran, so a run's order can be compared.
 * SetUp and TearDown remove all of them because the stack is module state shared by every test.
 */
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "core/UserQueue.h"

namespace {

std::vector<int> ran;

template <int N>
void Proc() {
  ran.push_back(N);
}

// 51 different procedures: Procs[i] records i when it runs.
template <int... I>
constexpr std::array<AfterProc, sizeof...(I)> MakeProcs(std::integer_sequence<int, I...>) {
  return {Proc<I>...};
}
// Each Proc<I> is its own function, so every entry is a distinct pointer that the queue can tell
// apart.
constexpr auto Procs = MakeProcs(std::make_integer_sequence<int, 51>{});

class UserQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_UserQueue();
    for (AfterProc p : Procs) RemoveAfterProc_UserQueue(p);
    ran.clear();
  }
  void TearDown() override {
    for (AfterProc p : Procs) RemoveAfterProc_UserQueue(p);
  }
};

}  // namespace

TEST_F(UserQueueTest, ProceduresRunLatestFirstOnceAndTheStackEmpties) {
  EXPECT_TRUE(InstallAfterProc_UserQueue(Procs[0]));
  EXPECT_TRUE(InstallAfterProc_UserQueue(Procs[1]));
  EXPECT_TRUE(InstallAfterProc_UserQueue(Procs[1]));  // already there: one slot
  EXPECT_TRUE(InstallAfterProc_UserQueue(Procs[2]));
  ExecuteAfterStack_UserQueue();
  EXPECT_EQ(ran, (std::vector<int>{2, 1, 0}));
  ran.clear();
  ExecuteAfterStack_UserQueue();
  EXPECT_TRUE(ran.empty());
  // Running the stack removed Procs[0], so there is nothing left to remove.
  EXPECT_FALSE(RemoveAfterProc_UserQueue(Procs[0]));
}

TEST_F(UserQueueTest, FiftySlotsRefuseTheFiftyFirstAndAFreedSlotIsReusedFirst) {
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(InstallAfterProc_UserQueue(Procs[i])) << i;
  EXPECT_FALSE(InstallAfterProc_UserQueue(Procs[50]));
  // A procedure already in the stack is accepted without taking a slot, even when the stack is
  // full.
  EXPECT_TRUE(InstallAfterProc_UserQueue(Procs[7]));  // a duplicate still succeeds
  EXPECT_TRUE(RemoveAfterProc_UserQueue(Procs[3]));   // frees slot 3
  EXPECT_TRUE(InstallAfterProc_UserQueue(Procs[50]));  // goes into slot 3
  EXPECT_FALSE(InstallAfterProc_UserQueue(nullptr));
  ExecuteAfterStack_UserQueue();
  std::vector<int> expected;
  // Order follows slots, not install time: Procs[50] fills freed slot 3 and runs in its place.
  for (int slot = 49; slot >= 0; --slot) expected.push_back(slot == 3 ? 50 : slot);
  EXPECT_EQ(ran, expected);
}

TEST_F(UserQueueTest, AProcedureThatRunsTheStackAgainRunsOnlyOnce) {
  static int calls = 0;
  calls = 0;
  AfterProc reentrant = [] {
    ++calls;
    // The inner call finds nothing more to run, so Procs[0] still runs exactly once.
    ExecuteAfterStack_UserQueue();
  };
  ASSERT_TRUE(InstallAfterProc_UserQueue(Procs[0]));
  ASSERT_TRUE(InstallAfterProc_UserQueue(reentrant));
  ExecuteAfterStack_UserQueue();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ran, (std::vector<int>{0}));
}
