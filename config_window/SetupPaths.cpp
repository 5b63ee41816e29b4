// The Files pane: the folders and files the program works with, each a
// button that shows its path and chooses anew (or, with Shift, lets the
// path be typed), paths in hidden folders shown as "HIDDEN", and the
// options of automatic names, the start-up protocol, the experiment number
// and the file size alert.
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/Digitizer.h"
#include "config/SetupStart.h"
#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"
#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfProcs.h"
#include "protocol_editor/ProtDialog.h"
#include "protocols/ProtProcs.h"
#include "state/StimBase.h"

// Holds the file size alert as a double for drag field 117. SetFileSize_91 copies it back into the
// integer setting.
double MaxFileValue_SetupDialog = 0;

namespace {

DialogRecord& D() { return Dialog_SetupDialog; }
ProgramSettings& S() { return Settings_Setup; }

// Lets the user type the path over the setting (Return ends the edit).
bool EditPath(const char* prompt, char* path) {
  // The edit works on a copy, so a cancelled edit leaves the setting unchanged. The result is
  // written back with at most 255 characters.
  char text[256];
  Assign_Strings(text, StrIn::C(path));
  if (!EditBigString_Alert(StrIn::C(prompt), StrOut(text, 255), true)) return false;
  Assign_Strings(StrOut(path, 255), StrIn::C(text));
  return true;
}

// A folder chosen from the path made absolute; TRUE with it in path.
bool ChooseFolder(const char* prompt, char* path) {
  char start[256];
  Assign_Strings(start, StrIn::C(path));
  // Only the copy is made absolute, so a cancelled selection leaves the stored path as it was
  // typed.
  GetFullPath_FileIO(StrOut(start, 255));
  if (!Select_FileSelect(StrOut(start, 255), "*.*", 0, StrIn::C(prompt))) return false;
  Assign_Strings(StrOut(path, 255), StrIn::C(start));
  return true;
}

void FolderButton(int32_t item, const char* shiftPrompt, const char* prompt, char* setting) {
  // With Shift held, the path is typed instead of chosen. Either way the button is redrawn, even
  // after a cancel.
  if (Shift_SetupDialog()) EditPath(shiftPrompt, setting);
  else ChooseFolder(prompt, setting);
  Redraw_SetupDialog(item);
}

void ChangeCommonPath_69() {
  char* p = S().CommonPath;
  // Unlike ChooseFolder, the setting itself is passed to the full-path conversion and the
  // selector. The current directory is then set from the common path whatever the outcome.
  if (Shift_SetupDialog()) {
    EditPath("Common Path:", p);
  } else {
    GetFullPath_FileIO(StrOut(p, 255));
    Select_FileSelect(StrOut(p, 255), "*.*", 0, "Select Common Path:");
  }
  SetDirectory_IOFiles(StrIn::C(p));
  Redraw_SetupDialog(78);
}
void ChangeDataPath_79() { FolderButton(80, "Select Data Path:", "Select Data Path:", S().DataFile); }
void ChangeTempPath_70() { FolderButton(102, "Temp. Path:", "Select Temporary Path:", S().TempPath); }
void ChangeBatchCommPath_76() { FolderButton(91, "Batch Path", "Select \"Batch\" Path:", S().BatchCommPath); }
void ChangeDiaFilesPath_77() {
  if (Shift_SetupDialog()) {
    EditPath("\"*.dia\" Files Path", S().DiaFilesPath);
  } else if (ChooseFolder("Select \"*.dia\" Files Path:", S().DiaFilesPath)) {
    Assign_Strings(DiaFilesPath_IODialog, StrIn::C(S().DiaFilesPath));
  }
  Redraw_SetupDialog(97);
}
void ChangePgfPath_71() {
  if (Shift_SetupDialog()) EditPath("Pgf File:", S().PgfFile);
  else DoLoadAndUpdate_PgfProcs();
  Redraw_SetupDialog(82);
}
void ChangeOnlinePath_72() {
  if (Shift_SetupDialog()) EditPath("Analysis File:", S().OnlineFile);
  else ModuleServices_SetupDialog.loadAnalysis(true);
  Redraw_SetupDialog(84);
}
void ChangeSolBase_74() {
  if (Shift_SetupDialog()) {
    EditPath("Solution File:", S().SolBaseFile);
  } else if (ModuleServices_SetupDialog.changeSolFile()) {
    if (!S().SolBaseOn) {
      S().SolBaseOn = true;
      if (!ModuleServices_SetupDialog.activateSolFile(true)) S().SolBaseOn = false;
    }
    Flags_SetupDialog.recreateIODialog = true;
  }
  Redraw_SetupDialog(109);
  Redraw_SetupDialog(86);
}
void ChangeProtocolFile_75() {
  if (Shift_SetupDialog()) EditPath("Protocol File:", S().ProtocolFile);
  else Load_ProtDialog(true, false);
  Redraw_SetupDialog(88);
}
void ChangeEquationsFile_73() {
  bool chosen = false;
  if (Shift_SetupDialog()) {
    chosen = EditPath("Equations File", S().EquationsFile);
  } else {
    char path[256];
    Assign_Strings(path, StrIn::C(S().EquationsFile));
    chosen = SelectFile_FileIO(StrOut(path, 255), "Equations file", ".txt", 1, false);
    if (chosen) Assign_Strings(S().EquationsFile, StrIn::C(path));
  }
  // A typed or chosen file is loaded at once. A file that fails to load clears the path. A cancel
  // leaves both the path and the loaded equations untouched.
  if (chosen && !LoadEquations_SetupProcs()) S().EquationsFile[0] = '\0';
  Redraw_SetupDialog(94);
}

void ClearBatchPath_174() {
  S().BatchCommPath[0] = '\0';
  Redraw_SetupDialog(91);
}
void ClearEquFile_175() {
  // The loaded equations are closed before the path is cleared.
  CloseEquations_SetupProcs();
  S().EquationsFile[0] = '\0';
  Redraw_SetupDialog(94);
}
void ClearDiaFiles_176() {
  S().DiaFilesPath[0] = '\0';
  Redraw_SetupDialog(97);
}
void ClearTempPath_177() {
  S().TempPath[0] = '\0';
  Redraw_SetupDialog(102);
}

void ActivateSolBase_68() {
  if (Tracking_SetupDialog()) return;
  const bool wanted = S().SolBaseOn;
  // A refused change puts the switch back to its old state.
  if (ModuleServices_SetupDialog.activateSolFile(wanted)) {
    Flags_SetupDialog.recreateIODialog = true;
  } else {
    S().SolBaseOn = !wanted;
    Redraw_SetupDialog(109);
  }
  Redraw_SetupDialog(86);
}

// A path in a hidden folder turns the button into a disabled "HIDDEN" label drawn from the item's
// own text, with no action. Otherwise the button draws the setting string directly, so later
// changes show on redraw, and its length is the setting's capacity.
void FillPathProc_80(char* path, int32_t capacity, int32_t item, DialogProc proc) {
  DialogItem* it = Item_SetupDialog(item);
  if (!it) return;
  if (IsHidden_FileIO(StrIn::C(path), true)) {
    it->executeProc = NoProc_ModDialogUt;
    Assign_Strings(it->text, "HIDDEN");
    it->part.button.drawText = it->text;
    it->length = 79;
    it->enabled = false;
  } else {
    it->executeProc = proc;
    it->part.button.drawText = path;
    it->length = int16_t(capacity);
    it->text[0] = '\0';
    it->enabled = true;
  }
}

void Bind(int32_t i, DialogProc proc) {
  if (DialogItem* it = Item_SetupDialog(i)) it->executeProc = proc;
}

}  // namespace

void DefinePathProcs_81() {
  ProgramSettings& s = S();
  FillPathProc_80(s.CommonPath, 255, 78, ChangeCommonPath_69);
  // An open data file in a hidden folder hides the data path too.
  char* data = s.DataFile;
  if (CurrTree_TreeTools.DataFile.isOpen && IsHidden_FileIO(StrIn::C(CurrTree_TreeTools.FilePath), true))
    data = CurrTree_TreeTools.FilePath;
  FillPathProc_80(data, 255, 80, ChangeDataPath_79);
  FillPathProc_80(s.PgfFile, 255, 82, ChangePgfPath_71);
  FillPathProc_80(s.OnlineFile, 255, 84, ChangeOnlinePath_72);
  FillPathProc_80(s.SolBaseFile, 255, 86, ChangeSolBase_74);
  FillPathProc_80(s.ProtocolFile, 255, 88, ChangeProtocolFile_75);
  FillPathProc_80(s.BatchCommPath, 255, 91, ChangeBatchCommPath_76);
  FillPathProc_80(s.EquationsFile, 255, 94, ChangeEquationsFile_73);
  FillPathProc_80(s.DiaFilesPath, 255, 97, ChangeDiaFilesPath_77);
  FillPathProc_80(s.IGain.LookupTable, 255, 99, ChangeIGainLookup_78);
  FillPathProc_80(s.TempPath, 255, 102, ChangeTempPath_70);
  // The lookup table items stay enabled only for amplifier kind 4, and only if FillPathProc_80
  // left them enabled, so a hidden path stays disabled.
  const bool noAmplifier = State_StimBase.AmplKind == 4;
  for (int32_t i : {99, 100})
    if (DialogItem* it = Item_SetupDialog(i)) it->enabled = it->enabled && noAmplifier;
}

void CheckNameDescr_162() {
  ProgramSettings& s = S();
  // An empty descriptor gets the default before it is checked.
  if (s.NameDescr[0] == '\0') Assign_Strings(s.NameDescr, "[USER]_[DATE2]_[001]");
  char name[256] = "";
  bool indexUsed = false, tooLong = false;
  // Builds a trial name with index 1. On failure, the alert shows whatever name came back and
  // automatic naming is switched off. On success, the descriptor and its resulting file name are
  // written out.
  if (!GetAutoName_FileIO(StrOut(name, 255), StrIn::C(s.Username), StrIn::C(s.NameDescr), 1, true, indexUsed,
                          tooLong)) {
    const std::string text = std::string("Incorrect name descriptor: ") + LF_Alert + LF_Alert + name;
    Choice_Alert(StrIn::C(text.c_str()), "OK", "", "", 1);
    s.AutoName = false;
  } else {
    WriteLine_Hooks((std::string("Name descriptor: \"") + s.NameDescr + "\" ").c_str());
    WriteLine_Hooks((std::string("    => Filename: \"") + name + "\" ").c_str());
  }
  Redraw_SetupDialog(110);
  Redraw_SetupDialog(111);
}

void CheckAutoname_163() {
  if (S().AutoName) CheckNameDescr_162();
}

void DoStartProtocol_161() {
  char* name = S().StartProtocol;
  // Spaces are trimmed at both ends and the result is written back within 31 characters. For
  // example, "  IV  " becomes "IV". A name of only spaces becomes empty and is not looked up.
  std::string t = name;
  const std::size_t a = t.find_first_not_of(' ');
  const std::size_t b = t.find_last_not_of(' ');
  t = a == std::string::npos ? "" : t.substr(a, b - a + 1);
  Assign_Strings(StrOut(name, 31), StrIn::C(t.c_str()));
  if (t.empty()) {
    Redraw_SetupDialog(113);
    return;
  }
  ProtocolRecord* protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(StrIn::C(name), protocol, 0)) {
    const std::string text = "Startup Protocol \"" + t + "\" not found!";
    // "Clear" (result 1) empties the name, and "Keep" leaves the unknown name stored.
    if (Choice_Alert(StrIn::C(text.c_str()), "Clear", "Keep", "", 1) == 1) name[0] = '\0';
  }
  Redraw_SetupDialog(113);
}

void SetExpNumber_45() { Flags_SetupDialog.newExpNumber = true; }

void UpdateFileSize_90() { MaxFileValue_SetupDialog = S().MaxFileBytes; }
void SetFileSize_91() {
  // Truncated toward zero and clamped to the 32-bit range. For example, 1234.9 stores 1234 and
  // 1e10 stores 2147483647. The field is then reloaded, so it shows the stored value.
  const double x = std::trunc(MaxFileValue_SetupDialog);
  S().MaxFileBytes = x >= 2147483647.0 ? 2147483647 : x <= -2147483648.0 ? int32_t(-2147483647 - 1) : int32_t(x);
  UpdateFileSize_90();
}

void FillPaths_SetupDialog() {
  DefinePathProcs_81();
  // The clear buttons need only an action. They empty the setting and redraw its path button.
  Bind(90, ClearBatchPath_174);
  Bind(93, ClearEquFile_175);
  Bind(96, ClearDiaFiles_176);
  Bind(101, ClearTempPath_177);
  Bind(109, ActivateSolBase_68);
  Bind(110, CheckAutoname_163);
  Bind(111, CheckNameDescr_162);
  Bind(113, DoStartProtocol_161);
  Bind(115, SetExpNumber_45);
  if (Item_SetupDialog(117)) {
    // The field is loaded from the setting before it is built and bound.
    UpdateFileSize_90();
    FillDragField_ModDialogUt(D(), 117, " B", Engineering_NumberMode, LongReal_ValueType, 8, 6, 1000, 1000000,
                              2147483647, 1.0, false, 0);
    FillProcFieldSized_ModDialogUt(D(), 117, &MaxFileValue_SetupDialog, sizeof MaxFileValue_SetupDialog,
                                   SetFileSize_91, UpdateFileSize_90);
  }
}
