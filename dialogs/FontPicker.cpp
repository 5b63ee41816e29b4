/*
 * Builds and runs the modal font dialog on the shared record Dialog_2. GetFont_FontPicker clears
 * the record and opens it through Initialize_ModDialog, with Fill laying out the seven items and
 * FillFonts filling the pop-up list; it then binds each item to its variable and action. The
 * list's variable fontIndex and the size field's variable (the sample item's size) both call
 * SampleUpdate, which restyles the sample and recomputes the monospace mark. Done and Cancel both
 * end the modal poll and differ only in shutDown, which decides whether font and size are written
 * back. The previous current dialog pointer is restored on every exit.
 */
#include "dialogs/FontPicker.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Strings.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PDraw.h"
#include "window/Graphics.h"

DialogRecord Dialog_2;
// Eight slots for seven items, which are numbered from 1 as in the item enum.
DialogItem* ItemVector_3[8];

namespace {

bool initialized = false;

// Both the item count and the capacity handed to InitializeRecord_ModDialogUt.
constexpr int32_t kItems = 7;
constexpr int32_t kWidth = 500;
constexpr int32_t kHeight = 63;
constexpr int16_t kMaxSize = 48;
// "Micro: ", the micro sign, " - Omega: " and the capital omega of the
// program's character set.
const char kSample[] = "Micro: \xB5 - Omega: \xBD";

// Placement of the window, reset from the caller's left and top on each run; Fill passes buildTop
// + kHeight beside it.
int32_t buildLeft = 80;
int32_t buildTop = 80;
// ChosenFont adds 1 because the list's entries are read by 1-based number.
uint8_t fontIndex = 0;  // the list's variable: 0-based entry
// The Fixed item's variable, written only by SampleUpdate.
bool fixedPitch = false;

// Null before the record has an item array, so callers can test before dereferencing.
DialogItem* Item(int32_t i) { return Dialog_2.items ? Dialog_2.items[i] : nullptr; }

// Font numbers with a name, in the order of their numbers.
std::vector<std::string> InstalledFonts() {
  std::vector<std::string> names;
  std::string name;
  // Tries every font number from 0 to 32767 and keeps the ones that have a name, so list positions
  // are not font numbers; ChosenFont maps back through the name.
  for (int32_t n = 0; n <= 32767; ++n) {
    GetFontName_PDraw(int16_t(n), name);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

void Fill() {
  DialogRecord& d = Dialog_2;
  // When the record cannot be initialized no item is filled, and the caller's open check then
  // fails.
  if (!InitializeRecord_ModDialogUt(d, ItemVector_3, kItems, true, false, "Font Picker", "FontPicker",
                                    Helvetica_Graphics, 12, kItems, buildLeft, buildTop + kHeight, kWidth, kHeight,
                                    0))
    return;
  FillTextField_ModDialogUt(d, Done_FontPicker, Button_ItemKind, "Done", false, "Done", 410, 55, 80, 16);
  // Return (13) triggers Done and Escape (27) triggers Cancel.
  SetCommandKey_ModDialogUt(d, Done_FontPicker, Character_KeyKind, 13, 0, true, true);
  FillTextField_ModDialogUt(d, Cancel_FontPicker, Button_ItemKind, "Cancel", false, "Cancel", 280, 55, 80, 16);
  SetCommandKey_ModDialogUt(d, Cancel_FontPicker, Character_KeyKind, 27, 0, true, true);
  FillTextField_ModDialogUt(d, Font_FontPicker, List_ItemKind, "Font", false, "", 280, 25, 100, 16);
  FillTextField_ModDialogUt(d, Size_FontPicker, Drag_ItemKind, "Size", false, "", 429, 25, 29, 16);
  FillDragField_ModDialogUt(d, Size_FontPicker, "", Integer_NumberMode, ShortInt_ValueType, 3, 3, 1.0, 1.0,
                            kMaxSize, 1.0, false, 0);
  FillTextField_ModDialogUt(d, Title_FontPicker, Text_ItemKind, "Title", false, "Size:", 390, 25, 38, 16);
  FillTextField_ModDialogUt(d, Fixed_FontPicker, FramedBool_ItemKind, "Fixed", false, "fixed", 463, 25, 30, 16);
  FillTextField_ModDialogUt(d, Sample_FontPicker, Text_ItemKind, "Micro", false, kSample, 10, 54, 260, 48);
}

// The entries appear in the order InstalledFonts returns them, which is font-number order.
void FillFonts() {
  CreateMenuList_ModDialogUt(Dialog_2, Font_FontPicker, "");
  for (const std::string& name : InstalledFonts()) {
    AddListItem_ModDialogUt(Dialog_2, Font_FontPicker, StrIn::C(name.c_str()));
  }
}

// Done and Cancel both end the modal poll; only shutDown tells GetFont_FontPicker whether to hand
// back the result.
void Done() {
  Dialog_2.done = true;
  Dialog_2.shutDown = false;
}

void Cancel() {
  Dialog_2.done = true;
  Dialog_2.shutDown = true;
}

// The font number of the list's current entry.
int16_t ChosenFont() {
  char name[80];
  // Reads the name of the entry at fontIndex and converts it to a number with GetFont_Graphics.
  GetListText_ModDialogUt(Dialog_2, Font_FontPicker, int32_t(fontIndex) + 1, name);
  return GetFont_Graphics(name);
}

// After a font or a size was chosen: the sample in that font and size, the
// monospace mark, and the list's own text in the font.
void SampleUpdate() {
  DialogItem* sample = Item(Sample_FontPicker);
  DialogItem* list = Item(Font_FontPicker);
  if (!sample || !list) return;
  sample->font = ChosenFont();
  UpdateItemFont_ModDialogTools(Sample_FontPicker);
  UpdateItem_ModDialog(&Dialog_2, Sample_FontPicker);
  // A comma and an "M" measured in the chosen font and size: equal widths mean fixed pitch, while
  // a proportional font gives a narrower comma.
  fixedPitch = MeasureText_PDraw(sample->font, sample->size, 0, ",", 1) ==
               MeasureText_PDraw(sample->font, sample->size, 0, "M", 1);
  UpdateItem_ModDialog(&Dialog_2, Fixed_FontPicker);
  // Unless the selection mode is 1, the list's own text is redrawn in the chosen font as well.
  if (ActiveSelectionMode_ModDialogTools != 1) {
    list->font = sample->font;
    UpdateItem_ModDialog(&Dialog_2, Font_FontPicker);
  }
}

// Selects the entry named like font (the last equal one; the first entry
// when none is equal).
void SelectFont(int16_t font) {
  DialogItem* list = Item(Font_FontPicker);
  char wanted[80];
  GetFontName_Graphics(font, wanted);
  fontIndex = 0;
  // Searches from the last entry down and stops at the first match, so the last equal entry wins;
  // with no match fontIndex stays 0.
  for (int32_t j = list->part.list.count; j >= 1; --j) {
    char entry[80];
    GetListText_ModDialogUt(Dialog_2, Font_FontPicker, j, entry);
    if (Equal_Strings(entry, wanted)) {
      fontIndex = uint8_t(j - 1);
      break;
    }
  }
  // The sample takes the font of the selected entry, not font itself, so an unlisted font number
  // shows the first entry's font.
  Item(Sample_FontPicker)->font = ChosenFont();
}

}  // namespace

void InitModule_FontPicker() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_ModDialogUt();
  InitModule_ModDialogTools();
  InitModule_ModDialog();
  InitModule_ModDialogLoop();
  InitModule_Graphics();
}

void GetFont_FontPicker(int16_t& font, int16_t& size, bool floating, int32_t left, int32_t top) {
  InitModule_FontPicker();
  ClearRecord_ModDialogUt(Dialog_2);
  DialogRecord* previous = DialogPtr_ModDialog;
  // Values below 1 fall back to 80.
  buildLeft = left < 1 ? 80 : left;
  buildTop = top < 1 ? 80 : top;
  fontIndex = 0;
  fixedPitch = false;
  bool opened = Initialize_ModDialog(&Dialog_2, floating ? 1 : 3, Fill, FillFonts, false, false, true, true, true,
                                     "FontPicker");
  // On failure the record is shut down and the previous current dialog is restored, leaving font
  // and size untouched.
  if (!opened || !Dialog_2.open) {
    Shutdown_ModDialog(&Dialog_2);
    DialogPtr_ModDialog = previous;
    return;
  }
  DialogItem* sample = Item(Sample_FontPicker);
  FillProcField_ModDialogUt(Dialog_2, Done_FontPicker, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(Dialog_2, Cancel_FontPicker, nullptr, Cancel, nullptr);
  FillProcField_ModDialogUt(Dialog_2, Font_FontPicker, &fontIndex, SampleUpdate, nullptr);
  // The size field edits the sample item's size directly, so changing it resizes the sample.
  FillProcField_ModDialogUt(Dialog_2, Size_FontPicker, &sample->size, SampleUpdate, nullptr);
  FillProcField_ModDialogUt(Dialog_2, Fixed_FontPicker, &fixedPitch, nullptr, nullptr);
  FillProcField_ModDialogUt(Dialog_2, Sample_FontPicker, nullptr, nullptr, nullptr);

  // The item-font tool is called with an item number only, so the current dialog must be this
  // record first.
  DialogPtr_ModDialog = &Dialog_2;
  SelectFont(font);
  // Set after SelectFont, so the size field starts at the caller's size.
  sample->size = size;
  sample->textBaseline = 36;
  UpdateItemFont_ModDialogTools(Sample_FontPicker);
  CheckAllValues_ModDialogUt(Dialog_2);
  SampleUpdate();
  Show_ModDialog(&Dialog_2);
  Update_ModDialog(&Dialog_2);

  // Returns once Done or Cancel has set the record's done flag.
  ModalPoll_ModDialogLoop(&Dialog_2, nullptr, true);

  // Only Done leaves shutDown false, so Cancel keeps the caller's values.
  if (Dialog_2.open && !Dialog_2.shutDown) {
    font = sample->font;
    size = sample->size;
  }
  Shutdown_ModDialog(&Dialog_2);
  DialogPtr_ModDialog = previous;
}
