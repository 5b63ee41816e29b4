/*
 * Checks the text form of protocol events in both directions: times in engineering notation,
 * events written as file lines and list lines, and lines parsed back into events with their
 * nesting level. Parse, FileLine and Notebook come from ProtFixture. Parse adds each event to the
 * current protocol and reports problems as notebook lines, which each test drains by calling
 * Notebook(). Most cases write an event, parse that line and compare the second written form with
 * the first, so the writer and the reader must keep the same layout. The last test feeds random
 * and cut-off lines to the parser and the decoder.
 */
#include <cstdlib>
#include <string>

#include "ProtFixture.h"

namespace {

class ProtTextTest : public ProtFixture {};

// Fills a kind name out to the 32-column name field of a file line.
std::string Pad(const std::string& name) { return name + std::string(32 - name.size(), ' '); }

TEST_F(ProtTextTest, EngineeringTimes) {
  struct Case {
    double value;
    const char* text;
  };
  // Four significant digits, with a sign column that is blank for positive values. 0.12345 gives
  // 123.4ms, 999.96 rounds up into the next prefix as 1.000ks, and 1e30, beyond the prefixes,
  // falls back to E notation.
  const Case cases[] = {{0.0, " 0.000s"},   {0.5, " 500.0ms"}, {2.0, " 2.000s"},
                        {12.5, " 12.50s"},  {1500.0, " 1.500ks"}, {-0.5, "-500.0ms"},
                        {0.12345, " 123.4ms"}, {0.0004, " 400.0\xB5s"},
                        {999.96, " 1.000ks"}, {1e30, "1.000E+30s"}};
  for (const Case& c : cases) {
    char line[256] = "";
    DecodeToEngineering_4(c.value, line, 7, "s");
    EXPECT_STREQ(line, c.text) << c.value;
  }
}

TEST_F(ProtTextTest, DelayIsWrittenAndReadBack) {
  ProtocolEvent* beep = AddEvent(Protocol_ProtBase, Beep_EventKind);
  beep->delay = 0.12345;
  std::string line = FileLine(beep);
  // The written delay keeps four digits, so reading it back gives 0.1234, not 0.12345.
  EXPECT_EQ(line, Pad("Beep") + " ( 123.4ms)");
  ProtocolEvent* e = nullptr;
  int16_t level = 0;
  ASSERT_TRUE(Parse(line, e, level));
  EXPECT_EQ(e->kind, Beep_EventKind);
  EXPECT_DOUBLE_EQ(e->delay, 0.1234);

  beep->delay = 0.0004;
  // 0.0004 s rounds to 0.000s, and once the line is written the event's delay itself reads 0.0.
  EXPECT_EQ(FileLine(beep), Pad("Beep") + " ( 0.000s)");
  EXPECT_EQ(beep->delay, 0.0);
}

TEST_F(ProtTextTest, LineFramesAndListForm) {
  ProtocolEvent* e = AddEvent(Protocol_ProtBase, Repeat_EventKind, 1);
  e->skip = true;
  char line[256];
  // File form: "#" for a skipped event sits directly before the 32-column name, followed by the
  // delay and the parameters.
  DecodeEvent_ProtDecode(e, 12, 1, line, true);
  EXPECT_EQ(std::string(line), "   #REPEAT" + std::string(26, ' ') + " ( 0.000s): 1 x 0.000s");
  // List form: the index is right-aligned in three columns ("#" when skipped), then a colon, then
  // two blanks plus three more per level before the kind. An index of 1234 simply widens the
  // column.
  DecodeEvent_ProtDecode(e, 12, 1, line, false);
  EXPECT_EQ(std::string(line), "  #:     REPEAT: 1 x 0.000s");
  e->skip = false;
  DecodeEvent_ProtDecode(e, 7, 0, line, false);
  EXPECT_EQ(std::string(line), "  7:  REPEAT: 1 x 0.000s");
  DecodeEvent_ProtDecode(e, 1234, 0, line, false);
  EXPECT_EQ(std::string(line), "1234:  REPEAT: 1 x 0.000s");

  ProtocolEvent* comment = AddEvent(Protocol_ProtBase, Comment_EventKind, 3);
  Assign_Strings(Params_ProtBase<CommentParams>(comment).text, " note");
  // A comment is written as ";" and its text in the file form, whatever its level; the list form
  // indents it.
  DecodeEvent_ProtDecode(comment, 3, 3, line, true);
  EXPECT_STREQ(line, "; note");
  DecodeEvent_ProtDecode(comment, 3, 3, line, false);
  EXPECT_STREQ(line, "    ; note");

  ProtocolEvent* mark = AddEvent(Protocol_ProtBase, GotoMark_EventKind, 2);
  mark->skip = true;
  EXPECT_EQ(FileLine(mark), "#" + Pad("GOTO_MARK") + " ( 0.000s): UNDEFINED");
  ProtocolEvent* end = AddEvent(Protocol_ProtBase, EndIf_EventKind, 2);
  EXPECT_EQ(FileLine(end), "   END_IF");
  // A null event returns false and leaves an empty line.
  EXPECT_FALSE(DecodeEvent_ProtDecode(nullptr, 1, 0, line, true));
  EXPECT_STREQ(line, "");
}

TEST_F(ProtTextTest, LinesThatGiveAnEventOrNone) {
  struct Case {
    std::string line;
    bool result;
    EventKind kind;
    bool skip;
    double delay;
  };
  // A name must be followed by at least two blanks and "(". One blank, no blank or a bare name
  // gives no event. A leading "#" marks the event skipped, names match in any case, an empty delay
  // reads 0 and "1mmmk" reads as 1 ms. A 40-character name or a leading quote gives no event.
  const Case cases[] = {
      {"#Beep  (2s)", true, Beep_EventKind, true, 2.0},
      {"Beep (2s)", false, 0, false, 0.0},
      {"Beep(2s)", false, 0, false, 0.0},
      {"Beep", false, 0, false, 0.0},
      {"END_IF", true, EndIf_EventKind, false, 0.0},
      {"end_repeat  (1s)", true, EndRepeat_EventKind, false, 1.0},
      {"Beep  (", true, Beep_EventKind, false, 0.0},
      {"Beep  (1mmmk)", true, Beep_EventKind, false, 0.001},
      {std::string(40, 'A') + "  (1s)", false, 0, false, 0.0},
      {"\"Beep  (1s)", false, 0, false, 0.0},
      {"Acquire  ( 0.000s): what comes with the kind later", true, Acquire_EventKind, false, 0.0},
  };
  for (const Case& c : cases) {
    ProtocolEvent* e = nullptr;
    int16_t level = 0;
    EXPECT_EQ(Parse(c.line, e, level), c.result) << c.line;
    if (!c.result) continue;
    EXPECT_EQ(e->kind, c.kind) << c.line;
    EXPECT_EQ(e->skip, c.skip) << c.line;
    EXPECT_DOUBLE_EQ(e->delay, c.delay) << c.line;
  }
}

TEST_F(ProtTextTest, CommentLines) {
  ProtocolEvent* e = nullptr;
  int16_t level = 4;
  // A bare ";" gives a skipped comment at level 0 with empty text. The caller's level of 4 is left
  // as it was.
  ASSERT_TRUE(Parse(";", e, level));
  EXPECT_EQ(e->kind, Comment_EventKind);
  EXPECT_TRUE(e->skip);
  EXPECT_EQ(e->level, 0);
  EXPECT_STREQ(Params_ProtBase<CommentParams>(e).text, "");
  // Blanks before ";" are dropped; what follows is kept as is, quotes included.
  ASSERT_TRUE(Parse("   ;hello \"x", e, level));
  EXPECT_STREQ(Params_ProtBase<CommentParams>(e).text, "hello \"x");
  EXPECT_EQ(level, 4);
  // Comment text is cut to 79 characters.
  ASSERT_TRUE(Parse(";" + std::string(200, 'c'), e, level));
  EXPECT_EQ(std::string(Params_ProtBase<CommentParams>(e).text), std::string(79, 'c'));
}

TEST_F(ProtTextTest, ErrorLinesNameProtocolKindAndLine) {
  ProtocolEvent* e = nullptr;
  int16_t level = 0;
  // An unclosed quote in the parameters still yields the event but writes a message naming
  // protocol, kind and line.
  EXPECT_TRUE(Parse("REPEAT  ( 0.000s): Owner=\"CV", e, level, 12));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol \"Test->REPEAT\", line[12]:  missing end quotes."});
  // A quote at the start gives no event, and the message has no kind.
  EXPECT_FALSE(Parse("\"Beep  (1s)", e, level, 5));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol \"Test->\", line[5]:  missing end quotes."});
  EXPECT_TRUE(Parse("Foo  (1s)", e, level, 15));
  EXPECT_EQ(e->kind, 50);
  EXPECT_STREQ(e->kindName, "Invalid");
  // Counted from the header, which is line 1 here.
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol \"Test->Invalid\", line[14]:  invalid event."});
  // The kind Empty parses, with its own message.
  EXPECT_TRUE(Parse("Empty  (1s)", e, level, 3));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol \"Test->Empty\", line[3]:  empty event."});
  // A GOTO name of 100 characters is reported as too long.
  EXPECT_TRUE(Parse("GOTO  (0s): \"" + std::string(100, 'g') + "\"", e, level, 4));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol \"Test->GOTO\", line[4]:  string too long."});

  ProtocolEvent orphan{};
  char line[256] = "\"abc";
  int32_t pos = 0;
  char text[32];
  // Called without a protocol, the message leaves out the protocol and kind part.
  EXPECT_FALSE(GetString_ProtEncode(nullptr, &orphan, pos, text, line, 9, false));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol line[9]:  missing end quotes."});
}

TEST_F(ProtTextTest, NestingLevels) {
  // IF, REPEAT, ELSE inside the REPEAT, END_REPEAT, ELSE, END_IF, END_IF.
  struct Step {
    const char* line;
    int16_t levelAfter;
    int16_t eventLevel;
    const char* message;
  };
  const Step steps[] = {
      {"IF  (0s): TRUE", 1, 0, nullptr},
      {"repeat    (1s): 3 x 0s", 2, 1, nullptr},
      {"ELSE  (0s)", 2, 2, "Else without If."},
      {"END_REPEAT", 1, 2, nullptr},
      {"ELSIF  (0s): FALSE", 1, 1, nullptr},
      {"ELSE  (0s)", 1, 1, nullptr},
      {"END_IF", 0, 1, nullptr},
      {"END_IF", 0, 0, "EndIf without If."},
      {"END_REPEAT", 0, 0, "EndRepeat without Repeat."},
  };
  int16_t level = 0;
  for (const Step& s : steps) {
    ProtocolEvent* e = nullptr;
    EXPECT_TRUE(Parse(s.line, e, level)) << s.line;
    EXPECT_EQ(level, s.levelAfter) << s.line;
    EXPECT_EQ(e->level, s.eventLevel) << s.line;
    std::vector<std::string> lines = Notebook();
    if (s.message) {
      ASSERT_EQ(lines.size(), 1u) << s.line;
      EXPECT_NE(lines[0].find(s.message), std::string::npos) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty()) << s.line;
    }
  }
  // 200 nested REPEATs parse; block starts are found at every depth.
  level = 0;
  // The level counts up to 200 and back down with no notebook message.
  for (int i = 0; i < 200; ++i) {
    ProtocolEvent* e = nullptr;
    ASSERT_TRUE(Parse("REPEAT  (0s): 2 x", e, level));
  }
  EXPECT_EQ(level, 200);
  for (int i = 0; i < 200; ++i) {
    ProtocolEvent* e = nullptr;
    ASSERT_TRUE(Parse("END_REPEAT", e, level));
  }
  EXPECT_EQ(level, 0);
  EXPECT_TRUE(Notebook().empty());
}

TEST_F(ProtTextTest, RepeatForms) {
  ProtocolEvent* r = AddEvent(Protocol_ProtBase, Repeat_EventKind);
  RepeatParams& p = Params_ProtBase<RepeatParams>(r);
  p.count = 5;
  p.period = 1.0;
  p.periodInc = -0.5;
  // Written as count x period, with a nonzero increment appended after ", inc.".
  EXPECT_EQ(FileLine(r), Pad("REPEAT") + " ( 0.000s): 5 x 1.000s, inc.-500.0ms");
  ProtocolEvent* e = nullptr;
  int16_t level = 0;
  // Reading the line back opens a block, so the level goes from 0 to 1.
  ASSERT_TRUE(Parse(FileLine(r), e, level));
  EXPECT_EQ(level, 1);
  const RepeatParams& q = Params_ProtBase<RepeatParams>(e);
  EXPECT_EQ(q.count, 5);
  EXPECT_EQ(q.repeatMode, 0);
  EXPECT_DOUBLE_EQ(q.period, 1.0);
  EXPECT_DOUBLE_EQ(q.periodInc, -0.5);

  struct Case {
    const char* text;
    RepeatMode mode;
    int32_t count;
    double period;
  };
  // "inf" gives mode 1 and "sweeps" gives mode 2, both with count 0. The "x" may be upper case. A
  // bare "x" gives count 0, and "Owner=CV" alone gives count 1 with owner CV.
  const Case cases[] = {{"inf 0.000s", 1, 0, 0.0}, {"sweeps 2s", 2, 0, 2.0}, {"7 X 2s", 0, 7, 2.0},
                        {"3 x 0s", 0, 3, 0.0},     {"x", 0, 0, 0.0},        {"Owner=CV", 0, 1, 0.0}};
  for (const Case& c : cases) {
    level = 0;
    ASSERT_TRUE(Parse(std::string("REPEAT  ( 0.000s): ") + c.text, e, level)) << c.text;
    const RepeatParams& s = Params_ProtBase<RepeatParams>(e);
    EXPECT_EQ(s.repeatMode, c.mode) << c.text;
    EXPECT_EQ(s.count, c.count) << c.text;
    EXPECT_DOUBLE_EQ(s.period, c.period) << c.text;
  }
  // The last case, Owner=CV, leaves its owner on the event.
  EXPECT_STREQ(Params_ProtBase<RepeatParams>(e).owner, "CV");
  p.periodInc = 0.0;
  Assign_Strings(p.owner, "CV");
  // With an owner set and no increment, the written form is the owner alone, although the count is
  // 5 and the period 1 s.
  EXPECT_EQ(FileLine(r), Pad("REPEAT") + " ( 0.000s): Owner=CV");
}

TEST_F(ProtTextTest, WaitForms) {
  struct Case {
    const char* text;
    double delay;
    WaitMode mode;
    double time;
    bool anyKey;
    ProtKey key;
  };
  // "rel 2.000s" with a 1 s delay stores time 3.0, the delay added in; "abs" keeps 2.0. Key forms
  // give kind 2 with the character: "A", "^C" as 3, "Char b", and RETURN as 13. "none" and a lone
  // quote give no key, and "Alert=" gives mode 4 with its text.
  const Case cases[] = {{"rel  2.000s", 1.0, 1, 3.0, false, {0, 0}},
                        {"abs  2.000s", 0.0, 0, 2.0, false, {0, 0}},
                        {"Icon", 1.0, 2, 0.0, false, {0, 0}},
                        {"AnyKey", 0.0, 3, 0.0, true, {0, 0}},
                        {"Key = none", 0.0, 3, 0.0, false, {0, 0}},
                        {"Key = \"A\"", 0.0, 3, 0.0, false, {2, 'A'}},
                        {"Key = \"^C\"", 0.0, 3, 0.0, false, {2, 3}},
                        {"key = F5 shift", 0.0, 3, 0.0, false, {29, 0}},
                        {"Key = Char b", 0.0, 3, 0.0, false, {2, 'b'}},
                        {"Key = RETURN", 0.0, 3, 0.0, false, {2, 13}},
                        {"Key = \"", 0.0, 3, 0.0, false, {0, 0}},
                        {"Alert= \"Go on?\"", 0.0, 4, 0.0, false, {0, 0}}};
  for (const Case& c : cases) {
    ProtocolEvent* e = nullptr;
    int16_t level = 0;
    char line[256] = "";
    std::string text = Pad("Wait") + " (";
    DecodeToEngineering_4(c.delay, line, 7, "s");
    ASSERT_TRUE(Parse(text + line + "): " + c.text, e, level)) << c.text;
    const WaitParams& p = Params_ProtBase<WaitParams>(e);
    EXPECT_EQ(p.waitMode, c.mode) << c.text;
    EXPECT_DOUBLE_EQ(p.time, c.time) << c.text;
    EXPECT_EQ(p.anyKey, c.anyKey) << c.text;
    EXPECT_EQ(p.key.kind, c.key.kind) << c.text;
    EXPECT_EQ(p.key.character, c.key.character) << c.text;
    // Every form leaves the event delay at 0.
    EXPECT_EQ(e->delay, 0.0) << c.text;
    if (c.mode == 4) {
      EXPECT_STREQ(p.alertText, "Go on?");
    }
    // The written form reads back the same.
    ProtocolEvent* again = nullptr;
    ASSERT_TRUE(Parse(FileLine(e), again, level)) << FileLine(e);
    EXPECT_EQ(FileLine(again), FileLine(e));
  }
  ProtocolEvent* w = AddEvent(Protocol_ProtBase, Wait_EventKind);
  Params_ProtBase<WaitParams>(w).waitMode = 3;
  // A key wait with no key is written as "none".
  EXPECT_EQ(FileLine(w), Pad("Wait") + " ( 0.000s): Key = none");
  Params_ProtBase<WaitParams>(w).waitMode = 9;
  Params_ProtBase<WaitParams>(w).time = 0.0005;
  // An unknown mode 9 is written as abs, and 0.0005 s shows as 0.000s.
  EXPECT_EQ(FileLine(w), Pad("Wait") + " ( 0.000s): abs  0.000s");
}

// Expected fields for one IF line; an operand2 of 5 goes with a plain number held in value.
struct IfCase {
  const char* text;
  IfOperand op1;
  uint8_t index1;
  IfComparison comparison;
  IfOperand op2;
  uint8_t index2;
  double value;
  double tolerance;
  const char* written;  // NULL: as read
};

TEST_F(ProtTextTest, Conditions) {
  // A tolerance of 0.1 is written as 100.00m, and HIGH and low become = 1 and = 0. A tolerance on
  // ">" is dropped on reading but kept on "=". User_n is index n + 7 (User_1 is 8, User_10 is 17),
  // and Online-0 is written as Analysis-1. Text that matches nothing reads as all zero and is
  // written as AD-0 > 0.0000.
  const IfCase cases[] = {
      {"Value-1 = Value-2 +/- 0.1", 4, 0, 4, 4, 1, 0.0, 0.1, "Value-1 = Value-2 +/- 100.00m"},
      {"ABS( Value-2 ) < 1.5", 4, 1, 3, 5, 0, 1.5, 0.0, "ABS( Value-2 ) <  1.5000"},
      {"Dig-3 HIGH", 1, 3, 4, 5, 0, 1.0, 0.0, "Dig-3 =  1.0000"},
      {"dig-2 low", 1, 2, 4, 5, 0, 0.0, 0.0, "Dig-2 =  0.0000"},
      {"AD-0 >  2.0000", 0, 0, 0, 5, 0, 2.0, 0.0, nullptr},
      {"AD-1 > 2 +/- 1", 0, 1, 0, 5, 0, 2.0, 0.0, "AD-1 >  2.0000"},
      {"AD-1 = 2 +/- 1", 0, 1, 4, 5, 0, 2.0, 1.0, "AD-1 =  2.0000 +/- 1.0000"},
      {"Ecell <> User_10", 2, 1, 5, 2, 17, 0.0, 0.0, nullptr},
      {"User_1 MOD  3.0000", 2, 8, 6, 5, 0, 3.0, 0.0, nullptr},
      {"Online-0 invalid", 3, 0, 7, 5, 0, 0.0, 0.0, "Analysis-1 invalid"},
      {"RepeatCount = SweepCount", 7, 0, 4, 8, 0, 0.0, 0.0, nullptr},
      {"LastSweep", 9, 0, 0, 5, 0, 0.0, 0.0, nullptr},
      {"TRUE", 17, 0, 0, 5, 0, 0.0, 0.0, nullptr},
      {"Overflow", 16, 0, 0, 5, 0, 0.0, 0.0, nullptr},
      {"Icon \"Run\" >  1.0000", 6, 0, 0, 5, 0, 1.0, 0.0, nullptr},
      {"BatchComm contains not \"go on\"", 13, 0, 1, 5, 0, 0.0, 0.0, nullptr},
      {"SeriesName contains \"IV\"", 15, 0, 0, 5, 0, 0.0, 0.0, nullptr},
      {"Key = \"q\"", 5, 0, 0, 5, 0, 0.0, 0.0, nullptr},
      {"nonsense", 0, 0, 0, 5, 0, 0.0, 0.0, "AD-0 >  0.0000"},
  };
  for (const IfCase& c : cases) {
    ProtocolEvent* e = nullptr;
    int16_t level = 0;
    ASSERT_TRUE(Parse(std::string("IF  ( 0.000s): ") + c.text, e, level)) << c.text;
    EXPECT_EQ(level, 1);
    const IfParams& p = Params_ProtBase<IfParams>(e);
    EXPECT_EQ(p.operand1, c.op1) << c.text;
    EXPECT_EQ(p.index1, c.index1) << c.text;
    EXPECT_EQ(p.comparison, c.comparison) << c.text;
    EXPECT_EQ(p.operand2, c.op2) << c.text;
    EXPECT_EQ(p.index2, c.index2) << c.text;
    EXPECT_DOUBLE_EQ(p.value, c.value) << c.text;
    EXPECT_DOUBLE_EQ(p.tolerance, c.tolerance) << c.text;
    // When no written form is given, the line written must equal the text read.
    EXPECT_EQ(FileLine(e), Pad("IF") + " ( 0.000s): " + (c.written ? c.written : c.text)) << c.text;
  }
}

TEST_F(ProtTextTest, BreakAlertCondition) {
  ProtocolEvent* e = nullptr;
  int16_t level = 0;
  // An ELSIF can hold the Break alert too: operand 12 with a title and two button texts, and no
  // message.
  ASSERT_TRUE(Parse("ELSIF  ( 0.000s): Break \"Stop 'now'?\" \"Stop\" \"Go\"", e, level));
  const IfParams& p = Params_ProtBase<IfParams>(e);
  EXPECT_EQ(p.operand1, 12);
  EXPECT_STREQ(p.text, "Stop 'now'?");
  EXPECT_STREQ(p.buttonText1, "Stop");
  EXPECT_STREQ(p.buttonText2, "Go");
  EXPECT_TRUE(Notebook().empty());

  ProtocolEvent* w = AddEvent(Protocol_ProtBase, If_EventKind);
  IfParams& q = Params_ProtBase<IfParams>(w);
  q.operand1 = 12;
  Assign_Strings(q.text, "Say \"hi\"");
  // Double quotes in the title are written as single quotes, and missing button texts default to
  // Break and Continue.
  EXPECT_EQ(FileLine(w), Pad("IF") + " ( 0.000s): Break \"Say 'hi'\" \"Break\" \"Continue\"");

  // A quote inside a parsed title is kept, the buttons take their defaults, and a warning is
  // noted.
  ASSERT_TRUE(Parse("IF  ( 0.000s): Break \"a\"b\"", e, level));
  const IfParams& r = Params_ProtBase<IfParams>(e);
  EXPECT_STREQ(r.text, "a\"b");
  EXPECT_STREQ(r.buttonText1, "Break");
  EXPECT_STREQ(r.buttonText2, "Continue");
  std::vector<std::string> lines = Notebook();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Protocol Event Warning: Title text must not contain double quotes.");
}

TEST_F(ProtTextTest, SimpleKindsRoundTrip) {
  struct Case {
    const char* written;
    const char* readBack;  // NULL: the same
  };
  // The unknown Break scope text "illegal" reads back as "protocol". A GOTO_MARK name may hold
  // quotes, and a Chain keeps ", return".
  const Case cases[] = {
      {": protocol", nullptr}, {": repeat", nullptr}, {": if", nullptr}, {": illegal", ": protocol"},
      {": UNDEFINED", nullptr}, {": \"a \"b\" c\"", nullptr}, {": \"Sub\", return", nullptr},
      {": \"Sub\"", nullptr},
  };
  const EventKind kinds[] = {Break_EventKind, Break_EventKind, Break_EventKind, Break_EventKind,
                             Goto_EventKind,  GotoMark_EventKind, Chain_EventKind, Chain_EventKind};
  for (size_t i = 0; i < std::size(cases); ++i) {
    ProtocolEvent proto{};
    proto.kind = kinds[i];
    // Fills kindName, which gives the name field of the line.
    EventToString_ProtASCII(&proto);
    std::string line = Pad(proto.kindName) + " ( 1.000s)" + cases[i].written;
    ProtocolEvent* e = nullptr;
    int16_t level = 0;
    ASSERT_TRUE(Parse(line, e, level)) << line;
    EXPECT_EQ(FileLine(e), Pad(proto.kindName) + " ( 1.000s)" +
                               (cases[i].readBack ? cases[i].readBack : cases[i].written));
  }
  ProtocolEvent* c = AddEvent(Protocol_ProtBase, Chain_EventKind);
  Params_ProtBase<ChainParams>(c).returns = true;
  // A Chain with no protocol name is written as UNDEFINED, without ", return".
  EXPECT_EQ(FileLine(c), Pad("Chain") + " ( 0.000s): UNDEFINED");
}

TEST_F(ProtTextTest, OlderFormatConversion) {
  char line[256] = "Beep";
  // The older form is brought to the current layout: the name is padded to 18 columns and a zero
  // delay is added.
  ConvertToQZNext_13(line);
  EXPECT_EQ(std::string(line), "Beep" + std::string(14, ' ') + "(0.000s):");
  ProtocolEvent* e = nullptr;
  int16_t level = 0;
  // With the last argument set, the line is parsed in the older form, so a bare name or "REPEAT:
  // ..." gives an event.
  ASSERT_TRUE(Parse("Beep", e, level, 2, true));
  EXPECT_EQ(e->kind, Beep_EventKind);
  EXPECT_EQ(e->delay, 0.0);
  ASSERT_TRUE(Parse("REPEAT: 3 x 1s", e, level, 2, true));
  EXPECT_EQ(Params_ProtBase<RepeatParams>(e).count, 3);
  // A name of 17 characters leaves one blank before "(": no event.
  EXPECT_FALSE(Parse("ABCDEFGHIJKLMNOPQ: x", e, level, 2, true));
}

TEST_F(ProtTextTest, HelpersOfTheLineLayout) {
  char line[256] = "";
  int32_t count = 0;
  // The first call opens with ": " and later calls join with ", ". The quoted form wraps the item
  // in quotes and adds a blank.
  AddCommaAndConcat_6(line, "Store", count, false);
  AddCommaAndConcat_6(line, "Close", count, false);
  EXPECT_STREQ(line, ": Store, Close");
  line[0] = 0;
  count = 0;
  AddCommaAndConcat_6(line, "a b", count, true);
  EXPECT_STREQ(line, ": \"a b\" ");
  Assign_Strings(line, "x, ");
  // Removes the trailing ", ".
  StripComma_5(line);
  EXPECT_STREQ(line, "x");
  line[0] = 0;
  // Index 0 is named Value-1.
  AppendValueName_3(0, line, true);
  EXPECT_STREQ(line, "Value-1");

  Assign_Strings(line, "ABC  INFOON");
  int32_t pos = 3;
  // From position 3 the blanks are passed, INF matches at 5 to 7, and pos ends at 8. A mismatch
  // leaves pos where it was.
  EXPECT_TRUE(DoesMatch_ProtEncode(pos, "INF", line));
  EXPECT_EQ(pos, 8);
  pos = 0;
  EXPECT_FALSE(DoesMatch_ProtEncode(pos, "ABD", line));
  EXPECT_EQ(pos, 0);
  Assign_Strings(line, "2s), next");
  pos = 0;
  // Skips past "2s)," and the blank to the start of "next" at 5.
  Skip_7(pos, line);
  EXPECT_EQ(pos, 5);

  char a[32] = "a", b[32] = "b", c[32] = "c";
  // Splits at each quote-blank-quote into the three outputs.
  SplitString_9("m\" \"x\" \"y", a, b, c);
  EXPECT_STREQ(a, "m");
  EXPECT_STREQ(b, "x");
  EXPECT_STREQ(c, "y");
}

// Lines of random bytes and cut-off pieces of valid lines: every call
// returns, and nothing is read past the line (the tests run under the
// address sanitizer's build too).
TEST_F(ProtTextTest, ArbitraryLinesNeverCrash) {
  const char* seeds[] = {"IF  ( 0.000s): ABS( Value-2 ) < 1.5 +/- 3",
                         "REPEAT  ( 0.000s): 5 x 1.000s, inc.-500.0ms",
                         "Wait  (1s): Key = \"^",
                         "IF  (1): BatchComm contains not \"",
                         "Chain  (: \"abc",
                         "ELSIF  (2k): Break \"\"\"\"\"\"",
                         "GOTO  (1)"};
  // A fixed seed, so each run parses the same 3000 lines.
  std::srand(58);
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    // Even rounds cut a seed to a random length, from empty to whole. Odd rounds build up to 299
    // bytes from 1 to 255, so no zero byte ends the line early.
    if (round % 2 == 0) {
      std::string seed = seeds[round % std::size(seeds)];
      line = seed.substr(0, size_t(std::rand()) % (seed.size() + 1));
    } else {
      int n = std::rand() % 300;
      for (int i = 0; i < n; ++i) line.push_back(char(1 + std::rand() % 255));
    }
    ProtocolEvent* e = nullptr;
    // A random starting level of 0 to 2, and the older form every seventh round.
    int16_t level = int16_t(std::rand() % 3);
    Parse(line, e, level, 2, round % 7 == 0);
    char out[256];
    DecodeEvent_ProtDecode(e, 1, e->level, out, true);
    if (round % 100 == 0) {
      // Keep the protocol small.
      while (Entries_Tree(Protocol_ProtBase) > 0) {
        void* r = Get_Tree(Protocol_ProtBase, 1);
        Delete_Tree(ProtocolTree_ProtBase, r);
      }
    }
  }
  // Drains the messages that the bad lines left.
  Notebook();
  SUCCEED();
}

}  // namespace
