/*
 * Keeps the Solution Changer window and its slots. Each slot names an output: a DA channel with a
 * voltage, the digital word, or one digital line. From the second slot on, a slot also names a
 * solution index. Selecting a slot, by its Set button or by a protocol event, turns the other
 * slots' outputs off, puts the chosen slot's output on, and writes its solution into the settings'
 * first internal or external solution. Slots_SolChanger is read from the settings file, copied
 * aside and restored by KeepSettings, and bound straight into the window's fields by BindItems.
 * Initialize builds the window with Fill then CreateLists, then binds the fields, sets visibility
 * and lists, and selects slot 0.
 */
#include "solutions/SolChanger.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/Hooks.h"
#include "core/TextFile.h"
#include "daq/TanqBase.h"
#include "datafile/MarkerProcs.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "iocontrol/IOControlHooks.h"
#include "iocontrol/IOControls.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "state/Setup.h"
#include "state/StimBase.h"

ChangerSlot Slots_SolChanger[kSlots_SolChanger];
// Rows shown in the window; Initialize takes it from StoredSlots_SolChanger when that is within
// 1..kSlots_SolChanger, otherwise 9.
int32_t SlotsInUse_SolChanger = 9;
// The count read from and written to the settings; 0 means none was stored.
int32_t StoredSlots_SolChanger = 0;
DialogRecord Dialog_SolChanger;

namespace {

// Items.
constexpr int32_t kControl = 1, kConfigure = 2, kSet = 3, kSolIndex = 20, kSolList = 37, kIndexH = 54, kListH = 55,
                  kDacKind = 56, kDacVolt = 73, kDigValue = 90, kInternal = 107, kCount = 124, kSolutionH = 125,
                  kSwitch = 142;
// Window width; the height comes from Height, e.g. 9 slots give 16 * 9 + 49 = 193.
constexpr int32_t kWidth = 374;
// Limit of a DA voltage, kept by Sanitize, by the voltage fields' range and by the clamp in
// Select.
constexpr double kMaxVolts = 10.24;

// Indexed from 1 up to kItems_SolChanger, hence the extra entry.
DialogItem* Items[kItems_SolChanger + 1];
// Radio-button bytes of the Set column; Select sets exactly one among the used slots.
uint8_t setOn[kSlots_SolChanger];
// Entries 1 and 2 back the Control and Configure pane buttons.
uint8_t paneOn[3];
// The slot count is countEntry + 2, so the default 7 stands for 9 slots.
uint8_t countEntry = 7;
// What the 31st entry of each slot's solution list stands for.
int32_t listMarker[kSlots_SolChanger];
// Copy of the slots taken or given back by KeepSettings_SolChanger.
ChangerSlot keptSlots[kSlots_SolChanger];
int32_t keptStored = 0;
// Set by Fill once the record is initialised; it picks which alert Initialize shows on failure.
bool prepared = false;

DialogRecord& D() { return Dialog_SolChanger; }
// A dialog marked open without items counts as closed.
bool Open() { return D().open && D().items != nullptr; }
// In selection mode 1 the list and kind procedures return without acting.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }
// In this program kind the Internal lists stay hidden and Select always writes the external
// solution.
bool Electrochemistry() { return ProgramKind_StimBase == Galvora_ProgramKind; }
int32_t Height(int32_t slots) { return 16 * slots + 49; }

// Default of AddMarker_SolChanger; the marker index AddMarker returns is dropped.
bool DefaultMarker(uint8_t kind, int32_t number, RealTimeSeconds time, StrIn text, StrOut errorText) {
  int32_t index = 0;
  return AddMarker_MarkerProcs(kind, number, time, text, index, errorText);
}

// A slot read from the settings is held to what the window can set.
void Sanitize(ChangerSlot& c) {
  // Kind 9 is also the starting kind; Select writes no output for it, since it is neither DA
  // (0..7), word (11) nor line (13..28).
  if (c.outputKind > 29) c.outputKind = 9;
  // NaN fails both comparisons below, so it must be replaced first or it would pass the clamp.
  if (!std::isfinite(c.voltage)) c.voltage = 0.0;
  if (c.voltage > kMaxVolts) c.voltage = kMaxVolts;
  if (c.voltage < -kMaxVolts) c.voltage = -kMaxVolts;
}

void Redraw(int32_t item) {
  if (Open() && item >= 1 && item <= D().itemCount && D().items[item] && D().items[item]->defined)
    UpdateItem_ModDialog(&D(), item);
}

// Slot of an item in a column, e.g. item 25 in the column starting at kSolIndex (20) is slot 5;
// outside the slot range it gives -1.
int32_t SlotOf(int32_t item, int32_t first) {
  const int32_t s = item - first;
  return s >= 0 && s < kSlots_SolChanger ? s : -1;
}

// Goes to the alert line instead of a modal alert, so a protocol run is not halted.
void StimDaAlert(int32_t s, int32_t da) {
  char line[120];
  std::snprintf(line, sizeof line, "Solution Changer: DA-%d carries the stimulus; solution %d is not output.",
                static_cast<int>(da), static_cast<int>(s));
  WriteAlertLine_Hooks(line);
}

// ---- visibility --------------------------------------------------------------------

void Show(int32_t item, bool on) {
  // Sets only the hidden flag; the callers redraw afterwards.
  if (!Open() || item < 1 || item > D().itemCount || !D().items[item]) return;
  D().items[item]->hidden = !on;
}

// Row 0 ("Off") has no solution index, list or Internal choice. The voltage field shows only for
// DA kinds 0..7 and the digital field only for kind 11.
void UpdateVisibility() {
  if (!Open()) return;
  for (int32_t s = 0; s < kSlots_SolChanger; ++s) {
    const bool used = s < SlotsInUse_SolChanger;
    const uint8_t kind = Slots_SolChanger[s].outputKind;
    Show(kSolutionH + s, used);
    Show(kSet + s, used);
    Show(kSolIndex + s, used && s > 0);
    Show(kSolList + s, used && s > 0);
    Show(kDacKind + s, used);
    Show(kDacVolt + s, used && kind <= 7);
    Show(kDigValue + s, used && kind == 11);
    Show(kInternal + s, used && s > 0 && !Electrochemistry());
  }
}

// Starts at slot 1 and keeps the marker each list's menu update returns, for the list and index
// conversions.
void FillSolutionLists() {
  if (!Open()) return;
  for (int32_t s = 1; s < SlotsInUse_SolChanger; ++s)
    listMarker[s] = UpdateSolutionMenu_IOControls(&D(), kSolList + s, Slots_SolChanger[s].solutionIndex);
}

// Keeps the window's top and left and sets the height for the slots in use.
void Resize() {
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D(), top, left, height, width);
  SetWindowPos_ModDialog(&D(), top, left, Height(SlotsInUse_SolChanger), kWidth);
}

// ---- item procedures -----------------------------------------------------------------

void DoSet() {
  const int32_t s = SlotOf(GetActiveItem_ModDialog(&D()), kSet);
  if (s >= 0) Select_SolChanger(s);
}

// A typed index selects the matching list entry; slot 0 has no list.
void DoSolIndex() {
  const int32_t s = SlotOf(GetActiveItem_ModDialog(&D()), kSolIndex);
  if (s < 1) return;
  SolutionIndexToList_IOControls(&D(), kSolList + s, Slots_SolChanger[s].solutionIndex, listMarker[s], false, true);
}

// A list choice is written back as the slot's solution index.
void DoSolList() {
  if (Tracking()) return;
  const int32_t s = SlotOf(GetActiveItem_ModDialog(&D()), kSolList);
  if (s < 1) return;
  SolutionListToIndex_IOControls(&D(), kSolList + s, kSolIndex + s, Slots_SolChanger[s].solutionIndex,
                                 listMarker[s]);
}

// A changed kind must show the matching value field, so visibility is recomputed and the whole
// window redrawn.
void DoDacKind() {
  if (Tracking()) return;
  UpdateVisibility();
  Update_ModDialog(&D());
}

void DoCount() {
  if (Tracking()) return;
  SetSlotCount_SolChanger(countEntry + 2);
}

void DoControlPane() { SetActivePane_ModDialog(&D(), kControl); }
void DoConfigurePane() { SetActivePane_ModDialog(&D(), kConfigure); }

// The close box only hides the window; it stays open, so ToFront can show it again.
bool CloseQuery(int32_t) {
  Hide_ModDialog(&D());
  return true;
}

// Messages: 1 redraw, 2 colours, 3 font, 5 and 6 hide and show the window switch; any other is
// ignored and all report handled.
bool Broadcast(int32_t message) {
  switch (message) {
    case 1: Update_ModDialog(&D()); break;
    case 2:
      if (Open()) {
        SetColors_DialogUt(D(), nullptr);
        Update_ModDialog(&D());
      }
      break;
    case 3: SetFont_DialogUt(D(), nullptr); break;
    case 5: Show(kSwitch, false); break;
    case 6: Show(kSwitch, true); break;
    default: break;
  }
  return true;
}

// ---- building ---------------------------------------------------------------------------

void Text(int32_t i, ItemKind kind, const std::string& name, const std::string& text, int32_t left, int32_t bottom,
          int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name.c_str()), false, StrIn::C(text.c_str()), left, bottom,
                            width, height);
}

// The position comes from the settings, 100 when zero. If the record cannot be initialised,
// prepared stays false.
void Fill() {
  const ProgramSettings& st = Settings_Setup;
  const int32_t left = st.SolChangerLeft != 0 ? st.SolChangerLeft : 100;
  const int32_t top = st.SolChangerTop != 0 ? st.SolChangerTop : 100;
  const int32_t height = Height(SlotsInUse_SolChanger);
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_SolChanger, true, true, "Solution Changer", "SolChanger",
                                    st.DialogFont, st.DialogFontSize, kItems_SolChanger, left, top + height, kWidth,
                                    height, 900))
    return;
  prepared = true;
  Text(kControl, Pane_ItemKind, "Control", "Control", 4, 18, 80, 14);
  Text(kConfigure, Pane_ItemKind, "Configure", "Configure", 88, 18, 80, 14);
  Text(kSwitch, List_ItemKind, "WindowSwitch", "", 296, 18, 74, 14);
  Text(kIndexH, Text_ItemKind, "SolIndexH", "Index", 132, 38, 60, 14);
  Text(kListH, Text_ItemKind, "SolListH", "Solution", 196, 38, 100, 14);
  // Rows lie 16 apart, e.g. slot 2 sits at bottom 90. The Configure pane's kind and value columns
  // share the Control pane's rows.
  for (int32_t s = 0; s < kSlots_SolChanger; ++s) {
    const int32_t n = s + 1, bottom = 16 * s + 58;
    const std::string k = std::to_string(n);
    Text(kSolutionH + s, Text_ItemKind, "SolutionH" + k, s == 0 ? "Off" : "Solution " + std::to_string(s), 4, bottom,
         80, 14);
    Text(kSet + s, RadioButton_ItemKind, "Set" + k, "Set", 88, bottom, 40, 14);
    Text(kSolIndex + s, Drag_ItemKind, "SolIndex" + k, "", 132, bottom, 60, 14);
    FillDragField_ModDialogUt(D(), kSolIndex + s, "", Integer_NumberMode, LongInt_ValueType, 9, 0, 1, -2147483648.0,
                              2147483647.0, 1, false, 0);
    Text(kSolList + s, List_ItemKind, "SolList" + k, "", 196, bottom, 174, 14);
    Text(kDacKind + s, List_ItemKind, "DacKind" + k, "", 88, bottom, 100, 14);
    Text(kDacVolt + s, Drag_ItemKind, "DacVolt" + k, "", 192, bottom, 80, 14);
    FillDragField_ModDialogUt(D(), kDacVolt + s, " V", Fixed_NumberMode, LongReal_ValueType, 9, 3, 0.001, -kMaxVolts,
                              kMaxVolts, 1, true, 0);
    Text(kDigValue + s, Drag_ItemKind, "DigValue" + k, "", 192, bottom, 80, 14);
    FillDragField_ModDialogUt(D(), kDigValue + s, "", Integer_NumberMode, LongInt_ValueType, 6, 0, 1, 0, 65535, 1,
                              false, 0);
    Text(kInternal + s, List_ItemKind, "Internal" + k, "", 276, bottom, 94, 14);
  }
  Text(kCount, List_ItemKind, "SolutionCount", "", 192, 18, 100, 14);
  // Pane 1 holds kSet..kListH and pane 2 kDacKind..kCount, which is why the item numbers are
  // grouped by column.
  SetPaneRange_ModDialogUt(D(), 1, kSet, kListH);
  SetPaneRange_ModDialogUt(D(), 2, kDacKind, kCount);
  D().items[kControl]->paneNumber = 1;
  D().items[kConfigure]->paneNumber = 2;
  SetColors_DialogUt(D(), nullptr);
}

// Each solution list gets 31 placeholder entries, replaced later by FillSolutionLists.
void CreateLists() {
  for (int32_t s = 0; s < kSlots_SolChanger; ++s) {
    CreateMenuList_ModDialogUt(D(), kSolList + s, "");
    for (int32_t j = 0; j < 31; ++j) AddListItem_ModDialogUt(D(), kSolList + s, "...");
    DacList_DialogUt(D(), kDacKind + s, true, true, true, true, false);
    UpdateDacMenu_DialogUt(D(), kDacKind + s, false, false, false, true, true, false);
    // DA entries 1..8 are enabled only for channels the hardware has that do not carry the
    // stimulus.
    for (int32_t da = 0; da < 8; ++da)
      EnableItemInList_ModDialogUt(D(), kDacKind + s, da + 1,
                                   da < NumberDacChannels_TanqBase && !Services_IOControlHooks.isStimDac(da));
    // Entries 9, 11 and 13 of each kind list are disabled.
    for (int32_t j : {9, 11, 13}) EnableItemInList_ModDialogUt(D(), kDacKind + s, j, false);
    CreateMenuList_ModDialogUt(D(), kInternal + s, "");
    AddListItem_ModDialogUt(D(), kInternal + s, "External Solution");
    AddListItem_ModDialogUt(D(), kInternal + s, "Internal Solution");
  }
  CreateMenuList_ModDialogUt(D(), kCount, "");
  AddListItem_ModDialogUt(D(), kCount, "1 Solution");
  for (int32_t n = 2; n <= 16; ++n)
    AddListItem_ModDialogUt(D(), kCount, StrIn::C((std::to_string(n) + " Solutions").c_str()));
  CreateMenuList_WindowSwitch(D(), kSwitch);
}

// The variables behind the "Internal" lists: one byte each, kept in the
// slots' boolean.
uint8_t internalEntry[kSlots_SolChanger];
// Entry 1 of the Internal list means "Internal Solution".
void DoInternal() {
  if (Tracking()) return;
  const int32_t s = SlotOf(GetActiveItem_ModDialog(&D()), kInternal);
  if (s >= 0) Slots_SolChanger[s].internal = internalEntry[s] == 1;
}

// The digital words shown as 0..65535.
int32_t wordValue[kSlots_SolChanger];
// The 0..65535 field is stored as the int16 bit pattern, e.g. 40000 becomes -25536, and BindItems
// turns it back the same way.
void DoDigValue() {
  const int32_t s = SlotOf(GetActiveItem_ModDialog(&D()), kDigValue);
  if (s >= 0) Slots_SolChanger[s].digitalWord = static_cast<int16_t>(static_cast<uint16_t>(wordValue[s]));
}

// Must follow building, since it binds existing items; the mirror arrays and countEntry are
// refreshed from the slots here.
void BindItems() {
  FillProcField_ModDialogUt(D(), kControl, &paneOn[1], DoControlPane, nullptr);
  FillProcField_ModDialogUt(D(), kConfigure, &paneOn[2], DoConfigurePane, nullptr);
  for (int32_t s = 0; s < kSlots_SolChanger; ++s) {
    ChangerSlot& c = Slots_SolChanger[s];
    internalEntry[s] = c.internal ? 1 : 0;
    wordValue[s] = static_cast<uint16_t>(c.digitalWord);
    FillProcField_ModDialogUt(D(), kSet + s, &setOn[s], DoSet, nullptr);
    FillProcField_ModDialogUt(D(), kSolIndex + s, &c.solutionIndex, DoSolIndex, nullptr);
    FillProcField_ModDialogUt(D(), kSolList + s, nullptr, DoSolList, nullptr);
    FillProcField_ModDialogUt(D(), kDacKind + s, &c.outputKind, DoDacKind, nullptr);
    FillProcField_ModDialogUt(D(), kDacVolt + s, &c.voltage, nullptr, nullptr);
    FillProcField_ModDialogUt(D(), kDigValue + s, &wordValue[s], DoDigValue, nullptr);
    FillProcField_ModDialogUt(D(), kInternal + s, &internalEntry[s], DoInternal, nullptr);
  }
  countEntry = static_cast<uint8_t>(SlotsInUse_SolChanger >= 2 ? SlotsInUse_SolChanger - 2 : 0);
  FillProcField_ModDialogUt(D(), kCount, &countEntry, DoCount, nullptr);
  D().closeQueryProc = CloseQuery;
  D().broadcastProc = Broadcast;
}

}  // namespace

// Replaceable hook; Execute adds protocol markers through it.
bool (*AddMarker_SolChanger)(uint8_t, int32_t, RealTimeSeconds, StrIn, StrOut) = DefaultMarker;

// The record is cleared only while closed; every slot becomes 0 V, word 0, solution 0, kind 9,
// external.
void InitModule_SolChanger() {
  if (!D().open) ClearRecord_ModDialogUt(D());
  for (ChangerSlot& c : Slots_SolChanger) c = ChangerSlot{0.0, 0, 0, 9, false};
  SlotsInUse_SolChanger = 9;
  StoredSlots_SolChanger = 0;
  std::memset(setOn, 0, sizeof setOn);
  std::memset(listMarker, 0, sizeof listMarker);
}

// Each slot is sanitised right after reading, so a bad settings value never reaches the window.
bool ProcessSettings_SolChanger(bool) {
  ProcessInt_TextFile("SolChanger_Solutions", StoredSlots_SolChanger);
  for (int32_t s = 0; s < kSlots_SolChanger; ++s) {
    ChangerSlot& c = Slots_SolChanger[s];
    ProcessIndexedByte_TextFile("SolChanger_Kind", c.outputKind, s);
    ProcessIndexedLongReal_TextFile("SolChanger_Volt", c.voltage, s);
    ProcessIndexedInt16_TextFile("SolChanger_Digital", c.digitalWord, s);
    ProcessIndexedBool_TextFile("SolChanger_Internal", c.internal, s);
    ProcessIndexedInt32_TextFile("SolChanger_SolIndex", c.solutionIndex, s);
    Sanitize(c);
  }
  return true;
}

// restore copies keptSlots back, otherwise the current slots are saved there.
void KeepSettings_SolChanger(bool restore) {
  if (restore) {
    std::memcpy(Slots_SolChanger, keptSlots, sizeof keptSlots);
    StoredSlots_SolChanger = keptStored;
  } else {
    std::memcpy(keptSlots, Slots_SolChanger, sizeof keptSlots);
    keptStored = StoredSlots_SolChanger;
  }
}

bool Initialize_SolChanger() {
  // An open window is not rebuilt, so the slot count is kept.
  if (Open()) return true;
  SlotsInUse_SolChanger =
      StoredSlots_SolChanger >= 1 && StoredSlots_SolChanger <= kSlots_SolChanger ? StoredSlots_SolChanger : 9;
  for (ChangerSlot& c : Slots_SolChanger) Sanitize(c);
  prepared = false;
  if (!Initialize_ModDialog(&D(), 2, Fill, CreateLists, false, true, false, Settings_Setup.SolChangerShow, false,
                            "SolChanger") ||
      !Open()) {
    OK_Alert(StrIn::C(prepared ? "Cannot initialize Solution Changer Dialog" : "Cannot setup Solution Changer Dialog"));
    return false;
  }
  BindItems();
  UpdateVisibility();
  FillSolutionLists();
  SetActivePane_ModDialog(&D(), kControl);
  StoreAndAlert_ModDialog(&D(), "SolChanger");
  // Opening applies slot 0, turning every other used slot's output off.
  Select_SolChanger(0);
  return true;
}

void ToFront_SolChanger() {
  // The window is built even when Solution Base is off; only showing it needs that setting.
  if (!Open() && !Initialize_SolChanger()) return;
  if (Settings_Setup.SolBaseOn) {
    // A window the settings kept hidden (or its close box hid) shows again.
    Show_ModDialog(&D());
    BringToFront_ModDialog(&D());
    return;
  }
  Beep_Alert();
  OK_Alert("\"Solution Base\" must be activated in the Configuration Window previously!");
}

void Shutdown_SolChanger() {
  if (D().open) Shutdown_ModDialog(&D());
}

void UpdateSolutionMenus_SolChanger() {
  if (!Open()) return;
  FillSolutionLists();
  for (int32_t s = 1; s < SlotsInUse_SolChanger; ++s) Redraw(kSolList + s);
}

void SetSlotCount_SolChanger(int32_t slots) {
  if (slots < 1 || slots > kSlots_SolChanger) return;
  StoredSlots_SolChanger = slots;
  // The count is stored even when unchanged, so it reaches the settings.
  if (slots == SlotsInUse_SolChanger) return;
  SlotsInUse_SolChanger = slots;
  if (!Open()) return;
  Resize();
  UpdateVisibility();
  FillSolutionLists();
  Update_ModDialog(&D());
}

void Select_SolChanger(int32_t s) {
  if (s < 0 || s >= kSlots_SolChanger) return;
  // Refused during a Series, so no output changes mid-acquisition.
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot change solutions while acquiring a Series!");
    return;
  }
  const int32_t used = SlotsInUse_SolChanger;
  for (int32_t i = 0; i < used; ++i) {
    setOn[i] = i == s ? 1 : 0;
    Redraw(kSet + i);
  }
  // Each DA is zeroed at most once. The chosen slot's DA is marked first, so a shared DA is not
  // zeroed before being set: selecting slot 3 while slot 1 also uses DA-2 only sets DA-2 to slot
  // 3's voltage.
  bool marked[8] = {};
  const ChangerSlot& chosen = Slots_SolChanger[s];
  if (chosen.outputKind <= 7) marked[chosen.outputKind] = true;
  for (int32_t i = 0; i < used; ++i) {
    if (i == s) continue;
    const uint8_t kind = Slots_SolChanger[i].outputKind;
    if (kind >= 13 && kind <= 28) {
      SetDig_IOControls(kind - 13, false);
    } else if (kind <= 7 && !marked[kind]) {
      marked[kind] = true;
      // The stimulus DA is the potentiostat's: the changer never writes it.
      if (!Services_IOControlHooks.isStimDac(kind)) SetDac_IOControls(kind, 0.0);
    }
  }
  const uint8_t kind = chosen.outputKind;
  if (kind <= 7) {
    if (Services_IOControlHooks.isStimDac(kind)) {
      StimDaAlert(s, kind);
    } else {
      double volts = chosen.voltage;
      if (!std::isfinite(volts)) volts = 0.0;
      // Re-clamped here because the voltage field may hold any value since Sanitize ran.
      volts = volts > kMaxVolts ? kMaxVolts : volts < -kMaxVolts ? -kMaxVolts : volts;
      SetDac_IOControls(kind, volts);
    }
  } else if (kind == 11) {
    SetDigs_IOControls(static_cast<uint16_t>(chosen.digitalWord));
  } else if (kind >= 13 && kind <= 28) {
    SetDig_IOControls(kind - 13, true);
  }
  // Slot 0 carries no solution; later slots write the first internal or external solution and then
  // refresh the solution displays.
  if (s >= 1) {
    if (chosen.internal && !Electrochemistry())
      Settings_Setup.IntSols[0] = chosen.solutionIndex;
    else
      Settings_Setup.ExtSols[0] = chosen.solutionIndex;
    UpdateSolutions_IOControls(false, false);
  }
}

void ExecuteEvent_SolChanger(ProtocolEvent* event, StrOut errorText) {
  // With the window closed the event does nothing.
  if (!event || !Open()) return;
  SolChangerParams& p = Params_ProtBase<SolChangerParams>(event);
  if (p.solution >= SlotsInUse_SolChanger) {
    // Ours: an event for a slot the changer does not use is not silent.
    char line[96];
    std::snprintf(line, sizeof line, "Solution Changer: slot %d is not in use.", static_cast<int>(p.solution));
    WriteAlertLine_Hooks(line);
    return;
  }
  if (p.markerGiven) {
    char text[81];
    // The marker text is cut at 80 characters and terminated; the marker is added before the slot
    // is selected.
    std::memcpy(text, p.markerText, 80);
    text[80] = 0;
    AddMarker_SolChanger(1, 0, GetTime_RealTime(), StrIn::C(text), errorText);
  }
  Select_SolChanger(p.solution);
}
