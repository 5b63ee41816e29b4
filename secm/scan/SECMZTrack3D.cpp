/*
 * Scans a raster of YSamples lines of XSamples points over XX and YY under the constant-distance Z
 * tracking, sampling up to three inputs with the real-time controller. DoScan steps ScanFlag
 * through the states: 7 and 6 move XX to the line's start, 8 and 1 move YY to the next line and
 * make its sweep, 5 arms the controller and starts the XX move, and 2 drains samples until the
 * line is full. At the end of a line, state 2 stores it and turns the direction. Tracking is
 * paused as a line's sampling starts and started again when it ends. After the last line the scan
 * stops; states 16 to 18 are the go-back.
 */
#include "secm/scan/SECMZTrack3D.h"

#include <algorithm>
#include <cmath>

#include "core/LogUtil.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

ZTrack3DParams ScanParam_SECMZTrack3D{};
// Point of the present line written last.
int32_t StoreWritePos_SECMZTrack3D = 0;
// Cycles started since the scan's set-up.
int32_t cycle_zaehler_SECMZTrack3D = 0;

namespace {

ZTrack3DParams& P() { return ScanParam_SECMZTrack3D; }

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
void DebugPositions() {
  Debug("   XX position: ", motor_xxpos_SECMGlobal);
  Debug("   YY position: ", motor_yypos_SECMGlobal);
}

// The engine's stop stores the traces of the line the engine's record names.
void SetLine(int32_t line) {
  P().CurrentLine = line;
  ModeParams_SECMScan[17].line = line;
  ModeParams_SECMScan[17].reversed = P().Reverse;
}

// Micrometres per count of the board counter; a resolution the
// configuration leaves at 0, below or not a number counts as the finest.
double CounterResolution() {
  const double r = HW_SECMGlobal.CounterResolution;
  return r > 0.0 && std::isfinite(r) ? r : 1e-4;
}

double LineYY(const ZTrack3DParams& p, int32_t line) {
  return p.StartYY + double(line) * p.YWidth / double(p.YSamples - 1);
}

void ZeroTimeOffsets(int32_t sweep) {
  for (int32_t t = 1; t <= P().NumberOfInputs; ++t)
    if (TraceRecord* trace = GetTrace_SECMAq(sweep, t)) trace->TimeOffset = 0.0;
}

void StartNew_Y();

// At most 100 samples per second of a line's travel, plus one; for example, XWidth 100 µm at 10
// µm/s allows 1001. More are refused, the maximum goes back to the window and the scan stops.
bool CheckScanParameters() {
  const ZTrack3DParams& p = P();
  const double most = std::round(100.0 * p.XWidth / std::fabs(p.Speed)) + 1.0;
  if (double(p.XSamples) <= most) return true;
  const int32_t m = std::isfinite(most) ? int32_t(std::clamp(most, 0.0, 2147483647.0)) : 0;
  UpdateXSamples_SECMScan(m);
  WriteString_TermIO(StrIn::C("Tipmira: too many samples. Max samples = "));
  WriteInt_TermIO(m, 0);
  WriteLn_TermIO();
  DoStopScan_SECMZTrack3D();
  return false;
}

void TestForNewCycle() {
  ScanParam_SECMScan.ScanFlag = 3;
  // One pass has been made: the scan is complete.
  DoStopScan_SECMZTrack3D();
}

// Makes one series for all lines: a sweep per line, with point spacing XWidth/(XSamples-1) in m,
// after a new group when data are stored. The first line's direction follows the speed's sign. A
// failing sequence stops the scan.
void StartNewCycle() {
  ZTrack3DParams& p = P();
  ++cycle_zaehler_SECMZTrack3D;
  SetLine(-1);
  WriteString_TermIO(StrIn::C("Cycle "));
  WriteInt_TermIO(cycle_zaehler_SECMZTrack3D, 3);
  WriteString_TermIO(StrIn::C(" of "));
  WriteInt_TermIO(1, 3);
  WriteLn_TermIO();
  if (State_StimBase.StoreData) NewGroup_FileIO();
  p.Reverse = !(p.Speed > 0.0);
  ScanParam_SECMScan.ChannelCount = p.NumberOfInputs;
  Stimulation* sequence =
      BuildSequence_SECMAmpl(p.XWidth / 1e6 / double(p.XSamples - 1), p.YSamples, p.NumberOfInputs, p.XSamples,
                             p.Input1, p.Input2, p.Input3, "ZTrack3D", "ZTrack3D");
  if (!ExecAndDelete_SECMAq(sequence, "m")) {
    DoStopScan_SECMZTrack3D();
    return;
  }
  ZeroTimeOffsets(1);
  StartNew_Y();
}

// While lines remain, state 7 moves XX to the next line's start; otherwise XX goes to its final
// position and the scan ends.
void StartNew_Y() {
  ZTrack3DParams& p = P();
  if (p.CurrentLine + 1 < p.YSamples) {
    DebugPositions();
    Debug("StartNew_Y      : next XX: ", NextXXPos_SECMZTrack3D(p));
    Debug("StartNew_Y      : next YY: ", LineYY(p, p.CurrentLine + 1));
    ScanParam_SECMScan.ScanFlag = 7;
    return;
  }
  Debug("StartNew_Y : Scan is complete.");
  motor_lauf_SECMGlobal(4, FinalXXPos_SECMZTrack3D(p));
  TestForNewCycle();
}

void GotoXXStartPos() {
  const double next = NextXXPos_SECMZTrack3D(P());
  Debug("  move XX to: ", next);
  motor_lauf_SECMGlobal(4, next);
  ScanParam_SECMScan.ScanFlag = 6;
}

// The notebook line opened here is closed when the line's sampling starts.
void WaitForXXStartPos() {
  if (motor_IsMoving_SECMGlobal()) return;
  DebugPositions();
  WriteString_TermIO(StrIn::C(P().Reverse ? "NewY:   <--  " : "NewY:   -->  "));
  NotebookLineOpen_SECMScan = true;
  ScanParam_SECMScan.ScanFlag = 8;
}

// CurrentLine advances here, before the YY move ends, so the later states and the engine's record
// already name the new line.
void GotoYYStartPos() {
  ZTrack3DParams& p = P();
  const double y = LineYY(p, p.CurrentLine + 1);
  motor_lauf_SECMGlobal(5, y);
  Debug("GotoYYStartPos:  move to new YY start pos:", y);
  SetLine(p.CurrentLine + 1);
  ScanParam_SECMScan.ScanFlag = 1;
}

void WaitForYYStartPos() {
  if (motor_IsMoving_SECMGlobal()) return;
  ZTrack3DParams& p = P();
  Debug("YY start pos reached -> StartNew_X");
  Update_SECM_State_SECMGlobal();
  GetStoreParams_SECMScan();
  if (p.CurrentLine > 0) {
    if (!CreateNextSweep_SECMAq(p.CurrentLine + 1, "m")) {
      WriteAlertLine_TermIO(StrIn::C("next sweep could not be created."));
      DoStopScan_SECMZTrack3D();
      return;
    }
    ZeroTimeOffsets(p.CurrentLine + 1);
  }
  UpdateStatistics_SECMAq();
  ScanParam_SECMScan.ScanFlag = 5;
}

void StartNew_X() {
  ZTrack3DParams& p = P();
  p.PointCount = 0;
  Debug("StartNew_X      : Line Wait (s):  ", p.LineWait);
  if (p.LineWait > 0.0) Wait_SECMGlobal(p.LineWait);
  const double resolution = CounterResolution();
  const double spacing = p.XWidth / double(p.XSamples - 1);
  // Compared in hundredths of a µm: for example, a spacing of 0.004 µm with a resolution of 0.01
  // µm gives 0 < 1 and is refused.
  if (std::round(100.0 * spacing) < std::round(100.0 * resolution)) {
    OK_Alert(StrIn::C("Desired resolution is too low"));
    DoStopScan_SECMZTrack3D();
    return;
  }
  // The XX start in counter counts: for example, 12.3456 µm at 1e-4 µm per count gives 123456; the
  // spacing below is also in counts.
  const double start = std::clamp(std::round(motor_xxpos_SECMGlobal / resolution), -2147483648.0, 2147483647.0);
  WriteString_TermIO(StrIn::C("     Line Scan "));
  WriteInt_TermIO(p.CurrentLine + 1, 3);
  WriteString_TermIO(StrIn::C(" of "));
  WriteInt_TermIO(p.YSamples, 3);
  WriteLn_TermIO();
  NotebookLineOpen_SECMScan = false;
  ConstDist_SECMScan.pauseZTrack();
  Do_Init_RT_Parameters_SECMGlobal(int32_t(start), (1.0 / resolution) * spacing, 0.0, p.XWidth, p.Speed, 0.0, 0.0,
                                   uint32_t(p.XSamples), p.Input1, p.Input2, p.Input3, 15);
  const double v = p.Reverse ? -std::fabs(p.Speed) : std::fabs(p.Speed);
  // The move runs 1 % past the width so the last point is reached; its sign follows the line's
  // direction.
  motor_move_by_SECMGlobal(4, v, motor_xxpos_SECMGlobal, p.XWidth + p.XWidth / 100.0);
  ScanParam_SECMScan.ScanFlag = 2;
}

void DoLineScan() {
  ZTrack3DParams& p = P();
  // Scan state 3 is an abort.
  if (GetScanState_SECMGlobal() == 3) {
    WriteToLog_LogUtil(StrIn::C("ZTrack3D.DoLineScan: ScanState = Aborted -~ call DoStpScan"));
    // The stop ends the step: the next line must not start after it.
    DoStopScan_SECMZTrack3D();
    return;
  }
  int32_t second = 0, waiting = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, second, waiting);
  if (waiting <= 0) return;
  const int32_t bytes = get_data_buffer_SECMGlobal(waiting, BufferValue_SECMScan, int32_t(sizeof BufferValue_SECMScan));
  // Each triple is 12 bytes, one float per input.
  const int32_t count = bytes / 12;
  if (count <= 0) return;
  TraceRecord* traces[3] = {nullptr, nullptr, nullptr};
  for (int32_t t = 0; t < p.NumberOfInputs && t < 3; ++t) traces[t] = GetTrace_SECMAq(p.CurrentLine + 1, t + 1);
  if (!StoreTriples_SECMZTrack3D(BufferValue_SECMScan, count, traces)) {
    DoStopScan_SECMZTrack3D();
    return;
  }
  DisplaySweep_SECMAq();
  // Until the line is full the state stays at 2.
  if (p.PointCount < p.XSamples) return;
  motor_halt_SECMGlobal();
  WriteToLog_LogUtil(StrIn::C("   DoLineScan: Stop ScanTask. "));
  DoStopScanTask_SECMGlobal();
  WriteToLog_LogUtil(StrIn::C("   DoLineScan: Start ZTrack Mode. "));
  ConstDist_SECMScan.startZTrack();
  // The line's traces are stored as soon as it ends, up to the number of channels and inputs.
  if (p.CurrentLine >= 0) {
    const int32_t traces = ScanParam_SECMScan.ChannelCount;
    const int32_t sweep = p.CurrentLine + 1;
    WriteTraceToDisk_SECMAq(sweep, 1);
    if (traces > 1) WriteTraceToDisk_SECMAq(sweep, 2);
    if (traces > 2 && p.NumberOfInputs > 2) WriteTraceToDisk_SECMAq(sweep, 3);
  }
  UpdateOnlineAnalysis_SECMAq();
  ScanParam_SECMScan.ScanFlag = 3;
  // Lines alternate direction.
  p.Reverse = !p.Reverse;
  ModeParams_SECMScan[17].reversed = p.Reverse;
  StartNew_Y();
}

// State 16, reached after DoGotoStart lifted the piezo, drives YY and XX back to the scan's start.
void GoBack_GotoMotorStart() {
  Debug("GoBack_GotoMotorStart  : Piezo moved up");
  motor_lauf_SECMGlobal(5, P().StartYY);
  motor_lauf_SECMGlobal(4, P().StartXX);
  ScanParam_SECMScan.ScanFlag = 17;
  Wait_SECMGlobal(0.2);
}

// State 17: once the motors stand, the tracking is synchronised before the end at state 18.
void GoBack_WaitForMotorStart() {
  if (motor_IsMoving_SECMGlobal()) return;
  Debug("GoBack_MotorStartReached : reactivate Z Tracking for moving down piezo.");
  ConstDist_SECMScan.syncZTrack();
  ScanParam_SECMScan.ScanFlag = 18;
}

void GoBack_InitialStartReached() {
  Debug("GoBack_InitialStartReached : Initial start position reached.");
  SECM_Event_GoBackDone_SECMScan();
  InitialStartReached_SECMScan();
}

// The record from the Scan window's values as the mode's set-up took them.
void TakeParameters() {
  ScanModeParams& m = ModeParams_SECMScan[17];
  ZTrack3DParams& p = P();
  p = ZTrack3DParams{};
  ConstDist_SECMScan.trackParams(p.Track);
  m.trackSetPoint = p.Track.setPoint;
  m.trackKp = p.Track.kp;
  m.trackSlope = p.Track.slope;
  p.XWidth = m.xWidth;
  p.YWidth = m.yWidth;
  p.Speed = m.speed;
  p.StartXX = m.xxStart;
  p.StartYY = m.yyStart;
  p.LineWait = m.lineWait;
  p.XSamples = m.xSamples;
  p.YSamples = m.ySamples;
  p.Alternate = true;
  p.Input1 = m.codes[0];
  p.Input2 = m.codes[1];
  p.Input3 = m.codes[2];
  // Two inputs unless the third has a code.
  p.NumberOfInputs = p.Input3 != 0 ? 3 : 2;
  p.Reverse = !(p.Speed > 0.0);
  StoreWritePos_SECMZTrack3D = 0;
  cycle_zaehler_SECMZTrack3D = 0;
  SetLine(-1);
}

}  // namespace

// For a positive speed a forward line starts at StartXX and a reversed one at StartXX+XWidth. For
// other speeds a reversed line starts at StartXX and a forward one at StartXX-XWidth.
double NextXXPos_SECMZTrack3D(const ZTrack3DParams& p) {
  const double s = p.StartXX, w = p.XWidth;
  if (p.Speed > 0.0) return p.Reverse ? s + w : s;
  return p.Reverse ? s : s - w;
}

double FinalXXPos_SECMZTrack3D(const ZTrack3DParams& p) {
  const double s = p.StartXX, w = p.XWidth;
  if (p.Speed > 0.0) return p.Reverse ? s + w : s;
  return p.Reverse ? s - w : s;
}

// Reversed lines fill from the last point down; for example, XSamples 50 and PointCount 0 write
// point 49. The first input is scaled by its code and the others by their code less one, or kept
// raw when the code is 0. Points past XSamples are dropped, and the result is FALSE when a write
// fails.
bool StoreTriples_SECMZTrack3D(const float (*triples)[3], int32_t count, TraceRecord* const traces[3]) {
  ZTrack3DParams& p = P();
  const int32_t n = std::min<int32_t>(p.NumberOfInputs, 3);
  const uint8_t codes[3] = {p.Input1, p.Input2, p.Input3};
  for (int32_t i = 0; i < count && p.PointCount < p.XSamples; ++i) {
    StoreWritePos_SECMZTrack3D = p.Reverse ? p.XSamples - p.PointCount - 1 : p.PointCount;
    for (int32_t t = 0; t < n; ++t) {
      const double raw = triples[i][t];
      const double value = t == 0 ? scale_RT_value_SECMGlobal(raw, codes[0])
                                  : (codes[t] != 0 ? scale_RT_value_SECMGlobal(raw, codes[t] - 1) : raw);
      if (!WriteToTrace_SECMAq(value, traces[t], StoreWritePos_SECMZTrack3D)) return false;
    }
    ++p.PointCount;
  }
  return true;
}

void InitModule_SECMZTrack3D() {
  ScanParam_SECMZTrack3D = ZTrack3DParams{};
  StoreWritePos_SECMZTrack3D = 0;
  cycle_zaehler_SECMZTrack3D = 0;
}

bool DoStartScan_SECMZTrack3D() {
  TakeParameters();
  if (!ConstDist_SECMScan.zTrackActive()) {
    OK_Alert(StrIn::C("Please turn ON Z-Tracking in the Const. Dist. Dialog before starting this Scan Type!"));
    StopScan_SECMScan();
    return false;
  }
  // The point spacing and the line pitch divide by the counts less one.
  if (P().XSamples < 2 || P().YSamples < 2) {
    OK_Alert(StrIn::C("A scan needs at least 2 samples per line and 2 lines."));
    DoStopScan_SECMZTrack3D();
    return false;
  }
  if (!CheckScanParameters()) return false;
  Line("--> ZTrack 3D Scan started");
  ASI_setServoAxis_SECMGlobal(4, 2);
  StartNewCycle();
  // TRUE when the first cycle left a nonzero state.
  return ScanParam_SECMScan.ScanFlag != 0;
}

void DoScan_SECMZTrack3D() {
  switch (ScanParam_SECMScan.ScanFlag) {
    case 1: WaitForYYStartPos(); break;
    case 2: DoLineScan(); break;
    case 3: break;
    case 5: StartNew_X(); break;
    case 6: WaitForXXStartPos(); break;
    case 7: GotoXXStartPos(); break;
    case 8: GotoYYStartPos(); break;
    case 16: GoBack_GotoMotorStart(); break;
    case 17: GoBack_WaitForMotorStart(); break;
    case 18: GoBack_InitialStartReached(); break;
    default:
      WriteString_TermIO(StrIn::C("ZTrack 3D Scan: unknown scan flag:"));
      WriteInt_TermIO(ScanParam_SECMScan.ScanFlag, 10);
      WriteLn_TermIO();
      break;
  }
}

void DoStopScan_SECMZTrack3D() {
  WriteToLog_LogUtil(StrIn::C("ZTrack3D.DoStopScan"));
  StopScan_SECMScan();
}

// The go-back first pauses the tracking and relaxes the piezo at 25 to half its range less 1; for
// example, a range of 100 gives 49. State 16 then moves the motors.
void DoGotoStart_SECMZTrack3D() {
  ConstDist_SECMScan.pauseZTrack();
  Debug("DoGotoStart   : -> Stop Z-Tracking before pulling up Piezo");
  const double end = 0.5 * HW_SECMGlobal.ZPiezoRange - 1.0;
  // The tracking moved the piezo: the relaxation starts where it stands.
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  piezo_z_relax_SECMGlobal(end - motor_zpos_SECMGlobal, end, 25.0, false);
  ScanParam_SECMScan.ScanFlag = 16;
}
