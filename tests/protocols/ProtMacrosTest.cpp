// Value and SetDAC execution, time texts and refused macro texts.
#include <cmath>
#include <cstring>

#include "ItemsFixture.h"
#include "ProtFixture.h"
#include "core/Decode.h"
#include "core/Encode.h"
#include "platform/PModal.h"
#include "state/StimBase.h"
#include "protocols/ProtMacros.h"
#include "state/Setup.h"

namespace {

// Outputs of the four fake DAC channels. Both hooks index this array by channel & 3, so channel 5
// uses entry 1 and no channel number reaches past the array.
double dacOut[4] = {};
// Set by the fake SetDac on each write. A test that clears it can then tell a refused SetDAC,
// where the flag stays false, from one that wrote the same value again.
bool dacSet = false;
// Read hook installed as DacOutput_ProtMacros. It ignores its flag and returns the stored value,
// which SetDAC operations take as their starting point.
double Dac(int32_t ch, bool) { return dacOut[ch & 3]; }
void SetDac(int32_t ch, double v, bool) {
  dacOut[ch & 3] = v;
  dacSet = true;
}

class ProtMacrosTest : public ProtFixture {
 protected:
  void SetUp() override {
    ProtFixture::SetUp();
    InitModule_ProtMacros();
    // Copies all kValues_Setup values, which TearDown writes back, so one test's results never
    // become the next test's start values.
    std::memcpy(savedValues, Settings_Setup.Value, sizeof savedValues);
    savedUser = Settings_Setup.UserParam[0].Value;
    DacOutput_ProtMacros = Dac;
    SetDac_ProtMacros = SetDac;
    // Cleared after the hooks are swapped, so each test starts with all channels at 0 and no write
    // seen.
    std::memset(dacOut, 0, sizeof dacOut);
    dacSet = false;
  }
  void TearDown() override {
    std::memcpy(Settings_Setup.Value, savedValues, sizeof savedValues);
    Settings_Setup.UserParam[0].Value = savedUser;
    DacOutput_ProtMacros = savedDac;
    SetDac_ProtMacros = savedSet;
    ProtFixture::TearDown();
  }
  double savedValues[kValues_Setup] = {};
  double savedUser = 0;
  // These initializers run when the fixture object is built, before SetUp replaces the hooks. They
  // therefore hold the module's own hooks for TearDown to restore.
  double (*savedDac)(int32_t, bool) = DacOutput_ProtMacros;
  void (*savedSet)(int32_t, double, bool) = SetDac_ProtMacros;
};

// A time text needs two digits in each of hours, minutes and seconds, with an optional fraction.
// 12:34:56 gives 12 x 3600 + 34 x 60 + 56 = 45296 s. One-digit fields, a leading space and an
// empty text are all refused.
TEST_F(ProtMacrosTest, TimeTexts) {
  const struct {
    const char* text;
    bool ok;
    double seconds;
  } cases[] = {{"12:34:56", true, 45296}, {"12:34:56.789", true, 45296.789}, {"12:34:5", false, 0}, {"12:3", false, 0},
               {" 2:34:56", false, 0}, {"", false, 0}};
  for (const auto& c : cases) {
    // Starts at -1, so a call that reports success without writing its result fails the
    // near-check.
    double s = -1;
    EXPECT_EQ(TimeToValue_ProtMacros(StrIn::C(c.text), 0, s), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(s, c.seconds, 1e-9) << c.text;
    }
  }
}

// Each case writes Value[0] through target 11 and applies one operation code. The table shows: 0
// replaces (2, 5 -> 5); 1 adds; 2 subtracts; 3 multiplies; 4 divides (2 / 4 = 0.5); 6 leaves the
// value unchanged. Code 5 takes the remainder with the sign of the start value (-7, 3 -> -1) and
// gives 0 for the operands 0, 0.5 and 1e300.
TEST_F(ProtMacrosTest, ValueOperations) {
  const struct {
    double start;
    uint8_t operation;
    double operand;
    double result;
  } cases[] = {{7, 5, 3, 1},      {7, 5, 0.5, 0},   {-7, 5, 3, -1},  {7, 5, 0, 0},  {7, 5, 1e300, 0},
               {2, 0, 5, 5},      {2, 1, 5, 7},     {2, 2, 5, -3},   {2, 3, 5, 10}, {2, 4, 4, 0.5},
               {2, 6, 9, 2}};
  for (const auto& c : cases) {
    ValueParams p{};
    p.target = 11;
    p.operation = c.operation;
    p.operand = c.operand;
    Settings_Setup.Value[0] = c.start;
    EXPECT_TRUE(ExecuteValueEvent_ProtMacros(p));
    EXPECT_EQ(Settings_Setup.Value[0], c.result) << int(c.operation) << " " << c.operand;
  }
  ValueParams div{};
  // Target 0 addresses UserParam[0]. The operand is left at its zero default, so dividing 1 by 0
  // stores infinity rather than failing.
  div.target = 0;
  div.operation = 4;
  Settings_Setup.UserParam[0].Value = 1;
  EXPECT_TRUE(ExecuteValueEvent_ProtMacros(div));
  EXPECT_TRUE(std::isinf(Settings_Setup.UserParam[0].Value));

  // A NaN operand is stored as it is.
  ValueParams nan{};
  nan.target = 11;
  nan.operation = 1;
  nan.operand = NAN;
  Settings_Setup.Value[0] = 1;
  EXPECT_TRUE(ExecuteValueEvent_ProtMacros(nan));
  EXPECT_TRUE(std::isnan(Settings_Setup.Value[0]));

  ValueParams bad{};
  // Target 10 addresses neither Value nor UserParam, so the call fails and writes exactly one
  // notebook line naming the illegal index.
  bad.target = 10;
  Notebook();
  EXPECT_FALSE(ExecuteValueEvent_ProtMacros(bad));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Failed - SET Value: illegal target index."});
}

TEST_F(ProtMacrosTest, SetDacStartsFromThePresentOutputAndRefusesNaN) {
  // Operation 0 sets channel 1 to 0.5. Operation 1 then adds 0.25 to the value read back through
  // the Dac hook, giving 0.75. A NaN operand is refused before any write, so dacSet stays false
  // and the output keeps 0.75.
  SetDacParams p{};
  p.dacChannel = 1;
  p.operation = 0;
  p.operand = 0.5;
  EXPECT_TRUE(ExecuteSetDacEvent_ProtMacros(p));
  p.operation = 1;
  p.operand = 0.25;
  EXPECT_TRUE(ExecuteSetDacEvent_ProtMacros(p));
  EXPECT_EQ(dacOut[1], 0.75);
  dacSet = false;
  p.operation = 2;
  p.operand = NAN;
  Notebook();
  EXPECT_FALSE(ExecuteSetDacEvent_ProtMacros(p));
  EXPECT_FALSE(dacSet);
  EXPECT_EQ(dacOut[1], 0.75);
  EXPECT_EQ(Notebook(), std::vector<std::string>{"SetDAC: value is not a number."});
}

// CheckGetValue_ProtMacros accepts both parameter kinds and corrects an operand index that is out
// of range for the operation: 40 becomes 0 for the Value operation, and 20 becomes 15 for the
// SetDAC one. For operation 25 it checks the operand text instead: an unknown name fails and
// leaves a message, while 2*3 passes.
TEST_F(ProtMacrosTest, OperandChecksOnEachKindsOwnFields) {
  char message[128] = "";
  ValueParams v{};
  v.operation = 19;  // MUL protocol value
  v.operandIndex = 40;
  EXPECT_TRUE(CheckGetValue_ProtMacros(v, message));
  EXPECT_EQ(v.operandIndex, 0);
  SetDacParams d{};
  d.operation = 22;  // DEC analysis function
  d.operandIndex = 20;
  EXPECT_TRUE(CheckGetValue_ProtMacros(d, message));
  EXPECT_EQ(d.operandIndex, 15);
  d.operation = 25;
  std::strcpy(d.operandText, "nosuchname*2");
  EXPECT_FALSE(CheckGetValue_ProtMacros(d, message));
  EXPECT_STRNE(message, "");
  std::strcpy(d.operandText, "2*3");
  EXPECT_TRUE(CheckGetValue_ProtMacros(d, message));
}

// Operation 28 offers the choice written in the operand text and stores the number of the pressed
// button. Stop is the third of Yes, No, Stop, so Value[1] (target 12) becomes 3, and the target
// field itself is left as it was.
TEST_F(ProtMacrosTest, InputChoiceSetsTheButtonNumber) {
  ValueParams p{};
  p.target = 12;
  p.operation = 28;
  std::strcpy(p.operandText, "2|Continue?|Yes|No|Stop");
  QueueButton_PModal("Stop");
  EXPECT_TRUE(ExecuteValueEvent_ProtMacros(p));
  EXPECT_EQ(Settings_Setup.Value[1], 3.0);
  EXPECT_EQ(p.target, 12);
}

using namespace items_test;

// The number at the end of a copy line.
double LineNumber(const std::string& line) {
  double v = NAN;
  // When the line has no space, find returns npos and npos + 1 wraps to 0, so the whole line is
  // read as the number.
  const std::string number = line.substr(line.find(' ') + 1);
  Engineering_Encode(StrIn::C(number.c_str()), v);
  return v;
}

// Installed puts the test items in place, and the byte item is turned into a pane, so its text is
// the pane title. A string item read with parseTime gives seconds (12:34:56 -> 45296). Read
// without parseTime it counts as text with the value NaN. Button and missing items fail and fill
// the error text instead of the item text.
TEST_F(ProtMacrosTest, ItemValuesByKindAndValueType) {
  Installed in;
  in.d.items[kByte].kind = Pane_ItemKind;
  std::strcpy(in.d.items[kByte].text, "Pane title");
  const struct {
    const char* reference;
    bool parseTime;
    bool ok;
    bool isNumber;
    double value;
    const char* text;  // item text, or the error text when not ok
  } cases[] = {
      {"Test.Real", false, true, true, 0.05, "shown"},
      {"Test.Float", false, true, true, 1.5, "shown"},
      {"Test.Long", false, true, true, -12, "shown"},
      {"Test.Short", false, true, true, 300, "shown"},
      {"Test.Set", false, true, true, 32769, "shown"},
      {"Test.Bool", false, true, true, 1, "shown"},
      {"Test.Byte", false, true, true, 200, "Pane title"},
      {"Test.String", true, true, true, 45296, "12:34:56"},
      {"Test.String", false, true, false, NAN, "12:34:56"},
      {"Test.Secret", true, true, false, NAN, "hidden"},
      {"Test.Button", false, false, false, NAN, " ## Error: illegal Item Kind ## "},
      {"Test.Missing", false, false, false, NAN, " ## Error: source item not found ## "},
  };
  for (const auto& c : cases) {
    // The -1 value and empty buffers make it visible when a call leaves one of its outputs
    // untouched.
    double v = -1;
    bool isNumber = false;
    char text[80] = "", error[80] = "";
    EXPECT_EQ(GetItemValue_ProtMacros(StrIn::C(c.reference), false, c.parseTime, v, isNumber, text, error), c.ok)
        << c.reference;
    EXPECT_STREQ(c.ok ? text : error, c.text) << c.reference;
    if (!c.ok) continue;
    EXPECT_EQ(isNumber, c.isNumber) << c.reference;
    if (c.isNumber) {
      EXPECT_NEAR(v, c.value, 1e-6) << c.reference;
    } else {
      EXPECT_TRUE(std::isnan(v)) << c.reference;
    }
  }
  // A menu item that is not enabled counts 0; its text is the menu's.
  {
    double m = -1;
    bool n = false;
    char tx[80] = "x", er[80] = "";
    // The second argument decides how the menu item is reported. False gives a number, 0 because
    // the item is not enabled; true gives text and clears isNumber.
    EXPECT_TRUE(GetItemValue_ProtMacros("@ Menu Item", false, false, m, n, tx, er));
    EXPECT_TRUE(n);
    EXPECT_EQ(m, 0.0);
    EXPECT_TRUE(GetItemValue_ProtMacros("@ Menu Item", true, false, m, n, tx, er));
    EXPECT_FALSE(n);
  }
  // An engineering number in a string item; a closed dialog names nothing.
  std::strcpy(in.d.string, "2.5m");
  double v = 0;
  bool isNumber = false;
  char text[80] = "", error[80] = "";
  EXPECT_TRUE(GetItemValue_ProtMacros("Test.String", false, true, v, isNumber, text, error));
  EXPECT_NEAR(v, 0.0025, 1e-12);
  // Once the dialog record is closed, an item that was found above gives the same error as a
  // missing item.
  in.d.record.open = false;
  EXPECT_FALSE(GetItemValue_ProtMacros("Test.Real", false, false, v, isNumber, text, error));
  EXPECT_STREQ(error, " ## Error: source item not found ## ");
}

// PrepareCopyValue_ProtMacros builds an "item number" line from the copy item, the copy mode and
// the value t. Per the table, mode 1 copies, mode 2 adds to the item's value and mode 3 multiplies
// it. The result is limited to the item's type, so a short plus 1e300 gives 2147483647. String
// items accept only mode 1 and take t unscaled. Set and bool items, and mode 4, are refused.
TEST_F(ProtMacrosTest, CopyLinesByItemAndMode) {
  Installed in;
  const struct {
    const char* item;
    uint8_t mode;
    double t;
    bool ok;
    const char* text;  // the line's item part, or the error text
    double number;     // the number of the line
  } cases[] = {
      {"Test.Real", 1, 0.05, true, "Test.Real", 50},      // display factor 1000
      {"Test.Real", 2, 0.05, true, "Test.Real", 100},     // (0.05 + 0.05) x 1000
      {"Test.Long", 3, 2.4, true, "Test.Long", -29},      // 2.4 x -12, rounded
      {"Test.Short", 2, 1e300, true, "Test.Short", 2147483647},
      {"Test.String", 1, 0.25, true, "Test.String", 0.25},
      {"Test.String", 2, 0.25, false, " ## Error: only \"copy to\" this item allowed (string type) ## ", 0},
      {"Test.Set", 1, 1, false, " ## Error: illegal Pointer Kind ## ", 0},
      {"Test.Bool", 1, 1, false, " ## Error: illegal Pointer Kind ## ", 0},
      {"Test.Button", 1, 1, false, " ## Error: illegal Item Kind ## ", 0},
      {"Test.Missing", 1, 1, false, " ## Error: target item not found ## ", 0},
      {"Test.Real", 4, 1, false, " ## Error: illegal operation ## ", 0},
      {"@ Menu Item", 2, 1, false, " ## Error: illegal operation ## ", 0},
  };
  for (const auto& c : cases) {
    ValueParams p{};
    std::strcpy(p.copyItem, c.item);
    p.copyMode = c.mode;
    char line[160] = "";
    EXPECT_EQ(PrepareCopyValue_ProtMacros(p, c.t, line), c.ok) << c.item << " " << int(c.mode);
    if (!c.ok) {
      EXPECT_STREQ(line, c.text) << c.item;
      continue;
    }
    const std::string l(line);
    EXPECT_EQ(l.substr(0, l.find(' ')), c.text);
    // The tolerance is relative to the expected number, so 2147483647 may be off by about 2147 and
    // 0.25 by 2.5e-7.
    EXPECT_NEAR(LineNumber(l), c.number, 1e-6 * std::fabs(c.number)) << l;
  }
  // Mode 1 on a menu item writes a check word instead of a number: t = 1 gives checked and t =
  // 0.0005 gives unchecked.
  ValueParams menu{};
  std::strcpy(menu.copyItem, "@ Menu Item");
  menu.copyMode = 1;
  char line[160] = "";
  EXPECT_TRUE(PrepareCopyValue_ProtMacros(menu, 1, line));
  EXPECT_STREQ(line, "@ Menu Item checked");
  EXPECT_TRUE(PrepareCopyValue_ProtMacros(menu, 0.0005, line));
  EXPECT_STREQ(line, "@ Menu Item unchecked");
}

// Operation 6 keeps Value[0] at 0.05, and that value is copied to the real item through the
// player, giving 50. With WriteEvents on, a successful playback logs the played line behind
// padding, and a failed one logs it behind "Failed - ".
TEST_F(ProtMacrosTest, ValueCopiesToTheItemThroughThePlayerAndLogs) {
  Installed in;
  Settings_Setup.WriteEvents = true;
  ValueParams p{};
  p.target = 11;
  p.operation = 6;  // keep
  std::strcpy(p.copyItem, "Test.Real");
  p.copyMode = 1;
  Settings_Setup.Value[0] = 0.05;
  Notebook();
  EXPECT_TRUE(ExecuteValueEvent_ProtMacros(p));
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(LineNumber(played[0]), 50);
  EXPECT_EQ(Notebook(), std::vector<std::string>{"       SET Value: " + played[0]});

  // result is what the player returns. False makes the playback report failure, while the line is
  // still recorded in played.
  result = false;  // the playback fails
  EXPECT_FALSE(ExecuteValueEvent_ProtMacros(p));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Failed - SET Value: " + played[1]});

  // Mode 2 on a string item is refused before any playback. played keeps its two lines, and the
  // error appears twice, once as the alert and once as the log line.
  std::strcpy(p.copyItem, "Test.String");
  p.copyMode = 2;
  EXPECT_FALSE(ExecuteValueEvent_ProtMacros(p));
  const std::string error = " ## Error: only \"copy to\" this item allowed (string type) ## ";
  EXPECT_EQ(Notebook(), (std::vector<std::string>{error, error}));  // alert and log line
  EXPECT_EQ(played.size(), 2u);
}

// Operation 8 adds the item's value: 10 + (-12) from Test.Long gives -2. The log names the item
// and shows the value as Engineering_Decode formats it. An unknown item fails with the source
// error.
TEST_F(ProtMacrosTest, ItemOperationsReadTheItemAndLog) {
  Installed in;
  Settings_Setup.WriteEvents = true;
  ValueParams p{};
  p.target = 11;
  Settings_Setup.Value[0] = 10;
  p.operation = 8;  // INC by the item
  std::strcpy(p.operandText, "Test.Long");
  Notebook();
  EXPECT_TRUE(ExecuteValueEvent_ProtMacros(p));
  EXPECT_EQ(Settings_Setup.Value[0], -2);
  char number[40] = "";
  Engineering_Decode(-2, number, 12);
  EXPECT_EQ(Notebook(), std::vector<std::string>{std::string("       GET Value: Test.Long = ") + number});
  std::strcpy(p.operandText, "Test.Gone");
  EXPECT_FALSE(ExecuteValueEvent_ProtMacros(p));
  EXPECT_EQ(Notebook(), std::vector<std::string>{" ## Error: source item not found ## "});
  // SetDAC multiplies by a string item that holds a time.
  SetDacParams d{};
  d.dacChannel = 2;
  dacOut[2] = 2;
  // Operation 8 reads the string item as a time, 45296 s, so channel 2 goes from 2 to 90592.
  d.operation = 8;
  std::strcpy(d.operandText, "Test.String");
  EXPECT_TRUE(ExecuteSetDacEvent_ProtMacros(d));
  EXPECT_EQ(dacOut[2], 2 * 45296.0);
}

// A bracketed ICON reference is replaced by the item's text, and the keyword matches in either
// case. Before the items are installed, the reference stays in the output and one error line is
// written. An empty text leaves the output unchanged.
TEST_F(ProtMacrosTest, CommentTakesTheItemText) {
  char out[81] = "";
  InterpretAndAssignComment_ProtMacros("Cell [ICON Test.String] ok", out);
  EXPECT_STREQ(out, "Cell [ICON Test.String] ok");  // nothing resolves yet
  EXPECT_EQ(Notebook(), std::vector<std::string>{" ## Error: source item not found ## "});
  Installed in;
  InterpretAndAssignComment_ProtMacros("Cell [icon Test.String] ok", out);
  EXPECT_STREQ(out, "Cell 12:34:56 ok");
  std::strcpy(out, "kept");
  InterpretAndAssignComment_ProtMacros("", out);
  EXPECT_STREQ(out, "kept");
}

// Macro texts are played through the PlayMacro_ProtMacros hook. State_StimBase.MacroExecuting is
// set during the playback and cleared afterwards, and the call returns the playback's result.
TEST_F(ProtMacrosTest, MacroTextsPlayWithTheProtocolMacroFlag) {
  Notebook();
  EXPECT_FALSE(ExecuteMacroText_ProtMacros("Beep 3"));  // no macro language yet
  EXPECT_EQ(Notebook(), std::vector<std::string>{" ## Error in Command text: Beep 3 ## "});
  EXPECT_FALSE(State_StimBase.MacroExecuting);

  Installed in;
  // The replacement hook records the flag as seen from inside the playback, then passes the text
  // on to the fixture's Play.
  PlayMacro_ProtMacros = [](StrIn text) {
    flagWhilePlaying = State_StimBase.MacroExecuting;
    return Play(text);
  };
  EXPECT_TRUE(ExecuteMacroText_ProtMacros("Osci Wipe"));
  EXPECT_TRUE(flagWhilePlaying);
  EXPECT_FALSE(State_StimBase.MacroExecuting);
  EXPECT_EQ(waits, 1);
  result = false;
  EXPECT_FALSE(ExecuteMacroText_ProtMacros("Osci Wipe"));  // the playback's result
  // With playing set, the call does not wait and returns true, so waits stays at 2, one for each
  // of the two calls made while nothing was playing.
  playing = true;  // a playback runs already: no waiting, TRUE at once
  EXPECT_TRUE(ExecuteMacroText_ProtMacros("Osci Wipe"));
  EXPECT_EQ(waits, 2);
  // A text the player rejects still fails while playing, and the failure is logged.
  EXPECT_FALSE(ExecuteMacroText_ProtMacros("bad text"));
  EXPECT_EQ(Notebook(), std::vector<std::string>{" ## Error in Command text: bad text ## "});
  EXPECT_TRUE(CheckMacroText_ProtMacros("bad"));  // while playing nothing is tested
  playing = false;
  // When nothing is playing the text is checked: an unknown item name fails and an installed one
  // passes.
  EXPECT_FALSE(CheckMacroText_ProtMacros("Test.Nothing"));
  EXPECT_TRUE(CheckMacroText_ProtMacros("Test.Real"));
}

}  // namespace
