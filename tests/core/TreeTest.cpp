/*
 * Tests the tree module: a tree is defined with per-level record sizes on a heap buffer, and
 * records are then created, inserted, deleted, copied, flagged and walked. Each test starts from a
 * reset buffer module with /User as the default directory and a three-level tree "T" of 16-byte
 * records. InitRec labels each record with a running id. The checks read links through the
 * accessor functions and compare child order by those ids, so expected lists follow creation
 * order. TreeWalkTest adds one fixed seven-record tree for the navigation and walk tests.
 */
#include "core/Tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/TreeBase.h"

namespace {

// Records of the test trees: the mark word, then a label.
struct Rec {
  // Bit 0 holds the mark and bit 1 is set while children are hidden; the store flag is not kept in
  // this word (FlagsTouchOnlyTheirBits).
  uint32_t mark;
  // Set by InitRec; a record made by Copy_Tree keeps its source's id because copies are not
  // initialised.
  int32_t id;
  int32_t extra[2];
};

// SetUp zeroes this counter, so the first initialised record of a test gets id 1.
int32_t nextId = 0;
std::vector<std::pair<int32_t, int32_t>> inits;  // (id, level)
// Given to Define_Tree as the record initialiser; it runs once for each created record, with that
// record's level (root 0).
void InitRec(void* r, int32_t level) {
  static_cast<Rec*>(r)->id = ++nextId;
  inits.emplace_back(nextId, level);
}

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_TreeBase();
    // Drops heaps left by an earlier test before the default directory is set again.
    Shutdown_Buffer();
    SetDefaultDirectory_Buffer(Create_Buffer("/User", Directory_Buffer));
    nextId = 0;
    inits.clear();
    const int32_t sizes[3] = {16, 16, 16};
    // The name is placed in the default directory, which makes the heap "/User/T" (checked in the
    // replace test).
    tree = Define_Tree("T", 3, sizes, sizes, nullptr, nullptr, InitRec);
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override {
    // Shutdown_Tree also sets the handle to null, as DefineRejectsBadParametersWithTheirTexts
    // checks.
    Shutdown_Tree(tree);
    Shutdown_Buffer();
  }
  // Gives 0 for a missing record, so a null child shows up as 0 in an Ids list.
  static int32_t Id(void* r) { return r ? static_cast<Rec*>(r)->id : 0; }
  // Checks the links of a subtree: indices, parents, levels.
  static void CheckLinks(void* r) {
    // Children are numbered from 1 to Entries_Tree; the recursion checks every level of the
    // subtree.
    for (int32_t i = 1; i <= Entries_Tree(r); ++i) {
      void* c = Get_Tree(r, i);
      ASSERT_EQ(GetEntry_Tree(c), i);
      ASSERT_EQ(GetParent_Tree(c), r);
      ASSERT_EQ(GetLevel_Tree(c), GetLevel_Tree(r) + 1);
      CheckLinks(c);
    }
  }
  static std::vector<int32_t> Ids(void* parent) {
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= Entries_Tree(parent); ++i) ids.push_back(Id(Get_Tree(parent, i)));
    return ids;
  }
  TreeHandle tree = nullptr;
};

TEST_F(TreeTest, DefineRejectsBadParametersWithTheirTexts) {
  const int32_t sizes[9] = {4, 4, 4, 4, 4, 4, 4, 4, 4};
  const int32_t two[2] = {4, 4};
  struct Case {
    const char* name;
    int32_t levels;
    TreeSizesIn mem, file;
    const char* error;
  };
  // The numbers in each text are the level count and the lengths of the memory and file size
  // lists. Nine levels fail, and a name under a directory that does not exist fails at heap
  // allocation.
  const Case cases[] = {
      {"", 1, sizes, sizes, "Define - empty heap name"},
      {"X", 0, sizes, sizes, "Define - illegal parameters: 0,9,9"},
      {"X", 3, two, sizes, "Define - illegal parameters: 3,2,9"},
      {"X", 3, sizes, two, "Define - illegal parameters: 3,9,2"},
      {"X", 9, sizes, sizes, "Define - illegal parameters: 9,9,9"},
      {"NoDir/X", 1, sizes, sizes, "Define - allocation of heap failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Define_Tree(StrIn::C(c.name), c.levels, c.mem, c.file, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_STREQ(Error_Tree, c.error);
  }
  // Eight levels with nine sizes are accepted, and a successful define clears Error_Tree.
  TreeHandle eight = Define_Tree("Eight", 8, sizes, sizes, nullptr, nullptr, nullptr);
  EXPECT_NE(eight, nullptr);
  EXPECT_STREQ(Error_Tree, "");
  Shutdown_Tree(eight);
  EXPECT_EQ(eight, nullptr);
  // The heap buffer goes with the tree.
  EXPECT_EQ(Lookup_Buffer("Eight"), nullptr);
}

// For each level the memory size is the larger of the two: 8 vs 24 gives 24 and 40 vs 4 gives 40.
// File sizes are kept as given, and the slot past the last level stays 0.
TEST_F(TreeTest, MemorySizeIsTheLargerOfMemoryAndFileSize) {
  const int32_t mem[2] = {8, 40};
  const int32_t file[2] = {24, 4};
  TreeHandle t = Define_Tree("Sizes", 2, mem, file, nullptr, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->memorySize[0], 24);
  EXPECT_EQ(t->memorySize[1], 40);
  EXPECT_EQ(t->fileSize[0], 24);
  EXPECT_EQ(t->fileSize[1], 4);
  EXPECT_EQ(t->memorySize[2], 0);
  Shutdown_Tree(t);
}

TEST_F(TreeTest, CreateBuildsRootAndChildrenDownToTheLastLevel) {
  void* root = Create_Tree(tree, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(GetRoot_Tree(tree), root);
  // A second root is refused and the first one stays.
  EXPECT_EQ(Create_Tree(tree, nullptr), nullptr);
  EXPECT_EQ(GetRoot_Tree(tree), root);
  void* a = Create_Tree(tree, root);
  void* a1 = Create_Tree(tree, a);
  // Levels run from 0 to 2, so a1 at level 2 can take no child.
  EXPECT_EQ(Create_Tree(tree, a1), nullptr);  // below the last level
  EXPECT_EQ(GetLevel_Tree(a1), 2);
  EXPECT_EQ(GetEntry_Tree(root), 1);
  EXPECT_EQ(GetParent_Tree(root), nullptr);
  // The ancestor count climbs that many parents: 2 from a1 reaches the root, 3 goes past it, 0 is
  // a1 itself, and a negative count gives null.
  EXPECT_EQ(GetAncestor_Tree(a1, 2), root);
  EXPECT_EQ(GetAncestor_Tree(a1, 3), nullptr);
  EXPECT_EQ(GetAncestor_Tree(a1, 0), a1);
  EXPECT_EQ(GetAncestor_Tree(a1, -1), nullptr);
  // Records are zero-filled and initialised with their level.
  EXPECT_EQ(static_cast<Rec*>(a1)->mark, 0u);
  // Root, a and a1 were initialised, the third at level 2.
  EXPECT_EQ(inits.size(), 3u);
  EXPECT_EQ(inits[2].second, 2);
  // Indices outside 1 to Entries_Tree give null.
  EXPECT_EQ(Get_Tree(root, 0), nullptr);
  EXPECT_EQ(Get_Tree(root, 2), nullptr);
  EXPECT_EQ(Entries_Tree(nullptr), 0);
}

TEST_F(TreeTest, InsertPositionsAndVectorGrowth) {
  void* root = Create_Tree(tree, nullptr);
  EXPECT_EQ(Insert_Tree(tree, nullptr, 2), nullptr);
  for (int i = 0; i < 8; ++i) Create_Tree(tree, root);
  // The child vector starts with 8 slots and doubles to 16 when the ninth child arrives.
  EXPECT_EQ(Header_Tree(root)->capacity, 8);
  EXPECT_EQ(Insert_Tree(tree, root, 0), nullptr);
  // With 8 children the valid positions are 1 to 9.
  EXPECT_EQ(Insert_Tree(tree, root, 10), nullptr);
  void* first = Insert_Tree(tree, root, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Entries_Tree(root), 9);
  EXPECT_EQ(Header_Tree(root)->capacity, 16);
  // The new record (id 10) sits in front of the eight created ones (ids 2 to 9).
  EXPECT_EQ(Ids(root), (std::vector<int32_t>{10, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Position 5 of 9 takes id 11. Then position 11 of 10 entries appends id 12.
  void* middle = Insert_Tree(tree, root, 5);
  void* last = Insert_Tree(tree, root, 11);  // children + 1 appends
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Ids(root), (std::vector<int32_t>{10, 2, 3, 4, 11, 5, 6, 7, 8, 9, 12}));
  EXPECT_EQ(GetEntry_Tree(middle), 5);
  CheckLinks(root);
}

TEST_F(TreeTest, InsertWithoutParentCreatesTheRoot) {
  void* root = Insert_Tree(tree, nullptr, 1);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(GetRoot_Tree(tree), root);
  // Position 1 with no parent makes the root only while the tree has none.
  EXPECT_EQ(Insert_Tree(tree, nullptr, 1), nullptr);
}

TEST_F(TreeTest, DeleteUnlinksRenumbersAndReleases) {
  void* root = Create_Tree(tree, nullptr);
  void* c[4];
  for (auto& x : c) x = Create_Tree(tree, root);
  for (int i = 0; i < 5; ++i) Create_Tree(tree, c[1]);
  // Makes the root look already stored, to show that a delete below it resets this.
  Header_Tree(root)->filePosition = 100;
  int32_t segBefore, n, freeBefore, fc;
  GetSize_Buffer(tree->heap, segBefore, n, freeBefore, fc);
  void* victim = c[1];
  Delete_Tree(tree, victim);
  EXPECT_EQ(victim, nullptr);
  // c[1] (id 3) leaves ids 2, 4 and 5.
  EXPECT_EQ(Header_Tree(root)->filePosition, 0);  // no longer counts as stored
  EXPECT_EQ(Ids(root), (std::vector<int32_t>{2, 4, 5}));
  CheckLinks(root);
  int32_t segAfter, freeAfter;
  GetSize_Buffer(tree->heap, segAfter, n, freeAfter, fc);
  // Six records and one vector of 8 slots went back to the heap buffer.
  EXPECT_EQ(freeAfter - freeBefore, 6 * AllocationSize_Buffer(48 + 16) + 8 * 8);

  // The only child: the parent's vector goes, and comes back with 8 slots.
  void* only = Create_Tree(tree, c[0]);
  // Deleting the last child frees the parent's vector. The next create allocates 8 slots again.
  Delete_Tree(tree, only);
  EXPECT_EQ(Header_Tree(c[0])->capacity, 0);
  EXPECT_EQ(Header_Tree(c[0])->childVector, nullptr);
  Create_Tree(tree, c[0]);
  EXPECT_EQ(Header_Tree(c[0])->capacity, 8);

  // Deleting the root empties the tree, so a new root can be made.
  Delete_Tree(tree, root);
  EXPECT_EQ(GetRoot_Tree(tree), nullptr);
  EXPECT_NE(Create_Tree(tree, nullptr), nullptr);
}

TEST_F(TreeTest, CopyPlacesASubtreeAndShiftsSiblings) {
  void* root = Create_Tree(tree, nullptr);
  void* a = Create_Tree(tree, root);
  void* b = Create_Tree(tree, root);
  Create_Tree(tree, a);
  Create_Tree(tree, a);
  SetMark_Tree(a, true);
  Header_Tree(a)->filePosition = 40;
  SetStore_Tree(a, false);
  int32_t before = nextId;
  // a's parent has two children, so only positions 1 to 3 are accepted. A copy must also land on
  // the source's level, and a's children are one level below a.
  EXPECT_FALSE(Copy_Tree(tree, a, root, 0));
  EXPECT_FALSE(Copy_Tree(tree, a, root, 4));
  EXPECT_FALSE(Copy_Tree(tree, a, a, 1));  // wrong level
  ASSERT_TRUE(Copy_Tree(tree, a, root, 1));
  EXPECT_EQ(nextId, before);  // copies are not initialised
  void* copy = Get_Tree(root, 1);
  EXPECT_NE(copy, a);
  EXPECT_EQ(Id(copy), Id(a));
  EXPECT_TRUE(GetMark_Tree(copy));
  // The copy keeps the mark and id. It gets filePosition 0 and the store flag set again, and a
  // vector sized exactly to its two children.
  EXPECT_EQ(Header_Tree(copy)->filePosition, 0);
  EXPECT_TRUE(GetStore_Tree(copy));
  EXPECT_EQ(Entries_Tree(copy), 2);
  EXPECT_EQ(Header_Tree(copy)->capacity, 2);
  // Inserting the copy at 1 shifts a to 2 and b to 3.
  EXPECT_EQ(GetEntry_Tree(a), 2);
  EXPECT_EQ(GetEntry_Tree(b), 3);
  CheckLinks(root);
}

TEST_F(TreeTest, CopyBetweenTreesOfOtherRecordSizesCopiesTheCommonPart) {
  const int32_t small[2] = {8, 8};
  const int32_t big[2] = {32, 32};
  TreeHandle s = Define_Tree("Small", 2, small, small, nullptr, nullptr, nullptr);
  TreeHandle b = Define_Tree("Big", 2, big, big, nullptr, nullptr, nullptr);
  void* sRoot = Create_Tree(s, nullptr);
  void* sChild = Create_Tree(s, sRoot);
  std::memset(sChild, 0x11, 8);
  void* bRoot = Create_Tree(b, nullptr);
  void* bChild = Create_Tree(b, bRoot);
  std::memset(bChild, 0x22, 32);

  // The target tree's record size wins: 8 copied bytes, then 24 zero bytes up to 32.
  ASSERT_TRUE(Copy_Tree(b, sChild, bRoot, 2));  // small into big: rest cleared
  auto* grown = static_cast<uint8_t*>(Get_Tree(bRoot, 2));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(grown[i], 0x11);
  for (int i = 8; i < 32; ++i) EXPECT_EQ(grown[i], 0) << i;
  EXPECT_EQ(Header_Tree(grown)->size, 32);

  // Big into small keeps the first 8 bytes only.
  ASSERT_TRUE(Copy_Tree(s, bChild, sRoot, 2));  // big into small: cut
  auto* cut = static_cast<uint8_t*>(Get_Tree(sRoot, 2));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cut[i], 0x22);
  EXPECT_EQ(Header_Tree(cut)->size, 8);

  // A source deeper than the target tree has levels is refused whole.
  const int32_t three[3] = {8, 8, 8};
  TreeHandle deep = Define_Tree("Deep", 3, three, three, nullptr, nullptr, nullptr);
  void* dRoot = Create_Tree(deep, nullptr);
  void* dChild = Create_Tree(deep, dRoot);
  Create_Tree(deep, dChild);
  // The check fails before anything is inserted, so sRoot keeps two children.
  EXPECT_FALSE(Copy_Tree(s, dChild, sRoot, 1));
  EXPECT_EQ(Entries_Tree(sRoot), 2);
  Shutdown_Tree(s);
  Shutdown_Tree(b);
  Shutdown_Tree(deep);
}

TEST_F(TreeTest, FlagsTouchOnlyTheirBits) {
  void* root = Create_Tree(tree, nullptr);
  auto* r = static_cast<Rec*>(root);
  r->mark = 0xFFFFFFF0u;
  SetMark_Tree(root, true);
  // Only bit 0 changes, and the high bits set above survive.
  EXPECT_EQ(r->mark, 0xFFFFFFF1u);
  EXPECT_TRUE(GetMark_Tree(root));
  EXPECT_TRUE(GetShowChildren_Tree(root));
  SetShowChildren_Tree(root, false);
  // Hiding children sets bit 1, so "shown" is the bit being clear.
  EXPECT_EQ(r->mark, 0xFFFFFFF3u);
  EXPECT_FALSE(GetShowChildren_Tree(root));
  SetMark_Tree(root, false);
  SetShowChildren_Tree(root, true);
  EXPECT_EQ(r->mark, 0xFFFFFFF0u);
  EXPECT_TRUE(GetStore_Tree(root));
  // The store flag leaves the mark word unchanged.
  SetStore_Tree(root, false);
  EXPECT_FALSE(GetStore_Tree(root));
  EXPECT_EQ(r->mark, 0xFFFFFFF0u);
  // Every getter gives false for a null record, and a setter on null has no effect.
  EXPECT_FALSE(GetMark_Tree(nullptr));
  EXPECT_FALSE(GetShowChildren_Tree(nullptr));
  EXPECT_FALSE(GetStore_Tree(nullptr));
  SetMark_Tree(nullptr, true);
}

// A tree of three levels:
//   root(1) -> a(2) [a1(4), a2(5)], b(3) [], c(6) [c1(7)]
class TreeWalkTest : public TreeTest {
 protected:
  // Ids follow creation order, so c gets 6 after a1 and a2.
  void SetUp() override {
    TreeTest::SetUp();
    root = Create_Tree(tree, nullptr);
    a = Create_Tree(tree, root);
    b = Create_Tree(tree, root);
    a1 = Create_Tree(tree, a);
    a2 = Create_Tree(tree, a);
    c = Create_Tree(tree, root);
    c1 = Create_Tree(tree, c);
  }
  void *root, *a, *b, *a1, *a2, *c, *c1;
};

TEST_F(TreeWalkTest, NextAndLastNodeClimbAndCountLevels) {
  int32_t level = 2;
  // The level is in/out. A sibling keeps it; otherwise the call climbs to the nearest ancestor
  // with a later sibling and reports that level. From c1 it climbs to the root and gives null at
  // level 0.
  EXPECT_EQ(GetNextNode_Tree(a1, level), a2);
  EXPECT_EQ(level, 2);
  level = 2;
  EXPECT_EQ(GetNextNode_Tree(a2, level), b);
  EXPECT_EQ(level, 1);
  level = 2;
  EXPECT_EQ(GetNextNode_Tree(c1, level), nullptr);
  EXPECT_EQ(level, 0);
  level = 0;
  EXPECT_EQ(GetNextNode_Tree(root, level), nullptr);
  EXPECT_EQ(level, 0);
  level = 2;
  // Mirrors GetNextNode_Tree backwards: c1 has no earlier sibling, so the result is c's earlier
  // sibling b. Neither call descends.
  EXPECT_EQ(GetLastNode_Tree(c1, level), b);
  EXPECT_EQ(level, 1);
  level = 2;
  EXPECT_EQ(GetLastNode_Tree(a1, level), nullptr);
  EXPECT_EQ(level, 0);
}

TEST_F(TreeWalkTest, SistersCrossParentsOnTheSameLevel) {
  // A sister is the next record on the same level even under another parent. b's empty child list
  // is skipped.
  EXPECT_EQ(NextSister_Tree(a2), c1);  // b has no children
  EXPECT_EQ(NextSister_Tree(c1), nullptr);
  EXPECT_EQ(LastSister_Tree(c1), a2);
  EXPECT_EQ(LastSister_Tree(a1), nullptr);
  EXPECT_EQ(NextSister_Tree(a), b);
  EXPECT_EQ(NextSister_Tree(root), nullptr);
}

TEST_F(TreeWalkTest, LevelSearchesStayInsideTheSubtree) {
  void* r = b;
  // The level is absolute, and only r's own subtree is searched. On failure r is left as it was.
  EXPECT_FALSE(FirstOnLevel_Tree(r, 2));  // b is a leaf; a2's cousins do not count
  EXPECT_EQ(r, b);
  r = b;
  EXPECT_TRUE(FirstOnLevel_Tree(r, 1));
  EXPECT_EQ(r, b);
  r = root;
  EXPECT_TRUE(FirstOnLevel_Tree(r, 2));
  EXPECT_EQ(r, a1);
  r = root;
  EXPECT_TRUE(LastOnLevel_Tree(r, 2));
  EXPECT_EQ(r, c1);
  r = a;
  EXPECT_TRUE(LastOnLevel_Tree(r, 2));
  EXPECT_EQ(r, a2);
  EXPECT_EQ(SearchFirst_Tree(root, 1), a);
  EXPECT_EQ(SearchLast_Tree(root, 1), c);
  EXPECT_EQ(SearchFirst_Tree(b, 2), nullptr);
  // The tree has no level 3.
  EXPECT_EQ(SearchFirst_Tree(root, 3), nullptr);
}

std::vector<int32_t> visited;
// Encodes id and depth as id * 10 + depth. It returns false on reaching the id that data points
// at, which stops the walk.
bool Visit(void* r, void* data, int32_t depth) {
  visited.push_back(static_cast<Rec*>(r)->id * 10 + depth);
  return !(data && static_cast<Rec*>(r)->id == *static_cast<int32_t*>(data));
}

TEST_F(TreeWalkTest, WalkVisitsMarkedRecordsAndStopsOnFalse) {
  SetMark_Tree(a1, true);
  SetMark_Tree(c, true);
  visited.clear();
  // With the fifth argument false only marked records are visited, though unmarked a is still
  // entered. The fourth argument is the deepest depth visited.
  EXPECT_TRUE(DoInTargetAndChildren_Tree(root, nullptr, 0, 2, false, true, Visit));
  EXPECT_EQ(visited, (std::vector<int32_t>{42, 61}));  // a1 under unmarked a is reached
  visited.clear();
  EXPECT_TRUE(DoInTargetAndChildren_Tree(root, nullptr, 0, 1, true, true, Visit));
  EXPECT_EQ(visited, (std::vector<int32_t>{10, 21, 31, 61}));
  visited.clear();
  int32_t stopAt = 4;
  // The false return ends the whole walk at a1, and the call reports false.
  EXPECT_FALSE(DoInTargetAndChildren_Tree(root, &stopAt, 0, 2, true, true, Visit));
  EXPECT_EQ(visited, (std::vector<int32_t>{10, 21, 42}));
  visited.clear();
  // With the sixth argument false the walk does not go below the target.
  EXPECT_TRUE(DoInTargetAndChildren_Tree(root, nullptr, 0, 2, true, false, Visit));
  EXPECT_EQ(visited, (std::vector<int32_t>{10}));
}

TEST_F(TreeWalkTest, ReplaceDeleteMovesTheNewTreeUnderTheOldName) {
  // A long path: the old name does not fit 32 characters.
  BufferHandle dir = Create_Buffer("/User/AVeryLongDirectoryNameForTrees", Directory_Buffer);
  ASSERT_NE(dir, nullptr);
  const int32_t sizes[3] = {16, 16, 16};
  TreeHandle oldTree = Define_Tree("/User/AVeryLongDirectoryNameForTrees/Stimulus", 3, sizes, sizes,
                                   nullptr, nullptr, InitRec);
  void* oldRoot = Create_Tree(oldTree, nullptr);
  void* newRoot = root;
  TreeHandle newTree = tree;
  // Both "new" handles are nulled. The "old" handles take over the new tree and root, whose heap
  // is moved to the old name, and the old tree is gone.
  ASSERT_TRUE(ReplaceDelete_Tree(newTree, newRoot, oldTree, oldRoot));
  EXPECT_EQ(newTree, nullptr);
  EXPECT_EQ(newRoot, nullptr);
  EXPECT_EQ(oldTree, tree);
  EXPECT_EQ(oldRoot, root);
  EXPECT_EQ(Lookup_Buffer("/User/T"), nullptr);
  BufferHandle moved = Lookup_Buffer("/User/AVeryLongDirectoryNameForTrees/Stimulus");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(oldTree->heap, moved);
  // The tree still works in its renamed buffer.
  EXPECT_NE(Create_Tree(oldTree, b), nullptr);
  TreeHandle nil = nullptr;
  void* nilRoot = nullptr;
  // A null new tree is refused.
  EXPECT_FALSE(ReplaceDelete_Tree(nil, nilRoot, oldTree, oldRoot));
  tree = oldTree;  // released in TearDown
}

}  // namespace
