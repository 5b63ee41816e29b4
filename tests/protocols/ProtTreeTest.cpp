/*
 * Checks the protocol tree's record sizes and version number, that protocols refuse the tree file
 * form, that event kinds and their names convert both ways, which events count as blocking, and
 * the defaults filled into new events. Each test builds its events directly and calls the protocol
 * modules' functions on them.
 */
#include <string>

#include "ProtFixture.h"

namespace {

class ProtTreeTest : public ProtFixture {};

TEST_F(ProtTreeTest, RecordSizesAndVersion) {
  EXPECT_EQ(RamSizes_ProtTree[0], 10);
  EXPECT_EQ(RamSizes_ProtTree[1], 48);
  EXPECT_EQ(RamSizes_ProtTree[2], 304);
  // At each of the three levels the file size equals the memory size, so records need no length
  // change between memory and file.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FileSizes_ProtFile[i], RamSizes_ProtTree[i]);
  EXPECT_EQ(VersionNumber_ProtTree, 9);
}

TEST_F(ProtTreeTest, TreeFileFormIsRefused) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, Beep_EventKind);
  // The event itself serves as the image buffer, since both calls are expected to refuse before
  // touching it.
  void* image = e;
  EXPECT_FALSE(RamToFile_ProtFile(e, 2, image));
  EXPECT_FALSE(FileToRam_ProtFile(e, 2, 304, false));
  std::vector<std::string> alerts = Alerts();
  // Each refused call raises exactly one alert, and both alerts carry the same text.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], "Protocols cannot not be stored as TREE files ....");
  EXPECT_EQ(alerts[1], alerts[0]);
}

TEST_F(ProtTreeTest, KindNamesMatchWholeNamesWithoutCase) {
  struct Case {
    const char* name;
    EventKind kind;
    const char* kindName;
  };
  // Names match whole and without regard to case, so "GOTO " with its trailing space, the empty
  // name and "Foo" all give kind 50 named "Invalid". "sweepmark" and "SWEEPLABEL" both give 29,
  // which names itself back as "SweepLabel".
  const Case cases[] = {
      {"sweepmark", 29, "SweepLabel"}, {"SweepMark", 29, "SweepLabel"}, {"SWEEPLABEL", 29, "SweepLabel"},
      {"goto", 12, "GOTO"},            {"goto_mark", 13, "GOTO_MARK"},  {"GOTO ", 50, "Invalid"},
      {"end_repeat", 36, "END_REPEAT"}, {";", 5, ";"},                  {"thales_eis", 47, "Thales_EIS"},
      {"", 50, "Invalid"},             {"Foo", 50, "Invalid"},
  };
  for (const Case& c : cases) {
    ProtocolEvent e{};
    Assign_Strings(e.kindName, StrIn::C(c.name));
    StringToEvent_ProtASCII(&e);
    EXPECT_EQ(e.kind, c.kind) << c.name;
    EventToString_ProtASCII(&e);
    EXPECT_STREQ(e.kindName, c.kindName) << c.name;
  }
  // Every kind's name gives the kind back.
  for (int k = 0; k <= 49; ++k) {
    ProtocolEvent e{};
    e.kind = EventKind(k);
    EventToString_ProtASCII(&e);
    // Clearing the kind makes the check rest on the parse of the name rather than on the kind set
    // before it.
    e.kind = 0;
    StringToEvent_ProtASCII(&e);
    EXPECT_EQ(e.kind, k) << e.kindName;
  }
}

TEST_F(ProtTreeTest, BlockingByKindOrDelay) {
  struct Case {
    EventKind kind;
    double delay;
    bool blocking;
  };
  // Value blocks only when it has a delay, and kinds past the named range, 50 and 255, count as
  // blocking.
  const Case cases[] = {{Value_EventKind, 0.5, true}, {Value_EventKind, 0.0, false},
                        {Wait_EventKind, 0.0, true},  {Amplifier_EventKind, 0.0, false},
                        {Repeat_EventKind, 0.0, true}, {SolChanger_EventKind, 0.0, false},
                        {Chain_EventKind, 0.0, true}, {GotoMark_EventKind, 0.0, false},
                        {50, 0.0, true},              {255, 0.0, true}};
  for (const Case& c : cases) {
    ProtocolEvent e{};
    e.kind = c.kind;
    e.delay = c.delay;
    EXPECT_EQ(IsBlockingEvent_ProtRun(&e), c.blocking) << int(c.kind);
    // The delay-ignoring check must be true only for blocking events with zero delay, so Value
    // with 0.5 is blocking by one check and not by the other.
    EXPECT_EQ(IsBlockingEventIgnoringDelay_49(&e), c.blocking && c.delay == 0.0) << int(c.kind);
  }
}

TEST_F(ProtTreeTest, DefaultEvents) {
  ProtocolEvent e{};
  e.delay = 3.0;
  e.skip = true;
  // The delay 3.0 and skip set above must be reset by the fill, along with the kind, level and
  // name.
  EXPECT_TRUE(FillDefaultEvent_ProtProcs(&e, EndRepeat_EventKind, 2));
  EXPECT_EQ(e.kind, 36);
  EXPECT_EQ(e.level, 2);
  EXPECT_FALSE(e.skip);
  EXPECT_EQ(e.delay, 0.0);
  EXPECT_STREQ(e.kindName, "END_REPEAT");

  EXPECT_TRUE(FillDefaultEvent_ProtProcs(&e, If_EventKind, 0));
  const IfParams& p = Params_ProtBase<IfParams>(&e);
  EXPECT_EQ(p.operand2, 5);
  EXPECT_EQ(p.comparison, 0);
  EXPECT_STREQ(p.buttonText1, "Break");
  EXPECT_STREQ(p.buttonText2, "Continue");
  EXPECT_TRUE(FillDefaultEvent_ProtProcs(&e, Repeat_EventKind, 0));
  EXPECT_EQ(Params_ProtBase<RepeatParams>(&e).count, 1);

  // An unknown kind makes the fill fail, yet it still names the event "Invalid" and sets the
  // level.
  EXPECT_FALSE(FillDefaultEvent_ProtProcs(&e, 50, 1));
  EXPECT_STREQ(e.kindName, "Invalid");
  EXPECT_EQ(e.level, 1);
}

}  // namespace
