/*
 * Checks the text listing that ShowStimulation_PgfPool writes for a sequence of the default pool,
 * either into the notebook or into the "Edit.Paste" buffer. SetUp builds the default pool and
 * keeps pointers to its first sequence, channel and segment. Tests change fields through these
 * pointers and then list again. List() empties the notebook before listing, so a test sees only
 * the lines of that listing.
 */
#include "tests/pgf_editor/PoolFixture.h"

namespace {

class PgfListTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    ASSERT_TRUE(GenDefPool_PgfPool());
    // These pointers refer to records inside the pool tree, so edits through them change what the
    // next listing prints.
    seq = Seq(1);
    chan = static_cast<StimChannel*>(Get_Tree(seq, 1));
    seg = static_cast<StimSegment*>(Get_Tree(chan, 1));
  }
  // The first Notebook() call throws away earlier lines. The later tests show that Notebook()
  // gives back only lines written since its last call.
  std::vector<std::string> List() {
    Notebook();
    ShowStimulation_PgfPool(seq, false);
    return Notebook();
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  Stimulation* seq = nullptr;
  StimChannel* chan = nullptr;
  StimSegment* seg = nullptr;
};

TEST_F(PgfListTest, DefaultSequenceListing) {
  Settings_Setup.ShowPgfLeaks = false;
  const auto lines = List();
  // Thirteen lines are the title, three timing lines, five channel lines, the segments header and
  // the default channel's three segments.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "PGF-stimulus: Test,  Sequence: 1");
  EXPECT_EQ(lines[1], "TIMING:");
  // rfind(text, 0) == 0 checks a prefix only, so the number format of the interval that follows is
  // not tested.
  EXPECT_EQ(lines[2].rfind("NumberSweeps: 1,  Averages: 0,  SweepInterval: ", 0), 0u);
  EXPECT_EQ(lines[3], "Wait before 1. sweep: FALSE");
  EXPECT_EQ(lines[4], "CHANNEL: 1,  channel 1 time.");
  EXPECT_EQ(lines[5].rfind("AD-Channel [A]: AD-3,  Comp.Factor: 1,  Comp.Mode: 00000000", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6].rfind("Link Channel: 1,  Rel.Segments - X: 1,  Y: 1,  Write:  TRUE,  Holding: ", 0), 0u);
  EXPECT_EQ(lines[7], "DA-Channel [V]: DA-2, use StimScale");
  EXPECT_EQ(lines[8], "Amplifier mode: Potentiostatic, Set last Seg. Ampl.: FALSE");
  EXPECT_EQ(lines[9].rfind("   SEGMENTS:", 0), 0u);
  EXPECT_EQ(lines[10].rfind("1: Constant,   ", 0), 0u);
  // Both increment modes fill 15 characters: "log-" or four blanks.
  EXPECT_NE(lines[10].find("increment,     log-increment, "), std::string::npos) << lines[10];
  EXPECT_EQ(lines[11].rfind("2: ", 0), 0u);
  EXPECT_FALSE(Has(lines, "LEAK"));
}

TEST_F(PgfListTest, OptionalPartsAppearOnlyWhenSet) {
  Settings_Setup.ShowPgfLeaks = true;
  // Each field is set away from its default so that the part it controls appears in the listing.
  seq->DataStartSegment = 2;
  seq->ExtTrigger = 5;
  seq->HTTemplate = 1;
  Assign_Strings(seq->FileName, "second");
  chan->CompSkip = 0;
  chan->CompOffset = -3;
  chan->CompMode = 4;
  chan->LeakOn = true;
  chan->LeakHoldMode = 1;
  chan->LeakStore = 9;
  chan->OwnTime = true;
  seg->VoltageSource = 7;
  seg->DurationSource = 1;
  seg->StoreKind = 0;
  seg->VoltageIncMode = 12;
  const auto lines = List();
  EXPECT_EQ(lines[0], "PGF-stimulus: Test,  Sequence: 1 - second");
  EXPECT_TRUE(Has(lines, ",  Data Start Segment:   2,  Delay: "));
  EXPECT_TRUE(Has(lines, "EXTERNAL TRIGGER MODE: Trigger unknown"));
  EXPECT_TRUE(Has(lines, "Auto Current Range"));
  EXPECT_TRUE(Has(lines, "CHANNEL: 1,  own segment time."));
  // A CompSkip of zero leaves out the Comp.Skip part even though other compensation fields are
  // set.
  EXPECT_FALSE(Has(lines, "Comp.Skip"));
  EXPECT_TRUE(Has(lines, ",  offset: -3,  Comp.Filter ON"));
  EXPECT_TRUE(Has(lines, "LEAK SUBTRACTION:"));
  EXPECT_TRUE(Has(lines, "No of Leaks:   4,  Size:    0.25,  Holding: V-hold + "));
  EXPECT_TRUE(Has(lines, ",  AltLeakAverage: FALSE, store illegal"));
  EXPECT_TRUE(Has(lines, "1: Constant,   parameter[ 7],             ???,                       ???,       "));
  EXPECT_TRUE(Has(lines, ", not stored"));

  // Sources: no DA output, an illegal digital bit, a computed input.
  chan->DacMode = 0;
  chan->AdcMode = 4;
  // Each List() call makes a new listing from the fields as they are now.
  EXPECT_TRUE(Has(List(), "1: Constant,   off,                       ???,"));
  EXPECT_TRUE(Has(List(), "AD-Channel [A]: Virtual,"));
  chan->DacMode = 3;
  chan->DigitalBit = 16;
  EXPECT_TRUE(Has(List(), "DA-Channel [V]: illegal, use StimScale"));
  // With ShowPgfLeaks false the leak block stays out even though LeakOn is set.
  Settings_Setup.ShowPgfLeaks = false;
  chan->LeakOn = true;
  EXPECT_FALSE(Has(List(), "LEAK"));
}

TEST_F(PgfListTest, ClipboardListingEndsWithOneEmptyLine) {
  Notebook();
  // With the second argument true the listing goes into the paste buffer, and nothing goes to the
  // notebook.
  ShowStimulation_PgfPool(seq, true);
  EXPECT_TRUE(Notebook().empty());
  BufferHandle paste = Lookup_Buffer("Edit.Paste");
  ASSERT_NE(paste, nullptr);
  const int32_t n = RecordCount_BufferText(paste);
  ASSERT_GT(n, 2);
  char line[256];
  Get_BufferText(paste, 1, line);
  EXPECT_STREQ(line, "PGF-stimulus: Test,  Sequence: 1");
  // The last record is empty and the one before it is not, so the listing ends with exactly one
  // empty line.
  Get_BufferText(paste, n, line);
  EXPECT_STREQ(line, "");
  Get_BufferText(paste, n - 1, line);
  EXPECT_STRNE(line, "");
  // A sequence without channels lists its sequence lines only.
  void* c = chan;
  // chan points at a deleted record after this, so the calls that follow use only seq.
  Delete_Tree(PgfPoolTree_PgfBase, c);
  ShowStimulation_PgfPool(seq, false);
  // Four lines remain: the title, "TIMING:", the sweeps line and the wait line.
  EXPECT_EQ(Notebook().size(), 4u);
  // A null sequence writes nothing at all.
  ShowStimulation_PgfPool(nullptr, false);
  EXPECT_TRUE(Notebook().empty());
}

}  // namespace
