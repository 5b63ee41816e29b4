// The editor's commands in the "PGF-Editor" window: the pool's sequences,
// the channel rows, the segment commands and the channel options, each
// driven through its item with the dialogs answered from the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "pgf_editor/PgfProcs.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/pgf_editor/PgfEditorFixture.h"

namespace {

class PgfCommandTest : public PgfEditorFixture {
 protected:
  // The next text dialog is answered with OK and these field texts.
  static void Answer(std::vector<std::string> texts) {
    PScriptedAnswer a;
    a.item = 1;
    int16_t field = 4;
    for (const std::string& t : texts) {
      a.texts.emplace_back(field, t);
      field = int16_t(field + 3);
    }
    QueueAnswer_PModal(a);
  }
  static Stimulation* Pool(int32_t n) { return static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, n)); }
  static int32_t PoolCount() { return Entries_Tree(PgfPoolRoot_PgfBase); }
  static std::string NameOf(int32_t n) { return Pool(n)->EntryName; }
  static int32_t Channels() { return Entries_Tree(Seq()); }
  static int32_t Segments(int32_t n = 1) { return Entries_Tree(Chn(n)); }
  // The pool "Test", "S2", ... "S<count>" with sequence `current` current.
  static void MakePool(int32_t count, int32_t current) {
    ASSERT_TRUE(GenDefPool_PgfPool());
    for (int32_t n = 2; n <= count; ++n) {
      GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, StrIn::C(("S" + std::to_string(n)).c_str()));
    }
    SeqScrollOffset_PgfBase = 0;
    ActiveSeqIndex_PgfBase = 1;
    CheckScrollOffset_PgfProcs(current);
    UpdateEverything_PgfBase(false);
  }
  static int32_t Position(const std::string& name) {
    for (int32_t n = 1; n <= PoolCount(); ++n) {
      if (NameOf(n) == name) return n;
    }
    return 0;
  }
};

TEST_F(PgfCommandTest, MovingASequenceKeepsItsPositionWithinThePool) {
  struct Case {
    const char* typed;
    int32_t final;
  };
  for (const Case& c : {Case{"4", 4}, Case{"9", 5}, Case{"0", 1}, Case{"-2", 1}, Case{"3", 3},
                        Case{"1000000000", 5}}) {
    SCOPED_TRACE(c.typed);
    MakePool(5, 3);
    Answer({c.typed});
    Press(29);
    EXPECT_EQ(PoolCount(), 5);
    EXPECT_EQ(Position("S3"), c.final);
    EXPECT_EQ(SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase, c.final);
  }
}

TEST_F(PgfCommandTest, CopyNewAndDeleteKeepThePoolNamedAndNonEmpty) {
  MakePool(7, 1);
  Assign_Strings(Pool(1)->EntryName, "IV");
  QueueButton_PModal("OK");
  Press(28);  // "Copy"
  ASSERT_EQ(PoolCount(), 8);
  EXPECT_EQ(NameOf(8), "IV-8");
  EXPECT_EQ(SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase, 8);

  // Names: blanks around are dropped, an empty or taken name is refused.
  Answer({"  Ramp  "});
  Press(30);  // "New"
  ASSERT_EQ(PoolCount(), 9);
  EXPECT_EQ(NameOf(9), "Ramp");
  struct Refused {
    const char* typed;
    const char* alert;
  };
  for (const Refused& r : {Refused{"     ", "Empty Name String !"}, Refused{"Ramp", "Name already taken !"}}) {
    Alerts();
    Answer({r.typed});
    Press(30);
    EXPECT_EQ(PoolCount(), 9);
    EXPECT_TRUE(Has(Alerts(), r.alert)) << r.typed;
  }
  // A name of 40 characters keeps 31.
  Answer({std::string(40, 'x')});
  Answer({std::string(40, 'y')});
  Press(30);
  ASSERT_EQ(PoolCount(), 10);
  EXPECT_EQ(NameOf(10), std::string(31, 'y'));

  // Deleting the last one makes the one before current.
  Press(31);  // "Delete", Yes by default
  EXPECT_EQ(PoolCount(), 9);
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), Pool(9));

  MakePool(1, 1);
  Press(31);
  ASSERT_EQ(PoolCount(), 1);
  EXPECT_EQ(NameOf(1), "New");
  EXPECT_TRUE(Has(Alerts(), "The last sequence cannot be entirely removed."));
}

TEST_F(PgfCommandTest, TheButtonRowPagesToTheChosenEntry) {
  MakePool(14, 1);
  CheckScrollOffset_PgfProcs(13);
  EXPECT_EQ(SeqScrollOffset_PgfBase, 12);
  EXPECT_EQ(ActiveSeqIndex_PgfBase, 1);
  // An empty button offers a new sequence; Cancel leaves the pool.
  QueueButton_PModal("Cancel");
  Press(7);
  EXPECT_EQ(PoolCount(), 14);
  Press(20);  // to the start
  EXPECT_EQ(SeqScrollOffset_PgfBase, 0);
  Press(21);  // to the end
  EXPECT_EQ(SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase, 14);
}

TEST_F(PgfCommandTest, SavingNeedsEveryPoolSequenceValid) {
  MakePool(3, 1);
  for (int32_t n = 1; n <= 3; ++n) Pool(n)->IsValid = n != 3;
  Press(23);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Cannot store PGF-file: Some sequences are invalid!"});
}

TEST_F(PgfCommandTest, AFailedLoadForAControllingProgramKeepsThePool) {
  MakePool(3, 2);
  Assign_Strings(Settings_Setup.PgfFile, "/nonexistent/pool.pgf");
  char error[64] = "";
  EXPECT_FALSE(LoadNew_PgfProcs(error));
  EXPECT_STREQ(error, "error_file_not_loaded");
  EXPECT_EQ(PoolCount(), 3);
  EXPECT_EQ(ActiveChnIndex_PgfBase, 1);
}

TEST_F(PgfCommandTest, ChannelsAreMadeFromEmptyRowsUpToThirtyTwo) {
  const int32_t row2 = RowBase_PgfFill(2);
  Choose(row2 + 2, 4);  // AD-3 in the empty row
  ASSERT_EQ(Channels(), 2);
  EXPECT_EQ(Chn(2)->AdcMode, 1);
  EXPECT_EQ(Chn(2)->AdcChannel, 3);
  EXPECT_EQ(Chn(2)->DacMode, 0);
  EXPECT_EQ(Segments(2), Segments(1));
  // DA-3 already taken by channel 1.
  Chn(1)->DacChannel = 3;
  Choose(row2 + 1, 4);
  EXPECT_EQ(Chn(2)->DacMode, 0);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"DA-3 is already used!"});
  // One side off keeps the channel; both sides off delete it.
  Choose(row2 + 1, 2);  // DA-1
  EXPECT_EQ(Chn(2)->DacMode, 1);
  EXPECT_EQ(Value(row2 + 1), 1);
  Choose(row2 + 2, 18);
  ASSERT_EQ(Channels(), 2);
  EXPECT_EQ(Chn(2)->AdcMode, 0);
  Choose(row2 + 1, 10);
  EXPECT_EQ(Channels(), 1);
  EXPECT_EQ(ActiveChnIndex_PgfBase, 1);

  while (Channels() < 32) Copy_Tree(PgfPoolTree_PgfBase, Chn(1), Seq(), Channels() + 1);
  ChnScrollOffset_PgfBase = 29;  // rows show channels 30 to 32 and the empty row
  ActiveChnIndex_PgfBase = 30;
  UpdateEverything_PgfBase(false);
  Choose(RowBase_PgfFill(4) + 1, 1);
  EXPECT_EQ(Channels(), 32);
  EXPECT_TRUE(Has(Lines(), "Number of channels is limited to 32"));
  Press(220);  // paging down the full rows stays on the last page
  EXPECT_LE(ChnScrollOffset_PgfBase, 29);
}

TEST_F(PgfCommandTest, ContinuousSegmentsEndEveryCommonTimingChannel) {
  AddChannel();
  Seg(2)->SegmentClass = 1;
  UpdateEverything_PgfBase(false);
  const int32_t class2 = ColumnBase_PgfFill(2) + 1, class3 = ColumnBase_PgfFill(3) + 1;
  Choose(class2, 3);
  EXPECT_EQ(Seg(2)->SegmentClass, 1);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Continuous segment must be last one!"});
  Choose(class3, 3);
  EXPECT_EQ(Seg(3)->SegmentClass, 2);
  EXPECT_EQ(Seg(3, 2)->SegmentClass, 2);
  // Nothing can follow it: the refusal changes no channel.
  Choose(ColumnBase_PgfFill(4) + 1, 8);  // "Insert" in the empty column
  EXPECT_EQ(Segments(1), 3);
  EXPECT_EQ(Segments(2), 3);
  EXPECT_TRUE(Has(Alerts(), "Cannot append a segment after a continuous segment!"));
}

TEST_F(PgfCommandTest, AnOnlyContinuousSegmentLosesTheOutputAndLastsLong) {
  for (int32_t k = 3; k >= 2; --k) {
    void* g = Seg(k);
    Delete_Tree(PgfPoolTree_PgfBase, g);
  }
  Seq()->SampleInterval = 50e-6;
  UpdateEverything_PgfBase(false);
  Choose(ColumnBase_PgfFill(1) + 1, 3);
  EXPECT_EQ(Seg(1)->SegmentClass, 2);
  EXPECT_EQ(Chn()->DacMode, 0);
  EXPECT_NEAR(Seg(1)->Duration, 12500.0, 1e-6);
}

TEST_F(PgfCommandTest, RunsOfSegmentsAreDuplicatedAndDeleted) {
  AddChannel();  // common timing: both channels change
  Create_Tree(PgfPoolTree_PgfBase, Chn(1));
  *Seg(4) = *Seg(3);
  Create_Tree(PgfPoolTree_PgfBase, Chn(2));
  *Seg(4, 2) = *Seg(3);
  for (int32_t k = 1; k <= 4; ++k) Seg(k)->Voltage = Seg(k, 2)->Voltage = k;
  UpdateEverything_PgfBase(false);
  const int32_t class2 = ColumnBase_PgfFill(2) + 1;
  Answer({"2", "3"});
  Choose(class2, 11);  // "Duplicate..."
  const std::vector<double> expected = {1, 2, 3, 2, 3, 2, 3, 2, 3, 4};
  for (int32_t n = 1; n <= 2; ++n) {
    std::vector<double> got;
    for (int32_t k = 1; k <= Segments(n); ++k) got.push_back(Seg(k, n)->Voltage);
    EXPECT_EQ(got, expected) << n;
  }
  // A million copies: the question is answered No.
  Answer({"1000", "1000"});
  QueueButton_PModal("No");
  Choose(class2, 11);
  EXPECT_EQ(Segments(1), 10);
  // "Delete..." of 5 from segment 8 of 10 deletes 8, 9 and 10 and stops.
  SegScrollOffset_PgfBase = 5;
  UpdateEverything_PgfBase(false);
  Answer({"5"});
  Choose(ColumnBase_PgfFill(3) + 1, 12);
  EXPECT_EQ(Segments(1), 7);
  EXPECT_EQ(Segments(2), 7);
}

TEST_F(PgfCommandTest, IncrementModesFollowTheirTwoControls) {
  const int32_t vmode = ColumnBase_PgfFill(1) + 4, tmode = ColumnBase_PgfFill(1) + 6;
  Seg(1)->VoltageIncMode = 7;
  UpdateEverything_PgfBase(false);
  Choose(vmode, 2, 2);  // "Decrease", factor marks unchanged
  EXPECT_EQ(Seg(1)->VoltageIncMode, 6);
  Seg(1)->VoltageIncMode = 7;
  UpdateEverything_PgfBase(false);
  Choose(vmode, 3, 1);  // "V * Factor"
  EXPECT_EQ(Seg(1)->VoltageIncMode, 2);
  Seg(1)->DurationIncMode = 5;
  UpdateEverything_PgfBase(false);
  Choose(tmode, 1, 0);  // "dt * Factor" chosen again
  EXPECT_EQ(Seg(1)->DurationIncMode, 0);
}

TEST_F(PgfCommandTest, ChannelOptionsKeepTheirRules) {
  const int32_t row1 = RowBase_PgfFill(1);
  AddChannel();
  Chn(2)->StimFlags = 0x41;  // StimScale and Spectroscopy
  Chn(2)->DacMode = 1;
  Chn(2)->DacChannel = 1;
  Chn(2)->LeakOn = true;
  UpdateEverything_PgfBase(false);
  const int32_t stimID2 = RowBase_PgfFill(2) + 12;
  Choose(stimID2, 1, 0x41 | 0x10);  // "use for Wavelength" marked
  EXPECT_EQ(Chn(2)->StimFlags, 0x10);
  EXPECT_FALSE(Chn(2)->LeakOn);
  EXPECT_STREQ(Chn(2)->DacUnit, "nm");
  EXPECT_TRUE(Chn(2)->OwnTime);

  // Skip and offset held within the compression.
  Chn(1)->CompFactor = 4;
  UpdateEverything_PgfBase(false);
  Answer({"5"});
  Choose(row1 + 5, 8, uint16_t(It(row1 + 5)->part.list.ownSet | (1u << 6)));
  EXPECT_EQ(Chn(1)->CompSkip, 3);
  EXPECT_TRUE(Has(Lines(), " ## Skip must be < Compression! ## "));

  // A build instruction with an unknown option is refused; Cancel keeps
  // the old one.
  Assign_Strings(Chn(1)->BuildInstruction, "old");
  UpdateEverything_PgfBase(false);
  PScriptedAnswer edit;
  edit.button = "OK";
  QueueAnswer_PModal(edit);
  QueueButton_PModal("Cancel");
  Chn(1)->BuildInstruction[0] = 0;
  Assign_Strings(Chn(1)->BuildInstruction, "BOGUS=1");
  Choose(row1 + 5, 16, uint16_t(It(row1 + 5)->part.list.ownSet | (1u << 14)));
  EXPECT_STREQ(Chn(1)->BuildInstruction, "BOGUS=1");
  EXPECT_TRUE(Has(Alerts(), "Unknown option"));

  // Leak pulses on a DA output of a sequence without any.
  Seq()->NumberOfLeaks = 0;
  Chn(1)->LeakOn = false;
  UpdateEverything_PgfBase(false);
  Press(row1 + 13);
  EXPECT_TRUE(Chn(1)->LeakOn);
  EXPECT_EQ(Seq()->NumberOfLeaks, 4);
  EXPECT_EQ(Chn(1)->LeakSize, 0.25);
  EXPECT_EQ(Chn(1)->LeakStore, 1);
}

}  // namespace
