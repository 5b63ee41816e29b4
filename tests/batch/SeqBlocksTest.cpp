// Sequences built and edited by a controller: NewSequence's copies and
// segment counts, its increments and its refusals (which leave nothing
// behind), records moved as binhex blocks both ways with the check sum in
// the way of a changed block, and the check of a sequence.
#include <regex>

#include "tests/batch/CommProcsFixture.h"

namespace {

using SeqBlocksTest = CommProcsFixture;

// Channel n of sequence s, and segment n of channel c of s, both counted from 1 as Get_Tree takes
// them; the casts rely on a sequence's children being channels and a channel's children being
// segments.
StimChannel* Channel(Stimulation* s, int32_t n) { return static_cast<StimChannel*>(Get_Tree(s, n)); }
StimSegment* Segment(Stimulation* s, int32_t c, int32_t n) {
  return static_cast<StimSegment*>(Get_Tree(Channel(s, c), n));
}

TEST_F(SeqBlocksTest, NewSequenceFitsEveryChannelsSegments) {
  Stimulation* a = Sequence(1);
  // Three segments in the first channel of A, the last one distinct.
  for (int32_t k = Entries_Tree(Channel(a, 1)); k < 3; ++k)
    ASSERT_NE(Create_Tree(PgfPoolTree_PgfBase, Channel(a, 1)), nullptr);
  // Segment 3 gets values unlike the first two, and the last check reads them back on A after both
  // copies have been made from it.
  Segment(a, 1, 3)->Voltage = 0.07;
  Segment(a, 1, 3)->Duration = 0.01;
  // After the two names come, in order, the sweep interval, the trigger, the sweep count and the
  // segment count, as the checks below read them back, then duration,voltage pairs; the trailing
  // comma closes the last pair.
  EXPECT_EQ(Do("NewSequence A Short 0.5 1 3 2 0.02,-0.01,0.03,0.02,"), "Reply_NewSequence  Done");
  // New sequences are appended after A and B, so Short is the pool's third entry and Long its
  // fourth.
  Stimulation* shorter = Sequence(3);
  EXPECT_EQ(std::string(shorter->EntryName), "Short");
  EXPECT_EQ(Entries_Tree(Channel(shorter, 1)), 2);
  EXPECT_DOUBLE_EQ(shorter->SweepInterval, 0.5);
  EXPECT_EQ(shorter->NumberSweeps, 3);
  EXPECT_EQ(shorter->ExtTrigger, 1);
  // The second pair (0.03, 0.02) fills segment 2: in each pair the duration comes first and the
  // voltage second.
  EXPECT_DOUBLE_EQ(Segment(shorter, 1, 2)->Voltage, 0.02);
  // Five segments: the last one repeated, with increments right behind the
  // voltage.
  EXPECT_EQ(Do("NewSequence A Long 0 0 1 5 0.01,0,0.01,0,0.01,0,0.01,0,0.01,0.05,Tincr:0.002,Vincr:-0.01"),
            "Reply_NewSequence  Done");
  // Long asks for five pairs and gets five segments; the Tincr and Vincr items after the fifth
  // pair set that segment's increments.
  Stimulation* longer = Sequence(4);
  ASSERT_EQ(Entries_Tree(Channel(longer, 1)), 5);
  EXPECT_DOUBLE_EQ(Segment(longer, 1, 5)->DeltaTIncrement, 0.002);
  EXPECT_DOUBLE_EQ(Segment(longer, 1, 5)->DeltaVIncrement, -0.01);
  EXPECT_DOUBLE_EQ(Segment(a, 1, 3)->Voltage, 0.07) << "the source stays";
}

// Every case here is a refusal, so after each reply the pool must still hold only A and B, even
// for lines that fail after building has begun.
TEST_F(SeqBlocksTest, NewSequenceRefusalsLeaveThePoolAsItWas) {
  struct Case {
    const char* line;
    std::string reply;
  };
  // Each range case puts one number out of bounds: a negative interval, trigger 4, zero sweeps,
  // zero segments or a million segments. The syntax case stops before any pairs.
  const Case cases[] = {
      {"NewSequence A \"New \" 0 0 1 1 0.01,0", "Reply_NewSequence  illegal_name"},
      {"NewSequence Z New 0 0 1 1 0.01,0", "Reply_NewSequence  source_not_found"},
      {"NewSequence A B 0 0 1 1 0.01,0", "Reply_NewSequence  target_exists"},
      {"NewSequence A New -1 0 1 1 0.01,0", Error("range", "NewSequence ")},
      {"NewSequence A New 0 4 1 1 0.01,0", Error("range", "NewSequence ")},
      {"NewSequence A New 0 0 0 1 0.01,0", Error("range", "NewSequence ")},
      {"NewSequence A New 0 0 1 0 0.01,0", Error("range", "NewSequence ")},
      {"NewSequence A New 0 0 1 1000000 0.01,0", Error("range", "NewSequence ")},
      {"NewSequence A New 0 0 1", Error("syntax", "NewSequence ")},
      // Built, then stopped: too few pairs, a negative duration, an
      // increment after a blank read as the next duration.
      {"NewSequence A New 0 0 1 3 0.01,0,0.01,0", Error("syntax", "NewSequence ")},
      {"NewSequence A New 0 0 1 1 -0.01,0", Error("range", "NewSequence ")},
      {"NewSequence A New 0 0 1 2 0.01,0, Tincr:0.1,0.01,0", Error("syntax", "NewSequence ")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Do(c.line), c.reply) << c.line;
    // None of these replies contains "Done", so the pool is compared for every case.
    if (c.reply.find("Done") == std::string::npos) {
      EXPECT_EQ(SequenceNames(), (std::vector<std::string>{"A", "B"})) << c.line;
    }
  }
}

// The loop runs over levels 1 to 3 of the record at 1,1,1. Each reply head gives a count of binhex
// characters, two per byte, so the expected sizes 248, 400 and 80 give 496, 800 and 160 characters
// after the head.
TEST_F(SeqBlocksTest, BlocksGoOutAndComeBackUnchanged) {
  Stimulation* a = Sequence(1);
  Segment(a, 1, 1)->Voltage = -0.025;
  for (int32_t level = 1; level <= 3; ++level) {
    const std::string where = "1,1,1," + std::to_string(level);
    const std::string reply = Do("GetSeqBlock " + where);
    const int32_t size = level == 1 ? 248 : level == 2 ? 400 : 80;
    const std::string head = "Reply_GetSeqBlock   1, " + std::to_string(2 * size) + ",";
    ASSERT_EQ(reply.substr(0, head.size()), head) << reply;
    ASSERT_EQ(reply.size() - head.size(), size_t(2 * size));
    // IsValid is set before each load, so the level-1 check can show that the load cleared it.
    a->IsValid = true;
    // The block goes back with the same position, the 1 and the character count, and the reply
    // names the level with "Done".
    EXPECT_EQ(Do("SetSeqBlock " + where + ", 1, " + std::to_string(2 * size) + "," + reply.substr(head.size())),
              "Reply_SetSeqBlock  " + std::to_string(level) + ", Done");
    // Every stored field as it was: the record gives the same block again.
    EXPECT_EQ(Do("GetSeqBlock " + where), reply) << level;
    if (level == 1) { EXPECT_FALSE(a->IsValid) << "a sequence from outside is checked anew"; }
  }
  // The voltage set before the loop has survived all three round trips.
  EXPECT_DOUBLE_EQ(Segment(a, 1, 1)->Voltage, -0.025);
}

TEST_F(SeqBlocksTest, ChangedOrMisfitBlocksAreRefused) {
  Stimulation* a = Sequence(1);
  Segment(a, 1, 1)->Voltage = -0.025;
  // The level-3 block, 80 bytes, arrives as 160 characters after this head.
  const std::string head = "Reply_GetSeqBlock   1, 160,";
  const std::string block = Do("GetSeqBlock 1,1,1,3").substr(head.size());
  ASSERT_EQ(block.size(), 160u);
  std::string changed = block;
  // One character is swapped for a different one, which breaks the check sum; the load is refused
  // with a range error and a CRC line in the notebook.
  changed[20] = changed[20] == '!' ? '"' : '!';
  // This drops earlier notebook lines, so the next take holds only what the refused SetSeqBlock
  // wrote.
  TakeNotebookLines();
  EXPECT_EQ(Do("SetSeqBlock 1,1,1,3, 1, 160," + changed), Error("range", "SetSeqBlock "));
  const std::vector<std::string> notebook = TakeNotebookLines();
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), "Loading Stim Tree: CRC error !"), notebook.end());
  struct Case {
    std::string line;
    std::string reply;
  };
  // Each line breaks one thing a load needs. The cases are an empty block, an odd count of 159, a
  // count one byte short at 158, a count far above the block, 2 in place of 1, a count of 150 with
  // 160 characters sent, level 0, and a third position of 9. The two GetSeqBlock lines ask for
  // level 0 and a first number of 3.
  const Case cases[] = {
      {"SetSeqBlock 1,1,1,3, 1, 0,", Error("range", "SetSeqBlock ")},
      {"SetSeqBlock 1,1,1,3, 1, 159," + block.substr(0, 159), Error("range", "SetSeqBlock ")},
      {"SetSeqBlock 1,1,1,3, 1, 10239," + block, Error("range", "SetSeqBlock ")},
      {"SetSeqBlock 1,1,1,3, 1, 158," + block.substr(0, 158), Error("range", "SetSeqBlock ")},
      {"SetSeqBlock 1,1,1,3, 2, 160," + block, Error("range", "SetSeqBlock ")},
      {"SetSeqBlock 1,1,1,3, 1, 150," + block, Error("range", "SetSeqBlock ")},
      {"SetSeqBlock 1,1,1,0, 1, 160," + block, Error("range", "SetSeqBlock ")},
      {"SetSeqBlock 1,1,9,3, 1, 160," + block, Error("range", "SetSeqBlock ")},
      {"GetSeqBlock 1,1,1,0", Error("range", "GetSeqBlock ")},
      {"GetSeqBlock 3,1,1,1", Error("range", "GetSeqBlock ")},
  };
  // Only the first 40 characters of a line are printed on failure, since the block makes the lines
  // long.
  for (const Case& c : cases) EXPECT_EQ(Do(c.line), c.reply) << c.line.substr(0, 40);
  // None of the refused loads changed the segment.
  EXPECT_DOUBLE_EQ(Segment(a, 1, 1)->Voltage, -0.025);
}

TEST_F(SeqBlocksTest, CheckSequence) {
  // With no name the reply is empty, a quoted empty name is a syntax error, and an unknown name is
  // a range error.
  EXPECT_EQ(Do("CheckSequence "), "Reply_CheckSequence  ");
  EXPECT_EQ(Do("CheckSequence \"\""), Error("syntax", "CheckSequence "));
  EXPECT_EQ(Do("CheckSequence Z"), Error("range", "CheckSequence "));
  // The first check of A may itself adjust the sequence, so its reply is not compared; only the
  // repeat must say "Passed".
  Do("CheckSequence A");
  EXPECT_EQ(Do("CheckSequence A"), "Reply_CheckSequence  Passed");
  // Durations between sample intervals are moved onto whole ones.
  Stimulation* a = Sequence(1);
  while (Entries_Tree(Channel(a, 1)) < 2) ASSERT_NE(Create_Tree(PgfPoolTree_PgfBase, Channel(a, 1)), nullptr);
  // A duration of 2.6 sample intervals is not a whole number of them. The check moves it, reports
  // "Modified", and the next check finds nothing left to move.
  Segment(a, 1, 1)->Duration = Segment(a, 1, 2)->Duration = 2.6 * a->SampleInterval;
  EXPECT_EQ(Do("CheckSequence A"), "Reply_CheckSequence  Modified");
  EXPECT_EQ(Do("CheckSequence A"), "Reply_CheckSequence  Passed");
}

}  // namespace
