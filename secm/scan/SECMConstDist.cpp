/*
 * Drives the constant-distance area scan as a state machine that DoScan_SECMConstDist advances one
 * step per call by dispatching on ScanParam_SECMScan.ScanFlag. Each handler either returns while a
 * motor still moves or an approach still runs, or it issues the next move and sets the next flag.
 * All progress lives in ScanParam_SECMConstDist and is copied into the mode-7 record of
 * ModeParams_SECMScan after each change. A line's sweep is made once the probe reaches its YY, and
 * each point's three values are written into it. The line is stored when the next line starts or
 * the cycle ends. DoStartScan_SECMConstDist must run first; DoGotoStart_SECMConstDist starts a
 * separate return sequence.
 */
#include "secm/scan/SECMConstDist.h"

#include <cmath>
#include <string>

#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "window/TermIO.h"

// Reset by InitModule_SECMConstDist and again by TakeParameters at each scan start.
ConstDistScanParams ScanParam_SECMConstDist{};

namespace {

ConstDistScanParams& P() { return ScanParam_SECMConstDist; }
double HalfZRange() { return 0.5 * HW_SECMGlobal.ZPiezoRange; }
// pullUpDistance is scaled by 1e6 to µm, so a stored 5e-6 gives 5.
double PullUp() { return P().approach.pullUpDistance * 1e6; }  // µm
// Spacing between lines in YY: yWidth 100 with 5 lines gives 25. A single line gives 0, so the
// division never gets a zero divisor.
double LinePitch(const ConstDistScanParams& p) {
  return p.ySamples > 1 ? p.yWidth / double(p.ySamples - 1) : 0.0;
}

void Line(const char* text) { WriteLine_TermIO(StrIn::C(text)); }
// Used when a planned Z target would pass half the piezo range. The callers then skip that Z move
// and the scan goes on.
void Warn(const char* what) {
  Line((std::string("WARNING: desired position (\"") + what + "\") exceeds piezo range !!").c_str());
  Beep_Alert();
}

// The break value is taken afresh before each approach or protected move.
void RefreshApproach() {
  // The approach record is reloaded. If the reload gives a step size that is zero, negative or
  // NaN, the previous step is kept, because ApproachStep_SECMConstDist and the slope division both
  // depend on it.
  const double stepSize = P().approach.piezoStepSize;
  ConstDist_SECMScan.approach(P().approach);
  if (!(P().approach.piezoStepSize > 0.0)) P().approach.piezoStepSize = stepSize;
}

// Mirrors the progress into the shared mode-7 record, so readers of ModeParams_SECMScan see the
// current point, line and direction.
void Publish() {
  ScanModeParams& m = ModeParams_SECMScan[7];
  m.point = P().point;
  m.line = P().line;
  m.reversed = P().reverse;
  m.breakAfterDelta = P().approach.breakValue;
  m.pullUpDistance = P().approach.pullUpDistance;
  m.piezoStepSize = P().approach.piezoStepSize;
  m.measureInterval = P().approach.measureInterval;
  m.slopeDistance = P().approach.slopeDistance;
}

void StartProtectedMove() {
  // Only with collision prevention does a lateral move run under a real-time program armed with
  // the current break value.
  if (!P().collisionPrevention) return;
  RefreshApproach();
  Do_Init_RT_Parameters_SECMGlobal(0, 0.0, 0.0, 0.0, P().speed, P().approach.breakValue, 0.0, 0, P().codes[0], 0, 0,
                                   12);
}

void DoStartApproach() {
  ConstDistScanParams& p = P();
  // Emptied first, so the buffer read after the approach holds only this approach's triples.
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  if (DebugMode_SECMGlobal) {
    double first = 0.0, second = 0.0;
    SF_get_LockIn_SECMGlobal(first, second);
  }
  RefreshApproach();
  Do_Init_RT_Parameters_SECMGlobal(0, ApproachStep_SECMConstDist(p.approach.piezoStepSize), 0.0, 0.0,
                                   p.approach.measureInterval, p.approach.breakValue, 0.0,
                                   uint32_t(p.approach.flag), p.codes[0], 7, 8, 6);
}

void StartNew_Y();

void StartNewCycle() {
  ConstDistScanParams& p = P();
  // TakeParameters sets cycles to 1, so the second call, at the end of the first cycle, ends the
  // scan.
  if (p.cycle >= p.cycles) {
    DoStopScan_SECMConstDist();
    return;
  }
  p.point = 0;
  p.line = 0;
  p.xxTarget = p.xxStart;
  // From the second cycle on, the finished acquisition is ended and the probe is raised to full Z
  // before the lateral moves.
  if (p.cycle >= 1) {
    Stop_SECMAq();
    motor_lauf_SECMGlobal(3, HW_SECMGlobal.ZPiezoRange);
    Wait_SECMGlobal(0.5);
  }
  // A speed of zero or below (or NaN) starts the first line reversed.
  p.reverse = !(p.speed > 0.0);
  motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.DefaultSpeed);
  motor_lauf_SECMGlobal(4, p.xxStart);
  motor_lauf_SECMGlobal(5, p.yyStart);
  Wait_SECMGlobal(0.5);
  // With flag 4, WaitForCycleStartPos continues once the XX and YY moves end.
  ScanParam_SECMScan.ScanFlag = 4;
  ++p.cycle;
  Publish();
}

void WaitForCycleStartPos() {
  if (motor_IsMoving_SECMGlobal()) return;
  if (DebugMode_SECMGlobal) Line("WaitForCycleStartPos: Cycle StartPos reached");
  // Z goes to the set-up height and then up by the pull-up distance, so the first lateral move
  // runs above the surface.
  motor_lauf_SECMGlobal(3, P().zStart);
  motor_lauf_SECMGlobal(3, piezo_get_z_pos_SECMGlobal() + PullUp());
  Wait_SECMGlobal(0.5);
  StartNew_Y();
}

void StoreLine(int32_t sweep) {
  // Traces 1 to 3 match the three channels that MakeSweep sets.
  for (int32_t t = 1; t <= 3; ++t) WriteTraceToDisk_SECMAq(sweep, t);
}

void StartNew_Y() {
  ConstDistScanParams& p = P();
  // After the last line, that line is stored and StartNewCycle decides whether the scan ends.
  if (p.line >= p.ySamples) {
    StoreLine(p.line);
    StartNewCycle();
    return;
  }
  double start = p.xxStart;
  // Without alternation, each line starts at xxStart after Z is raised fully. With alternation,
  // the line starts at the end its direction begins from: positive speed with reverse set gives
  // xxStart + xWidth, which matches PointXX_SECMConstDist for point 0.
  if (!p.alternate) {
    motor_lauf_SECMGlobal(3, HW_SECMGlobal.ZPiezoRange);
  } else if (p.speed > 0.0) {
    start = p.reverse ? p.xxStart + p.xWidth : p.xxStart;
  } else {
    start = p.reverse ? p.xxStart : p.xxStart - p.xWidth;
  }
  motor_set_velocity_SECMGlobal(std::fabs(p.speed));
  motor_lauf_SECMGlobal(4, start);
  // The finished line is stored before the counter moves on to the next one.
  if (p.line >= 1) StoreLine(p.line);
  ++p.line;
  p.point = 0;
  Publish();
  UpdateStatistics_SECMAq();
  ScanParam_SECMScan.ScanFlag = 2;
}

void WaitForXStartPos() {
  if (motor_IsMoving_SECMGlobal()) return;
  ConstDistScanParams& p = P();
  p.yyTarget = p.yyStart + double(p.line - 1) * LinePitch(p);
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO(StrIn::C("GotoNewYYPos    : YY --> "));
    WriteRealFixed_TermIO(p.yyTarget, 20, 10);
    WriteLn_TermIO();
  }
  StartProtectedMove();
  motor_lauf_SECMGlobal(5, p.yyTarget);
  Wait_SECMGlobal(0.5);
  ScanParam_SECMScan.ScanFlag = 3;
}

// The scan's series at line 1, or the line's sweep after it.
bool MakeSweep() {
  ConstDistScanParams& p = P();
  if (p.line == 1) {
    ScanParam_SECMScan.ChannelCount = 3;
    std::string name = "C.D. ";
    std::string mode;
    ConstDist_SECMScan.operationText(mode);
    name += mode.substr(0, 31);
    Stimulation* sequence = BuildSequence_SECMAmpl(p.xWidth / 1000000.0 / double(p.xSamples - 1), p.ySamples, 3,
                                                   p.xSamples, p.codes[0], 7, 8, "ConstDist", name.c_str());
    if (ExecAndDelete_SECMAq(sequence, "m")) ConstDist_SECMScan.traceLabels(1);
    return true;
  }
  if (!CreateNextSweep_SECMAq(p.line, "m")) {
    WriteAlertLine_TermIO(StrIn::C("next sweep could not be created."));
    DoStopScan_SECMConstDist();
    return false;
  }
  ConstDist_SECMScan.traceLabels(p.line);
  return true;
}

void StartNew_X();

void WaitForYPos() {
  if (motor_IsMoving_SECMGlobal()) return;
  // Any real-time program left from the protected move is stopped before the probe is lowered and
  // the sweep is made.
  DoStopScanTask_SECMGlobal();
  motor_halt_SECMGlobal();
  // Without alternation, Z was raised fully for the return, so it is lowered back to the set-up
  // height first.
  if (!P().alternate) {
    motor_lauf_SECMGlobal(3, P().zStart);
    Wait_SECMGlobal(2.0);
  }
  if (DebugMode_SECMGlobal) {
    double first = 0.0, second = 0.0;
    SF_get_LockIn_SECMGlobal(first, second);
  }
  if (!MakeSweep()) return;
  StartNew_X();
}

void GotoNextXXPos() {
  ConstDistScanParams& p = P();
  p.xxTarget = PointXX_SECMConstDist(p, p.point);
  StartProtectedMove();
  motor_lauf_SECMGlobal(4, p.xxTarget);
  Wait_SECMGlobal(0.5);
  ScanParam_SECMScan.ScanFlag = 1;
}

void StartNew_X() {
  ConstDistScanParams& p = P();
  if (p.point < p.xSamples) {
    GotoNextXXPos();
    return;
  }
  // Alternating lines flip direction only after all of a line's points are done.
  if (p.alternate) p.reverse = !p.reverse;
  StartNew_Y();
}

void WaitForXPos() {
  if (motor_IsMoving_SECMGlobal()) return;
  if (P().collisionPrevention) DoStopScanTask_SECMGlobal();
  // The approach starts even after the warning; only the baseline delay is skipped.
  if (piezo_get_z_pos_SECMGlobal() + PullUp() > HalfZRange()) Warn("pullup");
  else Wait_SECMGlobal(P().approach.baselineDelay);
  DoStartApproach();
  ScanParam_SECMScan.ScanFlag = 8;
}

void WaitForApproachEnd() {
  ConstDistScanParams& p = P();
  const uint8_t state = SF_get_approach_state_SECMGlobal();
  // States 0 and 1 count as still running, so the handler returns and is called again on the next
  // tick.
  if (state == 0 || state == 1) {
    if (DebugMode_SECMGlobal) Line("WaitForApproachEnd: still waiting ... ");
    return;
  }
  if (state == 4) {
    Line("Scan aborted: Piezo out of range!");
    DoStopScan_SECMConstDist();
    return;
  }
  // Any other state counts as a finished approach: the probe stops at the surface, and z0 is read
  // there.
  DoStopScanTask_SECMGlobal();
  Wait_SECMGlobal(0.05);
  const double z0 = piezo_get_z_pos_SECMGlobal();
  if (z0 + p.distance > HalfZRange()) {
    Warn("distance");
  } else {
    motor_lauf_SECMGlobal(3, z0 + p.distance);
    Wait_SECMGlobal(p.approach.measureDelay);
  }
  double zm = 0.0, regulation = 0.0;
  SF_get_approach_data_SECMGlobal(zm, regulation);
  Update_SECM_State_SECMGlobal();
  const double signal = analog_read_volt_SECMGlobal(1);
  Wait_SECMGlobal(0.2);
  // Measured from where the probe now stands. After drawing back by distance, this is z0 +
  // distance + pullUp − distance = z0 + pullUp, so the total rise from the surface is the pull-up
  // distance.
  const double target = piezo_get_z_pos_SECMGlobal() + PullUp() - p.distance;
  if (target > HalfZRange()) {
    Warn("pullup");
  } else {
    motor_lauf_SECMGlobal(3, target);
    Wait_SECMGlobal(0.5);
  }
  // The z slope from the first triple the approach left.
  double slope = std::nan("");
  int32_t free = 0, waiting = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, free, waiting);
  if (waiting > 0) {
    // Each triple is three floats, 12 bytes. slope stays NaN when no full triple arrived.
    const int32_t bytes =
        get_data_buffer_SECMGlobal(waiting, BufferValue_SECMScan, int32_t(sizeof BufferValue_SECMScan));
    if (bytes >= 12) slope = scale_RT_value_SECMGlobal(BufferValue_SECMScan[0][2], p.regulationInput) /
                             p.approach.piezoStepSize;
    if (DebugMode_SECMGlobal)
      for (int32_t i = 0; i < bytes / 12; ++i) {
        for (int32_t k = 0; k < 3; ++k) {
          if (k > 0) WriteString_TermIO(StrIn::C(", "));
          WriteRealFixed_TermIO(BufferValue_SECMScan[i][k], 20, 10);
        }
        WriteLn_TermIO();
      }
  }
  // Reversed points fill the trace from its end. With 5 points, point 0 of a reversed line goes to
  // index 4, so in every direction case index 0 holds the line's lowest XX.
  const int32_t at = p.reverse ? p.xSamples - p.point - 1 : p.point;
  // Trace 1 gets the signal from analog input 1, trace 2 the height from the approach data, and
  // trace 3 the slope.
  const double values[3] = {signal, StoredHeight_SECMConstDist(zm), slope};
  for (int32_t t = 0; t < 3; ++t)
    if (!WriteToTrace_SECMAq(values[t], p.line, t + 1, at)) {
      DoStopScan_SECMConstDist();
      return;
    }
  DisplaySweep_SECMAq();
  // The point advances only after all three writes succeed.
  ++p.point;
  Publish();
  StartNew_X();
}

// The go-back's own approach at the start position.
void DoGotoStartXY() {
  // Moves YY and then XX at the default speed; flag 17 waits for both to stop.
  motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.DefaultSpeed);
  motor_lauf_SECMGlobal(5, P().yyStart);
  motor_lauf_SECMGlobal(4, P().xxStart);
  Wait_SECMGlobal(0.5);
  ScanParam_SECMScan.ScanFlag = 17;
}

void WaitForXYGoBack() {
  if (motor_IsMoving_SECMGlobal()) return;
  DoStartApproach();
  ScanParam_SECMScan.ScanFlag = 19;
}

void WaitForGoBackApproachEnd() {
  const uint8_t state = SF_get_approach_state_SECMGlobal();
  if (state == 0 || state == 1) return;
  if (state == 4) {
    Line("Scan aborted: Piezo out of range!");
    DoStopScan_SECMConstDist();
    return;
  }
  DoStopScanTask_SECMGlobal();
  const double z = piezo_get_z_pos_SECMGlobal();
  // After the go-back approach, the probe is pulled up by the pull-up distance. It is left at the
  // surface with a warning when that rise would pass half the range.
  if (z + PullUp() > HalfZRange()) {
    Warn("PullUpDistance");
  } else {
    motor_lauf_SECMGlobal(3, z + PullUp());
    Wait_SECMGlobal(P().approach.measureDelay);
  }
  InitialStartReached_SECMScan();
}

void TakeParameters() {
  const ScanModeParams& m = ModeParams_SECMScan[7];
  ConstDistScanParams& p = P();
  // Reset first, so no cycle, line or reverse from an earlier scan survives.
  p = ConstDistScanParams{};
  p.regulationInput = ScanParam_SECMScan.CDRegulationInput;
  ConstDist_SECMScan.approach(p.approach);
  p.distance = m.cdDistance;
  p.xWidth = m.xWidth;
  p.yWidth = m.yWidth;
  p.speed = m.speed;
  p.yResolution = m.yResolution;
  p.zStart = m.zStart;
  p.xxStart = m.xxStart;
  p.yyStart = m.yyStart;
  p.zzStart = m.zzStart;
  p.xxTarget = m.xxStart;
  p.xSamples = m.xSamples;
  p.ySamples = m.ySamples;
  p.cycles = 1;
  p.alternate = m.alternate;
  p.collisionPrevention = m.collisionPrevention;
  for (int32_t i = 0; i < 3; ++i) p.codes[i] = m.codes[i];
}

}  // namespace

double PointXX_SECMConstDist(const ConstDistScanParams& p, int32_t k) {
  // With alternation, positive speed, xxStart 0, xWidth 100 and 5 points, the step is 25 and point
  // 1 lies at 25 forward or 75 reversed. With negative speed the line spans xxStart − xWidth to
  // xxStart.
  const double step = p.xSamples > 1 ? p.xWidth / double(p.xSamples - 1) : 0.0;
  const double along = double(k) * step, s = p.xxStart, w = p.xWidth;
  if (!p.alternate) return p.reverse ? s - along : s + along;
  if (p.speed > 0.0) return p.reverse ? s + w - along : s + along;
  return p.reverse ? s - along : s - w + along;
}

double ApproachStep_SECMConstDist(double piezoStepSize) {
  const SECMHardware& h = HW_SECMGlobal;
  // A range of zero or below is taken as 1. For example, a 10 V span over range 100 with step 1e-8
  // and a positive direction gives 10/100·1e6·(−0.01) = −1000.
  const double range = h.ZPiezoRange > 0.0 ? h.ZPiezoRange : 1.0;
  const double sign = h.PiezoDirZ < 0 ? -1.0 : 1.0;
  return (h.ZPiezoVoltMax - h.ZPiezoVoltMin) / range * 1000000.0 * (-piezoStepSize * 1000000.0 * sign);
}

// A zero height is replaced by 0.0001, so the stored value is never exactly zero.
double StoredHeight_SECMConstDist(double zm) { return (zm == 0.0 ? 0.0001 : zm) * 0.000001; }

void InitModule_SECMConstDist() { ScanParam_SECMConstDist = ConstDistScanParams{}; }

bool DoStartScan_SECMConstDist() {
  TakeParameters();
  // The point step divides by the points per line less one.
  if (P().xSamples < 2) {
    OK_Alert(StrIn::C("A scan needs at least 2 samples per line and 2 lines."));
    StopScan_SECMScan();
    return false;
  }
  Publish();
  Line("--> Constant Distance 3D Scan started ");
  StartNewCycle();
  return ScanParam_SECMScan.ScanFlag != 0;
}

void DoScan_SECMConstDist() {
  // State is refreshed on every tick before the handler for the current flag runs.
  Update_SECM_State_SECMGlobal();
  switch (ScanParam_SECMScan.ScanFlag) {
    case 1: WaitForXPos(); break;
    case 2: WaitForXStartPos(); break;
    case 3: WaitForYPos(); break;
    case 4: WaitForCycleStartPos(); break;
    case 8: WaitForApproachEnd(); break;
    case 15: DoGotoStartXY(); break;
    case 17: WaitForXYGoBack(); break;
    // Flag 18 does nothing in this mode.
    case 18: break;
    case 19: WaitForGoBackApproachEnd(); break;
    default:
      WriteString_TermIO(StrIn::C("Const. Dist: 3D Scan unknown scan flag:"));
      WriteInt_TermIO(ScanParam_SECMScan.ScanFlag, 10);
      WriteLn_TermIO();
      break;
  }
}

void DoStopScan_SECMConstDist() {
  // The flag is cleared before the shared stop, so the dispatcher has no handler left to run.
  ScanParam_SECMScan.ScanFlag = 0;
  StopScan_SECMScan();
}

void DoGotoStart_SECMConstDist() {
  // Z is relaxed from its last recorded position to 1 below half the range, and then flag 15
  // starts the XY return.
  const double end = HalfZRange() - 1.0;
  piezo_z_relax_SECMGlobal(end - motor_zpos_SECMGlobal, end, 25.0, false);
  ScanParam_SECMScan.ScanFlag = 15;
}
