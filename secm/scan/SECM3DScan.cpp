/*
 * Runs the raster scans of mode 4 (3D: XX lines stepped up YY) and mode 3 (depth: XX lines stepped
 * down ZZ) through one state machine. The flag depth chooses the record, the mode slot and the
 * stepped motor. Start takes the Scan window's values, checks them and begins a cycle. Step
 * dispatches on ScanParam_SECMScan.ScanFlag, taking each line through states 7, 6, 8, 1, 5 and 2,
 * after which StartNew_Y chooses the next line or ends the cycle; states 16 to 18 return to the
 * start. x_slope_inc_4, y_slope_inc_5 and the two after-flags carry the 3D Z slope correction
 * between states.
 */
#include "secm/scan/SECM3DScan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMDepthScan.h"
#include "secm/scan/SECMScan.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

RasterScanParams ScanParam_SECM3DScan{};
RasterScanParams ScanParam_SECMDepthScan{};
double x_slope_inc_4 = 0.0, y_slope_inc_5 = 0.0;
bool x_slope_after_XX_2 = false, y_slope_after_YY_3 = false;

namespace raster_scan {
namespace {

RasterScanParams& P(bool depth) { return depth ? ScanParam_SECMDepthScan : ScanParam_SECM3DScan; }
// Slot of ModeParams_SECMScan: 3 for depth, 4 for 3D.
uint8_t Mode(bool depth) { return depth ? 3 : 4; }
double HalfZRange() { return 0.5 * HW_SECMGlobal.ZPiezoRange; }
double CounterResolution() {
  const double r = HW_SECMGlobal.CounterResolution;
  return r > 0.0 && std::isfinite(r) ? r : 1e-4;
}
// Divides by N - 1, and LinePitch by lines - 1; Start rejects fewer than 2 of either.
double SampleStep(const RasterScanParams& p) { return p.xWidth / double(p.xSamples - 1); }
double LinePitch(const RasterScanParams& p) { return p.yWidth / double(p.lines - 1); }
// Where the stepped axis stands for a line: YY upwards, ZZ downwards.
double LineAxis(bool depth, int32_t line) {
  const RasterScanParams& p = P(depth);
  return depth ? p.zzStart - double(line) * LinePitch(p) : p.yyStart + double(line) * LinePitch(p);
}

// The engine's stop stores the traces of its mode's current line.
void SetLine(bool depth, int32_t line) {
  P(depth).line = line;
  ModeParams_SECMScan[Mode(depth)].line = line;
}

void Line(const char* text) { WriteLine_TermIO(StrIn::C(text)); }
void Debug(const char* text, double value) {
  if (!DebugMode_SECMGlobal) return;
  WriteString_TermIO(StrIn::C(text));
  WriteRealFixed_TermIO(value, 20, 10);
  WriteLn_TermIO();
}

// Relaxes the Z piezo by distance from where it stands.
void RelaxBy(double distance) {
  // The target is the current Z plus distance, so a negative distance lowers the probe.
  piezo_z_relax_SECMGlobal(distance, motor_zpos_SECMGlobal + distance, 25.0, false);
}
void RelaxToMiddle() {
  const double half = HalfZRange();
  piezo_z_relax_SECMGlobal(half - motor_zpos_SECMGlobal, half, 25.0, false);
}

void Stop(bool depth) {
  if (depth) DoStopScan_SECMDepthScan();
  else DoStopScan_SECM3DScan();
}

void ZeroTimeOffsets(int32_t sweep) {
  for (int32_t t = 1; t <= ScanParam_SECMScan.ChannelCount; ++t)
    if (TraceRecord* trace = GetTrace_SECMAq(sweep, t)) trace->TimeOffset = 0.0;
}

// StartNewCycle and StartNew_Y reach each other through the states, and the first cycle calls
// StartNew_Y directly.
void StartNew_Y(bool depth);

void StartNewCycle(bool depth) {
  RasterScanParams& p = P(depth);
  ++p.cycle;
  SetLine(depth, -1);
  WriteString_TermIO(StrIn::C("Cycle "));
  WriteInt_TermIO(p.cycle, 3);
  WriteString_TermIO(StrIn::C(" of "));
  WriteInt_TermIO(p.cycles, 3);
  WriteLn_TermIO();
  // From the second cycle on, the previous acquisition is stopped before the new sequence is
  // executed.
  if (p.cycle > 1) Stop_SECMAq();
  if (State_StimBase.StoreData) NewGroup_FileIO();
  // Each cycle restarts in the direction of the speed's sign, even after alternating lines.
  p.reverse = !(p.speed > 0.0);
  const char* name = depth ? "Depth_Scan" : "3D_Scan";
  // One sequence holds a sweep per line, spaced in metres over N - 1 steps of the width.
  Stimulation* sequence =
      BuildSequence_SECMAmpl(p.xWidth / 1000000.0 / double(p.xSamples - 1), p.lines, ScanParam_SECMScan.ChannelCount,
                             p.xSamples, p.codes[0], p.codes[1], p.codes[2], name, name);
  if (!ExecAndDelete_SECMAq(sequence, "m")) {
    Stop(depth);
    return;
  }
  // Only sweep 1 exists now; WaitForLinePos zeroes each later sweep as it is created.
  ZeroTimeOffsets(1);
  StartNew_Y(depth);
}

// Decides the next line or the end of the cycle.
void StartNew_Y(bool depth) {
  RasterScanParams& p = P(depth);
  if (p.line + 1 < p.lines) {
    const double accepted = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.DefaultSpeed);
    (void)accepted;
    if (!depth) {
      // Example: xSlope 0.01 with XX going from 100 to 0 gives -1. That is not positive, so the
      // lowering waits until XX has moved.
      const double next = NextLineXX_SECM3DScan(p);
      x_slope_inc_4 = (next - motor_xxpos_SECMGlobal) * p.xSlope;
      Debug("x slope correction: ", x_slope_inc_4);
      // Uphill first: the probe rises before XX moves.
      if (x_slope_inc_4 > 0.0) {
        RelaxBy(x_slope_inc_4);
        x_slope_after_XX_2 = false;
      } else {
        x_slope_after_XX_2 = true;
      }
    }
    // State 7 moves XX to the next line's start.
    ScanParam_SECMScan.ScanFlag = 7;
    return;
  }
  if (DebugMode_SECMGlobal) Line("StartNew_Y : Cycle is complete.");
  // After the last line, XX goes to FinalXX_SECM3DScan's position.
  motor_lauf_SECMGlobal(4, FinalXX_SECM3DScan(p));
  // Flag 3 idles in Step; with cycles left it becomes 4, so the next step starts a new cycle.
  ScanParam_SECMScan.ScanFlag = 3;
  if (p.cycle < p.cycles) {
    Debug("TestForNewCycle      : move up (RT) piezo to ", HalfZRange());
    RelaxToMiddle();
    ScanParam_SECMScan.ScanFlag = 4;
  } else {
    Stop(depth);
  }
}

void GotoXXStartPos(bool depth) {
  const double next = NextLineXX_SECM3DScan(P(depth));
  Debug("  move XX to: ", next);
  motor_lauf_SECMGlobal(4, next);
  ScanParam_SECMScan.ScanFlag = 6;
}

void WaitForXXStartPos(bool depth) {
  // Polled each step until XX stops.
  if (motor_IsMoving_SECMGlobal()) return;
  const RasterScanParams& p = P(depth);
  if (depth) WriteString_TermIO(StrIn::C(p.reverse ? "NewZ:   <--  " : "NewZ:   -->  "));
  else WriteString_TermIO(StrIn::C(p.reverse ? "NewY:   <--  " : "NewY:   -->  "));
  NotebookLineOpen_SECMScan = true;
  if (!depth) {
    // A downhill X correction deferred in StartNew_Y is applied now that XX has arrived. An uphill
    // Y correction joins it before YY moves; a downhill one waits for WaitForLinePos.
    double correction = x_slope_after_XX_2 ? x_slope_inc_4 : 0.0;
    y_slope_inc_5 = getSlopeComp_SECMScan(LineAxis(false, p.line + 1) - motor_yypos_SECMGlobal, p.ySlope);
    Debug("y slope correction: ", y_slope_inc_5);
    if (y_slope_inc_5 > 0.0) {
      correction += y_slope_inc_5;
      y_slope_after_YY_3 = false;
    } else {
      y_slope_after_YY_3 = true;
    }
    RelaxBy(correction);
  }
  ScanParam_SECMScan.ScanFlag = 8;
}

void GotoLinePos(bool depth) {
  const RasterScanParams& p = P(depth);
  // Motor 6 (ZZ) for depth and motor 5 (YY) for 3D, to the next line's position.
  motor_lauf_SECMGlobal(depth ? 6 : 5, LineAxis(depth, p.line + 1));
  ScanParam_SECMScan.ScanFlag = 1;
  // From here p.line is the line being recorded, which the engine's stop also sees.
  SetLine(depth, p.line + 1);
}

void WaitForLinePos(bool depth) {
  if (motor_IsMoving_SECMGlobal()) return;
  const RasterScanParams& p = P(depth);
  if (DebugMode_SECMGlobal) Line(depth ? "ZZ start pos reached -> StartNew_X" : "YY start pos reached -> StartNew_X");
  Update_SECM_State_SECMGlobal();
  GetStoreParams_SECMScan();
  // StartNewCycle already made sweep 1; every later line needs sweep line + 1 created.
  if (p.line > 0) {
    if (!CreateNextSweep_SECMAq(p.line + 1, "m")) {
      WriteAlertLine_TermIO(StrIn::C("next sweep could not be created."));
      Stop(depth);
      return;
    }
    ZeroTimeOffsets(p.line + 1);
  }
  UpdateStatistics_SECMAq();
  // Downhill last: the probe is lowered once YY has arrived.
  if (!depth && y_slope_after_YY_3) RelaxBy(y_slope_inc_5);
  ScanParam_SECMScan.ScanFlag = 5;
}

void StartNew_X(bool depth) {
  RasterScanParams& p = P(depth);
  p.samplesDone = 0;
  Debug("StartNew_X      : Line Wait (s):  ", p.lineWait);
  if (p.lineWait > 0.0 && std::isfinite(p.lineWait)) Wait_SECMGlobal(p.lineWait);
  const double resolution = CounterResolution();
  const double step = SampleStep(p);
  // Example: step 0.5 µm against resolution 1e-4 compares 50 with 0, so the line goes on.
  if (std::round(step * 100.0) < std::round(100.0 * resolution)) {
    OK_Alert(StrIn::C("Desired resolution is too low"));
    Stop(depth);
    return;
  }
  // Alternating lines count from where XX stands, which is the far end after a reversed line.
  const double from = p.alternate ? motor_xxpos_SECMGlobal : p.xxStart;
  // Clamped to the int32_t range before conversion.
  const double count = std::clamp(std::round(from / resolution), -2147483648.0, 2147483647.0);
  WriteString_TermIO(StrIn::C("     Line Scan "));
  WriteInt_TermIO(p.line + 1, 3);
  WriteString_TermIO(StrIn::C(" of "));
  WriteInt_TermIO(p.lines, 3);
  WriteLn_TermIO();
  NotebookLineOpen_SECMScan = false;
  // The slope sign follows the line's direction; depth scans get no slope.
  const double slope = depth ? 0.0 : (p.reverse ? -p.xSlope : p.xSlope);
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  Do_Init_RT_Parameters_SECMGlobal(int32_t(count), step / resolution, slope, p.xWidth, p.speed, 0.0, 0.0,
                                   uint32_t(p.xSamples), p.codes[0], p.codes[1], p.codes[2], 1);
  // The direction comes from reverse rather than the speed's sign, so alternating lines run back.
  const double v = p.reverse ? -std::fabs(p.speed) : std::fabs(p.speed);
  // XX is driven 1 % beyond the width.
  motor_move_by_SECMGlobal(4, v, motor_xxpos_SECMGlobal, p.xWidth + p.xWidth / 100.0);
  ScanParam_SECMScan.ScanFlag = 2;
}

// Stores count triples of the line; FALSE when a sample could not be
// stored.
bool StoreTriples(bool depth, int32_t count) {
  RasterScanParams& p = P(depth);
  const int32_t n = std::min<int32_t>(ScanParam_SECMScan.ChannelCount, 3);
  TraceRecord* traces[3] = {nullptr, nullptr, nullptr};
  for (int32_t t = 0; t < n; ++t) traces[t] = GetTrace_SECMAq(p.line + 1, t + 1);
  for (int32_t i = 0; i < count && p.samplesDone < p.xSamples; ++i) {
    // Reversed lines fill from the end. Example: 5 samples and samplesDone 0 give position 4.
    p.writePos = p.reverse ? p.xSamples - p.samplesDone - 1 : p.samplesDone;
    for (int32_t t = 0; t < n; ++t) {
      const int32_t code = p.codes[t];
      const double raw = BufferValue_SECMScan[i][t];
      const double value = t == 0 ? scale_RT_value_SECMGlobal(raw, code)
                                  : (code != 0 ? scale_RT_value_SECMGlobal(raw, code - 1) : raw);
      if (!WriteToTrace_SECMAq(value, traces[t], p.writePos)) return false;
    }
    ++p.samplesDone;
  }
  return true;
}

void DoLineScan(bool depth) {
  RasterScanParams& p = P(depth);
  int32_t free = 0, waiting = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, free, waiting);
  if (waiting <= 0) return;
  const int32_t bytes = get_data_buffer_SECMGlobal(waiting, BufferValue_SECMScan, int32_t(sizeof BufferValue_SECMScan));
  const int32_t count = bytes / 12;
  if (count <= 0) return;
  if (!StoreTriples(depth, count)) {
    Stop(depth);
    return;
  }
  DisplaySweep_SECMAq();
  // Fewer than N samples so far: the next step reads more.
  if (p.samplesDone < p.xSamples) return;
  motor_halt_SECMGlobal();
  DoStopScanTask_SECMGlobal();
  // Each trace of the finished sweep line + 1 is written to disk.
  if (p.line >= 0)
    for (int32_t t = 1; t <= ScanParam_SECMScan.ChannelCount; ++t) WriteTraceToDisk_SECMAq(p.line + 1, t);
  UpdateOnlineAnalysis_SECMAq();
  ScanParam_SECMScan.ScanFlag = 3;
  // Flipped before StartNew_Y, whose NextLineXX_SECM3DScan reads the new direction.
  if (p.alternate) p.reverse = !p.reverse;
  StartNew_Y(depth);
}

void GoBack_GotoMotorStart(bool depth) {
  const RasterScanParams& p = P(depth);
  if (depth) motor_lauf_SECMGlobal(6, p.zzStart);
  else motor_lauf_SECMGlobal(5, p.yyStart);
  // The stepped axis and XX are commanded together; state 17 waits until no motor moves.
  motor_lauf_SECMGlobal(4, p.xxStart);
  ScanParam_SECMScan.ScanFlag = 17;
  Wait_SECMGlobal(0.2);
}

void GoBack_WaitForMotorStart(bool depth) {
  if (motor_IsMoving_SECMGlobal()) return;
  const RasterScanParams& p = P(depth);
  if (DebugMode_SECMGlobal)
    Line(depth ? "GoBack_WaitForMotorStart : XX pos and ZZ pos reached)"
               : "GoBack_WaitForMotorStart : XX pos and YY pos reached)");
  // Relaxes from the middle, where GotoStart left the piezo, on to zStart.
  piezo_z_relax_SECMGlobal(p.zStart - HalfZRange(), p.zStart, 25.0, false);
  ScanParam_SECMScan.ScanFlag = 18;
}

void GoBack_InitialStartReached() {
  if (DebugMode_SECMGlobal) Line("GoBack_InitialStartReached : Initial start position reached.");
  SECM_Event_GoBackDone_SECMScan();
  InitialStartReached_SECMScan();
}

// The record from the Scan window's values as the mode's set-up took them.
void TakeParameters(bool depth) {
  const ScanModeParams& m = ModeParams_SECMScan[Mode(depth)];
  RasterScanParams& p = P(depth);
  // The record is reset first, so fields not copied below return to their defaults for each start.
  p = RasterScanParams{};
  p.xWidth = m.xWidth;
  p.yWidth = m.yWidth;
  p.speed = m.speed;
  p.xSlope = depth ? 0.0 : m.xSlope;
  p.ySlope = depth ? 0.0 : m.ySlope;
  p.yResolution = m.yResolution;
  p.zStart = m.zStart;
  p.xxStart = m.xxStart;
  p.yyStart = m.yyStart;
  p.zzStart = m.zzStart;
  p.lineWait = m.lineWait;
  p.xSamples = m.xSamples;
  // The window's Y sample count is the number of lines.
  p.lines = m.ySamples;
  p.cycles = 1;
  p.cycle = 0;
  p.reverse = !(p.speed > 0.0);
  p.alternate = m.alternate;
  for (int32_t i = 0; i < 3; ++i) p.codes[i] = m.codes[i];
  // StartNewCycle moves this to -1 before the first line.
  SetLine(depth, 0);
}

}  // namespace

bool Start(bool depth) {
  TakeParameters(depth);
  RasterScanParams& p = P(depth);
  // The sample step and the line pitch divide by N - 1 and lines - 1.
  if (p.xSamples < 2 || p.lines < 2) {
    OK_Alert(StrIn::C("A scan needs at least 2 samples per line and 2 lines."));
    StopScan_SECMScan();
    return false;
  }
  const double v = std::fabs(p.speed);
  // The same limit as the 2D scan: at most 100 samples per second of line time.
  const double most = std::round(100.0 * p.xWidth / v) + 1.0;
  // The negated test also stops a NaN limit from passing.
  if (!(double(p.xSamples) <= most)) {
    // NaN becomes 1, and the count is clamped to the int32_t range.
    const int32_t m = int32_t(std::clamp(std::isfinite(most) ? most : 1.0, 1.0, 2147483647.0));
    WriteString_TermIO(StrIn::C("Tipmira: too many samples. Max samples = "));
    WriteInt_TermIO(m, 0);
    WriteLn_TermIO();
    UpdateXSamples_SECMScan(m);
    Stop(depth);
    return false;
  }
  p.startTime = Get_timer_SECMGlobal();
  if (!depth) {
    const double s = p.speed > 0.0 ? p.xSlope : -p.xSlope;
    const double z = motor_zpos_SECMGlobal, h = HalfZRange();
    // Z at the far corner, at the end of the first line and at the start of the last line. Each
    // must lie strictly within half the piezo range.
    const double corners[3] = {z + p.xWidth * s + p.yWidth * p.ySlope, z + p.xWidth * s, z + p.yWidth * p.ySlope};
    for (double c : corners)
      if (!(std::fabs(c) < h)) {
        OK_Alert(StrIn::C("Slope cannot be compensated: piezo out of range!"));
        StopScan_SECMScan();
        return false;
      }
  }
  // Every line's ends and every line's YY (or ZZ) within the travel: a
  // motor stopped at a limit would leave a line without its samples, or
  // record the lines all at one place.
  {
    // Checks two corners. Depth keeps YY and lowers ZZ by yWidth; 3D keeps ZZ and raises YY.
    const double x0 = p.xxStart, x1 = p.speed > 0.0 ? x0 + p.xWidth : x0 - p.xWidth;
    const double y1 = depth ? p.yyStart : p.yyStart + p.yWidth;
    const double z1 = depth ? p.zzStart - p.yWidth : p.zzStart;
    if (!MotorsWithinLimits_SECMScan(x0, p.yyStart, p.zzStart) || !MotorsWithinLimits_SECMScan(x1, y1, z1)) {
      StopScan_SECMScan();
      return false;
    }
  }
  Line(depth ? "--> Depth Scan started" : "--> 3D Scan started");
  ASI_setServoAxis_SECMGlobal(4, 2);
  StartNewCycle(depth);
  // StartNewCycle may stop on failure, so success is read from a nonzero flag.
  return ScanParam_SECMScan.ScanFlag != 0;
}

void Step(bool depth) {
  switch (ScanParam_SECMScan.ScanFlag) {
    case 1: WaitForLinePos(depth); break;
    case 2: DoLineScan(depth); break;
    // Between a finished cycle and what follows, nothing is done.
    case 3: break;
    case 4: StartNewCycle(depth); break;
    case 5: StartNew_X(depth); break;
    case 6: WaitForXXStartPos(depth); break;
    case 7: GotoXXStartPos(depth); break;
    case 8: GotoLinePos(depth); break;
    case 16: GoBack_GotoMotorStart(depth); break;
    case 17: GoBack_WaitForMotorStart(depth); break;
    case 18: GoBack_InitialStartReached(); break;
    default:
      WriteString_TermIO(StrIn::C(depth ? "Depth Scan: unknown scan flag:" : "3D Scan: unknown scan flag:"));
      WriteInt_TermIO(ScanParam_SECMScan.ScanFlag, 10);
      WriteLn_TermIO();
      break;
  }
}

// Both modes bring the piezo to the middle before going back.
void GotoStart(bool) {
  RelaxToMiddle();
  ScanParam_SECMScan.ScanFlag = 16;
}

}  // namespace raster_scan

// Example: xxStart 10, xWidth 50 and positive speed give 60 for a reversed alternating line;
// without alternation every line starts at 10.
double NextLineXX_SECM3DScan(const RasterScanParams& p) {
  const double s = p.xxStart, w = p.xWidth;
  if (!p.alternate) return s;
  if (p.speed > 0.0) return p.reverse ? s + w : s;
  return p.reverse ? s : s - w;
}

// Example: without alternation and positive speed, XX ends at 10 + 50 = 60. Alternating lines end
// where the reverse flag points.
double FinalXX_SECM3DScan(const RasterScanParams& p) {
  const double s = p.xxStart, w = p.xWidth;
  if (!p.alternate) return p.speed > 0.0 ? s + w : s - w;
  if (p.speed > 0.0) return p.reverse ? s + w : s;
  return p.reverse ? s - w : s;
}

void InitModule_SECM3DScan() {
  ScanParam_SECM3DScan = RasterScanParams{};
  ScanParam_SECMDepthScan = RasterScanParams{};
  x_slope_inc_4 = y_slope_inc_5 = 0.0;
  x_slope_after_XX_2 = y_slope_after_YY_3 = false;
}

void DoGotoStart_SECM3DScan() { raster_scan::GotoStart(false); }
bool DoStartScan_SECM3DScan() { return raster_scan::Start(false); }
void DoScan_SECM3DScan() { raster_scan::Step(false); }
// Unlike the 2D stop, this restores no velocity and sends no motor anywhere.
void DoStopScan_SECM3DScan() { StopScan_SECMScan(); }
