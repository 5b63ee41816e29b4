// The Photometry window: the control panel of the light source (wavelength
// or filter position, resting wavelength, shutter, filter DA and camera
// trigger outputs), the emission monitors shown live, the constants of the
// photometry traces and, for the grating monochromator, the wavelength
// calibration pane with its voltage scans. Also the protocols' photometry
// event, which acts on the source through the window's items.
//
// Its layout follows the light source (Photo_Device) and the photometry and
// imaging options of the settings; it is built anew when they change.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

struct ProtocolEvent;

constexpr int32_t kItems_Photometry = 70;

// Items.
enum PhotometryItem : int32_t {
  ScanWindow_Photometry = 1,
  DegOffs_Photometry = 2,
  FSlope_Photometry = 3,
  FOffset_Photometry = 4,
  Scan1_Photometry = 5,
  Scan2_Photometry = 6,
  Lamda1_Photometry = 7,
  Volt1_Photometry = 8,
  Lamda2_Photometry = 9,
  Volt2_Photometry = 10,
  ComputeFactors_Photometry = 11,
  MinVolt_Photometry = 12,
  MaxVolt_Photometry = 13,
  FOffsetH_Photometry = 14,
  FSlopeH_Photometry = 15,
  Lamda1H_Photometry = 16,
  Lamda2H_Photometry = 17,
  MinVoltH_Photometry = 18,
  MaxVoltH_Photometry = 19,
  DegOffsH_Photometry = 20,
  CalibMode_Photometry = 21,
  LamdaBack_Photometry = 22,
  WaveToVBack_Photometry = 23,
  ShowCalib_Photometry = 24,
  HideCalib_Photometry = 25,
  Undo_PhotometryItem = 26,
  Defaults_Photometry = 27,
  Resting_Photometry = 28,
  CameraTrigger_Photometry = 29,
  CameraTriggerH_Photometry = 30,
  Adc1Value_Photometry = 31,
  Adc1Signal_Photometry = 32,
  Adc1Text_Photometry = 33,
  Adc2Value_Photometry = 34,
  Adc2Signal_Photometry = 35,
  Adc2Text_Photometry = 36,
  DacFilter_Photometry = 37,
  DacText_Photometry = 38,
  FilterDac_Photometry = 39,
  Wavelength_Photometry = 40,
  SetRest_Photometry = 41,
  DeadTime_Photometry = 42,
  Rmax_Photometry = 43,
  Rmin_Photometry = 44,
  Kd_Photometry = 45,
  Background1_Photometry = 46,
  Background2_Photometry = 47,
  Background3_Photometry = 48,
  Compute_Photometry = 49,
  ReloadROI_Photometry = 50,
  ImagingHisto_Photometry = 51,
  ShutterType_Photometry = 52,
  ShutterOpen_PhotometryItem = 53,
  FilterPos_Photometry = 54,
  Speed_Photometry = 55,
  CreateRatio_Photometry = 56,
  CreateCa_Photometry = 57,
  CreateH_Photometry = 58,
  FilterPosH_Photometry = 59,
  SpeedH_Photometry = 60,
  RestingWLH_Photometry = 61,
  DeadTimeH_Photometry = 62,
  RmaxH_Photometry = 63,
  RminH_Photometry = 64,
  KdH_Photometry = 65,
  Background1H_Photometry = 66,
  Background2H_Photometry = 67,
  Background3H_Photometry = 68,
  ADBack_Photometry = 69,
  WindowSwitch_Photometry = 70,
};

constexpr int32_t Width_Photometry = 518;
constexpr int32_t ZoomHeight_Photometry = 480;

extern DialogRecord Dialog_Photometry;
// The index of the window's entry in the window-switch list (-1: none).
extern int32_t SwitchIndex_Photometry;
// The readings of the last calibration scan (400 values).
extern int16_t ScanReadings_Photometry[400];

// The layout height of a light source (195, 170, 230 or 115).
int32_t LayoutHeight_Photometry(int32_t device);

// Creates the window when a mode is on; TRUE also when there is nothing to
// create. reset: the stored size becomes the layout's.
bool Initialize_Photometry(bool reset);
// The window's entry in the window-switch list and the Configuration
// window's action after the photometry or imaging choice.
void Configure_Photometry();
// Registers the window as switch target n and increments n.
void AddWindow_Photometry(int32_t& n);
// Photometry switched off: the parameters window and the window closed for
// good, the stored size cleared, Device 5.
void Deactivate_Photometry();
void Shutdown_Photometry();

// The filter DA check: FALSE (with its alert lines) when the filter DA
// collides with the stimulus or trigger outputs.
bool InitFilterDac_100();
// Reads and shows the emission monitors (only with the window active).
void ReadAndDisplayAD_84(bool immediate);
// Redraws one item while the window shows it.
void Redraw_Photometry(int32_t item);

// The calibration: one voltage scan (scan 0 or 1) whose maximum becomes
// result, and the wavelength law's factors from the two points.
void GetMaximum_89(int32_t scan, double& result);
void DoScan1_90();
void DoScan2_91();
void ComputeFactors_88();

// The photometry protocol event.
void ExtractEventParams_52(const ProtocolEvent* event, double& resting, double& wavelength, int32_t& speed,
                           bool& restGiven, bool& wavelengthGiven, bool& setRest, bool& speedGiven,
                           bool& openShutter, bool& closeShutter);
void ExecuteEvent_Photometry(ProtocolEvent* event);
