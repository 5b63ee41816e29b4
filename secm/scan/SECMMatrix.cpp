/*
 * Drives the matrix scan and the fast matrix scan with one set of routines; the fast flag picks
 * the record, the stored scan mode and the axes through P, Mode, XAxis and YAxis. Start copies the
 * mode's settings and checks the protocol, the point count and the Z range, then StartNewCycle
 * opens a data group and StartNew_Y begins the first line. Step is polled and dispatches on
 * ScanParam_SECMScan.ScanFlag: 2 and 3 wait for the line's X and Y moves, 1 settles Z and starts
 * the point's protocol, and 4 waits for NotifyEnd and moves on to the next point. GotoStart hands
 * over to flags 15 to 18, which walk back to the start.
 */
#include "secm/scan/SECMMatrix.h"

#include <cmath>
#include <cstring>

#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMFastMatrix.h"
#include "secm/scan/SECMScan.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

MatrixScanParams ScanParam_SECMMatrix{};
MatrixScanParams ScanParam_SECMFastMatrix{};

namespace matrix_scan {
namespace {

MatrixScanParams& P(bool fast) { return fast ? ScanParam_SECMFastMatrix : ScanParam_SECMMatrix; }
// The fast scan moves axes 1 and 2 and the motor scan axes 4 and 5; Z is axis 3 for both, as MoveZ
// shows.
uint8_t Mode(bool fast) { return fast ? 14 : 5; }
int32_t XAxis(bool fast) { return fast ? 1 : 4; }
int32_t YAxis(bool fast) { return fast ? 2 : 5; }
double HalfZRange() { return 0.5 * HW_SECMGlobal.ZPiezoRange; }
// Example: yWidth 20 over 5 lines gives a pitch of 5. A single line gives 0, so every line then
// sits at yyStart.
double LinePitch(const MatrixScanParams& p) { return p.ySamples > 1 ? p.yWidth / double(p.ySamples - 1) : 0.0; }

// Z of the surface under a lateral position: the window's X slope from the
// start (the stored slope carries the speed's sign; the fast scan's always
// the inverted one).
double ZOf(bool fast, double x) {
  const MatrixScanParams& p = P(fast);
  const double sign = fast || p.speed > 0.0 ? 1.0 : -1.0;
  // Example: zStart 10, xxStart 100, xSlope 0.2 and x 105 give 11 for a positive speed and 9 for a
  // negative one; a point at xxStart always gets zStart.
  return p.zStart + (x - p.xxStart) * p.xSlope * sign;
}
double LineCorrection(const MatrixScanParams& p) { return double(p.line - 1) * LinePitch(p) * p.ySlope; }

void Line(const char* text) { WriteLine_TermIO(StrIn::C(text)); }

void MoveZ(bool fast) {
  const MatrixScanParams& p = P(fast);
  // Every Z move adds the line's correction to zTarget, so zTarget itself stays the profile along
  // X only.
  motor_lauf_SECMGlobal(3, p.zTarget + p.yCorrection);
}

// The stored scan record takes the point and line from the mode's record.
void Publish(bool fast) {
  const MatrixScanParams& p = P(fast);
  ScanModeParams& m = ModeParams_SECMScan[Mode(fast)];
  m.point = p.point;
  m.line = p.line;
  m.reversed = p.reverse;
}

void RestartDemoTimer() {
  // In demo mode the elapsed timer is added to MerkTime_SECMGlobal at each line start and when the
  // motor scan starts.
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal += Get_timer_SECMGlobal();
}

// The end procedure of each point's protocol.
void NotifyEnd(int32_t) {
  // Both records are cleared because the end procedure is shared; WaitForProtocol polls this flag
  // to move on to the next point.
  ScanParam_SECMMatrix.protocolRunning = false;
  ScanParam_SECMFastMatrix.protocolRunning = false;
  // A protocol that ends after its scan has stopped leaves no protocol
  // waiting for that scan.
  const uint8_t mode = ScanParam_SECMScan.ScanMode;
  if ((mode == 5 || mode == 14) && ScanParam_SECMScan.ScanFlag != 0) State_StimBase.SECMScanDone = true;
}

void StartNew_Y(bool fast);

void StartNewCycle(bool fast) {
  MatrixScanParams& p = P(fast);
  // TakeParameters sets cycles to 1, so the call made after the last line finds cycle 1 and stops
  // the scan.
  if (p.cycle >= p.cycles) {
    Stop(fast);
    return;
  }
  // A new group is needed only when data are stored; if it cannot be made, the scan stops before
  // anything moves.
  if (State_StimBase.StoreData && !NewGroup_FileIO()) {
    Line("ERROR: Could not create new Group in data tree");
    Stop(fast);
    return;
  }
  FileTrees& t = CurrTree_TreeTools;
  if (t.PulsedRoot != nullptr && Entries_Tree(t.PulsedRoot) > 0) {
    // The newest group, the last entry, gets the matrix size in metres: an xWidth of 50 µm is
    // stored as 0.00005.
    auto* group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot)));
    if (group != nullptr) {
      group->MatrixWidth = p.xWidth * 0.000001;
      group->MatrixHeight = p.yWidth * 0.000001;
    }
  }
  p.point = 0;
  p.line = 0;
  p.xxTarget = p.xxStart;
  p.zTarget = p.zStart;
  // The motor scan's first line runs reversed for a non-positive speed. The fast scan never starts
  // reversed.
  p.reverse = fast ? false : !(p.speed > 0.0);
  ++p.cycle;
  Publish(fast);
  // The fast scan waits one second for its X move. The motor scan goes straight on, and
  // WaitForXStartPos then polls the motors.
  if (fast) {
    motor_lauf_SECMGlobal(1, p.xxStart);
    Wait_SECMGlobal(1.0);
  } else {
    motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.DefaultSpeed);
    motor_lauf_SECMGlobal(4, p.xxStart);
  }
  StartNew_Y(fast);
}

void StartNew_Y(bool fast) {
  MatrixScanParams& p = P(fast);
  // Past the last line the next cycle is asked for, which with one cycle stops the scan.
  if (p.line >= p.ySamples) {
    StartNewCycle(fast);
    return;
  }
  if (!fast) motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.DefaultSpeed);
  p.xxTarget = PointX_SECMMatrix(p, 0, fast);
  // Without alternation every line starts at xxStart, where ZOf gives zStart. With a negative
  // slope the line ran downhill, so the way back is uphill and Z is lifted to zStart before X
  // moves; otherwise WaitForXStartPos lowers Z once X has arrived.
  if (p.xSlope < 0.0 && !p.alternate) p.zTarget = p.zStart;
  MoveZ(fast);
  motor_lauf_SECMGlobal(XAxis(fast), p.xxTarget);
  RestartDemoTimer();
  p.point = 0;
  // line is incremented here, so from now on the current line's index is line − 1, and
  // LineCorrection and yyTarget use that index.
  ++p.line;
  Publish(fast);
  ScanParam_SECMScan.ScanFlag = 2;
}

void WaitForXStartPos(bool fast) {
  // Polled until the motors stop; nothing changes meanwhile.
  if (motor_IsMoving_SECMGlobal()) return;
  MatrixScanParams& p = P(fast);
  if (!p.alternate) p.zTarget = p.zStart;
  MoveZ(fast);
  // A rising line: the probe goes up before YY moves.
  if (p.ySlope >= 0.0) {
    p.yCorrection = LineCorrection(p);
    MoveZ(fast);
  }
  p.yyTarget = p.yyStart + double(p.line - 1) * LinePitch(p);
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO(StrIn::C(fast ? "GotoNewYPos     : Y --> " : "GotoNewYYPos    : YY --> "));
    WriteRealFixed_TermIO(p.yyTarget, 20, 10);
    WriteLn_TermIO();
  }
  motor_lauf_SECMGlobal(YAxis(fast), p.yyTarget);
  Wait_SECMGlobal(0.5);
  ScanParam_SECMScan.ScanFlag = 3;
}

void WaitForYPos(bool fast) {
  if (motor_IsMoving_SECMGlobal()) return;
  MatrixScanParams& p = P(fast);
  // A falling line: the correction is applied only after YY has arrived, the counterpart of the
  // rising case in WaitForXStartPos.
  if (p.ySlope < 0.0) p.yCorrection = LineCorrection(p);
  // The motor scan moves between points at |speed|, while line starts use the default speed set in
  // StartNew_Y.
  if (!fast) motor_set_velocity_SECMGlobal(std::fabs(p.speed));
  MoveZ(fast);
  ScanParam_SECMScan.ScanFlag = 1;
}

void StartProtocol(bool fast) {
  MatrixScanParams& p = P(fast);
  // The point's protocol does not clear the display, whatever the setting.
  const bool wipe = Settings_Setup.WipeAtStart;
  Settings_Setup.WipeAtStart = false;
  State_StimBase.SECMScanDone = false;
  // protocolRunning is set before the chain starts, so the clearing done by NotifyEnd is the last
  // write whenever it comes.
  p.protocolRunning = true;
  const bool started = ExecuteChain_ProtRun(StrIn::C(p.protocolName), true, NotifyEnd);
  // The setting is restored whether or not the chain started.
  Settings_Setup.WipeAtStart = wipe;
  if (!started) {
    p.protocolRunning = false;
    Line("Tipmira: Error running protocol");
    Stop(fast);
  }
}

void DoScanX(bool fast) {
  MatrixScanParams& p = P(fast);
  Update_SECM_State_SECMGlobal();
  // After the last point the line ends: the flag becomes 5, alternating lines flip direction, and
  // StartNew_Y begins the next line or ends the cycle.
  if (p.point >= p.xSamples) {
    ScanParam_SECMScan.ScanFlag = 5;
    if (p.alternate) p.reverse = !p.reverse;
    StartNew_Y(fast);
    return;
  }
  if (motor_IsMoving_SECMGlobal()) return;
  // Downhill last: the probe is lowered once the point is reached.
  const double z = ZOf(fast, p.xxTarget);
  // A lower z means the point lies downhill of the probe, so Z is lowered only now that X has
  // arrived; uphill points were already raised in WaitForProtocol.
  if (z <= p.zTarget) p.zTarget = z;
  MoveZ(fast);
  motor_get_pos_SECMGlobal(0);
  Wait_SECMGlobal(0.2);
  // The position is read and, after a 0.2 s settle, compensated for drift before the protocol
  // starts at this point.
  motor_compensate_drift_SECMGlobal();
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO(StrIn::C("total XX pos: "));
    WriteRealFixed_TermIO(motor_xxpos_SECMGlobal + motor_xpos_SECMGlobal + motor_x_drift_comp_SECMGlobal, 10, 3);
    WriteString_TermIO(StrIn::C(", total YY pos: "));
    WriteRealFixed_TermIO(motor_yypos_SECMGlobal + motor_ypos_SECMGlobal + motor_y_drift_comp_SECMGlobal, 10, 3);
    WriteLn_TermIO();
  }
  // The mode record gets this point's index before GetStoreParams_SECMScan is called.
  Publish(fast);
  GetStoreParams_SECMScan();
  ScanParam_SECMScan.ScanFlag = 4;
  StartProtocol(fast);
}

void WaitForProtocol(bool fast) {
  MatrixScanParams& p = P(fast);
  if (p.protocolRunning) return;
  // Runs once per point after NotifyEnd. When point reaches xSamples no move is made, and DoScanX
  // then ends the line.
  ++p.point;
  Publish(fast);
  p.xxTarget = PointX_SECMMatrix(p, p.point, fast);
  if (p.point < p.xSamples) {
    // Uphill first: the probe rises before the lateral move.
    const double z = ZOf(fast, p.xxTarget);
    // Rising ground: Z goes up before X moves; a lower z is left for DoScanX to apply after
    // arrival.
    if (z > p.zTarget) p.zTarget = z;
    MoveZ(fast);
    motor_lauf_SECMGlobal(XAxis(fast), p.xxTarget);
  }
  ScanParam_SECMScan.ScanFlag = 1;
}

void TakeParameters(bool fast) {
  const ScanModeParams& m = ModeParams_SECMScan[Mode(fast)];
  MatrixScanParams& p = P(fast);
  // The record is cleared first, so counters, targets, the correction and the fast scan's zzStart
  // all start at zero.
  p = MatrixScanParams{};
  p.xWidth = m.xWidth;
  p.yWidth = m.yWidth;
  p.speed = fast ? 1.0 : m.speed;
  p.yResolution = m.yResolution;
  p.xSlope = m.xSlope;
  p.ySlope = m.ySlope;
  p.zStart = m.zStart;
  if (fast) {
    // The fast scan starts where the X and Y piezos are now, not at the stored set points.
    p.xxStart = motor_xpos_SECMGlobal;
    p.yyStart = motor_ypos_SECMGlobal;
  } else {
    p.xxStart = m.xxStart;
    p.yyStart = m.yyStart;
    p.zzStart = m.zzStart;
  }
  p.xxTarget = p.xxStart;
  p.xSamples = m.xSamples;
  p.ySamples = m.ySamples;
  p.cycles = 1;
  p.alternate = m.alternate;
  std::memcpy(p.protocolName, m.protocolName, sizeof p.protocolName);
  // The last byte is forced to NUL, so an unterminated stored name still yields a string.
  p.protocolName[sizeof p.protocolName - 1] = 0;
}

}  // namespace

// The scan and its fast form end alike.
void Stop(bool /*fast*/) {
  StopScan_SECMScan();
  StopSeq_ProtRun();
  NewGroup_FileIO();
}

bool Start(bool fast) {
  TakeParameters(fast);
  MatrixScanParams& p = P(fast);
  p.protocolRunning = false;
  ProtocolRecord* protocol = nullptr;
  // Start fails unless the protocol named in the mode record is found.
  if (!FindProtocolByName_ProtProcs(StrIn::C(p.protocolName), protocol, 0) || protocol == nullptr) {
    OK_Alert(StrIn::C("Please specify a sequence to run"));
    StopScan_SECMScan();
    return false;
  }
  // The point step divides by the points per line less one.
  if (p.xSamples < 2) {
    OK_Alert(StrIn::C("A scan needs at least 2 samples per line and 2 lines."));
    StopScan_SECMScan();
    return false;
  }
  if (fast) {
    // Fast scan: the rectangle, measured from the current piezo position, must fit within the X
    // and Y piezos' maxima.
    if (p.xxStart + p.xWidth > piezo_XY_get_max_SECMGlobal(1) || p.yyStart + p.yWidth > piezo_XY_get_max_SECMGlobal(2)) {
      OK_Alert(StrIn::C("Scan aborted! Piezo out of range!"));
      DoStopScan_SECMFastMatrix();
      return false;
    }
  } else {
    RestartDemoTimer();
  }
  const double z = motor_zpos_SECMGlobal, h = HalfZRange();
  // These are Z at the three far corners of the rectangle, with the current Z at the fourth. Each
  // must lie strictly inside ±half the Z range, and the negated test also rejects NaN. Example:
  // range 100, Z 20, xWidth 50, xSlope 0.4 gives 40 and passes; adding yWidth 20 with ySlope 0.5
  // makes the far corner 50, which fails.
  const double corners[3] = {z + p.xWidth * p.xSlope + p.yWidth * p.ySlope, z + p.xWidth * p.xSlope,
                             z + p.yWidth * p.ySlope};
  for (double c : corners)
    if (!(std::fabs(c) < h)) {
      OK_Alert(StrIn::C("Slope cannot be compensated: piezo out of range!"));
      StopScan_SECMScan();
      return false;
    }
  p.yCorrection = 0.0;
  Line(fast ? "--> Fast Matrix Scan started " : "--> Matrix Scan started ");
  StartNewCycle(fast);
  // StartNew_Y leaves ScanFlag at 2, so a nonzero flag means the first line began.
  return ScanParam_SECMScan.ScanFlag != 0;
}

void Step(bool fast) {
  switch (ScanParam_SECMScan.ScanFlag) {
    case 1: DoScanX(fast); return;
    case 2: WaitForXStartPos(fast); return;
    case 3: WaitForYPos(fast); return;
    case 4: WaitForProtocol(fast); return;
    case 5:
      if (fast) return;
      break;
    case 15:
      // The return to the start goes in order: YY first, then XX once the motors stop, then Z
      // relaxed to zStart, then the go-back events.
      motor_lauf_SECMGlobal(YAxis(fast), P(fast).yyStart);
      if (DebugMode_SECMGlobal) Line(fast ? "DoGotoStartY    : --> Y:  " : "DoGotoStartYY   : --> YY:  ");
      ScanParam_SECMScan.ScanFlag = 16;
      return;
    case 16:
      // Only the motors are waited for; the fast scan's moves go on at once.
      if (!fast && motor_IsMoving_SECMGlobal()) return;
      motor_lauf_SECMGlobal(XAxis(fast), P(fast).xxStart);
      ScanParam_SECMScan.ScanFlag = 17;
      return;
    case 17:
      if (!fast && motor_IsMoving_SECMGlobal()) return;
      piezo_z_relax_SECMGlobal(P(fast).zStart - HalfZRange(), P(fast).zStart, 25.0, false);
      ScanParam_SECMScan.ScanFlag = 18;
      return;
    case 18:
      SECM_Event_GoBackDone_SECMScan();
      InitialStartReached_SECMScan();
      return;
    default: break;
  }
  WriteString_TermIO(StrIn::C(fast ? "Fast Matrix Scan: unknown scan flag: " : "Matrix Scan: unknown scan flag: "));
  WriteInt_TermIO(ScanParam_SECMScan.ScanFlag, 10);
  WriteLn_TermIO();
}

void GotoStart(bool) {
  const double half = HalfZRange();
  // Z is relaxed towards half the piezo range before flags 15 to 18 move the probe back laterally.
  piezo_z_relax_SECMGlobal(half - motor_zpos_SECMGlobal, half, 25.0, false);
  ScanParam_SECMScan.ScanFlag = 15;
}

}  // namespace matrix_scan

// Example: xxStart 100, xWidth 40 and 5 points give a step of 10. Point 1 is at 110 forward and 90
// reversed; an alternating reversed line with a positive speed starts at 140, so its point 1 is
// 130. One point gives step 0, which puts every k at the line's start.
double PointX_SECMMatrix(const MatrixScanParams& p, int32_t k, bool fast) {
  const double s = p.xxStart, w = p.xWidth;
  const double step = p.xSamples > 1 ? w / double(p.xSamples - 1) : 0.0;
  const double along = double(k) * step;
  if (!p.alternate) return p.reverse ? s - along : s + along;
  // Alternating lines cover s to s+w for a positive speed and for the fast scan, and s−w to s for
  // a negative speed; reverse picks the end a line starts from.
  if (fast || p.speed > 0.0) return p.reverse ? s + w - along : s + along;
  return p.reverse ? s - along : s - w + along;
}

void InitModule_SECMMatrix() {
  ScanParam_SECMMatrix = MatrixScanParams{};
  ScanParam_SECMFastMatrix = MatrixScanParams{};
}

// Entry points for mode 5: the shared routines called with fast false.
void DoGotoStart_SECMMatrix() { matrix_scan::GotoStart(false); }
bool DoStartScan_SECMMatrix() { return matrix_scan::Start(false); }
void DoScan_SECMMatrix() { matrix_scan::Step(false); }
void DoStopScan_SECMMatrix() { matrix_scan::Stop(false); }
