// libFuzzer target for dialog layout files (".dia"): each input is loaded
// as the stored layout of a dialog of a check box, a drag field and a list,
// built as a window builds one, with the alerts the program shows; the
// dialog is then discarded. Built and run by `make fuzz`.
#include "core/Buffer.h"
#include "dialogs/IODialog.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "tests/fuzz/FuzzDriver.h"

namespace {

constexpr int kItems = 3;

void Build(DialogRecord& d, DialogItem** v) {
  InitializeRecord_ModDialogUt(d, v, kItems, true, true, "Title", "Fuzz", 22, 12, kItems, 10, 300, 400, 250, 1);
  FillTextField_ModDialogUt(d, 1, CheckBox_ItemKind, "Box", true, "Check", 20, 60, 100, 16);
  FillTextField_ModDialogUt(d, 2, Drag_ItemKind, "Gain", true, "", 20, 90, 80, 18);
  FillDragField_ModDialogUt(d, 2, "mV", Fixed_NumberMode, LongReal_ValueType, 6, 2, 0.5, -10, 10, 1, true, 0);
  FillTextField_ModDialogUt(d, 3, List_ItemKind, "Mode", true, "", 20, 120, 90, 18);
}

void Discard(DialogRecord& d) {
  if (d.items) {
    for (int k = 1; k <= d.itemCount; ++k) {
      DialogItem* it = d.items[k];
      if (it && (it->kind == List_ItemKind || it->kind == FramedList_ItemKind) && it->part.list.menu)
        DisposeListMenu_ModDialogUt(it->part.list.menu);
    }
  }
  if (d.buffer) Delete_Buffer(d.buffer);
  ClearRecord_ModDialogUt(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_ModDialogUt();
    InitModule_ModDialogTools();
    InitModule_MacrosTools();
    InitModule_IODialog();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Fuzz.dia");
  DialogRecord dialog{};
  DialogItem* items[kItems + 1] = {};
  Build(dialog, items);
  char name[256];
  Assign_Strings(name, StrIn::C(path.c_str()));
  Load_IODialog(dialog, name, true);
  Discard(dialog);
  fuzz_driver::Forget();
  return 0;
}
