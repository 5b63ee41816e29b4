// The "Acquisition Method" window: for the series selected in the Replay
// window, the protocol event that recorded it (target ID, label, sequence
// name, the method text of the data file's method store, the event's
// parameters in read-only copies of the Protocol Editor's method panes).
// "Copy To Protocol" inserts the event into the current protocol, "Copy To
// Analysis" rebuilds and selects its analysis method, Copy puts the event's
// lines on the clipboard. Built once; follows the selection while shown.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_MethodDialog;

enum : int32_t {
  CopyToProtocol_MethodDialog = 1,
  CopyToAnalysis_MethodDialog = 2,
  TargetID_MethodDialog = 3,
  SeriesName_MethodDialog = 4,
  MethodName_MethodDialog = 6,
  MethodText_MethodDialog = 8,
  MethodBase_MethodDialog = 10,  // 10..118: the editor's method fields less 327
  NoMethod_MethodDialog = 119,
  WindowSwitch_MethodDialog = 120,
  BackPane_MethodDialog = 121,
  kItems_MethodDialog = 121
};

void InitModule_MethodDialog();
// Builds the window once; FALSE (after "Method Dialog failed to
// initalize.") when it cannot be.
bool Initialize_MethodDialog();
// The selected series' method with messages, brought to the front.
void Show_MethodDialog();
// The same without messages.
void ToFront_MethodDialog();
// While shown: the new selection's method, without messages.
void Update_MethodDialog();
void Shutdown_MethodDialog();
void DoCopyToProtocol_MethodDialog();
void DoCopyToAnalysis_MethodDialog();
void CopyToClipboard_MethodDialog();
// The event kind shown (0 none).
uint8_t ShownKind_MethodDialog();
// The method text as item 8 shows it: a line is broken after its last
// comma once 81 characters are in it (after the 81st without a comma), the
// blanks after a comma skipped; the result is cut to 256 characters.
void WrapText_MethodDialog(StrIn text, StrOut wrapped);
