/*
 * Builds and runs the "Startup Selection" dialog and carries its choices into Settings_Setup. Each
 * radio button and list callback first writes the settings through DoSetAmplifier_8, SetADBoard_17
 * or SetVersion_12. UpdateButtons_10 then recomputes every mark, enabled state and list entry from
 * those settings, so the settings, not the dialog items, hold the state. StartMenu_StartDialog
 * must run first: it builds the window through Fill and FillLists, binds the callbacks, and sets
 * the default choice. "Continue" reaches HandleDone_5, which hides the window, prepares the set-up
 * data and runs RunChain_StartDialog.
 */
#include "shell/StartDialog.h"

#include <cmath>
#include <cstdio>

#include "amplifier_front/Amplifier.h"
#include "control/DialogUt.h"
#include "core/MacEnv.h"
#include "daq/TanqBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "platform/PEvents.h"
#include "platform/tanq/TanqSim.h"
#include "window/ANSIBase.h"
#include "window/ANSIEvents.h"
#include "window/Mouse.h"

// Recomputed in StartMenu_StartDialog. It is false whenever the check box is absent.
bool Activate_StartDialog = true;
// When left null, HandleDone_5 counts the chain as successful.
bool (*RunChain_StartDialog)(bool fromStartDialog) = nullptr;
DialogRecord Dialog_StartDialog;

namespace {

// Makes InitModule_StartDialog run its body only once.
bool initialized = false;

// ---- the window -----------------------------------------------------------------------------

constexpr int32_t kItems = 28;
// Item numbers as in the header. The potentiostat buttons use 3 to 17 with gaps, and the board
// buttons use 19 to 24.
constexpr int16_t kContinue = 1, kQuit = 2, kNoADBoard = 24, kActivate = 25, kBus = 26, kVersion = 27, kTitle = 28;

// Set by StartMenu_StartDialog before the window is built, because Fill defines the title item
// from it.
char Header[129] = "";
// Indexed by item number 1..kItems, so slot 0 is unused.
DialogItem* ItemVector[kItems + 1];
bool buttonOn[kItems + 1];  // the radio buttons' marks
// The list position is versionEntry + 1. UpdateButtons_10 and ShowVersion rewrite it from the
// settings.
uint8_t versionEntry = 0;   // the version list's entry, from 0

// Twenty entries with "-" separators at list positions 6, 12 and 17. kVersions uses the same
// positions.
const char* const kVersionTexts[20] = {
    "Stato K1 Version A", "Stato K1 Version C", "Stato K1 Version F", "Stato K1 Version I", "Stato K1 Version L",
    "-",                  "Stato K9 Version B", "Stato K9 Version D", "Stato K9 Version G", "Stato K9 Version J",
    "Stato K9 Version M", "-",                  "Stato K4 Version E", "Stato K4 Version H", "Stato K4 Version K",
    "Stato K4 Version N", "-",                  "Stato P1 Version A", "Stato P2 Version B", "Stato P8 Version C"};

// Design units to the window's: 1.5 times, rounded.
int32_t U(double x) { return int32_t(std::lround(1.5 * x)); }

// Optional items (24, 25), or every item when the record could not be initialised, stay undefined.
// All enabling and binding goes through this check.
bool Defined(int32_t i) { return i >= 1 && i <= kItems && ItemVector[i] != nullptr && ItemVector[i]->defined; }

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height, uint8_t style = 0) {
  const RGBColour& back = Settings_Setup.WBackRGB;
  // Every coordinate and size passes through U, e.g. width 79 becomes lround(118.5) = 119. All
  // items share the window background colour.
  FillItemField_ModDialogUt(Dialog_StartDialog, i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text),
                            U(left), U(bottom), U(width), U(height), int16_t(U(3)), int16_t(U(12)),
                            int16_t(U(Settings_Setup.DialogFontSize)), style, Left_Alignment, false, back.red,
                            back.green, back.blue);
}

void Fill() {
  const ProgramSettings& s = Settings_Setup;
  ClearRecord_ModDialogUt(Dialog_StartDialog);
  const int32_t height = U(210);
  // When the record cannot be initialised, no item is defined and later calls skip all items
  // through Defined.
  if (!InitializeRecord_ModDialogUt(Dialog_StartDialog, ItemVector, kItems, true, false, "Startup Selection",
                                    "Startup", s.DialogFont, s.DialogFontSize, kItems, 110, 32 + height, 429, height,
                                    0))
    return;
  Define(kTitle, Text_ItemKind, "Title", Header, 12, 22, 262, 16, 1);
  Define(5, RadioButton_ItemKind, "StatoP1USB", "Stato P1 USB", 12, 44, 79, 16);
  Define(4, RadioButton_ItemKind, "StatoP2USB", "Stato P2 USB", 91, 44, 79, 16);
  Define(3, RadioButton_ItemKind, "StatoP8USB", "Stato P8 USB", 170, 44, 79, 16);
  Define(7, RadioButton_ItemKind, "StatoKUSB", "Stato K USB", 12, 62, 79, 16);
  Define(6, RadioButton_ItemKind, "StatoK4USB", "Stato K4 USB", 91, 62, 79, 16);
  Define(10, RadioButton_ItemKind, "StatoK", "Stato K", 12, 80, 79, 16);
  Define(9, RadioButton_ItemKind, "StatoK4", "Stato K4", 91, 80, 79, 16);
  Define(13, RadioButton_ItemKind, "StatoLremote", "Stato L, remote mode", 12, 98, 158, 16);
  Define(14, RadioButton_ItemKind, "StatoLlocal", "Stato L, local mode", 12, 116, 158, 16);
  Define(17, RadioButton_ItemKind, "StatoC5", "Stato C5 and others", 12, 134, 158, 16);
  Define(20, RadioButton_ItemKind, "TanqA", "Tanq-A", 178, 71, 96, 16);
  Define(21, RadioButton_ItemKind, "TanqB", "Tanq-B", 178, 89, 96, 16);
  Define(22, RadioButton_ItemKind, "TanqH", "Tanq-H", 178, 107, 96, 16);
  // The label of the Tanq-H racks, a board button without its mark.
  Define(19, RadioButton_ItemKind, "LoxarH", "Loxar H", 178, 118, 96, 11);
  // Shifts this item's text without changing its box, so the Loxar H label lines up under the
  // Tanq-H button above it.
  ItemVector[19]->textX = int16_t(U(21));
  Define(23, RadioButton_ItemKind, "LoxarD", "Loxar D", 178, 136, 96, 16);
  const bool noBoardButton = AmplOnly_StimBase;
  // The "No AD-Board" button exists only when AmplOnly_StimBase is set. The bus list then moves
  // down from 152 to 170 to make room.
  if (noBoardButton) Define(kNoADBoard, RadioButton_ItemKind, "NoADBoard", "No AD-Board", 178, 154, 96, 16);
  Define(kBus, List_ItemKind, "BusType", "", 179, noBoardButton ? 170 : 152, 94, 12);
  // Without acquisition the check box is never defined, so StartMenu_StartDialog sets
  // Activate_StartDialog false.
  if (!State_StimBase.NoAcquisition)
    Define(kActivate, CheckBox_ItemKind, "Activate", "Activate AD/DA-board", 12, 161, 158, 16);
  Define(kVersion, List_ItemKind, "VexaVersion", "", 16, 176, 150, 10);
  Define(kContinue, Button_ItemKind, "Continue", "Continue", 182, 203, 88, 16);
  Define(kQuit, Button_ItemKind, "Quit", "Quit", 16, 203, 88, 16);
  // Character 13 (Return) triggers "Continue".
  SetCommandKey_ModDialogUt(Dialog_StartDialog, kContinue, Character_KeyKind, 13, 0, true, false);
}

// The bus list's entry of board i (0..2 PCI, 3..5 USB) for the configured
// board kind, as the configuration window writes it.
void BoardText(int32_t i, char (&text)[32]) {
  const uint8_t board = Settings_Setup.ADBoard;
  // Rows 0..2 and 3..5 each number 1..3. Example: i = 4 gives number 2, and board kind 1 gives "2.
  // USB-B Card".
  const int32_t number = i % 3 + 1;
  if (i <= 2) {
    const char* kinds[3] = {". PCI-A board", ". PCI-B board", ". PCI-H board"};
    // Board kinds above the table's range give only the bus name, e.g. board 3 on the PCI rows
    // reads "PCI".
    if (board <= 2) std::snprintf(text, sizeof text, "%d%s", int(number), kinds[board]);
    else std::snprintf(text, sizeof text, "PCI");
  } else {
    const char* kinds[2] = {". USB-A Card", ". USB-B Card"};
    if (board <= 1) std::snprintf(text, sizeof text, "%d%s", int(number), kinds[board]);
    else std::snprintf(text, sizeof text, "USB");
  }
}

void FillLists() {
  CreateMenuList_ModDialogUt(Dialog_StartDialog, kBus, "");
  // Six bus entries: positions 1..3 are PCI and 4..6 are USB, matching ADBoardNo 0..5.
  for (int32_t i = 0; i < 6; ++i) {
    char text[32];
    BoardText(i, text);
    AddListItem_ModDialogUt(Dialog_StartDialog, kBus, StrIn::C(text));
  }
  CreateMenuList_ModDialogUt(Dialog_StartDialog, kVersion, "");
  for (const char* t : kVersionTexts) AddListItem_ModDialogUt(Dialog_StartDialog, kVersion, StrIn::C(t));
}

void Enable(int32_t i, bool on) {
  if (Defined(i)) ItemVector[i]->enabled = on;
}

// The board button of the simulated interface this run has (0: none). A
// potentiostat on the command port fixes its board, but the simulated
// interface that is present stays selectable: otherwise a start after a
// damaged configuration could not reach the board that is attached.
int16_t SimulatedBoardButton() {
  // Only the Tanq A, B and H simulations map to a button. Any other simulated board, or none,
  // gives 0.
  if (!Present_TanqSim()) return 0;
  switch (Config_TanqSim().board) {
    case TanqA_TanqSim: return 20;
    case TanqB_TanqSim: return 21;
    case TanqH_TanqSim: return 22;
    default: return 0;
  }
}

// The buses a board kind allows; the board number corrected into them.
void BusTypes(uint8_t board, uint8_t& number, bool& usb, bool& pci) {
  // PCI is allowed for board kinds 0..2, and USB for kinds 0 and 1 and for LoxarD_BoardKind. A
  // number outside the allowed rows is reset to the first allowed one. Example: kind 2 with number
  // 4 becomes 0.
  usb = board <= 1 || board == LoxarD_BoardKind;
  pci = board <= 2;
  if (usb && pci) {
    if (number > 5) number = 3;
  } else if (pci) {
    if (number >= 3) number = 0;
  } else if (number > 5 || number < 3) {
    number = 3;
  }
}

void UpdateButtons_10(bool redraw);

struct VersionRow {
  char letter;
  int16_t button;  // 0: a separator
};
// Index 0 is a placeholder, so kVersions[p] matches list position p. Each row's button is the
// potentiostat button that selects the row's kind and board count.
constexpr VersionRow kVersions[21] = {
    {0, 0},    {'A', 10}, {'C', 10}, {'F', 10}, {'I', 7}, {'L', 7}, {0, 0},   {'B', 10}, {'D', 10}, {'G', 10}, {'J', 7},
    {'M', 7},  {0, 0},    {'E', 9},  {'H', 9},  {'K', 6}, {'N', 6}, {0, 0},   {'A', 5},  {'B', 4},  {'C', 3},
};

ProgramSettings& S() { return Settings_Setup; }

}  // namespace

void DoSetAmplifier_8(int16_t button) {
  ProgramSettings& s = S();
  // Every choice clears VexaTQuadro, which no button here sets.
  s.VexaTQuadro = false;
  struct Row {
    uint8_t kind, board;
    int16_t boards;
    char letter;
  };
  const bool statoLLike = button == 13 || button == 14 || button == 17;
  if (statoLLike) {
    // Buttons 13, 14 and 17 give kinds 5, 6 and 7. AmplKind still holds the previous choice's
    // family here, because ActiveAmplToAmplKind_Amplifier runs only at the end.
    s.ActiveAmpl = button == 13 ? 5 : (button == 14 ? 6 : 7);
    if (State_StimBase.AmplKind == 0) s.ADBoard = LoxarD_BoardKind;
    s.AmplBoards = 1;
    s.AmplVersion = 0;
  } else {
    // This default row is kind 4, board 0, one board, letter 'F'. It serves button 10 and any
    // button not listed.
    Row r{4, 0, 1, 'F'};
    switch (button) {
      case 3: r = {1, 3, 2, 'C'}; break;
      case 4: r = {1, 3, 2, 'B'}; break;
      case 5: r = {1, 3, 1, 'A'}; break;
      case 6: r = {3, 3, 2, 'N'}; break;
      case 7: r = {3, 3, 1, 'L'}; break;
      case 9: r = {4, 0, 2, 'H'}; break;
      default: break;
    }
    s.ActiveAmpl = r.kind;
    s.ADBoard = r.board;
    s.AmplBoards = r.boards;
    s.AmplVersion = r.letter;
  }
  // Only the two Stato L buttons, 13 and 14, may keep NoBoard_BoardKind. Any other button replaces
  // it with the Loxar D board.
  if (s.ADBoard == NoBoard_BoardKind && button != 13 && button != 14) s.ADBoard = LoxarD_BoardKind;
  // Derives AmplKind from the new ActiveAmpl. The enabling of the board buttons and the version
  // list depends on AmplKind.
  ActiveAmplToAmplKind_Amplifier();
}

void SetADBoard_17(int16_t button) {
  switch (button) {
    case 20: S().ADBoard = 0; break;
    case 21: S().ADBoard = 1; break;
    // The Loxar H label and the Tanq-H button select the same board kind 2. Buttons outside 19..24
    // leave ADBoard unchanged.
    case 19:
    case 22: S().ADBoard = 2; break;
    case 23: S().ADBoard = 3; break;
    case 24: S().ADBoard = 4; break;
    default: break;
  }
}

int16_t AmplifierButton_StartDialog() {
  const ProgramSettings& s = S();
  const bool one = s.AmplBoards <= 1;
  switch (s.ActiveAmpl) {
    // This inverts DoSetAmplifier_8. Example: kind 1 with two boards and letter 'C' gives button
    // 3, and any other letter gives 4.
    case 1: return one ? 5 : (s.AmplVersion == 'C' ? 3 : 4);
    case 3: return one ? 7 : 6;
    case 4: return one ? 10 : 9;
    case 5: return 13;
    case 6: return 14;
    case 7: return 17;
    default: return 10;
  }
}

int16_t BoardButton_StartDialog() {
  const uint8_t b = S().ADBoard;
  // Kinds 0..3 map to buttons 20..23, and 4 or above maps to 24. Kind 2 therefore marks Tanq-H,
  // never the Loxar H label.
  return b >= 4 ? 24 : int16_t(20 + b);
}

bool BoardButtonsEnabled_StartDialog() {
  const uint8_t family = State_StimBase.AmplKind;
  // Families 0 and 3 fix their board, so the board buttons are disabled for them.
  return family != 0 && family != 3;
}

bool VersionShown_StartDialog() {
  const uint8_t family = State_StimBase.AmplKind;
  // The version list is shown only when the board is not activated, for families 0 and 3.
  return !Activate_StartDialog && (family == 0 || family == 3);
}

bool VersionEnabled_StartDialog(int16_t position) {
  if (!VersionShown_StartDialog() || position < 1 || position > 20) return false;
  const bool one = S().AmplBoards <= 1;
  auto in = [position](std::initializer_list<int16_t> list) {
    for (int16_t p : list)
      if (p == position) return true;
    return false;
  };
  switch (S().ActiveAmpl) {
    case 1: return one ? in({18}) : in({19, 20});
    // These are the rows whose button gives this kind and board count. Example: kind 3 with one
    // board enables positions 4, 5, 10 and 11, the button-7 rows I, L, J and M.
    case 3: return one ? in({4, 5, 10, 11}) : in({15, 16});
    case 4: return one ? in({1, 2, 3, 7, 8, 9}) : in({13, 14});
    default: return false;
  }
}

void SetVersion_12(int16_t position) {
  // A position out of range or on a separator falls back to letter 'A' with button 10.
  const VersionRow row = position >= 1 && position <= 20 && kVersions[position].button != 0
                             ? kVersions[position]
                             : VersionRow{'A', 10};
  DoSetAmplifier_8(row.button);
  // The letter is written after DoSetAmplifier_8, because that call sets the row's default letter.
  S().AmplVersion = row.letter;
}

int16_t UpdateVersion_11() {
  const uint8_t kind = S().ActiveAmpl;
  if (kind != 1 && kind != 3 && kind != 4) return 1;
  for (int16_t p = 1; p <= 20; ++p) {
    const VersionRow& r = kVersions[p];
    if (r.button == 0 || r.letter != S().AmplVersion) continue;
    // The button number gives the row's kind: 3..5 give kind 1, 6..7 give kind 3, and 9..10 give
    // kind 4. Example: kind 4 with letter 'H' first matches at position 14.
    const uint8_t rowKind = r.button <= 5 ? 1 : (r.button <= 7 ? 3 : 4);
    if (rowKind == kind) return p;
  }
  return 1;
}

namespace {

void UpdateButtons_10(bool redraw) {
  // Callbacks may arrive before or after the window exists. Nothing is touched while it is closed.
  if (!Dialog_StartDialog.open) return;
  ProgramSettings& s = S();
  const int16_t amplifier = AmplifierButton_StartDialog();
  for (int32_t b = 3; b <= 17; ++b) buttonOn[b] = b == amplifier;
  const bool boards = BoardButtonsEnabled_StartDialog();
  const int16_t simulated = SimulatedBoardButton();
  // The simulated interface's button stays enabled even when the board buttons are disabled. The
  // Loxar H label follows the Tanq-H button.
  for (int32_t b = 19; b <= 23; ++b) Enable(b, boards || b == simulated || (b == 19 && simulated == 22));
  const int16_t board = BoardButton_StartDialog();
  for (int32_t b = 19; b <= 24; ++b) buttonOn[b] = b == board;
  const bool statoL = amplifier == 13 || amplifier == 14;
  Enable(kNoADBoard, statoL);
  // The "No AD-Board" button is shown only while a Stato L in remote or local mode is chosen.
  if (Defined(kNoADBoard)) MoveHideIcon_DialogUt(*ItemVector[kNoADBoard], statoL);
  Enable(kActivate, s.ADBoard != NoBoard_BoardKind);
  Enable(kBus, s.ADBoard != NoBoard_BoardKind && ProgramKind_StimBase != 1);
  bool usb = false, pci = false;
  // Corrects ADBoardNo in place before the list texts are rewritten, so the bound bus list never
  // points at a disabled row.
  BusTypes(s.ADBoard, s.ADBoardNo, usb, pci);
  for (int32_t i = 0; i < 6; ++i) {
    char text[32];
    BoardText(i, text);
    ChangeListText_ModDialogUt(Dialog_StartDialog, kBus, i + 1, StrIn::C(text));
    EnableItemInList_ModDialogUt(Dialog_StartDialog, kBus, i + 1, i <= 2 ? pci : usb);
  }
  const bool versions = VersionShown_StartDialog();
  if (Defined(kVersion)) MoveHideIcon_DialogUt(*ItemVector[kVersion], versions);
  for (int16_t p = 1; p <= 20; ++p)
    EnableItemInList_ModDialogUt(Dialog_StartDialog, kVersion, p, VersionEnabled_StartDialog(p));
  // Keeps the list's bound entry in step with the settings after any choice.
  versionEntry = uint8_t(UpdateVersion_11() - 1);
  // StartMenu_StartDialog passes false because it redraws the whole window right after.
  if (redraw) Update_ModDialog(&Dialog_StartDialog);
}

// FillProcField_ModDialogUt takes procedures without arguments, so each button gets its own
// instantiation carrying its number.
template <int16_t B>
void PickAmplifier() {
  DoSetAmplifier_8(B);
  UpdateButtons_10(true);
}

template <int16_t B>
void PickBoard() {
  SetADBoard_17(B);
  UpdateButtons_10(true);
}

void ActivateAD_18() { UpdateButtons_10(true); }

void PickVersion() {
  // While mode 1 is active, versionEntry is not yet final, so the choice is not applied.
  if (GetSelectionMode_ModDialog() == 1) return;  // the pop-up is still being tracked
  // The list writes the chosen entry into versionEntry through its binding. Adding 1 turns it into
  // the list position.
  SetVersion_12(int16_t(versionEntry + 1));
  UpdateButtons_10(true);
}

void ShowVersion() { versionEntry = uint8_t(UpdateVersion_11() - 1); }

// The chain's result is dropped here, because HandleDone_5 itself records a failure in the control
// status.
void Done() { HandleDone_5(); }

// No menu bar stands yet, so the program's quit key (command-Q), which
// reaches the window as a menu-bar event, chooses "Quit".
void QuitKey(uint8_t& kind, uint8_t&, uint8_t&) {
  const PEvent& e = CurrentEvent_ANSIEvents;
  // The character comes from the event message's low byte. Only a key-down of q or Q with the
  // command modifier qualifies.
  const uint8_t character = uint8_t(e.message & 0xFF);
  if (kind != MenuBar_KeyKind || e.what != KeyDown_PEvents || (e.modifiers & CmdKey_PEvents) == 0 ||
      (character != 'q' && character != 'Q'))
    return;
  // Marks the key as handled so it goes no further.
  kind = Consumed_KeyKind;
  Quit_StartDialog();
}

void Bind() {
  DialogRecord& d = Dialog_StartDialog;
  FillProcField_ModDialogUt(d, kContinue, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(d, kQuit, nullptr, Quit_StartDialog, nullptr);
  // Each radio button stores its mark in buttonOn, which UpdateButtons_10 rewrites after every
  // choice.
  FillProcField_ModDialogUt(d, 3, &buttonOn[3], PickAmplifier<3>, nullptr);
  FillProcField_ModDialogUt(d, 4, &buttonOn[4], PickAmplifier<4>, nullptr);
  FillProcField_ModDialogUt(d, 5, &buttonOn[5], PickAmplifier<5>, nullptr);
  FillProcField_ModDialogUt(d, 6, &buttonOn[6], PickAmplifier<6>, nullptr);
  FillProcField_ModDialogUt(d, 7, &buttonOn[7], PickAmplifier<7>, nullptr);
  FillProcField_ModDialogUt(d, 9, &buttonOn[9], PickAmplifier<9>, nullptr);
  FillProcField_ModDialogUt(d, 10, &buttonOn[10], PickAmplifier<10>, nullptr);
  FillProcField_ModDialogUt(d, 13, &buttonOn[13], PickAmplifier<13>, nullptr);
  FillProcField_ModDialogUt(d, 14, &buttonOn[14], PickAmplifier<14>, nullptr);
  FillProcField_ModDialogUt(d, 17, &buttonOn[17], PickAmplifier<17>, nullptr);
  FillProcField_ModDialogUt(d, 19, &buttonOn[19], PickBoard<19>, nullptr);
  FillProcField_ModDialogUt(d, 20, &buttonOn[20], PickBoard<20>, nullptr);
  FillProcField_ModDialogUt(d, 21, &buttonOn[21], PickBoard<21>, nullptr);
  FillProcField_ModDialogUt(d, 22, &buttonOn[22], PickBoard<22>, nullptr);
  FillProcField_ModDialogUt(d, 23, &buttonOn[23], PickBoard<23>, nullptr);
  // Optional items are bound only when Fill defined them.
  if (Defined(kNoADBoard)) FillProcField_ModDialogUt(d, kNoADBoard, &buttonOn[kNoADBoard], PickBoard<24>, nullptr);
  if (Defined(kActivate)) FillProcField_ModDialogUt(d, kActivate, &Activate_StartDialog, ActivateAD_18, nullptr);
  // The bus list writes its entry straight into ADBoardNo, without a callback.
  FillProcField_ModDialogUt(d, kBus, &Settings_Setup.ADBoardNo, nullptr, nullptr);
  // PickVersion applies a chosen entry, and ShowVersion refreshes versionEntry from the settings.
  FillProcField_ModDialogUt(d, kVersion, &versionEntry, PickVersion, ShowVersion);
}

// Item 28 lies on the window's background.
void TitleColours() {
  if (Defined(kTitle)) ItemVector[kTitle]->backColour = Settings_Setup.WBackRGB;
}

}  // namespace

bool StartMenu_StartDialog() {
  InitModule_StartDialog();
  Assign_Strings(Header, "Select Potentiostat or AD/DA-board to use:");
  // A window that is already open is reused without being rebuilt or bound again, but the choices
  // below are still reset.
  if (!Dialog_StartDialog.open) {
    if (!Initialize_ModDialog(&Dialog_StartDialog, 3, Fill, FillLists, false, false, false, true, false, "Startup") ||
        !Dialog_StartDialog.open)
      return false;
    Bind();
    SetProcs_ModDialog(&Dialog_StartDialog, nullptr, nullptr, nullptr, nullptr, QuitKey, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
    SetColors_DialogUt(Dialog_StartDialog, TitleColours);
    StoreAndAlert_ModDialog(&Dialog_StartDialog, "Startup");
  }
  // The check box starts off when it does not exist or when NoHardware is already set.
  Activate_StartDialog = Defined(kActivate) && !State_StimBase.NoHardware;
  S().ActiveAmpl = 10;
  // The default "Stato K USB" gives kind 3, board 3, one board and letter 'L'.
  DoSetAmplifier_8(7);
  UpdateButtons_10(false);
  Update_ModDialog(&Dialog_StartDialog);
  SetArrowCursor_Mouse();
  // Makes this window the main loop's first dialog. HandleDone_5 and Shutdown_StartDialog clear
  // the pointer only if it still points here.
  FirstDialogPtr_StimBase = &Dialog_StartDialog;
  return true;
}

bool HandleDone_5() {
  ProgramSettings& s = S();
  StimBaseState& b = State_StimBase;
  b.NoHardware = !Activate_StartDialog;
  // The value 10 means no potentiostat was chosen, so the program falls back to kind 1 and family
  // 0.
  if (s.ActiveAmpl == 10) {
    s.ActiveAmpl = 1;
    b.AmplKind = 0;
  }
  if (AmplOnly_StimBase) {
    s.ProtShow = s.TreeShow = s.OnlineShow = s.Graph1Show = s.Graph2Show = false;
    s.BackgroundEnabled = false;
    // AmplShow is true for kinds 1 to 6, but not for kind 7 ("Stato C5 and others").
    s.AmplShow = s.ActiveAmpl < 7;
  }
  // Running without a board forces both no-hardware flags and hides the oscilloscope and the
  // terminal.
  if (s.ADBoard == NoBoard_BoardKind) {
    b.NoHardware = true;
    b.NoADBoard = true;
    s.OsciShow = false;
    s.TermWasVisible = false;
  }
  SetWaitCursor_Mouse();
  if (Dialog_StartDialog.open) Hide_ModDialog(&Dialog_StartDialog);
  MarkLogo_MacEnv(100);
  // The set-up steps run in this order, after the window is hidden, and the chain runs after them.
  InitAdcAndDac_SetupProcs(true);
  InitParams_SetupProcs(false);
  InitIORec_SetupProcs();
  const bool ok = RunChain_StartDialog == nullptr || RunChain_StartDialog(true);
  if (!ok) {
    // Control status 5 is the quit status that Quit_StartDialog also sets when the window is
    // closed.
    b.ControlStatus = 5;
    if (Dialog_StartDialog.open) Terminate_ModDialogLoop();
  }
  // Used once: the window stays hidden until the program ends.
  if (Dialog_StartDialog.open) Dialog_StartDialog.shutDown = true;
  if (FirstDialogPtr_StimBase == &Dialog_StartDialog) FirstDialogPtr_StimBase = nullptr;
  return ok;
}

void Quit_StartDialog() {
  if (Dialog_StartDialog.open) {
    // With the window open, the main menus' termination ends the event loop. Otherwise only the
    // quit status is set.
    Terminate_MainMenus();
  } else {
    State_StimBase.ControlStatus = 5;
  }
}

void Shutdown_StartDialog() {
  // Does nothing when the window was never opened or is already closed.
  if (Dialog_StartDialog.open) Shutdown_ModDialog(&Dialog_StartDialog);
  if (FirstDialogPtr_StimBase == &Dialog_StartDialog) FirstDialogPtr_StimBase = nullptr;
}

void InitModule_StartDialog() {
  if (initialized) return;
  initialized = true;
  // The amplifier module is initialised first, because the button callbacks call into it.
  InitModule_Amplifier();
  ClearRecord_ModDialogUt(Dialog_StartDialog);
}
