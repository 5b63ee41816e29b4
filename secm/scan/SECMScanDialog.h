// The Scan window ("Tipmira: Scan"): the scan mode, the signals to record,
// the geometry, speed and timing of a scan, and Start, Stop and Go back.
// One window serves every mode: choosing a mode shows the items it uses,
// with their labels, ranges and steps, and loads the values it used last.
// The values live in Controls_SECMScan (SECMScan.h), bound to the items.
#pragma once
#include <cstdint>

// Item numbers (11 and 12 are not used).
enum : int32_t {
  MeasureMode_SECMScan = 2,
  SecondChannel_SECMScan = 4,
  ThirdChannel_SECMScan = 6,
  Current_SECMScan = 8,
  Speed_SECMScan = 10,
  StartScan_SECMScanItem = 13,
  Stop_SECMScanItem = 14,
  Width_SECMScan = 16,
  XSamples_SECMScan = 18,
  XResolution_SECMScan = 20,
  XSlope_SECMScan = 22,
  GoBack_SECMScanItem = 23,
  AxisMode_SECMScan = 25,
  Cycles_SECMScan = 27,
  Alternate_SECMScan = 28,
  ExpTime_SECMScan = 30,
  LineWait_SECMScan = 32,
  BreakKind_SECMScan = 34,
  Accuracy_SECMScan = 35,
  ApproachMode_SECMScan = 36,
  SpeedError_SECMScan = 38,
  Sequence_SECMScan = 40,
  SequenceList_SECMScan = 41,
  Height_SECMScan = 43,
  YSamples_SECMScan = 45,
  YResolution_SECMScan = 47,
  YSlope_SECMScan = 49,
  TemplateLoadBtn_SECMScan = 51,
  TotalSamples_SECMScan = 53,
  XOffset_SECMScan = 55,
  YOffset_SECMScan = 57,
  Distance_SECMScan = 59,
  Collision_SECMScan = 60,
  StepTime_SECMScan = 62,
  ScanMode_SECMScanItem = 64,
  kItems_SECMScan = 64
};

// Around a scan: the editing items disabled (Stop enabled), and back.
void EnableControls_SECMScan();
void DisableControls_SECMScan();
// Brings the oscilloscope's fixed Y scale and overlay of sweeps to these
// states and stores the display flags.
void SetGraphMode(bool fixedYScale, bool overlaySweeps, int16_t displayFlags);
// The editing rules (each redraws what it changed).
void DoSetScanMode();
void DoSetAxisMode();
void DoSetMeasureMode();
void DoSetSecChannel();
void DoSetThirdChannel();
void DoSetSpeed();
void SetXWidth();
void SetYWidth();
void SetXSamples();
void SetYSamples();
void SetXResolution();
void SetYResolution();
void SetXSamplesTD();
void SetPullupSpeed();
void DoSetStepTime();
void DoSetAccuracy();
void DoSetBreakKind();
void ToggleAlternate();
void SelectProtocolFromList();
void UpdateProtocolList();
void UpdateExpTime();
// The Scan window's switches and items shown again from the engine's state.
void SyncSwitches_SECMScan();
