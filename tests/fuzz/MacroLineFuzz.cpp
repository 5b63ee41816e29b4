// libFuzzer target for macro lines and macro file heads: each input is read
// as a line (in both naming forms, in item, key and event mode) against an
// open dialog and a menu, as a key text, and as a macro file whose head is
// checked. Built and run by `make fuzz`.
#include <cstring>
#include <vector>

#include "core/IOBytes.h"
#include "core/MacEnv.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "platform/PMenu.h"
#include "tests/fuzz/FuzzDriver.h"

namespace {

// Dialog record shared by Fill and the one-time setup; Fill fills items 1 to 4, so the pointer
// array holds five.
DialogRecord dialog;
DialogItem* items[5] = {};
// Values the four items are bound to by FillProcField: real for the drag field, flag for the check
// box, entry for the list and text for the second edit field.
double real = 0;
uint8_t flag = 0, entry = 0;
char text[32] = "";

// Lays out the dialog: an edit field with a drag field in mV, a check box, a list with the entries
// "low" and "high", and a second edit field.
void Fill() {
  InitializeRecord_ModDialogUt(dialog, items, 4, true, false, "Fuzz", "Fuzz", 22, 12, 4, 10, 300, 300, 200, 1);
  FillTextField_ModDialogUt(dialog, 1, EditText_ItemKind, "Vhold", true, "", 10, 30, 100, 18);
  FillDragField_ModDialogUt(dialog, 1, "mV", Fixed_NumberMode, LongReal_ValueType, 10, 3, 0, -1, 1, 1000, false, 0);
  FillTextField_ModDialogUt(dialog, 2, CheckBox_ItemKind, "Auto", true, "Auto", 10, 60, 100, 18);
  FillTextField_ModDialogUt(dialog, 3, List_ItemKind, "Gain", true, "", 10, 90, 100, 18);
  CreateMenuList_ModDialogUt(dialog, 3, "Gain");
  for (const char* e : {"low", "high"}) AddListItem_ModDialogUt(dialog, 3, StrIn::C(e));
  FillTextField_ModDialogUt(dialog, 4, EditText_ItemKind, "Label", true, "", 10, 120, 100, 18);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    NewMenuBar_PMenu(129, "Galvora");
    InitModule_ModDialog();
    int32_t file = 0;
    CreateMenu_ModMenus(file, "File");
    for (const char* t : {"New...", "Close", "Print"}) AppendItem_ModMenus(file, StrIn::C(t));
    Initialize_ModDialog(&dialog, 0, Fill, nullptr, false, true, false, false, false, "E");
    FillProcField_ModDialogUt(dialog, 1, &real, nullptr, nullptr);
    FillProcField_ModDialogUt(dialog, 2, &flag, nullptr, nullptr);
    FillProcField_ModDialogUt(dialog, 3, &entry, nullptr, nullptr);
    FillProcField_ModDialogUt(dialog, 4, text, nullptr, nullptr);
    // Keeps one byte of the 32-byte text buffer for the terminator, so a typed value holds at most
    // 31 characters.
    dialog.items[4]->length = 31;
    return true;
  }();
  (void)ready;
  // Caps the line at 10239 bytes: a 20000-byte input is read as its first 10239, while the file
  // written below gets all bytes.
  const size_t n = size > 10239 ? 10239 : size;
  for (bool combined : {false, true}) {
    CombinedNames_MacEnv = combined;
    // Applies the naming form just chosen in CombinedNames_MacEnv before any line is read.
    SetNamingForm_MacrosTools();
    for (int mode = 0; mode < 3; ++mode) {
      // A fresh copy for each mode: extraction gets the line as StrOut, so a write into it must
      // not reach the next mode.
      std::vector<char> line(data, data + n);
      line.push_back(0);
      MacroItem item;
      // Mode 0 passes both flags false, mode 1 only the first and mode 2 only the second.
      ExtractMacroItem_MacrosTools(StrOut(line.data(), int32_t(n)), mode == 1, mode == 2, item);
      char written[256];
      MacroItemToText_MacrosTools(item, StrOut(written, 255));
    }
    std::vector<char> line(data, data + n);
    line.push_back(0);
    DialogRecord* found = nullptr;
    MacroItem item;
    GetDialogItem_MacrosTools(StrIn(line.data(), int32_t(n)), 0, found, item);
    // Works on the same copy, which the lookup above took only as StrIn.
    ReplaceIDAndName_MacrosTools(StrOut(line.data(), int32_t(n)), true);
  }
  // Restores the separate naming form for the key decode and for the next input.
  CombinedNames_MacEnv = false;
  SetNamingForm_MacrosTools();
  std::vector<char> key(data, data + n);
  key.push_back(0);
  int32_t pos = 0;
  uint8_t kind = 0, character = 0, modifiers = 0;
  bool any = false, forward = true, valid = false;
  DecodeKey_MacrosTools(StrIn(key.data(), int32_t(n)), pos, kind, character, modifiers, any, forward, valid);
  const std::string path = fuzz_driver::Put(data, size, "Fuzz.mac");
  IOHandle file;
  char head[256];
  bool convert = false;
  // Closes the file only when the head was accepted, since only then is an open handle returned.
  if (LoadMacroHeader_MacrosTools(StrIn::C(path.c_str()), 900, true, true, head, convert, file)) Close_IOBytes(file);
  fuzz_driver::Forget();
  return 0;
}
