/*
 * Runs the fast 3D scan, in which the real-time controller sweeps each whole line and streams
 * value triples back, while DoScan_SECMFast3D steps a state machine on ScanParam_SECMScan.ScanFlag
 * between lines. DoStartScan_SECMFast3D takes the parameters, checks the sample counts, piezo
 * range and slope compensation, and builds the acquisition whose sweep n holds line n − 1. Between
 * lines the probe moves to the next X start and Y row; each slope correction is applied before an
 * uphill move and after a downhill one. DoLineScan drains the buffer into the sweep until the
 * line's points are in, then stores the traces and chooses the next line. DoGotoStart_SECMFast3D
 * starts a separate return to the start corner.
 */
#include "secm/scan/SECMFast3D.h"

#include <algorithm>
#include <cmath>

#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMScan.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// Filled by TakeParameters. CurrentLine starts at −1 before the first line, so a line's sweep is
// CurrentLine + 1.
Fast3DParams ScanParam_SECMFast3D{};
// The Z corrections for the next lateral moves, kept between handlers. The flags record whether
// each correction is deferred until its move has ended.
double x_slope_inc_SECMFast3D = 0.0, y_slope_inc_SECMFast3D = 0.0;
bool x_slope_after_X_SECMFast3D = false, y_slope_after_Y_SECMFast3D = false;

namespace {

Fast3DParams& P() { return ScanParam_SECMFast3D; }
double HalfZRange() { return 0.5 * HW_SECMGlobal.ZPiezoRange; }
// The finest X step the controller can make, µm.
constexpr double kFinestStep = 0.00153;

void Line(const char* text) { WriteLine_TermIO(StrIn::C(text)); }
void Debug(const char* text) {
  if (DebugMode_SECMGlobal) Line(text);
}
void Debug(const char* text, double value) {
  if (!DebugMode_SECMGlobal) return;
  WriteString_TermIO(StrIn::C(text));
  WriteRealFixed_TermIO(value, 20, 10);
  WriteLn_TermIO();
}

// The engine's stop stores the traces of the line the engine's record names.
void SetLine(int32_t line) {
  P().CurrentLine = line;
  ModeParams_SECMScan[13].line = line;
  ModeParams_SECMScan[13].reversed = P().Reverse;
}

// The controller moved the piezos during the line: the positions the
// corrections start from are read afresh.
void ReadPiezoPositions() {
  // Records the controller's piezo positions as the motor positions from which the next moves and
  // corrections are measured.
  motor_xpos_SECMGlobal = piezo_get_x_pos_SECMGlobal();
  motor_ypos_SECMGlobal = piezo_get_y_pos_SECMGlobal();
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
}

// Moves the Z piezo by distance from where it stands. The relaxation ends
// with the piezo at its end position, so that position is taken from the
// piezo as it stands now: the controller moved it during the line.
void RelaxBy(double distance) {
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  piezo_z_relax_SECMGlobal(distance, motor_zpos_SECMGlobal + distance, 25.0, false);
}
void RelaxToTop() {
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  const double top = HalfZRange();
  piezo_z_relax_SECMGlobal(top - motor_zpos_SECMGlobal, top, 25.0, false);
}

void ZeroTimeOffsets(int32_t sweep) {
  // Each channel's trace in the sweep gets a time offset of 0; a missing trace is skipped.
  for (int32_t t = 1; t <= ScanParam_SECMScan.ChannelCount; ++t)
    if (TraceRecord* trace = GetTrace_SECMAq(sweep, t)) trace->TimeOffset = 0.0;
}

void StartNew_Y();

// ---- the checks at the start ---------------------------------------------------

bool CheckScanParameters() {
  const Fast3DParams& p = P();
  // The line cannot have more points than finest steps across its width. For example, XWidth 10
  // gives trunc(10/0.00153) = 6535.
  const double most = std::trunc(p.XWidth / kFinestStep);
  if (double(p.XSamples) <= most) return true;
  // The limit is clamped into int32 range before it is written back to the Scan window; a
  // non-finite limit gives 0.
  const int32_t m = std::isfinite(most) ? int32_t(std::clamp(most, 0.0, 2147483647.0)) : 0;
  UpdateXSamples_SECMScan(m);
  WriteString_TermIO(StrIn::C("Tipmira: too many samples. Max samples = "));
  WriteInt_TermIO(m, 0);
  WriteLn_TermIO();
  DoStopScan_SECMFast3D();
  return false;
}

bool CheckPiezoRange() {
  const Fast3DParams& p = P();
  // Both far edges of the area must lie within the X and Y piezo maxima.
  if (p.StartX + p.XWidth <= piezo_XY_get_max_SECMGlobal(1) && p.StartY + p.YWidth <= piezo_XY_get_max_SECMGlobal(2))
    return true;
  OK_Alert(StrIn::C("Scan aborted! Piezo out of range!"));
  DoStopScan_SECMFast3D();
  return false;
}

// The first line of a scan always runs forward: a direction left by an
// earlier scan does not enter the check.
bool CheckSlopeCorr() {
  const Fast3DParams& p = P();
  const double z0 = motor_zpos_SECMGlobal, r = HalfZRange();
  // Z at the three far corners, relative to the current Z, must each lie strictly within ±half
  // range. For example, half range 50, XWidth 200 and SlopeX 0.1 give +20 at the X corner, which
  // passes.
  const double corners[3] = {z0 + p.XWidth * p.SlopeX, z0 + p.YWidth * p.SlopeY,
                             z0 + p.XWidth * p.SlopeX + p.YWidth * p.SlopeY};
  for (double c : corners)
    if (!(c > -r && c < r)) {
      OK_Alert(StrIn::C("Slope cannot be compensated: piezo out of range!"));
      StopScan_SECMScan();
      return false;
    }
  return true;
}

// ---- cycles and lines ------------------------------------------------------------

void StartNewCycle() {
  Fast3DParams& p = P();
  ++p.CycleCount;
  SetLine(-1);
  WriteString_TermIO(StrIn::C("Cycle "));
  WriteInt_TermIO(p.CycleCount, 3);
  WriteString_TermIO(StrIn::C(" of "));
  WriteInt_TermIO(p.Cycles, 3);
  WriteLn_TermIO();
  // From the second cycle on, the previous acquisition is ended before a new one is built; a new
  // file group opens when data is stored.
  if (p.CycleCount > 1) Stop_SECMAq();
  if (State_StimBase.StoreData) NewGroup_FileIO();
  // Each cycle starts with a forward line.
  p.Reverse = false;
  Stimulation* sequence =
      BuildSequence_SECMAmpl(p.XWidth / 1e6 / double(p.XSamples - 1), p.YSamples, ScanParam_SECMScan.ChannelCount,
                             p.XSamples, p.Input1, p.Input2, p.Input3, "3D_Scan", "Fast 3D_Scan");
  if (!ExecAndDelete_SECMAq(sequence, "m")) {
    DoStopScan_SECMFast3D();
    return;
  }
  // Sweep 1 comes with the acquisition itself; later sweeps are created in WaitForYStartPos.
  ZeroTimeOffsets(1);
  StartNew_Y();
}

void TestForNewCycle() {
  ScanParam_SECMScan.ScanFlag = 3;
  // TakeParameters fixes Cycles at 1, so the first finished cycle ends the scan.
  if (P().CycleCount < P().Cycles) {
    // Flag 3 is idle. With more cycles, Z goes to the top and flag 4 starts the next cycle on the
    // next tick.
    RelaxToTop();
    ScanParam_SECMScan.ScanFlag = 4;
  } else {
    DoStopScan_SECMFast3D();
  }
}

void StartNew_Y() {
  Fast3DParams& p = P();
  // CurrentLine is the line just finished (−1 at the start), so another line remains while
  // CurrentLine + 1 < YSamples.
  if (p.CurrentLine + 1 < p.YSamples) {
    const double next = NextXPos_SECMFast3D(p);
    // The Z change the X move needs: the X distance times the X slope.
    x_slope_inc_SECMFast3D = (next - motor_xpos_SECMGlobal) * p.SlopeX;
    Debug("StartNew_Y      : next X start: ", next);
    Debug("x slope correction: ", x_slope_inc_SECMFast3D);
    // Uphill: the probe rises before X moves.
    if (x_slope_inc_SECMFast3D > 0.0) {
      RelaxBy(x_slope_inc_SECMFast3D);
      x_slope_after_X_SECMFast3D = false;
    } else {
      x_slope_after_X_SECMFast3D = true;
    }
    ScanParam_SECMScan.ScanFlag = 7;
    return;
  }
  Debug("StartNew_Y : Cycle is complete.");
  // After the last line, X goes to StartX when the direction just set is alternate forward;
  // otherwise it goes to the far edge, StartX + XWidth.
  const bool atStart = p.Alternate && !p.Reverse;
  motor_lauf_SECMGlobal(1, atStart ? p.StartX : p.StartX + p.XWidth);
  TestForNewCycle();
}

void GotoXStartPos() {
  const double next = NextXPos_SECMFast3D(P());
  Debug("GotoXStartPos   : move X to: ", next);
  motor_lauf_SECMGlobal(1, next);
  ScanParam_SECMScan.ScanFlag = 6;
}

void WaitForXStartPos() {
  Fast3DParams& p = P();
  Wait_SECMGlobal(0.5);
  // A downhill X correction deferred by StartNew_Y is applied now that X has arrived. An uphill Y
  // correction is added to it, so both go in one relaxation.
  double a = x_slope_after_X_SECMFast3D ? x_slope_inc_SECMFast3D : 0.0;
  WriteString_TermIO(StrIn::C(p.Reverse ? "NewY:   <--  " : "NewY:   -->  "));
  NotebookLineOpen_SECMScan = true;
  y_slope_inc_SECMFast3D =
      getSlopeComp_SECMScan(LineYPos_SECMFast3D(p, p.CurrentLine + 1) - motor_ypos_SECMGlobal, p.SlopeY);
  Debug("y slope correction: ", y_slope_inc_SECMFast3D);
  if (y_slope_inc_SECMFast3D > 0.0) {
    a += y_slope_inc_SECMFast3D;
    y_slope_after_Y_SECMFast3D = false;
  } else {
    y_slope_after_Y_SECMFast3D = true;
  }
  RelaxBy(a);
  ScanParam_SECMScan.ScanFlag = 8;
}

void GotoYStartPos() {
  Fast3DParams& p = P();
  const double y = LineYPos_SECMFast3D(p, p.CurrentLine + 1);
  Debug("GotoYStartPos   : move Y to: ", y);
  motor_lauf_SECMGlobal(2, y);
  ScanParam_SECMScan.ScanFlag = 1;
  // The counter advances only after the Y move is issued, so it now names the line about to be
  // scanned.
  SetLine(p.CurrentLine + 1);
}

void WaitForYStartPos() {
  Fast3DParams& p = P();
  Wait_SECMGlobal(0.5);
  Debug("Y start pos reached -> StartNew_X");
  GetStoreParams_SECMScan();
  if (p.CurrentLine > 0) {
    if (!CreateNextSweep_SECMAq(p.CurrentLine + 1, "m")) {
      WriteAlertLine_TermIO(StrIn::C("next sweep could not be created."));
      DoStopScan_SECMFast3D();
      return;
    }
    ZeroTimeOffsets(p.CurrentLine + 1);
  }
  UpdateStatistics_SECMAq();
  // Downhill: the probe is lowered once Y has arrived.
  if (y_slope_after_Y_SECMFast3D) RelaxBy(y_slope_inc_SECMFast3D);
  ScanParam_SECMScan.ScanFlag = 5;
}

void StartNew_X() {
  Fast3DParams& p = P();
  p.PointCount = 0;
  // LineWait applies only to forward lines without alternation.
  if (!p.Alternate && !p.Reverse) {
    Debug("StartNew_X      : Line Wait (s):  ", p.LineWait);
    if (p.LineWait > 0.0) Wait_SECMGlobal(p.LineWait);
  }
  // The line length is negative on reversed lines; the controller runs XSamples points at StepTime
  // with the three input codes.
  Do_Init_RT_Parameters_SECMGlobal(0, 0.0, p.SlopeX, p.Reverse ? -p.XWidth : p.XWidth, p.StepTime, 0.0, 0.0,
                                   uint32_t(p.XSamples), p.Input1, p.Input2, p.Input3, 13);
  // A line program the controller refused (a step time below 1 ms) never
  // delivers a point: the scan ends instead of waiting for it.
  if (!SECM_Demo_SECMGlobal && !RT_Scan_IsRunning) {
    DoStopScan_SECMFast3D();
    return;
  }
  ScanParam_SECMScan.ScanFlag = 2;
}

void DoLineScan() {
  Fast3DParams& p = P();
  int32_t second = 0, waiting = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, second, waiting);
  // With nothing waiting, the handler returns and polls again on the next tick.
  if (waiting <= 0) return;
  const int32_t bytes = get_data_buffer_SECMGlobal(waiting, BufferValue_SECMScan, int32_t(sizeof BufferValue_SECMScan));
  // Each triple is three 4-byte floats; a partial triple at the end is not counted.
  const int32_t count = bytes / 12;
  if (count <= 0) return;
  TraceRecord* traces[3] = {nullptr, nullptr, nullptr};
  const int32_t n = std::min<int32_t>(ScanParam_SECMScan.ChannelCount, 3);
  // Takes the traces of the line's sweep, one per channel up to 3. A missing trace makes its write
  // fail, which stops the scan.
  for (int32_t t = 0; t < n; ++t) traces[t] = GetTrace_SECMAq(p.CurrentLine + 1, t + 1);
  if (!StoreTriples_SECMFast3D(BufferValue_SECMScan, count, traces)) {
    DoStopScan_SECMFast3D();
    return;
  }
  DisplaySweep_SECMAq();
  // The line stays in flag 2 until StoreTriples_SECMFast3D has counted XSamples points.
  if (p.PointCount < p.XSamples) return;
  DoStopScanTask_SECMGlobal();
  // The real-time program moved the piezos, so their positions are reread before the next line's
  // corrections.
  ReadPiezoPositions();
  if (p.CurrentLine >= 0)
    for (int32_t t = 1; t <= ScanParam_SECMScan.ChannelCount; ++t) WriteTraceToDisk_SECMAq(p.CurrentLine + 1, t);
  UpdateOnlineAnalysis_SECMAq();
  ScanParam_SECMScan.ScanFlag = 3;
  // Alternating lines flip direction, and the shared record gets the new direction.
  if (p.Alternate) p.Reverse = !p.Reverse;
  ModeParams_SECMScan[13].reversed = p.Reverse;
  StartNew_Y();
}

// ---- the return to the start corner ------------------------------------------------

void DoGotoStartY() {
  Debug("DoGotoStartY    : next ScanFlag 16");
  // The return runs one move per tick: Y to StartY first, then X, then Z.
  motor_lauf_SECMGlobal(2, P().StartY);
  ScanParam_SECMScan.ScanFlag = 16;
}

void WaitForYGoBack() {
  Debug("WaitForYGoBack  : next ScanFlag 17");
  motor_lauf_SECMGlobal(1, P().StartX);
  ScanParam_SECMScan.ScanFlag = 17;
}

void WaitForXGoBack() {
  Debug("WaitForXGoBack  : next ScanFlag 18");
  const double z = P().StartZ;
  // The relaxation covers StartZ minus half the range, taking the probe from the top where
  // DoGotoStart_SECMFast3D left it down to StartZ.
  piezo_z_relax_SECMGlobal(z - HalfZRange(), z, 25.0, false);
  ScanParam_SECMScan.ScanFlag = 18;
}

void GoBack_InitialStartReached() {
  Debug("GoBack_InitialStartReached : Initial start position reached.");
  SECM_Event_GoBackDone_SECMScan();
  InitialStartReached_SECMScan();
}

// The record from the Scan window's values as the mode's set-up took them,
// and the corner where the probe stands.
void TakeParameters() {
  const ScanModeParams& m = ModeParams_SECMScan[13];
  Fast3DParams& p = P();
  // Reset, so no counter or direction from an earlier scan remains. The start corner is the piezo
  // position read now.
  p = Fast3DParams{};
  p.XWidth = m.xWidth;
  p.YWidth = m.yWidth;
  p.StepTime = m.stepTime;
  p.SlopeX = m.xSlope;
  p.SlopeY = m.ySlope;
  p.YResolution = m.yResolution;
  p.LineWait = m.lineWait;
  ReadPiezoPositions();
  p.StartX = motor_xpos_SECMGlobal;
  p.StartY = motor_ypos_SECMGlobal;
  p.StartZ = motor_zpos_SECMGlobal;
  p.XSamples = m.xSamples;
  p.YSamples = m.ySamples;
  p.Alternate = m.alternate;
  p.Cycles = 1;
  p.Input1 = m.codes[0];
  p.Input2 = m.codes[1];
  p.Input3 = m.codes[2];
  SetLine(-1);
}

}  // namespace

bool StoreTriples_SECMFast3D(const float (*triples)[3], int32_t count, TraceRecord* const traces[3]) {
  Fast3DParams& p = P();
  const int32_t n = std::min<int32_t>(ScanParam_SECMScan.ChannelCount, 3);
  const uint8_t codes[3] = {p.Input1, p.Input2, p.Input3};
  // Triples beyond XSamples in the same block are dropped. PointIndex fills reversed lines from
  // the end: with XSamples 5, reversed PointCount 0 gives index 4.
  for (int32_t i = 0; i < count && p.PointCount < p.XSamples; ++i) {
    p.PointIndex = p.Reverse ? p.XSamples - p.PointCount - 1 : p.PointCount;
    for (int32_t t = 0; t < n; ++t) {
      const double raw = triples[i][t];
      // Channel 1 is scaled with its own code. Channels 2 and 3 use their code less one, or keep
      // the raw value when the code is 0.
      const double value = t == 0 ? scale_RT_value_SECMGlobal(raw, codes[0])
                                  : (codes[t] != 0 ? scale_RT_value_SECMGlobal(raw, codes[t] - 1) : raw);
      if (!WriteToTrace_SECMAq(value, traces[t], p.PointIndex)) return false;
    }
    ++p.PointCount;
  }
  return true;
}

double NextXPos_SECMFast3D(const Fast3DParams& p) {
  // Each line starts at StartX, except a reversed line with alternation, which starts at the far
  // edge.
  return p.Alternate && p.Reverse ? p.StartX + p.XWidth : p.StartX;
}

double LineYPos_SECMFast3D(const Fast3DParams& p, int32_t line) {
  // Divides by YSamples − 1, which DoStartScan_SECMFast3D keeps at 1 or more.
  return p.StartY + double(line) * p.YWidth / double(p.YSamples - 1);
}

void InitModule_SECMFast3D() {
  ScanParam_SECMFast3D = Fast3DParams{};
  x_slope_inc_SECMFast3D = y_slope_inc_SECMFast3D = 0.0;
  x_slope_after_X_SECMFast3D = y_slope_after_Y_SECMFast3D = false;
}

bool DoStartScan_SECMFast3D() {
  TakeParameters();
  Fast3DParams& p = P();
  // The point step and the line pitch divide by the counts less one.
  if (p.XSamples < 2 || p.YSamples < 2) {
    OK_Alert(StrIn::C("A scan needs at least 2 samples per line and 2 lines."));
    DoStopScan_SECMFast3D();
    return false;
  }
  // Each check stops the scan itself when it fails.
  if (!CheckScanParameters() || !CheckPiezoRange() || !CheckSlopeCorr()) return false;
  Line("--> Fast 3D Scan started");
  StartNewCycle();
  return ScanParam_SECMScan.ScanFlag != 0;
}

void DoScan_SECMFast3D() {
  switch (ScanParam_SECMScan.ScanFlag) {
    case 1: WaitForYStartPos(); break;
    case 2: DoLineScan(); break;
    // Flag 3 does nothing.
    case 3: break;
    case 4: StartNewCycle(); break;
    case 5: StartNew_X(); break;
    case 6: WaitForXStartPos(); break;
    case 7: GotoXStartPos(); break;
    case 8: GotoYStartPos(); break;
    case 15: DoGotoStartY(); break;
    case 16: WaitForYGoBack(); break;
    case 17: WaitForXGoBack(); break;
    case 18: GoBack_InitialStartReached(); break;
    default:
      WriteString_TermIO(StrIn::C("Fast 3D Scan: unknown scan flag:"));
      WriteInt_TermIO(ScanParam_SECMScan.ScanFlag, 10);
      WriteLn_TermIO();
      break;
  }
}

void DoStopScan_SECMFast3D() { StopScan_SECMScan(); }

void DoGotoStart_SECMFast3D() {
  // Z goes to the top of its range first; flag 15 then starts the Y, X and Z return.
  Debug("DoGotoStart     : next ScanFlag 15");
  RelaxToTop();
  ScanParam_SECMScan.ScanFlag = 15;
}
