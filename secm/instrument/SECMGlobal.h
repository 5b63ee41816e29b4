// The microscope's hardware layer: how the instrument is built (the
// configuration read from "Tipmira.config"), its module flags and the user
// settings it holds.
#pragma once
#include <cstdint>

// ---- The hardware configuration -------------------------------------------

// One microscope as "Tipmira.config" stores it: 504 bytes, little-endian,
// reals as 8-byte doubles, texts padded with NUL. The file offset of each
// field is given; ConvertHardware_SECMGlobal moves the fields between the
// file image and this record.
struct SECMHardware {
  int32_t Version;            // 0: 12
  int32_t Length;             // 4: 504
  int32_t ControllerVersion;  // 8
  int32_t Reserved12;         // 12
  char Name[32];              // 16
  double ZPiezoRange;         // 48, micrometres
  double ZPiezoVoltMin;       // 56, volts
  double ZPiezoVoltMax;       // 64
  double XYPiezoRange;        // 72
  double XYPiezoVoltMin;      // 80
  double XYPiezoVoltMax;      // 88
  double XPiezoZeroVolt;      // 96
  double YPiezoZeroVolt;      // 104
  bool HasZPiezo;             // 112
  bool HasXYPiezo;            // 113
  uint8_t Reserved114[7];     // 114
  // Board slots: [1] counter, [2] AD, [3] DA, [4] shear-force AD (0 none);
  // [0] and [5] only for the real-time programs.
  uint8_t ModuleSlots[6];     // 121
  bool UseLimits;             // 127
  int32_t BaudRate;           // 128
  uint8_t Reserved132[4];     // 132
  double AxisLimits[4][2];    // 136: X, Y, Z, F as (low, high), micrometres
  double AxisRange[4];        // 200: X, Y, Z, F
  double StepResolution[4];   // 232: Z, Y, X, F
  double CounterResolution;   // 264: micrometres per count
  int32_t AxisSign[4];        // 272: X, Y, Z, F
  uint8_t BoardNumber;        // 288
  uint8_t SFScalingMode;      // 289
  bool HasXYMotors;           // 290
  uint8_t Reserved291;        // 291
  bool HasFocusAxis;          // 292
  bool HasJoystick;           // 293
  bool HasAutoFocus;          // 294
  uint8_t Reserved295;        // 295
  bool ShearForceEnabled;     // 296
  uint8_t Reserved297;        // 297
  bool HasSVET;               // 298
  uint8_t Reserved299[5];     // 299
  double SFCalibration[3][7]; // 304
  uint8_t PositionDecimals;   // 472
  bool HasLED;                // 473
  uint8_t Reserved474[2];     // 474
  uint8_t ServoMode[4];       // 476: X, Y, Z, F
  double Reserved480;         // 480
  double SFAmplitudeOffset;   // 488, volts
  int16_t PiezoDirX;          // 496
  int16_t PiezoDirY;          // 498
  int16_t PiezoDirZ;          // 500
  uint8_t Reserved502[2];     // 502
};

constexpr int32_t kHardwareBytes_SECMGlobal = 504;
constexpr int32_t kHardwareVersion_SECMGlobal = 12;

// Between the 504-byte file image and the record: toFile FALSE reads the
// image into the record, TRUE writes the record into the image.
void ConvertHardware_SECMGlobal(uint8_t* image, SECMHardware& hardware, bool toFile);

// ---- The user settings ----------------------------------------------------

struct SECMSettings {
  char medium[24];
  char tip_material[24];
  char sample_material[24];
  double tip_diameter;     // metres
  double sample_diameter;  // metres
  double RG_value;
  double HPGLScale;        // micrometres per millimetre
  double MinIncrement;     // micrometres
  double XX_UserStartPos, YY_UserStartPos, ZZ_UserStartPos, FF_UserStartPos;  // micrometres
  double DefaultSpeed;     // micrometres per second
  bool ControllerSignals[7];
  bool LedLight;
  int16_t SECMMotorsLeft, SECMMotorsTop;
  bool SECMMotorsShow;
  int16_t SECMPositionLeft, SECMPositionTop;
  bool SECMPositionShow;
  int16_t SECMAutoFocusLeft, SECMAutoFocusTop;
  bool SECMAutoFocusShow;
  int16_t SECMSFLeft, SECMSFTop;
  int16_t SECMSFHeight;
  bool SECMSFShow;
  int16_t SECMScanLeft, SECMScanTop;
  bool SECMScanShow;
  bool SECMCorrection;  // motor position correction
  double SECMPosRange;  // metres
  bool SECMPosOverlay;
  uint8_t SECMPosLabelling;
};

// ---- Module state ---------------------------------------------------------

extern SECMHardware HW_SECMGlobal;
// No real-time board and no motor controller: the operations answer
// without touching hardware.
extern bool SECM_Demo_SECMGlobal;
extern bool DebugMode_SECMGlobal;  // extra Notebook lines of scans and relaxation
extern bool MaxDebug_SECMGlobal;   // "max: " and the operation before each library call
extern bool ComCheck_SECMGlobal;   // echo of every motor controller command and reply
extern bool IsThales_SECMGlobal;
// 0, or the first failure of the state update: 1 procedure call, 2 reading.
extern int16_t SECMGlobalError_SECMGlobal;
extern bool TipmiraIsActive_SECMGlobal;
extern bool GoBackWaiting_SECMGlobal;
extern bool RelaxPiezoIsRunning_SECMGlobal;
extern bool RT_Scan_IsRunning;
extern int32_t HandleCPU_SECMGlobal;
extern int32_t HandleBuffer_SECMGlobal;
extern int32_t HandleADBoard_SECMGlobal;
extern int32_t HandleCounterBoard_SECMGlobal;
extern int32_t HandleDABoard_SECMGlobal;
extern int32_t HandleSFADBoard_SECMGlobal;
extern SECMSettings SECMSettings_SECMGlobal;
extern bool SECMskipUpdate_SECMGlobal;

// Points of the template scan: metres relative to the origin, pen flag.
struct HPGLPoint_SECMGlobal {
  double x, y, z;
  bool pen;
};
constexpr int32_t kHPGLPoints_SECMGlobal = 10000;
extern HPGLPoint_SECMGlobal HPGLPosition_SECMGlobal[kHPGLPoints_SECMGlobal];

// ---- Operations -----------------------------------------------------------

// Fills HW_SECMGlobal from CommonPath "Tipmira.config", or from the
// defaults. TRUE when the file was read and accepted, or in demo mode
// (where the file is not looked for). A file that cannot be opened turns
// demo mode on; a short, wrong-version or wrong-length file leaves the
// defaults with an alert.
bool LoadSECMHardware_SECMGlobal();
// The shear-force AD slot is set and the detection is enabled.
bool ShearforceActive_SECMGlobal();
// Clears the flags, the settings and the configuration.
void InitModule_SECMGlobal();
// Closes the real-time library at shutdown ("Error: max_exit_lib").
void MAX_Exit_Library_SECMGlobal();

