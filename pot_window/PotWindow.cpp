// The items of the "Potentiostat" window, laid out row by row on a running
// line for the configured amplifier kind, its lists and number formats, the
// protocol buttons, and the pane selection.
#include "pot_window/PotWindow.h"

#include <cstdio>
#include <cstring>

#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "dialogs/ModDialog.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotP8Items.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Graphics.h"

DialogRecord Dialog_PotBase;
// Sized one slot past kItems_PotDialog, so item numbers 1 to kItems_PotDialog can index it
// directly, which matches the lower bound of 1 that Defined assumes.
DialogItem* ItemVector_PotBase[kItems_PotDialog + 1];
// SetWindow_PotDialog uses this width for the Monitor and Tuning panes; ZoomWidth_PotDialog below
// is used for Show All.
int32_t DialogWidth_PotBase = 234;
int32_t ZoomWidth_PotDialog = 234;
// The pane heights of channel 1: the Monitor height is fixed after row 7, the Tuning height under
// the current-filter caption (or the IR-compensation caption for kind 9), and the Show All height
// just above the window-switch list.
int32_t YposMonitor1_PotBase, YposTuning1_PotBase, ZoomHeight1_PotBase;
// The channel-2 heights, which SetWindow_PotDialog picks while VexaT_is_Active_StPPanel reports
// true; FillDialog_PotDialog copies the channel-1 values into them before PlaceBelow_PotP8 may
// change them.
int32_t YposMonitor2_PotBase, YposTuning2_PotBase, ZoomHeight2_PotBase;

namespace {

DialogRecord& D() { return Dialog_PotBase; }
uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
// Guards every item access in this file: it is false when the item array is null, when the number
// is outside 1..itemCount, or when the slot is empty or not defined, so helpers can be called for
// items that the current layout left out.
bool Defined(int32_t i) {
  return D().items != nullptr && i >= 1 && i <= D().itemCount && D().items[i] != nullptr && D().items[i]->defined;
}

// The style and alignment values passed to Make and Caption; SetWindow_PotDialog also writes
// kPlain and kBold into the pane buttons' style.
constexpr uint8_t kPlain = 0, kBold = 1, kL = Left_Alignment, kC = Centre_Alignment;

// Every item in this file is created through this call, with the same fixed values for the
// trailing arguments; the item's number, kind, name, macro flag, caption, rectangle, text offsets,
// size, style and alignment come from the caller.
void Make(int32_t i, ItemKind kind, const char* name, bool macro, const char* caption, int32_t x, int32_t y,
          int32_t w, int32_t h, int16_t tx, int16_t tb, int16_t size, uint8_t style, uint8_t align) {
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(caption), x, y, w, h, tx, tb, size, style,
                            align, false, 0xFFFF, 0xFFFF, 0xFFFF);
}
// A caption item: text, no macro.
void Caption(int32_t i, const char* name, const char* caption, int32_t x, int32_t y, int32_t w, int32_t h,
             int16_t tx, int16_t tb, int16_t size, uint8_t style, uint8_t align) {
  Make(i, Text_ItemKind, name, false, caption, x, y, w, h, tx, tb, size, style, align);
}

// Left, Bottom and Top read the rectangle without a Defined check, so the item must already have
// been made in the same layout; for example, item 16 is placed from item 39, which is created
// before it.
int32_t Left(int32_t i) { return D().items[i]->rect.left; }
int32_t Bottom(int32_t i) { return D().items[i]->rect.bottom; }
int32_t Top(int32_t i) { return D().items[i]->rect.top; }

bool StatoK() { return Kind() == 3 || Kind() == 4; }
// A hardware-option bit counts only for the Stato K kinds 3 and 4; bit 0x20 adds the
// stimulus-range list in row 19, and bit 0x80 chooses the seven-entry stimulus-filter list.
bool KOption(uint16_t bit) { return StatoK() && (State_StatoTypes.K.HardwareOptions & bit) != 0; }
bool VexaT() { return Kind() == 1 && VexaT_is_Present_StPPanel(); }

// The order matters: the base colours come first, then the highlights and back colours, then
// SetInvertFlags_DialogUt; items 16 and 17 are marked inverted after it, so its result for them is
// overwritten. The P8 colours come last, so items 53 and 59 copy the final colours of 54 and 60.
void FillDialogColors() {
  const uint8_t kind = Kind();
  SetColors_DialogUt(D(), nullptr);
  // The channel buttons 5 and 6 exist only in the two-channel row, which needs AmplKind 0, so they
  // are highlighted under the same condition.
  if (State_StimBase.AmplKind == 0)
    for (int32_t i : {5, 6})
      if (Defined(i)) SetHighColor_PotDialog(i);
  // The CELL, STANDBY and OCP switches are made only for kinds 3 to 6, so kind 1 is left out here
  // even though it counts as a Stato amplifier.
  if (IsStatoAmpl_PotDialog() && kind != 1)
    for (int32_t i : {7, 8, 11})
      if (Defined(i)) SetHighColor_PotDialog(i);
  if (Defined(119)) SetHighColor_PotDialog(119);
  for (int32_t i : {40, 33, 37, 35})
    if (Defined(i)) D().items[i]->backColour = RGBColour{0, 0, 0};
  // The overload indicators get a red back colour, the first RGBColour component at 0xFFFF and the
  // others at 0.
  for (int32_t i : {16, 17})
    if (Defined(i)) D().items[i]->backColour = RGBColour{0xFFFF, 0, 0};
  SetHighColors_PotDebug();
  SetInvertFlags_DialogUt(D());
  for (int32_t i : {16, 17})
    if (Defined(i)) D().items[i]->inverted = true;
  FillDialogColors_PotP8();
}

// Lays out the protocol column from left and line: an Assign button on the first line, then one
// button per configured protocol, two per row, numbered from item 128, with caption 152 framing
// them.
void FillProtocolItems(int32_t left, int32_t line) {
  const int32_t n = Settings_Setup.AmplProtocols;
  // With zero or fewer protocols, nothing is created, not even the Assign button or the caption.
  if (n <= 0) return;
  // The item numbers give room for 24 buttons, whatever the settings say.
  const int32_t count = n > kAmplProtNames_Setup ? kAmplProtNames_Setup : n;
  // The caption height grows by 18 for each full pair of buttons; with 5 protocols b = 2*18 + 20 =
  // 56, and the caption starts 38 below line.
  const int32_t b = (count / 2) * 18 + 20;
  Caption(152, "ProtocolH", "Protocols", left - 1, line + b - 18, 154, b, 3, 14, 10, kBold, kL);
  Make(127, Button_ItemKind, "ProtAssign", true, "Assign", left + 77, line, 75, 16, 2, 12, 10, kPlain, kC);
  line += 18;
  int32_t x = left;
  for (int32_t i = 0; i < count; ++i) {
    char name[16], caption[80];
    std::snprintf(name, sizeof name, "Protocol%d", int(i));
    // The protocol name is copied with at most 79 characters, so the caption buffer stays
    // terminated even for longer names.
    std::snprintf(caption, sizeof caption, "%.79s", Settings_Setup.AmplProtName[i]);
    Make(128 + i, Button_ItemKind, name, false, caption, x, line, 75, 16, 6, 12, 10, kPlain, kC);
    // Even-numbered buttons go in the left column and step x right; odd-numbered ones go in the
    // right column, step back and start the next row. With 5 protocols the buttons sit on line+18
    // (0, 1), line+36 (2, 3) and line+54 (4).
    if (i % 2 == 0) {
      x += 77;
    } else {
      x -= 77;
      line += 18;
    }
  }
}

// A fixed-coordinate layout used without an A/D board for kinds 5 and 6; it makes no protocol or
// debug items. Monitor and Tuning share the height below item 109, the Show All height ends above
// the window-switch list, and both channels get the same values.
void FillStatoLSoftPanel() {
  Make(7, Switch_ItemKind, "Cell", true, "CELL", 4, 20, 69, 17, 20, 13, 12, kPlain, kC);
  Make(8, Switch_ItemKind, "Standby", true, "STANDBY", 83, 20, 69, 17, 7, 13, 12, kPlain, kC);
  Make(11, Switch_ItemKind, "OCP", true, "OCP", 162, 20, 69, 17, 9, 13, 12, kPlain, kC);
  Make(77, Button_ItemKind, "StopStandby", true, "Break + Standby", 3, 58, 111, 35, 7, 21, 12, kPlain, kC);
  Make(39, List_ItemKind, "IRange", true, "", 120, 56, 109, 18, 40, 14, 12, kPlain, kC);
  Caption(40, "IRangeH", "Current Range", 119, 37, 112, 14, 16, 11, 9, kBold, kL);
  Make(41, List_ItemKind, "AmplMode", true, "", 114, 77, 111, 15, 8, 12, 12, kPlain, kC);
  Caption(42, "AmplModeH", "Amplifier Mode", 3, 80, 227, 20, 5, 14, 12, kPlain, kL);
  Caption(84, "CtrlBandwH1", "Control Amplifier", 3, 107, 227, 25, 5, 11, 12, kPlain, kL);
  Caption(83, "CtrlBandwH2", "Bandwidth", 3, 105, 88, 11, 5, 11, 12, kPlain, kL);
  Make(82, List_ItemKind, "CtrlBandw", true, "", 156, 101, 69, 15, 8, 12, 12, kPlain, kC);
  Caption(91, "IFilterH", "Current Filter", 3, 129, 227, 20, 5, 14, 12, kPlain, kL);
  Make(89, List_ItemKind, "IFilter", true, "", 156, 126, 69, 15, 6, 12, 12, kPlain, kC);
  Make(108, List_ItemKind, "ExtInput", true, "", 156, 148, 69, 15, 19, 12, 12, kPlain, kC);
  Caption(109, "ExtInputH", "External Input", 3, 151, 227, 20, 5, 14, 12, kPlain, kL);
  // Item 16 is placed from item 39's rectangle, so item 39 must be created first, as it is above.
  Caption(16, "OverloadDisk", "OVER", Left(39) + 2, Bottom(39) - 3, 28, 11, 1, 9, 9, kBold, kC);
  Make(153, List_ItemKind, "WindowSwitch", true, "", -225, 171, 221, 15, 4, 12, 12, kPlain, kC);
  Make(1, User_ItemKind, "DragFrame", false, "", 242, 458, 85, 6, 3, 13, 12, kPlain, kL);
  // Hidden from the start, like the overload indicators in the full layout.
  D().items[16]->hidden = true;
  YposMonitor1_PotBase = YposTuning1_PotBase = Bottom(109) + 2;
  ZoomHeight1_PotBase = Top(153) - 1;
  YposMonitor2_PotBase = YposMonitor1_PotBase;
  YposTuning2_PotBase = YposTuning1_PotBase;
  FillDialogColors();
}

// The automatic-range group; wide: the spacing of the Stato L remote.
void AutoRangeGroup(int32_t& L, bool wide) {
  L += 22;
  Make(119, Switch_ItemKind, "AutoRange", true, "Auto Range", 4, L - 2, 146, 17, 4, 13, 12, kPlain, kC);
  L += 19;
  const int32_t w = wide ? 69 : 68;
  Caption(123, "AutoRangeMinH", "Min", 4, L - 1, w, 18, 3, 13, 12, kPlain, kL);
  Make(122, Drag_ItemKind, "AutoRangeMin", true, "", wide ? 36 : 35, L - 3, 36, 15, 7, 12, 12, kPlain, kC);
  Caption(121, "AutoRangeMaxH", "Max", wide ? 75 : 74, L - 1, w, 18, 3, 13, 12, kPlain, kL);
  Make(120, Drag_ItemKind, "AutoRangeMax", true, "", wide ? 110 : 108, L - 3, 36, 15, 7, 12, 12, kPlain, kC);
  Caption(125, "AutoRangeRMSH", "Rms", 3, L, 230, 39, int16_t(wide ? 150 : 148), 33, 12, kPlain, kL);
  Make(124, Drag_ItemKind, "AutoRangeRMS", true, "", wide ? 184 : 182, L - 3, wide ? 45 : 47, 15, 7, 12, 12, kPlain,
       kC);
}

// Entries are appended in the order given, so an entry's place in the braces is its place in the
// list; undefined items are skipped, so lists of items that the layout left out are never created.
void AddList(int32_t item, std::initializer_list<const char*> entries) {
  if (!Defined(item)) return;
  CreateMenuList_ModDialogUt(D(), item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D(), item, StrIn::C(e));
}

}  // namespace

// True for kind 1 (Stato P) and kinds 3 to 6; it decides row 8, the overload fallback and, in
// FillDragFields_PotDialog, who gets the IR-compensation format.
bool IsStatoAmpl_PotDialog() {
  const uint8_t k = Kind();
  return k == 1 || (k >= 3 && k <= 6);
}

// The red high colour goes into the union member that matches the item's kind; items of any other
// kind only get the highlighted flag.
void SetHighColor_PotDialog(int32_t item) {
  if (!Defined(item)) return;
  DialogItem* it = D().items[item];
  if (it->kind == Switch_ItemKind) it->part.switchItem.high = Red_Graphics;
  else if (it->kind == FramedBool_ItemKind || it->kind == User_ItemKind) it->part.high.high = Red_Graphics;
  it->highlighted = true;
}

// Builds the window row by row on the running line L; each row that is present adds its own step,
// and a missing row adds nothing, so later rows move up. H is the step after row 3: 20, or 21 when
// the two-channel row is shown.
void FillDialog_PotDialog() {
  const uint8_t kind = Kind();
  const uint8_t ak = State_StimBase.AmplKind;
  const bool amplOnly = AmplOnly_StimBase;
  const bool hideQ = Settings_Setup.HideChargeItems;
  const bool hideD = Settings_Setup.HideDensityItems;
  const bool dual = State_StatoTypes.DualChannel;
  const bool vexaT = VexaT();
  int32_t p8ModeTop = 0;
  // Kinds 5 and 6 without an A/D board get the fixed soft panel instead, and the rest of this
  // procedure, including the protocol items, debug items and heights, is skipped.
  if (State_StimBase.NoADBoard && (kind == 5 || kind == 6)) {
    FillStatoLSoftPanel();
    return;
  }
  // Kinds 1 and 3 to 8 show the current range as a list; the others get a drag field, which
  // FillDragFields_PotDialog formats for kinds 0, 2, 9 and up. The current filter is a list for 1
  // and 5 to 8, a drag field for 3 and 4, and NotKnown_ItemKind for the rest.
  const bool rangeList = kind == 1 || (kind >= 3 && kind <= 8);
  const ItemKind filterKind = (kind == 1 || (kind >= 5 && kind <= 8)) ? List_ItemKind
                              : (kind == 3 || kind == 4)              ? Drag_ItemKind
                                                                      : NotKnown_ItemKind;
  int32_t L = 16;
  int32_t H = 20;
  // Row 1: the pane buttons.
  Make(2, Pane_ItemKind, "Monitor", true, "Monitor", 4, 16, 77, 14, 20, 11, 10, kPlain, kC);
  // Kind 9 has no Tuning button, so Show All moves into its place at x 78.
  if (kind != 9) Make(3, Pane_ItemKind, "Tune", true, "Tuning", 78, 16, 77, 14, 20, 11, 10, kPlain, kC);
  Make(4, Pane_ItemKind, "ShowAll", true, "Show All", kind == 9 ? 78 : 152, 16, 77, 14, 20, 11, 10, kPlain, kC);
  L += 21;
  // Row 2: the channel buttons and the values of both channels.
  const bool row2 = ak == 0 && dual;
  // The two-channel row appears only for AmplKind 0 with a dual-channel board; when it does, row 4
  // is skipped because both channels' values are already shown here.
  if (row2) {
    H = 21;
    Make(5, Switch_ItemKind, "Amplifier1", true, "Amplifier-1", 4, L - 2, 110, 15, 20, 12, 12, kPlain, kC);
    Make(6, Switch_ItemKind, "Amplifier2", true, "Amplifier-2", 120, L - 2, 110, 15, 20, 12, 12, kPlain, kC);
    L += 18;
    Make(18, FramedNumber_ItemKind, "UCell1", false, "", 47, L, 66, 15, 7, 12, 12, kPlain, kC);
    Caption(19, "UCell1H", "E-cell", 3, L + 3, 113, 21, 1, 15, 12, kBold, kL);
    Make(20, FramedNumber_ItemKind, "UCell2", false, "", 163, L, 66, 15, 7, 12, 12, kPlain, kC);
    Caption(21, "UCell2H", "E-cell", 121, L + 3, 113, 21, 1, 15, 12, kBold, kL);
    L += 19;
    Make(22, FramedNumber_ItemKind, "ICell1", false, "", 47, L, 66, 15, 7, 12, 12, kPlain, kC);
    Caption(23, "ICell1H", "I-cell", 3, L + 3, 113, 21, 1, 15, 12, kBold, kL);
    Make(24, FramedNumber_ItemKind, "ICell2", false, "", 163, L, 66, 15, 7, 12, 12, kPlain, kC);
    Make(25, Text_ItemKind, "ICell2I", true, "I-cell", 121, L + 3, 113, 21, 1, 15, 12, kBold, kL);
    L += 22;
  }
  // Row 3: the cell mode.
  if (kind >= 3 && kind <= 6) {
    Make(7, Switch_ItemKind, "Cell", true, "CELL", 4, L, 69, 17, 20, 13, 12, kPlain, kC);
    Make(8, Switch_ItemKind, "Standby", true, "STANDBY", 82, L, 69, 17, 7, 13, 12, kPlain, kC);
    Make(11, Switch_ItemKind, "OCP", true, "OCP", 161, L, 69, 17, 9, 13, 12, kPlain, kL);
    Make(9, Button_ItemKind, "OCPSet", true, "Set", 200, L - 2, 27, 13, 4, 10, 9, kBold, kC);
  } else if (kind == 1) {
    // For kind 1 the subtraction cancels the L += H below, so row 3 takes no space.
    L -= H;
  } else {
    if (!hideQ) Make(79, Button_ItemKind, "ChargeReset", true, "Charge Reset", 4, L, 111, 17, 3, 13, 12, kPlain, kC);
    Caption(11, "OCP", "OCP", 118, L, 113, 17, 3, 13, 12, kBold, kL);
    Make(9, Button_ItemKind, "OCPSet", true, "Set", 172, L - 2, 53, 13, 17, 10, 9, kBold, kC);
  }
  L += H;
  // Row 4: the values of one channel.
  if (!row2) {
    Make(18, FramedNumber_ItemKind, "UCell1", false, "", 47, L, 66, 15, 7, 12, 12, kPlain, kC);
    Caption(19, "UCell1H", "E-cell", 3, L + 3, 113, 21, 1, 15, 12, kBold, kL);
    Make(22, FramedNumber_ItemKind, "ICell1", false, "", 162, L, 66, 15, 9, 12, 12, kPlain, kC);
    Caption(23, "ICell1H", "I-cell", 118, L + 3, 113, 21, 1, 15, 12, kBold, kL);
    L += 24;
  }
  // Row 5: the charges.
  if (!hideQ) {
    Make(26, FramedNumber_ItemKind, "AnodicQ", false, "", 47, L, 66, 15, 7, 12, 12, kPlain, kC);
    Caption(28, "AnodicQH1", "anodic", 3, L + 4, 113, 23, 2, 10, 9, kBold, kL);
    Caption(27, "AnodicQH2", "charge", 4, L + 4, 44, 11, 2, 8, 9, kBold, kL);
    Make(29, FramedNumber_ItemKind, "CathodicQ", false, "", 162, L, 66, 15, 9, 12, 12, kPlain, kC);
    Caption(31, "CathodicQH1", "cathod.", 118, L + 4, 113, 23, 2, 10, 9, kBold, kL);
    Caption(30, "CathodicQH2", "charge", 119, L + 4, 44, 11, 2, 8, 9, kBold, kL);
    L += 20;
  } else {
    // Without the charge row, the line moves up 5 so the next row sits closer.
    L -= 5;
  }
  // Row 6: the cell-mode lists of the Stato P.
  if (kind == 1) {
    // With two channels and a Stato P8 amplifier board, the second mode list is not made here; its
    // top is kept in p8ModeTop, and FillDialog_PotP8 places the amplifier channel's mode list
    // there.
    if (dual) {
      Make(14, List_ItemKind, "ModeList1", true, "", 4, L + 4, 110, 17, 4, 13, 12, kPlain, kC);
      if (vexaT)
        p8ModeTop = L + 4;
      else
        Make(15, List_ItemKind, "ModeList2", true, "", 119, L + 4, 110, 17, 4, 13, 12, kPlain, kC);
      Make(9, Button_ItemKind, "OCPSet1", true, "OCP-Set", 4, L + 20, 55, 15, 4, 11, 9, kBold, kC);
      Make(12, List_ItemKind, "SwModeStato", true, "", 59, L + 20, 55, 15, 4, 11, 9, kBold, kC);
      Make(10, Button_ItemKind, "OCPSet2", true, "OCP-Set", 119, L + 20, 55, 15, 4, 11, 9, kBold, kC);
      Make(13, List_ItemKind, "SwModeVexa", true, "", 174, L + 20, 55, 15, 4, 11, 9, kBold, kC);
      // The dual-channel variant adds a second line of OCP and switch-mode items, so this row
      // takes 37 instead of 22.
      L += 15;
    } else {
      Make(14, List_ItemKind, "ModeList1", true, "", 4, L + 4, 155, 17, 4, 13, 12, kPlain, kC);
      Make(9, Button_ItemKind, "OCPSet1", true, "OCP-Set", 165, L + 4, 55, 15, 4, 11, 9, kBold, kC);
    }
    L += 22;
  }
  // Row 7: the holding value and the current range, then the densities.
  Make(32, Drag_ItemKind, "InitU", true, "", 4, L + 19, 109, 18, 30, 14, 12, kPlain, kC);
  Caption(33, "InitUH", "E-initial", 3, L, 112, 14, 33, 11, 9, kBold, kL);
  Make(39, rangeList ? List_ItemKind : Drag_ItemKind, "IRange", true, "", 120, L + 19, 109, 18, 40, 14, 12, kPlain,
       kC);
  Caption(40, "IRangeH", "Current Range", 119, L, 112, 14, 16, 11, 9, kBold, kL);
  if (!amplOnly && !hideD) {
    L += 37;
    Make(34, Drag_ItemKind, "InitDensity", true, "", 4, L + 19, 109, 18, 30, 14, 12, kPlain, kC);
    Caption(35, "InitDensityH", "I-initial (Density)", 3, L, 112, 14, 33, 11, 9, kBold, kC);
    Make(36, Drag_ItemKind, "IDensity", true, "", 120, L + 19, 109, 18, 33, 14, 12, kPlain, kC);
    Caption(37, "IDensityH", "I-Range (Density)", 119, L, 112, 14, 7, 11, 9, kBold, kL);
  }
  // The Monitor pane ends 23 below the last value row, which is the density row when it is shown
  // and row 7 otherwise.
  YposMonitor1_PotBase = L + 23;
  L += 21;
  // Row 8: the potentiostat controls.
  if (IsStatoAmpl_PotDialog()) {
    L += 22;
    if (kind == 1) {
      Make(110, List_ItemKind, "StimRange", true, "", 120, L - 3, 109, 15, 19, 12, 12, kPlain, kC);
      Caption(111, "StimRangeH", "Voltage Range", 3, L, 230, 20, 5, 14, 12, kPlain, kL);
      L += 22;
      Caption(76, "IdcH", "I-dc", 3, L, 227, 20, 5, 14, 12, kPlain, kL);
      Make(73, FramedNumber_ItemKind, "Idc", false, "", 38, L - 3, 64, 15, 4, 12, 12, kPlain, kC);
      Make(75, Switch_ItemKind, "SubtractionActive", true, "Subtract", 105, L - 2, 60, 17, 7, 13, 12, kPlain, kC);
      Make(74, Drag_ItemKind, "SubtractionValue", true, "", 165, L - 3, 64, 15, 9, 12, 12, kPlain, kC);
      L += 22;
    }
    if (!hideQ) {
      Make(79, Button_ItemKind, "ChargeReset", true, "Charge Reset", 119, L - 3, 111, 17, 7, 13, 12, kPlain, kC);
      L += 16;
    } else {
      L -= 3;
    }
    // Without the charge reset, Break + Standby is one line high (17); otherwise it is 36 high and
    // reaches past the Charge Reset line.
    Make(77, Button_ItemKind, "StopStandby", true, "Break + Standby", 3, L, 112, hideQ ? 17 : 36, 7,
         int16_t(hideQ ? 13 : 21), 12, kPlain, kC);
    if (ak == 0 && !amplOnly)
      Make(78, Switch_ItemKind, "AutoFilter", true, "Auto Filter", 119, L, 111, 17, 7, 13, 12, kPlain, kC);
  }
  // Row 9: the electrode area.
  if (!amplOnly && !hideD) {
    L += 22;
    Make(80, Drag_ItemKind, "ElectrArea", true, "", 121, L - 3, 108, 15, 19, 12, 12, kPlain, kC);
    Caption(81, "ElectrAreaH", "Electrode Area", 3, L, 231, 20, 5, 14, 12, kPlain, kL);
  }
  // Row 10: the amplifier mode.
  if (kind != 1) {
    L += 22;
    Make(41, List_ItemKind, "AmplMode", true, "", 121, L - 3, 108, 15, 8, 12, 12, kPlain, kC);
    Caption(42, "AmplModeH", "Amplifier Mode", 3, L, 230, 20, 5, 14, 12, kPlain, kL);
  }
  // Row 11: the control amplifier's bandwidth.
  L += 28;
  Caption(84, "CtrlBandwH1", "Control Amplifier", 3, L, 230, 26, 5, 11, 12, kPlain, kL);
  Caption(83, "CtrlBandwH2", "Bandwidth", 3, L - 2, 88, 11, 5, 11, 12, kPlain, kL);
  Make(82, List_ItemKind, "CtrlBandw", true, "", 156, L - 6, 73, 15, 8, 12, 12, kPlain, kC);
  // Row 12: the notch filters.
  if (StatoK()) {
    L += 22;
    Caption(93, "NotchH", "Notch Filters", 3, L, 230, 20, 5, 14, 12, kPlain, kL);
    Make(92, List_ItemKind, "Notch", true, "", 156, L - 3, 73, 15, 19, 12, 12, kPlain, kC);
  }
  // Row 13: the stimulus filter.
  if (ak == 0) {
    L += 22;
    Make(87, List_ItemKind, "OutVoltBandw", true, "", 156, L - 3, 73, 15, 19, 12, 12, kPlain, kC);
    Caption(88, "OutVoltBandwI", "Stimulus Filter", 3, L, 230, 20, 5, 14, 12, kPlain, kL);
  }
  // Row 14: the voltage filter.
  if (ak == 0 && kind != 1) {
    L += 22;
    Make(85, List_ItemKind, "InVoltBandw", true, "", 156, L - 3, 73, 15, 19, 12, 12, kPlain, kC);
    Caption(86, "InVoltBandwI", "Voltage Filter", 3, L, 230, 20, 5, 14, 12, kPlain, kL);
  }
  // Row 15: the current filter.
  if (kind != 9) {
    L += 22;
    if (StatoK()) Make(90, List_ItemKind, "IFilterResp", true, "", 90, L - 3, 58, 15, 3, 12, 12, kPlain, kC);
    Caption(91, "IFilterH", StatoK() ? "Curr. Filter" : kind == 1 ? "Output Filter" : "Current Filter", 3, L, 230,
            20, 5, 14, 12, kPlain, kL);
    Make(89, filterKind, "IFilter", true, "", 156, L - 3, 73, 15, 6, 12, 12, kPlain, kC);
    // The Tuning pane ends just below the current-filter caption; kind 9 has no row 15, so row 16
    // sets this height instead.
    YposTuning1_PotBase = Bottom(91) + 1;
  }
  // Row 16: the IR compensation.
  if (kind != 5 && kind != 6) {
    L += 22;
    const bool stato = kind == 1 || StatoK();
    if (stato) Make(106, List_ItemKind, "IRCompOn", true, "", 90, L - 3, 58, 15, 19, 12, 12, kPlain, kC);
    Caption(107, "IRCompH", stato ? "IR-Comp." : "IR-Compensation", 3, L, 230, 20, 5, 14, 12, kPlain, kL);
    Make(105, Drag_ItemKind, "IRComp", true, "", 156, L - 3, 73, 15, 9, 12, 12, kPlain, kC);
    if (kind == 9) YposTuning1_PotBase = Bottom(107) + 1;
  }
  // Row 17: reset and external input.
  if (ak == 0) {
    L += 22;
    Make(116, Button_ItemKind, "Reset", true, "Reset", 154, L - 2, 77, 17, 15, 13, 12, kPlain, kC);
    if (StatoK()) {
      Make(108, List_ItemKind, "ExtInput", true, "", 90, L - 3, 58, 15, 19, 12, 12, kPlain, kC);
      Caption(109, "ExtInputH", "Ext. Input", 3, L, 150, 20, 5, 14, 12, kPlain, kL);
    }
  } else if (kind != 9) {
    L += 22;
    Make(108, List_ItemKind, "ExtInput", true, "", 156, L - 3, 73, 15, 19, 12, 12, kPlain, kC);
    Caption(109, "ExtInputH", "External Input", 3, L, 230, 20, 5, 14, 12, kPlain, kL);
  }
  // Row 18: electrode mode and automatic ranging, or the output multiplier.
  if (ak == 0) {
    // For kind 1 the electrode mode moves up 1 instead of down 20, so it follows row 17 almost
    // directly.
    L += kind == 1 ? -1 : 20;
    Make(117, List_ItemKind, "ElectrMode", true, "", 4, L - 2, 144, 15, 3, 12, 12, kPlain, kC);
    if (!amplOnly) {
      if (StatoK()) Make(126, Button_ItemKind, "AutoZero", true, "Auto Zero", 154, L - 1, 77, 17, 15, 13, 12, kPlain, kC);
      AutoRangeGroup(L, false);
    }
  } else if (kind == 5) {
    AutoRangeGroup(L, true);
  } else if (ak == 4 && kind != 9) {
    L += 22;
    Caption(113, "OutMultiplH", "Output Multiplier", 3, L, 230, 20, 5, 14, 12, kPlain, kL);
    Make(112, List_ItemKind, "OutMultipl", true, "", 156, L - 3, 73, 15, 19, 12, 12, kPlain, kC);
    if (kind == 7) {
      L += 22;
      Caption(115, "OutputUweH", "Output Uwe-Ure", 3, L, 230, 20, 5, 14, 12, kPlain, kL);
      Make(114, List_ItemKind, "OutputUwe", true, "", 156, L - 3, 73, 15, 6, 12, 12, kPlain, kC);
    }
  }
  // Row 19: mode-switch behaviour and the stimulus range of the Stato K.
  if (kind == 1 || StatoK()) {
    L += 18;
    if (StatoK()) {
      Make(118, List_ItemKind, "GentleCC", true, "", 4, L, 225, 15, 4, 12, 12, kPlain, kC);
      if (KOption(0x20)) {
        L += 20;
        Make(110, List_ItemKind, "StimRange", true, "", 4, L, 225, 15, 4, 12, 12, kPlain, kC);
      }
    }
  }
  // The amplifier board's items of a Stato P8 share the Stato P items' column.
  if (vexaT && dual) FillDialog_PotP8(p8ModeTop);
  // The overload indicators, placed against the channel buttons or the range.
  if ((kind == 1 || StatoK()) && dual && Defined(5)) {
    Caption(16, "OverloadDisk", "OVER", Left(5) + 4, Bottom(5) - 2, 28, 11, 1, 9, 9, kPlain, kC);
    Caption(17, "OverloadRing", vexaT ? "CLIP" : "OVER", Left(6) + 4, Bottom(6) - 2, 28, 11, 1, 9, 9, kPlain, kC);
  } else if (IsStatoAmpl_PotDialog()) {
    Caption(16, "OverloadDisk", "OVER", Left(39) + 2, Bottom(39) - 3, 28, 11, 1, 9, 9, kPlain, kC);
  }
  for (int32_t i : {16, 17})
    if (Defined(i)) D().items[i]->hidden = true;
  // The window-switch list stands mirrored out of sight until it is shown.
  Make(153, List_ItemKind, "WindowSwitch", true, "", -229, L, 225, 15, 4, 12, 12, kPlain, kC);
  Make(1, User_ItemKind, "DragFrame", false, "", 4, 640, 85, 6, 3, 13, 12, kPlain, kL);
  // The protocol buttons form a second column starting at x 237 and y 38, at the right of the
  // 234-wide default width.
  FillProtocolItems(237, 38);
  YposMonitor2_PotBase = YposMonitor1_PotBase;
  YposTuning2_PotBase = YposTuning1_PotBase;
  // Show All ends one pixel above the window-switch list, which the running line placed below the
  // last row.
  ZoomHeight1_PotBase = Top(153) - 1;
  // This runs after item 153 and the channel-1 heights exist, so it can move the list below item
  // 103 and set the channel's own tuning and zoomed heights.
  if (vexaT && dual) PlaceBelow_PotP8(Front_PotWindow.debugOn());
  FillItemFields_PotDebug();
  // The colours come last so that every item, including the debug and P8 items, already exists
  // when it is coloured.
  FillDialogColors();
  // A channel-2 Show All height already above zero is kept; otherwise it takes the channel-1
  // value.
  if (ZoomHeight2_PotBase < 1) ZoomHeight2_PotBase = ZoomHeight1_PotBase;
}

void ReapplyColors_PotDialog() { FillDialogColors(); }

// Resets all three pane buttons to plain, bolds the chosen one and saves the mode (1 Monitor, 2
// Tuning, 3 Show All, 0 none). The flags are checked in that order, so monitor and tuning both
// true give Monitor. The height comes from channel 2's values while VexaT_is_Active_StPPanel
// reports true.
void SetWindow_PotDialog(bool monitor, bool tuning, bool showAll, bool redraw) {
  for (int32_t i : {2, 3, 4})
    if (Defined(i)) D().items[i]->style = kPlain;
  const bool second = VexaT_is_Active_StPPanel();
  int32_t width = -1, height = -1;
  auto bold = [](int32_t i) {
    if (Defined(i)) D().items[i]->style = kBold;
  };
  if (monitor) {
    bold(2);
    Settings_Setup.AmplWindMode = 1;
    width = DialogWidth_PotBase;
    height = second ? YposMonitor2_PotBase : YposMonitor1_PotBase;
  } else if (tuning) {
    bold(3);
    Settings_Setup.AmplWindMode = 2;
    width = DialogWidth_PotBase;
    height = second ? YposTuning2_PotBase : YposTuning1_PotBase;
  } else {
    if (showAll) {
      bold(4);
      Settings_Setup.AmplWindMode = 3;
      width = ZoomWidth_PotDialog;
      height = second ? ZoomHeight2_PotBase : ZoomHeight1_PotBase;
    } else {
      Settings_Setup.AmplWindMode = 0;
    }
    // With no pane chosen, the Show All button still reads true, but the width stays -1, so the
    // window is not resized.
    showAll = true;
  }
  const bool values[3] = {monitor, tuning, showAll};
  for (int32_t i = 2; i <= 4; ++i)
    if (Defined(i)) D().items[i]->ownValue.boolean = values[i - 2];
  // The window is resized only when a pane gave a width and the dialog is open; height comes
  // before width in this call.
  if (width > 0 && D().open) SetWindowPos_ModDialog(&D(), -1, -1, height, width);
  if (redraw && D().open) Update_ModDialog(&D());
}

// Must run after FillDialog_PotDialog, since AddList skips items that do not exist yet. The list
// contents depend on the kind, so each list's entries line up with what that kind's layout built.
void CreateMenuLists_PotDialog() {
  const uint8_t kind = Kind();
  const StatoState& st = State_StatoTypes;
  if (kind == 1) {
    AddList(14, {"Standby", "OCP", "Potentiostatic", "Galvanostatic"});
    AddList(12, {"Last Init", "Set Zero", "Gentle Switch"});
    AddList(13, {"Last Init", "SetZero", "Gentle Switch"});
    // The second mode list exists only when there is no P8 amplifier board, matching
    // FillDialog_PotDialog, which leaves item 15 out in that case.
    if (st.DualChannel && !VexaT()) AddList(15, {"Standby", "OCP", "Potentiostatic", "Galvanostatic"});
  }
  if (kind == 1)
    AddList(82, {"30 Hz", "100 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "300 kHz"});
  else if (kind == 3 || kind == 4)
    AddList(82, {"10 Hz", "100 Hz", "300 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "300 kHz", "Max"});
  else if (kind == 5 || kind == 6)
    AddList(82, {"30 Hz", "100 Hz", "300 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "Max"});
  else
    AddList(82, {"10 Hz", "100 Hz", "300 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "Max"});
  if (kind != 1) AddList(41, {"Potentiostatic", "Galvanostatic"});
  if (kind != 1 && kind != 9) {
    AddList(108, {"Off", "0.1x", "1.0x"});
    // Kinds 5 and 6 disable list entry 1; kinds 3 and 4 enable entry 2 only when the board version
    // letter comes before 'L'.
    if (Defined(108)) {
      if (kind == 5 || kind == 6) {
        EnableItemInList_ModDialogUt(D(), 108, 1, false);
      } else if (kind == 3 || kind == 4) {
        EnableItemInList_ModDialogUt(D(), 108, 2, st.BoardVersion < 'L');
      }
    }
  }
  if (kind == 1 || kind == 3 || kind == 4) {
    AddList(106, {"Off", "On"});
    AddList(117, {"3 Electrode Mode", "4 Electrode Mode"});
  }
  if (kind == 3 || kind == 4)
    AddList(118, {"Ampl. mode switch: keep E/I-init", "Ampl. mode switch: set E/I-init"});
  // The first current-range entry names the booster: "20 A" when BoosterPresent is 1, "50 A" for
  // any other value.
  const char* booster = st.BoosterPresent == 1 ? "20 A" : "50 A";
  switch (kind) {
    case 1:
      AddList(89, {"20 Hz", "600 Hz", "2 kHz", "6 kHz", "20 kHz", "60 kHz", "200 kHz"});
      AddList(87, {"20 Hz", "600 Hz", "2 kHz", "6 kHz", "20 kHz", "60 kHz", "200 kHz", "Bypass"});
      AddList(39, {booster, "-", "2 A", "1 A", "100 mA", "20 mA", "2 mA", "1 mA", "200 \xB5" "A", "20 \xB5" "A",
                   "10 \xB5" "A", "2 \xB5" "A", "200 nA", "20 nA"});
      AddList(110, {"+/- 10V", "+/- 2V", "+/- 0.2V", "+/- 0.02V"});
      break;
    case 3:
    case 4:
      if (KOption(0x80))
        AddList(87, {"Bypass", "10 kHz", "7 kHz", "5 kHz", "3 kHz", "2 kHz", "1 kHz"});
      else
        AddList(87, {"500 kHz", "50 kHz", "5 kHz", "0.5 kHz"});
      AddList(39, {booster, "-", "2 A", "1 A", "100 mA", "10 mA", "1 mA", "100 \xB5" "A", "10 \xB5" "A",
                   "1 \xB5" "A", "-", "100 nA", "10 nA", "1 nA", "100 pA"});
      AddList(110, {"E-initial range +/- 10V", "E-initial range +/- 5V", "E-initial range +/- 2V"});
      AddList(90, {"Bessel", "Butterworth", "Bypass"});
      AddList(92, {"Off", "On"});
      AddList(85, {"10 Hz", "100 Hz", "1000 Hz", "Max"});
      break;
    case 5:
    case 6:
      AddList(89, {"10 Hz", "100 Hz", "1 kHz", "10 kHz", "100 kHz", "Max"});
      AddList(39, {"Booster (20/50 A)", "-", "2 A", "1 A", "100 mA", "10 mA", "1 mA", "100 \xB5" "A", "10 \xB5" "A",
                   "1 \xB5" "A"});
      break;
    case 7:
    case 8:
      AddList(89, {"10 Hz", "100 Hz", "1 kHz", "10 kHz", "100 kHz", "Max"});
      AddList(39, {"1A/V (10A)", "100mA/V (1A)", "10mA/V (100mA)", "1mA/V (10mA)", "100\xB5" "A/V (1mA)",
                   "10\xB5" "A/V (100\xB5" "A)", "1\xB5" "A/V (10\xB5" "A)"});
      AddList(112, {"1", "2", "5", "10"});
      if (kind == 7) AddList(114, {"x 1", "x 10"});
      break;
    default:
      // The uncontrolled kinds keep an output multiplier without entries.
      if (Defined(112)) CreateMenuList_ModDialogUt(D(), 112, "");
      break;
  }
  if (kind == 1 && st.DualChannel) CreateMenuLists_PotP8();
  if (Defined(153)) CreateMenuList_WindowSwitch(D(), 153);
  CreateMenuLists_PotDebug();
}

// Gives each drag or number item its unit, number mode, width, digits, step, limits and scale; the
// lambda skips undefined items, so formats for rows a layout left out cost nothing.
void FillDragFields_PotDialog() {
  const uint8_t kind = Kind();
  const uint8_t ak = State_StimBase.AmplKind;
  constexpr double kMaxReal = 3.4028235e38;
  auto drag = [](int32_t i, const char* unit, uint8_t mode, int16_t width, int16_t digits, double step, double lo,
                 double hi, double scale, bool relative, uint8_t zero) {
    if (Defined(i))
      FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, LongReal_ValueType, width, digits, step, lo, hi, scale,
                                relative, zero);
  };
  for (int32_t i : {22, 24}) drag(i, " A", Engineering_NumberMode, 7, 7, 0.001, -10, 10, 1, true, 2);
  for (int32_t i : {18, 20}) drag(i, " V", Fixed_NumberMode, 9, 3, 0.001, -10, 10, 1, true, 2);
  for (int32_t i : {26, 29}) drag(i, " C", Engineering_NumberMode, 6, 6, 0.001, -10, 10, 1, true, 0);
  // The density fields have a step of 0 and reach up to the largest single-precision float.
  for (int32_t i : {36, 34}) drag(i, " A'", Engineering_NumberMode, 6, 6, 0, 0, kMaxReal, 1, true, 0);
  // The lower bound of 1e-18 keeps the electrode area above zero.
  drag(80, " cm2", Fixed_NumberMode, 9, 2, 0, 1e-18, kMaxReal, 1, false, 0);
  if (kind == 1)
    for (int32_t i : {73, 74}) drag(i, " A", Engineering_NumberMode, 7, 7, 0.001, -50, 50, 1, true, 0);
  const bool stato = kind == 1 || kind == 3 || kind == 4;
  if (stato || !IsStatoAmpl_PotDialog())
    drag(105, " \xBD", Engineering_NumberMode, 7, 7, 0.01, 0, stato ? 1000000 : 100, 1, true, 0);
  if (kind == 3 || kind == 4)
    drag(89, " kHz", Fixed_NumberMode, 10, 1, MinCurrentBandwidth_StKPanel() / 4, 0, 300000, 0.001, true, 0);
  // These are the kinds for which rangeList is false, so item 39 is a drag field: 1 µA to 10 A
  // with scale 10.
  if (kind == 0 || kind == 2 || kind == 9 || kind >= 10)
    drag(39, " A", Engineering_NumberMode, 7, 7, 1e-6, 1e-6, 10, 10, true, 0);
  if (ak == 0) {
    // Minimum and maximum are stored as 0..1 and shown as whole percent through scale 100.
    for (int32_t i : {122, 120}) drag(i, "%", Integer_NumberMode, 5, 5, 0.01, 0, 1, 100, false, 1);
    drag(124, "V", Fixed_NumberMode, 9, 3, 0.001, -10, 10, 1, false, 1);
  }
  if (kind == 1) FillDragFields_PotP8();
  FillDragFields_PotDebug();
}

// Acts only when item 89 is a drag field, which FillDialog_PotDialog makes for kinds 3 and 4.
// Digits shrink as the bandwidth grows: 30000 gives 0, 5000 gives 1, 500 gives 2 and 100 gives 3.
void SetIFilterLimits_PotDialog() {
  if (!Defined(89) || D().items[89]->kind != Drag_ItemKind) return;
  const double bw = State_StatoTypes.CurrentBandwidth;
  D().items[89]->digits = bw > 20001 ? 0 : bw > 2001 ? 1 : bw > 201 ? 2 : 3;
}
