// The Hardware pane's interface and amplifier choices: each is applied at
// once (the hardware is shut down, the setting stored, the hardware started
// again through the amplifier front end), then the channel lists and the
// items that follow the amplifier are brought up to date.
#include <cstdio>
#include <string>

#include "amplifier_front/Amplifier.h"
#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfFill.h"
#include "state/StimBase.h"

// Zero-based index into item 65's trigger list as UpdateVxNLists_SetupDialog builds it: 0-7 are
// DA-0 to DA-7, 8 and 10 are the "-" separators, 9 is "off", and 11-26 are Dig-0 to Dig-15. It
// starts at 9, so the trigger shows as off until UpdateTrigger_88 runs.
uint8_t TestTrigEntry_SetupDialog = 9;

namespace {

DialogRecord& D() { return Dialog_SetupDialog; }
ProgramSettings& S() { return Settings_Setup; }

// Entry of the amplifier list (item 26), filled by AmplifierToChar_Amplifier and read back by
// CharToAmplifier_Amplifier in SetAmplifier_140.
uint8_t amplifierEntry = 0;
// Demo-mode checkbox (item 29). UpdateHWDemoMode_142 keeps it equal to "interface not open", so it
// is never set on its own.
bool demoBox = false;
// One visibility checkbox per amplifier board (items 51-58). SetAmplVisible_184 keeps at least one
// of the first AmplBoards entries set.
bool amplVisible[8] = {true, true, true, true, true, true, true, true};
// Probe selector entry (item 59). Entry 0 and entry 1 both stand for zero probes, and from there
// the entry is one above the count: Probes 2 shows as entry 3, and entry 3 stores 2 again.
uint8_t probeEntry = 0;
// Multi-channel entry (item 61). A negative setting shows as entry 0.
uint8_t multiEntry = 0;

bool HasHardware() { return !State_StimBase.NoAcquisition; }
// Any positive status counts as open, and zero means closed. ShutDown uses the same zero test.
bool InterfaceOpen() { return Status_Tanq() > 0; }

// The potentiostat and the interface go down together: a closed interface
// is what demo mode means.
void ShutDown() {
  // The amplifier side is shut down first, and even when the interface is already closed.
  ShutdownHardware_Amplifier();
  if (Status_Tanq() == 0) return;
  // Order matters: acquisition is halted before the DACs are zeroed, and the interface closes
  // last.
  ForceHalt_Tanq();
  ZeroDacs_Tanq();
  Close_Tanq();
}

// The amplifier does not fix its own input and output channels.
bool Selectable() { return State_StimBase.AmplKind != 0 && State_StimBase.AmplKind != 3; }

// An item the window does not have is skipped without an error, so the caller may pass items that
// exist in only one program kind.
void Enable(int32_t item, bool on) {
  if (DialogItem* it = Item_SetupDialog(item)) it->enabled = on;
}

// The interface's count if it is between 1 and all-1, else the full count. For example (12, 16)
// gives 12, while (0, 16) and (20, 16) both give 16.
int32_t Count(int32_t present, int32_t all) { return present > 0 && present < all ? present : all; }

// A channel list made anew: "DA-n" or "AD-n" up to the interface's count,
// the potentiostat's inputs named by their role when it fixes them.
void ChannelList(int32_t item, bool adc, bool markInputs) {
  // The list is rebuilt empty and refilled, so any choice in it is rebuilt from the interface's
  // current channel count.
  if (!Item_SetupDialog(item)) return;
  CreateMenuList_ModDialogUt(D(), item, "");
  const int32_t n = adc ? Count(NumberAdcChannels_TanqBase, 16) : Count(NumberDacChannels_TanqBase, 8);
  for (int32_t k = 0; k < n; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, adc ? "AD-%d" : "DA-%d", int(k));
    // Only ADC lists asked to mark inputs are renamed, and only while the amplifier fixes its
    // channels. If CurrentIn and VoltageIn are the same channel, "I-mon" wins.
    if (adc && markInputs && !Selectable()) {
      if (k == S().CurrentIn) std::snprintf(text, sizeof text, "I-mon");
      else if (k == S().VoltageIn) std::snprintf(text, sizeof text, ProgramKind_StimBase <= 1 ? "V-mon" : "E-mon");
    }
    AddListItem_ModDialogUt(D(), item, StrIn::C(text));
  }
}

// Rewrites in place the source list one item after rowItem, without rebuilding it. A list with
// fewer than 16 entries is left alone. List positions are 1-based (k + 1). Entries past the
// interface's ADC count are disabled: with 8 ADCs, positions 9-16 are greyed.
void RefreshSourceList(int32_t rowItem, bool markInputs) {
  const int32_t item = rowItem + 1;
  DialogItem* it = Item_SetupDialog(item);
  if (!it || it->part.list.count < 16) return;
  for (int32_t k = 0; k < 16; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "AD-%d", int(k));
    if (markInputs && !Selectable()) {
      if (k == S().CurrentIn) std::snprintf(text, sizeof text, "I-mon");
      else if (k == S().VoltageIn) std::snprintf(text, sizeof text, ProgramKind_StimBase <= 1 ? "V-mon" : "E-mon");
    }
    ChangeListText_ModDialogUt(D(), item, k + 1, StrIn::C(text));
    EnableItemInList_ModDialogUt(D(), item, k + 1, k < Count(NumberAdcChannels_TanqBase, 16));
  }
}

// Item 28 has six entries. Positions 1-3 are PCI boards 1-3, and positions 4-6 are USB boards 1-3.
// Each half is enabled only if the current board kind has that bus. GetBusTypes_SetupDialog gets
// S().ADBoardNo by reference, so this call can also move the stored board number into a range the
// kind allows.
void BoardEntries() {
  if (!Item_SetupDialog(28)) return;
  bool pci = false, usb = false;
  GetBusTypes_SetupDialog(S().ADBoard, S().ADBoardNo, pci, usb);
  for (int32_t n = 0; n < 6; ++n) {
    char text[32];
    BoardText_SetupDialog(text, n % 3, n >= 3);
    ChangeListText_ModDialogUt(D(), 28, n + 1, StrIn::C(text));
    EnableItemInList_ModDialogUt(D(), 28, n + 1, n >= 3 ? usb : pci);
  }
}

void UpdateAmplifier_139() { amplifierEntry = AmplifierToChar_Amplifier(); }
void UpdateSelector_180() { probeEntry = uint8_t(S().Probes <= 0 ? 0 : S().Probes + 1); }
void UpdateMultiChannels_178() { multiEntry = uint8_t(S().MultiChannels < 0 ? 0 : S().MultiChannels); }

// The amplifier front end brings a change of amplifier onto the window.
void AfterAmplifierChange() {
  // Every list and item that depends on the amplifier is rebuilt before the single full redraw at
  // the end.
  UpdateVexaLists_SetupDialogFill();
  UpdateVxNLists_SetupDialog(false);
  DoShowHideScalingIcons_66(false, false);
  UpdateLookups_53();
  ModuleServices_SetupDialog.resetIOVoltages();
  DoActivate_83();
  UpdateTraceKindLists_SetupDialog();
  RedrawAll_SetupDialog();
}

// Binds an item to a variable of the given byte size, with a proc run on change and an optional
// proc to refresh it. A missing item is skipped.
void Bind(int32_t i, void* variable, std::size_t size, DialogProc proc, DialogProc update) {
  if (Item_SetupDialog(i)) FillProcFieldSized_ModDialogUt(D(), i, variable, size, proc, update);
}

}  // namespace

// The board kind comes from S().ADBoard, not from a parameter. board is zero-based and shown one
// higher. For example, kind 1 with board 2 and PCI gives "3. PCI-B board". A kind beyond the table
// gives only the bare bus name, for example kind 2 on the USB side gives "USB".
void BoardText_SetupDialog(StrOut text, int32_t board, bool usb) {
  const uint8_t kind = S().ADBoard;
  char out[40];
  if (!usb) {
    const char* kinds[3] = {". PCI-A board", ". PCI-B board", ". PCI-H board"};
    if (kind <= 2) std::snprintf(out, sizeof out, "%d%s", int(board + 1), kinds[kind]);
    else std::snprintf(out, sizeof out, "PCI");
  } else {
    const char* kinds[2] = {". USB-A Card", ". USB-B Card"};
    if (kind <= 1) std::snprintf(out, sizeof out, "%d%s", int(board + 1), kinds[kind]);
    else std::snprintf(out, sizeof out, "USB");
  }
  Assign_Strings(text, StrIn::C(out));
}

// Kinds 0 and 1 have both buses, kind 2 only PCI, and kind 3 only USB. boardNo indexes the six
// entries of item 28: 0-2 are PCI and 3-5 are USB. PCI-only kinds move a USB number to 0. Any
// other kind, including one with neither bus, is forced into 3-5. For example, kind 2 with boardNo
// 4 becomes 0, and kind 3 with boardNo 1 becomes 3.
void GetBusTypes_SetupDialog(uint8_t kind, uint8_t& boardNo, bool& pci, bool& usb) {
  pci = kind <= 2;
  usb = kind <= 1 || kind == 3;
  if (pci && usb) {
    if (boardNo > 5) boardNo = 3;
  } else if (pci) {
    if (boardNo >= 3) boardNo = 0;
  } else if (boardNo > 5 || boardNo < 3) {
    boardNo = 3;
  }
}

void UpdateVxNLists_SetupDialog(bool redraw) {
  // Nothing is done while the Configuration window is closed, because every step below works on
  // its items.
  if (!D().open) return;
  const bool selectable = Selectable();
  if (ProgramKind_StimBase >= 2) {
    for (int32_t i : {75, 67, 69, 71, 73}) Enable(i, selectable);
  } else {
    // A dual-channel amplifier disables items 67 and 69 whatever its kind.
    for (int32_t i : {67, 69}) Enable(i, !State_StimBase.DualChannelAmplifier);
    const bool none = State_StimBase.AmplKind == 4;
    Enable(47, !none);
    Enable(73, none);
    for (int32_t i : {71, 75}) Enable(i, none || State_StimBase.AmplKind == 1);
  }
  Enable(63, selectable);
  // The trigger list is rebuilt in the layout SetTrigger_89 and UpdateTrigger_88 rely on. The
  // 1-based positions 9 and 11, disabled below, are the two "-" separators.
  if (Item_SetupDialog(65)) {
    CreateMenuList_ModDialogUt(D(), 65, "");
    for (int32_t k = 0; k < 8; ++k) {
      char text[16];
      std::snprintf(text, sizeof text, "DA-%d", int(k));
      AddListItem_ModDialogUt(D(), 65, StrIn::C(text));
    }
    AddListItem_ModDialogUt(D(), 65, "-");
    AddListItem_ModDialogUt(D(), 65, "off");
    AddListItem_ModDialogUt(D(), 65, "-");
    for (int32_t k = 0; k < 16; ++k) {
      char text[16];
      std::snprintf(text, sizeof text, "Dig-%d", int(k));
      AddListItem_ModDialogUt(D(), 65, StrIn::C(text));
    }
    EnableItemInList_ModDialogUt(D(), 65, 9, false);
    EnableItemInList_ModDialogUt(D(), 65, 11, false);
  }
  ChannelList(63, false, false);
  ChannelList(244, false, false);
  // Only item 147's list renames the amplifier's monitor inputs. The DA lists and items 67 and 69
  // keep plain channel names.
  ChannelList(147, true, true);
  ChannelList(67, true, false);
  ChannelList(69, true, false);
  // The amplifier's stimulus outputs are no free DA channels.
  if (DialogItem* it = Item_SetupDialog(244))
    for (int32_t k = 0; k < it->part.list.count; ++k)
      if (Services_SetupDialog.isStimDac(k)) EnableItemInList_ModDialogUt(D(), 244, k + 1, false);
  // Each row item names a row whose source list is the next item, so items 149, 153 and so on are
  // refreshed.
  for (int32_t row : {148, 152, 156, 160, 164, 168, 172, 176, 180, 184, 188, 236})
    RefreshSourceList(row, true);
  // Rows 192, 196, 200 and so on up to 228. Rows 192 and 196 keep plain "AD-n" names, and rows
  // from 200 onward get the monitor names.
  for (int32_t row = 192; row <= 228; row += 4) RefreshSourceList(row, row > 196);
  BoardEntries();
  if (ProgramKind_StimBase <= 1) {
    const uint8_t family = State_StimBase.AmplKind;
    // Amplifier family 3 hides item 48 and enables item 49 in its place. Items 50 and 59-62 show
    // only for family 0.
    if (DialogItem* it = Item_SetupDialog(48)) it->hidden = family == 3, it->enabled = family != 3;
    Enable(49, family == 3);
    for (int32_t i : {50, 59, 60, 61, 62})
      if (DialogItem* it = Item_SetupDialog(i)) it->hidden = family != 0;
  }
  UpdateVxNLists_PgfFill(redraw);
  // Callers that redraw on their own pass false to avoid a second full redraw.
  if (redraw) RedrawAll_SetupDialog();
}

void SetNewADBoard_56() {
  // On entry, the dialog has already written the newly chosen kind into s.ADBoard. It is read as
  // chosen, and the old kind is put back so that ShutDown works on the interface that is actually
  // open.
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  ProgramSettings& s = S();
  // Read before ShutDown, because afterwards the interface is always closed. Only hardware that
  // was in use leads to the question below.
  const bool inUse = HasHardware() && InterfaceOpen();
  const uint8_t chosen = s.ADBoard;
  const uint8_t previous = uint8_t(OldIndex_SetupDialog(27));
  const uint8_t previousNo = s.ADBoardNo;
  s.ADBoard = previous;
  if (chosen == previous) return;
  uint8_t number = s.ADBoardNo;
  bool pci = false, usb = false;
  // The board number is fitted to the new kind. For example, moving to kind 2 (PCI only) with
  // number 4 gives 0.
  GetBusTypes_SetupDialog(chosen, number, pci, usb);
  ShutDown();
  s.ADBoard = chosen;
  s.ADBoardNo = number;
  SetInterface_Amplifier();
  char name[64] = "";
  ToInterfaceName_Amplifier(chosen, name);
  bool withBoard = false;
  if (inUse) withBoard = YesNo_Alert(StrIn::C((std::string("Initialize the ") + name + " ?").c_str()), true);
  if (withBoard && !CheckADBoard_Amplifier()) {
    Beep_Alert();
    const std::string text = std::string("The selected ") + name + " failed to initialize." + LF_Alert +
                             "Please make sure that the selection is correct " +
                             "and the board and cables properly installed:";
    // Any answer other than "Continue" (result 1) restores the old kind and number. Continuing
    // keeps the new kind and initializes without a checked board.
    if (Choice_Alert(StrIn::C(text.c_str()), "Continue", "Cancel", "", 2) != 1) {
      // The board number goes back with the kind it belonged to.
      s.ADBoard = previous;
      s.ADBoardNo = previousNo;
      SetInterface_Amplifier();
      UpdateVxNLists_SetupDialog(true);
      return;
    }
  }
  // withBoard is false when the hardware was not in use or the user declined. The demo box is then
  // re-read from the interface.
  InitializeHardware_Amplifier(withBoard, true);
  UpdateHWDemoMode_142();
  UpdateVxNLists_SetupDialog(false);
  RedrawAll_SetupDialog();
}

void SetNewBoardType_54() {
  // Same pattern as SetNewADBoard_56. The old number is restored for ShutDown and the new one
  // stored after it. The hardware is started with the board only if it was open before.
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  ProgramSettings& s = S();
  const uint8_t chosen = s.ADBoardNo;
  const uint8_t previous = uint8_t(OldIndex_SetupDialog(28));
  if (chosen == previous) return;
  const bool inUse = HasHardware() && InterfaceOpen();
  s.ADBoardNo = previous;
  ShutDown();
  s.ADBoardNo = chosen;
  InitializeHardware_Amplifier(inUse, true);
  UpdateHWDemoMode_142();
  RedrawAll_SetupDialog();
}

void SetAmplifier_140() {
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  ProgramSettings& s = S();
  // If item 26 is not a list, kind and letter stay as stored, and the call is treated as a repeat
  // of the current amplifier.
  AmplifierKind kind = s.ActiveAmpl;
  char letter = s.AmplVersion;
  const DialogItem* it = Item_SetupDialog(26);
  if (it && it->kind == List_ItemKind) CharToAmplifier_Amplifier(amplifierEntry, kind, letter);
  const bool same = kind == s.ActiveAmpl && letter == s.AmplVersion;
  if (!same) {
    // A change is refused while a data file is open for writing. The list entry is reset to the
    // stored amplifier and redrawn, and nothing else is refreshed.
    if (CurrTree_TreeTools.DataFile.isOpen && CurrTree_TreeTools.Writable) {
      OK_Alert("Amplifier cannot be changed while a data file is open for writing!");
      UpdateAmplifier_139();
      Redraw_SetupDialog(26);
      return;
    }
    bool pci = false, usb = false;
    // Called only for its side effect on s.ADBoardNo, which is fitted to the stored board kind
    // before the amplifier changes.
    GetBusTypes_SetupDialog(s.ADBoard, s.ADBoardNo, pci, usb);
    // The version letter is stored only for amplifier kinds 5 and 6, and only for program kinds
    // 0-1.
    if (ProgramKind_StimBase <= 1 && (kind == 5 || kind == 6)) s.AmplVersion = letter;
    ChangeAmplifier_Amplifier(kind);
    Services_SetupDialog.recreateAmplDialog();
    // The amplifier dialog has just been rebuilt, so any pending request to rebuild it is dropped.
    Flags_SetupDialog.recreateAmplDial = false;
  } else if (!demoBox) {
    InitializeHardware_Amplifier(true, true);
  } else if (InterfaceOpen() && YesNo_Alert("Are you sure you want to switch to Demo Mode ?", true)) {
    ShutDown();
  }
  UpdateAmplifier_139();
  AfterAmplifierChange();
}

void UpdateHWDemoMode_142() { demoBox = !InterfaceOpen(); }

// An unchecked box starts the hardware. A checked box closes an open interface only after the user
// confirms. The box is then re-read from the interface, so a declined question or a failed start
// shows the real state.
void SetHWDemoMode_141() {
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  if (!demoBox) {
    InitializeHardware_Amplifier(true, true);
  } else if (InterfaceOpen()) {
    if (YesNo_Alert("Are you sure you want to switch to Demo Mode ?", true)) ShutDown();
  }
  UpdateHWDemoMode_142();
  DoActivate_83();
  RedrawAll_SetupDialog();
}

// Mode 0 is shown as entry 9 ("off"). Mode 3 is a digital bit, shown as bit + 11: bit 4 becomes
// entry 15, "Dig-4". Any other mode shows its DA channel index directly.
void UpdateTrigger_88() {
  const ProgramSettings& s = S();
  if (s.TestTrigMode == 0) TestTrigEntry_SetupDialog = 9;
  else if (s.TestTrigMode == 3) TestTrigEntry_SetupDialog = uint8_t(s.TestTrigBit + 11);
  else TestTrigEntry_SetupDialog = uint8_t(s.TestTrigChannel);
}

void SetTrigger_89() {
  // Only tracking stops this handler. Unlike most others here, a cancelled dialog still applies
  // the entry.
  if (Tracking_SetupDialog()) return;
  ProgramSettings& s = S();
  const uint8_t entry = TestTrigEntry_SetupDialog;
  // The separators carry no trigger.
  if (entry == 8 || entry == 10 || entry > 26) {
    UpdateTrigger_88();
    return;
  }
  if (entry == 9) {
    s.TestTrigMode = 0;
    s.TestTrigChannel = 0;
  } else if (entry < 10) {
    s.TestTrigMode = 1;
    s.TestTrigChannel = entry;
  } else {
    s.TestTrigMode = 3;
    s.TestTrigChannel = 0;
    s.TestTrigBit = int16_t(entry - 11);
  }
  CheckTrigger_87();
  UpdateVxNLists_SetupDialog(true);
}

// The amplifier checks the stored trigger against its own settings. On a conflict, the lists are
// rebuilt and redrawn after the alert.
void CheckTrigger_87() {
  if (CheckTestTrigMode_Amplifier()) return;
  OK_Alert("Conflicting Test Trigger settings. Trigger disabled.");
  UpdateVxNLists_SetupDialog(true);
}

void SetElec3Mode_182() {
  if (Tracking_SetupDialog()) return;
  ProgramSettings& s = S();
  // The amplifier applies the setting; family 3 takes either value, the
  // others may refuse the 3-electrode mode.
  if (State_StimBase.AmplKind == 3) {
    // The result is ignored, so family 3 keeps whichever value was chosen.
    ModuleServices_SetupDialog.elect3Supported();
  } else if (s.Elec3Mode && !ModuleServices_SetupDialog.elect3Supported()) {
    OK_Alert("This VexaT version does not support the 3-electrode mode.");
    s.Elec3Mode = false;
  }
  UpdateTraceKindLists_SetupDialog();
  // The amplifier dialog is rebuilt later, not here.
  Flags_SetupDialog.recreateAmplDial = true;
}

void SetSelector_181() {
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  // Entries 0 and 1 both store zero probes. The change takes effect only after a restart, which
  // the flag announces.
  S().Probes = int16_t(probeEntry <= 1 ? 0 : probeEntry - 1);
  Flags_SetupDialog.restartMessage = true;
}

void SetMultiChannels_179() {
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  S().MultiChannels = multiEntry;
  Flags_SetupDialog.restartMessage = true;
}

void SetAmplVisible_184() {
  // Only the first AmplBoards checkboxes count, with at most 8. If all of them are cleared, the
  // first is set again. For example, with 3 boards and all three unchecked, amplVisible[0] becomes
  // true. With zero boards nothing is forced and nothing is redrawn.
  const int32_t boards = S().AmplBoards < 8 ? S().AmplBoards : 8;
  bool any = false;
  for (int32_t k = 0; k < boards; ++k) any = any || amplVisible[k];
  if (!any && boards > 0) {
    OK_Alert("At least one amplifier must be visible!");
    amplVisible[0] = true;
  }
  for (int32_t k = 0; k < boards; ++k) Redraw_SetupDialog(51 + k);
  Flags_SetupDialog.restartMessage = true;
}

// Refreshes the demo box, then shrinks items 247 and 248 to the interface's ADC count when that
// count is known and smaller. For example, 8 ADCs and a length of 16 give 8. A length is never
// raised here.
void DoActivate_83() {
  UpdateHWDemoMode_142();
  Redraw_SetupDialog(29);
  const int32_t adcs = NumberAdcChannels_TanqBase;
  for (int32_t i : {247, 248}) {
    DialogItem* it = Item_SetupDialog(i);
    if (it && adcs > 0 && adcs < it->length) it->length = int16_t(adcs);
  }
}

void FillHardware_SetupDialog() {
  // The bound variables are loaded from the settings before binding, so each item starts with the
  // stored value.
  UpdateAmplifier_139();
  UpdateHWDemoMode_142();
  UpdateTrigger_88();
  UpdateSelector_180();
  UpdateMultiChannels_178();
  Bind(26, &amplifierEntry, sizeof amplifierEntry, SetAmplifier_140, UpdateAmplifier_139);
  // The board kind and number have no update proc, because the items read the settings directly.
  Bind(27, &S().ADBoard, sizeof S().ADBoard, SetNewADBoard_56, nullptr);
  Bind(28, &S().ADBoardNo, sizeof S().ADBoardNo, SetNewBoardType_54, nullptr);
  Bind(29, &demoBox, sizeof demoBox, SetHWDemoMode_141, UpdateHWDemoMode_142);
  Bind(65, &TestTrigEntry_SetupDialog, sizeof TestTrigEntry_SetupDialog, SetTrigger_89, UpdateTrigger_88);
  // Items 49 and 50 both edit Elec3Mode, because UpdateVxNLists_SetupDialog shows only one of them
  // depending on the amplifier family.
  Bind(49, &S().Elec3Mode, sizeof S().Elec3Mode, SetElec3Mode_182, nullptr);
  Bind(50, &S().Elec3Mode, sizeof S().Elec3Mode, SetElec3Mode_182, nullptr);
  Bind(59, &probeEntry, sizeof probeEntry, SetSelector_181, UpdateSelector_180);
  Bind(61, &multiEntry, sizeof multiEntry, SetMultiChannels_179, UpdateMultiChannels_178);
  for (int32_t k = 0; k < 8; ++k) Bind(51 + k, &amplVisible[k], sizeof(bool), SetAmplVisible_184, nullptr);
}
