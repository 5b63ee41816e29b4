// The automatic calibration of one amplifier or of all of them: for each,
// the scale record in the standard and (through temporary scale files) the
// extended stimulus range, the C-fast table, then the pipette offset with the
// model circuit at 10 MOhm, the records stored into the amplifier EEPROM or
// onto disk, and the reference gain trim on boards that have one. One
// Notebook line per step, one closing alert.
#include <cstring>
#include <string>

#include "amplifier/VexaNBase.h"
#include "amplifier/VexaNFiles.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNCalibMenu.h"
#include "amplifier/calibration/VxNMakeAuto.h"
#include "amplifier/calibration/VxNTestProbe.h"
#include "amplifier/calibration/VxNTestUt.h"
#include "amplifier/calibration/VxNTester.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "measure/TestIO.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

// Shown by each failing load or save of a temporary scale file.
constexpr char kTempError[] = "Error loading temp. SCALE file";

using Table = bool[kBoards_VxNTestUt][kSelectors_VxNTestUt];

StrIn S(const std::string& s) { return StrIn::C(s.c_str()); }

void Line(const std::string& s) { WriteLine_TermIO(S(s)); }
void Text(const std::string& s) { WriteString_TermIO(S(s)); }

// The name is built into an 80-byte buffer, so at most 79 characters.
std::string Name() {
  char name[80] = "";
  AppendAmplName_VxNCalibMenu(StrOut(name), true, true);
  return name;
}

void Put(char* target, size_t size, const std::string& text) {
  std::strncpy(target, text.c_str(), size - 1);
  target[size - 1] = 0;
}

// Selectors count from 1: selector 3 gives index 2, and a selector outside 1..kSelectors gives
// index 0.
int32_t SelectorIndex() {
  const int32_t s = State_VxNTypes.Selector;
  return s >= 1 && s <= kSelectors_VxNTestUt ? s - 1 : 0;
}
// The board number is taken modulo the table's board count, so any number maps to a row.
bool& Marked(Table& table) { return table[State_VxNTypes.Board % kBoards_VxNTestUt][SelectorIndex()]; }

// Clears the table from the active amplifier on: the rest of its board's
// positions and every position of the later boards.
void ClearFromHere(Table& table) {
  // Example: the active amplifier is at board 1, index 2. The flags from index 2 to the end of row
  // 1 are cleared, and then all flags of rows 2 and above.
  const int32_t board = State_VxNTypes.Board % kBoards_VxNTestUt;
  for (int32_t s = SelectorIndex(); s < kSelectors_VxNTestUt; ++s) table[board][s] = false;
  for (int32_t b = board + 1; b < kBoards_VxNTestUt; ++b)
    for (int32_t s = 0; s < kSelectors_VxNTestUt; ++s) table[b][s] = false;
}

// The start of an all-amplifier walk; ActivateNext_VxNCalibMenu moves on from here.
void FirstAmplifier() {
  SetVexaBoard_VxNCalibMenu(0);
  SetSelector_VxNPanel(1);
}

// The same board and position again, so that its stored state is loaded.
void Reselect() {
  const int32_t board = State_VxNTypes.Board, selector = State_VxNTypes.Selector;
  SetVexaBoard_VxNCalibMenu(board);
  SetSelector_VxNPanel(selector);
}

// Runs body with the forced-VrefX2 flag set.
template <typename F>
auto Forced(F body) {
  // The caller's flag is put back after body, and body's result is returned unchanged.
  const bool saved = ForceVrefX2_VxNBase;
  ForceVrefX2_VxNBase = true;
  auto result = body();
  ForceVrefX2_VxNBase = saved;
  return result;
}

bool SaveTemp() {
  // The name is made anew on each call, so under Forced it is built while the extended-range flag
  // is set.
  MakeTempScaleFileName_VxNCalibMenu();
  uint8_t* image = nullptr;
  int32_t length = 0;
  ScaleToFile_VxNScaleFiles(Scale_VxNScale, image, length);
  int32_t count = length;
  // Success requires that the write reports the full image length.
  return SaveFile_IOBytes(StrIn::C(TempFileName_VxNCalibMenu), nullptr, count, image) && count == length;
}

bool LoadTemp() {
  MakeTempScaleFileName_VxNCalibMenu();
  // count goes in as the buffer's capacity and comes back as the number of bytes read.
  int32_t count = kFileBufferSize_VxNInit;
  if (!LoadFile_IOBytes(StrIn::C(TempFileName_VxNCalibMenu), nullptr, count, FileBuffer_VxNInit)) return false;
  char serial[16] = "";
  char letter = 0;
  // The serial and letter read from the file are not used further.
  return FileToScale_VxNScaleFiles(FileBuffer_VxNInit, count, Scale_VxNScale, sizeof(VxNScaleRecord),
                                   StrIn::C(SerialNumber_VxNBase), BoardVersion_VxNBase, serial, letter);
}

void ReportSaved(const char* eepromText) {
  WriteLn_TermIO();
  if (ScaleFromDisk_VxNBase)
    Line(std::string("Scale file '") + ScaleFileName_VxNInit + "' saved.");
  else
    Line(eepromText);
}

void GetDefaultTargetDirectory() {
  const std::string name(ScaleFileName_VxNInit);
  // A name that already contains '/' is taken to have a directory and is left as it is.
  if (name.find('/') != std::string::npos) return;
  char folder[256] = "";
  // A failed directory lookup leaves an empty folder name.
  if (!GetDirectory_IOFiles(StrOut(folder))) folder[0] = 0;
  char full[256] = "";
  ExtendFileName_IOBase(StrIn::C(folder), StrOut(full));
  Put(ScaleFileName_VxNInit, sizeof ScaleFileName_VxNInit, full);
  Put(CFastFileName_VxNInit, sizeof CFastFileName_VxNInit, full);
  // The default directory is not touched: an empty folder would move it to
  // the program's own folder, away from the tell-tale and range files.
}

void DefaultNames() {
  const bool emulate = EmulateVexaNN_VxNBase;
  // The emulation flag is off while the default names are made and is restored afterwards.
  EmulateVexaNN_VxNBase = false;
  DefaultScaleName_VxNInit(StrOut(ScaleFileName_VxNInit), false);
  DefaultCFastName_VxNInit(StrOut(CFastFileName_VxNInit), StrIn::C(ScaleFileName_VxNInit), false);
  EmulateVexaNN_VxNBase = emulate;
}

bool CalibrateVpOffset(bool all, Table& table, bool& aborted) {
  aborted = false;
  bool performed = false, someFailed = false;
  // In the do-while, continue jumps to the loop condition, so unmarked amplifiers are passed over
  // while the walk still advances.
  if (all) FirstAmplifier();
  do {
    if (!Marked(table)) continue;
    InitHardware_VxNSet();
    Reselect();
    Beep_Alert();
    Line(Name() + ": Calibrating VpOffset...");
    // Refusing the 10 MOhm request ends the whole phase. The active and all later amplifiers are
    // unmarked, so StoreScaleAndCFast skips them.
    if (!Request10MOhmResistor_VxNTestProbe()) {
      aborted = true;
      ClearFromHere(table);
      Line("Calibrating VpOffset aborted!");
      return false;
    }
    Text(Name());
    // loadStored starts from the stored record of this amplifier and freezes the result.
    if (VpOffsets_VxNAutoCal(false, true)) {
      performed = true;
      Line(": Calibrating VpOffset successful.");
      // The extended range saves the standard record to a temporary file, loads the extended one,
      // and measures without loading stored values. It then saves the extended record and reloads
      // the standard one. fileError is raised only by the file steps, not by a failed measurement.
      if (State_VxNTypes.HasVrefX2) {
        Line(Name() + ": Calibrating VpOffset Ext.Stim.Range...");
        bool fileError = false;
        performed = SaveTempScaleFile_VxNCalibMenu();
        fileError = !performed;
        if (performed) {
          performed = LoadTempVrefX2ScaleFile_VxNCalibMenu();
          fileError = !performed;
        }
        if (performed) {
          SetVrefX2_VxNPanel(true);
          LoadTheState_VxNPanel();
          performed = VpOffsets_VxNAutoCal(false, false);
          if (performed) {
            performed = SaveTempVrefX2ScaleFile_VxNCalibMenu();
            if (performed) performed = LoadTempScaleFile_VxNCalibMenu();
            fileError = !performed;
          }
        }
        if (fileError) IOErrorAlert_VxNCalibMenu(StrIn::C(kTempError));
        Line(Name() + ": Calibrating VpOffset Ext.Stim.Range " + (performed ? "successful." : "failed!"));
        // The standard range is restored and the scale is read again from the EEPROM whether or
        // not the extended range succeeded.
        SetVrefX2_VxNPanel(false);
        char error[128] = "";
        if (!ReadScale_VxNEEPROM(error, 127)) {
          WriteAlertLine_TermIO(StrIn::C(error));
          OK_Alert(StrIn::C("Error re-loading standard SCALE file."));
        }
        LoadTheState_VxNPanel();
      }
    } else {
      // Only this amplifier is unmarked, and the walk goes on.
      Marked(table) = false;
      someFailed = true;
      Line(": Calibrating VpOffset failed!");
    }
  } while (all && ActivateNext_VxNCalibMenu());
  // Written only when no amplifier was measured and none failed.
  if (!someFailed && !performed) Line("No VpOffset Calibration performed.");
  return performed;
}

bool StoreScaleAndCFast(bool all, Table& table) {
  GetDefaultTargetDirectory();
  if (all) FirstAmplifier();
  bool result = true;
  do {
    if (!Marked(table)) continue;
    DefaultNames();
    if (SaveScaleFile_VexaNFiles()) {
      ReportSaved("Scale record saved.");
    } else {
      Line("Scale file failed to store.");
      result = false;
    }
    // Once result is false, the extended-range record is not stored for this or any later
    // amplifier. The C-fast table is still stored.
    if (result && State_VxNTypes.HasVrefX2) {
      if (LoadTempVrefX2ScaleFile_VxNCalibMenu()) {
        // The range flag is set while the names are made, so the extended record is saved under
        // its own default name. The flag is cleared again and the standard record reloaded before
        // the temporary files are deleted.
        SetVrefX2_VxNPanel(true);
        DefaultNames();
        if (SaveScaleFile_VexaNFiles()) {
          ReportSaved("Ext.Stim.Range scale record saved.");
        } else {
          Line("Ext.Stim.Range scale file failed to store.");
          result = false;
        }
        SetVrefX2_VxNPanel(false);
        DefaultNames();
        if (!LoadTempScaleFile_VxNCalibMenu()) IOErrorAlert_VxNCalibMenu(StrIn::C(kTempError));
      } else {
        IOErrorAlert_VxNCalibMenu(StrIn::C(kTempError));
      }
      DeleteTempScaleFiles_VxNCalibMenu();
    }
    if (!SaveCFastFile_VexaNFiles()) {
      Line("CFast Table failed to store.");
      result = false;
    } else if (ScaleFromDisk_VxNBase) {
      Line(std::string("CFast Table '") + CFastFileName_VxNInit + "' saved.");
    } else {
      Line("CFast Table saved.");
    }
  } while (all && ActivateNext_VxNCalibMenu());
  return result;
}

bool CalibrateRefGainTrimDac(bool all, bool& aborted) {
  aborted = false;
  bool anySuccess = false;
  if (all) FirstAmplifier();
  // Every amplifier is visited, marked or not. The return is TRUE when at least one succeeded.
  do {
    InitHardware_VxNSet();
    Reselect();
    Line(Name() + ": Calibrating RefGainTrimDac...");
    if (!RequestRefGainTrimDac_VxNTestProbe()) {
      aborted = true;
      Line("Calibrating RefGainTrimDac aborted!");
      return false;
    }
    Text(Name());
    // A missing results record counts as a failure.
    if (Results_VxNCalibMenu != nullptr && CalibrateRefGainTrimDac_VxNTestProbe(Results_VxNCalibMenu->RefGainTrim)) {
      Line(": Calibrating RefGainTrimDac successful.");
      anySuccess = true;
    } else {
      Line(": Calibrating RefGainTrimDac failed!");
    }
  } while (all && ActivateNext_VxNCalibMenu());
  return anySuccess;
}

}  // namespace

void MakeTempScaleFileName_VxNCalibMenu() {
  // An empty temporary name is first seeded from the scale file name. Then the default scale name
  // is applied and "_temp" is added.
  if (TempFileName_VxNCalibMenu[0] == 0) Put(TempFileName_VxNCalibMenu, sizeof TempFileName_VxNCalibMenu, ScaleFileName_VxNInit);
  DefaultScaleName_VxNInit(StrOut(TempFileName_VxNCalibMenu), false);
  Concat_Strings(StrOut(TempFileName_VxNCalibMenu), StrIn::C("_temp"));
}

bool SaveTempScaleFile_VxNCalibMenu() { return SaveTemp(); }
bool LoadTempScaleFile_VxNCalibMenu() { return LoadTemp(); }
bool SaveTempVrefX2ScaleFile_VxNCalibMenu() { return Forced(SaveTemp); }
bool LoadTempVrefX2ScaleFile_VxNCalibMenu() { return Forced(LoadTemp); }

void DeleteTempScaleFiles_VxNCalibMenu() {
  MakeTempScaleFileName_VxNCalibMenu();
  Delete_IOFiles(StrIn::C(TempFileName_VxNCalibMenu));
  // Deletes the extended-range temporary file as well, whose name is made while the flag is
  // forced.
  Forced([] {
    MakeTempScaleFileName_VxNCalibMenu();
    return Delete_IOFiles(StrIn::C(TempFileName_VxNCalibMenu));
  });
}

void CFastErrorText_VxNCalibMenu(uint8_t code, StrOut text) {
  // Codes 1 to 3 have their own text, and any other value gives "Unknown error".
  // DoCFastTable_VxNCalibMenu never passes 0.
  const char* what = code == 1   ? "Noise suspiciously low"
                     : code == 2 ? "Noise was high"
                     : code == 3 ? "Saturation occurred"
                                 : "Unknown error";
  Assign_Strings(text, StrIn::C(what));
  Concat_Strings(text, StrIn::C(" while generating C-fast table."));
}

bool DoCFastTable_VxNCalibMenu() {
  // Code 0 means the table was made.
  const uint8_t code = MakeCFastTable_VxNMakeAuto(TestWriteMode_ADMeasure != 0);
  if (code == 0) return true;
  char text[128] = "";
  CFastErrorText_VxNCalibMenu(code, StrOut(text));
  WriteLn_TermIO();
  WriteLine_TermIO(StrIn::C(text));
  return false;
}

bool ScaleIsWritable_VxNCalibMenu() {
  // Cleared so that the temporary name is seeded from the default scale name set just below.
  TempFileName_VxNCalibMenu[0] = 0;
  GetDefaultTargetDirectory();
  DefaultScaleName_VxNInit(StrOut(ScaleFileName_VxNInit), false);
  const bool eeprom = IsWriteTarget_VxNEEPROM() && !ScaleFromDisk_VxNBase;
  IOOpenMode mode = IORead | IOWrite | IOCreate | IOTruncate;
  bool created = true;
  // For an EEPROM target the temporary file is tested. For disk, the scale file itself is tested:
  // opened for appending when it exists, so its contents are kept.
  if (eeprom) {
    MakeTempScaleFileName_VxNCalibMenu();
  } else {
    Put(TempFileName_VxNCalibMenu, sizeof TempFileName_VxNCalibMenu, ScaleFileName_VxNInit);
    int32_t length = 0;
    if (Lookup_IOFiles(StrIn::C(TempFileName_VxNCalibMenu), length)) {
      mode = IORead | IOWrite | IOAppend;
      created = false;
    }
  }
  IOHandle handle;
  bool writable = Open_IOBytes(StrIn::C(TempFileName_VxNCalibMenu), nullptr, mode, handle);
  if (writable) writable = Close_IOBytes(handle);
  // A file that only this test created is deleted again.
  if (created && writable) Delete_IOFiles(StrIn::C(TempFileName_VxNCalibMenu));
  if (!writable) {
    const std::string message = std::string(eeprom    ? "Error creating temporary file,"
                                            : created ? "Error creating scale file,"
                                                      : "Error writing to scale file,") +
                                LF_Alert + "write access failed:" + LF_Alert + LF_Alert + TempFileName_VxNCalibMenu;
    Beep_Alert();
    Choice_Alert(S(message), StrIn::C(""), StrIn::C(""), StrIn::C("Cancel"), 3);
  }
  return writable;
}

void DoAutoCalibration_VxNCalibMenu(bool all) {
  Table table = {};
  bool ok = true, aborted = false;
  // Cleared here so that the closing alert counts only this run's warnings.
  Warnings_VxNAutoCal = 0;
  ClearScreen_TestIO();
  do {
    SetWaitCursor_Mouse();
    // A failed preparation returns without any closing alert.
    if (!PrepareVexaN_VxNCalibMenu(false) || !SetResultsAndReadProtocol_VxNCalibMenu()) return;
    UpdateAll_VxNCalibMenu();
    const std::string name = Name();
    WriteLn_TermIO();
    Line(name + ": Calibrating ...           ");
    bool calibrated = CalibAll_NoVrefX2_VxNAutoCal(HFResults_VxNCalibMenu->Range);
    if (calibrated && State_VxNTypes.HasVrefX2) {
      // The standard record goes to a temporary file before the extended run overwrites the scale
      // record. The extended record is then saved and the standard one loaded back.
      bool fileError = !(calibrated = SaveTempScaleFile_VxNCalibMenu());
      if (calibrated) calibrated = Calib_VrefX2_VxNAutoCal();
      if (calibrated) {
        calibrated = SaveTempVrefX2ScaleFile_VxNCalibMenu() && LoadTempScaleFile_VxNCalibMenu();
        fileError = !calibrated;
      }
      if (fileError) IOErrorAlert_VxNCalibMenu(StrIn::C(kTempError));
    }
    if (calibrated) {
      FreezeScale_VxNSelect();
      Marked(table) = true;
      Line(name + ": Calibration successful!   ");
      Line(name + ": Generating CFast Table ...");
      bool cfast = true;
      // A failed C-fast table clears ok, but the amplifier stays marked, so its scale record is
      // still stored.
      if (ExecuteTests_VxNTestUt() && !DoCFastTable_VxNCalibMenu()) cfast = ok = false;
      if (cfast) {
        FreezeCFast_VxNSelect();
        Line(name + ": Generating CFast Table successful!");
      } else {
        Line(name + ": Generating CFast Table failed!");
      }
    } else {
      ok = false;
      Line(name + ": Calibration failed!");
    }
  } while (all && ActivateNext_VxNCalibMenu());
  // The VpOffset phase runs once after all amplifiers are calibrated, and only when tests are
  // executed.
  if (ExecuteTests_VxNTestUt() && !CalibrateVpOffset(all, table, aborted)) ok = false;
  LoadScaleAndCFast_VxNSelect();
  if (!StoreScaleAndCFast(all, table)) ok = false;
  UnfreezeAll_VxNSelect();
  // The reference gain trim runs only when everything before it passed. Its own abort flag is not
  // used for the closing text.
  if (ok && ExecuteTests_VxNTestUt() && HasRefGainTrim_VxNPanel()) {
    bool trimAborted = false;
    if (!CalibrateRefGainTrimDac(all, trimAborted)) ok = false;
    OK_Alert(StrIn::C("Please remove anything from the probe and shield the probe input."));
  }
  ResetVexaN_VxNCalibMenu(all, false);
  Beep_Alert();
  // Searches that ended at a limit kept a default or their last value: the
  // records are stored, but the run is not reported as a clean success.
  const char* closing = !ok                    ? (aborted ? "Calibration aborted." : "Some errors occurred during the calibration!")
                        : Warnings_VxNAutoCal > 0 ? "Calibration finished with warnings: see the Notebook."
                                                  : "Calibration successful.";
  OK_Alert(StrIn::C(closing));
}

void AutoCalibration_VxNCalibMenu(bool skipQuestion) {
  // The active board and selector are remembered and made active again after the run.
  const int32_t board = State_VxNTypes.Board, selector = State_VxNTypes.Selector;
  const bool background = BackgroundEnabled_VexaNBase;
  RunBracket_VxNTester bracket{};
  SetStart_VxNTester(bracket);
  bool all = false;
  // When the question is skipped, all stays false and only the active amplifier is calibrated.
  if (!skipQuestion && !AllSelector_VxNCalibMenu(StrIn::C("Calibrate"), StrIn::C("10 min"), all)) {
    SetEnd_VxNTester(bracket);
    Sync_GUI_ToAmplProc();
    SetArrowCursor_Mouse();
    return;
  }
  if (ScaleIsWritable_VxNCalibMenu() && RequestRemoveAndShield_VxNTestProbe(true, all)) {
    // Background activity is off during the run and restored afterwards.
    BackgroundEnabled_VexaNBase = false;
    DoAutoCalibration_VxNCalibMenu(all);
    BackgroundEnabled_VexaNBase = background;
    SetSelector_VxNPanel(selector);
    SetVexaBoard_VxNCalibMenu(board);
    UpdateAll_VxNCalibMenu();
  }
  // The run bracket is closed on every path that opened it.
  SetEnd_VxNTester(bracket);
  Sync_GUI_ToAmplProc();
  SetArrowCursor_Mouse();
}

// Skips the question, so only the active amplifier is calibrated.
void StatoP8Calibration_VxNCalibMenu() { AutoCalibration_VxNCalibMenu(true); }

void VexaTCalibration_VxNCalibMenu() { AutoCalibration_VxNCalibMenu(false); }
