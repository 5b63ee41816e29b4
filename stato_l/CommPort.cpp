/*
 * Builds a modal window, on first use, with a pop-up list of the system's serial devices ("Off"
 * first), a label, and Done and Cancel buttons, then runs it from GetPort_CommPort. The dialog
 * record, the list's chosen index PortChoice and the Cancelled flag are shared file state.
 * GetPort_CommPort preselects PortChoice from the stored device name and loops until a button
 * handler sets done. Done writes the chosen device's name back into the potentiostat state.
 * InitModule_CommPort discards any open window so that the next call rebuilds it.
 */
#include "stato_l/CommPort.h"

#include <cstring>

#include "amplifier_front/PotBase.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "daq/serial/SerialPort.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Mouse.h"

namespace {

enum : int32_t { kDone = 1, kCancel = 2, kSerialPort = 3, kSerialPortH = 4, kItemCount = 4 };

DialogRecord Dialog;
DialogItem* Items[kItemCount + 1];
uint8_t PortChoice = 0;  // 0 "Off", n serial port n
bool Cancelled = false;

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom, int32_t width,
            int32_t height) {
  // A dialog font size of zero or less falls back to 10.
  const int16_t size = Settings_Setup.DialogFontSize > 0 ? Settings_Setup.DialogFontSize : 10;
  FillItemField_ModDialogUt(Dialog, i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), left, bottom,
                            width, height, 3, 12, size, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

void FillDialog() {
  Define(kDone, Button_ItemKind, "Done", "Done", 68, 50, 80, 16);
  Define(kCancel, Button_ItemKind, "Cancel", "Cancel", 4, 50, 56, 16);
  Define(kSerialPort, List_ItemKind, "SerialPort", "", 68, 22, 80, 16);
  Define(kSerialPortH, Text_ItemKind, "SerialPortH", "Serial Port", 4, 26, 148, 22);
  SetColors_DialogUt(Dialog, nullptr);
}

void CreateMenus() {
  CreateMenuList_ModDialogUt(Dialog, kSerialPort, "");
  AddListItem_ModDialogUt(Dialog, kSerialPort, "Off");
  const int32_t count = GetPortCount_SerialPort();
  // With no device, the list gets a disabled second entry after "Off", so "Off" is the only entry
  // that can be picked.
  if (count <= 0) {
    AddListItem_ModDialogUt(Dialog, kSerialPort, "no device available");
    EnableItemInList_ModDialogUt(Dialog, kSerialPort, 2, false);
    return;
  }
  // Device n sits in list entry n+1 because "Off" takes the first entry. An empty name is shown as
  // "n.a." and its entry stays enabled.
  for (int32_t n = 1; n <= count; ++n) {
    char name[256] = "";
    GetPortName_SerialPort(n, name);
    AddListItem_ModDialogUt(Dialog, kSerialPort, StrIn::C(name[0] != '\0' ? name : "n.a."));
    // The setting holds 32 characters; a longer name would be stored cut,
    // and the cut name finds no device: such a device cannot be chosen.
    if (std::strlen(name) >= sizeof PotState_PotBase.SerialPortName)
      EnableItemInList_ModDialogUt(Dialog, kSerialPort, n + 1, false);
  }
}

void HandleDone() {
  GetPortName_SerialPort(PortChoice, PotState_PotBase.SerialPortName);  // empty for "Off"
  // Setting done ends the modal loop in GetPort_CommPort, and the cleared Cancelled flag makes
  // that call report success.
  Dialog.done = true;
  Cancelled = false;
  Hide_ModDialog(&Dialog);
}

void HandleCancel() {
  Dialog.done = true;
  Cancelled = true;
  Hide_ModDialog(&Dialog);
}

// Closing the window by its close box counts as Done, so the current choice is stored.
bool HideDialog(int32_t) {
  HandleDone();
  return true;
}

void Activate() { DisableEditMenu_CopyToClipboard(); }

void ResetColors() {
  if (!Dialog.open) return;
  SetColors_DialogUt(Dialog, nullptr);
  Update_ModDialog(&Dialog);
}

bool BroadcastCall(int32_t message) {
  // Message 3 reapplies the font, 2 reapplies the colours (only while the window is open), and 1
  // just redraws. Other messages are ignored, and every message reports TRUE.
  if (message == 3) {
    SetFont_DialogUt(Dialog, nullptr);
    Update_ModDialog(&Dialog);
  } else if (message == 2) {
    ResetColors();
  } else if (message == 1) {
    Update_ModDialog(&Dialog);
  }
  return true;
}

void Build() {
  ClearRecord_ModDialogUt(Dialog);
  const int16_t size = Settings_Setup.DialogFontSize > 0 ? Settings_Setup.DialogFontSize : 10;
  InitializeRecord_ModDialogUt(Dialog, Items, kItemCount, true, false, "Open StatoL Serial Port", "StatoLSerialPort",
                               Settings_Setup.DialogFont, size, kItemCount, 130, 380, 156, 60, 0);
  FillDialog();
}

bool InitDialog() {
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  // Build lays out the items and CreateMenus fills the device list. A failed setup, a closed
  // record or missing items make GetPort_CommPort alert and return FALSE.
  if (!Initialize_ModDialog(&Dialog, 2, Build, CreateMenus, false, true, false, false, false, "StatoLSerialPort") ||
      !Dialog.open || Dialog.items == nullptr)
    return false;
  FillProcField_ModDialogUt(Dialog, kDone, nullptr, HandleDone, nullptr);
  FillProcField_ModDialogUt(Dialog, kCancel, nullptr, HandleCancel, nullptr);
  FillProcField_ModDialogUt(Dialog, kSerialPort, &PortChoice, nullptr, nullptr);
  // Character 13 (Return) triggers Done and 27 (Escape) triggers Cancel.
  SetCommandKey_ModDialogUt(Dialog, kDone, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(Dialog, kCancel, Character_KeyKind, 27, 0, true, true);
  SetProcs_ModDialog(&Dialog, nullptr, nullptr, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, HideDialog,
                     BroadcastCall, nullptr);
  StoreAndAlert_ModDialog(&Dialog, "StatoLSerialPort");
  return true;
}

}  // namespace

bool GetPort_CommPort() {
  InitModule_Alert();
  if (!Dialog.open && !InitDialog()) {
    OK_Alert("Could not initialize Open Port Dialog");
    return false;
  }
  // CheckDeviceName_SerialPort sets PortChoice from the stored device name, so the list opens on
  // the configured device.
  CheckDeviceName_SerialPort(PotState_PotBase.SerialPortName, PortChoice);
  const CursorShape saved = GetCursorShape_Mouse();
  SetCursorShape_Mouse(Arrow_CursorShape);
  Dialog.done = false;
  Cancelled = false;
  Show_ModDialog(&Dialog);
  BringToFront_ModDialog(&Dialog);
  CheckAllValues_ModDialogUt(Dialog);
  // Returns once a handler sets done or QuitRequested is raised.
  ModalDialog_ModDialogLoop(&Dialog, State_StimBase.QuitRequested);
  SetCursorShape_Mouse(saved);
  // If the loop ended without Done or Cancel, the window can still be showing, so it is hidden
  // here.
  if (Dialog.open && Dialog.showing) Hide_ModDialog(&Dialog);
  return !Cancelled && !State_StimBase.QuitRequested;
}

void InitModule_CommPort() {
  // Shuts down any window left from an earlier run and clears the record, so the next
  // GetPort_CommPort builds a fresh device list.
  if (Dialog.open) Shutdown_ModDialog(&Dialog);
  ClearRecord_ModDialogUt(Dialog);
}

void Shutdown_CommPort() {
  if (Dialog.open) Shutdown_ModDialog(&Dialog);
}

DialogRecord* Dialog_CommPort() { return &Dialog; }
