/*
 * Checks that dialog layouts are written to and read back from layout files: a 512-byte header,
 * then one fixed-size slot for each item from 0 upward, 312 bytes in the files written here. The
 * tests compare stored bytes at fixed offsets, round-trip a layout through a rebuilt dialog, match
 * records to items by name, and check refusals and failure alerts. The fixture starts a headless
 * backend and sends alert lines into alertLines. It also points the layout folder at a fresh
 * temporary directory, which TearDown deletes. Modal boxes are read back through Appeared_PModal
 * and answered with buttons queued beforehand.
 */
#include "dialogs/IODialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/MacEnv.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // An unopened stream yields no characters, so a missing file gives an empty vector.
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void Put(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Copies v's bytes in native byte order with no bounds check, so offset plus sizeof(T) must lie
// within b. Get mirrors this.
template <typename T>
void At(Bytes& b, size_t offset, T v) {
  std::memcpy(b.data() + offset, &v, sizeof v);
}
template <typename T>
T Get(const Bytes& b, size_t offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}
// The terminator is not copied, so the target bytes must already be zero to end the string.
void Text(Bytes& b, size_t offset, const char* s) { std::memcpy(b.data() + offset, s, std::strlen(s)); }

// The hook is a plain function pointer, so captured lines go to this global, which SetUp clears
// before each test.
std::vector<std::string> alertLines;
void CaptureAlertLine(const char* text) { alertLines.push_back(text); }

class IODialogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_IODialog();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    // Saved so TearDown can put back whatever hook was installed before the test.
    savedAlertLine = WriteAlertLine_Hooks;
    WriteAlertLine_Hooks = CaptureAlertLine;
    alertLines.clear();
    // mkdtemp replaces the X's in place, so pattern then holds the new directory's name. The
    // trailing "/" lets Path simply append a file name.
    char pattern[] = "/tmp/iodialogXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmp = std::string(pattern) + "/";
    // Store_IODialog with an empty name builds its file name inside this folder, as the first test
    // checks.
    Assign_Strings(DiaFilesPath_IODialog, StrIn::C(tmp.c_str()));
  }
  void TearDown() override {
    Discard(other);
    WriteAlertLine_Hooks = savedAlertLine;
    // Emptied so the layout folder does not keep pointing at the directory removed below.
    DiaFilesPath_IODialog[0] = 0;
    ClearAnswers_PModal();
    Shutdown_PBackend();
    std::string cmd = "rm -rf '" + tmp + "'";
    EXPECT_EQ(0, std::system(cmd.c_str()));
    DialogFixture::TearDown();
  }

  // Three items of kinds with a kind-specific part, built as a client does.
  void Build(DialogRecord& d, DialogItem** v, const char* name, int16_t version = 1) {
    // Item 1 becomes a check box, item 2 a drag field with unit and number settings, and item 3 a
    // list with a second command key. Item 0 holds the title.
    ASSERT_TRUE(InitializeRecord_ModDialogUt(d, v, kItems, true, true, "Title", StrIn::C(name), 22, 12, 3, 10, 300,
                                             400, 250, version));
    FillTextField_ModDialogUt(d, 1, CheckBox_ItemKind, "Box", true, "Check", 20, 60, 100, 16);
    FillTextField_ModDialogUt(d, 2, Drag_ItemKind, "Gain", true, "", 20, 90, 80, 18);
    FillDragField_ModDialogUt(d, 2, "mV", Fixed_NumberMode, LongReal_ValueType, 6, 2, 0.5, -10, 10, 1, true, 0);
    FillTextField_ModDialogUt(d, 3, List_ItemKind, "Mode", true, "", 20, 120, 90, 18);
    SetListCommandKeys_ModDialogUt(d, 3, Character_KeyKind, 'm', Character_KeyKind, 'M', Command_Modifier, false,
                                   true);
  }

  // Changes everything a layout file keeps.
  static void Restyle(DialogRecord& d) {
    d.version = 7;
    d.packed = true;
    d.frame = WindowParameters{60, 20, 330, 520, 22, 12};
    d.packedFrame = WindowParameters{40, 5, 41, 141, 22, 12};
    DialogItem& box = *d.items[1];
    box.rect = DialogRect{44, 25, 62, 180};
    std::strcpy(box.text, "Checked");
    box.font = 3;
    box.size = 14;
    box.style = 1;
    box.backColour = RGBColour{0x1234, 0x5678, 0x9ABC};
    box.keyKind = F1_KeyKind;
    box.keyModifiers = Shift_Modifier;
    box.part.check.mark = DialogRect{47, 28, 59, 40};
    box.part.check.pitch = 21;
    box.part.check.gap = 15;
    box.part.check.firstLabel = 2;
    DialogItem& drag = *d.items[2];
    drag.length = 9;
    drag.digits = 4;
    drag.scale = 1000;
    std::strcpy(drag.unit, "uA");
    drag.part.drag.step = 0.25;
    drag.part.drag.fineStep = 0.01;
    drag.part.drag.currentStep = 0.125;
    drag.part.drag.stepFactor = 0.5;
    drag.part.drag.accumulated = 3;
    drag.part.drag.pixelsPerStep = 4;
    drag.part.drag.resetDistance = 60;
    drag.part.drag.state = 2;
    drag.part.drag.reversed = true;
    DialogItem& list = *d.items[3];
    list.length = 40;
    list.part.list.key2Char = 'x';
    list.part.list.key2Kind = F2_KeyKind;
    list.enabled = false;
    // Item 0's text is checked after loading, which shows item 0's slot is read too.
    std::strcpy(d.items[0]->text, "New title");
  }

  std::string Path(const char* file) const { return tmp + file; }
  // Both helpers copy the full temporary path into a 256-byte buffer, since the IODialog calls
  // take a name buffer rather than a std::string.
  bool Store(DialogRecord& d, const char* file) {
    char name[256];
    Assign_Strings(name, StrIn::C(Path(file).c_str()));
    return Store_IODialog(d, name);
  }
  bool Load(DialogRecord& d, const char* file, bool alerts) {
    char name[256];
    Assign_Strings(name, StrIn::C(Path(file).c_str()));
    return Load_IODialog(d, name, alerts);
  }
  // The texts of the boxes that appeared, one string per box.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal()) {
      std::string s;
      for (const std::string& t : r.texts) s += t;
      // Each button is followed by "|", so a box with one OK button reads "text [OK|]".
      s += " [";
      for (const std::string& b : r.buttons) s += b + "|";
      out.push_back(s + "]");
    }
    return out;
  }

  // Gives the list's second key a kind distinct from F1_KeyKind, so a load that drops it would
  // show.
  static constexpr int F2_KeyKind = F1_KeyKind + 1;
  DialogRecord other{};
  DialogItem* otherItems[kItems + 1] = {};
  NotebookTextProc savedAlertLine = nullptr;
  std::string tmp;
};

TEST_F(IODialogTest, ThreeItemsGiveHeaderAndSlotsByteForByte) {
  Build(dialog, items, "Osc Settings/2", 5);
  dialog.growable = true;
  dialog.packedFrame = WindowParameters{40, 5, 41, 141, 22, 12};
  Item(1).keyChar = 'b';
  Item(1).keyKind = Character_KeyKind;
  Item(1).keyModifiers = Option_Modifier;
  char name[256] = "";
  // The empty name lets Store_IODialog derive the file name from the dialog's name.
  ASSERT_TRUE(Store_IODialog(dialog, name));
  // The space becomes an underscore, the "/" is dropped and ".dia" is appended.
  EXPECT_EQ(std::string(name), tmp + "Osc_Settings2.dia");

  Bytes file = Slurp(name);
  // The header plus four slots, one each for items 0 to 3.
  ASSERT_EQ(file.size(), 512u + 4 * 312u);  // 1760

  Bytes header(512, 0);
  Text(header, 0, "Osc Settings/2");
  // The version is written twice, as 32 bits here and as 16 bits at 92.
  At<int32_t>(header, 80, 5);
  At<int32_t>(header, 84, 512);
  At<int32_t>(header, 88, 312);
  At<int16_t>(header, 92, 5);
  At<int16_t>(header, 94, 1);
  // The byte-order flag is 1 on a little-endian machine and 0 otherwise, so the expected header
  // matches the machine running the test.
  header[96] = std::endian::native == std::endian::little ? 1 : 0;
  header[97] = 2;
  header[99] = 1;  // growable
  At<int16_t>(header, 102, 3);
  // frame: left 10, bottom 300, width 400, height 250; left, top, right, bottom
  for (auto [k, v] : {std::pair{0, 10}, {1, 50}, {2, 410}, {3, 300}}) At<int16_t>(header, 104 + 2 * k, int16_t(v));
  // The packed frame's values land as 5, 40, 141, 41, in the same left, top, right, bottom order.
  for (auto [k, v] : {std::pair{0, 5}, {1, 40}, {2, 141}, {3, 41}}) At<int16_t>(header, 112 + 2 * k, int16_t(v));
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 512), header);

  // The check box's slot (item 1), every field at its offset.
  const DialogItem& b = Item(1);
  Bytes slot(312, 0);
  Text(slot, 0, "Box");
  slot[80] = CheckBox_ItemKind;
  slot[81] = b.executable;
  // The defined byte is 1 even though the item struct's own fields are copied elsewhere.
  slot[82] = 1;  // defined
  slot[83] = b.enabled;
  slot[85] = 'b';
  slot[86] = Character_KeyKind;
  slot[87] = Option_Modifier;
  Text(slot, 88, "Check");
  At<int16_t>(slot, 176, b.textX);
  At<int16_t>(slot, 178, b.textBaseline);
  // These are the 22 and 12 passed to InitializeRecord in Build, not the item's own values.
  At<int16_t>(slot, 180, 22);
  At<int16_t>(slot, 182, 12);
  slot[185] = b.style;
  slot[186] = b.alignment;
  slot[187] = b.inverted;
  slot[188] = b.numberMode;
  slot[190] = b.keyFrontOnly;
  At<int16_t>(slot, 196, b.digits);
  At<int16_t>(slot, 198, b.lineSpacing);
  // Three 16-bit colour components, each 0xFFFF.
  for (int k = 0; k < 3; ++k) At<uint16_t>(slot, 200 + 2 * k, 0xFFFF);
  At<double>(slot, 208, 1.0);
  // The box was filled with 20, 60, 100 and 16, read like the frame, so top is 60 - 16 = 44 and
  // right is 20 + 100 = 120.
  for (auto [k, v] : {std::pair{0, 20}, {1, 44}, {2, 120}, {3, 60}}) At<int16_t>(slot, 216 + 2 * k, int16_t(v));
  const CheckPart& c = b.part.check;
  // Unlike the item rectangle, the mark is stored in top, left, bottom, right order.
  for (auto [k, v] : {std::pair{0, c.mark.top}, {1, c.mark.left}, {2, c.mark.bottom}, {3, c.mark.right}}) {
    At<int16_t>(slot, 224 + 2 * k, v);
  }
  At<int16_t>(slot, 232, c.pitch);
  At<int16_t>(slot, 234, c.gap);
  EXPECT_EQ(Bytes(file.begin() + 512 + 312, file.begin() + 512 + 624), slot);

  // The drag's length and parameters, the list's length and second key.
  Bytes drag(file.begin() + 512 + 624, file.begin() + 512 + 936);
  // Offset 194 holds the length, 6 here from FillDragField.
  EXPECT_EQ(Get<int16_t>(drag, 194), 6);
  EXPECT_EQ(Get<double>(drag, 224), 0.5);
  EXPECT_EQ(Get<double>(drag, 248), Item(2).part.drag.stepFactor);
  EXPECT_EQ(Get<int16_t>(drag, 258), Item(2).part.drag.pixelsPerStep);
  EXPECT_EQ(Get<int16_t>(drag, 260), Item(2).part.drag.resetDistance);
  Bytes list(file.begin() + 512 + 936, file.end());
  EXPECT_EQ(Get<int16_t>(list, 194), Item(3).length);
  EXPECT_EQ(list[224], 'M');
  EXPECT_EQ(list[225], Character_KeyKind);
  // The slot's last two bytes stay zero for this list.
  EXPECT_EQ(list[310], 0);
  EXPECT_EQ(list[311], 0);
  // A successful store shows no modal box.
  EXPECT_TRUE(Appeared_PModal().empty());
}

TEST_F(IODialogTest, StoreRebuildLoadGivesTheSameLayout) {
  Build(dialog, items, "Scope");
  Restyle(dialog);
  ASSERT_TRUE(Store(dialog, "s.dia"));
  // Copies are kept because Discard and the rebuild below replace the dialog's items.
  DialogRecord stored = dialog;
  std::vector<DialogItem> storedItems;
  for (int i = 0; i <= 3; ++i) storedItems.push_back(Item(i));
  Discard(dialog);

  // Version 0 accepts the file's version 7 without a conflict box.
  Build(dialog, items, "Scope", 0);
  // Makes sure the built pitch differs, so the check after loading proves the value came from the
  // file.
  EXPECT_NE(Item(1).part.check.pitch, 21);
  ASSERT_TRUE(Load(dialog, "s.dia", true));
  EXPECT_TRUE(Appeared_PModal().empty());
  // A load with alerts writes exactly one line naming the full path.
  ASSERT_EQ(alertLines.size(), 1u);
  EXPECT_EQ(alertLines[0], "Dialog file loaded: \"" + Path("s.dia") + "\".");

  EXPECT_EQ(dialog.version, 7);
  EXPECT_TRUE(dialog.packed);
  // The rectangles; font and size stay as built.
  EXPECT_EQ(std::memcmp(&dialog.frame, &stored.frame, 8), 0);
  EXPECT_EQ(std::memcmp(&dialog.packedFrame, &stored.packedFrame, 8), 0);
  for (int i = 0; i <= 3; ++i) {
    const DialogItem& a = storedItems[size_t(i)];
    const DialogItem& b = Item(i);
    SCOPED_TRACE(i);
    EXPECT_STREQ(a.text, b.text);
    EXPECT_STREQ(a.unit, b.unit);
    EXPECT_EQ(std::memcmp(&a.rect, &b.rect, sizeof a.rect), 0);
    EXPECT_EQ(a.font, b.font);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.backColour, b.backColour);
    EXPECT_EQ(a.keyKind, b.keyKind);
    EXPECT_EQ(a.keyModifiers, b.keyModifiers);
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.digits, b.digits);
    EXPECT_EQ(a.scale, b.scale);
  }
  EXPECT_EQ(std::memcmp(&Item(1).part.check.mark, &storedItems[1].part.check.mark, sizeof(DialogRect)), 0);
  EXPECT_EQ(Item(1).part.check.pitch, 21);
  EXPECT_EQ(Item(1).part.check.gap, 15);
  EXPECT_EQ(Item(1).part.check.firstLabel, 2);
  const DragPart& g = Item(2).part.drag;
  EXPECT_EQ(g.step, 0.25);
  EXPECT_EQ(g.fineStep, 0.01);
  EXPECT_EQ(g.currentStep, 0.125);
  EXPECT_EQ(g.stepFactor, 0.5);
  EXPECT_EQ(g.accumulated, 3);
  EXPECT_EQ(g.pixelsPerStep, 4);
  EXPECT_EQ(g.resetDistance, 60);
  EXPECT_EQ(g.state, 2);
  EXPECT_TRUE(g.reversed);
  EXPECT_EQ(Item(3).part.list.key2Char, 'x');
  EXPECT_EQ(Item(3).part.list.key2Kind, F2_KeyKind);

  // Stored again, the file is the same.
  Bytes first = Slurp(Path("s.dia"));
  // Writing the loaded layout gives identical bytes, so every stored field reached the dialog.
  ASSERT_TRUE(Store(dialog, "again.dia"));
  EXPECT_EQ(Slurp(Path("again.dia")), first);
}

TEST_F(IODialogTest, RecordsAreMatchedByNameInAnyOrder) {
  // Stored: Box, Gain, Mode and an item that the new version dropped.
  ASSERT_TRUE(InitializeRecord_ModDialogUt(dialog, items, kItems, true, true, "T", "Order", 22, 12, 4, 10, 300, 400,
                                           250, 1));
  const char* names[] = {"Box", "Gain", "Mode", "Gone"};
  for (int i = 1; i <= 4; ++i) {
    // The rectangle's left is 10 times the item number, so each record's origin can be told apart
    // after loading.
    FillTextField_ModDialogUt(dialog, i, Button_ItemKind, StrIn::C(names[i - 1]), true, StrIn::C(names[i - 1]), 10 * i, 50,
                              40, 20);
  }
  ASSERT_TRUE(Store(dialog, "o.dia"));
  Discard(dialog);

  // Built anew in another order with a new item.
  ASSERT_TRUE(InitializeRecord_ModDialogUt(dialog, items, kItems, true, true, "T", "Order", 22, 12, 4, 10, 300, 400,
                                           250, 1));
  const char* now[] = {"Mode", "New", "Box", "Gain"};
  for (int i = 1; i <= 4; ++i) {
    FillTextField_ModDialogUt(dialog, i, Button_ItemKind, StrIn::C(now[i - 1]), true, "built", 200, 200, 10, 10);
  }
  ASSERT_TRUE(Load(dialog, "o.dia", true));
  EXPECT_STREQ(Item(1).text, "Mode");
  // "Mode" was stored as item 3 with left 30, and lands on item 1, which now bears that name.
  EXPECT_EQ(Item(1).rect.left, 30);
  EXPECT_STREQ(Item(3).text, "Box");
  EXPECT_EQ(Item(3).rect.left, 10);
  EXPECT_STREQ(Item(4).text, "Gain");
  EXPECT_EQ(Item(4).rect.left, 20);
  EXPECT_STREQ(Item(2).text, "built");  // no record: as built
  EXPECT_EQ(Item(2).rect.left, 200);
  // The dropped record "Gone" finds no item and is ignored.
  EXPECT_STREQ(Item(2).itemName, "New");
}

TEST_F(IODialogTest, LongerRecordSlotsAreReadInPartsAndTheRestSkipped) {
  Build(dialog, items, "Wide");
  Restyle(dialog);
  ASSERT_TRUE(Store(dialog, "w.dia"));
  Bytes file = Slurp(Path("w.dia"));
  // The same file written with a slot of 600 bytes.
  Bytes wide(file.begin(), file.begin() + 512);
  // Offset 88 holds the slot length, so the loader must now step 600 bytes per item.
  At<int32_t>(wide, 88, 600);
  for (int i = 0; i <= 3; ++i) {
    Bytes slot(600, 0xEE);
    // Each slot starts with the 312 stored bytes. The bytes after it are zeros, then 0xEE filler,
    // and neither may disturb the fields read.
    std::copy(file.begin() + 512 + 312 * i, file.begin() + 512 + 312 * (i + 1), slot.begin());
    std::fill(slot.begin() + 312, slot.begin() + 512, 0);
    wide.insert(wide.end(), slot.begin(), slot.end());
  }
  Put(Path("w.dia"), wide);
  Discard(dialog);
  Build(dialog, items, "Wide", 0);
  ASSERT_TRUE(Load(dialog, "w.dia", true));
  EXPECT_STREQ(Item(1).text, "Checked");
  EXPECT_EQ(Item(2).part.drag.resetDistance, 60);
  EXPECT_EQ(Item(3).part.list.key2Char, 'x');
  EXPECT_STREQ(Item(0).text, "New title");
}

// A wrong header is refused with one conflict alert (also without alerts
// asked for), and nothing of the file reaches the dialog.
TEST_F(IODialogTest, HeaderConflictsAreAlertedAndRefused) {
  Build(dialog, items, "Conf");
  Restyle(dialog);
  ASSERT_TRUE(Store(dialog, "c.dia"));
  const Bytes good = Slurp(Path("c.dia"));
  Discard(dialog);
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;  // written as 32 bits, or as the byte at 96
    const char* reason;
  };
  // Each case changes one header field of an otherwise good file.
  const Case cases[] = {
      {"header length", 84, 500, "Header Length conflict"},
      {"byte order", 96, -1, "Version conflict (wrong CPU)"},
      // A record shorter than its fields would be read over the bytes of
      // the record before it.
      {"short records", 88, 100, "Header Length conflict"},
      {"no records", 88, 0, "Header Length conflict"},
      {"negative records", 88, -312, "Header Length conflict"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    if (c.offset == 96) {
      // The byte-order case flips the flag byte instead of writing 32 bits.
      bad[96] ^= 1;
    } else {
      At<int32_t>(bad, c.offset, c.value);
    }
    Put(Path("c.dia"), bad);
    Build(dialog, items, "Conf");
    ClearAppeared_PModal();
    for (bool alerts : {false, true}) {
      EXPECT_FALSE(Load(dialog, "c.dia", alerts));
      // Boxes accumulates, so the silent load adds one box and the load with alerts a second. A
      // header conflict therefore shows a box either way.
      ASSERT_EQ(Boxes().size(), alerts ? 2u : 1u);
      // The message names only the file name, not the full path.
      EXPECT_EQ(Boxes().back(), std::string(c.reason) + " loading \"c.dia\":\" loading aborted. [Abort|]");
    }
    // The dialog keeps the version, packing and text it was built with.
    EXPECT_EQ(dialog.version, 1);
    EXPECT_FALSE(dialog.packed);
    EXPECT_STREQ(Item(1).text, "Check");
    // No "loaded" line is written for a refused file.
    EXPECT_TRUE(alertLines.empty());
    Discard(dialog);
  }

  // A file of the other byte order throughout is refused for its order.
  Bytes swapped = good;
  // Both lengths are byte-reversed and the flag is flipped, so in native order the lengths read as
  // wrong numbers. The expected reason shows the byte order decides the refusal here.
  std::reverse(swapped.begin() + 84, swapped.begin() + 88);
  std::reverse(swapped.begin() + 88, swapped.begin() + 92);
  swapped[96] ^= 1;
  Put(Path("c.dia"), swapped);
  Build(dialog, items, "Conf");
  ClearAppeared_PModal();
  EXPECT_FALSE(Load(dialog, "c.dia", false));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Version conflict (wrong CPU) loading \"c.dia\":\" loading aborted. [Abort|]");
}

TEST_F(IODialogTest, AnotherVersionAsksAndLoadTakesTheFilesVersion) {
  Build(dialog, items, "Ver", 3);
  ASSERT_TRUE(Store(dialog, "v.dia"));
  Discard(dialog);

  Build(dialog, items, "Ver", 4);
  // The queued button answers the version conflict box that this load is expected to raise.
  QueueButton_PModal("Abort");
  EXPECT_FALSE(Load(dialog, "v.dia", true));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Version conflict loading \"v.dia\": [Abort|Load|]");
  // An aborted load leaves the built version in place.
  EXPECT_EQ(dialog.version, 4);

  QueueButton_PModal("Load");
  // Accepting the conflict makes the dialog take version 3 from the file, and a later store writes
  // 3 in both version fields.
  EXPECT_TRUE(Load(dialog, "v.dia", true));
  EXPECT_EQ(dialog.version, 3);
  ASSERT_TRUE(Store(dialog, "v2.dia"));
  EXPECT_EQ(Get<int16_t>(Slurp(Path("v2.dia")), 92), 3);
  EXPECT_EQ(Get<int32_t>(Slurp(Path("v2.dia")), 80), 3);
  Discard(dialog);

  // Version 0 loads any version without asking.
  ClearAppeared_PModal();
  Build(dialog, items, "Ver", 0);
  EXPECT_TRUE(Load(dialog, "v.dia", true));
  EXPECT_EQ(dialog.version, 3);
  EXPECT_TRUE(Appeared_PModal().empty());
}

TEST_F(IODialogTest, ScreenCoordinatesAreStoredInDesignUnits) {
  Build(dialog, items, "Big");
  // Stored coordinates are screen values divided by this factor.
  ScreenFactor_MacEnv = 1.5;
  Item(1).rect = DialogRect{15, 30, 45, 90};
  Item(1).part.check.pitch = 13;
  Item(1).part.check.gap = 14;
  Item(1).part.check.mark = DialogRect{18, 33, 30, 45};
  Item(1).textX = 7;
  ASSERT_TRUE(Store(dialog, "b.dia"));
  Bytes slot = Slurp(Path("b.dia"));
  slot.erase(slot.begin(), slot.begin() + 512 + 312);
  // The rectangle is given as top 15, left 30, bottom 45 and right 90, so left is 30 / 1.5 = 20,
  // top 10, right 60 and bottom 30.
  EXPECT_EQ(Get<int16_t>(slot, 216), 20);  // left
  EXPECT_EQ(Get<int16_t>(slot, 218), 10);  // top
  EXPECT_EQ(Get<int16_t>(slot, 220), 60);  // right
  EXPECT_EQ(Get<int16_t>(slot, 222), 30);  // bottom
  EXPECT_EQ(Get<int16_t>(slot, 232), 8);   // 13 / 1.5 = 8.67, cut
  EXPECT_EQ(Get<int16_t>(slot, 234), 9);   // 14 / 1.5 = 9.33, rounded
  EXPECT_EQ(Get<int16_t>(slot, 224), 12);  // mark top
  EXPECT_EQ(Get<int16_t>(slot, 226), 22);  // mark left
  EXPECT_EQ(Get<int16_t>(slot, 176), 5);   // textX 4.67
}

TEST_F(IODialogTest, FailuresAlertAndKeepTheDialog) {
  // No buffer: both alert (load only with alerts).
  DialogRecord bare{};
  // A cleared record has no item buffer, so only the buffer check can fail. storable is set so
  // that check is reached.
  ClearRecord_ModDialogUt(bare);
  bare.storable = true;
  char name[256] = "x.dia";
  EXPECT_FALSE(Store_IODialog(bare, name));
  EXPECT_FALSE(Load_IODialog(bare, name, false));
  EXPECT_FALSE(Load_IODialog(bare, name, true));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error: no buffer allocated! [OK|]",
                                               "Error: no buffer allocated! [OK|]"}));
  ClearAppeared_PModal();

  Build(dialog, items, "Fail");
  dialog.storable = false;
  // A dialog that is not storable cannot be stored, and loading it with alerts gives a different
  // message.
  EXPECT_FALSE(Store(dialog, "f.dia"));
  EXPECT_FALSE(Load(dialog, "f.dia", false));
  EXPECT_FALSE(Load(dialog, "f.dia", true));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error: this dialog cannot be stored! [OK|]",
                                               "Error: dialog not setup to be read! [OK|]"}));
  ClearAppeared_PModal();
  dialog.storable = true;

  // No file: without alerts there is simply no stored layout.
  EXPECT_TRUE(Load(dialog, "missing.dia", false));
  EXPECT_FALSE(Load(dialog, "missing.dia", true));
  ASSERT_EQ(Boxes().size(), 1u);
  // Only the prefix up to the three spaces is checked, because the text after it comes from the
  // system. rfind at position 0 tests for that prefix.
  EXPECT_EQ(Boxes()[0].rfind("Error loading '" + Path("missing.dia") + "':   ", 0), 0u) << Boxes()[0];
  ClearAppeared_PModal();
  // Storing into a folder that does not exist fails with an alert naming the full path.
  EXPECT_FALSE(Store(dialog, "nofolder/f.dia"));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Error storing '" + Path("nofolder/f.dia") + "':   ", 0), 0u) << Boxes()[0];

  // While every dialog is being written, nothing is loaded.
  Restyle(dialog);
  ASSERT_TRUE(Store(dialog, "f.dia"));
  Discard(dialog);
  Build(dialog, items, "Fail", 0);
  // The flag is set only around this call so the loads after it are unaffected.
  WriteAllDialogs_ModDialog = true;
  EXPECT_FALSE(Load(dialog, "f.dia", true));
  WriteAllDialogs_ModDialog = false;
  EXPECT_STREQ(Item(1).text, "Check");

  // A file cut after item 0 still loads that item; one cut inside the
  // header does not load.
  Bytes file = Slurp(Path("f.dia"));
  // The file is cut 100 bytes into item 1's slot. Item 0 still loads, item 1 keeps its built text,
  // and a silent load still reports success.
  Put(Path("f.dia"), Bytes(file.begin(), file.begin() + 512 + 312 + 100));
  EXPECT_TRUE(Load(dialog, "f.dia", false));
  EXPECT_STREQ(Item(0).text, "New title");
  EXPECT_STREQ(Item(1).text, "Check");
  // 300 bytes end inside the 512-byte header, so the load fails and alerts.
  Put(Path("f.dia"), Bytes(file.begin(), file.begin() + 300));
  ClearAppeared_PModal();
  EXPECT_FALSE(Load(dialog, "f.dia", true));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Error loading '", 0), 0u);
}

}  // namespace
