// The text of the acquisition and stimulus kinds: Acquire, Series, Sweep,
// SetPgf and TestPulse written in both forms and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "state/StimBase.h"
#include "tests/protocols/ProtFixture.h"

namespace {

// Fixture that switches to the Galvora edition for each test and restores the saved edition
// afterwards.
class ProtAcqTextTest : public ProtFixture {
 protected:
  void SetUp() override {
    ProtFixture::SetUp();
    savedKind = ProgramKind_StimBase;
    ProgramKind_StimBase = Galvora_ProgramKind;
  }
  void TearDown() override {
    ProgramKind_StimBase = savedKind;
    ProtFixture::TearDown();
  }
  // The parameter text behind the delay of the file form.
  static std::string Params(ProtocolEvent* e, bool fileForm = true) {
    // Decodes the event at its own level. It returns the text after the first ")" in file form, or
    // after the kind name in list form.
    char line[400];
    DecodeEvent_ProtASCII(e, 1, e->level, line, fileForm);
    std::string s = line;
    // The file form has the delay in parentheses; the list form none.
    const size_t p = fileForm ? s.find(')') : s.find(e->kindName) + std::strlen(e->kindName) - 1;
    return p == std::string::npos ? "" : s.substr(p + 1);
  }
  // A line of the named kind with that parameter text, parsed.
  ProtocolEvent* Read(const char* kind, const std::string& params, bool* accepted = nullptr) {
    // Pads the kind to 33 columns and adds the delay "( 0.000s)", then hands the line to Parse;
    // accepted receives Parse's result.
    ProtocolEvent* e = nullptr;
    int16_t level = 0;
    std::string head = kind;
    head.resize(33, ' ');
    const bool ok = Parse(head + "( 0.000s)" + params, e, level);
    if (accepted) *accepted = ok;
    return e;
  }
  ProgramKind savedKind = 0;
};

TEST_F(ProtAcqTextTest, AcquireItemsInTheirOrderAndBack) {
  ProtocolEvent* fresh = AddEvent(Protocol_ProtBase, Acquire_EventKind);
  // A fresh Acquire event writes only IOUpdate, and the trailing ", " belongs to each item.
  EXPECT_EQ(Params(fresh), ": IOUpdate=ON, ");
  ProtocolEvent* e = Read("Acquire", Params(fresh));
  AcquireParams& p = Params_ProtBase<AcquireParams>(e);
  EXPECT_TRUE(p.ioUpdateGiven && p.ioUpdate);
  // Items absent from the text stay not given.
  EXPECT_FALSE(p.writeGiven || p.wipeGiven || p.minWaitGiven);
  EXPECT_EQ(p.minWait, 0.0);

  AcquireParams& all = Params_ProtBase<AcquireParams>(fresh);
  all.writeGiven = true;
  all.write = false;
  all.wipeGiven = true;
  all.wipe = true;
  all.minWaitGiven = true;
  all.minWait = 0.25;
  // MinWait of 0.25 s is written as 250.0ms.
  EXPECT_EQ(Params(fresh), ": IOUpdate=ON, Write=OFF, Wipe=ON, MinWait= 250.0ms, ");
  AcquireParams& back = Params_ProtBase<AcquireParams>(Read("Acquire", Params(fresh)));
  EXPECT_TRUE(back.writeGiven && !back.write && back.wipeGiven && back.wipe && back.minWaitGiven);
  EXPECT_DOUBLE_EQ(back.minWait, 0.25);

  // Items out of their order are not found.
  AcquireParams& swapped = Params_ProtBase<AcquireParams>(Read("Acquire", ": WIPE=ON, WRITE=OFF, "));
  // Wipe is found, but Write is not, because it comes after Wipe.
  EXPECT_TRUE(swapped.wipeGiven);
  EXPECT_FALSE(swapped.writeGiven);

  // Edition 0 writes Rmemb and does not know IOUpdate, which blocks the rest.
  ProgramKind_StimBase = 0;
  // Edition 0 writes Rmemb where the Galvora edition writes IOUpdate.
  EXPECT_EQ(Params(fresh), ": Rmemb=ON, Write=OFF, Wipe=ON, MinWait= 250.0ms, ");
  AcquireParams& old = Params_ProtBase<AcquireParams>(Read("Acquire", ": IOUpdate=ON, Write=OFF, "));
  EXPECT_FALSE(old.ioUpdateGiven || old.writeGiven || old.wipeGiven || old.minWaitGiven);
}

TEST_F(ProtAcqTextTest, SeriesAndSweepBothForms) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, Series_EventKind);
  SeriesParams& p = Params_ProtBase<SeriesParams>(e);
  EXPECT_EQ(p.avgCount, 1);
  p.avgGiven = true;
  p.avgCount = 4;
  Assign_Strings(p.sequence, "IV");
  // The file form always writes three quoted strings (sequence, label and comment), while the list
  // form writes only the sequence.
  EXPECT_EQ(Params(e), ": avg=4,\"IV\",\"\",\"\"");
  EXPECT_EQ(Params(e, false), ": avg=4,\"IV\"");
  p.adjust = true;
  Assign_Strings(p.seriesLabel, "first");
  Assign_Strings(p.comment, "say \"hi\"");
  Assign_Strings(p.breakKeyText, "ESC");
  // The file form writes BreakKeys= and the comment; the list form writes Break= and leaves out
  // the comment. Quotes inside the comment are written as they are.
  EXPECT_EQ(Params(e), ": avg=4,adjust,\"IV\",BreakKeys=\"ESC\",\"first\",\"say \"hi\"\"");
  EXPECT_EQ(Params(e, false), ": avg=4,adjust,\"IV\",Break=\"ESC\",\"first\"");

  for (EventKind kind : {Series_EventKind, Sweep_EventKind}) {
    // The same text parsed under the Sweep head gives a Sweep event with the same parameters.
    ProtocolEvent* r = Read(kind == Series_EventKind ? "Series" : "Sweep", Params(e));
    SeriesParams& b = Params_ProtBase<SeriesParams>(r);
    EXPECT_EQ(r->kind, kind);
    EXPECT_TRUE(b.avgGiven && b.adjust);
    EXPECT_EQ(b.avgCount, 4);
    EXPECT_STREQ(b.sequence, "IV");
    EXPECT_STREQ(b.seriesLabel, "first");
    // The comment runs to the line's end and keeps its quotes.
    EXPECT_STREQ(b.comment, "say \"hi\"");
    EXPECT_STREQ(b.breakKeyText, "ESC");
    // ESC becomes character 27 with kind 2, and the entry after it has kind 0.
    EXPECT_EQ(b.breakKeys[0].kind, 2);
    EXPECT_EQ(b.breakKeys[0].character, 27);
    EXPECT_EQ(b.breakKeys[1].kind, 0);
  }
  // Names that are no keys are dropped from the text.
  SeriesParams& k =
      Params_ProtBase<SeriesParams>(Read("Series", ": \"IV\",BreakKeys=\"Bogus,ESC,F5\",\"\",\"\""));
  EXPECT_STREQ(k.breakKeyText, "ESC,F5");
  // "avg=" without a number is given with count 0.
  SeriesParams& a = Params_ProtBase<SeriesParams>(Read("Series", ": avg=,\"IV\",\"\",\"\""));
  EXPECT_TRUE(a.avgGiven);
  EXPECT_EQ(a.avgCount, 0);
}

TEST_F(ProtAcqTextTest, SetPgfForms) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, SetPgf_EventKind);
  SetPgfParams& p = Params_ProtBase<SetPgfParams>(e);
  p.paramIndex = 1;
  p.operation = 7;
  p.valueIndex = 4;
  EXPECT_EQ(Params(e), ": PgfParam-2 DEC Value-5");
  p.operation = 12;
  EXPECT_EQ(Params(e), ": PgfParam-2 ??? Value-5");

  // Parameter numbers 1..10 are accepted, in any case, while 0 and 11 are refused. "1.5m" reads as
  // 1.5e-3. MOD, Value-33 and a missing value are refused. The older pair form maps "3" to
  // paramIndex 2 and refuses 12.
  struct Case {
    const char* text;
    bool accepted;
    int paramIndex, operation, valueIndex;
    double value;
  } cases[] = {
      {": pgfparam-10 div 2", true, 9, 4, 0, 2.0},
      {": PgfParam-2 DEC Value-5", true, 1, 7, 4, 0.0},
      {": PgfParam-1 = 1.5m", true, 0, 0, 0, 1.5e-3},
      {": PgfParam-0 = 1", false, 0, 0, 0, 0.0},
      {": PgfParam-11 = 1", false, 0, 0, 0, 0.0},
      {": PgfParam-3 MOD 2", false, 0, 0, 0, 0.0},
      {": PgfParam-3 = Value-33", false, 0, 0, 0, 0.0},
      {": PgfParam-3 =", false, 0, 0, 0, 0.0},
      // The older form of pairs: the first pair is the setting.
      {": 3 2.5", true, 2, 0, 0, 2.5},
      {": 12 2.5", false, 0, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    bool accepted = false;
    ProtocolEvent* r = Read("SetPgf", c.text, &accepted);
    EXPECT_EQ(accepted, c.accepted) << c.text;
    // Refused lines are not checked further.
    if (!c.accepted || !accepted) continue;
    SetPgfParams& b = Params_ProtBase<SetPgfParams>(r);
    EXPECT_EQ(b.paramIndex, c.paramIndex) << c.text;
    EXPECT_EQ(b.operation, c.operation) << c.text;
    EXPECT_EQ(b.valueIndex, c.valueIndex) << c.text;
    EXPECT_DOUBLE_EQ(b.value, c.value) << c.text;
  }
}

TEST_F(ProtAcqTextTest, TestPulseIsItsHeadAlone) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, TestPulse_EventKind);
  EXPECT_EQ(Params(e), "");
  ProtocolEvent* r = Read("TestPulse", ": whatever");
  EXPECT_EQ(r->kind, TestPulse_EventKind);
  // All 256 parameter bytes stay zero, so text after the TestPulse head is never read.
  uint8_t zero[256] = {};
  EXPECT_EQ(std::memcmp(r->params, zero, sizeof zero), 0);
}

}  // namespace
