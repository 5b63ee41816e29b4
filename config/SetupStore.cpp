/*
 * Stores the settings. CopyToSettings_SetupProcs gathers the live Notebook, method-list and
 * amplifier state into Settings_Setup. UpdateSettings_SetupProcs decides between a normal store
 * and a defaults store and sets the file name and header to match. StoreSettings_SetupProcs runs
 * these steps in order and updates the window positions. Before creating the file, it renames any
 * configuration file that was refused at start-up, then writes the file. The window positions are
 * collected from the windows in design units before writing, and scaled back to screen units
 * afterwards.
 */
#include "config/SetupStore.h"

#include <bit>
#include <cstdio>
#include <string>

#include "config/SetupFile.h"
#include "config/SetupHooks.h"
#include "config/SetupStart.h"
#include "config/SetupWindows.h"
#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/TellTaleFile.h"
#include "core/TextFile.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"

namespace {

bool initialized = false;

ProgramSettings& S() { return Settings_Setup; }

bool Exists(const std::string& name) {
  int32_t length = 0;
  return Lookup_IOFiles(StrIn::C(name.c_str()), length);
}

// The refused file under the first free backup name. FALSE when it could
// not be kept (then nothing may replace it).
bool KeepRefusedFile() {
  const std::string name = SettingsFile_StimBase;
  // Nothing needs keeping when the target is not the refused file or that file is gone; both cases
  // return TRUE.
  if (name != RefusedFile_SetupProcs || !Exists(name)) return true;
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  // The extension is dropped only when its dot comes after the last slash, so "/a/b/Patch.set"
  // gives "/a/b/Patch" and the first backup is "/a/b/Patch.s00".
  const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                               ? name.substr(0, dot)
                               : name;
  // Tries .s00 to .s99 and renames to the first free name; when all 100 names exist, the result is
  // FALSE.
  for (int i = 0; i < 100; ++i) {
    char extension[8];
    std::snprintf(extension, sizeof extension, ".s%02d", i);
    const std::string backup = stem + extension;
    if (Exists(backup)) continue;
    return Rename_IOFiles(StrIn::C(name.c_str()), StrIn::C(backup.c_str()));
  }
  return false;
}

}  // namespace

void ResetFrame_40() {
  WDescr& f = S().FrameWDescr;
  f.top = f.left = f.bottom = f.right = 0;
}

void CopyToSettings_SetupProcs() {
  InitModule_SetupStore();
  ProgramSettings& s = S();
  Assign_Strings(s.CONFIGURATION, ProgramName_StimBase);
  // A positive FileVersion means the next load sets RelativePaths_3 to FALSE.
  s.FileVersion = 949;
  s.IsLittleEndian = std::endian::native == std::endian::little;
  s.NeverStored = true;
  s.FileOS = 2;
  // The Notebook settings are copied only while its window exists; otherwise the record keeps its
  // values.
  if (Window_TermWindow != nullptr) {
    s.TermIOClear = ClearingEnabled_TermWindow;
    s.TermWasVisible = Visible_TermWindow;
    s.NotebookLength = GetMaxLength_TermWindow();
  }
  Services_SetupProcs.getMethodPosition(s.ActiveMethodIndex, s.MethodScrollOffset);
  Services_SetupProcs.getSettingsAmplifier();
}

void UpdateSettings_SetupProcs(bool defaults) {
  InitModule_SetupStore();
  ProgramSettings& s = S();
  s.StartTime = State_StimBase.StartTime;
  s.EndTime = State_StimBase.EndTime;
  if (defaults) {
    InitSettings_SetupProcs(true);
  } else {
    CopyToSettings_SetupProcs();
    s.OldAmpl = s.ActiveAmpl;
  }
  // The "StoreDef.On" tell-tale file turns a normal store into a defaults store. ActiveAmpl 10
  // then makes the next load of kinds 0 to 2 run the start dialog.
  if (defaults || Exists_TellTaleFile("StoreDef.On")) {
    s.NeverStored = true;
    s.ActiveAmpl = 10;
    s.OldAmpl = 10;
    ResetFrame_40();
    defaults = true;
  } else {
    s.NeverStored = false;
  }
  // A normal store with no common folder uses the current folder.
  if (!defaults && s.CommonPath[0] == '\0') {
    char folder[256] = "";
    GetDirectory_IOFiles(folder);
    Assign_Strings(s.CommonPath, folder);
  }
  if (defaults) {
    // A defaults store always writes "<CommonPath><ProgramName>.set", replacing the current
    // settings file name.
    const std::string name = std::string(s.CommonPath) + ProgramName_StimBase + ".set";
    Assign_Strings(SettingsFile_StimBase, StrIn::C(name.c_str()));
  }
  if (defaults || Exists_TellTaleFile("RelPaths.On")) InitPathAndNames_29();
  s.FileOS = 2;
}

bool StoreSettings_SetupProcs(bool defaults, bool defaultWindows) {
  InitModule_SetupStore();
  if (State_StimBase.SetupReadOnly) {
    WriteAlertLine_Hooks("Cannot save settings: Configuration is locked.");
    return false;
  }
  UpdateSettings_SetupProcs(defaults);
  // Default window positions take precedence over scaling. A defaults store without defaultWindows
  // leaves the stored positions as they were.
  if (defaultWindows) InitWindowsPos_41();
  else if (!defaults) ScaleAllDialogPos_44(true);
  if (RefusedFile_SetupProcs[0] != '\0') {
    if (!KeepRefusedFile()) {
      WriteAlertLine_Hooks("Cannot save settings: the refused Configuration file could not be kept.");
      return false;
    }
    // Once the refused file has been kept under a backup name, the name is cleared so that later
    // stores write over the new file directly.
    if (RefusedFile_SetupProcs == std::string(SettingsFile_StimBase)) Clear_Strings(RefusedFile_SetupProcs);
  }
  IOHandle file;
  if (!Create_TextFile(SettingsFile_StimBase, file)) {
    IOError_Alert("Error creating Configuration File");
    return false;
  }
  const bool written = Save_SetupFile(file);
  const bool placed = Close_TextFile(file);
  // Runs even when writing failed, so the positions go back to screen units either way.
  ScaleAllDialogPos_44(false);
  return written && placed;
}

void InitModule_SetupStore() {
  // Guarded so the dependent modules are set up once, whichever public entry runs first.
  if (initialized) return;
  initialized = true;
  InitModule_SetupHooks();
  InitModule_SetupFile();
  InitModule_SetupWindows();
  InitModule_TextFile();
  InitModule_TellTaleFile();
}
