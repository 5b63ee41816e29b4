// "ShowWindow ", "CloseWindow " and "SetWindow ": the program's windows by
// their dialog names (letter case ignored) or by the names "All",
// "Notebook", "Amplifier" and "FrameWindow".
#include <cstring>

#include "amplifier_front/PotDialog.h"
#include "batch/BatchComm.h"
#include "batch/QZCommIO.h"
#include "config/SetupWindows.h"
#include "control/IconWindow.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "text/TermWindow.h"

namespace {

// The window being handled and the last place asked for.
char TargetWindow[81] = "";
int32_t TargetTop = 0, TargetLeft = 0, TargetHeight = 0, TargetWidth = 0;

bool Named(const DialogRecord* d) { return d->open && EqualCap_Strings(d->name, StrIn::C(TargetWindow)); }

void ShowNamed(DialogRecord* d) {
  if (Named(d)) Show_ModDialog(d);
}
void CloseNamed(DialogRecord* d) {
  if (Named(d)) Close_ModDialog(d);
}
void PlaceNamed(DialogRecord* d) {
  if (Named(d)) SetWindowPos_ModDialog(d, TargetTop, TargetLeft, TargetHeight, TargetWidth);
}

DialogRecord* AmplifierWindow() {
  DialogRecord* d = Window_PotDialog;
  return d != nullptr && d->open ? d : nullptr;
}

// Each name of the line in turn; a name longer than a dialog's matches
// none and is passed over.
void ForEachName(bool show) {
  char name[81];
  for (;;) {
    int32_t at = InIndex_BatchComm;
    while (at < kLineSize_BatchComm && InputString_BatchComm[at] == ' ') ++at;
    if (at >= kLineSize_BatchComm || InputString_BatchComm[at] == 0) break;
    const int32_t before = InIndex_BatchComm;
    if (!GetArgument_QZCommIO(name, 80)) {
      if (InIndex_BatchComm == before) break;  // nothing read: the line ends here
      continue;
    }
    Assign_Strings(TargetWindow, StrIn::C(name));
    if (EqualCap_Strings(name, "All")) {
      if (show && WindowsHidden_IconWindow) RestoreAll_IconWindow();
      if (!show && !WindowsHidden_IconWindow) HideAll_IconWindow();
    } else if (EqualCap_Strings(name, "Notebook")) {
      if (show) DoOpen_TermWindow();
      else Close_TermWindow();
    } else if (EqualCap_Strings(name, "Amplifier")) {
      if (DialogRecord* d = AmplifierWindow()) {
        if (show) Show_ModDialog(d);
        else Close_ModDialog(d);
      }
    } else {
      ForAllDo_ModDialogLoop(show ? ShowNamed : CloseNamed);
    }
  }
}

}  // namespace

void DoShowWindow_QZCommIO() {
  ForEachName(true);
  StartReply_BatchComm("ShowWindow  Done");
}

void DoCloseWindow_QZCommIO() {
  ForEachName(false);
  StartReply_BatchComm("CloseWindow  Done");
}

void SetWindow_QZCommIO() {
  char name[81];
  int32_t place[4] = {};
  bool ok = GetArgument_QZCommIO(name, 80);
  for (int32_t& v : place) ok = ok && GetNextNumber_BatchComm(0, 2147483647, v);
  if (!ok) {
    // Everything is read before anything moves.
    StartReply_BatchComm("SetWindow  ");
    Error_BatchComm = 1;
    return;
  }
  Assign_Strings(TargetWindow, StrIn::C(name));
  TargetTop = place[0], TargetLeft = place[1], TargetHeight = place[2], TargetWidth = place[3];
  if (EqualCap_Strings(name, "FrameWindow")) {
    SetFrameWindowPos_SetupProcs(TargetTop, TargetLeft, TargetHeight, TargetWidth);
  } else if (EqualCap_Strings(name, "Notebook")) {
    SetWindowPos_TermWindow(TargetTop, TargetLeft, TargetHeight, TargetWidth);
  } else {
    ForAllDo_ModDialogLoop(PlaceNamed);
  }
}
