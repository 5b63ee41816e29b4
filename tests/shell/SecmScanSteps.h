// The Scan window's kinds of scan as a user starts and stops them, as steps
// of a whole-program script: shared by the runs in demo mode and with the
// simulated microscope.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "secm/control/SECMMotors.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/secm_scan/ScanProgramFixture.h"

namespace secm_steps {

// A count field of a window typed, as the window takes it.
inline void TypeCount(DialogRecord& d, int32_t i, int32_t value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longInt = value;
  PlaybackItem_ModDialog(&d, r, true);
}

inline bool Quiet() {
  return ScanFlag_SECMScan() == 0 && !RelaxPiezoIsRunning_SECMGlobal && !motor_IsMoving_SECMGlobal();
}

inline std::string Position() {
  using scan_program::Num;
  // Rounded to 0.01 µm; + 0.0 keeps a negative zero from showing its sign.
  return Num(std::round(100.0 * motor_get_pos_SECMGlobal(4)) / 100.0 + 0.0) + " " +
         Num(std::round(100.0 * motor_get_pos_SECMGlobal(5)) / 100.0 + 0.0) + " " +
         Num(std::round(100.0 * piezo_get_z_pos_SECMGlobal()) / 100.0 + 0.0);
}

// Every kind of scan of the Scan window. In demo mode the tip down waits
// for a surface the demo never reports and runs for a minute (passes of
// 0.05 s) before the Stop; the others, whose motors arrive at once in the
// demo, are stopped on the first pass after their start. A kind that needs
// what the demo folder lacks (an HP-GL template, a protocol for the grid
// points, Z tracking on) does not start there.
struct ScanKind {
  uint8_t mode;
  const char* name;
  int32_t passes;
  bool starts, series;  // in demo mode: runs when stopped; has made its series by then
};
constexpr ScanKind kScanKinds[] = {
    {1, "tip down", 1200, true, true},
    {11, "pull up", 1, true, true},
    {2, "2D", 1, true, true},
    {3, "depth", 1, true, true},
    {4, "3D", 1, true, true},
    {5, "matrix", 1, false, false},
    {6, "template", 1, false, false},
    // The constant-distance scans approach first: no series yet.
    {7, "const dist 3D", 1, true, false},
    {8, "const dist matrix", 1, false, false},
    {13, "fast 3D", 1, true, true},
    {14, "fast matrix", 1, false, false},
    {15, "fast const dist 3D", 1, true, false},
    {16, "fast const dist matrix", 1, false, false},
    // Needs Z tracking switched on in the Constant Distance Modes window.
    {17, "surface tracked 3D", 1, false, false},
};

// One scan of the table, the Scan window in front: chosen, typed, started,
// run for `passes` passes of the main loop on the fake clock, and stopped
// with the Stop button while it runs. Noted: "<name> before <position>",
// "<name> running <0|1>", "<name> a pass after the stop <flag> start <0|1>"
// (the periodic task has run once since the Stop) and, once quiet,
// "<name> stopped <flag> acquiring .. start .. stop .. controls .. at <position>".
inline void AddStoppedScan(std::vector<Step>& steps, const ScanKind& s, int32_t passes) {
  static int32_t done = 0;
  steps.push_back([s] {
    PickEntry(Dialog_SECMScan, ScanMode_SECMScanItem, int16_t(Map_ScanMode_To_ScanMenu(s.mode)));
    return true;
  });
  steps.push_back([s] {
    TypeValue(Dialog_SECMScan, Width_SECMScan, 20.0);
    TypeCount(Dialog_SECMScan, XSamples_SECMScan, 5);
    TypeValue(Dialog_SECMScan, Height_SECMScan, 20.0);
    TypeCount(Dialog_SECMScan, YSamples_SECMScan, 3);
    Note(std::string(s.name) + " before " + Position());
    Toggle(Dialog_SECMScan, StartScan_SECMScanItem);
    done = 0;
    return true;
  });
  steps.push_back([s, passes] {
    AdvanceFakeClock(s.mode == 1 ? 0.05 : 0.01);
    if (++done < passes) return false;
    Note(std::string(s.name) + " running " + std::to_string(ScanFlag_SECMScan() != 0));
    if (ScanFlag_SECMScan() != 0) Press(Dialog_SECMScan, Stop_SECMScanItem);
    done = 0;
    return true;
  });
  steps.push_back([s] {
    Note(std::string(s.name) + " a pass after the stop " + std::to_string(ScanFlag_SECMScan()) + " start " +
         std::to_string(Controls_SECMScan.start));
    return true;
  });
  steps.push_back([s] {
    AdvanceFakeClock(0.01);
    if (!Quiet() && ++done < 20000) return false;
    const ScanControls& c = Controls_SECMScan;
    Note(std::string(s.name) + " stopped " + std::to_string(ScanFlag_SECMScan()) + " acquiring " +
         std::to_string(State_StimBase.Acquiring) + " start " + std::to_string(c.start) + " stop " +
         std::to_string(c.stopEnabled) + " controls " + std::to_string(c.enabled) + " at " + Position());
    return true;
  });
}
constexpr int32_t kStepsPerStoppedScan = 5;

}  // namespace secm_steps
