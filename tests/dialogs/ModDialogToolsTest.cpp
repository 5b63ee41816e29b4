/*
 * Tests the dialog tools: turning item values into text and typed text back into values, editing
 * items in place, storing an item's value in a macro record (absolute or as a change), preparing
 * each item kind when a dialog opens, saving and restoring the current-dialog state, walking the
 * dialog list, guarded execution, rectangle scaling and key-log lines. The fixture swaps the text
 * layer's line editor, read-again and rendition hooks for the scripted and counting functions
 * below, and installs a global event filter that TearDown restores. Edit loads a key script and
 * calls DoEditText_ModDialogTools. ScriptedEdit plays that script through the request's filter and
 * hands back the key that ended it. SetUp resets every shared counter, so no test depends on
 * another having run.
 */
#include "dialogs/ModDialogTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DialogFixture.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "platform/PDraw.h"

namespace {

// ---- a scripted line editor ---------------------------------------------------------------

struct Key {
  // A key as the scripted editor receives it: a key kind, and for Character_KeyKind its character
  // code.
  uint8_t kind;
  uint8_t character;
};

// The keys the next Edit call plays; Edit replaces it and SetUp clears it.
std::vector<Key> script;
// Filled only by ScriptedEdit, so a secret edit shows here what the filter passed on, not what was
// typed.
std::string editorSaw;  // the characters the editor received after the filter
// Counts calls of the text layer's readAgain hook; the Tab ending is expected to cause exactly
// one.
int readAgainCalls = 0;
int renditionCalls = 0;

// Takes the place of the line editor. Each key first goes through r.filter, which may change its
// kind or character or mark it Consumed. Printable characters then build r.text and backspaces
// shorten it. The first other key is returned through endKind and endChar.
void ScriptedEdit(LineEditRequest& r, uint8_t& endKind, uint8_t& endChar) {
  // The first typed character replaces the text shown in the field instead of extending it; a
  // script that holds only an ending key leaves r.text as it was.
  bool fresh = true;
  for (Key k : script) {
    uint8_t kind = k.kind, ch = k.character, mods = 0;
    r.filter(kind, ch, mods);
    if (kind == Consumed_KeyKind) continue;
    // Return (13), Tab (9), Escape (27) and Backspace (8) are not text: they go on to the
    // backspace branch or end the edit.
    if (kind == Character_KeyKind && ch != 13 && ch != 9 && ch != 27 && ch != 8) {
      if (fresh) r.text[0] = 0;
      fresh = false;
      size_t n = std::strlen(r.text);
      // A character is stored only while the text is shorter than both maxChars and high; a
      // character that does not fit is dropped, yet it still counts in editorSaw.
      if (int32_t(n) < r.maxChars && int32_t(n) < r.high) {
        r.text[n] = char(ch);
        r.text[n + 1] = 0;
      }
      editorSaw += char(ch);
      continue;
    }
    // A backspace may come as its own kind or as character 8; both drop the last character, and an
    // empty text stays empty.
    if (kind == Backspace_KeyKind || (kind == Character_KeyKind && ch == 8)) {
      size_t n = std::strlen(r.text);
      if (n > 0) r.text[n - 1] = 0;
      continue;
    }
    // Any other key (Return, Enter, Tab, Escape, a mouse click, a cursor key) ends the edit;
    // whether the text is taken is decided from endKind and endChar by the code under test.
    endKind = kind;
    endChar = ch;
    return;
  }
  // A script that runs out without an ending key ends as Escape, so its edit is abandoned.
  endKind = Character_KeyKind;
  endChar = 27;
}

void CountReadAgain(Terminal*) { ++readAgainCalls; }
// Only rendition 1 is counted; the editing test expects this count to match the six filter calls
// for "fuzzy" plus Return.
void CountRendition(Terminal*, int32_t rendition) {
  if (rendition == 1) ++renditionCalls;
}

// One character key per letter of text, then the ending key.
std::vector<Key> Typed(const std::string& text, Key end) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key{Character_KeyKind, uint8_t(c)});
  keys.push_back(end);
  return keys;
}

constexpr Key kReturn{Character_KeyKind, 13};
constexpr Key kEscape{Character_KeyKind, 27};
constexpr Key kTab{Character_KeyKind, 9};

// The global filter: swallows the letter 'z' and notes the dialog it saw.
DialogRecord* filterDialog = nullptr;
int filterCalls = 0;
// Stands in for the global user event filter. It keeps the dialog it was given only when that
// dialog is the current one and the call is not a waiting one, otherwise it stores nullptr, so the
// last call decides what the test sees.
void TestFilter(Terminal*, DialogRecord* dialog, uint8_t& kind, uint8_t& character, uint8_t&, bool wait) {
  ++filterCalls;
  filterDialog = DialogPtr_ModDialog == dialog && !wait ? dialog : nullptr;
  if (kind == Character_KeyKind && character == 'z') kind = Consumed_KeyKind;
}

class ModDialogToolsTest : public DialogFixture {
 protected:
  // The hooks are installed before Prepare so that the dialog is built with them in place; the old
  // filter is kept in savedFilter for TearDown.
  void SetUp() override {
    DialogFixture::SetUp();
    script.clear();
    editorSaw.clear();
    readAgainCalls = renditionCalls = filterCalls = 0;
    filterDialog = nullptr;
    TextLayer_ModDialogTools.lineEdit = ScriptedEdit;
    TextLayer_ModDialogTools.readAgain = CountReadAgain;
    TextLayer_ModDialogTools.setRendition = CountRendition;
    savedFilter = UserEventFilter_ModDialogTools;
    UserEventFilter_ModDialogTools = TestFilter;
    ASSERT_TRUE(Prepare(dialog, items, "Tools"));
    // With CombinedNames_MacEnv off, StoreItemValue writes this name as the macro target.
    Assign_Strings(dialog.idName, "E");
  }
  // The filter goes back before the base fixture tears the dialog down.
  void TearDown() override {
    UserEventFilter_ModDialogTools = savedFilter;
    DialogFixture::TearDown();
  }

  // Defines item i as a number item and opens the dialog.
  void NumberItem(int i, ItemKind kind, const char* unit, uint8_t mode, ValueType type, int16_t length, int16_t digits,
                  double scale, uint8_t zeroText, uint8_t alignment = Left_Alignment) {
    // The dialog is not opened here: tests call Open themselves, and the conversion test calls
    // this again on an open dialog and then runs InitializeItemProcs so that the new mode and type
    // take effect. The range of -1e9 to 1e9 is wide enough that no test value is clamped; tests
    // that need clamping set minimum and maximum afterwards.
    FillTextField_ModDialogUt(dialog, i, kind, StrIn::C(("n" + std::to_string(i)).c_str()), true, "", 0, 20, 80, 20);
    FillDragField_ModDialogUt(dialog, i, StrIn::C(unit), mode, type, length, digits, 1, -1e9, 1e9, scale, false,
                              zeroText);
    Item(i).alignment = alignment;
  }

  // isString picks the plain-text path instead of parsing a number or a boolean. The result tells
  // whether the edit was taken: true for Return, Enter, a mouse click or Tab, false for Escape or
  // a cursor key.
  bool Edit(int i, std::vector<Key> keys, bool isString = false) {
    script = std::move(keys);
    return DoEditText_ModDialogTools(i, Item(i).rect, isString, false);
  }

  EventFilterProc savedFilter = nullptr;
};

// ---- values as text -----------------------------------------------------------------------

TEST_F(ModDialogToolsTest, NumbersBecomeTextWithUnitsAndZeroTexts) {
  struct Case {
    const char* unit;
    uint8_t mode;
    int16_t length, digits;
    double scale;
    uint8_t zeroText, alignment;
    double value;
    const char* text;
  } cases[] = {
      // fixed: a field of length - unit characters, then the unit
      {"mV", Fixed_NumberMode, 8, 2, 1, 0, Left_Alignment, 1.5, "  1.50mV"},
      {"mV", Fixed_NumberMode, 8, 2, 1, 0, Right_Alignment, 1.5, "1.50mV"},
      {"mV", Fixed_NumberMode, 8, 1, 1000, 0, Left_Alignment, -0.0705, " -70.5mV"},
      {" s", Fixed_NumberMode, 8, 3, 1, 0, Left_Alignment, 0.25, " 0.250 s"},
      // engineering: the prefix joins a unit that begins with a blank
      {" V", Engineering_NumberMode, 10, 8, 1, 0, Left_Alignment, 0.0000021, " 2.1000 \xB5V"},
      {" V", Engineering_NumberMode, 10, 8, 1, 0, Centre_Alignment, 0.0000021, "2.1000 \xB5V"},
      {" V", Engineering_NumberMode, 10, 8, 1, 0, Left_Alignment, 1.5, " 1.5000 V"},
      {" V", Engineering_NumberMode, 10, 8, 1, 0, Left_Alignment, 1e-25, " 0.0000 V"},
      {"A", Engineering_NumberMode, 10, 8, 1, 0, Left_Alignment, 2e-9, "  2.0000nA"},
      // zero texts: "Off" is padded in front by length - 2 blanks
      {"mV", Fixed_NumberMode, 8, 2, 1, 1, Left_Alignment, 0, "      Off"},
      {"mV", Fixed_NumberMode, 8, 2, 1, 1, Right_Alignment, 0, "Off"},
      {"mV", Fixed_NumberMode, 8, 2, 1, 2, Left_Alignment, 0, "---"},
      {"mV", Fixed_NumberMode, 8, 2, 1, 1, Left_Alignment, 0.5, "  0.50mV"},
      // texts that are not numbers get no unit
      {"mV", Fixed_NumberMode, 8, 2, 1, 0, Left_Alignment, INFINITY, "   INF"},
      {"mV", Fixed_NumberMode, 8, 2, 1, 0, Right_Alignment, NAN, "NAN"},
      // integer and scientific fields are digits wide
      {"pA", Integer_NumberMode, 8, 4, 1, 0, Left_Alignment, 3.6, "     4pA"},
      {"V", Scientific_NumberMode, 12, 10, 1, 0, Right_Alignment, 12345.678, "1.235E+04V"},
  };
  // The dialog is opened once; every case redefines item 1 and binds its own local v.
  Open(dialog);
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    NumberItem(1, Drag_ItemKind, c.unit, c.mode, LongReal_ValueType, c.length, c.digits, c.scale, c.zeroText,
               c.alignment);
    InitializeItemProcs_ModDialogTools(1);
    double v = c.value;
    FillProcField_ModDialogUt(dialog, 1, &v, nullptr, nullptr);
    // Worked case: a fixed field of length 8 with unit "mV" and two digits gives 1.5 a
    // six-character field "  1.50", then the unit. With scale 1000, -0.0705 becomes -70.5 before
    // formatting, " -70.5mV". Right alignment drops the leading blanks.
    ConvertToString_ModDialogTools(1);
    EXPECT_EQ(std::string(Item(1).text), c.text) << "case " << n;
  }
}

TEST_F(ModDialogToolsTest, IntegersBooleansAndOtherTypesBecomeText) {
  // Length 6 less the two unit characters leaves four: -42 becomes " -42pA".
  NumberItem(1, Drag_ItemKind, "pA", Integer_NumberMode, LongInt_ValueType, 6, 1, 1, 0);
  NumberItem(2, Drag_ItemKind, "", Integer_NumberMode, ShortInt_ValueType, 5, 1, 1, 0);
  NumberItem(3, Drag_ItemKind, "", Fixed_NumberMode, Byte_ValueType, 6, 1, 1, 0);
  NumberItem(4, Drag_ItemKind, "", Fixed_NumberMode, Boolean_ValueType, 3, 1, 1, 0);
  NumberItem(5, Drag_ItemKind, "", Fixed_NumberMode, Boolean_ValueType, 3, 5, 1, 0);
  NumberItem(6, Drag_ItemKind, "", Fixed_NumberMode, Set16_ValueType, 3, 5, 1, 0);
  // Although zeroText is 1, this integer item shows its zero as "    0", not as the zero text.
  NumberItem(7, Drag_ItemKind, "", Integer_NumberMode, ShortInt_ValueType, 5, 1, 1, 1);
  Open(dialog);
  int32_t l = -42;
  int16_t s = 1234, zero = 0;
  uint8_t b = 7, t = 1, f = 0;
  uint16_t set = 5;
  FillProcField_ModDialogUt(dialog, 1, &l, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 2, &s, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 3, &b, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 4, &t, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 5, &f, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 6, &set, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 7, &zero, nullptr, nullptr);
  // With digits 1 a boolean shows as one letter padded to the length, with digits 5 as the whole
  // word; a Set16 item gives an empty text.
  const char* expected[] = {" -42pA", " 1234", "   7.0", "  T", "FALSE", "", "    0"};
  for (int i = 1; i <= 7; ++i) {
    // "stale" proves that each conversion overwrites the text, including the Set16 case that
    // clears it.
    Assign_Strings(Item(i).text, "stale");
    ConvertToString_ModDialogTools(i);
    EXPECT_STREQ(Item(i).text, expected[i - 1]) << i;
  }
  // An item without a variable is not converted.
  Item(1).value = nullptr;
  // With no variable bound, ConvertToString_ModDialogTools leaves the text as it is.
  Assign_Strings(Item(1).text, "kept");
  ConvertToString_ModDialogTools(1);
  EXPECT_STREQ(Item(1).text, "kept");
}

// ---- editing in place ----------------------------------------------------------------------

TEST_F(ModDialogToolsTest, TypedWordsSetABooleanItem) {
  NumberItem(1, Drag_ItemKind, "", Fixed_NumberMode, Boolean_ValueType, 5, 5, 1, 0);
  Open(dialog);
  uint8_t flag = 0;
  FillProcField_ModDialogUt(dialog, 1, &flag, nullptr, nullptr);
  // The item first shows its current value, as it would before the user clicks into it.
  ConvertToString_ModDialogTools(1);

  // "high", "low", "True" and "  false" are all read: case does not matter and leading blanks are
  // skipped; Enter and a mouse click take the edit as Return does.
  EXPECT_TRUE(Edit(1, Typed("high", kReturn)));
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(ConversionOK_ModDialogTools);
  EXPECT_TRUE(Edit(1, Typed("low", kReturn)));
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(Edit(1, Typed("True", {Enter_KeyKind, 3})));
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(Edit(1, Typed("  false", {Mouse_KeyKind, 0})));
  EXPECT_EQ(flag, 0);

  // A word that is neither true nor false beeps once and leaves the flag alone, yet the edit still
  // counts as taken and only ConversionOK_ModDialogTools reports the failure.
  uint32_t beeps = SysBeepCount();
  flag = 1;
  EXPECT_TRUE(Edit(1, Typed("xyz", kReturn)));
  EXPECT_EQ(flag, 1);
  EXPECT_FALSE(ConversionOK_ModDialogTools);
  EXPECT_EQ(SysBeepCount(), beeps + 1);

  // Escape abandons the edit; so does any other ending key.
  EXPECT_FALSE(Edit(1, Typed("low", kEscape)));
  EXPECT_EQ(flag, 1);
  EXPECT_FALSE(Edit(1, Typed("low", {CursorUp_KeyKind, 0})));
  EXPECT_EQ(flag, 1);

  // Tab takes the edit and hands the Tab back to the terminal.
  EXPECT_TRUE(Edit(1, Typed("l", kTab)));
  // The Tab ending takes "l" as low and hands the Tab back through one readAgain call.
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(readAgainCalls, 1);
}

TEST_F(ModDialogToolsTest, TypedNumbersAreParsedWithUnitsPrefixesAndOff) {
  NumberItem(1, Drag_ItemKind, "mV", Fixed_NumberMode, LongReal_ValueType, 8, 1, 1000, 1);
  NumberItem(2, Drag_ItemKind, " V", Engineering_NumberMode, Real_ValueType, 10, 8, 1, 0);
  NumberItem(3, Drag_ItemKind, "", Integer_NumberMode, ShortInt_ValueType, 5, 1, 1, 0);
  Open(dialog);
  // The item's range is set after NumberItem so that "500" below is clamped.
  Item(1).minimum = -0.1;
  Item(1).maximum = 0.1;
  double v = 0.02;
  float r = 0;
  int16_t n = 0;
  FillProcField_ModDialogUt(dialog, 1, &v, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 2, &r, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 3, &n, nullptr, nullptr);
  for (int i = 1; i <= 3; ++i) ConvertToString_ModDialogTools(i);

  // The unit "mV" is recognised and the scale divides: -50 / 1000 = -0.05.
  EXPECT_TRUE(Edit(1, Typed("-50mV", kReturn)));
  EXPECT_DOUBLE_EQ(v, -0.05);
  EXPECT_TRUE(ConversionOK_ModDialogTools);
  // "oFf" matches the zero text whatever its case and stores 0.
  EXPECT_TRUE(Edit(1, Typed("oFf", kReturn)));
  EXPECT_EQ(v, 0);
  // A bare 500 is read in the item's unit, 500 / 1000 = 0.5, then clamped to the maximum 0.1
  // without any alert.
  EXPECT_TRUE(Edit(1, Typed("500", kReturn)));  // clamped without a message
  EXPECT_DOUBLE_EQ(v, 0.1);
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  v = 0.03;
  EXPECT_TRUE(Edit(1, Typed("abc", kReturn)));
  EXPECT_DOUBLE_EQ(v, 0.03);
  EXPECT_FALSE(ConversionOK_ModDialogTools);

  // The engineering prefix m before the unit " V" gives 2.5 × 0.001 = 0.0025.
  EXPECT_TRUE(Edit(2, Typed("2.5m V", kReturn)));
  EXPECT_FLOAT_EQ(r, 0.0025f);
  // The integer part of -7.6 is -7, so the fraction is cut towards zero, not rounded down to -8.
  EXPECT_TRUE(Edit(3, Typed("-7.6", kReturn)));
  EXPECT_EQ(n, -7);  // integer mode reads the integer part

  // Taking the text unchanged changes nothing and leaves the buffer empty.
  ConvertToString_ModDialogTools(1);
  // The text shown before the edit, compared after it.
  std::string shown = Item(1).text;
  // With no typed character the editor's text stays as shown, which the tools treat as no input:
  // the input buffer is empty, ConversionOK_ModDialogTools is false and the item's text does not
  // change.
  EXPECT_TRUE(Edit(1, {kReturn}));
  EXPECT_STREQ(InputString_ModDialogTools, "");
  EXPECT_FALSE(ConversionOK_ModDialogTools);
  EXPECT_STREQ(Item(1).text, shown.c_str());
}

TEST_F(ModDialogToolsTest, EditingRunsTheGlobalFilterOnEveryKey) {
  FillTextField_ModDialogUt(dialog, 1, EditText_ItemKind, "E", true, "", 0, 20, 200, 20);
  Open(dialog);
  char client[32] = "old";
  FillEdittextField_ModDialogUt(dialog, 1, client, 31);
  // Six filter calls: five letters and the Return. The two z keys become Consumed, so only "fuy"
  // reaches the client string. filterDialog shows that the filter ran with this dialog current and
  // not waiting.
  EXPECT_TRUE(Edit(1, Typed("fuzzy", kReturn), true));
  EXPECT_STREQ(client, "fuy");  // the filter swallowed both z
  EXPECT_EQ(filterCalls, 6);
  EXPECT_EQ(renditionCalls, 6);
  EXPECT_EQ(filterDialog, &dialog);
  EXPECT_EQ(DialogPtr_ModDialog, &dialog);

  // Escape leaves the client string as the last taken edit wrote it.
  EXPECT_FALSE(Edit(1, Typed("new", kEscape), true));
  EXPECT_STREQ(client, "fuy");
}

TEST_F(ModDialogToolsTest, SecretTextIsBuiltByTheFilterAndShownMasked) {
  FillTextField_ModDialogUt(dialog, 1, EditText_ItemKind, "P", true, "", 0, 20, 200, 20);
  Open(dialog);
  char client[5] = "old";
  FillEdittextField_ModDialogUt(dialog, 1, client, 4);
  Item(1).secret = true;
  // The script becomes p, CursorLeft, w, 1, Backspace, 2, x, y, Return: after the backspace the
  // text reads "pw", then "pw2xy" is offered to a client with room for four characters.
  std::vector<Key> keys = Typed("pw1", {Backspace_KeyKind, 0});
  for (Key k : Typed("2xy", kReturn)) keys.push_back(k);
  // Inserted after 'p'; the filter consumes the cursor key, so it neither ends the edit nor moves
  // anything.
  keys.insert(keys.begin() + 1, Key{CursorLeft_KeyKind, 0});  // consumed
  EXPECT_TRUE(Edit(1, keys, true));
  EXPECT_STREQ(client, "pw2x");  // the fifth character does not fit
  // The editor only ever sees asterisks; the real characters reach the client through the filter.
  EXPECT_EQ(editorSaw, "*****");

  EXPECT_FALSE(Edit(1, Typed("abc", kEscape), true));
  // For a secret item an abandoned edit empties the client string instead of keeping "pw2x".
  EXPECT_STREQ(client, "");
}

// ---- the last value -------------------------------------------------------------------------

TEST_F(ModDialogToolsTest, StoredValuesFollowTheValueType) {
  NumberItem(1, Drag_ItemKind, "", Fixed_NumberMode, LongReal_ValueType, 8, 1, 1, 0);
  FillTextField_ModDialogUt(dialog, 2, MultiCheck_ItemKind, "M", true, "", 0, 20, 80, 20);
  FillTextField_ModDialogUt(dialog, 3, List_ItemKind, "L", true, "", 0, 20, 80, 20);
  FillTextField_ModDialogUt(dialog, 4, EditText_ItemKind, "T", true, "", 0, 20, 80, 20);
  FillTextField_ModDialogUt(dialog, 5, CheckBox_ItemKind, "C", true, "", 0, 20, 80, 20);
  Open(dialog);
  double real = 2.5;
  uint16_t set = 0x0005;
  uint8_t index = 2, on = 1;
  FillProcField_ModDialogUt(dialog, 1, &real, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 2, &set, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 3, &index, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 5, &on, nullptr, nullptr);
  // The modifier flag and the active key, character and modifiers are copied into the macro record
  // with the value.
  Item(1).anyModifier = true;
  Item(2).part.check.lastToggled = 3;
  *Item(3).part.list.checkSet = 0x0006;
  Assign_Strings(Item(4).text, "hello");
  ActiveKey_ModDialogTools = Character_KeyKind;
  ActiveChar_ModDialogTools = 'k';
  ActiveModifiers_ModDialogTools = Command_Modifier;

  MacroItem m;
  StoreItemValue_ModDialogTools(&dialog, 1, m, false);
  EXPECT_STREQ(m.target, "E");
  EXPECT_EQ(m.item, 1);
  EXPECT_EQ(m.value.longReal, 2.5);
  EXPECT_TRUE(m.anyModifiers);
  EXPECT_EQ(m.keyKind, Character_KeyKind);
  EXPECT_EQ(m.keyChar, 'k');
  EXPECT_EQ(m.modifiers, Command_Modifier);
  StoreItemValue_ModDialogTools(&dialog, 2, m, false);
  // For a multi-check item words[0] holds the set and words[2] the last toggled box.
  EXPECT_EQ(m.value.words[0], 5);
  EXPECT_EQ(m.value.words[2], 3);
  StoreItemValue_ModDialogTools(&dialog, 3, m, false);
  // For a list, words[0] holds the index and words[1] the check set.
  EXPECT_EQ(m.value.words[0], 2);
  EXPECT_EQ(m.value.words[1], 6);
  StoreItemValue_ModDialogTools(&dialog, 4, m, false);
  EXPECT_STREQ(m.text, "hello");
  StoreItemValue_ModDialogTools(&dialog, 5, m, false);
  EXPECT_TRUE(m.value.boolean);
  // An item past kItems stores item 0; an item of -1 keeps -1 and a value of zero.
  StoreItemValue_ModDialogTools(&dialog, kItems + 1, m, false);
  EXPECT_EQ(m.item, 0);
  StoreItemValue_ModDialogTools(&dialog, -1, m, false);
  EXPECT_EQ(m.item, -1);
  EXPECT_EQ(m.value.longReal, 0);

  // With combined names the target is the dialog's title given to Prepare instead of idName.
  CombinedNames_MacEnv = true;
  StoreItemValue_ModDialogTools(&dialog, 1, m, false);
  EXPECT_STREQ(m.target, "Tools");
  // A closed dialog stores an empty target and item -1, while the active key fields are still
  // copied.
  dialog.open = false;
  StoreItemValue_ModDialogTools(&dialog, 1, m, false);
  EXPECT_STREQ(m.target, "");
  EXPECT_EQ(m.item, -1);
  EXPECT_EQ(m.keyChar, 'k');
}

// A user item keeps the value type its client gives it (a 64-bit real when
// none): a variable must be large enough for that type to be bound.
TEST_F(ModDialogToolsTest, AVariableIsBoundOnlyWhenItHoldsTheItemsValueType) {
  // A user item given no value type gets a 64-bit real.
  FillTextField_ModDialogUt(dialog, 1, User_ItemKind, "U", true, "", 0, 20, 80, 20);
  NumberItem(2, User_ItemKind, "", Integer_NumberMode, Byte_ValueType, 3, 1, 1, 0);
  NumberItem(3, Drag_ItemKind, "", Integer_NumberMode, LongInt_ValueType, 6, 1, 1, 0);
  Open(dialog);
  EXPECT_EQ(Item(1).valueType, LongReal_ValueType);
  EXPECT_EQ(Item(2).valueType, Byte_ValueType);

  // Too small: refused; the item runs its procedure on its own storage.
  uint8_t small = 7;
  Item(1).ownValue.longReal = 0.25;
  // A one-byte variable cannot hold a 64-bit real, so it is refused: the item keeps its own
  // storage but still takes the procedure it was given.
  EXPECT_FALSE(FillProcField_ModDialogUt(dialog, 1, &small, NoProc_ModDialogUt, nullptr));
  EXPECT_EQ(Item(1).value, static_cast<void*>(&Item(1).ownValue));
  EXPECT_EQ(Item(1).executeProc, NoProc_ModDialogUt);
  int16_t shortInt = 5;
  // A 16-bit variable is too small for a LongInt item and is refused in the same way.
  EXPECT_FALSE(FillProcField_ModDialogUt(dialog, 3, &shortInt, nullptr, nullptr));
  EXPECT_EQ(Item(3).value, static_cast<void*>(&Item(3).ownValue));
  MacroItem m;
  // The stored value comes from the item's own storage, and the refused variable is never written.
  StoreItemValue_ModDialogTools(&dialog, 1, m, false);
  EXPECT_EQ(m.value.longReal, 0.25);
  EXPECT_EQ(small, 7);

  // Large enough: bound and stored by the type.
  double real = 1.5;
  uint8_t index = 9;
  int32_t count = -3;
  EXPECT_TRUE(FillProcField_ModDialogUt(dialog, 1, &real, nullptr, nullptr));
  EXPECT_TRUE(FillProcField_ModDialogUt(dialog, 2, &index, nullptr, nullptr));
  EXPECT_TRUE(FillProcField_ModDialogUt(dialog, 3, &count, nullptr, nullptr));
  EXPECT_EQ(Item(2).value, static_cast<void*>(&index));
  StoreItemValue_ModDialogTools(&dialog, 1, m, false);
  EXPECT_EQ(m.value.longReal, 1.5);
  StoreItemValue_ModDialogTools(&dialog, 2, m, false);
  // A byte value is stored in words[0].
  EXPECT_EQ(m.value.words[0], 9);
  StoreItemValue_ModDialogTools(&dialog, 3, m, false);
  EXPECT_EQ(m.value.longInt, -3);
}

// Stands in for the menu-selection hook: menu 5, item 3, named "FILE".
void SelectedMenu(int32_t& menu, int32_t& item, StrOut name) {
  menu = 5;
  item = 3;
  Assign_Strings(name, "FILE");
}

TEST_F(ModDialogToolsTest, AMenuSelectionIsStoredWithItsMenu) {
  Open(dialog);
  MenuSelection_ModDialogTools = SelectedMenu;
  MacroItem m;
  // Item -2 stores a menu selection: target "@", the menu item as longInt, the menu number in menu
  // and the name in text.
  StoreItemValue_ModDialogTools(&dialog, -2, m, false);
  EXPECT_STREQ(m.target, "@");
  EXPECT_EQ(m.item, -2);
  EXPECT_EQ(m.value.longInt, 3);
  EXPECT_EQ(m.menu, 5);
  EXPECT_STREQ(m.text, "FILE");
}

TEST_F(ModDialogToolsTest, RelativeValuesAreChangesFromTheLastValue) {
  NumberItem(1, Drag_ItemKind, "", Fixed_NumberMode, LongReal_ValueType, 8, 1, 1, 0);
  FillTextField_ModDialogUt(dialog, 2, MultiCheck_ItemKind, "M", true, "", 0, 20, 80, 20);
  FillTextField_ModDialogUt(dialog, 3, List_ItemKind, "L", true, "", 0, 20, 80, 20);
  Open(dialog);
  double real = 1.0;
  uint16_t set = 0x0005;
  uint8_t index = 1;
  FillProcField_ModDialogUt(dialog, 1, &real, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 2, &set, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 3, &index, nullptr, nullptr);

  // The dialog's own last value may be the record written.
  StoreItemValue_ModDialogTools(&dialog, 1, dialog.lastValue, false);
  // Worked change: the last value holds 1.0, the variable now 3.5, so the relative value is 3.5 -
  // 1.0 = 2.5.
  real = 3.5;
  WasRelativeChange_ModDialogTools = true;
  RelativeChange_ModDialogTools = false;
  MacroItem m;
  StoreItemValue_ModDialogTools(&dialog, 1, m, true);
  EXPECT_EQ(m.value.longReal, 2.5);
  // After a store the flag takes the value of RelativeChange_ModDialogTools, which is false here.
  EXPECT_FALSE(WasRelativeChange_ModDialogTools);  // took RelativeChange

  // Without the flag of the last store the value is absolute.
  RelativeChange_ModDialogTools = true;
  // The flag of the last store is now false, so the value stays absolute; the flag then takes true
  // and RelativeChange_ModDialogTools is reset to false.
  StoreItemValue_ModDialogTools(&dialog, 1, m, true);
  EXPECT_EQ(m.value.longReal, 3.5);
  EXPECT_TRUE(WasRelativeChange_ModDialogTools);
  EXPECT_FALSE(RelativeChange_ModDialogTools);

  // Sets: the lowest box that changed, negative when it was cleared.
  StoreItemValue_ModDialogTools(&dialog, 2, dialog.lastValue, false);
  struct Case {
    uint16_t now;
    int16_t value, box;
  } cases[] = {{0x0001, -2, 2}, {0x0007, 1, 1}, {0x0005, 0, 16}, {0x8005, 15, 15}};
  for (const Case& c : cases) {
    set = c.now;
    // Set again each round, because every store overwrites it from RelativeChange_ModDialogTools,
    // which is false here.
    WasRelativeChange_ModDialogTools = true;
    StoreItemValue_ModDialogTools(&dialog, 2, m, true);
    // The number is that of the lowest changed bit, counting from 0: 0x0001 clears bit 2, giving
    // -2 and box 2; 0x8005 sets bit 15. No change gives 0 and box 16.
    EXPECT_EQ(m.value.words[0], c.value) << c.now;
    EXPECT_EQ(m.value.words[2], c.box) << c.now;
  }

  // Lists: the index change, and the checks that were not set before.
  *Item(3).part.list.checkSet = 0x0002;
  StoreItemValue_ModDialogTools(&dialog, 3, dialog.lastValue, false);
  index = 4;
  *Item(3).part.list.checkSet = 0x0006;
  WasRelativeChange_ModDialogTools = true;
  StoreItemValue_ModDialogTools(&dialog, 3, m, true);
  // Index 1 to 4 is a change of 3; the checks 0x0006 against the earlier 0x0002 add only 0x0004.
  EXPECT_EQ(m.value.words[0], 3);
  EXPECT_EQ(m.value.words[1], 0x0004);
}

// ---- items when a dialog opens -------------------------------------------------------------

TEST_F(ModDialogToolsTest, OpeningGivesEachKindItsProceduresAndVariable) {
  struct Case {
    ItemKind kind;
    ValueType type;
    // Points at the member of DrawProcs_ModDialogTools that the kind has to receive.
    ItemProc ItemDrawProcs::*draw;
    bool valueIsText;
    bool textReference;
  } cases[] = {
      {Button_ItemKind, Boolean_ValueType, &ItemDrawProcs::frameButton, false, true},
      {Switch_ItemKind, Boolean_ValueType, &ItemDrawProcs::frameButton, false, true},
      {RadioButton_ItemKind, Boolean_ValueType, &ItemDrawProcs::radioButton, false, false},
      {MultiCheck_ItemKind, Set16_ValueType, &ItemDrawProcs::multiCheck, false, false},
      {Text_ItemKind, String_ValueType, &ItemDrawProcs::textOnly, true, false},
      {FramedText_ItemKind, String_ValueType, &ItemDrawProcs::frameText, true, false},
      {FramedBool_ItemKind, Boolean_ValueType, &ItemDrawProcs::frameText, false, false},
      {EditText_ItemKind, String_ValueType, &ItemDrawProcs::dropShadow, true, false},
      {List_ItemKind, Byte_ValueType, &ItemDrawProcs::listItem, false, false},
      {FramedList_ItemKind, Byte_ValueType, &ItemDrawProcs::framedListItem, false, false},
      {GWindow_ItemKind, LongReal_ValueType, &ItemDrawProcs::windowItem, false, false},
      {Pane_ItemKind, Boolean_ValueType, &ItemDrawProcs::paneRider, false, true},
  };
  // Each item is given a pane owner, a help index and no procedure, so that opening can be seen to
  // reset all three.
  int i = 1;
  for (const Case& c : cases) {
    FillTextField_ModDialogUt(dialog, i, c.kind, StrIn::C(std::to_string(i).c_str()), true, "x", 0, 20, 80, 20);
    Item(i).paneOwner = 2;
    Item(i).helpIndex = 9;
    Item(i).executeProc = nullptr;
    ++i;
  }
  Open(dialog);
  i = 1;
  for (const Case& c : cases) {
    const DialogItem& it = Item(i);
    EXPECT_EQ(it.valueType, c.type) << i;
    EXPECT_EQ(it.drawProc, DrawProcs_ModDialogTools.*c.draw) << i;
    // Text kinds bind to their own text, all other kinds to their own storage.
    EXPECT_EQ(it.value, c.valueIsText ? static_cast<const void*>(it.text) : &it.ownValue) << i;
    if (c.textReference) {
      // Buttons, switches and pane riders draw the item's own text through this reference.
      EXPECT_EQ(it.part.button.drawText, it.text) << i;
    }
    EXPECT_EQ(it.executeProc, &NoProc_ModDialogUt);
    EXPECT_EQ(it.paneOwner, 0);
    EXPECT_EQ(it.helpIndex, 0);
    EXPECT_GT(it.textBaseline, 0);
    ++i;
  }
  // A multi-check item gets 16 digits, one for each bit of its 16-bit set.
  EXPECT_EQ(Item(4).digits, 16);
  // With no client set, a list checks against a set of its own.
  EXPECT_EQ(Item(9).part.list.checkSet, &Item(9).part.list.ownSet);

  // A kind outside 1..18 cannot be used.
  Item(1).kind = 19;
  // Kind 19 lies outside the known kinds, so the item ends up disabled, undefined and not
  // executable.
  InitializeItemProcs_ModDialogTools(1);
  EXPECT_FALSE(Item(1).enabled);
  EXPECT_FALSE(Item(1).defined);
  EXPECT_FALSE(Item(1).executable);
}

TEST_F(ModDialogToolsTest, TextPositionComesFromTheFont) {
  FillTextField_ModDialogUt(dialog, 1, Text_ItemKind, "T", false, "x", 0, 40, 80, 20);
  FillTextField_ModDialogUt(dialog, 2, Text_ItemKind, "R", false, "x", 0, 40, 80, 20);
  FillTextField_ModDialogUt(dialog, 3, Text_ItemKind, "K", false, "x", 0, 40, 80, 20);
  Item(2).alignment = Right_Alignment;
  Item(3).textX = 7;
  Item(3).textBaseline = 9;
  Open(dialog);
  PFontInfo info;
  FontMetrics_PDraw(22, 12, 0, info);
  EXPECT_EQ(Item(1).textX, 3);
  // Left text starts 3 in; the baseline centres the font in the 20-point height: (20 + ascent -
  // descent) / 2 + 1.
  EXPECT_EQ(Item(1).textBaseline, (20 + info.ascent - info.descent) / 2 + 1);
  EXPECT_EQ(Item(2).textX, 0);
  // Right-aligned text gets no offset, and values given before opening are kept.
  EXPECT_EQ(Item(3).textX, 7);
  EXPECT_EQ(Item(3).textBaseline, 9);
}

// ---- state save and execution ----------------------------------------------------------------

DialogRecord* visited[8];
int visitedCount = 0;
// The walk makes each dialog current while visiting it. Visit then unlinks and closes that dialog,
// so the test also shows that the walk goes on correctly when its callback removes the current
// dialog.
void Visit(DialogRecord* d) {
  visited[visitedCount++] = d;
  EXPECT_EQ(DialogPtr_ModDialog, d);
  // Shutting the dialog down while the list is walked.
  if (d->previous) d->previous->next = d->next;
  if (d->next) d->next->previous = d->previous;
  d->open = false;
}

TEST_F(ModDialogToolsTest, StateSavesNestAndEveryDialogIsVisited) {
  DialogRecord a{}, b{}, c{};
  for (DialogRecord* d : {&a, &b, &c}) {
    ClearRecord_ModDialogUt(*d);
    d->open = true;
  }
  DialogRecord closed{};
  ClearRecord_ModDialogUt(closed);
  DialogState s1, s2;
  // Neither a closed dialog nor a null one can be made current.
  EXPECT_FALSE(GetState_ModDialogTools(s1, &closed));
  EXPECT_FALSE(GetState_ModDialogTools(s1, nullptr));

  ActiveItem_ModDialogTools = 4;
  ActiveSelectionMode_ModDialogTools = 1;
  // The state is saved and the given dialog becomes current.
  ASSERT_TRUE(GetState_ModDialogTools(s1, &a));
  EXPECT_EQ(DialogPtr_ModDialog, &a);
  ActiveItem_ModDialogTools = 7;
  ASSERT_TRUE(GetState_ModDialogTools(s2, &b));
  ActiveItem_ModDialogTools = 9;
  ActiveSelectionMode_ModDialogTools = 3;
  // States restore in reverse order: s2 brings back dialog a and item 7, which were current when
  // s2 was taken.
  ResetState_ModDialogTools(s2);
  EXPECT_EQ(DialogPtr_ModDialog, &a);
  EXPECT_EQ(ActiveItem_ModDialogTools, 7);
  // s1 brings back the root, current before a, together with item 4 and selection mode 1.
  ResetState_ModDialogTools(s1);
  EXPECT_EQ(DialogPtr_ModDialog, &RootDialog_ModDialogTools);
  EXPECT_EQ(ActiveItem_ModDialogTools, 4);
  EXPECT_EQ(ActiveSelectionMode_ModDialogTools, 1);

  // root -> c -> b -> a
  RootDialog_ModDialogTools.next = &c;
  c.previous = &RootDialog_ModDialogTools;
  c.next = &b;
  b.previous = &c;
  b.next = &a;
  a.previous = &b;
  visitedCount = 0;
  // The walk starts from the root's next and goes c, b, a. Every visit unlinks its dialog, so the
  // root ends with no next, and the root is current again afterwards.
  ForAllDo_ModDialogTools(Visit);
  ASSERT_EQ(visitedCount, 3);
  EXPECT_EQ(visited[0], &c);
  EXPECT_EQ(visited[1], &b);
  EXPECT_EQ(visited[2], &a);
  EXPECT_EQ(RootDialog_ModDialogTools.next, nullptr);
  EXPECT_EQ(DialogPtr_ModDialog, &RootDialog_ModDialogTools);
}

int executed = 0;
void Execute() { ++executed; }
// A query procedure that lets every item run except item 2.
bool RefuseTwo(int32_t item) { return item != 2; }
// Makes the root current while running, to show that SafeHelpProc_ModDialogTools puts the dialog
// back.
bool HelpMovesTheDialog(int32_t) {
  DialogPtr_ModDialog = &RootDialog_ModDialogTools;
  return true;
}

TEST_F(ModDialogToolsTest, SafeExecutionAsksTheDialogFirst) {
  Open(dialog);
  dialog.executeQueryProc = RefuseTwo;
  executed = 0;
  // Only item 1 runs: item 2 is refused by the query, and items 0 and kItems + 1 lie out of range.
  SafeExecution_ModDialogTools(1, Execute);
  SafeExecution_ModDialogTools(2, Execute);
  SafeExecution_ModDialogTools(0, Execute);
  SafeExecution_ModDialogTools(kItems + 1, Execute);
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(DialogPtr_ModDialog, &dialog);

  EXPECT_TRUE(SafeHelpProc_ModDialogTools(HelpMovesTheDialog, 1));
  EXPECT_EQ(DialogPtr_ModDialog, &dialog);

  // A pending update is carried out and the flag cleared.
  dialog.needsUpdate = true;
  ConditionalUpdate_ModDialogTools(&dialog);
  EXPECT_FALSE(dialog.needsUpdate);
}

// ---- places and keys -----------------------------------------------------------------------------

TEST_F(ModDialogToolsTest, RectanglesScaleAboutTheTopOrigin) {
  // Fields run top, left, bottom, right.
  DialogRect r{15, 30, 45, 90};
  // 30 × 1.0005 = 30.015 rounds back to 30, so a factor this close to 1 changes nothing.
  ScaleRect_ModDialogTools(r, 1.0005);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right, 90);
  // Corners scale and sizes follow: left 30 × 1.5 = 45, width 60 × 1.5 = 90 gives right 135; top
  // 15 × 1.5 = 22.5 rounds to 23, and height 30 × 1.5 = 45 gives bottom 68.
  ScaleRect_ModDialogTools(r, 1.5);
  EXPECT_EQ(r.left, 45);
  EXPECT_EQ(r.top, 23);    // 22.5 rounded away from zero
  EXPECT_EQ(r.right, 135);  // 45 + 90
  EXPECT_EQ(r.bottom, 68);  // 23 + 45

  int32_t origin = 0;
  DialogRect w{144, 100, 244, 300};
  // Window coordinates scale about the top origin, which the call also returns: left 100 and right
  // 300 become 50 and 150, and the height of 100 becomes 50.
  ScaleCoords_ModDialogTools(w, 0.5, origin);
  EXPECT_EQ(origin, TopOrigin_ModDialogTools());
  EXPECT_EQ(w.left, 50);
  EXPECT_EQ(w.right, 150);
  EXPECT_EQ(w.top, origin + (144 - origin) / 2);
  EXPECT_EQ(w.bottom, w.top + 50);
}

TEST_F(ModDialogToolsTest, KeyLogLines) {
  struct Case {
    uint8_t kind, character, modifiers;
    const char* line;
  } cases[] = {
      {Character_KeyKind, 'a', 0, "KeyCharacter  :   a"},
      {Character_KeyKind, 'A', Shift_Modifier | Command_Modifier, "KeyCharacter  :   A command shift"},
      {CursorUp_KeyKind, 0, Option_Modifier | Control_Modifier, "Key:   3,   Char:  0 option control"},
      {61, 0, 0, "Key:  61,   Char:  0"},
      {OSEvent_KeyKind, 1, CapsLock_Modifier, "KeyOSEvent    :     1 caps"},
      {Mouse_KeyKind, 0, 0, "KeyMouse      :     0   wind:00000000"},
      {MouseStillDown_KeyKind, 2, 0, "KeyMouseStillDown:  2   wind:00000000"},
      {0, 0, Command_Modifier, ""},
      {1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // "junk" shows that every call writes the line, including the cases that leave it empty.
    char line[120] = "junk";
    DecodeKey_ModDialogTools(c.kind, c.character, c.modifiers, line);
    EXPECT_STREQ(line, c.line);
  }
  // Kind 1 writes no line; the Help key is logged in the numeric form as key 44.
  WriteKey_ModDialogTools(1, 0, 0);
  WriteKey_ModDialogTools(Help_KeyKind, 0, 0);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "Key:  44,   Char:  0");
}

}  // namespace
