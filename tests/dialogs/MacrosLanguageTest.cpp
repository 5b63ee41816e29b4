// Macro lines read, written, played and recorded on an open dialog "E" and
// a File menu: values with units and scale, lists, check boxes, strings,
// menu selections and key assignments, key texts, both naming forms, the
// head of macro files and their conversion, and bad input of every size.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "OpenDialogFixture.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/TempFolderFixture.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModMenus.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"

namespace {

// Each procedure run logs ActiveItem_ModDialogTools, giving the item numbers in the order they
// were played.
std::vector<int32_t> ran;
void Ran() { ran.push_back(ActiveItem_ModDialogTools); }
int menuRuns = 0;
void MenuRun() { ++menuRuns; }
std::vector<std::string> recorded;
// The record notifier turns each recorded item into its line. The text can hold up to 80
// characters, and the 81st byte is for the NUL.
bool Notify(MacroItem& item) {
  char text[81] = "";
  MacroItemToText_MacrosTools(item, StrOut(text, 80));
  recorded.push_back(text);
  return true;
}

// Wraps a C string so EXPECT_EQ compares text, not pointers.
std::string S(const char* s) { return s; }

// The start of a line padded to the value column of the ID form.
std::string Col(std::string s, size_t column = 19) {
  s += "  ";
  if (s.size() < column) s.resize(column, ' ');
  return s;
}

// The texts of the alerts that appeared, oldest first.
std::vector<std::string> Shown() {
  // Records with no texts are skipped.
  std::vector<std::string> texts;
  for (const PModalRecord& r : Appeared_PModal())
    if (!r.texts.empty()) texts.push_back(r.texts.front());
  return texts;
}

class MacrosLanguageTest : public OpenDialogFixture {
 protected:
  // The folder name carries the process id. Item 4 of File is the separator "-", so procedures go
  // on items 1, 2, 3 and 5 only. The recording flags and the function key table are reset before
  // Pot is opened with the ID "E".
  void SetUp() override {
    OpenDialogFixture::SetUp();
    folder = (std::filesystem::temp_directory_path() / ("macros-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    ran.clear();
    recorded.clear();
    menuRuns = 0;
    NewMenuBar_PMenu(129, "Galvora");
    ClearMenuProcs_ModMenus();
    CreateMenu_ModMenus(file, "File");
    for (const char* t : {"New...", "Close", "Grid", "-", "Print"}) AppendItem_ModMenus(file, StrIn::C(t));
    for (int i : {1, 2, 3, 5}) SetItemProc_ModMenus(file, i, MenuRun);
    InitModule_MacrosTools();
    SetNamingForm_MacrosTools();
    ExecuteWhileRecord_MacrosTools = true;
    PlaybackActive_MacrosTools = false;
    for (int32_t& k : TempFKeys_MacrosTools) k = 0;
    SetBeforeRecordProc_MacrosTools(nullptr);
    OpenPot();
  }
  void TearDown() override {
    // Recording is switched off first. SetNamingForm_MacrosTools is called again after the
    // combined flag changes, as the tests do each time they change the flag.
    SetRecordMode_MacrosTools(false, NoNotify_MacrosTools, nullptr, nullptr, "", -1);
    CombinedNames_MacEnv = false;
    SetNamingForm_MacrosTools();
    ClearMenuProcs_ModMenus();
    std::filesystem::remove_all(folder);
    OpenDialogFixture::TearDown();
  }

  // Seven items, 22 pixels apart. Item 1 is a real value in mV, item 6 an integer in s and item 4
  // a list of three entries. Item 7 is marked as no macro item, so macro lines and listings of
  // macro items leave it out.
  void OpenPot() {
    TestDialog& t = New("Pot");
    t.count = 7;
    t.define = [](DialogRecord& d) {
      auto item = [&d](int i, ItemKind kind, const char* name, const char* text, int top) {
        FillTextField_ModDialogUt(d, i, kind, StrIn::C(name), true, StrIn::C(text), 20, top + 18, 120, 18);
      };
      item(1, Drag_ItemKind, "Vhold", "", 10);
      FillDragField_ModDialogUt(d, 1, "mV", Fixed_NumberMode, LongReal_ValueType, 10, 3, 0, -1, 1, 1000, false, 0);
      item(2, Button_ItemKind, "Reset", "Reset", 32);
      item(3, CheckBox_ItemKind, "Auto", "Auto", 54);
      item(4, List_ItemKind, "Gain", "", 76);
      CreateMenuList_ModDialogUt(d, 4, "Gain");
      for (const char* e : {"low", "mid", "high"}) AddListItem_ModDialogUt(d, 4, StrIn::C(e));
      item(5, EditText_ItemKind, "Label", "", 98);
      item(6, Drag_ItemKind, "Count", "", 120);
      FillDragField_ModDialogUt(d, 6, " s", Integer_NumberMode, LongInt_ValueType, 10, 6, 0, -1000000, 1000000, 1,
                                false, 0);
      item(7, EditText_ItemKind, "Hidden", "", 142);
      d.items[7]->macro = false;
    };
    ASSERT_TRUE(Open(t, 0, true, false, "E"));
    pot = &t;
    Bind(t, 1, &vhold, Ran);
    Bind(t, 2, nullptr, Ran);
    Bind(t, 3, &autoOn, Ran);
    Bind(t, 4, &gain, Ran);
    Bind(t, 5, label, Ran);
    // The label buffer has 32 bytes, and the item is given 30 of them.
    t.Item(5).length = 30;
    Bind(t, 6, &count, Ran);
    Bind(t, 7, hidden, Ran);
  }

  // The item a line names, read in the given modes.
  MacroItem Read(const std::string& text, bool* result = nullptr, std::string* rest = nullptr) {
    std::vector<char> line(text.begin(), text.end());
    line.resize(std::max<size_t>(line.size() + 1, 256), 0);
    MacroItem m;
    const bool ok = ExtractMacroItem_MacrosTools(StrOut(line.data(), int32_t(line.size()) - 1), false, false, m);
    if (result) *result = ok;
    if (rest) *rest = line.data();
    return m;
  }
  // Copied into a 256-byte buffer, because ExecuteString_MacrosTools takes a char array.
  bool Play(const std::string& text) {
    char line[256] = "";
    Assign_Strings(line, StrIn(text.c_str(), int32_t(text.size())));
    return ExecuteString_MacrosTools(line);
  }
  // Takes the item's current bound value into a MacroItem, then writes its line.
  std::string Write(int16_t item) {
    MacroItem m;
    StoreItemValue_ModDialog(&pot->record, item, m, false);
    char text[256] = "";
    EXPECT_TRUE(MacroItemToText_MacrosTools(m, StrOut(text, 255)));
    return text;
  }
  std::string Put(const std::string& name, const std::string& content) {
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
  }
  // Gives an empty string when the file cannot be opened.
  std::string Slurp(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char b[4096];
      size_t n;
      while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
      std::fclose(f);
    }
    return s;
  }

  std::string folder;
  int32_t file = 0;
  TestDialog* pot = nullptr;
  double vhold = 0;
  uint8_t autoOn = 0, gain = 0;
  char label[32] = "", hidden[80] = "";
  int32_t count = 0;
};

// Values are kept in base units: "-70.000mV" gives -0.070. "-2.5mmV" puts a further magnitude
// prefix before the unit and gives -2.5e-6. A bare number is taken in mV, so "E 1 12" gives 0.012.
// nan and 1e999 read as 0, and the oversized count is held at INT32_MAX.
TEST_F(MacrosLanguageTest, DialogItemLinesReadTheirValueByTheItemsType) {
  bool ok = false;
  std::string rest;
  MacroItem m = Read("  E  Vhold   -70.000mV", &ok, &rest);
  EXPECT_TRUE(ok);
  EXPECT_STREQ(m.target, "E");
  EXPECT_EQ(m.item, 1);
  EXPECT_NEAR(m.value.longReal, -0.070, 1e-12);
  EXPECT_EQ(rest, "-70.000mV") << "the line is cut to its value text";

  struct Case {
    const char* line;
    int16_t item;
    double real;  // for item 1
    int32_t integer;  // items 3, 4, 6: boolean, list index, count
    const char* text;  // item 5
  };
  const Case cases[] = {
      {"e  vhold  5 mV", 1, 0.005, 0, ""},      // letter case of target and item ignored
      {"E  Vhold  -2.5mmV", 1, -2.5e-6, 0, ""},  // a magnitude prefix before the unit
      {"E  1  12", 1, 0.012, 0, ""},             // an item by its number
      {"E  Vhold  nan", 1, 0, 0, ""},
      {"E  Vhold  1e999", 1, 0, 0, ""},
      {"E  Vhold", 1, 0, 0, ""},                 // the last word: found, no value
      {"E  Reset", 2, 0, 0, ""},
      {"E  Auto  t", 3, 0, 1, ""},
      {"E  Auto  TRUE", 3, 0, 1, ""},
      {"E  Auto  7", 3, 0, 1, ""},
      {"E  Auto  0", 3, 0, 0, ""},
      {"E  Auto  FALSE", 3, 0, 0, ""},
      {"E  Gain    2; high", 4, 0, 2, ""},
      {"E  Count  -12 s and more", 6, 0, -12, ""},
      {"E  Count  99999999999999999999", 6, 0, INT32_MAX, ""},
      {"E  Label  \"a b\"", 5, 0, 0, "a b"},
      {"E  Label  'quoted'", 5, 0, 0, "quoted"},
      {"E  Label  \"", 5, 0, 0, "\""},
      {"E  \"Label\"  plain", 5, 0, 0, "plain"},
      {"E  99  1", 0, 0, 0, ""},                 // digits above the count, no item of that name
      {"E  Hidden  1", 0, 0, 0, ""},             // not a macro item
      {"Q  Vhold  1", 0, 0, 0, ""},              // no such dialog
      {"@  File  \"Nothing\"", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    m = Read(c.line, &ok);
    // Reading succeeds exactly when an item is named, and rejected lines give item 0.
    EXPECT_EQ(ok, c.item != 0) << c.line;
    EXPECT_EQ(m.item, c.item) << c.line;
    if (c.item == 1) {
      EXPECT_NEAR(m.value.longReal, c.real, 1e-12) << c.line;
    }
    if (c.item == 3) {
      EXPECT_EQ(m.value.boolean, c.integer != 0) << c.line;
    }
    if (c.item == 4) {
      EXPECT_EQ(m.value.words[0], c.integer) << c.line;
    }
    if (c.item == 6) {
      EXPECT_EQ(m.value.longInt, c.integer) << c.line;
    }
    // The Reset button line gives an empty text.
    if (c.item == 5 || c.item == 2) {
      EXPECT_STREQ(m.text, c.text) << c.line;
    }
  }
}

// Each line must be rejected without reading past its NUL. The cases include a NUL at index 3,
// bytes above 127, an unterminated quote, 10239 spaces and a function key number of twenty digits.
// None of them may enter the function key table.
TEST_F(MacrosLanguageTest, BadLinesOfEverySizeNameNothingAndReadNoFurtherThanTheirText) {
  const std::string longFirst(80, 'E');
  const std::string longItem = "E  " + std::string(128, 'V') + "  1";
  std::string withNul = "E  Vhold  1";
  withNul[3] = '\0';
  const std::vector<std::string> lines = {
      "", std::string(255, 'x'), std::string(10239, ' ') + "E", longFirst + "  Vhold  1", longItem,
      withNul, "E  \xB5\xFF\x80  1", "E  'Vh", "@", "@  File  \"Close\"  KEY", "@  File  \"Close\"  KEY F"
      "12345678901234567890", "\"\"\"", ";"};
  for (const std::string& text : lines) {
    std::vector<char> line(text.begin(), text.end());
    line.push_back(0);
    MacroItem m;
    EXPECT_FALSE(ExtractMacroItem_MacrosTools(StrOut(line.data(), int32_t(line.size()) - 1), false, false, m))
        << text.substr(0, 40);
  }
  for (int32_t k : TempFKeys_MacrosTools) EXPECT_EQ(k, 0);
  // A line without its NUL is read within its capacity.
  char full[12];
  std::memcpy(full, "E  Vhold  77", 12);
  MacroItem m;
  EXPECT_TRUE(ExtractMacroItem_MacrosTools(StrOut(full, 11), false, false, m));
  EXPECT_NEAR(m.value.longReal, 0.077, 1e-12);
}

// Values are written from the value column. The integer is right-aligned in a fixed width, and a
// string that holds double quotes is written in single quotes.
TEST_F(MacrosLanguageTest, WrittenLinesReadBackToTheSameValues) {
  vhold = -0.07;
  autoOn = 1;
  gain = 2;
  Assign_Strings(label, "say \"hi\"");
  count = 42;
  EXPECT_EQ(Write(1), Col("  E  Vhold") + "     -70.000mV");
  EXPECT_EQ(Write(2), "  E  Reset");
  EXPECT_EQ(Write(3), Col("  E  Auto") + "  TRUE");
  EXPECT_EQ(Write(4).rfind(Col("  E  Gain") + "  2; high", 0), 0u) << "the entry's text follows";
  EXPECT_EQ(Write(5), Col("  E  Label") + "'say \"hi\"'");
  EXPECT_EQ(Write(6), Col("  E  Count") + "         42 s");
  // Item 7, which is no macro item, gives no line.
  MacroItem hidden;
  StoreItemValue_ModDialog(&pot->record, 7, hidden, false);
  char text[81] = "x";
  EXPECT_FALSE(MacroItemToText_MacrosTools(hidden, StrOut(text, 80)));

  // Each line played onto changed values gives the values back.
  std::vector<std::string> lines;
  for (int16_t i : {1, 3, 4, 5, 6}) lines.push_back(Write(i));
  vhold = 0.5;
  autoOn = 0;
  gain = 0;
  Assign_Strings(label, "other");
  count = -1;
  ran.clear();
  for (const std::string& l : lines) EXPECT_TRUE(Play(l)) << l;
  EXPECT_NEAR(vhold, -0.07, 1e-12);
  EXPECT_EQ(autoOn, 1);
  EXPECT_EQ(gain, 2);
  EXPECT_STREQ(label, "say \"hi\"");
  EXPECT_EQ(count, 42);
  // Each played line ran its item's procedure, with that item active, in the order played.
  EXPECT_EQ(ran, (std::vector<int32_t>{1, 3, 4, 5, 6}));

  // The combined form names the item by its stored name.
  CombinedNames_MacEnv = true;
  SetNamingForm_MacrosTools();
  Assign_Strings(pot->Item(1).itemName, "Pot_Vhold");
  EXPECT_EQ(Write(1), Col("  Pot_Vhold", 30) + "     -70.000mV");
  EXPECT_TRUE(Play("  Pot_Vhold   -35.000mV"));
  EXPECT_NEAR(vhold, -0.035, 1e-12);
}

// A menu line gives item -2, the menu, the item's number as the value and the menu's name as text.
// "Close" is item 2 of File.
TEST_F(MacrosLanguageTest, MenuLinesSelectCheckAndAssignKeys) {
  bool ok = false;
  MacroItem m = Read("@  File  \"Close\"", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(m.item, -2);
  EXPECT_EQ(m.menu, file);
  EXPECT_EQ(m.value.longInt, 2);
  EXPECT_STREQ(m.text, "File");
  // An item number after ":" is taken without a range check.
  m = Read("@ File:40");
  EXPECT_EQ(m.item, -2);
  EXPECT_EQ(m.value.longInt, 40);

  // Grid, item 3, is checked first. CHECK on it then gives item number 0 and an empty text, while
  // UNCHECK gives 3.
  CheckItem_ModMenus(file, 3, true);
  m = Read("@  File  \"Grid\"  CHECK", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(m.item, -2);
  EXPECT_EQ(m.value.longInt, 0);
  EXPECT_STREQ(m.text, "");
  EXPECT_EQ(Read("@  File  \"Grid\"  UNCHECK").value.longInt, 3);

  // Function keys go to the table by the item's number, whatever the menu.
  EXPECT_FALSE(Read("@  File  \"Print\"  KEY F3", &ok).item);
  EXPECT_EQ(TempFKeys_MacrosTools[4], 3);
  Read("@  File  \"Print\"  KEY F16");
  Read("@  File  33  KEY F5");
  EXPECT_EQ(TempFKeys_MacrosTools[4], 3);
  for (int k = 0; k < 32; ++k) {
    if (k != 4) {
      EXPECT_EQ(TempFKeys_MacrosTools[k], 0) << k;
    }
  }

  struct Key {
    const char* line;
    uint8_t key;
  };
  // "^w" stands for control-w, character 23. An empty quoted key clears the command key to 0.
  for (const Key& k : {Key{"@  File  \"New...\"  Key \"N\"", 'N'}, Key{"@  File  \"New...\"  KEY ''", 0},
                       Key{"@  File  \"New...\"  key '^w'", 23}}) {
    m = Read(k.line, &ok);
    EXPECT_TRUE(ok && m.keySet) << k.line;
    EXPECT_EQ(m.keyChar, k.key) << k.line;
    EXPECT_TRUE(Play(k.line));
    EXPECT_EQ(GetCommandKey_ModMenus(file, 1), char(k.key)) << k.line;
  }
  // Key lines only assign keys and never run the menu item; a plain selection line runs it once.
  EXPECT_EQ(menuRuns, 0);
  EXPECT_TRUE(Play("@  File  \"Close\""));
  EXPECT_EQ(menuRuns, 1);

  // The written line reads back; the combined form uses the stored name.
  m = Read("@  File  \"Close\"");
  char text[81] = "";
  ASSERT_TRUE(MacroItemToText_MacrosTools(m, StrOut(text, 80)));
  EXPECT_EQ(S(text), Col("  @  File") + "\"Close\"");
}

// The outputs start at 9, and the flags start opposite to the expected ones, so each case must
// write every output. F1 gives kind 25 and F12 kind 36. Reading stops at the first unknown word,
// so "control" after "nonsense" is not taken.
TEST_F(MacrosLanguageTest, KeyTextsReadAndWrite) {
  struct Case {
    const char* text;
    bool valid;
    uint8_t kind, character, modifiers;
    bool any, forward;
  };
  const Case cases[] = {
      {"cursorup shift", true, 3, 0, Shift_Modifier, false, true},
      {"'a' control", true, 2, 1, Control_Modifier, false, true},
      {"\"A\"", true, 2, 'A', Shift_Modifier, false, true},
      {"CODE 13", true, 2, 13, 0, false, true},
      {"CODE 999", true, 0, 0, 0, false, true},
      {"CHAR", true, 0, 0, 0, false, true},
      {"Char x command", true, 2, 'x', Command_Modifier, false, true},
      {"F1", true, 25, 0, 0, false, true},
      {"F12", true, 36, 0, 0, false, true},
      {"ENTERPRISE option", true, 17, 0, Option_Modifier, false, true},
      {"Home any back", true, 40, 0, 0, true, false},
      {"PageDown shift nonsense control", true, 43, 0, Shift_Modifier, false, true},
      {"NumericClear", true, 21, 0, 0, false, true},
      {"RETURN", true, 2, 13, 0, false, true},
      {"xyz", false, 0, 0, 0, false, true},
      {"Fx", false, 0, 0, 0, false, true},
      {"", false, 0, 0, 0, false, true},
      {"'", false, 0, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    int32_t pos = 0;
    uint8_t kind = 9, character = 9, modifiers = 9;
    bool any = true, forward = false, valid = !c.valid;
    DecodeKey_MacrosTools(StrIn::C(c.text), pos, kind, character, modifiers, any, forward, valid);
    EXPECT_EQ(valid, c.valid) << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(character, c.character) << c.text;
    EXPECT_EQ(modifiers, c.modifiers) << c.text;
    EXPECT_EQ(any, c.any) << c.text;
    EXPECT_EQ(forward, c.forward) << c.text;
  }
  // A written key text reads back.
  for (uint8_t kind = 2; kind <= 47; ++kind) {
    char text[80] = "";
    const uint8_t character = kind == 2 ? 'q' : 0;
    AppendKey_MacrosTools(kind, character, Shift_Modifier | Option_Modifier, false, false, false, text);
    int32_t pos = 0;
    uint8_t k = 0, c = 0, m = 0;
    bool any = false, forward = true, valid = false;
    DecodeKey_MacrosTools(StrIn::C(text), pos, k, c, m, any, forward, valid);
    EXPECT_TRUE(valid && k == kind && c == character && m == (Shift_Modifier | Option_Modifier) && !forward) << text;
    EXPECT_EQ(pos, int32_t(std::strlen(text))) << text;
  }
  // A dialog item line with KEY gives the item its command key.
  EXPECT_TRUE(Play("E  Reset  KEY Char r command"));
  EXPECT_EQ(pot->Item(2).keyChar, 'r');
  EXPECT_EQ(pot->Item(2).keyModifiers, Command_Modifier);
}

// A comment, an empty line and an unknown item name are all accepted by playback, but nothing
// runs.
TEST_F(MacrosLanguageTest, PlaybackIsRefusedWhileRecordingAndRecordingRevertsEachItem) {
  EXPECT_TRUE(Play("; a comment"));
  EXPECT_TRUE(Play(""));
  EXPECT_TRUE(Play("E  Nothing  1"));
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(WaitForMacroCompletion_MacrosTools());
  AbortExecution_MacrosTools();
  EXPECT_FALSE(PlaybackActive_MacrosTools);

  int before = 0;
  SetBeforeRecordProc_MacrosTools([] { ++menuRuns; });
  // The stop item is item 2 of "E". The before-record procedure runs once when recording starts,
  // and the dialog's record procedure becomes RecordMacro_50.
  SetRecordMode_MacrosTools(true, Notify, nullptr, nullptr, "E", 2);
  before = menuRuns;
  EXPECT_EQ(before, 1) << "the before-record procedure runs first";
  EXPECT_EQ(RecordProc_ModDialogTools, RecordMacro_50);
  DefaultLines_Hooks.clear();
  // Playback is refused while recording, and the value stays as it was.
  EXPECT_FALSE(Play("E  Auto  1"));
  EXPECT_EQ(autoOn, 0);

  // A click on the check box is recorded, and the box keeps its value.
  ExecuteWhileRecord_MacrosTools = false;
  PostClick_PEvents(Centre(*pot, 3));
  Run(*pot);
  EXPECT_EQ(autoOn, 0);
  EXPECT_TRUE(ran.empty()) << "execution while recording is off";
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0], Col("  E  Auto") + "  TRUE");
  // The stop item runs.
  EXPECT_TRUE(DoExecute_MacrosTools("E", 2));
  EXPECT_FALSE(DoExecute_MacrosTools("E", 3));
  SetRecordMode_MacrosTools(false, NoNotify_MacrosTools, nullptr, nullptr, "", -1);
  EXPECT_EQ(RecordProc_ModDialogTools, NoRecordProc_ModDialogUt);
  // The recorded line plays back once the recording is off.
  EXPECT_TRUE(Play(recorded[0]));
  EXPECT_EQ(autoOn, 1);
  SetRecordMode_MacrosTools(true, Notify, nullptr, nullptr, "ABCDEFGHI", 2);
  ExecuteWhileRecord_MacrosTools = false;
  EXPECT_FALSE(DoExecute_MacrosTools("ABCDEFGHI", 2)) << "a stop ID of 9 characters is never recognised";
}

// The combined form accepts version 920 and also 900, which it marks for conversion; the plain
// form accepts only 900. Any other version asks a version-conflict question, which the queued
// Cancel answers. A lower-case head is not a macro file.
TEST_F(MacrosLanguageTest, MacroFileHeadsAreCheckedAndOldFilesConverted) {
  IOHandle f;
  char line[256];
  bool convert = true;
  struct Case {
    const char* content;
    bool combined, accepted, convert, asked;
  };
  const Case cases[] = {
      {"MACRO-FILE 900\n", false, true, false, false},
      {"MACRO-FILE 900; comment", false, true, false, false},
      {"MACRO-FILE 900\n", true, true, true, false},
      {"MACRO-FILE 920\n", true, true, false, false},
      {"MACRO-FILE 920\n", false, false, false, true},
      {"MACRO-FILE 900x\n", false, false, false, true},
      {"MACRO-FILE 12345678901234567890\n", false, false, false, true},
      {"macro-file 900\n", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    CombinedNames_MacEnv = c.combined;
    SetNamingForm_MacrosTools();
    const std::string path = Put("h.mac", c.content);
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    QueueButton_PModal("Cancel");  // if asked
    const bool ok =
        LoadMacroHeader_MacrosTools(StrIn::C(path.c_str()), MacrosVersion_MacrosTools, true, true, line, convert, f);
    EXPECT_EQ(ok, c.accepted) << c.content;
    EXPECT_EQ(convert, c.convert) << c.content;
    if (ok) Close_IOBytes(f);
    const std::vector<std::string> shown = Shown();
    ClearAnswers_PModal();
    // Whether the question was asked is judged from the text of the last alert.
    const bool asked = !shown.empty() && shown.back().rfind("Version conflict in Macro file: ", 0) == 0;
    EXPECT_EQ(asked, c.asked) << c.content;
    if (S(c.content).rfind("macro", 0) == 0) {
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back(), "Not a macro file: \"" + path + "\".");
    }
  }
  CombinedNames_MacEnv = false;
  SetNamingForm_MacrosTools();
  // A missing file is silent with both flags clear, and shown with alert.
  ClearAppeared_PModal();
  DefaultLines_Hooks.clear();
  const std::string missing = folder + "/none.mac";
  // With both flags clear, a file that cannot be opened gives no alert; with the first flag set,
  // the read error is shown.
  EXPECT_FALSE(LoadMacroHeader_MacrosTools(StrIn::C(missing.c_str()), 900, false, false, line, convert, f));
  EXPECT_TRUE(Shown().empty());
  EXPECT_FALSE(LoadMacroHeader_MacrosTools(StrIn::C(missing.c_str()), 900, true, false, line, convert, f));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].rfind("Error reading '" + missing + "':  ", 0), 0u);

  // Conversion into the combined form, file and line.
  CombinedNames_MacEnv = true;
  SetNamingForm_MacrosTools();
  // The output file is named after the input's stem with "_920" and the given extension. Menu and
  // item lines are rewritten into stored names, comments and blank lines stay, and a line for an
  // unknown dialog passes unchanged.
  const std::string keys = Put("keys.txt", "MACRO-FILE 900\n; note\n  @  File  \"Close\"  KEY F2\nE  Vhold   5mV\n"
                                           "Q  Other  1\n\n  @  VexaAmp  \"Set Gain\"");
  ASSERT_TRUE(TransformFile_MacrosTools(StrIn::C(keys.c_str()), ".mac", true));
  EXPECT_EQ(Slurp(folder + "/keys_920.mac"),
            "MACRO-FILE 900\n; note\n  File_Close  KEY F2\nPot_Vhold   5mV\nQ  Other  1\n\n  AmplMenu_SetGain\n");
  ClearAppeared_PModal();
  EXPECT_FALSE(TransformFile_MacrosTools(StrIn::C(missing.c_str()), ".mac", true));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].rfind("Opening input file:", 0), 0u);
  // Leading spaces, the "@" and the quotes go; menu and item names are joined with "_".
  char menuLine[256] = "   @  File  \"Close\"";
  ReplaceIDAndName_MacrosTools(menuLine, false);
  EXPECT_STREQ(menuLine, "File_Close");

  // A version-900 file read in the combined form plays converted lines.
  Assign_Strings(pot->Item(1).itemName, "Pot_Vhold");
  // Loading keys also plays item lines. This 900 line is converted to the stored name Pot_Vhold
  // before it is played.
  const std::string played = Put("p.mac", "MACRO-FILE 900\n  E  Vhold        -20.000mV\n");
  int32_t fkeys[32] = {};
  ASSERT_TRUE(LoadKeys_MacrosTools(StrIn::C(played.c_str()), fkeys, 31, true));
  EXPECT_NEAR(vhold, -0.020, 1e-12) << "the item of \"Pot\" is named Pot_Vhold in the combined form";
}

// A line for an unknown menu does not end the reading, since the dialog lines after it still take
// effect. Key2 sets the list item's second key.
TEST_F(MacrosLanguageTest, TheKeysFileGivesKeysAndListingsNameEveryItem) {
  const std::string path = Put("Galvora.key",
                               "MACRO-FILE 900\n\n; MACRO-FILE -> Menu Keys\n"
                               "  @  File             \"New...\"          Key \"N\"\n"
                               "  @  File             \"Print\"           Key F7\n"
                               "  @  Nowhere          \"Thing\"           Key \"T\"\n"
                               "  E  Reset                   Key Char R\n"
                               "  E  Gain                    Key2 Char G\n");
  int32_t fkeys[32];
  for (int32_t& k : fkeys) k = 99;
  ASSERT_TRUE(LoadKeys_MacrosTools(StrIn::C(path.c_str()), fkeys, 31, true));
  EXPECT_EQ(GetCommandKey_ModMenus(file, 1), 'N');
  EXPECT_EQ(fkeys[4], 7);
  EXPECT_EQ(fkeys[0], 0) << "the table is cleared first";
  EXPECT_EQ(pot->Item(2).keyChar, 'R');
  EXPECT_EQ(pot->Item(4).part.list.key2Char, 'G');

  // A recording stops the load at its first line; the table is still given.
  SetRecordMode_MacrosTools(true, Notify, nullptr, nullptr, "E", 2);
  for (int32_t& k : fkeys) k = 99;
  EXPECT_TRUE(LoadKeys_MacrosTools(StrIn::C(path.c_str()), fkeys, 31, true));
  EXPECT_EQ(fkeys[4], 0);
  SetRecordMode_MacrosTools(false, NoNotify_MacrosTools, nullptr, nullptr, "", -1);
  // A file that is no macro file leaves the table.
  for (int32_t& k : fkeys) k = 99;
  // Without a valid head, the table is not cleared.
  EXPECT_FALSE(LoadKeys_MacrosTools(StrIn::C(Put("bad.key", "hello").c_str()), fkeys, 31, false));
  EXPECT_EQ(fkeys[0], 99);

  DefaultLines_Hooks.clear();
  // ListMacroItems_MacrosTools writes through the default Notebook lines. Each item shows its
  // value type, and the hidden item is left out. ListItems_MacrosTools below lists the hidden item
  // as well.
  ListMacroItems_MacrosTools();
  const std::vector<std::string> listing = DefaultLines_Hooks;
  auto has = [&listing](const std::string& l) {
    for (const std::string& s : listing)
      if (s == l) return true;
    return false;
  };
  EXPECT_TRUE(has(";    MENU items:"));
  EXPECT_TRUE(has(Col("  @  File") + "\"Close\""));
  EXPECT_TRUE(has(";    DIALOG macro items:"));
  EXPECT_TRUE(has(";    DIALOG: \"E\" = \"Pot\""));
  EXPECT_TRUE(has(Col("  E  Vhold") + "real"));
  EXPECT_TRUE(has("  E  Reset"));
  EXPECT_TRUE(has(Col("  E  Gain") + "list index"));
  EXPECT_TRUE(has(Col("  E  Auto") + "boolean"));
  EXPECT_FALSE(has(Col("  E  Hidden") + "string"));
  // On failure, the whole listing is printed to help find the missing line.
  if (HasFailure())
    for (const std::string& l : listing) std::printf("%s\n", l.c_str());
  DefaultLines_Hooks.clear();
  ListItems_MacrosTools();
  bool hidden = false;
  for (const std::string& s : DefaultLines_Hooks) hidden |= s == "  E  Hidden";
  EXPECT_TRUE(hidden);
}

}  // namespace
