/*
 * Runs the constant-distance matrix scans of modes 8 and 16 as one state machine, with the bool
 * fast choosing the parameter record, the axes and the waits. Start copies the mode's stored
 * settings into the record, lifts the probe and begins a cycle. Step is then called repeatedly and
 * dispatches on ScanParam_SECMScan.ScanFlag: each state either returns while a motor, approach or
 * protocol is still busy, or does its move and sets the next flag. Rows advance through StartNew_Y
 * and points through StartNew_X, and every point passes through approach, draw-back, protocol and
 * pull-up. Publish mirrors the indices and settings into the mode's ModeParams_SECMScan entry
 * after each change.
 */
#include "secm/scan/SECM_SF_Matrix.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMApproachSteps.h"
#include "secm/scan/SECMFast_CD_Matrix.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

ConstDistMatrixParams ScanParam_SECM_SF_Matrix{};
ConstDistMatrixParams ScanParam_SECMFast_CD_Matrix{};

namespace cd_matrix_scan {
namespace {

// Every helper takes fast and works on the record chosen here, so the two scans never share
// indices or targets.
ConstDistMatrixParams& P(bool fast) { return fast ? ScanParam_SECMFast_CD_Matrix : ScanParam_SECM_SF_Matrix; }
// These scan-mode numbers index ModeParams_SECMScan and are checked again in NotifyEnd.
uint8_t Mode(bool fast) { return fast ? 16 : 8; }
int32_t XAxis(bool fast) { return fast ? 1 : 4; }
int32_t YAxis(bool fast) { return fast ? 2 : 5; }
// Y step between rows. For example, a yWidth of 100 with 5 rows gives 25. A single row gets 0, so
// that only startY is used.
double RowPitch(const ConstDistMatrixParams& p) { return p.ySamples > 1 ? p.yWidth / double(p.ySamples - 1) : 0.0; }
bool Debug() { return DebugMode_SECMGlobal; }
void Line(const char* text) { WriteLine_TermIO(StrIn::C(text)); }
void DebugLine(const char* text) {
  if (Debug()) Line(text);
}
void DebugValue(const char* text, double value) {
  if (!Debug()) return;
  WriteString_TermIO(StrIn::C(text));
  WriteRealFixed_TermIO(value, 10, 3);
  WriteLn_TermIO();
}

void RestartDemoTimer() {
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal += Get_timer_SECMGlobal();
}

// The default motor speed; a reply without a number keeps the setting.
void SetDefaultSpeed() {
  const double accepted = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.DefaultSpeed);
  if (LastSpeedRead_SECMGlobal && std::isfinite(accepted)) SECMSettings_SECMGlobal.DefaultSpeed = accepted;
}

// The stored scan record takes the point, the row and the approach from
// the mode's record.
void Publish(bool fast) {
  const ConstDistMatrixParams& p = P(fast);
  ScanModeParams& m = ModeParams_SECMScan[Mode(fast)];
  m.point = p.xIndex;
  m.line = p.yIndex;
  m.reversed = p.reverse;
  m.alternate = p.alternate;
  m.xWidth = p.xWidth;
  m.xSamples = p.xSamples;
  m.yResolution = p.yResolution;
  m.cdDistance = p.distance;
  m.collisionPrevention = p.collisionPrevention;
  m.breakAfterDelta = p.approach.breakValue;
  m.pullUpDistance = p.approach.pullUpDistance;
  m.piezoStepSize = p.approach.piezoStepSize;
  m.measureInterval = p.approach.measureInterval;
  m.slopeDistance = p.approach.slopeDistance;
}

// Only the slow scan, and only with collision prevention turned on, starts the protection program.
// The wait states stop it through DoStopScanTask_SECMGlobal once the motor has stopped.
void StartCollisionPrevention(bool fast) {
  ConstDistMatrixParams& p = P(fast);
  if (fast || !p.collisionPrevention) return;
  StartCollisionPrevention_SECMApproachSteps(p.approach, p.speed, p.input1, p.input2, p.input3);
}

void StartApproach(bool fast) {
  ConstDistMatrixParams& p = P(fast);
  // The fast scan hands only the first input to the approach program.
  StartApproach_SECMApproachSteps(p.approach, p.input1, fast ? 0 : p.input2, fast ? 0 : p.input3);
}

// The end procedure of each point's protocol. A protocol that ends after
// its scan stopped leaves no protocol waiting for that scan.
void NotifyEnd(int32_t) {
  const uint8_t mode = ScanParam_SECMScan.ScanMode;
  // Both records are cleared because the callback gets nothing that tells the two scans apart.
  // WaitForProtocol polls this flag.
  ScanParam_SECM_SF_Matrix.protocolStarted = false;
  ScanParam_SECMFast_CD_Matrix.protocolStarted = false;
  if ((mode == 8 || mode == 16) && ScanParam_SECMScan.ScanFlag != 0) State_StimBase.SECMScanDone = true;
  DebugLine("NotifyEnd      : called protocol is finished -> go to next event ");
}

void StartNew_Y(bool fast);

void StartNewCycle(bool fast) {
  ConstDistMatrixParams& p = P(fast);
  // TakeParameters fixes cycles at 1, so the second call, made after the last row, stops the scan.
  if (p.cycleCount >= p.cycles) {
    Stop(fast);
    return;
  }
  // While data are stored, each cycle gets its own group. If that group cannot be created, the
  // scan ends.
  if (Storing_FileIO() && !NewGroup_FileIO()) {
    Line("Tipmira Error: Could not create new Group in data tree");
    Stop(fast);
    return;
  }
  FileTrees& t = CurrTree_TreeTools;
  // The newest group is the last entry of the pulsed tree. It gets the grid size converted from µm
  // to m, and the label after it has passed through operationText.
  if (t.PulsedRoot != nullptr && Entries_Tree(t.PulsedRoot) > 0) {
    auto* group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot)));
    if (group != nullptr) {
      group->MatrixWidth = 1e-6 * p.xWidth;
      group->MatrixHeight = 1e-6 * p.yWidth;
      std::string label = fast ? "Fast CD Matrix " : "SF Matrix ";
      ConstDist_SECMScan.operationText(label);
      Assign_Strings(group->GroupLabel, StrIn::C(label.c_str()));
    }
  }
  p.xIndex = 0;
  p.yIndex = 0;
  p.targetX = p.startX;
  // The slow scan's first row runs towards smaller X when speed is not positive. The fast scan
  // always starts forward.
  p.reverse = fast ? false : !(p.speed > 0.0);
  ++p.cycleCount;
  Publish(fast);
  if (Debug()) {
    WriteString_TermIO(StrIn::C("StartNewCycle   : "));
    WriteInt_TermIO(p.cycleCount, 3);
    WriteString_TermIO(StrIn::C(" of "));
    WriteInt_TermIO(p.cycles, 3);
    WriteLn_TermIO();
  }
  if (!fast) SetDefaultSpeed();
  motor_lauf_SECMGlobal(XAxis(fast), p.startX);
  StartNew_Y(fast);
}

void StartNew_Y(bool fast) {
  ConstDistMatrixParams& p = P(fast);
  // yIndex counts rows already started, so equality with ySamples means every row is done and a
  // new cycle, or the stop, follows.
  if (p.yIndex >= p.ySamples) {
    StartNewCycle(fast);
    return;
  }
  // Moves between rows use the default speed. The row speed is set only in WaitForYPos, once the
  // row is reached.
  if (!fast) SetDefaultSpeed();
  // The row start depends on reverse, which StartNew_X flipped after the previous row when
  // alternating.
  p.targetX = RowStartX_SECM_SF_Matrix(p, fast);
  StartCollisionPrevention(fast);
  motor_lauf_SECMGlobal(XAxis(fast), p.targetX);
  DebugValue("StartNew_Y      : X --> ", p.targetX);
  Wait_SECMGlobal(0.5);
  ScanParam_SECMScan.ScanFlag = 2;
  // This increment comes after the X move is ordered, so the first row already has yIndex 1 when
  // GotoNewYYPos computes its Y.
  ++p.yIndex;
  p.xIndex = 0;
  Publish(fast);
}

void GotoNewYYPos(bool fast) {
  ConstDistMatrixParams& p = P(fast);
  // yIndex already counts this row, hence the minus one. Row 1 sits at startY; row 3, with a pitch
  // of 25, sits at startY + 50.
  p.targetY = p.startY + double(p.yIndex - 1) * RowPitch(p);
  StartCollisionPrevention(fast);
  motor_lauf_SECMGlobal(YAxis(fast), p.targetY);
  DebugValue("GotoNewYYPos    : Y --> ", p.targetY);
  Wait_SECMGlobal(0.5);
  ScanParam_SECMScan.ScanFlag = 3;
  DebugLine("GotoNewYYPos    : -> ScanFlag = 3 (WaitForYPos)");
}

void GotoNextXXPos(bool fast) {
  ConstDistMatrixParams& p = P(fast);
  p.targetX = PointX_SECM_SF_Matrix(p, p.xIndex, fast);
  StartCollisionPrevention(fast);
  motor_lauf_SECMGlobal(XAxis(fast), p.targetX);
  DebugValue("GotoNextXXPos   : X --> ", p.targetX);
  if (!fast) Wait_SECMGlobal(0.5);
  ScanParam_SECMScan.ScanFlag = 1;
  DebugLine("GotoNextXXPos   : -> ScanFlag = 1 (WaitForXPos)");
}

void StartNew_X(bool fast) {
  ConstDistMatrixParams& p = P(fast);
  // Points 0 to xSamples-1 are visited. After the last one, alternating rows flip direction and
  // the next row begins.
  if (p.xIndex < p.xSamples) {
    GotoNextXXPos(fast);
    return;
  }
  if (p.alternate) p.reverse = !p.reverse;
  StartNew_Y(fast);
}

void DoStartApproach(bool fast) {
  const double signal = RegulationSignal_SECMApproachSteps();
  if (Debug()) {
    WriteString_TermIO(StrIn::C("DoStartApproach : SF before starting approach: "));
    WriteRealFixed_TermIO(signal, 20, 10);
    WriteLn_TermIO();
  }
  StartApproach(fast);
  ScanParam_SECMScan.ScanFlag = 8;
}

void RunProtocol(bool fast) {
  ConstDistMatrixParams& p = P(fast);
  Publish(fast);
  GetStoreParams_SECMScan();
  // The point's protocol does not clear the display, whatever the setting.
  const bool wipe = Settings_Setup.WipeAtStart;
  Settings_Setup.WipeAtStart = false;
  ProtocolRecord* protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(StrIn::C(p.protocolName), protocol, 0) || protocol == nullptr) {
    Settings_Setup.WipeAtStart = wipe;
    Line("Tipmira: Protocol not found");
    Stop(fast);
    return;
  }
  // A protocol that started the scan runs the point's protocol meanwhile;
  // the end notification makes it wait for the scan again.
  const bool waiting = State_StimBase.SECMScanDone;
  State_StimBase.SECMScanDone = false;
  // protocolStarted and the flag are set before the call, so an end notification arriving during
  // the call clears them for good and WaitForProtocol is the next state.
  p.protocolStarted = true;
  ScanParam_SECMScan.ScanFlag = 4;
  const bool started = ExecuteChain_ProtRun(StrIn::C(p.protocolName), true, NotifyEnd);
  Settings_Setup.WipeAtStart = wipe;
  // On failure the waiting flag of an outer protocol is put back and the scan stops.
  if (!started) {
    p.protocolStarted = false;
    State_StimBase.SECMScanDone = waiting;
    Line("Tipmira: Error running protocol");
    Stop(fast);
    return;
  }
  DebugLine("RunProtocol      : -> ScanFlag = 4 (WaitForProtocol)");
}

// ---- the states ------------------------------------------------------------------

void WaitForXStartPos(bool fast) {
  // The slow scan polls the motor: returning leaves the flag at 2, so Step calls again. The fast
  // scan moves on at once, after the 0.5 s wait in StartNew_Y.
  if (!fast) {
    if (motor_IsMoving_SECMGlobal()) return;
    if (P(fast).collisionPrevention) DoStopScanTask_SECMGlobal();
  }
  GotoNewYYPos(fast);
}

void WaitForYPos(bool fast) {
  if (!fast) {
    if (motor_IsMoving_SECMGlobal()) return;
    DoStopScanTask_SECMGlobal();
    // Points of a row are approached at the row speed. The sign of speed only chose the direction.
    motor_set_velocity_SECMGlobal(std::fabs(P(fast).speed));
  }
  StartNew_X(fast);
}

void WaitForXPos(bool fast) {
  if (fast) {
    // The fast scan waits the configured step time at every point instead of polling a motor.
    Pause_SECMApproachSteps(P(fast).stepTime);
    DebugLine("WaitForXPos: --> after StepTime ... ");
  } else {
    if (motor_IsMoving_SECMGlobal()) return;
    DoStopScanTask_SECMGlobal();
  }
  DoStartApproach(fast);
}

void WaitForApproachEnd(bool fast) {
  ConstDistMatrixParams& p = P(fast);
  switch (ApproachState_SECMApproachSteps()) {
    case ApproachOutcome_SECMApproachSteps::Running: return;
    case ApproachOutcome_SECMApproachSteps::OutOfRange:
      Stop(fast);
      Line("Scan aborted: Piezo out of range!");
      return;
    case ApproachOutcome_SECMApproachSteps::Surface: break;
  }
  // The surface has been reached, so the real-time program is stopped before the probe is drawn
  // back by distance. The protocol then starts at that height.
  DoStopScanTask_SECMGlobal();
  Wait_SECMGlobal(0.05);
  DrawBack_SECMApproachSteps(p.distance, p.approach.measureDelay, fast);
  RunProtocol(fast);
}

void WaitForProtocol(bool fast) {
  ConstDistMatrixParams& p = P(fast);
  if (p.protocolStarted) return;
  Wait_SECMGlobal(0.2);
  // z is the drawn-back height. For example, distance 5 and pullUpDistance 20e-6 give a target 20
  // - 5 = 15 above it.
  const double z = PiezoZ_SECMApproachSteps(fast);
  // The probe ends the pull-up distance above the contact point.
  if (MoveZ_SECMApproachSteps(z + (1e6 * p.approach.pullUpDistance - p.distance), "pullup")) Wait_SECMGlobal(0.5);
  // The point counts as done only after the pull-up. StartNew_X then moves on to the next point or
  // begins the next row.
  ++p.xIndex;
  Publish(fast);
  StartNew_X(fast);
}

// Y is ordered before X. WaitForXYGoBack then waits for the motors in the slow scan, or a fixed
// 0.5 s in the fast one.
void DoGotoStartXY(bool fast) {
  const ConstDistMatrixParams& p = P(fast);
  if (!fast) SetDefaultSpeed();
  motor_lauf_SECMGlobal(YAxis(fast), p.startY);
  motor_lauf_SECMGlobal(XAxis(fast), p.startX);
  if (!fast) Wait_SECMGlobal(0.5);
  ScanParam_SECMScan.ScanFlag = 17;
  DebugLine(fast ? "DoGotoStartY   : -> ScanFlag = 17 (WaitForXYGoBack)"
                 : "DoGotoStartXY   : -> ScanFlag = 17 (WaitForXYGoBack)");
}

void WaitForXYGoBack(bool fast) {
  if (fast) {
    Wait_SECMGlobal(0.5);
  } else if (motor_IsMoving_SECMGlobal()) {
    return;
  }
  // At the start corner a fresh approach brings the probe back to the surface, and state 19
  // finishes it with a pull-up.
  StartApproach(fast);
  ScanParam_SECMScan.ScanFlag = 19;
  DebugLine("WaitForXGoBack   : -> ScanFlag = 19 (WaitForGoBackApproachEnd)");
}

void TakeParameters(bool fast) {
  const ScanModeParams& m = ModeParams_SECMScan[Mode(fast)];
  ConstDistMatrixParams& p = P(fast);
  // Starts from a zeroed record, so no index, target or flag survives from an earlier scan.
  p = ConstDistMatrixParams{};
  ConstDist_SECMScan.approach(p.approach);
  p.distance = m.cdDistance;
  std::memcpy(p.protocolName, m.protocolName, sizeof p.protocolName);
  // The copy fills the whole buffer, and the last byte is forced to 0 so that a full-length name
  // still ends.
  p.protocolName[sizeof p.protocolName - 1] = 0;
  p.xWidth = m.xWidth;
  p.yWidth = m.yWidth;
  p.speed = m.speed;
  p.stepTime = m.stepTime;
  p.yResolution = m.yResolution;
  if (fast) {
    // The fast scan's grid starts at the current XY position; the slow scan's grid starts at the
    // stored motor start.
    p.startX = motor_xpos_SECMGlobal;
    p.startY = motor_ypos_SECMGlobal;
  } else {
    p.startX = m.xxStart;
    p.startY = m.yyStart;
    p.collisionPrevention = m.collisionPrevention;
  }
  p.targetX = p.startX;
  p.xSamples = m.xSamples;
  p.ySamples = m.ySamples;
  // Exactly one cycle per start.
  p.cycles = 1;
  p.alternate = m.alternate;
}

}  // namespace

// The scan and its fast form end alike.
void Stop(bool /*fast*/) {
  StopScan_SECMScan();
  StopSeq_ProtRun();
  // A new group closes the scan's data; its result is not checked here.
  NewGroup_FileIO();
}

bool Start(bool fast) {
  TakeParameters(fast);
  ConstDistMatrixParams& p = P(fast);
  RestartDemoTimer();
  ProtocolRecord* protocol = nullptr;
  // Nothing moves until the protocol and the sample count have been checked.
  if (!FindProtocolByName_ProtProcs(StrIn::C(p.protocolName), protocol, 0) || protocol == nullptr) {
    OK_Alert(StrIn::C("Please specify a sequence to run"));
    StopScan_SECMScan();
    return false;
  }
  // The point step divides by the points per row less one.
  if (p.xSamples < 2) {
    OK_Alert(StrIn::C("A scan needs at least 2 samples per line and 2 lines."));
    StopScan_SECMScan();
    return false;
  }
  RestartDemoTimer();
  // Only the fast scan checks that the grid fits the piezo range. For example, startX 30 and
  // xWidth 80 need a maximum of at least 110 on axis 1.
  if (fast && !(p.startX + p.xWidth <= piezo_XY_get_max_SECMGlobal(1) &&
                p.startY + p.yWidth <= piezo_XY_get_max_SECMGlobal(2))) {
    OK_Alert(StrIn::C("Scan aborted! Piezo out of range!"));
    Stop(fast);
    return false;
  }
  Line(fast ? "--> Fast Constant Distance Matrix Scan started " : "--> Constant Distance Matrix Scan started ");
  // Before the first pass the probe is lifted by the pull-up distance.
  const double pullUp = 1e6 * p.approach.pullUpDistance;
  DebugValue("DoStartScan     : pull up piezo: ", pullUp);
  MoveZ_SECMApproachSteps(PiezoZ_SECMApproachSteps(fast) + pullUp, "pullup");
  Publish(fast);
  StartNewCycle(fast);
  return Controls_SECMScan.start;
}

void Step(bool fast) {
  // Each call does one state's work. States that wait return without changing the flag and are
  // polled again.
  const uint8_t flag = ScanParam_SECMScan.ScanFlag;
  switch (flag) {
    case 1: WaitForXPos(fast); return;
    case 2: WaitForXStartPos(fast); return;
    case 3: WaitForYPos(fast); return;
    case 4: WaitForProtocol(fast); return;
    case 8: WaitForApproachEnd(fast); return;
    case 15: DoGotoStartXY(fast); return;
    case 17: WaitForXYGoBack(fast); return;
    case 19: FinishGoBack_SECMApproachSteps(P(fast).approach, "PullupDistance"); return;
    // Flag 5 is silent only in the fast scan and flag 18 only in the slow one. In the other scan,
    // and for any unlisted flag, the flag is reported as unknown.
    case 5:
      if (fast) return;
      break;
    case 18:
      if (!fast) return;
      break;
    default: break;
  }
  WriteString_TermIO(StrIn::C(fast ? "Fast Const. Dist Matrix Scan: unknown scan flag:"
                                   : "Const. Dist Matrix Scan: unknown scan flag"));
  WriteInt_TermIO(flag, 10);
  WriteLn_TermIO();
}

void GotoStart(bool fast) {
  // The probe is relaxed up before the return states 15, 17 and 19 take over.
  RelaxUp_SECMApproachSteps();
  ScanParam_SECMScan.ScanFlag = 15;
  DebugLine(fast ? "DoGotoStart   : -> ScanFlag = 15 (DoGotoStartXY)"
                 : "DoGotoStart   : -> ScanFlag = 15 (DoGotoStartYY)");
}

}  // namespace cd_matrix_scan

double RowStartX_SECM_SF_Matrix(const ConstDistMatrixParams& p, bool fast) {
  // Fast rows swap ends only when alternate is set; the sign of speed plays no part.
  if (fast) return p.alternate && p.reverse ? p.startX + p.xWidth : p.startX;
  if (!p.alternate) return p.startX;
  // Positive speed spans startX to startX+xWidth; otherwise the span is startX-xWidth to startX.
  // reverse picks which end starts the row.
  if (p.speed > 0.0) return p.reverse ? p.startX + p.xWidth : p.startX;
  return p.reverse ? p.startX : p.startX - p.xWidth;
}

double PointX_SECM_SF_Matrix(const ConstDistMatrixParams& p, int32_t i, bool fast) {
  // Example: startX 0, xWidth 100 and 5 points give a step of 25. In the positive span, point 1
  // lies at 25 on a forward row and at 75 on a reversed row.
  const double step = p.xSamples > 1 ? p.xWidth / double(p.xSamples - 1) : 0.0;
  const double along = double(i) * step, s = p.startX, w = p.xWidth;
  if (fast) return p.reverse ? s + w - along : s + along;
  // Without alternation every slow row runs the same way, towards smaller X when reverse was set
  // from a non-positive speed.
  if (!p.alternate) return p.reverse ? s - along : s + along;
  if (p.speed > 0.0) return p.reverse ? s + w - along : s + along;
  return p.reverse ? s - along : s - w + along;
}

void InitModule_SECM_SF_Matrix() {
  ScanParam_SECM_SF_Matrix = ConstDistMatrixParams{};
  ScanParam_SECMFast_CD_Matrix = ConstDistMatrixParams{};
}

bool DoStartScan_SECM_SF_Matrix() { return cd_matrix_scan::Start(false); }
void DoScan_SECM_SF_Matrix() { cd_matrix_scan::Step(false); }
void DoGotoStart_SECM_SF_Matrix() { cd_matrix_scan::GotoStart(false); }
void DoStopScan_SECM_SF_Matrix() { cd_matrix_scan::Stop(false); }
