// The layout of the Protocol Editor: the protocol row, the event list with
// its scroll column, the protocol and event buttons, the delay and skip
// fields, the pane backgrounds and the status lines.
#include <cstdio>

#include "core/Strings.h"
#include "protocol_editor/ProtFill.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {
// Returns the editor's item i, or nullptr when there is no editor dialog, the dialog has no item
// array, or i lies outside 1..itemCount. Every helper in this file goes through it, so a change to
// a missing item is skipped rather than written through a bad pointer.
DialogItem* Item(int32_t i) {
  DialogRecord* d = EditorDialog_ProtFill;
  if (!d || !d->items || i < 1 || i > d->itemCount) return nullptr;
  return d->items[i];
}

void Bold(int32_t i) {
  if (DialogItem* it = Item(i)) it->style = 1;
}
void Align(int32_t i, uint8_t alignment) {
  if (DialogItem* it = Item(i)) it->alignment = alignment;
}

using K = ItemKind;
// Short names for the item kinds, so the definitions below fit on one line each.
constexpr K kButton = Button_ItemKind, kSwitch = Switch_ItemKind, kCheck = CheckBox_ItemKind,
            kText = Text_ItemKind, kFramed = FramedText_ItemKind, kDrag = Drag_ItemKind,
            kEdit = EditText_ItemKind, kList = List_ItemKind, kUser = User_ItemKind;

// Six protocol slots, 85 apart from x 35. Labels take the odd items 5..15 and switches the even
// items 4..14. For example, k = 2 puts label item 9 "Pr3H" at x 205 and switch item 8 "Pr3", 67
// wide, at x 223.
void ProtocolRow() {
  FillMacroTextField_33(16, kButton, "ProtBegin", "", 4, 19, 15, 14);
  FillMacroTextField_33(17, kButton, "ProtPageLeft", "", 19, 19, 15, 14);
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t origin = 35 + 85 * k;
    char label[8], labelName[8], slotName[8];
    std::snprintf(label, sizeof label, "%d", int(k + 1));
    std::snprintf(labelName, sizeof labelName, "Pr%dH", int(k + 1));
    std::snprintf(slotName, sizeof slotName, "Pr%d", int(k + 1));
    FillItemField_31(5 + 2 * k, kText, labelName, label, origin, 20, 17, 16, 1, 12, 1);
    Align(5 + 2 * k, Right_Alignment);
    FillMacroTextField_33(4 + 2 * k, kSwitch, slotName, "", origin + 18, 19, 67, 14);
  }
  FillMacroTextField_33(3, kDrag, "ProtIndex", "", 548, 19, 35, 14);
  FillMacroTextField_33(18, kButton, "ProtPageRight", "", 585, 19, 15, 14);
  FillMacroTextField_33(19, kButton, "ProtEnd", "", 600, 19, 15, 14);
}

void EventList() {
  // The list's text metrics follow the stored font size. The baseline is size + 2 and the line
  // spacing is size * 13 / 10 in integer arithmetic, so size 10 gives baseline 12 and spacing 13.
  const int16_t size = Settings_Setup.ProtListFontSize;
  FillItemField_31(List_ProtFill, kFramed, "List", "", 4, 426, 279, 402, 4, int16_t(size + 2), 0);
  FillTextField_32(ListFrame_ProtFill, kUser, "Frame", "", 6, 0, 275, 1);
  if (DialogItem* list = Item(List_ProtFill)) {
    list->alignment = Left_Alignment;
    list->font = Settings_Setup.ProtListFont;
    list->size = size;
    list->lineSpacing = int16_t(size * 13 / 10);
  }
  // The row below the list keeps its distance from the list's height.
  int32_t bottom = 444;
  // Without a list item the row stays at 444. Otherwise it sits 42 below the list's rectangle
  // height, so the buttons move with the list's size as resizing leaves it.
  if (DialogItem* list = Item(List_ProtFill)) bottom = list->rect.bottom - list->rect.top + 42;
  FillTextField_32(21, kButton, "Step", "STEP", 2, bottom, 55, 14);
  FillTextField_32(20, kButton, "ToEnd", "TO END", 60, bottom, 55, 14);
  FillMacroTextField_33(22, kSwitch, "WriteEvents", "Write", 118, bottom, 75, 14);

  // The scroll column of items 447..453 sits at x 288, just right of the list, which ends at 4 +
  // 279 = 283.
  FillTextField_32(453, kUser, "ScrollFrame", "", 288, 132, 15, 108);
  FillTextField_32(451, kButton, "Home", "", 288, 38, 15, 14);
  FillTextField_32(450, kButton, "DownPage", "", 288, 53, 15, 14);
  FillTextField_32(448, kUser, "Down", "", 288, 68, 15, 14);
  FillTextField_32(447, kUser, "Up", "", 288, 102, 15, 14);
  FillTextField_32(449, kButton, "UpPage", "", 288, 117, 15, 14);
  FillTextField_32(452, kButton, "End", "", 288, 132, 15, 14);
}

void ProtocolButtons() {
  FillMacroTextField_33(23, kButton, "Load", "LOAD", 309, 41, 50, 14);
  FillMacroTextField_33(24, kButton, "Merge", "MERGE", 362, 41, 55, 14);
  FillTextField_32(26, kButton, "Save", "SAVE", 420, 41, 50, 14);
  FillMacroTextField_33(25, kEdit, "Name", "", 487, 41, 122, 14);
  FillTextField_32(30, kButton, "New", "NEW", 487, 59, 60, 14);
  FillTextField_32(31, kButton, "Copy", "COPY", 550, 59, 60, 14);
  FillTextField_32(27, kButton, "MoveEvents", "MOVE", 487, 77, 60, 14);
  FillTextField_32(28, kButton, "Delete", "DELETE", 550, 77, 60, 14);
  FillItemField_31(33, kText, "ProtBack", "", 480, 96, 139, 72, 4, 15, 1);
  FillTextField_32(40, kSwitch, "RecordMacro", "Record Macros", 309, 77, 108, 14);
  FillMacroTextField_33(42, kSwitch, "ToggleRelative", "Relative Value", 309, 94, 108, 14);
  // The Relative switch is defined with a negative left, which places it left of the window's
  // visible area.
  FillMacroTextField_33(41, kSwitch, "Relative", "Relative", -92, 94, 88, 14);
  // The "Blocking" protocol box exists only in edition 0; in other editions item 32 stays
  // undefined.
  if (ProgramKind_StimBase == 0)
    FillTextField_32(32, kFramed, "BlockingProt", "\"Blocking\" Protocol", 309, 59, 170, 12);
}

void EventGroup() {
  FillItemField_31(43, kText, "EventF", "Events", 309, 138, 310, 39, 4, 15, 1);
  FillTextField_32(34, kFramed, "Event", "", 359, 117, 58, 14);
  FillTextField_32(InsertBefore_ProtFill, kList, "InsertBefore", "", 421, 117, 96, 14);
  FillTextField_32(InsertAfter_ProtFill, kList, "InsertAfter", "", 519, 117, 96, 14);
  FillTextField_32(37, kButton, "DuplEvent", "Duplicate", 420, 135, 81, 14);
  FillTextField_32(38, kButton, "DelEvent", "Delete", 504, 135, 55, 14);
  FillTextField_32(39, kButton, "MoveEvent", "Move", 562, 135, 55, 14);
  FillItemField_31(48, kCheck, "Skip", "Skip", 459, 166, 54, 14, 1, 11, 1);
  FillTextField_32(47, kText, "DelayH", "Delay", 518, 167, 98, 16);
  FillTextField_32(46, kDrag, "Delay", "", 559, 166, 53, 14);

  // RunBack and BackPane (446) get the same rectangle; BackPane later carries the event pane's
  // title set by PaneLabel_ProtFill.
  FillItemField_31(44, kText, "RunBack", "Running ...", 309, 390, 310, 249, 5, 11, 1);
  if (ProgramKind_StimBase == 0)
    FillTextField_32(45, kFramed, "BlockingEvent", "\"Blocking\" Event", 495, 389, 120, 12);
  FillItemField_31(BackPane_ProtFill, kText, "BackPane", "", 309, 390, 310, 249, 5, 11, 1);
}

void StatusLines() {
  FillItemField_31(455, kText, "StatusH", "Repeat Status", 309, 408, 84, 14, 4, 11, 0);
  FillTextField_32(454, kFramed, "Status", "", 394, 408, 223, 14);
  FillItemField_31(457, kText, "IfResultH", "IF etc. Result", 309, 423, 84, 14, 4, 11, 0);
  FillTextField_32(456, kFramed, "IfResult", "", 394, 423, 223, 14);
  // WindowSwitch is defined inside the status area here; FillDialog_ProtFill moves it out of sight
  // after resizing.
  FillMacroTextField_33(WindowSwitch_ProtFill, kList, "WindowSwitch", "", 310, 441, 140, 14);
  for (int32_t i : {455, 457}) Align(i, Right_Alignment);
}
}  // namespace

// Returns at once without an editor dialog. Otherwise it defines the items in a fixed order:
// shared rows, event panes, method panes (not in edition 3) and status lines. Bolding, resizing,
// hiding WindowSwitch and colouring then act on the items those steps defined.
void FillDialog_ProtFill() {
  if (!EditorDialog_ProtFill) return;
  ProtocolRow();
  EventList();
  ProtocolButtons();
  EventGroup();
  FillEventPanes_ProtFill();
  if (ProgramKind_StimBase != 3)
    FillMethodTextFields_ProtFill(*EditorDialog_ProtFill, false, MethodBase_ProtFill, 309, 166);
  StatusLines();

  // Bolds the buttons, switch and lists defined above; an undefined item is skipped by Bold.
  for (int32_t i : {21, 20, 23, 24, 26, 25, 30, 31, 27, 28, 40, 34, 36, 35, 37, 38, 39, 47}) Bold(i);

  // Scales every item from the 620 x 446 design to the stored window size.
  ResizeItems_30(Settings_Setup.ProtWidth, Settings_Setup.ProtHeight, DesignWidth_ProtFill, DesignHeight_ProtFill);
  // Out of sight: the item exists for macros only (resizing may have
  // moved it there already).
  DialogItem* ws = Item(WindowSwitch_ProtFill);
  // Mirrors the rectangle about x 0 while keeping its width, so 310..450 becomes -450..-310.
  // Testing right > 0 keeps a second call from flipping it back into view.
  if (ws && ws->rect.right > 0) {
    const int16_t left = ws->rect.left;
    ws->rect.left = int16_t(-ws->rect.right);
    ws->rect.right = int16_t(-left);
  }
  CustomColors_ProtFill();
}
