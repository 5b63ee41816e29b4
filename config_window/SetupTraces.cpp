// The Trace Assign pane: what each of the 32 display traces shows, as a
// class and an index within it. The assignments reach the display only
// after a restart, so the window guards their change while a data file is
// open or the analysis is modified, and lets a changed set out only by
// undoing it or by quitting the program.
#include <cstdio>
#include <cstring>
#include <string>

#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"
#include "core/MacEnv.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "state/StimBase.h"

namespace {

DialogRecord& D() { return Dialog_SetupDialog; }
ProgramSettings& S() { return Settings_Setup; }

int8_t oldTcKind[kSlots_Setup];
int16_t oldTcEnumerator[kSlots_Setup];

constexpr const char* kClassNames[12] = {"Trace",   "Ampl",    "AD",     "Leak",  "Dig",     "Virtual",
                                          "LockIn",  "Spectro", "Photo",  "Imag",  "Tipmira", "SWV"};

void KindText(int8_t kind, int16_t index, char* text, int32_t high) {
  if (TcKindToString_DataHooks) {
    TcKindToString_DataHooks(kind, index, text, high);
    return;
  }
  std::snprintf(text, std::size_t(high), "%s-%d", kind >= 0 && kind < 12 ? kClassNames[kind] : "?", int(index));
}

// An AD channel that carries the potentiostat's current or voltage.
bool AmplifierChannel(int32_t channel) {
  if (State_StimBase.AmplKind == 4) return false;
  return channel == S().CurrentIn || channel == S().VoltageIn;
}

void RedrawValues() {
  for (int32_t n = 1; n <= 32; ++n) {
    Redraw_SetupDialog(3 * n + 277);
    Redraw_SetupDialog(3 * n + 278);
  }
}

void UpdateTraceKindLists() {
  ProgramSettings& s = S();
  for (int32_t n = 1; n <= 32; ++n) {
    const int32_t item = 3 * n + 278;
    const int32_t m = IndexCount_SetupDialog(s.TcKind[n]);
    if (m > 0 && s.TcEnumerator[n] >= m) s.TcEnumerator[n] = int16_t(m - 1);
    const bool listed = Item_SetupDialog(item) != nullptr;
    for (int32_t e = 1; e <= 32 && listed; ++e) {
      if (e <= m) {
        char text[40];
        KindText(s.TcKind[n], int16_t(e - 1), text, sizeof text);
        ChangeListText_ModDialogUt(D(), item, e, StrIn::C(text));
        EnableItemInList_ModDialogUt(D(), item, e, !(s.TcKind[n] == 2 && AmplifierChannel(e - 1)));
      } else {
        ChangeListText_ModDialogUt(D(), item, e, "               ");
        EnableItemInList_ModDialogUt(D(), item, e, false);
      }
    }
    const int32_t index = s.TcEnumerator[n];
    const bool disabled = index < 0 || index >= m || (s.TcKind[n] == 2 && AmplifierChannel(index));
    if (disabled) s.TcEnumerator[n] = 0;
  }
}

void Restore() {
  std::memcpy(S().TcKind, oldTcKind, sizeof oldTcKind);
  std::memcpy(S().TcEnumerator, oldTcEnumerator, sizeof oldTcEnumerator);
}

}  // namespace

int32_t IndexCount_SetupDialog(int32_t kindClass) {
  const ProgramSettings& s = S();
  int32_t m = 0;
  switch (kindClass) {
    case 0: m = 32; break;
    case 1:
      if (s.ActiveAmpl == 0) {
        m = 4;
      } else {
        m = 2 * s.AmplBoards;
        if (s.Probes >= 2) m *= s.Probes;
      }
      break;
    case 2: m = 16; break;
    case 3: m = 32; break;
    case 4: m = 17; break;
    case 5: m = 32; break;
    case 6: m = 14; break;
    case 7: m = 8; break;
    case 8: m = 5; break;
    case 9: m = 30; break;
    case 10: m = 4; break;
    case 11: m = 4; break;
    default: m = 0; break;
  }
  if (m < 0) m = 0;
  return m > 32 ? 32 : m;
}

void TakeTraceSnapshot_SetupDialog() {
  std::memcpy(oldTcKind, S().TcKind, sizeof oldTcKind);
  std::memcpy(oldTcEnumerator, S().TcEnumerator, sizeof oldTcEnumerator);
}

void SetTraceKind_82() {
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  UpdateTraceKindLists_SetupDialog();
  RedrawValues();
}

void UndoTraceAssignments_49() {
  Restore();
  Flags_SetupDialog.tcModeModified = false;
  UpdateTraceKindLists_SetupDialog();
  RedrawValues();
}

void ResetTraceAssignments_185() {
  ProgramSettings& s = S();
  bool any = false;
  for (int32_t k = 0; k < 32; ++k) any = any || s.TcKind[k] != 0 || s.TcEnumerator[k] != 0;
  if (!any) return;
  for (int32_t n = 1; n <= 32; ++n) {
    s.TcKind[n] = 0;
    s.TcEnumerator[n] = int16_t(n - 1);
  }
  Flags_SetupDialog.tcModeModified = true;
  UpdateTraceKindLists_SetupDialog();
  RedrawValues();
}

bool CheckTraceKinds_50() {
  if (!Flags_SetupDialog.tcModeModified) return true;
  const ProgramSettings& s = S();
  const int32_t shown = s.ShownTraces < 32 ? s.ShownTraces : 32;
  int32_t pairs = 0;
  for (int32_t j = 1; j <= shown; ++j)
    for (int32_t k = j + 1; k <= shown; ++k)
      pairs += s.TcKind[j] == s.TcKind[k] && s.TcEnumerator[j] == s.TcEnumerator[k];
  if (pairs > 0) {
    const std::string text = std::string("Trace Properties") + LF_Alert + LF_Alert + "There are " +
                             std::to_string(pairs) + " duplicated trace assignment(s):";
    const int16_t answer = Choice_Alert(StrIn::C(text.c_str()), "Keep", "Undo", "Resolve", 3);
    if (answer == 2) UndoTraceAssignments_49();
    else if (answer != 1) return false;
  }
  if (!Flags_SetupDialog.tcModeModified) return true;
  const std::string text = std::string("Trace Assignments") + LF_Alert + LF_Alert +
                           "To activate the new trace assignments" + LF_Alert + "you must store the configuation and" +
                           LF_Alert + "re-start " + LongName_MacEnv;
  if (Choice_Alert(StrIn::C(text.c_str()), "Undo", "Restart", "", 2) == 2) {
    ModuleServices_SetupDialog.verifyShutdown();
    return State_StimBase.QuitRequested || Terminated_MacEnv;
  }
  UndoTraceAssignments_49();
  return false;
}

bool TraceGuard_SetupDialog(int32_t item) {
  if (item < 280 || item > 378) return false;
  const bool fileOpen = CurrTree_TreeTools.DataFile.isOpen;
  if (fileOpen && Choice_Alert("Trace assignments cannot be changed while a data file is open!", "Close Data File",
                               "Cancel", "", 2) != 1)
    return true;
  const bool modified = ModuleServices_SetupDialog.analysisModified();
  if (modified && Choice_Alert("Trace assignments cannot be changed while the analysis file is modified!",
                               "Delete Changes", "Cancel", "", 2) != 1)
    return true;
  if (fileOpen) DoClose_FileIO();
  if (modified) ModuleServices_SetupDialog.loadAnalysis(false);
  Flags_SetupDialog.tcModeModified = true;
  return false;
}

void FillTraces_SetupDialog() {
  UpdateTraceKindLists_SetupDialog = UpdateTraceKindLists;
  for (int32_t n = 1; n <= 32; ++n) {
    if (Item_SetupDialog(3 * n + 277))
      FillProcField_ModDialogUt(D(), 3 * n + 277, &S().TcKind[n], SetTraceKind_82, nullptr);
    // The index list edits the low byte of the trace's index.
    if (Item_SetupDialog(3 * n + 278))
      FillProcFieldSized_ModDialogUt(D(), 3 * n + 278, LowByteAdr_ModDialogUt(&S().TcEnumerator[n], 1), 1, nullptr,
                                     nullptr);
  }
  if (Item_SetupDialog(377)) FillProcField_ModDialogUt(D(), 377, nullptr, UndoTraceAssignments_49, nullptr);
  if (Item_SetupDialog(378)) FillProcField_ModDialogUt(D(), 378, nullptr, ResetTraceAssignments_185, nullptr);
}
