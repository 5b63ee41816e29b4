/*
 * A modal colour picker with 16 palette swatches, a sample and three decimal fields for red, green
 * and blue (0..65535). GetColor_ModColorPicker builds the dialog from Layout and installs
 * DrawSwatch and DrawSample as drawing procedures. It places the window on the screen and loops on
 * the modal dialog: a swatch click fills the fields, and OK takes their colour only when all three
 * parse. The file-level original holds the colour the current call was opened with, and DrawSample
 * reads it for the sample's right half. The palette also serves index lookups, and
 * MakeDimmedRGB_ModColorPicker moves a colour halfway to white.
 */
#include "dialogs/ModColorPicker.h"

#include <algorithm>
#include <string>

#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "dialogs/DialogUtils.h"
#include "platform/PDraw.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "window/Mouse.h"

namespace {

bool initialized = false;

const RGBColour kPalette[16] = {
    {0x0000, 0x0000, 0x0000}, {0x8000, 0x0000, 0x0000}, {0x0000, 0x8000, 0x0000}, {0x8000, 0x8000, 0x0000},
    {0x0000, 0x0000, 0x8000}, {0x8000, 0x0000, 0x8000}, {0x0000, 0x8000, 0x8000}, {0x8000, 0x8000, 0x8000},
    {0xC000, 0xC000, 0xC000}, {0xFFFF, 0x0000, 0x0000}, {0x0000, 0xFFFF, 0x0000}, {0xFFFF, 0xFFFF, 0x0000},
    {0x0000, 0x0000, 0xFFFF}, {0xFFFF, 0x0000, 0xFFFF}, {0x0000, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF},
};

// The 16 swatches are consecutive item numbers, and the palette index is item -
// FirstSwatch_ModColorPicker.
constexpr int16_t kLastSwatch = FirstSwatch_ModColorPicker + 15;
constexpr int16_t kFields[3] = {RedField_ModColorPicker, GreenField_ModColorPicker, BlueField_ModColorPicker};
constexpr int32_t kWidth = 356;
constexpr int32_t kHeight = 238;

// The colour the running picker was opened with (shown beside the new one).
RGBColour original;

PDialogItemSpec Spec(int16_t type, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text,
                     bool enabled) {
  PDialogItemSpec s;
  s.type = type;
  s.rect = MakeRect_PTypes(left, top, right, bottom);
  s.text = text;
  s.enabled = enabled;
  return s;
}

// Items are numbered in push order, as the sample's 20 shows: OK, Cancel and the title come first,
// then the 16 swatches, the sample, and label/field pairs.
PDialogLayout Layout() {
  PDialogLayout d;
  d.name = "Color Picker";
  d.width = kWidth;
  d.height = kHeight;
  d.defaultItem = OK_ModColorPicker;
  d.cancelItem = Cancel_ModColorPicker;
  d.items.push_back(Spec(Button_PModal, 256, 204, 336, 224, "OK", true));
  d.items.push_back(Spec(Button_PModal, 160, 204, 240, 224, "Cancel", true));
  d.items.push_back(Spec(StaticText_PModal, 16, 10, 336, 28, "Color Picker", false));
  for (int32_t k = 0; k < 16; ++k) {
    // Two rows of eight: swatch 9 sits at column 1, row 1, giving the rectangle 56,64 to 92,88.
    int32_t left = 16 + (k % 8) * 40, top = 36 + (k / 8) * 28;
    d.items.push_back(Spec(UserItem_PModal, left, top, left + 36, top + 24, "", true));
  }
  d.items.push_back(Spec(UserItem_PModal, 16, 100, 116, 156, "", false));  // 20 the sample
  const char* labels[3] = {"Red:", "Green:", "Blue:"};
  // Fields 22 high with their frames 6 apart, the last one 7 above the
  // default button's ring; labels on the fields' middle.
  for (int32_t k = 0; k < 3; ++k) {
    int32_t top = 100 + 34 * k;
    d.items.push_back(Spec(StaticText_PModal, 136, top + 3, 196, top + 19, labels[k], false));
    PDialogItemSpec field = Spec(EditText_PModal, 200, top, 270, top + 22, "", true);
    // Five characters hold the largest component, 65535.
    field.capacity = 5;
    d.items.push_back(field);
  }
  return d;
}

// A component typed as a decimal number 0..65535 (blanks around it allowed).
bool ParseComponent(const std::string& text, uint16_t& value) {
  // Only spaces count as blanks: an all-blank text fails, and a blank between digits fails at the
  // digit loop.
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  size_t last = text.find_last_not_of(' ');
  uint32_t v = 0;
  for (size_t k = first; k <= last; ++k) {
    char c = text[k];
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
    // The limit is checked after every digit, so "70000" fails at its fifth digit and v never
    // grows past 655359.
    if (v > 65535) return false;
  }
  value = uint16_t(v);
  return true;
}

// The colour of the three fields; the first field that holds no
// component in bad (0 when all are good).
bool FieldColour(PDialog* d, RGBColour& colour, int16_t& bad) {
  uint16_t c[3] = {0, 0, 0};
  bad = 0;
  for (int32_t k = 0; k < 3; ++k) {
    if (!ParseComponent(GetItemText_PModal(d, kFields[k]), c[k])) {
      bad = kFields[k];
      // The first bad field stops the scan, and colour is left unchanged.
      return false;
    }
  }
  colour = RGBColour{c[0], c[1], c[2]};
  return true;
}

void ShowColour(PDialog* d, const RGBColour& colour) {
  const uint16_t c[3] = {colour.red, colour.green, colour.blue};
  for (int32_t k = 0; k < 3; ++k) SetItemText_PModal(d, kFields[k], std::to_string(c[k]));
  // Selects all of the red field, with 32767 standing for "to the end".
  SelectItemText_PModal(d, kFields[0], 0, 32767);
}

// A filled rectangle in colour with a black frame; the port's colours and
// pen are left as they were.
void Swatch(const PRect& r, const RGBColour& colour) {
  RGBColour fore = GetForeColor_PDraw();
  PenNormal_PDraw();
  RGBForeColor_PDraw(colour);
  // Painting inside an inset of 1 leaves the outer line for the black frame.
  PaintRect_PDraw(InsetRect_PTypes(r, 1, 1));
  RGBForeColor_PDraw(RGBColour{0, 0, 0});
  FrameRect_PDraw(r);
  RGBForeColor_PDraw(fore);
}

void DrawSwatch(PDialog* d, int16_t item) {
  // Items outside the swatch range draw nothing.
  if (item < FirstSwatch_ModColorPicker || item > kLastSwatch) return;
  Swatch(ItemRect_PModal(d, item), kPalette[item - FirstSwatch_ModColorPicker]);
}

// Left half the colour of the fields (grey hatching while they hold no
// colour), right half the colour the picker was opened with.
void DrawSample(PDialog* d, int16_t item) {
  PRect r = ItemRect_PModal(d, item);
  int32_t middle = (r.left + r.right) / 2;
  PRect now = MakeRect_PTypes(r.left, r.top, middle, r.bottom);
  // The right half starts one pixel left of the middle, so both frames share a line: a sample from
  // 16 to 116 splits into 16..66 and 65..116.
  PRect before = MakeRect_PTypes(middle - 1, r.top, r.right, r.bottom);
  RGBColour colour;
  int16_t bad = 0;
  if (FieldColour(d, colour, bad)) {
    Swatch(now, colour);
  } else {
    Swatch(now, RGBColour{0xFFFF, 0xFFFF, 0xFFFF});
    FillRect_PDraw(InsetRect_PTypes(now, 1, 1), Gray_PTypes);
  }
  Swatch(before, original);
}

}  // namespace

void InitModule_ModColorPicker() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Alert();
  InitModule_DialogUtils();
  InitModule_Mouse();
}

void GetColor_ModColorPicker(RGBColour& colour, int32_t left, int32_t top) {
  InitModule_ModColorPicker();
  // Positions of 0 or below fall back to 80.
  if (left <= 0) left = 80;
  if (top <= 0) top = 80;
  PPort* savedPort = GetPort_PDraw();
  PWindow* savedFront = FrontWindow_PScreen();
  CursorShape savedCursor = GetCursorShape_Mouse();
  PDialog* d = NewDialogFrom_PModal(Layout());
  // If the dialog cannot be made, colour is left as it was.
  if (!d) return;
  // Set before any drawing, because DrawSample reads it for every redraw of this dialog.
  original = colour;
  for (int16_t k = FirstSwatch_ModColorPicker; k <= kLastSwatch; ++k) SetUserItemProc_PModal(d, k, DrawSwatch);
  SetUserItemProc_PModal(d, Sample_ModColorPicker, DrawSample);
  // The window stays on the screen, below the menu bar.
  PRect screen = ScreenRect_PScreen();
  // The window goes 100 right of and 3 below the given point, clamped to the screen. On a screen
  // 0..1024 wide, left 900 gives 668 (1024 - 356). std::max keeps the upper bound at least the
  // lower one, as std::clamp requires, when the screen is narrower than the dialog.
  int32_t h = std::clamp<int32_t>(left + 100, screen.left, std::max(screen.left, screen.right - kWidth));
  int32_t v = std::clamp<int32_t>(top + 3, screen.top + MenuBarHeight_PScreen(),
                                  std::max<int32_t>(screen.top + MenuBarHeight_PScreen(), screen.bottom - kHeight));
  MoveWindow_PScreen(DialogWindow_PModal(d), h, v, false);
  ShowColour(d, colour);
  ShowDialog_PModal(d);
  SetArrowCursor_Mouse();
  for (;;) {
    int16_t hit = ModalDialog_PModal(d, FilterUPP_DialogUtils);
    if (hit >= FirstSwatch_ModColorPicker && hit <= kLastSwatch) {
      // A swatch only fills the fields; the dialog stays open until OK or Cancel.
      ShowColour(d, kPalette[hit - FirstSwatch_ModColorPicker]);
      continue;
    }
    if (hit == OK_ModColorPicker) {
      RGBColour chosen;
      int16_t bad = 0;
      if (FieldColour(d, chosen, bad)) {
        colour = chosen;
        break;
      }
      // Clears every selection, then selects the whole first bad field so the user can retype it.
      for (int16_t field : kFields) SelectItemText_PModal(d, field, 0, 0);
      SelectItemText_PModal(d, bad, 0, 32767);
      Beep_Alert();
      continue;
    }
    // Cancel, an unanswered call (0) or a dialog that is gone all leave colour unchanged.
    if (hit == Cancel_ModColorPicker || hit == 0 || !IsDialog_PModal(d)) break;  // 0: left unanswered
  }
  DisposeDialog_PModal(d);
  // The port, front window and cursor saved on entry are restored; the saved window is selected
  // only if it still exists.
  SetPort_PDraw(savedPort);
  if (savedFront && IsWindow_PScreen(savedFront)) SelectWindow_PScreen(savedFront);
  SetCursorShape_Mouse(savedCursor);
}

void WIN32sIndexToColor_ModColorPicker(uint32_t index, RGBColour& colour) {
  // Indexes above 15 give the first palette entry, black.
  colour = index <= 15 ? kPalette[index] : kPalette[0];
}

void MakeDimmedRGB_ModColorPicker(const RGBColour& colour, RGBColour& dimmed) {
  // Halfway to white: 0 becomes 32767 and 0x8000 becomes 49151; 65535 stays 65535, so the result
  // never exceeds 16 bits.
  auto dim = [](uint16_t x) { return uint16_t(std::min<uint32_t>((uint32_t(x) + 65535u) / 2u, 65535u)); };
  dimmed = RGBColour{dim(colour.red), dim(colour.green), dim(colour.blue)};
}
