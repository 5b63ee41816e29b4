/*
 * Drives the fast constant-distance 3D scan as a state machine over ScanParam_SECMScan.ScanFlag.
 * DoStartScan takes the parameters and sends the stage to the start corner; after that, each
 * DoScan call runs the one step its flag names and sets the next flag. A row goes to its X start,
 * then to its Y, creates its sweep and visits its points; at each point an approach runs, and once
 * it reports the surface three values are written to the row's sweep, with column 0 always at
 * StartX. A row's sweep goes to disk when the next row starts, and the last one when the rows run
 * out; Publish mirrors indices and approach settings into ModeParams_SECMScan[15] after each
 * change.
 */
#include "secm/scan/SECMFast_CD_3D.h"

#include <cmath>
#include <string>

#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMApproachSteps.h"
#include "secm/scan/SECMAq.h"
#include "window/TermIO.h"

FastConstDist3DParams ScanParam_SECMFast_CD_3D{};

namespace {

FastConstDist3DParams& P() { return ScanParam_SECMFast_CD_3D; }

void Line(const char* text) { WriteLine_TermIO(StrIn::C(text)); }
void Debug(const char* text) {
  if (DebugMode_SECMGlobal) Line(text);
}
// Prints only in debug mode, the value in fixed notation, 20 wide with 10 decimals.
void Debug(const char* text, double value) {
  if (!DebugMode_SECMGlobal) return;
  WriteString_TermIO(StrIn::C(text));
  WriteRealFixed_TermIO(value, 20, 10);
  WriteLn_TermIO();
}

// The Y distance between rows: YWidth 100 µm over 11 rows gives 10 µm; a single row gives 0, so
// every row sits at StartY.
double RowPitch(const FastConstDist3DParams& p) { return p.YSamples > 1 ? p.YWidth / double(p.YSamples - 1) : 0.0; }

// What the engine's stop and the stored scan record read of the scan.
void Publish() {
  ScanModeParams& m = ModeParams_SECMScan[15];
  const FastConstDist3DParams& p = P();
  m.line = p.YIndex;
  m.point = p.XIndex;
  m.reversed = p.Reverse;
  m.breakAfterDelta = p.Approach.breakValue;
  m.pullUpDistance = p.Approach.pullUpDistance;
  m.piezoStepSize = p.Approach.piezoStepSize;
  m.measureInterval = p.Approach.measureInterval;
  m.slopeDistance = p.Approach.slopeDistance;
}

// Writes traces 1 to 3 of one sweep to disk; a sweep is one row, numbered from 1.
void StoreRow(int32_t sweep) {
  for (int32_t t = 1; t <= 3; ++t) WriteTraceToDisk_SECMAq(sweep, t);
}

// Only the far ends, StartX + XWidth and StartY + YWidth, are compared with the maxima of piezo
// axes 1 and 2.
bool CheckPiezoRange() {
  const FastConstDist3DParams& p = P();
  return p.StartX + p.XWidth <= piezo_XY_get_max_SECMGlobal(1) && p.StartY + p.YWidth <= piezo_XY_get_max_SECMGlobal(2);
}

void StartNew_Y();

// Begins a pass at row 0, point 0, running towards +X, sends X and Y to the start corner and
// leaves flag 4. Once CycleCount reaches Cycles (1, set by TakeParameters), the scan stops
// instead, so the second call ends the scan.
void StartNewCycle() {
  FastConstDist3DParams& p = P();
  if (p.CycleCount >= p.Cycles) {
    DoStopScan_SECMFast_CD_3D();
    return;
  }
  p.Reverse = false;
  p.XIndex = 0;
  p.YIndex = 0;
  p.TargetX = p.StartX;
  motor_lauf_SECMGlobal(1, p.StartX);
  motor_lauf_SECMGlobal(2, p.StartY);
  ScanParam_SECMScan.ScanFlag = 4;
  ++p.CycleCount;
  Publish();
}

// Flag 4: Z goes to StartZ, then is lifted from the Z the approach code reads by the pull-up
// distance (in metres, hence the factor 1e6 to µm) before the first row starts.
void WaitForCycleStartPos() {
  motor_lauf_SECMGlobal(3, P().StartZ);
  MoveZ_SECMApproachSteps(PiezoZ_SECMApproachSteps(true) + 1e6 * P().Approach.pullUpDistance, "pullup");
  StartNew_Y();
}

// Starts row YIndex + 1, or, once YIndex reaches YSamples, stores the last row and ends the pass.
// A reverse row of an alternating scan starts at StartX + XWidth, every other row at StartX;
// without alternation Z is first withdrawn to the full Z piezo range.
void StartNew_Y() {
  FastConstDist3DParams& p = P();
  if (p.YIndex >= p.YSamples) {
    StoreRow(p.YIndex);
    StartNewCycle();
    return;
  }
  double start = p.StartX;
  if (p.Alternate) {
    start = p.Reverse ? p.StartX + p.XWidth : p.StartX;
  } else {
    // Drawn fully back before the row's first move; no range check.
    Debug("StartNew_Y      : --> Draw back Piezo");
    motor_lauf_SECMGlobal(3, HW_SECMGlobal.ZPiezoRange);
  }
  p.TargetX = start;
  motor_lauf_SECMGlobal(1, start);
  // Row YIndex is complete here, so its sweep goes to disk; at YIndex 0 no sweep exists yet.
  if (p.YIndex > 0) StoreRow(p.YIndex);
  ++p.YIndex;
  p.XIndex = 0;
  Publish();
  UpdateStatistics_SECMAq();
  ScanParam_SECMScan.ScanFlag = 2;
}

// Flag 2: YIndex was already raised, so row k sits at StartY + (k - 1) times the pitch, e.g. row 3
// with a 10 µm pitch at StartY + 20 µm.
void GotoNewYPos() {
  FastConstDist3DParams& p = P();
  p.TargetY = p.StartY + double(p.YIndex - 1) * RowPitch(p);
  Debug("GotoNewYPos    : Y --> ", p.TargetY);
  motor_lauf_SECMGlobal(2, p.TargetY);
  ScanParam_SECMScan.ScanFlag = 3;
}

void StartNew_X();

// The scan's series at row 1, or the row's sweep after it.
bool MakeSweep() {
  FastConstDist3DParams& p = P();
  // Row 1 builds the whole series at once: YSamples sweeps of 3 traces with XSamples points each,
  // with the X step in metres as the point interval. Trace labels are set only when the series was
  // built and run; later rows only create the next sweep.
  if (p.YIndex == 1) {
    ScanParam_SECMScan.ChannelCount = 3;
    std::string mode;
    ConstDist_SECMScan.operationText(mode);
    const std::string name = ("C.D. (" + mode).substr(0, 32);
    Stimulation* sequence = BuildSequence_SECMAmpl(1e-6 * p.XWidth / double(p.XSamples - 1), p.YSamples, 3,
                                                   p.XSamples, p.Input1, p.Input2, p.Input3, "3D_Scan", name.c_str());
    if (sequence != nullptr && ExecAndDelete_SECMAq(sequence, "m")) ConstDist_SECMScan.traceLabels(1);
    return true;
  }
  if (!CreateNextSweep_SECMAq(p.YIndex, "m")) {
    WriteAlertLine_TermIO(StrIn::C("next sweep could not be created."));
    DoStopScan_SECMFast_CD_3D();
    return false;
  }
  ConstDist_SECMScan.traceLabels(p.YIndex);
  return true;
}

// Flag 3: stops the motors and returns Z to StartZ when rows do not alternate (StartNew_Y withdrew
// it). A failed sweep has already stopped the scan, so no point follows.
void WaitForYPos() {
  motor_halt_SECMGlobal();
  if (!P().Alternate) motor_lauf_SECMGlobal(3, P().StartZ);
  Debug("WaitForYPos     : measure initial SF value: ", RegulationSignal_SECMApproachSteps());
  if (!MakeSweep()) return;
  StartNew_X();
}

void GotoNextXPos() {
  FastConstDist3DParams& p = P();
  p.TargetX = PointX_SECMFast_CD_3D(p, p.XIndex);
  motor_lauf_SECMGlobal(1, p.TargetX);
  ScanParam_SECMScan.ScanFlag = 1;
}

// After the last point, an alternating scan flips its direction so that the next row starts from
// the end just reached.
void StartNew_X() {
  FastConstDist3DParams& p = P();
  if (p.XIndex < p.XSamples) {
    GotoNextXPos();
    return;
  }
  if (p.Alternate) p.Reverse = !p.Reverse;
  StartNew_Y();
}

void DoStartApproach() {
  FastConstDist3DParams& p = P();
  // The buffer is emptied first, so the buffer read after the approach holds nothing from earlier
  // points.
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  Debug("DoStartApproach : update initial SF value (before starting approach): ", RegulationSignal_SECMApproachSteps());
  StartApproach_SECMApproachSteps(p.Approach, p.Input1, p.Input2, p.Input3);
  ScanParam_SECMScan.ScanFlag = 8;
}

// Flag 1: waits StepTime at the point, then starts its approach (flag 8).
void WaitForXPos() {
  Pause_SECMApproachSteps(P().StepTime);
  DoStartApproach();
}

// The z value of the first buffered triple (the approach's slope), raw;
// NaN when the approach left none.
double SlopeFromBuffer() {
  // Each buffered triple takes 12 bytes, so 36 bytes read give 3 triples; debug mode prints them
  // all, but only the third value of the first is returned.
  int32_t second = 0, waiting = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, second, waiting);
  if (waiting <= 0) return std::nan("");
  const int32_t bytes = get_data_buffer_SECMGlobal(waiting, BufferValue_SECMScan, int32_t(sizeof BufferValue_SECMScan));
  const int32_t n = bytes / 12;
  if (DebugMode_SECMGlobal)
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t k = 0; k < 3; ++k) {
        if (k > 0) WriteString_TermIO(StrIn::C(", "));
        WriteRealFixed_TermIO(BufferValue_SECMScan[i][k], 20, 10);
      }
      WriteLn_TermIO();
    }
  return n > 0 ? double(BufferValue_SECMScan[0][2]) : std::nan("");
}

void WaitForApproachEnd() {
  FastConstDist3DParams& p = P();
  // Flag 8: polls until the approach ends; only a reached surface leads on to the measurement.
  switch (ApproachState_SECMApproachSteps()) {
    case ApproachOutcome_SECMApproachSteps::Running:
      Debug("WaitForApproachEnd: still waiting ... ");
      return;
    case ApproachOutcome_SECMApproachSteps::OutOfRange:
      Line("Scan aborted: Piezo out of range!");
      DoStopScan_SECMFast_CD_3D();
      return;
    case ApproachOutcome_SECMApproachSteps::Surface: break;
  }
  DoStopScanTask_SECMGlobal();
  DrawBack_SECMApproachSteps(p.Distance, p.Approach.measureDelay, true);
  double height = 0.0, regulation = 0.0;
  SF_get_approach_data_SECMGlobal(height, regulation);
  Update_SECM_State_SECMGlobal();
  const double input = analog_read_volt_SECMGlobal(1);
  const double z = PiezoZ_SECMApproachSteps(true);
  // The lift counts the Distance already drawn back: a 50 µm pull-up and a 2 µm distance give a
  // further 48 µm.
  if (MoveZ_SECMApproachSteps(z + (1e6 * p.Approach.pullUpDistance - p.Distance), "pullup"))
    Debug("WaitForApproachEnd: --> Piezo at pullup position: ", z + 1e6 * p.Approach.pullUpDistance - p.Distance);
  const double raw = SlopeFromBuffer();
  // Reverse rows visit points from the X end, so they are stored mirrored: with 5 points, XIndex 0
  // of a reverse row goes to column 4, at StartX + XWidth.
  const int32_t column = p.Reverse ? p.XSamples - p.XIndex - 1 : p.XIndex;
  // A height of exactly 0 is stored as 1e-4 (1e-10 after the factor 1e-6 below).
  if (height == 0.0) height = 1e-4;
  // The raw value is scaled for the regulation input and divided by the piezo step size; a missing
  // buffer value stays NaN and is stored as such.
  const double slope = std::isnan(raw) ? raw : scale_RT_value_SECMGlobal(raw, p.RegulationInput) / p.Approach.piezoStepSize;
  // The three traces are the volts of analog input 1, the height converted from µm to metres, and
  // the slope.
  const double values[3] = {input, 1e-6 * height, slope};
  for (int32_t t = 0; t < 3; ++t)
    if (!WriteToTrace_SECMAq(values[t], p.YIndex, t + 1, column)) {
      DoStopScan_SECMFast_CD_3D();
      return;
    }
  DisplaySweep_SECMAq();
  ++p.XIndex;
  Publish();
  StartNew_X();
}

// Flag 15: both axes go to the start corner, then flag 17 follows.
void DoGotoStartXY() {
  motor_lauf_SECMGlobal(2, P().StartY);
  motor_lauf_SECMGlobal(1, P().StartX);
  ScanParam_SECMScan.ScanFlag = 17;
}

// Flag 17: after half a second an approach of its own starts; in flag 19 the approach code
// finishes the return.
void WaitForXYGoBack() {
  Pause_SECMApproachSteps(0.5);
  StartApproach_SECMApproachSteps(P().Approach, P().Input1, P().Input2, P().Input3);
  ScanParam_SECMScan.ScanFlag = 19;
}

// Clears every field, then fills them from scan mode 15's parameters. The start corner is the
// piezo XY position at the start, which is also copied into the motor positions; the second and
// third inputs are fixed to 7 and 8.
void TakeParameters() {
  const ScanModeParams& m = ModeParams_SECMScan[15];
  FastConstDist3DParams& p = P();
  p = FastConstDist3DParams{};
  p.RegulationInput = ScanParam_SECMScan.CDRegulationInput;
  ConstDist_SECMScan.approach(p.Approach);
  p.Distance = m.cdDistance;
  p.XWidth = m.xWidth;
  p.YWidth = m.yWidth;
  p.StepTime = m.stepTime;
  p.YResolution = m.yResolution;
  p.StartZ = m.zStart;
  motor_xpos_SECMGlobal = piezo_get_x_pos_SECMGlobal();
  motor_ypos_SECMGlobal = piezo_get_y_pos_SECMGlobal();
  p.StartX = p.TargetX = motor_xpos_SECMGlobal;
  p.StartY = motor_ypos_SECMGlobal;
  p.XSamples = m.xSamples;
  p.YSamples = m.ySamples;
  p.Alternate = m.alternate;
  p.Cycles = 1;
  p.Input1 = m.codes[0];
  p.Input2 = 7;
  p.Input3 = 8;
  Publish();
}

}  // namespace

// With XWidth 100 µm over 5 points the step is 25 µm, so point 1 is at StartX + 25 forward and at
// StartX + 75 in reverse; a single point gives step 0.
double PointX_SECMFast_CD_3D(const FastConstDist3DParams& p, int32_t i) {
  const double step = p.XSamples > 1 ? p.XWidth / double(p.XSamples - 1) : 0.0;
  return p.Reverse ? p.StartX + p.XWidth - double(i) * step : p.StartX + double(i) * step;
}

void InitModule_SECMFast_CD_3D() { ScanParam_SECMFast_CD_3D = FastConstDist3DParams{}; }

// Returns TRUE while the scan runs, that is, when StartNewCycle left a nonzero flag.
bool DoStartScan_SECMFast_CD_3D() {
  TakeParameters();
  // The point step divides by the points per row less one.
  if (P().XSamples < 2) {
    OK_Alert(StrIn::C("A scan needs at least 2 samples per line and 2 lines."));
    DoStopScan_SECMFast_CD_3D();
    return false;
  }
  if (!CheckPiezoRange()) {
    OK_Alert(StrIn::C("Scan aborted! Piezo out of range!"));
    DoStopScan_SECMFast_CD_3D();
    return false;
  }
  Line("--> Fast Constant Distance 3D Scan started ");
  StartNewCycle();
  return ScanParam_SECMScan.ScanFlag != 0;
}

// Refreshes the instrument state, then runs the flag's step; an unknown flag is only reported and
// stays, so each call reports it again.
void DoScan_SECMFast_CD_3D() {
  Update_SECM_State_SECMGlobal();
  switch (ScanParam_SECMScan.ScanFlag) {
    case 1: WaitForXPos(); break;
    case 2: GotoNewYPos(); break;
    case 3: WaitForYPos(); break;
    case 4: WaitForCycleStartPos(); break;
    case 8: WaitForApproachEnd(); break;
    case 15: DoGotoStartXY(); break;
    case 17: WaitForXYGoBack(); break;
    case 19: FinishGoBack_SECMApproachSteps(P().Approach, "PullUpDistance"); break;
    default:
      WriteString_TermIO(StrIn::C("Fast Const. Dist 3D Scan: unknown scan flag:"));
      WriteInt_TermIO(ScanParam_SECMScan.ScanFlag, 10);
      WriteLn_TermIO();
      break;
  }
}

// Clearing the flag first lets DoStartScan's result see the scan as ended.
void DoStopScan_SECMFast_CD_3D() {
  ScanParam_SECMScan.ScanFlag = 0;
  StopScan_SECMScan();
}

// Lifts the probe first; flag 15 then starts the return to the start corner.
void DoGotoStart_SECMFast_CD_3D() {
  RelaxUp_SECMApproachSteps();
  ScanParam_SECMScan.ScanFlag = 15;
}
