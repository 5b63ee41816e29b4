/*
 * Runs the scripted calibration of a Stato K. It asks for the cable, checks the amplifier and runs
 * the instrument's script from the "Calib" folder of the common path, then the optional scripts of
 * external pre-amplifiers. Only when every part succeeds are the calibration date stamped and the
 * scale file offered for saving. Each script is read line by line: the version line first, then
 * every non-empty line not starting with ';' is played through ExecuteString_PotCalib. While the
 * run lasts, the working directory is "Calib", and a guard puts it back to the common path on
 * every return.
 */
#include "pot_window/PotCalib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "amplifier_front/PotDialog.h"
#include "core/Encode.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/RealTime.h"
#include "daq/Tanq.h"
#include "dialogs/Alert.h"
#include "dialogs/MacrosTools.h"
#include "pot_window/PotDebugStatoK.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_k/PotFiles.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKScale.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "core/Decode.h"
#include "core/Hooks.h"

namespace {

// A script line played as a macro line (on a copy: the player may cut it).
bool PlayLine(StrIn line) {
  char copy[256] = "";
  Assign_Strings(copy, line);
  return ExecuteString_MacrosTools(copy);
}

// The script run reports a file it cannot open itself.
bool LoadHeader(StrIn name, IOHandle& file, bool& longNames) {
  char line[256];
  return LoadMacroHeader_MacrosTools(name, MacrosVersion_MacrosTools, false, false, line, longNames, file);
}

// Takes at most high + 1 characters and stops at the first NUL, so a buffer filled to its end
// without a terminator still gives a bounded string.
std::string S(StrIn t) { return std::string(t.s, strnlen(t.s, static_cast<size_t>(t.high) + 1)); }
void Line(const std::string& s) { WriteLine_Hooks(s.c_str()); }
void AlertLine(const std::string& s) { WriteAlertLine_Hooks(s.c_str()); }

std::string CommonPath() { return Settings_Setup.CommonPath; }
// Adds a slash only between a non-empty folder and the name when the folder lacks one: "/x" +
// "Calib" gives "/x/Calib", "/x/" + "Calib" gives the same, and "" + "Calib" gives "Calib".
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Returns TRUE at once when the pre-amplifier is already present. Otherwise it first asks whether
// to calibrate one, then keeps asking for it to be connected until it is present or Abort is
// chosen. FALSE only on a No or an Abort. which carries its own trailing space, so "" reads
// "external pre-amplifier".
bool WantPreAmplifier(const std::string& which, const std::string& model) {
  bool wanted = true, first = true;
  while (wanted && !GetExternalPreAmplifierPresent_StKPanel()) {
    Beep_Alert();
    if (first) {
      wanted = YesNo_Alert(StrIn::C(("If you have an external " + which + "pre-amplifier:" + LF_Alert +
                                     "   calibrate it as well ? ")
                                        .c_str()),
                           true);
      first = false;
    } else {
      wanted = Choice_Alert(StrIn::C(("Please, connect the external " + which + "pre-amplifier to the " + model +
                                      " ! ")
                                         .c_str()),
                            StrIn::C(""), StrIn::C("Abort"), StrIn::C("Connected"), 3) == 3;
    }
  }
  return wanted;
}

}  // namespace

// Both hooks start at the local players and may be replaced, so that RunScript_PotCalib can run
// without the macro tools or files.
bool (*ExecuteString_PotCalib)(StrIn line) = PlayLine;
bool (*LoadMacroHeader_PotCalib)(StrIn name, IOHandle& file, bool& longNames) = LoadHeader;

// The length is taken before any change, and the two checks are independent. Example:
// "CalABCDE.STK" (12 characters) gets 'E' and 'X' at indexes 3 and 4, and with channel 'D' index 7
// becomes 'D': "CalEXCDD.STK". A name shorter than 5 is copied unchanged.
void PreAmplifierScriptName_PotCalib(StrIn name, char channel, StrOut result) {
  std::string n = S(name);
  const size_t len = n.size();
  if (len >= 9) {
    n[len - 9] = 'E';
    n[len - 8] = 'X';
  }
  if (channel != 0 && len >= 5) n[len - 5] = channel;
  Assign_Strings(result, StrIn::C(n.c_str()));
}

// Only the first 255 characters of the line are searched. The number after "CALIB-SKRIPT" and any
// spaces is read with Integer_Encode. A failed read or a missing marker leaves version 0. Any
// version but exactly 2 is alerted twice (log line and dialog) and gives FALSE.
bool ReadCalibrationVersion_PotCalib(StrIn name, IOHandle& file) {
  std::vector<char> line(65536);
  int32_t count = static_cast<int32_t>(line.size()) - 1;
  int32_t version = 0;
  if (ReadLine_IOBytes(file, count, line.data())) {
    line[static_cast<size_t>(count < 0 ? 0 : count > 255 ? 255 : count)] = 0;
    if (const char* k = std::strstr(line.data(), "CALIB-SKRIPT")) {
      const char* p = k + std::strlen("CALIB-SKRIPT");
      while (*p == ' ') ++p;
      int32_t v = 0;
      Integer_Encode(StrIn::C(p), v);
      version = v;
    }
  }
  if (version == 2) return true;
  const std::string text = "Script \"" + S(name) + "\": script version (" + std::to_string(version) +
                           ") not found or not = 2";
  AlertLine(text);
  OK_Alert(StrIn::C(text.c_str()));
  return false;
}

// The script is looked up as <common path>/Calib/<name>. After a successful open, the file is
// closed on every path out. A failed version check skips the loop, and so does the first line that
// fails to execute.
bool RunScript_PotCalib(StrIn name) {
  IOHandle file{};
  bool longNames = false;
  const std::string path = Join(Join(CommonPath(), "Calib"), S(name));
  if (!LoadMacroHeader_PotCalib(StrIn::C(path.c_str()), file, longNames)) {
    const std::string text = "Opening \"" + S(name) + "\"";
    AlertLine(text);
    IOError_Alert(StrIn::C(text.c_str()));
    return false;
  }
  bool ok = ReadCalibrationVersion_PotCalib(name, file);
  const bool debug = Front_PotWindow.debugOn != nullptr && Front_PotWindow.debugOn();
  // A line is cut at 255 characters; the buffer is large enough that the
  // rest of a long line is not taken for a line of its own.
  std::vector<char> buffer(65536);
  while (ok) {
    int32_t count = static_cast<int32_t>(buffer.size()) - 1;
    if (!ReadLine_IOBytes(file, count, buffer.data())) {
      // A read failure with Result_IOBase -39 ends the loop without an error; any other result is
      // reported and fails the run.
      if (Result_IOBase != -39) {
        char message[256];
        Message_IOFiles(Result_IOBase, message);
        AlertLine(std::string("File error: ") + message);
        ok = false;
      }
      break;
    }
    char line[256];
    // The count is clamped to 0..255 so that the copy and its terminator fit the 256-byte line.
    const int32_t n = count < 0 ? 0 : count > 255 ? 255 : count;
    std::memcpy(line, buffer.data(), static_cast<size_t>(n));
    line[n] = 0;
    if (line[0] == 0 || line[0] == ';') continue;
    if (longNames) ReplaceNameByID_MacrosTools(line, false);
    if (debug) Line(std::string("Command: ") + line);
    if (!ExecuteString_PotCalib(StrIn::C(line))) {
      AlertLine("   -> Script error");
      ok = false;
    }
  }
  Close_IOBytes(file);
  return ok;
}

// Returns FALSE before calibrating is touched when the cable question is declined or the amplifier
// cannot be brought up (status 0 even after a reset and holding-potential refresh). calibError is
// cleared before each script, and a script counts as failed when the flag is set during it. disk
// and ring start TRUE, so a skipped pre-amplifier part does not fail the result. Hardware option
// bit 16 gates both pre-amplifier parts. With two channels, the active amplifier is switched to 1
// before the RING part. The cable-removal question, the amplifier reset and the clearing of
// calibrating happen whatever the outcome.
bool StatoK_PotCalib(bool& calibError, bool& calibrating) {
  const std::string common = CommonPath();
  SetDirectory_IOFiles(StrIn::C(Join(common, "Calib").c_str()));
  struct Back {
    std::string path;
    ~Back() { SetDirectory_IOFiles(StrIn::C(path.c_str())); }
  } back{common};
  char model[64];
  VersionToName_StKPanel(State_StatoTypes.BoardVersion, model);
  const std::string m = model;
  char script[33];
  Assign_Strings(script, StrIn::C(("Cal" + m + ".STK").c_str()));
  const std::string question = "Calibrate the " + m + " ?" + LF_Alert +
                               "Connect input \"Reference 1 Electrode\" to input \"Working Electrode\" with a BNC cable:";
  if (Choice_Alert(StrIn::C(question.c_str()), StrIn::C(""), StrIn::C("Abort"), StrIn::C("Connected"), 3) != 3)
    return false;
  if (Measure_PotDebugStatoK.status() == 0) {
    const bool reset = ResetAmplifier_PotDialog(true);
    if (Services_PotDialog.setVHold) Services_PotDialog.setVHold();
    if (!reset || Measure_PotDebugStatoK.status() == 0) {
      Beep_Alert();
      OK_Alert(StrIn::C("Amplifier cannot be initialized."));
      return false;
    }
  }
  calibError = false;
  calibrating = true;
  WriteLn_Hooks();
  WriteLn_Hooks();
  char serial[9];
  // "%.8s" copies at most 8 characters, so a serial number field without a terminator still fits
  // the 9-byte buffer.
  std::snprintf(serial, sizeof serial, "%.8s", Scale_StKScale.SerialNumber);
  Line("Calibrating " + m + "; Serial No: " + serial + " - " + std::string(1, Scale_StKScale.BoardVersion) + " ... ");
  bool instrument = RunScript_PotCalib(script) && !calibError;
  Line(std::string("Calibration of potentiostat ") + (instrument ? "SUCCESSFUL. " : "FAILED. "));
  const bool dual = State_StatoTypes.DualChannel;
  bool disk = true, ring = true;
  if (instrument && (State_StatoTypes.K.HardwareOptions & 16) != 0 &&
      WantPreAmplifier(dual ? "DISK " : "", m)) {
    char name[33];
    PreAmplifierScriptName_PotCalib(script, dual ? 'D' : 0, name);
    Line(std::string("Calibrating external ") + (dual ? "DISK " : "") + "pre-amplifier ... ");
    calibError = false;
    calibrating = true;
    disk = RunScript_PotCalib(name) && !calibError;
    Line(std::string("Calibration of external pre-amplifier ") + (disk ? "SUCCESSFUL. " : "FAILED. "));
  }
  if (instrument && dual) {
    SetActiveAmpl_PotDialog(1);
    Beep_Alert();
    if ((State_StatoTypes.K.HardwareOptions & 16) != 0 && WantPreAmplifier("RING ", m)) {
      WriteString_Hooks("Calibrating external RING pre-amplifier ... ");
      char name[33];
      PreAmplifierScriptName_PotCalib(script, 'R', name);
      calibError = false;
      calibrating = true;
      ring = RunScript_PotCalib(name) && !calibError;
      Line(std::string("Calibration of external pre-amplifier ") + (ring ? "SUCCESSFUL. " : "FAILED. "));
    }
  }
  // The directory returns to the common path before the scale file is offered for saving; the
  // guard sets it again at return.
  SetDirectory_IOFiles(StrIn::C(common.c_str()));
  Beep_Alert();
  std::string message;
  if (instrument && disk && ring) {
    ToAltDate_RealTime(GetTime_RealTime(), Scale_StKScale.CalibrationDate, false, false);
    AskAndSaveScaleFile_PotFiles(true);
    message = "Calibration SUCCESSFUL. ";
  } else {
    message = "Calibration FAILED. ";
  }
  Choice_Alert(StrIn::C((message + LF_Alert +
                         "Now remove the BNC cable between input \"Reference 1\" and \"Working Electrode\":")
                            .c_str()),
               StrIn::C(""), StrIn::C(""), StrIn::C("Removed"), 3);
  ResetAmplifier_PotDialog(true);
  if (Services_PotDialog.setVHold) Services_PotDialog.setVHold();
  WriteLn_Hooks();
  calibrating = false;
  return instrument && disk && ring;
}
