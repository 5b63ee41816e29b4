/*
 * Runs the pull-up scan (mode 11), in which the Z axis travels Height at Speed while the real-time
 * buffer collects a triple of up to three channel values per point. DoStartScan_SECMPullup copies
 * the mode's settings, checks them, starts an acquisition sweep with one point per sample, sets up
 * the real-time parameters and starts the movement with ScanFlag 1. DoScan_SECMPullup is polled:
 * on flag 1 it drains the buffer into the traces through StoreTriples_SECMPullup and stops once
 * Samples points are stored. DoGotoStart_SECMPullup sets flag 16, and flags 16 to 18 relax Z back
 * to ReturnZ. StoreWritePos_SECMPullup holds the trace index of the next point between calls.
 */
#include "secm/scan/SECMPullup.h"

#include <cmath>

#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMScan.h"
#include "window/TermIO.h"

PullUpParams ScanParam_SECMPullup{};
int32_t StoreWritePos_SECMPullup = 0;

namespace {

PullUpParams& P() { return ScanParam_SECMPullup; }

void Debug(const char* text) {
  if (DebugMode_SECMGlobal) WriteLine_TermIO(StrIn::C(text));
}

// The largest point count the movement allows (100 points per second),
// lowered to one whose spacing lies on the axis grid. A height or speed
// that gives no count allows one point.
int32_t MostSamples() {
  const PullUpParams& p = P();
  const double v = std::fabs(p.Speed);
  if (!(v > 0.0) || !std::isfinite(v)) return 1;
  // Example: Height 10 µm at 2 µm/s takes 5 s, giving 501 points. The clamp keeps the conversion
  // to int32_t defined.
  double limit = std::round(100.0 * p.Height / v) + 1.0;
  if (!(limit >= 1.0)) limit = 1.0;
  if (limit > 2147483647.0) limit = 2147483647.0;
  return GetXSamplesDown_SECMScan(int32_t(limit));
}

bool CheckScanParameters() {
  const PullUpParams& p = P();
  // The point spacing divides by the count less one.
  if (p.Samples < 2) {
    OK_Alert(StrIn::C("A scan needs at least 2 samples."));
    return false;
  }
  const int32_t most = MostSamples();
  if (p.Samples > most) {
    // With too many points, the mode's count is lowered to the limit and the start is refused, so
    // the next start uses the lowered count.
    UpdateXSamples_SECMScan(most);
    WriteString_TermIO(StrIn::C("Tipmira: too many samples. Max samples = "));
    WriteInt_TermIO(most, 0);
    WriteLn_TermIO();
    return false;
  }
  // On axis 4, the end of the travel (current Z plus or minus Height by the speed's sign) must
  // stay within the piezo range.
  if (ScanParam_SECMScan.ScanAxis == 4) {
    const double s = p.Speed > 0.0 ? 1.0 : -1.0;
    if (piezo_exceeds_range_SECMGlobal(motor_zpos_SECMGlobal + s * p.Height)) {
      OK_Alert(StrIn::C("Tipmira: Piezo out of range "));
      return false;
    }
  }
  return true;
}

void DoLineScan() {
  int32_t free = 0, waiting = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, free, waiting);
  if (waiting <= 0) return;
  // Whole triples only; a part of one waits for the next step.
  const int32_t bytes = get_data_buffer_SECMGlobal(waiting, BufferValue_SECMScan, int32_t(sizeof BufferValue_SECMScan));
  // A triple is three 4-byte floats, so 12 bytes.
  const int32_t count = bytes / 12;
  if (count <= 0) return;
  TraceRecord* traces[3] = {nullptr, nullptr, nullptr};
  // Channels beyond the third are never stored, and unused slots stay null.
  for (int32_t t = 0; t < ScanParam_SECMScan.ChannelCount && t < 3; ++t) traces[t] = GetTrace_SECMAq(1, t + 1);
  // The intake ends at the first point without its place.
  if (!StoreTriples_SECMPullup(BufferValue_SECMScan, count, traces)) {
    DoStopScan_SECMPullup();
    return;
  }
  DisplaySweep_SECMAq();
  // The scan stops itself once the count is reached; StoreTriples has already dropped any triples
  // beyond it.
  if (P().SampleCount >= P().Samples) DoStopScan_SECMPullup();
}

void GoBack_WaitForMotorStart() {
  if (motor_IsMoving_SECMGlobal()) return;
  Debug("GoBack_WaitForMotorStart : start pos reached)");
  const double target = P().ReturnZ;
  // Once the motor stops, Z is relaxed to ReturnZ, the Z the scan started from.
  piezo_z_relax_SECMGlobal(target - motor_zpos_SECMGlobal, target, 25.0, false);
  ScanParam_SECMScan.ScanFlag = 18;
}

void GoBack_InitialStartReached() {
  Debug("GoBack_InitialStartReached : Initial start position reached.");
  SECM_Event_GoBackDone_SECMScan();
  InitialStartReached_SECMScan();
}

}  // namespace

void InitModule_SECMPullup() {
  ScanParam_SECMPullup = PullUpParams{};
  ScanParam_SECMPullup.Height = 1.0;
  ScanParam_SECMPullup.Speed = 1.0;
  ScanParam_SECMPullup.Samples = 1001;
  StoreWritePos_SECMPullup = 0;
}

bool StoreTriples_SECMPullup(const float (*triples)[3], int32_t count, TraceRecord* const traces[3]) {
  PullUpParams& p = P();
  const int32_t n = ScanParam_SECMScan.ChannelCount;
  const int32_t inputs[3] = {p.Input1, p.Input2 - 1, p.Input3 - 1};
  // A negative speed fills the traces from the end backwards, so index 0 holds the lower end of
  // the travel, StartZ − Height or StartZ, in both directions.
  const int32_t step = p.Speed > 0.0 ? 1 : -1;
  // The loop ends at Samples stored points, so later triples are dropped. A failed write returns
  // false, and that point is not counted.
  for (int32_t i = 0; i < count && p.SampleCount < p.Samples; ++i) {
    for (int32_t t = 0; t < n && t < 3; ++t) {
      const double value = scale_RT_value_SECMGlobal(triples[i][t], inputs[t]);
      if (!WriteToTrace_SECMAq(value, traces[t], StoreWritePos_SECMPullup)) return false;
    }
    StoreWritePos_SECMPullup += step;
    ++p.SampleCount;
  }
  return true;
}

bool DoStartScan_SECMPullup() {
  PullUpParams& p = P();
  const ScanModeParams& w = ModeParams_SECMScan[11];
  p.Height = w.xWidth;
  p.Speed = w.speed;
  p.Samples = w.xSamples;
  p.StartZ = p.ReturnZ = w.zStart;
  p.Input1 = w.codes[0];
  p.Input2 = w.codes[1];
  p.Input3 = w.codes[2];
  p.SampleCount = 0;
  p.Direction = p.Speed > 0.0 ? 1.0 : -1.0;
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal += Get_timer_SECMGlobal();
  if (!CheckScanParameters()) {
    StopScan_SECMScan();
    return false;
  }
  // Example: 1001 points at a negative speed start writing at index 1000.
  StoreWritePos_SECMPullup = p.Speed > 0.0 ? 0 : p.Samples - 1;
  motor_set_counter_input_SECMGlobal(4);
  const uint8_t traces = ScanParam_SECMScan.ChannelCount;
  // The point spacing is in metres: Height 10 µm over 1001 points gives 1e-8 m.
  // CheckScanParameters has ensured Samples ≥ 2, so the division is defined.
  Stimulation* sequence = BuildSequence_SECMAmpl(p.Height / 1e6 / double(p.Samples - 1), 1, traces, p.Samples,
                                                 p.Input1, p.Input2, p.Input3, "PullUp", "PullUp");
  // Without its sweep the curve has nowhere to go: nothing moves.
  if (!ExecAndDelete_SECMAq(sequence, "m")) {
    StopScan_SECMScan();
    return false;
  }
  for (int32_t t = 1; t <= traces; ++t)
    if (TraceRecord* trace = GetTrace_SECMAq(1, t)) trace->TimeOffset = 0.0;
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  Update_SECM_State_SECMGlobal();
  Do_Init_RT_Parameters_SECMGlobal(motor_get_pos_counts_SECMGlobal(), 0.0, p.Direction, p.Height, p.Speed, 0.0, 0.0,
                                   uint32_t(p.Samples), p.Input1, p.Input2, p.Input3, 4);
  motor_move_by_SECMGlobal(-1, std::fabs(p.Speed), 0.0, 0.0);
  WriteLine_TermIO(StrIn::C("--> PullUp started"));
  ScanParam_SECMScan.ScanFlag = 1;
  return true;
}

void DoScan_SECMPullup() {
  // Z is read from the piezo on every poll, before any flag's work.
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  switch (ScanParam_SECMScan.ScanFlag) {
    case 1: DoLineScan(); break;
    // Flag 16 only advances to 17, so the go-back waits at least one poll.
    case 16: ScanParam_SECMScan.ScanFlag = 17; break;
    case 17: GoBack_WaitForMotorStart(); break;
    case 18: GoBack_InitialStartReached(); break;
    default:
      WriteString_TermIO(StrIn::C("Tipmira PullUp: unknown scan flag:"));
      WriteInt_TermIO(ScanParam_SECMScan.ScanFlag, 10);
      WriteLn_TermIO();
      break;
  }
}

void DoStopScan_SECMPullup() {
  const PullUpParams& p = P();
  StopScan_SECMScan();
  const double reported = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.DefaultSpeed);
  // A reply without a number keeps the default speed as it was.
  if (LastSpeedRead_SECMGlobal && std::isfinite(reported)) SECMSettings_SECMGlobal.DefaultSpeed = reported;
  Wait_SECMGlobal(0.5);
  motor_get_pos_SECMGlobal(0);
  // With a go-back waiting, Z stays where it is. Otherwise the Z motor goes to the end of the
  // travel: StartZ plus Height for a positive speed, minus Height otherwise.
  if (GoBackWaiting_SECMGlobal) return;
  motor_lauf_SECMGlobal(3, p.StartZ + (p.Speed > 0.0 ? p.Height : -p.Height));
}

// The go-back itself runs through flags 16 to 18 of DoScan_SECMPullup.
void DoGotoStart_SECMPullup() { ScanParam_SECMScan.ScanFlag = 16; }
