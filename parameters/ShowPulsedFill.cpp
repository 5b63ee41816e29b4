/*
 * Builds the Parameters window items in code and arranges them for the normal layout or the
 * compact "Marked Items" view. FillDialog_ShowPulsedFill defines the tabs, the flag and output
 * controls and the sections. Each field row is a triple: value item n, title check box n + 1 and
 * line-feed box n + 2, and n is recorded in TitleItemsList_ShowPulsedBase in creation order.
 * ShowPaneItems_ShowPulsedFill saves item positions in OldLeft_2/OldTop_3 before it stacks the
 * flagged rows into one column, and moves items back from those saved positions later.
 * ShowHideEditSolItems_ShowPulsedFill shortens the solution titles and shows the two solution
 * buttons while a solution tree exists.
 */
#include "parameters/ShowPulsedFill.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/MacEnv.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogUt.h"
#include "pot_window/ShowAmplifier.h"
#include "parameters/ParamItems.h"
#include "parameters/ShowPulsedBase.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

// Indexed by item number; BindText_ShowPulsedFill binds a text item n to entry n, with at most 80
// characters.
ParamValue Values_ShowPulsedFill[956];
int32_t DialogHeight_ShowPulsedFill = 0;
int32_t DialogWidth_ShowPulsedFill = 0;
// Records whether the solution titles are currently shortened, so their width is changed only once
// per state change.
bool EditSolActive_6 = false;

namespace {

// Item positions from the normal layout; entry 0 holds the window width (left array) and height
// (top array).
int16_t OldLeft_2[956];
int16_t OldTop_3[956];
// Next free slot in the title list; FillDialog_ShowPulsedFill resets it to 0 before a rebuild.
int32_t TitleItemsIndex_4 = 0;
// Pixels taken from each solution title to make room for its button; rescaled on each fill.
int32_t EditWidth_5 = 46;

DialogRecord& D() { return Dialog_ShowPulsed; }
// Returns null for an index outside 0 to Items_ParamItems, a missing vector or a NotKnown item, so
// callers skip items this edition did not build.
DialogItem* Item(int32_t i) {
  if (D().items == nullptr || i < 0 || i > Items_ParamItems) return nullptr;
  DialogItem* it = D().items[i];
  return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
}
// Truncates the result; for example, 14 units at factor 1.5 gives 21.
int32_t Scaled(double units) { return int32_t(units * ScreenFactor_MacEnv); }
// True for program kinds 2 and above 3; these use a single external title "Solution".
bool Edition2Like() { return ProgramKind_StimBase == 2 || ProgramKind_StimBase > 3; }

void Define(int32_t i, ItemKind kind, StrIn name, bool macro, StrIn text, int32_t left, int32_t bottom, int32_t width,
            int32_t height) {
  FillTextField_ModDialogUt(D(), i, kind, name, macro, text, left, bottom, width, height);
}

// Moves an item (and the box of a check box).
void OffsetItem_11(int32_t i, int32_t dx, int32_t dy) {
  DialogItem* it = Item(i);
  // Does nothing for a missing item or a zero offset.
  if (it == nullptr || (dx == 0 && dy == 0)) return;
  auto move = [&](DialogRect& r) {
    r.left = int16_t(r.left + dx);
    r.right = int16_t(r.right + dx);
    r.top = int16_t(r.top + dy);
    r.bottom = int16_t(r.bottom + dy);
  };
  move(it->rect);
  // The check mark rectangle is stored separately, so it must move with the item or the box would
  // stay where it was.
  if (it->kind == CheckBox_ItemKind || it->kind == MultiCheck_ItemKind) move(it->part.check.mark);
}

// Rows are triples, so the step is 3; for example, {945, 21, 60} visits rows 21, 24 … 60 and sets
// titles 22 … 61 back to check-box drawing.
void SetFrameProcs_12(int32_t t, int32_t first, int32_t last) {
  if (DialogItem* it = Item(t)) it->drawProc = CheckBox_ModDialogIcons;
  for (int32_t n = first; n <= last; n += 3)
    if (DialogItem* it = Item(n + 1)) it->drawProc = CheckBox_ModDialogIcons;
}

// Plain text without its box, in the Marked Items view.
void PlainText(int32_t i) { DrawNewText_ModDialog(i, 0); }

// If the section's own flag t is 0, the whole section is skipped, rows included. Otherwise the
// title goes 5 + rowHeight below the running top, and each flagged row goes one rowHeight lower,
// all at left 5.
void ShowRange_13(int32_t t, int32_t first, int32_t last, int32_t& top, int32_t rowHeight) {
  DialogItem* section = Item(t);
  if (section == nullptr || Flag_ShowPulsedBase(t) == 0) return;
  top += rowHeight + 5;
  section->hidden = false;
  section->drawProc = PlainText;
  // This offset puts the section title's left edge at 5 and its top at the running y.
  OffsetItem_11(t, 5 - section->rect.left, top - section->rect.top);
  top += 2;
  for (int32_t n = first; n <= last; n += 3) {
    DialogItem* value = Item(n);
    DialogItem* title = Item(n + 1);
    if (Flag_ShowPulsedBase(n) == 0 || value == nullptr || title == nullptr) continue;
    top += rowHeight;
    value->hidden = false;
    title->hidden = false;
    title->drawProc = PlainText;
    // The value gets the same offset as its title, so it keeps its place to the right of the
    // title.
    const int32_t dx = 5 - title->rect.left, dy = top - title->rect.top;
    OffsetItem_11(n, dx, dy);
    OffsetItem_11(n + 1, dx, dy);
  }
}

struct Range {
  int32_t t, first, last;
};
// Each entry gives a section's title item and its first and last value items. The table's order is
// the top-to-bottom order in the Marked Items view, which is why 927 comes before 930.
const Range kRanges[] = {{945, 21, 60},   {942, 63, 138},  {939, 141, 249}, {936, 252, 390},
                         {933, 393, 603}, {927, 756, 921}, {930, 606, 753}};

// Each solution button is placed 42 units left of its title's right edge, on the title's bottom
// line. A missing title gives coordinates 0.
void SetEditSolItems_15() {
  for (const auto& [button, title, name] :
       {std::tuple{EditIntSol_ParamItems, 490, "EditIntSol"}, std::tuple{EditExtSol_ParamItems, 496, "EditExtSol"}}) {
    const DialogItem* t = Item(title);
    const int32_t right = t ? t->rect.right : 0, bottom = t ? t->rect.bottom : 0;
    Define(button, Button_ItemKind, StrIn::C(name), true, "show", right - 42, bottom, 36, 12);
  }
}

// Rows go into columns at x 5, 255 and 505. Column 1 starts below the section title; columns 2 and
// 3 start at bottom 114, so their first row sits at 128. Rows this edition or the SECM setting
// does not build are skipped and take no space.
void Section(const ParamSection& s, int32_t column1Bottom) {
  const int32_t edition = ProgramKind_StimBase;
  const bool secm = Settings_Setup.SECM;
  int32_t bottom = column1Bottom;
  FillTitle_ShowPulsedFill(s.triple, StrIn::C(s.name), StrIn::C(s.text), 5, bottom);
  // The Tipmira section has an extra check box under its title, which pushes column 1 down by 14.
  if (s.triple == TipmiraSection_ParamItems) {
    bottom += 14;
    FillCheckBox_ShowPulsedFill(SecmWithSeries_ParamItems, "SecmWithSeries", "List with Series", 12, bottom);
  }
  int32_t column = 1, bottom2 = 114, bottom3 = 114;
  // The Trace section's column 1 ends after "Y-Offset" or "Y-max".
  const int16_t lastOfColumn1 = (edition == 2 || edition == 3) ? 450 : 456;
  for (int32_t i = 0; i < s.rowCount; ++i) {
    const ParamRow& row = s.rows[i];
    if (!Built_ParamItems(row, edition, secm)) continue;
    // A row's own column overrides the running column; 0 means it follows the running one.
    const int32_t want = row.column != 0 ? row.column : column;
    if (want == 1) {
      FillDragAndTitle_ShowPulsedFill(row.item, StrIn::C(s.prefix), StrIn::C(row.label), row.kind, 5, bottom);
    } else if (want == 2) {
      FillDragAndTitle_ShowPulsedFill(row.item, StrIn::C(s.prefix), StrIn::C(row.label), row.kind, 255, bottom2);
    } else {
      FillDragAndTitle_ShowPulsedFill(row.item, StrIn::C(s.prefix), StrIn::C(row.label), row.kind, 505, bottom3);
    }
    // The switch happens after the row is placed, so the last row of column 1 stays in column 1.
    if (s.triple == TraceSection_ParamItems && row.item == lastOfColumn1) column = 2;
  }
}

}  // namespace

// ---- builders ------------------------------------------------------------------------------------------

void MakeMacroName_14(StrOut name) {
  // Copies at most 255 characters; for example, "Y-max (V)" becomes "YmaxV".
  char out[256] = "";
  int32_t k = 0;
  for (int32_t i = 0; i < Length_Strings(name) && k < 255; ++i) {
    const char c = name.s[i];
    if (c == ' ' || c == '(' || c == ')' || c == '-' || c == '.') continue;
    out[k++] = c;
  }
  out[k] = 0;
  Assign_Strings(name, StrIn(out));
}

// For example, bottom 31 becomes 44 for the title, and the first row then lands at 58.
void FillTitle_ShowPulsedFill(int32_t t, StrIn name, StrIn text, int32_t left, int32_t& bottom) {
  bottom += 13;
  Define(t, CheckBox_ItemKind, name, true, text, left, bottom, 112, 14);
  // Style 1 marks the section title check box.
  if (DialogItem* it = Item(t)) it->style = 1;
  char title[64] = "";
  Assign_Strings(title, name);
  Concat_Strings(title, "Title");
  MakeMacroName_14(title);
  Define(t + 1, CheckBox_ItemKind, StrIn(title), false, "Titles", left + 120, bottom, 72, 14);
  char lf[64] = "";
  Assign_Strings(lf, name);
  Concat_Strings(lf, "H");
  // The LF text spans left - 2 to left + 237, which is where the rows' line-feed boxes end, so the
  // right-aligned "LF" sits above them.
  Define(t + 2, Text_ItemKind, StrIn(lf), false, "LF", left - 2, bottom, 239, 14);
  if (DialogItem* it = Item(t + 2)) it->alignment = Right_Alignment;
}

void FillDragAndTitle_ShowPulsedFill(int32_t n, StrIn prefix, StrIn label, uint8_t kind, int32_t left,
                                     int32_t& bottom) {
  // The index stops at 955, so entry 955 always stays the terminating 0.
  if (TitleItemsIndex_4 < 955) TitleItemsList_ShowPulsedBase[TitleItemsIndex_4++] = n;
  TitleItemsList_ShowPulsedBase[TitleItemsIndex_4] = 0;
  bottom += 14;
  char name[64] = "";
  Assign_Strings(name, prefix);
  Concat_Strings(name, label);
  MakeMacroName_14(name);
  char title[64] = "", lf[64] = "";
  Assign_Strings(title, StrIn(name));
  Concat_Strings(title, "H");
  Assign_Strings(lf, StrIn(name));
  Concat_Strings(lf, "LF");
  // Row layout: title at left + 7 (104 wide), value at left + 113 (108 wide), line-feed box at
  // left + 225.
  Define(n + 1, CheckBox_ItemKind, StrIn(title), true, label, left + 7, bottom, 104, 12);
  Define(n, ItemKind(kind), StrIn(name), true, "", left + 113, bottom, 108, 12);
  // Value items take clicks, so that a file opened read-only can refuse them.
  if (DialogItem* it = Item(n)) {
    it->alignment = Centre_Alignment;
    it->executable = true;
  }
  Define(n + 2, CheckBox_ItemKind, StrIn(lf), true, "", left + 225, bottom, 12, 12);
  if (kind == Text_ParamKind) BindText_ShowPulsedFill(n);
}

void BindText_ShowPulsedFill(int32_t n) {
  // The amplifier rows show the front end's own texts.
  for (int32_t r = 0; r < kRows_AmplRow; ++r)
    if (Items_AmplRow[r] == n) {
      // Amplifier rows are bound to the front end's text with its own length limit; the return
      // keeps them from being rebound to the value table.
      FillEdittextField_ModDialogUt(D(), n, Rows_ShowAmplifier[r].text, int32_t(sizeof Rows_ShowAmplifier[r].text) - 1);
      return;
    }
  // The limit of 80 leaves room for the terminator in the 81-byte text.
  if (n > 0 && n < 956) FillEdittextField_ModDialogUt(D(), n, Values_ShowPulsedFill[n].text, 80);
}

void FillDragLInt_ShowPulsedFill(int32_t n) {
  // Integer fields: 9 characters wide, limited to ±2147483647.
  FillDragField_ModDialogUt(D(), n, "", Integer_NumberMode, LongInt_ValueType, 9, 0, 1, -2147483647.0, 2147483647.0,
                            1, false, 0);
}

void FillDragLReal_ShowPulsedFill(int32_t n, StrIn unit, uint8_t mode, int32_t length, int32_t digits) {
  FillDragField_ModDialogUt(D(), n, unit, mode, LongReal_ValueType, int16_t(length), int16_t(digits), 0,
                            -1.797693134862314e308, 1.797693134862314e308, 1, false, 0);
  // Real fields get no drag menu.
  if (DialogItem* it = Item(n)) it->noDragMenu = true;
}

void FillCheckBox_ShowPulsedFill(int32_t item, StrIn name, StrIn text, int32_t left, int32_t bottom) {
  Define(item, CheckBox_ItemKind, name, true, text, left, bottom, 230, 12);
}

void GetDialogSize_ShowPulsedFill() {
  // For example, 22 rows give a height of 22 * 14 + 50 = 358, unless the amplifier needs more
  // rows.
  int32_t rows = (ProgramKind_StimBase == 0 || ProgramKind_StimBase == 1) ? 22 : 20;
  rows = std::max(rows, GetItems_ShowAmplifier());
  DialogHeight_ShowPulsedFill = rows * 14 + 50;
  // The third column starts at 505 and its rows end at 742, inside the fixed width of 752.
  DialogWidth_ShowPulsedFill = 752;
}

void FillDialog_ShowPulsedFill() {
  EditWidth_5 = Scaled(46);
  // Reset so that ShowHideEditSolItems_ShowPulsedFill shortens the freshly built titles once more.
  EditSolActive_6 = false;
  TitleItemsIndex_4 = 0;
  // The title list starts again so a rebuild does not append duplicates.
  std::memset(TitleItemsList_ShowPulsedBase, 0, sizeof TitleItemsList_ShowPulsedBase);
  const int32_t edition = ProgramKind_StimBase;
  const bool secm = Settings_Setup.SECM;
  // The amplifier tab exists only for program kinds 0 to 2, and the Tipmira tab only with SECM.
  const bool ampl = edition >= 0 && edition <= 2;
  // Pane tabs.
  struct Pane {
    int32_t item;
    const char* text;
    const char* name;
    bool built;
  } panes[] = {{MarkedItems_ParamItems, "Marked Items", "Collaps", true}, {948, "Root Items", "RootPane", true},
               {949, "Group Items", "GroupPane", true},  {950, "Series Items", "SeriesPane", true},
               {951, "Sweep Items", "SweepPane", true},  {952, "Trace Items", "TracePane", true},
               {953, "Amplifier Items", "AmplifierPane", ampl}, {954, "Tipmira Items", "TipmiraPane", secm}};
  int32_t left = 5;
  for (const Pane& p : panes) {
    if (!p.built) continue;
    Define(p.item, Pane_ItemKind, StrIn::C(p.name), true, StrIn::C(p.text), left, 24, 96, 20);
    // Tabs are 96 wide but 92 apart, so neighbours overlap by 4; a skipped tab leaves no gap.
    left += 92;
  }
  // The control block.
  for (int32_t k = 0; k < 4; ++k) {
    char name[8] = "Flag1", text[16] = "Flag Group 1";
    // The digit is written into the names; for example, k = 2 gives "Flag3" and "Flag Group 3".
    name[4] = char('1' + k);
    text[11] = char('1' + k);
    Define(Flag1_ParamItems + k, Switch_ItemKind, StrIn(name), true, StrIn(text), 255 + 88 * k, 43, 82, 14);
  }
  Define(CopyFlagH_ParamItems, Text_ItemKind, "CopyFlagH", true, "Copy Flags from", 255, 60, 220, 16);
  for (int32_t k = 0; k < 4; ++k) {
    char name[12] = "CopyFlag1", text[8] = "Gr.1";
    // For example, k = 0 gives "CopyFlag1" and "Gr.1".
    name[8] = char('1' + k);
    text[3] = char('1' + k);
    Define(CopyFlag1_ParamItems + k, Button_ItemKind, StrIn(name), true, StrIn(text), 343 + 32 * k, 59, 34, 14);
  }
  Define(InfoBlockH_ParamItems, Text_ItemKind, "InfoBlockH", false, "Info to Notebook", 477, 60, 126, 16);
  Define(InfoBlock_ParamItems, List_ItemKind, "InfoBlock", true, "", 565, 58, 34, 12);
  Define(DefaultFlags_ParamItems, Button_ItemKind, "DefaultFlags", true, "Default Flags", 255, 75, 88, 14);
  Define(TargetToBook_ParamItems, Button_ItemKind, "TargetToBook", true, "Target to Notebook", 349, 75, 120, 14);
  Define(TargetToFile_ParamItems, Button_ItemKind, "TargetToFile", true, "Target to File", 475, 75, 88, 14);
  Define(ClearAllFlags_ParamItems, Button_ItemKind, "ClearAllFlags", true, "Clear all Flags", 255, 91, 88, 14);
  Define(MarkedToBook_ParamItems, Button_ItemKind, "MarkedToBook", true, "Marked to Notebook", 349, 91, 120, 14);
  Define(MarkedToFile_ParamItems, Button_ItemKind, "MarkedToFile", true, "Marked to File", 475, 91, 88, 14);
  Define(WindowSwitch_ParamItems, List_ItemKind, "WindowSwitch", true, "", -408, 110, 153, 16);
  // The sections.
  for (int32_t s = Root_ParamSection; s <= Trace_ParamSection; ++s) Section(Sections_ParamItems[s], 31);
  if (ampl) FillAmplItems_ShowAmplifier(5, 31, 255, 110);
  if (secm) Section(Sections_ParamItems[Tipmira_ParamSection], 31);
  // This must run after the sections, because the buttons are positioned from title items 490 and
  // 496.
  SetEditSolItems_15();
  // Each pane's area below the tabs is the whole window, whichever pane shows.
  for (int32_t p : {2, 948, 949, 950, 951, 952, 953, 954})
    FillPaneRect_ModDialogUt(D(), p, -1, DialogWidth_ShowPulsedFill, std::max(0, DialogHeight_ShowPulsedFill - 24));
  SetColors_DialogUt(D(), CustomColors_ShowPulsedFill);
}

void CreateLists_ShowPulsedFill() {
  CreateMenuList_ModDialogUt(D(), InfoBlock_ParamItems, "");
  for (const char* entry : {"Gr.1", "Gr.2", "Gr.3", "Gr.4"})
    AddListItem_ModDialogUt(D(), InfoBlock_ParamItems, StrIn::C(entry));
  CreateMenuList_WindowSwitch(D(), WindowSwitch_ParamItems);
}

void CustomColors_ShowPulsedFill() {
  // The three editable texts use the background colour from the setup.
  for (int32_t i : {RootText_ParamItems, GroupText_ParamItems, SeriesComment_ParamItems})
    if (DialogItem* it = Item(i)) it->backColour = Settings_Setup.TextRGB;
}

// ---- panes -----------------------------------------------------------------------------------------------

void ShowPaneItems_ShowPulsedFill(int32_t pane, bool savePositions, bool moveWindow) {
  // Returns if the window is closed or the pane tab was not built.
  if (!D().open || Item(pane) == nullptr) return;
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D(), top, left, height, width);
  for (int32_t p : {2, 948, 949, 950, 951, 952, 953, 954})
    if (DialogItem* it = Item(p)) it->style = p == pane ? 1 : 0;
  if (savePositions) {
    for (int32_t i = 1; i <= Items_ParamItems; ++i)
      if (const DialogItem* it = Item(i)) {
        OldLeft_2[i] = it->rect.left;
        OldTop_3[i] = it->rect.top;
      }
    // Entry 0 stores the current window size for a later return to the normal layout.
    OldLeft_2[0] = int16_t(width);
    OldTop_3[0] = int16_t(height);
  }
  // The view byte lives in flag group 1 itself, not in the group in use: 0 means the normal
  // layout, anything else the Marked Items view.
  const bool normal = WriteFlags_ShowPulsedBase[2] == 0;
  for (int32_t i = 3; i <= 947; ++i)
    if (DialogItem* it = Item(i)) it->hidden = !normal;
  int32_t newWidth = width, newHeight = height;
  if (normal) {
    // With no fresh positions and active pane 0, every item is moved back to its saved place,
    // which undoes the compact layout.
    if (!savePositions && D().activePane == 0)
      for (int32_t i = 1; i <= Items_ParamItems; ++i)
        if (const DialogItem* it = Item(i)) OffsetItem_11(i, OldLeft_2[i] - it->rect.left, OldTop_3[i] - it->rect.top);
    for (const Range& r : kRanges) {
      if (r.t == AmplSection_ParamItems && Item(AmplSection_ParamItems) == nullptr) continue;
      if (r.t == TipmiraSection_ParamItems && !Settings_Setup.SECM) continue;
      // Puts back the check-box drawing that ShowRange_13 replaced with plain text; sections that
      // were not built are skipped.
      SetFrameProcs_12(r.t, r.first, r.last);
    }
    newWidth = OldLeft_2[0];
    newHeight = OldTop_3[0];
  } else {
    const int32_t rowHeight = Scaled(14);
    // Starts one section step above Scaled(31), so the first title lands there; at factor 1, y =
    // 31 - 19 = 12.
    int32_t y = Scaled(31) - (rowHeight + 5);
    OldLeft_2[0] = int16_t(width);
    OldTop_3[0] = int16_t(height);
    // Positions are saved only while the active pane is not 0, so refreshing the compact view
    // keeps the normal-layout positions.
    if (D().activePane != 0)
      for (int32_t i = 1; i <= Items_ParamItems; ++i)
        if (const DialogItem* it = Item(i)) {
          OldLeft_2[i] = it->rect.left;
          OldTop_3[i] = it->rect.top;
        }
    for (const Range& r : kRanges) ShowRange_13(r.t, r.first, r.last, y, rowHeight);
    // Each solution button moves by the same amount its title moved from its saved place.
    for (const auto& [button, title] : {std::pair{EditIntSol_ParamItems, 490}, std::pair{EditExtSol_ParamItems, 496}})
      if (const DialogItem* t = Item(title)) OffsetItem_11(button, t->rect.left - OldLeft_2[title], t->rect.top - OldTop_3[title]);
    // With nothing flagged and factor 1, y stays 12, giving a height of max(31, 24) = 31.
    y = std::max(y + rowHeight + 5, rowHeight + 10);
    newWidth = Scaled(230);
    newHeight = y;
  }
  // Converts the window position back to unscaled units; a factor of 0 or less counts as 1.
  const double factor = ScreenFactor_MacEnv > 0 ? ScreenFactor_MacEnv : 1.0;
  top = int32_t(top / factor);
  left = int32_t(left / factor);
  ShowHideEditSolItems_ShowPulsedFill();
  SetActivePane_ModDialog(&D(), pane);
  if (moveWindow) {
    newHeight = int32_t(newHeight / factor);
    newWidth = int32_t(newWidth / factor);
    // Keeps the window below the top border and at least 4 from the left.
    top = std::max(top, TopBorder_SetupProcs());
    left = std::max(left, 4);
    SetWindowPos_ModDialog(&D(), top, left, newHeight, newWidth);
  }
}

void ShowHideEditSolItems_ShowPulsedFill() {
  // The solution buttons are offered only while the current tree has a solution tree.
  const bool solutions = CurrTree_TreeTools.SolTree != nullptr;
  DialogItem* intTitle = Item(490);
  DialogItem* extTitle = Item(496);
  if (solutions) {
    // The flag makes the shortening happen once; without it, every call would take another
    // EditWidth_5 from the titles.
    if (!EditSolActive_6) {
      EditSolActive_6 = true;
      if (Edition2Like()) {
        if (extTitle) Assign_Strings(extTitle->text, "Solution");
      } else {
        if (intTitle) Assign_Strings(intTitle->text, "Int.Sol.");
        if (extTitle) Assign_Strings(extTitle->text, "Ext.Sol.");
      }
      if (intTitle) intTitle->rect.right = int16_t(intTitle->rect.right - EditWidth_5);
      if (extTitle) extTitle->rect.right = int16_t(extTitle->rect.right - EditWidth_5);
    }
  } else if (EditSolActive_6) {
    EditSolActive_6 = false;
    if (Edition2Like()) {
      if (extTitle) Assign_Strings(extTitle->text, "Solution");
    } else {
      if (intTitle) Assign_Strings(intTitle->text, "Internal Solution");
      if (extTitle) Assign_Strings(extTitle->text, "External Solution");
    }
    // Gives back the width taken when the titles were shortened.
    if (intTitle) intTitle->rect.right = int16_t(intTitle->rect.right + EditWidth_5);
    if (extTitle) extTitle->rect.right = int16_t(extTitle->rect.right + EditWidth_5);
  }
  for (int32_t b : {EditIntSol_ParamItems, EditExtSol_ParamItems})
    if (DialogItem* it = Item(b)) {
      // Without solutions, the buttons are hidden, disabled and take no clicks.
      it->executable = solutions;
      it->enabled = solutions;
      it->hidden = !solutions;
    }
}

void InitModule_ShowPulsedFill() {
  std::memset(Values_ShowPulsedFill, 0, sizeof Values_ShowPulsedFill);
  std::memset(OldLeft_2, 0, sizeof OldLeft_2);
  std::memset(OldTop_3, 0, sizeof OldTop_3);
  TitleItemsIndex_4 = 0;
  EditSolActive_6 = false;
  // The size stays 0 until GetDialogSize_ShowPulsedFill computes it.
  DialogHeight_ShowPulsedFill = DialogWidth_ShowPulsedFill = 0;
}
