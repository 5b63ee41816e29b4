/*
 * Brings up the amplifier connection for the Vexa layer and supplies the file loaders that the
 * VxNInit initializer calls back. Both initialize functions loop: they check the Loxar D device
 * number, run the VxNInit initializer and, on failure, show a three-button alert whose Repeat
 * retries. The middle button is worded by the case: clear the device number and retry, continue
 * without a missing file, or give up and shut down. The first button quits. Each ends with a Loxar
 * D firmware check, run only when nothing has failed. After initialization, the calibration dates
 * are written to the terminal, and outdated ones raise an alert.
 */
#include "amplifier/VexaNInit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "amplifier/VexaNBase.h"
#include "amplifier/VexaNMenus.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNTypes.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/RealTime.h"
#include "daq/GLP.h"
#include "daq/LoxarDInterface.h"
#include "daq/LoxarDTools.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/ModSound.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

// Falls back to -36 when IOFiles reports no error, so a failed call never returns the success code
// 0.
int32_t FileError() {
  const int32_t e = GetError_IOFiles();
  return e != 0 ? e : -36;
}

constexpr uint8_t kLoxarD = 3;
constexpr const char* kDemoMode = "\"Demo\" Mode";

// Whether the Loxar D unit to be used is there. Applies only to the
// VexaT_USB or a Loxar D interface that is closed or open as such.
bool CheckDeviceNumber(uint8_t kind, uint8_t interfaceKind, StrOut message, bool& useLast) {
  // useLast is cleared first so that every return other than a failed device check leaves it
  // false.
  useLast = false;
  // Other device kinds and interfaces skip the check.
  if (kind != 5 && interfaceKind != kLoxarD) return true;
  // An interface that is already open as another board type also passes.
  if (Status_Tanq() != 0 && GetBoardType_Tanq() != kLoxarD) return true;
  // Under GLP enforcement, an empty device number is refused before any hardware call.
  if (DeviceNumber_VxNBase[0] == 0 && Enforce_GLP) {
    Assign_Strings(message, StrIn::C("Loxar D error: Undefined Device Serial Number."));
    return false;
  }
  // The VxNInit layer is shut down before the check and stays down if the check fails.
  Shutdown_VxNInit();
  char text[256] = "";
  const int32_t code = CheckDeviceNumber_LoxarDInterface(DeviceNumber_VxNBase, text);
  if (code == 0) return true;
  // Code -9 is the one case that offers "Use Last Found" in the callers' alerts.
  useLast = code == -9;
  Assign_Strings(message, text);
  return false;
}

// Builds prefix plus message in a scratch buffer, because message is both source and destination.
void Prefix(StrOut message, const char* prefix) {
  char text[512];
  Assign_Strings(text, StrIn::C(prefix));
  Concat_Strings(text, message);
  Assign_Strings(message, text);
}

// Appends one board's calibration date; an empty or unreadable date and,
// with the expiry check on but not enforced, an expired one count as
// outdated.
void WriteCalibrationDate(std::string& report, const char (&stored)[16], bool& outdated) {
  // stored may fill all 16 bytes with no terminator; the extra zero byte ends the string.
  char date[sizeof stored + 1] = {};
  std::memcpy(date, stored, sizeof stored);
  // An unreadable date yields a value of 0 or less and is reported like an empty one.
  const RealTimeSeconds then = date[0] != 0 ? FromDate_RealTime(StrIn::C(date)) : 0;
  if (date[0] == 0 || then <= 0) {
    report += " unavailable - should be recalibrated.";
    outdated = true;
    return;
  }
  report += ": ";
  report += date;
  // Expiry is checked only when the GLP check is on and not enforced. An age of 400.7 days is
  // shown as 400.
  if (!Check_GLP || Enforce_GLP) return;
  double age = 0.0;
  if (CheckExpiration_GLP(date, age)) return;
  report += ", too old - is " + std::to_string(static_cast<int64_t>(age)) + " days old, max. is " +
            std::to_string(static_cast<int64_t>(CalibExpiry_GLP)) + " days.";
  outdated = true;
}

// board is zero-based and shown one-based; position is added only when positive. With title "VX",
// board 0 and position 2 give "VX_1_2"; board 1 and position 0 give "VX_2".
std::string BoardName(int32_t board, int32_t position) {
  std::string name = std::string(Title_VxNBase) + "_" + std::to_string(board + 1);
  if (position > 0) name += "_" + std::to_string(position);
  return name;
}

void ReportCalibrationDates(bool keepBoards, CursorShape cursor) {
  std::string report = std::string("Calibration date of ") + Title_VxNBase;
  bool outdated = false;
  // A single board with at most one selector reports only the loaded scale.
  if (VxNBoards_VxNBase <= 1 && MaxSelectors_VxNBase <= 1) {
    WriteCalibrationDate(report, Scale_VxNScale.CalibrationDate, outdated);
  } else if (keepBoards) {
    // With kept boards, only the suffix of the current board's name, such as "_1_2", follows the
    // title.
    report += BoardName(State_VxNTypes.Board, State_VxNTypes.Selector).substr(std::strlen(Title_VxNBase));
    WriteCalibrationDate(report, Scale_VxNScale.CalibrationDate, outdated);
  } else {
    report += ": ";
    // The loop is capped at kBoards_VxNSelect boards. Positions run from 1 to the smaller of
    // MaxSelectors_VxNBase and kSlots_VxNSelect-1 when there are two or more selectors, otherwise
    // only position 0. Empty blocks are skipped.
    const int32_t boards = std::min(VxNBoards_VxNBase, kBoards_VxNSelect);
    for (int32_t board = 0; board < boards; ++board) {
      const bool positions = MaxSelectors_VxNBase >= 2;
      const int32_t last = positions ? std::min(MaxSelectors_VxNBase, kSlots_VxNSelect - 1) : 0;
      for (int32_t p = positions ? 1 : 0; p <= last; ++p) {
        const VxNStoreBlock* block = GetBlock_VxNSelect(board, p);
        if (block == nullptr) continue;
        report += "\n   " + BoardName(board, p);
        WriteCalibrationDate(report, block->Scale.CalibrationDate, outdated);
      }
    }
  }
  // Each newline-separated piece goes to its own terminal line; the piece after the last newline
  // is written after the loop.
  size_t start = 0;
  for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
    WriteLine_TermIO(StrIn::C(report.substr(start, end - start).c_str()));
  WriteLine_TermIO(StrIn::C(report.substr(start).c_str()));
  if (!outdated) return;
  // The caller's cursor is restored before the alert so the user is not left with a busy cursor.
  SetCursorShape_Mouse(cursor);
  Beep_Alert();
  std::string text = IsVexaNN_VxNBase ? "At least one" : "The";
  text += " calibration file is outdated. The amplifier should be recalibrated.";
  OK_Alert(StrIn::C(text.c_str()));
}

}  // namespace

// address always points to FileBuffer_VxNInit, even on failure, and length stays 0 unless the load
// succeeds. An open failure returns the error code without an alert.
int32_t LoadFile_VexaNInit(StrOut name, uint8_t*& address, int32_t& length) {
  address = FileBuffer_VxNInit;
  length = 0;
  IOHandle file;
  if (!Open_IOBytes(name, nullptr, IORead, file)) return FileError();
  char message[512] = "";
  int32_t result = 0;
  int32_t size = 0;
  if (!GetLength_IOBytes(file, size)) {
    result = FileError();
    Assign_Strings(message, StrIn::C("Loading "));
  } else if (size > kFileBufferSize_VxNInit) {
    result = 16;
    Assign_Strings(message, StrIn::C("This is not a SCALE file (file too long): "));
  } else if (size > 0) {
    int32_t count = size;
    if (!Read_IOBytes(file, count, FileBuffer_VxNInit) || count != size) {
      result = FileError();
      Assign_Strings(message, StrIn::C("Reading "));
    }
  }
  Close_IOBytes(file);
  // On success, name is replaced by its extended form, which the caller sees.
  if (result == 0) {
    length = size > 0 ? size : 0;
    char full[256] = "";
    ExtendFileName_IOBase(name, full);
    Assign_Strings(name, full);
    return 0;
  }
  // Every failure after the open appends the name, beeps and shows an IO error alert.
  Concat_Strings(message, name);
  Beep_Alert();
  IOError_Alert(message);
  return result;
}

// The dialog prompt shows the default scale name, not the current name. Cancelling returns 3 with
// a null address, which the initializer loop treats as a missing file.
int32_t LoadScaleFile_VexaNInit(StrOut name, uint8_t*& address, int32_t& length, bool locate) {
  if (locate) {
    char prompt[300] = "Find \"";
    char bare[256] = "";
    DefaultScaleName_VxNInit(bare, false);
    Concat_Strings(prompt, bare);
    Concat_Strings(prompt, StrIn::C("\" to load:"));
    char path[256] = "";
    ExtendFileName_IOBase(name, path);
    if (!Select_FileSelect(path, StrIn::C(ScaleSearch_VxNScaleFiles), 1, prompt)) {
      address = nullptr;
      length = 0;
      return 3;
    }
    Assign_Strings(name, path);
  }
  return LoadFile_VexaNInit(name, address, length);
}

// The locate flag is ignored; C-fast files are never chosen by dialog here.
int32_t LoadCFastFile_VexaNInit(StrOut name, uint8_t*& address, int32_t& length, bool) {
  return LoadFile_VexaNInit(name, address, length);
}

// DefaultDir_IOBase ends with a separator, which is dropped before cutting back to the parent. For
// example, "/a/b/" gives "/a/VexaScreen/". A directory shorter than 2 characters, or one with no
// further '/', leaves the directory unchanged.
void SetVexaScreenPath_VexaNInit() {
  std::string folder = DefaultDir_IOBase;
  if (folder.size() < 2) return;
  folder.pop_back();  // the closing separator
  const size_t cut = folder.rfind('/');
  if (cut == std::string::npos) return;
  folder.resize(cut + 1);
  folder += "VexaScreen/";
  SetDirectory_IOBase(StrIn::C(folder.c_str()));
}

void InitializeAndCheckForLife_VexaNInit(uint8_t kind, bool keepBoards, bool allowSecondRack, bool loadScaleFiles,
                                         bool offerExit, bool& failed, bool& quit) {
  failed = false;
  quit = false;
  const CursorShape cursor = GetCursorShape_Mouse();
  for (;;) {
    char message[256] = "";
    bool useLast = false;
    // 29 is preset so that a failed device check counts neither as success nor as a missing file.
    int32_t result = 29;
    // Interface kind 0 is passed, so only kind 5 triggers the device check here.
    if (CheckDeviceNumber(kind, 0, message, useLast)) {
      int32_t first = 0, last = 0;
      result = InitializeAndCheckForLife_VxNInit(message, first, last, kind, keepBoards, allowSecondRack,
                                                 loadScaleFiles, LoadScaleFile_VexaNInit, LoadCFastFile_VexaNInit);
      if (result == 0) break;
    } else {
      Prefix(message, kind == 5 ? "VexaT_USB error: " : "Loxar D error: ");
    }
    // Result codes 3 and 4 count as a missing file, which is offered as "Continue" and does not
    // fail.
    const bool missingFile = result == 3 || result == 4;
    const char* second = "";
    int32_t defaultButton = 3;
    // The middle button is chosen by priority: GLP enforcement ("Continue" only when no Exit is
    // offered, with default button 0), then "Use Last Found", tester mode, missing file, and
    // otherwise demo mode.
    if (Enforce_GLP) {
      second = offerExit ? "" : "Continue";
      defaultButton = 0;
    } else if (useLast) {
      second = "Use Last Found";
    } else if (TesterMode_VxNBase) {
      second = "Cancel";
    } else if (missingFile) {
      second = "Continue";
    } else {
      second = kDemoMode;
    }
    const int16_t answer =
        Choice_Alert(message, StrIn::C(offerExit ? "Exit" : ""), StrIn::C(second), "Repeat", defaultButton);
    // Answer 3 is taken as Repeat: the logo is redrawn and the whole check runs again.
    if (answer == 3) {
      UpdateLogo_MacEnv();
      continue;
    }
    // An empty middle button is never taken as a choice, so such an answer falls through to quit.
    if (answer == 2 && second[0] != 0) {
      // Clearing the device number makes the next round use whichever unit is found.
      if (useLast && !Enforce_GLP) {
        DeviceNumber_VxNBase[0] = 0;
        UpdateLogo_MacEnv();
        continue;
      }
      if (missingFile) break;
      failed = true;
      // In tester mode the VxNInit layer is left running after a failure.
      if (!TesterMode_VxNBase) Shutdown_VxNInit();
      break;
    }
    // Any other answer, such as Exit, quits and fails.
    quit = true;
    failed = true;
    break;
  }
  // Dates are reported whenever a scale file was loaded, even after a failure.
  if (ScaleFileLoaded_VxNInit) ReportCalibrationDates(keepBoards, cursor);
  if (!failed) Check_LoxarD_Firmware_VexaNInit(failed, quit);
  SetCursorShape_Mouse(cursor);
}

// Under the GLP check, an outdated firmware is only reported and forces failed and quit. Otherwise
// the calibration info is saved as ASCII before the update is tried.
void Check_LoxarD_Firmware_VexaNInit(bool& failed, bool& quit) {
  if (!FirmwareNeedsUpdating_LoxarDTools()) return;
  if (Check_GLP) {
    OK_Alert("The firmware of the Loxar D needs to be updated.");
    failed = true;
    quit = true;
    return;
  }
  SaveCalibInfoAsASCII_LoxarDTools("", false);
  char message[512] = "";
  bool mustQuit = false;
  // A successful update returns with the caller's flags unchanged.
  if (UpdateFirmware_LoxarDTools(message, mustQuit)) return;
  quit = mustQuit;
  if (quit) {
    Concat_Strings(message, StrIn::C("\r\rYou now have to power the Loxar D off,then on again!\r"));
    Concat_Strings(message, ShortName_MacEnv);
    Concat_Strings(message, StrIn::C(" will now quit."));
  }
  Choice_Alert(message, "OK", "", "", 1);
  // A failed update fails only when it also requires quitting.
  failed = quit;
}

// Follows the same loop as InitializeAndCheckForLife_VexaNInit, but errors are written to
// ErrorText_TanqBase and each round first calls Wait_VelnorBoards(2.0).
void InitializeInterface_VexaNInit(uint8_t kind, uint8_t interfaceKind, bool allowSecondRack, bool withDialogue,
                                   StrIn firstButton, bool& failed, bool& quit) {
  failed = false;
  quit = false;
  for (;;) {
    UpdateLogo_MacEnv();
    Wait_VelnorBoards(2.0);
    bool useLast = false;
    if (CheckDeviceNumber(kind, interfaceKind, ErrorText_TanqBase, useLast)) {
      if (InitializeInterface_VxNInit(kind, interfaceKind, allowSecondRack)) break;
    } else {
      Prefix(ErrorText_TanqBase, "Loxar D error: ");
    }
    // Without a dialogue, a single attempt is made and the loop ends whatever its outcome.
    if (!withDialogue) break;
    const char* second = "";
    int32_t defaultButton = 3;
    if (Enforce_GLP) {
      defaultButton = 0;
    } else if (useLast) {
      second = "Use Last Found";
    } else if (kind < 3) {
      second = TesterMode_VxNBase ? "Cancel" : kDemoMode;
    }
    const int16_t answer = Choice_Alert(ErrorText_TanqBase, firstButton, StrIn::C(second), "Repeat", defaultButton);
    if (answer == 3) continue;
    if (answer == 2 && second[0] != 0) {
      if (useLast) {
        DeviceNumber_VxNBase[0] = 0;
        continue;
      }
      failed = true;
      if (!TesterMode_VxNBase) Shutdown_VxNInit();
      break;
    }
    quit = true;
    failed = true;
    break;
  }
  if (!failed) Check_LoxarD_Firmware_VexaNInit(failed, quit);
}

// Sound is switched off first, then the VxNInit layer and then the selector layer are shut down.
void Shutdown_VexaNInit() {
  Off_ModSound();
  Shutdown_VxNInit();
  Shutdown_VxNSelect();
}

// The base globals are reset before the menus and the VxNInit modules.
void InitAllModules_VexaNInit() {
  InitModule_VexaNBase();
  InitModule_VexaNMenus();
  InitAllModules_VxNInit();
}

void SetVexaType_VexaNInit(uint8_t kind, uint8_t interfaceKind) { SetVexaType_VxNAD(kind, interfaceKind); }

void FinishInitialization_VexaNInit(bool takeGiven, char letter, int32_t firstRackBoards, int32_t secondRackBoards) {
  FinishInitialization_VxNInit(takeGiven, letter, firstRackBoards, secondRackBoards);
}
