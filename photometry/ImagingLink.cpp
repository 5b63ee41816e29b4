/*
 * Launches the external imaging application or the documentation camera application, keeps the
 * link to it alive, and sends it command lines. A start launches the program and sets the link
 * mode to 1. PeriodicTask_Photometry then acts once per poll period: it sends version requests and
 * moves between link running (2) and link broken (3) according to batch control's timeout, and
 * while no acquisition runs it also drives reloads and pending ROI processing. A too-old major
 * version shuts the link down in ImarelCheckVersion_Photometry, and a terminated application leads
 * to ImagingTerminated_Photometry's restart, stop or quit choice. Camera commands from
 * documentation events and the selected imaging target each go out as one line through
 * SendLine_Photometry.
 */
#include "photometry/ImagingLink.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "batch/QZCommIO.h"
#include "config_window/SetupHandlers.h"
#include "core/ClockGuard.h"
#include "core/IOBase.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "photometry/ImagingReload.h"
#include "photometry/ImagingRoi.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"
#include "platform/PFileNames.h"

// Set to 1 by a start, moved between 2 and 3 by the periodic task, and reset to 0 by a too-old
// version.
uint8_t ImagingCommMode_Photometry = 0;
double ImagingReadTime_Photometry = 0;
// Defaults to a function that does nothing, so calling it is valid even when nothing has been
// assigned.
void (*QuitRequest_Photometry)() = [] {};

namespace {

// Interval between periodic-task actions, in GetTime_RealTime's units.
constexpr double kPollPeriod = 10.0;

bool Acquiring() { return State_StimBase.Acquiring; }

// The launch of "<name>.app" from the program's folder; on failure the
// user stops the extension (TRUE) or, at start-up, quits (FALSE).
bool Launch(const char* name, bool startup, const char* stopButton, void (*deactivate)()) {
  // The ".app" name is expanded against the program's folder; if expansion yields nothing, the
  // bare name is used.
  std::string path = std::string(name) + ".app";
  char full[256] = "";
  ExtendFileName_IOBase(StrIn::C(path.c_str()), StrOut(full));
  if (full[0] == 0) std::snprintf(full, sizeof full, "%s", path.c_str());
  if (ApplicationStart(StrIn::C(full), StrIn::C(""), true)) {
    EnableBatchCommMode_SetupDialog(false);
    return true;
  }
  std::string message = std::string("Application \"") + full + "\" failed to start.";
  int16_t choice;
  if (startup) {
    message += "\n\nDo you want to stop imaging extension or quit?";
    choice = Choice_Alert(StrIn::C(message.c_str()), "Quit", StrIn::C(stopButton), "", 0);
    // At start-up, choice 2 is the stop button; Quit returns false so the caller can abort
    // start-up.
    if (choice != 2) return false;
  } else {
    Choice_Alert(StrIn::C(message.c_str()), StrIn::C(stopButton), "", "", 0);
  }
  // The stop path and the later-start path both end here: the extension is deactivated and true is
  // returned, so the caller carries on without it.
  deactivate();
  return true;
}

void Started() {
  // Schedules the first version request one poll period ahead.
  ImagingReadTime_Photometry = GetTime_RealTime() + kPollPeriod;
  ImagingCommMode_Photometry = 1;
}

void StopImaging() { DeactivateImaging_SetupDialog(); }

std::string Fixed(double value, int32_t width, int32_t decimals) {
  char text[64];
  // Non-finite values are written as 0; e.g. width 8 and 3 decimals turn 0.01 into "   0.010".
  std::snprintf(text, sizeof text, "%*.*f", int(width), int(decimals), std::isfinite(value) ? value : 0.0);
  return text;
}
std::string Int(int32_t value, int32_t width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*d", int(width), int(value));
  return text;
}

// A camera command: only with a camera mode on and no acquisition running.
void Camera(const std::string& line) {
  // A blocked line is dropped, not queued.
  if (!CameraModeOn_Photometry() || Acquiring()) return;
  SendLine_Photometry(line.c_str(), true);
}

}  // namespace

bool ImagingOn_Photometry() { return Settings_Setup.ImagingKind != 0; }
bool CameraModeOn_Photometry() { return ImagingOn_Photometry() || Settings_Setup.Vistrel; }

void ReadDebugMode_Photometry() {
  if (!Exists_TellTaleFile("ImagingDebug.On")) {
    ImagingDebug_Photometry = 0;
    return;
  }
  // After rounding, any value other than 2 or 3 (0 included) gives level 1 when the file exists;
  // e.g. 2.4 gives 2 and 5 gives 1.
  const double n = std::round(Number_TellTaleFile("ImagingDebug.On"));
  ImagingDebug_Photometry = n == 2 ? 2 : n == 3 ? 3 : 1;
}

void SendLine_Photometry(const char* text, bool replace) {
  WriteToOutFile_QZCommIO(StrIn::C(text), replace, targetConnection_QZComm);
}

void DataFileBaseName_Photometry(StrOut name) {
  Clear_Strings(name);
  const FileTrees& t = CurrTree_TreeTools;
  if (!t.DataFile.isOpen) return;
  // FileName is a fixed buffer, so strnlen bounds it; e.g. "/data/Exp1.dat" ends up as "Exp1".
  std::string file(t.FileName, strnlen(t.FileName, sizeof t.FileName));
  const size_t slash = file.find_last_of('/');
  if (slash != std::string::npos) file.erase(0, slash + 1);
  const size_t dot = file.find_last_of('.');
  // Requiring dot > 0 keeps a name such as ".dat" whole instead of emptying it.
  if (dot != std::string::npos && dot > 0) file.erase(dot);
  // The imaging application names its files after the data file as it
  // stands on disk.
  Assign_Strings(name, StrIn::C(ToUTF8Name_PFileNames(file).c_str()));
}

bool ImagingStart_Photometry(bool startup) {
  // With imaging off, this returns success without doing anything, so callers need not check the
  // setting first.
  if (!ImagingOn_Photometry()) return true;
  ReadDebugMode_Photometry();
  if (!CreateTempBuffer_55(1024)) {
    OK_Alert("Cannot start Imaging: buffer allocation failed");
    return false;
  }
  char name[256] = "Imarel";
  // The tell-tale file's first line replaces the default name; an empty name skips the launch but
  // still starts the version polling.
  if (Exists_TellTaleFile("ImagingName.On")) FirstLine_TellTaleFile("ImagingName.On", StrOut(name));
  if (name[0] != 0 && !Launch(name, startup, "Stop Imaging", StopImaging)) return false;
  // Checked again after the launch, so polling starts only if imaging is still on at that point.
  if (ImagingOn_Photometry()) Started();
  return true;
}

bool VistrelStart_Photometry(bool startup) {
  if (!Settings_Setup.Vistrel) return true;
  if (!Launch("Vistrel", startup, "Stop Vistrel", DeactivateVistrel_SetupDialog)) return false;
  if (Settings_Setup.Vistrel) Started();
  return true;
}

void ImagingTerminated_Photometry() {
  if (!ImagingOn_Photometry()) return;
  int16_t choice =
      Choice_Alert("Imaging program terminated. Do you want:", "Quit", "Stop Imaging", "Restart Imaging", 0);
  // A successful Restart (3) becomes 0 and leaves imaging running; a failed one asks again with
  // only Quit and Stop.
  if (choice == 3) {
    if (ImagingStart_Photometry(false)) {
      choice = 0;
    } else {
      choice = Choice_Alert("Imaging failed to restart. Do you want:", "Quit", "Stop Imaging", "", 0);
    }
  }
  // Quit requests the shutdown and also stops imaging; every outcome clears pending ROI work.
  if (choice == 1) {
    QuitRequest_Photometry();
    StopImaging();
  } else if (choice == 2) {
    StopImaging();
  }
  Roi_Photometry.Pending = 0;
}

void ImagingGetVersion_Photometry(int32_t& major, int32_t& minor) {
  // The fixed version this program reports to the imaging application.
  major = 1;
  minor = 9;
}

void ImarelCheckVersion_Photometry(int32_t major, int32_t minor) {
  // Only the major number is compared; any major of 1 or more passes.
  if (major >= 1) return;
  const std::string text = "Imarel Version: " + std::to_string(major) + "x" + std::to_string(minor) +
                           " is too old. Required is at least 1x9.";
  WriteAlertLine_TermIO(StrIn::C(text.c_str()));
  OK_Alert(StrIn::C(text.c_str()));
  // The photometry module's shutdown: the link ends, nothing waits.
  ImagingCommMode_Photometry = 0;
  Roi_Photometry.Pending = 0;
  Settings_Setup.ImagingKind = 0;
}

void PeriodicTask_Photometry() {
  if (!ImagingOn_Photometry()) return;
  if (!Acquiring()) {
    if (ReloadActive_Photometry()) {
      // Reloads come before pending ROI data; a failed processing step drops all pending work, so
      // it is not retried on every tick.
      ProcessReloadOperation_133();
    } else if (Roi_Photometry.Pending > 0 && !Roi_Photometry.Offline) {
      if (!ImagingProcessData_Photometry(false)) Roi_Photometry.Pending = 0;
    }
  } else if (ImagingDebug_Photometry > 1) {
    AddLiveDebugData_Photometry();
  }
  const double now = GetTime_RealTime();
  // The Control window's resync may move the clock back: a next action
  // further ahead than its period is due now.
  if (!Due_ClockGuard(now, ImagingReadTime_Photometry, kPollPeriod)) return;
  // In state 1 the first version request goes out and the state moves to 2. In state 2 a batch
  // timeout logs a breakdown and moves to 3; otherwise, at debug level 0 with no poll in progress,
  // another version request keeps the link alive. State 3 returns to 2 once the timeout clears.
  switch (ImagingCommMode_Photometry) {
    case 1:
      ImagingCommMode_Photometry = 2;
      SendLine_Photometry("ImagingGetVersion", true);
      break;
    case 2:
      if (GetTimeout_BatchComm()) {
        WriteAlertLine_TermIO("Imaging: communication breakdown! ");
        ImagingCommMode_Photometry = 3;
      } else if (!GetPolling_BatchComm() && ImagingDebug_Photometry == 0) {
        SendLine_Photometry("ImagingGetVersion", true);
      }
      break;
    case 3:
      if (!GetTimeout_BatchComm()) ImagingCommMode_Photometry = 2;
      break;
    default: break;
  }
  // The next action comes one poll period after now in every state; e.g. now 100 gives 110.
  ImagingReadTime_Photometry = now + kPollPeriod;
}

bool ExecuteDocuEvent_Photometry(ProtocolEvent* event) {
  if (!event) return false;
  // Exposure, binning and frame rate are sent only when the event marks them as given.
  const VistrelParams& p = Params_ProtBase<VistrelParams>(event);
  if (p.exposureGiven) Camera("ImagingSetExposure " + Fixed(p.exposure, 8, 3));
  if (p.binningGiven) Camera("ImagingSetBinning " + Int(p.binning, 3));
  // Built up front, but sent only for actions 1 and 4 when a file format is given; e.g. format 2
  // gives "ImagingSetSnapFormat   2".
  const std::string format = "ImagingSetSnapFormat " + Int(p.fileFormat, 3);
  switch (p.action) {
    case 1:
      if (p.fileFormatGiven) Camera(format);
      Camera("ImagingSnapshot ");
      break;
    case 2: Camera("ImagingStartLive "); break;
    case 3: Camera("ImagingStopLive "); break;
    case 4:
      if (p.fileFormatGiven) Camera(format);
      Camera("ImagingStartTrgSnap ");
      break;
    case 5: Camera("ImagingStopTrgSnap "); break;
    case 6:
      if (p.frameRateGiven) Camera("ImagingSetFps " + Fixed(p.frameRate, 8, 3));
      Camera("ImagingStartVideo ");
      break;
    case 7: Camera("ImagingStopVideo "); break;
    default: break;
  }
  // Returns true for any event, including unknown actions and lines Camera dropped; only a null
  // event gives false.
  return true;
}

void ImagingTargetSelected_Photometry(TraceRecord* trace, double time) {
  if (!CameraModeOn_Photometry()) return;
  const TreeSelection& s = CurrTree_TreeTools.Selection;
  // A group, series and sequence must be selected; the sweep is optional, and without one frame 0
  // is sent.
  if (!s.Group || !s.Series || !s.Stim) return;
  StimChannel* camera = nullptr;
  int32_t index = 0;
  if (!GetTargetDASource_PhotometryPgf(s.Stim, CameraBit_PhotometryPgf, camera, index)) return;
  double cycle = 0;
  // A zero, negative or NaN cycle length stops here, before any division.
  if (!GetCycleLength_PhotometryPgf(s.Stim, camera, false, cycle) || !(cycle > 0)) return;
  int64_t frame = 0;
  if (s.Sweep) {
    const int64_t frames = GetFramesPerCycle_PhotometryPgf(s.Stim, camera);
    // Whole cycles within the sweep, capped at 1e9 so the int64 conversion cannot overflow. E.g. 2
    // frames per cycle, cycle 0.5, time 1.2, 10 cycles per sweep and sweep 3 give 2 × (2 + 10 × 2)
    // = 44.
    const double elapsed = std::isfinite(time) && time > 0 ? std::trunc(time / cycle) : 0.0;
    frame = frames * (int64_t(std::min(elapsed, 1.0e9)) +
                      int64_t(GetCyclesPerSweep_74(camera)) * (int64_t(s.Sweep->SweepCount) - 1));
    if (trace && IsImagingTrace_Photometry(trace)) {
      // For imaging traces, k is added to the frame only when k is 1 or 2.
      const int32_t k = (trace->SourceChannel - 31) % 5;
      if (k == 1 || k == 2) frame += k;
    }
  }
  char name[256] = "";
  DataFileBaseName_Photometry(StrOut(name));
  const std::string line = "ImagingTargetSelected " + std::to_string(frame) + ", " +
                           std::to_string(s.Group->GroupCount) + ", " + std::to_string(s.Series->SeriesCount) +
                           ", \"" + name + "\"";
  // With replace on, an older target line still waiting is dropped, so only the latest selection
  // goes out.
  SendLine_Photometry(line.c_str(), true);
}
