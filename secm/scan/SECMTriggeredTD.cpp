/*
 * Steps the ZZ motor down through Samples+1 points on ScanFlag states. State 1 reads the input at
 * the present point into the trace and orders the next move, 2 waits until the motor stands, and
 * 16 waits for the go-back. The start checks the counts, points WritePos at the last trace point
 * and makes the series. ScanParam_SECMTriggeredTD carries StartZZ, which the caller fills, and the
 * counters between steps.
 */
#include "secm/scan/SECMTriggeredTD.h"

#include <cmath>

#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMScan.h"
#include "window/TermIO.h"

TriggeredTipDownParams ScanParam_SECMTriggeredTD{};

namespace {

// A series of this start exists whose trace the stop stores.
bool recording = false;

TriggeredTipDownParams& P() { return ScanParam_SECMTriggeredTD; }

void Debug(const char* text) {
  if (DebugMode_SECMGlobal) WriteLine_TermIO(StrIn::C(text));
}

// Refuses no samples, and more samples than 100 per second of the approach allow. For example,
// Height 10 µm at 1 µm/s allows at most 1000, and a zero speed allows none. The allowed count goes
// back to the window.
bool CheckScanParameters() {
  const TriggeredTipDownParams& p = P();
  if (p.Samples < 1) {
    OK_Alert(StrIn::C("A scan needs at least 2 samples."));
    return false;
  }
  // A height or speed that gives no count allows none.
  double most = std::round(100.0 * p.Height / std::fabs(p.Speed));
  if (!(most >= 0.0) || !std::isfinite(most)) most = 0.0;
  if (most > 2147483647.0) most = 2147483647.0;
  if (double(p.Samples) > most) {
    UpdateXSamples_SECMScan(int32_t(most));
    WriteString_TermIO(StrIn::C("Tipmira: too many samples. Max samples = "));
    WriteInt_TermIO(int32_t(most), 0);
    WriteLn_TermIO();
    return false;
  }
  return true;
}

void GotoZPos(int32_t n) {
  const TriggeredTipDownParams& p = P();
  // Point n lies n steps of Height/Samples below StartZZ. For example, Height 10, Samples 5 and n
  // 5 give StartZZ - 10.
  const double position = p.StartZZ - double(n) * (p.Height / double(p.Samples));
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO(StrIn::C("--> Goto Position: "));
    WriteInt_TermIO(n, 0);
    WriteString_TermIO(StrIn::C(": "));
    WriteReal_TermIO(position, 12, 4);
    WriteLn_TermIO();
  }
  motor_lauf_SECMGlobal(6, position);
  ScanParam_SECMScan.ScanFlag = 2;
}

void DoScanZZ() {
  TriggeredTipDownParams& p = P();
  Wait_SECMGlobal(0.1);
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO(StrIn::C("Measure at sample pos:"));
    WriteInt_TermIO(p.Count, 0);
    WriteString_TermIO(StrIn::C("  StoreWritePos: "));
    WriteInt_TermIO(p.WritePos, 0);
    WriteLn_TermIO();
  }
  // The reading of the point where the motor now stands, not of before
  // its move.
  Update_SECM_State_SECMGlobal();
  const double value = analog_read_volt_SECMGlobal(3);
  // A point that cannot be written ends the scan, and what was measured is stored.
  if (!WriteToTrace_SECMAq(value, 1, 1, p.WritePos)) {
    DoStopScan_SECMTriggeredTD();
    return;
  }
  --p.WritePos;
  ++p.Count;
  DisplaySweep_SECMAq();
  // Count passes Samples once point 0 is written, which ends the approach.
  if (p.Count > p.Samples) DoStopScan_SECMTriggeredTD();
  else GotoZPos(p.Count);
}

void ZPosReached() {
  if (motor_IsMoving_SECMGlobal()) return;
  Debug("ZZ position reached");
  ScanParam_SECMScan.ScanFlag = 1;
}

void WaitForGoBack() {
  if (motor_IsMoving_SECMGlobal()) return;
  InitialStartReached_SECMScan();
}

}  // namespace

void InitModule_SECMTriggeredTD() {
  ScanParam_SECMTriggeredTD = TriggeredTipDownParams{};
  recording = false;
}

bool DoStartScan_SECMTriggeredTD() {
  TriggeredTipDownParams& p = P();
  recording = false;
  WriteLine_TermIO(StrIn::C("started --> Triggered Tip Down"));
  Set_LED_SECMGlobal(true);
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal += Get_timer_SECMGlobal();
  if (!CheckScanParameters()) {
    DoStopScan_SECMTriggeredTD();
    return false;
  }
  // The trace has Samples+1 points, written from the last down to 0.
  p.WritePos = p.Samples;
  p.Count = 0;
  Stimulation* sequence = BuildSequence_SECMAmpl(p.Height / 1e6 / double(p.Samples), 1, 1, p.Samples + 1, p.Input1,
                                                 p.Input2, p.Input3, "", "Trigg_TD");
  // Only a series that was made is stored by the stop.
  recording = ExecAndDelete_SECMAq(sequence, "m");
  ScanParam_SECMScan.ScanFlag = 1;
  return true;
}

void DoScan_SECMTriggeredTD() {
  switch (ScanParam_SECMScan.ScanFlag) {
    case 1: DoScanZZ(); break;
    case 2: ZPosReached(); break;
    case 16: WaitForGoBack(); break;
    default:
      WriteString_TermIO(StrIn::C("Triggered TipDown: unknown scan flag: "));
      WriteInt_TermIO(ScanParam_SECMScan.ScanFlag, 0);
      WriteLn_TermIO();
      break;
  }
}

void DoStopScan_SECMTriggeredTD() {
  Set_LED_SECMGlobal(false);
  // The engine's stop stores no trace of this mode: what was measured is
  // stored here, while the scan's series is still the current one.
  if (recording) WriteTraceToDisk_SECMAq(1, 1);
  recording = false;
  StopScan_SECMScan();
}

// The go-back drives the ZZ motor to StartZZ; state 16 waits for it.
void DoGotoStart_SECMTriggeredTD() {
  motor_lauf_SECMGlobal(6, P().StartZZ);
  ScanParam_SECMScan.ScanFlag = 16;
}
