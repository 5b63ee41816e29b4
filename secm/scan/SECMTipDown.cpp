/*
 * Runs the tip-down approach as a state machine on the engine's ScanFlag, one state per DoScan
 * step. State 5 makes the series and takes the reference reading, 1 arms the real-time controller
 * with the stop band, 2 drains sampled triples into the traces, 3 draws the piezo back for another
 * stroke, 4 stops, and 16 waits for the go-back. ScanParam_SECMTipDown carries the state between
 * steps. DoStartScan fills it from the window first, and EndCurve reorders a short first stroke
 * when the engine stops.
 */
#include "secm/scan/SECMTipDown.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "control/DialogUt.h"
#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "display/OsciDialog.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMScan.h"
#include "state/Setup.h"
#include "window/TermIO.h"

TipDownParams ScanParam_SECMTipDown{};

namespace {

TipDownParams& P() { return ScanParam_SECMTipDown; }

void Debug(const char* text) {
  if (DebugMode_SECMGlobal) WriteLine_TermIO(StrIn::C(text));
}

void Band(double& lower, double& upper) {
  const TipDownParams& p = P();
  StopBand_SECMTipDown(p.Reference, p.BreakKind, p.Accuracy, lower, upper);
}

// Sets the motor to the default speed and takes the speed the controller reports back as the new
// default; LastSpeedRead_SECMGlobal tells whether a reply was read.
void SetDefaultSpeed() {
  const double reported = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.DefaultSpeed);
  // A reply without a number keeps the default speed as it was.
  if (LastSpeedRead_SECMGlobal && std::isfinite(reported)) SECMSettings_SECMGlobal.DefaultSpeed = reported;
}

void DoStopScan() {
  SetDefaultSpeed();
  StopScan_SECMScan();
}

// The oscilloscope shows the first input within the stop band.
void FixDisplayRange(double lower, double upper) {
  int32_t divider = 0, channel = 0, code = 0;
  if (!measure_mode_to_tcount_SECMGlobal(P().Input1, divider, channel, code)) return;
  const int32_t slot = GetTraceIndex_DialogUt(TraceKindClass(divider), channel, code);
  if (slot < 1 || slot >= kSlots_Setup) return;
  Settings_Setup.FixedYmin[slot] = lower;
  Settings_Setup.FixedYmax[slot] = upper;
  ConfigureTrace_OsciDialog();
}

// State 5 executes a one-sweep sequence of Samples points spaced Height/(Samples-1), converted
// from µm to m. The piezo and ZZ positions then become the draw-back and go-back targets, and the
// first input's reading becomes the band's reference. A failed sequence ends the scan.
void CreateDataTreeEntry() {
  TipDownParams& p = P();
  Debug("TD: Executing Dummy PGF sequence");
  motor_set_velocity_SECMGlobal(50.0);
  p.Rolling = false;
  Debug("TD: Clearing RT buffers");
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  Debug("TD: Executing Dummy PGF sequence");
  const uint8_t traces = ScanParam_SECMScan.ChannelCount;
  Stimulation* sequence = BuildSequence_SECMAmpl(1e-6 * p.Height / double(p.Samples - 1), 1, traces, p.Samples,
                                                 p.Input1, p.Input2, p.Input3, "TipDown", "TipDown");
  const bool made = ExecAndDelete_SECMAq(sequence, "m");
  for (int32_t t = 1; t <= traces; ++t)
    if (TraceRecord* trace = GetTrace_SECMAq(1, t)) trace->TimeOffset = 0.0;
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  p.StartZZ = motor_zzpos_SECMGlobal;
  p.StartZ = p.ReturnZ = motor_zpos_SECMGlobal;
  p.Reference = analog_read_volt_SECMGlobal(1);
  double lower = 0.0, upper = 0.0;
  Band(lower, upper);
  FixDisplayRange(lower, upper);
  if (made) ScanParam_SECMScan.ScanFlag = 1;
  else DoStopScan();
}

// State 1 waits half a second to settle, resets the sample count and arms the real-time controller
// for Height µm at Speed with the stop band.
void StartNewLoop() {
  TipDownParams& p = P();
  Wait_SECMGlobal(0.5);
  p.SampleCount = 0;
  double lower = 0.0, upper = 0.0;
  Band(lower, upper);
  Do_Init_RT_Parameters_SECMGlobal(0, 0.0, -1.0, p.Height, p.Speed, lower, upper, uint32_t(p.Samples), p.Input1,
                                   p.Input2, p.Input3, 5);
  ScanParam_SECMScan.ScanFlag = 2;
}

void DoTipdown() {
  TipDownParams& p = P();
  // A scan state above 1 ends the approach at state 4, but the samples still buffered are drained
  // below first.
  const bool stopped = GetScanState_SECMGlobal() > 1;
  if (stopped) ScanParam_SECMScan.ScanFlag = 4;
  TraceRecord* traces[3] = {nullptr, nullptr, nullptr};
  for (int32_t t = 0; t < ScanParam_SECMScan.ChannelCount && t < 3; ++t) {
    traces[t] = GetTrace_SECMAq(1, t + 1);
    if (traces[t] == nullptr) {
      WriteAlertLine_TermIO(StrIn::C("## GetTrace returned NIL ##"));
      return;
    }
  }
  // In demo mode only the display is redrawn and the flag stays at 2.
  if (SECM_Demo_SECMGlobal) {
    DisplaySweep_SECMAq();
    return;
  }
  int32_t free = 0, waiting = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, free, waiting);
  int32_t bytes = 0;
  if (waiting > 0) {
    // Whole triples only; a part of one waits for the next step.
    bytes = get_data_buffer_SECMGlobal(waiting, BufferValue_SECMScan, int32_t(sizeof BufferValue_SECMScan));
    StoreTriples_SECMTipDown(BufferValue_SECMScan, bytes / 12, traces);
  }
  if (p.SampleCount >= p.Samples) {
    DoStopScanTask_SECMGlobal();
    // A stroke that ended as the controller found the surface ends the
    // approach: a new stroke would drive the probe into the sample.
    ScanParam_SECMScan.ScanFlag = stopped ? 4 : 3;
  }
  if (bytes > 0) DisplaySweep_SECMAq();
}

// State 3: a stroke that got samples makes every later stroke rolling; with scan axis 4 the piezo
// relaxes back by Height to StartZ, then state 1 arms the next stroke.
void Drawback_Piezo() {
  TipDownParams& p = P();
  if (p.SampleCount > 0) p.Rolling = true;
  if (ScanParam_SECMScan.ScanAxis == 4) piezo_z_relax_SECMGlobal(p.Height, p.StartZ, GetAbsSpeed_SECMScan(), true);
  ScanParam_SECMScan.ScanFlag = 1;
}

void WaitForGoBack() {
  if (motor_IsMoving_SECMGlobal()) return;
  InitialStartReached_SECMScan();
}

}  // namespace

void InitModule_SECMTipDown() {
  ScanParam_SECMTipDown = TipDownParams{};
  ScanParam_SECMTipDown.Speed = -10.0;
  ScanParam_SECMTipDown.Accuracy[0] = 10.0;
  ScanParam_SECMTipDown.Accuracy[1] = 1e-9;
}

// Kind 1 takes accuracy[1] as the half-width; any other kind takes accuracy[0] percent of the
// reference's magnitude. For example, reference -2.0 at 10 % gives a half-width of 0.2 and a band
// from -2.2 to -1.8.
void StopBand_SECMTipDown(double reference, uint8_t kind, const double accuracy[2], double& lower, double& upper) {
  const double half = kind == 1 ? accuracy[1] : std::fabs(reference / 100.0) * accuracy[0];
  lower = reference - half;
  upper = reference + half;
}

void StoreTriples_SECMTipDown(const float (*triples)[3], int32_t count, TraceRecord* const traces[3]) {
  TipDownParams& p = P();
  // k is bounded by the points left in the stroke. For example, Samples 100, SampleCount 95 and
  // count 10 give k 5, and the last 5 triples are dropped.
  const int32_t k = std::min(count, p.Samples - p.SampleCount);
  if (k <= 0) return;
  // Inputs 2 and 3 are numbered from 1, so they are scaled with their code less one.
  const int32_t inputs[3] = {p.Input1, p.Input2 - 1, p.Input3 - 1};
  const int32_t n = ScanParam_SECMScan.ChannelCount;
  for (int32_t t = 0; t < n && t < 3; ++t) {
    TraceRecord* trace = traces[t];
    if (trace == nullptr || trace->TraceData == nullptr) continue;
    const int32_t points = std::min(p.Samples, trace->LoadedPoints);
    // Rolling: the older points move up by k, and those past Samples fall off.
    if (p.Rolling && points > k)
      std::memmove(trace->TraceData + k, trace->TraceData, size_t(points - k) * sizeof(float));
    // For example, in a first stroke with Samples 100, SampleCount 0 and k 10, the triples go to
    // points 99 down to 90.
    for (int32_t i = 0; i < k; ++i) {
      const double value = scale_RT_value_SECMGlobal(triples[i][t], inputs[t]);
      // The newest point goes last in the first stroke's order, first in
      // the rolling one's.
      const int32_t at = p.Rolling ? k - 1 - i : p.Samples - p.SampleCount - 1 - i;
      WriteToTrace_SECMAq(value, trace, at);
    }
  }
  p.SampleCount += k;
}

void EndCurve_SECMTipDown() {
  TipDownParams& p = P();
  const int32_t k = p.SampleCount;
  // Once: a later stop (a refused start) finds nothing left to move.
  p.SampleCount = 0;
  // Rolling curves and full first strokes are already in order; an empty stroke leaves the traces
  // as they are.
  if (p.Rolling || k <= 0 || k >= p.Samples) return;
  for (int32_t t = 1; t <= ScanParam_SECMScan.ChannelCount && t <= 3; ++t) {
    TraceRecord* trace = GetTrace_SECMAq(1, t);
    if (trace == nullptr || trace->TraceData == nullptr || trace->LoadedPoints < p.Samples) continue;
    // For example, Samples 100 and k 30 move points 70..99 to 0..29, the newest to 0.
    std::memmove(trace->TraceData, trace->TraceData + (p.Samples - k), size_t(k) * sizeof(float));
    trace->LoadedPoints = trace->DataPoints = k;
  }
}

bool DoStartScan_SECMTipDown() {
  TipDownParams& p = P();
  const ScanModeParams& w = ModeParams_SECMScan[1];
  p.Speed = w.speed;
  p.Height = w.xWidth;
  p.Samples = w.xSamples;
  p.Input1 = w.codes[0];
  p.Input2 = w.codes[1];
  p.Input3 = w.codes[2];
  p.BreakKind = Controls_SECMScan.breakKind == 1 ? 1 : 0;
  // The window's one accuracy goes to the element of its break kind.
  p.Accuracy[0] = p.BreakKind == 0 ? w.stopLevel : p.Accuracy[0];
  p.Accuracy[1] = p.BreakKind == 1 ? w.stopLevel : w.breakAfterDelta;
  p.SampleCount = 0;
  p.Rolling = false;
  // The point step divides by the count less one.
  if (p.Samples < 2) {
    OK_Alert(StrIn::C("A scan needs at least 2 samples."));
    return false;
  }
  if (!(p.Height > 0.0) || !std::isfinite(p.Height)) {
    OK_Alert(StrIn::C("Tipmira: the height must be above 0."));
    return false;
  }
  // With scan axis 4, a piezo below -0.05 is relaxed back to 0 at 10 µm/s before the start.
  if (ScanParam_SECMScan.ScanAxis == 4 && motor_zpos_SECMGlobal < -0.05)
    piezo_z_relax_SECMGlobal(-motor_zpos_SECMGlobal, 0.0, 10.0, true);
  WriteLine_TermIO(StrIn::C("--> Tip Down started"));
  ScanParam_SECMScan.ScanFlag = 5;
  return true;
}

void DoScan_SECMTipDown() {
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  const uint8_t flag = ScanParam_SECMScan.ScanFlag;
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO(StrIn::C("TD: ScanFlag: "));
    WriteInt_TermIO(flag, 0);
    WriteLn_TermIO();
  }
  switch (flag) {
    case 5: CreateDataTreeEntry(); break;
    case 1: StartNewLoop(); break;
    case 2: DoTipdown(); break;
    case 3: Drawback_Piezo(); break;
    case 4: DoStopScan(); break;
    case 16: WaitForGoBack(); break;
    default:
      WriteString_TermIO(StrIn::C("TipDown Scan: unknown scan flag: "));
      WriteInt_TermIO(flag, 0);
      WriteLn_TermIO();
      break;
  }
}

// The go-back drives the ZZ motor to StartZZ and the Z piezo to ReturnZ; state 16 then waits for
// the motor.
void DoGotoStart_SECMTipDown() {
  const TipDownParams& p = P();
  motor_lauf_SECMGlobal(6, p.StartZZ);
  motor_lauf_SECMGlobal(3, p.ReturnZ);
  ScanParam_SECMScan.ScanFlag = 16;
}
